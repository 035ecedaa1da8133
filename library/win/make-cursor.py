#!/usr/bin/env python3
"""Turns an icon file (as ImageMagick writes it) into a cursor file with the given hot spot:
the file type becomes 2, and each entry's planes and bit count fields hold the hot spot."""
import sys

source, target, hot_x, hot_y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = bytearray(open(source, "rb").read())
count = int.from_bytes(data[4:6], "little")
data[2:4] = (2).to_bytes(2, "little")
for i in range(count):
    entry = 6 + 16 * i
    data[entry + 4:entry + 6] = hot_x.to_bytes(2, "little")
    data[entry + 6:entry + 8] = hot_y.to_bytes(2, "little")
open(target, "wb").write(bytes(data))

#!/usr/bin/env python3
"""A TCP listener on 127.0.0.1:<port> that takes every connection and closes it."""
import socket
import sys

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
print("listening", flush=True)
while True:
    connection, _ = server.accept()
    connection.close()

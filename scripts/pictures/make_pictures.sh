#!/usr/bin/env bash
# Draws the banners, the about dialog's pictures and the program icons anew (the PNG files are
# kept in the repository; run this only to change them). Needs Qt 6 and the DejaVu fonts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -fPIC -o "$work/make_pictures" "$root/scripts/pictures/make_pictures.cpp" \
  $(pkg-config --cflags --libs Qt6Gui)
mkdir -p "$root/library/data" "$root/publisher/data" "$root/observer/data"
"$work/make_pictures" "$root"

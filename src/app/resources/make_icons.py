#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the application icon of make_images.py (the picture inside
parcelwick.ico) as PNG files in the sizes a desktop's icon theme asks for:

  OUTPUT_FOLDER/<size>x<size>/apps/org.parcelwick.Parcelwick.png

for the sizes 16, 24, 32, 48, 64, 128 and 256. The scalable version is
data/icons/org.parcelwick.Parcelwick.svg, drawn by hand after the same
design.

Usage: make_icons.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_images import app_icon  # noqa: E402

ICON_NAME = "org.parcelwick.Parcelwick"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(pixels):
    """An 8-bit RGBA PNG of straight-alpha rows, top row first."""
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def write_file(path, data):
    """Writes beside the target and renames: an interrupted build leaves no half icon."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = path + ".partial"
    with open(partial, "wb") as f:
        f.write(data)
    os.replace(partial, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icons.py OUTPUT_FOLDER")
    out = sys.argv[1]
    for size in SIZES:
        write_file(os.path.join(out, f"{size}x{size}", "apps", ICON_NAME + ".png"), png_bytes(app_icon(size)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The writing half of the floor: one file per size listed, in large blocks.
Usage: write_sizes.py SIZES_FILE OUT_DIR"""
import os
import sys

block = os.urandom(1 << 20)
with open(sys.argv[1]) as f:
    sizes = [int(s) for s in f.read().split()]
for i, size in enumerate(sizes):
    fd = os.open(os.path.join(sys.argv[2], f"{i}.bin"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    left = size
    while left:
        left -= os.write(fd, block[: min(left, len(block))])
    os.close(fd)

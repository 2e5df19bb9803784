#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the pictures that live beside the program and writes them in the
Windows icon and cursor formats (32-bit BMP entries with an AND mask):

  HAND-M.CUR     the hand pointer shown over the push buttons
  drag.ico       the list's pointer while a row is dragged
  parcelwick.ico the application icon

Usage: make_images.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys

OUTLINE = (20, 20, 20, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

# The hand, one character per pixel: X outline, . white, blank transparent.
HAND = [
    "      XX",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..X",
    "     X..XXX",
    "     X..X..XXX",
    "     X..X..X..XX",
    "     X..X..X..X.X",
    " XXX X..X..X..X..X",
    " X..XX........X..X",
    " X...X...........X",
    "  X..X...........X",
    "   X.............X",
    "   X.............X",
    "    X...........X",
    "    X...........X",
    "     X.........X",
    "     X.........X",
    "     X.........X",
    "     XXXXXXXXXXX",
]
HAND_HOTSPOT = (6, 1)

# An arrow with a small list row under it: a row being carried.
DRAG = [
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     X..X",
    "      XX   XXXXXXXXXXXXX",
    "           X...........X",
    "           X.XXXXXXXX..X",
    "           X...........X",
    "           XXXXXXXXXXXXX",
]


def from_art(art, size=32):
    pixels = [[CLEAR] * size for _ in range(size)]
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch == "X":
                pixels[y][x] = OUTLINE
            elif ch == ".":
                pixels[y][x] = WHITE
    return pixels


def bmp_entry(pixels):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_icon_file(path, images, kind, hotspot=(0, 0)):
    """kind 1 is an icon, 2 a cursor (whose entries carry the hotspot)."""
    data = [bmp_entry(p) for p in images]
    out = bytearray(struct.pack("<HHH", 0, kind, len(images)))
    offset = 6 + 16 * len(images)
    for pixels, blob in zip(images, data):
        size = len(pixels)
        first, second = (1, 32) if kind == 1 else hotspot
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, first, second, len(blob), offset)
        offset += len(blob)
    for blob in data:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(4))


def over(dst, src):
    """src drawn over dst, both straight (not premultiplied) RGBA."""
    sa = src[3] / 255
    da = dst[3] / 255
    oa = sa + da * (1 - sa)
    if oa == 0:
        return CLEAR
    rgb = [(src[i] * sa + dst[i] * da * (1 - sa)) / oa for i in range(3)]
    return (round(rgb[0]), round(rgb[1]), round(rgb[2]), round(oa * 255))


def app_icon(size):
    """A sealed envelope with a paper clip, drawn at 4x and averaged down."""
    ss = 4
    n = size * ss

    def shade(px, py):
        u, v = px / n, py / n  # 0..1 over the whole icon
        colour = CLEAR
        # Envelope body: rounded rectangle, calm blue, lighter towards the top.
        left, right, top, bottom, radius = 0.06, 0.94, 0.22, 0.86, 0.07
        dx = max(left + radius - u, 0, u - (right - radius))
        dy = max(top + radius - v, 0, v - (bottom - radius))
        if dx * dx + dy * dy <= radius * radius:
            t = (v - top) / (bottom - top)
            colour = mix((74, 144, 217, 255), (38, 98, 170, 255), t)
            # The flap: two lines from the top corners meeting in the middle.
            mid = 0.5
            flap_v = top + (0.58 - top) * (1 - abs(u - mid) / (mid - left))
            if abs(v - flap_v) < 0.028 and v < 0.6:
                colour = (236, 244, 252, 255)
            elif v < flap_v:
                colour = mix(colour, (255, 255, 255, 255), 0.18)
        # Paper clip: an open loop in warm orange over the right part.
        cx, cy, w, h = 0.73, 0.34, 0.11, 0.25
        for inset in (0.0, 0.055):
            rx, ry = w - inset, h - inset
            ex = (u - cx) / rx if rx > 0 else 9
            top_c, bot_c = cy - ry + rx, cy + ry - rx
            if v < top_c:
                d = math.hypot(u - cx, v - top_c) - rx
            elif v > bot_c:
                d = math.hypot(u - cx, v - bot_c) - rx
            else:
                d = abs(u - cx) - rx
            if abs(d) < 0.022 and not (inset == 0.0 and v > cy + 0.05 and u < cx):
                colour = over(colour, (244, 160, 40, 255))
            del ex
        return colour

    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    r, g, b, a = shade(x * ss + sx + 0.5, y * ss + sy + 0.5)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (ss * ss)
            if acc[3] == 0:
                row.append(CLEAR)
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a)))
        pixels.append(row)
    return pixels


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_icon_file(os.path.join(out, "HAND-M.CUR"), [from_art(HAND)], 2, HAND_HOTSPOT)
    write_icon_file(os.path.join(out, "drag.ico"), [from_art(DRAG)], 1)
    write_icon_file(os.path.join(out, "parcelwick.ico"), [app_icon(s) for s in (16, 32, 48, 64)], 1)


if __name__ == "__main__":
    main()

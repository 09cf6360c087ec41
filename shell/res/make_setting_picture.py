#!/usr/bin/env python3
"""Draws the picture at the left of the bridge settings dialog as a 24-bit BMP.

Usage: make_setting_picture.py OUTFILE
A circuit board with a chip, a USB plug and traces over a dark gradient.
"""
import struct
import sys

W, H = 155, 224


def colour_at(x, y):
    # Background: a vertical gradient from navy to a dark teal.
    t = y / (H - 1)
    r, g, b = int(20 + 10 * t), int(32 + 60 * t), int(72 + 40 * t)
    # The board.
    if 22 <= x <= 132 and 40 <= y <= 190:
        r, g, b = 24, 110, 60
        # Traces: a few horizontal and vertical copper lines.
        if (y in (70, 71, 150, 151) and 30 <= x <= 124) or (x in (40, 41, 114, 115) and 60 <= y <= 170):
            r, g, b = 196, 150, 60
        # The chip with its pins.
        if 52 <= x <= 102 and 88 <= y <= 132:
            r, g, b = 28, 28, 32
        elif 52 <= x <= 102 and (84 <= y < 88 or 132 < y <= 136) and (x - 52) % 8 < 4:
            r, g, b = 200, 200, 205
        # The USB plug at the top edge.
        if 62 <= x <= 92 and 20 <= y <= 48:
            r, g, b = 190, 192, 198
            if 68 <= x <= 86 and 24 <= y <= 34:
                r, g, b = 60, 60, 70
    return r, g, b


def main():
    out = sys.argv[1]
    stride = (W * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(W):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - W * 3)
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()

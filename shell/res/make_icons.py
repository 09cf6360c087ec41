#!/usr/bin/env python3
"""Draws the program's icons (application, toolbar and tab images) as .ico files.

Usage: make_icons.py OUTDIR
Every picture is a list of layers in unit coordinates (0..1, y down), rasterised with
4x4 supersampling at 16, 20, 32 and 48 pixels. Disabled variants are the same picture
in grey at reduced opacity.
"""
import math
import os
import struct
import sys

SIZES = (16, 20, 32, 48)
SS = 4  # samples per pixel along each axis


# ---- shapes: each is a test (x, y) -> bool in unit coordinates ----------------------
def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if r <= 0:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def polygon(*pts):
    def inside(x, y):
        c = False
        n = len(pts)
        for i in range(n):
            (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return inside


def line(xa, ya, xb, yb, w):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def gear(cx, cy, r_in, r_out, teeth):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        a = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        edge = r_out if a < 0.5 else r_in
        return d <= edge
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


# ---- colours (r, g, b, a) ---------------------------------------------------------
def rgb(hexv, a=255):
    return ((hexv >> 16) & 255, (hexv >> 8) & 255, hexv & 255, a)


OUTLINE = rgb(0x2F3B52)
PAPER = rgb(0xFFFFFF)
BLUE = rgb(0x2F6FD0)
GREEN = rgb(0x2EA043)
RED = rgb(0xD93025)
ORANGE = rgb(0xF29900)
YELLOW = rgb(0xF7C948)
DARKYELLOW = rgb(0xC9961A)
GREY = rgb(0x8A93A6)
LIGHT = rgb(0xDCE3EE)


def page(fill=PAPER):
    body = polygon((0.18, 0.06), (0.62, 0.06), (0.82, 0.26), (0.82, 0.94), (0.18, 0.94))
    inner = polygon((0.23, 0.11), (0.60, 0.11), (0.77, 0.28), (0.77, 0.89), (0.23, 0.89))
    return [(body, OUTLINE), (inner, fill), (polygon((0.60, 0.06), (0.82, 0.28), (0.60, 0.28)), OUTLINE)]


def floppy(body_colour):
    return [
        (rect(0.10, 0.10, 0.90, 0.90, 0.08), body_colour),
        (rect(0.26, 0.10, 0.70, 0.38), LIGHT),
        (rect(0.56, 0.14, 0.64, 0.34), OUTLINE),
        (rect(0.22, 0.54, 0.78, 0.90), PAPER),
        (line(0.30, 0.66, 0.70, 0.66, 0.04), GREY),
        (line(0.30, 0.78, 0.70, 0.78, 0.04), GREY),
    ]


def flag(colour):
    return [
        (line(0.24, 0.08, 0.24, 0.94, 0.08), OUTLINE),
        (polygon((0.28, 0.12), (0.86, 0.22), (0.70, 0.38), (0.86, 0.54), (0.28, 0.48)), OUTLINE),
        (polygon((0.31, 0.16), (0.78, 0.24), (0.64, 0.38), (0.78, 0.51), (0.31, 0.45)), colour),
        (rect(0.12, 0.88, 0.40, 0.95, 0.02), OUTLINE),
    ]


PICTURES = {
    # application: a blue tile with a white check-like V over a green status dot
    "app": [
        (rect(0.04, 0.04, 0.96, 0.96, 0.18), BLUE),
        (polygon((0.18, 0.24), (0.34, 0.24), (0.50, 0.64), (0.66, 0.24), (0.82, 0.24), (0.56, 0.84), (0.44, 0.84)), PAPER),
        (circle(0.80, 0.80, 0.13), GREEN),
    ],
    "new": page() + [(line(0.62, 0.58, 0.62, 0.86, 0.10), GREEN), (line(0.48, 0.72, 0.76, 0.72, 0.10), GREEN)],
    "open": [
        (polygon((0.06, 0.22), (0.36, 0.22), (0.44, 0.30), (0.86, 0.30), (0.86, 0.84), (0.06, 0.84)), DARKYELLOW),
        (polygon((0.16, 0.42), (0.96, 0.42), (0.84, 0.84), (0.06, 0.84)), YELLOW),
    ],
    "save": floppy(BLUE),
    "saveas": floppy(BLUE) + [
        (line(0.56, 0.92, 0.94, 0.50, 0.16), OUTLINE),
        (line(0.58, 0.90, 0.92, 0.52, 0.09), ORANGE),
    ],
    "run": [(polygon((0.22, 0.10), (0.88, 0.50), (0.22, 0.90)), OUTLINE),
            (polygon((0.27, 0.18), (0.80, 0.50), (0.27, 0.82)), GREEN)],
    "pause": [(rect(0.18, 0.12, 0.42, 0.88, 0.05), OUTLINE), (rect(0.22, 0.16, 0.38, 0.84, 0.03), ORANGE),
              (rect(0.58, 0.12, 0.82, 0.88, 0.05), OUTLINE), (rect(0.62, 0.16, 0.78, 0.84, 0.03), ORANGE)],
    "resume": [(rect(0.10, 0.14, 0.30, 0.86, 0.04), OUTLINE), (rect(0.14, 0.18, 0.26, 0.82, 0.03), ORANGE),
               (polygon((0.40, 0.12), (0.92, 0.50), (0.40, 0.88)), OUTLINE),
               (polygon((0.45, 0.21), (0.84, 0.50), (0.45, 0.79)), GREEN)],
    "stop": [(rect(0.14, 0.14, 0.86, 0.86, 0.10), OUTLINE), (rect(0.19, 0.19, 0.81, 0.81, 0.07), RED)],
    "setting": [(minus(gear(0.5, 0.5, 0.30, 0.44, 8), circle(0.5, 0.5, 0.14)), GREY),
                (ring(0.5, 0.5, 0.14, 0.20), OUTLINE)],
    "flag_off": flag(PAPER),
    "flag_on": flag(RED),
    # tab images: four panes for the application views, a page of code for the editor
    "tab_views": [(rect(0.06, 0.10, 0.94, 0.90, 0.06), OUTLINE),
                  (rect(0.12, 0.16, 0.47, 0.47), LIGHT), (rect(0.53, 0.16, 0.88, 0.47), BLUE),
                  (rect(0.12, 0.53, 0.47, 0.84), BLUE), (rect(0.53, 0.53, 0.88, 0.84), LIGHT)],
    "tab_editor": page() + [(line(0.30, 0.42, 0.56, 0.42, 0.07), BLUE), (line(0.36, 0.56, 0.70, 0.56, 0.07), GREEN),
                            (line(0.36, 0.70, 0.62, 0.70, 0.07), RED)],
}

# icon id -> (picture, disabled)
ICONS = {
    128: ("app", False),
    141: ("new", False), 154: ("new", True),
    142: ("open", False), 155: ("open", True),
    149: ("save", False), 159: ("save", True),
    150: ("saveas", False), 160: ("saveas", True),
    146: ("run", False), 158: ("run", True),
    145: ("pause", False), 156: ("pause", True),
    161: ("resume", False), 157: ("resume", True),
    143: ("stop", False), 153: ("stop", True),
    151: ("setting", False), 152: ("setting", True),
    164: ("flag_off", False), 167: ("flag_off", True),
    165: ("flag_on", False), 166: ("flag_on", True),
    163: ("tab_views", False), 162: ("tab_editor", False),
}


def render(layers, size, disabled):
    """Returns rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    col = None
                    for shape, c in layers:
                        if shape(x, y):
                            col = c
                    if col:
                        a = col[3] / 255.0
                        acc[0] += col[0] * a
                        acc[1] += col[1] * a
                        acc[2] += col[2] * a
                        acc[3] += a
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                r, g, b = (acc[i] / acc[3] for i in range(3))
            else:
                r = g = b = 0
            if disabled and a > 0:
                grey = 0.30 * r + 0.59 * g + 0.11 * b
                r = g = b = 128 + grey / 2
                a *= 0.55
            row.append(tuple(min(255, int(v + 0.5)) for v in (r, g, b, a * 255)))
        rows.append(row)
    return rows


def ico_image(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def write_ico(path, images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for icon_id, (name, disabled) in ICONS.items():
        images = [(s, ico_image(render(PICTURES[name], s, disabled))) for s in SIZES]
        write_ico(os.path.join(outdir, "icon%d.ico" % icon_id), images)


if __name__ == "__main__":
    main()

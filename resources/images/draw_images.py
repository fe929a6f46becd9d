#!/usr/bin/env python3
"""Draws the launcher's own placeholder pictures as PNG files (run once; the PNGs are kept in the repository).

generic_app.png  the icon of an application that has none of its own: a slate rounded square with a 2 x 2 grid
                 of light tiles.
loading_app.png  the placeholder shown while an application icon loads: a faint rounded square.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 512


def rounded_rect_distance(x, y, left, top, right, bottom, radius):
    """Signed distance from (x, y) to a rounded rectangle (negative inside)."""
    cx = (left + right) / 2
    cy = (top + bottom) / 2
    hx = (right - left) / 2 - radius
    hy = (bottom - top) / 2 - radius
    dx = abs(x - cx) - hx
    dy = abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    inside = min(max(dx, dy), 0.0)
    return outside + inside - radius


def coverage(distance):
    return min(1.0, max(0.0, 0.5 - distance))


def over(dst, src):
    """Source-over of straight-alpha RGBA tuples with channels in 0...1."""
    sa = src[3]
    da = dst[3]
    a = sa + da * (1 - sa)
    if a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da * (1 - sa)) / a for i in range(3)) + (a,)


def draw(shader):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter type: none
        for x in range(SIZE):
            r, g, b, a = shader(x + 0.5, y + 0.5)
            row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(pixels, 9)))
        f.write(chunk(b"IEND", b""))


MARGIN = SIZE * 0.09
CORNER = SIZE * 0.2


def generic_app(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    body = rounded_rect_distance(x, y, MARGIN, MARGIN, SIZE - MARGIN, SIZE - MARGIN, CORNER)
    if body < 1:
        t = (y - MARGIN) / (SIZE - 2 * MARGIN)
        top, bottom = (0.42, 0.49, 0.58), (0.23, 0.28, 0.35)
        colour = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
        pixel = over(pixel, colour + (coverage(body),))
        rim = abs(body + 2) - 2
        pixel = over(pixel, (1.0, 1.0, 1.0, 0.18 * coverage(rim)))
    tile = SIZE * 0.2
    gap = SIZE * 0.06
    start = (SIZE - 2 * tile - gap) / 2
    for row in range(2):
        for column in range(2):
            left = start + column * (tile + gap)
            top = start + row * (tile + gap)
            d = rounded_rect_distance(x, y, left, top, left + tile, top + tile, tile * 0.24)
            if d < 1:
                pixel = over(pixel, (0.93, 0.95, 0.98, 0.92 * coverage(d)))
    return pixel


def loading_app(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    body = rounded_rect_distance(x, y, MARGIN, MARGIN, SIZE - MARGIN, SIZE - MARGIN, CORNER)
    if body < 1:
        pixel = over(pixel, (1.0, 1.0, 1.0, 0.16 * coverage(body)))
        rim = abs(body + 3) - 3
        pixel = over(pixel, (1.0, 1.0, 1.0, 0.22 * coverage(rim)))
    return pixel


def main():
    folder = os.path.dirname(os.path.abspath(sys.argv[0]))
    write_png(os.path.join(folder, "generic_app.png"), draw(generic_app))
    write_png(os.path.join(folder, "loading_app.png"), draw(loading_app))


if __name__ == "__main__":
    main()

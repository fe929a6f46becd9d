#!/usr/bin/env python3
"""Draws the launcher's own pictures as PNG files (run once; the PNGs are kept in the repository).

generic_app.png  the icon of an application that has none of its own: a slate rounded square with a 2 x 2 grid
                 of light tiles.
loading_app.png  the placeholder shown while an application icon loads: a faint rounded square.
caution.png      what stands for an entry of a kind the launcher does not know: a yellow warning triangle.
home.png         what stands for a page among a page's items: a light house.
icons/<N>.png    Quillspan's own application icon at the sizes a desktop asks for: a violet-to-azure rounded
                 square with a 3 x 3 grid of light tiles, the top-left one amber. Each size is drawn at that size.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 512  # the pictures are designed on a 512-pixel square
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# Design pixels per output pixel while one picture is drawn: edges are smoothed over one output pixel.
scale = 1.0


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
    return min(1.0, max(0.0, 0.5 - distance / scale))


def over(dst, src):
    """Source-over of straight-alpha RGBA tuples with channels in 0...1."""
    sa = src[3]
    da = dst[3]
    a = sa + da * (1 - sa)
    if a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da * (1 - sa)) / a for i in range(3)) + (a,)


def draw(shader, size=SIZE):
    global scale
    scale = SIZE / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            r, g, b, a = shader((x + 0.5) * scale, (y + 0.5) * scale)
            row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, pixels, size=SIZE, indexed=False):
    """Writes RGBA rows (each led by its filter byte) as a PNG; `indexed` writes the same pixels with a palette
    (at most 256 colours), which decodes in under half the time."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    chunks = []
    if indexed:
        palette = {}
        rows = bytearray()
        stride = 1 + size * 4
        for y in range(size):
            row = pixels[y * stride:(y + 1) * stride]
            rows.append(row[0])
            for x in range(size):
                rows.append(palette.setdefault(bytes(row[1 + 4 * x:5 + 4 * x]), len(palette)))
        if len(palette) > 256:
            raise ValueError("%s has %d colours, more than a palette holds" % (path, len(palette)))
        colours = sorted(palette, key=palette.get)
        chunks.append((b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0)))
        chunks.append((b"PLTE", b"".join(colour[:3] for colour in colours)))
        chunks.append((b"tRNS", bytes(colour[3] for colour in colours)))
        pixels = bytes(rows)
    else:
        chunks.append((b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
    chunks.append((b"IDAT", zlib.compress(pixels, 9)))
    chunks.append((b"IEND", b""))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        for kind, data in chunks:
            f.write(chunk(kind, data))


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


def app_icon(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    body = rounded_rect_distance(x, y, MARGIN, MARGIN, SIZE - MARGIN, SIZE - MARGIN, CORNER)
    if body >= scale:
        return pixel
    # Violet at the top left to azure at the bottom right.
    t = min(1.0, max(0.0, ((x - MARGIN) + (y - MARGIN)) / (2 * (SIZE - 2 * MARGIN))))
    start, end = (0.45, 0.30, 0.95), (0.13, 0.62, 0.98)
    colour = tuple(start[i] + (end[i] - start[i]) * t for i in range(3))
    pixel = over(pixel, colour + (coverage(body),))
    rim = abs(body + 2 * scale) - scale
    pixel = over(pixel, (1.0, 1.0, 1.0, 0.22 * coverage(rim)))
    tile = SIZE * 0.165
    gap = SIZE * 0.05
    start_xy = (SIZE - 3 * tile - 2 * gap) / 2
    for row in range(3):
        for column in range(3):
            left = start_xy + column * (tile + gap)
            top = start_xy + row * (tile + gap)
            d = rounded_rect_distance(x, y, left, top, left + tile, top + tile, tile * 0.28)
            if d < scale:
                fill = (1.0, 0.76, 0.28, 1.0) if row == 0 and column == 0 else (1.0, 1.0, 1.0, 0.93)
                pixel = over(pixel, fill[:3] + (fill[3] * coverage(d),))
    return pixel


def triangle_distance(x, y, apex, left, right):
    """Signed distance from (x, y) to the triangle (negative inside)."""
    points = (apex, right, left)
    inside = True
    nearest = float("inf")
    for i in range(3):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        # Clockwise on screen (y down): the inside lies on the same side of every edge.
        if (x - ax) * ey - (y - ay) * ex > 0:
            inside = False
        t = min(1.0, max(0.0, ((x - ax) * ex + (y - ay) * ey) / (length * length)))
        nearest = min(nearest, math.hypot(x - (ax + t * ex), y - (ay + t * ey)))
    return -nearest if inside else nearest


def caution(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    rounding = SIZE * 0.05
    d = triangle_distance(x, y, (SIZE / 2, SIZE * 0.14), (SIZE * 0.1, SIZE * 0.84), (SIZE * 0.9, SIZE * 0.84))
    d -= rounding
    if d < scale:
        t = y / SIZE
        colour = (1.0, 0.84 - 0.12 * t, 0.18)
        pixel = over(pixel, colour + (coverage(d),))
        edge = abs(d + 3 * scale) - 3 * scale
        pixel = over(pixel, (0.72, 0.5, 0.0, 0.5 * coverage(edge)))
    bar = rounded_rect_distance(x, y, SIZE * 0.465, SIZE * 0.36, SIZE * 0.535, SIZE * 0.62, SIZE * 0.035)
    dot = math.hypot(x - SIZE / 2, y - SIZE * 0.71) - SIZE * 0.042
    mark = min(bar, dot)
    if mark < scale:
        pixel = over(pixel, (0.16, 0.12, 0.04, coverage(mark)))
    return pixel


def home(x, y):
    pixel = (0.0, 0.0, 0.0, 0.0)
    roof = triangle_distance(x, y, (SIZE / 2, SIZE * 0.14), (SIZE * 0.1, SIZE * 0.5), (SIZE * 0.9, SIZE * 0.5))
    roof -= SIZE * 0.02
    walls = rounded_rect_distance(x, y, SIZE * 0.22, SIZE * 0.42, SIZE * 0.78, SIZE * 0.86, SIZE * 0.03)
    door = rounded_rect_distance(x, y, SIZE * 0.42, SIZE * 0.6, SIZE * 0.58, SIZE * 0.9, SIZE * 0.025)
    house = max(min(roof, walls), -door)
    if house < scale:
        pixel = over(pixel, (0.95, 0.96, 0.98, 0.95 * coverage(house)))
    return pixel


def main():
    folder = os.path.dirname(os.path.abspath(sys.argv[0]))
    write_png(os.path.join(folder, "generic_app.png"), draw(generic_app))
    # Decoded on the main thread as the launcher first shows (the cells' placeholder), so kept in the form that
    # decodes fastest: white at a few dozen opacities fits a palette.
    write_png(os.path.join(folder, "loading_app.png"), draw(loading_app), indexed=True)
    write_png(os.path.join(folder, "caution.png"), draw(caution))
    write_png(os.path.join(folder, "home.png"), draw(home))
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    for size in APP_ICON_SIZES:
        write_png(os.path.join(folder, "icons", "%d.png" % size), draw(app_icon, size), size)


if __name__ == "__main__":
    main()

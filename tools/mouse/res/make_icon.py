#!/usr/bin/env python3
"""Draws Cursorlook's icon, a head in profile with a pointer arrow before it,
and writes cursorlook.ico: 16, 32, 48 and 64 pixels, 32 bits per pixel.
Pure Python, no packages: python3 make_icon.py [output]"""
import math
import struct
import sys

SIZES = (16, 32, 48, 64)
SUPER = 4  # samples per pixel side, for smooth edges


def inside_polygon(x, y, pts):
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


# Shapes on a unit square, (0, 0) top left; later shapes paint over earlier.
ARROW = [(0.50, 0.42), (0.50, 0.98), (0.63, 0.85), (0.72, 1.04), (0.80, 1.00),
         (0.71, 0.81), (0.89, 0.81)]
ARROW_INNER = [(0.535, 0.50), (0.535, 0.895), (0.635, 0.795), (0.73, 0.985),
               (0.765, 0.965), (0.67, 0.775), (0.81, 0.775)]


def colour_at(x, y):
    """RGBA of one sample, or None for transparent."""
    # Head: a round skull and a jaw, facing right, with a nose.
    head = (x - 0.40) ** 2 + (y - 0.36) ** 2 < 0.30 ** 2
    jaw = inside_polygon(x, y, [(0.14, 0.50), (0.62, 0.52), (0.56, 0.78), (0.28, 0.80)])
    nose = inside_polygon(x, y, [(0.66, 0.30), (0.80, 0.46), (0.64, 0.48)])
    neck = 0.24 < x < 0.46 and 0.70 < y < 0.96
    eye = (x - 0.56) ** 2 + (y - 0.32) ** 2 < 0.045 ** 2
    # Visor band: what the pointer follows.
    visor = head and 0.24 < y < 0.40 and x > 0.30
    pixel = None
    if head or jaw or nose or neck:
        pixel = (58, 96, 160, 255)
    if visor:
        pixel = (30, 40, 60, 255)
    if eye and visor:
        pixel = (120, 220, 255, 255)
    if inside_polygon(x, y, ARROW):
        pixel = (20, 20, 20, 255)
    if inside_polygon(x, y, ARROW_INNER):
        pixel = (255, 255, 255, 255)
    return pixel


def render(size):
    """Rows top to bottom of (r, g, b, a), premultiplied average of samples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = colour_at((px + (sx + 0.5) / SUPER) / size, (py + (sy + 0.5) / SUPER) / size)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SUPER * SUPER
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(v / acc[3]) for v in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
        rows.append(row)
    return rows


def bmp_image(size, rows):
    """An icon image: BITMAPINFOHEADER with doubled height, BGRA bottom-up,
    then the 1-bit AND mask (rows padded to 32 bits)."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'cursorlook.ico'
    images = [bmp_image(s, render(s)) for s in SIZES]
    data = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, img in zip(SIZES, images):
        data += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        data += img
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Converts an uncompressed 24- or 32-bit BMP into a PNG (standard library only)."""
import struct
import sys

from png_file import write_rgb_png


def main(source, target):
    data = open(source, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{source}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits not in (24, 32):
        sys.exit(f"{source}: {bits}-bit BMP, only 24 and 32 are read")
    step = bits // 8
    row_bytes = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        row = data[offset + src * row_bytes: offset + src * row_bytes + width * step]
        out = bytearray()
        for x in range(width):
            b, g, r = row[x * step: x * step + 3]
            out += bytes((r, g, b))
        rows.append(bytes(out))

    write_rgb_png(target, width, abs(height), rows)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: bmp_to_png.py IN.bmp OUT.png")
    main(sys.argv[1], sys.argv[2])

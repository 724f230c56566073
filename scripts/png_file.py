"""Writes an 8-bit RGB image as a PNG file (standard library only), for the
scripts that draw or convert pictures."""
import struct
import zlib


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def rgb_png(width, height, rows):
    """The PNG bytes of height rows of width * 3 bytes each (R, G, B), top row first."""
    raw = b"".join(b"\0" + bytes(row) for row in rows)  # each row with filter type 0, none
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def write_rgb_png(path, width, height, rows):
    with open(path, "wb") as f:
        f.write(rgb_png(width, height, rows))

#!/usr/bin/env python3
"""Writes the damaged and hostile image files of this folder, and small valid ones beside
../tiny.jpg in the folder above (seeds for the fuzz harness). Run it here; stdlib only.

Each file is a few hundred bytes at most. ../tiny.jpg (a valid 16 x 8 JPEG) is the source of the
JPEG cases.
"""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows=None):
    rows = rows if rows is not None else b"".join(b"\0" + bytes(3 * width) for _ in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(rows))
            + png_chunk(b"IEND", b""))


def bmp(width, height, bits=24, rows=None, offset=None, colors_used=0, palette=b""):
    stride = ((abs(width) * bits + 31) // 32) * 4
    rows = rows if rows is not None else bytes(stride * abs(height))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 0, 0, colors_used, 0)
    off = offset if offset is not None else 14 + 40 + len(palette)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(palette) + len(rows), 0, 0, off) + header + palette + rows


def tiff(width, height, pixel_bytes=None, ifd_offset=8, bits=8, samples=3):
    """Little-endian, one strip, uncompressed; RGB for 3 samples, grey for 1."""
    strip = min(width * height * samples * bits // 8, 0xFFFFFFFF)
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits), (259, 3, 1, 1),
        (262, 3, 1, 2 if samples == 3 else 1), (273, 4, 1, 0), (277, 3, 1, samples), (278, 4, 1, height),
        (279, 4, 1, strip),
    ]
    data_at = 8 + 2 + 12 * len(entries) + 4
    out = b"II*\0" + struct.pack("<I", ifd_offset) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_at
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    return out + (pixel_bytes if pixel_bytes is not None else bytes(strip))


good_png = png(8, 4)
write("empty.png", b"")
write("text-named-png.png", b"This is a text file, not an image.\n")
write("png-huge-size.png", png(200000, 200000, rows=b"\0" * 7))
write("png-zero-size.png", png(0, 4, rows=b""))
write("png-truncated.png", good_png[: len(good_png) // 2])
damaged = bytearray(good_png)
damaged[-20] ^= 0xFF  # inside the compressed rows: checksum and data disagree
write("png-corrupt-data.png", bytes(damaged))
write("png-no-header-chunk.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IEND", b""))

write("bmp-huge-size.bmp", bmp(1000000, 1000000, rows=b"\0" * 64))
write("bmp-truncated-rows.bmp", bmp(64, 64, rows=b"\0" * 100))
write("bmp-offset-outside.bmp", bmp(4, 4, offset=100000))
write("bmp-negative-width.bmp", bmp(-4, 4, rows=b"\0" * 64))
write("bmp-palette-too-large.bmp", bmp(4, 4, bits=8, colors_used=100000, rows=b"\0" * 16))
write("bmp-bad-bit-count.bmp", bmp(4, 4, bits=7, rows=b"\0" * 64))
write("bmp-header-truncated.bmp", bmp(4, 4)[:20])

write("tiff-huge-size.tif", tiff(1000000, 1000000, pixel_bytes=b"\0" * 16))
write("tiff-truncated-strip.tif", tiff(16, 16, pixel_bytes=b"\0" * 100))
write("tiff-directory-outside.tif", tiff(4, 4, ifd_offset=999999))
write("tiff-header-only.tif", b"II*\0")

with open(os.path.join(here, "..", "tiny.jpg"), "rb") as f:
    jpeg = f.read()
write("jpeg-truncated.jpg", jpeg[: len(jpeg) * 2 // 3])
write("jpeg-no-frame.jpg", b"\xff\xd8\xff\xd9")
sof = jpeg.find(b"\xff\xc0")
huge = bytearray(jpeg)
huge[sof + 5:sof + 9] = struct.pack(">HH", 65000, 65000)
write("jpeg-huge-size.jpg", bytes(huge))
write("jpeg-bad-segment.jpg", b"\xff\xd8\xff\xe0\x00\x00" + b"\0" * 32)


def gradient(width, height, samples, bits):
    out = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(samples):
                v = (x * 40 + y * 25 + c * 70) % 256
                out += struct.pack("<H", v * 257) if bits == 16 else bytes([v])
    return bytes(out)


def above(name, data):
    with open(os.path.join(here, "..", name), "wb") as f:
        f.write(data)


rows = b"".join(b"\0" + gradient(6, 4, 3, 8)[y * 18:(y + 1) * 18] for y in range(4))  # filter byte 0 per row
above("tiny.png", png(6, 4, rows=rows))
# Bitmap rows run bottom-up: the first row stored is the bottom one (y = 2).
above("tiny.bmp", bmp(5, 3, rows=b"".join(gradient(5, 3, 3, 8)[y * 15:(y + 1) * 15] + b"\0" for y in (2, 1, 0))))
above("tiny-rgb8.tif", tiff(5, 3, pixel_bytes=gradient(5, 3, 3, 8)))
above("tiny-grey16.tif", tiff(5, 3, pixel_bytes=gradient(5, 3, 1, 16), bits=16, samples=1))

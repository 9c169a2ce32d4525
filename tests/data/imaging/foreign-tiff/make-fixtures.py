#!/usr/bin/env python3
"""Writes the foreign TIFFs of this folder and, beside each NAME.tif, NAME.png: the 8-bit picture a
viewer must show for it (grey or RGB), top row first.

The TIFFs are written by tifffile (numpy + its own TIFF writer), the way other programs store their
samples: every Orientation 1..8, 8-bit and 12-bit-in-16-bit grey, RGB, tiles, separate planes, a
palette, signed samples. Each picture is checked here against OpenCV's reading of the same file
(cv2.imread applies the Orientation tag), so the expected pixels do not rest on our own reading of
the tag. (Pillow is no help here: it reads orientations 5 to 8 mirrored but not transposed, as
libtiff's RGBA reader does.) float32.tif has no PNG: the program must refuse it with a message.

Needs numpy, tifffile, OpenCV and Pillow (Debian: python3-numpy, python3-tifffile, python3-opencv,
python3-pil); run it here with /usr/bin/python3.
"""
import os

import cv2
import numpy as np
import tifffile
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
W, H = 13, 7  # not square, so that a transposition shows

# What the stored array is, for the picture V and orientation o: the inverse of what a viewer does.
# A viewer shows orientation 2 mirrored left-right, 3 turned 180 degrees, 4 mirrored top-bottom,
# 5 transposed, 6 turned 90 degrees clockwise, 7 transposed and turned 180, 8 turned 90 anticlockwise.
STORE = {
    1: lambda v: v,
    2: lambda v: v[:, ::-1],
    3: lambda v: v[::-1, ::-1],
    4: lambda v: v[::-1, :],
    5: lambda v: np.swapaxes(v, 0, 1),
    6: lambda v: np.rot90(v, 1),    # turned back anticlockwise
    7: lambda v: np.swapaxes(v, 0, 1)[::-1, ::-1],
    8: lambda v: np.rot90(v, -1),   # turned back clockwise
}


def write(name, stored, orientation=1, **kwargs):
    path = os.path.join(here, name + ".tif")
    tifffile.imwrite(path, np.ascontiguousarray(stored), extratags=[(274, "H", 1, orientation, True)],
                     metadata=None, **kwargs)
    return path


def shown_by_opencv(path, colour=False):
    """The picture as OpenCV shows it, samples as stored (RGB order for colour)."""
    picture = cv2.imread(path, cv2.IMREAD_ANYDEPTH | (cv2.IMREAD_COLOR if colour else cv2.IMREAD_GRAYSCALE))
    return cv2.cvtColor(picture, cv2.COLOR_BGR2RGB) if colour else picture


def save_expected(name, picture):
    Image.fromarray(picture.astype(np.uint8)).save(os.path.join(here, name + ".png"))


# Distinct values in every pixel, so that any mirror or turn shows.
y, x = np.mgrid[0:H, 0:W]
grey8 = (10 + 2 * (y * W + x)).astype(np.uint8)
rgb8 = np.stack([grey8, (255 - grey8), ((x * 19 + y * 7) % 256).astype(np.uint8)], axis=-1)
# A 12-bit camera's samples, 0..4095 (the largest used, so they scale by 255 / 4095).
grey12 = np.minimum(4095, 45 * (y * W + x)).astype(np.uint16)
grey12[H - 1, W - 1] = 4095


def scale12(v):
    # 2 v 255 is even and 4095 odd, so no value lies half-way: rounding is unambiguous.
    return np.rint(v.astype(np.float64) * 255.0 / 4095.0)


for o, store in STORE.items():
    path = write(f"grey8-orientation{o}", store(grey8), o, photometric="minisblack")
    assert np.array_equal(shown_by_opencv(path), grey8), path
    save_expected(f"grey8-orientation{o}", grey8)

    path = write(f"grey12-orientation{o}", store(grey12), o, photometric="minisblack")
    assert np.array_equal(shown_by_opencv(path), grey12), path
    save_expected(f"grey12-orientation{o}", scale12(grey12))

# Colour, tiles and separate planes under orientations that turn the picture.
path = write("rgb8-orientation6", STORE[6](rgb8), 6, photometric="rgb")
assert np.array_equal(shown_by_opencv(path, True), rgb8), path
save_expected("rgb8-orientation6", rgb8)

# Tiles must be multiples of 16; the image lies in the corner of the last ones.
path = write("grey12-tiles-orientation7", STORE[7](grey12), 7, photometric="minisblack", tile=(16, 16))
assert np.array_equal(shown_by_opencv(path), grey12), path
save_expected("grey12-tiles-orientation7", scale12(grey12))

rgb16 = np.stack([grey12, (4095 - grey12), np.full_like(grey12, 2048)], axis=-1)
stored = np.moveaxis(STORE[5](rgb16), -1, 0)  # one plane per sample
path = write("rgb12-planes-orientation5", stored, 5, photometric="rgb", planarconfig="separate")
# OpenCV mixes up 16-bit separate planes; orientation 5 itself is checked by the grey files above.
assert np.array_equal(tifffile.imread(path), stored), path
save_expected("rgb12-planes-orientation5", scale12(rgb16))

# A palette of 16 colours, 8-bit indexes, turned anticlockwise.
indexes = ((y * W + x) % 16).astype(np.uint8)
palette = np.zeros((3, 256), np.uint16)
palette[0, :16] = np.arange(16) * 4096
palette[1, :16] = 65535 - np.arange(16) * 4096
palette[2, :16] = 30000
path = write("palette-orientation8", STORE[8](indexes), 8, photometric="palette", colormap=palette)
colours = np.stack([(palette[c, indexes] >> 8) for c in range(3)], axis=-1)
assert np.array_equal(shown_by_opencv(path, True), colours), path
save_expected("palette-orientation8", colours)

# Signed samples map by the fewest bits (at least 8) that hold them, 0 to the middle grey:
# v becomes (v + 2^(n-1)) 255 / (2^n - 1). -1000..1000 need n = 11.
signed16 = np.linspace(-1000, 1000, H * W).round().astype(np.int16).reshape(H, W)
signed16[0, 0], signed16[0, 1] = -1000, 1000
write("signed16", signed16, photometric="minisblack")
save_expected("signed16", np.rint((signed16.astype(np.float64) + 1024.0) * 255.0 / 2047.0))
signed8 = (grey8.astype(np.int16) - 128).astype(np.int8)
write("signed8-orientation4", STORE[4](signed8), 4, photometric="minisblack")
save_expected("signed8-orientation4", grey8)

# Floating-point samples have no grey scale of their own: refused.
write("float32", (grey8.astype(np.float32) / 255.0), photometric="minisblack")

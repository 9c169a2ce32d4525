#!/usr/bin/env python3
"""Writes thin-objects.txt: objects one to three pixels wide and the length and perimeter worked out
by hand from their geometry, for the object analysis.

Each line: name; what to draw; length; perimeter.

- "band length width degrees": the pixels whose centres lie within the rectangle of that length and
  width, turned anticlockwise by the angle as seen on screen (the test centres it in a cell of its
  own, a little off the pixel grid, so that no centre lies on its edge). The rectangle is the
  object: its length is the length, its outline 2 (length + width) the perimeter.
- "pixel": one pixel, a unit square: length 1, perimeter 4.
- "skeleton NAME": the cell of that shape in ../imaging/skeleton/lines-skimage.png (scikit-image's
  skeletonize; lines.txt there says where it lies). A straight skeleton of n pixels along the rows
  (one column each; scikit-image steps once from one middle row of the bar to the other) is a strip
  n by 1: length n, perimeter 2 (n + 1); a closed skeleton of a ring of radii 20 and 30 runs
  along radius 25: a ring one pixel wide with radii 24.5 and 25.5, length 2 pi 25, perimeter
  2 pi (24.5 + 25.5).

The numbers are written here from those formulas; run with /usr/bin/python3 (numpy, OpenCV) to see
that the skeleton cells are what the formulas assume.
"""
import math
import os

import cv2
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
skeletons = os.path.join(here, "..", "imaging", "skeleton")

rows = []
# Bands 60 pixels long centred between pixels, so that no centre lies on their edge.
for width in (1, 2, 3):
    for degrees in (0, 15, 30, 45, 60, 90):
        rows.append((f"band {width} wide at {degrees} degrees", f"band 60 {width} {degrees}", 60.0, 2 * (60.0 + width)))
rows.append(("single pixel", "pixel", 1.0, 4.0))

# The skeletons: check what the formulas assume.
cells = {}
for line in open(os.path.join(skeletons, "lines.txt")):
    if line.startswith("#"):
        continue
    fields = [f.strip() for f in line.split(";")]
    cells[fields[0]] = [int(v) for v in fields[1].split()]
skeleton = cv2.imread(os.path.join(skeletons, "lines-skimage.png"), cv2.IMREAD_GRAYSCALE) > 127

x, y, w, h = cells["flat bar 20 wide"]
bar = skeleton[y:y + h, x:x + w]
ys, xs = np.nonzero(bar)
assert max(ys) - min(ys) <= 1 and xs.max() - xs.min() + 1 == len(xs) == len(set(xs))
rows.append(("skeleton of the flat bar 20 wide", "skeleton flat bar 20 wide", float(len(xs)), 2.0 * (len(xs) + 1)))

x, y, w, h = cells["ring 20 to 30"]
ring = skeleton[y:y + h, x:x + w]
ys, xs = np.nonzero(ring)
radii = np.hypot(xs - 79, ys - 79)
assert abs(radii.mean() - 25) < 0.5, radii.mean()
rows.append(("skeleton of the ring 20 to 30", "skeleton ring 20 to 30", 2 * math.pi * 25, 2 * math.pi * (24.5 + 25.5)))

with open(os.path.join(here, "thin-objects.txt"), "w") as f:
    f.write("# name; what to draw; length; perimeter (see make-table.py)\n")
    for name, draw, length, perimeter in rows:
        f.write(f"{name}; {draw}; {length:.2f}; {perimeter:.2f}\n")

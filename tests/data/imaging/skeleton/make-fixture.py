#!/usr/bin/env python3
"""Writes the skeleton fixtures of this folder, each scene beside the skeleton that scikit-image's
skeletonize gives for it (white on black):

- shapes.png and skimage.png: lines of a grain-boundary network five pixels wide, a ring, a disc, an
  ellipse, a frame;
- lines.png and lines-skimage.png: one shape in each 160 x 160 cell: bars 100 pixels long of every
  width from 1 to 21 (even and odd) lying flat, on end and turned by 30, 45 and 60 degrees, crosses
  and L shapes of even and odd arm width, discs centred on and between pixels, rings, a
  quadrilateral; lines.txt lists each shape: its name, its cell (x y width height), its line width
  (a disc's diameter; 0 where the width varies), how many line ends it has and where they are (the
  middle of each bar end, worked out from the geometry drawn).

The skeletons are an independent result to compare the bitplane thinning with. Needs numpy, scipy,
OpenCV and scikit-image (Debian: python3-skimage, python3-opencv); run it here with /usr/bin/python3.
"""
import os

import cv2
import numpy as np
from skimage.draw import disk, ellipse, line
from skimage.io import imsave
from skimage.morphology import binary_dilation, skeletonize
from skimage.morphology import disk as disk_footprint

here = os.path.dirname(os.path.abspath(__file__))

H, W = 120, 160
shapes = np.zeros((H, W), bool)
network = np.zeros((H, W), bool)
for r0, c0, r1, c1 in [(5, 5, 55, 70), (55, 70, 10, 110), (55, 70, 60, 5), (55, 70, 110, 80), (10, 110, 40, 150)]:
    rr, cc = line(r0, c0, r1, c1)
    network[rr, cc] = True
shapes |= binary_dilation(network, disk_footprint(2))
yy, xx = np.ogrid[:H, :W]
d2 = (yy - 85) ** 2 + (xx - 128) ** 2
shapes |= (d2 <= 22 ** 2) & (d2 >= 13 ** 2)
rr, cc = disk((95, 30), 12, shape=shapes.shape)
shapes[rr, cc] = True
rr, cc = ellipse(30, 35, 6, 16, shape=shapes.shape, rotation=0.5)
shapes[rr, cc] = True
shapes[70:100, 52:62] = True
shapes[80:90, 55:59] = False

imsave(os.path.join(here, "shapes.png"), (shapes * 255).astype(np.uint8), check_contrast=False)
imsave(os.path.join(here, "skimage.png"), (skeletonize(shapes) * 255).astype(np.uint8), check_contrast=False)


# ---- lines.png: one shape a cell.
CELL = 160
COLUMNS = 8
cells = []  # (name, width, ends, draw(mask, x0, y0) -> list of ends in cell coordinates)


def flat(width, length=100):
    def draw(m):
        x0, y0 = (CELL - length) // 2, (CELL - width) // 2
        m[y0:y0 + width, x0:x0 + length] = 1
        mid = y0 + (width - 1) / 2
        return [(x0, mid), (x0 + length - 1, mid)]
    return draw


def upright(width, length=100):
    def draw(m):
        x0, y0 = (CELL - width) // 2, (CELL - length) // 2
        m[y0:y0 + length, x0:x0 + width] = 1
        mid = x0 + (width - 1) / 2
        return [(mid, y0), (mid, y0 + length - 1)]
    return draw


def turned(width, degrees, length=100):
    def draw(m):
        c = (CELL - 1) / 2
        a = np.deg2rad(degrees)
        ux, uy = np.cos(a), -np.sin(a)  # along the bar, y down
        ends = [(c - ux * (length - 1) / 2, c - uy * (length - 1) / 2), (c + ux * (length - 1) / 2, c + uy * (length - 1) / 2)]
        if width == 1:
            p0, p1 = [(int(round(x)), int(round(y))) for x, y in ends]
            cv2.line(m, p0, p1, 1, 1, cv2.LINE_8)
            return [p0, p1]
        box = cv2.boxPoints(((c, c), (length, width), -degrees))
        cv2.fillPoly(m, [np.int32(np.round(box))], 1)
        return ends
    return draw


def cross(width, length=120):
    def draw(m):
        lo, hi = (CELL - width) // 2, (CELL - width) // 2 + width
        s0 = (CELL - length) // 2
        m[lo:hi, s0:s0 + length] = 1
        m[s0:s0 + length, lo:hi] = 1
        mid = lo + (width - 1) / 2
        return [(s0, mid), (s0 + length - 1, mid), (mid, s0), (mid, s0 + length - 1)]
    return draw


def ell(width, length=120):
    def draw(m):
        s0 = (CELL - length) // 2
        m[s0:s0 + length, s0:s0 + width] = 1
        m[s0 + length - width:s0 + length, s0:s0 + length] = 1
        mid = (width - 1) / 2
        return [(s0 + mid, s0), (s0 + length - 1, s0 + length - width + mid)]
    return draw


def round_disc(radius, between):
    def draw(m):
        c = CELL // 2 - 1 + (0.5 if between else 0.0)
        yy, xx = np.mgrid[:CELL, :CELL]
        m[((xx - c) ** 2 + (yy - c) ** 2) <= radius ** 2] = 1
        return []
    return draw


def annulus(inner, outer):
    def draw(m):
        c = (CELL - 1) / 2
        yy, xx = np.mgrid[:CELL, :CELL]
        d2 = (xx - c) ** 2 + (yy - c) ** 2
        m[(d2 <= outer ** 2) & (d2 > inner ** 2)] = 1
        return []
    return draw


def quadrilateral(m):
    cv2.fillPoly(m, [np.array([[15, 20], [130, 12], [140, 120], [30, 140]], np.int32)], 1)
    return [(15, 20), (130, 12), (140, 120), (30, 140)]


for w in (1, 2, 3, 4, 5, 6, 10, 11, 20, 21):
    cells.append((f"flat bar {w} wide", w, flat(w)))
for w in (2, 3, 10, 11):
    cells.append((f"upright bar {w} wide", w, upright(w)))
for degrees in (30, 45, 60):
    for w in (1, 2, 3, 4, 7):
        cells.append((f"bar {w} wide at {degrees} degrees", w, turned(w, degrees)))
for w in (10, 11):
    cells.append((f"cross of arms {w} wide", w, cross(w)))
for w in (7, 20):
    cells.append((f"L of arms {w} wide", w, ell(w)))
cells.append(("disc of radius 30 on a pixel", 61, round_disc(30, False)))
cells.append(("disc of radius 30 between pixels", 60, round_disc(30, True)))
cells.append(("ring 20 to 30", 10, annulus(20, 30)))
cells.append(("ring 13 to 18", 5, annulus(13, 18)))
cells.append(("quadrilateral", 0, quadrilateral))

rows = (len(cells) + COLUMNS - 1) // COLUMNS
lines = np.zeros((rows * CELL, COLUMNS * CELL), np.uint8)
table = ["# name; cell x y width height; line width (0: varies); ends; end x y ..."]
for n, (name, width, draw) in enumerate(cells):
    x0, y0 = (n % COLUMNS) * CELL, (n // COLUMNS) * CELL
    m = np.zeros((CELL, CELL), np.uint8)
    ends = draw(m)
    lines[y0:y0 + CELL, x0:x0 + CELL] = m
    fields = [name, f"{x0} {y0} {CELL} {CELL}", str(width), str(len(ends))]
    if ends:
        fields.append(" ".join(f"{x0 + x:.1f} {y0 + y:.1f}" for x, y in ends))
    table.append("; ".join(fields))

imsave(os.path.join(here, "lines.png"), lines * 255, check_contrast=False)
imsave(os.path.join(here, "lines-skimage.png"), (skeletonize(lines > 0) * 255).astype(np.uint8), check_contrast=False)
with open(os.path.join(here, "lines.txt"), "w") as f:
    f.write("\n".join(table) + "\n")

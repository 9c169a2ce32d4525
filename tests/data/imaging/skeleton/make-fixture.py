#!/usr/bin/env python3
"""Writes the skeleton fixture of this folder: shapes.png, a binary scene (white objects on black:
lines of a grain-boundary network five pixels wide, a ring, a disc, an ellipse, a frame), and
skimage.png, the skeleton that scikit-image's skeletonize gives for it (white on black).

The skeleton is an independent result to compare the bitplane thinning with. Needs numpy, scipy
and scikit-image (Debian: python3-skimage); run it here.
"""
import os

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

#!/usr/bin/env python3
"""Works out the independent figures of the domed-specimen focus series (MultifocusFrameTest).

sample.png is a 320 x 240 part of the simulated microscope's specimen, the sharp truth
(simulatedsample::makeArea(4096, 1, (1800, 1800, 320, 240))). The specimen is a dome: its height is
1 - r^2 / 200^2 (at least 0) at r pixels from the middle of the field, so 1 at the top and 0 at the
corners. Frame k of 5 is focused at height k / 4 and blurred at each pixel with a Gaussian of sigma
6 pixels per focus step the pixel lies away from it, rounded to half pixels (at most 24); the frames
did not move. The test makes the same frames from sample.png.

The independent stack takes at each pixel the frame whose focus energy is largest: the absolute
Laplacian of the grey frame (OpenCV, aperture 3), averaged over 15 x 15 pixels. Its mean absolute
error against the truth (grey levels, over all channels, 16 pixels in from the edges) is the figure
the test holds the multifocus image to. Needs numpy and OpenCV (Debian: python3-opencv); run it here
with /usr/bin/python3.
"""
import os

import cv2
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))

FRAMES = 5
SIGMA_PER_STEP = 6.0
RADIUS = 200.0
LEVELS = 49  # blur levels of half a pixel: sigma 0 to 24


def frames(truth):
    h, w = truth.shape[:2]
    yy, xx = np.mgrid[:h, :w]
    height = np.clip(1 - ((xx - w / 2) ** 2 + (yy - h / 2) ** 2) / RADIUS ** 2, 0, 1)
    levels = [truth if l == 0 else cv2.GaussianBlur(truth, (0, 0), 0.5 * l, borderType=cv2.BORDER_REFLECT)
              for l in range(LEVELS)]
    result = []
    for k in range(FRAMES):
        focus = k / (FRAMES - 1)
        level = np.clip(np.rint(np.abs(height - focus) * (FRAMES - 1) * SIGMA_PER_STEP * 2), 0, LEVELS - 1)
        frame = np.zeros_like(truth)
        for l in range(LEVELS):
            chosen = level == l
            frame[chosen] = levels[l][chosen]
        result.append(frame)
    return result


def main():
    truth = cv2.imread(os.path.join(here, 'sample.png'))
    series = frames(truth)
    h, w = truth.shape[:2]
    inner = (slice(16, h - 16), slice(16, w - 16))

    def error(image):
        return np.abs(image[inner].astype(float) - truth[inner].astype(float)).mean()

    energy = []
    for frame in series:
        grey = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY).astype(np.float32)
        laplacian = np.abs(cv2.Laplacian(grey, cv2.CV_32F, ksize=3))
        energy.append(cv2.boxFilter(laplacian, -1, (15, 15), borderType=cv2.BORDER_REFLECT))
    sharpest = np.argmax(np.stack(energy), 0)
    stacked = np.take_along_axis(np.stack(series), sharpest[None, :, :, None], 0)[0]
    print('best single frame: %.3f' % min(error(f) for f in series))
    print('independent stack: %.3f' % error(stacked))


if __name__ == '__main__':
    main()

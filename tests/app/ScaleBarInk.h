#pragma once

// Where a scale bar and its label went in a saved image: the image is one plain colour but for the
// bar's ink, a filled bar of pure white under its label.

#include <QRect>

#include <opencv2/core.hpp>

#include <algorithm>

namespace scalebarink {

struct Ink
{
    QRect bar;   // the rows of pure white runs at least minimumBar pixels long
    QRect label; // every other pixel unlike the ground above the bar
};

inline Ink find(const cv::Mat &bgr, const cv::Vec3b &ground, int minimumBar = 20)
{
    Ink ink;
    for (int y = 0; y < bgr.rows; ++y) {
        int run = 0;
        for (int x = 0; x <= bgr.cols; ++x) {
            const bool white = x < bgr.cols && bgr.at<cv::Vec3b>(y, x) == cv::Vec3b(255, 255, 255);
            if (white) {
                ++run;
                continue;
            }
            if (run >= minimumBar)
                ink.bar |= QRect(x - run, y, run, 1);
            run = 0;
        }
    }
    if (ink.bar.isEmpty())
        return ink;
    for (int y = 0; y < ink.bar.top(); ++y)
        for (int x = 0; x < bgr.cols; ++x)
            if (bgr.at<cv::Vec3b>(y, x) != ground)
                ink.label |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace scalebarink

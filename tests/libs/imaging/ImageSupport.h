#pragma once

// Images the image library's tests build their cases from.

#include "libs/imaging/ImageInfo.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace imagetest {

// An image holding a copy of `pixels`.
inline CImageInfo imageOf(const cv::Mat &pixels)
{
    CImageInfo image;
    EXPECT_TRUE(image.SetPixels(pixels));
    return image;
}

// A recognisable pattern: every pixel differs from its neighbours in every channel.
inline CImageInfo patternImage(int width, int height)
{
    CImageInfo image;
    EXPECT_TRUE(image.InitImage(width, height, RGB(0, 0, 0)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.mat().at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 37 + y * 11), uchar(x * 5 + y * 71), uchar(x * x + y));
    return image;
}

} // namespace imagetest

#pragma once

// What the bitplane tests read of a buffer and the images they threshold.

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bitplanetest {

// Every word of the buffer, row by row.
inline std::vector<std::uint16_t> wordsOf(const CBitplaneBuffer &buffer)
{
    const auto *begin = buffer.GetBitplanes();
    return {begin, begin + static_cast<std::size_t>(buffer.GetWidth()) * buffer.GetHeight()};
}

// An image holding a copy of the BGR pixels.
inline CImageInfo imageOf(const cv::Mat &bgr)
{
    CImageInfo image;
    EXPECT_TRUE(image.SetPixels(bgr));
    return image;
}

} // namespace bitplanetest

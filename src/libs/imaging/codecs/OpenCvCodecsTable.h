#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// What the module lumaxis_opencv_codecs hands the program: OpenCV's codec functions, reached through
// one C symbol so that nothing but this table crosses the module's edge.
namespace opencvcodecs::detail {

struct Table
{
    int version;
    cv::Mat (*imread)(const std::string &path, int flags);
    bool (*imwrite)(const std::string &path, cv::InputArray image, const std::vector<int> &parameters);
    cv::Mat (*imdecode)(cv::InputArray buffer, int flags, cv::Mat *dst);
    bool (*imencode)(const std::string &extension, cv::InputArray image, std::vector<uchar> &buffer,
                     const std::vector<int> &parameters);
};

// Raised when the table's layout changes, so that a stale module is refused, not misread.
constexpr int kTableVersion = 1;

} // namespace opencvcodecs::detail

#define LUMAXIS_OPENCV_CODECS_SYMBOL "lumaxis_opencv_codecs_table"

#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

// OpenCV's readers and writers of image files, the same functions as cv::imread and its kin. OpenCV's
// codec library brings more than a hundred further libraries along (GDAL and what it reads), whose
// loading costs every start of the program, and of every test process, nearly half a second: so it
// is loaded only when an image file is first read or written, from the module lumaxis_opencv_codecs.
// Should that module be missing, each function fails as OpenCV's does for an unreadable file
// (an empty image, false), and the reason is logged once.
namespace opencvcodecs {

cv::Mat imread(const std::string &path, int flags = cv::IMREAD_COLOR);
bool imwrite(const std::string &path, cv::InputArray image, const std::vector<int> &parameters = {});
// Decodes into *dst when given (keeping its allocator), else into the image returned.
cv::Mat imdecode(cv::InputArray buffer, int flags, cv::Mat *dst = nullptr);
bool imencode(const std::string &extension, cv::InputArray image, std::vector<uchar> &buffer,
              const std::vector<int> &parameters = {});

// Whether OpenCV's codec library is in this process yet (for the test that it loads only on use).
bool isLoaded();

} // namespace opencvcodecs

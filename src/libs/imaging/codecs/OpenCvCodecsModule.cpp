// The module lumaxis_opencv_codecs: the only code of the program linked against OpenCV's codec library.
#include "libs/imaging/codecs/OpenCvCodecsTable.h"

#include <opencv2/imgcodecs.hpp>

namespace {

// Captureless lambdas convert to the plain function pointers of Table, and they are matched to its
// fields by position.
const opencvcodecs::detail::Table table{
    opencvcodecs::detail::kTableVersion,
    [](const std::string &path, int flags) { return cv::imread(path, flags); },
    [](const std::string &path, cv::InputArray image, const std::vector<int> &parameters) {
        return cv::imwrite(path, image, parameters);
    },
    [](cv::InputArray buffer, int flags, cv::Mat *dst) {
        // A null dst takes the overload that returns a new matrix.
        return dst ? cv::imdecode(buffer, flags, dst) : cv::imdecode(buffer, flags);
    },
    [](const std::string &extension, cv::InputArray image, std::vector<uchar> &buffer,
       const std::vector<int> &parameters) { return cv::imencode(extension, image, buffer, parameters); },
};

} // namespace

// C linkage keeps the name equal to LUMAXIS_OPENCV_CODECS_SYMBOL; default visibility exports it
// even from a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const opencvcodecs::detail::Table *
lumaxis_opencv_codecs_table()
{
    return &table;
}

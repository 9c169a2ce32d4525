#pragma once

#include <QString>

namespace cv {
class Mat;
}

// PNG files written by our own encoder: a 20 MP picture is deflated in bands on all cores and
// streamed to the file, where the codec library deflates it on one core into memory first.
namespace imaging {

// Writes 8-bit grey or BGR pixels (any row step) as a PNG file to the open file `fd` at its current
// position. The rows are Sub-filtered and deflated at the fastest level with run-length matching,
// as the codec library does by default, each band of rows on its own so that the bands can be
// compressed at once; a band's stream ends on a byte boundary without closing, so that the bands
// joined are one zlib stream. False with the reason in `why`.
bool writePng(const cv::Mat &pixels, int fd, QString *why);

} // namespace imaging

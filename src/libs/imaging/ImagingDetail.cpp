#include "libs/imaging/ImagingDetail.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <new>

namespace imaging {

namespace {
std::atomic<std::int64_t> g_maxSide{ImageLimits{}.maxSide};
std::atomic<std::int64_t> g_maxBytes{ImageLimits{}.maxBytes};

// OpenCV reports a failed allocation as its own exception; callers expect the standard one.
[[noreturn]] void rethrowAsBadAlloc() { throw std::bad_alloc(); }
} // namespace

ImageLimits imageLimits()
{
    return ImageLimits{g_maxSide.load(), g_maxBytes.load()};
}

void setImageLimits(const ImageLimits &limits)
{
    g_maxSide = limits.maxSide;
    g_maxBytes = limits.maxBytes;
}

bool checkDeclaredSize(std::int64_t width, std::int64_t height, int bytesPerPixel, QString *why)
{
    const ImageLimits limits = imageLimits();
    QString reason;
    if (width <= 0 || height <= 0)
        reason = QStringLiteral("The image declares an invalid size (%1 x %2 pixels).").arg(width).arg(height);
    else if (width > limits.maxSide || height > limits.maxSide)
        reason = QStringLiteral("The image is too large (%1 x %2 pixels; at most %3 pixels a side).")
                     .arg(width).arg(height).arg(limits.maxSide);
    else if (std::max<std::int64_t>(paddedStride(width), width * bytesPerPixel) * height > limits.maxBytes)
        reason = QStringLiteral("The image is too large (%1 x %2 pixels need more than %3 MiB).")
                     .arg(width).arg(height).arg(limits.maxBytes >> 20);
    if (reason.isEmpty())
        return true;
    if (why)
        *why = reason;
    return false;
}

cv::Mat createPaddedPixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return cv::Mat();
    const int stride = int(paddedStride(width));
    cv::Mat buffer;
    try {
        buffer.create(height, stride, CV_8UC1);
    } catch (const cv::Exception &) {
        rethrowAsBadAlloc();
    }
    if (stride != width * 3)
        buffer.colRange(width * 3, stride).setTo(0);
    // Same buffer, seen as width BGR pixels per row; the row step stays the padded stride.
    return buffer.colRange(0, width * 3).reshape(3);
}

bool toPaddedBgr(cv::Mat &source, cv::Mat &target, bool adopt)
{
    if (source.empty() || source.dims != 2)
        return false;
    const int depth = source.depth();
    const int channels = source.channels();
    if ((depth != CV_8U && depth != CV_16U) || (channels != 1 && channels != 3 && channels != 4))
        return false;
    const int width = source.cols;
    const int height = source.rows;
    const std::size_t stride = std::size_t(paddedStride(width));

    // Only a buffer nobody else holds is taken over: its padding bytes get cleared, and they could
    // be pixels of another matrix that shares the buffer.
    const bool soleOwner = source.u != nullptr && source.u->refcount == 1;
    if (adopt && soleOwner && source.type() == CV_8UC3 && source.step[0] == stride) {
        target = std::move(source);
        if (stride != std::size_t(width) * 3) {
            for (int y = 0; y < height; ++y) {
                uchar *row = target.ptr(y);
                std::fill(row + width * 3, row + stride, uchar(0));
            }
        }
        return true;
    }

    try {
        cv::Mat result = createPaddedPixels(width, height);
        cv::Mat eight;
        if (depth == CV_16U)
            source.convertTo(eight, CV_8U, 255.0 / 65535.0); // full range, rounded
        else
            eight = source;
        switch (eight.channels()) {
        case 1: cv::cvtColor(eight, result, cv::COLOR_GRAY2BGR); break;
        case 4: cv::cvtColor(eight, result, cv::COLOR_BGRA2BGR); break;
        default: eight.copyTo(result); break;
        }
        // cvtColor and copyTo write into the given matrix as long as size and type match, so the
        // padded layout survives; check it rather than trust it.
        CV_Assert(result.step[0] == stride);
        target = std::move(result);
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem)
            rethrowAsBadAlloc();
        throw;
    }
    return true;
}

} // namespace imaging

#include "libs/imaging/ImagingDetail.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <new>

namespace imaging {

bool isCalibrated(const CImageInfo &image)
{
    const QString unit = image.GetUnit();
    return !unit.isEmpty() && unit.compare(QLatin1String("pixels"), Qt::CaseInsensitive) != 0;
}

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

namespace {

// Gives 2-D 8-bit BGR matrices rows padded to four bytes (padding zero); every other matrix is left
// to OpenCV's standard allocator. A matrix keeps its allocator, so OpenCV functions that re-create
// such a matrix as their output keep the padded layout too. Rows allocated this way look like a
// whole matrix to OpenCV (no wider parent), so border handling never reads the padding.
class PaddedRowsAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (dims != 2 || type != CV_8UC3 || data || !step)
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        const std::size_t width = std::size_t(sizes[1]);
        const std::size_t stride = std::size_t(paddedStride(sizes[1]));
        const std::size_t bytes = stride * std::size_t(sizes[0]);
        auto *buffer = static_cast<uchar *>(cv::fastMalloc(std::max<std::size_t>(bytes, 1)));
        if (stride != width * 3)
            for (int y = 0; y < sizes[0]; ++y)
                std::fill(buffer + std::size_t(y) * stride + width * 3, buffer + (std::size_t(y) + 1) * stride, uchar(0));
        step[0] = stride;
        step[1] = 3;
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = buffer;
        u->size = bytes;
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            cv::fastFree(u->origdata);
            u->origdata = nullptr;
        }
        delete u;
    }
};

} // namespace

cv::MatAllocator *paddedRowsAllocator()
{
    // Never destroyed: matrices it allocated may live until the very end of the process.
    static auto *allocator = new PaddedRowsAllocator;
    return allocator;
}

cv::Mat createPaddedPixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return cv::Mat();
    cv::Mat pixels;
    pixels.allocator = paddedRowsAllocator();
    try {
        pixels.create(height, width, CV_8UC3);
    } catch (const cv::Exception &) {
        rethrowAsBadAlloc();
    }
    return pixels;
}

int sixteenBitMaximum(const cv::Mat &source, int colourChannels, int declaredMaximum)
{
    if (declaredMaximum > 0 && declaredMaximum <= 65535)
        return declaredMaximum;
    const int channels = source.channels();
    const int used = std::clamp(colourChannels, 1, channels);
    std::uint16_t largest = 0;
    for (int y = 0; y < source.rows; ++y) {
        const std::uint16_t *row = source.ptr<std::uint16_t>(y);
        for (int x = 0; x < source.cols; ++x)
            for (int c = 0; c < used; ++c)
                largest = std::max(largest, row[x * channels + c]);
    }
    int bits = 8;
    while (bits < 16 && largest > (1 << bits) - 1)
        ++bits;
    return (1 << bits) - 1;
}

void sixteenToEightBits(const cv::Mat &source, cv::Mat &target, int maximum)
{
    source.convertTo(target, CV_8U, 255.0 / std::max(1, maximum)); // saturated, rounded
}

bool toPaddedBgr(cv::Mat &source, cv::Mat &target, bool adopt, int declaredMaximum)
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
            sixteenToEightBits(source, eight, sixteenBitMaximum(source, std::min(channels, 3), declaredMaximum));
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

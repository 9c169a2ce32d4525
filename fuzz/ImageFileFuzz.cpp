// Feeds arbitrary bytes to the image file readers (BMP, PNG, JPEG, TIFF). Any crash, sanitizer
// report or broken result layout is a finding.

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImageFileDecoder.h"
#include "libs/imaging/ImagingDetail.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Room for real images, but far below libFuzzer's memory limit.
    imaging::setImageLimits(imaging::ImageLimits{4096, 64 << 20});
    return 0;
}

// The check that lets LoadImage read bitmap rows straight from the file: what it lets through
// must lie within the file.
void checkBitmapRows(const std::uint8_t *data, std::size_t size)
{
    imaging::BmpRowsInFile rows;
    QString why;
    const std::size_t head = std::min<std::size_t>(size, 2048);
    if (imaging::bmpReading(data, head, size, rows, &why) == imaging::BmpReading::Direct) {
        const std::uint64_t end = rows.offset + std::uint64_t(imaging::paddedStride(rows.width)) * std::uint64_t(rows.height);
        if (rows.width <= 0 || rows.height <= 0 || end > size)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkBitmapRows(data, size);
    imaging::DecodedImage image;
    QString why;
    bool ok = false;
    try {
        ok = imaging::decodeImageFile(data, size, image, &why);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (ok) {
        const cv::Mat &p = image.pixels;
        if (p.empty() || p.type() != CV_8UC3 || p.step[0] != std::size_t(imaging::paddedStride(p.cols)))
            std::abort();
    } else if (why.isEmpty() || !image.pixels.empty()) {
        std::abort(); // a failure must say why and give nothing
    }
    return 0;
}

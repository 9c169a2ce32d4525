#pragma once

#include "libs/imaging/TiffIo.h"

#include <opencv2/core/mat.hpp>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>

// The image file readers behind CImageInfo::LoadImage, on file contents held in memory (the fuzz
// harness calls them directly).
namespace imaging {

struct DecodedImage
{
    cv::Mat pixels; // padded 24-bit layout
    TiffCalibration calibration;
};

// No image file larger than this is read (the decoders take sizes as int).
constexpr std::size_t kMaxImageFileBytes = std::size_t(std::numeric_limits<int>::max());

// The bytes of pixels that a PNG or JPEG header declares (width x height x 3), read from the header
// alone; -1 for other files and for headers that give no size. A file much larger than this holds
// more than its image and is not read ahead whole.
std::int64_t declaredPixelBytes(const std::uint8_t *data, std::size_t size);

// Recognises BMP, PNG, JPEG and TIFF by their first bytes, checks the size the header declares
// against the limits, then decodes. False with the reason in `why` for anything unreadable;
// throws std::bad_alloc when memory runs out within the limits.
bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why);

// The same for a preview that needs no more than coverWidth x coverHeight pixels: a JPEG is decoded
// at 1/2, 1/4 or 1/8 of its size (the smallest that still covers the box), which is several times
// faster; other formats decode whole. The checks are those of the whole decode.
bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why,
                     int coverWidth, int coverHeight);

} // namespace imaging

#include "libs/imaging/ImageFileDecoder.h"

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImagingDetail.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace imaging {

namespace {

bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

std::uint32_t be32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const std::uint8_t *p) { return std::uint16_t((p[0] << 8) | p[1]); }

bool startsWith(const std::uint8_t *data, std::size_t size, const char *magic, std::size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The size from the PNG header chunk, which must come first.
bool checkPngHeader(const std::uint8_t *data, std::size_t size, QString *why)
{
    if (size < 8 + 8 + 13 + 4 || std::memcmp(data + 12, "IHDR", 4) != 0 || be32(data + 8) != 13)
        return fail(why, QStringLiteral("The PNG file is damaged (no valid header chunk)."));
    const std::uint32_t width = be32(data + 16);
    const std::uint32_t height = be32(data + 20);
    const int bitDepth = data[24];
    return checkDeclaredSize(width, height, bitDepth == 16 ? 6 : 3, why);
}

// Walks the JPEG markers up to the first scan: the frame header gives the size, and the end
// marker must follow the scan (a truncated file has none; the decoder would fill the rest grey).
bool checkJpegHeader(const std::uint8_t *data, std::size_t size, QString *why, std::int64_t *declaredWidth = nullptr,
                     std::int64_t *declaredHeight = nullptr)
{
    std::size_t position = 2;
    std::int64_t width = -1, height = -1;
    int components = 3;
    bool progressive = false;
    std::size_t scan = 0;
    while (position + 4 <= size) {
        if (data[position] != 0xFF)
            return fail(why, QStringLiteral("The JPEG file is damaged (marker expected at byte %1).").arg(position));
        const std::uint8_t marker = data[position + 1];
        if (marker == 0xFF) { // fill byte
            ++position;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            position += 2;
            continue;
        }
        if (marker == 0xD9)
            break; // end of image before any scan
        const std::size_t length = be16(data + position + 2);
        if (length < 2)
            return fail(why, QStringLiteral("The JPEG file is damaged (segment length %1).").arg(length));
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || position + 10 > size)
                return fail(why, QStringLiteral("The JPEG frame header is truncated."));
            height = be16(data + position + 5);
            width = be16(data + position + 7);
            components = data[position + 9];
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        }
        if (marker == 0xDA) {
            scan = position;
            break;
        }
        position += 2 + length;
    }
    if (width < 0)
        return fail(why, QStringLiteral("The JPEG file is damaged or truncated (no frame header)."));
    if (!checkDeclaredSize(width, height, 3, why))
        return false;
    // A progressive image keeps all its coefficients (two bytes each per component) while it decodes.
    if (progressive && !checkDeclaredSize(width, height, 2 * std::max(components, 1), why))
        return false;
    if (scan == 0)
        return fail(why, QStringLiteral("The JPEG file is truncated (no image data)."));
    for (std::size_t i = size - 1; i > scan + 1; --i) {
        if (data[i] == 0xD9 && data[i - 1] == 0xFF) {
            if (declaredWidth && declaredHeight) {
                *declaredWidth = width;
                *declaredHeight = height;
            }
            return true;
        }
    }
    return fail(why, QStringLiteral("The JPEG file is truncated (no end marker)."));
}

// PNG and JPEG through OpenCV's readers, decoding straight into the padded layout: the target is
// an empty matrix that carries the padding allocator. (It must start empty: OpenCV hands back a
// given matrix unchanged when it cannot even read the header.)
bool decodeWithOpenCv(const std::uint8_t *data, std::size_t size, int flags, cv::Mat &pixels, QString *why,
                      const QString &what)
{
    cv::Mat decoded;
    decoded.allocator = paddedRowsAllocator();
    try {
        cv::imdecode(cv::Mat(1, int(size), CV_8UC1, const_cast<std::uint8_t *>(data)), flags, &decoded);
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem)
            throw std::bad_alloc();
        decoded.release();
    }
    if (decoded.empty())
        return fail(why, QStringLiteral("The %1 file is damaged and cannot be read.").arg(what));
    return toPaddedBgr(decoded, pixels, true);
}

// The JPEG decoder's reduced reading: the largest of 1/8, 1/4 and 1/2 that still covers the box.
int reducedJpegFlags(std::int64_t width, std::int64_t height, int coverWidth, int coverHeight)
{
    if (coverWidth <= 0 || coverHeight <= 0)
        return cv::IMREAD_COLOR;
    const std::pair<int, int> reductions[] = {
        {8, cv::IMREAD_REDUCED_COLOR_8}, {4, cv::IMREAD_REDUCED_COLOR_4}, {2, cv::IMREAD_REDUCED_COLOR_2}};
    for (const auto &[factor, flags] : reductions) {
        if (width / factor >= coverWidth && height / factor >= coverHeight)
            return flags;
    }
    return cv::IMREAD_COLOR;
}

} // namespace

bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why)
{
    return decodeImageFile(data, size, image, why, 0, 0);
}

bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why,
                     int coverWidth, int coverHeight)
{
    if (!data || size == 0)
        return fail(why, QStringLiteral("The file is empty."));
    if (size > std::size_t(std::numeric_limits<int>::max()))
        return fail(why, QStringLiteral("The file is too large."));

    image = DecodedImage();
    if (startsWith(data, size, "BM", 2))
        return decodeBmp(data, size, image.pixels, why);
    if (startsWith(data, size, kPngSignature, 8)) {
        if (!checkPngHeader(data, size, why))
            return false;
        return decodeWithOpenCv(data, size, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, image.pixels, why,
                                QStringLiteral("PNG"));
    }
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) {
        std::int64_t width = 0, height = 0;
        if (!checkJpegHeader(data, size, why, &width, &height))
            return false;
        return decodeWithOpenCv(data, size, reducedJpegFlags(width, height, coverWidth, coverHeight), image.pixels,
                                why, QStringLiteral("JPEG"));
    }
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4)
        || startsWith(data, size, "II+\0", 4) || startsWith(data, size, "MM\0+", 4))
        return decodeTiff(data, size, image.pixels, image.calibration, why);
    return fail(why, QStringLiteral("The file is not a BMP, PNG, JPEG or TIFF image."));
}

} // namespace imaging

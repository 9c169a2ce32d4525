#include "libs/imaging/ImageFileDecoder.h"

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImagingDetail.h"

#include "libs/imaging/OpenCvCodecs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace imaging {

namespace {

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

// What the JPEG markers before the first scan say.
struct JpegFrame
{
    std::int64_t width = -1;
    std::int64_t height = -1;
    int components = 3;
    bool progressive = false;
    std::size_t scan = 0; // where the first scan starts; 0 when there is none
};

// Walks the JPEG markers up to the first scan, touching nothing but the segment headers.
bool readJpegFrame(const std::uint8_t *data, std::size_t size, JpegFrame &frame, QString *why)
{
    std::size_t position = 2;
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
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (length < 8 || position + 10 > size)
                return fail(why, QStringLiteral("The JPEG frame header is truncated."));
            frame.height = be16(data + position + 5);
            frame.width = be16(data + position + 7);
            frame.components = data[position + 9];
            frame.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        }
        if (marker == 0xDA) {
            frame.scan = position;
            break;
        }
        position += 2 + length;
    }
    if (frame.width < 0)
        return fail(why, QStringLiteral("The JPEG file is damaged or truncated (no frame header)."));
    return true;
}

// Compressed data of a JPEG take at most this many bytes: a few per pixel even at the highest
// quality. The end marker is looked for no further than that behind the first scan, so a file of
// zeros behind a small header is not read through.
std::size_t jpegDataLimit(const JpegFrame &frame)
{
    return std::size_t(std::max<std::int64_t>(frame.width, 1) * std::max<std::int64_t>(frame.height, 1)
                       * std::max(frame.components, 1) * 2)
         + (std::size_t(1) << 20);
}

// Where the image data end: an end marker near the end of the file (the usual case, looked for
// backwards), else the first one behind the first scan, within the data limit.
bool findJpegEnd(const std::uint8_t *data, std::size_t size, const JpegFrame &frame)
{
    constexpr std::size_t tail = 64 * 1024;
    const std::size_t tailStart = std::max(frame.scan + 1, size > tail ? size - tail : 0);
    for (std::size_t i = size - 1; i > tailStart; --i) {
        if (data[i] == 0xD9 && data[i - 1] == 0xFF)
            return true;
    }
    const std::size_t end = std::min(size, frame.scan + jpegDataLimit(frame));
    for (const std::uint8_t *p = data + frame.scan + 2; p + 1 < data + end;) {
        p = static_cast<const std::uint8_t *>(std::memchr(p, 0xFF, std::size_t(data + end - 1 - p)));
        if (!p)
            break;
        if (p[1] == 0xD9)
            return true;
        ++p;
    }
    return false;
}

// The frame header gives the size, and the end marker must follow the scan (a truncated file has
// none; the decoder would fill the rest grey). The declared size is given back when asked for.
bool checkJpegHeader(const std::uint8_t *data, std::size_t size, QString *why, std::int64_t *declaredWidth = nullptr,
                     std::int64_t *declaredHeight = nullptr)
{
    JpegFrame frame;
    if (!readJpegFrame(data, size, frame, why))
        return false;
    if (!checkDeclaredSize(frame.width, frame.height, 3, why))
        return false;
    // A progressive image keeps all its coefficients (two bytes each per component) while it decodes.
    if (frame.progressive && !checkDeclaredSize(frame.width, frame.height, 2 * std::max(frame.components, 1), why))
        return false;
    if (frame.scan == 0)
        return fail(why, QStringLiteral("The JPEG file is truncated (no image data)."));
    if (!findJpegEnd(data, size, frame))
        return fail(why, QStringLiteral("The JPEG file is truncated (no end marker)."));
    if (declaredWidth && declaredHeight) {
        *declaredWidth = frame.width;
        *declaredHeight = frame.height;
    }
    return true;
}

// width x height x bytes, or -1 for sizes no image can have (nor overflow).
std::int64_t pixelBytes(std::int64_t width, std::int64_t height, std::int64_t bytesPerPixel)
{
    constexpr std::int64_t side = std::int64_t(1) << 24;
    if (width < 0 || height < 0 || width > side || height > side || bytesPerPixel > 64)
        return -1;
    return width * height * bytesPerPixel;
}

// The size the first directory of a classic TIFF declares, at the larger of three bytes a pixel
// and the samples stored; -1 when the directory does not say.
std::int64_t tiffDeclaredBytes(const std::uint8_t *data, std::size_t size)
{
    const bool little = data[0] == 'I';
    const auto u16 = [&](std::size_t at) {
        return little ? std::uint32_t(data[at] | data[at + 1] << 8) : std::uint32_t(be16(data + at));
    };
    const auto u32 = [&](std::size_t at) {
        return little ? std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16
                            | std::uint32_t(data[at + 3]) << 24
                      : be32(data + at);
    };
    if (size < 8)
        return -1;
    const std::size_t directory = u32(4);
    if (directory > size || size - directory < 2)
        return -1;
    const std::size_t entries = u16(directory);
    std::int64_t width = -1, height = -1, samples = 1, bits = 8;
    for (std::size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= size; ++i) {
        const std::size_t at = directory + 2 + 12 * i;
        const std::uint32_t tag = u16(at);
        const std::uint32_t type = u16(at + 2);
        const std::int64_t value = type == 3 ? u16(at + 8) : type == 4 ? std::int64_t(u32(at + 8)) : -1;
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
        else if (tag == 277 && value > 0)
            samples = value;
        else if (tag == 258 && value > 0 && u32(at + 4) == 1)
            bits = value;
    }
    return pixelBytes(width, height, std::max<std::int64_t>(3, (samples * bits + 7) / 8));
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
        opencvcodecs::imdecode(cv::Mat(1, int(size), CV_8UC1, const_cast<std::uint8_t *>(data)), flags, &decoded);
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

std::int64_t declaredPixelBytes(const std::uint8_t *data, std::size_t size)
{
    if (!data)
        return -1;
    if (startsWith(data, size, kPngSignature, 8)) {
        if (size < 8 + 8 + 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return -1;
        return pixelBytes(be32(data + 16), be32(data + 20), 3);
    }
    JpegFrame frame;
    if (startsWith(data, size, "\xFF\xD8\xFF", 3) && readJpegFrame(data, size, frame, nullptr))
        return pixelBytes(frame.width, frame.height, 3);
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4))
        return tiffDeclaredBytes(data, size);
    return -1;
}

bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why)
{
    return decodeImageFile(data, size, image, why, 0, 0);
}

bool decodeImageFile(const std::uint8_t *data, std::size_t size, DecodedImage &image, QString *why,
                     int coverWidth, int coverHeight)
{
    if (!data || size == 0)
        return fail(why, QStringLiteral("The file is empty."));
    if (size > kMaxImageFileBytes)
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

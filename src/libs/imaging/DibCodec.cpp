/*
 * Reads Windows bitmaps, either whole files or packed DIBs (header, tables and rows without a file
 * header), into padded 24-bit BGR pixels, and writes such pixels as uncompressed bottom-up
 * bitmaps. Reading starts in parseHeader, which checks the header and fills a DibLayout that the
 * later steps work from. Its decodedHere flag then picks the path: decodeRows unpacks the plain
 * formats, and decodeWithOpenCv takes the rest. bmpReading looks at the head of a file alone and,
 * for plain 24-bit rows, tells where they lie so that they need no decoding. The two writers share
 * writeInfoHeader and differ in their target, a memory block or a file descriptor.
 */
#include "libs/imaging/DibCodec.h"

#include "libs/imaging/ImagingDetail.h"
#include "libs/imaging/OpenCvCodecs.h"

#include <QByteArray>

#include <opencv2/core.hpp>

#include <sys/uio.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace imaging {

namespace {

constexpr std::uint32_t kRgb = 0;       // uncompressed
constexpr std::uint32_t kBitFields = 3; // uncompressed with colour masks
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// Multi-byte fields are put together byte by byte, so they may lie at any address and the result
// does not depend on the byte order of the machine.
std::uint16_t le16(const std::uint8_t *p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Advances p past what it writes, so a header is built by calls in field order; leaving one out
// would shift all later fields.
void put16(std::uint8_t *&p, std::uint16_t v)
{
    *p++ = std::uint8_t(v);
    *p++ = std::uint8_t(v >> 8);
}

void put32(std::uint8_t *&p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = std::uint8_t(v >> (8 * i));
}

// What the header of a bitmap says, in the terms the decoder needs.
struct DibLayout
{
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t headerSize = 0;
    // decodePackedDib needs this to find the rows, since a packed DIB has no field that gives
    // their offset.
    std::int64_t tablesSize = 0;    // masks and colour table after the header
    std::int64_t paletteOffset = 0; // from the start of the header
    // May be less than 2^bitCount when the header names a count; set for direct colours too if the
    // file carries a table.
    std::int64_t paletteEntries = 0;
    int paletteEntrySize = 4;
    // The defaults are the blue, green, red, unused byte order that decodeRows expects, so a
    // header without masks counts as standard.
    std::array<std::uint32_t, 3> masks{0x00FF0000, 0x0000FF00, 0x000000FF};
    bool decodedHere = false; // false: left to OpenCV's reader
};

// Fills `layout` from the header at `header`, of which `available` bytes may be read; they must
// also cover colour masks that follow a short header. The colour table is only measured here, and
// decodeRows checks that it is really there. On false the layout may be partly filled and must not
// be used.
bool parseHeader(const std::uint8_t *header, std::size_t available, DibLayout &layout, QString *why)
{
    if (available < 4)
        return fail(why, QStringLiteral("The bitmap header is truncated."));
    layout.headerSize = le32(header);
    const std::uint32_t size = layout.headerSize;
    // Accepts 12, 16 and anything from 40 up; the fields read below depend on which of these it
    // is.
    if (size != 12 && size != 16 && size < kInfoHeaderSize)
        return fail(why, QStringLiteral("The bitmap header has an unknown size (%1 bytes).").arg(size));
    if (size > available || size > 1024)
        return fail(why, QStringLiteral("The bitmap header is truncated."));

    int planes = 1;
    if (size == 12) { // the old OS/2 header: 16-bit sizes, 3-byte palette entries
        layout.width = le16(header + 4);
        layout.height = le16(header + 6);
        planes = le16(header + 8);
        layout.bitCount = le16(header + 10);
        layout.paletteEntrySize = 3;
    } else {
        if (size < 16)
            return fail(why, QStringLiteral("The bitmap header is truncated."));
        layout.width = std::int32_t(le32(header + 4));
        const std::int32_t height = std::int32_t(le32(header + 8));
        layout.topDown = height < 0;
        // Widened before the sign is changed, because -2147483648 has no positive counterpart in
        // 32 bits.
        layout.height = layout.topDown ? -std::int64_t(height) : height;
        planes = le16(header + 12);
        layout.bitCount = le16(header + 14);
        // A 16-byte header ends before this field, so its compression stays at the default,
        // uncompressed.
        if (size >= kInfoHeaderSize)
            layout.compression = le32(header + 16);
    }
    if (planes != 1)
        return fail(why, QStringLiteral("The bitmap header is invalid (%1 planes).").arg(planes));
    // Done before any stride or buffer size is computed from the width and height, which come
    // straight from the file.
    if (!checkDeclaredSize(layout.width, layout.height, 3, why))
        return false;

    const int bits = layout.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(why, QStringLiteral("The bitmap has an unsupported bit count (%1).").arg(bits));

    std::int64_t masksAfterHeader = 0;
    if (layout.compression == kBitFields || layout.compression == 6) {
        // Headers of 52 bytes or more hold the masks themselves, at offset 40. With a shorter one
        // they follow the header and push the colour table, and in a packed DIB the rows, further
        // back.
        if (size >= 52) {
            for (int i = 0; i < 3; ++i)
                layout.masks[i] = le32(header + 40 + 4 * i);
        } else {
            // Compression 6 stores a fourth mask. It counts towards the offsets, but just the
            // first three are read.
            masksAfterHeader = layout.compression == 6 ? 16 : 12;
            if (std::int64_t(available) < std::int64_t(size) + masksAfterHeader)
                return fail(why, QStringLiteral("The bitmap colour masks are truncated."));
            for (int i = 0; i < 3; ++i)
                layout.masks[i] = le32(header + size + 4 * i);
        }
    }

    // The 12 and 16-byte headers have no colour count; 0 stands for a full table. An 8-bit bitmap
    // with a 12-byte header thus gets 256 entries of 3 bytes, 768 in all.
    std::int64_t colorsUsed = size >= 36 ? le32(header + 32) : 0;
    if (bits <= 8) {
        const std::int64_t most = std::int64_t(1) << bits;
        if (colorsUsed > most)
            return fail(why, QStringLiteral("The bitmap colour table is invalid (%1 entries).").arg(colorsUsed));
        layout.paletteEntries = colorsUsed ? colorsUsed : most;
    } else {
        if (colorsUsed > 256)
            return fail(why, QStringLiteral("The bitmap colour table is invalid (%1 entries).").arg(colorsUsed));
        // Not used for colours, but it still takes room before the rows of a packed DIB, so it has
        // to be counted in tablesSize.
        layout.paletteEntries = colorsUsed; // an optional table that direct colours do not use
    }
    layout.paletteOffset = size + masksAfterHeader;
    layout.tablesSize = masksAfterHeader + layout.paletteEntries * layout.paletteEntrySize;

    const bool standardMasks = layout.masks == std::array<std::uint32_t, 3>{0x00FF0000, 0x0000FF00, 0x000000FF};
    // decodeRows copies the first three bytes of a 32-bit pixel as blue, green and red, which is
    // right for the standard masks alone; other orders are refused rather than shown in wrong
    // colours.
    if (bits == 32 && layout.compression != kRgb && !standardMasks)
        return fail(why, QStringLiteral("The bitmap has unsupported colour masks."));
    // Short headers, 16-bit pixels and run-length data fail this test and go to OpenCV.
    layout.decodedHere = size >= kInfoHeaderSize
                         && ((layout.compression == kRgb && bits != 16)
                             || (layout.compression == kBitFields && bits == 32 && standardMasks));
    if (layout.topDown && layout.compression != kRgb && layout.compression != kBitFields)
        return fail(why, QStringLiteral("The bitmap is invalid (compressed rows stored top-down)."));
    return true;
}

// Rows of 1, 4, 8, 24 or 32 bits into the padded 24-bit layout.
bool decodeRows(const DibLayout &layout, const std::uint8_t *header, std::size_t headerAvailable,
                const std::uint8_t *bits, std::size_t bitsAvailable, cv::Mat &pixels, QString *why)
{
    const std::int64_t width = layout.width;
    const std::int64_t height = layout.height;
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes.
    const std::int64_t sourceStride = ((width * layout.bitCount + 31) / 32) * 4;
    const std::int64_t needed = sourceStride * height;
    if (std::int64_t(bitsAvailable) < needed)
        return fail(why, QStringLiteral("The bitmap is truncated: its rows need %1 bytes, %2 are there.")
                             .arg(needed).arg(qint64(bitsAvailable)));

    // Zero-filled to 256 entries, so a pixel whose index lies past a short colour table comes out
    // black instead of reading outside the array.
    std::array<cv::Vec3b, 256> palette{};
    if (layout.bitCount <= 8) {
        const std::int64_t end = layout.paletteOffset + layout.paletteEntries * layout.paletteEntrySize;
        if (end > std::int64_t(headerAvailable))
            return fail(why, QStringLiteral("The bitmap colour table is truncated."));
        for (std::int64_t i = 0; i < layout.paletteEntries; ++i) {
            const std::uint8_t *entry = header + layout.paletteOffset + i * layout.paletteEntrySize;
            // Entries are stored blue, green, red, as in the result; the fourth byte of a 4-byte
            // entry is skipped.
            palette[std::size_t(i)] = cv::Vec3b(entry[0], entry[1], entry[2]);
        }
    }

    cv::Mat result = createPaddedPixels(int(width), int(height));
    const int w = int(width);
    for (int y = 0; y < int(height); ++y) {
        // Bottom-up files store the last image row first: with 10 rows, image row 0 is stored row
        // 9.
        const std::int64_t sourceRow = layout.topDown ? y : height - 1 - y;
        const std::uint8_t *in = bits + sourceRow * sourceStride;
        auto *out = result.ptr<cv::Vec3b>(y);
        switch (layout.bitCount) {
        case 24:
            // Copies the pixels without the row's padding, which may hold anything in a file,
            // while bitmapRow relies on zero padding.
            std::memcpy(result.ptr<std::uint8_t>(y), in, std::size_t(w) * 3);
            break;
        case 32:
            for (int x = 0; x < w; ++x)
                out[x] = cv::Vec3b(in[4 * x], in[4 * x + 1], in[4 * x + 2]);
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                out[x] = palette[in[x]];
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                out[x] = palette[(x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4)];
            break;
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 =
            // 5.
            for (int x = 0; x < w; ++x)
                out[x] = palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        default:
            return fail(why, QStringLiteral("The bitmap has an unsupported bit count (%1).").arg(layout.bitCount));
        }
    }
    pixels = std::move(result);
    return true;
}

// Compressed (run-length) and 16-bit bitmaps, and the old OS/2 header: OpenCV reads those, after
// the declared size has passed the limits.
bool decodeWithOpenCv(const std::uint8_t *file, std::size_t size, cv::Mat &pixels, QString *why)
{
    cv::Mat decoded;
    // Set before decoding, since the reader allocates the matrix while it decodes.
    decoded.allocator = paddedRowsAllocator();
    try {
        opencvcodecs::imdecode(cv::Mat(1, int(size), CV_8UC1, const_cast<std::uint8_t *>(file)), cv::IMREAD_COLOR, &decoded);
    } catch (const cv::Exception &) {
        // Drops whatever was decoded before the exception, so that a throw and an empty result end
        // in the same error below.
        decoded.release();
    }
    if (decoded.empty())
        return fail(why, QStringLiteral("The bitmap is damaged and cannot be read."));
    return toPaddedBgr(decoded, pixels, true);
}

// The file header and the bitmap header of a BMP file whose first `headSize` bytes are at `head`.
bool parseBmpFileHeaders(const std::uint8_t *head, std::size_t headSize, std::uint64_t fileSize, DibLayout &layout,
                         std::uint32_t &bitsOffset, QString *why)
{
    // The extra 4 bytes are the size field that opens the bitmap header.
    if (headSize < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return fail(why, QStringLiteral("The file is not a BMP image (no \"BM\" signature)."));
    bitsOffset = le32(head + 10);
    if (!parseHeader(head + kFileHeaderSize, headSize - kFileHeaderSize, layout, why))
        return false;
    // The rows cannot start inside the headers (before byte 54 with a 40-byte header). The upper
    // bound also keeps the callers' unsigned size - bitsOffset from wrapping around.
    if (bitsOffset < kFileHeaderSize + layout.headerSize || bitsOffset > fileSize)
        return fail(why, QStringLiteral("The bitmap is damaged (pixel offset %1 outside the file).").arg(bitsOffset));
    return true;
}

} // namespace

bool decodeBmp(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why)
{
    if (size > std::size_t(std::numeric_limits<int>::max()))
        return fail(why, QStringLiteral("The file is too large."));
    DibLayout layout;
    std::uint32_t bitsOffset = 0;
    if (!parseBmpFileHeaders(data, size, size, layout, bitsOffset, why))
        return false;
    if (!layout.decodedHere)
        return decodeWithOpenCv(data, size, pixels, why);
    return decodeRows(layout, data + kFileHeaderSize, size - kFileHeaderSize, data + bitsOffset,
                      size - bitsOffset, pixels, why);
}

// `rows` is filled for Direct alone. The head must hold the entire bitmap header, and masks that
// follow it, or the file is reported Invalid however long it is: a 124-byte header needs 138
// bytes.
BmpReading bmpReading(const std::uint8_t *head, std::size_t headSize, std::uint64_t fileSize, BmpRowsInFile &rows,
                      QString *why)
{
    DibLayout layout;
    std::uint32_t bitsOffset = 0;
    if (!parseBmpFileHeaders(head, headSize, fileSize, layout, bitsOffset, why))
        return BmpReading::Invalid;
    if (!layout.decodedHere || layout.bitCount != 24 || layout.compression != kRgb)
        return BmpReading::Decode;
    // For 24 bits the padded layout has the same row length as the file, which is what lets the
    // rows be used directly.
    const std::uint64_t needed = std::uint64_t(paddedStride(layout.width)) * std::uint64_t(layout.height);
    if (fileSize - bitsOffset < needed) {
        fail(why, QStringLiteral("The bitmap is truncated: its rows need %1 bytes, %2 are there.")
                      .arg(needed).arg(fileSize - bitsOffset));
        return BmpReading::Invalid;
    }
    rows.width = int(layout.width);
    rows.height = int(layout.height);
    rows.topDown = layout.topDown;
    rows.offset = bitsOffset;
    return BmpReading::Direct;
}

bool decodePackedDib(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why)
{
    DibLayout layout;
    if (!parseHeader(data, size, layout, why))
        return false;
    // The rows follow the tables at once: a 40-byte header with a full 8-bit table puts them at 40
    // + 256 * 4 = 1064.
    const std::int64_t bitsOffset = std::int64_t(layout.headerSize) + layout.tablesSize;
    if (bitsOffset > std::int64_t(size))
        return fail(why, QStringLiteral("The bitmap colour table is truncated."));
    if (layout.decodedHere)
        return decodeRows(layout, data, size, data + bitsOffset, size - std::size_t(bitsOffset), pixels, why);

    // Put a file header in front and let the file reader take it.
    if (size > std::size_t(std::numeric_limits<int>::max()) - kFileHeaderSize)
        return fail(why, QStringLiteral("The bitmap is too large."));
    std::vector<std::uint8_t> file(kFileHeaderSize + size);
    std::uint8_t *p = file.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, std::uint32_t(file.size()));
    put32(p, 0);
    // The offset in a file counts from the file header, so the 14 bytes put in front are added.
    put32(p, std::uint32_t(kFileHeaderSize + bitsOffset));
    std::memcpy(p, data, size);
    return decodeWithOpenCv(file.data(), file.size(), pixels, why);
}

// The number of bytes writePackedDib writes; its `out` buffer must have at least this many.
std::size_t packedDibSize(const cv::Mat &pixels)
{
    return kInfoHeaderSize + std::size_t(paddedStride(pixels.cols)) * std::size_t(pixels.rows);
}

namespace {

// Writes exactly kInfoHeaderSize bytes and leaves p behind them. The zeros at the end include the
// colour count, so no table is announced and the rows follow directly.
void writeInfoHeader(const cv::Mat &pixels, std::uint8_t *&p)
{
    put32(p, kInfoHeaderSize);
    put32(p, std::uint32_t(pixels.cols));
    put32(p, std::uint32_t(pixels.rows)); // positive: bottom-up
    put16(p, 1);
    put16(p, 24);
    put32(p, kRgb);
    put32(p, std::uint32_t(paddedStride(pixels.cols) * pixels.rows));
    put32(p, 0);
    put32(p, 0);
    put32(p, 0);
    put32(p, 0);
}

// Row y of the pixels as a bitmap row: stride bytes, padding zero.
const std::uint8_t *bitmapRow(const cv::Mat &pixels, int y, std::vector<std::uint8_t> &scratch)
{
    const std::size_t stride = std::size_t(paddedStride(pixels.cols));
    if (pixels.step[0] == stride)
        return pixels.ptr<std::uint8_t>(y); // padding bytes of the padded layout are zero
    scratch.assign(stride, 0);
    // Copies the pixels alone; the zeros from the assign remain as padding.
    std::memcpy(scratch.data(), pixels.ptr<std::uint8_t>(y), std::size_t(pixels.cols) * 3);
    return scratch.data();
}

} // namespace

void writePackedDib(const cv::Mat &pixels, std::uint8_t *out)
{
    std::uint8_t *p = out;
    writeInfoHeader(pixels, p);
    const std::size_t stride = std::size_t(paddedStride(pixels.cols));
    std::vector<std::uint8_t> scratch;
    for (int y = pixels.rows - 1; y >= 0; --y, p += stride)
        std::memcpy(p, bitmapRow(pixels, y, scratch), stride);
}

bool writeBmp(const cv::Mat &pixels, int fd)
{
    // Computed in 64 bits because the size field in the header has 32; a larger image is refused
    // before anything is written.
    const std::uint64_t fileSize = kFileHeaderSize + packedDibSize(pixels);
    if (fileSize > std::numeric_limits<std::uint32_t>::max())
        return false;
    std::array<std::uint8_t, kFileHeaderSize + kInfoHeaderSize> headers{};
    std::uint8_t *p = headers.data();
    *p++ = 'B';
    *p++ = 'M';
    put32(p, std::uint32_t(fileSize));
    put32(p, 0);
    put32(p, std::uint32_t(kFileHeaderSize + kInfoHeaderSize));
    writeInfoHeader(pixels, p);

    // The rows of the padded layout are the file's rows (padding zero): gather them bottom-up
    // behind the headers and write them without copying.
    const std::size_t stride = std::size_t(paddedStride(pixels.cols));
    // Shares the pixel data; a copy is made just when the rows are not spaced as in the file.
    cv::Mat padded = pixels;
    if (pixels.step[0] != stride) {
        padded = createPaddedPixels(pixels.cols, pixels.rows);
        pixels.copyTo(padded);
    }
    // The parts hold pointers, so `headers` and `padded` have to stay alive and unchanged until
    // writeAllParts returns.
    std::vector<iovec> parts;
    parts.reserve(std::size_t(padded.rows) + 1);
    parts.push_back(iovec{headers.data(), headers.size()});
    for (int y = padded.rows - 1; y >= 0; --y)
        parts.push_back(iovec{padded.ptr(y), stride});

    return writeAllParts(fd, parts);
}

} // namespace imaging

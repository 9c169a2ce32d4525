#include "libs/imaging/PngWriter.h"

#include "libs/imaging/ImagingDetail.h"
#include "platform/AtomicFile.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/uio.h>

namespace imaging {
namespace {

// Filtered bytes a band aims at: enough for the compressor to find its runs, small enough that the
// bands of one batch on every core stay a few megabytes.
constexpr std::size_t kBandBytes = 512 * 1024;
constexpr std::uint8_t kFilterSub = 1;
constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The zlib header of a 32 KB window at the fastest level (CMF 0x78, FLG 0x01: a multiple of 31).
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};

void put32(std::uint8_t *p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

// A chunk's length and type, then its data, then the CRC of type and data.
std::vector<std::uint8_t> chunk(const char *type, const std::uint8_t *data, std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(12 + std::size_t(size));
    put32(bytes.data(), size);
    std::memcpy(bytes.data() + 4, type, 4);
    if (size > 0)
        std::memcpy(bytes.data() + 8, data, size);
    put32(bytes.data() + 8 + size, std::uint32_t(crc32(0, bytes.data() + 4, 4 + size)));
    return bytes;
}

// One band of rows as an IDAT chunk whose CRC is left open: the last band's chunk gets the
// stream's checksum appended once every band is known.
struct Band
{
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> bytes; // length, "IDAT", data
    std::size_t filteredSize = 0;
    uLong adler = 1;
    uLong crc = 0;
    bool failed = false;
};

// Rows in file order (RGB for BGR pixels), each behind its filter byte, every byte less the one
// a pixel before it.
void filterRows(const cv::Mat &pixels, int first, int end, std::uint8_t *out)
{
    const int width = pixels.cols;
    for (int y = first; y < end; ++y) {
        const std::uint8_t *in = pixels.ptr<std::uint8_t>(y);
        *out++ = kFilterSub;
        if (pixels.channels() == 3) {
            std::uint8_t red = 0;
            std::uint8_t green = 0;
            std::uint8_t blue = 0;
            for (int x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = std::uint8_t(in[2] - red);
                out[1] = std::uint8_t(in[1] - green);
                out[2] = std::uint8_t(in[0] - blue);
                red = in[2];
                green = in[1];
                blue = in[0];
            }
        } else {
            std::uint8_t left = 0;
            for (int x = 0; x < width; ++x) {
                out[x] = std::uint8_t(in[x] - left);
                left = in[x];
            }
            out += width;
        }
    }
}

// Deflates the band's filtered rows behind its chunk head (and the zlib header for the first band).
// All but the last band end with a sync flush: byte-aligned, not final, so that the next band's
// blocks follow on as if one compressor had made them all.
bool deflateBand(Band &band, bool first, bool last)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) != Z_OK)
        return false;
    const std::size_t head = 8 + (first ? kZlibHeader.size() : 0);
    band.bytes.resize(head + deflateBound(&stream, uLong(band.filteredSize)) + 64);
    if (first)
        std::memcpy(band.bytes.data() + 8, kZlibHeader.data(), kZlibHeader.size());
    stream.next_in = band.filtered.data();
    stream.avail_in = uInt(band.filteredSize);
    std::size_t produced = head;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    bool ok = false;
    for (;;) {
        stream.next_out = band.bytes.data() + produced;
        stream.avail_out = uInt(band.bytes.size() - produced);
        const int result = deflate(&stream, flush);
        produced = band.bytes.size() - stream.avail_out;
        if (result == Z_STREAM_ERROR)
            break;
        if ((last && result == Z_STREAM_END) || (!last && stream.avail_out > 0 && stream.avail_in == 0)) {
            ok = true;
            break;
        }
        band.bytes.resize(band.bytes.size() * 2); // more room than the bound: rare, but finish it
    }
    deflateEnd(&stream);
    if (!ok || produced - 8 > std::numeric_limits<std::int32_t>::max())
        return false;
    band.bytes.resize(produced);
    band.adler = adler32(1, band.filtered.data(), uInt(band.filteredSize));
    put32(band.bytes.data(), std::uint32_t(produced - 8));
    std::memcpy(band.bytes.data() + 4, "IDAT", 4);
    band.crc = crc32(0, band.bytes.data() + 4, uInt(produced - 4));
    return true;
}

bool writeBytes(int fd, const std::vector<std::uint8_t> &bytes)
{
    std::vector<iovec> parts{iovec{const_cast<std::uint8_t *>(bytes.data()), bytes.size()}};
    return writeAllParts(fd, parts);
}

} // namespace

bool writePng(const cv::Mat &pixels, int fd, QString *why)
{
    const auto writeFailed = [why] { return fail(why, platform::systemErrorText(errno)); };
    if (pixels.depth() != CV_8U || (pixels.channels() != 1 && pixels.channels() != 3) || pixels.dims != 2)
        return fail(why, QStringLiteral("Only 8-bit grey or colour pixels can be saved as PNG."));
    if (pixels.empty())
        return fail(why, QStringLiteral("There are no pixels to save."));

    const int channels = pixels.channels();
    const std::size_t rowBytes = 1 + std::size_t(pixels.cols) * std::size_t(channels);
    const int rowsPerBand = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(pixels.rows)));
    const int bandCount = (pixels.rows + rowsPerBand - 1) / rowsPerBand;

    std::array<std::uint8_t, 13> header{};
    put32(header.data(), std::uint32_t(pixels.cols));
    put32(header.data() + 4, std::uint32_t(pixels.rows));
    header[8] = 8;                      // bits per sample
    header[9] = channels == 3 ? 2 : 0;  // truecolour or grey
    // compression, filter method and interlace are 0: deflate, adaptive filters, none
    std::vector<std::uint8_t> start(kSignature.begin(), kSignature.end());
    const std::vector<std::uint8_t> headerChunk = chunk("IHDR", header.data(), std::uint32_t(header.size()));
    start.insert(start.end(), headerChunk.begin(), headerChunk.end());
    if (!writeBytes(fd, start))
        return writeFailed();

    // Bands in batches of a few per core; each batch is compressed at once and written in order. At
    // most 32 bands to a batch: a machine of many cores would otherwise hold a megabyte for each.
    const int batchSize = std::clamp(cv::getNumThreads() * 2, 1, 32);
    std::vector<Band> batch(std::size_t(std::min(batchSize, bandCount)));
    uLong adler = 1;
    for (int firstBand = 0; firstBand < bandCount; firstBand += batchSize) {
        const int count = std::min(batchSize, bandCount - firstBand);
        cv::parallel_for_(
            cv::Range(0, count),
            [&](const cv::Range &range) {
                for (int i = range.start; i < range.end; ++i) {
                    Band &band = batch[std::size_t(i)];
                    const int index = firstBand + i;
                    const int firstRow = index * rowsPerBand;
                    const int endRow = std::min(pixels.rows, firstRow + rowsPerBand);
                    band.filteredSize = std::size_t(endRow - firstRow) * rowBytes;
                    band.failed = false;
                    try {
                        band.filtered.resize(band.filteredSize);
                        filterRows(pixels, firstRow, endRow, band.filtered.data());
                        band.failed = !deflateBand(band, index == 0, index == bandCount - 1);
                    } catch (const std::bad_alloc &) {
                        band.failed = true;
                    }
                }
            },
            count);

        std::vector<iovec> parts;
        std::array<std::uint8_t, 8> tail{}; // the stream's checksum and the last chunk's CRC
        std::vector<std::array<std::uint8_t, 4>> crcs(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Band &band = batch[std::size_t(i)];
            if (band.failed)
                return fail(why, QStringLiteral("The image cannot be encoded."));
            adler = adler32_combine(adler, band.adler, z_off_t(band.filteredSize));
            parts.push_back(iovec{band.bytes.data(), band.bytes.size()});
            if (firstBand + i == bandCount - 1) {
                // The stream ends with its checksum, in the last chunk: its length and CRC grow by it.
                put32(tail.data(), std::uint32_t(adler));
                put32(band.bytes.data(), std::uint32_t(band.bytes.size() - 8 + 4));
                band.crc = crc32(band.crc, tail.data(), 4);
                put32(tail.data() + 4, std::uint32_t(band.crc));
                parts.push_back(iovec{tail.data(), tail.size()});
            } else {
                put32(crcs[std::size_t(i)].data(), std::uint32_t(band.crc));
                parts.push_back(iovec{crcs[std::size_t(i)].data(), crcs[std::size_t(i)].size()});
            }
        }
        if (!writeAllParts(fd, parts))
            return writeFailed();
    }
    if (!writeBytes(fd, chunk("IEND", nullptr, 0)))
        return writeFailed();
    return true;
}

} // namespace imaging

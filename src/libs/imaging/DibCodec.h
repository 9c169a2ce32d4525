#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace cv {
class Mat;
}

// Device-independent bitmaps: BMP files and packed bitmaps (header, colour table, rows) in and out
// of the padded 24-bit layout of CImageInfo.
namespace imaging {

// Decodes a whole BMP file ("BM" file header first). Every offset and size is checked against
// `size` before use. False with the reason in `why` for anything malformed or too large.
bool decodeBmp(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why);

// Where the rows of a BMP file lie when they can be read straight into the padded 24-bit layout:
// 24 bits per pixel, uncompressed, rows padded to four as in CImageInfo.
struct BmpRowsInFile
{
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::uint64_t offset = 0; // of the first stored row
};
enum class BmpReading { Direct, Decode, Invalid };
// Looks at the start of a BMP file (`head`, at least the file and bitmap headers when the file has
// them) of `fileSize` bytes: Direct fills `rows`, after checking that they all lie within the file;
// Decode asks for decodeBmp on the whole file; Invalid gives the reason in `why`.
BmpReading bmpReading(const std::uint8_t *head, std::size_t headSize, std::uint64_t fileSize, BmpRowsInFile &rows,
                      QString *why);

// Decodes a packed bitmap (header first, no file header).
bool decodePackedDib(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why);

// Size in bytes of a packed 24-bit bitmap of the pixels (header and rows).
std::size_t packedDibSize(const cv::Mat &pixels);
// Writes the 40-byte header and the rows bottom-up into `out` (packedDibSize bytes).
void writePackedDib(const cv::Mat &pixels, std::uint8_t *out);
// Writes a BMP file (file header, header, rows) to the open file `fd` at its current position;
// false when a write fails.
bool writeBmp(const cv::Mat &pixels, int fd);

} // namespace imaging

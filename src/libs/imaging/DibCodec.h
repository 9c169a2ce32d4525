#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class QIODevice;
namespace cv {
class Mat;
}

// Device-independent bitmaps: BMP files and packed bitmaps (header, colour table, rows) in and out
// of the padded 24-bit layout of CImageInfo.
namespace imaging {

// Decodes a whole BMP file ("BM" file header first). Every offset and size is checked against
// `size` before use. False with the reason in `why` for anything malformed or too large.
bool decodeBmp(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why);

// Decodes a packed bitmap (header first, no file header).
bool decodePackedDib(const std::uint8_t *data, std::size_t size, cv::Mat &pixels, QString *why);

// Size in bytes of a packed 24-bit bitmap of the pixels (header and rows).
std::size_t packedDibSize(const cv::Mat &pixels);
// Writes the 40-byte header and the rows bottom-up into `out` (packedDibSize bytes).
void writePackedDib(const cv::Mat &pixels, std::uint8_t *out);
// Writes a BMP file (file header, header, rows) to the device; false when a write fails.
bool writeBmp(const cv::Mat &pixels, QIODevice &device);

} // namespace imaging

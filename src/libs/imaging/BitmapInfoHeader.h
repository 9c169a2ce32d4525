#pragma once

#include <cstdint>

// The 40-byte header of a device-independent bitmap, field for field, as it is stored in BMP files
// and in packed bitmaps (header, optional colour table, rows bottom-up unless the height is negative).
struct BitmapInfoHeader
{
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0; // 0: uncompressed (BI_RGB), 3: bit fields
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "BitmapInfoHeader must match the stored layout");

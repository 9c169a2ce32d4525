#pragma once

#include <cstdint>

// A colour as the image library passes it around: 0x00BBGGRR, red in the low byte.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int red, int green, int blue)
{
    return COLORREF(std::uint8_t(red)) | (COLORREF(std::uint8_t(green)) << 8)
         | (COLORREF(std::uint8_t(blue)) << 16);
}

constexpr std::uint8_t GetRValue(COLORREF color) { return std::uint8_t(color & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF color) { return std::uint8_t((color >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF color) { return std::uint8_t((color >> 16) & 0xFF); }

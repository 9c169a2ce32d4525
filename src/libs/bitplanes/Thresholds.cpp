// The thresholds of CBitplaneBuffer. Each pixel's pass/fail is merged straight into the target
// plane's bit of the words, in one pass over the image (OpenCV's vector intrinsics where the CPU has
// them, the same test per pixel for the rest of a row). Colour conversions run strip by strip, so
// that a converted strip is still in the cache when it is read.

#include "libs/bitplanes/BitplaneBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Pixels per strip: small enough that a strip's conversion stays in the cache.
constexpr int StripPixels = 1 << 16;

bool isUsable(const cv::Mat &pixels)
{
    return !pixels.empty() && pixels.type() == CV_8UC3;
}

// low <= value <= high; nothing passes when low > high.
struct ByteRange
{
    std::uint8_t low;
    std::uint8_t high;

    bool contains(std::uint8_t value) const { return value >= low && value <= high; }
};

// A hue range on the circle of 256 steps: start > end wraps through 0.
struct HueRange
{
    std::uint8_t start;
    std::uint8_t end;

    bool wraps() const { return start > end; }
    bool contains(std::uint8_t hue) const
    {
        return wraps() ? (hue >= start || hue <= end) : (hue >= start && hue <= end);
    }
};

std::uint16_t merged(std::uint16_t word, std::uint16_t keep, std::uint16_t bits)
{
    return static_cast<std::uint16_t>((word & keep) | bits);
}

#if CV_SIMD
using cv::v_uint16;
using cv::v_uint8;

v_uint8 vectorContains(const ByteRange &range, const v_uint8 &value)
{
    return (value >= cv::vx_setall_u8(range.low)) & (value <= cv::vx_setall_u8(range.high));
}

v_uint8 vectorContains(const HueRange &range, const v_uint8 &hue)
{
    const v_uint8 fromStart = hue >= cv::vx_setall_u8(range.start);
    const v_uint8 toEnd = hue <= cv::vx_setall_u8(range.end);
    return range.wraps() ? (fromStart | toEnd) : (fromStart & toEnd);
}

// Widens a vector of 0 / 0xFF bytes to two vectors of 0 / 0xFFFF words.
void widenMask(const v_uint8 &mask, v_uint16 &low, v_uint16 &high)
{
    cv::v_expand(mask, low, high);
    low = low | (low << 8);
    high = high | (high << 8);
}

// The words of one vector of pixels: `bits` where `pass` is set, the kept bits as they were.
void mergeVector(std::uint16_t *words, const v_uint8 &pass, std::uint16_t bits, std::uint16_t keep)
{
    v_uint16 low, high;
    widenMask(pass, low, high);
    const v_uint16 vbits = cv::vx_setall_u16(bits), vkeep = cv::vx_setall_u16(keep);
    constexpr int half = v_uint16::nlanes;
    cv::v_store(words, (cv::vx_load(words) & vkeep) | (low & vbits));
    cv::v_store(words + half, (cv::vx_load(words + half) & vkeep) | (high & vbits));
}

constexpr int VectorPixels = v_uint8::nlanes;
#else
constexpr int VectorPixels = 0;
#endif

// A test on three-channel pixels, given as three channel ranges (hue or byte range first).
template<class FirstRange>
struct PixelTest
{
    FirstRange first;
    ByteRange second;
    ByteRange third;

    bool passes(const std::uint8_t *p) const
    {
        return first.contains(p[0]) && second.contains(p[1]) && third.contains(p[2]);
    }
};

// One row of three-channel pixels into one plane.
template<class Test>
void thresholdRow(std::uint16_t *words, const std::uint8_t *pixels, int count, std::uint16_t bit,
                  const Test &test)
{
    const auto keep = static_cast<std::uint16_t>(~bit);
    int x = 0;
#if CV_SIMD
    for (; x + VectorPixels <= count; x += VectorPixels) {
        v_uint8 a, b, c;
        cv::v_load_deinterleave(pixels + 3 * x, a, b, c);
        const v_uint8 pass = vectorContains(test.first, a) & vectorContains(test.second, b)
                           & vectorContains(test.third, c);
        mergeVector(words + x, pass, bit, keep);
    }
#endif
    for (; x < count; ++x)
        words[x] = merged(words[x], keep, test.passes(pixels + 3 * x) ? bit : 0);
}

// Target planes of the intensity threshold, each with its range.
struct IntensityPlanes
{
    std::vector<std::pair<std::uint16_t, ByteRange>> planes;
    std::uint16_t all = 0;
    std::array<std::uint16_t, 256> bitsFor{}; // per intensity, the planes whose range holds it
};

void thresholdGreyRow(std::uint16_t *words, const std::uint8_t *grey, int count,
                      const IntensityPlanes &targets)
{
    const auto keep = static_cast<std::uint16_t>(~targets.all);
    int x = 0;
#if CV_SIMD
    constexpr int half = v_uint16::nlanes;
    for (; x + VectorPixels <= count; x += VectorPixels) {
        const v_uint8 g = cv::vx_load(grey + x);
        v_uint16 low = cv::vx_setzero_u16(), high = cv::vx_setzero_u16();
        for (const auto &[bit, range] : targets.planes) {
            v_uint16 passLow, passHigh;
            widenMask(vectorContains(range, g), passLow, passHigh);
            const v_uint16 vbit = cv::vx_setall_u16(bit);
            low = low | (passLow & vbit);
            high = high | (passHigh & vbit);
        }
        const v_uint16 vkeep = cv::vx_setall_u16(keep);
        cv::v_store(words + x, (cv::vx_load(words + x) & vkeep) | low);
        cv::v_store(words + x + half, (cv::vx_load(words + x + half) & vkeep) | high);
    }
#endif
    for (; x < count; ++x)
        words[x] = merged(words[x], keep, targets.bitsFor[grey[x]]);
}

// Where `pass` is non-zero the plane bit is set, elsewhere cleared; other bits stay.
void mergePassRow(std::uint16_t *words, const std::uint8_t *pass, int count, std::uint16_t bit)
{
    const auto keep = static_cast<std::uint16_t>(~bit);
    int x = 0;
#if CV_SIMD
    for (; x + VectorPixels <= count; x += VectorPixels)
        mergeVector(words + x, cv::vx_load(pass + x) != cv::vx_setzero_u8(), bit, keep);
#endif
    for (; x < count; ++x)
        words[x] = merged(words[x], keep, pass[x] ? bit : 0);
}

// Strip conversions: the form in which a threshold reads the pixels.
cv::Mat asIs(const cv::Mat &strip, cv::Mat &)
{
    return strip;
}

cv::Mat toHls(const cv::Mat &strip, cv::Mat &converted)
{
    cv::cvtColor(strip, converted, cv::COLOR_BGR2HLS_FULL);
    return converted;
}

cv::Mat toGrey(const cv::Mat &strip, cv::Mat &converted)
{
    cv::cvtColor(strip, converted, cv::COLOR_BGR2GRAY);
    return converted;
}

// Calls `perRow(words of the row, converted pixels of the row)` for every row of the work area.
template<class Convert, class PerRow>
void forEachRow(const cv::Mat &pixels, const QRect &area, std::uint16_t *words, int wordStride,
                Convert convert, PerRow perRow)
{
    const int rows = std::max(1, StripPixels / std::max(1, area.width()));
    cv::Mat converted;
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const int height = std::min(rows, area.bottom() + 1 - top);
        const cv::Mat strip =
            convert(pixels(cv::Rect(area.left(), top, area.width(), height)), converted);
        for (int r = 0; r < height; ++r) {
            perRow(words + static_cast<std::size_t>(top + r) * wordStride + area.left(),
                   strip.ptr<std::uint8_t>(r));
        }
    }
}

} // namespace

bool CBitplaneBuffer::ThresholdRGBToSingleBitplane(int bitplane, const CImageInfo &image, const ChannelRanges &bgr)
{
    const cv::Mat &pixels = image.mat();
    if (GetIndexFromBitplaneCombination(bitplane) < 0 || !isUsable(pixels))
        return false;
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (area.isEmpty())
        return true;

    const auto bit = static_cast<std::uint16_t>(bitplane);
    const PixelTest<ByteRange> test{
        {bgr.low[0], bgr.high[0]}, {bgr.low[1], bgr.high[1]}, {bgr.low[2], bgr.high[2]}};
    forEachRow(pixels, area, m_words.data(), m_width, asIs,
               [&](std::uint16_t *words, const std::uint8_t *row) {
                   thresholdRow(words, row, area.width(), bit, test);
               });
    return true;
}

bool CBitplaneBuffer::ThresholdHLSToSingleBitplane(int bitplane, const CImageInfo &image, const ChannelRanges &hls)
{
    const cv::Mat &pixels = image.mat();
    if (GetIndexFromBitplaneCombination(bitplane) < 0 || !isUsable(pixels))
        return false;
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (area.isEmpty())
        return true;

    const auto bit = static_cast<std::uint16_t>(bitplane);
    const PixelTest<HueRange> test{
        {hls.low[0], hls.high[0]}, {hls.low[1], hls.high[1]}, {hls.low[2], hls.high[2]}};
    forEachRow(pixels, area, m_words.data(), m_width, toHls,
               [&](std::uint16_t *words, const std::uint8_t *row) {
                   thresholdRow(words, row, area.width(), bit, test);
               });
    return true;
}

namespace {

// The planes of the mask, each with its range.
IntensityPlanes intensityPlanes(const IntensityRanges &ranges)
{
    IntensityPlanes targets;
    for (int i = 0; i < CBitplaneBuffer::BitplaneCount; ++i) {
        const std::uint16_t bit = CBitplaneBuffer::GetBitplaneFromIndex(i);
        if (!(ranges.mask & bit))
            continue;
        const ByteRange range{ranges.low[std::size_t(i)], ranges.high[std::size_t(i)]};
        targets.planes.emplace_back(bit, range);
        targets.all |= bit;
        for (int v = range.low; v <= range.high; ++v)
            targets.bitsFor[std::size_t(v)] |= bit;
    }
    return targets;
}

} // namespace

bool CBitplaneBuffer::ThresholdBWToMultipleBitplanes(const CImageInfo &image, const IntensityRanges &ranges)
{
    const cv::Mat &pixels = image.mat();
    if (!isUsable(pixels))
        return false;
    const IntensityPlanes targets = intensityPlanes(ranges);
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (targets.all == 0 || area.isEmpty())
        return true;

    forEachRow(pixels, area, m_words.data(), m_width, toGrey,
               [&](std::uint16_t *words, const std::uint8_t *row) {
                   thresholdGreyRow(words, row, area.width(), targets);
               });
    return true;
}

bool CBitplaneBuffer::ThresholdGreyToMultipleBitplanes(const cv::Mat &grey, const IntensityRanges &ranges)
{
    if (grey.empty() || grey.type() != CV_8UC1)
        return false;
    const IntensityPlanes targets = intensityPlanes(ranges);
    const QRect area = workArea(grey.cols, grey.rows);
    if (targets.all == 0 || area.isEmpty())
        return true;

    forEachRow(grey, area, m_words.data(), m_width, asIs,
               [&](std::uint16_t *words, const std::uint8_t *row) {
                   thresholdGreyRow(words, row, area.width(), targets);
               });
    return true;
}

int CBitplaneBuffer::AutoThresholdBWToSingleBitplane(const CImageInfo &image, int bitplane,
                                                     int darkObjects)
{
    const cv::Mat &pixels = image.mat();
    if (GetIndexFromBitplaneCombination(bitplane) < 0 || !isUsable(pixels))
        return 0;
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (area.isEmpty())
        return 0;

    // Otsu needs the whole region's histogram before any pixel can be classified.
    cv::Mat grey;
    cv::cvtColor(pixels(cv::Rect(area.left(), area.top(), area.width(), area.height())), grey,
                 cv::COLOR_BGR2GRAY);
    const double cutOff = cv::threshold(grey, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (darkObjects)
        cv::bitwise_not(grey, grey);

    const auto bit = static_cast<std::uint16_t>(bitplane);
    for (int r = 0; r < area.height(); ++r) {
        std::uint16_t *words = m_words.data()
                             + static_cast<std::size_t>(area.top() + r) * m_width + area.left();
        mergePassRow(words, grey.ptr<std::uint8_t>(r), area.width(), bit);
    }
    return static_cast<int>(cutOff);
}

// The thresholds of CBitplaneBuffer: the image is converted strip by strip (OpenCV), and each strip's
// pass/fail bytes are merged into the target plane's bit of the words.

#include "libs/bitplanes/BitplaneBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace {

// Pixels per strip: small enough that a strip's conversion stays in the cache.
constexpr int StripPixels = 1 << 16;

int stripRows(const QRect &area)
{
    return std::max(1, StripPixels / std::max(1, area.width()));
}

std::uint8_t clampLevel(int level)
{
    return static_cast<std::uint8_t>(std::clamp(level, 0, 255));
}

// Where `pass` is non-zero the plane bit is set, elsewhere cleared; other bits stay.
void mergePassRow(std::uint16_t *words, const std::uint8_t *pass, int count, std::uint16_t bit)
{
    const auto keep = static_cast<std::uint16_t>(~bit);
    for (int x = 0; x < count; ++x)
        words[x] = static_cast<std::uint16_t>((words[x] & keep) | (pass[x] ? bit : 0));
}

// Runs `perStrip(strip of the image, first row)` over the area in strips of whole rows.
template<class PerStrip>
void forEachStrip(const cv::Mat &pixels, const QRect &area, PerStrip perStrip)
{
    const int rows = stripRows(area);
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const int height = std::min(rows, area.bottom() + 1 - top);
        perStrip(pixels(cv::Rect(area.left(), top, area.width(), height)), top);
    }
}

bool isUsable(const cv::Mat &pixels)
{
    return !pixels.empty() && pixels.type() == CV_8UC3;
}

} // namespace

bool CBitplaneBuffer::ThresholdRGBToSingleBitplane(int bitplane, const CImageInfo &image,
                                                   std::uint8_t blueLow, std::uint8_t blueHigh,
                                                   std::uint8_t greenLow, std::uint8_t greenHigh,
                                                   std::uint8_t redLow, std::uint8_t redHigh)
{
    const cv::Mat &pixels = image.mat();
    if (GetIndexFromBitplaneCombination(bitplane) < 0 || !isUsable(pixels))
        return false;
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (area.isEmpty())
        return true;

    const auto bit = static_cast<std::uint16_t>(bitplane);
    const cv::Scalar low(blueLow, greenLow, redLow);
    const cv::Scalar high(blueHigh, greenHigh, redHigh);
    cv::Mat pass;
    forEachStrip(pixels, area, [&](const cv::Mat &strip, int top) {
        cv::inRange(strip, low, high, pass);
        for (int r = 0; r < strip.rows; ++r) {
            std::uint16_t *words = m_words.data() + (top + r) * static_cast<std::size_t>(m_width)
                                 + area.left();
            mergePassRow(words, pass.ptr<std::uint8_t>(r), area.width(), bit);
        }
    });
    return true;
}

bool CBitplaneBuffer::ThresholdHLSToSingleBitplane(int bitplane, const CImageInfo &image,
                                                   std::uint8_t hueStart, std::uint8_t hueEnd,
                                                   std::uint8_t lightLow, std::uint8_t lightHigh,
                                                   std::uint8_t saturationLow,
                                                   std::uint8_t saturationHigh)
{
    const cv::Mat &pixels = image.mat();
    if (GetIndexFromBitplaneCombination(bitplane) < 0 || !isUsable(pixels))
        return false;
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (area.isEmpty())
        return true;

    // One table per channel says whether a value passes; the hue's wraps through red.
    std::array<std::uint8_t, 256> hueOk{}, lightOk{}, saturationOk{};
    for (int v = 0; v < 256; ++v) {
        hueOk[v] = hueStart <= hueEnd ? (v >= hueStart && v <= hueEnd)
                                      : (v >= hueStart || v <= hueEnd);
        lightOk[v] = v >= lightLow && v <= lightHigh;
        saturationOk[v] = v >= saturationLow && v <= saturationHigh;
    }

    const auto bit = static_cast<std::uint16_t>(bitplane);
    const auto keep = static_cast<std::uint16_t>(~bit);
    cv::Mat hls;
    forEachStrip(pixels, area, [&](const cv::Mat &strip, int top) {
        cv::cvtColor(strip, hls, cv::COLOR_BGR2HLS_FULL);
        for (int r = 0; r < strip.rows; ++r) {
            std::uint16_t *words = m_words.data() + (top + r) * static_cast<std::size_t>(m_width)
                                 + area.left();
            const std::uint8_t *p = hls.ptr<std::uint8_t>(r);
            for (int x = 0; x < area.width(); ++x, p += 3) {
                const bool passes = hueOk[p[0]] & lightOk[p[1]] & saturationOk[p[2]];
                words[x] = static_cast<std::uint16_t>((words[x] & keep) | (passes ? bit : 0));
            }
        }
    });
    return true;
}

bool CBitplaneBuffer::ThresholdBWToMultipleBitplanes(const CImageInfo &image, int mask,
                                                     const int *low, const int *high, int count)
{
    const cv::Mat &pixels = image.mat();
    if (low == nullptr || high == nullptr || !isUsable(pixels))
        return false;
    count = std::clamp(count, 0, BitplaneCount);

    // For each intensity, the bits of the target planes whose range holds it.
    std::uint16_t targets = 0;
    std::array<std::uint16_t, 256> bitsFor{};
    for (int i = 0; i < count; ++i) {
        const std::uint16_t bit = GetBitplaneFromIndex(i);
        if (!(mask & bit))
            continue;
        targets |= bit;
        for (int v = clampLevel(low[i]); v <= clampLevel(high[i]); ++v)
            bitsFor[v] |= bit;
    }
    const QRect area = workArea(pixels.cols, pixels.rows);
    if (targets == 0 || area.isEmpty())
        return true;

    const auto keep = static_cast<std::uint16_t>(~targets);
    cv::Mat grey;
    forEachStrip(pixels, area, [&](const cv::Mat &strip, int top) {
        cv::cvtColor(strip, grey, cv::COLOR_BGR2GRAY);
        for (int r = 0; r < strip.rows; ++r) {
            std::uint16_t *words = m_words.data() + (top + r) * static_cast<std::size_t>(m_width)
                                 + area.left();
            const std::uint8_t *g = grey.ptr<std::uint8_t>(r);
            for (int x = 0; x < area.width(); ++x)
                words[x] = static_cast<std::uint16_t>((words[x] & keep) | bitsFor[g[x]]);
        }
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
                             + (area.top() + r) * static_cast<std::size_t>(m_width) + area.left();
        mergePassRow(words, grey.ptr<std::uint8_t>(r), area.width(), bit);
    }
    return static_cast<int>(cutOff);
}

/*
 * Checks the colour, HLS, intensity and automatic thresholds of CBitplaneBuffer against
 * expectations worked out apart from them, by hand or with OpenCV. A typical test fills the buffer
 * with varied words, sets a region, copies the words, runs one threshold and compares the whole
 * buffer with the copy after one plane has been rewritten inside the region. That shows both that
 * the right pixels pass and that other planes and outside pixels keep their bits. Random images
 * use fixed seeds, so a failure repeats. The last tests drive the thresholds through one table of
 * calls.
 */
#include "libs/bitplanes/BitplaneBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include "BitplaneSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using bitplanetest::imageOf;
using bitplanetest::wordsOf;

// The factor is odd, so the low 16 bits do not repeat within the first 65536 words: the first is
// 0x9E37, the second 0x3C6E. Bits changed in a wrong plane or at a wrong pixel then stand out
// against a varied background.
void fillPattern(CBitplaneBuffer &buffer)
{
    for (int i = 0; i < buffer.GetWidth() * buffer.GetHeight(); ++i)
        buffer.GetBitplanes()[i] = static_cast<std::uint16_t>(0x9E37u * (i + 1));
}

// Edge cases are repeated along the row, so that both the vector loop and the rest of the row meet them.
constexpr int Repeats = 7;

// Pixels and expected bits both go through here, which keeps them aligned: a pattern of eight
// entries becomes 56, and entry x of one still belongs to entry x of the other.
template<class T>
std::vector<T> repeated(const std::vector<T> &pattern)
{
    std::vector<T> row;
    for (int i = 0; i < Repeats; ++i)
        row.insert(row.end(), pattern.begin(), pattern.end());
    return row;
}

// One row of pixels, given as (blue, green, red), repeated.
CImageInfo rowImage(const std::vector<cv::Vec3b> &pattern)
{
    const std::vector<cv::Vec3b> pixels = repeated(pattern);
    // The image is one row high, so pixel x matches word x as planeColumn reads it.
    cv::Mat row(1, static_cast<int>(pixels.size()), CV_8UC3);
    for (int x = 0; x < row.cols; ++x)
        row.at<cv::Vec3b>(0, x) = pixels[x];
    return imageOf(row);
}

cv::Mat randomImage(int width, int height, std::uint64_t seed)
{
    cv::Mat image(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound of a uniform fill is exclusive, so 256 is needed to reach the byte 255.
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// The words a threshold must leave: `bit` replaced by `pass` inside `area`, everything else as before.
std::vector<std::uint16_t> expectedWords(const std::vector<std::uint16_t> &before, int width,
                                         const cv::Mat &pass, const QRect &area, std::uint16_t bit)
{
    std::vector<std::uint16_t> words = before;
    // The bottom and right of a QRect are inclusive (top + height - 1), hence <= in both loops.
    // Nothing is clipped here, so the area must lie inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            std::uint16_t &word = words[y * width + x];
            // A failing pixel loses the bit instead of keeping its old one. With bit 0x0100, the
            // word 0x9E37 becomes 0x9F37 on a pass and stays 0x9E37 otherwise.
            word = static_cast<std::uint16_t>(pass.at<std::uint8_t>(y, x) ? word | bit : word & ~bit);
        }
    return words;
}

// Reads the first row only, which is the whole buffer in the one-row tests. Bits come out as 1 or
// 0 whichever plane is asked for, so they compare directly with a handwritten list.
std::vector<int> planeColumn(const CBitplaneBuffer &buffer, std::uint16_t bit)
{
    std::vector<int> set;
    for (int x = 0; x < buffer.GetWidth(); ++x)
        set.push_back((buffer.GetBitplanes()[x] & bit) ? 1 : 0);
    return set;
}

// The stored limits become the range pair the threshold compares with: in the pixels' channel order
// (blue, green, red; hue, lightness, saturation) and held to 0..255 there.
TEST(ThresholdParams, StoredLimitsBecomeRangesInThePixelsOrderHeldToBytes)
{
    // Blue carries the two values outside a byte: -5 must become 0 and 300 must become 255, while
    // green and red pass through unchanged.
    const RGBThresholdParams rgb{.bitplane = 3, .blueHigh = 300, .greenHigh = 120, .redHigh = 90,
                                 .blueLow = -5, .greenLow = 7, .redLow = 80};
    EXPECT_EQ(rgb.Ranges(), (ChannelRanges{{0, 7, 80}, {255, 120, 90}}));
    // Hue start 250 above hue end 10 must survive as it is, neither sorted nor swapped, because
    // that order is what makes the hue range wrap.
    const HLSThresholdParams hls{.bitplane = 1, .saturationLow = 20, .saturationHigh = 999, .hueStart = 250,
                                 .hueEnd = 10, .intensityLow = -1, .intensityHigh = 150};
    EXPECT_EQ(hls.Ranges(), (ChannelRanges{{250, 0, 20}, {10, 150, 255}}));

    // A limit beyond a byte thresholds as its bound: blue 10..300 takes the whole bright end.
    cv::Mat pixels(1, 3, CV_8UC3);
    pixels.at<cv::Vec3b>(0, 0) = cv::Vec3b(9, 0, 0);
    pixels.at<cv::Vec3b>(0, 1) = cv::Vec3b(10, 0, 0);
    pixels.at<cv::Vec3b>(0, 2) = cv::Vec3b(255, 0, 0);
    CImageInfo image;
    ASSERT_TRUE(image.SetPixels(pixels));
    CBitplaneBuffer buffer(3, 1);
    // If 300 were cut to its low byte it would become 44 and the pixel with blue 255 would fail.
    // Held to 255, the range takes 10 and 255 and leaves out 9.
    const RGBThresholdParams wide{.blueHigh = 300, .greenHigh = 0, .redHigh = 0, .blueLow = 10};
    ASSERT_TRUE(buffer.ThresholdRGBToSingleBitplane(0x0001, image, wide.Ranges()));
    EXPECT_EQ(buffer.GetBitplanes()[0] & 1, 0);
    EXPECT_EQ(buffer.GetBitplanes()[1] & 1, 1);
    EXPECT_EQ(buffer.GetBitplanes()[2] & 1, 1);
}

TEST(ThresholdRGB, InclusiveLimitsAtEveryEdge)
{
    const CImageInfo image = rowImage({
        {10, 100, 190}, {20, 110, 200},                  // on the low and on the high edges
        {9, 105, 195}, {21, 105, 195},                   // blue just outside
        {15, 99, 195}, {15, 111, 195},                   // green just outside
        {15, 105, 189}, {15, 105, 201},                  // red just outside
    });
    // All bits start set, so a pixel outside the limits passes the test only if the threshold
    // actively clears its bit.
    CBitplaneBuffer buffer(8 * Repeats, 1);
    for (int x = 0; x < buffer.GetWidth(); ++x)
        buffer.GetBitplanes()[x] = 0xFFFF;

    ASSERT_TRUE(buffer.ThresholdRGBToSingleBitplane(0x0002, image, ChannelRanges{{10, 100, 190}, {20, 110, 200}}));
    EXPECT_EQ(planeColumn(buffer, 0x0002), repeated<int>({1, 1, 0, 0, 0, 0, 0, 0}));
    // Setting the tested bit takes it out of the comparison; the other fifteen must still be set.
    for (int x = 0; x < buffer.GetWidth(); ++x)
        EXPECT_EQ(buffer.GetBitplanes()[x] | 0x0002, 0xFFFF) << "other planes at " << x;
}

TEST(ThresholdRGB, MatchesInRangeInsideTheRegionOnly)
{
    const cv::Mat pixels = randomImage(37, 23, 4711);
    const CImageInfo image = imageOf(pixels);
    CBitplaneBuffer buffer(37, 23);
    fillPattern(buffer);
    // Covers columns 3 to 22 and rows 4 to 13, which leaves a margin on each side where a write
    // outside the region would show.
    const QRect region(3, 4, 20, 10);
    buffer.SetROI(region);
    // The copy has to be taken after the fill and before the threshold, as expectedWords builds on
    // it.
    const auto before = wordsOf(buffer);

    ASSERT_TRUE(buffer.ThresholdRGBToSingleBitplane(0x0100, image, ChannelRanges{{40, 0, 90}, {200, 120, 255}}));
    cv::Mat pass;
    // OpenCV's inRange includes both limits and takes them in the same blue, green, red order. It
    // covers the whole image; expectedWords then uses just the region.
    cv::inRange(pixels, cv::Scalar(40, 0, 90), cv::Scalar(200, 120, 255), pass);
    EXPECT_EQ(wordsOf(buffer), expectedWords(before, 37, pass, region, 0x0100));
}

TEST(ThresholdHLS, KnownColours)
{
    const CImageInfo image = rowImage({
        {0, 0, 255},     // red: hue 0, full saturation
        {0, 255, 0},     // green: hue 85
        {255, 0, 0},     // blue
        {128, 128, 128}, // grey: lightness 128, saturation 0, hue 0
        {127, 127, 127},
        {129, 129, 129},
    });
    // Only hue may wrap: 250..5 takes 250 to 255 and 0 to 5, so red with hue 0 passes, while
    // lightness 200..100 passes nothing. Grey also has hue 0, and only the saturation minimum of
    // 200 keeps it out of the wrapping case. The pure colours have lightness 127.5, rounded to
    // 128, which puts them inside 128..129.
    const struct { const char *what; std::uint8_t h0, h1, l0, l1, s0, s1; std::vector<int> set; } cases[] = {
        {"green hue window", 80, 90, 0, 255, 200, 255, {0, 1, 0, 0, 0, 0}},
        {"hue wrapping through red", 250, 5, 0, 255, 200, 255, {1, 0, 0, 0, 0, 0}},
        {"unsaturated only", 0, 255, 0, 255, 0, 0, {0, 0, 0, 1, 1, 1}},
        {"lightness edges", 0, 255, 128, 129, 0, 255, {1, 1, 1, 1, 0, 1}},
        {"low above high passes nothing", 0, 255, 200, 100, 0, 255, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        CBitplaneBuffer buffer(6 * Repeats, 1);
        // The table lists low and high per channel, whereas ChannelRanges wants the three lows
        // first and then the three highs, in the order hue, lightness, saturation.
        ASSERT_TRUE(buffer.ThresholdHLSToSingleBitplane(0x0001, image, ChannelRanges{{c.h0, c.l0, c.s0}, {c.h1, c.l1, c.s1}}));
        EXPECT_EQ(planeColumn(buffer, 0x0001), repeated(c.set)) << c.what;
    }
}

TEST(ThresholdHLS, MatchesAnIndependentComputationWithWrappingHue)
{
    const cv::Mat pixels = randomImage(41, 29, 99);
    const CImageInfo image = imageOf(pixels);
    cv::Mat hls;
    // The FULL variant spreads hue over 0..255 instead of 0..179, the scale the limits here are
    // given in.
    cv::cvtColor(pixels, hls, cv::COLOR_BGR2HLS_FULL);

    // One plain hue range and one that wraps, so both branches below are used.
    const struct { std::uint8_t h0, h1; } hues[] = {{30, 120}, {200, 40}};
    for (const auto &hue : hues) {
        CBitplaneBuffer buffer(41, 29);
        fillPattern(buffer);
        const QRect region(5, 2, 30, 20);
        buffer.SetROI(region);
        const auto before = wordsOf(buffer);
        ASSERT_TRUE(buffer.ThresholdHLSToSingleBitplane(0x4000, image, ChannelRanges{{hue.h0, 60, 50}, {hue.h1, 200, 255}}));

        cv::Mat pass;
        if (hue.h0 <= hue.h1) {
            cv::inRange(hls, cv::Scalar(hue.h0, 60, 50), cv::Scalar(hue.h1, 200, 255), pass);
        } else {
            // inRange passes nothing when low is above high, so a wrapping hue is built from two
            // pieces: 200..40 becomes 200..255 joined with 0..40. The other channels keep the same
            // limits in both.
            cv::Mat upper, lower;
            cv::inRange(hls, cv::Scalar(hue.h0, 60, 50), cv::Scalar(255, 200, 255), upper);
            cv::inRange(hls, cv::Scalar(0, 60, 50), cv::Scalar(hue.h1, 200, 255), lower);
            pass = upper | lower;
        }
        EXPECT_EQ(wordsOf(buffer), expectedWords(before, 41, pass, region, 0x4000))
            << "hue " << int(hue.h0) << ".." << int(hue.h1);
    }
}

TEST(ThresholdIntensity, PlanesOfMaskWithInclusiveLimitsHeldToOneByte)
{
    // Grey pixels: the intensity is the byte itself.
    std::vector<cv::Vec3b> greys;
    for (int v : {0, 99, 100, 128, 129, 255})
        greys.emplace_back(v, v, v);
    const CImageInfo image = rowImage(greys);

    CBitplaneBuffer buffer(6 * Repeats, 1);
    fillPattern(buffer);
    const auto before = wordsOf(buffer);
    // Planes 1, 2, 3 and 5 enabled (a flag of 2 does not count), with stored levels as a damaged file
    // may bring them.
    IntensityThresholdParams values;
    // Entry i stands for bit i: entries 0, 1, 2 and 4 give 1 + 2 + 4 + 16 = 0x17. Entry 6 holds 2
    // and must not add 0x40.
    values.enabled = {1, 1, 1, 0, 1, 0, 2};
    // Held to a byte, the enabled pairs read 100..128, 0..255, 200..100 and 130..255. The third is
    // reversed and so passes no pixel.
    values.low = {100, -5, 200, 0, 130, 0, 0};
    values.high = {128, 300, 100, 255, 1000, 255, 255};
    const IntensityRanges ranges = values.Ranges();
    EXPECT_EQ(ranges.mask, 0x0017);
    ASSERT_TRUE(buffer.ThresholdBWToMultipleBitplanes(image, ranges));

    const std::vector<int> plane1 = repeated<int>({0, 0, 1, 1, 0, 0});
    const std::vector<int> plane5 = repeated<int>({0, 0, 0, 0, 0, 1});
    for (int x = 0; x < buffer.GetWidth(); ++x) {
        // The four enabled planes are cleared first and then set where they pass. Pixel 0 is grey
        // 0: 0x9E37 loses 0x0017 and leaves 0x9E20, and the second plane adds 0x0002, giving
        // 0x9E22. The third plane has no term because its reversed limits leave it cleared.
        const std::uint16_t expected = static_cast<std::uint16_t>(
            (before[x] & ~0x0017) | (plane1[x] ? 0x0001 : 0) | 0x0002 /* all pass, clamped */
            | (plane5[x] ? 0x0010 : 0));
        EXPECT_EQ(buffer.GetBitplanes()[x], expected) << "pixel " << x;
    }
}

TEST(ThresholdIntensity, UsesTheGreyConversionInsideTheRegion)
{
    const cv::Mat pixels = randomImage(31, 17, 7);
    const CImageInfo image = imageOf(pixels);
    cv::Mat grey, pass;
    cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
    cv::inRange(grey, 90, 170, pass);

    CBitplaneBuffer buffer(31, 17);
    fillPattern(buffer);
    const QRect region(4, 2, 20, 11);
    buffer.SetROI(region);
    const auto before = wordsOf(buffer);
    IntensityRanges ranges;
    // The mask bit and the array index must agree: 0x0200 is bit 9, so its limits go into entry 9.
    ranges.mask = 0x0200;
    ranges.low[9] = 90;
    ranges.high[9] = 170;
    ASSERT_TRUE(buffer.ThresholdBWToMultipleBitplanes(image, ranges));
    EXPECT_EQ(wordsOf(buffer), expectedWords(before, 31, pass, region, 0x0200));
}

// A threshold dialog converts the image once and thresholds its grey levels at every step: the
// planes come out as the threshold that converts the image itself leaves them, for several planes at
// once, on a picture wide enough for whole vectors and a rest.
TEST(ThresholdIntensity, GreyLevelsMadeBeforehandGiveTheSamePlanes)
{
    const cv::Mat pixels = randomImage(77, 23, 12);
    const CImageInfo image = imageOf(pixels);
    cv::Mat grey;
    cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
    IntensityRanges ranges;
    // Bits 0, 3 and 15. The limits overlap on purpose: grey 70 sets the first two and grey 150 the
    // last two, so one pixel can belong to several planes.
    ranges.mask = 0x8009;
    ranges.low[0] = 0, ranges.high[0] = 80;
    ranges.low[3] = 60, ranges.high[3] = 200;
    ranges.low[15] = 129, ranges.high[15] = 255;
    CBitplaneBuffer converting(77, 23), given(77, 23);
    fillPattern(converting);
    fillPattern(given);
    // Both buffers need the same fill and the same region, or the comparison would say nothing
    // about the thresholds. A region 70 pixels wide leaves a rest of 6 after blocks of 8, 16 or
    // 32.
    converting.SetROI(QRect(3, 1, 70, 20));
    given.SetROI(QRect(3, 1, 70, 20));
    ASSERT_TRUE(converting.ThresholdBWToMultipleBitplanes(image, ranges));
    ASSERT_TRUE(given.ThresholdGreyToMultipleBitplanes(grey, ranges));
    EXPECT_EQ(wordsOf(given), wordsOf(converting));
    // Two calls that did nothing would also leave equal buffers, so the result must differ from
    // the plain pattern as well.
    EXPECT_NE(wordsOf(given), [] {
        CBitplaneBuffer untouched(77, 23);
        fillPattern(untouched);
        return wordsOf(untouched);
    }());
    EXPECT_FALSE(given.ThresholdGreyToMultipleBitplanes(pixels, ranges)) << "colour pixels are no grey levels";
    EXPECT_FALSE(given.ThresholdGreyToMultipleBitplanes(cv::Mat(), ranges));
}

TEST(ThresholdIntensity, NothingToDo)
{
    const CImageInfo image = imageOf(randomImage(8, 8, 3));
    CBitplaneBuffer buffer(8, 8);
    fillPattern(buffer);
    const auto before = wordsOf(buffer);
    IntensityRanges ranges;
    ranges.high.fill(255);

    // An empty mask counts as success, in contrast to the empty image below, which is refused
    // although a plane is enabled. The buffer stays as it was after both.
    EXPECT_TRUE(buffer.ThresholdBWToMultipleBitplanes(image, ranges)) << "no plane enabled";
    EXPECT_FALSE(buffer.ThresholdBWToMultipleBitplanes(CImageInfo(), IntensityRanges{0x0001, {}, {255}}));
    EXPECT_EQ(wordsOf(buffer), before);
}

// Two clusters of intensities with noise, in colour.
cv::Mat bimodalImage(int width, int height, double dark, double bright, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One draw per pixel picks the cluster for all three channels, bright in about 40
            // percent of cases.
            const double centre = rng.uniform(0.0, 1.0) < 0.4 ? bright : dark;
            // Each channel gets its own noise and an offset of -6, 0 or 6, so a centre of 60
            // scatters around 54, 60 and 66. The cast holds the sum to 0..255.
            for (int c = 0; c < 3; ++c)
                image.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<std::uint8_t>(
                    rng.gaussian(14.0) + centre + 6 * (c - 1));
        }
    return image;
}

TEST(AutoThreshold, OtsuOfTheRegionBothPolarities)
{
    // Left part dark/bright around 60/190, right part around 20/100: the region's own histogram counts.
    cv::Mat pixels = bimodalImage(64, 48, 60, 190, 2024);
    // The target is a view into pixels of the same size and type, so copyTo writes into columns 40
    // to 63 of the picture itself.
    bimodalImage(24, 48, 20, 100, 77).copyTo(pixels(cv::Rect(40, 0, 24, 48)));
    const CImageInfo image = imageOf(pixels);
    // Ends at column 37, clear of the second picture that starts at column 40.
    const QRect region(2, 3, 36, 40);

    cv::Mat grey, regionGrey;
    cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
    // With the Otsu flag OpenCV ignores the 0 passed as threshold and returns the cut-off it
    // chose. Only that value is needed; the output image is not used.
    const double expectedCutOff = cv::threshold(grey(cv::Rect(2, 3, 36, 40)), regionGrey, 0, 255,
                                                cv::THRESH_BINARY | cv::THRESH_OTSU);
    ASSERT_GT(expectedCutOff, 60);
    ASSERT_LT(expectedCutOff, 190);
    const double wholeImageCutOff =
        cv::threshold(grey, regionGrey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // Makes sure the test can tell the two histograms apart: an equal cut-off would hide a
    // threshold that looked at the whole image.
    ASSERT_NE(wholeImageCutOff, expectedCutOff);

    // 7 stands for any non-zero value, which must act like 1.
    for (int darkObjects : {0, 1, 7}) {
        CBitplaneBuffer buffer(64, 48);
        fillPattern(buffer);
        buffer.SetROI(region);
        const auto before = wordsOf(buffer);
        const int cutOff = buffer.AutoThresholdBWToSingleBitplane(image, 0x0008, darkObjects);
        EXPECT_EQ(cutOff, static_cast<int>(expectedCutOff)) << "polarity " << darkObjects;

        // A grey equal to the cut-off belongs to the dark side, so the two polarities are exact
        // opposites and no pixel falls in both or neither.
        const cv::Mat pass = darkObjects ? cv::Mat(grey <= cutOff) : cv::Mat(grey > cutOff);
        EXPECT_EQ(wordsOf(buffer), expectedWords(before, 64, pass, region, 0x0008))
            << "polarity " << darkObjects;
    }
}

// Every threshold, as one call on a buffer and image of the same size.
struct ThresholdCall
{
    // Printed when a check fails, and also compared by tests that leave out one of the thresholds.
    const char *name;
    std::function<bool(CBitplaneBuffer &, const CImageInfo &)> run;
};

// The plane is an int so that values such as 0x10000 and -1 reach the thresholds unshortened. The
// lambdas capture it by value because they outlive this call.
std::vector<ThresholdCall> thresholdCalls(int plane)
{
    return {
        {"RGB", [=](CBitplaneBuffer &b, const CImageInfo &i) {
             // Full limits let each pixel pass, so a missing bit means that the pixel was not
             // visited.
             return b.ThresholdRGBToSingleBitplane(plane, i, ChannelRanges{{0, 0, 0}, {255, 255, 255}}); }},
        {"HLS", [=](CBitplaneBuffer &b, const CImageInfo &i) {
             return b.ThresholdHLSToSingleBitplane(plane, i, ChannelRanges{{0, 0, 0}, {255, 255, 255}}); }},
        {"intensity", [=](CBitplaneBuffer &b, const CImageInfo &i) {
             IntensityRanges all{std::uint16_t(plane), {}, {}};
             all.high.fill(255);
             return b.ThresholdBWToMultipleBitplanes(i, all); }},
        {"automatic", [=](CBitplaneBuffer &b, const CImageInfo &i) {
             // The cut-off stands in for success, so a result of 0 reads as a refusal.
             return b.AutoThresholdBWToSingleBitplane(i, plane, 1) != 0; }},
    };
}

TEST(Thresholds, EmptyRegionLeavesEveryPlaneUnchanged)
{
    const CImageInfo image = imageOf(bimodalImage(10, 10, 50, 200, 5));
    // Two regions lie wholly outside the 10 by 10 buffer, one of them at columns -8 to -4, and two
    // have no width or no height.
    const QRect emptyRegions[] = {QRect(50, 50, 5, 5), QRect(-8, 2, 5, 5), QRect(3, 3, 0, 4),
                                  QRect(3, 3, 4, 0)};
    for (const auto &call : thresholdCalls(0x0001))
        for (const QRect &region : emptyRegions) {
            CBitplaneBuffer buffer(10, 10);
            fillPattern(buffer);
            buffer.SetROI(region);
            const auto before = wordsOf(buffer);
            call.run(buffer, image);
            EXPECT_EQ(wordsOf(buffer), before) << call.name;
        }
    CBitplaneBuffer buffer(10, 10);
    buffer.SetROI(QRect(50, 50, 5, 5));
    // With no pixels to build a histogram from, the cut-off is 0.
    EXPECT_EQ(buffer.AutoThresholdBWToSingleBitplane(image, 0x0001, 0), 0);
}

TEST(Thresholds, RefuseInvalidPlanesAndEmptyImages)
{
    const CImageInfo image = imageOf(bimodalImage(6, 6, 50, 200, 6));
    const CImageInfo empty;
    // No bit, two bits, one bit above the sixteen of a word, and all bits set.
    for (int plane : {0, 0x0003, 0x10000, -1})
        for (const auto &call : thresholdCalls(plane)) {
            if (std::string(call.name) == "intensity")
                continue; // a mask of several planes is its normal input
            CBitplaneBuffer buffer(6, 6);
            fillPattern(buffer);
            const auto before = wordsOf(buffer);
            EXPECT_FALSE(call.run(buffer, image)) << call.name << " plane " << plane;
            EXPECT_EQ(wordsOf(buffer), before) << call.name << " plane " << plane;
        }
    // The plane is valid here, so a refusal can only come from the empty image. The intensity
    // threshold takes part this time.
    for (const auto &call : thresholdCalls(0x0001)) {
        CBitplaneBuffer buffer(6, 6);
        fillPattern(buffer);
        const auto before = wordsOf(buffer);
        EXPECT_FALSE(call.run(buffer, empty)) << call.name;
        EXPECT_EQ(wordsOf(buffer), before) << call.name;
    }
}

TEST(Thresholds, WorkOnThePartImageAndBufferShare)
{
    // Buffer wider than the image, image taller than the buffer.
    const CImageInfo image = imageOf(cv::Mat(6, 4, CV_8UC3, cv::Scalar(10, 20, 30)));
    for (const auto &call : thresholdCalls(0x0001)) {
        if (std::string(call.name) == "automatic")
            continue; // one grey value has no between-class cut
        // The image is 4 wide and 6 high, so the two share 4 by 4 pixels. Columns 4 and 5 must
        // keep the 0 they start with, and the two extra image rows must not be written anywhere.
        CBitplaneBuffer buffer(6, 4);
        ASSERT_TRUE(call.run(buffer, image)) << call.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(buffer.GetBitplanes()[y * 6 + x], x < 4 ? 1 : 0) << call.name;
    }
}

} // namespace

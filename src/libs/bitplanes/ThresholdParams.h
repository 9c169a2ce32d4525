#pragma once

// The values of the intensity, colour and automatic thresholds, shared by a routine step, which keeps and stores
// them, and the dialog that edits them (it takes them and gives them back after OK). fields() lists
// them once in the order the step's record holds them, for its store and load (platform::RecordFields)
// and, where a dump shows them one a line, for its dump (platform::FieldDump). Limits are 0..255 and
// inclusive, bitplanes 0-based indexes; nothing is checked here (the run holds what a damaged file
// brings to range).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// The inclusive limits a colour threshold compares each pixel with, the way cv::inRange takes its
// bounds: the lower and the upper limit of each of the three channels, in the order the compared
// pixel holds them.
struct ChannelRanges
{
    std::array<std::uint8_t, 3> low{};
    std::array<std::uint8_t, 3> high{};
    bool operator==(const ChannelRanges &) const = default;
};

// A stored or typed limit as a threshold compares it: held to 0..255 here, and only here.
inline std::uint8_t thresholdLimit(int value)
{
    return std::uint8_t(std::clamp(value, 0, 255));
}

// The planes an intensity threshold writes and the inclusive grey-level bounds of each, the way
// cv::inRange takes its bounds: plane n (bit n of mask) takes the pixels from low[n] to high[n].
struct IntensityRanges
{
    std::uint16_t mask = 0;
    std::array<std::uint8_t, 16> low{};
    std::array<std::uint8_t, 16> high{};
    bool operator==(const IntensityRanges &) const = default;
};

// Intensity: up to 16 bitplanes at once, each enabled (a flag of exactly 1) with its own low and high
// level. The step's record holds the three arrays in the order low, high, enabled.
struct IntensityThresholdParams
{
    std::array<int, 16> enabled{};
    std::array<int, 16> low{};
    std::array<int, 16> high{};

    // Bit n set when bitplane n's flag is exactly 1.
    std::uint16_t Mask() const
    {
        std::uint16_t mask = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            if (enabled[i] == 1)
                mask |= std::uint16_t(1u << i);
        }
        return mask;
    }
    IntensityRanges Ranges() const
    {
        IntensityRanges ranges;
        ranges.mask = Mask();
        for (std::size_t i = 0; i < 16; ++i) {
            ranges.low[i] = thresholdLimit(low[i]);
            ranges.high[i] = thresholdLimit(high[i]);
        }
        return ranges;
    }
    bool operator==(const IntensityThresholdParams &) const = default;
};

// HLS: hue start and end, lightness (intensity) and saturation ranges into one bitplane.
struct HLSThresholdParams
{
    int bitplane = 0;
    int saturationLow = 0;
    int saturationHigh = 0;
    int hueStart = 0;
    int hueEnd = 0;
    int intensityLow = 0;
    int intensityHigh = 0;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("bitplane", bitplane)
            .field("saturationLow", saturationLow)
            .field("saturationHigh", saturationHigh)
            .field("hueStart", hueStart)
            .field("hueEnd", hueEnd)
            .field("intensityLow", intensityLow)
            .field("intensityHigh", intensityHigh);
    }
    // Hue, lightness and saturation, as the pixels are compared in HLS.
    ChannelRanges Ranges() const
    {
        return {{thresholdLimit(hueStart), thresholdLimit(intensityLow), thresholdLimit(saturationLow)},
                {thresholdLimit(hueEnd), thresholdLimit(intensityHigh), thresholdLimit(saturationHigh)}};
    }
    bool operator==(const HLSThresholdParams &) const = default;
};

// RGB: a low and high limit of each channel into one bitplane.
struct RGBThresholdParams
{
    int bitplane = 0;
    int blueHigh = 0;
    int greenHigh = 0;
    int redHigh = 0;
    int blueLow = 0;
    int greenLow = 0;
    int redLow = 0;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("bitplane", bitplane)
            .field("blueHigh", blueHigh)
            .field("greenHigh", greenHigh)
            .field("redHigh", redHigh)
            .field("blueLow", blueLow)
            .field("greenLow", greenLow)
            .field("redLow", redLow);
    }
    // Blue, green and red, as the image holds them.
    ChannelRanges Ranges() const
    {
        return {{thresholdLimit(blueLow), thresholdLimit(greenLow), thresholdLimit(redLow)},
                {thresholdLimit(blueHigh), thresholdLimit(greenHigh), thresholdLimit(redHigh)}};
    }
    bool operator==(const RGBThresholdParams &) const = default;
};

// Automatic intensity threshold: the polarity (1 objects darker than the background, 0 brighter) and
// the destination bitplane.
struct AutoThresholdParams
{
    int polarity = 0;
    int bitplane = 0;

    template <class Fields>
    void fields(Fields &f)
    {
        f.field("polarity", polarity).field("bitplane", bitplane);
    }
    bool operator==(const AutoThresholdParams &) const = default;
};

#pragma once

#include <QRect>

#include <cstdint>
#include <memory>

class CBitplaneBuffer;
class CImageInfo;

// The custom presentation filter's values, kept in the profile section "ImageCustomFilter".
struct CustomFilterSettings
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int brightness = 0;
    int contrast = 100; // hundredths
    int gamma = 100;    // hundredths
    int autoApply = 1;
    int blackAndWhite = 0;
    int redActive = 1;
    int greenActive = 1;
    int blueActive = 1;

    void Load();
    void Save() const;

    bool operator==(const CustomFilterSettings &other) const = default;
};

// Builds the display copy the view paints: the working image through the presentation filter,
// with the shown bitplanes painted in (not in the grayscale presentation), and the presentation
// copy (the filtered image without planes) while a presentation filter is on.
//
// A rebuild of an area gives exactly the pixels a full rebuild gives there, because every filter
// is a per-pixel tone curve and the planes are painted pixel by pixel; it is used when only that
// area of the working image or the planes changed. Each rebuild renews the generation, which the
// painting compares to know when its converted copy is stale.
class DisplayComposer
{
public:
    enum PresentationMode { PresentationNone = 0, PresentationGrayscale = 1, PresentationCustom = 2 };

    struct Inputs
    {
        const CImageInfo *working = nullptr;
        int mode = PresentationNone;
        CustomFilterSettings custom;
        const CBitplaneBuffer *bitplanes = nullptr;
    };

    // Rebuilds the whole display copy; presentation is made or dropped to match the mode.
    void compose(const Inputs &in, CImageInfo &display, std::unique_ptr<CImageInfo> &presentation);
    // Rebuilds the pixels of area (image pixels, clipped to the image) and gives the area rebuilt.
    // When an area rebuild cannot give the full result (another size, mode or filter than the last
    // full rebuild), it rebuilds everything and gives the whole image.
    QRect composeArea(const Inputs &in, CImageInfo &display, std::unique_ptr<CImageInfo> &presentation,
                      const QRect &area);

    std::uint64_t generation() const { return m_generation; }

private:
    bool canComposeArea(const Inputs &in, const CImageInfo &display,
                        const std::unique_ptr<CImageInfo> &presentation) const;
    void remember(const Inputs &in);

    std::uint64_t m_generation = 0;
    bool m_valid = false;
    int m_lastMode = PresentationNone;
    CustomFilterSettings m_lastCustom;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
};

#pragma once

#include "libs/bitplanes/ThresholdParams.h"
#include "libs/imaging/ColorRef.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CImageInfo;
namespace cv {
class Mat;
}

// The 16 one-bit overlay planes of an image: one word per pixel, bit n-1 = bitplane n, the mask of the
// planes that are shown, a region of interest and one stored copy of all words.
// Semantics (colours, merge priority, thresholds) are described in docs/bitplanes.md.
class CBitplaneBuffer
{
public:
    static constexpr int BitplaneCount = 16;

    CBitplaneBuffer(int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Keeps the words of the part both sizes share (top-left aligned); false for a negative size.
    bool Resize(int width, int height);

    void SetROI(const QRect &roi);
    QRect GetROI() const { return m_roi; }

    // Shown planes.
    std::uint16_t GetSelectedBitplaneMask() const { return m_shown; }
    std::uint16_t GetSingleSelectedBitplane() const;
    int GetSelectedBitplanesCount() const;
    bool AreBitplanesSelected(int mask) const;
    void SetSelectedtBitplanes(int mask);
    void AddBitplanesToSelection(int mask);
    void RemoveBitplanesFromSelection(int mask);

    // Words: width * height of them, top row first.
    std::uint16_t *GetBitplanes() { return m_words.data(); }
    const std::uint16_t *GetBitplanes() const { return m_words.data(); }
    void SetBitplaneValue(int x, int y, int mask, bool value);
    bool SetBitplaneData(int width, int height, const std::uint16_t *words);
    void ClearAllBitplanes();
    void ClearBitplanes(int mask);

    // A new 24-bit image of the buffer's size, white where the plane is set; null for an invalid mask.
    std::unique_ptr<CImageInfo> GetBinaryImage(int bitplane) const;

    // Paints every pixel of the shown planes into the image; the highest shown plane wins.
    void MergeImageWithOverlay(CImageInfo &image) const;
    // The same for the pixels inside area only, so that a small change is shown without a full pass.
    void MergeImageWithOverlay(CImageInfo &image, const QRect &area) const;
    // Inside area, target becomes source with the shown planes painted in, in one pass (a copy and
    // a merge in one); target must have source's size, and its pixels outside area stay.
    void MergeImageWithOverlay(const CImageInfo &source, CImageInfo &target, const QRect &area) const;

    void StoreBitplanesInBitplaneBuffer();
    void RestoreBitplanesFromBitplaneBuffer();
    void ClearAllBitplanesInBitplaneCopy();

    // Thresholds replace the target planes inside the region of interest; limits are inclusive.
    // RGB: blue, green and red ranges; HLS: hue (start to end), lightness and saturation ranges.
    bool ThresholdRGBToSingleBitplane(int bitplane, const CImageInfo &image, const ChannelRanges &bgr);
    bool ThresholdHLSToSingleBitplane(int bitplane, const CImageInfo &image, const ChannelRanges &hls);
    // Intensity: each plane of the ranges' mask takes the grey levels (cv::COLOR_BGR2GRAY) in its range.
    bool ThresholdBWToMultipleBitplanes(const CImageInfo &image, const IntensityRanges &ranges);
    // The same with the image's grey levels made beforehand (cv::COLOR_BGR2GRAY of the whole image,
    // CV_8UC1): a dialog that thresholds one image again and again converts it once.
    bool ThresholdGreyToMultipleBitplanes(const cv::Mat &grey, const IntensityRanges &ranges);
    // Otsu's threshold of the region's intensities; gives the cut-off (0 when nothing was done).
    int AutoThresholdBWToSingleBitplane(const CImageInfo &image, int bitplane, int darkObjects);

    // The identity (CImageInfo::GetImageID) of the image the planes were last thresholded on, empty
    // before any threshold. The thresholds above leave it alone: the view sets it once a threshold is
    // taken (a dialog's preview that is cancelled is no threshold), so that planes kept from another
    // image are known as such.
    void SetThresholdedImageID(const QString &imageId) { m_thresholdedImageId = imageId; }
    const QString &GetThresholdedImageID() const { return m_thresholdedImageId; }

    // 1 << index for 0..15, else 0.
    static std::uint16_t GetBitplaneFromIndex(int index);
    // Index of a one-plane mask, else -1.
    static int GetIndexFromBitplaneCombination(int mask);
    // Colour of the mask's highest plane; black for an empty mask.
    static COLORREF GetBitplanesColor(int mask);

private:
    // Region of interest clipped to the buffer and to an image of the given size.
    QRect workArea(int imageWidth, int imageHeight) const;
    static std::vector<std::uint16_t> resized(const std::vector<std::uint16_t> &words, int oldWidth,
                                              int oldHeight, int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint16_t> m_words;
    std::vector<std::uint16_t> m_copy; // empty until something is stored: a clear copy
    std::uint16_t m_shown = 0;
    QRect m_roi;
    QString m_thresholdedImageId;
};

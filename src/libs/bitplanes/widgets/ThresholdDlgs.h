#pragma once

#include "libs/bitplanes/ThresholdParams.h"

#include <QDialog>

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

class CBitplaneBuffer;
class CImageInfo;
class CSelectBitplaneCtrl;
class QCheckBox;
class QSpinBox;
class QWidget;

namespace bitplanepreview {
// The planes as a threshold dialog found them, so that Cancel can put them back, and the road to
// the view that shows them.
class Snapshot
{
public:
    Snapshot(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view);
    bool IsActive() const { return m_image && m_bitplanes; }
    CImageInfo *Image() const { return m_image; }
    CBitplaneBuffer *Bitplanes() const { return m_bitplanes; }
    // Puts the planes of the mask back as they were at the start.
    void RestorePlanes(int mask);
    // Everything back: the planes and which of them are shown.
    void RestoreAll();
    // Asks the view to rebuild its display of the whole image.
    void NotifyView() const;

private:
    CImageInfo *m_image;
    CBitplaneBuffer *m_bitplanes;
    QWidget *m_view;
    std::vector<std::uint16_t> m_words;
    int m_shown = 0;
};
} // namespace bitplanepreview

// The threshold parameter dialogs of the bitplane library: the routine's threshold steps and the
// threshold commands fill them, run them modally and read them back after OK. Levels and limits are
// 0..255 and inclusive; bitplanes are 0-based indexes. The image, bitplanes and view a caller hands
// over are the ones the thresholds will work on: with an image and bitplanes, every change of a
// value thresholds the planes at once and the view (told with "BitplaneBufferChanged") shows the
// result; OK keeps it, Cancel puts the planes and their shown state back as they were.

// Intensity threshold into up to 16 bitplanes at once, each with its own low and high level.
class CIntensityThresholdDlg : public QDialog
{
    Q_OBJECT
public:
    // dialogState is the caller's copy of a value the dialog keeps between uses (the row last chosen).
    CIntensityThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view, int dialogState,
                           const IntensityThresholdParams &values);

    // The values after OK: each plane enabled 1 or 0, with its levels.
    const IntensityThresholdParams &GetValues() const { return m_values; }
    int GetDialogState() const { return m_dialogState; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Thresholds the planes whose values changed since the last preview.
    void preview();
    // The values the boxes show; false while the rows are still being built.
    bool shownValues(IntensityThresholdParams &values) const;
    // Whether a row's low limit lies above its high one, and its boxes marked so.
    bool limitsInverted(int index) const;
    void markLimits(int index);

    bitplanepreview::Snapshot m_snapshot;
    cv::Mat m_grey; // the image's grey levels, made at the first preview
    IntensityRanges m_previewed; // the planes the preview has thresholded, with their levels
    std::array<QCheckBox *, 16> m_enabled{};
    std::array<QSpinBox *, 16> m_lowBoxes{};
    std::array<QSpinBox *, 16> m_highBoxes{};
    IntensityThresholdParams m_values;
    int m_dialogState = 0;
};

// A colour threshold into one bitplane: six limits in the dialog's own order and the destination.
class CColourThresholdDlg : public QDialog
{
    Q_OBJECT
public:
    void accept() override;
    void reject() override;

protected:
    // The names of the six limits, in the order of m_limits.
    CColourThresholdDlg(const QString &name, const std::array<const char *, 6> &limitNames, CImageInfo *image,
                        CBitplaneBuffer *bitplanes, QWidget *view);
    void showEvent(QShowEvent *event) override;
    // Thresholds one plane with the six limits in the dialog's order.
    virtual void Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                           const std::array<int, 6> &limits) const = 0;

    std::array<int, 6> m_limits{};
    int m_nBitplane = 0;

private:
    void preview();
    std::array<int, 6> shownLimits() const;

    bitplanepreview::Snapshot m_snapshot;
    bool m_shown = false;
    int m_previewPlane = -1;
    CSelectBitplaneCtrl *m_planes = nullptr;
    std::array<QSpinBox *, 6> m_limitBoxes{};
};

// HLS threshold: hue start and end, lightness (intensity) and saturation ranges.
class CHLSThresholdDlg : public CColourThresholdDlg
{
    Q_OBJECT
public:
    // The dialog opens with values (all 0 and bitplane 1 when none are given).
    CHLSThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                     const HLSThresholdParams &values = {});

    // The values after OK; before it, the ones given.
    HLSThresholdParams GetValues() const;

protected:
    void Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                   const std::array<int, 6> &limits) const override;
};

// RGB threshold: a low and high limit of each channel.
class CColorRGBThresholdDlg : public CColourThresholdDlg
{
    Q_OBJECT
public:
    // The dialog opens with values (all 0 and bitplane 1 when none are given).
    CColorRGBThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                          const RGBThresholdParams &values = {});

    // The values after OK; before it, the ones given.
    RGBThresholdParams GetValues() const;

protected:
    void Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                   const std::array<int, 6> &limits) const override;
};

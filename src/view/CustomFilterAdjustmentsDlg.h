#pragma once

#include "libs/imaging/widgets/DialogPreviewManager.h"

#include <array>

class ImageViewModel;
class QCheckBox;
class QLabel;
class QSlider;
struct CustomFilterSettings;

// "Custom filter adjustments": the custom presentation filter's colour offsets, brightness, contrast,
// gamma, grayscale and active channels, adjusted live. A modeless window that reads and writes the
// view's values directly; the view creates it on the first "Custom setup..." and then only hides and
// shows it. Its preview is a scaled-down copy of the whole image.
class CCustomFilterAdjustmentsDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    enum Trackbar { Red, Green, Blue, Brightness, Contrast, Gamma, TrackbarCount };

    CCustomFilterAdjustmentsDlg(ImageViewModel &view, QWidget *parent);
    ~CCustomFilterAdjustmentsDlg() override;

    // Gamma in hundredths from a trackbar position 0..92 and back (logarithmic).
    static int GammaFromPosition(int position);
    static int PositionFromGamma(int gamma);

    QSlider *GetTrackbar(Trackbar which) const { return m_sliders[which]; }
    QString GetReadout(Trackbar which) const;
    QCheckBox *GetPreviewCheck() const { return m_preview; }
    QCheckBox *GetGrayscaleCheck() const { return m_grayscale; }
    QCheckBox *GetActiveCheck(int channel) const { return m_active[std::size_t(channel)]; }
    // The "Show" and "Reset" buttons.
    void OnShow();
    void OnReset();

    // "Close" and the close box hide the window.
    void reject() override;
    void accept() override;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("CCustomFilterAdjustmentsDlg"); }

private:
    CustomFilterSettings &values() const;
    void readoutsFromValues();
    void trackbarMoved(Trackbar which, int position);
    void valuesChanged();

    ImageViewModel &m_view;
    std::array<QSlider *, TrackbarCount> m_sliders{};
    std::array<QLabel *, TrackbarCount> m_readouts{};
    QCheckBox *m_preview;
    QCheckBox *m_grayscale;
    std::array<QCheckBox *, 3> m_active{};
};

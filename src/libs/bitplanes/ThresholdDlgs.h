#pragma once

#include <QDialog>

#include <array>

class CBitplaneBuffer;
class CImageInfo;
class QButtonGroup;
class QCheckBox;
class QSpinBox;

// The threshold parameter dialogs of the bitplane library: the routine's threshold steps and the
// threshold commands fill them, run them modally and read them back after OK. Levels and limits are
// 0..255 and inclusive; bitplanes are 0-based indexes. The image, bitplanes and view a caller hands
// over are the ones the thresholds will work on.

// Intensity threshold into up to 16 bitplanes at once, each with its own low and high level.
class CIntensityThresholdDlg : public QDialog
{
    Q_OBJECT
public:
    // mask: bit n = bitplane n enabled; low and high: 16 levels each. dialogState is the caller's copy of
    // a value the dialog keeps between uses (the row last chosen).
    CIntensityThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view, int dialogState, int mask,
                           const int *low, const int *high);

    // One bitplane after OK: enabled 1 or 0, and its levels.
    void GetThresholds(int index, int &enabled, int &low, int &high) const;
    int GetDialogState() const { return m_dialogState; }

    void accept() override;

private:
    std::array<QCheckBox *, 16> m_enabled{};
    std::array<QSpinBox *, 16> m_lowBoxes{};
    std::array<QSpinBox *, 16> m_highBoxes{};
    std::array<int, 16> m_enabledFlags{};
    std::array<int, 16> m_low{};
    std::array<int, 16> m_high{};
    int m_dialogState = 0;
};

// A colour threshold into one bitplane: six limits in the dialog's own order and the destination.
class CColourThresholdDlg : public QDialog
{
    Q_OBJECT
public:
    int m_nBitplane = 0;

    void accept() override;

protected:
    // The names of the six limits, in the order of m_limits.
    CColourThresholdDlg(const QString &name, const std::array<const char *, 6> &limitNames, QWidget *view);
    void showEvent(QShowEvent *event) override;

    std::array<int, 6> m_limits{};

private:
    QButtonGroup *m_planes = nullptr;
    std::array<QSpinBox *, 6> m_limitBoxes{};
};

// HLS threshold: hue start and end, lightness (intensity) and saturation ranges.
class CHLSThresholdDlg : public CColourThresholdDlg
{
    Q_OBJECT
public:
    CHLSThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view);

    int &m_nHueStart = m_limits[0];
    int &m_nHueEnd = m_limits[1];
    int &m_nIntensityLow = m_limits[2];
    int &m_nIntensityHigh = m_limits[3];
    int &m_nSaturationLow = m_limits[4];
    int &m_nSaturationHigh = m_limits[5];
};

// RGB threshold: a low and high limit of each channel.
class CColorRGBThresholdDlg : public CColourThresholdDlg
{
    Q_OBJECT
public:
    CColorRGBThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view);

    int &m_nRedLow = m_limits[0];
    int &m_nRedHigh = m_limits[1];
    int &m_nGreenLow = m_limits[2];
    int &m_nGreenHigh = m_limits[3];
    int &m_nBlueLow = m_limits[4];
    int &m_nBlueHigh = m_limits[5];
};

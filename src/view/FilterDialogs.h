#pragma once

#include "libs/imaging/widgets/DialogPreviewManager.h"
#include "view/FilterParameterObjects.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

// The parameter dialogs of the image filters. Each holds the parameter object its caller fills before
// the run and reads after OK (the view's filter commands and the routine executor alike); every change
// of a value renews the preview beside the dialog. None changes the working image.

// The filters that take a number of cycles, by kind 0..10: Delineate, Dilate, Erode, Maximum, Median,
// Minimum, Smooth, Smooth horizontal, Smooth vertical, Thicken, Thin. Gives the library's result; 0 for
// a kind outside 0..10.
int ApplyNbrCyclesFilter(CImageInfo &image, int kind, int cycles);

// A trackbar with a tick at every step and its readout.
class CFilterTrackbar;

class CNbrCyclesDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    static constexpr int KindCount = 11;

    CNbrCyclesDlg(int kind, QWidget *parent, platform::WindowHandle view = {});

    int GetKind() const { return m_kind; }
    CNbrCyclesObject &GetObject() { return m_object; }
    // The trackbar of the number of cycles (0..30).
    QSlider *GetCyclesTrackbar() const;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("FilterNbrCyclesDlg"); }

private:
    int m_kind;
    CNbrCyclesObject m_object;
    CFilterTrackbar *m_cycles;
};

class CEmbossDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    explicit CEmbossDlg(QWidget *parent, platform::WindowHandle view = {});

    CEmbossObject &GetObject() { return m_object; }
    QComboBox *GetDirectionList() const { return m_direction; }
    QSlider *GetDepthTrackbar() const;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("EmbossDlg"); }

private:
    CEmbossObject m_object;
    QComboBox *m_direction;
    CFilterTrackbar *m_depth;
};

class CLUTDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    explicit CLUTDlg(QWidget *parent, platform::WindowHandle view = {});

    CLUTObject &GetObject() { return m_object; }
    QSlider *GetGammaTrackbar() const;
    QSlider *GetBrightnessTrackbar() const;
    QSlider *GetContrastTrackbar() const;
    QString GetGammaReadout() const;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("FilterLUTDlg"); }

private:
    CLUTObject m_object;
    CFilterTrackbar *m_gamma;
    CFilterTrackbar *m_brightness;
    CFilterTrackbar *m_contrast;
};

class CSharpenDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    explicit CSharpenDlg(QWidget *parent, platform::WindowHandle view = {});

    CSharpenObject &GetObject() { return m_object; }
    QSlider *GetAmountTrackbar() const;
    QSlider *GetRadiusTrackbar() const;
    QSlider *GetThresholdTrackbar() const;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("SharpenDlg"); }

private:
    CSharpenObject m_object;
    CFilterTrackbar *m_amount;
    CFilterTrackbar *m_radius;
    CFilterTrackbar *m_threshold;
};

class CWatershedDlg : public CDialogPreviewManager
{
    Q_OBJECT
public:
    explicit CWatershedDlg(QWidget *parent, platform::WindowHandle view = {});

    CWatershedObject &GetObject() { return m_object; }
    QSlider *GetVariationTrackbar() const;
    QCheckBox *GetBasinsCheck() const { return m_basins; }
    QCheckBox *GetLinesCheck() const { return m_lines; }
    QCheckBox *GetIgnoreBackgroundCheck() const { return m_ignoreBackground; }
    QRadioButton *GetStraightLinesButton() const { return m_straight; }
    QRadioButton *GetRegularLinesButton() const { return m_regular; }
    QRadioButton *GetEightNeighboursButton() const { return m_eight; }
    QRadioButton *GetDarkBackgroundButton() const { return m_dark; }

    void accept() override;

protected:
    void OnInitDialog() override;
    void ApplyToPreviewImage(CImageInfo &image) override;
    QString PositionName() const override { return QStringLiteral("FilterWatershedDlg"); }

private:
    // The radio choices as the dialog's data exchange takes them into the values.
    void takeRadioChoices();

    CWatershedObject m_object;
    CFilterTrackbar *m_variation;
    QCheckBox *m_basins;
    QCheckBox *m_lines;
    QCheckBox *m_ignoreBackground;
    QRadioButton *m_regular;
    QRadioButton *m_straight;
    QRadioButton *m_four;
    QRadioButton *m_eight;
    QRadioButton *m_bright;
    QRadioButton *m_dark;
};

// The place of the scale bar a routine burns in: nine buttons, top left (0) to bottom right (8).
class CRulerDlg : public QDialog
{
    Q_OBJECT
public:
    CRulerDlg(const CRulerObject &object, QWidget *parent = nullptr);

    CRulerObject &GetObject() { return m_object; }
    QRadioButton *GetPositionButton(int position) const;

    void accept() override;

private:
    CRulerObject m_object;
    QButtonGroup *m_positions;
};

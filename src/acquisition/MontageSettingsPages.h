#pragma once

#include "acquisition/MontageWnd.h"

#include <QDialog>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QTabWidget;

// "General" page of the montage settings: rescaling of added images and of the final montage,
// stitching mode and the capture interval. Values are plain members, exchanged by the sheet.
class CMontageSettingsPropertyPage : public QWidget
{
    Q_OBJECT
public:
    explicit CMontageSettingsPropertyPage(QWidget *parent = nullptr);

    double m_rescaleOnAddPercent = 100; // the rescale-on-add factor x 100
    int m_rescaleMode = 0;
    int m_rescalePercent = 50;
    int m_rescaleMaxPixels = 16000;
    int m_stitchingMode = 0;
    int m_captureInterval = 2000;

    // Controls to members (false, with the operator told and the field focused, for a value out
    // of range) and back.
    bool ExchangeFromControls();
    void ExchangeToControls();

    QLineEdit *m_rescaleOnAddEdit;
    QButtonGroup *m_rescaleModeGroup;
    QLineEdit *m_percentEdit;
    QLineEdit *m_maxPixelsEdit;
    QButtonGroup *m_stitchingGroup;
    QLineEdit *m_intervalEdit;
};

// "Advanced" page: the number of key points and whether they are shown.
class CAdvancedMontageSettingsPropertyPage : public QWidget
{
    Q_OBJECT
public:
    explicit CAdvancedMontageSettingsPropertyPage(QWidget *parent = nullptr);

    int m_maxKeyPoints = 1000;
    int m_showKeyPoints = 0;

    bool ExchangeFromControls();
    void ExchangeToControls();

    QLineEdit *m_keyPointsEdit;
    QCheckBox *m_showKeyPointsBox;
};

// The montage settings sheet ("Montage settings"): the two pages over a copy of the window's
// settings; OK validates every page and writes back, Cancel changes nothing.
class CMontageSettingsSheet : public QDialog
{
    Q_OBJECT
public:
    CMontageSettingsSheet(const CMontageWnd::Settings &settings, QWidget *parent = nullptr);

    CMontageWnd::Settings GetSettings() const;
    CMontageSettingsPropertyPage *GetGeneralPage() const { return m_general; }
    CAdvancedMontageSettingsPropertyPage *GetAdvancedPage() const { return m_advanced; }

    void accept() override;

private:
    QTabWidget *m_tabs;
    CMontageSettingsPropertyPage *m_general;
    CAdvancedMontageSettingsPropertyPage *m_advanced;
};

// Shows the sheet (through the prompts, as "MontageSettings"); true, with the settings changed,
// for OK.
bool RunMontageSettingsSheet(CMontageWnd::Settings &settings, QWidget *parent);

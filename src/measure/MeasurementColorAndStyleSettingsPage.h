#pragma once

#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "measure/MeasurementSettingsPage.h"

#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Color and style": how measurements and their result labels are drawn. Edits its own copy of the
// colour-and-style settings; Apply hands the copy to the program at once so the image shows it.
class CMeasurementColorAndStyleSettingsPage : public CMeasurementSettingsPage
{
public:
    // The applied handler takes the page's copy into the program's settings and redraws the image.
    using AppliedHandler = std::function<void(const CMeasurementColorAndStyleSettings &)>;

    explicit CMeasurementColorAndStyleSettingsPage(const CMeasurementColorAndStyleSettings &settings,
                                                   AppliedHandler applied = {}, QWidget *parent = nullptr);

    const CMeasurementColorAndStyleSettings &GetSettings() const { return m_settings; }

    void OnOK() override;
    void OnApply() override;

private:
    QPushButton *makeColorButton(const QString &text, const char *name, COLORREF *color);
    QFrame *makeSwatch(const char *name);
    QSpinBox *makeSpin(const char *name, int min, int max, int value);
    void OnColorButton(COLORREF *color);
    // Takes a changed switch: the enabling rule, the controls from the values, modified.
    void OnSwitchChanged();
    void EnableControls();
    void UpdateControls();
    void PaintSwatches();

    CMeasurementColorAndStyleSettings m_settings;
    AppliedHandler m_applied;

    QFrame *m_mainSwatch;
    QFrame *m_fontSwatch;
    QFrame *m_backgroundSwatch;
    QFrame *m_lineSwatch;
    QSpinBox *m_lineThickness;
    QSpinBox *m_endBarLength;
    QSpinBox *m_fontSize;
    QSpinBox *m_labelLineThickness;
    QCheckBox *m_showLabels;
    QRadioButton *m_solidBackground;
    QRadioButton *m_transparentBackground;
    QGroupBox *m_backgroundGroup;
    QLabel *m_backgroundColorLabel;
    QPushButton *m_backgroundColorButton;
    QGroupBox *m_fontGroup;
    QLabel *m_fontColorLabel;
    QLabel *m_fontSizeLabel;
    QPushButton *m_fontColorButton;
    QGroupBox *m_lineGroup;
    QCheckBox *m_showLine;
    QLabel *m_lineColorLabel;
    QPushButton *m_lineColorButton;
    QLabel *m_lineThicknessLabel;
};

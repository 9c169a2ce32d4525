#pragma once

#include "measure/MeasurementSettingsPage.h"
#include "settings/PointCountingSettings.h"

class CBitplaneSettings;
class CSelectBitplaneCtrl;
class QCheckBox;
class QComboBox;

// "Point counting": the grid size of a count, whether hits are marked from the bitplanes when a count
// starts, and which bitplanes hold the whole and the half hits. Edits its own copy of the point
// counting settings.
class CPointCountingSettingsPage : public CMeasurementSettingsPage
{
public:
    // The bitplane names, when given, name the bitplane buttons.
    explicit CPointCountingSettingsPage(const CPointCountingSettings &settings,
                                        const CBitplaneSettings *names = nullptr, QWidget *parent = nullptr);

    const CPointCountingSettings &GetSettings() const { return m_settings; }

    void OnOK() override;

private:
    // The bitplane library's single-choice picker, its buttons named by the settings' names.
    QWidget *makeBitplaneChoice(const char *name, int selected, const CBitplaneSettings *names,
                                CSelectBitplaneCtrl **picker);

    CPointCountingSettings m_settings;
    QComboBox *m_gridType;
    QCheckBox *m_autoEnable;
    CSelectBitplaneCtrl *m_wholeHits;
    CSelectBitplaneCtrl *m_halfHits;
};

#pragma once

#include "measure/MeasurementSettingsPage.h"
#include "settings/MeasurementSettings.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;

// "Hardness": the test load, its unit and the method the hardness tool starts with. Edits its own
// copy of the hardness settings.
class CMeasurementHardnessSettingsPage : public CMeasurementSettingsPage
{
public:
    explicit CMeasurementHardnessSettingsPage(const CHardnessSettings &settings, QWidget *parent = nullptr);

    const CHardnessSettings &GetSettings() const { return m_settings; }

    // The test load must read as a number.
    bool Validate() override;
    void OnOK() override;

private:
    CHardnessSettings m_settings;
    QLineEdit *m_testLoad;
    QComboBox *m_unit;
    QButtonGroup *m_method;
};

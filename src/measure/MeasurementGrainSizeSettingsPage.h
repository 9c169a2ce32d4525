#pragma once

#include "measure/MeasurementSettingsPage.h"
#include "settings/MeasurementSettings.h"

class QLineEdit;

// "Grain size": the radius of the circular grain-size tool. Edits its own copy of the grain-size
// settings.
class CMeasurementGrainSizeSettingsPage : public CMeasurementSettingsPage
{
public:
    explicit CMeasurementGrainSizeSettingsPage(const CGrainSizeSettings &settings, QWidget *parent = nullptr);

    const CGrainSizeSettings &GetSettings() const { return m_settings; }

    // The radius must read as a number.
    bool Validate() override;
    void OnOK() override;

private:
    CGrainSizeSettings m_settings;
    QLineEdit *m_radius;
};

#pragma once

#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "settings/BarCodeSettings.h"
#include "settings/MeasurementSettings.h"
#include "settings/PointCountingSettings.h"

// Base of the properties container: settings shared by the measuring windows. Saves nothing itself.
class CMeasureProperties
{
public:
    CMeasureProperties() = default;
    virtual ~CMeasureProperties() = default;

    CMeasureProperties(const CMeasureProperties &) = delete;
    CMeasureProperties &operator=(const CMeasureProperties &) = delete;

    virtual void Save() {}
};

// The container level of the live-video program: colours, hardness, point counting and the bar-code
// reader. Its members load themselves in this order when it is built.
class CVideoMeasureProperties : public CMeasureProperties
{
public:
    CVideoMeasureProperties() = default;
    // Saves every member, the last first, as the program has always done at exit.
    ~CVideoMeasureProperties() override;

    // Saves the colour-and-style and the bar-code settings.
    void Save() override;

    CMeasurementColorAndStyleSettings m_MeasurementColorAndStyleSettings;
    CHardnessSettings m_HardnessSettings;
    CPointCountingSettings m_PointCountingSettings;
    CBarCodeSettings m_BarCodeSettings;
};

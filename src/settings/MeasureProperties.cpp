/*
 * Destroying the container writes all four members, so changes held only in memory reach their
 * stores without Save.
 */
#include "settings/MeasureProperties.h"

CVideoMeasureProperties::~CVideoMeasureProperties()
{
    m_BarCodeSettings.Save();
    m_PointCountingSettings.Save();
    m_HardnessSettings.Save();
    m_MeasurementColorAndStyleSettings.Save();
}

void CVideoMeasureProperties::Save()
{
    m_MeasurementColorAndStyleSettings.Save();
    m_BarCodeSettings.Save();
}

/*
 * Holds the point-counting choices in public fields, filled by the constructor through Load and
 * written in one batch by Save. Load and the setters apply the same limits to the grid size and
 * the two bitplanes but respond differently to a bad value: Load substitutes the default, while a
 * setter leaves the field alone and returns 0. Direct writes to the fields bypass these checks,
 * and Save writes what they hold.
 */
#include "settings/PointCountingSettings.h"

#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

#include <QString>

namespace {

const QString kSection = QStringLiteral("PointCount");
const QString kGridType = QStringLiteral("GridType");
const QString kAutoEnable = QStringLiteral("AutoEnable");
const QString kWholeCount = QStringLiteral("WholeCountBitplaneIndex");
const QString kHalfCount = QStringLiteral("HalfCountBitplaneIndex");

bool isBitplaneIndex(int index)
{
    return index >= 0 && index <= 15;
}

} // namespace

CPointCountingSettings::CPointCountingSettings()
{
    Load();
}

void CPointCountingSettings::Load()
{
    // The allowed sizes have gaps, so a minimum and maximum cannot check them: a stored 7 lies
    // between 4 and 20 yet is not offered, and becomes 10.
    const int gridType = settingsvalues::profileInt(kSection, kGridType, 10);
    m_nGridType = IsGridType(gridType) ? gridType : 10;
    m_nAutoEnable = settingsvalues::profileInt(kSection, kAutoEnable, 1);
    m_nWholeCountBitplaneIndex = settingsvalues::profileInt(kSection, kWholeCount, 0, 0, 15);
    m_nHalfCountBitplaneIndex = settingsvalues::profileInt(kSection, kHalfCount, 1, 0, 15);
}

void CPointCountingSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    settingsvalues::writeProfileInt(kSection, kGridType, m_nGridType);
    settingsvalues::writeProfileInt(kSection, kAutoEnable, m_nAutoEnable);
    settingsvalues::writeProfileInt(kSection, kWholeCount, m_nWholeCountBitplaneIndex);
    settingsvalues::writeProfileInt(kSection, kHalfCount, m_nHalfCountBitplaneIndex);
}

bool CPointCountingSettings::IsGridType(int gridType)
{
    switch (gridType) {
    case 4: case 5: case 6: case 8: case 10: case 15: case 20:
        return true;
    default:
        return false;
    }
}

int CPointCountingSettings::SetGridType(int gridType)
{
    if (!IsGridType(gridType))
        return 0;
    m_nGridType = gridType;
    return 1;
}

int CPointCountingSettings::SetWholeCountBitplane(int index)
{
    if (!isBitplaneIndex(index))
        return 0;
    m_nWholeCountBitplaneIndex = index;
    return 1;
}

int CPointCountingSettings::SetHalfCountBitplane(int index)
{
    if (!isBitplaneIndex(index))
        return 0;
    m_nHalfCountBitplaneIndex = index;
    return 1;
}

int CPointCountingSettings::SetAutoEnable(int enable)
{
    // No check is made, matching Load, which reads this value without a range.
    m_nAutoEnable = enable;
    return 1;
}

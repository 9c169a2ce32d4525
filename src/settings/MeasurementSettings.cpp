/*
 * Loads and saves four small groups of measuring settings, each a value object that fills itself
 * in its constructor. Profile values pass through the settingsvalues helpers with a default and,
 * where one is given, a range; the serial export group uses the config helpers instead. Where a
 * group has several profile values, its Save holds one Batch across the writes. The reported-unit
 * group also acts beyond its own fields: loading or assigning it passes the unit and decimals to
 * the measurement library.
 */
#include "settings/MeasurementSettings.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/MeasureGeometry.h"
#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

using namespace settingsvalues;

namespace {

const QString kHardness = QStringLiteral("HardnessMeasurementSettings");
const QString kUnits = QStringLiteral("Units");
const QString kMeasurementSettings = QStringLiteral("MeasurementSettings");
const QString kGrainSize = QStringLiteral("GrainSizeSettings");

} // namespace

// ---------------------------------------------------------------------------------------------------
// CHardnessSettings

CHardnessSettings::CHardnessSettings()
{
    Load();
}

void CHardnessSettings::Load()
{
    // The load is stored as text and narrowed to float before it becomes the double field, so 0.1
    // is held as about 0.1000000015 while 500 stays exact.
    m_dTestLoad = double(float(parseReal(profileString(kHardness, QStringLiteral("TestLoadValue"),
                                                       QStringLiteral("500")))));
    m_nTestLoadUnit = profileInt(kHardness, QStringLiteral("TestLoadUnit"), UnitGramForce, UnitGramForce, UnitNewton);
    m_nTestMethod = profileInt(kHardness, QStringLiteral("TestMethod"), MethodVickers, MethodVickers, MethodKnoop);
}

void CHardnessSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    writeProfileString(kHardness, QStringLiteral("TestLoadValue"), formatReal(m_dTestLoad));
    writeProfileInt(kHardness, QStringLiteral("TestLoadUnit"), m_nTestLoadUnit);
    writeProfileInt(kHardness, QStringLiteral("TestMethod"), m_nTestMethod);
}

// Converts by the unit chosen: 2 kgf gives 2000. Load admits units 0 to 2, but the field is
// public, so -1 lets a caller detect a unit set to something else.
double CHardnessSettings::GetTestLoadInGrams() const
{
    switch (m_nTestLoadUnit) {
    case UnitGramForce:
        return m_dTestLoad;
    case UnitKilogramForce:
        return m_dTestLoad * 1000.0;
    case UnitNewton:
        return measuregeometry::newtonToGramForce(m_dTestLoad);
    default:
        return -1.0;
    }
}

// ---------------------------------------------------------------------------------------------------
// CReportedUnitsSettings

CReportedUnitsSettings::CReportedUnitsSettings()
{
    Load();
}

// Does not tell the library, so taking a copy to edit leaves the unit in use unchanged until the
// copy is assigned back.
CReportedUnitsSettings::CReportedUnitsSettings(const CReportedUnitsSettings &other)
    : m_nNoOfDecimals(other.m_nNoOfDecimals)
    , m_nPreferredUnit(other.m_nPreferredUnit)
{
}

CReportedUnitsSettings &CReportedUnitsSettings::operator=(const CReportedUnitsSettings &other)
{
    m_nNoOfDecimals = other.m_nNoOfDecimals;
    m_nPreferredUnit = other.m_nPreferredUnit;
    TellMeasurementLibrary();
    return *this;
}

void CReportedUnitsSettings::Load()
{
    m_nNoOfDecimals = profileInt(kUnits, QStringLiteral("NoOfDecimals"), 2, 0, BrevmoorDLL_MaxDecimals);
    m_nPreferredUnit = profileInt(kUnits, QStringLiteral("PreferredUnit"), -1, -1, 5);
    TellMeasurementLibrary();
}

void CReportedUnitsSettings::Save() const
{
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    writeProfileInt(kUnits, QStringLiteral("NoOfDecimals"), m_nNoOfDecimals);
    writeProfileInt(kUnits, QStringLiteral("PreferredUnit"), m_nPreferredUnit);
}

void CReportedUnitsSettings::TellMeasurementLibrary() const
{
    // The library takes the unit first and the decimals second, the reverse of the field order;
    // both fields are ints, so swapped arguments would still compile.
    BrevmoorDLL_SetUnit(m_nPreferredUnit, m_nNoOfDecimals);
}

// ---------------------------------------------------------------------------------------------------
// CExportToComSettings

CExportToComSettings::CExportToComSettings()
{
    Load();
}

void CExportToComSettings::Load()
{
    // The port's set-up is given the same section as the export switch, so its keys must stay
    // distinct from ExportToCOM.
    m_RS232Setup.Load(kMeasurementSettings);
    m_nExportToCOM = configInt(kMeasurementSettings, QStringLiteral("ExportToCOM"), ExportOff, ExportOff,
                               ExportOnClickOutside);
}

void CExportToComSettings::Save() const
{
    m_RS232Setup.Save(kMeasurementSettings);
    writeConfigInt(kMeasurementSettings, QStringLiteral("ExportToCOM"), m_nExportToCOM);
}

// ---------------------------------------------------------------------------------------------------
// CGrainSizeSettings

CGrainSizeSettings::CGrainSizeSettings()
{
    Load();
}

void CGrainSizeSettings::Load()
{
    m_dRadius = parseReal(profileString(kGrainSize, QStringLiteral("Radius"), QStringLiteral("40")));
}

void CGrainSizeSettings::Save() const
{
    writeProfileString(kGrainSize, QStringLiteral("Radius"), formatReal(m_dRadius));
}

/*
 * Checks that settings objects load from, validate and write back to two persistent stores, a
 * profile and a config file, and that their copy, assignment and conversion rules hold. A table of
 * settings drives the broad tests: its rows name the store location and carry small functions that
 * get, set and save through the CLumaxisProperties container, while raw reads of the stores
 * confirm the text. The stores are shared by the tests, so the fixture clears them around each
 * one. Scope matters throughout: constructing the container loads the settings, and destroying it
 * writes them back, so inner blocks decide when a result can be checked.
 */
#include "settings/LumaxisProperties.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include "CommaDecimalLocale.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <clocale>
#include <functional>

namespace {

using settingsstores::configText;
using settingsstores::kMissing;
using settingsstores::profileText;

// Selects the reader in storedText and the writer in writeStored. A further store would need a
// branch in both, because each treats whatever is not Profile as the config file.
enum class Store { Profile, Config };

// One setting of the container: where it lives, its default, a value to write and the text the store
// must then hold.
struct SettingCase
{
    // Printed on failure and also used as the lookup key of the damaged-value test, so it must be
    // unique: a search by name stops at the first match.
    const char *name;
    Store store;
    QString section;
    QString key;
    QString defaultValue;  // as get() shows it on empty stores
    QString newValue;      // given to set()
    QString storedText;    // what the store holds after Save
    std::function<QString(const CLumaxisProperties &)> get;
    std::function<void(CLumaxisProperties &, const QString &)> set;
    // Saves the settings group that owns the value, not the whole container, and works through a
    // const reference. The system settings rows therefore call Save on a temporary copy.
    std::function<void(const CLumaxisProperties &)> save;
};

// Shows a double with up to 15 significant digits and no padding, so 500 gives "500" and 2.5 gives
// "2.5". QString::number uses the C locale, which keeps the result the same in the comma-decimal
// test.
QString num(double value)
{
    return QString::number(value, 'g', 15);
}

// Builds an expected default path under the common application data folder. The path is worked out
// at run time because that folder depends on the machine, so no literal could stand in the table.
QString folder(const char *name)
{
    return QDir(GetCommonAppDataFolder()).filePath(QString::fromUtf8(name));
}

// Builds a row for an integer setting. The value serves as both the input and the expected stored
// text, so it fits settings stored as plain decimal digits; the double rows are written out
// because 2.5 is stored as "2.500000". The saver text is pasted into a lambda whose parameter is
// p, which is why the rows mention p there. The member follows "p." and may be a nested path.
#define INT_SETTING(name, store, section, key, def, value, member, saver)                                    \
    SettingCase{name, store, QStringLiteral(section), QStringLiteral(key), QStringLiteral(def),              \
                QStringLiteral(value), QStringLiteral(value),                                                \
                [](const CLumaxisProperties &p) { return QString::number(p.member); },                      \
                [](CLumaxisProperties &p, const QString &v) { p.member = v.toInt(); },                       \
                [](const CLumaxisProperties &p) { saver; }}

// Builds a row for a string setting that is stored unchanged. Unlike in INT_SETTING, the default
// is not wrapped in QStringLiteral, so a row can pass an expression such as QString() or
// folder("Routines").
#define TEXT_SETTING(name, store, section, key, def, value, member, saver)                                   \
    SettingCase{name, store, QStringLiteral(section), QStringLiteral(key), def, QStringLiteral(value),       \
                QStringLiteral(value), [](const CLumaxisProperties &p) { return p.member; },                 \
                [](CLumaxisProperties &p, const QString &v) { p.member = v; },                               \
                [](const CLumaxisProperties &p) { saver; }}

// Returns a fresh table on each call. A new setting added here is picked up by the default,
// save-and-reload and comma-decimal tests without further code.
std::vector<SettingCase> settingCases()
{
    const Store R = Store::Profile;
    const Store C = Store::Config;
    // A new value must differ from its default, or a setting that was never saved would still pass
    // after the reload. The doubles are chosen to be exact in binary: 2.5 survives the
    // single-precision test load, whereas 0.1 would come back as 0.100000001490116. One group may
    // span both stores, as the serial export goes to the config file while its port and speed go
    // to the profile.
    return {
        SettingCase{"test load", R, QStringLiteral("HardnessMeasurementSettings"), QStringLiteral("TestLoadValue"),
                    QStringLiteral("500"), QStringLiteral("2.5"), QStringLiteral("2.500000"),
                    [](const CLumaxisProperties &p) { return num(p.m_HardnessSettings.m_dTestLoad); },
                    [](CLumaxisProperties &p, const QString &v) { p.m_HardnessSettings.m_dTestLoad = v.toDouble(); },
                    [](const CLumaxisProperties &p) { p.m_HardnessSettings.Save(); }},
        INT_SETTING("test load unit", R, "HardnessMeasurementSettings", "TestLoadUnit", "0", "2",
                    m_HardnessSettings.m_nTestLoadUnit, p.m_HardnessSettings.Save()),
        INT_SETTING("test method", R, "HardnessMeasurementSettings", "TestMethod", "0", "1",
                    m_HardnessSettings.m_nTestMethod, p.m_HardnessSettings.Save()),
        INT_SETTING("grid type", R, "PointCount", "GridType", "10", "15",
                    m_PointCountingSettings.m_nGridType, p.m_PointCountingSettings.Save()),
        INT_SETTING("automatic point count", R, "PointCount", "AutoEnable", "1", "0",
                    m_PointCountingSettings.m_nAutoEnable, p.m_PointCountingSettings.Save()),
        INT_SETTING("whole-hit bitplane", R, "PointCount", "WholeCountBitplaneIndex", "0", "3",
                    m_PointCountingSettings.m_nWholeCountBitplaneIndex, p.m_PointCountingSettings.Save()),
        INT_SETTING("half-hit bitplane", R, "PointCount", "HalfCountBitplaneIndex", "1", "4",
                    m_PointCountingSettings.m_nHalfCountBitplaneIndex, p.m_PointCountingSettings.Save()),
        INT_SETTING("bar-code scanner", R, "BarCodeSettings", "UseBarCodeScanner", "0", "1",
                    m_BarCodeSettings.m_bUseBarCodeScanner, p.m_BarCodeSettings.Save()),
        TEXT_SETTING("bar-code field", R, "BarCodeSettings", "FieldName", QString(), "Sample id",
                     m_BarCodeSettings.m_strFieldName, p.m_BarCodeSettings.Save()),
        TEXT_SETTING("bar-code terminator", R, "BarCodeSettings", "TerminationString", QStringLiteral("<CR>"),
                     "<LF>", m_BarCodeSettings.m_strTerminationString, p.m_BarCodeSettings.Save()),
        INT_SETTING("temporary images", C, "VIDEO", "NROFTEMPIMAGES", "3", "5",
                    m_SystemSettings.m_nNrOfTempImages, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("JPEG quality", C, "JPEG", "FILECOMPRESSION", "90", "75",
                    m_SystemSettings.m_nJpegQuality, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("F11 action", C, "HotKey", "Action", "3", "7",
                    m_SystemSettings.m_nHotKeyAction, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("space-bar action", C, "HotKey", "SpaceBarAction", "3", "2",
                    m_SystemSettings.m_nSpaceBarAction, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("right-button action", C, "HotKey", "RightMouseButtonAction", "0", "1",
                    m_SystemSettings.m_nRightMouseButtonAction, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("log mode", C, "Logging", "LogMode", "0", "2",
                    m_SystemSettings.m_nLogMode, CSystemSettings(p.m_SystemSettings).Save()),
        TEXT_SETTING("log file", C, "Logging", "LogFile", folder("LogFile.txt"), "/var/log/lumaxis/log.txt",
                     m_SystemSettings.m_strLogFile, CSystemSettings(p.m_SystemSettings).Save()),
        INT_SETTING("rendering mode", C, "RenderingSettings", "RenderingMode", "0", "1",
                    m_RenderingSettings.m_nRenderingMode, p.m_RenderingSettings.Save()),
        INT_SETTING("decimals", R, "Units", "NoOfDecimals", "2", "4",
                    m_ReportedUnitsSettings.m_nNoOfDecimals, p.m_ReportedUnitsSettings.Save()),
        INT_SETTING("preferred unit", R, "Units", "PreferredUnit", "-1", "1",
                    m_ReportedUnitsSettings.m_nPreferredUnit, p.m_ReportedUnitsSettings.Save()),
        INT_SETTING("serial export", C, "MeasurementSettings", "ExportToCOM", "0", "2",
                    m_ExportToComSettings.m_nExportToCOM, p.m_ExportToComSettings.Save()),
        INT_SETTING("serial port", R, "MeasurementSettings", "ComPort", "1", "3",
                    m_ExportToComSettings.m_RS232Setup.m_nPort, p.m_ExportToComSettings.Save()),
        INT_SETTING("serial speed", R, "MeasurementSettings", "BaudRate", "9600", "19200",
                    m_ExportToComSettings.m_RS232Setup.m_nBaudRate, p.m_ExportToComSettings.Save()),
        SettingCase{"grain radius", R, QStringLiteral("GrainSizeSettings"), QStringLiteral("Radius"),
                    QStringLiteral("40"), QStringLiteral("12.25"), QStringLiteral("12.250000"),
                    [](const CLumaxisProperties &p) { return num(p.m_GrainSizeSettings.m_dRadius); },
                    [](CLumaxisProperties &p, const QString &v) { p.m_GrainSizeSettings.m_dRadius = v.toDouble(); },
                    [](const CLumaxisProperties &p) { p.m_GrainSizeSettings.Save(); }},
        SettingCase{"first bitplane name", R, QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane0"),
                    QStringLiteral(" 1"), QStringLiteral("Ferrite"), QStringLiteral("Ferrite"),
                    [](const CLumaxisProperties &p) { return p.m_BitplaneSettings.GetName(0); },
                    [](CLumaxisProperties &p, const QString &v) { p.m_BitplaneSettings.SetName(0, v); },
                    [](const CLumaxisProperties &p) { p.m_BitplaneSettings.Save(); }},
        SettingCase{"last bitplane name", R, QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane15"),
                    QStringLiteral(" 16"), QStringLiteral("Pores"), QStringLiteral("Pores"),
                    [](const CLumaxisProperties &p) { return p.m_BitplaneSettings.GetName(15); },
                    [](CLumaxisProperties &p, const QString &v) { p.m_BitplaneSettings.SetName(15, v); },
                    [](const CLumaxisProperties &p) { p.m_BitplaneSettings.Save(); }},
        INT_SETTING("pen thickness", R, "EditBitplaneToolsSettings", "PenThickness", "2", "3",
                    m_EditBitplaneToolsSettings.m_nPenThickness, p.m_EditBitplaneToolsSettings.Save()),
        INT_SETTING("eraser thickness", R, "EditBitplaneToolsSettings", "ErasePenThickness", "5", "9",
                    m_EditBitplaneToolsSettings.m_nErasePenThickness, p.m_EditBitplaneToolsSettings.Save()),
        INT_SETTING("line thickness", R, "EditBitplaneToolsSettings", "LineThickness", "2", "4",
                    m_EditBitplaneToolsSettings.m_nLineThickness, p.m_EditBitplaneToolsSettings.Save()),
        TEXT_SETTING("comparison suites folder", C, "DefaultFolders", "ImageComaprisonSuitesFolder",
                     folder("Image Comparison Suites"), "/srv/lab/suites",
                     m_DefaultFoldersSettings.m_strImageComparisonSuitesFolder, p.m_DefaultFoldersSettings.Save()),
        TEXT_SETTING("Word report folder", C, "DefaultFolders", "WordDocumentsTemplatesSystemFolder",
                     folder("Word Report Templates"), "/srv/lab/word",
                     m_DefaultFoldersSettings.m_strWordReportTemplatesFolder, p.m_DefaultFoldersSettings.Save()),
        TEXT_SETTING("Word statistics folder", C, "DefaultFolders", "WordStatisticsDocumentsTemplatesSystemFolder",
                     folder("Word Statistics Templates"), "/srv/lab/statistics",
                     m_DefaultFoldersSettings.m_strWordStatisticsTemplatesFolder, p.m_DefaultFoldersSettings.Save()),
        TEXT_SETTING("Excel report folder", C, "DefaultFolders", "ExcelDocumentsTemplatesSystemFolder",
                     folder("Excel Report Templates"), "/srv/lab/excel",
                     m_DefaultFoldersSettings.m_strExcelReportTemplatesFolder, p.m_DefaultFoldersSettings.Save()),
        TEXT_SETTING("routines folder", C, "DefaultFolders", "RoutinesDocumentsTemplatesSystemFolder",
                     folder("Routines"), "/srv/lab/routines",
                     m_DefaultFoldersSettings.m_strRoutinesFolder, p.m_DefaultFoldersSettings.Save()),
        INT_SETTING("measurement line thickness", R, "MeasurementColorAndStyleSettings", "LineThickness", "1", "3",
                    m_MeasurementColorAndStyleSettings.m_nLineThickness,
                    p.m_MeasurementColorAndStyleSettings.Save()),
        INT_SETTING("measurement font size", R, "MeasurementColorAndStyleSettings", "FontSize", "10", "14",
                    m_MeasurementColorAndStyleSettings.m_nFontSize, p.m_MeasurementColorAndStyleSettings.Save()),
    };
}

// Reads the raw text from the store instead of going through a settings object, so that a wrong
// write and an equally wrong read cannot cancel each other out.
QString storedText(const SettingCase &c)
{
    return c.store == Store::Profile ? profileText(c.section, c.key) : configText(c.section, c.key);
}

// Puts raw text into a store without the checks of the settings classes. It returns void because
// ASSERT_TRUE can only be used in such a function; a failed assertion leaves this function, but
// the calling test carries on.
void writeStored(Store store, const QString &section, const QString &key, const QString &text)
{
    if (store == Store::Profile)
        platform::ProfileStore::instance().writeString(section, key, text);
    else
        ASSERT_TRUE(WriteStringToConfigFile(section, key, text));
}

// Clearing before a test removes leftovers from whatever ran earlier, and clearing after it leaves
// nothing for the next. TearDown runs once the locals of the test body are destroyed, so it also
// removes what a container writes in its destructor.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { settingsstores::clear(); }
    void TearDown() override { settingsstores::clear(); }
};

TEST_F(SettingsTest, EverySettingHasItsDefaultOnEmptyStores)
{
    // Construction loads all the groups. As SetUp has emptied the stores, what get returns here
    // comes from the built-in defaults.
    const CLumaxisProperties properties;
    for (const SettingCase &c : settingCases())
        EXPECT_EQ(c.get(properties), c.defaultValue) << c.name;
}

TEST_F(SettingsTest, EverySettingIsSavedUnderItsKeyAndReadBack)
{
    // The table is built once and used on both sides of the reload, so the values written and the
    // values expected afterwards come from the same rows.
    const std::vector<SettingCase> cases = settingCases();
    {
        // The block ends the life of this container before the reload. Its destructor writes
        // settings back, so the second container sees the stores as a new program start would.
        CLumaxisProperties properties;
        for (const SettingCase &c : cases) {
            // Setting, saving and checking row by row ties a failure to one setting. Rows of the
            // same group save that group repeatedly, which also shows that a later save does not
            // disturb the values set before it.
            c.set(properties, c.newValue);
            c.save(properties);
            EXPECT_EQ(storedText(c), c.storedText) << c.name;
        }
        // The container writes the rendering mode of the start back at exit; everything else stays
        // as saved.
        properties.m_RenderingSettingsAtStart = properties.m_RenderingSettings;
    }
    // Must be constructed after the block above, since loading happens in the constructor and
    // later changes to the stores would not reach it.
    const CLumaxisProperties reloaded;
    for (const SettingCase &c : cases)
        EXPECT_EQ(c.get(reloaded), c.newValue) << c.name;
}

// A value that is not a whole number, or one the program cannot use, gives the default; values
// the program keeps as they are (an unknown hot-key action) stay.
TEST_F(SettingsTest, DamagedValuesGiveDefaults)
{
    // One bad or unusual stored text together with the value that the program must show for it.
    struct Damaged
    {
        // Has to equal the name of a row in settingCases, which supplies the store, section, key
        // and get function.
        const char *settingName;
        QString stored;
        // Written as get returns it and not as it was stored: "25,000000" is expected as "25".
        QString expected;
    };
    // Covers non-numbers, trailing letters, surrounding blanks, values just outside a range and a
    // number too large for a 32-bit int. The two double settings behave differently from the
    // integers: unreadable or non-finite text gives 0 and not their defaults of 500 and 40, and a
    // decimal comma is accepted, so "0,5" loads as 0.5. A grid type of 7 is refused although it
    // lies between allowed values, because the allowed grids form a list and not a range.
    const std::vector<Damaged> cases = {
        {"JPEG quality", QStringLiteral("abc"), QStringLiteral("90")},
        {"JPEG quality", QStringLiteral("0"), QStringLiteral("90")},
        {"JPEG quality", QStringLiteral("101"), QStringLiteral("90")},
        {"JPEG quality", QStringLiteral("12abc"), QStringLiteral("90")},
        {"JPEG quality", QStringLiteral(" 80 "), QStringLiteral("80")},
        {"JPEG quality", QStringLiteral("99999999999"), QStringLiteral("90")},
        {"temporary images", QStringLiteral("-1"), QStringLiteral("3")},
        {"log mode", QStringLiteral("9"), QStringLiteral("0")},
        {"log mode", QString(), QStringLiteral("0")},
        {"F11 action", QStringLiteral("5"), QStringLiteral("5")},
        {"F11 action", QStringLiteral("five"), QStringLiteral("3")},
        {"test load unit", QStringLiteral("3"), QStringLiteral("0")},
        {"test load unit", QStringLiteral("-1"), QStringLiteral("0")},
        {"test method", QStringLiteral("2"), QStringLiteral("0")},
        {"test load", QStringLiteral("heavy"), QStringLiteral("0")},
        {"test load", QStringLiteral("0,5"), QStringLiteral("0.5")},
        {"test load", QStringLiteral("nan"), QStringLiteral("0")},
        {"grain radius", QStringLiteral("abc"), QStringLiteral("0")},
        {"grain radius", QStringLiteral("25,000000"), QStringLiteral("25")},
        {"grain radius", QStringLiteral("inf"), QStringLiteral("0")},
        {"decimals", QStringLiteral("-1"), QStringLiteral("2")},
        {"decimals", QStringLiteral("99"), QStringLiteral("2")},
        {"decimals", QStringLiteral("two"), QStringLiteral("2")},
        {"preferred unit", QStringLiteral("6"), QStringLiteral("-1")},
        {"preferred unit", QStringLiteral("-2"), QStringLiteral("-1")},
        {"serial export", QStringLiteral("3"), QStringLiteral("0")},
        {"serial speed", QStringLiteral("fast"), QStringLiteral("9600")},
        {"serial speed", QStringLiteral("57600"), QStringLiteral("57600")},
        {"pen thickness", QStringLiteral("0"), QStringLiteral("2")},
        {"eraser thickness", QStringLiteral("21"), QStringLiteral("5")},
        {"grid type", QStringLiteral("7"), QStringLiteral("10")},
        {"whole-hit bitplane", QStringLiteral("16"), QStringLiteral("0")},
        {"half-hit bitplane", QStringLiteral("-1"), QStringLiteral("1")},
        {"measurement font size", QStringLiteral("100"), QStringLiteral("10")},
        {"rendering mode", QStringLiteral("x"), QStringLiteral("0")},
        {"rendering mode", QStringLiteral("2"), QStringLiteral("2")},
    };
    const std::vector<SettingCase> settings = settingCases();
    // Finds the table row for a damaged value, or returns end() if the name is unknown. Wrapping
    // the names in QLatin1String compares their characters; comparing the const char pointers
    // would compare addresses.
    auto settingOf = [&settings](const Damaged &d) {
        return std::find_if(settings.begin(), settings.end(), [&d](const SettingCase &c) {
            return QLatin1String(c.name) == QLatin1String(d.settingName);
        });
    };
    // Rounds of one damaged value per setting, so each round starts the program once.
    std::vector<bool> done(cases.size(), false);
    // Each pass takes the first unused value of every setting still waiting. JPEG quality has six
    // values, the most of any setting, so six passes store something; a seventh finds nothing,
    // leaves more false and ends the loop.
    for (bool more = true; more;) {
        more = false;
        // The container of the previous round wrote its settings back when it was destroyed, so
        // the stores have to be emptied to start from the defaults again.
        settingsstores::clear();
        QStringList inRound;
        std::vector<size_t> round;
        for (size_t i = 0; i < cases.size(); ++i) {
            const QString name = QString::fromUtf8(cases[i].settingName);
            // Two values of one setting share a key, and the second would overwrite the first
            // before it was loaded. The second therefore waits for a later round.
            if (done[i] || inRound.contains(name))
                continue;
            const auto setting = settingOf(cases[i]);
            // Stops the test on a misspelled setting name, before the end iterator would be
            // dereferenced in the next statement.
            ASSERT_NE(setting, settings.end()) << cases[i].settingName;
            writeStored(setting->store, setting->section, setting->key, cases[i].stored);
            inRound.append(name);
            // Remembers the index so that, after loading, the checks cover exactly the values
            // stored in this round.
            round.push_back(i);
            done[i] = true;
            more = true;
        }
        // Constructed after all the writes of the round, because the stored texts are read and
        // validated during construction. It is destroyed at the end of the pass, before the next
        // clear.
        CLumaxisProperties properties;
        for (size_t i : round) {
            const Damaged &d = cases[i];
            EXPECT_EQ(settingOf(d)->get(properties), d.expected)
                << d.settingName << " stored as '" << qPrintable(d.stored) << "'";
        }
    }
}

// Writes under spellings that differ in case from those in the table, such as "jpeg" for "JPEG"
// and "noofdecimals" for "NoOfDecimals". One setting from each store is used, since the two stores
// do their own name matching.
TEST_F(SettingsTest, NamesOfKeysAndSectionsCompareWithoutCase)
{
    ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("jpeg"), QStringLiteral("FileCompression"), 40));
    platform::ProfileStore::instance().writeString(QStringLiteral("units"), QStringLiteral("noofdecimals"),
                                                   QStringLiteral("5"));
    // A settings group loads itself when default-constructed, so a single group can be tested
    // without the container.
    const CSystemSettings system;
    const CReportedUnitsSettings units;
    EXPECT_EQ(system.m_nJpegQuality, 40);
    EXPECT_EQ(units.m_nNoOfDecimals, 5);
}

// The three keys are first written to the profile alone, and the system settings must fall back to
// them while the config file has no such keys. Once saved, the config file takes precedence.
TEST_F(SettingsTest, HotKeysOfAnOlderProfileAreTakenOverUntilConfigNamesThem)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeInt(QStringLiteral("HotKey"), QStringLiteral("Action"), 7);
    profile.writeInt(QStringLiteral("HotKey"), QStringLiteral("SpaceBarAction"), 4);
    profile.writeInt(QStringLiteral("HotKey"), QStringLiteral("RightMouseButtonAction"), 1);
    {
        CSystemSettings settings;
        EXPECT_EQ(settings.m_nHotKeyAction, 7);
        EXPECT_EQ(settings.m_nSpaceBarAction, 4);
        EXPECT_EQ(settings.m_nRightMouseButtonAction, 1);
        // Changes one of the three actions, so that the checks below can tell an edited value from
        // one that was merely carried over.
        settings.m_nHotKeyAction = 2;
        settings.Save();
    }
    EXPECT_EQ(configText(QStringLiteral("HotKey"), QStringLiteral("Action")), QStringLiteral("2"));
    // Save writes the whole group, so the untouched space-bar action of 4 moves from the profile
    // to the config file as well.
    EXPECT_EQ(configText(QStringLiteral("HotKey"), QStringLiteral("SpaceBarAction")), QStringLiteral("4"));
    // A new object must show 2 from the config file and not the 7 that was written to the profile
    // above.
    EXPECT_EQ(CSystemSettings().m_nHotKeyAction, 2);
}

// First checks the rounding on load, then the conversion to grams for the three known units and
// for two numbers that are not units.
TEST_F(SettingsTest, TestLoadIsKeptAtSinglePrecisionAndConvertedToGrams)
{
    platform::ProfileStore::instance().writeString(QStringLiteral("HardnessMeasurementSettings"),
                                                   QStringLiteral("TestLoadValue"), QStringLiteral("0.1"));
    const double load = CHardnessSettings().m_dTestLoad;
    // Exact comparison is intended: the text 0.1 must pass through a float before it is widened to
    // double. Reading it straight into a double would give a different number and fail here.
    EXPECT_EQ(load, double(0.1f));
    EXPECT_NEAR(load, 0.100000001490116, 1e-15);

    struct Case
    {
        double load;
        int unit;
        // A result of -1 marks a unit outside the three known ones, which callers must not take
        // for a load.
        double grams;
    };
    // Kilogram-force is multiplied by 1000, so 0.5 gives 500 grams. Newtons are divided by
    // standard gravity first: 10 / 9.80665 is about 1.0197 kilograms-force, or 1019.716 grams.
    const Case cases[] = {
        {250, CHardnessSettings::UnitGramForce, 250},
        {0.5, CHardnessSettings::UnitKilogramForce, 500},
        {10, CHardnessSettings::UnitNewton, 1019.7162129779283}, // 10 N / 9.80665 m/s²
        {10, 3, -1},
        {10, -1, -1},
    };
    CHardnessSettings settings;
    for (const Case &c : cases) {
        // The members are assigned directly, and the conversion uses their current values; neither
        // a save nor a reload is needed in between.
        settings.m_dTestLoad = c.load;
        settings.m_nTestLoadUnit = c.unit;
        EXPECT_DOUBLE_EQ(settings.GetTestLoadInGrams(), c.grams) << c.load << " in unit " << c.unit;
    }
}

// Under a language that writes a decimal comma every setting is stored as in the C locale and reads
// back: the stores mean the same on every workstation.
TEST_F(SettingsTest, EverySettingIsStoredInTheCFormAndReadBackUnderACommaDecimalLanguage)
{
    // A named local, so that it lives to the end of the test and covers saving, reloading and the
    // final radius check. An unnamed temporary would be gone after this statement.
    CommaDecimalLocale german;
    const std::vector<SettingCase> cases = settingCases();
    {
        CLumaxisProperties properties;
        for (const SettingCase &c : cases) {
            c.set(properties, c.newValue);
            c.save(properties);
            EXPECT_EQ(storedText(c), c.storedText) << c.name;
        }
        // Without this the destructor would write back the rendering mode 0 loaded at the start,
        // and the reload below would find 0 where the table expects 1.
        properties.m_RenderingSettingsAtStart = properties.m_RenderingSettings;
    }
    const CLumaxisProperties reloaded;
    for (const SettingCase &c : cases)
        EXPECT_EQ(c.get(reloaded), c.newValue) << c.name;

    // Repeats the check on a standalone group, outside the container: the stored radius must be
    // "2.500000" with a point, not "2,500000".
    CGrainSizeSettings settings;
    settings.m_dRadius = 2.5;
    settings.Save();
    EXPECT_EQ(profileText(QStringLiteral("GrainSizeSettings"), QStringLiteral("Radius")), QStringLiteral("2.500000"));
}

// Indexes count from 0 but names from 1. The default name is a blank followed by index + 1, and
// the display name appends that number in parentheses, so index 2 gives " 3" and " 3(3)".
TEST_F(SettingsTest, BitplaneNamesHaveDefaultAndDisplayNames)
{
    CBitplaneSettings names;
    for (int i = 0; i < CBitplaneSettings::kCount; ++i)
        EXPECT_EQ(names.GetName(i), QStringLiteral(" %1").arg(i + 1));
    EXPECT_EQ(names.GetDisplayName(2), QStringLiteral(" 3(3)"));
    EXPECT_EQ(CBitplaneSettings::GetDefaultName(15), QStringLiteral(" 16"));

    names.SetName(4, QStringLiteral("Pearlite"));
    // Valid indexes are 0 to 15. SetName ignores others without reporting an error, so the two
    // calls around the valid range must leave the names as they were.
    names.SetName(16, QStringLiteral("ignored"));
    names.SetName(-1, QStringLiteral("ignored"));
    EXPECT_EQ(names.GetDisplayName(4), QStringLiteral("Pearlite(5)"));
    // Takes the neighbours on both sides of the range and one far value. The three getters answer
    // with an empty string instead of reading outside the names.
    for (int outside : {-1, 16, 1000}) {
        EXPECT_EQ(names.GetName(outside), QString()) << outside;
        EXPECT_EQ(names.GetDisplayName(outside), QString()) << outside;
        EXPECT_EQ(CBitplaneSettings::GetDefaultName(outside), QString()) << outside;
    }

    CBitplaneSettings copy = names;
    EXPECT_EQ(copy.GetName(4), QStringLiteral("Pearlite"));
}

// Assignment copies the quality, log mode and password but leaves the target's log file and its
// m_bSaveCalibrations alone. Copy construction differs: the "log file" row of the table saves
// through a copied object and relies on the path coming along.
TEST_F(SettingsTest, SystemSettingsAssignmentKeepsTheLogFile)
{
    CSystemSettings source;
    source.m_nJpegQuality = 55;
    source.m_nLogMode = 2;
    source.m_strLogFile = QStringLiteral("/elsewhere/log.txt");
    source.m_bSaveCalibrations = 0;
    source.SetPassword(QStringLiteral("Secret"));

    CSystemSettings target;
    // Taken before the assignment, as the test must compare with the target's own path and not
    // with a value read afterwards.
    const QString logFile = target.m_strLogFile;
    target = source;
    EXPECT_EQ(target.m_nJpegQuality, 55);
    EXPECT_EQ(target.m_nLogMode, 2);
    EXPECT_TRUE(target.PasswordMatches(QStringLiteral("Secret")));
    EXPECT_EQ(target.m_strLogFile, logFile);
    // The source was set to 0 above, so the 1 found here shows that the target kept its own value.
    EXPECT_EQ(target.m_bSaveCalibrations, 1);
}

// The measurement library holds the current unit and decimals itself. Constructing the group from
// the stores and assigning to it both pass the values on, while copy construction does not.
TEST_F(SettingsTest, ReportedUnitsAreHandedToTheMeasurementLibrary)
{
    platform::ProfileStore::instance().writeInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), 1);
    platform::ProfileStore::instance().writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 3);
    CReportedUnitsSettings units;
    EXPECT_EQ(BrevmoorDLL_GetUnit(), 1);
    EXPECT_EQ(BrevmoorDLL_GetDecimals(), 3);

    // This is copy construction despite the equals sign, so the library still reports unit 1 after
    // the edit. The assignment to units further down is what changes it to 4 with 0 decimals.
    CReportedUnitsSettings edited = units;
    edited.m_nPreferredUnit = 4;
    edited.m_nNoOfDecimals = 0;
    EXPECT_EQ(BrevmoorDLL_GetUnit(), 1) << "an edited copy changes nothing until it is assigned";
    units = edited;
    EXPECT_EQ(BrevmoorDLL_GetUnit(), 4);
    EXPECT_EQ(BrevmoorDLL_GetDecimals(), 0);
}

// Merely loading this group fills in the config file: if a folder has no entry, its default path
// is written there, with no call to Save.
TEST_F(SettingsTest, DefaultFoldersAreWrittenToConfigWhenRead)
{
    // The object is not used again; constructing it is the action under test.
    const CDefaultFoldersSettings folders;
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("ImageComaprisonSuitesFolder")),
              folder("Image Comparison Suites"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("WordDocumentsTemplatesSystemFolder")),
              folder("Word Report Templates"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"),
                         QStringLiteral("WordStatisticsDocumentsTemplatesSystemFolder")),
              folder("Word Statistics Templates"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("ExcelDocumentsTemplatesSystemFolder")),
              folder("Excel Report Templates"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("RoutinesDocumentsTemplatesSystemFolder")),
              folder("Routines"));
}

// Settings are values: a copy that is edited and dropped (a page left with Cancel) writes nothing.
TEST_F(SettingsTest, AnEditedCopyWritesNothingUntilSaved)
{
    // Must come before the snapshot, because loading writes the default folders to the config file
    // and would otherwise count as a change. It also outlives the checks, since its destructor
    // writes to the stores.
    const CLumaxisProperties properties;
    const QByteArray configBefore = settingsstores::configBytes();
    {
        // The edited copies live in this block, so the checks after it also show that destroying a
        // copy writes nothing.
        CSystemSettings system = properties.m_SystemSettings;
        system.m_nJpegQuality = 10;
        CHardnessSettings hardness = properties.m_HardnessSettings;
        hardness.m_nTestMethod = 1;
        CPointCountingSettings points = properties.m_PointCountingSettings;
        points.SetGridType(20);
        CBarCodeSettings barCode = properties.m_BarCodeSettings;
        barCode.m_strFieldName = QStringLiteral("Name");
        CDefaultFoldersSettings folders = properties.m_DefaultFoldersSettings;
        folders.m_strRoutinesFolder = QStringLiteral("/tmp");
        // Confirms that the edits really changed the copies, without which the unchanged stores
        // would prove nothing.
        EXPECT_NE(hardness, properties.m_HardnessSettings);
        EXPECT_NE(folders, properties.m_DefaultFoldersSettings);
    }
    // The byte comparison covers the groups kept in the config file. For the profile, the absent
    // keys are enough, because loading does not write defaults for these settings.
    EXPECT_EQ(settingsstores::configBytes(), configBefore);
    EXPECT_EQ(profileText(QStringLiteral("HardnessMeasurementSettings"), QStringLiteral("TestMethod")), kMissing);
    EXPECT_EQ(profileText(QStringLiteral("PointCount"), QStringLiteral("GridType")), kMissing);
    EXPECT_EQ(profileText(QStringLiteral("BarCodeSettings"), QStringLiteral("FieldName")), kMissing);
}

// Changes one value in each group, calls Save once and looks at the stores while the container is
// still alive. Hardness, point counting and the default folders must be left out.
TEST_F(SettingsTest, SaveWritesAllButHardnessPointCountingFoldersAndTheStartRendering)
{
    // Not placed in an inner block on purpose: the destructor writes the three groups that Save
    // leaves out, so the checks have to run before it.
    CLumaxisProperties properties;
    properties.m_SystemSettings.m_nJpegQuality = 61;
    properties.m_RenderingSettings.m_nRenderingMode = 1;
    properties.m_ReportedUnitsSettings.m_nNoOfDecimals = 6;
    properties.m_ExportToComSettings.m_nExportToCOM = 1;
    properties.m_GrainSizeSettings.m_dRadius = 7;
    properties.m_BitplaneSettings.SetName(1, QStringLiteral("Carbides"));
    properties.m_EditBitplaneToolsSettings.m_nLineThickness = 8;
    properties.m_MeasurementColorAndStyleSettings.m_nEndBarLength = 33;
    properties.m_BarCodeSettings.m_bUseBarCodeScanner = 1;
    properties.m_HardnessSettings.m_nTestMethod = 1;
    properties.m_PointCountingSettings.SetGridType(20);
    properties.m_DefaultFoldersSettings.m_strRoutinesFolder = QStringLiteral("/srv/routines");

    properties.Save();

    EXPECT_EQ(configText(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION")), QStringLiteral("61"));
    EXPECT_EQ(configText(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode")), QStringLiteral("1"));
    EXPECT_EQ(profileText(QStringLiteral("Units"), QStringLiteral("NoOfDecimals")), QStringLiteral("6"));
    EXPECT_EQ(configText(QStringLiteral("MeasurementSettings"), QStringLiteral("ExportToCOM")), QStringLiteral("1"));
    EXPECT_EQ(profileText(QStringLiteral("GrainSizeSettings"), QStringLiteral("Radius")), QStringLiteral("7.000000"));
    EXPECT_EQ(profileText(QStringLiteral("BitplaneNames"), QStringLiteral("Bitplane1")), QStringLiteral("Carbides"));
    EXPECT_EQ(profileText(QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("LineThickness")),
              QStringLiteral("8"));
    EXPECT_EQ(profileText(QStringLiteral("MeasurementColorAndStyleSettings"), QStringLiteral("EndBarLength")),
              QStringLiteral("33"));
    EXPECT_EQ(profileText(QStringLiteral("BarCodeSettings"), QStringLiteral("UseBarCodeScanner")), QStringLiteral("1"));

    EXPECT_EQ(profileText(QStringLiteral("HardnessMeasurementSettings"), QStringLiteral("TestMethod")), kMissing);
    EXPECT_EQ(profileText(QStringLiteral("PointCount"), QStringLiteral("GridType")), kMissing);
    // Compares for inequality instead of with kMissing, because loading the folders has already
    // written the default path under this key.
    EXPECT_NE(configText(QStringLiteral("DefaultFolders"), QStringLiteral("RoutinesDocumentsTemplatesSystemFolder")),
              QStringLiteral("/srv/routines"));
}

// Complements the Save test: the groups that Save leaves out must reach the stores on destruction,
// and the rendering mode must return to its value at loading.
TEST_F(SettingsTest, ExitWritesEverySettingAndTheRenderingModeOfTheStart)
{
    // Gives the container a known mode to remember. The stored text then goes from 0 to 1 on Save
    // and back to 0 on destruction.
    ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode"), 0));
    {
        // The closing brace of this block stands for the program's exit; the checks after it see
        // what the destructor wrote.
        CLumaxisProperties properties;
        // Start-up falls back to GDI drawing; the system settings sheet then saves with OK.
        properties.m_RenderingSettings.m_nRenderingMode = 1;
        properties.m_HardnessSettings.m_nTestMethod = 1;
        properties.m_PointCountingSettings.SetGridType(20);
        properties.m_DefaultFoldersSettings.m_strRoutinesFolder = QStringLiteral("/srv/routines");
        properties.m_SystemSettings.m_nNrOfTempImages = 9;
        properties.Save();
        EXPECT_EQ(configText(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode")), QStringLiteral("1"));
    }
    // The changed mode 1 counts for one session: the destructor writes m_RenderingSettingsAtStart,
    // which still holds the 0 loaded at the beginning.
    EXPECT_EQ(configText(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode")), QStringLiteral("0"));
    EXPECT_EQ(profileText(QStringLiteral("HardnessMeasurementSettings"), QStringLiteral("TestMethod")),
              QStringLiteral("1"));
    EXPECT_EQ(profileText(QStringLiteral("PointCount"), QStringLiteral("GridType")), QStringLiteral("20"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("RoutinesDocumentsTemplatesSystemFolder")),
              QStringLiteral("/srv/routines"));
    EXPECT_EQ(configText(QStringLiteral("VIDEO"), QStringLiteral("NROFTEMPIMAGES")), QStringLiteral("9"));
}

// The setters return 1 when they accept a value and 0 when they refuse it. A refusal leaves the
// member unchanged.
TEST_F(SettingsTest, PointCountingSettersRefuseValuesOutsideTheirLists)
{
    CPointCountingSettings settings;
    for (int grid : {4, 5, 6, 8, 10, 15, 20})
        EXPECT_EQ(settings.SetGridType(grid), 1) << grid;
    for (int grid : {0, 7, 9, 21, -4})
        EXPECT_EQ(settings.SetGridType(grid), 0) << grid;
    // The last accepted grid was 20, and none of the five refused values that followed may have
    // replaced it.
    EXPECT_EQ(settings.m_nGridType, 20);

    // Uses the edges of the bitplane range: 15 and 0 are accepted, 16 and -1 are refused. The
    // members checked below must therefore hold 15 and 0.
    EXPECT_EQ(settings.SetWholeCountBitplane(15), 1);
    EXPECT_EQ(settings.SetWholeCountBitplane(16), 0);
    EXPECT_EQ(settings.SetHalfCountBitplane(-1), 0);
    EXPECT_EQ(settings.SetHalfCountBitplane(0), 1);
    EXPECT_EQ(settings.SetAutoEnable(0), 1);
    EXPECT_EQ(settings.m_nWholeCountBitplaneIndex, 15);
    EXPECT_EQ(settings.m_nHalfCountBitplaneIndex, 0);
    EXPECT_EQ(settings.m_nAutoEnable, 0);

    // Starts from the defaults, as the settings above were never saved, so its grid type is 10 and
    // not 20. The equality after Assign therefore comes from the copying.
    CPointCountingSettings other;
    other.Assign(settings);
    EXPECT_EQ(other, settings);
}

} // namespace

/*
 * Checks how numbers are read from settings texts and written back, first on plain strings, then
 * through the config file and the profile store. Whole numbers are read strictly, so anything left
 * over after the digits is a failure, while reals take the longest usable start of the text. The
 * last test writes to both stores and therefore clears up in both.
 */
#include "libs/util/SettingsValues.h"

#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TEST(SettingsValuesTest, WholeNumbers)
{
    struct Case
    {
        const char *text;
        bool ok;
        int value;
    };
    // Both ends of the int range are accepted, and 2147483648, one past the upper end, fails
    // instead of wrapping round.
    const Case cases[] = {
        {"0", true, 0},           {"42", true, 42},         {" -7 ", true, -7},
        {"+3", true, 3},          {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
        {"", false, 0},           {"  ", false, 0},         {"-", false, 0},
        {"12abc", false, 0},      {"abc", false, 0},        {"3.5", false, 0},
        {"0x10", false, 0},       {"1 2", false, 0},
    };
    for (const Case &c : cases) {
        // No case expects -999, so a parse that reports success without storing a value is
        // noticed.
        int value = -999;
        EXPECT_EQ(settingsvalues::parseWholeNumber(QString::fromUtf8(c.text), &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(SettingsValuesTest, RealsReadLikeTheCLibraryAndWriteWithADecimalPoint)
{
    struct Case
    {
        const char *text;
        double value;
    };
    // A comma serves as the decimal sign, and reading stops at the second one: "1,5,6" gives 1.5.
    // Texts for infinity and not-a-number give 0, so no such value gets into a calculation.
    const Case cases[] = {
        {"500", 500},         {"500.000000", 500}, {" 2.5", 2.5},  {"0,500000", 0.5},
        {"1.5kg", 1.5},       {"abc", 0},          {"", 0},        {"nan", 0},
        {"inf", 0},           {"-3.25", -3.25},    {"1e3", 1000},  {"1,5,6", 1.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(settingsvalues::parseReal(QString::fromUtf8(c.text)), c.value) << c.text;

    EXPECT_EQ(settingsvalues::formatReal(500), QStringLiteral("500.000000"));
    EXPECT_EQ(settingsvalues::formatReal(0.1f), QStringLiteral("0.100000"));
    EXPECT_EQ(settingsvalues::formatReal(-2.5), QStringLiteral("-2.500000"));
}

TEST(SettingsValuesTest, IntegersOutsideTheirRangeGiveTheDefault)
{
    QFile::remove(GetConfigFilePath());
    const QString section = QStringLiteral("SettingsValuesTest");
    const QString key = QStringLiteral("Value");
    struct Case
    {
        const char *stored;
        int expected;
    };
    // The default 7 differs from both limits, which shows that a value out of range is replaced,
    // not clamped: 0 gives 7 and not 1, 11 gives 7 and not 10.
    const Case cases[] = {{"5", 5}, {"1", 1}, {"10", 10}, {"0", 7}, {"11", 7}, {"x", 7}, {"", 7}};
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteStringToConfigFile(section, key, QString::fromUtf8(c.stored)));
        EXPECT_EQ(settingsvalues::configInt(section, key, 7, 1, 10), c.expected) << c.stored;
        platform::ProfileStore::instance().writeString(section, key, QString::fromUtf8(c.stored));
        EXPECT_EQ(settingsvalues::profileInt(section, key, 7, 1, 10), c.expected) << c.stored;
    }
    EXPECT_EQ(settingsvalues::configInt(section, QStringLiteral("Missing"), 7, 1, 10), 7);
    EXPECT_EQ(settingsvalues::profileInt(section, QStringLiteral("Missing"), 7, 1, 10), 7);
    platform::ProfileStore::instance().removeSection(section);
    QFile::remove(GetConfigFilePath());
}

} // namespace

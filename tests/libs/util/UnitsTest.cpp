/*
 * Checks the length units: recognising them in texts, naming them, converting values between them,
 * the preferred unit and the range a calibration may have. Unit types are plain ints, so several
 * tests also pass numbers that name no unit and expect them to behave like the unknown unit. The
 * preferred unit and the default locale are shared by the whole process, and the tests that change
 * them put them back.
 */
#include "libs/util/Units.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Clears the preferred unit when the test's scope ends, also after a failed assertion, so that
// later tests start without one.
struct UnitsGuard
{
    ~UnitsGuard() { Units::SetPrefferedUnit(Units::Unknown); }
};

TEST(Units, UnitTypeOfTexts)
{
    const struct
    {
        // The micro sign U+00B5 and the Greek letter mu U+03BC look alike but are different
        // characters, and both must be recognised. Case and surrounding spaces do not matter.
        const char16_t *text;
        int type;
    } cases[] = {
        {u"\u00B5m", Units::Micrometre}, {u"\u03BCm", Units::Micrometre}, {u"um", Units::Micrometre},
        {u"Microns", Units::Micrometre}, {u"mm", Units::Millimetre},      {u"MM", Units::Millimetre},
        {u"m", Units::Metre},            {u"thou", Units::Thou},          {u"mil", Units::Thou},
        {u"inch", Units::Inch},          {u"in", Units::Inch},            {u"cm", Units::Centimetre},
        {u" mm ", Units::Millimetre},    {u"pixels", Units::Unknown},     {u"pixel", Units::Unknown},
        {u"", Units::Unknown},           {u"km", Units::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Units::GetUnitType(QString::fromUtf16(c.text)), c.type) << QString::fromUtf16(c.text).toStdString();
}

TEST(Units, NamesAndReportUnits)
{
    EXPECT_EQ(Units::GetUnitName(Units::Micrometre), QStringLiteral("\u00B5m"));
    EXPECT_EQ(Units::GetReportUnit(Units::Millimetre, 1), QStringLiteral("mm"));
    EXPECT_EQ(Units::GetReportUnit(Units::Micrometre, 2), QStringLiteral("\u00B5m\u00B2"));
    EXPECT_EQ(Units::GetReportUnit(Units::Inch, 3), QStringLiteral("inch\u00B3"));
    EXPECT_TRUE(Units::GetReportUnit(Units::Unknown, 1).isEmpty());
    EXPECT_TRUE(Units::GetUnitName(6).isEmpty());
    // Every type's name reads back as that type.
    for (int type = 0; type < Units::TypeCount; ++type)
        EXPECT_EQ(Units::GetUnitType(Units::GetUnitName(type)), type);
}

TEST(Units, ConvertsLengthsAndAreas)
{
    const struct
    {
        double value;
        int from;
        int to;
        // The length factor is raised to this power. One millimetre is 1000 micrometres, so an
        // area (2) scales by 1000 * 1000 = 1e6, and 10 counts per millimetre (-1) become 10 / 1000
        // = 0.01 per micrometre.
        int power;
        double expected;
    } cases[] = {
        {1.0, Units::Millimetre, Units::Micrometre, 1, 1000.0},
        {250.0, Units::Micrometre, Units::Millimetre, 1, 0.25},
        {1.0, Units::Inch, Units::Thou, 1, 1000.0},
        {1.0, Units::Thou, Units::Micrometre, 1, 25.4},
        {2.0, Units::Centimetre, Units::Millimetre, 1, 20.0},
        {1.0, Units::Metre, Units::Millimetre, 1, 1000.0},
        {1.0, Units::Millimetre, Units::Micrometre, 2, 1.0e6},
        {2500.0, Units::Micrometre, Units::Millimetre, 2, 0.0025},
        // Counts per length scale the other way.
        {10.0, Units::Millimetre, Units::Micrometre, -1, 0.01},
    };
    // The tolerance is relative for results above 1 and absolute below: 1e-6 for the result 1e6,
    // but 1e-12 for 0.0025.
    for (const auto &c : cases)
        EXPECT_NEAR(Units::ConvertValue(c.value, c.from, c.to, c.power), c.expected, 1e-12 * std::max(1.0, c.expected));
}

TEST(Units, UnknownUnitsAreNotConverted)
{
    // With an unknown unit on either side, or a number such as 17 that names none, the value comes
    // back unchanged, so the caller cannot tell from the result that nothing was converted.
    EXPECT_EQ(Units::ConvertValue(5.0, Units::Unknown, Units::Millimetre, 1), 5.0);
    EXPECT_EQ(Units::ConvertValue(5.0, Units::Millimetre, Units::Unknown, 1), 5.0);
    EXPECT_EQ(Units::ConvertValue(5.0, 17, Units::Millimetre, 1), 5.0);
    // An unknown unit has the factor 0, so code that divides by the factor must check for it
    // first.
    EXPECT_EQ(Units::MicrometresPerUnit(Units::Unknown), 0.0);
}

TEST(Units, PreferredUnit)
{
    UnitsGuard guard;
    EXPECT_EQ(Units::GetPrefferedUnit(), Units::Unknown);
    EXPECT_EQ(Units::GetPrefferedUnit(Units::Micrometre), Units::Micrometre);
    Units::SetPrefferedUnit(Units::Millimetre);
    EXPECT_EQ(Units::GetPrefferedUnit(Units::Micrometre), Units::Millimetre);
    // An unknown unit stays unknown whatever is preferred.
    EXPECT_EQ(Units::GetPrefferedUnit(Units::Unknown), Units::Unknown);
    // A number that names no unit clears the preference; the millimetres set before do not stay.
    Units::SetPrefferedUnit(42);
    EXPECT_EQ(Units::GetPrefferedUnit(), Units::Unknown);
}

TEST(Units, ValueToStringUsesTheLocaleAndClampsDecimals)
{
    // A default-constructed QLocale takes the current default, which is put back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Units::ValueToString(3.14159, 2), QStringLiteral("3,14"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Units::ValueToString(3.14159, 1), QStringLiteral("3.1"));
    // Minus three decimals are taken as none, and 2.5 is then rounded up to 3.
    EXPECT_EQ(Units::ValueToString(2.5, -3), QStringLiteral("3"));
    QLocale::setDefault(previous);
}

} // namespace

// Every calibration (the image's, a measurement's, a device's, a file's) takes values of one range:
// wide enough for any optics, narrow enough that products and quotients of two such values, and
// the areas and volumes measured with them, stay finite.
TEST(Units, CalibrationsLieWithinOneRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        // Both limits belong to the range; the values just outside them, 0.99e-12 and 1.01e12, do
        // not.
        bool valid;
    } cases[] = {{1.0, true}, {0.3225, true}, {1e-12, true}, {1e12, true}, {0.99e-12, false}, {1.01e12, false},
                 {1e300, false}, {1e-300, false}, {0.0, false}, {-1.0, false}, {inf, false}, {std::nan(""), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Units::IsValidCalibration(c.value), c.valid);
    }
    // The worst a calibrated image can give: its largest side, squared and cubed, at the largest
    // value divided by the smallest.
    const double worst = 30000.0 * Units::MaxCalibration / Units::MinCalibration;
    // The quotient is about 30000 * 1e12 / 1e-12 = 3e28 and its cube about 2.7e85, far below the
    // largest double of about 1.8e308. Widening the calibration range uses up this margin with the
    // third power.
    EXPECT_TRUE(std::isfinite(worst * worst * worst));
}

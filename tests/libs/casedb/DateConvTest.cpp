/*
 * Checks how CDateConv turns typed text into a date or date-time under different user locales. A
 * table test parses text under a temporary default locale and compares the result with an ISO
 * string. A second test reuses one converter across several calls, so what a call leaves behind is
 * visible to the next checks.
 */
#include "libs/casedb/DateConv.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// The user's locale for one test.
struct LocaleScope
{
    // QLocale() yields the current default, and the member initialiser runs before the body, so
    // the old default is saved before it is replaced.
    explicit LocaleScope(const QLocale &locale)
        : m_previous(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(m_previous); }
    QLocale m_previous;
};

TEST(DateConvTest, ReadsIsoDatesAndTheLocalesShortDate)
{
    struct Row
    {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *text;
        const char *expected; // "" when the text is no date
    };
    // The same digits can be valid or not depending on locale: "15/3/2024" fails for the United
    // States, where 15 would be the month. Two-digit years get a century: 24 gives 2024, 45 gives
    // 1945. "2024-02-30" has the ISO form but names no real day.
    const Row rows[] = {
        {QLocale::German, QLocale::Germany, "2024-03-15", "2024-03-15"},
        {QLocale::German, QLocale::Germany, "1.1.2024", "2024-01-01"},
        {QLocale::German, QLocale::Germany, "02.02.2024", "2024-02-02"},
        {QLocale::German, QLocale::Germany, "15.03.24", "2024-03-15"},
        {QLocale::German, QLocale::Germany, "15.03.45", "1945-03-15"},
        {QLocale::English, QLocale::UnitedStates, "3/15/2024", "2024-03-15"},
        {QLocale::English, QLocale::UnitedStates, "3/15/24", "2024-03-15"},
        {QLocale::English, QLocale::UnitedStates, "15/3/2024", ""},
        {QLocale::English, QLocale::UnitedKingdom, "15/03/2024", "2024-03-15"},
        {QLocale::Swedish, QLocale::Sweden, "2024-3-5", "2024-03-05"},
        {QLocale::German, QLocale::Germany, " 2024-03-15 ", "2024-03-15"},
        {QLocale::German, QLocale::Germany, "2024-02-30", ""},
        {QLocale::German, QLocale::Germany, "12", ""},
        {QLocale::German, QLocale::Germany, "", ""},
        {QLocale::German, QLocale::Germany, "today", ""},
    };
    for (const Row &row : rows) {
        // Declared inside the loop, so the previous default is back before the next row sets its
        // own.
        LocaleScope scope(QLocale(row.language, row.territory));
        CDateConv conversion;
        const int read = conversion.ParseDateTime(QString::fromLatin1(row.text), CDateConv::DateValueOnly, CDateConv::UserDefaultLocale);
        const QString expected = QString::fromLatin1(row.expected);
        EXPECT_EQ(read != 0, !expected.isEmpty()) << row.text;
        if (read) {
            EXPECT_EQ(conversion.GetDate().toString(QStringLiteral("yyyy-MM-dd")), expected) << row.text;
        }
    }
}

TEST(DateConvTest, ATimeIsKeptUnlessOnlyTheDateIsAsked)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    CDateConv conversion;
    ASSERT_TRUE(conversion.ParseDateTime(QStringLiteral("15.03.2024 14:30"), 0, CDateConv::UserDefaultLocale));
    EXPECT_EQ(conversion.GetDateTime(), QDateTime(QDate(2024, 3, 15), QTime(14, 30)));
    ASSERT_TRUE(conversion.ParseDateTime(QStringLiteral("2024-03-15T08:05:09"), 0, CDateConv::UserDefaultLocale));
    EXPECT_EQ(conversion.GetDateTime().time(), QTime(8, 5, 9));
    // The text has a time, but DateValueOnly drops it and leaves midnight.
    ASSERT_TRUE(conversion.ParseDateTime(QStringLiteral("2024-03-15 08:05"), CDateConv::DateValueOnly, CDateConv::UserDefaultLocale));
    EXPECT_EQ(conversion.GetDateTime().time(), QTime(0, 0));
    EXPECT_EQ(conversion.GetYear(), 2024);
    EXPECT_EQ(conversion.GetMonth(), 3);
    EXPECT_EQ(conversion.GetDay(), 15);
    // Hour 25 makes the whole text fail, although its date part is valid.
    EXPECT_FALSE(conversion.ParseDateTime(QStringLiteral("2024-03-15 25:00"), 0, CDateConv::UserDefaultLocale));
    EXPECT_EQ(conversion.GetDay(), 15) << "a failed read keeps the last date";
}

} // namespace

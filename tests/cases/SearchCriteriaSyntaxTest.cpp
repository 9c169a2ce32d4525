// The operator's search syntax for numbers and dates, as tables of typed values and the criteria they
// give, worked out by hand (calendar facts: 2024 is a leap year, 2023 is not).

#include "cases/SearchCriteriaSyntax.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using casesearch::DateCriteria;
using casesearch::NumberCriteria;

// Uses the same field name that the tests pass to the parsers, so a comparison turns on value and
// type.
CSearchCriteria c(const char *value, int type)
{
    return CSearchCriteria(QStringLiteral("f"), QString::fromUtf8(value), type);
}

std::string show(const CSearchCriteriaList &list)
{
    // Feeds the failure messages. Types appear as their enum numbers, and an empty list as "none",
    // so that rejected input can be told from a blank message.
    std::string text;
    for (const CSearchCriteria &criterion : list)
        text += "(" + criterion.GetFieldName().toStdString() + ", '" + criterion.GetValue().toStdString() + "', "
                + std::to_string(criterion.GetCriteriaType()) + ") ";
    return text.empty() ? "none" : text;
}

// The system's locale is not the test's business: dates read as the C locale's.
class SearchCriteriaSyntaxTest : public ::testing::Test
{
protected:
    // The default locale belongs to the whole process and decides how dates are read, so it is set
    // before each test.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // Also undoes the switch to German made in the range test, which would otherwise carry over to
    // whatever runs next.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(SearchCriteriaSyntaxTest, Numbers)
{
    // A dash has three meanings by position: in front it acts like <, at the end like >, and in
    // between it makes a range with both ends included. "-5" is therefore "less than 5", not a
    // negative number. A range splits at the first dash, so "1-2-3" gives 1 and "2-3". The values
    // are passed on unchecked and untrimmed: "abc" stays as it is, "> 5" keeps its blank, and "-"
    // alone leaves an empty value.
    const struct
    {
        const char *input;
        CSearchCriteriaList expected;
    } rows[] = {
        {"5", {c("5", CriteriaEqual)}},
        {">5", {c("5", CriteriaGreater)}},
        {">=5", {c("5", CriteriaGreaterOrEqual)}},
        {"<5", {c("5", CriteriaLess)}},
        {"-5", {c("5", CriteriaLess)}},
        {"<=5", {c("5", CriteriaLessOrEqual)}},
        {"-=5", {c("5", CriteriaLessOrEqual)}},
        {"5-", {c("5", CriteriaGreater)}},
        {"3-7", {c("3", CriteriaGreaterOrEqual), c("7", CriteriaLessOrEqual)}},
        {"1-2-3", {c("1", CriteriaGreaterOrEqual), c("2-3", CriteriaLessOrEqual)}},
        {"> 5", {c(" 5", CriteriaGreater)}},
        {"abc", {c("abc", CriteriaEqual)}},
        {"180.5-210", {c("180.5", CriteriaGreaterOrEqual), c("210", CriteriaLessOrEqual)}},
        {"-", {c("", CriteriaLess)}},
        {"0", {c("0", CriteriaEqual)}},
    };
    // The second call, inside the message, runs only when the comparison has failed.
    for (const auto &row : rows)
        EXPECT_EQ(NumberCriteria(QStringLiteral("f"), QString::fromUtf8(row.input)), row.expected)
            << row.input << " gave " << show(NumberCriteria(QStringLiteral("f"), QString::fromUtf8(row.input)));
}

TEST_F(SearchCriteriaSyntaxTest, DatesLeapDaysAndYearEnds)
{
    // A fixed day, so that no expected value depends on the clock.
    const QDate today(2024, 6, 1);
    const struct
    {
        // ISO dates contain dashes themselves, so position decides here too.
        // "2024-01-01-2024-02-01" has five, and the third, in the middle, separates the two dates;
        // one in front or at the end is an operator, as with numbers.
        const char *input;
        // A single date becomes two criteria, from that day on and before the next, so 2024-12-31
        // ends before 2025-01-01. A range includes its last day instead. Text that is no valid
        // date gives an empty list, where numbers pass text through, and one bad end voids the
        // whole range. Values come out with padded digits: 2024-3-5 becomes 2024-03-05.
        CSearchCriteriaList expected;
    } rows[] = {
        {"2024-03-15", {c("2024-03-15", CriteriaDateOnOrAfter), c("2024-03-16", CriteriaDateBefore)}},
        {"2024-01-31", {c("2024-01-31", CriteriaDateOnOrAfter), c("2024-02-01", CriteriaDateBefore)}},
        {"2024-01-01-2024-02-01", {c("2024-01-01", CriteriaDateOnOrAfter), c("2024-02-01", CriteriaDateOnOrBefore)}},
        {">=2024-01-01", {c("2024-01-01", CriteriaDateOnOrAfter)}},
        {">2024-01-01", {c("2024-01-01", CriteriaDateAfter)}},
        {"2024-01-01-", {c("2024-01-01", CriteriaDateAfter)}},
        {"-2024-01-01", {c("2024-01-01", CriteriaDateBefore)}},
        {"<2024-01-01", {c("2024-01-01", CriteriaDateBefore)}},
        {"<=2024-01-01", {c("2024-01-01", CriteriaDateOnOrBefore)}},
        {"12", {}},
        {"not a date", {}},
        // Leap days: 2024-02-28 is followed by the 29th, the 29th by March 1st; 2023 has no 29th.
        {"2024-02-28", {c("2024-02-28", CriteriaDateOnOrAfter), c("2024-02-29", CriteriaDateBefore)}},
        {"2024-02-29", {c("2024-02-29", CriteriaDateOnOrAfter), c("2024-03-01", CriteriaDateBefore)}},
        {"2023-02-28", {c("2023-02-28", CriteriaDateOnOrAfter), c("2023-03-01", CriteriaDateBefore)}},
        {"2023-02-29", {}},
        {"2000-02-29", {c("2000-02-29", CriteriaDateOnOrAfter), c("2000-03-01", CriteriaDateBefore)}},
        {"1900-02-29", {}},
        {">=2024-02-29", {c("2024-02-29", CriteriaDateOnOrAfter)}},
        {"2024-02-29-2024-03-01", {c("2024-02-29", CriteriaDateOnOrAfter), c("2024-03-01", CriteriaDateOnOrBefore)}},
        {"2023-02-29-2024-03-01", {}},
        // Year ends roll over into the next year.
        {"2023-12-31", {c("2023-12-31", CriteriaDateOnOrAfter), c("2024-01-01", CriteriaDateBefore)}},
        {"2024-12-31", {c("2024-12-31", CriteriaDateOnOrAfter), c("2025-01-01", CriteriaDateBefore)}},
        {"2024-12-31-", {c("2024-12-31", CriteriaDateAfter)}},
        {"2024-12-31-2025-01-01", {c("2024-12-31", CriteriaDateOnOrAfter), c("2025-01-01", CriteriaDateOnOrBefore)}},
        {"2024-13-01", {}},
        // Single digits are read as well.
        {"2024-3-5", {c("2024-03-05", CriteriaDateOnOrAfter), c("2024-03-06", CriteriaDateBefore)}},
    };
    for (const auto &row : rows) {
        const CSearchCriteriaList got = DateCriteria(QStringLiteral("f"), QString::fromUtf8(row.input), today);
        EXPECT_EQ(got, row.expected) << row.input << " gave " << show(got);
    }
}

TEST_F(SearchCriteriaSyntaxTest, TodayInEitherWordAndCase)
{
    // The current day is handed in, so leap days and the end of a year can be tried at any time.
    // The column "to" holds the following day, which is itself excluded.
    const struct
    {
        QDate today;
        const char *from;
        const char *to;
    } days[] = {
        {QDate(2024, 6, 1), "2024-06-01", "2024-06-02"},
        {QDate(2024, 2, 28), "2024-02-28", "2024-02-29"},
        {QDate(2024, 2, 29), "2024-02-29", "2024-03-01"},
        {QDate(2023, 2, 28), "2023-02-28", "2023-03-01"},
        {QDate(2024, 12, 31), "2024-12-31", "2025-01-01"},
    };
    for (const auto &day : days) {
        // All five spellings must give what typing the date itself would give: on 2024-02-28, from
        // that day on and before 2024-02-29.
        for (const char *word : {"today", "TODAY", "Today", "idag", "IDAG"}) {
            const CSearchCriteriaList expected{c(day.from, CriteriaDateOnOrAfter), c(day.to, CriteriaDateBefore)};
            EXPECT_EQ(DateCriteria(QStringLiteral("f"), QString::fromLatin1(word), day.today), expected)
                << word << " on " << day.from;
        }
    }
}

TEST_F(SearchCriteriaSyntaxTest, RangeOfLocaleDatesSplitsAtTheMiddleDash)
{
    // A locale that reads day.month.year: one dash between two such dates makes the range.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDate today(2024, 6, 1);
    // Dates with dots hold no dash, so the only one is the middle one and splits the range.
    // Whatever the locale reads, the criteria carry the date as year-month-day.
    EXPECT_EQ(DateCriteria(QStringLiteral("f"), QStringLiteral("1.1.2024-2.2.2024"), today),
              (CSearchCriteriaList{c("2024-01-01", CriteriaDateOnOrAfter), c("2024-02-02", CriteriaDateOnOrBefore)}));
    EXPECT_EQ(DateCriteria(QStringLiteral("f"), QStringLiteral("29.2.2024"), today),
              (CSearchCriteriaList{c("2024-02-29", CriteriaDateOnOrAfter), c("2024-03-01", CriteriaDateBefore)}));
    // The dash at the end remains an operator in this locale: after that day, with no upper bound.
    EXPECT_EQ(DateCriteria(QStringLiteral("f"), QStringLiteral("31.12.2024-"), today),
              (CSearchCriteriaList{c("2024-12-31", CriteriaDateAfter)}));
    // 2023 has no 29 February, so the text is no date and yields no criterion.
    EXPECT_EQ(DateCriteria(QStringLiteral("f"), QStringLiteral("29.2.2023"), today), CSearchCriteriaList{});
}

} // namespace

/*
 * Turns what an operator types for a number or a date into zero, one or two search criteria.
 * NumberCriteria and DateCriteria both test for leading operators and a trailing dash first, then
 * for a range, and take what is left as a plain value, so the order of the tests decides what a
 * dash means. Numbers are passed on as typed, while dates are parsed and rewritten in one format.
 */
#include "cases/SearchCriteriaSyntax.h"

#include "libs/casedb/DateConv.h"

#include <optional>

namespace casesearch {

namespace {

std::optional<QDate> parseDate(const QString &text)
{
    CDateConv conv;
    if (!conv.ParseDateTime(text, CDateConv::DateValueOnly, CDateConv::UserDefaultLocale))
        return std::nullopt;
    return QDate(conv.GetYear(), conv.GetMonth(), conv.GetDay());
}

// One day: from its start up to the start of the next.
CSearchCriteriaList wholeDay(const QString &fieldName, const QDate &day)
{
    // The half-open interval takes in every time of the day: 2024-01-31 becomes on or after
    // 2024-01-31 and before 2024-02-01.
    return {CSearchCriteria(fieldName, CriterionDate(day), CriteriaDateOnOrAfter),
            CSearchCriteria(fieldName, CriterionDate(day.addDays(1)), CriteriaDateBefore)};
}

CSearchCriteriaList oneDate(const QString &fieldName, const QString &text, int type)
{
    const std::optional<QDate> date = parseDate(text);
    // An unreadable date gives an empty list, so the field then does not narrow the search.
    if (!date)
        return {};
    return {CSearchCriteria(fieldName, CriterionDate(*date), type)};
}

} // namespace

QString CriterionDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

CSearchCriteriaList NumberCriteria(const QString &fieldName, const QString &text)
{
    // The two-character operators must be tested before the one-character ones; otherwise "<=5"
    // would be read as less than "=5".
    if (text.startsWith(QLatin1String("-=")) || text.startsWith(QLatin1String("<=")))
        return {CSearchCriteria(fieldName, text.mid(2), CriteriaLessOrEqual)};
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('<')))
        return {CSearchCriteria(fieldName, text.mid(1), CriteriaLess)};
    if (text.startsWith(QLatin1String(">=")))
        return {CSearchCriteria(fieldName, text.mid(2), CriteriaGreaterOrEqual)};
    if (text.startsWith(QLatin1Char('>')))
        return {CSearchCriteria(fieldName, text.mid(1), CriteriaGreater)};
    if (text.endsWith(QLatin1Char('-')))
        return {CSearchCriteria(fieldName, text.chopped(1), CriteriaGreater)};
    // A dash after the first character makes a range (the first character's own dash was read above).
    if (const qsizetype dash = text.indexOf(QLatin1Char('-')); dash > 0) {
        // Only the first such dash splits, so "3-7" gives at least 3 and at most 7, and "3--7"
        // keeps "-7" as its upper bound.
        return {CSearchCriteria(fieldName, text.left(dash), CriteriaGreaterOrEqual),
                CSearchCriteria(fieldName, text.mid(dash + 1), CriteriaLessOrEqual)};
    }
    return {CSearchCriteria(fieldName, text, CriteriaEqual)};
}

CSearchCriteriaList DateCriteria(const QString &fieldName, const QString &text, const QDate &today)
{
    if (text.compare(QLatin1String("Idag"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("Today"), Qt::CaseInsensitive) == 0)
        return wholeDay(fieldName, today);
    if (text.startsWith(QLatin1String(">=")))
        return oneDate(fieldName, text.mid(2), CriteriaDateOnOrAfter);
    if (text.startsWith(QLatin1Char('>')))
        return oneDate(fieldName, text.mid(1), CriteriaDateAfter);
    // This must come before the dashes are counted: "2024-01-05-" holds three and would otherwise
    // be split as a range.
    if (text.endsWith(QLatin1Char('-')))
        return oneDate(fieldName, text.chopped(1), CriteriaDateAfter);
    if (text.startsWith(QLatin1String("<=")))
        return oneDate(fieldName, text.mid(2), CriteriaDateOnOrBefore);
    if (text.startsWith(QLatin1Char('<')) || text.startsWith(QLatin1Char('-')))
        return oneDate(fieldName, text.mid(1), CriteriaDateBefore);
    if (text.size() <= 2)
        return {};

    const qsizetype dashes = text.count(QLatin1Char('-'));
    // Two dates written alike plus the dash between them give an odd count.
    // "2024-01-05-2024-02-10" has five dashes and splits at the third, at index 10; "2024-01-05"
    // has two and stands for one day.
    if (dashes % 2 == 1) {
        // A range splits at the middle dash: as many dashes in the first date as in the second.
        qsizetype at = -1;
        for (qsizetype seen = 0; seen <= dashes / 2; ++seen)
            at = text.indexOf(QLatin1Char('-'), at + 1);
        const std::optional<QDate> first = parseDate(text.left(at));
        const std::optional<QDate> second = parseDate(text.mid(at + 1));
        // One unreadable end drops the whole range instead of leaving it open on that side.
        if (!first || !second)
            return {};
        return {CSearchCriteria(fieldName, CriterionDate(*first), CriteriaDateOnOrAfter),
                CSearchCriteria(fieldName, CriterionDate(*second), CriteriaDateOnOrBefore)};
    }
    const std::optional<QDate> day = parseDate(text);
    if (!day)
        return {};
    return wholeDay(fieldName, *day);
}

} // namespace casesearch

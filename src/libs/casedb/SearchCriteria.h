#pragma once

#include <QList>
#include <QString>

// How a criterion compares a field with its value text (docs/case-database.md).
enum CriteriaType : int {
    CriteriaTextPart = 0,       // the field holds the text, ignoring case; "*" and "?" are wildcards
    CriteriaTextWhole = 1,      // the whole field is the text, ignoring case
    CriteriaEqual = 3,          // equal: numbers as numbers, dates by day, texts exactly
    CriteriaGreater = 9,
    CriteriaLess = 10,
    CriteriaGreaterOrEqual = 11,
    CriteriaLessOrEqual = 12,
    CriteriaDateAfter = 14,     // on a later day
    CriteriaDateOnOrAfter = 15,
    CriteriaDateBefore = 16,    // on an earlier day
    CriteriaDateOnOrBefore = 17,
};

// One condition of a case search: a field name, a value text and how they compare. The field is
// one of the case's own fields ("CaseKey", "CreationDate", ...) or the name of a form field; the
// database looks the name up and never uses it as SQL.
class CSearchCriteria
{
public:
    CSearchCriteria() = default;
    CSearchCriteria(const QString &fieldName, const QString &value, int criteriaType);

    const QString &GetFieldName() const { return m_fieldName; }
    const QString &GetValue() const { return m_value; }
    int GetCriteriaType() const { return m_type; }

    friend bool operator==(const CSearchCriteria &, const CSearchCriteria &) = default;

private:
    QString m_fieldName;
    QString m_value;
    int m_type = CriteriaTextPart;
};

using CSearchCriteriaList = QList<CSearchCriteria>;

namespace casedb {

// The stored form of a criteria list (user-defined searches): JSON text. A damaged text reads as
// no criteria and clears ok.
QString criteriaToText(const CSearchCriteriaList &criteria);
CSearchCriteriaList criteriaFromText(const QString &text, bool *ok = nullptr);

} // namespace casedb

#pragma once

#include "libs/casedb/SearchCriteria.h"

#include <QDate>
#include <QString>

// What a criterion item of the case search pane stands for: how its value is read (kind), the
// database field a criterion names, and which text comparison it asks for.
struct CPropertyItemData
{
    enum Kind : int {
        KindText = 0,
        KindNumber = 1,
        KindYesNo = 2,
        KindChoice = 3,
        KindDate = 4,
    };

    int kind = KindText;
    QString fieldName;
    int matchFlag = 1; // set: CriteriaTextPart; clear: CriteriaTextWhole
};

// The operator's search syntax for numbers and dates. Each function turns one typed value into zero,
// one or two criteria; the value texts are handed to the database as they are (it binds them as query
// parameters and reads numbers and dates itself).
namespace casesearch {

// "5" equal; ">5", ">=5", "<5" or "-5", "<=5" or "-=5"; "5-" greater than 5; "3-7" from 3 to 7.
CSearchCriteriaList NumberCriteria(const QString &fieldName, const QString &text);

// "today" (or "idag"), a date (the day from its midnight to the next), ">=d", ">d", "d-" (after d),
// "<=d", "<d" or "-d" (before d), "d1-d2" (from d1 to d2, both days included). Dates are read as
// "yyyy-MM-dd" or the locale's short date; today is the local calendar date. A date that cannot be
// read gives no criterion.
CSearchCriteriaList DateCriteria(const QString &fieldName, const QString &text, const QDate &today);

// How a date is written in a criterion.
QString CriterionDate(const QDate &date);

} // namespace casesearch

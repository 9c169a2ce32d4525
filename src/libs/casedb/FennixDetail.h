#pragma once

// Shared by the source files of CFennixDatabase only.

#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/SqlSupport.h"

#include <QStringList>
#include <QVariantList>

// What the access checks read of a case.
struct CFennixDatabase::CaseRow
{
    int caseKey = -1;
    int departmentId = -1;
    int projectId = -1;
    int formId = -1;
    int ownerId = -1;
    bool isPrivate = false;
    bool confidential = false;
    bool locked = false;
};

// Conditions joined by AND, each with the values of its placeholders in order.
struct CFennixDatabase::SqlBuilder
{
    QStringList conditions;
    QVariantList values;

    void add(const QString &condition, const QVariantList &conditionValues = {})
    {
        conditions << condition;
        values += conditionValues;
    }
    QString where() const { return conditions.isEmpty() ? QStringLiteral("1 = 1") : conditions.join(QStringLiteral(" AND ")); }
};

namespace casedb::detail {

// Largest value text the database takes, in characters.
inline constexpr qsizetype kMaxValueLength = 1000000;
// Largest name (login, department, form, field, search) in characters.
inline constexpr qsizetype kMaxNameLength = 200;

// Field names of the cases table that criteria may name (compared without case).
bool isFixedField(const QString &name);

// Empty when the name may be stored; otherwise why not.
QString checkName(const QString &name, const QString &what);

// A value refused before it is stored.
inline CRetCode invalid(const QString &message) { return CRetCode::Failure(message, kCodeInvalid); }

} // namespace casedb::detail

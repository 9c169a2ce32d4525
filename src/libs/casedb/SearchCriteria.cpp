/*
 * Writes search criteria as a JSON array with one object per criterion, and reads that array back.
 * Both directions spell out the same three keys, so renaming one on either side makes texts
 * already stored unreadable.
 */
#include "libs/casedb/SearchCriteria.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

CSearchCriteria::CSearchCriteria(const QString &fieldName, const QString &value, int criteriaType)
    : m_fieldName(fieldName)
    , m_value(value)
    , m_type(criteriaType)
{
}

namespace casedb {

QString criteriaToText(const CSearchCriteriaList &criteria)
{
    QJsonArray array;
    for (const CSearchCriteria &criterion : criteria) {
        array.append(QJsonObject{{QStringLiteral("field"), criterion.GetFieldName()},
                                 {QStringLiteral("value"), criterion.GetValue()},
                                 {QStringLiteral("type"), criterion.GetCriteriaType()}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

CSearchCriteriaList criteriaFromText(const QString &text, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    CSearchCriteriaList criteria;
    bool valid = error.error == QJsonParseError::NoError && document.isArray();
    if (valid) {
        for (const QJsonValue &value : document.array()) {
            const QJsonObject object = value.toObject();
            // An element that is not an object reads as an empty one and fails here too. The value
            // is not checked: when it is missing or not a string, the criterion gets an empty
            // text.
            if (!object.value(QStringLiteral("field")).isString() || !object.value(QStringLiteral("type")).isDouble()) {
                valid = false;
                break;
            }
            criteria.append(CSearchCriteria(object.value(QStringLiteral("field")).toString(),
                                            object.value(QStringLiteral("value")).toString(),
                                            object.value(QStringLiteral("type")).toInt()));
        }
    }
    // One bad element also discards the good ones read before it, so a caller gets the whole
    // search or none of it.
    if (!valid)
        criteria.clear();
    if (ok)
        *ok = valid;
    return criteria;
}

} // namespace casedb

// Case search, cases and projects of CFennixDatabase.

#include "libs/casedb/FennixDetail.h"

#include "libs/casedb/DateConv.h"
#include "libs/util/Uuid.h"

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace casedb;
using namespace casedb::detail;

namespace {

// A condition with the values of its placeholders.
struct Condition
{
    // Holds one "?" for each entry of values, in the same order, because the entries are bound by
    // position.
    QString sql;
    QVariantList values;
};

// Stands for a criterion whose text cannot be read as the type it is compared with, or whose
// comparison makes no sense there. Such a search then finds nothing through this condition instead
// of failing with an error.
const Condition kNoMatch{QStringLiteral("1 = 0"), {}};

// The number an operator typed, in their locale or in the C locale.
std::optional<double> parseNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The operator's locale goes first and decides ambiguous input: under a German locale "1,5"
    // gives 1.5, and "1.234" gives 1234 because the dot groups digits there. The C locale is asked
    // just when the first reading fails.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Serves both search texts and values to be stored, so a spelling accepted when a date is entered
// is also accepted when it is searched for. A text that is no date gives nullopt, which callers
// turn into kNoMatch or an error text.
std::optional<QDate> parseDay(const QString &text)
{
    CDateConv conversion;
    if (!conversion.ParseDateTime(text, CDateConv::DateValueOnly, CDateConv::UserDefaultLocale))
        return std::nullopt;
    return conversion.GetDate();
}

// The yes/no words a criterion or a field value may hold.
std::optional<bool> parseYesNo(const QString &text)
{
    // Blanks around the word and its case do not count, so " YES " is true. The words are fixed
    // and do not follow the locale; anything else is nullopt rather than false, so that callers
    // can tell a "no" from a text they cannot read.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("1") || word == QLatin1String("yes") || word == QLatin1String("true"))
        return true;
    if (word == QLatin1String("0") || word == QLatin1String("no") || word == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// The SQL comparison of a criterion type on numbers and days; empty for a text-only type.
QString comparison(int type)
{
    switch (type) {
    // A number or a day has no parts to search in, so the two text types mean equality here: a
    // part search for "12" on a number finds 12 but not 112.
    case CriteriaTextPart:
    case CriteriaTextWhole:
    case CriteriaEqual:
        return QStringLiteral("=");
    case CriteriaGreater:
    case CriteriaDateAfter:
        return QStringLiteral(">");
    case CriteriaLess:
    case CriteriaDateBefore:
        return QStringLiteral("<");
    case CriteriaGreaterOrEqual:
    case CriteriaDateOnOrAfter:
        return QStringLiteral(">=");
    case CriteriaLessOrEqual:
    case CriteriaDateOnOrBefore:
        return QStringLiteral("<=");
    default:
        return {};
    }
}

// The default branch of comparison() is what makes a type unknown. A new criterion type needs its
// case there, or appendCriteria refuses it.
bool isKnownType(int type)
{
    return !comparison(type).isEmpty();
}

bool isOrdering(int type)
{
    // Defined by exclusion, so an unknown type would count as an ordering one. appendCriteria
    // refuses unknown types before this is asked.
    return type != CriteriaTextPart && type != CriteriaTextWhole && type != CriteriaEqual;
}

Condition numberCondition(const QString &column, const QString &text, int type)
{
    const std::optional<double> value = parseNumber(text);
    if (!value)
        return kNoMatch;
    // Just the column and the operator become part of the SQL text; what the operator typed is
    // bound as a value. With "10" and CriteriaGreaterOrEqual on c.case_key this gives "c.case_key
    // >= ?" and 10.
    return {QStringLiteral("%1 %2 ?").arg(column, comparison(type)), {*value}};
}

// A column holding the day of a date as a Julian day number.
Condition dayCondition(const QString &column, const QString &text, int type)
{
    const std::optional<QDate> day = parseDay(text);
    if (!day)
        return kNoMatch;
    // The day is compared in the form storedValue() writes it, a Julian day number as a double:
    // 2000-01-01 is 2451545. Whole days compare directly, so "after" needs no correction for the
    // time of day, unlike in timeCondition().
    return {QStringLiteral("%1 %2 ?").arg(column, comparison(type)), {double(day->toJulianDay())}};
}

qint64 startOfDay(const QDate &day)
{
    // A QDateTime built without a time zone is in local time, so this is midnight where the user
    // is, expressed in seconds since 1970 UTC.
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// A column holding seconds since 1970: days are the user's local days.
Condition timeCondition(const QString &column, const QString &text, int type)
{
    const std::optional<QDate> day = parseDay(text);
    if (!day)
        return kNoMatch;
    const qint64 start = startOfDay(*day);
    // The next midnight is computed from the calendar and not by adding 86400 seconds, because a
    // local day lasts 23 or 25 hours when the clocks change.
    const qint64 next = startOfDay(day->addDays(1));
    // The day is the half-open range from start up to but not including next, and each comparison
    // is expressed by one of these two bounds. "After 5 March" becomes "from 6 March 00:00"; a
    // plain "> start" would also find the cases created during 5 March itself.
    switch (type) {
    case CriteriaGreater:
    case CriteriaDateAfter:
        return {QStringLiteral("%1 >= ?").arg(column), {next}};
    case CriteriaGreaterOrEqual:
    case CriteriaDateOnOrAfter:
        return {QStringLiteral("%1 >= ?").arg(column), {start}};
    case CriteriaLess:
    case CriteriaDateBefore:
        return {QStringLiteral("%1 < ?").arg(column), {start}};
    case CriteriaLessOrEqual:
    case CriteriaDateOnOrBefore:
        return {QStringLiteral("%1 < ?").arg(column), {next}};
    // Equality and the two text types ask for the whole day, since a stored time would hardly ever
    // equal midnight to the second. The column is named twice but given once: arg() replaces each
    // "%1".
    default:
        return {QStringLiteral("%1 >= ? AND %1 < ?").arg(column), {start, next}};
    }
}

// A LIKE pattern for "the text somewhere in the value": '*' and '?' are wildcards, everything
// else (the LIKE wildcards '%' and '_' too) stands for itself.
QString partPattern(const QString &text)
{
    // The pattern is matched against the folded column, so the text has to be folded the same way
    // first. Searching for "ab*1?" gives "%ab%1_%", and an empty text gives "%%", which matches
    // whatever value is not NULL.
    const QString foldedText = folded(text);
    QString pattern = QStringLiteral("%");
    for (const QChar c : foldedText) {
        if (c == QLatin1Char('*'))
            pattern += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('_');
        else
            pattern += likeLiteral(QString(c));
    }
    pattern += QLatin1Char('%');
    return pattern;
}

// A text column with its folded copy, whose first characters are indexed.
Condition textCondition(const QString &column, const QString &foldColumn, const QString &text, int type)
{
    // Comparing the beginnings in exactly this form lets the database use the index on them. Two
    // long texts may share their beginning, so the users of this prefix add a comparison of the
    // full value. It brings one placeholder of its own, which comes first.
    const QString prefix = QStringLiteral("substr(%1, 1, %2) = substr(?, 1, %2)").arg(foldColumn).arg(kIndexedPrefix);
    switch (type) {
    case CriteriaTextPart:
        // The escape character named here has to be the one likeLiteral() puts before a literal
        // '%' or '_'. The prefix condition cannot help, because the text may start anywhere in the
        // value.
        return {QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(foldColumn), {partPattern(text)}};
    case CriteriaTextWhole:
        // The folded text is bound twice: once for the prefix and once for the full comparison.
        // Both work on folded text, so differences that folding removes do not matter.
        return {QStringLiteral("%1 AND %2 = ?").arg(prefix, foldColumn), {folded(text), folded(text)}};
    case CriteriaEqual:
        // The final comparison is with the column as it was typed, so the spelling has to agree
        // exactly. The folded prefix merely narrows the rows and loses no hit, since equal texts
        // also fold to equal texts.
        return {QStringLiteral("%1 AND %2 = ?").arg(prefix, column), {folded(text), text}};
    // Greater, less and the date comparisons have no meaning on text here, so they find nothing.
    default:
        return kNoMatch;
    }
}

// Takes no comparison type: whichever one the criterion carries, the value has to equal the yes or
// no asked for.
Condition yesNoCondition(const QString &column, const QString &text)
{
    const std::optional<bool> value = parseYesNo(text);
    if (!value)
        return kNoMatch;
    return {QStringLiteral("%1 = ?").arg(column), {*value ? 1 : 0}};
}

// A condition on one form field's value row (alias v) by the field's type.
Condition valueCondition(int fieldType, const QString &text, int type)
{
    // Numbers, days and yes/no values are compared through value_num, texts through value_text and
    // value_fold. This mirrors what storedValue() puts into these columns; a change to one side
    // needs the same change to the other.
    switch (fieldType) {
    case FieldNumber:
        return numberCondition(QStringLiteral("v.value_num"), text, type);
    case FieldDate:
        return dayCondition(QStringLiteral("v.value_num"), text, type);
    case FieldYesNo:
        return yesNoCondition(QStringLiteral("v.value_num"), text);
    case FieldChoice:
        // The search pane gives the chosen option's id; a typed text names the option.
        if (type == CriteriaEqual && parseNumber(text))
            return numberCondition(QStringLiteral("v.value_num"), text, type);
        // Equality with an option's name is relaxed to a whole-text search, so "red" also finds
        // the option "Red". A part search for "7" looks into the option texts too; just
        // CriteriaEqual reads "7" as an id. An ordering type ends in kNoMatch inside
        // textCondition().
        return textCondition(QStringLiteral("v.value_text"), QStringLiteral("v.value_fold"), text,
                             type == CriteriaEqual ? CriteriaTextWhole : type);
    default:
        if (isOrdering(type))
            return kNoMatch;
        return textCondition(QStringLiteral("v.value_text"), QStringLiteral("v.value_fold"), text, type);
    }
}

// The stored form of one field value: the text shown, its number (amount, day, yes/no, option id),
// or empty. A value the field cannot take gives an error text.
struct StoredValue
{
    // Stays true on the early returns for blank input, which makes writeValues() delete the
    // field's row instead of writing one.
    bool empty = true;
    QString text;
    // Left without a value for plain text, which writeValues() stores as NULL.
    std::optional<double> number;
    // Has to be looked at before the other members: when it is set, they may hold leftovers such
    // as "0" for an unreadable yes/no word.
    QString error;
};

// The form's own field decides the type, the name in messages and the options; the given control
// contributes just its text and chosen option. A caller therefore cannot change how a value is
// stored by sending a control of another type.
StoredValue storedValue(const CControl &field, const CControl &given)
{
    StoredValue stored;
    const QString text = given.GetValueText();
    // Checked for each type before the text is parsed. The length counts UTF-16 units, as QString
    // does, not bytes.
    if (text.size() > kMaxValueLength) {
        stored.error = QStringLiteral("The value of field '%1' is longer than %2 characters.").arg(field.GetName()).arg(kMaxValueLength);
        return stored;
    }
    switch (field.GetType()) {
    case FieldNumber: {
        // Blanks alone count as empty for numbers, dates and yes/no values. The plain text branch
        // at the end differs: there a text of blanks is kept as a value.
        if (text.trimmed().isEmpty())
            return stored;
        stored.number = parseNumber(text);
        if (!stored.number)
            stored.error = QStringLiteral("'%1' is no number (field '%2').").arg(text, field.GetName());
        // The text stays as typed apart from outer blanks, while the number carries its meaning:
        // "1,5" under a German locale is shown again as "1,5" and compared as 1.5.
        stored.text = text.trimmed();
        break;
    }
    case FieldDate: {
        if (text.trimmed().isEmpty())
            return stored;
        const std::optional<QDate> day = parseDay(text);
        if (!day) {
            stored.error = QStringLiteral("'%1' is no date (field '%2').").arg(text, field.GetName());
            break;
        }
        // Whatever spelling was typed, a date is stored in one ISO form beside its day number, for
        // example "2000-01-01" and 2451545. The text therefore does not depend on the locale of
        // whoever entered it.
        stored.text = day->toString(QStringLiteral("yyyy-MM-dd"));
        stored.number = double(day->toJulianDay());
        break;
    }
    case FieldYesNo: {
        if (text.trimmed().isEmpty())
            return stored;
        const std::optional<bool> value = parseYesNo(text);
        if (!value)
            stored.error = QStringLiteral("'%1' is neither yes nor no (field '%2').").arg(text, field.GetName());
        // An unreadable word also arrives here and yields "0", but together with an error text, so
        // writeValues() returns before it stores anything. The words themselves are not kept:
        // "Yes" and "true" both become "1".
        stored.text = value.value_or(false) ? QStringLiteral("1") : QStringLiteral("0");
        stored.number = value.value_or(false) ? 1.0 : 0.0;
        break;
    }
    case FieldChoice: {
        // A chosen id wins over the text; a negative id means that none was chosen, and then the
        // text has to name the option.
        int optionId = given.GetChosenOptionId();
        if (optionId < 0 && text.isEmpty())
            return stored;
        if (optionId < 0) {
            // The loop does not stop at the first hit, so among options whose texts differ just in
            // case the last one is taken.
            for (const CControlOption &option : field.GetOptions()) {
                if (option.text.compare(text, Qt::CaseInsensitive) == 0)
                    optionId = option.id;
            }
        }
        // The id is checked against the field's own options, and the stored text is taken from the
        // option found, not from the caller. So text and id of a stored choice agree. An id that
        // the text search left negative ends in the error below.
        bool known = false;
        for (const CControlOption &option : field.GetOptions()) {
            if (option.id == optionId) {
                known = true;
                stored.text = option.text;
            }
        }
        if (!known)
            stored.error = QStringLiteral("'%1' is no choice of field '%2'.").arg(text, field.GetName());
        // The option id goes into the number column, where valueCondition() compares it and from
        // where fillRecords() restores the chosen option.
        stored.number = optionId;
        break;
    }
    default:
        if (text.isEmpty())
            return stored;
        stored.text = text;
        break;
    }
    // Reached with an error set as well, so a false "empty" does not yet mean that the value is
    // usable.
    stored.empty = false;
    return stored;
}

// The order is a contract with readCaseRow(), which reads by position, so a new column has to be
// added in both places. The query using this list must name the cases "c" and the departments "d".
// The two counts are subqueries because joining both tables would multiply the rows.
const QString kCaseColumns = QStringLiteral(
    "c.case_key, c.uuid, c.external_key, c.department_id, d.name, c.project_id, c.form_id, c.owner_id, "
    "c.priority_id, c.created_at, c.changed_at, c.locked, c.is_private, c.confidential, c.exported, "
    "(SELECT COUNT(*) FROM images i WHERE i.case_key = c.case_key), "
    "(SELECT COUNT(*) FROM documents dc WHERE dc.case_key = c.case_key)");

CCaseRecord readCaseRow(const Statement &row)
{
    // The positions 0 to 16 follow kCaseColumns. Project and priority are read with key(), the
    // counterpart of the bindKey() they are written with. The field lists stay unfilled until
    // fillRecords() has run.
    CCaseRecord record;
    record.caseKey = row.integer(0);
    record.uuid = row.text(1);
    record.externalKey = row.text(2);
    record.departmentId = row.integer(3);
    record.departmentName = row.text(4);
    record.projectId = row.key(5);
    record.formId = row.integer(6);
    record.ownerId = row.integer(7);
    record.priorityId = row.key(8);
    record.created = row.int64(9);
    record.changed = row.int64(10);
    record.locked = row.flag(11);
    record.isPrivate = row.flag(12);
    record.confidential = row.flag(13);
    record.exported = row.flag(14);
    record.imageCount = row.integer(15);
    record.documentCount = row.integer(16);
    return record;
}

// Bound lists are read in pieces of this many keys.
constexpr int kKeysPerStatement = 500;

} // namespace

// Works in two passes. The first turns the fixed names into conditions on the case row at once and
// collects the rest by form field; the second writes one subquery for each field name. Fixed names
// win over form fields of the same name. On failure, where may already hold some conditions, so
// the caller has to give it up.
CRetCode CFennixDatabase::appendCriteria(const CSearchCriteriaList &criteria, bool projectList, SqlBuilder &where)
{
    // The criteria on one form field, by its name in the order the names first come.
    struct FieldCriteria
    {
        QString name;
        QMap<int, QList<int>> idsByType; // every field of that name in the case forms (or the project form)
        // Points into the caller's list, which is const here and outlives these entries.
        QList<const CSearchCriteria *> criteria;
    };
    QList<FieldCriteria> fieldCriteria;

    for (const CSearchCriteria &criterion : criteria) {
        const QString name = criterion.GetFieldName();
        const QString text = criterion.GetValue();
        const int type = criterion.GetCriteriaType();
        // Refusing the type here is what lets the condition functions rely on comparison() giving
        // an operator and isOrdering() giving a meaningful answer.
        if (!isKnownType(type))
            return CRetCode::Failure(QStringLiteral("Unknown comparison %1 for the search field '%2'.").arg(type).arg(name),
                                     kCodeBadCriterion);
        // The fixed names are recognised in upper or lower case, whereas names of form fields are
        // compared exactly further down.
        auto is = [&name](const char *fixed) { return name.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0; };
        // The brackets keep a condition of several parts together, such as the range "c.created_at
        // >= ? AND c.created_at < ?", whatever it is combined with.
        auto add = [&where](const Condition &condition) { where.add(QStringLiteral("(%1)").arg(condition.sql), condition.values); };

        // The one fixed name that project criteria share with case criteria. It too is written for
        // "c"; SearchCases() rewrites the alias when it looks for empty projects.
        if (is("DepartmentID")) {
            add(numberCondition(QStringLiteral("c.department_id"), text, type));
            continue;
        }
        // In a project list the names in this block are not special: "Locked" there means a field
        // of the project form, or is an unknown field.
        if (!projectList) {
            if (is("CaseKey")) {
                add(numberCondition(QStringLiteral("c.case_key"), text, type));
                continue;
            }
            if (is("CreationDate")) {
                add(timeCondition(QStringLiteral("c.created_at"), text, type));
                continue;
            }
            if (is("ExternalKey")) {
                add(textCondition(QStringLiteral("c.external_key"), QStringLiteral("c.external_fold"), text, type));
                continue;
            }
            if (is("UUID")) {
                // A UUID is searched as a whole, regardless of case. Part and equality criteria
                // behave the same here, without wildcards.
                add(isOrdering(type) ? kNoMatch : Condition{QStringLiteral("lower(c.uuid) = ?"), {text.trimmed().toLower()}});
                continue;
            }
            const struct
            {
                const char *name;
                const char *column;
                bool yesNo;
            } columns[] = {{"UserID", "c.owner_id", false},    {"DocumentTypeID", "c.form_id", false},
                           {"PriorityID", "c.priority_id", false}, {"Private", "c.is_private", true},
                           {"Locked", "c.locked", true},        {"Confidential", "c.confidential", true},
                           {"Exported", "c.exported", true}};
            const auto column = std::find_if(std::begin(columns), std::end(columns), [&](const auto &c) { return is(c.name); });
            if (column != std::end(columns)) {
                const QString sqlColumn = QString::fromLatin1(column->column);
                // The yesNo flag chooses how the text is read: "yes" works for Locked but not for
                // PriorityID, which needs a number. For yes/no columns the comparison type has no
                // effect.
                add(column->yesNo ? yesNoCondition(sqlColumn, text) : numberCondition(sqlColumn, text, type));
                continue;
            }
        }

        auto known = std::find_if(fieldCriteria.begin(), fieldCriteria.end(), [&](const FieldCriteria &f) { return f.name == name; });
        if (known == fieldCriteria.end()) {
            // A name may occur in several forms and with different types, so all fields carrying
            // it are collected, grouped by type. They are read once per name, when its first
            // criterion comes up.
            Statement fields(sqlDatabase(), QStringLiteral("SELECT f.id, f.field_type FROM form_fields f JOIN forms fo "
                                                           "ON fo.id = f.form_id WHERE f.name = ? AND fo.is_project_form = ?"));
            fields.bind(name).bind(projectList ? 1 : 0);
            if (!fields.exec())
                return fields.failure(QStringLiteral("Looking up the search field"));
            FieldCriteria field{name, {}, {}};
            while (fields.next())
                field.idsByType[fields.integer(1)].append(fields.integer(0));
            // A field name that does not exist is an error, while a value that does not fit a
            // known field merely finds nothing.
            if (field.idsByType.isEmpty())
                return CRetCode::Failure(QStringLiteral("There is no search field '%1'.").arg(name), kCodeBadCriterion);
            fieldCriteria.append(field);
            // Appending may move the list's entries and so invalidate the iterator, which is why
            // it is set anew instead of being reused.
            known = fieldCriteria.end() - 1;
        }
        known->criteria.append(&criterion);
    }

    // A case (project) holds at most one value of the fields of one name: values are only written
    // for the fields of its own form, whose names differ. So all criteria on a field name ask for one
    // value that meets them all, in one look-up: a range of a number or a date is then one range of
    // the value index, not two halves of the table. Matching keys are asked for with IN rather than
    // a correlated EXISTS, so that the database can start from the values the index finds instead
    // of reading the cases newest first and looking each one's values up.
    for (const FieldCriteria &field : std::as_const(fieldCriteria)) {
        // Each field type gives one alternative. With number fields 4 and 9 and the criteria ">=
        // 10" and "<= 20", it asks for field id 4 or 9 and value_num from 10 to 20, binding 4, 9,
        // 10, 20. Where the same name is a text field in another form, its alternative holds "1 =
        // 0" and contributes no rows.
        QStringList alternatives;
        QVariantList values;
        for (auto ids = field.idsByType.cbegin(); ids != field.idsByType.cend(); ++ids) {
            QStringList conditions{QStringLiteral("v.field_id IN (%1)").arg(placeholders(ids.value().size()))};
            // The ids are bound ahead of the criteria's values because their placeholders stand
            // first in the alternative.
            for (int id : ids.value())
                values << id;
            for (const CSearchCriteria *criterion : field.criteria) {
                const Condition condition = valueCondition(ids.key(), criterion->GetValue(), criterion->GetCriteriaType());
                conditions << QStringLiteral("(%1)").arg(condition.sql);
                values += condition.values;
            }
            alternatives << QStringLiteral("(%1)").arg(conditions.join(QStringLiteral(" AND ")));
        }
        const QString match = alternatives.join(QStringLiteral(" OR "));
        if (projectList)
            where.add(QStringLiteral("c.project_id IN (SELECT v.project_id FROM project_values v WHERE %1)").arg(match), values);
        else
            where.add(QStringLiteral("c.case_key IN (SELECT v.case_key FROM case_values v WHERE %1)").arg(match), values);
    }
    return CRetCode::Success();
}

// Builds one WHERE from visibility, form, department and both criteria lists, reads the case rows,
// appends empty projects if wanted and finally loads the field values. Being cut off at the limit
// is still a success; the code kCodeMoreHitsThanLimit tells the caller about it.
CRetCode CFennixDatabase::SearchCases(const CSearchCriteriaList &caseCriteria, const CSearchCriteriaList &projectCriteria,
                                      QList<CCaseRecord> &results, int hitLimit, int formId, int departmentId,
                                      bool includeEmptyProjects)
{
    results.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    SqlBuilder where;
    QVariantList visibility;
    where.add(visibleCases(QStringLiteral("c"), visibility), visibility);
    // A negative form or department id means no restriction, so 0 would still be taken as an id.
    if (formId >= 0)
        where.add(QStringLiteral("c.form_id = ?"), {formId});
    if (departmentId >= 0)
        where.add(QStringLiteral("c.department_id = ?"), {departmentId});
    if (CRetCode result = appendCriteria(caseCriteria, false, where); !result)
        return result;
    // Kept apart from the case conditions because the project criteria are used a second time
    // below, without those on cases.
    SqlBuilder projectWhere;
    if (CRetCode result = appendCriteria(projectCriteria, true, projectWhere); !result)
        return result;
    where.conditions += projectWhere.conditions;
    where.values += projectWhere.values;
    // A limit of 0 or less becomes 1. The 64-bit type leaves room for the "limit + 1" below even
    // when hitLimit is the largest int.
    const qint64 limit = qMax(1, hitLimit);
    // Newest cases come first, so they are the ones kept when the limit cuts the list. The case
    // key settles the order of cases created in the same second, which keeps repeated searches in
    // the same order.
    Statement select(sqlDatabase(), QStringLiteral("SELECT %1 FROM cases c JOIN departments d ON d.id = c.department_id "
                                                   "WHERE %2 ORDER BY c.created_at DESC, c.case_key DESC LIMIT ?")
                                        .arg(kCaseColumns, where.where()));
    // One row more than wanted is requested to learn whether there are more. With a limit of 100,
    // a 101st row sets moreHits in the loop below and is not added to the results.
    select.bindAll(where.values).bind(limit + 1);
    if (!select.exec())
        return select.failure(QStringLiteral("The case search"));
    bool moreHits = false;
    while (select.next()) {
        if (results.size() == limit) {
            moreHits = true;
            break;
        }
        results.append(readCaseRow(select));
    }

    // These records follow the cases and do not count towards the limit. Case criteria and formId
    // play no part: a project whose visible cases merely fail the search is not listed, while one
    // whose cases are all hidden from the user is.
    if (includeEmptyProjects) {
        // Projects the user can see (by department) that hold no case the user sees.
        QList<int> readable;
        for (const CDepartmentRole &role : m_roles) {
            if (role.Has(RightRead) && (departmentId < 0 || role.departmentId == departmentId))
                readable << role.departmentId;
        }
        // Without a readable department there is nothing to put into the IN list and no project to
        // show.
        if (!readable.isEmpty()) {
            // The values are gathered in the order of the placeholders in the statement:
            // departments, project criteria, then the visibility condition inside NOT EXISTS.
            QVariantList values;
            for (int id : readable)
                values << id;
            // The rewriting has to happen before this text is put into the statement, because "c"
            // in the visibility part still means a case. It covers the two columns
            // appendCriteria() uses for projects; a further "c." column there needs its own
            // replacement here.
            QString condition = projectWhere.where();
            // The project criteria were written for cases; here the project itself is "c".
            condition.replace(QLatin1String("c.project_id"), QLatin1String("p.id"));
            condition.replace(QLatin1String("c.department_id"), QLatin1String("p.department_id"));
            values += projectWhere.values;
            QVariantList visibleValues;
            const QString visible = visibleCases(QStringLiteral("c"), visibleValues);
            values += visibleValues;
            Statement projects(sqlDatabase(),
                               QStringLiteral("SELECT p.id, p.department_id, d.name FROM projects p "
                                              "JOIN departments d ON d.id = p.department_id "
                                              "WHERE p.department_id IN (%1) AND %2 AND NOT EXISTS "
                                              "(SELECT 1 FROM cases c WHERE c.project_id = p.id AND %3) "
                                              "ORDER BY p.created_at DESC, p.id DESC")
                                   .arg(placeholders(readable.size()), condition, visible));
            projects.bindAll(values);
            if (!projects.exec())
                return projects.failure(QStringLiteral("Reading the empty projects"));
            while (projects.next()) {
                // Stands for a project without a case. fillRecords() takes a record for a case
                // just when its caseKey is not negative, so this one gets project fields alone.
                CCaseRecord record;
                record.projectId = projects.integer(0);
                record.departmentId = projects.integer(1);
                record.departmentName = projects.text(2);
                results.append(record);
            }
        }
    }
    // Done once for the whole list, so that values are read in batches and not with one query per
    // hit.
    if (CRetCode filled = fillRecords(results); !filled)
        return filled;
    return CRetCode::Success({}, moreHits ? kCodeMoreHitsThanLimit : 0);
}

// Each record gets a copy of its form's field list with the stored values laid over it. A field
// without a stored value keeps what the template holds, so the lists are complete even for cases
// with few values. The first loop gathers forms and keys, then the values are read, and the last
// loop puts them together.
CRetCode CFennixDatabase::fillRecords(QList<CCaseRecord> &records)
{
    // Keeps the fields of each form after the first reading, since many hits usually share a few
    // forms.
    QHash<int, CControlList> formTemplates;
    CControlList projectTemplate;
    bool projectTemplateRead = false;
    QList<int> caseKeys;
    QList<int> projectKeys;
    // Several cases may belong to one project; its key is asked for once, while each of those
    // records still gets its own copy of the project fields.
    QSet<int> seenProjects;
    for (const CCaseRecord &record : records) {
        if (record.caseKey >= 0) {
            caseKeys << record.caseKey;
            if (!formTemplates.contains(record.formId)) {
                CControlList fields;
                if (CRetCode result = formFields(record.formId, fields); !result)
                    return result;
                formTemplates.insert(record.formId, fields);
            }
        }
        if (record.projectId >= 0 && !seenProjects.contains(record.projectId)) {
            seenProjects.insert(record.projectId);
            projectKeys << record.projectId;
        }
    }
    if (!projectKeys.isEmpty()) {
        const int projectForm = GetProjectFormId();
        // A negative id means that there is no project form. The template then stays empty, and
        // the records get empty project fields rather than an error.
        if (projectForm >= 0) {
            if (CRetCode result = formFields(projectForm, projectTemplate); !result)
                return result;
        }
        projectTemplateRead = true;
    }

    // Values by owner key and field id: the text and the number.
    using Values = QHash<int, QHash<int, std::pair<QString, double>>>;
    auto readValues = [this](const QString &table, const QString &keyColumn, const QList<int> &keys, Values &values) {
        // Limits the placeholders in one statement: 1200 keys are read as 500, 500 and 200. With
        // no keys the loop does not run, so no query with an empty IN list is sent.
        for (qsizetype from = 0; from < keys.size(); from += kKeysPerStatement) {
            const QList<int> part = keys.mid(from, kKeysPerStatement);
            Statement read(sqlDatabase(), QStringLiteral("SELECT %1, field_id, value_text, value_num FROM %2 WHERE %1 IN (%3)")
                                              .arg(keyColumn, table, placeholders(part.size())));
            for (int key : part)
                read.bind(key);
            if (!read.exec())
                return read.failure(QStringLiteral("Reading the field values"));
            // NULL becomes -1, the same "nothing chosen" that storedValue() recognises in a
            // negative option id.
            while (read.next())
                values[read.integer(0)][read.integer(1)] = {read.text(2), read.isNull(3) ? -1.0 : read.real(3)};
        }
        return CRetCode::Success();
    };
    Values caseValues;
    Values projectValues;
    if (CRetCode result = readValues(QStringLiteral("case_values"), QStringLiteral("case_key"), caseKeys, caseValues); !result)
        return result;
    if (CRetCode result = readValues(QStringLiteral("project_values"), QStringLiteral("project_id"), projectKeys, projectValues); !result)
        return result;

    // The field list is taken by value on purpose: the template is used again for the next record
    // and must not keep this one's values.
    auto apply = [](CControlList fields, const QHash<int, std::pair<QString, double>> &values) {
        for (CControl &field : fields) {
            const auto found = values.constFind(field.GetFieldId());
            if (found == values.constEnd())
                continue;
            field.SetValueText(found->first);
            // Just choices need the number back, as their option id. For the other types the
            // stored text is enough to show the value.
            if (field.GetType() == FieldChoice)
                field.SetChosenOptionId(int(found->second));
        }
        return fields;
    };
    for (CCaseRecord &record : records) {
        if (record.caseKey >= 0)
            record.caseFields = apply(formTemplates.value(record.formId), caseValues.value(record.caseKey));
        if (record.projectId >= 0 && projectTemplateRead)
            record.projectFields = apply(projectTemplate, projectValues.value(record.projectId));
    }
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetCase(int caseKey, CCaseRecord &record)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // The key comes first because visibleCases() adds its own values behind it, in line with the
    // order of the conditions in the statement.
    QVariantList values{caseKey};
    const QString visible = visibleCases(QStringLiteral("c"), values);
    Statement select(sqlDatabase(), QStringLiteral("SELECT %1 FROM cases c JOIN departments d ON d.id = c.department_id "
                                                   "WHERE c.case_key = ? AND %2")
                                        .arg(kCaseColumns, visible));
    select.bindAll(values);
    if (!select.exec())
        return select.failure(QStringLiteral("Reading the case"));
    // A missing case and one the user may not see give the same answer, so the message does not
    // reveal that a hidden case exists.
    if (!select.next())
        return CRetCode::Failure(QStringLiteral("There is no case %1, or you may not see it.").arg(caseKey), kCodeNotFound);
    QList<CCaseRecord> records{readCaseRow(select)};
    if (CRetCode result = fillRecords(records); !result)
        return result;
    // The caller's record is assigned last, so it stays as it was when a step before this fails.
    record = records.first();
    return CRetCode::Success();
}

// Changes just the fields that are given; values of other fields stay. It opens no transaction
// itself and stops at the first bad value with earlier ones already written, so the caller must
// hold a transaction that undoes them.
CRetCode CFennixDatabase::writeValues(bool project, int ownerKey, int formId, const CControlList &fields)
{
    CControlList templateFields;
    if (CRetCode result = formFields(formId, templateFields); !result)
        return result;
    const QString table = project ? QStringLiteral("project_values") : QStringLiteral("case_values");
    const QString keyColumn = project ? QStringLiteral("project_id") : QStringLiteral("case_key");
    for (const CControl &given : fields) {
        const CControl *field = nullptr;
        for (const CControl &candidate : templateFields) {
            // A control with a field id is matched by that id alone. Without one its name is used,
            // regardless of case.
            if (given.GetFieldId() >= 0 ? candidate.GetFieldId() == given.GetFieldId()
                                        : candidate.GetName().compare(given.GetName(), Qt::CaseInsensitive) == 0) {
                field = &candidate;
                break;
            }
        }
        // A control that belongs to another form is passed over without an error, and its value is
        // not stored.
        if (!field)
            continue;
        const StoredValue stored = storedValue(*field, given);
        if (!stored.error.isEmpty())
            return CRetCode::Failure(stored.error, kCodeInvalid);
        // An emptied field loses its row, so clearing a field and never having filled it look the
        // same to searches and to fillRecords(). Deleting a row that does not exist is no error.
        if (stored.empty) {
            Statement remove(sqlDatabase(), QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND field_id = ?").arg(table, keyColumn));
            remove.bind(ownerKey).bind(field->GetFieldId());
            if (!remove.exec())
                return remove.failure(QStringLiteral("Clearing a field"));
            continue;
        }
        // Inserts the row or overwrites the existing one in a single statement. ON CONFLICT needs
        // a unique key over the owner column and field_id, which also ensures that a case or
        // project has at most one value per field.
        Statement write(sqlDatabase(), QStringLiteral("INSERT INTO %1 (%2, field_id, value_text, value_fold, value_num) "
                                                      "VALUES (?, ?, ?, ?, ?) ON CONFLICT (%2, field_id) DO UPDATE SET "
                                                      "value_text = excluded.value_text, value_fold = excluded.value_fold, "
                                                      "value_num = excluded.value_num")
                                           .arg(table, keyColumn));
        // The folded copy is written together with the text; searches by part or whole text read
        // value_fold, so the two must not drift apart.
        write.bind(ownerKey).bind(field->GetFieldId()).bind(stored.text).bind(folded(stored.text));
        // A missing number is bound as a NULL of type double. This also clears the number of an
        // earlier value when the row is overwritten.
        if (stored.number)
            write.bind(*stored.number);
        else
            write.bind(QVariant(QMetaType::fromType<double>()));
        if (!write.exec())
            return write.failure(QStringLiteral("Writing a field"));
    }
    return CRetCode::Success();
}

// Checks no rights and writes no audit entry; both are left to the caller. A key without a case
// changes no row and still counts as success.
CRetCode CFennixDatabase::touchCase(int caseKey)
{
    Statement touch(sqlDatabase(), QStringLiteral("UPDATE cases SET changed_at = ? WHERE case_key = ?"));
    touch.bind(now()).bind(caseKey);
    if (!touch.exec())
        return touch.failure(QStringLiteral("Marking the case changed"));
    return CRetCode::Success();
}

// Settles department, rights and form first and then writes the row, its values and the audit
// entry in one transaction. The owner is the user of the session, whatever ownerId the draft
// carries.
CRetCode CFennixDatabase::CreateCase(const CCaseRecord &draft, int &caseKey, const QString &saveText)
{
    // Stays -1 unless the commit succeeds, so a caller cannot take up the key of a case that was
    // not kept.
    caseKey = -1;
    if (CRetCode session = checkSession(); !session)
        return session;
    int departmentId = draft.departmentId;
    QSqlDatabase database = sqlDatabase();
    // A project decides the department of its cases. The draft may leave the department open with
    // a negative id or name the same one, but a different one is refused.
    if (draft.projectId >= 0) {
        Statement project(database, QStringLiteral("SELECT department_id FROM projects WHERE id = ?"));
        project.bind(draft.projectId);
        if (!project.exec())
            return project.failure(QStringLiteral("Reading the project"));
        if (!project.next() || !HasRightIn(project.integer(0), RightRead))
            return CRetCode::Failure(QStringLiteral("There is no project %1, or you may not see it.").arg(draft.projectId), kCodeNotFound);
        if (departmentId >= 0 && departmentId != project.integer(0))
            return CRetCode::Failure(QStringLiteral("The project belongs to another department."), kCodeInvalid);
        departmentId = project.integer(0);
    }
    // With neither a project nor a department given, the department of the user's current role is
    // used. The rights are checked after this, on the department finally chosen.
    if (departmentId < 0) {
        CDepartmentRole role;
        if (CRetCode result = GetCurrentDepartmentRole(role); !result)
            return result;
        departmentId = role.departmentId;
    }
    if (!HasRightIn(departmentId, RightWrite))
        return CRetCode::Failure(QStringLiteral("Your role does not allow creating cases in this department."), kCodeAccessDenied);
    if (draft.confidential && !HasRightIn(departmentId, RightConfidential))
        return CRetCode::Failure(QStringLiteral("Your role does not allow confidential cases."), kCodeAccessDenied);
    if (draft.externalKey.size() > kMaxValueLength || saveText.size() > kMaxValueLength)
        return CRetCode::Failure(QStringLiteral("The external key or save text is too long."), kCodeInvalid);

    // The form: the one asked for when the department may use it, else the department's first.
    Statement form(database, QStringLiteral("SELECT f.id FROM forms f JOIN form_departments fd ON fd.form_id = f.id "
                                            "WHERE fd.department_id = ? AND f.is_project_form = 0 AND (? < 0 OR f.id = ?) "
                                            "ORDER BY f.name_fold LIMIT 1"));
    // The draft's form id is bound twice for "(? < 0 OR f.id = ?)". With -1 the first half is true
    // for each form of the department, and the first by name is taken; with 7 just form 7 can
    // match.
    form.bind(departmentId).bind(draft.formId).bind(draft.formId);
    if (!form.exec())
        return form.failure(QStringLiteral("Choosing the case form"));
    if (!form.next())
        return CRetCode::Failure(draft.formId >= 0 ? QStringLiteral("The form may not be used in this department.")
                                                   : QStringLiteral("No case form may be used in this department."),
                                 kCodeInvalid);
    const int formId = form.integer(0);

    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Taken once so that created_at and changed_at of a new case are the same.
    const qint64 time = now();
    Statement insert(database, QStringLiteral("INSERT INTO cases (uuid, external_key, external_fold, department_id, project_id, "
                                              "form_id, owner_id, priority_id, created_at, changed_at, is_private, locked, "
                                              "confidential, exported, save_text) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?) RETURNING case_key"));
    // The order follows the column list of the statement. "exported" has no value here, because it
    // is written as a fixed 0 between confidential and save_text.
    insert.bind(CreateUUID()).bind(draft.externalKey).bind(folded(draft.externalKey)).bind(departmentId)
        .bindKey(draft.projectId).bind(formId).bind(m_user.m_nId).bindKey(draft.priorityId).bind(time).bind(time)
        .bind(draft.isPrivate).bind(draft.locked).bind(draft.confidential).bind(saveText);
    // RETURNING delivers the new key as a result row, so the row has to be fetched before the key
    // can be read.
    if (!insert.exec() || !insert.next())
        return insert.failure(QStringLiteral("Creating the case"));
    const int key = insert.integer(0);
    if (CRetCode result = writeValues(false, key, formId, draft.caseFields); !result)
        return result;
    if (CRetCode written = audit(key, QStringLiteral("case created"), {}); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    caseKey = key;
    return CRetCode::Success();
}

// Holds a case's lock from the checks to the commit. Department, project, form and owner are not
// written here, so differing values for them in the record have no effect.
CRetCode CFennixDatabase::UpdateCase(const CCaseRecord &record)
{
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // The lock flag, the owner and the rights are read under the case's lock: what they allow stays so
    // until the change is written.
    if (CRetCode result = lockCase(record.caseKey); !result)
        return result;
    CaseRow row;
    if (CRetCode result = accessCase(record.caseKey, RightWrite, row); !result)
        return result;
    // A locked case accepts one change, being unlocked, and that takes the same write right. The
    // other values of the record are ignored in that call, so editing a locked case takes a second
    // call after this one.
    if (row.locked) {
        if (record.locked)
            return CRetCode::Failure(QStringLiteral("The case is locked."), kCodeLocked);
        Statement unlock(database, QStringLiteral("UPDATE cases SET locked = 0, changed_at = ? WHERE case_key = ?"));
        unlock.bind(now()).bind(row.caseKey);
        if (!unlock.exec())
            return unlock.failure(QStringLiteral("Unlocking the case"));
        if (CRetCode written = audit(row.caseKey, QStringLiteral("case unlocked"), {}); !written)
            return written;
        return transaction.commit() ? CRetCode::Success() : transaction.failure();
    }
    // Only the owner or a database administrator makes a case private or public again; the
    // confidential mark needs the confidential right.
    if (record.isPrivate != row.isPrivate && row.ownerId != m_user.m_nId && !HasRightIn(row.departmentId, RightFullAdministration))
        return CRetCode::Failure(QStringLiteral("Only the case's owner changes whether it is private."), kCodeAccessDenied);
    // An unchanged mark passes, so users without the confidential right can still edit the other
    // data of a case whose mark they send back as it was.
    if (record.confidential != row.confidential && !HasRightIn(row.departmentId, RightConfidential))
        return CRetCode::Failure(QStringLiteral("Your role does not allow changing the confidential mark."), kCodeAccessDenied);
    if (record.externalKey.size() > kMaxValueLength)
        return CRetCode::Failure(QStringLiteral("The external key is too long."), kCodeInvalid);
    // The form comes from the stored row and not from the record, so values are matched with the
    // fields the case really has.
    if (CRetCode result = writeValues(false, row.caseKey, row.formId, record.caseFields); !result)
        return result;
    Statement update(database, QStringLiteral("UPDATE cases SET external_key = ?, external_fold = ?, priority_id = ?, "
                                              "is_private = ?, confidential = ?, locked = ?, changed_at = ? WHERE case_key = ?"));
    // Locking is part of an ordinary change: the values of the same call are still saved, and from
    // the next call on the case counts as locked.
    update.bind(record.externalKey).bind(folded(record.externalKey)).bindKey(record.priorityId).bind(record.isPrivate)
        .bind(record.confidential).bind(record.locked).bind(now()).bind(row.caseKey);
    if (!update.exec())
        return update.failure(QStringLiteral("Changing the case"));
    if (CRetCode written = audit(row.caseKey, QStringLiteral("case changed"), record.locked ? QStringLiteral("locked") : QString());
        !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    return CRetCode::Success();
}

// Makes no change, so it can also be asked before a deletion is offered. A locked case has to be
// unlocked through UpdateCase() first, whatever rights the user has.
CRetCode CFennixDatabase::CheckCaseDeletion(int caseKey)
{
    CaseRow row;
    if (CRetCode result = accessCase(caseKey, RightDelete, row); !result)
        return result;
    if (row.locked)
        return CRetCode::Failure(QStringLiteral("Case %1 is locked and cannot be deleted.").arg(caseKey), kCodeLocked);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::DeleteCase(int caseKey)
{
    if (CRetCode result = CheckCaseDeletion(caseKey); !result)
        return result;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Measurements are tied to images by identity and not to the case, so they have to go while
    // the image rows of the case can still be looked up.
    Statement measurements(database, QStringLiteral("DELETE FROM measurements WHERE image_identity IN "
                                                    "(SELECT identity FROM images WHERE case_key = ?)"));
    measurements.bind(caseKey);
    if (!measurements.exec())
        return measurements.failure(QStringLiteral("Deleting the case's measurements"));
    Statement remove(database, QStringLiteral("DELETE FROM cases WHERE case_key = ?"));
    remove.bind(caseKey);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the case"));
    // The entry is written after the row is gone but in the same transaction: a deletion without
    // its entry is not committed, nor the entry without the deletion.
    if (CRetCode written = audit(caseKey, QStringLiteral("case deleted"), {}); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    return CRetCode::Success();
}

// Follows the same course as CreateCase(): projectKey stays -1 until the commit, and a negative
// department means that of the current role.
CRetCode CFennixDatabase::CreateProject(int departmentId, const CControlList &fields, int &projectKey)
{
    projectKey = -1;
    if (CRetCode session = checkSession(); !session)
        return session;
    if (departmentId < 0) {
        CDepartmentRole role;
        if (CRetCode result = GetCurrentDepartmentRole(role); !result)
            return result;
        departmentId = role.departmentId;
    }
    if (!HasRightIn(departmentId, RightWrite))
        return CRetCode::Failure(QStringLiteral("Your role does not allow creating projects in this department."), kCodeAccessDenied);
    const int formId = GetProjectFormId();
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement insert(database, QStringLiteral("INSERT INTO projects (department_id, created_at, created_by) VALUES (?, ?, ?) "
                                              "RETURNING id"));
    insert.bind(departmentId).bind(now()).bind(m_user.m_nId);
    if (!insert.exec() || !insert.next())
        return insert.failure(QStringLiteral("Creating the project"));
    const int key = insert.integer(0);
    // Without a project form there are no fields to match, so the project is created bare and the
    // given values are not used.
    if (formId >= 0) {
        if (CRetCode result = writeValues(true, key, formId, fields); !result)
            return result;
    }
    // No case is concerned, so -1 stands in its place and the project's key goes into the detail
    // text. The other project entries do the same.
    if (CRetCode written = audit(-1, QStringLiteral("project created"), QString::number(key)); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    projectKey = key;
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetProjects(int departmentId, QList<CCaseRecord> &projects)
{
    projects.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    // A department the user cannot read is reported as not found rather than as access denied. A
    // negative id is not replaced by the current department here.
    if (!HasRightIn(departmentId, RightRead))
        return CRetCode::Failure(QStringLiteral("You may not see that department."), kCodeNotFound);
    // Oldest projects come first, the reverse of the order SearchCases() uses for empty projects.
    // The id settles equal times.
    Statement read(sqlDatabase(), QStringLiteral("SELECT p.id, d.name FROM projects p JOIN departments d ON d.id = p.department_id "
                                                 "WHERE p.department_id = ? ORDER BY p.created_at, p.id"));
    read.bind(departmentId);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the projects"));
    while (read.next()) {
        CCaseRecord record;
        record.projectId = read.integer(0);
        record.departmentId = departmentId;
        record.departmentName = read.text(1);
        projects.append(record);
    }
    return fillRecords(projects);
}

// Besides reading the fields, this is the entry check of UpdateProject() and DeleteProject():
// success means that the session is valid, the project exists and the user may read its
// department.
CRetCode CFennixDatabase::GetProjectFields(int projectKey, CControlList &fields, int *departmentId)
{
    fields.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement project(sqlDatabase(), QStringLiteral("SELECT department_id FROM projects WHERE id = ?"));
    project.bind(projectKey);
    if (!project.exec())
        return project.failure(QStringLiteral("Reading the project"));
    if (!project.next() || !HasRightIn(project.integer(0), RightRead))
        return CRetCode::Failure(QStringLiteral("There is no project %1, or you may not see it.").arg(projectKey), kCodeNotFound);
    // Optional, and set before the fields are read, so it may hold the department even when the
    // call fails afterwards.
    if (departmentId)
        *departmentId = project.integer(0);
    // A record with nothing but the project's key is enough for fillRecords(), which then reads
    // the project part and skips the case part.
    CCaseRecord record;
    record.projectId = projectKey;
    QList<CCaseRecord> records{record};
    if (CRetCode result = fillRecords(records); !result)
        return result;
    fields = records.first().projectFields;
    return CRetCode::Success();
}

CRetCode CFennixDatabase::UpdateProject(int projectKey, const CControlList &fields)
{
    // The values read here are not used further; the call is made for its checks and for the
    // department, on which the write right is tested next.
    CControlList current;
    int departmentId = -1;
    if (CRetCode result = GetProjectFields(projectKey, current, &departmentId); !result)
        return result;
    if (!HasRightIn(departmentId, RightWrite))
        return CRetCode::Failure(QStringLiteral("Your role does not allow changing projects of this department."), kCodeAccessDenied);
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    if (CRetCode result = writeValues(true, projectKey, GetProjectFormId(), fields); !result)
        return result;
    if (CRetCode written = audit(-1, QStringLiteral("project changed"), QString::number(projectKey)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

CRetCode CFennixDatabase::DeleteProject(int projectKey)
{
    CControlList current;
    int departmentId = -1;
    if (CRetCode result = GetProjectFields(projectKey, current, &departmentId); !result)
        return result;
    if (!HasRightIn(departmentId, RightDelete))
        return CRetCode::Failure(QStringLiteral("Your role does not allow deleting projects."), kCodeAccessDenied);
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Counts all cases of the project, including those the user may not see. A project that
    // SearchCases() lists as empty can therefore still be refused here.
    Statement cases(database, QStringLiteral("SELECT COUNT(*) FROM cases WHERE project_id = ?"));
    cases.bind(projectKey);
    if (!cases.exec() || !cases.next())
        return cases.failure(QStringLiteral("Counting the project's cases"));
    if (cases.integer(0) > 0)
        return CRetCode::Failure(QStringLiteral("The project still holds cases."), kCodeNotEmpty);
    // A department may point to this project through folder_project_id. The reference is cleared
    // before the project is deleted, so that no department is left pointing to a missing row.
    Statement folder(database, QStringLiteral("UPDATE departments SET folder_project_id = NULL WHERE folder_project_id = ?"));
    folder.bind(projectKey);
    Statement remove(database, QStringLiteral("DELETE FROM projects WHERE id = ?"));
    remove.bind(projectKey);
    if (!folder.exec() || !remove.exec())
        return remove.failure(QStringLiteral("Deleting the project"));
    if (CRetCode written = audit(-1, QStringLiteral("project deleted"), QString::number(projectKey)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

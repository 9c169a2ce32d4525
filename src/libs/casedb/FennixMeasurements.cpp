// Measurements of CFennixDatabase.

#include "libs/casedb/FennixDetail.h"

#include "libs/measures/Measure.h"
#include "platform/Archive.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace casedb;
using namespace casedb::detail;

namespace {

// Rows of one multi-row insert: fewer round trips to a server, well inside every parameter limit.
constexpr int kRowsPerStatement = 50;
// Must equal the number of columns in the insert of StoreMeasurements, since each row's
// placeholders are counted by it: a full statement carries 50 x 12 = 600 values.
constexpr int kColumnsPerRow = 12;

// Who may change a measurement: those allowed to change the case of its image, or, while its image
// is not in the database, the user who stored it.
struct Owner
{
    bool linked = false; // its image is in a case
    bool visible = false;
    // The defaults describe an image in no case; QHash::value hands out such an Owner for an
    // identity it does not hold.
    int departmentId = -1;
    int caseKey = -1;
    bool locked = false;
};

} // namespace

// Finds one measurement, by uuid or, when uuid is empty, by its key, and decides whether the user
// may change it. The update and delete methods ask here first. foundKey may be null and is written
// on success alone, so the result has to be tested before the key is used.
CRetCode CFennixDatabase::checkMeasurementChange(const QString &uuid, int measurementKey, int *foundKey)
{
    if (!IsLoggedOn())
        return notLoggedOn();
    Statement read(sqlDatabase(), uuid.isEmpty()
                                      ? QStringLiteral("SELECT id, image_identity, stored_by FROM measurements WHERE id = ?")
                                      : QStringLiteral("SELECT id, image_identity, stored_by FROM measurements WHERE uuid = ?"));
    if (uuid.isEmpty())
        read.bind(measurementKey);
    else
        read.bind(uuid);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the measurement"));
    // The same answer serves a missing measurement and a hidden one, so that it does not tell the
    // user that a hidden one exists.
    const CRetCode notFound = CRetCode::Failure(QStringLiteral("The measurement is not in the database, or you may not see it."),
                                                kCodeNotFound);
    if (!read.next())
        return notFound;
    const int key = read.integer(0);
    const QString identity = read.text(1);
    const int storedBy = read.key(2);
    // The identity holds the first place while visibleCases adds its values behind it: with two of
    // them, [identity, v1, v2] then becomes [v1, v2, identity], the order of the question marks in
    // the statement.
    QVariantList values{identity};
    const QString visible = visibleCases(QStringLiteral("c"), values);
    Statement image(sqlDatabase(), QStringLiteral("SELECT c.department_id, c.locked, CASE WHEN %1 THEN 1 ELSE 0 END "
                                                  "FROM images i JOIN cases c ON c.case_key = i.case_key WHERE i.identity = ?")
                                       .arg(visible));
    // The visibility values come first in the statement.
    QVariantList ordered = values.mid(1);
    ordered << identity;
    image.bindAll(ordered);
    if (!image.exec())
        return image.failure(QStringLiteral("Reading the measurement's image"));
    // Visibility is tested before the right and the lock: a case the user may not see has to
    // answer as not found, as "denied" or "locked" would give its existence away.
    if (image.next()) {
        if (!image.flag(2))
            return notFound;
        if (!HasRightIn(image.integer(0), RightWrite))
            return CRetCode::Failure(QStringLiteral("Your role does not allow changing this case's measurements."), kCodeAccessDenied);
        if (image.flag(1))
            return CRetCode::Failure(QStringLiteral("The measurement's case is locked."), kCodeLocked);
    } else if (storedBy != m_user.m_nId) {
        // With no case there is no department or lock to ask, so the user who stored the
        // measurement decides.
        return notFound;
    }
    if (foundKey)
        *foundKey = key;
    return CRetCode::Success();
}

// Stores new measurements and overwrites those whose uuid is known already. Rights are checked and
// the records built first; then one transaction locks the cases, writes the rows in batches and
// adds the audit entries. The measures get their database keys only after the commit, so a failed
// call leaves their keys as they were.
CRetCode CFennixDatabase::StoreMeasurements(const QList<CMeasure *> &measures)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // Null entries are dropped here, so that the later steps can use each pointer untested and
    // list[i] matches records[i].
    QList<CMeasure *> list;
    for (CMeasure *measure : measures) {
        if (measure)
            list << measure;
    }
    if (list.isEmpty())
        return CRetCode::Success();

    // Every image the measurements were made on: in a case the user may change, or in none.
    QStringList identities;
    for (const CMeasure *measure : list) {
        if (!identities.contains(measure->GetImageID()))
            identities << measure->GetImageID();
    }
    QHash<QString, Owner> owners;
    QSqlDatabase database = sqlDatabase();
    {
        // Here the visibility values go in before the identities, because the CASE stands before
        // the IN in the statement.
        QVariantList values;
        const QString visible = visibleCases(QStringLiteral("c"), values);
        for (const QString &identity : identities)
            values << identity;
        Statement read(database, QStringLiteral("SELECT i.identity, c.case_key, c.department_id, c.locked, "
                                                "CASE WHEN %1 THEN 1 ELSE 0 END FROM images i "
                                                "JOIN cases c ON c.case_key = i.case_key WHERE i.identity IN (%2)")
                                     .arg(visible, placeholders(identities.size())));
        read.bindAll(values);
        if (!read.exec())
            return read.failure(QStringLiteral("Reading the measurements' images"));
        // The braces follow the order of Owner's fields, not that of the columns: visible is
        // column 4, departmentId 2, caseKey 1 and locked 3.
        while (read.next())
            owners.insert(read.text(0), {true, read.flag(4), read.integer(2), read.integer(1), read.flag(3)});
    }
    QList<int> cases;
    for (const QString &identity : identities) {
        const Owner owner = owners.value(identity);
        // No case means no department, so the general write right counts instead of HasRightIn.
        if (!owner.linked) {
            if (!HasRight(RightWrite))
                return CRetCode::Failure(QStringLiteral("Your role does not allow storing measurements."), kCodeAccessDenied);
            continue;
        }
        if (!owner.visible)
            return CRetCode::Failure(QStringLiteral("A measurement was made on an image you may not see."), kCodeNotFound);
        if (!HasRightIn(owner.departmentId, RightWrite))
            return CRetCode::Failure(QStringLiteral("Your role does not allow changing this case's measurements."), kCodeAccessDenied);
        if (owner.locked)
            return CRetCode::Failure(QStringLiteral("The measurements' case is locked."), kCodeLocked);
        // Several images may share a case; listing it once gives it one lock, one touch and one
        // audit entry.
        if (!cases.contains(owner.caseKey))
            cases << owner.caseKey;
    }
    // Cases are locked in one order by every session, so that no two wait for each other in a circle.
    std::sort(cases.begin(), cases.end());
    // Measurements stored before by somebody else without a case stay theirs.
    {
        // The loop above covers the images the measures name now; this check covers rows that
        // already hold one of the uuids, which the upsert would overwrite. A uuid not stored yet
        // returns no row and passes.
        QStringList uuids;
        for (const CMeasure *measure : list)
            uuids << measure->GetUUID();
        // Asked in parts to bound the placeholders per statement; mid cuts the last part short, so
        // 1200 uuids go as 500, 500 and 200.
        for (qsizetype from = 0; from < uuids.size(); from += 500) {
            const QStringList part = uuids.mid(from, 500);
            Statement read(database, QStringLiteral("SELECT image_identity, stored_by FROM measurements WHERE uuid IN (%1)")
                                         .arg(placeholders(part.size())));
            for (const QString &uuid : part)
                read.bind(uuid);
            if (!read.exec())
                return read.failure(QStringLiteral("Reading stored measurements"));
            while (read.next()) {
                const Owner owner = owners.value(read.text(0));
                // In a case, the rights on that case decide and the storing user does not matter;
                // otherwise only the storing user may overwrite.
                const bool writable = owner.linked ? owner.visible && HasRightIn(owner.departmentId, RightWrite) && !owner.locked
                                                   : read.key(1) == m_user.m_nId;
                if (!writable)
                    return CRetCode::Failure(QStringLiteral("A measurement with the same identity belongs to somebody else."),
                                             kCodeAccessDenied);
            }
        }
    }

    // The stored form of each measurement, made before the transaction starts.
    QList<QByteArray> records;
    records.reserve(list.size());
    // A measure that cannot be written ends the call here, before a case is locked or a row has
    // changed.
    for (CMeasure *measure : std::as_const(list)) {
        QByteArray bytes;
        QString error;
        if (!platform::writeArchiveBytes(&bytes, [measure](platform::Archive &archive) { archive.writeObject(measure); }, &error))
            return CRetCode::Failure(QStringLiteral("A measurement could not be written: %1").arg(error), kCodeStorage);
        records << bytes;
    }

    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // The locks are taken before the first row is written; taking them inside the batches would
    // follow the order of the measures and lose the sorted one.
    for (int caseKey : std::as_const(cases)) {
        if (CRetCode locked = lockCase(caseKey); !locked)
            return locked;
    }
    QHash<QString, int> keys;
    // Read once, so that the rows of one call carry the same stored_at, whichever batch they are
    // in.
    const qint64 time = now();
    for (qsizetype from = 0; from < list.size(); from += kRowsPerStatement) {
        // The last batch takes what is left: 120 measurements go as 50, 50 and 20 rows.
        const qsizetype rows = qMin<qsizetype>(kRowsPerStatement, list.size() - from);
        QStringList tuples;
        for (qsizetype i = 0; i < rows; ++i)
            tuples << QStringLiteral("(%1)").arg(placeholders(kColumnsPerRow));
        // stored_by is not in the SET list, so an overwritten row keeps the user who first stored
        // it, on whom the ownership checks rely. RETURNING gives the id for inserted and updated
        // rows alike.
        Statement upsert(database, QStringLiteral("INSERT INTO measurements (uuid, image_identity, routine, field_number, "
                                                  "routine_step, name, kind, main_value, unit, stored_at, stored_by, data) "
                                                  "VALUES %1 ON CONFLICT (uuid) DO UPDATE SET image_identity = excluded.image_identity, "
                                                  "routine = excluded.routine, field_number = excluded.field_number, "
                                                  "routine_step = excluded.routine_step, name = excluded.name, kind = excluded.kind, "
                                                  "main_value = excluded.main_value, unit = excluded.unit, "
                                                  "stored_at = excluded.stored_at, data = excluded.data RETURNING id, uuid")
                                       .arg(tuples.join(QStringLiteral(", "))));
        for (qsizetype i = from; i < from + rows; ++i) {
            const CMeasure *measure = list[i];
            const int mainType = measure->GetMainValueType();
            const double value = measure->GetValue(mainType);
            upsert.bind(measure->GetUUID()).bind(measure->GetImageID()).bind(measure->m_strRoutine.left(kMaxValueLength))
                .bind(measure->m_nFieldNumber).bind(measure->m_nRoutineStep).bind(measure->GetName().left(kMaxValueLength))
                .bind(QString::fromLatin1(measure->classInfo().name));
            // NaN and infinities are stored as a NULL of type double. Something has to be bound in
            // either case, or the later values would slip into the wrong columns.
            if (std::isfinite(value))
                upsert.bind(value);
            else
                upsert.bind(QVariant(QMetaType::fromType<double>()));
            upsert.bind(measure->GetReportUnit(mainType)).bind(time).bind(m_user.m_nId).bind(records[i]);
        }
        if (!upsert.exec())
            return upsert.failure(QStringLiteral("Storing measurements"));
        // Rows are matched by uuid, since a database does not promise to return them in the order
        // they were inserted.
        while (upsert.next())
            keys.insert(upsert.text(1), upsert.integer(0));
    }
    // Touch and audit run inside the transaction, so that the log and the measurements are
    // committed together.
    for (int caseKey : std::as_const(cases)) {
        if (CRetCode touched = touchCase(caseKey); !touched)
            return touched;
        if (CRetCode written = audit(caseKey, QStringLiteral("measurements stored"), QString::number(list.size())); !written)
            return written;
    }
    // A call that involves no case still leaves one entry, filed under -1.
    if (cases.isEmpty()) {
        if (CRetCode written = audit(-1, QStringLiteral("measurements stored"), QString::number(list.size())); !written)
            return written;
    }
    if (!transaction.commit())
        return transaction.failure();
    // A uuid the database did not return keeps the key the measure had before.
    for (CMeasure *measure : std::as_const(list))
        measure->m_nDatabaseKey = keys.value(measure->GetUUID(), measure->m_nDatabaseKey);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::StoreMeasurement(CMeasure &measure)
{
    return StoreMeasurements({&measure});
}

// Rewrites the record of a stored measurement and the columns derived from it: name, main value
// and unit. The row's image, routine, field and stored_by stay as they are. A uuid that is not
// stored gives a failure, not an insert.
CRetCode CFennixDatabase::UpdateMeasurement(const CMeasure &measure)
{
    int key = -1;
    if (CRetCode session = checkSession(); !session)
        return session;
    if (CRetCode result = checkMeasurementChange(measure.GetUUID(), -1, &key); !result)
        return result;
    QByteArray bytes;
    QString error;
    if (!platform::writeArchiveBytes(&bytes, [&measure](platform::Archive &archive) { archive.writeObject(&measure); }, &error))
        return CRetCode::Failure(QStringLiteral("The measurement could not be written: %1").arg(error), kCodeStorage);
    const int mainType = measure.GetMainValueType();
    const double value = measure.GetValue(mainType);
    Statement update(sqlDatabase(), QStringLiteral("UPDATE measurements SET name = ?, main_value = ?, unit = ?, data = ?, "
                                                   "stored_at = ? WHERE id = ?"));
    update.bind(measure.GetName().left(kMaxValueLength));
    if (std::isfinite(value))
        update.bind(value);
    else
        update.bind(QVariant(QMetaType::fromType<double>()));
    update.bind(measure.GetReportUnit(mainType)).bind(bytes).bind(now()).bind(key);
    if (!update.exec())
        return update.failure(QStringLiteral("Changing the measurement"));
    return CRetCode::Success();
}

CRetCode CFennixDatabase::DeleteMeasurement(int measurementKey)
{
    int key = -1;
    if (CRetCode session = checkSession(); !session)
        return session;
    if (CRetCode result = checkMeasurementChange({}, measurementKey, &key); !result)
        return result;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement remove(database, QStringLiteral("DELETE FROM measurements WHERE id = ?"));
    remove.bind(key);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the measurement"));
    // Written before the commit, so that the deletion and its entry stand or fall together.
    if (CRetCode written = audit(-1, QStringLiteral("measurement deleted"), QString::number(key)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

CRetCode CFennixDatabase::RemoveMeasurement(const QString &uuid)
{
    // An empty uuid must stop here: checkMeasurementChange would take it as a lookup by key and
    // search for -1.
    if (uuid.isEmpty())
        return CRetCode::Failure(QStringLiteral("The measurement has no identity."), kCodeNotFound);
    int key = -1;
    if (CRetCode result = checkMeasurementChange(uuid, -1, &key); !result)
        return result;
    return DeleteMeasurement(key);
}

CRetCode CFennixDatabase::DeleteFieldResults(const QString &routine, int field)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // The prefix test follows from routine = ? and drops no row of its own; it offers the database
    // a short expression to search by. The routine is bound twice, once for each comparison.
    Statement read(sqlDatabase(), QStringLiteral("SELECT id FROM measurements WHERE substr(routine, 1, %1) = substr(?, 1, %1) "
                                                 "AND routine = ? AND field_number = ?")
                                      .arg(kIndexedPrefix));
    read.bind(routine).bind(routine).bind(field);
    if (!read.exec())
        return read.failure(QStringLiteral("Finding the field's results"));
    // Collected in full first, as the loop below runs further statements and deletes from the
    // table being read.
    QList<int> keys;
    while (read.next())
        keys << read.integer(0);
    // Only those the user may change go; the others stay.
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    int removed = 0;
    for (int key : std::as_const(keys)) {
        int found = -1;
        if (!checkMeasurementChange({}, key, &found))
            continue;
        Statement remove(database, QStringLiteral("DELETE FROM measurements WHERE id = ?"));
        remove.bind(found);
        if (!remove.exec())
            return remove.failure(QStringLiteral("Deleting the field's results"));
        ++removed;
    }
    // The entry counts the rows really removed: 5 results of field 7 with 2 refused give "3 of
    // field 7". If none went, there is no entry and the call still succeeds.
    if (removed > 0) {
        if (CRetCode written = audit(-1, QStringLiteral("field results deleted"), QStringLiteral("%1 of field %2").arg(removed).arg(field));
            !written)
            return written;
    }
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Shared by both loaders. The condition is set into the SQL text as it stands, so data belongs in
// values, in the order of the question marks. The list is complete only on success: one record
// that cannot be read ends the load.
CRetCode CFennixDatabase::loadMeasurements(const QString &where, const QVariantList &values,
                                           std::vector<std::unique_ptr<CMeasure>> &measures)
{
    measures.clear();
    Statement read(sqlDatabase(), QStringLiteral("SELECT m.id, m.data FROM measurements m WHERE %1 ORDER BY m.id").arg(where));
    read.bindAll(values);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the measurements"));
    while (read.next()) {
        std::unique_ptr<CMeasure> measure;
        QString error;
        const int key = read.integer(0);
        const bool ok = platform::readArchiveBytes(read.blob(1), [&measure](platform::Archive &archive) {
            measure.reset(archive.readObject<CMeasure>());
        }, &error);
        // A read that reports no error but yields no object counts as unreadable too.
        if (!ok || !measure) {
            return CRetCode::Failure(QStringLiteral("Stored measurement %1 cannot be read: %2").arg(key).arg(error), kCodeStorage);
        }
        // The key comes from the row, because StoreMeasurements writes the record before a new
        // measure has one.
        measure->m_nDatabaseKey = key;
        measures.push_back(std::move(measure));
    }
    return CRetCode::Success();
}

// An image in a hidden case gives success and an empty list, even for the user's own measurements:
// the first branch fails on visibility, and the second is closed because the image has a row in
// images.
CRetCode CFennixDatabase::LoadImageMeasurements(const QString &imageIdentity, std::vector<std::unique_ptr<CMeasure>> &measures)
{
    // Emptied before the session check, so that a refused call does not leave the measures of an
    // earlier one.
    measures.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    QVariantList values;
    const QString visible = visibleCases(QStringLiteral("c"), values);
    // Visible through the image's case, or the user's own while the image is in no case.
    const QString where = QStringLiteral("m.image_identity = ? AND (EXISTS (SELECT 1 FROM images i JOIN cases c "
                                         "ON c.case_key = i.case_key WHERE i.identity = m.image_identity AND %1) "
                                         "OR (m.stored_by = ? AND NOT EXISTS (SELECT 1 FROM images i WHERE i.identity = m.image_identity)))")
                              .arg(visible);
    // With two visibility values the list becomes [identity, v1, v2, user id], as the question
    // marks stand in the condition.
    QVariantList ordered{imageIdentity};
    ordered += values;
    ordered << m_user.m_nId;
    return loadMeasurements(where, ordered, measures);
}

CRetCode CFennixDatabase::LoadCaseMeasurements(int caseKey, std::vector<std::unique_ptr<CMeasure>> &measures)
{
    measures.clear();
    CaseRow row;
    // accessCase decides for the case as a whole, so the condition below carries no visibility
    // part of its own.
    if (CRetCode result = accessCase(caseKey, RightRead, row); !result)
        return result;
    return loadMeasurements(QStringLiteral("m.image_identity IN (SELECT identity FROM images WHERE case_key = ?)"), {caseKey},
                            measures);
}

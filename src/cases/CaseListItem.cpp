/*
 * Builds the values that name a case, project or department, with the text they are sorted by.
 * FromRecord finds the department's id and passes the rest to the constructor, which copies the
 * field lists and has MakeSortKey join names and values. The key is made once: changing the public
 * fields later does not alter it.
 */
#include "cases/CaseListItem.h"

#include "libs/casedb/DatabaseTypes.h"

// The class declares sortKey last, so the members it is made from are already set when it is
// initialised. A null field list becomes an empty one.
CaseListItem::CaseListItem(int department, int project, int key, int isLocked, const QString &departmentText,
                           const QString &database, const CControlList *cases, const CControlList *projects)
    : departmentId(department)
    , projectId(project)
    , caseKey(key)
    , locked(isLocked)
    , departmentName(departmentText)
    , databaseName(database)
    , caseFields(cases ? *cases : CControlList())
    , projectFields(projects ? *projects : CControlList())
    , sortKey(MakeSortKey(databaseName, departmentName, projectFields, caseFields))
{
}

QString CaseListItem::MakeSortKey(const QString &databaseName, const QString &departmentName,
                                  const CControlList &projectFields, const CControlList &caseFields)
{
    // Field values are joined without a separator: database "Main", department "Lab", project
    // value "A1" and case values "7" and "x" give "Main|Lab|A1|7x".
    QString key = databaseName + QLatin1Char('|') + departmentName + QLatin1Char('|');
    for (const CControl &field : projectFields)
        key += field.GetValueText();
    key += QLatin1Char('|');
    for (const CControl &field : caseFields)
        key += field.GetValueText();
    return key;
}

CaseListItem CaseListItem::FromRecord(const CCaseRecord &record, const QList<CDepartment> &departments,
                                      const QString &databaseName)
{
    // Stays -1 when no department has the record's name; the item keeps the name all the same.
    int department = -1;
    for (const CDepartment &candidate : departments) {
        if (candidate.name == record.departmentName) {
            department = candidate.id;
            break;
        }
    }
    return CaseListItem(department, record.projectId, record.caseKey, record.locked ? 1 : 0, record.departmentName,
                        databaseName, &record.caseFields, &record.projectFields);
}

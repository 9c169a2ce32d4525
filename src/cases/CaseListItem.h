#pragma once

#include "libs/casedb/Control.h"

#include <QList>
#include <QString>

struct CCaseRecord;
struct CDepartment;

// One thing of the case database as the case panes name it: the tree's root, a department, a
// project or a case (told apart by which of the three ids are -1). A plain value; its sort key
// groups items by database, department, project fields and case fields.
class CaseListItem
{
public:
    int departmentId = -1;
    int projectId = -1;
    int caseKey = -1;
    int locked = 0;
    QString departmentName;
    QString databaseName;
    CControlList caseFields;
    CControlList projectFields;
    QString sortKey = QStringLiteral("|||");

    CaseListItem() = default;
    CaseListItem(int departmentId, int projectId, int caseKey, int locked, const QString &departmentName = {},
                 const QString &databaseName = {}, const CControlList *caseFields = nullptr,
                 const CControlList *projectFields = nullptr);

    // A case item from a search result: the department's id by its exact name among departments.
    static CaseListItem FromRecord(const CCaseRecord &record, const QList<CDepartment> &departments,
                                   const QString &databaseName);

    // "database|department|project values|case values".
    static QString MakeSortKey(const QString &databaseName, const QString &departmentName,
                               const CControlList &projectFields, const CControlList &caseFields);

    // Sort-key order without regard to case.
    friend bool operator<(const CaseListItem &a, const CaseListItem &b)
    {
        return a.sortKey.compare(b.sortKey, Qt::CaseInsensitive) < 0;
    }
};

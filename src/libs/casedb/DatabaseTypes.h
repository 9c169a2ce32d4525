#pragma once

#include "libs/casedb/Control.h"
#include "libs/casedb/SearchCriteria.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace casedb {

// Codes of the results (CRetCode::GetCode) that callers tell apart.
inline constexpr quint32 kCodeMoreHitsThanLimit = 0x60040201; // success: the list holds the limit
inline constexpr quint32 kCodeCannotOpen = 0xE0040201;        // connection or file failed
inline constexpr quint32 kCodeNeedsUpgrade = 0xE0040202;      // schema older than this program's
inline constexpr quint32 kCodeNewerSchema = 0xE0040203;       // schema newer than this program's
inline constexpr quint32 kCodeStorage = 0xE0040204;           // a statement failed
inline constexpr quint32 kCodeCancelled = 0xE0040205;
inline constexpr quint32 kCodeBadCriterion = 0xE0040206;      // unknown search field
inline constexpr quint32 kCodeNotLoggedOn = 0xE0040207;
inline constexpr quint32 kCodeLocked = 0xE0040208;            // the case is locked
inline constexpr quint32 kCodeNoDatabase = 0xE0040209;
inline constexpr quint32 kCodeNoSuchDepartment = 0xE004020B;
inline constexpr quint32 kCodeAccessDenied = 0xE0040210;
inline constexpr quint32 kCodeNotFound = 0xE0040211;          // also: not visible to this user
inline constexpr quint32 kCodeLoginFailed = 0xE0040212;
inline constexpr quint32 kCodeInvalid = 0xE0040213;           // a value refused before storing
inline constexpr quint32 kCodeNotEmpty = 0xE0040214;          // still holds cases or users
inline constexpr quint32 kCodeBusy = 0xE0040215;              // another session held the database too long
inline constexpr quint32 kCodeConnectionLost = 0xE0040216;    // the server went away under an open session

// What a role allows in its department (bits of CDepartmentRole::rights).
enum Right : quint32 {
    RightRead = 0x01,             // see the department's cases, images and measurements
    RightWrite = 0x02,            // create and change cases, store images and measurements
    RightDelete = 0x04,           // delete cases and projects
    RightConfidential = 0x08,     // see confidential cases
    RightExport = 0x10,           // let images leave the program (copy, save, print)
    RightAdministerUsers = 0x20,  // add users and give them roles
    RightFullAdministration = 0x40, // forms, roles, departments, database settings
    RightAll = 0x7F,
};

} // namespace casedb

// A person who logs on to the case database.
class CUser
{
public:
    int m_nId = -1;
    QString m_strLogin;
    QString m_strFirstName;
    QString m_strLastName;
    bool m_bActive = true;

    // "login (First Last)", or the login alone when the person has no name.
    QString GetLoginNameFirstnameLastname() const;
    // "Last, First", or the login when the person has no name.
    QString GetDisplayName() const;

    // Order for lists: last name, first name, then login, ignoring case.
    friend bool operator<(const CUser &a, const CUser &b);
    friend bool operator==(const CUser &, const CUser &) = default;
};

struct CDepartment
{
    int id = -1;
    QString name;
    int folderProjectId = -1; // project that new cases of the department go to; -1 none
};

// A user's role in one department.
struct CDepartmentRole
{
    int departmentId = -1;
    QString departmentName;
    int roleId = -1;
    QString roleName;
    quint32 rights = 0;

    bool Has(quint32 right) const { return (rights & right) == right; }
};

struct CRole
{
    int id = -1;
    QString name;
    quint32 rights = 0;
};

// A case or project form.
struct CFormProperties
{
    int id = -1;
    QString name;
    bool isProjectForm = false;
};

// Form id may be used in department id.
struct CFormDepartment
{
    int formId = -1;
    int departmentId = -1;
};

// Lower ids are more urgent.
struct CPriority
{
    int id = -1;
    QString name;
};

// One case as a search finds it. A record with caseKey -1 stands for a project that holds no case.
struct CCaseRecord
{
    int caseKey = -1;
    QString uuid;
    QString externalKey;
    int departmentId = -1;
    QString departmentName;
    int projectId = -1;
    int formId = -1;
    int ownerId = -1;
    int priorityId = -1;
    qint64 created = 0; // seconds since 1970, UTC
    qint64 changed = 0;
    bool locked = false;
    bool isPrivate = false;
    bool confidential = false;
    bool exported = false;
    int imageCount = 0;
    int documentCount = 0;
    CControlList caseFields;    // the case's form fields with their values, in form order
    CControlList projectFields; // the project form's fields with the project's values
};

// What the database keeps of one image beside its pixels.
struct CDatabaseImageInfo
{
    int imageKey = -1;
    int caseKey = -1;
    QString identity; // the image's id (CImageInfo::GetImageID)
    QString name;
    int position = 0; // 0-based order within the case
    qint64 stored = 0;
    int storedBy = -1;
    int width = 0;
    int height = 0;
    bool withheld = false; // kept out of previews
};

// Who may see an image: what its case says.
struct CImageSecurityInfo
{
    int imageKey = -1;
    int caseKey = -1;
    int departmentId = -1;
    int ownerId = -1;
    bool privateCase = false;
    bool confidential = false;
    bool locked = false;
    bool withheld = false;
};

// A search the users saved under a name; the menu gives each its command id.
struct CUserSearch
{
    int id = -1;
    QString name;
    int ownerId = 0; // 0: offered to everybody
    CSearchCriteriaList criteria;
    int commandId = 0;
};

// One line of the audit log.
struct CAuditEntry
{
    int id = -1;
    qint64 at = 0;
    int userId = -1;
    QString userLogin;
    int caseKey = -1;
    QString action;
    QString detail;
};

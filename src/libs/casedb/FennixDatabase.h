#pragma once

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseTypes.h"
#include "libs/util/RetCode.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class CFennixDatabase;
class CImageInfo;
class CMeasure;

// The engine's own facts: the word the database uses for a case, the driver, the schema version.
class CIADatabase
{
public:
    // The word that names a case in this database ("Case" unless the administrator changed it);
    // the menu uses it in lower case.
    QString GetCaseExpression() const { return m_caseExpression; }
    QString GetDriverName() const { return m_driver; }
    int GetSchemaVersion() const { return m_schemaVersion; }

private:
    friend class CFennixDatabase;
    QString m_caseExpression = QStringLiteral("Case");
    QString m_driver;
    int m_schemaVersion = 0;
};

// One case database (SQLite or PostgreSQL) with the user logged on to it. Every operation that
// reads or changes cases, images or measurements checks the user's department roles itself: a
// case is seen only in departments where the user's role reads, a private case only by its owner,
// a confidential case only with the confidential right. What the user may not see is reported as
// not found. Every value reaches SQL as a bound parameter; search field names are looked up among
// the known fields. Changes are written to the audit log with the user who made them.
class CFennixDatabase
{
public:
    enum class OpenMode {
        Existing,      // refuse an empty database
        CreateIfEmpty, // build the schema in an empty database (a new SQLite file included)
    };

    CFennixDatabase();
    ~CFennixDatabase();
    CFennixDatabase(const CFennixDatabase &) = delete;
    CFennixDatabase &operator=(const CFennixDatabase &) = delete;

    // ---- Connection

    // Opens the database. An older schema is refused with kCodeNeedsUpgrade (Upgrade opens it), a
    // newer one with kCodeNewerSchema. The server password, when given, is used for this
    // connection only.
    CRetCode Open(const CDatabaseConnection &connection, const QString &serverPassword = {},
                  OpenMode mode = OpenMode::Existing);
    // Opens a database of an older schema and brings it up to date, in one transaction.
    CRetCode Upgrade(const CDatabaseConnection &connection, const QString &serverPassword = {});
    void Close();
    bool IsOpen() const;
    // Open and somebody logged on.
    bool IsUsable() const { return IsOpen() && IsLoggedOn(); }

    const CDatabaseConnection &GetConnection() const { return m_connection; }
    QString GetDatabaseName() const { return m_connection.m_strName; }
    CIADatabase *GetDatabaseEngine() { return &m_engine; }
    const CIADatabase *GetDatabaseEngine() const { return &m_engine; }
    // The schema version of the open database (kSchemaVersion after Open succeeded).
    int GetSchemaVersion() const { return m_engine.m_schemaVersion; }
    // A round trip to the database.
    CRetCode TestConnection();
    // The server went away under the open connection (it stopped or restarted, the network failed).
    // The session cannot go on: every call fails with kCodeConnectionLost and the server's answer.
    bool IsConnectionLost() const;
    // That failure: "The database server cannot be reached: <the server's answer>".
    CRetCode GetConnectionLoss() const;
    // Runs once, inside the call that finds the connection lost (not to end the session there).
    void SetConnectionLostHandler(std::function<void()> handler);
    // The database keeps its users' passwords (as salted hashes).
    bool ManagesPasswords() const { return true; }

    // ---- Log-on

    // Number of users; a database without users takes its first administrator.
    int CountUsers();
    // The first user of a new database: administrator in every department. Refused once a user exists.
    CRetCode CreateFirstAdministrator(const QString &login, const QString &password,
                                      const QString &firstName = {}, const QString &lastName = {});
    // Logs the user on in the named department (their default or first department when empty).
    // kCodeLoginFailed for an unknown login, a wrong password or an inactive user (one message for
    // all three); kCodeNoSuchDepartment when the user holds no role in that department (or none at all).
    // The log-on, and a refused log-on of a known user, are written to the audit log; when that
    // cannot be (the database busy beyond the wait limit), the log-on fails with the reason.
    CRetCode Logon(const QString &login, const QString &password, const QString &department = {});
    // Ends the session with its audit row; when the row cannot be written the user stays logged on
    // and the reason comes back, unless the connection is lost (then the session is over anyway).
    CRetCode Logoff();
    // Ends the session without its log-off row, when that could not be written and the operator
    // chose to go on (the program closes); logged.
    void AbandonSession();
    bool IsLoggedOn() const { return m_user.m_nId >= 0; }
    bool GetCurrentUser(CUser &user) const;
    const CUser &CurrentUser() const { return m_user; }
    CRetCode GetCurrentDepartmentRole(CDepartmentRole &role) const;
    // The user's roles, one per department, ordered by department name.
    CRetCode GetDepartmentRoles(QList<CDepartmentRole> &roles) const;
    // Makes the user's role in that department the current one (and the user's default), with its
    // audit row; nothing changes when either cannot be written.
    CRetCode ChangeDepartment(int departmentId);
    // More than one department to choose from.
    bool CanChangeDepartment() const { return m_roles.size() > 1; }
    // The right in the current department / in a given department.
    bool HasRight(quint32 right) const;
    bool HasRightIn(int departmentId, quint32 right) const;
    // The new password and its audit row are written together, or neither.
    CRetCode ChangeOwnPassword(const QString &oldPassword, const QString &newPassword);

    // ---- Lists

    CRetCode GetDepartments(QList<CDepartment> &departments);
    // The project that new cases of the department go to; -1 when it has none.
    int GetDepartmentFolder(int departmentId);
    // Pairs of form and department; -1 for all forms / all departments.
    CRetCode GetFormDepartments(QList<CFormDepartment> &pairs, int formId = -1, int departmentId = -1);
    // The case forms (and the project form when asked), ordered by name.
    CRetCode GetForms(QList<CFormProperties> &forms, bool withProjectForm = false);
    CRetCode GetUsers(QList<CUser> &users);
    CRetCode GetPriorities(QList<CPriority> &priorities);
    // A form's fields with their options, in form order, without values.
    CRetCode GetFormFields(int formId, CControlList &fields);
    CRetCode GetProjectFormFields(CControlList &fields);
    int GetProjectFormId();
    CRetCode GetRoles(QList<CRole> &roles);

    // ---- Cases and projects

    // The cases the user may see that meet every criterion, newest first, at most hitLimit of
    // them; success with kCodeMoreHitsThanLimit when more match. formId and departmentId -1 mean
    // all. With includeEmptyProjects, projects that hold no case the user sees follow as records
    // with caseKey -1. An unknown field name fails with kCodeBadCriterion.
    CRetCode SearchCases(const CSearchCriteriaList &caseCriteria, const CSearchCriteriaList &projectCriteria,
                         QList<CCaseRecord> &results, int hitLimit = 200, int formId = -1,
                         int departmentId = -1, bool includeEmptyProjects = false);
    CRetCode GetCase(int caseKey, CCaseRecord &record);
    // Creates a case from the draft's department (-1: the current one), project, form (-1: the
    // department's first form), external key, save text, flags, priority and field values.
    CRetCode CreateCase(const CCaseRecord &draft, int &caseKey, const QString &saveText = {});
    // Writes the case's field values, flags and priority. A locked case only takes its lock flag.
    CRetCode UpdateCase(const CCaseRecord &record);
    // Whether the user may delete the case: kCodeLocked for a locked case, kCodeAccessDenied
    // without the delete right, kCodeNotFound when the user cannot see it.
    CRetCode CheckCaseDeletion(int caseKey);
    CRetCode DeleteCase(int caseKey);
    CRetCode CreateProject(int departmentId, const CControlList &fields, int &projectKey);
    // The projects of a department the user sees, as records with caseKey -1 and the project's fields.
    CRetCode GetProjects(int departmentId, QList<CCaseRecord> &projects);
    CRetCode UpdateProject(int projectKey, const CControlList &fields);
    CRetCode GetProjectFields(int projectKey, CControlList &fields, int *departmentId = nullptr);
    // Refused while the project holds cases.
    CRetCode DeleteProject(int projectKey);

    // ---- Images

    // Stores the image in the case (replacing a stored image with the same id); the key in imageKey.
    CRetCode StoreImage(int caseKey, const CImageInfo &image, const QString &name, int &imageKey);
    CRetCode GetCaseImages(int caseKey, QList<CDatabaseImageInfo> &images);
    CRetCode GetImageSecurityInfo(int imageKey, CImageSecurityInfo &info);
    // The stored image: pixels and data.
    CRetCode LoadImage(int imageKey, CImageInfo &image);
    // A small copy for previews (at most 256 pixels a side) with the stored data.
    CRetCode LoadPreviewImage(int imageKey, CImageInfo &image);
    // The stored data without pixels.
    CRetCode GetImageInfo(int imageKey, CImageInfo &data, CDatabaseImageInfo &info);
    // The key of the visible image with that id; 0 when there is none.
    int GetImageKey(const QString &identity);
    // The case of the visible image with that id; 0 when there is none.
    int GetCaseOfImage(const QString &identity);
    CRetCode DeleteImage(int imageKey);
    CRetCode SetImageWithheld(int imageKey, bool withheld);
    // Stores the image's annotations (those the annotation library can store) with the image.
    CRetCode SaveImageOverlay(int imageKey, const CImageInfo &image);

    // ---- Measurements (of images; those of an image in a case follow that case's rules, the
    // others belong to the user who stored them)

    // Stores the measurements in one transaction (all or none): new ones get their key, those
    // stored before (same identity) are written again.
    CRetCode StoreMeasurements(const QList<CMeasure *> &measures);
    CRetCode StoreMeasurement(CMeasure &measure);
    CRetCode UpdateMeasurement(const CMeasure &measure);
    CRetCode DeleteMeasurement(int measurementKey);
    CRetCode RemoveMeasurement(const QString &uuid);
    CRetCode DeleteFieldResults(const QString &routine, int field);
    CRetCode LoadImageMeasurements(const QString &imageIdentity, std::vector<std::unique_ptr<CMeasure>> &measures);
    CRetCode LoadCaseMeasurements(int caseKey, std::vector<std::unique_ptr<CMeasure>> &measures);

    // ---- Export

    // Whether the images may leave the program (copy, save, print): every one must be visible
    // and its department must grant the export right. Images that are not in the database (key 0
    // or below) restrict nothing. When allowed, the cases are marked exported and the export is
    // written to the audit log with the reason.
    CRetCode CheckExportPermission(const QList<int> &imageKeys, const QString &reason);
    // The same by image ids, whether or not the user can see the images.
    CRetCode CheckExportPermissionByIdentity(const QStringList &identities, const QString &reason);

    // ---- Administration: users (user or full administration), the rest full administration

    CRetCode AddUser(CUser &user, const QString &password);
    CRetCode UpdateUser(const CUser &user);
    CRetCode SetUserPassword(int userId, const QString &password);
    CRetCode GetUserRoles(int userId, QList<CDepartmentRole> &roles);
    // Gives the user that role in the department; roleId -1 takes the user's role there away.
    CRetCode SetUserRole(int userId, int departmentId, int roleId);
    CRetCode AddRole(CRole &role);
    CRetCode UpdateRole(const CRole &role);
    CRetCode DeleteRole(int roleId);
    CRetCode AddDepartment(CDepartment &department);
    CRetCode UpdateDepartment(const CDepartment &department);
    CRetCode DeleteDepartment(int departmentId);
    CRetCode AddForm(CFormProperties &form);
    CRetCode RenameForm(int formId, const QString &name);
    CRetCode DeleteForm(int formId);
    // Adds a field at the end of the form; its id in field.
    CRetCode AddFormField(int formId, CControl &field);
    // Name, type, flags and position of an existing field.
    CRetCode UpdateFormField(const CControl &field);
    CRetCode DeleteFormField(int fieldId);
    CRetCode SetFieldOptions(int fieldId, const QList<CControlOption> &options);
    CRetCode SetFormDepartments(int formId, const QList<int> &departmentIds);
    CRetCode SetCaseExpression(const QString &expression);

    // ---- Settings: per user with the database-wide value as fallback

    QString GetSetting(const QString &name, const QString &defaultValue);
    // forAllUsers writes the database-wide value (full administration).
    CRetCode SetSetting(const QString &name, const QString &value, bool forAllUsers = false);

    // ---- Saved searches (the user's own and those offered to everybody, in saved order)

    CRetCode GetUserSearches(QList<CUserSearch> &searches);
    CRetCode SaveUserSearch(CUserSearch &search);
    CRetCode DeleteUserSearch(int searchId);

    // ---- Audit

    // The audit lines of these cases (all cases the user sees when empty), newest first.
    CRetCode GetAudit(const QList<int> &caseKeys, QList<CAuditEntry> &entries, int limit = 10000);

    // How long a change waits for another session's change to the same data before it gives up with
    // kCodeBusy ("The case database is busy; try again."); 10 seconds unless set.
    CRetCode SetWaitLimit(int milliseconds);

    // The SQL connection, for tests that check what was stored.
    QSqlDatabase sqlDatabase() const;

private:
    struct CaseRow;
    struct SqlBuilder;

    CRetCode notLoggedOn() const;
    // Forgets the logged-on user (the session's own state only).
    void endSession();
    // Every call that needs a log-on starts here: the user's roles are read anew, so that a role an
    // administrator took away or reduced counts from the next call on, and a user made inactive
    // holds none.
    CRetCode checkSession();
    CRetCode requireRight(quint32 right);
    CRetCode requireAnyAdministration();
    // Whether the logged-on user may change that user (see FennixAdmin.cpp).
    CRetCode requireAuthorityOver(int userId);
    // The logged-on user administers users in the department and holds every one of the rights there.
    bool administersIn(int departmentId, quint32 rights) const;
    // The user's visibility rule for the cases table under alias, with its values appended.
    QString visibleCases(const QString &alias, QVariantList &values) const;
    // Reads the case if the user sees it; then checks the right in its department.
    CRetCode accessCase(int caseKey, quint32 right, CaseRow &row);
    CRetCode accessImage(int imageKey, quint32 right, int *caseKey = nullptr);
    // Inside a change: other sessions' changes of the case wait until this one ends (PostgreSQL; on
    // SQLite the change holds the whole database). Sessions lock several cases in ascending order.
    CRetCode lockCase(int caseKey);
    CRetCode loadRoles();
    // The audit row of an action; written with the action (inside its transaction), whose failure it is.
    [[nodiscard]] CRetCode audit(int caseKey, const QString &action, const QString &detail);
    CRetCode openConnection(const CDatabaseConnection &connection, const QString &serverPassword);

    CRetCode appendCriteria(const CSearchCriteriaList &criteria, bool projectList, SqlBuilder &where);
    CRetCode fillRecords(QList<CCaseRecord> &records);
    CRetCode formFields(int formId, CControlList &fields);
    CRetCode writeValues(bool project, int ownerKey, int formId, const CControlList &fields);
    CRetCode touchCase(int caseKey);
    CRetCode storeMeasurement(CMeasure &measure);
    CRetCode loadMeasurements(const QString &where, const QVariantList &values,
                              std::vector<std::unique_ptr<CMeasure>> &measures);
    CRetCode checkMeasurementChange(const QString &uuid, int measurementKey, int *foundKey);
    CRetCode exportPermission(const QList<int> &imageKeys, const QString &reason, bool visibleOnly);

    CDatabaseConnection m_connection;
    QString m_connectionName;
    std::function<void()> m_onConnectionLost;
    CIADatabase m_engine;
    CUser m_user;
    QList<CDepartmentRole> m_roles;
    int m_currentRole = -1; // index into m_roles; -1 while the user holds no role in the current department
    int m_currentDepartmentId = -1;
};

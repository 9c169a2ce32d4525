#pragma once

#include "libs/casedb/DatabaseTypes.h"
#include "libs/comparison/ControlDefaultValue.h"
#include "libs/util/RetCode.h"
#include "platform/WindowHandle.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CCaseWnd;
class CFennixDatabase;
class CImageInfo;
class CMeasure;
class QWidget;

// The open case database as the program works with it: the logged-on session (CFennixDatabase),
// the cases this session has open (each in a case window), the default values for the fields of
// new cases, the switches the main frame hands over, the measurements the frame files, and the
// library's own dialogs. The frame that owns it receives "CaseClosed", "CaseDeleted" and
// "ClickedImage" from it, and "DatabaseConnectionLost" (posted) when the server went away under the
// session. Failures the frame does not report itself are shown here.
class CDatabaseUI
{
public:
    // Takes over the logged-on database; frame receives the library's messages. Without a database
    // nobody is logged on and every operation is refused.
    CDatabaseUI(std::unique_ptr<CFennixDatabase> database, platform::WindowHandle frame, QWidget *parent = nullptr);
    CDatabaseUI();
    virtual ~CDatabaseUI();
    CDatabaseUI(const CDatabaseUI &) = delete;
    CDatabaseUI &operator=(const CDatabaseUI &) = delete;

    // ---- Session

    virtual bool IsLoggedOn() const;
    // Ends the session, writing its log-off to the audit log; refused with the reason when that cannot
    // be written (the user stays logged on). A lost connection ends it without a row.
    CRetCode LogOff();
    // The server went away under the session; the failure says so with the server's answer.
    bool IsConnectionLost() const;
    CRetCode GetConnectionLoss() const;
    CFennixDatabase *GetDatabase() const { return m_database.get(); }
    QString GetDatabaseName() const;
    // The database's word for a case: for the menu (the caller lowers it) and the toolbar caption.
    QString GetCaseMenuName() const;
    QString GetCaseCaptionName() const;
    // What the current role grants, as the menus need it; the frame's switch can only take away.
    bool GrantsFullAdministration() const;
    bool GrantsUserAdministration() const;
    bool AllowsDepartmentChange() const;
    bool ManagesPasswords() const;
    // The logged-on user's role in the current department; refused while nobody is logged on.
    CRetCode GetDepartmentRole(CDepartmentRole &role) const;
    // The folder (project) that new cases of the department go to; -1 when it has none.
    int GetDepartmentFolder(int departmentId) const;
    // Non-zero when the connection answers.
    int TestConnection();
    // The window the library's messages go to and its dialogs' parent.
    void SetFrame(platform::WindowHandle frame, QWidget *parent);

    // ---- The main frame's switches

    void SetAdministrationAllowed(bool allowed) { m_administrationAllowed = allowed; }
    void SetSavingAllowed(bool allowed) { m_savingAllowed = allowed; }
    // The fields of cases open read-only ("/allcasefieldsreadonly").
    void SetAllCaseFieldsReadOnly(bool readOnly);
    bool IsAdministrationAllowed() const { return m_administrationAllowed; }
    bool IsSavingAllowed() const { return m_savingAllowed; }
    bool AreAllCaseFieldsReadOnly() const { return m_allFieldsReadOnly; }

    // ---- Open cases

    // How a case window shows: not at all, at the front with the keyboard, or at the front while the
    // keyboard stays where it is (a bar-code scan, whose next scan arrives in the image view).
    enum class Show { Hidden, Active, KeepKeyboard };
    // Opens the case in a case window; a case open already comes to the front (without the keyboard for
    // Show::KeepKeyboard). A new window opens over the case window area when there is one.
    CRetCode OpenCase(int caseKey, QWidget *parent = nullptr, bool show = true);
    CRetCode OpenCase(int caseKey, QWidget *parent, Show show);
    // Where new case windows open, in screen coordinates (the program's image view); an empty rectangle
    // leaves them where the window system puts them.
    void SetCaseWindowArea(std::function<QRect()> area) { m_caseWindowArea = std::move(area); }
    // Closes the case's window; unsaved changes are dropped. Sends "CaseClosed" to the frame.
    CRetCode CloseCase(int caseKey);
    // Closes every open case after asking about unsaved changes; 0 when the user cancelled.
    int CloseAllCases(const QString &text = {}, int flag = 0);
    QList<int> GetOpenCases() const;
    // The window of an open case, or null.
    CCaseWnd *GetCaseWindow(int caseKey) const;
    // Open cases with changes not saved.
    int GetPendingItemsCount() const;
    // Asks about each open case with unsaved changes (save, drop, or stop); 1 to go on, 0 to stop.
    int QueryClose(const QString &text = {}, int flag = 0);
    // Whether the user may log off now (asks as QueryClose does); 0 refuses.
    int QueryLogOut();
    // The case window shows the image of the open case with that id.
    CRetCode ShowImage(int caseKey, const QString &identity);

    // ---- Cases and projects

    // A new case in the project (-1: in the department: -1 the current one), its fields filled from
    // the default values; opened in a case window when flag is 1, opened without taking the keyboard
    // when it is OpenKeepingKeyboard. The new key, or -1.
    static constexpr int OpenKeepingKeyboard = 2;
    int CreateCase(QWidget *parent, const QString &externalKey, int flag, const QString &saveText, int projectKey,
                   int departmentId = -1);
    // A new project in the department (-1: the current one); with flag 1 its fields are asked for
    // first. The key in projectKey (-1 when none was made).
    CRetCode CreateProject(QWidget *parent, int departmentId, int flag, int &projectKey);
    // Non-zero when the case may be deleted; with flag 1 the reason it may not is shown.
    int CheckCaseDeletion(int caseKey, int flag);
    // Deletes the case (closing it first) and sends "CaseDeleted" to the frame.
    CRetCode DeleteCase(int caseKey);
    CRetCode DeleteProject(int projectKey);

    // ---- Default values of new cases' fields (from the start arguments and the bar-code reader)

    QList<CControlDefaultValue> &GetCaseFieldDefaults() { return m_defaults; }
    // The field (by id, or by name without regard to case) whose editor takes the keyboard focus when
    // a case window opens, as an outside system that starts the program may ask.
    void SetCaseFieldNumber(int fieldId);
    void SetCaseFieldName(const QString &name);
    const QList<CControlDefaultValue> &GetCaseFieldDefaults() const { return m_defaults; }

    // ---- Searches

    // The saved searches of the user, in their order; each search's command id is set by the menu.
    QList<CUserSearch> &GetUserSearches();
    // Reads the saved searches again.
    void ReloadUserSearches();
    // Runs a search: a single case found is opened, several are listed for the user to open, none is
    // reported. The cases found are in results.
    CRetCode RunSearch(const CSearchCriteriaList &criteria, QList<CCaseRecord> &results, QWidget *parent,
                       const QString &name, int flags = 0, int listFound = 1, int formId = -1, int departmentId = -1);

    // ---- Images

    int GetImageKey(const QString &identity) const;
    CRetCode LoadImage(int imageKey, CImageInfo &image) const;
    // Stores the image's annotations with the stored image of that key.
    CRetCode SaveImageOverlay(int imageKey, const CImageInfo &image) const;
    // Stores the image in the one open case as a new image (a copy with an id of its own when the
    // image is in the database already); refused with a message without exactly one open case.
    CRetCode SaveImage(const CImageInfo &image, int flag);
    // Stores the image, then its measurements, in the one open case. A failure says which of the two
    // was stored: the image stays in the case when only its measurements fail.
    CRetCode SaveImageInCase(const CImageInfo &image, const QList<CMeasure *> &measures);
    // The key of the index-th (0-based) image of the one open case; 0 when there is none.
    int GetImageKeyOfOpenCase(int index) const;
    // Non-zero when the images may leave the program; a refusal shows its reason. Without anybody
    // logged on everything may leave.
    int CheckExportPermission(const QStringList &identities, const QString &reason);

    // ---- Measurements, as the frame files them (a failure is shown here)

    virtual void StoreMeasurement(CMeasure &measure);
    virtual void RemoveMeasurement(const CMeasure &measure);
    // The database's answer: non-zero on success.
    virtual int DeleteMeasurementRecord(int databaseKey);
    virtual int UpdateMeasurement(const CMeasure &measure);
    virtual void DeleteFieldResults(const QString &routine, int field);

    // ---- Dialogs of the library; each returns non-zero when something changed

    int ChangePasswordDialog(QWidget *parent);
    int DatabaseSettingsDialog(QWidget *parent);
    int ChangeDepartmentDialog(QWidget *parent);
    int ImageSearchDialog(QWidget *parent, const QString &externalKey, int flags = 0, int departmentId = -1);
    int AdministerUsers(QWidget *parent);
    int AdministerRoles(QWidget *parent);
    int AdministerDepartments(QWidget *parent);
    int AdministerFormDesign(QWidget *parent);
    int DesignProjectForm(QWidget *parent);
    // The design of a report template for a case report of a word processor: no word processor is
    // driven here, so the operator is told that none can be made; 0.
    int DesignReportTemplate(int templateId, QWidget *parent);

    // Shows a failure in a message box (nothing for a success or a cancelled dialog, nor for a lost
    // connection: the frame that holds the session says that once, as it closes the session).
    static void ShowFailure(const CRetCode &result, const QString &heading = {});

private:
    friend class CCaseWnd;
    // A case window tells that it closed.
    void caseWindowClosed(int caseKey);
    // A new case window's place over the case window area.
    void placeCaseWindow(CCaseWnd &window) const;
    void sendToFrame(const char *message, int wParam);
    bool requireOneOpenCase(int *caseKey) const;
    // A session to work with: logged on (as a subclass may say) and a database behind it. Every call
    // that reaches the database asks this, so a subclass's IsLoggedOn() alone never lets a call
    // through to a database that is not there.
    bool hasSession() const { return m_database && IsLoggedOn(); }

    std::unique_ptr<CFennixDatabase> m_database;
    platform::WindowHandle m_frame;
    QPointer<QWidget> m_parent;
    QList<QPointer<CCaseWnd>> m_caseWindows;
    std::function<QRect()> m_caseWindowArea;
    QList<CControlDefaultValue> m_defaults;
    int m_focusFieldId = -1;
    QString m_focusFieldName;
    QList<CUserSearch> m_searches;
    bool m_searchesRead = false;
    bool m_administrationAllowed = true;
    bool m_savingAllowed = true;
    bool m_allFieldsReadOnly = false;
};

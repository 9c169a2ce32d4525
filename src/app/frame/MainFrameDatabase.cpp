// The main frame and the case database: the silent log-on at start, log-on and log-off, new and
// upgraded databases, the connection test, and the case and project commands.
#include "app/frame/Mainfrm.h"
#include "resources/CommandIds.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/MenuBuilder.h"
#include "app/start/measapp.h"
#include "cases/CasePanes.h"
#include "libs/casedb/AuditDlg.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseManager.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/util/EventLogger.h"
#include "platform/CommandMap.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/LumaxisView.h"

#include <QTimer>

namespace {

// Used just as the timer's object name, in StartConnectionTest. The timer itself is reached
// through m_connectionTest, so this number takes no part in the timing.
constexpr int kConnectionTestTimer = 62624;
// Passed as both width and height of a preview cell. DatabaseChanging and the preview refresh
// share it, so emptying the preview keeps the same cell size as filling it.
constexpr int kCaseCellSize = 96;

const QString kDatabaseSection = QStringLiteral("Database");

// Without an application object a default-constructed static set stands in, so callers read the
// fields without a null check and get the defaults.
const CStartParameters &startParameters()
{
    static const CStartParameters none;
    const CVideoMeasureApp *app = CVideoMeasureApp::videoInstance();
    return app ? app->GetStartParameters() : none;
}

// Seconds between connection tests: the stored text, 15 when it is no number, within one second
// and one day (a zero or negative value would test without pause, a huge one never).
int connectionTestSeconds()
{
    bool ok = false;
    const int seconds = platform::ProfileStore::instance()
                            .readString(kDatabaseSection, QStringLiteral("TestConnectionEvery"), QStringLiteral("15"))
                            .trimmed()
                            .toInt(&ok);
    // "30" gives 30, "0" gives 1 and "100000" gives 86400. A text too large for int fails the
    // conversion, so it gives 15 and not the one-day limit. The upper bound also keeps the later
    // multiplication by 1000 within int: 86,400,000 ms at most.
    return ok ? qBound(1, seconds, 24 * 60 * 60) : 15;
}

// Stores what the next log-on dialog is filled with; the password is not stored. It reads the
// database object, so callers run it before they move that object into SetDatabase. If the current
// user cannot be read, the login name stored earlier stays.
void rememberLogon(const CDatabaseUI &database)
{
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(kDatabaseSection, QStringLiteral("DefaultDatabase"), database.GetDatabaseName());
    CUser user;
    if (database.GetDatabase() && database.GetDatabase()->GetCurrentUser(user))
        profile.writeString(kDatabaseSection, QStringLiteral("DefaultUser"), user.m_strLogin);
}

} // namespace

// ---- Log-on --------------------------------------------------------------------------------------

void CMainFrame::LogonDefaultDatabase()
{
    // Two ways in: a database named by the start parameters is opened silently with their user and
    // password, otherwise the log-on dialog comes up, provided some connection is known.
    // m_loginAllowed is changed on the silent way alone.
    const CStartParameters &start = startParameters();
    if (!start.database.isEmpty()) {
        std::unique_ptr<CDatabaseUI> database;
        const CRetCode opened = CDatabaseManager::CreateDatabaseUIAndSilentlyOpenDatabase(
            this, handle(), start.database, start.user, start.password, start.department, QString(), 1, database);
        auto &prompts = platform::Prompts::current();
        if (opened) {
            SetDatabase(std::move(database));
            // The update handler of ID_LOGIN_DATABASE enables the command at the value 1 alone, so
            // after a silent log-on the user can neither log off nor change the database from the
            // menu.
            m_loginAllowed = 0;
        } else {
            // With the silent log-on failed, the menu command is opened up so that the user can
            // log on by hand.
            m_loginAllowed = 1;
            if (opened.GetCode() == casedb::kCodeLoginFailed) {
                prompts.messageBox(QStringLiteral("Failed to login!"));
            } else if (opened.GetCode() == casedb::kCodeNoSuchDepartment) {
                prompts.messageBox(IDS_NO_SUCH_DEPARTMENT);
                return;
            } else {
                prompts.messageBox(platform::formatString(IDS_DATABASE_NOT_OPENED, qUtf8Printable(start.database))
                                   + QLatin1Char('\n') + platform::loadString(IDS_DATABASE_NOT_OPENED_HINT));
                return;
            }
        }
        PushCaseFieldDefaults();
        if (start.searchCase || start.startMode == 1 || start.startMode == 2)
            RunStartupCaseSearch(start.department.isEmpty() ? 1 : 0);
    } else {
        CDatabaseConnectionsArray connections;
        connections.Load();
        // Connections left out count too: the log-on dialog says why they are not offered.
        if (!connections.isEmpty() || !connections.LeftOut().isEmpty())
            ToggleDatabaseLogin();
    }
    // The silent way has so far only set the database; its toolbars, menus, rights and search pane
    // are brought up to date here. When the log-on failed or was cancelled there is no database
    // and nothing is done.
    if (GetDatabase()) {
        AfterLogon();
        HandDatabaseToPane();
    }
}

// Brings the frame in line with a database just set, so SetDatabase has to come first. It leaves
// the case search pane alone: callers pass the database on with HandDatabaseToPane, or as
// ToggleDatabaseLogin does in its last line.
void CMainFrame::AfterLogon()
{
    UpdateToolbars();
    RebuildMenus();
    auto &hub = platform::MessageHub::instance();
    hub.send(handle(), hub.registerMessage(QString::fromLatin1(platform::messages::mainFrame::UserdefinedSearchChanged)));
    SetRightsOnDatabase();
    PushCaseFieldDefaults();
}

// Takes the database away from the search pane and the preview, so that neither keeps a pointer to
// an object that is about to be replaced. The pane gets the next one through HandDatabaseToPane;
// the preview is filled again by ID_CASE_REFRESH_PREVIEW.
void CMainFrame::DatabaseChanging()
{
    if (m_caseSearchPane)
        m_caseSearchPane->SetDatabase(nullptr);
    if (m_casePreview)
        m_casePreview->SetCases(nullptr, {}, kCaseCellSize, kCaseCellSize);
}

// Passes null when there is no database, so the same call serves after a log-on and after a
// session has ended.
void CMainFrame::HandDatabaseToPane()
{
    if (m_caseSearchPane)
        m_caseSearchPane->SetDatabase(GetDatabase());
}

// Logs off when a user is logged on, else runs the log-on dialog. Returns 0 when the log-off did
// not take place; otherwise the search pane's answer to the new database, or 1 without a pane. A
// cancelled log-on also reaches the last line, with a null database, so callers that need to know
// the outcome test GetDatabase.
int CMainFrame::ToggleDatabaseLogin()
{
    if (CDatabaseUI *database = GetDatabase(); database && database->IsLoggedOn()) {
        if (!database->QueryLogOut())
            return 0;
        // The log-off is written to the audit log, or the user stays logged on and reads why.
        if (const CRetCode ended = database->LogOff(); !ended) {
            // A lost connection gets no message here, because OnDatabaseConnectionLost reports it.
            // Either way the database object stays set and 0 is returned.
            if (ended.GetCode() != casedb::kCodeConnectionLost)
                ended.ShowMessage(platform::loadString(IDS_LOGOFF_NOT_RECORDED), platform::Prompts::Icon::Warning);
            return 0;
        }
        // The frame gives up its database object here, so the local pointer from the condition
        // above must not be used any more.
        SetDatabase(nullptr);
        if (CLumaxisView *view = GetActiveLumaxisView())
            view->DiscardOverlays();
    } else {
        // A database object may still be set without a user logged on; it is dropped before
        // another is opened.
        SetDatabase(nullptr);
        auto &profile = platform::ProfileStore::instance();
        QString defaultDatabase = profile.readString(kDatabaseSection, QStringLiteral("DefaultDatabase"), QString());
        const QString defaultUser = profile.readString(kDatabaseSection, QStringLiteral("DefaultUser"), QString());
        // Asks again until a log-on succeeds or HandleOpenDatabaseError says to stop. Each round
        // starts with an empty pointer, so nothing of a failed attempt is carried into the next.
        for (;;) {
            std::unique_ptr<CDatabaseUI> opened;
            const CRetCode result = CDatabaseManager::CreateDatabaseUIAndOpenDatabase(this, handle(), defaultDatabase, defaultUser,
                                                                                      QString(), QString(), QString(), opened);
            if (result) {
                // Has to come before the move, which leaves the pointer empty.
                rememberLogon(*opened);
                SetDatabase(std::move(opened));
                break;
            }
            if (!CDatabaseManager::HandleOpenDatabaseError(this, result))
                break;
            // Read again in case the error handling has stored another default database. The user
            // name keeps the value read before the loop.
            defaultDatabase = profile.readString(kDatabaseSection, QStringLiteral("DefaultDatabase"), QString());
        }
        if (GetDatabase())
            AfterLogon();
    }
    return m_caseSearchPane ? m_caseSearchPane->SetDatabase(GetDatabase()) : 1;
}

void CMainFrame::OnDatabaseConnectionLost()
{
    CDatabaseUI *database = GetDatabase();
    if (!database || !database->IsConnectionLost())
        return; // a session closed already, or another one since
    // Taken as a copy, because the database that holds it is given up below while the message box
    // still needs the text.
    const CRetCode loss = database->GetConnectionLoss();
    LOG_EVENT(LogFailure, QStringLiteral("The case database session was closed: %1").arg(loss.GetMessage()),
              QStringLiteral("CMainFrame::OnDatabaseConnectionLost"));
    // The session is removed and the pane cleared before the message box opens, so anything that
    // runs while the box waits finds no database instead of a dead one.
    SetDatabase(nullptr);
    HandDatabaseToPane();
    if (CLumaxisView *view = GetActiveLumaxisView())
        view->DiscardOverlays();
    // A silent log-on had set this to 0. Without the reset the log-in command would stay disabled
    // and the user could not start a new session.
    m_loginAllowed = 1;
    UpdateToolbars();
    RebuildMenus();
    platform::Prompts::current().messageBox(platform::formatString(IDS_DATABASE_CONNECTION_LOST, qUtf8Printable(loss.GetMessage())),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

// Returns true when the program may close, false when the operator chooses to stay after a log-off
// that failed. With nobody logged on there is nothing to end and the answer is true.
bool CMainFrame::LogOffBeforeClose()
{
    CDatabaseUI *database = GetDatabase();
    // Logged off by the close, the database stays the one the next start offers.
    KeepDatabaseForNextStart(database && database->IsLoggedOn() ? database->GetDatabaseName() : QString());
    if (!database || !database->IsLoggedOn())
        return true;
    const CRetCode ended = database->LogOff();
    // A lost connection counts as ended: there is no session left to log off from, so the operator
    // is not asked.
    if (ended || ended.GetCode() == casedb::kCodeConnectionLost)
        return true;
    // Ending on a signal nobody can choose to stay: the session ends without its log-off.
    if (!IsClosingOnSignal()
        && platform::Prompts::current().messageBox(platform::formatString(IDS_CLOSE_WITHOUT_LOGOFF, qUtf8Printable(ended.GetMessage())),
                                                   platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Warning)
               != platform::Prompts::Button::Yes)
        return false;
    // Reached when the log-off failed and either the operator answered Yes or the program ends on
    // a signal.
    database->GetDatabase()->AbandonSession();
    return true;
}

// Drops the database without asking and without calling LogOff itself, unlike ToggleDatabaseLogin.
void CMainFrame::CloseDatabase()
{
    if (!GetDatabase())
        return;
    SetDatabase(nullptr);
    HandDatabaseToPane();
}

// These settings belong to the database object, not to the frame, so they have to be set again for
// each new one; AfterLogon does that. The read-only flag comes from the start parameters and holds
// for every database opened in this run.
void CMainFrame::SetRightsOnDatabase()
{
    if (CDatabaseUI *database = GetDatabase()) {
        database->SetAdministrationAllowed(true);
        database->SetSavingAllowed(true);
        database->SetAllCaseFieldsReadOnly(startParameters().allCaseFieldsReadOnly);
    }
}

void CMainFrame::CreateDatabase()
{
    if (CDatabaseUI *database = GetDatabase(); database && database->IsLoggedOn()) {
        if (platform::Prompts::current().messageBox(IDS_LOG_OUT_TO_PROCEED, platform::Prompts::Buttons::YesNo,
                                                    platform::Prompts::Icon::Question)
            != platform::Prompts::Button::Yes)
            return;
        // A user is logged on at this point, so the toggle takes its log-off branch. That branch
        // leaves the database set when the log-off is refused, which is what the test below looks
        // for.
        ToggleDatabaseLogin();
        if (CVideoMeasureApp *app = CVideoMeasureApp::videoInstance())
            app->OnIdle(0);
        if (GetDatabase())
            return; // the log-off was refused
    }
    QString name;
    QString user;
    QString password;
    if (!CDatabaseManager::CreateNewDatabaseWizard(this, name, user, password))
        return;
    // The wizard's name, user and password are used for every attempt, unlike in
    // ToggleDatabaseLogin, which reads the default database again. If the operator gives up, the
    // new database remains but nobody is logged on.
    for (;;) {
        std::unique_ptr<CDatabaseUI> opened;
        const CRetCode result =
            CDatabaseManager::CreateDatabaseUIAndOpenDatabase(this, handle(), name, user, password, QString(), QString(), opened);
        if (result) {
            rememberLogon(*opened);
            SetDatabase(std::move(opened));
            AfterLogon();
            HandDatabaseToPane();
            // Posted instead of run directly, so that this function is finished before the
            // settings dialog of the new database opens.
            platform::MessageHub::instance().post(handle(), PostedCommand, ID_DATABASE_SETTINGS);
            return;
        }
        if (!CDatabaseManager::HandleOpenDatabaseError(this, result))
            return;
    }
}

// Works without a session: a logged-on user is logged off first, and the upgrade is not started if
// that is refused. No log-on follows a successful upgrade; the user logs on again by command.
void CMainFrame::UpgradeDatabase()
{
    if (CDatabaseUI *database = GetDatabase(); database && database->IsLoggedOn()) {
        if (platform::Prompts::current().messageBox(IDS_LOG_OUT_TO_PROCEED, platform::Prompts::Buttons::YesNo,
                                                    platform::Prompts::Icon::Question)
            != platform::Prompts::Button::Yes)
            return;
        ToggleDatabaseLogin();
        if (CVideoMeasureApp *app = CVideoMeasureApp::videoInstance())
            app->OnIdle(0);
        if (GetDatabase())
            return;
    }
    const CRetCode result = CDatabaseManager::UpgradeDatabase(this);
    if (!result)
        result.ShowMessage({}, platform::Prompts::Icon::Information);
}

// ---- Connection test -----------------------------------------------------------------------------

void CMainFrame::StartConnectionTest()
{
    // The timer is made once and then reused. Starting it while it runs begins the interval anew,
    // and the interval is read from the profile each time, so a changed setting counts from the
    // next start.
    if (!m_connectionTest) {
        m_connectionTest = new QTimer(this);
        m_connectionTest->setObjectName(QString::number(kConnectionTestTimer));
        connect(m_connectionTest, &QTimer::timeout, this, &CMainFrame::OnConnectionTest);
    }
    m_connectionTest->start(connectionTestSeconds() * 1000);
}

bool CMainFrame::IsConnectionTestRunning() const
{
    return m_connectionTest && m_connectionTest->isActive();
}

void CMainFrame::OnConnectionTest()
{
    CDatabaseUI *database = GetDatabase();
    // Leaves the timer running, so with nobody logged on it simply fires again and testing resumes
    // after the next log-on.
    if (!database || !database->IsLoggedOn() || !m_connectionTest)
        return;
    // Stopped for the length of the test and of a message box, so that a second test cannot begin
    // meanwhile. The pause therefore counts from the end of a test: with 15 seconds set and a test
    // that takes 20, the next begins 35 seconds after the last began.
    m_connectionTest->stop();
    if (database->TestConnection()) {
        StartConnectionTest();
        return;
    }
    if (database->IsConnectionLost()) {
        // Said once, with the server's answer, as the session closes ("DatabaseConnectionLost"); the
        // test goes on and waits for the next log-on.
        StartConnectionTest();
        return;
    }
    LOG_EVENT(LogFailure, QStringLiteral("The database connection test failed"), QStringLiteral("CMainFrame::OnTimer"));
    // Any answer but Yes leaves the timer stopped. StartConnectionTest has to be called again to
    // resume, as ShowSystemSettings does when the profile's TestConnection is on.
    if (platform::Prompts::current().messageBox(IDS_CONNECTION_TEST_FAILED, platform::Prompts::Buttons::YesNo,
                                                platform::Prompts::Icon::Error)
        == platform::Prompts::Button::Yes)
        StartConnectionTest();
}

// ---- Cases and projects --------------------------------------------------------------------------

int CMainFrame::CreateCaseInProject(int projectKey)
{
    CDatabaseUI *database = GetDatabase();
    if (!database)
        return 0;
    const CStartParameters &start = startParameters();
    const int key = database->CreateCase(this, start.externalKey, 1, start.saveText, projectKey);
    if (key != -1 && m_caseSearchPane) {
        m_caseSearchPane->AddCase(key);
        m_caseSearchPane->SelectCase(key);
    }
    return key;
}

// Same return values as CreateCaseInProject: the key, -1 on failure, 0 without a database.
int CMainFrame::CreateProjectInDepartment(int departmentKey, int flag)
{
    CDatabaseUI *database = GetDatabase();
    if (!database)
        return 0;
    int key = -1;
    const CRetCode result = database->CreateProject(this, departmentKey, flag, key);
    return result ? key : -1;
}

void CMainFrame::RefreshDepartments()
{
    if (m_caseSearchPane)
        m_caseSearchPane->RefreshDepartmentNodes();
}

void CMainFrame::ShowComparisonPane()
{
    // m_parts is tested first, so the panes are not asked for before it is set. A pane already
    // open is left as it is.
    if (m_parts && !GetPanes().IsOpen(panes::Compare))
        GetPanes().Show(panes::Compare);
}

// The handlers capture the frame, so they must not run once it is gone. They fetch the database
// anew on each call instead of capturing it, since it is replaced or removed with every log-on,
// log-off and lost connection.
void CMainFrame::SetupDatabaseFrameCommands(platform::CommandMap &map)
{
    SetupDatabaseCommands(map);

    map.addCommand(ID_LOGON_DEFAULT_DATABASE, [this] { LogonDefaultDatabase(); });
    map.addCommand(ID_LOGIN_DATABASE, [this] { ToggleDatabaseLogin(); });
    map.addUpdate(ID_LOGIN_DATABASE, [this](platform::CommandUpdate &update) {
        // With an external key among the start parameters the command stays disabled whatever
        // m_loginAllowed says, and its text is left unchanged.
        if (!startParameters().externalKey.isEmpty()) {
            update.enabled = false;
            return;
        }
        CDatabaseUI *database = GetDatabase();
        CUser user;
        if (database && database->IsLoggedOn() && database->GetDatabase()->GetCurrentUser(user))
            update.setText(platform::formatString(IDS_LOGOUT, qUtf8Printable(user.m_strLogin)));
        else
            update.setText(platform::loadString(IDS_LOGIN));
        update.enabled = m_loginAllowed == 1;
    });
    map.addCommand(ID_CREATE_DATABASE, [this] { CreateDatabase(); });
    map.addCommand(ID_UPGRADE_DATABASE, [this] { UpgradeDatabase(); });

    map.addCommand(ID_CASE_NEW_CASE, [this] {
        CaseListItem project;
        if (GetDatabase() && m_caseSearchPane && m_caseSearchPane->GetSelectedProject(project))
            CreateCaseInProject(project.projectId);
    });
    map.addCommand(ID_CASE_NEW_PROJECT, [this] {
        CaseListItem department;
        if (GetDatabase() && m_caseSearchPane && m_caseSearchPane->GetSelectedDepartment(department))
            CreateProjectInDepartment(department.departmentId, 1);
    });
    map.addCommand(ID_CASE_OPEN_SELECTED, [this] {
        CDatabaseUI *database = GetDatabase();
        QList<CaseListItem> cases;
        if (!database || !m_caseSearchPane || !m_caseSearchPane->GetSelectedCases(cases, 0))
            return;
        for (const CaseListItem &item : std::as_const(cases))
            CDatabaseUI::ShowFailure(database->OpenCase(item.caseKey, this), QStringLiteral("The case could not be opened."));
    });
    map.addCommand(ID_CASE_DELETE_SELECTED, [this] {
        CDatabaseUI *database = GetDatabase();
        QList<CaseListItem> cases;
        if (!database || !m_caseSearchPane || !m_caseSearchPane->GetSelectedCases(cases, 0))
            return;
        if (platform::Prompts::current().messageBox(IDS_DELETE_CASES, platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Question)
            != platform::Prompts::Button::Yes)
            return;
        for (const CaseListItem &item : std::as_const(cases)) {
            // The order matters: the check comes first, then the deletion, and the entry leaves
            // the pane only after both succeeded. A refusal skips that case alone: of three cases
            // with the second refused, the first and third are still deleted.
            if (database->CheckCaseDeletion(item.caseKey, 1) && database->DeleteCase(item.caseKey) && m_caseSearchPane)
                m_caseSearchPane->RemoveCase(item.caseKey);
        }
    });
    map.addCommand(ID_CASE_DELETE_PROJECT, [this] {
        CDatabaseUI *database = GetDatabase();
        CaseListItem project;
        if (!database || !m_caseSearchPane || !m_caseSearchPane->GetSelectedProject(project))
            return;
        if (platform::Prompts::current().messageBox(IDS_DELETE_PROJECT, platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Question)
            == platform::Prompts::Button::No)
            return;
        const CRetCode result = database->DeleteProject(project.projectId);
        if (result)
            m_caseSearchPane->RemoveProject(project.projectId);
        else if (result.GetCode() != casedb::kCodeConnectionLost) // said as the session closes
            CRetCode::Failure(platform::loadString(IDS_PROJECT_NOT_DELETED) + QLatin1Char('\n') + result.GetMessage(), result.GetCode())
                .ShowMessage({}, platform::Prompts::Icon::Information);
    });
    map.addUpdate(ID_CASE_DELETE_PROJECT, [this](platform::CommandUpdate &update) {
        // Counts the selected entries without regard to their kind; whether the one is a project
        // is decided by GetSelectedProject when the command runs.
        update.enabled = m_caseSearchPane && m_caseSearchPane->GetSelectedCount() == 1;
    });
    map.addCommand(ID_CASE_SHOW_HISTORY, [this] {
        CDatabaseUI *database = GetDatabase();
        QList<CaseListItem> cases;
        if (!database || !database->IsLoggedOn() || !m_caseSearchPane || !m_caseSearchPane->GetSelectedCases(cases, 0))
            return;
        QList<int> keys;
        for (const CaseListItem &item : std::as_const(cases))
            keys << item.caseKey;
        CAuditDlg dialog(*database->GetDatabase(), this);
        dialog.SetSearchCaseOnly(keys);
        platform::Prompts::current().runDialog(dialog, QStringLiteral("AuditDlg"));
    });
    map.addCommand(ID_CASE_REFRESH_PREVIEW, [this] {
        CDatabaseUI *database = GetDatabase();
        QList<CaseListItem> cases;
        if (!database || !m_casePreview || !m_caseSearchPane || !GetPanes().IsOpen(panes::CasePreview))
            return;
        // The result is ignored on purpose of the call below: with nothing selected the list is
        // empty and the preview is cleared. A closed preview pane was left out above, so no images
        // are fetched for it.
        m_caseSearchPane->GetSelectedCases(cases, 1);
        m_casePreview->SetCases(database, cases, kCaseCellSize, kCaseCellSize);
    });
    map.addCommand(ID_CASE_COMPARE_SELECTED_IMAGES, [this] {
        platform::WaitCursor wait;
        CDatabaseUI *database = GetDatabase();
        CCompareImagesXTPFrameWnd *compare = GetComparisonWindow();
        if (!database || !compare || !m_casePreview)
            return;
        // Each run replaces the earlier comparison instead of adding to it. Images that cannot be
        // loaded are left out, and the pane is shown even if none could be.
        compare->RemoveAllImages();
        QList<int> keys;
        m_casePreview->GetSelectedImages(keys);
        for (int key : std::as_const(keys)) {
            CImageInfo image;
            if (database->LoadImage(key, image))
                compare->AddImageToEnd(image);
        }
        GetPanes().Show(panes::Compare);
    });
    map.addUpdate(ID_CASE_COMPARE_SELECTED_IMAGES, [this](platform::CommandUpdate &update) {
        QList<int> keys;
        // A comparison needs two images or more: one selected image leaves the command disabled.
        update.enabled = m_casePreview && m_casePreview->GetSelectedImages(keys) > 1;
    });
    map.addCommand(ID_CHANGE_PASSWORD, [this] {
        if (CDatabaseUI *database = GetDatabase()) {
            // Toolbars and menus are rebuilt whatever the dialog's outcome, whereas
            // ID_DATABASE_SETTINGS does so only when its dialog reports success.
            database->ChangePasswordDialog(this);
            UpdateToolbars();
            RebuildMenus();
        }
    });
    map.addUpdate(ID_CHANGE_PASSWORD, [this](platform::CommandUpdate &update) {
        CDatabaseUI *database = GetDatabase();
        update.enabled = database && database->ManagesPasswords() && database->IsLoggedOn();
    });
    map.addCommand(ID_DATABASE_SETTINGS, [this] {
        CDatabaseUI *database = GetDatabase();
        if (database && database->DatabaseSettingsDialog(this)) {
            UpdateToolbars();
            RebuildMenus();
        }
    });
    map.addUpdate(ID_DATABASE_SETTINGS, [this](platform::CommandUpdate &update) {
        update.enabled = GetDatabase() && GetDatabase()->GrantsFullAdministration();
    });
    map.addCommandRange(menus::FirstUserSearchCommand, menus::FirstUserSearchCommand + 20, [this](int id) {
        CDatabaseUI *database = GetDatabase();
        if (!database || !database->IsLoggedOn())
            return;
        // The search is looked up by command id at the moment of the click, in the list of the
        // database then open. An id that matches no search does nothing.
        for (const CUserSearch &search : database->GetUserSearches()) {
            if (search.commandId == id) {
                QList<CCaseRecord> found;
                database->RunSearch(search.criteria, found, this, search.name, 0, 1, -1, -1);
                return;
            }
        }
    });
}

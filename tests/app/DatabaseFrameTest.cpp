// The main frame and the case database: the silent log-on at start, log-on and log-off through the
// frame's commands, the case and project commands with the case panes, saved searches, the
// connection test, the window title, finished measurements, database images and the hand-over.
#include "app/frame/Mainfrm.h"

#include "app/frame/MenuBuilder.h"
#include "app/start/Lumaxis.h"
#include "app/start/measapp.h"
#include "cases/CasePanes.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/DistanceMeasures.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QSqlQuery>
#include <QTimer>

#include <opencv2/core.hpp>

namespace {

constexpr const char *kPassword = "lab-secret";

class TestApp : public CVideoMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
};

// Stands for the case search pane: a fixed selection, and a record of what the frame told it.
class FakeCasePane : public ICaseSearchPane
{
public:
    int SetDatabase(CDatabaseUI *database) override
    {
        databases << database;
        return 7;
    }
    bool GetSelectedCases(QList<CaseListItem> &items, int) override
    {
        for (int key : selectedCases)
            items << CaseListItem(-1, -1, key, 0);
        return !items.isEmpty();
    }
    int GetSelectedCount() const override { return int(selectedCases.size()); }
    bool GetSelectedProject(CaseListItem &item) override
    {
        item = CaseListItem(-1, selectedProject, -1, 0);
        return selectedProject >= 0;
    }
    bool GetSelectedDepartment(CaseListItem &item) override
    {
        item = CaseListItem(selectedDepartment, -1, -1, 0);
        return selectedDepartment >= 0;
    }
    bool AddCase(int caseKey) override
    {
        calls << QStringLiteral("add %1").arg(caseKey);
        return true;
    }
    void SelectCase(int caseKey) override { calls << QStringLiteral("select %1").arg(caseKey); }
    int RemoveCase(int caseKey) override
    {
        calls << QStringLiteral("remove %1").arg(caseKey);
        return 1;
    }
    void RemoveProject(int projectKey) override { calls << QStringLiteral("remove project %1").arg(projectKey); }
    bool RefreshCase(int caseKey) override
    {
        calls << QStringLiteral("refresh %1").arg(caseKey);
        return true;
    }
    void ClearSearchCriteria() override {}
    bool RefreshDepartmentNodes() override { return true; }

    QList<int> selectedCases;
    int selectedProject = -1;
    int selectedDepartment = -1;
    QList<CDatabaseUI *> databases;
    QStringList calls;
};

class DatabaseFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        // The lab's database with its administrator, configured as "Lab".
        m_connection.m_strName = QStringLiteral("Lab");
        m_connection.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
        {
            CFennixDatabase database;
            ASSERT_TRUE(database.Open(m_connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
            ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kPassword),
                                                          QStringLiteral("Ada"), QStringLiteral("Admin")));
        }
        CDatabaseConnectionsArray connections;
        connections.Put(m_connection);
        ASSERT_TRUE(connections.Save());

        app.SetProperties(std::make_unique<CLumaxisProperties>());
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        view = new CLumaxisView(frame.get());
        frame->setCentralWidget(view);
        frame->SetActiveView(view);
        frame->SetActiveDocument(&document);
        document.SetView(view);
        frame->SetCaseSearchPane(&pane);
    }
    void TearDown() override
    {
        frame->SetCaseSearchPane(nullptr);
        frame->DestroyWindow();
        frame.reset();
        settingsstores::clear();
    }

    CStartParameters &start() { return app.GetStartParameters(); }
    void startWith(const QString &user, const QString &password, const QString &department = {})
    {
        start().database = QStringLiteral("Lab");
        start().user = user;
        start().password = password;
        start().department = department;
    }
    bool run(int id) { return frame->GetCommandRouter().route(id); }
    platform::CommandUpdate state(int id) { return frame->GetCommandRouter().update(id); }
    CFennixDatabase &db() { return *frame->GetDatabase()->GetDatabase(); }

    // Another workstation's view of the database, as the administrator.
    std::unique_ptr<CFennixDatabase> session()
    {
        auto other = std::make_unique<CFennixDatabase>();
        EXPECT_TRUE(other->Open(m_connection));
        EXPECT_TRUE(other->Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        return other;
    }
    int addCase(CFennixDatabase &database, const QString &name, int projectId = -1)
    {
        CCaseRecord draft;
        draft.projectId = projectId;
        CControl field;
        field.SetName(QStringLiteral("Name"));
        field.SetValueText(name);
        draft.caseFields << field;
        int key = -1;
        EXPECT_TRUE(database.CreateCase(draft, key));
        return key;
    }
    QStringList menuTexts(const QString &popupTitle)
    {
        QStringList texts;
        for (QAction *action : frame->menuBar()->actions()) {
            if (action->menu() && action->text() == popupTitle) {
                for (QAction *item : action->menu()->actions()) {
                    texts << item->text();
                    if (item->menu()) {
                        for (QAction *sub : item->menu()->actions())
                            texts << QStringLiteral("  ") + sub->text();
                    }
                }
            }
        }
        return texts;
    }

    CDatabaseConnection m_connection;
    TestApp app;
    CMeasureDoc document;
    CLumaxisView *view = nullptr;
    FakeCasePane pane;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DatabaseFrameTest, TheSilentLogOnAtStartOpensTheDatabaseAndNamesItInTheTitle)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    EXPECT_EQ(frame->GetLoginAllowed(), 0);
    EXPECT_FALSE(state(40400).enabled) << "a log-on from the start arguments cannot be undone from the menu";
    EXPECT_EQ(pane.databases, QList<CDatabaseUI *>{frame->GetDatabase()});
    app.OnIdle(0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumaxis - Lab/Laboratory - admin (Ada Admin) (Administrator)"));
    EXPECT_TRUE(menuTexts(platform::loadString(10596)).contains(QStringLiteral("  Administrate &users...")))
        << "the administrator's Database menu holds the administration";
}

TEST_F(DatabaseFrameTest, SilentLogOnFailuresSayWhyAndLeaveTheFrameUsable)
{
    {
        startWith(QStringLiteral("admin"), QStringLiteral("wrong"));
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Failed to login!"));
        frame->LogonDefaultDatabase();
        EXPECT_EQ(frame->GetDatabase(), nullptr);
        EXPECT_EQ(frame->GetLoginAllowed(), 1);
        EXPECT_TRUE(state(40400).enabled);
        EXPECT_EQ(state(40400).text, platform::loadString(10592));
    }
    {
        startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword), QStringLiteral("Nowhere"));
        start().searchCase = true;
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(11309);
        frame->LogonDefaultDatabase(); // and no start search, which would have shown a message too
        EXPECT_EQ(frame->GetDatabase(), nullptr);
    }
    {
        startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
        start().database = QStringLiteral("Elsewhere");
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The image database defined by the data source Elsewhere could not be not be opened\n")
                              + platform::loadString(10443));
        frame->LogonDefaultDatabase();
        EXPECT_EQ(frame->GetDatabase(), nullptr);
    }
}

TEST_F(DatabaseFrameTest, WithoutADatabaseSwitchTheLogOnDialogComesOnlyWithConfiguredDatabases)
{
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Rejected);
        frame->LogonDefaultDatabase();
        EXPECT_EQ(frame->GetDatabase(), nullptr);
    }
    CDatabaseConnectionsArray().Save(); // none configured
    ScriptedPromptsGuard prompts; // and nothing is asked
    frame->LogonDefaultDatabase();
    EXPECT_EQ(frame->GetDatabase(), nullptr);
}

TEST_F(DatabaseFrameTest, LogOnAndOffThroughTheCommand)
{
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("Database"))->currentText(), QStringLiteral("Lab"));
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kPassword));
        });
        ASSERT_TRUE(run(40400));
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    auto &profile = platform::ProfileStore::instance();
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Lab"));
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultUser"), {}), QStringLiteral("admin"));
    EXPECT_EQ(state(40400).text, QStringLiteral("&Logout admin"));
    EXPECT_TRUE(state(40402).enabled);
    EXPECT_TRUE(state(40864).enabled) << "the administrator's role allows user administration";

    // A case with changes not saved: Cancel keeps the user logged on.
    const int key = addCase(db(), QStringLiteral("Open"));
    ASSERT_TRUE(frame->GetDatabase()->OpenCase(key, nullptr, false));
    auto *name = qobject_cast<QLineEdit *>(frame->GetDatabase()->GetCaseWindow(key)->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Changed"));
    emit name->textEdited(name->text());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Cancel);
        run(40400);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::No);
        run(40400);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_EQ(pane.databases.last(), nullptr) << "the pane forgets the database";
    EXPECT_FALSE(state(40402).enabled);
    EXPECT_FALSE(state(40864).enabled);
}

TEST_F(DatabaseFrameTest, FinishedMeasurementsAreStoredWhileSomebodyIsLoggedOn)
{
    CImageInfo *image = view->GetImage();
    ASSERT_TRUE(image->InitImage(64, 48, 0));
    auto measure = std::make_unique<CDistanceMeasure>(image, 255, 10);
    measure->DoLButtonDown(MouseLeftButton, {2, 2}, nullptr, 1.0, 0, 0);
    measure->DoMouseMove(MouseLeftButton, {30, 2}, nullptr, 1.0, 0, 0);
    measure->DoLButtonUp(0, {30, 2}, nullptr, 1.0, 0, 0);
    frame->RegisterMeasurement(measure.get());
    EXPECT_LT(measure->m_nDatabaseKey, 0) << "nobody logged on: the results window only";

    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    auto second = measure->Clone();
    frame->RegisterMeasurement(measure.get());
    ASSERT_GT(measure->m_nDatabaseKey, 0);
    auto other = session();
    std::vector<std::unique_ptr<CMeasure>> stored;
    ASSERT_TRUE(other->LoadImageMeasurements(image->GetImageID(), stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(stored.front()->GetValue(ValueLength), 28.0);

    frame->UnregisterMeasurement(measure.get());
    ASSERT_TRUE(other->LoadImageMeasurements(image->GetImageID(), stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(DatabaseFrameTest, CaseCommandsWorkOnThePanesSelection)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    int project = -1;
    ASSERT_TRUE(db().CreateProject(-1, {}, project));

    pane.selectedProject = project;
    ASSERT_TRUE(run(40988));
    ASSERT_EQ(pane.calls.size(), 2);
    const int created = pane.calls[0].section(QLatin1Char(' '), 1).toInt();
    EXPECT_EQ(pane.calls[1], QStringLiteral("select %1").arg(created));
    CCaseRecord record;
    ASSERT_TRUE(db().GetCase(created, record));
    EXPECT_EQ(record.projectId, project);
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{created}) << "a new case opens";

    // Three cases to delete; the second is locked and stays.
    const QList<int> keys{addCase(db(), QStringLiteral("a")), addCase(db(), QStringLiteral("b")), addCase(db(), QStringLiteral("c"))};
    ASSERT_TRUE(db().GetCase(keys[1], record));
    record.locked = true;
    ASSERT_TRUE(db().UpdateCase(record));
    pane.selectedCases = keys;
    pane.calls.clear();
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59402, platform::Prompts::Button::Yes);
        prompts.expectMessage(QStringLiteral("locked"));
        ASSERT_TRUE(run(40991));
    }
    EXPECT_TRUE(pane.calls.contains(QStringLiteral("remove %1").arg(keys[0])));
    EXPECT_FALSE(pane.calls.contains(QStringLiteral("remove %1").arg(keys[1])));
    EXPECT_TRUE(pane.calls.contains(QStringLiteral("remove %1").arg(keys[2])));
    EXPECT_TRUE(db().GetCase(keys[1], record));
    EXPECT_FALSE(db().GetCase(keys[0], record));

    // A project that still holds a case is not deleted, and the frame says so.
    pane.selectedCases = {created};
    EXPECT_TRUE(state(41008).enabled);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59441, platform::Prompts::Button::Yes);
        prompts.expectMessage(QStringLiteral("Could not delete project.")).withIcon(platform::Prompts::Icon::Information);
        ASSERT_TRUE(run(41008));
    }
    EXPECT_FALSE(pane.calls.contains(QStringLiteral("remove project %1").arg(project)));
}

TEST_F(DatabaseFrameTest, SavedSearchesBecomeMenuCommands)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    const int target = addCase(db(), QStringLiteral("Weld 17"));
    addCase(db(), QStringLiteral("Casting 3"));
    CUserSearch search;
    search.name = QStringLiteral("Welds");
    search.ownerId = -1;
    search.criteria = {CSearchCriteria(QStringLiteral("Name"), QStringLiteral("weld"), CriteriaTextPart)};
    ASSERT_TRUE(db().SaveUserSearch(search));
    auto &hub = platform::MessageHub::instance();
    hub.send(frame->handle(), hub.registerMessage(QStringLiteral("UserdefinedSearchChanged")));
    EXPECT_TRUE(menuTexts(platform::loadString(10596)).contains(QStringLiteral("  Welds")));
    ASSERT_TRUE(run(menus::FirstUserSearchCommand));
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{target});
}

TEST_F(DatabaseFrameTest, TheConnectionTestRepeatsWhileHealthyAndStopsWhenRefused)
{
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(QStringLiteral("Database"), QStringLiteral("TestConnectionEvery"), QStringLiteral("-5"));
    frame->StartConnectionTest();
    EXPECT_TRUE(frame->IsConnectionTestRunning());
    const QTimer *timer = frame->findChild<QTimer *>(QStringLiteral("62624"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000) << "a negative interval becomes one second, not a test without pause";
    frame->OnConnectionTest(); // nobody logged on: nothing, and it keeps running
    EXPECT_TRUE(frame->IsConnectionTestRunning());

    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    frame->OnConnectionTest();
    EXPECT_TRUE(frame->IsConnectionTestRunning());

    // The database stops answering as it should (as a server that went away would).
    auto other = session();
    ASSERT_TRUE(QSqlQuery(other->sqlDatabase()).exec(QStringLiteral("DROP TABLE db_info")));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59530, platform::Prompts::Button::No).withIcon(platform::Prompts::Icon::Error);
        frame->OnConnectionTest();
    }
    EXPECT_FALSE(frame->IsConnectionTestRunning());
}

TEST_F(DatabaseFrameTest, ADatabaseImageOpensWithItsMeasurementsAndMayNotLeaveWithoutTheRight)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    const int key = addCase(db(), QStringLiteral("Micro"));
    CImageInfo image;
    image.InitImage(40, 30, 0);
    image.mat().at<cv::Vec3b>(5, 7) = cv::Vec3b(1, 2, 3);
    int imageKey = -1;
    ASSERT_TRUE(db().StoreImage(key, image, QStringLiteral("field"), imageKey));
    CDistanceMeasure measure(&image, 255, 10);
    measure.DoLButtonDown(MouseLeftButton, {1, 1}, nullptr, 1.0, 0, 0);
    measure.DoMouseMove(MouseLeftButton, {11, 1}, nullptr, 1.0, 0, 0);
    measure.DoLButtonUp(0, {11, 1}, nullptr, 1.0, 0, 0);
    ASSERT_TRUE(db().StoreMeasurement(measure));

    frame->OpenDatabaseImage(imageKey);
    EXPECT_EQ(view->GetImage()->GetImageID(), image.GetImageID());
    EXPECT_EQ(view->GetImage()->mat().at<cv::Vec3b>(5, 7), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(int(document.GetMeasureList().size()), 1);
    frame->OpenDatabaseImage(imageKey);
    EXPECT_EQ(int(document.GetMeasureList().size()), 1) << "no second copy";

    // A viewer may look at the image but not let it leave the program.
    CUser vera;
    vera.m_strLogin = QStringLiteral("vera");
    ASSERT_TRUE(db().AddUser(vera, QStringLiteral("v")));
    QList<CRole> roles;
    db().GetRoles(roles);
    int viewer = -1;
    for (const CRole &role : std::as_const(roles))
        if (role.name == QLatin1String("Viewer"))
            viewer = role.id;
    CDepartmentRole department;
    db().GetCurrentDepartmentRole(department);
    ASSERT_TRUE(db().SetUserRole(vera.m_nId, department.departmentId, viewer));
    frame->CloseDatabase();
    startWith(QStringLiteral("vera"), QStringLiteral("v"));
    frame->LogonDefaultDatabase();
    const QString path = testenv::scratchDir() + QStringLiteral("/out.png");
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("may not leave"));
    EXPECT_FALSE(frame->SaveImageToFile(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DatabaseFrameTest, ClosingTheWindowRemembersTheDatabaseForTheNextStart)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QStringLiteral("something else"));
    frame->DestroyWindow();
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Lab"));
}

// A second start hands over a new subject: the first subject's database closes, the view starts
// blank, and the log-on follows the new arguments.
TEST(DatabaseHandOver, ANewSubjectClosesTheDatabaseAndLogsOnAgain)
{
    settingsstores::clear();
    ScriptedPromptsGuard prompts;
    CDatabaseConnection lab;
    lab.m_strName = QStringLiteral("Lab");
    lab.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
    {
        CFennixDatabase database;
        ASSERT_TRUE(database.Open(lab, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(database.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        ASSERT_TRUE(database.Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        CUser ann;
        ann.m_strLogin = QStringLiteral("ann");
        ASSERT_TRUE(database.AddUser(ann, QStringLiteral("a")));
        CDepartmentRole role;
        ASSERT_TRUE(database.GetCurrentDepartmentRole(role));
        ASSERT_TRUE(database.SetUserRole(ann.m_nId, role.departmentId, role.roleId));
    }
    CDatabaseConnectionsArray connections;
    connections.Put(lab);
    ASSERT_TRUE(connections.Save());

    CSorbelinApp app;
    app.SetStartArguments({QStringLiteral("/d=Lab"), QStringLiteral("/u=admin"), QStringLiteral("/x=") + QString::fromLatin1(kPassword)});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    CUser user;
    frame->GetDatabase()->GetDatabase()->GetCurrentUser(user);
    EXPECT_EQ(user.m_strLogin, QStringLiteral("admin"));
    CLumaxisView *view = frame->GetActiveLumaxisView();
    ASSERT_NE(view, nullptr);
    view->GetImage()->InitImage(50, 40, 0x00FF00);
    const QString firstImage = view->GetImage()->GetImageID();

    app.OnHandOver({QStringLiteral("/d=Lab"), QStringLiteral("/u=ann"), QStringLiteral("/x=a")});
    ASSERT_NE(frame->GetDatabase(), nullptr);
    frame->GetDatabase()->GetDatabase()->GetCurrentUser(user);
    EXPECT_EQ(user.m_strLogin, QStringLiteral("ann"));
    EXPECT_NE(view->GetImage()->GetImageID(), firstImage) << "the view starts with a blank image";
    app.ExitInstance();
}

} // namespace

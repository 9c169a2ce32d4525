// The main frame and the case database: the silent log-on at start, log-on and log-off through the
// frame's commands, the case and project commands with the case panes, saved searches, the
// connection test, the window title, finished measurements, database images and the hand-over.
#include "app/frame/Mainfrm.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/MenuBuilder.h"
#include "app/start/Lumaxis.h"
#include "app/start/measapp.h"
#include "cases/CasePanes.h"
#include "libs/casedb/AuditDlg.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/casedb/Schema.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/comparison/ControlDefaultValue.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/OleImageDataSource.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "LabFrameFixture.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMenuBar>
#include <QSet>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>

namespace {

using labframe::kPassword;

// Stands for the case search pane: a fixed selection, and a record of what the frame told it.
class FakeCasePane : public ICaseSearchPane
{
public:
    // Every call is recorded, the null one at log-off too, so a test can tell how often and in
    // which order the pane was told.
    int SetDatabase(CDatabaseUI *database) override
    {
        databases << database;
        return 7;
    }
    // Only the case key is filled in, and the other keys stay -1. An empty selection returns
    // false.
    bool GetSelectedCases(QList<CaseListItem> &items, int) override
    {
        for (int key : selectedCases)
            items << CaseListItem(-1, -1, key, 0);
        return !items.isEmpty();
    }
    int GetSelectedCount() const override { return int(selectedCases.size()); }
    // The item is written even when nothing is selected, so the return value decides: -1 means no
    // selection, and any key from 0 up counts as one.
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
    // Calls are kept as a verb and a key, such as "add 12", which lets a test compare them as text
    // or cut the key out again.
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

    // Set by the tests and left alone by the fake: a removed case stays in this list until the
    // test changes it.
    QList<int> selectedCases;
    int selectedProject = -1;
    int selectedDepartment = -1;
    QList<CDatabaseUI *> databases;
    QStringList calls;
};

// Stands for the case image preview: the cases it was asked to show, and a fixed selection.
class FakeCasePreview : public ICaseImagePreview
{
public:
    // Replaces what was shown before and keeps the keys in the order given, so a test sees the
    // latest request and its order.
    void SetCases(CDatabaseUI *database, const QList<CaseListItem> &cases, int cellWidth, int cellHeight) override
    {
        shownBy = database;
        shown.clear();
        for (const CaseListItem &item : cases)
            shown << item.caseKey;
        cell = QSize(cellWidth, cellHeight);
    }
    // Hands out the keys unchecked, which lets a test select an image the database does not hold.
    int GetSelectedImages(QList<int> &imageKeys) override
    {
        imageKeys = selectedImages;
        return int(imageKeys.size());
    }

    CDatabaseUI *shownBy = nullptr;
    QList<int> shown;
    QSize cell;
    QList<int> selectedImages;
};

class DatabaseFrameTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    // The stores are emptied before the lab is created, because creating it also configures the
    // connection. The frame comes last, so it finds "Lab" configured. An ASSERT inside a helper
    // leaves only that helper, hence the wrapping macro that stops the setup as well.
    void SetUp() override
    {
        settingsstores::clear();
        // The lab's database with its administrator, configured as "Lab".
        ASSERT_NO_FATAL_FAILURE(labframe::createLab(m_connection));
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        frame->SetCaseSearchPane(&pane);
    }
    void TearDown() override
    {
        frame->SetCaseSearchPane(nullptr);
        // A preview can be a local of the test body and is gone by now, so the frame must drop its
        // pointer before it is taken down.
        frame->SetCaseImagePreview(nullptr);
        destroyFrame();
        // Cleared after the frame is gone, so that settings it writes while closing do not reach
        // the next test.
        settingsstores::clear();
    }

    CStartParameters &start() { return app.GetStartParameters(); }
    // Sets these four fields and no others. Search, start mode and external key keep the values of
    // an earlier call, so a test that changes them must reset them itself if it logs on again.
    void startWith(const QString &user, const QString &password, const QString &department = {})
    {
        start().database = QStringLiteral("Lab");
        start().user = user;
        start().password = password;
        start().department = department;
    }
    // Dereferences the frame's database without a check, so it may be used only while somebody is
    // logged on; after CloseDatabase the pointer is null.
    CFennixDatabase &db() { return *frame->GetDatabase()->GetDatabase(); }

    // Another workstation's view of the database, as the administrator.
    std::unique_ptr<CFennixDatabase> session()
    {
        auto other = std::make_unique<CFennixDatabase>();
        // EXPECT rather than ASSERT, since the fatal macros can be used only in functions that
        // return void.
        EXPECT_TRUE(other->Open(m_connection));
        EXPECT_TRUE(other->Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
        return other;
    }
    // Creates a case whose single filled field is "Name". The key stays -1 if the database
    // refuses, and the failed expectation is then reported here.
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
    // Lists one popup's entries and those of its direct submenus, the latter indented by two
    // spaces. An entry expected as "  Welds" must therefore sit in a submenu. An unknown popup
    // title gives an empty list.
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
    FakeCasePane pane;
};

TEST_F(DatabaseFrameTest, TheSilentLogOnAtStartOpensTheDatabaseAndNamesItInTheTitle)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    EXPECT_EQ(frame->GetLoginAllowed(), 0);
    EXPECT_FALSE(state(40400).enabled) << "a log-on from the start arguments cannot be undone from the menu";
    // Comparing the whole list also shows that the pane was told exactly once.
    EXPECT_EQ(pane.databases, QList<CDatabaseUI *>{frame->GetDatabase()});
    // The title is checked only after an idle pass, in which the frame brings it up to date.
    app.OnIdle(0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumaxis - Lab/Laboratory - admin (Ada Admin) (Administrator)"));
    EXPECT_TRUE(menuTexts(platform::loadString(10596)).contains(QStringLiteral("  Administrate &users...")))
        << "the administrator's Database menu holds the administration";
}

// Each block has its own prompts guard, so the message of one failure cannot satisfy the
// expectation of the next. After each the frame must hold no database, which leaves it ready for
// another attempt.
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
        // Stays set for the block below as well, since startWith does not reset it; the failed
        // open there must not lead to a search either.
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
        // No start arguments are given, but "Lab" is configured, so the user is asked. Rejecting
        // the dialog must leave nobody logged on.
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Rejected);
        frame->LogonDefaultDatabase();
        EXPECT_EQ(frame->GetDatabase(), nullptr);
    }
    // Saving an empty temporary array replaces the stored list, which takes away the "Lab" entry
    // made during setup.
    CDatabaseConnectionsArray().Save(); // none configured
    ScriptedPromptsGuard prompts; // and nothing is asked
    frame->LogonDefaultDatabase();
    EXPECT_EQ(frame->GetDatabase(), nullptr);
}

TEST_F(DatabaseFrameTest, LogOnAndOffThroughTheCommand)
{
    {
        ScriptedPromptsGuard prompts;
        // The script is registered before the command runs, because the dialog opens and closes
        // within that command.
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
    // The same command now logs off, and its text names the user it would log off.
    EXPECT_EQ(state(40400).text, QStringLiteral("&Logout admin"));
    EXPECT_TRUE(state(40402).enabled);
    EXPECT_TRUE(state(40864).enabled) << "the administrator's role allows user administration";

    // A case with changes not saved: Cancel keeps the user logged on.
    const int key = addCase(db(), QStringLiteral("Open"));
    ASSERT_TRUE(frame->GetDatabase()->OpenCase(key, nullptr, false));
    auto *name = qobject_cast<QLineEdit *>(frame->GetDatabase()->GetCaseWindow(key)->GetFieldEditors()->EditorOf(QStringLiteral("Name")));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("Changed"));
    // setText does not emit textEdited as typing does, so the signal is sent by hand to make the
    // change look like the user's own.
    emit name->textEdited(name->text());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Cancel);
        run(40400);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    {
        ScriptedPromptsGuard prompts;
        // No drops the change and lets the log-off go on, where Cancel above stopped it.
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
    // Press, move and release draw the line as the mouse would. From x = 2 to x = 30 at the same
    // height gives a length of 28, the value read back from the database below.
    measure->DoLButtonDown(MouseLeftButton, {2, 2}, nullptr, 1.0, 0, 0);
    measure->DoMouseMove(MouseLeftButton, {30, 2}, nullptr, 1.0, 0, 0);
    measure->DoLButtonUp(0, {30, 2}, nullptr, 1.0, 0, 0);
    frame->RegisterMeasurement(measure.get());
    EXPECT_LT(measure->m_nDatabaseKey, 0) << "nobody logged on: the results window only";

    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    auto second = measure->Clone();
    // The same measurement is registered again, now with a user logged on. The positive key it
    // receives shows that it was stored this time.
    frame->RegisterMeasurement(measure.get());
    ASSERT_GT(measure->m_nDatabaseKey, 0);
    // Reading through a second session proves that the row is in the database and not just in the
    // frame's memory.
    auto other = session();
    std::vector<std::unique_ptr<CMeasure>> stored;
    ASSERT_TRUE(other->LoadImageMeasurements(image->GetImageID(), stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(stored.front()->GetValue(ValueLength), 28.0);

    frame->UnregisterMeasurement(measure.get());
    // The vector still holds the measurement loaded before, so an empty result shows that loading
    // replaces the contents as well as that the row is gone.
    ASSERT_TRUE(other->LoadImageMeasurements(image->GetImageID(), stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(DatabaseFrameTest, CaseCommandsWorkOnThePanesSelection)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    int project = -1;
    ASSERT_TRUE(db().CreateProject(-1, {}, project));

    // Only a project is selected, and the new case must land in it.
    pane.selectedProject = project;
    ASSERT_TRUE(run(40988));
    ASSERT_EQ(pane.calls.size(), 2);
    // Cuts the key out of the recorded call: for "add 12" the part after the space is 12. The same
    // key must then be selected, and in that order.
    const int created = pane.calls[0].section(QLatin1Char(' '), 1).toInt();
    EXPECT_EQ(pane.calls[1], QStringLiteral("select %1").arg(created));
    CCaseRecord record;
    ASSERT_TRUE(db().GetCase(created, record));
    EXPECT_EQ(record.projectId, project);
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{created}) << "a new case opens";

    // Three cases to delete; the second is locked and stays.
    const QList<int> keys{addCase(db(), QStringLiteral("a")), addCase(db(), QStringLiteral("b")), addCase(db(), QStringLiteral("c"))};
    // The whole record is read before the flag is set, so the update writes the other fields back
    // as they were.
    ASSERT_TRUE(db().GetCase(keys[1], record));
    record.locked = true;
    ASSERT_TRUE(db().UpdateCase(record));
    pane.selectedCases = keys;
    pane.calls.clear();
    {
        ScriptedPromptsGuard prompts;
        // One question covers all three cases; the message about the lock follows for the one that
        // is refused. The refusal must not stop the loop, since the third case is deleted too.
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
    // The pane still reports the project from the start of the test, so the command is offered
    // even though the project is not empty.
    EXPECT_TRUE(state(41008).enabled);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59441, platform::Prompts::Button::Yes);
        // The user's Yes is not enough: the database keeps a project with cases, and the pane must
        // not drop its node in that event.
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
    // A part of the text is enough and case does not matter: "weld" finds "Weld 17" but not
    // "Casting 3".
    search.criteria = {CSearchCriteria(QStringLiteral("Name"), QStringLiteral("weld"), CriteriaTextPart)};
    ASSERT_TRUE(db().SaveUserSearch(search));
    auto &hub = platform::MessageHub::instance();
    // The search was saved directly through the database object, so the frame learns of it from
    // this message and then rebuilds its menu.
    hub.send(frame->handle(), hub.registerMessage(QStringLiteral("UserdefinedSearchChanged")));
    EXPECT_TRUE(menuTexts(platform::loadString(10596)).contains(QStringLiteral("  Welds")));
    ASSERT_TRUE(run(menus::FirstUserSearchCommand));
    // The search has exactly one hit, which is opened straight away rather than listed.
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{target});
}

TEST_F(DatabaseFrameTest, TheConnectionTestRepeatsWhileHealthyAndStopsWhenRefused)
{
    auto &profile = platform::ProfileStore::instance();
    // The interval is stored as text. It must be set before the test starts, since that is when
    // the timer gets it.
    profile.writeString(QStringLiteral("Database"), QStringLiteral("TestConnectionEvery"), QStringLiteral("-5"));
    frame->StartConnectionTest();
    EXPECT_TRUE(frame->IsConnectionTestRunning());
    // The timer is looked up by its object name, and the search returns null if the frame has no
    // child of that name.
    const QTimer *timer = frame->findChild<QTimer *>(QStringLiteral("62624"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000) << "a negative interval becomes one second, not a test without pause";
    // Called directly instead of waiting a second for the timer to fire.
    frame->OnConnectionTest(); // nobody logged on: nothing, and it keeps running
    EXPECT_TRUE(frame->IsConnectionTestRunning());

    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    frame->OnConnectionTest();
    EXPECT_TRUE(frame->IsConnectionTestRunning());

    // The database stops answering as it should (as a server that went away would).
    auto other = session();
    // Dropped through a second connection, so the frame's own connection stays open and notices
    // only when it next runs its test.
    ASSERT_TRUE(QSqlQuery(other->sqlDatabase()).exec(QStringLiteral("DROP TABLE db_info")));
    {
        ScriptedPromptsGuard prompts;
        // Answering No ends the repeated test. Without that the same question would come back at
        // the next interval.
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
    // The matrix is addressed by row and then column, so this marks the pixel at x = 7, y = 5. The
    // mark later proves that the picture came back unchanged.
    image.mat().at<cv::Vec3b>(5, 7) = cv::Vec3b(1, 2, 3);
    int imageKey = -1;
    ASSERT_TRUE(db().StoreImage(key, image, QStringLiteral("field"), imageKey));
    CDistanceMeasure measure(&image, 255, 10);
    measure.DoLButtonDown(MouseLeftButton, {1, 1}, nullptr, 1.0, 0, 0);
    measure.DoMouseMove(MouseLeftButton, {11, 1}, nullptr, 1.0, 0, 0);
    measure.DoLButtonUp(0, {11, 1}, nullptr, 1.0, 0, 0);
    // No case or image key is passed along with the measurement. It is found again when the stored
    // image is opened.
    ASSERT_TRUE(db().StoreMeasurement(measure));

    frame->OpenDatabaseImage(imageKey);
    EXPECT_EQ(view->GetImage()->GetImageID(), image.GetImageID());
    EXPECT_EQ(view->GetImage()->mat().at<cv::Vec3b>(5, 7), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(int(document.GetMeasureList().size()), 1);
    // Opening the image a second time must recognise the measurement already in the document.
    frame->OpenDatabaseImage(imageKey);
    EXPECT_EQ(int(document.GetMeasureList().size()), 1) << "no second copy";

    // A viewer may look at the image but not let it leave the program.
    CUser vera;
    vera.m_strLogin = QStringLiteral("vera");
    ASSERT_TRUE(db().AddUser(vera, QStringLiteral("v")));
    QList<CRole> roles;
    db().GetRoles(roles);
    // The role is looked up by name, because its number is given by the database.
    int viewer = -1;
    for (const CRole &role : std::as_const(roles))
        if (role.name == QLatin1String("Viewer"))
            viewer = role.id;
    CDepartmentRole department;
    // Taken while the administrator is still logged on, so the new user gets the viewer role in
    // that same department.
    db().GetCurrentDepartmentRole(department);
    ASSERT_TRUE(db().SetUserRole(vera.m_nId, department.departmentId, viewer));
    // The administrator must be logged off first; the silent log-on below then takes the new user
    // from the start arguments.
    frame->CloseDatabase();
    startWith(QStringLiteral("vera"), QStringLiteral("v"));
    frame->LogonDefaultDatabase();
    const QString path = testenv::scratchDir() + QStringLiteral("/out.png");
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("may not leave"));
    EXPECT_FALSE(frame->SaveImageToFile(path));
    // The refusal has to come before anything is written, so not even an empty file may remain.
    EXPECT_FALSE(QFile::exists(path));
}

namespace {

// A distance from (x, 1) to (x + 10, 1) made on the image.
std::unique_ptr<CMeasure> distanceOn(const CImageInfo &image, int x)
{
    auto measure = std::make_unique<CDistanceMeasure>(&image, 255, 10);
    measure->DoLButtonDown(MouseLeftButton, {x, 1}, nullptr, 1.0, 0, 0);
    // The end lies 10 pixels to the right of the start, so each of these measurements has the
    // length 10 and they differ only in place and identity.
    measure->DoMouseMove(MouseLeftButton, {x + 10, 1}, nullptr, 1.0, 0, 0);
    measure->DoLButtonUp(0, {x + 10, 1}, nullptr, 1.0, 0, 0);
    return measure;
}

// Builds an image told apart by the first channel of one pixel, which is at column 7 and row 5.
// The image must therefore be at least 8 wide and 6 high.
CImageInfo markedImage(int width, int height, uchar mark)
{
    CImageInfo image;
    image.InitImage(width, height, 0);
    image.mat().at<cv::Vec3b>(5, 7) = cv::Vec3b(mark, 2, 3);
    return image;
}

// Sorted, so two documents compare equal whatever order their measurements were added in. An
// expected list of more than one entry must be sorted too.
QStringList identities(const CMeasureDoc &document)
{
    QStringList found;
    for (const auto &measure : document.GetMeasureList())
        found << measure->GetUUID();
    found.sort();
    return found;
}

} // namespace

// Picks a row of the results window and presses Enter on it, as the operator does to see a
// measurement again.
void showResultRow(CMeasureDataXTPFrameWnd &results, int row)
{
    // The key goes to the table and acts on its current row, so both focus and current cell are
    // set before it is pressed.
    QTableWidget *table = results.GetResultsTable();
    table->setFocus();
    table->setCurrentCell(row, 0);
    QTest::keyClick(table, Qt::Key_Return);
}

TEST_F(DatabaseFrameTest, AMeasurementOfTheResultsWindowIsShownOnItsImageFromTheDatabase)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    const int key = addCase(db(), QStringLiteral("Micro"));
    // Marked with 9, while the unsaved image below is marked with 77. A look at that one pixel
    // later tells which of the two was saved and which is shown.
    const CImageInfo stored = markedImage(40, 30, 9);
    int imageKey = -1;
    ASSERT_TRUE(db().StoreImage(key, stored, QStringLiteral("field"), imageKey));
    const std::unique_ptr<CMeasure> measure = distanceOn(stored, 1);
    frame->RegisterMeasurement(measure.get()); // filed: in the results window and the database
    CMeasureDataXTPFrameWnd &results = *frame->GetResultsWindow();
    ASSERT_EQ(results.GetResultCount(), 1);
    frame->resize(1200, 800);
    frame->show();
    // The window has to be on screen before the results pane can count as visible and take the
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    ASSERT_TRUE(run(ID_VIEW_RESULTS_WINDOW)); // the operator opens the results pane
    ASSERT_TRUE(results.isVisible());

    // The view shows a frozen image of its own that was never saved.
    CImageInfo other = markedImage(64, 48, 77);
    // Replaces the view's picture directly, without the database, so the frame has to treat it as
    // one that would be lost.
    view->SetImage(&other, 1, 1);
    ScriptedPromptsGuard prompts; // any question unscripted here fails the test

    // Asked to keep it first; Cancel leaves everything as it was.
    prompts.expectMessage(69600, platform::Prompts::Button::Cancel)
        .withButtons(platform::Prompts::Buttons::YesNoCancel);
    showResultRow(results, 0);
    // A single guard serves the rest of the test, so each step checks that its own questions
    // really came before new ones are scripted.
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(view->GetImage()->GetImageID(), other.GetImageID());
    EXPECT_TRUE(document.GetMeasureList().empty());

    // Yes saves it where the operator says, then the image of the measurement comes from the database.
    const QString kept = testenv::scratchFile(QStringLiteral("kept.png"));
    prompts.expectMessage(69600, platform::Prompts::Button::Yes);
    // The file name is asked for only after Yes, and the old image must be written before the new
    // one takes its place.
    prompts.expectSaveFile(kept);
    showResultRow(results, 0);
    EXPECT_TRUE(prompts.allConsumed());
    CImageInfo saved;
    ASSERT_TRUE(saved.LoadImage(kept));
    EXPECT_EQ(saved.GetWidth(), 64);
    // 77 in the file shows that the image being replaced was saved. Had the replacement come
    // first, the pixel would read 9 and the width 40.
    EXPECT_EQ(saved.mat().at<cv::Vec3b>(5, 7), cv::Vec3b(77, 2, 3));
    EXPECT_EQ(view->GetImage()->GetImageID(), stored.GetImageID());
    EXPECT_EQ(view->GetImage()->GetWidth(), 40);
    EXPECT_EQ(view->GetImage()->mat().at<cv::Vec3b>(5, 7), cv::Vec3b(9, 2, 3));
    EXPECT_EQ(identities(document), QStringList{measure->GetUUID()});

    // Shown again: no question (the image is the case's) and no second copy.
    showResultRow(results, 0);
    EXPECT_EQ(int(document.GetMeasureList().size()), 1);

    // An image the database does not hold: the black-image question; No changes nothing.
    const CImageInfo unknown = markedImage(20, 20, 5);
    // The measurement belongs to an image that was never stored, so registering it adds a row to
    // the results but leaves no picture to load.
    const std::unique_ptr<CMeasure> elsewhere = distanceOn(unknown, 2);
    frame->RegisterMeasurement(elsewhere.get());
    ASSERT_EQ(results.GetResultCount(), 2);
    prompts.expectMessage(10812, platform::Prompts::Button::No);
    // Row 1 is the second registered measurement.
    showResultRow(results, 1);
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(view->GetImage()->GetImageID(), stored.GetImageID());
    EXPECT_EQ(int(document.GetMeasureList().size()), 1);

    // The case's image changed since it was loaded: Yes to the black image asks to keep it first, and
    // No lets it go.
    view->GetImage()->Invert();
    prompts.expectMessage(10812, platform::Prompts::Button::Yes);
    // The changed picture raises the second question. Without the inversion above, the case's
    // image would be replaced with no such question, as it can be loaded again.
    prompts.expectMessage(69600, platform::Prompts::Button::No);
    showResultRow(results, 1);
    EXPECT_TRUE(prompts.allConsumed());
    // countNonZero accepts a single channel only, so the three colour channels are laid out as
    // one. A count of 0 then means every channel of every pixel is black.
    EXPECT_EQ(cv::countNonZero(view->GetImage()->mat().reshape(1)), 0) << "shown on a black image";
    EXPECT_EQ(identities(document), QStringList{elsewhere->GetUUID()}) << "the case image's measurement went with it";
}

TEST_F(DatabaseFrameTest, ADroppedImageOfACaseComesWithTheMeasurementsItsCaseHoldsOfIt)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    const int key = addCase(db(), QStringLiteral("Micro"));
    const CImageInfo first = markedImage(40, 30, 1);
    const CImageInfo second = markedImage(40, 30, 2);
    int firstKey = -1, secondKey = -1;
    ASSERT_TRUE(db().StoreImage(key, first, QStringLiteral("one"), firstKey));
    ASSERT_TRUE(db().StoreImage(key, second, QStringLiteral("two"), secondKey));
    std::vector<std::unique_ptr<CMeasure>> measures;
    // Two measurements on the first image and one on the second, all in the same case, so that a
    // load by case instead of by image would bring one too many.
    measures.push_back(distanceOn(first, 1));
    measures.push_back(distanceOn(first, 5));
    measures.push_back(distanceOn(second, 3));
    // Plain pointers for the call only; the vector above keeps owning the measurements, and their
    // identities are compared later.
    QList<CMeasure *> list;
    for (auto &measure : measures)
        list << measure.get();
    ASSERT_TRUE(db().StoreMeasurements(list));

    // Plays a whole drag by hand: the data source is filled, then an enter and a drop event are
    // sent to the middle of the view. Returns true only if the view accepted both.
    const auto drop = [this](const CImageInfo &image) {
        COleImageDataSource dragged;
        const CTransferImage *kept = dragged.Keep(image);
        // The drag carries a reference to the kept image with the frame's handle, besides the
        // plain picture set on the next line. A picture alone has no image identity by which
        // measurements could be found.
        dragged.SetReference(imageformats::DibReference(), kept, frame->GetFrameHandle());
        dragged.setImageData(imageformats::PictureFromImage(image));
        const QPoint at(view->width() / 2, view->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        return enter.isAccepted() && event.isAccepted();
    };
    // Gives the view a real size, so that its middle is a point inside it.
    view->resize(400, 300);
    ASSERT_TRUE(drop(first));
    EXPECT_EQ(view->GetImage()->GetImageID(), first.GetImageID());
    // The two made on the dropped image, not the one of the case's other image.
    QStringList expected{measures[0]->GetUUID(), measures[1]->GetUUID()};
    // identities returns a sorted list, and the order in which the two were made need not match
    // it.
    expected.sort();
    EXPECT_EQ(identities(document), expected);
    ASSERT_TRUE(drop(first));
    EXPECT_EQ(identities(document), expected) << "no duplicates";

    // An image in no case, and the same image while nobody is logged on, come alone.
    ASSERT_TRUE(drop(markedImage(30, 20, 4)));
    EXPECT_TRUE(document.GetMeasureList().empty());
    frame->CloseDatabase();
    // The same image brought two measurements before. Logged off, there is no database to take
    // them from, though the drop itself still works.
    ASSERT_TRUE(drop(first));
    EXPECT_TRUE(document.GetMeasureList().empty());
}

TEST_F(DatabaseFrameTest, ClosingTheWindowRemembersTheDatabaseForTheNextStart)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    auto &profile = platform::ProfileStore::instance();
    // A different value is written first, so reading "Lab" afterwards proves that closing the
    // window stored it and not the earlier log-on.
    profile.writeString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QStringLiteral("something else"));
    frame->DestroyWindow();
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Lab"));
}

// File > Exit while logged on: the close logs off (its row in the audit log) and the next start still
// offers the database. Logged off by the operator first, the next start offers none.
TEST_F(DatabaseFrameTest, ExitWhileLoggedOnKeepsTheDatabaseForTheNextStart)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    ASSERT_TRUE(frame->GetDatabase()->IsLoggedOn());
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QStringLiteral("something else"));
    frame->show();
    {
        ScriptedPromptsGuard prompts; // nothing to ask
        ASSERT_TRUE(run(ID_APP_EXIT));
    }
    EXPECT_FALSE(frame->isVisible());
    // Exit must both log off and remember the database, and the guard without expectations shows
    // that it asks nothing on the way.
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Lab"));
}

TEST_F(DatabaseFrameTest, ExitAfterLoggingOffOffersNoDatabaseAtTheNextStart)
{
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kPassword));
        });
        ASSERT_TRUE(run(ID_LOGIN_DATABASE));
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    auto &profile = platform::ProfileStore::instance();
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Lab"));
    // The second run of the same command logs off. This clears the remembered database, which the
    // log-on had just set to "Lab".
    ASSERT_TRUE(run(ID_LOGIN_DATABASE));
    ASSERT_EQ(frame->GetDatabase(), nullptr);
    frame->show();
    {
        ScriptedPromptsGuard prompts;
        ASSERT_TRUE(run(ID_APP_EXIT));
    }
    EXPECT_FALSE(frame->isVisible());
    // The exit finds nobody logged on and must leave the entry empty. This is the difference from
    // leaving the program while logged on.
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QString());
}

TEST_F(DatabaseFrameTest, AltLAndF10LogOnAndOffUnlessAnExternalKeyWasGiven)
{
    frame->show();
    // Shortcuts act in the active window only, so the frame is made active before any key is sent.
    QApplication::setActiveWindow(frame.get());
    app.OnIdle(0);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kPassword));
        });
        QTest::keyClick(frame.get(), Qt::Key_L, Qt::AltModifier);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr) << "Alt+L logs on";
    // The idle pass updates the command states after the log-on, before the next key is tried.
    app.OnIdle(0);
    QTest::keyClick(frame.get(), Qt::Key_F10);
    EXPECT_EQ(frame->GetDatabase(), nullptr) << "F10 logs off";

    // Started for an outside system's key, the program logs on only as that system says.
    start().externalKey = QStringLiteral("EXT-4711");
    app.OnIdle(0);
    EXPECT_FALSE(state(40400).enabled);
    {
        // Nothing is scripted, so a dialog opened by either key would fail the test.
        ScriptedPromptsGuard prompts; // no log-on dialog
        QTest::keyClick(frame.get(), Qt::Key_L, Qt::AltModifier);
        QTest::keyClick(frame.get(), Qt::Key_F10);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    start().externalKey.clear();
}

TEST_F(DatabaseFrameTest, NewAndUpgradedDatabasesAskToLogOffFirst)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    for (int command : {40121, 40634}) {
        ScriptedPromptsGuard prompts;
        // Both commands need the database closed and ask first. No must stop them before their own
        // dialog, for which nothing is scripted here.
        prompts.expectMessage(11310, platform::Prompts::Button::No).withIcon(platform::Prompts::Icon::Question);
        run(command);
        EXPECT_NE(frame->GetDatabase(), nullptr) << command << ": No keeps the user logged on";
    }

    // A new SQLite database with its first administrator, opened at once, then its settings.
    const QString file = testenv::scratchDir() + QStringLiteral("/second.sqlite");
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(11310, platform::Prompts::Button::Yes);
        // The fields are found by object name. Kind is set to the first entry, which is the one
        // that takes a file.
        prompts.expectDialog(QStringLiteral("NewDatabaseWizard"), QDialog::Accepted, [&](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("Name"))->setText(QStringLiteral("Second"));
            dialog.findChild<QComboBox *>(QStringLiteral("Kind"))->setCurrentIndex(0);
            dialog.findChild<QLineEdit *>(QStringLiteral("File"))->setText(file);
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("boss"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QStringLiteral("pw-1"));
            dialog.findChild<QLineEdit *>(QStringLiteral("ConfirmPassword"))->setText(QStringLiteral("pw-1"));
        });
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            // The log-on that follows the wizard must come filled in with the new database and its
            // first user, so nothing is typed here.
            EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("Database"))->currentText(), QStringLiteral("Second"));
            EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("User"))->text(), QStringLiteral("boss"));
        });
        ASSERT_TRUE(run(40121));
        // Scripted only now, because the settings command is posted and runs from the event loop
        // after the first command has returned.
        prompts.expectDialog(QStringLiteral("DatabaseSettingsDlg"), QDialog::Rejected);
        QCoreApplication::processEvents(); // the posted database settings command
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_EQ(frame->GetDatabase()->GetDatabaseName(), QStringLiteral("Second"));
    EXPECT_TRUE(QFile::exists(file));
    auto &profile = platform::ProfileStore::instance();
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), {}), QStringLiteral("Second"));
    EXPECT_EQ(profile.readString(QStringLiteral("Database"), QStringLiteral("DefaultUser"), {}), QStringLiteral("boss"));

    // A database of the first schema version, as an older program left it, and one whose file is gone.
    CDatabaseConnection old;
    old.m_strName = QStringLiteral("Old");
    old.m_strFile = testenv::scratchDir() + QStringLiteral("/old.sqlite");
    {
        // The block lets the connection object go out of scope before removeDatabase is called, as
        // Qt requires that no copy of it is still in use.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-raw"));
        raw.setDatabaseName(old.m_strFile);
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(casedb::detail::configureConnection(raw, nullptr));
        // Runs only the step from 0 to 1, which leaves the file at the first schema version.
        ASSERT_TRUE(casedb::detail::migrate(raw, 0, 1));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-raw"));
    CDatabaseConnection gone;
    gone.m_strName = QStringLiteral("Gone");
    gone.m_strFile = testenv::scratchDir() + QStringLiteral("/gone.sqlite");
    CDatabaseConnectionsArray connections;
    // Save writes the whole list, so the present entries are loaded first and the two new ones
    // added to them.
    connections.Load();
    connections.Put(old);
    connections.Put(gone);
    ASSERT_TRUE(connections.Save());
    // An ordinary open must not upgrade the file on its own but report that it is needed.
    EXPECT_EQ(CFennixDatabase().Open(old).GetCode(), casedb::kCodeNeedsUpgrade);

    // The order matters: the first round upgrades "Old", the second finds it already up to date
    // because of the first, and the last has no file to work on.
    const struct {
        const char *database;
        const char *message;
    } upgrades[] = {{"Old", "was upgraded"}, {"Old", "is up to date"}, {"Gone", "does not exist"}};
    for (const auto &upgrade : upgrades) {
        ScriptedPromptsGuard prompts;
        // Only the first round finds the database created above still open. It is closed then, and
        // the later rounds must not ask about it.
        if (frame->GetDatabase())
            prompts.expectMessage(11310, platform::Prompts::Button::Yes);
        prompts.expectDialog(QStringLiteral("UpgradeDatabaseDlg"), QDialog::Accepted, [&](QDialog &dialog) {
            auto *databases = dialog.findChild<QComboBox *>(QStringLiteral("Database"));
            databases->setCurrentIndex(databases->findText(QString::fromLatin1(upgrade.database)));
            EXPECT_EQ(databases->currentText(), QString::fromLatin1(upgrade.database));
        });
        prompts.expectMessage(QString::fromLatin1(upgrade.message)).withIcon(platform::Prompts::Icon::Information);
        ASSERT_TRUE(run(40634));
        EXPECT_EQ(frame->GetDatabase(), nullptr);
    }
    CFennixDatabase upgraded;
    ASSERT_TRUE(upgraded.Open(old));
    // Opened directly and compared with the program's own version, which shows that all steps were
    // run and not just one.
    EXPECT_EQ(upgraded.GetSchemaVersion(), casedb::detail::kSchemaVersion);
}

TEST_F(DatabaseFrameTest, ANewProjectGoesIntoTheSelectedDepartment)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    CDepartmentRole role;
    ASSERT_TRUE(db().GetCurrentDepartmentRole(role));
    QList<CCaseRecord> projects;
    {
        ScriptedPromptsGuard prompts; // no department selected: nothing happens
        // The fake pane still has department -1, so the command finds no place for a project.
        run(40987);
    }
    pane.selectedDepartment = role.departmentId;
    {
        ScriptedPromptsGuard prompts; // cancelled: no project, and no message about it
        prompts.expectDialog(QStringLiteral("ProjectDlg"), QDialog::Rejected);
        run(40987);
    }
    ASSERT_TRUE(db().GetProjects(role.departmentId, projects));
    EXPECT_TRUE(projects.isEmpty());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ProjectDlg"), QDialog::Accepted, [](QDialog &dialog) {
            // The dialog's editors are made from the project's fields, so the line edit is reached
            // through the field name and not by an object name.
            auto *name = qobject_cast<QLineEdit *>(dialog.findChild<CFieldEditors *>()->EditorOf(QStringLiteral("Name")));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("Weld study"));
            emit name->textEdited(name->text());
        });
        run(40987);
    }
    ASSERT_TRUE(db().GetProjects(role.departmentId, projects));
    ASSERT_EQ(projects.size(), 1);
    const CControl *name = projects.front().projectFields.Find(QStringLiteral("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValueText(), QStringLiteral("Weld study"));

    // Called directly without the dialog; a department that does not exist gives -1.
    const int second = frame->CreateProjectInDepartment(role.departmentId, 0);
    // Keys grow, so a larger one shows that a second project was made instead of the first being
    // returned.
    EXPECT_GT(second, projects.front().projectId);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("No project was created."));
        // An identifier 1000 above the only one used here stands for a department that does not
        // exist.
        EXPECT_EQ(frame->CreateProjectInDepartment(role.departmentId + 1000, 0), -1);
    }

    // Logged off, nothing is made.
    frame->CloseDatabase();
    // Without a database both calls return 0. That differs from the -1 of a failed creation and
    // comes without a message.
    EXPECT_EQ(frame->CreateProjectInDepartment(role.departmentId, 0), 0);
    EXPECT_EQ(frame->CreateCaseInProject(second), 0);
}

TEST_F(DatabaseFrameTest, OpenHistoryPreviewAndComparisonFollowThePanesSelection)
{
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    FakeCasePreview preview;
    frame->SetCaseImagePreview(&preview);
    const int a = addCase(db(), QStringLiteral("A"));
    const int b = addCase(db(), QStringLiteral("B"));
    const int c = addCase(db(), QStringLiteral("C"));
    // Each image marked by one grey pixel, to tell them apart when they come back.
    const auto store = [&](int caseKey, uchar mark) {
        // Returns the image's key, or -1 if storing failed. The mark is the same in all three
        // channels, so reading the first one is enough later.
        CImageInfo image;
        image.InitImage(20, 10, 0);
        image.mat().at<cv::Vec3b>(3, 4) = cv::Vec3b(mark, mark, mark);
        int key = -1;
        EXPECT_TRUE(db().StoreImage(caseKey, image, QStringLiteral("field %1").arg(mark), key));
        return key;
    };
    const int a1 = store(a, 11);
    const int a2 = store(a, 22);
    const int b1 = store(b, 33);
    store(c, 44);

    // The later case is put first on purpose, so that a result sorted by key would not pass.
    pane.selectedCases = {b, a};
    ASSERT_TRUE(run(40990));
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), (QList<int>{b, a})) << "opened in the pane's order";

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("AuditDlg"), QDialog::Rejected, [&](QDialog &dialog) {
            auto *audit = qobject_cast<CAuditDlg *>(&dialog);
            ASSERT_NE(audit, nullptr);
            QSet<int> keys;
            // A case can have several rows in the audit list, and the set reduces them to one key
            // each. Case C is not selected and must not appear in column 2.
            for (int row = 0; row < audit->GetRowCount(); ++row)
                keys.insert(audit->GetCellText(row, 2).toInt());
            EXPECT_EQ(keys, (QSet<int>{a, b})) << "the history of the selected cases only";
        });
        ASSERT_TRUE(run(41003));
    }

    // The case preview follows the selection only while its pane is open.
    frame->GetPanes().Close(panes::CasePreview);
    // The command runs but passes nothing on while the pane is closed. After the pane is shown,
    // the same selection must arrive.
    ASSERT_TRUE(run(41004));
    EXPECT_TRUE(preview.shown.isEmpty());
    frame->GetPanes().Show(panes::CasePreview);
    ASSERT_TRUE(run(41004));
    EXPECT_EQ(preview.shown, (QList<int>{b, a}));
    EXPECT_EQ(preview.shownBy, frame->GetDatabase());
    EXPECT_EQ(preview.cell, QSize(96, 96));

    // Comparison of the selected preview images: more than one needed; an image that cannot be
    // loaded is left out; a second comparison replaces the first.
    preview.selectedImages = {a1};
    EXPECT_FALSE(state(41013).enabled);
    // Three keys are selected, one of which matches no image. The command is enabled by the number
    // selected, before any of them is loaded.
    preview.selectedImages = {b1, 999999, a2};
    EXPECT_TRUE(state(41013).enabled);
    ASSERT_TRUE(run(41013));
    CCompareImagesXTPFrameWnd *compare = frame->GetComparisonWindow();
    ASSERT_NE(compare, nullptr);
    // Reads the mark of each compared image in display order, so the result names both which
    // images are shown and how they are arranged.
    const auto marks = [compare] {
        QList<int> found;
        for (int i = 0; i < compare->GetImageCount(); ++i)
            found << compare->GetImage(i)->mat().at<cv::Vec3b>(3, 4)[0];
        return found;
    };
    // b1 carries 33 and a2 carries 22; the key between them is skipped without disturbing the
    // order.
    EXPECT_EQ(marks(), (QList<int>{33, 22}));
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::Compare));
    preview.selectedImages = {a1, b1};
    ASSERT_TRUE(run(41013));
    // Read through the same window pointer as before. The list has two entries and not four, so
    // the window is reused and its old images are gone.
    EXPECT_EQ(marks(), (QList<int>{11, 33}));
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::Compare));
}

TEST_F(DatabaseFrameTest, PasswordAndDatabaseSettingsCommands)
{
    // Nobody is logged on yet, so neither command may be offered.
    EXPECT_FALSE(state(40915).enabled);
    EXPECT_FALSE(state(40275).enabled);
    startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
    frame->LogonDefaultDatabase();
    ASSERT_TRUE(state(40915).enabled);
    ASSERT_TRUE(state(40275).enabled);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ChangePasswordDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("OldPassword"))->setText(QString::fromLatin1(kPassword));
            dialog.findChild<QLineEdit *>(QStringLiteral("NewPassword"))->setText(QStringLiteral("new secret"));
            dialog.findChild<QLineEdit *>(QStringLiteral("ConfirmPassword"))->setText(QStringLiteral("new secret"));
        });
        ASSERT_TRUE(run(40915));
    }
    CFennixDatabase other;
    ASSERT_TRUE(other.Open(m_connection));
    // The old password must fail as well as the new one work. Both are tried through a separate
    // connection, while the frame stays logged on.
    EXPECT_FALSE(other.Logon(QStringLiteral("admin"), QString::fromLatin1(kPassword)));
    EXPECT_TRUE(other.Logon(QStringLiteral("admin"), QStringLiteral("new secret")));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("DatabaseSettingsDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QSpinBox *>(QStringLiteral("MaxHits"))->setValue(1234);
        });
        ASSERT_TRUE(run(40275));
    }
    // The value set in the dialog is read through the other connection, so it was saved in the
    // database and not only in the frame.
    EXPECT_EQ(other.GetSetting(QStringLiteral("MaxSearchResultsHits"), {}), QStringLiteral("1234"));
}

TEST_F(DatabaseFrameTest, TheStartSearchRunsWhatTheStartArgumentsAsk)
{
    int weld17 = -1;
    int casting = -1;
    {
        // The cases are made through a session of their own that ends with this block, so the
        // frame's first log-on already finds them.
        auto other = session();
        CCaseRecord draft;
        draft.externalKey = QStringLiteral("EXT-9");
        CControl name;
        name.SetName(QStringLiteral("Name"));
        name.SetValueText(QStringLiteral("Weld 17"));
        draft.caseFields << name;
        ASSERT_TRUE(other->CreateCase(draft, weld17));
        addCase(*other, QStringLiteral("Weld 18"));
        casting = addCase(*other, QStringLiteral("Casting 3"));
        CUserSearch search;
        search.name = QStringLiteral("Welds");
        search.ownerId = -1;
        search.criteria = {CSearchCriteria(QStringLiteral("Name"), QStringLiteral("weld"), CriteriaTextPart)};
        ASSERT_TRUE(other->SaveUserSearch(search));
    }
    // Builds a preset for the field "Name". The flag decides whether the preset also serves as a
    // search criterion or only fills in new cases.
    const auto nameDefault = [](const QString &text, bool inSearch) {
        CControlDefaultValue value(QStringLiteral("Name"), text);
        value.SetUsedInSearch(inSearch);
        return value;
    };
    // One row is one start: its arguments, the cases that must be open afterwards, and whether a
    // result list appears. "casting" matches one case, which opens at once.
    const struct {
        const char *what;
        bool searchCase;
        int startMode;
        QString externalKey;
        QString searchName;
        QList<CControlDefaultValue> defaults;
        QList<int> opened;
        bool listed;
    } starts[] = {
        {"a case field given at start", true, 0, {}, {}, {nameDefault(QStringLiteral("casting"), true)}, {casting}, false},
        {"start mode 1 searches too", false, 1, {}, {}, {nameDefault(QStringLiteral("casting"), true)}, {casting}, false},
        {"no search asked for", false, 0, {}, {}, {nameDefault(QStringLiteral("casting"), true)}, {}, false},
        {"a field kept out of the search: no criterion, no search", true, 0, {}, {}, {nameDefault(QStringLiteral("casting"), false)}, {}, false},
        {"the outside system's key", true, 0, QStringLiteral("EXT-9"), {}, {}, {weld17}, false},
        {"a saved search by its name, whatever the case", true, 0, {}, QStringLiteral("WELDS"), {nameDefault(QStringLiteral("casting"), true)}, {}, true},
    };
    for (const auto &startCase : starts) {
        SCOPED_TRACE(startCase.what);
        // Logging off and clearing the field presets gives each round a fresh start; otherwise the
        // criteria and open cases of the last one would carry over.
        frame->CloseDatabase();
        frame->ClearCaseFieldDefaults();
        startWith(QStringLiteral("admin"), QString::fromLatin1(kPassword));
        start().searchCase = startCase.searchCase;
        start().startMode = startCase.startMode;
        start().externalKey = startCase.externalKey;
        // The key takes part in the search only if this flag is set, so it is set just for the row
        // that has one.
        start().externalKeyInSearch = !startCase.externalKey.isEmpty();
        start().searchName = startCase.searchName;
        for (const CControlDefaultValue &value : startCase.defaults)
            frame->SetCaseFieldDefault(value);
        ScriptedPromptsGuard prompts;
        // The saved search finds "Weld 17" and "Weld 18". Two hits are listed and not opened, and
        // rejecting the list leaves no case open. The preset "casting" in that row would have
        // opened one case, so its absence shows that the saved search was used instead.
        if (startCase.listed)
            prompts.expectDialog(QStringLiteral("SearchResultDlg"), QDialog::Rejected);
        frame->LogonDefaultDatabase();
        ASSERT_NE(frame->GetDatabase(), nullptr);
        EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), startCase.opened);
    }
}

// A second start with arguments hands over a new subject: the first subject's database closes, the
// view starts blank, and the log-on follows the new arguments. One without arguments changes nothing.
TEST(DatabaseHandOver, ANewSubjectClosesTheDatabaseAndLogsOnAgain)
{
    // There is no fixture here, so the test empties the stores itself and creates its own database
    // and application object.
    settingsstores::clear();
    // No prompt is scripted for the whole test, so start, both hand-overs and exit must all run
    // without a question.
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
        // The second user gets the administrator's own role in the same department, so only the
        // login name tells the two log-ons apart.
        ASSERT_TRUE(database.SetUserRole(ann.m_nId, role.departmentId, role.roleId));
    }
    CDatabaseConnectionsArray connections;
    connections.Put(lab);
    ASSERT_TRUE(connections.Save());

    CSorbelinApp app;
    // The arguments name the database, the user and the password, and are set before InitInstance,
    // which does the silent log-on.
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
    // Kept to compare with: the identity must stay the same after the first hand-over and differ
    // after the second.
    const QString firstImage = view->GetImage()->GetImageID();

    // The operator starting the program again without arguments changes nothing: the database stays
    // open for the same user with the case the operator opened, the image stays.
    CCaseRecord draft;
    int caseKey = -1;
    ASSERT_TRUE(frame->GetDatabase()->GetDatabase()->CreateCase(draft, caseKey));
    // An open case makes a hidden log-off visible: closing and opening the database again would
    // lose it, even if the same user came back.
    ASSERT_TRUE(frame->GetDatabase()->OpenCase(caseKey, nullptr, false));
    app.OnHandOver({});
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_EQ(frame->GetDatabase()->GetOpenCases(), QList<int>{caseKey});
    frame->GetDatabase()->GetDatabase()->GetCurrentUser(user);
    EXPECT_EQ(user.m_strLogin, QStringLiteral("admin"));
    EXPECT_EQ(view->GetImage()->GetImageID().toStdString(), firstImage.toStdString());

    // These arguments name the same database but another user, so the log-on must be done anew and
    // not skipped because "Lab" is already open.
    app.OnHandOver({QStringLiteral("/d=Lab"), QStringLiteral("/u=ann"), QStringLiteral("/x=a")});
    ASSERT_NE(frame->GetDatabase(), nullptr);
    frame->GetDatabase()->GetDatabase()->GetCurrentUser(user);
    EXPECT_EQ(user.m_strLogin, QStringLiteral("ann"));
    EXPECT_NE(view->GetImage()->GetImageID(), firstImage) << "the view starts with a blank image";
    app.ExitInstance();
}

} // namespace

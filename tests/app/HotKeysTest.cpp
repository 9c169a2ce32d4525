// The hot key (F11) and the space bar as the operator uses them, through the main window's keys, with
// the simulated microscope and the case database; the routine file handed over by message; the
// bitplane names sheet through the frame's commands.
#include "FileLimits.h"
#include "SimulatedProgramFixture.h"
#include "TestEnvironment.h"
#include "resources/CommandIds.h"

#include "app/frame/DockingPanes.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/BrevmoorDLL.h"
#include "platform/CommandRouter.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/CommandRegistry.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <opencv2/core.hpp>

namespace {

using Button = platform::Prompts::Button;
using Icon = platform::Prompts::Icon;

// A routine of n blank lines saved at path; its identity.
QString saveRoutine(const QString &path, int steps)
{
    CCommandListCtrl list;
    for (int i = 0; i < steps; ++i)
        list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    EXPECT_TRUE(list.SaveRoutine(path));
    return list.GetRoutineId();
}

class HotKeysTest : public SimulatedProgramTest
{
protected:
    void SetUp() override
    {
        SimulatedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        view = GetActiveImageView();
        ASSERT_NE(view, nullptr);
        properties = app.GetProperties();
        ASSERT_NE(properties, nullptr);
    }

    void setActions(int hotKey, int spaceBar)
    {
        properties->m_SystemSettings.m_nHotKeyAction = hotKey;
        properties->m_SystemSettings.m_nSpaceBarAction = spaceBar;
    }

    // The operator's keys: F11 on the main window, Space where the keyboard is, in the image view.
    void pressF11() { QTest::keyClick(frame, Qt::Key_F11); }
    void pressSpace() { QTest::keyClick(view, Qt::Key_Space); }

    // The camera's first frame arrives: live video.
    void goLive()
    {
        ASSERT_TRUE(camera->ReleaseAnswer());
        ASSERT_TRUE(camera->IsLive());
    }

    // Logged on to a new database as its administrator, with one case open to save images in.
    void logOnWithOpenCase()
    {
        logOnToNewDatabase();
        ASSERT_NE(frame->GetDatabase(), nullptr);
        CCaseRecord draft;
        ASSERT_TRUE(frame->GetDatabase()->GetDatabase()->CreateCase(draft, caseKey));
        ASSERT_TRUE(frame->GetDatabase()->OpenCase(caseKey, nullptr, false));
    }

    QList<CDatabaseImageInfo> storedImages()
    {
        QList<CDatabaseImageInfo> images;
        EXPECT_TRUE(frame->GetDatabase()->GetDatabase()->GetCaseImages(caseKey, images));
        return images;
    }

    // The stored image's pixels are those of the image the view shows.
    void expectStoredIsShown(const CDatabaseImageInfo &stored)
    {
        CImageInfo loaded;
        ASSERT_TRUE(frame->GetDatabase()->LoadImage(stored.imageKey, loaded));
        const CImageInfo *shown = view->GetImage();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(loaded.mat().size(), shown->mat().size());
        EXPECT_EQ(cv::norm(loaded.mat(), shown->mat(), cv::NORM_INF), 0.0);
    }

    CLumaxisView *view = nullptr;
    CLumaxisProperties *properties = nullptr;
    int caseKey = -1;
};

} // namespace

// Action 3, the default of both keys, toggles between live and frozen video.
TEST_F(HotKeysTest, ByDefaultF11AndSpaceToggleBetweenLiveAndFrozen)
{
    ASSERT_EQ(properties->m_SystemSettings.m_nHotKeyAction, CMainFrame::ActionToggleLive);
    ASSERT_EQ(properties->m_SystemSettings.m_nSpaceBarAction, CMainFrame::ActionToggleLive);
    goLive();
    pressF11();
    EXPECT_FALSE(camera->IsLive()) << "F11 froze the video";
    pressF11();
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive()) << "F11 went live again";

    pressSpace();
    EXPECT_FALSE(camera->IsLive()) << "Space froze the video";
    pressSpace();
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive()) << "Space went live again";
}

// Action 2: F11 on live video freezes it and stores the frozen image as a new image of the open case;
// pressed again it goes live and stores nothing.
TEST_F(HotKeysTest, FreezeAndSaveStoresTheFrozenImageAndGoingLiveStoresNothing)
{
    setActions(CMainFrame::ActionFreezeAndSave, CMainFrame::ActionToggleLive);
    logOnWithOpenCase();
    goLive();
    pressF11();
    EXPECT_FALSE(camera->IsLive());
    QList<CDatabaseImageInfo> images = storedImages();
    ASSERT_EQ(images.size(), 1);
    expectStoredIsShown(images.at(0));

    pressF11();
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive());
    EXPECT_EQ(storedImages().size(), 1) << "going live stores nothing";

    // The next freeze stores the next image.
    pressF11();
    EXPECT_EQ(storedImages().size(), 2);
}

// Action 2 without a database: the video freezes and the operator is told to log on first.
TEST_F(HotKeysTest, FreezeAndSaveWithoutADatabaseAsksToLogOn)
{
    setActions(CMainFrame::ActionFreezeAndSave, CMainFrame::ActionToggleLive);
    goLive();
    prompts.expectMessage(59487).withIcon(Icon::Information);
    pressF11();
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_FALSE(camera->IsLive());
    // Going live needs no database: nothing is asked.
    pressF11();
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive());
}

// Action 4 on the space bar: a copy of the image is stored and the video is live again, whether it
// was frozen or live; without a database the video only goes live.
TEST_F(HotKeysTest, SaveCopyStoresTheImageAndReturnsToLive)
{
    setActions(CMainFrame::ActionToggleLive, CMainFrame::ActionSaveCopyAndGoLive);
    logOnWithOpenCase();
    goLive();
    pressF11(); // frozen by the hot key's toggle
    ASSERT_FALSE(camera->IsLive());
    const CImageInfo frozen = *view->GetImage();

    pressSpace();
    QList<CDatabaseImageInfo> images = storedImages();
    ASSERT_EQ(images.size(), 1);
    CImageInfo loaded;
    ASSERT_TRUE(frame->GetDatabase()->LoadImage(images.at(0).imageKey, loaded));
    EXPECT_EQ(cv::norm(loaded.mat(), frozen.mat(), cv::NORM_INF), 0.0) << "the frozen image was stored";
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive());

    // From live video: frozen for the copy, then live again.
    pressSpace();
    ASSERT_EQ(storedImages().size(), 2);
    expectStoredIsShown(storedImages().at(1));
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive());

    frame->SetDatabase(nullptr);
    pressSpace(); // nothing asked
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive());
}

// Action 7 with an empty routine editor asks for a routine: cancelled, nothing runs; chosen, the
// editor is shown and gets the run over fields.
TEST_F(HotKeysTest, RunOverFieldsOpensARoutineFirstAndRunsIt)
{
    setActions(CMainFrame::ActionRunOverFields, CMainFrame::ActionToggleLive);
    CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->GetRoutineId().isEmpty());
    hub().runUntilIdle(100);

    prompts.expectOpenFile(QString()); // cancelled
    pressF11();
    EXPECT_TRUE(prompts.allConsumed()) << "the routine open dialog was shown";
    EXPECT_TRUE(editor->GetRoutineId().isEmpty());
    EXPECT_EQ(hub().pendingCount(), 0) << "nothing runs";
    EXPECT_FALSE(editor->GetStepList().IsRunning());

    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("fields.script"));
    const QString id = saveRoutine(path, 2);
    frame->GetPanes().Close(panes::RoutineEditor);
    prompts.expectOpenFile(path);
    hub().setTraceEnabled(true);
    pressF11();
    hub().setTraceEnabled(false);
    EXPECT_EQ(editor->GetRoutineId(), id);
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::RoutineEditor));
    bool posted = false;
    for (const platform::MessageHub::TraceEntry &entry : hub().trace()) {
        if (entry.kind == platform::MessageHub::TraceEntry::Kind::Posted && entry.target == editor->handle()
            && entry.id == CRoutineXTPFrameWnd::MSG_COMMAND)
            posted = entry.wParam.toInteger() == ID_ROUTINE_RUN_MULTIFIELD;
    }
    EXPECT_TRUE(posted) << "the run is posted to the editor";
    EXPECT_FALSE(editor->GetStepList().IsRunning()) << "not before the message arrives";
    // What was posted up to the run, the run's message last; the steps' messages queue behind it.
    hub().runUntilIdle(hub().pendingCount());
    EXPECT_TRUE(editor->GetStepList().IsRunOverFields());
    EXPECT_TRUE(editor->GetStepList().IsRunning());
    EXPECT_TRUE(frame->ExecuteCommand(41037)); // stopped
    EXPECT_FALSE(editor->GetStepList().IsRunning());
}

// Numbers that are no action do nothing.
TEST_F(HotKeysTest, OtherActionNumbersDoNothing)
{
    goLive();
    for (int action : {0, 1, 5, 6, 8, -1}) {
        SCOPED_TRACE(action);
        setActions(action, action);
        pressF11();
        pressSpace();
        EXPECT_TRUE(camera->IsLive());
    }
}

// Another program hands over a routine file: a routine opens in the editor, anything else is refused
// and leaves the editor as it was.
TEST_F(HotKeysTest, RoutineFileByMessageOpensRoutinesAndRefusesOtherPaths)
{
    CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor();
    ASSERT_NE(editor, nullptr);
    const QDir folder(testenv::scratchDir());
    const QString routine = folder.filePath(QStringLiteral("handed.rou"));
    const QString id = saveRoutine(routine, 3);
    // Not routines: an image, a routine's bytes under another name, a routine that is not there, a
    // folder named like a routine, nothing.
    const QString image = folder.filePath(QStringLiteral("field.png"));
    ASSERT_TRUE(QFile::copy(routine, folder.filePath(QStringLiteral("routine.txt"))));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    ASSERT_TRUE(folder.mkdir(QStringLiteral("folder.script")));
    frame->GetPanes().Close(panes::RoutineEditor);

    const auto send = [this](const platform::MessageParam &path) {
        return hub().send(frame->handle(), platform::messages::OpenRoutineFile, path);
    };
    for (const platform::MessageParam &refused :
         {platform::MessageParam(image), platform::MessageParam(folder.filePath(QStringLiteral("routine.txt"))),
          platform::MessageParam(folder.filePath(QStringLiteral("missing.script"))),
          platform::MessageParam(folder.filePath(QStringLiteral("folder.script"))), platform::MessageParam(QString()),
          platform::MessageParam(42), platform::MessageParam()}) {
        SCOPED_TRACE(refused.toString().toStdString());
        EXPECT_EQ(send(refused), 0);
        EXPECT_TRUE(editor->GetRoutineId().isEmpty());
        EXPECT_FALSE(frame->GetPanes().IsOpen(panes::RoutineEditor));
    }

    EXPECT_EQ(send(routine), 1);
    EXPECT_EQ(editor->GetRoutineId(), id);
    EXPECT_EQ(editor->GetStepList().GetStepCount(), 3);
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::RoutineEditor));
}

// A routine file handed over by message that the editor does not open is answered 0 and leaves the
// editor's routine as it was: while a routine runs, when the operator cancels the question to save the
// changed routine, and when the file cannot be read. Once the editor is free the same file opens.
TEST_F(HotKeysTest, RoutineFileByMessageNotOpenedIsAnsweredNo)
{
    CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor();
    ASSERT_NE(editor, nullptr);
    const QDir folder(testenv::scratchDir());
    const QString first = folder.filePath(QStringLiteral("first.script"));
    const QString handed = folder.filePath(QStringLiteral("handed.script"));
    const QString idFirst = saveRoutine(first, 2);
    const QString idHanded = saveRoutine(handed, 3);
    const QString cut = folder.filePath(QStringLiteral("cut.script"));
    {
        QFile whole(handed);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(bytes.size() / 2));
    }
    const auto send = [this](const QString &path) {
        return hub().send(frame->handle(), platform::messages::OpenRoutineFile, platform::MessageParam(path));
    };
    ASSERT_EQ(send(first), 1);
    ASSERT_EQ(editor->GetRoutineId(), idFirst);

    // A run over fields is going on.
    hub().post(editor->handle(), CRoutineXTPFrameWnd::MSG_COMMAND, ID_ROUTINE_RUN_MULTIFIELD);
    hub().runUntilIdle(hub().pendingCount());
    ASSERT_TRUE(editor->GetStepList().IsRunning());
    EXPECT_EQ(send(handed), 0) << "while running";
    EXPECT_EQ(editor->GetRoutineId(), idFirst);
    EXPECT_TRUE(editor->GetStepList().IsRunning());
    ASSERT_TRUE(frame->ExecuteCommand(41037)); // stopped
    ASSERT_FALSE(editor->GetStepList().IsRunning());

    // The changed routine: the operator cancels the question to save it.
    editor->GetStepList().SetModified(true);
    prompts.expectMessage(11125, Button::Cancel);
    EXPECT_EQ(send(handed), 0) << "save question cancelled";
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(editor->GetRoutineId(), idFirst);
    EXPECT_TRUE(editor->GetStepList().IsModified());
    editor->GetStepList().SetModified(false);

    // A routine file cut in half.
    prompts.expectMessage(QString()).withIcon(Icon::Error);
    prompts.expectMessage(QStringLiteral("Failed to load the script ") + cut).withIcon(Icon::Error);
    EXPECT_EQ(send(cut), 0) << "unreadable";
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(editor->GetRoutineId(), idFirst);
    EXPECT_EQ(editor->GetStepList().GetStepCount(), 2);

    EXPECT_EQ(send(handed), 1);
    EXPECT_EQ(editor->GetRoutineId(), idHanded);
}

// F11 where the keyboard usually is, in the image view, reaches the hot key's action too.
TEST_F(HotKeysTest, F11InTheImageViewTogglesLiveAndFrozen)
{
    goLive();
    QTest::keyClick(view, Qt::Key_F11);
    EXPECT_FALSE(camera->IsLive()) << "F11 in the view froze the video";
    QTest::keyClick(view, Qt::Key_F11);
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive()) << "F11 in the view went live again";
}

// Bitplanes > Name bitplanes... through the frame's commands: OK renames the planes everywhere at once,
// Cancel changes nothing. The routine editor's "Bitplanes Names..." shows the same sheet.
TEST_F(HotKeysTest, NameBitplanesSheetRenamesThePlanesEverywhere)
{
    const QString firstName = properties->m_BitplaneSettings.GetName(0);
    prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Rejected, [](QDialog &sheet) {
        sheet.findChild<QLineEdit *>(QStringLiteral("Name1"))->setText(QStringLiteral("Dropped"));
    });
    EXPECT_TRUE(frame->GetCommandRouter().execute(40771));
    EXPECT_EQ(properties->m_BitplaneSettings.GetName(0), firstName);
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(0), firstName);

    prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Accepted, [](QDialog &sheet) {
        sheet.findChild<QLineEdit *>(QStringLiteral("Name1"))->setText(QStringLiteral("Ferrite"));
    });
    hub().setTraceEnabled(true);
    EXPECT_TRUE(frame->GetCommandRouter().execute(40771));
    hub().setTraceEnabled(false);
    EXPECT_TRUE(prompts.allConsumed());
    int refreshes = 0;
    for (const platform::MessageHub::TraceEntry &entry : hub().trace())
        refreshes += entry.target == frame->GetRoutineEditor()->handle() && entry.id == platform::messages::RefreshStepTexts;
    EXPECT_EQ(refreshes, 1) << "the routine editor's steps read the names again";
    EXPECT_EQ(properties->m_BitplaneSettings.GetName(0), QStringLiteral("Ferrite"));
    EXPECT_EQ(CBitplaneSettings().GetName(0), QStringLiteral("Ferrite")) << "kept in the profile";
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(0), QStringLiteral("Ferrite"));
    EXPECT_EQ(BrevmoorDLL_GetBitplaneName(0), QStringLiteral("Ferrite"));
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(1), properties->m_BitplaneSettings.GetName(1));
    EXPECT_EQ(frame->GetCommandRegistry().action(40930)->statusTip(), QStringLiteral("Ferrite"));

    // The routine editor's command reaches the same sheet.
    prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Accepted, [](QDialog &sheet) {
        EXPECT_EQ(sheet.findChild<QLineEdit *>(QStringLiteral("Name1"))->text(), QStringLiteral("Ferrite"));
        sheet.findChild<QLineEdit *>(QStringLiteral("Name2"))->setText(QStringLiteral("Pearlite"));
    });
    EXPECT_TRUE(frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_BITPLANE_NAMES));
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(BrevmoorDLL_GetBitplaneName(1), QStringLiteral("Pearlite"));

    // A profile that cannot be written (a full disk here): the names apply, and the operator is told
    // that they will not survive a restart.
    {
        const testenv::FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        prompts.expectDialog(QStringLiteral("BitplanesSheet"), QDialog::Accepted, [](QDialog &sheet) {
            sheet.findChild<QLineEdit *>(QStringLiteral("Name3"))->setText(QStringLiteral("Martensite"));
        });
        prompts.expectMessage(QStringLiteral("The bitplane names could not be saved"))
            .withIcon(platform::Prompts::Icon::Warning);
        EXPECT_TRUE(frame->GetCommandRouter().execute(40771));
    }
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(2), QStringLiteral("Martensite"));
}

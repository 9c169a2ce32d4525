/*
 * These tests start the whole application inside the test process and drive it as an operator
 * would, through start arguments, a handover from a second start, and numbered commands sent to
 * the main frame. Routines, patterns and profile values are put in place before InitInstance,
 * since the application picks them up while starting or from disk later. A ScriptedPromptsGuard
 * answers dialogs and messages, so its expectations are queued before the command that raises
 * them. Results are read back from the editor's step list, StepServices and the files on disk, and
 * ExitInstance closes each test.
 */
#include "../routine/support/HalvornWriter.h"
#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "app/frame/Mainfrm.h"
#include "app/start/MruFileManager.h"
#include "app/start/Lumaxis.h"
#include "app/start/SingleInstance.h"
#include "platform/ProfileStore.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepServices.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StagePatterns.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace {

// A routine of n blank lines saved under name; its identity.
QString saveRoutine(const QString &path, int steps)
{
    CCommandListCtrl list;
    for (int i = 0; i < steps; ++i)
        list.InsertCommand(std::make_unique<CCmdBlankLine>(), -1);
    // EXPECT, because gtest's fatal ASSERT macros need a function that returns void. After a
    // failed save the identity is still returned and the test goes on.
    EXPECT_TRUE(list.SaveRoutine(path));
    return list.GetRoutineId();
}

} // namespace

TEST(RoutineOpeningTest, RoutineGivenAtStartOrHandedOverOpensInTheEditor)
{
    // Declared before the application, so it is destroyed after it and still covers prompts raised
    // during shutdown.
    ScriptedPromptsGuard prompts;
    const QString folder = testenv::scratchDir();
    const QString first = QDir(folder).filePath(QStringLiteral("first.script"));
    const QString second = QDir(folder).filePath(QStringLiteral("second.rou"));
    // Two steps here and three in the second routine, so the step count as well as the identity
    // shows which one is open.
    const QString firstId = saveRoutine(first, 2);
    const QString secondId = saveRoutine(second, 3);

    CSorbelinApp app;
    app.SetStartArguments({first});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetStepList().GetFileName(), first);
    EXPECT_EQ(editor->GetRoutineId(), firstId);
    EXPECT_EQ(editor->GetStepList().GetStepCount(), 2);
    EXPECT_FALSE(editor->GetStepList().IsModified());
    // The steps read the editor's routine.
    EXPECT_EQ(StepServices::Routine(), &editor->GetStepList());

    // A second start hands its routine over to the running program.
    CInstanceChannel later(app.GetInstanceChannel()->GetSocketPath());
    // HandedOver only confirms the delivery. The running program opens the routine later, from its
    // event loop, so the editor cannot be checked straight away.
    ASSERT_EQ(later.HandOver({second}), CInstanceChannel::HandOverResult::HandedOver);
    // qWaitFor keeps processing events, which lets the application in this same process act on the
    // handover. The timeout is an upper limit, not a fixed delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetRoutineId() == secondId; }, testenv::kHangGuardMs));
    EXPECT_EQ(editor->GetStepList().GetStepCount(), 3);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(RoutineOpeningTest, RunAndStopCommandsOfTheMainWindowReachTheRoutine)
{
    ScriptedPromptsGuard prompts;
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("run.script"));
    saveRoutine(path, 2);
    CSorbelinApp app;
    app.SetStartArguments({path});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    CCommandListCtrl &list = frame->GetRoutineEditor()->GetStepList();
    // Blank lines are completed by the image frame's executor or cancelled without one: either way
    // the run ends and the list is idle again.
    EXPECT_TRUE(frame->ExecuteCommand(41036));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.IsRunning(); }, testenv::kHangGuardMs));
    // The run has already ended, so this sends stop to an idle list: the command is still accepted
    // and the current step stays at 0.
    EXPECT_TRUE(frame->ExecuteCommand(41037));
    EXPECT_FALSE(list.IsRunning());
    EXPECT_EQ(list.GetCurrentStep(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST(RoutineOpeningTest, MainFrameKeepsTheStagePatternsAndTheCurrentOne)
{
    {
        CPatternObjectList list;
        auto pattern = std::make_unique<CPatternObject>();
        pattern->m_strName = QStringLiteral("Grid");
        // 4 fields across times 3 down gives the 12 positions expected below.
        pattern->m_nFieldsAcross = 4;
        pattern->m_nFieldsDown = 3;
        list.AddTail(std::move(pattern));
        ASSERT_EQ(list.SavePatternFile(), 1);
    }
    // The name must match m_strName of the saved pattern and be stored before InitInstance, or no
    // current pattern would be found at start.
    platform::ProfileStore::instance().writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"),
                                                   QStringLiteral("Grid"));
    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    ASSERT_TRUE(frame->GetCurrentStagePattern().has_value());
    EXPECT_EQ(frame->GetCurrentStagePattern()->positions(), 12);
    // The steps see it through the program's services.
    ASSERT_NE(StepServices::Shell(), nullptr);
    EXPECT_TRUE(StepServices::Shell()->HasCurrentPattern());
    EXPECT_EQ(StepServices::Shell()->GetPatternPositionCount(), 12);

    // OK while the disk is full: the operator is told, may retry, and the old file stays.
    const QByteArray before = [] {
        QFile file(CPatternObjectList::DefaultPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // The limit lasts only for this block, so the save further down can succeed again.
        const testenv::FileSizeLimit full(8);
        ASSERT_TRUE(full.active());
        prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted, [](QDialog &) {});
        // Retry causes a second attempt, which fails under the same limit; Cancel on its message
        // then ends the command.
        prompts.expectMessage(QStringLiteral("The stage patterns could not be saved"), platform::Prompts::Button::Retry);
        prompts.expectMessage(QStringLiteral("File too large"), platform::Prompts::Button::Cancel);
        EXPECT_TRUE(frame->ExecuteCommand(41018));
    }
    QFile after(CPatternObjectList::DefaultPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Comparing all bytes shows that the failed attempts neither truncated nor partly rewrote the
    // file.
    EXPECT_EQ(after.readAll(), before);

    // "Edit stage patterns", OK with nothing selected: no current pattern, and the file is saved.
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted, [](QDialog &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("patterns"));
        // A failure here leaves only this lambda, not the test.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), 0) << "the current pattern is preselected";
        // Clearing the selection does not move Qt's current row, which stays 0. The result
        // therefore depends on the dialog going by the selection.
        list->clearSelection();
    });
    EXPECT_TRUE(frame->ExecuteCommand(41018));
    EXPECT_FALSE(frame->GetCurrentStagePattern().has_value());
    EXPECT_EQ(app.ExitInstance(), 0);
}

// A routine of the foreign format chosen from the recent routine files is imported into the editor;
// one that cannot be converted says so and leaves the list. (Start arguments name no such files.)
TEST(RoutineOpeningTest, ForeignRoutineFromTheRecentFilesIsImported)
{
    ScriptedPromptsGuard prompts;
    const QDir folder(testenv::scratchDir());
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed as the lambda returns, so its bytes are on disk before anything
        // imports it.
        return path;
    };
    const QString grain = write(QStringLiteral("grain.rtn"),
                                halvorntest::newFile({{1002, nullptr}, halvorntest::sampleRecord(3005)}, 3001, {"Ferrite"}));
    QByteArray cut = halvorntest::newFile({halvorntest::sampleRecord(3005)});
    // Only the last byte is missing, so the failed import comes from the truncation alone.
    cut.chop(1);
    const QString damaged = write(QStringLiteral("damaged.rtn"), cut);

    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    CRoutineXTPFrameWnd *editor = frame->GetRoutineEditor();
    ASSERT_NE(editor, nullptr);
    CCommandListCtrl &list = editor->GetStepList();
    CMruFileManager *recent = app.GetMruFileManager();
    ASSERT_NE(recent, nullptr);
    // Reads the list anew at each call, so the same check serves after the failed import.
    const auto classes = [&list] {
        QStringList names;
        for (int row = 0; row < list.GetStepCount(); ++row)
            names << QString::fromLatin1(list.GetStepAt(row)->classInfo().name);
        return names;
    };
    const QStringList imported{"CCmdFreezeImage", "CCmdRectangularROI", "CCmdBitplaneCopy"};

    app.AddToRecentFileList(grain);
    // The newest entry takes command 40893. This must hold first, because the command opens
    // whatever file is in that slot.
    ASSERT_EQ(recent->GetFileName(40893), grain);
    EXPECT_TRUE(frame->ExecuteCommand(40893));
    EXPECT_EQ(classes(), imported);
    // The routine takes the source's folder and base name with the .script ending, while the
    // recent entry keeps naming the .rtn file.
    EXPECT_EQ(list.GetFileName(), folder.filePath(QStringLiteral("grain.script")));
    EXPECT_FALSE(list.IsModified());
    EXPECT_EQ(recent->GetFileName(40893), grain);

    // The damaged file: the reason, then "Failed to load script"; it leaves the list and the routine
    // stays.
    app.AddToRecentFileList(damaged);
    ASSERT_EQ(recent->GetFileName(40893), damaged);
    prompts.expectMessage(QStringLiteral("Cannot read script file"));
    prompts.expectMessage(11444);
    frame->ExecuteCommand(40893);
    // Adding the damaged file had pushed grain.rtn down one place; with that entry removed, it
    // moves back up to 40893.
    EXPECT_EQ(recent->GetFileName(40893), grain);
    EXPECT_EQ(classes(), imported);
    EXPECT_EQ(list.GetFileName(), folder.filePath(QStringLiteral("grain.script")));
    EXPECT_EQ(app.ExitInstance(), 0);
}

// The routine editor frame through its own commands, menus, palette and keys, with a stand-in for the
// image frame that executes and edits steps.

#include "routine/editor/RoutineXTPFrameWnd.h"
#include "CommandListFixture.h"
#include "FakeStepServices.h"
#include "HalvornWriter.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/editor/CommandListWnd.h"
#include "routine/editor/OperationsTree.h"
#include "routine/editor/RoutineFileName.h"
#include "settings/BitplaneSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

namespace {

using Button = platform::Prompts::Button;
using Frame = CRoutineXTPFrameWnd;

// An editor in a dock of a main window, with the executor and the prompts under the test's
// control. The order of the members matters: the editor is built with the executor's handle, and
// on the way out main goes before executor and prompts. The dock and the editor are plain pointers
// because their Qt parents delete them, together with main.
struct EditorFixture
{
    ScriptedPromptsGuard prompts;
    FakeExecutor executor;
    QMainWindow main;
    QDockWidget *dock = new QDockWidget(QStringLiteral("Routine Editor"), &main);
    Frame *editor = new Frame(executor.handle(), dock);
    QStringList recent;
    QStringList applied;
    QStringList programNames;

    EditorFixture()
    {
        // Sixteen names, " 1" to " 16", stand for a program whose bitplanes nobody has named.
        // Tests look for them later to see which names a routine left alone.
        for (int i = 0; i < 16; ++i)
            programNames << QStringLiteral(" %1").arg(i + 1);
        // The three hooks are how the editor reaches the program around it. Here they note what it
        // passed on, so an empty list proves that it passed nothing.
        editor->addToRecentFiles = [this](const QString &path) { recent << path; };
        editor->bitplaneNames = [this] { return programNames; };
        // The names are also taken over as the program's own, so a later call of bitplaneNames
        // answers with what was applied.
        editor->applyBitplaneNames = [this](const QStringList &names) {
            applied = names;
            programNames = names;
        };
        dock->setWidget(editor);
        main.addDockWidget(Qt::RightDockWidgetArea, dock);
        // The window gets a size and is shown because the tests click on items, read pixels and
        // ask for visibility, all of which need a laid-out window.
        main.resize(900, 700);
        main.show();
    }

    CCommandListCtrl &list() { return editor->GetStepList(); }

    // A double click on the palette's item of the class.
    void addFromPalette(const QString &className)
    {
        // The item must be on screen before the click: an item in a collapsed group or scrolled
        // out of view has no usable rectangle. The click goes to the viewport, since that is where
        // an item view receives its mouse events.
        COperationsTree *palette = editor->GetPalette();
        QTreeWidgetItem *item = palette->FindClassItem(className);
        // A failed ASSERT leaves only this helper; the calling test goes on and shows the missing
        // step in its own checks.
        ASSERT_NE(item, nullptr) << qPrintable(className);
        item->parent()->setExpanded(true);
        palette->scrollToItem(item);
        palette->setCurrentItem(item);
        QTest::mouseDClick(palette->viewport(), Qt::LeftButton, {}, palette->visualItemRect(item).center());
    }

    // Posted messages take effect only when the hub runs. A test calls this after a command before
    // it looks at the requests the command led to.
    void drain() { platform::MessageHub::instance().runUntilIdle(100000); }

    // Answers the latest request as the image frame would, at the reply address that came with it.
    // Because it drains the hub too, the editor has already reacted on return: after CmdCompleted
    // in a run, the request for the next step is there.
    void answer(platform::MessageId id, qint64 w = 0)
    {
        ASSERT_FALSE(executor.requests.empty());
        platform::MessageHub::instance().post(executor.requests.back().reply, id, w, 0);
        drain();
    }

    // Asks for the state a menu or button would show, without running the command.
    bool enabled(int id) { return editor->UpdateCommand(id).enabled; }
};

} // namespace

TEST(RoutineXTPFrameWndTest, MenusToolbarAndPanesOfItsOwn)
{
    EditorFixture fixture;
    Frame *editor = fixture.editor;
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Script Editor - Script1"));

    QStringList menus;
    for (QAction *menu : editor->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "E&xecution", "&Setup"}));
    // Separators are noted as 0, so the comparison also fixes where the groups of buttons begin
    // and end.
    QList<int> buttons;
    for (QAction *action : editor->GetToolBar()->actions())
        buttons << (action->isSeparator() ? 0 : editor->GetCommandRegistry().commandId(action));
    EXPECT_EQ(buttons, (QList<int>{40825, 40816, 40817, 0, 40813, 40835, 40839, 0, 40833, 0, 40834, 0, 40831, 40828,
                                   40829}));
    // The list above, the palette below.
    ASSERT_EQ(editor->GetSplitter()->count(), 2);
    EXPECT_EQ(editor->GetSplitter()->widget(0), editor->GetListWnd());
    EXPECT_EQ(editor->GetSplitter()->widget(1), editor->GetPalette());
    EXPECT_EQ(editor->GetListHeightPercent(), 50);
}

TEST(RoutineXTPFrameWndTest, CommandsAreEnabledByTheRoutineAndTheSelection)
{
    EditorFixture fixture;
    // Gives the states in the order of the ids passed in, so each expected list below reads column
    // by column: New, Save, Run, Stop, breakpoint, delete, edit.
    const auto states = [&fixture](std::initializer_list<int> ids) {
        QList<bool> got;
        for (int id : ids)
            got << fixture.enabled(id);
        return got;
    };
    const auto ids = {ID_ROUTINE_NEW, ID_ROUTINE_SAVE, ID_ROUTINE_RUN, ID_ROUTINE_STOP, ID_ROUTINE_TOGGLE_BREAKPOINT,
                      ID_ROUTINE_DELETE_STEPS, ID_ROUTINE_EDIT_STEP};
    // No steps: only the file commands.
    EXPECT_EQ(states(ids), (QList<bool>{true, true, false, false, false, false, false}));
    platform::ProfileStore::instance().writeInt(QStringLiteral("RoutineWnd"), QStringLiteral("EditCommandsWhenAdded"), 0);
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("b")), -1);
    // With steps but no selection Run and Stop are enabled, Stop even though nothing runs yet. The
    // commands that work on rows wait for a selection.
    EXPECT_EQ(states(ids), (QList<bool>{true, true, true, true, false, false, false}));
    fixture.list().SetSelectedRows({0});
    EXPECT_EQ(states(ids), (QList<bool>{true, true, true, true, true, true, true}));
    fixture.list().SetSelectedRows({0, 1});
    // Two selected rows turn off only the last column: breakpoints and deleting work on several
    // steps, editing needs exactly one.
    EXPECT_EQ(states(ids), (QList<bool>{true, true, true, true, true, true, false}));
    // While running: only Stop.
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_RUN));
    // Nobody answers the request of the first step, so the run stays at it and the states below
    // are those of a running routine.
    fixture.drain();
    EXPECT_EQ(states(ids), (QList<bool>{false, false, false, true, false, false, false}));
    EXPECT_FALSE(fixture.editor->OnCommand(ID_ROUTINE_NEW)) << "a disabled command does not run";
}

TEST(RoutineXTPFrameWndTest, PaletteStepsAreAppendedAndEditedAsAdded)
{
    EditorFixture fixture;
    fixture.addFromPalette(QStringLiteral("CCmdComment"));
    ASSERT_EQ(fixture.list().GetStepCount(), 1);
    EXPECT_EQ(QString::fromLatin1(fixture.list().GetStepAt(0)->classInfo().name), QStringLiteral("CCmdComment"));
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - Script1*"));
    // Edited at once (the flag's default): the step is the current one, so the run goes on after it.
    fixture.drain();
    // One double click must lead to exactly one request, and to one with the edit flag set; a
    // request without it would execute the step instead of opening it.
    ASSERT_EQ(fixture.executor.requests.size(), 1u);
    EXPECT_TRUE(fixture.executor.requests[0].edit);
    EXPECT_EQ(fixture.executor.requests[0].step.as<CCmdObject>(), fixture.list().GetStepAt(0));
    // The answer closes the open edit, so the first editor is no longer waiting when the second
    // one is made.
    fixture.answer(stepprotocol::EditCancelled());

    // With the flag off the step is only appended; the flag survives the editor.
    platform::ProfileStore::instance().writeInt(QStringLiteral("RoutineWnd"), QStringLiteral("EditCommandsWhenAdded"), 0);
    // The flag is read from the profile by a new editor, hence a second fixture made after the
    // value was written.
    EditorFixture second;
    EXPECT_FALSE(second.editor->GetEditWhenAdded());
    second.addFromPalette(QStringLiteral("CCmdLabel"));
    second.addFromPalette(QStringLiteral("CCmdBlankLine"));
    second.drain();
    EXPECT_EQ(second.list().GetStepCount(), 2);
    // The hub was drained just before, so an edit request still on its way would have arrived by
    // now.
    EXPECT_TRUE(second.executor.requests.empty());
    // Row numbers count from 1 while item() counts from 0, so the second row shows "2".
    EXPECT_EQ(second.editor->GetListWnd()->item(1, 0)->text(), QStringLiteral("2"));
}

TEST(RoutineXTPFrameWndTest, QuerySaveModifiedGivesTheAnswerAndTheSavesResult)
{
    EditorFixture fixture;
    // The result tells the caller whether it may go on, not whether something was saved: an
    // unmodified routine and the answer No both give true.
    EXPECT_TRUE(fixture.editor->QuerySaveModified(true)) << "nothing to save, nothing asked";
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);

    // The argument decides whether Cancel is offered: true asks with Yes, No and Cancel, false
    // with Yes and No only. After No the routine is still modified, which is why each of the
    // following calls asks again.
    fixture.prompts.expectMessage(11125, Button::No).withButtons(platform::Prompts::Buttons::YesNoCancel);
    EXPECT_TRUE(fixture.editor->QuerySaveModified(true));
    fixture.prompts.expectMessage(11125, Button::Cancel);
    EXPECT_FALSE(fixture.editor->QuerySaveModified(true));
    fixture.prompts.expectMessage(11125, Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    EXPECT_TRUE(fixture.editor->QuerySaveModified(false));
    // Yes, then the save dialog cancelled: nothing was saved, so the caller must not go on.
    fixture.prompts.expectMessage(11125, Button::Yes);
    // An empty path from the file dialog means that it was cancelled.
    fixture.prompts.expectSaveFile(QString());
    EXPECT_FALSE(fixture.editor->QuerySaveModified(true));
    EXPECT_TRUE(fixture.list().IsModified());
    // Yes and a name: saved.
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("kept.script"));
    fixture.prompts.expectMessage(11125, Button::Yes);
    fixture.prompts.expectSaveFile(path);
    EXPECT_TRUE(fixture.editor->QuerySaveModified(true));
    EXPECT_TRUE(QFileInfo::exists(path));
    // A successful save clears the modified flag, and the title follows: the star goes and the
    // file's name replaces Script1.
    EXPECT_FALSE(fixture.list().IsModified());
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - kept.script"));
}

TEST(RoutineXTPFrameWndTest, NewAndOpenAskFirstAndCancelKeepsTheRoutine)
{
    EditorFixture fixture;
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("named.script"));
    {
        // The file is made with a list of its own in an inner scope, so the editor under test has
        // no part in it and the list is gone before the file is opened.
        CCommandListCtrl other;
        other.InsertCommand(std::make_unique<CCmdLabel>(), -1);
        // Only the third of the sixteen names is filled in. An empty name means that the routine
        // has none for that bitplane and must not wipe out the program's.
        QStringList names(16);
        names[2] = QStringLiteral("Ferrite");
        other.SetBitplaneNames(names);
        ASSERT_TRUE(other.SaveRoutine(path));
    }
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("mine")), -1);

    fixture.prompts.expectMessage(11125, Button::Cancel);
    // OnCommand returns true although the operator cancelled: it tells that the command was
    // enabled and ran, not how it ended. The step count shows that the routine was kept.
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_NEW));
    EXPECT_EQ(fixture.list().GetStepCount(), 1);
    fixture.prompts.expectMessage(11125, Button::Cancel);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    EXPECT_EQ(fixture.list().GetStepAt(0)->GetName(), QStringLiteral("mine"));

    fixture.prompts.expectMessage(11125, Button::No);
    // The question about saving comes first and the file dialog only after No; after the Cancel
    // above no file dialog was expected at all.
    fixture.prompts.expectOpenFile(path);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    ASSERT_EQ(fixture.list().GetStepCount(), 1);
    EXPECT_EQ(QString::fromLatin1(fixture.list().GetStepAt(0)->classInfo().name), QStringLiteral("CCmdLabel"));
    EXPECT_FALSE(fixture.list().IsModified());
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - named.script"));
    // The recent files get the absolute path, so the expected value is made absolute too.
    EXPECT_EQ(fixture.recent, QStringList{QFileInfo(path).absoluteFilePath()});
    // The routine's named bitplane became the program's; the others stayed.
    ASSERT_EQ(fixture.applied.size(), 16);
    EXPECT_EQ(fixture.applied[2], QStringLiteral("Ferrite"));
    EXPECT_EQ(fixture.applied[0], QStringLiteral(" 1"));
    // Opening also remembers the file's folder in the profile, where a browse dialog can start
    // from it the next time.
    EXPECT_EQ(platform::ProfileStore::instance().readString(QStringLiteral("DefaultFolders"),
                                                            QStringLiteral("RoutinesDocumentsTemplatesSystemFolder_LastUsedBrowse")),
              QFileInfo(path).absolutePath());
    EXPECT_EQ(fixture.editor->GetRoutineId(), fixture.list().GetRoutineId());

    // New on an unmodified routine asks nothing; a routine without steps has no identity to offer.
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_NEW));
    EXPECT_EQ(fixture.list().GetStepCount(), 0);
    EXPECT_TRUE(fixture.editor->GetRoutineId().isEmpty());
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - Script1"));
}

TEST(RoutineXTPFrameWndTest, OpeningIsRefusedWhileARoutineRuns)
{
    EditorFixture fixture;
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("r.script"));
    {
        CCommandListCtrl other;
        other.InsertCommand(std::make_unique<CCmdLabel>(), -1);
        ASSERT_TRUE(other.SaveRoutine(path));
    }
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    // With the modified flag cleared the last call can open the file without a question; no prompt
    // is scripted in this test.
    fixture.list().SetModified(false);
    fixture.editor->OnCommand(ID_ROUTINE_RUN);
    fixture.drain();
    // The executor has not answered, so the run is still held at step "a" and opening has
    // something to be refused for.
    ASSERT_TRUE(fixture.list().IsRunning());
    EXPECT_FALSE(fixture.editor->OpenRoutineIfIdle(path));
    EXPECT_EQ(fixture.list().GetStepAt(0)->GetName(), QStringLiteral("a"));
    fixture.editor->OnCommand(ID_ROUTINE_STOP);
    // No drain is needed between Stop and this call: the list counts as idle as soon as the
    // command returns.
    EXPECT_TRUE(fixture.editor->OpenRoutineIfIdle(path));
}

TEST(RoutineXTPFrameWndTest, RunHighlightsEachStepAndDisablesTheEditingUntilTheEnd)
{
    EditorFixture fixture;
    platform::ProfileStore::instance().writeInt(QStringLiteral("RoutineWnd"), QStringLiteral("EditCommandsWhenAdded"), 0);
    for (const char *name : {"a", "b", "c"})
        fixture.list().InsertCommand(std::make_unique<FakeStep>(QString::fromLatin1(name)), -1);
    CCommandListWnd *window = fixture.editor->GetListWnd();

    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_RUN));
    fixture.drain();
    // Each round checks the state while one step is being executed and then answers it. answer()
    // drains the hub, so the next round finds the next request: one in round 0, two in round 1,
    // three in round 2.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(fixture.executor.requests.size(), std::size_t(step + 1));
        // The request carries the step object of the list itself, not a copy, so the pointers can
        // be compared.
        EXPECT_EQ(fixture.executor.requests.back().step.as<CCmdObject>(), fixture.list().GetStepAt(step));
        EXPECT_EQ(fixture.list().GetCurrentStep(), step);
        EXPECT_EQ(fixture.list().GetRowStateImage(step), 2) << "the arrow at the running step";
        EXPECT_FALSE(window->isEnabled());
        EXPECT_FALSE(fixture.editor->GetPalette()->isEnabled());
        // The running row stands out in the picture, too.
        const QImage shot = window->viewport()->grab().toImage();
        // One pixel close to the right edge of the cell stands for the colour of the row's
        // background.
        const QRect cell = window->visualRect(window->model()->index(step, 1));
        EXPECT_EQ(QColor(shot.pixel(cell.right() - 3, cell.center().y())), QColor(255, 240, 160));
        fixture.answer(stepprotocol::CmdCompleted());
    }
    EXPECT_FALSE(fixture.list().IsRunning());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(fixture.editor->GetPalette()->isEnabled());
    // A run that reaches the end goes back to the first step, so the next Run starts from the top.
    EXPECT_EQ(fixture.list().GetCurrentStep(), 0);

    // Breakpoint on "b": Run stops before it; Run again continues from it; Step forward runs one step.
    fixture.list().SetSelectedRows({1});
    fixture.editor->OnCommand(ID_ROUTINE_TOGGLE_BREAKPOINT);
    // Emptied so that the requests seen from here on belong to the run with the breakpoint.
    fixture.executor.requests.clear();
    fixture.editor->OnCommand(ID_ROUTINE_RUN);
    fixture.drain();
    // Completes "a". The run then reaches "b" and stops before sending a request for it, so the
    // current step is 1 and nothing waits for an answer.
    fixture.answer(stepprotocol::CmdCompleted());
    EXPECT_FALSE(fixture.list().IsRunning());
    EXPECT_EQ(fixture.list().GetCurrentStep(), 1);
    // Step forward executes "b" in spite of its breakpoint, then stops again with "c" as the
    // current step.
    fixture.editor->OnCommand(ID_ROUTINE_STEP_FORWARD);
    fixture.drain();
    EXPECT_EQ(fixture.executor.requests.back().step.as<CCmdObject>(), fixture.list().GetStepAt(1));
    fixture.answer(stepprotocol::CmdCompleted());
    EXPECT_FALSE(fixture.list().IsRunning());
    EXPECT_EQ(fixture.list().GetCurrentStep(), 2);
    // Run goes on from the current step: the request is for "c" at row 2, not for "a".
    fixture.editor->OnCommand(ID_ROUTINE_RUN);
    fixture.drain();
    EXPECT_EQ(fixture.executor.requests.back().step.as<CCmdObject>(), fixture.list().GetStepAt(2));
    // Stop: the list is free again, back at the first step.
    fixture.editor->OnCommand(ID_ROUTINE_STOP);
    // The list is free at once, before the hub has run. The window is checked only after the
    // drain.
    EXPECT_FALSE(fixture.list().IsRunning());
    fixture.drain();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(fixture.list().GetCurrentStep(), 0);
}

TEST(RoutineXTPFrameWndTest, SplitF9AndCloseOnlyHideTheEditor)
{
    EditorFixture fixture;
    Frame *editor = fixture.editor;
    // The percentage is the point's height in the splitter, cut to a whole number and held between
    // 10 and 90. With a height of 601, a quarter is pixel 150, and 150 * 100.0 / 601 = 24.96 gives
    // 24; the top edge gives 10 instead of 0, the bottom edge 90 instead of 100.
    const int height = editor->GetSplitter()->height();
    EXPECT_EQ(editor->SplitPercentFromPoint(QPoint(0, 0)), 10);
    EXPECT_EQ(editor->SplitPercentFromPoint(QPoint(0, height)), 90);
    EXPECT_EQ(editor->SplitPercentFromPoint(QPoint(0, height / 4)), int(height / 4 * 100.0 / height));
    editor->SetListHeightPercent(30);
    const QList<int> sizes = editor->GetSplitter()->sizes();
    // The splitter works in whole pixels, so the share it reaches can be slightly off 30; one
    // percent of play allows for that.
    EXPECT_NEAR(sizes[0] * 100.0 / (sizes[0] + sizes[1]), 30.0, 1.0);
    // The split is not written back: a new editor starts at the profile's value again.
    EditorFixture again;
    EXPECT_EQ(again.editor->GetListHeightPercent(), 50);

    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    // The same key press is sent twice: the first hides the dock, the second shows it again. It
    // goes straight to the editor, since a hidden window gets no keys from the keyboard.
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(editor, &f9);
    EXPECT_FALSE(fixture.dock->isVisible());
    QApplication::sendEvent(editor, &f9);
    EXPECT_TRUE(fixture.dock->isVisible());
    // Closing the editor must hide the dock as F9 does. Destroying the editor here would lose the
    // routine, which the last check rules out.
    editor->close();
    EXPECT_FALSE(fixture.dock->isVisible());
    EXPECT_EQ(fixture.list().GetStepCount(), 1) << "the routine stays loaded";
}

TEST(RoutineXTPFrameWndTest, InsertPutsAFilesStepsBeforeTheSelectedStep)
{
    EditorFixture fixture;
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("part.script"));
    {
        CCommandListCtrl other;
        other.InsertCommand(std::make_unique<CCmdLabel>(), -1);
        other.InsertCommand(std::make_unique<CCmdLabel>(), -1);
        QStringList names(16);
        // The file does carry a name, so the empty list of applied names below shows that
        // inserting passes none on, not that there was none.
        names[0] = QStringLiteral("Grain");
        other.SetBitplaneNames(names);
        ASSERT_TRUE(other.SaveRoutine(path));
    }
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("b")), -1);
    // Cleared so that the flag seen after the insert can only come from the insert itself.
    fixture.list().SetModified(false);
    fixture.list().SetSelectedRows({1});
    fixture.prompts.expectOpenFile(path);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_INSERT_ROUTINE));
    QStringList classes;
    for (int row = 0; row < fixture.list().GetStepCount(); ++row)
        classes << QString::fromLatin1(fixture.list().GetStepAt(row)->classInfo().name);
    // The two labels take rows 1 and 2 and "b" moves from row 1 to row 3. A FakeStep has no class
    // name of its own and reports CCmdObject.
    EXPECT_EQ(classes, (QStringList{"CCmdObject", "CCmdLabel", "CCmdLabel", "CCmdObject"}));
    EXPECT_EQ(fixture.list().GetStepAt(3)->GetName(), QStringLiteral("b"));
    EXPECT_TRUE(fixture.list().IsModified());
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - Script1*"));
    EXPECT_TRUE(fixture.applied.isEmpty()) << "inserted steps bring no bitplane names";
    EXPECT_TRUE(fixture.recent.isEmpty());
}

TEST(RoutineXTPFrameWndTest, ARunGoesThroughTheEventLoopSoTheWindowKeepsAnswering)
{
    EditorFixture fixture;
    constexpr int kSteps = 40;
    for (int i = 0; i < kSteps; ++i)
        fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("s%1").arg(i)), -1);
    // The image frame answers each step when the event loop comes round to it.
    fixture.executor.onRequest = [](const FakeExecutor::Request &request) {
        platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
    };
    QList<int> highlighted;
    // The editor is given as the context object, so Qt drops the connection when the editor is
    // destroyed.
    QObject::connect(&fixture.list(), &CCommandListCtrl::stateImagesChanged, fixture.editor, [&] {
        if (fixture.list().IsRunning())
            highlighted << fixture.list().GetCurrentStep();
    });
    // Timers (and so input and painting) get their turn while the routine runs.
    int ticksWhileRunning = 0;
    // A timer with interval 0 fires whenever the event loop has dealt with its waiting events. If
    // the run held on to the loop for all forty steps, the counter would stay at 0.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (fixture.list().IsRunning())
            ++ticksWhileRunning;
    });
    ticker.start(0);
    ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_RUN));
    EXPECT_TRUE(fixture.list().IsRunning()) << "Run returns at once; the steps follow";
    // Waits while events are handled, up to the time limit, so a run that never ends fails the
    // test instead of hanging it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fixture.list().IsRunning(); }, testenv::kHangGuardMs));
    EXPECT_EQ(fixture.executor.requests.size(), std::size_t(kSteps));
    // The signal can also come with a current step past the last row, which is not a highlighted
    // step.
    highlighted.removeIf([&](int row) { return row >= kSteps; });
    // The images can change more than once during a step, so repeats in a row are folded: 0, 0, 1,
    // 1, 2 becomes 0, 1, 2. A step left out or a jump back would still show.
    QList<int> order;
    for (int row : highlighted)
        if (order.isEmpty() || order.back() != row)
            order << row;
    QList<int> expected;
    for (int i = 0; i < kSteps; ++i)
        expected << i;
    EXPECT_EQ(order, expected) << "each step in turn was the highlighted one";
    EXPECT_GT(ticksWhileRunning, 0);
    EXPECT_TRUE(fixture.editor->GetListWnd()->isEnabled());
}

// The step list draws the bitplanes its rows name with the names read when the list was made and
// again when the names change (the main frame's 2104 after it applied new ones), not for every row it
// paints: a name saved in the profile shows once the change is told.
TEST(RoutineXTPFrameWndTest, TheStepListReadsTheBitplaneNamesWhenTheyChangeNotForEveryRow)
{
    // A step that names bitplane 1 as the steps do: "name(1)".
    class NamingStep : public FakeStep
    {
    public:
        NamingStep()
            : FakeStep(QStringLiteral("naming"))
        {
        }
        // The text always names Grain, whatever the program calls bitplane 1. A box is drawn only
        // when this text matches a display name the window holds, so the box shows which names the
        // window is using.
        QString GetParameterText() const override { return QStringLiteral("Source Grain(1)"); }
    };
    EditorFixture fixture;
    for (int i = 0; i < 12; ++i)
        fixture.list().InsertCommand(std::make_unique<NamingStep>(), -1);
    CCommandListWnd &window = *fixture.editor->GetListWnd();
    window.scrollToTop();
    // Whether the box of bitplane 1 is drawn in the Parameters cell of a row.
    const auto boxDrawn = [&window](int row) {
        const QImage shot = window.viewport()->grab().toImage();
        const QRect cell = window.visualRect(window.model()->index(row, CCommandListCtrl::ColumnParameters));
        // The colours count from 0 while the number in the text counts from 1: index 0 belongs to
        // "(1)".
        const QColor box = parametertext::BoxColour(0);
        for (int x = cell.left(); x < cell.right(); ++x) {
            if (QColor(shot.pixel(x, cell.center().y())) == box)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(boxDrawn(0)) << "no bitplane is named Grain";

    // The name is saved in the profile, as the names page saves it, but no change is told yet: the rows
    // painted since draw with the names read before.
    CBitplaneSettings names;
    names.SetName(0, QStringLiteral("Grain"));
    ASSERT_TRUE(names.Save());
    EXPECT_FALSE(boxDrawn(0));
    // A second row is checked as well, so the names are seen to be held for the whole list and not
    // just for a row painted earlier.
    EXPECT_FALSE(boxDrawn(5));
    // A display name is the bitplane's name followed by its number in brackets: " 1" gives "
    // 1(1)", and Grain will give "Grain(1)".
    EXPECT_EQ(window.BitplaneDisplayNames().value(0), QStringLiteral(" 1(1)"));

    // The change is told: every row draws the new name.
    platform::MessageHub::instance().send(fixture.editor->handle(), Frame::MSG_REFRESH_PARAMETER_TEXTS);
    EXPECT_EQ(window.BitplaneDisplayNames().value(0), QStringLiteral("Grain(1)"));
    EXPECT_TRUE(boxDrawn(0));
    EXPECT_TRUE(boxDrawn(5));
}

// ---- Foreign routines (".rtn")

namespace {

// Makes the folders on the way, replaces an earlier file of that name and gives back the absolute
// path, the form in which the recent files are compared. The file is closed on return, so a reader
// finds it complete.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT instead of ASSERT, because ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

QStringList classesOf(const CCommandListCtrl &list)
{
    QStringList classes;
    for (int row = 0; row < list.GetStepCount(); ++row)
        classes << QString::fromLatin1(list.GetStepAt(row)->classInfo().name);
    return classes;
}

// What a step and its texts say, to compare a step with the one read back from a file.
QStringList stepContents(const CCmdObject &step)
{
    // The class name comes first; the save and read test below takes it from there to spot the
    // steps that the reader replaces.
    return QStringList{QString::fromLatin1(step.classInfo().name), step.GetDisplayName(), step.GetParameterText(),
                       step.GetComment()}
           + step.Dump();
}

} // namespace

TEST(RoutineXTPFrameWndTest, ForeignFileNamesAndTheirScriptNames)
{
    // Only the ending of the last path part counts, in any case of letters: "/data/v1.2/grain"
    // gets ".script" added and is not cut at the dot of "v1.2". A bare ".rtn" is not taken as
    // foreign, but "/data/.rtn" is. The script name is also worked out for files that are not
    // foreign, so "grain.rtnx" becomes "grain.script".
    const struct
    {
        const char *path;
        bool foreign;
        const char *scriptName;
    } rows[] = {
        {"/data/v1.2/grain.rtn", true, "/data/v1.2/grain.script"},
        {"/data/v1.2/grain.RTN", true, "/data/v1.2/grain.script"},
        {"/lab.data/run.3/a.b.Rtn", true, "/lab.data/run.3/a.b.script"},
        {"/data/v1.2/grain", false, "/data/v1.2/grain.script"},
        {"/data/.rtn", true, "/data/.script"},
        {".rtn", false, ".script"},
        {"a.rtn", true, "a.script"},
        {"/data/grain.rtnx", false, "/data/grain.script"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(IsForeignRoutineFileName(QString::fromLatin1(row.path)), row.foreign) << row.path;
        EXPECT_EQ(ImportedRoutineFileName(QString::fromLatin1(row.path)), QString::fromLatin1(row.scriptName)) << row.path;
    }
}

TEST(RoutineXTPFrameWndTest, OpeningAForeignRoutineImportsIt)
{
    // Declared before the fixture, so the services are still there when the editor and its steps
    // are destroyed.
    FakeStepServices services;
    EditorFixture fixture;
    // A folder with dots in its name, and the extension in capitals.
    const QString path = writeFile(
        QDir(testenv::scratchDir()).filePath(QStringLiteral("v1.2/lab.data/grain.RTN")),
        halvorntest::newFile({{1002, nullptr}, halvorntest::sampleRecord(3001), halvorntest::sampleRecord(6002)}, 3001,
                             {"Ferrite", "", "Pores"}, {5, 6, 70, 80}));
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("mine")), -1);
    fixture.list().SetModified(false);
    const QString oldId = fixture.list().GetRoutineId();

    fixture.prompts.expectOpenFile(path);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    EXPECT_EQ(classesOf(fixture.list()),
              (QStringList{"CCmdFreezeImage", "CCmdRectangularROI", "CCmdBitplaneBinaryBoolean", "CCmdComment"}));
    for (int row = 0; row < fixture.list().GetStepCount(); ++row)
        EXPECT_TRUE(fixture.list().GetStepAt(row)->IsConfigured()) << row;
    EXPECT_EQ(fixture.list().GetStepAt(2)->GetParameterText(), QStringLiteral("Plane(1) AND Plane(2) to Plane(3)"));
    // Only the ending is exchanged; the dots in the folder names stay. The imported routine
    // already carries this name although no such file has been written.
    const QString script = QFileInfo(path).absolutePath() + QStringLiteral("/grain.script");
    EXPECT_EQ(fixture.list().GetFileName(), script);
    EXPECT_EQ(fixture.list().GetStepAt(0)->GetRoutinePath(), script);
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - grain.script"));
    EXPECT_FALSE(fixture.list().IsModified());
    // The recent files get the path of the file that was read, not the script name, under which
    // nothing exists yet.
    EXPECT_EQ(fixture.recent, QStringList{path});
    EXPECT_FALSE(fixture.list().GetRoutineId().isEmpty());
    // An import is a new routine and gets an identity of its own, neither empty nor the one the
    // list had before.
    EXPECT_NE(fixture.list().GetRoutineId(), oldId);
    EXPECT_EQ(fixture.list().GetCurrentStep(), 0);
    // The routine's bitplane names; the program's named ones became the file's, the others stayed.
    EXPECT_EQ(fixture.list().GetBitplaneNames().mid(0, 3), (QStringList{"Ferrite", "", "Pores"}));
    // The file names bitplanes 1 and 3 and leaves the second empty, so the merged list still has
    // the program's " 2" between the two new names.
    ASSERT_EQ(fixture.applied.size(), 16);
    EXPECT_EQ(fixture.applied[0], QStringLiteral("Ferrite"));
    EXPECT_EQ(fixture.applied[1], QStringLiteral(" 2"));
    EXPECT_EQ(fixture.applied[2], QStringLiteral("Pores"));
}

TEST(RoutineXTPFrameWndTest, InsertingAForeignRoutinePutsItsStepsAtTheSelectedStep)
{
    FakeStepServices services;
    EditorFixture fixture;
    const QString path = writeFile(QDir(testenv::scratchDir()).filePath(QStringLiteral("old.rtn")),
                                   halvorntest::oldFile({halvorntest::sampleRecord(1009), {1003, nullptr}}, {"Named"}));
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("b")), -1);
    fixture.list().SetModified(false);
    const QString id = fixture.list().GetRoutineId();
    fixture.list().SetSelectedRows({1});

    fixture.prompts.expectOpenFile(path);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_INSERT_ROUTINE));
    EXPECT_EQ(classesOf(fixture.list()), (QStringList{"CCmdObject", "CCmdSmooth", "CCmdLaplacian1", "CCmdObject"}));
    EXPECT_EQ(fixture.list().GetStepAt(3)->GetName(), QStringLiteral("b"));
    // The numbers follow the new order: the second inserted step sits at row 2 and shows "3".
    EXPECT_EQ(fixture.list().GetRowText(2, CCommandListCtrl::ColumnNumber), QStringLiteral("3"));
    EXPECT_TRUE(fixture.list().IsModified());
    // Inserting takes over steps only. The routine keeps its identity and its lack of a file name,
    // so a later Save cannot write to the inserted file's name.
    EXPECT_TRUE(fixture.list().GetFileName().isEmpty());
    EXPECT_EQ(fixture.list().GetRoutineId(), id);
    EXPECT_EQ(fixture.editor->windowTitle(), QStringLiteral("Script Editor - Script1*"));
    EXPECT_TRUE(fixture.applied.isEmpty()) << "inserted steps bring no bitplane names";
    EXPECT_TRUE(fixture.recent.isEmpty());

    // Nothing selected: at the end (after the question to save the changed routine first).
    fixture.list().SetSelectedRows({});
    // The first insert left the routine modified, so this one asks before it shows the file
    // dialog. Answering No does not discard the steps; the new ones follow the four already there.
    fixture.prompts.expectMessage(11125, Button::No);
    fixture.prompts.expectOpenFile(path);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_INSERT_ROUTINE));
    EXPECT_EQ(classesOf(fixture.list()).mid(4), (QStringList{"CCmdSmooth", "CCmdLaplacian1"}));
}

TEST(RoutineXTPFrameWndTest, AForeignRoutineThatCannotBeConvertedImportsNothing)
{
    FakeStepServices services;
    const QDir folder(testenv::scratchDir());
    // A valid file with its last ten bytes cut off, so the reader gets well into it before it
    // fails.
    QByteArray cut = halvorntest::newFile({halvorntest::sampleRecord(3001)});
    cut.chop(10);
    // The unknown code is followed by a record that could be converted. Nothing may be kept from
    // it either: one record that fails refuses the whole file.
    QByteArray unknownCode = halvorntest::newFile({{7777, [](halvorntest::Writer &w) { w.longValue(1); }}, {1001, nullptr}});
    halvorntest::Writer unknownVersion(true);
    unknownVersion.word(1500).nulText("x").word(0);
    const struct
    {
        const char *name;
        QByteArray bytes; // none: no file
        QString message;  // before "Failed to load script"; empty for none
    } rows[] = {
        {"missing.rtn", QByteArray(), QStringLiteral("Cannot open")},
        {"version.rtn", unknownVersion.data, QStringLiteral("Cannot read script file, version 1500 is unknown !")},
        {"cut.rtn", cut, QStringLiteral("Cannot read script file, the file ends before the script does !")},
        {"codepage.rtn", halvorntest::newFile({{1001, nullptr}}, 3001, {}, {0, 0, 0, 0}, 1251),
         QStringLiteral("Cannot read script file, language code page does not match !")},
        {"unknown.rtn", unknownCode, QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new editor for each file, so steps or flags left by one failure cannot hide in the
        // next case.
        EditorFixture fixture;
        QString path = folder.filePath(QString::fromLatin1(row.name));
        // A null byte array marks the case without a file; its path is used as it is and points to
        // nothing.
        if (!row.bytes.isNull())
            path = writeFile(path, row.bytes);
        fixture.list().InsertCommand(std::make_unique<FakeStep>(QStringLiteral("kept")), -1);
        fixture.list().SetModified(false);
        const QString id = fixture.list().GetRoutineId();

        fixture.prompts.expectOpenFile(path);
        if (!row.message.isEmpty())
            fixture.prompts.expectMessage(row.message).withIcon(platform::Prompts::Icon::Error);
        // Most failures show two messages, first the reason and then the general one. The unknown
        // code has no reason of its own and shows only the general one.
        fixture.prompts.expectMessage(11444).withButtons(platform::Prompts::Buttons::Ok);
        fixture.editor->OnCommand(ID_ROUTINE_INSERT_ROUTINE);
        EXPECT_FALSE(fixture.list().IsModified());
        // No question about saving is scripted here, so this Open also relies on the failed insert
        // having left the routine unmodified.
        fixture.prompts.expectOpenFile(path);
        if (!row.message.isEmpty())
            fixture.prompts.expectMessage(row.message);
        fixture.prompts.expectMessage(11444);
        fixture.editor->OnCommand(ID_ROUTINE_OPEN);
        EXPECT_EQ(classesOf(fixture.list()), QStringList{"CCmdObject"});
        EXPECT_EQ(fixture.list().GetStepAt(0)->GetName(), QStringLiteral("kept"));
        EXPECT_TRUE(fixture.list().GetFileName().isEmpty());
        EXPECT_EQ(fixture.list().GetRoutineId(), id);
        EXPECT_FALSE(fixture.list().IsModified());
        EXPECT_TRUE(fixture.recent.isEmpty());
        EXPECT_TRUE(fixture.applied.isEmpty());
    }
}

TEST(RoutineXTPFrameWndTest, AnImportedRoutineSavesAndReadsBackThroughTheRoutineFile)
{
    FakeStepServices services;
    // The same records go through both layouts. The old one gets its region as an extra record
    // 5002, the new one as a part of the file beside the records.
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old layout" : "new layout");
        EditorFixture fixture;
        std::vector<halvorntest::Record> records = halvorntest::everyCodeRecords();
        if (old)
            records.push_back(halvorntest::sampleRecord(5002));
        const QString path = writeFile(QDir(testenv::scratchDir()).filePath(old ? QStringLiteral("every-old.rtn")
                                                                               : QStringLiteral("every-new.rtn")),
                                       old ? halvorntest::oldFile(records, {"Grain"})
                                           : halvorntest::newFile(records, 3001, {"Grain"}, {1, 2, 3, 4}));
        fixture.prompts.expectOpenFile(path);
        ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
        CCommandListCtrl &list = fixture.list();
        // Every record but the six codes that make no step, and in the new layout the region.
        ASSERT_EQ(list.GetStepCount(), int(records.size()) - 4 - (old ? 0 : -1));
        // The contents are copied out now, because opening the saved file replaces the steps in
        // the list.
        std::vector<QStringList> imported;
        QList<QList<int>> regions;
        for (int row = 0; row < list.GetStepCount(); ++row) {
            imported.push_back(stepContents(*list.GetStepAt(row)));
            if (const auto *region = dynamic_cast<const CCmdRectangularROI *>(list.GetStepAt(row)))
                regions << QList<int>{region->m_nLeft, region->m_nTop, region->m_nRight, region->m_nBottom};
        }
        // The region record of the file, and in the new layout also its code-5001 step.
        const QList<QList<int>> expectedRegions =
            old ? QList<QList<int>>{{10, 20, 300, 200}, {10, 20, 300, 200}} : QList<QList<int>>{{1, 2, 3, 4}, {10, 20, 300, 200}};
        EXPECT_EQ(regions, expectedRegions);
        const QString id = list.GetRoutineId();

        // Save writes the ".script" beside it; Open reads it back.
        EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
        const QString script = list.GetFileName();
        ASSERT_TRUE(QFileInfo::exists(script)) << qPrintable(script);
        fixture.prompts.expectOpenFile(script);
        ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
        // The identity given at the import is stored in the file, so reading it back must not make
        // a new one.
        EXPECT_EQ(list.GetRoutineId(), id);
        EXPECT_EQ(list.GetBitplaneNames().first(), QStringLiteral("Grain"));

        // The steps read back are the imported ones (the regions already the rectangles the reader
        // makes of them), but for the older freeze, which the routine reader replaces by a freeze and
        // a save to the image buffer.
        int row = 0;
        for (const QStringList &before : imported) {
            // Checked before the step is fetched, so a list that came back too short stops the
            // test instead of being read past its end.
            ASSERT_LT(row, list.GetStepCount());
            const CCmdObject &after = *list.GetStepAt(row);
            const QString className = before.first();
            if (className == QLatin1String("CCmdFreezeImage")) {
                EXPECT_EQ(QString::fromLatin1(after.classInfo().name), QStringLiteral("CCmdFreezeImage2"));
                EXPECT_EQ(QString::fromLatin1(list.GetStepAt(row + 1)->classInfo().name),
                          QStringLiteral("CCmdSaveToImageBuffer"));
                row += 2;
                continue;
            }
            EXPECT_EQ(stepContents(after), before) << qPrintable(className);
            ++row;
        }
        // Both sides must end together; steps left over in the list would mean that the reader
        // added some.
        EXPECT_EQ(row, list.GetStepCount());
    }
}

// An imported routine is named after its file with ".script". Where no routine of that name exists the
// first Save writes it; where one exists, Save (and the save of the question before New) goes through
// the save dialog, which asks before replacing: cancelled, the earlier routine stays as it was; the
// path chosen there is the routine's file from then on.
TEST(RoutineXTPFrameWndTest, SavingAnImportedRoutineDoesNotSilentlyReplaceAScriptOfItsName)
{
    FakeStepServices services;
    EditorFixture fixture;
    CCommandListCtrl &list = fixture.list();
    const QDir folder(testenv::scratchDir());
    const QString rtn = folder.filePath(QStringLiteral("grain.rtn"));
    const QString script = folder.filePath(QStringLiteral("grain.script"));
    // Reads the whole file, so that "unchanged" below means the same bytes and not just the same
    // name.
    const auto readBytes = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        return file.readAll();
    };

    // No "grain.script" yet: Save writes it at once.
    writeFile(rtn, halvorntest::newFile({halvorntest::sampleRecord(6002)}));
    fixture.prompts.expectOpenFile(rtn);
    ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    ASSERT_EQ(list.GetFileName(), script);
    // The import alone writes nothing; it only sets the name that Save will use.
    ASSERT_FALSE(QFileInfo::exists(script));
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
    // The only scripted prompt was the open dialog, so this Save had to do without one.
    EXPECT_TRUE(fixture.prompts.allConsumed());
    ASSERT_TRUE(QFileInfo::exists(script));
    // The bytes and the step count of the first routine are kept as the measure for the rest of
    // the test.
    const QByteArray earlier = readBytes(script);
    const int earlierSteps = list.GetStepCount();

    // Another "grain.rtn" imported beside the "grain.script" saved before.
    writeFile(rtn, halvorntest::newFile({halvorntest::sampleRecord(1009), halvorntest::sampleRecord(6002)}));
    fixture.prompts.expectOpenFile(rtn);
    ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    const int steps = list.GetStepCount();
    ASSERT_EQ(steps, earlierSteps + 1) << "one record more";
    EXPECT_EQ(list.GetFileName(), script);

    // Save: the save dialog, cancelled; Save again: asked again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        fixture.prompts.expectSaveFile(QString());
        fixture.editor->OnCommand(ID_ROUTINE_SAVE);
        EXPECT_TRUE(fixture.prompts.allConsumed()) << "Save went through the save dialog";
        EXPECT_EQ(readBytes(script), earlier);
        EXPECT_EQ(list.GetFileName(), script);
        EXPECT_FALSE(list.IsModified());
    }

    // Changed, then New: the question to save, Yes, and the save dialog cancelled keep the routine.
    list.SetModified(true);
    fixture.prompts.expectMessage(11125, Button::Yes);
    fixture.prompts.expectSaveFile(QString());
    fixture.editor->OnCommand(ID_ROUTINE_NEW);
    EXPECT_TRUE(fixture.prompts.allConsumed());
    // Yes followed by a cancelled save dialog means that nothing was saved, so New must stop and
    // keep both the steps and the modified flag.
    EXPECT_EQ(list.GetStepCount(), steps) << "the routine was kept";
    EXPECT_TRUE(list.IsModified());
    EXPECT_EQ(readBytes(script), earlier);

    // Saved under another name through the dialog: the earlier routine stays, and the next Save writes
    // the chosen file without asking.
    const QString other = folder.filePath(QStringLiteral("grain-2.script"));
    fixture.prompts.expectSaveFile(other);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
    EXPECT_EQ(list.GetFileName(), other);
    EXPECT_EQ(readBytes(script), earlier);
    const QByteArray saved = readBytes(other);
    // Shows that the new routine really went into the chosen file, not a copy of the earlier one.
    EXPECT_NE(saved, earlier);
    // Marked as changed so that the flag can show the next Save did its work, this time without a
    // dialog.
    list.SetModified(true);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
    EXPECT_TRUE(fixture.prompts.allConsumed()) << "no dialog for the operator's own file";
    EXPECT_EQ(list.GetFileName(), other);
    EXPECT_FALSE(list.IsModified());

    // Imported once more, and the operator confirms "grain.script" in the dialog: it is replaced, and
    // from then on it is the routine's own file.
    fixture.prompts.expectOpenFile(rtn);
    // A second import starts over: the list is named after the script again, which now exists, and
    // the consent given for the other file no longer counts.
    ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    const QString id = list.GetRoutineId();
    // The scripted answer is the existing file itself, which stands for an operator who picked it
    // and agreed to replace it.
    fixture.prompts.expectSaveFile(script);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
    EXPECT_NE(readBytes(script), earlier);
    list.SetModified(true);
    EXPECT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_SAVE));
    EXPECT_TRUE(fixture.prompts.allConsumed()) << "no dialog once the operator chose the file";
    // Read back from disk, the same identity and step count prove that the replaced file holds
    // this routine and that the last Save wrote it whole.
    fixture.prompts.expectOpenFile(script);
    ASSERT_TRUE(fixture.editor->OnCommand(ID_ROUTINE_OPEN));
    EXPECT_EQ(list.GetRoutineId(), id);
    EXPECT_EQ(list.GetStepCount(), steps);
}

/*
 * Runs a real main frame against an in-memory view and checks what its commands, messages and
 * saved settings do. The fixture creates the frame, attaches a document and the fake view, and
 * tests then send numeric command ids through the frame's router or registered messages through
 * the hub. Dialogs are answered by a prompts guard, which has to hold its expectations before the
 * command that asks is run. The profile store, message hub, event logger and step executor factory
 * are shared by the whole process, so tests that change the latter three put them back. Tests
 * without the fixture call the menu, toolbar and status text builders directly.
 */
#include "app/frame/Mainfrm.h"

#include "acquisition/MontageXTPFrameWnd.h"
#include "acquisition/MultifocusXTPFrameWnd.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/MenuBuilder.h"
#include "app/frame/Toolbars.h"
#include "app/start/measapp.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/BitplaneOperationRegistry.h"
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/util/EventLogger.h"
#include "libs/util/RetCode.h"
#include "measure/Measdoc.h"
#include "measure/MeasureDocView.h"
#include "platform/AtomicFile.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/RoutineXTPFrameWnd.h"

#include "../view/ViewTestSupport.h"
#include "FileBytes.h"
#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>

#include <opencv2/core.hpp>

#include <memory>

namespace {

using TestApp = testframe::App;

// Stands in for the image view behind the document. Its image, zoom and bitplanes are public, so a
// test changes them directly and then asks the frame what it makes of them; nothing tells the
// frame of such a change.
class FakeView : public IMeasureDocView
{
public:
    // The bitplanes get the same 64 x 48 size as the image, so a bitplane pixel and an image pixel
    // with the same coordinates belong together. Loading another image later does not resize them.
    FakeView()
        : bitplanes(64, 48)
    {
        image.InitImage(64, 48, 0x00336699);
    }
    QWidget *GetWindow() override { return &window; }
    CImageInfo *GetImage() override { return &image; }
    double GetZoom() const override { return zoom; }
    void GetScrollOrigin(int &x, int &y) const override { x = y = 0; }
    QRect GetImageRect() const override { return QRect(0, 0, image.GetWidth(), image.GetHeight()); }
    bool IsMagnifierOn() const override { return false; }
    // Returns the running count, so the answer is nonzero from the first call on.
    int Freeze(int, int) override { return ++freezes; }
    // As the image view loads a file: read first, then the new image replaces the old.
    int LoadImageFile(const QString &path) override
    {
        // Counted before the read, so a load that fails has still frozen the view.
        ++freezes;
        // Loading into a local keeps the current image and its ID when the file cannot be read;
        // the test of the failed load compares that ID.
        CImageInfo loaded;
        if (!loaded.LoadImage(path))
            return 0;
        // Moving into the member keeps the address that GetImage hands out, so pointers to the
        // image stay valid and see the new content.
        image = std::move(loaded);
        return 1;
    }
    // The display, cursor and annotation calls from here on do nothing, so no test can observe
    // them through this view.
    void UpdateDisplay() override {}
    void RedrawNow() override {}
    void RedrawNow(const QRect &) override {}
    void SetSizeAllCursor() override {}
    void SetToolCursor(int) override {}
    void ResetPresentationFilter() override {}
    int CountScaleBars() const override { return 0; }
    void AddAnnotation(std::unique_ptr<CAnnotation>) override {}
    void SelectAnnotation(CAnnotation *) override {}
    // The bitplane buffer is a real one, not a stub: the burn-in test marks and selects bitplanes
    // in it and the save command finds them there.
    CBitplaneBuffer *GetBitplaneBuffer() override { return &bitplanes; }
    void AddBitplanesToSelection(int mask) override { bitplanes.AddBitplanesToSelection(mask); }
    QRect GetROIRect() const override { return {}; }
    double GetROIArea() const override { return 0; }

    QWidget window;
    CImageInfo image;
    CBitplaneBuffer bitplanes;
    double zoom = 1.0;
    int freezes = 0;
};

// A command target standing for the case search pane: it handles 40994 only.
class FakeCaseSearch : public platform::CommandTarget
{
public:
    bool onCommand(int id) override
    {
        // False tells the router that the id was not handled here.
        if (id != 40994)
            return false;
        ++runs;
        return true;
    }
    // Accepts 40994 without touching the update. The test then expects the command to be enabled,
    // so accepting it is enough to enable it.
    bool onUpdateCommand(int id, platform::CommandUpdate &) override { return id == 40994; }
    int runs = 0;
};

// Gives each test a created and shown frame. Members are destroyed in reverse order, so the
// application outlives the document, the view and the frame; TearDown has normally destroyed the
// frame before that.
class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override { makeFrame(); }
    void TearDown() override { destroyFrame(); }

    // Also called by tests that restart the frame. A failed ASSERT leaves just this function:
    // gtest skips the test body when that happens in SetUp, but a test that calls makeFrame itself
    // carries on.
    void makeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        // Document and view are fixture members. They survive destroyFrame, so a second frame made
        // in the same test works on the same document and image.
        frame->SetActiveDocument(&document);
        document.SetView(&view);
        frame->show();
    }
    void destroyFrame()
    {
        // A test may have destroyed the frame already; the check makes the call from TearDown
        // harmless then.
        if (!frame)
            return;
        // The window is taken down while the frame object still exists; the object itself is freed
        // afterwards.
        frame->DestroyWindow();
        frame.reset();
    }

    QStringList menuTitles() const
    {
        // The texts are taken as they stand, with the "&" marks and any trailing space, as in
        // "Vie&w ".
        QStringList titles;
        for (QAction *action : frame->menuBar()->actions())
            titles.append(action->text());
        return titles;
    }
    QMenu *popup(int titleId) const
    {
        // Menus carry their title id in decimal as object name. An id without a menu gives null,
        // and menuIds needs a menu that exists.
        return frame->menuBar()->findChild<QMenu *>(QString::number(titleId));
    }
    // Command ids of a menu's items, 0 for separators, -titleId for submenus.
    QList<int> menuIds(QMenu *menu) const
    {
        QList<int> ids;
        for (QAction *action : menu->actions()) {
            // Separators are sorted out first, then submenus, so that commandId is asked just for
            // plain items. A submenu named "10256" appears as -10256, which cannot be mistaken for
            // a command.
            if (action->isSeparator())
                ids.append(0);
            else if (action->menu())
                ids.append(-action->menu()->objectName().toInt());
            else
                ids.append(frame->GetCommandRegistry().commandId(action));
        }
        return ids;
    }
    // Routes the id whether or not its state is enabled: 40994 is handled without a case search
    // pane, although its state is then disabled. The router's execute is the call that respects
    // the state.
    bool run(int id) { return frame->GetCommandRouter().route(id); }
    platform::CommandUpdate state(int id) { return frame->GetCommandRouter().update(id); }
    bool paneOpen(int id) { return frame->GetPanes().IsOpen(id); }

    TestApp app;
    CMeasureDoc document;
    FakeView view;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

// Pins the complete first appearance of the window: menu contents in order, toolbar buttons and
// visibility, pane titles and places, and the status bar indicators. A new menu item or toolbar
// button has to be entered here or in the toolbar specs.
TEST_F(MainFrameTest, FullWindowHasTheMenusToolbarsPanesAndStatusBar)
{
    EXPECT_EQ(menuTitles(), (QStringList{"&File", "&Edit", "&Video", "&Image", "&Database", "&Measurements",
                                         "&Annotations", "&Bitplanes", "Vie&w ", "&Help"}));
    // Expected ids follow the notation of menuIds: 0 is a separator and a negative number a
    // submenu.
    EXPECT_EQ(menuIds(popup(10223)), (QList<int>{40386, 40385, 40382, 0, 40825, 40816, 0, 40200, 40928, 40201, 0,
                                                 -10256, -10257, 0, 57665}));
    EXPECT_EQ(frame->GetCommandRegistry().action(40386)->text(), QStringLiteral("&Open image...\tCtrl+O"));
    EXPECT_EQ(menuIds(popup(10529)), (QList<int>{40398, 40422, 0, 40399, 40821, 40820}));
    EXPECT_EQ(menuIds(popup(10185)), (QList<int>{40926, 40395, 0, 41038, 0, 41012, 0, 40405, 40432, 40403, 40431,
                                                 40711, 40762, 40397, 40219, 40401, 40131, 0, 40418, 0, 40492}));
    // The script editor item keeps its first line only; the second is a hint.
    EXPECT_EQ(frame->GetCommandRegistry().action(41038)->text(), QStringLiteral("&Script Editor\tF9"));
    EXPECT_EQ(frame->GetCommandRegistry().action(57664)->text(), QStringLiteral("&About Lumaxis..."));

    const QList<toolbars::ToolbarSpec> &specs = toolbars::Specs();
    // Fatal, because the loop below takes its indexes from the size of this list.
    ASSERT_EQ(specs.size(), 11);
    const QList<int> shownAtFirst = {toolbars::Main, toolbars::Camera, toolbars::Measure, toolbars::Database,
                                     toolbars::Annotation, toolbars::Script};
    // The index serves as position in Specs(), as argument of GetToolbar and as toolbar constant
    // in shownAtFirst, so the specs have to stay in the order of those constants.
    for (int i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(i);
        QToolBar *bar = frame->GetToolbar(i);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->objectName(), QString::number(specs.at(i).resourceId));
        EXPECT_EQ(bar->windowTitle(), platform::loadString(specs.at(i).captionId));
        QList<int> ids;
        for (QAction *action : bar->actions())
            ids.append(action->isSeparator() ? 0 : frame->GetCommandRegistry().commandId(action));
        // Compares order as well as content, separators included as 0.
        EXPECT_EQ(ids, specs.at(i).buttons);
        EXPECT_EQ(bar->isVisible(), shownAtFirst.contains(i));
    }
    EXPECT_EQ(frame->GetToolbar(toolbars::Main)->windowTitle(), QStringLiteral("Main tool bar"));
    EXPECT_EQ(frame->GetCommandRegistry().action(40386)->iconText(), QStringLiteral("Open"));
    EXPECT_EQ(frame->GetToolbar(toolbars::Main)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    const QList<int> paneIds = {4000, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009};
    for (int id : paneIds) {
        SCOPED_TRACE(id);
        QDockWidget *dock = frame->findChild<QDockWidget *>(QString::number(id));
        ASSERT_NE(dock, nullptr);
        // The routine editor's pane is titled with the routine, as the editor names it.
        EXPECT_EQ(dock->windowTitle(), id == 4006 ? QStringLiteral("Script Editor - Script1") : panes::PaneTitle(id));
        // At a first start just the panes 4000 and 4009 are open. Tests further down that toggle
        // panes build on this state.
        EXPECT_EQ(paneOpen(id), id == 4000 || id == 4009);
    }
    EXPECT_EQ(frame->dockWidgetArea(frame->GetPanes().Pane(4000)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(frame->GetPanes().Pane(4009)), Qt::RightDockWidgetArea);
    // The pane has to hold the very window the frame hands out, because commands write their
    // results to that one.
    EXPECT_EQ(frame->GetPanes().Pane(4003)->widget(), static_cast<QWidget *>(frame->GetResultsWindow()));
    EXPECT_EQ(frame->GetPanes().Pane(4005)->widget(), static_cast<QWidget *>(frame->GetComparisonWindow()));

    CLumaxisStatusBar *bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    for (int id : CLumaxisStatusBar::IndicatorIds())
        EXPECT_NE(bar->GetIndicator(id), nullptr) << id;
}

// The libraries keep the bitplane names outside the frame, so the old values are overwritten with
// a marker first. Without it, names left by the frame from SetUp would pass the check.
TEST_F(MainFrameTest, CreationHandsTheBitplaneNamesToTheLibraries)
{
    VeldrixDLL_SetBitplaneName(3, QStringLiteral("stale"));
    BrevmoorDLL_SetBitplaneName(3, QStringLiteral("stale"));
    destroyFrame();
    makeFrame();
    // Index 3 counts from zero and the default names from one, hence " 4". The menu text of 40933
    // is the same name with its mnemonic.
    EXPECT_EQ(VeldrixDLL_GetBitplaneName(3), QStringLiteral(" 4"));
    EXPECT_EQ(BrevmoorDLL_GetBitplaneName(3), QStringLiteral(" 4"));
    EXPECT_EQ(frame->GetCommandRegistry().action(40933)->text(), QStringLiteral(" &4"));
}

// The toolbar has to exist, since the toolbar list is indexed by constant, yet stay out of sight.
// The hidden toggle action keeps it out of the toolbar context menu that Qt builds from these
// actions.
TEST_F(MainFrameTest, SmallMeasureToolbarIsNeverOffered)
{
    QToolBar *small = frame->GetToolbar(toolbars::SmallMeasure);
    EXPECT_FALSE(small->isVisible());
    EXPECT_FALSE(small->toggleViewAction()->isVisible());
    // An update sets the toolbars' visibility again and must not bring this one back.
    frame->UpdateToolbars();
    EXPECT_FALSE(small->isVisible());
}

// Each command is run twice, so every pane returns to its former state before the next row. As
// 4000 and 4009 start open and the others closed, both directions are covered.
TEST_F(MainFrameTest, PaneTogglesRunThroughTheRouterAndShowTheirState)
{
    const struct {
        int command;
        int pane;
    } toggles[] = {{40395, 4003}, {40926, 4004}, {40430, 4005}, {41038, 4006}, {40607, 4007},
                   {40598, 4008}, {41074, 4009}, {41012, 4002}, {41006, 4000}};
    for (const auto &toggle : toggles) {
        SCOPED_TRACE(toggle.command);
        const bool before = paneOpen(toggle.pane);
        // The check mark has to follow the pane itself, before the first toggle as well as after
        // it.
        EXPECT_EQ(state(toggle.command).checked, before);
        EXPECT_TRUE(run(toggle.command));
        EXPECT_EQ(paneOpen(toggle.pane), !before);
        EXPECT_EQ(state(toggle.command).checked, !before);
        EXPECT_TRUE(run(toggle.command));
        EXPECT_EQ(paneOpen(toggle.pane), before);
    }
    // Show-only commands leave an open pane open.
    run(41029);
    EXPECT_TRUE(paneOpen(4003));
    run(41029);
    EXPECT_TRUE(paneOpen(4003));
    run(41030);
    EXPECT_FALSE(paneOpen(4003));
    run(41079);
    EXPECT_TRUE(paneOpen(4004));
}

// A pane opens at its initial size; with every pane open the window still fits the screen's available
// area; the statistics pane shows the results window's statistics.
TEST_F(MainFrameTest, PanesTakeTheirSizesAndTheWindowStaysWithinTheScreen)
{
    // The limits are taken from the screen the test runs on, so the test holds on small virtual
    // screens too.
    const QRect available = frame->screen()->availableGeometry();
    // Laying out docks can post further events, so the queue is worked off several times before
    // sizes are read.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // Starts from the largest window allowed, which gives the panes the room they ask for.
    frame->resize(available.size());
    run(41006); // the case search pane closes: the view and the right-hand panes share the width
    run(40395); // View > Measurement results window
    settle();
    QDockWidget *results = frame->GetPanes().Pane(4003);
    ASSERT_TRUE(paneOpen(4003));
    // Half the screen is the limit on small screens: 800 pixels of width ask for at least 400,
    // while 1920 ask for 500.
    EXPECT_GE(results->width(), std::min(500, available.width() / 2)) << "no longer 255 wide with its columns cut";

    // Every pane open, the window stays on the screen.
    for (int command : {41006, 41012, 40395, 40926, 40430, 41038, 40607, 40598, 41074}) {
        // These commands toggle, so running one for a pane that is already open would close it.
        if (!state(command).checked)
            run(command);
        settle();
    }
    for (int id : {4000, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009})
        EXPECT_TRUE(paneOpen(id)) << id;
    EXPECT_LE(frame->width(), available.width());
    EXPECT_LE(frame->height(), available.height());
    // The current size alone is not enough: a minimum height above the screen's would push the
    // window out at the next layout.
    EXPECT_LE(frame->minimumSizeHint().height(), available.height());

    // View > Statistics window shows the statistics of the results.
    QWidget *statistics = frame->GetPanes().Pane(4004)->widget();
    ASSERT_NE(statistics, nullptr);
    // The pane shows the results window's own statistics table, so a result added there appears
    // without any copying between the two.
    EXPECT_EQ(statistics, frame->GetResultsWindow()->GetStatatisticsWnd());
    auto *table = qobject_cast<QTableWidget *>(statistics);
    ASSERT_NE(table, nullptr);
    CImageInfo image;
    image.InitImage(200, 200, 0);
    CDistanceMeasure distance(&image, 0, 10);
    distance.DoLButtonDown(MouseLeftButton, QPoint(10, 10), nullptr, 1.0, 0, 0);
    distance.DoMouseMove(MouseLeftButton, QPoint(40, 10), nullptr, 1.0, 0, 0);
    distance.DoLButtonUp(0, QPoint(40, 10), nullptr, 1.0, 0, 0);
    frame->GetResultsWindow()->AddResult(&distance);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("1")) << "the count of the distances";
}

// No one is logged on in the fixture, so 40402 is disabled. The second half checks that a case
// search target is asked before the frame and that the frame's own rule returns once the target is
// removed.
TEST_F(MainFrameTest, ExplorerNeedsALogonAndTheCaseSearchPaneComesFirst)
{
    EXPECT_FALSE(state(40402).enabled);
    // Unlike route, execute refuses a command whose state is disabled.
    EXPECT_FALSE(frame->GetCommandRouter().execute(40402));
    EXPECT_TRUE(paneOpen(4000));

    // Without a case search pane 40994 reaches the frame, which does nothing with it.
    EXPECT_TRUE(run(40994));
    FakeCaseSearch pane;
    frame->SetCaseSearchTarget(&pane);
    EXPECT_TRUE(run(40994));
    EXPECT_EQ(pane.runs, 1);
    EXPECT_TRUE(state(40994).enabled);
    // The target is a local object while the frame lives until TearDown, so the frame has to let
    // go of it before the test ends.
    frame->SetCaseSearchTarget(nullptr);
    EXPECT_FALSE(state(40994).enabled); // the frame's rule: only with a database object
}

// Checks the toggle of one toolbar and the help text switch, which changes the button style and is
// stored in the profile.
TEST_F(MainFrameTest, ToolbarTogglesAndHelpText)
{
    QToolBar *camera = frame->GetToolbar(toolbars::Camera);
    EXPECT_TRUE(state(40432).checked);
    run(40432);
    // isHidden reports the toolbar's own hidden state, independent of whether its parents are
    // visible.
    EXPECT_TRUE(camera->isHidden());
    EXPECT_FALSE(state(40432).checked);
    run(40432);
    EXPECT_FALSE(camera->isHidden());

    EXPECT_TRUE(state(40418).checked);
    run(40418);
    EXPECT_FALSE(state(40418).checked);
    // The default passed here is 1, so reading 0 proves that the toggle has written the value.
    EXPECT_EQ(platform::ProfileStore::instance().readInt("INIT", "ToolbarsShowHelptext", 1), 0);
    EXPECT_EQ(camera->toolButtonStyle(), Qt::ToolButtonIconOnly);
    run(40418);
    EXPECT_EQ(camera->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST_F(MainFrameTest, ScriptCommandsReachTheRoutineEditor)
{
    // Has to exist before the commands run, since 40816 asks for a file.
    ScriptedPromptsGuard prompts;
    ASSERT_NE(frame->GetRoutineEditor(), nullptr);
    // The list belongs to the editor, which lives as long as the frame; the reference stays good
    // while commands replace the routine in it.
    CCommandListCtrl &list = frame->GetRoutineEditor()->GetStepList();
    run(41037); // Stop of an idle routine says nothing
    run(41036); // Run of an empty routine does nothing
    EXPECT_FALSE(list.IsRunning());
    // Open shows the editor and asks for a routine; cancelled, the routine stays.
    const QString before = list.GetRoutineId();
    // An empty file name is how the script plays a cancelled file dialog.
    prompts.expectOpenFile(QString());
    run(40816);
    EXPECT_TRUE(frame->GetPanes().IsOpen(4006));
    EXPECT_EQ(list.GetRoutineId(), before);
    // New makes a new routine.
    run(40825);
    EXPECT_NE(list.GetRoutineId(), before);
}

// No machine is added here, so 40399 is disabled, while opening an image with 40386 does not
// depend on a device.
TEST_F(MainFrameTest, UpdatesFollowTheDeviceSequencerAndFreezeNeedsADevice)
{
    EXPECT_TRUE(state(40200).enabled);
    EXPECT_TRUE(state(40928).enabled);
    EXPECT_FALSE(state(40399).enabled);
    EXPECT_TRUE(state(40386).enabled);
    EXPECT_FALSE(state(12345).enabled); // nobody handles it
}

// Saves a marked image through the save command, wipes the view's image and opens the file again,
// checking along the way the names and settings both commands leave behind.
TEST_F(MainFrameTest, SaveAndOpenRoundTripThroughTheFrameCommands)
{
    const QString path = testenv::scratchDir() + QStringLiteral("/frame_round_trip.png");
    // OpenCV addresses by row and column: at(4, 3) is the pixel x = 3, y = 4, which
    // GetPixelColor(3, 4) reads below. PNG is lossless, so the colour has to come back exactly.
    view.image.mat().at<cv::Vec3b>(4, 3) = cv::Vec3b(0, 0, 255);
    const CImageInfo saved = view.image;
    {
        ScriptedPromptsGuard prompts;
        // Each command gets its own guard in its own block, so an expectation for saving cannot be
        // used up by opening.
        prompts.expectSaveFile(path);
        EXPECT_TRUE(run(40385));
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(frame->GetCurrentFileName(), QStringLiteral("frame_round_trip.png"));
    // The default -1 tells a stored filter index 0 from a value that was never written.
    EXPECT_EQ(platform::ProfileStore::instance().readInt("LastSavedFile", "FilterIndex", -1), 0);

    // A different size and colour make sure that the checks below see the loaded file and not what
    // was left in memory.
    view.image.InitImage(10, 10, 0);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectOpenFile(path);
        EXPECT_TRUE(run(40386));
    }
    ASSERT_EQ(view.image.GetWidth(), saved.GetWidth());
    ASSERT_EQ(view.image.GetHeight(), saved.GetHeight());
    EXPECT_EQ(view.image.GetPixelColor(3, 4), saved.GetPixelColor(3, 4));
    EXPECT_EQ(view.image.GetPixelColor(10, 10), saved.GetPixelColor(10, 10));
    EXPECT_EQ(platform::ProfileStore::instance().readString("LastUsedFiles", "ImageFile"), path);
    // The frame has to take over the identity of the image now in the view, as the next save name
    // is derived from it.
    EXPECT_EQ(frame->GetCurrentImageIdentity(), view.image.GetImageID());
}

// The proposal depends on the image ID: unchanged, the last name is offered again; changed, the
// number at the end goes up by one and keeps its leading zero, 07 to 08.
TEST_F(MainFrameTest, SaveProposesTheSameNameForTheSameImageAndTheNextNumberForANewOne)
{
    const QString path = testenv::scratchDir() + QStringLiteral("/sample07.png");
    {
        ScriptedPromptsGuard prompts;
        prompts.expectSaveFile(path);
        run(40385);
    }
    EXPECT_EQ(frame->ProposedSaveName(), QStringLiteral("sample07.png"));
    // A new ID on the same pixels is enough to count as a new image; the content is not changed
    // here.
    view.image.CreateUniqueImageID();
    EXPECT_EQ(frame->ProposedSaveName(), QStringLiteral("sample08.png"));
}

// With a selected bitplane, saving first asks whether to burn it in and then for the file. The
// image in the view must come out unchanged whatever the answer.
TEST_F(MainFrameTest, BurnInGoesOnACopyAndCancelSavesNothing)
{
    view.bitplanes.SetBitplaneValue(5, 5, 1, true);
    view.bitplanes.AddBitplanesToSelection(1);
    // Without a selected bitplane the test would not exercise the burn-in, so the setup is checked
    // first.
    ASSERT_GT(view.bitplanes.GetSelectedBitplanesCount(), 0);
    const CImageInfo before = view.image;
    const QString path = testenv::scratchDir() + QStringLiteral("/burnt.png");
    {
        ScriptedPromptsGuard prompts;
        // No file prompt is expected in this block: rejecting the dialog ends the save before a
        // name is asked for.
        prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Rejected);
        run(40385);
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        ScriptedPromptsGuard prompts;
        // The order of these two expectations is the order in which the command asks.
        prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Accepted);
        prompts.expectSaveFile(path);
        run(40385);
    }
    ASSERT_TRUE(QFile::exists(path));
    // The infinity norm is the largest difference of any channel, so 0 means that no pixel of the
    // view's image was altered.
    EXPECT_EQ(cv::norm(view.image.mat(), before.mat(), cv::NORM_INF), 0.0);
    CImageInfo file;
    ASSERT_TRUE(file.LoadImage(path));
    // The norm below needs matrices of the same size, so a wrong width stops the test here.
    ASSERT_EQ(file.GetWidth(), before.GetWidth());
    // Some pixel of the file has to differ, namely through the marked one at (5, 5), while (20,
    // 20) lies outside the mark and keeps its colour.
    EXPECT_GT(cv::norm(file.mat(), before.mat(), cv::NORM_INF), 0.0);
    EXPECT_EQ(file.GetPixelColor(20, 20), before.GetPixelColor(20, 20));
}

// Two refusals with different messages: 10676 for an extension the program does not know, 10892
// for a known one whose content cannot be read.
TEST_F(MainFrameTest, OpenRefusesUnknownFormatsAndKeepsTheImageOnAFailedLoad)
{
    const CImageInfo before = view.image;
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(10676);
    EXPECT_EQ(frame->OpenImageFile(testenv::scratchDir() + QStringLiteral("/notes.txt")), 0);
    // The name passes the format check, so it is the load that fails and not the extension.
    const QString broken = testenv::scratchDir() + QStringLiteral("/broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a png");
    // Closing writes out the buffered text before the frame reads the file.
    file.close();
    prompts.expectMessage(10892);
    EXPECT_EQ(frame->OpenImageFile(broken), 0);
    EXPECT_EQ(view.image.GetImageID(), before.GetImageID());
}

TEST_F(MainFrameTest, SaveToAFormatThatCannotBeWrittenIsNotReportedAsSaved)
{
    // Saving refuses an unknown extension with the same message as opening, and the false result
    // tells the caller that nothing was saved.
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(10676);
    EXPECT_FALSE(frame->SaveImageToFile(testenv::scratchDir() + QStringLiteral("/image.xyz")));
}

// A save the system refuses shows the system's message with the path, and the log keeps the reason.
TEST_F(MainFrameTest, AnImageSaveThatIsRefusedIsLoggedWithTheReason)
{
    const QString logFile = testenv::scratchFile(QStringLiteral("LogFile.txt"));
    CEventLogger::GetInstance().SetBehaviour(0, logFile);
    // The folder does not exist, so the system refuses the file with ENOENT.
    const QString path = testenv::scratchDir() + QStringLiteral("/no such folder/Field1.tif");
    {
        ScriptedPromptsGuard prompts;
        // The whole text is expected: the resource string, a line break and the path.
        prompts.expectMessage(platform::loadString(IDS_FAILED_TO_SAVE_IMAGE) + QLatin1Char('\n') + path);
        EXPECT_FALSE(frame->SaveImageToFile(path));
    }
    // The logger is shared by the process, so its behaviour is set back before the log is read and
    // before other tests run.
    CEventLogger::GetInstance().SetBehaviour(0, QString());
    // The path stands in the line twice, which is why %1 is used twice and filled by one argument.
    // The system's text is fetched rather than written out, as it differs between platforms and
    // languages.
    EXPECT_TRUE(testenv::readBytes(logFile).contains(
        QStringLiteral("Image '%1' not saved: Cannot write \"%1\": %2").arg(path, platform::systemErrorText(ENOENT)).toUtf8()))
        << testenv::readBytes(logFile).toStdString();
}

// Checks that printing yields a real PDF: the signature at the start and a size beyond that of a
// nearly empty file. What is drawn is measured by the aspect test further down.
TEST_F(MainFrameTest, PrintToAPdfFile)
{
    const QString path = testenv::scratchDir() + QStringLiteral("/print.pdf");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    view.image.SetTitle(QStringLiteral("Sample  "));
    ASSERT_TRUE(frame->PrintImageTo(printer));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 1000);
}

// The width over the height of every image a PDF page draws: the page's content streams inflated,
// and the two scalings before each image's "Do" multiplied (Qt places an image with the rectangle's
// scaling, then the image's own pixel size).
QList<double> printedImageAspects(const QString &path)
{
    // A file that cannot be opened gives an empty list, which the caller's check of the count
    // turns into a failure.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pdf = file.readAll();
    // Matches from the compression entry through the line break after the word "stream", so the
    // end of the match is the first byte of the packed data.
    static const QRegularExpression stream(QStringLiteral("/FlateDecode[^>]*>>\\s*stream\\r?\\n"));
    // Captures 1 and 2 are the outer horizontal and vertical scaling, 3 and 4 the inner ones. The
    // zeros between them restrict the match to placements without rotation or shear.
    static const QRegularExpression placed(QStringLiteral(
        "([-\\d.]+) 0 0 ([-\\d.]+) [-\\d.]+ [-\\d.]+ cm\\s+([-\\d.]+) 0 0 ([-\\d.]+) [-\\d.]+ [-\\d.]+ cm\\s*/Im\\d+\\s+Do"));
    QList<double> aspects;
    // Latin-1 turns each byte into one character, so a position found in the text is the same
    // position in the bytes. A UTF-8 conversion would shift them.
    const QString text = QString::fromLatin1(pdf);
    for (auto match = stream.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        const qsizetype start = m.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        // qUncompress expects the unpacked size as four big-endian bytes before the zlib data,
        // which a PDF stream does not have. 0x00100000 is 1048576 bytes.
        QByteArray packed = QByteArray::fromHex("00100000"); // room for 1 MB; qUncompress grows it
        packed += pdf.mid(start, end - start);
        // A stream that cannot be unpacked gives empty content, which holds no image and adds
        // nothing to the list.
        const QString content = QString::fromLatin1(qUncompress(packed));
        for (auto image = placed.globalMatch(content); image.hasNext();) {
            const auto i = image.next();
            // A scaling may be negative where the vertical axis is flipped, so the amounts are
            // compared without their sign. An outer scaling of 0.5 and an inner one of 400 give a
            // width of 200.
            const double width = std::abs(i.captured(1).toDouble() * i.captured(3).toDouble());
            const double height = std::abs(i.captured(2).toDouble() * i.captured(4).toDouble());
            aspects << width / height;
        }
    }
    return aspects;
}

// An image of pixels twice as high as wide prints as tall as it is: 400 x 300 pixels are 400 x 600
// pixel widths, 2 : 3; square pixels keep the pixels' 4 : 3.
TEST_F(MainFrameTest, PrintingKeepsTheImagesTrueAspect)
{
    // The height is multiplied by the ratio: 300 rows at 0.5 print as 150 pixel widths, which
    // makes 400 / 150.
    const struct
    {
        double xyRatio;
        double aspect;
    } cases[] = {{2.0, 400.0 / 600.0}, {1.0, 400.0 / 300.0}, {0.5, 400.0 / 150.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xyRatio);
        // Each case starts from a fresh image, so the calibration of the previous one cannot carry
        // over.
        view.image.InitImage(400, 300, 0x00336699);
        view.image.SetUnit(QStringLiteral("\u00b5m"));
        ASSERT_TRUE(view.image.SetPixelSize(0.645));
        ASSERT_TRUE(view.image.SetXYRatio(c.xyRatio));
        const QString path = testenv::scratchDir() + QStringLiteral("/aspect.pdf");
        // The cases share one file name; removing the file keeps a print that wrote nothing from
        // being measured by the previous case's result.
        QFile::remove(path);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ASSERT_TRUE(frame->PrintImageTo(printer));
        const QList<double> aspects = printedImageAspects(path);
        // Exactly one image belongs on the page, and first() below needs a list that is not empty.
        ASSERT_EQ(aspects.size(), 1);
        // The tolerance takes up the rounding to printer pixels and is far below the gaps between
        // the expected 0.667, 1.333 and 2.667.
        EXPECT_NEAR(aspects.first(), c.aspect, 0.005);
    }
}

// The image sent over serves as calibration and is not counted as a compared image: after one is
// added explicitly, the count is 1 and not 2.
TEST_F(MainFrameTest, ComparisonWindowTakesTheViewImageAsCalibration)
{
    view.image.SetUnit(QStringLiteral("mm"));
    view.image.SetPixelSize(0.25);
    frame->SendImageToCompare();
    const CImageInfo *calibration = frame->GetComparisonWindow()->GetCurrentCalibrationInfo();
    ASSERT_NE(calibration, nullptr);
    EXPECT_EQ(calibration->GetUnit(), QStringLiteral("mm"));
    EXPECT_DOUBLE_EQ(calibration->GetPixelWidth(), 0.25);
    EXPECT_TRUE(frame->GetComparisonWindow()->AddImageToEnd(view.image));
    EXPECT_EQ(frame->GetComparisonWindow()->GetImageCount(), 1);
}

// Changes two panes from their first state, closes the frame and makes a new one, which has to
// find the layout again through the profile store.
TEST_F(MainFrameTest, PaneLayoutIsRestoredAfterARestart)
{
    run(40395); // results open
    run(41074); // explorer closed
    ASSERT_TRUE(paneOpen(4003));
    ASSERT_FALSE(paneOpen(4009));
    // A title is not part of what is restored; the new frame has to name the pane itself, whatever
    // it was called at closing.
    frame->GetPanes().Pane(4003)->setWindowTitle(QStringLiteral("Something else"));
    frame->move(120, 90);
    // Closing and destroying both come before the new frame is made, so whatever the old one
    // stores on its way out is there to be read.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    destroyFrame();

    makeFrame();
    EXPECT_TRUE(paneOpen(4003));
    EXPECT_FALSE(paneOpen(4009));
    EXPECT_TRUE(paneOpen(4000));
    EXPECT_EQ(frame->GetPanes().Pane(4003)->windowTitle(), QStringLiteral("Measurement Results"));
}

TEST_F(MainFrameTest, DamagedLayoutLeavesThePanesAsCreated)
{
    // The first frame has to be gone before the damaged data is written, or its own layout could
    // replace them on closing.
    destroyFrame();
    platform::ProfileStore::instance().writeBinary("DockingPane2024Layout", "State", QByteArray("garbage"));
    makeFrame();
    // The expected states are those of a first start, as the full window test pins them.
    EXPECT_TRUE(paneOpen(4000));
    EXPECT_TRUE(paneOpen(4009));
    EXPECT_FALSE(paneOpen(4003));
}

// Closing goes through the devices one after the other. The frame stays visible until the last of
// the three has reported, so close() alone does not end the program here.
TEST_F(MainFrameTest, CloseWaitsForEveryDeviceToReportItClosed)
{
    for (const char *name : {"A", "B", "C"})
        app.machines->Add(std::make_unique<CExternalMachine>(QString::fromLatin1(name)));
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->GetInputDeviceState(), CMainFrame::DeviceStateClosing);
    auto &hub = platform::MessageHub::instance();
    // The hub is stepped with a limit of 1, so the state between two devices can be seen: after
    // the first step the index is 1, and after the third the window is gone.
    hub.runUntilIdle(1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->GetInputDeviceIndex(), 1);
    hub.runUntilIdle(1);
    EXPECT_TRUE(frame->isVisible());
    hub.runUntilIdle(1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->GetInputDeviceState(), CMainFrame::DeviceStateClosing) << "the sequencer stays closing";
}

TEST_F(MainFrameTest, CloseWithoutDevicesClosesAtOnce)
{
    // With no machine to wait for, the window closes within the call, without the hub being run.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
}

// Plays three attempts to close over the same unsaved worksheet: Cancel, Yes without a file name,
// and Yes with one. Only the last may close the frame, so an attempt that was broken off must
// leave it able to close later.
TEST_F(MainFrameTest, CloseAsksAboutWorksheetResultsNotSaved)
{
    // A worksheet the interactive mode let go of, and one with nothing new, which is not asked about.
    QPointer<CInteractiveSheetWnd> sheet = new CInteractiveSheetWnd;
    // Letting go of the sheet comes before the entry, so the frame finds a released worksheet that
    // holds a change.
    sheet->Release();
    sheet->GetSheet().SetCell(0, 0, QStringLiteral("D1"));
    QPointer<CInteractiveSheetWnd> saved = new CInteractiveSheetWnd;
    saved->Release();
    // Guards the setup: if this sheet counted as modified, each attempt to close would ask once
    // more than the script expects.
    ASSERT_FALSE(saved->GetSheet().IsModified());

    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Cancel)
        .withButtons(platform::Prompts::Buttons::YesNoCancel);
    frame->close();
    EXPECT_TRUE(frame->isVisible()) << "Cancel keeps the program running";

    // Yes with a failed save (no file chosen) keeps it running too.
    prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Yes);
    // An empty name is the cancelled file dialog, so the sheet stays unsaved although the answer
    // was Yes.
    prompts.expectSaveFile(QString());
    frame->close();
    EXPECT_TRUE(frame->isVisible());

    // The folder and the saved file in it are deleted when the test ends.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results.csv"));
    prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::Yes);
    prompts.expectSaveFile(path);
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(QFile::exists(path));
    // The worksheet outlives the frame's closing, so the test can look at it and has to delete it.
    // The guarded pointer would be null had it been deleted.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_FALSE(sheet->GetSheet().IsModified());
    delete sheet.data();
    delete saved.data();
}

// With no factory set, the frame has no one to run the step. It must still answer the list that
// sent it, which would otherwise wait for the step to end.
TEST_F(MainFrameTest, StepMessagesWithoutAnExecutorAnswerThatTheStepWasCancelled)
{
    auto &hub = platform::MessageHub::instance();
    // The hub hands out ids by name, so registering the name again gives the id the frame listens
    // to.
    const platform::MessageId execute = hub.registerMessage("ExecuteCommandObject");
    hub.setTraceEnabled(true);
    hub.clearTrace();
    // Records the names of the messages it receives, so the check below can name the answer and
    // also sees any message beyond it.
    struct ListTarget : platform::MessageTarget {
        qint64 handleMessage(const platform::Message &message) override
        {
            received.append(platform::MessageHub::instance().messageName(message.id));
            return 0;
        }
        QStringList received;
    } target;
    // The second parameter carries the sender's handle, which is where the answer goes.
    EXPECT_EQ(hub.send(frame->handle(), execute, qint64(7), target.handle()), 0);
    // Runs the hub before the check, so that a queued answer has arrived.
    hub.runUntilIdle(10);
    EXPECT_EQ(target.received, QStringList{QStringLiteral("CmdCancelled")});
    // The hub is shared, so tracing is switched off again for the tests that follow.
    hub.setTraceEnabled(false);
}

// Three different messages have to reach one executor, in the order they were sent. The factory's
// count shows that it is made once and kept.
TEST_F(MainFrameTest, StepMessagesReachTheExecutorMadeOnce)
{
    struct Executor : IStepExecutor {
        void ExecuteCommand(const platform::MessageParam &step, platform::WindowHandle) override { calls.append("run " + step.toString()); }
        void EditCommand(const platform::MessageParam &, platform::WindowHandle) override { calls.append("edit"); }
        void Undo(const platform::MessageParam &, platform::WindowHandle) override { calls.append("undo"); }
        // The calls go to a list outside the executor, because the executor itself is handed over
        // to the frame and the test keeps no pointer to it.
        QStringList &calls;
        explicit Executor(QStringList &c) : calls(c) {}
    };
    QStringList calls;
    int made = 0;
    CVideoMeasureFrameWnd::SetStepExecutorFactory([&] {
        ++made;
        return std::make_unique<Executor>(calls);
    });
    auto &hub = platform::MessageHub::instance();
    hub.send(frame->handle(), hub.registerMessage("UndoCommand"));
    hub.send(frame->handle(), hub.registerMessage("ExecuteCommandObject"), qint64(3));
    hub.send(frame->handle(), hub.registerMessage("EditCommandObject"));
    // The factory is static and its lambda refers to locals of this test, so it is removed before
    // they go out of scope.
    CVideoMeasureFrameWnd::SetStepExecutorFactory({});
    EXPECT_EQ(made, 1);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.at(0), QStringLiteral("undo"));
    // Just the beginning is compared, which leaves open how a message parameter is turned into
    // text.
    EXPECT_TRUE(calls.at(1).startsWith(QStringLiteral("run")));
    EXPECT_EQ(calls.at(2), QStringLiteral("edit"));
}

// Sends the image messages to a frame with no routine image, case or device. Zero answers for
// nothing, and the messages that can succeed are checked beside them.
TEST_F(MainFrameTest, ImageFrameMessagesWithNothingThereAnswerAsForNothing)
{
    auto &hub = platform::MessageHub::instance();
    const auto send = [&](const char *name, platform::MessageParam w = {}, platform::MessageParam l = {}) {
        return hub.send(frame->handle(), hub.registerMessage(QString::fromLatin1(name)), w, l);
    };
    EXPECT_EQ(send("GetRoutineRestoreImage"), 0);
    EXPECT_EQ(send("RequestExportPermission"), 0);
    // The same request without image ids answered 0; with the id of the view's image and a reason
    // it answers 1.
    EXPECT_EQ(send("RequestExportPermission", QStringList{view.image.GetImageID()}, QStringLiteral("why")), 1);
    EXPECT_EQ(send("CompareCaseImages", qint64(5)), 1);
    EXPECT_EQ(send("MultifocusImageLButtonDblClk", qint64(-1)), 0);
    EXPECT_EQ(send("ClickedImage", qint64(9)), 0);
    // Messages carry numbers, so an image is answered as its address. It must be the view's own
    // object and not a copy.
    EXPECT_EQ(send("GetDisplayedImage"), qint64(reinterpret_cast<quintptr>(&view.image)));
    EXPECT_EQ(send("StatusBarText", QStringLiteral("Hello")), 0);
    EXPECT_EQ(frame->GetStatusBar()->GetMessageText(), QStringLiteral("Hello"));
    EXPECT_EQ(send("ShowStatisticWindow"), 0);
    EXPECT_TRUE(paneOpen(4004));

    // Once the restore image has content, the message that answered 0 at the start answers its
    // address.
    frame->RoutineRestoreImage().InitImage(4, 4, 0);
    EXPECT_EQ(send("GetRoutineRestoreImage"), qint64(reinterpret_cast<quintptr>(&frame->RoutineRestoreImage())));

    CImageInfo copy;
    EXPECT_EQ(frame->GetImageFromUUID(copy, view.image.GetImageID()), 1);
    EXPECT_EQ(copy.GetImageID(), view.image.GetImageID());
    EXPECT_EQ(frame->GetImageFromUUID(copy, QStringLiteral("other")), 0);
}

TEST_F(MainFrameTest, OpenImageMessageLoadsTheFile)
{
    const QString path = testenv::scratchDir() + QStringLiteral("/message.png");
    CImageInfo image;
    image.InitImage(7, 5, 0x00112233);
    ASSERT_TRUE(image.SaveImage(path, 90, 1));
    auto &hub = platform::MessageHub::instance();
    // The answer is 0 even though the file is loaded, so the width below is what proves it: 7
    // instead of the fake view's 64.
    EXPECT_EQ(hub.send(frame->handle(), hub.registerMessage("OpenImage"), path), 0);
    EXPECT_EQ(view.image.GetWidth(), 7);
}

TEST_F(MainFrameTest, StatusBarWithoutADevice)
{
    view.zoom = 1.5;
    // The fake view does not announce its new zoom, so the indicators are refreshed by hand; 1.5
    // then reads as 150%.
    frame->GetStatusBar()->RefreshIndicators();
    CLumaxisStatusBar *bar = frame->GetStatusBar();
    EXPECT_EQ(bar->GetIndicator(40241)->text(), QStringLiteral("---"));
    EXPECT_EQ(bar->GetIndicator(40296)->text(), QStringLiteral("150%"));
    EXPECT_FALSE(bar->GetIndicator(40119)->isEnabled());
    EXPECT_FALSE(bar->GetIndicator(40003)->isEnabled());
    EXPECT_EQ(bar->GetIndicator(40003)->text(), QStringLiteral("M=N/A (Uncalibrated)"));
    EXPECT_EQ(bar->GetIndicator(40297)->text(), QStringLiteral("Frozen"));
}

// The unit decides whether a magnification counts as calibrated, not the pixel size: 1.0 with
// "pixels" is uncalibrated, while 1.0 with "mm" is shown as a size.
TEST(StatusBarTexts, ZoomAndMagnification)
{
    EXPECT_EQ(CLumaxisStatusBar::ZoomPaneText(0.333), QStringLiteral("33%"));
    EXPECT_EQ(CLumaxisStatusBar::ZoomPaneText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(CLumaxisStatusBar::MagnificationPaneText("10x", 1.0, "pixels"), QStringLiteral("M=10x (Uncalibrated)"));
    EXPECT_EQ(CLumaxisStatusBar::MagnificationPaneText("10x", 0.5, "um"), QStringLiteral("M=10x (0.5000 um/pix)"));
    EXPECT_EQ(CLumaxisStatusBar::MagnificationPaneText("10x", 1.0, "mm"), QStringLiteral("M=10x (1.0000 mm/pix)"));
}

// The two sorted submenus: sorted by their texts without the "&", regardless of case, holding every
// command registered for them, and the program's commands in the order their texts give (the command
// layout fixture holds the texts; an operation added later takes its place among them).
TEST(MenuModel, SortedSubmenusFollowTheirTexts)
{
    // Checks one submenu in three ways: neighbours in order, the program's own commands in the
    // given sequence, and the registries' entries present exactly when their place is this
    // submenu.
    const auto check = [](const QList<QPair<int, QString>> &items, registration::MenuPlace place,
                          const QList<int> &program) {
        const auto key = [](const QString &text) { return QString(text).remove(QLatin1Char('&')); };
        // Comparing neighbours is enough to prove the whole list sorted. Equal texts are allowed.
        for (qsizetype i = 1; i < items.size(); ++i)
            EXPECT_LE(key(items.at(i - 1).second).compare(key(items.at(i).second), Qt::CaseInsensitive), 0)
                << items.at(i).second.toStdString();
        QList<int> got;
        QList<int> listed;
        // Commands missing from the expected list are passed over, so a newly registered operation
        // does not break the sequence check; it is still covered by the order and registry checks.
        for (const auto &[command, text] : items) {
            listed.append(command);
            if (program.contains(command))
                got.append(command);
        }
        EXPECT_EQ(got, program);
        // Works in both directions: a filter registered for this submenu has to be listed, and one
        // registered for another place must not be.
        for (const filterregistry::Filter *filter : filterregistry::Filters())
            EXPECT_EQ(listed.contains(filter->menu.command), filter->menu.place == place) << filter->menu.command;
        for (const bitplaneoperations::BitplaneOperation *operation : bitplaneoperations::Operations())
            EXPECT_EQ(listed.contains(operation->menu.command), operation->menu.place == place)
                << operation->menu.command;
    };
    check(menus::SortedImageFilters(), registration::MenuPlace::ImageFilters,
          {40434, 40823, 40730, 40608, 40729, 40733, 40753, 40731, 40781, 40734, 40424, 40845, 40732,
           40739, 40383, 40738, 40735, 40736, 40737, 40740, 40741, 40742, 40384, 40743, 40744, 40000,
           40425, 40435, 40745, 40746, 40748, 40749, 40747, 40750, 40751, 40752, 40780});
    check(menus::SortedBitplaneOperators(), registration::MenuPlace::BitplaneOperators,
          {40783, 40782, 40914, 40785, 40847, 40843, 40848, 40849, 40863, 40786, 40787, 40788,
           40789, 40790, 40791, 40792, 40793, 40794, 40795, 40796, 40798, 40802, 40761, 40784,
           40797, 40801, 40809, 40803, 40804, 40799, 40805, 40806, 40800, 40807, 40808, 40860});
}

// A registered filter or bitplane operation states its menu text as every menu text is written: "&"
// before the letter that chooses it, "..." when it opens a dialog. Its submenu shows it so, sorted by
// its text without the "&" (a filter's text used to get a second "&", which showed and sorted it
// first, and an operation's a second "..."). Registered in a child process, so that the program's
// menus stay as they are for the other tests.
TEST(MenuModel, ARegistrationShowsItsMenuTextAsWrittenInItsSortedPlace)
{
    // In this style the child process starts the test program anew and runs this test up to the
    // EXPECT_EXIT, so nothing is inherited from threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kFilterCommand = 41990;    // free numbers, for this test alone
    constexpr int kOperationCommand = 41991;
    // The item's text, and whether it stands where its text without the "&" sorts.
    const auto shown = [](const QList<QPair<int, QString>> &items, int command) {
        const auto key = [](const QString &text) { return QString(text).remove(QLatin1Char('&')); };
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items.at(i).first != command)
                continue;
            // The first item has no predecessor and the last no successor, so those sides count as
            // in order.
            const bool afterPrevious =
                i == 0 || key(items.at(i - 1).second).compare(key(items.at(i).second), Qt::CaseInsensitive) <= 0;
            const bool beforeNext = i + 1 == items.size()
                                    || key(items.at(i).second).compare(key(items.at(i + 1).second), Qt::CaseInsensitive) <= 0;
            // The first position is reported as out of place even when the neighbours agree, since
            // neither "Outline" nor "Posterize" can lead its list.
            return items.at(i).second + (afterPrevious && beforeNext && i > 0 ? QString() : QStringLiteral(" (out of place)"));
        }
        return QStringLiteral("(missing)");
    };
    const auto registerAndLook = [&] {
        filterregistry::Register({.menu = {.command = kFilterCommand,
                                           .place = registration::MenuPlace::ImageFilters,
                                           .text = "&Posterize..."},
                                  .apply = [](CImageInfo &, const filterregistry::Values &) { return 1; }});
        bitplaneoperations::Register({.menu = {.command = kOperationCommand,
                                               .place = registration::MenuPlace::BitplaneOperators,
                                               .text = "&Outline..."}});
        const QString filter = shown(menus::SortedImageFilters(), kFilterCommand);
        const QString operation = shown(menus::SortedBitplaneOperators(), kOperationCommand);
        // The result leaves the child as its exit code, 0 or 1. The texts go to stderr, which
        // gtest shows when the expected exit does not happen.
        if (filter != QLatin1String("&Posterize...") || operation != QLatin1String("&Outline...")) {
            std::fprintf(stderr, "shown: %s | %s\n", qUtf8Printable(filter), qUtf8Printable(operation));
            std::exit(1);
        }
        std::exit(0);
    };
    EXPECT_EXIT(registerAndLook(), ::testing::ExitedWithCode(0), "");
}

// A mnemonic is used once per menu. " 10" finds its 1 taken by " &1" and marks the 0, and from "
// 11" on the digits are used up, so the name stays without one.
TEST(MenuModel, BitplaneMnemonics)
{
    QStringList defaults;
    for (int i = 1; i <= 16; ++i)
        defaults.append(QStringLiteral(" %1").arg(i));
    const QStringList named = menus::BitplaneMenuNames(defaults);
    EXPECT_EQ(named.at(0), QStringLiteral(" &1"));
    EXPECT_EQ(named.at(8), QStringLiteral(" &9"));
    EXPECT_EQ(named.at(9), QStringLiteral(" 1&0"));
    EXPECT_EQ(named.at(10), QStringLiteral(" 11"));
    EXPECT_EQ(named.at(15), QStringLiteral(" 16"));
    // In "Fe3C" the F is taken by "Ferrite"; the mark then goes to the 3 and not to the lower-case
    // e.
    EXPECT_EQ(menus::BitplaneMenuNames({"Ferrite", "Pearlite", "Fe3C"}),
              (QStringList{"&Ferrite", "&Pearlite", "Fe&3C"}));
    // A name without a letter or digit is left as it is.
    EXPECT_EQ(menus::BitplaneMenuNames({"***"}), QStringList{"***"});
}

// Builds the popup from a plain context, without a frame, and follows how start mode, hide
// switches, logon and rights add or remove items.
TEST(MenuModel, DatabasePopupByStartModeSwitchesAndRights)
{
    const auto ids = [](const menus::MenuEntry &popup) {
        QList<int> list;
        for (const menus::MenuEntry &entry : popup.items)
            list.append(entry.kind == menus::MenuEntry::Kind::Popup ? -entry.id : entry.id);
        return list;
    };
    menus::MenuContext context;
    context.startMode = 1;
    EXPECT_EQ(ids(menus::BuildDatabaseMenu(context)), (QList<int>{40402, 40416}));
    context.startMode = 2;
    EXPECT_EQ(ids(menus::BuildDatabaseMenu(context)), (QList<int>{40404, 41033, 40416}));

    context.startMode = 0;
    EXPECT_EQ(ids(menus::BuildDatabaseMenu(context)),
              (QList<int>{40400, 40420, 0, 40404, 41033, 40402, 40348, 0, -11006, 40416}));
    // Compared with the list before, 40400, 40420, 40404 and 40402 are gone, and so is the
    // separator after the first two, which would otherwise open the menu.
    context.hideCreateCase = context.hideSearchCase = true;
    context.hideOpenDatabase = context.hideChangeDepartment = true;
    EXPECT_EQ(ids(menus::BuildDatabaseMenu(context)), (QList<int>{41033, 40348, 0, -11006, 40416}));

    // Starts over from the defaults, which also takes back the four hide switches.
    context = {};
    context.caseMenuName = QStringLiteral("Sample");
    const menus::MenuEntry database = menus::BuildDatabaseMenu(context);
    // The configured name goes into the text in lower case, "Sample" becoming "sample"; the
    // project item below does not use it.
    EXPECT_EQ(database.items.at(3).text, QStringLiteral("&New sample...\tF7"));
    EXPECT_EQ(database.items.at(4).text, QStringLiteral("New project\tShift-F7"));

    context.loggedOn = true;
    context.fullAdministration = true;
    // The saved searches appear as a submenu of their own at index 7, with consecutive ids from
    // 1724. It pushes the administration submenu to index 9, where the checks below look for it.
    context.userSearches = {"Mine", "Yours"};
    const menus::MenuEntry full = menus::BuildDatabaseMenu(context);
    EXPECT_EQ(ids(full), (QList<int>{40400, 40420, 0, 40404, 41033, 40402, 40348, -10912, 0, -11006, 40416}));
    EXPECT_EQ(ids(full.items.at(7)), (QList<int>{1724, 1725}));
    EXPECT_EQ(ids(full.items.at(9)),
              (QList<int>{40121, 40634, 0, 40998, 40122, 40864, 40865, 40866, 0, 40275, 40915}));
    // With the lesser right and no password change, the same submenu shrinks from eleven entries
    // to five.
    context.fullAdministration = false;
    context.userAdministration = true;
    context.changePassword = false;
    EXPECT_EQ(ids(menus::BuildDatabaseMenu(context).items.at(9)), (QList<int>{40121, 40634, 0, 40864, 0}));
}

// Compares the menu bar without and with a device, then looks into the device menu for its
// separators.
TEST(MenuModel, DeviceMenusOnlyWithADeviceAndNoDoubleSeparators)
{
    menus::MenuContext context;
    QStringList titles;
    for (const menus::MenuEntry &popup : menus::BuildMenuBar(context))
        titles.append(popup.text);
    EXPECT_FALSE(titles.contains(QStringLiteral("In&put device")));
    EXPECT_FALSE(titles.contains(QStringLiteral("&Stage")));

    context.hasInputDevice = true;
    context.deviceNames = {"Scope", "Camera"};
    // Counts from zero, so "Camera" is the checked entry at the end.
    context.activeDevice = 1;
    // Two supported commands from different groups: enough to show that the groups in between,
    // which have nothing to offer, leave no separator behind.
    context.deviceSupports = [](int command) { return command == 45001 || command == 45043; };
    context.deviceItems = [](int command) {
        return QList<menus::MenuEntry>{menus::MenuEntry::command(command, QString::number(command))};
    };
    titles.clear();
    for (const menus::MenuEntry &popup : menus::BuildMenuBar(context))
        titles.append(popup.text);
    // Eight menus from File to Bitplanes come first, so the two device menus stand at 8 and 9,
    // before View and Help.
    EXPECT_EQ(titles.indexOf(QStringLiteral("In&put device")), 8);
    EXPECT_EQ(titles.indexOf(QStringLiteral("&Stage")), 9);
    const menus::MenuEntry device = menus::BuildInputDeviceMenu(context);
    QList<int> ids;
    for (const menus::MenuEntry &entry : device.items)
        ids.append(entry.id);
    // The devices take consecutive ids from 40562, followed by one separator before each supported
    // group.
    EXPECT_EQ(ids, (QList<int>{40562, 40563, 0, 45001, 0, 45043}));
    EXPECT_FALSE(device.items.at(0).checked);
    EXPECT_TRUE(device.items.at(1).checked);
}

// A key sequence assigned to two commands would be ambiguous in Qt and trigger neither, so each
// may occur once over all commands.
TEST(Accelerators, EveryShortcutOnceAndTheirCommands)
{
    const QMap<int, QList<QKeySequence>> keys = toolbars::Accelerators();
    QList<QKeySequence> all;
    for (const QList<QKeySequence> &list : keys)
        all.append(list);
    for (const QKeySequence &key : all)
        EXPECT_EQ(all.count(key), 1) << key.toString().toStdString();
    EXPECT_EQ(keys.value(40281), QList<QKeySequence>{QKeySequence(Qt::Key_F4)});
    EXPECT_EQ(keys.value(40520), QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Plus)});
    EXPECT_EQ(keys.value(40400), (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_L), QKeySequence(Qt::Key_F10)}));
    EXPECT_EQ(keys.value(40386), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_O)});
    // Counts key sequences, not commands: 40400 alone contributes two. A new shortcut has to raise
    // this number.
    EXPECT_EQ(all.size(), 30);
}

TEST(CommandTexts, StatusTooltipAndBitplaneNames)
{
    QString tooltip;
    QString status;
    EXPECT_FALSE(toolbars::GetCommandTexts(0, {}, tooltip, status));
    EXPECT_TRUE(toolbars::GetCommandTexts(40386, {}, tooltip, status));
    EXPECT_EQ(status, QStringLiteral("Open an image from a file."));
    // This command has a status text and no separate tooltip; the two come from one resource where
    // both exist, as for 4004 below.
    EXPECT_TRUE(tooltip.isEmpty());
    EXPECT_TRUE(toolbars::GetCommandTexts(4004, {}, tooltip, status));
    EXPECT_EQ(status, QStringLiteral("Statistics Window"));
    EXPECT_EQ(tooltip, QStringLiteral("Statistics"));
    // Bitplane commands take their text from the names passed in: 40932 is the third, index 2,
    // matching 40933 for index 3 in the menu.
    EXPECT_TRUE(toolbars::GetCommandTexts(40932, {"a", "b", "Ferrite long name"}, tooltip, status));
    EXPECT_EQ(status, QStringLiteral("Ferrite long name"));
    EXPECT_EQ(tooltip, status);
    // The button has room for ten characters, so "Ferrite long name" is cut after "Ferrite lo",
    // while tooltip and status keep the full name.
    EXPECT_EQ(toolbars::ButtonCaption(toolbars::ViewBitplanes, 40932, "Case", {"a", "b", "Ferrite long name"}),
              QStringLiteral("Ferrite lo"));
    EXPECT_EQ(toolbars::ButtonCaption(toolbars::Database, 40404, "Sample", {}), QStringLiteral("New Sample"));
    EXPECT_EQ(toolbars::ButtonCaption(toolbars::Database, 41033, "Case", {}), QStringLiteral("New Project"));
}

// Asks for the same buttons under the default rules and again with two hide switches and start
// mode 1 set together; the second answers hold for that combination.
TEST(DatabaseToolbar, ButtonsFollowTheStartSwitches)
{
    toolbars::DatabaseButtonRules rules;
    EXPECT_TRUE(toolbars::DatabaseButtonVisible(40404, rules));
    EXPECT_TRUE(toolbars::DatabaseButtonVisible(40400, rules));
    rules.hideCreateCase = rules.hideSearchCase = true;
    rules.startMode = 1;
    EXPECT_FALSE(toolbars::DatabaseButtonVisible(40404, rules));
    EXPECT_FALSE(toolbars::DatabaseButtonVisible(40402, rules));
    EXPECT_TRUE(toolbars::DatabaseButtonVisible(40348, rules));
    EXPECT_FALSE(toolbars::DatabaseButtonVisible(40400, rules));
}

// The tool windows live inside their panes, which start closed, so they become visible through the
// toggle commands.
TEST_F(MainFrameTest, MontageAndMultifocusPanesHoldTheirToolWindows)
{
    ASSERT_NE(frame->GetMontageFrame(), nullptr);
    ASSERT_NE(frame->GetMultifocusFrame(), nullptr);
    EXPECT_EQ(frame->GetPanes().Pane(4007)->widget(), frame->GetMontageFrame());
    EXPECT_EQ(frame->GetPanes().Pane(4008)->widget(), frame->GetMultifocusFrame());
    ASSERT_TRUE(run(40607));
    EXPECT_TRUE(frame->GetMontageFrame()->isVisible());
    ASSERT_TRUE(run(40598));
    EXPECT_TRUE(frame->GetMultifocusFrame()->isVisible());
}

// Space through the main window's key handling while the multifocus pane is open: one live frame is
// stacked and the view is live again; other keys do nothing there; with the pane closed Space stacks
// nothing.
TEST_F(MainFrameTest, SpaceStacksTheLiveFrameWhileTheMultifocusPaneIsOpen)
{
    // The machine list owns the microscope, which becomes machine 0 because the list was empty.
    app.machines->Add(std::make_unique<CSimulatedMicroscope>());
    bool changed = false;
    ASSERT_TRUE(app.machines->SetActiveMachine(0, changed));
    // The cast relies on machine 0 being the simulated microscope added above, whose video unit is
    // the simulated camera.
    auto *camera = static_cast<CSimulatedCamera *>(app.machines->GetMachine(0)->GetVideoInputUnit());
    // The camera then answers when ReleaseAnswer is called, so the test and not the timing decides
    // when the view goes live.
    camera->HoldAnswers(true);
    const QSize frameSize = camera->GetFrameSize();
    TestView liveView;
    liveView.Freeze(0);
    camera->ReleaseAnswer();
    ASSERT_EQ(liveView.IsLive(), 1);
    CMultifocusXTPFrameWnd *multifocus = frame->GetMultifocusFrame();
    ASSERT_NE(multifocus, nullptr);
    // The provider returns the address of a local view, which is why it is removed again at the
    // end of the test.
    multifocus->SetViewProvider([&liveView]() -> ImageViewModel * { return &liveView; });
    const auto press = [this](int key) {
        // Space carries its text as a real key press does. sendEvent delivers at once, so the
        // accepted flag can be read on the next line.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(frame.get(), &event);
        return event.isAccepted();
    };

    ASSERT_FALSE(paneOpen(4008));
    press(Qt::Key_Space);
    EXPECT_EQ(multifocus->GetBuilder().GetStackCount(), 0);

    ASSERT_TRUE(run(40598));
    ASSERT_TRUE(paneOpen(4008));
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(multifocus->GetBuilder().GetStackCount(), 1);
    EXPECT_EQ(liveView.IsLive(), 1);
    ASSERT_NE(multifocus->GetResultImage(), nullptr);
    EXPECT_EQ(multifocus->GetResultImage()->GetWidth(), frameSize.width());
    EXPECT_EQ(multifocus->GetResultImage()->GetHeight(), frameSize.height());
    // Shows that the comparison with the frame size means something: the fixture's own image has
    // another width, so the stacked one must come from the live view.
    EXPECT_NE(frameSize.width(), view.image.GetWidth());

    // With the pane open these keys are accepted as well, so they go no further, but the stack
    // stays as it is.
    for (int key : {Qt::Key_Left, Qt::Key_Delete, Qt::Key_A})
        EXPECT_TRUE(press(key)) << key;
    EXPECT_EQ(multifocus->GetBuilder().GetStackCount(), 1);

    // Lets the camera give the answer it holds back before the next frame is stacked.
    camera->ReleaseAnswer();
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_EQ(multifocus->GetBuilder().GetStackCount(), 2);
    EXPECT_EQ(liveView.IsLive(), 1);

    // The same command closes the pane again; the two stacked frames remain, and Space adds no
    // third.
    ASSERT_TRUE(run(40598));
    ASSERT_FALSE(paneOpen(4008));
    press(Qt::Key_Space);
    EXPECT_EQ(multifocus->GetBuilder().GetStackCount(), 2);
    // Done while the live view still exists, as the frame and its multifocus window live on until
    // TearDown.
    multifocus->SetViewProvider({});
    app.machines->Deselect();
}

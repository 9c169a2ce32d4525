// What the operator sees of a few dialogs and of the start: the second point count's dialog, which
// must show its values however small it was left; Enter in "Select pattern" after adding a pattern;
// and an image given on the command line, shown frozen once the microscope has started.

#include "ImageCommandsFixture.h"

#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/util/RetCode.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/Measdoc.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using namespace imagecommands;

QDialog *shownDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

class OperatorScreensTest : public ImageCommandsTest
{
};

} // namespace

// A point-count dialog left small (as the first field's dialog was saved) reopens on the second field,
// the first with a standard deviation, no smaller than its layout, every value readable.
TEST_F(OperatorScreensTest, TheSecondPointCountShowsEveryValueWhateverSizeWasStored)
{
    ASSERT_TRUE(SaveWndRectToRegistry(QRect(40, 40, 230, 120), QStringLiteral("PointCountDlg")));
    for (int field = 1; field <= 2; ++field) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(run(41042)); // Point counting
        QDialog *dialog = shownDialog(QStringLiteral("CPointCountDlg"));
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        EXPECT_GE(dialog->width(), dialog->minimumSizeHint().width());
        EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height());
        for (QLineEdit *value : dialog->findChildren<QLineEdit *>()) {
            EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()) + 4)
                << value->objectName().toStdString() << " shows \"" << value->text().toStdString() << "\"";
        }
        if (field == 2) {
            auto *deviation = dialog->findChild<QLineEdit *>(QStringLiteral("StandardDeviation"));
            ASSERT_NE(deviation, nullptr);
            EXPECT_NE(deviation->text(), QStringLiteral("-")) << "two fields give a deviation";
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Ready")), Qt::LeftButton);
    }
}

// Enter in "Select pattern" after a pattern was added takes the dialog's OK, not "Add..." again.
TEST_F(OperatorScreensTest, EnterAfterAddingAPatternTakesTheSelection)
{
    CStagePatterns &patterns = frame->GetStagePatterns();
    const int before = patterns.GetList().GetCount();
    bool acceptedByEnter = false;
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Rejected, [&](QDialog &select) {
        auto *add = select.findChild<QPushButton *>(QStringLiteral("add"));
        ASSERT_NE(add, nullptr);
        prompts.expectDialog(QStringLiteral("CEditPatternDialog"), QDialog::Accepted, [](QDialog &edit) {
            edit.findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("Three across"));
        });
        add->setFocus();
        QTest::mouseClick(add, Qt::LeftButton); // the editor opens and is taken with OK
        QTest::keyClick(&select, Qt::Key_Return);
        acceptedByEnter = select.result() == QDialog::Accepted && !select.isVisible();
    });
    ASSERT_TRUE(run(41018)); // Stage > Edit stage patterns
    EXPECT_TRUE(acceptedByEnter) << "Enter pressed OK";
    EXPECT_TRUE(prompts.allConsumed()) << "and did not open the editor again";
    ASSERT_EQ(patterns.GetList().GetCount(), before + 1);
    const std::optional<services::StagePattern> current = frame->GetCurrentStagePattern();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->name, QStringLiteral("Three across"));
}

namespace {

// The program started with arguments, its simulated microscope answering only when the test lets it.
class StartFileTest : public ::testing::Test
{
protected:
    void start(const QStringList &arguments)
    {
        app.SetStartArguments(arguments);
        ASSERT_TRUE(app.InitInstance());
        frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { app.ExitInstance(); }

    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    CMainFrame *frame = nullptr;
};

} // namespace

// An image given on the command line is what the operator sees when the start ends: frozen, not
// replaced by the microscope's live video that starts meanwhile.
TEST_F(StartFileTest, AnImageOnTheCommandLineIsShownFrozenWhenTheStartEnds)
{
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("start.png"));
    const CImageInfo image = sampleImage(120, 90);
    ASSERT_TRUE(int(image.SaveImage(path, 100, 0)));

    start({path});
    CLumaxisView *view = frame->GetActiveLumaxisView();
    ASSERT_NE(view, nullptr);
    auto *microscope = dynamic_cast<CSimulatedMicroscope *>(app.GetMachineList()->GetMachine(0));
    ASSERT_NE(microscope, nullptr);
    // The camera hands over a frame only when the test lets it, so no frame comes or fails to come by
    // the clock.
    CSimulatedCamera *camera = microscope->GetCamera();
    camera->HoldAnswers(true);
    // The microscope answers its start after the program's own start has returned, as a real one does.
    platform::MessageHub::instance().runUntilIdle(1000);
    EXPECT_EQ(frame->GetInputDeviceState(), CInputDeviceSequencer::Idle) << "the devices have started";
    ASSERT_EQ(GetCurrentInputDevice(), microscope);
    // Every frame the live video asked for is handed over now.
    for (int frames = 0; frames < 3 && camera->ReleaseAnswer(); ++frames)
        platform::MessageHub::instance().runUntilIdle(1000);

    EXPECT_FALSE(camera->IsLive()) << "the live video ended for the file";
    EXPECT_TRUE(view->IsFrozen());
    ASSERT_EQ(view->GetImage()->GetWidth(), 120);
    EXPECT_TRUE(samePixels(*view->GetImage(), image)) << "the file, not the live video";
    EXPECT_FALSE(view->GetImageCaption().startsWith(QStringLiteral("Live"))) << view->GetImageCaption().toStdString();

    // The hand-over works: live again, the camera's next frame is what a freeze keeps.
    ASSERT_TRUE(frame->GetCommandRouter().route(40399)); // Freeze/Live
    ASSERT_TRUE(camera->ReleaseAnswer()) << "the live video asks for a frame";
    platform::MessageHub::instance().runUntilIdle(1000);
    ASSERT_TRUE(frame->GetCommandRouter().route(40399));
    EXPECT_EQ(view->GetImage()->GetWidth(), camera->GetFrameSize().width());
}

namespace {

// How the main window comes up at a first start (no saved layout).
enum class FirstWindow {
    Maximised,     // as a first start shows it
    Normal,        // a stored normal window at its first size, or a desktop that does not maximise it
    StoredAsWide,  // a stored normal place as wide as the screen, set before the window is shown
};

// At the first start the Database Explorer and the Image Explorer leave the image at least half of the
// window's width, however the window comes up. CTest runs these on screens of 1280 x 800 and
// 1600 x 1000 (tests/app/screens).
void expectFirstStartLeavesTheImageHalfTheWidth(FirstWindow how)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.width() < 1024)
        GTEST_SKIP() << "a screen narrower than an operator's: the panes' least widths take more than half";
    SCOPED_TRACE(QStringLiteral("screen %1 x %2").arg(screen.width()).arg(screen.height()).toStdString());
    if (how != FirstWindow::Maximised)
        platform::ProfileStore::instance().writeInt(QStringLiteral("CMainFrame"), QStringLiteral("showCmd"), 1);
    if (how == FirstWindow::StoredAsWide) {
        ASSERT_TRUE(SaveWndRectToRegistry(screen, QStringLiteral("CMainFrame")));
    }
    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(frame->isMaximized(), how == FirstWindow::Maximised);
    if (how == FirstWindow::StoredAsWide) {
        EXPECT_EQ(frame->width(), screen.width());
    }
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::CaseSearch));
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::ImageExplorer));
    QWidget *image = frame->centralWidget();
    ASSERT_NE(image, nullptr);
    EXPECT_LE(frame->width(), screen.width());
    EXPECT_GE(2 * image->width(), frame->width()) << "image " << image->width() << " of " << frame->width();
    // Each pane keeps a useful width.
    for (int id : {panes::CaseSearch, panes::ImageExplorer})
        EXPECT_GE(frame->GetPanes().Pane(id)->width(), std::min(200, screen.width() / 6)) << id;
    app.ExitInstance();
}

} // namespace

TEST(FirstStartScreen, TheOpenPanesLeaveTheImageHalfTheWidth)
{
    expectFirstStartLeavesTheImageHalfTheWidth(FirstWindow::Maximised);
}

TEST(FirstStartScreen, TheOpenPanesLeaveTheImageHalfTheWidthOfANormalWindow)
{
    expectFirstStartLeavesTheImageHalfTheWidth(FirstWindow::Normal);
}

TEST(FirstStartScreen, TheOpenPanesLeaveTheImageHalfTheWidthOfAWindowPlacedAsWideAsTheScreen)
{
    expectFirstStartLeavesTheImageHalfTheWidth(FirstWindow::StoredAsWide);
}

namespace {

// The program as the operator starts and ends it, its simulated microscope live: the camera hands
// over a frame only when the test lets it, so what the view shows does not depend on the clock.
class OperatorRun
{
public:
    OperatorRun()
    {
        started = app.InitInstance();
        frame = started ? app.GetMainFrame() : nullptr;
        view = frame ? frame->GetActiveLumaxisView() : nullptr;
        auto *microscope = started ? dynamic_cast<CSimulatedMicroscope *>(app.GetMachineList()->GetMachine(0)) : nullptr;
        camera = microscope ? microscope->GetCamera() : nullptr;
        if (camera)
            camera->HoldAnswers(true);
        // The microscope starts after the program's start has returned, and its live video begins.
        platform::MessageHub::instance().runUntilIdle(1000);
        settle();
    }
    ~OperatorRun()
    {
        if (started)
            app.ExitInstance();
    }
    // The window closed as the operator closes it: the layout is saved for the next start.
    void close()
    {
        frame->close();
        settle();
    }
    // The camera's next live frame arrives.
    void deliverFrame()
    {
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->ReleaseAnswer());
        platform::MessageHub::instance().runUntilIdle(1000);
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    bool started = false;
    CMainFrame *frame = nullptr;
    CLumaxisView *view = nullptr;
    CSimulatedCamera *camera = nullptr;
};

// The screens the operators have: tests/app/screens runs these on 1280 x 800 and 1600 x 1000.
bool operatorScreen()
{
    return QGuiApplication::primaryScreen()->availableGeometry().width() >= 1024;
}

// The image view has its room, as the window system places the window and the view in it: at least
// half of the window's width and most of its height, and the image is shown whole (fitted to the
// view as it is now).
void expectTheImageHasItsRoom(const CMainFrame &frame, CLumaxisView &view)
{
    const QRect window = frame.geometry();
    const QRect shown(view.mapTo(&frame, QPoint(0, 0)), view.size());
    SCOPED_TRACE(QStringLiteral("window %1 x %2, image view %3 x %4 at %5, %6")
                     .arg(window.width()).arg(window.height()).arg(shown.width()).arg(shown.height())
                     .arg(shown.x()).arg(shown.y()).toStdString());
    EXPECT_GE(2 * shown.width(), window.width()) << "half the window's width";
    EXPECT_GE(10 * shown.height(), 6 * window.height()) << "most of its height";
    const QSize image = view.GetDisplaySize();
    ASSERT_FALSE(image.isEmpty());
    const double fitted = std::min(double(shown.width()) / image.width(), double(shown.height()) / image.height());
    EXPECT_NEAR(view.GetZoom(), fitted, 1e-9) << "the whole image, as large as the view allows";
}

// The widths of the open panes in sight.
QMap<int, int> paneWidths(const CMainFrame &frame)
{
    QMap<int, int> widths;
    for (int id : {panes::CaseSearch, panes::Results, panes::ImageExplorer}) {
        // A pane behind another's tab is out of sight (left of and above the window).
        const QDockWidget *pane = frame.GetPanes().Pane(id);
        if (frame.GetPanes().IsOpen(id) && pane->x() >= 0)
            widths.insert(id, pane->width());
    }
    return widths;
}

} // namespace

// Start, close, start: the second start shows the panes as the first left them (the Measurement
// Results pane the operator opened included), with their widths, and the live image keeps its room
// and is shown whole.
TEST(StartAgainScreen, TheSecondStartKeepsTheLayoutAndTheImageItsRoom)
{
    if (!operatorScreen())
        GTEST_SKIP() << "a screen narrower than an operator's";
    QMap<int, int> widths;
    {
        OperatorRun first;
        ASSERT_TRUE(first.started);
        ASSERT_NE(first.view, nullptr);
        EXPECT_TRUE(first.view->IsLive());
        ASSERT_TRUE(first.frame->ExecuteCommand(40395)); // View > results window
        OperatorRun::settle();
        ASSERT_TRUE(first.frame->GetPanes().IsOpen(panes::Results));
        expectTheImageHasItsRoom(*first.frame, *first.view);
        widths = paneWidths(*first.frame);
        first.close();
    }
    ASSERT_FALSE(platform::ProfileStore::instance().readBinary(QStringLiteral("DockingPane2024Layout"), QStringLiteral("State")).isEmpty())
        << "the first start left its layout";

    OperatorRun second;
    ASSERT_TRUE(second.started);
    ASSERT_NE(second.view, nullptr);
    EXPECT_TRUE(second.frame->isMaximized());
    EXPECT_TRUE(second.frame->GetPanes().IsOpen(panes::Results)) << "the layout the first start left";
    expectTheImageHasItsRoom(*second.frame, *second.view);
    const QMap<int, int> again = paneWidths(*second.frame);
    ASSERT_EQ(again.keys(), widths.keys());
    for (int id : widths.keys())
        EXPECT_NEAR(again.value(id), widths.value(id), 4) << "pane " << id << " as the operator left it";
}

// A layout that gives the panes nearly the whole window (left so in an earlier run) does not take the
// image's room at the next start; a splitter the operator drags himself in this run stays where he
// puts it, also when the window changes size afterwards.
TEST(StartAgainScreen, ARestoredLayoutNeverTakesTheImagesRoomButTheOperatorsDragDoes)
{
    if (!operatorScreen())
        GTEST_SKIP() << "a screen narrower than an operator's";
    {
        OperatorRun first;
        ASSERT_TRUE(first.started);
        QDockWidget *search = first.frame->GetPanes().Pane(panes::CaseSearch);
        QDockWidget *explorer = first.frame->GetPanes().Pane(panes::ImageExplorer);
        const int wide = first.frame->width() * 4 / 10;
        search->widget()->setMinimumWidth(0);
        explorer->widget()->setMinimumWidth(0);
        first.frame->resizeDocks({search, explorer}, {wide, wide}, Qt::Horizontal);
        OperatorRun::settle();
        ASSERT_LT(2 * first.view->width(), first.frame->width()) << "the layout to be saved leaves the image less than half";
        first.close();
    }
    OperatorRun second;
    ASSERT_TRUE(second.started);
    expectTheImageHasItsRoom(*second.frame, *second.view);

    // The operator drags the splitter right of the Database Explorer well into the image.
    CMainFrame &frame = *second.frame;
    const QRect search = frame.GetPanes().Pane(panes::CaseSearch)->geometry();
    const QPoint grip((search.right() + second.view->mapTo(&frame, QPoint(0, 0)).x()) / 2, search.center().y());
    const int imageBefore = second.view->width();
    QTest::mousePress(&frame, Qt::LeftButton, {}, grip);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&frame, grip + QPoint(step * imageBefore / 15, 0));
        OperatorRun::settle(); // the window moves its splitters on the next turn of the event loop
    }
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, grip + QPoint(10 * imageBefore / 15, 0));
    OperatorRun::settle();
    ASSERT_TRUE(frame.GetPanes().OperatorSizedPanes());
    ASSERT_LT(2 * second.view->width(), frame.width()) << "the drag took the image's room";
    const int dragged = frame.GetPanes().Pane(panes::CaseSearch)->width();
    frame.showNormal();
    frame.resize(frame.width() - 40, frame.height());
    OperatorRun::settle();
    EXPECT_EQ(frame.GetPanes().Pane(panes::CaseSearch)->width(), dragged) << "the operator's width stays";
}

// With the Measurement Results pane open, the spreadsheet mode tiles the main window to 70 % of the
// screen: the image keeps its room and is shown whole, and a Length drawn where the image is lands
// in the image, its value in the sheet.
TEST(StartAgainScreen, TheSheetModesTilingLeavesTheImageItsRoom)
{
    if (!operatorScreen())
        GTEST_SKIP() << "a screen narrower than an operator's";
    OperatorRun run;
    ASSERT_TRUE(run.started);
    CMainFrame &frame = *run.frame;
    ASSERT_TRUE(frame.ExecuteCommand(40395)); // results window
    run.deliverFrame();
    ASSERT_TRUE(frame.ExecuteCommand(40399)); // freeze: the Length measures the frozen frame
    OperatorRun::settle();
    ASSERT_TRUE(frame.GetPanes().IsOpen(panes::Results));
    ASSERT_FALSE(run.view->IsLive());
    expectTheImageHasItsRoom(frame, *run.view);
    const QSize before = run.view->size();
    ASSERT_TRUE(frame.ExecuteCommand(40610)); // Measurements > spreadsheet mode
    OperatorRun::settle();
    const QRect area = frame.screen()->availableGeometry();
    EXPECT_EQ(frame.frameGeometry().width(), area.width() * 70 / 100) << "tiled beside the sheet";
    EXPECT_TRUE(frame.GetPanes().IsOpen(panes::Results));
    EXPECT_NE(run.view->size(), before) << "the view changed size with the window";
    expectTheImageHasItsRoom(frame, *run.view);

    // The operator draws a Length across the middle of the image.
    ASSERT_TRUE(frame.ExecuteCommand(40388));
    const QPoint middle = run.view->mapTo(&frame, run.view->rect().center());
    QWidget *under = frame.childAt(middle);
    ASSERT_EQ(under, run.view) << "the image is where the operator aims, not " << (under ? qPrintable(under->objectName()) : "nothing");
    const QPoint from = middle - run.view->mapTo(&frame, QPoint(0, 0)) - QPoint(40, 0);
    QTest::mousePress(run.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(run.view, from + QPoint(80, 0));
    QTest::mouseRelease(run.view, Qt::LeftButton, {}, from + QPoint(80, 0));
    CMeasureDoc *document = frame.GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetMeasureList().size(), 1u);
    ASSERT_TRUE(frame.ExecuteCommand(40610)); // the mode off: the window back as it was
    OperatorRun::settle();
    // The sheet with the Length stays open on its own; closing the program asks about it.
    run.prompts.expectMessage(QStringLiteral("not saved"), platform::Prompts::Button::No);
    run.close();
}

// The overview, the counting panel and the grid's window open over the image, inside the main window,
// at the first start and at the next (whose saved places come from a run in which they never showed).
TEST(StartAgainScreen, FloatingWindowsOpenOverTheImage)
{
    if (!operatorScreen())
        GTEST_SKIP() << "a screen narrower than an operator's";
    {
        OperatorRun quiet; // neither window shows in this run
        ASSERT_TRUE(quiet.started);
        quiet.close();
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        OperatorRun run;
        ASSERT_TRUE(run.started);
        CMainFrame &frame = *run.frame;
        const QRect image(run.view->mapToGlobal(QPoint(0, 0)), run.view->size());
        ASSERT_TRUE(frame.ExecuteCommand(40399)); // freeze
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(frame.ExecuteCommand(40281)); // zoom in until the overview shows
        OperatorRun::settle();
        QWidget *overview = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("COverviewDlg") && widget->isVisible())
                overview = widget;
        }
        ASSERT_NE(overview, nullptr);
        EXPECT_TRUE(image.contains(overview->frameGeometry()))
            << "overview at " << overview->frameGeometry().x() << ", " << overview->frameGeometry().y();
        ASSERT_TRUE(frame.ExecuteCommand(40392)); // count objects
        OperatorRun::settle();
        QDialog *panel = shownDialog(QStringLiteral("CCountObjectsWnd"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(frame.frameGeometry().contains(panel->frameGeometry()))
            << "panel at " << panel->frameGeometry().x() << ", " << panel->frameGeometry().y();
        EXPECT_TRUE(image.intersects(panel->frameGeometry()));
        ASSERT_TRUE(frame.ExecuteCommand(40392)); // the count ends
        ASSERT_TRUE(frame.ExecuteCommand(40167)); // a square net grid, with its window
        OperatorRun::settle();
        QDialog *grid = shownDialog(QStringLiteral("CSetRectangleNetGrid"));
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(frame.frameGeometry().contains(grid->frameGeometry()))
            << "grid window at " << grid->frameGeometry().x() << ", " << grid->frameGeometry().y();
        ASSERT_TRUE(frame.ExecuteCommand(40167)); // the grid off
        run.close();
    }
}

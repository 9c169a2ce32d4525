// What the operator sees of a few dialogs and of the start: the second point count's dialog, which
// must show its values however small it was left; Enter in "Select pattern" after adding a pattern;
// and an image given on the command line, shown frozen once the microscope has started.

#include "ImageCommandsFixture.h"

#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/DockingPanes.h"
#include "app/start/Lumaxis.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/util/RetCode.h"
#include "libs/util/widgets/WndPos.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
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

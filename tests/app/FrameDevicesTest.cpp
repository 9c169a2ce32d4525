// The input devices as the operator meets them: the program starts with the simulated microscope,
// its menus, the status-bar popups, the keys through the main window and the routines' stage
// messages.
#include "acquisition/InputDeviceSequencer.h"
#include "acquisition/MultifocusXTPFrameWnd.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "measure/Measdoc.h"
#include "routine/editor/StagePatterns.h"
#include "platform/CommandRegistry.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Seq = CInputDeviceSequencer;

// A routine's step list: it writes down the answers it gets.
class StepList : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        answers << QStringLiteral("%1(%2,%3)")
                       .arg(platform::MessageHub::instance().messageName(message.id))
                       .arg(message.wParam.toInteger())
                       .arg(message.lParam.toInteger());
        return 0;
    }
    QStringList answers;
};

// The program started as the operator starts it, with its built-in simulated microscope; the device's
// answers and the camera's frames are held, so the test lets each one go.
class FrameDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.InitInstance());
        frame = app.GetMainFrame();
        microscope = dynamic_cast<CSimulatedMicroscope *>(app.GetMachineList()->GetMachine(0));
        ASSERT_NE(microscope, nullptr);
        camera = microscope->GetCamera();
        camera->HoldAnswers(true);
        microscope->Answers().hold(true);
        microscope->SetClock([this] { return clock; });
        // The device answered its start; the sequencer selects it.
        hub().runUntilIdle(100);
        ASSERT_EQ(frame->GetInputDeviceState(), Seq::Idle);
        ASSERT_EQ(GetCurrentInputDevice(), microscope);
    }
    void TearDown() override { app.ExitInstance(); }

    static platform::MessageHub &hub() { return platform::MessageHub::instance(); }
    platform::CommandRegistry &registry() { return frame->GetCommandRegistry(); }

    // Every answer the device has, one after the other, with all the time the work takes.
    void runDevice()
    {
        for (int i = 0; i < 20; ++i) {
            hub().runUntilIdle(100);
            clock += 60000;
            if (!microscope->Answers().releaseOne())
                break;
        }
        hub().runUntilIdle(100);
    }

    QMenu *topMenu(const QString &title)
    {
        for (QAction *action : frame->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }
    // The command ids of a menu and its submenus, in order; "|" for a separator, "[" and "]" around
    // a submenu; "*" after a ticked item.
    QStringList ids(QMenu *menu)
    {
        QStringList result;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                result << QStringLiteral("|");
            else if (action->menu())
                result << QStringLiteral("[") << ids(action->menu()) << QStringLiteral("]");
            else
                result << QString::number(registry().commandId(action)) + (action->isChecked() ? QStringLiteral("*") : QString());
        }
        return result;
    }

    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    CMainFrame *frame = nullptr;
    CSimulatedMicroscope *microscope = nullptr;
    CSimulatedCamera *camera = nullptr;
    qint64 clock = 0;
};

} // namespace

// Started with the simulated microscope, the menu bar holds the Input device and Stage menus, the
// device's own items among them, and the device calibrations are reached from the menu.
TEST_F(FrameDevicesTest, TheMenuBarHoldsTheDeviceMenusWithTheDevicesItems)
{
    QStringList titles;
    for (QAction *action : frame->menuBar()->actions())
        titles << action->text();
    ASSERT_EQ(titles.size(), 12);
    EXPECT_EQ(titles.mid(7, 3).join(QLatin1Char(',')), QStringLiteral("&Bitplanes,In&put device,&Stage"));

    QMenu *device = topMenu(QStringLiteral("In&put device"));
    ASSERT_NE(device, nullptr);
    registry().updateActions();
    EXPECT_EQ(ids(device).join(QLatin1Char(' ')),
              QStringLiteral("40562* | 45003 [ 45022* 45023 ] 45004 45021* 45009 45000 | 45001 | "
                             "45043 45044* 45045 45046 45047 45007 45002 | [ 45085* 45086 45087 ] 45106"));
    QMenu *stage = topMenu(QStringLiteral("&Stage"));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(ids(stage).join(QLatin1Char(' ')), QStringLiteral("41018 41035 41039 41034"));

    for (int id : {45002, 45106, 45007})
        EXPECT_TRUE(registry().action(id)->isEnabled()) << id;

    // The X/Y ratio calibration from its menu item: the live frame is frozen and the tool starts.
    ASSERT_TRUE(camera->ReleaseAnswer());
    for (QAction *action : device->actions()) {
        if (registry().commandId(action) == 45007)
            action->trigger();
    }
    EXPECT_FALSE(camera->IsLive());
    EXPECT_EQ(app.GetDocument()->GetTool(), CMeasureDoc::ToolXYRatioDevice);
}

// The Stage menu with the simulated microscope, drawn offscreen: its commands are enabled, the next
// position only once a start position and a pattern are there.
TEST_F(FrameDevicesTest, StageMenuScreenshot)
{
    QMenu *stage = topMenu(QStringLiteral("&Stage"));
    ASSERT_NE(stage, nullptr);
    registry().updateActions();
    stage->popup(frame->mapToGlobal(QPoint(100, 40)));
    QTest::qWait(0);
    const QImage shot = stage->grab().toImage();
    stage->hide();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(shot.height(), 4 * stage->fontMetrics().height());
    EXPECT_TRUE(shot.save(QDir(testenv::scratchDir()).filePath(QStringLiteral("stage-menu.png"))));

    QStringList states;
    for (QAction *action : stage->actions())
        states << QStringLiteral("%1 %2").arg(action->text(), action->isEnabled() ? "on" : "off");
    EXPECT_EQ(states, (QStringList{"Edit stage patterns on", "Set start position on", "Go to start position on",
                                   "Move stage to next  position off"}));
}

// A click on the objective pane opens the objectives' popup; choosing one turns the turret.
TEST_F(FrameDevicesTest, StatusBarPanesOpenTheDevicePopups)
{
    CLumaxisStatusBar *bar = frame->GetStatusBar();
    const auto click = [&](int paneId) {
        const QLabel *pane = bar->GetIndicator(paneId);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, pane->geometry().center());
        return frame->GetDevicePopup();
    };
    QMenu *popup = click(40003);
    ASSERT_NE(popup, nullptr);
    QStringList texts;
    for (QAction *action : popup->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"5x", "10x", "20x", "50x", "100x"}));
    EXPECT_FALSE(popup->actions().at(0)->icon().isNull()) << "the objective's colour ring";

    popup->actions().at(2)->trigger();
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::ObjectiveClaim);
    runDevice();
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    EXPECT_EQ(microscope->GetCurrentObjective(), 2);

    popup = click(40119);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_EQ(popup->actions().at(0)->text(), QStringLiteral("1.0x (Default)"));
    EXPECT_TRUE(popup->actions().at(0)->isChecked());
    EXPECT_EQ(popup->actions().at(2)->text(), QStringLiteral("2.5x (Uncalibrated)"));

    popup = click(40241);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 1);
    EXPECT_EQ(popup->actions().at(0)->text(), QStringLiteral("Simulated microscope"));
    EXPECT_TRUE(popup->actions().at(0)->isChecked());
}

// Arrow and focus keys through the main window's key handling jog the stage and drive the focus
// for as long as they are held; Num+ steps the objective.
TEST_F(FrameDevicesTest, KeysThroughTheMainWindowMoveTheStage)
{
    QWidget *view = frame->centralWidget();
    double x0 = 0, y0 = 0, z0 = 0;
    microscope->ReadPosition(x0, y0, z0);

    QTest::keyPress(view, Qt::Key_Right);
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::JogClaim);
    microscope->Answers().releaseOne(); // claimed
    hub().runUntilIdle(10);
    microscope->Answers().releaseOne(); // jogging
    hub().runUntilIdle(10);
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Jogging);
    clock += 1000;
    QTest::keyRelease(view, Qt::Key_Right);
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::JogStopping);
    runDevice();
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_NEAR(x - x0, microscope->JogSpeed(), 1e-9) << "a second of jogging to the right";
    EXPECT_DOUBLE_EQ(y, y0);

    QTest::keyPress(view, Qt::Key_PageUp);
    microscope->Answers().releaseOne();
    hub().runUntilIdle(10);
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::FocusDriving);
    clock += 500;
    QTest::keyRelease(view, Qt::Key_PageUp);
    runDevice();
    microscope->ReadPosition(x, y, z);
    EXPECT_NEAR(z - z0, 0.5 * microscope->FocusSpeed(), 1e-9) << "half a second of focus upwards";

    QTest::keyPress(view, Qt::Key_Plus, Qt::KeypadModifier);
    runDevice();
    EXPECT_EQ(microscope->GetCurrentObjective(), 2);
}

// The routines' stage messages posted to the main window are answered to the step list.
TEST_F(FrameDevicesTest, StageMessagesOfRoutinesAreAnswered)
{
    namespace mf = platform::messages::mainFrame;
    StepList steps;
    const auto post = [&](const char *name) {
        hub().post(frame->handle(), hub().registerMessage(QString::fromLatin1(name)), steps.handle(), qint64(0));
        runDevice();
    };
    post(mf::StageCmdSetStartPosition);
    EXPECT_EQ(steps.answers, QStringList{"CmdCompleted(1,1)"});
    EXPECT_TRUE(frame->GetDeviceSequencer().IsStartMarked());
    EXPECT_FALSE(frame->GetCommandRouter().update(41034).enabled) << "no pattern selected";

    camera->SpecimenPixels();
    microscope->Stage().SetZ(microscope->GetFocusPlane() + 0.03, clock);
    post(mf::StageCmdAutofocus);
    EXPECT_EQ(steps.answers.last(), QStringLiteral("CmdCompleted(1,1)"));
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_LE(std::abs(z - microscope->GetFocusPlane()), CSimulatedMicroscope::AutofocusFineStep + 1e-9);

    prompts.expectMessage(QStringLiteral("No pattern selected!"));
    post(mf::StageCmdGoToNextPosition);
    EXPECT_EQ(steps.answers.last(), QStringLiteral("CmdCompleted(1,1)"));
}

// The pattern walk of a routine through the main window: a pattern of 3 x 2 fields 0.5 mm and
// 0.25 mm apart is current, the start is set at (10, 20); five moves to the next position go row by
// row and the fifth reports the last position; back at the start the counter is 0 again.
TEST_F(FrameDevicesTest, ARoutineWalksTheCurrentPatternFromTheStartPosition)
{
    namespace mf = platform::messages::mainFrame;
    auto pattern = std::make_unique<CPatternObject>();
    pattern->m_strName = QStringLiteral("Grid");
    pattern->m_nFieldsAcross = 3;
    pattern->m_nFieldsDown = 2;
    pattern->m_dDistanceX = 0.5;
    pattern->m_dDistanceY = 0.25;
    CStagePatterns &patterns = frame->GetStagePatterns();
    patterns.SetCurrentPattern(patterns.GetList().AddTail(std::move(pattern)));

    CSimulatedStage::Position start = microscope->Stage().GetPosition(clock);
    start.x = 10.0;
    start.y = 20.0;
    microscope->Stage().SetPosition(start, clock);
    StepList steps;
    const auto post = [&](const char *name) {
        hub().post(frame->handle(), hub().registerMessage(QString::fromLatin1(name)), steps.handle(), qint64(0));
        runDevice();
    };
    post(mf::StageCmdSetStartPosition);
    registry().updateActions();
    EXPECT_TRUE(registry().action(41034)->isEnabled()) << "a start position and a pattern";

    const double expected[5][2] = {{10.5, 20}, {11, 20}, {10, 20.25}, {10.5, 20.25}, {11, 20.25}};
    for (int i = 0; i < 5; ++i) {
        post(mf::StageCmdGoToNextPosition);
        double x = 0, y = 0, z = 0;
        microscope->ReadPosition(x, y, z);
        EXPECT_NEAR(x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(y, expected[i][1], 1e-9) << i;
        EXPECT_EQ(steps.answers.last(), i == 4 ? QStringLiteral("CmdCompleted(1,1)") : QStringLiteral("CmdCompleted(1,0)")) << i;
        EXPECT_EQ(frame->GetPatternPositionCounter(), i + 1);
    }
    post(mf::StageCmdGoToStartPosition);
    EXPECT_EQ(steps.answers.last(), QStringLiteral("CmdCompleted(0,0)"));
    EXPECT_EQ(frame->GetPatternPositionCounter(), 0);
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_NEAR(x, 10.0, 1e-9);
    EXPECT_NEAR(y, 20.0, 1e-9);
}

// Space with the multifocus pane open adds the live frame to the stack, once, and the view is live
// again; the arrows then do not jog.
TEST_F(FrameDevicesTest, SpaceWithTheMultifocusPaneOpenStacksTheLiveFrame)
{
    ASSERT_TRUE(camera->ReleaseAnswer()); // the first live frame
    frame->GetPanes().Show(panes::Multifocus);
    ASSERT_TRUE(frame->GetPanes().IsOpen(panes::Multifocus));
    QWidget *view = frame->centralWidget();
    QTest::keyPress(view, Qt::Key_Space);
    QTest::keyRelease(view, Qt::Key_Space);
    ASSERT_NE(frame->GetMultifocusFrame(), nullptr);
    EXPECT_NE(frame->GetMultifocusFrame()->GetImage(0), nullptr);
    EXPECT_EQ(frame->GetMultifocusFrame()->GetImage(1), nullptr);
    EXPECT_TRUE(camera->IsLive());
    QTest::keyPress(view, Qt::Key_Right);
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
}

// The input devices as the operator meets them: the program starts with the simulated microscope,
// its menus, the status-bar popups, the keys through the main window and the routines' stage
// messages.
#include "acquisition/InputDeviceSequencer.h"
#include "acquisition/MontageWnd.h"
#include "acquisition/MontageXTPFrameWnd.h"
#include "acquisition/MultifocusXTPFrameWnd.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "routine/commands/StageSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include "CommaDecimalLocale.h"
#include "ScriptedPromptsGuard.h"
#include "SimulatedProgramFixture.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QThread>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>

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

// The program with its simulated microscope, whose time only the test moves.
class FrameDevicesTest : public SimulatedProgramTest
{
protected:
    FrameDevicesTest()
        : SimulatedProgramTest(true)
    {
    }

    platform::CommandRegistry &registry() { return frame->GetCommandRegistry(); }

    // Every answer the device has, one after the other, with all the time the work takes; and the
    // camera's frame when a job waits for one exposed where the stage stopped.
    void runDevice()
    {
        for (int i = 0; i < 20; ++i) {
            hub().runUntilIdle(100);
            clock += 60000;
            if (microscope->Answers().releaseOne())
                continue;
            if (!frame->GetDeviceSequencer().IsWaitingForFrame() || !camera->ReleaseAnswer())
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

};

} // namespace

// The live camera renders frames only while a window shows them: the main window minimised, its view
// tells the camera that nobody sees them; restored, it sees them again.
TEST_F(FrameDevicesTest, AMinimisedMainWindowTellsTheCameraThatNobodySeesItsFrames)
{
    frame->show();
    QCoreApplication::processEvents();
    ASSERT_NE(frame->GetActiveLumaxisView(), nullptr);
    EXPECT_TRUE(camera->IsShown());
    frame->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(camera->IsShown());
    frame->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(camera->IsShown());
    frame->GetActiveLumaxisView()->hide();
    EXPECT_FALSE(camera->IsShown()) << "the view itself hidden";
}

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

// Video > Set video input format... shows the camera's formats and goes back to live video; File >
// Input devices... closes the device, shows the device list and starts the device again, after which
// the device menus are there again.
TEST_F(FrameDevicesTest, VideoFormatAndInputDevicesFromTheMenus)
{
    ASSERT_TRUE(camera->ReleaseAnswer()); // the start's live video
    registry().updateActions();
    registry().action(40399)->trigger(); // F6: frozen
    ASSERT_FALSE(camera->IsLive());

    QAction *format = registry().action(40422);
    registry().updateActions();
    EXPECT_TRUE(format->isEnabled());
    QStringList offered;
    prompts.expectDialog(QStringLiteral("CVideoFormatDlg"), QDialog::Accepted, [&](QDialog &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("VideoFormats"));
        ASSERT_NE(list, nullptr);
        for (int row = 0; row < list->count(); ++row)
            offered << list->item(row)->text();
        EXPECT_EQ(list->currentRow(), 0);
    });
    format->trigger();
    const QSize frameSize = camera->GetFrameSize();
    EXPECT_EQ(offered, QStringList{QStringLiteral("%1 x %2, 24-bit colour").arg(frameSize.width()).arg(frameSize.height())});
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_TRUE(camera->IsLive()) << "back to live video after the dialog";

    prompts.expectDialog(QStringLiteral("CInputDeviceListPropertiesPage"), QDialog::Rejected);
    registry().updateActions();
    ASSERT_TRUE(registry().action(40928)->isEnabled());
    registry().action(40928)->trigger();
    runDevice();
    EXPECT_TRUE(prompts.allConsumed()) << "the device list was shown";
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    EXPECT_EQ(GetCurrentInputDevice(), microscope);
    EXPECT_NE(topMenu(QStringLiteral("In&put device")), nullptr);
    EXPECT_NE(topMenu(QStringLiteral("&Stage")), nullptr);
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

// A device that was live before a restart of the input devices is live again after it, with the
// calibration of its objective, whether the restart was asked for from the menu or follows a change
// of the microscope's settings; a frozen image stays frozen.
TEST_F(FrameDevicesTest, ARestartBringsALiveDeviceBackLiveWithItsCalibration)
{
    const auto pane = [&](int id) {
        frame->GetStatusBar()->RefreshIndicators();
        return frame->GetStatusBar()->GetIndicator(id)->text();
    };
    CLumaxisView *view = GetActiveImageView();
    ASSERT_NE(view, nullptr);
    const struct {
        const char *name;
        std::function<void()> restart;
    } cases[] = {
        {"Restart input devices", [&] { ASSERT_TRUE(frame->ExecuteCommand(45009)); }},
        {"the microscope's settings changed",
         [&] {
             prompts.expectDialog(QStringLiteral("MicroscopeUnitSettings"), QDialog::Accepted, [](QDialog &dialog) {
                 dialog.findChild<QDoubleSpinBox *>(QStringLiteral("StageSpeed"))->setValue(5.0);
             });
             ASSERT_TRUE(frame->ExecuteCommand(45000));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(camera->ReleaseAnswer()); // a live frame
        ASSERT_TRUE(camera->IsLive());
        ASSERT_EQ(pane(40003), QStringLiteral("M=10x (0.6450 µm/pix)"));
        c.restart();
        runDevice();
        ASSERT_EQ(frame->GetInputDeviceState(), Seq::Idle);
        EXPECT_TRUE(camera->IsLive());
        EXPECT_TRUE(view->IsLive());
        EXPECT_EQ(pane(40241), QStringLiteral("Simulated microscope"));
        EXPECT_EQ(pane(40003), QStringLiteral("M=10x (0.6450 µm/pix)"));
        // The first frame after the restart is calibrated.
        ASSERT_TRUE(camera->ReleaseAnswer());
        ASSERT_TRUE(view->Freeze(1, 0));
        EXPECT_DOUBLE_EQ(view->GetImage()->GetPixelWidth(), 0.645);
        EXPECT_EQ(view->GetImage()->GetUnit(), QStringLiteral("µm"));
        view->Freeze(0);
    }

    // Frozen before the restart: the image stays, frozen.
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(view->Freeze(1, 0));
    const QString frozen = view->GetImage()->GetImageID();
    ASSERT_TRUE(frame->ExecuteCommand(45009));
    runDevice();
    EXPECT_FALSE(camera->IsLive());
    EXPECT_EQ(view->GetImage()->GetImageID(), frozen);
}

// The autofocus step set to focus only beyond a distance from the last focus: the first run focuses;
// a run with the stage 0.3 mm from there keeps the focus as it is (answered at once, focus found);
// further than 0.5 mm away it focuses again. A step set to focus always focuses every time.
TEST_F(FrameDevicesTest, TheAutofocusStepFocusesOnlyBeyondItsDistanceFromTheLastFocus)
{
    camera->SpecimenPixels();
    StepList steps;
    CAutofocusStageCmdObject step;
    step.SetFocusCondition(1, QStringLiteral("0.5"));
    const double plane = microscope->GetFocusPlane();
    const auto runStep = [&](double dx) {
        CSimulatedStage::Position at = microscope->Stage().GetPosition(clock);
        at.x += dx;
        at.z = plane + 0.03; // out of focus
        microscope->Stage().SetPosition(at, clock);
        step.Execute(steps.handle());
        runDevice();
        double x = 0, y = 0, z = 0;
        microscope->ReadPosition(x, y, z);
        return std::abs(z - plane) <= CSimulatedMicroscope::AutofocusFineStep + 1e-9;
    };
    EXPECT_TRUE(runStep(0.0)) << "no focus known yet";
    EXPECT_FALSE(runStep(0.3)) << "0.3 mm from the last focus";
    EXPECT_EQ(steps.answers.last(), QStringLiteral("CmdCompleted(1,1)"));
    EXPECT_TRUE(runStep(0.3)) << "0.6 mm from the last focus";
    EXPECT_FALSE(runStep(-0.2));

    // An objective change forgets where the focus was.
    ASSERT_TRUE(frame->ExecuteCommand(45045));
    runDevice();
    EXPECT_TRUE(runStep(0.0));

    step.SetFocusCondition(0, QStringLiteral("0.5"));
    EXPECT_TRUE(runStep(0.0)) << "always";
    EXPECT_EQ(steps.answers.size(), 6);
    for (const QString &answer : steps.answers)
        EXPECT_EQ(answer, QStringLiteral("CmdCompleted(1,1)"));
}

// A routine of the previous version, saved as it saved it after a German operator typed "0,2" (mm) as
// the distance beyond which its autofocus step focuses again. Run from the routine editor on the
// simulated microscope under German: the first run focuses; with the stage 0.1 mm from there the focus
// is left as it is; 0.3 mm away the step focuses again. (Read as no number, the step focused every
// time.) A distance that means nothing ("0,2 mm") is said when the run starts: No runs nothing, Yes
// runs the routine, whose step then focuses.
TEST_F(FrameDevicesTest, AnAutofocusDistanceAnOlderRoutineKeptInTheOperatorsFormHoldsInItsRun)
{
    CommaDecimalLocale german;
    camera->SpecimenPixels();
    CCommandListCtrl &list = frame->GetRoutineEditor()->GetStepList();
    const double plane = microscope->GetFocusPlane();
    const auto runRoutine = [&](double dx) {
        CSimulatedStage::Position at = microscope->Stage().GetPosition(clock);
        at.x += dx;
        at.z = plane + 0.03; // out of focus
        microscope->Stage().SetPosition(at, clock);
        EXPECT_TRUE(frame->ExecuteCommand(ID_SCRIPT_RUN));
        runDevice();
        EXPECT_FALSE(list.IsRunning());
        double x = 0, y = 0, z = 0;
        microscope->ReadPosition(x, y, z);
        return std::abs(z - plane) <= CSimulatedMicroscope::AutofocusFineStep + 1e-9;
    };

    ASSERT_TRUE(frame->GetRoutineEditor()->OpenRoutine(testenv::fixture(QStringLiteral("routine/previous-version/de_DE/autofocus-1.script"))));
    ASSERT_EQ(list.GetStepCount(), 1);
    auto *focus = dynamic_cast<CAutofocusStageCmdObject *>(list.GetStepAt(0));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDistance(), QStringLiteral("0,2"));
    EXPECT_TRUE(runRoutine(0.0)) << "no focus known yet";
    EXPECT_FALSE(runRoutine(0.1)) << "0.1 mm from the last focus";
    EXPECT_TRUE(runRoutine(0.2)) << "0.3 mm from the last focus";
    EXPECT_TRUE(prompts.allConsumed());

    ASSERT_TRUE(frame->GetRoutineEditor()->OpenRoutine(testenv::fixture(QStringLiteral("routine/previous-version/de_DE/autofocus-2.script"))));
    const QString said = QStringLiteral("Step 1 (Find focus): The autofocus distance \"0,2 mm\" is no positive number");
    prompts.expectMessage(said, platform::Prompts::Button::No).withIcon(platform::Prompts::Icon::Warning);
    EXPECT_FALSE(runRoutine(0.0)) << "not run";
    prompts.expectMessage(said, platform::Prompts::Button::Yes);
    EXPECT_TRUE(runRoutine(0.0)) << "run, and focused";
    EXPECT_TRUE(prompts.allConsumed());
}

// The watchdog of the device sequencer waits for a stage move as long as the stage needs for it: a
// move of 20 mm at 0.1 mm/s takes 200 s, far longer than a silent device is otherwise given.
TEST_F(FrameDevicesTest, TheWatchdogWaitsForALongStageMoveAsLongAsItTakes)
{
    namespace mf = platform::messages::mainFrame;
    auto pattern = std::make_unique<CPatternObject>();
    pattern->m_strName = QStringLiteral("Far");
    pattern->m_nFieldsAcross = 2;
    pattern->m_nFieldsDown = 1;
    pattern->m_nDistanceMode = CPatternObject::DistanceCustom;
    pattern->m_dDistanceX = 20.0;
    CStagePatterns &patterns = frame->GetStagePatterns();
    patterns.SetCurrentPattern(patterns.GetList().AddTail(std::move(pattern)));
    CSimulatedStage::Position start = microscope->Stage().GetPosition(clock);
    start.x = microscope->Stage().GetTravelX().minimum + 1.0;
    microscope->Stage().SetPosition(start, clock);
    microscope->Stage().SetMoveSpeed(0.1);

    StepList steps;
    const auto post = [&](const char *name) {
        hub().post(frame->handle(), hub().registerMessage(QString::fromLatin1(name)), steps.handle(), qint64(0));
        hub().runUntilIdle(100);
    };
    post(mf::StageCmdSetStartPosition);
    post(mf::StageCmdGoToNextPosition);
    ASSERT_TRUE(microscope->Answers().releaseOne()); // claimed: the stage sets off
    hub().runUntilIdle(100);
    CInputDeviceSequencer &sequencer = frame->GetDeviceSequencer();
    ASSERT_EQ(sequencer.GetState(), Seq::NextMoving);
    EXPECT_GT(sequencer.GetWatchdogRemainingMs(), 200000 + sequencer.GetWatchdogBaseMs());
    runDevice();
    EXPECT_EQ(steps.answers.last(), QStringLiteral("CmdCompleted(1,1)"));
    EXPECT_FALSE(sequencer.IsWatchdogActive());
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
    pattern->m_nDistanceMode = CPatternObject::DistanceCustom;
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

// "Go to next position" from the Stage menu with a camera that delivers no frame once the stage has
// arrived: after the time limit the job ends, the device is free again, and a box says where the
// stage stands without a frame and how long the camera was given: three of its 100 ms frames and the
// margin, 0.05 s + 3 x 0.1 s.
TEST_F(FrameDevicesTest, ANextPositionWhoseFrameNeverComesEndsWithABox)
{
    auto pattern = std::make_unique<CPatternObject>();
    pattern->m_strName = QStringLiteral("Row");
    pattern->m_nFieldsAcross = 2;
    pattern->m_nDistanceMode = CPatternObject::DistanceCustom;
    pattern->m_dDistanceX = 0.5;
    CStagePatterns &patterns = frame->GetStagePatterns();
    patterns.SetCurrentPattern(patterns.GetList().AddTail(std::move(pattern)));
    CSimulatedStage::Position start = microscope->Stage().GetPosition(clock);
    start.x = 10.0;
    start.y = 20.0;
    microscope->Stage().SetPosition(start, clock);
    ASSERT_TRUE(frame->ExecuteCommand(41035));
    runDevice();

    CInputDeviceSequencer &sequencer = frame->GetDeviceSequencer();
    sequencer.SetFrameWaitMargin(50);
    camera->SetFrameInterval(100);
    ASSERT_TRUE(frame->ExecuteCommand(41034));
    for (int answer = 0; answer < 2; ++answer) { // claimed, arrived
        clock += 60000;
        ASSERT_TRUE(microscope->Answers().releaseOne());
        hub().runUntilIdle(100);
    }
    ASSERT_TRUE(sequencer.IsWaitingForFrame());
    prompts.expectMessage(QStringLiteral("The camera delivered no frame within 0.35 s after the stage reached position 2 of 2 "
                                         "of the pattern \"Row\" (10.500, 20.000 mm)."));
    QTRY_VERIFY_WITH_TIMEOUT(!sequencer.IsWaitingForFrame(), testenv::kHangGuardMs);
    runDevice(); // released
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    EXPECT_EQ(frame->GetPatternPositionCounter(), 1);
}

// A camera of one frame a minute, the longest interval the simulated microscope keeps: the autofocus
// a routine asks for waits for the frame exposed after the focus was set, however late in the next
// minutes it comes, and ends as done. The camera reports its interval; the limit is three of its
// frames and the margin, 10 s + 3 x 60 s, of which two whole intervals are still left once the
// focus is set. (A fixed limit of 10 s failed every such autofocus.)
TEST_F(FrameDevicesTest, AnAutofocusWaitsForACameraOfOneFrameAMinute)
{
    namespace mf = platform::messages::mainFrame;
    // The microscope's stored line as the device list restores it, with an interval of a minute.
    QString stored = microscope->SaveCalibration();
    ASSERT_TRUE(stored.contains(QStringLiteral(";interval=40"))) << stored.toStdString();
    stored.replace(QStringLiteral(";interval=40"), QStringLiteral(";interval=60000"));
    ASSERT_TRUE(microscope->RestoreCalibration(stored));
    ASSERT_EQ(camera->GetFrameIntervalMs(), 60000);
    camera->SpecimenPixels();
    microscope->Stage().SetZ(microscope->GetFocusPlane() + 0.03, clock);

    StepList steps;
    hub().post(frame->handle(), hub().registerMessage(QString::fromLatin1(mf::StageCmdAutofocus)), steps.handle(), qint64(0));
    hub().runUntilIdle(100);
    CInputDeviceSequencer &sequencer = frame->GetDeviceSequencer();
    // The device's answers, with all the time its work takes, until the focus is set.
    for (int answer = 0; answer < 20 && !sequencer.IsWaitingForFrame(); ++answer) {
        clock += 60000;
        if (!microscope->Answers().releaseOne())
            break;
        hub().runUntilIdle(100);
    }
    ASSERT_TRUE(sequencer.IsWaitingForFrame()) << "the focus is set; the frame exposed after it is due";
    EXPECT_EQ(sequencer.GetFrameWaitMs(), 190000);
    EXPECT_GT(sequencer.GetFrameWaitRemainingMs(), 120000);

    ASSERT_TRUE(camera->ReleaseAnswer()); // the camera's next frame
    runDevice();
    EXPECT_EQ(steps.answers, QStringList{QStringLiteral("CmdCompleted(1,1)")});
    EXPECT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    EXPECT_TRUE(prompts.allConsumed()) << "no box";
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_LE(std::abs(z - microscope->GetFocusPlane()), CSimulatedMicroscope::AutofocusFineStep + 1e-9);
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

namespace {

// Mean absolute difference of two colour images of one size, in grey levels; only where the mask
// is set when one is given.
double meanDifference(const cv::Mat &a, const cv::Mat &b, const cv::Mat &mask = cv::Mat())
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference, mask);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

} // namespace

// The focus turned with Page Up and let go; as soon as the device is free again the multifocus pane
// is opened and Space pressed: the stack takes a frame exposed where the focus stopped, not the one
// the camera took while the focus was still moving.
TEST_F(FrameDevicesTest, SpaceAfterAFocusDriveStacksAFrameTakenWhereTheFocusStopped)
{
    ASSERT_TRUE(camera->ReleaseAnswer()); // the first live frame
    QWidget *view = frame->centralWidget();
    QTest::keyPress(view, Qt::Key_PageUp);
    ASSERT_TRUE(microscope->Answers().releaseOne()); // claimed: the focus drive starts
    hub().runUntilIdle(10);
    ASSERT_EQ(frame->GetInputDeviceState(), Seq::FocusDriving);
    clock += 250;
    ASSERT_TRUE(camera->ReleaseAnswer()); // a frame on the way, 5 µm up
    const cv::Mat onTheWay = camera->GetLiveFrame()->mat().clone();
    clock += 250;
    QTest::keyRelease(view, Qt::Key_PageUp);
    runDevice();
    ASSERT_EQ(frame->GetInputDeviceState(), Seq::Idle);
    frame->GetPanes().Show(panes::Multifocus);
    CMultifocusXTPFrameWnd *multifocus = frame->GetMultifocusFrame();
    ASSERT_NE(multifocus, nullptr);
    QTest::keyPress(view, Qt::Key_Space);
    QTest::keyRelease(view, Qt::Key_Space);
    ASSERT_EQ(multifocus->GetBuilder().GetStackCount(), 1);

    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    const double error = (z - microscope->GetFocusPlane()) * 1000.0;
    ASSERT_NEAR(error, 10.0, 1e-6) << "half a second up at 20 µm/s";
    const cv::Mat there =
        CSimulatedCamera::RenderPixels(camera->Specimen(), camera->CurrentField(camera->GetFrameSize(), error));
    const cv::Mat &stacked = multifocus->GetImage(0)->mat();
    EXPECT_LT(meanDifference(stacked, there), 0.5);
    EXPECT_GT(meanDifference(stacked, onTheWay), 2.0);
}

// A montage over the current pattern, as the operator makes it: the start position set from the
// Stage menu, then at the start and after each move to the next position the montage pane's "Add
// current image". Each tile lies where the stage stood when the camera took it, also a frame added
// while the stage was still on its way, and the montage built from them shows the specimen there.
TEST_F(FrameDevicesTest, AMontageOverThePatternPlacesEachTileWhereTheStageTookIt)
{
    // The 10x objective: 0.645 µm per pixel. Spacings of 0.645 mm and 0.48375 mm are 1000 x 750
    // pixels, so 1280 x 960 frames overlap by 280 and 210 pixels.
    ASSERT_EQ(microscope->GetCurrentObjective(), 1);
    ASSERT_DOUBLE_EQ(camera->GetPixelSize(), 0.645);
    auto pattern = std::make_unique<CPatternObject>();
    pattern->m_strName = QStringLiteral("Montage");
    pattern->m_nFieldsAcross = 3;
    pattern->m_nFieldsDown = 2;
    pattern->m_nDistanceMode = CPatternObject::DistanceCustom;
    pattern->m_dDistanceX = 0.645;
    pattern->m_dDistanceY = 0.48375;
    CStagePatterns &patterns = frame->GetStagePatterns();
    patterns.SetCurrentPattern(patterns.GetList().AddTail(std::move(pattern)));

    CMontageXTPFrameWnd *montage = frame->GetMontageFrame();
    ASSERT_NE(montage, nullptr);
    frame->GetPanes().Show(panes::Montage);
    CMontageWnd::Settings settings = montage->GetMontageWnd()->GetSettings();
    settings.rescalePercent = 100;
    montage->GetMontageWnd()->SetSettings(settings);

    ASSERT_TRUE(camera->ReleaseAnswer()); // the first live frame, at the start
    ASSERT_TRUE(frame->ExecuteCommand(41035));
    runDevice();
    ASSERT_TRUE(frame->GetDeviceSequencer().IsStartMarked());
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    montage->GetMontageWnd()->WaitForMatching();

    const auto answer = [&] {
        ASSERT_TRUE(microscope->Answers().releaseOne());
        hub().runUntilIdle(100);
    };
    const auto addCurrentImage = [&] {
        ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
        montage->GetMontageWnd()->WaitForMatching();
        EXPECT_TRUE(camera->IsLive()) << "live again after each grab";
    };
    for (int position = 1; position < 6; ++position) {
        SCOPED_TRACE(position);
        ASSERT_TRUE(frame->ExecuteCommand(41034));
        answer(); // claimed: the stage sets off
        if (position == 4) {
            // Added while the stage is on its way: it runs 10 mm/s, so 32 ms into the move of
            // 0.645 mm it is 0.32 mm on, 496.1 pixels, when the camera takes the frame.
            clock += 32;
            ASSERT_TRUE(camera->ReleaseAnswer());
            addCurrentImage();
        }
        answer(); // arrived: the move ends with a frame taken there
        ASSERT_EQ(frame->GetInputDeviceState(), Seq::NextMoving);
        ASSERT_TRUE(camera->ReleaseAnswer());
        answer(); // released
        ASSERT_EQ(frame->GetInputDeviceState(), Seq::Idle);
        ASSERT_EQ(frame->GetPatternPositionCounter(), position);
        if (position != 4)
            addCurrentImage();
    }

    CMontageBuilder *builder = montage->GetMontageWnd()->GetMontageBuilder();
    const auto &stack = builder->GetImageStack();
    ASSERT_EQ(stack.size(), 6u);
    const QPointF expected[6] = {{0, 0}, {1000, 0}, {2000, 0}, {0, 750}, {496.12, 750}, {2000, 750}};
    for (int i = 1; i < 6; ++i) {
        const QPoint offset = stack[i]->GetPosition() - stack[0]->GetPosition();
        EXPECT_LE(std::abs(offset.x() - expected[i].x()), 1.0) << i << ": " << offset.x();
        EXPECT_LE(std::abs(offset.y() - expected[i].y()), 1.0) << i << ": " << offset.y();
    }

    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_CREATE));
    const CImageInfo *built = builder->GetMontageImage();
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->GetWidth(), 2000 + 1280);
    ASSERT_EQ(built->GetHeight(), 750 + 960);

    // The same area of the specimen seen at once: the field whose top-left pixel is the first
    // tile's, 1.29 specimen pixels per pixel.
    const double scale = 0.645 / CSimulatedCamera::SpecimenPixelSize;
    CSimulatedCamera::FieldParameters field;
    field.width = built->GetWidth();
    field.height = built->GetHeight();
    field.scale = scale;
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z); // at the last position: start + (1290, 483.75) µm
    const double startX = (x * 1000.0 - 1290.0) / CSimulatedCamera::SpecimenPixelSize;
    const double startY = (y * 1000.0 - 483.75) / CSimulatedCamera::SpecimenPixelSize;
    const auto seen = [&](double shiftPixels) {
        CSimulatedCamera::FieldParameters at = field;
        at.centreX = startX + scale * ((field.width - 1280) / 2.0 + shiftPixels);
        at.centreY = startY + scale * (field.height - 960) / 2.0;
        return CSimulatedCamera::RenderPixels(camera->Specimen(), at);
    };
    // The tiles cover the montage but for the gap the early frame left in the second row.
    cv::Mat covered(field.height, field.width, CV_8U, cv::Scalar(0));
    for (const auto &tile : stack) {
        const QRect r = tile->GetRect().translated(-stack[0]->GetPosition());
        covered(cv::Rect(r.x(), r.y(), r.width(), r.height())) = 255;
    }
    ASSERT_EQ(cv::countNonZero(covered), field.width * field.height - (2000 - 1776) * (1710 - 960));
    const double error = meanDifference(built->mat(), seen(0), covered);
    EXPECT_LT(error, 0.5);
    // Two pixels off would be plainly visible.
    EXPECT_GT(meanDifference(built->mat(), seen(2), covered), 10 * error + 5);
}

// The montage pane matches an added image on a worker thread: the status bar shows how far it has
// come, the pane's commands answer meanwhile ("Create montage" waits, "Cancel matching" is offered),
// and the matching image goes in once it is done. Cancelled, the image in work is not added and the
// status bar says so.
TEST_F(FrameDevicesTest, MontageImagesAreMatchedOffTheWindowThreadWithProgressAndCancel)
{
    CMontageXTPFrameWnd *montage = frame->GetMontageFrame();
    ASSERT_NE(montage, nullptr);
    frame->GetPanes().Show(panes::Montage);
    CMontageWnd *window = montage->GetMontageWnd();
    CLumaxisStatusBar *bar = frame->GetStatusBar();
    ASSERT_TRUE(camera->ReleaseAnswer());

    // The worker waits at the gate until the test lets it go on.
    QSemaphore arrived, proceed;
    std::atomic_bool onWindowThread{false};
    QThread *windowThread = QThread::currentThread();
    window->SetMatchingGate([&] {
        onWindowThread = QThread::currentThread() == windowThread;
        arrived.release();
        proceed.acquire();
    });
    const auto holdAndCheck = [&](const char *step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(arrived.tryAcquire(1, 60000)) << "the worker never started";
        EXPECT_FALSE(onWindowThread);
        EXPECT_TRUE(window->IsMatching());
        EXPECT_TRUE(bar->IsProgressShown());
        EXPECT_EQ(bar->GetProgressCaption(), QStringLiteral("Matching montage image 1 of 1..."));
        montage->UpdateCommands();
        EXPECT_TRUE(montage->GetAction(ID_MONTAGE_CANCEL_MATCHING)->isEnabled());
        EXPECT_FALSE(montage->GetAction(ID_MONTAGE_CREATE)->isEnabled());
        // The pane answers its commands while the worker is held.
        const double zoom = window->GetPresentationZoom();
        EXPECT_TRUE(montage->ExecuteCommand(ID_VIEW_ZOOM_IN));
        EXPECT_GT(window->GetPresentationZoom(), zoom);
    };

    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    holdAndCheck("the first image");
    EXPECT_TRUE(window->GetMontageBuilder()->GetImageStack().empty()) << "not in before it is matched";
    proceed.release();
    window->WaitForMatching();
    EXPECT_EQ(window->GetMontageBuilder()->GetImageStack().size(), 1u);
    EXPECT_FALSE(window->IsMatching());
    EXPECT_FALSE(bar->IsProgressShown());

    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    holdAndCheck("an image cancelled");
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_CANCEL_MATCHING));
    proceed.release();
    window->WaitForMatching();
    EXPECT_EQ(window->GetMontageBuilder()->GetImageStack().size(), 1u);
    EXPECT_FALSE(bar->IsProgressShown());
    EXPECT_EQ(bar->GetMessageText(), QStringLiteral("Matching cancelled: the images not yet matched were not added."));
    montage->UpdateCommands();
    EXPECT_FALSE(montage->GetAction(ID_MONTAGE_CANCEL_MATCHING)->isEnabled());
    EXPECT_TRUE(montage->GetAction(ID_MONTAGE_CREATE)->isEnabled());
    window->SetMatchingGate({});
}

// Each run of the matching reports only itself: after a cancelled run, a run whose every image is
// refused (the montage has been built) does not say that the matching was cancelled.
TEST_F(FrameDevicesTest, AMatchingAfterACancelledOneDoesNotSayItWasCancelled)
{
    CMontageXTPFrameWnd *montage = frame->GetMontageFrame();
    ASSERT_NE(montage, nullptr);
    frame->GetPanes().Show(panes::Montage);
    CMontageWnd *window = montage->GetMontageWnd();
    CLumaxisStatusBar *bar = frame->GetStatusBar();
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    window->WaitForMatching();
    ASSERT_EQ(window->GetMontageBuilder()->GetImageStack().size(), 1u);

    QSemaphore arrived, proceed;
    window->SetMatchingGate([&] {
        arrived.release();
        proceed.acquire();
    });
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    ASSERT_TRUE(arrived.tryAcquire(1, 60000)) << "the worker never started";
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_CANCEL_MATCHING));
    proceed.release();
    window->WaitForMatching();
    window->SetMatchingGate({});
    const QString cancelled = QStringLiteral("Matching cancelled: the images not yet matched were not added.");
    ASSERT_EQ(bar->GetMessageText(), cancelled);

    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_CREATE));
    ASSERT_NE(window->GetMontageBuilder()->GetMontageImage(), nullptr);
    SetStatusBarText(QStringLiteral("Montage built.")); // the bar has moved on meanwhile
    ASSERT_TRUE(camera->ReleaseAnswer());
    prompts.expectMessage(QStringLiteral("The montage has been built; undo it before adding images."));
    ASSERT_TRUE(montage->ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    window->WaitForMatching();
    EXPECT_FALSE(window->IsMatching());
    EXPECT_EQ(window->GetMontageBuilder()->GetImageStack().size(), 1u);
    EXPECT_EQ(bar->GetMessageText(), QStringLiteral("Montage built."));
    EXPECT_NE(window->GetMatchingReport(), cancelled);
}

// A focus series of a specimen not mounted level, as the operator takes it with the multifocus pane
// open: the focus drive moves 8 µm between frames and each frame is stacked, by Space in the main
// window or by the pane's "Add current image". Each frame is sharp only in a band; the fused image
// comes closer to the specimen all in focus than any frame of the series.
TEST_F(FrameDevicesTest, AFocusSeriesWithTheFocusDriveFusesCloserToTheSharpSpecimenThanAnyFrame)
{
    // Across the 825.6 µm of the 10x field the surface rises 41 µm: from 20.6 µm below the focal
    // plane on the left to 20.6 µm above it on the right.
    microscope->SetSurfaceTilt(0.05);
    ASSERT_TRUE(camera->ReleaseAnswer());
    frame->GetPanes().Show(panes::Multifocus);
    CMultifocusXTPFrameWnd *multifocus = frame->GetMultifocusFrame();
    ASSERT_NE(multifocus, nullptr);

    // The focus drive, turned by the operator: 20 µm/s at 10x, so 400 ms is 8 µm.
    StepList drive;
    ASSERT_DOUBLE_EQ(microscope->FocusSpeed(), 0.02);
    const auto driveFocus = [&](int direction, qint64 milliseconds) {
        microscope->SetFocusDirection(direction);
        microscope->DriveFocus(drive.handle(), 1);
        clock += milliseconds;
        microscope->DriveFocus(drive.handle(), 0);
        microscope->Answers().releaseAll();
        hub().runUntilIdle(100);
    };
    double x = 0, y = 0, z0 = 0;
    microscope->ReadPosition(x, y, z0);
    ASSERT_NEAR(z0, microscope->GetFocusPlane(), 1e-12);
    QWidget *view = frame->centralWidget();
    for (int k = 0; k < 5; ++k) {
        driveFocus(k == 0 ? -1 : +1, k == 0 ? 800 : 400); // first 16 µm down, then 8 µm up each
        ASSERT_TRUE(camera->ReleaseAnswer()); // a frame at the new height
        double z = 0;
        microscope->ReadPosition(x, y, z);
        EXPECT_NEAR((z - z0) * 1000.0, -16.0 + 8.0 * k, 1e-6) << k;
        if (k % 2 == 0) {
            QTest::keyPress(view, Qt::Key_Space);
            QTest::keyRelease(view, Qt::Key_Space);
        } else {
            ASSERT_TRUE(multifocus->ExecuteCommand(ID_MULTIFOCUS_ADD_CURRENT_IMAGE));
        }
        ASSERT_EQ(multifocus->GetBuilder().GetStackCount(), k + 1);
        EXPECT_TRUE(camera->IsLive());
    }

    // The specimen all in focus, as a level specimen in the focal plane shows it.
    microscope->SetSurfaceTilt(0.0);
    camera->SetFocusError(0.0);
    const cv::Mat truth = camera->RenderField().mat().clone();
    double bestFrame = 1e9;
    for (int k = 0; k < 5; ++k)
        bestFrame = std::min(bestFrame, meanDifference(multifocus->GetImage(k)->mat(), truth));
    const CImageInfo *fused = multifocus->GetResultImage();
    ASSERT_NE(fused, nullptr);
    const double error = meanDifference(fused->mat(), truth);
    // The specimen made tile by tile gives 0.60 to 0.62 of the best frame over the fields tried (the
    // earlier specimen, made whole, below 0.6).
    EXPECT_LT(error, 0.65 * bestFrame) << error << " against the best frame's " << bestFrame;
}

#include "acquisition/InputDeviceSequencer.h"

#include "TestEnvironment.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"
#include "ScriptedPromptsGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

services::StagePattern stagePattern(int columns, int rows, double distanceX, double distanceY)
{
    services::StagePattern pattern;
    pattern.columns = columns;
    pattern.rows = rows;
    pattern.distanceX = distanceX;
    pattern.distanceY = distanceY;
    return pattern;
}

namespace dm = devicemessages;
using Seq = CInputDeviceSequencer;

platform::MessageId registered(const char *name)
{
    return platform::MessageHub::instance().registerMessage(QString::fromLatin1(name));
}

// A device that writes down every call the sequencer makes and answers nothing: the test gives the
// answers itself.
class RecordingMachine : public CExternalMachine
{
public:
    RecordingMachine(QString name, QStringList &calls)
        : CExternalMachine(std::move(name))
        , m_calls(calls)
    {
    }
    void InitDevice(platform::WindowHandle) override { m_calls << QStringLiteral("InitDevice ") + GetName(); }
    void CloseDevice(platform::WindowHandle) override { m_calls << QStringLiteral("CloseDevice ") + GetName(); }
    void ClaimDevice(platform::WindowHandle) override { m_calls << QStringLiteral("ClaimDevice"); }
    void ReleaseDevice(platform::WindowHandle) override { m_calls << QStringLiteral("ReleaseDevice"); }
    void SetObjective(platform::WindowHandle, int index) override { m_calls << QStringLiteral("SetObjective(%1)").arg(index); }
    void SetZoomPosition(platform::WindowHandle, int index) override { m_calls << QStringLiteral("SetZoomPosition(%1)").arg(index); }
    void Jog(platform::WindowHandle, int x, int y) override { m_calls << QStringLiteral("Jog(%1,%2)").arg(x).arg(y); }
    void DriveFocus(platform::WindowHandle, int on) override { m_calls << QStringLiteral("DriveFocus(%1)").arg(on); }
    void Autofocus(platform::WindowHandle, bool flag, int option) override
    {
        m_calls << QStringLiteral("Autofocus(%1,%2)").arg(int(flag)).arg(option);
    }
    void CalibrateObjective(platform::WindowHandle) override { m_calls << QStringLiteral("CalibrateObjective"); }
    void RunOperation(platform::WindowHandle, int number) override { m_calls << QStringLiteral("RunOperation(%1)").arg(number); }
    void MoveTo(platform::WindowHandle, double x, double y) override { m_calls << QStringLiteral("MoveTo(%1,%2)").arg(x).arg(y); }
    void SetJogDirection(int dx, int dy) override { m_calls << QStringLiteral("SetJogDirection(%1,%2)").arg(dx).arg(dy); }
    void SetFocusDirection(int direction) override { m_calls << QStringLiteral("SetFocusDirection(%1)").arg(direction); }
    void ReadPosition(double &x, double &y, double &z) const override
    {
        x = positionX;
        y = positionY;
        z = 3.0;
    }
    int GetObjectiveCount() const override { return 3; }
    int GetCurrentObjective() const override { return objective; }
    int GetCurrentOperation() const override { return 1000; }
    void ApplyCalibration(CImageInfo *) const override { m_calls << QStringLiteral("ApplyCalibration"); }

    int objective = 1;
    double positionX = 10.0;
    double positionY = 20.0;

private:
    QStringList &m_calls;
};

// The main window as the sequencer sees it, writing down what it is asked to do.
class RecordingHost : public IDeviceSequencerHost, public platform::MessageTarget
{
public:
    explicit RecordingHost(QStringList &calls)
        : m_calls(calls)
    {
    }
    // The frame hands the device answers to its sequencer.
    qint64 handleMessage(const platform::Message &message) override
    {
        if (sequencer)
            sequencer->HandleMessage(message);
        return 0;
    }

    platform::WindowHandle GetDeviceListener() const override { return handle(); }
    CMachineList *GetDeviceList() const override { return list; }
    void GoLive() override { m_calls << QStringLiteral("GoLive"); }
    void DiscardOverlays() override { m_calls << QStringLiteral("DiscardOverlays"); }
    void RedrawFrame() override { m_calls << QStringLiteral("RedrawFrame"); }
    void FreezeAndStopVideo() override { m_calls << QStringLiteral("FreezeAndStopVideo"); }
    void SetViewCamera(CVideoInputUnit *) override { m_calls << QStringLiteral("SetViewCamera"); }
    void SetViewZoomAndScroll(double, int, int) override { m_calls << QStringLiteral("SetViewZoomAndScroll"); }
    void ResetViewRegion() override { m_calls << QStringLiteral("ResetViewRegion"); }
    CImageInfo *GetWorkingImage() override { return &image; }
    void SendImageToCompare() override { m_calls << QStringLiteral("SendImageToCompare"); }
    void ShowInformation(const QString &text, int ms) override
    {
        m_calls << QStringLiteral("ShowInformation(%1,%2)").arg(text).arg(ms);
    }
    int UpdateToolbarsAndMenus() override
    {
        m_calls << QStringLiteral("UpdateToolbarsAndMenus");
        return 1;
    }
    void ShowInputDeviceSettings() override { m_calls << QStringLiteral("ShowInputDeviceSettings"); }
    bool CheckAdminPassword() override
    {
        m_calls << QStringLiteral("CheckAdminPassword");
        return passwordGranted;
    }
    void FinishClose() override { m_calls << QStringLiteral("FinishClose"); }
    void FocusFrame() override { m_calls << QStringLiteral("FocusFrame"); }
    std::optional<services::StagePattern> GetCurrentStagePattern() const override { return pattern; }
    void CancelTool() override { m_calls << QStringLiteral("CancelTool"); }
    void DeleteLastMeasure() override { m_calls << QStringLiteral("DeleteLastMeasure"); }
    bool IsMultifocusPaneOpen() const override { return multifocusOpen; }
    void AddFrameToMultifocus() override { m_calls << QStringLiteral("AddFrameToMultifocus"); }
    void RunSpaceBarAction() override { m_calls << QStringLiteral("RunSpaceBarAction"); }

    CMachineList *list = nullptr;
    CInputDeviceSequencer *sequencer = nullptr;
    CImageInfo image;
    bool passwordGranted = true;
    bool multifocusOpen = false;
    std::optional<services::StagePattern> pattern;

private:
    QStringList &m_calls;
};

// A routine's step list: it writes down the answers it gets.
class StepList : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        const QString name = platform::MessageHub::instance().messageName(message.id);
        answers << QStringLiteral("%1(%2,%3)").arg(name).arg(message.wParam.toInteger()).arg(message.lParam.toInteger());
        return 0;
    }
    QStringList answers;
};

class InputDeviceSequencerTest : public ::testing::Test
{
public:
    InputDeviceSequencerTest()
    {
        host.list = &list;
        host.sequencer = &sequencer;
        // A started device library whose built-in device gives way to the test's own.
        list.Init();
        list.Remove(0);
        device = static_cast<RecordingMachine *>(list.Add(std::make_unique<RecordingMachine>(QStringLiteral("A"), calls)));
        bool changed = false;
        list.SetActiveMachine(0, changed);
        host.pattern = stagePattern(3, 2, 0.5, 0.25);
    }

    // What happened since the last look: the calls, and the step list's answers after the posted
    // messages were delivered.
    QStringList take()
    {
        platform::MessageHub::instance().runUntilIdle(100);
        QStringList result = calls + stepList.answers;
        calls.clear();
        stepList.answers.clear();
        return result;
    }
    void deliver(platform::MessageId id, qint64 wParam = 1)
    {
        sequencer.HandleMessage(platform::Message{id, wParam, 0});
    }
    void post(const char *name)
    {
        platform::MessageHub::instance().post(host.handle(), registered(name), stepList.handle(), qint64(0));
        platform::MessageHub::instance().runUntilIdle(1);
    }

    QStringList calls;
    CMachineList list;
    RecordingMachine *device = nullptr;
    RecordingHost host{calls};
    StepList stepList;
    CInputDeviceSequencer sequencer{host};
};

// One row: in state from, the event happens; the device and the frame are asked for calls (the step
// list's answers last), and the sequencer is in state to.
struct Row
{
    int from;
    const char *event;
    std::function<void(InputDeviceSequencerTest &)> act;
    QStringList calls;
    int to;
};

} // namespace

TEST_F(InputDeviceSequencerTest, StateTable)
{
    namespace mf = platform::messages::mainFrame;
    const auto msg = [](platform::MessageId id, qint64 wParam = 1) {
        return [id, wParam](InputDeviceSequencerTest &t) { t.sequencer.HandleMessage(platform::Message{id, wParam, 0}); };
    };
    // The frame hands the routines' registered messages to the sequencer as they come.
    const auto stage = [](const char *name) {
        return [name](InputDeviceSequencerTest &t) {
            t.sequencer.HandleMessage(platform::Message{registered(name), t.stepList.handle(), qint64(0)});
        };
    };
    const QStringList calibrationChanged{"ApplyCalibration", "GoLive", "SendImageToCompare", "DiscardOverlays"};
    const QList<Row> table = {
        // Objective
        {Seq::Idle, "objective 2 asked", [](auto &t) { t.sequencer.RequestObjective(2); }, {"GoLive", "DiscardOverlays", "ClaimDevice"}, Seq::ObjectiveClaim},
        {Seq::ObjectiveClaim, "20137", msg(dm::DeviceClaimed), {"SetObjective(2)"}, Seq::ObjectiveSetting},
        {Seq::ObjectiveSetting, "zoom asked while busy", [](auto &t) { t.sequencer.RequestZoomPosition(1); }, {}, Seq::ObjectiveSetting},
        {Seq::ObjectiveSetting, "20139", msg(dm::ObjectiveChanged), {"ReleaseDevice", "GoLive", "RedrawFrame"}, Seq::ObjectiveReleasing},
        {Seq::ObjectiveReleasing, "20138", msg(dm::DeviceReleased), calibrationChanged, Seq::Idle},
        // Zoom
        {Seq::Idle, "zoom 1 asked", [](auto &t) { t.sequencer.RequestZoomPosition(1); }, {"DiscardOverlays", "ClaimDevice"}, Seq::ZoomClaim},
        {Seq::ZoomClaim, "20137", msg(dm::DeviceClaimed), {"SetZoomPosition(1)", "GoLive", "DiscardOverlays"}, Seq::ZoomSetting},
        {Seq::ZoomSetting, "20145", msg(dm::ZoomPositionChanged), {"ReleaseDevice", "GoLive", "DiscardOverlays"}, Seq::ZoomReleasing},
        {Seq::ZoomReleasing, "20138", msg(dm::DeviceReleased), {}, Seq::Idle},
        // Jog
        {Seq::Idle, "arrow down", [](auto &t) { t.sequencer.KeyJogStarted(1, 0); }, {"SetJogDirection(1,0)", "ClaimDevice"}, Seq::JogClaim},
        {Seq::JogClaim, "20137", msg(dm::DeviceClaimed), {"Jog(1,1)"}, Seq::JogStarting},
        {Seq::JogStarting, "20148", msg(dm::JogChanged), {}, Seq::Jogging},
        {Seq::Jogging, "objective asked while jogging", [](auto &t) { t.sequencer.RequestObjective(0); }, {}, Seq::Jogging},
        {Seq::Jogging, "arrow up", [](auto &t) { t.sequencer.KeyJogEnded(); }, {"Jog(0,0)"}, Seq::JogStopping},
        {Seq::JogStopping, "20148", msg(dm::JogChanged), {"ReleaseDevice"}, Seq::JogReleasing},
        {Seq::JogReleasing, "20138", msg(dm::DeviceReleased), {}, Seq::Idle},
        // Focus
        {Seq::Idle, "focus key down", [](auto &t) { t.sequencer.KeyFocusStarted(-1); }, {"SetFocusDirection(-1)", "ClaimDevice"}, Seq::FocusClaim},
        {Seq::FocusClaim, "20137", msg(dm::DeviceClaimed), {"DriveFocus(1)"}, Seq::FocusDriving},
        {Seq::FocusDriving, "focus key up", [](auto &t) { t.sequencer.KeyFocusEnded(); }, {"DriveFocus(0)"}, Seq::FocusStopping},
        {Seq::FocusStopping, "20149", msg(dm::FocusDriveStopped), {"ReleaseDevice"}, Seq::FocusReleasing},
        {Seq::FocusReleasing, "20138", msg(dm::DeviceReleased), {}, Seq::Idle},
        // Autofocus from a routine; the answer carries whether the focus was found
        {Seq::Idle, "StageCmdAutofocus", stage(mf::StageCmdAutofocus), {"GoLive", "ClaimDevice"}, Seq::AutofocusClaim},
        {Seq::AutofocusClaim, "20137", msg(dm::DeviceClaimed), {"Autofocus(1,0)"}, Seq::Autofocusing},
        {Seq::Autofocusing, "20154 found", msg(dm::AutofocusEnded, 1), {"ReleaseDevice"}, Seq::AutofocusReleasing},
        {Seq::AutofocusReleasing, "20138", msg(dm::DeviceReleased), {"CmdCompleted(1,1)"}, Seq::Idle},
        // Objective calibration: to the calibration objective and back to the one in place (1)
        {Seq::Idle, "calibrate objective", [](auto &t) { t.sequencer.RequestObjectiveCalibration(); }, {"GoLive", "ClaimDevice"}, Seq::CalibrationClaim},
        {Seq::CalibrationClaim, "20137", msg(dm::DeviceClaimed), {"SetObjective(1000)"}, Seq::CalibrationTurning},
        {Seq::CalibrationTurning, "20139", msg(dm::ObjectiveChanged), {"CalibrateObjective"}, Seq::Calibrating},
        {Seq::Calibrating, "20153", msg(dm::ObjectiveCalibrated), {"SetObjective(1)"}, Seq::CalibrationRestoring},
        {Seq::CalibrationRestoring, "20139", msg(dm::ObjectiveChanged), {"ReleaseDevice", "GoLive", "RedrawFrame"}, Seq::CalibrationReleasing},
        {Seq::CalibrationReleasing, "20138", msg(dm::DeviceReleased), calibrationChanged, Seq::Idle},
        {Seq::Idle, "calibrate objective", [](auto &t) { t.sequencer.RequestObjectiveCalibration(); }, {"GoLive", "ClaimDevice"}, Seq::CalibrationClaim},
        {Seq::CalibrationClaim, "20137", msg(dm::DeviceClaimed), {"SetObjective(1000)"}, Seq::CalibrationTurning},
        {Seq::CalibrationTurning, "20139", msg(dm::ObjectiveChanged), {"CalibrateObjective"}, Seq::Calibrating},
        {Seq::Calibrating, "20153", msg(dm::ObjectiveCalibrated), {"SetObjective(1)"}, Seq::CalibrationRestoring},
        {Seq::CalibrationRestoring, "20153", msg(dm::ObjectiveCalibrated), {"ReleaseDevice"}, Seq::CalibrationReleasing},
        {Seq::CalibrationReleasing, "20138", msg(dm::DeviceReleased), calibrationChanged, Seq::Idle},
        // Numbered operation 1001
        {Seq::Idle, "operation 1001", [](auto &t) { t.sequencer.RequestOperation(1001); }, {"ClaimDevice"}, Seq::OperationClaim},
        {Seq::OperationClaim, "20137", msg(dm::DeviceClaimed), {"RunOperation(1001)"}, Seq::OperationRunning},
        {Seq::OperationRunning, "20163", msg(dm::OperationEnded), {"ReleaseDevice"}, Seq::OperationReleasing},
        {Seq::OperationReleasing, "20138", msg(dm::DeviceReleased), {}, Seq::Idle},
        // Stage: start position set, next position, back to the start
        {Seq::Idle, "StageCmdSetStartPosition", stage(mf::StageCmdSetStartPosition), {"CmdCompleted(1,1)"}, Seq::Idle},
        {Seq::Idle, "StageCmdGoToNextPosition", stage(mf::StageCmdGoToNextPosition), {"GoLive", "ClaimDevice"}, Seq::NextClaim},
        {Seq::NextClaim, "20137", msg(dm::DeviceClaimed), {"MoveTo(10.5,20)"}, Seq::NextMoving},
        {Seq::NextMoving, "20150", msg(dm::StageMoveEnded, 1), {"ReleaseDevice"}, Seq::NextReleasing},
        {Seq::NextReleasing, "20138", msg(dm::DeviceReleased), {"CmdCompleted(1,0)"}, Seq::Idle},
        {Seq::Idle, "StageCmdGoToStartPosition", stage(mf::StageCmdGoToStartPosition), {"GoLive", "ClaimDevice"}, Seq::StartClaim},
        {Seq::StartClaim, "20137", msg(dm::DeviceClaimed), {"MoveTo(10,20)"}, Seq::StartMoving},
        {Seq::StartMoving, "20150", msg(dm::StageMoveEnded, 1), {"ReleaseDevice"}, Seq::StartReleasing},
        {Seq::StartReleasing, "20138", msg(dm::DeviceReleased), {"CmdCompleted(0,0)"}, Seq::Idle},
        // Messages in states that do not expect them
        {Seq::Idle, "20137", msg(dm::DeviceClaimed), {}, Seq::Idle},
        {Seq::Idle, "20138", msg(dm::DeviceReleased), {}, Seq::Idle},
        {Seq::Idle, "20139", msg(dm::ObjectiveChanged), {"RedrawFrame"}, Seq::Idle},
        {Seq::Idle, "20150", msg(dm::StageMoveEnded), {}, Seq::Idle},
        {Seq::Idle, "20157", msg(dm::DeviceInitialized), {}, Seq::Idle},
        {Seq::Idle, "20158", msg(dm::DeviceClosed), {}, Seq::Idle},
        {Seq::Idle, "20164", msg(dm::CalibrationChanged), calibrationChanged, Seq::Idle},
        // Runs over all devices (one device here)
        {Seq::Idle, "restart", [](auto &t) { t.sequencer.RestartDevices(); }, {"CloseDevice A"}, Seq::ClosingForRestart},
        {Seq::ClosingForRestart, "20158", msg(dm::DeviceClosed), {"InitDevice A"}, Seq::Initialising},
        {Seq::Initialising, "20157", msg(dm::DeviceInitialized), {"UpdateToolbarsAndMenus", "FocusFrame"}, Seq::Idle},
        {Seq::Idle, "input devices (40928)", [](auto &t) { t.sequencer.OnInputDevices(); }, {"CheckAdminPassword", "FreezeAndStopVideo", "CloseDevice A"}, Seq::ClosingForSettings},
        {Seq::ClosingForSettings, "20158", msg(dm::DeviceClosed), {"ShowInputDeviceSettings", "InitDevice A"}, Seq::Initialising},
        {Seq::Initialising, "20157", msg(dm::DeviceInitialized), {"UpdateToolbarsAndMenus", "FocusFrame"}, Seq::Idle},
        {Seq::Idle, "the frame closes", [](auto &t) { t.sequencer.CloseForExit(); }, {"FreezeAndStopVideo", "CloseDevice A"}, Seq::ClosingForExit},
        {Seq::ClosingForExit, "20158", msg(dm::DeviceClosed), {"FinishClose"}, Seq::ClosingForExit},
    };

    int row = 0;
    for (const Row &r : table) {
        SCOPED_TRACE(testing::Message() << "row " << row++ << ": state " << r.from << ", " << r.event);
        ASSERT_EQ(sequencer.GetState(), r.from);
        r.act(*this);
        EXPECT_EQ(take(), r.calls);
        EXPECT_EQ(sequencer.GetState(), r.to);
    }
}

// Two devices start one after the other, and only then is the active one selected; a late answer
// changes nothing. The settings command closes both, shows the settings, and starts both again.
TEST_F(InputDeviceSequencerTest, RunsOverTwoDevicesOneAfterTheOther)
{
    list.Add(std::make_unique<RecordingMachine>(QStringLiteral("B"), calls));
    list.Deselect();
    ScriptedPromptsGuard prompts;
    sequencer.InitInputDevices();
    EXPECT_EQ(take(), QStringList{"InitDevice A"});
    EXPECT_EQ(sequencer.GetState(), Seq::Initialising);
    deliver(dm::DeviceInitialized);
    EXPECT_EQ(take(), QStringList{"InitDevice B"});
    EXPECT_EQ(sequencer.GetDeviceIndex(), 1);
    deliver(dm::DeviceInitialized);
    EXPECT_EQ(take(), (QStringList{"UpdateToolbarsAndMenus", "FocusFrame"}));
    EXPECT_EQ(list.GetActiveMachine(), device);
    deliver(dm::DeviceInitialized);
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);

    sequencer.OnInputDevices();
    EXPECT_EQ(take(), (QStringList{"CheckAdminPassword", "FreezeAndStopVideo", "CloseDevice A"}));
    EXPECT_EQ(list.GetActiveMachine(), nullptr) << "deselected while the devices close";
    deliver(dm::DeviceClosed);
    EXPECT_EQ(take(), QStringList{"CloseDevice B"});
    deliver(dm::DeviceClosed);
    EXPECT_EQ(take(), (QStringList{"ShowInputDeviceSettings", "InitDevice A"}));
    deliver(dm::DeviceInitialized);
    deliver(dm::DeviceInitialized);
    EXPECT_EQ(take(), (QStringList{"InitDevice B", "UpdateToolbarsAndMenus", "FocusFrame"}));
    EXPECT_EQ(list.GetActiveMachine(), device);

    // A refused password changes nothing.
    host.passwordGranted = false;
    prompts.expectMessage(10585).withIcon(platform::Prompts::Icon::Error);
    sequencer.OnInputDevices();
    EXPECT_EQ(take(), QStringList{"CheckAdminPassword"});
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
}

TEST_F(InputDeviceSequencerTest, WithoutDevicesTheStartSelectsNothingAndTheSettingsOpenAtOnce)
{
    list.Remove(0);
    ScriptedPromptsGuard prompts;
    sequencer.InitInputDevices();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
    EXPECT_FALSE(sequencer.CloseForExit()) << "nothing to close: the frame closes at once";

    sequencer.OnInputDevices();
    EXPECT_EQ(take(), (QStringList{"CheckAdminPassword", "FreezeAndStopVideo", "ShowInputDeviceSettings"}));
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
}

// The pattern of 3 columns and 2 rows with spacings 0.5 and 0.25 walked from (10, 20) by a routine:
// five moves, row by row; the last reports the last position. The simulated microscope moves.
TEST_F(InputDeviceSequencerTest, PatternWalkOfARoutine)
{
    CMachineList microscopes;
    auto *microscope = static_cast<CSimulatedMicroscope *>(microscopes.Add(std::make_unique<CSimulatedMicroscope>(QSize(64, 48), 64)));
    bool changed = false;
    microscopes.SetActiveMachine(0, changed);
    host.list = &microscopes;
    qint64 clock = 0;
    microscope->SetClock([&clock] { return clock; });
    microscope->Stage().SetPosition({10.0, 20.0, 10.0}, clock);
    microscope->Answers().hold(true);
    const auto runDevice = [&] {
        // Every answer of the device, in turn, as long as it has one; the stage has all the time.
        for (int i = 0; i < 20; ++i) {
            platform::MessageHub::instance().runUntilIdle(100);
            clock += 60000;
            if (!microscope->Answers().releaseOne())
                break;
        }
        platform::MessageHub::instance().runUntilIdle(100);
    };
    namespace mf = platform::messages::mainFrame;
    const auto request = [&](const char *name) {
        sequencer.HandleMessage(platform::Message{registered(name), stepList.handle(), qint64(0)});
    };

    request(mf::StageCmdSetStartPosition);
    runDevice();
    EXPECT_EQ(stepList.answers, QStringList{"CmdCompleted(1,1)"});
    EXPECT_EQ(sequencer.GetPositionIndex(), 0);
    stepList.answers.clear();

    struct Expected
    {
        double x, y;
        int last;
    };
    const Expected walk[] = {{10.5, 20.0, 0}, {11.0, 20.0, 0}, {10.0, 20.25, 0}, {10.5, 20.25, 0}, {11.0, 20.25, 1}};
    for (const Expected &e : walk) {
        SCOPED_TRACE(testing::Message() << e.x << ", " << e.y);
        request(mf::StageCmdGoToNextPosition);
        EXPECT_DOUBLE_EQ(sequencer.GetTargetX(), e.x);
        EXPECT_DOUBLE_EQ(sequencer.GetTargetY(), e.y);
        runDevice();
        double x = 0, y = 0, z = 0;
        microscope->ReadPosition(x, y, z);
        EXPECT_NEAR(x, e.x, 1e-9);
        EXPECT_NEAR(y, e.y, 1e-9);
        EXPECT_EQ(stepList.answers, QStringList{QStringLiteral("CmdCompleted(1,%1)").arg(e.last)});
        stepList.answers.clear();
        EXPECT_EQ(sequencer.GetState(), Seq::Idle);
    }
    EXPECT_EQ(sequencer.GetPositionIndex(), 5);

    // From the last position there is nowhere further: no move, the counter passes the end, and the
    // routine hears "last" so its loop ends.
    request(mf::StageCmdGoToNextPosition);
    runDevice();
    EXPECT_EQ(stepList.answers, QStringList{"CmdCompleted(1,1)"});
    EXPECT_EQ(sequencer.GetPositionIndex(), 6);
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
    stepList.answers.clear();

    // Back to the start: the counter starts again.
    request(mf::StageCmdGoToStartPosition);
    runDevice();
    EXPECT_EQ(stepList.answers, QStringList{"CmdCompleted(0,0)"});
    EXPECT_EQ(sequencer.GetPositionIndex(), 0);
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_NEAR(x, 10.0, 1e-9);
    EXPECT_NEAR(y, 20.0, 1e-9);
}

// Routine requests that cannot be served are answered, so the routine never waits for ever.
TEST_F(InputDeviceSequencerTest, RoutineRequestsThatCannotRunAreAnswered)
{
    namespace mf = platform::messages::mainFrame;
    ScriptedPromptsGuard prompts;
    const auto request = [&](const char *name) {
        sequencer.HandleMessage(platform::Message{registered(name), stepList.handle(), qint64(0)});
        return take();
    };

    // No pattern: the message, then "last" so a loop ends.
    host.pattern.reset();
    prompts.expectMessage(QStringLiteral("No pattern selected!"));
    EXPECT_EQ(request(mf::StageCmdGoToNextPosition), QStringList{"CmdCompleted(1,1)"});
    // No start position marked: going to it completes (0, 0) after the message.
    prompts.expectMessage(QStringLiteral("No start position marked!"));
    EXPECT_EQ(request(mf::StageCmdGoToStartPosition), QStringList{"CmdCompleted(0,0)"});
    // A pattern but no start position: the stage stays, the routine is cancelled.
    host.pattern = stagePattern(2, 2, 1.0, 1.0);
    prompts.expectMessage(QStringLiteral("No start position marked!"));
    EXPECT_EQ(request(mf::StageCmdGoToNextPosition), QStringList{"CmdCancelled(0,0)"});
    EXPECT_EQ(sequencer.GetPositionIndex(), 0);

    // Another job runs: refused and cancelled, and the running job keeps its own notify window.
    EXPECT_EQ(request(mf::StageCmdSetStartPosition), QStringList{"CmdCompleted(1,1)"});
    StepList other;
    sequencer.HandleMessage(platform::Message{registered(mf::StageCmdAutofocus), other.handle(), qint64(0)});
    EXPECT_EQ(sequencer.GetState(), Seq::AutofocusClaim);
    take();
    EXPECT_EQ(request(mf::StageCmdGoToNextPosition), QStringList{"CmdCancelled(0,0)"});
    EXPECT_EQ(request(mf::StageCmdAutofocus), QStringList{"CmdCancelled(0,0)"});
    EXPECT_EQ(sequencer.GetPositionIndex(), 0) << "a refused request changes nothing";
    EXPECT_EQ(sequencer.GetNotifyWindow(), other.handle());

    // A close-down in the middle of the job answers the routine that waits for it.
    sequencer.RestartDevices();
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(other.answers, QStringList{"CmdCancelled(0,0)"});
    EXPECT_TRUE(sequencer.GetNotifyWindow().isNull());
    deliver(dm::DeviceClosed);
    deliver(dm::DeviceInitialized);
    take();

    // No current device: cancelled, for every request that needs one.
    list.Deselect();
    EXPECT_EQ(request(mf::StageCmdSetStartPosition), QStringList{"CmdCancelled(0,0)"});
    EXPECT_EQ(request(mf::StageCmdAutofocus), QStringList{"CmdCancelled(0,0)"});
    EXPECT_EQ(request(mf::StageCmdGoToStartPosition), QStringList{"CmdCancelled(0,0)"});
}

// A move the device reports as failed ends the routine's step cancelled, and the counter stays at
// the position the stage stood at.
TEST_F(InputDeviceSequencerTest, AFailedMoveCancelsTheRoutinesStep)
{
    namespace mf = platform::messages::mainFrame;
    sequencer.OnSetStartPosition({});
    sequencer.HandleMessage(platform::Message{registered(mf::StageCmdGoToNextPosition), stepList.handle(), qint64(0)});
    deliver(dm::DeviceClaimed);
    deliver(dm::StageMoveEnded, 0);
    deliver(dm::DeviceReleased);
    EXPECT_EQ(take().last(), QStringLiteral("CmdCancelled(0,0)"));
    EXPECT_EQ(sequencer.GetPositionIndex(), 0);
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);

    // The autofocus that found nothing completes with #RetValue 0.
    sequencer.HandleMessage(platform::Message{registered(mf::StageCmdAutofocus), stepList.handle(), qint64(0)});
    deliver(dm::DeviceClaimed);
    deliver(dm::AutofocusEnded, 0);
    deliver(dm::DeviceReleased);
    EXPECT_EQ(take().last(), QStringLiteral("CmdCompleted(1,0)"));
}

// A key let go before the device acknowledged the motion still stops it.
TEST_F(InputDeviceSequencerTest, AKeyLetGoEarlyStillStopsTheMotion)
{
    // Before the claim was answered: the motion never starts.
    sequencer.KeyJogStarted(0, -1);
    sequencer.KeyJogEnded();
    deliver(dm::DeviceClaimed);
    EXPECT_EQ(sequencer.GetState(), Seq::JogReleasing);
    deliver(dm::DeviceReleased);
    EXPECT_EQ(take(), (QStringList{"SetJogDirection(0,-1)", "ClaimDevice", "ReleaseDevice"}));

    // After the jog was started but before the device said so: it stops when it says so.
    sequencer.KeyJogStarted(-1, 0);
    deliver(dm::DeviceClaimed);
    sequencer.KeyJogEnded();
    EXPECT_EQ(sequencer.GetState(), Seq::JogStarting);
    deliver(dm::JogChanged);
    EXPECT_EQ(sequencer.GetState(), Seq::JogStopping);
    deliver(dm::JogChanged);
    deliver(dm::DeviceReleased);
    EXPECT_EQ(take(), (QStringList{"SetJogDirection(-1,0)", "ClaimDevice", "Jog(1,1)", "Jog(0,0)", "ReleaseDevice"}));
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);

    // The focus key likewise; and a second arrow while jogging turns the jog.
    sequencer.KeyFocusStarted(1);
    sequencer.KeyFocusEnded();
    deliver(dm::DeviceClaimed);
    deliver(dm::DeviceReleased);
    EXPECT_EQ(take(), (QStringList{"SetFocusDirection(1)", "ClaimDevice", "ReleaseDevice"}));
    sequencer.KeyJogStarted(1, 0);
    deliver(dm::DeviceClaimed);
    deliver(dm::JogChanged);
    sequencer.KeyJogStarted(1, 1);
    EXPECT_EQ(take(), (QStringList{"SetJogDirection(1,0)", "ClaimDevice", "Jog(1,1)", "SetJogDirection(1,1)"}));
    // The frame lost the keys: the motion stops.
    sequencer.StopKeyMotion();
    EXPECT_EQ(take(), QStringList{"Jog(0,0)"});
}

// A device that stops answering: the watchdog ends its job, the routine is told, and the operator.
TEST_F(InputDeviceSequencerTest, TheWatchdogEndsTheJobOfASilentDevice)
{
    namespace mf = platform::messages::mainFrame;
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("did not answer"));
    sequencer.SetWatchdogInterval(1);
    sequencer.OnSetStartPosition({});
    sequencer.HandleMessage(platform::Message{registered(mf::StageCmdGoToNextPosition), stepList.handle(), qint64(0)});
    deliver(dm::DeviceClaimed);
    ASSERT_EQ(sequencer.GetState(), Seq::NextMoving);
    EXPECT_EQ(sequencer.GetPositionIndex(), 1);
    QElapsedTimer waited;
    waited.start();
    while (sequencer.GetState() != Seq::Idle && waited.elapsed() < testenv::kHangGuardMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
    EXPECT_EQ(take(), (QStringList{"GoLive", "ClaimDevice", "MoveTo(10.5,20)", "ReleaseDevice", "CmdCancelled(0,0)"}));
    EXPECT_EQ(sequencer.GetPositionIndex(), 0) << "the stage did not say it got there";

    // A device that does not close does not keep the program open.
    sequencer.CloseForExit();
    waited.restart();
    while (!calls.contains(QStringLiteral("FinishClose")) && waited.elapsed() < testenv::kHangGuardMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(take(), (QStringList{"FreezeAndStopVideo", "CloseDevice A", "FinishClose"}));
}

TEST_F(InputDeviceSequencerTest, MagnificationStepsStopAtTheEndsOfTheTurret)
{
    device->objective = 2;
    sequencer.IncreaseMagnification();
    EXPECT_EQ(take(), (QStringList{"GoLive", "ShowInformation(Highest magnification already set,1500)"}));
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);
    sequencer.DecreaseMagnification();
    EXPECT_EQ(take(), (QStringList{"GoLive", "DiscardOverlays", "ClaimDevice"}));
    deliver(dm::DeviceClaimed);
    EXPECT_EQ(take(), QStringList{"SetObjective(1)"});
    deliver(dm::ObjectiveChanged);
    deliver(dm::DeviceReleased);
    take();
    device->objective = 0;
    sequencer.DecreaseMagnification();
    EXPECT_EQ(take(), (QStringList{"GoLive", "ShowInformation(Lowest magnification already set,1500)"}));

    // A device asks for live video: only the current one is heard.
    RecordingMachine other(QStringLiteral("Other"), calls);
    sequencer.HandleMessage(platform::Message{dm::LiveVideoRequested, static_cast<const platform::Trackable *>(&other), 0});
    EXPECT_TRUE(take().isEmpty());
    sequencer.HandleMessage(platform::Message{dm::LiveVideoRequested, static_cast<const platform::Trackable *>(device), 0});
    EXPECT_EQ(take(), (QStringList{"DiscardOverlays", "GoLive"}));
}

// The autofocus of a routine on the simulated microscope: the stage ends in focus and the step's
// #RetValue is 1.
TEST_F(InputDeviceSequencerTest, AutofocusOfARoutineOnTheSimulatedMicroscope)
{
    CMachineList microscopes;
    auto *microscope = static_cast<CSimulatedMicroscope *>(microscopes.Add(std::make_unique<CSimulatedMicroscope>(QSize(320, 240), 512)));
    bool changed = false;
    microscopes.SetActiveMachine(0, changed);
    host.list = &microscopes;
    microscope->InitDevice(host.handle());
    microscope->GetCamera()->SpecimenPixels();
    platform::MessageHub::instance().runUntilIdle(10);
    microscope->Answers().hold(true);
    microscope->Stage().SetZ(microscope->GetFocusPlane() + 0.042, microscope->Now());

    namespace mf = platform::messages::mainFrame;
    sequencer.HandleMessage(platform::Message{registered(mf::StageCmdAutofocus), stepList.handle(), qint64(0)});
    for (int i = 0; i < 10 && sequencer.GetState() != Seq::Idle; ++i) {
        platform::MessageHub::instance().runUntilIdle(100);
        microscope->Answers().releaseOne();
    }
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(stepList.answers, QStringList{"CmdCompleted(1,1)"});
    double x = 0, y = 0, z = 0;
    microscope->ReadPosition(x, y, z);
    EXPECT_LE(std::abs(z - microscope->GetFocusPlane()), CSimulatedMicroscope::AutofocusFineStep + 1e-9);
}

namespace {

// A camera that reports what the test tells it of its timing, and does nothing else.
class TimedCamera : public CVideoInputUnit
{
public:
    QString GetName() const override { return QStringLiteral("Timed"); }
    int IsAvailable() const override { return 1; }
    int Grab(int, CImageInfo *, int, int) override { return 0; }
    int IsLive() const override { return 1; }
    QSize GetFrameSize() const override { return QSize(64, 48); }
    const CImageInfo *GetLiveFrame() const override { return nullptr; }
    int GetFrameIntervalMs() const override { return interval; }
    int GetExposureMs() const override { return exposure; }
    double GetFrameRate() const override { return rate; }

    int interval = 0;
    int exposure = 0;
    double rate = 0.0;
};

} // namespace

// The time a camera's frame after a motion is given: three of its frames, each its interval and its
// exposure, and the margin (here 2 s). A camera that reports no interval is timed by the rate its
// frames came at (4 fps: 250 ms); one that knows nothing gets the margin alone; nothing waits beyond
// a day (86 400 000 ms).
TEST_F(InputDeviceSequencerTest, TheWaitForAFrameIsThreeOfTheCamerasFramesAndAMargin)
{
    struct Case
    {
        int interval;
        int exposure;
        double rate;
        int wait;
    };
    const Case cases[] = {
        {40, 0, 0.0, 2000 + 3 * 40},
        {60000, 0, 0.0, 2000 + 3 * 60000},
        {12000, 3000, 0.0, 2000 + 3 * 15000},
        {40, 0, 25.0, 2000 + 3 * 40}, // the interval set counts over the rate measured
        {0, 500, 4.0, 2000 + 3 * 750},
        {0, 0, 0.0, 2000},
        {2000000000, 2000000000, 0.0, 86400000},
    };
    sequencer.SetFrameWaitMargin(2000);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " ms, " << c.exposure << " ms, " << c.rate << " fps");
        TimedCamera camera;
        camera.interval = c.interval;
        camera.exposure = c.exposure;
        camera.rate = c.rate;
        EXPECT_EQ(sequencer.FrameWaitFor(camera), c.wait);
    }
    EXPECT_EQ(CInputDeviceSequencer(host).GetFrameWaitMarginMs(), 10000) << "the margin by default";
}

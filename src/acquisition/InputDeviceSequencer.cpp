/*
 * Runs the work of the input devices as a state machine: each step sets the state, gives a device
 * one command and returns, and the device's message, passed in through HandleMessage, leads to the
 * next step. A job claims the current device, works, usually waits for a camera frame exposed
 * after the motion, releases the device and goes back to Idle, where a waiting routine gets its
 * answer. Starting and closing walk through the device list one device at a time. Two timers bound
 * the waits, one for the device's answers and one for the camera's frame, so a silent device does
 * not hold a job for ever.
 */
#include "acquisition/InputDeviceSequencer.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

namespace dm = devicemessages;

constexpr int kMagnificationInfoMs = 1500;

const QString kNoPattern = QStringLiteral("No pattern selected!");
const QString kNoMoreSteps = QStringLiteral("No more steps in this pattern!");
const QString kNoStart = QStringLiteral("No start position marked!");
const QString kSilentDevice =
    QStringLiteral("The input device did not answer in time. The device operation was abandoned.");

void log(int level, const QString &text)
{
    LOG_EVENT(level, text, QStringLiteral("CMainFrame input-device sequencer"));
}

void message(const QString &text)
{
    platform::Prompts::current().messageBox(text);
}

// States in which the sequencer waits for the operator (a held key), not for a device.
bool waitsForOperator(int state)
{
    return state == CInputDeviceSequencer::Jogging || state == CInputDeviceSequencer::FocusDriving;
}

} // namespace

CInputDeviceSequencer::CInputDeviceSequencer(IDeviceSequencerHost &host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // Both timers fire once per start. A repeat would deliver a second timeout to a state that the
    // first one has already left, so each new wait starts its timer anew.
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &CInputDeviceSequencer::onWatchdog);
    m_frameWait.setSingleShot(true);
    connect(&m_frameWait, &QTimer::timeout, this, &CInputDeviceSequencer::onFrameWaitOver);
}

CInputDeviceSequencer::~CInputDeviceSequencer() = default;

void CInputDeviceSequencer::SetWatchdogInterval(int milliseconds)
{
    // Negative values become 0, with which the timer fires as soon as the event loop runs again. A
    // wait already running keeps its old time; the new one counts from the next enter() or
    // awaitDevice().
    m_watchdogMs = std::max(milliseconds, 0);
}

void CInputDeviceSequencer::SetFrameWaitMargin(int milliseconds)
{
    m_frameWaitMarginMs = std::max(milliseconds, 0);
}

// The time allowed for a settled frame is the margin plus FrameWaitFrames times interval and
// exposure. A camera without an interval that delivers 15 frames a second counts as 67 ms, 1000 /
// 15 rounded up; with an exposure of 100 ms one frame takes 167 ms. Interval and exposure are each
// capped before the multiplication and the sum is capped again, so the result fits the int that
// the timer takes.
int CInputDeviceSequencer::FrameWaitFor(const CVideoInputUnit &camera) const
{
    // A camera that cannot tell its interval is timed by the rate its frames came at; one that
    // knows neither is given the margin alone. No wait runs beyond a day.
    constexpr qint64 longest = 24LL * 3600 * 1000;
    qint64 interval = std::max(camera.GetFrameIntervalMs(), 0);
    if (interval == 0 && camera.GetFrameRate() > 0.0)
        interval = qint64(std::ceil(1000.0 / camera.GetFrameRate()));
    const qint64 frame = std::min(interval, longest) + std::min<qint64>(std::max(camera.GetExposureMs(), 0), longest);
    return int(std::min(m_frameWaitMarginMs + FrameWaitFrames * frame, longest));
}

int CInputDeviceSequencer::GetFrameWaitRemainingMs() const
{
    return m_frameWait.isActive() ? m_frameWait.remainingTime() : -1;
}

int CInputDeviceSequencer::GetWatchdogRemainingMs() const
{
    return m_watchdog.isActive() ? m_watchdog.remainingTime() : -1;
}

// Replaces the base time that enter() has just set, so it has to be called after enter(). The
// device's own estimate counts double: with a base of 10000 ms and an expected 30000 ms the
// watchdog waits 70000 ms. An estimate of 0 or less leaves the base time alone.
void CInputDeviceSequencer::awaitDevice(CExternalMachine *device)
{
    // A device that cannot tell is given the base time; no wait runs beyond a day.
    constexpr qint64 longest = 24LL * 3600 * 1000;
    const qint64 expected = device ? device->GetExpectedWorkMs() : -1;
    const qint64 wait = m_watchdogMs + (expected > 0 ? 2 * std::min(expected, longest) : 0);
    m_watchdog.start(int(std::min(wait, longest)));
}

CMachineList *CInputDeviceSequencer::deviceList() const
{
    return m_host.GetDeviceList();
}

CExternalMachine *CInputDeviceSequencer::currentDevice() const
{
    CMachineList *list = deviceList();
    return list ? list->GetActiveMachine() : nullptr;
}

CExternalMachine *CInputDeviceSequencer::deviceAt(int index) const
{
    CMachineList *list = deviceList();
    return list ? list->GetMachine(index) : nullptr;
}

// All state changes go through here, so that the timers always fit the state. Entering the same
// state again is meaningful: it restarts the watchdog, which gives the next device of a start or
// close-down run its full time.
void CInputDeviceSequencer::enter(int state)
{
    // Whatever comes next, the job no longer waits for a frame.
    stopFrameWait();
    m_state = state;
    // Every state but idle and the two held keys waits for a device's answer, and for no longer
    // than the watchdog allows.
    if (state == Idle || waitsForOperator(state))
        m_watchdog.stop();
    else
        m_watchdog.start(m_watchdogMs);
}

// ---- Runs over all devices

int CInputDeviceSequencer::InitInputDevices()
{
    CMachineList *list = deviceList();
    if (!list)
        return 1;
    // The configuration names where the settings are kept, so it is set before Load() reads them.
    // A failed load only warns: whatever devices the list holds afterwards are still started.
    MachineConfigType config;
    config.version = 1;
    config.section = QStringLiteral("Settings");
    config.dataKey = QStringLiteral("Data90");
    config.dataLists = {QStringLiteral("Data")};
    list->SetConfiguration(config);
    if (!list->Load())
        platform::Prompts::current().messageBox(IDS_FAILED_TO_LOAD_INPUT_DEVICE_SETTINGS, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
    if (list->GetNrOfMachines() > 0)
        startInitialising();
    return 1;
}

// The list must hold at least one device, because device 0 is used without a check; the callers
// test the count first. The state is entered before the device is called, so that its answer is
// recognised when it comes.
void CInputDeviceSequencer::startInitialising()
{
    m_deviceIndex = 0;
    enter(Initialising);
    deviceAt(0)->InitDevice(m_host.GetDeviceListener());
}

void CInputDeviceSequencer::OnInputDeviceInitialized()
{
    // An answer outside the start run is ignored. Otherwise it would advance the index and begin
    // starting devices in the middle of another job.
    if (m_state != Initialising)
        return;
    // With three devices the index goes 1, 2, 3; there is no device 3, so the run is over. The
    // sequencer becomes idle before a device is selected, so that listeners of devicesStarted can
    // begin a job at once.
    ++m_deviceIndex;
    if (CExternalMachine *next = deviceAt(m_deviceIndex)) {
        enter(Initialising);
        next->InitDevice(m_host.GetDeviceListener());
        return;
    }
    enter(Idle);
    CMachineList *list = deviceList();
    if (list && list->GetNrOfMachines() > 0) {
        SelectInputDevice(list->GetActiveMachineNr());
        m_host.FocusFrame();
    }
    emit devicesStarted();
}

// Ends whatever runs and closes the devices from index 0; like startInitialising it needs a list
// that is not empty. It does not ask for Idle: entering the closing state also ends a wait for a
// frame, and later answers for the old job no longer match the state. The remembered focus is
// dropped, so the next autofocus is not skipped on the strength of a position from before the
// close-down.
void CInputDeviceSequencer::startCloseDown(int closingState)
{
    // A routine waiting for the job that the close-down ends gets its answer now.
    if (!m_notify.isNull())
        complete(true, 0, 0);
    m_stopPending = false;
    m_focusKnown = false;
    m_deviceIndex = 0;
    enter(closingState);
    deviceAt(0)->CloseDevice(m_host.GetDeviceListener());
}

void CInputDeviceSequencer::OnInputDeviceClosed()
{
    if (m_state != ClosingForSettings && m_state != ClosingForRestart && m_state != ClosingForExit)
        return;
    ++m_deviceIndex;
    if (CExternalMachine *next = deviceAt(m_deviceIndex)) {
        enter(m_state);
        next->CloseDevice(m_host.GetDeviceListener());
        return;
    }
    // The state stays ClosingForExit, so no new job can begin while the frame finishes closing.
    // The watchdog has to be stopped by hand because enter(), which would do it, is not called.
    if (m_state == ClosingForExit) {
        m_watchdog.stop();
        m_host.FinishClose();
        return;
    }
    if (m_state == ClosingForSettings) {
        m_host.ShowInputDeviceSettings();
        // The program began to end while the sheet was open: that close-down runs instead.
        if (m_state != ClosingForSettings)
            return;
    }
    CMachineList *list = deviceList();
    if (list && list->GetNrOfMachines() > 0)
        startInitialising();
    else
        enter(Idle);
}

// The view is set up only when the list reports a real change of device; selecting the active one
// again just refreshes toolbars and menus. The order matters: the view gets its camera first,
// since going live does nothing without one, and the stored zoom and scroll position are in place
// before the first live picture.
int CInputDeviceSequencer::SelectInputDevice(int index)
{
    CMachineList *list = deviceList();
    bool changed = false;
    if (list && list->SetActiveMachine(index, changed) && changed) {
        CExternalMachine *device = list->GetActiveMachine();
        if (CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr) {
            m_host.SetViewCamera(camera);
            double zoom = 1.0;
            int scrollX = 0;
            int scrollY = 0;
            camera->GetStoredView(zoom, scrollX, scrollY);
            m_host.SetViewZoomAndScroll(zoom, scrollX, scrollY);
            camera->Activate();
            m_host.GoLive();
            m_host.ResetViewRegion();
        }
    }
    return m_host.UpdateToolbarsAndMenus();
}

void CInputDeviceSequencer::ReselectInputDevice()
{
    if (CMachineList *list = deviceList())
        SelectInputDevice(list->GetActiveMachineNr());
}

void CInputDeviceSequencer::OnInputDevices()
{
    if (!m_host.CheckAdminPassword()) {
        platform::Prompts::current().messageBox(IDS_WRONG_PASSWORD, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    // The video is stopped while the view still has its camera, and the selection is given up
    // afterwards. With devices in the list the settings open only once the last one has closed;
    // without any they open at once, and devices added there are started right away.
    m_host.FreezeAndStopVideo();
    CMachineList *list = deviceList();
    if (list && list->GetNrOfMachines() > 0) {
        list->Deselect();
        startCloseDown(ClosingForSettings);
        return;
    }
    m_host.ShowInputDeviceSettings();
    if (list && list->GetNrOfMachines() > 0)
        startInitialising();
}

void CInputDeviceSequencer::RestartDevices()
{
    CMachineList *list = deviceList();
    if (!list || list->GetNrOfMachines() == 0)
        return;
    // Closing stops the camera. A device whose camera was live gives up its selection, so that
    // selecting it again once the devices have started hands the view its camera and goes live,
    // with the calibration of the objective in place; a frozen image stays as it is.
    CExternalMachine *device = currentDevice();
    CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr;
    if (camera && camera->IsLive())
        list->Deselect();
    startCloseDown(ClosingForRestart);
}

// False means that there is nothing to wait for and the caller can go on closing. After true the
// program has to stay alive until the last device has answered or timed out, when
// OnInputDeviceClosed calls FinishClose.
bool CInputDeviceSequencer::CloseForExit()
{
    CMachineList *list = deviceList();
    if (!list || list->GetNrOfMachines() == 0)
        return false;
    m_host.FreezeAndStopVideo();
    list->Deselect();
    startCloseDown(ClosingForExit);
    return true;
}

// ---- Jobs

bool CInputDeviceSequencer::beginJob(int claimState)
{
    CExternalMachine *device = currentDevice();
    if (m_state != Idle || !device)
        return false;
    m_stopPending = false;
    m_moveFailed = false;
    m_focusFound = false;
    m_frameMissing = false;
    enter(claimState);
    device->ClaimDevice(m_host.GetDeviceListener());
    return true;
}

// The second half of a job, after the work and its frame. Entering the state also drops the frame
// wait, so a late frame cannot release the device twice. If there is no current device any more,
// no answer comes and the watchdog ends the job through onReleased().
void CInputDeviceSequencer::release(int releasingState)
{
    enter(releasingState);
    if (CExternalMachine *device = currentDevice())
        device->ReleaseDevice(m_host.GetDeviceListener());
}

void CInputDeviceSequencer::IncreaseMagnification()
{
    CExternalMachine *device = currentDevice();
    if (!device || device->GetObjectiveCount() < 1 || !IsIdle())
        return;
    m_host.GoLive();
    // Objectives count from 0: with four of them and number 3 in place, 4 <= 3 + 1 holds and only
    // the information appears. The view has gone live by then, but its overlays are kept, because
    // nothing is going to change.
    const int current = device->GetCurrentObjective();
    if (device->GetObjectiveCount() <= current + 1) {
        m_host.ShowInformation(platform::loadString(IDS_HIGHEST_MAGNIFICATION), kMagnificationInfoMs);
        return;
    }
    m_host.DiscardOverlays();
    m_targetObjective = current + 1;
    beginJob(ObjectiveClaim);
}

void CInputDeviceSequencer::DecreaseMagnification()
{
    CExternalMachine *device = currentDevice();
    if (!device || device->GetObjectiveCount() < 1 || !IsIdle())
        return;
    m_host.GoLive();
    const int current = device->GetCurrentObjective();
    if (current <= 0) {
        m_host.ShowInformation(platform::loadString(IDS_LOWEST_MAGNIFICATION), kMagnificationInfoMs);
        return;
    }
    m_host.DiscardOverlays();
    m_targetObjective = current - 1;
    beginJob(ObjectiveClaim);
}

void CInputDeviceSequencer::RequestObjective(int index)
{
    if (!IsIdle() || !currentDevice())
        return;
    m_host.GoLive();
    m_host.DiscardOverlays();
    m_targetObjective = index;
    beginJob(ObjectiveClaim);
}

// Unlike an objective change, this does not go live here. onClaimed() does so once the zoom
// command has been given, and the view goes live again when the new position is reported.
void CInputDeviceSequencer::RequestZoomPosition(int index)
{
    if (!IsIdle() || !currentDevice())
        return;
    m_host.DiscardOverlays();
    m_targetZoom = index;
    beginJob(ZoomClaim);
}

// The longest job: claim, turn the objective, calibrate, turn back to the one that was in place,
// release. The device's message after each step starts the next, see onClaimed() and
// HandleMessage().
void CInputDeviceSequencer::RequestObjectiveCalibration()
{
    if (!IsIdle() || !currentDevice())
        return;
    m_host.GoLive();
    beginJob(CalibrationClaim);
}

void CInputDeviceSequencer::RequestOperation(int number)
{
    if (!IsIdle() || !currentDevice())
        return;
    m_operationNumber = number;
    beginJob(OperationClaim);
}

// Refuses a request before it becomes a job. The answer goes straight to the window given here and
// m_notify is left alone, because it may belong to the running job, whose routine still needs its
// own answer.
void CInputDeviceSequencer::cancelRequest(platform::WindowHandle notify, const char *why)
{
    log(1, QStringLiteral("Stage request of a routine cancelled: %1").arg(QString::fromLatin1(why)));
    if (!notify.isNull())
        platform::MessageHub::instance().post(notify, platform::registeredMessage(platform::messages::stepList::CmdCancelled), 0, 0);
}

void CInputDeviceSequencer::OnAutofocus(platform::WindowHandle notify, double minimumDistance)
{
    CExternalMachine *device = currentDevice();
    if (!IsIdle() || !device) {
        cancelRequest(notify, IsIdle() ? "no input device" : "another device job runs");
        return;
    }
    // The focus is taken as still good when the stage has moved no further than the minimum
    // distance in the plane; height is not compared. With the last focus at (10, 20) and the stage
    // at (10.3, 20.4) the way is 0.5 mm, so a limit of 1 mm skips the run. The routine then gets
    // the same 1, 1 as after a focus that was found. A distance of 0 turns the test off.
    if (minimumDistance > 0.0 && m_focusKnown) {
        double x = 0.0, y = 0.0, z = 0.0;
        device->ReadPosition(x, y, z);
        const double moved = std::hypot(x - m_focusX, y - m_focusY);
        if (moved <= minimumDistance) {
            log(4, QStringLiteral("Autofocus skipped: %1 mm from the last focus, within %2 mm").arg(moved).arg(minimumDistance));
            if (!notify.isNull())
                platform::MessageHub::instance().post(notify, platform::registeredMessage(platform::messages::stepList::CmdCompleted), 1,
                                                      1);
            return;
        }
    }
    m_notify = notify;
    m_host.GoLive();
    beginJob(AutofocusClaim);
}

void CInputDeviceSequencer::OnNextPatternPosition(platform::WindowHandle notify)
{
    const std::optional<services::StagePattern> pattern = m_host.GetCurrentStagePattern();
    auto post = [notify](qint64 wParam, qint64 lParam) {
        platform::MessageHub::instance().post(notify, platform::registeredMessage(platform::messages::stepList::CmdCompleted), wParam, lParam);
    };
    if (!pattern || pattern->positions() == 0) {
        message(kNoPattern);
        if (!notify.isNull())
            post(1, 1);
        return;
    }
    const int count = pattern->positions();
    const auto noMoreSteps = [&] {
        if (notify.isNull())
            message(kNoMoreSteps);
        else
            post(1, 1);
    };
    // The counter is already past the end from an earlier call, so it is not raised again. In this
    // branch and the one below, a routine receives 1 as its second value, the same mark that
    // arrival at the last position gives.
    if (m_positionIndex >= count) {
        noMoreSteps();
        return;
    }
    if (!IsIdle() || !currentDevice()) {
        cancelRequest(notify, IsIdle() ? "no input device" : "another device job runs");
        return;
    }
    // Without a start position no position of the pattern is known: the stage stays where it is.
    if (!m_startMarked) {
        message(kNoStart);
        cancelRequest(notify, "no start position marked");
        return;
    }
    const int next = m_positionIndex + 1;
    // The counter moves on before the stage does. A failed move or a silent device therefore has
    // to take it back, which onReleased() and onWatchdog() do.
    m_positionIndex = next;
    // From the last position there is nowhere further to go: the counter passes the end, which
    // the routine variables read as the last position, and the stage stays.
    if (next >= count) {
        noMoreSteps();
        return;
    }
    // Positions run row by row, each row from its first column. With three columns, position 4 is
    // row 1, column 1, so the target lies one distanceX and one distanceY from the start.
    const int row = next / pattern->columns;
    const int column = next % pattern->columns;
    m_targetX = m_startX + column * pattern->distanceX;
    m_targetY = m_startY + row * pattern->distanceY;
    m_notify = notify;
    m_host.GoLive();
    beginJob(NextClaim);
}

void CInputDeviceSequencer::OnGoToStartPosition(platform::WindowHandle notify)
{
    if (!m_startMarked) {
        message(kNoStart);
        if (!notify.isNull())
            platform::MessageHub::instance().post(notify, platform::registeredMessage(platform::messages::stepList::CmdCompleted), 0, 0);
        return;
    }
    if (!IsIdle() || !currentDevice()) {
        cancelRequest(notify, IsIdle() ? "no input device" : "another device job runs");
        return;
    }
    // The window is stored before the job begins, and only after the idle test: storing it earlier
    // would take the answer away from the routine whose job is still running.
    m_notify = notify;
    m_host.GoLive();
    beginJob(StartClaim);
}

void CInputDeviceSequencer::OnSetStartPosition(platform::WindowHandle notify)
{
    CExternalMachine *device = currentDevice();
    if (!device) {
        cancelRequest(notify, "no input device");
        return;
    }
    // The position is read without claiming the device, so no job is started and the answer is
    // posted at once. The height is stored too, but the moves to the start and along the pattern
    // use only x and y.
    device->ReadPosition(m_startX, m_startY, m_startZ);
    m_startMarked = true;
    // The stage stands at the new start: position 0 of the pattern, whatever it had walked before.
    m_positionIndex = 0;
    if (!notify.isNull())
        platform::MessageHub::instance().post(notify, platform::registeredMessage(platform::messages::stepList::CmdCompleted), 1, 1);
}

void CInputDeviceSequencer::KeyJogStarted(int dx, int dy)
{
    CExternalMachine *device = currentDevice();
    if (!device)
        return;
    // Another arrow while the jog runs turns it.
    if (m_state == JogClaim || m_state == JogStarting || m_state == Jogging) {
        device->SetJogDirection(dx, dy);
        return;
    }
    if (!IsIdle())
        return;
    device->SetJogDirection(dx, dy);
    beginJob(JogClaim);
}

// Letting go of the key has two cases. A running jog is stopped now, with the state set first so
// that the coming JogChanged is read as the stop. A jog still being claimed or started is only
// marked, and onClaimed() or the JogChanged handler then ends it.
void CInputDeviceSequencer::KeyJogEnded()
{
    if (m_state == Jogging) {
        enter(JogStopping);
        if (CExternalMachine *device = currentDevice())
            device->Jog(m_host.GetDeviceListener(), 0, 0);
    } else if (m_state == JogClaim || m_state == JogStarting) {
        m_stopPending = true;
    }
}

void CInputDeviceSequencer::KeyFocusStarted(int direction)
{
    CExternalMachine *device = currentDevice();
    if (!device)
        return;
    // There is no starting state as there is for the jog: onClaimed() goes directly to
    // FocusDriving, and the only report awaited from the drive is that it has stopped.
    if (m_state == FocusClaim || m_state == FocusDriving) {
        device->SetFocusDirection(direction);
        return;
    }
    if (!IsIdle())
        return;
    device->SetFocusDirection(direction);
    beginJob(FocusClaim);
}

void CInputDeviceSequencer::KeyFocusEnded()
{
    if (m_state == FocusDriving) {
        enter(FocusStopping);
        if (CExternalMachine *device = currentDevice())
            device->DriveFocus(m_host.GetDeviceListener(), 0);
    } else if (m_state == FocusClaim) {
        m_stopPending = true;
    }
}

// Each call acts only on the states of its own motion, so both can be made without knowing which
// of the two runs, if any.
void CInputDeviceSequencer::StopKeyMotion()
{
    KeyJogEnded();
    KeyFocusEnded();
}

// ---- Answers

void CInputDeviceSequencer::complete(bool cancelled, qint64 wParam, qint64 lParam, const QString &reason)
{
    // The window is taken out and cleared before anything is posted, so a job answers its routine
    // once; a second call finds no window. Without a window and without a reason the job ends
    // silently.
    const platform::WindowHandle notify = m_notify;
    m_notify = {};
    if (!reason.isEmpty())
        log(1, reason);
    if (notify.isNull()) {
        // A command of the menus or keys: the operator learns it here.
        if (!reason.isEmpty())
            message(reason);
        return;
    }
    namespace sl = platform::messages::stepList;
    // A reason goes with the cancel, for the routine to name the step and the field.
    platform::MessageHub::instance().post(notify, platform::registeredMessage(cancelled ? sl::CmdCancelled : sl::CmdCompleted),
                                          wParam, reason.isEmpty() ? platform::MessageParam(lParam)
                                                                   : platform::MessageParam(reason));
}

// The calibration is written into the working image before that image goes to the comparison
// window, so that the copy there is measured with the new values.
void CInputDeviceSequencer::calibrationChanged()
{
    CExternalMachine *device = currentDevice();
    CImageInfo *image = m_host.GetWorkingImage();
    if (device && image)
        device->ApplyCalibration(image);
    m_host.GoLive();
    m_host.SendImageToCompare();
    m_host.DiscardOverlays();
}

// The device is ours, and the state tells for which job. Each case enters the working state before
// it commands the device, because the answer is judged by the state, and extends the watchdog
// afterwards, because enter() has reset it to the base time. Without a current device nothing is
// done and the watchdog cancels the job.
void CInputDeviceSequencer::onClaimed()
{
    CExternalMachine *device = currentDevice();
    if (!device)
        return;
    const platform::WindowHandle listener = m_host.GetDeviceListener();
    switch (m_state) {
    case ObjectiveClaim:
        enter(ObjectiveSetting);
        device->SetObjective(listener, m_targetObjective);
        awaitDevice(device);
        break;
    case ZoomClaim:
        enter(ZoomSetting);
        device->SetZoomPosition(listener, m_targetZoom);
        awaitDevice(device);
        m_host.GoLive();
        m_host.DiscardOverlays();
        break;
    case JogClaim:
        // The key was let go before the device was ours: no motion starts.
        if (m_stopPending) {
            release(JogReleasing);
            break;
        }
        m_jogX = 1;
        m_jogY = 1;
        enter(JogStarting);
        device->Jog(listener, m_jogX, m_jogY);
        break;
    case FocusClaim:
        if (m_stopPending) {
            release(FocusReleasing);
            break;
        }
        m_focusFlag = 1;
        enter(FocusDriving);
        device->DriveFocus(listener, m_focusFlag);
        break;
    case AutofocusClaim:
        enter(Autofocusing);
        device->Autofocus(listener, true, 0);
        awaitDevice(device);
        break;
    case CalibrationClaim:
        // Remembered before the turret turns, since CalibrationRestoring brings this objective
        // back at the end.
        m_savedObjective = device->GetCurrentObjective();
        enter(CalibrationTurning);
        device->SetObjective(listener, device->GetCurrentOperation());
        awaitDevice(device);
        break;
    case OperationClaim:
        enter(OperationRunning);
        device->RunOperation(listener, m_operationNumber);
        awaitDevice(device);
        break;
    case NextClaim:
        enter(NextMoving);
        device->MoveTo(listener, m_targetX, m_targetY);
        awaitDevice(device);
        break;
    case StartClaim:
        enter(StartMoving);
        device->MoveTo(listener, m_startX, m_startY);
        awaitDevice(device);
        break;
    default:
        break;
    }
}

// The device has been given back, and here the job gets its outcome. Idle is entered before the
// routine is answered, so that its next request is not refused as a second job. m_frameMissing is
// set only when the frame wait ran out, so a job that never waited ends normally.
void CInputDeviceSequencer::onReleased()
{
    switch (m_state) {
    case ObjectiveReleasing:
    case CalibrationReleasing:
        // Another objective focuses elsewhere.
        m_focusKnown = false;
        enter(Idle);
        calibrationChanged();
        if (m_frameMissing)
            complete(true, 0, 0, missingFrameText());
        break;
    case ZoomReleasing:
        // A new zoom position voids the remembered focus as well, so the next autofocus runs even
        // if the stage has not moved.
        m_focusKnown = false;
        enter(Idle);
        if (m_frameMissing)
            complete(true, 0, 0, missingFrameText());
        break;
    case JogReleasing:
    case FocusReleasing:
        enter(Idle);
        if (m_frameMissing)
            complete(true, 0, 0, missingFrameText());
        break;
    case OperationReleasing:
        enter(Idle);
        break;
    case AutofocusReleasing:
        enter(Idle);
        if (m_frameMissing) {
            m_focusKnown = false;
            complete(true, 0, 0, missingFrameText());
            break;
        }
        // An autofocus that found nothing also forgets the earlier focus. The position is read
        // only after a success, and its height is discarded because OnAutofocus compares distances
        // in the plane.
        m_focusKnown = m_focusFound;
        if (CExternalMachine *device = currentDevice(); device && m_focusFound) {
            double z = 0.0;
            device->ReadPosition(m_focusX, m_focusY, z);
        }
        // The step's "#RetValue" is 1 when the focus was found, as its settings dialog says.
        complete(false, 1, m_focusFound ? 1 : 0);
        break;
    case NextReleasing: {
        enter(Idle);
        if (m_moveFailed) {
            // The stage is not at the position: the counter stays where the stage was.
            --m_positionIndex;
            complete(true, 0, 0);
            break;
        }
        // The stage is at the position, but nothing shows it there.
        if (m_frameMissing) {
            complete(true, 0, 0, missingFrameText());
            break;
        }
        const std::optional<services::StagePattern> pattern = m_host.GetCurrentStagePattern();
        const int count = pattern ? pattern->positions() : 0;
        // The second value tells the routine whether this was the last position. With six
        // positions, arriving at index 5 gives 1 and at index 4 gives 0. The pattern is fetched
        // again, as another may have been selected during the move; with none selected the answer
        // is 1.
        complete(false, 1, m_positionIndex + 1 >= count ? 1 : 0);
        break;
    }
    case StartReleasing:
        enter(Idle);
        if (m_moveFailed) {
            complete(true, 0, 0);
            break;
        }
        // Set before the test for a missing frame, because the stage stands at the start whether
        // or not a picture shows it.
        m_positionIndex = 0;
        if (m_frameMissing) {
            complete(true, 0, 0, missingFrameText());
            break;
        }
        complete(false, 0, 0);
        break;
    default:
        break;
    }
}

bool CInputDeviceSequencer::HandleMessage(const platform::Message &message)
{
    namespace mf = platform::messages::mainFrame;
    // Registered message numbers are known only at run time, so they cannot be case labels of the
    // switch below. They are looked up once and compared first.
    static const platform::MessageId setStart = platform::registeredMessage(mf::StageCmdSetStartPosition);
    static const platform::MessageId goToStart = platform::registeredMessage(mf::StageCmdGoToStartPosition);
    static const platform::MessageId goToNext = platform::registeredMessage(mf::StageCmdGoToNextPosition);
    static const platform::MessageId autofocus = platform::registeredMessage(mf::StageCmdAutofocus);

    const platform::MessageId id = message.id;
    if (id == setStart || id == goToStart || id == goToNext || id == autofocus) {
        const platform::WindowHandle notify = message.wParam.toWindow();
        if (id == setStart)
            OnSetStartPosition(notify);
        else if (id == goToStart)
            OnGoToStartPosition(notify);
        else if (id == goToNext)
            OnNextPatternPosition(notify);
        else
            OnAutofocus(notify, message.lParam.toInteger() / 1000.0);
        return true;
    }

    CExternalMachine *device = currentDevice();
    const platform::WindowHandle listener = m_host.GetDeviceListener();
    switch (id) {
    case dm::DeviceClaimed:
        onClaimed();
        return true;
    case dm::DeviceReleased:
        onReleased();
        return true;
    case dm::ObjectiveChanged:
        // While a job waits for its frame it keeps its working state, so a repeated report would
        // match again, take a new mark and connect to the camera a second time.
        // IsWaitingForFrame() keeps such repeats out, here and in the cases below.
        if ((m_state == ObjectiveSetting || m_state == CalibrationRestoring) && !IsWaitingForFrame()) {
            awaitSettledFrame(m_state == ObjectiveSetting ? ObjectiveReleasing : CalibrationReleasing);
            m_host.GoLive();
            m_host.RedrawFrame();
        } else if (m_state == CalibrationTurning && device) {
            enter(Calibrating);
            device->CalibrateObjective(listener);
            awaitDevice(device);
        } else {
            m_host.RedrawFrame();
        }
        return true;
    case dm::ZoomPositionChanged:
        if (m_state == ZoomSetting && !IsWaitingForFrame()) {
            awaitSettledFrame(ZoomReleasing);
            m_host.GoLive();
            m_host.DiscardOverlays();
        }
        return true;
    case dm::JogChanged:
        if (m_state == JogStarting) {
            // The key was let go while the motion was starting. The stop is sent only now that the
            // start has been reported, so the next JogChanged can only be taken for the stop.
            if (m_stopPending && device) {
                enter(JogStopping);
                device->Jog(listener, 0, 0);
            } else {
                enter(Jogging);
            }
        } else if (m_state == JogStopping && !IsWaitingForFrame()) {
            awaitSettledFrame(JogReleasing);
        }
        return true;
    case dm::FocusDriveStopped:
        if (m_state == FocusStopping && !IsWaitingForFrame())
            awaitSettledFrame(FocusReleasing);
        return true;
    case dm::StageMoveEnded:
        if ((m_state == NextMoving || m_state == StartMoving) && !IsWaitingForFrame()) {
            // A first parameter of 0 reports a failed move. The device is then released at once,
            // since no frame at the position is to be expected, and onReleased() cancels the step.
            m_moveFailed = message.wParam.toInteger() == 0;
            const int releasing = m_state == NextMoving ? NextReleasing : StartReleasing;
            if (m_moveFailed) {
                log(1, QStringLiteral("The stage did not reach the position: %1").arg(device ? device->GetStatusText() : QString()));
                release(releasing);
            } else {
                awaitSettledFrame(releasing);
            }
        }
        return true;
    case dm::ObjectiveCalibrated:
        if (m_state == Calibrating && device) {
            enter(CalibrationRestoring);
            device->SetObjective(listener, m_savedObjective);
            awaitDevice(device);
        } else if (m_state == CalibrationRestoring && !IsWaitingForFrame()) {
            release(CalibrationReleasing);
        }
        return true;
    case dm::AutofocusEnded:
        if (m_state == Autofocusing && !IsWaitingForFrame()) {
            m_focusFound = message.wParam.toInteger() != 0;
            awaitSettledFrame(AutofocusReleasing);
        }
        return true;
    case dm::LiveVideoRequested:
        // The message names the device that sent it. A request from one that is not the current
        // device is taken but changes nothing, as the view shows another camera.
        if (device && message.wParam.object<CExternalMachine>() == device) {
            m_host.DiscardOverlays();
            m_host.GoLive();
        }
        return true;
    case dm::DeviceInitialized:
        OnInputDeviceInitialized();
        return true;
    case dm::DeviceClosed:
        OnInputDeviceClosed();
        return true;
    case dm::OperationEnded:
        if (m_state == OperationRunning)
            release(OperationReleasing);
        return true;
    case dm::CalibrationChanged:
        calibrationChanged();
        return true;
    default:
        return false;
    }
}

// What happens depends on the state the silence fell in: a start or close run goes on with the
// next device, a missing release is treated as given, and other jobs are cancelled. Jogging and
// FocusDriving do not get here, because enter() stops the watchdog for them.
void CInputDeviceSequencer::onWatchdog()
{
    const int state = m_state;
    log(1, QStringLiteral("Input device %1 did not answer in state %2").arg(m_deviceIndex).arg(state));
    switch (state) {
    case Idle:
        return;
    case Initialising:
        // A device that does not start is passed over; the others still start.
        OnInputDeviceInitialized();
        return;
    case ClosingForSettings:
    case ClosingForRestart:
    case ClosingForExit:
        // Nor does a device that does not close keep the program from ending.
        OnInputDeviceClosed();
        return;
    default:
        break;
    }
    // The work was done and only the device's release is missing: the job ends as it would have.
    if (state == ObjectiveReleasing || state == ZoomReleasing || state == JogReleasing || state == FocusReleasing
        || state == AutofocusReleasing || state == CalibrationReleasing || state == OperationReleasing
        || state == NextReleasing || state == StartReleasing) {
        onReleased();
        message(kSilentDevice);
        return;
    }
    // Otherwise whatever the device was doing is stopped as far as it still listens, the device is
    // given back, and the routine that waits learns that the job was not done.
    const platform::WindowHandle listener = m_host.GetDeviceListener();
    if (CExternalMachine *device = currentDevice()) {
        if (state == JogStarting || state == JogStopping)
            device->Jog(listener, 0, 0);
        if (state == FocusStopping)
            device->DriveFocus(listener, 0);
        device->ReleaseDevice(listener);
    }
    // The stage did not report that it reached the next position.
    if (state == NextClaim || state == NextMoving)
        --m_positionIndex;
    m_stopPending = false;
    // From here on a late answer to the abandoned job finds the state Idle and starts no further
    // step.
    enter(Idle);
    complete(true, 0, 0);
    message(kSilentDevice);
}

// ---- The frame after a motion

void CInputDeviceSequencer::awaitSettledFrame(int releasingState)
{
    CExternalMachine *device = currentDevice();
    CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr;
    // The jobs that went live before they moved go live again if something froze the view meanwhile;
    // a jog or a focus drive keeps a frozen image as it is.
    const bool wentLive = releasingState == NextReleasing || releasingState == StartReleasing
                          || releasingState == AutofocusReleasing;
    if (camera && !camera->IsLive() && wentLive)
        m_host.GoLive();
    // Without live video no frame comes, and a freeze takes none either.
    if (!camera || !camera->IsLive()) {
        release(releasingState);
        return;
    }
    // The exposure count at standstill is the mark that separates frames of the motion from
    // settled ones. The camera is asked once directly, before connecting, because a frame that
    // already qualifies needs no wait.
    const quint64 mark = camera->GetExposureCount();
    if (camera->HasFrameExposedAfter(mark)) {
        release(releasingState);
        return;
    }
    // The device has done its part; from now on only the camera's time counts.
    m_watchdog.stop();
    m_frameCamera = camera;
    m_frameMark = mark;
    m_frameReleasing = releasingState;
    m_frameDelivered = connect(camera, &CVideoInputUnit::liveFrameDelivered, this, &CInputDeviceSequencer::onFrameDelivered);
    m_frameWaitMs = FrameWaitFor(*camera);
    m_frameWait.start(m_frameWaitMs);
}

void CInputDeviceSequencer::onFrameDelivered()
{
    // A delivered frame may have been exposed before the mark; then the wait simply goes on with
    // the next one. The release ends the wait and disconnects this slot.
    if (m_frameCamera && m_frameCamera->HasFrameExposedAfter(m_frameMark))
        release(m_frameReleasing);
}

// The job is released even without a frame, so that the device does not stay claimed. Whether one
// is missing has to be settled first, because release() clears the camera.
void CInputDeviceSequencer::onFrameWaitOver()
{
    // A camera whose frames nobody shows any more exposes one for the freeze: that one will do.
    m_frameMissing = !(m_frameCamera && m_frameCamera->HasFrameExposedAfter(m_frameMark));
    release(m_frameReleasing);
}

// Called on each state change, also when nothing waits. The releasing state and the length of the
// wait are left as they are, because missingFrameText() reads them after the release.
void CInputDeviceSequencer::stopFrameWait()
{
    m_frameWait.stop();
    disconnect(m_frameDelivered);
    m_frameCamera = nullptr;
}

QString CInputDeviceSequencer::missingFrameText() const
{
    // Whole seconds from 100 s on, so that a long wait does not show as an exponent.
    const double waited = m_frameWaitMs / 1000.0;
    // Three significant digits below 100 s: 2500 ms gives 2.5 and 12340 ms gives 12.3, with the
    // decimal sign of the locale. 150000 ms gives 150.
    const QString seconds = waited < 100.0 ? QLocale().toString(waited, 'g', 3) : QLocale().toString(waited, 'f', 0);
    switch (m_frameReleasing) {
    case NextReleasing: {
        const std::optional<services::StagePattern> pattern = m_host.GetCurrentStagePattern();
        // The operator counts from 1, so index 4 is shown as position 5. If no pattern is selected
        // any more, the text has 0 positions and an empty name.
        return platform::formatString(IDS_NO_FRAME_AT_PATTERN_POSITION, qUtf8Printable(seconds), m_positionIndex + 1,
                                      pattern ? pattern->positions() : 0, qUtf8Printable(pattern ? pattern->name : QString()),
                                      m_targetX, m_targetY);
    }
    case StartReleasing:
        return platform::formatString(IDS_NO_FRAME_AT_START_POSITION, qUtf8Printable(seconds), m_startX, m_startY);
    case AutofocusReleasing:
    case FocusReleasing:
        return platform::formatString(IDS_NO_FRAME_AFTER_FOCUS, qUtf8Printable(seconds));
    case ObjectiveReleasing:
    case CalibrationReleasing:
    case ZoomReleasing:
        return platform::formatString(IDS_NO_FRAME_AFTER_OPTICS_CHANGED, qUtf8Printable(seconds));
    default:
        return platform::formatString(IDS_NO_FRAME_AFTER_STAGE_STOPPED, qUtf8Printable(seconds));
    }
}

#pragma once

#include "acquisition/DeviceSequencerHost.h"
#include "platform/MessageHub.h"
#include "resources/CommandIds.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class CExternalMachine;
class CVideoInputUnit;

// The main frame's input-device sequencer: it runs one device job at a time (objective, zoom, jog,
// focus, autofocus, objective calibration, numbered operation, stage moves of patterns), each as
// claim -> operation -> release, every step started by the device's answer to the one before; it
// starts all devices at start-up and closes them before the device settings, a restart and the end.
// It answers the routines' stage messages with "CmdCompleted" (or "CmdCancelled" where the job
// cannot be done) to the step list that asked.
//
// Beyond the state table it keeps a routine from waiting for ever: a request while another job runs
// or without a device is answered at once with "CmdCancelled"; a close-down that starts in the middle
// of a routine's job cancels it; and a watchdog ends a job whose device stops answering, waiting the
// longer the longer the device expects its work to take. A key let go before the device has
// acknowledged the motion still stops it. A restart brings a device that was live back live, and an
// autofocus asked to focus only beyond a distance from the last focus keeps the focus nearer.
//
// A job that moved the stage or the focus (a pattern move, the start position, the autofocus, a jog
// or focus drive from the keys) or changed the objective or zoom ends only once the camera has
// delivered a frame exposed after the change, so that whatever uses a frame next (a freeze, a
// capture, the multifocus stack) shows the specimen as it now stands; when none comes within a time
// limit, which grows with the camera's own frame interval and exposure, the job fails and says where.
class CInputDeviceSequencer : public QObject
{
    Q_OBJECT
public:
    enum State : int {
        Idle = 0,
        ClosingForSettings = 1,
        ClosingForRestart = 2,
        ClosingForExit = 3,
        Initialising = 4,
        ObjectiveClaim = 5, ObjectiveSetting = 6, ObjectiveReleasing = 7,
        ZoomClaim = 8, ZoomSetting = 9, ZoomReleasing = 10,
        JogClaim = 17, JogStarting = 18, Jogging = 19, JogStopping = 20, JogReleasing = 21,
        FocusClaim = 22, FocusDriving = 23, FocusStopping = 24, FocusReleasing = 25,
        AutofocusClaim = 27, Autofocusing = 28, AutofocusReleasing = 29,
        CalibrationClaim = 30, CalibrationTurning = 31, Calibrating = 32, CalibrationRestoring = 33,
        CalibrationReleasing = 34,
        OperationClaim = 35, OperationRunning = 36, OperationReleasing = 37,
        NextClaim = 38, NextMoving = 39, NextReleasing = 40,
        StartClaim = 41, StartMoving = 42, StartReleasing = 43,
    };

    // How long a device may stay silent before its job is given up, by default; work the device
    // expects to take a while (a long stage move) is given twice its expected time beyond that.
    static constexpr int DefaultWatchdogMs = 60000;
    // How long the camera is given, once the stage has stopped, to deliver a frame exposed there:
    // this many of its frames (interval and exposure each, as the camera reports them), and a margin
    // beyond for the frame's way into the program on a loaded machine.
    static constexpr int FrameWaitFrames = 3;
    static constexpr int DefaultFrameWaitMarginMs = 10000;

    explicit CInputDeviceSequencer(IDeviceSequencerHost &host, QObject *parent = nullptr);
    ~CInputDeviceSequencer() override;

    int GetState() const { return m_state; }
    int GetDeviceIndex() const { return m_deviceIndex; }
    bool IsIdle() const { return m_state == Idle; }

    // ---- Runs over all devices
    // Start-up: configuration, loading, then every device initialised one after the other; 1. The
    // end of the run is signalled with devicesStarted.
    int InitInputDevices();
    void OnInputDeviceInitialized();
    void OnInputDeviceClosed();
    // Makes device index the current input device and hands its camera to the view; the result of
    // the menu rebuild.
    int SelectInputDevice(int index);
    void ReselectInputDevice();
    // Command ID_INPUT_DEVICES: password, then every device closed, the settings shown, the devices started.
    void OnInputDevices();
    // Command devicecommands::RestartDevices and after a unit's settings: every device closed and started again.
    void RestartDevices();
    // The frame closes: every device is closed before it goes; false when there is none (the frame
    // closes at once).
    bool CloseForExit();

    // ---- Jobs (each refused, changing nothing, unless the sequencer is idle)
    void IncreaseMagnification();
    void DecreaseMagnification();
    void RequestObjective(int index);
    void RequestZoomPosition(int index);
    void RequestObjectiveCalibration();
    void RequestOperation(int number);
    // notify: the routine's step list that waits for the answer; null for a menu command. With
    // minimumDistance (millimetres) > 0 the stage focuses only when it stands further than that from
    // where the last autofocus found the focus (in X and Y); nearer it answers at once, focus found.
    void OnAutofocus(platform::WindowHandle notify, double minimumDistance = 0.0);
    void OnNextPatternPosition(platform::WindowHandle notify);
    void OnGoToStartPosition(platform::WindowHandle notify);
    void OnSetStartPosition(platform::WindowHandle notify);
    // Keys: an arrow or focus key held and let go; dx, dy, direction are -1, 0 or 1.
    void KeyJogStarted(int dx, int dy);
    void KeyJogEnded();
    void KeyFocusStarted(int direction);
    void KeyFocusEnded();
    // The keys can no longer be let go where the frame hears it (it lost the focus): any motion
    // they started stops.
    void StopKeyMotion();

    // The device messages 20137..20164 and the routines' registered stage messages; false for others.
    bool HandleMessage(const platform::Message &message);

    // ---- What the stage jobs keep
    bool IsStartMarked() const { return m_startMarked; }
    int GetPositionIndex() const { return m_positionIndex; }
    double GetStartX() const { return m_startX; }
    double GetStartY() const { return m_startY; }
    double GetStartZ() const { return m_startZ; }
    double GetTargetX() const { return m_targetX; }
    double GetTargetY() const { return m_targetY; }
    platform::WindowHandle GetNotifyWindow() const { return m_notify; }

    // The base time of the watchdog, and the time it allows the job that waits now.
    void SetWatchdogInterval(int milliseconds);
    int GetWatchdogBaseMs() const { return m_watchdogMs; }
    int GetWatchdogRemainingMs() const;
    bool IsWatchdogActive() const { return m_watchdog.isActive(); }
    // The margin of the time limit for the frame after a motion.
    void SetFrameWaitMargin(int milliseconds);
    int GetFrameWaitMarginMs() const { return m_frameWaitMarginMs; }
    // The time limit a camera's frame after a motion is given.
    int FrameWaitFor(const CVideoInputUnit &camera) const;
    // Whether a job waits for that frame now; the limit it was given, and what is left of it (-1 when
    // no job waits).
    bool IsWaitingForFrame() const { return m_frameWait.isActive(); }
    int GetFrameWaitMs() const { return m_frameWaitMs; }
    int GetFrameWaitRemainingMs() const;
    // Where the last autofocus found the focus, while it still holds (no objective or zoom change,
    // no restart since).
    bool IsFocusPositionKnown() const { return m_focusKnown; }

signals:
    // Every device of a start (or restart) has answered or been passed over, and the active one is
    // selected.
    void devicesStarted();

private:
    CMachineList *deviceList() const;
    CExternalMachine *currentDevice() const;
    CExternalMachine *deviceAt(int index) const;
    void enter(int state);
    // The device has started work that it answers when done: the watchdog waits for it as long as
    // the device expects the work to take, and the base time beyond.
    void awaitDevice(CExternalMachine *device);
    // Claims the current device for a job in its claim-requested state; false (nothing changed)
    // unless the sequencer is idle and a device is current.
    bool beginJob(int claimState);
    void release(int releasingState);
    void startCloseDown(int closingState);
    void startInitialising();
    void calibrationChanged();
    // Answers the routine that waits for the job; a reason says why it failed (without a routine
    // waiting, the operator is told).
    void complete(bool cancelled, qint64 wParam, qint64 lParam, const QString &reason = {});
    void cancelRequest(platform::WindowHandle notify, const char *why);
    void onWatchdog();
    // The device has done the job's work: the job goes on to releasingState once the camera shows a
    // frame exposed from now on (at once without a camera that delivers frames).
    void awaitSettledFrame(int releasingState);
    void onFrameDelivered();
    void onFrameWaitOver();
    void stopFrameWait();
    // Why the job waiting for its frame failed when none came, for the operator.
    QString missingFrameText() const;
    void onClaimed();
    void onReleased();

    IDeviceSequencerHost &m_host;
    int m_state = Idle;
    int m_deviceIndex = 0;
    int m_jogX = 0;
    int m_jogY = 0;
    int m_focusFlag = 0;
    int m_targetZoom = 0;
    int m_targetObjective = 0;
    int m_savedObjective = 0;
    int m_operationNumber = 0;
    platform::WindowHandle m_notify;
    bool m_startMarked = false;
    int m_positionIndex = 0;
    double m_startX = 0.0;
    double m_startY = 0.0;
    double m_startZ = 0.0;
    double m_targetX = 0.0;
    double m_targetY = 0.0;

    bool m_stopPending = false;  // a key was let go before the motion was acknowledged
    bool m_moveFailed = false;   // the device said its stage did not reach the target
    bool m_focusFound = false;   // the device said the autofocus found the focus
    bool m_focusKnown = false;   // the stage position of the last focus found holds
    double m_focusX = 0.0;
    double m_focusY = 0.0;
    QTimer m_watchdog;
    int m_watchdogMs = DefaultWatchdogMs;

    QTimer m_frameWait;
    int m_frameWaitMarginMs = DefaultFrameWaitMarginMs;
    int m_frameWaitMs = 0;       // the limit of the job that waits (or waited last)
    QPointer<CVideoInputUnit> m_frameCamera; // the camera whose frame the job waits for
    QMetaObject::Connection m_frameDelivered;
    quint64 m_frameMark = 0;     // the camera's exposures when the motion ended
    int m_frameReleasing = Idle; // where the job goes once the frame is there
    bool m_frameMissing = false; // the time ran out without it
};

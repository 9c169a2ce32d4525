#pragma once

#include "libs/devices/DeviceClock.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/SimulatedStage.h"

#include <memory>

class CSimulatedCamera;

// The built-in device: a microscope simulated in software, so the program works without hardware.
// A camera shows the field of view of a large specimen at the position of a motorised XY stage,
// blurred by the distance of the focus drive from the specimen's surface; a turret of five
// objectives and three optical-zoom positions sets the magnification; autofocus searches a focus
// range with a focus measure; a lamp (the device switch) and two illuminations (numbered operations
// 1000 bright-field and 1001 dark-field) light it.
//
// Every operation answers with its message after the time the work takes (stage moves at the stage
// speed, the turret, the focus search), never inside the call. Its objectives start calibrated with
// their true values in micrometres; of the zoom positions the default (1.0x) and 1.6x are calibrated
// and 2.5x is not, as on a fresh installation.
class CSimulatedMicroscope : public CExternalMachine
{
public:
    // The name the device list stores it under.
    static constexpr char Kind[] = "SimulatedMicroscope";
    // The illuminations, as numbered operations.
    static constexpr int Brightfield = 1000;
    static constexpr int Darkfield = 1001;
    // The focus search: how far either way, and the steps of its two scans, in millimetres.
    static constexpr double AutofocusHalfRange = 0.1;
    static constexpr double AutofocusCoarseStep = 0.01;
    static constexpr double AutofocusFineStep = 0.001;

    // The camera's sensor and the side of the specimen image (see CSimulatedCamera).
    explicit CSimulatedMicroscope(QSize frameSize = QSize(1280, 960), int specimenSide = 4096);
    ~CSimulatedMicroscope() override;

    QString GetKind() const override;
    // The camera: the field of view of a specimen at the stage position.
    CVideoInputUnit *GetVideoInputUnit() override;
    CSimulatedCamera *GetCamera() const { return m_camera.get(); }

    void InitDevice(platform::WindowHandle listener) override;
    void CloseDevice(platform::WindowHandle listener) override;
    int IsBusy() const override;
    // Ready once initialised and the specimen is made, while the device answers.
    int IsReady() const override;
    int HasAutofocus() const override { return 1; }

    void SetObjective(platform::WindowHandle listener, int index) override;
    void SetZoomPosition(platform::WindowHandle listener, int index) override;
    void Jog(platform::WindowHandle listener, int onX, int onY) override;
    void DriveFocus(platform::WindowHandle listener, int on) override;
    void Autofocus(platform::WindowHandle listener, bool flag, int option) override;
    void CalibrateObjective(platform::WindowHandle listener) override;
    void RunOperation(platform::WindowHandle listener, int number) override;
    void MoveTo(platform::WindowHandle listener, double x, double y) override;
    void SetJogDirection(int dx, int dy) override;
    void SetFocusDirection(int direction) override;
    void ReadPosition(double &x, double &y, double &z) const override;
    int GetCurrentOperation() const override { return m_operation; }
    int GetExpectedWorkMs() const override;
    // Its positions are those of the simulation, known as well as a good motorised stage's.
    double GetStageAccuracy() const override { return StageAccuracy; }
    static constexpr double StageAccuracy = 2.0;

    // The lamp.
    int GetSwitch() const override { return m_lamp ? 1 : 0; }
    void SetSwitch(int on) override;
    // The microscope (lamp and stage speed) and the camera (frame rate).
    CDeviceUnit *GetFirstUnit() override;
    CDeviceUnit *GetSecondUnit() override;

    int SupportsCommand(int command) const override;
    bool AddMenuItems(int command, QList<DeviceMenuItem> &items) const override;
    ObjectiveInfo GetObjectiveInfo(int index) const override;

    // ---- The simulation, for tests and the settings dialogs
    CSimulatedStage &Stage() { return m_stage; }
    const CSimulatedStage &Stage() const { return m_stage; }
    // Where the specimen's surface is in focus, in millimetres of the focus drive.
    double GetFocusPlane() const { return m_focusPlane; }
    void SetFocusPlane(double z);
    // The surface rises to the right by this many micrometres per micrometre (a specimen not
    // mounted level; 0 by default): a frame is sharp only in a band, as a focus series needs.
    void SetSurfaceTilt(double micrometresPerMicrometre);
    void SetClock(DeviceClock clock);
    qint64 Now() const { return m_clock(); }
    // The next stage move stops half-way and reports that it failed.
    void FailNextMove() { m_failNextMove = true; }
    // Jog speed (one field of view a second) and focus-drive speed, in millimetres per second.
    double JogSpeed() const;
    double FocusSpeed() const;

protected:
    void OnCalibrationChanged() override;
    QStringList SaveSettingsFields() const override;
    bool RestoreSettingsFields(const QMap<QString, QString> &fields) override;

private:
    class Unit;
    void syncCamera();
    void applyIllumination();
    void reportStatus(const QString &text);

    std::unique_ptr<CSimulatedCamera> m_camera;
    std::unique_ptr<Unit> m_microscopeUnit;
    std::unique_ptr<Unit> m_cameraUnit;
    CSimulatedStage m_stage;
    DeviceClock m_clock = deviceclock::system();
    double m_focusPlane = 10.0;
    int m_jogX = 0;
    int m_jogY = 0;
    int m_focusDirection = 0;
    bool m_jogging = false;
    bool m_focusDriving = false;
    int m_busy = 0; // operations started and not yet answered
    qint64 m_workEnd = -1; // when the work started last is due to end; -1 unknown
    bool m_lamp = true;
    int m_operation = Brightfield;
    bool m_failNextMove = false;
};

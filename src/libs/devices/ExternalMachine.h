#pragma once

#include "libs/devices/DeviceAnswers.h"
#include "libs/devices/DeviceCommandIds.h"
#include "platform/Trackable.h"
#include "platform/WindowHandle.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QString>

#include <memory>
#include <vector>

class CImageInfo;
class CVideoInputUnit;

// Numbered messages a device posts to the listener of an asynchronous operation. Where an answer
// carries a result it is in wParam: 1 done, 0 failed.
namespace devicemessages {
inline constexpr quint32 DeviceClaimed = 20137;
inline constexpr quint32 DeviceReleased = 20138;
inline constexpr quint32 ObjectiveChanged = 20139;
inline constexpr quint32 ZoomPositionChanged = 20145;
inline constexpr quint32 JogChanged = 20148;
inline constexpr quint32 FocusDriveStopped = 20149;
// wParam 1 when the stage reached the position, 0 when the move failed.
inline constexpr quint32 StageMoveEnded = 20150;
inline constexpr quint32 ObjectiveCalibrated = 20153;
// wParam 1 when the focus was found, 0 when the stage went back to where it started.
inline constexpr quint32 AutofocusEnded = 20154;
// Sent by a device on its own: wParam the device (a reference that reads null once it is gone).
inline constexpr quint32 LiveVideoRequested = 20156;
inline constexpr quint32 DeviceInitialized = 20157;
inline constexpr quint32 DeviceClosed = 20158;
inline constexpr quint32 OperationEnded = 20163;
// Sent by a device on its own when its calibration changed.
inline constexpr quint32 CalibrationChanged = 20164;
} // namespace devicemessages

// An item a device adds to a menu: a command with its text, or a submenu (id 0) with items.
struct DeviceMenuItem
{
    int id = 0;
    QString text;
    QList<DeviceMenuItem> items;
};

// A part of a device with settings of its own (a stage, a camera, a lamp).
class CDeviceUnit
{
public:
    virtual ~CDeviceUnit();
    virtual QString GetName() const = 0;
    // Shows the unit's settings dialog; non-zero when the operator changed the settings.
    virtual int EditSettings(int option) = 0;
    // The state of the device's switch, for units that have it; 0 otherwise.
    virtual int GetSwitchState() const { return 0; }
};

// One input device of the device list: a camera with optional stage, focus drive and objectives.
// Operations that start hardware work answer later with a posted message to the listener, never
// inside the call. Tests hold the answers and release them one by one (DeviceAnswers).
class CExternalMachine : public platform::Trackable
{
public:
    explicit CExternalMachine(QString name);
    ~CExternalMachine() override;

    CExternalMachine(const CExternalMachine &) = delete;
    CExternalMachine &operator=(const CExternalMachine &) = delete;

    const QString &GetName() const { return m_name; }
    // The name the device list stores the device under.
    virtual QString GetKind() const;

    // Starts initialising the device; answered by DeviceInitialized.
    virtual void InitDevice(platform::WindowHandle listener);
    // Starts closing the device; answered by DeviceClosed.
    virtual void CloseDevice(platform::WindowHandle listener);

    bool IsInitialized() const { return m_initialized; }

    // The device's camera, or null for a device without one.
    virtual CVideoInputUnit *GetVideoInputUnit() { return nullptr; }

    // Non-zero while the device is busy with work of its own (a move, the turret, a focus run).
    virtual int IsBusy() const { return 0; }
    // Non-zero when the device can run objective calibration, numbered operations and autofocus.
    virtual int IsReady() const { return m_initialized ? 1 : 0; }
    virtual int HasAutofocus() const { return 0; }

    // ---- Asynchronous work; every operation is answered by its message (devicemessages).
    // The sequencer claims the device before a job and releases it after.
    virtual void ClaimDevice(platform::WindowHandle listener);
    virtual void ReleaseDevice(platform::WindowHandle listener);
    // Turns the turret to objective index; an index that is no objective leaves the one in place.
    virtual void SetObjective(platform::WindowHandle listener, int index);
    virtual void SetZoomPosition(platform::WindowHandle listener, int index);
    // (1, 1) starts jogging in the direction set with SetJogDirection, (0, 0) stops; each answered.
    virtual void Jog(platform::WindowHandle listener, int onX, int onY);
    // 1 starts driving the focus in the direction set with SetFocusDirection (not answered), 0 stops
    // it (answered).
    virtual void DriveFocus(platform::WindowHandle listener, int on);
    virtual void Autofocus(platform::WindowHandle listener, bool flag, int option);
    // Calibrates the objective in place.
    virtual void CalibrateObjective(platform::WindowHandle listener);
    virtual void RunOperation(platform::WindowHandle listener, int number);
    // Moves the stage to the absolute position, in millimetres.
    virtual void MoveTo(platform::WindowHandle listener, double x, double y);

    // The keys held by the operator decide where a jog or a focus drive goes: -1, 0 or 1 per axis.
    // A change while the stage moves turns it at once.
    virtual void SetJogDirection(int dx, int dy);
    virtual void SetFocusDirection(int direction);

    // The stage's present position in millimetres; 0, 0, 0 for a device without a stage.
    virtual void ReadPosition(double &x, double &y, double &z) const;
    // How far a position the stage reports may be off, in micrometres; -1 when the device cannot tell.
    virtual double GetStageAccuracy() const { return -1.0; }
    // The operation in effect (1000..1020), or 0 when the device has none.
    virtual int GetCurrentOperation() const { return 0; }
    // Writes the calibration of the objective and zoom in place into image.
    virtual void ApplyCalibration(CImageInfo *image) const;

    // The device's switch (a lamp, a shutter).
    virtual int GetSwitch() const { return 0; }
    virtual void SetSwitch(int on) { (void)on; }
    // The first and second unit with settings dialogs; null when the device has none.
    virtual CDeviceUnit *GetFirstUnit() { return nullptr; }
    virtual CDeviceUnit *GetSecondUnit() { return nullptr; }

    // Whether the device offers a command of its menu (devicecommands), and its items for it;
    // AddMenuItems appends and tells whether it added any.
    virtual int SupportsCommand(int command) const;
    virtual bool AddMenuItems(int command, QList<DeviceMenuItem> &items) const;
    // How long the work the device started last is expected to take from now, in milliseconds (a
    // stage move by its distance and speed); -1 when the device cannot tell. The program waits for
    // the answer about that long before it takes the device for silent.
    virtual int GetExpectedWorkMs() const { return -1; }
    // A text the device has to say about its state (a failed move); empty when all is well.
    virtual QString GetStatusText() const { return m_statusText; }

    // The program's views changed (measurements were added, moved or removed): a device that
    // draws a display of its own redraws it. The devices here leave the drawing to the image view,
    // so the base does nothing.
    virtual void Refresh() {}

    // ---- Objectives (the camera's turret) and their calibrations
    // Calibration values are lengths per pixel in the device's calibration unit at the default
    // optical-zoom position; -1 means uncalibrated.
    virtual int GetObjectiveCount() const;
    // The objective in place, -1 without objectives.
    virtual int GetCurrentObjective() const;
    // Writes the name of objective index into name; false outside the list.
    virtual bool GetObjectiveName(QString &name, int index) const;
    struct ObjectiveInfo
    {
        double calibration = -1.0;
        // The marks of the objective's menu item, plain and ticked; null when the device has none.
        QImage image;
        QImage checkedImage;
    };
    virtual ObjectiveInfo GetObjectiveInfo(int index) const;
    // Stores a calibration for the objective in place; false when there is none or the value is
    // not a positive finite number.
    virtual bool StoreObjectiveCalibration(double unitsPerPixel, const QString &unit);
    // The unit of the calibration values ("µm" by default).
    virtual QString GetCalibrationUnit() const { return m_calibrationUnit; }
    // The length per pixel of the live image: the current objective's calibration divided by the
    // current optical-zoom factor; -1 when either is uncalibrated or there is no objective.
    virtual double GetPixelSize() const;

    // ---- Optical zoom positions; a device without them works as if at one calibrated position
    // with factor 1.
    virtual int GetZoomPositionCount() const { return int(m_zoomPositions.size()); }
    virtual QString GetZoomPositionName(int index) const;
    // -1 without zoom positions.
    virtual int GetCurrentZoomPosition() const;
    virtual int GetDefaultZoomPosition() const;
    virtual bool SelectZoomPosition(int index);
    // The factor of a zoom position; -1 when uncalibrated.
    virtual double GetZoomCalibration(int index) const;
    // The factor of the current position: 1 without zoom positions, -1 when uncalibrated.
    virtual double GetCurrentZoomFactor() const;
    // false outside the list or for a factor that is not a positive finite number.
    virtual bool StoreZoomCalibration(int index, double factor);

    // ---- Camera zoom unit; none by default (count 0).
    virtual int GetCameraZoomCount() const { return 0; }
    virtual int GetCurrentCameraZoom() const { return -1; }
    virtual bool SelectCameraZoom(int index) { (void)index; return false; }
    // The factor of the camera zoom position in place; 1 without a camera zoom unit, -1 when the
    // position is uncalibrated.
    virtual double GetCameraZoomFactor() const { return 1.0; }

    // ---- Ratio of vertical to horizontal pixel scale
    virtual double GetXYRatio() const { return m_xyRatio; }
    virtual bool StoreXYRatio(double ratio);

    // The device's calibration settings as one line of text for the device list to store, and
    // reading them back (false, and nothing changed, for damaged text).
    virtual QString SaveCalibration() const;
    virtual bool RestoreCalibration(const QString &text);

    // How the device delivers its answers; tests hold, release and silence them.
    DeviceAnswers &Answers() { return *m_answers; }
    const DeviceAnswers &Answers() const { return *m_answers; }

protected:
    void SetInitialized(bool initialized) { m_initialized = initialized; }
    void SetStatusText(const QString &text) { m_statusText = text; }

    // Posts message to listener after delayMs (or when a test releases it). effect runs just before
    // the message goes, so what the answer reports is true when it arrives; wParam is the answer's
    // result. A work that decides the result itself goes to Answers().post.
    void Answer(platform::WindowHandle listener, quint32 message, qint64 wParam = 0, int delayMs = 0,
                std::function<void()> effect = {});

    // What a device's objectives and zoom positions are; set by the device when it is made.
    struct ZoomPosition
    {
        QString name;
        double factor = -1.0;
    };
    void SetObjectiveCalibrations(std::vector<double> calibrations) { m_objectiveCalibrations = std::move(calibrations); }
    void SetZoomPositions(std::vector<ZoomPosition> positions, int defaultIndex);
    // Devices whose objectives live in the camera answer through it; others keep the index here.
    virtual void OnCalibrationChanged() {}
    // The extra settings of a device (beyond the calibration) in the stored line, as key=value
    // fields, and reading them back: false, changing nothing, when one of them is damaged. Keys
    // other than the calibration's ("unit", "xy", "obj", "zoom", "pos") are the device's.
    virtual QStringList SaveSettingsFields() const { return {}; }
    virtual bool RestoreSettingsFields(const QMap<QString, QString> &fields)
    {
        (void)fields;
        return true;
    }

private:
    QString m_name;
    bool m_initialized = false;
    QString m_statusText;
    QString m_calibrationUnit = QStringLiteral("µm");
    std::vector<double> m_objectiveCalibrations;
    std::vector<ZoomPosition> m_zoomPositions;
    int m_currentZoom = -1;
    int m_defaultZoom = -1;
    double m_xyRatio = 1.0;
    std::unique_ptr<DeviceAnswers> m_answers;
};

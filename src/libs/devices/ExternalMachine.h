#pragma once

#include "platform/WindowHandle.h"

#include <QString>

#include <vector>

class CVideoInputUnit;

// Numbered messages a device posts to the listener of an asynchronous operation.
namespace devicemessages {
inline constexpr quint32 DeviceInitialized = 20157;
inline constexpr quint32 DeviceClosed = 20158;
} // namespace devicemessages

// One input device of the device list: a camera with optional stage, focus drive and objectives.
// Operations that start hardware work answer later with a posted message to the listener, never
// inside the call.
class CExternalMachine
{
public:
    explicit CExternalMachine(QString name);
    virtual ~CExternalMachine();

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

    // Non-zero while the device is busy with work of its own.
    virtual int IsBusy() const { return 0; }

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

protected:
    void SetInitialized(bool initialized) { m_initialized = initialized; }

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

private:
    QString m_name;
    bool m_initialized = false;
    QString m_calibrationUnit = QStringLiteral("µm");
    std::vector<double> m_objectiveCalibrations;
    std::vector<ZoomPosition> m_zoomPositions;
    int m_currentZoom = -1;
    int m_defaultZoom = -1;
    double m_xyRatio = 1.0;
};

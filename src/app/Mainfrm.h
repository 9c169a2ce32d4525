#pragma once

#include "app/VideoMeasureFrameWnd.h"

// The program's main window: the image view in its centre, panes, menus and toolbars around it.
// It also runs the input devices one after the other (the device sequencer).
class CMainFrame : public CVideoMeasureFrameWnd
{
    Q_OBJECT
public:
    // Sequencer states.
    static constexpr int DeviceStateIdle = 0;
    static constexpr int DeviceStateInitialising = 4;

    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    int OnCreate() override;

    // The silent logon to the default database, at start and after a hand-over of start arguments.
    virtual void LogonDefaultDatabase();

    // Gives the device list its configuration, loads it and starts initialising the devices one
    // after the other; returns 1.
    virtual int InitInputDevices();
    // A device reports that it is initialised: the next one starts, or, after the last, the active
    // device is selected.
    virtual void OnInputDeviceInitialized();
    // Makes the device at index the current input device; non-zero on success.
    virtual int SelectInputDevice(int index);

    int GetInputDeviceState() const { return m_deviceState; }
    int GetInputDeviceIndex() const { return m_deviceIndex; }

    qint64 handleMessage(const platform::Message &message) override;

private:
    int m_deviceState = DeviceStateIdle;
    int m_deviceIndex = 0;
};

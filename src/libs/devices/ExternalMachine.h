#pragma once

#include "platform/WindowHandle.h"

#include <QString>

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

protected:
    void SetInitialized(bool initialized) { m_initialized = initialized; }

private:
    QString m_name;
    bool m_initialized = false;
};

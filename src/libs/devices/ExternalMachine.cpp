#include "libs/devices/ExternalMachine.h"

#include "platform/MessageHub.h"

#include <utility>

CExternalMachine::CExternalMachine(QString name)
    : m_name(std::move(name))
{
}

CExternalMachine::~CExternalMachine() = default;

QString CExternalMachine::GetKind() const
{
    return m_name;
}

void CExternalMachine::InitDevice(platform::WindowHandle listener)
{
    m_initialized = true;
    platform::MessageHub::instance().post(listener, devicemessages::DeviceInitialized);
}

void CExternalMachine::CloseDevice(platform::WindowHandle listener)
{
    m_initialized = false;
    platform::MessageHub::instance().post(listener, devicemessages::DeviceClosed);
}

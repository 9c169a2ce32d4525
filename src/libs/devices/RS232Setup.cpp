#include "libs/devices/RS232Setup.h"

#include "libs/util/SettingsValues.h"
#include "platform/ProfileStore.h"

namespace {

const QString kPort = QStringLiteral("ComPort");
const QString kBaudRate = QStringLiteral("BaudRate");
const QString kDataBits = QStringLiteral("DataBits");
const QString kStopBits = QStringLiteral("StopBits");
const QString kParity = QStringLiteral("Parity");
const QString kFlowControl = QStringLiteral("FlowControl");

} // namespace

void RS232_Setup::Load(const QString &section)
{
    const RS232_Setup defaults;
    m_nPort = settingsvalues::profileInt(section, kPort, defaults.m_nPort);
    m_nBaudRate = settingsvalues::profileInt(section, kBaudRate, defaults.m_nBaudRate);
    m_nDataBits = settingsvalues::profileInt(section, kDataBits, defaults.m_nDataBits);
    m_nStopBits = settingsvalues::profileInt(section, kStopBits, defaults.m_nStopBits);
    m_nParity = settingsvalues::profileInt(section, kParity, defaults.m_nParity);
    m_nFlowControl = settingsvalues::profileInt(section, kFlowControl, defaults.m_nFlowControl);
}

void RS232_Setup::Save(const QString &section) const
{
    platform::ProfileStore &store = platform::ProfileStore::instance();
    store.writeInt(section, kPort, m_nPort);
    store.writeInt(section, kBaudRate, m_nBaudRate);
    store.writeInt(section, kDataBits, m_nDataBits);
    store.writeInt(section, kStopBits, m_nStopBits);
    store.writeInt(section, kParity, m_nParity);
    store.writeInt(section, kFlowControl, m_nFlowControl);
}

/*
 * Moves the serial line settings between an RS232_Setup object and a section of the profile, one
 * integer per setting. Load and Save share the key constants, so a renamed key affects both
 * directions alike. The values are not range-checked here; CRS232::Setup refuses those it cannot
 * use.
 */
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
    // The fallbacks come from a newly constructed object, not from the current members, so values
    // from an earlier Load do not carry over.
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
    // One save of the profile for all the values.
    const platform::ProfileStore::Batch batch;
    // The batch needs its name: a nameless temporary would end at once, while this one lasts until
    // the function returns and so spans the six writes.
    settingsvalues::writeProfileInt(section, kPort, m_nPort);
    settingsvalues::writeProfileInt(section, kBaudRate, m_nBaudRate);
    settingsvalues::writeProfileInt(section, kDataBits, m_nDataBits);
    settingsvalues::writeProfileInt(section, kStopBits, m_nStopBits);
    settingsvalues::writeProfileInt(section, kParity, m_nParity);
    settingsvalues::writeProfileInt(section, kFlowControl, m_nFlowControl);
}

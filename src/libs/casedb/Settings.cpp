/*
 * Passes setting reads and writes to whichever database is attached at the moment. The single
 * instance holds a plain pointer that it does not own, so a database must detach before it is
 * destroyed.
 */
#include "libs/casedb/Settings.h"

#include "libs/casedb/FennixDatabase.h"

namespace {

QString &programName()
{
    static QString name;
    return name;
}

} // namespace

CSettings &CSettings::Instance()
{
    static CSettings settings;
    return settings;
}

void CSettings::SetProgramName(const QString &name)
{
    programName() = name;
}

QString CSettings::GetProgramName()
{
    return programName();
}

void CSettings::Attach(CFennixDatabase *database)
{
    m_database = database;
}

void CSettings::Detach(const CFennixDatabase *database)
{
    // Compares first, so an old database that goes after a new one has attached does not cut off
    // the new one.
    if (m_database == database)
        m_database = nullptr;
}

int CSettings::GetSettingInt(const QString &key, int defaultValue) const
{
    if (!m_database || !m_database->IsUsable())
        return defaultValue;
    bool ok = false;
    // Values travel as text. A stored text that is no int, such as "12x", clears ok and gives the
    // default.
    const int value = m_database->GetSetting(key, QString::number(defaultValue)).toInt(&ok);
    return ok ? value : defaultValue;
}

QString CSettings::GetSettingString(const QString &key, const QString &defaultValue) const
{
    if (!m_database || !m_database->IsUsable())
        return defaultValue;
    return m_database->GetSetting(key, defaultValue);
}

bool CSettings::SetUserInt(const QString &key, int value, bool forAllUsers)
{
    return SetUserString(key, QString::number(value), forAllUsers);
}

bool CSettings::SetUserString(const QString &key, const QString &value, bool forAllUsers)
{
    return m_database && m_database->IsUsable() && m_database->SetSetting(key, value, forAllUsers);
}

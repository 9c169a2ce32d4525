/*
 * Builds the texts that show a user in lists and captions, and the order in which users are
 * sorted.
 */
#include "libs/casedb/DatabaseTypes.h"

QString CUser::GetLoginNameFirstnameLastname() const
{
    // Trimming covers a missing half: login "jm" with only the last name "Miller" gives "jm
    // (Miller)".
    const QString name = QStringLiteral("%1 %2").arg(m_strFirstName, m_strLastName).trimmed();
    return name.isEmpty() ? m_strLogin : QStringLiteral("%1 (%2)").arg(m_strLogin, name);
}

QString CUser::GetDisplayName() const
{
    if (m_strLastName.isEmpty() && m_strFirstName.isEmpty())
        return m_strLogin;
    if (m_strFirstName.isEmpty())
        return m_strLastName;
    if (m_strLastName.isEmpty())
        return m_strFirstName;
    return QStringLiteral("%1, %2").arg(m_strLastName, m_strFirstName);
}

bool operator<(const CUser &a, const CUser &b)
{
    // Nonzero means the names differ and decide; equal names fall through to the next key.
    if (const int c = a.m_strLastName.compare(b.m_strLastName, Qt::CaseInsensitive))
        return c < 0;
    if (const int c = a.m_strFirstName.compare(b.m_strFirstName, Qt::CaseInsensitive))
        return c < 0;
    return a.m_strLogin.compare(b.m_strLogin, Qt::CaseInsensitive) < 0;
}

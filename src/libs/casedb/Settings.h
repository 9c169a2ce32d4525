#pragma once

#include <QString>

class CFennixDatabase;

// The case database library's settings: the program's name, and values kept in the open database,
// per user with a database-wide fallback. Without a database (nobody logged on) reads give their
// defaults and writes are dropped.
class CSettings
{
public:
    static CSettings &Instance();

    static void SetProgramName(const QString &name);
    static QString GetProgramName();

    // The database the values live in; the open database attaches itself at log-on and detaches
    // when it goes (null detaches).
    void Attach(CFennixDatabase *database);
    void Detach(const CFennixDatabase *database);

    int GetSettingInt(const QString &key, int defaultValue) const;
    QString GetSettingString(const QString &key, const QString &defaultValue) const;
    // Writes the logged-on user's value; forAllUsers writes the database-wide value instead (which
    // needs full administration). False when nothing was written.
    bool SetUserInt(const QString &key, int value, bool forAllUsers = false);
    bool SetUserString(const QString &key, const QString &value, bool forAllUsers = false);

private:
    CSettings() = default;
    CFennixDatabase *m_database = nullptr;
};

#pragma once

#include <QList>
#include <QString>

// Where one case database lives: an SQLite file on this machine, or a PostgreSQL database on a
// lab server. The server password is never part of it: it comes from libpq's password file
// (~/.pgpass), PGPASSWORD, or is typed at log-on and kept in memory only.
class CDatabaseConnection
{
public:
    static constexpr const char *SQLite = "QSQLITE";
    static constexpr const char *PostgreSQL = "QPSQL";

    QString m_strName;   // what the operator calls it; the "DefaultDatabase" profile value
    QString m_strDriver = QString::fromLatin1(SQLite);
    QString m_strFile;   // SQLite: the database file
    QString m_strHost;   // PostgreSQL: server, port, database, server login
    int m_nPort = 5432;
    QString m_strDatabase;
    QString m_strUser;
    // PostgreSQL: further libpq options, "key=value;key=value" (sslmode, sslrootcert, ...), a value
    // with blanks in single quotes as libpq reads it (application_name='Lab bench 2'); never a
    // password (IsValid refuses one, also one hidden in a value).
    QString m_strOptions;

    bool IsSQLite() const { return m_strDriver == QLatin1String(SQLite); }
    bool IsPostgreSQL() const { return m_strDriver == QLatin1String(PostgreSQL); }

    // Empty when the connection can be used; otherwise what is wrong with it.
    QString Validate() const;
    bool IsValid() const { return Validate().isEmpty(); }

    // The machine's own database: "Local", an SQLite file under the data folder, made on first use.
    static CDatabaseConnection DefaultLocal();
    static QString DefaultLocalName();

    friend bool operator==(const CDatabaseConnection &, const CDatabaseConnection &) = default;
};

// An entry of Config.ini that cannot be used, as it stands there.
struct CLeftOutConnection
{
    int index = 0; // its number in Config.ini ("Name<index>")
    QString reason;
    // The texts of its keys: Name, Driver, File, Host, Port, Database, User, Options.
    QStringList texts;

    QString Name() const { return texts.value(0); }
};

// The configured connections, kept in Config.ini (section "DatabaseConnections"), in order.
class CDatabaseConnectionsArray : public QList<CDatabaseConnection>
{
public:
    // Reads the configured connections; entries that fail validation are left out (logged, and kept
    // in LeftOut so that the operator can be told and Save keeps them).
    void Load();
    // Writes the list; false when Config.ini cannot be written or an entry is invalid (nothing is
    // written then). The entries Load left out stay as they are, where they were while the list
    // reaches that far, else after the list's entries.
    bool Save();

    const QList<CLeftOutConnection> &LeftOut() const { return m_leftOut; }
    // Which entries of Config.ini are left out and why, for the operator; empty when none is.
    QString LeftOutText() const;

    // The connection of that name (without regard to case): a configured one, else the local
    // default when the name is its name. Null when none.
    const CDatabaseConnection *Find(const QString &name) const;
    // Adds the connection, or replaces the one with the same name.
    void Put(const CDatabaseConnection &connection);

    // The connection of that name from the configured list or the local default.
    static bool Resolve(const QString &name, CDatabaseConnection &connection);

private:
    QList<CLeftOutConnection> m_leftOut; // by index
};

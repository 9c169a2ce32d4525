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
    // PostgreSQL: further libpq options, "key=value;key=value" (sslmode, sslrootcert, ...); never a
    // password (IsValid refuses one).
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

// The configured connections, kept in Config.ini (section "DatabaseConnections"), in order.
class CDatabaseConnectionsArray : public QList<CDatabaseConnection>
{
public:
    // Reads the configured connections; entries that fail validation are left out (and logged).
    void Load();
    // Writes the list; false when Config.ini cannot be written or an entry is invalid (nothing is
    // written then).
    bool Save() const;

    // The connection of that name (without regard to case): a configured one, else the local
    // default when the name is its name. Null when none.
    const CDatabaseConnection *Find(const QString &name) const;
    // Adds the connection, or replaces the one with the same name.
    void Put(const CDatabaseConnection &connection);

    // The connection of that name from the configured list or the local default.
    static bool Resolve(const QString &name, CDatabaseConnection &connection);
};

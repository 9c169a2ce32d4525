#pragma once

// A case database that is really there: a fresh SQLite file in a scratch folder with its first
// administrator logged on. Test doubles of CDatabaseUI hand it to their base class, so that they say
// "logged on" only with a database behind them, as the program's own session does.
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"

#include "PostgresTestServer.h"
#include "TestEnvironment.h"

#include <memory>
#include <stdexcept>

namespace testenv {

inline std::unique_ptr<CFennixDatabase> loggedOnScratchDatabase()
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Scratch");
    connection.m_strFile = scratchDir() + QStringLiteral("/cases.sqlite");
    auto database = std::make_unique<CFennixDatabase>();
    const QString password = QStringLiteral("scratch-secret");
    if (!database->Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty)
        || !database->CreateFirstAdministrator(QStringLiteral("admin"), password, QStringLiteral("Ada"), QStringLiteral("Admin"))
        || !database->Logon(QStringLiteral("admin"), password) || !database->IsUsable())
        throw std::runtime_error("the scratch case database could not be made");
    return database;
}

// The connection named name to the database on the PostgreSQL test server, as its superuser.
inline CDatabaseConnection serverConnection(const pgtestserver::Server &server, const QString &database,
                                            const QString &name = QStringLiteral("Lab"))
{
    CDatabaseConnection connection;
    connection.m_strName = name;
    connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
    connection.m_strHost = server.host;
    connection.m_nPort = server.port;
    connection.m_strUser = server.user;
    connection.m_strDatabase = database;
    return connection;
}

} // namespace testenv

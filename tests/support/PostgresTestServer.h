#pragma once

#include <QString>

// The PostgreSQL server that scripts/test starts for the case database tests, named by
// LUMAXIS_TEST_PGSQL (e.g. "host=127.0.0.1 port=55432 user=postgres"), and throw-away databases on it.
namespace pgtestserver {

struct Server
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString user;
    QString password; // empty where the server trusts the loopback
};

// False when LUMAXIS_TEST_PGSQL is not set.
bool fromEnvironment(Server &server);
// A new empty UTF-8 database with a random name; its name, or empty with the server's error.
QString createDatabase(const Server &server, QString *error = nullptr);
// Drops the database, even while sessions are still connected.
void dropDatabase(const Server &server, const QString &name);

} // namespace pgtestserver

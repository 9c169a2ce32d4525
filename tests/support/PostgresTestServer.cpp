/*
 * Reads the test server's address from the environment and creates and drops throw-away databases
 * on it. Both statements pass through one helper, which opens a short-lived connection to the
 * postgres database, since a database cannot be dropped over a connection to itself. The helper's
 * error text, empty on success, decides whether creation hands back a name.
 */
#include "PostgresTestServer.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace pgtestserver {

namespace {

// Runs one statement on the server's maintenance database; the error text, empty on success.
QString runOnServer(const Server &server, const QString &sql)
{
    const QString name = QStringLiteral("pg-test-admin");
    QString error;
    {
        // The inner scope destroys the query and the connection handle before removeDatabase,
        // which warns about a connection still in use otherwise.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        if (!server.password.isEmpty())
            admin.setPassword(server.password);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            error = admin.lastError().text();
        } else {
            QSqlQuery query(admin);
            if (!query.exec(sql))
                error = query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

bool fromEnvironment(Server &server)
{
    const QString settings = qEnvironmentVariable("LUMAXIS_TEST_PGSQL");
    if (settings.isEmpty())
        return false;
    // Pairs are parted at spaces and the value is everything after the first '=', so "port=55432"
    // sets 55432; other keys are passed over, and fields not named keep what they held.
    for (const QString &pair : settings.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            server.host = value;
        else if (key == QLatin1String("port"))
            server.port = value.toInt();
        else if (key == QLatin1String("user"))
            server.user = value;
    }
    return true;
}

QString createDatabase(const Server &server, QString *error)
{
    // The name is made here of hex digits only, so it can stand in the statement as it is.
    const QString name = QStringLiteral("lumaxis_t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    const QString failure =
        runOnServer(server, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    if (error)
        *error = failure;
    return failure.isEmpty() ? name : QString();
}

void dropDatabase(const Server &server, const QString &name)
{
    runOnServer(server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

} // namespace pgtestserver

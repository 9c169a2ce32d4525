#include "libs/casedb/DatabaseConnection.h"

#include "libs/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

CDatabaseConnection lab()
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Lab server");
    connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
    connection.m_strHost = QStringLiteral("db.lab.example");
    connection.m_nPort = 5433;
    connection.m_strDatabase = QStringLiteral("cases");
    connection.m_strUser = QStringLiteral("lumaxis");
    connection.m_strOptions = QStringLiteral("sslmode=verify-full;sslrootcert=/etc/lab/ca.pem");
    return connection;
}

TEST(DatabaseConnectionTest, ConnectionsSurviveARestartWithoutAnyPassword)
{
    CDatabaseConnectionsArray connections;
    connections.Put(lab());
    CDatabaseConnection file;
    file.m_strName = QStringLiteral("Archive");
    file.m_strFile = QStringLiteral("/srv/archive/cases.sqlite");
    connections.Put(file);
    ASSERT_TRUE(connections.Save());

    CDatabaseConnectionsArray loaded;
    loaded.Load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], lab());
    EXPECT_EQ(loaded[1], file);
    QFile config(GetConfigFilePath());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_FALSE(config.readAll().toLower().contains("password"));
}

TEST(DatabaseConnectionTest, APasswordOrUnknownOptionIsRefused)
{
    for (const char *options : {"password=secret", "sslmode=require;password=x", "host=evil", "sslmode"}) {
        CDatabaseConnection connection = lab();
        connection.m_strOptions = QString::fromLatin1(options);
        EXPECT_FALSE(connection.IsValid()) << options;
        CDatabaseConnectionsArray connections;
        connections.Put(connection);
        EXPECT_FALSE(connections.Save()) << options;
    }
    CDatabaseConnection relative;
    relative.m_strName = QStringLiteral("Relative");
    relative.m_strFile = QStringLiteral("cases.sqlite");
    EXPECT_FALSE(relative.IsValid());
}

TEST(DatabaseConnectionTest, NamesResolveWithoutCaseAndTheLocalDatabaseAlways)
{
    CDatabaseConnectionsArray connections;
    connections.Put(lab());
    ASSERT_TRUE(connections.Save());
    CDatabaseConnection found;
    ASSERT_TRUE(CDatabaseConnectionsArray::Resolve(QStringLiteral("LAB SERVER"), found));
    EXPECT_EQ(found.m_strHost, QStringLiteral("db.lab.example"));
    ASSERT_TRUE(CDatabaseConnectionsArray::Resolve(QStringLiteral("local"), found));
    EXPECT_TRUE(found.IsSQLite());
    EXPECT_TRUE(found.m_strFile.startsWith(GetCommonAppDataFolder()));
    EXPECT_FALSE(CDatabaseConnectionsArray::Resolve(QStringLiteral("Elsewhere"), found));
}

} // namespace

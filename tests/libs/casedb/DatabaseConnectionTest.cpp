#include "ScriptedPromptsGuard.h"

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/ManageDatabaseConnectionsPage.h"
#include "libs/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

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
    // (libpq reads "key=value key=value": a value with a space or a quote smuggles in another option)
    for (const char *options : {"password=secret", "sslmode=require;password=x", "host=evil", "sslmode",
                                "sslmode=require password=x", "application_name='a b' password=x", "sslmode=require\tpassword=x",
                                "hunter2secret"}) {
        CDatabaseConnection connection = lab();
        connection.m_strOptions = QString::fromLatin1(options);
        EXPECT_FALSE(connection.IsValid()) << options;
        EXPECT_FALSE(connection.Validate().contains(QLatin1String("password=x"))) << "the refusal does not repeat a secret";
        EXPECT_FALSE(connection.Validate().contains(QLatin1String("hunter2"))) << "the refusal does not repeat a secret";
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

namespace {

TEST(DatabaseConnectionTest, TheSettingsPageWritesOnlyOnOkAndRefusesAPassword)
{
    CManageDatabaseConnectionsPage page;
    auto *name = page.findChild<QLineEdit *>(QStringLiteral("Name"));
    auto *kind = page.findChild<QComboBox *>(QStringLiteral("Kind"));
    ASSERT_TRUE(name && kind);
    name->setText(QStringLiteral("Lab server"));
    kind->setCurrentIndex(1);
    page.findChild<QLineEdit *>(QStringLiteral("Host"))->setText(QStringLiteral("db.lab.example"));
    page.findChild<QLineEdit *>(QStringLiteral("Database"))->setText(QStringLiteral("cases"));
    page.findChild<QLineEdit *>(QStringLiteral("Options"))->setText(QStringLiteral("password=secret"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not allowed"));
        EXPECT_FALSE(page.ApplyEntry());
    }
    page.findChild<QLineEdit *>(QStringLiteral("Options"))->setText(QStringLiteral("sslmode=verify-full"));
    ASSERT_TRUE(page.ApplyEntry());
    CDatabaseConnectionsArray stored;
    stored.Load();
    EXPECT_TRUE(stored.isEmpty()) << "nothing is written before OK";
    ASSERT_TRUE(page.OnOK());
    stored.Load();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].m_strHost, QStringLiteral("db.lab.example"));
    EXPECT_EQ(stored[0].m_strOptions, QStringLiteral("sslmode=verify-full"));
}

} // namespace

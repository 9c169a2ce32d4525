// The main frame and a PostgreSQL server of the lab: a server that stops and starts under a logged-on
// workstation, the server password's file and the log, and a database set up in Config.ini as the
// manual says, made with "Create new database" and logged on to.
#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "cases/CaseListListCtrl.h"
#include "cases/SearchCaseXTPFrameWnd.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include "FrameWithView.h"
#include "OwnPostgresServer.h"
#include "PostgresTestServer.h"
#include "ScratchCaseDatabase.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>

namespace {

constexpr const char *kServerLabPassword = "lab-user-secret";

using Button = platform::Prompts::Button;
using Icon = platform::Prompts::Icon;

// A case database on the server with its administrator "admin" and one case, configured in
// Config.ini as "Lab".
void makeServerLab(const pgtestserver::Server &server, const QString &database, CDatabaseConnection &connection)
{
    connection = testenv::serverConnection(server, database);
    CFennixDatabase lab;
    const CRetCode opened = lab.Open(connection, server.password, CFennixDatabase::OpenMode::CreateIfEmpty);
    ASSERT_TRUE(opened) << opened.GetMessage().toStdString();
    ASSERT_TRUE(lab.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kServerLabPassword)));
    ASSERT_TRUE(lab.Logon(QStringLiteral("admin"), QString::fromLatin1(kServerLabPassword)));
    CCaseRecord draft;
    CControl name;
    name.SetName(QStringLiteral("Name"));
    name.SetValueText(QStringLiteral("Weld 17"));
    draft.caseFields << name;
    int key = -1;
    ASSERT_TRUE(lab.CreateCase(draft, key));
    CDatabaseConnectionsArray connections;
    connections.Put(connection);
    ASSERT_TRUE(connections.Save());
}

// The log-on dialog as the operator fills it.
std::function<void(QDialog &)> typeServerLogon(const QString &serverPassword = {})
{
    return [serverPassword](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("Database"))->currentText(), QStringLiteral("Lab"));
        dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
        dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kServerLabPassword));
        dialog.findChild<QLineEdit *>(QStringLiteral("ServerPassword"))->setText(serverPassword);
    };
}

class DatabaseServerTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("LUMAXIS_TEST_PGSQL"))
            GTEST_SKIP() << "LUMAXIS_TEST_PGSQL is not set: scripts/test sets it where PostgreSQL is installed";
        settingsstores::clear();
    }
    void TearDown() override
    {
        destroyFrame();
        settingsstores::clear();
        CEventLogger::GetInstance().SetBehaviour(0, QString());
    }

    // The test's own server (with a password when given) holding the lab's database; then the frame.
    void startLab(const QString &serverPassword = {})
    {
        QString error;
        ASSERT_TRUE(m_server.create(&error, serverPassword)) << error.toStdString();
        const QString database = pgtestserver::createDatabase(m_server.server(), &error);
        ASSERT_FALSE(database.isEmpty()) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(makeServerLab(m_server.server(), database, m_connection));
        ASSERT_NO_FATAL_FAILURE(makeFrame());
    }
    void stopServer()
    {
        QString error;
        ASSERT_TRUE(m_server.stop(&error)) << error.toStdString();
    }
    void startServer()
    {
        QString error;
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
    }
    void logOnAtStart()
    {
        app.GetStartParameters().database = QStringLiteral("Lab");
        app.GetStartParameters().user = QStringLiteral("admin");
        app.GetStartParameters().password = QString::fromLatin1(kServerLabPassword);
        frame->LogonDefaultDatabase();
    }
    CSearchCaseXTPFrameWnd *searchPane()
    {
        return qobject_cast<CSearchCaseXTPFrameWnd *>(frame->GetPanes().Pane(panes::CaseSearch)->widget());
    }
    // The operator applies the search criteria (F5 in the case search pane); the posted messages
    // are handled as the event loop would.
    void search()
    {
        run(ID_CASE_APPLY_SEARCH);
        platform::MessageHub::instance().runUntilIdle(1000);
    }
    static QString lastMessage(const platform::ScriptedPrompts &prompts)
    {
        for (auto seen = prompts.seen().crbegin(); seen != prompts.seen().crend(); ++seen) {
            if (seen->kind == platform::ScriptedPrompts::Kind::MessageBox)
                return seen->text;
        }
        return {};
    }

    pgtestserver::OwnServer m_server;
    CDatabaseConnection m_connection;
};

TEST_F(DatabaseServerTest, AServerThatStopsClosesTheSessionWithItsAnswerAndTheLogOnWorksOnceItIsBack)
{
    ASSERT_NO_FATAL_FAILURE(startLab());
    logOnAtStart();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_FALSE(state(ID_LOGIN_DATABASE).enabled) << "a log-on from the start arguments is not undone from the menu";
    CSearchCaseXTPFrameWnd *pane = searchPane();
    ASSERT_NE(pane, nullptr);
    search();
    EXPECT_EQ(pane->GetList()->topLevelItemCount(), 1);

    // The server goes down under the session; the operator's next search finds it gone.
    ASSERT_NO_FATAL_FAILURE(stopServer());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The database server cannot be reached: ")).withIcon(Icon::Error);
        search();
        const QString said = lastMessage(prompts);
        EXPECT_TRUE(said.contains(QStringLiteral("terminating connection due to administrator command"))) << "the server's answer: " << said.toStdString();
        EXPECT_TRUE(said.contains(platform::loadString(IDS_LOGIN).remove(QLatin1Char('&')))) << said.toStdString();
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr) << "the session is closed";
    EXPECT_EQ(pane->GetDatabase(), nullptr);
    EXPECT_TRUE(state(ID_LOGIN_DATABASE).enabled);
    EXPECT_EQ(state(ID_LOGIN_DATABASE).text, platform::loadString(IDS_LOGIN));

    // While the server is down a log-on says why and changes nothing.
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon());
        prompts.expectMessage(QStringLiteral("could not be opened")).withIcon(Icon::Error).answer = Button::Cancel;
        run(ID_LOGIN_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(state(ID_LOGIN_DATABASE).enabled);

    // Back: the same program logs on and searches again.
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon());
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    EXPECT_EQ(state(ID_LOGIN_DATABASE).text, QStringLiteral("&Logout admin"));
    {
        ScriptedPromptsGuard prompts; // and nothing to say
        search();
    }
    EXPECT_EQ(pane->GetDatabase(), frame->GetDatabase());
    EXPECT_EQ(pane->GetList()->topLevelItemCount(), 1);
}

TEST_F(DatabaseServerTest, TheConnectionTestFindsARestartedServerAndSaysItOnce)
{
    ASSERT_NO_FATAL_FAILURE(startLab());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon());
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    frame->StartConnectionTest();

    // Restarted between two ticks of the test.
    ASSERT_NO_FATAL_FAILURE(stopServer());
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        ScriptedPromptsGuard prompts; // not the "unreliable network" question as well
        prompts.expectMessage(QStringLiteral("The database server cannot be reached: ")).withIcon(Icon::Error);
        frame->OnConnectionTest();
        platform::MessageHub::instance().runUntilIdle(1000);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->IsConnectionTestRunning()) << "it tests again after the next log-on";
    EXPECT_TRUE(state(ID_LOGIN_DATABASE).enabled);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon());
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    ScriptedPromptsGuard quiet;
    frame->OnConnectionTest();
    EXPECT_NE(frame->GetDatabase(), nullptr);
}

// The server password in libpq's password file (PGPASSFILE, else ~/.pgpass): the file is made
// readable by its owner only before a connection reads it, and no log line of the log-on, the
// refused log-on, the lost connection and the log-off holds a password.
TEST_F(DatabaseServerTest, TheServerPasswordFileIsMadePrivateAndNoLogLineHoldsAPassword)
{
    const QString serverPassword = QStringLiteral("pg-Server-Secret-8472");
    const QString wrongServerPassword = QStringLiteral("typed-Wrong-3391");
    const QString logFile = testenv::scratchFile(QStringLiteral("LogFile.txt"));
    CEventLogger::GetInstance().SetBehaviour(2, logFile);
    ASSERT_NO_FATAL_FAILURE(startLab(serverPassword));

    struct Place
    {
        const char *name;
        bool byVariable; // PGPASSFILE names it; else it is .pgpass in the home folder
    };
    const QByteArray home = qgetenv("HOME");
    const QByteArray passFile = qgetenv("PGPASSFILE");
    for (const Place &place : {Place{"PGPASSFILE", true}, Place{"~/.pgpass", false}}) {
        SCOPED_TRACE(place.name);
        const QString folder = testenv::scratchDir();
        const QString path = folder + (place.byVariable ? QStringLiteral("/server-passwords") : QStringLiteral("/.pgpass"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("127.0.0.1:%1:*:postgres:%2\n").arg(m_server.server().port).arg(serverPassword).toUtf8());
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        if (place.byVariable) {
            qputenv("PGPASSFILE", QFile::encodeName(path));
        } else {
            qunsetenv("PGPASSFILE");
            qputenv("HOME", QFile::encodeName(folder));
        }

        {
            ScriptedPromptsGuard prompts; // the password is read from the file: nothing to ask
            logOnAtStart();
        }
        ASSERT_NE(frame->GetDatabase(), nullptr);
        EXPECT_EQ(QFile(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner);
        frame->CloseDatabase();

        if (place.byVariable)
            qunsetenv("PGPASSFILE");
        else
            qputenv("HOME", home);
    }
    if (!passFile.isEmpty())
        qputenv("PGPASSFILE", passFile);

    // Without a file: a wrong server password typed at log-on, then the right one; the server goes
    // away under the session; log-on and log-off once more.
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon(wrongServerPassword));
        prompts.expectMessage(QStringLiteral("could not be opened")).answer = Button::Retry;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon(serverPassword));
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    ASSERT_NO_FATAL_FAILURE(stopServer());
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("The database server cannot be reached: "));
        search();
    }
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon(serverPassword));
        run(ID_LOGIN_DATABASE);
        run(ID_LOGIN_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);

    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Opened case database 'Lab'"))) << "the roads were logged";
    EXPECT_TRUE(logged.contains(QStringLiteral("password authentication failed"))) << "the refused log-on too";
    EXPECT_TRUE(logged.contains(QStringLiteral("The connection to the database server was lost")));
    for (const QString &secret : {serverPassword, wrongServerPassword, QString::fromLatin1(kServerLabPassword)})
        EXPECT_FALSE(logged.contains(secret)) << secret.toStdString() << " in the log:\n" << logged.toStdString();
}

// Config.ini as the previous version's settings page wrote it: "Lab bench 2" with option values
// quoted as libpq quotes them (its name with blanks, a certificate path with a blank), which that
// version used and which are used again; "Bench 3" with a password behind its application name,
// which stays refused. At start the log-on dialog says which connection is left out and why, and
// offers the others; "Lab bench 2" logs on with its options. A log-on to the local database adds it
// to Config.ini after both entries, which stay as they were.
TEST_F(DatabaseServerTest, ConnectionsThePreviousVersionWroteLogOnAndAnEntryLeftOutIsSaidAndKept)
{
    pgtestserver::Server server;
    ASSERT_TRUE(pgtestserver::fromEnvironment(server));
    QString error;
    const QString database = pgtestserver::createDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    struct Drop
    {
        pgtestserver::Server server;
        QString name;
        ~Drop() { pgtestserver::dropDatabase(server, name); }
    } drop{server, database};
    {
        CFennixDatabase lab;
        ASSERT_TRUE(lab.Open(testenv::serverConnection(server, database), server.password, CFennixDatabase::OpenMode::CreateIfEmpty));
        ASSERT_TRUE(lab.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kServerLabPassword)));
    }

    // The file as written, its first entry pointed at the test's server.
    QFile fixture(testenv::fixture(QStringLiteral("casedb/previous-version/Config.ini")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray configured = fixture.readAll();
    const std::pair<QByteArray, QString> pointed[] = {{"Host1=db.lab.example", server.host},
                                                      {"Port1=5432", QString::number(server.port)},
                                                      {"Database1=cases", database},
                                                      {"User1=lumaxis", server.user}};
    for (const auto &[line, value] : pointed) {
        ASSERT_TRUE(configured.contains(line + '\n')) << line.constData();
        configured.replace(line + '\n', line.left(line.indexOf('=') + 1) + value.toUtf8() + '\n');
    }
    QDir().mkpath(QFileInfo(GetConfigFilePath()).absolutePath());
    {
        QFile config(GetConfigFilePath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(configured);
    }
    ASSERT_NO_FATAL_FAILURE(makeFrame());

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            auto *note = dialog.findChild<QLabel *>(QStringLiteral("LeftOutNote"));
            ASSERT_NE(note, nullptr);
            EXPECT_TRUE(note->isVisibleTo(&dialog));
            EXPECT_EQ(note->text(), platform::loadString(IDS_CONNECTIONS_LEFT_OUT) + QLatin1Char('\n')
                                        + platform::formatString(IDS_CONNECTION_LEFT_OUT, 2, "Bench 3",
                                                                 qUtf8Printable(platform::formatString(IDS_CONNECTION_OPTION_QUOTING,
                                                                                                       "application_name"))));
            EXPECT_FALSE(note->text().contains(QStringLiteral("secret")));
            auto *names = dialog.findChild<QComboBox *>(QStringLiteral("Database"));
            QStringList offered;
            for (int i = 0; i < names->count(); ++i)
                offered << names->itemText(i);
            EXPECT_EQ(offered, (QStringList{QStringLiteral("Lab bench 2"), QStringLiteral("Local")}));
            names->setCurrentIndex(0);
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kServerLabPassword));
        });
        frame->LogonDefaultDatabase();
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    {
        QSqlQuery name(frame->GetDatabase()->GetDatabase()->sqlDatabase());
        ASSERT_TRUE(name.exec(QStringLiteral("SELECT current_setting('application_name'), current_database()")) && name.next());
        EXPECT_EQ(name.value(0).toString(), QStringLiteral("Lab bench 2")) << "the quoted option was used";
        EXPECT_EQ(name.value(1).toString(), database);
    }
    {
        ScriptedPromptsGuard prompts;
        run(ID_LOGIN_DATABASE); // log off
    }
    ASSERT_EQ(frame->GetDatabase(), nullptr);

    {
        ScriptedPromptsGuard prompts;
        const auto typeLocal = [](QDialog &dialog) {
            auto *names = dialog.findChild<QComboBox *>(QStringLiteral("Database"));
            names->setCurrentIndex(names->findText(QStringLiteral("Local")));
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("ada"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QStringLiteral("local-secret"));
            dialog.findChild<QLineEdit *>(QStringLiteral("ConfirmPassword"))->setText(QStringLiteral("local-secret"));
        };
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLocal);
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLocal); // its first administrator
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_EQ(frame->GetDatabase()->GetDatabaseName(), CDatabaseConnection::DefaultLocalName());
    frame->CloseDatabase();

    const QByteArray written = settingsstores::configBytes();
    const qsizetype entries = configured.indexOf("Name1=");
    ASSERT_GE(entries, 0);
    EXPECT_TRUE(written.contains(configured.mid(entries))) << "both entries stay as they were:\n" << written.constData();
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("DatabaseConnections"), QStringLiteral("Count"), 0), 3);
    EXPECT_EQ(GetStringFromConfigFile(QStringLiteral("DatabaseConnections"), QStringLiteral("Name3"), {}), QStringLiteral("Local"));
}

// The road of the manual: a database that the server's administrator made, set up in Config.ini by
// hand; the log-on says to make it with "Create new database", which fills it with the connection as
// configured (its options too) and logs on, and leaves Config.ini as it was.
TEST_F(DatabaseServerTest, ADatabaseSetUpInConfigIniIsMadeByCreateNewDatabaseAndLoggedOnTo)
{
    pgtestserver::Server server;
    ASSERT_TRUE(pgtestserver::fromEnvironment(server));
    QString error;
    const QString database = pgtestserver::createDatabase(server, &error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    struct Drop
    {
        pgtestserver::Server server;
        QString name;
        ~Drop() { pgtestserver::dropDatabase(server, name); }
    } drop{server, database};

    const QByteArray configured = QStringLiteral("[DatabaseConnections]\n"
                                                 "Count=1\n"
                                                 "Name1=Lab\n"
                                                 "Driver1=QPSQL\n"
                                                 "Host1=%1\n"
                                                 "Port1=%2\n"
                                                 "Database1=%3\n"
                                                 "User1=%4\n"
                                                 "Options1=connect_timeout=5;application_name=lumaxis-lab\n")
                                      .arg(server.host)
                                      .arg(server.port)
                                      .arg(database, server.user)
                                      .toUtf8();
    QDir().mkpath(QFileInfo(GetConfigFilePath()).absolutePath());
    {
        QFile config(GetConfigFilePath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(configured);
    }
    ASSERT_NO_FATAL_FAILURE(makeFrame());

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeServerLogon());
        prompts.expectMessage(QStringLiteral("Create new database")).answer = Button::Cancel;
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_EQ(frame->GetDatabase(), nullptr);

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("NewDatabaseWizard"), QDialog::Accepted, [&](QDialog &wizard) {
            wizard.findChild<QLineEdit *>(QStringLiteral("Name"))->setText(QStringLiteral("Lab"));
            // The configured connection is shown, as it will be used.
            EXPECT_EQ(wizard.findChild<QLineEdit *>(QStringLiteral("Host"))->text(), server.host);
            EXPECT_EQ(wizard.findChild<QSpinBox *>(QStringLiteral("Port"))->value(), server.port);
            EXPECT_EQ(wizard.findChild<QLineEdit *>(QStringLiteral("ServerDatabase"))->text(), database);
            EXPECT_FALSE(wizard.findChild<QLineEdit *>(QStringLiteral("Host"))->isEnabled());
            wizard.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            wizard.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QString::fromLatin1(kServerLabPassword));
            wizard.findChild<QLineEdit *>(QStringLiteral("ConfirmPassword"))->setText(QString::fromLatin1(kServerLabPassword));
        });
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, [](QDialog &dialog) {
            EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("Database"))->currentText(), QStringLiteral("Lab"));
            EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("User"))->text(), QStringLiteral("admin"));
        });
        prompts.expectDialog(QStringLiteral("DatabaseSettingsDlg"), QDialog::Rejected);
        run(ID_CREATE_DATABASE);
        platform::MessageHub::instance().runUntilIdle(1000);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    EXPECT_EQ(frame->GetDatabase()->GetDatabaseName(), QStringLiteral("Lab"));
    QSqlQuery name(frame->GetDatabase()->GetDatabase()->sqlDatabase());
    ASSERT_TRUE(name.exec(QStringLiteral("SELECT current_setting('application_name'), current_database()")) && name.next());
    EXPECT_EQ(name.value(0).toString(), QStringLiteral("lumaxis-lab")) << "the configured options were used";
    EXPECT_EQ(name.value(1).toString(), database);
    QFile config(GetConfigFilePath());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(config.readAll());
    EXPECT_TRUE(written.contains(QString::fromUtf8(configured))) << "the configured connection is left as the administrator wrote it:\n"
                                                                 << written.toStdString();

    // The next start logs on to it as to any other.
    frame->CloseDatabase();
    app.GetStartParameters().database = QStringLiteral("Lab");
    app.GetStartParameters().user = QStringLiteral("admin");
    app.GetStartParameters().password = QString::fromLatin1(kServerLabPassword);
    frame->LogonDefaultDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    frame->CloseDatabase(); // before the database is dropped
}

} // namespace

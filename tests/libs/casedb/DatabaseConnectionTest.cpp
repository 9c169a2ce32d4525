/*
 * Saves and loads the list of named database connections and checks which entries it takes,
 * refuses or sets aside. The tests share one store, the config file: an array or the settings page
 * writes it, and a fresh array or a direct read of the file shows what arrived there. The refusal
 * tests change one thing in a connection known to be valid, so that nothing else can be the cause.
 * The settings page test counts on starting with no stored connections.
 */
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/ManageDatabaseConnectionsPage.h"
#include "libs/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

// A valid server connection that the tests compare against or spoil in one place. Port 5433
// differs from PostgreSQL's usual 5432, so a port lost on the way and replaced by the usual one
// would show in a comparison.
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
    // Only a name and a file are given, so this entry also shows that a connection with an
    // untouched driver can be saved and comes back equal.
    CDatabaseConnection file;
    file.m_strName = QStringLiteral("Archive");
    file.m_strFile = QStringLiteral("/srv/archive/cases.sqlite");
    connections.Put(file);
    ASSERT_TRUE(connections.Save());

    // A second array has to read the file, whereas the first would only show what it already held
    // in memory. The entries come back in the order they were put in.
    CDatabaseConnectionsArray loaded;
    loaded.Load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], lab());
    EXPECT_EQ(loaded[1], file);
    // The raw file is searched in lower case, so a key such as "Password1" would be found whatever
    // its capitals, even if loading ignored it.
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
        // Starting from the valid lab connection leaves the options as the only reason for a
        // refusal. They cover a forbidden key, a key that is not accepted, a key without a value,
        // a second option behind a space or tab, and a bare word.
        CDatabaseConnection connection = lab();
        connection.m_strOptions = QString::fromLatin1(options);
        EXPECT_FALSE(connection.IsValid()) << options;
        EXPECT_FALSE(connection.Validate().contains(QLatin1String("password=x"))) << "the refusal does not repeat a secret";
        EXPECT_FALSE(connection.Validate().contains(QLatin1String("hunter2"))) << "the refusal does not repeat a secret";
        // Put takes the connection without a check the test could see; it is Save that must fail,
        // so that the options do not reach the file.
        CDatabaseConnectionsArray connections;
        connections.Put(connection);
        EXPECT_FALSE(connections.Save()) << options;
    }
    // A relative path would name a different file depending on the working directory, so a file
    // connection needs an absolute one.
    CDatabaseConnection relative;
    relative.m_strName = QStringLiteral("Relative");
    relative.m_strFile = QStringLiteral("cases.sqlite");
    EXPECT_FALSE(relative.IsValid());
}

// Values quoted as libpq reads them pass; a quote left open, a bad escape or anything after the closing
// quote (where libpq would read another option) does not.
TEST(DatabaseConnectionTest, OptionValuesQuotedAsLibpqQuotesThemPass)
{
    // The backslashes are doubled for C++: the fourth entry reaches the check as 'O\'Brien\\s
    // bench', which stands for O'Brien\s bench. In the ninth, the backslash takes the quote after
    // "a" into the value, so the quote stays open to the end and the entry is refused.
    const std::pair<const char *, bool> cases[] = {
        {"application_name='Lab bench 2'", true},
        {"sslmode=verify-full;sslrootcert='/etc/lab certs/root ca.pem'", true},
        {"application_name = 'Lab bench 2' ;connect_timeout=5", true},
        {"application_name='O\\'Brien\\\\s bench'", true},
        {"application_name=''", true},
        {"application_name='a b' password=x", false},
        {"application_name='a b'password=x", false},
        {"application_name='a b", false},
        {"application_name='a\\' password=x", false},
        {"application_name='a\\nb'", false},
        {"application_name=a\\ b", false},
        {"application_name=O'Brien", false},
    };
    for (const auto &[options, valid] : cases) {
        SCOPED_TRACE(options);
        CDatabaseConnection connection = lab();
        connection.m_strOptions = QString::fromLatin1(options);
        EXPECT_EQ(connection.IsValid(), valid) << connection.Validate().toStdString();
        EXPECT_FALSE(connection.Validate().contains(QLatin1String("password=x")));
    }
}

// Entries that cannot be used are left out of the list, said, and kept by every save where they stood,
// also when the list grows or shrinks around them.
TEST(DatabaseConnectionTest, EntriesLeftOutStayInConfigIniWhateverIsSaved)
{
    // The file is written by hand, because Save would refuse the second entry: its options go on
    // after the closing quote. The folder must exist before the file can be opened for writing.
    QDir().mkpath(QFileInfo(GetConfigFilePath()).absolutePath());
    const QByteArray written = "[DatabaseConnections]\n"
                               "Count=3\n"
                               "Name1=A\nFile1=/srv/a.sqlite\n"
                               "Name2=Bench 3\nDriver2=QPSQL\nHost2=db\nDatabase2=cases\n"
                               "Options2=application_name='Bench 3' password=bench3-secret\n"
                               "Name3=B\nFile3=/srv/b.sqlite\n";
    {
        // The block closes the file, and so flushes it, before anything loads it.
        QFile config(GetConfigFilePath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(written);
    }
    // Joins six keys of one entry as the file holds them, with "-" for a missing key. Entry 2 has
    // no File2, so its text ends in "|-"; a save that added an empty File2 would change it.
    const auto entry = [](int index) {
        QStringList texts;
        for (const char *key : {"Name", "Driver", "Host", "Database", "Options", "File"})
            texts << GetStringFromConfigFile(QStringLiteral("DatabaseConnections"), QString::fromLatin1(key) + QString::number(index),
                                             QStringLiteral("-"));
        return texts.join(QLatin1Char('|'));
    };
    const QString benchEntry = QStringLiteral("Bench 3|QPSQL|db|cases|application_name='Bench 3' password=bench3-secret|-");

    CDatabaseConnectionsArray connections;
    connections.Load();
    ASSERT_EQ(connections.size(), 2);
    ASSERT_EQ(connections.LeftOut().size(), 1);
    // Entries are numbered from 1 as in the file, so the one between A and B has index 2 although
    // the list itself holds only two connections.
    EXPECT_EQ(connections.LeftOut()[0].index, 2);
    const QString said = connections.LeftOutText();
    EXPECT_TRUE(said.contains(QStringLiteral("Connection 2 \"Bench 3\": The value of the connection option 'application_name'")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("secret")));

    // Growing: the entry keeps its place, untouched.
    CDatabaseConnection c;
    c.m_strName = QStringLiteral("C");
    c.m_strFile = QStringLiteral("/srv/c.sqlite");
    connections.Put(c);
    ASSERT_TRUE(connections.Save());
    // Count covers the entries left out as well: A, B and C make three, and the Bench 3 entry
    // makes four.
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("DatabaseConnections"), QStringLiteral("Count"), 0), 4);
    EXPECT_EQ(entry(2), benchEntry);
    // The byte comparison is stricter than reading key by key: it also fails if the keys change
    // order or a new one is written between them.
    EXPECT_TRUE(settingsstores::configBytes().contains("Name2=Bench 3\nDriver2=QPSQL\nHost2=db\nDatabase2=cases\n"
                                                      "Options2=application_name='Bench 3' password=bench3-secret\n"));

    // The settings page says so too, and its OK keeps the entry where it is.
    {
        CManageDatabaseConnectionsPage page;
        auto *note = page.findChild<QLabel *>(QStringLiteral("LeftOutNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), said);
        auto *list = page.findChild<QListWidget *>();
        ASSERT_EQ(list->count(), 3);
        // Row 0 is A. Once it is gone, B moves to place 1 and C follows the kept entry at place 3,
        // so entry 2 still reads the same.
        list->setCurrentRow(0);
        ASSERT_TRUE(page.RemoveSelected());
        ASSERT_TRUE(page.OnOK());
    }
    EXPECT_EQ(entry(2), benchEntry);
    CDatabaseConnectionsArray reloaded;
    reloaded.Load();
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_EQ(reloaded[0].m_strName, QStringLiteral("B"));
    EXPECT_EQ(reloaded[1].m_strName, QStringLiteral("C"));

    // Shrinking below its place: it moves up, whole.
    const QStringList texts = connections.LeftOut()[0].texts;
    // Clearing removes the usable connections but not what Load set aside. With nothing before it,
    // the entry can no longer stand at 2 and is written as number 1, with Count=1.
    reloaded.clear();
    ASSERT_TRUE(reloaded.Save());
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("DatabaseConnections"), QStringLiteral("Count"), 0), 1);
    CDatabaseConnectionsArray last;
    last.Load();
    EXPECT_TRUE(last.isEmpty());
    ASSERT_EQ(last.LeftOut().size(), 1);
    EXPECT_EQ(last.LeftOut()[0].index, 1);
    EXPECT_EQ(last.LeftOut()[0].texts, texts);
    // The reason is the same at either place, so it must not contain the entry's number; only the
    // full text shown to the user does.
    EXPECT_EQ(last.LeftOut()[0].reason, connections.LeftOut()[0].reason);
}

TEST(DatabaseConnectionTest, NamesResolveWithoutCaseAndTheLocalDatabaseAlways)
{
    // Resolve is static and gets no array, so the connection has to be saved before it can be
    // found by name. "Local" is resolved without having been put into the list.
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
    // The choice depends on the order of the kinds in the combo box: index 1 must be the kind that
    // uses the host and database filled in below.
    kind->setCurrentIndex(1);
    page.findChild<QLineEdit *>(QStringLiteral("Host"))->setText(QStringLiteral("db.lab.example"));
    page.findChild<QLineEdit *>(QStringLiteral("Database"))->setText(QStringLiteral("cases"));
    page.findChild<QLineEdit *>(QStringLiteral("Options"))->setText(QStringLiteral("password=secret"));
    {
        // The expected message is set up before ApplyEntry, which shows it while it runs. The
        // entry stays in the fields, so correcting the options alone is enough for the next try.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("not allowed"));
        EXPECT_FALSE(page.ApplyEntry());
    }
    page.findChild<QLineEdit *>(QStringLiteral("Options"))->setText(QStringLiteral("sslmode=verify-full"));
    ASSERT_TRUE(page.ApplyEntry());
    // ApplyEntry changes only the page's own list. Loading from the file before and after OnOK
    // tells the two steps apart.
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

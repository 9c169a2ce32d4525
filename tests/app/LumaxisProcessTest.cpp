#include "app/start/CrashManager.h"
#include "platform/IniFile.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <memory>

#include <unistd.h>

// The program itself, started as separate processes, the way the operator and outside systems start
// it: each test gives the processes a private data, settings and runtime folder.
namespace {

// Each wait ends as soon as what it waits for has happened; the bound only keeps a hung program from
// holding the test for ever, and stays below the test runner's own limit so that the failure says
// which wait it was. A loaded machine can take tens of seconds to start or end a program.
constexpr int kHangGuardMs = 240000;

class LumaxisProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir root(testenv::scratchDir());
        dataDir = root.filePath(QStringLiteral("data"));
        const QString configDir = root.filePath(QStringLiteral("config"));
        const QString runtimeDir = root.filePath(QStringLiteral("run"));
        for (const QString &dir : {dataDir, configDir, runtimeDir})
            ASSERT_TRUE(QDir().mkpath(dir));
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        configFile = dataDir + QStringLiteral("/Config/Config.ini");
        // Extended logging, so that the log shows each step.
        ASSERT_TRUE(platform::IniFile::writeInt(configFile, QStringLiteral("Logging"), QStringLiteral("LogMode"), 2));

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LUMAXIS_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }

    void TearDown() override
    {
        for (const auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kHangGuardMs);
            }
        }
    }

    QProcess *start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(LUMAXIS_PROGRAM));
        process->setArguments(arguments);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(kHangGuardMs));
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    QString log() const
    {
        QFile file(dataDir + QStringLiteral("/LogFile.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    ::testing::AssertionResult waitForLog(const QString &text, const QProcess *process)
    {
        const bool seen = QTest::qWaitFor(
            [&] { return log().contains(text) || process->state() == QProcess::NotRunning; }, kHangGuardMs);
        if (seen && log().contains(text))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the log never showed \"" << text.toStdString() << "\":\n"
                                             << log().toStdString();
    }

    int applicationState() const
    {
        return platform::IniFile::readInt(configFile, QStringLiteral("CrashManager"),
                                          QStringLiteral("ApplicationState"), -1);
    }

    // Ends the program the way a service manager does; it closes normally.
    void endCleanly(QProcess *process)
    {
        process->terminate();
        ASSERT_TRUE(process->waitForFinished(kHangGuardMs));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    QString dataDir;
    QString configFile;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(LumaxisProcess, ASecondStartHandsItsArgumentsToTheFirstAndEnds)
{
    QProcess *first = start({QStringLiteral("/tName=First")});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    EXPECT_EQ(applicationState(), 2);

    QProcess *second = start({QStringLiteral("/tName=Ann Lee"), QStringLiteral("/x=Pa55word"),
                              QStringLiteral("/readonly"), QStringLiteral("/nosuchswitch"),
                              QStringLiteral("/hidesearchcase")});
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    ASSERT_TRUE(waitForLog(QStringLiteral("Processing start parameter '/hidesearchcase"), first));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/tName=Ann Lee |")));
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/x |")));
    EXPECT_TRUE(text.contains(QStringLiteral("Processing start parameter '/nosuchswitch |")));
    EXPECT_FALSE(text.contains(QStringLiteral("Pa55word"))) << "passwords are never logged";
    EXPECT_EQ(text.count(QStringLiteral("Application started!")), 1) << "the second start leaves the log alone";
    EXPECT_EQ(applicationState(), 2) << "and the running program's state";
    EXPECT_EQ(first->state(), QProcess::Running);

    endCleanly(first);
    EXPECT_TRUE(log().contains(QStringLiteral("Application shutdown OK!")));
    EXPECT_EQ(applicationState(), 0);
}

// An image handed over to the running program is not opened (the hand-over starts a new subject with
// a blank view): the log says which and why, where the operator's status bar says it too.
TEST_F(LumaxisProcess, AnImageHandedOverIsLoggedWithWhyItWasNotOpened)
{
    const QString image = QDir(testenv::scratchDir()).filePath(QStringLiteral("handed.png"));
    {
        QImage pixels(16, 12, QImage::Format_RGB32);
        pixels.fill(Qt::gray);
        ASSERT_TRUE(pixels.save(image));
    }
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    QProcess *second = start({image});
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitCode(), 0);
    // The default log mode writes failures: the line is there whatever the operator chose.
    ASSERT_TRUE(waitForLog(QStringLiteral("Image handed over and not opened: %1 (a hand-over starts a new subject "
                                          "with a blank view)")
                               .arg(image),
                           first));
    endCleanly(first);
}

// Another user of the machine who makes the folder of the single-instance channel first cannot keep
// the program from starting: it runs on its own and says so in the log.
TEST_F(LumaxisProcess, AChannelFolderTakenByAnotherUserDoesNotStopTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QString cache = testenv::scratchDir();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    const QString taken = cache + QStringLiteral("/lumaxis");
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);

    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    EXPECT_TRUE(log().contains(QStringLiteral("single-instance channel could not be opened"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("owned by another user"))) << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    endCleanly(first);
}

// A password given on standard input never shows in the list of processes, nor in the log.
TEST_F(LumaxisProcess, APasswordOnStandardInputIsHandedOverUnseen)
{
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    QProcess *second = start({QStringLiteral("/u=anna"), QStringLiteral("/x:-"), QStringLiteral("/hidesearchcase")});
    second->write("Pa55word\n");
    const QByteArray commandLine = [&] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(second->processId()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_TRUE(second->waitForFinished(kHangGuardMs));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(commandLine.contains("Pa55word"));
    ASSERT_TRUE(waitForLog(QStringLiteral("Processing start parameter '/hidesearchcase"), first));
    EXPECT_TRUE(log().contains(QStringLiteral("Processing start parameter '/x |")));
    EXPECT_FALSE(log().contains(QStringLiteral("Pa55word")));
    endCleanly(first);
}

TEST_F(LumaxisProcess, AKilledRunIsDetectedAtTheNextStartAndItsLogKept)
{
    QProcess *first = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Application initiated successfully!"), first));
    first->kill();
    ASSERT_TRUE(first->waitForFinished(kHangGuardMs));
    EXPECT_EQ(applicationState(), 2) << "a killed run records no clean end";

    QProcess *next = start({});
    ASSERT_TRUE(waitForLog(QStringLiteral("Log information above these two lines are from the previous session..."), next));
    const QString text = log();
    const qsizetype previousRun = text.indexOf(QStringLiteral("Application initiated successfully!"));
    const qsizetype detected = text.indexOf(QStringLiteral("Detected that application terminated unexpectedly (When running)"));
    ASSERT_GE(previousRun, 0) << "the previous run's lines are kept";
    ASSERT_GT(detected, previousRun);

    const QStringList copies = QDir(dataDir).entryList({QStringLiteral("CrashLogFile.txt_*.txt")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(dataDir).filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QString copied = QString::fromUtf8(copy.readAll());
    EXPECT_TRUE(copied.contains(QStringLiteral("Application initiated successfully!")));
    EXPECT_FALSE(copied.contains(QStringLiteral("Detected that application terminated unexpectedly")));

    // The next start now asks whether to open the log folder; ending it answers No and it ends normally.
    endCleanly(next);
    EXPECT_TRUE(log().contains(QStringLiteral("Application shutdown OK!")));
    EXPECT_EQ(applicationState(), 0);
}

// The program's symbols as `nm -C` prints them: "address type name" (a weak reference unresolved
// has no address: "w name").
QStringList programSymbols()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(LUMAXIS_PROGRAM)});
    EXPECT_TRUE(nm.waitForFinished(kHangGuardMs));
    EXPECT_EQ(nm.exitCode(), 0);
    return QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'));
}

QString symbolEntry(const QStringList &symbols, const QString &name)
{
    for (const QString &line : symbols) {
        if (line.endsWith(QLatin1Char(' ') + name))
            return line;
    }
    return QString();
}

} // namespace

// The tests hash passwords at a cost of their own, through a symbol that only the test programs
// define (tests/support/TestMain.cpp). The program must not have it: there it is a weak reference left
// unresolved, so every hash it makes has the full count.
TEST(LumaxisProgram, HashesPasswordsAtTheFullCost)
{
    const QStringList symbols = programSymbols();
    ASSERT_FALSE(symbolEntry(symbols, QStringLiteral("passwordhash::hash(QString const&)")).isEmpty()) << "the program hashes";
    const QString cost = symbolEntry(symbols, QStringLiteral("lumaxis_test_password_hash_iterations"));
    ASSERT_FALSE(cost.isEmpty()) << "the hash looks for the tests' cost";
    EXPECT_EQ(cost.trimmed(), QStringLiteral("w lumaxis_test_password_hash_iterations")) << "and finds none";
}

// Likewise the tests' saves and case databases do not wait for the disk; the program's always do.
TEST(LumaxisProgram, SavesWaitForTheDisk)
{
    const QStringList symbols = programSymbols();
    ASSERT_FALSE(symbolEntry(symbols, QStringLiteral("platform::syncsToDisk()")).isEmpty()) << "the program asks";
    const QString setting = symbolEntry(symbols, QStringLiteral("lumaxis_test_without_disk_sync"));
    ASSERT_FALSE(setting.isEmpty()) << "saves look for the tests' setting";
    EXPECT_EQ(setting.trimmed(), QStringLiteral("w lumaxis_test_without_disk_sync")) << "and find none";
}

/*
 * Checks what the crash detector does when the program starts and ends. The fixture writes what a
 * previous run left behind (a state number, a log mode and one log line), then each test
 * constructs a CCrashManager and looks at the state, the log and the copies of it. Scripted
 * prompts answer its questions, while desktop opens and waits are only recorded, so no test
 * blocks. State, log and expected prompts must be in place before the manager is constructed,
 * because the constructor already reads them and asks.
 */
#include "FileBytes.h"
#include "app/start/CrashManager.h"

#include "app/start/Lumaxis.h"
#include "app/start/ShellOpen.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QUrl>

namespace {

using testenv::writeBytes;

using Button = platform::Prompts::Button;

// A file that cannot be opened reads as an empty string, just like an empty one. A check that some
// text is absent therefore needs a second check that other text is present.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Gives bare file names without their folder, so callers join them with the data directory before
// they open or remove one.
QStringList crashCopies()
{
    return QDir(testenv::dataDir()).entryList({QStringLiteral("CrashLogFile.txt_*.txt")}, QDir::Files);
}

// The fallback is 0, so a missing entry counts as basic logging.
int logMode()
{
    return GetIntFromConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), 0);
}

// Records what the crash detector opens on the desktop instead of opening it.
class ShellRecorder
{
public:
    ShellRecorder()
    {
        // The handler captures this recorder by address, so it must be taken out again before the
        // recorder goes away; the destructor does that by setting an empty handler.
        SetShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    ~ShellRecorder() { SetShellOpenHandler({}); }
    QStringList opened;
};

class CrashManagerTest : public ::testing::Test
{
protected:
    // The previous run's state and log, and the log mode.
    void previousRun(int state, int mode)
    {
        ASSERT_TRUE(WriteApplicationState(state));
        ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), mode));
        writeBytes(GetDefaultLogFilePath(), "line of the previous run\n");
    }

    // Appends each requested pause to the waited list instead of sleeping, so a test can check the
    // length without spending the time.
    CCrashManager::Wait noWait()
    {
        return [this](int milliseconds) { waited << milliseconds; };
    }

    // Managers are locals of the test bodies and thus destroyed before these members. A manager's
    // destructor can still use the prompts, the recorder and the wait list.
    ScriptedPromptsGuard prompts;
    ShellRecorder shell;
    QList<int> waited;
};

TEST_F(CrashManagerTest, ACleanPreviousRunClearsTheLogAndRecordsTheStart)
{
    previousRun(0, 2); // extended logging to file: the trace is in the log file
    {
        // The inner block ends the manager's life on purpose: inside it the state reads 1, and
        // only its destructor brings it back to 0.
        CCrashManager crashManager(noWait());
        EXPECT_EQ(GetCrashManager(), &crashManager);
        EXPECT_EQ(ReadApplicationState(), 1);
        const QString log = readFile(GetDefaultLogFilePath());
        EXPECT_FALSE(log.contains(QStringLiteral("previous run")));
        EXPECT_TRUE(log.contains(QStringLiteral("Previous session ended succesfully and the log file was cleared!")));
        EXPECT_FALSE(crashManager.IsExitRequested());
    }
    EXPECT_EQ(ReadApplicationState(), 0) << "the clean end is recorded last";
    EXPECT_EQ(GetCrashManager(), nullptr);
    EXPECT_TRUE(crashCopies().isEmpty());
    EXPECT_TRUE(prompts.seen().isEmpty());
}

TEST_F(CrashManagerTest, EachUncleanStateIsReportedByItsText)
{
    struct Case
    {
        int state;
        const char *text;
    };
    // State 7 stands for a number without a text of its own and must fall back to the unknown
    // text.
    const Case cases[] = {{1, "When initializing"}, {2, "When running"}, {7, "At an unknown state!"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Copies are named to the minute, so two rounds may or may not share a name. Removing the
        // leftovers keeps the count of exactly one copy true for every round.
        for (const QString &copy : crashCopies())
            QFile::remove(QDir(testenv::dataDir()).filePath(copy));
        previousRun(c.state, 2);
        prompts.expectMessage(QStringLiteral("shut down unexpectedly (%1)!").arg(QLatin1String(c.text)), Button::No)
            .withButtons(platform::Prompts::Buttons::YesNo)
            .withIcon(platform::Prompts::Icon::Warning);
        {
            CCrashManager crashManager(noWait());
            EXPECT_EQ(ReadApplicationState(), c.state) << "left as it was during the start";
            const QString log = readFile(GetDefaultLogFilePath());
            EXPECT_TRUE(log.startsWith(QStringLiteral("line of the previous run\n"))) << "the log is kept";
            EXPECT_TRUE(log.contains(QStringLiteral("Detected that application terminated unexpectedly (%1)")
                                         .arg(QLatin1String(c.text))));
            EXPECT_TRUE(log.contains(QStringLiteral("Log information above these two lines are from the previous session...")));

            const QStringList copies = crashCopies();
            ASSERT_EQ(copies.size(), 1);
            const QString copy = QDir(testenv::dataDir()).filePath(copies.first());
            // The copy holds the old line and nothing else, so it must be taken before the
            // detector appends its own two lines to the log.
            EXPECT_EQ(readFile(copy), QStringLiteral("line of the previous run\n"));
            EXPECT_TRUE(log.contains(QStringLiteral("Previous log file copied to %1 ").arg(copy)));
            EXPECT_TRUE(prompts.seen().last().text.contains(copy)) << "the question names the copy";
            EXPECT_FALSE(crashManager.IsExitRequested());
        }
        EXPECT_EQ(ReadApplicationState(), 0);
    }
}

TEST_F(CrashManagerTest, BasicLoggingOffersExtendedLoggingForThisRun)
{
    // Mode 0 leads to the question about extended logging; with mode 2 the same state leads to the
    // question about the log folder.
    previousRun(2, 0);
    prompts.expectMessage(QStringLiteral("Do you want to enable the extended log function now?"), Button::Yes)
        .withButtons(platform::Prompts::Buttons::YesNo);
    CCrashManager crashManager(noWait());
    EXPECT_EQ(logMode(), 2);
    EXPECT_EQ(ReadApplicationState(), 2);
    EXPECT_EQ(crashCopies().size(), 1);
    EXPECT_TRUE(readFile(GetDefaultLogFilePath()).startsWith(QStringLiteral("line of the previous run\n")));

    // The application object set up next logs with the extended mode already.
    CSorbelinApp app;
    EXPECT_EQ(CEventLogger::GetInstance().GetMode(), 2);
    EXPECT_TRUE(readFile(GetDefaultLogFilePath()).contains(QStringLiteral("Application started!")));
}

TEST_F(CrashManagerTest, AnsweringNoLeavesBasicLogging)
{
    previousRun(1, 0);
    prompts.expectMessage(QStringLiteral("Last time you used Lumaxis/Veldrix, the application shut down unexpectedly! (When initializing)"),
                          Button::No);
    CCrashManager crashManager(noWait());
    // The state is still reported, but the configured mode may change only after Yes.
    EXPECT_EQ(logMode(), 0);
    EXPECT_FALSE(crashManager.IsExitRequested());
}

TEST_F(CrashManagerTest, ChoosingTheLogFolderEndsTheProgramBeforeItStarts)
{
    previousRun(2, 2);
    prompts.expectMessage(QStringLiteral("Do you want to exit Lumaxis and open the folder including the log file instead?"),
                          Button::Yes);
    {
        CCrashManager crashManager(noWait());
        EXPECT_TRUE(crashManager.IsExitRequested());
        EXPECT_EQ(ReadApplicationState(), 0) << "the next start does not ask again";
    }
    EXPECT_EQ(shell.opened, (QStringList{testenv::dataDir(), GetDefaultLogFilePath()}))
        << "the folder first, then the log file";
    // A single pause of 2000 ms is requested, and it is recorded here rather than waited for.
    EXPECT_EQ(waited, QList<int>{2000});
    EXPECT_EQ(ReadApplicationState(), 0);

    // The first manager left state 0, so this start counts as clean. The prompt list still holds
    // the one question from before.
    CCrashManager nextStart(noWait());
    EXPECT_EQ(prompts.seen().size(), 1) << "no question at the next start";
}

TEST_F(CrashManagerTest, ABlankLogFileNameIsReportedAndTheDefaultUsed)
{
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"), QString()));
    prompts.expectMessage(QStringLiteral("Invalid (Blank) LogFile name read from Config.ini file! (In CrashManager Constructor!)"))
        .withButtons(platform::Prompts::Buttons::Ok);
    CCrashManager crashManager(noWait());
    EXPECT_EQ(CEventLogger::GetInstance().GetLogFilePath(), GetDefaultLogFilePath());
    EXPECT_EQ(GetLogFilePath(), GetDefaultLogFilePath());
}

TEST_F(CrashManagerTest, TheApplicationLogsToTheLogFileTheCrashDetectorKeeps)
{
    const QString configured = QDir(testenv::dataDir()).filePath(QStringLiteral("logs/Station.log"));
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"), configured));
    // Locals are destroyed in reverse order, so the manager, declared first, outlives the
    // application object as it does in the program.
    CCrashManager crashManager(noWait());
    CSorbelinApp app;
    EXPECT_EQ(CEventLogger::GetInstance().GetLogFilePath(), configured);
    EXPECT_TRUE(readFile(configured).contains(QStringLiteral("Application started!")));
    EXPECT_FALSE(QFile::exists(GetDefaultLogFilePath()));

    // A name without a folder is placed in the data directory. The path follows the changed entry
    // while the manager is still alive.
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogFile"), QStringLiteral("Relative.log")));
    EXPECT_EQ(GetLogFilePath(), QDir(testenv::dataDir()).filePath(QStringLiteral("Relative.log")));
}

TEST_F(CrashManagerTest, AStartThatOnlyHandsOverLeavesTheRunningProgramsState)
{
    {
        CCrashManager crashManager(noWait());
        // Written after the constructor, this plays the program already running. Without the
        // hand-over call the destructor would record 0 over its 2.
        WriteApplicationState(2);
        crashManager.SetHandOverStart();
    }
    EXPECT_EQ(ReadApplicationState(), 2);
}

TEST(CrashLogCopyPath, IsNamedAfterTheLogFileAndTheMinute)
{
    // Seconds are cut off, not rounded: 14:12:59 becomes 1412, not 1413.
    const QDateTime time(QDate(2024, 11, 5), QTime(14, 12, 59));
    EXPECT_EQ(CrashLogCopyPath(QStringLiteral("/var/lib/Lumaxis/LogFile.txt"), time),
              QStringLiteral("/var/lib/Lumaxis/CrashLogFile.txt_2024-11-05_1412.txt"));
    // The folder part keeps its backslashes and only the joining separator is a slash, so both
    // path styles are split correctly on any platform.
    EXPECT_EQ(CrashLogCopyPath(QStringLiteral("C:\\ProgramData\\Lumaxis\\LogFile.txt"), time),
              QStringLiteral("C:\\ProgramData\\Lumaxis/CrashLogFile.txt_2024-11-05_1412.txt"));
    EXPECT_EQ(CrashLogCopyPath(QStringLiteral("LogFile.txt"), time),
              QStringLiteral("./CrashLogFile.txt_2024-11-05_1412.txt"));
}

} // namespace

/*
 * Drives the event logger through its modes, line format, clearing, failure results and use from
 * several threads. The logger is one instance shared by the process, so each test that changes it
 * holds a LoggerReset, which puts mode, path and source name back. File output is read back from
 * disk; system log output is caught by a Qt message handler that fills a list. Both are cut at " |
 * " to get the text of each event.
 */
#include "libs/util/EventLogger.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

// Only builds the path; neither the Logs folder nor the file is made here.
QString newLogPath()
{
    return QDir(testenv::scratchDir()).filePath(QStringLiteral("Logs/LogFile.txt"));
}

QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each line ends in a line break, so a plain split would give an empty last entry. A file that
    // cannot be opened gives an empty list, just as an empty file does, so a test that cares has
    // to check that the file exists.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Restores the shared logger to its start state when a test ends.
struct LoggerReset
{
    // As a destructor this also runs when a failed ASSERT leaves the test early.
    ~LoggerReset()
    {
        CEventLogger::GetInstance().SetBehaviour(0, QString());
        CEventLogger::GetInstance().SetEventSourceName(QString());
    }
};

// Lives outside the test because qInstallMessageHandler takes a plain function pointer, which
// cannot carry a list along. There is no lock, so events have to come from one thread while the
// handler is installed.
QStringList captured;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category goes in front so that the test can tell the logger's messages from those of
    // other senders.
    captured.append(QString::fromUtf8(context.category) + QLatin1Char(' ') + message);
}

} // namespace

// The modes do what the settings page's radio texts say: "Minimal logging (log errors to the system
// event log)", "Extended logging (log all events to system event log)", "Extended logging to file
// (log all events to system event log and to file)". Milestones and failures also reach the file in
// every mode, as the record the crash detector keeps.
TEST(EventLogger, ModeDecidesWhichLevelsGoToTheFileAndTheSystemLog)
{
    LoggerReset reset;
    const QStringList failures = {QStringLiteral("level 1")};
    const QStringList milestonesAndFailures = {QStringLiteral("level 0"), QStringLiteral("level 1")};
    const QStringList all = {QStringLiteral("level 0"), QStringLiteral("level 1"), QStringLiteral("level 2"),
                             QStringLiteral("level 4")};
    const struct
    {
        // Numbers other than 0, 1 and 2 log as mode 0 does, though GetMode still returns them as
        // they were set.
        int mode;
        QStringList file;      // texts of the levels 0, 1, 2 and 4 that reach the file
        QStringList systemLog; // and those that reach the system log
    } cases[] = {
        {0, milestonesAndFailures, failures},
        {1, milestonesAndFailures, all},
        {2, all, all},
        {7, milestonesAndFailures, failures},
        {-1, milestonesAndFailures, failures},
    };
    CEventLogger &logger = CEventLogger::GetInstance();
    logger.SetEventSourceName(QStringLiteral("Lumaxis Application"));
    // The checks from here to the restore are all EXPECT: a failing ASSERT would return with the
    // capturing handler still installed.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString path = newLogPath();
        // Lines are appended, so a file left by the case before would add its lines to this one's.
        QFile::remove(path);
        captured.clear();
        logger.SetBehaviour(c.mode, path);
        EXPECT_EQ(logger.GetMode(), c.mode);
        EXPECT_EQ(logger.GetLogFilePath(), path);
        for (int level : {0, 1, 2, 4}) {
            const QString text = QStringLiteral("level %1").arg(level);
            // True when at least one of the two targets takes the level. In mode 0, level 0 goes
            // to the file only, level 1 to both, and levels 2 and 4 to neither; LogEvent returns
            // true even for those.
            EXPECT_EQ(logger.IsLogged(level), c.file.contains(text) || c.systemLog.contains(text));
            EXPECT_TRUE(logger.LogEvent(level, text, QStringLiteral("Lumaxis"), 1, QStringLiteral("C::M")));
        }
        QStringList written;
        for (const QString &line : logLines(path))
            written.append(line.section(QStringLiteral(" | "), 2, 2));
        // Section 2, counted from 0, is the text in "time | level | text | source | method".
        // Comparing whole lists checks the order as well as the choice of levels.
        EXPECT_EQ(written, c.file);
        QStringList sent;
        // as_const keeps the loop from detaching, and so copying, the shared Qt list.
        for (const QString &line : std::as_const(captured)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("lumaxis.eventlog Lumaxis Application "))) << line.toStdString();
            sent.append(line.section(QStringLiteral(" | "), 2, 2));
        }
        EXPECT_EQ(sent, c.systemLog);
    }
    qInstallMessageHandler(previous);
}

TEST(EventLogger, LineHoldsTimeLevelTextSourceLineAndMethod)
{
    // 45 milliseconds show that the fraction is padded to three digits, .045 and not .45.
    const QDateTime time(QDate(2024, 11, 5), QTime(14, 12, 33, 45));
    const struct
    {
        const char *name;
        int level;
        QString text, file;
        int line;
        QString method, expected;
    } cases[] = {
        {"plain", 4, QStringLiteral("Application started!"), QStringLiteral("Lumaxis"), 212,
         QStringLiteral("CSorbelinApp::InitInstance"),
         QStringLiteral("2024-11-05 14:12:33.045 | 4 | Application started! | Lumaxis:212 | CSorbelinApp::InitInstance")},
        {"source path shortened", 0, QStringLiteral("x"), QStringLiteral("/work/src/app/measapp.cpp"), 7,
         QStringLiteral("CMeasureApp::OnFileNew"),
         QStringLiteral("2024-11-05 14:12:33.045 | 0 | x | measapp:7 | CMeasureApp::OnFileNew")},
        {"line breaks kept on one line", 1, QStringLiteral("a\nb\r\nc\rd"), QStringLiteral("Lumaxis"), 1,
         QStringLiteral("C::M"), QStringLiteral("2024-11-05 14:12:33.045 | 1 | a\\nb\\nc\\nd | Lumaxis:1 | C::M")},
    };
    // The source keeps neither folder nor extension: /work/src/app/measapp.cpp becomes measapp.
    // Each line break turns into the two characters \n, with \r\n counted as one break, so an
    // event never takes up more than one line of the file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CEventLogger::FormatLine(time, c.level, c.text, c.file, c.line, c.method), c.expected);
    }
}

TEST(EventLogger, MacroFillsThisFileAndLine)
{
    LoggerReset reset;
    const QString path = newLogPath();
    CEventLogger::GetInstance().SetBehaviour(0, path);
    // The macro has to stay on the line right after this one; anything put between them makes the
    // expected number wrong.
    const int line = __LINE__ + 1;
    LOG_EVENT(LogMilestone, QStringLiteral("Application started!"), QStringLiteral("CSorbelinApp::InitInstance"));

    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 1);
    // The time of the call is not known beforehand, so only its shape is matched, while level,
    // text, source, line and method have to fit exactly.
    const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\| 0 \\| Application started! \\| "
                       "EventLoggerTest:%1 \\| CSorbelinApp::InitInstance$").arg(line));
    EXPECT_TRUE(pattern.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST(EventLogger, ClearLogFileEmptiesOrMakesTheFileAndLinesAppend)
{
    LoggerReset reset;
    CEventLogger &logger = CEventLogger::GetInstance();
    // An empty path means there is no log file.
    logger.SetBehaviour(0, QString());
    EXPECT_FALSE(logger.ClearLogFile()) << "no file to clear";

    const QString path = newLogPath();
    logger.SetBehaviour(0, path);
    EXPECT_TRUE(logger.ClearLogFile());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(logLines(path).isEmpty());

    Log_Event(LogMilestone, QStringLiteral("previous session"), QStringLiteral("Lumaxis"), 1, QStringLiteral("C::M"));
    // Mode 0 would not write a trace event to the file, so the mode is raised before the second
    // line is logged.
    logger.SetBehaviour(2, path);
    Log_Event(LogTrace, QStringLiteral("this session"), QStringLiteral("Lumaxis"), 2, QStringLiteral("C::M"));
    EXPECT_EQ(logLines(path).size(), 2) << "setting the behaviour again keeps what the file holds";

    EXPECT_TRUE(logger.ClearLogFile());
    EXPECT_TRUE(logLines(path).isEmpty());
}

TEST(EventLogger, UnwritableLogFileIsReported)
{
    LoggerReset reset;
    const QString blocker = QDir(testenv::scratchDir()).filePath(QStringLiteral("plain"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The parent of this path is a plain file, so the log file cannot be made whatever rights the
    // user has.
    CEventLogger::GetInstance().SetBehaviour(0, blocker + QStringLiteral("/LogFile.txt"));
    EXPECT_FALSE(CEventLogger::GetInstance().LogEvent(LogFailure, QStringLiteral("x"), QString(), 1, QString()));
    EXPECT_TRUE(CEventLogger::GetInstance().LogEvent(LogTrace, QStringLiteral("x"), QString(), 1, QString()))
        << "a level the mode does not write is no failure";
    EXPECT_FALSE(CEventLogger::GetInstance().ClearLogFile());
}

TEST(EventLogger, LinesFromManyThreadsStayWhole)
{
    LoggerReset reset;
    const QString path = newLogPath();
    CEventLogger::GetInstance().SetBehaviour(0, path);
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop changes it while the threads already run.
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i)
                Log_Event(LogMilestone, QStringLiteral("thread %1 line %2").arg(t).arg(i), QStringLiteral("Worker"), i,
                          QStringLiteral("Worker::Run"));
        });
    }
    // The file is complete only once every thread has ended, so all are joined before it is read.
    for (std::thread &thread : threads)
        thread.join();

    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), threadCount * linesPerThread);
    // The anchors make a line fail if another thread's text has run into it. The thread number is
    // matched as a single digit, so threadCount must not go above 10.
    const QRegularExpression whole(QStringLiteral("^\\S+ \\S+ \\| 0 \\| thread (\\d) line (\\d+) \\| Worker:(\\d+) \\| Worker::Run$"));
    // Holds the line number expected next from each thread. The threads may interleave freely, but
    // each one's own lines have to count 0, 1, 2 and so on.
    std::vector<int> next(threadCount, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int t = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[t]) << "each thread's lines keep their order";
        // Every call passes i both in the text and as the source line, so two different numbers
        // would mean that parts of two events were mixed.
        EXPECT_EQ(match.captured(3), match.captured(2));
        ++next[t];
    }
}

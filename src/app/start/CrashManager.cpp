/*
 * Detects that the previous run lacked a clean end, from a state number in the configuration file.
 * The constructor reads it, sets up the logger, then either clears the log and records 1, or calls
 * HandleUncleanEnd to copy the log and ask the operator. The start code later records 2 and the
 * destructor 0, so this object must outlive the application object.
 */
#include "app/start/CrashManager.h"

#include "app/start/ShellOpen.h"
#include "app/systemsettings/ConfigBackup.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace {

const QString kReportedProgramName = QStringLiteral("Lumaxis");
const QString kCrashSection = QStringLiteral("CrashManager");
const QString kApplicationStateKey = QStringLiteral("ApplicationState");
const QString kLoggingSection = QStringLiteral("Logging");
const QString kLogModeKey = QStringLiteral("LogMode");
const QString kLogFileKey = QStringLiteral("LogFile");
// The shell needs a moment to show the folder before the log file opens over it.
constexpr int kFolderToFileDelayMs = 2000;
constexpr int kExtendedLogMode = 2;

CCrashManager *g_crashManager = nullptr;

// A relative name never depends on the working directory: "Logs/../run.txt" becomes the common
// data folder plus "/run.txt".
QString resolveLogFile(const QString &configured)
{
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(GetCommonAppDataFolder() + QLatin1Char('/') + configured);
}

} // namespace

// A missing key reads as 0, so a first run counts as following a clean end.
int ReadApplicationState()
{
    return GetIntFromConfigFile(kCrashSection, kApplicationStateKey, 0);
}

bool WriteApplicationState(int state)
{
    return WriteIntToConfigFile(kCrashSection, kApplicationStateKey, state);
}

QString GetDefaultLogFilePath()
{
    return GetCommonAppDataFolder() + QStringLiteral("/LogFile.txt");
}

QString GetLogFilePath()
{
    const QString configured = GetStringFromConfigFile(kLoggingSection, kLogFileKey, QString());
    return configured.isEmpty() ? GetDefaultLogFilePath() : resolveLogFile(configured);
}

QString CrashLogCopyPath(const QString &logFilePath, const QDateTime &time)
{
    // The later separator of either style ends the folder. "/data/LogFile.txt" gives split 5,
    // folder "/data" and name "LogFile.txt"; with no separator split is -1, so the folder is "."
    // and mid(0) keeps the whole name.
    const qsizetype split = std::max(logFilePath.lastIndexOf(QLatin1Char('/')),
                                     logFilePath.lastIndexOf(QLatin1Char('\\')));
    const QString folder = split >= 0 ? logFilePath.left(split) : QString(QLatin1Char('.'));
    const QString name = logFilePath.mid(split + 1);
    return QStringLiteral("%1/Crash%2_%3.txt")
        .arg(folder, name, time.toString(QStringLiteral("yyyy-MM-dd_HHmm")));
}

// The constructor asks only for nonzero states, so the default branch covers stored values other
// than 1 and 2.
QString CCrashManager::StateText(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("When initializing");
    case 2:
        return QStringLiteral("When running");
    default:
        return QStringLiteral("At an unknown state!");
    }
}

CCrashManager::CCrashManager(Wait wait)
    : m_wait(std::move(wait))
{
    if (!m_wait)
        m_wait = [](int milliseconds) { QThread::msleep(milliseconds); };
    g_crashManager = this;

    const int state = ReadApplicationState();
    const int logMode = GetIntFromConfigFile(kLoggingSection, kLogModeKey, 0);
    QString logFile = GetStringFromConfigFile(kLoggingSection, kLogFileKey, GetDefaultLogFilePath());
    if (logFile.isEmpty()) {
        platform::Prompts::current().messageBox(
            QStringLiteral("Invalid (Blank) LogFile name read from Config.ini file! (In CrashManager Constructor!)"));
        logFile = GetDefaultLogFilePath();
    }
    // Resolved once here, so that the logger and the crash copy use the same absolute path.
    logFile = resolveLogFile(logFile);

    CEventLogger &logger = CEventLogger::GetInstance();
    logger.SetEventSourceName(QStringLiteral("%1 Application").arg(kReportedProgramName));
    logger.SetBehaviour(logMode, logFile);

    // Only a clean end allows clearing the log; otherwise it is the evidence to copy. Recording 1
    // now lets the next start notice a crash during this one.
    if (state == 0) {
        logger.ClearLogFile();
        LOG_EVENT(LogTrace, QStringLiteral("Previous session ended succesfully and the log file was cleared!"),
                  QStringLiteral("CCrashManager::CCrashManager"));
        WriteApplicationState(1);
        return;
    }
    HandleUncleanEnd(state, logMode, logFile);
}

void CCrashManager::HandleUncleanEnd(int state, int logMode, const QString &logFile)
{
    const QString method = QStringLiteral("CCrashManager::CCrashManager");
    const QString copyPath = CrashLogCopyPath(logFile, QDateTime::currentDateTime());
    QString copyError;
    // Copied before the entries below are written, so they stay out of the copy.
    if (CopyFileReplacing(logFile, copyPath, &copyError)) {
        LOG_EVENT(LogTrace,
                  QStringLiteral("Detected an erronous shut down in previous session. Previous log file copied to %1 ")
                      .arg(copyPath),
                  method);
    }
    const QString stateText = StateText(state);
    LOG_EVENT(LogTrace, QStringLiteral("Detected that application terminated unexpectedly (%1)").arg(stateText),
              method);
    LOG_EVENT(LogTrace, QStringLiteral("Log information above these two lines are from the previous session..."),
              method);

    using Prompts = platform::Prompts;
    // Modes 1 and 2 lead to the offer to open the log folder; any other mode, including the
    // default 0, leads to the offer to turn extended logging on.
    if (logMode == 1 || logMode == 2) {
        const QString question = QStringLiteral(
            "Last time you used %1 the application shut down unexpectedly (%2)!\n\nA copy of the log file was "
            "created (%3)\n\nBy examine or sending the log file  to your support, a better understanding of the "
            "root cause can be archived.\n\nDo you want to exit Lumaxis and open the folder including the log "
            "file instead?")
            .arg(kReportedProgramName, stateText, copyPath);
        if (Prompts::current().messageBox(question, Prompts::Buttons::YesNo, Prompts::Icon::Warning)
            == Prompts::Button::Yes) {
            ShellOpen(QUrl::fromLocalFile(QFileInfo(logFile).absolutePath()));
            m_wait(kFolderToFileDelayMs);
            ShellOpen(QUrl::fromLocalFile(logFile));
            // With 0 stored, the next start does not report the same crash again. The destructor
            // skips its own write once an exit is requested, so it has to happen here.
            WriteApplicationState(0);
            m_exitRequested = true;
        }
        return;
    }

    const QString question = QStringLiteral(
        "Last time you used Lumaxis/Veldrix, the application shut down unexpectedly! (%1)\n\nThe cause is "
        "probably an internal application error or an error in a hardware driver such as Camera-driver, "
        "USB-driver or stage control driver!\nBy enable the extended logging, the software will created a log "
        "file that can be used for further analysis in case the same error happen again!.\n\nDo you want to "
        "enable the extended log function now?")
        .arg(stateText);
    // The logger already has its old mode, but the constructor of CSorbelinApp reads LogMode
    // again, so a yes takes effect in this run.
    if (Prompts::current().messageBox(question, Prompts::Buttons::YesNo, Prompts::Icon::Warning)
        == Prompts::Button::Yes)
        WriteIntToConfigFile(kLoggingSection, kLogModeKey, kExtendedLogMode);
}

CCrashManager::~CCrashManager()
{
    // After a hand-over the stored state belongs to the program still running; writing 0 would
    // hide a later crash of it.
    if (!m_handOverStart && !m_exitRequested)
        WriteApplicationState(0);
    if (g_crashManager == this)
        g_crashManager = nullptr;
}

CCrashManager *GetCrashManager()
{
    return g_crashManager;
}

#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The application state in the configuration file: 0 the last run ended cleanly, 1 the program is
// starting, 2 it is running. A run that ends without its clean end leaves 1 or 2 behind.
int ReadApplicationState();
bool WriteApplicationState(int state);

// The log file: [Logging] "LogFile" of the configuration file, or "LogFile.txt" in the common
// application-data folder when that is missing or empty. A relative name is taken within that folder.
QString GetLogFilePath();
QString GetDefaultLogFilePath();

// The name of the copy of a crashed run's log: "Crash<log file name>_<yyyy-MM-dd_HHmm>.txt" in the
// log file's folder.
QString CrashLogCopyPath(const QString &logFilePath, const QDateTime &time);

// Notices that the previous run of the program did not end cleanly, keeps a copy of that run's log and
// offers the operator the log folder or extended logging. It also sets the logger up before anything
// else logs. The program builds it before the application object and destroys it after, so that it
// records the clean end last.
class CCrashManager
{
public:
    // Waits between opening the log folder and the log file; tests pass one that returns at once.
    using Wait = std::function<void(int milliseconds)>;

    explicit CCrashManager(Wait wait = {});
    ~CCrashManager();

    CCrashManager(const CCrashManager &) = delete;
    CCrashManager &operator=(const CCrashManager &) = delete;

    // The operator chose to open the log folder after a crash: the program ends at once with
    // exit code -1, before the application object is built.
    bool IsExitRequested() const { return m_exitRequested; }

    // This run only handed its arguments to the running program: it must not record a clean end
    // over the running program's state.
    void SetHandOverStart() { m_handOverStart = true; }

    // The text for a stored application state in the crash messages.
    static QString StateText(int state);

private:
    void HandleUncleanEnd(int state, int logMode, const QString &logFile);

    Wait m_wait;
    bool m_exitRequested = false;
    bool m_handOverStart = false;
};

// The crash detector of this run, or null.
CCrashManager *GetCrashManager();

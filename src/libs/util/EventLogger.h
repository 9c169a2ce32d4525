#pragma once

#include <QMutex>
#include <QString>

class QDateTime;

// Levels the program logs at.
enum LogLevel : int {
    LogMilestone = 0,
    LogFailure = 1,
    LogTrace = 4,
};

// The program's event log: one line per event, appended to the log file. Safe to use from any thread.
//
// Which events are written follows the log mode ("Logging"/"LogMode" of the configuration file), as
// the general settings page names the modes. The system log is Qt's message output, category
// "lumaxis.eventlog", each line led by the event source name.
//   mode 0 (minimal, also any unknown mode): failures to the system log;
//   mode 1 (extended): every event to the system log;
//   mode 2 (extended to file): every event to the system log and to the log file.
// Milestones and failures (levels 0 and 1) reach the log file in every mode: it is the record the
// crash detector keeps after a crash.
//
// A line reads
//   2024-11-05 14:12:33.123 | 4 | Application started! | Lumaxis:212 | CSorbelinApp::InitInstance
// with the local time, the level, the text (line breaks written as "\n"), the source file's base name
// and line, and the class and method. Callers never pass secrets such as passwords.
class CEventLogger
{
public:
    static CEventLogger &GetInstance();

    // "%s Application" with the program's name; leads every line sent to the system log.
    void SetEventSourceName(const QString &name);
    QString GetEventSourceName() const;

    // The mode and the log file; an empty path writes no file. Missing folders are made on the first write.
    // From then on, what a save did that the record should show (a file saved in place, a folder that
    // could not be synced: platform::setSaveNoticeHandler) is logged as a failure, which every mode keeps.
    void SetBehaviour(int mode, const QString &logFilePath);
    int GetMode() const;
    QString GetLogFilePath() const;

    // Empties the log file (making it when missing). False when the file cannot be written.
    bool ClearLogFile();

    // Whether the current mode writes events of the level anywhere.
    bool IsLogged(int level) const;

    // Writes the event when the mode admits its level. False only when an admitted event could not
    // be written to the log file.
    bool LogEvent(int level, const QString &text, const QString &sourceFile, int line,
                  const QString &classAndMethod);

    // The line written for an event at the given time, without its line end.
    static QString FormatLine(const QDateTime &time, int level, const QString &text,
                              const QString &sourceFile, int line, const QString &classAndMethod);

private:
    CEventLogger() = default;

    mutable QMutex m_mutex;
    QString m_eventSourceName;
    QString m_logFilePath;
    int m_mode = 0;
};

// Logs an event through the program's logger. sourceFile may be a path; its base name is written.
void Log_Event(int level, const QString &text, const QString &sourceFile, int line,
               const QString &classAndMethod);

// Log_Event with this source file and line filled in.
#define LOG_EVENT(level, text, classAndMethod) \
    Log_Event((level), (text), QStringLiteral(__FILE__), __LINE__, (classAndMethod))

/*
 * Turns an event into one text line and sends it to Qt's message output, the log file, both or
 * neither, as toSystemLog and toFile decide from mode and level. Log_Event passes events to the
 * one logger, whose m_mutex covers the settings and the whole of LogEvent, so lines from several
 * threads do not mix in the file. SetBehaviour has to come before any logging to a file: until
 * then the path is empty and the mode is 0.
 */
#include "libs/util/EventLogger.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(systemEventLog, "lumaxis.eventlog")

QString oneLine(QString text)
{
    // The pair is replaced first; otherwise one Windows line end would come out as two marks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    return text;
}

// The modes as the settings page names them: minimal logging sends the failures to the system
// log, extended logging every event, and extended logging to file writes every event to the file as
// well. Milestones and failures always reach the file, which the crash detector keeps after a crash.
bool toFile(int mode, int level)
{
    // In mode 1, level 4 gives false here and true in toSystemLog; in mode 0, level 0 gives the
    // reverse.
    return level <= LogFailure || mode == 2;
}

bool toSystemLog(int mode, int level)
{
    return level == LogFailure || mode == 1 || mode == 2;
}

bool admits(int mode, int level)
{
    return toFile(mode, level) || toSystemLog(mode, level);
}

// Takes m_mutex through LogEvent. That mutex is not recursive, so this must not run on a thread
// that already holds it.
void logSaveNotice(const QString &text)
{
    Log_Event(LogFailure, text, QStringLiteral("AtomicFile"), 0, QStringLiteral("platform::AtomicFile"));
}

} // namespace

CEventLogger &CEventLogger::GetInstance()
{
    static CEventLogger logger;
    return logger;
}

void CEventLogger::SetEventSourceName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_eventSourceName = name;
}

QString CEventLogger::GetEventSourceName() const
{
    QMutexLocker lock(&m_mutex);
    return m_eventSourceName;
}

void CEventLogger::SetBehaviour(int mode, const QString &logFilePath)
{
    platform::setSaveNoticeHandler(&logSaveNotice);
    QMutexLocker lock(&m_mutex);
    m_mode = mode;
    m_logFilePath = logFilePath;
}

int CEventLogger::GetMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_mode;
}

QString CEventLogger::GetLogFilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_logFilePath;
}

bool CEventLogger::ClearLogFile()
{
    QMutexLocker lock(&m_mutex);
    if (m_logFilePath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_logFilePath).absolutePath());
    QFile file(m_logFilePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool CEventLogger::IsLogged(int level) const
{
    QMutexLocker lock(&m_mutex);
    return admits(m_mode, level);
}

QString CEventLogger::FormatLine(const QDateTime &time, int level, const QString &text,
                                 const QString &sourceFile, int line, const QString &classAndMethod)
{
    return QStringLiteral("%1 | %2 | %3 | %4:%5 | %6")
        .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
        .arg(level)
        .arg(oneLine(text), QFileInfo(sourceFile).completeBaseName())
        .arg(line)
        .arg(classAndMethod);
}

bool CEventLogger::LogEvent(int level, const QString &text, const QString &sourceFile, int line,
                            const QString &classAndMethod)
{
    QMutexLocker lock(&m_mutex);
    // An event the mode drops counts as success, and is dropped before any formatting.
    if (!admits(m_mode, level))
        return true;
    const QString entry = FormatLine(QDateTime::currentDateTime(), level, text, sourceFile, line,
                                     classAndMethod);
    // Comes before the file is tried, so an admitted event still reaches Qt's output when the file
    // cannot be opened.
    if (toSystemLog(m_mode, level)) {
        if (level == LogFailure)
            qCWarning(systemEventLog).noquote() << m_eventSourceName << entry;
        else
            qCInfo(systemEventLog).noquote() << m_eventSourceName << entry;
    }
    if (m_logFilePath.isEmpty() || !toFile(m_mode, level))
        return true;
    QDir().mkpath(QFileInfo(m_logFilePath).absolutePath());
    QFile file(m_logFilePath);
    // Unbuffered, so that a short write shows in write()'s count instead of vanishing in close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Converted before writing because write() counts bytes, not characters: "ä" is one character
    // but two bytes in UTF-8.
    const QByteArray bytes = (entry + QLatin1Char('\n')).toUtf8();
    return file.write(bytes) == bytes.size();
}

void Log_Event(int level, const QString &text, const QString &sourceFile, int line,
               const QString &classAndMethod)
{
    // The result is dropped, so callers are not told of a failed file write.
    CEventLogger::GetInstance().LogEvent(level, text, sourceFile, line, classAndMethod);
}

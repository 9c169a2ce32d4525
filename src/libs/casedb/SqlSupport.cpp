/*
 * Runs the case database's SQL on SQLite or PostgreSQL and turns driver errors into results the
 * user can read. Texts are escaped on their way into a Statement and unescaped on their way out.
 * Failed statements and transactions go through noteIfLost, which checks whether the driver has
 * closed the connection and keeps the first error as the reason. That record sits in one table
 * keyed by connection name, shared by all threads behind a mutex, so a session calls
 * watchConnection before its losses can be noticed and forgetConnection at its end.
 */
#include "libs/casedb/SqlSupport.h"

#include "libs/casedb/DatabaseTypes.h"
#include "libs/util/EventLogger.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

namespace casedb::detail {
namespace {

// Stored texts contain this character, so changing it would make existing escapes unreadable.
constexpr QChar kEscape(0xE000);

// State of one watched connection. Once lost is set it stays set, together with answer, until the
// name is watched anew or forgotten.
struct ConnectionWatch
{
    std::function<void()> onLost;
    bool lost = false;
    QString answer;
};

// By connection name; sessions may live on other threads than the window's.
QMutex &watchesMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, ConnectionWatch> &watches()
{
    // Callers hold watchesMutex for as long as they use this reference or an iterator from it.
    static QHash<QString, ConnectionWatch> all;
    return all;
}

// What the server said, on one line per message: libpq indents its continuation lines, and the
// driver adds the error's code in parentheses, empty when the client found the connection gone.
QString answerOf(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // For example "gone\n\tretry ()" becomes "gone retry ()" here, and the last replacement leaves
    // "gone retry". A line break with no tab after it stays, which keeps separate messages apart.
    text.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*\\t\\s*")), QStringLiteral(" "));
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    text.remove(QRegularExpression(QStringLiteral("\\s*\\(\\)$")));
    return text;
}

} // namespace

QString toStored(const QString &text)
{
    if (!text.contains(QChar(0)) && !text.contains(kEscape))
        return text;
    QString stored;
    stored.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QChar(0)) {
            stored += kEscape;
            stored += QLatin1Char('0');
        } else if (c == kEscape) {
            // The escape character needs an escape of its own; otherwise a text that really holds
            // U+E000 followed by "0" would come back as NUL.
            stored += kEscape;
            stored += QLatin1Char('e');
        } else {
            stored += c;
        }
    }
    return stored;
}

QString fromStored(const QString &text)
{
    if (!text.contains(kEscape))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "0" after the escape gives NUL, another character gives U+E000, and the extra step skips
        // that second character. An escape at the very end has no partner and is kept as it is.
        if (text[i] == kEscape && i + 1 < text.size()) {
            plain += text[i + 1] == QLatin1Char('0') ? QChar(0) : kEscape;
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

QString folded(const QString &text)
{
    return toStored(text.toCaseFolded());
}

QString likeLiteral(const QString &foldedText)
{
    QString escaped;
    escaped.reserve(foldedText.size() + 4);
    for (const QChar c : foldedText) {
        // "50%_a" becomes "50\%\_a". The backslash is escaped as well, or it would take the
        // character after it as its own partner.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool isPostgres(const QSqlDatabase &database)
{
    return database.driverName() == QLatin1String("QPSQL");
}

bool setWaitLimit(const QSqlDatabase &database, int milliseconds, QString *error)
{
    const int limit = qMax(0, milliseconds);
    return execute(database,
                   isPostgres(database) ? QStringLiteral("SET lock_timeout = %1").arg(limit)
                                        : QStringLiteral("PRAGMA busy_timeout = %1").arg(limit),
                   error);
}

bool isBusy(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    bool number = false;
    const int sqliteCode = code.toInt(&number);
    // SQLSTATE codes have five characters and some, like 40001, are all digits. The length check
    // keeps those from being read as SQLite numbers. An extended SQLite code holds its primary
    // code in the low byte: 261 & 0xFF is 5.
    if (number && code.size() <= 4) {
        // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
        const int primary = sqliteCode & 0xFF;
        return primary == 5 || primary == 6;
    }
    // PostgreSQL: lock_not_available (the lock timeout), serialization_failure, deadlock_detected.
    return code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01");
}

CRetCode storageFailure(const QString &what, const QSqlError &error, const QSqlDatabase &database)
{
    // Comes first because errors after a loss may carry no text; the kept answer is reported
    // instead. It also returns before the log line, so a lost connection is logged once by
    // noteIfLost and not again for each failure.
    if (noteIfLost(database, error))
        return connectionLostFailure(database);
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown error");
    LOG_EVENT(LogFailure, QStringLiteral("%1 failed: %2").arg(what, text), QStringLiteral("CFennixDatabase"));
    if (isBusy(error))
        return CRetCode::Failure(QStringLiteral("The case database is busy; try again."), kCodeBusy);
    return CRetCode::Failure(QStringLiteral("%1 failed: %2").arg(what, text), kCodeStorage);
}

void watchConnection(const QString &connectionName, std::function<void()> onLost)
{
    QMutexLocker lock(&watchesMutex());
    // Replaces an entry of the same name, so a connection name used again starts out as not lost.
    watches().insert(connectionName, ConnectionWatch{std::move(onLost), false, {}});
}

void forgetConnection(const QString &connectionName)
{
    QMutexLocker lock(&watchesMutex());
    watches().remove(connectionName);
}

bool isConnectionLost(const QSqlDatabase &database, QString *answer)
{
    // An open connection is never lost here, whatever its last error was. An invalid one, such as
    // storageFailure's default argument, has no entry to look up.
    if (!database.isValid() || database.isOpen())
        return false;
    QMutexLocker lock(&watchesMutex());
    const auto watch = watches().constFind(database.connectionName());
    if (watch == watches().constEnd())
        return false;
    if (answer)
        *answer = watch->answer;
    return true;
}

bool noteIfLost(const QSqlDatabase &database, const QSqlError &error)
{
    if (!database.isValid() || database.isOpen())
        return false;
    std::function<void()> tell;
    QString answer;
    {
        QMutexLocker lock(&watchesMutex());
        const auto watch = watches().find(database.connectionName());
        if (watch == watches().end())
            return false;
        // Later errors leave the first answer in place, since that one says why the connection
        // ended.
        if (watch->lost)
            return true;
        watch->lost = true;
        watch->answer = answerOf(error);
        answer = watch->answer;
        // Copied so that it can be called after the lock is released. The mutex is not recursive:
        // a callback that came back into forgetConnection or isConnectionLost under the lock would
        // deadlock. With lost already set, a second thread cannot call it again.
        tell = watch->onLost;
    }
    LOG_EVENT(LogFailure, QStringLiteral("The connection to the database server was lost: %1").arg(answer),
              QStringLiteral("CFennixDatabase"));
    if (tell)
        tell();
    return true;
}

CRetCode connectionLostFailure(const QSqlDatabase &database)
{
    QString answer;
    isConnectionLost(database, &answer);
    // Empty when the connection is closed but no failed statement has been noted on it, or when
    // the error had no text.
    if (answer.isEmpty())
        answer = QStringLiteral("the connection was closed.");
    return CRetCode::Failure(QStringLiteral("The database server cannot be reached: %1").arg(answer), kCodeConnectionLost);
}

Statement::Statement(const QSqlDatabase &database, const QString &sql)
    : m_database(database)
    , m_query(database)
{
    m_query.setForwardOnly(true);
    // A failed prepare is only remembered here; exec() then returns false and takes the error from
    // the query.
    m_prepared = m_query.prepare(sql);
}

Statement &Statement::bind(const QVariant &value)
{
    // A variant that holds a string takes the QString overload, so texts passed through bindAll
    // are escaped like the others.
    if (value.typeId() == QMetaType::QString)
        return bind(value.toString());
    m_query.addBindValue(value);
    return *this;
}

Statement &Statement::bindAll(const QVariantList &values)
{
    for (const QVariant &value : values)
        bind(value);
    return *this;
}

Statement &Statement::bind(const QString &value)
{
    // A null QString would be bound as NULL; texts are never NULL in this schema.
    m_query.addBindValue(QVariant(toStored(value.isNull() ? QString(QLatin1String("")) : value)));
    return *this;
}

Statement &Statement::bindNull()
{
    m_query.addBindValue(QVariant(QMetaType::fromType<int>()));
    return *this;
}

bool Statement::exec()
{
    // Clears what an earlier run left, so the row position and the count belong to this run alone.
    m_rows.clear();
    m_row = -1;
    m_rowsAffected = 0;
    if (!m_prepared || !m_query.exec()) {
        m_error = m_query.lastError();
        noteIfLost(m_database, m_error);
        return false;
    }
    if (m_query.isSelect()) {
        const int columns = m_query.record().count();
        while (m_query.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int column = 0; column < columns; ++column)
                row << m_query.value(column);
            m_rows << row;
        }
        // next() returns false at the end of the rows and on an error alike. Without this check, a
        // read broken off halfway would pass for a short but complete result.
        if (m_query.lastError().isValid()) {
            m_error = m_query.lastError();
            m_query.finish();
            noteIfLost(m_database, m_error);
            return false;
        }
    } else {
        m_rowsAffected = m_query.numRowsAffected();
    }
    m_query.finish();
    return true;
}

bool Statement::next()
{
    // The position starts at -1, so next() must be called before the first value is read. With two
    // rows it moves to 0, then 1, then returns false and stays on the last row.
    if (m_row + 1 >= m_rows.size())
        return false;
    ++m_row;
    return true;
}

const QVariant &Statement::value(int column) const
{
    // Outside the rows and columns an invalid variant is returned, which reads as 0 or empty and
    // counts as null. It is static because the caller gets a reference.
    static const QVariant none;
    if (m_row < 0 || m_row >= m_rows.size() || column < 0 || column >= m_rows[m_row].size())
        return none;
    return m_rows[m_row][column];
}

QString Statement::text(int column) const
{
    return fromStored(value(column).toString());
}

int Statement::integer(int column) const
{
    return value(column).toInt();
}

qint64 Statement::int64(int column) const
{
    return value(column).toLongLong();
}

double Statement::real(int column) const
{
    return value(column).toDouble();
}

QByteArray Statement::blob(int column) const
{
    return value(column).toByteArray();
}

bool Statement::isNull(int column) const
{
    return value(column).isNull();
}

QString Statement::error() const
{
    QString text = m_error.text().trimmed();
    // When the prepare failed and exec() was not called, m_error is still empty and the query
    // holds the reason.
    if (text.isEmpty())
        text = m_prepared ? QStringLiteral("unknown error") : m_query.lastError().text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("the statement could not be prepared");
    return text;
}

CRetCode Statement::failure(const QString &what) const
{
    if (m_error.isValid())
        return storageFailure(what, m_error, m_database);
    return storageFailure(what, m_prepared ? QSqlError(QStringLiteral("unknown error")) : m_query.lastError(), m_database);
}

bool execute(const QSqlDatabase &database, const QString &sql, QString *error)
{
    QSqlQuery query(database);
    if (query.exec(sql))
        return true;
    noteIfLost(database, query.lastError());
    if (error)
        *error = query.lastError().text();
    return false;
}

Transaction::Transaction(QSqlDatabase database)
    : m_database(std::move(database))
    , m_sqlite(!isPostgres(m_database))
{
    if (m_sqlite) {
        // Sent as SQL because Qt's transaction() starts a plain BEGIN on SQLite, which takes no
        // write lock yet. run() records its own error, so only the other branch has to.
        m_open = run(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        m_open = m_database.transaction();
        if (!m_open) {
            m_error = m_database.lastError();
            noteIfLost(m_database, m_error);
        }
    }
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::run(const QString &sql)
{
    QSqlQuery query(m_database);
    if (query.exec(sql))
        return true;
    m_error = query.lastError();
    noteIfLost(m_database, m_error);
    return false;
}

CRetCode Transaction::failure() const
{
    return storageFailure(QStringLiteral("Writing to the database"),
                          m_error.isValid() ? m_error : QSqlError(QStringLiteral("the transaction is not open")), m_database);
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    // m_open goes false only once the commit has succeeded, which turns the destructor's rollback
    // into a no-op.
    if (m_sqlite ? run(QStringLiteral("COMMIT")) : m_database.commit()) {
        m_open = false;
        return true;
    }
    if (!m_sqlite) {
        m_error = m_database.lastError();
        noteIfLost(m_database, m_error);
    }
    // SQLite can keep the transaction open after a failed COMMIT, for instance when busy, so it is
    // ended here. The commit's error survives this for failure() to report.
    rollback();
    return false;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    // Cleared before the rollback runs, so a rollback that fails is not tried again by the
    // destructor.
    m_open = false;
    const QSqlError kept = m_error; // why it failed, not what the rollback says
    if (m_sqlite)
        run(QStringLiteral("ROLLBACK"));
    else
        m_database.rollback();
    m_error = kept;
}

CRetCode lockRows(const QSqlDatabase &database, const QString &select, const QVariantList &values, const QString &what)
{
    if (!isPostgres(database))
        return CRetCode::Success();
    // The clause is appended to the text, so select must not end in a semicolon.
    Statement lock(database, select + QStringLiteral(" FOR UPDATE"));
    lock.bindAll(values);
    return lock.exec() ? CRetCode::Success() : lock.failure(what);
}

CRetCode lockTable(const QSqlDatabase &database, const QString &table, const QString &what)
{
    if (!isPostgres(database))
        return CRetCode::Success();
    QSqlQuery lock(database);
    // A table name cannot be bound as a value and goes into the statement unquoted, so pass only
    // fixed names from the code.
    if (lock.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table)))
        return CRetCode::Success();
    return storageFailure(what, lock.lastError(), database);
}

QString placeholders(qsizetype n)
{
    // Zero gives an empty text, and PostgreSQL rejects an empty IN (), so callers need to handle
    // an empty list themselves.
    QStringList marks;
    marks.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace casedb::detail

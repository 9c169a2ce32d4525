#pragma once

#include "libs/util/RetCode.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

// What the case database's SQL code shares: statements whose every value is bound, the stored
// form of texts, folding for comparisons without case, and transactions that roll back unless
// committed. Not for use outside libs/casedb.
namespace casedb::detail {

// Texts are stored as given, except that NUL (which PostgreSQL text cannot hold) and the escape
// character itself are written as two-character escapes led by U+E000. Texts without either are
// stored unchanged, so other tools read them as they are.
QString toStored(const QString &text);
QString fromStored(const QString &text);

// The stored form of a text compared without case (Unicode case folding, then toStored).
QString folded(const QString &text);
// A folded text inside a LIKE pattern: '\', '%' and '_' escaped with '\' (ESCAPE '\').
QString likeLiteral(const QString &foldedText);

// Indexed prefix of folded texts: long texts stay searchable without passing index size limits.
inline constexpr int kIndexedPrefix = 200;

// The current time, seconds since 1970 (UTC).
qint64 now();

// The connection is PostgreSQL's (else SQLite's).
bool isPostgres(const QSqlDatabase &database);

// How long a change waits for another session's change to finish before it gives up (SQLite's busy
// timeout, PostgreSQL's lock timeout), unless set otherwise.
inline constexpr int kDefaultWaitLimit = 10000;
// Sets that wait for the connection, in milliseconds.
bool setWaitLimit(const QSqlDatabase &database, int milliseconds, QString *error = nullptr);

// The error says that another session held the database or the rows too long (SQLite busy or locked,
// PostgreSQL lock timeout, deadlock or serialization failure): trying again may succeed.
bool isBusy(const QSqlError &error);
// The failure shown for a statement that failed: for a lost connection kCodeConnectionLost with the
// server's answer (see below), for a busy database the words the user needs (kCodeBusy), else what
// was being done with the database's own text (kCodeStorage). The database's text goes to the log
// either way.
CRetCode storageFailure(const QString &what, const QSqlError &error, const QSqlDatabase &database = {});

// ---- Lost connections
// When the server of an open connection goes away (it stopped or restarted, the network failed), the
// driver closes the connection at the first statement that finds it gone, and every statement after
// it fails without a word. So the connections of sessions are watched: the answer that ended one is
// kept, every later failure on it reports that answer, and the watcher hears of the loss once.

// Watches the open connection; onLost runs once, inside the call that first finds it gone.
void watchConnection(const QString &connectionName, std::function<void()> onLost);
// Before the connection is removed.
void forgetConnection(const QString &connectionName);
// A watched connection that the driver closed; its answer in answer.
bool isConnectionLost(const QSqlDatabase &database, QString *answer = nullptr);
// Whether the connection is lost; the first time, keeps error as its answer and tells the watcher.
bool noteIfLost(const QSqlDatabase &database, const QSqlError &error);
// "The database server cannot be reached: <answer>" (kCodeConnectionLost).
CRetCode connectionLostFailure(const QSqlDatabase &database);

// One prepared statement. Values are bound in order with bind(); a QString is stored through
// toStored and read back through text(), so every road in and out of the database treats texts
// alike. A QByteArray is bound as binary data. exec() reads every row at once and lets the
// statement go, so no half-read statement holds up a commit or another statement on the connection.
class Statement
{
public:
    Statement(const QSqlDatabase &database, const QString &sql);

    Statement &bind(const QVariant &value);
    Statement &bindAll(const QVariantList &values);
    Statement &bind(const QString &value);
    Statement &bind(const char *) = delete; // say which: QStringLiteral or a number
    Statement &bind(int value) { return bind(QVariant(value)); }
    Statement &bind(qint64 value) { return bind(QVariant(value)); }
    Statement &bind(double value) { return bind(QVariant(value)); }
    Statement &bind(bool value) { return bind(QVariant(value ? 1 : 0)); }
    Statement &bind(const QByteArray &value) { return bind(QVariant(value)); }
    // A NULL of integer type.
    Statement &bindNull();
    // -1 (none) as NULL.
    Statement &bindKey(int key) { return key < 0 ? bindNull() : bind(key); }

    // Runs the statement; false with error() on failure.
    bool exec();
    // The next row; false after the last.
    bool next();
    // Rows an UPDATE, INSERT or DELETE touched.
    int rowsAffected() const { return m_rowsAffected; }

    QString text(int column) const;
    int integer(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    bool flag(int column) const { return integer(column) != 0; }
    QByteArray blob(int column) const;
    bool isNull(int column) const;
    // -1 for NULL.
    int key(int column) const { return isNull(column) ? -1 : integer(column); }

    QString error() const;
    // A failure result naming what was being done and the database's own text.
    CRetCode failure(const QString &what) const;

private:
    const QVariant &value(int column) const;

    QSqlDatabase m_database;
    QSqlQuery m_query;
    bool m_prepared = false;
    QSqlError m_error;
    QList<QVariantList> m_rows;
    qsizetype m_row = -1;
    int m_rowsAffected = 0;
};

// Runs a statement that needs no values and gives no rows (DDL, PRAGMA).
bool execute(const QSqlDatabase &database, const QString &sql, QString *error = nullptr);

// A transaction that changes the database; it rolls back when it goes out of scope uncommitted.
// On SQLite it takes the write lock at its start (BEGIN IMMEDIATE), waiting as long as the wait limit
// allows: a transaction that read first and wrote later would fail at once in WAL mode whenever
// another session committed in between. On PostgreSQL the rows a transaction must hold are locked
// with lockRows.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase database);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error.text().trimmed(); }
    // Why the transaction could not start or commit, as storageFailure tells it.
    CRetCode failure() const;
    bool commit();
    void rollback();

private:
    bool run(const QString &sql);

    QSqlDatabase m_database;
    bool m_sqlite = false;
    bool m_open = false;
    QSqlError m_error;
};

// Inside a transaction on PostgreSQL: locks the rows that the statement selects (it gets
// " FOR UPDATE" appended) until the transaction ends, so that sessions that change the same rows
// take turns. On SQLite the transaction holds the whole database already and nothing is run.
CRetCode lockRows(const QSqlDatabase &database, const QString &select, const QVariantList &values, const QString &what);
// Inside a transaction on PostgreSQL: no other session changes the table's rows until the
// transaction ends (readers go on); such locks of one table take turns. Nothing on SQLite.
CRetCode lockTable(const QSqlDatabase &database, const QString &table, const QString &what);

// "?, ?, ?" for n values.
QString placeholders(qsizetype n);

} // namespace casedb::detail

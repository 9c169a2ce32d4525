/*
 * Keeps one named Qt SQL connection to a case database, on SQLite or a server, together with the
 * session of the user logged on to it. Open connects, checks the schema version and reads engine
 * settings; Logon then fills the user, the roles and the current department, which the right
 * checks and the case filter read. Session-bound methods begin with checkSession, directly or
 * through a helper, which reloads the roles from the database before any right is judged. Changes
 * that need an audit entry write it over the same connection, and a failed entry fails the
 * operation. Close logs off first, because the log-off entry still needs the connection.
 */
#include "libs/casedb/FennixDetail.h"

#include "libs/casedb/Schema.h"
#include "libs/util/EventLogger.h"
#include "libs/util/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <atomic>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace casedb;
using namespace casedb::detail;

namespace casedb::detail {

// The match ignores case, so "casekey" and "CaseKey" both count as fixed.
bool isFixedField(const QString &name)
{
    static const QStringList fixed{
        QStringLiteral("CaseKey"),      QStringLiteral("CreationDate"), QStringLiteral("ExternalKey"),
        QStringLiteral("UUID"),         QStringLiteral("UserID"),       QStringLiteral("DocumentTypeID"),
        QStringLiteral("PriorityID"),   QStringLiteral("Private"),      QStringLiteral("Locked"),
        QStringLiteral("Confidential"), QStringLiteral("Exported"),     QStringLiteral("DepartmentID"),
    };
    return fixed.contains(name, Qt::CaseInsensitive);
}

// Returns an empty string for a usable name, otherwise the message to show; what is the noun put
// into that message. The name itself is not trimmed here, so a caller that wants "bob" out of "
// bob " has to trim it when storing, as CreateFirstAdministrator does.
QString checkName(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The %1 needs a name.").arg(what);
    // QString counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // up two of the allowed length.
    if (name.size() > kMaxNameLength)
        return QStringLiteral("The %1's name is longer than %2 characters.").arg(what).arg(kMaxNameLength);
    // Tabs and line breaks fall in this category too, so a name stays on one line wherever it is
    // listed or logged.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The %1's name holds a control character.").arg(what);
    }
    return {};
}

} // namespace casedb::detail

namespace {

const QString kFennixDatabaseClass = QStringLiteral("CFennixDatabase");

// A hash to check against when the login is unknown, so that an unknown login takes as long as
// a wrong password.
const QString &decoyHash()
{
    // Built on first use and kept for the process; hashing anew on each call would add the cost of
    // a hash to that of the comparison it stands in for.
    static const QString hash = passwordhash::hash(QStringLiteral("decoy password"));
    return hash;
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    // Only salted hashes count: a stored text in the clear never logs anybody on.
    return passwordhash::isHashed(stored) && passwordhash::matches(stored, typed);
}

// The file libpq reads the server password from: PGPASSFILE, else .pgpass in the home folder
// (HOME, else the account's), as libpq finds it.
QString serverPasswordFile()
{
    // A PGPASSFILE that is set but empty counts as not set, and the search goes on to the home
    // folder.
    if (const QString named = qEnvironmentVariable("PGPASSFILE"); !named.isEmpty())
        return named;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // The effective user is asked for, the same identity that keepServerPasswordFilePrivate
        // compares the file's owner with. The result of getpwuid lives in storage the next call
        // may overwrite, so the path is copied into a QString at once.
        if (const passwd *account = ::getpwuid(::geteuid()))
            home = QFile::decodeName(account->pw_dir);
    }
    // With no home folder known the path is empty, which the caller takes as nothing to do; adding
    // the file name regardless would point at /.pgpass in the root.
    return home.isEmpty() ? QString() : home + QStringLiteral("/.pgpass");
}

// The shared server account's password stays readable by its owner only: a password file that grants
// its group or others any right is narrowed to 0600 before a connection reads it (libpq would pass
// over it, and meanwhile every local user could read it). Only the path is logged.
void keepServerPasswordFilePrivate()
{
    const QString path = serverPasswordFile();
    struct stat file = {};
    // The order of the tests matters: st_mode means something only once stat has succeeded. Mode
    // 0640 masked with 0077 leaves 0040, so the file is narrowed; 0600 and 0400 leave 0 and are
    // not touched. Anything but a regular file is passed over.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode)
        || (file.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return;
    // The owner is compared first, so chmod is not tried on a file of another account. Either
    // failure is logged and the connection attempt goes on, since this method reports nothing
    // back.
    if (file.st_uid != ::geteuid() || ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) != 0) {
        LOG_EVENT(LogFailure,
                  QStringLiteral("The server password file %1 can be read by other users and could not be made private "
                                 "(chmod 600 it)")
                      .arg(path),
                  kFennixDatabaseClass);
        return;
    }
    LOG_EVENT(LogMilestone, QStringLiteral("The server password file %1 could be read by other users; it is now readable by its owner only")
                                .arg(path),
              kFennixDatabaseClass);
}

} // namespace

CFennixDatabase::CFennixDatabase() = default;

// Closing here also ends a session that is still running and removes the connection from Qt's
// process-wide registry, where it would otherwise stay under its name.
CFennixDatabase::~CFennixDatabase()
{
    Close();
}

// Looks the connection up by name each time, so no handle is kept as a member that would stand in
// the way of removeDatabase. The false tells Qt not to reopen a closed connection behind the
// caller's back; without a connection the result is an invalid QSqlDatabase.
QSqlDatabase CFennixDatabase::sqlDatabase() const
{
    return m_connectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connectionName, false);
}

bool CFennixDatabase::IsOpen() const
{
    return !m_connectionName.isEmpty() && sqlDatabase().isOpen();
}

// Shared first half of Open and Upgrade: connects and configures, but does not look at the schema.
// It closes whatever was open before, and on each failure path it leaves the object without a
// connection, so callers can return the error as it is.
CRetCode CFennixDatabase::openConnection(const CDatabaseConnection &connection, const QString &serverPassword)
{
    Close();
    const QString problem = connection.Validate();
    if (!problem.isEmpty())
        return CRetCode::Failure(problem, kCodeCannotOpen);
    if (!QSqlDatabase::isDriverAvailable(connection.m_strDriver))
        return CRetCode::Failure(QStringLiteral("The database driver %1 is not installed.").arg(connection.m_strDriver),
                                 kCodeCannotOpen);
    // Connection names are global to the process in Qt, and adding a second one under the same
    // name replaces the first. The counter gives each attempt its own name, casedb-1, casedb-2 and
    // so on, also across several objects and threads.
    static std::atomic<int> counter{0};
    m_connectionName = QStringLiteral("casedb-%1").arg(++counter);
    m_connection = connection;
    {
        // The handle lives in a block of its own, so that it is gone before the method returns and
        // cannot be in use when Close removes the connection.
        QSqlDatabase database = QSqlDatabase::addDatabase(connection.m_strDriver, m_connectionName);
        if (connection.IsSQLite()) {
            // SQLite creates a missing file but not a missing folder, so the folder is made first.
            // A failure here is not checked, as open then fails and reports it.
            QDir().mkpath(QFileInfo(connection.m_strFile).absolutePath());
            database.setDatabaseName(connection.m_strFile);
            // Lets a statement wait for another process's lock for this many milliseconds, where
            // SQLite would otherwise give up sooner with a busy error.
            database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDefaultWaitLimit));
        } else {
            database.setHostName(connection.m_strHost);
            database.setPort(connection.m_nPort);
            database.setDatabaseName(connection.m_strDatabase);
            database.setUserName(connection.m_strUser);
            // Left unset when empty, so that libpq looks for the password in its password file.
            if (!serverPassword.isEmpty())
                database.setPassword(serverPassword);
            // Has to run before open, because that is when libpq reads the file and ignores one
            // with too wide a mode.
            keepServerPasswordFilePrivate();
            QString options = connection.m_strOptions;
            // A limit given in the connection's own options wins. Otherwise 10 seconds are added,
            // with Qt's semicolon between options: "sslmode=require" becomes
            // "sslmode=require;connect_timeout=10", and an empty text becomes just
            // "connect_timeout=10". Without a limit an unreachable host could hold the caller for
            // a long time.
            if (!options.contains(QLatin1String("connect_timeout")))
                options = (options.isEmpty() ? QString() : options + QLatin1Char(';')) + QStringLiteral("connect_timeout=10");
            database.setConnectOptions(options);
        }
        if (!database.open()) {
            // The error text has to be fetched before the handle is dropped in the next step, as
            // it belongs to the connection.
            const QString error = database.lastError().text();
            // Assigning an empty handle gives up this reference; Qt warns and leaves users of the
            // connection broken if removeDatabase, called by Close, finds it still in use.
            database = QSqlDatabase();
            Close();
            // Name and error go into one arg call, which fills both places in a single pass;
            // chained calls would also replace a "%2" that happened to stand in the name.
            LOG_EVENT(LogFailure, QStringLiteral("Opening database '%1' failed: %2").arg(connection.m_strName, error), kFennixDatabaseClass);
            return CRetCode::Failure(QStringLiteral("The database '%1' could not be opened: %2").arg(connection.m_strName, error),
                                     kCodeCannotOpen);
        }
        QString error;
        if (!configureConnection(database, &error)) {
            database = QSqlDatabase();
            Close();
            return CRetCode::Failure(QStringLiteral("The database '%1' could not be set up: %2").arg(connection.m_strName, error),
                                     kCodeCannotOpen);
        }
    }
    // The handler is looked up when the loss is reported, not when the watch is set, so
    // SetConnectionLostHandler may be called before or after opening. The lambda holds this, which
    // is why Close calls forgetConnection before the object can go away.
    watchConnection(m_connectionName, [this] {
        if (m_onConnectionLost)
            m_onConnectionLost();
    });
    // Set only now, since the Close at the top of this method put m_engine back to its defaults.
    m_engine.m_driver = connection.m_strDriver;
    return CRetCode::Success();
}

// Succeeds only with the schema exactly at kSchemaVersion; an older or newer one closes the
// connection again and is told apart by its return code, so a caller can offer the upgrade. Nobody
// is logged on afterwards: Logon is a separate step.
CRetCode CFennixDatabase::Open(const CDatabaseConnection &connection, const QString &serverPassword, OpenMode mode)
{
    // SQLite would quietly create the missing file and the user would face an empty database. As
    // the test comes before openConnection, a mistyped path also leaves a connection and session
    // that are already open as they were.
    if (connection.IsSQLite() && mode == OpenMode::Existing && !QFileInfo::exists(connection.m_strFile))
        return CRetCode::Failure(QStringLiteral("The database file %1 does not exist.").arg(connection.m_strFile),
                                 kCodeCannotOpen);
    CRetCode result = openConnection(connection, serverPassword);
    if (!result)
        return result;
    QSqlDatabase database = sqlDatabase();
    QString error;
    int version = readSchemaVersion(database, &error);
    // Version 0 stands for a database without the schema, a negative one for an error. Only
    // CreateIfEmpty builds the schema, by migrating from 0; in the other mode an empty database
    // becomes -1 with its own message, so that both end in the one error exit below.
    if (version == 0 && mode == OpenMode::CreateIfEmpty) {
        result = migrate(database, 0);
        version = result ? kSchemaVersion : -1;
        error = result.GetMessage();
    } else if (version == 0) {
        error = QStringLiteral("The database holds no case database yet; make one with 'Create new database'.");
        version = -1;
    }
    if (version < 0) {
        database = QSqlDatabase(); // no handle may outlive the connection that Close removes
        Close();
        return CRetCode::Failure(QStringLiteral("The database '%1' cannot be used: %2").arg(connection.m_strName, error),
                                 kCodeCannotOpen);
    }
    if (version < kSchemaVersion) {
        database = QSqlDatabase();
        Close();
        return CRetCode::Failure(QStringLiteral("The database '%1' was made by an older version of the program and must be "
                                                "upgraded first (Administrate database, Upgrade old database...).")
                                     .arg(connection.m_strName),
                                 kCodeNeedsUpgrade);
    }
    if (version > kSchemaVersion) {
        database = QSqlDatabase();
        Close();
        return CRetCode::Failure(QStringLiteral("The database '%1' was made by a newer version of the program.").arg(connection.m_strName),
                                 kCodeNewerSchema);
    }
    m_engine.m_schemaVersion = version;
    // The stored expression replaces the engine's default only if the row exists and holds text. A
    // failed read is passed over and the default stays, which Close restored when it reset
    // m_engine.
    Statement expression(sqlDatabase(), QStringLiteral("SELECT value FROM db_info WHERE name = ?"));
    expression.bind(QStringLiteral("case_expression"));
    if (expression.exec() && expression.next() && !expression.text(0).isEmpty())
        m_engine.m_caseExpression = expression.text(0);
    LOG_EVENT(LogMilestone, QStringLiteral("Opened case database '%1' (%2)").arg(connection.m_strName, connection.m_strDriver), kFennixDatabaseClass);
    return CRetCode::Success();
}

// Works on a connection of its own making and closes it again on success and failure alike. After
// a successful upgrade the caller still has to call Open to use the database.
CRetCode CFennixDatabase::Upgrade(const CDatabaseConnection &connection, const QString &serverPassword)
{
    if (connection.IsSQLite() && !QFileInfo::exists(connection.m_strFile))
        return CRetCode::Failure(QStringLiteral("The database file %1 does not exist.").arg(connection.m_strFile), kCodeCannotOpen);
    CRetCode result = openConnection(connection, serverPassword);
    if (!result)
        return result;
    QSqlDatabase database = sqlDatabase();
    QString error;
    const int version = readSchemaVersion(database, &error);
    // Both cases share the exit but not the message: 0 means that there is no schema to start
    // from, a negative version that it could not be read, with the reason in error.
    if (version <= 0) {
        database = QSqlDatabase();
        Close();
        return CRetCode::Failure(version == 0 ? QStringLiteral("The database '%1' is empty: there is nothing to upgrade.").arg(connection.m_strName)
                                              : QStringLiteral("The database '%1' cannot be upgraded: %2").arg(connection.m_strName, error),
                                 kCodeCannotOpen);
    }
    if (version > kSchemaVersion) {
        database = QSqlDatabase();
        Close();
        return CRetCode::Failure(QStringLiteral("The database '%1' was made by a newer version of the program.").arg(connection.m_strName),
                                 kCodeNewerSchema);
    }
    // Nothing to do counts as success, so running the upgrade twice does no harm; the message
    // tells the user which of the two happened.
    if (version == kSchemaVersion) {
        database = QSqlDatabase();
        Close();
        return CRetCode::Success(QStringLiteral("The database '%1' is up to date.").arg(connection.m_strName));
    }
    result = migrate(database, version);
    // The handle is dropped and the connection closed before the result is looked at, so a failed
    // migration leaves nothing open either.
    database = QSqlDatabase();
    Close();
    if (!result)
        return result;
    return CRetCode::Success(QStringLiteral("The database '%1' was upgraded.").arg(connection.m_strName));
}

// May be called at any time and more than once: without a connection it returns early. The order
// is log off, stop watching, close, remove, and each step needs what the next one takes away.
void CFennixDatabase::Close()
{
    // Nobody is left to ask: the session ends whether or not its row could be written.
    if (IsLoggedOn() && !Logoff())
        AbandonSession();
    if (m_connectionName.isEmpty())
        return;
    forgetConnection(m_connectionName);
    {
        // The inner block ends the handle's life before removeDatabase runs on the line after it.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        if (database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
    // Driver, schema version and case expression belong to the database just closed; the next one
    // must not inherit them, above all the expression, which Open sets only when it finds one.
    m_engine = CIADatabase();
}

// Reads from the database rather than trusting the open flag, which does not change just because
// the server has gone. A loss already noticed is reported first, as it names the cause better than
// a failed query would.
CRetCode CFennixDatabase::TestConnection()
{
    if (IsConnectionLost())
        return GetConnectionLoss();
    if (!IsOpen())
        return CRetCode::Failure(QStringLiteral("The database is not open."), kCodeNoDatabase);
    Statement probe(sqlDatabase(), QStringLiteral("SELECT COUNT(*) FROM db_info"));
    if (!probe.exec() || !probe.next())
        return probe.failure(QStringLiteral("The connection test"));
    return CRetCode::Success();
}

bool CFennixDatabase::IsConnectionLost() const
{
    return !m_connectionName.isEmpty() && isConnectionLost(sqlDatabase());
}

CRetCode CFennixDatabase::GetConnectionLoss() const
{
    return connectionLostFailure(sqlDatabase());
}

void CFennixDatabase::SetConnectionLostHandler(std::function<void()> handler)
{
    m_onConnectionLost = std::move(handler);
}

// ---- Log-on -------------------------------------------------------------------------------------

int CFennixDatabase::CountUsers()
{
    if (!IsOpen())
        return 0;
    Statement count(sqlDatabase(), QStringLiteral("SELECT COUNT(*) FROM users"));
    return count.exec() && count.next() ? count.integer(0) : 0;
}

// Needs no session, since there is no user yet who could have one; what guards it is that the
// users table must be empty. User, roles, and audit entry are written in one transaction, so
// either all of them exist or none does. It does not log the new administrator on.
CRetCode CFennixDatabase::CreateFirstAdministrator(const QString &login, const QString &password,
                                                   const QString &firstName, const QString &lastName)
{
    if (!IsOpen())
        return CRetCode::Failure(QStringLiteral("The database is not open."), kCodeNoDatabase);
    if (const QString problem = checkName(login, QStringLiteral("user")); !problem.isEmpty())
        return invalid(problem);
    if (password.isEmpty())
        return invalid(QStringLiteral("The administrator needs a password."));
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Two workstations making the first administrator at once: the second finds the first's.
    if (CRetCode locked = lockTable(database, QStringLiteral("users"), QStringLiteral("Adding the administrator")); !locked)
        return locked;
    // Counted after the table lock, not before: otherwise two workstations could both see 0 and
    // both go on to add an administrator.
    if (CountUsers() != 0)
        return CRetCode::Failure(QStringLiteral("The database has users already."), kCodeAccessDenied);
    // An existing role that holds precisely RightAll is reused, the one with the lowest id if
    // there are several; only without one is "Administrator" added.
    Statement role(database, QStringLiteral("SELECT id FROM roles WHERE rights = ? ORDER BY id LIMIT 1"));
    role.bind(int(RightAll));
    int roleId = -1;
    if (!role.exec())
        return role.failure(QStringLiteral("Reading the roles"));
    if (role.next()) {
        roleId = role.integer(0);
    } else {
        Statement add(database, QStringLiteral("INSERT INTO roles (name, name_fold, rights) VALUES (?, ?, ?) RETURNING id"));
        add.bind(QStringLiteral("Administrator")).bind(folded(QStringLiteral("Administrator"))).bind(int(RightAll));
        if (!add.exec() || !add.next())
            return add.failure(QStringLiteral("Adding the administrator role"));
        roleId = add.integer(0);
    }
    Statement user(database, QStringLiteral("INSERT INTO users (login, login_fold, first_name, last_name, password_hash, "
                                            "active, created_at) VALUES (?, ?, ?, ?, ?, 1, ?) RETURNING id"));
    // The trimmed login is stored twice, as typed for display and folded for the search in Logon,
    // which trims and folds its input the same way.
    user.bind(login.trimmed()).bind(folded(login.trimmed())).bind(firstName).bind(lastName)
        .bind(passwordhash::hash(password)).bind(now());
    if (!user.exec() || !user.next())
        return user.failure(QStringLiteral("Adding the administrator"));
    const int userId = user.integer(0);
    // Gives one row for each department, so with three departments the administrator gets the role
    // three times, once in each. The casts state the types of the two parameters, since a select
    // list offers no column to infer them from.
    Statement roles(database, QStringLiteral("INSERT INTO user_roles (user_id, department_id, role_id) "
                                             "SELECT CAST(? AS INTEGER), id, CAST(? AS INTEGER) FROM departments"));
    roles.bind(userId).bind(roleId);
    if (!roles.exec())
        return roles.failure(QStringLiteral("Giving the administrator a role"));
    // Written by hand rather than through audit, which takes the user from m_user, and nobody is
    // logged on here. The new account is recorded as the one acting.
    Statement entry(database, QStringLiteral("INSERT INTO audit (at, user_id, user_login, action, detail) VALUES (?, ?, ?, ?, ?)"));
    entry.bind(now()).bind(userId).bind(login.trimmed()).bind(QStringLiteral("user added"))
        .bind(QStringLiteral("first administrator"));
    if (!entry.exec())
        return entry.failure(QStringLiteral("Writing the audit log"));
    if (!transaction.commit())
        return transaction.failure();
    return CRetCode::Success();
}

// Ends any earlier session first, so one that cannot be logged off properly blocks the new log-on.
// On success the user, the roles and the current department are set together; each failure after
// that first step leaves nobody logged on.
CRetCode CFennixDatabase::Logon(const QString &login, const QString &password, const QString &department)
{
    if (CRetCode ended = Logoff(); !ended)
        return ended;
    if (IsConnectionLost())
        return GetConnectionLoss();
    if (!IsOpen())
        return CRetCode::Failure(QStringLiteral("The database is not open."), kCodeNoDatabase);
    // One answer for an unknown login, a wrong password and an inactive account, so the reply does
    // not tell which logins exist.
    const CRetCode failed = CRetCode::Failure(QStringLiteral("Wrong user name or password."), kCodeLoginFailed);
    Statement user(sqlDatabase(), QStringLiteral("SELECT id, login, first_name, last_name, password_hash, active, "
                                                 "default_department_id FROM users WHERE login_fold = ?"));
    user.bind(folded(login.trimmed()));
    if (!user.exec())
        return user.failure(QStringLiteral("Logging on"));
    if (!user.next()) {
        // The result is thrown away on purpose: only the time the comparison takes matters.
        passwordMatches(decoyHash(), password);
        LOG_EVENT(LogFailure, QStringLiteral("Log-on refused for an unknown user"), kFennixDatabaseClass);
        return failed;
    }
    const QString stored = user.text(4);
    if (!passwordMatches(stored, password) || !user.flag(5)) {
        LOG_EVENT(LogFailure, QStringLiteral("Log-on refused for user %1").arg(user.integer(0)), kFennixDatabaseClass);
        // audit reads the acting user from m_user, so id and login are lent to it for this one
        // entry and taken back right after. If the entry cannot be written, that error is returned
        // instead of the refusal.
        m_user.m_nId = user.integer(0);
        m_user.m_strLogin = user.text(1);
        const CRetCode written = audit(-1, QStringLiteral("logon refused"), {});
        m_user = CUser();
        return written ? failed : written;
    }
    m_user.m_nId = user.integer(0);
    m_user.m_strLogin = user.text(1);
    m_user.m_strFirstName = user.text(2);
    m_user.m_strLastName = user.text(3);
    m_user.m_bActive = true;
    const int defaultDepartment = user.key(6);
    // loadRoles selects by m_user.m_nId, so the user has to be in place before the call and is
    // cleared again if it fails.
    if (CRetCode roles = loadRoles(); !roles) {
        m_user = CUser();
        return roles;
    }
    // loadRoles has set the index for the department of before; the choice below starts afresh.
    m_currentRole = -1;
    for (int i = 0; i < m_roles.size(); ++i) {
        // With no department named the user's default one is looked for; a named one has to match
        // exactly, including upper and lower case.
        const bool wanted = department.isEmpty() ? m_roles[i].departmentId == defaultDepartment
                                                 : m_roles[i].departmentName == department;
        if (wanted) {
            m_currentRole = i;
            break;
        }
    }
    // Falls back to the first role, in order of department name, only if no department was asked
    // for. A user with roles in departments 3 and 5 and a default of 8 gets the one whose name
    // sorts first; a named department that is not found is refused instead.
    if (m_currentRole < 0 && department.isEmpty() && !m_roles.isEmpty())
        m_currentRole = 0;
    if (m_currentRole < 0) {
        const QString message = m_roles.isEmpty() ? QStringLiteral("You hold no role in any department of this database.")
                                                  : QStringLiteral("There is no such department in the database.");
        m_user = CUser();
        m_roles.clear();
        return CRetCode::Failure(message, kCodeNoSuchDepartment);
    }
    m_currentDepartmentId = m_roles[m_currentRole].departmentId;
    // A log-on without its audit entry does not count: the session that was just set up is taken
    // down again.
    if (CRetCode written = audit(-1, QStringLiteral("logon"), m_roles[m_currentRole].departmentName); !written) {
        endSession();
        return written;
    }
    LOG_EVENT(LogMilestone, QStringLiteral("User %1 logged on").arg(m_user.m_nId), kFennixDatabaseClass);
    return CRetCode::Success();
}

// Safe to call with nobody logged on. If the entry cannot be written while the connection still
// stands, the session stays alive and the error is returned; the caller can try again or give up
// through AbandonSession.
CRetCode CFennixDatabase::Logoff()
{
    if (!IsLoggedOn())
        return CRetCode::Success();
    // A lost connection ended the session on the server already; there is nothing left to write to.
    if (!IsConnectionLost() && IsOpen()) {
        // The connection may also break during this very write. That code is let through, as no
        // later attempt over this connection could succeed.
        if (CRetCode written = audit(-1, QStringLiteral("logoff"), {}); !written && written.GetCode() != kCodeConnectionLost)
            return written;
    }
    endSession();
    return CRetCode::Success();
}

// The way out when Logoff has refused: ends the session without its audit entry and leaves a trace
// in the event log instead.
void CFennixDatabase::AbandonSession()
{
    if (!IsLoggedOn())
        return;
    LOG_EVENT(LogFailure, QStringLiteral("The session of user %1 ended without its log-off in the audit log").arg(m_user.m_nId),
              kFennixDatabaseClass);
    endSession();
}

// Clears all four session members together, as the right checks read them in combination. It
// touches memory only, so it cannot fail.
void CFennixDatabase::endSession()
{
    m_user = CUser();
    m_roles.clear();
    m_currentRole = -1;
    m_currentDepartmentId = -1;
}

// Runs on each checkSession, so a role taken away or an account made inactive takes effect at the
// next checked call, without a new log-on. If the query fails, the old list stays but the error is
// returned.
CRetCode CFennixDatabase::loadRoles()
{
    // An inactive (or removed) user holds no role.
    Statement roles(sqlDatabase(), QStringLiteral("SELECT ur.department_id, d.name, ur.role_id, r.name, r.rights "
                                                  "FROM user_roles ur JOIN departments d ON d.id = ur.department_id "
                                                  "JOIN roles r ON r.id = ur.role_id JOIN users u ON u.id = ur.user_id "
                                                  "WHERE ur.user_id = ? AND u.active = 1 ORDER BY d.name_fold"));
    roles.bind(m_user.m_nId);
    if (!roles.exec())
        return roles.failure(QStringLiteral("Reading the user's roles"));
    m_roles.clear();
    while (roles.next()) {
        CDepartmentRole role;
        role.departmentId = roles.integer(0);
        role.departmentName = roles.text(1);
        role.roleId = roles.integer(2);
        role.roleName = roles.text(3);
        // Rights are bound as a signed int when a role is written. The cast back keeps the bits,
        // so a stored -1 would read as 4294967295, with all 32 set.
        role.rights = quint32(roles.integer(4));
        m_roles.append(role);
    }
    // An index is of no use once the list is rebuilt, so it is found again through the department
    // id. With roles in departments 3 and 5 and 5 current, the index is 1; if the role in 3 is
    // withdrawn it becomes 0, and if the one in 5 is withdrawn it stays -1 and HasRight denies
    // everything.
    m_currentRole = -1;
    for (int i = 0; i < m_roles.size(); ++i) {
        if (m_roles[i].departmentId == m_currentDepartmentId)
            m_currentRole = i;
    }
    return CRetCode::Success();
}

// Leaves user untouched when it returns false.
bool CFennixDatabase::GetCurrentUser(CUser &user) const
{
    if (!IsLoggedOn())
        return false;
    user = m_user;
    return true;
}

CRetCode CFennixDatabase::notLoggedOn() const
{
    return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), kCodeNotLoggedOn);
}

// The gate of the methods that need a user, and the point where m_roles is refreshed. A noticed
// loss is reported before the role query is tried. It says nothing about rights: a user without
// any role passes.
CRetCode CFennixDatabase::checkSession()
{
    if (!IsLoggedOn())
        return notLoggedOn();
    if (IsConnectionLost())
        return GetConnectionLoss();
    return loadRoles();
}

CRetCode CFennixDatabase::SetWaitLimit(int milliseconds)
{
    if (!IsOpen())
        return CRetCode::Failure(QStringLiteral("The database is not open."), kCodeNoDatabase);
    QString error;
    if (!setWaitLimit(sqlDatabase(), milliseconds, &error))
        return CRetCode::Failure(QStringLiteral("The wait limit could not be set: %1").arg(error), kCodeStorage);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetCurrentDepartmentRole(CDepartmentRole &role) const
{
    if (!IsLoggedOn())
        return notLoggedOn();
    // Possible in a running session, when the role in the current department was withdrawn after
    // log-on.
    if (m_currentRole < 0 || m_currentRole >= m_roles.size())
        return CRetCode::Failure(QStringLiteral("You hold no role in the current department."), kCodeNoSuchDepartment);
    role = m_roles[m_currentRole];
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetDepartmentRoles(QList<CDepartmentRole> &roles) const
{
    if (!IsLoggedOn())
        return notLoggedOn();
    roles = m_roles;
    return CRetCode::Success();
}

// Stores the department as the user's default as well, so the next Logon without a named
// department starts there. Only departments in which the user holds a role can be chosen.
CRetCode CFennixDatabase::ChangeDepartment(int departmentId)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    for (int i = 0; i < m_roles.size(); ++i) {
        if (m_roles[i].departmentId != departmentId)
            continue;
        QSqlDatabase database = sqlDatabase();
        Transaction transaction(database);
        if (!transaction.isOpen())
            return transaction.failure();
        Statement remember(database, QStringLiteral("UPDATE users SET default_department_id = ? WHERE id = ?"));
        remember.bind(departmentId).bind(m_user.m_nId);
        if (!remember.exec())
            return remember.failure(QStringLiteral("Remembering the department"));
        // audit uses the same named connection, so its row belongs to the transaction above and is
        // kept or lost with the update.
        if (CRetCode written = audit(-1, QStringLiteral("department changed"), m_roles[i].departmentName); !written)
            return written;
        if (!transaction.commit())
            return transaction.failure();
        // Set only after the commit, so the session does not move to a department the database did
        // not accept. The index i still fits, as nothing since checkSession has rebuilt m_roles.
        m_currentRole = i;
        m_currentDepartmentId = departmentId;
        return CRetCode::Success();
    }
    return CRetCode::Failure(QStringLiteral("You hold no role in that department."), kCodeNoSuchDepartment);
}

// Judges by the roles as last loaded and asks no database, which makes it cheap but possibly out
// of date; requireRight reloads them first.
bool CFennixDatabase::HasRight(quint32 right) const
{
    return IsLoggedOn() && m_currentRole >= 0 && m_currentRole < m_roles.size() && m_roles[m_currentRole].Has(right);
}

// Asks about a given department, not the current one: a user may read in one and administer in
// another. For a department without a role the answer is no.
bool CFennixDatabase::HasRightIn(int departmentId, quint32 right) const
{
    if (!IsLoggedOn())
        return false;
    for (const CDepartmentRole &role : m_roles) {
        if (role.departmentId == departmentId)
            return role.Has(right);
    }
    return false;
}

// Checks the right in the current department. Where a case is concerned, accessCase is the one to
// use, as it goes by the department of the case.
CRetCode CFennixDatabase::requireRight(quint32 right)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    if (!HasRight(right))
        return CRetCode::Failure(QStringLiteral("Your role does not allow this."), kCodeAccessDenied);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::requireAnyAdministration()
{
    if (CRetCode session = checkSession(); !session)
        return session;
    if (!HasRight(RightAdministerUsers) && !HasRight(RightFullAdministration))
        return CRetCode::Failure(QStringLiteral("Your role does not allow administering users."), kCodeAccessDenied);
    return CRetCode::Success();
}

// Asks for the old password although the user is logged on, so an unattended workstation is not
// enough to take over the account. It is compared with the stored hash read anew, not with
// anything kept from the log-on.
CRetCode CFennixDatabase::ChangeOwnPassword(const QString &oldPassword, const QString &newPassword)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    if (newPassword.isEmpty())
        return invalid(QStringLiteral("The new password is empty."));
    QSqlDatabase database = sqlDatabase();
    Statement user(database, QStringLiteral("SELECT password_hash FROM users WHERE id = ?"));
    user.bind(m_user.m_nId);
    if (!user.exec() || !user.next())
        return user.failure(QStringLiteral("Reading the password"));
    if (!passwordMatches(user.text(0), oldPassword))
        return CRetCode::Failure(QStringLiteral("The old password is wrong."), kCodeLoginFailed);
    // (hashed before the transaction, which holds the database while it runs)
    const QString hashed = passwordhash::hash(newPassword);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement change(database, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"));
    change.bind(hashed).bind(m_user.m_nId);
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the password"));
    if (CRetCode written = audit(-1, QStringLiteral("password changed"), m_user.m_strLogin); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Builds the SQL condition for the cases the user may see and appends its values in the order of
// their question marks. Values for marks further left in the statement must be in the list
// already. Readable departments 3 and 5, user 7 and confidential rights in 5 append 3, 5, 7, 5. It
// works on the loaded roles, so checkSession has to come first.
QString CFennixDatabase::visibleCases(const QString &alias, QVariantList &values) const
{
    QList<int> readable;
    QList<int> confidential;
    for (const CDepartmentRole &role : m_roles) {
        // The right to confidential cases counts only together with the right to read; on its own
        // it opens nothing.
        if (role.Has(RightRead)) {
            readable << role.departmentId;
            if (role.Has(RightConfidential))
                confidential << role.departmentId;
        }
    }
    // A condition that is never true, with no values appended. It also avoids an empty IN list,
    // which PostgreSQL rejects.
    if (!IsLoggedOn() || readable.isEmpty())
        return QStringLiteral("1 = 0");
    // A private case is shown to its owner only, and even the owner needs the right to read in its
    // department. The outer bracket opened here is closed by whichever branch follows, so callers
    // can join the result with AND or OR.
    QString condition = QStringLiteral("(%1.department_id IN (%2) AND (%1.is_private = 0 OR %1.owner_id = ?)")
                            .arg(alias, placeholders(readable.size()));
    for (int id : readable)
        values << id;
    values << m_user.m_nId;
    if (confidential.isEmpty()) {
        condition += QStringLiteral(" AND %1.confidential = 0)").arg(alias);
    } else {
        condition += QStringLiteral(" AND (%1.confidential = 0 OR %1.department_id IN (%2)))").arg(alias, placeholders(confidential.size()));
        for (int id : confidential)
            values << id;
    }
    return condition;
}

// Loads the case's row and checks the right in the case's own department, which need not be the
// current one. The row is filled before that last check, so its contents count only if the call
// succeeds.
CRetCode CFennixDatabase::accessCase(int caseKey, quint32 right, CaseRow &row)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // The key goes in first because its question mark stands before those of the visibility
    // condition.
    QVariantList values{caseKey};
    const QString visible = visibleCases(QStringLiteral("c"), values);
    Statement read(sqlDatabase(), QStringLiteral("SELECT c.case_key, c.department_id, c.project_id, c.form_id, c.owner_id, "
                                                 "c.is_private, c.confidential, c.locked FROM cases c "
                                                 "WHERE c.case_key = ? AND ")
                                      + visible);
    read.bindAll(values);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the case"));
    // A hidden case and a missing one get the same answer, so trying out keys does not reveal
    // which cases exist.
    if (!read.next())
        return CRetCode::Failure(QStringLiteral("There is no case %1, or you may not see it.").arg(caseKey), kCodeNotFound);
    row.caseKey = read.integer(0);
    row.departmentId = read.integer(1);
    row.projectId = read.key(2);
    row.formId = read.integer(3);
    row.ownerId = read.integer(4);
    row.isPrivate = read.flag(5);
    row.confidential = read.flag(6);
    row.locked = read.flag(7);
    if (!HasRightIn(row.departmentId, right))
        return CRetCode::Failure(QStringLiteral("Your role in this case's department does not allow this."), kCodeAccessDenied);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::lockCase(int caseKey)
{
    return lockRows(sqlDatabase(), QStringLiteral("SELECT case_key FROM cases WHERE case_key = ?"), {caseKey},
                    QStringLiteral("Reserving the case"));
}

// Records the action under the user in m_user; -1 as caseKey marks an entry that concerns no case.
// Called inside a transaction it becomes part of it, so callers return its failure before they
// commit. The login is stored beside the id, which lets GetAudit show it without looking into the
// users table.
CRetCode CFennixDatabase::audit(int caseKey, const QString &action, const QString &detail)
{
    Statement entry(sqlDatabase(), QStringLiteral("INSERT INTO audit (at, user_id, user_login, case_key, action, detail) "
                                                  "VALUES (?, ?, ?, ?, ?, ?)"));
    // Details longer than kMaxValueLength are cut rather than refused, so a long text does not
    // make the action itself fail.
    entry.bind(now()).bindKey(m_user.m_nId).bind(m_user.m_strLogin).bindKey(caseKey).bind(action)
        .bind(detail.left(kMaxValueLength));
    if (!entry.exec())
        return entry.failure(QStringLiteral("Writing the audit log"));
    return CRetCode::Success();
}

// ---- Lists --------------------------------------------------------------------------------------

CRetCode CFennixDatabase::GetDepartments(QList<CDepartment> &departments)
{
    // The list is emptied before the session check, so a failed call does not leave entries of an
    // earlier one; the other list methods do the same.
    departments.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, name, folder_project_id FROM departments ORDER BY name_fold"));
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the departments"));
    while (read.next())
        departments.append({read.integer(0), read.text(1), read.key(2)});
    return CRetCode::Success();
}

// -1 also covers a failed session check or query, so a caller cannot tell these from an unknown
// department.
int CFennixDatabase::GetDepartmentFolder(int departmentId)
{
    if (!checkSession())
        return -1;
    Statement read(sqlDatabase(), QStringLiteral("SELECT folder_project_id FROM departments WHERE id = ?"));
    read.bind(departmentId);
    return read.exec() && read.next() ? read.key(0) : -1;
}

// A negative id means no restriction on that side. With formId -1 and departmentId 4 the first
// bracket is true for each row and the second keeps department 4.
CRetCode CFennixDatabase::GetFormDepartments(QList<CFormDepartment> &pairs, int formId, int departmentId)
{
    pairs.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT form_id, department_id FROM form_departments "
                                                 "WHERE (? < 0 OR form_id = ?) AND (? < 0 OR department_id = ?) "
                                                 "ORDER BY department_id, form_id"));
    // Each id is bound twice because it stands behind two question marks: the values above go in
    // as -1, -1, 4, 4.
    read.bind(formId).bind(formId).bind(departmentId).bind(departmentId);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the forms of the departments"));
    while (read.next())
        pairs.append({read.integer(0), read.integer(1)});
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetForms(QList<CFormProperties> &forms, bool withProjectForm)
{
    forms.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, name, is_project_form FROM forms "
                                                 "WHERE is_project_form = 0 OR ? = 1 ORDER BY name_fold"));
    // With 1 the second half of the condition is true for each form; with 0 only those not marked
    // as project form remain.
    read.bind(withProjectForm ? 1 : 0);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the forms"));
    while (read.next())
        forms.append({read.integer(0), read.text(1), read.flag(2)});
    return CRetCode::Success();
}

// Open to any logged-on user and includes inactive accounts, which m_bActive tells apart.
CRetCode CFennixDatabase::GetUsers(QList<CUser> &users)
{
    users.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, login, first_name, last_name, active FROM users"));
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the users"));
    while (read.next()) {
        CUser user;
        user.m_nId = read.integer(0);
        user.m_strLogin = read.text(1);
        user.m_strFirstName = read.text(2);
        user.m_strLastName = read.text(3);
        user.m_bActive = read.flag(4);
        users.append(user);
    }
    // Sorted here by the order CUser defines, so the list does not depend on the collation of the
    // database.
    std::sort(users.begin(), users.end());
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetPriorities(QList<CPriority> &priorities)
{
    priorities.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, name FROM priorities ORDER BY id"));
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the priorities"));
    while (read.next())
        priorities.append({read.integer(0), read.text(1)});
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetRoles(QList<CRole> &roles)
{
    roles.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, name, rights FROM roles ORDER BY name_fold"));
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the roles"));
    while (read.next())
        roles.append({read.integer(0), read.text(1), quint32(read.integer(2))});
    return CRetCode::Success();
}

// Does not check the session; GetFormFields and GetProjectFormFields do that before they call it.
// Two queries are used, one for the fields and one for the options of the whole form, which avoids
// a query per field.
CRetCode CFennixDatabase::formFields(int formId, CControlList &fields)
{
    fields.clear();
    QSqlDatabase database = sqlDatabase();
    Statement read(database, QStringLiteral("SELECT id, form_id, name, field_type, position, show_in_form, show_in_search, "
                                            "match_flag, in_title, title_fallback FROM form_fields WHERE form_id = ? "
                                            "ORDER BY position, id"));
    read.bind(formId);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the form's fields"));
    while (read.next()) {
        CControl field(read.integer(0), read.text(2), read.integer(3));
        field.SetFormId(read.integer(1));
        field.SetPosition(read.integer(4));
        field.SetDisplayFlags(read.flag(5), read.flag(6));
        field.SetMatchFlag(read.flag(7));
        field.SetTitleMarks(read.flag(8), read.flag(9));
        fields.append(field);
    }
    Statement options(database, QStringLiteral("SELECT o.field_id, o.id, o.text FROM field_options o "
                                               "JOIN form_fields f ON f.id = o.field_id WHERE f.form_id = ? "
                                               "ORDER BY o.position, o.id"));
    options.bind(formId);
    if (!options.exec())
        return options.failure(QStringLiteral("Reading the fields' options"));
    // The options arrive sorted by position across the form; appending them by field id keeps that
    // order within each field.
    QHash<int, QList<CControlOption>> byField;
    while (options.next())
        byField[options.integer(0)].append({options.integer(1), options.text(2)});
    for (CControl &field : fields)
        field.SetOptions(byField.value(field.GetFieldId()));
    return CRetCode::Success();
}

CRetCode CFennixDatabase::GetFormFields(int formId, CControlList &fields)
{
    fields.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    return formFields(formId, fields);
}

// Needs an open database but no session. If several forms carry the mark, the lowest id wins; -1
// means none was found or the query failed.
int CFennixDatabase::GetProjectFormId()
{
    if (!IsOpen())
        return -1;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id FROM forms WHERE is_project_form = 1 ORDER BY id LIMIT 1"));
    return read.exec() && read.next() ? read.integer(0) : -1;
}

CRetCode CFennixDatabase::GetProjectFormFields(CControlList &fields)
{
    fields.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    const int formId = GetProjectFormId();
    if (formId < 0)
        return CRetCode::Failure(QStringLiteral("The database has no project form."), kCodeNotFound);
    return formFields(formId, fields);
}

// ---- Settings and saved searches ----------------------------------------------------------------

QString CFennixDatabase::GetSetting(const QString &name, const QString &defaultValue)
{
    if (!IsOpen())
        return defaultValue;
    // Shared settings are stored under user 0. Sorting by user_id downwards puts the user's own
    // row first: with rows for 7 and 0, user 7 gets the one for 7, and the shared one only when
    // there is no other.
    Statement read(sqlDatabase(), QStringLiteral("SELECT value FROM settings WHERE name = ? AND (user_id = ? OR user_id = 0) "
                                                 "ORDER BY user_id DESC LIMIT 1"));
    // A negative user id is raised to 0, so that without a user both halves of the condition ask
    // for the shared row.
    read.bind(name).bind(qMax(0, m_user.m_nId));
    return read.exec() && read.next() ? read.text(0) : defaultValue;
}

CRetCode CFennixDatabase::SetSetting(const QString &name, const QString &value, bool forAllUsers)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    if (forAllUsers && !HasRight(RightFullAdministration))
        return CRetCode::Failure(QStringLiteral("Only a database administrator changes settings for everybody."), kCodeAccessDenied);
    if (name.isEmpty() || name.size() > 128)
        return invalid(QStringLiteral("A setting's name has 1 to 128 characters."));
    if (value.size() > kMaxValueLength)
        return invalid(QStringLiteral("The setting's value is too long."));
    // Inserts or overwrites in one statement, so two programs writing the same setting at once do
    // not collide between a look-up and an insert. It depends on a unique key over user_id and
    // name.
    Statement write(sqlDatabase(), QStringLiteral("INSERT INTO settings (user_id, name, value) VALUES (?, ?, ?) "
                                                  "ON CONFLICT (user_id, name) DO UPDATE SET value = excluded.value"));
    write.bind(forAllUsers ? 0 : m_user.m_nId).bind(name).bind(value);
    if (!write.exec())
        return write.failure(QStringLiteral("Writing a setting"));
    return CRetCode::Success();
}

// Owner 0 marks a search saved for everybody; the user sees those and their own.
CRetCode CFennixDatabase::GetUserSearches(QList<CUserSearch> &searches)
{
    searches.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    Statement read(sqlDatabase(), QStringLiteral("SELECT id, name, owner_id, criteria FROM user_searches "
                                                 "WHERE owner_id = 0 OR owner_id = ? ORDER BY position, id"));
    read.bind(m_user.m_nId);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the saved searches"));
    while (read.next()) {
        CUserSearch search;
        search.id = read.integer(0);
        search.name = read.text(1);
        search.ownerId = read.integer(2);
        search.criteria = criteriaFromText(read.text(3));
        searches.append(search);
    }
    return CRetCode::Success();
}

// A negative id adds a search and writes the new id back into search; any other id changes the
// existing one.
CRetCode CFennixDatabase::SaveUserSearch(CUserSearch &search)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    if (const QString problem = checkName(search.name, QStringLiteral("search")); !problem.isEmpty())
        return invalid(problem);
    if (search.ownerId == 0 && !HasRight(RightFullAdministration))
        return CRetCode::Failure(QStringLiteral("Only a database administrator saves searches for everybody."), kCodeAccessDenied);
    // Any owner other than 0 is replaced by the user logged on, so the caller cannot save a search
    // in somebody else's name.
    if (search.ownerId != 0)
        search.ownerId = m_user.m_nId;
    const QString criteria = criteriaToText(search.criteria);
    if (search.id < 0) {
        // Places the new search last: with a highest position of 4 it gets 5. MAX without GROUP BY
        // returns a row even from an empty table, where COALESCE turns its null into 0 and the
        // first search gets position 1.
        Statement add(sqlDatabase(), QStringLiteral("INSERT INTO user_searches (owner_id, name, criteria, position) "
                                                    "SELECT CAST(? AS INTEGER), CAST(? AS TEXT), CAST(? AS TEXT), COALESCE(MAX(position), 0) + 1 "
                                                    "FROM user_searches RETURNING id"));
        add.bind(search.ownerId).bind(search.name).bind(criteria);
        if (!add.exec() || !add.next())
            return add.failure(QStringLiteral("Saving the search"));
        search.id = add.integer(0);
        return CRetCode::Success();
    }
    // The ownership test stands in the WHERE itself and so looks at the owner in the table, not at
    // the one the caller passed. User 7 trying to change a shared search meets owner 0, matches no
    // row and is refused, unless he has full administration.
    Statement change(sqlDatabase(), QStringLiteral("UPDATE user_searches SET name = ?, criteria = ?, owner_id = ? WHERE id = ? "
                                                   "AND (owner_id = ? OR ? = 1)"));
    change.bind(search.name).bind(criteria).bind(search.ownerId).bind(search.id).bind(m_user.m_nId)
        .bind(HasRight(RightFullAdministration) ? 1 : 0);
    if (!change.exec())
        return change.failure(QStringLiteral("Saving the search"));
    // SQLite and PostgreSQL count matched rows, so saving a search without any change still gives
    // 1. A count of 0 means that it does not exist or belongs to somebody else; the message does
    // not tell which.
    if (change.rowsAffected() != 1)
        return CRetCode::Failure(QStringLiteral("You may not change that search."), kCodeAccessDenied);
    return CRetCode::Success();
}

CRetCode CFennixDatabase::DeleteUserSearch(int searchId)
{
    if (CRetCode session = checkSession(); !session)
        return session;
    // The same ownership rule as for a change in SaveUserSearch: the owner, or anybody with full
    // administration.
    Statement remove(sqlDatabase(), QStringLiteral("DELETE FROM user_searches WHERE id = ? AND (owner_id = ? OR ? = 1)"));
    remove.bind(searchId).bind(m_user.m_nId).bind(HasRight(RightFullAdministration) ? 1 : 0);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the search"));
    if (remove.rowsAffected() != 1)
        return CRetCode::Failure(QStringLiteral("You may not delete that search."), kCodeAccessDenied);
    return CRetCode::Success();
}

// Newest entries first, at most limit of them. An empty caseKeys asks for everything the user may
// see; with keys given, the log is limited to those cases, and for a full administrator too only
// to the ones visibleCases lets through.
CRetCode CFennixDatabase::GetAudit(const QList<int> &caseKeys, QList<CAuditEntry> &entries, int limit)
{
    entries.clear();
    if (CRetCode session = checkSession(); !session)
        return session;
    QVariantList values;
    QString condition;
    // The only path without a visibility filter. It also brings entries that concern no case, of
    // other users as well.
    if (caseKeys.isEmpty() && HasRight(RightFullAdministration)) {
        condition = QStringLiteral("1 = 1");
    } else {
        // The bracket of this inner select stays open while the keys are added and is closed after
        // them.
        condition = QStringLiteral("a.case_key IN (SELECT c.case_key FROM cases c WHERE ") + visibleCases(QStringLiteral("c"), values);
        if (!caseKeys.isEmpty()) {
            condition += QStringLiteral(" AND c.case_key IN (%1)").arg(placeholders(caseKeys.size()));
            for (int key : caseKeys)
                values << key;
        }
        condition += QLatin1Char(')');
        // Entries such as the user's own log-ons carry no case and would not match the inner
        // select, so they are let in by user id. That question mark stands last in the condition,
        // so its value is appended last.
        if (caseKeys.isEmpty()) {
            condition = QStringLiteral("(%1 OR a.user_id = ?)").arg(condition);
            values << m_user.m_nId;
        }
    }
    // Entries with the same time are ordered by id, which keeps their sequence stable from one
    // call to the next.
    Statement read(sqlDatabase(), QStringLiteral("SELECT a.id, a.at, a.user_id, a.user_login, a.case_key, a.action, a.detail "
                                                 "FROM audit a WHERE %1 ORDER BY a.at DESC, a.id DESC LIMIT ?")
                                      .arg(condition));
    // The limit comes after the condition's values, as its mark is the last in the statement. Zero
    // or a negative number is raised to 1, since SQLite takes a negative limit as none and
    // PostgreSQL reports an error.
    read.bindAll(values).bind(qMax(1, limit));
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the audit log"));
    while (read.next()) {
        CAuditEntry entry;
        entry.id = read.integer(0);
        entry.at = read.int64(1);
        entry.userId = read.key(2);
        entry.userLogin = read.text(3);
        entry.caseKey = read.key(4);
        entry.action = read.text(5);
        entry.detail = read.text(6);
        entries.append(entry);
    }
    return CRetCode::Success();
}

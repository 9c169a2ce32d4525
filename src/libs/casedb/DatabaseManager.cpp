/*
 * Opens, creates and upgrades case databases, and hands an opened one to the caller as a
 * CDatabaseUI. Both ways of opening take the same path: a name is turned into a
 * CDatabaseConnection, a CFennixDatabase is opened on it, the user is logged on, and only then is
 * the database moved into the CDatabaseUI. Nothing is kept between calls. A failure travels back
 * as a CRetCode, whose code HandleOpenDatabaseError uses to decide whether another attempt is
 * offered.
 */
#include "libs/casedb/DatabaseManager.h"

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseDialogs.h"
#include "libs/casedb/DatabaseTypes.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"

namespace {

const QString kDatabaseManagerClass = QStringLiteral("CDatabaseManager");

CRetCode unknownDatabase(const QString &name)
{
    return CRetCode::Failure(QStringLiteral("There is no database named '%1'.").arg(name), casedb::kCodeCannotOpen);
}

// The machine's own database is made when it is first used; any other must exist.
CFennixDatabase::OpenMode modeFor(const CDatabaseConnection &connection)
{
    return connection == CDatabaseConnection::DefaultLocal() ? CFennixDatabase::OpenMode::CreateIfEmpty
                                                             : CFennixDatabase::OpenMode::Existing;
}

} // namespace

// Shows no window: a failed opening or log-on is written to the log and returned. An unknown name
// returns before anything is opened or logged.
CRetCode CDatabaseManager::CreateDatabaseUIAndSilentlyOpenDatabase(QWidget *parent, platform::WindowHandle frame,
                                                                   const QString &database, const QString &user,
                                                                   const QString &password, const QString &department,
                                                                   const QString &, int, std::unique_ptr<CDatabaseUI> &databaseUI)
{
    // Done before the new opening, so a database the caller still held is closed first, and every
    // failure below leaves the pointer null.
    databaseUI.reset();
    CDatabaseConnection connection;
    if (!CDatabaseConnectionsArray::Resolve(database, connection))
        return unknownDatabase(database);
    auto opened = std::make_unique<CFennixDatabase>();
    // The empty second argument is the server password, which the log-on dialog supplies in the
    // other method. Logon runs only when this succeeded.
    CRetCode result = opened->Open(connection, {}, modeFor(connection));
    if (result)
        result = opened->Logon(user, password, department);
    if (!result) {
        LOG_EVENT(LogFailure, QStringLiteral("Silent log-on to '%1' failed: %2").arg(database, result.GetMessage()), kDatabaseManagerClass);
        return result;
    }
    // Ownership passes on only after the log-on; on the earlier returns the opened database is
    // destroyed with its local pointer.
    databaseUI = std::make_unique<CDatabaseUI>(std::move(opened), frame, parent);
    return CRetCode::Success();
}

// Repeats the dialog only to ask for a first administrator. Any other failure returns to the
// caller, who can pass it to HandleOpenDatabaseError and call again.
CRetCode CDatabaseManager::CreateDatabaseUIAndOpenDatabase(QWidget *parent, platform::WindowHandle frame, const QString &database,
                                                           const QString &user, const QString &password,
                                                           const QString &department, const QString &,
                                                           std::unique_ptr<CDatabaseUI> &databaseUI)
{
    databaseUI.reset();
    CDatabaseConnectionsArray connections;
    connections.Load();
    CLogonDlg dialog(connections, database, user, password, parent);
    Q_UNUSED(department);
    // The dialog lives outside the loop, so what the user typed is still there on the second pass.
    for (;;) {
        if (platform::Prompts::current().runDialog(dialog, QStringLiteral("LogonDlg")) != QDialog::Accepted)
            return CRetCode::Failure({}, casedb::kCodeCancelled);
        CDatabaseConnection connection;
        // A configured entry wins; only a name missing from the list goes to Resolve. The null
        // pointer is used again after the log-on to tell that the connection has yet to be saved.
        const CDatabaseConnection *configured = connections.Find(dialog.GetDatabase());
        if (configured)
            connection = *configured;
        else if (!CDatabaseConnectionsArray::Resolve(dialog.GetDatabase(), connection))
            return unknownDatabase(dialog.GetDatabase());
        auto opened = std::make_unique<CFennixDatabase>();
        CRetCode result = opened->Open(connection, dialog.GetServerPassword(), modeFor(connection));
        if (!result)
            return result;
        // With no users, the first pass switches the dialog to its new-database form and starts
        // over, which drops this opened database and opens it again after the next OK. The second
        // pass creates the administrator, and the ordinary log-on below then uses the same name
        // and password.
        if (opened->CountUsers() == 0) {
            if (!dialog.IsNewDatabase()) {
                dialog.SetNewDatabase(true);
                continue;
            }
            result = opened->CreateFirstAdministrator(dialog.GetUser(), dialog.GetPassword());
            if (!result)
                return result;
        }
        result = opened->Logon(dialog.GetUser(), dialog.GetPassword(), dialog.GetDepartment());
        if (!result)
            return result;
        if (!configured) {
            // Reached only after a successful log-on, so a connection that never worked is not
            // added. A failed save is just logged, because the user is already in.
            connections.Put(connection);
            if (!connections.Save())
                LOG_EVENT(LogFailure, QStringLiteral("The database '%1' could not be added to Config.ini").arg(connection.m_strName), kDatabaseManagerClass);
        }
        databaseUI = std::make_unique<CDatabaseUI>(std::move(opened), frame, parent);
        return CRetCode::Success();
    }
}

// Meant for a failure; a code without its own case ends in the Retry question.
bool CDatabaseManager::HandleOpenDatabaseError(QWidget *, const CRetCode &result)
{
    using platform::Prompts;
    switch (result.GetCode()) {
    case casedb::kCodeCancelled:
        return false;
    case casedb::kCodeLoginFailed:
        return Prompts::current().messageBox(result.GetMessage() + QStringLiteral("\n\nTry again?"), Prompts::Buttons::YesNo,
                                             Prompts::Icon::Warning)
               == Prompts::Button::Yes;
    // Trying again cannot cure a schema mismatch, so there is only an OK button and the answer is
    // false.
    case casedb::kCodeNeedsUpgrade:
    case casedb::kCodeNewerSchema:
        Prompts::current().messageBox(result.GetMessage(), Prompts::Buttons::Ok, Prompts::Icon::Information);
        return false;
    default:
        return Prompts::current().messageBox(result.GetDisplayText(), Prompts::Buttons::RetryCancel, Prompts::Icon::Error)
               == Prompts::Button::Retry;
    }
}

// The three strings are written only when the dialog was accepted; a cancel leaves them as they
// were. The database is not opened here.
bool CDatabaseManager::CreateNewDatabaseWizard(QWidget *parent, QString &name, QString &user, QString &password)
{
    CNewDatabaseWizard wizard(parent);
    if (platform::Prompts::current().runDialog(wizard, QStringLiteral("NewDatabaseWizard")) != QDialog::Accepted)
        return false;
    name = wizard.GetName();
    user = wizard.GetUser();
    password = wizard.GetPassword();
    LOG_EVENT(LogMilestone, QStringLiteral("Created case database '%1'").arg(name), kDatabaseManagerClass);
    return true;
}

CRetCode CDatabaseManager::UpgradeDatabase(QWidget *parent)
{
    CDatabaseConnectionsArray connections;
    connections.Load();
    CUpgradeDatabaseDlg dialog(connections, parent);
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("UpgradeDatabaseDlg")) != QDialog::Accepted)
        return CRetCode::Success();
    CDatabaseConnection connection;
    if (!CDatabaseConnectionsArray::Resolve(dialog.GetDatabase(), connection))
        return unknownDatabase(dialog.GetDatabase());
    CFennixDatabase database;
    // Success is announced here, while a failure is only returned, so showing it is up to the
    // caller.
    const CRetCode result = database.Upgrade(connection, dialog.GetServerPassword());
    if (result)
        platform::Prompts::current().messageBox(result.GetMessage(), platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Information);
    return result;
}

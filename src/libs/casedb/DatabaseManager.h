#pragma once

#include "libs/util/RetCode.h"
#include "platform/WindowHandle.h"

#include <QString>

#include <memory>

class CDatabaseUI;
class QWidget;

// Opening case databases: silently with the start arguments, with the log-on dialog, a new one
// with its first administrator, and bringing an old one up to date. The open database goes to
// the caller as a CDatabaseUI whose messages go to frame.
class CDatabaseManager
{
public:
    // Opens the named database (configured, or "Local": the machine's own, made on first use) and logs
    // the user on in the department. kCodeLoginFailed for a wrong user or password,
    // kCodeNoSuchDepartment when the user holds no role in that department; other codes when the
    // database cannot be opened.
    static CRetCode CreateDatabaseUIAndSilentlyOpenDatabase(QWidget *parent, platform::WindowHandle frame,
                                                            const QString &database, const QString &user,
                                                            const QString &password, const QString &department,
                                                            const QString &text, int number,
                                                            std::unique_ptr<CDatabaseUI> &databaseUI);
    // The log-on dialog, filled with what is given; a database without users takes its first
    // administrator there. kCodeCancelled when the user gave up. The local database, once used,
    // joins the configured databases so the next start offers the log-on.
    static CRetCode CreateDatabaseUIAndOpenDatabase(QWidget *parent, platform::WindowHandle frame, const QString &database,
                                                    const QString &user, const QString &password,
                                                    const QString &department, const QString &text,
                                                    std::unique_ptr<CDatabaseUI> &databaseUI);
    // Tells the user why opening failed; true when they want to try again. Nothing for a cancel.
    static bool HandleOpenDatabaseError(QWidget *parent, const CRetCode &result);
    // The new-database dialog; false when cancelled. The new database's name, its administrator and
    // password come back for the log-on that follows.
    static bool CreateNewDatabaseWizard(QWidget *parent, QString &name, QString &user, QString &password);
    // Asks which database to bring up to date and does it; a cancel is a success without message.
    static CRetCode UpgradeDatabase(QWidget *parent);
};

// The audit rows of the session's own actions, on the operator's roads through the main frame: the
// log-on, a refused log-on, the log-off, a change of department and of the own password are written
// with their row, or fail with a message while another session holds the database past the wait
// limit; on each driver.
#include "app/frame/Mainfrm.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include "FrameWithView.h"
#include "PostgresTestServer.h"
#include "ScratchCaseDatabase.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Drives the main frame's log-on, department, password and close commands while a second database
// session takes and gives up a lock, then compares the audit rows with the actions that went
// through. SetUp prepares a database with one administrator and an emptied audit log, and saves
// its connection in the settings before the frame is made. The test runs each road against the
// held lock, where it must end in a message and no row, and again after the release, where it must
// succeed. The holding session also reads the log, so the rows are checked from outside the
// frame's own connection.
constexpr const char *kAuditAdminPassword = "audit-admin-secret";
constexpr const char *kBusy = "The case database is busy; try again.";

using Button = platform::Prompts::Button;

// The parameter is the Qt driver name. It picks the way the database is made, the lock that hold()
// takes and the clean-up, while the test body stays the same for both drivers.
class AuditRowsTest : public ::testing::TestWithParam<QString>, protected testframe::FrameWithView
{
protected:
    // The order matters: stale settings go first, then the database is filled and closed, then its
    // connection is saved, and only then is the frame made and shown, so that the log-on finds a
    // finished database.
    void SetUp() override
    {
        // GoogleTest runs TearDown after a skip as well, so a skipped run reaches it with no
        // holder, no lock and an empty m_pgDatabase; each step there has to cope with that.
        if (isPostgres() && !pgtestserver::fromEnvironment(m_server))
            GTEST_SKIP() << "LUMAXIS_TEST_PGSQL is not set: scripts/test starts a PostgreSQL server and sets it";
        settingsstores::clear();
        if (isPostgres()) {
            QString error;
            m_pgDatabase = pgtestserver::createDatabase(m_server, &error);
            ASSERT_FALSE(m_pgDatabase.isEmpty()) << error.toStdString();
            m_connection = testenv::serverConnection(m_server, m_pgDatabase);
        } else {
            m_connection.m_strName = QStringLiteral("Lab");
            m_connection.m_strFile = testenv::scratchDir() + QStringLiteral("/lab.sqlite");
        }
        {
            // The block ends this set-up session before the frame exists, so the holder and the
            // frame are the only sessions that compete for the database later.
            CFennixDatabase lab;
            ASSERT_TRUE(lab.Open(m_connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty));
            ASSERT_TRUE(lab.CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kAuditAdminPassword)));
            ASSERT_TRUE(lab.Logon(QStringLiteral("admin"), QString::fromLatin1(kAuditAdminPassword)));
            CDepartment second;
            second.name = QStringLiteral("Metallography");
            ASSERT_TRUE(lab.AddDepartment(second));
            lab.Logoff();
            // The rows are deleted after Logoff, so what the set-up's own log-on, new department
            // and log-off may have recorded is gone too, and the lists compared in the test start
            // from nothing.
            QSqlQuery clear(lab.sqlDatabase());
            ASSERT_TRUE(clear.exec(QStringLiteral("DELETE FROM audit"))); // the rows of this test's roads only
        }
        CDatabaseConnectionsArray connections;
        connections.Put(m_connection);
        ASSERT_TRUE(connections.Save());
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        frame->show();
    }
    // The lock is rolled back and the holder closed before the frame goes, and the frame goes
    // before the database is dropped: PostgreSQL refuses to drop a database that still has
    // sessions connected.
    void TearDown() override
    {
        release();
        if (m_holder.isValid()) {
            // Qt wants no QSqlDatabase copy left when a connection is removed by name, so the
            // member is emptied before removeDatabase.
            m_holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("audit-holder"));
        }
        destroyFrame();
        settingsstores::clear();
        if (!m_pgDatabase.isEmpty())
            pgtestserver::dropDatabase(m_server, m_pgDatabase);
    }

    bool isPostgres() const { return GetParam() == QLatin1String("QPSQL"); }

    // Another session holds the database: SQLite's write lock, or PostgreSQL's lock of the audit log
    // (so that every other change of these roads would get through, and only the row would wait).
    void hold()
    {
        // The connection is opened at the first call and kept, so a later hold() only begins a new
        // transaction on it.
        if (!m_holder.isValid()) {
            m_holder = QSqlDatabase::addDatabase(m_connection.m_strDriver, QStringLiteral("audit-holder"));
            if (isPostgres()) {
                m_holder.setHostName(m_connection.m_strHost);
                m_holder.setPort(m_connection.m_nPort);
                m_holder.setUserName(m_connection.m_strUser);
                m_holder.setDatabaseName(m_connection.m_strDatabase);
            } else {
                m_holder.setDatabaseName(m_connection.m_strFile);
            }
            // A failed ASSERT only leaves this function, so callers wrap hold() in
            // ASSERT_NO_FATAL_FAILURE to stop the test as well.
            ASSERT_TRUE(m_holder.open()) << m_holder.lastError().text().toStdString();
        }
        QSqlQuery query(m_holder);
        if (isPostgres()) {
            ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
            // LOCK TABLE needs the open transaction from BEGIN. EXCLUSIVE mode conflicts with the
            // lock an INSERT takes but lets plain reads pass, so only writers of the audit table
            // wait.
            ASSERT_TRUE(query.exec(QStringLiteral("LOCK TABLE audit IN EXCLUSIVE MODE"))) << query.lastError().text().toStdString();
        } else {
            // IMMEDIATE takes the write lock at once; a plain BEGIN would put it off until the
            // first write, and the holder would block nobody.
            ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE"))) << query.lastError().text().toStdString();
        }
        m_holding = true;
    }
    // Ends the holder's transaction, which changed nothing, so the rollback only frees the lock.
    // Without a held lock it does nothing, so TearDown can call it whatever state the test ended
    // in.
    void release()
    {
        if (!m_holding)
            return;
        QSqlQuery(m_holder).exec(QStringLiteral("ROLLBACK"));
        m_holding = false;
    }
    // What the audit log holds, in order, read by the holding session.
    QStringList actions()
    {
        QStringList read;
        if (!m_holder.isValid())
            return read;
        QSqlQuery query(m_holder);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT action FROM audit ORDER BY id"))) << query.lastError().text().toStdString();
        while (query.next())
            read << query.value(0).toString();
        return read;
    }
    // Returns a closure that fills in the log-on dialog when the prompts guard meets it. The
    // password is captured by value because the closure runs after this function has returned.
    static std::function<void(QDialog &)> typeLogon(const QString &password)
    {
        return [password](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("User"))->setText(QStringLiteral("admin"));
            dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(password);
        };
    }
    static std::function<void(QDialog &)> chooseDepartment(const QString &name)
    {
        return [name](QDialog &dialog) {
            auto *departments = dialog.findChild<QComboBox *>(QStringLiteral("Departments"));
            // The match is on the start of the entry, so an entry may carry more text after the
            // department's name. findText answers -1 when nothing fits, which the next check
            // catches.
            const int index = departments->findText(name, Qt::MatchStartsWith);
            ASSERT_GE(index, 0);
            departments->setCurrentIndex(index);
        };
    }
    // The operator types the old and the new password and presses OK; with refuse, the dialog stays
    // open on the failure and the operator cancels it.
    static std::function<void(QDialog &)> changePassword(const QString &old, const QString &changed, bool refuse)
    {
        return [=](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QStringLiteral("OldPassword"))->setText(old);
            dialog.findChild<QLineEdit *>(QStringLiteral("NewPassword"))->setText(changed);
            dialog.findChild<QLineEdit *>(QStringLiteral("ConfirmPassword"))->setText(changed);
            dialog.accept();
            if (refuse) {
                EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open on the failure";
                dialog.reject();
            }
        };
    }
    // Asks the session for its department rather than the dialog or the window, so a refused
    // change can be shown to have left the session where it was.
    QString currentDepartment()
    {
        CDepartmentRole role;
        frame->GetDatabase()->GetDepartmentRole(role);
        return role.departmentName;
    }

    pgtestserver::Server m_server;
    // Stays empty for SQLite and after a skip; TearDown drops a database only when a name is set.
    QString m_pgDatabase;
    CDatabaseConnection m_connection;
    QSqlDatabase m_holder;
    // Set as the last step of hold(), after the lock is taken, and cleared by release().
    bool m_holding = false;
};

// The steps build on each other: the session opened after the first release is used for the
// refusals under the second lock, and the same session then carries the actions through.
TEST_P(AuditRowsTest, EachActionOfTheSessionIsWrittenWithItsRowOrFailsWithAMessage)
{
    const QString password = QString::fromLatin1(kAuditAdminPassword);
    ASSERT_NO_FATAL_FAILURE(hold());
    // The log-on and a refused log-on wait the whole wait limit (10 s) before they give up.
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLogon(password));
        prompts.expectMessage(QString::fromLatin1(kBusy)).answer = Button::Cancel;
        run(ID_LOGIN_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr) << "no log-on without its row";
    {
        ScriptedPromptsGuard prompts;
        // Even with a wrong password the message is the busy one, because the refusal needs an
        // audit row too and that row cannot be written while the lock is held.
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLogon(QStringLiteral("wrong")));
        prompts.expectMessage(QString::fromLatin1(kBusy)).answer = Button::Cancel;
        run(ID_LOGIN_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    // Neither attempt left a row behind, although both reached the database.
    EXPECT_EQ(actions(), QStringList());

    release();
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLogon(password));
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    // The limit belongs to the open session, so it can be set only after a log-on; the two
    // attempts above had to wait out the default.
    ASSERT_TRUE(frame->GetDatabase()->GetDatabase()->SetWaitLimit(300));
    EXPECT_EQ(currentDepartment(), QStringLiteral("Laboratory"));

    ASSERT_NO_FATAL_FAILURE(hold());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(platform::loadString(IDS_LOGOFF_NOT_RECORDED) + QLatin1Char('\n') + QString::fromLatin1(kBusy));
        // The same command logs off when a session is open, so here it meets the held lock on the
        // way out.
        run(ID_LOGIN_DATABASE);
    }
    ASSERT_NE(frame->GetDatabase(), nullptr);
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn()) << "still logged on, as the message says";
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ChangeDepartmentDlg"), QDialog::Accepted, chooseDepartment(QStringLiteral("Metallography")));
        prompts.expectMessage(QStringLiteral("The department was not changed.\n") + QString::fromLatin1(kBusy));
        run(ID_CHANGE_DEPARTMENT);
    }
    EXPECT_EQ(currentDepartment(), QStringLiteral("Laboratory")) << "the session works on where it was";
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ChangePasswordDlg"), QDialog::Rejected,
                             changePassword(password, QStringLiteral("changed-secret"), true));
        prompts.expectMessage(QStringLiteral("The password was not changed.\n") + QString::fromLatin1(kBusy));
        run(ID_CHANGE_PASSWORD);
    }
    // Closing the program logs off too: the operator may stay, or close without the row.
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Close the program all the same?")).withButtons(platform::Prompts::Buttons::YesNo).answer =
            Button::No;
        frame->close();
    }
    EXPECT_TRUE(frame->isVisible()) << "No keeps the program running";
    EXPECT_TRUE(frame->GetDatabase()->IsLoggedOn());
    // Three refused changes and a refused close later, the log still holds only the log-on made
    // between the two locks.
    EXPECT_EQ(actions(), QStringList{QStringLiteral("logon")});
    release();

    // Free again: each road goes through, with its row (the old password still changes it).
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ChangeDepartmentDlg"), QDialog::Accepted, chooseDepartment(QStringLiteral("Metallography")));
        run(ID_CHANGE_DEPARTMENT);
    }
    EXPECT_EQ(currentDepartment(), QStringLiteral("Metallography"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ChangePasswordDlg"), QDialog::Accepted,
                             changePassword(password, QStringLiteral("changed-secret"), false));
        run(ID_CHANGE_PASSWORD);
    }
    {
        // No prompt is scripted here: with the lock gone, the log-off goes through without a
        // question.
        ScriptedPromptsGuard prompts;
        run(ID_LOGIN_DATABASE);
    }
    EXPECT_EQ(frame->GetDatabase(), nullptr);
    {
        ScriptedPromptsGuard prompts;
        // The old password must fail now, which proves the change reached the database; this
        // attempt also gives the "logon refused" row.
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLogon(password));
        prompts.expectMessage(QStringLiteral("Wrong user name or password.")).answer = Button::No;
        run(ID_LOGIN_DATABASE);
    }
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("LogonDlg"), QDialog::Accepted, typeLogon(QStringLiteral("changed-secret")));
        run(ID_LOGIN_DATABASE);
        frame->close();
    }
    EXPECT_FALSE(frame->isVisible());
    // The whole run in order: the log-on between the locks, the department, the password, the
    // log-off by command, the old password refused, the log-on with the new one, and the log-off
    // made by closing the frame.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("logon"), QStringLiteral("department changed"), QStringLiteral("password changed"),
                                      QStringLiteral("logoff"), QStringLiteral("logon refused"), QStringLiteral("logon"),
                                      QStringLiteral("logoff")}));
}

// The second argument gives readable test names; GoogleTest accepts only letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P(Drivers, AuditRowsTest, ::testing::Values(QStringLiteral("QSQLITE"), QStringLiteral("QPSQL")),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             return std::string(info.param == QLatin1String("QPSQL") ? "PostgreSQL" : "SQLite");
                         });

} // namespace

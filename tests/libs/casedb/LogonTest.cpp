/*
 * Exercises log-on, roles, password storage and auditing of the case database, once per database
 * driver. The fixture's m_db prepares users, departments and roles, and sessions from openSession
 * then log on as those users. Both sides meet in the database, so a change made through m_db shows
 * up in what a session is allowed to do. Expected refusals are mostly compared by their return
 * code rather than just as failures.
 */
#include "CaseDbFixture.h"

#include "libs/casedb/SqlSupport.h"

#include <QSqlQuery>

namespace {

// Adds nothing to the fixture; it gives these parameterised tests a suite name of their own.
class LogonTest : public CaseDbTest
{
};

// A wrong password, an unknown login, an empty password and an inactive account must all return
// kCodeLoginFailed, so the answer does not reveal which logins exist.
TEST_P(LogonTest, WrongPasswordUnknownUserAndInactiveUserGiveOneAnswer)
{
    const int id = addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
    auto session = openSession();
    struct Case
    {
        const char *login;
        const char *password;
    };
    CUser ann;
    for (const Case &attempt : {Case{"ann", "wrong"}, Case{"nobody", "secret"}, Case{"ann", ""}}) {
        const CRetCode result = session->Logon(QString::fromLatin1(attempt.login), QString::fromLatin1(attempt.password));
        EXPECT_FALSE(result) << attempt.login;
        EXPECT_EQ(result.GetCode(), casedb::kCodeLoginFailed) << attempt.login;
        EXPECT_FALSE(session->IsLoggedOn());
    }
    // This log-on has to succeed first: it proves the account works and supplies the full user
    // record that is then switched to inactive and written back.
    ASSERT_TRUE(session->Logon(QStringLiteral("ANN"), QStringLiteral("secret"))) << "logins are compared without case";
    ann = session->CurrentUser();
    ann.m_bActive = false;
    ASSERT_TRUE(m_db->UpdateUser(ann));
    const CRetCode inactive = session->Logon(QStringLiteral("ann"), QStringLiteral("secret"));
    EXPECT_EQ(inactive.GetCode(), casedb::kCodeLoginFailed);
    // Confirms that CurrentUser returned the row created at the top, so the deactivation hit the
    // intended account.
    EXPECT_EQ(id, ann.m_nId);
}

// Two users get the same password on purpose: equal hashes would show that the salt is missing or
// shared.
TEST_P(LogonTest, PasswordsAreStoredAsSaltedHashes)
{
    addUser(QStringLiteral("ann"), QStringLiteral("Operator"), QStringLiteral("Laboratory"), QStringLiteral("same password"));
    addUser(QStringLiteral("bob"), QStringLiteral("Operator"), QStringLiteral("Laboratory"), QStringLiteral("same password"));
    QSqlQuery query(m_db->sqlDatabase());
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT login, password_hash FROM users WHERE login IN ('ann', 'bob') ORDER BY login")));
    QStringList hashes;
    while (query.next()) {
        const QString hash = query.value(1).toString();
        EXPECT_TRUE(hash.startsWith(QStringLiteral("pbkdf2-sha256$"))) << hash.toStdString();
        EXPECT_FALSE(hash.contains(QStringLiteral("same password")));
        hashes << hash;
    }
    ASSERT_EQ(hashes.size(), 2);
    EXPECT_NE(hashes[0], hashes[1]) << "each password has its own salt";
}

// The hash column is overwritten with the very text later typed as the password. A log-on that
// compared the two as plain strings would succeed here.
TEST_P(LogonTest, AStoredPasswordInTheClearLogsNobodyOn)
{
    addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
    QSqlQuery query(m_db->sqlDatabase());
    ASSERT_TRUE(query.exec(QStringLiteral("UPDATE users SET password_hash = 'plain' WHERE login = 'ann'")));
    auto session = openSession();
    EXPECT_EQ(session->Logon(QStringLiteral("ann"), QStringLiteral("plain")).GetCode(), casedb::kCodeLoginFailed);
}

TEST_P(LogonTest, DepartmentDecidesTheCurrentRole)
{
    // The id starts at -1 and is filled in by AddDepartment; SetUserRole below relies on it.
    CDepartment metals{-1, QStringLiteral("Metals")};
    ASSERT_TRUE(m_db->AddDepartment(metals));
    const int ann = addUser(QStringLiteral("ann"), QStringLiteral("Viewer"));
    // From here ann has two roles, Viewer in Laboratory and Operator in Metals, so her rights
    // depend on the department she works in.
    ASSERT_TRUE(m_db->SetUserRole(ann, metals.id, roleId(QStringLiteral("Operator"))));

    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("ann"), QStringLiteral("secret"), QStringLiteral("Metals")));
    CDepartmentRole role;
    ASSERT_TRUE(session->GetCurrentDepartmentRole(role));
    EXPECT_EQ(role.departmentName, QStringLiteral("Metals"));
    EXPECT_EQ(role.roleName, QStringLiteral("Operator"));
    EXPECT_TRUE(session->HasRight(casedb::RightWrite));
    EXPECT_TRUE(session->CanChangeDepartment());

    // The session stays logged on, but its rights now come from the Viewer role, so the write
    // right it had in Metals is gone.
    ASSERT_TRUE(session->ChangeDepartment(departmentId(QStringLiteral("Laboratory"))));
    EXPECT_FALSE(session->HasRight(casedb::RightWrite)) << "a viewer in the laboratory";

    // The department changed to is the one a log-on without department takes next time.
    auto next = openSession();
    ASSERT_TRUE(next->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    ASSERT_TRUE(next->GetCurrentDepartmentRole(role));
    EXPECT_EQ(role.departmentName, QStringLiteral("Laboratory"));

    // The login and password are right, so the answer names the department instead. The session
    // was logged on before this call, and the refused attempt leaves it logged off.
    const CRetCode unknown = next->Logon(QStringLiteral("ann"), QStringLiteral("secret"), QStringLiteral("Nowhere"));
    EXPECT_EQ(unknown.GetCode(), casedb::kCodeNoSuchDepartment);
    EXPECT_FALSE(next->IsLoggedOn());
}

// The user is added through AddUser directly, because the addUser helper would also assign a role.
// With no role in any department there is nothing to log on to, hence the department code despite
// the correct password.
TEST_P(LogonTest, AUserWithoutRoleCannotLogOn)
{
    CUser loner;
    loner.m_strLogin = QStringLiteral("loner");
    ASSERT_TRUE(m_db->AddUser(loner, QStringLiteral("secret")));
    auto session = openSession();
    EXPECT_EQ(session->Logon(QStringLiteral("loner"), QStringLiteral("secret")).GetCode(), casedb::kCodeNoSuchDepartment);
}

// The fixture's database already holds one user, so the call must be refused and the count must
// stay at 1.
TEST_P(LogonTest, FirstAdministratorOnlyInAnEmptyDatabase)
{
    const CRetCode second = m_db->CreateFirstAdministrator(QStringLiteral("mallory"), QStringLiteral("x"));
    EXPECT_FALSE(second);
    EXPECT_EQ(m_db->CountUsers(), 1);
}

TEST_P(LogonTest, OwnPasswordChangeNeedsTheOldOne)
{
    addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    EXPECT_EQ(session->ChangeOwnPassword(QStringLiteral("guess"), QStringLiteral("new")).GetCode(), casedb::kCodeLoginFailed);
    ASSERT_TRUE(session->ChangeOwnPassword(QStringLiteral("secret"), QStringLiteral("new one")));
    // A fresh session has to check the stored password, so this shows that the change reached the
    // database.
    auto next = openSession();
    EXPECT_FALSE(next->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    EXPECT_TRUE(next->Logon(QStringLiteral("ann"), QStringLiteral("new one")));
}

// Someone who may administer users can hand out ordinary roles, but must not be able to create
// rights beyond their own, whether by assigning Administrator or by adding a role with every
// right.
TEST_P(LogonTest, UserAdministratorsGiveNoAdministrationRights)
{
    CRole keeper{-1, QStringLiteral("User keeper"), casedb::RightRead | casedb::RightAdministerUsers};
    ASSERT_TRUE(m_db->AddRole(keeper));
    addUser(QStringLiteral("keeper"), QStringLiteral("User keeper"));
    const int ann = addUser(QStringLiteral("ann"), QStringLiteral("Viewer"));
    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("keeper"), QStringLiteral("secret")));
    const int laboratory = departmentId(QStringLiteral("Laboratory"));
    EXPECT_TRUE(session->SetUserRole(ann, laboratory, -1));
    // Gives ann her Viewer role back after the call with -1; her own log-on further down needs a
    // role.
    EXPECT_TRUE(session->SetUserRole(ann, laboratory, roleId(QStringLiteral("Viewer"))));
    EXPECT_EQ(session->SetUserRole(ann, laboratory, roleId(QStringLiteral("Administrator"))).GetCode(), casedb::kCodeAccessDenied);
    CRole sneaky{-1, QStringLiteral("Sneaky"), casedb::RightAll};
    EXPECT_EQ(session->AddRole(sneaky).GetCode(), casedb::kCodeAccessDenied);

    auto viewer = openSession();
    ASSERT_TRUE(viewer->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    CUser someone;
    someone.m_strLogin = QStringLiteral("someone");
    EXPECT_EQ(viewer->AddUser(someone, QStringLiteral("x")).GetCode(), casedb::kCodeAccessDenied);
}

TEST_P(LogonTest, LogOnAndOffAreAudited)
{
    addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
    auto session = openSession();
    // Refused on purpose and its result ignored; what counts is the audit entry it leaves.
    session->Logon(QStringLiteral("ann"), QStringLiteral("wrong"));
    ASSERT_TRUE(session->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    session->Logoff();
    QList<CAuditEntry> entries;
    ASSERT_TRUE(m_db->GetAudit({}, entries));
    QStringList actions;
    // Entries arrive newest first, so prepending puts them back in the order they happened. The
    // filter drops entries of other users, such as those from the set-up.
    for (const CAuditEntry &entry : entries) {
        if (entry.userLogin == QLatin1String("ann"))
            actions.prepend(entry.action);
    }
    EXPECT_EQ(actions, (QStringList{QStringLiteral("logon refused"), QStringLiteral("logon"), QStringLiteral("logoff")}));
}

// TEST_P bodies run only for an instantiated suite, so another fixture class needs a line like
// this too.
CASEDB_DRIVERS(LogonTest);

} // namespace

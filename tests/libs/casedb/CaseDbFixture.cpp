/*
 * Gives each case database test a database with a logged-on administrator, on SQLite or PostgreSQL
 * according to the test parameter. SetUp makes the empty database, opens it, creates the
 * administrator and logs on; the helpers then add users and cases or look up ids, mostly through
 * that session. TearDown closes the session and drops the PostgreSQL databases that were noted on
 * the way.
 */
#include "CaseDbFixture.h"

#include "PostgresTestServer.h"
#include "TestEnvironment.h"

namespace {

// The server of LUMAXIS_TEST_PGSQL as a connection, with the database left empty.
bool serverConnection(CDatabaseConnection &connection, pgtestserver::Server &server)
{
    // Without a server the connection stays untouched and the caller reports the failure.
    if (!pgtestserver::fromEnvironment(server))
        return false;
    connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
    connection.m_strHost = server.host;
    connection.m_nPort = server.port;
    connection.m_strUser = server.user;
    return true;
}

} // namespace

// GoogleTest allows only letters, digits and underscores in these names, which both results
// respect.
std::string CaseDbTest::driverName(const ::testing::TestParamInfo<QString> &info)
{
    return info.param == QLatin1String("QPSQL") ? "PostgreSQL" : "SQLite";
}

void CaseDbTest::SetUp()
{
    // The skip returns from SetUp before anything is opened, and the test body does not run.
    // TearDown still does, and finds no session and no databases to drop.
    if (isPostgres() && qEnvironmentVariableIsEmpty("LUMAXIS_TEST_PGSQL"))
        GTEST_SKIP() << "LUMAXIS_TEST_PGSQL is not set: scripts/test starts a PostgreSQL server and sets it";
    m_connection = emptyDatabase();
    ASSERT_FALSE(HasFatalFailure());
    m_db = std::make_unique<CFennixDatabase>();
    const CRetCode opened = m_db->Open(m_connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty);
    ASSERT_TRUE(opened) << opened.GetMessage().toStdString();
    // The order matters: the account must exist before the logon that follows, and addUser relies
    // on that logon.
    const CRetCode admin = m_db->CreateFirstAdministrator(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword),
                                                          QStringLiteral("Ada"), QStringLiteral("Admin"));
    ASSERT_TRUE(admin) << admin.GetMessage().toStdString();
    const CRetCode logon = m_db->Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword));
    ASSERT_TRUE(logon) << logon.GetMessage().toStdString();
}

CDatabaseConnection CaseDbTest::emptyDatabase()
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Test");
    if (isPostgres()) {
        if (!serverConnection(connection, m_server)) {
            ADD_FAILURE() << "no PostgreSQL server";
            return connection;
        }
        QString error;
        const QString name = pgtestserver::createDatabase(m_server, &error);
        EXPECT_TRUE(error.isEmpty()) << "cannot create a test database: " << error.toStdString();
        // Noted in a list because a test may ask for further databases, and TearDown must drop
        // them all.
        m_pgDatabases << name;
        connection.m_strDatabase = name;
    } else {
        connection.m_strDriver = QString::fromLatin1(CDatabaseConnection::SQLite);
        connection.m_strFile = testenv::scratchDir() + QStringLiteral("/cases.sqlite");
    }
    return connection;
}

void CaseDbTest::TearDown()
{
    // The session closes first, since PostgreSQL refuses a plain drop while someone is connected.
    m_db.reset();
    for (const QString &name : std::as_const(m_pgDatabases))
        pgtestserver::dropDatabase(m_server, name);
}

// Opens the same database a second time with nobody logged on, so the caller has to log on.
std::unique_ptr<CFennixDatabase> CaseDbTest::openSession() const
{
    auto session = std::make_unique<CFennixDatabase>();
    const CRetCode opened = session->Open(m_connection);
    EXPECT_TRUE(opened) << opened.GetMessage().toStdString();
    return session;
}

// An unknown name gives -1.
int CaseDbTest::roleId(const QString &name)
{
    QList<CRole> roles;
    m_db->GetRoles(roles);
    for (const CRole &role : roles) {
        if (role.name == name)
            return role.id;
    }
    return -1;
}

int CaseDbTest::departmentId(const QString &name)
{
    QList<CDepartment> departments;
    m_db->GetDepartments(departments);
    for (const CDepartment &department : departments) {
        if (department.name == name)
            return department.id;
    }
    return -1;
}

int CaseDbTest::caseFormId()
{
    QList<CFormProperties> forms;
    m_db->GetForms(forms);
    return forms.isEmpty() ? -1 : forms.first().id;
}

int CaseDbTest::addUser(const QString &login, const QString &role, const QString &department, const QString &password)
{
    CUser user;
    user.m_strLogin = login;
    user.m_strFirstName = login;
    const CRetCode added = m_db->AddUser(user, password);
    EXPECT_TRUE(added) << added.GetMessage().toStdString();
    // Needs the id that AddUser has put into user, so it must come second.
    const CRetCode given = m_db->SetUserRole(user.m_nId, departmentId(department), roleId(role));
    EXPECT_TRUE(given) << given.GetMessage().toStdString();
    return user.m_nId;
}

bool CaseDbTest::logonAs(CFennixDatabase &session, const QString &login, const QString &password, const QString &department)
{
    // Ends the previous logon first, so the session can be reused for one user after another.
    session.Logoff();
    return session.Logon(login, password, department);
}

int CaseDbTest::addCase(CFennixDatabase &session, const QString &name, bool isPrivate, bool confidential)
{
    CCaseRecord draft;
    CControl field;
    field.SetName(QStringLiteral("Name"));
    field.SetValueText(name);
    draft.caseFields.append(field);
    draft.isPrivate = isPrivate;
    draft.confidential = confidential;
    // Stays -1 if the creation fails without setting a key.
    int key = -1;
    const CRetCode created = session.CreateCase(draft, key);
    EXPECT_TRUE(created) << created.GetMessage().toStdString();
    return key;
}

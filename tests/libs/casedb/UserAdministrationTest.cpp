// Administration as a hierarchy, enforced by the library on each driver: a user administrator acts
// only on users whose rights lie within their own, in departments where they administer users; a
// database administrator is changed by a database administrator only.

#include "CaseDbFixture.h"

#include <functional>

namespace {

// The laboratory's team lead administers users there with an operator's rights; "vera" views and
// "ann" operates in the laboratory; "max" views in the laboratory and operates in "Metals", where the
// team lead holds no role.
class UserAdministrationTest : public CaseDbTest
{
protected:
    void SetUp() override
    {
        CaseDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CRole lead{-1, QStringLiteral("Team lead"),
                   casedb::RightRead | casedb::RightWrite | casedb::RightExport | casedb::RightAdministerUsers};
        ASSERT_TRUE(m_db->AddRole(lead));
        CRole remover{-1, QStringLiteral("Remover"), casedb::RightRead | casedb::RightDelete};
        ASSERT_TRUE(m_db->AddRole(remover));
        CDepartment metals{-1, QStringLiteral("Metals")};
        ASSERT_TRUE(m_db->AddDepartment(metals));
        m_laboratory = departmentId(QStringLiteral("Laboratory"));
        m_metals = metals.id;
        m_admin = m_db->CurrentUser().m_nId;
        addUser(QStringLiteral("lead"), QStringLiteral("Team lead"));
        m_vera = addUser(QStringLiteral("vera"), QStringLiteral("Viewer"));
        m_ann = addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
        m_max = addUser(QStringLiteral("max"), QStringLiteral("Viewer"));
        ASSERT_TRUE(m_db->SetUserRole(m_max, m_metals, roleId(QStringLiteral("Operator"))));
        m_lead = openSession();
        ASSERT_TRUE(m_lead->Logon(QStringLiteral("lead"), QStringLiteral("secret")));
    }

    // The lead logs off before the fixture drops the test database.
    void TearDown() override
    {
        m_lead.reset();
        CaseDbTest::TearDown();
    }

    // The role the user holds in the department, -1 for none, as the database administrator reads it.
    int roleOf(int userId, int departmentId)
    {
        QList<CDepartmentRole> roles;
        EXPECT_TRUE(m_db->GetUserRoles(userId, roles));
        for (const CDepartmentRole &role : roles) {
            if (role.departmentId == departmentId)
                return role.roleId;
        }
        return -1;
    }

    bool logsOn(const QString &login, const QString &password)
    {
        auto session = openSession();
        return session->Logon(login, password);
    }

    CUser user(int id)
    {
        QList<CUser> users;
        EXPECT_TRUE(m_db->GetUsers(users));
        for (const CUser &candidate : users) {
            if (candidate.m_nId == id)
                return candidate;
        }
        ADD_FAILURE() << "no user " << id;
        return {};
    }

    int m_laboratory = -1;
    int m_metals = -1;
    int m_admin = -1;
    int m_vera = -1;
    int m_ann = -1;
    int m_max = -1;
    std::unique_ptr<CFennixDatabase> m_lead;
};

TEST_P(UserAdministrationTest, TheDatabaseAdministratorIsOutOfAUserAdministratorsReach)
{
    EXPECT_EQ(m_lead->SetUserPassword(m_admin, QStringLiteral("taken over")).GetCode(), casedb::kCodeAccessDenied);
    CUser admin = user(m_admin);
    admin.m_bActive = false;
    EXPECT_EQ(m_lead->UpdateUser(admin).GetCode(), casedb::kCodeAccessDenied);
    admin.m_bActive = true;
    admin.m_strLogin = QStringLiteral("renamed");
    EXPECT_EQ(m_lead->UpdateUser(admin).GetCode(), casedb::kCodeAccessDenied);
    const int administrator = roleId(QStringLiteral("Administrator"));
    EXPECT_EQ(m_lead->SetUserRole(m_admin, m_laboratory, -1).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(m_lead->SetUserRole(m_admin, m_laboratory, roleId(QStringLiteral("Viewer"))).GetCode(), casedb::kCodeAccessDenied);

    // The administrator still logs on with the old password, with full administration in the laboratory.
    EXPECT_FALSE(logsOn(QStringLiteral("admin"), QStringLiteral("taken over")));
    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)));
    EXPECT_TRUE(session->HasRight(casedb::RightFullAdministration));
    EXPECT_EQ(session->CurrentUser().m_strLogin, QStringLiteral("admin"));
    EXPECT_EQ(roleOf(m_admin, m_laboratory), administrator);
}

TEST_P(UserAdministrationTest, AUserAdministratorActsOnlyWithinTheirRightsAndDepartments)
{
    const int viewer = roleId(QStringLiteral("Viewer"));
    const int operatorRole = roleId(QStringLiteral("Operator"));
    struct Refused
    {
        const char *act;
        std::function<CRetCode()> attempt;
    };
    const std::vector<Refused> refused{
        {"a role in a department where the lead holds none", [&] { return m_lead->SetUserRole(m_ann, m_metals, viewer); }},
        {"removing a role there", [&] { return m_lead->SetUserRole(m_max, m_metals, -1); }},
        {"the password of a user who operates there", [&] { return m_lead->SetUserPassword(m_max, QStringLiteral("x")); }},
        {"deactivating that user", [&] {
             CUser max = user(m_max);
             max.m_bActive = false;
             return m_lead->UpdateUser(max);
         }},
        {"a right the lead does not hold", [&] { return m_lead->SetUserRole(m_vera, m_laboratory, roleId(QStringLiteral("Remover"))); }},
        {"administration rights", [&] { return m_lead->SetUserRole(m_vera, m_laboratory, roleId(QStringLiteral("Team lead"))); }},
        {"full administration", [&] { return m_lead->SetUserRole(m_vera, m_laboratory, roleId(QStringLiteral("Administrator"))); }},
        {"the lead's own roles", [&] { return m_lead->SetUserRole(m_lead->CurrentUser().m_nId, m_laboratory, viewer); }},
    };
    for (const Refused &row : refused)
        EXPECT_EQ(row.attempt().GetCode(), casedb::kCodeAccessDenied) << row.act;
    EXPECT_EQ(roleOf(m_ann, m_metals), -1);
    EXPECT_EQ(roleOf(m_max, m_metals), operatorRole);
    EXPECT_EQ(roleOf(m_vera, m_laboratory), viewer);
    EXPECT_TRUE(user(m_max).m_bActive);
    EXPECT_TRUE(logsOn(QStringLiteral("max"), QStringLiteral("secret")));

    // Within the lead's reach: users of the laboratory alone whose rights the lead holds there too.
    EXPECT_TRUE(m_lead->SetUserRole(m_vera, m_laboratory, operatorRole));
    EXPECT_EQ(roleOf(m_vera, m_laboratory), operatorRole);
    EXPECT_TRUE(m_lead->SetUserPassword(m_ann, QStringLiteral("new secret")));
    EXPECT_TRUE(logsOn(QStringLiteral("ann"), QStringLiteral("new secret")));
    CUser ann = user(m_ann);
    ann.m_bActive = false;
    EXPECT_TRUE(m_lead->UpdateUser(ann));
    EXPECT_FALSE(logsOn(QStringLiteral("ann"), QStringLiteral("new secret")));
}

TEST_P(UserAdministrationTest, AUserWithMoreRightsThanTheAdministratorIsOutOfReach)
{
    // A keeper of users who only reads cannot take over an operator, whose account writes.
    CRole keeper{-1, QStringLiteral("User keeper"), casedb::RightRead | casedb::RightAdministerUsers};
    ASSERT_TRUE(m_db->AddRole(keeper));
    addUser(QStringLiteral("keeper"), QStringLiteral("User keeper"));
    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("keeper"), QStringLiteral("secret")));
    EXPECT_EQ(session->SetUserPassword(m_ann, QStringLiteral("x")).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(session->SetUserRole(m_ann, m_laboratory, -1).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(session->SetUserRole(m_vera, m_laboratory, roleId(QStringLiteral("Operator"))).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_TRUE(logsOn(QStringLiteral("ann"), QStringLiteral("secret")));
    EXPECT_TRUE(session->SetUserPassword(m_vera, QStringLiteral("viewer's new")));

    // The database administrator changes anybody.
    EXPECT_TRUE(m_db->SetUserPassword(m_ann, QStringLiteral("reset")));
    EXPECT_TRUE(m_db->SetUserRole(m_max, m_metals, -1));
    EXPECT_EQ(roleOf(m_max, m_metals), -1);
}

CASEDB_DRIVERS(UserAdministrationTest);

} // namespace

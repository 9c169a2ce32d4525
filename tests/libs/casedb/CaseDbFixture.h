#pragma once

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"

#include "PostgresTestServer.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

// Runs a test against a fresh case database of each driver: an SQLite file in a scratch folder,
// and a new database on the PostgreSQL server that scripts/test starts (LUMAXIS_TEST_PGSQL, e.g.
// "host=127.0.0.1 port=55432 user=postgres"). Without that variable the PostgreSQL runs are skipped
// with a note; scripts/test always sets it and fails when the server does not start.
//
// Each database starts with the administrator "admin" (password kAdminPassword) logged on in the
// department "Laboratory".
class CaseDbTest : public ::testing::TestWithParam<QString>
{
public:
    static constexpr const char *kAdminPassword = "admin-secret";

    static std::string driverName(const ::testing::TestParamInfo<QString> &info);

protected:
    void SetUp() override;
    void TearDown() override;

    bool isPostgres() const { return GetParam() == QLatin1String("QPSQL"); }

    // Another database of the same driver, empty; removed with the test.
    CDatabaseConnection emptyDatabase();
    // A fresh connection for another session on the same database (another workstation).
    std::unique_ptr<CFennixDatabase> openSession() const;
    // Adds a user with that role (by name) in the department (by name); the user's id.
    int addUser(const QString &login, const QString &role, const QString &department = QStringLiteral("Laboratory"),
                const QString &password = QStringLiteral("secret"));
    // Logs the session off and on as another user; false when that failed.
    bool logonAs(CFennixDatabase &session, const QString &login, const QString &password = QStringLiteral("secret"),
                 const QString &department = {});
    int roleId(const QString &name);
    int departmentId(const QString &name);
    int caseFormId();
    // A case with the given name (field "Name") in the current department; its key.
    int addCase(CFennixDatabase &session, const QString &name, bool isPrivate = false, bool confidential = false);

    CDatabaseConnection m_connection;
    std::unique_ptr<CFennixDatabase> m_db;

private:
    pgtestserver::Server m_server;
    QStringList m_pgDatabases;
};

// Instantiates a test suite for both drivers.
#define CASEDB_DRIVERS(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values(QStringLiteral("QSQLITE"), QStringLiteral("QPSQL")), \
                             CaseDbTest::driverName)

// Test names and messages show the driver's name.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

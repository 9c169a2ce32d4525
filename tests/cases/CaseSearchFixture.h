#pragma once

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"

#include "PostgresTestServer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QString>

#include <memory>

// A small case database for the case panes, on each driver (an SQLite file; a database on the
// PostgreSQL server that scripts/test starts, skipped without LUMAXIS_TEST_PGSQL). The administrator
// is logged on; two departments, two case forms sharing a number field, a project in each department
// and five cases made at chosen local times (newest first):
//
//   case      department  project  form          hardness  created (local)   other
//   Sample 8  Metallurgy  Beta     Hardness test 250       2025-01-01 00:30
//   Sample 7  Metallurgy  Beta     Hardness test 300       2024-12-31 23:30  one red image
//   Steel 42  Laboratory  Alpha    Case          210       2024-02-29 12:00  priority Urgent, grade A,
//                                                                            a red and a blue image, a withheld green one
//   Brass     Laboratory  (none)   Case          95        2024-02-28 12:00  priority Normal
//   Steel 43  Laboratory  Alpha    Case          180       2023-12-31 12:00  locked, grade B
class CaseSearchFixture : public ::testing::TestWithParam<QString>
{
public:
    static constexpr const char *kPassword = "lab-secret";
    static std::string driverName(const ::testing::TestParamInfo<QString> &info);

protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh session on the database, logged on as the administrator, in a database object of the
    // program (as the main frame holds it).
    std::unique_ptr<CDatabaseUI> openUI() const;
    CFennixDatabase &db() const { return *m_ui->GetDatabase(); }

    int m_steel42 = -1;
    int m_steel43 = -1;
    int m_brass = -1;
    int m_sample7 = -1;
    int m_sample8 = -1;
    int m_laboratory = -1;
    int m_metallurgy = -1;
    int m_caseForm = -1;
    int m_hardnessForm = -1;
    int m_alpha = -1;
    int m_beta = -1;
    QHash<QString, int> m_grades; // option ids of the choice field "Grade"
    QHash<QString, int> m_images; // image keys: "red 42", "blue 42", "green 42" (withheld), "red 7"
    CDatabaseConnection m_connection;
    std::unique_ptr<CDatabaseUI> m_ui;

private:
    int addCase(const QString &nameField, const QString &name, int departmentId, int projectId, int formId,
                const QString &hardness, const QString &localCreated, int priority = -1, bool locked = false,
                const QString &grade = {});
    int storeImage(int caseKey, unsigned bgr, const QString &name);

    pgtestserver::Server m_server;
    QString m_pgDatabase;
};

#define CASESEARCH_DRIVERS(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values(QStringLiteral("QSQLITE"), QStringLiteral("QPSQL")), \
                             CaseSearchFixture::driverName)

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

/*
 * Checks that measurements are stored, updated, read back and deleted correctly, and that a batch
 * is written completely or not at all. The fixture files one image in a case, and the tests build
 * measurements on that image and pass them to the store as raw pointers. Results are checked both
 * through the database classes and by counting rows in the table directly. One test kills a child
 * process in the middle of a store to see what the database keeps. Storing writes the database key
 * back into the measurement objects, and later steps depend on that.
 */
#include "CaseDbFixture.h"
#include "CaseDbTestData.h"

#include "platform/Serializable.h"

#include <QSqlQuery>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A distance that kills its own process when the store asks for its unit, to stop a store half way.
class CKillingDistanceMeasure : public CDistanceMeasure
{
    LUMAXIS_SERIAL(CKillingDistanceMeasure)
public:
    using CDistanceMeasure::CDistanceMeasure;
    // SIGKILL cannot be caught, so no destructor or rollback runs in the dying process and the
    // database itself has to discard the unfinished transaction. While m_kill is false this
    // behaves like the base class.
    QString GetReportUnit(int type) const override
    {
        if (m_kill)
            ::raise(SIGKILL);
        return CDistanceMeasure::GetReportUnit(type);
    }
    bool m_kill = false;
};
LUMAXIS_IMPLEMENT_SERIAL(CKillingDistanceMeasure, CDistanceMeasure, 1)

namespace {

class MeasurementStoreTest : public CaseDbTest
{
protected:
    void SetUp() override
    {
        CaseDbTest::SetUp();
        // A skip or failed assertion in the base SetUp only returns from that function, so it must
        // be tested here before m_db is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_case = addCase(*m_db, QStringLiteral("Weld"));
        m_image = casedbtest::patternImage(64, 48);
        ASSERT_TRUE(m_db->StoreImage(m_case, m_image, QStringLiteral("field 1"), m_imageKey));
    }

    // Builds count distances that stay inside the 64 by 48 image and never have zero length. For i
    // = 125 the line runs from (5, 0) to (5, 6), as 125 % 60 = 5 and 1 + 125 % 40 = 6.
    std::vector<std::unique_ptr<CMeasure>> field(int count, const QString &routine = {}, int fieldNumber = 1)
    {
        std::vector<std::unique_ptr<CMeasure>> measures;
        for (int i = 0; i < count; ++i) {
            auto measure = casedbtest::distance(m_image, {i % 60, 0}, {i % 60, 1 + i % 40}, QStringLiteral("d%1").arg(i));
            measure->m_strRoutine = routine;
            measure->m_nFieldNumber = fieldNumber;
            measures.push_back(std::move(measure));
        }
        return measures;
    }

    // The list borrows the objects; the vector keeps ownership and must outlive it.
    static QList<CMeasure *> pointers(const std::vector<std::unique_ptr<CMeasure>> &measures)
    {
        QList<CMeasure *> list;
        for (const auto &measure : measures)
            list << measure.get();
        return list;
    }

    // Counts rows of the whole table, not just of the fixture's image. A failed query gives -1, so
    // it cannot pass for an empty table.
    int countRows(const QString &condition = QStringLiteral("1 = 1"))
    {
        QSqlQuery query(m_db->sqlDatabase());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM measurements WHERE ") + condition);
        return query.next() ? query.value(0).toInt() : -1;
    }

    int m_case = -1;
    int m_imageKey = -1;
    CImageInfo m_image;
};

TEST_P(MeasurementStoreTest, AFieldsThousandMeasurementsAreStoredAndReadBack)
{
    auto measures = field(1000);
    ASSERT_TRUE(m_db->StoreMeasurements(pointers(measures)));
    // A set drops duplicates, so a size of 1000 proves that the keys are distinct.
    QSet<int> keys;
    for (const auto &measure : measures) {
        EXPECT_GT(measure->m_nDatabaseKey, 0);
        keys.insert(measure->m_nDatabaseKey);
    }
    EXPECT_EQ(keys.size(), 1000);

    std::vector<std::unique_ptr<CMeasure>> loaded;
    ASSERT_TRUE(m_db->LoadImageMeasurements(m_image.GetImageID(), loaded));
    ASSERT_EQ(loaded.size(), 1000u);
    // Matching by UUID keeps the test independent of the order in which rows are loaded.
    QHash<QString, const CMeasure *> byIdentity;
    for (const auto &measure : loaded)
        byIdentity.insert(measure->GetUUID(), measure.get());
    for (const auto &measure : measures) {
        const CMeasure *back = byIdentity.value(measure->GetUUID());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetName(), measure->GetName());
        EXPECT_DOUBLE_EQ(back->GetValue(ValueLength), measure->GetValue(ValueLength));
        EXPECT_EQ(back->m_nDatabaseKey, measure->m_nDatabaseKey);
        EXPECT_EQ(back->GetImageID(), m_image.GetImageID());
    }

    // Filed again (as the frame does after a change): written over, not added.
    measures[7]->SetName(QStringLiteral("renamed"));
    ASSERT_TRUE(m_db->StoreMeasurements(pointers(measures)));
    EXPECT_EQ(countRows(), 1000);
    // The vector still holds the earlier 1000 measurements; a size of 1000 afterwards shows that
    // loading replaces its content instead of appending.
    ASSERT_TRUE(m_db->LoadCaseMeasurements(m_case, loaded));
    ASSERT_EQ(loaded.size(), 1000u);
    int renamed = 0;
    for (const auto &measure : loaded)
        renamed += measure->GetName() == QLatin1String("renamed");
    EXPECT_EQ(renamed, 1);
}

TEST_P(MeasurementStoreTest, KilledDuringAStoreTheDatabaseHoldsAllOrNothing)
{
    std::vector<std::unique_ptr<CMeasure>> measures;
    for (int i = 0; i < 1000; ++i) {
        // Drawn by simulated mouse events, from (1, 1) to (5, 1 + i % 40), because the distance
        // helper would not create this class.
        auto measure = std::make_unique<CKillingDistanceMeasure>(&m_image, 255, 10);
        measure->DoLButtonDown(MouseLeftButton, {1, 1}, nullptr, 1.0, 0, 0);
        measure->DoMouseMove(MouseLeftButton, {5, 1 + i % 40}, nullptr, 1.0, 0, 0);
        measure->DoLButtonUp(0, {5, 1 + i % 40}, nullptr, 1.0, 0, 0);
        measure->m_kill = i == 600; // rows before it are already sent inside the transaction
        measures.push_back(std::move(measure));
    }
    // The child works on its own copy of memory and opens its own session, since a database
    // connection must not be shared across fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFennixDatabase session;
        // _exit skips destructors and exit handlers, which would otherwise act on the connection
        // copied from the parent. Codes 3 and 4 tell a failed log-on from a store that was not
        // killed.
        if (!session.Open(m_connection) || !session.Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)))
            _exit(3);
        session.StoreMeasurements(pointers(measures));
        _exit(4); // not reached: the store dies half way
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    auto session = openSession();
    ASSERT_TRUE(session->Logon(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword)));
    EXPECT_EQ(countRows(), 0) << "none of the killed store's rows remain";
    if (!isPostgres()) {
        QSqlQuery check(session->sqlDatabase());
        ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    }
    // The flag is still set in the parent's copy; without clearing it, the next store would kill
    // the test process itself. Storing the same measurements then shows that the aborted attempt
    // left nothing in the way.
    static_cast<CKillingDistanceMeasure *>(measures[600].get())->m_kill = false;
    ASSERT_TRUE(session->StoreMeasurements(pointers(measures)));
    EXPECT_EQ(countRows(), 1000);
}

TEST_P(MeasurementStoreTest, ABatchWithOneRefusedMeasurementStoresNone)
{
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(m_case, record));
    const int locked = addCase(*m_db, QStringLiteral("Locked"));
    CImageInfo other = casedbtest::patternImage(10, 10);
    int otherKey = -1;
    ASSERT_TRUE(m_db->StoreImage(locked, other, QStringLiteral("other"), otherKey));
    ASSERT_TRUE(m_db->GetCase(locked, record));
    // The case is locked after its image has been stored, so the later refusal concerns the
    // measurement.
    record.locked = true;
    ASSERT_TRUE(m_db->UpdateCase(record));

    auto measures = field(20);
    // The refused measurement comes last, behind 20 acceptable ones, so the batch must give up
    // rows that would have been fine alone.
    measures.push_back(casedbtest::distance(other, {0, 0}, {3, 3}, QStringLiteral("on the locked case")));
    const CRetCode result = m_db->StoreMeasurements(pointers(measures));
    EXPECT_EQ(result.GetCode(), casedb::kCodeLocked);
    EXPECT_EQ(countRows(), 0);
    // Objects from a refused batch must not carry a key, or they would look as if they were
    // stored.
    for (const auto &measure : measures)
        EXPECT_LT(measure->m_nDatabaseKey, 0);
}

TEST_P(MeasurementStoreTest, UpdateRemoveAndFieldResults)
{
    auto first = field(5, QStringLiteral("routine-a"), 1);
    auto second = field(3, QStringLiteral("routine-a"), 2);
    auto other = field(2, QStringLiteral("routine-b"), 2);
    for (auto *list : {&first, &second, &other})
        ASSERT_TRUE(m_db->StoreMeasurements(pointers(*list)));
    ASSERT_EQ(countRows(), 10);

    // Both routine and field number must match: the three rows of routine-a in field 2 go, leaving
    // 7 of 10, while routine-b's two rows in the same field stay.
    ASSERT_TRUE(m_db->DeleteFieldResults(QStringLiteral("routine-a"), 2));
    EXPECT_EQ(countRows(), 7);
    EXPECT_EQ(countRows(QStringLiteral("routine = 'routine-b'")), 2);

    first[0]->SetName(QStringLiteral("changed name"));
    ASSERT_TRUE(m_db->UpdateMeasurement(*first[0]));
    EXPECT_EQ(countRows(QStringLiteral("name = 'changed name'")), 1);
    // One row is removed by UUID and another by database key, which takes the count from 7 to 5.
    // Deleting the same key again reports kCodeNotFound.
    ASSERT_TRUE(m_db->RemoveMeasurement(first[1]->GetUUID()));
    ASSERT_TRUE(m_db->DeleteMeasurement(first[2]->m_nDatabaseKey));
    EXPECT_EQ(countRows(), 5);
    EXPECT_EQ(m_db->DeleteMeasurement(first[2]->m_nDatabaseKey).GetCode(), casedb::kCodeNotFound);

    ASSERT_TRUE(m_db->DeleteImage(m_imageKey));
    EXPECT_EQ(countRows(), 0) << "an image's measurements go with it";
}

TEST_P(MeasurementStoreTest, MeasurementsOfAnImageInNoCaseBelongToWhoStoredThem)
{
    addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
    // This image is not stored at first, so no case governs access to its measurement.
    CImageInfo live = casedbtest::patternImage(16, 16);
    auto measure = casedbtest::distance(live, {0, 0}, {9, 0}, QStringLiteral("on a live image"));
    ASSERT_TRUE(m_db->StoreMeasurement(*measure));
    auto ann = openSession();
    ASSERT_TRUE(ann->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    std::vector<std::unique_ptr<CMeasure>> loaded;
    // For ann the load succeeds with an empty list and the delete reports not found, but storing
    // over the same measurement is denied.
    ASSERT_TRUE(ann->LoadImageMeasurements(live.GetImageID(), loaded));
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(ann->DeleteMeasurement(measure->m_nDatabaseKey).GetCode(), casedb::kCodeNotFound);
    EXPECT_EQ(ann->StoreMeasurement(*measure).GetCode(), casedb::kCodeAccessDenied);
    ASSERT_TRUE(m_db->LoadImageMeasurements(live.GetImageID(), loaded));
    EXPECT_EQ(loaded.size(), 1u);

    // Once the image is filed in a case, the case's rules apply.
    int liveKey = -1;
    ASSERT_TRUE(m_db->StoreImage(m_case, live, QStringLiteral("live"), liveKey));
    // Filing the image changed nothing in the measurement itself, yet ann's session can now load
    // it.
    ASSERT_TRUE(ann->LoadImageMeasurements(live.GetImageID(), loaded));
    EXPECT_EQ(loaded.size(), 1u);
}

CASEDB_DRIVERS(MeasurementStoreTest);

} // namespace

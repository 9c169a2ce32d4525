/*
 * Checks who can reach or change a stored case, and that the answer follows the rights in force at
 * the moment of the call. SetUp stores four cases as the administrator through m_db, and the tests
 * log other users on in sessions of their own against the same database. The list from roads() is
 * run against cases a user should or should not reach, so a new way to get at a case belongs in
 * that list. Where one road is enough, reach() picks it by name.
 */
#include "CaseDbFixture.h"
#include "CaseDbTestData.h"

#include <functional>

namespace {

// The administrator's cases in the laboratory: a public one, a private one and a confidential one,
// and one in the department "Metals"; each with an image and a measurement on it.
class CaseSecurityTest : public CaseDbTest
{
protected:
    // What store() made for one case, under the names the roads use: the case key, the image key,
    // the image's own id and the measurement key. The label is also the case's name, which the
    // search by name relies on.
    struct Stored
    {
        QString label;
        int caseKey = -1;
        int imageKey = -1;
        QString identity;
        int measurementKey = -1;
    };

    void SetUp() override
    {
        CaseDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CRole reader{-1, QStringLiteral("Confidential reader"), casedb::RightRead | casedb::RightConfidential | casedb::RightExport};
        ASSERT_TRUE(m_db->AddRole(reader));
        CDepartment metals{-1, QStringLiteral("Metals")};
        ASSERT_TRUE(m_db->AddDepartment(metals));
        m_ann = addUser(QStringLiteral("ann"), QStringLiteral("Operator"));
        addUser(QStringLiteral("conf"), QStringLiteral("Confidential reader"));
        m_public = store(QStringLiteral("public"), false, false);
        m_private = store(QStringLiteral("private"), true, false);
        m_confidential = store(QStringLiteral("confidential"), false, true);
        // A case is created in the session's current department, so the metals case has to come
        // after this change. The administrator's session is still in Metals when the tests begin.
        ASSERT_TRUE(m_db->ChangeDepartment(metals.id));
        m_metals = store(QStringLiteral("metals"), false, false);
    }

    // Case, image and measurement are stored in this order because each needs the one before: the
    // image takes the case key, and the measurement is made on the stored image. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    Stored store(const QString &label, bool isPrivate, bool confidential)
    {
        Stored stored;
        stored.label = label;
        stored.caseKey = addCase(*m_db, label, isPrivate, confidential);
        CImageInfo image = casedbtest::patternImage(40, 30);
        EXPECT_TRUE(m_db->StoreImage(stored.caseKey, image, label, stored.imageKey));
        stored.identity = image.GetImageID();
        auto measure = casedbtest::distance(image, {1, 1}, {20, 10}, label);
        EXPECT_TRUE(m_db->StoreMeasurement(*measure));
        stored.measurementKey = measure->m_nDatabaseKey;
        return stored;
    }

    // Every road by which a user could reach a case, its image or its measurements; each answers
    // whether the user got at something.
    std::vector<std::pair<const char *, std::function<bool(CFennixDatabase &, const Stored &)>>> roads()
    {
        // A road answers true when anything came out, not only when the call succeeded: the case
        // images count as reached if the list is filled although the call was refused. Some roads
        // change data when they are allowed, and the measurement delete stands last so that the
        // roads before it still find the measurement.
        return {
            {"search by key", [](CFennixDatabase &db, const Stored &s) {
                 QList<CCaseRecord> found;
                 db.SearchCases({CSearchCriteria(QStringLiteral("CaseKey"), QString::number(s.caseKey), CriteriaEqual)}, {}, found);
                 return !found.isEmpty();
             }},
            {"search all", [](CFennixDatabase &db, const Stored &s) {
                 QList<CCaseRecord> found;
                 // The limit of 1000 is far above the few cases stored, so a case missing here is
                 // hidden and not cut off.
                 db.SearchCases({}, {}, found, 1000, -1, -1, true);
                 for (const CCaseRecord &record : found)
                     if (record.caseKey == s.caseKey)
                         return true;
                 return false;
             }},
            {"search by name", [](CFennixDatabase &db, const Stored &s) {
                 QList<CCaseRecord> found;
                 db.SearchCases({CSearchCriteria(QStringLiteral("Name"), s.label, CriteriaTextWhole)}, {}, found);
                 return !found.isEmpty();
             }},
            {"open by key", [](CFennixDatabase &db, const Stored &s) { CCaseRecord r; return bool(db.GetCase(s.caseKey, r)); }},
            {"case images", [](CFennixDatabase &db, const Stored &s) {
                 QList<CDatabaseImageInfo> images;
                 return bool(db.GetCaseImages(s.caseKey, images)) || !images.isEmpty();
             }},
            {"image key by id", [](CFennixDatabase &db, const Stored &s) { return db.GetImageKey(s.identity) != 0; }},
            {"case of image", [](CFennixDatabase &db, const Stored &s) { return db.GetCaseOfImage(s.identity) != 0; }},
            {"image security", [](CFennixDatabase &db, const Stored &s) { CImageSecurityInfo i; return bool(db.GetImageSecurityInfo(s.imageKey, i)); }},
            {"image by key", [](CFennixDatabase &db, const Stored &s) { CImageInfo i; return bool(db.LoadImage(s.imageKey, i)) || !i.IsEmpty(); }},
            {"preview by key", [](CFennixDatabase &db, const Stored &s) { CImageInfo i; return bool(db.LoadPreviewImage(s.imageKey, i)); }},
            {"image data by key", [](CFennixDatabase &db, const Stored &s) {
                 CImageInfo i;
                 CDatabaseImageInfo d;
                 return bool(db.GetImageInfo(s.imageKey, i, d));
             }},
            {"image measurements", [](CFennixDatabase &db, const Stored &s) {
                 std::vector<std::unique_ptr<CMeasure>> m;
                 db.LoadImageMeasurements(s.identity, m);
                 return !m.empty();
             }},
            {"case measurements", [](CFennixDatabase &db, const Stored &s) {
                 std::vector<std::unique_ptr<CMeasure>> m;
                 return bool(db.LoadCaseMeasurements(s.caseKey, m)) || !m.empty();
             }},
            {"export by key", [](CFennixDatabase &db, const Stored &s) { return bool(db.CheckExportPermission({s.imageKey}, QStringLiteral("copy"))); }},
            {"export by id", [](CFennixDatabase &db, const Stored &s) {
                 return bool(db.CheckExportPermissionByIdentity({s.identity}, QStringLiteral("copy")));
             }},
            {"history", [](CFennixDatabase &db, const Stored &s) {
                 QList<CAuditEntry> entries;
                 db.GetAudit({s.caseKey}, entries);
                 return !entries.isEmpty();
             }},
            {"delete check", [](CFennixDatabase &db, const Stored &s) { return bool(db.CheckCaseDeletion(s.caseKey)); }},
            {"measurement delete", [](CFennixDatabase &db, const Stored &s) { return bool(db.DeleteMeasurement(s.measurementKey)); }},
        };
    }

    bool reach(const char *name, CFennixDatabase &session, const Stored &stored)
    {
        for (const auto &[road, reaches] : roads()) {
            if (qstrcmp(road, name) == 0)
                return reaches(session, stored);
        }
        // A misspelt name must fail the test. The false alone would pass wherever a test expects
        // the road to be closed.
        ADD_FAILURE() << "no road " << name;
        return false;
    }

    Stored m_public, m_private, m_confidential, m_metals;
    int m_ann = -1;
};

TEST_P(CaseSecurityTest, HiddenCasesStayHiddenOnEveryRoad)
{
    struct Row
    {
        const char *login;
        QList<const Stored *> hidden;
    };
    // For ann the private case belongs to someone else, the confidential one needs a right her
    // role lacks, and the metals one lies in a department where she was given no role. The list
    // for conf leaves out the confidential case because that role may see it.
    for (const Row &row : {Row{"ann", {&m_private, &m_confidential, &m_metals}}, Row{"conf", {&m_private, &m_metals}}}) {
        auto session = openSession();
        ASSERT_TRUE(session->Logon(QString::fromLatin1(row.login), QStringLiteral("secret")));
        for (const Stored *hidden : row.hidden) {
            for (const auto &[road, reaches] : roads())
                EXPECT_FALSE(reaches(*session, *hidden)) << row.login << " reached the " << hidden->label.toStdString() << " case by " << road;
        }
        // What they may see they do see, so the rule hides only what it should.
        for (const char *road : {"open by key", "image by key", "image measurements", "search by name"})
            EXPECT_TRUE(reach(road, *session, m_public)) << row.login << " " << road;
    }
    auto conf = openSession();
    ASSERT_TRUE(conf->Logon(QStringLiteral("conf"), QStringLiteral("secret")));
    EXPECT_TRUE(reach("image by key", *conf, m_confidential));
}

TEST_P(CaseSecurityTest, TheOwnerSeesTheirPrivateCase)
{
    for (const auto &[road, reaches] : roads()) {
        // These roads would change the case: an allowed export marks it as exported, and the
        // delete removes its measurement. The delete check stays in, as it only asks.
        if (QByteArray(road).startsWith("export") || QByteArray(road) == "measurement delete")
            continue;
        EXPECT_TRUE(reaches(*m_db, m_private)) << road;
    }
}

TEST_P(CaseSecurityTest, RolesLimitWhatAUserChanges)
{
    addUser(QStringLiteral("vera"), QStringLiteral("Viewer"));
    auto viewer = openSession();
    ASSERT_TRUE(viewer->Logon(QStringLiteral("vera"), QStringLiteral("secret")));
    int key = -1;
    EXPECT_EQ(viewer->CreateCase(CCaseRecord(), key).GetCode(), casedb::kCodeAccessDenied);
    CCaseRecord record;
    // Reading must succeed, so that the refusals around it come from the missing right to write
    // and not from a case the viewer cannot see.
    ASSERT_TRUE(viewer->GetCase(m_public.caseKey, record));
    EXPECT_EQ(viewer->UpdateCase(record).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(viewer->DeleteCase(m_public.caseKey).GetCode(), casedb::kCodeAccessDenied);
    CImageInfo image = casedbtest::patternImage(8, 8);
    int imageKey = -1;
    EXPECT_EQ(viewer->StoreImage(m_public.caseKey, image, QStringLiteral("x"), imageKey).GetCode(), casedb::kCodeAccessDenied);
    CImageInfo stored;
    // The measurement is made on the stored image as the viewer loaded it, so its refusal does not
    // come from an image the database does not know.
    ASSERT_TRUE(viewer->LoadImage(m_public.imageKey, stored));
    auto measure = casedbtest::distance(stored, {0, 0}, {5, 5}, QStringLiteral("viewer's"));
    EXPECT_EQ(viewer->StoreMeasurement(*measure).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(viewer->CheckExportPermission({m_public.imageKey}, QStringLiteral("print")).GetCode(), casedb::kCodeAccessDenied);

    // An operator changes cases but deletes none.
    auto operatorSession = openSession();
    ASSERT_TRUE(operatorSession->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    // The record the viewer read is saved unchanged and accepted, so the refusal of the copy below
    // comes from its isPrivate flag.
    EXPECT_TRUE(operatorSession->UpdateCase(record));
    EXPECT_EQ(operatorSession->DeleteCase(m_public.caseKey).GetCode(), casedb::kCodeAccessDenied);
    EXPECT_EQ(operatorSession->UpdateCase([&] {
        CCaseRecord changed = record;
        changed.isPrivate = true;
        return changed;
    }()).GetCode(), casedb::kCodeAccessDenied) << "only the owner makes a case private";
}

TEST_P(CaseSecurityTest, ALockedCaseTakesNoChangesUntilUnlocked)
{
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(m_metals.caseKey, record));
    record.locked = true;
    ASSERT_TRUE(m_db->UpdateCase(record));
    // Saving the record with the lock still set is refused even though nothing in it changed. The
    // update further down gets through because it clears the lock.
    EXPECT_EQ(m_db->UpdateCase(record).GetCode(), casedb::kCodeLocked);
    EXPECT_EQ(m_db->CheckCaseDeletion(m_metals.caseKey).GetCode(), casedb::kCodeLocked);
    EXPECT_EQ(m_db->DeleteImage(m_metals.imageKey).GetCode(), casedb::kCodeLocked);
    EXPECT_EQ(m_db->DeleteMeasurement(m_metals.measurementKey).GetCode(), casedb::kCodeLocked);
    record.locked = false;
    ASSERT_TRUE(m_db->UpdateCase(record));
    // The case still has its image and its measurement, since deleting them was refused above, and
    // these do not stop its deletion.
    EXPECT_TRUE(m_db->DeleteCase(m_metals.caseKey));
}

TEST_P(CaseSecurityTest, ExportMarksTheCaseAndIsAudited)
{
    auto conf = openSession();
    ASSERT_TRUE(conf->Logon(QStringLiteral("conf"), QStringLiteral("secret")));
    // One id is stored and the other is not, and the unknown one does not block the export. The
    // check itself marks the case and writes the history entry, so asking for permission already
    // counts as exporting.
    ASSERT_TRUE(conf->CheckExportPermissionByIdentity({m_confidential.identity, QStringLiteral("not-stored")}, QStringLiteral("printer")));
    CCaseRecord record;
    ASSERT_TRUE(conf->GetCase(m_confidential.caseKey, record));
    EXPECT_TRUE(record.exported);
    QList<CAuditEntry> entries;
    ASSERT_TRUE(m_db->GetAudit({m_confidential.caseKey}, entries));
    ASSERT_FALSE(entries.isEmpty());
    // The export came after the case was created and filled, and it is expected as the first
    // entry. Its detail is the text given to the permission check.
    EXPECT_EQ(entries.first().action, QStringLiteral("export"));
    EXPECT_EQ(entries.first().detail, QStringLiteral("printer"));
    EXPECT_EQ(entries.first().userLogin, QStringLiteral("conf"));
    EXPECT_TRUE(conf->CheckExportPermission({0, -1}, QStringLiteral("copy"))) << "images not in the database restrict nothing";
}

TEST_P(CaseSecurityTest, ARoleTakenAwayDuringASessionCountsFromTheNextCall)
{
    auto ann = openSession();
    ASSERT_TRUE(ann->Logon(QStringLiteral("ann"), QStringLiteral("secret")));
    // Ann must reach the case at first, or the refusals after the role change would prove nothing.
    for (const char *road : {"search by name", "open by key", "image by key", "export by key"})
        ASSERT_TRUE(reach(road, *ann, m_public)) << road;

    // The operator is made a viewer: reading goes on, writing and export stop at once.
    const int laboratory = departmentId(QStringLiteral("Laboratory"));
    // The role is changed through the administrator's session, and ann's session is told nothing.
    // Her next calls can only be refused if they go by the role now in the database.
    ASSERT_TRUE(m_db->SetUserRole(m_ann, laboratory, roleId(QStringLiteral("Viewer"))));
    EXPECT_TRUE(reach("search by name", *ann, m_public));
    EXPECT_FALSE(reach("export by key", *ann, m_public));
    int key = -1;
    EXPECT_EQ(ann->CreateCase(CCaseRecord(), key).GetCode(), casedb::kCodeAccessDenied);
    CImageInfo image = casedbtest::patternImage(8, 8);
    int imageKey = -1;
    EXPECT_EQ(ann->StoreImage(m_public.caseKey, image, QStringLiteral("x"), imageKey).GetCode(), casedb::kCodeAccessDenied);

    // Then the only role goes: no road reaches the case any more, without a new log-on.
    ASSERT_TRUE(m_db->SetUserRole(m_ann, laboratory, -1));
    // The role id -1 took her role away. The session itself stays logged on, so the refusals below
    // come from the missing rights and not from a lost log-on.
    EXPECT_TRUE(ann->IsLoggedOn());
    for (const auto &[road, reaches] : roads())
        EXPECT_FALSE(reaches(*ann, m_public)) << "ann reached the public case by " << road << " after her role was taken away";
}

TEST_P(CaseSecurityTest, AUserMadeInactiveDuringASessionReachesNothing)
{
    auto conf = openSession();
    ASSERT_TRUE(conf->Logon(QStringLiteral("conf"), QStringLiteral("secret")));
    ASSERT_TRUE(reach("image by key", *conf, m_confidential));
    // A copy of the user is changed and then saved by the administrator's session. Nothing is
    // called on conf's own session, so the refusals below have to come from what the database now
    // says about the user.
    CUser user = conf->CurrentUser();
    user.m_bActive = false;
    ASSERT_TRUE(m_db->UpdateUser(user));
    // The public case must be closed as well, not only the one that needs a special right.
    for (const Stored *stored : {&m_public, &m_confidential}) {
        for (const auto &[road, reaches] : roads())
            EXPECT_FALSE(reaches(*conf, *stored)) << road << " reached the " << stored->label.toStdString() << " case";
    }
}

CASEDB_DRIVERS(CaseSecurityTest);

} // namespace

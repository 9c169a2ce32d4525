/*
 * Checks how the case database builds, upgrades and refuses schemas, and that a stored image reads
 * back unchanged. The schema tests first shape a database through a raw Qt SQL connection that
 * bypasses the library, then open or upgrade the same database through CFennixDatabase and compare
 * the result codes. The raw connection is closed and removed again before the library connects.
 * The image test works on the fixture's own m_db.
 */
#include "CaseDbFixture.h"
#include "CaseDbTestData.h"

#include "libs/casedb/Schema.h"
#include "libs/casedb/SqlSupport.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

class SchemaTest : public CaseDbTest
{
protected:
    // Runs fn on a raw connection to the database.
    template <class Fn>
    void raw(const CDatabaseConnection &connection, Fn fn)
    {
        // The connection name is fixed, and Qt replaces a connection that is added again under the
        // same name, so calls to raw must not be nested.
        const QString name = QStringLiteral("schema-test-raw");
        {
            // The handle lives in an inner block because Qt expects no QSqlDatabase copy to be in
            // use when removeDatabase runs.
            QSqlDatabase database = QSqlDatabase::addDatabase(connection.m_strDriver, name);
            // SQLite needs just a file path; the server driver needs host, port, database name and
            // user.
            if (connection.IsSQLite()) {
                database.setDatabaseName(connection.m_strFile);
            } else {
                database.setHostName(connection.m_strHost);
                database.setPort(connection.m_nPort);
                database.setDatabaseName(connection.m_strDatabase);
                database.setUserName(connection.m_strUser);
            }
            ASSERT_TRUE(database.open());
            fn(database);
        }
        QSqlDatabase::removeDatabase(name);
    }
};

TEST_P(SchemaTest, EachEarlierVersionUpgradesAndKeepsItsData)
{
    // The current version is left out because it has nothing to upgrade. With a kSchemaVersion of
    // 3 the loop would build and upgrade versions 1 and 2, each in an empty database of its own.
    for (int version = 1; version < casedb::detail::kSchemaVersion; ++version) {
        const CDatabaseConnection connection = emptyDatabase();
        raw(connection, [&](QSqlDatabase &database) {
            ASSERT_TRUE(casedb::detail::configureConnection(database, nullptr));
            // Migrating from 0 and stopping at version gives the schema as a database of that age
            // has it.
            const CRetCode built = casedb::detail::migrate(database, 0, version);
            ASSERT_TRUE(built) << built.GetMessage().toStdString();
            // A user and a case made by that version.
            QSqlQuery query(database);
            // This statement runs on each earlier schema, so it may name only columns that exist
            // from version 1 on.
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO users (login, login_fold, password_hash, created_at) VALUES "
                                                  "('old', 'old', 'pbkdf2-sha256$1$AAAA$AAAA', 0)")));
            // The cross join makes one case per combination of department, form and user. The
            // count of 1 expected after the upgrade therefore relies on the schema bringing one
            // department and one form that is not a project form.
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO cases (uuid, department_id, form_id, owner_id, created_at, changed_at) "
                                                  "SELECT 'u-1', d.id, f.id, u.id, 0, 0 FROM departments d, forms f, users u "
                                                  "WHERE f.is_project_form = 0")));
        });
        CFennixDatabase database;
        // Open reports an outdated schema instead of upgrading on its own; the same object can
        // then upgrade and open it.
        EXPECT_EQ(database.Open(connection).GetCode(), casedb::kCodeNeedsUpgrade) << "version " << version;
        const CRetCode upgraded = database.Upgrade(connection);
        ASSERT_TRUE(upgraded) << version << ": " << upgraded.GetMessage().toStdString();
        ASSERT_TRUE(database.Open(connection)) << version;
        EXPECT_EQ(database.GetSchemaVersion(), casedb::detail::kSchemaVersion);
        raw(connection, [&](QSqlDatabase &raw) {
            QSqlQuery query(raw);
            // A query stands before its first row after exec, so next() has to succeed before
            // value(0) can be read.
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM cases WHERE uuid = 'u-1'")) && query.next());
            EXPECT_EQ(query.value(0).toInt(), 1) << version;
            // What later versions added is there: measurements, image overlays.
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM measurements"))) << version;
            // No rows are needed here: the statement fails if the column or table is missing, and
            // that is what is tested.
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT overlay FROM images"))) << version;
        });
        // Upgrading a current database changes nothing, and the message is how the test tells this
        // from a real upgrade.
        EXPECT_TRUE(database.Upgrade(connection).GetMessage().contains(QStringLiteral("up to date")));
    }
}

TEST_P(SchemaTest, ANewerOrForeignDatabaseIsRefused)
{
    raw(m_connection, [](QSqlDatabase &database) {
        QSqlQuery query(database);
        // Raising the stored number imitates a database made by a later program; this works while
        // kSchemaVersion is below 99.
        ASSERT_TRUE(query.exec(QStringLiteral("UPDATE db_info SET value = '99' WHERE name = 'schema_version'")));
    });
    CFennixDatabase newer;
    EXPECT_EQ(newer.Open(m_connection).GetCode(), casedb::kCodeNewerSchema);
    // Upgrade has to refuse as well, since migrations only lead to higher versions.
    EXPECT_EQ(newer.Upgrade(m_connection).GetCode(), casedb::kCodeNewerSchema);

    const CDatabaseConnection foreign = emptyDatabase();
    raw(foreign, [](QSqlDatabase &database) {
        QSqlQuery query(database);
        // One unrelated table is enough to make the database neither empty nor one of the
        // library's own.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE something_else (x INTEGER)")));
    });
    CFennixDatabase other;
    // CreateIfEmpty must not build the schema beside foreign tables, so the refusal holds even in
    // this mode.
    EXPECT_EQ(other.Open(foreign, {}, CFennixDatabase::OpenMode::CreateIfEmpty).GetCode(), casedb::kCodeCannotOpen);

    const CDatabaseConnection empty = emptyDatabase();
    EXPECT_EQ(other.Open(empty).GetCode(), casedb::kCodeCannotOpen) << "an empty database is only built on request";
    // SQLite by default makes a missing database file when it opens one, so the refusal must not
    // leave a file behind. A server database has no such file to look for.
    if (empty.IsSQLite()) {
        EXPECT_FALSE(QFileInfo::exists(empty.m_strFile)) << "opening does not make a file";
    }
}

TEST_P(SchemaTest, TheStatementsOfEveryVersionAreWrittenForTheDriver)
{
    for (int version = 1; version <= casedb::detail::kSchemaVersion; ++version) {
        const QStringList statements = casedb::detail::migrationStatements(version, isPostgres());
        EXPECT_FALSE(statements.isEmpty()) << version;
        // A brace left in a statement counts as a placeholder that was not replaced for the
        // driver, so the schema's SQL cannot use '{' for anything else.
        for (const QString &statement : statements)
            EXPECT_FALSE(statement.contains(QLatin1Char('{'))) << statement.toStdString();
    }
    // A version past the last gives an empty list, not the statements of the last one.
    EXPECT_TRUE(casedb::detail::migrationStatements(casedb::detail::kSchemaVersion + 1, isPostgres()).isEmpty());
}

TEST_P(SchemaTest, ImagesKeepPixelsCalibrationAndData)
{
    const int caseKey = addCase(*m_db, QStringLiteral("Micrograph"));
    CImageInfo image = casedbtest::patternImage(600, 400);
    int key = -1;
    ASSERT_TRUE(m_db->StoreImage(caseKey, image, QStringLiteral("Field 1"), key));
    CImageInfo loaded;
    ASSERT_TRUE(m_db->LoadImage(key, loaded));
    ASSERT_EQ(loaded.GetWidth(), 600);
    ASSERT_EQ(loaded.GetHeight(), 400);
    // The infinity norm of the difference is the largest deviation of any single channel value, so
    // 0 means that the pixels were stored without loss.
    EXPECT_EQ(cv::norm(loaded.mat(), image.mat(), cv::NORM_INF), 0.0);
    EXPECT_EQ(loaded.GetImageID(), image.GetImageID());
    // These literals have to match what patternImage sets on the image.
    EXPECT_EQ(loaded.GetUnit(), QStringLiteral("µm"));
    EXPECT_DOUBLE_EQ(loaded.GetPixelSize(), 0.25);
    EXPECT_DOUBLE_EQ(loaded.GetXYRatio(), 1.5);
    EXPECT_EQ(loaded.GetMagnification(), QStringLiteral("50x"));
    EXPECT_EQ(loaded.GetTitle(), image.GetTitle());
    EXPECT_EQ(loaded.GetPictureTaken(), image.GetPictureTaken());

    CImageInfo preview;
    ASSERT_TRUE(m_db->LoadPreviewImage(key, preview));
    EXPECT_EQ(preview.GetWidth(), 256);
    // The preview keeps the proportions at 256 pixels width: 400 * 256 / 600 = 170.67, cut to 170
    // and not rounded up.
    EXPECT_EQ(preview.GetHeight(), 170);
    EXPECT_EQ(preview.GetUnit(), QStringLiteral("µm"));

    // Stored again under the same id: replaced, not added.
    image.SetTitle(QStringLiteral("Second look"));
    int again = -1;
    ASSERT_TRUE(m_db->StoreImage(caseKey, image, QStringLiteral("Field 1"), again));
    // The image id decides about replacing, not the title, which has just changed.
    EXPECT_EQ(again, key);
    // Filed in another case too: that case gets a copy with an id of its own.
    const int otherCase = addCase(*m_db, QStringLiteral("Other"));
    int copy = -1;
    ASSERT_TRUE(m_db->StoreImage(otherCase, image, QStringLiteral("copy"), copy));
    EXPECT_NE(copy, key);
    QList<CDatabaseImageInfo> images;
    ASSERT_TRUE(m_db->GetCaseImages(caseKey, images));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().name, QStringLiteral("Field 1"));
    CCaseRecord record;
    ASSERT_TRUE(m_db->GetCase(caseKey, record));
    EXPECT_EQ(record.imageCount, 1);
    // The image's own id still leads to the first case, because the copy was filed under a
    // different id.
    EXPECT_EQ(m_db->GetCaseOfImage(image.GetImageID()), caseKey);
}

CASEDB_DRIVERS(SchemaTest);

} // namespace

// The case database at lab size: 10,000 cases with 5 images each and 50 measurements per image
// (2.5 million measurements), on SQLite and, when a server is given, on PostgreSQL.
//
// Prints, per driver, the best time of each search with criteria and of the plainest search, a page
// of the newest 200 cases without criteria, run in turns after both are warmed up (the benchgoal
// helper), and the time to store one field's 1,000 measurements (one transaction each). The goal:
// every search with criteria within 4x of the plainest one: a search never reads the whole database
// where an index can find its cases.
//
//   casedatabasebench [--runs N] [--cases N] [--pgsql "host=127.0.0.1 port=5432 user=postgres"]
//
// The SQLite database is built in a temporary folder; for PostgreSQL a database is made on the
// server and dropped at the end (the server user must be allowed to create databases; scripts/test
// shows how to start a throw-away server). The cases are written with plain bulk statements into
// the library's own schema; the searches and the measurement store go through the library.

#include "BenchGoal.h"

#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/SqlSupport.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/DistanceMeasures.h"
#include "platform/Archive.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using casedb::detail::Statement;
using casedb::detail::Transaction;

namespace {

// The limit on the ratio passed to benchgoal::report: if the page of the newest cases takes 2 ms,
// a search with criteria may take up to 8 ms.
constexpr double SearchGoal = 4.0;
constexpr int kImagesPerCase = 5;
constexpr int kMeasurementsPerImage = 50;
const QDate kFirstDay(2023, 1, 2);

// Ends the process on the spot, so callers need no error path of their own: code after a failed
// check is not reached, and no figures are printed from a half-built database.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "casedatabasebench: %s\n", qPrintable(what));
    std::exit(1);
}

void check(const CRetCode &result, const char *what)
{
    if (!result)
        fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), result.GetMessage()));
}

// Runs rows of `columns` values through multi-row inserts of 100 rows; the rows of `parent` (the
// rows these refer to) are written first.
class BulkInsert
{
public:
    // The parent is held as a bare pointer and used again by the destructor's flush, so it must be
    // declared before its children and outlive them.
    BulkInsert(QSqlDatabase database, QString head, int columns, BulkInsert *parent = nullptr)
        : m_database(std::move(database))
        , m_head(std::move(head))
        , m_columns(columns)
        , m_parent(parent)
    {
    }
    ~BulkInsert() { flush(); }

    void add(const QVariantList &row)
    {
        // The batch size times the columns is the number of values bound in one statement, which
        // databases limit: at most 11 x 100 = 1,100 here, for the cases. A wider table or a larger
        // batch raises it.
        m_rows << row;
        if (m_rows.size() == 100)
            flush();
    }
    void flush()
    {
        // The parent is flushed even when it holds fewer than 100 rows. A case adds one case row,
        // four values and five images, so images fills up after 20 cases and first pushes those 20
        // case rows out; otherwise the images would name cases that are not in the table yet.
        if (m_parent)
            m_parent->flush();
        // The destructor also comes here after a batch that ended on exactly 100 rows, or for a
        // parent its children have already emptied; an INSERT without tuples would be a syntax
        // error.
        if (m_rows.isEmpty())
            return;
        QStringList tuples;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            tuples << QStringLiteral("(%1)").arg(casedb::detail::placeholders(m_columns));
        // The statement is built for the number of rows at hand, since the last batch is usually
        // shorter. The rows are then bound in the order of their tuples, so each row must hold
        // exactly m_columns values in the order of the columns in m_head.
        Statement insert(m_database, m_head + tuples.join(QStringLiteral(", ")));
        for (const QVariantList &row : std::as_const(m_rows))
            insert.bindAll(row);
        if (!insert.exec())
            fail(QStringLiteral("bulk insert: %1").arg(insert.error()));
        m_rows.clear();
    }

private:
    QSqlDatabase m_database;
    QString m_head;
    int m_columns;
    BulkInsert *m_parent;
    QList<QVariantList> m_rows;
};

// Reads the first column of the first row as an integer; a failed query or one without rows ends
// the program.
int scalar(const QSqlDatabase &database, const QString &sql)
{
    Statement read(database, sql);
    if (!read.exec() || !read.next())
        fail(QStringLiteral("%1: %2").arg(sql, read.error()));
    return read.integer(0);
}

// Ids of the three form fields runDriver adds. They stay -1 until the fields are stored, so
// fillDatabase may only run after that; it writes them as field_id of the case values.
struct Fields
{
    int heat = -1;
    int hardness = -1;
    int received = -1;
};

// The lab's cases, written in the library's schema. Every tenth case is private to another user
// and every twentieth confidential, so the searches pay for the visibility rules.
void fillDatabase(CFennixDatabase &database, int cases, const Fields &fields)
{
    // This is a handle to the library's own open connection, so the bulk statements and the
    // transactions run on the same connection as AddUser.
    QSqlDatabase sql = database.sqlDatabase();
    const int form = scalar(sql, QStringLiteral("SELECT MIN(id) FROM forms WHERE is_project_form = 0"));
    const int laboratory = scalar(sql, QStringLiteral("SELECT MIN(id) FROM departments"));
    const int nameField = scalar(sql, QStringLiteral("SELECT MIN(id) FROM form_fields WHERE form_id = %1").arg(form));
    const int admin = database.CurrentUser().m_nId;
    CUser other;
    other.m_strLogin = QStringLiteral("other");
    check(database.AddUser(other, QStringLiteral("other")), "adding a user");

    // One small image and one measurement record stand for all of them: the searches never read them.
    cv::Mat pixels(8, 8, CV_8UC3, cv::Scalar(40, 80, 120));
    std::vector<uchar> png;
    cv::imencode(".png", pixels, png);
    const QByteArray imageBytes(reinterpret_cast<const char *>(png.data()), qsizetype(png.size()));
    CImageInfo image;
    image.InitImage(8, 8, 0);
    // The measurement is made the way a user draws it: press at (1, 1), drag to (6, 5), release.
    // Its archived bytes then serve as the data of each measurement row, while main_value varies
    // from 5 to 54 within an image.
    CDistanceMeasure measure(&image, 255, 10);
    measure.DoLButtonDown(MouseLeftButton, {1, 1}, nullptr, 1.0, 0, 0);
    measure.DoMouseMove(MouseLeftButton, {6, 5}, nullptr, 1.0, 0, 0);
    measure.DoLButtonUp(0, {6, 5}, nullptr, 1.0, 0, 0);
    QByteArray measureBytes;
    platform::writeArchiveBytes(&measureBytes, [&measure](platform::Archive &archive) { archive.writeObject(&measure); });

    const qint64 firstSecond = QDateTime(kFirstDay, QTime(8, 0)).toSecsSinceEpoch();
    const double start = benchgoal::nowMs();
    // One transaction per 1,000 cases, which is 4,000 values, 5,000 images and 250,000
    // measurements. A commit for every statement would make the filling far slower.
    for (int from = 0; from < cases; from += 1000) {
        Transaction transaction(sql);
        {
            // The inserts live in an inner block because their destructors write the last, partly
            // filled batches, and that has to happen before the commit below. They are destroyed
            // in reverse order, so the children go first and flush caseRows themselves before
            // their own rows.
            BulkInsert caseRows(sql, QStringLiteral("INSERT INTO cases (case_key, uuid, external_key, external_fold, department_id, "
                                                    "form_id, owner_id, created_at, changed_at, is_private, confidential) VALUES "),
                                11);
            BulkInsert values(sql, QStringLiteral("INSERT INTO case_values (case_key, field_id, value_text, value_fold, value_num) VALUES "), 5,
                              &caseRows);
            BulkInsert images(sql, QStringLiteral("INSERT INTO images (case_key, identity, name, position, stored_at, width, height, "
                                                  "pixels, preview) VALUES "),
                              9, &caseRows);
            // No parent is given here: a case brings 250 measurements but only five images, so
            // measurement rows reach the database before the image rows they name.
            BulkInsert measurements(sql, QStringLiteral("INSERT INTO measurements (uuid, image_identity, field_number, name, kind, "
                                                        "main_value, unit, stored_at, stored_by, data) VALUES "),
                                    10);
            for (int i = from; i < std::min(cases, from + 1000); ++i) {
                // Keys start at 1 while i starts at 0, so the private cases (i % 10 == 0) have the
                // keys 1, 11, 21 and the confidential ones (i % 20 == 5) the keys 6, 26, 46. No
                // case is both; together they are 15 of every 100.
                const int key = i + 1;
                const qint64 created = firstSecond + qint64(i) * 3600; // one case an hour, about 14 months
                const QString external = QStringLiteral("LIMS-%1").arg(key, 6, 10, QLatin1Char('0'));
                caseRows.add({key, QStringLiteral("case-%1").arg(key), external, external.toLower(), laboratory, form,
                              i % 10 == 0 ? other.m_nId : admin, created, created, i % 10 == 0 ? 1 : 0, i % 20 == 5 ? 1 : 0});
                const QString heat = QStringLiteral("H-%1").arg(key, 5, 10, QLatin1Char('0'));
                const QString name = QStringLiteral("Sample %1").arg(key);
                // 37 and 300 have no common factor, so 300 cases in a row take each hardness from
                // 100 to 399 once, in scattered order: i = 10 gives 100 + 370 % 300 = 170. A
                // search for 350 and above therefore matches about one case in six.
                const double hardness = 100 + (i * 37) % 300;
                // The days repeat after 400 cases, so with 10,000 cases 25 of them share each day.
                const QDate received = kFirstDay.addDays(i % 400);
                // A null QVariant of type double binds as NULL: text fields have no number to
                // compare, and value_num is filled only for the hardness and the date below.
                values.add({key, nameField, name,
                            name.toCaseFolded(), QVariant(QMetaType::fromType<double>())});
                values.add({key, fields.heat, heat, heat.toCaseFolded(), QVariant(QMetaType::fromType<double>())});
                values.add({key, fields.hardness, QString::number(hardness), QString::number(hardness), hardness});
                const QString day = received.toString(QStringLiteral("yyyy-MM-dd"));
                // A date is kept twice, as ISO text and as its Julian day number, so that a range
                // of dates can be compared as numbers; 2 January 2023 is 2459947.
                values.add({key, fields.received, day, day, double(received.toJulianDay())});
                for (int n = 0; n < kImagesPerCase; ++n) {
                    // The identity is the link between an image and its measurements, and
                    // runDriver loads "img-2-3" by name, so a change of this pattern has to be
                    // made there too.
                    const QString identity = QStringLiteral("img-%1-%2").arg(key).arg(n);
                    images.add({key, identity, QStringLiteral("Field %1").arg(n + 1), n, created, 8, 8, imageBytes, imageBytes});
                    for (int m = 0; m < kMeasurementsPerImage; ++m) {
                        measurements.add({QStringLiteral("m-%1-%2-%3").arg(key).arg(n).arg(m), identity, 1,
                                          QStringLiteral("d%1").arg(m), QStringLiteral("CDistanceMeasure"), 5.0 + m, QStringLiteral("px"),
                                          created, admin, measureBytes});
                    }
                }
            }
        }
        if (!transaction.commit())
            fail(QStringLiteral("commit: %1").arg(transaction.error()));
        // The carriage return rewrites one progress line. It goes to stderr, so that stdout holds
        // only the results.
        std::fprintf(stderr, "\r  %d cases written", std::min(cases, from + 1000));
    }
    if (sql.driverName() == QLatin1String("QPSQL")) {
        // Cases were written with their keys; the key sequence continues after them.
        QSqlQuery(sql).exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('cases', 'case_key'), (SELECT MAX(case_key) FROM cases))"));
        // Gathers fresh statistics after the bulk load. Without them the query planner would
        // choose between index and scan without knowing how large the tables have become, and the
        // searches would be timed on unsuitable plans.
        QSqlQuery(sql).exec(QStringLiteral("ANALYZE"));
    } else {
        QSqlQuery(sql).exec(QStringLiteral("ANALYZE"));
    }
    std::fprintf(stderr, "\r  %d cases, %d images, %d measurements written in %.0f s\n", cases, cases * kImagesPerCase,
                 cases * kImagesPerCase * kMeasurementsPerImage, (benchgoal::nowMs() - start) / 1000);
}

struct Timing
{
    double best = 0;
    double median = 0;
};

// Times every run, the first included, without a warm-up. The median is the element at half the
// size, for 20 runs the 11th smallest. At least one run is needed, as front() of an empty vector
// is undefined; main keeps runs at 1 or more.
Timing measure(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double start = benchgoal::nowMs();
        work();
        times.push_back(benchgoal::nowMs() - start);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Runs the whole bench on one empty database. The order matters: the administrator must exist
// before the log-on, fillDatabase takes the logged-on user as owner of most cases, and the form
// fields must have their ids before values are written for them.
void runDriver(const CDatabaseConnection &connection, int cases, int runs)
{
    std::printf("%s\n", connection.IsSQLite() ? "SQLite" : "PostgreSQL");
    CFennixDatabase database;
    check(database.Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty), "opening");
    check(database.CreateFirstAdministrator(QStringLiteral("admin"), QStringLiteral("admin")), "administrator");
    check(database.Logon(QStringLiteral("admin"), QStringLiteral("admin")), "log-on");
    QList<CFormProperties> forms;
    database.GetForms(forms);
    Fields fields;
    for (const auto &[name, type, slot] : {std::tuple{"Heat number", int(FieldText), &fields.heat},
                                           std::tuple{"Hardness", int(FieldNumber), &fields.hardness},
                                           std::tuple{"Received", int(FieldDate), &fields.received}}) {
        // The field starts with the id -1; the id given when it is stored is read back from the
        // same object and goes through slot into fields.
        CControl field(-1, QString::fromLatin1(name), type);
        field.SetMatchFlag(false);
        check(database.AddFormField(forms.first().id, field), "adding a field");
        *slot = field.GetFieldId();
    }
    fillDatabase(database, cases, fields);

    // The case searched for lies in the middle; the date range spans two months around its day.
    const int target = cases / 2 + 7;
    // With one case an hour, 24 cases make a day. For 10,000 cases the target is 5007, created
    // 5,006 hours after the start, so the day is 5006 / 24 = 208 days on, 29 July 2023, and the
    // range runs from 29 June to 28 August.
    const QDate targetDay = kFirstDay.addDays((target - 1) / 24);
    const QString from = targetDay.addDays(-30).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = targetDay.addDays(30).toString(QStringLiteral("yyyy-MM-dd"));
    // Padded to five digits as in fillDatabase, or the whole-text search would find nothing: 5007
    // gives H-05007, which a single case carries.
    const QString heat = QStringLiteral("H-%1").arg(target, 5, 10, QLatin1Char('0'));
    struct Search
    {
        const char *name;
        CSearchCriteriaList criteria;
    };
    // The order counts: the reference below is picked by its index, 2, so an entry added or moved
    // ahead of the plain search would change what the others are measured against. The external
    // key is asked for in lower case though stored as LIMS-..., so this search depends on matching
    // without regard to case.
    const QList<Search> searches{
        {"number, date range and field", {CSearchCriteria(QStringLiteral("CaseKey"), QString::number(cases / 10), CriteriaGreaterOrEqual),
                                          CSearchCriteria(QStringLiteral("CaseKey"), QString::number(cases - 10), CriteriaLessOrEqual),
                                          CSearchCriteria(QStringLiteral("CreationDate"), from, CriteriaDateOnOrAfter),
                                          CSearchCriteria(QStringLiteral("CreationDate"), to, CriteriaDateOnOrBefore),
                                          CSearchCriteria(QStringLiteral("Heat number"), heat, CriteriaTextWhole)}},
        {"field number range and field date", {CSearchCriteria(QStringLiteral("Hardness"), QStringLiteral("350"), CriteriaGreaterOrEqual),
                                               CSearchCriteria(QStringLiteral("Received"), from, CriteriaDateOnOrAfter),
                                               CSearchCriteria(QStringLiteral("Received"), to, CriteriaDateOnOrBefore)}},
        {"newest 200 without criteria", {}},
        {"part of a field (scans)", {CSearchCriteria(QStringLiteral("Heat number"), QStringLiteral("4217"), CriteriaTextPart)}},
        {"external key", {CSearchCriteria(QStringLiteral("ExternalKey"), QStringLiteral("lims-%1").arg(cases / 3, 6, 10, QLatin1Char('0')),
                                          CriteriaTextWhole)}},
    };
    // Each search against the plainest one, a page of the newest 200 cases without criteria, in turns.
    const Search &plain = searches[2];
    // The loop runs by reference because the plain search is recognised by its address; a copy of
    // the element would never equal &plain, and the reference would then be compared with itself.
    for (const Search &search : searches) {
        QList<CCaseRecord> found;
        QList<CCaseRecord> page;
        // Both sides of a comparison ask for at most 200 cases, so they differ in finding the
        // cases and not in the size of the page. The reference fills a list of its own, so that
        // found still holds this search's hits when they are counted.
        const auto run = [&] { check(database.SearchCases(search.criteria, {}, found, 200), "search"); };
        if (&search == &plain) {
            const Timing timing = measure(runs, run);
            std::printf("  search %-36s %8.2f ms best %8.2f ms median  (%lld cases)\n", search.name, timing.best,
                        timing.median, static_cast<long long>(found.size()));
            continue;
        }
        // Timed only in turns with the reference, both warmed up, so that both see the same load.
        const benchgoal::Times times = benchgoal::compare(
            runs, run, [&] { check(database.SearchCases(plain.criteria, {}, page, 200), "search"); });
        std::printf("  search %-36s %8.2f ms best, the reference %8.2f ms best  (%lld cases)\n", search.name, times.ours,
                    times.reference, static_cast<long long>(found.size()));
        benchgoal::report(QStringLiteral("%1 search over %2 cases: %3")
                              .arg(QLatin1String(connection.IsSQLite() ? "SQLite" : "PostgreSQL"))
                              .arg(cases)
                              .arg(QLatin1String(search.name))
                              .toStdString(),
                          times, "a page of the newest 200 cases", SearchGoal);
    }

    // A field's 1,000 measurements on a stored image, one transaction per store.
    CImageInfo image;
    // Wide enough for the lines drawn below, whose end points run from x = 2 to x = 61.
    image.InitImage(64, 64, 0);
    int imageKey = -1;
    check(database.StoreImage(2, image, QStringLiteral("bench"), imageKey), "storing an image"); // case 1 is private
    std::vector<std::unique_ptr<CMeasure>> measures;
    QList<CMeasure *> list;
    // A fifth of the search runs, but at least three: 20 runs give 4 stores. Creating the 1,000
    // measurements is part of the time, as is deleting those of the run before.
    const Timing store = measure(std::max(3, runs / 5), [&] {
        measures.clear();
        list.clear();
        for (int i = 0; i < 1000; ++i) {
            auto distance = std::make_unique<CDistanceMeasure>(&image, 255, 10);
            distance->DoLButtonDown(MouseLeftButton, {1, 1}, nullptr, 1.0, 0, 0);
            distance->DoMouseMove(MouseLeftButton, {2 + i % 60, 3}, nullptr, 1.0, 0, 0);
            distance->DoLButtonUp(0, {2 + i % 60, 3}, nullptr, 1.0, 0, 0);
            // The list only borrows the pointers; measures owns the objects. Both are cleared
            // together at the start of a run, so the list is not left with pointers to deleted
            // measurements when it is filled again.
            list << distance.get();
            measures.push_back(std::move(distance));
        }
        check(database.StoreMeasurements(list), "storing measurements");
    });
    std::printf("  store one field's 1,000 measurements   %8.2f ms best %8.2f ms median\n", store.best, store.median);
    std::vector<std::unique_ptr<CMeasure>> loaded;
    // Reads one of the bulk-written images, the fourth of case 2 with its 50 measurements, and not
    // the image stored just above.
    const Timing load = measure(runs, [&] { check(database.LoadImageMeasurements(QStringLiteral("img-2-3"), loaded), "loading"); });
    std::printf("  load one image's %zu measurements        %8.2f ms best %8.2f ms median\n", loaded.size(), load.best, load.median);
}

// Runs one statement on the server's "postgres" database, since a database can be neither created
// nor dropped from a connection to itself. Returns the error text, empty on success.
QString runOnServer(const CDatabaseConnection &server, const QString &sql)
{
    const QString name = QStringLiteral("bench-admin");
    QString error;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(server.m_strHost);
        admin.setPort(server.m_nPort);
        admin.setUserName(server.m_strUser);
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open())
            error = admin.lastError().text();
        else if (QSqlQuery query(admin); !query.exec(sql))
            error = query.lastError().text();
    }
    // The connection may only be removed once no QSqlDatabase or QSqlQuery uses it any more, which
    // is why both live in the block above. Removing it also frees the name for the next call.
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int runs = 20;
    int cases = 10000;
    QString pgsql;
    const QStringList arguments = application.arguments();
    // An option counts only when a value follows it; the inner ++i steps over that value. Text
    // that is not a number reads as 0 and is raised to the minimum, 1 run or 10 cases.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--cases"))
            cases = std::max(10, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--pgsql"))
            pgsql = arguments[++i];
    }
    std::printf("%d cases, %d images, %d measurements; %d runs of each search\n", cases, cases * kImagesPerCase,
                cases * kImagesPerCase * kMeasurementsPerImage, runs);

    // Declared before the run, so that the folder is deleted only after runDriver has returned and
    // its database object is gone.
    QTemporaryDir folder;
    CDatabaseConnection sqlite;
    sqlite.m_strName = QStringLiteral("Bench");
    sqlite.m_strFile = folder.filePath(QStringLiteral("bench.sqlite"));
    runDriver(sqlite, cases, runs);

    if (!pgsql.isEmpty()) {
        CDatabaseConnection server;
        server.m_strName = QStringLiteral("Bench");
        server.m_strDriver = QString::fromLatin1(CDatabaseConnection::PostgreSQL);
        server.m_strHost = QStringLiteral("127.0.0.1");
        for (const QString &pair : pgsql.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Only the first equals sign divides key from value, so a value may contain more of
            // them. Other keys are passed over, and parts without a value give an empty one.
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1);
            if (key == QLatin1String("host"))
                server.m_strHost = value;
            else if (key == QLatin1String("port"))
                server.m_nPort = value.toInt();
            else if (key == QLatin1String("user"))
                server.m_strUser = value;
        }
        // A random hexadecimal suffix keeps benches that run on the same server at once out of
        // each other's database.
        server.m_strDatabase = QStringLiteral("lumaxis_bench_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
        // template0 is the server's unchanged template, so nothing added locally to the default
        // template ends up in the measured database.
        if (const QString error = runOnServer(server, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(server.m_strDatabase));
            !error.isEmpty())
            fail(QStringLiteral("creating the database: %1").arg(error));
        runDriver(server, cases, runs);
        // FORCE ends sessions still connected to the database, which would otherwise make the
        // server refuse to drop it.
        runOnServer(server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(server.m_strDatabase));
    }
    return 0;
}

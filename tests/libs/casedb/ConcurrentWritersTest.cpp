// Several program instances filing into one case database at once while another one searches: child
// processes of this test binary, each with a session of its own, on each driver. Each writer files
// cases (a case, two images, twenty measurements) and stores images into one case they all share.
// What counts is what was stored and what the writers were told, never how long anything took.

#include "CaseDbFixture.h"
#include "CaseDbTestData.h"
#include "ChildProcess.h"

#include <QSet>
#include <QSqlQuery>

#include <cstdio>
#include <poll.h>

namespace {

constexpr int kWriters = 4;
constexpr int kFilings = 5; // by each writer
constexpr int kMeasurements = 20;
constexpr int kSharedImages = 10; // by each writer, one after another, while the others do the same
// The children wait for each other far longer than any change takes, so that a slow machine makes
// the test slower, not failed.
constexpr int kChildWaitLimit = 120000;

QStringList connectionArguments(const CDatabaseConnection &connection)
{
    return {connection.m_strDriver, connection.m_strFile, connection.m_strHost, QString::number(connection.m_nPort),
            connection.m_strDatabase, connection.m_strUser};
}

CDatabaseConnection connectionFrom(const QStringList &arguments)
{
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Test");
    connection.m_strDriver = arguments.value(0);
    connection.m_strFile = arguments.value(1);
    connection.m_strHost = arguments.value(2);
    connection.m_nPort = arguments.value(3).toInt();
    connection.m_strDatabase = arguments.value(4);
    connection.m_strUser = arguments.value(5);
    return connection;
}

// One line to the test that started this child.
void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A result the child was given: a failure is reported with the text the user would read.
bool check(const CRetCode &result, const QString &what)
{
    if (!result)
        report(QStringLiteral("failure %1: %2").arg(what, result.GetMessage().simplified()));
    return result;
}

bool logOn(CFennixDatabase &database, const QStringList &arguments)
{
    return check(database.Open(connectionFrom(arguments)), QStringLiteral("open"))
           && check(database.Logon(QStringLiteral("admin"), QString::fromLatin1(CaseDbTest::kAdminPassword)), QStringLiteral("log-on"))
           && check(database.SetWaitLimit(kChildWaitLimit), QStringLiteral("wait limit"));
}

// Child: the connection, the shared case's key, the writer's number. Logs on, says "ready" and waits
// for a line on its input, so that all writers start filing together.
int runWriter(const QStringList &arguments)
{
    CFennixDatabase database;
    if (!logOn(database, arguments))
        return 3;
    report(QStringLiteral("ready"));
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 4;
    const int sharedCase = arguments.value(6).toInt();
    const QString writer = arguments.value(7);
    int imageKey = -1;
    for (int i = 0; i < kSharedImages; ++i) {
        CImageInfo shared = casedbtest::patternImage(8, 8);
        if (check(database.StoreImage(sharedCase, shared, QStringLiteral("writer %1").arg(writer), imageKey),
                  QStringLiteral("shared image")))
            report(QStringLiteral("shared %1").arg(imageKey));
    }
    for (int filing = 0; filing < kFilings; ++filing) {
        CCaseRecord draft;
        CControl name;
        name.SetName(QStringLiteral("Name"));
        name.SetValueText(QStringLiteral("writer %1 filing %2").arg(writer).arg(filing));
        draft.caseFields << name;
        int caseKey = -1;
        if (!check(database.CreateCase(draft, caseKey), QStringLiteral("case")))
            continue;
        CImageInfo first = casedbtest::patternImage(64, 48);
        CImageInfo second = casedbtest::patternImage(48, 64);
        check(database.StoreImage(caseKey, first, QStringLiteral("first"), imageKey), QStringLiteral("first image"));
        check(database.StoreImage(caseKey, second, QStringLiteral("second"), imageKey), QStringLiteral("second image"));
        std::vector<std::unique_ptr<CMeasure>> measures;
        QList<CMeasure *> list;
        for (int i = 0; i < kMeasurements; ++i) {
            measures.push_back(casedbtest::distance(first, {i, 0}, {i, 10 + i}, QStringLiteral("d%1").arg(i)));
            list << measures.back().get();
        }
        check(database.StoreMeasurements(list), QStringLiteral("measurements"));
        report(QStringLiteral("filed %1").arg(caseKey));
    }
    return 0;
}

bool stopAsked()
{
    pollfd input{0, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
}

// Child: the connection. Searches until a line (or the end) arrives on its input; the number of cases
// it finds never drops, since nobody deletes any.
int runSearcher(const QStringList &arguments)
{
    CFennixDatabase database;
    if (!logOn(database, arguments))
        return 3;
    int searches = 0;
    qsizetype seen = 0;
    do {
        QList<CCaseRecord> found;
        if (check(database.SearchCases({}, {}, found, 1000000), QStringLiteral("search"))) {
            if (found.size() < seen)
                report(QStringLiteral("failure search: %1 cases after %2").arg(found.size()).arg(seen));
            seen = found.size();
        }
        QList<CCaseRecord> named;
        check(database.SearchCases({CSearchCriteria(QStringLiteral("Name"), QStringLiteral("writer*"), CriteriaTextPart)}, {}, named),
              QStringLiteral("search by name"));
        ++searches;
    } while (!stopAsked());
    report(QStringLiteral("searches %1").arg(searches));
    return 0;
}

const childprocess::Registration writerRole("casedb-writer", &runWriter);
const childprocess::Registration searcherRole("casedb-searcher", &runSearcher);

class ConcurrentWritersTest : public CaseDbTest
{
protected:
    struct Output
    {
        int exitCode = -1;
        QStringList lines;
    };

    static Output finish(QProcess &process)
    {
        Output output;
        EXPECT_TRUE(process.waitForFinished(-1)) << process.errorString().toStdString();
        output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        output.lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return output;
    }

    QList<int> column(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery query(m_db->sqlDatabase());
        EXPECT_TRUE(query.prepare(sql)) << sql.toStdString();
        for (const QVariant &value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << sql.toStdString();
        QList<int> numbers;
        while (query.next())
            numbers << query.value(0).toInt();
        return numbers;
    }
};

TEST_P(ConcurrentWritersTest, WritersAndASearcherAtOnceLoseAndDuplicateNothing)
{
    const int shared = addCase(*m_db, QStringLiteral("Shared"));
    const QStringList connection = connectionArguments(m_connection);
    auto searcher = childprocess::start(QStringLiteral("casedb-searcher"), connection);
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int writer = 0; writer < kWriters; ++writer)
        writers.push_back(childprocess::start(QStringLiteral("casedb-writer"),
                                              connection + QStringList{QString::number(shared), QString::number(writer)}));
    // Every writer logged on before any files, so that they all write at once.
    for (const auto &writer : writers) {
        while (!writer->canReadLine() && writer->state() != QProcess::NotRunning)
            writer->waitForReadyRead(-1);
        ASSERT_EQ(writer->readLine().trimmed(), QByteArray("ready")) << writer->readAllStandardError().toStdString();
    }
    for (const auto &writer : writers) {
        writer->write("go\n");
        writer->waitForBytesWritten(-1);
    }

    QStringList failures;
    QList<int> filed;
    int sharedImages = 0;
    for (const auto &writer : writers) {
        const Output output = finish(*writer);
        EXPECT_EQ(output.exitCode, 0);
        for (const QString &line : output.lines) {
            if (line.startsWith(QLatin1String("filed ")))
                filed << line.mid(6).toInt();
            else if (line.startsWith(QLatin1String("shared ")))
                ++sharedImages;
            else
                failures << line;
        }
    }
    searcher->write("stop\n");
    searcher->closeWriteChannel();
    const Output searched = finish(*searcher);
    EXPECT_EQ(searched.exitCode, 0);
    int searches = 0;
    for (const QString &line : searched.lines) {
        if (line.startsWith(QLatin1String("searches ")))
            searches = line.mid(9).toInt();
        else
            failures << line;
    }

    // Nobody was refused or shown the database driver's own words.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(searches, 1);

    // Every filing stored once, each case with its two images and their measurements.
    const int filings = kWriters * kFilings;
    ASSERT_EQ(filed.size(), filings);
    EXPECT_EQ(QSet<int>(filed.cbegin(), filed.cend()).size(), filings);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM cases")).value(0), filings + 1);
    for (int caseKey : std::as_const(filed)) {
        EXPECT_EQ(column(QStringLiteral("SELECT position FROM images WHERE case_key = ? ORDER BY position"), {caseKey}),
                  (QList<int>{0, 1}))
            << "case " << caseKey;
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM measurements m JOIN images i ON i.identity = m.image_identity "
                                        "WHERE i.case_key = ?"),
                         {caseKey})
                      .value(0),
                  kMeasurements)
            << "case " << caseKey;
    }
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM measurements")).value(0), filings * kMeasurements);

    // The shared case numbers its images one after another, whoever stored them.
    EXPECT_EQ(sharedImages, kWriters * kSharedImages);
    QList<int> expected;
    for (int position = 0; position < kWriters * kSharedImages; ++position)
        expected << position;
    EXPECT_EQ(column(QStringLiteral("SELECT position FROM images WHERE case_key = ? ORDER BY position"), {shared}), expected);
}

CASEDB_DRIVERS(ConcurrentWritersTest);

} // namespace

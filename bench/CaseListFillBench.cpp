// The case search pane's views after a search with 8,500 hits (a max-hits dialog answered with a
// large number): how long the window is held up. The list makes its rows a slice at a time from the
// event loop; what counts is the longest stretch the event loop is kept from running against the
// whole fill in one go, the reference, both warmed up and run in turns (the benchgoal helper), best
// of each. The goal: at most a quarter of the fill in one go (the 50 ms that keep typing and clicking
// fluent, of the 216 ms the fill in one go took when the goal was set). The case tree's fill is timed
// too.
//
// The hits are made up (a case form of six fields, 85 projects) in a database in a temporary folder;
// no search runs.
//
//   caselistfillbench [--hits N] [--runs N]

#include "BenchGoal.h"

#include "cases/CaseListListCtrl.h"
#include "cases/CaseListTreeCtrl.h"
#include "libs/casedb/DatabaseConnection.h"
#include "libs/casedb/FennixDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr double FillGoal = 0.25;

void check(const CRetCode &result, const char *what)
{
    if (!result) {
        std::fprintf(stderr, "caselistfillbench: %s: %s\n", what, qPrintable(result.GetMessage()));
        std::exit(2);
    }
}

QList<CCaseRecord> makeHits(int count, int departmentId, const QString &departmentName)
{
    const QStringList names{QStringLiteral("Name"),     QStringLiteral("Description"), QStringLiteral("Hardness"),
                            QStringLiteral("Received"), QStringLiteral("Grade"),       QStringLiteral("Operator")};
    QList<CCaseRecord> hits;
    hits.reserve(count);
    for (int i = 0; i < count; ++i) {
        CCaseRecord record;
        record.caseKey = count - i; // newest first, as a search returns them
        record.departmentId = departmentId;
        record.departmentName = departmentName;
        record.projectId = 1 + i % 85;
        record.created = 1700000000 + qint64(count - i) * 3600;
        record.changed = record.created + 600;
        record.imageCount = i % 7;
        for (const QString &name : names) {
            CControl field;
            field.SetName(name);
            field.SetValueText(QStringLiteral("%1 %2").arg(name).arg((i * 7919) % 10007));
            record.caseFields << field;
        }
        CControl project;
        project.SetName(QStringLiteral("Name"));
        project.SetValueText(QStringLiteral("Project %1").arg(record.projectId));
        record.projectFields << project;
        hits << record;
    }
    return hits;
}

struct Fill
{
    double first = 0;   // until SetCases returns
    double longest = 0; // the longest stretch without the event loop, the first included
    double whole = 0;   // until every row is there
};

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The list's fill as the window lives it: SetCases, then the event loop, one turn at a time.
Fill slicedFill(CCaseListListCtrl &list, const QList<CCaseRecord> &hits)
{
    Fill fill;
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer stretch;
    stretch.start();
    list.SetCases(hits);
    fill.first = fill.longest = milliseconds(stretch);
    while (list.IsFilling()) {
        stretch.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        fill.longest = std::max(fill.longest, milliseconds(stretch));
    }
    fill.whole = milliseconds(whole);
    return fill;
}

// The reference: the same rows made in one go, as the list did before it filled in slices.
double wholeFill(CCaseListListCtrl &list, const QList<CCaseRecord> &hits)
{
    QElapsedTimer timer;
    timer.start();
    list.SetCases(hits);
    list.FinishFill();
    return milliseconds(timer);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int hitCount = 8500;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--hits")
            hitCount = std::atoi(argv[i + 1]);
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    QTemporaryDir folder;
    CDatabaseConnection connection;
    connection.m_strName = QStringLiteral("Bench");
    connection.m_strDriver = QStringLiteral("QSQLITE");
    connection.m_strFile = folder.filePath(QStringLiteral("bench.sqlite"));
    CFennixDatabase database;
    check(database.Open(connection, {}, CFennixDatabase::OpenMode::CreateIfEmpty), "opening");
    check(database.CreateFirstAdministrator(QStringLiteral("admin"), QStringLiteral("admin")), "administrator");
    check(database.Logon(QStringLiteral("admin"), QStringLiteral("admin")), "log-on");
    QList<CDepartment> departments;
    check(database.GetDepartments(departments), "departments");
    const QList<CCaseRecord> hits = makeHits(hitCount, departments.value(0).id, departments.value(0).name);

    CCaseListListCtrl list;
    list.SetDatabase(&database);
    list.resize(900, 600);
    list.show();
    CCaseListTreeCtrl tree;
    tree.SetDatabase(&database);
    tree.resize(300, 600);
    tree.show();

    // Both roads warmed up and run in turns; the fill's other figures are those of its best run.
    constexpr int warmups = 2;
    Fill best;
    best.longest = std::numeric_limits<double>::infinity();
    int calls = 0;
    const benchgoal::Times times = benchgoal::compare(
        runs,
        [&] {
            const Fill fill = slicedFill(list, hits);
            if (++calls > warmups && fill.longest < best.longest)
                best = fill;
            return fill.longest;
        },
        [&] { return wholeFill(list, hits); }, warmups);
    std::vector<double> treeFill;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        tree.SetResults(hits);
        treeFill.push_back(milliseconds(timer));
    }
    std::printf("%d hits, best of %d runs in turns\n", hitCount, runs);
    std::printf("  list, rows in slices of %lld: first slice %.1f ms, longest stretch %.1f ms, all rows %.1f ms\n",
                static_cast<long long>(CCaseListListCtrl::kFillSlice), best.first, best.longest, best.whole);
    std::printf("  reference, the list's rows in one go: %.1f ms\n", times.reference);
    std::printf("  case tree, in one go: %.1f ms (median)\n", median(treeFill));
    benchgoal::report(QStringLiteral("case list, %1 hits: longest hold-up of the window").arg(hitCount).toStdString(),
                      times, "the list's rows in one go", FillGoal);
    return 0;
}

#include "MeasureTestSupport.h"
#include "ScriptedPromptsGuard.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/OutlineMeasures.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

using namespace measuretest;

namespace {

// Records the measurements announced as deleted, reading each while it still exists.
class DeletionListener : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        static const platform::MessageId id = platform::MessageHub::instance().registerMessage(
            platform::messages::imageFrame::ResultWindowDeleteMeasurement);
        if (message.id != id)
            return 0;
        const CMeasure *measure = message.wParam.object<CMeasure>();
        announced << (measure ? measure->GetName() : QStringLiteral("<gone>"));
        return 0;
    }
    QStringList announced;
};

class ResultsWindow : public ::testing::Test
{
protected:
    std::unique_ptr<CDistanceMeasure> distance(const QString &name, int pixels, int field = 1)
    {
        auto m = std::make_unique<CDistanceMeasure>(&image, 0, 10);
        drag(*m, {{0, 0}, {pixels, 0}});
        m->SetName(name);
        m->m_nFieldNumber = field;
        return m;
    }

    // The objects of plane 3 of a 200 x 100 image of 2 µm pixels: a block of 20 x 10 pixels and one of
    // 10 x 10 (800 and 400 µm², perimeters 120 and 80 µm), with the features asked for.
    std::unique_ptr<CBitplaneObjectMeasure> objects(int field, std::initializer_list<int> features)
    {
        std::vector<std::uint16_t> words(200 * 100, 0);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if ((x >= 10 && x < 30 && y >= 10 && y < 20) || (x >= 100 && x < 110 && y >= 50 && y < 60))
                    words[std::size_t(y * 200 + x)] = 0x4;
        CBitplaneObjectMeasureSettings settings;
        for (int feature : features)
            settings.m_bCalculate[std::size_t(feature)] = 1;
        auto m = std::make_unique<CBitplaneObjectMeasure>(&blocks, 0, settings);
        EXPECT_EQ(m->DoLabelImage(2, &blocks, words.data(), QRect(0, 0, 200, 100), 0.0), 1);
        m->SetName(QStringLiteral("Grains"));
        m->m_nFieldNumber = field;
        return m;
    }

    // The export windows so far, oldest first.
    QList<CInteractiveSheetWnd *> exports() const { return window.findChildren<CInteractiveSheetWnd *>(); }

    // Asks for the export as a routine's step does.
    CInteractiveSheetWnd *exportResults()
    {
        static const platform::MessageId exportToExcel =
            platform::MessageHub::instance().registerMessage(platform::messages::resultsWindow::ExportToExcel);
        EXPECT_EQ(platform::MessageHub::instance().send(window.handle(), exportToExcel), 1);
        return exports().isEmpty() ? nullptr : exports().last();
    }

    // The texts of the objects' table, row by row.
    QStringList objectTexts() const
    {
        QStringList rows;
        const QTableWidget *table = window.GetObjectsTable();
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << (table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    LibraryDefaults defaults;
    CImageInfo image = calibratedImage(400, 400, QStringLiteral("\u00B5m"), 1.0);
    CImageInfo blocks = calibratedImage(200, 100, QStringLiteral("\u00B5m"), 2.0);
    CMeasureDataXTPFrameWnd window;
};

TEST_F(ResultsWindow, RowsAreKeptByIdentity)
{
    auto d1 = distance(QStringLiteral("D1"), 10);
    window.AddResult(d1.get());
    window.AddResult(nullptr);
    ASSERT_EQ(window.GetResultCount(), 1);
    EXPECT_NE(window.GetResult(0), d1.get()); // the window keeps its own copy
    EXPECT_EQ(window.GetResultsTable()->item(0, 0)->text(), QStringLiteral("D1"));
    EXPECT_EQ(window.GetResultsTable()->item(0, 2)->text(), QStringLiteral("10.00"));
    EXPECT_EQ(window.GetResultsTable()->item(0, 3)->text(), QStringLiteral("\u00B5m"));

    // Measured anew and finished again: the same row changes.
    d1->Clear();
    drag(*d1, {{0, 0}, {0, 30}});
    window.AddResult(d1.get());
    ASSERT_EQ(window.GetResultCount(), 1);
    EXPECT_EQ(window.GetResultsTable()->item(0, 2)->text(), QStringLiteral("30.00"));

    EXPECT_EQ(window.DeleteResult(d1.get()), 1);
    EXPECT_EQ(window.DeleteResult(d1.get()), 0);
    EXPECT_EQ(window.GetResultsTable()->rowCount(), 0);
}

TEST_F(ResultsWindow, StatisticsPoolEqualQuantitiesOfOneKind)
{
    for (int pixels : {10, 20, 30, 40})
        window.AddResult(distance(QStringLiteral("D"), pixels).get());
    CAreaMeasure area(&image, 0);
    drag(area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    window.AddResult(&area);

    const auto rows = window.GetStatistics();
    ASSERT_EQ(rows.size(), 3u); // length, area, perimeter
    EXPECT_EQ(rows[0].kind, QStringLiteral("Distance"));
    EXPECT_EQ(rows[0].quantity, QStringLiteral("Length"));
    EXPECT_EQ(rows[0].statistics.count, 4);
    EXPECT_DOUBLE_EQ(rows[0].statistics.mean, 25.0);
    EXPECT_NEAR(rows[0].statistics.standardDeviation, std::sqrt(500.0 / 3.0), 1e-12);
    EXPECT_DOUBLE_EQ(rows[0].statistics.minimum, 10.0);
    EXPECT_DOUBLE_EQ(rows[0].statistics.maximum, 40.0);
    EXPECT_EQ(rows[1].kind, QStringLiteral("Area"));
    EXPECT_EQ(rows[1].quantity, QStringLiteral("Area"));
    EXPECT_EQ(rows[1].unit, QStringLiteral("\u00B5m\u00B2"));
    EXPECT_EQ(rows[1].statistics.count, 1);
    EXPECT_TRUE(std::isnan(rows[1].statistics.standardDeviation)); // no spread of one value

    auto *view = qobject_cast<QTableWidget *>(window.GetStatatisticsWnd());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->item(0, 0)->text(), QStringLiteral("Distance"));
    EXPECT_EQ(view->item(0, 1)->text(), QStringLiteral("Length"));
    EXPECT_EQ(view->item(0, 3)->text(), QStringLiteral("4"));
    EXPECT_EQ(view->item(0, 4)->text(), QStringLiteral("25.00"));
    EXPECT_EQ(view->item(0, 6)->text(), QStringLiteral("10.00"));
    EXPECT_EQ(view->item(0, 7)->text(), QStringLiteral("40.00"));
    EXPECT_EQ(view->item(1, 5)->text(), QStringLiteral("-"));
}

TEST_F(ResultsWindow, StatisticsKeepKindsOfTheSameQuantityApart)
{
    // Three distances of 50, 100 and 150 µm and a curve of 500 µm are two lengths, not four.
    for (int pixels : {50, 100, 150})
        window.AddResult(distance(QStringLiteral("D"), pixels).get());
    CCurveMeasure curve(&image, 0);
    drag(curve, {{0, 0}, {300, 0}, {300, 200}});
    ASSERT_DOUBLE_EQ(curve.GetValue(curve.GetMainValueType()), 500.0);
    window.AddResult(&curve);

    struct Expected
    {
        const char *kind;
        int count;
        double mean;
    };
    const Expected expected[] = {{"Distance", 3, 100.0}, {"Curve", 1, 500.0}};
    const auto rows = window.GetStatistics();
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(rows[i].kind, QString::fromLatin1(expected[i].kind));
        EXPECT_EQ(rows[i].quantity, QStringLiteral("Length"));
        EXPECT_EQ(rows[i].statistics.count, expected[i].count);
        EXPECT_DOUBLE_EQ(rows[i].statistics.mean, expected[i].mean);
    }
}

TEST_F(ResultsWindow, RowsAndStatisticsFollowTheReportUnitAndDecimals)
{
    window.AddResult(distance(QStringLiteral("D1"), 1250).get()); // 1250 µm
    window.AddResult(distance(QStringLiteral("D2"), 260).get());
    auto *view = qobject_cast<QTableWidget *>(window.GetStatatisticsWnd());
    ASSERT_TRUE(view);
    EXPECT_EQ(window.GetResultsTable()->item(0, 2)->text(), QStringLiteral("1250.00"));

    // Millimetres with three decimals: the rows already there, and the statistics, alike.
    BrevmoorDLL_SetUnit(1, 3);
    EXPECT_EQ(window.GetResultsTable()->item(0, 2)->text(), QStringLiteral("1.250"));
    EXPECT_EQ(window.GetResultsTable()->item(0, 3)->text(), QStringLiteral("mm"));
    EXPECT_EQ(window.GetResultsTable()->item(1, 2)->text(), QStringLiteral("0.260"));
    EXPECT_EQ(view->item(0, 2)->text(), QStringLiteral("mm"));
    EXPECT_EQ(view->item(0, 4)->text(), QStringLiteral("0.755"));

    // Only the decimals change.
    BrevmoorDLL_SetUnit(1, 1);
    EXPECT_EQ(window.GetResultsTable()->item(1, 2)->text(), QStringLiteral("0.3"));
    EXPECT_EQ(view->item(0, 4)->text(), QStringLiteral("0.8"));

    // A window that is gone is not told.
    {
        CMeasureDataXTPFrameWnd other;
        other.AddResult(distance(QStringLiteral("D3"), 10).get());
    }
    BrevmoorDLL_SetUnit(-1, 2);
    EXPECT_EQ(window.GetResultsTable()->item(0, 2)->text(), QStringLiteral("1250.00"));
}

TEST(MeasurementStatistics, SkipsValuesThatAreNotNumbers)
{
    const auto empty = MeasurementStatistics::of({});
    EXPECT_EQ(empty.count, 0);
    EXPECT_TRUE(std::isnan(empty.mean));
    const auto some = MeasurementStatistics::of({2.0, std::nan(""), 4.0});
    EXPECT_EQ(some.count, 2);
    EXPECT_DOUBLE_EQ(some.mean, 3.0);
    EXPECT_DOUBLE_EQ(some.standardDeviation, std::sqrt(2.0));
    // Large offsets do not cost precision.
    const auto offset = MeasurementStatistics::of({1e9 + 1, 1e9 + 2, 1e9 + 3});
    EXPECT_DOUBLE_EQ(offset.standardDeviation, 1.0);
}

TEST_F(ResultsWindow, FieldsAndAllRowsAreDeleted)
{
    window.AddResult(distance(QStringLiteral("D1"), 10, 1).get());
    window.AddResult(distance(QStringLiteral("D2"), 10, 2).get());
    window.AddResult(distance(QStringLiteral("D3"), 10, 2).get());
    EXPECT_EQ(window.DeleteResults(QStringLiteral("routine-id"), 2), 2);
    ASSERT_EQ(window.GetResultCount(), 1);
    EXPECT_EQ(window.GetResult(0)->GetName(), QStringLiteral("D1"));

    static const platform::MessageId deleteAll =
        platform::MessageHub::instance().registerMessage(platform::messages::resultsWindow::DeleteAll);
    platform::MessageHub::instance().send(window.handle(), deleteAll);
    EXPECT_EQ(window.GetResultCount(), 0);
    EXPECT_TRUE(window.GetStatistics().empty());
}

TEST_F(ResultsWindow, DeletedRowsAreAnnouncedFirst)
{
    DeletionListener listener;
    window.SetNotifyWindow(listener.handle());
    for (const char *name : {"D1", "D2", "D3"})
        window.AddResult(distance(QString::fromLatin1(name), 10).get());
    QTableWidget *table = window.GetResultsTable();
    table->selectionModel()->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.DeleteSelectedResults();
    EXPECT_EQ(listener.announced, (QStringList{QStringLiteral("D1"), QStringLiteral("D3")}));
    ASSERT_EQ(window.GetResultCount(), 1);
    EXPECT_EQ(window.GetResult(0)->GetName(), QStringLiteral("D2"));
}

// An export fills its worksheet unmodified: the results window still holds every value. The next
// export fills the same window again, unless it is modified: changed by the operator, or left the only
// holder of results removed since and not saved. Such a window keeps what it holds (and asks before it
// closes); the export opens a new one.
TEST_F(ResultsWindow, AnExportNeverOverwritesAWorksheetThatHoldsSomethingNotSaved)
{
    ScriptedPromptsGuard prompts;
    const auto holds = [](CInteractiveSheetWnd *shown, const QString &name) {
        for (const auto &[place, value] : shown->GetSheet().GetCells())
            if (value == name)
                return true;
        return false;
    };
    auto d1 = distance(QStringLiteral("D1"), 10);
    window.AddResult(d1.get());
    CInteractiveSheetWnd *first = exportResults();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->GetSheet().IsModified()) << "filled, not changed";
    EXPECT_FALSE(first->windowTitle().contains(QLatin1Char('*')));

    auto d2 = distance(QStringLiteral("D2"), 20);
    window.AddResult(d2.get());
    EXPECT_EQ(exportResults(), first) << "nothing in it is lost: filled again";
    EXPECT_TRUE(holds(first, QStringLiteral("D2")));

    // The operator writes a note into the sheet; the next export leaves it there.
    first->GetSheet().SetCell(0, 8, QStringLiteral("checked by AB"));
    window.AddResult(distance(QStringLiteral("D3"), 30).get());
    CInteractiveSheetWnd *second = exportResults();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->GetSheet().GetCell(0, 8), QVariant(QStringLiteral("checked by AB")));
    EXPECT_FALSE(holds(first, QStringLiteral("D3")));
    EXPECT_TRUE(holds(second, QStringLiteral("D3")));
    EXPECT_FALSE(second->GetSheet().IsModified());

    // A result removed: the export not saved holds it alone now.
    ASSERT_EQ(window.DeleteResult(d1.get()), 1);
    EXPECT_TRUE(second->GetSheet().IsModified());
    CInteractiveSheetWnd *third = exportResults();
    ASSERT_NE(third, second);
    EXPECT_TRUE(holds(second, QStringLiteral("D1")));
    EXPECT_FALSE(holds(third, QStringLiteral("D1")));

    // Saved, it holds nothing that would be lost: removing a result leaves it unmodified, and the next
    // export fills it again.
    QTemporaryDir folder;
    prompts.expectSaveFile(QDir(folder.path()).filePath(QStringLiteral("results.xlsx")));
    ASSERT_TRUE(third->SaveAs());
    ASSERT_EQ(window.DeleteResult(d2.get()), 1);
    EXPECT_FALSE(third->GetSheet().IsModified());
    EXPECT_EQ(exportResults(), third);
    EXPECT_FALSE(holds(third, QStringLiteral("D2")));
    EXPECT_EQ(exports().size(), 3);
}

// A result added appends its objects' rows; the rows before it stay as they are unless it brings a
// column of its own. The statistics per field pool each field and all of them.
TEST_F(ResultsWindow, AnAddedResultAppendsItsObjectsRows)
{
    constexpr int area = 0, perimeter = 16;
    const auto shown = [](double value) { return QLocale().toString(value, 'f', BrevmoorDLL_GetDecimals()); };
    window.AddResult(objects(1, {area}).get());
    QTableWidget *table = window.GetObjectsTable();
    ASSERT_EQ(table->rowCount(), 2);
    table->item(0, 0)->setData(Qt::UserRole, 1); // a mark a rebuilt row would not have
    window.AddResult(objects(2, {area}).get());
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 0)->data(Qt::UserRole), QVariant(1)) << "the first result's rows were made anew";
    EXPECT_EQ(objectTexts(), (QStringList{"Grains|1||1|" + shown(800), "Grains|1||2|" + shown(400),
                                          "Grains|2||1|" + shown(800), "Grains|2||2|" + shown(400)}));

    // A new column: every row gets it.
    window.AddResult(objects(3, {area, perimeter}).get());
    ASSERT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->horizontalHeaderItem(5)->text(), QStringLiteral("Perimeter (\u00B5m)"));
    const QStringList appended = objectTexts();
    ASSERT_EQ(appended.size(), 6);
    EXPECT_EQ(appended[0], "Grains|1||1|" + shown(800) + "|");
    EXPECT_TRUE(appended[4].startsWith("Grains|3||1|" + shown(800) + "|")) << appended[4].toStdString();
    window.RefreshResults(); // every row made anew
    EXPECT_EQ(objectTexts(), appended);

    QStringList statistics;
    for (const auto &row : window.GetFieldStatistics())
        statistics << QStringLiteral("%1 %2 %3").arg(row.field).arg(row.quantity).arg(row.statistics.count);
    EXPECT_EQ(statistics, (QStringList{"1 Area 2", "2 Area 2", "3 Area 2", "3 Perimeter 2", "0 Area 6", "0 Perimeter 2"}));
    EXPECT_DOUBLE_EQ(window.GetFieldStatistics()[4].statistics.mean, 600.0);
}

} // namespace

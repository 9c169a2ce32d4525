#include "MeasureTestSupport.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/OutlineMeasures.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableWidget>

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

    LibraryDefaults defaults;
    CImageInfo image = calibratedImage(400, 400, QStringLiteral("\u00B5m"), 1.0);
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

} // namespace

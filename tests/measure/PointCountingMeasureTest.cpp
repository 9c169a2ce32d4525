#include "MeasureDocFixture.h"

#include "measure/PointCountingMeasure.h"
#include "platform/Archive.h"
#include "platform/RegisteredMessages.h"

using namespace measuredoctest;

namespace {

CPointCountingSettings gridOf(int n, int autoEnable = 0)
{
    CPointCountingSettings settings;
    settings.SetGridType(n);
    settings.SetAutoEnable(autoEnable);
    return settings;
}

// Counts the "CmdCompleted" messages a routine window gets.
class RoutineWindow : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        static const platform::MessageId completed =
            platform::MessageHub::instance().registerMessage(platform::messages::stepList::CmdCompleted);
        if (message.id == completed)
            ++completions;
        return 0;
    }
    int completions = 0;
};

TEST(PointCountingMeasure, PointsLieOnTheCentredSquare)
{
    CImageInfo image;
    image.InitImage(768, 576, 0);
    const CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(10));
    EXPECT_EQ(count.GetPointPosition(1, 1), QPoint(148, 52));
    EXPECT_EQ(count.GetPointPosition(10, 10), QPoint(619, 523));
    EXPECT_EQ(count.GetGridSize(), 100);
}

TEST(PointCountingMeasure, ClicksCycleTheNearestPoint)
{
    CImageInfo image;
    image.InitImage(768, 576, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(10));
    const auto click = [&count](QPoint p) { count.DoLButtonDown(MouseLeftButton, p, nullptr, 1.0, 0, 0); };
    click({150, 50});
    EXPECT_EQ(count.GetPointState(1, 1), CPointCountingMeasure::WholeHit);
    click({150, 50});
    EXPECT_EQ(count.GetPointState(1, 1), CPointCountingMeasure::HalfHit);
    click({150, 50});
    EXPECT_EQ(count.GetPointState(1, 1), CPointCountingMeasure::NoHit);
    click({0, 575}); // outside the array: the nearest edge point
    EXPECT_EQ(count.GetPointState(1, 10), CPointCountingMeasure::WholeHit);
    click({767, 0});
    EXPECT_EQ(count.GetPointState(10, 1), CPointCountingMeasure::WholeHit);
}

TEST(PointCountingMeasure, ValuesOfTheWorkedExample)
{
    QLocale::setDefault(QLocale::c());
    CImageInfo image;
    image.InitImage(400, 400, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(4));
    const auto clickPoint = [&count](int u, int v, int times) {
        for (int i = 0; i < times; ++i)
            count.DoLButtonDown(MouseLeftButton, count.GetPointPosition(u, v), nullptr, 1.0, 0, 0);
    };
    for (int i = 0; i < 8; ++i)
        clickPoint(i % 4 + 1, i / 4 + 1, 1); // whole hits
    for (int i = 0; i < 3; ++i)
        clickPoint(i + 1, 4, 2); // half hits
    EXPECT_DOUBLE_EQ(count.GetWholePoints(), 8.0);
    EXPECT_DOUBLE_EQ(count.GetHalfPoints(), 1.5);
    EXPECT_DOUBLE_EQ(count.GetNoOfObjects(), 9.5);
    EXPECT_DOUBLE_EQ(count.GetAreaFraction(), 59.375);
    EXPECT_EQ(count.GetFormatedValue(ValuePointFraction), QStringLiteral("59.38 %"));
    EXPECT_EQ(count.GetReportUnit(ValuePointFraction), QStringLiteral("%"));
    EXPECT_EQ(count.GetFormatedValue(ValuePointTotal), QStringLiteral("9.5"));
    EXPECT_EQ(count.GetFormatedValue(ValuePointGrid), QStringLiteral("16"));
    EXPECT_EQ(count.GetStatusBarString(), QStringLiteral("Total count: 9.5"));
    EXPECT_EQ(count.GetMeasureType(), QStringLiteral("Point count"));
    EXPECT_EQ(count.GetMeasureCode(), 7);
    EXPECT_TRUE(count.IsMultiFrameMeasure());
    EXPECT_FALSE(count.HitTextBox({0, 0}, 0, 0, 1.0));
}

TEST(PointCountingMeasure, HitsFromTheBitplanesHalfHitsWinning)
{
    CImageInfo image;
    image.InitImage(400, 400, 0);
    CBitplaneBuffer bitplanes(400, 400);
    CPointCountingSettings settings = gridOf(4, 1);
    settings.SetWholeCountBitplane(0);
    settings.SetHalfCountBitplane(1);
    // Probe the positions first, then mark planes at them.
    const CPointCountingMeasure probe(&image, nullptr, nullptr, {}, gridOf(4));
    bitplanes.SetBitplaneValue(probe.GetPointPosition(1, 1).x(), probe.GetPointPosition(1, 1).y(), 0x1, true);
    bitplanes.SetBitplaneValue(probe.GetPointPosition(2, 1).x(), probe.GetPointPosition(2, 1).y(), 0x3, true);
    bitplanes.SetBitplaneValue(probe.GetPointPosition(4, 4).x(), probe.GetPointPosition(4, 4).y(), 0x2, true);
    const CPointCountingMeasure count(&image, &bitplanes, nullptr, {}, settings); // automatic start
    EXPECT_EQ(count.GetPointState(1, 1), CPointCountingMeasure::WholeHit);
    EXPECT_EQ(count.GetPointState(2, 1), CPointCountingMeasure::HalfHit);
    EXPECT_EQ(count.GetPointState(4, 4), CPointCountingMeasure::HalfHit);
    EXPECT_EQ(count.GetPointState(3, 3), CPointCountingMeasure::NoHit);
}

TEST(PointCountingMeasure, TheRoutineLearnsOfTheEndOnce)
{
    RoutineWindow routine;
    CImageInfo image;
    image.InitImage(100, 100, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, routine.handle(), gridOf(5));
    EXPECT_EQ(count.DoRButtonDown(MouseRightButton, {0, 0}, nullptr, 1.0, 0, 0), 0);
    EXPECT_TRUE(count.IsFinished());
    count.SetReady();
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(routine.completions, 1);
}

TEST(PointCountingMeasure, RecordRoundTripAndDamagedRecords)
{
    CImageInfo image;
    image.InitImage(300, 300, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(8));
    count.DoLButtonDown(MouseLeftButton, count.GetPointPosition(3, 4), nullptr, 1.0, 0, 0);
    QByteArray bytes;
    ASSERT_TRUE(platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) { archive.writeObject(&count); }));
    std::unique_ptr<CMeasure> loaded;
    ASSERT_TRUE(platform::readArchiveBytes(bytes, [&](platform::Archive &archive) {
        loaded.reset(archive.readObject<CMeasure>());
    }));
    auto *copy = dynamic_cast<CPointCountingMeasure *>(loaded.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetGridType(), 8);
    EXPECT_EQ(copy->GetPointState(3, 4), CPointCountingMeasure::WholeHit);
    EXPECT_DOUBLE_EQ(copy->GetNoOfObjects(), 1.0);

    // The record ends with version, finished flag, grid size and 400 states.
    const qsizetype states = bytes.size() - 400 * 4;
    QByteArray badGrid = bytes;
    badGrid[states - 4] = 7; // a grid size not offered
    EXPECT_FALSE(platform::readArchiveBytes(badGrid, [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
    QByteArray badState = bytes;
    badState[states] = 3;
    EXPECT_FALSE(platform::readArchiveBytes(badState, [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
    EXPECT_FALSE(platform::readArchiveBytes(bytes.left(bytes.size() - 1), [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
}

TEST_F(MeasureDocTest, PointCountingCommand)
{
    EXPECT_TRUE(update(41042).enabled);
    command(41042);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolPointCounting);
    ASSERT_EQ(measureCount(), 1);
    auto *count = dynamic_cast<CPointCountingMeasure *>(measure(0));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetName(), QStringLiteral("PC1"));
    EXPECT_EQ(results().GetResultCount(), 1); // filed at once
    click(count->GetPointPosition(1, 1));
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValuePointTotal), 1.0);
    EXPECT_TRUE(update(41042).checked);
    command(41042);
    EXPECT_TRUE(count->IsFinished());
    EXPECT_EQ(doc.GetTool(), 0);
    // Point counts stay when only single-frame measurements are removed.
    doc.RemoveMeasures(false);
    EXPECT_EQ(measureCount(), 1);
}

} // namespace

/*
 * Checks counting by a square grid of points laid over a picture, first on the measurement alone
 * and then through document, menu command and dialog. A click changes the state of the nearest
 * point; from the states come the total and the area fraction, which go on to the dialog, the
 * results table and the export. Points can also be marked from bitplanes, provided these were
 * thresholded on the same image. The later tests share program-wide settings, which have to be in
 * place before a count starts. The end of a count reaches a routine window once the message hub is
 * run.
 */
#include "HexFixtures.h"
#include "MeasureDocFixture.h"

#include "libs/measures/InteractiveSheet.h"
#include "measure/PointCountDlg.h"
#include "measure/PointCountingMeasure.h"
#include "platform/Archive.h"
#include "platform/CommandRouter.h"
#include "platform/RegisteredMessages.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace measuredoctest;

namespace {

// Settings for n x n points. Detection from the bitplanes is off unless asked for, so a count
// starts without hits whatever planes there are.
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
        // The id is asked of the hub by name and kept in a static, so the registration is done
        // once for all windows of this class.
        static const platform::MessageId completed =
            platform::MessageHub::instance().registerMessage(platform::messages::stepList::CmdCompleted);
        if (message.id == completed)
            ++completions;
        return 0;
    }
    // Grows while the hub delivers messages, so a test has to run the hub before reading it.
    int completions = 0;
};

TEST(PointCountingMeasure, PointsLieOnTheCentredSquare)
{
    // The grid fits a square with the shorter side, 576, centred in the width: its left edge is at
    // (768 - 576) / 2 = 96. Ten points divide the side into eleven parts of 52.36. The first point
    // is at 96 + 52.36 = 148.36 and 52.36, cut to (148, 52); the last is at 619.6 and 523.6, cut
    // to (619, 523).
    CImageInfo image;
    image.InitImage(768, 576, 0);
    const CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(10));
    EXPECT_EQ(count.GetPointPosition(1, 1), QPoint(148, 52));
    EXPECT_EQ(count.GetPointPosition(10, 10), QPoint(619, 523));
    // The grid size is the number of points, 10 x 10, whereas the grid type is the number along
    // one side.
    EXPECT_EQ(count.GetGridSize(), 100);
}

// The states follow each other as no hit, whole hit, half hit and no hit again. A click need not
// meet a point exactly: (150, 50) counts for the one at (148, 52).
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
    // The first index is the column and the second the row, both from 1. The lower left corner
    // therefore belongs to point (1, 10), and the upper right one to (10, 1).
    click({0, 575}); // outside the array: the nearest edge point
    EXPECT_EQ(count.GetPointState(1, 10), CPointCountingMeasure::WholeHit);
    click({767, 0});
    EXPECT_EQ(count.GetPointState(10, 1), CPointCountingMeasure::WholeHit);
}

TEST(PointCountingMeasure, ValuesOfTheWorkedExample)
{
    // The texts compared below have a decimal point, so the default locale is fixed to C. This
    // applies to the whole process.
    QLocale::setDefault(QLocale::c());
    CImageInfo image;
    image.InitImage(400, 400, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, {}, gridOf(4));
    const auto clickPoint = [&count](int u, int v, int times) {
        for (int i = 0; i < times; ++i)
            count.DoLButtonDown(MouseLeftButton, count.GetPointPosition(u, v), nullptr, 1.0, 0, 0);
    };
    // i runs through the points row by row: 0 to 3 give columns 1 to 4 of row 1, 4 to 7 those of
    // row 2.
    for (int i = 0; i < 8; ++i)
        clickPoint(i % 4 + 1, i / 4 + 1, 1); // whole hits
    for (int i = 0; i < 3; ++i)
        clickPoint(i + 1, 4, 2); // half hits
    EXPECT_DOUBLE_EQ(count.GetWholePoints(), 8.0);
    // The half points are already weighted: three half hits give 3 x 0.5 = 1.5. The total is 8 +
    // 1.5 = 9.5, and 9.5 of 16 points are 59.375 %, shown with two decimals as 59.38 %.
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
    // The settings take plane numbers, while SetBitplaneValue below takes bit masks: plane 0 is
    // 0x1, plane 1 is 0x2, and 0x3 sets both.
    settings.SetWholeCountBitplane(0);
    settings.SetHalfCountBitplane(1);
    // Probe the positions first, then mark planes at them, as thresholded on this image.
    const CPointCountingMeasure probe(&image, nullptr, nullptr, {}, gridOf(4));
    bitplanes.SetBitplaneValue(probe.GetPointPosition(1, 1).x(), probe.GetPointPosition(1, 1).y(), 0x1, true);
    bitplanes.SetBitplaneValue(probe.GetPointPosition(2, 1).x(), probe.GetPointPosition(2, 1).y(), 0x3, true);
    bitplanes.SetBitplaneValue(probe.GetPointPosition(4, 4).x(), probe.GetPointPosition(4, 4).y(), 0x2, true);
    // The planes have to carry the id of this image before the count is constructed, because
    // detection runs during construction and passes over planes of another image.
    bitplanes.SetThresholdedImageID(image.GetImageID());
    const CPointCountingMeasure count(&image, &bitplanes, nullptr, {}, settings); // automatic start
    EXPECT_EQ(count.GetPointState(1, 1), CPointCountingMeasure::WholeHit);
    EXPECT_EQ(count.GetPointState(2, 1), CPointCountingMeasure::HalfHit);
    EXPECT_EQ(count.GetPointState(4, 4), CPointCountingMeasure::HalfHit);
    EXPECT_EQ(count.GetPointState(3, 3), CPointCountingMeasure::NoHit);
    EXPECT_FALSE(count.PlanesAreOfAnotherImage());

    // The same planes, thresholded on another image (or on none), mark nothing on this one.
    for (const QString &thresholdedOn : {CImageInfo().GetImageID(), QString()}) {
        // A newly made CImageInfo supplies the id of another image, and the null string stands for
        // none. The marked pixels stay as they were, so the id alone makes the difference.
        bitplanes.SetThresholdedImageID(thresholdedOn);
        const CPointCountingMeasure other(&image, &bitplanes, nullptr, {}, settings);
        EXPECT_DOUBLE_EQ(other.GetNoOfObjects(), 0.0);
        EXPECT_TRUE(other.PlanesAreOfAnotherImage());
    }
}

TEST(PointCountingMeasure, TheRoutineLearnsOfTheEndOnce)
{
    RoutineWindow routine;
    CImageInfo image;
    image.InitImage(100, 100, 0);
    CPointCountingMeasure count(&image, nullptr, nullptr, routine.handle(), gridOf(5));
    // The right click already finishes the count. The SetReady that follows is a second end and
    // must not send a second message.
    EXPECT_EQ(count.DoRButtonDown(MouseRightButton, {0, 0}, nullptr, 1.0, 0, 0), 0);
    EXPECT_TRUE(count.IsFinished());
    count.SetReady();
    // The message waits in the hub until it is run, so the counter is read after this call.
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
    // The object is written and read through the archive's object calls. Reading asks for the base
    // class CMeasure, and the cast below shows that the record brings back the right derived
    // class.
    ASSERT_TRUE(platform::writeArchiveBytes(&bytes, [&](platform::Archive &archive) { archive.writeObject(&count); }));
    std::unique_ptr<CMeasure> loaded;
    ASSERT_TRUE(platform::readArchiveBytes(bytes, [&](platform::Archive &archive) {
        // readObject hands over a raw pointer, which the unique_ptr takes into its ownership.
        loaded.reset(archive.readObject<CMeasure>());
    }));
    auto *copy = dynamic_cast<CPointCountingMeasure *>(loaded.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetGridType(), 8);
    EXPECT_EQ(copy->GetPointState(3, 4), CPointCountingMeasure::WholeHit);
    EXPECT_DOUBLE_EQ(copy->GetNoOfObjects(), 1.0);

    // The record ends with version, finished flag, grid size and 400 states.
    const qsizetype states = bytes.size() - 400 * 4;
    // The record has room for 400 states of four bytes whatever the grid, here 8 x 8. The grid
    // size lies in the four bytes before them with its low byte first, so overwriting that byte
    // turns 8 into 7.
    QByteArray badGrid = bytes;
    badGrid[states - 4] = 7; // a grid size not offered
    EXPECT_FALSE(platform::readArchiveBytes(badGrid, [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
    QByteArray badState = bytes;
    // The first state becomes 3, which is none of the three states a point can have.
    badState[states] = 3;
    EXPECT_FALSE(platform::readArchiveBytes(badState, [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
    // With one byte missing, the last state is incomplete and the read has to fail.
    EXPECT_FALSE(platform::readArchiveBytes(bytes.left(bytes.size() - 1), [](platform::Archive &archive) {
        delete archive.readObject<CMeasure>();
    }));
}

// A point count's record as the program writes it (tests/data/records/README.md): read, it is the
// count it was; written again, the same bytes; cut short anywhere, refused.
TEST(PointCountingMeasure, GoldenRecordReadsAndWritesBackUnchanged)
{
    const QByteArray golden = testenv::hexFixture(QStringLiteral("records/pointcounting.hex"));
    // Reads one object and demands that nothing follows it. The exception thrown for leftover
    // bytes makes readArchiveBytes return false, just as a damaged record does.
    const auto read = [](const QByteArray &bytes, std::unique_ptr<CMeasure> &loaded) {
        return platform::readArchiveBytes(bytes, [&](platform::Archive &archive) {
            loaded.reset(archive.readObject<CMeasure>());
            if (!archive.atEnd())
                throw platform::ArchiveException(platform::ArchiveException::Kind::generic, QStringLiteral("bytes left"));
        });
    };
    std::unique_ptr<CMeasure> loaded;
    ASSERT_TRUE(read(golden, loaded));
    auto *count = dynamic_cast<CPointCountingMeasure *>(loaded.get());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->GetName(), QStringLiteral("Points"));
    EXPECT_EQ(count->m_nFieldNumber, 2);
    EXPECT_EQ(count->GetGridType(), 8);
    EXPECT_TRUE(count->IsFinished());
    // All 64 points are compared, so a hit read into the wrong place is noticed as well as a
    // missing one.
    for (int u = 1; u <= 8; ++u) {
        for (int v = 1; v <= 8; ++v) {
            const int expected = u == 3 && v == 4   ? CPointCountingMeasure::WholeHit
                                 : u == 5 && v == 6 ? CPointCountingMeasure::HalfHit
                                 : u == 8 && v == 1 ? CPointCountingMeasure::WholeHit
                                                    : CPointCountingMeasure::NoHit;
            EXPECT_EQ(count->GetPointState(u, v), expected) << u << "," << v;
        }
    }
    QByteArray written;
    ASSERT_TRUE(platform::writeArchiveBytes(&written, [&](platform::Archive &archive) { archive.writeObject(count); }));
    // Compared as hex text, so that a failure prints the differing bytes in readable form.
    EXPECT_EQ(written.toHex(' ').toStdString(), golden.toHex(' ').toStdString());
    // The lengths run from 0 to one less than the full size, so the empty record is tried too.
    for (qsizetype length = 0; length < golden.size(); ++length) {
        std::unique_ptr<CMeasure> cut;
        EXPECT_FALSE(read(golden.left(length), cut)) << length;
    }
}

// The same command starts a count and, given again, finishes it. The menu item is shown as checked
// while the count runs.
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
    // A click files the changed value in the existing result without any further step.
    EXPECT_DOUBLE_EQ(results().GetResult(0)->GetValue(ValuePointTotal), 1.0);
    EXPECT_TRUE(update(41042).checked);
    command(41042);
    EXPECT_TRUE(count->IsFinished());
    EXPECT_EQ(doc.GetTool(), 0);
    // Point counts stay when only single-frame measurements are removed.
    doc.RemoveMeasures(false);
    // This agrees with IsMultiFrameMeasure being true for a point count.
    EXPECT_EQ(measureCount(), 1);
}

// Point counts started from the menu command with the program-wide settings, clicked in the view and
// finished in the count dialog.
class PointCountRoad : public MeasureDocTest
{
protected:
    // The properties have to exist before the settings in them can be reached. Detection is off,
    // so a new count starts empty, but the planes are named for the test that presses the
    // detection button.
    PointCountRoad()
    {
        app.SetProperties(std::make_unique<CLumaxisProperties>());
        CPointCountingSettings &settings = GetAppProperties()->m_PointCountingSettings;
        settings.SetAutoEnable(0);
        settings.SetWholeCountBitplane(0);
        settings.SetHalfCountBitplane(1);
    }
    ~PointCountRoad() override
    {
        // Without a running event loop, widgets given to deleteLater would remain. Their deletion
        // is carried out here, while the properties still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.SetProperties(nullptr);
    }

    // A new count of N x N points through the command, as the menu gives it.
    CPointCountingMeasure *startCount(int n)
    {
        // The grid is set before the command because the new count takes it from the program-wide
        // settings.
        GetAppProperties()->m_PointCountingSettings.SetGridType(n);
        EXPECT_TRUE(router.execute(41042));
        EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolPointCounting);
        // Null if the current measurement is not a point count; the callers assert on it.
        return dynamic_cast<CPointCountingMeasure *>(doc.GetCurrentMeasure());
    }
    // Whole hits on the first `hits` points, row by row.
    void clickHits(CPointCountingMeasure *count, int hits)
    {
        // With n = 10, i = 11 gives column 11 % 10 + 1 = 2 and row 11 / 10 + 1 = 2. The count has
        // to be fresh, as a click on a whole hit would make it a half one, and hits must not
        // exceed n x n.
        const int n = count->GetGridType();
        for (int i = 0; i < hits; ++i)
            click(count->GetPointPosition(i % n + 1, i / n + 1));
    }
    static QString field(CPointCountDlg *dialog, const char *name)
    {
        // A missing field gives a text that names it, so the comparison fails with a clear message
        // and no null pointer is used.
        auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        return edit ? edit->text() : QStringLiteral("(no field %1)").arg(QString::fromLatin1(name));
    }
    static void press(CPointCountDlg *dialog, const char *button)
    {
        // A failed ASSERT returns from press only, so the test itself goes on.
        auto *found = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }

    // The chain is asked for through the lambda and holds the document alone, so the menu command
    // has no other receiver here.
    platform::CommandRouter router{[this] { return platform::CommandRouter::Chain{&doc}; }};
};

TEST_F(PointCountRoad, TheDialogCountsTheWorkedExample)
{
    CPointCountingMeasure *count = startCount(4);
    ASSERT_TRUE(count);
    CPointCountDlg *dialog = count->GetCountDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field(dialog, "Total"), QStringLiteral("0.0"));

    // On the 4 x 4 grid eight hits fill rows 1 and 2, which leaves row 4 free for the half hits.
    clickHits(count, 8);
    for (int u = 1; u <= 3; ++u) { // three boundary points: a second click makes a whole hit a half one
        click(count->GetPointPosition(u, 4));
        click(count->GetPointPosition(u, 4));
    }
    EXPECT_EQ(field(dialog, "WholePoints"), QStringLiteral("8"));
    EXPECT_EQ(field(dialog, "HalfPoints"), QStringLiteral("1.5"));
    EXPECT_EQ(field(dialog, "Total"), QStringLiteral("9.5"));
    EXPECT_EQ(field(dialog, "AreaFraction"), QStringLiteral("59.38 %"));
    EXPECT_EQ(field(dialog, "Fields"), QStringLiteral("1"));
    EXPECT_EQ(field(dialog, "MeanFraction"), QStringLiteral("59.38 %"));
    EXPECT_EQ(field(dialog, "Confidence95"), QStringLiteral("-")); // one field gives no interval
    // The row is found by the count's UUID, and the filed value keeps the full 59.375 that the
    // dialog rounds.
    EXPECT_DOUBLE_EQ(results().FindResult(count->GetUUID())->GetValue(ValuePointFraction), 59.375);

    // The close box and Escape leave the count running.
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolPointCounting);

    // QPointer turns null when the dialog is deleted. After Ready the plain pointer may dangle, so
    // the check below goes through this one and accepts a dialog that is either deleted or hidden.
    const QPointer<CPointCountDlg> closed(dialog);
    press(dialog, "Ready");
    EXPECT_TRUE(count->IsFinished());
    EXPECT_EQ(count->GetCountDialog(), nullptr);
    EXPECT_TRUE(!closed || !closed->isVisible());
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_FALSE(update(41042).checked);
    ASSERT_EQ(measureCount(), 1); // the count stays with its values
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 9.5);
}

TEST_F(PointCountRoad, AutoDetectInTheDialogMarksAndFilesTheHits)
{
    CPointCountingMeasure *count = startCount(5);
    ASSERT_TRUE(count);
    const QPoint whole = count->GetPointPosition(2, 3);
    const QPoint both = count->GetPointPosition(5, 5);
    view.bitplanes.SetBitplaneValue(whole.x(), whole.y(), 0x1, true);
    view.bitplanes.SetBitplaneValue(both.x(), both.y(), 0x3, true);
    // Without the id of the view's image on the planes, the detection would leave the points
    // unmarked.
    view.bitplanes.SetThresholdedImageID(view.image.GetImageID());
    click(count->GetPointPosition(1, 1)); // the operator's own hit stays
    press(count->GetCountDialog(), "AutoDetect");
    EXPECT_EQ(count->GetPointState(2, 3), CPointCountingMeasure::WholeHit);
    EXPECT_EQ(count->GetPointState(5, 5), CPointCountingMeasure::HalfHit);
    EXPECT_EQ(count->GetPointState(1, 1), CPointCountingMeasure::WholeHit);
    // The own hit and the detected whole hit count 1 each, the point on both planes 0.5.
    EXPECT_EQ(field(count->GetCountDialog(), "Total"), QStringLiteral("2.5"));
    // Filed again at once: 2.5 of 25 points.
    EXPECT_DOUBLE_EQ(results().FindResult(count->GetUUID())->GetValue(ValuePointFraction), 10.0);
}

TEST_F(PointCountRoad, ARightClickEndsTheCountAndTellsTheRoutine)
{
    RoutineWindow routine;
    GetAppProperties()->m_PointCountingSettings.SetGridType(4);
    // The document is called directly here because the menu command offers no way to pass the
    // routine's handle.
    doc.StartPointCounting(routine.handle());
    auto *count = dynamic_cast<CPointCountingMeasure *>(doc.GetCurrentMeasure());
    ASSERT_TRUE(count);
    rightDown({10, 10});
    rightUp({10, 10});
    EXPECT_TRUE(count->IsFinished());
    EXPECT_EQ(count->GetCountDialog(), nullptr);
    EXPECT_EQ(doc.GetTool(), CMeasureDoc::ToolIdle);
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(routine.completions, 1);
}

// Ten counts of 100 points each, so the number of hits is at the same time the area fraction in
// percent.
TEST_F(PointCountRoad, StatisticsOverTheFieldsOfTheStandardsExample)
{
    const int hits[] = {12, 15, 10, 14, 11, 13, 9, 16, 12, 13};
    std::vector<CPointCountingMeasure *> counts;
    for (int h : hits) {
        CPointCountingMeasure *count = startCount(10);
        ASSERT_TRUE(count);
        clickHits(count, h);
        counts.push_back(count);
        // Each count is ended before the next one starts, because the command would otherwise
        // finish the running count and start none. The last stays open, as its dialog is read
        // below.
        if (counts.size() < std::size(hits))
            press(count->GetCountDialog(), "Ready");
    }
    // The last field's dialog shows the statistics of all ten (hand-worked in
    // PointCountStatistics.TheStandardsExampleWorkedByHand: 12.5, 2.1730675, 1.5544108, 12.435287 %).
    CPointCountDlg *dialog = counts.back()->GetCountDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(field(dialog, "Fields"), QStringLiteral("10"));
    EXPECT_EQ(field(dialog, "MeanFraction"), QStringLiteral("12.50 %"));
    EXPECT_EQ(field(dialog, "StandardDeviation"), QStringLiteral("2.17 %"));
    EXPECT_EQ(field(dialog, "Confidence95"), QStringLiteral("1.55 %"));
    EXPECT_EQ(field(dialog, "RelativeAccuracy"), QStringLiteral("12.44 %"));

    // Each field's row carries the statistics of the fields up to it. Second field: 12 and 15 ->
    // mean 13.5, s = 2.1213, t(1) = 12.706 -> 12.706 x 2.1213 / sqrt(2) = 19.059.
    const CMeasure *second = results().FindResult(counts[1]->GetUUID());
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->GetValue(ValuePointFields), 2.0);
    EXPECT_DOUBLE_EQ(second->GetValue(ValuePointFieldMean), 13.5);
    EXPECT_NEAR(second->GetValue(ValuePointFieldConfidence), 19.059, 5e-4);
    // One field has no deviation. The row of the first field still says so after nine more, so
    // later fields do not alter earlier rows.
    EXPECT_TRUE(std::isnan(results().FindResult(counts[0]->GetUUID())->GetValue(ValuePointFieldDeviation)));
    const CMeasure *last = results().FindResult(counts.back()->GetUUID());
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->GetValue(ValuePointFieldMean), 12.5);
    EXPECT_NEAR(last->GetValue(ValuePointFieldDeviation), 2.1730675, 1e-7);
    EXPECT_NEAR(last->GetValue(ValuePointFieldConfidence), 1.5544108, 1e-7);
    EXPECT_NEAR(last->GetValue(ValuePointFieldAccuracy), 12.435287, 1e-6);

    // Exported with the results: one line per value, in percent.
    CInteractiveSheet sheet;
    results().FillExportSheet(sheet);
    bool exported = false;
    for (int row = 1; row < sheet.GetUsedRows(); ++row) {
        // A line is identified by the count's name in column 0 and the name of the value in column
        // 4; its number and unit follow in columns 5 and 6.
        if (sheet.GetCell(row, 0).toString() == counts.back()->GetName()
            && sheet.GetCell(row, 4).toString() == QStringLiteral("Relative accuracy")) {
            EXPECT_NEAR(sheet.GetCell(row, 5).toDouble(), 12.435287, 1e-6);
            EXPECT_EQ(sheet.GetCell(row, 6).toString(), QStringLiteral("%"));
            exported = true;
        }
    }
    // If the line were missing, the checks inside the loop would never run and the test would pass
    // without them.
    EXPECT_TRUE(exported);
}

} // namespace

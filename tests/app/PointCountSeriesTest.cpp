// Point counting over several fields (ASTM E562) in the program with its simulated microscope, on the
// operator's road: each field's image opened from the File menu, thresholded from the Bitplanes menu,
// counted with the menu command (hits detected from the bitplanes, or clicked in the view), and between
// the fields what clears the image's measurements (a threshold, an objective change, a burn-in of the
// measurements, an object analysis). The series' statistics are checked against figures worked out
// with scipy; a field's row deleted in the results window takes it out of the series.
#include "SimulatedProgramFixture.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "measure/Measdoc.h"
#include "measure/PointCountDlg.h"
#include "measure/PointCountingMeasure.h"
#include "measure/ThresholdDlg.h"
#include "platform/CommandRouter.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <optional>

namespace pointcountseries {

// A field of view 330 x 330 pixels: with a 10 x 10 grid the points lie at (30u, 30v), u, v = 1..10.
constexpr int kSize = 330;
constexpr int kGrid = 10;
constexpr double kStep = 30.0;

QPoint gridPoint(int index)
{
    return QPoint(int(kStep * (index % kGrid + 1)), int(kStep * (index / kGrid + 1)));
}

// Black with a white 9 x 9 square on each of the first `hits` points, row by row: thresholding the
// bright phase marks exactly those points.
QString writeField(const QString &name, int hits)
{
    cv::Mat pixels(kSize, kSize, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int i = 0; i < hits; ++i) {
        const QPoint p = gridPoint(i);
        cv::rectangle(pixels, cv::Rect(p.x() - 4, p.y() - 4, 9, 9), cv::Scalar(255, 255, 255), cv::FILLED);
    }
    CImageInfo image;
    EXPECT_TRUE(image.SetPixels(pixels));
    const QString path = QDir(testenv::scratchDir()).filePath(name);
    EXPECT_TRUE(image.SaveImage(path, 100, 1)) << qPrintable(path);
    return path;
}

// The E562 figures of a series, in percent, worked out with scipy 1.10 (numpy mean, std with ddof=1,
// scipy.stats.t.ppf(0.975, n - 1) * s / sqrt(n), and 100 * that / mean):
//   20, 14                  -> 17.0,  4.242641, 38.118614, 224.227142
//   20, 14, 23              -> 19.0,  4.582576, 11.383749,  59.914469
//   20, 14, 23, 17          -> 18.5,  3.872983,  6.162781,  33.312328
//   20, 14, 23, 17, 11      -> 17.0,  4.743416,  5.889729,  34.645468
//   20, 23                  -> 21.5,  2.121320, 19.059307,  88.647940
//   20, 23, 17              -> 20.0,  3.000000,  7.452413,  37.262066
//   20, 23, 17, 11          -> 17.75, 5.123475,  8.152593,  45.930099
// The program takes t from the standard's table (three decimals), so its interval and accuracy agree
// with scipy's exact t within 0.03 %.
struct ExpectedSeries
{
    int fields;
    double mean;
    std::optional<double> deviation, confidence, accuracy;
};

void expectStatistics(const CMeasure &count, const ExpectedSeries &expected)
{
    EXPECT_DOUBLE_EQ(count.GetValue(ValuePointFields), expected.fields);
    EXPECT_NEAR(count.GetValue(ValuePointFieldMean), expected.mean, 1e-9);
    const auto near = [&](int type, const std::optional<double> &value) {
        if (!value) {
            EXPECT_TRUE(std::isnan(count.GetValue(type))) << type;
            return;
        }
        EXPECT_NEAR(count.GetValue(type), *value, 3e-4 * *value) << type;
    };
    near(ValuePointFieldDeviation, expected.deviation);
    near(ValuePointFieldConfidence, expected.confidence);
    near(ValuePointFieldAccuracy, expected.accuracy);
}

class PointCountSeriesTest : public SimulatedProgramTest
{
protected:
    void SetUp() override
    {
        SimulatedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        view = GetActiveImageView();
        document = GetActiveMeasureDoc();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(document, nullptr);
        CPointCountingSettings &settings = GetAppProperties()->m_PointCountingSettings;
        ASSERT_TRUE(settings.SetGridType(kGrid));
        ASSERT_TRUE(settings.SetWholeCountBitplane(0));
        ASSERT_TRUE(settings.SetHalfCountBitplane(1));
        settings.SetAutoEnable(1);
    }

    bool run(int id) { return frame->GetCommandRouter().route(id); }
    CMeasureDataXTPFrameWnd &results() { return *frame->GetResultsWindow(); }

    // File > Open image, at zoom 1 and unscrolled so that client points are image points.
    void open(const QString &path)
    {
        prompts.expectOpenFile(path);
        ASSERT_TRUE(run(ID_OPEN_IMAGE));
        ASSERT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(view->GetImage()->GetWidth(), kSize);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
    }
    // Bitplanes > Threshold > Intensity: the bright phase into bitplane 1.
    void thresholdBrightPhase()
    {
        prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QCheckBox *>(QStringLiteral("Bitplane1"))->setChecked(true);
            dialog.findChild<QSpinBox *>(QStringLiteral("Low1"))->setValue(128);
            dialog.findChild<QSpinBox *>(QStringLiteral("High1"))->setValue(255);
        });
        ASSERT_TRUE(run(ID_THRESHOLD_INTENSITY));
        ASSERT_TRUE(prompts.allConsumed());
    }
    // "Measure area\volume percentage": a new count, the field of the series.
    CPointCountingMeasure *startCount()
    {
        EXPECT_TRUE(run(41042));
        EXPECT_EQ(document->GetTool(), CMeasureDoc::ToolPointCounting);
        auto *count = dynamic_cast<CPointCountingMeasure *>(document->GetCurrentMeasure());
        EXPECT_NE(count, nullptr);
        if (count) {
            EXPECT_NE(count->GetCountDialog(), nullptr);
        }
        return count;
    }
    void clickHits(CPointCountingMeasure *count, int hits)
    {
        for (int i = 0; i < hits; ++i) {
            const QPoint p = gridPoint(i);
            ASSERT_EQ(count->GetPointPosition(i % kGrid + 1, i / kGrid + 1), p);
            for (const auto &[type, buttons] :
                 {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                  std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
                QMouseEvent event(type, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(view, &event);
            }
        }
    }
    static QString field(CPointCountingMeasure *count, const char *name)
    {
        CPointCountDlg *dialog = count ? count->GetCountDialog() : nullptr;
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr;
        return edit ? edit->text() : QStringLiteral("(no field %1)").arg(QString::fromLatin1(name));
    }
    static bool noteShown(CPointCountingMeasure *count)
    {
        CPointCountDlg *dialog = count->GetCountDialog();
        auto *note = dialog ? dialog->findChild<QLabel *>(QStringLiteral("OtherImageNote")) : nullptr;
        EXPECT_NE(note, nullptr);
        if (note) {
            EXPECT_EQ(note->text(), platform::loadString(IDS_POINT_COUNT_PLANES_OF_OTHER_IMAGE));
        }
        return note && note->isVisibleTo(dialog);
    }
    static void press(CPointCountingMeasure *count, const char *button)
    {
        auto *found = count->GetCountDialog()->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        QTest::mouseClick(found, Qt::LeftButton);
    }
    // The count ended with "Ready"; its copy in the results window.
    const CMeasure *ready(CPointCountingMeasure *count)
    {
        const QString uuid = count->GetUUID();
        press(count, "Ready");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return results().FindResult(uuid);
    }
    int heldCounts() const
    {
        int held = 0;
        for (const auto &measure : document->GetMeasureList())
            held += dynamic_cast<const CPointCountingMeasure *>(measure.get()) ? 1 : 0;
        return held;
    }
    // Lets the device sequencer and the microscope answer until they are idle.
    void runDevice()
    {
        for (int i = 0; i < 20; ++i) {
            hub().runUntilIdle(100);
            if (microscope->Answers().releaseOne())
                continue;
            if (!frame->GetDeviceSequencer().IsWaitingForFrame() || !camera->ReleaseAnswer())
                break;
        }
        hub().runUntilIdle(100);
    }

    CLumaxisView *view = nullptr;
    CMeasureDoc *document = nullptr;
};

} // namespace pointcountseries

using namespace pointcountseries;

// Five fields of 20, 14, 23, 17 and 11 % hits. Before the second field the threshold command clears
// the image's measurements, before the third an objective change, before the fourth a burn-in of the
// measurements and before the fifth an object analysis; each field's statistics still take in every
// field before it, as the results window lists them. Deleting the second field's row takes it out:
// the running count and the later rows get the statistics without it. Emptying the results window
// ends the series.
TEST_F(PointCountSeriesTest, TheSeriesOutlivesTheClearingOfTheImagesMeasurementsUntilItsRowsGo)
{
    std::vector<QString> uuids;

    // Field 1: 20 hits detected from the thresholded bright phase.
    open(writeField(QStringLiteral("field1.png"), 20));
    thresholdBrightPhase();
    CPointCountingMeasure *count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(field(count, "AreaFraction"), QStringLiteral("20.00 %"));
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("1"));
    uuids.push_back(count->GetUUID());
    ASSERT_NE(ready(count), nullptr);

    // Field 2: the threshold command clears the image's measurements, the first count with them.
    open(writeField(QStringLiteral("field2.png"), 14));
    thresholdBrightPhase();
    EXPECT_EQ(heldCounts(), 0) << "the threshold cleared the image's measurements";
    count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(field(count, "AreaFraction"), QStringLiteral("14.00 %"));
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("2"));
    EXPECT_EQ(field(count, "MeanFraction"), QStringLiteral("17.00 %"));
    expectStatistics(*count, {2, 17.0, 4.242641, 38.118614, 224.227142});
    uuids.push_back(count->GetUUID());
    ASSERT_NE(ready(count), nullptr);

    // The next fields are clicked: no threshold clears anything between them.
    GetAppProperties()->m_PointCountingSettings.SetAutoEnable(0);

    // Field 3, after an objective change.
    ASSERT_TRUE(run(ID_NEXT_OBJECTIVE));
    runDevice();
    EXPECT_EQ(heldCounts(), 0) << "the objective change cleared the image's measurements";
    open(writeField(QStringLiteral("field3.png"), 23));
    count = startCount();
    ASSERT_NE(count, nullptr);
    clickHits(count, 23);
    EXPECT_EQ(field(count, "AreaFraction"), QStringLiteral("23.00 %"));
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("3"));
    expectStatistics(*count, {3, 19.0, 4.582576, 11.383749, 59.914469});
    uuids.push_back(count->GetUUID());
    ASSERT_NE(ready(count), nullptr);

    // Field 4, after the third count was burnt into the image.
    ASSERT_TRUE(run(ID_BURN_IN_MEASUREMENTS));
    EXPECT_EQ(heldCounts(), 0) << "the burn-in cleared the image's measurements";
    open(writeField(QStringLiteral("field4.png"), 17));
    count = startCount();
    ASSERT_NE(count, nullptr);
    clickHits(count, 17);
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("4"));
    expectStatistics(*count, {4, 18.5, 3.872983, 6.162781, 33.312328});
    uuids.push_back(count->GetUUID());
    ASSERT_NE(ready(count), nullptr);

    // Field 5, after an object analysis of the fourth image.
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto &threshold = static_cast<CThresholdDlg &>(dialog);
        threshold.OnHScroll(CThresholdDlg::ThumbPosition, 128, CThresholdDlg::IdLowerBar);
        threshold.OnHScroll(CThresholdDlg::RightEnd, 0, CThresholdDlg::IdUpperBar);
    });
    ASSERT_TRUE(run(ID_OBJECT_ANALYSIS));
    ASSERT_TRUE(prompts.allConsumed());
    EXPECT_EQ(heldCounts(), 0) << "the object analysis cleared the image's measurements";
    ASSERT_TRUE(run(ID_OBJECT_ANALYSIS)); // ends the analysis
    open(writeField(QStringLiteral("field5.png"), 11));
    count = startCount();
    ASSERT_NE(count, nullptr);
    clickHits(count, 11);
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("5"));
    EXPECT_EQ(field(count, "MeanFraction"), QStringLiteral("17.00 %"));
    expectStatistics(*count, {5, 17.0, 4.743416, 5.889729, 34.645468});
    uuids.push_back(count->GetUUID());

    // Each row carries the series as it stood after its field.
    ASSERT_NE(results().FindResult(uuids[1]), nullptr);
    expectStatistics(*results().FindResult(uuids[1]), {2, 17.0, 4.242641, 38.118614, 224.227142});
    expectStatistics(*results().FindResult(uuids[4]), {5, 17.0, 4.743416, 5.889729, 34.645468});

    // The operator deletes the second field's row while the fifth is counted.
    QTableWidget *table = results().GetResultsTable();
    int row = -1;
    for (int r = 0; r < results().GetResultCount(); ++r)
        if (results().GetResult(r)->GetUUID() == uuids[1])
            row = r;
    ASSERT_GE(row, 0);
    table->clearSelection();
    table->selectRow(row);
    QAction *deleteRow = nullptr;
    for (QAction *action : table->actions())
        if (action->text() == QStringLiteral("Delete"))
            deleteRow = action;
    ASSERT_NE(deleteRow, nullptr);
    deleteRow->trigger();
    ASSERT_EQ(results().FindResult(uuids[1]), nullptr);
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("4"));
    EXPECT_EQ(field(count, "MeanFraction"), QStringLiteral("17.75 %"));
    expectStatistics(*count, {4, 17.75, 5.123475, 8.152593, 45.930099});
    expectStatistics(*results().FindResult(uuids[0]), {1, 20.0, std::nullopt, std::nullopt, std::nullopt});
    expectStatistics(*results().FindResult(uuids[2]), {2, 21.5, 2.121320, 19.059307, 88.647940});
    expectStatistics(*results().FindResult(uuids[3]), {3, 20.0, 3.000000, 7.452413, 37.262066});
    expectStatistics(*results().FindResult(uuids[4]), {4, 17.75, 5.123475, 8.152593, 45.930099});
    ASSERT_NE(ready(count), nullptr);

    // Emptying the results window (a routine's "Clear result window") ends the series.
    auto &hub = platform::MessageHub::instance();
    hub.send(results().handle(), hub.registerMessage(platform::messages::resultsWindow::DeleteAll), 0, 0);
    ASSERT_EQ(results().GetResultCount(), 0);
    count = startCount();
    ASSERT_NE(count, nullptr);
    clickHits(count, 12);
    EXPECT_EQ(field(count, "Fields"), QStringLiteral("1"));
    EXPECT_EQ(field(count, "MeanFraction"), QStringLiteral("12.00 %"));
    ready(count);
}

// Hits are detected only from bitplanes thresholded on the image counted: on a newly opened image
// of the same size, or a newly frozen frame, the planes of the image before mark nothing and the count
// dialog says why; thresholded on the new image, they give its hits.
TEST_F(PointCountSeriesTest, HitsAreDetectedOnlyFromBitplanesThresholdedOnTheImageCounted)
{
    open(writeField(QStringLiteral("first.png"), 20));
    thresholdBrightPhase();
    CPointCountingMeasure *count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 20.0);
    EXPECT_FALSE(noteShown(count));
    ready(count);

    // A newly opened image of the same size, not thresholded: no hits, and the dialog says why, at the
    // start and again with "Auto detect".
    open(writeField(QStringLiteral("second.png"), 14));
    count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 0.0);
    EXPECT_EQ(field(count, "Total"), QStringLiteral("0.0"));
    EXPECT_TRUE(noteShown(count));
    QCoreApplication::processEvents();
    for (const QLineEdit *edit : count->GetCountDialog()->findChildren<QLineEdit *>())
        EXPECT_GE(edit->height(), edit->sizeHint().height()) << "the dialog grew by the note";
    press(count, "AutoDetect");
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 0.0);
    EXPECT_TRUE(noteShown(count));
    ready(count);

    // Thresholded on it, its own 14 hits.
    thresholdBrightPhase();
    count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 14.0);
    EXPECT_EQ(field(count, "AreaFraction"), QStringLiteral("14.00 %"));
    EXPECT_FALSE(noteShown(count));
    ready(count);

    // Live video, then a frozen frame of the camera, thresholded: the hits its planes give. The next
    // frozen frame, of the same size and not thresholded, gets none of them.
    ASSERT_TRUE(run(ID_FREEZE_IMAGE)); // live
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(camera->IsLive());
    ASSERT_TRUE(run(ID_FREEZE_IMAGE)); // frozen
    ASSERT_FALSE(camera->IsLive());
    const QString frozenId = view->GetImage()->GetImageID();
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QCheckBox *>(QStringLiteral("Bitplane1"))->setChecked(true);
        dialog.findChild<QSpinBox *>(QStringLiteral("Low1"))->setValue(0);
        dialog.findChild<QSpinBox *>(QStringLiteral("High1"))->setValue(255); // every pixel
    });
    ASSERT_TRUE(run(ID_THRESHOLD_INTENSITY));
    count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 100.0) << "every point of the frame's plane";
    ready(count);

    ASSERT_TRUE(run(ID_FREEZE_IMAGE)); // live
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(run(ID_FREEZE_IMAGE)); // the next frame, frozen
    ASSERT_NE(view->GetImage()->GetImageID(), frozenId);
    count = startCount();
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->GetNoOfObjects(), 0.0);
    EXPECT_TRUE(noteShown(count));
    ready(count);
}

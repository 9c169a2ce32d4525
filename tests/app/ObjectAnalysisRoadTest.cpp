// Object analysis on the operator's road: the command through the frame's router, the threshold
// dialog and the "Object analysis" sheet answered by the script, clicks on the view; the values of
// shapes of known size, exclusion by criteria, the object-information window, the labelled picture
// and the results.
#include "ImageCommandsFixture.h"

#include "../libs/imaging/SkeletonChecks.h"
#include "TestEnvironment.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/BitplaneMeasureSetup.h"
#include "measure/ObjectAnalysisSheet.h"
#include "measure/ObjectInfoDlg.h"
#include "measure/ThresholdDlg.h"
#include "platform/ProfileStore.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"

#include "ScratchCaseDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace imagecommands;

const QString kMicrons = QStringLiteral("\u00B5m");

// The leading number of a text such as "200.00 µm²".
double leadingNumber(const QString &text)
{
    bool ok = false;
    const double value = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return value;
}

class ObjectAnalysisRoadTest : public ImageCommandsTest
{
protected:
    // Shows a scene with white shapes on black at zoom 1, unscrolled.
    void showScene(const cv::Mat &pixels, double pixelSize, double xyRatio)
    {
        CImageInfo scene;
        scene.SetPixels(pixels);
        scene.SetUnit(kMicrons);
        scene.SetPixelSize(pixelSize);
        scene.SetXYRatio(xyRatio);
        view->SetImage(&scene, 1, 1);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
    }
    // Starts the analysis of the white pixels; `setup` answers the "Object analysis" sheet when given.
    CLabelMeasure *analyse(std::function<void()> scriptSetup = {})
    {
        prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Accepted, [scriptSetup](QDialog &dialog) {
            auto &threshold = static_cast<CThresholdDlg &>(dialog);
            threshold.OnHScroll(CThresholdDlg::ThumbPosition, 128, CThresholdDlg::IdLowerBar);
            threshold.OnHScroll(CThresholdDlg::RightEnd, 0, CThresholdDlg::IdUpperBar);
            if (scriptSetup)
                dialog.findChild<QPushButton *>(QString::number(CThresholdDlg::IdSetup))->click();
        });
        if (scriptSetup)
            scriptSetup();
        EXPECT_TRUE(run(40356));
        EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(document.GetTool(), CMeasureDoc::ToolObjectAnalysis);
        return dynamic_cast<CLabelMeasure *>(document.GetCurrentMeasure());
    }
    void click(QPoint point)
    {
        for (const auto &[type, button, buttons] :
             {std::tuple{QEvent::MouseButtonPress, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)},
              std::tuple{QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MouseButtons(Qt::NoButton)}}) {
            QMouseEvent event(type, QPointF(point), QPointF(view->mapToGlobal(point)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        }
    }
    CObjectInfoDlg &info() { return *frame->GetObjectInfoDialog(); }
};

// A rectangle and a disc of known calibrated size on pixels half as high as wide, twice as high as
// wide and square: area, perimeter, largest Feret diameter and equivalent circle diameter within one
// pixel's error, worked out by hand from the shapes' geometry, and the object information window
// shows them for the object clicked.
TEST_F(ObjectAnalysisRoadTest, ShapesOfKnownSizeGiveTheirValuesInCalibratedUnits)
{
    const std::pair<double, double> pixelSizes[] = {{0.5, 0.25}, {0.25, 0.5}, {0.5, 0.5}};
    for (const auto &[pw, ph] : pixelSizes) {
        SCOPED_TRACE(testing::Message() << "pixels " << pw << " x " << ph);
        document.EndCurrentMeasure();
        document.SetTool(CMeasureDoc::ToolIdle);
        cv::Mat pixels(300, 400, CV_8UC3, cv::Scalar(0, 0, 0));
        // A rectangle 20 µm wide and 10 µm high, and a disc of radius 10 µm.
        const int rectWidth = int(std::lround(20 / pw));
        const int rectHeight = int(std::lround(10 / ph));
        cv::rectangle(pixels, cv::Rect(20, 40, rectWidth, rectHeight), cv::Scalar(255, 255, 255), cv::FILLED);
        cv::ellipse(pixels, cv::Point(250, 150), cv::Size(int(std::lround(10 / pw)), int(std::lround(10 / ph))), 0, 0,
                    360, cv::Scalar(255, 255, 255), cv::FILLED);
        showScene(pixels, pw, ph / pw);

        CLabelMeasure *analysis = analyse();
        ASSERT_NE(analysis, nullptr);
        ASSERT_EQ(analysis->GetObjects().size(), 2u);

        // A pixel's error: the outline may lie up to one pixel off. That moves a diameter by a pixel's
        // diagonal at either end, the area by a pixel's size along the outline, and the perimeter of
        // these convex shapes by that of a square two pixels across.
        const double pixel = std::max(pw, ph);
        const double diameterError = 2 * std::hypot(pw, ph);
        const double perimeterError = 4 * (pw + ph);
        const struct
        {
            const char *name;
            QPoint inside;
            double area, perimeter, feret, equivalent;
        } shapes[] = {
            {"rectangle", {25, 45}, 20.0 * 10.0, 2 * (20.0 + 10.0), std::hypot(20.0, 10.0),
             std::sqrt(4 * 200.0 / std::numbers::pi)},
            {"disc", {250, 150}, std::numbers::pi * 100.0, 2 * std::numbers::pi * 10.0, 20.0, 20.0},
        };
        for (const auto &shape : shapes) {
            click(shape.inside);
            ASSERT_TRUE(info().isVisible()) << shape.name;
            const MeasuredObject *object = info().GetCurrentObject();
            ASSERT_NE(object, nullptr) << shape.name;
            const auto value = [&](ObjectFeature feature) { return object->values[std::size_t(feature)]; };
            EXPECT_NEAR(value(ObjectFeature::Area), shape.area, shape.perimeter * pixel) << shape.name;
            EXPECT_NEAR(value(ObjectFeature::Perimeter), shape.perimeter, perimeterError) << shape.name;
            EXPECT_NEAR(value(ObjectFeature::MaximumFeret), shape.feret, diameterError) << shape.name;
            EXPECT_NEAR(value(ObjectFeature::CircularDiameter), shape.equivalent, diameterError) << shape.name;

            // The window shows the same values, in the image's unit.
            EXPECT_TRUE(info().GetFieldText(CObjectInfoDlg::FieldArea).endsWith(kMicrons + QStringLiteral("\u00B2")));
            EXPECT_NEAR(leadingNumber(info().GetFieldText(CObjectInfoDlg::FieldArea)), value(ObjectFeature::Area),
                        0.005);
            EXPECT_NEAR(leadingNumber(info().GetFieldText(CObjectInfoDlg::FieldPerimeter)),
                        value(ObjectFeature::Perimeter), 0.005);
            EXPECT_NEAR(leadingNumber(info().GetFieldText(CObjectInfoDlg::FieldMaximalDiameter)),
                        value(ObjectFeature::MaximumFeret), 0.005);
        }
        // The rectangle's pixels are counted exactly, so its area is exact.
        click(QPoint(25, 45));
        EXPECT_EQ(info().GetFieldText(CObjectInfoDlg::FieldPixels),
                  QString::asprintf("%d pixels", rectWidth * rectHeight));
        EXPECT_EQ(info().GetFieldText(CObjectInfoDlg::FieldBoundingRectangle),
                  QString::asprintf("(20,40),(%d,%d)", 20 + rectWidth, 40 + rectHeight));
        EXPECT_DOUBLE_EQ(info().GetCurrentObject()->values[std::size_t(ObjectFeature::Area)], 200.0);
    }
}

// Criteria chosen in the sheet from the threshold dialog leave out exactly the objects that break
// them: one touching the left side, one smaller than 50 pixels, one longer than 25 µm; the totals in
// the results window count the others.
TEST_F(ObjectAnalysisRoadTest, ExclusionByCriteriaRemovesExactlyTheExpectedObjects)
{
    cv::Mat pixels(200, 300, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Scalar white(255, 255, 255);
    cv::rectangle(pixels, cv::Rect(0, 50, 10, 10), white, cv::FILLED);    // touches the left side
    cv::rectangle(pixels, cv::Rect(150, 50, 30, 30), white, cv::FILLED);  // stays: 15 µm, Feret 21 µm
    cv::rectangle(pixels, cv::Rect(100, 100, 4, 4), white, cv::FILLED);   // 16 pixels
    cv::rectangle(pixels, cv::Rect(200, 150, 20, 20), white, cv::FILLED); // stays
    cv::rectangle(pixels, cv::Rect(20, 180, 60, 3), white, cv::FILLED);   // 30 µm long
    showScene(pixels, 0.5, 1.0);

    CLabelMeasure *analysis = analyse([this] {
        prompts.expectDialog(QStringLiteral("CObjectAnalysisSheet"), QDialog::Accepted, [](QDialog &sheet) {
            for (int id : {CCalculationSetupPage::IdExcludeArea, CCalculationSetupPage::IdExcludeFeret,
                           CCalculationSetupPage::IdExcludePosition})
                sheet.findChild<QPushButton *>(QString::number(id))->click();
        });
        prompts.expectDialog(QStringLiteral("CExcludeAreaDlg"), QDialog::Accepted, [](QDialog &area) {
            area.findChild<QComboBox *>(QString::number(CExcludeObjectDlg::IdSmallerUnit))->setCurrentIndex(1);
            area.findChild<QCheckBox *>(QString::number(CExcludeObjectDlg::IdExcludeSmaller))->setChecked(true);
            area.findChild<QLineEdit *>(QString::number(CExcludeObjectDlg::IdSmallerLimit))->setText(QStringLiteral("50"));
        });
        prompts.expectDialog(QStringLiteral("CExcludeFerretLengthDlg"), QDialog::Accepted, [](QDialog &feret) {
            feret.findChild<QCheckBox *>(QString::number(CExcludeObjectDlg::IdExcludeGreater))->setChecked(true);
            feret.findChild<QLineEdit *>(QString::number(CExcludeObjectDlg::IdGreaterLimit))->setText(QStringLiteral("25"));
        });
        prompts.expectDialog(QStringLiteral("CExcludeObjectPositionDlg"), QDialog::Accepted, [](QDialog &position) {
            position.findChild<QCheckBox *>(QString::number(CExcludeObjectPositionDlg::IdLeft))->setChecked(true);
        });
    });
    ASSERT_NE(analysis, nullptr);
    const auto &objects = analysis->GetObjects();
    ASSERT_EQ(objects.size(), 5u);
    // Raster order of the objects' first pixels: left square, kept square, small square, kept
    // square, long bar.
    std::vector<bool> excluded;
    for (const MeasuredObject &object : objects)
        excluded.push_back(object.excluded);
    EXPECT_EQ(excluded, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueObjectCount), 2.0);
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueArea), (900 + 400) * 0.25);

    // The results window has the analysis with the same totals.
    CMeasureDataXTPFrameWnd *results = frame->GetResultsWindow();
    ASSERT_NE(results, nullptr);
    const CMeasure *filed = results->FindResult(analysis->GetUUID());
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->GetName(), QStringLiteral("OBJ1"));
    EXPECT_DOUBLE_EQ(filed->GetValue(ValueObjectCount), 2.0);

    // An object left out is shown red in the labelled picture, one kept green, while the analysis is
    // the current measurement; the view shows that picture.
    const QImage picture = analysis->GetLabelBitmap();
    EXPECT_EQ(picture.pixel(165, 65), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(5, 55), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(120, 20), qRgb(0, 0, 0));
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixel(165, 65) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.pixel(5, 55) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);

    // Including an excluded object through the information window brings it into the totals and the
    // results, and turns it green.
    click(QPoint(102, 102));
    ASSERT_TRUE(info().isVisible());
    EXPECT_EQ(info().GetStatus(), 1);
    info().findChild<QRadioButton *>(QStringLiteral("10264"))->click();
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueObjectCount), 3.0);
    EXPECT_DOUBLE_EQ(results->FindResult(analysis->GetUUID())->GetValue(ValueObjectCount), 3.0);
    EXPECT_EQ(analysis->GetLabelBitmap().pixel(101, 101), qRgb(0, 255, 0));

    // The export lists the objects kept, one row each, under the title "Objects"; the area's column
    // names its unit.
    CInteractiveSheet sheet;
    results->FillExportSheet(sheet);
    int header = 0;
    while (header < sheet.GetUsedRows() && sheet.GetCell(header, 0).toString() != QStringLiteral("Objects"))
        ++header;
    ++header;
    int areaColumn = -1;
    for (int column = 0; column < sheet.GetUsedColumns(); ++column)
        if (sheet.GetCell(header, column).toString() == QStringLiteral("Area (") + kMicrons + QStringLiteral("\u00B2)"))
            areaColumn = column;
    ASSERT_GE(areaColumn, 0);
    int areaRows = 0;
    for (int row = header + 1; row < sheet.GetUsedRows() && sheet.GetCell(row, 0).isValid(); ++row)
        areaRows += sheet.GetCell(row, areaColumn).toDouble() > 0 ? 1 : 0;
    EXPECT_EQ(areaRows, 3);
}

// The threshold preview shows the part of the image the view shows, at the view's resolution: zoomed
// out, one preview pixel per client pixel, the image pixel under its centre (as OpenCV's exact
// nearest-neighbour reduction picks it at a scale of 2.5); zoomed in and scrolled, the image pixels
// shown, which the view enlarges. What the operator sees is the clipped copy with the band in full green, checked against
// OpenCV's arithmetic on the same noise.
TEST_F(ObjectAnalysisRoadTest, ThePreviewShowsThePartOfTheImageInViewAtTheViewsResolution)
{
    cv::Mat pixels(300, 400, CV_8UC3);
    cv::RNG rng(3);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    const auto expectedAt = [&](int x, int y) {
        const cv::Vec3b p = pixels.at<cv::Vec3b>(y, x);
        const int mean = (p[0] + p[1] + p[2]) / 3;
        const bool inBand = mean >= 90 && mean <= 170;
        return qRgb(std::min<int>(p[2], 200), inBand ? 255 : std::min<int>(p[1], 200), std::min<int>(p[0], 200));
    };
    showScene(pixels, 1.0, 1.0);
    const struct
    {
        const char *name;
        double zoom;
        QPoint scroll; // client pixels
        QRectF area;   // image pixels the preview covers
        QSize size;
    } cases[] = {
        {"zoomed out", 0.4, {0, 0}, QRectF(0, 0, 400, 300), QSize(160, 120)},
        {"zoomed in and scrolled", 2.0, {100, 50}, QRectF(50, 25, 300, 200), QSize(300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        document.EndCurrentMeasure();
        document.SetTool(CMeasureDoc::ToolIdle);
        view->SetZoom(c.zoom);
        view->SetScrollPosition(c.scroll.x(), c.scroll.y(), 1);
        prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Rejected, [&](QDialog &dialog) {
            auto &threshold = static_cast<CThresholdDlg &>(dialog);
            threshold.OnHScroll(CThresholdDlg::ThumbPosition, 90, CThresholdDlg::IdLowerBar);
            QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
            threshold.OnHScroll(CThresholdDlg::ThumbPosition, 170, CThresholdDlg::IdUpperBar);
            QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
            auto *analysis = dynamic_cast<CLabelMeasure *>(document.GetCurrentMeasure());
            ASSERT_NE(analysis, nullptr);
            const QImage preview = analysis->GetD2D1Bitmap();
            EXPECT_EQ(preview.size(), c.size);
            EXPECT_EQ(analysis->GetLabelBitmapArea(), c.area);
            const QImage shown = view->grab().toImage();
            if (c.zoom < 1.0) {
                cv::Mat reduced;
                cv::resize(pixels, reduced, cv::Size(c.size.width(), c.size.height()), 0, 0, cv::INTER_NEAREST_EXACT);
                for (int y = 0; y < reduced.rows; ++y)
                    for (int x = 0; x < reduced.cols; ++x) {
                        const cv::Vec3b p = reduced.at<cv::Vec3b>(y, x);
                        const int mean = (p[0] + p[1] + p[2]) / 3;
                        const QRgb want = qRgb(std::min<int>(p[2], 200),
                                               mean >= 90 && mean <= 170 ? 255 : std::min<int>(p[1], 200),
                                               std::min<int>(p[0], 200));
                        ASSERT_EQ(preview.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
                        ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF) << "shown at " << x << "," << y;
                    }
            } else {
                for (int y = 25; y < 225; y += 7)
                    for (int x = 50; x < 350; x += 5) {
                        ASSERT_EQ(preview.pixel(x - 50, y - 25) & 0xFFFFFF, expectedAt(x, y) & 0xFFFFFF) << x << "," << y;
                        // Image pixel (x, y) covers client pixels 2 (x - 50) .. + 1, likewise y.
                        const QPoint client(2 * (x - 50) + 1, 2 * (y - 25) + 1);
                        ASSERT_EQ(shown.pixel(client) & 0xFFFFFF, expectedAt(x, y) & 0xFFFFFF) << "shown at " << x << "," << y;
                    }
            }
        });
        ASSERT_TRUE(run(40356));
        EXPECT_TRUE(prompts.allConsumed());
    }
}

// Bar moves that come while a step is drawn are joined: the first move is drawn at once, the ones
// that follow before the event loop runs again make one more step, with the last values. Each step
// hands the view a new picture.
TEST_F(ObjectAnalysisRoadTest, BarMovesThatComeWhileAStepIsDrawnAreJoined)
{
    cv::Mat pixels(60, 80, CV_8UC3);
    for (int x = 0; x < 80; ++x)
        pixels.col(x).setTo(cv::Scalar::all(x * 3)); // grey level 3 x in column x
    showScene(pixels, 1.0, 1.0);
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Rejected, [&](QDialog &dialog) {
        auto &threshold = static_cast<CThresholdDlg &>(dialog);
        threshold.OnHScroll(CThresholdDlg::ThumbPosition, 255, CThresholdDlg::IdUpperBar);
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        auto *analysis = dynamic_cast<CLabelMeasure *>(document.GetCurrentMeasure());
        ASSERT_NE(analysis, nullptr);
        const auto green = [&](int x) { return qGreen(analysis->GetD2D1Bitmap().pixel(x, 10)); };
        const auto picture = [&] { return analysis->GetD2D1Bitmap().cacheKey(); };
        const qint64 before = picture();
        for (int lower : {30, 60, 90, 120})
            threshold.OnHScroll(CThresholdDlg::ThumbTrack, lower, CThresholdDlg::IdLowerBar);
        const qint64 first = picture();
        EXPECT_NE(first, before) << "the first move is drawn at once";
        EXPECT_EQ(green(12), 255) << "grey 36 is in the band of the first move (from 30)";
        EXPECT_EQ(threshold.GetLowerThreshold(), 120) << "the bar itself follows every move";
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        const qint64 joined = picture();
        EXPECT_NE(joined, first) << "one step for the moves that waited";
        EXPECT_EQ(green(35), 105) << "grey 105 is below the last move's lower limit (120)";
        EXPECT_EQ(green(45), 255) << "grey 135 is in the band";
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        EXPECT_EQ(picture(), joined) << "nothing waits any more";
    });
    ASSERT_TRUE(run(40356));
}

// Cancelling the threshold dialog leaves no measurement and ends the tool; the command again after
// OK ends the analysis and hides the object window.
TEST_F(ObjectAnalysisRoadTest, CancelLeavesNothingAndTheCommandAgainEndsTheAnalysis)
{
    cv::Mat pixels(100, 100, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(pixels, cv::Rect(10, 10, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    showScene(pixels, 1.0, 1.0);
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Rejected);
    ASSERT_TRUE(run(40356));
    EXPECT_EQ(document.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_EQ(document.GetCurrentMeasure(), nullptr);
    EXPECT_TRUE(document.GetMeasureList().empty());

    CLabelMeasure *analysis = analyse();
    ASSERT_NE(analysis, nullptr);
    EXPECT_TRUE(state(40356).checked);
    click(QPoint(20, 20));
    EXPECT_TRUE(info().isVisible());
    ASSERT_TRUE(run(40356));
    EXPECT_EQ(document.GetTool(), CMeasureDoc::ToolIdle);
    EXPECT_FALSE(info().isVisible());
}

// The bitplane measurements from the menu: each setup dialog opens with the next name of its kind and
// the planes shown, and the measurement goes to the results window under that name.
TEST_F(ObjectAnalysisRoadTest, BitplaneMeasurementsFromTheMenuGoToTheResults)
{
    platform::ProfileStore::instance().removeSection(QStringLiteral("BitplaneMeasure"));
    cv::Mat pixels(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
    showScene(pixels, 0.5, 1.0);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    ASSERT_EQ(planes->GetWidth(), 200);
    std::uint16_t *words = planes->GetBitplanes();
    // Plane 1: a 20 x 10 block; plane 3: the left half.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            words[y * 200 + x] = std::uint16_t(((x >= 10 && x < 30 && y >= 10 && y < 20) ? 0x1 : 0) | (x < 100 ? 0x4 : 0));
    planes->SetSelectedtBitplanes(0x1);
    CMeasureDataXTPFrameWnd *results = frame->GetResultsWindow();
    const auto filed = [results](const QString &name) -> const CMeasure * {
        for (int row = 0; row < results->GetResultCount(); ++row)
            if (results->GetResult(row)->GetName() == name)
                return results->GetResult(row);
        return nullptr;
    };

    prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupFieldMeasurementsPage &>(dialog);
        EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("10415"))->text(), QStringLiteral("Field measure 1"));
        EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("10578"))->text(), QStringLiteral("#FieldResult"));
        EXPECT_EQ(page.GetSelector()->GetSelectedBitplanes(), 0x1);
        page.GetList()->item(3)->setCheckState(Qt::Checked); // "Total area"
    });
    ASSERT_TRUE(run(40822));
    const CMeasure *field = filed(QStringLiteral("Field measure 1"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetMeasureType(), QStringLiteral("Field measure"));
    EXPECT_DOUBLE_EQ(field->GetValue(ValueFieldResult), 200 * 0.25);

    prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupObjectMeasurementsPage &>(dialog);
        EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("10305"))->text(), QStringLiteral("Object measure 1"));
        page.GetSelector()->OnButtonPressed(2);
        page.GetList()->item(1)->setCheckState(Qt::Checked); // "Area"
    });
    ASSERT_TRUE(run(40754));
    // One measurement a plane, each with its plane's one object.
    int objectMeasurements = 0;
    for (int row = 0; row < results->GetResultCount(); ++row) {
        const auto *objects = dynamic_cast<const CBitplaneObjectMeasure *>(results->GetResult(row));
        if (!objects)
            continue;
        ++objectMeasurements;
        EXPECT_EQ(objects->GetName(), QStringLiteral("Object measure 1"));
        EXPECT_DOUBLE_EQ(objects->GetValue(ValueObjectCount), 1.0);
        EXPECT_DOUBLE_EQ(objects->GetValue(ValueArea), (objects->GetBitplaneIndex() == 0 ? 200 : 10000) * 0.25);
    }
    EXPECT_EQ(objectMeasurements, 2) << "planes 1 and 3";

    prompts.expectDialog(QStringLiteral("CSetupRelativeAreaMeasurePage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupRelativeAreaMeasurePage &>(dialog);
        EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("10413"))->text(), QStringLiteral("Relative area 1"));
        page.GetSelector()->OnButtonPressed(0);
        page.findChild<QRadioButton *>(QStringLiteral("10318"))->click();
        page.GetReferenceSelector()->OnButtonPressed(2);
    });
    ASSERT_TRUE(run(40844));
    const CMeasure *relative = filed(QStringLiteral("Relative area 1"));
    ASSERT_NE(relative, nullptr);
    EXPECT_DOUBLE_EQ(relative->GetValue(ValueAreaFraction), 200.0 / 10000.0 * 100.0);

    // The next of each kind has the next number; Cancel measures nothing.
    prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Rejected, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("10415"))->text(), QStringLiteral("Field measure 2"));
    });
    const int count = results->GetResultCount();
    ASSERT_TRUE(run(40822));
    EXPECT_EQ(results->GetResultCount(), count);
    EXPECT_TRUE(prompts.allConsumed());
}

// A field, object or relative-area measurement from the menu that cannot be made says so with the
// text the routine's measure steps stop with, and files nothing: the relative area against an empty
// reference plane; the field and the object measurement on an image whose bitplanes are of another
// size (as a routine's "Restore image from image buffer" leaves them).
TEST_F(ObjectAnalysisRoadTest, BitplaneMeasurementsFromTheMenuThatCannotBeMadeSaySo)
{
    platform::ProfileStore::instance().removeSection(QStringLiteral("BitplaneMeasure"));
    cv::Mat pixels(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
    showScene(pixels, 0.5, 1.0);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    for (int x = 10; x < 30; ++x)
        planes->SetBitplaneValue(x, 10, 0x1, true);
    planes->SetSelectedtBitplanes(0x1);
    CMeasureDataXTPFrameWnd *results = frame->GetResultsWindow();

    // Plane 1 relative to plane 5, which is empty.
    prompts.expectDialog(QStringLiteral("CSetupRelativeAreaMeasurePage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupRelativeAreaMeasurePage &>(dialog);
        page.GetSelector()->OnButtonPressed(0);
        page.findChild<QRadioButton *>(QStringLiteral("10318"))->click();
        page.GetReferenceSelector()->OnButtonPressed(4);
    });
    prompts.expectMessage(IDS_BITPLANE_MEASUREMENT_FAILED).withIcon(platform::Prompts::Icon::Warning);
    ASSERT_TRUE(run(40844));
    EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(results->GetResultCount(), 0);
    EXPECT_EQ(platform::loadString(IDS_BITPLANE_MEASUREMENT_FAILED),
              QStringLiteral("The measurement could not be made on the image's bitplanes."));

    // An image of another size, its bitplanes left as they were.
    cv::Mat larger(120, 240, CV_8UC3, cv::Scalar(0, 0, 0));
    CImageInfo restored;
    restored.SetPixels(larger);
    view->SetImage(&restored, 1, 0);
    ASSERT_EQ(view->GetBitplaneBuffer()->GetWidth(), 200);

    prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupFieldMeasurementsPage &>(dialog);
        page.GetList()->item(3)->setCheckState(Qt::Checked); // "Total area"
    });
    prompts.expectMessage(IDS_BITPLANE_MEASUREMENT_FAILED).withIcon(platform::Prompts::Icon::Warning);
    ASSERT_TRUE(run(40822));
    EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();

    prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupObjectMeasurementsPage &>(dialog);
        page.GetList()->item(1)->setCheckState(Qt::Checked); // "Area"
    });
    prompts.expectMessage(IDS_BITPLANE_MEASUREMENT_FAILED).withIcon(platform::Prompts::Icon::Warning);
    ASSERT_TRUE(run(40754));
    EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(results->GetResultCount(), 0);
    EXPECT_EQ(document.GetTool(), CMeasureDoc::ToolIdle);
}

// The object display command edits the current analysis's show settings and redraws its picture.
TEST_F(ObjectAnalysisRoadTest, TheShowObjectsCommandEditsTheCurrentAnalysis)
{
    cv::Mat pixels(100, 100, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(pixels, cv::Rect(10, 10, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    showScene(pixels, 1.0, 1.0);
    CLabelMeasure *analysis = analyse();
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetLabelBitmap().pixel(20, 20), qRgb(0, 255, 0));
    prompts.expectDialog(QStringLiteral("CObjectAnalysisSheet"), QDialog::Accepted, [](QDialog &sheet) {
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Object analysis"));
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("CCalculationSetupPage")), nullptr) << "the display page alone";
        sheet.findChild<QCheckBox *>(QStringLiteral("10248"))->setChecked(false); // fill solid, included
    });
    ASSERT_TRUE(run(40370));
    EXPECT_EQ(analysis->GetCalculationShowSettings().m_bIncludedFill, 0);
    EXPECT_EQ(analysis->GetLabelBitmap().pixel(20, 20), qRgb(255, 255, 255)) << "the image shows through";
    EXPECT_EQ(analysis->GetLabelBitmap().pixel(10, 10), qRgb(0, 255, 0)) << "the outline stays";
}

// A case database that records what it is given to store.
class RecordingDatabase : public CDatabaseUI
{
public:
    RecordingDatabase() : CDatabaseUI(testenv::loggedOnScratchDatabase(), {}) {}
    // Logged on only with the database behind it, as the program's own session is.
    bool IsLoggedOn() const override { return loggedOn && CDatabaseUI::IsLoggedOn(); }
    void StoreMeasurement(CMeasure &measure) override
    {
        stored << QStringLiteral("%1 %2 %3")
                      .arg(measure.GetName(), QString::fromLatin1(measure.classInfo().name))
                      .arg(measure.GetValue(ValueObjectCount));
    }
    bool loggedOn = true;
    QStringList stored;
};

// While somebody is logged on, the analysis goes to the case database as its kind, and again with
// the new totals when an object is left out through the information window.
TEST_F(ObjectAnalysisRoadTest, TheAnalysisGoesToTheCaseDatabaseWhileLoggedOn)
{
    auto owned = std::make_unique<RecordingDatabase>();
    RecordingDatabase &database = *owned;
    frame->SetDatabase(std::move(owned));
    cv::Mat pixels(100, 100, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(pixels, cv::Rect(10, 10, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    cv::rectangle(pixels, cv::Rect(50, 50, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    showScene(pixels, 1.0, 1.0);
    ASSERT_NE(analyse(), nullptr);
    EXPECT_EQ(database.stored, QStringList{QStringLiteral("OBJ1 CLabelMeasure 2")});
    click(QPoint(60, 60));
    info().findChild<QRadioButton *>(QStringLiteral("10265"))->click();
    EXPECT_EQ(database.stored.last(), QStringLiteral("OBJ1 CLabelMeasure 1"));

    database.loggedOn = false;
    database.stored.clear();
    ASSERT_TRUE(run(40356)); // ends the analysis
    ASSERT_NE(analyse(), nullptr);
    EXPECT_TRUE(database.stored.isEmpty());
    frame->SetDatabase(nullptr);
}

// A click picks the object whose pixels hold it: the particle in the hole of a ring, not the ring
// around it; nothing on the empty hole or the background. Including and excluding then changes the
// object clicked. Pixel counts from OpenCV's labelling of the same scene; the ring's perimeter holds
// its hole's outline.
TEST_F(ObjectAnalysisRoadTest, AClickPicksTheObjectWhosePixelsHoldItAndNoneOnTheBackground)
{
    cv::Mat pixels(300, 300, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Scalar white(255, 255, 255);
    cv::circle(pixels, cv::Point(150, 150), 60, white, cv::FILLED);
    cv::circle(pixels, cv::Point(150, 150), 30, cv::Scalar(0, 0, 0), cv::FILLED);
    cv::circle(pixels, cv::Point(150, 150), 15, white, cv::FILLED); // the particle in the hole
    cv::rectangle(pixels, cv::Rect(250, 20, 20, 20), white, cv::FILLED);
    showScene(pixels, 1.0, 1.0);

    cv::Mat grey, labels, stats, centroids;
    cv::extractChannel(pixels, grey, 0);
    ASSERT_EQ(cv::connectedComponentsWithStats(grey, labels, stats, centroids, 8), 4);
    const auto pixelsOf = [&](QPoint at) { return stats.at<int>(labels.at<int>(at.y(), at.x()), cv::CC_STAT_AREA); };
    const QPoint particle(150, 150), hole(150 + 22, 150), ring(150 + 45, 150), square(260, 30), background(20, 280);
    // The outline of each by hand: the ring's is its outer and its inner circle.
    const double pi = std::numbers::pi;
    const std::pair<QPoint, double> outlines[] = {{particle, 2 * pi * 15}, {ring, 2 * pi * (60 + 30)}, {square, 80}};

    CLabelMeasure *analysis = analyse();
    ASSERT_NE(analysis, nullptr);
    ASSERT_EQ(analysis->GetObjects().size(), 3u);
    for (const auto &[at, outline] : outlines) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        click(at);
        ASSERT_TRUE(info().isVisible());
        ASSERT_NE(info().GetCurrentObject(), nullptr);
        EXPECT_EQ(info().GetCurrentObject()->pixelCount, pixelsOf(at));
        EXPECT_EQ(info().GetFieldText(CObjectInfoDlg::FieldPixels), QStringLiteral("%1 pixels").arg(pixelsOf(at)));
        EXPECT_NEAR(info().GetCurrentObject()->values[std::size_t(ObjectFeature::Perimeter)], outline, 0.04 * outline);
    }
    for (const QPoint &at : {hole, background}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        click(particle);
        click(at);
        EXPECT_EQ(info().GetCurrentObject(), nullptr);
        EXPECT_FALSE(info().isVisible());
    }

    // Excluding the particle leaves the ring in the totals.
    const double area = analysis->GetValue(ValueArea);
    click(particle);
    info().findChild<QRadioButton *>(QStringLiteral("10265"))->click();
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueObjectCount), 2.0);
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueArea), area - pixelsOf(particle));
    click(ring);
    EXPECT_EQ(info().GetStatus(), 0) << "the ring stays included";
}

// Objects one to three pixels wide at several angles, a single pixel and skeletons made by
// scikit-image measure the length and perimeter worked out by hand from their geometry
// (tests/data/measure/thin-objects.txt, see make-table.py there) within 4 % (they came out a fifth
// short), and every compactness is at least 1, a disc's.
TEST_F(ObjectAnalysisRoadTest, ThinObjectsMeasureTheirHandWorkedLengthAndPerimeter)
{
    struct Shape
    {
        QString name;
        QStringList draw;
        double length;
        double perimeter;
    };
    std::vector<Shape> shapes;
    QFile table(testenv::fixture(QStringLiteral("measure/thin-objects.txt")));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(';'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        shapes.push_back({fields[0].trimmed(), fields[1].split(QLatin1Char(' '), Qt::SkipEmptyParts),
                          fields[2].toDouble(), fields[3].toDouble()});
    }
    ASSERT_FALSE(shapes.empty());
    const skeletontest::Fixture skeletons = skeletontest::loadFixture();
    ASSERT_FALSE(skeletons.reference.empty());

    // One shape a cell of 160 x 160.
    constexpr int kCell = 160;
    constexpr int kColumns = 6;
    const int rows = int(shapes.size() + kColumns - 1) / kColumns;
    cv::Mat mask(rows * kCell, kColumns * kCell, CV_8UC1, cv::Scalar(0));
    std::vector<QPoint> inside;
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const Shape &shape = shapes[n];
        const cv::Rect cell(int(n % kColumns) * kCell, int(n / kColumns) * kCell, kCell, kCell);
        cv::Mat target = mask(cell);
        const QString kind = shape.draw.value(0);
        if (kind == QLatin1String("band")) {
            const double length = shape.draw.value(1).toDouble();
            const double width = shape.draw.value(2).toDouble();
            const double angle = shape.draw.value(3).toDouble() * std::numbers::pi / 180.0;
            // Off the pixel grid, so that no pixel centre lies on the band's edge.
            const double cx = kCell / 2.0 + 0.013, cy = kCell / 2.0 + 0.029;
            const double ux = std::cos(angle), uy = -std::sin(angle); // anticlockwise on screen
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x) {
                    const double along = (x - cx) * ux + (y - cy) * uy;
                    const double across = -(x - cx) * uy + (y - cy) * ux;
                    if (std::abs(along) <= length / 2 && std::abs(across) <= width / 2)
                        target.at<uchar>(y, x) = 255;
                }
        } else if (kind == QLatin1String("pixel")) {
            target.at<uchar>(kCell / 2, kCell / 2) = 255;
        } else {
            ASSERT_EQ(kind, QStringLiteral("skeleton"));
            const QString name = shape.draw.mid(1).join(QLatin1Char(' '));
            const auto found = std::find_if(skeletons.shapes.begin(), skeletons.shapes.end(),
                                            [&](const skeletontest::Shape &s) { return s.name == name; });
            ASSERT_NE(found, skeletons.shapes.end()) << name.toStdString();
            skeletons.reference(found->cell).copyTo(target);
        }
        std::vector<cv::Point> set;
        cv::findNonZero(target, set);
        ASSERT_FALSE(set.empty()) << shape.name.toStdString();
        inside.emplace_back(cell.x + set.front().x, cell.y + set.front().y);
    }
    cv::Mat pixels;
    cv::cvtColor(mask, pixels, cv::COLOR_GRAY2BGR);
    showScene(pixels, 1.0, 1.0);
    CLabelMeasure *analysis = analyse();
    ASSERT_NE(analysis, nullptr);
    ASSERT_EQ(analysis->GetObjects().size(), shapes.size());

    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const Shape &shape = shapes[n];
        SCOPED_TRACE(shape.name.toStdString());
        click(inside[n]);
        const MeasuredObject *object = info().GetCurrentObject();
        ASSERT_NE(object, nullptr);
        const auto value = [&](ObjectFeature feature) { return object->values[std::size_t(feature)]; };
        EXPECT_NEAR(value(ObjectFeature::Perimeter), shape.perimeter, 0.04 * shape.perimeter);
        EXPECT_NEAR(value(ObjectFeature::StringLength), shape.length, 0.04 * shape.length);
        EXPECT_GE(value(ObjectFeature::Compactness), 1.0);
        EXPECT_NEAR(leadingNumber(info().GetFieldText(CObjectInfoDlg::FieldPerimeter)), value(ObjectFeature::Perimeter),
                    0.005);
        EXPECT_NEAR(leadingNumber(info().GetFieldText(CObjectInfoDlg::FieldLength)), value(ObjectFeature::StringLength),
                    0.005);
    }
}

// In the drawing mode without bitmaps the dialog makes no preview buffers, and the band set is still
// taken over.
TEST_F(ObjectAnalysisRoadTest, WithoutBitmapsTheThresholdsAreSetWithoutAPreview)
{
    GetAppProperties()->m_RenderingSettings.m_nRenderingMode = 1;
    cv::Mat pixels(60, 60, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(pixels, cv::Rect(10, 10, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    showScene(pixels, 1.0, 1.0);
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto &threshold = static_cast<CThresholdDlg &>(dialog);
        EXPECT_TRUE(threshold.GetClippedCopy().empty());
        EXPECT_TRUE(threshold.GetPreview().empty());
        threshold.OnHScroll(CThresholdDlg::ThumbPosition, 200, CThresholdDlg::IdLowerBar);
    });
    ASSERT_TRUE(run(40356));
    auto *analysis = dynamic_cast<CLabelMeasure *>(document.GetCurrentMeasure());
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->GetLowerThreshold(), 200);
    EXPECT_EQ(analysis->GetObjects().size(), 1u);
    GetAppProperties()->m_RenderingSettings.m_nRenderingMode = 0;
}

} // namespace

// A whole routine run through the program as the operator starts it: the image opened in the main
// window, the routine opened in its editor, Run of the main window; the image frame hands every step
// to its executor, which runs the bitplane and measurement steps on the view's image. Results are
// checked against OpenCV's connected components computed here and against hand-worked values.

#include "../libs/imaging/SkeletonChecks.h"
#include "../routine/support/HalvornWriter.h"
#include "ScaleBarInk.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Mainfrm.h"
#include "app/start/CrashManager.h"
#include "app/start/Lumaxis.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/util/RetCode.h"
#include "measure/Measdoc.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramStepServices.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/FilterSteps.h"
#include "routine/commands/StageSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/ThresholdSteps.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StagePatterns.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/FilterDialogs.h"
#include "view/LumaxisView.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/FilterParameterObjects.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr double kPixelSize = 0.5; // µm per pixel
const QString kUnit = QStringLiteral("µm");
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDark = 40;
constexpr int kBright = 200;
constexpr int kSmallest = 1;
constexpr int kSmall = 20; // objects of 1..20 pixels move to the second plane

// Rows of the routine.
enum Row { RowThreshold, RowBorder, RowFill, RowMoveSmall, RowMeasure, RowExport, RowCount };

// The scene: dark objects on a bright ground, shifted by (dx, dy) for the fields of a run over fields.
//   A  30x30 square with a 10x10 hole       -> 900 px after the fill
//   B  20x20 square                          -> 400 px
//   C  disc of radius 15                      -> its pixel count
//   D  40x10 bar touching the left border    -> eliminated
//   G  20x15 block touching the bottom       -> eliminated
//   E  3x3 and F 4x4 specks                   -> moved to the second plane
cv::Mat scene(int dx = 0, int dy = 0, bool withB = true)
{
    cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(kBright));
    auto box = [&](int x, int y, int w, int h, int value) {
        cv::rectangle(grey, cv::Rect(x, y, w, h), cv::Scalar(value), cv::FILLED);
    };
    box(20 + dx, 20 + dy, 30, 30, kDark);
    box(30 + dx, 30 + dy, 10, 10, kBright);
    if (withB)
        box(100 + dx, 40 + dy, 20, 20, kDark);
    cv::circle(grey, cv::Point(200 + dx, 120 + dy), 15, cv::Scalar(kDark), cv::FILLED, cv::LINE_8);
    box(0, 150, 40, 10, kDark);
    box(150, kHeight - 15, 20, 15, kDark);
    box(250 + dx, 30 + dy, 3, 3, kDark);
    box(60 + dx, 200 + dy, 4, 4, kDark);
    return grey;
}

CImageInfo calibratedImage(const cv::Mat &grey)
{
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    CImageInfo image;
    EXPECT_TRUE(image.SetPixels(bgr));
    EXPECT_TRUE(image.SetPixelSize(kPixelSize));
    image.SetUnit(kUnit);
    return image;
}

// ---- The independent computation (OpenCV)

cv::Mat objectsOf(const cv::Mat &grey)
{
    cv::Mat mask;
    cv::inRange(grey, cv::Scalar(0), cv::Scalar(100), mask);
    return mask;
}

// The 8-connected objects of the mask that touch no image border.
cv::Mat withoutBorderObjects(const cv::Mat &mask)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    cv::Mat kept = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (int label = 1; label < count; ++label) {
        const int x = stats.at<int>(label, cv::CC_STAT_LEFT), y = stats.at<int>(label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH), h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        if (x > 0 && y > 0 && x + w < mask.cols && y + h < mask.rows)
            kept.setTo(255, labels == label);
    }
    return kept;
}

// Holes: 4-connected clear areas that do not reach the border.
cv::Mat filled(const cv::Mat &mask)
{
    cv::Mat background;
    cv::bitwise_not(mask, background);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(background, labels, stats, centroids, 4);
    cv::Mat result = mask.clone();
    for (int label = 1; label < count; ++label) {
        const int x = stats.at<int>(label, cv::CC_STAT_LEFT), y = stats.at<int>(label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH), h = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        if (x > 0 && y > 0 && x + w < mask.cols && y + h < mask.rows)
            result.setTo(255, labels == label);
    }
    return result;
}

// The objects whose pixel count lies in [low, high], and the rest.
void splitBySize(const cv::Mat &mask, int low, int high, cv::Mat &small, cv::Mat &rest)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    small = cv::Mat::zeros(mask.size(), CV_8UC1);
    rest = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (int label = 1; label < count; ++label) {
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        (area >= low && area <= high ? small : rest).setTo(255, labels == label);
    }
}

// Object areas in pixels, ascending.
std::vector<int> areasOf(const cv::Mat &mask)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    std::vector<int> areas;
    for (int label = 1; label < count; ++label)
        areas.push_back(stats.at<int>(label, cv::CC_STAT_AREA));
    std::sort(areas.begin(), areas.end());
    return areas;
}

cv::Mat planeOf(const CBitplaneBuffer &buffer, int index)
{
    cv::Mat plane(buffer.GetHeight(), buffer.GetWidth(), CV_8UC1);
    const std::uint16_t *words = buffer.GetBitplanes();
    for (int y = 0; y < plane.rows; ++y)
        for (int x = 0; x < plane.cols; ++x)
            plane.at<uchar>(y, x) = (words[std::size_t(y) * plane.cols + x] >> index) & 1 ? 255 : 0;
    return plane;
}

bool sameMask(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

// ---- The routine

std::vector<std::unique_ptr<CCmdObject>> routineSteps()
{
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto threshold = std::make_unique<CCmdThresholdBW>();
    threshold->SetThreshold(0, 1, 0, 100);
    steps.push_back(std::move(threshold));
    auto border = MakeBitplaneStep("CCmdBitplaneBorderElimination");
    border->SetNumber("source", 0);
    steps.push_back(std::move(border));
    auto fill = MakeBitplaneStep("CCmdBitplaneFill");
    fill->SetNumber("source", 0);
    steps.push_back(std::move(fill));
    auto small = MakeBitplaneStep("CCmdBitplaneMoveByPixelSize");
    small->SetNumber("source", 0);
    small->SetNumber("destination", 1);
    small->SetNumber("firstSize", kSmallest);
    small->SetNumber("secondSize", kSmall);
    steps.push_back(std::move(small));
    auto measure = std::make_unique<CCmdObjectMeasure>();
    measure->m_nBitplaneMask = 0x0001;
    measure->m_strMeasurementName = QStringLiteral("Particles");
    measure->m_objectSettings.m_bCalculate[int(ObjectFeature::Area)] = 1;
    measure->m_objectSettings.m_bCalculate[int(ObjectFeature::CircularDiameter)] = 1;
    steps.push_back(std::move(measure));
    steps.push_back(std::make_unique<CCmdExportToExcel>());
    for (auto &step : steps)
        step->SetConfigured();
    return steps;
}

// The running program with the scene in its view and a routine in its editor.
class RoutineRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testenv::scratchDir();
        m_exportPath = QDir(m_folder).filePath(QStringLiteral("results.csv"));
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_list = &m_frame->GetRoutineEditor()->GetStepList();
    }

    void TearDown() override { EXPECT_EQ(m_app.ExitInstance(), 0); }

    // The scene as a calibrated TIFF, opened as the operator opens an image.
    void openScene(const cv::Mat &grey)
    {
        const QString path = QDir(m_folder).filePath(QStringLiteral("scene.tif"));
        ASSERT_TRUE(int(calibratedImage(grey).SaveImage(path, 100, 0)));
        ASSERT_NE(m_frame->OpenImageFile(path), 0);
        ASSERT_NE(view(), nullptr);
        ASSERT_DOUBLE_EQ(view()->GetImage()->GetPixelWidth(), kPixelSize);
    }

    // The routine saved and opened in the editor, as a file the operator opens.
    void openRoutine(std::vector<std::unique_ptr<CCmdObject>> steps, const CRoutineMultifieldSetup *setup = nullptr)
    {
        const QString path = QDir(m_folder).filePath(QStringLiteral("particles.script"));
        {
            CCommandListCtrl list;
            for (auto &step : steps)
                list.InsertCommand(std::move(step), -1);
            if (setup)
                list.SetMultifieldSetup(*setup);
            ASSERT_TRUE(list.SaveRoutine(path));
        }
        ASSERT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(path));
        m_routinePath = path;
    }

    // The routine moving to the next position, then its steps up to the measurement once per field of
    // the current stage pattern, a row of three positions; the export runs once, after the last field.
    void openRoutineOverRowOfThree()
    {
        CStagePatterns &patterns = m_frame->GetStagePatterns();
        auto pattern = std::make_unique<CPatternObject>();
        pattern->m_strName = QStringLiteral("Row of three");
        pattern->m_nFieldsAcross = 3;
        pattern->m_nFieldsDown = 1;
        CPatternObject *added = pattern.get();
        patterns.GetList().AddTail(std::move(pattern));
        patterns.SetCurrentPattern(added);
        ASSERT_TRUE(m_frame->GetCurrentStagePattern().has_value());

        std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
        steps.insert(steps.begin(), std::make_unique<CGoToNextPositionStageCmdObject>());
        CRoutineMultifieldSetup setup;
        setup.m_nMode = CRoutineMultifieldSetup::ModePattern;
        setup.m_nStartStep = 0;
        setup.m_nEndStep = 1 + RowMeasure;
        openRoutine(std::move(steps), &setup);
    }

    // Delivers what was posted until nothing is left: the run goes on until it ends or waits.
    void settle() { platform::MessageHub::instance().runUntilIdle(1000000); }

    // The worksheet window the routine's export showed.
    static CInteractiveSheetWnd *exportWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<CInteractiveSheetWnd *>(widget);
            if (window && window->isVisible() && window->windowTitle().contains(QStringLiteral("Measurement results")))
                return window;
        }
        return nullptr;
    }

    // Saves the export's worksheet as the operator does, with its Save button.
    void saveExport()
    {
        CInteractiveSheetWnd *window = exportWindow();
        ASSERT_NE(window, nullptr) << "the export shows its worksheet";
        m_prompts.expectSaveFile(m_exportPath);
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("save")), Qt::LeftButton);
        EXPECT_FALSE(window->GetSheet().IsModified());
    }

    QString statusText() const { return m_frame->GetStatusBar()->GetMessageText(); }

    void run()
    {
        ASSERT_TRUE(m_frame->ExecuteCommand(41036));
        settle();
    }

    CLumaxisView *view() const { return m_frame->GetActiveLumaxisView(); }
    CBitplaneBuffer &planes() const { return *view()->GetBitplaneBuffer(); }
    CMeasureDataXTPFrameWnd &results() const { return *m_frame->GetResultsWindow(); }

    // The object measurements of the results window, field by field.
    std::vector<const CBitplaneObjectMeasure *> objectResults() const
    {
        std::vector<const CBitplaneObjectMeasure *> found;
        for (int row = 0; row < results().GetResultCount(); ++row)
            if (auto *objects = dynamic_cast<const CBitplaneObjectMeasure *>(results().GetResult(row)))
                found.push_back(objects);
        return found;
    }

    // The object areas in µm² a measurement found, ascending.
    static std::vector<double> areas(const CBitplaneObjectMeasure &measure)
    {
        std::vector<double> values;
        for (const MeasuredObject &object : measure.GetObjects())
            values.push_back(object.values[int(ObjectFeature::Area)]);
        std::sort(values.begin(), values.end());
        return values;
    }

    static void expectAreas(const CBitplaneObjectMeasure &measure, const std::vector<int> &pixelAreas)
    {
        const std::vector<double> found = areas(measure);
        ASSERT_EQ(found.size(), pixelAreas.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i], pixelAreas[i] * kPixelSize * kPixelSize, 1e-9);
        }
        for (const MeasuredObject &object : measure.GetObjects()) {
            const double area = object.values[int(ObjectFeature::Area)];
            EXPECT_NEAR(object.values[int(ObjectFeature::CircularDiameter)], std::sqrt(4.0 * area / M_PI), 1e-9);
        }
    }

public:
    // The rows of one titled part of an exported worksheet, each as its cells by the part's column titles;
    // the part ends at the first empty row.
    static std::vector<QMap<QString, QVariant>> exportedPart(const CInteractiveSheet &sheet, const QString &title)
    {
        std::vector<QMap<QString, QVariant>> rows;
        int row = 0;
        while (row < sheet.GetUsedRows() && !(sheet.GetCell(row, 0).toString() == title && !sheet.GetCell(row, 1).isValid()))
            ++row;
        const int header = row + 1;
        for (row = header + 1; row < sheet.GetUsedRows() && sheet.GetCell(row, 0).isValid(); ++row) {
            QMap<QString, QVariant> cells;
            for (int column = 0; column < sheet.GetUsedColumns(); ++column)
                cells.insert(sheet.GetCell(header, column).toString(), sheet.GetCell(row, column));
            rows.push_back(cells);
        }
        return rows;
    }

    QString m_folder;
    QString m_exportPath;
    QString m_routinePath;
    ScriptedPromptsGuard m_prompts;
    CSorbelinApp m_app;
    CMainFrame *m_frame = nullptr;
    CCommandListCtrl *m_list = nullptr;
};

// The expected planes after the whole routine on a scene.
struct Expected
{
    cv::Mat first;  // plane 1: the particles
    cv::Mat second; // plane 2: the specks
};

Expected expectedPlanes(const cv::Mat &grey, bool fill = true)
{
    cv::Mat objects = withoutBorderObjects(objectsOf(grey));
    if (fill)
        objects = filled(objects);
    Expected expected;
    splitBySize(objects, kSmallest, kSmall, expected.second, expected.first);
    return expected;
}

} // namespace

TEST_F(RoutineRunTest, WholeRoutineOnOneFieldMatchesOpenCvAndHandWorkedValues)
{
    const cv::Mat grey = scene();
    openScene(grey);
    openRoutine(routineSteps());
    run();
    saveExport();

    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(m_list->GetCurrentStep(), 0) << "the run ended and starts over";
    EXPECT_EQ(statusText(), QStringLiteral("Routine finished."));
    const Expected expected = expectedPlanes(grey);
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), expected.first));
    EXPECT_TRUE(sameMask(planeOf(planes(), 1), expected.second));
    EXPECT_EQ(planes().GetSelectedBitplaneMask() & 0x3, 0x3) << "the planes the steps wrote are shown";

    // Hand-worked: the plain square, the disc (about pi 15^2) and the filled square; the specks went to
    // plane 2.
    const std::vector<int> pixelAreas = areasOf(expected.first);
    ASSERT_EQ(pixelAreas.size(), 3u);
    EXPECT_EQ(pixelAreas[0], 400);
    EXPECT_NEAR(pixelAreas[1], M_PI * 15 * 15, 15);
    EXPECT_EQ(pixelAreas[2], 900);
    EXPECT_EQ(areasOf(expected.second), (std::vector<int>{9, 16}));

    const auto found = objectResults();
    ASSERT_EQ(found.size(), 1u);
    expectAreas(*found[0], pixelAreas);
    EXPECT_EQ(found[0]->m_nFieldNumber, 1);
    EXPECT_NEAR(areas(*found[0])[2], 225.0, 1e-9) << "30 x 30 pixels of 0.5 um";

    // The results window shows one row per object, and the statistics of the field.
    QTableWidget *objectRows = results().GetObjectsTable();
    ASSERT_EQ(objectRows->rowCount(), 3);
    EXPECT_TRUE(objectRows->isVisibleTo(&results()));
    QStringList shownHeaders;
    for (int column = 0; column < objectRows->columnCount(); ++column)
        shownHeaders << objectRows->horizontalHeaderItem(column)->text();
    const QString areaHeader = QStringLiteral("Area (") + kUnit + QStringLiteral("\u00B2)");
    const QString diameterHeader = QStringLiteral("Circular diameter (%1)").arg(kUnit);
    EXPECT_EQ(shownHeaders, (QStringList{QStringLiteral("Name"), QStringLiteral("Field"), QStringLiteral("Step"),
                                         QStringLiteral("Object"), areaHeader, diameterHeader}));
    EXPECT_EQ(objectRows->item(0, 2)->text(), QString::number(RowMeasure + 1)) << "the step as the step list numbers it";

    // The saved export holds every object's field, step, area and diameter, and the field's statistics,
    // against the areas OpenCV found.
    std::vector<double> expectedAreas;
    for (int pixels : pixelAreas)
        expectedAreas.push_back(pixels * kPixelSize * kPixelSize);
    CInteractiveSheet sheet;
    ASSERT_TRUE(sheet.Load(m_exportPath));
    const auto objects = exportedPart(sheet, QStringLiteral("Objects"));
    ASSERT_EQ(objects.size(), 3u);
    std::vector<double> exportedAreas;
    for (const auto &object : objects) {
        EXPECT_EQ(object.value(QStringLiteral("Name")).toString(), QStringLiteral("Particles"));
        EXPECT_EQ(object.value(QStringLiteral("Field")).toInt(), 1);
        EXPECT_EQ(object.value(QStringLiteral("Step")).toInt(), RowMeasure + 1);
        const double area = object.value(areaHeader).toDouble();
        exportedAreas.push_back(area);
        EXPECT_NEAR(object.value(diameterHeader).toDouble(), std::sqrt(4.0 * area / M_PI), 1e-9);
    }
    std::sort(exportedAreas.begin(), exportedAreas.end());
    EXPECT_EQ(exportedAreas, areas(*found[0]));
    const auto statistics = exportedPart(sheet, QStringLiteral("Statistics per field"));
    const auto area = std::find_if(statistics.begin(), statistics.end(),
                                   [](const auto &row) { return row.value(QStringLiteral("Quantity")) == QStringLiteral("Area"); });
    ASSERT_NE(area, statistics.end());
    EXPECT_EQ(area->value(QStringLiteral("Field")).toInt(), 1);
    EXPECT_EQ(area->value(QStringLiteral("Count")).toInt(), 3);
    EXPECT_NEAR(area->value(QStringLiteral("Mean")).toDouble(),
                (expectedAreas[0] + expectedAreas[1] + expectedAreas[2]) / 3.0, 1e-6);
    EXPECT_NEAR(area->value(QStringLiteral("Min")).toDouble(), expectedAreas[0], 1e-9);
    EXPECT_NEAR(area->value(QStringLiteral("Max")).toDouble(), expectedAreas[2], 1e-9);
    EXPECT_EQ(std::count_if(statistics.begin(), statistics.end(),
                            [](const auto &row) { return row.value(QStringLiteral("Field")) == QStringLiteral("All"); }),
              0)
        << "one field: nothing to pool";
}

TEST_F(RoutineRunTest, SavedReloadedAndRunAgainGivesTheSameResults)
{
    const cv::Mat grey = scene();
    openScene(grey);
    openRoutine(routineSteps());
    run();
    saveExport();
    ASSERT_EQ(objectResults().size(), 1u);
    const std::vector<double> first = areas(*objectResults()[0]);
    const cv::Mat firstPlane = planeOf(planes(), 0);
    QFile exported(m_exportPath);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray firstExport = exported.readAll();
    exported.close();

    // Saved under a new name, opened again, on the image opened again.
    const QString again = QDir(m_folder).filePath(QStringLiteral("again.script"));
    ASSERT_TRUE(m_list->SaveRoutine(again));
    ASSERT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(again));
    openScene(grey);
    m_frame->GetResultsWindow()->DeleteAllResults();
    run();
    saveExport();
    ASSERT_EQ(objectResults().size(), 1u);
    EXPECT_EQ(areas(*objectResults()[0]), first);
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), firstPlane));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), firstExport);
}

// The variants of the run, each from a fresh program: what stops where, and which planes and results
// are left.
TEST_F(RoutineRunTest, VariantsOfTheRun)
{
    struct Variant
    {
        const char *name;
        // Changes the steps before the routine is saved.
        std::function<void(std::vector<std::unique_ptr<CCmdObject>> &)> change;
        // Scripts the prompts and acts while or after the run.
        std::function<void(RoutineRunTest &)> act;
        int stoppedAt;     // the current step once idle
        bool filled;       // the fill ran (or not) before the run stopped
        int lastStepRun;   // the planes are those after this row
        bool measured;
    };
    const Variant variants[] = {
        {"breakpoint on the fill: stops before it", [](auto &steps) { steps[RowFill]->SetBreakpoint(true); },
         [](RoutineRunTest &) {}, RowFill, false, RowBorder, false},
        {"omitted fill: the hole stays", [](auto &steps) { steps[RowFill]->SetEnabled(false); },
         [](RoutineRunTest &) {}, 0, false, RowMoveSmall, true},
        {"cancel in the measurement's edit",
         [](auto &steps) { steps[RowMeasure]->SetAlwaysEdit(true); },
         [](RoutineRunTest &test) {
             test.m_prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Rejected);
         },
         RowMeasure, true, RowMoveSmall, false},
        {"a step fails: fill of a bitplane that does not exist",
         [](auto &steps) { static_cast<CRegisteredBitplaneCmd &>(*steps[RowFill]).SetNumber("source", 20); },
         [](RoutineRunTest &test) { test.m_prompts.expectMessage(QStringLiteral("Bitplane 21 does not exist")); },
         RowFill, false, RowBorder, false},
    };
    const cv::Mat grey = scene();
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.name);
        openScene(grey);
        planes().ClearAllBitplanes();
        results().DeleteAllResults();
        std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
        variant.change(steps);
        openRoutine(std::move(steps));
        variant.act(*this);
        run();
        EXPECT_FALSE(m_list->IsRunning());
        EXPECT_EQ(m_list->GetCurrentStep(), variant.stoppedAt);

        cv::Mat objects = withoutBorderObjects(objectsOf(grey));
        if (variant.filled)
            objects = filled(objects);
        cv::Mat small, rest;
        splitBySize(objects, kSmallest, kSmall, small, rest);
        const cv::Mat expectedFirst = variant.lastStepRun >= RowMoveSmall ? rest : objects;
        EXPECT_TRUE(sameMask(planeOf(planes(), 0), expectedFirst));
        EXPECT_EQ(cv::countNonZero(planeOf(planes(), 1)) > 0, variant.lastStepRun >= RowMoveSmall);
        ASSERT_EQ(objectResults().size(), variant.measured ? 1u : 0u);
        if (variant.measured)
            expectAreas(*objectResults()[0], areasOf(expectedFirst));
    }
}

TEST_F(RoutineRunTest, BreakpointThenRunGoesOnFromTheStepItStoppedAt)
{
    const cv::Mat grey = scene();
    openScene(grey);
    std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
    steps[RowMeasure]->SetBreakpoint(true);
    openRoutine(std::move(steps));
    run();
    ASSERT_EQ(m_list->GetCurrentStep(), RowMeasure);
    EXPECT_TRUE(objectResults().empty());
    run();
    saveExport();
    EXPECT_FALSE(m_list->IsRunning());
    ASSERT_EQ(objectResults().size(), 1u);
    expectAreas(*objectResults()[0], areasOf(expectedPlanes(grey).first));
}

// The status line follows the run as the operator drives it: the run's "on one field" sentence gives
// way to where a breakpoint stopped it, then to each Step forward's step and the one after it.
TEST_F(RoutineRunTest, TheStatusLineSaysWhereABreakpointOrAStepForwardLeftTheRoutine)
{
    openScene(scene());
    std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
    steps[RowMeasure]->SetBreakpoint(true);
    openRoutine(std::move(steps));
    ASSERT_TRUE(m_frame->ExecuteCommand(41036));
    EXPECT_EQ(statusText(), QStringLiteral("Running the routine on one field."));
    settle();
    ASSERT_EQ(m_list->GetCurrentStep(), RowMeasure);
    EXPECT_EQ(statusText(),
              QStringLiteral("Routine stopped at the breakpoint of step 5 (Object measure); Run or Step forward go on from there."));

    CRoutineXTPFrameWnd *editor = m_frame->GetRoutineEditor();
    ASSERT_TRUE(editor->OnCommand(ID_ROUTINE_STEP_FORWARD));
    settle();
    const QString exportName = m_list->GetStepAt(RowExport)->GetDisplayName();
    EXPECT_EQ(statusText(), QStringLiteral("Ran step 5 (Object measure); next is step 6 (%1).").arg(exportName));
    ASSERT_TRUE(editor->OnCommand(ID_ROUTINE_STEP_FORWARD));
    settle();
    EXPECT_EQ(statusText(), QStringLiteral("Ran step 6 (%1); the routine is at its end.").arg(exportName));
    EXPECT_FALSE(m_list->IsRunning());
    saveExport();
}

TEST_F(RoutineRunTest, StopWhileAConfirmationBoxWaitsIgnoresItsLateAnswer)
{
    const cv::Mat grey = scene();
    openScene(grey);
    std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
    auto pause = std::make_unique<CCmdPause2>();
    pause->SetText(QStringLiteral("Check the particles"));
    pause->SetConfigured();
    CCmdPause2 *pauseStep = pause.get();
    steps.insert(steps.begin() + RowMeasure, std::move(pause));
    openRoutine(std::move(steps));
    pauseStep = dynamic_cast<CCmdPause2 *>(m_list->GetStepAt(RowMeasure));
    ASSERT_NE(pauseStep, nullptr);
    run();
    ASSERT_TRUE(m_list->IsRunning()) << "the run waits for the box";
    CConfirmStepExecutedDlg *box = pauseStep->GetConfirmBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());

    ASSERT_TRUE(m_frame->ExecuteCommand(41037));
    EXPECT_FALSE(m_list->IsRunning());
    // The operator answers the box after Stop: nobody listens any more.
    box->accept();
    settle();
    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(m_list->GetCurrentStep(), 0);
    EXPECT_TRUE(objectResults().empty()) << "the steps after the box never ran";
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), expectedPlanes(grey).first));
}

namespace {

// Stands in for the device sequencer of the main window: each move to the next stage position shows
// the next field's scene in the view and completes the stage step. Every other request of the steps
// goes to the program's own main frame. With scenes whose objects are known, the tests below check a
// run over fields' bookkeeping (results per field, pooled statistics, export, a failing field); what
// the real sequencer and simulated microscope freeze at each position is StagePatternRunTest's.
class FakeStageSequencer : public platform::MessageTarget, public IStepShell
{
public:
    FakeStageSequencer(CLumaxisView &view, std::vector<cv::Mat> fields)
        : m_view(view)
        , m_fields(std::move(fields))
    {
    }

    qint64 handleMessage(const platform::Message &message) override
    {
        static const platform::MessageId next =
            platform::MessageHub::instance().registerMessage(platform::messages::mainFrame::StageCmdGoToNextPosition);
        if (message.id == next) {
            if (m_position == m_refuseAt) {
                // The stage refuses this move, as a stage at its travel's end does.
                stepprotocol::PostCmdCancelled(message.wParam.toWindow(), m_refusal);
                return 0;
            }
            const CImageInfo image = calibratedImage(m_fields.at(std::size_t(m_position++ % int(m_fields.size()))));
            m_view.SetImage(&image, 1, 1);
            platform::MessageHub::instance().post(message.wParam.toWindow(), stepprotocol::CmdCompleted(), 0, 0);
            return 0;
        }
        return platform::MessageHub::instance().send(shell().GetMainWindow(), message.id, message.wParam,
                                                     message.lParam);
    }

    int moves() const { return m_position; }

    // The move that leads to the field numbered field (1 for the first) is refused with reason.
    void RefuseMoveTo(int field, const QString &reason)
    {
        m_refuseAt = field - 1;
        m_refusal = reason;
    }

    platform::WindowHandle GetMainWindow() const override { return handle(); }
    platform::WindowHandle GetResultsWindow() override { return shell().GetResultsWindow(); }
    bool SaveImageToFile(const QString &path) override { return shell().SaveImageToFile(path); }
    CImageInfo &GetRoutineRestoreImage() override { return shell().GetRoutineRestoreImage(); }
    void OpenDatabaseImage(int key) override { shell().OpenDatabaseImage(key); }
    int GetOpenCaseImageKey(int index) const override { return shell().GetOpenCaseImageKey(index); }
    bool HasCurrentPattern() const override { return shell().HasCurrentPattern(); }
    int GetPatternPositionCount() const override { return shell().GetPatternPositionCount(); }
    int GetPatternPositionCounter() const override { return m_position; }
    bool IsDatabaseLoggedOn() const override { return shell().IsDatabaseLoggedOn(); }
    bool HasDatabase() const override { return shell().HasDatabase(); }
    int GetOpenCaseCount() const override { return shell().GetOpenCaseCount(); }
    QString GetCaseWord() const override { return shell().GetCaseWord(); }
    bool StoreImageInOpenCase(const CImageInfo &image, const MeasureList &measures) override
    {
        return shell().StoreImageInOpenCase(image, measures);
    }
    bool GetNewCaseFolder(int &folder) const override { return shell().GetNewCaseFolder(folder); }
    int CreateNewCase(int folder) override { return shell().CreateNewCase(folder); }
    QList<int> GetOpenCaseIds() const override { return shell().GetOpenCaseIds(); }
    bool OpenCase(int caseKey) override { return shell().OpenCase(caseKey); }
    int CloseAllCases() override { return shell().CloseAllCases(); }
    QString GetBitplaneDisplayName(int index) const override { return shell().GetBitplaneDisplayName(index); }
    CPointCountingSettings *GetPointCountingSettings() override { return shell().GetPointCountingSettings(); }
    QString GetRoutinesFolder() const override { return shell().GetRoutinesFolder(); }

private:
    static IStepShell &shell() { return *programservices::Shell(); }

    CLumaxisView &m_view;
    std::vector<cv::Mat> m_fields;
    int m_position = 0;
    int m_refuseAt = -1;
    QString m_refusal;
};

} // namespace

TEST_F(RoutineRunTest, RunOverTheFieldsOfAStagePatternMeasuresEachField)
{
    const std::vector<cv::Mat> fields = {scene(0, 0), scene(8, 5, false), scene(-6, 10)};
    openScene(fields[0]);
    FakeStageSequencer sequencer(*view(), fields);
    StepServices::Install(&sequencer, programservices::View(), programservices::Document());
    openRoutineOverRowOfThree();

    m_frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_RUN_OVER_FIELDS);
    // The status bar shows which field runs.
    CLumaxisStatusBar *status = m_frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->IsProgressShown());
    EXPECT_EQ(status->GetProgressCaption(), QStringLiteral("Field 1 of 3"));
    EXPECT_EQ(status->GetProgressUpper(), 3);
    settle();
    StepServices::Install(nullptr, nullptr, nullptr);

    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(sequencer.moves(), 3);
    EXPECT_EQ(m_list->GetFieldCounter(), 3);
    EXPECT_FALSE(status->IsProgressShown()) << "the bar goes with the run";
    EXPECT_EQ(statusText(), QStringLiteral("Routine finished (3 fields).")) << "not an aborted run";
    const auto found = objectResults();
    ASSERT_EQ(found.size(), 3u);
    for (int field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        EXPECT_EQ(found[std::size_t(field)]->m_nFieldNumber, field + 1);
        expectAreas(*found[std::size_t(field)], areasOf(expectedPlanes(fields[std::size_t(field)]).first));
    }
    // The results window lists every field's objects; the statistics pool each field and all three.
    EXPECT_EQ(results().GetObjectsTable()->rowCount(), 3 + 2 + 3);

    // One export after the last field, holding every field's objects and statistics, against OpenCV;
    // its window shows every value whole.
    CInteractiveSheetWnd *shown = exportWindow();
    ASSERT_NE(shown, nullptr);
    auto *cells = shown->findChild<QTableWidget *>();
    ASSERT_NE(cells, nullptr);
    for (int row = 0; row < cells->rowCount(); ++row) {
        for (int column = 0; column < cells->columnCount(); ++column) {
            if (const QTableWidgetItem *cell = cells->item(row, column)) {
                EXPECT_GE(cells->columnWidth(column), cells->fontMetrics().horizontalAdvance(cell->text()))
                    << "row " << row + 1 << " column " << column + 1 << ": " << cell->text().toStdString();
            }
        }
    }
    saveExport();
    CInteractiveSheet sheet;
    ASSERT_TRUE(sheet.Load(m_exportPath));
    const QString areaHeader = QStringLiteral("Area (") + kUnit + QStringLiteral("\u00B2)");
    const auto objects = exportedPart(sheet, QStringLiteral("Objects"));
    ASSERT_EQ(objects.size(), std::size_t(3 + 2 + 3));
    std::vector<double> all;
    std::map<int, std::vector<double>> byField;
    for (int field = 0; field < 3; ++field) {
        for (int pixels : areasOf(expectedPlanes(fields[std::size_t(field)]).first)) {
            byField[field + 1].push_back(pixels * kPixelSize * kPixelSize);
            all.push_back(pixels * kPixelSize * kPixelSize);
        }
    }
    std::map<int, std::vector<double>> exported;
    for (const auto &object : objects) {
        EXPECT_EQ(object.value(QStringLiteral("Step")).toInt(), 1 + RowMeasure + 1);
        exported[object.value(QStringLiteral("Field")).toInt()].push_back(object.value(areaHeader).toDouble());
    }
    for (auto &[field, values] : exported)
        std::sort(values.begin(), values.end());
    for (auto &[field, values] : byField)
        std::sort(values.begin(), values.end());
    for (int field = 1; field <= 3; ++field) {
        ASSERT_EQ(exported[field].size(), byField[field].size()) << field;
        for (std::size_t i = 0; i < byField[field].size(); ++i)
            EXPECT_NEAR(exported[field][i], byField[field][i], 1e-9) << field;
    }
    const auto mean = [](const std::vector<double> &values) {
        double sum = 0;
        for (double value : values)
            sum += value;
        return sum / double(values.size());
    };
    const auto statistics = exportedPart(sheet, QStringLiteral("Statistics per field"));
    int areaRows = 0;
    for (const auto &row : statistics) {
        if (row.value(QStringLiteral("Quantity")).toString() != QStringLiteral("Area"))
            continue;
        ++areaRows;
        const bool pooled = row.value(QStringLiteral("Field")) == QStringLiteral("All");
        const std::vector<double> &values = pooled ? all : byField[row.value(QStringLiteral("Field")).toInt()];
        EXPECT_EQ(row.value(QStringLiteral("Count")).toInt(), int(values.size()));
        EXPECT_NEAR(row.value(QStringLiteral("Mean")).toDouble(), mean(values), 1e-6);
    }
    EXPECT_EQ(areaRows, 3 + 1) << "each field and all fields";
}

// A step that fails stops the run and says which step and why: in a box the operator closes, on the
// status bar and in the log; a run that ends says so.
TEST_F(RoutineRunTest, AFailedStepSaysWhichStepAndWhyAndAFinishedRunSaysSo)
{
    const cv::Mat grey = scene();
    openScene(grey);
    std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
    static_cast<CRegisteredBitplaneCmd &>(*steps[RowFill]).SetNumber("source", 19); // plane 20
    openRoutine(std::move(steps));
    const QString stepName = m_list->GetStepAt(RowFill)->GetDisplayName();

    m_prompts.expectMessage(QStringLiteral("The routine stopped at step %1 (%2):\nBitplane 20 does not exist")
                                .arg(RowFill + 1)
                                .arg(stepName))
        .withIcon(platform::Prompts::Icon::Warning);
    run();
    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(m_list->GetCurrentStep(), RowFill) << "the arrow rests on the step that failed";
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("Routine stopped at step %1").arg(RowFill + 1)))
        << statusText().toStdString();
    EXPECT_TRUE(statusText().contains(QStringLiteral("Bitplane 20 does not exist")));
    QFile log(GetDefaultLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Routine stopped at step %1 (%2): Bitplane 20 does not exist")
                                    .arg(RowFill + 1)
                                    .arg(stepName)))
        << logged.toStdString();

    // Put right, the routine runs to its end and says so.
    static_cast<CRegisteredBitplaneCmd &>(*m_list->GetStepAt(RowFill)).SetNumber("source", 0);
    run();
    EXPECT_EQ(statusText(), QStringLiteral("Routine finished."));
    log.seek(0);
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Routine finished.")));
}

// A step whose stored values the libraries refuse stops the run with what the menu command tells the
// operator of the same values, and leaves the image and its planes as they were: for a filter message
// 11433, for a bitplane operation the operators' reason, or, where they give none, that the values do
// not do. (A refused filter step used to answer "completed" with the image unchanged.)
TEST_F(RoutineRunTest, AStepWhoseValuesTheLibraryRefusesStopsTheRunWithTheMenusMessage)
{
    openScene(scene());
    const cv::Mat pixelsBefore = view()->GetImage()->mat().clone();
    const std::vector<std::uint16_t> planesBefore(planes().GetBitplanes(),
                                                  planes().GetBitplanes() + planes().GetWidth() * planes().GetHeight());
    const auto unchanged = [&] {
        EXPECT_EQ(cv::norm(view()->GetImage()->mat(), pixelsBefore, cv::NORM_INF), 0.0) << "the image stays";
        EXPECT_EQ(std::vector<std::uint16_t>(planes().GetBitplanes(),
                                             planes().GetBitplanes() + planes().GetWidth() * planes().GetHeight()),
                  planesBefore)
            << "the planes stay";
    };
    const QString filterRefusal = platform::loadString(IDS_FILTER_FAILED);
    const QString valuesRefusal = QStringLiteral("The operation cannot be done with these values.");

    // The menu: the emboss dialog left with a direction the image library does not know, the erode
    // dialog with fewer than no cycles.
    m_prompts.expectDialog(QStringLiteral("CEmbossDlg"), QDialog::Accepted, [](QDialog &dialog) {
        static_cast<CEmbossObject &>(static_cast<CFilterParameterDlg &>(dialog).GetObject()).direction =
            QStringLiteral("Up");
    });
    m_prompts.expectMessage(filterRefusal);
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILTER_EMBOSS));
    m_prompts.expectDialog(QStringLiteral("CBitplaneOpDlgErode"), QDialog::Rejected, [&](QDialog &dialog) {
        auto *cycles = dialog.findChild<QSpinBox *>(QStringLiteral("cycles"));
        cycles->setMinimum(-5); // a value the dialog does not offer, as a routine may hold it
        cycles->setValue(-3);
        m_prompts.expectMessage(valuesRefusal).withIcon(platform::Prompts::Icon::Error);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    });
    ASSERT_TRUE(m_frame->ExecuteCommand(ID_BITPLANE_ERODE));
    EXPECT_TRUE(m_prompts.allConsumed());
    unchanged();

    // The routine: the same values stored in its steps, read from its file.
    const struct
    {
        const char *stepClass;
        std::function<void(CCmdObject &)> set;
        QString refusal;
    } cases[] = {
        {"CCmdEmboss",
         [](CCmdObject &step) { static_cast<CRegisteredFilterCmd &>(step).SetText("direction", QStringLiteral("Up")); },
         filterRefusal},
        {"CCmdWatershed",
         [](CCmdObject &step) { static_cast<CRegisteredFilterCmd &>(step).SetNumber("straightLines", 2); },
         filterRefusal},
        {"CCmdBitplaneErode", [](CCmdObject &step) { static_cast<CRegisteredBitplaneCmd &>(step).SetNumber("cycles", -3); },
         valuesRefusal},
        {"CCmdBitplaneBinaryBoolean",
         [](CCmdObject &step) { static_cast<CRegisteredBitplaneCmd &>(step).SetNumber("operator", 9); },
         QStringLiteral("Logical operator 9 does not exist.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stepClass);
        std::unique_ptr<CCmdObject> step = stepcatalogue::MakeStep(c.stepClass);
        ASSERT_NE(step, nullptr);
        c.set(*step);
        step->SetConfigured(); // runs as stored, without an edit first
        const QString name = step->GetDisplayName();
        std::vector<std::unique_ptr<CCmdObject>> steps;
        steps.push_back(std::move(step));
        openRoutine(std::move(steps));
        m_prompts.expectMessage(QStringLiteral("The routine stopped at step 1 (%1):\n%2").arg(name, c.refusal))
            .withIcon(platform::Prompts::Icon::Warning);
        run();
        EXPECT_TRUE(m_prompts.allConsumed());
        EXPECT_FALSE(m_list->IsRunning());
        EXPECT_TRUE(statusText().endsWith(c.refusal)) << statusText().toStdString();
        unchanged();
    }
}

// In a run over fields, a step that fails in the second field names the field, and the run does not
// say it finished.
TEST_F(RoutineRunTest, AStepFailingInARunOverFieldsNamesTheField)
{
    const std::vector<cv::Mat> fields = {scene(0, 0), scene(8, 5, false), scene(-6, 10)};
    openScene(fields[0]);
    FakeStageSequencer sequencer(*view(), fields);
    sequencer.RefuseMoveTo(2, QStringLiteral("The stage is at the end of its travel."));
    StepServices::Install(&sequencer, programservices::View(), programservices::Document());
    openRoutineOverRowOfThree();
    const QString stepName = m_list->GetStepAt(0)->GetDisplayName();

    const qint64 logBefore = QFileInfo(GetDefaultLogFilePath()).size();
    const QString where = QStringLiteral("step 1 (%1) in field 2").arg(stepName);
    m_prompts.expectMessage(QStringLiteral("The routine stopped at %1:\nThe stage is at the end of its travel.").arg(where))
        .withIcon(platform::Prompts::Icon::Warning);
    m_frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_RUN_OVER_FIELDS);
    settle();
    StepServices::Install(nullptr, nullptr, nullptr);

    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(sequencer.moves(), 1) << "the first field was measured, the move to the second refused";
    EXPECT_EQ(statusText(), QStringLiteral("Routine stopped at %1: The stage is at the end of its travel.").arg(where));
    QFile log(GetDefaultLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logBefore);
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Routine stopped at %1").arg(where))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("Routine finished"))) << "an aborted run is not a finished one";
}

// The Excel button of a maximised main window, tiling side by side: the worksheet starts with the
// results so far (one row per object) and takes the rest of the work area beside the main window, so
// no part of the screen is left empty; at the end the main window is maximised again.
TEST_F(RoutineRunTest, TheExcelButtonShowsTheResultsSoFarBesideTheMainWindow)
{
    openScene(scene());
    std::vector<std::unique_ptr<CCmdObject>> steps = routineSteps();
    steps.pop_back(); // no export step: the button is the operator's own
    openRoutine(std::move(steps));
    run();
    m_frame->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(m_frame->isMaximized());
    // The work area of an operator's desktop of 1600 x 1000 less a task bar.
    const QRect area(0, 0, 1600, 960);
    struct WorkArea
    {
        explicit WorkArea(QRect area) { CMeasureDoc::SetWorkAreaSource([area] { return area; }); }
        ~WorkArea() { CMeasureDoc::SetWorkAreaSource({}); }
    } workArea(area);

    ASSERT_TRUE(m_frame->ExecuteCommand(40610)); // Measure toolbar: Excel
    settle();
    CExcelManualInteractiveMode *exporter = CMeasure::m_pExcelTemplateExporter;
    ASSERT_NE(exporter, nullptr);
    CInteractiveSheetWnd *sheetWindow = exporter->GetWindow();
    ASSERT_NE(sheetWindow, nullptr);
    EXPECT_TRUE(sheetWindow->isVisible());
    EXPECT_EQ(exportedPart(*exporter->GetSheet(), QStringLiteral("Objects")).size(), 3u) << "the run's objects";

    EXPECT_FALSE(m_frame->isMaximized());
    const QRect mainPlace = m_frame->frameGeometry();
    const QRect sheetPlace = sheetWindow->frameGeometry();
    EXPECT_EQ(mainPlace.width(), area.width() * 70 / 100) << "the stored share of the main window";
    EXPECT_FALSE(mainPlace.intersects(sheetPlace));
    EXPECT_EQ(mainPlace.united(sheetPlace), area) << "main window and sheet cover the work area";

    ASSERT_TRUE(m_frame->ExecuteCommand(40610)); // the mode ends
    settle();
    EXPECT_EQ(CMeasure::m_pExcelTemplateExporter, nullptr);
    EXPECT_TRUE(m_frame->isMaximized());
}

// The routine editor's pane is titled with the routine's name, and a change marks it.
TEST_F(RoutineRunTest, TheEditorPaneShowsTheRoutinesNameAndItsUnsavedMark)
{
    openScene(scene());
    const QString path = QDir(m_folder).filePath(QStringLiteral("particles.script"));
    {
        CCommandListCtrl list;
        for (auto &step : routineSteps())
            list.InsertCommand(std::move(step), -1);
        ASSERT_TRUE(list.SaveRoutine(path));
    }
    QDockWidget *pane = m_frame->GetPanes().Pane(panes::RoutineEditor);
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->windowTitle().contains(QStringLiteral("particles")));

    m_prompts.expectOpenFile(path);
    ASSERT_TRUE(m_frame->ExecuteCommand(40816)); // File > Open Script...
    EXPECT_TRUE(m_frame->GetPanes().IsOpen(panes::RoutineEditor));
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Script Editor - particles.script"));

    m_list->SetSelectedRows({RowExport});
    m_prompts.expectMessage(11122, platform::Prompts::Button::Yes);
    ASSERT_TRUE(m_frame->GetRoutineEditor()->OnCommand(40829)); // Delete step(s)...
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Script Editor - particles.script*"));

    m_prompts.expectSaveFile(QDir(m_folder).filePath(QStringLiteral("renamed.script")));
    ASSERT_TRUE(m_frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_SAVE_AS));
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Script Editor - renamed.script"));
}

// A Save As that fails leaves the steps' paths where they were: a relative path still resolves
// against the routine's own folder.
TEST_F(RoutineRunTest, AFailedSaveAsKeepsRelativePathsOfTheSteps)
{
    openScene(scene());
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto save = std::make_unique<CCmdSaveImage>();
    save->SetPath(QStringLiteral("saved.tif"));
    save->SetConfigured();
    steps.push_back(std::move(save));
    openRoutine(std::move(steps));

    const QString unwritable = QDir(m_folder).filePath(QStringLiteral("missing/folder/elsewhere.script"));
    m_prompts.expectSaveFile(unwritable);
    m_prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
    m_prompts.expectMessage(QString()).withIcon(platform::Prompts::Icon::Error);
    m_frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_SAVE_AS);
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_EQ(m_list->GetFileName(), m_routinePath);

    run();
    EXPECT_TRUE(QFile::exists(QDir(m_folder).filePath(QStringLiteral("saved.tif"))));
    EXPECT_FALSE(QFile::exists(QDir(m_folder).filePath(QStringLiteral("missing/folder/saved.tif"))));
}

// A counter written with arithmetic counts, a jump to a negative row goes on at the first enabled step,
// and a division by zero is said and changes nothing: a routine of Set variable and If...Then steps
// run from the main window.
TEST_F(RoutineRunTest, ACounterCountsAndANegativeJumpGoesOnAtTheFirstEnabledStep)
{
    openScene(scene());
    std::vector<std::unique_ptr<CCmdObject>> steps;
    // Row 0 is left out of the run: the jump back lands on row 1.
    auto skipped = std::make_unique<CCmdSetVariable>();
    skipped->SetAssignment(QStringLiteral("#N"), QStringLiteral("100"));
    skipped->SetEnabled(false);
    steps.push_back(std::move(skipped));
    auto count = std::make_unique<CCmdSetVariable>();
    count->SetAssignment(QStringLiteral("#N"), QStringLiteral("#N + 1"));
    steps.push_back(std::move(count));
    auto again = std::make_unique<CCmdIfThen>();
    again->SetCondition(QStringLiteral("#N"), 1, QStringLiteral("3"));
    again->SetTargetLabel(QStringLiteral("-5"));
    steps.push_back(std::move(again));
    auto divide = std::make_unique<CCmdSetVariable>();
    divide->SetAssignment(QStringLiteral("#N"), QStringLiteral("#N / (#N - 3)"));
    steps.push_back(std::move(divide));
    for (auto &step : steps)
        step->SetConfigured();
    openRoutine(std::move(steps));

    m_prompts.expectMessage(QStringLiteral("Failed to set variable!\n'Division by zero in '#N / (#N - 3)''"))
        .withIcon(platform::Prompts::Icon::Error);
    run();
    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_FALSE(m_list->IsRunning());
    // Rows 1 and 2 ran three times: #N went 1, 2, 3 and the division left it at 3.
    EXPECT_EQ(m_list->GetStepAt(1)->GetVariableName(), QStringLiteral("#N"));
    EXPECT_EQ(m_list->GetStepAt(1)->GetVariableValue(), 3.0);
    EXPECT_EQ(m_list->GetStepAt(0)->GetVariableName(), QString()) << "the step left out never ran";
}

// A routine of the other firm's format with a region of interest: imported, run, saved, opened and run
// again, it measures the objects of its rectangle both times.
TEST_F(RoutineRunTest, AnImportedRegionOfInterestMeasuresTheSameBeforeAndAfterSaveAndOpen)
{
    using halvorntest::Record;
    using halvorntest::Writer;
    const cv::Mat grey = scene();
    openScene(grey);
    // Freeze, intensity 0..100 into plane 1, area and circle diameter of the objects of plane 1; the
    // region is the left half (its right and bottom edges lie outside it).
    const std::array<int, 4> region = {0, 0, kWidth / 2, kHeight};
    const std::vector<Record> records = {
        {1002, nullptr},
        {2001,
         [](Writer &w) {
             for (int i = 0; i < 16; ++i)
                 w.longValue(i == 0 ? 0 : -1).longValue(i == 0 ? 100 : -1);
             w.longValue(0).longValue(0);
         }},
        {4001,
         [](Writer &w) {
             w.plane(1).longValue(2);
             for (ObjectFeature feature : {ObjectFeature::Area, ObjectFeature::CircularDiameter}) {
                 w.longValue(16101 + int(feature));
                 halvorntest::featureBlock(w);
             }
         }},
    };
    const QString foreign = QDir(m_folder).filePath(QStringLiteral("particles.rtn"));
    {
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(halvorntest::newFile(records, 3001, {}, region));
    }
    ASSERT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(foreign));
    ASSERT_EQ(m_list->GetStepCount(), 4);
    EXPECT_EQ(QString::fromLatin1(m_list->GetStepAt(1)->classInfo().name), QStringLiteral("CCmdRectangularROI"));

    // The objects of the left half, measured by OpenCV on that part of the scene.
    const cv::Mat left = objectsOf(grey)(cv::Rect(0, 0, kWidth / 2, kHeight));
    const std::vector<int> expected = areasOf(left);
    ASSERT_LT(expected.size(), areasOf(objectsOf(grey)).size()) << "the region leaves objects out";

    run();
    ASSERT_EQ(objectResults().size(), 1u);
    expectAreas(*objectResults()[0], expected);
    const std::vector<double> imported = areas(*objectResults()[0]);

    ASSERT_TRUE(m_frame->GetRoutineEditor()->OnCommand(ID_ROUTINE_SAVE));
    const QString script = m_list->GetFileName();
    EXPECT_EQ(QFileInfo(script).fileName(), QStringLiteral("particles.script"));
    ASSERT_TRUE(m_frame->GetRoutineEditor()->OpenRoutine(script));
    openScene(grey);
    m_frame->GetResultsWindow()->DeleteAllResults();
    run();
    ASSERT_EQ(objectResults().size(), 1u);
    EXPECT_EQ(areas(*objectResults()[0]), imported);
}

// "Thin" as a routine step, to the end with each kernel the step offers, on the shapes of
// tests/data/imaging/skeleton/lines.png opened as the scene: the same centre lines the menu command
// gives (skeletontest::skeletonFaults against scikit-image's skeleton; the horizontal and vertical
// kernels worked by hand on upright and flat bars).
TEST_F(RoutineRunTest, ThinToTheEndAsARoutineStepGivesACentreLineOfEveryShapeWithEveryKernel)
{
    const skeletontest::Fixture fixture = skeletontest::loadFixture();
    ASSERT_FALSE(fixture.lines.empty());
    ASSERT_FALSE(fixture.shapes.empty());
    cv::Mat grey(fixture.lines.size(), CV_8UC1, cv::Scalar(kBright));
    grey.setTo(cv::Scalar(kDark), fixture.lines);
    openScene(grey);
    // The shapes into planes 1 to 6, then plane k + 1 thinned to the end with kernel k.
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto threshold = std::make_unique<CCmdThresholdBW>();
    for (int plane = 0; plane < 6; ++plane)
        threshold->SetThreshold(plane, 1, 0, 100);
    steps.push_back(std::move(threshold));
    for (int kernel = 0; kernel < 6; ++kernel) {
        auto thin = MakeBitplaneStep("CCmdBitplaneThin");
        thin->SetNumber("source", kernel);
        thin->SetNumber("kernel", kernel);
        thin->SetNumber("toEnd", 1);
        steps.push_back(std::move(thin));
    }
    for (auto &step : steps)
        step->SetConfigured();
    openRoutine(std::move(steps));
    run();
    ASSERT_FALSE(m_list->IsRunning());

    for (int kernel = 0; kernel < 6; ++kernel) {
        SCOPED_TRACE(testing::Message() << "kernel " << kernel);
        const cv::Mat thin = planeOf(planes(), kernel);
        ASSERT_EQ(thin.size(), fixture.lines.size());
        for (const skeletontest::Shape &shape : fixture.shapes) {
            SCOPED_TRACE(shape.name.toStdString());
            QStringList faults;
            if (kernel <= 3)
                faults = skeletontest::skeletonFaults(shape, fixture.lines(shape.cell), thin(shape.cell),
                                                      fixture.reference(shape.cell));
            else if ((kernel == 4 && shape.upright()) || (kernel == 5 && shape.flat()))
                faults = skeletontest::directionalFaults(shape, thin(shape.cell));
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
        }
    }
}

// "Delta thick" and "Thick" as routine steps on a dark 41 x 41 square thresholded into plane 1: one
// layer a cycle with the rectangle and the octagon, as OpenCV's dilate with the 3 x 3 square gives it
// (43 x 43 after one cycle, 45 x 45 after two; the ring between 43 x 43 and 41 x 41 holds 168 pixels).
// Before, one cycle made the square 47 x 47.
TEST_F(RoutineRunTest, ThickAsARoutineStepGrowsOneLayerACycle)
{
    cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(kBright));
    grey(cv::Rect(60, 50, 41, 41)).setTo(kDark);
    openScene(grey);
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto threshold = std::make_unique<CCmdThresholdBW>();
    threshold->SetThreshold(0, 1, 0, 100);
    steps.push_back(std::move(threshold));
    auto ring = MakeBitplaneStep("CCmdBitplaneDeltaThick");
    ring->SetNumber("source", 0);
    ring->SetNumber("destination", 1);
    ring->SetNumber("kernel", 2); // octagon
    ring->SetNumber("cycles", 1);
    steps.push_back(std::move(ring));
    auto thick = MakeBitplaneStep("CCmdBitplaneThick");
    thick->SetNumber("source", 0);
    thick->SetNumber("kernel", 0); // rectangle
    thick->SetNumber("cycles", 2);
    steps.push_back(std::move(thick));
    for (auto &step : steps)
        step->SetConfigured();
    openRoutine(std::move(steps));
    run();
    ASSERT_FALSE(m_list->IsRunning());
    EXPECT_EQ(statusText(), QStringLiteral("Routine finished."));

    const cv::Mat square = objectsOf(grey);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat once, twice;
    cv::dilate(square, once, element);
    cv::dilate(square, twice, element, cv::Point(-1, -1), 2);
    EXPECT_TRUE(sameMask(planeOf(planes(), 1), once & ~square));
    EXPECT_EQ(cv::countNonZero(planeOf(planes(), 1)), 168);
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), twice));
    EXPECT_EQ(cv::boundingRect(planeOf(planes(), 0)), cv::Rect(58, 48, 45, 45));
}

// An erode "by size" whose size is not a number (a routine file can hold one) has no cycles to run:
// the run stops at it and says why, in the box, and leaves the plane as the threshold made it. With a
// size of 1 µm on pixels of 0.5 µm (2.5 cycles, so 2) it erodes as OpenCV does twice.
TEST_F(RoutineRunTest, AnErodeBySizeWhoseSizeIsNotANumberStopsTheRunAndSaysWhy)
{
    cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(kBright));
    grey(cv::Rect(60, 50, 41, 41)).setTo(kDark);
    openScene(grey);
    std::vector<std::unique_ptr<CCmdObject>> steps;
    auto threshold = std::make_unique<CCmdThresholdBW>();
    threshold->SetThreshold(0, 1, 0, 100);
    steps.push_back(std::move(threshold));
    auto erode = MakeBitplaneStep("CCmdBitplaneErode");
    erode->SetNumber("source", 0);
    erode->SetNumber("kernel", 0);
    erode->SetNumber("bySize", 1);
    erode->SetReal("size", std::numeric_limits<double>::quiet_NaN());
    steps.push_back(std::move(erode));
    for (auto &step : steps)
        step->SetConfigured();
    openRoutine(std::move(steps)); // saved and opened again: the size comes from the file
    auto &opened = dynamic_cast<CRegisteredBitplaneCmd &>(*m_list->GetStepAt(1));
    ASSERT_TRUE(std::isnan(opened.GetReal("size")));

    m_prompts
        .expectMessage(QStringLiteral("The routine stopped at step 2 (%1):\nThe size is not a number, so no number of "
                                      "cycles can be worked out from it.")
                           .arg(opened.GetDisplayName()))
        .withIcon(platform::Prompts::Icon::Warning);
    run();
    EXPECT_TRUE(m_prompts.allConsumed());
    EXPECT_FALSE(m_list->IsRunning());
    EXPECT_EQ(m_list->GetCurrentStep(), 1) << "the arrow rests on the step that failed";
    const cv::Mat square = objectsOf(grey);
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), square));

    opened.SetReal("size", 1.0);
    run();
    EXPECT_EQ(statusText(), QStringLiteral("Routine finished."));
    cv::Mat eroded;
    cv::erode(square, eroded, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)), cv::Point(-1, -1), 2);
    EXPECT_TRUE(sameMask(planeOf(planes(), 0), eroded));
    EXPECT_EQ(cv::countNonZero(eroded), 37 * 37);
}

// "Burn in scale bar in image" at each of its nine positions, run in a routine on an uncalibrated
// image 300 pixels wide and saved with Save image: the bar is 50 pixels (a fifth of the width, 60,
// down to the next 1, 2 or 5 times a power of ten) and its label "50 pixels", wider than the bar, is
// whole in the saved file at every position: as wide as in the middle of the image and centred over
// the bar. (Centred on a bar that starts at the image's edge, the label lost its first or last
// letters: "0 pixels", "50 pixe".)
TEST_F(RoutineRunTest, TheBurntInScaleBarKeepsItsWholeLabelInTheSavedImageAtEveryPosition)
{
    const cv::Vec3b ground(90, 90, 90);
    int middleWidth = 0;
    for (int position : {4, 0, 1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(testing::Message() << "position " << position);
        CImageInfo plain;
        ASSERT_TRUE(plain.SetPixels(cv::Mat(200, 300, CV_8UC3, cv::Scalar(ground))));
        const QString scene = QDir(m_folder).filePath(QStringLiteral("plain%1.png").arg(position));
        ASSERT_TRUE(plain.SaveImage(scene, 100, 1));
        ASSERT_NE(m_frame->OpenImageFile(scene), 0);

        std::vector<std::unique_ptr<CCmdObject>> steps;
        auto burn = std::make_unique<CCmdBurnRulerWithSerialize>();
        burn->GetRuler().position = position;
        burn->SetConfigured();
        steps.push_back(std::move(burn));
        openRoutine(std::move(steps));
        run();
        ASSERT_FALSE(m_list->IsRunning());
        EXPECT_EQ(statusText(), QStringLiteral("Routine finished."));

        const QString path = QDir(m_folder).filePath(QStringLiteral("scalebar%1.png").arg(position));
        m_prompts.expectSaveFile(path);
        ASSERT_TRUE(m_frame->ExecuteCommand(ID_SAVE_IMAGE));
        ASSERT_TRUE(m_prompts.allConsumed()) << m_prompts.remaining().join(QLatin1Char('\n')).toStdString();
        CImageInfo saved;
        ASSERT_TRUE(saved.LoadImage(path));
        const scalebarink::Ink ink = scalebarink::find(saved.mat(), ground);
        EXPECT_EQ(ink.bar.width(), 50);
        EXPECT_EQ(ink.bar.height(), 4) << "the bar's thickness";
        ASSERT_FALSE(ink.label.isEmpty());
        EXPECT_GT(ink.label.width(), 50) << "the label is wider than the bar";
        if (position == 4)
            middleWidth = ink.label.width();
        EXPECT_NEAR(ink.label.width(), middleWidth, 1) << "the whole label";
        // Centres compared as twice the centre (left + right), within two pixels.
        EXPECT_NEAR(ink.label.left() + ink.label.right(), ink.bar.left() + ink.bar.right(), 4)
            << "centred over the bar";
        EXPECT_GE(ink.label.left(), 0);
        EXPECT_LT(ink.label.right(), 300);
    }
}

// A whole routine on one 20 MP field, run by the step list and the step executor (threshold, border
// elimination, fill, move by size, object measurement, export to the worksheet window), against the
// same library calls made one after the other with nothing around them (the export as the results
// window makes it for the step). The difference is what the routine machinery costs:
// the messages between the list and the executor, the dispatch, the steps' own work around the
// library calls. Both sides run in turns on the same image (which goes first alternates), the best
// time of each is kept (two runs of each warm both up first); then the goal (within 1.10x of the
// library calls) and the peak resident memory are printed.
//
//   bench/routinebench [runs]

#include "BenchGoal.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "platform/MessageHub.h"
#include "platform/widgets/ScriptedPrompts.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/ThresholdSteps.h"
#include "routine/editor/CmdObjectExecutor.h"
#include "routine/editor/CommandListCtrl.h"

#include <QApplication>

#include <opencv2/imgproc.hpp>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648; // 20 MP
constexpr double PixelSize = 0.5;
constexpr int SmallObjects = 40; // pixels

// Dark particles on a bright ground: discs, some with holes, some cut by the border, and specks.
cv::Mat sceneBgr()
{
    cv::Mat grey(Height, Width, CV_8UC1, cv::Scalar(200));
    cv::RNG rng(2026);
    for (int i = 0; i < 6000; ++i) {
        const cv::Point c(rng.uniform(0, Width), rng.uniform(0, Height));
        const int r = rng.uniform(4, 20);
        cv::circle(grey, c, r, cv::Scalar(40), cv::FILLED);
        if (i % 4 == 0 && r > 8)
            cv::circle(grey, c, r / 3, cv::Scalar(200), cv::FILLED);
        if (i % 3 == 0)
            cv::rectangle(grey, cv::Rect(c.x + 25, c.y, 2, 3), cv::Scalar(40), cv::FILLED);
    }
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// The view as the steps see it: the working image and its planes, nothing drawn.
class BenchView final : public IStepView
{
public:
    CImageInfo *GetImage() override { return &image; }
    CImageInfo *GetImageForProcessing() override { return &image; }
    CBitplaneBuffer *GetBitplaneBuffer() override { return &planes; }
    void UpdateDisplay(const QRect *, int) override {}
    void RedrawNow() override {}
    int Freeze(int, int) override { return 1; }
    void DiscardOverlays() override {}
    void ResetPresentationFilter() override {}
    QWidget *GetWindow() override { return nullptr; }
    int LoadImageFile(const QString &) override { return 0; }
    int RestoreImageSameSize(const CImageInfo &) override { return 0; }
    int RestoreImageClearBitplanes(const CImageInfo &) override { return 0; }
    int StoreImageInBuffer(int) override { return 0; }
    int RestoreImageFromBuffer(int) override { return 0; }
    void ClearImageBuffers() override {}
    QPoint GetWhiteBalanceReference() const override { return {}; }
    void OnAutoWhite() override {}
    int ApplyBackgroundCorrection() override { return 0; }
    int SaveAsBackgroundImage() override { return 0; }
    void SetSelectedBitplanes(int mask) override { planes.SetSelectedtBitplanes(mask); }
    void AddBitplanesToSelection(int mask) override { planes.AddBitplanesToSelection(mask); }
    void FitBitplanesToImage() override {}
    void RetainBitplanes() override {}
    void RestoreBitplanes() override {}
    void ClearRetainedBitplanes() override {}
    void OnClearAllBitplanes() override { planes.ClearAllBitplanes(); }
    void ThresholdIntensity(const IntensityThresholdParams &values) override
    {
        planes.ThresholdBWToMultipleBitplanes(image, values.Ranges());
        planes.AddBitplanesToSelection(values.Mask());
    }
    void ThresholdHLS(const HLSThresholdParams &) override {}
    void ThresholdRGB(const RGBThresholdParams &) override {}
    int AutoThreshold(int, int) override { return 0; }
    QRect GetROIRect() const override { return QRect(0, 0, Width, Height); }
    void SetROIRect(const QRect &) override {}
    int SetFixedSizeROI(double, double, const QString &) override { return 0; }
    void ResetROI(int) override {}
    void DrawROIForCommand(platform::WindowHandle) override {}
    void MoveROIForCommand(platform::WindowHandle) override {}
    void CropForCommand(platform::WindowHandle) override {}
    QRect GetLastCropRect() const override { return {}; }
    void SetZoom(double) override {}
    void SetScrollPosition(int, int, int) override {}

    CImageInfo image;
    CBitplaneBuffer planes{Width, Height};
};

// The object measurement as the document makes it, filed in the results window.
std::unique_ptr<CBitplaneObjectMeasure> measureObjects(const CImageInfo &image, const CBitplaneBuffer &planes,
                                                       const CBitplaneObjectMeasureSettings &settings,
                                                       CMeasureDataXTPFrameWnd &results)
{
    auto measure = std::make_unique<CBitplaneObjectMeasure>(&image, RGB(255, 0, 0), settings);
    measure->DoLabelImage(0, &image, planes.GetBitplanes(), QRect(0, 0, Width, Height), 0.0);
    results.AddResult(measure.get());
    return measure;
}

class BenchDocument final : public IStepDocument
{
public:
    BenchDocument(BenchView &view, CMeasureDataXTPFrameWnd &results)
        : m_view(view)
        , m_results(results)
    {
    }
    void SetTool(int) override {}
    void CancelTool() override {}
    void DeleteLastMeasure() override {}
    const MeasureList &GetMeasureList() const override { return m_measures; }
    int FieldMeasure(const QString &, const CBitplaneFieldMeasureSettings *, quint16, double *) override { return 0; }
    int ObjectMeasure(const QString &, const CBitplaneObjectMeasureSettings *settings, quint16) override
    {
        m_measures.clear();
        m_measures.push_back(measureObjects(m_view.image, m_view.planes, *settings, m_results));
        return 1;
    }
    int RelativeAreaMeasure(const QString &, int, const std::array<int, 16> &) override { return 0; }
    void StartPointCounting(platform::WindowHandle) override {}

private:
    BenchView &m_view;
    CMeasureDataXTPFrameWnd &m_results;
    MeasureList m_measures;
};

class BenchShell final : public IStepShell
{
public:
    explicit BenchShell(CMeasureDataXTPFrameWnd &results)
        : m_results(results)
    {
    }
    platform::WindowHandle GetMainWindow() const override { return {}; }
    platform::WindowHandle GetResultsWindow() override { return m_results.handle(); }
    bool SaveImageToFile(const QString &) override { return false; }
    CImageInfo &GetRoutineRestoreImage() override { return m_restore; }
    void OpenDatabaseImage(int) override {}
    int GetOpenCaseImageKey(int) const override { return 0; }
    bool HasCurrentPattern() const override { return false; }
    int GetPatternPositionCount() const override { return 0; }
    int GetPatternPositionCounter() const override { return 0; }
    bool IsDatabaseLoggedOn() const override { return false; }
    bool HasDatabase() const override { return false; }
    int GetOpenCaseCount() const override { return 0; }
    QString GetCaseWord() const override { return {}; }
    bool StoreImageInOpenCase(const CImageInfo &, const MeasureList &) override { return false; }
    bool GetNewCaseFolder(int &) const override { return false; }
    int CreateNewCase(int) override { return 0; }
    QList<int> GetOpenCaseIds() const override { return {}; }
    bool OpenCase(int) override { return false; }
    int CloseAllCases() override { return 1; }
    QString GetBitplaneDisplayName(int) const override { return {}; }
    CPointCountingSettings *GetPointCountingSettings() override { return nullptr; }
    QString GetRoutinesFolder() const override { return {}; }

private:
    CMeasureDataXTPFrameWnd &m_results;
    CImageInfo m_restore;
};

// The image frame: hands the step list's requests to the executor.
class BenchFrame final : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id == executorprotocol::ExecuteCommandObject())
            executor.ExecuteCommand(message.wParam.object<CCmdObject>(), message.lParam.toWindow());
        else if (message.id == executorprotocol::EditCommandObject())
            executor.EditCommand(message.wParam.object<CCmdObject>(), message.lParam.toWindow());
        return 0;
    }
    CCmdObjectExecutor executor;
};

CBitplaneObjectMeasureSettings measureSettings()
{
    CBitplaneObjectMeasureSettings settings;
    settings.m_bCalculate[int(ObjectFeature::Area)] = 1;
    settings.m_bCalculate[int(ObjectFeature::CircularDiameter)] = 1;
    return settings;
}

void fillRoutine(CCommandListCtrl &list)
{
    auto threshold = std::make_unique<CCmdThresholdBW>();
    threshold->SetThreshold(0, 1, 0, 100);
    list.InsertCommand(std::move(threshold), -1);
    list.InsertCommand(MakeBitplaneStep("CCmdBitplaneBorderElimination"), -1);
    list.InsertCommand(MakeBitplaneStep("CCmdBitplaneFill"), -1);
    auto small = MakeBitplaneStep("CCmdBitplaneMoveByPixelSize");
    small->SetNumber("destination", 1);
    small->SetNumber("firstSize", 1);
    small->SetNumber("secondSize", SmallObjects);
    list.InsertCommand(std::move(small), -1);
    auto measure = std::make_unique<CCmdObjectMeasure>();
    measure->m_nBitplaneMask = 1;
    measure->m_objectSettings = measureSettings();
    list.InsertCommand(std::move(measure), -1);
    list.InsertCommand(std::make_unique<CCmdExportToExcel>(), -1);
    for (int row = 0; row < list.GetStepCount(); ++row)
        list.GetStepAt(row)->SetConfigured();
}

// One library operation on the planes, as the executor makes it.
template<class Operation>
void onOperators(CBitplaneBuffer &planes, const CImageInfo &image, Operation operation)
{
    CBitplaneOperators operators;
    operators.SetBitplaneData(Width, Height, planes.GetBitplanes());
    operators.SetROI(QRect(0, 0, Width, Height));
    operators.SetCalibration(image.GetPixelWidth() / image.GetScaleFactor(),
                             image.GetPixelHeight() / image.GetScaleFactor(), image.GetUnit());
    operation(operators);
    operators.GetBitplaneData(Width, Height, planes.GetBitplanes());
}

// The library calls of the routine, one after the other.
void libraryCalls(BenchView &view, CMeasureDataXTPFrameWnd &results)
{
    IntensityRanges first;
    first.mask = 1;
    first.high[0] = 100;
    view.planes.ThresholdBWToMultipleBitplanes(view.image, first);
    onOperators(view.planes, view.image, [](CBitplaneOperators &o) { o.DoBinaryBorderElimination(1, 1, 1, 1, 1); });
    onOperators(view.planes, view.image, [](CBitplaneOperators &o) { o.DoBinaryFill(1); });
    onOperators(view.planes, view.image, [](CBitplaneOperators &o) { o.DoBinaryTrap(1, 2, 1, SmallObjects); });
    std::unique_ptr<CBitplaneObjectMeasure> measure = measureObjects(view.image, view.planes, measureSettings(), results);
    results.ExportToExcel(); // what the export step has the results window do: its worksheet filled and shown
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    // Freed buffers stay in the process and are reused. Otherwise each 20 MP buffer is a fresh
    // mapping whose page faults (most of the time on a virtualised machine, and varying by run)
    // would swamp the machinery's cost that the two sides differ by.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    const cv::Mat scene = sceneBgr();
    BenchView view;
    view.image.SetPixels(scene);
    view.image.SetPixelSize(PixelSize);
    view.image.SetUnit(QStringLiteral("µm"));
    CMeasureDataXTPFrameWnd results;
    BenchShell shell(results);
    BenchDocument document(view, results);
    platform::ScriptedPrompts prompts;
    platform::Prompts::setCurrent(&prompts);
    StepServices::Install(&shell, &view, &document);

    BenchFrame frame;
    CCommandListCtrl list({}, frame.handle());
    fillRoutine(list);

    const long before = peakMegabytes();
    std::size_t objects = 0;
    long peakLibrary = 0;
    bool complete = true;
    // Each side clears the planes and the results before its clock starts; the two take turns,
    // the first of each turn alternating, after warming up.
    const benchgoal::Times best = benchgoal::compare(
        runs,
        [&] {
            view.planes.ClearAllBitplanes();
            results.DeleteAllResults();
            const double start = benchgoal::nowMs();
            list.OnRunScript();
            platform::MessageHub::instance().runUntilIdle(1000000);
            const double elapsed = benchgoal::nowMs() - start;
            if (list.IsRunning() || results.GetResultCount() != 1)
                complete = false;
            else
                objects = static_cast<const CObjectsMeasure *>(results.GetResult(0))->GetObjects().size();
            return elapsed;
        },
        [&] {
            view.planes.ClearAllBitplanes();
            results.DeleteAllResults();
            const double start = benchgoal::nowMs();
            libraryCalls(view, results);
            const double elapsed = benchgoal::nowMs() - start;
            peakLibrary = std::max(peakLibrary, peakMegabytes());
            return elapsed;
        });
    if (!complete) {
        std::fprintf(stderr, "the routine did not run to its end\n");
        return 1;
    }
    StepServices::Install(nullptr, nullptr, nullptr);
    platform::Prompts::setCurrent(nullptr);

    std::printf("routine on %d x %d (%.1f MP), %zu objects measured, best of %d runs\n", Width, Height,
                Width * double(Height) / 1e6, objects, runs);
    std::printf("  library calls alone   %8.1f ms\n", best.reference);
    std::printf("  routine (list, executor, steps) %8.1f ms per field\n", best.ours);
    std::printf("  overhead              %+7.2f %%\n", (best.ours / best.reference - 1.0) * 100.0);
    benchgoal::report("routine on a 20 MP field (list, executor, steps)", best, "the library calls alone", 1.10);
    std::printf("  peak resident memory  %ld MB (scene and buffers %ld MB, library calls %ld MB)\n", peakMegabytes(),
                before, peakLibrary);
    return 0;
}

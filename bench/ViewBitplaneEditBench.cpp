// The bitplane editing of the image view at 20 megapixels:
// - a threshold dialog's preview step (one slider step: the dialog thresholds the plane whose limit
//   moved, then the view rebuilds its display), for the intensity and the RGB dialog, against a
//   plain OpenCV pass that thresholds the same image (cv::inRange, after a grey conversion for the
//   intensity) and merges the mask into a copy of the image. Goal: one display frame (40 ms).
// - a pen stroke step and a moved blob, which rebuild only the rectangle they touched, against a
//   full rebuild of the display.
// Prints the ratios (ours / the reference).

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/ThresholdDlgs.h"
#include "libs/imaging/ImageInfo.h"
#include "view/ImageViewDocument.h"
#include "view/ImageViewModel.h"

#include <QApplication>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int Width = 5472; // 5472 x 3648 = 20.0 megapixels
constexpr int Height = 3648;

CImageInfo makeImage()
{
    cv::Mat pixels(Height, Width, CV_8UC3);
    cv::RNG rng(20);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    cv::blur(pixels, pixels, cv::Size(9, 9));
    CImageInfo image;
    image.SetPixels(std::move(pixels));
    return image;
}

// A document that only holds a tool state.
class ToolDocument : public ImageViewDocument
{
public:
    int tool = 0;
    int GetTool() const override { return tool; }
    void SetTool(int newTool) override { tool = newTool; }
    void CancelTool() override { tool = 0; }
    int IsMeasureToolActive() const override { return 0; }
    int IsMeasureInProgress() const override { return 0; }
    int GetMeasureCount() const override { return 0; }
    int OnLButtonDown(unsigned, const QPoint &, QWidget *) override { return 0; }
    int OnMouseMove(unsigned, const QPoint &, QWidget *) override { return 0; }
    int OnLButtonUp(unsigned, const QPoint &, QWidget *) override { return 0; }
    void OnRButtonDown(unsigned, const QPoint &, QWidget *) override {}
    void OnRButtonUp(unsigned, const QPoint &, QWidget *) override {}
    void OnRButtonDblClk(unsigned, const QPoint &, QWidget *) override {}
    void RemoveMeasures(int) override {}
    void ClearMeasurements() override {}
    void EndCurrentMeasure() override {}
    void ResetLabelCounters() override {}
    void LoadExportSettings() override {}
    void PlaceScaleBar(int) override {}
    void DrawMeasures(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresDD(QPainter &, QWidget *, int, int, double) override {}
    void DrawMeasuresIntoImage(CImageInfo &) override {}
    void DrawMeasuresForBurnIn(CImageInfo &) override {}
    QImage GetCurrentMeasureBitmap() const override { return {}; }
};

class View : public ImageViewModel
{
public:
    View()
    {
        SetClientSize(QSize(1600, 1000));
        SetDocument(&doc);
        SetRenderingMode(0);
    }
    ToolDocument doc;
};

View &view()
{
    static View *instance = [] {
        auto *v = new View;
        const CImageInfo image = makeImage();
        v->SetImage(&image, 1, 1);
        v->SetZoom(1.0);
        return v;
    }();
    return *instance;
}

void View_IntensityPreviewStep(benchmark::State &state)
{
    View &v = view();
    int low[16] = {};
    int high[16];
    std::fill(std::begin(high), std::end(high), 128);
    CIntensityThresholdDlg dialog(v.GetImage(), v.GetBitplaneBuffer(), nullptr, 0, 1, low, high);
    auto *box = dialog.findChild<QSpinBox *>(QStringLiteral("High1"));
    int level = 100;
    for (auto _ : state) {
        level = level == 100 ? 101 : 100;
        box->setValue(level); // the dialog thresholds plane 1 again
        v.UpdateDisplay(nullptr); // what "BitplaneBufferChanged" makes the view do
    }
    dialog.reject();
}

void OpenCV_GreyInRangeAndMerge(benchmark::State &state)
{
    const cv::Mat &pixels = view().GetImage()->mat();
    cv::Mat grey, mask, display;
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1);
    const cv::Scalar paint(GetBValue(colour), GetGValue(colour), GetRValue(colour));
    int level = 100;
    for (auto _ : state) {
        level = level == 100 ? 101 : 100;
        cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
        cv::inRange(grey, 0, level, mask);
        pixels.copyTo(display);
        display.setTo(paint, mask);
        benchmark::DoNotOptimize(display.data);
    }
}

void View_RGBPreviewStep(benchmark::State &state)
{
    View &v = view();
    CColorRGBThresholdDlg dialog(v.GetImage(), v.GetBitplaneBuffer(), nullptr);
    dialog.m_nBitplane = 1;
    dialog.m_nRedLow = 60;
    dialog.m_nRedHigh = 180;
    dialog.m_nGreenLow = 50;
    dialog.m_nGreenHigh = 200;
    dialog.m_nBlueLow = 70;
    dialog.m_nBlueHigh = 160;
    dialog.show(); // the values come into the form, the preview starts
    auto *box = dialog.findChild<QSpinBox *>(QStringLiteral("Redhigh"));
    int level = 180;
    for (auto _ : state) {
        level = level == 180 ? 181 : 180;
        box->setValue(level);
        v.UpdateDisplay(nullptr);
    }
    dialog.reject();
}

void OpenCV_InRangeAndMerge(benchmark::State &state)
{
    const cv::Mat &pixels = view().GetImage()->mat();
    cv::Mat mask, display;
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(2);
    const cv::Scalar paint(GetBValue(colour), GetGValue(colour), GetRValue(colour));
    int level = 180;
    for (auto _ : state) {
        level = level == 180 ? 181 : 180;
        cv::inRange(pixels, cv::Scalar(70, 50, 60), cv::Scalar(160, 200, level), mask);
        pixels.copyTo(display);
        display.setTo(paint, mask);
        benchmark::DoNotOptimize(display.data);
    }
}

// One move of a pen stroke: 8 image pixels further, with its squares set and the rectangle rebuilt.
void View_PenStrokeStep(benchmark::State &state)
{
    View &v = view();
    v.GetBitplaneBuffer()->SetSelectedtBitplanes(0xFFFF);
    v.AddBitplanesToSelection(0x4);
    v.doc.tool = 55;
    int x = 100;
    v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(x, 500));
    for (auto _ : state) {
        x = x >= 1500 ? 100 : x + 8;
        v.OnMouseMove(ImageViewModel::LeftButton, QPoint(x, 500 + (x / 8) % 5));
    }
    v.OnLButtonUp(0, QPoint(x, 500));
    v.doc.tool = 0;
}

void View_FullRebuild(benchmark::State &state)
{
    View &v = view();
    for (auto _ : state)
        v.UpdateDisplay(nullptr);
}

// A blob of 40 x 40 pixels selected and moved by 3 pixels, with the old and new places rebuilt.
// Timed: the press and release of the move (the selection click is not timed).
void View_MoveBlob(benchmark::State &state)
{
    View &v = view();
    CBitplaneBuffer &planes = *v.GetBitplaneBuffer();
    planes.ClearBitplanes(0x8);
    for (int y = 600; y < 640; ++y)
        for (int x = 600; x < 640; ++x)
            planes.SetBitplaneValue(x, y, 0x8, true);
    v.AddBitplanesToSelection(0x8);
    v.doc.tool = 59;
    int at = 600;
    for (auto _ : state) {
        state.PauseTiming();
        v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(at + 5, 605));
        v.OnLButtonUp(0, QPoint(at + 5, 605));
        state.ResumeTiming();
        v.OnLButtonDown(ImageViewModel::LeftButton, QPoint(at + 5, 605));
        const int to = at == 600 ? 603 : 600;
        v.OnMouseMove(ImageViewModel::LeftButton, QPoint(to + 5, 605));
        v.OnLButtonUp(0, QPoint(to + 5, 605));
        at = to;
    }
    v.doc.tool = 0;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("LUMAXIS_DATA_DIR", settings.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // One thread on both sides: the view works on the UI thread.
    cv::setNumThreads(1);
    view();

    for (auto [name, fn] : {std::pair{"View_IntensityPreviewStep", &View_IntensityPreviewStep},
                            std::pair{"OpenCV_GreyInRangeAndMerge", &OpenCV_GreyInRangeAndMerge},
                            std::pair{"View_RGBPreviewStep", &View_RGBPreviewStep},
                            std::pair{"OpenCV_InRangeAndMerge", &OpenCV_InRangeAndMerge},
                            std::pair{"View_FullRebuild", &View_FullRebuild}})
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("View_PenStrokeStep", View_PenStrokeStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("View_MoveBlob", View_MoveBlob)->Unit(benchmark::kMicrosecond)->UseRealTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.times;
    const auto ratio = [&](const char *what, const std::string &ours, const std::string &theirs) {
        if (t[ours] > 0 && t[theirs] > 0)
            std::printf("%s: %.2f (%.2f / %.2f)\n", what, t[ours] / t[theirs], t[ours], t[theirs]);
    };
    std::printf("\n");
    ratio("ratio intensity preview step / grey inRange + merge", "View_IntensityPreviewStep", "OpenCV_GreyInRangeAndMerge");
    ratio("ratio RGB preview step / inRange + merge", "View_RGBPreviewStep", "OpenCV_InRangeAndMerge");
    // The stroke and the move are in microseconds, the full rebuild in milliseconds.
    if (t["View_FullRebuild"] > 0) {
        std::printf("pen stroke step: %.1f us, a full rebuild %.2f ms: %.4f of it\n", t["View_PenStrokeStep"],
                    t["View_FullRebuild"], t["View_PenStrokeStep"] / 1000.0 / t["View_FullRebuild"]);
        std::printf("moved blob: %.1f us, a full rebuild %.2f ms: %.4f of it\n", t["View_MoveBlob"],
                    t["View_FullRebuild"], t["View_MoveBlob"] / 1000.0 / t["View_FullRebuild"]);
    }
    benchmark::Shutdown();
    return 0;
}

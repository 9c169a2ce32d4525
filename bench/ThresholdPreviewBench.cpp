// The object analysis threshold preview on a 20 MP image: the clipped copy made once per dialog, and
// the preview made on every step of a threshold bar (copy of the clipped copy and the band marked),
// row-parallel as the dialog does it, against the same work done by OpenCV's own operations (a
// saturating min, a channel sum and a masked set).

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/ThresholdDlg.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QApplication>

#include <cstdio>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648;

CImageInfo &scene()
{
    static CImageInfo image = [] {
        CImageInfo made;
        made.InitImage(Width, Height, 0);
        cv::RNG rng(11);
        rng.fill(made.mat(), cv::RNG::UNIFORM, 0, 256);
        return made;
    }();
    return image;
}

void PreparePreview(benchmark::State &state)
{
    CLabelMeasure measure(&scene(), 0, 0.0);
    for (auto _ : state) {
        CThresholdDlg dialog(&measure, &scene(), &scene(), nullptr, QRect(0, 0, Width, Height));
        benchmark::DoNotOptimize(dialog.PreparePreview());
    }
}

void UpdatePreview(benchmark::State &state)
{
    CLabelMeasure measure(&scene(), 0, 0.0);
    measure.SetThresholds(90, 170);
    CThresholdDlg dialog(&measure, &scene(), &scene(), nullptr, QRect(0, 0, Width, Height));
    dialog.PreparePreview();
    int step = 0;
    for (auto _ : state) {
        dialog.OnHScroll(CThresholdDlg::ThumbTrack, 80 + (step++ % 20), CThresholdDlg::IdLowerBar);
        benchmark::DoNotOptimize(dialog.GetPreview().data());
    }
}

// The same preview with OpenCV's operations over 32-bit pixels, buffers kept from run to run.
void UpdatePreviewOpenCv(benchmark::State &state)
{
    cv::Mat clipped;
    cv::cvtColor(cv::min(scene().mat(), cv::Scalar(200, 200, 200)), clipped, cv::COLOR_BGR2BGRA);
    cv::Mat channels[3];
    cv::split(scene().mat(), channels);
    cv::Mat sum, mean, band, preview;
    int step = 0;
    for (auto _ : state) {
        const int lower = 80 + (step++ % 20);
        clipped.copyTo(preview);
        cv::add(channels[0], channels[1], sum, cv::noArray(), CV_16U);
        cv::add(sum, channels[2], sum, cv::noArray(), CV_16U);
        cv::inRange(sum, cv::Scalar(lower * 3), cv::Scalar(170 * 3 + 2), band);
        cv::Mat green(preview.rows, preview.cols, CV_8UC1);
        cv::extractChannel(preview, green, 1);
        green.setTo(255, band);
        cv::insertChannel(green, preview, 1);
        benchmark::DoNotOptimize(preview.data);
    }
}

} // namespace

BENCHMARK(PreparePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(UpdatePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(UpdatePreviewOpenCv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Thresholds into one bitplane of a 20-megapixel image against OpenCV producing the same mask as an
// 8-bit image. Prints the time ratios (ours / OpenCV; goal: within 2) and the peak memory.

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int Width = 5472;  // 5472 x 3648 = 20.0 megapixels
constexpr int Height = 3648;

// Smooth structures with fine noise, so that neither side profits from long uniform runs.
const CImageInfo &testImage()
{
    static const CImageInfo image = [] {
        cv::Mat pixels(Height, Width, CV_8UC3);
        cv::RNG rng(20);
        rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
        cv::blur(pixels, pixels, cv::Size(9, 9));
        cv::Mat noise(Height, Width, CV_8UC3);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
        pixels += noise;
        CImageInfo result;
        result.SetPixels(std::move(pixels));
        return result;
    }();
    return image;
}

CBitplaneBuffer &buffer()
{
    static CBitplaneBuffer planes(Width, Height);
    return planes;
}

void OpenCV_InRangeRGB(benchmark::State &state)
{
    const cv::Mat &pixels = testImage().mat();
    cv::Mat mask(Height, Width, CV_8UC1);
    for (auto _ : state) {
        cv::inRange(pixels, cv::Scalar(100, 110, 120), cv::Scalar(140, 150, 160), mask);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(OpenCV_InRangeRGB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Bitplane_ThresholdRGB(benchmark::State &state)
{
    const CImageInfo &image = testImage();
    CBitplaneBuffer &planes = buffer();
    for (auto _ : state) {
        planes.ThresholdRGBToSingleBitplane(0x0004, image, 100, 140, 110, 150, 120, 160);
        benchmark::DoNotOptimize(planes.GetBitplanes());
    }
}
BENCHMARK(Bitplane_ThresholdRGB)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenCV_GreyInRange(benchmark::State &state)
{
    const cv::Mat &pixels = testImage().mat();
    cv::Mat grey(Height, Width, CV_8UC1), mask(Height, Width, CV_8UC1);
    for (auto _ : state) {
        cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
        cv::inRange(grey, 100, 150, mask);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(OpenCV_GreyInRange)->Unit(benchmark::kMillisecond)->UseRealTime();

void Bitplane_ThresholdIntensity(benchmark::State &state)
{
    const CImageInfo &image = testImage();
    CBitplaneBuffer &planes = buffer();
    int low[16] = {}, high[16] = {};
    low[5] = 100;
    high[5] = 150;
    for (auto _ : state) {
        planes.ThresholdBWToMultipleBitplanes(image, 0x0020, low, high, 16);
        benchmark::DoNotOptimize(planes.GetBitplanes());
    }
}
BENCHMARK(Bitplane_ThresholdIntensity)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, and each benchmark's time kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark; it is reported after the runs.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    std::map<std::string, double> times;
};

void printRatio(const RatioReporter &reporter, const char *ours, const char *openCv)
{
    const auto a = reporter.times.find(ours);
    const auto b = reporter.times.find(openCv);
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("ratio %-28s / %-20s = %.2f\n", ours, openCv, a->second / b->second);
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // One thread on both sides: the program thresholds on its UI thread, and a loaded machine makes
    // OpenCV's thread pool timings meaningless.
    cv::setNumThreads(1);
    testImage(); // built before timing starts
    buffer();
    const double setupPeak = peakMegabytes();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "Bitplane_ThresholdRGB", "OpenCV_InRangeRGB");
    printRatio(reporter, "Bitplane_ThresholdIntensity", "OpenCV_GreyInRange");
    std::printf("image %d x %d: %.1f MB of pixels, %.1f MB of plane words\n", Width, Height,
                Width * 3.0 * Height / 1048576.0, Width * 2.0 * Height / 1048576.0);
    std::printf("peak memory (max RSS): %.1f MB after setup, %.1f MB at the end\n", setupPeak,
                peakMegabytes());
    benchmark::Shutdown();
    return 0;
}

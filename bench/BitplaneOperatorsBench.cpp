// Bitplane operators against plain OpenCV on the same 20 MP plane with many objects. After the
// runs it prints our time over OpenCV's for each pair (best of the repetitions) and the peak
// resident memory.

#include "libs/imaging/BinaryOperations.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/BlobAnalysis.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648; // 20 MP
constexpr int Plane = 4;

// Discs, many in touching pairs that the watershed has to cut apart.
const cv::Mat &sceneMask()
{
    static const cv::Mat mask = [] {
        cv::Mat m(Height, Width, CV_8UC1, cv::Scalar(0));
        cv::RNG rng(2024);
        for (int i = 0; i < 40000; ++i) {
            const cv::Point c(rng.uniform(0, Width), rng.uniform(0, Height));
            const int r = rng.uniform(4, 14);
            cv::circle(m, c, r, 255, -1);
            if (i % 2 == 0)
                cv::circle(m, c + cv::Point(r + r / 2, 0), r, 255, -1);
        }
        return m;
    }();
    return mask;
}

// Plane words: the scene in one plane, every other bit random.
const std::vector<std::uint16_t> &sceneWords()
{
    static const std::vector<std::uint16_t> words = [] {
        std::vector<std::uint16_t> w(std::size_t(Width) * Height);
        std::mt19937 random(5);
        const std::uint16_t bit = std::uint16_t(1u << (Plane - 1));
        const cv::Mat &m = sceneMask();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                std::uint16_t v = std::uint16_t(random()) & std::uint16_t(~bit);
                if (m.at<uchar>(y, x))
                    v |= bit;
                w[std::size_t(y) * Width + std::size_t(x)] = v;
            }
        return w;
    }();
    return words;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// ---- 3x3 erosion of one plane, extraction and write-back included

void ErodeOperators(benchmark::State &state)
{
    CBitplaneOperators ops;
    ops.SetBitplaneData(Width, Height, sceneWords().data());
    for (auto _ : state) {
        state.PauseTiming();
        ops.SetBitplaneData(Width, Height, sceneWords().data()); // every run erodes the same plane
        state.ResumeTiming();
        benchmark::DoNotOptimize(ops.DoBinaryErode(Plane, Plane, 0, 1));
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void ErodeOpenCv(benchmark::State &state)
{
    const cv::Mat &mask = sceneMask();
    cv::Mat out(mask.size(), CV_8UC1);
    const cv::Mat kernel = cv::Mat::ones(3, 3, CV_8UC1);
    for (auto _ : state) {
        cv::erode(mask, out, kernel);
        benchmark::DoNotOptimize(out.data);
    }
}

// ---- Labelling with per-object area and bounding box

void LabelOperators(benchmark::State &state)
{
    std::vector<std::uint16_t> words = sceneWords();
    binaryops::WordRegion region;
    region.words = words.data();
    region.stride = Width;
    region.width = Width;
    region.height = Height;
    BlobLabelling objects;
    for (auto _ : state) {
        objects.label(binaryops::extractPlane(region, std::uint16_t(1u << (Plane - 1))), 8);
        benchmark::DoNotOptimize(objects.stats().data());
    }
    state.counters["objects"] = objects.count();
    state.counters["peak_MB"] = peakMegabytes();
}

void LabelOpenCv(benchmark::State &state)
{
    const cv::Mat &mask = sceneMask();
    cv::Mat labels, stats, centroids;
    int n = 0;
    for (auto _ : state) {
        n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(stats.data);
    }
    state.counters["objects"] = n - 1;
}

// ---- Watershed separation of the same objects

void WatershedOperators(benchmark::State &state)
{
    CBitplaneOperators ops;
    for (auto _ : state) {
        state.PauseTiming();
        ops.SetBitplaneData(Width, Height, sceneWords().data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(ops.DoBinaryWatershedSeparate(Plane, 1));
    }
    BlobLabelling objects;
    objects.label(binaryops::extractPlane({const_cast<std::uint16_t *>(ops.GetWords().data()), Width, Width,
                                           Height, 0},
                                          std::uint16_t(1u << (Plane - 1))),
                  8);
    state.counters["objects"] = objects.count();
    state.counters["peak_MB"] = peakMegabytes();
}

// OpenCV's watershed needs markers and a colour image: the maxima of the distance to the
// background mark the objects, one more marker the background, and the image is the inverted
// distance. Only cv::watershed itself is timed here; the whole pipeline is timed below.
struct OpenCvWatershedInput
{
    cv::Mat image;
    cv::Mat markers;
};

OpenCvWatershedInput openCvWatershedInput()
{
    const cv::Mat &mask = sceneMask();
    cv::Mat dist, dilated, peaks, markers, levels, image;
    cv::distanceTransform(mask, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    cv::dilate(dist, dilated, cv::Mat());
    peaks = (dist >= dilated) & (dist > 1.0f);
    const int n = cv::connectedComponents(peaks, markers, 8, CV_32S);
    markers.setTo(n, mask == 0);
    dist.convertTo(levels, CV_8UC1, 8.0);
    cv::cvtColor(255 - levels, image, cv::COLOR_GRAY2BGR);
    return {image, markers};
}

void WatershedOpenCv(benchmark::State &state)
{
    const OpenCvWatershedInput input = openCvWatershedInput();
    cv::Mat markers;
    for (auto _ : state) {
        state.PauseTiming();
        input.markers.copyTo(markers);
        state.ResumeTiming();
        cv::watershed(input.image, markers);
        benchmark::DoNotOptimize(markers.data);
    }
}

void WatershedOpenCvPipeline(benchmark::State &state)
{
    for (auto _ : state) {
        OpenCvWatershedInput input = openCvWatershedInput();
        cv::watershed(input.image, input.markers);
        benchmark::DoNotOptimize(input.markers.data);
    }
}

// Keeps the best real time of every benchmark across its repetitions, besides printing as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            const double ms = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                              / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto it = best.find(name);
            if (it == best.end() || ms < it->second)
                best[name] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

} // namespace

BENCHMARK(ErodeOperators)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ErodeOpenCv)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(LabelOperators)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(LabelOpenCv)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(WatershedOperators)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Iterations(2);
BENCHMARK(WatershedOpenCv)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Iterations(2);
BENCHMARK(WatershedOpenCvPipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Iterations(2);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    sceneWords(); // build the scene before anything is timed
    std::printf("20 MP plane (%d x %d), %.1f %% set; OpenCV threads: %d\n", Width, Height,
                100.0 * cv::countNonZero(sceneMask()) / (double(Width) * Height), cv::getNumThreads());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto ratio = [&](const char *ours, const char *theirs, const char *what, double limit) {
        const auto a = reporter.best.find(ours);
        const auto b = reporter.best.find(theirs);
        if (a == reporter.best.end() || b == reporter.best.end())
            return;
        const double r = a->second / b->second;
        std::printf("  %-58s %8.2f ms / %8.2f ms = %5.2fx (target <= %.1fx) %s\n", what, a->second, b->second, r,
                    limit, r <= limit ? "ok" : "OVER");
    };
    std::printf("\nRatios (best of the repetitions, ours / OpenCV):\n");
    ratio("ErodeOperators", "ErodeOpenCv", "3x3 erosion of one plane incl. extraction / cv::erode", 1.5);
    ratio("LabelOperators", "LabelOpenCv", "labelling with area and box / connectedComponentsWithStats", 1.5);
    ratio("WatershedOperators", "WatershedOpenCv", "watershed separation / cv::watershed", 1.0);
    ratio("WatershedOperators", "WatershedOpenCvPipeline",
          "watershed separation / distance + markers + cv::watershed", 1.0);
    std::printf("Peak resident memory: %.0f MB (words %.0f MB, mask %.0f MB)\n", peakMegabytes(),
                double(Width) * Height * 2 / 1048576.0, double(Width) * Height / 1048576.0);
    benchmark::Shutdown();
    return 0;
}

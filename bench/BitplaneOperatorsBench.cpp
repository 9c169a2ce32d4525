// Bitplane operators against plain OpenCV on the same 20 MP plane with many objects. Each benchmark
// runs ours and OpenCV's in turn within every iteration, so that both see the same load on the
// machine, and keeps the best time of each (the first runs warm both up); after the runs the goals
// (ratios to OpenCV) and the peak resident memory are printed.

#include "BenchGoal.h"

#include "libs/imaging/BinaryOperations.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/BlobAnalysis.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Width = 5472;
constexpr int Height = 3648; // 20 MP
constexpr int Plane = 4;
constexpr std::uint16_t PlaneBit = std::uint16_t(1u << (Plane - 1));

// Discs, half of them in touching pairs that the watershed has to cut apart.
const cv::Mat &sceneMask()
{
    static const cv::Mat mask = [] {
        cv::Mat m(Height, Width, CV_8UC1, cv::Scalar(0));
        cv::RNG rng(2024);
        for (int i = 0; i < 30000; ++i) {
            const cv::Point c(rng.uniform(0, Width), rng.uniform(0, Height));
            const int r = rng.uniform(3, 11);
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
        const cv::Mat &m = sceneMask();
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                w[std::size_t(y) * Width + std::size_t(x)]
                    = std::uint16_t((std::uint16_t(random()) & ~PlaneBit) | (m.at<uchar>(y, x) ? PlaneBit : 0));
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

// Best times of ours and OpenCV's, by comparison.
struct Pair
{
    double ours = std::numeric_limits<double>::infinity();
    double opencv = std::numeric_limits<double>::infinity();
};
std::map<std::string, Pair> results;

void report(benchmark::State &state, const Pair &pair)
{
    state.counters["ours_ms"] = pair.ours;
    state.counters["opencv_ms"] = pair.opencv;
    state.counters["ratio"] = pair.ours / pair.opencv;
}

// ---- 3x3 erosion of one plane, extraction and write-back included, against cv::erode on the mask

void Erosion(benchmark::State &state)
{
    CBitplaneOperators ops;
    const cv::Mat &mask = sceneMask();
    cv::Mat out(mask.size(), CV_8UC1);
    const cv::Mat kernel = cv::Mat::ones(3, 3, CV_8UC1);
    Pair &pair = results["erosion"];
    for (auto _ : state) {
        state.PauseTiming();
        ops.SetBitplaneData(Width, Height, sceneWords().data()); // every run erodes the same plane
        state.ResumeTiming();
        // Turn about first, so that neither always finds OpenCV's threads asleep after the copy.
        auto ours = [&] {
            const double t0 = benchgoal::nowMs();
            benchmark::DoNotOptimize(ops.DoBinaryErode(Plane, Plane, 0, 1));
            pair.ours = std::min(pair.ours, benchgoal::nowMs() - t0);
        };
        auto opencv = [&] {
            const double t0 = benchgoal::nowMs();
            cv::erode(mask, out, kernel);
            benchmark::DoNotOptimize(out.data);
            pair.opencv = std::min(pair.opencv, benchgoal::nowMs() - t0);
        };
        if (state.iterations() % 2) {
            ours();
            opencv();
        } else {
            opencv();
            ours();
        }
    }
    report(state, pair);
}

// ---- Labelling with per-object area and bounding box, against connectedComponentsWithStats

void Labelling(benchmark::State &state)
{
    std::vector<std::uint16_t> words = sceneWords();
    const binaryops::WordRegion region{words.data(), std::size_t(Width), Width, Height, 0};
    const cv::Mat &mask = sceneMask();
    BlobLabelling objects;
    cv::Mat plane, labels, stats, centroids;
    int n = 0;
    Pair &pair = results["labelling"];
    for (auto _ : state) {
        // Both sides reuse their buffers from run to run.
        const double t0 = benchgoal::nowMs();
        binaryops::extractPlane(region, PlaneBit, plane);
        objects.label(plane, 8);
        benchmark::DoNotOptimize(objects.stats().data());
        const double t1 = benchgoal::nowMs();
        n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        benchmark::DoNotOptimize(stats.data);
        const double t2 = benchgoal::nowMs();
        pair.ours = std::min(pair.ours, t1 - t0);
        pair.opencv = std::min(pair.opencv, t2 - t1);
    }
    if (objects.count() != n - 1)
        state.SkipWithError("the labellings disagree");
    state.counters["objects"] = objects.count();
    report(state, pair);
}

// ---- Watershed separation of the same objects

// OpenCV's watershed needs markers and a colour image: the maxima of the distance to the
// background mark the objects, one more marker the background, and the image is the inverted
// distance.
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

// Against cv::watershed alone (its input made outside the timing) and against the whole OpenCV
// pipeline (distance, markers, watershed).
void Watershed(benchmark::State &state)
{
    CBitplaneOperators ops;
    const OpenCvWatershedInput input = openCvWatershedInput();
    cv::Mat markers;
    Pair &alone = results["watershed"];
    Pair &pipeline = results["watershed pipeline"];
    for (auto _ : state) {
        state.PauseTiming();
        ops.SetBitplaneData(Width, Height, sceneWords().data());
        input.markers.copyTo(markers);
        state.ResumeTiming();
        const double t0 = benchgoal::nowMs();
        benchmark::DoNotOptimize(ops.DoBinaryWatershedSeparate(Plane, 1));
        const double t1 = benchgoal::nowMs();
        cv::watershed(input.image, markers);
        benchmark::DoNotOptimize(markers.data);
        const double t2 = benchgoal::nowMs();
        OpenCvWatershedInput fresh = openCvWatershedInput();
        cv::watershed(fresh.image, fresh.markers);
        benchmark::DoNotOptimize(fresh.markers.data);
        const double t3 = benchgoal::nowMs();
        alone.ours = pipeline.ours = std::min(alone.ours, t1 - t0);
        alone.opencv = std::min(alone.opencv, t2 - t1);
        pipeline.opencv = std::min(pipeline.opencv, t3 - t2);
    }
    BlobLabelling before, after;
    before.label(sceneMask(), 8);
    std::vector<std::uint16_t> words = ops.GetWords();
    after.label(binaryops::extractPlane({words.data(), std::size_t(Width), Width, Height, 0}, PlaneBit), 8);
    state.counters["objects_before"] = before.count();
    state.counters["objects_after"] = after.count();
    report(state, alone);
}

} // namespace

BENCHMARK(Erosion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(Labelling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(Watershed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    sceneWords(); // build the scene before anything is timed
    const double scenePeak = peakMegabytes();
    std::printf("20 MP plane (%d x %d), %.1f %% set; OpenCV threads: %d\n", Width, Height,
                100.0 * cv::countNonZero(sceneMask()) / (double(Width) * Height), cv::getNumThreads());

    // Our operators once each before OpenCV's run, for the memory they need on their own.
    {
        CBitplaneOperators ops(Width, Height, sceneWords().data(), QRect(0, 0, Width, Height), 1.0, 1.0);
        ops.DoBinaryErode(Plane, Plane, 0, 1);
        ops.DoBinaryWatershedSeparate(Plane, 1);
        BlobLabelling objects;
        objects.label(binaryops::extractPlane({const_cast<std::uint16_t *>(ops.GetWords().data()),
                                               std::size_t(Width), Width, Height, 0},
                                              PlaneBit),
                      8);
    }
    const double operatorsPeak = peakMegabytes();

    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nRatios (best time of each, ours / OpenCV):\n");
    auto line = [](const char *what, const Pair &p, const char *reference, double goal) {
        benchgoal::report(what, p.ours, reference, p.opencv, goal);
    };
    line("3x3 erosion of one plane, 20 MP, extraction and write-back", results["erosion"], "cv::erode", 1.5);
    line("labelling with area and box, 20 MP", results["labelling"], "connectedComponentsWithStats", 1.5);
    line("watershed separation, 20 MP", results["watershed"], "cv::watershed", 1.0);
    line("watershed separation, 20 MP, whole", results["watershed pipeline"], "distance + markers + cv::watershed",
         1.0);
    std::printf("Peak resident memory: %.0f MB with the scene built, %.0f MB after our operators ran, "
                "%.0f MB at the end (OpenCV's runs included)\n",
                scenePeak, operatorsPeak, peakMegabytes());
    benchmark::Shutdown();
    return 0;
}

// The operator's object and field measurement of one bitplane on a 20 MP image with many objects,
// against OpenCV's connectedComponentsWithStats on the same plane with its buffers reused from run
// to run; and erosion into another plane against erosion in place. Every iteration runs both sides
// in turn, so both see the same load on the machine, and keeps the best time of each (the first
// runs warm both up); after the runs the goals (ratios to the reference) and the peak resident
// memory are printed.
//
// With --once it runs each side once and exits, for counting instructions:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out bench/objectmeasurebench --once
//   callgrind_annotate --inclusive=yes cg.out | grep count

#include "BenchGoal.h"

#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"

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
constexpr int PlaneIndex = 3; // bitplane 4
constexpr int Plane = PlaneIndex + 1;
constexpr int OtherPlane = 9;
constexpr std::uint16_t PlaneBit = std::uint16_t(1u << PlaneIndex);

// Discs of many sizes, some of them touching, on a plane of random neighbours.
const cv::Mat &sceneMask()
{
    static const cv::Mat mask = [] {
        cv::Mat m(Height, Width, CV_8UC1, cv::Scalar(0));
        cv::RNG rng(2024);
        for (int i = 0; i < 9000; ++i) {
            const cv::Point c(rng.uniform(0, Width), rng.uniform(0, Height));
            const int r = rng.uniform(3, 16);
            cv::circle(m, c, r, 255, -1);
            if (i % 3 == 0)
                cv::ellipse(m, c + cv::Point(r, r / 2), cv::Size(r, r / 2 + 1), rng.uniform(0, 180), 0, 360, 255, -1);
        }
        return m;
    }();
    return mask;
}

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

const CImageInfo &sceneImage()
{
    static const CImageInfo image = [] {
        CImageInfo i;
        cv::Mat pixels = CImageInfo::CreatePixels(Width, Height);
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(256));
        i.SetPixels(std::move(pixels));
        i.SetUnit("µm");
        i.SetPixelSize(0.25);
        return i;
    }();
    return image;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Pair
{
    double ours = std::numeric_limits<double>::infinity();
    double reference = std::numeric_limits<double>::infinity();
};
std::map<std::string, Pair> results;
int objectCount = 0;

void report(benchmark::State &state, const Pair &pair)
{
    state.counters["ours_ms"] = pair.ours;
    state.counters["reference_ms"] = pair.reference;
    state.counters["ratio"] = pair.ours / pair.reference;
}

// OpenCV's labelling with statistics and centroids, buffers reused.
struct OpenCvLabelling
{
    cv::Mat labels, stats, centroids;
    double run()
    {
        const double t0 = benchgoal::nowMs();
        objectCount = cv::connectedComponentsWithStats(sceneMask(), labels, stats, centroids, 8, CV_32S) - 1;
        benchmark::DoNotOptimize(stats.data);
        return benchgoal::nowMs() - t0;
    }
};

CBitplaneObjectMeasureSettings objectSettings(bool all)
{
    CBitplaneObjectMeasureSettings settings;
    settings.m_bCalculate[0] = 1; // area
    if (all) {
        std::fill(settings.m_bCalculate.begin(), settings.m_bCalculate.begin() + MeasureObjectFeatureCount, 1);
    }
    settings.m_bCalculatePosition = 1; // centroid; the box comes with every object
    return settings;
}

void measureObjects(benchmark::State &state, const char *name, bool all)
{
    OpenCvLabelling opencv;
    const CBitplaneObjectMeasureSettings settings = objectSettings(all);
    const QRect roi(0, 0, Width, Height);
    Pair &pair = results[name];
    std::size_t found = 0;
    for (auto _ : state) {
        auto ours = [&] {
            CBitplaneObjectMeasure measure(&sceneImage(), 0x0000FF, settings);
            const double t0 = benchgoal::nowMs();
            benchmark::DoNotOptimize(measure.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), roi, 0.0));
            pair.ours = std::min(pair.ours, benchgoal::nowMs() - t0);
            found = measure.GetObjects().size();
        };
        if (state.iterations() % 2) {
            ours();
            pair.reference = std::min(pair.reference, opencv.run());
        } else {
            pair.reference = std::min(pair.reference, opencv.run());
            ours();
        }
    }
    if (int(found) != objectCount)
        state.SkipWithError("the labellings disagree");
    state.counters["objects"] = double(found);
    report(state, pair);
}

void ObjectsAreaBoxCentroid(benchmark::State &state)
{
    measureObjects(state, "objects: area, box, centroid", false);
}

void ObjectsAllFeatures(benchmark::State &state)
{
    measureObjects(state, "objects: all features", true);
}

void FieldFeatures(benchmark::State &state)
{
    OpenCvLabelling opencv;
    CBitplaneFieldMeasureSettings settings;
    std::fill(settings.m_bCalculate.begin(), settings.m_bCalculate.end(), 1);
    const QRect roi(0, 0, Width, Height);
    Pair &pair = results["field: all features"];
    for (auto _ : state) {
        auto ours = [&] {
            CBitplaneFieldMeasure measure(&sceneImage(), 0x0000FF, settings);
            const double t0 = benchgoal::nowMs();
            benchmark::DoNotOptimize(measure.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), roi, 0.0));
            pair.ours = std::min(pair.ours, benchgoal::nowMs() - t0);
        };
        if (state.iterations() % 2) {
            ours();
            pair.reference = std::min(pair.reference, opencv.run());
        } else {
            pair.reference = std::min(pair.reference, opencv.run());
            ours();
        }
    }
    report(state, pair);
}

// One 3x3 erosion of a plane into another plane, against the same erosion in place.
void ErosionIntoAnotherPlane(benchmark::State &state)
{
    CBitplaneOperators ops;
    Pair &pair = results["erosion into another plane / in place"];
    for (auto _ : state) {
        auto run = [&](int destination, double &best) {
            state.PauseTiming();
            ops.SetBitplaneData(Width, Height, sceneWords().data());
            state.ResumeTiming();
            const double t0 = benchgoal::nowMs();
            benchmark::DoNotOptimize(ops.DoBinaryErode(Plane, destination, 0, 1));
            best = std::min(best, benchgoal::nowMs() - t0);
        };
        if (state.iterations() % 2) {
            run(OtherPlane, pair.ours);
            run(Plane, pair.reference);
        } else {
            run(Plane, pair.reference);
            run(OtherPlane, pair.ours);
        }
    }
    report(state, pair);
}

// ---- One run of each side, for instruction counts under valgrind --tool=callgrind (--once): the
// inclusive cost of each of these functions is a measure that does not depend on the load of the
// machine. OpenCV's labelling runs once before it is counted, so that its buffers are reused.

[[gnu::noinline]] void countErosionInPlace(CBitplaneOperators &ops)
{
    benchmark::DoNotOptimize(ops.DoBinaryErode(Plane, Plane, 0, 1));
}

[[gnu::noinline]] void countErosionIntoAnotherPlane(CBitplaneOperators &ops)
{
    benchmark::DoNotOptimize(ops.DoBinaryErode(Plane, OtherPlane, 0, 1));
}

[[gnu::noinline]] void countObjects(bool all)
{
    CBitplaneObjectMeasure measure(&sceneImage(), 0x0000FF, objectSettings(all));
    benchmark::DoNotOptimize(
        measure.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), QRect(0, 0, Width, Height), 0.0));
}

[[gnu::noinline]] void countObjectsAreaBoxCentroid()
{
    countObjects(false);
}

[[gnu::noinline]] void countObjectsAllFeatures()
{
    countObjects(true);
}

[[gnu::noinline]] void countFieldFeatures()
{
    CBitplaneFieldMeasureSettings settings;
    std::fill(settings.m_bCalculate.begin(), settings.m_bCalculate.end(), 1);
    CBitplaneFieldMeasure measure(&sceneImage(), 0x0000FF, settings);
    benchmark::DoNotOptimize(
        measure.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), QRect(0, 0, Width, Height), 0.0));
}

[[gnu::noinline]] void countOpenCvLabelling(OpenCvLabelling &opencv)
{
    opencv.run();
}

void runOnce()
{
    CBitplaneOperators ops;
    ops.SetBitplaneData(Width, Height, sceneWords().data());
    countErosionInPlace(ops);
    ops.SetBitplaneData(Width, Height, sceneWords().data());
    countErosionIntoAnotherPlane(ops);
    countObjectsAreaBoxCentroid();
    countObjectsAllFeatures();
    countFieldFeatures();
    OpenCvLabelling opencv;
    opencv.run(); // allocates its buffers
    countOpenCvLabelling(opencv);
}

} // namespace

BENCHMARK(ErosionIntoAnotherPlane)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
BENCHMARK(ObjectsAreaBoxCentroid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK(ObjectsAllFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(FieldFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--once") {
        sceneWords();
        sceneImage();
        runOnce();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    sceneWords();
    sceneImage();
    const double scenePeak = peakMegabytes();
    std::printf("20 MP plane (%d x %d), %.1f %% set; OpenCV threads: %d\n", Width, Height,
                100.0 * cv::countNonZero(sceneMask()) / (double(Width) * Height), cv::getNumThreads());

    // Ours once each before OpenCV's run, for the memory they need on their own.
    {
        const QRect roi(0, 0, Width, Height);
        CBitplaneObjectMeasure objects(&sceneImage(), 0x0000FF, objectSettings(true));
        objects.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), roi, 0.0);
        CBitplaneFieldMeasureSettings fieldSettings;
        std::fill(fieldSettings.m_bCalculate.begin(), fieldSettings.m_bCalculate.end(), 1);
        CBitplaneFieldMeasure field(&sceneImage(), 0x0000FF, fieldSettings);
        field.DoLabelImage(PlaneIndex, &sceneImage(), sceneWords().data(), roi, 0.0);
        CBitplaneOperators ops(Width, Height, sceneWords().data(), roi, 1.0, 1.0);
        ops.DoBinaryErode(Plane, OtherPlane, 0, 1);
    }
    const double oursPeak = peakMegabytes();

    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nRatios (best time of each; reference: connectedComponentsWithStats, buffers reused):\n");
    auto line = [](const char *what, const Pair &p, const char *reference, double goal) {
        benchgoal::report(what, p.ours, reference, p.reference, goal);
    };
    line("erosion into another plane, 20 MP", results["erosion into another plane / in place"], "erosion in place",
         1.2);
    line("objects: area, box, centroid, 20 MP", results["objects: area, box, centroid"], "connectedComponentsWithStats",
         2.0);
    line("objects: all features, 20 MP", results["objects: all features"], "connectedComponentsWithStats", 2.0);
    line("field: all features, 20 MP", results["field: all features"], "connectedComponentsWithStats", 2.0);
    std::printf("%d objects. Peak resident memory: %.0f MB with the scene built (plane words and the 24-bit "
                "image), %.0f MB after ours ran once each, %.0f MB at the end (OpenCV's runs included)\n",
                objectCount, scenePeak, oursPeak, peakMegabytes());
    benchmark::Shutdown();
    return 0;
}

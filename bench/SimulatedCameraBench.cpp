// The simulated microscope's live video: making the specimen (once per process, on a worker), rendering
// one frame at 1280 x 960 and at 20 megapixels (in focus and 5 µm out of focus; at 1280 x 960 also a
// specimen tilted by 50 µm per mm, whose blur changes across the frame), and the time from
// the freeze toggle's "go live" (F6: the camera's start of live video) to the first frame delivered
// through the event loop, with the specimen already made and right after the device started.
//
// Besides the times, it reports the longest the event loop was kept from running while live video
// went on (the user interface's worst stall), which must stay far below a frame interval.

#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedSample.h"
#include "libs/imaging/ImageInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSpecimenSide = 4096;

void BM_MakeSpecimen(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(simulatedsample::make(int(state.range(0)), 7));
}
BENCHMARK(BM_MakeSpecimen)->Arg(1024)->Arg(kSpecimenSide)->Unit(benchmark::kMillisecond)->Iterations(2);

// One frame, rendered as a worker renders it.
void BM_RenderFrame(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide);
    camera.SetFocusError(double(state.range(2)));
    // A fourth argument tilts the specimen: micrometres of height per millimetre to the right.
    if (state.range(3) != 0)
        camera.SetFocusTilt(state.range(3) / 1000.0);
    const auto specimen = camera.SpecimenPixels();
    const CSimulatedCamera::FieldParameters field = camera.CurrentField(size, camera.GetFocusError());
    for (auto _ : state)
        benchmark::DoNotOptimize(CSimulatedCamera::RenderPixels(*specimen, field));
    state.counters["MP"] = size.width() * size.height() / 1e6;
}
BENCHMARK(BM_RenderFrame)
    ->Args({1280, 960, 0, 0})
    ->Args({1280, 960, 5, 0})
    ->Args({1280, 960, 0, 50})
    ->Args({5472, 3648, 0, 0})
    ->Args({5472, 3648, 5, 0})
    ->Unit(benchmark::kMillisecond);

// Runs the event loop until the camera delivers a frame; the longest gap between two turns of the
// loop is kept in stall.
double waitForFrame(CSimulatedCamera &camera, qint64 &stall)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QObject::connect(&camera, &CVideoInputUnit::liveFrameDelivered, &loop, &QEventLoop::quit);
    QTimer ticker;
    qint64 last = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = timer.elapsed();
        stall = std::max(stall, now - last);
        last = now;
    });
    ticker.start(1);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

// F6 to the first frame: the camera starts live video and the first frame arrives; the specimen made
// beforehand (range 0) or made by this very start (range 1, a new seed each time, as right after the
// program started).
void BM_GoLiveToFirstFrame(benchmark::State &state)
{
    const bool cold = state.range(1) != 0;
    const QSize size(int(state.range(0)), int(state.range(0)) * 3 / 4);
    unsigned seed = 100;
    qint64 stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide, cold ? ++seed : 1);
        camera.SetFrameInterval(1);
        if (!cold)
            camera.SpecimenPixels();
        state.ResumeTiming();
        camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0);
        state.SetIterationTime(waitForFrame(camera, stall));
        camera.StopVideo(0, nullptr);
    }
    state.counters["worst UI stall ms"] = double(stall);
}
BENCHMARK(BM_GoLiveToFirstFrame)->Args({1280, 0})->Args({1280, 1})->Args({5472, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Live video for a second: the frame rate the camera measures, and the worst stall of the loop.
void BM_LiveFrameRate(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(0)) * 3 / 4);
    CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide);
    camera.SpecimenPixels();
    camera.SetFrameInterval(40);
    qint64 stall = 0;
    double rate = 0.0;
    for (auto _ : state) {
        camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0);
        for (int i = 0; i < 25; ++i)
            waitForFrame(camera, stall);
        rate = camera.GetFrameRate();
        camera.StopVideo(0, nullptr);
    }
    state.counters["fps measured"] = rate;
    state.counters["worst UI stall ms"] = double(stall);
}
BENCHMARK(BM_LiveFrameRate)->Arg(1280)->Arg(5472)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

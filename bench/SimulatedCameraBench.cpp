// The simulated microscope's live video:
// - rendering one frame at 1280 x 960 and at 20 megapixels (in focus and 5 µm out of focus), with
//   the specimen made where the frame looks, against OpenCV warping the same field out of a whole
//   specimen image made beforehand (and blurring it the same). Goal: within 1.2x; both warmed up and
//   run in turns, best of each. A frame wider than the specimen repeats it: the warp wraps each
//   pixel beyond the specimen on its slow road, where ours takes each position within the
//   specimen's first copy. Live video draws each frame into the buffer of a frame delivered
//   before, as the reference draws into its own: both sides reuse their buffer. The first frame,
//   drawn into a new buffer, is printed beside it.
// - the time from "go live" (F6: the camera's start of live video) to the first frame delivered
//   through the event loop, with the specimen there and right after the device started, and the
//   frame rate of live video with the longest the event loop was kept from running (the user
//   interface's worst stall), which must stay far below a frame interval.
// The whole program's start-up memory and idle cost are measured by bench/ProgramMemoryBench.cpp.

#include "BenchGoal.h"

#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedSample.h"
#include "libs/imaging/ImageInfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSpecimenSide = 4096;

void renderGoal(const QSize &size, double focusError, const cv::Mat &whole)
{
    CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide);
    camera.SetFocusError(focusError);
    const auto specimen = camera.SpecimenPixels();
    const CSimulatedCamera::FieldParameters field = camera.CurrentField(size, camera.GetFocusError());
    const double left = field.centreX - field.scale * field.width / 2.0;
    const double top = field.centreY - field.scale * field.height / 2.0;
    const cv::Matx23d toSpecimen(field.scale, 0.0, left, 0.0, field.scale, top);
    cv::Mat ours, frame;
    // A small frame takes a few milliseconds on all cores, which another process can stall: more
    // rounds, so that the best of each side is a time without such a stall.
    const int rounds = size.width() * size.height() > 4'000'000 ? 5 : 40;
    const benchgoal::Times times = benchgoal::compare(
        rounds, [&] { CSimulatedCamera::RenderPixels(*specimen, field, ours); },
        [&] {
            cv::warpAffine(whole, frame, toSpecimen, cv::Size(field.width, field.height),
                           cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);
            if (field.blurSigma >= 0.3)
                cv::GaussianBlur(frame, frame, cv::Size(), field.blurSigma, field.blurSigma,
                                 cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
        });
    char what[96];
    std::snprintf(what, sizeof what, "simulated frame of %d x %d, %.0f um out of focus", size.width(), size.height(),
                  focusError);
    benchgoal::report(what, times, "cv::warpAffine of a whole specimen", 1.2);
    const double fresh = benchgoal::timeMs([&] { CSimulatedCamera::RenderPixels(*specimen, field); });
    std::printf("  the first frame of live video, into a new buffer: %.1f ms\n", fresh);
}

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
    return timer.nsecsElapsed() / 1e6;
}

// F6 to the first frame, the specimen made beforehand or made by this very start (a new seed each
// time, as right after the program started).
void goLive(int width, bool cold)
{
    const QSize size(width, width * 3 / 4);
    qint64 stall = 0;
    double best = 1e300;
    for (unsigned seed = 100; seed < 103; ++seed) {
        CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide, cold ? seed : 1);
        camera.SetFrameInterval(1);
        if (!cold)
            camera.SpecimenPixels();
        const double start = benchgoal::nowMs();
        camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0);
        waitForFrame(camera, stall);
        best = std::min(best, benchgoal::nowMs() - start);
        camera.StopVideo(0, nullptr);
    }
    std::printf("go live to the first frame, %d x %d, %s: %.1f ms (worst user interface stall %lld ms)\n", size.width(),
                size.height(), cold ? "the specimen made by the start" : "the specimen there", best,
                static_cast<long long>(stall));
}

// Live video for 25 frames: the frame rate the camera measures, and the worst stall of the loop.
void liveFrameRate(int width)
{
    const QSize size(width, width * 3 / 4);
    CSimulatedCamera camera(QStringLiteral("Bench"), size, kSpecimenSide);
    camera.SpecimenPixels();
    camera.SetFrameInterval(40);
    qint64 stall = 0;
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0);
    for (int i = 0; i < 25; ++i)
        waitForFrame(camera, stall);
    std::printf("live video %d x %d: %.1f frames per second measured (25 asked for), worst stall %lld ms; "
                "%d of %d specimen tiles made\n",
                size.width(), size.height(), camera.GetFrameRate(), static_cast<long long>(stall),
                camera.SpecimenPixels()->madeTiles(), camera.SpecimenPixels()->tileCount());
    camera.StopVideo(0, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double start = benchgoal::nowMs();
    const cv::Mat whole = simulatedsample::make(kSpecimenSide, 1);
    std::printf("a whole specimen of %d x %d made in %.0f ms\n", kSpecimenSide, kSpecimenSide, benchgoal::nowMs() - start);
    renderGoal(QSize(1280, 960), 0.0, whole);
    renderGoal(QSize(5472, 3648), 0.0, whole);
    renderGoal(QSize(5472, 3648), 5.0, whole);
    goLive(1280, false);
    goLive(1280, true);
    goLive(5472, false);
    liveFrameRate(1280);
    return 0;
}

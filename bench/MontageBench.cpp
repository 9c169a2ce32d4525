// Montage building and focus stacking of CMontageBuilder against OpenCV on the same inputs:
//
//  - montage: a 5 x 5 grid of 800 x 600 tiles cut from one generated grain specimen with 20 % overlap,
//    added as the montage window adds them, once at stage positions that are off by up to 5 % and
//    once without positions (all at one point), and built at full size; against cv::Stitcher in
//    SCANS mode (which finds the positions from features alone). The placement error of both sides
//    to the places the tiles were cut from is printed beside the times. Goals: with positions within
//    0.5 times the stitcher's time, without within 2 times, every tile within a pixel.
//  - focus stack: frames of a scene whose depth varies over the field, each sharp where its focus
//    height meets the scene, at 1.9 MP and at 20 MP, against a plain stack that takes every pixel
//    from the frame with the largest absolute Laplacian. Goal: within 1.5 times the plain stack's
//    time at every size.
//
// Prints, for each, the time and the peak of heap memory of both sides in the same run, and their
// ratios (ours / OpenCV). The peak is the inputs, which both sides hold throughout, plus what the
// heap grew by beyond them; it is also given as a multiple of the inputs' size.
//
//   montagebench [--small] [--only montage|stack] [--runs N]
//
// The two sides take turns N times (default 3) and the best run of each counts. --small runs a 3 x 3
// montage and the 1.9 MP stack only.
//
// The heap is counted by wrapping the C library's allocator in this program, so every allocation
// of OpenCV and of the builder is seen.

#include "BenchGoal.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/util/RetCode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Heap accounting

extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *pointer);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void noteHeap(long long delta)
{
    const long long now = heapNow.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void *noted(void *pointer)
{
    if (pointer)
        noteHeap((long long)malloc_usable_size(pointer));
    return pointer;
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    return noted(__libc_malloc(size));
}
void free(void *pointer)
{
    if (pointer) {
        noteHeap(-(long long)malloc_usable_size(pointer));
        __libc_free(pointer);
    }
}
void *calloc(size_t count, size_t size)
{
    return noted(__libc_calloc(count, size));
}
void *realloc(void *pointer, size_t size)
{
    const long long before = pointer ? (long long)malloc_usable_size(pointer) : 0;
    void *moved = __libc_realloc(pointer, size);
    if (moved)
        noteHeap((long long)malloc_usable_size(moved) - before);
    else if (size == 0 && pointer)
        noteHeap(-before);
    return moved;
}
void *memalign(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size));
}
void *aligned_alloc(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size));
}
int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *pointer = noted(__libc_memalign(alignment, size));
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
void *valloc(size_t size)
{
    return noted(__libc_memalign(4096, size));
}
}

namespace {

struct Run
{
    double seconds = 0;
    long long peak = 0; // bytes
    bool ok = false;
};

// Runs the work on inputs of `inputs` bytes, already in memory: the peak is what the heap grew to
// above what it held at the start, plus the inputs.
Run measured(long long inputs, const std::function<bool()> &work)
{
    const long long start = heapNow.load();
    heapPeak.store(start);
    Run run;
    const double began = benchgoal::nowMs();
    run.ok = work();
    run.seconds = (benchgoal::nowMs() - began) / 1000.0;
    run.peak = heapPeak.load() - start + inputs;
    return run;
}

double gigabytes(long long bytes)
{
    return bytes / 1e9;
}

void report(const char *what, const char *ours, const Run &a, const char *theirs, const Run &b, long long inputs)
{
    std::printf("%s\n", what);
    std::printf("  %-26s %8.2f s  peak %6.2f GB (%.2f x inputs)%s\n", ours, a.seconds, gigabytes(a.peak),
                double(a.peak) / inputs, a.ok ? "" : "  FAILED");
    std::printf("  %-26s %8.2f s  peak %6.2f GB (%.2f x inputs)%s\n", theirs, b.seconds, gigabytes(b.peak),
                double(b.peak) / inputs, b.ok ? "" : "  FAILED");
    std::printf("  ratio (ours / theirs)      time %.2f  memory %.2f   inputs %.2f GB\n", a.seconds / b.seconds,
                double(a.peak) / b.peak, gigabytes(inputs));
}

// A specimen-like picture: grains of several sizes on an uneven ground, with a little noise; no two
// places alike, as features and correlation need.
cv::Mat specimen(int width, int height, int seed)
{
    cv::RNG rng(seed);
    cv::Mat ground(height / 32 + 2, width / 32 + 2, CV_8UC3);
    rng.fill(ground, cv::RNG::UNIFORM, 70, 190);
    cv::Mat image;
    cv::resize(ground, image, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    const long long blobs = (long long)width * height / 900;
    for (long long i = 0; i < blobs; ++i) {
        const int level = rng.uniform(0, 255);
        cv::circle(image, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(2, 18),
                   cv::Scalar(level, (level + 90) % 256, rng.uniform(0, 255)), cv::FILLED, cv::LINE_8);
    }
    cv::Mat grain(height, width, CV_8UC3);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 10);
    cv::add(image, grain, image);
    return image;
}

// ---- Montage

struct Tiles
{
    std::vector<cv::Mat> images;
    std::vector<cv::Point> truth; // where each was cut from the specimen
    std::vector<cv::Point> stage; // positions as the stage reports them
    long long bytes = 0;
};

// Tiles of a columns x rows grid overlapping by `overlap`, cut from one specimen in rows, each
// reported by the stage up to `stageError` of the tile's side off.
Tiles makeTiles(int columns, int rows, cv::Size tile, double overlap, double stageError)
{
    const int stepX = int(tile.width * (1 - overlap));
    const int stepY = int(tile.height * (1 - overlap));
    const cv::Mat source = specimen(stepX * (columns - 1) + tile.width, stepY * (rows - 1) + tile.height, 1);
    cv::RNG rng(2);
    Tiles tiles;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const cv::Point truth(c * stepX, r * stepY);
            cv::Mat image = CImageInfo::CreatePixels(tile.width, tile.height);
            source(cv::Rect(truth, tile)).copyTo(image);
            tiles.images.push_back(image);
            tiles.truth.push_back(truth);
            tiles.stage.emplace_back(truth.x + int(rng.uniform(-stageError, stageError) * tile.width),
                                     truth.y + int(rng.uniform(-stageError, stageError) * tile.height));
            tiles.bytes += (long long)image.step * image.rows;
        }
    return tiles;
}

// How far the tiles' places are from the truth, each relative to the first tile placed, in pixels.
struct Placement
{
    int placed = 0;
    double mean = 0;
    double largest = 0;
};

Placement placementError(const std::vector<int> &which, const std::vector<cv::Point2d> &placed,
                         const std::vector<cv::Point> &truth)
{
    Placement p;
    if (which.empty())
        return p;
    const cv::Point2d origin = placed[0];
    const cv::Point2d trueOrigin = truth[std::size_t(which[0])];
    for (std::size_t i = 0; i < which.size(); ++i) {
        const cv::Point2d expected = cv::Point2d(truth[std::size_t(which[i])]) - trueOrigin;
        const double error = cv::norm(placed[i] - origin - expected);
        p.mean += error;
        p.largest = std::max(p.largest, error);
    }
    p.placed = int(which.size());
    p.mean /= double(which.size());
    return p;
}

struct MontageRun
{
    Run run;
    Placement placement;
    cv::Size size;
};

// Ours: every tile added as the montage window adds it (at its stage position within the radius, or
// at one point with no position), then the montage built at full size.
MontageRun ourMontage(const Tiles &tiles, bool stagePositions, int radius, long long inputs)
{
    MontageRun result;
    std::vector<cv::Mat> images;
    for (const cv::Mat &image : tiles.images)
        images.push_back(image.clone());
    std::vector<cv::Point2d> placed;
    result.run = measured(inputs, [&] {
        CMontageBuilder builder;
        for (std::size_t i = 0; i < images.size(); ++i) {
            auto image = std::make_unique<CImageInfo>();
            image->SetPixels(std::move(images[i]));
            images[i].release();
            const QPoint at = stagePositions ? QPoint(tiles.stage[i].x, tiles.stage[i].y) : QPoint(100, 100);
            if (!builder.AddAndStitchImage(std::move(image), at, 1000, CMontageBuilder::TranslationOnly,
                                           stagePositions ? radius : -1))
                return false;
        }
        if (!builder.BuildMontage({}, CMontageBuilder::RescaleInPercent, 100, CMontageBuilder::MaxMontageSide))
            return false;
        result.size = cv::Size(builder.GetMontageImage()->GetWidth(), builder.GetMontageImage()->GetHeight());
        for (const auto &tile : builder.GetImageStack())
            placed.emplace_back(tile->GetExactPosition().x(), tile->GetExactPosition().y());
        return true;
    });
    std::vector<int> all;
    for (std::size_t i = 0; i < placed.size(); ++i)
        all.push_back(int(i));
    result.placement = placementError(all, placed, tiles.truth);
    return result;
}

// OpenCV's stitcher in SCANS mode (affine, features alone), at full resolution. The places are where
// the affine transforms it estimated put the corners of the tiles it kept.
MontageRun theirMontage(const Tiles &tiles, long long inputs)
{
    MontageRun result;
    std::vector<cv::Mat> images;
    for (const cv::Mat &image : tiles.images)
        images.push_back(image.clone());
    std::vector<int> kept;
    std::vector<cv::Point2d> placed;
    result.run = measured(inputs, [&] {
        cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::SCANS);
        cv::Mat panorama;
        if (stitcher->stitch(images, panorama) != cv::Stitcher::OK)
            return false;
        result.size = panorama.size();
        kept = stitcher->component();
        // Each camera's transform carries the panorama onto the tile: the tile's corner is its inverse
        // applied to the origin.
        for (const cv::detail::CameraParams &camera : stitcher->cameras()) {
            cv::Mat r;
            camera.R.convertTo(r, CV_64F);
            const cv::Mat corner = r.inv() * (cv::Mat_<double>(3, 1) << 0, 0, 1);
            placed.emplace_back(corner.at<double>(0) / corner.at<double>(2), corner.at<double>(1) / corner.at<double>(2));
        }
        return true;
    });
    result.placement = placementError(kept, placed, tiles.truth);
    return result;
}

void reportMontage(const char *what, const char *goalName, const MontageRun &ours, const MontageRun &theirs,
                   long long inputs, int tiles, double goal)
{
    report(what, "CMontageBuilder", ours.run, "cv::Stitcher SCANS", theirs.run, inputs);
    std::printf("  placement error to the truth: ours mean %.2f px, largest %.2f px, %d of %d tiles (%dx%d); "
                "stitcher mean %.2f px, largest %.2f px, %d of %d tiles (%dx%d)\n",
                ours.placement.mean, ours.placement.largest, ours.placement.placed, tiles, ours.size.width,
                ours.size.height, theirs.placement.mean, theirs.placement.largest, theirs.placement.placed, tiles,
                theirs.size.width, theirs.size.height);
    // A tile placed over 1 px from the truth misses the goal however fast the montage was.
    char goalWhat[120];
    std::snprintf(goalWhat, sizeof goalWhat, "%s: time, every tile within 1 px (largest %.2f px)", goalName,
                  ours.placement.largest);
    benchgoal::report(goalWhat, ours.run.ok ? ours.run.seconds * 1e3 : 1e300, "cv::Stitcher SCANS",
                      theirs.run.seconds * 1e3, goal, "ms", ours.placement.largest <= 1.0);
}

// The two sides take turns `runs` times; the best run of each counts.
void benchMontage(bool small, int runs)
{
    const int columns = small ? 3 : 5, rows = small ? 3 : 5;
    const cv::Size tile(800, 600);
    // The stage reports each position up to 5 % of the side off; the montage window, not told the
    // stage's accuracy, searches a tenth of the side around it.
    const Tiles tiles = makeTiles(columns, rows, tile, 0.2, 0.05);
    const int radius = int(0.1 * std::max(tile.width, tile.height));
    const long long inputs = tiles.bytes;
    MontageRun staged, unplaced, theirs;
    for (int run = 0; run < runs; ++run) {
        const MontageRun s = ourMontage(tiles, true, radius, inputs);
        const MontageRun u = ourMontage(tiles, false, radius, inputs);
        const MontageRun t = theirMontage(tiles, inputs);
        if (run == 0 || s.run.seconds < staged.run.seconds)
            staged = s;
        if (run == 0 || u.run.seconds < unplaced.run.seconds)
            unplaced = u;
        if (run == 0 || t.run.seconds < theirs.run.seconds)
            theirs = t;
    }
    char title[240];
    std::snprintf(title, sizeof title,
                  "montage %dx%d tiles of %dx%d, 20%% overlap, with stage positions up to 5%% off (radius %d px), "
                  "best of %d",
                  columns, rows, tile.width, tile.height, radius, runs);
    char goal[80];
    std::snprintf(goal, sizeof goal, "montage of %d x %d tiles with stage positions", columns, rows);
    reportMontage(title, goal, staged, theirs, inputs, columns * rows, 0.5);
    std::snprintf(title, sizeof title,
                  "montage %dx%d tiles of %dx%d, 20%% overlap, without positions (all added at one point), best of %d",
                  columns, rows, tile.width, tile.height, runs);
    std::snprintf(goal, sizeof goal, "montage of %d x %d tiles without positions", columns, rows);
    reportMontage(title, goal, unplaced, theirs, inputs, columns * rows, 2.0);
}

// ---- Focus stack

struct Stack
{
    std::vector<cv::Mat> frames;
    cv::Mat truth;
    long long bytes = 0;
};

// Depth rises across the field with a bump in the middle; frame k is in focus at depth k, and each
// pixel is blurred by its distance from focus (in steps of half a frame, up to 4 frames).
Stack makeStack(int count, cv::Size size)
{
    Stack stack;
    stack.truth = specimen(size.width, size.height, 3);
    constexpr int levels = 9;
    std::vector<cv::Mat> blurred(levels);
    for (int l = 0; l < levels; ++l) {
        if (l == 0)
            blurred[l] = stack.truth;
        else
            cv::GaussianBlur(stack.truth, blurred[l], cv::Size(), 1.2 * l, 1.2 * l);
    }
    cv::Mat depth(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        float *row = depth.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const double u = double(x) / size.width, v = double(y) / size.height;
            const double bump = std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 12);
            row[x] = float((count - 1) * std::clamp(0.6 * u + 0.2 * v + 0.5 * bump - 0.1, 0.0, 1.0));
        }
    }
    for (int k = 0; k < count; ++k) {
        cv::Mat frame = CImageInfo::CreatePixels(size.width, size.height);
        for (int y = 0; y < size.height; ++y) {
            const float *d = depth.ptr<float>(y);
            auto *out = frame.ptr<cv::Vec3b>(y);
            for (int x = 0; x < size.width; ++x) {
                const int level = std::min(levels - 1, int(std::lround(2 * std::abs(d[x] - k))));
                out[x] = blurred[level].at<cv::Vec3b>(y, x);
            }
        }
        stack.bytes += (long long)frame.step * frame.rows;
        stack.frames.push_back(frame);
    }
    return stack;
}

double meanError(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar m = cv::mean(difference);
    return (m[0] + m[1] + m[2]) / 3;
}

std::vector<cv::Mat> copies(const std::vector<cv::Mat> &frames)
{
    std::vector<cv::Mat> copied;
    for (const cv::Mat &frame : frames) {
        cv::Mat copy = CImageInfo::CreatePixels(frame.cols, frame.rows);
        frame.copyTo(copy);
        copied.push_back(copy);
    }
    return copied;
}

// The two sides take turns `runs` times on fresh copies of the same frames; the best run of each
// counts, the one the rest of a busy machine disturbed least.
void benchStack(int count, cv::Size size, int runs)
{
    double ourError = 0, theirError = 0, bestFrame = 1e9;

    const Stack master = makeStack(count, size);
    for (const cv::Mat &frame : master.frames)
        bestFrame = std::min(bestFrame, meanError(frame, master.truth));
    const long long inputs = master.bytes;
    Run ours, theirs;
    for (int run = 0; run < runs; ++run) {
        std::vector<cv::Mat> frames = copies(master.frames);
        cv::Mat fused;
        // As on the other side, the frames are freed and the result kept after the time is taken:
        // the builder, which holds the frames, outlives the run, and the result is not copied.
        auto builder = std::make_unique<CMontageBuilder>();
        const Run oursNow = measured(inputs, [&] {
            for (cv::Mat &frame : frames) {
                CImageInfo image;
                image.SetPixels(std::move(frame));
                frame.release();
                if (!builder->StackImage(std::move(image), CMontageBuilder::StackInPlace))
                    return false;
            }
            fused = builder->GetMultiFocusImage()->mat();
            return true;
        });
        builder.reset();
        ourError = meanError(fused, master.truth);
        if (run == 0 || oursNow.seconds < ours.seconds)
            ours = oursNow;

        frames = copies(master.frames);
        const Run theirsNow = measured(inputs, [&] {
            cv::Mat best, result, grey, laplacian, sharpness, sharper;
            for (const cv::Mat &frame : frames) {
                cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
                cv::Laplacian(grey, laplacian, CV_16S, 3);
                cv::convertScaleAbs(laplacian, sharpness);
                if (best.empty()) {
                    best = sharpness.clone();
                    result = frame.clone();
                    continue;
                }
                cv::compare(sharpness, best, sharper, cv::CMP_GT);
                cv::max(best, sharpness, best);
                frame.copyTo(result, sharper);
            }
            fused = result;
            return true;
        });
        theirError = meanError(fused, master.truth);
        if (run == 0 || theirsNow.seconds < theirs.seconds)
            theirs = theirsNow;
    }

    char title[240];
    std::snprintf(title, sizeof title,
                  "focus stack of %d frames of %dx%d (%.1f MP), best of %d: mean error to the sharp scene %.2f "
                  "against %.2f (best frame %.2f)",
                  count, size.width, size.height, size.area() / 1e6, runs, ourError, theirError, bestFrame);
    report(title, "CMontageBuilder", ours, "plain Laplacian argmax", theirs, inputs);
    char goal[80];
    std::snprintf(goal, sizeof goal, "focus stack of %d frames of %.1f MP", count, size.area() / 1e6);
    benchgoal::report(std::string(goal) + ": time", ours.ok ? ours.seconds * 1e3 : 1e300, "plain Laplacian argmax",
                      theirs.seconds * 1e3, 1.5);
    benchgoal::report(std::string(goal) + ": peak memory", ours.peak / 1048576.0, "the inputs", inputs / 1048576.0,
                      2.0, "MB");
}

} // namespace

int main(int argc, char **argv)
{
    bool small = false;
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small")
            small = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--small] [--only montage|stack] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (only.empty() || only == "montage")
        benchMontage(small, runs);
    if (only.empty() || only == "stack") {
        benchStack(10, cv::Size(1600, 1200), runs);
        if (!small)
            benchStack(10, cv::Size(5472, 3648), runs);
    }
    return 0;
}

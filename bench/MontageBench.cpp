// Montage building and focus stacking of CMontageBuilder against OpenCV on the same inputs:
//
//  - montage: a 5 x 5 grid of 5 MP tiles cut from one generated specimen with 15 % overlap, added at
//    stage positions that are off by up to 5 % and built at full size, against cv::Stitcher in SCANS
//    mode (which finds the positions from features alone);
//  - focus stack: 10 frames of 20 MP of a scene whose depth varies over the field, each sharp where
//    its focus height meets the scene, against a plain stack that takes every pixel from the frame
//    with the largest absolute Laplacian.
//
// Prints, for each, the time and the peak of heap memory of both sides in the same run, and their
// ratios (ours / OpenCV). The peak is the inputs, which both sides hold throughout, plus what the
// heap grew by beyond them; it is also given as a multiple of the inputs' size. Goals: the montage faster than the stitcher; the
// stack within 1.5 times the plain stack's time, with its peak below twice the inputs.
//
//   montagebench [--small] [--only montage|stack] [--runs N] [--ours-only]
//
// The stack's two sides take turns N times (default 3) and the best run of each counts; the
// montage runs once. --ours-only runs the montage without the stitcher, for profiling.
//
// The heap is counted by wrapping the C library's allocator in this program, so every allocation
// of OpenCV and of the builder is seen.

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
#include <ctime>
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

double nowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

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
    const double began = nowSeconds();
    run.ok = work();
    run.seconds = nowSeconds() - began;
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
    std::vector<cv::Point> stage; // positions as the stage reports them
    long long bytes = 0;
};

Tiles makeTiles(int columns, int rows, cv::Size tile, double overlap)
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
            tiles.stage.emplace_back(truth.x + int(rng.uniform(-0.05, 0.05) * tile.width),
                                     truth.y + int(rng.uniform(-0.05, 0.05) * tile.height));
            tiles.bytes += (long long)image.step * image.rows;
        }
    return tiles;
}

void benchMontage(bool small, bool oursOnly)
{
    const int columns = small ? 3 : 5, rows = small ? 3 : 5;
    const cv::Size tile = small ? cv::Size(1024, 768) : cv::Size(2592, 1944);
    cv::Size ourSize, theirSize;

    Tiles forUs = makeTiles(columns, rows, tile, 0.15);
    const long long inputs = forUs.bytes;
    const int radius = int(0.1 * std::max(tile.width, tile.height));
    double stitching = 0;
    const Run ours = measured(inputs, [&] {
        CMontageBuilder builder;
        const double began = nowSeconds();
        for (std::size_t i = 0; i < forUs.images.size(); ++i) {
            auto image = std::make_unique<CImageInfo>();
            image->SetPixels(std::move(forUs.images[i]));
            forUs.images[i].release();
            const QPoint at(forUs.stage[i].x, forUs.stage[i].y);
            if (!builder.AddAndStitchImage(std::move(image), at, 1000, CMontageBuilder::TranslationOnly, radius))
                return false;
        }
        stitching = nowSeconds() - began;
        if (!builder.BuildMontage({}, CMontageBuilder::RescaleInPercent, 100, CMontageBuilder::MaxMontageSide))
            return false;
        ourSize = cv::Size(builder.GetMontageImage()->GetWidth(), builder.GetMontageImage()->GetHeight());
        return true;
    });
    forUs = Tiles();
    if (oursOnly) {
        std::printf("montage: CMontageBuilder %.2f s (placing %.2f s), peak %.2f GB\n", ours.seconds, stitching,
                    gigabytes(ours.peak));
        return;
    }

    Tiles forThem = makeTiles(columns, rows, tile, 0.15);
    const Run theirs = measured(inputs, [&] {
        cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::SCANS);
        cv::Mat panorama;
        const cv::Stitcher::Status status = stitcher->stitch(forThem.images, panorama);
        theirSize = panorama.size();
        return status == cv::Stitcher::OK;
    });

    char title[200];
    std::snprintf(title, sizeof title, "montage %dx%d tiles of %dx%d (%.1f MP), 15%% overlap: %dx%d against %dx%d",
                  columns, rows, tile.width, tile.height, tile.area() / 1e6, ourSize.width, ourSize.height,
                  theirSize.width, theirSize.height);
    report(title, "CMontageBuilder", ours, "cv::Stitcher SCANS", theirs, inputs);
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
void benchStack(bool small, int runs)
{
    const int count = small ? 5 : 10;
    const cv::Size size = small ? cv::Size(1920, 1280) : cv::Size(5472, 3648);
    double ourError = 0, theirError = 0, bestFrame = 1e9;

    const Stack master = makeStack(count, size);
    for (const cv::Mat &frame : master.frames)
        bestFrame = std::min(bestFrame, meanError(frame, master.truth));
    const long long inputs = master.bytes;
    Run ours, theirs;
    for (int run = 0; run < runs; ++run) {
        std::vector<cv::Mat> frames = copies(master.frames);
        cv::Mat fused;
        const Run oursNow = measured(inputs, [&] {
            CMontageBuilder builder;
            for (cv::Mat &frame : frames) {
                CImageInfo image;
                image.SetPixels(std::move(frame));
                frame.release();
                if (!builder.StackImage(std::move(image), CMontageBuilder::StackInPlace))
                    return false;
            }
            fused = builder.GetMultiFocusImage()->mat().clone();
            return true;
        });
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
}

} // namespace

int main(int argc, char **argv)
{
    bool small = false;
    bool oursOnly = false;
    int runs = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--small")
            small = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--ours-only")
            oursOnly = true;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--small] [--only montage|stack] [--runs N] [--ours-only]\n", argv[0]);
            return 2;
        }
    }
    if (only.empty() || only == "montage")
        benchMontage(small, oursOnly);
    if (only.empty() || only == "stack")
        benchStack(small, runs);
    return 0;
}

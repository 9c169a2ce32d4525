// The image view's display rebuild (copy of the working image with the shown bitplanes painted in)
// at 5 and 20 megapixels with 0, 1 and 16 shown planes, against a plain OpenCV pass that copies the
// image and paints the same masks. Prints the time ratios (ours / OpenCV; goal: within 1.5), the
// rebuild of a small area against a full one, and the peak memory of a view holding a 20-megapixel
// image with 16 shown planes, their stored copy and five filled image buffers.

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "view/DisplayComposer.h"
#include "view/ImageViewModel.h"
#include "view/ImagesBuffer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

struct Size
{
    int width;
    int height;
};
constexpr Size Sizes[] = {{2592, 1944}, {5472, 3648}}; // 5.0 and 20.0 megapixels

// Smooth structures with fine noise.
CImageInfo makeImage(const Size &size)
{
    cv::Mat pixels(size.height, size.width, CV_8UC3);
    cv::RNG rng(20);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    cv::blur(pixels, pixels, cv::Size(9, 9));
    CImageInfo image;
    image.SetPixels(std::move(pixels));
    return image;
}

// Planes as thresholds leave them: blobs, each plane covering about a quarter of the image, the
// planes overlapping.
std::unique_ptr<CBitplaneBuffer> makePlanes(const Size &size)
{
    auto planes = std::make_unique<CBitplaneBuffer>(size.width, size.height);
    cv::Mat field(size.height, size.width, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(field, cv::RNG::UNIFORM, 0, 256);
    cv::blur(field, field, cv::Size(15, 15));
    std::uint16_t *words = planes->GetBitplanes();
    for (int y = 0; y < size.height; ++y) {
        const uchar *row = field.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x) {
            // Each plane takes its own band of levels, about a quarter wide, shifted per plane.
            std::uint16_t word = 0;
            for (int plane = 0; plane < 16; ++plane)
                if (uchar(row[x] + plane * 37) < 64 + 64 * ((plane + x / 512) % 2))
                    word |= std::uint16_t(1u << plane);
            words[size_t(y) * size.width + x] = word;
        }
    }
    return planes;
}

struct Fixture
{
    CImageInfo image;
    std::unique_ptr<CBitplaneBuffer> planes;
};

Fixture &fixture(int index)
{
    static std::map<int, Fixture> fixtures;
    auto found = fixtures.find(index);
    if (found == fixtures.end())
        found = fixtures.emplace(index, Fixture{makeImage(Sizes[index]), makePlanes(Sizes[index])}).first;
    return found->second;
}

int shownMask(int planes)
{
    return planes == 0 ? 0 : planes == 1 ? 0x0001 : 0xFFFF;
}

void View_RebuildDisplay(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    f.planes->SetSelectedtBitplanes(shownMask(int(state.range(1))));
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&f.image, DisplayComposer::PresentationNone, {}, f.planes.get()};
    composer.compose(in, display, presentation); // the display copy exists, as in the view
    for (auto _ : state) {
        composer.compose(in, display, presentation);
        benchmark::DoNotOptimize(display.mat().data);
    }
}

void OpenCV_CopyAndPaintMasks(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const int mask = shownMask(int(state.range(1)));
    const cv::Mat &source = f.image.mat();
    const cv::Mat words(f.planes->GetHeight(), f.planes->GetWidth(), CV_16UC1, f.planes->GetBitplanes());
    cv::Mat display, bits, set;
    const auto pass = [&] {
        source.copyTo(display);
        for (int plane = 0; plane < 16; ++plane) {
            if (!(mask & (1 << plane)))
                continue;
            const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1 << plane);
            cv::bitwise_and(words, cv::Scalar(1 << plane), bits);
            cv::compare(bits, 0, set, cv::CMP_NE);
            display.setTo(cv::Scalar(GetBValue(colour), GetGValue(colour), GetRValue(colour)), set);
        }
    };
    // Its buffers exist before timing, as the view's display copy does.
    pass();
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(display.data);
    }
}

// A paint tool's step: a 64 x 64 area rebuilt, at 20 megapixels with 16 shown planes.
void View_RebuildSmallArea(benchmark::State &state)
{
    Fixture &f = fixture(1);
    f.planes->SetSelectedtBitplanes(0xFFFF);
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&f.image, DisplayComposer::PresentationNone, {}, f.planes.get()};
    composer.compose(in, display, presentation);
    int x = 0;
    for (auto _ : state) {
        x = (x + 97) % (Sizes[1].width - 64);
        benchmark::DoNotOptimize(composer.composeArea(in, display, presentation, QRect(x, 1000, 64, 64)));
    }
}

void registerBenchmarks()
{
    for (int size = 0; size < 2; ++size) {
        for (int planes : {0, 1, 16}) {
            benchmark::RegisterBenchmark("View_RebuildDisplay", View_RebuildDisplay)
                ->Args({size, planes})->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("OpenCV_CopyAndPaintMasks", OpenCV_CopyAndPaintMasks)
                ->Args({size, planes})->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("View_RebuildSmallArea", View_RebuildSmallArea)
        ->Unit(benchmark::kMicrosecond)->UseRealTime();
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }

    std::map<std::string, double> times;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The view as the program holds it: a 20-megapixel working image, its display copy and 32-bit
// upload, 16 shown planes and their stored copy, and five image buffers.
void measureViewMemory()
{
    const double before = peakMegabytes();
    {
        ImageViewModel view;
        const CImageInfo image = makeImage(Sizes[1]);
        view.SetImage(&image, 1, 1);
        std::unique_ptr<CBitplaneBuffer> planes = makePlanes(Sizes[1]);
        view.GetBitplaneBuffer()->SetBitplaneData(Sizes[1].width, Sizes[1].height, planes->GetBitplanes());
        planes.reset();
        view.SetSelectedBitplanes(0xFFFF);
        view.RetainBitplanes();
        for (int slot = 0; slot < CImagesBuffer::SlotCount; ++slot)
            view.StoreImageInBuffer(slot);
        view.GetDisplayUpload();
        std::printf("view with a %d x %d image, 16 shown planes, their stored copy and 5 buffers: "
                    "peak memory %.1f MB (%.1f MB before it)\n",
                    Sizes[1].width, Sizes[1].height, peakMegabytes(), before);
        const double megapixel = Sizes[1].width * double(Sizes[1].height) / 1048576.0;
        std::printf("  of which, in MB: working %.1f, display %.1f, upload %.1f, planes %.1f, stored planes %.1f, "
                    "buffers %.1f, and the image it was made from %.1f\n",
                    3 * megapixel, 3 * megapixel, 4 * megapixel, 2 * megapixel, 2 * megapixel, 15 * megapixel,
                    3 * megapixel);
        view.ClearImageBuffers();
    }
    CImagesBuffer::DeleteInstance();
}

} // namespace

int main(int argc, char **argv)
{
    // The view reads and writes the user's settings: keep them in a folder of this run.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("LUMAXIS_DATA_DIR", settings.path().toUtf8());
    QCoreApplication application(argc, argv);

    benchmark::Initialize(&argc, argv);
    // One thread on both sides: the view rebuilds on the UI thread.
    cv::setNumThreads(1);
    measureViewMemory();
    fixture(0);
    fixture(1);
    registerBenchmarks();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int size = 0; size < 2; ++size) {
        for (int planes : {0, 1, 16}) {
            const std::string args = std::to_string(size) + "/" + std::to_string(planes);
            const double ours = reporter.times["View_RebuildDisplay/" + args];
            const double openCv = reporter.times["OpenCV_CopyAndPaintMasks/" + args];
            if (ours > 0 && openCv > 0)
                std::printf("ratio display rebuild %s MP, %2d shown planes: %.2f (%.2f ms / %.2f ms)\n",
                            size == 0 ? " 5" : "20", planes, ours / openCv, ours, openCv);
        }
    }
    std::printf("peak memory (max RSS) at the end: %.1f MB\n", peakMegabytes());
    benchmark::Shutdown();
    return 0;
}

// The image view's display rebuild (the working image with the shown bitplanes painted in, made in
// one pass) at 5 and 20 megapixels with 0, 1 and 16 shown planes, against a plain OpenCV pass that
// copies the image and paints the same masks; both warmed up and run in turns, best of each. Goal:
// within 1.5x of OpenCV. And the rebuild of a small area, against a full one: within 0.01x of it.
// The memory of the whole program with a 20 MP image is measured by bench/ProgramMemoryBench.cpp.

#include "BenchGoal.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "view/DisplayComposer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <memory>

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

// The display rebuilt whole, against a plain OpenCV pass that copies the image and paints the same
// masks, with its buffers kept from run to run as the view keeps its display copy.
void rebuildGoal(int size, int planes)
{
    Fixture &f = fixture(size);
    const int mask = shownMask(planes);
    f.planes->SetSelectedtBitplanes(mask);
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&f.image, DisplayComposer::PresentationNone, {}, f.planes.get()};

    const cv::Mat &source = f.image.mat();
    const cv::Mat words(f.planes->GetHeight(), f.planes->GetWidth(), CV_16UC1, f.planes->GetBitplanes());
    cv::Mat copy, bits, set;
    const benchgoal::Times times = benchgoal::compare(
        10, [&] { composer.compose(in, display, presentation); },
        [&] {
            source.copyTo(copy);
            for (int plane = 0; plane < 16; ++plane) {
                if (!(mask & (1 << plane)))
                    continue;
                const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1 << plane);
                cv::bitwise_and(words, cv::Scalar(1 << plane), bits);
                cv::compare(bits, 0, set, cv::CMP_NE);
                copy.setTo(cv::Scalar(GetBValue(colour), GetGValue(colour), GetRValue(colour)), set);
            }
        });
    char what[96];
    std::snprintf(what, sizeof what, "display rebuild, %s MP, %d shown planes", size == 0 ? "5" : "20", planes);
    benchgoal::report(what, times, "copy + masks painted by OpenCV", 1.5);
}

// A paint tool's step: a 64 x 64 area rebuilt, at 20 megapixels with 16 shown planes, against a
// full rebuild.
void areaGoal()
{
    Fixture &f = fixture(1);
    f.planes->SetSelectedtBitplanes(0xFFFF);
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&f.image, DisplayComposer::PresentationNone, {}, f.planes.get()};
    composer.compose(in, display, presentation);
    int x = 0;
    const benchgoal::Times times = benchgoal::compare(
        10,
        [&] {
            x = (x + 97) % (Sizes[1].width - 64);
            composer.composeArea(in, display, presentation, QRect(x, 1000, 64, 64));
        },
        [&] { composer.compose(in, display, presentation); });
    benchgoal::report("display rebuild of a 64 x 64 area, 20 MP, 16 shown planes", times, "a full rebuild", 0.01);
}

} // namespace

int main(int argc, char **argv)
{
    // The view reads and writes the user's settings: keep them in a folder of this run.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("LUMAXIS_DATA_DIR", settings.path().toUtf8());
    QCoreApplication application(argc, argv);
    // One thread on both sides: the view rebuilds on the UI thread.
    cv::setNumThreads(1);
    for (int size = 0; size < 2; ++size)
        for (int planes : {0, 1, 16})
            rebuildGoal(size, planes);
    areaGoal();
    return 0;
}

// Thresholds into one bitplane of a 20-megapixel image against OpenCV producing the same mask as an
// 8-bit image, both warmed up and run in turns, best of each. Goal: within 2x of OpenCV. Also prints
// the peak memory.

#include "BenchGoal.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <cstdio>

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

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main()
{
    // One thread on both sides: the program thresholds on its UI thread, and a loaded machine makes
    // OpenCV's thread pool timings meaningless.
    cv::setNumThreads(1);
    const CImageInfo &image = testImage(); // built before timing starts
    CBitplaneBuffer &planes = buffer();
    const double setupPeak = peakMegabytes();
    const cv::Mat &pixels = image.mat();
    cv::Mat grey(Height, Width, CV_8UC1), mask(Height, Width, CV_8UC1);

    benchgoal::report("RGB threshold into one plane, 20 MP",
                      benchgoal::compare(
                          10, [&] { planes.ThresholdRGBToSingleBitplane(0x0004, image, ChannelRanges{{100, 110, 120}, {140, 150, 160}}); },
                          [&] { cv::inRange(pixels, cv::Scalar(100, 110, 120), cv::Scalar(140, 150, 160), mask); }),
                      "cv::inRange into a mask", 2.0);
    IntensityRanges sixth;
    sixth.mask = 0x0020;
    sixth.low[5] = 100;
    sixth.high[5] = 150;
    benchgoal::report("intensity threshold into one plane, 20 MP",
                      benchgoal::compare(
                          10, [&] { planes.ThresholdBWToMultipleBitplanes(image, sixth); },
                          [&] {
                              cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
                              cv::inRange(grey, 100, 150, mask);
                          }),
                      "grey + cv::inRange into a mask", 2.0);
    std::printf("image %d x %d: %.1f MB of pixels, %.1f MB of plane words\n", Width, Height,
                Width * 3.0 * Height / 1048576.0, Width * 2.0 * Height / 1048576.0);
    std::printf("peak memory (max RSS): %.1f MB after setup, %.1f MB at the end\n", setupPeak, peakMegabytes());
    return 0;
}

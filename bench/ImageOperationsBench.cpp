// Cost of running each image operation through CImageInfo against the plain OpenCV calls that do the
// same work on the same pixels, on generated 5 MP and 20 MP images. For the operations whose
// algorithm is our own (no single OpenCV call does it), the plain side is the same filter function
// on an ordinary matrix, so the ratio is the cost of the wrapping alone.
//
// Prints one line per operation and size: the best time of each side, its turns alternating after
// warm-ups, their ratio (wrapped / plain) and the rounds run (--runs at least, more for a fast
// operation). The goal is a ratio of at most 1.2, printed as met or missed for the 20 MP cases.
//
//   imageoperationsbench [--runs N] [--only NAME] [--small] [--threads N] [--cpu-time]
//
// On a machine that is busy with other work, --threads 1 --cpu-time gives steady ratios: one thread,
// timed by the processor time it gets rather than by the clock.

#include "BenchGoal.h"

#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"

#include <opencv2/imgproc.hpp>

#include <QPoint>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// A specimen-like picture: uneven illumination, dark particles of several sizes, and noise. Odd
// widths so that the rows of CImageInfo carry padding.
cv::Mat specimen(int width, int height)
{
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto *row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            const double light = 170 + 50 * std::sin(x * 0.0021) * std::cos(y * 0.0017);
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(light * 0.95), cv::saturate_cast<uchar>(light),
                               cv::saturate_cast<uchar>(light * 0.9));
        }
    }
    cv::RNG rng(42);
    const int particles = width * height / 4000;
    for (int i = 0; i < particles; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const int radius = rng.uniform(3, 25);
        const int level = rng.uniform(20, 110);
        cv::circle(image, centre, radius, cv::Scalar(level, level + 10, level + 20), cv::FILLED, cv::LINE_AA);
    }
    cv::Mat grain(height, width, CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, 0, 6);
    cv::Mat noisy;
    image.convertTo(noisy, CV_16SC3);
    cv::Mat grain16;
    grain.convertTo(grain16, CV_16SC3);
    // RNG::fill of 8U saturates negatives to 0; shift so that the noise is centred.
    cv::subtract(grain16, cv::Scalar::all(3), grain16);
    cv::add(noisy, grain16, noisy);
    noisy.convertTo(image, CV_8UC3);
    return image;
}

// Helpers that spell out the plain OpenCV work of the filters.
void absResponse(cv::Mat &m, const cv::Mat &kernel)
{
    cv::Mat r;
    cv::filter2D(m, r, CV_16S, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::convertScaleAbs(r, m);
}

void absSum(cv::Mat &m, const cv::Mat &kx, const cv::Mat &ky)
{
    cv::Mat rx, ry, ax, ay;
    cv::filter2D(m, rx, CV_16S, kx, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::filter2D(m, ry, CV_16S, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::convertScaleAbs(rx, ax);
    cv::convertScaleAbs(ry, ay);
    cv::add(ax, ay, m);
}

cv::Mat toneLut(double before, double slope, double after, int gamma)
{
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        double v = std::clamp((i + before - 127.5) * slope + 127.5 + after, 0.0, 255.0);
        if (gamma != 100)
            v = 255.0 * std::pow(v / 255.0, 100.0 / gamma);
        lut.at<uchar>(i) = cv::saturate_cast<uchar>(v);
    }
    return lut;
}

struct Operation
{
    std::string name;
    std::function<void(CImageInfo &)> wrapped;
    std::function<void(cv::Mat &)> plain; // may replace the matrix
};

std::vector<Operation> operations()
{
    static const cv::Mat sobelX = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
    static const cv::Mat sobelY = (cv::Mat_<float>(3, 3) << -1, -2, -1, 0, 0, 0, 1, 2, 1);
    static const cv::Mat prewittX = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    static const cv::Mat prewittY = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
    static const cv::Mat lap4 = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 4, -1, 0, -1, 0);
    static const cv::Mat lap8 = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1);
    static const cv::Mat sharp4 = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    static const cv::Mat sharp8 = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);
    static const cv::Mat square = cv::Mat::ones(3, 3, CV_8U);
    static const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    static const signed char kernel5[25] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 2, 4, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1};
    const cv::Point c(-1, -1);
    const int cycles = 2;
    using imagefilters::CycleFilter;
    auto ownCycles = [](CycleFilter f, int n) {
        return [f, n](cv::Mat &m) { imagefilters::applyCycles(m, f, n); };
    };

    return {
        {"BlackAndWhiteFilter", [](CImageInfo &i) { i.BlackAndWhiteFilter(i, 1, 1, 1); },
         [](cv::Mat &m) {
             cv::Mat g;
             cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
             cv::cvtColor(g, m, cv::COLOR_GRAY2BGR);
         }},
        {"BlackAndWhiteFilter(r,g)", [](CImageInfo &i) { i.BlackAndWhiteFilter(i, 1, 1, 0); },
         [](cv::Mat &m) {
             const float r = float(0.299 / 0.886), g = float(0.587 / 0.886);
             cv::transform(m, m, cv::Matx33f(0, g, r, 0, g, r, 0, g, r));
         }},
        {"GrayScaleAverageFilter", [](CImageInfo &i) { i.GrayScaleAverageFilter(); },
         [](cv::Mat &m) { cv::transform(m, m, cv::Matx33f::all(1.0f / 3.0f)); }},
        {"Invert", [](CImageInfo &i) { i.Invert(); }, [](cv::Mat &m) { cv::bitwise_not(m, m); }},
        {"ChangeColors", [](CImageInfo &i) { i.ChangeColors(i, 20, 0, -20, 1.5, 40, 120, 1, 1, 1); },
         [](cv::Mat &m) {
             cv::Mat planes[3] = {toneLut(-20, 1.5, 20, 120), toneLut(0, 1.5, 20, 120), toneLut(20, 1.5, 20, 120)};
             cv::Mat lut;
             cv::merge(planes, 3, lut);
             cv::LUT(m, lut, m);
         }},
        {"LookupTable", [](CImageInfo &i) { i.LookupTable(150, 100, 200); },
         [](cv::Mat &m) {
             const double slope = std::tan(CV_PI / 4.0 * 1.2);
             cv::LUT(m, toneLut(25.5, slope, 0, 150), m);
         }},
        {"ClearToColor", [](CImageInfo &i) { i.ClearToColor(RGB(1, 2, 3)); },
         [](cv::Mat &m) { m.setTo(cv::Scalar(3, 2, 1)); }},
        {"EdgeHorizontal", [](CImageInfo &i) { i.EdgeHorizontal(); }, [](cv::Mat &m) { absResponse(m, sobelY); }},
        {"EdgeVertical", [](CImageInfo &i) { i.EdgeVertical(); }, [](cv::Mat &m) { absResponse(m, sobelX); }},
        {"Gradient", [](CImageInfo &i) { i.Gradient(); },
         [c](cv::Mat &m) { cv::morphologyEx(m, m, cv::MORPH_GRADIENT, square, c, 1, cv::BORDER_REPLICATE); }},
        {"Kirsh", [](CImageInfo &i) { i.Kirsh(); },
         [](cv::Mat &m) {
             static const int ring[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
             cv::Mat best, r;
             for (int t = 0; t < 8; ++t) {
                 cv::Mat k = cv::Mat::zeros(3, 3, CV_32F);
                 for (int i = 0; i < 8; ++i)
                     k.at<float>(ring[i][0], ring[i][1]) = ((i - t + 8) % 8) < 3 ? 5.f : -3.f;
                 cv::filter2D(m, r, CV_16S, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
                 if (best.empty())
                     best = r.clone();
                 else
                     cv::max(best, r, best);
             }
             best.convertTo(m, CV_8U);
         }},
        {"Laplacian1", [](CImageInfo &i) { i.Laplacian1(); }, [](cv::Mat &m) { absResponse(m, lap4); }},
        {"Laplacian2", [](CImageInfo &i) { i.Laplacian2(); }, [](cv::Mat &m) { absResponse(m, lap8); }},
        {"Prewitt", [](CImageInfo &i) { i.Prewitt(); }, [](cv::Mat &m) { absSum(m, prewittX, prewittY); }},
        {"Sharpening1", [](CImageInfo &i) { i.Sharpening1(); },
         [c](cv::Mat &m) { cv::filter2D(m, m, -1, sharp4, c, 0, cv::BORDER_REPLICATE); }},
        {"Sharpening2", [](CImageInfo &i) { i.Sharpening2(); },
         [c](cv::Mat &m) { cv::filter2D(m, m, -1, sharp8, c, 0, cv::BORDER_REPLICATE); }},
        {"Sobel", [](CImageInfo &i) { i.Sobel(); }, [](cv::Mat &m) { absSum(m, sobelX, sobelY); }},
        {"Delineate(2)", [](CImageInfo &i) { i.Delineate(2); }, ownCycles(CycleFilter::Delineate, cycles)},
        {"Dilate(2)", [](CImageInfo &i) { i.Dilate(2); },
         [c](cv::Mat &m) { cv::dilate(m, m, cross, c, 2, cv::BORDER_REPLICATE); }},
        {"Erode(2)", [](CImageInfo &i) { i.Erode(2); },
         [c](cv::Mat &m) { cv::erode(m, m, cross, c, 2, cv::BORDER_REPLICATE); }},
        {"Maximum(2)", [](CImageInfo &i) { i.Maximum(2); },
         [c](cv::Mat &m) { cv::dilate(m, m, square, c, 2, cv::BORDER_REPLICATE); }},
        {"Median(2)", [](CImageInfo &i) { i.Median(2); },
         [](cv::Mat &m) {
             cv::medianBlur(m, m, 3);
             cv::medianBlur(m, m, 3);
         }},
        {"Minimum(2)", [](CImageInfo &i) { i.Minimum(2); },
         [c](cv::Mat &m) { cv::erode(m, m, square, c, 2, cv::BORDER_REPLICATE); }},
        {"Smooth(2)", [](CImageInfo &i) { i.Smooth(2); },
         [](cv::Mat &m) {
             for (int k = 0; k < 2; ++k)
                 cv::GaussianBlur(m, m, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
         }},
        {"SmoothHorizontal(2)", [](CImageInfo &i) { i.SmoothHorizontal(2); },
         [](cv::Mat &m) {
             for (int k = 0; k < 2; ++k)
                 cv::GaussianBlur(m, m, cv::Size(3, 1), 0, 0, cv::BORDER_REPLICATE);
         }},
        {"SmoothVertical(2)", [](CImageInfo &i) { i.SmoothVertical(2); },
         [](cv::Mat &m) {
             for (int k = 0; k < 2; ++k)
                 cv::GaussianBlur(m, m, cv::Size(1, 3), 0, 0, cv::BORDER_REPLICATE);
         }},
        {"Thicken(2)", [](CImageInfo &i) { i.Thicken(2); }, ownCycles(CycleFilter::Thicken, cycles)},
        {"Thin(2)", [](CImageInfo &i) { i.Thin(2); }, ownCycles(CycleFilter::Thin, cycles)},
        {"Emboss", [](CImageInfo &i) { i.Emboss(QStringLiteral("North-West"), 150); },
         [c](cv::Mat &m) {
             cv::Mat k = cv::Mat::zeros(3, 3, CV_32F);
             k.at<float>(2, 2) = 1.5f;
             k.at<float>(0, 0) = -1.5f;
             cv::filter2D(m, m, -1, k, c, 128, cv::BORDER_REPLICATE);
         }},
        {"UnsharpMask", [](CImageInfo &i) { i.UnsharpMask(200, 10, 0); },
         [](cv::Mat &m) {
             cv::Mat b;
             cv::GaussianBlur(m, b, cv::Size(), 1.0, 1.0, cv::BORDER_REPLICATE);
             cv::addWeighted(m, 3.0, b, -2.0, 0.0, m);
         }},
        {"UnsharpMask(threshold)", [](CImageInfo &i) { i.UnsharpMask(200, 10, 8); },
         [](cv::Mat &m) {
             cv::Mat b, d;
             cv::GaussianBlur(m, b, cv::Size(), 1.0, 1.0, cv::BORDER_REPLICATE);
             cv::absdiff(m, b, d);
             const cv::Mat mask = d > 8;
             cv::addWeighted(m, 3.0, b, -2.0, 0.0, b);
             b.copyTo(m, mask);
         }},
        {"WatershedFilter", [](CImageInfo &i) { i.WatershedFilter(20, 1, 1, 0, 0, 0, 1); },
         [](cv::Mat &m) { imagefilters::watershed(m, imagefilters::WatershedOptions{}); }},
        {"Convolve(5x5)", [](CImageInfo &i) { i.Convolve(5, 5, kernel5, 36, 0); },
         [](cv::Mat &m) {
             cv::Mat k(5, 5, CV_32F);
             for (int j = 0; j < 25; ++j)
                 k.at<float>(j / 5, j % 5) = kernel5[j];
             cv::Mat sum;
             cv::filter2D(m, sum, CV_32F, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
             sum.convertTo(m, CV_8U, 1.0 / 36);
         }},
        {"FlipX", [](CImageInfo &i) { i.FlipX(); }, [](cv::Mat &m) { cv::flip(m, m, 1); }},
        {"FlipY", [](CImageInfo &i) { i.FlipY(); }, [](cv::Mat &m) { cv::flip(m, m, 0); }},
        {"Rotate(90)", [](CImageInfo &i) { i.Rotate(90); },
         [](cv::Mat &m) {
             cv::Mat out;
             cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE);
             m = out;
         }},
        {"Rotate(180)", [](CImageInfo &i) { i.Rotate(180); }, [](cv::Mat &m) { cv::flip(m, m, -1); }},
        {"Rescale(1/2)", [](CImageInfo &i) { i.Rescale(i.GetWidth() / 2, i.GetHeight() / 2); },
         [](cv::Mat &m) {
             cv::Mat out;
             cv::resize(m, out, cv::Size(m.cols / 2, m.rows / 2), 0, 0, cv::INTER_AREA);
             m = out;
         }},
        {"Rescale(3/2)", [](CImageInfo &i) { i.Rescale(i.GetWidth() * 3 / 2, i.GetHeight() * 3 / 2); },
         [](cv::Mat &m) {
             cv::Mat out;
             cv::resize(m, out, cv::Size(m.cols * 3 / 2, m.rows * 3 / 2), 0, 0, cv::INTER_LINEAR);
             m = out;
         }},
        {"Crop(centre half)",
         [](CImageInfo &i) { i.Crop(i.GetWidth() / 4, i.GetHeight() / 4, i.GetWidth() / 2, i.GetHeight() / 2); },
         [](cv::Mat &m) {
             cv::Mat out;
             m(cv::Rect(m.cols / 4, m.rows / 4, m.cols / 2, m.rows / 2)).copyTo(out);
             m = out;
         }},
        {"HistogramEqualize", [](CImageInfo &i) { i.HistogramEqualize(); },
         [](cv::Mat &m) {
             cv::Mat y, planes[3];
             cv::cvtColor(m, y, cv::COLOR_BGR2YCrCb);
             cv::split(y, planes);
             cv::equalizeHist(planes[0], planes[0]);
             cv::merge(planes, 3, y);
             cv::cvtColor(y, m, cv::COLOR_YCrCb2BGR);
         }},
        {"MinMaxEqualize", [](CImageInfo &i) { i.MinMaxEqualize(); },
         [](cv::Mat &m) { cv::normalize(m, m, 0, 255, cv::NORM_MINMAX); }},
        {"WhiteBalance", [](CImageInfo &i) { i.WhiteBalance(QPoint(10, 10)); },
         [](cv::Mat &m) {
             const cv::Vec3b s = m.at<cv::Vec3b>(10, 10);
             const double target = std::max({s[0], s[1], s[2]});
             cv::Mat lut(1, 256, CV_8UC3);
             for (int i = 0; i < 256; ++i)
                 for (int ch = 0; ch < 3; ++ch)
                     lut.at<cv::Vec3b>(i)[ch] = cv::saturate_cast<uchar>(i * target / s[ch]);
             cv::LUT(m, lut, m);
         }},
    };
}

// Rounds of both sides for an operation: as many as fit in about this time (one turn of each
// counted), between --runs and MaxRounds.
constexpr double RoundsBudgetMs = 300.0;
constexpr int MaxRounds = 40;

} // namespace

int main(int argc, char **argv)
{
    // Freed buffers stay in the process and are reused. Otherwise each large temporary is a fresh
    // mapping, and its page faults (slow on a busy or virtualised machine, and different for the two
    // sides depending on the order of allocations) would swamp the work being compared.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    int runs = 3;
    std::string only;
    bool small = false;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--runs") && a + 1 < argc)
            runs = std::max(1, std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--only") && a + 1 < argc)
            only = argv[++a];
        else if (!std::strcmp(argv[a], "--small"))
            small = true;
        else if (!std::strcmp(argv[a], "--threads") && a + 1 < argc)
            cv::setNumThreads(std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--cpu-time"))
            benchgoal::processorTime() = true;
    }
    struct Size
    {
        const char *label;
        int width, height;
    };
    std::vector<Size> sizes = {{"5 MP", 2591, 1943}, {"20 MP", 5471, 3647}};
    if (small)
        sizes = {{"0.3 MP", 641, 479}};

    std::printf("%-26s %-6s %10s %10s %7s %7s\n", "operation", "size", "plain ms", "wrapped ms", "ratio", "rounds");
    double worst = 0;
    std::string worstName;
    for (const Size &size : sizes) {
        const cv::Mat pristine = specimen(size.width, size.height);
        // The background for the correction: the illumination without the particles.
        cv::Mat background;
        cv::GaussianBlur(pristine, background, cv::Size(), 40);
        CImageInfo backgroundImage;
        backgroundImage.SetPixels(background);

        std::vector<Operation> ops = operations();
        ops.push_back({"BackgroundCorrection", [&](CImageInfo &i) { i.BackgroundCorrection(backgroundImage); },
                       [&](cv::Mat &m) {
                           const cv::Scalar means = cv::mean(background);
                           cv::divide(m, background, m, (means[0] + means[1] + means[2]) / 3.0);
                       }});
        CImageInfo image;
        cv::Mat plain;
        for (const Operation &op : ops) {
            if (!only.empty() && op.name.find(only) == std::string::npos)
                continue;
            // Both sides start from the same pixels in a buffer they already own; the copy is set-up,
            // outside the time each side gives.
            auto wrappedSide = [&]() -> double {
                if (image.mat().size() == pristine.size())
                    pristine.copyTo(image.mat());
                else
                    image.SetPixels(pristine);
                return benchgoal::timeMs([&] { op.wrapped(image); });
            };
            auto plainSide = [&]() -> double {
                pristine.copyTo(plain);
                return benchgoal::timeMs([&] { op.plain(plain); });
            };
            // A first turn of each, untimed, tells how long the work takes: a fast operation gets
            // more rounds (its best time is then steady), within about the time a slow one's few
            // rounds take.
            const double turnMs = wrappedSide() + plainSide();
            const int rounds =
                std::clamp(int(RoundsBudgetMs / std::max(turnMs, 1e-3)), runs, std::max(runs, MaxRounds));
            const benchgoal::Times best = benchgoal::compare(rounds, wrappedSide, plainSide, 1);
            if (image.mat().size() != plain.size() || cv::norm(image.mat(), plain, cv::NORM_INF) > 1)
                std::printf("  note: %s gives different pixels on the two sides\n", op.name.c_str());
            const double ratio = best.ours / best.reference;
            if (ratio > worst) {
                worst = ratio;
                worstName = op.name + " " + size.label;
            }
            std::printf("%-26s %-6s %10.2f %10.2f %7.2f %7d\n", op.name.c_str(), size.label, best.reference, best.ours,
                        ratio, rounds);
            // The 20 MP cases are the goals.
            if (size.width * size.height >= 19000000)
                benchgoal::report(op.name + ", " + size.label, best.ours, "plain OpenCV on the same pixels",
                                  best.reference, 1.2);
            std::fflush(stdout);
        }
    }
    std::printf("highest ratio: %.2f (%s)\n", worst, worstName.c_str());
    return 0;
}

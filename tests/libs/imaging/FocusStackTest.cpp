// The focus-stacking half of CMontageBuilder: a synthetic stack of a scene whose parts lie at
// different depths, each frame sharp only where its focus height meets the scene, must fuse closer to
// the all-in-focus scene than any frame; in stereo mode frames that drifted must be aligned first.

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/imaging/MontageDetail.h"
#include "libs/util/RetCode.h"

#include "ImageSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

using imagetest::imageOf;

cv::Mat scene(int width, int height, int seed)
{
    cv::RNG rng(seed);
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(120, 130, 140));
    for (int i = 0; i < width * height / 150; ++i) {
        // (each draw named, in the order the scenes were first drawn in: the arguments of one call
        // are evaluated in an order the compiler chooses)
        const int level = rng.uniform(0, 255);
        const int blue = rng.uniform(0, 255);
        const int radius = rng.uniform(1, 6);
        const int y = rng.uniform(0, height);
        const int x = rng.uniform(0, width);
        cv::circle(image, cv::Point(x, y), radius, cv::Scalar(level, 255 - level, blue), cv::FILLED, cv::LINE_AA);
    }
    return image;
}

// The scene lies in `bands` vertical bands, band b at depth b; frame k is focused at depth k, so
// band b is blurred by |b - k|.
cv::Mat frameAt(const cv::Mat &truth, int focus, int bands)
{
    cv::Mat frame(truth.size(), truth.type());
    for (int b = 0; b < bands; ++b) {
        const double sigma = 2.5 * std::abs(b - focus);
        cv::Mat blurred = truth.clone();
        if (sigma > 0)
            cv::GaussianBlur(truth, blurred, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
        const int x0 = b * truth.cols / bands;
        const int x1 = (b + 1) * truth.cols / bands;
        blurred.colRange(x0, x1).copyTo(frame.colRange(x0, x1));
    }
    return frame;
}

double meanError(const cv::Mat &a, const cv::Mat &b, cv::Rect area)
{
    cv::Mat difference;
    cv::absdiff(a(area), b(area), difference);
    const cv::Scalar m = cv::mean(difference);
    return (m[0] + m[1] + m[2]) / 3;
}

// Fuses the frames (in the order given) and compares the result with the scene away from the
// image's edges, against the best single frame.
struct Outcome
{
    double fused;
    double bestSingle;
};

Outcome fuse(CMontageBuilder &builder, const cv::Mat &truth, const std::vector<cv::Mat> &frames, int mode,
             cv::Rect area)
{
    Outcome outcome{0, 1e9};
    for (const cv::Mat &frame : frames) {
        const CRetCode stacked = builder.StackImage(imageOf(frame), mode);
        EXPECT_TRUE(stacked.IsSuccess()) << stacked.GetMessage().toStdString();
        outcome.bestSingle = std::min(outcome.bestSingle, meanError(frame, truth, area));
    }
    const CImageInfo *result = builder.GetMultiFocusImage();
    EXPECT_NE(result, nullptr);
    if (result)
        outcome.fused = meanError(result->mat(), truth, area);
    return outcome;
}

// The focus measure in one pass equals OpenCV's Laplacian (aperture 3), its magnitude in 8 bits and
// the mean over each cell, edges included; sizes that are no multiple of the cell leave the rest out.
TEST(FocusStackTest, TheFocusMeasureIsTheCellMeanOfOpenCVsLaplacian)
{
    cv::RNG rng(5);
    for (const auto &[width, height, cell] : {std::tuple{37, 23, 1}, std::tuple{64, 48, 2}, std::tuple{103, 61, 4}}) {
        cv::Mat grey(height, width, CV_8U);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        cv::Mat laplacian, energy;
        cv::Laplacian(grey, laplacian, CV_16S, 3);
        cv::convertScaleAbs(laplacian, energy);
        const cv::Mat measure = montage::laplacianEnergy(grey, cell);
        ASSERT_EQ(measure.size(), cv::Size(width / cell, height / cell)) << width;
        ASSERT_EQ(measure.type(), CV_32F);
        double largest = 0;
        for (int cy = 0; cy < measure.rows; ++cy)
            for (int cx = 0; cx < measure.cols; ++cx) {
                const double expected = cv::mean(energy(cv::Rect(cx * cell, cy * cell, cell, cell)))[0];
                largest = std::max(largest, std::abs(measure.at<float>(cy, cx) - expected));
            }
        EXPECT_LT(largest, 1e-4) << width << " x " << height << " in cells of " << cell;
    }
}

// A stack correlates each frame against the first image's side made once: against that kept side a
// correlation finds the shift a fresh one finds, whether the moving image lies inside the fixed one
// at every searched shift or only partly; without sameFixed a new fixed image is taken as new.
TEST(FocusStackTest, CorrelationsAgainstAKeptFixedSideFindTheTrueShift)
{
    const auto field = [](int seed) {
        cv::Mat grey;
        cv::cvtColor(scene(320, 240, seed), grey, cv::COLOR_BGR2GRAY);
        cv::Mat field;
        grey.convertTo(field, CV_32F);
        return field;
    };
    const cv::Mat fixed = field(21), other = field(22);
    montage::CorrelationScratch scratch;
    struct Case
    {
        cv::Rect part;      // of the fixed image: the moving one
        cv::Point expected; // searched within 6 pixels of it
    };
    const Case cases[] = {
        {{40, 30, 200, 150}, {44, 27}},   // inside at every shift
        {{60, 50, 200, 150}, {58, 52}},   // the same period: the kept side serves
        {{118, 88, 200, 150}, {115, 86}}, // partly outside at some
        {{3, 2, 200, 150}, {4, 4}},
    };
    bool kept = false;
    for (const Case &c : cases) {
        const cv::Mat moving = fixed(c.part).clone();
        const montage::Match fresh = montage::correlate(fixed, moving, c.expected, 6, 0.5);
        const montage::Match again = montage::correlate(fixed, moving, c.expected, 6, 0.5, &scratch, kept);
        kept = true;
        EXPECT_EQ(fresh.shift, c.part.tl());
        EXPECT_EQ(again.shift, c.part.tl());
        EXPECT_NEAR(again.score, 1.0, 1e-4);
        EXPECT_NEAR(again.score, fresh.score, 1e-5);
    }
    // A part of another field: without sameFixed its side is made again and the shift found there.
    const cv::Mat moving = other(cv::Rect(50, 40, 200, 150)).clone();
    const montage::Match fresh = montage::correlate(other, moving, cv::Point(52, 42), 6, 0.5, &scratch, false);
    EXPECT_EQ(fresh.shift, cv::Point(50, 40));
    EXPECT_NEAR(fresh.score, 1.0, 1e-4);
}

TEST(FocusStackTest, ASyntheticStackFusesCloserToTheSceneThanAnyFrame)
{
    struct Case
    {
        const char *name;
        cv::Size size;
        int bands;
    };
    // Small frames decide pixel by pixel, larger ones by cells of 4 pixels.
    const Case cases[] = {
        {"small, 3 depths", {480, 320}, 3},
        {"small, 5 depths", {600, 300}, 5},
        {"2.4 MP, 4 depths", {1800, 1350}, 4},
        {"9 MP, 3 depths", {3600, 2500}, 3},
    };
    for (const Case &c : cases) {
        const cv::Mat truth = scene(c.size.width, c.size.height, 3);
        std::vector<cv::Mat> frames;
        for (int k = 0; k < c.bands; ++k)
            frames.push_back(frameAt(truth, k, c.bands));
        CMontageBuilder builder;
        const cv::Rect area(16, 16, c.size.width - 32, c.size.height - 32);
        const Outcome outcome = fuse(builder, truth, frames, CMontageBuilder::StackInPlace, area);
        EXPECT_EQ(builder.GetStackCount(), c.bands) << c.name;
        EXPECT_LT(outcome.fused, 0.5 * outcome.bestSingle) << c.name;
        // Inside each band, away from the band edges, the fused image is the sharp frame itself.
        for (int b = 0; b < c.bands; ++b) {
            const int x0 = b * c.size.width / c.bands + 24, x1 = (b + 1) * c.size.width / c.bands - 24;
            const cv::Rect inner(x0, 24, x1 - x0, c.size.height - 48);
            EXPECT_LT(meanError(builder.GetMultiFocusImage()->mat(), truth, inner), 0.5) << c.name << " band " << b;
        }
    }
}

// A frame whose field drifted by (7, -5) pixels: the stereo mode lays it on the scene again before it
// is fused, by a warp from key points or, where too few of them agree (a frame blurred all over), by
// the drift search. The light-microscope mode takes the frames as lying exactly on top of each other
// and stacks the frame as it came.
TEST(FocusStackTest, AFrameThatDriftedIsAlignedInStereoModeAndStackedAsItCameInPlace)
{
    const cv::Mat truth = scene(640, 480, 5);
    const auto drifted = [](const cv::Mat &frame) {
        const cv::Mat drift = (cv::Mat_<double>(2, 3) << 1, 0, 7, 0, 1, -5);
        cv::Mat moved;
        cv::warpAffine(frame, moved, drift, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
        return moved;
    };
    const cv::Rect area(24, 24, 640 - 48, 480 - 48);
    cv::Mat blurredAllOver;
    cv::GaussianBlur(truth, blurredAllOver, cv::Size(), 6.0, 6.0, cv::BORDER_REFLECT);
    struct Case
    {
        const char *name;
        std::vector<cv::Mat> frames; // as focused; the last one drifts
    };
    const Case cases[] = {
        {"sharp in a band", {frameAt(truth, 0, 3), frameAt(truth, 1, 3), frameAt(truth, 2, 3)}},
        {"blurred all over", {truth, blurredAllOver}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Mat> frames = c.frames;
        frames.back() = drifted(c.frames.back());
        const int last = int(frames.size()) - 1;

        CMontageBuilder stereo;
        fuse(stereo, truth, frames, CMontageBuilder::StackWarped, area);
        // The stack holds the frame as aligned: it lies on the scene again.
        EXPECT_LT(meanError(stereo.GetImage(last)->mat(), c.frames.back(), area), 0.5);

        CMontageBuilder inPlace;
        fuse(inPlace, truth, frames, CMontageBuilder::StackInPlace, area);
        for (int k = 0; k <= last; ++k)
            EXPECT_EQ(cv::norm(inPlace.GetImage(k)->mat(), frames[k], cv::NORM_INF), 0.0)
                << "frame " << k << " was moved";
    }
    // Aligned, the frames sharp in bands fuse far closer to the scene than any of them.
    std::vector<cv::Mat> frames = cases[0].frames;
    frames.back() = drifted(cases[0].frames.back());
    CMontageBuilder stereo;
    const Outcome outcome = fuse(stereo, truth, frames, CMontageBuilder::StackWarped, area);
    EXPECT_LT(outcome.fused, 0.5 * outcome.bestSingle);
}

TEST(FocusStackTest, WarpedModeAlignsATurnedAndScaledFrame)
{
    const cv::Mat truth = scene(800, 600, 7);
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 3; ++k)
        frames.push_back(frameAt(truth, k, 3));
    // As a stereo microscope sees it: the middle frame turned by 2 degrees and 3 % larger.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(400, 300), 2.0, 1.03);
    cv::warpAffine(frames[1].clone(), frames[1], turn, frames[1].size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);

    CMontageBuilder builder;
    const cv::Rect area(60, 60, 800 - 120, 600 - 120);
    const Outcome outcome = fuse(builder, truth, frames, CMontageBuilder::StackWarped, area);
    EXPECT_LT(outcome.fused, 0.6 * outcome.bestSingle);
}

// A focus series of a specimen not mounted level: the surface rises from left to right, so frame k of
// `count` is sharp only in a band around column (k + 0.5) / count of the width and blurred more the
// further a column lies from it (up to 6 pixels). Each frame may be moved afterwards (`motion`: the
// affine that carries the scene's pixels into the frame); the result lies on the first frame.
std::vector<cv::Mat> tiltedSeries(const cv::Mat &truth, int count, const std::vector<cv::Mat> &motion = {})
{
    constexpr int levels = 13;
    std::vector<cv::Mat> blurred(levels);
    for (int l = 0; l < levels; ++l) {
        blurred[l] = truth.clone();
        if (l > 0)
            cv::GaussianBlur(truth, blurred[l], cv::Size(), 0.5 * l, 0.5 * l, cv::BORDER_REFLECT);
    }
    std::vector<cv::Mat> frames;
    for (int k = 0; k < count; ++k) {
        cv::Mat frame(truth.size(), truth.type());
        const double focus = (k + 0.5) * truth.cols / count;
        for (int x = 0; x < truth.cols; ++x) {
            // Depth of field a twelfth of the field: beyond it the blur grows with the distance.
            const double away = std::abs(x - focus) / (truth.cols / double(count));
            const int level = std::min(levels - 1, int(std::lround(std::max(0.0, away - 0.5) * 4)));
            blurred[level].col(x).copyTo(frame.col(x));
        }
        if (k < int(motion.size()) && !motion[k].empty())
            cv::warpAffine(frame.clone(), frame, motion[k], frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        frames.push_back(frame);
    }
    return frames;
}

// Stereo mode on a series whose frames did not move: it must not shatter the picture with warps that
// key points of blurred frames suggest. It comes as close to the sharp specimen as the light-microscope
// mode, far closer than any single frame.
TEST(FocusStackTest, StereoModeOnASeriesThatDidNotMoveFusesAsWellAsInPlace)
{
    const cv::Mat truth = scene(800, 600, 13);
    const std::vector<cv::Mat> frames = tiltedSeries(truth, 12);
    const cv::Rect area(24, 24, 800 - 48, 600 - 48);
    CMontageBuilder inPlace, warped;
    const Outcome light = fuse(inPlace, truth, frames, CMontageBuilder::StackInPlace, area);
    const Outcome stereo = fuse(warped, truth, frames, CMontageBuilder::StackWarped, area);
    EXPECT_LT(light.fused, 0.3 * light.bestSingle);
    EXPECT_LT(stereo.fused, 1.2 * light.fused + 0.3) << "in place " << light.fused << ", best frame " << light.bestSingle;
    for (int k = 0; k < 12; ++k)
        EXPECT_LT(meanError(warped.GetImage(k)->mat(), frames[k], area), 0.5) << "frame " << k << " was moved";
}

// Stereo mode on a series that turned, grew and drifted a little from frame to frame, as a stereo
// microscope's focus drive moves the field: every frame is laid on the first again, about as well as
// the true motion undone would lay it, and the fused image comes about as close to the sharp
// specimen as the frames laid back by their true motions fuse.
TEST(FocusStackTest, StereoModeLaysEachFrameOfAMovingSeriesOnTheFirst)
{
    const cv::Mat truth = scene(800, 600, 17);
    std::vector<cv::Mat> motion, undone;
    for (int k = 0; k < 12; ++k) {
        motion.push_back(cv::getRotationMatrix2D(cv::Point2f(400 + 2.0f * k, 300 - 1.5f * k), 0.15 * k, 1.0 + 0.002 * k));
        cv::Mat back;
        cv::invertAffineTransform(motion.back(), back);
        undone.push_back(back);
    }
    const std::vector<cv::Mat> frames = tiltedSeries(truth, 12, motion);
    const std::vector<cv::Mat> still = tiltedSeries(truth, 12);
    // The frames laid back by the motion they truly made: as good as laying back can be.
    std::vector<cv::Mat> laidBack;
    for (int k = 0; k < 12; ++k) {
        cv::Mat back;
        cv::warpAffine(frames[k], back, undone[k], frames[k].size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        laidBack.push_back(back);
    }
    const cv::Rect area(60, 60, 800 - 120, 600 - 120);
    CMontageBuilder warped, reference;
    const Outcome stereo = fuse(warped, truth, frames, CMontageBuilder::StackWarped, area);
    const Outcome ideal = fuse(reference, truth, laidBack, CMontageBuilder::StackInPlace, area);
    for (int k = 1; k < 12; ++k) {
        const double floor = meanError(laidBack[k], still[k], area);
        EXPECT_LT(meanError(warped.GetImage(k)->mat(), still[k], area), floor + 0.3) << "frame " << k;
    }
    EXPECT_LT(stereo.fused, ideal.fused + 0.3);
    EXPECT_LT(stereo.fused, 0.5 * stereo.bestSingle);
}

TEST(FocusStackTest, RefusedImagesAndCancelledStackingChangeNothing)
{
    const cv::Mat truth = scene(320, 240, 9);
    CMontageBuilder builder;
    EXPECT_EQ(builder.GetMultiFocusImage(), nullptr);
    EXPECT_FALSE(builder.StackImage(CImageInfo(), 0).IsSuccess());
    ASSERT_TRUE(builder.StackImage(imageOf(frameAt(truth, 0, 2)), 0).IsSuccess());
    const cv::Mat before = builder.GetMultiFocusImage()->mat().clone();

    const CRetCode wrongSize = builder.StackImage(imageOf(scene(300, 240, 1)), 0);
    EXPECT_FALSE(wrongSize.IsSuccess());
    EXPECT_TRUE(wrongSize.GetMessage().contains(QStringLiteral("320 x 240")));

    for (int cancelAt = 0; cancelAt < 3; ++cancelAt) {
        std::vector<int> seen;
        const CRetCode cancelled = builder.StackImage(imageOf(frameAt(truth, 1, 2)), 0, [&](int done, int total) {
            EXPECT_EQ(total, 3);
            seen.push_back(done);
            return done < cancelAt;
        });
        EXPECT_FALSE(cancelled.IsSuccess());
        EXPECT_EQ(int(seen.size()), cancelAt + 1);
    }
    EXPECT_EQ(builder.GetStackCount(), 1);
    EXPECT_EQ(cv::norm(builder.GetMultiFocusImage()->mat(), before, cv::NORM_INF), 0.0);
    EXPECT_EQ(builder.GetImage(1), nullptr);
    EXPECT_EQ(builder.GetImage(-1), nullptr);
}

TEST(FocusStackTest, RemovingAFrameFusesTheOthersAgain)
{
    const cv::Mat truth = scene(480, 240, 11);
    CMontageBuilder builder;
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(builder.StackImage(imageOf(frameAt(truth, k, 3)), 0).IsSuccess());
    const cv::Rect rightBand(360, 24, 96, 192);
    EXPECT_LT(meanError(builder.GetMultiFocusImage()->mat(), truth, rightBand), 0.5);

    // Without the frame focused on the right band, that band is only as sharp as frame 1 shows it.
    ASSERT_TRUE(builder.RemoveImage(2));
    EXPECT_EQ(builder.GetStackCount(), 2);
    EXPECT_NEAR(meanError(builder.GetMultiFocusImage()->mat(), truth, rightBand),
                meanError(frameAt(truth, 1, 3), truth, rightBand), 0.5);
    EXPECT_FALSE(builder.RemoveImage(2));

    ASSERT_TRUE(builder.RemoveImage(0));
    ASSERT_TRUE(builder.RemoveImage(0));
    EXPECT_EQ(builder.GetMultiFocusImage(), nullptr);
}

TEST(FocusStackTest, RemoveAllEmptiesTheStackAndTheThresholdStaysInItsRange)
{
    CMontageBuilder builder;
    ASSERT_TRUE(builder.StackImage(imageOf(scene(64, 48, 1)), 0).IsSuccess());
    builder.RemoveAll();
    EXPECT_EQ(builder.GetStackCount(), 0);
    EXPECT_EQ(builder.GetMultiFocusImage(), nullptr);

    EXPECT_EQ(builder.GetObjectSizeThreshold(), 15);
    builder.SetObjectSizeThreshold(0);
    EXPECT_EQ(builder.GetObjectSizeThreshold(), 1);
    builder.SetObjectSizeThreshold(400);
    EXPECT_EQ(builder.GetObjectSizeThreshold(), 255);
}

} // namespace

#include "MeasureTestSupport.h"

#include "libs/imaging/BlobAnalysis.h"
#include "libs/measures/ObjectMeasures.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace measuretest;

namespace {

// A 200 x 100 image, 2 µm pixels: a white 20 x 10 block and a white 10 x 10 block on black, and
// bitplane words holding the same blocks in plane 3 (index 2) and the whole left half in plane 1.
struct ObjectScene
{
    CImageInfo image = calibratedImage(200, 100, kMicrons, 2.0);
    std::vector<std::uint16_t> words = std::vector<std::uint16_t>(200 * 100, 0);

    ObjectScene()
    {
        cv::rectangle(image.mat(), cv::Rect(10, 10, 20, 10), cv::Scalar(255, 255, 255), cv::FILLED);
        cv::rectangle(image.mat(), cv::Rect(100, 50, 10, 10), cv::Scalar(255, 255, 255), cv::FILLED);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool inBlock = (x >= 10 && x < 30 && y >= 10 && y < 20) || (x >= 100 && x < 110 && y >= 50 && y < 60);
                words[std::size_t(y * 200 + x)] = std::uint16_t((inBlock ? 0x4 : 0) | (x < 100 ? 0x1 : 0));
            }
    }
};

// The labelled picture: the band's pixels inside the region in the measurement's colour, the rest
// the image; nothing before the image was labelled.
TEST(ObjectMeasures, TheLabelledPictureShowsTheBandInTheRegion)
{
    LibraryDefaults defaults;
    ObjectScene scene;
    CLabelMeasure objects(&scene.image, RGB(0, 255, 0), 0.0);
    objects.SetThresholds(128, 255);
    EXPECT_TRUE(objects.GetLabelBitmap().isNull());
    ASSERT_TRUE(objects.LabelImage(scene.image, QRect(0, 0, 50, 50)));
    const QImage picture = objects.GetLabelBitmap();
    ASSERT_EQ(picture.size(), QSize(200, 100));
    EXPECT_EQ(picture.pixel(15, 15), qRgb(0, 255, 0));    // block inside the region
    EXPECT_EQ(picture.pixel(105, 55), qRgb(255, 255, 255)); // block outside it: the image
    EXPECT_EQ(picture.pixel(5, 5), qRgb(0, 0, 0));         // background
}

TEST(ObjectMeasures, ThresholdLabellingFindsTheBlocks)
{
    LibraryDefaults defaults;
    ObjectScene scene;
    CLabelMeasure objects(&scene.image, RGB(0, 255, 0), 0.0);
    objects.SetThresholds(255, 128); // given the wrong way round
    EXPECT_EQ(objects.GetLowerThreshold(), 128);
    ASSERT_TRUE(objects.LabelImage(scene.image, QRect(0, 0, 200, 100)));
    ASSERT_EQ(objects.GetObjects().size(), 2u);
    EXPECT_EQ(objects.GetObjects()[0].pixelCount, 200);
    EXPECT_DOUBLE_EQ(objects.GetValue(ValueObjectCount), 2.0);
    EXPECT_DOUBLE_EQ(objects.GetValue(ValueArea), 300 * 4.0); // 2 µm x 2 µm pixels
    EXPECT_DOUBLE_EQ(objects.GetValue(ValueAreaFraction), 1.5);
    EXPECT_TRUE(objects.IsMeasurementDrawnInDisplayBitmap());

    // A click selects the object under it; elsewhere none.
    click(objects, {105, 55});
    EXPECT_EQ(objects.GetCurrentSubMeasure(), 1);
    click(objects, {150, 10});
    EXPECT_EQ(objects.GetCurrentSubMeasure(), -1);

    objects.IncludeObject(0, false);
    EXPECT_DOUBLE_EQ(objects.GetValue(ValueObjectCount), 1.0);

    // Only the region is looked at.
    CLabelMeasure left(&scene.image, 0, 0.0);
    left.SetThresholds(128, 255);
    ASSERT_TRUE(left.LabelImage(scene.image, QRect(0, 0, 50, 50)));
    EXPECT_EQ(left.GetObjects().size(), 1u);
    EXPECT_FALSE(left.LabelImage(scene.image, QRect(300, 300, 10, 10)));

    // The outlines go into the display image.
    CImageInfo display = scene.image;
    cv::rectangle(display.mat(), cv::Rect(0, 0, 200, 100), cv::Scalar(0, 0, 0), cv::FILLED);
    objects.DrawMeasurementInDisplayBitmap(&display);
    EXPECT_GT(cv::countNonZero(display.mat().reshape(1)), 0);
}

TEST(ObjectMeasures, BitplaneObjectsWithExclusions)
{
    LibraryDefaults defaults;
    ObjectScene scene;
    CBitplaneObjectMeasureSettings settings;
    settings.m_bCalculate[0] = 1; // area
    CBitplaneObjectMeasure objects(&scene.image, 0, settings);
    EXPECT_EQ(objects.DoLabelImage(2, &scene.image, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 1);
    EXPECT_DOUBLE_EQ(objects.GetValue(ValueObjectCount), 2.0);

    settings.m_bExcludeBelow[0] = 1;
    settings.m_dLower[0] = 500.0; // µm²: leaves out the 400 µm² block
    CBitplaneObjectMeasure large(&scene.image, 0, settings);
    ASSERT_EQ(large.DoLabelImage(2, &scene.image, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 1);
    EXPECT_DOUBLE_EQ(large.GetValue(ValueObjectCount), 1.0);
    EXPECT_TRUE(large.GetObjects()[1].excluded);

    CBitplaneObjectMeasureSettings border;
    border.m_bExcludeOnLeftBorder = 1;
    CBitplaneObjectMeasure inner(&scene.image, 0, border);
    ASSERT_EQ(inner.DoLabelImage(0, &scene.image, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 1);
    EXPECT_DOUBLE_EQ(inner.GetValue(ValueObjectCount), 0.0); // the left half touches the left border

    EXPECT_EQ(objects.DoLabelImage(16, &scene.image, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 0);
    EXPECT_EQ(objects.DoLabelImage(2, nullptr, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 0);
}

// The objects of a plane are measured in parallel: with one thread and with several, every object
// of a plane with thousands of them has the same box, pixel count, outline and, to the last bit,
// the same value of every feature; so has the field.
TEST(ObjectMeasures, BitplaneObjectAndFieldFeaturesDoNotDependOnTheThreads)
{
    LibraryDefaults defaults;
    constexpr int Width = 1600;
    constexpr int Height = 1200;
    CImageInfo image = calibratedImage(Width, Height, kMicrons, 0.5, 0.5);
    cv::RNG rng(40);
    rng.fill(image.mat(), cv::RNG::UNIFORM, 0, 256); // the intensities
    // Discs and ellipses, many touching, and single pixels, in plane 5 (index 4) of the words.
    cv::Mat mask(Height, Width, CV_8UC1, cv::Scalar(0));
    for (int i = 0; i < 3000; ++i) {
        // (each draw named, in the order the scene was first drawn in: the arguments of one call are
        // evaluated in an order the compiler chooses)
        const int cy = rng.uniform(0, Height);
        const cv::Point c(rng.uniform(0, Width), cy);
        if (i % 2) {
            cv::circle(mask, c, rng.uniform(1, 12), 255, -1);
        } else {
            const int angle = rng.uniform(0, 180);
            const int h = rng.uniform(1, 6);
            const int w = rng.uniform(1, 16);
            cv::ellipse(mask, c, cv::Size(w, h), angle, 0, 360, 255, -1);
        }
    }
    for (int i = 0; i < 500; ++i) {
        const int x = rng.uniform(0, Width);
        const int y = rng.uniform(0, Height);
        mask.at<uchar>(y, x) = 255;
    }
    std::vector<std::uint16_t> words(std::size_t(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            words[std::size_t(y) * Width + std::size_t(x)] =
                std::uint16_t((mask.at<uchar>(y, x) ? 0x10 : 0) | (rng.uniform(0, 2) ? 0x8 : 0));

    CBitplaneObjectMeasureSettings settings;
    std::fill(settings.m_bCalculate.begin(), settings.m_bCalculate.begin() + MeasureObjectFeatureCount, 1);
    settings.m_bCalculatePosition = 1;
    const int threadsBefore = cv::getNumThreads();
    auto measure = [&](int threads) {
        cv::setNumThreads(threads);
        CBitplaneObjectMeasure objects(&image, 0, settings);
        EXPECT_EQ(objects.DoLabelImage(4, &image, words.data(), QRect(0, 0, Width, Height), 0.0), 1);
        cv::setNumThreads(threadsBefore);
        return objects.GetObjects();
    };
    const std::vector<MeasuredObject> one = measure(1);
    const std::vector<MeasuredObject> several = measure(4);
    ASSERT_GT(one.size(), 2000u);
    ASSERT_EQ(several.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(several[i].pixelCount, one[i].pixelCount);
        EXPECT_EQ(several[i].boundingRect, one[i].boundingRect);
        EXPECT_EQ(several[i].outline, one[i].outline);
        // Bit for bit, the features an object has no value for (NaN) included.
        EXPECT_EQ(std::memcmp(several[i].values.data(), one[i].values.data(), sizeof(one[i].values)), 0);
    }

    // The field's runs are tallied in parallel too.
    CBitplaneFieldMeasureSettings fieldSettings;
    std::fill(fieldSettings.m_bCalculate.begin(), fieldSettings.m_bCalculate.end(), 1);
    auto measureField = [&](int threads) {
        cv::setNumThreads(threads);
        CBitplaneFieldMeasure field(&image, 0, fieldSettings);
        EXPECT_EQ(field.DoLabelImage(4, &image, words.data(), QRect(0, 0, Width, Height), 0.0), 1);
        cv::setNumThreads(threadsBefore);
        std::array<double, MeasureFieldFeatureCount> values{};
        for (int f = 0; f < MeasureFieldFeatureCount; ++f)
            values[std::size_t(f)] = field.GetFeature(f);
        return values;
    };
    const auto fieldOne = measureField(1);
    const auto fieldSeveral = measureField(4);
    EXPECT_EQ(fieldOne[std::size_t(FieldFeature::ObjectCount)], double(one.size()));
    EXPECT_EQ(std::memcmp(fieldSeveral.data(), fieldOne.data(), sizeof(fieldOne)), 0);
}

TEST(ObjectMeasures, FieldResultIsTheFirstComputedFeature)
{
    LibraryDefaults defaults;
    ObjectScene scene;
    CBitplaneFieldMeasureSettings settings;
    settings.m_bCalculate[4] = 1; // number of objects
    settings.m_bCalculate[1] = 1; // area fraction
    CBitplaneFieldMeasure field(&scene.image, 0, settings);
    EXPECT_TRUE(std::isnan(field.GetResult()));
    ASSERT_EQ(field.DoLabelImage(2, &scene.image, scene.words.data(), QRect(0, 0, 200, 100), 0.0), 1);
    EXPECT_NEAR(field.GetResult(), 1.5, 1e-9); // area fraction in percent comes first
    EXPECT_DOUBLE_EQ(field.GetFeature(4), 2.0);
    EXPECT_EQ(FieldFeatureName(1), QStringLiteral("Area fraction"));
    EXPECT_TRUE(FieldFeatureName(18).isEmpty());
    EXPECT_EQ(ObjectFeatureName(26), QStringLiteral("Blue intensity"));
}

TEST(ObjectMeasures, RelativeArea)
{
    ObjectScene scene;
    CRelativeBitplaneAreaMeasure relative(&scene.image, 0);
    std::array<int, 16> flags{};
    flags[2] = 1;
    relative.SetPlaneFlags(flags);
    relative.SetReferencePlane(0); // the left half: 10000 pixels; plane 3 has 200 of them there
    ASSERT_EQ(relative.Calculate(scene.words.data(), 200, 100, QRect(0, 0, 100, 100), 0.0), 1);
    EXPECT_DOUBLE_EQ(relative.GetValue(ValueAreaFraction), 2.0);

    relative.SetReferencePlane(-1); // the region itself
    ASSERT_EQ(relative.Calculate(scene.words.data(), 200, 100, QRect(0, 0, 200, 100), 0.0), 1);
    EXPECT_DOUBLE_EQ(relative.GetValue(ValueAreaFraction), 1.5);

    // An empty reference plane gives no percentage instead of a division by zero.
    relative.SetReferencePlane(9);
    EXPECT_EQ(relative.Calculate(scene.words.data(), 200, 100, QRect(0, 0, 200, 100), 0.0), 0);
    relative.SetPlaneFlags({});
    relative.SetReferencePlane(-1);
    EXPECT_EQ(relative.Calculate(scene.words.data(), 200, 100, QRect(0, 0, 200, 100), 0.0), 0);
}

} // namespace

// Known answers of the image operations: hand-computed pixels on small images, and invariants
// (flat images stay flat, inverse operations undo each other, histogram shapes).

#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"

#include "ImageSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QPoint>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using imagetest::imageOf;

using Rows = std::vector<std::vector<int>>;

// A BGR matrix whose three channels all hold the given grey rows.
cv::Mat greyRows(const Rows &rows)
{
    // The size comes from the first row, so the list needs at least one row and the others must be
    // as long as the first. Values are cast to uchar, so 256 would wrap to 0 rather than clamp.
    cv::Mat m(int(rows.size()), int(rows[0].size()), CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uchar(rows[y][x]));
    return m;
}

// Takes width before height, while cv::Mat takes rows first, hence the swap in the call below. The
// colour is in blue, green, red order, so {50, 100, 200} is a pixel with red 200.
cv::Mat flat(int width, int height, const cv::Vec3b &bgr)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
}

// The generator is seeded explicitly, so a given size and seed give the same pixels on each run
// and a failing comparison can be repeated.
cv::Mat noise(int width, int height, int seed)
{
    cv::Mat m(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper bound of a uniform fill is exclusive; 256 is needed for 255 to occur.
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// The grey rows of one channel of an image.
Rows channelRows(const cv::Mat &m, int channel = 0)
{
    // The default channel 0 is blue. Callers that expect grey results pass different channels from
    // test to test, so a filter that treats one channel differently has a chance to show.
    Rows rows(m.rows, std::vector<int>(m.cols));
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            rows[y][x] = m.at<cv::Vec3b>(y, x)[channel];
    return rows;
}

// Size and type are compared first because cv::norm raises an error on matrices that differ in
// either. NORM_INF is the largest absolute difference, so 0 means that no pixel value differs. Row
// padding takes no part in it.
bool same(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Builds the expected image at the size of `m` itself, so this says nothing about whether that
// size is right; tests of operations that resize must check width and height separately.
bool isFlat(const cv::Mat &m, const cv::Vec3b &bgr)
{
    return same(m, flat(m.cols, m.rows, bgr));
}

// One row repeated `height` times.
cv::Mat rowImage(const std::vector<int> &row, int height)
{
    return greyRows(Rows(height, row));
}

// Takes x before y, while at() takes the row first. The result is in blue, green, red order.
cv::Vec3b pixel(const CImageInfo &image, int x, int y) { return image.mat().at<cv::Vec3b>(y, x); }

} // namespace

// ---- Grey and colour

TEST(ImageOperationsGrey, BlackAndWhiteWeighsOnlyTheChosenChannels)
{
    // The three flags choose the channels; `expected` is the grey level that all three output
    // channels must hold.
    struct Case
    {
        int red, green, blue;
        int expected;
    };
    // Pixel red 200, green 100, blue 50; weights 0.299, 0.587, 0.114 renormalised.
    const Case cases[] = {
        {1, 1, 1, 124}, // 59.8 + 58.7 + 5.7
        {1, 0, 0, 200},
        {0, 1, 0, 100},
        {0, 0, 1, 50},
        {1, 1, 0, 134}, // 118.5 / 0.886
        {0, 0, 0, 0},
    };
    // With one channel chosen its weight renormalises to 1 and the level comes through unchanged.
    // With red and green the weights sum to 0.886, so 118.5 / 0.886 = 133.7 rounds to 134. With no
    // channel the sum of weights is 0, nothing can be renormalised, and the result must be black.
    for (const Case &c : cases) {
        CImageInfo image = imageOf(flat(3, 2, {50, 100, 200}));
        // The image is its own source here, so the filter has to cope with reading and writing the
        // same pixels. As in the other operations, a return of 0 means refusal.
        ASSERT_NE(image.BlackAndWhiteFilter(image, c.red, c.green, c.blue), 0);
        EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(uchar(c.expected))))
            << c.red << c.green << c.blue << " gives " << cv::Vec3i(pixel(image, 0, 0));
    }
}

TEST(ImageOperationsGrey, BlackAndWhiteFromAnotherImageTakesItsSizeAndANewId)
{
    const CImageInfo source = imageOf(flat(5, 3, {50, 100, 200}));
    // The target starts smaller than the source, so the filter can't reuse its size and must give
    // it new rows and a new stride.
    CImageInfo target = imageOf(flat(2, 2, {0, 0, 0}));
    const QString oldId = target.GetImageID();
    ASSERT_NE(target.BlackAndWhiteFilter(source, 1, 1, 1), 0);
    EXPECT_EQ(target.GetWidth(), 5);
    EXPECT_EQ(target.GetHeight(), 3);
    // The distance between matrix rows must agree with the stride the image reports, or code that
    // walks the raw buffer would drift sideways from row to row.
    EXPECT_EQ(target.mat().step[0], std::size_t(target.GetStride()));
    EXPECT_TRUE(isFlat(target.mat(), cv::Vec3b::all(124)));
    // Content that came from another image makes the target a different image, so the old ID must
    // no longer match. When source and target are the same object, as with `self` below, the ID is
    // kept.
    EXPECT_FALSE(target.HasImageID(oldId));
    EXPECT_TRUE(isFlat(source.mat(), {50, 100, 200})); // the source is only read

    CImageInfo self = imageOf(flat(2, 2, {1, 2, 3}));
    const QString selfId = self.GetImageID();
    ASSERT_NE(self.BlackAndWhiteFilter(self, 1, 1, 1), 0);
    EXPECT_TRUE(self.HasImageID(selfId));
}

TEST(ImageOperationsGrey, AverageInvertAndClear)
{
    CImageInfo image = imageOf(flat(3, 3, {50, 100, 200}));
    ASSERT_NE(image.GrayScaleAverageFilter(), 0);
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(117))); // 350 / 3 = 116.7

    // Inversion is 255 - v in each channel: 0 becomes 255, 100 becomes 155 and 255 becomes 0.
    image = imageOf(flat(3, 3, {0, 100, 255}));
    ASSERT_NE(image.Invert(), 0);
    EXPECT_TRUE(isFlat(image.mat(), {255, 155, 0}));

    // RGB() takes red first and the matrix stores blue first, so the expected pixel reads
    // backwards: {30, 20, 10}.
    ASSERT_NE(image.ClearToColor(RGB(10, 20, 30)), 0);
    EXPECT_TRUE(isFlat(image.mat(), {30, 20, 10}));
}

TEST(ImageOperationsColor, ChangeColorsKnownAnswers)
{
    // One full set of ChangeColors settings with a pixel before and after. The offsets and active
    // flags run red, green, blue, but `in` and `expected` run blue, green, red, so a row has to be
    // read crosswise.
    struct Case
    {
        const char *what;
        int red, green, blue;
        double contrast;
        int brightness, gamma;
        int redActive, greenActive, blueActive;
        cv::Vec3b in, expected; // blue, green, red
    };
    // Contrast scales the distance from 128: (100 - 128) x 1.5 + 128 = 86, and (0 - 128) x 1.5 +
    // 128 = -64 clamps to 0. Brightness 100 adds 50, so 220 clamps to 255. Gamma is given in
    // hundredths and used as 1 / gamma: 255 x (64 / 255) ^ 0.5 = 127.7, which rounds to 128.
    const Case cases[] = {
        {"neutral settings", 0, 0, 0, 1.0, 0, 100, 1, 1, 1, {10, 128, 250}, {10, 128, 250}},
        {"channel offsets", 50, -20, 5, 1.0, 0, 100, 1, 1, 1, {10, 128, 250}, {15, 108, 255}},
        {"inactive channels keep their values", 50, -20, 5, 1.0, 0, 100, 1, 0, 0, {10, 128, 100}, {10, 128, 150}},
        {"contrast about mid-grey", 0, 0, 0, 1.5, 0, 100, 1, 1, 1, {100, 200, 0}, {86, 236, 0}},
        {"brightness adds half its value", 0, 0, 0, 1.0, 100, 100, 1, 1, 1, {0, 100, 220}, {50, 150, 255}},
        {"gamma above 1 brightens", 0, 0, 0, 1.0, 0, 200, 1, 1, 1, {64, 0, 255}, {128, 0, 255}},
        {"offsets clamp to 255", 1000, 0, -1000, 1.0, 0, 100, 1, 1, 1, {200, 0, 0}, {0, 0, 255}},
        // 255 x (254 / 255) ^ 100 = 172.2
        {"gamma of 0 is gamma 0.01", 0, 0, 0, 1.0, 0, 0, 1, 1, 1, {254, 255, 128}, {172, 255, 0}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(flat(2, 2, c.in));
        ASSERT_NE(image.ChangeColors(image, c.red, c.green, c.blue, c.contrast, c.brightness, c.gamma,
                                     c.redActive, c.greenActive, c.blueActive),
                  0)
            << c.what;
        // One pixel is enough because the input is flat; (1, 1) is the last one, so a loop that
        // stops a row or column early would be noticed.
        EXPECT_EQ(pixel(image, 1, 1), c.expected) << c.what << ": got " << cv::Vec3i(pixel(image, 1, 1));
    }
}

TEST(ImageOperationsColor, ChangeColorsClampsContrastAndGamma)
{
    const cv::Mat random = noise(16, 16, 2);
    // Runs one setting on a fresh image, since the filter works in place and a second run would
    // build on the first. The clone lets the result outlive the local image. EXPECT is used
    // because ASSERT returns without a value and can't stand in a lambda that returns one.
    auto changed = [&](double contrast, int gamma) {
        CImageInfo image = imageOf(random);
        EXPECT_NE(image.ChangeColors(image, 0, 0, 0, contrast, 0, gamma, 1, 1, 1), 0);
        return image.mat().clone();
    };
    // An out-of-range setting must give exactly the picture of the nearest limit: contrast is held
    // to 0..4 and gamma to 1..10000. Noise is used so that many levels of the curve are compared,
    // not just one.
    EXPECT_TRUE(same(changed(100.0, 100), changed(4.0, 100)));
    EXPECT_TRUE(same(changed(-3.0, 100), changed(0.0, 100)));
    EXPECT_TRUE(same(changed(1.0, -50), changed(1.0, 1)));
    EXPECT_TRUE(same(changed(1.0, 99999), changed(1.0, 10000)));
}

TEST(ImageOperationsColor, ChangeColorsRefusesAContrastThatIsNotANumber)
{
    CImageInfo image = imageOf(flat(2, 2, {1, 2, 3}));
    // NaN has no nearest limit to clamp to, so it is refused. Infinity is refused too, although a
    // large finite contrast such as 100 is clamped to 4. A refusal must leave the pixels as they
    // were.
    EXPECT_EQ(image.ChangeColors(image, 0, 0, 0, std::nan(""), 0, 100, 1, 1, 1), 0);
    EXPECT_EQ(image.ChangeColors(image, 0, 0, 0, INFINITY, 0, 100, 1, 1, 1), 0);
    EXPECT_TRUE(isFlat(image.mat(), {1, 2, 3}));
}

TEST(ImageOperationsColor, ChangeColorsFromAnotherImage)
{
    const CImageInfo source = imageOf(flat(4, 3, {10, 20, 30}));
    // A default-constructed image is empty; as a target it is valid and takes its size from the
    // source.
    CImageInfo target;
    ASSERT_NE(target.ChangeColors(source, 5, 5, 5, 1.0, 0, 100, 1, 1, 1), 0);
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_TRUE(isFlat(target.mat(), {15, 25, 35}));
}

TEST(ImageOperationsColor, LookupTableKnownAnswers)
{
    // Every grey level once, so that each case checks the whole curve at the named levels.
    std::vector<int> ramp(256);
    // Column i holds level i, so after the filter the pixel at column `in` is the curve's output
    // for that level.
    for (int i = 0; i < 256; ++i)
        ramp[i] = i;
    // Brightness and contrast are on a scale of -1000 to 1000 and gamma is in hundredths, unlike
    // the settings of ChangeColors.
    struct Case
    {
        const char *what;
        int gamma, brightness, contrast;
        std::vector<std::pair<int, int>> levels; // in -> out
    };
    // Brightness adds 255 x b / 1000, so 200 adds 51. Contrast c is a slope of tan(45 x (1 + c /
    // 1000) degrees) about 127.5: at 500 the slope is 2.414 and level 100 becomes 127.5 - 27.5 x
    // 2.414 = 61.1, so 61. At -1000 the slope is 0 and each level lands on 127.5, rounded to 128.
    // The last case also fixes the order: brightness comes before contrast, otherwise the raised
    // level would stay white.
    const Case cases[] = {
        {"defaults leave every level", 100, 0, 1, {{0, 0}, {1, 1}, {127, 127}, {128, 128}, {254, 254}, {255, 255}}},
        {"brightness 200 adds 51", 100, 200, 0, {{0, 51}, {100, 151}, {204, 255}, {255, 255}}},
        {"brightness 1000 is white", 100, 1000, 0, {{0, 255}, {255, 255}}},
        {"brightness -1000 is black", 100, -1000, 0, {{0, 0}, {255, 0}}},
        {"contrast -1000 is flat grey", 100, 0, -1000, {{0, 128}, {255, 128}}},
        {"contrast 1000 thresholds at mid-grey", 100, 0, 1000, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
        {"contrast 500 steepens by tan(67.5 degrees)", 100, 0, 500, {{127, 126}, {100, 61}, {150, 182}}},
        {"gamma 2 brightens", 200, 0, 0, {{0, 0}, {64, 128}, {255, 255}}},
        {"gamma 0.5 darkens", 50, 0, 0, {{128, 64}, {255, 255}}},
        {"gamma clamps to 4", 1000, 0, 0, {{16, 128}}},
        {"out-of-range levels clamp", 100, 5000, -5000, {{0, 128}}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(rowImage(ramp, 1));
        ASSERT_NE(image.LookupTable(c.gamma, c.brightness, c.contrast), 0) << c.what;
        // Green is read here; the input is grey, so the same curve applies to the channel
        // whichever one is chosen.
        for (auto [in, out] : c.levels)
            EXPECT_EQ(pixel(image, in, 0)[1], out) << c.what << " at level " << in;
    }
}

// ---- Neighbourhood filters

TEST(ImageOperationsNeighbourhood, FlatImagesGiveNoEdgesAndStaySharp)
{
    // The filters have no parameters, so a plain callable per row is enough to run them through
    // one loop.
    struct Case
    {
        const char *name;
        std::function<int(CImageInfo &)> run;
        int expected;
    };
    // The weights of a derivative kernel sum to 0, so equal neighbours cancel out. Those of a
    // sharpening kernel sum to 1: 5 x 77 - 4 x 77 = 77. The whole image is checked, which includes
    // the border: if cells outside the image counted as 0, the rim would show up as an edge.
    const Case cases[] = {
        {"EdgeHorizontal", [](CImageInfo &i) { return i.EdgeHorizontal(); }, 0},
        {"EdgeVertical", [](CImageInfo &i) { return i.EdgeVertical(); }, 0},
        {"Gradient", [](CImageInfo &i) { return i.Gradient(); }, 0},
        {"Kirsh", [](CImageInfo &i) { return i.Kirsh(); }, 0},
        {"Laplacian1", [](CImageInfo &i) { return i.Laplacian1(); }, 0},
        {"Laplacian2", [](CImageInfo &i) { return i.Laplacian2(); }, 0},
        {"Prewitt", [](CImageInfo &i) { return i.Prewitt(); }, 0},
        {"Sobel", [](CImageInfo &i) { return i.Sobel(); }, 0},
        {"Sharpening1", [](CImageInfo &i) { return i.Sharpening1(); }, 77},
        {"Sharpening2", [](CImageInfo &i) { return i.Sharpening2(); }, 77},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(flat(7, 5, cv::Vec3b::all(77)));
        ASSERT_NE(c.run(image), 0) << c.name;
        EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(uchar(c.expected)))) << c.name;
    }
}

TEST(ImageOperationsNeighbourhood, VerticalStepEdgeResponses)
{
    // Input and expected output are single rows. The image repeats the row, so nothing changes
    // vertically and each output row must be the same.
    struct Case
    {
        const char *name;
        std::function<int(CImageInfo &)> run;
        std::vector<int> step;     // one row of the image (rows repeat)
        std::vector<int> expected; // the same row after the filter
    };
    // A step of 20 keeps the strongest response in its group, 4 x 20 = 80, well below 255.
    const std::vector<int> low = {0, 0, 0, 20, 20, 20};
    // Sharpening overshoots on both sides of the step, so the levels sit away from 0 and 255. That
    // leaves 30 and 90 visible for the first filter, where levels at the limits would be cut off.
    const std::vector<int> mid = {50, 50, 50, 70, 70, 70};
    // A step of 10 is needed for Kirsh: its response at column 2 is 8 x 30 - 3 x 30 = 150, and
    // with a step of 20 it would be 300 and saturate.
    const std::vector<int> faint = {0, 0, 0, 10, 10, 10};
    // The response appears on both sides of the step because the sign is dropped. For Laplacian1,
    // column 2 sees one brighter neighbour and gives +20, column 3 one darker neighbour and gives
    // -20, and both become 20. Laplacian2 counts three such neighbours, hence 60.
    const Case cases[] = {
        // Sobel x: (right - left) x (1 + 2 + 1).
        {"EdgeVertical", [](CImageInfo &i) { return i.EdgeVertical(); }, low, {0, 0, 80, 80, 0, 0}},
        {"EdgeHorizontal", [](CImageInfo &i) { return i.EdgeHorizontal(); }, low, {0, 0, 0, 0, 0, 0}},
        {"Sobel", [](CImageInfo &i) { return i.Sobel(); }, low, {0, 0, 80, 80, 0, 0}},
        {"Prewitt", [](CImageInfo &i) { return i.Prewitt(); }, low, {0, 0, 60, 60, 0, 0}},
        {"Laplacian1", [](CImageInfo &i) { return i.Laplacian1(); }, low, {0, 0, 20, 20, 0, 0}},
        {"Laplacian2", [](CImageInfo &i) { return i.Laplacian2(); }, low, {0, 0, 60, 60, 0, 0}},
        {"Gradient", [](CImageInfo &i) { return i.Gradient(); }, low, {0, 0, 20, 20, 0, 0}},
        // 5 x 50 - (50 + 50 + 50 + 70) and 5 x 70 - (50 + 70 + 70 + 70).
        {"Sharpening1", [](CImageInfo &i) { return i.Sharpening1(); }, mid, {50, 50, 30, 90, 70, 70}},
        // 9 x 50 - 460 saturates to 0; 9 x 70 - 500.
        {"Sharpening2", [](CImageInfo &i) { return i.Sharpening2(); }, mid, {50, 50, 0, 130, 70, 70}},
        // The best compass kernel: 8 x (three cells) - 3 x (ring).
        {"Kirsh", [](CImageInfo &i) { return i.Kirsh(); }, faint, {0, 0, 150, 90, 0, 0}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(rowImage(c.step, 4));
        ASSERT_NE(c.run(image), 0) << c.name;
        // Comparing the four rows in full also covers the top and bottom borders, which must
        // respond like the inner rows.
        EXPECT_EQ(channelRows(image.mat(), 2), Rows(4, c.expected)) << c.name;
    }
}

TEST(ImageOperationsNeighbourhood, HorizontalEdgeIsFoundByEdgeHorizontalOnly)
{
    // The row image is 6 wide and 4 high; transposed it is 4 wide and 6 high, with the step
    // running down the rows. Column 1, read below, is an inner column.
    cv::Mat step;
    cv::transpose(rowImage({0, 0, 0, 20, 20, 20}, 4), step); // a horizontal edge between rows 2 and 3
    // Two separate images are needed because each filter overwrites its pixels.
    CImageInfo horizontal = imageOf(step);
    CImageInfo vertical = imageOf(step);
    ASSERT_NE(horizontal.EdgeHorizontal(), 0);
    ASSERT_NE(vertical.EdgeVertical(), 0);
    // The edge filter across the step gives 4 x 20 = 80 on the two rows that touch it. The other
    // one differentiates along the rows, where nothing changes, so it gives 0 throughout.
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(pixel(horizontal, 1, y)[0], (y == 2 || y == 3) ? 80 : 0) << y;
        EXPECT_EQ(pixel(vertical, 1, y)[0], 0) << y;
    }
}

// ---- Filters with a number of cycles

namespace {

// Ties a public method that takes a cycle count to the filter kind it should run. The pair lets
// one test compare the method with a direct call of applyCycles.
struct CycleOp
{
    const char *name;
    int (CImageInfo::*run)(int);
    imagefilters::CycleFilter kind;
};

// A new filter with cycles belongs in this table: the tests that loop over it check flat input,
// zero cycles and agreement with applyCycles without further code.
const CycleOp kCycleOps[] = {
    {"Delineate", &CImageInfo::Delineate, imagefilters::CycleFilter::Delineate},
    {"Dilate", &CImageInfo::Dilate, imagefilters::CycleFilter::Dilate},
    {"Erode", &CImageInfo::Erode, imagefilters::CycleFilter::Erode},
    {"Maximum", &CImageInfo::Maximum, imagefilters::CycleFilter::Maximum},
    {"Median", &CImageInfo::Median, imagefilters::CycleFilter::Median},
    {"Minimum", &CImageInfo::Minimum, imagefilters::CycleFilter::Minimum},
    {"Smooth", &CImageInfo::Smooth, imagefilters::CycleFilter::Smooth},
    {"SmoothHorizontal", &CImageInfo::SmoothHorizontal, imagefilters::CycleFilter::SmoothHorizontal},
    {"SmoothVertical", &CImageInfo::SmoothVertical, imagefilters::CycleFilter::SmoothVertical},
    {"Thicken", &CImageInfo::Thicken, imagefilters::CycleFilter::Thicken},
    {"Thin", &CImageInfo::Thin, imagefilters::CycleFilter::Thin},
};

// A 7 x 7 image, 0 everywhere but `centre` in the middle.
cv::Mat impulse(int centre, int around = 0)
{
    // The centre has three pixels of background on each side, so a response of radius 2 still ends
    // inside the image and border handling does not affect the expected values.
    cv::Mat m = flat(7, 7, cv::Vec3b::all(uchar(around)));
    m.at<cv::Vec3b>(3, 3) = cv::Vec3b::all(uchar(centre));
    return m;
}

} // namespace

TEST(ImageOperationsCycles, FlatImagesStayFlatAndZeroCyclesChangeNothing)
{
    const cv::Mat random = noise(9, 7, 1);
    for (const CycleOp &op : kCycleOps) {
        // Three cycles rather than one, so that a small rounding loss per pass would add up and
        // show.
        CImageInfo image = imageOf(flat(9, 7, cv::Vec3b::all(90)));
        ASSERT_NE((image.*op.run)(3), 0) << op.name;
        EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(90))) << op.name;

        CImageInfo untouched = imageOf(random);
        ASSERT_NE((untouched.*op.run)(0), 0) << op.name;
        EXPECT_TRUE(same(untouched.mat(), random)) << op.name;
        // The same image can be used again because the run with 0 cycles was just shown to leave
        // it equal to the noise. A negative count succeeds and does nothing; it is not refused.
        ASSERT_NE((untouched.*op.run)(-5), 0) << op.name; // below the range: none
        EXPECT_TRUE(same(untouched.mat(), random)) << op.name;
    }
}

TEST(ImageOperationsCycles, ImpulseResponses)
{
    // `in` is the whole input and `expected` the whole output, so each response is checked for its
    // shape and for spilling beyond it.
    struct Case
    {
        const char *what;
        int (CImageInfo::*run)(int);
        int cycles;
        cv::Mat in;
        Rows expected;
    };
    // The weights are 1 2 1, 2 4 2, 1 2 1 over 16. A centre of 160 leaves 160 x 4 / 16 = 40 in
    // place, 20 beside it and 10 on the diagonals; 160 divides evenly, so rounding plays no part.
    const Rows smooth = {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 10, 20, 10, 0, 0},
                         {0, 0, 20, 40, 20, 0, 0}, {0, 0, 10, 20, 10, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
                         {0, 0, 0, 0, 0, 0, 0}};
    // The one-directional filters use 1 2 1 over 4: 160 x 2 / 4 = 80 in the centre and 40 on
    // either side, with the neighbouring rows, or columns, untouched.
    Rows horizontal(7, std::vector<int>(7, 0));
    horizontal[3][2] = 40, horizontal[3][3] = 80, horizontal[3][4] = 40;
    Rows vertical(7, std::vector<int>(7, 0));
    vertical[2][3] = 40, vertical[3][3] = 80, vertical[4][3] = 40;
    // Two crosses make a diamond of radius 2; two 3 x 3 maxima a 5 x 5 square.
    Rows diamond(7, std::vector<int>(7, 0));
    Rows square(7, std::vector<int>(7, 0));
    // City-block distance up to 2 gives the diamond, and a distance up to 2 along both axes gives
    // the square. These two shapes tell a cross-shaped neighbourhood from a 3 x 3 one.
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            diamond[y][x] = std::abs(x - 3) + std::abs(y - 3) <= 2 ? 160 : 0;
            square[y][x] = std::abs(x - 3) <= 2 && std::abs(y - 3) <= 2 ? 160 : 0;
        }
    }
    // Here the picture is reversed: a dark pixel on a field of 200 grows. One cycle through the
    // four neighbours darkens a cross, one through the 3 x 3 neighbourhood darkens the full
    // square.
    Rows erodedCross(7, std::vector<int>(7, 200));
    Rows minimumSquare(7, std::vector<int>(7, 200));
    for (int y = 2; y <= 4; ++y) {
        for (int x = 2; x <= 4; ++x) {
            minimumSquare[y][x] = 0;
            if (x == 3 || y == 3)
                erodedCross[y][x] = 0;
        }
    }
    // For the median, a 3 x 3 window over the impulse holds at most one 160 among nine values, so
    // the middle value is 0 everywhere.
    const Case cases[] = {
        {"Smooth", &CImageInfo::Smooth, 1, impulse(160), smooth},
        {"SmoothHorizontal", &CImageInfo::SmoothHorizontal, 1, impulse(160), horizontal},
        {"SmoothVertical", &CImageInfo::SmoothVertical, 1, impulse(160), vertical},
        {"Dilate", &CImageInfo::Dilate, 2, impulse(160), diamond},
        {"Maximum", &CImageInfo::Maximum, 2, impulse(160), square},
        {"Erode", &CImageInfo::Erode, 1, impulse(0, 200), erodedCross},
        {"Minimum", &CImageInfo::Minimum, 1, impulse(0, 200), minimumSquare},
        {"Median removes a lone pixel", &CImageInfo::Median, 1, impulse(160), Rows(7, std::vector<int>(7, 0))},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(c.in);
        ASSERT_NE((image.*c.run)(c.cycles), 0) << c.what;
        EXPECT_EQ(channelRows(image.mat(), 1), c.expected) << c.what;
    }
}

TEST(ImageOperationsCycles, CyclesAboveThirtyCountAsThirty)
{
    // The image must be large enough to tell the two counts apart. Thirty cycles reach from column
    // 50 to 20 and 80 and stay inside, while 100 real cycles would fill the whole picture.
    cv::Mat big = flat(101, 101, cv::Vec3b::all(0));
    big.at<cv::Vec3b>(50, 50) = cv::Vec3b::all(255);
    CImageInfo thirty = imageOf(big);
    CImageInfo hundred = imageOf(big);
    ASSERT_NE(thirty.Maximum(30), 0);
    ASSERT_NE(hundred.Maximum(100), 0);
    EXPECT_TRUE(same(thirty.mat(), hundred.mat()));
    // Each cycle widens the square by one pixel on each side: 2 x 30 + 1 = 61. countNonZero
    // accepts a single channel, so reshape(1) lays the three channels out side by side and the
    // count is three times the number of pixels.
    EXPECT_EQ(cv::countNonZero(thirty.mat().reshape(1)), 61 * 61 * 3);
}

TEST(ImageOperationsCycles, DelineateMovesPixelsToTheNearerExtreme)
{
    // 20 is nearer its minimum 10 than its maximum 200; 200 nearer 210; 10 and 210 sit midway and stay.
    CImageInfo image = imageOf(rowImage({0, 10, 20, 200, 210, 220}, 3));
    ASSERT_NE(image.Delineate(1), 0);
    // The end pixels are already extremes of their own neighbourhood, 0 the minimum and 220 the
    // maximum, so they stay as well. The gradual middle of the edge becomes a hard jump from 10 to
    // 210.
    EXPECT_EQ(channelRows(image.mat()), Rows(3, {0, 10, 10, 210, 210, 220}));
}

TEST(ImageOperationsCycles, ThinReducesABarToALineAndStops)
{
    cv::Mat bar = flat(17, 9, cv::Vec3b::all(0));
    // The bar covers columns 2 to 14 and rows 3 to 5. With an odd height it has a middle row, so
    // it can thin evenly from both sides.
    bar(cv::Rect(2, 3, 13, 3)).setTo(cv::Scalar::all(255)); // 13 wide, 3 high
    CImageInfo image = imageOf(bar);
    ASSERT_NE(image.Thin(10), 0);
    // A deep copy is needed: the image is thinned again below and this must still hold the first
    // result.
    const cv::Mat thinned = image.mat().clone();
    cv::Mat grey;
    cv::extractChannel(thinned, grey, 0);
    // Nothing grows, and every inner column of the bar keeps exactly one pixel.
    cv::Mat barGrey;
    cv::extractChannel(bar, barGrey, 0);
    // The comparison gives a mask that is 255 where the result is brighter than the input, so a
    // count of 0 means no pixel was added or raised.
    EXPECT_EQ(cv::countNonZero(grey > barGrey), 0);
    // Two columns at each end of the bar are left out, because the shape of the line's ends is not
    // fixed by this test. One pixel per inner column means that the line is neither broken nor
    // more than one pixel thick there.
    for (int x = 4; x <= 12; ++x)
        EXPECT_EQ(cv::countNonZero(grey.col(x)), 1) << "column " << x;
    // Blanks out the bar's rectangle, so anything still lit would lie outside it.
    cv::Mat outside = grey.clone();
    outside(cv::Rect(2, 3, 13, 3)).setTo(0);
    EXPECT_EQ(cv::countNonZero(outside), 0);
    // Converged: more cycles change nothing.
    ASSERT_NE(image.Thin(5), 0);
    // `thinned` was reached with ten cycles; if the process had not settled by then, five more
    // would remove further pixels and break the line.
    EXPECT_TRUE(same(image.mat(), thinned));
}

TEST(ImageOperationsCycles, ThinNeverBrightensThickenNeverDarkensAndTheyAreDual)
{
    // Noise has many local configurations of levels, so it exercises grey-level thinning far
    // beyond the two-level bar of the previous test.
    const cv::Mat random = noise(24, 18, 7);
    CImageInfo thin = imageOf(random);
    CImageInfo thick = imageOf(random);
    ASSERT_NE(thin.Thin(2), 0);
    ASSERT_NE(thick.Thicken(2), 0);
    // Comparing three-channel matrices gives a three-channel mask, which countNonZero does not
    // accept. The expression is made into a cv::Mat first because reshape belongs to the matrix
    // class.
    EXPECT_EQ(cv::countNonZero(cv::Mat(thin.mat() > random).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(cv::Mat(thick.mat() < random).reshape(1)), 0);
    // Without this check a Thin that did nothing would pass the comparison above.
    EXPECT_FALSE(same(thin.mat(), random));

    // Duality: thinning the negative and inverting the result must give exactly what thickening
    // gives on the positive. A change to one of the two filters therefore needs the matching
    // change in the other.
    cv::Mat inverted;
    cv::bitwise_not(random, inverted);
    CImageInfo dual = imageOf(inverted);
    ASSERT_NE(dual.Thin(2), 0);
    cv::Mat back;
    cv::bitwise_not(dual.mat(), back);
    EXPECT_TRUE(same(back, thick.mat()));
}

TEST(ImageOperationsCycles, CycleKindsFollowTheDialogNumbering)
{
    const cv::Mat random = noise(12, 10, 3);
    for (const CycleOp &op : kCycleOps) {
        CImageInfo image = imageOf(random);
        ASSERT_NE((image.*op.run)(2), 0);
        // applyCycles works in place on a bare matrix, so it gets its own copy of the noise. Its
        // result must equal that of the method, which ties each `kind` in the table to the method
        // beside it.
        cv::Mat direct = random.clone();
        ASSERT_TRUE(imagefilters::applyCycles(direct, op.kind, 2));
        EXPECT_TRUE(same(image.mat(), direct)) << op.name;
    }
    // A code outside the known kinds must be reported as a failure, not run as some default
    // filter.
    cv::Mat m = random.clone();
    EXPECT_FALSE(imagefilters::applyCycles(m, imagefilters::CycleFilter(11), 1));
}

// ---- Parameterised filters

TEST(ImageOperationsEmboss, LightDirectionsOnAHorizontalEdge)
{
    // The row image is transposed, so the matrix is 4 wide and 6 high and the brightness changes
    // from row 2 to row 3.
    cv::Mat edge;
    cv::transpose(rowImage({0, 0, 0, 100, 100, 100}, 4), edge); // dark top, bright bottom
    // `depth` is a percentage. Rows 2 and 3 share one expected value because each of them has a
    // dark row on one side and a bright row on the other.
    struct Case
    {
        const char *direction;
        int depth;
        int atEdge; // rows 2 and 3; every other row is 128
    };
    // The output is 128 plus the difference towards the light x depth / 100. From the north that
    // is 128 + 100 = 228, from the south 128 - 100 = 28, and at depth 50 it is 178. Depth 0 counts
    // as 1 and still adds 1, giving 129. East and west see no change along a row and stay at 128.
    // The lower-case entry shows that case does not matter.
    const Case cases[] = {
        {"North", 100, 228},     {"north", 100, 228},       {"South", 100, 28},
        {"North-East", 100, 228}, {"South-West", 100, 28},  {"East", 100, 128},
        {"West", 100, 128},      {"North", 50, 178},        {"North", 0, 129}, // depth clamps to 1
        {"North", 5000, 255},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(edge);
        ASSERT_NE(image.Emboss(QString::fromLatin1(c.direction), c.depth), 0) << c.direction;
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(pixel(image, 2, y)[0], (y == 2 || y == 3) ? c.atEdge : 128)
                << c.direction << " depth " << c.depth << " row " << y;
    }
    // Without differences there is no relief, so the result is mid-grey whatever the input level,
    // even at a large depth.
    CImageInfo flatImage = imageOf(flat(5, 5, cv::Vec3b::all(30)));
    ASSERT_NE(flatImage.Emboss(QStringLiteral("North-West"), 300), 0);
    EXPECT_TRUE(isFlat(flatImage.mat(), cv::Vec3b::all(128)));
}

TEST(ImageOperationsEmboss, UnknownDirectionIsRefused)
{
    CImageInfo image = imageOf(flat(4, 4, cv::Vec3b::all(30)));
    // Names must match in full: a missing hyphen or a trailing space is enough for a refusal. One
    // image serves all the attempts because none of them may change it.
    for (const char *text : {"", "Up", "NorthEast", "North "})
        EXPECT_EQ(image.Emboss(QString::fromLatin1(text), 100), 0) << text;
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(30)));
}

TEST(ImageOperationsSharpen, UnsharpMaskOvershootsBothSidesOfAnEdgeEqually)
{
    // Six columns on each side put the outermost pixels far enough from the step for the blur not
    // to reach them at this radius.
    const cv::Mat step = rowImage({100, 100, 100, 100, 100, 100, 200, 200, 200, 200, 200, 200}, 3);
    CImageInfo image = imageOf(step);
    // The arguments are amount, radius and threshold. Threshold 0 lets even the smallest
    // difference be sharpened.
    ASSERT_NE(image.UnsharpMask(100, 10, 0), 0);
    const Rows out = channelRows(image.mat());
    EXPECT_LT(out[1][5], 100);
    EXPECT_GT(out[1][6], 200);
    // The blur is symmetric, so the dark side loses as much as the bright side gains. The levels
    // 100 and 200 leave room for the overshoot; if either side were cut off at 0 or 255 the two
    // amounts would no longer match.
    EXPECT_EQ(100 - out[1][5], out[1][6] - 200);
    EXPECT_EQ(out[1][0], 100); // far from the edge the blur equals the pixel
    EXPECT_EQ(out[1][11], 200);

    CImageInfo flatImage = imageOf(flat(8, 8, cv::Vec3b::all(99)));
    // Blurring a flat image changes nothing, so the difference to be amplified is 0 and even
    // strong settings must leave it alone.
    ASSERT_NE(flatImage.UnsharpMask(500, 250, 0), 0);
    EXPECT_TRUE(isFlat(flatImage.mat(), cv::Vec3b::all(99)));
}

TEST(ImageOperationsSharpen, ThresholdAndRanges)
{
    const cv::Mat step = rowImage({100, 100, 100, 100, 200, 200, 200, 200}, 3);
    CImageInfo high = imageOf(step);
    ASSERT_NE(high.UnsharpMask(200, 10, 255), 0); // no difference exceeds 255
    EXPECT_TRUE(same(high.mat(), step));

    // Starts from the unsharpened step each time and returns a copy, so that two settings can be
    // compared pixel by pixel.
    auto sharpened = [&](int amount, int radius, int threshold) {
        CImageInfo image = imageOf(step);
        EXPECT_NE(image.UnsharpMask(amount, radius, threshold), 0);
        return image.mat().clone();
    };
    // Out-of-range values behave like the nearest limit: amount 0 like 1 and 900 like 500, radius
    // 0 like 1, and a negative threshold like 0.
    EXPECT_TRUE(same(sharpened(0, 10, 0), sharpened(1, 10, 0)));
    EXPECT_TRUE(same(sharpened(900, 10, 0), sharpened(500, 10, 0)));
    EXPECT_TRUE(same(sharpened(100, 0, 0), sharpened(100, 1, 0)));
    EXPECT_TRUE(same(sharpened(100, 10, -4), sharpened(100, 10, 0)));
}

// ---- Watershed

namespace {

// 21 x 9, grey 100 with two dark columns at x = 4 and x = 16.
cv::Mat twoValleys(int valley = 0, int plain = 100)
{
    // The dark columns are 12 apart, so column 10 is exactly six steps from both. This leaves a
    // single middle column for the line, and each side has ten columns with one valley in it.
    std::vector<int> row(21, plain);
    row[4] = row[16] = valley;
    return rowImage(row, 9);
}

// Keeps the argument order of WatershedFilter and supplies defaults for the last four: line type
// 0, connectivity 0, flooding 0 for a bright background, and the background ignored.
int watershed(CImageInfo &image, int minVariation, int basins, int lines, int lineType = 0,
              int connectivity = 0, int flooding = 0, int ignoreBackground = 1)
{
    return image.WatershedFilter(minVariation, basins, lines, lineType, connectivity, flooding,
                                 ignoreBackground);
}

} // namespace

TEST(ImageOperationsWatershed, LinesRunMidwayBetweenTwoMinima)
{
    // The geometry is symmetric and the valleys run the full height, so both line types and both
    // connectivities must agree on the same straight line.
    for (int lineType : {0, 1}) {
        for (int connectivity : {0, 1}) {
            CImageInfo image = imageOf(twoValleys());
            ASSERT_NE(watershed(image, 20, 0, 1, lineType, connectivity), 0);
            // Basins are switched off, so pixels away from the line keep their input values, the
            // valleys included.
            std::vector<int> expected(21, 100);
            expected[4] = expected[16] = 0;
            expected[10] = 255; // the line takes the bright background's level
            EXPECT_EQ(channelRows(image.mat()), Rows(9, expected))
                << "line type " << lineType << " connectivity " << connectivity;
        }
    }
}

TEST(ImageOperationsWatershed, BasinsTakeTheirMeanColour)
{
    CImageInfo image = imageOf(twoValleys());
    ASSERT_NE(watershed(image, 20, 1, 1), 0);
    // The mean is taken over the ten columns of a side without the line column, which belongs to
    // neither basin.
    std::vector<int> expected(21, 90); // (9 x 100 + 0) / 10 on each side
    expected[10] = 255;
    EXPECT_EQ(channelRows(image.mat()), Rows(9, expected));

    // Without lines the middle column joins one basin.
    CImageInfo noLines = imageOf(twoValleys());
    ASSERT_NE(watershed(noLines, 20, 1, 0), 0);
    const Rows out = channelRows(noLines.mat());
    // (10 x 100 + 0) / 11 on the side that took it.
    EXPECT_TRUE((out[0][0] == 91 && out[0][20] == 90) || (out[0][0] == 90 && out[0][20] == 91));
    // Whichever basin took the column is the larger one, so its mean is 91 in both outcomes.
    EXPECT_EQ(out[0][10], 91);
}

TEST(ImageOperationsWatershed, ShallowMinimaMergeBelowTheMinimumVariation)
{
    // Valleys 100 deep: a minimum variation above that leaves a single basin and no line.
    CImageInfo image = imageOf(twoValleys());
    // With one basin left there is no border to draw, and basins are not recoloured, so the output
    // equals the input.
    ASSERT_NE(watershed(image, 150, 0, 1), 0);
    EXPECT_TRUE(same(image.mat(), twoValleys()));

    // Valleys 30 deep still part at 30, not at 31.
    CImageInfo deep = imageOf(twoValleys(70));
    // The depth of these valleys is 100 - 70 = 30. The limit is inclusive: a valley exactly as
    // deep as the minimum variation still counts as its own basin.
    ASSERT_NE(watershed(deep, 30, 0, 1), 0);
    EXPECT_EQ(pixel(deep, 10, 4)[0], 255);
    CImageInfo shallow = imageOf(twoValleys(70));
    ASSERT_NE(watershed(shallow, 31, 0, 1), 0);
    EXPECT_TRUE(same(shallow.mat(), twoValleys(70)));
}

TEST(ImageOperationsWatershed, DarkBackgroundFloodsFromTheBrightObjects)
{
    // This is the two-valley picture turned upside down, 255 - 0 and 255 - 100. With flooding set
    // to 1 the bright columns act as the minima.
    CImageInfo image = imageOf(twoValleys(255, 155));
    ASSERT_NE(watershed(image, 20, 0, 1, 0, 0, 1), 0);
    std::vector<int> expected(21, 155);
    expected[4] = expected[16] = 255;
    expected[10] = 0; // lines take the dark background's level
    EXPECT_EQ(channelRows(image.mat()), Rows(9, expected));
}

TEST(ImageOperationsWatershed, IgnoredBackgroundKeepsItsPixelsAndWallsTheBasins)
{
    // Two blobs (100 with a dark core) on a pure white background.
    std::vector<int> row(21, 255);
    // Fills columns 2 to 8 and 12 to 18, which leaves a white gap of three columns between the
    // blobs and two white columns at either side.
    for (int x = 2; x <= 8; ++x)
        row[x] = row[x + 10] = 100;
    row[5] = row[15] = 0;
    const cv::Mat blobs = rowImage(row, 5);

    CImageInfo ignoring = imageOf(blobs);
    // All arguments are spelled out because the last one, which ignores the background, is what
    // the two calls in this test differ in.
    ASSERT_NE(watershed(ignoring, 20, 1, 1, 0, 0, 0, 1), 0);
    std::vector<int> expected(21, 255);
    // Each blob averages over its own seven columns: 600 / 7 = 85.7, so 86. White pixels would
    // have raised this mean, so it also shows that they were left out.
    for (int x = 2; x <= 8; ++x)
        expected[x] = expected[x + 10] = 86; // (6 x 100 + 0) / 7
    EXPECT_EQ(channelRows(ignoring.mat()), Rows(5, expected));

    CImageInfo flooding = imageOf(blobs);
    // With the background included, columns 0, 1 and 9 are white and join the left basin, so its
    // mean is 1365 / 10 = 136.5, rounded to 137.
    ASSERT_NE(watershed(flooding, 20, 1, 1, 0, 0, 0, 0), 0);
    // The background is shared out: the left basin holds columns 0..9, (3 x 255 + 600) / 10.
    EXPECT_EQ(pixel(flooding, 0, 2)[0], 137);
    // Column 10 was white before, but here 255 means a line: as part of a basin it would have
    // taken that basin's mean.
    EXPECT_EQ(pixel(flooding, 10, 2)[0], 255);
}

TEST(ImageOperationsWatershed, PlateauSplitsFollowTheChosenLineType)
{
    // Two single dark pixels on a plateau, placed diagonally to each other.
    const cv::Point a(3, 3);
    // The offset is 8 across and 6 down, with three pixels of margin around the pair on each side.
    // Since the offset is not at 45 degrees, the two ways of measuring distance give different
    // borders.
    const cv::Point b(11, 9);
    cv::Mat plateau = flat(15, 13, cv::Vec3b::all(100));
    plateau.at<cv::Vec3b>(a) = cv::Vec3b::all(0);
    plateau.at<cv::Vec3b>(b) = cv::Vec3b::all(0);
    // Basins are off and the plateau is 100, so a value of 255 can come from nothing but the line.
    // The pixels are collected row by row, which gives both results the same order and makes the
    // final comparison meaningful.
    auto lineOf = [&](int lineType) {
        CImageInfo image = imageOf(plateau);
        EXPECT_NE(watershed(image, 20, 0, 1, lineType, 0), 0);
        std::vector<cv::Point> line;
        for (int y = 0; y < plateau.rows; ++y)
            for (int x = 0; x < plateau.cols; ++x)
                if (pixel(image, x, y)[0] == 255)
                    line.emplace_back(x, y);
        return line;
    };
    // Straight lines lie on the Euclidean bisector.
    const auto straight = lineOf(1);
    // The loop below would pass on an empty list; this makes sure that a line was drawn at all.
    ASSERT_GE(straight.size(), 10u);
    for (const cv::Point &p : straight)
        EXPECT_LE(std::abs(cv::norm(p - a) - cv::norm(p - b)), 1.5) << p;
    // Regular lines follow the flooding through four neighbours: equal city-block distance.
    const auto regular = lineOf(0);
    ASSERT_GE(regular.size(), 10u);
    // The two dark pixels are 14 steps apart, an even number, so the two city-block distances of a
    // pixel differ by an even amount. The limit of 1 below therefore demands exact equality.
    auto cityBlock = [](cv::Point p, cv::Point q) { return std::abs(p.x - q.x) + std::abs(p.y - q.y); };
    for (const cv::Point &p : regular)
        EXPECT_LE(std::abs(cityBlock(p, a) - cityBlock(p, b)), 1) << p;
    // Guards against a line type that is accepted but ignored, which would draw the same line
    // twice.
    EXPECT_NE(straight, regular);
}

TEST(ImageOperationsWatershed, FlatImagesAndRefusedCodes)
{
    CImageInfo image = imageOf(flat(9, 9, cv::Vec3b::all(60)));
    // A flat image is one basin whose mean is its own level and it has no border, so drawing both
    // basins and lines still changes nothing.
    ASSERT_NE(watershed(image, 20, 1, 1, 1, 1, 0, 1), 0);
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(60)));

    CImageInfo valleys = imageOf(twoValleys());
    // Line type, connectivity and flooding are codes, not quantities, so a wrong one is refused
    // instead of being clamped like the minimum variation below.
    EXPECT_EQ(watershed(valleys, 20, 1, 1, 2, 0, 0), 0);
    EXPECT_EQ(watershed(valleys, 20, 1, 1, 0, -1, 0), 0);
    EXPECT_EQ(watershed(valleys, 20, 1, 1, 0, 0, 5), 0);
    EXPECT_TRUE(same(valleys.mat(), twoValleys()));
    // Neither basins nor lines: nothing to draw.
    ASSERT_NE(watershed(valleys, 20, 0, 0), 0);
    EXPECT_TRUE(same(valleys.mat(), twoValleys()));
    // A minimum variation of 0 counts as 1, 900 as 255.
    CImageInfo low = imageOf(twoValleys());
    CImageInfo one = imageOf(twoValleys());
    // Basins and lines are both drawn here, so a difference in how the picture was divided would
    // be visible in the output.
    ASSERT_NE(watershed(low, 0, 1, 1), 0);
    ASSERT_NE(watershed(one, 1, 1, 1), 0);
    EXPECT_TRUE(same(low.mat(), one.mat()));
}

// ---- Convolution

TEST(ImageOperationsConvolve, KnownKernels)
{
    // A falling step makes the derivative negative: right minus left is 0 - 20 = -20 at columns 2
    // and 3. The kernel is therefore applied as written, without mirroring; mirrored, it would
    // give +20 and the case of negative results would fail.
    const std::vector<int> falling = {20, 20, 20, 0, 0, 0};
    const signed char derivative[] = {-1, 0, 1};
    // The table holds bare pointers to the kernel arrays, so those must live at least as long as
    // the cases do. Width and height must match the length of the array, because the pointer
    // carries no size.
    struct Case
    {
        const char *what;
        long width, height;
        const signed char *kernel;
        long divisor;
        int absolute;
        std::vector<int> in, expected;
    };
    const signed char one[] = {1};
    const signed char box[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const signed char even[] = {1, 1, 1, 1};
    // The sum is divided first and the sign handled afterwards. With divisor 2 and the absolute
    // value, -20 gives 10; with divisor -1 it gives +20 and needs no absolute value. The mean
    // kernel gives 81 / 9 = 9 and the even one 160 / 4 = 40, also at the borders.
    const Case cases[] = {
        {"identity", 1, 1, one, 1, 0, {5, 50, 250}, {5, 50, 250}},
        {"negative results become 0", 3, 1, derivative, 1, 0, falling, {0, 0, 0, 0, 0, 0}},
        {"absolute value", 3, 1, derivative, 1, 1, falling, {0, 0, 20, 20, 0, 0}},
        {"divisor", 3, 1, derivative, 2, 1, falling, {0, 0, 10, 10, 0, 0}},
        {"negative divisor flips the sign", 3, 1, derivative, -1, 0, falling, {0, 0, 20, 20, 0, 0}},
        {"3 x 3 mean", 3, 3, box, 9, 0, {9, 9, 9, 9}, {9, 9, 9, 9}},
        {"even-sized kernel", 2, 2, even, 4, 0, {40, 40, 40}, {40, 40, 40}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(rowImage(c.in, 3));
        ASSERT_NE(image.Convolve(c.width, c.height, c.kernel, c.divisor, c.absolute), 0) << c.what;
        EXPECT_EQ(channelRows(image.mat()), Rows(3, c.expected)) << c.what;
    }
}

TEST(ImageOperationsConvolve, RefusesBadKernels)
{
    // The buffer is large enough for the largest size tried, so the calls with a side of 32 are
    // refused for their size and not for missing data.
    const std::vector<signed char> big(32 * 32, 1);
    CImageInfo image = imageOf(flat(4, 4, cv::Vec3b::all(8)));
    EXPECT_EQ(image.Convolve(0, 3, big.data(), 1, 0), 0);
    EXPECT_EQ(image.Convolve(3, -1, big.data(), 1, 0), 0);
    EXPECT_EQ(image.Convolve(32, 3, big.data(), 1, 0), 0);
    EXPECT_EQ(image.Convolve(3, 3, nullptr, 1, 0), 0);
    EXPECT_EQ(image.Convolve(3, 3, big.data(), 0, 0), 0);
    EXPECT_EQ(image.Convolve(3, 3, big.data(), 1L << 40, 0), 0);
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(8)));
    // A side of 31 is the largest accepted. The kernel holds 961 ones, so 961 x 8 / 961 gives back
    // the flat level.
    EXPECT_NE(image.Convolve(31, 31, big.data(), 961, 0), 0);
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(8)));
}

// ---- Geometry

namespace {

// 3 x 2, every pixel different: value 10 x (y + 1) + x.
cv::Mat numbered()
{
    return greyRows({{10, 11, 12}, {20, 21, 22}});
}

} // namespace

TEST(ImageOperationsGeometry, FlipsAndQuarterTurns)
{
    // `expected` carries its own dimensions, so a quarter turn that kept 3 x 2 instead of making 2
    // x 3 fails the comparison.
    struct Case
    {
        const char *what;
        std::function<int(CImageInfo &)> run;
        Rows expected;
    };
    // In a clockwise turn the left column, read from the bottom up, becomes the top row: 20, 10.
    // Angles are taken modulo 360, so -90 equals 270 and 450 equals 90. The four turns are joined
    // with &&, so a failure in any of them yields 0.
    const Case cases[] = {
        {"FlipX", [](CImageInfo &i) { return i.FlipX(); }, {{12, 11, 10}, {22, 21, 20}}},
        {"FlipY", [](CImageInfo &i) { return i.FlipY(); }, {{20, 21, 22}, {10, 11, 12}}},
        {"Rotate 90 turns clockwise", [](CImageInfo &i) { return i.Rotate(90); }, {{20, 10}, {21, 11}, {22, 12}}},
        {"Rotate 180", [](CImageInfo &i) { return i.Rotate(180); }, {{22, 21, 20}, {12, 11, 10}}},
        {"Rotate 270", [](CImageInfo &i) { return i.Rotate(270); }, {{12, 22}, {11, 21}, {10, 20}}},
        {"Rotate -90", [](CImageInfo &i) { return i.Rotate(-90); }, {{12, 22}, {11, 21}, {10, 20}}},
        {"Rotate 450", [](CImageInfo &i) { return i.Rotate(450); }, {{20, 10}, {21, 11}, {22, 12}}},
        {"Rotate 360", [](CImageInfo &i) { return i.Rotate(360); }, {{10, 11, 12}, {20, 21, 22}}},
        {"four quarter turns", [](CImageInfo &i) { return i.Rotate(90) && i.Rotate(90) && i.Rotate(90) && i.Rotate(90); },
         {{10, 11, 12}, {20, 21, 22}}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(numbered());
        ASSERT_NE(c.run(image), 0) << c.what;
        EXPECT_EQ(channelRows(image.mat()), c.expected) << c.what;
        // Turning a 3 x 2 image changes its row length, so the stride must be worked out again and
        // not carried over.
        EXPECT_EQ(image.mat().step[0], std::size_t(image.GetStride())) << c.what;
    }
}

TEST(ImageOperationsGeometry, FreeAngleRotationGrowsTheImage)
{
    CImageInfo image = imageOf(flat(100, 50, cv::Vec3b::all(200)));
    ASSERT_NE(image.Rotate(45), 0);
    // 100 cos 45 + 50 sin 45 = 106.07 each way.
    EXPECT_EQ(image.GetWidth(), 107);
    // The size is rounded up from 106.07 to 107 so that the turned corners still fit.
    EXPECT_EQ(image.GetHeight(), 107);
    EXPECT_EQ(pixel(image, 53, 53), cv::Vec3b::all(200));
    // The turned rectangle does not reach the corners of the enlarged image, and the area it
    // leaves open is filled with black.
    EXPECT_EQ(pixel(image, 0, 0), cv::Vec3b::all(0));
    EXPECT_EQ(pixel(image, 106, 106), cv::Vec3b::all(0));
}

TEST(ImageOperationsGeometry, QuarterTurnSwapsThePixelSides)
{
    CImageInfo image = imageOf(flat(4, 2, cv::Vec3b::all(1)));
    image.SetUnit(QStringLiteral("um"));
    ASSERT_TRUE(image.SetPixelSize(0.5));
    // The ratio is height to width here: 0.5 x 2 = 1.0. Unequal sides are needed for the test,
    // since square pixels would look the same after the turn.
    ASSERT_TRUE(image.SetXYRatio(2.0)); // 0.5 wide, 1.0 high
    ASSERT_NE(image.Rotate(90), 0);
    EXPECT_DOUBLE_EQ(image.GetPixelWidth(), 1.0);
    EXPECT_DOUBLE_EQ(image.GetPixelHeight(), 0.5);
}

TEST(ImageOperationsGeometry, RescaleAveragesWhenShrinking)
{
    CImageInfo image = imageOf(greyRows({{0, 4, 100, 100}, {8, 12, 100, 100}, {50, 50, 0, 255}, {50, 50, 1, 0}}));
    // Each output pixel is the mean of a 2 x 2 block: (0 + 4 + 8 + 12) / 4 = 6 and (0 + 255 + 1 +
    // 0) / 4 = 64. Picking one pixel per block would give values such as 0 or 255.
    ASSERT_NE(image.Rescale(2, 2), 0);
    EXPECT_EQ(channelRows(image.mat()), Rows({{6, 100}, {50, 64}}));

    CImageInfo grown = imageOf(flat(3, 3, cv::Vec3b::all(70)));
    ASSERT_NE(grown.Rescale(10, 7), 0);
    EXPECT_TRUE(isFlat(grown.mat(), cv::Vec3b::all(70)));
    EXPECT_EQ(grown.mat().step[0], std::size_t(grown.GetStride()));
}

TEST(ImageOperationsGeometry, RescaleSizesLimitsAndCalibration)
{
    CImageInfo image = imageOf(flat(1001, 751, cv::Vec3b::all(3)));
    image.SetUnit(QStringLiteral("um"));
    ASSERT_TRUE(image.SetPixelSize(0.5));
    // Integer division drops the half: 1001 x 50 / 100 = 500 and 751 x 50 / 100 = 375.
    ASSERT_NE(image.Rescale(1001 * 50 / 100, 751 * 50 / 100), 0);
    EXPECT_EQ(image.GetWidth(), 500);
    EXPECT_EQ(image.GetHeight(), 375);
    // Rescaling keeps the real size of the picture, so the pixel size must follow the actual ratio
    // 1001 / 500 and not the nominal factor 2. With 0.5 x 2 the width would come out as 500
    // instead of 500.5.
    EXPECT_NEAR(image.GetCalibratedWidth(), 1001 * 0.5, 1e-9);
    EXPECT_NEAR(image.GetCalibratedHeight(), 751 * 0.5, 1e-9);

    // Zero, negative and oversized targets are refused. At three bytes per pixel, 30000 x 30000
    // would need 2.7 billion bytes, more than a signed 32-bit integer holds.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {40000, 10}, {30000, 30000}})
        EXPECT_EQ(image.Rescale(w, h), 0) << w << " x " << h;
    EXPECT_EQ(image.GetWidth(), 500);

    CImageInfo plain = imageOf(flat(8, 8, cv::Vec3b::all(3)));
    ASSERT_NE(plain.Rescale(4, 4), 0);
    // Without a calibration there is no real size to preserve, so the pixel width stays 1 instead
    // of growing to 2.
    EXPECT_DOUBLE_EQ(plain.GetPixelWidth(), 1.0); // uncalibrated images count plain pixels
}

TEST(ImageOperationsGeometry, CropKeepsThePartInsideTheImage)
{
    // `expected` is the image after the call in either outcome; for a refused crop it repeats the
    // full input to show that nothing was changed.
    struct Case
    {
        int x, y, width, height;
        int ok;
        Rows expected;
    };
    // A crop is the overlap of the rectangle with the image. From (-1, -1), a 2 x 2 rectangle
    // covers column and row 0 only, which leaves the pixel 10. Clipping must shorten the
    // rectangle; shifting it inside instead would return four pixels.
    const Case cases[] = {
        {1, 0, 2, 1, 1, {{11, 12}}},
        {1, 1, 10, 10, 1, {{21, 22}}},               // clipped at the far edges
        {-1, -1, 2, 2, 1, {{10}}},                   // clipped at the near edges
        {0, 0, 3, 2, 1, {{10, 11, 12}, {20, 21, 22}}}, // the whole image
        {3, 0, 2, 2, 0, {{10, 11, 12}, {20, 21, 22}}}, // outside
        {0, 0, 0, 2, 0, {{10, 11, 12}, {20, 21, 22}}}, // empty
        {0, 0, 2, -2, 0, {{10, 11, 12}, {20, 21, 22}}},
    };
    for (const Case &c : cases) {
        CImageInfo image = imageOf(numbered());
        // Both sides are reduced to true or false because success is any value other than 0.
        EXPECT_EQ(image.Crop(c.x, c.y, c.width, c.height) != 0, c.ok != 0) << c.x << "," << c.y;
        EXPECT_EQ(channelRows(image.mat()), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(image.mat().step[0], std::size_t(image.GetStride()));
    }
}

// ---- Tonal and colour corrections

TEST(ImageOperationsCorrections, HistogramEqualizationSpreadsTheLevels)
{
    // Four levels, equally often: the cumulative histogram maps them to 0, 85, 170, 255.
    CImageInfo image = imageOf(greyRows({{100, 101, 102, 103}, {103, 102, 101, 100}}));
    // The cumulative counts are 2, 4, 6 and 8. Less the first count, level 101 maps to (4 - 2) /
    // (8 - 2) x 255 = 85, so the darkest level lands on 0 and the brightest on 255.
    ASSERT_NE(image.HistogramEqualize(), 0);
    EXPECT_EQ(channelRows(image.mat()), Rows({{0, 85, 170, 255}, {255, 170, 85, 0}}));
    for (int c = 1; c < 3; ++c)
        EXPECT_EQ(channelRows(image.mat(), c), channelRows(image.mat(), 0)); // grey stays grey

    // With a single level the divisor of that mapping is 0, so a flat image must be recognised and
    // left as it is.
    CImageInfo flatImage = imageOf(flat(4, 4, cv::Vec3b::all(33)));
    ASSERT_NE(flatImage.HistogramEqualize(), 0);
    EXPECT_TRUE(isFlat(flatImage.mat(), cv::Vec3b::all(33)));
}

TEST(ImageOperationsCorrections, HistogramEqualizationOfAColourImageFlattensTheLumaHistogram)
{
    // The three channels are filled independently, so this is a true colour image, unlike the grey
    // one in the test before.
    cv::Mat narrow = noise(64, 64, 11);
    narrow = narrow / 4 + cv::Scalar::all(60); // luma squeezed into 60..123
    CImageInfo image = imageOf(narrow);
    ASSERT_NE(image.HistogramEqualize(), 0);
    cv::Mat luma;
    cv::cvtColor(image.mat(), luma, cv::COLOR_BGR2GRAY);
    double low = 0, high = 0;
    cv::minMaxLoc(luma, &low, &high);
    // The limits are loose because the luma is computed again from rounded and possibly clamped
    // colour channels, so it need not reach 0 and 255 exactly.
    EXPECT_LE(low, 10);
    EXPECT_GE(high, 245);
    // Each quarter of the range holds roughly a quarter of the pixels.
    for (int q = 0; q < 4; ++q) {
        // The quarters are 0..63, 64..127, 128..191 and 192..255. With 4096 pixels each should
        // hold 1024, give or take 409.
        const int n = cv::countNonZero((luma >= q * 64) & (luma < (q + 1) * 64));
        EXPECT_NEAR(n, 64 * 64 / 4, 64 * 64 / 10) << "quarter " << q;
    }
}

TEST(ImageOperationsCorrections, MinMaxEqualizationStretchesAllChannelsAlike)
{
    // (v - 50) x 255 / 100
    CImageInfo image = imageOf(greyRows({{50, 90, 110, 150}}));
    ASSERT_NE(image.MinMaxEqualize(), 0);
    EXPECT_EQ(channelRows(image.mat()), Rows({{0, 102, 153, 255}}));

    // The minimum 50 and the maximum 150 sit in different channels of the first pixel. With one
    // common range, 110 becomes 153 in all channels and the grey pixel stays grey; stretching each
    // channel by its own range would tint it.
    cv::Mat colour = flat(2, 1, {50, 90, 150});
    colour.at<cv::Vec3b>(0, 1) = {110, 110, 110};
    CImageInfo coloured = imageOf(colour);
    ASSERT_NE(coloured.MinMaxEqualize(), 0);
    EXPECT_EQ(pixel(coloured, 0, 0), cv::Vec3b(0, 102, 255));
    EXPECT_EQ(pixel(coloured, 1, 0), cv::Vec3b(153, 153, 153));

    // Minimum and maximum coincide here, so the range to divide by is 0 and the image must be left
    // unchanged.
    CImageInfo flatImage = imageOf(flat(3, 3, cv::Vec3b::all(77)));
    ASSERT_NE(flatImage.MinMaxEqualize(), 0);
    EXPECT_TRUE(isFlat(flatImage.mat(), cv::Vec3b::all(77)));
}

TEST(ImageOperationsCorrections, WhiteBalanceMakesTheSampleNeutral)
{
    // The sample is blue 200, green 100, red 50. The gains 1, 2 and 4 lift the weaker channels to
    // the strongest one, and they apply to the whole image: the darker pixel {100, 50, 25} becomes
    // 100 in each channel.
    cv::Mat m = flat(4, 4, {200, 100, 50});
    m.at<cv::Vec3b>(3, 3) = {100, 50, 25};
    CImageInfo image = imageOf(m);
    ASSERT_NE(image.WhiteBalance(QPoint(0, 0)), 0);
    EXPECT_EQ(pixel(image, 1, 2), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(pixel(image, 3, 3), cv::Vec3b(100, 100, 100));
}

TEST(ImageOperationsCorrections, WhiteBalanceRefusals)
{
    cv::Mat m = flat(4, 4, {200, 100, 50});
    // Green is 0 at this point, and no gain can raise 0 to the level of the other channels, so it
    // can't serve as the sample.
    m.at<cv::Vec3b>(1, 1) = {200, 0, 50};
    CImageInfo image = imageOf(m);
    // The points at 4 lie just past the last column and row, which have index 3, so they catch a
    // limit check that is off by one.
    for (QPoint p : {QPoint(-1, 0), QPoint(4, 0), QPoint(0, 4), QPoint(1, 1)})
        EXPECT_EQ(image.WhiteBalance(p), 0) << p.x() << "," << p.y();
    EXPECT_TRUE(same(image.mat(), m));
}

TEST(ImageOperationsCorrections, BackgroundCorrectionFlattensTheIllumination)
{
    // A background that falls off towards the right, and a specimen seen through it at half its
    // brightness: the correction leaves the specimen flat at half the background's mean.
    cv::Mat background(4, 8, CV_8UC3);
    // The columns run from 240 down to 100 in steps of 20. They are all even, so halving them for
    // the specimen is exact and the quotient is the same in each column.
    for (int x = 0; x < 8; ++x)
        background.col(x).setTo(cv::Scalar::all(240 - 20 * x));
    cv::Mat specimen = background / 2;
    const double mean = cv::mean(background)[0]; // 170
    CImageInfo image = imageOf(specimen);
    CImageInfo reference = imageOf(background);
    ASSERT_NE(image.BackgroundCorrection(reference), 0);
    // Each pixel is divided by the background and multiplied by its mean: in the first column 120
    // / 240 x 170 = 85, in the last 50 / 100 x 170 = 85.
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(uchar(mean / 2))));

    // An image corrected by an equal background has the quotient 1 everywhere, so the background's
    // mean is what remains.
    CImageInfo itself = imageOf(background);
    ASSERT_NE(itself.BackgroundCorrection(reference), 0);
    EXPECT_TRUE(isFlat(itself.mat(), cv::Vec3b::all(uchar(mean))));
}

TEST(ImageOperationsCorrections, BackgroundCorrectionRefusesAnotherSize)
{
    CImageInfo image = imageOf(flat(8, 4, cv::Vec3b::all(50)));
    // One extra column is enough for a refusal: the correction works pixel by pixel and does not
    // scale the background to fit.
    const CImageInfo wider = imageOf(flat(9, 4, cv::Vec3b::all(100)));
    const CImageInfo empty;
    EXPECT_EQ(image.BackgroundCorrection(wider), 0);
    EXPECT_EQ(image.BackgroundCorrection(empty), 0);
    EXPECT_TRUE(isFlat(image.mat(), cv::Vec3b::all(50)));
}

// ---- Common contract

namespace {

// Pairs an operation that has its arguments already filled in with a name for the failure
// messages.
struct AnyOp
{
    const char *name;
    std::function<int(CImageInfo &)> run;
};

// The shared list behind the contract tests; a new operation should be added here to be covered by
// them. The arguments must succeed on the images used below, the smallest of which is 5 x 4: the
// crop needs columns 1 to 3 and rows 1 to 2, and the white balance a pixel at (1, 1).
std::vector<AnyOp> everyFilterOperation()
{
    // Static because the Convolve entry uses the kernel after this function has returned; as an
    // ordinary local it would be gone by then.
    static const signed char kernel[] = {0, 1, 0, 1, -4, 1, 0, 1, 0};
    return {
        {"BlackAndWhiteFilter", [](CImageInfo &i) { return i.BlackAndWhiteFilter(i, 1, 0, 1); }},
        {"ChangeColors", [](CImageInfo &i) { return i.ChangeColors(i, 10, 0, -10, 1.2, 5, 80, 1, 1, 1); }},
        {"GrayScaleAverageFilter", [](CImageInfo &i) { return i.GrayScaleAverageFilter(); }},
        {"Invert", [](CImageInfo &i) { return i.Invert(); }},
        {"LookupTable", [](CImageInfo &i) { return i.LookupTable(150, 20, 100); }},
        {"ClearToColor", [](CImageInfo &i) { return i.ClearToColor(RGB(1, 2, 3)); }},
        {"EdgeHorizontal", [](CImageInfo &i) { return i.EdgeHorizontal(); }},
        {"EdgeVertical", [](CImageInfo &i) { return i.EdgeVertical(); }},
        {"Gradient", [](CImageInfo &i) { return i.Gradient(); }},
        {"Kirsh", [](CImageInfo &i) { return i.Kirsh(); }},
        {"Laplacian1", [](CImageInfo &i) { return i.Laplacian1(); }},
        {"Laplacian2", [](CImageInfo &i) { return i.Laplacian2(); }},
        {"Prewitt", [](CImageInfo &i) { return i.Prewitt(); }},
        {"Sharpening1", [](CImageInfo &i) { return i.Sharpening1(); }},
        {"Sharpening2", [](CImageInfo &i) { return i.Sharpening2(); }},
        {"Sobel", [](CImageInfo &i) { return i.Sobel(); }},
        {"Delineate", [](CImageInfo &i) { return i.Delineate(2); }},
        {"Dilate", [](CImageInfo &i) { return i.Dilate(2); }},
        {"Erode", [](CImageInfo &i) { return i.Erode(2); }},
        {"Maximum", [](CImageInfo &i) { return i.Maximum(2); }},
        {"Median", [](CImageInfo &i) { return i.Median(2); }},
        {"Minimum", [](CImageInfo &i) { return i.Minimum(2); }},
        {"Smooth", [](CImageInfo &i) { return i.Smooth(2); }},
        {"SmoothHorizontal", [](CImageInfo &i) { return i.SmoothHorizontal(2); }},
        {"SmoothVertical", [](CImageInfo &i) { return i.SmoothVertical(2); }},
        {"Thicken", [](CImageInfo &i) { return i.Thicken(2); }},
        {"Thin", [](CImageInfo &i) { return i.Thin(2); }},
        {"Emboss", [](CImageInfo &i) { return i.Emboss(QStringLiteral("South-East"), 200); }},
        {"UnsharpMask", [](CImageInfo &i) { return i.UnsharpMask(200, 10, 3); }},
        {"WatershedFilter", [](CImageInfo &i) { return i.WatershedFilter(20, 1, 1, 0, 0, 0, 1); }},
        {"WatershedFilter straight", [](CImageInfo &i) { return i.WatershedFilter(10, 1, 1, 1, 1, 1, 0); }},
        {"Convolve", [](CImageInfo &i) { return i.Convolve(3, 3, kernel, 1, 1); }},
        {"FlipX", [](CImageInfo &i) { return i.FlipX(); }},
        {"FlipY", [](CImageInfo &i) { return i.FlipY(); }},
        {"Rotate", [](CImageInfo &i) { return i.Rotate(90); }},
        {"Rotate free", [](CImageInfo &i) { return i.Rotate(30); }},
        {"Rescale", [](CImageInfo &i) { return i.Rescale(7, 3); }},
        {"Crop", [](CImageInfo &i) { return i.Crop(1, 1, 3, 2); }},
        {"HistogramEqualize", [](CImageInfo &i) { return i.HistogramEqualize(); }},
        {"MinMaxEqualize", [](CImageInfo &i) { return i.MinMaxEqualize(); }},
        {"WhiteBalance", [](CImageInfo &i) { return i.WhiteBalance(QPoint(1, 1)); }},
        {"BackgroundCorrection", [](CImageInfo &i) {
             // The image serves as its own background, through a copy so that source and target
             // are separate objects. The sizes then match for whatever image a test passes in, and
             // an empty image gets an empty background.
             CImageInfo background = i;
             return i.BackgroundCorrection(background);
         }},
    };
}

} // namespace

TEST(ImageOperationsContract, EveryOperationKeepsThePaddedLayoutAndRenewsTheStamp)
{
    // Width 5: 15 bytes of pixels in a 16-byte row.
    cv::Mat start = noise(5, 4, 5) / 2 + cv::Scalar::all(20); // no channel is 0 (white balance)
    // Each operation gets a fresh image, so a failure points to that operation and not to what an
    // earlier one left behind.
    for (const AnyOp &op : everyFilterOperation()) {
        CImageInfo image = imageOf(start);
        const std::uint64_t before = image.GetLastChanged();
        ASSERT_NE(op.run(image), 0) << op.name;
        // The stamp must grow strictly, so that a cache which compares stamps notices the change.
        EXPECT_GT(image.GetLastChanged(), before) << op.name;
        EXPECT_EQ(image.mat().type(), CV_8UC3) << op.name;
        EXPECT_EQ(image.mat().step[0], std::size_t(image.GetStride())) << op.name;
        // The previous line checks the matrix against the reported stride, this one the reported
        // stride against the current width. Both are needed for rotation, rescaling and cropping,
        // where the width changes.
        EXPECT_EQ(image.GetStride(), CImageInfo::StrideForWidth(image.GetWidth())) << op.name;
    }
}

TEST(ImageOperationsContract, FiltersThatKeepTheSizeWorkInTheImagesOwnBuffer)
{
    const cv::Mat start = noise(5, 4, 6) / 2 + cv::Scalar::all(20);
    for (const AnyOp &op : everyFilterOperation()) {
        CImageInfo image = imageOf(start);
        // Remembers the address of the first pixel. If an operation swapped in a new matrix of the
        // same size, this pointer would differ afterwards.
        const uchar *buffer = image.mat().data;
        ASSERT_NE(op.run(image), 0) << op.name;
        // Operations that change the size, such as the crop to 3 x 2 or the quarter turn to 4 x 5,
        // need another buffer and are left out of the comparison.
        if (image.mat().size() == start.size()) {
            EXPECT_EQ(image.mat().data, buffer) << op.name;
        }
    }
}

TEST(ImageOperationsContract, RowPaddingNeverReachesThePixels)
{
    // Width 7: 21 bytes of pixels in a 24-byte row, so the padding is as wide as a pixel and a
    // filter that looked past the last column would find it there.
    const cv::Mat start = noise(7, 6, 8) / 2 + cv::Scalar::all(20);
    // Writes to the bytes between the last pixel and the end of each row, which the pixel
    // accessors don't reach. The pixels themselves are the same for both fill values.
    auto withPadding = [&](uchar fill) {
        CImageInfo image = imageOf(start);
        cv::Mat &m = image.mat();
        for (int y = 0; y < m.rows; ++y)
            std::fill(m.ptr<uchar>(y) + m.cols * 3, m.ptr<uchar>(y) + m.step[0], fill);
        return image;
    };
    for (const AnyOp &op : everyFilterOperation()) {
        // Black and white padding are the two extremes, so a minimum, maximum or sum that took in
        // a padding byte would most likely differ between the two results.
        CImageInfo zero = withPadding(0);
        CImageInfo white = withPadding(255);
        ASSERT_NE(op.run(zero), 0) << op.name;
        ASSERT_NE(op.run(white), 0) << op.name;
        // The comparison covers pixels and leaves out the padding, so an operation is free to keep
        // or overwrite those bytes.
        EXPECT_TRUE(same(zero.mat(), white.mat())) << op.name;
    }
}

TEST(ImageOperationsContract, EveryOperationRefusesAnEmptyImage)
{
    for (const AnyOp &op : everyFilterOperation()) {
        // A default-constructed image has no pixels. Each operation must notice this before it
        // reads any, return 0 and leave the image empty rather than give it a size.
        CImageInfo image;
        EXPECT_EQ(op.run(image), 0) << op.name;
        EXPECT_TRUE(image.IsEmpty()) << op.name;
    }
}

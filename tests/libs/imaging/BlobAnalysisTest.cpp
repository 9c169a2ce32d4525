/*
 * Checks connected-component labelling, lookup of single blobs and object measurement against
 * independent answers: OpenCV's labelling, contours and erosion, small masks that can be counted
 * by hand, and a file of stored values. BlobLabelling takes a mask, or one bit of 16-bit plane
 * words, and gives labels, statistics and outlines; measureObjects turns such a labelling into
 * feature values. CBlobAnalyzer works from an image, a mask or plane words, must have had a
 * successful Init() before it labels, and hands out CBlob pointers that are null where there is no
 * blob. The random scenes come from fixed seeds, so a failure can be repeated.
 */
#include "libs/imaging/BlobAnalysis.h"

#include "BinaryMaskSupport.h"
#include "ObjectFeatureScene.h"
#include "TestEnvironment.h"
#include "libs/imaging/ImageInfo.h"

#include <QFile>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <vector>

using namespace masktest;

namespace {

// The number of discs follows the area: 90 x 70 gives 6300 / 150 = 42. The upper bound of
// rng.uniform is exclusive, so radii run from 0 to 4 and centres lie inside the mask, though discs
// may be cut by its edge or merge with others.
cv::Mat randomScene(int width, int height, unsigned seed)
{
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    cv::RNG rng(seed);
    for (int i = 0; i < width * height / 150; ++i)
        cv::circle(mask, {rng.uniform(0, width), rng.uniform(0, height)}, rng.uniform(0, 5), 255, -1);
    // Single pixels give the smallest objects and, where they touch a disc by a corner, places
    // where 4- and 8-connected labelling differ. One that falls on a disc changes nothing. Note
    // the order: at() takes the row first.
    for (int i = 0; i < 20; ++i)
        mask.at<uchar>(rng.uniform(0, height), rng.uniform(0, width)) = 255;
    return mask;
}

// A 24-bit image, white where the mask is set, as the bitplane buffer gives it for a plane.
CImageInfo binaryImage(const cv::Mat &mask)
{
    CImageInfo image;
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and so
    // compiles only in a void function.
    EXPECT_TRUE(image.InitImage(mask.cols, mask.rows, RGB(0, 0, 0)));
    image.mat().setTo(cv::Scalar(255, 255, 255), mask);
    return image;
}

} // namespace

TEST(BlobAnalysisTest, LabellingAgreesWithOpenCvForBothConnectivities)
{
    const cv::Mat mask = randomScene(90, 70, 3);
    for (int connectivity : {4, 8}) {
        SCOPED_TRACE(connectivity);
        BlobLabelling objects;
        // The point is where the mask's top left pixel lies. labelAt(), bounding rectangles and
        // centroids use the shifted coordinates, while the labels() matrix is still indexed from
        // 0: mask pixel (0, 0) is labelAt(10, 20) and labels().at(0, 0).
        ASSERT_TRUE(objects.label(mask, connectivity, QPoint(10, 20)));
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, connectivity, CV_32S);
        // OpenCV counts the background as label 0, so n labels are n - 1 objects. This must stop
        // the test on failure, as the count also keeps the index into the table of n entries below
        // in range.
        ASSERT_EQ(objects.count(), n - 1);
        // The same objects; ours are numbered in raster order of their first pixels (OpenCV's
        // 8-connected labelling numbers them by 2 x 2 blocks).
        std::vector<int> theirs(std::size_t(n), -1);
        std::vector<int> firstSeen;
        for (int y = 0; y < mask.rows; ++y)
            for (int x = 0; x < mask.cols; ++x) {
                const int ours = objects.labelAt(x + 10, y + 20);
                ASSERT_EQ(ours, objects.labels().at<int>(y, x));
                // Both labellings must call the same pixels background. Every OpenCV object is
                // then met by one of ours, and with equal counts the mapping checked below has to
                // be one to one.
                ASSERT_EQ(ours == 0, labels.at<int>(y, x) == 0);
                if (!ours)
                    continue;
                // Entry k holds the OpenCV label met at the first pixel of our object k, and -1
                // until then. It is a reference, so the assignment below fills the table.
                int &match = theirs[std::size_t(ours)];
                if (match < 0) {
                    match = labels.at<int>(y, x);
                    firstSeen.push_back(ours);
                }
                ASSERT_EQ(match, labels.at<int>(y, x)) << "one of ours is one of theirs";
            }
        std::vector<int> rasterOrder(firstSeen.size());
        std::iota(rasterOrder.begin(), rasterOrder.end(), 1);
        // The labels as first met in the scan must read 1, 2, 3 and so on, without a gap or a
        // swap.
        EXPECT_EQ(firstSeen, rasterOrder);
        for (const BlobStats &s : objects.stats()) {
            const int t = theirs[std::size_t(s.label)];
            EXPECT_EQ(s.pixelCount, stats.at<int>(t, cv::CC_STAT_AREA));
            EXPECT_EQ(s.boundingRect, QRect(stats.at<int>(t, cv::CC_STAT_LEFT) + 10,
                                            stats.at<int>(t, cv::CC_STAT_TOP) + 20,
                                            stats.at<int>(t, cv::CC_STAT_WIDTH),
                                            stats.at<int>(t, cv::CC_STAT_HEIGHT)));
            // A centroid is a mean of pixel coordinates, hence a fraction. Adding the offset
            // before or after the division may round differently, so the comparison has a small
            // tolerance where the rectangles need none.
            EXPECT_NEAR(s.centroid.x(), centroids.at<double>(t, 0) + 10, 1e-9);
            EXPECT_NEAR(s.centroid.y(), centroids.at<double>(t, 1) + 20, 1e-9);
        }
        EXPECT_EQ(objects.labelAt(5, 7), 0) << "outside the labelled area";
    }
    BlobLabelling refused;
    // A connectivity other than 4 or 8 and a mask that is not 8-bit are refused. An empty mask is
    // no error: it is labelled successfully and has no objects.
    EXPECT_FALSE(refused.label(mask, 6));
    EXPECT_FALSE(refused.label(cv::Mat(4, 4, CV_16UC1), 8));
    EXPECT_TRUE(refused.label(cv::Mat(), 8));
    EXPECT_EQ(refused.count(), 0);
}

TEST(BlobAnalysisTest, PlaneWordsLabelAsTheirMaskDoes)
{
    // With a width of 77 the second 64-pixel word holds just 13 pixels, so a mistake at the end of
    // a partly filled word would show.
    const cv::Mat mask = randomScene(77, 41, 9); // rows of two 64-pixel words
    const std::uint16_t bit = 0x0400;
    // The filler 0x0101 does not contain the bit 0x0400, so a labelling that tested for any
    // non-zero word would see the whole buffer as one object. The 77 x 41 mask lies at (1, 2) in
    // 80 x 45 words, which leaves one column on its left, two on its right and two rows above and
    // below.
    std::vector<std::uint16_t> words(std::size_t(80) * 45, 0x0101); // other bits set, and a margin
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            if (mask.at<uchar>(y, x))
                words[std::size_t(y + 2) * 80 + std::size_t(x + 1)] |= bit;
    BlobLabelling fromMask, fromWords;
    ASSERT_TRUE(fromMask.label(mask, 8, QPoint(1, 2)));
    // The pointer is to the mask's first pixel, 2 rows and 1 column in: word 161. The stride of 80
    // counts words, not bytes, and is larger than the width, so rows must be stepped by the
    // stride.
    ASSERT_TRUE(fromWords.labelWords(words.data() + 2 * 80 + 1, 80, mask.cols, mask.rows, bit, 8, QPoint(1, 2)));
    ASSERT_EQ(fromWords.count(), fromMask.count());
    EXPECT_EQ(differingPixels(fromWords.labels(), fromMask.labels()), 0);
    ASSERT_EQ(fromWords.runs().size(), fromMask.runs().size());
}

TEST(BlobAnalysisTest, OutlinesAreTheBordersOpenCvFollows)
{
    // Objects of every shape, islands in holes among them; each outline is the outer border
    // findContours gives (its outer borders are the top level of the two-level hierarchy).
    cv::Mat mask = randomScene(120, 90, 21);
    // The order of drawing matters: the disc is cleared first, then a ring, a block, a hole in the
    // block and a pixel in that hole are drawn. This nests three objects around (60, 45), each
    // inside a hole of the one before.
    cv::circle(mask, {60, 45}, 30, 0, -1);
    cv::circle(mask, {60, 45}, 30, 255, 3);
    cv::rectangle(mask, {50, 35}, {70, 55}, 255, -1);
    cv::rectangle(mask, {55, 40}, {65, 50}, 0, -1);
    mask.at<uchar>(45, 60) = 255;
    BlobLabelling objects;
    ASSERT_TRUE(objects.label(mask, 8, QPoint(3, 4)));
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // The offset equals the origin given to label(), so both sets of points share coordinates and
    // a contour point can go straight to labelAt(). CHAIN_APPROX_SIMPLE keeps just the end points
    // of straight stretches, so outline() has to drop the points between them too.
    cv::findContours(mask.clone(), contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE, cv::Point(3, 4));
    int outer = 0;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] >= 0)
            continue; // a hole
        ++outer;
        const int label = objects.labelAt(contours[i].front().x, contours[i].front().y);
        ASSERT_GT(label, 0);
        std::vector<cv::Point> ours;
        for (const QPoint &p : objects.outline(label))
            ours.emplace_back(p.x(), p.y());
        // Whole vectors are compared, so the starting point and the direction of travel must agree
        // as well as the set of points.
        EXPECT_EQ(ours, contours[i]) << "object " << label;
    }
    EXPECT_EQ(outer, objects.count());
    // Label 0 is the background and count() + 1 is one past the last object; both give an empty
    // outline.
    EXPECT_TRUE(objects.outline(0).empty());
    EXPECT_TRUE(objects.outline(objects.count() + 1).empty());
}

// The mask has three pieces that touch at corners alone: a pixel, a pixel and a pair side by side.
// Type 1 joins across corners and finds one blob; type 0 needs a shared side and finds three.
TEST(BlobAnalysisTest, ConnectivityTypeOneIsEightConnectedAndZeroFourConnected)
{
    const cv::Mat mask = maskFrom({
        "#...",
        ".#..",
        "..##",
    });
    const CImageInfo image = binaryImage(mask);
    for (auto [type, blobs] : {std::pair{1, 1}, {0, 3}}) {
        CBlobAnalyzer analyzer(&image);
        ASSERT_EQ(analyzer.Init(), 1);
        EXPECT_EQ(analyzer.LabelImageAndCreateBlobs(type), blobs);
        EXPECT_EQ(analyzer.GetBlobCount(), blobs);
    }
    CBlobAnalyzer analyzer(&image);
    // -1 tells a refused call from a count of blobs. It is given both before Init() and, after it,
    // for a connectivity type other than 0 and 1.
    EXPECT_EQ(analyzer.LabelImageAndCreateBlobs(1), -1) << "labelled before Init";
    analyzer.Init();
    EXPECT_EQ(analyzer.LabelImageAndCreateBlobs(2), -1);
}

// The point overload looks up the pixel's label, the index overload counts from 0. In raster order
// the block is label 1, the run of three label 2 and the lone pixel label 3, so index i holds
// label i + 1.
TEST(BlobAnalysisTest, BlobsAreFoundByPointAndByIndex)
{
    const cv::Mat mask = maskFrom({
        "##......",
        "##...###",
        "........",
        "...#....",
    });
    const CImageInfo image = binaryImage(mask);
    CBlobAnalyzer analyzer(&image);
    ASSERT_EQ(analyzer.Init(), 1);
    ASSERT_EQ(analyzer.LabelImageAndCreateBlobs(1), 3);
    const CBlob *block = analyzer.GetBlob(QPoint(1, 1));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetPixelCount(), 4);
    EXPECT_EQ(block->GetBoundingRect(), QRect(0, 0, 2, 2));
    EXPECT_EQ(analyzer.GetBlob(QPoint(6, 1))->GetPixelCount(), 3);
    EXPECT_EQ(analyzer.GetBlob(QPoint(2, 2)), nullptr) << "unset pixel";
    EXPECT_EQ(analyzer.GetBlob(QPoint(-1, 0)), nullptr);
    // The mask is 8 wide, so x = 8 is the first column beyond it.
    EXPECT_EQ(analyzer.GetBlob(QPoint(8, 0)), nullptr);
    for (int i = 0; i < analyzer.GetBlobCount(); ++i)
        EXPECT_EQ(analyzer.GetBlob(i)->GetLabel(), i + 1);
    EXPECT_EQ(analyzer.GetBlob(3), nullptr);
    EXPECT_EQ(analyzer.GetBlob(-1), nullptr);
}

TEST(BlobAnalysisTest, PixelsAndEdgePixelsComeInRasterOrder)
{
    const cv::Mat mask = maskFrom({
        ".....",
        ".###.",
        ".###.",
        ".###.",
        "##...",
    });
    const CImageInfo image = binaryImage(mask);
    CBlobAnalyzer analyzer(&image);
    analyzer.Init();
    ASSERT_EQ(analyzer.LabelImageAndCreateBlobs(1), 1);
    const CBlob *blob = analyzer.GetBlob(0);
    std::vector<QPoint> pixels, edges;
    blob->CopyPixels(pixels);
    blob->CopyEdgePixels(edges);
    // Nine pixels of the square and two in the bottom row. The last in raster order is (1, 4), the
    // right one of that pair.
    ASSERT_EQ(pixels.size(), 11u);
    EXPECT_EQ(pixels.front(), QPoint(1, 1));
    EXPECT_EQ(pixels.back(), QPoint(1, 4));
    // Raster order compares y before x; the pairs are built that way round.
    EXPECT_TRUE(std::is_sorted(pixels.begin(), pixels.end(), [](QPoint a, QPoint b) {
        return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x());
    }));
    // Every pixel but the centre of the square touches the outside; the image edge counts too.
    EXPECT_EQ(blob->GetEdgePixelCount(), 10);
    EXPECT_EQ(edges.size(), 10u);
    EXPECT_EQ(std::count(edges.begin(), edges.end(), QPoint(2, 2)), 0);
    // The pixel (0, 4) lies in the bottom left corner of the image and must be listed once, though
    // it has more than one side on the outside.
    EXPECT_EQ(std::count(edges.begin(), edges.end(), QPoint(0, 4)), 1);
}

TEST(BlobAnalysisTest, AnyNonBlackPixelIsSetAndARectangleLimitsTheAnalysis)
{
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(8, 4, RGB(0, 0, 0)));
    // Channels are in the order blue, green, red. A red of 1 would round to 0 in a conversion to
    // grey (weight 0.299), so the analyzer has to look at each channel and not at a grey value.
    image.mat().at<cv::Vec3b>(1, 1) = cv::Vec3b(0, 0, 1); // barely red
    image.mat().at<cv::Vec3b>(1, 6) = cv::Vec3b(9, 0, 0);
    image.mat()(cv::Rect(3, 2, 2, 2)).setTo(cv::Scalar(255, 255, 255));
    {
        CBlobAnalyzer all(&image);
        ASSERT_EQ(all.Init(), 1);
        EXPECT_EQ(all.LabelImageAndCreateBlobs(1), 3);
    }
    // Columns 3 to 7, all rows. This drops the pixel at (1, 1) and leaves two of the three blobs.
    const QRect right(3, 0, 5, 4);
    CBlobAnalyzer part(&image, &right);
    ASSERT_EQ(part.Init(), 1);
    ASSERT_EQ(part.LabelImageAndCreateBlobs(1), 2);
    EXPECT_EQ(part.GetBlob(QPoint(1, 1)), nullptr) << "outside the rectangle";
    const CBlob *square = part.GetBlob(QPoint(4, 3));
    ASSERT_NE(square, nullptr);
    // Results stay in the coordinates of the image. Relative to the rectangle the square would
    // start at (0, 2).
    EXPECT_EQ(square->GetBoundingRect(), QRect(3, 2, 2, 2));
    std::vector<QPoint> pixels;
    square->CopyPixels(pixels);
    EXPECT_EQ(pixels.front(), QPoint(3, 2));

    CBlobAnalyzer none(nullptr);
    // Init() reports with 0 that there is nothing to analyse: no image, an image without pixels,
    // or a rectangle wholly off the image.
    EXPECT_EQ(none.Init(), 0);
    CImageInfo empty;
    CBlobAnalyzer blank(&empty);
    EXPECT_EQ(blank.Init(), 0);
    const QRect outside(20, 20, 4, 4);
    CBlobAnalyzer missed(&image, &outside);
    EXPECT_EQ(missed.Init(), 0);
}

TEST(BlobAnalysisTest, FillingInsideAFourConnectedOutlineFindsOnlyTheEnclosedPixels)
{
    // The area tool's outlines are 4-connected staircases; the fill tool analyses the inverted
    // image, so the region under a click must not leak through the diagonal steps.
    const cv::Mat outline = maskFrom({
        "..........",
        "...####...",
        "..##..##..",
        ".##....##.",
        ".#......#.",
        ".##....##.",
        "..##..##..",
        "...####...",
        "..........",
    });
    CImageInfo image = binaryImage(outline);
    // Black and white change places, so the outline becomes background and the areas on both sides
    // of it become blobs.
    cv::bitwise_not(image.mat(), image.mat());
    CBlobAnalyzer analyzer(&image);
    ASSERT_EQ(analyzer.Init(), 1);
    // Type 1 is the harder case, as an 8-connected region passes between pixels that touch by a
    // corner. The outline stops it because its own steps share sides.
    analyzer.LabelImageAndCreateBlobs(1);
    const CBlob *inside = analyzer.GetBlob(QPoint(4, 4));
    ASSERT_NE(inside, nullptr);
    cv::Mat filled = outline.clone();
    cv::floodFill(filled, cv::Point(4, 4), 255, nullptr, 0, 0, 8);
    // The flood fill turns the enclosed zeros of the copy to 255, so the growth in set pixels is
    // the size of the inside: 44 - 26 = 18 here.
    EXPECT_EQ(inside->GetPixelCount(), cv::countNonZero(filled) - cv::countNonZero(outline));
    EXPECT_EQ(analyzer.GetBlob(QPoint(3, 1)), nullptr) << "a click on the outline fills nothing";
    EXPECT_NE(analyzer.GetBlob(QPoint(0, 0)), inside);
}

TEST(BlobAnalysisTest, AnalyzerAlsoTakesAMask)
{
    const cv::Mat mask = randomScene(40, 30, 8);
    CBlobAnalyzer analyzer(mask);
    ASSERT_EQ(analyzer.Init(), 1);
    cv::Mat labels;
    EXPECT_EQ(analyzer.LabelImageAndCreateBlobs(1), cv::connectedComponents(mask, labels, 8) - 1);
    // The constructor cannot return a failure, so an unsuitable pixel type shows at Init().
    CBlobAnalyzer wrongType(cv::Mat(3, 3, CV_32FC1, cv::Scalar(1)));
    EXPECT_EQ(wrongType.Init(), 0);
}

TEST(BlobAnalysisTest, ObjectMeasurementsTakeIntensitiesFromTheImage)
{
    const cv::Mat mask = maskFrom({
        "##...",
        "##...",
        "....#",
    });
    cv::Mat image(3, 5, CV_8UC3, cv::Scalar(0, 0, 0));
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 30);
    image.at<cv::Vec3b>(1, 1) = cv::Vec3b(50, 60, 70);
    BlobLabelling objects;
    ASSERT_TRUE(objects.label(mask, 8));
    // The wanted features are a set of bits. Perimeter is left out on purpose: a feature that was
    // not asked for must come out as NaN, not as 0, which could be taken for a measured value.
    const std::uint32_t wanted = featureBit(ObjectFeature::Intensity) | featureBit(ObjectFeature::RedIntensity)
                                 | featureBit(ObjectFeature::BlueIntensity) | featureBit(ObjectFeature::Area);
    const std::vector<ObjectMeasurement> m = measureObjects(objects, wanted, BlobCalibration{}, &image);
    ASSERT_EQ(m.size(), 2u);
    // The means run over all four pixels of the object, the two black ones included: red is 100 /
    // 4 = 25 and blue 60 / 4 = 15. Intensity averages the three channels as well, 240 / 12 = 20.
    EXPECT_DOUBLE_EQ(m[0].value(ObjectFeature::RedIntensity), (30 + 70) / 4.0);
    EXPECT_DOUBLE_EQ(m[0].value(ObjectFeature::BlueIntensity), (10 + 50) / 4.0);
    EXPECT_DOUBLE_EQ(m[0].value(ObjectFeature::Intensity), (10 + 20 + 30 + 50 + 60 + 70) / 12.0);
    EXPECT_DOUBLE_EQ(m[1].value(ObjectFeature::Intensity), 0.0);
    EXPECT_TRUE(std::isnan(m[0].value(ObjectFeature::Perimeter)));
    EXPECT_TRUE(m[0].touchesTop && m[0].touchesLeft && !m[0].touchesRight && !m[0].touchesBottom);
    EXPECT_TRUE(m[1].touchesRight && m[1].touchesBottom);

    // A disc's shape factors come out near those of a circle.
    cv::Mat disc(61, 61, CV_8UC1, cv::Scalar(0));
    cv::circle(disc, {30, 30}, 25, 255, -1);
    BlobLabelling round;
    round.label(disc, 8);
    // No image is given, so the checks below keep to features of shape. The element is copied out
    // because the returned vector is gone at the end of the statement.
    const ObjectMeasurement d = measureObjects(round, AllObjectFeatures, BlobCalibration{}, nullptr)[0];
    // The perimeter estimate adds a pixel's square outline to the outline through the pixel
    // centres: exact for rectangles, lines and single pixels, a little long (within 2 %) for discs.
    EXPECT_NEAR(d.value(ObjectFeature::Perimeter), 2 * M_PI * 25, 0.02 * 2 * M_PI * 25);
    EXPECT_NEAR(d.value(ObjectFeature::Compactness), 1.0, 0.05);
    EXPECT_NEAR(d.value(ObjectFeature::AspectRatio), 1.0, 0.05);
    EXPECT_NEAR(d.value(ObjectFeature::Roughness), 1.0, 0.05);
    EXPECT_NEAR(d.value(ObjectFeature::Sphericity), 1.0, 0.05);
    EXPECT_NEAR(d.value(ObjectFeature::CircularDiameter), 50.0, 0.5);
    // A convex outline is pi times its mean width long. The tolerance of 1e-9 asks that the two
    // features keep this relation to each other, not merely that both come near the circle's.
    EXPECT_NEAR(d.value(ObjectFeature::ConvexPerimeter), M_PI * d.value(ObjectFeature::AverageFeret), 1e-9);
    // Too compact for a ribbon: length and width are the side of the square of the same area.
    EXPECT_NEAR(d.value(ObjectFeature::StringLength), std::sqrt(d.value(ObjectFeature::Area)), 1e-9);
    EXPECT_NEAR(d.value(ObjectFeature::StringWidth), std::sqrt(d.value(ObjectFeature::Area)), 1e-9);
    // A thin bar is a ribbon as long and as wide as itself.
    cv::Mat bar(10, 60, CV_8UC1, cv::Scalar(0));
    // Fifty pixels by two, clear of the image edge.
    bar(cv::Rect(5, 4, 50, 2)).setTo(255);
    BlobLabelling ribbon;
    ribbon.label(bar, 8);
    const ObjectMeasurement b = measureObjects(ribbon, AllObjectFeatures, BlobCalibration{}, nullptr)[0];
    EXPECT_NEAR(b.value(ObjectFeature::StringLength), 50.0, 5.0);
    EXPECT_NEAR(b.value(ObjectFeature::StringWidth), 2.0, 0.3);
}

// Angles are anticlockwise as seen on screen, while y grows downwards. The line from (5, 35) to
// (35, 5) therefore has a falling y but rises to the right, and is 45 degrees, not 135.
TEST(BlobAnalysisTest, OrientationFollowsTheLongAxisAnticlockwise)
{
    struct Case
    {
        cv::Point from, to;
        double degrees;
    } cases[] = {
        {{5, 20}, {35, 20}, 0.0},
        {{20, 5}, {20, 35}, 90.0},
        {{5, 35}, {35, 5}, 45.0},  // rising to the right on screen
        {{5, 5}, {35, 35}, 135.0},
    };
    for (const Case &c : cases) {
        cv::Mat mask(41, 41, CV_8UC1, cv::Scalar(0));
        cv::line(mask, c.from, c.to, 255, 3);
        BlobLabelling objects;
        objects.label(mask, 8);
        const ObjectMeasurement m = measureObjects(objects, featureBit(ObjectFeature::Orientation), {}, nullptr)[0];
        // The difference does not wrap at 180, so a level line must come out near 0 and not near
        // 180, though both name the same axis.
        EXPECT_NEAR(m.value(ObjectFeature::Orientation), c.degrees, 1.0) << c.degrees;
    }
}

// A unit that is not a known length, "pixels" and the empty text among them, gives 0, which a
// caller has to test before it multiplies or divides by it. One thou is a thousandth of an inch,
// 25.4 / 1000 = 0.0254.
TEST(BlobAnalysisTest, LengthUnitsTurnIntoMillimetres)
{
    struct Case
    {
        const char *unit;
        double mm;
    } cases[] = {{"um", 1e-3}, {"µm", 1e-3}, {"UM", 1e-3}, {"nm", 1e-6}, {"mm", 1.0}, {"cm", 10.0},
                 {"m", 1000.0}, {"inch", 25.4}, {"thou", 0.0254}, {"pixels", 0.0}, {"", 0.0}, {"furlong", 0.0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(millimetresPerUnit(QString::fromUtf8(c.unit)), c.mm) << c.unit;
}

// A blob found from a point in a bitplane, with only its bounding box labelled, is the one OpenCV's
// labelling of the whole plane gives: the same pixels in raster order and the same edge pixels (those
// with a 4-neighbour outside the blob, by OpenCV's erosion with a cross). For set pixels and for
// clear ones (the fill tool's regions), both connectivities, every 7th pixel of a plane whose other
// bits are noise.
TEST(BlobAnalysisTest, ABlobFoundFromAPointIsTheBlobOfTheWholePlanesLabelling)
{
    const cv::Mat scene = randomScene(120, 90, 11);
    constexpr std::uint16_t Bit = 0x0020;
    std::vector<std::uint16_t> words(std::size_t(scene.total()));
    cv::RNG rng(4);
    for (int y = 0; y < scene.rows; ++y)
        for (int x = 0; x < scene.cols; ++x)
            words[std::size_t(y) * std::size_t(scene.cols) + std::size_t(x)] =
                std::uint16_t((rng.next() & ~Bit) | (scene.at<uchar>(y, x) ? Bit : 0));
    const auto raster = [](QPoint a, QPoint b) { return std::make_pair(a.y(), a.x()) < std::make_pair(b.y(), b.x()); };
    for (bool set : {true, false}) {
        // The scene holds just 0 and 255, so 255 - scene swaps them and the pixels looked for are
        // non-zero in the mask in both cases.
        cv::Mat mask = set ? scene.clone() : 255 - scene;
        for (int connectivity : {8, 4}) {
            SCOPED_TRACE(testing::Message() << (set ? "set" : "clear") << " pixels, " << connectivity << "-connected");
            cv::Mat labels, stats, centroids;
            cv::connectedComponentsWithStats(mask, labels, stats, centroids, connectivity, CV_32S);
            // The last argument says whether pixels with the bit set or with it clear make up the
            // blobs. Init() is the one call needed before FindBlob(); nothing is labelled
            // beforehand.
            CBlobAnalyzer analyzer(words.data(), std::size_t(scene.cols), scene.cols, scene.rows, Bit, set);
            ASSERT_EQ(analyzer.Init(), 1);
            // Expected pixel lists by OpenCV label. Many seeds fall in the same object, and
            // building its lists scans the whole plane, so it is done once for each object.
            std::map<int, std::pair<std::vector<QPoint>, std::vector<QPoint>>> theirs; // pixels, edge
            int compared = 0;
            // 120 leaves a remainder of 1 when divided by 7, so the seeds move one column to the
            // left from row to row instead of testing the same columns each time.
            for (int i = 0; i < scene.rows * scene.cols; i += 7) {
                const QPoint seed(i % scene.cols, i / scene.cols);
                const CBlob *blob = analyzer.FindBlob(seed, connectivity == 8 ? 1 : 0);
                const int label = labels.at<int>(seed.y(), seed.x());
                // A seed whose own pixel is not in the wanted state has no blob, even when it lies
                // next to one.
                if (!mask.at<uchar>(seed.y(), seed.x())) {
                    ASSERT_EQ(blob, nullptr) << seed.x() << "," << seed.y();
                    continue;
                }
                ASSERT_NE(blob, nullptr) << seed.x() << "," << seed.y();
                auto known = theirs.find(label);
                if (known == theirs.end()) {
                    const cv::Mat object = labels == label;
                    cv::Mat inner;
                    // The border must be given as a constant 0. By default erosion treats the
                    // surroundings as not limiting the object, and pixels on the image edge would
                    // then count as inner ones.
                    cv::erode(object, inner, cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}), {-1, -1}, 1,
                              cv::BORDER_CONSTANT, 0);
                    std::pair<std::vector<QPoint>, std::vector<QPoint>> found;
                    for (int y = 0; y < scene.rows; ++y)
                        for (int x = 0; x < scene.cols; ++x)
                            if (object.at<uchar>(y, x)) {
                                found.first.emplace_back(x, y);
                                // What the erosion with a cross removed has a side neighbour
                                // outside the object, so it belongs to the edge. Filling both
                                // lists in one scan puts both in raster order.
                                if (!inner.at<uchar>(y, x))
                                    found.second.emplace_back(x, y);
                            }
                    known = theirs.emplace(label, std::move(found)).first;
                }
                const auto &[theirPixels, theirEdge] = known->second;
                std::vector<QPoint> pixels, edge;
                blob->CopyPixels(pixels);
                blob->CopyEdgePixels(edge);
                ASSERT_TRUE(std::is_sorted(pixels.begin(), pixels.end(), raster));
                ASSERT_EQ(pixels, theirPixels) << seed.x() << "," << seed.y();
                ASSERT_EQ(edge, theirEdge) << seed.x() << "," << seed.y();
                ASSERT_EQ(blob->GetBoundingRect(),
                          QRect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                                stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT)));
                ASSERT_EQ(blob->GetPixelCount(), stats.at<int>(label, cv::CC_STAT_AREA));
                ++compared;
            }
            // Guards against a test that passes because nearly all seeds missed.
            EXPECT_GT(compared, 50);
        }
    }
    CBlobAnalyzer outside(words.data(), std::size_t(scene.cols), scene.cols, scene.rows, Bit);
    ASSERT_EQ(outside.Init(), 1);
    EXPECT_EQ(outside.FindBlob(QPoint(-1, 3), 1), nullptr);
    // Columns run from 0 to cols - 1, so this is the first point off the right side.
    EXPECT_EQ(outside.FindBlob(QPoint(scene.cols, 3), 1), nullptr);
}

// Every feature of every object of a scene of discs, ellipses, lines, rectangles and specks (on
// pixels of half by a quarter of a micrometre) is, to the last bit, the value stored in
// tests/data/imaging/object-features: the values the measurement gave before its faster road (the
// runs counted first, the thin chords with fewer bit counts, the hull from its corners only).
TEST(BlobAnalysisTest, EveryObjectFeatureOfASceneIsTheStoredValue)
{
    QFile file(testenv::fixture(QStringLiteral("imaging/object-features/features.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Without SkipEmptyParts a newline at the end of the file would add an empty line and upset
    // the count of lines below.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());

    const objectfeaturescene::Scene scene = objectfeaturescene::make();
    BlobLabelling objects;
    ASSERT_TRUE(objects.label(scene.mask, 8));
    const std::vector<ObjectMeasurement> measured =
        measureObjects(objects, AllObjectFeatures, scene.calibration, &scene.image);
    // The first line is the number of objects, compared as text; one line for each object follows,
    // in the order of their labels.
    ASSERT_EQ(QString::number(measured.size()), lines.front());
    ASSERT_EQ(int(measured.size()) + 1, lines.size());
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const QStringList fields = lines[int(i) + 1].split(QLatin1Char(' '));
        // A line is the label, the pixel count and then one value for each feature, so feature f
        // stands in field 2 + f.
        ASSERT_EQ(fields.size(), 2 + ObjectFeatureCount);
        const ObjectMeasurement &m = measured[i];
        SCOPED_TRACE(m.label);
        EXPECT_EQ(m.label, fields[0].toInt());
        EXPECT_EQ(m.pixelCount, fields[1].toInt());
        for (int f = 0; f < ObjectFeatureCount; ++f) {
            // Hexadecimal, every bit of the double; "nan" where a feature has no value.
            const double stored = std::strtod(fields[2 + f].toLatin1().constData(), nullptr);
            const double value = m.values[std::size_t(f)];
            // NaN is not equal even to itself, so a missing value needs its own check. The others
            // are compared with EXPECT_EQ and no tolerance, as a change in the order of additions
            // is already enough to alter the last bits.
            if (std::isnan(stored))
                EXPECT_TRUE(std::isnan(value)) << "feature " << f;
            else
                EXPECT_EQ(value, stored) << "feature " << f;
        }
    }
}

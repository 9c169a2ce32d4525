/*
 * Checks the bitplane operators, which work on images of 16-bit words where each bit is a binary
 * plane of its own. Tests draw planes as text or as seeded random scenes, run operations through
 * runOn, which copies the words in and out again, and compare planes with pictures worked by hand,
 * with OpenCV or with a stored skeleton. A table of operations feeds the tests of rules they
 * share: which planes and words may change, how regions act and what is refused. Later tests take
 * the operations one by one and end with the measurements.
 */
#include "libs/imaging/BitplaneOperators.h"

#include "BinaryMaskSupport.h"
#include "TestEnvironment.h"
#include "libs/imaging/ImageInfo.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

using namespace masktest;

namespace {

// Runs one operation on the planes (in place) with an optional region and calibration.
int runOn(Planes &planes, const std::function<int(CBitplaneOperators &)> &operation,
          const QRect *roi = nullptr, double pixelWidth = 1.0, double pixelHeight = 1.0,
          const QString &unit = QString())
{
    // Each call makes a fresh operator, so no region, calibration or held data carries over from
    // one run to the next. Without a region the operator works on the whole image.
    CBitplaneOperators ops;
    // EXPECT is used here because the ASSERT macros need a function that returns nothing, and this
    // one hands back the operation's result.
    EXPECT_TRUE(ops.SetBitplaneData(planes.width, planes.height, planes.words.data()));
    if (roi)
        ops.SetROI(*roi);
    EXPECT_TRUE(ops.SetCalibration(pixelWidth, pixelHeight, unit));
    const int result = operation(ops);
    // The words are copied back even when the operation refused, so that a caller can check that a
    // refusal changed nothing.
    EXPECT_TRUE(ops.GetBitplaneData(planes.width, planes.height, planes.words.data()));
    return result;
}

// A plane with objects of many kinds: discs that touch, a ring, lines, single pixels, objects on
// every edge.
// The draws are named one by one, in the order the scenes (and the stored values made from them)
// were first drawn in: arguments of one call are evaluated in an order the compiler chooses.
cv::Mat objectScene(int width, int height, unsigned seed)
{
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    cv::RNG rng(seed);
    // One disc for every 200 pixels, so they overlap in places: 97 x 83 pixels get 40 discs, 7 x 7
    // get none. The upper bound of uniform is exclusive, which makes the radii 1 to 5.
    for (int i = 0; i < width * height / 200; ++i) {
        const int radius = rng.uniform(1, 6);
        const int x = rng.uniform(0, width);
        const int y = rng.uniform(0, height);
        cv::circle(mask, {x, y}, radius, 255, -1);
    }
    cv::circle(mask, {width / 2, height / 2}, std::min(width, height) / 4, 255, 2);
    cv::line(mask, {0, height / 3}, {width / 3, height / 3}, 255, 1);
    // In a narrow image the far end may lie outside, at x = -1 for a width of 7. OpenCV clips the
    // line to the mask.
    cv::line(mask, {width - 1, 0}, {width - 8, height - 1}, 255, 1);
    for (int i = 0; i < 12; ++i) {
        const int x = rng.uniform(0, width);
        const int y = rng.uniform(0, height);
        mask.at<uchar>(y, x) = 255;
    }
    return mask;
}

// OpenCV's erosion or dilation with the kernel shape of the same number, neutral image border.
cv::Mat cvKernel(int kernel, int rowParity)
{
    // The row parity matters to shape 1 alone, the hexagon on shifted rows; the other shapes are
    // the same on every row. Erosion and dilation called without a border value let pixels outside
    // the image have no effect, which is the neutral border.
    switch (kernel) {
    case 0:
        return cv::Mat::ones(3, 3, CV_8UC1);
    case 1: {
        cv::Mat k = cv::Mat::ones(3, 3, CV_8UC1);
        // On an even row the right-hand corners are dropped, so the upper and lower pairs lean
        // left; on an odd row they lean right.
        const int off = rowParity ? 0 : 2; // the unused corner column of the upper and lower rows
        k.at<uchar>(0, off) = 0;
        k.at<uchar>(2, off) = 0;
        return k;
    }
    case 2: {
        cv::Mat k = cv::Mat::ones(5, 5, CV_8UC1);
        for (int y : {0, 4})
            for (int x : {0, 4})
                k.at<uchar>(y, x) = 0;
        return k;
    }
    case 3:
        return cv::getStructuringElement(cv::MORPH_CROSS, {3, 3});
    case 4:
        return cv::Mat::ones(1, 3, CV_8UC1);
    default:
        return cv::Mat::ones(3, 1, CV_8UC1);
    }
}

cv::Mat cvMorph(const cv::Mat &mask, int kernel, bool erode, int cycles)
{
    // OpenCV takes one kernel for the whole image, while the hexagon changes from row to row. Each
    // cycle therefore works out the whole image for both parities and then takes the even rows
    // from one result and the odd rows from the other.
    cv::Mat current = mask.clone();
    for (int i = 0; i < cycles; ++i) {
        cv::Mat even, odd;
        // Both passes read the same current image and write to images of their own. Writing rows
        // back before the second pass would let it see pixels of the cycle it is still working
        // out.
        auto apply = [&](const cv::Mat &k, cv::Mat &out) {
            if (erode)
                cv::erode(current, out, k);
            else
                cv::dilate(current, out, k);
        };
        apply(cvKernel(kernel, 0), even);
        apply(cvKernel(kernel, 1), odd);
        for (int y = 0; y < current.rows; ++y)
            ((y & 1) ? odd : even).row(y).copyTo(current.row(y));
    }
    return current;
}

int objectCount(const cv::Mat &mask, int connectivity = 8)
{
    cv::Mat labels;
    // OpenCV counts the background as label 0, so one is taken off; an empty mask gives 0.
    return cv::connectedComponents(mask, labels, connectivity) - 1;
}

int holeCount(const cv::Mat &mask)
{
    // 4-connected background areas that do not reach the edge.
    cv::Mat padded;
    // The added border of one clear pixel joins the background areas that reach an edge into a
    // single one.
    cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, 0);
    cv::Mat labels;
    // Two labels are no holes: label 0, which here stands for the set pixels, and the joined outer
    // background. A single ring gives the labels 0, outside and inside, so 3 - 2 = 1 hole.
    return cv::connectedComponents(padded == 0, labels, 4) - 2;
}

cv::Mat neighbourhood(const cv::Mat &mask, int x, int y)
{
    // Places beyond the mask stay 0, so a pixel on the edge is treated as if background lay around
    // the image.
    cv::Mat patch(3, 3, CV_8UC1, cv::Scalar(0));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && x + dx < mask.cols && y + dy < mask.rows)
                patch.at<uchar>(dy + 1, dx + 1) = mask.at<uchar>(y + dy, x + dx);
    return patch;
}

int neighbourCount(const cv::Mat &mask, int x, int y)
{
    // The patch includes the pixel itself, which is taken off again when it is set. The result
    // runs from 0 to 8.
    return cv::countNonZero(neighbourhood(mask, x, y)) - (mask.at<uchar>(y, x) ? 1 : 0);
}

// Clearing the pixel keeps the topology when its set neighbours form one 8-connected group and its
// background neighbours one 4-connected group that reaches its sides.
bool isSimple(const cv::Mat &mask, int x, int y)
{
    cv::Mat patch = neighbourhood(mask, x, y);
    // With the centre cleared, the groups are those the neighbours form without its help. In the
    // middle of a straight line the two neighbours fall into two groups, so that pixel holds the
    // line together.
    patch.at<uchar>(1, 1) = 0;
    cv::Mat labels;
    const int groups = cv::connectedComponents(patch, labels, 8) - 1;
    patch.at<uchar>(1, 1) = 255; // the centre must not join background neighbours
    cv::Mat background;
    cv::connectedComponents(patch == 0, background, 4);
    // Background that touches the pixel at a corner alone is not 4-connected to it, so just the
    // four sides are looked at. No clear side means clearing would open a hole; two different
    // labels mean it would join two background areas.
    std::set<int> sides;
    for (auto [cx, cy] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}})
        if (!patch.at<uchar>(cy, cx))
            sides.insert(background.at<int>(cy, cx));
    // Exactly one group is asked for, not at most one: a single pixel without neighbours has none,
    // and clearing it would lose an object.
    return groups == 1 && sides.size() == 1;
}

constexpr int A = 3; // source plane of the table below
constexpr int B = 7; // destination plane
constexpr int C = 5; // second or intersecting plane

// One row of the table of operations. The flags tell the shared tests which plane numbers the call
// really passes on, and so which planes may change and which arguments can be given wrongly.
struct OperationCase
{
    std::string name;
    std::function<int(CBitplaneOperators &, int a, int b, int c)> run;
    bool usesB;
    bool usesC;
    bool bMayBeZero; // destination 0 clears the objects
};

std::vector<OperationCase> everyOperation()
{
    using O = CBitplaneOperators;
    std::vector<OperationCase> cases;
    // The defaults suit an operation that works on its source plane in place. Operations with a
    // destination or a second plane switch the flags on, and a wrong flag makes the shared tests
    // expect the wrong planes.
    auto add = [&](std::string name, std::function<int(O &, int, int, int)> run, bool usesB = false,
                   bool usesC = false, bool bMayBeZero = false) {
        cases.push_back({std::move(name), std::move(run), usesB, usesC, bMayBeZero});
    };
    // The six kernel shapes run 0 to 5. A cycle count of -1 for thinning means until nothing
    // changes any more.
    for (int k = 0; k < 6; ++k) {
        add("erode k" + std::to_string(k), [k](O &o, int a, int b, int) { return o.DoBinaryErode(a, b, k, 1); }, true);
        add("dilate k" + std::to_string(k), [k](O &o, int a, int b, int) { return o.DoBinaryDilate(a, b, k, 2); }, true);
        add("thin k" + std::to_string(k), [k](O &o, int a, int, int) { return o.DoBinaryThin(a, k, -1); });
    }
    add("erode 3", [](O &o, int a, int b, int) { return o.DoBinaryErode(a, b, 1, 3); }, true);
    add("open", [](O &o, int a, int b, int) { return o.DoBinaryOpen(a, b, 0, 1); }, true);
    add("close", [](O &o, int a, int b, int) { return o.DoBinaryClose(a, b, 2, 2); }, true);
    add("delta erode", [](O &o, int a, int b, int) { return o.DoBinaryDeltaErode(a, b, 3, 1); }, true);
    add("delta dilate", [](O &o, int a, int b, int) { return o.DoBinaryDeltaDilate(a, b, 4, 2); }, true);
    // Kernel and cycle count are passed but, as the hull test further down shows, different values
    // can give the same hull.
    add("convex hull", [](O &o, int a, int, int) { return o.DoBinaryConvexHull(a, 0, 2); });
    add("delta convex hull", [](O &o, int a, int b, int) { return o.DoBinaryDeltaConvexHull(a, b, 0, 1); }, true);
    add("seed", [](O &o, int a, int, int) { return o.DoBinarySeed(a, 1); });
    add("thicken", [](O &o, int a, int, int) { return o.DoBinaryThicken(a, 0, 3); });
    add("prune", [](O &o, int a, int, int) { return o.DoBinaryPrune(a, 0, -1); });
    add("delta thin", [](O &o, int a, int b, int) { return o.DoBinaryDeltaThin(a, b, 3, -1); }, true);
    add("delta thicken", [](O &o, int a, int b, int) { return o.DoBinaryDeltaThicken(a, b, 0, 2); }, true);
    add("delta prune", [](O &o, int a, int b, int) { return o.DoBinaryDeltaPrune(a, b, 0, 2); }, true);
    add("fill", [](O &o, int a, int, int) { return o.DoBinaryFill(a); });
    add("boundary fill", [](O &o, int a, int, int) { return o.DoBinaryBoundaryFill(a); });
    add("separate", [](O &o, int a, int, int) { return o.DoBinarySeparate(a, 0); });
    add("separate 1", [](O &o, int a, int, int) { return o.DoBinarySeparate(a, 1); });
    add("watershed separate", [](O &o, int a, int, int) { return o.DoBinaryWatershedSeparate(a, 1); });
    add("border elimination", [](O &o, int a, int, int) { return o.DoBinaryBorderElimination(a, 1, 0, 1, 1); });
    // The seven logic operators are numbered 0 to 6. The destination is the last argument here,
    // after the operator, unlike the erosions and copies above, where it comes second.
    for (int op = 0; op <= 6; ++op)
        add("boolean " + std::to_string(op),
            [op](O &o, int a, int b, int c) { return o.DoBinaryBoolean(a, c, op, b); }, true, true);
    add("copy", [](O &o, int a, int b, int) { return o.DoBinaryCopy(a, b); }, true);
    add("invert", [](O &o, int a, int b, int) { return o.DoBinaryInvert(a, b); }, true);
    add("clear", [](O &o, int a, int, int) { return o.DoBinaryClear(a); });
    add("clear outside", [](O &o, int a, int, int) { return o.DoBinaryClearOutsideROI(a, 1); });
    // These operations move the objects they pick to the destination, so both planes change.
    // Destination 0 is a valid call that clears them, hence the last flag.
    add("trap", [](O &o, int a, int b, int) { return o.DoBinaryTrap(a, b, 3, 40); }, true, false, true);
    add("chord size", [](O &o, int a, int b, int) { return o.DoBinaryChordSize(a, b, 5, 2); }, true, false, true);
    add("transfer by limit", [](O &o, int a, int b, int) {
        return o.DoObjectTransferByLimit(a, b, int(ObjectFeature::MaximumFeret), nullptr, 0, 2.0, 6.5);
    }, true, false, true);
    add("intersect transfer", [](O &o, int a, int b, int c) { return o.DoBinaryIntersectTransfer(a, c, b); },
        true, true, true);
    // The number of groups left behind is not wanted here, but the call needs a variable to put it
    // in.
    add("combine", [](O &o, int a, int b, int) {
        int left = 0;
        return o.DoBinaryCombine(a, b, 3, 2, 3, 2, left);
    }, true);
    add("grid", [](O &o, int a, int, int) { return o.DrawGrid(a, 3, 2, 1, 1); });
    add("radial grid", [](O &o, int a, int, int) { return o.DrawRadialGrid(a, 3, 2, 1, 2); });
    return cases;
}

Planes scenePlanes(int width, int height, unsigned seed)
{
    // The words start random, then planes A and C get scenes from neighbouring seeds. Plane B
    // keeps its random bits, so a destination that is not fully rewritten shows up.
    Planes planes(width, height, seed);
    planes.set(A, objectScene(width, height, seed));
    planes.set(C, objectScene(width, height, seed + 1));
    return planes;
}

std::uint16_t writtenBits(const OperationCase &c)
{
    // The source counts as written for every operation, since many work in place or take objects
    // out of it. With A = 3 and B = 7 the bits are 4 and 64, so an operation with a destination
    // gives 68.
    return std::uint16_t(Planes::bit(A) | (c.usesB ? Planes::bit(B) : 0));
}

} // namespace

// ---- Making the operator

TEST(BitplaneOperatorsTest, ConstructorRefusesMissingOrInvalidDataWithAMessage)
{
    // Twelve words fit the 4 x 3 image exactly. Each case spoils one argument and leaves the
    // others valid, so the exception can be put down to that argument.
    std::vector<std::uint16_t> words(12, 0);
    const QRect roi(0, 0, 4, 3);
    struct Case
    {
        const char *name;
        int width, height;
        const std::uint16_t *words;
        double pw, ph;
    } cases[] = {
        {"null words", 4, 3, nullptr, 1, 1},
        {"zero width", 0, 3, words.data(), 1, 1},
        {"negative height", 4, -1, words.data(), 1, 1},
        {"zero pixel width", 4, 3, words.data(), 0, 1},
        {"negative pixel height", 4, 3, words.data(), 1, -2},
        {"pixel size not a number", 4, 3, words.data(), std::nan(""), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the class of exception named here is caught. Any other type leaves the loop and
        // fails the test, and a constructor that returns is reported by ADD_FAILURE.
        try {
            CBitplaneOperators ops(c.width, c.height, c.words, roi, c.pw, c.ph);
            ADD_FAILURE() << "no exception";
        } catch (const CBitplaneOperatorsInitFailedException &e) {
            EXPECT_FALSE(e.GetErrorMessage().isEmpty());
            EXPECT_STRNE(e.what(), "");
        }
    }
    // The same words and region with sound values must be accepted, which shows that the cases
    // above failed for their own reason.
    CBitplaneOperators ok(4, 3, words.data(), roi, 0.5, 0.25, QStringLiteral("um"));
    EXPECT_EQ(ok.GetWidth(), 4);
    EXPECT_EQ(ok.GetPixelHeight(), 0.25);
    EXPECT_EQ(ok.GetROI(), roi);
}

TEST(BitplaneOperatorsTest, DataGoesInAndOutAsCopiesOfTheRightSize)
{
    // Follows one operator from empty to filled. Before it holds data, reading and operating both
    // fail; a refused SetBitplaneData is followed by a good one, which must still work.
    Planes planes(5, 4);
    CBitplaneOperators ops;
    std::vector<std::uint16_t> out(20, 0);
    EXPECT_FALSE(ops.GetBitplaneData(5, 4, out.data())); // nothing held yet
    EXPECT_EQ(ops.DoBinaryClear(1), 0);
    EXPECT_FALSE(ops.SetBitplaneData(5, 4, nullptr));
    EXPECT_FALSE(ops.SetBitplaneData(0, 4, planes.words.data()));
    ASSERT_TRUE(ops.SetBitplaneData(5, 4, planes.words.data()));
    // Turning over all bits of the first word changes the caller's copy alone. The same step after
    // reading back restores it, so the comparison shows whether the operator kept the words as
    // they were when handed over.
    planes.words[0] ^= 0xFFFF; // the operator holds its own copy
    // 4 x 5 has as many words as 5 x 4, yet it is refused: width and height must both match, not
    // just their product.
    EXPECT_FALSE(ops.GetBitplaneData(4, 5, out.data()));
    EXPECT_FALSE(ops.GetBitplaneData(5, 4, nullptr));
    ASSERT_TRUE(ops.GetBitplaneData(5, 4, out.data()));
    planes.words[0] ^= 0xFFFF;
    EXPECT_EQ(out, planes.words);
    // No region was set, so it is the whole image.
    EXPECT_EQ(ops.GetROI(), QRect(0, 0, 5, 4));
}

TEST(BitplaneOperatorsTest, CalibrationOfZeroOrLessIsRefusedAndTheOldOneKept)
{
    CBitplaneOperators ops;
    EXPECT_TRUE(ops.SetCalibration(2.0, 3.0));
    // One bad value is enough to refuse the pair, and the good one beside it is not taken over
    // either: after {1.0, -1.0} the width is still 2.0. Infinity is refused like zero and negative
    // sizes.
    for (auto [pw, ph] : {std::pair{0.0, 1.0}, {1.0, -1.0}, {INFINITY, 1.0}}) {
        EXPECT_FALSE(ops.SetCalibration(pw, ph));
        EXPECT_EQ(ops.GetPixelWidth(), 2.0);
        EXPECT_EQ(ops.GetPixelHeight(), 3.0);
    }
}

// ---- What every operation must respect

TEST(BitplaneOperatorsTest, EveryOperationWritesOnlyItsPlanesInsideTheRegion)
{
    // The region covers columns 6 to 34 and rows 4 to 28 of the 41 x 33 image, which leaves a
    // margin on all four sides where a stray write would be seen.
    const QRect roi(6, 4, 29, 25);
    for (const OperationCase &c : everyOperation()) {
        SCOPED_TRACE(c.name);
        const Planes before = scenePlanes(41, 33, 11);
        Planes planes = before;
        EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) { return c.run(o, A, B, C); }, &roi), 1);
        const std::uint16_t written = writtenBits(c);
        int strayInside = 0, strayOutside = 0;
        for (int y = 0; y < planes.height; ++y)
            for (int x = 0; x < planes.width; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(planes.width) + std::size_t(x);
                // The exclusive or has a 1 for each bit that differs. Inside the region, bits of
                // the planes the operation may write are masked out; with 68 allowed, a change of
                // plane C's bit 16 counts as stray.
                const std::uint16_t changed = planes.words[i] ^ before.words[i];
                if (roi.contains(x, y))
                    strayInside += (changed & ~written) != 0;
                else if (c.name != "clear outside")
                    strayOutside += changed != 0;
                else
                    strayOutside += (changed & ~written) != 0;
            }
        EXPECT_EQ(strayInside, 0) << "bits of other planes changed";
        EXPECT_EQ(strayOutside, 0) << "words outside the region changed";
    }
}

TEST(BitplaneOperatorsTest, EveryOperationLeavesThePlanesUnchangedForAnEmptyRegion)
{
    // A null region, one without width, one beyond the lower right corner and one to the left of
    // the image, in columns -20 to -11. Cut to the image, each of them is empty.
    const QRect regions[] = {QRect(), QRect(3, 3, 0, 5), QRect(50, 50, 10, 10), QRect(-20, 2, 10, 10)};
    for (const QRect &roi : regions)
        for (const OperationCase &c : everyOperation()) {
            SCOPED_TRACE(c.name + " region " + std::to_string(roi.x()) + "," + std::to_string(roi.width()));
            const Planes before = scenePlanes(40, 33, 5);
            Planes planes = before;
            // An empty region is no error: the result is 1, as for a run with nothing to do. That
            // holds for the clearing outside the region too, which would otherwise empty the whole
            // plane.
            EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) { return c.run(o, A, B, C); }, &roi), 1);
            EXPECT_EQ(planes.words, before.words);
        }
}

TEST(BitplaneOperatorsTest, TheRegionActsAsAnImageOfItsOwn)
{
    // Running inside a region gives what running on that region cut out gives (even first row, so
    // that the hexagon's row parity is the same).
    const QRect roi(5, 4, 30, 26);
    // The clearing outside the region is left out, as it writes to words that do not exist in the
    // cut-out image.
    for (const OperationCase &c : everyOperation()) {
        if (c.name == "clear outside")
            continue;
        SCOPED_TRACE(c.name);
        Planes whole = scenePlanes(43, 35, 21);
        // The random words this starts with are replaced by the region's words in the loop below,
        // with all 16 planes, so both runs begin with the same bits.
        Planes part(roi.width(), roi.height());
        for (int y = 0; y < roi.height(); ++y)
            for (int x = 0; x < roi.width(); ++x)
                part.words[std::size_t(y) * std::size_t(roi.width()) + std::size_t(x)]
                    = whole.words[std::size_t(y + roi.y()) * std::size_t(whole.width) + std::size_t(x + roi.x())];
        // In the whole image the objects go on beyond the region, while in the cut-out they end at
        // the image's edge. Equal results show that an operation does not look past its region.
        runOn(whole, [&](CBitplaneOperators &o) { return c.run(o, A, B, C); }, &roi);
        runOn(part, [&](CBitplaneOperators &o) { return c.run(o, A, B, C); });
        // Both planes are compared even for operations that leave B alone; there B holds the same
        // random bits in both images, so the comparison holds anyway.
        const cv::Rect r(roi.x(), roi.y(), roi.width(), roi.height());
        for (int plane : {A, B})
            EXPECT_EQ(differingPixels(whole.get(plane)(r), part.get(plane)), 0) << "plane " << plane;
    }
}

TEST(BitplaneOperatorsTest, EveryOperationRefusesInvalidPlaneNumbers)
{
    // Planes are numbered 1 to 16, so 0 and 17 are the nearest wrong numbers on either side, and
    // -1 stands for negative ones.
    for (const OperationCase &c : everyOperation())
        for (int bad : {0, 17, -1}) {
            // One argument is wrong in each call. For the intersect transfer a bad 17 gives three
            // calls, for source, destination and second plane; a bad 0 gives two, since
            // destination 0 clears the objects there.
            std::vector<std::array<int, 3>> calls{{bad, B, C}};
            if (c.usesB && !(bad == 0 && c.bMayBeZero))
                calls.push_back({A, bad, C});
            if (c.usesC)
                calls.push_back({A, B, bad});
            for (const auto &args : calls) {
                SCOPED_TRACE(c.name + " with " + std::to_string(args[0]) + "," + std::to_string(args[1]) + ","
                             + std::to_string(args[2]));
                const Planes before = scenePlanes(24, 20, 3);
                Planes planes = before;
                EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) { return c.run(o, args[0], args[1], args[2]); }), 0);
                EXPECT_EQ(planes.words, before.words);
            }
        }
}

// The reason of a refusal is said for the operation refused alone: the next operation, done or failed
// for another reason, says none.
TEST(BitplaneOperatorsTest, ARefusalIsSaidUntilTheNextOperationOnly)
{
    for (const OperationCase &c : everyOperation()) {
        SCOPED_TRACE(c.name);
        Planes planes = scenePlanes(24, 20, 3);
        // One operator is kept through the whole chain, because the text under test is state
        // carried from one call to the next. The result given to runOn is not used, the checks are
        // made inside.
        runOn(planes, [&](CBitplaneOperators &o) {
            EXPECT_EQ(c.run(o, 17, B, C), 0);
            EXPECT_EQ(o.GetRefusal(), QStringLiteral("Bitplane 17 does not exist: the bitplanes are 1 to 16."));
            EXPECT_EQ(c.run(o, A, B, C), 1);
            EXPECT_EQ(o.GetRefusal(), QString());
            // A plane number that is right and a kernel that does not exist: the new reason must
            // replace the empty text left by the success before.
            EXPECT_EQ(o.DoBinaryErode(A, A, 9, 1), 0);
            EXPECT_EQ(o.GetRefusal(), QStringLiteral("Kernel shape 9 does not exist."));
            // A negative cycle count is refused without a text. The kernel message of the call
            // before must be gone, or a user would be told the wrong reason.
            EXPECT_EQ(o.DoBinarySeparate(A, -1), 0);
            EXPECT_EQ(o.GetRefusal(), QString()) << "refused for its cycles, not for the kernel";
            return 0;
        });
    }
}

TEST(BitplaneOperatorsTest, KernelOperationsRefuseUnknownKernelsAndNegativeCycles)
{
    using O = CBitplaneOperators;
    using Call = std::function<int(O &, int kernel, int cycles)>;
    // Operations with a cycle count, where fewer than 0 cycles mean nothing.
    const std::vector<std::pair<std::string, Call>> counted = {
        {"erode", [](O &o, int k, int c) { return o.DoBinaryErode(A, A, k, c); }},
        {"dilate", [](O &o, int k, int c) { return o.DoBinaryDilate(A, B, k, c); }},
        {"open", [](O &o, int k, int c) { return o.DoBinaryOpen(A, A, k, c); }},
        {"close", [](O &o, int k, int c) { return o.DoBinaryClose(A, A, k, c); }},
        {"delta erode", [](O &o, int k, int c) { return o.DoBinaryDeltaErode(A, B, k, c); }},
        {"delta dilate", [](O &o, int k, int c) { return o.DoBinaryDeltaDilate(A, B, k, c); }},
        {"hull", [](O &o, int k, int c) { return o.DoBinaryConvexHull(A, k, c); }},
        {"delta hull", [](O &o, int k, int c) { return o.DoBinaryDeltaConvexHull(A, B, k, c); }},
    };
    // Operations where fewer than 0 cycles run to the end (or that take no cycles).
    const std::vector<std::pair<std::string, Call>> toEnd = {
        {"seed", [](O &o, int k, int) { return o.DoBinarySeed(A, k); }},
        {"thin", [](O &o, int k, int c) { return o.DoBinaryThin(A, k, c); }},
        {"thicken", [](O &o, int k, int c) { return o.DoBinaryThicken(A, k, c); }},
        {"prune", [](O &o, int k, int c) { return o.DoBinaryPrune(A, k, c); }},
        {"delta thin", [](O &o, int k, int c) { return o.DoBinaryDeltaThin(A, B, k, c); }},
        {"delta thicken", [](O &o, int k, int c) { return o.DoBinaryDeltaThicken(A, B, k, c); }},
        {"delta prune", [](O &o, int k, int c) { return o.DoBinaryDeltaPrune(A, B, k, c); }},
    };
    // Checks one refused call from start to end: the result is 0 and the words are the same as
    // before, including the destination's random bits.
    auto expectRefused = [](const std::string &name, const Call &call, int kernel, int cycles) {
        SCOPED_TRACE(name + " kernel " + std::to_string(kernel) + " cycles " + std::to_string(cycles));
        const Planes before = scenePlanes(24, 20, 3);
        Planes planes = before;
        EXPECT_EQ(runOn(planes, [&](O &o) { return call(o, kernel, cycles); }), 0);
        EXPECT_EQ(planes.words, before.words);
    };
    // The cycle count of 1 is valid for both lists, so the kernel number alone can be the reason
    // for the refusal. The numbers are one below the range, one above it and one far off.
    for (const auto *list : {&counted, &toEnd})
        for (const auto &[name, call] : *list)
            for (int kernel : {-1, 6, 100})
                expectRefused(name, call, kernel, 1);
    for (const auto &[name, call] : counted)
        expectRefused(name, call, 0, -1);
    // The same -1 that the counted operations refuse is accepted here and runs to the end.
    for (const auto &entry : toEnd) {
        // (clang refuses a lambda that captures a structured binding)
        const Call &call = entry.second;
        Planes planes = scenePlanes(24, 20, 3);
        EXPECT_EQ(runOn(planes, [&](O &o) { return call(o, 0, -1); }), 1) << entry.first;
    }
}

// ---- Erosion and dilation against OpenCV

TEST(BitplaneOperatorsTest, ErodeAndDilateMatchOpenCvForEveryKernelAndCycleCount)
{
    // Sizes that leave SIMD tails and run several bands of rows in parallel; in place and into
    // another plane, whose random pixels are replaced.
    for (auto [width, height] : {std::pair{97, 83}, {23, 300}, {7, 7}})
        for (int kernel = 0; kernel < 6; ++kernel)
            for (int cycles : {1, 3})
                for (bool erode : {true, false})
                    for (int destination : {A, B}) {
                        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " kernel "
                                     + std::to_string(kernel) + " cycles " + std::to_string(cycles)
                                     + (erode ? " erode" : " dilate") + " into plane " + std::to_string(destination));
                        Planes planes(width, height, unsigned(kernel * 7 + cycles));
                        const cv::Mat source = objectScene(width, height, unsigned(kernel + 3));
                        planes.set(A, source);
                        // The copy is taken after the scene is drawn, so that the check of the
                        // other planes covers the source plane as well when the result goes to B.
                        const Planes before = planes;
                        runOn(planes, [&](CBitplaneOperators &o) {
                            return erode ? o.DoBinaryErode(A, destination, kernel, cycles)
                                         : o.DoBinaryDilate(A, destination, kernel, cycles);
                        });
                        // With A as the destination the operation reads and writes the same plane.
                        // A row written too early would feed the rows after it and differ from the
                        // reference, which reads from an unchanged image.
                        EXPECT_EQ(differingPixels(planes.get(destination), cvMorph(source, kernel, erode, cycles)), 0);
                        // The loop stops at the first wrong plane: ASSERT leaves the test, which
                        // avoids a flood of messages for one stray write.
                        for (int p = 1; p <= 16; ++p) {
                            if (p == destination)
                                continue;
                            ASSERT_EQ(differingPixels(planes.get(p), before.get(p)), 0) << "plane " << p;
                        }
                    }
}

TEST(BitplaneOperatorsTest, ErodeAndDilateInAWideRegionWriteOnlyTheDestinationInsideIt)
{
    // A region wider than two blocks of 64 pixels that starts at an odd column (its rows of words
    // are not aligned) and ends in a partial block; the destination holds random pixels.
    const QRect roi(7, 4, 150, 30);
    // The 150 columns make two blocks of 64 and a rest of 22. The first row is 4, an even number,
    // so the hexagon's rows lean the same way as in the reference, which counts its rows from 0.
    const cv::Rect r(roi.x(), roi.y(), roi.width(), roi.height());
    for (int kernel = 0; kernel < 6; ++kernel)
        for (int cycles : {1, 2})
            for (bool erode : {true, false})
                for (int destination : {A, B}) {
                    SCOPED_TRACE("kernel " + std::to_string(kernel) + " cycles " + std::to_string(cycles)
                                 + (erode ? " erode" : " dilate") + " into plane " + std::to_string(destination));
                    Planes planes(170, 40, unsigned(kernel * 5 + cycles));
                    const cv::Mat source = objectScene(roi.width(), roi.height(), unsigned(kernel + 9));
                    // Just the region gets the scene. Around it plane A keeps random pixels, so an
                    // operation that read across the region's edge would differ from the
                    // reference, which has nothing beyond its edge.
                    planes.set(A, source, roi.x(), roi.y());
                    const Planes before = planes;
                    runOn(
                        planes,
                        [&](CBitplaneOperators &o) {
                            return erode ? o.DoBinaryErode(A, destination, kernel, cycles)
                                         : o.DoBinaryDilate(A, destination, kernel, cycles);
                        },
                        &roi);
                    EXPECT_EQ(differingPixels(planes.get(destination)(r), cvMorph(source, kernel, erode, cycles)), 0);
                    int strayOutside = 0;
                    for (int y = 0; y < planes.height; ++y)
                        for (int x = 0; x < planes.width; ++x) {
                            const std::size_t i = std::size_t(y) * std::size_t(planes.width) + std::size_t(x);
                            // Whole words are compared here, not one plane, so a write that
                            // touches any bit outside the region counts.
                            if (!roi.contains(x, y))
                                strayOutside += planes.words[i] != before.words[i];
                        }
                    EXPECT_EQ(strayOutside, 0) << "words outside the region changed";
                    for (int p = 1; p <= 16; ++p) {
                        if (p == destination)
                            continue;
                        ASSERT_EQ(differingPixels(planes.get(p), before.get(p)), 0) << "plane " << p;
                    }
                }
}

TEST(BitplaneOperatorsTest, ErodeIntoAnotherPlaneKeepsTheSourceAndZeroCyclesCopies)
{
    // The first run must leave A as it was although B is worked out from it. The second one then
    // reads A again, so a source harmed by the first would show there too.
    Planes planes(30, 20);
    const cv::Mat source = objectScene(30, 20, 4);
    planes.set(A, source);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryErode(A, B, 0, 1); });
    EXPECT_EQ(differingPixels(planes.get(A), source), 0);
    EXPECT_EQ(differingPixels(planes.get(B), cvMorph(source, 0, true, 1)), 0);
    // No cycles still means a result: B must hold a plain copy of A, not the erosion it was given
    // before.
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryDilate(A, B, 2, 0); });
    EXPECT_EQ(differingPixels(planes.get(B), source), 0);
}

TEST(BitplaneOperatorsTest, OpenAndCloseMatchOpenCvMorphology)
{
    // The hexagon, shape 1, is missing from the list, as morphologyEx takes one kernel for the
    // whole image and cannot change it from row to row.
    const cv::Mat source = objectScene(64, 48, 9);
    for (int kernel : {0, 2, 3, 4})
        for (int cycles : {1, 2}) {
            SCOPED_TRACE("kernel " + std::to_string(kernel) + " cycles " + std::to_string(cycles));
            const cv::Mat k = cvKernel(kernel, 0);
            cv::Mat opened, closed;
            // With two iterations OpenCV erodes twice and then dilates twice, and does not open
            // two times over. The operators must count their cycles in the same way.
            cv::morphologyEx(source, opened, cv::MORPH_OPEN, k, {-1, -1}, cycles);
            cv::morphologyEx(source, closed, cv::MORPH_CLOSE, k, {-1, -1}, cycles);
            Planes planes(64, 48);
            planes.set(A, source);
            // Both results are made from A in one run. The second call is reached only if the
            // first returned something other than 0, and the opening writes to B, so the closing
            // still sees the scene itself.
            runOn(planes, [&](CBitplaneOperators &o) {
                return o.DoBinaryOpen(A, B, kernel, cycles) && o.DoBinaryClose(A, C, kernel, cycles);
            });
            EXPECT_EQ(differingPixels(planes.get(B), opened), 0);
            EXPECT_EQ(differingPixels(planes.get(C), closed), 0);
        }
}

TEST(BitplaneOperatorsTest, DeltaErodeGivesTheInnerOutlineAndDeltaDilateTheOuterRing)
{
    // The square has 5 x 5 pixels. Erosion with the full 3 x 3 kernel leaves 9 of the 25, so the
    // delta is an outline of 16 pixels; dilation with the cross adds 5 on each side, 20 in all,
    // and no corners.
    const cv::Mat square = maskFrom({
        ".......",
        ".#####.",
        ".#####.",
        ".#####.",
        ".#####.",
        ".#####.",
        ".......",
    });
    Planes planes(7, 7);
    planes.set(A, square);
    runOn(planes, [](CBitplaneOperators &o) {
        return o.DoBinaryDeltaErode(A, B, 0, 1) && o.DoBinaryDeltaDilate(A, C, 3, 1);
    });
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({
                                           ".......",
                                           ".#####.",
                                           ".#...#.",
                                           ".#...#.",
                                           ".#...#.",
                                           ".#####.",
                                           ".......",
                                       })));
    EXPECT_EQ(maskText(planes.get(C)), maskText(maskFrom({
                                           ".#####.",
                                           "#.....#",
                                           "#.....#",
                                           "#.....#",
                                           "#.....#",
                                           "#.....#",
                                           ".#####.",
                                       })));
    EXPECT_EQ(differingPixels(planes.get(A), square), 0);
}

TEST(BitplaneOperatorsTest, HexagonalDilationOfAPointIsAHexagonOnShiftedRows)
{
    // The result has 2 + 3 + 2 = 7 pixels: the point, its two neighbours in the row and a pair
    // above and below. A plain 3 x 3 kernel would give 9.
    Planes planes(7, 7);
    // The planes start random, so the plane must be emptied before one pixel is set by hand.
    planes.clear(A);
    planes.words[3 * 7 + 3] |= Planes::bit(A); // row 3 is odd: its upper and lower pairs lean right
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryDilate(A, A, 1, 1); });
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({
                                           ".......",
                                           ".......",
                                           "...##..",
                                           "..###..",
                                           "...##..",
                                           ".......",
                                           ".......",
                                       })));
}

// ---- Thinning, thickening, pruning

// A disc of the given radius about the centre of a size x size mask; an even size puts the centre
// between pixels.
cv::Mat disc(int size, double radius)
{
    cv::Mat mask(size, size, CV_8UC1, cv::Scalar(0));
    // For size 71 the centre is 35, on a pixel; for 72 it is 35.5, between four pixels. The loop
    // compares pixel centres, and those exactly on the radius belong to the disc.
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius)
                mask.at<uchar>(y, x) = 255;
    return mask;
}

cv::Mat ring(int size, double inner, double outer)
{
    // Pixels at exactly the inner radius belong to the inner disc and so are not part of the ring.
    return disc(size, outer) & ~disc(size, inner);
}

cv::Mat thinnedToTheEnd(const cv::Mat &mask, int kernel = 0)
{
    // The mask covers the whole image, so the result can be compared with it directly, without a
    // region.
    Planes planes(mask.cols, mask.rows);
    planes.set(A, mask);
    EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryThin(A, kernel, -1); }), 1);
    return planes.get(A);
}

// The binary scene of tests/data/imaging/skeleton and the skeleton scikit-image's skeletonize gives
// for it (make-fixture.py there).
cv::Mat fixtureMask(const char *name)
{
    CImageInfo image;
    // The file is a colour image to the loader, so one channel is taken out. The comparison turns
    // the grey values into a mask of 0 and 255, the form the other helpers work with.
    EXPECT_NE(image.LoadImage(testenv::fixture(QStringLiteral("imaging/skeleton/") + QLatin1String(name))), 0);
    cv::Mat grey;
    cv::extractChannel(image.mat(), grey, 0);
    return grey > 127;
}

TEST(BitplaneOperatorsTest, ThinningToTheEndLeavesTheCentreOfSymmetricShapes)
{
    // A case with a picture is compared pixel by pixel. A case without one has no single right
    // answer, or one too long to draw, and is judged by rules instead.
    struct Case
    {
        const char *name;
        cv::Mat shape;
        cv::Mat expected; // empty: checked below by the case's own rule
    };
    const cv::Mat bar = maskFrom({
        "...........",
        ".#########.",
        ".#########.",
        ".#########.",
        "...........",
    });
    // Worked by hand: one pass clears the whole outline (the ends too), and what is left is one line.
    const cv::Mat barLine = maskFrom({
        "...........",
        "...........",
        "..#######..",
        "...........",
        "...........",
    });
    // Both discs in the 71-pixel mask are centred on pixel 35, so a thinning that takes off the
    // same amount on all sides must end on that pixel.
    cv::Mat centre(71, 71, CV_8UC1, cv::Scalar(0));
    centre.at<uchar>(35, 35) = 255;
    const Case cases[] = {
        {"bar three wide", bar, barLine},
        {"disc of radius 30", disc(71, 30.0), centre},
        {"disc of radius 30.5", disc(71, 30.5), centre},
        {"disc centred between pixels", disc(72, 30.0), {}},
        {"ring", ring(81, 20.0, 30.0), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat thin = thinnedToTheEnd(c.shape);
        if (!c.expected.empty()) {
            EXPECT_EQ(maskText(thin), maskText(c.expected));
            continue;
        }
        // These two rules hold for the disc and the ring alike: one object stays one object, and
        // the number of holes is that of the shape before thinning.
        EXPECT_EQ(objectCount(thin), 1);
        EXPECT_EQ(holeCount(thin), holeCount(c.shape));
        if (holeCount(c.shape) == 0) {
            // No centre pixel: one of the four around the centre.
            EXPECT_EQ(cv::countNonZero(thin), 1);
            // The centre lies at 35.5, so the four pixels around it have the coordinates 35 and
            // 36. None is better than the others, so any of them may be the one left.
            EXPECT_EQ(cv::countNonZero(thin(cv::Rect(35, 35, 2, 2))), 1);
        } else {
            // A closed line one pixel wide: every pixel has exactly two neighbours, all within the
            // ring's middle third.
            for (int y = 0; y < thin.rows; ++y)
                for (int x = 0; x < thin.cols; ++x) {
                    if (!thin.at<uchar>(y, x))
                        continue;
                    EXPECT_EQ(neighbourCount(thin, x, y), 2) << x << "," << y;
                    // The centre of the 81-pixel mask is 40. The ring runs from radius 20 to 30,
                    // and its middle line is at 25; the bounds 23 and 27 leave two pixels on
                    // either side.
                    const double r = std::hypot(x - 40.0, y - 40.0);
                    EXPECT_TRUE(r > 23.0 && r < 27.0) << x << "," << y << " at " << r;
                }
        }
    }
}

// Thinning a turned shape must give the same as turning the thinned shape. An order of steps that
// favoured one side would shift lines by a pixel and fail here, which no test of a single picture
// would show.
TEST(BitplaneOperatorsTest, ThinningATurnedOrMirroredShapeGivesTheTurnedOrMirroredSkeleton)
{
    // The bar spans columns 5 to 54 and the stem columns 27 to 33, so their middles are 29.5 and
    // 30. The shape is not its own mirror image, which makes the mirrored runs a real test.
    const cv::Mat tee = [] {
        cv::Mat m(60, 60, CV_8UC1, cv::Scalar(0));
        m(cv::Rect(5, 5, 50, 7)).setTo(255);
        m(cv::Rect(27, 5, 7, 50)).setTo(255);
        return m;
    }();
    const std::pair<const char *, cv::Mat> shapes[] = {
        {"scene", fixtureMask("shapes.png")},
        {"ring", ring(81, 20.0, 30.0)},
        {"thin ring", ring(51, 13.0, 18.0)},
        {"tee", tee},
        {"disc", disc(61, 25.0)},
    };
    // The two mirrorings, the three turns and the swap of rows and columns exchange the directions
    // left, right, up and down in different ways.
    const std::pair<const char *, std::function<cv::Mat(const cv::Mat &)>> turns[] = {
        {"mirrored left-right", [](const cv::Mat &m) { cv::Mat o; cv::flip(m, o, 1); return o; }},
        {"mirrored top-bottom", [](const cv::Mat &m) { cv::Mat o; cv::flip(m, o, 0); return o; }},
        {"turned 90", [](const cv::Mat &m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_90_CLOCKWISE); return o; }},
        {"turned 180", [](const cv::Mat &m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_180); return o; }},
        {"turned 270", [](const cv::Mat &m) { cv::Mat o; cv::rotate(m, o, cv::ROTATE_90_COUNTERCLOCKWISE); return o; }},
        {"transposed", [](const cv::Mat &m) { cv::Mat o; cv::transpose(m, o); return o; }},
    };
    for (const auto &[shapeName, shape] : shapes) {
        // The skeleton is worked out once per shape and then turned for each comparison, while the
        // shape itself is thinned again after every turn.
        const cv::Mat skeleton = thinnedToTheEnd(shape);
        for (const auto &[turnName, turn] : turns) {
            SCOPED_TRACE(std::string(shapeName) + ", " + turnName);
            EXPECT_EQ(differingPixels(thinnedToTheEnd(turn(shape)), turn(skeleton)), 0);
        }
    }
}

TEST(BitplaneOperatorsTest, ThinningToTheEndAgreesWithScikitImage)
{
    const cv::Mat shapes = fixtureMask("shapes.png");
    const cv::Mat reference = fixtureMask("skimage.png");
    // The sizes are asserted first, since the comparisons below need both masks to be of the same
    // size.
    ASSERT_EQ(shapes.size(), reference.size());
    const cv::Mat thin = thinnedToTheEnd(shapes);

    EXPECT_EQ(objectCount(thin), objectCount(reference));
    EXPECT_EQ(holeCount(thin), holeCount(reference));
    const int ours = cv::countNonZero(thin);
    const int theirs = cv::countNonZero(reference);
    // The number of pixels may differ by a twentieth, rounded down by the integer division.
    EXPECT_NEAR(ours, theirs, theirs / 20);
    // The two thinnings may run their lines a pixel apart where a ridge is two pixels wide, and
    // end lines a pixel or two sooner or later; they draw no line the other does not.
    auto farthest = [](const cv::Mat &from, const cv::Mat &to) {
        cv::Mat distance;
        // The transform gives each pixel its distance to the nearest zero pixel. Comparing with 0
        // makes the lines of the second mask the zeros, so the values are distances to the nearest
        // of its lines.
        cv::distanceTransform(to == 0, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        double most = 0;
        // The last argument limits the search to pixels of the first mask. The result is its pixel
        // that lies farthest from the other mask, and it says nothing about the other direction.
        cv::minMaxLoc(distance, nullptr, &most, nullptr, nullptr, from);
        return most;
    };
    // Both directions are needed: a line missing from one skeleton shows up only when measuring
    // from the other. The limits are one diagonal step, and two pixels one way with one the other.
    EXPECT_LE(farthest(thin, reference), std::sqrt(2.0) + 1e-6);
    EXPECT_LE(farthest(reference, thin), std::sqrt(5.0) + 1e-6);
}

TEST(BitplaneOperatorsTest, ThinningKeepsObjectsAndHolesAndEndsOneThick)
{
    const cv::Mat source = objectScene(60, 50, 13);
    for (int kernel = 0; kernel < 6; ++kernel) {
        SCOPED_TRACE("kernel " + std::to_string(kernel));
        Planes planes(60, 50);
        planes.set(A, source);
        runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryThin(A, kernel, -1); });
        const cv::Mat thin = planes.get(A);
        // Set pixels that the source does not have would mean that thinning had added something,
        // which no count of objects would show.
        EXPECT_EQ(cv::countNonZero(thin & ~source), 0) << "thinning only removes";
        EXPECT_EQ(objectCount(thin), objectCount(source));
        EXPECT_EQ(holeCount(thin), holeCount(source));
        // Thinned to the end: a second run changes nothing.
        Planes again = planes;
        // The second run starts from a copy of the result. Any change would mean that the first
        // one stopped too early.
        runOn(again, [&](CBitplaneOperators &o) { return o.DoBinaryThin(A, kernel, -1); });
        EXPECT_EQ(differingPixels(again.get(A), thin), 0);
        if (kernel == 0) {
            // Working from all eight sides, every pixel left is the end of a line or holds the
            // shape together.
            int removable = 0;
            // Pixels with one neighbour are line ends: clearing them would keep the topology too,
            // yet they must stay, or lines would shrink to points. They are left out by asking for
            // more than one neighbour.
            for (int y = 0; y < thin.rows; ++y)
                for (int x = 0; x < thin.cols; ++x)
                    if (thin.at<uchar>(y, x) && neighbourCount(thin, x, y) > 1 && isSimple(thin, x, y))
                        ++removable;
            EXPECT_EQ(removable, 0);
        }
    }
}

TEST(BitplaneOperatorsTest, CyclesLimitThinningAndCountTheSameAsRunsOfOneCycle)
{
    // Two cycles in one call must give the same as two calls of one cycle, so no state may be
    // carried between cycles that a new call would lose.
    const cv::Mat source = objectScene(50, 40, 17);
    Planes once(50, 40), twice(50, 40);
    once.set(A, source);
    twice.set(A, source);
    runOn(once, [](CBitplaneOperators &o) { return o.DoBinaryThin(A, 3, 2); });
    runOn(twice, [](CBitplaneOperators &o) { return o.DoBinaryThin(A, 3, 1) && o.DoBinaryThin(A, 3, 1); });
    EXPECT_EQ(differingPixels(once.get(A), twice.get(A)), 0);
    // This check rules out that both runs agree because neither did anything.
    EXPECT_GT(differingPixels(once.get(A), source), 0);
    // Zero cycles leave the plane as it is, in contrast to -1, which runs to the end.
    Planes none(50, 40);
    none.set(A, source);
    runOn(none, [](CBitplaneOperators &o) { return o.DoBinaryThin(A, 0, 0); });
    EXPECT_EQ(differingPixels(none.get(A), source), 0);
}

TEST(BitplaneOperatorsTest, ThickeningGrowsWithoutJoiningObjectsOrClosingHoles)
{
    // Four objects lie here: a block, two single pixels and a ring with one hole. Growing without
    // limits would soon join them, since the block and the ring are only a few pixels apart.
    const cv::Mat source = maskFrom({
        "....................",
        "..##..........#.....",
        "..##................",
        "............###.....",
        "...........#...#....",
        "...........#...#....",
        "............###.....",
        ".#..................",
        "....................",
    });
    Planes planes(20, 9);
    planes.set(A, source);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryThicken(A, 0, -1); });
    const cv::Mat thick = planes.get(A);
    EXPECT_EQ(cv::countNonZero(source & ~thick), 0) << "thickening only adds";
    // The source has 16 of the 180 pixels set. Asking for more than 100 shows that the thickening
    // really ran on until the objects nearly met.
    EXPECT_GT(cv::countNonZero(thick), 100);
    EXPECT_EQ(objectCount(thick), objectCount(source));
    // The hole of the ring may get smaller but must not close, just as the gaps between objects
    // must stay open.
    EXPECT_EQ(holeCount(thick), holeCount(source));
    // Delta thicken gives exactly the added pixels.
    Planes delta(20, 9);
    delta.set(A, source);
    runOn(delta, [](CBitplaneOperators &o) { return o.DoBinaryDeltaThicken(A, B, 0, -1); });
    EXPECT_EQ(differingPixels(delta.get(B), thick & ~source), 0);
    EXPECT_EQ(differingPixels(delta.get(A), source), 0);
}

TEST(BitplaneOperatorsTest, PruningShortensOpenLinesFromTheirEndsAndKeepsLoops)
{
    // A line with a branch stands next to a closed ring. The line has three open ends, the ring
    // has none.
    const cv::Mat source = maskFrom({
        "..................",
        ".#########........",
        ".....#.......###..",
        ".....#......#...#.",
        ".....#......#...#.",
        ".............###..",
        "..................",
    });
    // Three copies of the same scene are needed, as pruning works in place and each run has to
    // start from the whole drawing.
    Planes one(18, 7), all(18, 7), delta(18, 7);
    for (Planes *p : {&one, &all, &delta})
        p->set(A, source);
    // One cycle takes one pixel from each open end: the row shrinks from 9 to 7 pixels and the
    // branch from 3 to 2. The ring has no end and stays.
    runOn(one, [](CBitplaneOperators &o) { return o.DoBinaryPrune(A, 0, 1); });
    EXPECT_EQ(maskText(one.get(A)), maskText(maskFrom({
                                        "..................",
                                        "..#######.........",
                                        ".....#.......###..",
                                        ".....#......#...#.",
                                        "............#...#.",
                                        ".............###..",
                                        "..................",
                                    })));
    // Run to the end, the line is taken away completely, since after each cycle it has new ends.
    // The loop is all that is left.
    runOn(all, [](CBitplaneOperators &o) { return o.DoBinaryPrune(A, 0, -1); });
    EXPECT_EQ(maskText(all.get(A)), maskText(maskFrom({
                                        "..................",
                                        "..................",
                                        ".............###..",
                                        "............#...#.",
                                        "............#...#.",
                                        ".............###..",
                                        "..................",
                                    })));
    runOn(delta, [](CBitplaneOperators &o) { return o.DoBinaryDeltaPrune(A, B, 0, -1); });
    EXPECT_EQ(differingPixels(delta.get(B), source & ~all.get(A)), 0);
}

// ---- Hull, seeds, fills, separation

TEST(BitplaneOperatorsTest, ConvexHullFillsThePixelsWhoseCentresLieInTheHull)
{
    // The shapes are an angle, an open frame, a bent diagonal line and a closed ring. The first
    // three are hollow towards a side, where a plain fill of holes would do nothing.
    const cv::Mat source = maskFrom({
        "....................",
        ".#..........#####...",
        ".#..........#...#...",
        ".#..........#...#...",
        ".#######....#...#...",
        "............#.......",
        "...#................",
        "....#.......####....",
        ".....#......#..#....",
        "....#.......####....",
    });
    Planes planes(20, 10);
    planes.set(A, source);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryConvexHull(A, 3, 1); });
    // Independent: OpenCV's hull of each object, every pixel centre inside or on it.
    cv::Mat expected = source.clone();
    cv::Mat labels;
    // The count includes label 0 for the background, so the loop over objects starts at 1.
    const int n = cv::connectedComponents(source, labels, 8);
    for (int L = 1; L < n; ++L) {
        std::vector<cv::Point> points, hull;
        // The points are pixel centres. For the angle the hull is a triangle with the corners
        // (1,1), (1,4) and (7,4), and in row 2 its slanted side passes through x = 3: that centre
        // lies on the edge and belongs to the hull.
        cv::findNonZero(labels == L, points);
        cv::convexHull(points, hull);
        for (int y = 0; y < source.rows; ++y)
            for (int x = 0; x < source.cols; ++x)
                if (hull.size() >= 3 ? cv::pointPolygonTest(hull, cv::Point2f(float(x), float(y)), false) >= 0
                                     : false)
                    expected.at<uchar>(y, x) = 255;
    }
    EXPECT_EQ(maskText(planes.get(A)), maskText(expected));
    // The hull of a hull is itself.
    Planes again = planes;
    // Another kernel and another cycle count are used on purpose: neither may change a shape that
    // is already convex.
    runOn(again, [](CBitplaneOperators &o) { return o.DoBinaryConvexHull(A, 0, 5); });
    EXPECT_EQ(differingPixels(again.get(A), planes.get(A)), 0);
}

TEST(BitplaneOperatorsTest, SeedsAreTheUltimateErosionOfEveryObject)
{
    // The 5 x 5 square shrinks to 3 x 3 and then to its centre. The rounder object keeps two
    // pixels after one erosion and would vanish with the next, so these two are its seed: each
    // object stops at its own last step.
    const cv::Mat source = maskFrom({
        "...................",
        ".#####.............",
        ".#####......###....",
        ".#####.....#####...",
        ".#####.....#####...",
        ".#####......###....",
        "...................",
    });
    Planes planes(19, 7);
    planes.set(A, source);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinarySeed(A, 0); });
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({
                                           "...................",
                                           "...................",
                                           "...................",
                                           "...#.........#.....",
                                           ".............#.....",
                                           "...................",
                                           "...................",
                                       })));
}

TEST(BitplaneOperatorsTest, FillSetsEnclosedHolesOnlyAndBoundaryFillAllButTheLargestBackground)
{
    // Three kinds of background are enclosed: a real hole in the upper frame, a bay that opens to
    // the right-hand edge, and a single pixel between the diagonal and the left-hand edge.
    const cv::Mat source = maskFrom({
        "..........",
        ".####.....",
        ".#..#..###",
        ".####..#..",
        "#......#..",
        ".#.....###",
        "#.........",
    });
    Planes planes(10, 7);
    planes.set(A, source);
    // Each of the two fills works in place, so the scene is drawn into two planes and both run in
    // the same pass.
    planes.set(B, source);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryFill(A) && o.DoBinaryBoundaryFill(B); });
    // Only the hole is filled here. The bay and the pixel at the left touch the image's edge, so
    // they count as outside although nothing joins them to the rest of the background.
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({
                                           "..........",
                                           ".####.....",
                                           ".####..###",
                                           ".####..#..",
                                           "#......#..",
                                           ".#.....###",
                                           "#.........",
                                       })));
    // Now the bay and the pixel at the left are set as well, because they are not part of the
    // largest background area. In row 5 the pixel in column 0 is cut off by diagonal neighbours,
    // which shows that background joins over sides only.
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({
                                           "..........",
                                           ".####.....",
                                           ".####..###",
                                           ".####..###",
                                           "#......###",
                                           "##.....###",
                                           "#.........",
                                       })));
    // Independent check of fill: flood the background from outside, 4-connected.
    cv::Mat padded;
    cv::copyMakeBorder(source, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, 0);
    // The added border lets the flood enter from any edge. What is not marked with 128 afterwards
    // is either an object or a background the flood could not reach, which is just what the fill
    // should have set.
    cv::floodFill(padded, cv::Point(0, 0), 128, nullptr, 0, 0, 4);
    EXPECT_EQ(differingPixels(planes.get(A), padded(cv::Rect(1, 1, 10, 7)) != 128), 0);
}

TEST(BitplaneOperatorsTest, SeparateCutsObjectsAtTheirNecks)
{
    // Two 5 x 5 blocks are joined by a bridge of six pixels, one pixel high.
    const cv::Mat source = maskFrom({
        "....................",
        ".#####......#####...",
        ".#####......#####...",
        ".################...",
        ".#####......#####...",
        ".#####......#####...",
        "....................",
    });
    // Both cycle counts must find the neck. One object becomes two, nothing is added, and at most
    // two pixels are lost, so the blocks may not be nibbled at.
    for (int cycles : {0, 1}) {
        SCOPED_TRACE(cycles);
        Planes planes(20, 7);
        planes.set(A, source);
        runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinarySeparate(A, cycles); });
        const cv::Mat cut = planes.get(A);
        EXPECT_EQ(objectCount(cut), 2);
        EXPECT_EQ(cv::countNonZero(cut & ~source), 0);
        // Only the neck is touched.
        EXPECT_LE(cv::countNonZero(source & ~cut), 2);
    }
    // An object without a neck stays whole.
    Planes square(20, 7);
    // A plain rectangle has no place narrower than the rest, so nothing may be cut.
    square.set(A, maskFrom({"....................", ".#######............", ".#######............",
                            ".#######............", ".#######............", "....................",
                            "...................."}));
    const cv::Mat before = square.get(A);
    runOn(square, [](CBitplaneOperators &o) { return o.DoBinarySeparate(A, 0); });
    EXPECT_EQ(differingPixels(square.get(A), before), 0);
}

TEST(BitplaneOperatorsTest, WatershedSeparationCutsOverlappingDiscsUnlessTheVariationIsTooSmall)
{
    cv::Mat source(41, 61, CV_8UC1, cv::Scalar(0));
    // The discs have radius 12 and their centres are 20 apart, so they overlap by a few columns
    // around x = 30. There the joined shape is about 6.6 pixels high above and below the middle
    // row, since 12 squared less 10 squared is 44.
    cv::circle(source, {20, 20}, 12, 255, -1);
    cv::circle(source, {40, 20}, 12, 255, -1);
    Planes planes(61, 41);
    planes.set(A, source);
    planes.set(B, source);
    // The same shape runs with two limits of variation. The middle of a disc is about 12 pixels
    // from the edge and the neck about 6.6, so the difference of some 5 is more than 1 but less
    // than 20.
    runOn(planes, [](CBitplaneOperators &o) {
        return o.DoBinaryWatershedSeparate(A, 1) && o.DoBinaryWatershedSeparate(B, 20);
    });
    const cv::Mat cut = planes.get(A);
    cv::Mat labels;
    // Three labels are the background and two objects. It is an ASSERT because the next line reads
    // labels that make sense only when the cut was made.
    ASSERT_EQ(cv::connectedComponents(cut, labels, 8), 3);
    EXPECT_NE(labels.at<int>(20, 20), labels.at<int>(20, 40));
    // The cut runs down the middle, where the discs meet.
    for (int y = 12; y <= 28; ++y)
        EXPECT_EQ(cut.at<uchar>(y, 30), 0) << y;
    // The number of lost pixels is limited, so that a cut which ate into the discs would fail even
    // if it separated them.
    EXPECT_LT(cv::countNonZero(source & ~cut), 40);
    // Maxima less than 20 pixels above the saddle start no object of their own.
    EXPECT_EQ(differingPixels(planes.get(B), source), 0);
    // A single disc is never cut.
    Planes disc(61, 41);
    // The widest point of a single disc is its middle, and there is no second one to separate it
    // from.
    cv::Mat one(41, 61, CV_8UC1, cv::Scalar(0));
    cv::circle(one, {30, 20}, 15, 255, -1);
    disc.set(A, one);
    runOn(disc, [](CBitplaneOperators &o) { return o.DoBinaryWatershedSeparate(A, 1); });
    EXPECT_EQ(differingPixels(disc.get(A), one), 0);
}

TEST(BitplaneOperatorsTest, BorderEliminationClearsObjectsOnTheChosenEdgesOfTheRegion)
{
    // One pixel touches each edge and a block stands free in the middle. No object touches two
    // edges, so each flag can be checked by itself.
    const cv::Mat source = maskFrom({
        "..#.....",
        "........",
        "#..##..#",
        "...##...",
        "........",
        ".....#..",
    });
    // The flags go clockwise from the top, the same order as the arguments of the call. Exchanging
    // two of them would clear the wrong pixel.
    struct Case
    {
        int top, right, bottom, left;
        const char *left_behind[6];
    } cases[] = {
        {1, 1, 1, 1, {"........", "........", "...##...", "...##...", "........", "........"}},
        {1, 0, 0, 0, {"........", "........", "#..##..#", "...##...", "........", ".....#.."}},
        {0, 1, 0, 1, {"..#.....", "........", "...##...", "...##...", "........", ".....#.."}},
        {0, 0, 1, 0, {"..#.....", "........", "#..##..#", "...##...", "........", "........"}},
    };
    // Each case starts from a new image, as the elimination works in place.
    for (const Case &c : cases) {
        Planes planes(8, 6);
        planes.set(A, source);
        runOn(planes, [&](CBitplaneOperators &o) {
            return o.DoBinaryBorderElimination(A, c.top, c.right, c.bottom, c.left);
        });
        const cv::Mat expected = maskFrom({c.left_behind[0], c.left_behind[1], c.left_behind[2],
                                           c.left_behind[3], c.left_behind[4], c.left_behind[5]});
        EXPECT_EQ(maskText(planes.get(A)), maskText(expected));
    }
}

// ---- Logic and copies

TEST(BitplaneOperatorsTest, BooleanOperatorsFollowTheirTruthTables)
{
    // a = 0011, b = 0101 along one row.
    const cv::Mat a = maskFrom({"..##"});
    // Read column by column, the two rows give the four pairs 00, 01, 10 and 11, so each picture
    // below is a whole truth table.
    const cv::Mat b = maskFrom({".#.#"});
    // In order: or, and, exclusive or, neither, not both, equal, and a without b. The last one is
    // not the same when the planes are exchanged, so it also checks which plane comes first.
    const char *expected[] = {".###", "...#", ".##.", "#...", "###.", "#..#", "..#."};
    for (int op = 0; op <= 6; ++op) {
        Planes planes(4, 1);
        planes.set(A, a);
        planes.set(C, b);
        EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryBoolean(A, C, op, B); }), 1);
        EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({expected[op]}))) << "operator " << op;
    }
    // The operators end at 6, so 7 and -1 are the nearest numbers outside and must be refused.
    Planes planes(4, 1);
    EXPECT_EQ(runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryBoolean(A, C, 7, B); }), 0);
    EXPECT_EQ(runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryBoolean(A, C, -1, B); }), 0);
}

TEST(BitplaneOperatorsTest, CopyInvertAndClearWorkOnTheRegion)
{
    const cv::Mat source = maskFrom({"#.#.#", ".###.", "#...#"});
    const QRect roi(1, 0, 3, 2);
    Planes planes(5, 3);
    planes.set(A, source);
    const Planes before = planes;
    // The clearing has to come last, since the copy and the inversion both read plane A.
    runOn(planes, [](CBitplaneOperators &o) {
        return o.DoBinaryCopy(A, B) && o.DoBinaryInvert(A, C) && o.DoBinaryClear(A);
    }, &roi);
    // The expected planes start from the words before the run, which are random in B and C.
    // Outside the region they must come through unchanged, so each result is written into the
    // region's part alone.
    cv::Mat copy = before.get(B), inverted = before.get(C), cleared = source.clone();
    const cv::Rect r(1, 0, 3, 2);
    source(r).copyTo(copy(r));
    cv::Mat(~source(r)).copyTo(inverted(r));
    cleared(r).setTo(0);
    EXPECT_EQ(maskText(planes.get(B)), maskText(copy));
    EXPECT_EQ(maskText(planes.get(C)), maskText(inverted));
    EXPECT_EQ(maskText(planes.get(A)), maskText(cleared));
}

TEST(BitplaneOperatorsTest, ClearOutsideTheRegionAndOptionallyTheObjectsThatTouchIt)
{
    // The region below covers columns 1 to 6 and rows 1 to 3. The corner pixels lie outside it,
    // the block touches its top row, and the slanted object crosses its right-hand edge.
    const cv::Mat source = maskFrom({
        "#......#",
        "..##....",
        "..##.#..",
        "......##",
        "#.......",
    });
    const QRect roi(1, 1, 6, 3);
    Planes keep(8, 5), touching(8, 5);
    keep.set(A, source);
    touching.set(A, source);
    runOn(keep, [](CBitplaneOperators &o) { return o.DoBinaryClearOutsideROI(A, 0); }, &roi);
    runOn(touching, [](CBitplaneOperators &o) { return o.DoBinaryClearOutsideROI(A, 1); }, &roi);
    // Without the flag objects are simply cut at the region's edge: the pair in row 3 keeps the
    // pixel in column 6 and loses the one in column 7.
    EXPECT_EQ(maskText(keep.get(A)), maskText(maskFrom({
                                         "........",
                                         "..##....",
                                         "..##.#..",
                                         "......#.",
                                         "........",
                                     })));
    // With the flag nothing is left. The block lies in the region's first row and the slanted
    // object in its last column, so both touch the edge and are cleared as a whole, not cut.
    EXPECT_EQ(maskText(touching.get(A)), maskText(maskFrom({
                                             "........",
                                             "........",
                                             "........",
                                             "........",
                                             "........",
                                         })));
    // The counter-check: a pixel with space on all sides lies inside this larger region and must
    // stay.
    const QRect inner(1, 1, 6, 4);
    Planes deep(8, 5);
    deep.set(A, maskFrom({"........", "........", "...#....", "........", "........"}));
    runOn(deep, [](CBitplaneOperators &o) { return o.DoBinaryClearOutsideROI(A, 1); }, &inner);
    EXPECT_EQ(cv::countNonZero(deep.get(A)), 1);
}

// ---- Moving and clearing objects

TEST(BitplaneOperatorsTest, TrapMovesObjectsByPixelCountAndDestinationZeroClearsThem)
{
    // The objects have 1, 4, 9, 5 and 1 pixels: two single pixels, a 2 x 2 block, a 3 x 3 block
    // and a plus sign.
    const cv::Mat source = maskFrom({
        "#..##...###.....",
        "...##...###..#..",
        "........###.###.",
        "#............#..",
    });
    Planes moved(16, 4), cleared(16, 4);
    moved.set(A, source);
    moved.clear(B);
    cleared.set(A, source);
    // The limits are given as 9 and 4, the larger one first, and must work as the range 4 to 9.
    runOn(moved, [](CBitplaneOperators &o) { return o.DoBinaryTrap(A, B, 9, 4); });
    // The limits 4 and 5 are both included, so the 2 x 2 block and the plus sign are cleared. The
    // block of nine and the single pixels stay.
    runOn(cleared, [](CBitplaneOperators &o) { return o.DoBinaryTrap(A, 0, 4, 5); });
    // Independent: areas from OpenCV's labelling.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(source, labels, stats, centroids, 8);
    cv::Mat inRange(source.size(), CV_8UC1, cv::Scalar(0));
    for (int L = 1; L < n; ++L) {
        // The reference picks its objects by the pixel count from OpenCV's statistics, 8-connected
        // like the operators, and with both limits included.
        const int area = stats.at<int>(L, cv::CC_STAT_AREA);
        if (area >= 4 && area <= 9)
            inRange.setTo(255, labels == L);
    }
    EXPECT_EQ(maskText(moved.get(B)), maskText(inRange));
    // What has moved must be gone from the source, so the two planes together make up the picture
    // that was there before.
    EXPECT_EQ(maskText(moved.get(A)), maskText(source & ~inRange));
    EXPECT_EQ(maskText(cleared.get(A)), maskText(maskFrom({
                                            "#.......###.....",
                                            "........###.....",
                                            "........###.....",
                                            "#...............",
                                        })));
}

TEST(BitplaneOperatorsTest, ChordSizeSelectsObjectsByTheirLongestRowOrColumnRun)
{
    // The longest runs are 5 for the row, 7 for the tall column, 3 for the block and 2 for the
    // staircase. The staircase is four columns wide, yet no row or column of it has more than two
    // pixels together.
    const cv::Mat source = maskFrom({
        "#####.....#.......",
        "..........#...###.",
        "..........#...###.",
        ".##.......#...###.",
        "..##......#.......",
        "...##.....#.......",
        "..........#.......",
    });
    Planes planes(18, 7);
    planes.set(A, source);
    planes.clear(B);
    // Both limits count as inside, as the row with exactly 5 and the staircase with exactly 2
    // show. The column with 7 is too long and stays behind.
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryChordSize(A, B, 2, 5); });
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({
                                           "#####.............",
                                           "..............###.",
                                           "..............###.",
                                           ".##...........###.",
                                           "..##..............",
                                           "...##.............",
                                           "..................",
                                       })));
}

TEST(BitplaneOperatorsTest, TransferByLimitComparesCalibratedFeatures)
{
    const cv::Mat source = maskFrom({
        "##....####....",
        "##....####....",
        "..............",
        "......####..#.",
        "......####....",
    });
    // Pixels of 2 x 3 units: areas 24, 48, 48 and 6.
    struct Case
    {
        // Type 0 takes the objects inside the limits, type 1 those outside. The objects taken are
        // cleared, because the destination is 0, so the picture shows what was not taken.
        int limitType;
        double minimum, maximum;
        const char *kept[5];
    } cases[] = {
        {0, 20.0, 30.0, {"......####....", "......####....", "..............", "......####..#.", "......####...."}},
        {1, 20.0, 30.0, {"##............", "##............", "..............", "..............", ".............."}},
        {0, 48.0, 48.0, {"##............", "##............", "..............", "............#.", ".............."}},
    };
    for (const Case &c : cases) {
        Planes planes(14, 5);
        planes.set(A, source);
        // The pixel size is passed here. If pixels were counted instead, the areas would be 4, 8,
        // 8 and 1 and no object would lie within any of the limits.
        EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) {
            return o.DoObjectTransferByLimit(A, 0, int(ObjectFeature::Area), nullptr, c.limitType, c.minimum, c.maximum);
        }, nullptr, 2.0, 3.0), 1);
        EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({c.kept[0], c.kept[1], c.kept[2], c.kept[3], c.kept[4]})));
    }
}

TEST(BitplaneOperatorsTest, TransferByIntensityReadsTheImageAndIsRefusedWithoutOne)
{
    const cv::Mat source = maskFrom({"##..##", "##..##"});
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(6, 2, RGB(10, 10, 10)));
    // Just the right-hand object lies on the red patch, with a red value of 240. Under the
    // left-hand one red is 10, far below the limit of 200.
    image.mat()(cv::Rect(4, 0, 2, 2)).setTo(cv::Scalar(30, 60, 240)); // blue, green, red
    Planes planes(6, 2);
    planes.set(A, source);
    planes.clear(B);
    EXPECT_EQ(runOn(planes, [&](CBitplaneOperators &o) {
        return o.DoObjectTransferByLimit(A, B, int(ObjectFeature::RedIntensity), &image, 0, 200.0, 255.0);
    }), 1);
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({"....##", "....##"})));
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({"##....", "##...."})));

    // An image of 3 x 2 pixels cannot be laid over planes of 6 x 2, so there is no value to read
    // for the columns beyond it.
    CImageInfo small;
    ASSERT_TRUE(small.InitImage(3, 2, RGB(0, 0, 0)));
    // The limits in these calls reach from 0 to 1e9, so a refusal comes from the feature, the
    // image or the limit type and not from the range. The calibration is left at a plain 1 x 1
    // without a unit, which the grain size cannot do without.
    struct Refused
    {
        const char *why;
        int feature;
        const CImageInfo *image;
        int limitType;
    } refused[] = {
        {"intensity without image", int(ObjectFeature::Intensity), nullptr, 0},
        {"image of another size", int(ObjectFeature::BlueIntensity), &small, 0},
        {"grain size without a length unit", int(ObjectFeature::AstmGrainSize), nullptr, 0},
        {"unknown feature", ObjectFeatureCount, nullptr, 0},
        {"negative feature", -1, nullptr, 0},
        {"unknown limit type", int(ObjectFeature::Area), nullptr, 2},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.why);
        // The objects are already divided between A and B here, so a refused call that moved
        // anything would change the words.
        const Planes before = planes;
        Planes after = planes;
        EXPECT_EQ(runOn(after, [&](CBitplaneOperators &o) {
            return o.DoObjectTransferByLimit(A, B, r.feature, r.image, r.limitType, 0.0, 1e9);
        }), 0);
        EXPECT_EQ(after.words, before.words);
    }
}

TEST(BitplaneOperatorsTest, IntersectTransferMovesObjectsThatShareAPixel)
{
    const cv::Mat source = maskFrom({"##...###..#", "##.....#..#", "...........", "####......#"});
    // The probe has one pixel on the block at the upper left, one at the end of the lower row and
    // one on the single pixel at the lower right.
    const cv::Mat probe = maskFrom({"...........", ".#.........", "...........", "...#......#"});
    Planes planes(11, 4);
    planes.set(A, source);
    planes.set(C, probe);
    planes.clear(B);
    runOn(planes, [](CBitplaneOperators &o) { return o.DoBinaryIntersectTransfer(A, C, B); });
    // One shared pixel moves the whole object, and all four pixels of the lower row go. The two
    // pixels at the upper right stay: a clear row lies between them and the single pixel that was
    // hit.
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({"##.........", "##.........", "...........", "####......#"})));
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({".....###..#", ".......#..#", "...........", "..........."})));
    EXPECT_EQ(differingPixels(planes.get(C), probe), 0);
}

TEST(BitplaneOperatorsTest, CombineMovesNearbyObjectsAsGroupsUpToTheDestinationsCapacity)
{
    // Three close objects form one group; the single far one is a group of its own.
    const cv::Mat source = maskFrom({
        "#.#.#..........",
        "...............",
        "...............",
        "...............",
        "............##.",
    });
    Planes planes(15, 5);
    planes.set(A, source);
    planes.clear(B);
    int left = -1;
    // The numbers are the largest distance along rows and columns, then the straight-line
    // distance, which is not used when it is 0, then the number of groups the destination may
    // hold. The count of groups left over comes back in the last argument.
    runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryCombine(A, B, 3, 3, 0, 1, left); });
    EXPECT_EQ(left, 1);
    EXPECT_EQ(maskText(planes.get(B)), maskText(maskFrom({"#.#.#..........", "...............", "...............",
                                                          "...............", "..............."})));
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({"...............", "...............", "...............",
                                                          "...............", "............##."})));
    // The destination is full, but an object near one of its groups joins that group.
    planes.set(A, maskFrom({"......#........", "...............", "...............", "...............",
                            "............##."}));
    runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryCombine(A, B, 3, 3, 0, 1, left); });
    EXPECT_EQ(left, 1);
    EXPECT_EQ(cv::countNonZero(planes.get(B)), 4);
    // Room for two groups: everything moves.
    runOn(planes, [&](CBitplaneOperators &o) { return o.DoBinaryCombine(A, B, 3, 3, 0, 2, left); });
    EXPECT_EQ(left, 0);
    EXPECT_EQ(cv::countNonZero(planes.get(A)), 0);
    // The straight-line distance links diagonal neighbours that the box distances do not.
    Planes diagonal(6, 6);
    // The two pixels are 3 apart in both directions and about 4.2 in a straight line. The limits
    // of 2 do not link them, the straight-line limit of 5 does, and as one group they fit into a
    // destination for one.
    diagonal.set(A, maskFrom({"#.....", "......", "......", "...#..", "......", "......"}));
    diagonal.clear(B);
    runOn(diagonal, [&](CBitplaneOperators &o) { return o.DoBinaryCombine(A, B, 2, 2, 5, 1, left); });
    EXPECT_EQ(left, 0);
    // A destination with room for no group at all is an invalid call and is refused.
    EXPECT_EQ(runOn(diagonal, [&](CBitplaneOperators &o) { return o.DoBinaryCombine(A, B, 2, 2, 5, 0, left); }), 0);
}

// ---- Grids

TEST(BitplaneOperatorsTest, SquareGridDividesTheRegionIntoEqualCells)
{
    // The arguments are the number of upright lines, the number of level lines, whether to draw
    // the frame, and the line width.
    Planes planes(13, 9);
    planes.clear(A);
    const QRect roi(1, 1, 11, 7);
    runOn(planes, [](CBitplaneOperators &o) { return o.DrawGrid(A, 2, 1, 1, 1); }, &roi);
    // The two upright lines divide the 11 columns into cells 2, 3 and 2 wide, the nearest to equal
    // that whole pixels allow. The frame runs along the region's own edge, and the margin of the
    // image stays clear.
    EXPECT_EQ(maskText(planes.get(A)), maskText(maskFrom({
                                           ".............",
                                           ".###########.",
                                           ".#..#...#..#.",
                                           ".#..#...#..#.",
                                           ".###########.",
                                           ".#..#...#..#.",
                                           ".#..#...#..#.",
                                           ".###########.",
                                           ".............",
                                       })));
    Planes noFrame(13, 9);
    noFrame.clear(A);
    runOn(noFrame, [](CBitplaneOperators &o) { return o.DrawGrid(A, 2, 1, 0, 1); }, &roi);
    // Two upright lines of 7 pixels and one level line of 11 make 25. The two crossings would be
    // counted twice, so 23 are left.
    EXPECT_EQ(cv::countNonZero(noFrame.get(A)), 2 * 7 + 11 - 2);
    // A negative number of lines and a line width of 0 are refused.
    EXPECT_EQ(runOn(noFrame, [](CBitplaneOperators &o) { return o.DrawGrid(A, -1, 1, 0, 1); }), 0);
    EXPECT_EQ(runOn(noFrame, [](CBitplaneOperators &o) { return o.DrawGrid(A, 1, 1, 0, 0); }), 0);
}

TEST(BitplaneOperatorsTest, RadialGridDrawsCirclesAndLinesThroughTheCentre)
{
    // An odd size puts the centre on pixel 20, so the expected places can be given as whole
    // pixels. The access is row first, then column.
    Planes planes(41, 41);
    planes.clear(A);
    runOn(planes, [](CBitplaneOperators &o) { return o.DrawRadialGrid(A, 2, 2, 0, 1); });
    const cv::Mat grid = planes.get(A);
    EXPECT_EQ(grid.at<uchar>(20, 20), 255);              // centre, where the lines cross
    EXPECT_EQ(grid.at<uchar>(20, 40), 255);              // outer circle, radius 20
    EXPECT_EQ(grid.at<uchar>(20, 30), 255);              // inner circle, radius 10
    EXPECT_EQ(grid.at<uchar>(20 - 5, 20 + 5), 255);      // 45 degree line
    EXPECT_EQ(grid.at<uchar>(20 + 5, 20 + 5), 255);      // 135 degree line
    // Column 25 lies between the inner circle at 10 and the centre and on none of the lines, so it
    // shows that the grid is not simply filled.
    EXPECT_EQ(grid.at<uchar>(20, 25), 0);
    EXPECT_EQ(grid.at<uchar>(1, 1), 0);                  // lines end on the outer circle
    // The grid is symmetric about both axes.
    cv::Mat flipped;
    // The flip code -1 mirrors both ways in one step, which is the same as a half turn about the
    // centre.
    cv::flip(grid, flipped, -1);
    EXPECT_EQ(differingPixels(grid, flipped), 0);

    Planes extended(41, 41);
    extended.clear(A);
    // One line and no circle, with the flag for long lines set. The line now goes past where the
    // outer circle would be, to two opposite corners of the image.
    runOn(extended, [](CBitplaneOperators &o) { return o.DrawRadialGrid(A, 1, 0, 1, 1); });
    EXPECT_EQ(extended.get(A).at<uchar>(0, 40), 255);    // the one line reaches the corner
    EXPECT_EQ(extended.get(A).at<uchar>(40, 0), 255);
}

// ---- Measurements

TEST(BitplaneOperatorsTest, ObjectMeasurementsOfARectangleInCalibratedUnits)
{
    Planes planes(14, 8);
    planes.clear(A);
    // The block has 10 columns and 4 rows and starts at column 2, row 3. Clear pixels on all sides
    // make sure that no edge cuts it.
    planes.set(A, cv::Mat(4, 10, CV_8UC1, cv::Scalar(255)), 2, 3);
    CBitplaneOperators ops(14, 8, planes.words.data(), QRect(0, 0, 14, 8), 0.5, 0.5, QStringLiteral("mm"));
    std::vector<ObjectMeasurement> objects;
    ASSERT_TRUE(ops.MeasureObjectFeatures(A, AllObjectFeatures, nullptr, objects));
    ASSERT_EQ(objects.size(), 1u);
    const ObjectMeasurement &m = objects[0];
    const double w = 5.0, h = 2.0; // 10 x 4 pixels of 0.5 mm
    EXPECT_EQ(m.pixelCount, 40);
    EXPECT_EQ(m.boundingRect, QRect(2, 3, 10, 4));
    EXPECT_DOUBLE_EQ(m.value(ObjectFeature::Area), w * h);
    EXPECT_DOUBLE_EQ(m.value(ObjectFeature::Feret0), w);
    EXPECT_DOUBLE_EQ(m.value(ObjectFeature::Feret90), h);
    // The extents are measured over the outer edges of the pixels, not their centres. Along 45
    // degrees a rectangle covers (5 + 2) / 1.414, about 4.95 mm.
    EXPECT_NEAR(m.value(ObjectFeature::Feret45), (w + h) / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::MaximumFeret), std::hypot(w, h), 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::Breadth), h, 1e-9);
    // The width is taken at right angles to the longest extent, the diagonal of about 5.39 mm.
    // That gives 20 / 5.39, about 3.71 mm, and is not the breadth, the least extent over all
    // directions, which is 2.
    EXPECT_NEAR(m.value(ObjectFeature::Width), 2 * w * h / std::hypot(w, h), 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::AspectRatio), std::hypot(w, h) / h, 1e-9);
    // Columns 2 to 11 reach from the edge at 2 to the edge at 12, so their middle is 7. Rows 3 to
    // 6 give 5 in the same way.
    EXPECT_NEAR(m.value(ObjectFeature::CenterOfGravityX), 7.0 * 0.5, 1e-9); // columns 2..11, centre 7
    EXPECT_NEAR(m.value(ObjectFeature::CenterOfGravityY), 5.0 * 0.5, 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::Orientation), 0.0, 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::CircularDiameter), std::sqrt(4 * w * h / M_PI), 1e-9);
    // Perimeter from chord counts: 4 rows, 10 columns, 13 chords along each diagonal, 16 along each
    // line two across and one down, 22 along each line one across and two down; each direction
    // weighs half the angles to its neighbours (0, 26.6, 45, 63.4, 90 degrees and their mirrors).
    // The counts run through the pixel centres; the one part adds the outline of a pixel, 4 x 0.5,
    // less what they give for a single pixel (one chord in each direction).
    const double a = std::atan(0.5);
    // Each group of lines adds its weight times the number of chords times the distance between
    // neighbouring lines, which is 0.5 for rows and columns, 0.5 / 1.414 for diagonals and 0.5 /
    // 2.236 for the slanted ones. The weights of the eight directions add up to pi.
    const auto crofton = [a](double rows, double columns, double diagonals, double flat, double steep) {
        return a * (rows * 0.5 + columns * 0.5) + 2 * (M_PI / 4 - a) * diagonals * 0.5 / std::sqrt(2.0)
               + 2 * (M_PI / 8) * (flat + steep) * 0.5 / std::sqrt(5.0);
    };
    // A chord starts at each pixel whose forerunner in that direction is not set, so there are 40
    // - 9 * 3 = 13 along a diagonal, 40 - 8 * 3 = 16 along the flat lines and 40 - 9 * 2 = 22
    // along the steep ones. The sum is about 12.88 + 2 - 1.04 = 13.83 mm.
    const double perimeter = crofton(4, 10, 13, 16, 22) + (4 * 0.5 - crofton(1, 1, 1, 1, 1));
    // The true outline is 14 mm, and the estimate has to come within 3 percent of it. This checks
    // the numbers above before the operator is measured against them.
    EXPECT_NEAR(perimeter, 2 * (w + h), 0.03 * 2 * (w + h)) << "the hand-worked estimate itself";
    EXPECT_NEAR(m.value(ObjectFeature::Perimeter), perimeter, 1e-9);
    EXPECT_NEAR(m.value(ObjectFeature::Compactness), perimeter * perimeter / (4 * M_PI * w * h), 1e-9);
    // The unit is millimetres and one object has 10 square millimetres, so there are 0.1 per
    // square millimetre. The logarithm is -1 and the grain size about -6.28; a negative number is
    // a valid result here.
    EXPECT_NEAR(m.value(ObjectFeature::AstmGrainSize), 3.321928 * std::log10(1.0 / (w * h)) - 2.954, 1e-9);
    EXPECT_TRUE(std::isnan(m.value(ObjectFeature::Intensity))); // no image given
    EXPECT_FALSE(m.touchesLeft || m.touchesTop || m.touchesRight || m.touchesBottom);
}

// Objects are paired with OpenCV's by the raster order of their first pixels, which is how ours are
// numbered: OpenCV's 8-connected labelling numbers them by 2 x 2 blocks, and the two numberings
// agree only on some scenes (on seed 23's, not on seed 29's).
TEST(BitplaneOperatorsTest, BreadthAndMaximumFeretAgreeWithOpenCvOnTheSameCorners)
{
    for (unsigned seed : {23u, 29u}) {
        SCOPED_TRACE(seed);
        const cv::Mat source = objectScene(50, 40, seed);
        Planes planes(50, 40);
        planes.set(A, source);
        CBitplaneOperators ops(50, 40, planes.words.data(), QRect(0, 0, 50, 40), 1.0, 1.0);
        std::vector<ObjectMeasurement> objects;
        // Only the features named in the bit mask are asked for, which the last check of the loop
        // relies on.
        ASSERT_TRUE(ops.MeasureObjectFeatures(A, featureBit(ObjectFeature::Breadth)
                                                     | featureBit(ObjectFeature::MaximumFeret)
                                                     | featureBit(ObjectFeature::Area),
                                              nullptr, objects));
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(source, labels, stats, centroids, 8);
        // The labelling counts the background too, hence n - 1. It is an ASSERT, since the pairing
        // below is pointless when the numbers differ.
        ASSERT_EQ(int(objects.size()), n - 1);
        // The list starts with an entry for the background, so that an object's own label, which
        // begins at 1, can be used as the index without any shift.
        std::vector<int> theirsInRasterOrder{0};
        std::vector<bool> seen(std::size_t(n), false);
        for (int y = 0; y < labels.rows; ++y)
            for (int x = 0; x < labels.cols; ++x) {
                const int label = labels.at<int>(y, x);
                if (label && !seen[std::size_t(label)]) {
                    seen[std::size_t(label)] = true;
                    theirsInRasterOrder.push_back(label);
                }
            }
        for (const ObjectMeasurement &m : objects) {
            SCOPED_TRACE(m.label);
            ASSERT_GT(m.label, 0);
            ASSERT_LT(m.label, n);
            const int theirs = theirsInRasterOrder[std::size_t(m.label)];
            // The bounding boxes must agree before anything else is compared. Otherwise a wrong
            // pairing would look like an error in the breadth or the diameter.
            ASSERT_EQ(m.boundingRect, QRect(stats.at<int>(theirs, cv::CC_STAT_LEFT), stats.at<int>(theirs, cv::CC_STAT_TOP),
                                            stats.at<int>(theirs, cv::CC_STAT_WIDTH),
                                            stats.at<int>(theirs, cv::CC_STAT_HEIGHT)));
            EXPECT_EQ(m.value(ObjectFeature::Area), stats.at<int>(theirs, cv::CC_STAT_AREA));
            // All four corners of each pixel go in, because the extents are measured over the
            // pixels' outer edges. A single pixel then has a breadth of 1 and not 0.
            std::vector<cv::Point2f> corners;
            for (int y = 0; y < labels.rows; ++y)
                for (int x = 0; x < labels.cols; ++x)
                    if (labels.at<int>(y, x) == theirs)
                        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                            corners.emplace_back(float(x + dx), float(y + dy));
            // The least width over directions a twentieth of a degree apart can only exceed the true
            // one, and by little.
            double sampled = 1e9;
            // Half a turn is enough, as the extent is the same in opposite directions. The 3600
            // steps are 0.05 degrees each.
            for (int step = 0; step < 3600; ++step) {
                const double a = step * M_PI / 3600;
                double lo = 1e9, hi = -1e9;
                for (const auto &p : corners) {
                    // The projection of a corner on the direction. The difference between the
                    // largest and the smallest projection is the extent of the object along it.
                    const double d = p.x * std::cos(a) + p.y * std::sin(a);
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                sampled = std::min(sampled, hi - lo);
            }
            // The sampled width can miss the best direction, so it is an upper bound for the
            // breadth. The next check limits the gap to a thousandth, which rules out a breadth
            // that is far too small.
            EXPECT_LE(m.value(ObjectFeature::Breadth), sampled + 1e-9);
            EXPECT_NEAR(m.value(ObjectFeature::Breadth), sampled, 1e-3 * sampled);
            // The longest distance between two corners is found by trying every pair, slow but
            // independent of any hull the operators may use.
            double maximum = 0;
            for (const auto &p : corners)
                for (const auto &q : corners)
                    maximum = std::max(maximum, double(cv::norm(p - q)));
            EXPECT_NEAR(m.value(ObjectFeature::MaximumFeret), maximum, 1e-6);
            EXPECT_TRUE(std::isnan(m.value(ObjectFeature::Perimeter))); // not asked for
        }
    }
}

TEST(BitplaneOperatorsTest, FieldMeasurementsOfAKnownPlane)
{
    // The objects have 4, 6 and 1 pixels. The first lies in the upper left corner and the last in
    // the bottom row, so two are cut by the edge and one is whole.
    const cv::Mat source = maskFrom({
        "##........",
        "##...###..",
        ".....###..",
        "..........",
        "........#.",
    });
    Planes planes(10, 5);
    planes.set(A, source);
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(10, 5, RGB(90, 60, 30)));
    // A pixel is 2 wide and 1 high, so that an exchange of width and height changes the results.
    // The unit is needed for the grain size.
    CBitplaneOperators ops(10, 5, planes.words.data(), QRect(0, 0, 10, 5), 2.0, 1.0, QStringLiteral("um"));
    FieldMeasurement field;
    ASSERT_TRUE(ops.MeasureFieldFeatures(A, &image, field));
    auto v = [&](FieldFeature f) { return field.value(f); };
    EXPECT_DOUBLE_EQ(v(FieldFeature::TotalArea), 11 * 2.0);
    EXPECT_DOUBLE_EQ(v(FieldFeature::AreaFraction), 100.0 * 11 / 50);
    EXPECT_DOUBLE_EQ(v(FieldFeature::ObjectCount), 3);
    EXPECT_DOUBLE_EQ(v(FieldFeature::AverageArea), 22.0 / 3);
    // Rows have 1, 2, 1, 0 and 1 runs of set pixels, which makes 5. Columns 0, 1, 5, 6, 7 and 8
    // have one run each, which makes 6.
    EXPECT_DOUBLE_EQ(v(FieldFeature::HorizontalIntercepts), 5);
    EXPECT_DOUBLE_EQ(v(FieldFeature::VerticalIntercepts), 6);
    EXPECT_DOUBLE_EQ(v(FieldFeature::MeanHorizontalChord), 11 * 2.0 / 5);
    EXPECT_DOUBLE_EQ(v(FieldFeature::MeanVerticalChord), 11 * 1.0 / 6);
    // This is the mean horizontal chord over the mean vertical one, 4.4 / 1.83 = 2.4. The pixel
    // count cancels out, so just the two numbers of runs and the pixel size are left.
    EXPECT_DOUBLE_EQ(v(FieldFeature::Anisotropy), 6 * 2.0 / (5 * 1.0));
    EXPECT_DOUBLE_EQ(v(FieldFeature::Density), 3 / (50 * 2.0));
    // The image has the same colour everywhere, so the mean does not depend on which pixels are
    // set. 60 is the plain average of 90, 60 and 30.
    EXPECT_DOUBLE_EQ(v(FieldFeature::Intensity), 60.0);
    EXPECT_DOUBLE_EQ(v(FieldFeature::RedIntensity), 90.0);
    EXPECT_DOUBLE_EQ(v(FieldFeature::BlueIntensity), 30.0);
    // Grain size: one whole object and two cut by the field's edge, per 100 square micrometres.
    const double perSquareMillimetre = 2.0 / (100.0 * 1e-6);
    EXPECT_NEAR(v(FieldFeature::AverageAstmGrainSize), 3.321928 * std::log10(perSquareMillimetre) - 2.954, 1e-9);
    // The diameters are averaged, not the areas: 8, 12 and 2 square micrometres give about 3.19,
    // 3.91 and 1.60. The diameter of the mean area would be a different number.
    const double circular = (std::sqrt(4 * 8.0 / M_PI) + std::sqrt(4 * 12.0 / M_PI) + std::sqrt(4 * 2.0 / M_PI)) / 3;
    EXPECT_NEAR(v(FieldFeature::AverageCircularDiameter), circular, 1e-9);
    EXPECT_NEAR(v(FieldFeature::AverageSphericalDiameter), 4 / M_PI * circular, 1e-9);

    // Without an image the intensities cannot be had; an invalid plane is refused.
    ASSERT_TRUE(ops.MeasureFieldFeatures(A, nullptr, field));
    EXPECT_TRUE(std::isnan(field.value(FieldFeature::Intensity)));
    EXPECT_FALSE(ops.MeasureFieldFeatures(0, nullptr, field));
    std::vector<ObjectMeasurement> objects;
    EXPECT_FALSE(ops.MeasureObjectFeatures(17, AllObjectFeatures, nullptr, objects));
}

TEST(BitplaneOperatorsTest, MeasurementsKeepToTheRegion)
{
    // The region covers columns 2 to 7 and rows 0 to 2. It cuts the upper object and leaves the
    // pair in row 3 outside, which must then not be counted at all.
    const cv::Mat source = maskFrom({
        "#####...",
        "#####...",
        "........",
        "......##",
    });
    Planes planes(8, 4);
    planes.set(A, source);
    CBitplaneOperators ops(8, 4, planes.words.data(), QRect(2, 0, 6, 3), 1.0, 1.0);
    std::vector<ObjectMeasurement> objects;
    ASSERT_TRUE(ops.MeasureObjectFeatures(A, featureBit(ObjectFeature::Area), nullptr, objects));
    ASSERT_EQ(objects.size(), 1u);
    // Columns 2 to 4 of two rows are left of the object, 6 of its 10 pixels. The bounding box is
    // given in the coordinates of the image, so it starts at column 2.
    EXPECT_EQ(objects[0].pixelCount, 6);
    EXPECT_EQ(objects[0].boundingRect, QRect(2, 0, 3, 2));
    // The edges meant are those of the region: the object touches the left one at column 2,
    // although it is nowhere near being cut by the image there.
    EXPECT_TRUE(objects[0].touchesLeft && objects[0].touchesTop);
    EXPECT_FALSE(objects[0].touchesRight || objects[0].touchesBottom);
}

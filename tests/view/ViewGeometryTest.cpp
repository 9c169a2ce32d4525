/*
 * Checks the arithmetic that ties client pixels, image pixels, zoom and scroll offsets together.
 * Scroll offsets count zoomed pixels, so dividing them by the zoom gives the image pixel at the
 * client area's top-left corner, from which the point conversions start. Tests of object state
 * build a ViewGeometry, usually through one helper, apply a zoom, wheel or fit step, and read back
 * the zoom and the clamped offsets. The magnifier, letterbox, preview and print band tests call
 * static functions, which depend on their arguments alone.
 */
#include "view/ViewGeometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The scroll position is set last because it is held to the zoomed image, so both sizes and the
// zoom must be in place first. The result of setZoom is dropped; a refused zoom would leave the
// default 1.0.
ViewGeometry geometry(QSize client, QSize image, double zoom = 1.0, int sx = 0, int sy = 0)
{
    ViewGeometry g;
    g.setClientSize(client);
    g.setImageSize(image);
    g.setZoom(zoom);
    g.setScrollPosition(sx, sy);
    return g;
}

// Conversions at several zooms and scroll positions. The scroll origin is trunc(s / z); both
// directions truncate towards zero.
struct ConversionCase
{
    double zoom;
    int scrollX;
    int scrollY;
    QPoint client;
    QPoint image;        // client -> image
    // Differs from client where truncation loses pixels: at zoom 2 and scroll 100, client x 51
    // gives image x 50 + 25 = 75, which maps back to (75 - 50) * 2 = 50.
    QPoint imageBack;    // image -> client of `image`
};

class ConversionTable : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConversionTable, ClientAndImagePointsConvertBothWays)
{
    const ConversionCase &c = GetParam();
    // A large image so that the scroll positions are not clamped.
    const ViewGeometry g = geometry(QSize(400, 300), QSize(4000, 3000), c.zoom, c.scrollX, c.scrollY);
    // Ends the case if an offset was clamped, because the conversions below would then start from
    // another origin and fail for an unrelated reason.
    ASSERT_EQ(g.scrollX(), c.scrollX);
    ASSERT_EQ(g.scrollY(), c.scrollY);
    EXPECT_EQ(g.clientToImage(c.client), c.image);
    EXPECT_EQ(g.imageToClient(c.image), c.imageBack);
}

// The zoom 1.2 row shows the loss in both directions: the origin is 12 / 1.2 = 10, client x 10
// gives 10 + trunc(8.33) = 18, and the way back gives trunc(8 * 1.2) = trunc(9.6) = 9. At zooms
// below 1 one client pixel spans several image pixels, so those rows return to the same client
// point.
INSTANTIATE_TEST_SUITE_P(
    ZoomsAndScrolls, ConversionTable,
    ::testing::Values(
        //             zoom  sx   sy   client          image           back to client
        ConversionCase{1.0, 0, 0, {0, 0}, {0, 0}, {0, 0}},
        ConversionCase{1.0, 0, 0, {123, 45}, {123, 45}, {123, 45}},
        ConversionCase{1.0, 17, 29, {10, 10}, {27, 39}, {10, 10}},
        // z = 2, sx = 5: origin trunc(5 / 2) = 2, client 3 -> 2 + trunc(3 / 2) = 3.
        ConversionCase{2.0, 5, 0, {3, 0}, {3, 0}, {2, 0}},
        ConversionCase{2.0, 100, 40, {51, 21}, {75, 30}, {50, 20}},
        ConversionCase{0.5, 0, 0, {101, 33}, {202, 66}, {101, 33}},
        ConversionCase{0.5, 30, 11, {7, 7}, {74, 36}, {7, 7}},
        ConversionCase{1.2, 12, 0, {10, 10}, {18, 8}, {9, 9}},
        ConversionCase{1.44, 100, 50, {0, 0}, {69, 34}, {0, 0}},
        ConversionCase{4.0, 1000, 400, {399, 299}, {349, 174}, {396, 296}},
        ConversionCase{0.25, 3, 3, {13, 13}, {64, 64}, {13, 13}}));

TEST(ViewGeometry, ConversionsTruncateTowardsZero)
{
    // Image x 0 with origin 1 and zoom 1.5: trunc(-1.5) = -1.
    EXPECT_EQ(ViewGeometry::imageToClientAt(QPoint(0, 0), 1, 1, 1.5), QPoint(-1, -1));
    // The quotient is truncated before the origin is added: 10 + trunc(-1.5) = 9, where rounding
    // down would give 8.
    EXPECT_EQ(ViewGeometry::clientToImageAt(QPoint(-3, 7), 10, 0, 2.0), QPoint(9, 3));
}

TEST(ViewGeometry, ScrollOriginIsScrollOverZoomTruncated)
{
    // 10 / 3 and 11 / 3 lie on either side of 3.5, so rounding to nearest would give 4 for y and
    // fail here.
    const ViewGeometry g = geometry(QSize(100, 100), QSize(1000, 1000), 3.0, 10, 11);
    EXPECT_EQ(g.scrollOrigin(), QPoint(3, 3));
}

struct ScrollCase
{
    QSize client;
    QSize image;
    double zoom;
    QPoint requested;
    QPoint expected;
};

class ScrollTable : public ::testing::TestWithParam<ScrollCase>
{
};

TEST_P(ScrollTable, OffsetsAreHeldToTheZoomedImage)
{
    const ScrollCase &c = GetParam();
    const ViewGeometry g = geometry(c.client, c.image, c.zoom, c.requested.x(), c.requested.y());
    EXPECT_EQ(QPoint(g.scrollX(), g.scrollY()), c.expected);
}

// The last row has fractional zoomed sizes: 301 * 1.5 = 451.5 is cut to 451, less 200 gives 251,
// and 201 * 1.5 = 301.5 is cut to 301, less 100 gives 201. At zoom 0.1 the image is 100 pixels
// high, exactly the client height, which also leaves no room to scroll.
INSTANTIATE_TEST_SUITE_P(
    Clamping, ScrollTable,
    ::testing::Values(
        ScrollCase{{200, 100}, {1000, 1000}, 1.0, {-5, -5}, {0, 0}},
        // An image narrower than the client area always scrolls to 0.
        ScrollCase{{200, 100}, {150, 1000}, 1.0, {40, 40}, {0, 40}},
        // Space right of the image: the offset becomes trunc(z W) - cw.
        ScrollCase{{200, 100}, {1000, 1000}, 1.0, {950, 10}, {800, 10}},
        ScrollCase{{200, 100}, {1000, 1000}, 2.0, {1900, 1950}, {1800, 1900}},
        ScrollCase{{200, 100}, {1000, 1000}, 0.1, {50, 50}, {0, 0}},
        ScrollCase{{200, 100}, {301, 201}, 1.5, {400, 400}, {251, 201}}));

// A step multiplies by 1.2 and the result may pass 8: from 8.0 it still succeeds and lands on 9.6,
// and only the next one is refused, leaving the zoom as it was.
TEST(ViewGeometry, ZoomInStopsAboveEight)
{
    ViewGeometry g = geometry(QSize(100, 100), QSize(100, 100), 8.0);
    ASSERT_TRUE(g.zoomIn());
    EXPECT_DOUBLE_EQ(g.zoom(), 9.6);
    EXPECT_FALSE(g.zoomIn());
    EXPECT_DOUBLE_EQ(g.zoom(), 9.6);
}

TEST(ViewGeometry, ZoomOutStopsAtPointTwo)
{
    ViewGeometry g = geometry(QSize(100, 100), QSize(100, 100), 0.2);
    EXPECT_FALSE(g.zoomOut());
    // One step above the limit: 0.24 / 1.2 = 0.2, so the command can reach 0.2 but not leave it
    // downwards.
    g.setZoom(0.24);
    ASSERT_TRUE(g.zoomOut());
    EXPECT_DOUBLE_EQ(g.zoom(), 0.2);
}

TEST(ViewGeometry, ZoomStepsMoveTheOffsetsByHalfTheGrowth)
{
    ViewGeometry g = geometry(QSize(200, 100), QSize(1000, 500), 1.0, 100, 50);
    ASSERT_TRUE(g.zoomIn());
    // 100 + trunc(0.5 (1200 - 1000)) and 50 + trunc(0.5 (600 - 500)).
    EXPECT_EQ(QPoint(g.scrollX(), g.scrollY()), QPoint(200, 100));
    ASSERT_TRUE(g.zoomOut());
    // 200 + trunc(0.5 (1000 - 1200)) and 100 + trunc(0.5 (500 - 600)).
    EXPECT_EQ(QPoint(g.scrollX(), g.scrollY()), QPoint(100, 50));
}

TEST(ViewGeometry, WheelKeepsTheImagePointUnderTheCursor)
{
    ViewGeometry g = geometry(QSize(400, 300), QSize(2000, 2000), 1.0, 300, 240);
    const QPoint cursor(120, 60);
    // The cursor is over image point (300 + 120, 240 + 60) = (420, 300) at zoom 1. After the step
    // the offsets must be 420 * 1.2 - 120 = 384 and 300 * 1.2 - 60 = 300, which puts the same
    // point back under the cursor. The image is large enough that neither offset is clamped.
    const QPoint before = QPoint(int((g.scrollX() + cursor.x()) / g.zoom()), int((g.scrollY() + cursor.y()) / g.zoom()));
    ASSERT_TRUE(g.wheelZoom(120, cursor));
    EXPECT_DOUBLE_EQ(g.zoom(), 1.2);
    EXPECT_EQ(QPoint(g.scrollX(), g.scrollY()), QPoint(int(before.x() * 1.2 - cursor.x()), int(before.y() * 1.2 - cursor.y())));
    EXPECT_EQ(g.clientToImage(cursor), before);
}

TEST(ViewGeometry, WheelZoomsOutFurtherThanTheCommandUntilBelowFivePercent)
{
    ViewGeometry g = geometry(QSize(100, 100), QSize(100, 100), 0.2);
    EXPECT_FALSE(g.zoomOut());
    int steps = 0;
    // The loop ends only because wheelZoom returns false once the zoom is small enough.
    while (g.wheelZoom(-120, QPoint(0, 0)))
        ++steps;
    EXPECT_GT(steps, 0);
    EXPECT_LT(g.zoom(), 0.05);
    // The lower bound shows that no step was taken from a zoom already below 0.05, as one step
    // divides by 1.2 at most.
    EXPECT_GT(g.zoom(), 0.05 / 1.2);
}

TEST(ViewGeometry, FitShowsTheWholeImageAndRefusesEmptySizes)
{
    ViewGeometry g = geometry(QSize(400, 300), QSize(1600, 800), 3.0, 50, 50);
    // The smaller ratio wins: 400 / 1600 = 0.25 against 300 / 800 = 0.375. The zoomed image is
    // then 400 x 200 and fits, so the old offsets of 50 fall to 0.
    ASSERT_TRUE(g.zoomToFit());
    EXPECT_DOUBLE_EQ(g.zoom(), 0.25);
    EXPECT_EQ(QPoint(g.scrollX(), g.scrollY()), QPoint(0, 0));

    ViewGeometry empty = geometry(QSize(0, 0), QSize(1600, 800), 2.0);
    EXPECT_FALSE(empty.zoomToFit());
    EXPECT_DOUBLE_EQ(empty.zoom(), 2.0);
    ViewGeometry noImage = geometry(QSize(400, 300), QSize(0, 0), 2.0);
    EXPECT_FALSE(noImage.zoomToFit());
}

TEST(ViewGeometry, ZoomsThatAreNotPositiveNumbersAreRefused)
{
    // A refused value leaves the previous zoom in force, here the initial 1.0. A finite value that
    // is too large is accepted and cut to MaxZoom instead. NaN needs its own case because every
    // ordered comparison with it is false.
    ViewGeometry g;
    EXPECT_FALSE(g.setZoom(0.0));
    EXPECT_FALSE(g.setZoom(-2.0));
    EXPECT_FALSE(g.setZoom(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(g.setZoom(std::numeric_limits<double>::infinity()));
    EXPECT_DOUBLE_EQ(g.zoom(), 1.0);
    EXPECT_TRUE(g.setZoom(1e6));
    EXPECT_DOUBLE_EQ(g.zoom(), ViewGeometry::MaxZoom);
}

TEST(ViewGeometry, ClientRectanglesMapToCoveringImageAreas)
{
    const ViewGeometry g = geometry(QSize(400, 300), QSize(1000, 800), 2.0, 100, 60);
    // Client (10, 10)-(30, 20) at origin (50, 30): image x 55..65, y 35..40, one pixel more around.
    EXPECT_EQ(g.clientRectToImage(QRect(10, 10, 20, 10)), QRect(54, 34, 12, 7));
    // A rectangle "covering everything" gives the whole image without overflowing.
    EXPECT_EQ(g.clientRectToImage(QRect(QPoint(-10000000, -100000000), QPoint(10000000, 100000000))),
              QRect(0, 0, 1000, 800));
    // This rectangle lies wholly above and left of the image, so nothing is left after limiting it
    // to the image.
    EXPECT_TRUE(g.clientRectToImage(QRect(-500, -500, 10, 10)).isEmpty());
}

TEST(ViewGeometry, ImageRectangleForDrawing)
{
    // Zoom 2, scroll origin (10, 20), a 100 x 100 image: (-20, -40) to (180, 160).
    const ViewGeometry g = geometry(QSize(50, 50), QSize(100, 100), 2.0, 20, 40);
    // The rectangle is not cut to the 50 x 50 client area; negative corners are expected.
    EXPECT_EQ(g.imageRectInClient(QSize(100, 100)), QRectF(QPointF(-20, -40), QPointF(180, 160)));
}

TEST(ViewGeometry, ClampedPressPointStaysOnTheImage)
{
    // The image covers 200 x 100 client pixels at zoom 2. The limits include its far edge, so the
    // largest result is (200, 100), not (199, 99).
    const ViewGeometry g = geometry(QSize(500, 500), QSize(100, 50), 2.0);
    EXPECT_EQ(g.clampToImage(QPoint(-5, 30)), QPoint(0, 30));
    EXPECT_EQ(g.clampToImage(QPoint(450, 450)), QPoint(200, 100));
}

TEST(ViewGeometry, Magnifier)
{
    // The source side is 200 / factor, while the target square stays 400 x 400. Away from the
    // edges both are centred on the point: for (300, 400) at factor 2 the source starts at 300 -
    // 50 = 250 and the target at 300 - 200 = 100.
    EXPECT_EQ(ViewGeometry::magnifierSide(2.0), 100);
    EXPECT_EQ(ViewGeometry::magnifierSide(8.0), 25);
    EXPECT_EQ(ViewGeometry::magnifierSide(0.2), 1000);
    // Near the top-left corner the source starts at 0 and the square is pinned to the edges.
    EXPECT_EQ(ViewGeometry::magnifierSource(QPoint(20, 30), 2.0), QRect(0, 0, 100, 100));
    EXPECT_EQ(ViewGeometry::magnifierTarget(QPoint(20, 30)), QRect(0, 0, 400, 400));
    EXPECT_EQ(ViewGeometry::magnifierSource(QPoint(300, 400), 2.0), QRect(250, 350, 100, 100));
    EXPECT_EQ(ViewGeometry::magnifierTarget(QPoint(300, 400)), QRect(100, 200, 400, 400));
    // The wheel changes the factor by 1.2 within 0.2 to 8: 7 * 1.2 = 8.4 is cut to 8, and 0.22 /
    // 1.2 = 0.183 is raised to 0.2.
    EXPECT_DOUBLE_EQ(ViewGeometry::magnifierFactorAfterWheel(7.0, 120), 8.0);
    EXPECT_DOUBLE_EQ(ViewGeometry::magnifierFactorAfterWheel(0.22, -120), 0.2);
    EXPECT_DOUBLE_EQ(ViewGeometry::magnifierFactorAfterWheel(2.0, 120), 2.4);
}

TEST(ViewGeometry, FullScreenLetterbox)
{
    // A wide image in a squarer screen: full width, centred vertically.
    EXPECT_EQ(ViewGeometry::letterbox(QSize(800, 600), QSize(400, 100)), QRect(0, 200, 800, 200));
    // A tall image: full height, centred horizontally (800 x (1/3) / (4/3) truncates to 199).
    EXPECT_EQ(ViewGeometry::letterbox(QSize(800, 600), QSize(100, 300)), QRect(300, 0, 199, 600));
    EXPECT_EQ(ViewGeometry::letterbox(QSize(800, 600), QSize(400, 300)), QRect(0, 0, 800, 600));
}

TEST(ViewGeometry, PreviewGoesLeftOfTheDialogOrRightAtTheLeftEdge)
{
    // The preview spans x 309 to 489, clear of the dialog's left edge at 500. Its top is 30 below
    // the dialog's top on either side.
    EXPECT_EQ(ViewGeometry::previewPosition(QRect(500, 100, 300, 200), QSize(180, 120)), QPoint(309, 130));
    // No room on the left: right of the dialog's right edge (500 exclusive) + 10 - 1.
    EXPECT_EQ(ViewGeometry::previewPosition(QRect(0, 100, 500, 200), QSize(180, 120)), QPoint(509, 130));
}

// Pages count from 1 and split 290 rows into 20 + 260 + 10. The rectangle starts at y 0 each time;
// the band's first image row comes back through top.
TEST(ViewGeometry, PrintBands)
{
    int top = -1;
    EXPECT_EQ(ViewGeometry::printBand(QSize(100, 290), 1, &top), QRect(0, 0, 100, 20));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(ViewGeometry::printBand(QSize(100, 290), 2, &top), QRect(0, 0, 100, 260));
    EXPECT_EQ(top, 20);
    EXPECT_EQ(ViewGeometry::printBand(QSize(100, 290), 3, &top), QRect(0, 0, 100, 10));
    EXPECT_EQ(top, 280);
    // Reset so that the check below can tell that a page past the end leaves top untouched.
    top = -1;
    EXPECT_TRUE(ViewGeometry::printBand(QSize(100, 290), 4, &top).isNull());
    EXPECT_EQ(top, -1);
}

} // namespace

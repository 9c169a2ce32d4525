/*
 * Sets regions of interest from corners, calibrated sizes and mouse strokes, then reads them back
 * through their type, rectangle, area, points and hit tests. The images are a uniform grey, so a
 * pixel blacked out by a mask stands out against a known value. A calibrated size takes two steps:
 * SetCalibratedROISize takes the wish in a unit, and ComputeCenterROIRect turns it into a pixel
 * rectangle centred on an image.
 */
#include "libs/measures/MeasurementROI.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

namespace {

CImageInfo greyImage(int width, int height)
{
    CImageInfo image;
    // The ASSERT_ macros return without a value, so a function that returns an image has to use
    // EXPECT_; after a failure the test runs on.
    EXPECT_TRUE(image.InitImage(width, height, RGB(100, 100, 100)));
    return image;
}

TEST(MeasurementROI, MadeOnAnImageItCoversTheWholeImage)
{
    const CImageInfo image = greyImage(40, 30);
    const CMeasurementROI roi(&image);
    EXPECT_EQ(roi.GetROIType(), CMeasurementROI::WholeImage);
    EXPECT_EQ(roi.GetROIRect(), QRect(0, 0, 40, 30));
    EXPECT_DOUBLE_EQ(roi.GetROIArea(), 1200.0);
    EXPECT_TRUE(roi.IsInROI(39, 29));
    // The last column of a 40 pixel wide image is 39, so 40 is already outside.
    EXPECT_FALSE(roi.IsInROI(40, 0));
}

TEST(MeasurementROI, LimitsFromTwoCornersInAnyOrder)
{
    CMeasurementROI roi;
    roi.SetROILimits(QPoint(30, 5), QPoint(10, 25));
    // The smaller coordinate of each pair becomes left and top: min(30, 10) = 10 and min(5, 25) =
    // 5. The size is the difference, 30 - 10 = 20 by 25 - 5 = 20.
    EXPECT_EQ(roi.GetROIRect(), QRect(10, 5, 20, 20));
    // Right and bottom are the first column and row outside.
    EXPECT_TRUE(roi.IsInROI(29, 24));
    EXPECT_FALSE(roi.IsInROI(30, 24));
    // Equal corners differ by 0 both ways, so the region is empty.
    roi.SetROILimits(QPoint(7, 7), QPoint(7, 7));
    EXPECT_TRUE(roi.GetROIRect().isEmpty());
    EXPECT_FALSE(roi.SetROIType(3));
    EXPECT_TRUE(roi.SetROIType(CMeasurementROI::Rectangle));
}

// The image's unit and pixel size calibrate it; the other unit belongs to the size asked for and
// may differ. An empty image unit leaves the image uncalibrated.
struct CalibratedCase
{
    QString imageUnit;
    double pixelSize;
    double width;
    double height;
    QString unit;
    QRect expected;
};

class CalibratedSize : public ::testing::TestWithParam<CalibratedCase>
{
};

TEST_P(CalibratedSize, IsCentredInPixelsOfTheImagesCalibration)
{
    const CalibratedCase &c = GetParam();
    CImageInfo image = greyImage(400, 300);
    if (!c.imageUnit.isEmpty()) {
        image.SetUnit(c.imageUnit);
        image.SetPixelSize(c.pixelSize);
    }
    CMeasurementROI roi(&image);
    ASSERT_TRUE(roi.SetCalibratedROISize(c.width, c.height, c.unit));
    ASSERT_TRUE(roi.ComputeCenterROIRect(image));
    EXPECT_EQ(roi.GetROIRect(), c.expected);
}

// In the first row 50 µm / 0.5 = 100 and 20 µm / 0.5 = 40 pixels, placed at (400 - 100) / 2 = 150
// and (300 - 40) / 2 = 130. In the third, 100 µm is 0.1 mm, and 0.1 / 0.01 = 10 pixels. In the
// last, a height of one pixel puts the top at 299 / 2, rounded down to 149.
INSTANTIATE_TEST_SUITE_P(
    Units, CalibratedSize,
    ::testing::Values(CalibratedCase{QStringLiteral("µm"), 0.5, 50.0, 20.0, QStringLiteral("um"), QRect(150, 130, 100, 40)},
                      CalibratedCase{QStringLiteral("µm"), 0.5, 0.05, 0.02, QStringLiteral("mm"), QRect(150, 130, 100, 40)},
                      CalibratedCase{QStringLiteral("mm"), 0.01, 100.0, 100.0, QStringLiteral("µm"), QRect(195, 145, 10, 10)},
                      // Uncalibrated: the size counts pixels.
                      CalibratedCase{QString(), 1.0, 10.0, 6.0, QStringLiteral("um"), QRect(195, 147, 10, 6)},
                      // Larger than the image, or below a pixel: held to the image and to one pixel.
                      CalibratedCase{QStringLiteral("µm"), 1.0, 1000.0, 0.1, QStringLiteral("µm"), QRect(0, 149, 400, 1)}));

TEST(MeasurementROI, SizesOfZeroOrLessAreRefused)
{
    CMeasurementROI roi;
    EXPECT_FALSE(roi.SetCalibratedROISize(0.0, 1.0, QStringLiteral("mm")));
    EXPECT_FALSE(roi.SetCalibratedROISize(1.0, -2.0, QStringLiteral("mm")));
    // Infinity is greater than zero, so a test of the sign alone would let it through.
    EXPECT_FALSE(roi.SetCalibratedROISize(std::numeric_limits<double>::infinity(), 1.0, QStringLiteral("mm")));
    EXPECT_FALSE(roi.ComputeCenterROIRect(greyImage(10, 10))); // no size yet
}

// A client point p lies at p / 2 + 10 in the image, so the stroke visits (10, 10), (50, 10), (50,
// 50) and (10, 50), a square with sides of 40.
TEST(MeasurementROI, FreehandOutline)
{
    const CImageInfo image = greyImage(100, 100);
    CMeasurementROI roi(&image);
    // Zoom 2 and origin (10, 10): client (0, 0) is image (10, 10).
    roi.DoLButtonDown(0, QPoint(0, 0), 2.0, 10, 10, 0);
    EXPECT_TRUE(roi.IsDrawing());
    roi.DoMouseMove(0, QPoint(80, 0), 2.0, 10, 10);
    roi.DoMouseMove(0, QPoint(80, 80), 2.0, 10, 10);
    roi.DoMouseMove(0, QPoint(80, 80), 2.0, 10, 10); // the same point again is not added
    ASSERT_EQ(roi.DoLButtonUp(0, QPoint(0, 80), 2.0, 10, 10), 1);
    EXPECT_FALSE(roi.IsDrawing());
    EXPECT_EQ(roi.GetROIType(), CMeasurementROI::Freehand);
    std::vector<QPoint> points;
    ASSERT_EQ(roi.GetROIPoints(points), 4);
    EXPECT_EQ(points[2], QPoint(50, 50));
    EXPECT_DOUBLE_EQ(roi.GetROIArea(), 1600.0);
    // The rectangle includes the outline's own pixels, columns 10 to 50, which makes 41, while the
    // area is that of the polygon, 40 x 40.
    EXPECT_EQ(roi.GetROIRect(), QRect(10, 10, 41, 41));
    EXPECT_TRUE(roi.IsInROI(30, 30));
    EXPECT_FALSE(roi.IsInROI(60, 30));

    CImageInfo masked = greyImage(100, 100);
    ASSERT_TRUE(roi.MaskWithROI(masked));
    EXPECT_EQ(masked.GetWhiteBalanceValue(QPoint(30, 30)), RGB(100, 100, 100));
    EXPECT_EQ(masked.GetWhiteBalanceValue(QPoint(70, 30)), RGB(0, 0, 0));
}

TEST(MeasurementROI, AnOutlineWithoutAreaLeavesTheRegionAsItWas)
{
    const CImageInfo image = greyImage(100, 100);
    CMeasurementROI roi(&image);
    // A rectangle that differs from the whole image shows whether a refused outline falls back to
    // the start state instead of keeping the region.
    roi.SetROIRect(QRect(5, 5, 20, 20));
    roi.DoLButtonDown(0, QPoint(10, 10), 1.0, 0, 0, 0);
    roi.DoMouseMove(0, QPoint(50, 50), 1.0, 0, 0);
    EXPECT_EQ(roi.DoLButtonUp(0, QPoint(90, 90), 1.0, 0, 0), 0); // three points on one line
    EXPECT_EQ(roi.GetROIType(), CMeasurementROI::Rectangle);
    EXPECT_EQ(roi.GetROIRect(), QRect(5, 5, 20, 20));
}

TEST(MeasurementROI, MaskingWithARectangle)
{
    CImageInfo image = greyImage(20, 10);
    CMeasurementROI roi(&image);
    EXPECT_TRUE(roi.MaskWithROI(image)); // the whole image changes nothing
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(0, 0)), RGB(100, 100, 100));
    // Covers columns 5 to 14 and rows 2 to 6; the pixels checked below lie on both sides of these
    // edges.
    roi.SetROIRect(QRect(5, 2, 10, 5));
    ASSERT_TRUE(roi.MaskWithROI(image));
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(5, 2)), RGB(100, 100, 100));
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(14, 6)), RGB(100, 100, 100));
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(15, 6)), RGB(0, 0, 0));
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(4, 2)), RGB(0, 0, 0));
    CImageInfo empty;
    EXPECT_FALSE(roi.MaskWithROI(empty));
}

} // namespace

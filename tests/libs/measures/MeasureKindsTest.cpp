/*
 * Drives the measure classes the way a user does, with presses, moves, releases and clicks in
 * image pixels, and then reads back values, units, text and state. The geometry is entered in
 * pixels; the image's calibration turns it into lengths, areas and angles, and the report unit is
 * applied on top of that. Most tests therefore use the 0.5 µm image of the fixture, while others
 * build images with tall pixels, other units or no calibration. Many measures need their steps in
 * a fixed order, so the tests also check what is reported between steps, after a right click and
 * after an undo.
 */
#include "MeasureTestSupport.h"

#include "libs/measures/AngleMeasures.h"
#include "libs/measures/CircleMeasures.h"
#include "libs/measures/CountMeasure.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/GrainSizeMeasures.h"
#include "libs/measures/HardnessMeasures.h"
#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "libs/measures/OutlineMeasures.h"
#include "libs/measures/WeldMeasures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineF>
#include <QPainter>

#include <cmath>

using namespace measuretest;

namespace {

class MeasureKinds : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so both members start afresh; this
    // one is constructed before the image and destroyed after it.
    LibraryDefaults defaults;
    // 0.5 µm per pixel, square pixels.
    CImageInfo image = calibratedImage(800, 600, kMicrons, 0.5);
};

TEST_F(MeasureKinds, DistanceInCalibratedAndReportUnits)
{
    CDistanceMeasure distance(&image, RGB(255, 0, 0), 10);
    // Before the first press there is no length, and NaN says so where 0 would look like a result.
    EXPECT_TRUE(std::isnan(distance.GetValue(ValueLength)));
    press(distance, {100, 100});
    move(distance, {250, 300});
    // Moving with the button down updates the end point but does not finish the measure; the
    // release does.
    EXPECT_FALSE(distance.IsReady());
    release(distance, {400, 500}); // 300 x 400 pixels: 500 pixels
    EXPECT_TRUE(distance.IsReady());
    EXPECT_DOUBLE_EQ(distance.GetValue(ValueLength), 250.0);
    EXPECT_EQ(distance.GetFormatedValue(ValueLength), QStringLiteral("250.00"));
    EXPECT_EQ(distance.GetReportUnit(ValueLength), kMicrons);

    // The unit is set by a free function, not on the measure: the finished distance follows at its
    // next query, 250 µm becoming 0.25 mm, without being drawn again.
    BrevmoorDLL_SetUnit(1, 3); // millimetres, three decimals
    EXPECT_DOUBLE_EQ(distance.GetValueInReportUnit(ValueLength), 0.25);
    EXPECT_EQ(distance.GetFormatedValue(ValueLength), QStringLiteral("0.250"));
    EXPECT_EQ(distance.GetReportUnit(ValueLength), QStringLiteral("mm"));
    distance.SetName(QStringLiteral("D1"));
    EXPECT_EQ(distance.GetStatusBarString(), QStringLiteral("D1: 0.250 mm"));
    EXPECT_EQ(distance.GetRS232Command(), QStringLiteral("D1 0.250 mm"));
}

TEST_F(MeasureKinds, NonSquarePixelsAndUncalibratedImages)
{
    // Pixels twice as high as wide: a vertical line of 100 pixels is 100 µm, a horizontal one 50.
    CImageInfo tall = calibratedImage(400, 400, kMicrons, 0.5, 2.0);
    CDistanceMeasure vertical(&tall, 0, 10);
    drag(vertical, {{10, 10}, {10, 110}});
    EXPECT_DOUBLE_EQ(vertical.GetValue(ValueLength), 100.0);
    CDistanceMeasure horizontal(&tall, 0, 10);
    drag(horizontal, {{10, 10}, {110, 10}});
    EXPECT_DOUBLE_EQ(horizontal.GetValue(ValueLength), 50.0);

    // The scale factor divides the pixel size.
    CImageInfo scaled = calibratedImage(400, 400, kMicrons, 0.5);
    // 0.5 µm / 2 = 0.25 µm per pixel, so 100 pixels are 25 µm.
    scaled.SetScaleFactor(2.0);
    CDistanceMeasure quarter(&scaled, 0, 10);
    drag(quarter, {{0, 0}, {100, 0}});
    EXPECT_DOUBLE_EQ(quarter.GetValue(ValueLength), 25.0);

    // Without a calibration a pixel counts as one unit, so the 10 x 10 square is 100 and the unit
    // text falls back to pixels.
    CImageInfo plain;
    plain.InitImage(100, 100, 0);
    CAreaMeasure area(&plain, 0);
    drag(area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_DOUBLE_EQ(area.GetValue(ValueArea), 100.0);
    EXPECT_EQ(area.GetReportUnit(ValueArea), QStringLiteral("pixels\u00B2"));
    EXPECT_EQ(area.GetReportUnit(ValuePerimeter), QStringLiteral("pixels"));
}

TEST_F(MeasureKinds, AreasOfOutlinesAndPolygons)
{
    CAreaMeasure area(&image, 0);
    drag(area, {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    EXPECT_TRUE(area.IsReady());
    EXPECT_DOUBLE_EQ(area.GetValue(ValueArea), 2500.0); // 50 µm x 50 µm
    EXPECT_DOUBLE_EQ(area.GetValue(ValuePerimeter), 200.0);
    EXPECT_EQ(area.GetReportUnit(ValueArea), QStringLiteral("\u00B5m\u00B2"));
    BrevmoorDLL_SetUnit(1, 4);
    // An area takes the square of the length factor: 2500 µm² * 0.001² = 0.0025 mm².
    EXPECT_DOUBLE_EQ(area.GetValueInReportUnit(ValueArea), 0.0025);
    BrevmoorDLL_SetUnit(-1, 2);

    CPolygonMeasure polygon(&image, 0);
    for (QPoint corner : {QPoint(0, 0), QPoint(300, 0), QPoint(0, 400)})
        click(polygon, corner);
    EXPECT_FALSE(polygon.IsReady());
    // The right click only closes the outline. Its own position is not added as a corner, as the
    // area and perimeter of the 3-4-5 triangle below show.
    EXPECT_EQ(rightClick(polygon, {5, 5}), 1);
    EXPECT_TRUE(polygon.IsReady());
    EXPECT_DOUBLE_EQ(polygon.GetValue(ValueArea), 0.5 * 150 * 200);
    EXPECT_DOUBLE_EQ(polygon.GetValue(ValuePerimeter), 150 + 200 + 250);
    // A corner can be taken back until it is closed again.
    EXPECT_EQ(polygon.UndoLastAction(1.0, 0, 0), 1);
    EXPECT_FALSE(polygon.IsReady());
    EXPECT_EQ(rightClick(polygon, {5, 5}), 0); // two corners do not close
}

TEST_F(MeasureKinds, OutlinesThatCrossThemselvesGiveTheAreaTheyEnclose)
{
    // A figure eight: two triangles of 100 x 50 pixels that meet where the outline crosses itself
    // at (150, 150); 2 x 2500 pixels of 0.25 µm² = 1250 µm², not the 0 of the loops cancelling.
    const std::vector<QPoint> eight = {{100, 100}, {200, 200}, {200, 100}, {100, 200}};
    CAreaMeasure area(&image, 0);
    std::vector<QPoint> path = eight;
    drag(area, {path[0], path[1], path[2], path[3]});
    EXPECT_DOUBLE_EQ(area.GetValue(ValueArea), 1250.0);

    CPolygonMeasure polygon(&image, 0);
    for (QPoint corner : eight)
        click(polygon, corner);
    // Closing has to succeed before the area means anything, hence the assertion that stops the
    // test.
    ASSERT_EQ(rightClick(polygon, {5, 5}), 1);
    EXPECT_DOUBLE_EQ(polygon.GetValue(ValueArea), 1250.0);
}

TEST_F(MeasureKinds, CurveLength)
{
    CCurveMeasure curve(&image, 0);
    drag(curve, {{0, 0}, {30, 40}, {60, 80}, {60, 80}});
    EXPECT_TRUE(curve.IsReady());
    // The repeated last point is dropped, so two segments of 50 pixels remain: 100 pixels, 50 µm.
    EXPECT_EQ(curve.GetPoints().size(), 3u);
    EXPECT_DOUBLE_EQ(curve.GetValue(ValueLength), 50.0);
}

TEST_F(MeasureKinds, AnglesInCalibratedSpace)
{
    CAngleMeasure angle(&image, 0);
    drag(angle, {{100, 100}, {200, 100}}); // vertex and first arm
    EXPECT_FALSE(angle.IsReady());
    // The 0 means that no button is held; such a move only previews the arm, and the click fixes
    // it.
    move(angle, {100, 20}, 0); // the second arm follows the mouse
    click(angle, {100, 0});
    EXPECT_TRUE(angle.IsReady());
    EXPECT_DOUBLE_EQ(angle.GetValue(ValueAngle), 90.0);
    EXPECT_EQ(angle.GetReportUnit(ValueAngle), QStringLiteral("\u00B0"));

    // On pixels twice as high as wide the pixel diagonal is steeper than 45 degrees.
    CImageInfo tall = calibratedImage(400, 400, kMicrons, 1.0, 2.0);
    CAngleMeasure steep(&tall, 0);
    drag(steep, {{0, 0}, {100, 0}});
    click(steep, {100, 100});
    // 100 pixels across are 100 µm and 100 pixels down are 200 µm, so the angle is atan(200 /
    // 100), about 63.4 degrees, where bare pixels would give 45.
    EXPECT_NEAR(steep.GetValue(ValueAngle), std::atan(2.0) * 180 / M_PI, 1e-9);

    CAngleMeasureTwoLines lines(&image, 0);
    drag(lines, {{0, 0}, {100, 0}});
    // A new measure may start only after the second line; one line alone has no angle. The
    // adjacent angle is then what is left of 180 degrees.
    EXPECT_EQ(lines.CanCreateNewMeasure(), 0);
    drag(lines, {{0, 50}, {100, 150}});
    EXPECT_EQ(lines.CanCreateNewMeasure(), 1);
    EXPECT_DOUBLE_EQ(lines.GetValue(ValueAngle), 45.0);
    EXPECT_DOUBLE_EQ(lines.GetValue(ValueAdjacentAngle), 135.0);
}

TEST_F(MeasureKinds, CirclesAndArcs)
{
    CCircle2Measure circle(&image, 0);
    click(circle, {300, 200});
    click(circle, {200, 300});
    EXPECT_FALSE(circle.IsReady());
    press(circle, {100, 200});
    // The third press already defines the circle, so it is ready with the button still down, but
    // it counts as closed only after the release. The points lie 100 pixels from (200, 200).
    EXPECT_TRUE(circle.IsReady());
    EXPECT_FALSE(circle.IsClosed());
    release(circle, {100, 200});
    EXPECT_TRUE(circle.IsClosed());
    EXPECT_NEAR(circle.GetValue(ValueRadius), 50.0, 1e-9); // 100 pixels
    EXPECT_NEAR(circle.GetValue(ValueDiameter), 100.0, 1e-9);

    CCircleMeasure arc(&image, 0);
    std::vector<QPoint> path;
    // The path is a 120 degree arc rounded to whole pixels, so the fitted radius may differ a
    // little from 160 pixels; the tolerance of 0.5 µm is one pixel.
    for (int degree = 180; degree <= 300; degree += 4)
        path.emplace_back(400 + int(std::lround(160 * std::cos(degree * M_PI / 180))),
                          300 + int(std::lround(160 * std::sin(degree * M_PI / 180))));
    press(arc, path.front());
    for (QPoint p : path)
        move(arc, p);
    release(arc, path.back());
    EXPECT_TRUE(arc.IsReady());
    EXPECT_NEAR(arc.GetValue(ValueRadius), 80.0, 0.5); // 160 pixels on a pixel grid

    CCircleMeasure straight(&image, 0);
    drag(straight, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    // Points on one line have no circle, and the radius is NaN, not a huge number.
    EXPECT_TRUE(std::isnan(straight.GetValue(ValueRadius)));
}

TEST_F(MeasureKinds, ParallelLines)
{
    CRotatingParallelDistanceMeasure parallel(&image, 0);
    drag(parallel, {{100, 100}, {300, 100}});
    // The drag gives only the first line at y = 100. The click places the second through (220,
    // 180), 80 pixels away at right angles, and until then there is no length.
    EXPECT_FALSE(parallel.IsMeasurementComplete());
    EXPECT_TRUE(std::isnan(parallel.GetValue(ValueLength)));
    move(parallel, {150, 150}, 0);
    click(parallel, {220, 180});
    EXPECT_TRUE(parallel.IsMeasurementComplete());
    EXPECT_DOUBLE_EQ(parallel.GetValue(ValueLength), 40.0); // 80 pixels

    CHorisontalParallelDistanceMeasure horizontal(&image, 0, nullptr, QRect(0, 0, 300, 600));
    EXPECT_TRUE(horizontal.IsReady());
    // The two lines start at one and two thirds of the rectangle, x = 100 and x = 200 for a width
    // of 300. Despite the class name they are upright lines, and the distance is measured across.
    EXPECT_EQ(horizontal.GetFirstLine(), 100);
    EXPECT_EQ(horizontal.GetSecondLine(), 200);
    EXPECT_DOUBLE_EQ(horizontal.GetValue(ValueLength), 50.0);
    // The line goes to the pointer itself, not by the distance dragged: from 100 a shift of -50
    // would end at 50, but 40 is expected. The length is then 200 - 40 = 160 pixels, or 80 µm.
    drag(horizontal, {{90, 300}, {40, 300}}); // the nearer line follows
    EXPECT_EQ(horizontal.GetFirstLine(), 40);
    EXPECT_DOUBLE_EQ(horizontal.GetValue(ValueLength), 80.0);
    drag(horizontal, {{210, 10}, {900, 10}}); // lines stay on the image
    // The limit is the last column of the rectangle passed in, 300 wide, and not that of the 800
    // pixel image.
    EXPECT_EQ(horizontal.GetSecondLine(), 299);

    CImageInfo tall = calibratedImage(300, 600, kMicrons, 0.5, 2.0);
    CVerticalParallelDistanceMeasure vertical(&tall, 0, nullptr, QRect(0, 0, 300, 600));
    EXPECT_EQ(vertical.GetFirstLine(), 200);
    EXPECT_EQ(vertical.GetSecondLine(), 400);
    EXPECT_DOUBLE_EQ(vertical.GetValue(ValueLength), 200.0); // pixel height 1 µm
}

TEST_F(MeasureKinds, VickersAndKnoopOnTheStandardsExamples)
{
    // 1 µm pixels: an indent 430 pixels across is 0.430 mm; 98.07 N in gram-force.
    CImageInfo microns = calibratedImage(1000, 1000, kMicrons, 1.0);
    // 98.07 N / 0.00980665 N is about 10000 gram-force, the unit in which the constructor takes
    // the load.
    const double load = 98.07 / 9.80665e-3;
    CVickersHardnessMeasure vickers(&microns, 0, load);
    EXPECT_EQ(vickers.GetCenterPoint(), QPoint(500, 500));
    // With pixels of one unit, a diagonal is the same number in pixels and in calibrated units.
    vickers.SetDiagonals(430, 430);
    EXPECT_DOUBLE_EQ(vickers.GetValue(ValueMeanDiagonal), 430.0);
    EXPECT_NEAR(vickers.GetValue(ValueHardness), 100.3, 0.05);
    EXPECT_EQ(vickers.GetReportUnit(ValueHardness), QStringLiteral("HV"));
    EXPECT_EQ(vickers.GetMainValueType(), int(ValueHardness));

    // Dragging a corner sets that diagonal; the mean takes both.
    drag(vickers, {{715, 500}, {700, 500}});
    EXPECT_DOUBLE_EQ(vickers.GetHorizontalDiagonal(), 400.0);
    EXPECT_DOUBLE_EQ(vickers.GetValue(ValueMeanDiagonal), 415.0);
    // A press inside moves the indent.
    drag(vickers, {{500, 500}, {520, 490}});
    EXPECT_EQ(vickers.GetCenterPoint(), QPoint(520, 490));

    // Images calibrated in thou convert to millimetres too.
    CImageInfo thou = calibratedImage(1000, 1000, QStringLiteral("thou"), 1.0);
    CVickersHardnessMeasure inThou(&thou, 0, load);
    // One thou is 25.4 µm, so this is the same 0.430 mm indent and must give the same hardness.
    inThou.SetDiagonals(430 / 25.4, 430 / 25.4);
    EXPECT_NEAR(inThou.GetValue(ValueHardness), 100.3, 0.05);

    CKnoopHardnessMeasure knoop(&microns, 0, 500.0);
    // Only the long diagonal counts for Knoop. The 0 passed for the short one is replaced by long
    // / 7.114, about 14.06.
    knoop.SetDiagonals(100, 0);
    EXPECT_NEAR(knoop.GetVerticalDiagonal(), 100 / 7.114, 1e-9);
    EXPECT_NEAR(knoop.GetValue(ValueHardness), 711.5, 0.2);
    EXPECT_EQ(knoop.GetReportUnit(ValueHardness), QStringLiteral("HK"));

    // No hardness without a length unit or a load.
    CImageInfo plain;
    plain.InitImage(100, 100, 0);
    CVickersHardnessMeasure uncalibrated(&plain, 0, 500.0);
    EXPECT_TRUE(std::isnan(uncalibrated.GetValue(ValueHardness)));
    CVickersHardnessMeasure unloaded(&microns, 0, -1.0);
    EXPECT_TRUE(std::isnan(unloaded.GetValue(ValueHardness)));
}

TEST_F(MeasureKinds, LineInterceptsGiveTheGrainSize)
{
    CImageInfo microns = calibratedImage(800, 600, kMicrons, 1.0);
    CASTMMeasure astm(&microns, 0);
    drag(astm, {{0, 100}, {250, 100}, {500, 100}}); // a 500 µm test line
    for (int x : {50, 150, 250, 350, 450})
        click(astm, {x, 104}); // clicks beside the line land on it
    ASSERT_EQ(astm.GetIntercepts().size(), 5u);
    EXPECT_EQ(astm.GetIntercepts().front(), QPoint(50, 100));
    // 500 µm / 5 intercepts = 100 µm, or 0.1 mm, which gives a grain size of 3.356. This number
    // has no unit, and the intercept count is shown without decimals.
    EXPECT_DOUBLE_EQ(astm.GetValue(ValueTestLength), 500.0);
    EXPECT_DOUBLE_EQ(astm.GetValue(ValueMeanIntercept), 100.0);
    EXPECT_NEAR(astm.GetValue(ValueGrainSize), 3.356, 0.001);
    EXPECT_EQ(astm.GetFormatedValue(ValueGrainSize), QStringLiteral("3.36"));
    EXPECT_TRUE(astm.GetReportUnit(ValueGrainSize).isEmpty());
    EXPECT_EQ(astm.GetFormatedValue(ValueIntercepts), QStringLiteral("5"));

    // The right button ends a line; only a second press straight after finishes.
    EXPECT_EQ(rightClick(astm, {0, 0}), 0);
    EXPECT_FALSE(astm.IsReady());
    drag(astm, {{0, 200}, {500, 200}});
    // This press ends the second line and so returns 0 again; drawing that line has cancelled the
    // first right click as a step towards finishing.
    EXPECT_EQ(rightClick(astm, {0, 0}), 0);
    EXPECT_EQ(rightClick(astm, {0, 0}), 1);
    EXPECT_TRUE(astm.IsReady());
    // The lines are added up: 1000 µm over the same 5 intercepts is 200 µm.
    EXPECT_DOUBLE_EQ(astm.GetValue(ValueMeanIntercept), 200.0);
}

TEST_F(MeasureKinds, CircleIntercepts)
{
    CImageInfo microns = calibratedImage(800, 600, kMicrons, 1.0);
    CSnyderGraffMeasure circle(&microns, 0, nullptr, 40.0, QStringLiteral("um"));
    EXPECT_DOUBLE_EQ(circle.GetCalibratedRadius(), 40.0);
    EXPECT_EQ(rightClick(circle, {0, 0}), 0); // nothing to finish yet
    // The first click places the centre, and later ones add intercepts. The radius comes from the
    // constructor, not from the mouse.
    click(circle, {400, 300});
    EXPECT_TRUE(circle.HasCircle());
    for (int i = 0; i < 10; ++i)
        click(circle, {400 + int(100 * std::cos(i * 0.6)), 300 + int(100 * std::sin(i * 0.6))});
    ASSERT_EQ(circle.GetIntercepts().size(), 10u);
    // The clicks lie about 100 pixels out but are moved onto the circle at 40; the tolerance of
    // one pixel covers rounding to whole pixels.
    EXPECT_NEAR(QLineF(circle.GetIntercepts()[0], QPoint(400, 300)).length(), 40.0, 1.0);
    EXPECT_NEAR(circle.GetValue(ValueTestLength), 2 * M_PI * 40, 1e-9);
    // 251.3 µm / 10 intercepts = 25.13 µm, or 0.02513 mm, which gives 7.34.
    EXPECT_NEAR(circle.GetValue(ValueGrainSize), 7.34, 0.01);
    EXPECT_EQ(rightClick(circle, {0, 0}), 1);
    EXPECT_TRUE(circle.IsReady());

    // On a millimetre image the 40 µm radius is 0.04 mm.
    CImageInfo mm = calibratedImage(800, 600, QStringLiteral("mm"), 0.001);
    CSnyderGraffMeasure inMm(&mm, 0, nullptr, 40.0, QStringLiteral("um"));
    EXPECT_DOUBLE_EQ(inMm.GetCalibratedRadius(), 0.04);
}

TEST_F(MeasureKinds, CountingByCategoryAndField)
{
    CCountMeasure count(&image, 0);
    click(count, {10, 10});
    click(count, {20, 20});
    count.SetCurrentCategory(2);
    click(count, {30, 30});
    count.SetCurrentCategory(7); // refused
    // A refused category leaves the former one in force, so later clicks still count there.
    EXPECT_EQ(count.GetCurrentCategory(), 2);
    EXPECT_EQ(count.GetCount(0), 2);
    EXPECT_EQ(count.GetCount(2), 1);
    EXPECT_DOUBLE_EQ(count.GetValue(ValueCount), 3.0);
    // With no grid fields the fraction is 0 and not a division by zero; with 100 fields, 2 marks
    // give 0.02.
    EXPECT_EQ(count.GetCountFractionOfGrid(0), 0.0); // no grid fields
    count.SetNofFieldsInGrid(100);
    EXPECT_DOUBLE_EQ(count.GetCountFractionOfGrid(0), 0.02);

    // A new image starts a new field only when the field holds marks.
    CImageInfo next = calibratedImage(800, 600, kMicrons, 0.5);
    EXPECT_TRUE(count.BeginNextFieldIfNeeded(&next));
    // The second call finds the new field still empty and stays on it, which keeps repeated calls
    // from piling up empty fields.
    EXPECT_FALSE(count.BeginNextFieldIfNeeded(&next));
    EXPECT_EQ(count.GetCountCurrentFieldOfView(0), 0);
    count.SetCurrentCategory(0);
    click(count, {40, 40});
    EXPECT_EQ(count.GetCountCurrentFieldOfView(0), 1);
    // The total runs over the fields, 2 + 1 = 3, while the current field holds only its own mark.
    EXPECT_EQ(count.GetCount(0), 3);
    EXPECT_DOUBLE_EQ(count.GetCountCurrentFieldOfViewFractionOfGrid(0), 0.01);

    // The right button takes back the mark under it, else the field's last mark.
    rightClick(count, {41, 41});
    EXPECT_EQ(count.GetCount(0), 2);
    rightClick(count, {500, 500});
    // Marks of earlier fields are out of reach of the right button, so the two from the first
    // field stay.
    EXPECT_EQ(count.GetCount(0), 2); // nothing left in this field
    count.BeginNextFieldOfView();
    // Unlike BeginNextFieldIfNeeded, this call moves on from an empty field as well. Fields are
    // numbered from 0, so the third is 2.
    EXPECT_EQ(count.GetCurrentFieldOfView(), 2);
}

TEST_F(MeasureKinds, WeldValues)
{
    CMeasureWeldS s(&image, 0);
    drag(s, {{0, 100}, {400, 100}});
    click(s, {200, 160});
    EXPECT_TRUE(s.IsReady());
    // The click lies 60 pixels from the drawn line: 30 µm.
    EXPECT_DOUBLE_EQ(s.GetValue(ValueWeldS), 30.0);

    CMeasureWeldA a(&image, 0);
    drag(a, {{0, 300}, {100, 300}}); // one plate's edge
    drag(a, {{300, 0}, {300, 100}}); // the other's; they meet at (300, 300)
    EXPECT_FALSE(a.IsReady());
    click(a, {240, 220});
    EXPECT_TRUE(a.IsReady());
    // The edges are extended as full lines, since neither drag reaches (300, 300). The click is 60
    // and 80 pixels from that root, so 100 pixels or 50 µm.
    EXPECT_DOUBLE_EQ(a.GetValue(ValueWeldA), 50.0); // 100 pixels from the root

    CMeasureWeldComplete weld(&image, 0);
    for (QPoint corner : {QPoint(0, 0), QPoint(200, 0), QPoint(150, 80), QPoint(50, 80)})
        click(weld, corner);
    EXPECT_EQ(rightClick(weld, {0, 0}), 1);
    // Width and depth are the extent of the outline, 200 x 80 pixels. The area is that of the
    // trapezium, 12000 pixels of 0.25 µm² = 3000 µm².
    EXPECT_DOUBLE_EQ(weld.GetValue(ValueWidth), 100.0);
    EXPECT_DOUBLE_EQ(weld.GetValue(ValueDepth), 40.0);
    EXPECT_DOUBLE_EQ(weld.GetValue(ValueArea), 0.25 * (200 + 100) / 2 * 80);
}

TEST_F(MeasureKinds, UndoTakesBackTheLastStep)
{
    CAngleMeasure angle(&image, 0);
    EXPECT_EQ(angle.UndoLastAction(1.0, 0, 0), 0);
    drag(angle, {{0, 0}, {10, 0}});
    click(angle, {0, 10});
    // Only the second arm is taken back. The vertex and first arm remain, so a single click is
    // enough to complete the angle again. With nothing drawn, undo returns 0.
    EXPECT_EQ(angle.UndoLastAction(1.0, 0, 0), 1);
    EXPECT_FALSE(angle.IsReady());
    click(angle, {10, 10});
    EXPECT_DOUBLE_EQ(angle.GetValue(ValueAngle), 45.0);

    CCircle2Measure circle(&image, 0);
    click(circle, {0, 0});
    EXPECT_EQ(circle.UndoLastAction(1.0, 0, 0), 1);
    EXPECT_TRUE(circle.GetPoints().empty());
}

TEST_F(MeasureKinds, PaintsItsFigureInItsColourAtTheZoom)
{
    CDistanceMeasure distance(&image, RGB(0, 0, 255), 0);
    drag(distance, {{10, 20}, {60, 20}});
    CMeasurementColorAndStyleSettings settings;
    settings.m_bShowResultLabels = 0;
    settings.m_nLineThickness = 2; // covers the pixel row under the line fully
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // Client position is (image - scroll) * zoom: x = (10 - 5) * 2 = 10 and (60 - 5) * 2 = 110, y
    // = (20 - 10) * 2 = 20.
    distance.DoPaint(&painter, nullptr, settings, 1, false, 5, 10, 2.0); // line from (10, 20) to (110, 20)
    // An image takes one active painter at a time, so this one must end before the second is
    // started on the same canvas.
    painter.end();
    // Halfway along the line the blue channel must be full; with red and blue swapped it would be
    // 0. The next two points lie beyond the end and below the line.
    EXPECT_EQ(canvas.pixelColor(60, 20).blue(), 255);
    EXPECT_EQ(canvas.pixelColor(150, 20), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(60, 60), QColor(Qt::black));

    // Hidden measurements paint nothing.
    distance.MakeInvisible();
    canvas.fill(Qt::black);
    QPainter again(&canvas);
    distance.DoPaint(&again, nullptr, settings, 1, false, 5, 10, 2.0);
    again.end();
    EXPECT_EQ(canvas.pixelColor(60, 20), QColor(Qt::black));
}

TEST_F(MeasureKinds, ZoomAndScrollConvertClientPoints)
{
    // Image position is client / zoom + scroll, cut to whole pixels: 3 / 2 gives 1, plus 2 is 3.
    // The way back is (0 - 1) * 1.5 = -1.5, cut to -1.
    EXPECT_EQ(CMeasure::ConvertToImageCoord({3, 3}, 2.0, 2, 0), QPoint(3, 1));
    EXPECT_EQ(CMeasure::ConvertToClientCoord({0, 0}, 1.5, 1, 0), QPoint(-1, 0));
    EXPECT_EQ(CMeasure::ConvertToImageCoord({-3, 5}, 2.0, 0, 0), QPoint(-1, 2)); // towards zero

    // A distance drawn at zoom 2 with the view scrolled by (10, 20) image pixels.
    CDistanceMeasure distance(&image, 0, 10);
    // Calls the handlers directly to pass a zoom and scroll: the release at client x = 200 becomes
    // 200 / 2 + 10 = 110. The measure stores image points, so later zooming does not alter it.
    distance.DoLButtonDown(MouseLeftButton, {0, 0}, nullptr, 2.0, 10, 20);
    distance.DoLButtonUp(0, {200, 0}, nullptr, 2.0, 10, 20);
    EXPECT_EQ(distance.GetStart(), QPoint(10, 20));
    EXPECT_EQ(distance.GetEnd(), QPoint(110, 20));
}

} // namespace

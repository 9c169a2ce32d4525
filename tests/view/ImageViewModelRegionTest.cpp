/*
 * Drives the region, move, crop and fixed-size tools of an ImageViewModel with simulated mouse
 * input. The results are read from the model's region, from the region its bitplane buffer holds,
 * and from the messages a waiting routine receives. The fixture loads a 400 x 300 image before
 * each test, and the tests use client positions as image pixels. The ForCommand calls hand over
 * the routine's handle. Draw, move and cancel answer it directly, while a finished crop posts its
 * answer, so the crop tests run the queue before they look for it.
 */
#include "view/ImageViewModel.h"

#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/measures/MeasurementROI.h"

#include <gtest/gtest.h>

namespace {

using Tool = ImageViewModel::Tool;

class RegionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The message hub is one shared instance, so work still queued from an earlier test would
        // otherwise run in the middle of this one.
        platform::MessageHub::instance().runUntilIdle(1000);
        CImageInfo image = positionImage(400, 300);
        // The image is a local that ends with SetUp. That is enough because the view keeps its own
        // copy.
        view.SetImage(&image, 1, 1);
    }
    // GoogleTest destroys the fixture only after TearDown, so messages still queued are delivered
    // here while the view and the recorder exist.
    void TearDown() override { platform::MessageHub::instance().runUntilIdle(1000); }

    // Plays a whole gesture: press, a move to the midpoint, a move to the end, release. The
    // release passes 0 as the button state because the left button is no longer held by then.
    void drag(const QPoint &from, const QPoint &to)
    {
        view.OnLButtonDown(ImageViewModel::LeftButton, from);
        view.OnMouseMove(ImageViewModel::LeftButton, (from + to) / 2);
        view.OnMouseMove(ImageViewModel::LeftButton, to);
        view.OnLButtonUp(0, to);
    }

    TestView view;
    // Stands in for the routine: its handle goes into the ForCommand calls, and the names of the
    // messages it gets collect in received in order of arrival.
    MessageRecorder routine;
};

TEST_F(RegionTest, RectangleRegionIsHeldToTheImageAndGivenToThePlanes)
{
    view.SetROIRect(QRect(50, 40, 100, 60));
    EXPECT_EQ(view.GetROI()->GetROIType(), CMeasurementROI::Rectangle);
    EXPECT_EQ(view.GetROIRect(), QRect(50, 40, 100, 60));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(50, 40, 100, 60));
    EXPECT_DOUBLE_EQ(view.GetROIArea(), 6000.0);
    // The right and bottom edges are exclusive: 50 + 100 = 150 and 40 + 60 = 100, so (149, 99) is
    // the last pixel inside and column 150 is already out.
    EXPECT_EQ(view.IsInROI(149, 99), 1);
    EXPECT_EQ(view.IsInROI(150, 99), 0);
    EXPECT_EQ(view.IsROIFreehand(), 0);

    // Partly outside: held to the image. Outside or without area: refused.
    view.SetROIRect(QRect(350, 250, 100, 100));
    // 350 + 100 passes the width of 400 and 250 + 100 the height of 300, so 50 pixels remain each
    // way.
    EXPECT_EQ(view.GetROIRect(), QRect(350, 250, 50, 50));
    // Both calls are refused without touching the region, so one check after them covers the two:
    // the clipped rectangle must still be there, in the view and in the planes.
    view.SetROIRect(QRect(500, 500, 10, 10));
    view.SetROIRect(QRect(20, 20, 0, 30));
    EXPECT_EQ(view.GetROIRect(), QRect(350, 250, 50, 50));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(350, 250, 50, 50));
}

TEST_F(RegionTest, FixedSizeRegionIsCentredInCalibratedUnits)
{
    // 0.5 µm per pixel: 0.1 mm x 0.05 mm is 200 x 100 pixels.
    view.GetImage()->SetUnit(QStringLiteral("µm"));
    // Unit and pixel size must be set before the size is requested, since they turn millimetres
    // into pixels: 100 µm / 0.5 = 200. Centring then gives (400 - 200) / 2 = 100 and (300 - 100) /
    // 2 = 100.
    view.GetImage()->SetPixelSize(0.5);
    ASSERT_EQ(view.SetFixedSizeROI(0.1, 0.05, QStringLiteral("mm")), 1);
    EXPECT_EQ(view.GetROI()->GetROIType(), CMeasurementROI::Rectangle);
    EXPECT_EQ(view.GetROIRect(), QRect(100, 100, 200, 100));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(100, 100, 200, 100));

    // Larger than the image: the whole image at most. Zero or negative sizes: refused.
    ASSERT_EQ(view.SetFixedSizeROI(10.0, 10.0, QStringLiteral("mm")), 1);
    EXPECT_EQ(view.GetROIRect(), QRect(0, 0, 400, 300));
    // One bad side is enough for a refusal, which returns 0 and leaves the region as it was.
    EXPECT_EQ(view.SetFixedSizeROI(0.0, 5.0, QStringLiteral("mm")), 0);
    EXPECT_EQ(view.SetFixedSizeROI(5.0, -1.0, QStringLiteral("mm")), 0);
    EXPECT_EQ(view.GetROIRect(), QRect(0, 0, 400, 300));
}

TEST_F(RegionTest, ARectangleGetsTheConfiguredFixedSizeOnANewImage)
{
    view.GetFixedSizeRoiSettings() = FixedSizeRoiSettings{20.0, 10.0, QStringLiteral("um"), 0};
    // The configured size applies only if the region is a rectangle when the new image arrives, so
    // a small one is set first. Its own 5 x 5 size does not survive.
    view.SetROIRect(QRect(0, 0, 5, 5));
    CImageInfo next = positionImage(100, 80);
    // Without a reset of the presentation the region stays a rectangle: of the fixed size, centred.
    view.SetImage(&next, 0, 1);
    // Here 20 um come out as 20 pixels. Centred in 100 x 80 that starts at (100 - 20) / 2 = 40 and
    // (80 - 10) / 2 = 35.
    EXPECT_EQ(view.GetROIRect(), QRect(40, 35, 20, 10));
    // A reset makes it the whole image.
    view.SetImage(&next, 1, 1);
    EXPECT_EQ(view.GetROI()->GetROIType(), CMeasurementROI::WholeImage);
    EXPECT_EQ(view.GetROIRect(), QRect(0, 0, 100, 80));
}

TEST_F(RegionTest, ResetKeepsOnlyARegionThatLiesInsideTheImage)
{
    struct Case
    {
        QRect region;
        QSize image;
        bool kept;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 10), QSize(50, 300), false},   // wider than the image
        {QRect(0, 0, 100, 10), QSize(200, 20), true},    // inside
        {QRect(0, 0, 100, 100), QSize(200, 20), false},  // taller than the image
        {QRect(150, 0, 100, 10), QSize(200, 20), false}, // reaches beyond the right edge
    };
    for (const Case &c : cases) {
        // An earlier round may have left the whole-image region. This makes it a rectangle again,
        // small enough to fit whichever image is current.
        view.SetROIRect(QRect(0, 0, 1, 1));
        // Set on the region object itself, because the view's SetROIRect would hold the rectangle
        // to the image and the case would be lost.
        view.GetROI()->SetROIRect(c.region);
        CImageInfo image;
        image.InitImage(c.image.width(), c.image.height(), RGB(0, 0, 0));
        *view.GetImage() = image;
        // The image was replaced by plain assignment, not through SetImage, so this call alone
        // decides about the region. In the last case 150 + 100 = 250 passes the width of 200, and
        // the whole image takes over.
        view.ResetROI(1);
        EXPECT_EQ(view.GetROIRect() == c.region, c.kept) << c.region.x() << "," << c.region.width();
        if (!c.kept) {
            EXPECT_EQ(view.GetROIRect(), QRect(QPoint(0, 0), c.image));
        }
    }
}

TEST_F(RegionTest, DrawnRectangleEndsOnTheLastColumnAndRowAndAnswersTheRoutineOnce)
{
    view.DrawROIForCommand(routine.handle());
    EXPECT_EQ(view.doc.tool, Tool::ToolDrawROI);
    // The region becomes a rectangle as soon as the tool starts, before anything is drawn.
    EXPECT_EQ(view.GetROI()->GetROIType(), CMeasurementROI::Rectangle);
    EXPECT_TRUE(view.statusTexts.contains(QStringLiteral("Draw a rectangle to define the ROI")));

    drag(QPoint(10, 20), QPoint(1000, 1000));
    // Client 400 x 300 at zoom 1: the release is held to column 399 and row 299.
    EXPECT_EQ(view.GetROIRect(), QRect(10, 20, 389, 279));
    // The size is the difference of the end points, 399 - 10 = 389 and 299 - 20 = 279, so the end
    // column and row are not counted in it.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), view.GetROIRect());
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCompleted")});
    // The handle is dropped once the answer is sent, which is why the second drawing below stays
    // silent.
    EXPECT_TRUE(view.GetRoutineNotifyWindow().isNull());

    // A second drawing without a routine sends nothing more.
    view.OnDrawROI();
    drag(QPoint(5, 5), QPoint(50, 50));
    EXPECT_EQ(routine.received.size(), 1);
}

TEST_F(RegionTest, ADrawingWithoutAreaKeepsTheRegionBefore)
{
    view.SetROIRect(QRect(30, 30, 40, 40));
    view.DrawROIForCommand(routine.handle());
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(100, 100));
    // Released where it was pressed, so the drawn rectangle has no area. The old region returns,
    // yet the routine is told the edit completed, not that it was cancelled.
    view.OnLButtonUp(0, QPoint(100, 100));
    EXPECT_EQ(view.GetROIRect(), QRect(30, 30, 40, 40));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(30, 30, 40, 40));
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCompleted")});
}

TEST_F(RegionTest, FreehandRegion)
{
    view.OnFreehandROI();
    ASSERT_EQ(view.doc.tool, Tool::ToolFreehandROI);
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(100, 100));
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(200, 100));
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(200, 200));
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(100, 200));
    view.OnLButtonUp(0, QPoint(100, 200));

    EXPECT_EQ(view.IsROIFreehand(), 1);
    EXPECT_EQ(view.doc.tool, 0);
    std::vector<QPoint> points;
    // The press and the three moves give four points. The release on the last point adds none.
    EXPECT_EQ(view.GetROIPoints(points), 4);
    EXPECT_DOUBLE_EQ(view.GetROIArea(), 10000.0);
    EXPECT_EQ(view.IsInROI(150, 150), 1);
    EXPECT_EQ(view.IsInROI(250, 150), 0);
    // The area follows the outline through the points, 100 x 100, while the enclosing rectangle
    // counts pixels 100 to 200 inclusive, which makes 101.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(100, 100, 101, 101));

    // Masking changes the image it is given, so it gets a copy and the view's own image remains
    // for comparison.
    CImageInfo masked = *view.GetImage();
    ASSERT_EQ(view.MaskWithROI(&masked), 1);
    EXPECT_EQ(pixelAt(masked, 150, 150), pixelAt(*view.GetImage(), 150, 150));
    EXPECT_EQ(pixelAt(masked, 50, 150), cv::Vec3b(0, 0, 0));
}

TEST_F(RegionTest, MovedRegionStopsAtTheImageEdgeAndAnswersTheRoutine)
{
    view.SetROIRect(QRect(100, 100, 50, 50));
    view.MoveROIForCommand(routine.handle());
    ASSERT_EQ(view.doc.tool, Tool::ToolMoveROI);
    // The mouse is captured as soon as the tool starts, before any button is pressed.
    EXPECT_TRUE(view.HasCapture());

    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(120, 130));
    EXPECT_EQ(view.doc.tool, Tool::ToolMovingROI);
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(140, 150));
    // The region follows the distance from the press point: (140, 150) - (120, 130) moves it by 20
    // each way.
    EXPECT_EQ(view.GetROIRect(), QRect(120, 120, 50, 50));
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(2000, 150));
    // The pointer asks for 100 + 1880, but the region stops at 400 - 50 = 350 and keeps its size.
    // The row is still 100 + 20 = 120.
    EXPECT_EQ(view.GetROIRect(), QRect(350, 120, 50, 50));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetROI(), QRect(350, 120, 50, 50));
    view.OnLButtonUp(0, QPoint(2000, 150));
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("CmdCompleted")});
}

TEST_F(RegionTest, APressOutsideTheRegionEndsTheMoveAndTheRoutineHearsSo)
{
    view.SetROIRect(QRect(100, 100, 50, 50));
    view.MoveROIForCommand(routine.handle());
    // The press at (10, 10) misses the region, which starts at (100, 100). That ends the tool at
    // once, without waiting for a release.
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(10, 10));
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(view.GetROIRect(), QRect(100, 100, 50, 50));
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("CmdCancelled")});
    EXPECT_TRUE(view.GetRoutineNotifyWindow().isNull());
}

TEST_F(RegionTest, ARoutineToolTakenOverByAnotherToolIsCancelled)
{
    view.DrawROIForCommand(routine.handle());
    view.doc.tool = 7; // the user chose a measuring tool meanwhile
    // The tool was changed behind the view's back, so the next press is where the waiting routine
    // is found and answered.
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(10, 10));
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCancelled")});
}

TEST_F(RegionTest, CropCutsImageAndPlanesAndPostsTheCompletion)
{
    // The reference is used again after the crop, so the test also relies on the view keeping the
    // same buffer object.
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    planes.SetBitplaneValue(60, 50, 0x2, true);
    view.SetSelectedBitplanes(0x2);
    // With the scroll at the origin, the client positions of the drag are also image positions.
    view.SetScrollPosition(0, 0, 0);

    view.CropForCommand(routine.handle());
    ASSERT_EQ(view.doc.tool, Tool::ToolCrop);
    ASSERT_TRUE(view.GetCropFrame());
    drag(QPoint(50, 40), QPoint(250, 140));

    EXPECT_EQ(view.GetImage()->GetWidth(), 200);
    EXPECT_EQ(view.GetImage()->GetHeight(), 100);
    EXPECT_EQ(pixelAt(*view.GetImage(), 0, 0), cv::Vec3b(50, 40, 90));
    EXPECT_EQ(planes.GetWidth(), 200);
    // The plane pixel set at (60, 50) moves with the crop origin (50, 40) to (10, 10), stored at
    // 10 * 200 + 10 = 2010 in rows of the new width.
    EXPECT_EQ(planes.GetBitplanes()[10 * 200 + 10], 0x2);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 10, 10), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(view.GetLastCropRect(), QRect(50, 40, 200, 100));
    EXPECT_EQ(view.GetROIRect(), QRect(0, 0, 200, 100));
    EXPECT_EQ(view.GetScrollX(), 0);
    EXPECT_FALSE(view.GetCropFrame());
    EXPECT_EQ(view.doc.tool, 0);

    // Posted, not sent: the routine hears it when the queue runs.
    EXPECT_TRUE(routine.received.isEmpty());
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCompleted")});
}

TEST_F(RegionTest, ACropFrameWithoutAreaCropsNothingButEndsTheTool)
{
    view.CropForCommand(routine.handle());
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(30, 30));
    // The frame is 50 rows high but 0 columns wide, so it has no area. The routine still hears a
    // completion, through the queue as after a real crop.
    view.OnLButtonUp(0, QPoint(30, 80));
    EXPECT_EQ(view.GetImage()->GetWidth(), 400);
    EXPECT_EQ(view.doc.tool, 0);
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCompleted")});
}

TEST_F(RegionTest, TheCropCommandAgainEndsTheCrop)
{
    view.CropForCommand(routine.handle());
    // The second command works as an off switch. The cancellation arrives without running the
    // queue, unlike the completion.
    view.OnCropImage();
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_FALSE(view.GetCropFrame());
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("EditCancelled")});
}

TEST_F(RegionTest, RegionToolsClearAnObjectAnalysisFirst)
{
    view.doc.tool = Tool::ToolObjectAnalysis;
    view.doc.measures = 3;
    // Forgets the document calls made so far, so that the first two entries below come from
    // OnDrawROI. The measurements must be cleared before the tool is cancelled.
    view.doc.calls.clear();
    view.OnDrawROI();
    ASSERT_GE(view.doc.calls.size(), 2);
    EXPECT_EQ(view.doc.calls[0], QStringLiteral("ClearMeasurements"));
    EXPECT_EQ(view.doc.calls[1], QStringLiteral("CancelTool"));
    EXPECT_EQ(view.doc.tool, Tool::ToolDrawROI);
}

TEST_F(RegionTest, FixedSizeCommandWithCustomPositionLetsTheUserMoveIt)
{
    // Replaces the dialog: the function fills in the settings and returns true as if accepted. The
    // final 1 asks for a custom position.
    view.fixedSizeDialog = [](FixedSizeRoiSettings &settings) {
        settings = FixedSizeRoiSettings{40.0, 20.0, QStringLiteral("um"), 1};
        return true;
    };
    view.FixedSizeROIForCommand(routine.handle());
    EXPECT_EQ(view.GetROIRect(), QRect(180, 140, 40, 20));
    EXPECT_EQ(view.doc.tool, Tool::ToolMoveROI);
    // Placing the region does not finish the command. The routine hears only after the move, and a
    // press and release inside the region without moving counts as one.
    EXPECT_TRUE(routine.received.isEmpty());
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(190, 150));
    view.OnLButtonUp(0, QPoint(190, 150));
    EXPECT_EQ(routine.received, QStringList{QStringLiteral("CmdCompleted")});
    EXPECT_DOUBLE_EQ(view.GetFixedSizeRoiSettings().xSize, 40.0);
}

} // namespace

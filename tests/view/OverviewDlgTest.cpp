#include "view/OverviewDlg.h"
#include "resources/CommandIds.h"
#include "view/LumaxisView.h"

#include "ViewTestSupport.h"
#include "libs/devices/SimulatedCamera.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A 200 x 150 view of a 400 x 300 image; the overview is 250 x 187 pixels (300 x 250 / 400).
class OverviewDlgTest : public ::testing::Test
{
protected:
    OverviewDlgTest()
    {
        view.SetDocument(&doc);
        view.SetRenderingMode(0);
        view.resize(200, 150);
        CImageInfo image;
        image.InitImage(400, 300, RGB(30, 60, 90));
        view.SetImage(&image, 1, 1);
    }
    COverviewDlg &overview() { return *view.GetOverview(); }
    void mouse(QEvent::Type type, QPoint point, QPoint global, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(point), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&overview(), &event);
    }
    // The pointer goes from one window point to another on the screen; the points the window gets
    // after the press are where the pointer is, wherever the window has gone meanwhile.
    void dragOverview(QPoint from, QPoint to)
    {
        const QPoint start = overview().mapToGlobal(from);
        const QPoint end = start + (to - from);
        mouse(QEvent::MouseButtonPress, from, start, Qt::LeftButton);
        mouse(QEvent::MouseMove, overview().mapFromGlobal(end), end, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, overview().mapFromGlobal(end), end, Qt::NoButton);
    }

    FakeDocument doc;
    CLumaxisView view;
};

} // namespace

TEST_F(OverviewDlgTest, ItShowsWhileTheZoomedImageIsLargerThanTheViewAndFramesTheVisiblePart)
{
    view.SetZoom(1.0);
    view.SetScrollPosition(0, 0, 1);
    ASSERT_NE(view.GetOverview(), nullptr);
    EXPECT_TRUE(overview().isVisible());
    EXPECT_EQ(overview().size(), QSize(250, 187));
    // The view shows half the width and half the height: 125 of 250, 93 of 187.
    EXPECT_EQ(overview().GetFrame(), QRect(0, 0, 125, 93));

    // Scrolled to (100, 60): the frame moves by 250 / 400 x 100 = 62 and 187 / 300 x 60 = 37.
    view.SetScrollPosition(100, 60, 1);
    EXPECT_EQ(overview().GetFrame(), QRect(62, 37, 125, 93));

    // At zoom 2 a quarter of each side shows.
    view.SetZoom(2.0);
    view.SetScrollPosition(0, 0, 1);
    EXPECT_EQ(overview().GetFrame(), QRect(0, 0, 62, 46));

    // Zoomed to fit, the whole image shows and the window hides; zoomed in again it comes back.
    ASSERT_TRUE(view.onCommand(ID_ZOOM_TO_FIT));
    EXPECT_FALSE(overview().isVisible());
    ASSERT_TRUE(view.onCommand(ID_ZOOM_IN));
    EXPECT_TRUE(overview().isVisible());
}

// Dragging the frame to the lower right corner stops it at the window's edge and scrolls the view
// to the image's end; dragging outside the frame moves the window and scrolls nothing.
TEST_F(OverviewDlgTest, DraggingTheFrameScrollsTheViewAndDraggingElsewhereMovesTheWindow)
{
    view.SetZoom(1.0);
    view.SetScrollPosition(0, 0, 1);
    // The frame goes 130 right but stops at the edge after 125, and 40 down: the view scrolls to
    // 400 x 125 / 250 = 200 and 300 x 40 / 187 = 64.2.
    dragOverview(QPoint(20, 20), QPoint(150, 60));
    EXPECT_EQ(view.GetScrollX(), 200);
    EXPECT_EQ(view.GetScrollY(), 64);
    EXPECT_FALSE(overview().IsDraggingFrame());
    // The frame follows the view again: 187 / 300 x 64 = 39.9.
    EXPECT_EQ(overview().GetFrame(), QRect(125, 39, 125, 93));

    // Down as far as it goes: the frame stops at the bottom (94 = 187 - 93), the view at the end.
    dragOverview(QPoint(130, 50), QPoint(400, 400));
    EXPECT_EQ(view.GetScrollX(), 200);
    EXPECT_EQ(view.GetScrollY(), 150) << "the image's end";
    EXPECT_EQ(overview().GetFrame(), QRect(125, 93, 125, 93));

    // Outside the frame: the window moves by the drag, the view stays.
    const QPoint before = overview().pos();
    dragOverview(QPoint(10, 10), QPoint(40, 25));
    EXPECT_EQ(overview().pos(), before + QPoint(30, 15));
    EXPECT_EQ(view.GetScrollX(), 200);
    EXPECT_EQ(view.GetScrollY(), 150);
}

TEST_F(OverviewDlgTest, ItPaintsTheImageWithTheFrameOverIt)
{
    CImageInfo image;
    image.InitImage(400, 300, RGB(200, 20, 20));
    view.SetImage(&image, 1, 1);
    view.SetZoom(1.0);
    view.SetScrollPosition(0, 0, 1);
    const QImage picture = overview().grab().toImage();
    EXPECT_EQ(picture.pixel(200, 150), qRgb(200, 20, 20)) << "the thumbnail";
    // The frame's right edge at x = 125, three pixels wide, dotted black over yellow-green.
    const QRgb edge = picture.pixel(125, 50);
    const QRgb beside = picture.pixel(124, 51);
    EXPECT_TRUE(edge == qRgb(240, 255, 20) || edge == qRgb(0, 0, 0)) << std::hex << edge;
    EXPECT_TRUE(beside == qRgb(240, 255, 20) || beside == qRgb(0, 0, 0)) << std::hex << beside;
    EXPECT_EQ(picture.pixel(60, 50), qRgb(200, 20, 20)) << "inside the frame the image shows";
}

TEST_F(OverviewDlgTest, WhileTheCameraIsLiveItShowsGrey)
{
    CSimulatedCamera camera(QStringLiteral("Simulated microscope"), QSize(160, 120), 256);
    camera.HoldAnswers(true);
    view.SetInputDevice(&camera);
    view.SetZoom(1.0);
    view.SetScrollPosition(0, 0, 1);
    EXPECT_EQ(overview().grab().toImage().pixel(200, 150), qRgb(30, 60, 90));
    view.Freeze(0);
    ASSERT_EQ(view.IsLive(), 1);
    EXPECT_EQ(overview().grab().toImage().pixel(200, 150), qRgb(0x80, 0x80, 0x80));
    view.Freeze(1);
    view.SetInputDevice(nullptr);
}

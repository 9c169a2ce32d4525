/*
 * Drives the view as a window would, with keys, wheel, mouse buttons, commands and hub messages,
 * and checks the resulting zoom, scroll, tool, menu and pixels. The document's current tool
 * decides where a mouse press goes: to panning, the pipette, a paint tool or the document itself.
 * Painting is checked down to the pixels, because a stroke rebuilds just part of the display
 * image. Messages are sent through the shared hub, and replies that are posted arrive only when
 * the hub is run.
 */
#include "view/ImageViewModel.h"

#include "ScriptedPromptsGuard.h"
#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/SimulatedCamera.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "view/DisplayComposer.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using Tool = ImageViewModel::Tool;

// A minimal concrete annotation; the tests need it just to make an image's annotation count differ
// from zero.
class TestAnnotation : public CAnnotation
{
public:
    std::unique_ptr<CAnnotation> clone() const override { return std::make_unique<TestAnnotation>(*this); }
};

// Reduces a menu to its command ids in order, so that content and grouping can be compared in one
// list; the entries with id 0 stand between the groups.
QList<int> commandsOf(const std::vector<ContextMenuEntry> &menu)
{
    QList<int> ids;
    for (const ContextMenuEntry &entry : menu)
        ids << entry.commandId;
    return ids;
}

TEST(ImageViewInput, F4ZoomsInOnceAndARepeatedKeyDoesNothing)
{
    TestView view;
    EXPECT_TRUE(view.OnKeyDown(Qt::Key_F4, false));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
    // The second argument marks a repeat from a held key: it is still reported as handled, but the
    // zoom stays.
    EXPECT_TRUE(view.OnKeyDown(Qt::Key_F4, true));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
    view.OnKeyDown(Qt::Key_F3, false);
    // F3 divides by the same 1.2 that F4 multiplied by, which leads back to 1.0.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
}

TEST(ImageViewInput, AKeyInTheMagnifierStateEndsItAndIsNotPassedOn)
{
    TestView view;
    view.doc.tool = Tool::ToolMagnifierKey;
    view.SetMagnifier(1);
    // The result is false, unlike the true that F4 gives in the normal state: the key's whole
    // effect is to reset the tool and switch the magnifier off.
    EXPECT_FALSE(view.OnKeyDown(Qt::Key_A, false));
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_FALSE(view.IsMagnifierOn());
}

TEST(ImageViewInput, ShiftShowsTheMagnifierOnlyInTheDirect2DMode)
{
    TestView view;
    view.OnKeyDown(Qt::Key_Shift, false);
    EXPECT_TRUE(view.IsMagnifierOn());
    view.OnKeyUp(Qt::Key_Shift);
    EXPECT_FALSE(view.IsMagnifierOn());

    // In this rendering mode the Shift key leaves the magnifier off.
    view.SetRenderingMode(1);
    view.OnKeyDown(Qt::Key_Shift, false);
    EXPECT_FALSE(view.IsMagnifierOn());
}

TEST(ImageViewInput, WheelZoomsAtThePointerOrChangesTheMagnifier)
{
    TestView view;
    view.OnMouseWheel(120, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
    // The point under the pointer stays, but for the truncation of the scroll origin.
    const QPoint under = view.ClientToImage(QPoint(100, 100));
    // Keeping image point 100 under client point 100 at zoom 1.2 takes a scroll origin of 100 *
    // 1.2 - 100 = 20. If truncation made it 19, the point would be 119 / 1.2 = 99.2, hence the
    // tolerance of one pixel.
    EXPECT_NEAR(under.x(), 100, 1);
    EXPECT_NEAR(under.y(), 100, 1);

    view.SetMagnifier(1);
    view.OnMouseWheel(-120, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.2);
    // With the magnifier on, the wheel changes its factor, from 2.0 down by one step of 1.2, and
    // leaves the view's zoom alone.
    EXPECT_DOUBLE_EQ(view.GetMagnifierFactor(), 2.0 / 1.2);
}

TEST(ImageViewInput, PanToolDragsTheImage)
{
    TestView view;
    view.onCommand(ID_PAN_IMAGE);
    ASSERT_EQ(view.doc.tool, Tool::ToolPan);
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(100, 100));
    EXPECT_EQ(view.GetViewCursor(), ImageViewModel::CursorHand);
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(60, 80));
    // The image follows the pointer, so the origin moves the opposite way: 100 - 60 = 40 and 100 -
    // 80 = 20.
    EXPECT_EQ(view.GetScrollX(), 40);
    EXPECT_EQ(view.GetScrollY(), 20);
    view.OnLButtonUp(0, QPoint(60, 80));
    EXPECT_EQ(view.doc.tool, Tool::ToolPan); // the pan tool stays
    view.onCommand(ID_PAN_IMAGE);
    EXPECT_EQ(view.doc.tool, 0);
}

TEST(ImageViewInput, WhiteBalancePipette)
{
    TestView view;
    CImageInfo image;
    // A uniform colour gives the same reading wherever the pointer is over the image.
    image.InitImage(100, 100, RGB(200, 100, 50));
    view.SetImage(&image, 1, 1);
    view.doc.tool = Tool::ToolWhiteBalance;
    view.OnMouseMove(0, QPoint(10, 10));
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("Current RGB Value (R:200 G:100 B:50)"));
    view.OnMouseMove(0, QPoint(150, 10));
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("The cursor is outside of the image!"));

    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(10, 20));
    // One click completes the balance and ends the tool.
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(view.GetWhiteBalanceReference(), QPoint(10, 20));
    // Read away from the clicked point, to show that the whole image was balanced; equal channels
    // mean a neutral grey.
    const COLORREF balanced = view.GetDisplayImage()->GetWhiteBalanceValue(QPoint(50, 50));
    EXPECT_EQ(GetRValue(balanced), GetGValue(balanced));
    EXPECT_EQ(GetGValue(balanced), GetBValue(balanced));
}

TEST(ImageViewInput, IdlePressGoesToTheDocument)
{
    TestView view;
    view.doc.lButtonDownResult = 1;
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(5, 5));
    view.OnLButtonUp(0, QPoint(5, 5));
    // Comparing the whole list also proves the order, and that the view made no other recorded
    // call in between.
    EXPECT_EQ(view.doc.calls, (QStringList{QStringLiteral("OnLButtonDown"), QStringLiteral("OnLButtonUp")}));
}

// The paint tool's strokes change the planes, show the plane, and rebuild only where they painted.
TEST(ImageViewInput, PaintStrokeRebuildsOnlyTheAreaItTouched)
{
    TestView view;
    CImageInfo image = positionImage(300, 200);
    view.SetImage(&image, 1, 1);
    // Stands in for the view's tool factory; the fake tool paints into the plane the view passes
    // as second argument.
    view.paintTools = [](int, int plane) { return std::make_unique<FakePaintTool>(plane); };
    // The mask 0x8 is bit 3, the fourth plane. Adding it makes it current, and toggling it
    // afterwards clears it from the shown mask.
    view.AddBitplanesToSelection(0x8);
    view.ToggleBitplanes(0x8); // hidden, still the current plane
    ASSERT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0);
    view.doc.tool = 55;

    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(20, 30));
    // Pressing the button shows the hidden plane again, so the stroke is visible while it is
    // drawn.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x8);
    ASSERT_TRUE(view.GetPaintTool());
    EXPECT_EQ(view.GetViewCursor(), ImageViewModel::CursorPencil);

    // A change to the working image far from the stroke, not announced: a full rebuild would show it.
    view.GetImage()->mat().at<cv::Vec3b>(150, 250) = cv::Vec3b(1, 2, 3);
    view.OnMouseMove(ImageViewModel::LeftButton, QPoint(40, 30));
    // The release paints as well: (60, 50) is reached by no earlier move and is still checked
    // below.
    view.OnLButtonUp(0, QPoint(60, 50));
    EXPECT_FALSE(view.GetPaintTool()); // finished at the release

    const CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    for (const QPoint &point : {QPoint(20, 30), QPoint(40, 30), QPoint(60, 50)}) {
        // The planes are stored row by row, 300 values to a row: point (40, 30) is at index 30 *
        // 300 + 40 = 9040.
        EXPECT_EQ(planes.GetBitplanes()[point.y() * 300 + point.x()], 0x8);
        EXPECT_EQ(pixelAt(*view.GetDisplayImage(), point.x(), point.y()), cv::Vec3b(0, 255, 255)); // plane 4: yellow
    }
    // The display still has the old pixel, so the stroke did not rebuild this area. The matrix is
    // addressed by row and column, which makes at(150, 250) the point x = 250, y = 150.
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 250, 150), pixelAt(image, 250, 150));

    // Everywhere else the display is what a full rebuild of the same state gives.
    view.GetImage()->mat().at<cv::Vec3b>(150, 250) = pixelAt(image, 250, 150);
    // With the altered pixel restored, a complete composition from the same image and planes is a
    // valid reference for the partly rebuilt display.
    CImageInfo full;
    std::unique_ptr<CImageInfo> presentation;
    DisplayComposer().compose({view.GetImage(), DisplayComposer::PresentationNone, {}, &planes}, full, presentation);
    EXPECT_EQ(cv::norm(full.mat(), view.GetDisplayImage()->mat(), cv::NORM_INF), 0.0);
}

TEST(ImageViewInput, PaintToolsNeedAPlane)
{
    TestView view;
    // Counts the factory calls, to show that without a current plane no tool is even created.
    int made = 0;
    view.paintTools = [&made](int, int plane) {
        ++made;
        return std::make_unique<FakePaintTool>(plane);
    };
    view.doc.tool = 56;
    view.OnLButtonDown(ImageViewModel::LeftButton, QPoint(20, 30));
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(view.GetPaintTool());
}

TEST(ImageViewInput, RightButtonGoesToAMeasurementInProgressFirst)
{
    TestView view;
    view.doc.tool = 7;
    // With a measurement in progress the document gets the click, and the context menu stays
    // closed.
    view.doc.inProgress = true;
    view.HandleRButtonDown(ImageViewModel::RightButton, QPoint(5, 5));
    EXPECT_TRUE(view.doc.calls.contains(QStringLiteral("OnRButtonDown")));
    EXPECT_EQ(view.menusShown, 0);
}

TEST(ImageViewInput, RightButtonTogglesLiveVideoWhenSetSo)
{
    CSimulatedCamera camera(QStringLiteral("Camera"), QSize(64, 48), 64);
    camera.HoldAnswers(true);
    TestView view;
    view.SetInputDevice(&camera);
    // This setting makes the right button switch the video on and off in place of opening the
    // menu.
    view.rightButtonAction = 1;
    view.HandleRButtonDown(ImageViewModel::RightButton, QPoint(5, 5));
    EXPECT_EQ(camera.IsLive(), 1);
    view.HandleRButtonDown(ImageViewModel::RightButton, QPoint(5, 5));
    EXPECT_EQ(camera.IsLive(), 0);
    EXPECT_EQ(view.menusShown, 0);
}

TEST(ImageViewInput, ContextMenuEntries)
{
    // The clipboard belongs to the whole application, so earlier content would enable the paste
    // entry checked below.
    QGuiApplication::clipboard()->clear();
    TestView view;
    view.HandleRButtonDown(ImageViewModel::RightButton, QPoint(5, 5));
    ASSERT_EQ(view.menusShown, 1);
    // Nothing on the image, no device, frozen.
    EXPECT_EQ(commandsOf(view.shownMenu), (QList<int>{40385, 40123, 40129, 40382, 0, 40281, 40283, 0, 40923}));
    EXPECT_FALSE(view.shownMenu[2].enabled); // paste with an empty clipboard

    // Measurements and shown planes.
    view.doc.measures = 2;
    view.SetSelectedBitplanes(0x1);
    // Measurements and shown planes add groups in front; the rest of the menu stays as before.
    EXPECT_EQ(commandsOf(view.BuildContextMenu(QPoint(5, 5))),
              (QList<int>{40609, 40354, 0, 40352, 40963, 0, 40385, 40123, 40129, 40382, 0, 40281, 40283, 0, 40923}));

    // Annotations and measurements, no planes, a live device.
    view.GetImage()->AddAnnotation(std::make_unique<TestAnnotation>());
    view.SetSelectedBitplanes(0);
    CSimulatedCamera camera(QStringLiteral("Camera"), QSize(64, 48), 64);
    camera.HoldAnswers(true);
    view.SetInputDevice(&camera);
    view.Freeze(0);
    view.doc.measures = 2; // going live removed them
    const std::vector<ContextMenuEntry> menu = view.BuildContextMenu(QPoint(5, 5));
    // While live, the group from 40385 to 40382 and the final 40923 are gone, and 40552 stands
    // alone between the remaining groups.
    EXPECT_EQ(commandsOf(menu),
              (QList<int>{40593, 40609, 40354, 40381, 0, 40871, 40352, 0, 40552, 0, 40281, 40283}));
    EXPECT_EQ(menu[8].stringId, 10819); // "Freeze Image" while live
    // The camera was declared after the view and is destroyed first, so the view must let go of it
    // here.
    view.SetInputDevice(nullptr);
}

TEST(ImageViewCommands, UpdateRules)
{
    TestView view;
    platform::CommandUpdate update;
    ASSERT_TRUE(view.onUpdateCommand(ID_MOVE_ROI, update));
    EXPECT_FALSE(update.enabled); // the region is the whole image
    view.SetROIRect(QRect(1, 1, 10, 10));
    // Reset before the next query, so that a flag from the previous one cannot pass for a new
    // answer.
    update = {};
    view.onUpdateCommand(ID_MOVE_ROI, update);
    EXPECT_TRUE(update.enabled);

    view.onCommand(ID_CROP_IMAGE);
    update = {};
    view.onUpdateCommand(ID_CROP_IMAGE, update);
    EXPECT_TRUE(update.checked);

    update = {};
    view.onUpdateCommand(ID_SHOW_INFO_IN_BLACK, update);
    // The text names the colour the command would switch to, so running the command flips it.
    EXPECT_EQ(update.text, QStringLiteral("Show with b&lack characters"));
    view.onCommand(ID_SHOW_INFO_IN_BLACK);
    view.onUpdateCommand(ID_SHOW_INFO_IN_BLACK, update);
    EXPECT_EQ(update.text, QStringLiteral("Show with &white characters"));

    update = {};
    view.onUpdateCommand(ID_CLEAR_IMAGE, update);
    EXPECT_FALSE(update.enabled);
    view.doc.measures = 1;
    view.onUpdateCommand(ID_CLEAR_IMAGE, update);
    EXPECT_TRUE(update.enabled);
}

TEST(ImageViewCommands, ClearAsksBeforeRemovingMeasurementsAndAnnotations)
{
    ScriptedPromptsGuard prompts;
    TestView view;
    view.doc.measures = 3;
    // The answer must be scripted before the command runs, because the command asks while it is
    // being handled. No leaves the measurements in place.
    prompts.expectMessage(11291, platform::Prompts::Button::No);
    view.onCommand(ID_CLEAR_IMAGE);
    EXPECT_EQ(view.doc.measures, 3);
    prompts.expectMessage(11291, platform::Prompts::Button::Yes);
    view.onCommand(ID_CLEAR_IMAGE);
    EXPECT_EQ(view.doc.measures, 0);

    view.GetImage()->AddAnnotation(std::make_unique<TestAnnotation>());
    view.doc.measures = 1;
    // With annotations present a different question is asked, and a single Yes removes annotations
    // and measurements together.
    prompts.expectMessage(11308, platform::Prompts::Button::Yes);
    view.onCommand(ID_CLEAR_IMAGE);
    EXPECT_EQ(view.GetImage()->GetAnnotationCount(), 0);
    EXPECT_EQ(view.doc.measures, 0);
}

TEST(ImageViewMessages, ImageCoordinatesOfAScreenPointGoBackPosted)
{
    platform::MessageHub &hub = platform::MessageHub::instance();
    // Empties the queue of messages posted earlier, so the short run below has just this test's
    // reply to deliver.
    hub.runUntilIdle(1000);
    TestView view;
    MessageRecorder dialog;
    view.SetZoom(2.0);
    const platform::MessageId id = hub.registerMessage(platform::messages::imageView::GetImageCoord);
    // The point is packed with x in the low 16 bits and y above them. At zoom 2.0 the client point
    // (50, 30) comes back as image point (25, 15).
    EXPECT_EQ(hub.send(view.handle(), id, dialog.handle(), qint64(50) | (qint64(30) << 16)), 1);
    // The reply is posted, not sent, so it reaches the dialog only when the hub runs.
    hub.runUntilIdle(10);
    ASSERT_EQ(dialog.received, QStringList{QStringLiteral("ImageClicked")});
    EXPECT_EQ(dialog.messages[0].wParam.toInteger(), qint64(25) | (qint64(15) << 16));
}

TEST(ImageViewMessages, PreviewImageForTheFilterDialogs)
{
    platform::MessageHub &hub = platform::MessageHub::instance();
    TestView view;
    const platform::MessageId create = hub.registerMessage(platform::messages::imageView::CreatePreviewImage);
    const platform::MessageId moving = hub.registerMessage(platform::messages::imageView::MovingPreviewImage);
    const platform::MessageId close = hub.registerMessage(platform::messages::imageView::ClosePreviewImage);

    // The reply is a token for an object, which has to be resolved and cast before the image can
    // be used.
    const qint64 token = hub.send(view.handle(), create, qint64(1), QRect(500, 100, 300, 200));
    ASSERT_NE(token, 0);
    const auto *preview = dynamic_cast<CImageInfo *>(platform::ObjectRef::fromToken(quint64(token)).get());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->GetWidth(), 180);
    EXPECT_TRUE(view.IsPreviewWindowOpen());
    // The preview sits left of the dialog: 309 + 180 = 489, which is 11 short of the dialog's edge
    // at 500, and 30 below its top.
    EXPECT_EQ(view.GetPreviewGeometry(), QRect(309, 130, 180, 144));

    hub.send(view.handle(), moving, qint64(1), QRect(0, 100, 300, 200));
    // A dialog at x = 0 leaves no room on its left, so the preview goes to the right of it, past
    // the last column 299. The corner is the same as before by the choice of numbers.
    EXPECT_EQ(view.GetPreviewGeometry().topLeft(), QPoint(309, 130));
    hub.send(view.handle(), close);
    EXPECT_FALSE(view.IsPreviewWindowOpen());
    EXPECT_TRUE(view.GetPreviewImage()); // the image stays until replaced
}

TEST(ImageViewMessages, MeasurementsDrawnIntoTheImageRebuildTheDisplay)
{
    platform::MessageHub &hub = platform::MessageHub::instance();
    TestView view;
    // Writing to the matrix directly does not tell the view, so the display can show this pixel
    // only after the message has caused a rebuild.
    view.GetImage()->mat().at<cv::Vec3b>(3, 3) = cv::Vec3b(9, 8, 7);
    hub.send(view.handle(), hub.registerMessage(platform::messages::imageView::MeasureDisplayedAsImageChanged));
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 3, 3), cv::Vec3b(9, 8, 7));
}

} // namespace

// The montage window and its frame: the geometry examples (adding, fitting, wheel zoom), the
// settings in the profile and the sheet, the frozen final montage, the commands and the capture
// timer, driven as the operator does through the frame's commands.

#include "acquisition/MontageWnd.h"
#include "acquisition/MontageSettingsPages.h"
#include "acquisition/MontageXTPFrameWnd.h"
#include "resources/CommandIds.h"

#include "../view/ViewTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/util/RetCode.h"
#include "platform/ProfileStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// The window with its context menu answered and its drags recorded.
class TestMontageWnd : public CMontageWnd
{
public:
    // The command that the next context menu returns; a test sets it before pressing the right
    // button.
    int menuAnswer = 0;
    int menusShown = 0;
    // Stays at the invalid size of a default QSize until a drag starts, so a test can tell no drag
    // from a drag of a known size.
    QSize draggedSize;

protected:
    // Answers at once in place of a menu that would wait for the operator, and counts the call so
    // that a test can also prove that no menu was opened.
    int ChooseFromContextMenu(QPoint) override
    {
        ++menusShown;
        return menuAnswer;
    }
    void DragImageOut(const CImageInfo &image) override { draggedSize = QSize(image.GetWidth(), image.GetHeight()); }
};

// One grey value is repeated in the three colour bytes, so 90 (0x5A) gives 0x5A5A5A and the byte
// order of the colour does not matter. The value must lie within 0 to 255, or its upper bits would
// spill into the next channel.
CImageInfo flatImage(int width, int height, int grey)
{
    CImageInfo image;
    image.InitImage(width, height, COLORREF(grey | grey << 8 | grey << 16));
    return image;
}

// Makes an image with detail that can be matched. The seed fixes the noise, so a test sees the
// same pixels on every run, and another seed gives another image.
CImageInfo textured(int width, int height, int seed)
{
    cv::Mat pixels(height, width, CV_8UC3);
    cv::RNG rng(seed);
    // The upper limit of a uniform fill is exclusive, so 256 covers the full byte range up to 255.
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    // Blurring ties neighbouring pixels together into soft blobs; raw noise would change
    // completely from one pixel to the next.
    cv::GaussianBlur(pixels, pixels, cv::Size(5, 5), 1.5);
    CImageInfo image;
    image.SetPixels(pixels);
    return image;
}

// Qt counts wheel rotation in eighths of a degree, so a delta of 120 is one notch of an ordinary
// mouse (15 degrees). The event is sent, not posted, so the window has handled it when this
// returns.
void wheel(QWidget &widget, int delta, QPoint at = QPoint(10, 10))
{
    QWheelEvent event(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// Buttons are passed as Qt reports them after the event: a release no longer holds the button,
// while a press or a move still does. A drag needs that held button during its moves.
void mouse(QWidget &widget, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(MontageWndTest, AnAddedImageIsRescaledAndCentredOnThePoint)
{
    // Written before the window is made, because the window takes its settings from the profile
    // when it is constructed.
    platform::ProfileStore::instance().writeString(QStringLiteral("MontageWnd"), QStringLiteral("RescaleOnAddFactor"),
                                                   QStringLiteral("0.5"));
    TestMontageWnd window;
    // At zoom 0.5 with no scrolling, the window point (200, 200) is the montage point (400, 400).
    // The factor 0.5 turns 1000 x 800 into 500 x 400, and centring that subtracts (250, 200),
    // which leaves the top left corner at (150, 200).
    window.SetPresentationZoom(0.5);
    window.SetScrollPosition(0, 0, false);
    ASSERT_TRUE(window.AddImageAt(flatImage(1000, 800, 90), QPoint(200, 200)));
    window.WaitForMatching();
    const auto &stack = window.GetMontageBuilder()->GetImageStack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0]->GetPosition(), QPoint(150, 200));
    EXPECT_EQ(stack[0]->GetImage()->GetWidth(), 500);
    EXPECT_EQ(stack[0]->GetImage()->GetHeight(), 400);
}

TEST(MontageWndTest, FittingLeavesHalfAnImageAroundTheMontage)
{
    TestMontageWnd window;
    window.resize(500, 500);
    CMontageBuilder &builder = *window.GetMontageBuilder();
    // The images go straight to the builder, past the window's rescaling and centring, so they
    // keep their 100 x 100 pixels and the given corners. Together they span x from 0 to 150 and y
    // from 0 to 100.
    ASSERT_TRUE(builder.AddAndStitchImage(std::make_unique<CImageInfo>(flatImage(100, 100, 50)), QPoint(0, 0), 10, 0, 0));
    ASSERT_TRUE(builder.AddAndStitchImage(std::make_unique<CImageInfo>(flatImage(100, 100, 50)), QPoint(50, 0), 10, 0, 0));
    ASSERT_EQ(builder.GetMontageSize(), QSize(150, 100));
    // Half an image on both sides makes 150 + 100 = 250 by 100 + 100 = 200 montage pixels. The 500
    // pixel window allows 2.0 across and 2.5 down, and the smaller factor wins. The scroll
    // position is in screen pixels: the margin of 50 montage pixels at zoom 2 gives -100.
    window.FitZoomToMontage(1);
    EXPECT_DOUBLE_EQ(window.GetPresentationZoom(), 2.0);
    EXPECT_EQ(window.GetScrollPosition(), QPoint(-100, -100));
    // 0 changes nothing.
    window.SetPresentationZoom(1.0);
    window.FitZoomToMontage(0);
    EXPECT_DOUBLE_EQ(window.GetPresentationZoom(), 1.0);
}

TEST(MontageWndTest, TheWheelZoomsWithinItsBoundsAroundTheCursor)
{
    struct Case
    {
        double start;
        int delta;
        double once;
    };
    // Both starts lie one step inside a bound. The first notch is applied in full, 3.9 to 4.68 and
    // 0.11 to about 0.092, and the second changes nothing: the bound stops further steps but does
    // not clip the one that crosses it.
    const Case cases[] = {{3.9, 120, 3.9 * 1.2}, {0.11, -120, 0.11 / 1.2}};
    for (const Case &c : cases) {
        TestMontageWnd window;
        window.resize(400, 300);
        window.SetPresentationZoom(c.start);
        wheel(window, c.delta);
        EXPECT_DOUBLE_EQ(window.GetPresentationZoom(), c.once);
        // Zooming by hand ends auto zoom, which would otherwise override the operator's choice.
        EXPECT_EQ(window.GetAutoZoom(), 0);
        wheel(window, c.delta);
        EXPECT_DOUBLE_EQ(window.GetPresentationZoom(), c.once) << "no further than the bound";
    }
    // The montage point under the cursor stays under it.
    TestMontageWnd window;
    window.SetPresentationZoom(1.0);
    window.SetScrollPosition(40, 30, false);
    const QPoint cursor(100, 80);
    // The montage point is the window point plus the scroll position, divided by the zoom: (140,
    // 110) here. At zoom 1.2 that point lies at (168, 132), so the scroll position has to become
    // (68, 52) to keep it under the cursor.
    const QPoint before = window.ClientToMontage(cursor);
    wheel(window, 120, cursor);
    // Scroll positions and montage points are whole pixels, so a rounding error of one pixel is
    // allowed.
    EXPECT_LE((window.ClientToMontage(cursor) - before).manhattanLength(), 1);
}

TEST(MontageWndTest, SettingsAreReadWithinTheirBoundsAndWrittenAsCNumbers)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // Both stored values are out of range: 0.05 is raised to 0.1 and 7 is lowered to 2.0. The
    // limit for a stored zoom is thus tighter than that of the wheel, which can go past 4.
    profile.writeString(QStringLiteral("MontageWnd"), QStringLiteral("RescaleOnAddFactor"), QStringLiteral("0.05"));
    profile.writeString(QStringLiteral("MontageWnd"), QStringLiteral("PresentationZoom"), QStringLiteral("7"));
    {
        TestMontageWnd window;
        EXPECT_DOUBLE_EQ(window.GetSettings().rescaleOnAddFactor, 0.1);
        EXPECT_DOUBLE_EQ(window.GetPresentationZoom(), 2.0);
        EXPECT_EQ(window.GetSettings().rescalePercent, 50);
        EXPECT_EQ(window.GetCaptureInterval(), 2000);
        // The settings are changed as a copy and handed back whole, so fields that are not touched
        // keep their values.
        CMontageWnd::Settings settings = window.GetSettings();
        settings.rescaleOnAddFactor = 0.37;
        settings.captureInterval = 750;
        window.SetSettings(settings);
        window.SetPresentationZoom(0.5);
    }
    // Numbers are stored with a decimal point, whatever the system's regional settings, so a
    // profile stays readable under another locale. The window is already destroyed here, so the
    // check sees what it left behind.
    EXPECT_EQ(profile.readString(QStringLiteral("MontageWnd"), QStringLiteral("RescaleOnAddFactor")), QStringLiteral("0.37"));
    EXPECT_EQ(profile.readString(QStringLiteral("MontageWnd"), QStringLiteral("PresentationZoom")), QStringLiteral("0.5"));
    EXPECT_EQ(profile.readInt(QStringLiteral("MontageWnd"), QStringLiteral("ElapseTime"), 0), 750);
}

// Follows the commands through one cycle: undo is disabled until the montage is built, building
// disables create and add, and undo enables them again.
TEST(MontageWndTest, AFinalMontageRefusesDropsAndIsDraggedOut)
{
    // Declared before the frame and therefore destroyed after it, so the prompts stay scripted
    // while the frame is taken down.
    ScriptedPromptsGuard prompts;
    CMontageXTPFrameWnd frame;
    frame.resize(600, 400);
    CMontageWnd &window = *frame.GetMontageWnd();
    ASSERT_TRUE(window.AddImageAt(textured(200, 150, 1), QPoint(100, 100)));
    window.WaitForMatching();
    EXPECT_FALSE(frame.GetAction(ID_MONTAGE_UNDO)->isEnabled());
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_CREATE));
    ASSERT_NE(window.GetMontageBuilder()->GetMontageImage(), nullptr);
    EXPECT_FALSE(frame.GetAction(ID_MONTAGE_CREATE)->isEnabled());
    EXPECT_FALSE(frame.GetAction(ID_MONTAGE_ADD_IMAGE_FROM_FILE)->isEnabled());

    QMimeData data;
    // An image that could otherwise be added to the montage, so the refusal comes from the montage
    // being final and not from the kind of data.
    data.setImageData(QImage(40, 30, QImage::Format_RGB888));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Undo lets images be added and the montage be built again.
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_UNDO));
    EXPECT_TRUE(frame.GetAction(ID_MONTAGE_CREATE)->isEnabled());
    EXPECT_TRUE(frame.GetAction(ID_MONTAGE_ADD_IMAGE_FROM_FILE)->isEnabled());
}

TEST(MontageWndTest, ALeftPressDragsTheFinalMontageOutAndAnImageBeforeIt)
{
    TestMontageWnd window;
    window.resize(600, 400);
    // Without auto zoom, adding an image leaves the zoom at 1, so window pixels and montage pixels
    // stay the same in this test.
    window.SetAutoZoom(0);
    window.SetPresentationZoom(1.0);
    ASSERT_TRUE(window.AddImageAt(textured(200, 150, 2), QPoint(100, 100)));
    window.WaitForMatching();
    // The builder's stack keeps ownership; this pointer is used only while the image is still in
    // the stack.
    CMontageInputImage *image = window.GetMontageBuilder()->GetImageStack()[0].get();
    // Before the montage is built a press picks the image and a move drags it.
    mouse(window, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(100, 100));
    EXPECT_EQ(window.GetPickedImage(), image);
    EXPECT_EQ(window.GetMouseMode(), CMontageWnd::MouseDragging);
    mouse(window, QEvent::MouseMove, Qt::LeftButton, QPoint(130, 90));
    // Centred on (100, 100), the 200 x 150 image starts with its corner at (0, 25). The mouse
    // moves by (30, -10), and the corner follows to (30, 15).
    EXPECT_EQ(image->GetPosition(), QPoint(30, 15));
    mouse(window, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(130, 90));
    EXPECT_EQ(window.GetMouseMode(), CMontageWnd::MouseNone);

    // Built at the default 50 %.
    ASSERT_TRUE(window.BuildMontageImage());
    mouse(window, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(100, 100));
    EXPECT_EQ(window.draggedSize, QSize(100, 75));
}

// A name the writer cannot make (".gif") or a folder that does not exist saves nothing: the operator
// is told, and the last saved name stays the file that holds the montage.
TEST(MontageWndTest, AMontageSavedWhereNothingCanBeWrittenSaysSoAndKeepsTheLastSavedName)
{
    ScriptedPromptsGuard prompts;
    TestMontageWnd window;
    ASSERT_TRUE(window.AddImageAt(textured(200, 150, 5), QPoint(100, 100)));
    window.WaitForMatching();
    ASSERT_TRUE(window.BuildMontageImage());
    const QDir folder(testenv::scratchDir());
    const QString saved = folder.filePath(QStringLiteral("montage.png"));
    // The answers have to be scripted before SaveMontage, because the file dialog and any message
    // come up inside that call.
    prompts.expectSaveFile(saved);
    window.SaveMontage();
    ASSERT_TRUE(QFileInfo::exists(saved));
    // A successful save first sets the name that the failures below must leave alone.
    EXPECT_EQ(window.GetLastSavedFile(), saved);

    const struct {
        const char *name;
        QString path;
        QString message;
    } cases[] = {
        {"an extension the writer cannot make", folder.filePath(QStringLiteral("montage.gif")),
         QStringLiteral("The selected file format is not supported")},
        {"a folder that does not exist", folder.filePath(QStringLiteral("missing/montage.png")),
         QStringLiteral("Failed to save image!")},
    };
    // The two cases fail for different reasons and give different messages, but both must leave no
    // file behind and keep the earlier name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.expectSaveFile(c.path);
        prompts.expectMessage(c.message).withIcon(platform::Prompts::Icon::Error);
        window.SaveMontage();
        EXPECT_FALSE(QFileInfo::exists(c.path));
        EXPECT_EQ(window.GetLastSavedFile(), saved);
    }
}

TEST(MontageWndTest, TheContextMenuRemovesTheImageItWasOpenedOn)
{
    ScriptedPromptsGuard prompts;
    TestMontageWnd window;
    window.resize(600, 400);
    window.SetAutoZoom(0);
    window.SetPresentationZoom(1.0);
    ASSERT_TRUE(window.AddImageAt(textured(200, 150, 3), QPoint(100, 100)));
    window.WaitForMatching();
    window.menuAnswer = ID_MONTAGE_REMOVE_IMAGE;
    // The image covers x from 0 to 200 and y from 25 to 175, so (500, 350) misses it and (100,
    // 100) hits its centre.
    mouse(window, QEvent::MouseButtonPress, Qt::RightButton, QPoint(500, 350)); // beside every image
    EXPECT_EQ(window.menusShown, 0);
    mouse(window, QEvent::MouseButtonPress, Qt::RightButton, QPoint(100, 100));
    EXPECT_EQ(window.menusShown, 1);
    // The chosen command is posted, not run inside the press.
    EXPECT_EQ(window.GetMontageBuilder()->GetImageStack().size(), 1u);
    // Runs the posted command. The image is removed here, after the press has returned, so the
    // mouse handler does not lose the image it is working on.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.GetMontageBuilder()->GetImageStack().empty());

    prompts.expectMessage(10876).withIcon(platform::Prompts::Icon::Error);
    // The stack is empty now, so the command has no image to act on and reports an error instead
    // of removing anything.
    window.OnCommand(ID_MONTAGE_REMOVE_IMAGE);
}

TEST(MontageFrameTest, TheSettingsSheetShowsTheFactorInPercentAndStoresWhatIsTyped)
{
    ScriptedPromptsGuard prompts;
    CMontageXTPFrameWnd frame;
    CMontageWnd::Settings settings = frame.GetMontageWnd()->GetSettings();
    settings.rescaleOnAddFactor = 0.5;
    frame.GetMontageWnd()->SetSettings(settings);
    QString shown;
    prompts.expectDialog(QStringLiteral("MontageSettings"), QDialog::Accepted, [&](QDialog &dialog) {
        auto &sheet = static_cast<CMontageSettingsSheet &>(dialog);
        // The text is copied out while the dialog is up, to be checked after the command has
        // returned.
        shown = sheet.GetGeneralPage()->m_rescaleOnAddEdit->text();
        sheet.GetGeneralPage()->m_rescaleOnAddEdit->setText(QStringLiteral("37"));
        // Out of range: the framework's message, and the sheet stays open on the page.
        sheet.GetAdvancedPage()->m_keyPointsEdit->setText(QStringLiteral("50"));
        sheet.accept();
        // A dialog that has not been accepted has the result 0, which shows that the failed check
        // kept accept from closing the sheet.
        EXPECT_EQ(sheet.result(), 0);
        // A valid value has to be in place before the callback returns, because the scripted OK is
        // checked like any other and would fail again with 50.
        sheet.GetAdvancedPage()->m_keyPointsEdit->setText(QStringLiteral("500"));
    });
    // Scripted before the command runs, since the message appears while the callback is still
    // working in the open sheet.
    prompts.expectMessage(QStringLiteral("between 100 and 10000"));
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_SETTINGS));
    EXPECT_EQ(shown, QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(frame.GetMontageWnd()->GetSettings().rescaleOnAddFactor, 0.37);
    EXPECT_EQ(frame.GetMontageWnd()->GetSettings().maxKeyPoints, 500);

    // Cancel changes nothing.
    prompts.expectDialog(QStringLiteral("MontageSettings"), QDialog::Rejected, [](QDialog &dialog) {
        static_cast<CMontageSettingsSheet &>(dialog).GetGeneralPage()->m_rescaleOnAddEdit->setText(QStringLiteral("90"));
    });
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_SETTINGS));
    EXPECT_DOUBLE_EQ(frame.GetMontageWnd()->GetSettings().rescaleOnAddFactor, 0.37);
}

TEST(MontageFrameTest, DeleteAllAsksFirst)
{
    ScriptedPromptsGuard prompts;
    CMontageXTPFrameWnd frame;
    // ExecuteCommand returns false for a disabled command and asks nothing, so no prompt is
    // scripted here.
    EXPECT_FALSE(frame.ExecuteCommand(ID_MONTAGE_DELETE_ALL_IMAGES)) << "disabled without images";
    ASSERT_TRUE(frame.GetMontageWnd()->AddImageAt(textured(100, 80, 4), QPoint(50, 50)));
    frame.GetMontageWnd()->WaitForMatching();
    // Answering No must keep the image. The same command is then run again with Yes, which empties
    // the stack.
    prompts.expectMessage(10877, platform::Prompts::Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_DELETE_ALL_IMAGES));
    EXPECT_EQ(frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack().size(), 1u);
    prompts.expectMessage(10877, platform::Prompts::Button::Yes);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_DELETE_ALL_IMAGES));
    EXPECT_TRUE(frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack().empty());
}

// The frame on a view with the simulated microscope's camera, whose frames arrive when released.
class LiveMontageTest : public ::testing::Test
{
protected:
    LiveMontageTest()
        : camera(QStringLiteral("Simulated microscope"), QSize(320, 240), 2048)
    {
        // Answers are held before the view gets the camera, so no frame arrives until a test
        // releases one and the order of events is fixed.
        camera.HoldAnswers(true);
        view.SetInputDevice(&camera);
        frame.SetViewProvider([this]() -> ImageViewModel * { return &view; });
        frame.resize(600, 400);
        // Goes live, which asks the camera for a frame; the release that follows delivers it, so a
        // test starts with an image in the view.
        view.Freeze(0);
        camera.ReleaseAnswer();
    }

    // Moves the stage; the next grab shows the field there.
    void moveStage(QPointF micrometres)
    {
        // Live video asks for the next frame as each arrives: two answers bring one of the new field.
        camera.SetStagePosition(micrometres);
        camera.ReleaseAnswer();
        camera.ReleaseAnswer();
    }

    // The order of the members matters: the view uses the camera and the frame asks for the view,
    // so they are destroyed in reverse, frame first and camera last.
    CSimulatedCamera camera;
    TestView view;
    CMontageXTPFrameWnd frame;
};

TEST_F(LiveMontageTest, AddCurrentImageGrabsGoesLiveAgainAndSwitchesAutoZoomOn)
{
    frame.GetMontageWnd()->SetPresentationZoom(0.3); // by hand: auto zoom off
    ASSERT_EQ(frame.GetMontageWnd()->GetAutoZoom(), 0);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    frame.GetMontageWnd()->WaitForMatching();
    EXPECT_EQ(frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack().size(), 1u);
    EXPECT_EQ(frame.GetMontageWnd()->GetAutoZoom(), 1);
    EXPECT_EQ(view.IsLive(), 1);
}

// A frozen image loaded from a file, with bitplanes painted and measurements made, none of it saved:
// the image goes into the montage and the view keeps it, its bitplanes, its measurements and its
// frozen state (live video would show the camera instead and drop the measurements).
TEST_F(LiveMontageTest, AddCurrentImageOfAFrozenFileImageLeavesTheViewAsItWas)
{
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("specimen.png"));
    // 300 x 220 differs from the camera's 320 x 240, so the size alone tells which image the view
    // shows.
    const CImageInfo specimen = textured(300, 220, 11);
    ASSERT_TRUE(specimen.SaveImage(path, 90, 1).IsSuccess());
    ASSERT_TRUE(view.LoadImageFile(path));
    ASSERT_EQ(view.IsLive(), 0);
    CBitplaneBuffer *planes = view.GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    ASSERT_EQ(planes->GetWidth(), 300);
    for (int i = 0; i < 300 * 40; ++i)
        planes->GetBitplanes()[i] = 0x0005; // planes 1 and 3 over the top rows
    // A copy of the 300 x 220 words, one for each pixel, to compare with the buffer after the
    // command.
    const std::vector<std::uint16_t> painted(planes->GetBitplanes(), planes->GetBitplanes() + 300 * 220);
    // Cloned because copies of a cv::Mat share their pixels, and a change made to the view's image
    // would otherwise change the reference too.
    const cv::Mat shown = view.GetImage()->mat().clone();
    ASSERT_EQ(cv::norm(shown, specimen.mat(), cv::NORM_INF), 0) << "a PNG reads back as it was written";
    view.doc.measures = 2;
    // Clears what loading the file recorded, so the list holds just the calls that the command
    // itself makes.
    view.doc.calls.clear();

    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
    frame.GetMontageWnd()->WaitForMatching();

    const auto &stack = frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(cv::norm(stack[0]->GetImage()->mat(), specimen.mat(), cv::NORM_INF), 0) << "the file's image went in";
    EXPECT_EQ(view.IsLive(), 0) << "the view stays frozen";
    EXPECT_EQ(view.GetDisplaySize(), QSize(300, 220)) << "showing the file's image, not the camera's frames";
    EXPECT_EQ(view.doc.measures, 2) << "with its measurements";
    EXPECT_EQ(view.doc.calls.join(QStringLiteral(", ")).toStdString(), "");
    ASSERT_NE(view.GetImage(), nullptr);
    EXPECT_EQ(view.GetImage()->GetWidth(), 300);
    EXPECT_EQ(cv::norm(view.GetImage()->mat(), shown, cv::NORM_INF), 0) << "and shows the file's image";
    // The same buffer must still be there, not a new one with equal contents; this also makes sure
    // that the pointer is valid for the comparison below.
    ASSERT_EQ(view.GetBitplaneBuffer(), planes);
    EXPECT_EQ(std::vector<std::uint16_t>(planes->GetBitplanes(), planes->GetBitplanes() + 300 * 220), painted)
        << "with its bitplanes";
}

TEST_F(LiveMontageTest, ImagesAtStagePositionsLieWhereTheStageWas)
{
    // The camera's images carry its calibration; the stage reports its position 4 % off.
    const double micrometres = camera.GetPixelSize();
    // Stage positions come in micrometres and images in pixels. The unit and the pixel size on the
    // image connect the two.
    camera.SetDescriber([micrometres](CImageInfo &image) {
        image.SetUnit(QStringLiteral("µm"));
        image.SetPixelSize(micrometres);
    });
    QPointF stage = camera.GetStagePosition();
    const QPointF start = stage;
    QPointF reported;
    // Captures the variable by reference, so the frame reads whatever position the loop last
    // stored.
    frame.SetStagePosition([&] { return std::optional<QPointF>(reported); });
    // With a field of 320 x 240, steps of 250 and 190 leave 70 columns or 50 rows in common, which
    // is what the matching has to work with.
    const QPointF steps[] = {{0, 0}, {250, 0}, {250, 190}, {0, 190}}; // pixels, about 20 % overlap
    const QPointF errors[] = {{0.04, -0.04}, {-0.04, 0.03}, {0.02, 0.04}, {-0.04, -0.04}}; // of the field
    for (int i = 0; i < 4; ++i) {
        stage = start + steps[i] * micrometres;
        moveStage(stage);
        // The camera sees the true position while the frame is told a wrong one. For the second
        // image the errors run from +12.8 to -12.8 pixels across, so the reported step is about
        // 224 pixels instead of 250. A result within one pixel can therefore come only from
        // matching the images.
        reported = stage + QPointF(errors[i].x() * 320, errors[i].y() * 240) * micrometres;
        ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
        // Matching goes on after the command returns. Waiting here gives the image its final
        // position before the next one is placed against it.
        frame.GetMontageWnd()->WaitForMatching();
    }
    const auto &stack = frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack();
    ASSERT_EQ(stack.size(), 4u);
    for (std::size_t i = 1; i < stack.size(); ++i) {
        const QPoint offset = stack[i]->GetPosition() - stack[0]->GetPosition();
        EXPECT_LE(std::abs(offset.x() - steps[i].x()), 1) << i;
        EXPECT_LE(std::abs(offset.y() - steps[i].y()), 1) << i;
    }
}

// A stage that reports one position far off (half a field, beyond any search radius): the image is
// found where it matches all the same, marked on the montage, and the status bar tells the operator to
// look at it. The images placed as the stage said are not marked.
TEST_F(LiveMontageTest, AnImageFarFromItsReportedStagePositionIsFoundAndReported)
{
    const double micrometres = camera.GetPixelSize();
    camera.SetDescriber([micrometres](CImageInfo &image) {
        image.SetUnit(QStringLiteral("µm"));
        image.SetPixelSize(micrometres);
    });
    // Declares the stage accurate to two pixels, so the 120 pixels of error below lie far outside
    // what it allows.
    frame.SetStageAccuracy(2 * micrometres);
    const QPointF start = camera.GetStagePosition();
    QPointF reported;
    frame.SetStagePosition([&] { return std::optional<QPointF>(reported); });
    const QPointF steps[] = {{0, 0}, {250, 0}, {250, 190}};
    for (int i = 0; i < 3; ++i) {
        moveStage(start + steps[i] * micrometres);
        // The third position is reported 120 pixels off.
        reported = start + (steps[i] + (i == 2 ? QPointF(120, 0) : QPointF())) * micrometres;
        ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_ADD_CURRENT_IMAGE));
        frame.GetMontageWnd()->WaitForMatching();
        // The report must stay empty for the first two images and be filled by the third.
        EXPECT_EQ(frame.GetMontageWnd()->GetMatchingReport().isEmpty(), i < 2) << i;
    }
    const auto &stack = frame.GetMontageWnd()->GetMontageBuilder()->GetImageStack();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_FALSE(stack[1]->NeedsChecking());
    EXPECT_EQ(stack[2]->GetPlacement(), CMontageInputImage::Placement::Moved);
    // The reported step was (370, 190), the true one (250, 190). Ending within a pixel of the true
    // one shows that the match overruled the stage.
    const QPoint offset = stack[2]->GetPosition() - stack[0]->GetPosition();
    EXPECT_LE(std::abs(offset.x() - 250), 1);
    EXPECT_LE(std::abs(offset.y() - 190), 1);
    EXPECT_EQ(frame.GetMontageWnd()->GetMatchingReport(),
              QStringLiteral("Montage image 3 matches nothing near its stage position: it was moved to where it matches."));
}

TEST_F(LiveMontageTest, TheCaptureTimerRunsFromTheEndOfEachAdditionAndStopsAtTheFirstFailure)
{
    ScriptedPromptsGuard prompts;
    // The stage is moved by hand and reports no position, so each image is matched among all.
    frame.SetStagePosition([] { return std::optional<QPointF>(); });
    CMontageWnd::Settings settings = frame.GetMontageWnd()->GetSettings();
    // Set explicitly, so the test does not depend on an interval read from the profile.
    settings.captureInterval = 2000;
    frame.GetMontageWnd()->SetSettings(settings);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MONTAGE_CAPTURE_TIMER));
    EXPECT_TRUE(frame.IsCapturing());
    EXPECT_TRUE(frame.GetCaptureTimer().isActive());
    EXPECT_EQ(frame.GetCaptureTimer().interval(), 2000);
    EXPECT_TRUE(frame.GetAction(ID_MONTAGE_CAPTURE_TIMER)->isChecked());

    // Called directly in place of waiting two seconds for the timer.
    frame.AddCurrentImage(); // a tick
    // The interval runs from the end of the addition: the timer waits while the image is matched.
    EXPECT_FALSE(frame.GetCaptureTimer().isActive());
    frame.GetMontageWnd()->WaitForMatching();
    EXPECT_TRUE(frame.GetCaptureTimer().isActive());
    // The stage moved far away: the next image overlaps nothing and cannot be stitched.
    moveStage(camera.GetStagePosition() + QPointF(600, 600));
    // The failure is found by the matching and not by the call that adds the image, so the message
    // belongs to the wait below.
    prompts.expectMessage(QStringLiteral("matches no image"));
    frame.AddCurrentImage();
    // Capturing and a running timer are separate states: between additions both hold, during
    // matching just the first, and after a failure neither.
    EXPECT_TRUE(frame.IsCapturing()) << "until the matching has said";
    frame.GetMontageWnd()->WaitForMatching();
    EXPECT_FALSE(frame.IsCapturing());
    EXPECT_FALSE(frame.GetCaptureTimer().isActive());
    EXPECT_FALSE(frame.GetAction(ID_MONTAGE_CAPTURE_TIMER)->isChecked());
}

} // namespace

/*
 * Exercises the view's live video against a simulated camera, then the loading of image files and
 * the image caption. Freeze(0) starts the video and Freeze(1) stops it and grabs the current frame
 * into the working image. The camera holds its answers back, so a test decides with ReleaseAnswer
 * when a frame arrives and can look at the state before, between and after. The document double
 * records the calls it receives as text, which shows what the view asked of it.
 */
#include "view/ImageViewModel.h"

#include "TestEnvironment.h"
#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/util/RetCode.h"
#include "platform/ProfileStore.h"

#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The view with the simulated microscope's camera, whose answers wait until the test releases them.
class LiveImageTest : public ::testing::Test
{
protected:
    LiveImageTest()
        : camera(QStringLiteral("Simulated microscope"), QSize(160, 120), 256)
    {
        // Without this, frames would not wait for ReleaseAnswer, and the tests could not tell a
        // started video from one that has already delivered.
        camera.HoldAnswers(true);
        view.SetInputDevice(&camera);
    }

    // Declared before the view, which is given its address: members are destroyed in reverse
    // order, so the camera outlives the view.
    CSimulatedCamera camera;
    TestView view;
};

TEST_F(LiveImageTest, FreezePutsTheDeliveredFrameIntoTheWorkingImage)
{
    view.Freeze(0);
    ASSERT_EQ(view.IsLive(), 1);
    EXPECT_EQ(view.IsFrozen(), 0);
    // The image area already takes the size of the camera's frame, although no frame has arrived
    // yet.
    EXPECT_EQ(view.GetImageRect(), QRect(0, 0, 160, 120));
    EXPECT_EQ(view.GetDisplaySize(), QSize(160, 120));
    // The frame is an answer of its own: none arrives inside the call.
    EXPECT_FALSE(camera.GetLiveFrame());
    ASSERT_EQ(camera.PendingAnswers(), 1);

    const int repaints = view.repaints;
    ASSERT_TRUE(camera.ReleaseAnswer());
    ASSERT_TRUE(camera.GetLiveFrame());
    EXPECT_GT(view.repaints, repaints); // each live frame is painted

    // Copied before the freeze, so the comparison does not depend on what the camera does with its
    // live frame afterwards.
    const CImageInfo frame = *camera.GetLiveFrame();
    view.Freeze(1);
    EXPECT_EQ(view.IsLive(), 0);
    ASSERT_EQ(view.GetImage()->GetWidth(), 160);
    EXPECT_EQ(cv::norm(view.GetImage()->mat(), frame.mat(), cv::NORM_INF), 0.0);
    // The counter is static and runs on across tests, so the number is read after the grab instead
    // of being assumed.
    const long first = CImageInfo::m_nImageCounter;
    EXPECT_EQ(view.GetImage()->GetTitle(), QStringLiteral("IMG_%1").arg(first));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 160);
    EXPECT_TRUE(view.GetImage()->GetPictureTaken().isValid());

    // A second grab numbers on.
    view.Freeze(0);
    camera.ReleaseAnswer();
    view.Freeze(1);
    EXPECT_EQ(view.GetImage()->GetTitle(), QStringLiteral("IMG_%1").arg(first + 1));
}

TEST_F(LiveImageTest, AGrabWithoutAFrameKeepsTheWorkingImage)
{
    view.Freeze(0);
    view.Freeze(1); // the first frame has not arrived
    EXPECT_EQ(view.IsLive(), 0);
    // 768 is the width of the image a new TestView starts with; seeing it again means that the
    // grab replaced nothing.
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);

    view.Freeze(0);
    camera.ReleaseAnswer();
    // Here a live frame has arrived, but the grab itself fails, which is a different path from the
    // missing frame above.
    camera.FailNextGrab();
    view.Freeze(1);
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);

    // A failed live frame leaves nothing to freeze either.
    CSimulatedCamera other(QStringLiteral("Other"), QSize(32, 24), 64);
    other.HoldAnswers(true);
    view.SetInputDevice(&other);
    view.Freeze(0);
    // Has to be set before the release, since it decides the outcome of the answer that is
    // released next.
    other.FailNextAnswers(1);
    other.ReleaseAnswer();
    EXPECT_FALSE(other.GetLiveFrame());
    view.Freeze(1);
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);
}

TEST_F(LiveImageTest, AGrabPlacesTheScaleBarWhenItsSettingsAskForIt)
{
    view.Freeze(0);
    camera.ReleaseAnswer();
    view.Freeze(1);
    EXPECT_TRUE(view.doc.calls.filter(QStringLiteral("PlaceScaleBar")).isEmpty());

    // Automatic placement for the camera's 10x objective, at anchor 2.
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // The section carries the objective's name, so the setting applies to grabs made with that
    // objective.
    profile.writeInt(QStringLiteral("Ruler/10x"), QStringLiteral("AutoPlacement"), 1);
    profile.writeInt(QStringLiteral("Ruler/10x"), QStringLiteral("Anchor"), 2);
    view.Freeze(0);
    camera.ReleaseAnswer();
    view.Freeze(1);
    // The list holds exactly one entry: the first grab placed nothing and the second placed one
    // bar at anchor 2.
    EXPECT_EQ(view.doc.calls.filter(QStringLiteral("PlaceScaleBar")), QStringList{QStringLiteral("PlaceScaleBar 2")});
    // The store is a process-wide instance, so settings left behind could make grabs in later
    // tests place a bar.
    profile.removeSection(QStringLiteral("Ruler"));
}

TEST_F(LiveImageTest, NothingHappensWithoutAReadyDevice)
{
    // Two cases are covered: a device that is set but unavailable, and no device at all. Both make
    // Freeze(0) return 0 and leave the view frozen.
    camera.SetAvailable(false);
    EXPECT_EQ(view.Freeze(0), 0);
    EXPECT_EQ(camera.IsLive(), 0);
    view.SetInputDevice(nullptr);
    EXPECT_EQ(view.Freeze(0), 0);
    EXPECT_EQ(view.IsFrozen(), 1);
    view.OnLive();
    EXPECT_EQ(view.IsLive(), 0);
}

TEST_F(LiveImageTest, GoingLiveKeepsTheDevicesZoomForAnImageOfTheFramesWidthElseFits)
{
    camera.SetDisplayZoom(2.0, 10, 20);
    view.Freeze(0); // the working image (768) is not as wide as the frame (160): fit
    // The fitted frame covers 160 * 2.5 = 400 by 120 * 2.5 = 300 pixels; the device's zoom of 2.0
    // is passed over.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 2.5);

    camera.ReleaseAnswer();
    view.Freeze(1); // now the working image is the frame
    camera.SetDisplayZoom(3.0, 40, 30);
    // The working image is now 160 wide like the frame, so the zoom of 3.0 and the scroll origin
    // (40, 30) are taken from the device.
    view.Freeze(0);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 3.0);
    EXPECT_EQ(view.GetScrollX(), 40);
    EXPECT_EQ(view.GetScrollY(), 30);
}

TEST_F(LiveImageTest, GoingLiveRemovesTheMeasurementsOfTheFrame)
{
    view.doc.measures = 2;
    view.Freeze(0);
    EXPECT_TRUE(view.doc.calls.contains(QStringLiteral("RemoveMeasures 0")));
}

TEST_F(LiveImageTest, ProcessingAnEmptyWorkingImageGrabsFirst)
{
    view.Freeze(0);
    camera.ReleaseAnswer();
    *view.GetImage() = CImageInfo();
    // The video is still running with a frame delivered, so the empty image can be filled by a
    // grab before the pointer is returned.
    CImageInfo *image = view.GetImageForProcessing();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 160);
}

TEST_F(LiveImageTest, ObjectiveStepsStopAtTheEnds)
{
    ASSERT_EQ(camera.GetObjectiveIndex(), 1);
    view.PreviousObjective();
    EXPECT_EQ(camera.GetObjectiveIndex(), 0);
    view.PreviousObjective();
    EXPECT_EQ(camera.GetObjectiveIndex(), 0);
    // The popup list has one entry after two steps: moving from 1 to 0 was silent, and only the
    // step beyond the end reported.
    EXPECT_EQ(view.popups, QStringList{QStringLiteral("Lowest magnification already set")});
    // Starting at index 0, four steps reach index 4 and the fifth runs into the upper end.
    for (int i = 0; i < 5; ++i)
        view.NextObjective();
    EXPECT_EQ(camera.GetObjectiveIndex(), 4);
    EXPECT_EQ(view.popups.last(), QStringLiteral("Highest magnification already set"));
}

TEST_F(LiveImageTest, MonitorOffStopsTheVideoAndOnStartsItAgain)
{
    view.Freeze(0);
    const QUuid monitor(QStringLiteral("{02731015-4510-4526-99E6-E5A17EBD1AEA}"));
    // The last argument carries the monitor state: 0 stops the video, 1 resumes it.
    EXPECT_EQ(view.OnPowerMsgRcvd(0x8013, monitor, 0), 0);
    EXPECT_EQ(camera.IsLive(), 0);
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);
    view.OnPowerMsgRcvd(0x8013, monitor, 1);
    EXPECT_EQ(camera.IsLive(), 1);
}

TEST(ImageViewModelLoading, AFailedLoadKeepsTheImageAndItsMeasurements)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    view.doc.measures = 4;
    // Setting up the image may itself record calls; clearing them lets the empty list below prove
    // that the failed load never reached the document.
    view.doc.calls.clear();
    EXPECT_EQ(view.LoadImageFile(QDir(testenv::scratchDir()).filePath(QStringLiteral("missing.png"))), 0);
    EXPECT_EQ(view.GetImage()->GetWidth(), 64);
    EXPECT_EQ(view.doc.measures, 4);
    EXPECT_TRUE(view.doc.calls.isEmpty());
}

TEST(ImageViewModelLoading, ALoadedImageIsShownWhole)
{
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("loaded.png"));
    ASSERT_TRUE(positionImage(300, 200).SaveImage(path, 90, 1).IsSuccess());
    TestView view;
    view.doc.measures = 4;
    ASSERT_EQ(view.LoadImageFile(path), 1);
    EXPECT_EQ(view.GetImage()->GetWidth(), 300);
    EXPECT_EQ(view.GetImage()->GetMagnification(), QStringLiteral("N/A"));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 300);
    // The width limits the fit: 300 * 4/3 = 400, while the height reaches only about 267.
    EXPECT_DOUBLE_EQ(view.GetZoom(), 4.0 / 3.0);
    EXPECT_EQ(view.doc.measures, 0);
    EXPECT_TRUE(view.doc.calls.contains(QStringLiteral("EndCurrentMeasure")));
}

TEST(ImageViewModelCaption, TitleOrDevice)
{
    TestView view;
    // Trailing blanks and tabs are cut from the caption.
    view.GetImage()->SetTitle(QStringLiteral("IMG_7  \t"));
    EXPECT_EQ(view.GetImageCaption(), QStringLiteral("IMG_7"));
    view.GetImage()->SetTitle(QString());
    view.GetImage()->SetDeviceName(QStringLiteral("Simulated microscope"));
    // The device name is used only once the title is empty; with both empty the caption is empty
    // too.
    EXPECT_EQ(view.GetImageCaption(), QStringLiteral("Captured from Simulated microscope"));
    view.GetImage()->SetDeviceName(QString());
    EXPECT_EQ(view.GetImageCaption(), QString());
    EXPECT_EQ(view.IsImageFromCurrentDevice(), 1);
}

} // namespace

#include "libs/devices/SimulatedCamera.h"

#include "libs/devices/SimulatedMicroscope.h"

#include "libs/imaging/ImageInfo.h"

#include <QSignalSpy>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

// A small camera over a small specimen, quick to make.
class SimulatedCameraTest : public ::testing::Test
{
protected:
    SimulatedCameraTest()
        : camera(QStringLiteral("Simulated microscope"), QSize(64, 48), 256, 3)
    {
    }

    CSimulatedCamera camera;
};

TEST_F(SimulatedCameraTest, LiveFramesArriveFromTheEventLoopNeverInsideTheCall)
{
    camera.SetFrameInterval(1);
    QSignalSpy delivered(&camera, &CVideoInputUnit::liveFrameDelivered);
    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1), 1);
    EXPECT_EQ(camera.IsLive(), 1);
    EXPECT_FALSE(camera.GetLiveFrame());
    EXPECT_EQ(delivered.count(), 0);
    ASSERT_TRUE(delivered.wait(5000));
    ASSERT_TRUE(camera.GetLiveFrame());
    EXPECT_EQ(camera.GetLiveFrame()->GetWidth(), 64);
    EXPECT_EQ(camera.GetLiveFrame()->GetHeight(), 48);
    // Live video goes on: the next frame is asked for.
    EXPECT_EQ(camera.PendingAnswers(), 1);
}

TEST_F(SimulatedCameraTest, HeldAnswersWaitUntilReleased)
{
    camera.HoldAnswers(true);
    camera.SetFrameInterval(1);
    QSignalSpy delivered(&camera, &CVideoInputUnit::liveFrameDelivered);
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    EXPECT_FALSE(delivered.wait(50)); // nothing arrives while held
    EXPECT_EQ(camera.PendingAnswers(), 1);
    ASSERT_TRUE(camera.ReleaseAnswer());
    EXPECT_EQ(delivered.count(), 1);
    ASSERT_TRUE(camera.GetLiveFrame());
    EXPECT_EQ(camera.PendingAnswers(), 1);

    // Releasing the hold lets the waiting answer go through the event loop.
    camera.HoldAnswers(false);
    EXPECT_TRUE(delivered.wait(5000));
}

TEST_F(SimulatedCameraTest, InjectedFailures)
{
    camera.HoldAnswers(true);
    QSignalSpy failed(&camera, &CVideoInputUnit::liveFrameFailed);
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    camera.FailNextAnswers(1);
    ASSERT_TRUE(camera.ReleaseAnswer());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(camera.GetLiveFrame());
    ASSERT_TRUE(camera.ReleaseAnswer());
    ASSERT_TRUE(camera.GetLiveFrame());

    camera.FailNextGrab();
    CImageInfo image;
    EXPECT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &image, 0, 1), 0);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(camera.IsLive(), 0);

    camera.SetAvailable(false);
    EXPECT_EQ(camera.IsAvailable(), 0);
    EXPECT_EQ(camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1), 0);
    EXPECT_EQ(camera.IsLive(), 0);
}

TEST_F(SimulatedCameraTest, FreezeCopiesTheNewestFrameAndStopsTheVideo)
{
    camera.HoldAnswers(true);
    CImageInfo image;
    EXPECT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &image, 0, 1), 0); // not live: nothing to freeze
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    camera.ReleaseAnswer();
    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &image, 0, 1), 1);
    EXPECT_EQ(camera.IsLive(), 0);
    EXPECT_EQ(camera.PendingAnswers(), 0);
    EXPECT_FALSE(camera.ReleaseAnswer());
    EXPECT_EQ(cv::norm(image.mat(), camera.GetLiveFrame()->mat(), cv::NORM_INF), 0.0);
    EXPECT_NE(image.GetImageID(), camera.GetLiveFrame()->GetImageID());
}

TEST_F(SimulatedCameraTest, FramesAreCalibratedByTheObjective)
{
    EXPECT_EQ(camera.GetObjectiveCount(), 5);
    EXPECT_EQ(camera.GetObjectiveIndex(), 1);
    EXPECT_EQ(camera.SelectObjective(5), 0);
    EXPECT_EQ(camera.SelectObjective(-1), 0);
    ASSERT_EQ(camera.SelectObjective(3), 1);
    const CImageInfo frame = camera.RenderField();
    EXPECT_EQ(frame.GetMagnification(), QStringLiteral("50x"));
    EXPECT_EQ(frame.GetDeviceName(), QStringLiteral("Simulated microscope"));
    EXPECT_EQ(frame.GetUnit(), QStringLiteral("µm"));
    EXPECT_DOUBLE_EQ(frame.GetPixelSize(), CSimulatedCamera::SensorPixelSize / 50.0);
}

TEST_F(SimulatedCameraTest, MovingTheStageMovesTheField)
{
    camera.SelectObjective(4);
    const cv::Mat before = camera.RenderField().mat().clone();
    // Five frame pixels to the right.
    camera.SetStagePosition(camera.GetStagePosition() + QPointF(5 * camera.GetPixelSize(), 0.0));
    const cv::Mat after = camera.RenderField().mat();
    cv::Mat difference;
    cv::absdiff(before(cv::Rect(5, 0, 59, 48)), after(cv::Rect(0, 0, 59, 48)), difference);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    EXPECT_LE(largest, 3.0);
    EXPECT_GT(cv::norm(before, after, cv::NORM_INF), 3.0);
}

TEST_F(SimulatedCameraTest, FocusErrorBlursTheField)
{
    camera.SelectObjective(2);
    const auto sharpness = [](const cv::Mat &image) {
        cv::Mat grey, laplacian;
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        cv::Laplacian(grey, laplacian, CV_64F);
        cv::Scalar mean, deviation;
        cv::meanStdDev(laplacian, mean, deviation);
        return deviation[0];
    };
    const double sharp = sharpness(camera.RenderField().mat());
    camera.SetFocusError(4.0);
    EXPECT_LT(sharpness(camera.RenderField().mat()), sharp / 2.0);
}

// A tilted specimen: sharp where the focus error is nil, and towards an edge as blurred as a level
// specimen at the error there.
TEST_F(SimulatedCameraTest, ATiltedSpecimenIsSharpOnlyInABand)
{
    CSimulatedCamera wide(QStringLiteral("Simulated microscope"), QSize(320, 48), 256, 3);
    const double micrometres = wide.GetPixelSize(); // 0.645 at 10x
    const cv::Mat sharp = wide.RenderField().mat().clone();
    // 0.05 µm of error per µm to the right: column 10 lies 150 pixels, 96.75 µm, left of the centre,
    // so its error is -4.84 µm (a blur of 3.87 pixels).
    wide.SetFocusTilt(0.05);
    const cv::Mat tilted = wide.RenderField().mat().clone();
    wide.SetFocusTilt(0.0);
    wide.SetFocusError(-0.05 * 150 * micrometres);
    const cv::Mat level = wide.RenderField().mat().clone();

    const auto difference = [](const cv::Mat &a, const cv::Mat &b, int x0, int x1) {
        cv::Mat d;
        cv::absdiff(a.colRange(x0, x1), b.colRange(x0, x1), d);
        const cv::Scalar mean = cv::mean(d);
        return (mean[0] + mean[1] + mean[2]) / 3.0;
    };
    EXPECT_LT(difference(tilted, sharp, 155, 165), 0.5) << "in focus at the centre";
    EXPECT_LT(difference(tilted, level, 5, 15), 1.5) << "blurred as the error there";
    EXPECT_GT(difference(tilted, sharp, 5, 15), 5.0);
}

// A frame tells where the stage stood when it was taken, also once the stage has moved on.
TEST_F(SimulatedCameraTest, AFrameKnowsWhereTheStageStoodForIt)
{
    QPointF where;
    EXPECT_FALSE(camera.GetFrameStagePosition(where)) << "no frame yet";
    camera.HoldAnswers(true);
    camera.SetStagePosition(QPointF(120, 80));
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    ASSERT_TRUE(camera.ReleaseAnswer());
    camera.SetStagePosition(QPointF(500, 80));
    ASSERT_TRUE(camera.GetFrameStagePosition(where));
    EXPECT_EQ(where, QPointF(120, 80));
    CImageInfo frozen;
    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &frozen, 0, 1), 1);
    ASSERT_TRUE(camera.GetFrameStagePosition(where));
    EXPECT_EQ(where, QPointF(120, 80));
}

TEST(SimulatedMicroscope, HasTheSimulatedCamera)
{
    CSimulatedMicroscope microscope;
    auto *camera = dynamic_cast<CSimulatedCamera *>(microscope.GetVideoInputUnit());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetName(), microscope.GetName());
    EXPECT_EQ(camera->GetFrameSize(), QSize(1280, 960));
}

TEST(SimulatedCameraSpecimen, TheSameSeedGivesTheSameSpecimen)
{
    const cv::Mat first = CSimulatedCamera::MakeSpecimen(128, 7);
    EXPECT_EQ(first.size(), cv::Size(128, 128));
    EXPECT_EQ(cv::norm(first, CSimulatedCamera::MakeSpecimen(128, 7), cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(first, CSimulatedCamera::MakeSpecimen(128, 8), cv::NORM_INF), 0.0);
    // Grains of different tones with dark boundaries: not flat.
    double darkest = 0, lightest = 0;
    cv::Mat grey;
    cv::cvtColor(first, grey, cv::COLOR_BGR2GRAY);
    cv::minMaxLoc(grey, &darkest, &lightest);
    EXPECT_LT(darkest, 80.0);
    EXPECT_GT(lightest, 130.0);
}

} // namespace

#include "libs/devices/SimulatedCamera.h"

#include "libs/devices/SimulatedMicroscope.h"
#include "libs/devices/SimulatedSample.h"

#include "libs/imaging/ImageInfo.h"

#include <QSignalSpy>

#include <memory>
#include <vector>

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

// Frames are rendered only while some window shows them. While the one window that spoke is hidden
// the frame stays due and nothing is rendered; a freeze meanwhile takes the field where the stage
// stands then; a second window that shows the frames brings them back; once the windows that spoke
// are gone, frames are wanted again.
TEST_F(SimulatedCameraTest, FramesAreRenderedOnlyWhileAWindowShowsThem)
{
    camera.SpecimenPixels();
    camera.SetFrameInterval(1);
    QSignalSpy delivered(&camera, &CVideoInputUnit::liveFrameDelivered);
    auto hidden = std::make_unique<QObject>();
    auto shown = std::make_unique<QObject>();
    EXPECT_TRUE(camera.IsShown()) << "no window has spoken";
    camera.SetShownBy(hidden.get(), false);
    EXPECT_FALSE(camera.IsShown());

    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1), 1);
    EXPECT_FALSE(delivered.wait(200)) << "nobody sees the frames";
    EXPECT_EQ(camera.PendingAnswers(), 1) << "the frame stays due";
    EXPECT_FALSE(camera.GetLiveFrame());

    camera.SetStagePosition(camera.GetStagePosition() + QPointF(7 * camera.GetPixelSize(), 0.0));
    CImageInfo frozen;
    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &frozen, 0, 1), 1);
    EXPECT_EQ(cv::norm(frozen.mat(), camera.RenderField().mat(), cv::NORM_INF), 0.0);
    EXPECT_EQ(delivered.count(), 0);

    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1), 1);
    camera.SetShownBy(shown.get(), true);
    EXPECT_TRUE(camera.IsShown());
    ASSERT_TRUE(delivered.wait(5000)) << "a window shows the frames";

    shown.reset();
    EXPECT_FALSE(camera.IsShown()) << "the window that showed them is gone";
    hidden.reset();
    EXPECT_TRUE(camera.IsShown()) << "no window that spoke is left";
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

// Exposures are numbered as they start and a frame carries its number: a mark taken once the stage
// has stopped tells a frame exposed after it from the newest one delivered before. A camera whose
// frames nobody shows exposes one for the freeze itself; a frozen one brings none.
TEST_F(SimulatedCameraTest, AFrameCarriesItsExposureSoThatOneExposedAfterAMarkIsKnown)
{
    camera.HoldAnswers(true);
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    EXPECT_EQ(camera.GetExposureCount(), 0u);
    EXPECT_FALSE(camera.HasFrameExposedAfter(0)) << "no frame yet";
    ASSERT_TRUE(camera.ReleaseAnswer());
    const quint64 mark = camera.GetExposureCount();
    EXPECT_EQ(mark, 1u);
    EXPECT_TRUE(camera.HasFrameExposedAfter(0));
    EXPECT_FALSE(camera.HasFrameExposedAfter(mark)) << "exposed before the mark";
    ASSERT_TRUE(camera.ReleaseAnswer());
    EXPECT_TRUE(camera.HasFrameExposedAfter(mark));

    const QObject window;
    camera.SetShownBy(&window, false);
    const quint64 unseen = camera.GetExposureCount();
    EXPECT_TRUE(camera.HasFrameExposedAfter(unseen));
    CImageInfo frozen;
    ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabFreeze, &frozen, 0, 1), 1);
    EXPECT_EQ(camera.GetExposureCount(), unseen + 1) << "the freeze exposed the field";
    EXPECT_FALSE(camera.HasFrameExposedAfter(0)) << "frozen";
}

// Live video draws each frame into the buffer of an earlier frame that nothing holds any more, and
// never into one that a frame or a copy still holds. Frame 1 is still shown while frame 2 is drawn,
// so frame 3 takes frame 1's buffer; a holder of frame 3's pixels keeps them as they were.
TEST_F(SimulatedCameraTest, LiveVideoReusesOnlyTheBuffersOfFramesNoLongerHeld)
{
    camera.HoldAnswers(true);
    camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    std::vector<const uchar *> buffers;
    const auto next = [&] {
        camera.SetStagePosition(camera.GetStagePosition() + QPointF(3.0, 1.0));
        EXPECT_TRUE(camera.ReleaseAnswer());
        buffers.push_back(camera.GetLiveFrame()->mat().data);
    };
    next();
    next();
    EXPECT_NE(buffers[1], buffers[0]);
    next();
    EXPECT_EQ(buffers[2], buffers[0]);
    const cv::Mat held = camera.GetLiveFrame()->mat();
    const cv::Mat asDelivered = held.clone();
    next();
    EXPECT_EQ(buffers[3], buffers[1]);
    next();
    next();
    EXPECT_NE(buffers[4], held.data);
    EXPECT_NE(buffers[5], held.data);
    EXPECT_EQ(cv::norm(held, asDelivered, cv::NORM_INF), 0.0);
    // Each frame is the field where the stage stood, as a frame drawn into a new buffer shows it.
    EXPECT_EQ(cv::norm(camera.GetLiveFrame()->mat(), camera.RenderField().mat(), cv::NORM_INF), 0.0);
}

// Rendering into a buffer: a free one of the frame's size is drawn over and gives what a new buffer
// gets; a shared one, or one of another size, is left as it is and a new buffer is made.
TEST(SimulatedCameraFrames, ARenderDrawsOverOnlyAFreeBufferOfItsSize)
{
    const simulatedsample::Specimen specimen(512, 9, simulatedsample::makeArea);
    CSimulatedCamera::FieldParameters field;
    field.width = 96;
    field.height = 64;
    field.centreX = 200.5;
    field.centreY = 180.25;
    field.scale = 1.3;
    cv::Mat frame;
    CSimulatedCamera::RenderPixels(specimen, field, frame);
    ASSERT_EQ(frame.size(), cv::Size(96, 64));
    const uchar *buffer = frame.data;

    const struct
    {
        const char *name;
        double blur;
        bool darkfield;
        double brightness;
    } cases[] = {{"sharp", 0.0, false, 1.0}, {"blurred", 2.5, false, 0.7}, {"dark-field", 0.0, true, 1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        field.centreX += 11.0;
        field.blurSigma = c.blur;
        field.darkfield = c.darkfield;
        field.brightness = c.brightness;
        CSimulatedCamera::RenderPixels(specimen, field, frame);
        EXPECT_EQ(frame.data, buffer);
        EXPECT_EQ(cv::norm(frame, CSimulatedCamera::RenderPixels(specimen, field), cv::NORM_INF), 0.0);
    }

    const cv::Mat held = frame;
    const cv::Mat asHeld = held.clone();
    field.centreX += 40.0;
    CSimulatedCamera::RenderPixels(specimen, field, frame);
    EXPECT_NE(frame.data, held.data);
    EXPECT_EQ(cv::norm(held, asHeld, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(frame, CSimulatedCamera::RenderPixels(specimen, field), cv::NORM_INF), 0.0);

    cv::Mat small = CImageInfo::CreatePixels(32, 32);
    CSimulatedCamera::RenderPixels(specimen, field, small);
    EXPECT_EQ(small.size(), cv::Size(96, 64));
    EXPECT_EQ(small.step[0], std::size_t(CImageInfo::StrideForWidth(96)));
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

// The specimen is made where it is looked at, tile by tile: an area makes the tiles under it and no
// others, an area over an edge the tiles on the other side too; the pixels are those of the whole
// specimen made at once, and an area made over the edge is the repeated specimen there.
TEST(SimulatedCameraSpecimen, IsMadeTileByTileWhereItIsLookedAt)
{
    constexpr int Side = 1024;
    const cv::Mat whole = simulatedsample::makeArea(Side, 9, cv::Rect(0, 0, Side, Side));
    simulatedsample::Specimen specimen(Side, 9, simulatedsample::makeArea);
    const int tile = simulatedsample::Specimen::TileSide;
    ASSERT_EQ(specimen.tileCount(), (Side / tile) * (Side / tile));
    EXPECT_EQ(specimen.madeTiles(), 0);

    const cv::Rect inside(tile + 10, 20, tile, tile / 2); // columns 1 and 2 of row 0
    const cv::Mat &pixels = specimen.pixels(inside);
    EXPECT_EQ(specimen.madeTiles(), 2);
    EXPECT_EQ(cv::norm(pixels(inside), whole(inside), cv::NORM_INF), 0.0);

    const cv::Rect overEdge(Side - 24, Side - 30, 100, 50); // the last row, last and first columns, and row 0
    specimen.pixels(overEdge);
    EXPECT_EQ(specimen.madeTiles(), 2 + 4) << "the four corner tiles";
    const cv::Rect corner(Side - 24, Side - 30, 24, 30);
    EXPECT_EQ(cv::norm(specimen.pixels(corner)(corner), whole(corner), cv::NORM_INF), 0.0);

    // Made over the edge in one piece: the specimen's four corners joined.
    const cv::Mat joined = simulatedsample::makeArea(Side, 9, overEdge);
    cv::Mat expected(50, 100, CV_8UC3);
    whole(cv::Rect(Side - 24, Side - 30, 24, 30)).copyTo(expected(cv::Rect(0, 0, 24, 30)));
    whole(cv::Rect(0, Side - 30, 76, 30)).copyTo(expected(cv::Rect(24, 0, 76, 30)));
    whole(cv::Rect(Side - 24, 0, 24, 20)).copyTo(expected(cv::Rect(0, 30, 24, 20)));
    whole(cv::Rect(0, 0, 76, 20)).copyTo(expected(cv::Rect(24, 30, 76, 20)));
    EXPECT_EQ(cv::norm(joined, expected, cv::NORM_INF), 0.0);

    EXPECT_EQ(cv::norm(specimen.whole(), whole, cv::NORM_INF), 0.0);
    EXPECT_EQ(specimen.madeTiles(), specimen.tileCount());
}

// A frame rendered from a specimen made only where it looks is the frame of the specimen made whole:
// in the middle, over the edges (where it repeats), at a coarse and a fine scale, blurred, tilted.
TEST(SimulatedCameraSpecimen, AFrameOfAPartlyMadeSpecimenIsTheFrameOfTheWholeOne)
{
    constexpr int Side = 1024;
    const simulatedsample::Specimen whole(Side, 5, simulatedsample::makeArea);
    whole.whole();
    const struct
    {
        const char *name;
        double centreX, centreY, scale, blur, slope;
    } cases[] = {
        {"middle", 512.3, 500.7, 1.0, 0.0, 0.0},
        {"over the top-left corner", 10.5, 3.25, 2.5, 0.0, 0.0},
        {"over the right edge, far beyond the first copy", 3 * Side + 1015.0, -700.0, 0.8, 2.0, 0.0},
        {"tilted", 300.0, 800.0, 1.6, 0.0, 0.05},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSimulatedCamera::FieldParameters field;
        field.width = 160;
        field.height = 120;
        field.centreX = c.centreX;
        field.centreY = c.centreY;
        field.scale = c.scale;
        field.blurSigma = c.blur;
        field.focusError = 3.0;
        field.focusSlope = c.slope;
        const simulatedsample::Specimen lazy(Side, 5, simulatedsample::makeArea);
        const cv::Mat frame = CSimulatedCamera::RenderPixels(lazy, field);
        EXPECT_LT(lazy.madeTiles(), lazy.tileCount());
        EXPECT_EQ(cv::norm(frame, CSimulatedCamera::RenderPixels(whole, field), cv::NORM_INF), 0.0);
    }
}

// A sharp frame is OpenCV's bilinear warp of the whole specimen with the border wrapped, pixel for
// pixel: near the middle, across the specimen's edges and corners, far beyond its first copy, and a
// frame wider than several copies, over blocks of uneven size.
TEST(SimulatedCameraSpecimen, ASharpFrameIsTheWrappedWarpOfTheWholeSpecimen)
{
    const struct
    {
        const char *name;
        int side, width, height;
        double centreX, centreY, scale;
    } cases[] = {
        {"middle, the bench's objective", 1024, 640, 480, 512.0, 512.0, 0.645 / 0.5},
        {"over the top-left corner, reduced", 1024, 333, 250, 20.5, 7.25, 2.5},
        {"over the bottom-right corner, enlarged", 1024, 517, 389, 1010.0, 1020.0, 0.3125},
        {"far beyond the first copy", 1024, 300, 200, 5 * 1024 + 1000.5, -3 * 1024 - 12.25, 0.75},
        {"wider than four copies, an uneven side", 300, 1100, 700, 150.0, 149.5, 1.25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const simulatedsample::Specimen specimen(c.side, 7, simulatedsample::makeArea);
        const cv::Mat whole = specimen.whole().clone();
        CSimulatedCamera::FieldParameters field;
        field.width = c.width;
        field.height = c.height;
        field.centreX = c.centreX;
        field.centreY = c.centreY;
        field.scale = c.scale;
        const cv::Mat frame = CSimulatedCamera::RenderPixels(specimen, field);
        cv::Mat expected;
        const cv::Matx23d toSpecimen(c.scale, 0.0, c.centreX - c.scale * c.width / 2.0, 0.0, c.scale,
                                     c.centreY - c.scale * c.height / 2.0);
        cv::warpAffine(whole, expected, toSpecimen, cv::Size(c.width, c.height),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);
        ASSERT_EQ(frame.size(), expected.size());
        EXPECT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0.0);
    }
}

// A camera over the default 4096-pixel specimen makes only what its frames show.
TEST(SimulatedCameraSpecimen, ACameraMakesOnlyThePartItsFramesShow)
{
    CSimulatedCamera camera(QStringLiteral("Lazy"), QSize(320, 240), 4096, 31);
    const std::shared_ptr<const simulatedsample::Specimen> specimen = camera.SpecimenPixels();
    const int atStart = specimen->madeTiles();
    EXPECT_GT(atStart, 0);
    const CImageInfo frame = camera.RenderField();
    EXPECT_FALSE(frame.IsEmpty());
    EXPECT_LE(specimen->madeTiles(), specimen->tileCount() / 16) << "a frame shows a small part of the specimen";
}

} // namespace

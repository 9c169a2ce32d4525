/*
 * Checks a simulated microscope that runs on a clock the tests advance by hand, so that moves,
 * jogs and focus drives can be looked at half-way without waiting. Requests leave their answers in
 * a held queue: a test looks at the state before, releases the answers, then compares the messages
 * its listener got and the state after. Stage motion follows the clock, while a change of
 * objective shows once its answer is released. The last test stands apart: it drives a camera
 * alone, with a worker thread and a specimen maker it can hold back.
 */
#include "libs/devices/SimulatedMicroscope.h"

#include "libs/devices/SimulatedAutofocus.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedSample.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "ScriptedPromptsGuard.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

namespace dm = devicemessages;

// A window that records the device messages it gets, with their wParam.
class MicroscopeListener : public platform::MessageTarget
{
public:
    // Messages are kept in the order they arrive, so a test can compare the whole list at once.
    // The wParam holds the outcome the tests look for: 1 for done, 0 for failed.
    qint64 handleMessage(const platform::Message &message) override
    {
        received << qMakePair(message.id, message.wParam.toInteger());
        return 0;
    }
    QList<QPair<platform::MessageId, qint64>> received;
};

using Received = QList<QPair<platform::MessageId, qint64>>;

// A small microscope (320 x 240 camera, 1024-pixel specimen) on a clock the test steps by hand, its
// answers held until the test releases them.
class SimulatedMicroscopeTest : public ::testing::Test
{
protected:
    SimulatedMicroscopeTest()
        : microscope(QSize(320, 240), 1024)
    {
        // The lambda reads the member through this, so a test moves the microscope's time on just
        // by adding to clock.
        microscope.SetClock([this] { return clock; });
        microscope.Answers().hold(true);
    }

    // Releases every waiting answer and lets the listener have them.
    Received releaseAll()
    {
        // Letting the answers go is not enough for the listener to have them: the message hub must
        // also run before the list is read. The list is emptied afterwards, so the next call
        // returns the messages since this one and a test can compare against an exact list.
        microscope.Answers().releaseAll();
        platform::MessageHub::instance().runUntilIdle(100);
        Received received = listener.received;
        listener.received.clear();
        return received;
    }
    CSimulatedStage::Position here() const
    {
        // The position is read at the present value of clock, so two calls with a step of the
        // clock between them show how far the stage has gone.
        CSimulatedStage::Position position;
        microscope.ReadPosition(position.x, position.y, position.z);
        return position;
    }
    void initialise()
    {
        // Brings the device to the ready state. The result of SpecimenPixels is dropped: the call
        // stands here for its effect, ahead of the check that the device is ready. A failed ASSERT
        // leaves this helper alone and not the test that called it, so a test may go on with a
        // device that is not ready.
        microscope.InitDevice(listener.handle());
        ASSERT_EQ(releaseAll(), (Received{{dm::DeviceInitialized, 1}}));
        microscope.GetCamera()->SpecimenPixels();
        ASSERT_TRUE(microscope.IsReady());
    }

    // The clock and the listener are declared before the microscope, so they exist before it is
    // built and are destroyed after it. The clock function and the window handle the microscope
    // was given stay valid for its whole life.
    qint64 clock = 0;
    MicroscopeListener listener;
    CSimulatedMicroscope microscope;
};

// The offsets 3 and 4 mm make a path of 5 mm, which takes 500 ms at 10 mm/s; 250 ms is therefore
// half the way, 1.5 mm in x. The clock is not advanced again before the release, yet the stage
// then stands exactly on its target: releasing the answer ends the move.
TEST_F(SimulatedMicroscopeTest, AMoveAnswersWhenTheStageHasArrivedAndIsBusyMeanwhile)
{
    const CSimulatedStage::Position start = here();
    microscope.Stage().SetMoveSpeed(10.0);
    microscope.MoveTo(listener.handle(), start.x + 3.0, start.y + 4.0);
    EXPECT_EQ(microscope.Answers().pendingMessages(), QList<quint32>{dm::StageMoveEnded});
    EXPECT_TRUE(microscope.IsBusy());
    clock += 250;
    EXPECT_NEAR(here().x, start.x + 1.5, 1e-9) << "half-way after half the time";
    EXPECT_EQ(releaseAll(), (Received{{dm::StageMoveEnded, 1}}));
    EXPECT_FALSE(microscope.IsBusy());
    EXPECT_DOUBLE_EQ(here().x, start.x + 3.0);
    EXPECT_DOUBLE_EQ(here().y, start.y + 4.0);
    EXPECT_TRUE(microscope.GetStatusText().isEmpty());
}

// Three moves run one after the other, each from where the one before ended. They show that a
// failure is told by a 0 in the answer and a status text, and that the next successful move clears
// the text.
TEST_F(SimulatedMicroscopeTest, MovesThatFailSayTheyFailed)
{
    const CSimulatedStage::Position start = here();
    microscope.Stage().SetMoveSpeed(10.0);

    // An injected failure stops the stage where it is.
    microscope.FailNextMove();
    // At 10 mm/s the stage has gone 4 of the 10 mm after 400 ms, and there the failed move leaves
    // it when its answer is released.
    microscope.MoveTo(listener.handle(), start.x + 10.0, start.y);
    clock += 400;
    EXPECT_EQ(releaseAll(), (Received{{dm::StageMoveEnded, 0}}));
    EXPECT_NEAR(here().x, start.x + 4.0, 1e-9);
    EXPECT_FALSE(microscope.GetStatusText().isEmpty());

    // The next move is sound again.
    microscope.MoveTo(listener.handle(), start.x, start.y);
    clock += 10000;
    EXPECT_EQ(releaseAll(), (Received{{dm::StageMoveEnded, 1}}));
    EXPECT_TRUE(microscope.GetStatusText().isEmpty());

    // Beyond the travel the stage stops at its end.
    microscope.MoveTo(listener.handle(), 500.0, start.y);
    clock += 100000;
    // The answer is 0 although the stage did move: a target of 500 mm cannot be reached, so the
    // move counts as failed even though it ends at a known place, the maximum of the x travel.
    EXPECT_EQ(releaseAll(), (Received{{dm::StageMoveEnded, 0}}));
    EXPECT_DOUBLE_EQ(here().x, microscope.Stage().GetTravelX().maximum);
}

// The device is made ready first, so that the silence alone can make IsReady false. The objective
// stays at 1 because a change of turret takes place with its answer, and no answer comes.
TEST_F(SimulatedMicroscopeTest, ASilentDeviceAnswersNothingAndIsNotReady)
{
    initialise();
    microscope.Answers().setSilent(true);
    EXPECT_FALSE(microscope.IsReady());
    microscope.ClaimDevice(listener.handle());
    microscope.SetObjective(listener.handle(), 3);
    microscope.MoveTo(listener.handle(), 1.0, 1.0);
    EXPECT_TRUE(releaseAll().isEmpty());
    EXPECT_EQ(microscope.GetCurrentObjective(), 1);
}

// Each request is followed by releaseAll before the new state is read. Reading earlier shows the
// old state, as the check right after the first SetObjective does.
TEST_F(SimulatedMicroscopeTest, TurretZoomOperationsAndCalibrationChangeWhenTheyAnswer)
{
    initialise();
    microscope.SetObjective(listener.handle(), 3);
    EXPECT_EQ(microscope.GetCurrentObjective(), 1) << "the turret is still turning";
    EXPECT_TRUE(microscope.IsBusy());
    EXPECT_EQ(releaseAll(), (Received{{dm::ObjectiveChanged, 1}}));
    EXPECT_EQ(microscope.GetCurrentObjective(), 3);
    // An index that is no objective leaves the one in place, and still answers.
    microscope.SetObjective(listener.handle(), 1000);
    EXPECT_EQ(releaseAll(), (Received{{dm::ObjectiveChanged, 1}}));
    EXPECT_EQ(microscope.GetCurrentObjective(), 3);

    microscope.SetZoomPosition(listener.handle(), 1);
    EXPECT_EQ(releaseAll(), (Received{{dm::ZoomPositionChanged, 1}}));
    EXPECT_EQ(microscope.GetCurrentZoomPosition(), 1);

    microscope.RunOperation(listener.handle(), CSimulatedMicroscope::Darkfield);
    // 1017 is no operation of this device. Its answer comes second, in the order of the requests,
    // and carries 0, and the dark-field set just before stays in force.
    microscope.RunOperation(listener.handle(), 1017);
    EXPECT_EQ(releaseAll(), (Received{{dm::OperationEnded, 1}, {dm::OperationEnded, 0}}));
    EXPECT_EQ(microscope.GetCurrentOperation(), CSimulatedMicroscope::Darkfield);

    // Calibrating the objective in place stores its true length per pixel: 6.45 µm / 50.
    ASSERT_TRUE(microscope.StoreObjectiveCalibration(0.2, QStringLiteral("µm")));
    // The 0.2 stored before is deliberately not the true value, so the 0.129 read back (6.45 / 50)
    // can come from the calibration alone.
    microscope.CalibrateObjective(listener.handle());
    EXPECT_EQ(releaseAll(), (Received{{dm::ObjectiveCalibrated, 1}}));
    EXPECT_DOUBLE_EQ(microscope.GetObjectiveInfo(3).calibration, 6.45 / 50.0);
}

// A jog is switched on by Jog and steered by SetJogDirection, and both act at the clock's present
// time without waiting for an answer to be released. Distances are speed times elapsed seconds, so
// they are worked from JogSpeed and FocusSpeed instead of fixed numbers.
TEST_F(SimulatedMicroscopeTest, JogAndFocusDriveGoWhereTheKeysSay)
{
    const CSimulatedStage::Position start = here();
    microscope.SetJogDirection(1, -1);
    microscope.Jog(listener.handle(), 1, 1);
    clock += 500;
    // Half a second of travel along one axis. The direction (1, -1) adds it to x and takes it from
    // y.
    const double jogged = 0.5 * microscope.JogSpeed();
    EXPECT_NEAR(here().x, start.x + jogged, 1e-9);
    EXPECT_NEAR(here().y, start.y - jogged, 1e-9);
    EXPECT_TRUE(microscope.IsBusy());
    // A key let go turns the jog at once.
    microscope.SetJogDirection(1, 0);
    // With the y direction at 0 the second half second moves x alone: x has then gone twice the
    // distance, and y still stands at one.
    clock += 500;
    EXPECT_NEAR(here().x, start.x + 2 * jogged, 1e-9);
    EXPECT_NEAR(here().y, start.y - jogged, 1e-9);
    microscope.Jog(listener.handle(), 0, 0);
    clock += 500;
    EXPECT_NEAR(here().x, start.x + 2 * jogged, 1e-9);
    EXPECT_FALSE(microscope.IsBusy());
    // Two answers, one for the Jog call that started the motion and one for the call that stopped
    // it. The change of direction in between adds none.
    EXPECT_EQ(releaseAll(), (Received{{dm::JogChanged, 1}, {dm::JogChanged, 1}}));

    microscope.SetFocusDirection(-1);
    microscope.DriveFocus(listener.handle(), 1);
    clock += 1000;
    EXPECT_TRUE(microscope.Answers().pendingMessages().isEmpty()) << "starting the focus drive is not answered";
    microscope.DriveFocus(listener.handle(), 0);
    clock += 1000;
    // The drive ran for one second before it was stopped, so z has fallen by FocusSpeed times 1.
    // The further second on the clock must add nothing.
    EXPECT_NEAR(here().z, start.z - microscope.FocusSpeed(), 1e-9);
    EXPECT_EQ(releaseAll(), (Received{{dm::FocusDriveStopped, 1}}));
}

// Autofocus from several distances ends within one fine focus step of the specimen's surface, or,
// with the surface beyond the search range or no light, reports that it found nothing and leaves
// the focus where it was.
TEST_F(SimulatedMicroscopeTest, AutofocusEndsWithinOneFocusStepOfTheTrueFocus)
{
    initialise();
    struct Case
    {
        double offset; // mm from the surface
        bool lamp;
        bool found;
    };
    // The first five offsets lie within the search range on both sides of the surface, from 0.0004
    // to 0.085 mm away. The 0.3 is too far off to be found, and the last case is near enough but
    // has no light.
    const Case cases[] = {{0.05, true, true},   {-0.07, true, true},  {0.0033, true, true},
                          {-0.0004, true, true}, {0.085, true, true}, {0.3, true, false},
                          {-0.02, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " lamp " << c.lamp);
        // The lamp is set anew for each case, and the focus is placed directly by SetZ, so no case
        // depends on where the one before left off.
        microscope.SetSwitch(c.lamp ? 1 : 0);
        microscope.Stage().SetZ(microscope.GetFocusPlane() + c.offset, clock);
        microscope.Autofocus(listener.handle(), true, 0);
        EXPECT_TRUE(microscope.IsBusy());
        // The search has its outcome by the time the answer is released, without any step of the
        // clock. The 1e-9 added to the fine step below leaves room for rounding.
        EXPECT_EQ(releaseAll(), (Received{{dm::AutofocusEnded, c.found ? 1 : 0}}));
        if (c.found)
            EXPECT_LE(std::abs(here().z - microscope.GetFocusPlane()), CSimulatedMicroscope::AutofocusFineStep + 1e-9);
        else
            EXPECT_DOUBLE_EQ(here().z, microscope.GetFocusPlane() + c.offset);
        EXPECT_FALSE(microscope.IsBusy());
    }
}

// The search itself against a measure worked by hand: a peak at 0.0123 is found to 0.001.
TEST(SimulatedAutofocus, FindsThePeakOfTheMeasureAndRefusesAFlatOrCutOffCurve)
{
    // The curve is 100 at its peak and falls to half of that 0.01 away, since 1e4 * 0.01 * 0.01 is
    // 1. It is smooth and has one peak, so the right answer can be told in advance.
    const auto peakAt = [](double peak) { return [peak](double z) { return 100.0 / (1.0 + 1e4 * (z - peak) * (z - peak)); }; };
    const simulatedautofocus::Search search{0.0, 0.1, 0.01, 0.001};
    const simulatedautofocus::Result found = simulatedautofocus::findFocus(search, peakAt(0.0123));
    ASSERT_TRUE(found.found);
    EXPECT_NEAR(found.position, 0.012, 1e-9);
    // The count fits two passes: 21 places from -0.1 to 0.1 in steps of 0.01, of which 0.01 is the
    // best, then 21 places from 0 to 0.02 in steps of 0.001. Of those, 0.012 lies nearest to the
    // peak at 0.0123.
    EXPECT_EQ(found.samples, 21 + 21);

    EXPECT_FALSE(simulatedautofocus::findFocus(search, [](double) { return 5.0; }).found);
    // With the peak at 0.4 the measure is still rising at the end of the range. The highest sample
    // is then no peak, and the position given back is the one the search started from.
    const simulatedautofocus::Result beyond = simulatedautofocus::findFocus(search, peakAt(0.4));
    EXPECT_FALSE(beyond.found);
    EXPECT_DOUBLE_EQ(beyond.position, 0.0);
}

TEST_F(SimulatedMicroscopeTest, TheLampAndTheIlluminationLightTheFrames)
{
    initialise();
    CSimulatedCamera *camera = microscope.GetCamera();
    // Channel 1 is green in OpenCV's blue, green, red order. The mean of the frame under bright
    // light is kept as the yardstick for the dark-field frame.
    const double bright = cv::mean(camera->RenderField().mat())[1];
    microscope.SetSwitch(0);
    EXPECT_EQ(microscope.GetSwitch(), 0);
    EXPECT_EQ(microscope.GetFirstUnit()->GetSwitchState(), 0);
    EXPECT_LT(cv::mean(camera->RenderField().mat())[1], 1.0);
    microscope.SetSwitch(1);
    microscope.RunOperation(listener.handle(), CSimulatedMicroscope::Darkfield);
    // The operation must be answered before the frame is rendered, so that the dark-field is in
    // force.
    releaseAll();
    EXPECT_LT(cv::mean(camera->RenderField().mat())[1], bright / 2.0) << "dark-field: a dark ground";
}

TEST_F(SimulatedMicroscopeTest, FramesShowTheFieldAtTheStagePosition)
{
    initialise();
    CSimulatedCamera *camera = microscope.GetCamera();
    // With the camera's answers held, each ReleaseAnswer brings one live frame, so the test knows
    // which stage position a frame shows.
    camera->HoldAnswers(true);
    camera->Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0);
    ASSERT_TRUE(camera->ReleaseAnswer());
    // The clone keeps these pixels whatever the camera does with its live frame afterwards.
    const cv::Mat before = camera->GetLiveFrame()->mat().clone();
    // Ten frame pixels to the right, by the stage.
    const double step = 10 * camera->GetPixelSize() / 1000.0;
    const CSimulatedStage::Position start = here();
    microscope.MoveTo(listener.handle(), start.x + step, start.y);
    clock += 1000;
    releaseAll();
    ASSERT_TRUE(camera->ReleaseAnswer());
    const cv::Mat after = camera->GetLiveFrame()->mat();
    // Moving the stage by ten pixels shifts the picture: column 10 of the earlier frame is column
    // 0 of the later one. The strips compared are 300 of the 320 columns wide, so both stay inside
    // their frame.
    const cv::Rect left(0, 0, 300, 240);
    const cv::Rect right(10, 0, 300, 240);
    EXPECT_LE(cv::norm(before(right), after(left), cv::NORM_INF), 3.0);
    // Without this check a camera that delivered the same even picture again would pass the
    // comparison above.
    EXPECT_GT(cv::norm(before, after, cv::NORM_INF), 3.0);

    // Out of focus by the focus drive: the frame blurs.
    microscope.Stage().SetZ(microscope.GetFocusPlane() + 0.01, clock);
    ASSERT_TRUE(camera->ReleaseAnswer());
    EXPECT_LT(simulatedautofocus::sharpness(camera->GetLiveFrame()->mat()), simulatedautofocus::sharpness(after) / 2.0);
}

TEST_F(SimulatedMicroscopeTest, OffersItsCommandsWithItemsOfItsOwn)
{
    namespace dc = devicecommands;
    // Fourteen command numbers are asked for one by one, and the ones the device supports are
    // joined into one text. A failure then shows the whole list instead of a single number.
    const int table[] = {45003, 45022, 45004, 45021, 45009, 45000, 45001, 45043, 45007, 45002, 45064, 45107, 45085, 45106};
    QStringList supported;
    for (int command : table)
        if (microscope.SupportsCommand(command))
            supported << QString::number(command);
    EXPECT_EQ(supported.join(QLatin1Char(' ')),
              QStringLiteral("45003 45022 45004 45021 45009 45000 45001 45043 45007 45002 45085 45106"))
        << "no camera zoom unit, and 45107 is nobody's";

    QList<DeviceMenuItem> items;
    // The objectives are added straight to the list, five items. Zoom positions and operations
    // come as one item that holds the choices as items of its own, which is why the checks below
    // look one level deeper.
    ASSERT_TRUE(microscope.AddMenuItems(dc::FirstObjective, items));
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items.at(0).id, 45043);
    EXPECT_EQ(items.at(4).text, QStringLiteral("100x"));
    items.clear();
    ASSERT_TRUE(microscope.AddMenuItems(dc::FirstZoomPosition, items));
    ASSERT_EQ(items.size(), 1);
    ASSERT_EQ(items.at(0).items.size(), 3);
    EXPECT_EQ(items.at(0).items.at(2).id, 45087);
    EXPECT_EQ(items.at(0).items.at(2).text, QStringLiteral("2.5x"));
    items.clear();
    ASSERT_TRUE(microscope.AddMenuItems(dc::FirstOperation, items));
    ASSERT_EQ(items.at(0).items.size(), 2);
    EXPECT_EQ(items.at(0).items.at(1).id, 45023) << "dark-field is operation 1001";
    items.clear();
    // A command the device has no unit for is refused, and the caller's list must stay as it was,
    // here empty.
    EXPECT_FALSE(microscope.AddMenuItems(dc::FirstCameraZoom, items));
    EXPECT_TRUE(items.isEmpty());

    // The five objectives have the indexes 0 to 4, so 5 is the first one past the end and gives an
    // empty image.
    EXPECT_FALSE(microscope.GetObjectiveInfo(0).image.isNull());
    EXPECT_TRUE(microscope.GetObjectiveInfo(5).image.isNull());
}

TEST_F(SimulatedMicroscopeTest, UnitSettingsAreEditedKeptAndReadBack)
{
    {
        ScriptedPromptsGuard prompts;
        // Each expected dialog is named with its outcome and its edits before the call that opens
        // it, as EditSettings does not return until the dialog is closed.
        prompts.expectDialog(QStringLiteral("MicroscopeUnitSettings"), QDialog::Accepted, [](QDialog &dialog) {
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("StageSpeed"))->setValue(2.5);
            dialog.findChild<QCheckBox *>(QStringLiteral("Lamp"))->setChecked(false);
        });
        EXPECT_EQ(microscope.GetFirstUnit()->EditSettings(0), 1);
        prompts.expectDialog(QStringLiteral("MicroscopeUnitSettings"), QDialog::Rejected, [](QDialog &dialog) {
            dialog.findChild<QDoubleSpinBox *>(QStringLiteral("StageSpeed"))->setValue(7.0);
        });
        // The 7.0 typed into the cancelled dialog must be lost; the check for 2.5 after this block
        // shows that it is.
        EXPECT_EQ(microscope.GetFirstUnit()->EditSettings(0), 0);
        prompts.expectDialog(QStringLiteral("CameraUnitSettings"), QDialog::Accepted);
        EXPECT_EQ(microscope.GetSecondUnit()->EditSettings(0), 0) << "OK without a change";
    }
    EXPECT_DOUBLE_EQ(microscope.Stage().GetMoveSpeed(), 2.5);
    EXPECT_EQ(microscope.GetSwitch(), 0);

    CSimulatedMicroscope other(QSize(32, 24), 64);
    // The second microscope has another camera and specimen size, so the settings kept in the text
    // do not depend on those.
    ASSERT_TRUE(other.RestoreCalibration(microscope.SaveCalibration()));
    EXPECT_DOUBLE_EQ(other.Stage().GetMoveSpeed(), 2.5);
    EXPECT_EQ(other.GetSwitch(), 0);
    // A damaged setting changes nothing at all.
    const QString before = other.SaveCalibration();
    // The negative speed must bring down the whole text, including the part in front of it. The
    // comparison with the text saved before would show a setting that was taken over before the
    // bad one was met.
    EXPECT_FALSE(other.RestoreCalibration(QStringLiteral("xy=2;speed=-1")));
    EXPECT_FALSE(other.RestoreCalibration(QStringLiteral("lamp=7")));
    EXPECT_EQ(other.SaveCalibration(), before);
}

// Live video right after the device started: the specimen is made on a worker (held back here until
// the test lets it go), the camera says it is not ready and delivers nothing meanwhile, and the
// frames come once the specimen is there.
TEST(SimulatedMicroscopeStart, TheCameraIsNotReadyUntilTheSpecimenIsMadeOffTheUserInterfaceThread)
{
    // The semaphore starts with nothing to give, so the maker's acquire blocks until the test
    // releases it. The thread handle is atomic because the maker writes it on its own thread while
    // the test reads it here.
    QSemaphore letGo;
    std::atomic<Qt::HANDLE> makerThread = nullptr;
    std::once_flag held;
    const simulatedsample::Maker previous = simulatedsample::setMaker([&](int side, unsigned seed, const cv::Rect &area) {
        // The first tile waits for the test; the others are made as they come.
        std::call_once(held, [&] {
            makerThread = QThread::currentThreadId();
            letGo.acquire();
        });
        return simulatedsample::makeArea(side, seed, area);
    });
    MicroscopeListener listener;
    {
        // The camera lives in this inner block so that it is gone before the old maker is put back
        // and before the semaphore and flag its worker uses are destroyed. The spies are connected
        // before Grab so that no signal is missed.
        CSimulatedCamera camera(QStringLiteral("Start"), QSize(64, 48), 96, 4242);
        camera.SetFrameInterval(1);
        QSignalSpy delivered(&camera, &CVideoInputUnit::liveFrameDelivered);
        QSignalSpy ready(&camera, &CSimulatedCamera::specimenReady);
        ASSERT_EQ(camera.Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 0), 1);
        EXPECT_EQ(camera.IsLive(), 1);
        EXPECT_EQ(camera.GetStatusText(), QStringLiteral("Not ready"));
        EXPECT_FALSE(camera.IsSpecimenReady());
        EXPECT_FALSE(delivered.wait(100)) << "no frame without a specimen";

        letGo.release();
        ASSERT_TRUE(ready.wait(10000));
        EXPECT_NE(makerThread, QThread::currentThreadId());
        EXPECT_TRUE(camera.GetStatusText().isEmpty());
        // Frames may already have come while the test was waiting for the specimen, so the count
        // is looked at first. Waiting straight away could miss those and wait for another.
        ASSERT_TRUE(delivered.count() > 0 || delivered.wait(10000));
        // The frame rendered on a worker is the field a frame shows.
        EXPECT_EQ(cv::norm(camera.GetLiveFrame()->mat(), camera.RenderField().mat(), cv::NORM_INF), 0.0);
    }
    // The maker is shared by the whole program. Left in place, it would refer to the semaphore and
    // flag of a test that has ended.
    simulatedsample::setMaker(previous);
}

} // namespace

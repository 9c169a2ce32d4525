/*
 * Checks when the answers of a simulated device reach a window: held until released, dropped while
 * the device is silent, or timed by the event loop. An answer takes two steps: its work runs
 * first, then the result is posted as wParam of a message, which MessageHub delivers in
 * runUntilIdle. The tests therefore run the hub before they look at what the listener received.
 */
#include "libs/devices/DeviceAnswers.h"

#include "TestEnvironment.h"
#include "platform/MessageHub.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// A window that records the messages it gets, with their wParam.
class Listener : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        // The wParam is kept beside the id because it carries the return value of the answer's
        // work.
        received << qMakePair(message.id, message.wParam.toInteger());
        return 0;
    }
    QList<QPair<platform::MessageId, qint64>> received;
};

using Received = QList<QPair<platform::MessageId, qint64>>;

TEST(DeviceAnswers, HeldAnswersWaitInOrderAndDoTheirWorkOnlyWhenReleased)
{
    Listener listener;
    DeviceAnswers answers;
    answers.hold(true);
    int done = 0;
    // The first answer adds 1 and the second 10, so the sum shows which of them ran: 1 after the
    // first release, 11 after both.
    answers.post(listener.handle(), 20137, 0, [&] { ++done; return qint64(1); });
    answers.post(listener.handle(), 20139, 400, [&] { done += 10; return qint64(0); });
    EXPECT_EQ(answers.pending(), 2);
    EXPECT_EQ(answers.pendingMessages(), (QList<quint32>{20137, 20139}));
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(listener.received.isEmpty());

    ASSERT_TRUE(answers.releaseOne());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(listener.received.isEmpty()) << "posted, not sent";
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(listener.received, (Received{{20137, 1}}));

    // Releasing by hand does not wait for the 400 given as the second answer's delay.
    EXPECT_EQ(answers.releaseAll(), 1);
    EXPECT_FALSE(answers.releaseOne());
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(listener.received, (Received{{20137, 1}, {20139, 0}}));
    EXPECT_EQ(done, 11);
}

TEST(DeviceAnswers, ASilentDeviceAnswersNothingAndForgetsWhatWaited)
{
    Listener listener;
    DeviceAnswers answers;
    answers.hold(true);
    bool done = false;
    answers.post(listener.handle(), 20150, 0, [&] { done = true; return qint64(1); });
    answers.setSilent(true);
    EXPECT_EQ(answers.pending(), 0);
    answers.post(listener.handle(), 20138, 0, {});
    EXPECT_EQ(answers.pending(), 0);
    // Ending the hold does not end the silence, so the next answer is still dropped.
    answers.hold(false);
    answers.post(listener.handle(), 20137, 0, {});
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_TRUE(listener.received.isEmpty());
    EXPECT_FALSE(done);

    answers.setSilent(false);
    // An answer without work still sends its message, with 0 as the result.
    answers.post(listener.handle(), 20137, 0, {});
    platform::MessageHub::instance().runUntilIdle(10);
    EXPECT_EQ(listener.received, (Received{{20137, 0}}));
}

TEST(DeviceAnswers, TimedAnswersComeFromTheEventLoopAndLapseWhenCleared)
{
    Listener listener;
    DeviceAnswers answers;
    answers.post(listener.handle(), 20139, 1, [] { return qint64(1); });
    answers.post(listener.handle(), 20145, 1, [] { return qint64(1); });
    answers.clear();
    // The cleared answers had the same delay and were made earlier, so had they survived they
    // would be due before this one.
    answers.post(listener.handle(), 20150, 1, [] { return qint64(1); });
    QElapsedTimer waited;
    waited.start();
    // Both loops are needed: Qt's event loop lets the delay run out, and the hub then delivers the
    // posted message. The time limit keeps a lost answer from hanging the test.
    while (listener.received.isEmpty() && waited.elapsed() < testenv::kHangGuardMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        platform::MessageHub::instance().runUntilIdle(10);
    }
    EXPECT_EQ(listener.received, (Received{{20150, 1}})) << "the answers made before clear() lapsed";
}

} // namespace

/*
 * Fixes how MessageHub carries messages to targets: send runs the handler at once and returns its
 * answer, while post queues the message until runUntilIdle or a turn of the Qt event loop delivers
 * it. Targets are addressed by handles that outlive them, so much of the file is about what
 * happens when a target dies with messages still queued. The fixture empties the queue and the
 * trace around its tests, as they all share one hub. The remaining tests cover what a message
 * carries: MessageParam, which holds one value of a known kind, and ObjectRef, which finds an
 * object by its token and reads null once that object is gone.
 */
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// A target that records what reaches it and answers with a handler the test supplies.
class RecordingTarget : public MessageTarget
{
public:
    // Copies in order of arrival. An object parameter in such a copy is still looked up when it is
    // read, so it can turn null after delivery.
    std::vector<Message> received;
    // May be left empty or set to nullptr in the middle of a test; the target then still records
    // and answers 0.
    std::function<qint64(const Message &)> onMessage;

    qint64 handleMessage(const Message &message) override
    {
        // Recorded before the handler runs, so messages sent to this same target from inside the
        // handler come after the one that caused them.
        received.push_back(message);
        return onMessage ? onMessage(message) : 0;
    }

    // Reduces the record to the numbers the tests post as labels. A parameter that is no integer
    // shows up as 0, so labels normally start at 1.
    std::vector<qint64> firstParams() const
    {
        std::vector<qint64> values;
        for (const Message &m : received)
            values.push_back(m.wParam.toInteger());
        return values;
    }
};

// Adds nothing to Trackable but a type of its own, which is what as<Step>() and object<Step>()
// have to recognise.
class Step : public Trackable
{
};

// A second tracked type unrelated to Step, needed to show that asking a reference for the wrong
// type gives null.
class Measurement : public Trackable
{
};

// Every test starts from an empty queue and an empty trace; the hub is one per process.
class MessageHubTest : public ::testing::Test
{
protected:
    // Must be declared before ping and pong: members are initialised in order of declaration, and
    // both ids are registered through this reference.
    MessageHub &hub = MessageHub::instance();
    // The fixture is built anew for each test, yet the id stays the same, because registering a
    // known name returns the id it already has.
    const MessageId ping = hub.registerMessage(QStringLiteral("MessageHubTestPing"));
    const MessageId pong = hub.registerMessage(QStringLiteral("MessageHubTestPong"));

    void SetUp() override
    {
        // Drained before the trace is cleared, so that nothing a late handler sends can remain in
        // the trace the test starts with. The limit keeps a message that posts itself again from
        // holding up the run, and the assertion after it then reports the leftover.
        hub.runUntilIdle(1000);
        ASSERT_EQ(hub.pendingCount(), 0);
        hub.clearTrace();
        hub.setTraceEnabled(true);
    }

    void TearDown() override
    {
        // Switched off before draining, so the clean-up itself is not recorded. The targets local
        // to the test body are already destroyed by now and have taken their queued messages with
        // them.
        hub.setTraceEnabled(false);
        hub.clearTrace();
        hub.runUntilIdle(1000);
    }

    // Lets the Qt event loop deliver until the queue is empty; bounded so a fault cannot hang.
    void processEventsUntilIdle()
    {
        // One turn is not enough when a handler posts: such a message waits for the following
        // turn. If the queue is still not empty after 100 turns, the loop just ends, and the
        // caller's own checks have to notice it.
        for (int turn = 0; turn < 100 && hub.pendingCount() > 0; ++turn)
            QCoreApplication::processEvents();
    }
};

TEST_F(MessageHubTest, RegistrationComparesNamesWithoutCase)
{
    struct Case
    {
        const char *first;
        const char *second;
        bool same;
    };
    // Only case may be ignored. Names that differ in a single letter, as EditCancelled and
    // EditCanceled do, must get different ids, or a message would reach a handler meant for
    // another.
    const Case cases[] = {
        {messages::stepList::CmdGoTo, messages::stepList::CmdGoto, true},
        {"MessageHubTestName", "MESSAGEHUBTESTNAME", true},
        {messages::noHandler::StatisticsPopulate,
         "uwm_statistics_populate-{80868872-5719-4648-98d7-79891e889026}", true},
        {messages::stepList::EditCancelled, messages::noHandler::EditCanceled, false},
        {messages::stepList::CmdCompleted, messages::stepList::CmdCancelled, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.first, c.second).toStdString());
        const MessageId first = hub.registerMessage(QString::fromUtf8(c.first));
        const MessageId second = hub.registerMessage(QString::fromUtf8(c.second));
        // Registered ids start at 0xC000, as they do with RegisterWindowMessage on Windows, and
        // the fixed message numbers lie below that.
        EXPECT_GE(first, 0xC000u);
        EXPECT_GE(second, 0xC000u);
        EXPECT_EQ(first == second, c.same);
        EXPECT_EQ(hub.registerMessage(QString::fromUtf8(c.first)), first) << "ids are stable";
    }
}

TEST_F(MessageHubTest, RegisteredIdsKeepClearOfFixedNumbersAndRememberTheFirstSpelling)
{
    // The second registration, in capitals, must neither create a new id nor replace the stored
    // name. A fixed number was never registered and so has no name, and an empty name gives 0
    // instead of an id.
    const MessageId id = hub.registerMessage(QStringLiteral("MessageHubTestSpelling"));
    hub.registerMessage(QStringLiteral("MESSAGEHUBTESTSPELLING"));
    EXPECT_EQ(hub.messageName(id), QStringLiteral("MessageHubTestSpelling"));
    EXPECT_EQ(hub.messageName(messages::StepChanged), QString());
    EXPECT_EQ(hub.registerMessage(QString()), 0u);

    // Fixed and registered ids share one number space. Any constant at 0xC000 or above could one
    // day equal a registered id, and a handler could not tell the two messages apart.
    for (MessageId fixed : {messages::ShowStatusText, messages::RunHotKeyAction, messages::RunSpaceBarAction,
                            messages::OpenRoutineFile, messages::StepChanged, messages::RefreshStepTexts,
                            messages::RoutineModifiedChanged, messages::RunStateChanged})
        EXPECT_LT(fixed, 0xC000u);
}

TEST_F(MessageHubTest, CmdGotoAndCmdGoToReachTheSameHandler)
{
    RecordingTarget list;
    const MessageId goTo = hub.registerMessage(messages::stepList::CmdGoTo);
    // Answers -1 for any other id, so if the two spellings had separate ids the first send would
    // return -1 and not 7.
    list.onMessage = [goTo](const Message &m) { return m.id == goTo ? m.wParam.toInteger() : -1; };

    EXPECT_EQ(hub.send(list.handle(), hub.registerMessage(messages::stepList::CmdGoto), 7), 7);
    EXPECT_EQ(hub.send(list.handle(), goTo, 3), 3);
}

TEST_F(MessageHubTest, SendRunsTheHandlerAtOnceAndReturnsItsResult)
{
    RecordingTarget target;
    target.onMessage = [](const Message &m) { return m.wParam.toInteger() * 2; };

    EXPECT_EQ(hub.send(target.handle(), ping, 21), 42);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].id, ping);
    // A sent message goes past the queue, so nothing is left over for a later drain to deliver a
    // second time.
    EXPECT_EQ(hub.pendingCount(), 0);
}

TEST_F(MessageHubTest, SendInsideAHandlerRunsBeforeTheHandlerGoesOn)
{
    RecordingTarget inner;
    RecordingTarget outer;
    std::vector<QString> order;
    inner.onMessage = [&](const Message &) {
        order.push_back(QStringLiteral("inner"));
        return 5;
    };
    // The inner target answers 5 and the outer one adds 1. The 6 can only come out if the nested
    // send has finished, and its result is known, before the outer handler returns.
    outer.onMessage = [&](const Message &) {
        order.push_back(QStringLiteral("outer before"));
        const qint64 answer = hub.send(inner.handle(), pong);
        order.push_back(QStringLiteral("outer after"));
        return answer + 1;
    };

    EXPECT_EQ(hub.send(outer.handle(), ping), 6);
    EXPECT_EQ(order, (std::vector<QString>{"outer before", "inner", "outer after"}));
}

TEST_F(MessageHubTest, PostedMessagesArriveFirstInFirstOut)
{
    RecordingTarget a;
    RecordingTarget b;
    std::vector<qint64> order;
    b.onMessage = [&](const Message &m) {
        order.push_back(m.wParam.toInteger());
        return 0;
    };
    // Message 1 makes a post two more; they queue behind what was already waiting.
    a.onMessage = [&](const Message &m) {
        order.push_back(m.wParam.toInteger());
        if (m.wParam.toInteger() == 1) {
            hub.post(b.handle(), ping, 10);
            hub.post(a.handle(), ping, 11);
        }
        return 0;
    };

    EXPECT_TRUE(hub.post(a.handle(), ping, 1));
    EXPECT_TRUE(hub.post(b.handle(), ping, 2));
    EXPECT_TRUE(hub.post(a.handle(), ping, 3));
    EXPECT_TRUE(a.received.empty()) << "posting delivers nothing by itself";
    EXPECT_EQ(hub.pendingCount(), 3);

    // Messages posted during the run are delivered by the same run, unlike in a turn of the event
    // loop. While 1 is handled, 10 and 11 queue up behind 2 and 3, which makes 3 + 2 = 5
    // deliveries.
    EXPECT_EQ(hub.runUntilIdle(100), 5);
    EXPECT_EQ(order, (std::vector<qint64>{1, 2, 3, 10, 11}));
    EXPECT_EQ(hub.pendingCount(), 0);
}

TEST_F(MessageHubTest, MessagesToNullOrDeadHandlesAreDropped)
{
    RecordingTarget survivor;
    auto doomed = std::make_unique<RecordingTarget>();
    doomed->onMessage = [](const Message &) { return 99; };
    // The handle is copied while the target lives and stays usable as a value afterwards. Asking
    // it about its target is then harmless and answers null, whereas a plain pointer would dangle.
    const WindowHandle doomedHandle = doomed->handle();

    // Accepted, because the target is still alive at this moment. A true result from post
    // therefore promises only that the message was queued, not that it will arrive.
    EXPECT_TRUE(hub.post(doomedHandle, ping, 1));
    EXPECT_TRUE(hub.post(survivor.handle(), ping, 2));
    doomed.reset();

    EXPECT_FALSE(doomedHandle.isAlive());
    EXPECT_EQ(doomedHandle.target(), nullptr);
    // The handler would have answered 99, so 0 shows that it was not run. The sender cannot tell
    // this 0 from a real answer of 0.
    EXPECT_EQ(hub.send(doomedHandle, ping, 3), 0);
    EXPECT_FALSE(hub.post(doomedHandle, ping, 4));
    EXPECT_EQ(hub.send(WindowHandle(), ping, 5), 0);
    EXPECT_FALSE(hub.post(WindowHandle(), ping, 6));

    EXPECT_EQ(hub.runUntilIdle(100), 1) << "the message queued for the dead target is not delivered";
    EXPECT_EQ(survivor.firstParams(), std::vector<qint64>{2});
}

// A window that dies leaves nothing queued behind: otherwise its messages would wait for the next
// turn of the event loop and be counted as pending by whoever runs next in the process.
TEST_F(MessageHubTest, ADyingTargetTakesItsQueuedMessagesWithIt)
{
    RecordingTarget survivor;
    auto doomed = std::make_unique<RecordingTarget>();
    hub.post(doomed->handle(), ping, 1);
    hub.post(survivor.handle(), ping, 2);
    hub.post(doomed->handle(), ping, 3);
    ASSERT_EQ(hub.pendingCount(), 3);

    doomed.reset();
    EXPECT_EQ(hub.pendingCount(), 1) << "only the survivor's message is left";

    processEventsUntilIdle();
    EXPECT_EQ(survivor.firstParams(), std::vector<qint64>{2});
    EXPECT_EQ(hub.pendingCount(), 0);
}

// A turn of the event loop ends with the messages queued when it began, also when a target dying in
// it takes messages out of the queue.
TEST_F(MessageHubTest, ATurnOfTheEventLoopEndsWhereItBeganWhenATargetDiesInIt)
{
    RecordingTarget survivor;
    auto victim = std::make_unique<RecordingTarget>();
    RecordingTarget killer;
    // Changes the queue from both sides while a turn is running: message 2 disappears together
    // with the victim, and message 4 is added at the end.
    killer.onMessage = [&](const Message &) {
        victim.reset();
        hub.post(survivor.handle(), ping, 4);
        return 0;
    };
    hub.post(killer.handle(), ping, 1);
    hub.post(victim->handle(), ping, 2);
    hub.post(survivor.handle(), ping, 3);

    // The turn begins with 1, 2 and 3 waiting. Handling 1 leaves 3 and 4 in the queue. A turn that
    // simply counted three deliveries would go on to 4, so the end has to be tied to the messages
    // themselves and not to their number.
    QCoreApplication::processEvents();
    EXPECT_EQ(survivor.firstParams(), std::vector<qint64>{3});
    EXPECT_EQ(hub.pendingCount(), 1) << "message 4 was posted during the turn and waits for the next";

    processEventsUntilIdle();
    EXPECT_EQ(survivor.firstParams(), (std::vector<qint64>{3, 4}));
}

TEST_F(MessageHubTest, ATargetDestroyedByAnEarlierMessageMissesItsQueuedMessage)
{
    auto victim = std::make_unique<RecordingTarget>();
    RecordingTarget killer;
    killer.onMessage = [&](const Message &) {
        victim.reset();
        return 0;
    };
    const WindowHandle victimHandle = victim->handle();

    hub.post(killer.handle(), ping);
    hub.post(victimHandle, ping);
    // The same death in the middle of a run, this time under runUntilIdle. The result counts
    // actual deliveries, so the victim's message does not add to it.
    EXPECT_EQ(hub.runUntilIdle(100), 1);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(hub.pendingCount(), 0);
}

TEST_F(MessageHubTest, HandlesAreUniqueAndNeverReused)
{
    WindowHandle first;
    {
        // The inner scope ends the target's life, after which the next target may well be placed
        // at the same address. The handles must differ even then, or an old handle would suddenly
        // point to a stranger.
        RecordingTarget target;
        first = target.handle();
        EXPECT_FALSE(first.isNull());
        EXPECT_TRUE(first.isAlive());
        EXPECT_EQ(first.target(), &target);
    }
    RecordingTarget next;
    EXPECT_NE(next.handle(), first);
    EXPECT_FALSE(first.isAlive());
    EXPECT_TRUE(WindowHandle().isNull());
    EXPECT_FALSE(WindowHandle().isAlive());
}

TEST_F(MessageHubTest, ReleasedHandleIsDeadBeforeTheTargetIsGone)
{
    // Makes releaseHandle() callable from the test, so that the handle can be given up while the
    // object still exists.
    class EarlyRelease : public RecordingTarget
    {
    public:
        void release() { releaseHandle(); }
    };
    EarlyRelease target;
    const WindowHandle handle = target.handle();
    target.release();
    EXPECT_FALSE(handle.isAlive());
    EXPECT_EQ(hub.send(handle, ping), 0);
    // The object could still record at this point, so an empty list shows that it was the hub that
    // held the message back.
    EXPECT_TRUE(target.received.empty());
}

TEST_F(MessageHubTest, RunUntilIdleStopsAtItsLimit)
{
    RecordingTarget looping;
    // Each delivery posts the next number, so the queue never runs dry by itself. Ten deliveries
    // handle 0 to 9 and leave 10 waiting, which is the one pending message.
    looping.onMessage = [&](const Message &m) {
        hub.post(looping.handle(), ping, m.wParam.toInteger() + 1);
        return 0;
    };
    hub.post(looping.handle(), ping, 0);

    EXPECT_EQ(hub.runUntilIdle(10), 10);
    EXPECT_EQ(hub.pendingCount(), 1);
    EXPECT_EQ(looping.received.back().wParam.toInteger(), 9);
    EXPECT_EQ(hub.runUntilIdle(0), 0);
    EXPECT_EQ(hub.pendingCount(), 1);

    // Without a handler the chain breaks: message 10 is delivered, nothing new is posted, and the
    // queue is empty after one step.
    looping.onMessage = nullptr;
    EXPECT_EQ(hub.runUntilIdle(10), 1);
    EXPECT_EQ(hub.pendingCount(), 0);
}

TEST_F(MessageHubTest, TheQtEventLoopDeliversPostedMessages)
{
    RecordingTarget target;
    target.onMessage = [&](const Message &m) {
        if (m.wParam.toInteger() == 1)
            hub.post(target.handle(), ping, 4);
        return 0;
    };
    hub.post(target.handle(), ping, 1);
    hub.post(target.handle(), ping, 2);
    hub.post(target.handle(), ping, 3);

    // Message 4 is posted while 1 is being handled and needs a further turn, which is why the
    // helper is used here and not a single processEvents().
    processEventsUntilIdle();

    EXPECT_EQ(hub.pendingCount(), 0);
    EXPECT_EQ(target.firstParams(), (std::vector<qint64>{1, 2, 3, 4}));
}

TEST_F(MessageHubTest, TheEventLoopStillDeliversAfterATestDrainedTheQueue)
{
    RecordingTarget target;
    hub.post(target.handle(), ping, 1);
    EXPECT_EQ(hub.runUntilIdle(10), 1);
    QCoreApplication::processEvents(); // the delivery scheduled for message 1 finds nothing to do

    // Posting has to arrange a new delivery here. If the hub took the earlier one, already used
    // up, as still on its way, message 2 would stay in the queue.
    hub.post(target.handle(), ping, 2);
    processEventsUntilIdle();
    EXPECT_EQ(target.firstParams(), (std::vector<qint64>{1, 2}));
}

TEST_F(MessageHubTest, TraceRecordsSendsAndPostsWithTheirParameters)
{
    RecordingTarget target;
    auto gone = std::make_unique<RecordingTarget>();
    const WindowHandle goneHandle = gone->handle();
    gone.reset();

    hub.send(target.handle(), ping, 5, QStringLiteral("text"));
    // Nothing runs the queue in this test, so the entry must be made when the message is posted
    // and not when it is delivered.
    hub.post(target.handle(), messages::StepChanged, QRect(1, 2, 3, 4));
    hub.post(goneHandle, pong);

    const QList<MessageHub::TraceEntry> trace = hub.trace();
    ASSERT_EQ(trace.size(), 3);

    EXPECT_EQ(trace[0].kind, MessageHub::TraceEntry::Kind::Sent);
    EXPECT_EQ(trace[0].target, target.handle());
    EXPECT_EQ(trace[0].id, ping);
    EXPECT_EQ(trace[0].name, QStringLiteral("MessageHubTestPing"));
    EXPECT_EQ(trace[0].wParam, MessageParam(5));
    EXPECT_EQ(trace[0].lParam, MessageParam(QStringLiteral("text")));
    EXPECT_FALSE(trace[0].dropped);

    EXPECT_EQ(trace[1].kind, MessageHub::TraceEntry::Kind::Posted);
    EXPECT_EQ(trace[1].id, messages::StepChanged);
    // StepChanged is a fixed number without a registered name, so a trace reader has only the id
    // to go by.
    EXPECT_EQ(trace[1].name, QString());
    EXPECT_EQ(trace[1].wParam.toRect(), QRect(1, 2, 3, 4));
    EXPECT_TRUE(trace[1].lParam.isEmpty());

    EXPECT_EQ(trace[2].target, goneHandle);
    // Dropped messages are recorded as well, with the handle they were meant for. This is how a
    // post to a dead target can be found later.
    EXPECT_TRUE(trace[2].dropped);
    EXPECT_TRUE(trace[2].toString().contains(QStringLiteral("MessageHubTestPong")));

    hub.clearTrace();
    EXPECT_TRUE(hub.trace().isEmpty());
    hub.setTraceEnabled(false);
    hub.send(target.handle(), ping);
    EXPECT_TRUE(hub.trace().isEmpty());
}

TEST(MessageParamTest, EachKindReadsBackAndOtherReadersGiveEmptyValues)
{
    Step step;
    RecordingTarget window;
    struct Case
    {
        MessageParam param;
        MessageParam::Kind kind;
    };
    // Every value is chosen so that its own reader gives something non-empty. An integer 0 or the
    // point (0, 0) would look just like the answer of a reader of the wrong kind, and the checks
    // below could not tell them apart. A bool is stored as an integer and has no kind of its own.
    const Case cases[] = {
        {MessageParam(), MessageParam::Kind::Empty},
        {MessageParam(-7), MessageParam::Kind::Integer},
        {MessageParam(qint64(1) << 40), MessageParam::Kind::Integer},
        {MessageParam(true), MessageParam::Kind::Integer},
        {MessageParam(QStringLiteral("path")), MessageParam::Kind::Text},
        {MessageParam(QStringList{"a", "b"}), MessageParam::Kind::TextList},
        {MessageParam(QRect(1, 2, 3, 4)), MessageParam::Kind::Rect},
        {MessageParam(QPoint(5, 6)), MessageParam::Kind::Point},
        {MessageParam(window.handle()), MessageParam::Kind::Window},
        {MessageParam(&step), MessageParam::Kind::Object},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param.toString().toStdString());
        EXPECT_EQ(c.param.kind(), c.kind);
        EXPECT_EQ(c.param.isEmpty(), c.kind == MessageParam::Kind::Empty);
        // Each row goes through all the readers, and only the one matching its kind may give a
        // value. Reading a parameter as the wrong kind thus yields an empty value, never a
        // converted one.
        const auto is = [&](MessageParam::Kind k) { return c.kind == k; };
        EXPECT_EQ(c.param.toInteger() != 0, is(MessageParam::Kind::Integer));
        EXPECT_EQ(!c.param.toText().isEmpty(), is(MessageParam::Kind::Text));
        EXPECT_EQ(!c.param.toTextList().isEmpty(), is(MessageParam::Kind::TextList));
        EXPECT_EQ(!c.param.toRect().isNull(), is(MessageParam::Kind::Rect));
        EXPECT_EQ(!c.param.toPoint().isNull(), is(MessageParam::Kind::Point));
        EXPECT_EQ(!c.param.toWindow().isNull(), is(MessageParam::Kind::Window));
        EXPECT_EQ(c.param.toObject().get() != nullptr, is(MessageParam::Kind::Object));
    }
    // The value needs more than 32 bits, so a parameter that passed through an int on the way
    // would lose it.
    EXPECT_EQ(MessageParam(qint64(1) << 40).toInteger(), qint64(1) << 40);
    EXPECT_EQ(MessageParam(QStringList{"a", "b"}).toTextList(), (QStringList{"a", "b"}));
    EXPECT_EQ(MessageParam(QPoint(5, 6)).toPoint(), QPoint(5, 6));
    EXPECT_EQ(MessageParam(window.handle()).toWindow(), window.handle());
    EXPECT_EQ(MessageParam(&step).object<Step>(), &step);
}

TEST(ObjectRefTest, ReadsNullOnceTheObjectIsGone)
{
    auto step = std::make_unique<Step>();
    // Made from a pointer but resolved through the object's token, which is why it can be asked
    // again after the object has been deleted.
    const ObjectRef ref(step.get());
    EXPECT_EQ(ref.get(), step.get());
    EXPECT_EQ(ref.as<Step>(), step.get());
    EXPECT_EQ(ref.as<Measurement>(), nullptr) << "the wrong type reads null";
    EXPECT_EQ(ObjectRef::fromToken(ref.token()).get(), step.get());

    step.reset();
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(ref.as<Step>(), nullptr);
    // The token can still be read from the reference, but it no longer leads to an object.
    EXPECT_EQ(ObjectRef::fromToken(ref.token()).get(), nullptr);
    EXPECT_TRUE(ObjectRef().isNull());
    EXPECT_TRUE(ObjectRef(nullptr).isNull());
}

TEST(ObjectRefTest, ACopyIsAnotherObject)
{
    Step original;
    // If the copy took over the token, one token would stand for two objects, and a reference
    // could lead to the wrong one or go null when the other dies.
    Step copy(original);
    Step assigned;
    const quint64 assignedToken = assigned.trackingToken();
    // Assignment copies content, not identity. References made to the assigned object earlier must
    // still find it, so its token has to survive.
    assigned = original;

    EXPECT_NE(copy.trackingToken(), original.trackingToken());
    EXPECT_EQ(ObjectRef(&copy).get(), &copy);
    EXPECT_EQ(assigned.trackingToken(), assignedToken);
    EXPECT_EQ(ObjectRef(&original).get(), &original);
}

TEST_F(MessageHubTest, APostedObjectReadsNullWhenItDiesBeforeDelivery)
{
    RecordingTarget list;
    auto step = std::make_unique<Step>();
    auto kept = std::make_unique<Step>();
    // One object dies and the other lives on, which shows that the two parameters are resolved
    // independently.
    hub.post(list.handle(), ping, step.get(), kept.get());
    step.reset();

    ASSERT_EQ(hub.runUntilIdle(10), 1);
    const Message &m = list.received.at(0);
    // The message itself still arrives, and the parameter keeps its kind. A handler can therefore
    // tell an object that has died from a parameter that was never given.
    EXPECT_EQ(m.wParam.kind(), MessageParam::Kind::Object);
    EXPECT_EQ(m.wParam.object<Step>(), nullptr);
    EXPECT_EQ(m.lParam.object<Step>(), kept.get());
}

TEST(ObjectRefTest, TokenTextResolvesOnlyLiveObjectsOfThisProcess)
{
    auto step = std::make_unique<Step>();
    const QByteArray text = ObjectRef(step.get()).toTokenText();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(ObjectRef::fromTokenText(text).as<Step>(), step.get());

    // The same token under another process key, and damaged forms.
    const qsizetype colon = text.lastIndexOf(':');
    const QByteArray token = text.mid(colon + 1);
    // The text has three parts separated by colons: a prefix, a process key in hexadecimal and the
    // token. The prefix keeps its colon, so the rows below can put the parts together again with a
    // single one replaced.
    const QByteArray prefix = text.left(text.indexOf(':') + 1);
    const QByteArray key = text.mid(prefix.size(), colon - prefix.size());
    // Flipping the lowest bit gives a key that is still well-formed but is certain to differ, so
    // the row fails on the comparison and not on the syntax.
    const QByteArray otherKey = QByteArray::number(key.toULongLong(nullptr, 16) ^ 1, 16);
    // Reading must accept only the exact form that toTokenText() writes. A leading zero, a blank
    // or a sign before the token, or anything after it, is refused even where a lenient number
    // parser would still arrive at the right value.
    const QByteArray refused[] = {
        QByteArray(),
        prefix + otherKey + ':' + token,
        prefix + key + ':',
        prefix + key + ":0",
        prefix + key + ':' + token + 'x',
        prefix + key + ":-" + token,
        prefix + key + ": " + token,
        prefix + key + ":0" + token,
        prefix + ':' + token,
        "other-object:" + key + ':' + token,
        token,
        prefix + key + ':' + token + ":1",
    };
    for (const QByteArray &bad : refused)
        EXPECT_TRUE(ObjectRef::fromTokenText(bad).isNull()) << bad.constData();

    // The text is unchanged and was accepted above; only the object's death makes it read null
    // now.
    step.reset();
    EXPECT_TRUE(ObjectRef::fromTokenText(text).isNull()) << "a stale token reads null";
    EXPECT_TRUE(ObjectRef().toTokenText().isEmpty());
}

} // namespace

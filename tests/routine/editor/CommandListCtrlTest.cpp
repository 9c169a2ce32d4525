/*
 * Drives a CCommandListCtrl through its runs with fake steps and a fake executor, and checks what
 * it does after each command, answer or edit. A command or EditStep makes the list post an
 * "Execute n" or "Edit n" request, the test plays the executor by answering it, and the answer
 * moves the list to its next state. Expectations are read from the run state, the current step,
 * the requests taken from the fixture and the values that the fake steps recorded. Taking the
 * requests also clears them, so tests take them before an event when only its own requests should
 * count. Prompts are answered by a ScriptedPromptsGuard, which has to be set up before the call
 * that asks.
 */
#include "CommandListFixture.h"
#include "ScriptedPromptsGuard.h"
#include "resources/CommandIds.h"

#include <gtest/gtest.h>

#include <functional>

using Button = platform::Prompts::Button;
using State = CCommandListCtrl::RunState;

namespace {

// Executes or edits one step and then waits in StateIdle, where RUN goes on from step to step.
constexpr int STEP = ID_ROUTINE_STEP_FORWARD;
constexpr int RUN = ID_ROUTINE_RUN;
// Starts the same run as RUN, but the results receive "DeleteAll" before the first step is
// requested.
constexpr int RUNF = ID_ROUTINE_RUN_OVER_FIELDS;
// Brings the list back to idle at the first step and sets the values of the steps back to 0.
constexpr int STOP = ID_ROUTINE_STOP;

// One row of the run-state machine: a routine, how it is brought to the state the row starts from,
// the event, and what must follow: the state, the requests posted to the executor, the current step.
struct Transition
{
    // Shown by SCOPED_TRACE when a row fails. The leading digit groups the rows by start state: 0
    // for StateIdle, 1 StateStepEdit, 2 StateStepExecute, 3 StateRunEdit, 4 StateRunExecute, 5
    // StateRunToEditTarget and 8 StateEditOne.
    const char *name;
    int steps;
    std::function<void(CommandListFixture &)> arrange; // prepares the steps and drives to the start state
    // Checked after arrange has run, so a row whose preparation went wrong fails there and not in
    // the checks after the event.
    int fromState;
    // Receives the prompts guard as well, because a row that expects a message must script the
    // answer before it triggers the message. It may hold expectations of its own that do not fit
    // the common columns.
    std::function<void(CommandListFixture &, ScriptedPromptsGuard &)> event;
    int toState;
    // Only what the event itself caused, since the requests of arrange are discarded first. An
    // empty list demands that nothing was posted.
    QStringList requests;
    // Zero-based, and may equal the number of steps: with both of two steps omitted it is 2, the
    // end row behind the last step.
    int current;
};

// A plain function so that rows can name it directly as their arrange; rows that need prepared
// steps call it at the end of their own lambda.
void run(CommandListFixture &f) { f.command(RUN); }

// Two kinds of answer recur. After editCompleted(0) the step still has to run, so "Execute 0"
// follows; editCompleted(1) says that the edit already executed it, so a run goes straight to
// "Execute 1" and a single step ends idle on step 1. A plain completion during an edit moves a run
// on, but in StateStepEdit and StateEditOne it only finishes the current step and the edit stays
// open. A go-to during execution takes effect at the next completion: from step 0 with goTo(3),
// the next request is "Execute 3".
const Transition kTransitions[] = {
    {"0 step forward, no steps", 0, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.command(STEP); }, State::StateIdle, {}, 0},
    {"0 step forward, at the end: rewinds only", 2,
     [](auto &f) { f.command(STEP); f.completed(); f.command(STEP); f.completed(); }, State::StateIdle,
     [](auto &f, auto &) { f.command(STEP); }, State::StateIdle, {}, 0},
    {"0 step forward executes", 2, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.command(STEP); }, State::StateStepExecute, {"Execute 0"}, 0},
    {"0 step forward edits an unconfigured step", 2, [](auto &f) { f.step(0).SetConfigured(); f.list.GetStepAt(0)->SetAlwaysEdit(true); },
     State::StateIdle, [](auto &f, auto &) { f.command(STEP); }, State::StateStepEdit, {"Edit 0"}, 0},
    {"0 run executes", 3, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.command(RUN); }, State::StateRunExecute, {"Execute 0"}, 0},
    {"0 run edits an unconfigured first step", 3, [](auto &f) { f.list.InsertCommand(std::make_unique<FakeStep>("u", false), 0); },
     State::StateIdle, [](auto &f, auto &) { f.command(RUN); }, State::StateRunEdit, {"Edit 0"}, 0},
    {"0 run, every step omitted: nothing posted", 2,
     [](auto &f) { f.list.SetSelectedRows({0, 1}); f.list.OnOmitStep(); }, State::StateIdle,
     [](auto &f, auto &) { f.command(RUN); f.command(STEP); }, State::StateIdle, {}, 2},
    {"0 run over fields empties the results first", 2, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.command(RUNF); EXPECT_EQ(f.frame.results.received, QStringList{"DeleteAll"}); },
     State::StateRunExecute, {"Execute 0"}, 0},
    {"0 edit the current step", 3, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.list.EditStep(0); f.drain(); }, State::StateRunEdit, {"Edit 0"}, 0},
    {"0 edit a later interactive step, Yes: runs to it", 3, [](auto &f) { f.step(2).interactive = true; },
     State::StateIdle,
     [](auto &f, auto &p) { p.expectMessage(11438, Button::Yes); f.list.EditStep(2); f.drain(); },
     State::StateRunToEditTarget, {"Execute 0"}, 0},
    {"0 edit a later interactive step, No: nothing", 3, [](auto &f) { f.step(2).interactive = true; },
     State::StateIdle,
     [](auto &f, auto &p) { p.expectMessage(11438, Button::No); f.list.EditStep(2); f.drain(); },
     State::StateIdle, {}, 0},
    {"0 edit another step", 3, nullptr, State::StateIdle,
     [](auto &f, auto &) { f.list.EditStep(1); f.drain(); }, State::StateEditOne, {"Edit 1"}, 0},
    {"1 edit completed: executes", 2, [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); f.command(STEP); },
     State::StateStepEdit, [](auto &f, auto &) { f.editCompleted(0); }, State::StateStepExecute, {"Execute 0"}, 0},
    {"1 edit completed having executed: done", 2, [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); f.command(STEP); },
     State::StateStepEdit, [](auto &f, auto &) { f.editCompleted(1); }, State::StateIdle, {}, 1},
    {"1 completion while editing: the step only finishes", 2,
     [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); f.command(STEP); }, State::StateStepEdit,
     [](auto &f, auto &) { f.completed(1, 7); EXPECT_EQ(f.step(0).finishedWithValues, QList<double>{7.0}); },
     State::StateStepEdit, {}, 0},
    {"2 completed: next step current", 3, [](auto &f) { f.command(STEP); }, State::StateStepExecute,
     [](auto &f, auto &) { f.completed(); }, State::StateIdle, {}, 1},
    {"3 edit completed: executes the step", 2, [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); run(f); },
     State::StateRunEdit, [](auto &f, auto &) { f.editCompleted(0); }, State::StateRunExecute, {"Execute 0"}, 0},
    {"3 edit completed having executed: next step", 2, [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); run(f); },
     State::StateRunEdit, [](auto &f, auto &) { f.editCompleted(1); }, State::StateRunExecute, {"Execute 1"}, 1},
    {"3 completion with a result: next step, finished once", 2,
     [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); run(f); }, State::StateRunEdit,
     [](auto &f, auto &) { f.completed(1, 3); EXPECT_EQ(f.step(0).finishedWithValues, QList<double>{3.0}); },
     State::StateRunExecute, {"Execute 1"}, 1},
    {"4 completed: executes the next step", 3, run, State::StateRunExecute,
     [](auto &f, auto &) { f.completed(); }, State::StateRunExecute, {"Execute 1"}, 1},
    {"4 completed after the last step: ends", 1, run, State::StateRunExecute,
     [](auto &f, auto &) { f.completed(); }, State::StateIdle, {}, 0},
    {"4 completed before a breakpoint: stops on it", 3, [](auto &f) { f.step(1).SetBreakpoint(true); run(f); },
     State::StateRunExecute, [](auto &f, auto &) { f.completed(); }, State::StateIdle, {}, 1},
    {"4 completed before an always-interactive step: edits it", 3,
     [](auto &f) { f.step(1).SetAlwaysEdit(true); run(f); }, State::StateRunExecute,
     [](auto &f, auto &) { f.completed(); }, State::StateRunEdit, {"Edit 1"}, 1},
    {"4 completed skips omitted steps", 4, [](auto &f) { f.step(1).SetEnabled(false); f.step(2).SetEnabled(false); run(f); },
     State::StateRunExecute, [](auto &f, auto &) { f.completed(); }, State::StateRunExecute, {"Execute 3"}, 3},
    {"4 go to a row, then completed", 4, run, State::StateRunExecute,
     [](auto &f, auto &) { f.goTo(3); f.completed(); }, State::StateRunExecute, {"Execute 3"}, 3},
    {"4 go to a missing row: message, run goes on", 3, run, State::StateRunExecute,
     [](auto &f, auto &p) { p.expectMessage(QStringLiteral("Line number 9 not exist!")); f.goTo(9); f.completed(); },
     State::StateRunExecute, {"Execute 1"}, 1},
    {"4 cancelled: stops on the step", 3, [](auto &f) { run(f); f.completed(); }, State::StateRunExecute,
     [](auto &f, auto &) { f.cancelled(); EXPECT_EQ(f.step(1).finishedWithValues.size(), 1); }, State::StateIdle, {}, 1},
    {"3 edit cancelled: stops", 2, [](auto &f) { f.list.GetStepAt(0)->SetAlwaysEdit(true); run(f); },
     State::StateRunEdit, [](auto &f, auto &) { f.editCancelled(); }, State::StateIdle, {}, 0},
    {"4 stop: idle at the first step; the late answer reaches nobody", 3, [](auto &f) { run(f); f.completed(); },
     State::StateRunExecute,
     [](auto &f, auto &) {
         // Step 0 is already done here, so this is the reply handle of the request for step 1. It
         // must be kept before STOP, to answer under it afterwards.
         const platform::WindowHandle stale = f.lastReply();
         f.command(STOP);
         f.answer(stepprotocol::CmdCompleted(), 1, 42, stale);
         // Step 0 was finished once while the row was arranged, so its list need not be empty;
         // what counts is that 42 did not arrive, although step 0 is the current step again.
         EXPECT_TRUE(f.step(0).finishedWithValues.isEmpty() || f.step(0).finishedWithValues.last() != 42.0);
         // Step 1 made the request, but the run was stopped before its answer came, so it must not
         // be finished either.
         EXPECT_TRUE(f.step(1).finishedWithValues.isEmpty());
     },
     State::StateIdle, {}, 0},
    {"5 completed before the target: executes the next", 3, [](auto &f) {
         // EditStep asks whether to run up to a later step only if that step is interactive; a
         // plain one is edited at once in StateEditOne.
         f.step(2).interactive = true;
         // Needed here because the test creates the guard for the event only after arrange has
         // returned. It stays alive through the drain, so the prompt is covered whether it appears
         // inside EditStep or while messages are delivered.
         ScriptedPromptsGuard p;
         p.expectMessage(11438, Button::Yes);
         f.list.EditStep(2);
         f.drain();
     },
     State::StateRunToEditTarget, [](auto &f, auto &) { f.completed(); }, State::StateRunToEditTarget, {"Execute 1"}, 1},
    {"5 reaching the target: edits it", 3, [](auto &f) {
         f.step(2).interactive = true;
         ScriptedPromptsGuard p;
         p.expectMessage(11438, Button::Yes);
         f.list.EditStep(2);
         f.drain();
         // Finishes step 0, which leaves step 1 executing. The completion in the event then
         // reaches step 2, which is requested with "Edit 2" and not executed, while the state
         // stays StateRunToEditTarget.
         f.completed();
     },
     State::StateRunToEditTarget, [](auto &f, auto &) { f.completed(); }, State::StateRunToEditTarget, {"Edit 2"}, 2},
    {"5 target edited: idle", 2, [](auto &f) {
         f.step(1).interactive = true;
         ScriptedPromptsGuard p;
         p.expectMessage(11438, Button::Yes);
         f.list.EditStep(1);
         f.drain();
         // With two steps the target is row 1, so this one completion already reaches it and the
         // event starts with its edit open. The state is the same before and after the target is
         // reached, so StateRunToEditTarget alone does not tell which phase the run is in.
         f.completed();
     },
     State::StateRunToEditTarget, [](auto &f, auto &) { f.editCompleted(); EXPECT_EQ(f.step(1).editsCompleted, 1); },
     State::StateIdle, {}, 1},
    {"5 target omitted meanwhile: idle instead of waiting for ever", 3, [](auto &f) {
         f.step(2).interactive = true;
         ScriptedPromptsGuard p;
         p.expectMessage(11438, Button::Yes);
         f.list.EditStep(2);
         f.drain();
         // The target stops being interactive while step 0 still executes. On the next completion
         // the run therefore ends idle on step 0, without posting "Execute 1".
         f.step(2).interactive = false;
     },
     State::StateRunToEditTarget, [](auto &f, auto &) { f.completed(); }, State::StateIdle, {}, 0},
    {"8 edit completed: idle", 3, [](auto &f) { f.list.EditStep(1); f.drain(); }, State::StateEditOne,
     [](auto &f, auto &) { f.editCompleted(); EXPECT_EQ(f.step(1).editsCompleted, 1); }, State::StateIdle, {}, 0},
    {"8 completion while editing: the current step only finishes", 3, [](auto &f) { f.list.EditStep(1); f.drain(); },
     State::StateEditOne, [](auto &f, auto &) { f.completed(); EXPECT_EQ(f.step(0).finishedWithValues.size(), 1); },
     State::StateEditOne, {}, 0},
};

} // namespace

// Plays each row on a fixture of its own, so no steps, requests or state carry over from one row
// to the next.
TEST(CommandListCtrlTest, RunStateTransitions)
{
    for (const Transition &t : kTransitions) {
        SCOPED_TRACE(t.name);
        CommandListFixture f;
        f.addSteps(t.steps);
        // Rows start from an unmodified routine, whatever adding the steps did to the flag.
        f.list.SetModified(false);
        // Delivers what the set-up left in the queue, so that it cannot mix with the messages of
        // the row.
        f.drain();
        if (t.arrange)
            t.arrange(f);
        // A failed ASSERT leaves the whole test, so the rows after a wrongly arranged one are not
        // run.
        ASSERT_EQ(f.list.GetRunState(), t.fromState);
        // Throws away the requests posted by arrange; without this the "Execute 0" of a started
        // run would show up in the comparison below.
        f.takeRequests();
        // Arrange may have changed the state several times, so only the growth from here on
        // counts.
        const int changesBefore = f.parent.runStateChanges;
        {
            ScriptedPromptsGuard prompts;
            t.event(f, prompts);
        }
        EXPECT_EQ(f.list.GetRunState(), t.toState);
        EXPECT_EQ(f.takeRequests(), t.requests);
        EXPECT_EQ(f.list.GetCurrentStep(), t.current);
        // Rows that keep their state make no demand on the notice. For the others one or more is
        // accepted, as an event may pass through several states.
        if (t.fromState != t.toState) {
            EXPECT_GT(f.parent.runStateChanges, changesBefore) << "2112 posted to the parent";
        }
    }
}

// With 1 as the first argument of completed, the second is the value the step finishes with.
// Comparing the whole list also proves that the step was finished exactly once.
TEST(CommandListCtrlTest, CompletionWithResultSetsTheValueBeforeFinishing)
{
    CommandListFixture f;
    f.addSteps(2);
    f.command(RUN);
    f.completed(1, 5);
    EXPECT_EQ(f.step(0).finishedWithValues, QList<double>{5.0});
    // A 64-bit result is read signed.
    f.completed(1, -3);
    EXPECT_EQ(f.step(1).finishedWithValues, QList<double>{-3.0});
    // Step 1 was the last one, so its completion ends the run.
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
}

// Step 0 completes, the run comes to the breakpoint on step 1 and goes idle there with step 1
// current but not requested. The next RUN starts on that same step and must execute it, or the run
// could never get past a breakpoint.
TEST(CommandListCtrlTest, BreakpointStopsBeforeTheStepNotOnTheOneARunStartsAt)
{
    CommandListFixture f;
    f.addSteps(3);
    f.step(1).SetBreakpoint(true);
    f.command(RUN);
    f.completed();
    ASSERT_EQ(f.list.GetRunState(), State::StateIdle);
    ASSERT_EQ(f.list.GetCurrentStep(), 1);
    // Drops "Execute 0" from the first run, so the next comparison sees only what the second run
    // posted.
    f.takeRequests();
    // Run again from the breakpoint: it does not stop there.
    f.command(RUN);
    EXPECT_EQ(f.takeRequests(), QStringList{"Execute 1"});
    f.completed();
    EXPECT_EQ(f.takeRequests(), QStringList{"Execute 2"});
    f.completed();
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
    // A run that gets to the end puts the current step back to the first, unlike single stepping,
    // where one more step forward is needed to rewind.
    EXPECT_EQ(f.list.GetCurrentStep(), 0);
}

TEST(CommandListCtrlTest, AnswerOfAnotherRequestIsIgnored)
{
    CommandListFixture f;
    f.addSteps(3);
    f.command(RUN);
    // Identifies the request for step 0. An answer is matched by this reply handle and not merely
    // by the state the list is in, which is StateRunExecute for both steps.
    const platform::WindowHandle first = f.lastReply();
    f.completed();
    f.takeRequests();
    // The first step answers again, late: nothing moves.
    f.answer(stepprotocol::CmdCompleted(), 1, 9, first);
    f.answer(stepprotocol::CmdCancelled(), 0, 0, first);
    // Had the late answers been accepted, the completion would have moved the run to step 2 or the
    // cancellation would have made it idle.
    EXPECT_EQ(f.list.GetRunState(), State::StateRunExecute);
    EXPECT_EQ(f.list.GetCurrentStep(), 1);
    EXPECT_TRUE(f.takeRequests().isEmpty());
    EXPECT_EQ(f.step(0).finishedWithValues.size(), 1);
    EXPECT_TRUE(f.step(1).finishedWithValues.isEmpty());
    // Two completions from the same request move the run once.
    f.executor.onRequest = [](const FakeExecutor::Request &request) {
        platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
        // Carries the same reply handle as the line above. The first completion finishes step 2
        // and ends the run, so this one arrives when its request is already settled.
        platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
    };
    f.completed();
    EXPECT_EQ(f.takeRequests(), QStringList{"Execute 2"});
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
    // A second entry here would mean that the duplicate completion had finished the step again.
    EXPECT_EQ(f.step(2).finishedWithValues.size(), 1);
}

// Both messages are queued while the first request is handled, the completion ahead of the
// repaint. The list must still let the repaint through before the second request reaches the
// executor.
TEST(CommandListCtrlTest, WaitingMessagesRunBeforeTheNextStepIsPosted)
{
    struct Recorder : platform::MessageTarget
    {
        // Not owned, and dereferenced without a check, so it must be set before the first message
        // is delivered.
        QStringList *log = nullptr;
        qint64 handleMessage(const platform::Message &) override
        {
            log->append(QStringLiteral("repaint"));
            return 0;
        }
    };
    // The log and the recorder are declared before the fixture, so they outlive the executor
    // callback that refers to them.
    QStringList log;
    Recorder recorder;
    recorder.log = &log;
    CommandListFixture f;
    f.addSteps(2);
    f.executor.onRequest = [&](const FakeExecutor::Request &request) {
        log.append(QStringLiteral("request"));
        // The step answers, then its window posts its last update.
        if (log.count(QStringLiteral("request")) == 1) {
            // Only the first request is answered. The second stays open, which ends the log at
            // three entries.
            platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
            platform::MessageHub::instance().post(recorder.handle(), 0x000F, 0, 0);
        }
    };
    f.command(RUN);
    EXPECT_EQ(log, (QStringList{"request", "repaint", "request"}));
}

TEST(CommandListCtrlTest, StepForwardResetsOnlyAModifiedRoutineAtItsStart)
{
    CommandListFixture f;
    f.addSteps(2);
    f.step(0).SetVariableValue(4.0);
    f.step(1).SetVariableValue(6.0);
    // Cleared after the values are set, so that the step forward below meets an unmodified routine
    // and has to leave the 6.0 of step 1 alone.
    f.list.SetModified(false);
    f.command(STEP);
    EXPECT_EQ(f.step(1).GetVariableValue(), 6.0);
    f.completed();
    f.list.SetModified(true);
    f.command(STOP);
    // Stop at the first step resets every value.
    EXPECT_EQ(f.step(1).GetVariableValue(), 0.0);
}

TEST(CommandListCtrlTest, NoExecutorCancelsTheRunInsteadOfWaiting)
{
    FakeListParent parent;
    // An empty executor handle means that no answer can ever come, so the list itself has to end
    // the run. The fixture is bypassed because it supplies an executor.
    CCommandListCtrl list(parent.handle(), platform::WindowHandle());
    // Position -1 appends the step, whereas 0 puts it in front of the others.
    list.InsertCommand(std::make_unique<FakeStep>(QStringLiteral("a")), -1);
    list.OnCommand(RUN);
    CommandListFixture::drain();
    EXPECT_EQ(list.GetRunState(), State::StateIdle);
    EXPECT_EQ(list.GetCurrentStep(), 0);
}

TEST(CommandListCtrlTest, RowsStateImagesAndTexts)
{
    CommandListFixture f;
    // The steps get different flags: breakpoint and always-interactive together, omitted,
    // breakpoint alone, and always-interactive alone. The pair on step 0 has an image of its own,
    // 8, instead of showing just one of 3 and 5.
    f.addSteps(4);
    f.step(0).SetBreakpoint(true);
    f.step(0).SetAlwaysEdit(true);
    f.step(1).SetEnabled(false);
    f.step(2).SetBreakpoint(true);
    f.step(3).SetAlwaysEdit(true);
    // The flags were set on the steps directly and not through the commands of the list, so the
    // images are brought up to date before they are read.
    f.list.UpdateStateImages();
    EXPECT_EQ(f.list.GetRowStateImage(0), 8);
    EXPECT_EQ(f.list.GetRowStateImage(1), 9);
    EXPECT_EQ(f.list.GetRowStateImage(2), 3);
    EXPECT_EQ(f.list.GetRowStateImage(3), 5);
    EXPECT_EQ(f.list.GetRowStateImage(4), 1); // the end row
    EXPECT_EQ(f.list.GetRowCategoryImage(4), CCommandListCtrl::EndRowImage);
    // The end row can be addressed like the others but has no step behind it, so code that walks
    // the rows must expect null here.
    EXPECT_EQ(f.list.GetStepAt(4), nullptr);
    // The number column counts from one while rows count from zero, so row 2 shows "3".
    EXPECT_EQ(f.list.GetRowText(2, CCommandListCtrl::ColumnNumber), QStringLiteral("3"));
    EXPECT_EQ(f.list.GetRowText(2, CCommandListCtrl::ColumnCommand), QStringLiteral("s2"));

    // The change notice rewrites the row and marks the routine modified.
    f.list.SetModified(false);
    f.step(2).SetComment(QStringLiteral("why"));
    f.step(2).NotifyChanged();
    EXPECT_EQ(f.list.GetRowText(2, CCommandListCtrl::ColumnComments), QStringLiteral("why"));
    EXPECT_TRUE(f.list.IsModified());

    // Omitting and breakpoints do not modify the routine; always-interactive does.
    f.list.SetModified(false);
    // Step 0 is current and step 1 was disabled above, so omitting step 0 leaves step 2 as the
    // first that can run. The selection stays on row 0 for the two commands that follow.
    f.list.SetSelectedRows({0});
    f.list.OnOmitStep();
    EXPECT_EQ(f.list.GetCurrentStep(), 2); // the current step moved on past the omitted ones
    f.list.OnToggleBreakpoint();
    EXPECT_FALSE(f.list.IsModified());
    f.list.OnAlwaysEditStep();
    EXPECT_TRUE(f.list.IsModified());

    // Deleting asks, then keeps the current step on its follower.
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(11122, Button::Yes);
    // Removes the two steps in front of the current one: step 2 becomes row 0 and remains current.
    // It keeps its command text "s2", while its number is worked out anew from the row and becomes
    // "1".
    f.list.SetSelectedRows({0, 1});
    f.list.OnDeleteSteps();
    EXPECT_EQ(f.list.GetStepCount(), 2);
    EXPECT_EQ(f.list.GetCurrentStep(), 0);
    EXPECT_EQ(f.list.GetRowText(0, CCommandListCtrl::ColumnCommand), QStringLiteral("s2"));
    EXPECT_EQ(f.list.GetRowText(0, CCommandListCtrl::ColumnNumber), QStringLiteral("1"));
}

// An edit that changed the step's record reports it, whether or not the step sent a change notice:
// the row shows the new texts and the routine is modified. An edit that changed nothing (a dialog
// cancelled, which some steps answer with "EditCompleted") leaves the routine as it was.
TEST(CommandListCtrlTest, AnEditThatChangedTheStepMarksTheRoutineModified)
{
    // A step that takes what was drawn on the view when its edit has completed, as the region steps do.
    class DrawnStep : public FakeStep
    {
    public:
        DrawnStep()
            : FakeStep(QStringLiteral("drawn"))
        {
        }
        // Runs while the list is handling the completion, so a check for changes made before this
        // call would miss it.
        void OnEditCompleted() override { SetComment(QStringLiteral("drawn")); }
    };
    struct Case
    {
        const char *name;
        bool drawn;     // the step changes in OnEditCompleted
        bool change;    // the step changes itself before it answers
        bool current;   // the edited step is the current one: the run goes on after the edit
        // Plays the executor's side of the edit; the cases that execute the current step end with
        // a completion.
        std::function<void(CommandListFixture &)> answer;
        // Expected both for the modified flag of the routine and for a rowChanged signal on the
        // edited row, which have to agree.
        bool modified;
    };
    const Case cases[] = {
        {"completed, nothing changed", false, false, false, [](auto &f) { f.editCompleted(); }, false},
        {"completed after a change", false, true, false, [](auto &f) { f.editCompleted(); }, true},
        {"cancelled after a change", false, true, false, [](auto &f) { f.editCancelled(); }, true},
        {"taken when the edit completed", true, false, false, [](auto &f) { f.editCompleted(); }, true},
        {"current step, edited and executed", false, true, true, [](auto &f) { f.completed(1, 0); }, true},
        {"current step, completed, then executed", false, true, true,
         [](auto &f) { f.editCompleted(); f.completed(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandListFixture f;
        f.add();
        if (c.drawn)
            f.list.InsertCommand(std::make_unique<DrawnStep>(), -1);
        else
            f.add();
        // Row 0 is the current step, so editing it belongs to a run; row 1 is edited on its own
        // and ends idle.
        const int row = c.current ? 0 : 1;
        f.list.SetModified(false);
        QList<int> changedRows;
        // Connected after the steps were added, so only signals from the edit onwards are
        // recorded.
        QObject::connect(&f.list, &CCommandListCtrl::rowChanged, [&](int changed) { changedRows << changed; });
        f.list.EditStep(row);
        f.drain();
        // Makes sure that the edit is really open before the step is changed; otherwise the change
        // would not count as part of an edit.
        ASSERT_EQ(f.takeRequests(), QStringList{QStringLiteral("Edit %1").arg(row)});
        if (c.change)
            f.list.GetStepAt(row)->SetComment(QStringLiteral("changed"));
        c.answer(f);
        EXPECT_EQ(f.list.IsModified(), c.modified);
        // Tests for the row and not for an exact list, because other rows may be reported too and
        // the same row more than once.
        EXPECT_EQ(changedRows.contains(row), c.modified);
        // Holds in the unchanged case as well: the row must show what the step holds, whichever
        // way the edit ended.
        EXPECT_EQ(f.list.GetRowText(row, CCommandListCtrl::ColumnComments), f.list.GetStepAt(row)->GetComment());
    }
}

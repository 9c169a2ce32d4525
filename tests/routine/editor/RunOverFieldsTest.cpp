#include "CommandListFixture.h"
#include "ScriptedPromptsGuard.h"
#include "resources/CommandIds.h"

#include <gtest/gtest.h>

using Button = platform::Prompts::Button;
using State = CCommandListCtrl::RunState;

namespace {

constexpr int RUNF = ID_ROUTINE_RUN_OVER_FIELDS;

// Answers every request at once and keeps the rows executed, in order.
struct AutoRun
{
    CommandListFixture &f;
    QList<int> executed;

    explicit AutoRun(CommandListFixture &fixture)
        : f(fixture)
    {
        f.executor.onRequest = [this](const FakeExecutor::Request &request) {
            for (int row = 0; row < f.list.GetStepCount(); ++row) {
                if (f.list.GetStepAt(row) == request.step.as<CCmdObject>())
                    executed.append(row);
            }
            platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
        };
    }
};

CRoutineMultifieldSetup setupOf(int mode, int start, int end)
{
    CRoutineMultifieldSetup setup;
    setup.m_nMode = mode;
    setup.m_nStartStep = start;
    setup.m_nEndStep = end;
    return setup;
}

} // namespace

TEST(RunOverFieldsTest, FixedNumberOfFieldsRepeatsTheFieldStepsThenRunsTheRestOnce)
{
    CommandListFixture f;
    f.addSteps(6);
    CRoutineMultifieldSetup setup = setupOf(CRoutineMultifieldSetup::ModeFixedNumber, 1, 3);
    setup.m_nFixedNumberOfFields = 2;
    setup.m_nFieldCountX = 2;
    setup.m_nFieldCountY = 1;
    f.list.SetMultifieldSetup(setup);
    AutoRun run(f);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Field no 1 (of 2) completed!\nPlease move the sample"), Button::Yes)
        .withButtons(platform::Prompts::Buttons::YesNo);
    f.command(RUNF);
    // Field 1: steps 0..3; field 2 from the start step 1; then 4 and 5 once, without a question.
    EXPECT_EQ(run.executed, (QList<int>{0, 1, 2, 3, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
    EXPECT_EQ(f.frame.results.received, QStringList{"DeleteAll"});
    EXPECT_EQ(f.frame.wentLive, 2);
    // A new run over fields starts counting again.
    EXPECT_EQ(f.list.GetFieldCounter(), 2);
}

TEST(RunOverFieldsTest, ValidationNoDiscardsTheFieldAndKeepsTheCounter)
{
    CommandListFixture f;
    f.addSteps(2);
    CRoutineMultifieldSetup setup = setupOf(CRoutineMultifieldSetup::ModeFixedNumber, -1, -1);
    setup.m_nFixedNumberOfFields = 2;
    setup.m_nFieldCountX = 3;
    setup.m_nFieldCountY = 2;
    setup.m_bValidateEachField = true;
    f.list.SetMultifieldSetup(setup);
    AutoRun run(f);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Field number 1 (of 6) complete.\nAccept this field?"), Button::No)
        .withIcon(platform::Prompts::Icon::Question);
    prompts.expectMessage(QStringLiteral("Field no 0 (of 2) completed!"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field number 1 (of 6) complete.\nAccept this field?"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field no 1 (of 2) completed!"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field number 2 (of 6) complete."), Button::Yes);
    f.command(RUNF);
    EXPECT_EQ(f.frame.discarded, QStringList{f.list.GetRoutineId() + QStringLiteral(":1")});
    EXPECT_EQ(run.executed, (QList<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(f.list.GetFieldCounter(), 2);
}

TEST(RunOverFieldsTest, UntilStoppedAsksAfterEveryField)
{
    CommandListFixture f;
    f.addSteps(2);
    f.list.SetMultifieldSetup(setupOf(CRoutineMultifieldSetup::ModeUntilStopped, -1, 0));
    AutoRun run(f);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("You have now made 1 iterations"), Button::Yes);
    prompts.expectMessage(QStringLiteral("You have now made 2 iterations"), Button::No);
    f.command(RUNF);
    EXPECT_EQ(run.executed, (QList<int>{0, 0, 1}));
}

TEST(RunOverFieldsTest, PatternModeVisitsEveryPositionWithoutAsking)
{
    CommandListFixture f;
    f.addSteps(3);
    f.list.SetMultifieldSetup(setupOf(CRoutineMultifieldSetup::ModePattern, 1, 1));
    services::StagePattern pattern;
    pattern.columns = 3;
    pattern.rows = 1;
    f.frame.pattern = pattern;
    AutoRun run(f);
    f.command(RUNF);
    EXPECT_EQ(run.executed, (QList<int>{0, 1, 1, 1, 2}));
    EXPECT_EQ(f.list.GetFieldCounter(), 3);

    // No current pattern: said after the first field, then the run goes on as after the last.
    CommandListFixture g;
    g.addSteps(3);
    g.list.SetMultifieldSetup(setupOf(CRoutineMultifieldSetup::ModePattern, 1, 1));
    AutoRun plain(g);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(59520);
    g.command(RUNF);
    EXPECT_EQ(plain.executed, (QList<int>{0, 1, 2}));
}

TEST(RunOverFieldsTest, FieldEndIsSeenWhenTheStepAfterItIsOmittedOrItLiesBeyondTheSteps)
{
    for (const int end : {1, 7}) {
        SCOPED_TRACE(end);
        CommandListFixture f;
        f.addSteps(4);
        f.step(2).SetEnabled(false);
        CRoutineMultifieldSetup setup = setupOf(CRoutineMultifieldSetup::ModeFixedNumber, -1, end);
        setup.m_nFixedNumberOfFields = 2;
        f.list.SetMultifieldSetup(setup);
        AutoRun run(f);
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Field no 1 (of 2) completed!"), Button::Yes);
        f.command(RUNF);
        if (end == 1)
            EXPECT_EQ(run.executed, (QList<int>{0, 1, 0, 1, 3}));
        else
            EXPECT_EQ(run.executed, (QList<int>{0, 1, 3, 0, 1, 3}));
    }
}

TEST(RunOverFieldsTest, EmptyRoutineOnlyClearsTheResults)
{
    CommandListFixture f;
    f.command(RUNF);
    EXPECT_EQ(f.frame.results.received, QStringList{"DeleteAll"});
    EXPECT_TRUE(f.executor.requests.empty());
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
}

/*
 * Runs the routine editor's run commands against a fake executor and scripted prompts, then checks
 * which rows were executed, what the user was asked or told and what state the list ends in. A
 * test fills a fixture with steps, stores a multi-field setup, installs AutoRun where steps must
 * complete, and only then sends the command. AutoRun answers each request, and that answer carries
 * the run to its next step. The expectations follow f.command directly, so an answered run has to
 * be over when that call returns. Rows are zero-based, while the texts shown to the user count
 * from one.
 */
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
    // Held by reference, so the fixture has to be declared before the AutoRun and outlive it.
    CommandListFixture &f;
    QList<int> executed;

    explicit AutoRun(CommandListFixture &fixture)
        : f(fixture)
    {
        // The handler captures this, so the object must stay where it was built for as long as the
        // executor can send requests.
        f.executor.onRequest = [this](const FakeExecutor::Request &request) {
            for (int row = 0; row < f.list.GetStepCount(); ++row) {
                // A request carries the step and no row, so the row is found by comparing object
                // addresses. A step that is not in the list would add nothing to executed.
                if (f.list.GetStepAt(row) == request.step.as<CCmdObject>())
                    executed.append(row);
            }
            // Posting the completion to the window named in the request is what lets the run
            // advance. Without it the run stays at its first step, which the start caption test
            // relies on.
            platform::MessageHub::instance().post(request.reply, stepprotocol::CmdCompleted(), 0, 0);
        };
    }
};

// Start and end are zero-based rows. With -1 as start a field begins at row 0, and with -1 as end
// it closes after the last step.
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
    // One question is scripted for two fields: it comes between them, and none follows the last.
    prompts.expectMessage(QStringLiteral("Field no 1 (of 2) completed!\nPlease move the sample"), Button::Yes)
        .withButtons(platform::Prompts::Buttons::YesNo);
    f.command(RUNF);
    // Field 1: steps 0..3; field 2 from the start step 1; then 4 and 5 once, without a question.
    EXPECT_EQ(run.executed, (QList<int>{0, 1, 2, 3, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
    // The results are cleared once for the whole run, not again for field 2.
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
    // The two totals differ on purpose: the acceptance question counts against 3 x 2 = 6, the
    // completion message against the fixed number 2.
    setup.m_nFieldCountX = 3;
    setup.m_nFieldCountY = 2;
    setup.m_bValidateEachField = true;
    f.list.SetMultifieldSetup(setup);
    AutoRun run(f);
    ScriptedPromptsGuard prompts;
    // Trace of the answers: No to field 1 takes the counter back, so the next message says 0 of 2
    // and the steps run again as field 1. Yes then makes it 1 of 2, and Yes to field 2 ends the
    // run. That is three passes for two accepted fields.
    prompts.expectMessage(QStringLiteral("Field number 1 (of 6) complete.\nAccept this field?"), Button::No)
        .withIcon(platform::Prompts::Icon::Question);
    prompts.expectMessage(QStringLiteral("Field no 0 (of 2) completed!"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field number 1 (of 6) complete.\nAccept this field?"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field no 1 (of 2) completed!"), Button::Yes);
    prompts.expectMessage(QStringLiteral("Field number 2 (of 6) complete."), Button::Yes);
    f.command(RUNF);
    // The entry joins the routine's id and the number of the rejected field. The accepted ones
    // leave nothing here.
    EXPECT_EQ(f.frame.discarded, QStringList{f.list.GetRoutineId() + QStringLiteral(":1")});
    EXPECT_EQ(run.executed, (QList<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(f.list.GetFieldCounter(), 2);
}

TEST(RunOverFieldsTest, UntilStoppedAsksAfterEveryField)
{
    CommandListFixture f;
    f.addSteps(2);
    // Row 0 alone is the repeated field. The No after the second iteration ends the repeating but
    // not the run, so row 1 still follows once: 0, 0, 1.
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
    // 3 columns x 1 row give three positions, so row 1 runs three times, between row 0 before the
    // fields and row 2 after them.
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
    // End 1 has the disabled row 2 right behind it, so the field must close without that row being
    // reached. End 7 lies past the four rows, so the last row closes the field and row 3 is
    // repeated too.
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
    // No AutoRun is needed, as no step is ever requested. Clearing the results does not depend on
    // there being steps.
    f.command(RUNF);
    EXPECT_EQ(f.frame.results.received, QStringList{"DeleteAll"});
    EXPECT_TRUE(f.executor.requests.empty());
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
}

// When a run starts the status bar says how many fields it covers: "Run script" one, and how many
// "Run over fields" would, when the routine has a multi-field setup; "Run over fields" in the caption
// of its first field, with a pattern whose field of view no calibration gives the steps it takes.
TEST(RunOverFieldsTest, ARunSaysHowManyFieldsItCoversWhenItStarts)
{
    services::StagePattern grid;
    grid.name = QStringLiteral("Grid");
    grid.columns = 3;
    grid.rows = 3;
    // Copied from the 3 x 3 grid, so it keeps nine positions and differs only in its field of view
    // and stage distances.
    services::StagePattern unknownField = grid;
    unknownField.equalToFieldOfView = true;
    unknownField.fieldOfViewUnknown = true;
    unknownField.distanceX = 1.0;
    unknownField.distanceY = 0.75;
    struct Case
    {
        const char *name;
        int command;
        int mode;
        int end;
        std::optional<services::StagePattern> pattern;
        const char *said;
    };
    // The mode alone does not make a multi-field setup: until stopped with start and end both -1
    // counts as a plain routine, whereas end 0 in the same mode brings in the second half of the
    // sentence.
    const Case cases[] = {
        {"plain routine", ID_ROUTINE_RUN, CRoutineMultifieldSetup::ModeUntilStopped, -1, std::nullopt,
         "Running the routine on one field."},
        {"pattern setup", ID_ROUTINE_RUN, CRoutineMultifieldSetup::ModePattern, -1, grid,
         "Running the routine on one field; \"Run over fields\" runs it over the 9 positions of the pattern \"Grid\"."},
        {"fixed number", ID_ROUTINE_RUN, CRoutineMultifieldSetup::ModeFixedNumber, -1, std::nullopt,
         "Running the routine on one field; \"Run over fields\" runs it over 5 fields."},
        {"until stopped, with an end step", ID_ROUTINE_RUN, CRoutineMultifieldSetup::ModeUntilStopped, 0, std::nullopt,
         "Running the routine on one field; \"Run over fields\" runs it over fields until the run is stopped."},
        {"pattern setup, no pattern", ID_ROUTINE_RUN, CRoutineMultifieldSetup::ModePattern, -1, std::nullopt,
         "Running the routine on one field; \"Run over fields\" runs it over the positions of a stage pattern, but "
         "none is selected."},
        {"over the pattern", RUNF, CRoutineMultifieldSetup::ModePattern, -1, grid, "Field 1 of 9"},
        {"over a pattern of an unknown field of view", RUNF, CRoutineMultifieldSetup::ModePattern, -1, unknownField,
         "Field 1 of 9 (no calibration gives the field of view: the stage steps 1.000 x 0.750 mm)"},
        {"over a fixed number", RUNF, CRoutineMultifieldSetup::ModeFixedNumber, -1, std::nullopt, "Field 1 of 5"},
        {"until stopped", RUNF, CRoutineMultifieldSetup::ModeUntilStopped, -1, std::nullopt,
         "Field 1 (until the run is stopped)"},
        {"over no pattern", RUNF, CRoutineMultifieldSetup::ModePattern, -1, std::nullopt,
         "Field 1 (no stage pattern is selected)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandListFixture f;
        f.addSteps(2);
        CRoutineMultifieldSetup setup = setupOf(c.mode, -1, c.end);
        // Set for every case, but only the fixed number texts may show the 5.
        setup.m_nFixedNumberOfFields = 5;
        f.list.SetMultifieldSetup(setup);
        f.frame.pattern = c.pattern;
        f.command(c.command); // the first step waits for its answer
        // No AutoRun answers here, so the run is still on its first step and the texts are those
        // of its start. A failed ASSERT leaves the whole test, and the cases after it are not
        // tried.
        ASSERT_TRUE(f.list.IsRunning());
        // A run over fields reports in the progress caption, a plain run in the status bar.
        const QStringList said = c.command == RUNF ? f.frame.progress.captions : f.frame.statusTexts;
        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.first().toStdString(), c.said);
    }
}

// Over a pattern whose last position the stage has passed (a second run without a new start), the
// run stops after its first field and says why, instead of measuring one place for every field.
TEST(RunOverFieldsTest, APatternWithNoPositionLeftStopsTheRunAfterItsFirstField)
{
    CommandListFixture f;
    f.addSteps(2);
    f.list.SetMultifieldSetup(setupOf(CRoutineMultifieldSetup::ModePattern, -1, -1));
    services::StagePattern pattern;
    pattern.name = QStringLiteral("Row");
    pattern.columns = 3;
    f.frame.pattern = pattern;
    // Equal to the number of positions, 3, so the pattern is already used up when the run begins.
    f.frame.positionCounter = 3;
    AutoRun run(f);
    ScriptedPromptsGuard prompts;
    // Field 1 is still measured in full. The stop comes on the way to field 2, so the text names
    // field 2 together with the last step done, row 1, shown as step 2.
    prompts.expectMessage(QStringLiteral("The routine stopped at step 2 (s1) in field 2:\nThe stage has passed the last position "
                                         "of the pattern \"Row\": no position is left for field 2 of 3. Set the start "
                                         "position, or go to it, before a run over the pattern's fields."))
        .withIcon(platform::Prompts::Icon::Warning);
    f.command(RUNF);
    // Proves that the warning really appeared; the executed rows alone would not show why the run
    // ended.
    EXPECT_TRUE(prompts.allConsumed());
    EXPECT_EQ(run.executed, (QList<int>{0, 1}));
    EXPECT_EQ(f.list.GetRunState(), State::StateIdle);
}

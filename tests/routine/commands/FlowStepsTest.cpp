/*
 * Exercises the flow-control, prompt and variable steps of a routine by running them in a test
 * driver with fake services and scripted answers to their boxes. A typical test fills a driver
 * with steps, queues the messages and dialogs it expects, then runs the whole list or one row. It
 * then compares the rows visited, the answers the steps posted, and the variable values or display
 * texts left behind. Prompts have to be queued before the row that raises them runs, because the
 * box is answered from that script while the step executes. Editor tests follow the same path
 * through the driver's edit call, and expressions from stored records are run in separate
 * processes.
 */
#include "CommaDecimalLocale.h"
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepTestDriver.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/commands/RoutineBoxes.h"
#include "routine/commands/RoutineVariables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using Rows = std::vector<int>;
using Icon = platform::Prompts::Icon;

namespace {

// The step is handed over by unique_ptr, so the caller gives up ownership when passing it on.
// Tests that change or inspect a step afterwards pass it to driver.add, which returns a reference
// to it; append suits steps that need no further handling.
std::unique_ptr<CCmdLabel> label(const QString &text)
{
    auto step = std::make_unique<CCmdLabel>();
    step->SetLabel(text);
    return step;
}

std::unique_ptr<CCmdGoTo> goTo(const QString &target)
{
    auto step = std::make_unique<CCmdGoTo>();
    step->SetTarget(target);
    return step;
}

// The operator is an index: 0 is equal, 1 less, 2 greater and 3 not equal, as the tables and
// display texts below show. The target may be a label or a row number.
std::unique_ptr<CCmdIfThen> ifThen(const QString &left, int op, const QString &right, const QString &target)
{
    auto step = std::make_unique<CCmdIfThen>();
    step->SetCondition(left, op, right);
    step->SetTargetLabel(target);
    return step;
}

// The operator indexes are those of ifThen, but this step compares texts for order too, so "10"
// counts as less than "9". It takes no target, because it jumps back to the Do step it closes.
std::unique_ptr<CCmdWhile> whileStep(const QString &left, int op, const QString &right)
{
    auto step = std::make_unique<CCmdWhile>();
    step->SetCondition(left, op, right);
    return step;
}

// The default name "#I" is also the one a new CCmdFor starts with, so leaving the argument out
// describes the same loop variable as an untouched step.
std::unique_ptr<CCmdFor> forStep(const QString &start, const QString &end, const QString &variable = QStringLiteral("#I"))
{
    auto step = std::make_unique<CCmdFor>();
    step->SetRange(start, end);
    step->SetVariableName(variable);
    return step;
}

// A trace step completes without a prompt, which makes it a neutral loop body whose visits can be
// counted. Given a variable name, it also serves as the owner of a variable for other steps to
// read or set.
std::unique_ptr<CCmdTrace> trace(const QString &text = {})
{
    auto step = std::make_unique<CCmdTrace>();
    step->SetText(text);
    return step;
}

// Each "CmdGoto" answer is followed at once by the step's "CmdCompleted".
void expectJumpsBeforeCompletion(const QStringList &answers)
{
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (answers.at(i).startsWith(QLatin1String("CmdGoto"))) {
            // Guards the access to i + 1 when a jump is the last answer. A failed ASSERT leaves
            // this helper only, so the calling test still runs its remaining checks.
            ASSERT_LT(i + 1, answers.size());
            EXPECT_EQ(answers.at(i + 1), QStringLiteral("CmdCompleted(0,0)")) << i;
        }
    }
}

// GoogleTest builds a new fixture for each test, so no steps, answers or queued prompts carry
// over. Members are destroyed in reverse order, which keeps the prompts and services alive until
// the driver and its steps are gone.
class FlowSteps : public ::testing::Test
{
protected:
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

} // namespace

// Rows 2 and 4 both carry the label "Start". The jump lands on row 2, row 1 is skipped, and the
// run then passes through 3 and 4 in order.
TEST_F(FlowSteps, GoToTakesTheUpperOfTwoEqualLabels)
{
    driver.append(goTo(QStringLiteral("Start")));
    driver.append(trace());
    driver.append(label(QStringLiteral("Start")));
    driver.append(trace());
    driver.append(label(QStringLiteral("Start")));
    EXPECT_EQ(driver.run(), (Rows{0, 2, 3, 4}));
    EXPECT_EQ(driver.answers.mid(0, 2), (QStringList{QStringLiteral("CmdGoto(2,0)"), QStringLiteral("CmdCompleted(0,0)")}));
    // Row 0 gives two answers, the jump and its completion, and rows 2, 3 and 4 give one
    // completion each: 2 + 3 = 5.
    EXPECT_EQ(driver.answers.size(), 5);
}

TEST_F(FlowSteps, GoToTargetsByLabelOrRowNumber)
{
    struct Case
    {
        const char *target;
        QStringList answers;
    };
    const Case cases[] = {
        {"2", {QStringLiteral("CmdGoto(2,0)"), QStringLiteral("CmdCompleted(0,0)")}},   // the third row
        {"Line 5", {QStringLiteral("CmdGoto(0,0)"), QStringLiteral("CmdCompleted(0,0)")}}, // no leading number: 0
        {" 7 ", {QStringLiteral("CmdGoto(7,0)"), QStringLiteral("CmdCompleted(0,0)")}},
        {"Here", {QStringLiteral("CmdGoto(3,0)"), QStringLiteral("CmdCompleted(0,0)")}},
        {"here", {QStringLiteral("CmdCompleted(0,0)")}}, // labels compare with case
        {"abc", {QStringLiteral("CmdCompleted(0,0)")}},
        // Row numbers keep their sign; the step list goes on at its first enabled step for them.
        {"-5", {QStringLiteral("CmdGoto(-5,0)"), QStringLiteral("CmdCompleted(0,0)")}},
        {" -1 ", {QStringLiteral("CmdGoto(-1,0)"), QStringLiteral("CmdCompleted(0,0)")}},
        {"-2 back", {QStringLiteral("CmdGoto(-2,0)"), QStringLiteral("CmdCompleted(0,0)")}},
    };
    driver.append(trace());
    // The jump sits in row 1 and the label "Here" in row 3, which is where the 3 in the expected
    // answer comes from. The target is replaced for each case, so one step serves the whole table.
    CCmdGoTo &jump = driver.add(goTo(QString()));
    driver.append(trace());
    driver.append(label(QStringLiteral("Here")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        jump.SetTarget(QString::fromUtf8(c.target));
        // A missing target posts no jump, so a lone completion in the expected answers also marks
        // the cases that need an error message queued.
        const bool missing = c.answers.size() == 1;
        if (missing)
            prompts.expectMessage(QStringLiteral("Execution failure!\nLine or Label '%1' does not exist!").arg(c.target))
                .withIcon(Icon::Error);
        driver.answers.clear();
        // Executes this row alone. The posted jump is recorded but not followed, otherwise the
        // completions of later rows would appear in the answers as well.
        driver.execute(1);
        EXPECT_EQ(driver.answers, c.answers);
    }
}

TEST_F(FlowSteps, AMissingGoToTargetIsReportedAndTheRunGoesOn)
{
    driver.append(goTo(QStringLiteral("abc")));
    driver.append(trace());
    prompts.expectMessage(10275).withIcon(Icon::Error);
    // The step still completes after its error, so row 1 follows as if there had been no jump, and
    // the run does not count as cancelled.
    EXPECT_EQ(driver.run(), (Rows{0, 1}));
    EXPECT_FALSE(driver.cancelled);
}

TEST_F(FlowSteps, IfThenReportsAMissingLabelEvenWhenTheConditionIsFalse)
{
    // The condition 1 = 2 is false, so no jump is due, yet the error is expected. The target is
    // checked whatever the comparison gives, which brings a mistyped label to light even on a pass
    // that would not use it.
    driver.append(ifThen(QStringLiteral("1"), 0, QStringLiteral("2"), QStringLiteral("Nowhere")));
    driver.append(trace());
    prompts.expectMessage(QStringLiteral("Line or Label 'Nowhere' does not exist!")).withIcon(Icon::Error);
    EXPECT_EQ(driver.run(), (Rows{0, 1}));
}

TEST_F(FlowSteps, IfThenPostsANegativeRowWithItsSign)
{
    driver.append(trace());
    CCmdIfThen &condition = driver.add(ifThen(QStringLiteral("1"), 0, QStringLiteral("1"), QStringLiteral("-5")));
    driver.execute(1);
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("CmdGoto(-5,0)"), QStringLiteral("CmdCompleted(0,0)")}));
    // With the condition now false, the target "-5" gives neither a jump nor an error. A negative
    // row number therefore counts as an existing target, unlike the unknown label in the test
    // above.
    condition.SetCondition(QStringLiteral("1"), 0, QStringLiteral("2"));
    driver.answers.clear();
    driver.execute(1);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")}) << "no jump and no message";
}

TEST_F(FlowSteps, IfThenComparesTextsForEqualityAndIntegersForOrder)
{
    struct Case
    {
        const char *left;
        int op;
        const char *right;
        bool jumps;
    };
    // Operators 0 and 3 compare the expanded texts, so "1" and "1.0" differ. Operators 1 and 2
    // compare whole numbers: "2.5000" becomes 2, which is less than 3, and "abc" becomes 0, which
    // is greater than -1. As texts, "10" would come before "9", so the first two rows tell the two
    // ways of comparing apart.
    const Case cases[] = {
        {"10", 1, "9", false}, // integers: 10 is not less than 9
        {"10", 2, "9", true},
        {"2.5000", 1, "3", true}, // 2 < 3
        {"abc", 2, "-1", true},   // no number reads as 0
        {"1", 0, "1", true},
        {"1", 0, "1.0", false},   // equality compares the texts
        {"1", 3, "1.0", true},
        {"#RetValue", 0, "$OK", true},
    };
    // This box is not executed. It stands above the condition as the owner of "#RetValue", and its
    // value is set to 1 by hand so that it equals "$OK" in the last case.
    CCmdMessageBox &box = driver.add<CCmdMessageBox>();
    box.SetVariableValue(1);
    CCmdIfThen &condition = driver.add(ifThen(QString(), 0, QString(), QStringLiteral("Top")));
    driver.append(label(QStringLiteral("Top")));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ' ' << c.op << ' ' << c.right);
        condition.SetCondition(QString::fromUtf8(c.left), c.op, QString::fromUtf8(c.right));
        driver.answers.clear();
        driver.execute(1);
        // A jump is posted in addition to the completion, so a true condition gives two answers
        // and a false one gives a single completion.
        EXPECT_EQ(driver.answers.size(), c.jumps ? 2 : 1);
        EXPECT_EQ(driver.answers.first(), c.jumps ? QStringLiteral("CmdGoto(2,0)") : QStringLiteral("CmdCompleted(0,0)"));
    }
}

TEST_F(FlowSteps, AnUnknownIfOperatorIsReportedAndDoesNotJump)
{
    // Operator 7 lies outside 0 to 3. The target label exists, so the unknown operator is the one
    // problem the step can report.
    driver.append(ifThen(QStringLiteral("1"), 7, QStringLiteral("1"), QStringLiteral("Top")));
    driver.append(label(QStringLiteral("Top")));
    prompts.expectMessage(QStringLiteral("Unknow operator in If..Then statement"));
    driver.execute(0);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
}

TEST_F(FlowSteps, WhileComparesTexts)
{
    // Gives the While in row 1 a Do to return to. A true condition then shows as a jump to row 0.
    driver.add<CCmdDo>();
    CCmdWhile &condition = driver.add(whileStep(QStringLiteral("10"), 1, QStringLiteral("9")));
    driver.execute(1);
    // "10" comes before "9" as text, so the loop goes on.
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("CmdGoto(0,0)"), QStringLiteral("CmdCompleted(0,0)")}));
    driver.answers.clear();
    // After trimming, "9" comes after "10" as text and the condition is true. Untrimmed, the
    // leading blank would sort before "1" and make it false, so this case shows that the blanks
    // are removed.
    condition.SetCondition(QStringLiteral(" 9 "), 2, QStringLiteral("10")); // trimmed before expansion
    driver.execute(1);
    EXPECT_EQ(driver.answers.first(), QStringLiteral("CmdGoto(0,0)"));
    driver.answers.clear();
    condition.SetCondition(QStringLiteral("a"), 9, QStringLiteral("a")); // another operator: false, no message
    driver.execute(1);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
}

TEST_F(FlowSteps, ForRunsItsBodyFromStartToEnd)
{
    struct Case
    {
        const char *start;
        const char *end;
        int bodyRuns;
        double counterAfter;
    };
    // The end is tested after the body, so a loop from 3 to 1 still runs once and leaves the
    // counter at 4. In general the counter ends one past the last pass. No step owns "#Limit", so
    // it reads as -1 and the passes are -1, 0, 1 and 2: four runs, with 3 left over.
    const Case cases[] = {{"0", "1", 2, 2}, {"3", "1", 1, 4}, {"1", "4", 4, 5}, {"#Limit", "2", 4, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        // A driver for each case keeps the rows at For 0, body 1 and Next 2. Adding to the
        // fixture's driver would shift them and mix in the loops of earlier cases.
        StepTestDriver routine;
        CCmdFor &loop = routine.add(forStep(QString::fromUtf8(c.start), QString::fromUtf8(c.end)));
        CCmdTrace &body = routine.add(trace(QStringLiteral("#I")));
        routine.add<CCmdNext>();
        const Rows rows = routine.run();
        // Row 1 is the body, so the number of times it appears among the visited rows is the
        // number of passes.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), 1), c.bodyRuns);
        EXPECT_EQ(loop.GetVariableValue(), c.counterAfter);
        EXPECT_EQ(body.GetParameterText(), QStringLiteral("#I->%1").arg(c.counterAfter)); // the list's current row reads it
        expectJumpsBeforeCompletion(routine.answers);
    }
}

// Next jumps back to the For row itself, so a For has to tell a return from its own Next apart
// from a new entry. The inner loop here is entered three times and must begin again at 1 each
// time.
TEST_F(FlowSteps, ANestedForRunsItsWholeCountOnEveryPassOfTheOuterLoop)
{
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("#I")));
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("#J")));
    driver.append(trace());
    driver.add<CCmdNext>();
    driver.add<CCmdNext>();
    const Rows rows = driver.run();
    // Row 2 is the body of the inner loop. Three outer passes of two inner passes give 6 visits;
    // an inner counter left standing after the first outer pass would give fewer.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 3 * 2);
    // Both counters stop one past their end value: 4 for the outer loop to 3, and 3 for the inner
    // loop to 2.
    EXPECT_EQ(driver.step(0).GetVariableValue(), 4.0);
    EXPECT_EQ(driver.step(1).GetVariableValue(), 3.0);
}

// A For loop inside a Do...While loop starts its count afresh on every pass of the Do loop.
TEST_F(FlowSteps, AForInsideAnotherLoopStartsItsCountOnEveryPass)
{
    CCmdDo &outer = driver.add<CCmdDo>();
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("3")));
    driver.append(trace());
    driver.add<CCmdNext>();
    // The Do counter goes up before the comparison, so this While sees 1 and then 2. "1" is less
    // than "2" and repeats the loop; "2" is not, which gives two passes. These comparisons are on
    // texts, which order like numbers while both sides have one digit.
    driver.append(whileStep(QStringLiteral("#Iterations"), 1, QStringLiteral("2")));
    const Rows rows = driver.run();
    EXPECT_EQ(outer.GetIterationCounter(), 2);
    // The first pass leaves the For counter at 4. The second pass can add its three visits only if
    // the count returns to 1 on entry: 2 * 3 = 6.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 2 * 3);
}

// A Do...While loop inside another: each While closes its own Do.
TEST_F(FlowSteps, DoLoopsNest)
{
    CCmdDo &outer = driver.add<CCmdDo>();                                                  // 0
    CCmdDo &inner = driver.add<CCmdDo>();                                                  // 1
    driver.append(trace());                                                                // 2
    driver.append(whileStep(QStringLiteral("#Iterations"), 1, QStringLiteral("3")));       // 3: closes row 1
    CCmdMessageBox &again = driver.add<CCmdMessageBox>();                                  // 4
    again.SetButtonSet(CCmdMessageBox::ButtonsYesNo);
    // Searching upwards for its Do, this step has to pass over the inner pair in rows 1 and 3.
    // Stopping at the nearest Do would send it to row 1 and leave the outer loop at one pass.
    driver.append(whileStep(QStringLiteral("#RetValue"), 0, QStringLiteral("$Yes")));      // 5: closes row 0
    // The answers are used in the order they are queued. Accepting means Yes, so "#RetValue"
    // equals "$Yes" and the outer loop repeats; rejecting means No and ends it after the second
    // pass.
    prompts.expectDialog(QStringLiteral("CMessageBoxDlg"), QDialog::Accepted);
    prompts.expectDialog(QStringLiteral("CMessageBoxDlg"), QDialog::Rejected);
    const Rows rows = driver.run();
    EXPECT_EQ(outer.GetIterationCounter(), 2);
    // The inner counter reads 3 and not 6, because entering the inner Do again on the second outer
    // pass sets its count back.
    EXPECT_EQ(inner.GetIterationCounter(), 3);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 2 * 3);
    // This jump to row 0 can come only from the outer While, which shows that it found its own Do.
    EXPECT_TRUE(driver.answers.contains(QStringLiteral("CmdGoto(0,0)")));
}

TEST_F(FlowSteps, NextWithoutForAndWhileWithoutDoAreReportedAndTheRunGoesOn)
{
    driver.add<CCmdNext>();
    // The condition "A" = "A" is true, so the loop would repeat if there were a Do to return to.
    // With none above, the step reports the problem and completes, and row 2 still runs.
    driver.append(whileStep(QStringLiteral("A"), 0, QStringLiteral("A")));
    driver.append(trace());
    // The messages are queued in row order: first the one for Next in row 0, then the one for
    // While in row 1.
    prompts.expectMessage(10296).withIcon(Icon::Error);
    prompts.expectMessage(11162).withIcon(Icon::Error);
    EXPECT_EQ(driver.run(), (Rows{0, 1, 2}));
}

TEST_F(FlowSteps, ANewWhileStepAlwaysJumpsBack)
{
    driver.add<CCmdDo>();
    driver.add<CCmdWhile>();
    driver.append(trace());
    // An unconfigured While repeats its loop without end, so the run needs the limit of 50 to come
    // back at all. The driver reports through exhausted that the limit ended the run, and the
    // trace after the loop is not reached.
    const Rows rows = driver.run(50);
    EXPECT_TRUE(driver.exhausted);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 0);
}

TEST_F(FlowSteps, DoCountsTheEvaluationsOfItsWhileAndStartsAgainEachRunAndEachEntry)
{
    // Do / Trace #Iterations / While #Iterations < 3 (texts) around an outer For of two passes.
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("2")));
    CCmdDo &loop = driver.add<CCmdDo>();
    CCmdTrace &body = driver.add(trace(QStringLiteral("#Iterations")));
    driver.append(whileStep(QStringLiteral("#Iterations"), 1, QStringLiteral("3")));
    driver.add<CCmdNext>();
    Rows rows = driver.run();
    // Inside the k-th pass "#Iterations" is k - 1: passes with 0, 1 and 2; after the loop 3.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 2 * 3);
    // The While raises the count before comparing: 1 and 2 are below 3 and repeat the loop, while
    // 3 is not and ends it. The count stays at 3 and not 6 after the second For pass, because each
    // entry into the Do starts it again.
    EXPECT_EQ(loop.GetIterationCounter(), 3);
    // Variables in a display text are read from the position of the current row. Row 2 lies below
    // the Do in row 1, so "#Iterations" finds that loop's count.
    driver.setCurrentStep(2);
    EXPECT_EQ(body.GetParameterText(), QStringLiteral("#Iterations->3"));
    // A second run counts afresh.
    rows = driver.run();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), 2 * 3);
}

// The step turns the way its box ended into "#RetValue": 1 for OK, Yes or Continue, 0 for Cancel,
// No or Escape, 2 for Redo, and -1 for another result. Whatever the answer, the step completes and
// the run is not cancelled.
TEST_F(FlowSteps, MessageBoxAnswersBecomeTheVariable)
{
    struct Case
    {
        int buttons;
        int result;
        std::function<void(QDialog &)> fill;
        double value;
    };
    auto click = [](const char *name) {
        return [name](QDialog &dialog) {
            QPushButton *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // isVisibleTo asks whether the button would show together with its dialog, so it finds
            // a button hidden by the chosen set without relying on the dialog being on screen.
            ASSERT_TRUE(button->isVisibleTo(&dialog));
            button->click();
        };
    };
    // Buttons are clicked by object name, not caption: "OK" is also the Continue and Yes button,
    // and "Cancel" is also No. The Redo case passes the result 0, the same number as
    // QDialog::Rejected, yet must give 2, so the click itself has to count.
    const Case cases[] = {
        {0, QDialog::Accepted, click("OK"), 1},
        {1, QDialog::Rejected, click("Cancel"), 0},
        {2, 0, click("Redo"), 2},
        {2, QDialog::Accepted, click("OK"), 1}, // "Continue"
        {3, QDialog::Rejected, click("Cancel"), 0}, // "No"
        {3, QDialog::Rejected, {}, 0},            // Escape
        {1, 7, {}, -1},                           // any other end
    };
    CCmdMessageBox &box = driver.add<CCmdMessageBox>();
    box.SetText(QStringLiteral("Field #CurrentField done?"));
    // The field counter starts from 0 while the text shown to the operator counts from 1, so a
    // counter of 1 appears as "Field 2 done?".
    driver.setFieldCounter(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << ' ' << c.value);
        box.SetButtonSet(c.buttons);
        prompts.expectDialog(QStringLiteral("CMessageBoxDlg"), c.result, [&](QDialog &dialog) {
            EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("Text"))->text(), QStringLiteral("Field 2 done?"));
            // The cases without a click leave this function empty, and calling an empty
            // std::function throws. Those cases end with the scripted result alone.
            if (c.fill)
                c.fill(dialog);
        });
        driver.answers.clear();
        driver.execute(0);
        EXPECT_EQ(box.GetVariableValue(), c.value);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
    }
}

// A routine's texts are shown as they stand in every box that shows them, as the program's own prompts
// are: "<Enter>" and the line break stay, nothing turns italic, and markup naming a local image is no
// more than text.
TEST_F(FlowSteps, EveryBoxShowsTheTextsOfARoutineAsPlainText)
{
    // The text holds a made-up tag, real formatting tags, an image path and a line break. Qt's
    // automatic format detection would take it for rich text, which makes it a test of the label's
    // explicit format.
    const QString text = QStringLiteral("Press <Enter> to go on,\nthen <i>x</i> <img src=\"/tmp/photo.png\"> <b>now</b>");
    // Counts the boxes whose checks ran through to the end, so the loop below can notice a box
    // that did not open.
    int shown = 0;
    const auto plain = [&shown](QWidget *box, const char *name, const QString &expected) {
        ASSERT_NE(box, nullptr);
        auto *label = box->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), expected);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "AutoText takes this text for markup";
        // Reached only when the box and its label were found, because a failed ASSERT above
        // returns from this lambda early.
        ++shown;
    };
    struct Row
    {
        const char *box;
        std::function<void()> open; // opens the box the way a run or an edit does, and checks it
    };
    // Modal boxes are checked inside the scripted dialog callback, while they are open. The
    // modeless ones stay open after the step has executed, so they are fetched from the step and
    // checked afterwards. The instruction box is built directly, without a step.
    const Row rows[] = {
        {"message box",
         [&] {
             auto step = std::make_unique<CCmdMessageBox>();
             step->SetText(text);
             driver.append(std::move(step));
             prompts.expectDialog(QStringLiteral("CMessageBoxDlg"), QDialog::Accepted,
                                  [&](QDialog &dialog) { plain(&dialog, "Text", text); });
             // The steps of all these cases gather in one driver, so the one just added is the
             // last row and not row 0.
             driver.execute(driver.stepCount() - 1);
         }},
        {"input box",
         [&] {
             auto step = std::make_unique<CCmdInputBox>();
             step->SetPrompt(text);
             driver.append(std::move(step));
             prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted,
                                  [&](QDialog &dialog) { plain(&dialog, "Question", text); });
             driver.execute(driver.stepCount() - 1);
         }},
        {"pause box",
         [&] {
             auto step = std::make_unique<CCmdPause2>();
             step->SetText(text);
             CCmdPause2 &pause = driver.add(std::move(step));
             driver.execute(driver.stepCount() - 1);
             plain(pause.GetConfirmBox(), "Instruction", text);
         }},
        {"manual bitplane edit box",
         [&] {
             auto step = std::make_unique<CCmdBitplaneEdit>();
             step->m_strInstruction = text;
             CCmdBitplaneEdit &edit = driver.add(std::move(step));
             driver.execute(driver.stepCount() - 1);
             plain(edit.GetBox(), "Instruction", text);
         }},
        {"interactive measurement box",
         [&] {
             auto step = std::make_unique<CCmdInteractiveMeasure>();
             step->m_values = InteractiveMeasureParams{12, text};
             CCmdInteractiveMeasure &measure = driver.add(std::move(step));
             driver.execute(driver.stepCount() - 1);
             // This box shows the step's whole display text, in which the instruction comes last.
             // The label is therefore compared with that text, and a second check makes sure that
             // it ends with the routine's own words.
             plain(measure.GetBox(), "Instruction", measure.GetParameterText());
             EXPECT_TRUE(measure.GetParameterText().endsWith(text));
         }},
        {"instruction box", [&] {
             CInstructionDialog box(driver.handle(), text);
             plain(&box, "Instruction", text);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.box);
        const int before = shown;
        row.open();
        // The checks for modal boxes live in a callback that does not run if no dialog opens.
        // Without this count such a case would pass without having looked at anything.
        EXPECT_EQ(shown, before + 1) << "the box was not shown";
    }
}

TEST_F(FlowSteps, MessageBoxButtonSetsShowTheirButtons)
{
    struct Case
    {
        int buttons;
        QStringList shown;
    };
    // Three buttons serve all the sets, under changing captions: the OK button reads "Continue" in
    // set 2 and "Yes" in set 3, and Cancel reads "No" in set 3. An unknown set such as 9 shows all
    // three with their plain captions.
    const Case cases[] = {
        {0, {QStringLiteral("OK")}},
        {1, {QStringLiteral("OK"), QStringLiteral("Cancel")}},
        {2, {QStringLiteral("Redo"), QStringLiteral("Continue"), QStringLiteral("Cancel")}},
        {3, {QStringLiteral("Yes"), QStringLiteral("No")}},
        {9, {QStringLiteral("Redo"), QStringLiteral("OK"), QStringLiteral("Cancel")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buttons);
        CMessageBoxDlg dialog;
        // The set is chosen before the dialog is shown, and the dialog has to be shown because
        // isVisible is false for a child of a hidden window.
        dialog.m_nButtonSet = c.buttons;
        dialog.show();
        QStringList shown;
        // The captions are collected in this fixed order of object names, so the expected lists
        // follow it and say nothing about where the buttons stand in the dialog.
        for (const char *name : {"Redo", "OK", "Cancel"}) {
            QPushButton *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
            if (button->isVisible())
                shown << button->text();
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("Icon"))->isVisible(), c.buttons != 0);
        dialog.reject();
    }
}

TEST(RoutineBoxPlace, ABoxIsPulledBackInsideTheDesktopOnTheRightAndAtTheBottomOnly)
{
    const QRect desktop(0, 0, 1920, 1080);
    const QSize box(300, 200);
    EXPECT_EQ(routineboxes::PlaceBox({100, 100}, box, desktop), QPoint(100, 100));
    // Pulled back to 1920 - 300 = 1620 across and 1080 - 200 = 880 down, so that the box just
    // touches the right and bottom edges.
    EXPECT_EQ(routineboxes::PlaceBox({1800, 1000}, box, desktop), QPoint(1620, 880));
    // Negative positions are left as they are, so a box may still begin beyond the left or top
    // edge.
    EXPECT_EQ(routineboxes::PlaceBox({-50, -20}, box, desktop), QPoint(-50, -20));
}

TEST_F(FlowSteps, InputBoxAnswersAndCancel)
{
    CCmdInputBox &input = driver.add<CCmdInputBox>();
    input.SetPrompt(QStringLiteral("Thickness?"));
    // Answered: the value is stored and becomes the next default.
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("Question"))->text(), QStringLiteral("Thickness?"));
        auto *answer = dialog.findChild<QLineEdit *>(QStringLiteral("Answer"));
        EXPECT_EQ(answer->text(), QStringLiteral("1"));
        answer->setText(QStringLiteral("2.5"));
    });
    driver.execute(0);
    EXPECT_EQ(input.GetVariableValue(), 2.5);
    EXPECT_EQ(input.GetDefaultValue(), 2.5);

    // Cancelled: -1, the default stays.
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Rejected, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->text(), QStringLiteral("2.5"));
    });
    driver.execute(0);
    EXPECT_EQ(input.GetVariableValue(), -1.0);
    EXPECT_EQ(input.GetDefaultValue(), 2.5);

    // A text that is no number reads as 0.
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("many"));
    });
    // An accepted answer without a number is no error: the variable becomes 0 and no message is
    // expected.
    driver.execute(0);
    EXPECT_EQ(input.GetVariableValue(), 0.0);
}

// A routine means the same on a workstation whose language writes a decimal comma: the numbers of its
// texts, the values it shows and reads back and its records are in the C form. Only the input box
// speaks the operator's language, and what it shows reads back.
TEST_F(FlowSteps, ARoutinesNumbersMeanTheSameUnderACommaDecimalLanguage)
{
    // Made before the steps, so that they are built, run, shown and stored while the comma
    // language is in force.
    CommaDecimalLocale german;
    CCmdTrace &count = driver.add(trace());
    count.SetVariableName(QStringLiteral("#Count"));
    CCmdTrace &half = driver.add(trace(QStringLiteral("#Half")));
    half.SetVariableName(QStringLiteral("#Half"));
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    struct Case
    {
        const char *expression;
        double value;
        const char *reason;
    };
    // A decimal point works in each form, also without a leading digit or with an exponent: 0.5 *
    // 3 - .25 = 1.25 and 1.5e1 / 2 = 7.5. A comma is refused with a reason instead of being read
    // up to the comma as 2, which would change a routine's result without notice.
    const Case cases[] = {
        {"1.5 + 1", 2.5, nullptr},
        {"#Count * 1.5", 7.5, nullptr},
        {"#Half", 0.5, nullptr},          // shown as "0.5000", read back
        {"#Half * 3 - .25", 1.25, nullptr},
        {"1.5e1 / 2", 7.5, nullptr},
        {"2,5", 0.0, "'2,5' is not a number"},
        {"#Count * 1,5", 0.0, "'1,5' is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        // Each case starts from the same values, because the assignment overwrites "#Count".
        // Without this, "#Count * 1.5" would build on the 2.5 of the case before it and not on 5.
        count.SetVariableValue(5.0);
        half.SetVariableValue(0.5);
        assign.SetAssignment(QStringLiteral("#Count"), QString::fromUtf8(c.expression));
        if (c.reason)
            prompts.expectMessage(QStringLiteral("Failed to set variable!\n'%1'").arg(QString::fromUtf8(c.reason)));
        driver.execute(2);
        // Checked within the case, so a refusal that raised no message is reported here and its
        // queued prompt cannot be used up by a later case.
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_EQ(count.GetVariableValue(), c.reason ? 5.0 : c.value);
    }
    driver.setCurrentStep(1);
    EXPECT_EQ(half.GetParameterText(), QStringLiteral("#Half->0.5000"));
    assign.SetAssignment(QStringLiteral("#Count"), QStringLiteral("#Half * 2"));
    driver.setCurrentStep(2);
    // The display text gives the expression as written and then, in brackets, with its variables
    // replaced. A value with a fraction appears with four decimals and a point, even under the
    // comma language.
    EXPECT_EQ(assign.GetParameterText(), QStringLiteral("#Count = #Half * 2 (0.5000 * 2)"));

    // The comparisons read the values as they are shown.
    driver.add(label(QStringLiteral("Start")));
    // Equality compares texts, so the right side has to be "0.5000", exactly as the value is
    // shown; "0.5" would not match.
    driver.add(ifThen(QStringLiteral("#Half"), 0, QStringLiteral("0.5000"), QStringLiteral("Start")));
    driver.answers.clear();
    driver.execute(4);
    EXPECT_EQ(driver.answers.first(), QStringLiteral("CmdGoto(3,0)"));

    // The input box shows its default in the operator's language and reads it back; a number in
    // the C form is taken too.
    CCmdInputBox &input = driver.add<CCmdInputBox>();
    input.SetVariableName(QStringLiteral("#Thickness"));
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // Here the comma is the operator's own decimal sign, so the answer "2,5" becomes 2.5,
        // whereas the same text in an expression above is refused.
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("2,5"));
    });
    driver.execute(5);
    EXPECT_EQ(input.GetVariableValue(), 2.5);
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->text(), QStringLiteral("2,5"));
    });
    // Clears the variable so that the 2.5 expected below must come from the box, which is accepted
    // with its prefilled "2,5" unchanged. It could otherwise be left over from the answer before.
    input.SetVariableValue(0.0);
    driver.execute(5);
    EXPECT_EQ(input.GetVariableValue(), 2.5);
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("1.5"));
    });
    driver.execute(5);
    EXPECT_EQ(input.GetVariableValue(), 1.5);

    // Records keep the numbers and texts as they are.
    assign.SetAssignment(QStringLiteral("#Count"), QStringLiteral("#Half * 1.5"));
    // The casts give both pointers the common base type, which the braced list needs in order to
    // have one element type. Each step is written to a record and read back, and the two dumps
    // must agree line by line.
    for (const CCmdObject *step : {static_cast<const CCmdObject *>(&assign), static_cast<const CCmdObject *>(&input)}) {
        QByteArray record;
        platform::Archive writer(&record);
        writer.writeObject(step);
        platform::Archive reader(record);
        const std::unique_ptr<CCmdObject> read = ReadStepObject(reader);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Dump(), step->Dump());
    }
    // The last accepted answer, 1.5, has become the default and is dumped with a point. A comma
    // here would tie the text to the language of the workstation.
    EXPECT_TRUE(input.Dump().contains(QStringLiteral("default=1.5")));
}

TEST_F(FlowSteps, InputBoxWithAPointCountingNameOrAnEmptyName)
{
    CCmdInputBox &input = driver.add<CCmdInputBox>();
    input.SetVariableName(QStringLiteral("@PointCountGridSize"));
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("15"));
    });
    driver.execute(0);
    // A name beginning with "@PointCount" is not a step's variable: the answer goes to the
    // point-counting settings held by the shell, here as the grid type 15.
    EXPECT_EQ(services.shell.pointCounting.m_nGridType, 15);

    input.SetVariableName(QString());
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted);
    // The name is needed only when the answer is stored, so the box opens and is accepted first
    // and the error follows. The step still completes.
    prompts.expectMessage(QStringLiteral("Failed to set variable!\n'Variable '' does not exist'")).withIcon(Icon::Error);
    driver.execute(0);
    EXPECT_EQ(driver.answers.last(), QStringLiteral("CmdCompleted(0,0)"));
}

TEST_F(FlowSteps, SetVariableDeclaresAnUnknownNameOnItself)
{
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    // No step owns "#X", so the assignment makes this step its owner, and the trace in row 2 can
    // then read it from above.
    assign.SetAssignment(QStringLiteral("#X"), QStringLiteral("#Y + 1"));
    CCmdTrace &y = driver.add(trace());
    y.SetVariableName(QStringLiteral("#Y"));
    CCmdTrace &reader = driver.add(trace(QStringLiteral("#X")));
    // #Y lies below the step, so the expression reads "-1 + 1".
    EXPECT_EQ(driver.run(), (Rows{0, 1, 2}));
    EXPECT_EQ(assign.GetVariableName(), QStringLiteral("#X"));
    // During execution the current row is 0 and the owner of "#Y" stands below it. "#Y" reads as
    // -1, the value of an unknown name, and -1 + 1 gives 0.
    EXPECT_EQ(assign.GetVariableValue(), 0.0);
    driver.setCurrentStep(2);
    EXPECT_EQ(reader.GetParameterText(), QStringLiteral("#X->0"));
    // The same expression now reads "#Y" as 0, because the current row has moved to 2 and the
    // owner in row 1 lies above it. The bracketed text follows the current row and need not match
    // what was calculated during the run.
    EXPECT_EQ(assign.GetParameterText(), QStringLiteral("#X = #Y + 1 (0 + 1)"));
}

TEST_F(FlowSteps, SetVariableSetsAnOwnerAboveOrReportsWhyItCannot)
{
    CCmdTrace &owner = driver.add(trace());
    owner.SetVariableName(QStringLiteral("#Count"));
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    assign.SetAssignment(QStringLiteral("#Count"), QStringLiteral("2.75"));
    driver.execute(1);
    EXPECT_EQ(owner.GetVariableValue(), 2.75);
    // The value went to the trace step that already owns "#Count", so the assignment must not take
    // the name itself. A second owner further down would hide the first from the steps after it.
    EXPECT_EQ(assign.GetVariableName(), QString());

    // The point-counting names have their own rules for valid values. 7 is refused for the grid
    // size, where 15 was accepted above, and the step completes all the same.
    assign.SetAssignment(QStringLiteral("@PointCountGridSize"), QStringLiteral("7"));
    prompts.expectMessage(QStringLiteral("Failed to set variable!\n'Not a valid value for @PointCountGridSize'"))
        .withIcon(Icon::Error);
    driver.execute(1);
    EXPECT_EQ(driver.answers.last(), QStringLiteral("CmdCompleted(0,0)"));
}

// Expressions worked by hand with #Count at 5 and #Half at 2.5: a number alone as it stands, anything
// more calculated; what cannot be calculated is said and leaves #Count at 5.
TEST_F(FlowSteps, SetVariableCalculatesItsExpressionOrSaysWhyNot)
{
    CCmdTrace &count = driver.add(trace());
    count.SetVariableName(QStringLiteral("#Count"));
    CCmdTrace &half = driver.add(trace());
    half.SetVariableName(QStringLiteral("#Half"));
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    struct Case
    {
        const char *expression;
        double value;         // when it is calculated
        const char *reason;   // else the reason in "Failed to set variable!"
    };
    // Signs may pile up: "- -+-2" holds three minus signs and gives -2, and "#Count / 4 - -1" is
    // 1.25 + 1 = 2.25. "$Nothing" fails because "$No" is replaced by 0 at its beginning, which
    // leaves "0thing". A result too large for a double, as in 1e300 * 1e300, is refused like a
    // division by zero.
    const Case cases[] = {
        {"#Count + 1", 6.0, nullptr},
        {"#Count+1", 6.0, nullptr}, // the word of a variable ends at an operator
        {"(#Count - 1) * 2", 8.0, nullptr},
        {"#Count / 4 - -1", 2.25, nullptr},
        {"-#Count", -5.0, nullptr},
        {"#Half * #Half", 6.25, nullptr},
        {"$Yes + $Yes + #Iterations", 1.0, nullptr}, // no Do step: #Iterations is -1
        {"7", 7.0, nullptr},
        {" 2.5 ", 2.5, nullptr},
        {"1e-3 * 1000", 1.0, nullptr},
        {"- -+-2", -2.0, nullptr},
        {"#Nothing", -1.0, nullptr}, // a name no step owns is -1, as everywhere
        {"10/0", 0.0, "Division by zero in '10/0'"},
        {"#Count / (#Half - 2.5)", 0.0, "Division by zero in '#Count / (#Half - 2.5)'"},
        {"nan", 0.0, "nan is not a finite number"},
        {"inf", 0.0, "inf is not a finite number"},
        {"1e400", 0.0, "1e400 is not a finite number"},
        {"1e300 * 1e300", 0.0, "'1e300 * 1e300' gives no finite number"},
        {"5 apples", 0.0, "'5 apples' cannot be calculated: 'apples' is unexpected"},
        {"(1 + 2", 0.0, "'(1 + 2' cannot be calculated: a ')' is missing"},
        {"3 *", 0.0, "'3 *' cannot be calculated: a number is missing"},
        {"$Nothing", 0.0, "$Nothing is '0thing', not a number"},
        {"0x10 + 1", 0.0, "'0x10' is not a number"}, // routine numbers are decimal
        {"0x1p3", 0.0, "'0x1p3' is not a number"},
        {"", 0.0, "'' cannot be calculated: a number is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        // Sets both variables again, since a calculated case overwrites "#Count" and the expected
        // values are worked out from 5 and 2.5.
        count.SetVariableValue(5.0);
        half.SetVariableValue(2.5);
        assign.SetAssignment(QStringLiteral("#Count"), QString::fromUtf8(c.expression));
        if (c.reason)
            prompts.expectMessage(QStringLiteral("Failed to set variable!\n'%1'").arg(QString::fromUtf8(c.reason)))
                .withIcon(Icon::Error);
        driver.answers.clear();
        driver.execute(2);
        EXPECT_TRUE(prompts.allConsumed());
        // After a refusal the old 5 must still be there, so an expression is calculated completely
        // before its target is touched.
        EXPECT_EQ(count.GetVariableValue(), c.reason ? 5.0 : c.value);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")}) << "the run goes on";
    }

    // A name the step would declare stays undeclared when the expression fails.
    assign.SetAssignment(QStringLiteral("#Fresh"), QStringLiteral("1/0"));
    // The reason ends with a quoted expression and is itself put in quotes, hence the two closing
    // quotes in a row.
    prompts.expectMessage(QStringLiteral("Failed to set variable!\n'Division by zero in '1/0''"));
    driver.execute(2);
    // The name stays empty because the step becomes an owner only once there is a value to store.
    // Declaring it earlier would leave "#Fresh" readable with a value nobody calculated.
    EXPECT_EQ(assign.GetVariableName(), QString());
}

// Runs in a process of its own, so that a crash fails the test instead of ending the suite: a routine
// of a #Deep owner and a "Set variable" step whose expression comes from a stored step record runs.
// Exit code 0 when the step stored `value`, or refused with the step's message holding `reason` and
// left #Deep as it was; the run goes on either way.
[[noreturn]] void runStoredExpression(const QString &expression, double value, const char *reason)
{
    platform::ScriptedPrompts prompts;
    // Failures of the prompt script are not reported while the routine runs. They are collected
    // and read from prompts.failures() at the end, where they become part of the exit code.
    prompts.setFailureHandler([](const QString &) {});
    platform::Prompts::setCurrent(&prompts);
    FakeStepServices services;
    StepTestDriver driver;
    CCmdTrace &owner = driver.add(trace());
    owner.SetVariableName(QStringLiteral("#Deep"));
    // The expression is written to a record and read back instead of being set on the running
    // step, so it takes the same way into the step as a routine that was saved earlier.
    CCmdSetVariable written;
    written.SetAssignment(QStringLiteral("#Deep"), expression);
    QByteArray record;
    platform::Archive writer(&record);
    writer.writeObject(&written);
    platform::Archive reader(record);
    std::unique_ptr<CCmdObject> read = ReadStepObject(reader);
    if (!read)
        _exit(10);
    driver.append(std::move(read));
    driver.add(trace());
    // Names only the common beginning of the message, which is enough to answer it. The particular
    // reason is searched for afterwards in the text the prompts have recorded.
    if (reason)
        prompts.expectMessage(QStringLiteral("Failed to set variable!")).withIcon(Icon::Error);
    const bool ran = driver.run() == Rows{0, 1, 2};
    // A new trace step's variable holds 0, so after a refusal the owner must still read 0;
    // otherwise it must hold the calculated value.
    const bool stored = owner.GetVariableValue() == (reason ? 0.0 : value);
    // (the message quotes a long expression shortened)
    const bool said = !reason
                      || (prompts.seen().size() == 1 && prompts.seen().front().text.contains(QString::fromLatin1(reason))
                          && prompts.seen().front().text.size() < 300);
    // Leaves without running destructors or exit handlers, so nothing done while shutting down can
    // alter the verdict. 0 means that every check held, 1 that one failed, and 10 above that the
    // record gave no step.
    _exit(ran && stored && said && prompts.allConsumed() && prompts.failures().isEmpty() ? 0 : 1);
}

// A routine from elsewhere may hold an expression of the longest text a step stores; deep nesting is
// refused with the step's message, and no expression exhausts the stack.
TEST(FlowStepsDeathTest, DeepExpressionsFromARoutineAreRefusedOrCalculatedWithoutCrashing)
{
    // In this style GoogleTest starts the test program again for each exit test, where the default
    // would fork the running process along with whatever threads it has.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char *name;
        QString expression;
        double value;
        const char *reason;
    };
    // The two cases at the limit are built from this constant, but the expected messages spell out
    // 256. Changing the limit means changing those texts too.
    const int most = routinevariables::MaxExpressionNesting;
    // Leading signs are not bound by the nesting limit: 21,000 minus signs are an even number and
    // leave 3. The alternating case has as many signs as parentheses, also an even number. The sum
    // is 2 * 32767 + 1 = 65535 characters long, the length of the longest stored text, and adds up
    // 32768 ones.
    const Case cases[] = {
        {"13,400 nested parentheses", QString(13400, u'(') + QStringLiteral("1") + QString(13400, u')'), 0.0,
         "parentheses nest more than 256 deep"},
        {"20,000 unclosed parentheses", QString(20000, u'('), 0.0, "parentheses nest more than 256 deep"},
        {"the longest stored text of parentheses", QString(65535, u'('), 0.0, "parentheses nest more than 256 deep"},
        {"as deep as allowed", QString(most, u'(') + QStringLiteral("2") + QString(most, u')'), 2.0, nullptr},
        {"one deeper", QString(most + 1, u'(') + QStringLiteral("2") + QString(most + 1, u')'), 0.0,
         "parentheses nest more than 256 deep"},
        {"21,000 leading minus signs", QString(21000, u'-') + QStringLiteral("3"), 3.0, nullptr},
        {"signs and parentheses in turn", QStringLiteral("-(").repeated(most) + QStringLiteral("3") + QString(most, u')'),
         3.0, nullptr},
        {"a sum of the longest text", QStringLiteral("1+").repeated(32767) + QStringLiteral("1"), 32768.0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A crash ends the child process by a signal or another exit code, so it fails this case
        // while the remaining ones still run.
        EXPECT_EXIT(runStoredExpression(c.expression, c.value, c.reason), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(FlowSteps, NeitherNaNNorInfinityIsStoredInAVariable)
{
    CCmdTrace &owner = driver.add(trace());
    owner.SetVariableName(QStringLiteral("#V"));
    owner.SetVariableValue(3.0);
    QString error;
    // On a platform with IEEE numbers HUGE_VAL is infinity, so the list covers NaN and both
    // infinities. Each must be refused with a reason and leave the stored 3 in place.
    for (double value : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(owner.SetVariable(QStringLiteral("#V"), value, error)) << value;
        EXPECT_EQ(error, QStringLiteral("Not a valid value for #V"));
        EXPECT_EQ(owner.GetVariableValue(), 3.0);
    }
    // An input box answered so keeps its default and reports.
    CCmdInputBox &input = driver.add<CCmdInputBox>();
    input.SetVariableName(QStringLiteral("#V"));
    prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // "nan" is read as a number and refused when it is stored, unlike "many" in the earlier
        // test, which is no number and becomes 0. The default stays at 1 because the answer was
        // not accepted.
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("nan"));
    });
    prompts.expectMessage(QStringLiteral("Failed to set variable!\n'Not a valid value for #V'")).withIcon(Icon::Error);
    driver.execute(1);
    EXPECT_EQ(input.GetDefaultValue(), 1.0);
}

TEST_F(FlowSteps, ParameterTexts)
{
    driver.append(label(QStringLiteral("Start")));
    driver.append(goTo(QStringLiteral("5")));
    driver.append(ifThen(QStringLiteral("#RetValue"), 3, QStringLiteral("1"), QStringLiteral("Start")));
    driver.append(whileStep(QStringLiteral("A"), 2, QStringLiteral("B")));
    driver.add<CCmdDo>();
    driver.append(forStep(QStringLiteral("0"), QStringLiteral("#N"), QStringLiteral("#K")));
    driver.add<CCmdNext>();
    CCmdMessageBox &box = driver.add<CCmdMessageBox>();
    box.SetText(QStringLiteral("Pass #K"));
    CCmdInputBox &input = driver.add<CCmdInputBox>();
    input.SetPrompt(QStringLiteral("Value for #K"));
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    driver.append(trace(QStringLiteral("K is #K")));
    CCmdPause2 &pause = driver.add<CCmdPause2>();
    pause.SetText(QStringLiteral("Check #K"));
    driver.add<CCmdPause>();
    // Placed on the last row, so that the owners above are in reach of the display texts. With the
    // current row above the For step, "#K" would not find the 3 set on the next line.
    driver.setCurrentStep(12);
    driver.step(5).SetVariableValue(3);
    // Which texts expand their variables depends on the step. The two boxes with answers and the
    // right side of a trace show 3 for "#K", while For, If and the modeless box show names as
    // written. The assignment shows its untouched defaults.
    const QStringList expected = {
        QStringLiteral("Start"),
        QStringLiteral("5"),
        QStringLiteral("If #RetValue <> 1 then goto Start"),
        QStringLiteral("While A > B"),
        QString(),
        QStringLiteral("For #K = 0 to #N"),
        QStringLiteral("Next"),
        QStringLiteral("Pass 3 ($OK)"),
        QStringLiteral("Value for 3->#UserValue"),
        QStringLiteral("#UserValue = 1 (1)"),
        QStringLiteral("K is #K->K is 3"),
        QStringLiteral("Check #K"),
        QString(),
    };
    for (int row = 0; row < driver.stepCount(); ++row)
        EXPECT_EQ(driver.step(row).GetParameterText(), expected.at(row)) << row;
    // An unknown set such as 4 lists no answers and leaves the blank after the text. The dialog
    // itself treats an unknown set differently and shows three buttons.
    const std::pair<int, const char *> boxes[] = {{1, "Pass 3 ($OK, $Cancel)"}, {2, "Pass 3 ($Redo, $Continue, $Cancel)"},
                                                  {3, "Pass 3 ($Yes, $No)"}, {4, "Pass 3 "}};
    for (const auto &[buttons, text] : boxes) {
        box.SetButtonSet(buttons);
        EXPECT_EQ(box.GetParameterText(), QString::fromLatin1(text)) << buttons;
    }
    (void)assign;
}

TEST_F(FlowSteps, NamesCategoriesVariablesAndConfiguredWhenMade)
{
    struct Case
    {
        std::unique_ptr<CCmdObject> step;
        const char *name;
        const char *variable;
        double value;
        bool configured;
    };
    // Do, For and Next can run as they are made, so they count as configured at once; the others
    // wait for their editor. The message and input boxes start at -1, the same value a name
    // without an owner reads as.
    Case cases[] = {
        {std::make_unique<CCmdLabel>(), "Label", "", 0, false},
        {std::make_unique<CCmdGoTo>(), "GoTo", "", 0, false},
        {std::make_unique<CCmdIfThen>(), "If...Then", "", 0, false},
        {std::make_unique<CCmdWhile>(), "While", "", 0, false},
        {std::make_unique<CCmdDo>(), "Do", "", 0, true},
        {std::make_unique<CCmdFor>(), "For...", "#I", 0, true},
        {std::make_unique<CCmdNext>(), "Next", "", 0, true},
        {std::make_unique<CCmdMessageBox>(), "MessageBox-Modal", "#RetValue", -1, false},
        {std::make_unique<CCmdInputBox>(), "InputBox", "#UserValue", -1, false},
        {std::make_unique<CCmdSetVariable>(), "Set variable", "", 0, false},
        {std::make_unique<CCmdTrace>(), "Trace", "", 0, false},
        {std::make_unique<CCmdPause2>(), "MessageBox-NonModal", "#DontShowAgain", 0, false},
        {std::make_unique<CCmdPause>(), "MessageBox-NonModal", "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step->GetName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.step->GetDisplayName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.step->GetCategory(), CCmdObject::CategoryExecution);
        EXPECT_EQ(c.step->GetVariableName(), QString::fromLatin1(c.variable));
        EXPECT_EQ(c.step->GetVariableValue(), c.value);
        EXPECT_EQ(c.step->IsConfigured(), c.configured);
        EXPECT_TRUE(c.step->IsEnabled());
    }
}

// Every flow step's editor: OK stores and configures, Cancel keeps; both end with "EditCompleted"
// and no change notice, except the set-variable step.
TEST_F(FlowSteps, EditorsStoreOnOkAndKeepOnCancel)
{
    struct Case
    {
        // A factory, not a step, because the driver takes ownership of what it is given and each
        // case needs a step in its initial state.
        std::function<std::unique_ptr<CCmdObject>()> make;
        const char *dialog;
        std::function<void(QDialog &)> fill;
        const char *parameters;
    };
    auto setLine = [](const char *name, const char *text) {
        return [name, text](QDialog &dialog) {
            dialog.findChild<QLineEdit *>(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
        };
    };
    auto setCombo = [](QDialog &dialog, const char *name, const QString &text) {
        dialog.findChild<QComboBox *>(QString::fromLatin1(name))->setEditText(text);
    };
    // The entries leave some boxes alone, and the expected texts then show the defaults: "A" on
    // the left of While and 0 as the start of For. An operator index of 2 appears as ">" and 3 as
    // "<>".
    const Case cases[] = {
        {[] { return std::make_unique<CCmdLabel>(); }, "CSetLabelDlg", setLine("Label", "Again"), "Again"},
        {[] { return std::make_unique<CCmdGoTo>(); }, "CGoToLineDlg", setLine("Target", "Again"), "Again"},
        {[] { return std::make_unique<CCmdIfThen>(); }, "CIfThenDlg",
         [&](QDialog &dialog) {
             setCombo(dialog, "Left", QStringLiteral("#I"));
             dialog.findChild<QComboBox *>(QStringLiteral("Operator"))->setCurrentIndex(2);
             setCombo(dialog, "Right", QStringLiteral("$Yes"));
             setCombo(dialog, "Target", QStringLiteral("End"));
         },
         "If #I > $Yes then goto End"},
        {[] { return std::make_unique<CCmdWhile>(); }, "CDoWhileDlg",
         [&](QDialog &dialog) {
             setCombo(dialog, "Right", QStringLiteral("$Retry"));
             dialog.findChild<QComboBox *>(QStringLiteral("Operator"))->setCurrentIndex(3);
         },
         "While A <> $Retry"},
        {[] { return std::make_unique<CCmdFor>(); }, "CForDlg",
         [&](QDialog &dialog) {
             setCombo(dialog, "Variable", QStringLiteral("#Row"));
             dialog.findChild<QLineEdit *>(QStringLiteral("End"))->setText(QStringLiteral("9"));
         },
         "For #Row = 0 to 9"},
        {[] { return std::make_unique<CCmdTrace>(); }, "CMessageBoxSettingsDlg",
         [](QDialog &dialog) {
             dialog.findChild<QPlainTextEdit *>(QStringLiteral("Text"))->setPlainText(QStringLiteral("x"));
         },
         "x->x"},
        {[] { return std::make_unique<CCmdPause2>(); }, "CPauseBoxSettingsDlg",
         [](QDialog &dialog) {
             dialog.findChild<QPlainTextEdit *>(QStringLiteral("Text"))->setPlainText(QStringLiteral("Look"));
         },
         "Look"},
        {[] { return std::make_unique<CCmdInputBox>(); }, "CInputBoxSettingsDlg",
         [&](QDialog &dialog) {
             dialog.findChild<QLineEdit *>(QStringLiteral("Question"))->setText(QStringLiteral("How many?"));
             setCombo(dialog, "Variable", QStringLiteral("#N"));
         },
         "How many?->#N"},
        {[] { return std::make_unique<CCmdMessageBox>(); }, "CMessageBoxSettingsDlg",
         [&](QDialog &dialog) {
             dialog.findChild<QPlainTextEdit *>(QStringLiteral("Text"))->setPlainText(QStringLiteral("Go?"));
             dialog.findChild<QAbstractButton *>(QStringLiteral("ButtonSet3"))->setChecked(true);
         },
         "Go? ($Yes, $No)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        StepTestDriver routine;
        CCmdObject &step = routine.add(c.make());
        const QString before = step.GetParameterText();
        const bool configuredBefore = step.IsConfigured();

        // The same entries are typed before Cancel as before OK. A dialog that wrote to the step
        // while being filled in would show up here as a changed text.
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Rejected, c.fill);
        // These editors return true and post "EditCompleted" even after Cancel, unlike the
        // set-variable editor tested further down.
        EXPECT_TRUE(routine.edit(0));
        EXPECT_EQ(step.GetParameterText(), before);
        EXPECT_EQ(step.IsConfigured(), configuredBefore);
        EXPECT_EQ(routine.answers, QStringList{QStringLiteral("EditCompleted(0,0)")});

        routine.answers.clear();
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Accepted, c.fill);
        EXPECT_TRUE(routine.edit(0));
        EXPECT_EQ(step.GetParameterText(), QString::fromUtf8(c.parameters));
        EXPECT_TRUE(step.IsConfigured());
        EXPECT_EQ(routine.answers, QStringList{QStringLiteral("EditCompleted(0,0)")});
    }
}

// A step's values go to their own boxes of its dialog and come back from them: every value differs
// from the dialog's defaults and from the others, so a value shown in the wrong box, or read back into
// the wrong field, changes the dump after an OK that changed nothing.
TEST_F(FlowSteps, EditorsShowEveryValueInItsBoxAndOkKeepsThemAll)
{
    struct Case
    {
        std::function<std::unique_ptr<CCmdObject>()> make;
        const char *dialog;
        // Box object name and the text it shows; "Operator" is the operator list's index.
        std::vector<std::pair<const char *, QString>> shown;
    };
    const Case cases[] = {
        {[] {
             auto step = std::make_unique<CCmdIfThen>();
             step->SetCondition(QStringLiteral("#Left"), 3, QStringLiteral("#Right"));
             step->SetTargetLabel(QStringLiteral("There"));
             return step;
         },
         "CIfThenDlg",
         {{"Left", QStringLiteral("#Left")},
          {"Operator", QStringLiteral("3")},
          {"Right", QStringLiteral("#Right")},
          {"Target", QStringLiteral("There")}}},
        {[] {
             auto step = std::make_unique<CCmdWhile>();
             step->SetCondition(QStringLiteral("#Count"), 1, QStringLiteral("7"));
             return step;
         },
         "CDoWhileDlg",
         {{"Left", QStringLiteral("#Count")}, {"Operator", QStringLiteral("1")}, {"Right", QStringLiteral("7")}}},
        {[] {
             auto step = std::make_unique<CCmdFor>();
             step->SetVariableName(QStringLiteral("#Row"));
             step->SetRange(QStringLiteral("3"), QStringLiteral("#Rows"));
             return step;
         },
         "CForDlg",
         {{"Variable", QStringLiteral("#Row")}, {"Start", QStringLiteral("3")}, {"End", QStringLiteral("#Rows")}}},
        {[] {
             auto step = std::make_unique<CCmdSetVariable>();
             step->SetAssignment(QStringLiteral("#Area"), QStringLiteral("#W*#H"));
             return step;
         },
         "CEditSetValueDlg",
         {{"Target", QStringLiteral("#Area")}, {"Expression", QStringLiteral("#W*#H")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        StepTestDriver routine;
        CCmdObject &step = routine.add(c.make());
        // All but the configured flag, which OK sets.
        const auto values = [&step] {
            QStringList lines = step.Dump();
            // A step such as CCmdIfThen starts unconfigured and OK sets the flag, so that line
            // would differ even when no value moved.
            lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("configured=")); });
            return lines;
        };
        const QStringList before = values();
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Accepted, [&](QDialog &dialog) {
            for (const auto &[name, text] : c.shown) {
                const QString boxName = QString::fromLatin1(name);
                // A box may be an editable list or a plain line, so both kinds are tried under the
                // same object name.
                if (auto *combo = dialog.findChild<QComboBox *>(boxName)) {
                    const bool isOperator = boxName == QLatin1String("Operator");
                    // The operator is compared by its index, which is the value the step stores;
                    // the other lists are compared by the text they show.
                    EXPECT_EQ(isOperator ? QString::number(combo->currentIndex()) : combo->currentText(), text) << name;
                } else if (auto *line = dialog.findChild<QLineEdit *>(boxName)) {
                    EXPECT_EQ(line->text(), text) << name;
                } else {
                    // A box that is missing or renamed counts as a failure. Passing over it would
                    // leave its value unchecked.
                    ADD_FAILURE() << "no box " << name;
                }
            }
        });
        routine.edit(0);
        EXPECT_TRUE(step.IsConfigured());
        EXPECT_EQ(values(), before);
    }
}

TEST_F(FlowSteps, EditorsRefuseAnEmptyLabelOrTarget)
{
    struct Case
    {
        std::function<std::unique_ptr<CCmdObject>()> make;
        const char *dialog;
        std::function<void(QDialog &, const QString &)> set;
        const char *message;
    };
    const Case cases[] = {
        {[] { return std::make_unique<CCmdLabel>(); }, "CSetLabelDlg",
         [](QDialog &d, const QString &t) { d.findChild<QLineEdit *>(QStringLiteral("Label"))->setText(t); },
         "No Label name provided!"},
        {[] { return std::make_unique<CCmdGoTo>(); }, "CGoToLineDlg",
         [](QDialog &d, const QString &t) { d.findChild<QLineEdit *>(QStringLiteral("Target"))->setText(t); },
         "You must enter a label name or line number before you can continue."},
        {[] { return std::make_unique<CCmdIfThen>(); }, "CIfThenDlg",
         [](QDialog &d, const QString &t) { d.findChild<QComboBox *>(QStringLiteral("Target"))->setEditText(t); },
         "You must enter a label name or line number before you can continue."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        StepTestDriver routine;
        CCmdObject &step = routine.add(c.make());
        // The callback tries to accept an empty entry first, which must bring up the message and
        // leave the dialog open. It then enters two blanks, and the scripted Accepted result
        // closes the dialog with those.
        prompts.expectDialog(QString::fromLatin1(c.dialog), QDialog::Accepted, [&](QDialog &dialog) {
            c.set(dialog, QString());
            dialog.accept(); // refused: the dialog stays open
            EXPECT_TRUE(dialog.isVisible());
            c.set(dialog, QStringLiteral("  "));
        });
        // Queued after the dialog but used while it is open, since the message is raised by the
        // accept call inside the callback. It has to be in place before edit runs.
        prompts.expectMessage(QString::fromLatin1(c.message)).withIcon(Icon::Error);
        routine.edit(0);
        EXPECT_TRUE(step.GetParameterText().contains(QStringLiteral("  "))); // blanks are a name
    }
}

TEST_F(FlowSteps, TheSetVariableEditorOffersTheRoutinesNamesAndReportsItsEnd)
{
    CCmdTrace &owner = driver.add(trace());
    owner.SetVariableName(QStringLiteral("#Zeta"));
    CCmdSetVariable &assign = driver.add<CCmdSetVariable>();
    prompts.expectDialog(QStringLiteral("CEditSetValueDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto *target = dialog.findChild<QComboBox *>(QStringLiteral("Target"));
        QStringList entries;
        for (int i = 0; i < target->count(); ++i)
            entries << target->itemText(i);
        // The list offers the name owned by the trace step and then the point-counting settings.
        // "#UserValue" is the editor's default target but has no owner in this routine, so it
        // appears as the current text and not as an entry.
        EXPECT_EQ(entries, (QStringList{QStringLiteral("#Zeta"), QStringLiteral("@PointCountAutoCountOnStart"),
                                        QStringLiteral("@PointCountBitPlaneHalfHit"),
                                        QStringLiteral("@PointCountBitPlaneWholeHit"),
                                        QStringLiteral("@PointCountGridSize")}));
        EXPECT_EQ(target->currentText(), QStringLiteral("#UserValue"));
        target->setEditText(QStringLiteral("#Zeta"));
        dialog.findChild<QComboBox *>(QStringLiteral("Expression"))->setEditText(QStringLiteral("4"));
    });
    EXPECT_TRUE(driver.edit(1));
    // This editor sends a notice naming the step before it completes, because a new target can
    // change which names the routine offers.
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("2037(step,0)"), QStringLiteral("EditCompleted(0,0)")}));
    EXPECT_EQ(assign.GetTarget(), QStringLiteral("#Zeta"));
    EXPECT_TRUE(assign.IsConfigured());

    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("CEditSetValueDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("Expression"))->setEditText(QStringLiteral("99"));
    });
    // Cancel is reported as such here: edit returns false and "EditCancelled" is posted, without
    // the notice. The expression stays at the "4" accepted before.
    EXPECT_FALSE(driver.edit(1));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
    EXPECT_EQ(assign.GetExpression(), QStringLiteral("4"));
}

TEST_F(FlowSteps, ModelessBoxWaitsForTheOperatorAndCanBeSkippedForTheRestOfTheRun)
{
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("3")));
    CCmdPause2 &pause = driver.add<CCmdPause2>();
    pause.SetText(QStringLiteral("Check the focus"));
    driver.add<CCmdNext>();

    // The first pass waits on the box.
    EXPECT_EQ(driver.run(), (Rows{0, 1}));
    ASSERT_NE(pause.GetConfirmBox(), nullptr);
    EXPECT_TRUE(pause.GetConfirmBox()->isVisible());
    EXPECT_EQ(pause.GetConfirmBox()->findChild<QLabel *>(QStringLiteral("Instruction"))->text(),
              QStringLiteral("Check the focus"));
    EXPECT_EQ(pause.GetConfirmBox()->windowTitle(), QStringLiteral("Message box"));
    // The tick has to be set before the click, since the answer sent by the button carries it.
    pause.GetConfirmBox()->findChild<QCheckBox *>(QStringLiteral("DontShowAgain"))->setChecked(true);
    pause.GetConfirmBox()->findChild<QPushButton *>(QStringLiteral("ContinueScript"))->click();
    // The box answers with the tick, which the list keeps as the variable; the box is gone and the
    // measuring tool ended.
    const Rows rows = driver.deliver();
    // The rows are those of the whole run, including the 0 and 1 from before the wait. Row 1 is
    // visited again on passes two and three, but completes there without a box because the tick is
    // remembered.
    EXPECT_EQ(rows, (Rows{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    EXPECT_FALSE(driver.isRunning());
    EXPECT_EQ(pause.GetConfirmBox(), nullptr);
    EXPECT_EQ(pause.GetVariableValue(), 1.0);
    EXPECT_TRUE(driver.answers.contains(QStringLiteral("CmdCompleted(1,1)")));
    EXPECT_TRUE(services.document.calls.contains(QStringLiteral("SetTool(0)")));

    // The next run shows it again; "Stop script" cancels the run.
    driver.answers.clear();
    // Waiting in row 1 again shows that the tick lasts for one run. The new run clears it even
    // though the variable read 1 at the end of the last one.
    EXPECT_EQ(driver.run(), (Rows{0, 1}));
    ASSERT_NE(pause.GetConfirmBox(), nullptr);
    pause.GetConfirmBox()->findChild<QPushButton *>(QStringLiteral("StopScript"))->click();
    // The click leaves an answer for the list to handle, and deliver carries the run on from
    // there, so the cancelled state is checked afterwards.
    driver.deliver();
    EXPECT_TRUE(driver.cancelled);
    EXPECT_EQ(driver.answers.last(), QStringLiteral("CmdCancelled(0,0)"));
    EXPECT_EQ(pause.GetConfirmBox(), nullptr);
}

TEST_F(FlowSteps, TheOlderModelessBoxOnlyCompletes)
{
    driver.add<CCmdPause>();
    driver.append(trace());
    // No prompt is queued and the run goes straight on to row 1, so unlike CCmdPause2 this step
    // opens no box to wait for.
    EXPECT_EQ(driver.run(), (Rows{0, 1}));
}

// A routine over the message hub: For, Do...While, If...Then and GoTo with the answers of the message
// and input boxes from the prompt script.
TEST_F(FlowSteps, ARoutineOfLoopsJumpsAndBoxesRunsInTheExpectedOrder)
{
    driver.append(forStep(QStringLiteral("1"), QStringLiteral("2")));                       // 0
    CCmdInputBox &input = driver.add<CCmdInputBox>();                                         // 1
    input.SetPrompt(QStringLiteral("Value for pass #I"));
    driver.add<CCmdDo>();                                                                      // 2
    CCmdMessageBox &again = driver.add<CCmdMessageBox>();                                     // 3
    again.SetText(QStringLiteral("Again? (#Iterations)"));
    again.SetButtonSet(CCmdMessageBox::ButtonsYesNo);
    driver.append(whileStep(QStringLiteral("#RetValue"), 0, QStringLiteral("$Yes")));         // 4
    driver.add<CCmdNext>();                                                                    // 5
    driver.append(ifThen(QStringLiteral("#UserValue"), 0, QStringLiteral("7"), QStringLiteral("Done"))); // 6
    driver.append(goTo(QStringLiteral("End")));                                                // 7
    driver.append(label(QStringLiteral("Done")));                                              // 8
    CCmdTrace &report = driver.add(trace(QStringLiteral("#UserValue")));                      // 9
    driver.append(label(QStringLiteral("End")));                                               // 10

    // Collects the text of each box as it opens, which shows both the order of the boxes and what
    // their variables read at that moment.
    QStringList questions;
    auto answer = [&](const char *text) {
        // The text is captured by value because the callback runs after this lambda has returned.
        // The list of questions is captured by reference, so it has to outlive the run.
        prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [&questions, text](QDialog &dialog) {
            questions << dialog.findChild<QLabel *>(QStringLiteral("Question"))->text();
            dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QString::fromLatin1(text));
        });
    };
    auto reply = [&](int result) {
        prompts.expectDialog(QStringLiteral("CMessageBoxDlg"), result, [&questions](QDialog &dialog) {
            questions << dialog.findChild<QLabel *>(QStringLiteral("Text"))->text();
        });
    };
    // Queued in the order the boxes will open. Pass 1 asks for a value and then "Again?" twice,
    // Yes and No; pass 2 asks for a value and then "Again?" once, answered No.
    answer("5");
    reply(QDialog::Accepted); // Yes
    reply(QDialog::Rejected); // No
    answer("7");
    reply(QDialog::Rejected);

    const Rows rows = driver.run();
    // Yes sends row 4 back to the Do in row 2, and the first Next sends row 5 back to the For in
    // row 0. After the second pass "#UserValue" is 7, so row 6 jumps to "Done" in row 8 and the
    // GoTo in row 7 is left out.
    EXPECT_EQ(rows, (Rows{0, 1, 2, 3, 4, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10}));
    // The count in "Again?" goes from 0 to 1 within the first pass and is back at 0 in the second,
    // because the Do is entered anew from the For loop.
    EXPECT_EQ(questions, (QStringList{QStringLiteral("Value for pass 1"), QStringLiteral("Again? (0)"),
                                      QStringLiteral("Again? (1)"), QStringLiteral("Value for pass 2"),
                                      QStringLiteral("Again? (0)")}));
    EXPECT_EQ(input.GetVariableValue(), 7.0);
    EXPECT_FALSE(driver.cancelled);
    driver.setCurrentStep(9);
    EXPECT_EQ(report.GetParameterText(), QStringLiteral("#UserValue->7"));

    // The run visits 19 rows with one completion each, and three jumps come on top: 19 + 3 = 22
    // answers. The jumps are the repeated Do, the second For pass and the If to row 8; each stands
    // just before the completion of its own step.
    const QStringList expectedAnswers = {
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdGoto(2,0)"),      QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdGoto(0,0)"),      QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdGoto(8,0)"),
        QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)"),
        QStringLiteral("CmdCompleted(0,0)"),
    };
    EXPECT_EQ(driver.answers, expectedAnswers);
    expectJumpsBeforeCompletion(driver.answers);
}

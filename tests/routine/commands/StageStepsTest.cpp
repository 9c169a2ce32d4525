/*
 * Runs the stage steps against a fake main window and checks the job they post, how they wait for
 * its answer and how they are edited. A step sends its job together with the list's window handle,
 * and the run goes on when a completion message reaches that handle. Tests that look at the posted
 * job use the recording window of the services, which gives no answer. The pattern loop needs
 * answers, so it puts a sequencer in that window's place. The autofocus tests follow the distance
 * from stored or typed text to the micrometres in the job, and through the settings dialog.
 */
#include "CommaDecimalLocale.h"
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepTestDriver.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/StageSteps.h"
#include "routine/commands/StepProtocol.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

using platform::Archive;

namespace {

// The main window's device sequencer as the stage steps meet it: it answers each job later, with the
// completions the steps rely on, and walks a pattern of `positions` positions.
class FakeSequencer : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        auto &hub = platform::MessageHub::instance();
        const QString name = hub.messageName(message.id);
        jobs << name;
        // The job carries the list's window in wParam. The completion has to go back to that
        // window, because the run waits there.
        const platform::WindowHandle list = message.wParam.toWindow();
        if (name == QLatin1String("StageCmdSetStartPosition")) {
            // Each pattern counts from zero. Without the reset a second loop would start above
            // `positions`, and the equality test for the last position would not be met.
            counter = 0;
            hub.post(list, stepprotocol::CmdCompleted(), qint64(1), qint64(1));
        } else if (name == QLatin1String("StageCmdGoToNextPosition")) {
            // Without a pattern the sequencer says so and answers "last position".
            const bool last = positions <= 0 || ++counter == positions;
            // With 6 positions the first five jobs answer 0 and the sixth answers 1. With 0
            // positions the first test already decides, so the answer is 1 at once and the counter
            // stays as it was. The step stores this last number in #LastStep.
            hub.post(list, stepprotocol::CmdCompleted(), qint64(1), qint64(last ? 1 : 0));
        } else {
            hub.post(list, stepprotocol::CmdCompleted(), qint64(0), qint64(0));
        }
        return 0;
    }

    QStringList jobs;
    // 0 stands for a sequencer without a pattern.
    int positions = 0;
    int counter = 0;
};

// The members are destroyed in reverse order, so the driver with its steps goes before the
// services they use.
class StageSteps : public ::testing::Test
{
protected:
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

} // namespace

TEST_F(StageSteps, EachStepPostsItsJobToTheMainWindowAndWaits)
{
    struct Case
    {
        // The unique_ptr makes a case movable but not copyable, which is why the array below is
        // not const and the loop takes its cases by plain reference.
        std::unique_ptr<CCmdObject> step;
        const char *name;
        const char *message;
        const char *variable;
        // The first three steps have nothing to set and count as configured from the start.
        // Autofocus becomes configured when its dialog is accepted, which the Edits test checks.
        bool configured;
    };
    Case cases[] = {
        {std::make_unique<CSetStartPositionStageCmdObject>(), "Set start position", "StageCmdSetStartPosition", "", true},
        {std::make_unique<CGoToStartPositionStageCmdObject>(), "Go to start position", "StageCmdGoToStartPosition", "", true},
        {std::make_unique<CGoToNextPositionStageCmdObject>(), "GoTo next position", "StageCmdGoToNextPosition", "#LastStep", true},
        {std::make_unique<CAutofocusStageCmdObject>(), "Find focus", "StageCmdAutofocus", "", false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A driver of its own puts each step at row 0, the row executed below.
        StepTestDriver routine;
        CCmdObject &step = routine.add(std::move(c.step));
        EXPECT_EQ(step.GetName(), QString::fromLatin1(c.name));
        EXPECT_EQ(step.GetCategory(), CCmdObject::CategoryStage);
        EXPECT_EQ(step.GetVariableName(), QString::fromLatin1(c.variable));
        EXPECT_EQ(step.IsConfigured(), c.configured);
        EXPECT_EQ(step.GetParameterText(), QString());
        // The services are shared by all cases, so the jobs of the case before must go first.
        services.shell.mainWindow.received.clear();
        routine.execute(0);
        // The 0 is the job's number argument. For autofocus it is the distance, and a new step has
        // none.
        EXPECT_EQ(services.shell.mainWindow.received, QStringList{QStringLiteral("%1(window,0)").arg(c.message)});
        // No answer after the job means that the step still waits for its completion.
        EXPECT_TRUE(routine.answers.isEmpty());
    }
}

TEST_F(StageSteps, WithoutAMainWindowTheRunStopsInsteadOfWaiting)
{
    services.shell.hasMainWindow = false;
    driver.add<CGoToNextPositionStageCmdObject>();
    driver.execute(0);
    // With no window to take the job, no completion could ever arrive, so the step has to cancel
    // the run itself.
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCancelled(0,0)")});
}

TEST_F(StageSteps, AutofocusRenamesItsVariable)
{
    CAutofocusStageCmdObject &focus = driver.add<CAutofocusStageCmdObject>();
    focus.SetVariableName(QStringLiteral("#Focused"));
    focus.SetVariableValue(4);
    driver.execute(0);
    // Nothing answers the job here, so the new name and the value 0 come from executing the step
    // and not from a result.
    EXPECT_EQ(focus.GetVariableName(), QStringLiteral("#RetValue"));
    EXPECT_EQ(focus.GetVariableValue(), 0.0);
}

// The distance is a number of the routine, in micrometres to the sequencer: in the C form on every
// workstation ("1.500" is 1.5 mm under German too), and where it is no C number in the operator's form,
// as older versions kept what the operator typed ("0,2"; "25,125", which the C locale's group separator
// made 25125). What is no positive number makes the step focus, and is said when a run starts unless
// variables give it its value only then.
TEST_F(StageSteps, AutofocusReadsItsDistanceInTheCFormElseInTheOperatorsForm)
{
    // This step at row 0 only holds the variable. It is not executed, so #Far stays 0.25 mm, which
    // is 250 micrometres in the job.
    CCmdTrace &far = driver.add<CCmdTrace>();
    far.SetVariableName(QStringLiteral("#Far"));
    far.SetVariableValue(0.25);
    CAutofocusStageCmdObject &focus = driver.add<CAutofocusStageCmdObject>();
    struct Case
    {
        QLocale::Language language;
        const char *distance;
        int micrometres;
        bool warned;
    };
    // The C form is tried first and must refuse group separators: "25,125" is then read as German
    // 25.125 mm, or 25125 micrometres, and not as 25125 mm. "1.234,5" is no C number but is 1234.5
    // mm in German, while in French it is no number either, so it gives 0 and a warning. "#Far"
    // gives no warning, as its value is known only in the run.
    const Case cases[] = {
        {QLocale::German, "1.500", 1500, false},     {QLocale::German, "#Far", 250, false},
        {QLocale::German, "2e-3", 2, false},         {QLocale::German, "0,2", 200, false},
        {QLocale::German, "25,125", 25125, false},   {QLocale::German, "1.234,5", 1234500, false},
        {QLocale::German, "-1", 0, true},            {QLocale::German, "", 0, true},
        {QLocale::German, "0,2 mm", 0, true},        {QLocale::French, "0,2", 200, false},
        {QLocale::French, "1.500", 1500, false},     {QLocale::French, "1\u202F234,5", 1234500, false},
        {QLocale::French, "1.234,5", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distance);
        CommaDecimalLocale language(c.language);
        // Mode 1 is the dialog's choice OnlyBeyondDistance, and mode 0 focuses always and leaves
        // the distance unused.
        focus.SetFocusCondition(1, QString::fromUtf8(c.distance));
        EXPECT_EQ(!focus.GetRunWarning().isEmpty(), c.warned) << focus.GetRunWarning().toStdString();
        services.shell.mainWindow.received.clear();
        driver.execute(1);
        EXPECT_EQ(services.shell.mainWindow.received,
                  QStringList{QStringLiteral("StageCmdAutofocus(window,%1)").arg(c.micrometres)});
    }
    // The step still holds the text of the last case, so the warning quotes that one.
    EXPECT_EQ(focus.GetRunWarning(),
              QStringLiteral("The autofocus distance \"1.234,5\" is no positive number (millimetres): the step focuses on every field."));
    focus.SetFocusCondition(0, QStringLiteral("abc"));
    EXPECT_EQ(focus.GetRunWarning(), QString()) << "it focuses always";
}

// The dialog shows a distance in the operator's language and keeps what is typed as a number in the C
// form; variables and other text stay as typed.
TEST_F(StageSteps, TheAutofocusDialogKeepsATypedNumberInTheCForm)
{
    CommaDecimalLocale german;
    CAutofocusStageCmdObject &focus = driver.add<CAutofocusStageCmdObject>();
    struct Case
    {
        const char *stored;
        const char *shown;
        const char *typed;
        const char *kept;
    };
    // Typed text is read in the operator's language first, the other way round from stored text: a
    // stored "1.500" is 1.5, but typed under German it is 1500. The second case changes nothing in
    // the dialog, yet OK turns the old "0,2" into "0.2". "0,125" is kept with a fourth decimal,
    // which has the same value.
    const Case cases[] = {
        {"0.2", "0,2", "0,25", "0.25"},   {"0,2", "0,2", "0,2", "0.2"},     {"1.5", "1,5", "1.500", "1500"},
        {"#Far", "#Far", "#Far", "#Far"}, {"abc", "abc", "0,2 mm", "0,2 mm"}, {"2", "2", "0,125", "0.1250"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        focus.SetFocusCondition(1, QString::fromUtf8(c.stored));
        // The dialog's script has to be set up before the edit that opens it. The lambda may hold
        // the case by reference because the edit below runs it within the same pass.
        prompts.expectDialog(QStringLiteral("CAutofocusSettingsDlg"), QDialog::Accepted, [&c](QDialog &dialog) {
            auto *distance = dialog.findChild<QLineEdit *>(QStringLiteral("Distance"));
            EXPECT_EQ(distance->text(), QString::fromUtf8(c.shown));
            distance->setText(QString::fromUtf8(c.typed));
        });
        EXPECT_TRUE(driver.edit(0));
        EXPECT_EQ(focus.GetDistance(), QString::fromUtf8(c.kept));
    }
}

// Set start position, Label, a measurement, GoTo next position, If #LastStep = 0 then goto the Label.
TEST_F(StageSteps, APatternLoopVisitsEveryPositionOnce)
{
    // 6 walks a real pattern, and 0 checks that the loop also ends when the sequencer has none.
    for (int positions : {6, 0}) {
        SCOPED_TRACE(positions);
        FakeSequencer sequencer;
        sequencer.positions = positions;
        services.shell.mainWindowTarget = &sequencer;
        StepTestDriver routine;
        routine.add<CSetStartPositionStageCmdObject>();
        routine.add<CCmdLabel>();
        routine.add<CCmdTrace>(); // the measurement
        CGoToNextPositionStageCmdObject &next = routine.add<CGoToNextPositionStageCmdObject>();
        auto condition = std::make_unique<CCmdIfThen>();
        condition->SetCondition(QStringLiteral("#LastStep"), 0, QStringLiteral("0"));
        routine.append(std::move(condition));
        const std::vector<int> rows = routine.run();
        // Row 2 is the measurement. It runs before the first move, so six positions give six
        // visits: five answers of 0 jump back to the Label and the sixth lets the run end. Without
        // a pattern the first answer is 1, which leaves one visit.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), 2), positions > 0 ? positions : 1);
        EXPECT_EQ(next.GetVariableValue(), 1.0);
        EXPECT_FALSE(routine.cancelled);
        EXPECT_FALSE(routine.isRunning());
        // The sequencer dies at the end of this pass while the services live on, so the pointer to
        // it must be taken back.
        services.shell.mainWindowTarget = nullptr;
    }
}

TEST_F(StageSteps, Edits)
{
    CSetStartPositionStageCmdObject &start = driver.add<CSetStartPositionStageCmdObject>();
    CGoToStartPositionStageCmdObject &back = driver.add<CGoToStartPositionStageCmdObject>();
    driver.add<CGoToNextPositionStageCmdObject>();
    CAutofocusStageCmdObject &focus = driver.add<CAutofocusStageCmdObject>();
    // The return value and the answer are separate: row 0 returns false, yet all three steps
    // answer EditCompleted without opening a dialog.
    EXPECT_FALSE(driver.edit(0));
    EXPECT_TRUE(driver.edit(1));
    EXPECT_TRUE(driver.edit(2));
    EXPECT_EQ(driver.answers, (QStringList(3, QStringLiteral("EditCompleted(0,0)"))));
    EXPECT_TRUE(start.IsConfigured());
    EXPECT_TRUE(back.IsConfigured());

    // Leaves just the answers of the two dialog edits for the last check.
    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("CAutofocusSettingsDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // A new step: always focus, no distance.
        EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QStringLiteral("AlwaysFocus"))->isChecked());
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("Distance"))->text(), QString());
        dialog.findChild<QAbstractButton *>(QStringLiteral("OnlyBeyondDistance"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("Distance"))->setText(QStringLiteral("0.5 mm"));
    });
    EXPECT_TRUE(driver.edit(3));
    EXPECT_EQ(focus.GetMode(), 1);
    EXPECT_EQ(focus.GetDistance(), QStringLiteral("0.5 mm"));
    EXPECT_TRUE(focus.IsConfigured());

    // The script changes both settings before it rejects the dialog, so the checks below would
    // fail if the dialog wrote to the step before OK.
    prompts.expectDialog(QStringLiteral("CAutofocusSettingsDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QAbstractButton *>(QStringLiteral("AlwaysFocus"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("Distance"))->clear();
    });
    EXPECT_FALSE(driver.edit(3));
    EXPECT_EQ(focus.GetMode(), 1);
    EXPECT_EQ(focus.GetDistance(), QStringLiteral("0.5 mm"));
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("EditCompleted(0,0)"), QStringLiteral("EditCancelled(0,0)")}));
}

// The autofocus step's condition goes to the dialog and comes back whole: a step that focuses only
// beyond a distance shows that choice and its distance, and OK without a change keeps both.
TEST_F(StageSteps, TheAutofocusEditShowsTheStepsConditionAndOkKeepsIt)
{
    CAutofocusStageCmdObject &focus = driver.add<CAutofocusStageCmdObject>();
    focus.SetFocusCondition(1, QStringLiteral("#Far"));
    prompts.expectDialog(QStringLiteral("CAutofocusSettingsDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QStringLiteral("OnlyBeyondDistance"))->isChecked());
        EXPECT_FALSE(dialog.findChild<QAbstractButton *>(QStringLiteral("AlwaysFocus"))->isChecked());
        EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("Distance"))->text(), QStringLiteral("#Far"));
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(focus.GetMode(), 1);
    EXPECT_EQ(focus.GetDistance(), QStringLiteral("#Far"));
    // Compares the last two entries of the dump, so the fields listed before them do not matter
    // here.
    EXPECT_EQ(focus.Dump().mid(focus.Dump().size() - 2),
              QStringList({QStringLiteral("mode=1"), QStringLiteral("distance=#Far")}));
}

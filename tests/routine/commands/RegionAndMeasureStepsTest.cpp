/*
 * Runs the region, bitplane and measurement steps of a routine against a fake view, document and
 * shell, and checks what they ask of these and how they answer. A test adds steps to the driver,
 * scripts the dialogs and messages it expects, then edits or executes a step by its row. The
 * effects are read from the call lists of the fakes, the messages the main window received, the
 * bits of a 40 x 30 plane buffer and driver.answers. Calls and answers pile up, so a test clears
 * them before it compares the list of a later action.
 */
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/BitplaneMeasureSetup.h"
#include "routine/commands/BitplaneEditSteps.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/MeasureSteps.h"
#include "routine/commands/RoiSteps.h"
#include "routine/commands/StepSetupDialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Whole lists and not single strings, so that a second answer or none at all fails the comparison
// as well.
const QStringList kEditCompleted{QStringLiteral("EditCompleted(0,0)")};
const QStringList kEditCancelled{QStringLiteral("EditCancelled(0,0)")};

class StepsOnTheView : public ::testing::Test
{
protected:
    // The image, the planes and the region agree in size, so the region starts as the whole image:
    // x from 0 to 39 and y from 0 to 29.
    StepsOnTheView()
    {
        services.view.image.InitImage(40, 30, RGB(50, 50, 50));
        services.view.bitplanes = &planes;
        services.view.roi = QRect(0, 0, 40, 30);
    }
    // The view holds a plain pointer to planes, and planes is destroyed before services because it
    // is declared after it. Clearing the pointer here keeps the view from holding the address of a
    // destroyed buffer.
    ~StepsOnTheView() override { services.view.bitplanes = nullptr; }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // driver and the steps it holds go before the services, and the prompts guard goes last.
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
    CBitplaneBuffer planes{40, 30};
};

} // namespace

// ---- Regions of interest

TEST_F(StepsOnTheView, RectangularRegionIsDrawnOnceAndSetWhenRun)
{
    // The reference stays usable because the driver keeps the step. Rows count from 0 in the order
    // of adding, so this is row 0.
    CCmdRectangularROI &roi = driver.add<CCmdRectangularROI>();
    EXPECT_EQ(roi.GetCategory(), CCmdObject::CategoryMeasure);
    EXPECT_EQ(roi.GetParameterText(), QStringLiteral("Not configured yet!"));
    EXPECT_TRUE(driver.edit(0));
    // The edit only starts the drawing in the view and opens the instruction box. The step counts
    // as configured from then on, although the region is not known yet.
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("DrawROIForCommand()")});
    ASSERT_NE(roi.GetInstructionBox(), nullptr);
    EXPECT_TRUE(roi.IsConfigured());
    EXPECT_TRUE(driver.answers.filter(QStringLiteral("Edit")).isEmpty()); // the view answers at the release

    // A QRect made from two corner points includes both of them, so its right is 109 and its
    // bottom 219. The step's text shows the edges one further, 110 and 220, while the call to the
    // view below carries the inclusive corners.
    services.view.roi = QRect(QPoint(10, 20), QPoint(109, 219)); // (10,20) to (110,220)
    // The test calls this in place of the view. It closes the instruction box and takes over the
    // region the view has at this moment, so the view's region must be set before it.
    roi.OnEditCompleted();
    EXPECT_EQ(roi.GetInstructionBox(), nullptr);
    EXPECT_EQ(roi.GetParameterText(), QStringLiteral("(10,20) to (110,220)"));

    services.view.calls.clear();
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(services.view.calls, (QStringList{QStringLiteral("SetROIRect(10,20,109,219)"), QStringLiteral("RedrawNow()")}));
    EXPECT_EQ(driver.answers, kCompleted);
}

TEST_F(StepsOnTheView, CancellingTheInstructionBoxEndsTheEditAsCompleted)
{
    // The box needs no step, only the handle to which it sends its answer.
    CInstructionDialog box(driver.handle(), QStringLiteral("Draw"));
    box.reject();
    // The answer travels through the message hub, so the hub has to run before the list can be
    // compared.
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(driver.answers, kEditCompleted);
    EXPECT_EQ(services.document.calls, QStringList{QStringLiteral("SetTool(0)")});

    // A stored place beyond the right edge ends at that edge; one left of the screen stays.
    const QRect desktop(0, 0, 1600, 1000);
    // With a width of 300 the box would reach 1500 + 300 = 1800, beyond 1600, so x becomes 1600 -
    // 300 = 1300. Its lower edge at 100 + 120 = 220 fits and y stays.
    EXPECT_EQ(CInstructionDialog::FitIntoDesktop(QPoint(1500, 100), QSize(300, 120), desktop), QPoint(1300, 100));
    // The lower edge would be 950 + 120 = 1070, beyond 1000, so y becomes 1000 - 120 = 880. The
    // negative x is kept, as a place to the left may lie on another screen.
    EXPECT_EQ(CInstructionDialog::FitIntoDesktop(QPoint(-50, 950), QSize(300, 120), desktop), QPoint(-50, 880));
}

TEST_F(StepsOnTheView, FixedSizeRegionWaitsForTheOperatorToMoveIt)
{
    CCmdFixedSizeROI &fixed = driver.add<CCmdFixedSizeROI>();
    EXPECT_EQ(fixed.GetParameterText(), QStringLiteral("Not configured yet!"));
    // Cancel in its dialog still ends the edit as done and configures the step.
    prompts.expectDialog(QStringLiteral("CSetupFixedSizeROIDlg"), QDialog::Rejected);
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(driver.answers, kEditCompleted);
    // The size comes from the values the step had before the dialog. The text turns from "Not
    // configured yet!" to the size only because the edit marked the step as configured.
    EXPECT_EQ(fixed.GetParameterText(), QStringLiteral("10.00 x 10.00 um"));

    driver.answers.clear();
    services.view.calls.clear();
    driver.execute(0);
    // The order counts: the region gets its size and is drawn before the operator is asked to move
    // it.
    EXPECT_EQ(services.view.calls, (QStringList{QStringLiteral("SetFixedSizeROI(10,10,um)"), QStringLiteral("RedrawNow()"),
                                                QStringLiteral("MoveROIForCommand()")}));
    EXPECT_TRUE(driver.answers.isEmpty()); // the move tool answers

    // Without a custom position there is nothing for the operator to do, so the step answers for
    // itself in the same call.
    fixed.m_bCustomPosition = 0;
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
}

TEST_F(StepsOnTheView, WholeImageAndTheOlderSetupStep)
{
    driver.add<CCmdFullSizeROI>();
    driver.execute(0);
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("ResetROI(0)")});
    EXPECT_EQ(driver.answers, kCompleted);

    // This step takes row 1, as the full size step already holds row 0.
    CCmdSetupROI &setup = driver.add<CCmdSetupROI>();
    EXPECT_EQ(setup.GetParameterText(), QStringLiteral("Deprecated!"));
    driver.answers.clear();
    EXPECT_TRUE(driver.edit(1));
    EXPECT_TRUE(setup.IsConfigured());
    EXPECT_EQ(driver.answers, kEditCompleted); // the edit ends rather than waiting forever
    driver.answers.clear();
    driver.execute(1);
    EXPECT_EQ(driver.answers, kCompleted);
}

TEST_F(StepsOnTheView, WithoutAViewRegionStepsAreCancelled)
{
    // The view goes before any step is executed, so each step below meets its absence when it
    // runs.
    services.withoutView();
    driver.add<CCmdRectangularROI>();
    driver.add<CCmdFixedSizeROI>();
    driver.add<CCmdFullSizeROI>();
    driver.add<CCmdBitplaneBinaryCombine>();
    // This step is made from its name, the others from their classes.
    driver.append(makeStep("CCmdBitplaneClearOutsideROI"));
    driver.add<CCmdBitplaneClearAll>();
    driver.add<CCmdBitplaneRetain>();
    // Only the beginning of the answer is compared, up to the comma, because what follows may be a
    // plain 0 or a text with the reason. The size is asserted first, since front() must not be
    // called on an empty list.
    for (int row = 0; row < driver.stepCount(); ++row) {
        driver.answers.clear();
        driver.execute(row);
        // (clear outside the region says why, as the other operations on the planes do)
        ASSERT_EQ(driver.answers.size(), 1) << row;
        EXPECT_TRUE(driver.answers.front().startsWith(QLatin1String("CmdCancelled(0,"))) << row;
    }
}

// ---- Bitplane steps that run themselves

TEST_F(StepsOnTheView, MergeCascadesThroughItsDestinations)
{
    // Four separate 2 x 2 objects far apart: with room for one group per destination, each
    // execution fills the destination it has reached.
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                planes.SetBitplaneValue(2 + 9 * i + x, 2 + y, 1 << 0, true);
    // The objects lie at x 2, 11, 20 and 29 and are 2 wide, which leaves 7 free pixels between
    // neighbours.
    CCmdBitplaneBinaryCombine &merge = driver.add<CCmdBitplaneBinaryCombine>();
    EXPECT_EQ(merge.GetVariableName(), QStringLiteral("#CurrentBitplane"));
    // Planes are numbered from 1 in texts and from 0 in the fields and bits: Plane(1) is bit 0 and
    // Plane(2) is destination index 1.
    EXPECT_EQ(merge.GetParameterText(),
              QStringLiteral("Move objects from Plane(1) to Plane(2) (Plane(3) Plane(4) Plane(5) Plane(6)), group "
                             "objects if distance is less (x 5.00 y 5.00 ) and 3 number of objects"));
    merge.m_nObjectCount = 1;
    // -1 stands for no destination, so the cascade has just one plane to fill before it runs out.
    merge.m_destinations = {1, -1, -1, -1, -1};
    // Destination 1 took one group; three objects are left, destination 2 is none: the message, and
    // the value went on to 2.
    prompts.expectMessage(QStringLiteral("Failed to move all objects to the assigned destination buffer(s)!"));
    // Sets the step's variable back to 1, the first destination. The variable keeps its value
    // between the executions of a run, and that is how the cascade knows where to go on.
    merge.ResetForRun();
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    EXPECT_EQ(merge.GetVariableValue(), 2.0);
    // Counts the pixels of Plane(2). One object has 2 x 2 = 4 pixels, so a count of 4 means that
    // one of the four objects arrived.
    int inDestination = 0;
    for (int i = 0; i < 40 * 30; ++i)
        inDestination += (planes.GetBitplanes()[i] >> 1) & 1;
    EXPECT_EQ(inDestination, 4);
    EXPECT_TRUE(services.view.calls.contains(QStringLiteral("AddBitplanesToSelection(2)")));
    // Later executions in the run move nothing and say nothing.
    driver.answers.clear();
    // No message is scripted for this second execution. The variable already stands past the last
    // destination, and the step still answers as completed so that the routine goes on.
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    EXPECT_TRUE(merge.ResetForRun());
    EXPECT_EQ(merge.GetVariableValue(), 1.0);
}

// The merge's edit works on the view's planes: OK merges as the step's run does (here every object
// of plane 1 into plane 4, with room for all of them) and the step keeps the dialog's values.
TEST_F(StepsOnTheView, MergeEditMergesOnOkAndKeepsTheValues)
{
    // Three objects of 2 x 2 pixels make 12 pixels in bit 0, the number looked for in the
    // destination below.
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                planes.SetBitplaneValue(2 + 9 * i + x, 2 + y, 1 << 0, true);
    CCmdBitplaneBinaryCombine &merge = driver.add<CCmdBitplaneBinaryCombine>();
    // The function works on the open dialog, and the OK follows after it returns, so values set in
    // it are the ones the merge uses.
    prompts.expectDialog(QStringLiteral("CBitplaneOpDlgCombine"), QDialog::Accepted, [](QDialog &dialog) {
        // The box holds the index counted from 0: 3 is bit 3, shown as Plane(4).
        dialog.findChild<QSpinBox *>(QStringLiteral("destination1"))->setValue(3);
        // Room for 5 objects is more than the 3 present, so nothing is left over and no message is
        // scripted. It also differs from the step's starting value of 3, so the check below can
        // tell that the dialog's value was kept.
        dialog.findChild<QSpinBox *>(QStringLiteral("objectCount"))->setValue(5);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_TRUE(prompts.allConsumed());
    // The filter drops answers other than those to the edit, so only these have to match.
    EXPECT_EQ(driver.answers.filter(QStringLiteral("Edit")), kEditCompleted);
    EXPECT_EQ(merge.m_destinations[0], 3);
    EXPECT_EQ(merge.m_nObjectCount, 5);
    int inSource = 0;
    int inDestination = 0;
    for (int i = 0; i < 40 * 30; ++i) {
        inSource += planes.GetBitplanes()[i] & 1;
        inDestination += (planes.GetBitplanes()[i] >> 3) & 1;
    }
    // The objects are moved and not copied: all 12 pixels leave bit 0 and appear in bit 3.
    EXPECT_EQ(inSource, 0);
    EXPECT_EQ(inDestination, 12);
    // The merge also selects the destination plane. The argument is a mask, not an index.
    EXPECT_TRUE(planes.AreBitplanesSelected(1 << 3));
}

TEST_F(StepsOnTheView, ManualEditSwitchesToolAndBitplaneAndWaitsInItsBox)
{
    // Tool 3 is Fill and plane 2 is Plane(3), both counted from 0.
    CCmdBitplaneEdit &edit = driver.add<CCmdBitplaneEdit>();
    edit.m_nTool = 3;
    edit.m_nBitplane = 2;
    EXPECT_EQ(edit.GetParameterText(), QStringLiteral("Edit Plane(3) using Fill, ")); // empty instruction
    // 6 is the last tool in the table. The next index lies outside and gives 0 as its command.
    EXPECT_EQ(edit.GetToolCommand(6), 41015);
    EXPECT_EQ(edit.GetToolCommand(7), 0);
    driver.execute(0);
    // Both switches are sent to the main window before the box opens, so the operator finds the
    // tool and the plane ready.
    EXPECT_EQ(services.shell.mainWindow.received, (QStringList{QStringLiteral("273(40949,0)"), QStringLiteral("273(40725,0)")}));
    ASSERT_NE(edit.GetBox(), nullptr);
    EXPECT_TRUE(driver.answers.isEmpty());
    // The operator ticks "Don't show this dialog again" and confirms.
    edit.GetBox()->findChild<QCheckBox *>()->setChecked(true);
    // Accepting the box sends the answer through the hub. Until then the execution stays open.
    edit.GetBox()->accept();
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_FALSE(driver.answers.filter(QStringLiteral("CmdCompleted")).isEmpty());
    // The test calls this itself after the answer. Afterwards the box is gone and the tick has
    // reached the step as m_bSkipConfirmation, which the next execution looks at.
    edit.OnExecuteFinished();
    EXPECT_EQ(edit.GetBox(), nullptr);
    EXPECT_TRUE(edit.m_bSkipConfirmation);
    // Within the run: switch and complete at once; a new run asks again.
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    // The tick holds for one run only: the reset clears it and reports that it succeeded.
    EXPECT_TRUE(edit.ResetForRun());
    EXPECT_FALSE(edit.m_bSkipConfirmation);

    // Its edit dialog.
    prompts.expectDialog(QStringLiteral("CSetBitplaneOperatorDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // The buttons are named from 1, so Bitplane16 leaves index 15 in the step.
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane16"))->click();
        EXPECT_TRUE(dialog.isVisible()) << "a plane click does not end the dialog";
        dialog.findChild<QLineEdit *>(QStringLiteral("Instruction"))->setText(QStringLiteral("Paint"));
    });
    driver.answers.clear();
    // The script leaves the tool alone, so the text still says Fill, now with the new plane and
    // the instruction.
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(edit.m_nBitplane, 15);
    EXPECT_EQ(edit.GetParameterText(), QStringLiteral("Edit Plane(16) using Fill, Paint"));
}

TEST_F(StepsOnTheView, ClearOutsideTheRegionAndTheBitplaneCopy)
{
    // Fills all 40 x 30 = 1200 pixels of Plane(2), so whatever is left afterwards shows exactly
    // what the step spared.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            planes.SetBitplaneValue(x, y, 1 << 1, true);
    // This QRect is given by position and size: 10 wide and 8 high, hence the 80 pixels expected
    // to remain out of 1200.
    planes.SetROI(QRect(5, 5, 10, 8)); // the view's region, as the view gives its planes
    CRegisteredBitplaneCmd &clear = driver.add(MakeBitplaneStep("CCmdBitplaneClearOutsideROI"));
    // The step's values are set by key. The source counts from 0, so 1 is Plane(2), the plane
    // filled above.
    clear.SetNumber("source", 1);
    EXPECT_EQ(clear.GetParameterText(), QStringLiteral("Plane(2)"));
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    int set = 0;
    for (int i = 0; i < 40 * 30; ++i)
        set += (planes.GetBitplanes()[i] >> 1) & 1;
    EXPECT_EQ(set, 10 * 8);
    // Only the first call is compared: the view is frozen before anything else is asked of it.
    EXPECT_EQ(services.view.calls.first(), QStringLiteral("Freeze(1,0)"));

    struct Case
    {
        std::unique_ptr<CCmdObject> step;
        const char *call;
    };
    // A plain array, because the steps are held by unique_ptr and a container filled from a braced
    // list would have to copy them.
    Case cases[] = {{std::make_unique<CCmdBitplaneRetain>(), "RetainBitplanes()"},
                    {std::make_unique<CCmdBitplaneRestore>(), "RestoreBitplanes()"},
                    {std::make_unique<CCmdClearRetainedBitplanes>(), "ClearRetainedBitplanes()"},
                    {std::make_unique<CCmdBitplaneClearAll>(), "OnClearAllBitplanes()"}};
    // The reference is not const because the step is moved out into the driver. After that c.step
    // is empty and the step is reached through its row.
    for (Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Taken before the append, so it is the row the new step will get: 1 for the first case,
        // as the clearing step holds row 0.
        const int row = driver.stepCount();
        driver.append(std::move(c.step));
        services.view.calls.clear();
        driver.answers.clear();
        driver.execute(row);
        EXPECT_EQ(services.view.calls, QStringList{QString::fromLatin1(c.call)});
        EXPECT_EQ(driver.answers, kCompleted);
        EXPECT_EQ(driver.step(row).GetParameterText(), QString());
    }
    // The copy steps' edit completes at once without marking them changed.
    driver.answers.clear();
    // Row 1 is the retain step, the first of the cases above.
    EXPECT_TRUE(driver.edit(1));
    EXPECT_EQ(driver.answers, kEditCompleted);
}

// ---- Measurements

TEST_F(StepsOnTheView, InteractiveMeasureStartsItsToolAndWaitsForTheBox)
{
    // A new step measures a length, and the command of that tool is the one the main window
    // receives below.
    CCmdInteractiveMeasure &measure = driver.add<CCmdInteractiveMeasure>();
    EXPECT_EQ(measure.GetParameterText(), QStringLiteral("Length; "));
    EXPECT_EQ(measure.GetToolCommand(), 40388);
    driver.execute(0);
    EXPECT_EQ(services.document.calls, QStringList{QStringLiteral("SetTool(0)")});
    EXPECT_EQ(services.shell.mainWindow.received, QStringList{QStringLiteral("273(40388,0)")});
    ASSERT_NE(measure.GetBox(), nullptr);
    EXPECT_TRUE(driver.answers.isEmpty());
    // Rejecting this box cancels the execution, unlike the instruction box of the region steps,
    // whose cancel counts as completed.
    measure.GetBox()->reject();
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(driver.answers, kCancelled);

    // A type outside the table starts no tool and only opens the box.
    services.shell.mainWindow.received.clear();
    // 99 is not among the types listed below. The step shows it as "Unknown" and does not fail:
    // the operator still gets the box and decides.
    measure.m_values.measureType = 99;
    EXPECT_EQ(measure.GetParameterText(), QStringLiteral("Unknown; "));
    driver.execute(0);
    EXPECT_TRUE(services.shell.mainWindow.received.isEmpty());
    EXPECT_NE(measure.GetBox(), nullptr);

    // The edit offers all eighteen types, the adjustable angle and the circle among them.
    prompts.expectDialog(QStringLiteral("CSetupInteractiveMeasurmentDlg"), QDialog::Rejected, [](QDialog &dialog) {
        // The cast relies on the class name given to expectDialog. The types are sorted so that
        // the check does not depend on their order in the list. The step still holds type 99 here,
        // so the dialog opens with a type it does not offer.
        std::vector<int> types = static_cast<CSetupInteractiveMeasurmentDlg &>(dialog).GetListedTypes();
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, (std::vector<int>{7, 8, 10, 12, 14, 15, 16, 18, 19, 21, 23, 27, 29, 31, 32, 34, 35, 36}));
    });
    driver.answers.clear();
    // A cancelled edit returns false and answers as cancelled, where the fixed size region returns
    // true.
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(driver.answers, kEditCancelled);
}

TEST_F(StepsOnTheView, PointCountingUsesTheApplicationsSettings)
{
    CCmdPointCountingMeasure &first = driver.add<CCmdPointCountingMeasure>();
    CCmdPointCountingMeasure &second = driver.add<CCmdPointCountingMeasure>();
    EXPECT_EQ(first.GetParameterText(), QStringLiteral("Grid: 10x10, Whole: Plane(1), Half: Plane(2)"));
    // Changed in the shell and not in a step, yet both texts follow: the steps keep no copy and
    // read the settings each time they are asked.
    services.shell.pointCounting.m_nGridType = 5;
    EXPECT_EQ(second.GetParameterText(), first.GetParameterText());
    EXPECT_EQ(first.GetParameterText(), QStringLiteral("Grid: 5x5, Whole: Plane(1), Half: Plane(2)"));

    // A copy, not a reference, so that it still holds the old values if the sheet changes the
    // settings before it is cancelled.
    const CPointCountingSettings before = services.shell.pointCounting;
    prompts.expectDialog(QStringLiteral("PointCountingSheet"), QDialog::Rejected);
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(driver.answers, kEditCancelled);
    EXPECT_TRUE(services.shell.pointCounting == before);

    driver.answers.clear();
    driver.execute(0);
    // Execution only starts the count, so the list of answers has to stay empty here.
    EXPECT_EQ(services.document.calls, QStringList{QStringLiteral("StartPointCounting()")});
    EXPECT_TRUE(driver.answers.isEmpty()); // the count's measurement completes it
}

TEST_F(StepsOnTheView, FieldMeasureKeepsTheLastValueInResult)
{
    CCmdFieldMeasure &field = driver.add<CCmdFieldMeasure>();
    EXPECT_EQ(field.GetVariableName(), QStringLiteral("#Result"));
    // Two spaces follow "On" because the list of planes between them is empty, and so is the list
    // of measurements at the end.
    EXPECT_EQ(field.GetParameterText(), QStringLiteral("On  measure: "));
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);

    prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        // The dialog is known to be this page only through the class name it was expected by.
        auto &page = static_cast<CSetupFieldMeasurementsPage &>(dialog);
        // Each button sets the bit of its index: buttons 0 and 2 give 1 + 4 = 5, shown as Plane(1)
        // and Plane(3).
        page.GetSelector()->OnButtonPressed(0);
        page.GetSelector()->OnButtonPressed(2);
        page.GetList()->item(1)->setCheckState(Qt::Checked); // row 1: "Area fraction"
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(field.m_nBitplaneMask, 0x0005);
    EXPECT_EQ(field.GetParameterText(), QStringLiteral("On Plane(1), Plane(3) measure: Area fraction"));

    // The value goes from the document's result to the step's variable, where later steps can read
    // it as #Result. 37.5 has an exact binary form, so comparing for equality works.
    services.document.fieldResult = 37.5;
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);
    EXPECT_EQ(field.GetVariableValue(), 37.5);
    // 0 makes the fake document report a failed measurement, and the step then cancels.
    services.document.measureResult = 0;
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCancelled);
}

TEST_F(StepsOnTheView, ObjectAndRelativeAreaAreMeasuredByTheDocument)
{
    CCmdObjectMeasure &objects = driver.add<CCmdObjectMeasure>();
    CCmdRelativeBitplaneAreaMeasure &relative = driver.add<CCmdRelativeBitplaneAreaMeasure>();
    EXPECT_TRUE(objects.NeedsInteractiveEdit());
    EXPECT_FALSE(relative.NeedsInteractiveEdit());
    objects.m_strMeasurementName = QStringLiteral("Grains");
    // Bits 1 and 2, so Plane(2) and Plane(3). The document's list shows the mask in decimal, as 6.
    objects.m_nBitplaneMask = 0x0006;
    relative.m_strMeasurementName = QStringLiteral("Phase");
    // This step keeps one flag for each plane and not a mask. Index 1 is therefore the second
    // digit in the call below, and the -1 in front of it means that no reference plane is set.
    relative.m_selectedBitplanes[1] = 1;
    driver.execute(0);
    driver.execute(1);
    EXPECT_EQ(services.document.calls, (QStringList{QStringLiteral("ObjectMeasure(Grains,6)"),
                                                    QStringLiteral("RelativeAreaMeasure(Phase,-1,0100000000000000)")}));
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)")}));
    // A measurement the document could not make stops the run with the reason.
    services.document.measureResult = 0;
    driver.answers.clear();
    driver.execute(0);
    driver.execute(1);
    const QString refused =
        QStringLiteral("CmdCancelled(0,\"The measurement could not be made on the image's bitplanes.\")");
    // Both steps give the same reason, so one text serves for both rows.
    EXPECT_EQ(driver.answers, (QStringList{refused, refused}));
    // Both steps are left without planes, so the texts below show only what is chosen from here
    // on.
    objects.m_nBitplaneMask = 0;
    relative.m_selectedBitplanes[1] = 0;

    relative.m_selectedBitplanes[0] = 1;
    relative.m_selectedBitplanes[2] = 1;
    EXPECT_EQ(relative.GetParameterText(), QStringLiteral("Plane(1), Plane(3) relative to ROI area"));
    // Index 4 is Plane(5). As long as the reference was -1 the text named the area of the region
    // instead.
    relative.m_nReferenceBitplane = 4;
    EXPECT_EQ(relative.GetParameterText(), QStringLiteral("Plane(1), Plane(3) relative to Plane(5)"));

    prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &page = static_cast<CSetupObjectMeasurementsPage &>(dialog);
        page.GetSelector()->OnButtonPressed(1);
        page.GetList()->item(16)->setCheckState(Qt::Checked); // row 16: "Circular diameter"
    });
    // Called directly and not through the driver, so the result itself can be checked: 1 after OK
    // and 0 after Cancel.
    EXPECT_EQ(objects.SetupMeasurement(&services.view.image), 1);
    EXPECT_EQ(objects.GetParameterText(), QStringLiteral("On Plane(2) measure: Circular diameter"));
    prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Rejected);
    EXPECT_EQ(objects.SetupMeasurement(&services.view.image), 0);
}

TEST(ManualEditDialog, ListsTheToolsAndNeedsAToolAndAPlane)
{
    ScriptedPromptsGuard prompts;
    CSetBitplaneOperatorDlg dialog;
    dialog.m_nTool = 6;
    // Bits 4 and 5 are set, but the dialog works on a single plane. It takes the lowest, index 4
    // on button Bitplane5, and hands back 0b10000 with bit 5 gone.
    dialog.m_nBitplaneMask = 0b110000;
    // The function captures prompts because it scripts a further message while the dialog is open.
    prompts.expectDialog(QStringLiteral("CSetBitplaneOperatorDlg"), QDialog::Accepted, [&](QDialog &d) {
        auto *tools = d.findChild<QListWidget *>(QStringLiteral("Tool"));
        // A fatal assertion leaves only this function. The test itself goes on after runDialog.
        ASSERT_NE(tools, nullptr);
        QStringList texts;
        for (int row = 0; row < tools->count(); ++row) {
            texts << tools->item(row)->text();
            // Each entry carries its tool number, which here equals its row.
            EXPECT_EQ(tools->item(row)->data(Qt::UserRole).toInt(), row);
        }
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Pen"), QStringLiteral("Line"), QStringLiteral("Square"),
                                      QStringLiteral("Fill"), QStringLiteral("Area"), QStringLiteral("Eraser"),
                                      QStringLiteral("Select and move")}));
        EXPECT_EQ(tools->currentRow(), 6);
        EXPECT_TRUE(d.findChild<QAbstractButton *>(QStringLiteral("Bitplane5"))->isChecked()) << "the lowest plane";
        // No tool: 11494, and the dialog stays.
        tools->clearSelection();
        // clearSelection() leaves the current row at 6, so the refusal shows that the dialog goes
        // by the selection and not by the current row.
        prompts.expectMessage(11494).withIcon(platform::Prompts::Icon::Error);
        d.accept();
        EXPECT_TRUE(d.isVisible());
        // With a tool selected again, the OK that follows this function goes through and row 1
        // becomes m_nTool.
        tools->setCurrentRow(1);
    });
    platform::Prompts::current().runDialog(dialog);
    EXPECT_EQ(dialog.m_nTool, 1);
    EXPECT_EQ(dialog.m_nBitplaneMask, 0b10000);

    CSetBitplaneOperatorDlg noPlane;
    noPlane.m_nBitplaneMask = 0;
    // Without a plane OK cannot close the dialog, so the script ends it with Cancel.
    prompts.expectDialog(QStringLiteral("CSetBitplaneOperatorDlg"), QDialog::Rejected, [&](QDialog &d) {
        prompts.expectMessage(11173).withIcon(platform::Prompts::Icon::Error);
        d.accept();
        EXPECT_TRUE(d.isVisible());
    });
    platform::Prompts::current().runDialog(noPlane);
}

// The interactive measurement's type and instruction go to the dialog and come back from it: the
// step's type is the one chosen in the list and its instruction is in the box; what OK takes is what
// the dialog shows.
TEST_F(StepsOnTheView, InteractiveMeasureEditShowsTheStepsValuesAndOkTakesTheDialogs)
{
    CCmdInteractiveMeasure &measure = driver.add<CCmdInteractiveMeasure>();
    // Neither value is a default, so finding both in the dialog shows that they came from the
    // step.
    measure.m_values = InteractiveMeasureParams{12, QStringLiteral("Trace the grain")};
    prompts.expectDialog(QStringLiteral("CSetupInteractiveMeasurmentDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto *instruction = dialog.findChild<QLineEdit *>(QStringLiteral("Instruction"));
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("Measurement"));
        // Asserted before it is used: a type missing from the list could leave no current entry.
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toInt(), 12);
        EXPECT_EQ(instruction->text(), QStringLiteral("Trace the grain"));
        // The row is searched by the type stored in the entry, as rows and types are numbered
        // differently.
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == 8)
                list->setCurrentRow(row);
        instruction->setText(QStringLiteral("Next grain"));
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(measure.m_values, (InteractiveMeasureParams{8, QStringLiteral("Next grain")}));
    // Only the last two entries are compared. The step's own values stand at the end of the dump,
    // in this order.
    EXPECT_EQ(measure.Dump().mid(measure.Dump().size() - 2),
              QStringList({QStringLiteral("measureType=8"), QStringLiteral("instruction=Next grain")}));
    EXPECT_TRUE(measure.IsConfigured());
}

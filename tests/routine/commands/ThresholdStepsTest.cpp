/*
 * Runs and edits the four threshold steps against fake services and compares the calls that reach
 * the view with the limits the steps hold. StepTestDriver owns the row of steps: add() appends
 * one, execute() or edit() works on a row by its index, and the step's answer lands in
 * driver.answers. Dialogs and messages are scripted in prompts before the call that opens them.
 * Bitplanes count from 0 in the steps and in the view calls, but from 1 in the parameter texts and
 * in the names of the dialog controls.
 */
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "platform/Archive.h"
#include "platform/ProfileStore.h"
#include "routine/commands/ThresholdSteps.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QSpinBox>

#include <vector>

using Icon = platform::Prompts::Icon;
using platform::Archive;

namespace {

// Gives each test its own prompts, services and driver. The driver is declared last and so
// destroyed first, which means its steps go while the services still exist.
class ThresholdSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only planes 0 and 2 get a name, so both forms of the parameter text can be tested: plane
        // 0 reads "A(1)" and plane 2 "C(3)", while an unnamed plane 15 reads "Plane(16)".
        services.shell.bitplaneNames[0] = QStringLiteral("A");
        services.shell.bitplaneNames[2] = QStringLiteral("C");
    }

    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

// The view calls an edit makes before its dialog is shown, in this order. Tests compare the whole
// list, so an added, missing or moved call fails them.
const QStringList kPreparation = {QStringLiteral("DiscardOverlays()"), QStringLiteral("ResetPresentationFilter()"),
                                  QStringLiteral("RedrawNow()"), QStringLiteral("Freeze(1,0)")};

} // namespace

TEST_F(ThresholdSteps, ANewIntensityStepThresholdsTheFirstBitplaneFromZeroTo128)
{
    CCmdThresholdBW &threshold = driver.add<CCmdThresholdBW>();
    EXPECT_EQ(threshold.GetName(), QStringLiteral("Threshold intensity"));
    EXPECT_EQ(threshold.GetCategory(), CCmdObject::CategoryThreshold);
    EXPECT_EQ(threshold.GetBitplaneMask(), 1);
    EXPECT_EQ(threshold.GetParameterText(), QStringLiteral("(0-128) to A(1). "));
    driver.execute(0);
    // The fake view notes the mask first and then plane:low-high for each plane in it, here mask 1
    // with plane 0 from 0 to 128.
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("ThresholdIntensity(1,[0:0-128])")});
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
}

TEST_F(ThresholdSteps, OnlyAnEnabledFlagOfExactlyOneCounts)
{
    CCmdThresholdBW &threshold = driver.add<CCmdThresholdBW>();
    // The arguments are the plane, its enabled flag, and the low and high level. A flag of 0 takes
    // the plane out of both the mask and the text.
    threshold.SetThreshold(0, 0, 0, 128);
    EXPECT_EQ(threshold.GetBitplaneMask(), 0);
    EXPECT_EQ(threshold.GetParameterText(), QString());
    threshold.SetThreshold(1, 2, 10, 20); // another non-zero value does not count
    threshold.SetThreshold(2, 1, 30, 300);
    // Plane 1 has flag 2 and is left out; plane 2 has flag 1 and gives bit 2, which is the 4 in
    // the view call below. The text still shows the stored 300, as only the value handed to the
    // view is limited.
    EXPECT_EQ(threshold.GetBitplaneMask(), 0b100);
    EXPECT_EQ(threshold.GetParameterText(), QStringLiteral("(30-300) to C(3). "));
    driver.execute(0);
    // A level beyond 255 (a damaged file) reaches the view held to 255.
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("ThresholdIntensity(4,[2:30-255])")});
}

TEST_F(ThresholdSteps, ColourStepsPassTheirLimitsInTheViewsOrderHeldToOneByte)
{
    CCmdThresholdHLS &hls = driver.add<CCmdThresholdHLS>();
    hls.m_values.bitplane = 2;
    hls.m_values.hueStart = 300; // not 44, the low byte
    hls.m_values.hueEnd = 200;
    hls.m_values.intensityLow = -5;
    hls.m_values.intensityHigh = 150;
    hls.m_values.saturationLow = 20;
    hls.m_values.saturationHigh = 30;
    CCmdThresholdRGB &rgb = driver.add<CCmdThresholdRGB>();
    rgb.m_values.bitplane = 15;
    rgb.m_values.redLow = 1;
    rgb.m_values.redHigh = 2;
    rgb.m_values.greenLow = 3;
    rgb.m_values.greenHigh = 4;
    rgb.m_values.blueLow = 5;
    rgb.m_values.blueHigh = 256;
    driver.run();
    // The view takes hue, intensity and saturation, and for RGB blue before green before red. The
    // limits 300 and 256 arrive as 255 and -5 as 0, while values already within 0 to 255 pass
    // unchanged.
    EXPECT_EQ(services.view.calls, (QStringList{QStringLiteral("ThresholdHLS(2,255,200,0,150,20,30)"),
                                                QStringLiteral("ThresholdRGB(15,5,255,3,4,1,2)")}));
    // The texts show the limits as the step stores them, 300, -5 and 256 included, so limiting for
    // the view must not write back into m_values.
    EXPECT_EQ(hls.GetParameterText(), QStringLiteral("H=(300-200), L=(-5-150), S=(20-30) to C(3)"));
    EXPECT_EQ(rgb.GetParameterText(), QStringLiteral("R=(1-2), G=(3-4), B=(5-256) to Plane(16)"));
}

TEST_F(ThresholdSteps, ADestinationOutsideTheSixteenBitplanesStopsTheRun)
{
    CCmdThresholdHLS &hls = driver.add<CCmdThresholdHLS>();
    CCmdThresholdRGB &rgb = driver.add<CCmdThresholdRGB>();
    CCmdAutoThresholdBW &automatic = driver.add<CCmdAutoThresholdBW>();
    // Valid planes are 0 to 15; the three values are the first one above, one below, and one far
    // outside.
    hls.m_values.bitplane = 16;
    rgb.m_values.bitplane = -1;
    automatic.m_values.bitplane = 99;
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Expected again for each row, since every step shows the message itself before it
        // cancels.
        prompts.expectMessage(QStringLiteral("Please select a bitplane...")).withIcon(Icon::Error);
        driver.answers.clear();
        driver.execute(row);
        EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCancelled(0,0)")});
    }
    EXPECT_TRUE(services.view.calls.isEmpty());
    // With no valid plane the text ends after "to ", so no name is looked up for an index out of
    // range.
    EXPECT_EQ(hls.GetParameterText().right(3), QStringLiteral("to "));
}

TEST_F(ThresholdSteps, TheAutomaticThresholdKeepsItsCutOffInItsVariable)
{
    CCmdAutoThresholdBW &automatic = driver.add<CCmdAutoThresholdBW>();
    EXPECT_EQ(automatic.GetVariableName(), QStringLiteral("#Threshold"));
    EXPECT_EQ(automatic.GetParameterText(), QStringLiteral("A(1), Objects are brighter than background"));
    automatic.m_values.polarity = 1;
    automatic.m_values.bitplane = 2;
    EXPECT_EQ(automatic.GetParameterText(), QStringLiteral("C(3), Objects are darker than background"));
    // The cut-off the fake view will return. The step stores it as its variable value, 117, and
    // ResetForRun sets that back to 0.
    services.view.autoThresholdResult = 117;
    driver.execute(0);
    // The arguments are plane 2 and polarity 1, darker objects. The redraw comes after the
    // threshold, so that it shows the new plane.
    EXPECT_EQ(services.view.calls, (QStringList{QStringLiteral("AutoThreshold(2,1)"), QStringLiteral("RedrawNow()")}));
    EXPECT_EQ(automatic.GetVariableValue(), 117.0);
    EXPECT_TRUE(automatic.ResetForRun());
    EXPECT_EQ(automatic.GetVariableValue(), 0.0);
}

TEST_F(ThresholdSteps, WithoutAViewTheStepsCannotWork)
{
    services.withoutView();
    driver.add<CCmdThresholdBW>();
    driver.add<CCmdThresholdHLS>();
    driver.add<CCmdThresholdRGB>();
    driver.add<CCmdAutoThresholdBW>();
    for (int row = 0; row < 4; ++row)
        driver.execute(row);
    EXPECT_EQ(driver.answers, QStringList(4, QStringLiteral("CmdCancelled(0,0)")));
    driver.answers.clear();
    // Without a view edit() returns false and still answers EditCancelled. When the user cancels a
    // dialog the same answer comes with a return value of true.
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

TEST_F(ThresholdSteps, NewColourStepsTakeTheirLimitsFromTheProfile)
{
    // The limits are taken when a step is constructed, so this one, made before the profile is
    // written, keeps 85 and 170.
    CCmdThresholdRGB before;
    EXPECT_EQ(before.m_values.blueLow, 85);
    EXPECT_EQ(before.m_values.redHigh, 170);
    CCmdThresholdHLS hlsBefore;
    EXPECT_EQ(hlsBefore.m_values.hueStart, 85);
    EXPECT_EQ(hlsBefore.m_values.saturationHigh, 170);

    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeInt(QStringLiteral("RGBThreshold"), QStringLiteral("BLow"), 10);
    profile.writeInt(QStringLiteral("HLSThreshold"), QStringLiteral("IntenHigh"), 240);
    CCmdThresholdRGB after;
    EXPECT_EQ(after.m_values.blueLow, 10);
    CCmdThresholdHLS hlsAfter;
    EXPECT_EQ(hlsAfter.m_values.intensityHigh, 240);
    // A step read from a file keeps its stored limits.
    QByteArray bytes;
    {
        // The block ends the writing archive before its bytes are handed to the reading one.
        Archive store(&bytes);
        store.writeObject(&before);
    }
    Archive load(bytes);
    const auto read = ReadStepObject(load);
    // The profile says 10 by now, and constructing the step to be read may pick that up; the
    // stored 85 must replace it.
    EXPECT_EQ(static_cast<CCmdThresholdRGB *>(read.get())->m_values.blueLow, 85);
    // The steps never write the profile.
    EXPECT_EQ(profile.readInt(QStringLiteral("RGBThreshold"), QStringLiteral("BHigh"), -1), -1);
}

TEST_F(ThresholdSteps, TheIntensityEditPreparesTheImageAndStoresTheDialogsLevels)
{
    CCmdThresholdBW &threshold = driver.add<CCmdThresholdBW>();
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        // Bitplane1 and High1 belong to plane 0, whose preset is 0 to 128. The script turns that
        // plane off and plane 2 on, with levels 50 to 200.
        EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane1"))->isChecked());
        EXPECT_EQ(dialog.findChild<QSpinBox *>(QStringLiteral("High1"))->value(), 128);
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane1"))->setChecked(false);
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane3"))->setChecked(true);
        dialog.findChild<QSpinBox *>(QStringLiteral("Low3"))->setValue(50);
        dialog.findChild<QSpinBox *>(QStringLiteral("High3"))->setValue(200);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(services.view.calls, kPreparation);
    EXPECT_EQ(services.document.calls, QStringList{QStringLiteral("CancelTool()")});
    EXPECT_EQ(threshold.GetParameterText(), QStringLiteral("(50-200) to C(3). "));
    EXPECT_TRUE(threshold.IsConfigured());
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCompleted(0,0)")});

    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("CIntensityThresholdDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane3"))->setChecked(false);
    });
    EXPECT_TRUE(driver.edit(0));
    // Plane 2 was unchecked in the dialog, but a rejected dialog must leave the step's mask at the
    // value stored by the first edit.
    EXPECT_EQ(threshold.GetBitplaneMask(), 0b100);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

TEST_F(ThresholdSteps, ColourEditsStoreTheDialogsLimitsAndRefreshTheView)
{
    CCmdThresholdHLS &hls = driver.add<CCmdThresholdHLS>();
    prompts.expectDialog(QStringLiteral("CHLSThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QSpinBox *>(QStringLiteral("Huestart"))->value(), 85);
        dialog.findChild<QSpinBox *>(QStringLiteral("Saturationhigh"))->setValue(99);
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane5"))->setChecked(true);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(hls.m_values.saturationHigh, 99);
    EXPECT_EQ(hls.m_values.bitplane, 4);
    // After OK the colour edit also refreshes the display, which the intensity edit above does not
    // do.
    EXPECT_EQ(services.view.calls, kPreparation + QStringList{QStringLiteral("UpdateDisplay(all,0)")});

    CCmdThresholdRGB &rgb = driver.add<CCmdThresholdRGB>();
    prompts.expectDialog(QStringLiteral("CColorRGBThresholdDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("Redlow"))->setValue(1);
    });
    EXPECT_TRUE(driver.edit(1));
    // The dialog held 1 when it was rejected; the step keeps its 85 and still counts as not
    // configured.
    EXPECT_EQ(rgb.m_values.redLow, 85);
    EXPECT_FALSE(rgb.IsConfigured());
    EXPECT_EQ(driver.answers.last(), QStringLiteral("EditCancelled(0,0)"));
}

TEST_F(ThresholdSteps, TheAutomaticEditCompletesAfterOkAndCancelAlike)
{
    CCmdAutoThresholdBW &automatic = driver.add<CCmdAutoThresholdBW>();
    prompts.expectDialog(QStringLiteral("CAutoThresholdSettingsDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QStringLiteral("Brighter"))->isChecked());
        dialog.findChild<QAbstractButton *>(QStringLiteral("Darker"))->setChecked(true);
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane2"))->setChecked(true);
    });
    // Both dialogs are scripted up front and used in order by the two edits below. The second
    // picks plane 8 and is rejected, so plane 1 from the first one stays, yet both edits answer
    // EditCompleted.
    prompts.expectDialog(QStringLiteral("CAutoThresholdSettingsDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane9"))->setChecked(true);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(automatic.m_values.polarity, 1);
    EXPECT_EQ(automatic.m_values.bitplane, 1);
    EXPECT_TRUE(automatic.IsConfigured());
    EXPECT_EQ(driver.answers, QStringList(2, QStringLiteral("EditCompleted(0,0)")));
    // No image preparation for the automatic threshold.
    EXPECT_TRUE(services.view.calls.isEmpty());
}

// Each limit goes from the step to its own box of the dialog and from that box back to its own field:
// distinct values in every field show a limit put into the wrong box or read back into the wrong field.
TEST_F(ThresholdSteps, ColourEditsCarryEveryLimitToItsBoxAndBack)
{
    CCmdThresholdHLS &hls = driver.add<CCmdThresholdHLS>();
    // The values fill the struct in its declared order: plane, saturation low and high, hue start
    // and end, intensity low and high. Reordering those fields would change what the numbers here
    // mean.
    hls.m_values = HLSThresholdParams{6, 11, 12, 13, 14, 15, 16};
    CCmdThresholdRGB &rgb = driver.add<CCmdThresholdRGB>();
    // The declared order here is plane, then the high limits of blue, green and red, then their
    // low limits, as the box table below spells out with 21 to 26.
    rgb.m_values = RGBThresholdParams{9, 21, 22, 23, 24, 25, 26};
    struct Box
    {
        const char *name;
        int shown; // the step's value, shown in the box
        int typed; // then typed into it
    };
    const std::vector<Box> hlsBoxes = {{"Saturationlow", 11, 111},  {"Saturationhigh", 12, 112}, {"Huestart", 13, 113},
                                       {"Hueend", 14, 114},         {"Intensitylow", 15, 115},  {"Intensityhigh", 16, 116}};
    const std::vector<Box> rgbBoxes = {{"Bluehigh", 21, 121}, {"Greenhigh", 22, 122}, {"Redhigh", 23, 123},
                                       {"Bluelow", 24, 124},  {"Greenlow", 25, 125},  {"Redlow", 26, 126}};
    const auto edit = [](const std::vector<Box> &boxes, const char *shownPlane, const char *typedPlane) {
        // The handler runs only later, inside driver.edit, so it copies the boxes. The two plane
        // names are string literals and live as long as the program.
        return [=](QDialog &dialog) {
            EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QLatin1String(shownPlane))->isChecked());
            for (const Box &box : boxes) {
                auto *spin = dialog.findChild<QSpinBox *>(QLatin1String(box.name));
                // ASSERT returns from the handler only, not from the test, and needs the handler
                // to return void.
                ASSERT_NE(spin, nullptr) << box.name;
                EXPECT_EQ(spin->value(), box.shown) << box.name;
                spin->setValue(box.typed);
            }
            // Only the new plane is checked and the old one is never cleared, yet the step ends up
            // with the new one: the plane buttons act as one choice.
            dialog.findChild<QAbstractButton *>(QLatin1String(typedPlane))->setChecked(true);
        };
    };
    prompts.expectDialog(QStringLiteral("CHLSThresholdDlg"), QDialog::Accepted, edit(hlsBoxes, "Bitplane7", "Bitplane2"));
    prompts.expectDialog(QStringLiteral("CColorRGBThresholdDlg"), QDialog::Accepted,
                         edit(rgbBoxes, "Bitplane10", "Bitplane16"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_TRUE(driver.edit(1));
    // Every typed value is the shown one plus 100, and Bitplane2 is plane 1, so a limit that lands
    // in the wrong field is seen at once by its number.
    EXPECT_EQ(hls.m_values, (HLSThresholdParams{1, 111, 112, 113, 114, 115, 116}));
    EXPECT_EQ(rgb.m_values, (RGBThresholdParams{15, 121, 122, 123, 124, 125, 126}));
    EXPECT_EQ(hls.GetParameterText(), QStringLiteral("H=(113-114), L=(115-116), S=(111-112) to Plane(2)"));
    EXPECT_EQ(rgb.GetParameterText(), QStringLiteral("R=(126-123), G=(125-122), B=(124-121) to Plane(16)"));

    // Cancel keeps every value the step had.
    prompts.expectDialog(QStringLiteral("CHLSThresholdDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("Huestart"))->setValue(1);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(hls.m_values, (HLSThresholdParams{1, 111, 112, 113, 114, 115, 116}));
}

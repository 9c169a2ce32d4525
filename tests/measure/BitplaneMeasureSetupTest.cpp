// The setup dialogs of the bitplane measurements: feature tables, the check list, the profile's
// choices and limits, and the checks made on OK.
#include "ScriptedPromptsGuard.h"

#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "measure/BitplaneMeasureSetup.h"
#include "measure/ObjectAnalysisSheet.h"
#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kSection = QStringLiteral("BitplaneMeasure");

// The setup pages read their starting choices from this profile section and write them back on OK.
// Clearing it before and after each test makes every test start from the defaults and leaves
// nothing for others to find.
class BitplaneMeasureSetupTest : public ::testing::Test
{
protected:
    BitplaneMeasureSetupTest() { platform::ProfileStore::instance().removeSection(kSection); }
    ~BitplaneMeasureSetupTest() override { platform::ProfileStore::instance().removeSection(kSection); }

    // Goes through the current prompts, so the handler given to expectDialog works on the open
    // dialog in place of a user. When a handler ends without closing the dialog, the result named
    // in expectDialog closes it.
    int run(QDialog &dialog) { return platform::Prompts::current().runDialog(dialog); }
    ScriptedPromptsGuard prompts;
};

// The texts by feature number agree with the library's names; numbers outside the tables give none.
TEST_F(BitplaneMeasureSetupTest, FeatureTablesNameTheLibrarysFeatures)
{
    EXPECT_EQ(FieldFeatureTable().size(), std::size_t(MeasureFieldFeatureCount));
    EXPECT_EQ(ObjectFeatureTable().size(), std::size_t(MeasureObjectFeatureCount));
    for (int feature = 0; feature < MeasureFieldFeatureCount; ++feature)
        EXPECT_EQ(FieldFeatureText(feature), FieldFeatureName(feature)) << feature;
    for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature)
        EXPECT_EQ(ObjectFeatureText(feature), ObjectFeatureName(feature)) << feature;
    EXPECT_EQ(FieldFeatureText(0), QStringLiteral("Total area"));
    // Field features run from 0 to 17 and object features from 0 to 26, so 18 here and 27 below
    // are the first numbers past the tables.
    EXPECT_EQ(FieldFeatureText(18), QString());
    EXPECT_EQ(ObjectFeatureText(14), QStringLiteral("Maximum Feret length"));
    EXPECT_EQ(ObjectFeatureText(-1), QString());
    EXPECT_EQ(ObjectFeatureText(27), QString());
    const QString um = QStringLiteral("\u00B5m");
    // The unit follows the kind of feature: squared for an area, plain for a length, degrees for
    // an angle, and none for feature 4.
    EXPECT_EQ(ObjectFeatureLimitUnit(0, um), um + QStringLiteral("\u00B2"));
    EXPECT_EQ(ObjectFeatureLimitUnit(16, um), um);
    EXPECT_EQ(ObjectFeatureLimitUnit(15, um), QStringLiteral("\u00B0"));
    EXPECT_EQ(ObjectFeatureLimitUnit(4, um), QString());
}

// A second click on the text of the selected row toggles its check and tells it; a click on another
// row only selects it.
TEST_F(BitplaneMeasureSetupTest, ASecondClickOnTheSelectedRowsTextTogglesIt)
{
    CCheckListBoxEx list;
    list.resize(300, 200);
    for (const char *text : {"one", "two", "three"})
        list.AddString(QString::fromLatin1(text));
    list.show();
    QSignalSpy changes(&list, &CCheckListBoxEx::CheckChanged);
    // Aims 60 pixels to the right of the row's centre, well away from the check box, because a
    // click on the box follows a different rule.
    const auto textOf = [&](int row) { return list.visualItemRect(list.item(row)).center() + QPoint(60, 0); };

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf(1));
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_FALSE(list.GetCheck(1)) << "the first click only selects";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf(1));
    EXPECT_TRUE(list.GetCheck(1));
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the number of the row whose check changed.
    EXPECT_EQ(changes.at(0).at(0).toInt(), 1);
    // Row 1 is still selected here, so this click only moves the selection, and the check of row 1
    // must survive it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf(2));
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_FALSE(list.GetCheck(2));
    EXPECT_TRUE(list.GetCheck(1));
    // Row 2 is already selected, so both clicks toggle: on, then off. Two more signals bring the
    // count from 1 to 3.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, textOf(2));
    EXPECT_FALSE(list.GetCheck(2)) << "checked, then unchecked";
    EXPECT_EQ(changes.count(), 3);
    // The check box itself toggles as a check box does.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.CheckRectOf(0).center());
    // Row 0 was not the selected row, yet one click on its box is enough.
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_EQ(changes.count(), 4);
}

// "Average spherical diameter" switched on and OK: the next dialog shows it checked. Cancel writes
// nothing; OK without a bitplane or without a feature is refused.
TEST_F(BitplaneMeasureSetupTest, FieldChoicesSurviveOnlyAnOk)
{
    {
        CSetupFieldMeasurementsPage page;
        // Expectations are queued in the order in which things appear: the dialog opens first, and
        // the message comes while its handler runs.
        prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
            auto &shown = static_cast<CSetupFieldMeasurementsPage &>(dialog);
            ASSERT_EQ(shown.GetList()->count(), 18);
            EXPECT_EQ(shown.GetList()->item(17)->text(), QStringLiteral(" Average spherical diameter"));
            // Rows are not feature numbers: row 17 of the list belongs to feature 14, as the check
            // on m_bCalculate[14] below shows, and row 0 belongs to feature 4. A change in the
            // order of the list must keep this mapping.
            shown.GetList()->item(17)->setCheckState(Qt::Checked);
            shown.accept(); // no bitplane
            EXPECT_TRUE(shown.isVisible());
            // Button 3 stands for bit 3 of the mask, hence 0x0008 after OK.
            shown.GetSelector()->OnButtonPressed(3);
        });
        prompts.expectMessage(11171);
        EXPECT_EQ(run(page), QDialog::Accepted);
        EXPECT_EQ(page.m_nBitplaneMask, 0x0008);
        EXPECT_EQ(page.m_settings.m_bCalculate[14], 1);
    }
    {
        CSetupFieldMeasurementsPage page;
        // A new page has already read the profile when its constructor returns, so the choice is
        // there before any dialog opens.
        EXPECT_EQ(page.m_settings.m_bCalculate[14], 1);
        // The mask is set by the caller, not taken from the profile; 0x0005 means planes 0 and 2.
        page.m_nBitplaneMask = 0x0005;
        prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Rejected, [](QDialog &dialog) {
            auto &shown = static_cast<CSetupFieldMeasurementsPage &>(dialog);
            EXPECT_EQ(shown.GetList()->item(17)->checkState(), Qt::Checked);
            EXPECT_EQ(shown.GetSelector()->GetSelectedBitplanes(), 0x0005) << "every plane given is shown";
            shown.GetList()->item(17)->setCheckState(Qt::Unchecked);
        });
        EXPECT_EQ(run(page), QDialog::Rejected);
    }
    {
        // A third page is needed to see what Cancel left in the profile, since the second page
        // held its own copy of the settings.
        CSetupFieldMeasurementsPage page;
        EXPECT_EQ(page.m_settings.m_bCalculate[14], 1) << "Cancel wrote nothing";
        // A bitplane is given, so OK gets past that check and is refused for the missing feature
        // alone.
        page.m_nBitplaneMask = 1;
        prompts.expectDialog(QStringLiteral("CSetupFieldMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
            auto &shown = static_cast<CSetupFieldMeasurementsPage &>(dialog);
            // This was the only feature checked, so now none is left.
            shown.GetList()->item(17)->setCheckState(Qt::Unchecked);
            shown.accept();
            EXPECT_TRUE(shown.isVisible());
            shown.GetList()->item(0)->setCheckState(Qt::Checked); // "No of objects"
        });
        prompts.expectMessage(11213);
        EXPECT_EQ(run(page), QDialog::Accepted);
        EXPECT_EQ(page.m_settings.m_bCalculate[4], 1);
        EXPECT_TRUE(prompts.allConsumed());
    }
}

// The object dialog: the bounding box alone is refused, as are a name no worksheet may have and no
// bitplane; the limits read back as typed, and older short texts still read.
TEST_F(BitplaneMeasureSetupTest, ObjectChoicesAndLimitsSurviveAnOkAsTyped)
{
    // The page takes an image; its unit and pixel size describe a calibrated one, with half a
    // micrometre per pixel.
    CImageInfo image;
    image.InitImage(10, 10, 0);
    image.SetUnit(QStringLiteral("\u00B5m"));
    image.SetPixelSize(0.5);
    {
        CSetupObjectMeasurementsPage page(&image);
        page.m_strName = QStringLiteral("Objects [1]");
        page.m_settings.m_dLower[0] = 1234.0;
        page.m_settings.m_dUpper[0] = 0.1;
        // Eleven significant digits: a format keeping only six would lose the end of this number,
        // and the exact comparison further down would fail.
        page.m_settings.m_dLower[16] = 1234.5678901;
        page.m_settings.m_bExcludeBelow[0] = 1;
        prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Accepted, [](QDialog &dialog) {
            auto &shown = static_cast<CSetupObjectMeasurementsPage &>(dialog);
            // The 27 object features have one row each, and the bounding box takes the extra row
            // at the top.
            ASSERT_EQ(shown.GetList()->count(), 28);
            EXPECT_EQ(shown.GetList()->item(0)->text(), QStringLiteral(" Bounding box"));
            EXPECT_EQ(shown.GetList()->item(10)->text(), QStringLiteral(" Maximum Feret length"));
            shown.GetList()->item(0)->setCheckState(Qt::Checked);
            // OK checks the name first, then the bitplane, then the features, and stops at the
            // first fault. Each attempt therefore shows a single message, in the order queued
            // below.
            shown.accept(); // the name
            // The controls are found by object name, which is the control's number written as
            // text; renaming one makes findChild return null.
            shown.findChild<QLineEdit *>(QStringLiteral("10305"))->setText(QStringLiteral("Objects 1"));
            shown.accept(); // no bitplane
            shown.GetSelector()->OnButtonPressed(0);
            // The bounding box is kept apart in m_bCalculatePosition and does not count as a
            // feature, so on its own it is not enough.
            shown.accept(); // the bounding box alone
            EXPECT_TRUE(shown.isVisible());
            shown.GetList()->item(10)->setCheckState(Qt::Checked);
        });
        prompts.expectMessage(QStringLiteral("The name \"Objects [1]\" contains one of the characters"));
        prompts.expectMessage(11171);
        prompts.expectMessage(11213);
        EXPECT_EQ(run(page), QDialog::Accepted);
        EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(page.m_strName, QStringLiteral("Objects 1"));
        EXPECT_EQ(page.m_settings.m_bCalculatePosition, 1);
        EXPECT_EQ(page.m_settings.m_bCalculate[14], 1);
    }
    // Reads everything back from the profile, including limits and flags that were set on the
    // first page before its dialog opened.
    CSetupObjectMeasurementsPage again(&image);
    EXPECT_EQ(again.m_settings.m_dLower[0], 1234.0);
    EXPECT_EQ(again.m_settings.m_dUpper[0], 0.1);
    EXPECT_EQ(again.m_settings.m_dLower[16], 1234.5678901);
    EXPECT_EQ(again.m_settings.m_bExcludeBelow[0], 1);
    EXPECT_EQ(again.m_settings.m_bCalculate[14], 1);
    EXPECT_EQ(again.m_settings.m_bCalculatePosition, 1);

    // A limit written by an older run with two digits reads as it stands.
    platform::ProfileStore::instance().writeString(kSection, QStringLiteral("ObjectFeatureLowerLimit3"),
                                                   QStringLiteral("1.2e+03"));
    // The text has to be in the profile before the page is made, as the constructor is what reads
    // it.
    CSetupObjectMeasurementsPage older(&image);
    EXPECT_EQ(older.m_settings.m_dLower[3], 1200.0);
}

// The criteria of one feature, as the hidden buttons (kept for the routine steps) set them.
TEST_F(BitplaneMeasureSetupTest, CriteriaOfAFeatureAndRemovingThemAll)
{
    CImageInfo image;
    image.InitImage(10, 10, 0);
    image.SetUnit(QStringLiteral("\u00B5m"));
    image.SetPixelSize(0.5);
    CSetupObjectMeasurementsPage page(&image);
    // Only "Area" is computed. Criteria can be set just for computed features, so "Perimeter" is
    // there to be refused.
    page.m_settings.m_bCalculate[0] = 1;
    page.m_settings.m_dLower[0] = 7.5;
    page.m_settings.m_bExcludeOnLeftBorder = 1;
    page.m_strName = QStringLiteral("Objects");
    // The handler calls the slots directly, since the buttons for them are hidden. The dialog ends
    // with Cancel, so the results are checked while it is still open.
    prompts.expectDialog(QStringLiteral("CSetupObjectMeasurementsPage"), QDialog::Rejected, [](QDialog &dialog) {
        auto &shown = static_cast<CSetupObjectMeasurementsPage &>(dialog);
        EXPECT_FALSE(shown.findChild<QWidget *>(QStringLiteral("10386"))->isVisible());
        EXPECT_FALSE(shown.findChild<QWidget *>(QStringLiteral("10254"))->isVisible());
        shown.OnSetCriteria(); // nothing selected
        shown.GetList()->setCurrentRow(2); // "Perimeter", not computed
        shown.OnSetCriteria();
        // Row 1 is feature 0, as the bounding box takes row 0; this time the criteria dialog opens
        // and is accepted.
        shown.GetList()->setCurrentRow(1); // "Area"
        shown.OnSetCriteria();
        // The "greater than" box and its field, filled in by the handler further down, arrive as
        // the upper flag and the upper limit of feature 0.
        EXPECT_EQ(shown.m_settings.m_bExcludeAbove[0], 1);
        EXPECT_EQ(shown.m_settings.m_dUpper[0], 99.25);
        shown.OnRemoveAllCriteria(); // No
        EXPECT_EQ(shown.m_settings.m_bExcludeAbove[0], 1);
        // Yes clears the flags for borders and limits but keeps the limit values, so switching a
        // criterion on again brings back its old number.
        shown.OnRemoveAllCriteria(); // Yes
        EXPECT_EQ(shown.m_settings.m_bExcludeAbove[0], 0);
        EXPECT_EQ(shown.m_settings.m_bExcludeOnLeftBorder, 0);
        EXPECT_EQ(shown.m_settings.m_dUpper[0], 99.25) << "limits stay";
        EXPECT_EQ(shown.m_settings.m_dLower[0], 7.5);
        EXPECT_EQ(shown.m_settings.m_bCalculate[0], 1);
    });
    // In order: nothing selected, a feature not computed, the criteria dialog, then the question
    // asked twice. Changing the order of the calls in the handler above means changing it here.
    prompts.expectMessage(11492);
    prompts.expectMessage(11491);
    prompts.expectDialog(QStringLiteral("CExcludeObjectsOnCriteriaDlg"), QDialog::Accepted, [](QDialog &criteria) {
        EXPECT_EQ(criteria.findChild<QCheckBox *>(QStringLiteral("10399"))->text(),
                  QStringLiteral("Exclude object if Area is smaller than:"));
        EXPECT_EQ(criteria.findChild<QCheckBox *>(QStringLiteral("10400"))->text(),
                  QStringLiteral("Exclude object if Area is greater than:"));
        EXPECT_EQ(criteria.findChild<QLabel *>(QStringLiteral("10256"))->text(), QStringLiteral("\u00B5m\u00B2"));
        // The lower limit set on the page before it opened is passed on to the criteria dialog.
        EXPECT_EQ(criteria.findChild<QLineEdit *>(QStringLiteral("10257"))->text(), QStringLiteral("7.5"));
        criteria.findChild<QCheckBox *>(QStringLiteral("10400"))->setChecked(true);
        criteria.findChild<QLineEdit *>(QStringLiteral("10258"))->setText(QStringLiteral("99.25"));
    });
    prompts.expectMessage(11493, platform::Prompts::Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    prompts.expectMessage(11493, platform::Prompts::Button::Yes);
    EXPECT_EQ(run(page), QDialog::Rejected);
    EXPECT_TRUE(prompts.allConsumed()) << prompts.remaining().join(QLatin1Char('\n')).toStdString();
}

// "ReferencePlane" -1 opens relative to the region with the reference picker disabled; a reference
// chosen and OK opens with it the next time. The bitplane mode needs one reference.
TEST_F(BitplaneMeasureSetupTest, RelativeAreaKeepsItsReference)
{
    {
        CSetupRelativeAreaMeasurePage page;
        // The cleared profile holds no reference, so the page starts with -1, relative to the
        // region.
        EXPECT_EQ(page.m_nReference, -1);
        prompts.expectDialog(QStringLiteral("CSetupRelativeAreaMeasurePage"), QDialog::Accepted, [](QDialog &dialog) {
            auto &shown = static_cast<CSetupRelativeAreaMeasurePage &>(dialog);
            EXPECT_TRUE(shown.findChild<QRadioButton *>(QStringLiteral("10402"))->isChecked());
            EXPECT_FALSE(shown.GetReferenceSelector()->isEnabled());
            shown.GetSelector()->OnButtonPressed(0);
            shown.GetSelector()->OnButtonPressed(4);
            // Switching to the bitplane mode enables the second picker but chooses nothing in it,
            // which is why the next OK is refused.
            shown.findChild<QRadioButton *>(QStringLiteral("10318"))->click();
            EXPECT_TRUE(shown.GetReferenceSelector()->isEnabled());
            shown.accept(); // no reference
            EXPECT_TRUE(shown.isVisible());
            shown.GetReferenceSelector()->OnButtonPressed(2);
        });
        prompts.expectMessage(11427);
        EXPECT_EQ(run(page), QDialog::Accepted);
        EXPECT_EQ(page.m_nReference, 2);
        // The initialiser names five entries and the other eleven are zero, so the comparison also
        // shows that no further plane was selected.
        EXPECT_EQ(page.m_selected, (std::array<int, 16>{1, 0, 0, 0, 1}));
    }
    CSetupRelativeAreaMeasurePage page;
    EXPECT_EQ(page.m_nReference, 2);
    EXPECT_EQ(page.m_selected, (std::array<int, 16>{1, 0, 0, 0, 1}));
    prompts.expectDialog(QStringLiteral("CSetupRelativeAreaMeasurePage"), QDialog::Accepted, [](QDialog &dialog) {
        auto &shown = static_cast<CSetupRelativeAreaMeasurePage &>(dialog);
        EXPECT_TRUE(shown.findChild<QRadioButton *>(QStringLiteral("10318"))->isChecked());
        EXPECT_TRUE(shown.GetReferenceSelector()->isEnabled());
        // The saved numbers come back as masks: reference 2 is 0x0004, and planes 0 and 4 together
        // are 0x0011.
        EXPECT_EQ(shown.GetReferenceSelector()->GetSelectedBitplanes(), 0x0004);
        EXPECT_EQ(shown.GetSelector()->GetSelectedBitplanes(), 0x0011);
        // Back to the region mode, which must replace the stored reference 2 by -1 on OK.
        shown.findChild<QRadioButton *>(QStringLiteral("10402"))->click();
    });
    EXPECT_EQ(run(page), QDialog::Accepted);
    EXPECT_EQ(page.m_nReference, -1);
    // The fallback 5 is neither the old value nor the new one, so -1 can only come from an entry
    // really written.
    EXPECT_EQ(platform::ProfileStore::instance().readInt(kSection, QStringLiteral("ReferencePlane"), 5), -1);
}

} // namespace

// The parameter dialog of a registered image filter is made from its registration alone: a filter
// that no code names gets its controls, ranges, texts and clamping from its parameters.
#include "view/FilterDialogs.h"

#include "ScriptedPromptsGuard.h"
#include "libs/imaging/FilterRegistry.h"
#include "platform/Serializable.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

namespace {

using filterregistry::Parameter;
using Kind = filterregistry::Parameter::Kind;

// The value object of the sample filter: its fields, their defaults and a caption.
class CSampleObject : public platform::Serializable
{
public:
    // The names given here are the keys the registration below uses for its parameters, so a field
    // name and its key must be changed together. The caption has no parameter and is not among the
    // dialog's four values.
    template <class Fields>
    void fields(Fields &f)
    {
        f.version(1).field("level", level).field("side", side).field("fine", fine).field("mode", mode).field(
            "caption", caption);
    }

    int level = 5;
    QString side = QStringLiteral("Left");
    int fine = 1;
    int mode = 0;
    QString caption;
};

// A filter of every kind of parameter its dialog offers; its operation changes nothing.
const filterregistry::Filter &sampleFilter()
{
    // One static object, so the returned reference stays valid for the dialogs made from it. The
    // order of the parameters is the order of GetValues(): level is 0, side is 1.
    static const filterregistry::Filter filter{
        .dialog = {.objectName = "CSampleDlg", .title = "Sample", .positionName = "SampleDlg"},
        .values = filterregistry::ValueObjectOf<CSampleObject>(),
        .parameters = {{.key = "level", .label = "Level:", .minimum = 2, .maximum = 40, .decimals = 1},
                       {.kind = Kind::ChoiceText, .key = "side", .label = "Side:",
                        .choices = {QStringLiteral("Left"), QStringLiteral("Right")}},
                       {.kind = Kind::Check, .key = "fine", .label = "Fine grain"},
                       {.kind = Kind::RadioPair, .key = "mode", .label = "Mode",
                        .options = {QStringLiteral("Soft"), QStringLiteral("Hard")}, .enabledBy = "fine"}},
        .apply = [](CImageInfo &, const filterregistry::Values &) { return 1; }};
    return filter;
}

// findChildren searches all levels by default, so labels inside nested boxes are found too. The
// texts of check boxes, radio buttons and group boxes are not QLabels and do not appear.
QStringList labelsOf(const QWidget &widget)
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(FilterParameterDialog, HasAControlForEveryParameterWithItsRangeAndTexts)
{
    ScriptedPromptsGuard prompts;
    CFilterParameterDlg dialog(sampleFilter(), nullptr);
    // The cast holds because the sample filter registers CSampleObject as its value object. The
    // reference is kept, since the operator's changes are read from it after the dialog has run.
    auto &object = static_cast<CSampleObject &>(dialog.GetObject());
    filterregistry::SetCaption(sampleFilter(), object, QStringLiteral("Sample filter"));
    const filterregistry::Values values = dialog.GetValues();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].number, 5);
    EXPECT_EQ(values[1].text, QStringLiteral("Left"));
    object.level = 99; // from a damaged profile or routine: held to the range when the dialog opens
    object.mode = 1;
    // Only registered here: the function runs inside runDialog below, after level and mode were
    // changed. An ASSERT that fails in it leaves the function, not the test.
    prompts.expectDialog(QStringLiteral("CSampleDlg"), QDialog::Accepted, [](QDialog &shown) {
        auto &d = static_cast<CFilterParameterDlg &>(shown);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Sample filter"));
        QSlider *level = d.GetTrackbar("level");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->objectName(), QStringLiteral("level"));
        EXPECT_EQ(level->minimum(), 2);
        EXPECT_EQ(level->maximum(), 40);
        EXPECT_EQ(level->value(), 40);
        EXPECT_EQ(d.GetValues()[0].number, 40);
        // The trackbar holds whole numbers and the one decimal is only in the readout: 40 shows as
        // 4.0, and 12 later as 1.2.
        EXPECT_EQ(d.GetReadout("level"), QStringLiteral("4.0"));
        EXPECT_TRUE(labelsOf(d).contains(QStringLiteral("Level:")));
        EXPECT_TRUE(labelsOf(d).contains(QStringLiteral("Side:")));
        ASSERT_NE(d.GetChoice("side"), nullptr);
        EXPECT_EQ(d.GetChoice("side")->count(), 2);
        EXPECT_EQ(d.GetChoice("side")->currentText(), QStringLiteral("Left"));
        ASSERT_NE(d.GetCheck("fine"), nullptr);
        EXPECT_EQ(d.GetCheck("fine")->text(), QStringLiteral("Fine grain"));
        EXPECT_TRUE(d.GetCheck("fine")->isChecked());
        ASSERT_NE(d.GetOption("mode", 1), nullptr);
        EXPECT_EQ(d.GetOption("mode", 1)->text(), QStringLiteral("Hard"));
        EXPECT_TRUE(d.GetOption("mode", 1)->isChecked());
        auto *box = qobject_cast<QGroupBox *>(d.GetOption("mode", 0)->parentWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), QStringLiteral("Mode"));
        EXPECT_EQ(d.GetTrackbar("side"), nullptr) << "a choice has no trackbar";

        // The operator's changes become the values; the check enables the radio pair.
        level->setValue(12);
        EXPECT_EQ(d.GetReadout("level"), QStringLiteral("1.2"));
        d.GetChoice("side")->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only when the user picks an
        // entry, so the signal is sent by hand as a real pick would.
        emit d.GetChoice("side")->activated(1);
        // The check starts ticked, so the first click clears it and disables the pair, and the
        // second restores it. It must be on again before the option is clicked, as click() does
        // nothing on a disabled button.
        d.GetCheck("fine")->click();
        EXPECT_FALSE(d.GetOption("mode", 0)->isEnabled());
        d.GetCheck("fine")->click();
        EXPECT_TRUE(d.GetOption("mode", 0)->isEnabled());
        d.GetOption("mode", 0)->click();
    });
    ASSERT_EQ(platform::Prompts::current().runDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(object.level, 12);
    EXPECT_EQ(object.side, QStringLiteral("Right"));
    EXPECT_EQ(object.fine, 1);
    EXPECT_EQ(object.mode, 0);
}

// A stored choice the filter does not offer stays as it was unless the operator picks another.
TEST(FilterParameterDialog, KeepsAChoiceItDoesNotOffer)
{
    ScriptedPromptsGuard prompts;
    CFilterParameterDlg dialog(sampleFilter(), nullptr);
    static_cast<CSampleObject &>(dialog.GetObject()).side = QStringLiteral("Up");
    prompts.expectDialog(QStringLiteral("CSampleDlg"), QDialog::Accepted, [](QDialog &shown) {
        // Index -1 is an empty selection, as "Up" is not among the choices. Accepting the dialog
        // untouched must then keep the stored text instead of replacing it with a blank or with
        // the first choice.
        EXPECT_EQ(static_cast<CFilterParameterDlg &>(shown).GetChoice("side")->currentIndex(), -1);
    });
    platform::Prompts::current().runDialog(dialog);
    EXPECT_EQ(dialog.GetValues()[1].text, QStringLiteral("Up"));
}

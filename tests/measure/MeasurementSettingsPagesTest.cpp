/*
 * Tests the measurement settings dialog, from single pages up to the document command that opens
 * it. Page tests build a page from a settings object, work its controls by object name and read
 * the settings back, often after OnOK, when typed values are taken over. Sheet tests run the pages
 * together over one properties container and compare both the container and the stores. Command
 * tests go through the document and check what follows: redraws, the export mode and the result
 * rows. The stores outlive a single test, so both fixtures clear them before and after.
 */
#include "MeasureDocFixture.h"
#include "SettingsStores.h"

#include "libs/measures/DistanceMeasures.h"
#include "measure/MeasurementColorAndStyleSettingsPage.h"
#include "measure/MeasurementGrainSizeSettingsPage.h"
#include "measure/MeasurementHardnessSettingsPage.h"
#include "measure/MeasurementResultSettingsPage.h"
#include "measure/MeasurementSettingsSheet.h"
#include "measure/PointCountingSettingsPage.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace measuredoctest;

namespace {

using platform::Prompts;
using settingsstores::configText;
using settingsstores::profileText;

// Finds a control by object name at any depth below the parent. A missing name is recorded as a
// failure, but null is still returned, so callers that use the result at once depend on the name
// being right.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Reads the Window colour of the swatch's palette, which is what the frame shows, so the display
// is checked apart from the settings value behind it.
QColor swatchColor(QWidget &page, const char *name)
{
    return child<QFrame>(page, name)->palette().color(QPalette::Window);
}

// Everything the measurement settings write, as another program would read it.
QStringList storedValues()
{
    // The keys are listed by hand and read without the settings classes, so the result does not
    // depend on how those load and save. A new setting has to be added here, or the tests that
    // compare before and after would miss a write to it.
    const std::pair<QString, QStringList> profileKeys[] = {
        {QStringLiteral("MeasurementColorAndStyleSettings"),
         {QStringLiteral("MainColor"), QStringLiteral("LineThickness"), QStringLiteral("ShowResultLabels"),
          QStringLiteral("LabelBackground"), QStringLiteral("FontColor"), QStringLiteral("BackgroundColor"),
          QStringLiteral("FontSize"), QStringLiteral("ShowLabelLine"), QStringLiteral("LabelLineColor"),
          QStringLiteral("LabelLineThickness"), QStringLiteral("EndBarLength")}},
        {QStringLiteral("Units"), {QStringLiteral("NoOfDecimals"), QStringLiteral("PreferredUnit")}},
        {QStringLiteral("MeasurementSettings"),
         {QStringLiteral("ComPort"), QStringLiteral("BaudRate"), QStringLiteral("DataBits"),
          QStringLiteral("StopBits"), QStringLiteral("Parity"), QStringLiteral("FlowControl")}},
        {QStringLiteral("HardnessMeasurementSettings"),
         {QStringLiteral("TestLoadValue"), QStringLiteral("TestLoadUnit"), QStringLiteral("TestMethod")}},
        {QStringLiteral("GrainSizeSettings"), {QStringLiteral("Radius")}},
        {QStringLiteral("PointCount"),
         {QStringLiteral("GridType"), QStringLiteral("AutoEnable"), QStringLiteral("WholeCountBitplaneIndex"),
          QStringLiteral("HalfCountBitplaneIndex")}},
    };
    QStringList values;
    // Each entry reads section/key=value, so a failed comparison of two lists names the setting
    // that differs.
    for (const auto &[section, keys] : profileKeys)
        for (const QString &key : keys)
            values << section + QLatin1Char('/') + key + QLatin1Char('=') + profileText(section, key);
    // The export mode is kept in the configuration file and not in the profile, although the
    // section name is the same. It is added last, without a section and key in front.
    values << configText(QStringLiteral("MeasurementSettings"), QStringLiteral("ExportToCOM"));
    return values;
}

// Picks an entry as a user would. Setting the index from code does not make Qt emit activated, so
// the signal is sent by hand for pages that listen to it. If the text is missing, the assertion
// leaves this helper only; the calling test goes on.
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Empties the edit and then sends real key events. Typing emits textEdited, which setText does
// not, so a page that reacts to the user's edits sees them.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

class MeasurementSettingsPagesTest : public ::testing::Test
{
protected:
    MeasurementSettingsPagesTest()
    {
        // Default-constructed settings read the stores, so these must be empty for the defaults to
        // appear.
        settingsstores::clear();
        QLocale::setDefault(QLocale::c());
    }
    ~MeasurementSettingsPagesTest() override
    {
        QLocale::setDefault(m_locale);
        settingsstores::clear();
        // Reported units handed to the measurement library go back to the defaults.
        BrevmoorDLL_SetUnit(-1, 2);
    }

    // The four colours differ from each other, and so do the numbers 3, 12, 2 and 15, so a control
    // tied to the wrong field shows a wrong value. Labels, label line and solid background are
    // switched on, which leaves the controls depending on them enabled.
    static CMeasurementColorAndStyleSettings someColors()
    {
        CMeasurementColorAndStyleSettings settings;
        settings.m_MainColor = RGB(10, 20, 30);
        settings.m_nLineThickness = 3;
        settings.m_bShowResultLabels = 1;
        settings.m_nLabelBackground = CMeasurementColorAndStyleSettings::SolidBackground;
        settings.m_FontColor = RGB(40, 50, 60);
        settings.m_BackgroundColor = RGB(70, 80, 90);
        settings.m_nFontSize = 12;
        settings.m_bShowLabelLine = 1;
        settings.m_LabelLineColor = RGB(100, 110, 120);
        settings.m_nLabelLineThickness = 2;
        settings.m_nEndBarLength = 15;
        return settings;
    }

    // Initialised before the constructor body sets the C locale, so the destructor can put the
    // earlier one back.
    QLocale m_locale;
};

// ---- Colour and style

TEST_F(MeasurementSettingsPagesTest, ColorPageShowsTheValues)
{
    CMeasurementColorAndStyleSettingsPage page(someColors());
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Color and style"));
    EXPECT_EQ(swatchColor(page, "MainColorSwatch"), QColor(10, 20, 30));
    EXPECT_EQ(swatchColor(page, "FontColorSwatch"), QColor(40, 50, 60));
    EXPECT_EQ(swatchColor(page, "BackgroundColorSwatch"), QColor(70, 80, 90));
    EXPECT_EQ(swatchColor(page, "LabelLineColorSwatch"), QColor(100, 110, 120));
    EXPECT_EQ(child<QFrame>(page, "MainColorSwatch")->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(child<QCheckBox>(page, "ShowResultLabels")->isChecked());
    EXPECT_EQ(child<QCheckBox>(page, "ShowResultLabels")->text(), QStringLiteral("Show result labels "));
    EXPECT_TRUE(child<QRadioButton>(page, "SolidBackground")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(page, "TransparentBackground")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(page, "ShowLabelLine")->isChecked());
    // Filling the controls must not count as an edit, or the sheet would offer Apply before
    // anything was changed.
    EXPECT_FALSE(page.IsModified());

    const struct
    {
        const char *name;
        // The last number repeats the value from someColors; the first two are the limits the page
        // sets.
        int min, max, value;
    } spins[] = {{"LineThickness", 1, 20, 3},
                 {"EndBarLength", 1, 400, 15},
                 {"FontSize", 6, 48, 12},
                 {"LabelLineThickness", 1, 20, 2}};
    for (const auto &spin : spins) {
        SCOPED_TRACE(spin.name);
        QSpinBox *box = child<QSpinBox>(page, spin.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->minimum(), spin.min);
        EXPECT_EQ(box->maximum(), spin.max);
        EXPECT_EQ(box->value(), spin.value);
    }

    // The radio pair is checked with the other choice too, because a button that is always checked
    // would pass the first half.
    CMeasurementColorAndStyleSettings transparent = someColors();
    transparent.m_nLabelBackground = CMeasurementColorAndStyleSettings::TransparentBackground;
    CMeasurementColorAndStyleSettingsPage second(transparent);
    EXPECT_FALSE(child<QRadioButton>(second, "SolidBackground")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(second, "TransparentBackground")->isChecked());
}

// Each button is tried twice: a cancelled dialog must leave page and settings alone, an accepted
// one must change its own colour and no other.
TEST_F(MeasurementSettingsPagesTest, ColorButtonsStartFromTheCurrentColorAndTakeTheChosenOne)
{
    const struct
    {
        const char *button;
        const char *swatch;
        QColor current;
        // A pointer to member lets one loop read the field that belongs to each button from any
        // settings object.
        COLORREF CMeasurementColorAndStyleSettings::*value;
    } buttons[] = {
        {"MainColorButton", "MainColorSwatch", QColor(10, 20, 30), &CMeasurementColorAndStyleSettings::m_MainColor},
        {"FontColorButton", "FontColorSwatch", QColor(40, 50, 60), &CMeasurementColorAndStyleSettings::m_FontColor},
        {"BackgroundColorButton", "BackgroundColorSwatch", QColor(70, 80, 90),
         &CMeasurementColorAndStyleSettings::m_BackgroundColor},
        {"LabelLineColorButton", "LabelLineColorSwatch", QColor(100, 110, 120),
         &CMeasurementColorAndStyleSettings::m_LabelLineColor},
    };
    for (const auto &button : buttons) {
        SCOPED_TRACE(button.button);
        // A fresh page for each button, so that changes do not add up and the count at the end
        // stays at 1.
        CMeasurementColorAndStyleSettingsPage page(someColors());
        {
            // The answer has to be set up before the click, because the dialog opens and is
            // answered inside it.
            ScriptedPromptsGuard prompts;
            prompts.expectDialog(QStringLiteral("ColorDialog"), QDialog::Rejected);
            child<QPushButton>(page, button.button)->click();
        }
        EXPECT_FALSE(page.IsModified()) << "a cancelled colour dialog changes nothing";
        EXPECT_EQ(swatchColor(page, button.swatch), button.current);

        QColor startedWith;
        {
            ScriptedPromptsGuard prompts;
            prompts.expectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted, [&](QDialog &dialog) {
                auto &colors = static_cast<QColorDialog &>(dialog);
                // Read before the new colour is set, so it shows the colour the page opened the
                // dialog with.
                startedWith = colors.currentColor();
                colors.setCurrentColor(QColor(1, 2, 3));
            });
            child<QPushButton>(page, button.button)->click();
        }
        EXPECT_EQ(startedWith, button.current);
        // A chosen colour is in the settings at once, without OnOK.
        EXPECT_EQ(page.GetSettings().*button.value, RGB(1, 2, 3));
        EXPECT_EQ(swatchColor(page, button.swatch), QColor(1, 2, 3));
        EXPECT_TRUE(page.IsModified());
        // The other colours are untouched.
        int changed = 0;
        // Compares the four colour fields with their starting values; just the one behind the
        // button may differ.
        for (const auto &other : buttons)
            changed += page.GetSettings().*other.value != someColors().*other.value ? 1 : 0;
        EXPECT_EQ(changed, 1);
    }
}

// Builds a page for each combination of switches and checks which controls it opens with, without
// a click. The label line depends on two switches, the background colour on a switch and a choice,
// and the rest of the label controls on the labels alone.
TEST_F(MeasurementSettingsPagesTest, LabelSwitchesEnableTheirControls)
{
    const char *lineControls[] = {"LabelLineColorButton", "LabelLineColorSwatch", "LabelLineThickness"};
    const char *backgroundControls[] = {"BackgroundColorButton", "BackgroundColorSwatch"};
    const char *labelControls[] = {"BackgroundGroup", "SolidBackground", "TransparentBackground", "FontGroup",
                                   "FontColorButton", "FontColorSwatch", "FontSize", "LabelLineGroup",
                                   "ShowLabelLine"};
    const struct
    {
        // In the last column 0 is a solid and 1 a transparent background.
        int labels, line, background;
    } cases[] = {{1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {0, 1, 0}, {0, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "labels " << c.labels << " line " << c.line << " background "
                                        << c.background);
        CMeasurementColorAndStyleSettings settings = someColors();
        settings.m_bShowResultLabels = c.labels;
        settings.m_bShowLabelLine = c.line;
        settings.m_nLabelBackground = c.background;
        CMeasurementColorAndStyleSettingsPage page(settings);
        // The line controls need both switches: {1, 1, 0} enables them, while {1, 0, 0} and {0, 1,
        // 0} do not.
        for (const char *name : lineControls)
            EXPECT_EQ(child<QWidget>(page, name)->isEnabled(), c.labels && c.line) << name;
        // A background colour matters only for a solid background, which is 0: {1, 1, 0} enables
        // the controls and {1, 1, 1} disables them.
        for (const char *name : backgroundControls)
            EXPECT_EQ(child<QWidget>(page, name)->isEnabled(), c.labels && c.background == 0) << name;
        // These follow the labels switch alone. ShowLabelLine is one of them, so the line cannot
        // be switched while the labels are hidden.
        for (const char *name : labelControls)
            EXPECT_EQ(child<QWidget>(page, name)->isEnabled(), bool(c.labels)) << name;
        // The main colour, the thickness and the end bars do not depend on the labels.
        for (const char *name : {"MainColorButton", "LineThickness", "EndBarLength", "ShowResultLabels"})
            EXPECT_TRUE(child<QWidget>(page, name)->isEnabled()) << name;
    }
}

// Works the same switches by clicks on one open page. Each click has to reach the settings and the
// enabling at once, without losing what was typed elsewhere on the page.
TEST_F(MeasurementSettingsPagesTest, SwitchesChangeTheValuesAndTheEnabling)
{
    CMeasurementColorAndStyleSettingsPage page(someColors());
    auto *labels = child<QCheckBox>(page, "ShowResultLabels");
    auto *line = child<QCheckBox>(page, "ShowLabelLine");
    auto *lineColor = child<QPushButton>(page, "LabelLineColorButton");
    auto *backgroundColor = child<QPushButton>(page, "BackgroundColorButton");
    ASSERT_TRUE(labels && line && lineColor && backgroundColor);

    // A typed value survives the switches refreshing the controls.
    child<QSpinBox>(page, "FontSize")->setValue(20);

    labels->click();
    EXPECT_EQ(page.GetSettings().m_bShowResultLabels, 0);
    EXPECT_TRUE(page.IsModified());
    EXPECT_FALSE(lineColor->isEnabled()) << "hidden labels disable the line whatever it says";
    EXPECT_FALSE(backgroundColor->isEnabled());
    // Hiding the labels disables the line controls but keeps the line's own value, so the next
    // click brings them back enabled.
    EXPECT_EQ(page.GetSettings().m_bShowLabelLine, 1);

    labels->click();
    EXPECT_TRUE(lineColor->isEnabled());
    // With the labels shown, the line switch by itself now disables the line controls.
    line->click();
    EXPECT_EQ(page.GetSettings().m_bShowLabelLine, 0);
    EXPECT_FALSE(lineColor->isEnabled());

    child<QRadioButton>(page, "TransparentBackground")->click();
    EXPECT_EQ(page.GetSettings().m_nLabelBackground, 1);
    EXPECT_FALSE(backgroundColor->isEnabled());
    child<QRadioButton>(page, "SolidBackground")->click();
    EXPECT_EQ(page.GetSettings().m_nLabelBackground, 0);
    EXPECT_TRUE(backgroundColor->isEnabled());

    // The box still shows 20 and not the 12 the page started from, although the controls were
    // refreshed by each click; OnOK then stores it.
    EXPECT_EQ(child<QSpinBox>(page, "FontSize")->value(), 20);
    page.OnOK();
    EXPECT_EQ(page.GetSettings().m_nFontSize, 20);
}

// Types into the spin boxes key by key, because the range is enforced on two occasions: a key that
// would lead above the maximum is refused, and a text left below the minimum is replaced when it
// is taken over.
TEST_F(MeasurementSettingsPagesTest, SpinBoxesRefuseValuesOutsideTheirRange)
{
    const struct
    {
        const char *name;
        const char *typed;
        // Typing 25 into 1 to 20 leaves 2, as the 5 is refused; 401 leaves 40 in the same way. A
        // number below the minimum gives way to the previous value: 0 goes back to 3, and 5 to 12.
        // For 49 the 9 is refused, and the remaining 4 is too small, so 12 returns.
        int expected;
    } cases[] = {{"LineThickness", "25", 2},  {"LineThickness", "0", 3},    {"EndBarLength", "401", 40},
                 {"FontSize", "5", 12},       {"FontSize", "49", 12},        {"LabelLineThickness", "21", 2},
                 {"LineThickness", "20", 20}, {"EndBarLength", "400", 400}, {"FontSize", "6", 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.typed);
        CMeasurementColorAndStyleSettingsPage page(someColors());
        QSpinBox *spin = child<QSpinBox>(page, c.name);
        ASSERT_NE(spin, nullptr);
        spin->findChild<QLineEdit *>()->selectAll();
        // The keys go to the spin box, which passes them to its line edit. Calling setValue would
        // only clamp the number and say nothing about typing.
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, QString::fromUtf8(c.typed));
        page.OnOK();
        EXPECT_GE(spin->value(), spin->minimum());
        EXPECT_LE(spin->value(), spin->maximum());
        EXPECT_EQ(spin->value(), c.expected);
    }
}

// ---- Results

TEST_F(MeasurementSettingsPagesTest, ResultPageListsItsEntries)
{
    CReportedUnitsSettings units;
    CExportToComSettings serial;
    CMeasurementResultSettingsPage page(units, serial);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Results"));

    const struct
    {
        const char *box;
        QStringList texts;
        // The item data is the value that gets stored, and it need not equal the row: the units
        // begin at -1, the ports at 1, and the stop bits use 0 and 2.
        QList<int> values;
    } lists[] = {
        {"PresentationUnit",
         {QStringLiteral("Same as calibration unit"), QStringLiteral("\u00B5m (microns)"),
          QStringLiteral("mm (millimeter)"), QStringLiteral("m (meter)"), QStringLiteral("thou (thousands)"),
          QStringLiteral("inch"), QStringLiteral("cm")},
         {-1, 0, 1, 2, 3, 4, 5}},
        {"ComPort",
         {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
          QStringLiteral("COM5"), QStringLiteral("COM6")},
         {1, 2, 3, 4, 5, 6}},
        {"BitsPerSecond",
         {QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
          QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
          QStringLiteral("38400")},
         {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400}},
        // 4 data bits and 1.5 stop bits are not offered: no serial port here can do them.
        {"DataBits", {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}, {5, 6, 7, 8}},
        {"Parity",
         {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
          QStringLiteral("Space")},
         {0, 1, 2, 3, 4}},
        {"StopBits", {QStringLiteral("1"), QStringLiteral("2")}, {0, 2}},
        {"FlowControl", {QStringLiteral("Software"), QStringLiteral("Hardware")}, {0, 1}},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.box);
        QComboBox *box = child<QComboBox>(page, list.box);
        ASSERT_NE(box, nullptr);
        // Stops here when the counts differ, since the loop below indexes the expected lists by
        // row.
        ASSERT_EQ(box->count(), list.texts.size());
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_EQ(box->itemText(i), list.texts[i]);
            EXPECT_EQ(box->itemData(i).toInt(), list.values[i]);
        }
    }
}

// Opens the page with stored values, both offered and not offered, checks the text selected in
// each box, and then checks that OnOK stores what the boxes show and not what was loaded.
TEST_F(MeasurementSettingsPagesTest, ResultPageSelectsFromTheStoredValues)
{
    const struct
    {
        // A value that is not offered falls back by itself and leaves its neighbours alone. The
        // case with port 9 keeps its valid stop bits 2, while port, speed, data bits, parity and
        // flow control turn into COM1, 9600, 8, None and Software.
        int unit, port, speed, dataBits, parity, stopBits, flow;
        const char *unitText, *portText, *speedText, *dataBitsText, *parityText, *stopBitsText, *flowText;
    } cases[] = {
        {-1, 1, 9600, 8, 0, 0, 0, "Same as calibration unit", "COM1", "9600", "8", "None", "1", "Software"},
        {5, 6, 38400, 5, 4, 2, 1, "cm", "COM6", "38400", "5", "Space", "2", "Hardware"},
        // Stored values the platform cannot do show, and are stored, as the defaults.
        {2, 2, 300, 4, 1, 1, 1, "m (meter)", "COM2", "300", "8", "Odd", "1", "Hardware"},
        {1, 9, 57600, 9, 7, 2, 2, "mm (millimeter)", "COM1", "9600", "8", "None", "2", "Software"},
        {0, 0, 110, 3, -1, 5, -1, "\u00B5m (microns)", "COM1", "110", "8", "None", "1", "Software"},
        {3, 3, 1200, 7, 2, -1, 0, "thou (thousands)", "COM3", "1200", "7", "Even", "1", "Software"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "port " << c.port << " speed " << c.speed);
        CReportedUnitsSettings units;
        units.m_nPreferredUnit = c.unit;
        CExportToComSettings serial;
        // The order in this structure is port, speed, data bits, stop bits, parity, flow control.
        // The case table has parity before stop bits, so the two must not be copied across by
        // position.
        serial.m_RS232Setup = {c.port, c.speed, c.dataBits, c.stopBits, c.parity, c.flow};
        CMeasurementResultSettingsPage page(units, serial);
        EXPECT_EQ(child<QComboBox>(page, "PresentationUnit")->currentText(), QString::fromUtf8(c.unitText));
        EXPECT_EQ(child<QComboBox>(page, "ComPort")->currentText(), QString::fromUtf8(c.portText));
        EXPECT_EQ(child<QComboBox>(page, "BitsPerSecond")->currentText(), QString::fromUtf8(c.speedText));
        EXPECT_EQ(child<QComboBox>(page, "DataBits")->currentText(), QString::fromUtf8(c.dataBitsText));
        EXPECT_EQ(child<QComboBox>(page, "Parity")->currentText(), QString::fromUtf8(c.parityText));
        EXPECT_EQ(child<QComboBox>(page, "StopBits")->currentText(), QString::fromUtf8(c.stopBitsText));
        EXPECT_EQ(child<QComboBox>(page, "FlowControl")->currentText(), QString::fromUtf8(c.flowText));

        // OK stores what is shown.
        page.OnOK();
        const RS232_Setup &stored = page.GetExportSettings().m_RS232Setup;
        EXPECT_EQ(QStringLiteral("COM%1").arg(stored.m_nPort), QString::fromUtf8(c.portText));
        EXPECT_EQ(QString::number(stored.m_nBaudRate), QString::fromUtf8(c.speedText));
        EXPECT_EQ(QString::number(stored.m_nDataBits), QString::fromUtf8(c.dataBitsText));
        // Parity values run from 0 in row order, so the stored value can serve as the row.
        EXPECT_EQ(child<QComboBox>(page, "Parity")->itemText(stored.m_nParity), QString::fromUtf8(c.parityText));
        // Stop bits have to be looked up by their data instead, as the value 2 sits in row 1.
        const QComboBox *stopBits = child<QComboBox>(page, "StopBits");
        EXPECT_EQ(stopBits->itemText(stopBits->findData(stored.m_nStopBits)), QString::fromUtf8(c.stopBitsText));
        EXPECT_EQ(child<QComboBox>(page, "FlowControl")->itemText(stored.m_nFlowControl),
                  QString::fromUtf8(c.flowText));
    }
}

// Switches the output off and on again and counts the enabled serial controls. The count must come
// back in full each time, so nothing may stay grey after an off step.
TEST_F(MeasurementSettingsPagesTest, DisablingTheOutputGreysOutTheSerialSettings)
{
    const char *controls[] = {"RS232Group", "ComPort", "BitsPerSecond", "DataBits", "Parity", "StopBits",
                              "FlowControl"};
    CReportedUnitsSettings units;
    CExportToComSettings serial;
    serial.m_nExportToCOM = CExportToComSettings::ExportWhenFinished;
    CMeasurementResultSettingsPage page(units, serial);
    EXPECT_TRUE(child<QRadioButton>(page, "ExportWhenFinished")->isChecked());
    auto enabledCount = [&] {
        int count = 0;
        for (const char *name : controls)
            count += child<QWidget>(page, name)->isEnabled() ? 1 : 0;
        // The labels go with their boxes.
        for (QLabel *label : child<QGroupBox>(page, "RS232Group")->findChildren<QLabel *>())
            count += label->isEnabled() ? 1 : 0;
        return count;
    };
    // Seven named widgets, the group box among them, and six labels, one for each combo box.
    EXPECT_EQ(enabledCount(), 13);

    const struct
    {
        const char *radio;
        // The mode is the stored number: 0 for off, 1 for when finished, 2 for a click outside.
        // The other number is the count of enabled controls and labels.
        int mode, enabled;
    } steps[] = {{"ExportDisable", 0, 0}, {"ExportOnClickOutside", 2, 13}, {"ExportDisable", 0, 0},
                 {"ExportWhenFinished", 1, 13}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.radio);
        child<QRadioButton>(page, step.radio)->click();
        // The mode is in the settings with the click, before any OnOK.
        EXPECT_EQ(page.GetExportSettings().m_nExportToCOM, step.mode);
        EXPECT_EQ(enabledCount(), step.enabled);
    }

    CExportToComSettings off;
    off.m_nExportToCOM = CExportToComSettings::ExportOff;
    // Opening a page with the output already off must grey the boxes too, with no click to trigger
    // it.
    CMeasurementResultSettingsPage closed(units, off);
    EXPECT_TRUE(child<QRadioButton>(closed, "ExportDisable")->isChecked());
    EXPECT_FALSE(child<QComboBox>(closed, "ComPort")->isEnabled());
}

// Follows the number of decimals from the spin box through the settings into the measurement
// library, and checks it on a formatted result and not just on the stored number.
TEST_F(MeasurementSettingsPagesTest, DecimalsStayWithinWhatResultsCanShow)
{
    // A distance of 1/3 µm: every decimal asked for shows a 3.
    CImageInfo image;
    image.InitImage(10, 10, 0);
    image.SetUnit(QStringLiteral("\u00B5m"));
    image.SetPixelSize(1.0 / 3.0);
    CDistanceMeasure third(&image, 0, 10);
    // One pixel is dragged, from (0, 0) to (1, 0), so the value is 1/3 µm. The measure is drawn
    // once and afterwards only formatted again, which shows that the decimals are applied when the
    // text is made.
    third.DoLButtonDown(MouseLeftButton, QPoint(0, 0), nullptr, 1.0, 0, 0);
    third.DoMouseMove(MouseLeftButton, QPoint(1, 0), nullptr, 1.0, 0, 0);
    third.DoLButtonUp(0, QPoint(1, 0), nullptr, 1.0, 0, 0);
    // Counts the characters behind the point: 0.333 has 5, the point is at index 1, and 5 - 1 - 1
    // = 3. A text without a point has no decimals. The text must hold the bare number, as a unit
    // behind it would be counted too.
    auto shownDecimals = [&] {
        const QString text = third.GetFormatedValue(third.GetMainValueType());
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        return point < 0 ? 0 : int(text.size() - point - 1);
    };

    struct Case
    {
        const char *typed;
        int stepsUp; // presses of the up arrow afterwards
        int shown;   // decimals of a result afterwards
    };
    // The most the page takes is the most a result shows: stepping or typing past it stays there.
    const Case cases[] = {{"0", 0, 0}, {"3", 0, 3}, {"10", 0, 10}, {"9", 4, 10}, {"10", 1, 10}};
    // In the case of 9 with four steps, the first arrow reaches 10 and the other three change
    // nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        CReportedUnitsSettings units;
        units.m_nNoOfDecimals = 3;
        CExportToComSettings serial;
        CMeasurementResultSettingsPage page(units, serial);
        QSpinBox *decimals = child<QSpinBox>(page, "NumberOfDecimals");
        ASSERT_NE(decimals, nullptr);
        EXPECT_EQ(decimals->value(), 3);
        decimals->findChild<QLineEdit *>()->selectAll();
        QTest::keyClick(decimals, Qt::Key_Backspace);
        QTest::keyClicks(decimals, QString::fromLatin1(c.typed));
        for (int i = 0; i < c.stepsUp; ++i)
            QTest::keyClick(decimals, Qt::Key_Up);
        page.OnOK();
        // Kept as an assignment and not folded into the declaration, which would call the copy
        // constructor in place of the assignment.
        CReportedUnitsSettings applied;
        applied = page.GetUnitsSettings(); // what the sheet does on OK: the library takes it
        EXPECT_EQ(applied.m_nNoOfDecimals, c.shown);
        EXPECT_EQ(shownDecimals(), c.shown);
    }

    // A stored number beyond the limit is damaged, as any setting out of its range: the default.
    platform::ProfileStore::instance().writeInt(QStringLiteral("Units"), QStringLiteral("NoOfDecimals"), 15);
    // Constructing the settings is enough: they read the 15, fall back to 2, and the text
    // formatted next has 2 decimals again.
    EXPECT_EQ(CReportedUnitsSettings().m_nNoOfDecimals, 2);
    EXPECT_EQ(shownDecimals(), 2);
    // The library itself never shows more than the limit.
    BrevmoorDLL_SetUnit(-1, 15);
    EXPECT_EQ(shownDecimals(), BrevmoorDLL_MaxDecimals);
    BrevmoorDLL_SetUnit(-1, 2);
}

// ---- Hardness and grain size

TEST_F(MeasurementSettingsPagesTest, HardnessPageShowsAndTakesItsValues)
{
    CHardnessSettings settings;
    // Built from the emptied stores, so this is the default load.
    EXPECT_EQ(settings.m_dTestLoad, 500.0);
    settings.m_nTestLoadUnit = CHardnessSettings::UnitKilogramForce;
    settings.m_nTestMethod = CHardnessSettings::MethodKnoop;
    CMeasurementHardnessSettingsPage page(settings);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Hardness"));
    EXPECT_EQ(child<QLineEdit>(page, "TestLoad")->text(), QStringLiteral("500"));
    auto *unit = child<QComboBox>(page, "TestLoadUnit");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->count(), 3);
    EXPECT_EQ(unit->itemText(0), QStringLiteral("gf"));
    EXPECT_EQ(unit->itemText(2), QStringLiteral("N"));
    EXPECT_EQ(unit->currentText(), QStringLiteral("kgf"));
    EXPECT_TRUE(child<QRadioButton>(page, "Knoop")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(page, "Vickers")->isChecked());

    typeInto(child<QLineEdit>(page, "TestLoad"), QStringLiteral("9.81"));
    choose(unit, QStringLiteral("N"));
    child<QRadioButton>(page, "Vickers")->click();
    EXPECT_TRUE(page.IsModified());
    // Stops the test when the text is refused, so OnOK does not run on something that is no
    // number.
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    // Compared exactly: reading the text 9.81 gives the same double as the literal.
    EXPECT_EQ(page.GetSettings().m_dTestLoad, 9.81);
    EXPECT_EQ(page.GetSettings().m_nTestLoadUnit, CHardnessSettings::UnitNewton);
    EXPECT_EQ(page.GetSettings().m_nTestMethod, CHardnessSettings::MethodVickers);
}

// The emptied stores give the default radius 40, shown without trailing zeros; a fraction typed
// over it has to survive validation and OnOK.
TEST_F(MeasurementSettingsPagesTest, GrainSizePageShowsAndTakesTheRadius)
{
    CGrainSizeSettings settings;
    CMeasurementGrainSizeSettingsPage page(settings);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Grain size"));
    EXPECT_EQ(child<QLineEdit>(page, "Radius")->text(), QStringLiteral("40"));
    typeInto(child<QLineEdit>(page, "Radius"), QStringLiteral("62.5"));
    ASSERT_TRUE(page.Validate());
    page.OnOK();
    EXPECT_EQ(page.GetSettings().m_dRadius, 62.5);
}

// Presses OK with an unusable number on one page. The sheet must warn, stay open on that page, and
// leave both the container and the stores as they were.
TEST_F(MeasurementSettingsPagesTest, RealsThatAreNoNumberKeepTheSheetOpen)
{
    const struct
    {
        const char *page;
        const char *edit;
        // Besides plain text and an empty edit there are two that a lenient parser would let
        // through: 12x begins like a number, and inf is read by many parsers as infinity.
        const char *typed;
    } cases[] = {{"CMeasurementHardnessSettingsPage", "TestLoad", "heavy"},
                 {"CMeasurementHardnessSettingsPage", "TestLoad", ""},
                 {"CMeasurementGrainSizeSettingsPage", "Radius", "12x"},
                 {"CMeasurementGrainSizeSettingsPage", "Radius", "inf"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.edit << " '" << c.typed << "'");
        CLumaxisProperties properties;
        // Taken after the container is built, so anything written while loading is not mistaken
        // for a write by the sheet.
        const QStringList storedBefore = storedValues();
        const CHardnessSettings hardnessBefore = properties.m_HardnessSettings;
        const CGrainSizeSettings grainBefore = properties.m_GrainSizeSettings;
        CMeasurementSettingsSheet sheet(properties);
        // Shown first, or the check that it is still visible after OK would prove nothing.
        sheet.show();
        // Set directly and not typed, so the text gets in even if the edit would refuse some of
        // the keys.
        child<QLineEdit>(sheet, c.edit)->setText(QString::fromUtf8(c.typed));
        {
            ScriptedPromptsGuard prompts;
            prompts.expectMessage(61715).withIcon(Prompts::Icon::Warning);
            sheet.accept();
        }
        EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";
        // The sheet turns to the page with the refused edit; the pages carry their class names as
        // object names.
        EXPECT_EQ(sheet.findChild<QTabWidget *>()->currentWidget()->objectName(), QString::fromUtf8(c.page));
        // One refused page holds back the whole sheet: neither the container nor the stores may
        // have changed.
        EXPECT_EQ(properties.m_HardnessSettings, hardnessBefore);
        EXPECT_EQ(properties.m_GrainSizeSettings, grainBefore);
        EXPECT_EQ(storedValues(), storedBefore);
        sheet.hide();
    }
}

TEST_F(MeasurementSettingsPagesTest, PointCountingPageShowsAndTakesItsValues)
{
    CPointCountingSettings settings;
    settings.m_nGridType = 8;
    settings.m_nAutoEnable = 1;
    settings.m_nWholeCountBitplaneIndex = 2;
    // Indices count from 0, but the buttons and the number in the tool tip count from 1. Index 2
    // is WholeCountBitplane3 with the tip Ferrite(3), and index 9 is HalfCountBitplane10.
    settings.m_nHalfCountBitplaneIndex = 9;
    CBitplaneSettings names;
    names.SetName(2, QStringLiteral("Ferrite"));
    CPointCountingSettingsPage page(settings, &names);
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Point counting"));

    auto *grid = child<QComboBox>(page, "GridType");
    ASSERT_NE(grid, nullptr);
    const QStringList texts = {QStringLiteral("4x4 (16)"),   QStringLiteral("5x5 (25)"),   QStringLiteral("6x6 (36)"),
                               QStringLiteral("8x8 (64)"),   QStringLiteral("10x10 (100)"),
                               QStringLiteral("15x15 (225)"), QStringLiteral("20x20 (400)")};
    // The item data is the side of the grid, and the number in brackets is its square: 15 gives
    // 225 points.
    const QList<int> sizes = {4, 5, 6, 8, 10, 15, 20};
    ASSERT_EQ(grid->count(), texts.size());
    for (int i = 0; i < grid->count(); ++i) {
        EXPECT_EQ(grid->itemText(i), texts[i]);
        EXPECT_EQ(grid->itemData(i).toInt(), sizes[i]);
    }
    EXPECT_EQ(grid->currentText(), QStringLiteral("8x8 (64)"));
    EXPECT_TRUE(child<QCheckBox>(page, "AutoEnable")->isChecked());
    EXPECT_EQ(child<QCheckBox>(page, "AutoEnable")->text(), QStringLiteral("Perform automatic point counting on start"));
    EXPECT_TRUE(child<QToolButton>(page, "WholeCountBitplane3")->isChecked());
    EXPECT_EQ(child<QToolButton>(page, "WholeCountBitplane3")->toolTip(), QStringLiteral("Ferrite(3)"));
    EXPECT_TRUE(child<QToolButton>(page, "HalfCountBitplane10")->isChecked());
    // The two selectors are independent, so plane 3 is checked in the whole count selector only.
    EXPECT_FALSE(child<QToolButton>(page, "HalfCountBitplane3")->isChecked());

    // Another grid is taken at once; the rest on OK.
    choose(grid, QStringLiteral("20x20 (400)"));
    EXPECT_EQ(page.GetSettings().m_nGridType, 20);
    child<QToolButton>(page, "WholeCountBitplane1")->click();
    EXPECT_FALSE(child<QToolButton>(page, "WholeCountBitplane3")->isChecked()) << "one plane a selector";
    child<QCheckBox>(page, "AutoEnable")->click();
    EXPECT_TRUE(page.IsModified());
    page.OnOK();
    // Button 1 is index 0. The half count selector was not touched and keeps its 9.
    EXPECT_EQ(page.GetSettings().m_nWholeCountBitplaneIndex, 0);
    EXPECT_EQ(page.GetSettings().m_nHalfCountBitplaneIndex, 9);
    EXPECT_EQ(page.GetSettings().m_nAutoEnable, 0);
}

// ---- The sheet

// Edits on every page of the sheet, as the operator makes them.
void editEveryPage(QDialog &sheet)
{
    // Takes a plain QDialog, so that the function can be given directly as the script of an
    // expected sheet. The OK test and the cancel test share it and differ only in how the sheet is
    // closed.
    child<QSpinBox>(sheet, "LineThickness")->setValue(7);
    child<QSpinBox>(sheet, "EndBarLength")->setValue(250);
    // A click toggles, so the outcome depends on the start. With the defaults both the label line
    // and, further down, AutoEnable are on and end up off.
    child<QCheckBox>(sheet, "ShowLabelLine")->click();
    child<QRadioButton>(sheet, "TransparentBackground")->click();
    {
        // The colour dialog opens while the sheet is still running its own script, so it gets a
        // guard of its own, which ends before the remaining edits.
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted, [](QDialog &dialog) {
            static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(0, 128, 255));
        });
        child<QPushButton>(sheet, "MainColorButton")->click();
    }
    choose(child<QComboBox>(sheet, "PresentationUnit"), QStringLiteral("mm (millimeter)"));
    child<QSpinBox>(sheet, "NumberOfDecimals")->setValue(4);
    child<QRadioButton>(sheet, "ExportOnClickOutside")->click();
    choose(child<QComboBox>(sheet, "ComPort"), QStringLiteral("COM4"));
    choose(child<QComboBox>(sheet, "BitsPerSecond"), QStringLiteral("19200"));
    choose(child<QComboBox>(sheet, "DataBits"), QStringLiteral("7"));
    choose(child<QComboBox>(sheet, "Parity"), QStringLiteral("Even"));
    choose(child<QComboBox>(sheet, "StopBits"), QStringLiteral("2"));
    choose(child<QComboBox>(sheet, "FlowControl"), QStringLiteral("Hardware"));
    typeInto(child<QLineEdit>(sheet, "TestLoad"), QStringLiteral("0.5"));
    choose(child<QComboBox>(sheet, "TestLoadUnit"), QStringLiteral("kgf"));
    child<QRadioButton>(sheet, "Knoop")->click();
    typeInto(child<QLineEdit>(sheet, "Radius"), QStringLiteral("25.5"));
    choose(child<QComboBox>(sheet, "GridType"), QStringLiteral("15x15 (225)"));
    child<QCheckBox>(sheet, "AutoEnable")->click();
    child<QToolButton>(sheet, "WholeCountBitplane5")->click();
    child<QToolButton>(sheet, "HalfCountBitplane16")->click();
}

// Takes one set of edits through three places: the container after OK, the stores as read by new
// settings objects, and a second sheet built from the container. A value lost at any step shows up
// in the part that follows it.
TEST_F(MeasurementSettingsPagesTest, SheetOkStoresEveryPageAndShowsItAgain)
{
    CLumaxisProperties properties;
    int redraws = 0;
    int applied = 0;
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
            EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Measurement settings"));
            editEveryPage(sheet);
        });
        EXPECT_TRUE(CMeasurementSettingsSheet::Run(properties, [&] { ++redraws; }, [&] { ++applied; }));
    }
    // Several redraws are accepted for one OK, but the second callback has to run exactly once.
    EXPECT_GE(redraws, 1);
    EXPECT_EQ(applied, 1);

    // The container holds the values.
    const CMeasurementColorAndStyleSettings &colors = properties.m_MeasurementColorAndStyleSettings;
    EXPECT_EQ(colors.m_nLineThickness, 7);
    EXPECT_EQ(colors.m_nEndBarLength, 250);
    EXPECT_EQ(colors.m_bShowLabelLine, 0);
    EXPECT_EQ(colors.m_nLabelBackground, 1);
    EXPECT_EQ(colors.m_MainColor, RGB(0, 128, 255));
    EXPECT_EQ(properties.m_ReportedUnitsSettings.m_nPreferredUnit, 1);
    EXPECT_EQ(properties.m_ReportedUnitsSettings.m_nNoOfDecimals, 4);
    EXPECT_EQ(properties.m_ExportToComSettings.m_nExportToCOM, 2);
    // COM4, 19200 baud, 7 data bits, then stop bits 2, parity 2 for Even, and flow control 1 for
    // Hardware.
    EXPECT_EQ(properties.m_ExportToComSettings.m_RS232Setup, (RS232_Setup{4, 19200, 7, 2, 2, 1}));
    EXPECT_EQ(properties.m_HardnessSettings.m_dTestLoad, 0.5);
    EXPECT_EQ(properties.m_HardnessSettings.m_nTestLoadUnit, 1);
    EXPECT_EQ(properties.m_HardnessSettings.m_nTestMethod, 1);
    EXPECT_EQ(properties.m_GrainSizeSettings.m_dRadius, 25.5);
    const CPointCountingSettings &points = properties.m_PointCountingSettings;
    EXPECT_EQ(points.m_nGridType, 15);
    EXPECT_EQ(points.m_nAutoEnable, 0);
    // Buttons 5 and 16 are stored as the indices 4 and 15.
    EXPECT_EQ(points.m_nWholeCountBitplaneIndex, 4);
    EXPECT_EQ(points.m_nHalfCountBitplaneIndex, 15);

    // The stores hold them: freshly loaded settings read them back.
    EXPECT_EQ(CMeasurementColorAndStyleSettings(), colors);
    EXPECT_EQ(CReportedUnitsSettings(), properties.m_ReportedUnitsSettings);
    EXPECT_EQ(CExportToComSettings(), properties.m_ExportToComSettings);
    EXPECT_EQ(CHardnessSettings(), properties.m_HardnessSettings);
    EXPECT_EQ(CGrainSizeSettings(), properties.m_GrainSizeSettings);
    EXPECT_EQ(CPointCountingSettings(), points);
    EXPECT_EQ(configText(QStringLiteral("MeasurementSettings"), QStringLiteral("ExportToCOM")), QStringLiteral("2"));
    // The profile holds reals as text with six decimals. The edit still shows 25.5 when the sheet
    // is opened again.
    EXPECT_EQ(profileText(QStringLiteral("GrainSizeSettings"), QStringLiteral("Radius")), QStringLiteral("25.500000"));

    // Opened again, the sheet shows them.
    CMeasurementSettingsSheet again(properties);
    EXPECT_EQ(child<QSpinBox>(again, "LineThickness")->value(), 7);
    EXPECT_EQ(swatchColor(again, "MainColorSwatch"), QColor(0, 128, 255));
    EXPECT_TRUE(child<QRadioButton>(again, "TransparentBackground")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(again, "ShowLabelLine")->isChecked());
    EXPECT_EQ(child<QComboBox>(again, "PresentationUnit")->currentText(), QStringLiteral("mm (millimeter)"));
    EXPECT_EQ(child<QSpinBox>(again, "NumberOfDecimals")->value(), 4);
    EXPECT_TRUE(child<QRadioButton>(again, "ExportOnClickOutside")->isChecked());
    EXPECT_EQ(child<QComboBox>(again, "ComPort")->currentText(), QStringLiteral("COM4"));
    EXPECT_EQ(child<QComboBox>(again, "BitsPerSecond")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(child<QComboBox>(again, "Parity")->currentText(), QStringLiteral("Even"));
    EXPECT_EQ(child<QComboBox>(again, "FlowControl")->currentText(), QStringLiteral("Hardware"));
    EXPECT_EQ(child<QLineEdit>(again, "TestLoad")->text(), QStringLiteral("0.5"));
    EXPECT_EQ(child<QComboBox>(again, "TestLoadUnit")->currentText(), QStringLiteral("kgf"));
    EXPECT_TRUE(child<QRadioButton>(again, "Knoop")->isChecked());
    EXPECT_EQ(child<QLineEdit>(again, "Radius")->text(), QStringLiteral("25.5"));
    EXPECT_EQ(child<QComboBox>(again, "GridType")->currentText(), QStringLiteral("15x15 (225)"));
    EXPECT_FALSE(child<QCheckBox>(again, "AutoEnable")->isChecked());
    EXPECT_TRUE(child<QToolButton>(again, "WholeCountBitplane5")->isChecked());
    EXPECT_TRUE(child<QToolButton>(again, "HalfCountBitplane16")->isChecked());
}

// Makes the same edits as the OK test and then cancels. Pages take some changes into their own
// settings at once, so this also shows that those are copies and not the container's values.
TEST_F(MeasurementSettingsPagesTest, SheetCancelWritesNothing)
{
    CLumaxisProperties properties;
    // These have to be copies; references would compare the container with itself at the end.
    const CMeasurementColorAndStyleSettings colors = properties.m_MeasurementColorAndStyleSettings;
    const CReportedUnitsSettings units = properties.m_ReportedUnitsSettings;
    const CExportToComSettings serial = properties.m_ExportToComSettings;
    const CHardnessSettings hardness = properties.m_HardnessSettings;
    const CGrainSizeSettings grain = properties.m_GrainSizeSettings;
    const CPointCountingSettings points = properties.m_PointCountingSettings;
    const QStringList before = storedValues();
    int redraws = 0;
    int applied = 0;
    {
        ScriptedPromptsGuard prompts;
        // The colour dialog inside the script is still accepted, and its colour must not get out
        // of the cancelled sheet either.
        prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Rejected, editEveryPage);
        EXPECT_FALSE(CMeasurementSettingsSheet::Run(properties, [&] { ++redraws; }, [&] { ++applied; }));
    }
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(properties.m_MeasurementColorAndStyleSettings, colors);
    EXPECT_EQ(properties.m_ReportedUnitsSettings, units);
    EXPECT_EQ(properties.m_ExportToComSettings, serial);
    EXPECT_EQ(properties.m_HardnessSettings, hardness);
    EXPECT_EQ(properties.m_GrainSizeSettings, grain);
    EXPECT_EQ(properties.m_PointCountingSettings, points);
    // The stores are compared as text as well, since an unchanged container does not rule out a
    // write.
    EXPECT_EQ(storedValues(), before);
}

// Apply has to do the work of OK for a changed page while the sheet stays open, and what it did
// must outlast a later cancel.
TEST_F(MeasurementSettingsPagesTest, ApplyTakesTheColorsAtOnce)
{
    CLumaxisProperties properties;
    int redraws = 0;
    // Built directly and not through Run, so that the test can press Apply and go on editing while
    // the sheet exists.
    CMeasurementSettingsSheet sheet(properties, [&] { ++redraws; });
    QPushButton *apply = sheet.GetApplyButton();
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled()) << "nothing to apply yet";

    child<QSpinBox>(sheet, "FontSize")->setValue(30);
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    // Apply calls the redraw callback once, so the image can show the new style before the sheet
    // is closed.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(properties.m_MeasurementColorAndStyleSettings.m_nFontSize, 30);
    // A new object reads the store, so the 30 was written by Apply itself.
    EXPECT_EQ(CMeasurementColorAndStyleSettings().m_nFontSize, 30) << "applied values are stored";

    // Cancel afterwards keeps what was applied and writes nothing more.
    child<QSpinBox>(sheet, "FontSize")->setValue(40);
    sheet.reject();
    // The 40 was never applied, so the container and, below, the store keep the 30.
    EXPECT_EQ(properties.m_MeasurementColorAndStyleSettings.m_nFontSize, 30);
    EXPECT_EQ(CMeasurementColorAndStyleSettings().m_nFontSize, 30);
}

// Speed and port are saved with values that the boxes do not list. Accepting the sheet without a
// single edit must replace them by the entries shown.
TEST_F(MeasurementSettingsPagesTest, StoredSpeedAndPortTheListDoesNotOfferAreReplacedOnOk)
{
    {
        // Saved before the container is built, because the container reads the stores when it is
        // constructed.
        CExportToComSettings serial;
        serial.m_RS232Setup.m_nPort = 9;
        serial.m_RS232Setup.m_nBaudRate = 57600;
        serial.Save();
    }
    CLumaxisProperties properties;
    // Loading keeps 57600 as it is. The replacement comes from the sheet and its OK, not from
    // reading the store.
    ASSERT_EQ(properties.m_ExportToComSettings.m_RS232Setup.m_nBaudRate, 57600);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
            // The script only looks and edits nothing, so the new values come from accepting what
            // is selected.
            EXPECT_EQ(child<QComboBox>(sheet, "BitsPerSecond")->currentText(), QStringLiteral("9600"));
            EXPECT_EQ(child<QComboBox>(sheet, "ComPort")->currentText(), QStringLiteral("COM1"));
        });
        EXPECT_TRUE(CMeasurementSettingsSheet::Run(properties));
    }
    EXPECT_EQ(properties.m_ExportToComSettings.m_RS232Setup.m_nBaudRate, 9600);
    EXPECT_EQ(properties.m_ExportToComSettings.m_RS232Setup.m_nPort, 1);
    // Read back with the serial structure alone, from its section, without the container in
    // between.
    RS232_Setup stored;
    stored.Load(QStringLiteral("MeasurementSettings"));
    EXPECT_EQ(stored.m_nBaudRate, 9600);
    EXPECT_EQ(stored.m_nPort, 1);
}

// ---- The document's command

class MeasurementSettingsCommandTest : public MeasureDocTest
{
protected:
    MeasurementSettingsCommandTest()
    {
        // Must come before the container is built, whose settings are loaded from the stores on
        // construction.
        settingsstores::clear();
        app.SetProperties(std::make_unique<CLumaxisProperties>());
    }
    ~MeasurementSettingsCommandTest() override
    {
        // The container is dropped first and the stores are cleared after it, so the next test
        // finds them empty. The base class then detaches the view.
        app.SetProperties(nullptr);
        settingsstores::clear();
    }
};

// Runs the command twice, first accepted and then cancelled, and checks that document, view and
// container follow the first run and ignore the second.
TEST_F(MeasurementSettingsCommandTest, CommandOpensTheSheetAndTheDocumentFollowsIt)
{
    // The chain holds the document alone, so a command that is enabled or handled here is the
    // document's doing. It is given as a function, which returns a new chain when called.
    platform::CommandRouter router([this] { return platform::CommandRouter::Chain{&doc}; });
    EXPECT_TRUE(router.update(40354).enabled);
    // Starts at 0, so the 1 expected further down can only come from the sheet.
    ASSERT_EQ(doc.m_nExportToCOM, 0);

    prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
        child<QRadioButton>(sheet, "ExportWhenFinished")->click();
        child<QSpinBox>(sheet, "LineThickness")->setValue(5);
    });
    // The counter runs from the start of the test, so only the difference tells whether the
    // command redrew the view.
    const int redrawsBefore = view.redraws;
    EXPECT_TRUE(router.execute(40354));
    EXPECT_EQ(doc.m_nExportToCOM, 1) << "the document reads the export mode again";
    EXPECT_GT(view.redraws, redrawsBefore) << "the image shows the new style at once";
    EXPECT_EQ(GetAppProperties()->m_MeasurementColorAndStyleSettings.m_nLineThickness, 5);
    EXPECT_EQ(GetAppProperties()->m_ExportToComSettings.m_nExportToCOM, 1);

    prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Rejected, [](QDialog &sheet) {
        child<QRadioButton>(sheet, "ExportDisable")->click();
    });
    // A cancelled sheet still counts as a handled command; the mode 1 from the first run has to
    // remain although ExportDisable was clicked.
    EXPECT_TRUE(router.execute(40354));
    EXPECT_EQ(doc.m_nExportToCOM, 1);
    EXPECT_EQ(GetAppProperties()->m_ExportToComSettings.m_nExportToCOM, 1);
}

// Draws two distances first and changes unit and decimals afterwards, so the results window has to
// format rows again that it already shows.
TEST_F(MeasurementSettingsCommandTest, ResultsAlreadyShownFollowANewUnitAndDecimals)
{
    // Two distances of 100 and 30 pixels of 0.5 µm: 50 and 15 µm.
    command(40388);
    drag({{0, 0}, {100, 0}});
    drag({{0, 20}, {30, 20}});
    QTableWidget *rows = results().GetResultsTable();
    ASSERT_EQ(rows->rowCount(), 2);
    // Column 2 holds the value and column 3 the unit; rows are in the order of drawing, so row 1
    // is the shorter distance.
    EXPECT_EQ(rows->item(1, 2)->text(), QStringLiteral("15.00"));
    EXPECT_EQ(rows->item(1, 3)->text(), QStringLiteral("\u00B5m"));

    platform::CommandRouter router([this] { return platform::CommandRouter::Chain{&doc}; });
    prompts.expectDialog(QStringLiteral("CMeasurementSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
        choose(child<QComboBox>(sheet, "PresentationUnit"), QStringLiteral("mm (millimeter)"));
        child<QSpinBox>(sheet, "NumberOfDecimals")->setValue(4);
    });
    EXPECT_TRUE(router.execute(40354));
    // Makes sure that the sheet was really opened; otherwise the failures below would point to the
    // rows and not to the command.
    EXPECT_TRUE(prompts.allConsumed());

    // The rows shown before, not only the next ones, and the statistics: 0.0500 and 0.0150 mm,
    // mean 0.0325 mm.
    EXPECT_EQ(rows->item(0, 2)->text(), QStringLiteral("0.0500"));
    EXPECT_EQ(rows->item(1, 2)->text(), QStringLiteral("0.0150"));
    EXPECT_EQ(rows->item(0, 3)->text(), QStringLiteral("mm"));
    EXPECT_EQ(rows->item(1, 3)->text(), QStringLiteral("mm"));
    // Gives null when the statistics window is not a table, and the assertion stops before it is
    // used.
    auto *statistics = qobject_cast<QTableWidget *>(results().GetStatatisticsWnd());
    ASSERT_TRUE(statistics);
    // The columns differ from the results table: here the unit is in column 2 and the mean in
    // column 4, (0.0500 + 0.0150) / 2 = 0.0325.
    EXPECT_EQ(statistics->item(0, 2)->text(), QStringLiteral("mm"));
    EXPECT_EQ(statistics->item(0, 4)->text(), QStringLiteral("0.0325"));
}

TEST_F(MeasurementSettingsCommandTest, WithoutTheSettingsContainerNothingOpens)
{
    // Removes the container that the fixture's constructor set, before the command asks for it. No
    // dialog is scripted in this test.
    app.SetProperties(nullptr);
    EXPECT_TRUE(command(40354)); // handled, and no dialog is shown
}

} // namespace

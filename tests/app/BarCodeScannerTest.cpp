// The bar-code reader that types like a keyboard: the recognition of a scan from timed characters, the
// scan through the image view's keys making a case in the database, and the reader's settings page.
#include "SimulatedProgramFixture.h"
#include "SettingsStores.h"

#include "app/frame/BarCodeScanner.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/systemsettings/BarCodeScannerPropertiesPage.h"
#include "app/systemsettings/SystemSettingsSheet.h"
#include "libs/comparison/ControlDefaultValue.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// ---- The recognition, from characters at given times

struct TimedKey
{
    qint64 at; // ms
    int character;
};

// The codes the scanner recognises from the characters, each at its time.
QStringList scans(const QString &terminationString, const std::vector<TimedKey> &keys)
{
    qint64 now = 0;
    CBarCodeScanner scanner([&now] { return now; });
    const char16_t terminator = CBarCodeScanner::TerminationCharacter(terminationString);
    QStringList codes;
    for (const TimedKey &key : keys) {
        now = key.at;
        if (scanner.OnKey(key.character, terminator) == CBarCodeScanner::Outcome::Scanned) {
            // A refused code is written down by its reason.
            const QString refusal = scanner.GetRefusal();
            codes << (refusal.isEmpty() ? scanner.GetText() : QStringLiteral("refused: ") + refusal);
            scanner.Clear();
        }
    }
    return codes;
}

// Text typed from start with the given pause between characters, then the character end.
std::vector<TimedKey> typed(const QString &text, qint64 start, qint64 pause, int end = '\r')
{
    std::vector<TimedKey> keys;
    qint64 at = start;
    for (const QChar c : text) {
        keys.push_back({at, c.unicode()});
        at += pause;
    }
    if (end)
        keys.push_back({at, end});
    return keys;
}

std::vector<TimedKey> operator+(std::vector<TimedKey> a, const std::vector<TimedKey> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BarCodeScanner, TheTerminationCharacterComesFromTheSettingsText)
{
    const struct {
        const char16_t *text;
        char16_t expected;
    } cases[] = {
        {u"<CR>", u'\r'}, {u"<LF>", u'\n'}, {u"", u'\r'}, {u"#", u'#'}, {u"*END", u'*'},
        {u"<cr>", u'<'}, // the names are written in capitals
        {u"§", u'§'},    // a character beyond ASCII ends a scan too
    };
    for (const auto &c : cases)
        EXPECT_EQ(CBarCodeScanner::TerminationCharacter(QString::fromUtf16(c.text)), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

TEST(BarCodeScanner, AScanIsRecognisedByItsPaceAndItsTerminationCharacter)
{
    const struct {
        const char *name;
        const char16_t *termination;
        std::vector<TimedKey> keys;
        QStringList expected;
    } cases[] = {
        {"a fast scan", u"<CR>", typed(QStringLiteral("1234"), 0, 20), {QStringLiteral("1234")}},
        {"just within the gap", u"<CR>", typed(QStringLiteral("12"), 0, 499), {QStringLiteral("12")}},
        {"slow typing never forms a code", u"<CR>", typed(QStringLiteral("1234"), 0, 600), {}},
        {"a pause at the gap drops what came before", u"<CR>", typed(QStringLiteral("1234"), 0, 500), {}},
        {"a scan without terminator is dropped; the next scan stands alone", u"<CR>",
         typed(QStringLiteral("9876"), 0, 10, 0) + typed(QStringLiteral("55"), 2000, 10), {QStringLiteral("55")}},
        {"two scans one after the other", u"<CR>",
         typed(QStringLiteral("AB-1"), 0, 15) + typed(QStringLiteral("CD-2"), 1000, 15),
         {QStringLiteral("AB-1"), QStringLiteral("CD-2")}},
        {"the terminator alone is nothing", u"<CR>", {{0, '\r'}, {10, '\r'}}, {}},
        {"with <LF> a CR in the code is a control character", u"<LF>", typed(QStringLiteral("12\r3"), 0, 10, '\n'),
         {QStringLiteral("refused: the code holds control characters")}},
        {"with <LF> the CR of a CR LF end is no part of the code", u"<LF>", typed(QStringLiteral("12\r"), 0, 10, '\n'),
         {QStringLiteral("12")}},
        {"Escape and Backspace in a scan refuse it", u"<CR>", typed(QStringLiteral("A\x1b" "B\bC"), 0, 10),
         {QStringLiteral("refused: the code holds control characters")}},
        {"Escape with nothing collected is the operator's own", u"<CR>", {{0, 27}, {10, '7'}, {20, '\r'}},
         {QStringLiteral("7")}},
        {"a code of 128 characters", u"<CR>", typed(QString(128, u'9'), 0, 5), {QString(128, u'9')}},
        {"a code of 129 characters is refused", u"<CR>", typed(QString(129, u'9'), 0, 5),
         {QStringLiteral("refused: the code is longer than 128 characters")}},
        {"a scan of 2000 characters is refused whole and the next one stands alone", u"<CR>",
         typed(QString(2000, u'X'), 0, 1) + typed(QStringLiteral("42"), 3000, 10),
         {QStringLiteral("refused: the code is longer than 128 characters"), QStringLiteral("42")}},
        {"# ends the code at the first #", u"#", typed(QStringLiteral("12#34"), 0, 10, '#'),
         {QStringLiteral("12"), QStringLiteral("34")}},
        {"the minus key's code is a minus", u"<CR>", {{0, 'A'}, {10, 189}, {20, '7'}, {30, '\r'}}, {QStringLiteral("A-7")}},
        {"Shift, Ctrl and Caps Lock are no text", u"<CR>", {{0, 16}, {10, 'x'}, {20, 17}, {30, 20}, {40, 'y'}, {50, '\r'}},
         {QStringLiteral("xy")}},
        {"a terminator beyond ASCII", u"§", typed(QStringLiteral("77"), 0, 10, u'§'), {QStringLiteral("77")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scans(QString::fromUtf16(c.termination), c.keys), c.expected) << c.name;
}

// The first key of a scan cannot be told from the operator's own and goes on; every later key of the
// scan, its termination character included, is the scan's alone. Control keys start no scan.
TEST(BarCodeScanner, TheKeysOfAScanAfterItsFirstGoToNoOtherCommand)
{
    qint64 now = 0;
    CBarCodeScanner scanner([&now] { return now; });
    const auto taken = [&](int character) {
        now += 10;
        return CBarCodeScanner::IsTaken(scanner.OnKey(character, u'\r'));
    };
    EXPECT_FALSE(taken('\r')) << "the terminator alone";
    EXPECT_FALSE(taken(27)) << "Escape alone";
    EXPECT_FALSE(taken(' ')) << "the first key";
    EXPECT_TRUE(taken('A'));
    EXPECT_TRUE(taken(' ')) << "a space inside the code";
    EXPECT_TRUE(taken(8)) << "Backspace inside the code";
    EXPECT_TRUE(taken('\r'));
    EXPECT_EQ(scanner.GetText(), QStringLiteral(" A \b"));
    scanner.Clear();
    now += 1000;
    EXPECT_FALSE(taken('1'));
    now += 600; // the gap passed: the next key begins again
    EXPECT_FALSE(taken('2'));
}

// Keys that are no text do not keep a collected text alive: the gap runs from the last character.
TEST(BarCodeScanner, TheGapRunsFromTheLastCollectedCharacter)
{
    qint64 now = 0;
    CBarCodeScanner scanner([&now] { return now; });
    EXPECT_EQ(scanner.OnKey('5', u'\r'), CBarCodeScanner::Outcome::Started);
    now = 300;
    EXPECT_EQ(scanner.OnKey(16, u'\r'), CBarCodeScanner::Outcome::Ignored);
    EXPECT_EQ(scanner.RemainingMs(), 200);
    EXPECT_FALSE(scanner.OnGapTimer()) << "a timer that comes early empties nothing";
    EXPECT_EQ(scanner.GetText(), QStringLiteral("5"));
    now = 500;
    EXPECT_TRUE(scanner.OnGapTimer());
    EXPECT_TRUE(scanner.GetText().isEmpty());
    EXPECT_EQ(scanner.OnKey('\r', u'\r'), CBarCodeScanner::Outcome::Ignored);
}

// ---- The reader in the program

// The key a reader's character comes with: letters, digits, space and minus have keys of their own.
Qt::Key keyOf(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    if (u >= u'A' && u <= u'Z')
        return Qt::Key(Qt::Key_A + (u - u'A'));
    if (u >= u'0' && u <= u'9')
        return Qt::Key(Qt::Key_0 + (u - u'0'));
    if (u == u' ')
        return Qt::Key_Space;
    if (u == u'-')
        return Qt::Key_Minus;
    if (u == u'\r')
        return Qt::Key_Return;
    if (u == 0x1b)
        return Qt::Key_Escape;
    if (u == u'\b')
        return Qt::Key_Backspace;
    return Qt::Key_unknown;
}

class BarCodeProgramTest : public SimulatedProgramTest
{
protected:
    void SetUp() override
    {
        SimulatedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        view = GetActiveImageView();
        ASSERT_NE(view, nullptr);
        CBarCodeSettings &settings = app.GetProperties()->m_BarCodeSettings;
        settings.m_bUseBarCodeScanner = 1;
        settings.m_strFieldName = QStringLiteral("NAME"); // the form's field is "Name"
        settings.m_strTerminationString = QStringLiteral("<CR>");
        frame->GetBarCodeScanner().SetClock([this] { return now; });
        // The operator works in the image view: the main window's keyboard focus is there.
        view->setFocus();
    }

    // Characters typed where the main window's keyboard focus is, pause ms apart, then Return; a key
    // the focus widget does not take goes up to the main window, as every key does.
    void type(const QString &text, qint64 pause, bool enter = true)
    {
        for (const QChar c : text) {
            QWidget *target = frame->focusWidget();
            ASSERT_NE(target, nullptr);
            // The reader's key event carries the character as its text; a line feed or a control
            // character has no key of its own.
            QTest::sendKeyEvent(QTest::Click, target, keyOf(c), QString(c), Qt::NoModifier);
            now += pause;
        }
        if (enter) {
            ASSERT_NE(frame->focusWidget(), nullptr);
            QTest::keyClick(frame->focusWidget(), Qt::Key_Return);
        }
    }
    QString statusText() const { return frame->GetStatusBar()->GetMessageText(); }

    QList<int> openCases() const { return frame->GetDatabase()->GetOpenCases(); }
    QString nameOf(int caseKey)
    {
        CCaseRecord record;
        EXPECT_TRUE(frame->GetDatabase()->GetDatabase()->GetCase(caseKey, record));
        for (const CControl &field : record.caseFields) {
            if (field.GetName() == QLatin1String("Name"))
                return field.GetValueText();
        }
        return QStringLiteral("<no field>");
    }

    CLumaxisView *view = nullptr;
    qint64 now = 0;
};

} // namespace

// A scan while logged on makes a case of the user's department whose "Name" holds the code, and
// opens it; the defaults of new cases stay as they were, so a case made afterwards does not get it.
TEST_F(BarCodeProgramTest, AScanMakesACaseWhoseFieldHoldsTheCode)
{
    logOnToNewDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    QList<CControlDefaultValue> &defaults = frame->GetDatabase()->GetCaseFieldDefaults();
    defaults.append(CControlDefaultValue(QStringLiteral("Description"), QStringLiteral("Etched")));
    const QList<CControlDefaultValue> before = defaults;

    type(QStringLiteral("1234"), 20);
    ASSERT_EQ(openCases().size(), 1);
    const int scanned = openCases().at(0);
    EXPECT_EQ(nameOf(scanned), QStringLiteral("1234"));
    EXPECT_EQ(defaults, before) << "the appended default is gone again";
    EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
    EXPECT_FALSE(frame->IsBarCodeTimerActive());

    // A default for the field: the scan replaces it for its case only.
    defaults.append(CControlDefaultValue(QStringLiteral("name"), QStringLiteral("Preset")));
    const QList<CControlDefaultValue> withPreset = defaults;
    now += 1000;
    type(QStringLiteral("5678"), 20);
    ASSERT_EQ(openCases().size(), 2);
    EXPECT_EQ(nameOf(openCases().at(1)), QStringLiteral("5678"));
    EXPECT_EQ(defaults, withPreset);
    const int fromMenu = frame->CreateCaseInProject(-1);
    ASSERT_GT(fromMenu, 0);
    EXPECT_EQ(nameOf(fromMenu), QStringLiteral("Preset"));
}

// Characters typed by hand, or a scan that never ends, make no case and leave nothing behind that a
// later scan would take up.
TEST_F(BarCodeProgramTest, SlowTypingAndAnUnendedScanMakeNoCase)
{
    logOnToNewDatabase();
    type(QStringLiteral("42"), 700);
    EXPECT_TRUE(openCases().isEmpty());

    type(QStringLiteral("999"), 10, false);
    EXPECT_EQ(frame->GetBarCodeScanner().GetText(), QStringLiteral("999"));
    ASSERT_TRUE(frame->IsBarCodeTimerActive());
    // The frame's timer: early by the reader's clock it waits on, after the gap it empties.
    now += 100;
    frame->OnBarCodeTimer();
    EXPECT_EQ(frame->GetBarCodeScanner().GetText(), QStringLiteral("999"));
    EXPECT_TRUE(frame->IsBarCodeTimerActive());
    now += 1000;
    frame->OnBarCodeTimer();
    EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
    EXPECT_TRUE(openCases().isEmpty());

    type(QStringLiteral("77"), 10);
    ASSERT_EQ(openCases().size(), 1);
    EXPECT_EQ(nameOf(openCases().at(0)), QStringLiteral("77"));
}

// Nobody logged on: a scan creates nothing and asks nothing; the status bar says why. With the reader
// switched off the view's characters are not collected at all.
TEST_F(BarCodeProgramTest, WithoutADatabaseOrWithTheReaderOffNothingHappens)
{
    ASSERT_EQ(frame->GetDatabase(), nullptr);
    type(QStringLiteral("1234"), 20);
    EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty()) << "the next scan starts from nothing";
    EXPECT_EQ(statusText(), QStringLiteral("Bar code \"1234\": no case was made, nobody is logged on to a case database."));

    app.GetProperties()->m_BarCodeSettings.m_bUseBarCodeScanner = 0;
    type(QStringLiteral("55"), 20, false);
    EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
    EXPECT_FALSE(frame->IsBarCodeTimerActive());
}

// The termination character of the settings, typed into the view as the reader types it: each code up
// to it makes a case holding the code; what follows a code's end is the next code.
TEST_F(BarCodeProgramTest, TheConfiguredTerminationCharacterEndsTheCodeTypedIntoTheView)
{
    const struct {
        const char *name;
        QString termination;
        QString typedText; // as the reader types it, its end characters included
        QStringList codes; // the "Name" of each case made, in order
    } cases[] = {
        {"<CR>", QStringLiteral("<CR>"), QStringLiteral("1234\r"), {QStringLiteral("1234")}},
        {"with <LF> a CR inside the code refuses it", QStringLiteral("<LF>"), QStringLiteral("12\r3\n"), {}},
        {"with <LF> a reader's CR LF end", QStringLiteral("<LF>"), QStringLiteral("12\r\n"), {QStringLiteral("12")}},
        {"with <LF> a CR ends nothing", QStringLiteral("<LF>"), QStringLiteral("55\r"), {}},
        {"# ends the code at the first #", QStringLiteral("#"), QStringLiteral("AB#CD#"),
         {QStringLiteral("AB"), QStringLiteral("CD")}},
        {"with # a CR inside the code refuses it", QStringLiteral("#"), QStringLiteral("7\r8#"), {}},
    };
    logOnToNewDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app.GetProperties()->m_BarCodeSettings.m_strTerminationString = c.termination;
        now += 1000; // well apart from the code before
        const qsizetype before = openCases().size();
        type(c.typedText, 15, false);
        QStringList made;
        for (qsizetype i = before; i < openCases().size(); ++i)
            made << nameOf(openCases().at(i));
        EXPECT_EQ(made, c.codes);
    }
}

// When the user's department cannot be read (here the user's role in it was taken away while logged
// on) the scan makes no case and asks nothing; the defaults of new cases are as before and the status
// bar says why.
TEST_F(BarCodeProgramTest, WhenTheUsersDepartmentCannotBeReadTheScanMakesNoCase)
{
    logOnToNewDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    CFennixDatabase &database = *frame->GetDatabase()->GetDatabase();
    CDepartmentRole role;
    ASSERT_TRUE(database.GetCurrentDepartmentRole(role));
    const int user = database.CurrentUser().m_nId;
    ASSERT_TRUE(database.SetUserRole(user, role.departmentId, -1));
    CDepartmentRole none;
    ASSERT_FALSE(frame->GetDatabase()->GetDepartmentRole(none));

    QList<CControlDefaultValue> &defaults = frame->GetDatabase()->GetCaseFieldDefaults();
    for (const bool withPreset : {false, true}) {
        SCOPED_TRACE(withPreset ? "the field has a default" : "the field has no default");
        if (withPreset)
            defaults.append(CControlDefaultValue(QStringLiteral("name"), QStringLiteral("Preset")));
        const QList<CControlDefaultValue> before = defaults;
        now += 1000;
        type(QStringLiteral("1234"), 20);
        EXPECT_TRUE(openCases().isEmpty());
        EXPECT_EQ(defaults, before);
        EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
        EXPECT_EQ(statusText(),
                  QStringLiteral("Bar code \"1234\": no case was made, the user's department could not be read."));
    }
}

// Scans one right after the other, typed where the main window's keyboard is, each make their case:
// the first case leaves the keyboard in the image view. A scan the reader refuses (too long, a
// control character in it) makes none and says why, and the scan after it makes its case.
TEST_F(BarCodeProgramTest, ConsecutiveScansEachMakeTheirCaseOrSayWhyNot)
{
    logOnToNewDatabase();
    ASSERT_NE(frame->GetDatabase(), nullptr);
    const struct {
        const char *name;
        QString typedText;
        QString made;   // the case's "Name"; empty: no case
        QString status; // what the status bar says then, when no case is made
    } scans[] = {
        {"a first code", QStringLiteral("A-100"), QStringLiteral("A-100"), {}},
        {"right after it", QStringLiteral("A-101"), QStringLiteral("A-101"), {}},
        {"a scan of 2000 characters", QString(2000, u'7'), {},
         QStringLiteral("Bar code \"%1...\": no case was made, the code is longer than 128 characters.")
             .arg(QString(40, u'7'))},
        {"Escape and Backspace in a code", QStringLiteral("B\x1b" "C\bD"), {},
         QStringLiteral("Bar code \"B?C?D\": no case was made, the code holds control characters.")},
        {"and straight after a refused one", QStringLiteral("A-102"), QStringLiteral("A-102"), {}},
    };
    for (const auto &scan : scans) {
        SCOPED_TRACE(scan.name);
        const qsizetype before = openCases().size();
        SetStatusBarText(QString());
        now += 20; // the reader's pace: no pause between the scans
        type(scan.typedText, 2);
        EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
        if (scan.made.isEmpty()) {
            EXPECT_EQ(openCases().size(), before);
            EXPECT_EQ(statusText(), scan.status);
        } else {
            ASSERT_EQ(openCases().size(), before + 1);
            EXPECT_EQ(nameOf(openCases().last()), scan.made);
        }
    }
}

// The keys of a scan after its first reach no other command: a space inside a code does not toggle
// live video, the code keeps its space. The operator's own Space, alone, still toggles.
TEST_F(BarCodeProgramTest, TheKeysOfAScanReachNoOtherCommand)
{
    logOnToNewDatabase();
    app.GetProperties()->m_SystemSettings.m_nSpaceBarAction = CMainFrame::ActionToggleLive;
    ASSERT_TRUE(camera->ReleaseAnswer()); // live, with a frame
    ASSERT_TRUE(camera->IsLive());

    type(QStringLiteral("12 34 5"), 15);
    ASSERT_EQ(openCases().size(), 1);
    EXPECT_EQ(nameOf(openCases().at(0)), QStringLiteral("12 34 5"));
    EXPECT_TRUE(camera->IsLive()) << "no space of the code toggled the video";

    now += 1000;
    type(QStringLiteral(" "), 0, false);
    EXPECT_FALSE(camera->IsLive()) << "the operator's Space";
    now += 1000;
    frame->OnBarCodeTimer();
    EXPECT_TRUE(openCases().size() == 1);
}

// ---- The settings page

class BarCodePageTest : public ::testing::Test
{
protected:
    void SetUp() override { settingsstores::clear(); }
    void TearDown() override { settingsstores::clear(); }
};

TEST_F(BarCodePageTest, TheSheetsBarcodePageWritesOnOkOnly)
{
    CLumaxisProperties properties;
    properties.m_BarCodeSettings.m_strFieldName = QStringLiteral("Order");
    const auto edit = [](QDialog &sheet) {
        auto *page = sheet.findChild<CBarCodeScannerPropertiesPage *>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->windowTitle(), QStringLiteral("Barcode reader"));
        auto *use = page->findChild<QCheckBox *>(QStringLiteral("UseBarCodeScanner"));
        auto *field = page->findChild<QLineEdit *>(QStringLiteral("FieldName"));
        auto *termination = page->findChild<QComboBox *>(QStringLiteral("TerminationString"));
        ASSERT_TRUE(use && field && termination);
        EXPECT_FALSE(use->isChecked());
        EXPECT_EQ(field->text(), QStringLiteral("Order"));
        EXPECT_EQ(termination->currentText(), QStringLiteral("<CR>"));
        EXPECT_EQ(termination->count(), 2);
        EXPECT_EQ(termination->itemText(1), QStringLiteral("<LF>"));
        use->setChecked(true);
        field->setText(QStringLiteral("Sample"));
        termination->setCurrentText(QStringLiteral("#"));
    };
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected, edit);
        EXPECT_FALSE(CSystemSettingsSheet::Run(properties));
    }
    EXPECT_EQ(properties.m_BarCodeSettings.m_strFieldName, QStringLiteral("Order"));
    EXPECT_EQ(CBarCodeSettings().m_bUseBarCodeScanner, 0);
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Accepted, edit);
        EXPECT_TRUE(CSystemSettingsSheet::Run(properties));
    }
    const CBarCodeSettings stored; // read from the profile
    EXPECT_EQ(stored.m_bUseBarCodeScanner, 1);
    EXPECT_EQ(stored.m_strFieldName, QStringLiteral("Sample"));
    EXPECT_EQ(stored.m_strTerminationString, QStringLiteral("#"));
    EXPECT_EQ(properties.m_BarCodeSettings, stored);
}

// The bar-code reader that types like a keyboard: the recognition of a scan from timed characters, the
// scan through the image view's keys making a case in the database, and the reader's settings page.
#include "SimulatedProgramFixture.h"
#include "SettingsStores.h"

#include "app/frame/BarCodeScanner.h"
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
            codes << scanner.GetText();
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
        {"with <LF> a CR is part of the code", u"<LF>", typed(QStringLiteral("12\r3"), 0, 10, '\n'),
         {QStringLiteral("12\r3")}},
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

// Keys that are no text do not keep a collected text alive: the gap runs from the last character.
TEST(BarCodeScanner, TheGapRunsFromTheLastCollectedCharacter)
{
    qint64 now = 0;
    CBarCodeScanner scanner([&now] { return now; });
    EXPECT_EQ(scanner.OnKey('5', u'\r'), CBarCodeScanner::Outcome::Collected);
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
    }

    // Characters typed into the image view, pause ms apart, then Return.
    void type(const QString &text, qint64 pause, bool enter = true)
    {
        for (const QChar c : text) {
            // A line feed has no key of its own: the reader's key event carries it as its text.
            if (c == u'\n')
                QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
            else
                QTest::keyClick(view, c.toLatin1());
            now += pause;
        }
        if (enter)
            QTest::keyClick(view, Qt::Key_Return);
    }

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

// Nobody logged on: a scan creates nothing and asks nothing; the gap empties the code. With the
// reader switched off the view's characters are not collected at all.
TEST_F(BarCodeProgramTest, WithoutADatabaseOrWithTheReaderOffNothingHappens)
{
    ASSERT_EQ(frame->GetDatabase(), nullptr);
    type(QStringLiteral("1234"), 20);
    EXPECT_EQ(frame->GetBarCodeScanner().GetText(), QStringLiteral("1234")) << "kept until the gap";
    now += 500;
    frame->OnBarCodeTimer();
    EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());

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
        {"with <LF> a CR is part of the code", QStringLiteral("<LF>"), QStringLiteral("12\r3\n"),
         {QStringLiteral("12\r3")}},
        {"with <LF> a CR ends nothing", QStringLiteral("<LF>"), QStringLiteral("55\r"), {}},
        {"# ends the code at the first #", QStringLiteral("#"), QStringLiteral("AB#CD#"),
         {QStringLiteral("AB"), QStringLiteral("CD")}},
        {"with # a CR is part of the code", QStringLiteral("#"), QStringLiteral("7\r8#"), {QStringLiteral("7\r8")}},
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
// on) the scan makes no case and asks nothing; the defaults of new cases are as before and the code
// waits for the gap like any unused one.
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
        EXPECT_EQ(frame->GetBarCodeScanner().GetText(), QStringLiteral("1234")) << "kept until the gap";
        now += 500;
        frame->OnBarCodeTimer();
        EXPECT_TRUE(frame->GetBarCodeScanner().GetText().isEmpty());
    }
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

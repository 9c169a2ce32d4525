/*
 * Drives the system settings page, the default folders page and the sheet that shows both, through
 * their own widgets, which are found by object name. The page tests change a widget or call OnOK
 * and read the result from GetSettings; the sheet tests let ScriptedPromptsGuard answer the modal
 * dialog and then read the container and the configuration store. The store is shared by the
 * tests, so the fixture empties it around each one. A message or dialog has to be announced to the
 * guard before the call that brings it up.
 */
#include "settings/LumaxisProperties.h"
#include "app/systemsettings/SystemFolderPropertyPage.h"
#include "app/systemsettings/SystemPropertiesPage.h"
#include "app/systemsettings/SystemSettingsSheet.h"
#include "libs/util/PasswordHash.h"

#include "libs/util/ConfigFile.h"

#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

namespace {

using platform::Prompts;
using settingsstores::configText;

// Finds a descendant at any depth, so the same names work on a single page and on the sheet around
// it. A missing widget is recorded with its name and null is returned, because an ASSERT cannot
// leave a function that returns a value.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// What the operator does in a password field: select everything and type over it.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Backspace deletes the whole selection. It is a step of its own because typing an empty text
    // sends no key at all: with QString() the field still ends up empty, which is how the tests
    // remove a password.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The stores are cleared at both ends, so a test neither reads what an earlier one saved nor
// leaves anything to the next.
class SystemSettingsPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { settingsstores::clear(); }
    void TearDown() override { settingsstores::clear(); }
};

TEST_F(SystemSettingsPagesTest, QualityWords)
{
    struct Case
    {
        int quality;
        const char *word;
    };
    // The word changes at multiples of 20, and both sides of each change are tested: 39 is still
    // "Low", 40 is already "Medium". 100 has a word of its own, while 99 is "Very high".
    const Case cases[] = {{1, "Very low"},  {19, "Very low"},  {20, "Low"},       {39, "Low"},
                          {40, "Medium"},   {59, "Medium"},    {60, "High"},      {79, "High"},
                          {80, "Very high"}, {99, "Very high"}, {100, "Lossless"}};
    for (const Case &c : cases)
        EXPECT_EQ(CSystemPropertiesPage::QualityWord(c.quality), QString::fromUtf8(c.word)) << c.quality;
}

TEST_F(SystemSettingsPagesTest, TrackBarSetsTheQualityAndItsTexts)
{
    CSystemSettings settings;
    settings.m_nJpegQuality = 60;
    CSystemPropertiesPage page(settings);
    auto *slider = child<QSlider>(page, "JpegQuality");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->tickInterval(), 10);
    EXPECT_EQ(slider->value(), 60);
    EXPECT_EQ(child<QLabel>(page, "QualityWord")->text(), QStringLiteral("High"));

    // setValue emits valueChanged before it returns, so the settings and both texts can be read at
    // once, without OnOK or an event loop.
    slider->setValue(100);
    EXPECT_EQ(page.GetSettings().m_nJpegQuality, 100);
    EXPECT_EQ(child<QLabel>(page, "QualityValue")->text(), QStringLiteral("100"));
    EXPECT_EQ(child<QLabel>(page, "QualityWord")->text(), QStringLiteral("Lossless"));
}

TEST_F(SystemSettingsPagesTest, ActionListsSelectTheStoredValueOrTheFirstEntry)
{
    CSystemSettings settings;
    settings.m_nHotKeyAction = 5;  // not in the list
    settings.m_nSpaceBarAction = 7;
    settings.m_nRightMouseButtonAction = 0;
    CSystemPropertiesPage page(settings);

    auto *hotKey = child<QComboBox>(page, "HotKeyAction");
    auto *spaceBar = child<QComboBox>(page, "SpaceBarAction");
    auto *rightButton = child<QComboBox>(page, "RightMouseButtonAction");
    ASSERT_TRUE(hotKey && spaceBar && rightButton);
    EXPECT_EQ(hotKey->count(), 4);
    EXPECT_EQ(hotKey->currentIndex(), 0);
    EXPECT_EQ(hotKey->currentText(), QStringLiteral("Toggle between live and frozen image"));
    EXPECT_EQ(spaceBar->currentText(), QStringLiteral("Run script"));
    EXPECT_EQ(rightButton->count(), 2);
    EXPECT_EQ(rightButton->currentText(), QStringLiteral("Show right mouse button menu"));
    EXPECT_EQ(page.GetSettings().m_nHotKeyAction, 5) << "shown as the first entry, kept until changed";

    // Position 0 is already current, so selecting it now would emit no change and 5 would stay.
    // Going to position 1 first stores 2, and coming back to 0 then stores 3: the lists store the
    // value behind an entry, not its position.
    hotKey->setCurrentIndex(1);
    EXPECT_EQ(page.GetSettings().m_nHotKeyAction, 2);
    hotKey->setCurrentIndex(0);
    EXPECT_EQ(page.GetSettings().m_nHotKeyAction, 3);
    spaceBar->setCurrentIndex(2);
    EXPECT_EQ(page.GetSettings().m_nSpaceBarAction, 4);
    rightButton->setCurrentIndex(0);
    EXPECT_EQ(page.GetSettings().m_nRightMouseButtonAction, 1);
}

// "&Quality =" names the slider's mnemonic: the label shows "Quality =" and Alt+Q goes to the slider.
TEST_F(SystemSettingsPagesTest, TheQualityLabelShowsNoAmpersandAndItsMnemonicReachesTheSlider)
{
    CSystemSettings settings;
    CSystemPropertiesPage page(settings);
    auto *label = child<QLabel>(page, "QualityLabel");
    auto *slider = child<QSlider>(page, "JpegQuality");
    ASSERT_TRUE(label && slider);
    // A label without a mnemonic serves as the measure: a drawn ampersand would make the page's
    // label wider than this one.
    const QLabel plain(QStringLiteral("Quality ="));
    EXPECT_EQ(label->sizeHint().width(), plain.sizeHint().width()) << "no literal \"&\" is drawn";

    page.show();
    // Shortcuts are matched in the active window and hasFocus needs it too, so the page is shown
    // and activated before the key is sent.
    QApplication::setActiveWindow(&page);
    QTest::keyClick(&page, Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(slider->hasFocus());
}

TEST_F(SystemSettingsPagesTest, LogModeAndLogFile)
{
    CSystemSettings settings;
    settings.m_nLogMode = 1;
    CSystemPropertiesPage page(settings);
    EXPECT_TRUE(child<QRadioButton>(page, "LogMode1")->isChecked());
    auto *logFile = child<QLineEdit>(page, "LogFile");
    EXPECT_FALSE(logFile->isEnabled());
    EXPECT_EQ(logFile->text(), settings.m_strLogFile);

    child<QRadioButton>(page, "LogMode2")->click();
    EXPECT_EQ(page.GetSettings().m_nLogMode, 2);
}

TEST_F(SystemSettingsPagesTest, PasswordFieldChangesRemovesOrKeepsThePassword)
{
    CSystemSettings settings;
    settings.SetPassword(QStringLiteral("First"));
    // The stored form is kept for comparison, because an OK on an untouched field must leave it
    // identical and not store the hidden characters as a new password.
    const QString stored = settings.GetStoredPassword();

    {
        CSystemPropertiesPage page(settings);
        auto *field = child<QLineEdit>(page, "Password");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(field->text().isEmpty()) << "a set password shows as hidden characters";
        ScriptedPromptsGuard prompts; // untouched: no message
        page.OnOK();
        EXPECT_EQ(page.GetSettings().GetStoredPassword(), stored);
    }
    {
        CSystemPropertiesPage page(settings);
        typeInto(child<QLineEdit>(page, "Password"), QStringLiteral("Second"));
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Password was changed"));
        page.OnOK();
        EXPECT_TRUE(page.GetSettings().PasswordMatches(QStringLiteral("Second")));
        EXPECT_FALSE(page.GetSettings().PasswordMatches(QStringLiteral("First")));
    }
    {
        CSystemPropertiesPage page(settings);
        // Nothing is typed after the Backspace, so the field goes from filled to empty, and OnOK
        // takes that as removal.
        typeInto(child<QLineEdit>(page, "Password"), QString());
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Password removed!"));
        page.OnOK();
        EXPECT_FALSE(page.GetSettings().HasPassword());
    }
    {
        CSystemSettings none;
        none.SetPassword(QString());
        CSystemPropertiesPage page(none);
        EXPECT_TRUE(child<QLineEdit>(page, "Password")->text().isEmpty());
        typeInto(child<QLineEdit>(page, "Password"), QStringLiteral("Fresh"));
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(QStringLiteral("Password was changed"));
        page.OnOK();
        EXPECT_TRUE(page.GetSettings().PasswordMatches(QStringLiteral("Fresh")));
    }
}

TEST_F(SystemSettingsPagesTest, FolderPageBrowsesAndKeepsTypedText)
{
    CDefaultFoldersSettings folders;
    CSystemFolderPropertyPage page(folders);
    auto *suites = child<QLineEdit>(page, "ImageComparisonSuitesFolder");
    auto *routines = child<QLineEdit>(page, "RoutinesFolder");
    ASSERT_TRUE(suites && routines);
    EXPECT_EQ(routines->text(), folders.m_strRoutinesFolder);

    // Typed before the Browse button of another field is used, so the later checks show that
    // choosing one folder leaves this text alone and that OnOK takes it over.
    suites->setText(QStringLiteral("/typed/suites"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectChooseFolder(QStringLiteral("/chosen/routines")).withCaption(QStringLiteral("Script files folder"));
        child<QPushButton>(page, "RoutinesFolderBrowse")->click();
    }
    EXPECT_EQ(routines->text(), QStringLiteral("/chosen/routines"));
    EXPECT_EQ(suites->text(), QStringLiteral("/typed/suites"));
    {
        ScriptedPromptsGuard prompts;
        prompts.expectChooseFolder(QString()); // cancelled
        child<QPushButton>(page, "WordReportTemplatesFolderBrowse")->click();
    }
    // The cancelled choice comes back as an empty string, which must not be written into the
    // field.
    EXPECT_EQ(child<QLineEdit>(page, "WordReportTemplatesFolder")->text(), folders.m_strWordReportTemplatesFolder);

    page.OnOK();
    EXPECT_EQ(page.GetSettings().m_strRoutinesFolder, QStringLiteral("/chosen/routines"));
    EXPECT_EQ(page.GetSettings().m_strImageComparisonSuitesFolder, QStringLiteral("/typed/suites"));
}

// Edits on the pages of the sheet: OK writes them, Cancel leaves container and stores as they were.
TEST_F(SystemSettingsPagesTest, SheetWritesOnOkOnly)
{
    CLumaxisProperties properties;
    properties.Save();
    const QByteArray before = settingsstores::configBytes();

    // The same edits serve both runs, so the dialog's result is the only difference between them.
    auto edit = [](QDialog &sheet) {
        child<QSlider>(sheet, "JpegQuality")->setValue(33);
        child<QComboBox>(sheet, "HotKeyAction")->setCurrentIndex(3);
        child<QLineEdit>(sheet, "RoutinesFolder")->setText(QStringLiteral("/srv/routines"));
        typeInto(child<QLineEdit>(sheet, "Password"), QStringLiteral("Sheet"));
    };

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected, edit);
        EXPECT_FALSE(CSystemSettingsSheet::Run(properties));
    }
    EXPECT_EQ(settingsstores::configBytes(), before);
    EXPECT_EQ(properties.m_SystemSettings.m_nJpegQuality, 90);
    EXPECT_FALSE(properties.m_SystemSettings.HasPassword());

    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Accepted, edit);
        prompts.expectMessage(QStringLiteral("Password was changed"));
        EXPECT_TRUE(CSystemSettingsSheet::Run(properties));
    }
    EXPECT_EQ(properties.m_SystemSettings.m_nJpegQuality, 33);
    EXPECT_EQ(configText(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION")), QStringLiteral("33"));
    EXPECT_EQ(configText(QStringLiteral("HotKey"), QStringLiteral("Action")), QStringLiteral("7"));
    EXPECT_EQ(configText(QStringLiteral("DefaultFolders"), QStringLiteral("RoutinesDocumentsTemplatesSystemFolder")),
              QStringLiteral("/srv/routines"));
    const QString stored = configText(QStringLiteral("General"), QStringLiteral("Password"));
    EXPECT_TRUE(passwordhash::isHashed(stored));
    EXPECT_TRUE(passwordhash::matches(stored, QStringLiteral("Sheet")));
}

// OK while Config.ini cannot be written (a full disk here): the operator is told, the sheet stays open
// with the new password and values, and OK again once the disk has room saves them.
TEST_F(SystemSettingsPagesTest, AFailedWriteKeepsTheSheetOpenWithItsValues)
{
    CLumaxisProperties properties;
    properties.Save();
    const QByteArray before = settingsstores::configBytes();
    // The limit below is 16 bytes. The file has to be longer, or the write could fit in it and
    // would not fail.
    ASSERT_GT(before.size(), 16);

    ScriptedPromptsGuard prompts;
    // The callback stands for the operator and does the first OK itself; the Accepted result is
    // the second OK, after the callback has returned. The lambda captures the guard because it
    // announces further messages while the dialog is open.
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Accepted, [&](QDialog &sheet) {
        child<QSlider>(sheet, "JpegQuality")->setValue(44);
        typeInto(child<QLineEdit>(sheet, "Password"), QStringLiteral("Kept"));
        {
            // The limit holds until the inner block ends. What must fail is inside it; the second
            // OK comes after it and can write again.
            const testenv::FileSizeLimit full(16);
            ASSERT_TRUE(full.active());
            prompts.expectMessage(QStringLiteral("Password was changed"));
            prompts.expectMessage(QStringLiteral("The list of databases could not be written")); // its page's own
            prompts.expectMessage(QStringLiteral("The settings could not be saved")).withIcon(Prompts::Icon::Error);
            sheet.accept();
        }
        EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";
        EXPECT_EQ(settingsstores::configBytes(), before);
        EXPECT_EQ(child<QSlider>(sheet, "JpegQuality")->value(), 44);
        // The second OK runs the page again with the text still in the password field, so its
        // message comes a second time.
        prompts.expectMessage(QStringLiteral("Password was changed"));
    });
    EXPECT_TRUE(CSystemSettingsSheet::Run(properties));
    EXPECT_EQ(configText(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION")), QStringLiteral("44"));
    EXPECT_TRUE(passwordhash::matches(configText(QStringLiteral("General"), QStringLiteral("Password")),
                                      QStringLiteral("Kept")));
    EXPECT_TRUE(properties.m_SystemSettings.PasswordMatches(QStringLiteral("Kept")));
}

TEST_F(SystemSettingsPagesTest, RemovingThePasswordOnTheSheetUnlocksEverything)
{
    // Written to the store before the container is built, because the container takes its password
    // from there on construction.
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("General"), QStringLiteral("Password"),
                                        passwordhash::hash(QStringLiteral("Locked"))));
    CLumaxisProperties properties;
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
            typeInto(child<QLineEdit>(sheet, "Password"), QString());
        });
        prompts.expectMessage(QStringLiteral("Password removed!"));
        EXPECT_TRUE(CSystemSettingsSheet::Run(properties));
    }
    // Comparing with QString() accepts an empty entry as well as a missing one, since null and
    // empty strings compare equal.
    EXPECT_EQ(configText(QStringLiteral("General"), QStringLiteral("Password")), QString());
    ScriptedPromptsGuard prompts; // no dialog from now on
    // Checked on the container the sheet changed and on a new one read from the store. Both give 1
    // without asking, as the guard above announces no dialog.
    EXPECT_EQ(properties.CheckAdminPassword(), 1);
    EXPECT_EQ(CLumaxisProperties().CheckAdminPassword(), 1);
}

} // namespace

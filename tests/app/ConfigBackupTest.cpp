/*
 * Checks how the configuration is backed up and how a backup is put back in two stages. The
 * settings page only copies the chosen file to a pending path beside the configuration;
 * ApplyPendingConfigRestore later asks whether to use it, and removes it whatever the answer. The
 * fixture puts a known configuration in place before a test and clears the shared paths after it.
 * Questions, file choices and dialogs are answered by a script, which must be queued before the
 * call and in the order in which the program asks.
 */
#include "app/systemsettings/BackupRestoreSettingsPage.h"
#include "app/systemsettings/ConfigBackup.h"
#include "settings/LumaxisProperties.h"
#include "libs/util/PasswordHash.h"

#include "libs/util/ConfigFile.h"
#include "platform/AtomicFile.h"
#include "resources/StringTable.h"

#include "FileBytes.h"
#include "FileLimits.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

#include <cerrno>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

using platform::Prompts;
using settingsstores::configText;

// The two files differ in the JPEG compression, 80 against 40, so the value read back tells which
// of them is in place.
const QByteArray kCurrentConfig = "[JPEG]\nFILECOMPRESSION=80\n";
const QByteArray kRestoredConfig = "[JPEG]\nFILECOMPRESSION=40\n[General]\nPassword=\n";

class ConfigBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        // Written after the clearing, so that the test starts from exactly this content.
        writeBytes(GetConfigFilePath(), kCurrentConfig);
    }
    void TearDown() override
    {
        // The pending path holds a folder in one test and a file in others. Both removals are
        // tried, and the one that does not fit has no effect.
        QDir(GetPendingRestoreFilePath()).removeRecursively();
        QFile::remove(GetPendingRestoreFilePath());
        settingsstores::clear();
    }
};

TEST_F(ConfigBackupTest, RestoreFileIsNamedAfterTheConfigurationFile)
{
    EXPECT_EQ(GetPendingRestoreFilePath(), GetConfigFilePath() + QStringLiteral(".restore"));
}

TEST_F(ConfigBackupTest, NothingWaitingMeansNoQuestion)
{
    // Nothing is queued, as no question is due when no restore is waiting.
    ScriptedPromptsGuard prompts;
    EXPECT_FALSE(ApplyPendingConfigRestore());
    EXPECT_EQ(readBytes(GetConfigFilePath()), kCurrentConfig);
}

TEST_F(ConfigBackupTest, YesPutsTheRestoredFileInPlaceAndRemovesIt)
{
    writeBytes(GetPendingRestoreFilePath(), kRestoredConfig);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(59493, Prompts::Button::Yes)
        .withButtons(Prompts::Buttons::YesNo)
        .withIcon(Prompts::Icon::Warning);

    EXPECT_TRUE(ApplyPendingConfigRestore());
    EXPECT_EQ(readBytes(GetConfigFilePath()), kRestoredConfig);
    EXPECT_FALSE(QFileInfo::exists(GetPendingRestoreFilePath()));
    // A newly built CSystemSettings reads the file again, so FILECOMPRESSION=40 from the restored
    // content must show up here.
    EXPECT_EQ(CSystemSettings().m_nJpegQuality, 40) << "settings read after the restore see the restored file";
}

TEST_F(ConfigBackupTest, NoKeepsTheConfigurationAndRemovesTheRestoredFile)
{
    writeBytes(GetPendingRestoreFilePath(), kRestoredConfig);
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(59493, Prompts::Button::No);

    EXPECT_FALSE(ApplyPendingConfigRestore());
    EXPECT_EQ(readBytes(GetConfigFilePath()), kCurrentConfig);
    // Refusing also uses up the pending file; left in place, it would bring the same question at
    // the next start.
    EXPECT_FALSE(QFileInfo::exists(GetPendingRestoreFilePath()));
}

TEST_F(ConfigBackupTest, FailedCopyIsReportedAndTheRestoredFileStillRemoved)
{
    writeBytes(GetPendingRestoreFilePath(), kRestoredConfig);
    // The configuration file cannot be replaced: a folder stands in its place.
    QFile::remove(GetConfigFilePath());
    ASSERT_TRUE(QDir().mkpath(GetConfigFilePath()));

    ScriptedPromptsGuard prompts;
    prompts.expectMessage(59493, Prompts::Button::Yes);
    // This error follows the Yes, once the copy has failed. The expected text is only the start of
    // what is shown, as the length check below makes plain.
    prompts.expectMessage(platform::loadString(59494)).withIcon(Prompts::Icon::Error);

    EXPECT_FALSE(ApplyPendingConfigRestore());
    EXPECT_FALSE(QFileInfo::exists(GetPendingRestoreFilePath()));
    // The error is the later of the two prompts, hence last(). Being longer than the string
    // resource shows that something was added to it.
    const QString shown = prompts.seen().last().text;
    EXPECT_GT(shown.size(), platform::loadString(59494).size()) << "the system's reason follows the text";
    // TearDown removes a folder only at the pending path, so the one standing in for the
    // configuration is removed here.
    QDir(GetConfigFilePath()).removeRecursively();
}

TEST_F(ConfigBackupTest, RestoredFileThatCannotBeReadOrRemovedIsReported)
{
    // A folder where the restored file should be: it can neither be copied nor removed as a file.
    ASSERT_TRUE(QDir().mkpath(GetPendingRestoreFilePath() + QStringLiteral("/inside")));

    {
        // After Yes both stages fail, and the order of the messages is the order of the work:
        // first the copy, then the removal.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59493, Prompts::Button::Yes);
        prompts.expectMessage(platform::loadString(59494)).withIcon(Prompts::Icon::Error);
        prompts.expectMessage(platform::loadString(59495)).withIcon(Prompts::Icon::Error);
        EXPECT_FALSE(ApplyPendingConfigRestore());
    }
    {
        // After No nothing is copied, so only the failed removal is reported.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage(59493, Prompts::Button::No);
        prompts.expectMessage(platform::loadString(59495)).withIcon(Prompts::Icon::Error);
        EXPECT_FALSE(ApplyPendingConfigRestore());
    }
    EXPECT_EQ(readBytes(GetConfigFilePath()), kCurrentConfig);
}

// A backup holds the whole configuration with the password hash: it is proposed among the user's own
// files, never in the temporary folder every user can read.
TEST_F(ConfigBackupTest, BackupIsProposedInTheUsersDocumentsWithTheDate)
{
    // HOME decides where the documents folder is looked for. It and TEMP point to scratch folders
    // during the test and are put back at the end, because later tests run in the same process.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedTemp = qgetenv("TEMP");
    const QString home = testenv::scratchDir();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("TEMP", QFile::encodeName(testenv::scratchDir()));
    const QString documents = home + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    // Month and day are written with two digits, so 14 March 2026 becomes 20260314 and the names
    // sort by date.
    EXPECT_EQ(GetProposedBackupPath(QDate(2026, 3, 14)), documents + QStringLiteral("/ConfigBackup_20260314.ini"));
    ASSERT_TRUE(QDir(documents).removeRecursively());
    // With the documents folder gone the proposal falls back to the application's data folder, not
    // to TEMP.
    EXPECT_EQ(GetProposedBackupPath(QDate(2025, 12, 1)), GetCommonAppDataFolder() + QStringLiteral("/ConfigBackup_20251201.ini"));
    qputenv("HOME", savedHome);
    qputenv("TEMP", savedTemp);
}

class BackupRestoreDialogTest : public ConfigBackupTest
{
protected:
    // Runs the dialog and presses its buttons in order.
    static void expectDialogPressing(ScriptedPromptsGuard &prompts, const QStringList &buttons)
    {
        // The button names are captured by value, because the function runs only when the dialog
        // opens, after this helper has returned. A click may raise further prompts; the caller
        // queues those after this call, in the order of the buttons.
        prompts.expectDialog(QStringLiteral("CBackupRestoreSettingsPage"), QDialog::Accepted, [buttons](QDialog &dialog) {
            for (const QString &name : buttons) {
                auto *button = dialog.findChild<QPushButton *>(name);
                ASSERT_NE(button, nullptr) << qPrintable(name);
                button->click();
            }
        });
    }
};

TEST_F(BackupRestoreDialogTest, BackupCopiesTheSettingsOfTheRunningProgram)
{
    CLumaxisProperties properties;
    // The file still says 80. The value 55 can reach the backup only if the running settings are
    // saved before the copy is made.
    properties.m_SystemSettings.m_nJpegQuality = 55; // not saved yet
    const QString target = testenv::scratchDir() + QStringLiteral("/backup.ini");
    writeBytes(target, "old backup");

    ScriptedPromptsGuard prompts;
    expectDialogPressing(prompts, {QStringLiteral("Backup")});
    prompts.expectSaveFile(target);
    prompts.expectMessage(11475).withIcon(Prompts::Icon::Information);
    CBackupRestoreSettingsPage::Run(properties);

    // The backup must match the configuration file as it is now, so the saving has changed that
    // file too and the old backup is gone.
    EXPECT_EQ(readBytes(target), readBytes(GetConfigFilePath()));
    EXPECT_TRUE(readBytes(target).contains("FILECOMPRESSION=55"));
}

// The backup and the restore waiting for the next start are readable by the user only, and a link
// planted where the backup goes is replaced, never written through.
TEST_F(BackupRestoreDialogTest, BackupsAreTheUsersOwnAndPlantedLinksAreNotFollowed)
{
    CLumaxisProperties properties;
    const QString folder = testenv::scratchDir();
    const QString victim = folder + QStringLiteral("/victim.txt");
    writeBytes(victim, "not to be touched");
    const QString target = folder + QStringLiteral("/ConfigBackup_20260101.ini");
    // The target name is now a link to the victim file. Writing through it would change the
    // victim; replacing it leaves the victim as it was.
    ASSERT_TRUE(QFile::link(victim, target));

    ScriptedPromptsGuard prompts;
    expectDialogPressing(prompts, {QStringLiteral("Backup")});
    prompts.expectSaveFile(target);
    prompts.expectMessage(11475).withIcon(Prompts::Icon::Information);
    CBackupRestoreSettingsPage::Run(properties);

    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readBytes(target), readBytes(GetConfigFilePath()));
    EXPECT_EQ(readBytes(victim), QByteArray("not to be touched"));
    // On Unix Qt also reports what the current user may do, in the User flags. They are masked
    // out, so that only the owner, group and other bits are compared.
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct stat info {};
    // lstat looks at the path itself and does not follow a link, as stat would. The mask 07777
    // drops the file type and keeps the permission bits, and 0600 means reading and writing for
    // the owner alone.
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The restore waiting for the next start: the same.
    ASSERT_TRUE(QFile::link(victim, GetPendingRestoreFilePath()));
    expectDialogPressing(prompts, {QStringLiteral("Restore")});
    prompts.expectOpenFile(target);
    prompts.expectMessage(59491).withIcon(Prompts::Icon::Information);
    CBackupRestoreSettingsPage::Run(properties);
    ASSERT_EQ(::lstat(QFile::encodeName(GetPendingRestoreFilePath()).constData(), &info), 0);
    // For a link lstat would report a link here, so a regular file proves that the planted one was
    // replaced.
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readBytes(victim), QByteArray("not to be touched"));
}

TEST_F(BackupRestoreDialogTest, BackupCancelledOrFailingChangesNothing)
{
    CLumaxisProperties properties;
    const QString folderTarget = testenv::scratchDir();
    ScriptedPromptsGuard prompts;
    // Both presses happen in one run of the dialog. The first ends with the cancelled file choice
    // and shows no message; the second gets a folder as its target and must report an error.
    expectDialogPressing(prompts, {QStringLiteral("Backup"), QStringLiteral("Backup")});
    prompts.expectSaveFile(QString());
    prompts.expectSaveFile(folderTarget); // a folder cannot be replaced by the backup
    prompts.expectMessage(QString()).withIcon(Prompts::Icon::Error);
    CBackupRestoreSettingsPage::Run(properties);
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
}

// The copy behind backups and restores, on a disk that fills up: the old file stays whole and the
// reason is the system's.
TEST(ConfigBackupCopy, ShortWriteKeepsTheOldFileAndSaysWhy)
{
    const QString folder = testenv::scratchDir();
    const QString source = folder + QStringLiteral("/Config.ini");
    QByteArray configuration;
    // The size ends the loop, and i only numbers the sections. More than 100000 bytes are needed
    // so that the copy is far above the limit of 4096 set below.
    for (int i = 0; configuration.size() < 100000; ++i)
        configuration += "[Section" + QByteArray::number(i) + "]\nKey=value\n";
    writeBytes(source, configuration);
    for (const CopyAccess access : {CopyAccess::AsTarget, CopyAccess::OwnerOnly}) {
        const QString target = folder + QStringLiteral("/ConfigBackup_20260101.ini");
        writeBytes(target, "old backup");
        QString error;
        // Starts as true, so that the check after the copy fails unless the function really
        // returned false.
        bool copied = true;
        {
            // The limit lasts only for the inner block. It is gone before the results are read and
            // before the next round writes its files.
            const testenv::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            copied = CopyFileReplacing(source, target, &error, access);
        }
        EXPECT_FALSE(copied);
        // EFBIG is the system's error for a write beyond the allowed file size, so the reported
        // reason must be its text.
        EXPECT_EQ(error, platform::systemErrorText(EFBIG));
        EXPECT_EQ(readBytes(target), QByteArray("old backup"));
        // Hidden files are listed too, so a temporary file left behind by the failed copy would
        // show up.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{QStringLiteral("Config.ini"), QStringLiteral("ConfigBackup_20260101.ini")}));
    }
}

TEST_F(BackupRestoreDialogTest, RestoreWaitsForTheNextStart)
{
    const QString backup = testenv::scratchDir() + QStringLiteral("/ConfigBackup_20260101.ini");
    writeBytes(backup, kRestoredConfig);
    CLumaxisProperties properties;
    // Saving may rewrite the configuration, so the bytes to compare with are read after it. A
    // later difference could then come only from the restore.
    properties.Save();
    const QByteArray before = readBytes(GetConfigFilePath());

    ScriptedPromptsGuard prompts;
    expectDialogPressing(prompts, {QStringLiteral("Restore")});
    prompts.expectOpenFile(backup);
    prompts.expectMessage(59491).withIcon(Prompts::Icon::Information);
    CBackupRestoreSettingsPage::Run(properties);

    EXPECT_EQ(readBytes(GetPendingRestoreFilePath()), kRestoredConfig);
    EXPECT_EQ(readBytes(GetConfigFilePath()), before);
    // The running settings keep the 80 they were loaded with; the chosen backup has 40 and must
    // not count before the next start.
    EXPECT_EQ(properties.m_SystemSettings.m_nJpegQuality, 80);
}

TEST_F(BackupRestoreDialogTest, RestoreAsksForTheAdministratorPassword)
{
    // A stored password hash is what makes Restore ask for the password before it goes on.
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("General"), QStringLiteral("Password"),
                                        passwordhash::hash(QStringLiteral("Admin"))));
    const QString backup = testenv::scratchDir() + QStringLiteral("/backup.ini");
    writeBytes(backup, kRestoredConfig);
    CLumaxisProperties properties;

    auto typePassword = [](const QString &typed) {
        // The inner function holds its own copy of the text, as it runs when the dialog opens and
        // the outer call is long over.
        return [typed](QDialog &dialog) { dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(typed); };
    };

    {
        ScriptedPromptsGuard prompts;
        expectDialogPressing(prompts, {QStringLiteral("Restore")});
        // The typed word differs from the right one only in its capital letter, so the check must
        // respect case. No file choice is queued, because a refused password has to end the
        // restore before that.
        prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Accepted, typePassword(QStringLiteral("admin")));
        prompts.expectMessage(10585).withIcon(Prompts::Icon::Error);
        CBackupRestoreSettingsPage::Run(properties);
    }
    EXPECT_FALSE(QFileInfo::exists(GetPendingRestoreFilePath()));
    {
        ScriptedPromptsGuard prompts;
        expectDialogPressing(prompts, {QStringLiteral("Restore")});
        // With the right password the steps go on as usual: choose the file, then the notice that
        // the restore waits.
        prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Accepted, typePassword(QStringLiteral("Admin")));
        prompts.expectOpenFile(backup);
        prompts.expectMessage(59491);
        CBackupRestoreSettingsPage::Run(properties);
    }
    EXPECT_EQ(readBytes(GetPendingRestoreFilePath()), kRestoredConfig);
}

TEST_F(BackupRestoreDialogTest, RestoreOfAnUnreadableFileIsReported)
{
    CLumaxisProperties properties;
    ScriptedPromptsGuard prompts;
    // The first press is cancelled and brings no message. The second names a file that does not
    // exist, so the copy fails with an error and nothing may be left waiting for the next start.
    expectDialogPressing(prompts, {QStringLiteral("Restore"), QStringLiteral("Restore")});
    prompts.expectOpenFile(QString()); // cancelled
    prompts.expectOpenFile(testenv::scratchDir() + QStringLiteral("/missing.ini"));
    prompts.expectMessage(QString()).withIcon(Prompts::Icon::Error);
    CBackupRestoreSettingsPage::Run(properties);
    EXPECT_FALSE(QFileInfo::exists(GetPendingRestoreFilePath()));
}

} // namespace

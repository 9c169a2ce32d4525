/*
 * Copies configuration files for backup and restore, and finishes a waiting restore at start-up.
 * The dialog leaves a file at the pending path; at the next start ApplyPendingConfigRestore()
 * asks, copies it over the configuration and deletes it. Both directions go through
 * CopyFileReplacing(), which reports failure by text and leaves the messages to its callers.
 */
#include "app/systemsettings/ConfigBackup.h"

#include "libs/util/ConfigFile.h"
#include "platform/AtomicFile.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString GetPendingRestoreFilePath()
{
    return GetConfigFilePath() + QStringLiteral(".restore");
}

bool ApplyPendingConfigRestore()
{
    const QString restoreFile = GetPendingRestoreFilePath();
    if (!QFileInfo::exists(restoreFile))
        return false;

    platform::Prompts &prompts = platform::Prompts::current();
    bool applied = false;
    if (prompts.messageBox(IDS_RESTORE_CONFIG_QUESTION, platform::Prompts::Buttons::YesNo,
                           platform::Prompts::Icon::Warning)
        == platform::Prompts::Button::Yes) {
        QString error;
        // Uses the default access, so the configuration file keeps its own rights instead of the
        // owner-only rights of the waiting copy.
        applied = CopyFileReplacing(restoreFile, GetConfigFilePath(), &error);
        if (!applied) {
            prompts.messageBox(platform::loadString(IDS_RESTORE_CONFIG_FAILED) + error, platform::Prompts::Buttons::Ok,
                               platform::Prompts::Icon::Error);
        }
    }

    // Deleted after a refusal or a failed copy too, otherwise the question would return at every
    // start. A failed delete is shown but does not change the result.
    QFile file(restoreFile);
    if (!file.remove()) {
        prompts.messageBox(platform::loadString(IDS_DELETE_RESTORE_FILE_FAILED) + file.errorString(),
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
    }
    return applied;
}

QString GetBackupFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that does not exist, so it is checked before use.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return QDir::cleanPath(documents);
    return GetCommonAppDataFolder();
}

QString GetProposedBackupPath(const QDate &date)
{
    // For 5 March 2024 the name is ConfigBackup_20240305.ini; a second backup on the same day is
    // proposed under the same name.
    return QDir(GetBackupFolder()).filePath(QStringLiteral("ConfigBackup_%1.ini").arg(date.toString(QStringLiteral("yyyyMMdd"))));
}

// errorText must not be null, since each failure writes to it unchecked.
bool CopyFileReplacing(const QString &source, const QString &target, QString *errorText, CopyAccess access)
{
    // Opened first, so a missing source fails before a folder is created for the target.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *errorText = in.errorString();
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *errorText = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    platform::AtomicFile out(target);
    if (access == CopyAccess::OwnerOnly) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.setFollowLinks(false);
    }
    if (!out.open()) {
        *errorText = out.errorString();
        return false;
    }
    // Reading in pieces of 64 KiB bounds the memory used: a file of 150 KiB takes three reads, of
    // 64, 64 and 22 KiB.
    constexpr qint64 chunkSize = 64 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(chunkSize);
        // read() returns an empty array both at the end and on an error, so the device's error
        // state decides.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *errorText = in.errorString();
            return false; // the temporary goes with `out`
        }
        if (!out.write(chunk)) {
            *errorText = out.errorString();
            return false;
        }
    }
    // The target is replaced only here; a return before this point leaves it as it was.
    if (!out.commit()) {
        *errorText = out.errorString();
        return false;
    }
    return true;
}

#pragma once

#include <QDate>
#include <QString>

// Backups of the machine-wide configuration file and the restore that waits for the next start.

// The file a restore leaves for the next start: the configuration file's path with ".restore" added.
QString GetPendingRestoreFilePath();

// Run at start-up before any setting is read: when a restored configuration waits, asks whether to
// put it in place (Yes copies it over the configuration file), then removes it whatever the answer.
// Every failure is shown with the system's reason and start-up goes on. Returns true when the restored
// file was put in place.
bool ApplyPendingConfigRestore();

// The folder backups are proposed in and restored from: the user's documents folder, else the
// program's data folder. Never the shared temporary folder: a backup holds the whole configuration
// with the password hash.
QString GetBackupFolder();
// "<folder>/ConfigBackup_<yyyyMMdd>.ini" for the date.
QString GetProposedBackupPath(const QDate &date);

// Who may read the copy: the target's own rights (and a link at the target is followed), or the
// owner only, for copies that hold the configuration outside its place (a link at the target is
// then replaced, never written through).
enum class CopyAccess { AsTarget, OwnerOnly };

// Copies source over target through platform::AtomicFile, replacing it only once every byte is
// written (a failure leaves target as it was). On failure errorText gets the system's reason.
bool CopyFileReplacing(const QString &source, const QString &target, QString *errorText,
                       CopyAccess access = CopyAccess::AsTarget);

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

// The folder backups are proposed in and restored from: $TEMP, else the system's temporary folder.
QString GetBackupFolder();
// "<folder>/ConfigBackup_<yyyyMMdd>.ini" for the date.
QString GetProposedBackupPath(const QDate &date);

// Copies source over target, replacing it only once every byte is written (a failure leaves target as
// it was). On failure errorText gets the system's reason.
bool CopyFileReplacing(const QString &source, const QString &target, QString *errorText);

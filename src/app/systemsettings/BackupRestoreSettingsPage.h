#pragma once

#include <QDialog>

class CLumaxisProperties;

// "Backup-/restore settings": copies the configuration file to a backup, or puts a backup in place
// for the next start. Restoring replaces every machine-wide setting, the administrator password
// included, so it asks for that password first.
class CBackupRestoreSettingsPage : public QDialog
{
public:
    explicit CBackupRestoreSettingsPage(CLumaxisProperties &properties, QWidget *parent = nullptr);

    // The backup command: saves every setting, so a backup holds those of the running program, then
    // shows the dialog.
    static int Run(CLumaxisProperties &properties, QWidget *parent = nullptr);

    void OnBackup();
    void OnRestore();

private:
    CLumaxisProperties &m_properties;
};

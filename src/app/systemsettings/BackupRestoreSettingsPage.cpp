/*
 * Builds the backup and restore dialog and carries out its two commands as plain file copies. A
 * backup copies the configuration file to a path the operator picks. A restore goes the other way
 * only halfway: it leaves the chosen file beside the configuration, where the next start finds it.
 * Both commands report through the current Prompts object, and cancelling a file dialog ends them
 * without a message.
 */
#include "app/systemsettings/BackupRestoreSettingsPage.h"

#include "app/systemsettings/ConfigBackup.h"
#include "libs/util/ConfigFile.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives the form Qt file dialogs expect, a description followed by the pattern in parentheses.
QString configurationFilter()
{
    return platform::loadString(IDS_CONFIGURATION_FILE) + QStringLiteral(" (*.ini)");
}

// The button arrives as a child of the dialog; adding it to the box's layout makes the box its
// parent, so the box then deletes it.
QGroupBox *group(const QString &title, const QString &text, QPushButton *button, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *label = new QLabel(text, box);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(label);
    layout->addWidget(button, 0, Qt::AlignLeft);
    return box;
}

} // namespace

CBackupRestoreSettingsPage::CBackupRestoreSettingsPage(CLumaxisProperties &properties, QWidget *parent)
    : QDialog(parent)
    , m_properties(properties)
{
    setObjectName(QStringLiteral("CBackupRestoreSettingsPage"));
    setWindowTitle(QStringLiteral("Backup-/restore settings"));

    auto *intro = new QLabel(QStringLiteral("You can backup and restore your global configuration settings.\n"
                                            "The backup can be used to move settings from one computer to "
                                            "another or to restore a computer to an earlier configuration."),
                             this);
    intro->setWordWrap(true);

    auto *backup = new QPushButton(QStringLiteral("Backup..."), this);
    backup->setObjectName(QStringLiteral("Backup"));
    auto *restore = new QPushButton(QStringLiteral("Restore..."), this);
    restore->setObjectName(QStringLiteral("Restore"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Close"));
    // Enter closes the dialog unless another button has the focus, so it does not start a copy by
    // accident.
    close->setDefault(true);

    // The pointer form of connect accepts ordinary member functions as receivers, so this class
    // works without Q_OBJECT.
    connect(backup, &QPushButton::clicked, this, &CBackupRestoreSettingsPage::OnBackup);
    connect(restore, &QPushButton::clicked, this, &CBackupRestoreSettingsPage::OnRestore);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(group(QStringLiteral("Backup"), QStringLiteral("Saves the current configuration to file..."),
                            backup, this));
    layout->addWidget(group(QStringLiteral("Restore"),
                            QStringLiteral("Restore a previously made backup. You will be asked to select the "
                                           "backup file.  \nYou will be asked to restart the application "
                                           "after this."),
                            restore, this));
    layout->addWidget(close, 0, Qt::AlignRight);
}

int CBackupRestoreSettingsPage::Run(CLumaxisProperties &properties, QWidget *parent)
{
    // OnBackup() copies the file from disk and does not save first, so a dialog opened without
    // this call would back up the settings as last written.
    properties.Save();
    CBackupRestoreSettingsPage dialog(properties, parent);
    return platform::Prompts::current().runDialog(dialog);
}

void CBackupRestoreSettingsPage::OnBackup()
{
    platform::Prompts &prompts = platform::Prompts::current();
    const QString target = prompts.saveFile(QString(), GetProposedBackupPath(QDate::currentDate()),
                                            configurationFilter());
    // An empty path means the operator cancelled.
    if (target.isEmpty())
        return;
    QString error;
    // The copy leaves the configuration's own folder and contains the password hash, so only its
    // owner gets access. The error text is filled on failure only and is read just in the else
    // branch.
    if (CopyFileReplacing(GetConfigFilePath(), target, &error, CopyAccess::OwnerOnly))
        prompts.messageBox(IDS_CONFIG_BACKUP_CREATED, platform::Prompts::Buttons::Ok,
                           platform::Prompts::Icon::Information);
    else
        prompts.messageBox(error, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

void CBackupRestoreSettingsPage::OnRestore()
{
    platform::Prompts &prompts = platform::Prompts::current();
    // Checked before the file is chosen, so a wrong password ends the command with nothing copied.
    if (!m_properties.CheckAdminPassword()) {
        prompts.messageBox(IDS_WRONG_PASSWORD, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    const QString source = prompts.openFile(QString(), GetBackupFolder(), configurationFilter());
    if (source.isEmpty())
        return;
    QString error;
    // The configuration file itself is not touched here: the running program still holds the old
    // settings, and saving them at exit would overwrite a file replaced now. A second restore
    // before the restart replaces the one that is waiting.
    if (CopyFileReplacing(source, GetPendingRestoreFilePath(), &error, CopyAccess::OwnerOnly))
        prompts.messageBox(IDS_CONFIG_RESTORED, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information);
    else
        prompts.messageBox(error, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

/*
 * Builds a tabbed dialog over four pages and carries their edits back in two steps. On OK,
 * accept() has each page take its fields and then writes the general and folder settings; only
 * when both writes succeed does the dialog close. Run() then copies three pages' settings into the
 * caller's container and saves that.
 */
#include "app/systemsettings/SystemSettingsSheet.h"

#include "app/systemsettings/BarCodeScannerPropertiesPage.h"
#include "app/systemsettings/SystemFolderPropertyPage.h"
#include "app/systemsettings/SystemPropertiesPage.h"
#include "libs/casedb/ManageDatabaseConnectionsPage.h"
#include "libs/util/ConfigFile.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QTabWidget>
#include <QVBoxLayout>

CSystemSettingsSheet::CSystemSettingsSheet(const CLumaxisProperties &properties, QWidget *parent)
    : QDialog(parent)
    , m_general(new CSystemPropertiesPage(properties.m_SystemSettings))
    , m_databases(new CManageDatabaseConnectionsPage)
    , m_barCode(new CBarCodeScannerPropertiesPage(properties.m_BarCodeSettings))
    , m_folders(new CSystemFolderPropertyPage(properties.m_DefaultFoldersSettings))
{
    setObjectName(QStringLiteral("CSystemSettingsSheet"));
    setWindowTitle(platform::loadString(IDS_SYSTEM_SETTINGS));

    // The pages are made without a parent; addTab hands each to the tab widget, which the sheet
    // owns. Each caption is read here once, so a page has to set its window title in its own
    // constructor.
    auto *tabs = new QTabWidget(this);
    tabs->addTab(m_general, m_general->windowTitle());
    tabs->addTab(m_databases, m_databases->windowTitle());
    tabs->addTab(m_barCode, m_barCode->windowTitle());
    tabs->addTab(m_folders, m_folders->windowTitle());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

void CSystemSettingsSheet::accept()
{
    // After a failed save the operator can press OK again, and all four calls then run again on
    // the same pages, so each OnOK has to work when repeated.
    m_general->OnOK();
    m_databases->OnOK();
    m_barCode->OnOK();
    m_folders->OnOK();
    // Config.ini is written before the sheet closes: a write that fails keeps the sheet open with the
    // operator's values (a new password among them), to try again or to cancel.
    CSystemSettings system = m_general->GetSettings();
    // Both saves run before either result is looked at: joined in one && expression, a failure of
    // the first would skip the second.
    const bool systemSaved = system.Save();
    const bool foldersSaved = m_folders->GetSettings().Save();
    if (!systemSaved || !foldersSaved) {
        platform::Prompts::current().messageBox(
            QStringLiteral("The settings could not be saved in \"%1\".\n\nThe sheet keeps your values: make the "
                           "file writable and press OK again, or Cancel.")
                .arg(QDir::toNativeSeparators(GetConfigFilePath())),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    QDialog::accept();
}

bool CSystemSettingsSheet::Run(CLumaxisProperties &properties, QWidget *parent)
{
    CSystemSettingsSheet sheet(properties, parent);
    // Cancel leaves here, before the container is touched.
    if (platform::Prompts::current().runDialog(sheet) != QDialog::Accepted)
        return false;

    // The sheet has written Config.ini; the container takes the values and saves the rest.
    properties.m_SystemSettings = sheet.m_general->GetSettings();
    // accept() does not save the bar code settings itself; they go out with the container below.
    properties.m_BarCodeSettings = sheet.m_barCode->GetSettings();
    properties.m_DefaultFoldersSettings = sheet.m_folders->GetSettings();
    properties.Save();
    return true;
}

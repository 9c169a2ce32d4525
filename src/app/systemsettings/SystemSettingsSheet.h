#pragma once

#include <QDialog>

class CBarCodeScannerPropertiesPage;
class CLumaxisProperties;
class CManageDatabaseConnectionsPage;
class CSystemFolderPropertyPage;
class CSystemPropertiesPage;

// "System settings": the sheet of machine-wide settings. Its pages edit copies of the properties
// container's settings; OK takes the pages' values back and saves them, Cancel writes nothing.
// The caller checks the administrator password and the configuration file's writability first.
class CSystemSettingsSheet : public QDialog
{
public:
    explicit CSystemSettingsSheet(const CLumaxisProperties &properties, QWidget *parent = nullptr);

    // Shows the sheet; after OK assigns the pages' settings to the container and saves it. True for OK.
    static bool Run(CLumaxisProperties &properties, QWidget *parent = nullptr);

    CSystemPropertiesPage *GetGeneralPage() const { return m_general; }
    CSystemFolderPropertyPage *GetFoldersPage() const { return m_folders; }
    CManageDatabaseConnectionsPage *GetDatabasesPage() const { return m_databases; }
    CBarCodeScannerPropertiesPage *GetBarCodePage() const { return m_barCode; }

    // OK: the pages take their fields and Config.ini is written; the sheet closes only when it was.
    void accept() override;

private:
    CSystemPropertiesPage *m_general;
    CManageDatabaseConnectionsPage *m_databases;
    CBarCodeScannerPropertiesPage *m_barCode;
    CSystemFolderPropertyPage *m_folders;
};

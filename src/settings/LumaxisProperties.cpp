#include "settings/LumaxisProperties.h"

#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "settings/AdministerPassword.h"

CLumaxisProperties::CLumaxisProperties() = default;

CLumaxisProperties::~CLumaxisProperties()
{
    m_RenderingSettingsAtStart.Save();
    m_DefaultFoldersSettings.Save();
    m_EditBitplaneToolsSettings.Save();
    m_BitplaneSettings.Save();
    m_GrainSizeSettings.Save();
    m_ExportToComSettings.Save();
    m_ReportedUnitsSettings.Save();
    m_SystemSettings.Save();
    // The base level saves its own members after these.
}

void CLumaxisProperties::Save()
{
    // The settings go into the profile with one save (Config.ini is written value by value).
    const platform::ProfileStore::Batch batch;
    m_SystemSettings.Save();
    m_RenderingSettings.Save();
    m_ReportedUnitsSettings.Save();
    m_ExportToComSettings.Save();
    m_GrainSizeSettings.Save();
    m_BitplaneSettings.Save();
    m_EditBitplaneToolsSettings.Save();
    CVideoMeasureProperties::Save();
}

int CLumaxisProperties::CheckAdminPassword()
{
    if (!m_SystemSettings.HasPassword())
        return 1;

    CAdministerPassword dialog;
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return 0;
    if (!m_SystemSettings.PasswordMatches(dialog.GetPassword()))
        return 0;

    // A password still in the clear is stored as a hash from the moment it has been given.
    if (m_SystemSettings.ProtectPassword())
        m_SystemSettings.SavePassword();
    return 1;
}

#pragma once

#include "settings/BitplaneSettings.h"
#include "settings/MeasureProperties.h"
#include "settings/SystemSettings.h"

// The properties container of the application: every setting that several windows use, created once
// at start-up (each member reads its store, in the order below) and deleted at exit. Settings pages
// and dialogs work on copies of the members and assign them back after OK; Save writes the stores
// (after OK of the system settings, before a configuration backup), and the destructor writes every
// member once more at exit.
//
// Reach it through GetAppProperties().
class CLumaxisProperties : public CVideoMeasureProperties
{
public:
    CLumaxisProperties();
    // Writes back the rendering mode read at start, then every member but the rendering settings.
    ~CLumaxisProperties() override;

    // Saves, in order, the system settings, the rendering settings, the reported units, the serial
    // export, the grain size, the bitplane names, the bitplane tools, then the colours and the bar-code
    // reader. Hardness, point counting and default folders are saved only at exit.
    void Save() override;

    // Asks for the administrator password when one is set: 1 granted, 0 refused (wrong password or
    // Cancel). Without a password it grants at once and shows nothing; it never shows a message of its
    // own. A password an older installation stored in the clear is stored as a hash once it was given.
    virtual int CheckAdminPassword();

    CSystemSettings m_SystemSettings;
    // The rendering mode the program uses; start-up sets it to 1 when the view must draw with GDI.
    CRenderingSettings m_RenderingSettings;
    // The rendering mode as read at start: written back at exit, so a fallback made for one run
    // does not stick.
    CRenderingSettings m_RenderingSettingsAtStart;
    CReportedUnitsSettings m_ReportedUnitsSettings;
    CExportToComSettings m_ExportToComSettings;
    CGrainSizeSettings m_GrainSizeSettings;
    CBitplaneSettings m_BitplaneSettings;
    CEditBitplaneToolsSettings m_EditBitplaneToolsSettings;
    CDefaultFoldersSettings m_DefaultFoldersSettings;
};

// The frame's camera commands (freeze and live, the camera's windows and filters) and the entry
// points of the system settings and of the settings backup.
#include "app/frame/Mainfrm.h"
#include "resources/CommandIds.h"

#include <QTimer>

#include "app/systemsettings/BackupRestoreSettingsPage.h"
#include "app/frame/DockingPanes.h"
#include "app/systemsettings/SystemSettingsSheet.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/VideoFormatDialog.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/VideoMeasureView.h"

namespace {

// The document's tool state of the object analysis; live video cannot keep it.
constexpr int kToolObjectAnalysis = 24;

} // namespace

CVideoMeasureView *CMainFrame::GetActiveVideoView() const
{
    return qobject_cast<CVideoMeasureView *>(GetActiveView());
}

CVideoInputUnit *CMainFrame::GetActiveViewInputDevice() const
{
    CVideoMeasureView *view = GetActiveVideoView();
    return view ? view->GetInputDevice() : nullptr;
}

void CMainFrame::SetupCameraCommands(platform::CommandMap &map)
{
    using platform::CommandUpdate;

    map.addCommand(ID_FREEZE_IMAGE, [this] { ToggleFreeze(); });
    map.addUpdate(ID_FREEZE_IMAGE, [this](CommandUpdate &update) {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        update.enabled = device != nullptr;
        update.checked = device && !device->IsLive();
    });

    map.addCommand(ID_CAMERA_SETTINGS, [this] {
        if (CVideoInputUnit *device = GetActiveViewInputDevice())
            device->ShowSettingsWindow(device->IsSettingsWindowVisible() ? 0 : 1, this);
    });
    map.addUpdate(ID_CAMERA_SETTINGS, [this](CommandUpdate &update) {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        update.enabled = device != nullptr;
        update.checked = device && device->IsSettingsWindowVisible();
    });

    // Video > Set video input format...: the camera's format dialog, then back to live video.
    map.addCommand(ID_VIDEO_INPUT_FORMAT, [this] {
        CExternalMachine *current = GetCurrentInputDevice();
        CVideoInputUnit *camera = current ? current->GetVideoInputUnit() : nullptr;
        if (!camera)
            return;
        ShowVideoFormatDialog(*camera, this);
        if (CVideoMeasureView *view = GetActiveVideoView())
            view->Freeze(0);
    });
    map.addUpdate(ID_VIDEO_INPUT_FORMAT,
                  [](CommandUpdate &update) { update.enabled = GetCurrentInputDevice() != nullptr; });

    map.addCommand(ID_CAMERA_HEALTH, [this] {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        if (device && device->HasHealthWindow())
            device->ShowHealthWindow(device->IsHealthWindowVisible() ? 0 : 1, this);
    });
    map.addUpdate(ID_CAMERA_HEALTH, [this](CommandUpdate &update) {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        update.enabled = device && device->HasHealthWindow();
        update.checked = update.enabled && device->IsHealthWindowVisible();
    });

    map.addCommand(ID_FOCUS_FILTER, [this] {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        if (device && device->SupportsFocusFilter())
            device->SetFocusFilter(device->IsFocusFilterOn() ? 0 : 1);
    });
    map.addUpdate(ID_FOCUS_FILTER, [this](CommandUpdate &update) {
        CVideoInputUnit *device = GetActiveViewInputDevice();
        update.enabled = device && device->SupportsFocusFilter() && device->IsLive();
        update.checked = device && device->SupportsFocusFilter() && device->IsFocusFilterOn();
    });

    map.addCommand(ID_SYSTEM_SETTINGS, [this] {
        CLumaxisProperties *properties = GetAppProperties();
        if (!properties)
            return;
        if (!properties->CheckAdminPassword()) {
            platform::Prompts::current().messageBox(IDS_WRONG_PASSWORD, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
            return;
        }
        ShowSystemSettings();
    });
    map.addUpdate(ID_SYSTEM_SETTINGS,
                  [this](CommandUpdate &update) { update.enabled = GetInputDeviceState() == DeviceStateIdle; });

    map.addCommand(ID_BACKUP_RESTORE_SETTINGS, [this] {
        // Run saves every setting first, so that a backup holds those of the running program.
        if (CLumaxisProperties *properties = GetAppProperties())
            CBackupRestoreSettingsPage::Run(*properties, this);
    });
}

void CMainFrame::ToggleFreeze()
{
    CExternalMachine *current = GetCurrentInputDevice();
    if (current && current->IsBusy())
        return;
    CVideoMeasureView *view = GetActiveVideoView();
    CVideoInputUnit *device = view ? view->GetInputDevice() : nullptr;
    if (!device)
        return;
    const bool live = device->IsLive() != 0;
    view->SetMagnifier(0);
    if (!live) {
        CMeasureDoc *document = GetActiveDocument();
        if (document && document->GetTool() == kToolObjectAnalysis)
            document->SetTool(0);
    }
    view->Freeze(live ? 1 : 0);
}

void CMainFrame::ShowSystemSettings()
{
    CLumaxisProperties *properties = GetAppProperties();
    if (!properties)
        return;
    platform::Prompts &prompts = platform::Prompts::current();
    // The sheet still opens: its changes then last until the program ends.
    if (!IsFileWritable(GetConfigFilePath()))
        prompts.messageBox(platform::formatString(IDS_CONFIG_NOT_WRITABLE, qUtf8Printable(GetCommonAppDataFolder())),
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);

    // The toolbars keep their places whatever the sheet changes.
    auto &profile = platform::ProfileStore::instance();
    profile.writeBinary(QStringLiteral("Lumaxis95Bars"), QStringLiteral("State"), saveState(panes::DockingPanes::LayoutVersion));
    profile.writeInt(QStringLiteral("INIT"), QStringLiteral("ToolbarsShowHelptext"), GetToolbarsShowHelptext());

    // OK takes the pages' settings back and saves the properties; Cancel writes nothing. The
    // connection test pauses while the sheet is open.
    if (m_connectionTest)
        m_connectionTest->stop();
    if (CSystemSettingsSheet::Run(*properties, this)) {
        SetRightsOnDatabase();
        // The steps' texts may read settings the sheet changed.
        if (CRoutineXTPFrameWnd *editor = GetRoutineEditor(); editor && editor->isVisible())
            editor->update();
        // The log mode chosen applies from now on, not only from the next start.
        CEventLogger &logger = CEventLogger::GetInstance();
        logger.SetBehaviour(properties->m_SystemSettings.m_nLogMode, logger.GetLogFilePath());
    }
    UpdateToolbars();
    RebuildMenus();
    // Removing the grid also has the document read the serial export setting the sheet may have changed.
    if (auto *view = dynamic_cast<CVideoMeasureView *>(GetActiveView()))
        view->RemoveGrid();
    if (profile.readInt(QStringLiteral("Database"), QStringLiteral("TestConnection"), 0) != 0)
        StartConnectionTest();
}

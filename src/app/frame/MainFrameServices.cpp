// The actions of the hot key (F11) and of the space bar, and routine files handed over by message.
#include "app/frame/Mainfrm.h"

#include "app/frame/DockingPanes.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "routine/editor/RoutineFileName.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/VideoMeasureView.h"

#include <QFileInfo>

namespace {

// Stores the view's image as a new image of the open case; the database shows its own
// failure. Nothing without an image.
void SaveViewImage(CVideoMeasureView &view, CDatabaseUI &database)
{
    const CImageInfo *image = view.GetImageForProcessing();
    if (!image || image->IsEmpty())
        return;
    database.SaveImage(*image, 0);
}

} // namespace

void CMainFrame::RunExternalSwitchAction(int action)
{
    switch (action) {
    case ActionFreezeAndSave: {
        platform::WaitCursor wait;
        CVideoMeasureView *view = GetActiveVideoView();
        CVideoInputUnit *device = view ? view->GetInputDevice() : nullptr;
        // Live video goes on asynchronously after the toggle, so the state before it says which way
        // the toggle went: only a freeze saves.
        const bool wasLive = device && device->IsLive();
        ToggleFreeze();
        if (view && (!device || (wasLive && !device->IsLive()))) {
            if (CDatabaseUI *database = GetDatabase())
                SaveViewImage(*view, *database);
            else
                platform::Prompts::current().messageBox(IDS_LOGIN_BEFORE_SWITCH_SAVE, platform::Prompts::Buttons::Ok,
                                                        platform::Prompts::Icon::Information);
        }
        setFocus();
        break;
    }
    case ActionToggleLive:
        ToggleFreeze();
        break;
    case ActionSaveCopyAndGoLive: {
        platform::WaitCursor wait;
        CVideoMeasureView *view = GetActiveVideoView();
        if (!view)
            break;
        CVideoInputUnit *device = view->GetInputDevice();
        if (device && device->IsLive())
            view->Freeze(1);
        if (CDatabaseUI *database = GetDatabase()) {
            SaveViewImage(*view, *database);
            setFocus();
        }
        view->Freeze(0);
        break;
    }
    case ActionRunOverFields: {
        platform::WaitCursor wait;
        CRoutineXTPFrameWnd *editor = GetRoutineEditor();
        if (!editor)
            break;
        if (editor->GetRoutineId().isEmpty())
            OpenScript();
        if (editor->GetRoutineId().isEmpty())
            break;
        if (!GetPanes().IsOpen(panes::RoutineEditor))
            GetPanes().Show(panes::RoutineEditor);
        platform::MessageHub::instance().post(editor->handle(), CRoutineXTPFrameWnd::MSG_COMMAND,
                                              ID_ROUTINE_RUN_MULTIFIELD);
        break;
    }
    default:
        break;
    }
}

qint64 CMainFrame::HandleSwitchMessage(const platform::Message &message, bool &handled)
{
    namespace msg = platform::messages;
    handled = true;
    const CLumaxisProperties *properties = GetAppProperties();
    switch (message.id) {
    case msg::RunHotKeyAction:
        RunExternalSwitchAction(properties ? properties->m_SystemSettings.m_nHotKeyAction : ActionToggleLive);
        return 0;
    case msg::RunSpaceBarAction:
        RunExternalSwitchAction(properties ? properties->m_SystemSettings.m_nSpaceBarAction : ActionToggleLive);
        return 0;
    case msg::OpenRoutineFile: {
        // Another program hands over a path: only an existing routine file is opened.
        const QString path = message.wParam.kind() == platform::MessageParam::Kind::Text ? message.wParam.toText() : QString();
        const QFileInfo file(path);
        if (path.isEmpty() || path.contains(QChar(u'\0')) || !IsRoutineFileName(path) || !file.isFile()) {
            LOG_EVENT(LogFailure, QStringLiteral("Refused to open '%1': no routine file").arg(path),
                      QStringLiteral("CMainFrame::OnOpenRoutineFile"));
            return 0;
        }
        // The other program learns whether the routine opened: a running editor, a cancelled save
        // question or an unreadable file leave the editor's routine as it was.
        return OpenRoutineFile(file.absoluteFilePath()) ? 1 : 0;
    }
    default:
        handled = false;
        return 0;
    }
}

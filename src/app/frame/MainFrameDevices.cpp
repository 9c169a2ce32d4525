// What the device sequencer needs of the main frame and its view, the device list's settings, the
// status-bar popups of the devices and the keys of the devices.
#include "app/frame/Mainfrm.h"
#include "resources/CommandIds.h"

#include "acquisition/DeviceCommands.h"
#include "acquisition/InputDeviceSequencer.h"
#include "acquisition/MultifocusXTPFrameWnd.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/InputDeviceListPropertiesPage.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/Units.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/VideoMeasureView.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

namespace {

// The information popup's bitmap.
constexpr int kInfoBitmap = 10015;

} // namespace

// ---- The view

platform::WindowHandle CMainFrame::GetDeviceListener() const
{
    return handle();
}

CMachineList *CMainFrame::GetDeviceList() const
{
    return GetMachineList();
}

// Does nothing without an active view, without a camera on it, or when the picture is already
// live, so it can be called freely to make sure the view is running.
void CMainFrame::GoLive()
{
    CVideoMeasureView *view = GetActiveVideoView();
    if (view && view->GetInputDevice() && !view->IsLive())
        view->Freeze(0);
}

void CMainFrame::DiscardOverlays()
{
    if (CVideoMeasureView *view = GetActiveVideoView())
        view->DiscardOverlays();
}

// update() queues a paint event and returns, so nothing is drawn yet when this method ends, and
// several calls in a row are merged into one repaint.
void CMainFrame::RedrawFrame()
{
    update();
    if (QWidget *view = GetActiveView())
        view->update();
}

// Freezes the view first and stops the camera's video second. Without a view or a camera on it,
// neither step is done.
void CMainFrame::FreezeAndStopVideo()
{
    CVideoMeasureView *view = GetActiveVideoView();
    CVideoInputUnit *camera = view ? view->GetInputDevice() : nullptr;
    if (!camera)
        return;
    view->Freeze(1);
    camera->StopVideo(0, nullptr);
}

void CMainFrame::SetViewCamera(CVideoInputUnit *camera)
{
    if (CVideoMeasureView *view = GetActiveVideoView())
        view->SetInputDevice(camera);
}

// The zoom goes in before the scroll position, so the position is the last thing set and applies
// to the new zoom.
void CMainFrame::SetViewZoomAndScroll(double zoom, int scrollX, int scrollY)
{
    if (CVideoMeasureView *view = GetActiveVideoView()) {
        view->SetZoom(zoom);
        view->SetScrollPosition(scrollX, scrollY, 1);
    }
}

void CMainFrame::ResetViewRegion()
{
    if (CVideoMeasureView *view = GetActiveVideoView())
        view->ResetROI(0);
}

// Null without an active video view, and whatever the view returns otherwise, so the result must
// be tested before use.
CImageInfo *CMainFrame::GetWorkingImage()
{
    CVideoMeasureView *view = GetActiveVideoView();
    return view ? view->GetImage() : nullptr;
}

void CMainFrame::SendImageToCompare()
{
    // The class name in front is needed: a plain SendImageToCompare() would find this method again
    // and call itself without end.
    CVideoMeasureFrameWnd::SendImageToCompare();
}

void CMainFrame::CancelTool()
{
    if (CMeasureDoc *document = GetActiveDocument())
        document->CancelTool();
}

void CMainFrame::DeleteLastMeasure()
{
    if (CMeasureDoc *document = GetActiveDocument())
        document->DeleteLastMeasure();
}

// ---- The frame

void CMainFrame::ShowInformation(const QString &text, int displayTimeMs)
{
    ShowInfoWindow(text, kInfoBitmap, displayTimeMs, this, services::IFrameServices::Centred,
                   services::IFrameServices::Centred);
}

int CMainFrame::UpdateToolbarsAndMenus()
{
    UpdateToolbars();
    return RebuildMenus();
}

// Without loaded settings the answer is false, so a missing properties object refuses the password
// instead of letting it pass.
bool CMainFrame::CheckAdminPassword()
{
    CLumaxisProperties *properties = GetAppProperties();
    return properties && properties->CheckAdminPassword();
}

void CMainFrame::FocusFrame()
{
    setFocus();
}

// ---- The stage patterns

int CMainFrame::GetPatternPositionCounter() const
{
    return m_sequencer->GetPositionIndex();
}

void CMainFrame::SetupStagePatterns(platform::CommandMap &map)
{
    // The field of view is worked out when the command runs, not here at registration, so it
    // follows a camera or calibration changed in between.
    map.addCommand(ID_EDIT_STAGE_PATTERNS, [this] { m_stagePatterns->EditStagePatterns(this, GetFieldOfView()); });
}

std::optional<services::FieldOfView> CMainFrame::GetFieldOfView() const
{
    // The stage steps under the camera, so its frames give the field; the view's image only without one.
    CImageInfo described;
    // A default QSize counts as empty. If neither a camera nor a filled view image is found below,
    // the test further down therefore ends with no result.
    QSize pixels;
    const CImageInfo *image = &described;
    CExternalMachine *device = GetCurrentInputDevice();
    if (CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr) {
        // With a camera present its description is final: if it has no usable calibration the
        // method gives no field, and the view's image is not tried instead.
        camera->DescribeImage(described);
        pixels = camera->GetFrameSize();
    } else if (CVideoMeasureView *view = GetActiveVideoView(); view && view->GetImage() && !view->GetImage()->IsEmpty()) {
        image = view->GetImage();
        pixels = QSize(image->GetWidth(), image->GetHeight());
    }
    const int unit = Units::GetUnitType(image->GetUnit());
    const double scale = image->GetScaleFactor();
    // The scale is a divisor below, so zero must not get through. Written as !(scale > 0.0), the
    // test also turns away a NaN, which scale <= 0.0 would let pass.
    if (unit == Units::Unknown || pixels.isEmpty() || !(scale > 0.0))
        return std::nullopt;
    // Pixels times the size of a pixel, divided by the scale, give the length in the image's own
    // unit: 1000 pixels of 0.01 at a scale of 2 make 1000 * 0.01 / 2 = 5.
    const double width = pixels.width() * image->GetPixelWidth() / scale;
    const double height = pixels.height() * image->GetPixelHeight() / scale;
    if (!Units::IsValidCalibration(width) || !Units::IsValidCalibration(height))
        return std::nullopt;
    services::FieldOfView field;
    // The numeric fields are converted to millimetres, while the text below keeps the image's own
    // unit, so the two can show different numbers for the same field.
    field.widthMm = Units::ConvertValue(width, unit, Units::Millimetre, 1);
    field.heightMm = Units::ConvertValue(height, unit, Units::Millimetre, 1);
    field.text = QString::asprintf("%.1lf x %.1lf %s", width, height, qUtf8Printable(image->GetUnit()));
    return field;
}

bool CMainFrame::IsMultifocusPaneOpen() const
{
    // m_parts is tested first because GetPanes() dereferences it without a test. Before the
    // frame's parts are made the answer is false.
    return m_parts && GetPanes().IsOpen(panes::Multifocus);
}

void CMainFrame::AddFrameToMultifocus()
{
    // The pane grabs the live frame (or takes the frozen image), stacks it and goes live again.
    if (CMultifocusXTPFrameWnd *multifocus = GetMultifocusFrame())
        multifocus->AddCurrentImage();
}

void CMainFrame::RunSpaceBarAction()
{
    platform::MessageHub::instance().send(handle(), platform::messages::RunSpaceBarAction);
}

// ---- The device list's settings

void CMainFrame::ShowInputDeviceSettings()
{
    platform::Prompts &prompts = platform::Prompts::current();
    if (!IsFileWritable(GetConfigFilePath())) {
        const QString text = platform::formatString(IDS_CONFIG_NOT_WRITABLE_CONTINUE, qUtf8Printable(GetCommonAppDataFolder()));
        // Anything but Yes leaves the method here, before the profile is written or the page
        // opened.
        if (prompts.messageBox(text, platform::Prompts::Buttons::YesNo, platform::Prompts::Icon::Warning)
            != platform::Prompts::Button::Yes)
            return;
    }
    // The toolbars keep their places whatever the page changes.
    auto &profile = platform::ProfileStore::instance();
    profile.writeBinary(QStringLiteral("Lumaxis95Bars"), QStringLiteral("State"), saveState(panes::DockingPanes::LayoutVersion));
    // UpdateToolbars() at the end reads this value back from the profile, so it has to be stored
    // before.
    profile.writeInt(QStringLiteral("INIT"), QStringLiteral("ToolbarsShowHelptext"), GetToolbarsShowHelptext());

    if (CMachineList *list = GetMachineList()) {
        CInputDeviceListPropertiesPage page(*list, this);
        // Save() runs only after the page was accepted. The warning appears when that save fails,
        // not when the page is cancelled.
        if (prompts.runDialog(page) == QDialog::Accepted && !list->Save())
            prompts.messageBox(IDS_FAILED_TO_SAVE_INPUT_DEVICES, platform::Prompts::Buttons::Ok,
                               platform::Prompts::Icon::Warning);
    }
    // Both run also after a cancelled page or without a device list.
    UpdateToolbars();
    RebuildMenus();
}

// ---- Status-bar popups

QMenu *CMainFrame::GetDevicePopup() const
{
    return m_devicePopup.data();
}

void CMainFrame::ShowDevicePopup(int paneId)
{
    // An empty list means the pane has no popup, and one that is already open is then left alone.
    const QList<CDeviceCommands::PopupItem> items = m_deviceCommands->PanePopup(paneId);
    if (items.isEmpty())
        return;
    // One popup at a time: the earlier one goes before its successor is made. Deleting a null
    // pointer does nothing, so the first call needs no test.
    delete m_devicePopup.data();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("DevicePopup%1").arg(paneId));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const CDeviceCommands::PopupItem &item : items) {
        QAction *action = menu->addAction(item.text);
        action->setData(item.id);
        if (!item.image.isNull()) {
            QIcon icon;
            icon.addPixmap(QPixmap::fromImage(item.image), QIcon::Normal, QIcon::Off);
            // An item without an image for the checked state uses its plain image for both states.
            icon.addPixmap(QPixmap::fromImage(item.checkedImage.isNull() ? item.image : item.checkedImage),
                           QIcon::Normal, QIcon::On);
            action->setIcon(icon);
        }
        // Only a checked item is made checkable, so the others show no check state at all.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        // The chosen item is an ordinary command of the menus.
        connect(action, &QAction::triggered, this, [this, id = item.id] { GetCommandRouter().execute(id); });
    }
    m_devicePopup = menu;

    // At the left edge of the pane, above the status bar.
    QPoint at = mapToGlobal(QPoint(0, height()));
    // Without a status bar the menu keeps the frame's lower left corner. With a bar but no such
    // pane it opens at the bar's left end.
    if (CLumaxisStatusBar *bar = GetStatusBar()) {
        const QLabel *pane = bar->GetIndicator(paneId);
        at = bar->mapToGlobal(QPoint(pane ? pane->geometry().left() : 0, 0));
    }
    // popup() takes the menu's top left corner, so its height is subtracted: with the bar's top at
    // y 1000 and a menu 120 high it opens at 880 and ends at the bar.
    menu->popup(at - QPoint(0, menu->sizeHint().height()));
}

// ---- Keys

void CMainFrame::keyPressEvent(QKeyEvent *event)
{
    // While the multifocus pane is open Space stacks the image and every other key is swallowed, so
    // nothing jogs or measures while a focus series is being taken (the device commands decide).
    if (m_deviceCommands->OnKeyDown(event->key(), event->modifiers(), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    CVideoMeasureFrameWnd::keyPressEvent(event);
}

// Unlike a key press, a release goes on to the base class whatever the device commands do with it.
void CMainFrame::keyReleaseEvent(QKeyEvent *event)
{
    m_deviceCommands->OnKeyUp(event->key(), event->modifiers(), event->isAutoRepeat());
    CVideoMeasureFrameWnd::keyReleaseEvent(event);
}

// A key released after another window became active is not reported to this one, so the motion it
// started is stopped as soon as the frame loses activation.
void CMainFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        m_sequencer->StopKeyMotion();
    CVideoMeasureFrameWnd::changeEvent(event);
}

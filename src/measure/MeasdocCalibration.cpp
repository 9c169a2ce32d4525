// Calibration: the flows that start the calibration line and the X/Y ratio tool, what their dialogs'
// OK and Cancel write into the image and the input device, and the mouse and painting of the tools.
#include "measure/Measdoc.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"
#include "measure/CalibrateDistance.h"
#include "measure/CalibrateXYRatio.h"
#include "measure/MeasureDocView.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "settings/LumaxisProperties.h"

#include <QWidget>

namespace {


using Prompts = platform::Prompts;

void showMessage(int stringId, Prompts::Icon icon)
{
    Prompts::current().messageBox(stringId, Prompts::Buttons::Ok, icon);
}

// The device returns the name through a reference argument; collecting it in a local string lets
// the callers pass the result straight into the constructor of the calibration line.
QString objectiveName(const CExternalMachine &device)
{
    QString name;
    device.GetObjectiveName(name, device.GetCurrentObjective());
    return name;
}

} // namespace

// Answers 0 without an image. With a machine list, the image's device name must equal the name of
// the active machine, and a list without an active machine also gives 0. Without a list, only an
// image that names no device counts as current.
int IMeasureDocView::IsImageFromCurrentDevice() const
{
    // The cast is there because this method is const while GetImage is called on a non-const view;
    // the image itself is only read.
    const CImageInfo *image = const_cast<IMeasureDocView *>(this)->GetImage();
    if (!image)
        return 0;
    if (CMachineList *list = GetMachineList()) {
        const CExternalMachine *machine = list->GetActiveMachine();
        return machine && image->GetDeviceName() == machine->GetName() ? 1 : 0;
    }
    return image->GetDeviceName().isEmpty() ? 1 : 0;
}

// ---- Commands

void CMeasureDoc::registerCalibrationCommands()
{
    // Reads m_pView at each update rather than once at registration, so the rule follows a view
    // that is set or removed later. Without a view both commands stay enabled.
    const auto enabledUnlessLive = [this](platform::CommandUpdate &update) {
        update.enabled = !(m_pView && m_pView->IsLive());
    };
    addCommand(ID_CALIBRATE_IMAGE, [this] { startImageCalibration(); });
    addUpdate(ID_CALIBRATE_IMAGE, enabledUnlessLive);
    addCommand(ID_XY_RATIO_IMAGE, [this] { startImageXYRatio(); });
    addUpdate(ID_XY_RATIO_IMAGE, enabledUnlessLive);
}

// ---- Starting

bool CMeasureDoc::calibrationAllowedHere(bool askAccount)
{
    // The question comes up only if the caller wants it and the setting is 0. Yes carries on, any
    // other answer stops the flow. Without properties there is no question.
    const CLumaxisProperties *properties = GetAppProperties();
    if (askAccount && properties && properties->m_SystemSettings.m_bSaveCalibrations == 0
        && Prompts::current().messageBox(IDS_ACCOUNT_CANNOT_SAVE, Prompts::Buttons::YesNo, Prompts::Icon::Question)
               != Prompts::Button::Yes)
        return false;
    // A device calibration measured on an image of another device would store a wrong value, so a
    // missing view is refused just like a foreign image.
    if (!m_pView || !m_pView->IsImageFromCurrentDevice()) {
        showMessage(IDS_IMAGE_FROM_OTHER_DEVICE, Prompts::Icon::Error);
        return false;
    }
    return true;
}

// Both tools go, whichever flow starts next, because drawCalibration paints each tool that exists
// and a leftover would show beside the new one.
void CMeasureDoc::dropCalibrationTools()
{
    m_pCalibrateDistance.reset();
    m_pCalibrateXYRatio.reset();
}

// Takes ownership of the finished line and switches the tool state. That state decides in
// AcceptCalibration where the measured value is written, so it has to match the flow that built
// the line.
void CMeasureDoc::makeCalibrateDistance(int toolState, std::unique_ptr<CCalibrateDistance> line)
{
    m_pCalibrateDistance = std::move(line);
    m_pCurrentMeasure = nullptr;
    SetTool(toolState);
    redrawNow();
}

// Calibrates the objective in place. Each failed check shows its message and returns before a line
// is made, so a line exists only where its result can be stored. The storing itself waits for
// AcceptCalibration, which recognises this flow by ToolMagnification.
void CMeasureDoc::StartMagnificationCalibration()
{
    freeze();
    CLumaxisProperties *properties = GetAppProperties();
    if (properties && !properties->CheckAdminPassword()) {
        showMessage(IDS_WRONG_PASSWORD, Prompts::Icon::Error);
        return;
    }
    // Comes after the password check, so a wrong password returns before the running tool is
    // cancelled and the measurements are cleared.
    CancelTool();
    ClearMeasurements();
    if (!calibrationAllowedHere(true))
        return;
    CExternalMachine *device = GetCurrentInputDevice();
    CImageInfo *current = image();
    // Without a device there is nothing to calibrate; the image cannot stem from it either.
    if (!device || !current) {
        showMessage(IDS_IMAGE_FROM_OTHER_DEVICE, Prompts::Icon::Error);
        return;
    }
    // AcceptCalibration multiplies the measured pixel size by this factor, so an unusable factor
    // would end up in the stored objective calibration.
    if (!Units::IsValidCalibration(device->GetCurrentZoomFactor())) {
        showMessage(IDS_UNCALIBRATED_OPTICAL_ZOOM, Prompts::Icon::Error);
        return;
    }
    // A device that reports no camera zoom steps passes whatever its factor is; one that has steps
    // must stand at exactly 1.0.
    if (device->GetCameraZoomCount() > 0 && device->GetCameraZoomFactor() != 1.0) {
        showMessage(IDS_UNCALIBRATED_CAMERA_ZOOM, Prompts::Icon::Error);
        return;
    }
    const int defaultZoom = device->GetDefaultZoomPosition();
    const QString defaultZoomText = device->GetZoomPositionName(defaultZoom);
    // The objective's value is the base from which the other zoom positions are derived, so it is
    // measured at the default position only.
    if (device->GetCurrentZoomPosition() != defaultZoom) {
        Prompts::current().messageBox(platform::formatString(IDS_ONLY_DEFAULT_ZOOM, qUtf8Printable(defaultZoomText)),
                                      Prompts::Buttons::Ok, Prompts::Icon::Information);
        return;
    }
    dropCalibrationTools();
    // Pixel size and unit come from the image here, whereas the optical zoom flow takes both from
    // the device.
    makeCalibrateDistance(ToolMagnification,
                          std::make_unique<CCalibrateDistance>(
                              m_pView, platform::loadString(IDS_TITLE_MAGNIFICATION), objectiveName(*device),
                              defaultZoomText, current->GetPixelSize(), current->GetScaleFactor(),
                              device->GetCurrentZoomFactor(), current->GetUnit(), 1));
}

// The counterpart of the magnification flow: it refuses the default position and needs an
// objective that is calibrated already, so the objective has to be calibrated first and the other
// zoom positions after it.
void CMeasureDoc::StartOpticalZoomCalibration()
{
    freeze();
    ClearMeasurements();
    if (!calibrationAllowedHere(true))
        return;
    CExternalMachine *device = GetCurrentInputDevice();
    CImageInfo *current = image();
    if (!device || !current) {
        showMessage(IDS_IMAGE_FROM_OTHER_DEVICE, Prompts::Icon::Error);
        return;
    }
    const int defaultZoom = device->GetDefaultZoomPosition();
    if (device->GetCurrentZoomPosition() == defaultZoom) {
        showMessage(IDS_DEFAULT_ZOOM_POSITION, Prompts::Icon::Information);
        return;
    }
    // A zoom factor is the objective's calibration over the one measured here; without the first,
    // the calibration would end as if done while storing nothing.
    if (!Units::IsValidCalibration(device->GetObjectiveInfo(device->GetCurrentObjective()).calibration)) {
        showMessage(IDS_UNCALIBRATED_OBJECTIVE, Prompts::Icon::Error);
        return;
    }
    dropCalibrationTools();
    makeCalibrateDistance(ToolOpticalZoom,
                          std::make_unique<CCalibrateDistance>(
                              m_pView, platform::loadString(IDS_TITLE_OPTICAL_ZOOM), objectiveName(*device),
                              device->GetZoomPositionName(defaultZoom), device->GetPixelSize(),
                              current->GetScaleFactor(), device->GetCurrentZoomFactor(),
                              device->GetCalibrationUnit(), 0));
}

// Uses a tool of its own instead of the calibration line. ToolXYRatioDevice makes AcceptXYRatio
// write the ratio to the device as well as to the image.
void CMeasureDoc::StartXYRatioCalibration()
{
    CLumaxisProperties *properties = GetAppProperties();
    if (properties && !properties->CheckAdminPassword()) {
        showMessage(IDS_WRONG_PASSWORD, Prompts::Icon::Error);
        return;
    }
    ClearMeasurements();
    freeze();
    if (!calibrationAllowedHere(true))
        return;
    dropCalibrationTools();
    m_pCalibrateXYRatio = std::make_unique<CCalibrateXYRatio>(m_pView);
    SetTool(ToolXYRatioDevice);
    m_pCurrentMeasure = nullptr;
    redrawNow();
}

// Changes the image alone, so it needs neither the password nor the device checks of the other
// flows. It passes 1.0 as the zoom factor, as no optics are involved.
void CMeasureDoc::startImageCalibration()
{
    ClearMeasurements();
    CImageInfo *current = image();
    if (!current)
        return;
    const QString magnification = current->GetMagnification();
    // "N/A" is the image's mark for a magnification it does not know; the dialog then shows the
    // text for unknown instead of a formatted number.
    const QString magnificationText =
        magnification != QStringLiteral("N/A")
            ? platform::formatString(IDS_IMAGE_MAGNIFICATION, qUtf8Printable(magnification))
            : platform::loadString(IDS_UNKNOWN);
    dropCalibrationTools();
    makeCalibrateDistance(ToolCalibrateImage,
                          std::make_unique<CCalibrateDistance>(
                              m_pView, platform::loadString(IDS_TITLE_IMAGE), magnificationText,
                              platform::loadString(IDS_NOT_AVAILABLE), current->GetPixelSize(),
                              current->GetScaleFactor(), 1.0, current->GetUnit(), 1));
}

// Shares the ratio tool with the device flow; only the state ToolXYRatioImage keeps AcceptXYRatio
// from touching the device.
void CMeasureDoc::startImageXYRatio()
{
    ClearMeasurements();
    freeze();
    dropCalibrationTools();
    m_pCalibrateXYRatio = std::make_unique<CCalibrateXYRatio>(m_pView);
    SetTool(ToolXYRatioImage);
    m_pCurrentMeasure = nullptr;
    redrawNow();
}

// ---- Ending

void CMeasureDoc::saveDeviceList()
{
    // Without a list there is nothing to save and no message. A failed save only warns: the new
    // values stay set in memory.
    CMachineList *list = GetMachineList();
    if (list && !list->Save())
        showMessage(IDS_FAILED_TO_SAVE_INPUT_DEVICES, Prompts::Icon::Warning);
}

void CMeasureDoc::AcceptCalibration()
{
    CCalibrateDistance *line = m_pCalibrateDistance.get();
    // The dialog lets no unusable length through; a late message without a line does nothing.
    if (!line || !line->HasValidCalibration() || !Units::IsPhysicalPixelSize(line->GetUnitsPerPixel(), line->GetUnit()))
        return;
    // Both values are copied out here because the line that holds them is destroyed further down.
    const double unitsPerPixel = line->GetUnitsPerPixel();
    const QString unit = line->GetUnit();
    CImageInfo *current = image();
    CExternalMachine *device = GetCurrentInputDevice();
    // Only the device flows change what the device list holds; the image flow saves nothing.
    bool deviceChanged = false;
    switch (m_nTool) {
    case ToolMagnification:
        if (current) {
            current->SetPixelSize(unitsPerPixel);
            current->SetUnit(unit);
        }
        // The measured size holds for the current zoom, so it is multiplied by the zoom factor to
        // get the objective's own value: 0.5 units per pixel at factor 2.0 stores 1.0.
        if (device)
            deviceChanged = device->StoreObjectiveCalibration(unitsPerPixel * device->GetCurrentZoomFactor(), unit);
        break;
    case ToolCalibrateImage:
        if (current) {
            // Of the three cases only this one gives the image a new ID.
            current->CreateUniqueImageID();
            current->SetPixelSize(unitsPerPixel);
            current->SetUnit(unit);
        }
        break;
    case ToolOpticalZoom:
        if (current) {
            current->SetPixelSize(unitsPerPixel);
            current->SetUnit(unit);
        }
        // The factor belongs to the zoom position being calibrated, the one in place: the flow never
        // runs at the default position, whose factor all objective calibrations rest on.
        if (device) {
            // The inverse of the step for the objective: with an objective calibration of 1.0 and
            // 0.25 units per pixel measured here, the stored factor is 1.0 / 0.25 = 4.0.
            const double objective = device->GetObjectiveInfo(device->GetCurrentObjective()).calibration;
            if (Units::IsValidCalibration(objective))
                deviceChanged = device->StoreZoomCalibration(device->GetCurrentZoomPosition(), objective / unitsPerPixel);
        }
        break;
    default:
        break;
    }
    if (deviceChanged)
        saveDeviceList();
    // The state goes idle only now, because the switch above still needed it to tell the flows
    // apart.
    SetTool(ToolIdle);
    m_pCalibrateDistance.reset();
    // Sent after the pixel size and unit are set, so the comparison gets the image with its new
    // calibration.
    if (services::IImageFrameServices *imageFrame = frame())
        imageFrame->SendImageToCompare();
    redrawNow();
}

// Nothing needs undoing on Cancel, since image and device are written only by AcceptCalibration.
void CMeasureDoc::AbortCalibration()
{
    SetTool(ToolIdle);
    m_pCalibrateDistance.reset();
    redrawNow();
}

void CMeasureDoc::AcceptXYRatio()
{
    CCalibrateXYRatio *tool = m_pCalibrateXYRatio.get();
    if (!tool || !Units::IsValidCalibration(tool->GetRatio()))
        return;
    const double ratio = tool->GetRatio();
    // The image-only flow changes no device value, so it saves no device list either.
    bool deviceChanged = false;
    // The device takes the ratio only in the device flow, while the image takes it in both flows.
    if (m_nTool == ToolXYRatioDevice)
        if (CExternalMachine *device = GetCurrentInputDevice())
            deviceChanged = device->StoreXYRatio(ratio);
    if (m_nTool == ToolXYRatioDevice || m_nTool == ToolXYRatioImage) {
        if (CImageInfo *current = image())
            current->SetXYRatio(ratio);
        SetTool(ToolIdle);
    }
    // The tool goes in any state, so its dialog never stays open without effect.
    m_pCalibrateXYRatio.reset();
    if (deviceChanged)
        saveDeviceList();
    ClearMeasurements();
    redrawNow();
}

void CMeasureDoc::AbortXYRatio()
{
    m_pCalibrateXYRatio.reset();
    SetTool(ToolIdle);
    ClearMeasurements();
    redrawNow();
}

// Returns true for the four calibration messages, even when no document is active to act on them,
// and false for any other message so that the caller can try it elsewhere.
bool CMeasureDoc::HandleCalibrationMessage(platform::MessageId id)
{
    using namespace platform::messages;
    const auto registered = [](const char *name) {
        return platform::MessageHub::instance().registerMessage(QString::fromLatin1(name));
    };
    // The IDs are assigned at run time by name; static locals register each name once, on the
    // first call, and keep the ID for later messages.
    static const platform::MessageId accepted = registered(imageView::CalibrationAccepted);
    static const platform::MessageId aborted = registered(imageView::CalibrationAborted);
    static const platform::MessageId xyAccepted = registered(imageView::XYCalibrationAccepted);
    static const platform::MessageId xyAborted = registered(imageView::XYCalibrationAborted);
    if (id != accepted && id != aborted && id != xyAccepted && id != xyAborted)
        return false;
    CMeasureDoc *document = GetActiveMeasureDoc();
    if (!document)
        return true;
    if (id == accepted)
        document->AcceptCalibration();
    else if (id == aborted)
        document->AbortCalibration();
    else if (id == xyAccepted)
        document->AcceptXYRatio();
    else
        document->AbortXYRatio();
    return true;
}

// ---- Mouse and painting

void CMeasureDoc::calibrationLButtonDown(unsigned flags, const QPoint &point, QWidget *window)
{
    // The point is passed on as it came from the window, with zoom and scroll origin beside it, so
    // the tool has all it needs to find the place in the image.
    const double z = zoom();
    const QPoint origin = scrollOrigin();
    if (m_nTool == ToolXYRatioDevice || m_nTool == ToolXYRatioImage) {
        if (m_pCalibrateXYRatio)
            m_pCalibrateXYRatio->DoLButtonDown(flags, point, window, z, origin.x(), origin.y());
    } else if (m_pCalibrateDistance) {
        m_pCalibrateDistance->OnLButtonDown(flags, point, window, z, origin.x(), origin.y());
    }
}

bool CMeasureDoc::calibrationMouseMove(unsigned flags, const QPoint &point, QWidget *window)
{
    // This test relies on the numeric order of the tool states: the calibration states lie between
    // these two bounds, and a state inserted between them would be handled here too.
    if (m_nTool < ToolXYRatioDevice || m_nTool > ToolCalibrationOther)
        return false;
    const double z = zoom();
    const QPoint origin = scrollOrigin();
    // True is returned only if a tool exists and reports that it used the move.
    if (m_nTool == ToolXYRatioDevice || m_nTool == ToolXYRatioImage)
        return m_pCalibrateXYRatio
               && m_pCalibrateXYRatio->DoMouseMove(flags, point, window, z, origin.x(), origin.y()) != 0;
    return m_pCalibrateDistance
           && m_pCalibrateDistance->DoMouseMove(flags, point, window, z, origin.x(), origin.y()) != 0;
}

void CMeasureDoc::calibrationLButtonUp(unsigned flags, const QPoint &point, QWidget *window)
{
    if (m_nTool < ToolXYRatioDevice || m_nTool > ToolCalibrationOther)
        return;
    const double z = zoom();
    const QPoint origin = scrollOrigin();
    if (m_nTool == ToolXYRatioDevice || m_nTool == ToolXYRatioImage) {
        if (m_pCalibrateXYRatio)
            m_pCalibrateXYRatio->DoLButtonUp(flags, point, window, z, origin.x(), origin.y());
    } else if (m_pCalibrateDistance) {
        m_pCalibrateDistance->DoLButtonUp(flags, point, window, z, origin.x(), origin.y());
    }
}

// Goes by which tool exists and not by the tool state. Scroll position and zoom come from the
// caller, so the tool is painted with the same placement as the rest of that paint.
void CMeasureDoc::drawCalibration(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom,
                                  bool accelerated)
{
    if (m_pCalibrateDistance) {
        if (accelerated)
            m_pCalibrateDistance->DoPaintDD(painter, window, true, scrollX, scrollY, zoom);
        else
            m_pCalibrateDistance->Draw(painter, scrollX, scrollY, zoom);
    }
    if (m_pCalibrateXYRatio) {
        if (accelerated)
            m_pCalibrateXYRatio->DoPaintDD(painter, window, true, scrollX, scrollY, zoom);
        else
            m_pCalibrateXYRatio->Draw(painter, scrollX, scrollY, zoom);
    }
}

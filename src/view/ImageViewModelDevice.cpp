// The input device: live video, freezing, image loading and what a new image resets.
#include "view/ImageViewModel.h"

#include "libs/annotations/RulerProperties.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/util/EventLogger.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"
#include "view/PaintTool.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <opencv2/core.hpp>

#include <iterator>
#include <new>

namespace {

// The power settings the view listens to.
const QUuid kMonitorPowerOn(QStringLiteral("{02731015-4510-4526-99E6-E5A17EBD1AEA}"));
// A change of this setting is only logged. Unlike the monitor setting, it alters neither the
// device nor the view.
const QUuid kPowerSavingStatus(QStringLiteral("{E00958C0-C213-4ACE-AC77-FECCED2EEEA5}"));
// This is PBT_POWERSETTINGCHANGE, the one event for which OnPowerMsgRcvd looks at the setting and
// its data. It lies far above the low event numbers that index the name table there.
constexpr unsigned kPowerSettingChange = 0x8013;

// The machine of the device list whose camera the unit is; -1 when none.
int machineIndexOf(const CMachineList &list, const CVideoInputUnit *device)
{
    for (int index = 0; index < list.GetNrOfMachines(); ++index) {
        // A slot of the list may hold no machine, so the pointer is tested before the units are
        // compared. The first match wins.
        if (CExternalMachine *machine = list.GetMachine(index); machine && machine->GetVideoInputUnit() == device)
            return index;
    }
    return -1;
}

} // namespace

// The unit is looked up afresh on each call. With a machine list the active machine decides, and
// no active machine means null; m_ownDevice counts only when there is no list. Although const, the
// call also moves the signal link to the unit it finds, so a change of machine takes effect with
// the next query.
CVideoInputUnit *ImageViewModel::GetInputDevice() const
{
    CVideoInputUnit *device = m_ownDevice;
    if (CMachineList *list = GetMachineList()) {
        CExternalMachine *machine = list->GetActiveMachine();
        device = machine ? machine->GetVideoInputUnit() : nullptr;
    }
    linkDevice(device);
    return device;
}

void ImageViewModel::linkDevice(CVideoInputUnit *device) const
{
    // GetInputDevice comes through here on every query, so an unchanged unit must return at once.
    // Connecting again would repaint the view several times for one frame.
    if (m_linkedDevice == device)
        return;
    // The link is bookkeeping behind a const getter. The cast is needed because the frame handler
    // calls Repaint on the view.
    auto *self = const_cast<ImageViewModel *>(this);
    if (m_linkedDevice) {
        // The old unit is released before the pointer moves on, or its frames would go on
        // repainting this view. ForgetWindow gets the same m_deviceLink key under which SetShownBy
        // reported the view.
        QObject::disconnect(m_linkedDevice, nullptr, &self->m_deviceLink, nullptr);
        m_linkedDevice->ForgetWindow(&m_deviceLink);
    }
    m_linkedDevice = device;
    if (device) {
        // Every live frame is painted as it arrives.
        QObject::connect(device, &CVideoInputUnit::liveFrameDelivered, &self->m_deviceLink,
                         [self] { self->Repaint(QRect(), false); });
        // ReportShown stores 0 or 1, so a negative value means that nothing has been reported yet.
        // A unit that becomes current later learns the last reported state here, because
        // ReportShown told only the unit of its own time.
        if (m_shownReported >= 0)
            device->SetShownBy(&m_deviceLink, m_shownReported != 0);
    }
}

void ImageViewModel::ReportShown(bool shown)
{
    // The state is stored before the device is looked up, because GetInputDevice may link a new
    // unit and linkDevice hands it the stored value. Such a unit is then told the same state
    // twice.
    m_shownReported = shown ? 1 : 0;
    if (CVideoInputUnit *device = GetInputDevice())
        device->SetShownBy(&m_deviceLink, shown);
}

void ImageViewModel::SetInputDevice(CVideoInputUnit *device)
{
    if (CMachineList *list = GetMachineList()) {
        // With a list, a unit is chosen by activating the machine that owns it. If no machine owns
        // it, the index is -1 and the active machine stays as it was.
        const int index = machineIndexOf(*list, device);
        bool changed = false;
        if (index >= 0)
            list->SetActiveMachine(index, changed);
        m_ownDevice = nullptr;
    } else {
        m_ownDevice = device;
    }
    // Called for its side effect: the view is linked to the new unit now, so its live frames are
    // painted without waiting for another query.
    GetInputDevice();
}

void ImageViewModel::FillImageInfoFromDevice(CImageInfo *image)
{
    // Without a machine list the image is left as it is, even when m_ownDevice is set. In that
    // mode IsImageFromCurrentDevice takes an empty device name as the match.
    if (!image || !GetMachineList())
        return;
    if (CVideoInputUnit *device = GetInputDevice())
        device->DescribeImage(*image);
}

int ImageViewModel::IsLive() const
{
    CVideoInputUnit *device = GetInputDevice();
    return device && device->IsLive() ? 1 : 0;
}

int ImageViewModel::IsFrozen() const
{
    CVideoInputUnit *device = GetInputDevice();
    // A view without a device counts as frozen. IsLive and IsFrozen are therefore exact opposites,
    // and GetImageRect falls back on the stored image when there is no device.
    return !device || !device->IsLive() ? 1 : 0;
}

int ImageViewModel::IsImageFromCurrentDevice() const
{
    if (!m_image)
        return 0;
    if (CMachineList *list = GetMachineList()) {
        CExternalMachine *machine = list->GetActiveMachine();
        // The image is matched to the machine by name. With a list but no active machine the
        // answer is 0.
        return machine && m_image->GetDeviceName() == machine->GetName() ? 1 : 0;
    }
    return m_image->GetDeviceName().isEmpty() ? 1 : 0;
}

QRect ImageViewModel::GetImageRect() const
{
    // A frozen view is measured by its stored image, a live one by the device's frame, and the two
    // can differ. With a loaded 640 by 480 image and a 1920 by 1080 device the result is 640 by
    // 480, and 1920 by 1080 once the video runs.
    if (IsFrozen()) {
        if (!m_image || m_image->IsEmpty())
            return QRect();
        return QRect(0, 0, m_image->GetWidth(), m_image->GetHeight());
    }
    CVideoInputUnit *device = GetInputDevice();
    return device ? QRect(QPoint(0, 0), device->GetFrameSize()) : QRect();
}

int ImageViewModel::IsDeviceDrawingImage() const
{
    CVideoInputUnit *device = GetInputDevice();
    return device ? device->IsDrawingImage() : 0;
}

int ImageViewModel::IsDeviceDrawingBackground() const
{
    CVideoInputUnit *device = GetInputDevice();
    return device ? device->IsDrawingBackground() : 0;
}

// Works in both directions: a nonzero grab stops the video and takes a frame as the working image,
// zero starts the video. It returns 0 only when there is no device or it is not available, so 1
// does not prove that a new image came.
int ImageViewModel::Freeze(int grab, int grabOption)
{
    CVideoInputUnit *device = GetInputDevice();
    if (!device || !device->IsAvailable())
        return 0;

    if (grab) {
        CImageInfo image;
        device->Grab(CVideoInputUnit::GrabFreeze, &image, grabOption, 1);
        // An empty result leaves the working image in place and uses up no picture number.
        if (!image.IsEmpty()) {
            // The counter goes up before the title is made: from 4 it becomes 5 and the picture is
            // called IMG_5. Being a static of CImageInfo, it is shared by all views.
            ++CImageInfo::m_nImageCounter;
            // The device describes the image first, so the dates and the title set below have the
            // last word over anything it filled in.
            FillImageInfoFromDevice(&image);
            const QDateTime now = QDateTime::currentDateTime();
            image.SetPictureTaken(now);
            image.SetPictureDigitilized(now);
            image.UpdateLastChanged();
            image.SetTitle(QString::asprintf("IMG_%ld", CImageInfo::m_nImageCounter));
            // The local image is moved away here and must not be read afterwards; later steps use
            // m_image.
            takeImage(std::move(image), 1, 1);
        }
        // The scale bar is placed (and burnt in) whether or not a frame came.
        ApplyScaleBarSettings(*m_image);
        return 1;
    }

    device->Grab(CVideoInputUnit::GrabStartLive, nullptr, 0, 1);
    ImageViewDocument *doc = document();
    // Measurements were made on the still picture and would not fit the moving one.
    if (doc && doc->GetMeasureCount() > 0)
        doc->RemoveMeasures(0);
    UpdateOverview();
    // Only the widths are compared. A still image 1280 wide with a frame 1280 wide takes over the
    // device's zoom and scroll position; a loaded image 800 wide, or no image at all, is fitted to
    // the window instead.
    if (m_image && m_image->GetWidth() == device->GetFrameSize().width()) {
        double zoom = 1.0;
        int x = 0;
        int y = 0;
        device->GetDisplayZoom(zoom, x, y);
        SetZoom(zoom);
        SetScrollPosition(x, y, 1);
    } else {
        OnZoomToFit();
    }
    return 1;
}

void ImageViewModel::ApplyScaleBarSettings(const CImageInfo &grabbed)
{
    CRulerProperties ruler;
    // The ruler properties are read for the magnification of this image, so automatic placement
    // and its anchor may differ from one objective to another.
    ruler.LoadProperties(QStringLiteral("Ruler"), grabbed.GetMagnification());
    ImageViewDocument *doc = document();
    if (ruler.m_bAutoPlacement && doc)
        doc->PlaceScaleBar(ruler.m_nAnchor);
}

void ImageViewModel::OnLive()
{
    // The present state is the argument, which makes this a toggle: a live device gives a grab of
    // 1 and freezes, a frozen one gives 0 and starts the video.
    if (CVideoInputUnit *device = GetInputDevice())
        Freeze(device->IsLive());
}

int ImageViewModel::LoadImageFile(const QString &path)
{
    platform::WaitCursor wait;
    // Video has to stop before a file is shown, because a live view takes its rectangle from the
    // device and not from m_image.
    Freeze(1, 0);
    // The file is read first: one that cannot be loaded leaves the image and its measurements.
    CImageInfo loaded;
    if (!loaded.LoadImage(path))
        return 0;
    if (ImageViewDocument *doc = document()) {
        // A measurement still being drawn is ended first, so that none is in progress when they
        // are removed.
        doc->EndCurrentMeasure();
        doc->RemoveMeasures(0);
    }
    // Settings are looked up by magnification, as in ApplyScaleBarSettings, so an image without
    // one gets a non-empty key.
    if (loaded.GetMagnification().isEmpty())
        loaded.SetMagnification(QStringLiteral("N/A"));
    takeImage(std::move(loaded), 1, 1);
    OnZoomToFit();
    // Both dimensions must agree: planes of 1024 by 768 under an image of 1024 by 1024 are
    // refitted although the widths match.
    if (m_bitplanes
        && (m_bitplanes->GetWidth() != m_image->GetWidth() || m_bitplanes->GetHeight() != m_image->GetHeight()))
        FitBitplanesToImage();
    dropPaintTool();
    // This comes last, when the image's ID and change stamp are settled, so that a file just
    // loaded does not count as unsaved.
    MarkImageKept();
    return 1;
}

bool ImageViewModel::HasUnsavedImage() const
{
    if (!m_image || m_image->IsEmpty() || IsLive())
        return false;
    // An image is unsaved when its ID or its change stamp differs from the pair noted by
    // MarkImageKept. A new picture changes the first, an edit the second, so an editing step must
    // call UpdateLastChanged to be noticed here.
    return m_image->GetImageID() != m_keptImageId || m_image->GetLastChanged() != m_keptImageStamp;
}

void ImageViewModel::MarkImageKept()
{
    if (!m_image)
        return;
    m_keptImageId = m_image->GetImageID();
    m_keptImageStamp = m_image->GetLastChanged();
}

void ImageViewModel::ResetForNewImage()
{
    dropPaintTool();
    if (ImageViewDocument *doc = document()) {
        if (doc->GetMeasureCount() > 0)
            doc->RemoveMeasures(0);
        doc->ResetLabelCounters();
    }
    ResetROI(0);
    // The old region's outline must not stay on screen until something else repaints.
    Repaint(QRect(), false);
    // The comparison window measures in the calibration of the image in the view.
    if (auto *frame = services::MainFrameAs<services::IImageFrameServices>())
        frame->SendImageToCompare();
}

void ImageViewModel::DiscardOverlays()
{
    // The selection refers to one of the annotations, so it is cleared before they go and never
    // points at a removed one.
    m_selectedAnnotation = nullptr;
    if (m_image && m_image->GetAnnotationCount() > 0)
        RemoveAllAnnotations(0);
    ImageViewDocument *doc = document();
    if (doc && doc->GetMeasureCount() > 0)
        doc->ClearMeasurements();
}

void ImageViewModel::NextObjective()
{
    CVideoInputUnit *device = GetInputDevice();
    if (!device)
        return;
    const int index = device->GetObjectiveIndex();
    // With four objectives, index 2 moves on to 3, while index 3 only shows the message and keeps
    // the overlays. Overlays are dropped before the switch because they were placed at the old
    // magnification.
    if (index < device->GetObjectiveCount() - 1) {
        DiscardOverlays();
        device->SelectObjective(index + 1);
    } else {
        ShowInfoPopup(platform::loadString(IDS_HIGHEST_MAGNIFICATION));
    }
}

void ImageViewModel::PreviousObjective()
{
    CVideoInputUnit *device = GetInputDevice();
    if (!device)
        return;
    const int index = device->GetObjectiveIndex();
    // Index 0 is the lower end: nothing is discarded and only the message appears.
    if (index > 0) {
        DiscardOverlays();
        device->SelectObjective(index - 1);
    } else {
        ShowInfoPopup(platform::loadString(IDS_LOWEST_MAGNIFICATION));
    }
}

QString ImageViewModel::GetImageCaption() const
{
    // Later sources override earlier ones: the device name serves only an image without a title,
    // and a live machine replaces either text.
    QString caption;
    if (m_image) {
        const QString title = m_image->GetTitle();
        if (title.isEmpty() && !m_image->GetDeviceName().isEmpty()) {
            caption = platform::formatString(IDS_CAPTURED_FROM, qUtf8Printable(m_image->GetDeviceName()));
        } else if (!title.isEmpty()) {
            // Only trailing white space is cut. A title made of blanks alone gives an empty
            // caption and does not fall back on the device name.
            qsizetype end = title.size();
            while (end > 0 && title.at(end - 1).isSpace())
                --end;
            caption = title.left(end);
        }
    }
    if (CMachineList *list = GetMachineList()) {
        CExternalMachine *machine = list->GetActiveMachine();
        CVideoInputUnit *device = machine ? machine->GetVideoInputUnit() : nullptr;
        if (device && device->IsLive())
            caption = platform::formatString(IDS_LIVE_FROM, qUtf8Printable(machine->GetName()));
    }
    return caption;
}

void ImageViewModel::OnClearOverlays()
{
    ImageViewDocument *doc = document();
    const int annotations = m_image ? m_image->GetAnnotationCount() : 0;
    const int measurements = doc ? doc->GetMeasureCount() : 0;
    using platform::Prompts;
    Prompts &prompts = Prompts::current();
    const auto yes = [&](int stringId) {
        return prompts.messageBox(stringId, Prompts::Buttons::YesNo, Prompts::Icon::Question) == Prompts::Button::Yes;
    };
    // The counts choose the question: 3 annotations and no measurements ask about annotations, 3
    // and 2 ask once for both, 0 and 2 ask about measurements. With nothing to clear no question
    // appears.
    if (annotations > 0 && measurements == 0) {
        if (yes(IDS_DELETE_ALL_ANNOTATIONS))
            RemoveAllAnnotations(1);
    } else if (annotations > 0) {
        if (yes(IDS_CLEAR_ANNOTATIONS_AND_MEASUREMENTS)) {
            RemoveAllAnnotations(1);
            // A measurement count other than zero can only have come from a document, so doc needs
            // no second test here.
            doc->ClearMeasurements();
        }
    } else if (measurements > 0) {
        if (yes(IDS_CLEAR_MEASUREMENTS))
            doc->ClearMeasurements();
    }
}

// ---- Power notifications

int ImageViewModel::OnPowerMsgRcvd(unsigned event, const QUuid &setting, unsigned data)
{
    // The event number is the index, so the order of the names matters: event 4 is logged as
    // PBT_APMSUSPEND. These events are logged and otherwise ignored.
    static const char *const kEvents[] = {
        "PBT_APMQUERYSUSPEND",   "PBT_APMQUERYSTANDBY",  "PBT_APMQUERYSUSPENDFAILED", "PBT_APMQUERYSTANDBYFAILED",
        "PBT_APMSUSPEND",        "PBT_APMSTANDBY",       "PBT_APMRESUMECRITICAL",     "PBT_APMRESUMESUSPEND",
        "PBT_APMRESUMESTANDBY",  "PBT_APMBATTERYLOW",    "PBT_APMPOWERSTATUSCHANGE",  "PBT_APMOEMEVENT"};
    const QString method = QStringLiteral("CLumaxisView::OnPowerMsgRcvd");
    const auto log = [&](const QString &text) { LOG_EVENT(4, text, method); };

    if (event < std::size(kEvents)) {
        log(QString::fromLatin1(kEvents[event]) + QStringLiteral("  received\n"));
        return 0;
    }
    if (event != kPowerSettingChange) {
        log(QString::asprintf("Unknown OnPowerMsgRcvd received (with wParam = %u)", event));
        return 0;
    }
    if (setting == kMonitorPowerOn) {
        log(QStringLiteral("PBT_POWERSETTINGCHANGE::GUID_MONITOR_POWER_ON (or OFF)  received"));
        CMachineList *list = GetMachineList();
        if (data == 0) {
            log(QStringLiteral("MonitorPower Off"));
            // The order matters: the machine's number is saved and the video stopped before
            // Deselect, since with no active machine GetInputDevice would return null.
            if (CVideoInputUnit *device = GetInputDevice()) {
                if (list)
                    m_savedMachine = list->GetActiveMachineNr();
                // Stopping the video keeps the working image as it is.
                if (device->IsLive())
                    device->Grab(CVideoInputUnit::GrabFreeze, nullptr, 0, 1);
                Repaint(QRect(), true);
                if (list)
                    list->Deselect();
            }
        } else if (data == 1) {
            log(QStringLiteral("MonitorPower On"));
            // The machine is selected again before Freeze(0), which starts the video of whichever
            // device is then current.
            if (list && m_savedMachine >= 0) {
                bool changed = false;
                list->SetActiveMachine(m_savedMachine, changed);
            }
            Freeze(0);
        }
    } else if (setting == kPowerSavingStatus) {
        log(QStringLiteral("PBT_POWERSETTINGCHANGE::GUID_POWER_SAVING_STATUS received"));
        log(data == 0 ? QStringLiteral("Battery saver is Off") : QStringLiteral("Battery saver is On"));
    } else {
        log(QStringLiteral("Another PBT_POWERSETTINGCHANGE received"));
        log(QString::asprintf("Other Power setting GUID = %s   Data = %u",
                              qUtf8Printable(setting.toString(QUuid::WithBraces).toUpper()), data));
    }
    return 0;
}

// The view's commands with their update rules, and the registered messages it answers.
#include "view/ImageViewModel.h"

#include "libs/devices/VideoInputUnit.h"
#include "libs/measures/MeasurementROI.h"
#include "measure/Measdoc.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"

#include <QFileInfo>

namespace {

// The preview window's offsets beside the dialog, and the preview's size.
constexpr int kPreviewOffsetX = 10;
// Both preview handlers use the same offsets for placing the window and for cutting out the block,
// so the picture matches the spot the window covers. Changing them in one place only would break
// that.
constexpr int kPreviewOffsetY = 30;
constexpr int kPreviewWidth = 180;
constexpr int kPreviewHeight = 120;

} // namespace

// Fills the command table. Each handler captures the view and reads its state when called, so an
// update rule reflects the current tool, image and device and not those at the time of building. A
// command without a rule here has no state of its own to report.
void ImageViewModel::buildCommands()
{
    using platform::CommandUpdate;
    m_commands.addCommand(ID_ZOOM_IN, [this] { OnZoomIn(); });
    m_commands.addCommand(ID_ZOOM_OUT, [this] { OnZoomOut(); });
    m_commands.addCommand(ID_ZOOM_TO_FIT, [this] { OnZoomToFit(); });
    m_commands.addCommand(ID_RESTORE_ZOOM, [this] { OnRestoreZoom(); });
    m_commands.addCommand(ID_PAN_IMAGE, [this] { OnPan(); });
    m_commands.addUpdate(ID_PAN_IMAGE, [this](CommandUpdate &update) { update.checked = tool() == ToolPan; });
    m_commands.addCommand(ID_MAGNIFIER, [this] { OnMagnifier(); });
    // The magnifier flag alone does not check the button: in a rendering mode other than 0 it
    // shows unchecked even with the flag set.
    m_commands.addUpdate(ID_MAGNIFIER,
                         [this](CommandUpdate &update) { update.checked = m_renderingMode == 0 && m_magnifier; });
    m_commands.addCommand(ID_FULL_SCREEN, [this] { OnFullScreen(); });

    m_commands.addCommand(ID_DRAW_ROI, [this] { OnDrawROI(); });
    m_commands.addCommand(ID_MOVE_ROI, [this] { OnMoveROI(); });
    // Moving is offered for a rectangular region only; with no region, or one of another type, the
    // command is disabled.
    m_commands.addUpdate(ID_MOVE_ROI, [this](CommandUpdate &update) {
        update.enabled = m_roi && m_roi->GetROIType() == CMeasurementROI::Rectangle;
    });
    m_commands.addCommand(ID_FIXED_SIZE_ROI, [this] { OnFixedSizeROI(); });
    m_commands.addCommand(ID_FREEHAND_ROI, [this] { OnFreehandROI(); });
    m_commands.addCommand(ID_RESET_ROI, [this] { OnResetROI(); });
    m_commands.addCommand(ID_CROP_IMAGE, [this] { OnCropImage(); });
    m_commands.addUpdate(ID_CROP_IMAGE, [this](CommandUpdate &update) { update.checked = tool() == ToolCrop; });

    m_commands.addCommand(ID_CAMERA_WHITE_BALANCE, [this] { OnCameraWhiteBalance(); });
    // The device is looked up on each update, since it can be absent or change. It must be running
    // live and able to balance white; the null test comes first to protect the two calls after it.
    m_commands.addUpdate(ID_CAMERA_WHITE_BALANCE, [this](CommandUpdate &update) {
        CVideoInputUnit *device = GetInputDevice();
        update.enabled = device && device->IsLive() && device->CanWhiteBalance();
        update.checked = tool() == ToolCameraWhiteBalance;
    });

    m_commands.addCommand(ID_AUTO_WHITE, [this] { OnAutoWhite(); });
    m_commands.addUpdate(ID_AUTO_WHITE, [this](CommandUpdate &update) { update.checked = tool() == ToolWhiteBalance; });
    m_commands.addCommand(ID_SAVE_AS_BACKGROUND, [this] { SaveAsBackgroundImage(); });
    m_commands.addCommand(ID_APPLY_BACKGROUND_CORRECTION, [this] { ApplyBackgroundCorrection(); });
    // The rule looks at the disk each time, under the name for the current device and objective.
    // Changing the objective can therefore enable or disable the correction without any image
    // being saved.
    m_commands.addUpdate(ID_APPLY_BACKGROUND_CORRECTION,
                         [](CommandUpdate &update) { update.enabled = QFileInfo::exists(GetBackgroundImagePath()); });

    m_commands.addCommand(ID_CLEAR_IMAGE, [this] { OnClearOverlays(); });
    // Either kind of overlay is enough to enable the command: annotations belong to the image,
    // measurements to the document, and each owner may be missing.
    m_commands.addUpdate(ID_CLEAR_IMAGE, [this](CommandUpdate &update) {
        ImageViewDocument *doc = document();
        update.enabled = (m_image && m_image->GetAnnotationCount() > 0) || (doc && doc->GetMeasureCount() > 0);
    });
    m_commands.addCommand(ID_LIVE, [this] { OnLive(); });
    m_commands.addUpdate(ID_LIVE, [this](CommandUpdate &update) { update.enabled = GetInputDevice() != nullptr; });
    m_commands.addCommand(ID_BLANK_IMAGE, [this] { ClearImage(); });
    m_commands.addCommand(ID_NEXT_OBJECTIVE, [this] { NextObjective(); });
    m_commands.addCommand(ID_PREVIOUS_OBJECTIVE, [this] { PreviousObjective(); });

    m_commands.addCommand(ID_SHOW_IMAGE_INFORMATION, [this] {
        m_showDatabaseImageInfo = m_showDatabaseImageInfo ? 0 : 1;
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(ID_SHOW_IMAGE_INFORMATION,
                         [this](CommandUpdate &update) { update.checked = m_showDatabaseImageInfo != 0; });
    m_commands.addCommand(ID_SHOW_INFO_IN_BLACK, [this] {
        m_showInfoInBlack = m_showInfoInBlack ? 0 : 1;
        Repaint(QRect(), true);
    });
    // The text names what the command will do next, not the present state: while the information
    // is shown in black, it offers white.
    m_commands.addUpdate(ID_SHOW_INFO_IN_BLACK, [this](CommandUpdate &update) {
        update.setText(platform::loadString(m_showInfoInBlack ? IDS_SHOW_WITH_WHITE : IDS_SHOW_WITH_BLACK));
    });
    // These groups add to the same table, which is why onCommand and onUpdateCommand need no
    // knowledge of them.
    buildFilterCommands();
    buildClipboardCommands();
    buildBitplaneCommands();
    buildAnnotationCommands();
}

bool ImageViewModel::onCommand(int id)
{
    return m_commands.onCommand(id);
}

bool ImageViewModel::onUpdateCommand(int id, platform::CommandUpdate &update)
{
    return m_commands.onUpdateCommand(id, update);
}

// ---- Registered messages

qint64 ImageViewModel::handleMessage(const platform::Message &message)
{
    using namespace platform::messages;
    // The ids are handed out at run time, so they cannot be switch labels and are compared one by
    // one. Being static, each is looked up once, on the first message handled.
    static const platform::MessageId displayedAsImageChanged = platform::registeredMessage(imageView::MeasureDisplayedAsImageChanged);
    static const platform::MessageId bitplaneBufferChanged = platform::registeredMessage(imageView::BitplaneBufferChanged);
    static const platform::MessageId createPreview = platform::registeredMessage(imageView::CreatePreviewImage);
    static const platform::MessageId movingPreview = platform::registeredMessage(imageView::MovingPreviewImage);
    static const platform::MessageId updatePreview = platform::registeredMessage(imageView::UpdatePreviewImage);
    static const platform::MessageId closePreview = platform::registeredMessage(imageView::ClosePreviewImage);
    static const platform::MessageId getImageCoord = platform::registeredMessage(imageView::GetImageCoord);
    static const platform::MessageId imageClicked = platform::registeredMessage(noHandler::ImageClicked);
    static const platform::MessageId annoBurnIn = platform::registeredMessage(imageView::AnnoBurnIn);
    static const platform::MessageId annoChanged = platform::registeredMessage(imageView::AnnoChanged);
    static const platform::MessageId restartMachine = platform::registeredMessage(imageView::RestartCurrentMachine);

    const platform::MessageId id = message.id;
    // Calibration messages are offered to the measurement document first; one it handles goes no
    // further.
    if (CMeasureDoc::HandleCalibrationMessage(id))
        return 0;
    if (id == displayedAsImageChanged) {
        UpdateDisplay(nullptr);
        return 0;
    }
    // A rectangle as the first parameter limits the rebuild to that area. Any other kind of
    // parameter means the extent is unknown, and the whole display is rebuilt.
    if (id == bitplaneBufferChanged) {
        if (message.wParam.kind() == platform::MessageParam::Kind::Rect) {
            const QRect area = message.wParam.toRect();
            UpdateDisplay(&area);
        } else {
            UpdateDisplay(nullptr);
        }
        return 0;
    }
    if (id == createPreview)
        return onCreatePreviewImage(message.wParam.toInteger() != 0, message.lParam.toRect());
    if (id == movingPreview)
        return onMovingPreviewImage(message.wParam.toInteger() != 0, message.lParam.toRect());
    // An update that arrives with no preview open, for example after the dialog closed it, is
    // dropped and does not bring the window back.
    if (id == updatePreview) {
        if (!m_previewOpen)
            return 0;
        // The sender keeps its image; the view shows a copy of it.
        const auto *image = dynamic_cast<const CImageInfo *>(message.wParam.toObject().get());
        // An object of another type, or none, gives a null pointer from the cast; the preview then
        // becomes empty while its window keeps its place.
        m_previewImage = image ? std::make_unique<CPreviewImage>(CImageInfo(*image)) : nullptr;
        ShowPreviewWindow(m_previewImage.get(), m_previewGeometry);
        return 0;
    }
    if (id == closePreview) {
        // The preview image stays held after closing, so m_previewOpen and not the pointer tells
        // whether the window is up. The test also keeps a second close message from closing twice.
        if (m_previewOpen) {
            m_previewOpen = false;
            ClosePreviewWindow();
        }
        return 0;
    }
    if (id == getImageCoord) {
        // The low half holds x and the high half y: 0x00C80064 is the screen point (100, 200). The
        // value is unsigned so that shifting down brings in zeros and not a sign.
        const quint32 packed = quint32(message.lParam.toInteger());
        // The point passes through the spaces in a fixed order: screen, view, the device's
        // adjustment, then image. The adjustment works on view coordinates and so has to come
        // before ClientToImage.
        QPoint client = ScreenToClient(QPoint(int(packed & 0xFFFF), int(packed >> 16)));
        if (CVideoInputUnit *device = GetInputDevice())
            device->AdjustPoint(client);
        // The conversion below depends on the view's geometry, which is therefore synchronised
        // first.
        SyncGeometry();
        const QPoint image = ClientToImage(client);
        // The answer packs the point in 16-bit halves, as the companion dialogs read it.
        const qint64 answer = (qint64(quint16(image.y())) << 16) | quint16(image.x());
        // The point travels in a separate message posted to the window named by the sender. The 1
        // returned here says only that the request was taken.
        platform::MessageHub::instance().post(message.wParam.toWindow(), imageClicked, answer, qint64(0));
        return 1;
    }
    if (id == annoBurnIn) {
        BurnInAnnotations();
        return 0;
    }
    if (id == annoChanged) {
        SaveOverlayToCase();
        return 0;
    }
    if (id == restartMachine) {
        // The device library asks for its device to be started again; the main frame's sequencer
        // does that.
        if (auto *frame = services::MainFrameAs<services::IInputDeviceRestart>())
            frame->ReselectInputDevice();
        return 0;
    }
    return 0;
}

CImageInfo *ImageViewModel::GetPreviewImage() const
{
    return m_previewImage.get();
}

// Needs m_previewImage to be set already; without it the size is empty. A thumbnail is shown at
// its own size, while a cut-out block is scaled like the view: 180 by 120 at zoom 1.5 gives 270 by
// 180. Fractions are cut off, so at zoom 0.33 it is 59 by 39.
QSize ImageViewModel::previewWindowSize(bool thumbnail) const
{
    if (!m_previewImage)
        return {};
    const QSize size(m_previewImage->GetWidth(), m_previewImage->GetHeight());
    return thumbnail ? size : QSize(int(size.width() * GetZoom()), int(size.height() * GetZoom()));
}

// Builds the preview, places its window beside the dialog and returns the tracking token of the
// new image. Zero means there is no preview.
qint64 ImageViewModel::onCreatePreviewImage(bool thumbnail, const QRect &dialog)
{
    if (!m_image || m_image->IsEmpty())
        return 0;
    m_previewImage.reset();
    std::unique_ptr<CImageInfo> image =
        thumbnail ? CreateThumbnail(kPreviewWidth)
                  : ExtractSubImageAt(kPreviewWidth, kPreviewHeight, dialog, kPreviewOffsetX, kPreviewOffsetY);
    // The former preview image is already gone at this point, so a window still open from it has
    // to be closed as well.
    if (!image) {
        if (m_previewOpen) {
            m_previewOpen = false;
            ClosePreviewWindow();
        }
        return 0;
    }
    // The order matters: the window size is worked out from this image, and the position from that
    // size.
    m_previewImage = std::make_unique<CPreviewImage>(std::move(*image));
    m_previewOpen = true;
    const QSize size = previewWindowSize(thumbnail);
    m_previewGeometry = QRect(ViewGeometry::previewPosition(dialog, size, kPreviewOffsetX, kPreviewOffsetY), size);
    ShowPreviewWindow(m_previewImage.get(), m_previewGeometry);
    return qint64(m_previewImage->trackingToken());
}

// Returns a new token only when a new block was cut out. Zero covers no open preview, an unchanged
// position, a failed extraction and a moved thumbnail.
qint64 ImageViewModel::onMovingPreviewImage(bool thumbnail, const QRect &dialog)
{
    if (!m_previewOpen || !m_previewImage)
        return 0;
    const QSize size = previewWindowSize(thumbnail);
    const QRect geometry(ViewGeometry::previewPosition(dialog, size, kPreviewOffsetX, kPreviewOffsetY), size);
    // Only the position is compared, so repeated messages from a dialog at rest cost no extraction
    // and no redraw.
    if (geometry.topLeft() == m_previewGeometry.topLeft())
        return 0;
    m_previewGeometry = geometry;
    // A thumbnail does not depend on where the window stands and is merely moved. A block shows
    // the part of the image at the window's place and must be cut out again.
    if (!thumbnail) {
        std::unique_ptr<CImageInfo> image =
            ExtractSubImageAt(kPreviewWidth, kPreviewHeight, dialog, kPreviewOffsetX, kPreviewOffsetY);
        if (!image)
            return 0;
        m_previewImage = std::make_unique<CPreviewImage>(std::move(*image));
    }
    ShowPreviewWindow(m_previewImage.get(), m_previewGeometry);
    // The dialog filters the block now under its window, not the one it was given at the start.
    return thumbnail ? 0 : qint64(m_previewImage->trackingToken());
}

// The region of interest, the crop tool and the routine steps' roads to them.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/measures/MeasurementROI.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/ImageViewDocument.h"

#include <algorithm>
#include <vector>

namespace {

void notify(platform::WindowHandle window, const char *name, bool post)
{
    // The message id is looked up by name on each call, and the message carries no data: both
    // parameters are zero, so the name alone tells the receiver what happened.
    platform::MessageHub &hub = platform::MessageHub::instance();
    const platform::MessageId id = hub.registerMessage(QString::fromLatin1(name));
    if (post)
        hub.post(window, id, qint64(0), qint64(0));
    else
        hub.send(window, id, qint64(0), qint64(0));
}

} // namespace

int ImageViewModel::IsROIFreehand() const
{
    return m_roi && m_roi->GetROIType() == CMeasurementROI::Freehand ? 1 : 0;
}

double ImageViewModel::GetROIArea() const
{
    return m_roi ? m_roi->GetROIArea() : 0.0;
}

QRect ImageViewModel::GetROIRect() const
{
    return m_roi ? m_roi->GetROIRect() : QRect();
}

void ImageViewModel::setBitplaneROI()
{
    // The planes hold their own copy of the region's rectangle, so each method that changes m_roi
    // has to call this afterwards. For a freehand region too, only the rectangle is passed on.
    if (m_bitplanes && m_roi)
        m_bitplanes->SetROI(m_roi->GetROIRect());
}

void ImageViewModel::SetROIRect(const QRect &rect)
{
    if (!m_roi || !m_image)
        return;
    // A rectangle with swapped corners is put right, then cut to the image. In an image of 640 by
    // 480, 100 by 100 at (600,400) becomes 40 by 80. If nothing is left, the old region stays.
    const QRect inside = rect.normalized().intersected(QRect(0, 0, m_image->GetWidth(), m_image->GetHeight()));
    if (inside.isEmpty())
        return;
    m_roi->SetROIRect(inside);
    setBitplaneROI();
}

int ImageViewModel::SetFixedSizeROI(double width, double height, const QString &unit)
{
    // The size is tried last in this test, so a refused size returns 0 before the type or position
    // changes.
    if (!m_roi || !m_image || !m_roi->SetCalibratedROISize(width, height, unit))
        return 0;
    m_roi->SetROIType(CMeasurementROI::Rectangle);
    // Centring comes after the size is set, because the position depends on it.
    m_roi->ComputeCenterROIRect(*m_image);
    setBitplaneROI();
    return 1;
}

void ImageViewModel::ResetROI(int keepIfItFits)
{
    if (!m_roi || !m_image)
        return;
    // Kept only while it lies inside the image: a region beyond the image's edge would be measured
    // and thresholded where there are no pixels.
    if (keepIfItFits && QRect(0, 0, m_image->GetWidth(), m_image->GetHeight()).contains(m_roi->GetROIRect()))
        return;
    m_roi->ResetROI(*m_image);
    setBitplaneROI();
}

int ImageViewModel::MaskWithROI(CImageInfo *image) const
{
    return m_roi && image && m_roi->MaskWithROI(*image) ? 1 : 0;
}

int ImageViewModel::IsInROI(int x, int y) const
{
    return m_roi && m_roi->IsInROI(x, y) ? 1 : 0;
}

int ImageViewModel::GetROIPoints(std::vector<QPoint> &points) const
{
    if (!m_roi) {
        // The caller's list is emptied, so points from an earlier call are not mistaken for a
        // region.
        points.clear();
        return 0;
    }
    return m_roi->GetROIPoints(points);
}

// ---- Commands

void ImageViewModel::startRoiCommand()
{
    // The object analysis measures inside the region: its measurements go with the old region.
    ImageViewDocument *doc = document();
    if (doc && doc->GetTool() == ToolObjectAnalysis) {
        doc->ClearMeasurements();
        doc->CancelTool();
    }
}

void ImageViewModel::OnDrawROI()
{
    startRoiCommand();
    Freeze(1);
    DiscardOverlays();
    if (ImageViewDocument *doc = document()) {
        // The previous tool is ended before the new state is set; in the other order the cancel
        // would end the drawing just started.
        doc->CancelTool();
        doc->SetTool(ToolDrawROI);
    }
    if (m_roi) {
        // Kept for a drawing without area, which is refused.
        m_roiTypeBefore = m_roi->GetROIType();
        m_roiBefore = m_roi->GetROIRect();
        m_roi->SetROIType(CMeasurementROI::Rectangle);
    }
    ShowStatusText(platform::loadString(IDS_DRAW_ROI));
    SetViewCursor(CursorCrosshair);
}

void ImageViewModel::OnMoveROI()
{
    startRoiCommand();
    ImageViewDocument *doc = document();
    if (doc)
        doc->CancelTool();
    Freeze(1);
    if (doc) {
        doc->CancelTool();
        doc->SetTool(ToolMoveROI);
    }
    // The mouse is captured at once, before any press, whereas the drawing tools wait for the
    // button.
    setCapture(true);
    Repaint(QRect(), true);
    ShowStatusText(platform::loadString(IDS_MOVE_ROI));
}

void ImageViewModel::OnFixedSizeROI()
{
    startRoiCommand();
    Freeze(1);
    DiscardOverlays();
    if (ImageViewDocument *doc = document())
        doc->CancelTool();
    // The dialog edits a copy, so cancelling it leaves the stored settings as they were.
    FixedSizeRoiSettings settings = m_fixedRoi;
    if (!RunFixedSizeRoiDialog(settings)) {
        // The routine is waiting under a command id here, not a tool state, as this step begins
        // with a dialog.
        if (m_notifyTool == ID_FIXED_SIZE_ROI)
            cancelRoutineTool();
        return;
    }
    m_fixedRoi = settings;
    if (!m_fixedRoi.Save())
        warnNotSaved(QStringLiteral("fixed size ROI settings"));
    SetFixedSizeROI(m_fixedRoi.xSize, m_fixedRoi.ySize, m_fixedRoi.unit);
    Repaint(QRect(), true);
    if (m_fixedRoi.type == 1) {
        if (m_notifyTool == ID_FIXED_SIZE_ROI)
            m_notifyTool = ToolMoveROI; // the move that follows answers the routine
        OnMoveROI();
    } else if (m_notifyTool == ID_FIXED_SIZE_ROI) {
        completeRoutineTool(platform::messages::stepList::EditCompleted, false);
    }
}

void ImageViewModel::OnFreehandROI()
{
    startRoiCommand();
    Freeze(1);
    if (ImageViewDocument *doc = document()) {
        doc->CancelTool();
        doc->SetTool(ToolFreehandROI);
    }
    ShowStatusText(platform::loadString(IDS_FREEHAND_ROI));
}

void ImageViewModel::OnResetROI()
{
    ResetROI(0);
    if (ImageViewDocument *doc = document())
        doc->CancelTool();
    Repaint(QRect(), true);
    ShowStatusText(platform::loadString(IDS_ROI_RESET));
}

void ImageViewModel::OnCropImage()
{
    ImageViewDocument *doc = document();
    // The command is a toggle: given again while cropping, it abandons the frame and tells a
    // waiting routine that it was cancelled.
    if (tool() == ToolCrop) {
        doc->CancelTool();
        m_crop.reset();
        SetViewCursor(CursorArrow);
        if (m_notifyTool == ToolCrop)
            cancelRoutineTool();
        return;
    }
    Freeze(1);
    DiscardOverlays();
    // The frame is an object of its own, so drawing it leaves the region of interest alone until
    // the crop is carried out.
    m_crop = std::make_unique<CMeasurementROI>(m_image.get());
    if (doc) {
        doc->CancelTool();
        doc->SetTool(ToolCrop);
    }
    SetViewCursor(CursorCrosshair);
    ShowStatusText(platform::loadString(IDS_DRAW_ROI));
}

void ImageViewModel::cropToFrame()
{
    DeleteOverlayGrid();
    QRect area;
    if (m_crop && m_image)
        area = m_crop->GetROIRect().intersected(QRect(0, 0, m_image->GetWidth(), m_image->GetHeight()));
    // The rectangle is recorded even when it is empty, so it describes the latest attempt and not
    // the latest success.
    m_lastCropRect = area;
    // A frame without area, or beside the image, crops nothing; the tool still ends.
    if (!area.isEmpty()) {
        if (m_bitplanes) {
            // The planes are cut with the image, so they stay over the pixels they belong to.
            const int width = m_bitplanes->GetWidth();
            const QRect inBuffer = area.intersected(QRect(0, 0, width, m_bitplanes->GetHeight()));
            // The buffer starts at zero, so where the frame reaches beyond the planes the new
            // pixels belong to no plane.
            std::vector<std::uint16_t> words(size_t(area.width()) * size_t(area.height()), 0);
            const std::uint16_t *source = m_bitplanes->GetBitplanes();
            for (int y = inBuffer.top(); y < inBuffer.top() + inBuffer.height(); ++y) {
                // Each row is copied from its place in the planes to its place in the frame. With
                // planes 100 wide and a frame of 4 by 3 at (10,20), row 21 is read from index 2110
                // and written to index 4.
                std::copy_n(source + size_t(y) * size_t(width) + size_t(inBuffer.left()), inBuffer.width(),
                            words.begin()
                                + ptrdiff_t(size_t(y - area.top()) * size_t(area.width())
                                            + size_t(inBuffer.left() - area.left())));
            }
            m_bitplanes->SetBitplaneData(area.width(), area.height(), words.data());
        }
        m_image->Crop(area.x(), area.y(), area.width(), area.height());
        // The fit comes after the crop because it compares against the image's new size.
        FitBitplanesToImage();
    }
    // The old region was placed in the uncropped image, so it is reset without asking whether it
    // fits.
    ResetROI(0);
    Repaint(QRect(), true);
    SetScrollPosition(0, 0, 1);
    m_crop.reset();
    if (ImageViewDocument *doc = document())
        doc->CancelTool();
    if (m_image)
        m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
    Repaint(QRect(), true);
    // Unlike the other answers to a routine, this one is posted, not sent.
    completeRoutineTool(platform::messages::stepList::EditCompleted, true);
}

// ---- Routine steps

void ImageViewModel::rememberRoutineWindow(platform::WindowHandle window, int tool)
{
    // A different window that is still waiting hears a cancel before it is replaced. The same
    // window merely changes the tool it waits for.
    if (!m_notifyWindow.isNull() && !(m_notifyWindow == window))
        cancelRoutineTool();
    m_notifyWindow = window;
    m_notifyTool = tool;
}

void ImageViewModel::completeRoutineTool(const char *message, bool post)
{
    // With no routine waiting this does nothing, so the tools can call it after ordinary use as
    // well.
    if (m_notifyWindow.isNull())
        return;
    const platform::WindowHandle window = m_notifyWindow;
    // The waiting state is cleared before the message goes out. A receiver may start its next step
    // from within the call, and clearing afterwards would wipe out that new registration.
    m_notifyWindow = {};
    m_notifyTool = 0;
    notify(window, message, post);
}

void ImageViewModel::cancelRoutineTool()
{
    // Moving a region is answered with the Cmd messages, other tools with the Edit ones, matching
    // the completion messages used for each.
    const bool move = m_notifyTool == ToolMoveROI || m_notifyTool == ToolMovingROI;
    completeRoutineTool(move ? platform::messages::stepList::CmdCancelled
                             : platform::messages::stepList::EditCancelled,
                        false);
}

void ImageViewModel::checkRoutineTool()
{
    if (m_notifyWindow.isNull())
        return;
    const int current = tool();
    // Moving is listed with both of its states, because grabbing the region changes the current
    // tool while the routine still waits under ToolMoveROI.
    const bool waiting = (m_notifyTool == ToolDrawROI && current == ToolDrawROI)
                      || (m_notifyTool == ToolMoveROI && (current == ToolMoveROI || current == ToolMovingROI))
                      || (m_notifyTool == ToolCrop && current == ToolCrop);
    // Another tool took over: the routine hears that its tool ended unfinished.
    if (!waiting)
        cancelRoutineTool();
}

void ImageViewModel::DrawROIForCommand(platform::WindowHandle window)
{
    rememberRoutineWindow(window, ToolDrawROI);
    OnDrawROI();
}

void ImageViewModel::MoveROIForCommand(platform::WindowHandle window)
{
    rememberRoutineWindow(window, ToolMoveROI);
    OnMoveROI();
}

void ImageViewModel::FixedSizeROIForCommand(platform::WindowHandle window)
{
    // Registration has to come first: OnFixedSizeROI can answer the routine before it returns, and
    // it looks at m_notifyTool to do so.
    rememberRoutineWindow(window, ID_FIXED_SIZE_ROI);
    OnFixedSizeROI();
}

void ImageViewModel::CropForCommand(platform::WindowHandle window)
{
    rememberRoutineWindow(window, ToolCrop);
    // OnCropImage would take a second call as the toggle and end the crop, so a running one is
    // left alone.
    if (tool() == ToolCrop && m_crop)
        return; // already cropping: the running tool answers
    OnCropImage();
}

// Mouse and keyboard of the image view, dispatched on the document's tool state, and the context
// menu of the right button.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/measures/MeasurementROI.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/ImageViewDocument.h"
#include "view/PaintTool.h"
#include "view/PaintTools.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <climits>

namespace {

// Both ends belong to the range, so the paint states must stay one unbroken run of numbers. The
// mouse handlers ask this only in their default branch, so a state with its own case never gets
// here.
bool isPaintTool(int tool)
{
    return tool >= ImageViewModel::ToolFirstPaint && tool <= ImageViewModel::ToolLastPaint;
}

// The cursor of a paint tool state while it works.
int paintCursor(int tool, bool movingSelection)
{
    switch (tool) {
    case 55:
    case 60:
        return ImageViewModel::CursorPencil;
    case 58:
        return ImageViewModel::CursorBucket;
    // Tool 59 has two cursors: the four-way arrow while it drags a selection, and the cross while
    // it is still picking one.
    case 59:
        return movingSelection ? ImageViewModel::CursorSizeAll : ImageViewModel::CursorCross;
    case 61:
        return ImageViewModel::CursorEraser;
    default:
        return ImageViewModel::CursorCross;
    }
}

} // namespace

int ImageViewModel::GetEraserCursorSize() const
{
    // The clamp to 1..20 is the same one paintToolPress applies when it creates the tool, so the
    // cursor matches the strip being erased. The size counts image pixels, and zoom turns it into
    // view pixels.
    const double side = std::clamp(GetPaintToolSize(61), 1, 20) * m_geometry.zoom();
    // Adding 0.5 rounds to the nearest pixel, and the limits keep the cursor visible and of
    // bounded size. Size 5 at zoom 1.5 gives 7.5 and so 8; size 20 at zoom 0.01 rounds to 0 and is
    // raised to 1; size 20 at zoom 16 would be 320 and stops at 256.
    return std::clamp(int(side + 0.5), 1, 256);
}

// ---- Left button

void ImageViewModel::OnLButtonDown(unsigned flags, const QPoint &clientPoint)
{
    // This runs before the press is dispatched, so a routine whose tool has been replaced gets its
    // cancel message before the new tool acts.
    checkRoutineTool();
    QPoint client = clientPoint;
    // The device is handed the point before anything is derived from it. All image positions below
    // come from this copy, so a conversion placed earlier would use a different point.
    if (CVideoInputUnit *device = GetInputDevice())
        device->AdjustPoint(client);
    SyncGeometry();
    const QPoint image = ClientToImage(client);
    // Two positions are kept. The clamped one starts regions and crop frames, so a press in the
    // margin still anchors on the image; the unclamped one decides whether the pixel under the
    // cursor exists at all.
    const QPoint clamped = m_geometry.clampToImage(client);
    const QPoint start = ClientToImage(clamped);
    const bool onImage = m_image && QRect(0, 0, m_image->GetWidth(), m_image->GetHeight()).contains(image);
    ImageViewDocument *doc = document();
    const int current = tool();

    switch (current) {
    case 38:
    case 40:
    case 43:
    case 44:
        StartAnnotationTool(current, flags, client);
        return;
    case ToolDrawROI:
        setCapture(true);
        SetViewCursor(CursorCrosshair);
        if (m_roi) {
            // The region collapses to the anchor here. OnMouseMove and OnLButtonUp then stretch it
            // from this fixed corner, so the anchor must be set on each press.
            m_roiAnchor = start;
            m_roi->SetROILimits(start, start);
            setBitplaneROI();
        }
        return;
    case ToolMoveROI:
        setCapture(true);
        if (m_roi) {
            m_roi->SetROIType(CMeasurementROI::Rectangle);
            if (m_roi->GetROIRect().contains(start)) {
                // The state changes from "may be moved" to "is being moved", and only the second
                // one makes OnMouseMove shift the region.
                doc->SetTool(ToolMovingROI);
                // Remembering where the region was grabbed stops its corner from jumping to the
                // cursor. With the corner at (100,50) and a press at (110,60) the offset is
                // (10,10), so a move to (130,90) puts the corner at (120,80).
                m_grabOffset = start - m_roi->GetROIRect().topLeft();
                return;
            }
        }
        // A press outside the region ends the tool; a routine waiting for it hears so.
        setCapture(false);
        doc->CancelTool();
        if (m_notifyTool == ToolMoveROI)
            cancelRoutineTool();
        return;
    case ToolPan:
        setCapture(true);
        SetViewCursor(CursorHand);
        // The anchor is kept in view coordinates. An image position would not do, because the
        // scrolling itself changes which image point lies under the cursor.
        m_panAnchor = clamped;
        return;
    case ToolWhiteBalance: {
        platform::WaitCursor wait;
        // The tool works for one press only. It is ended before the position is tested, so a press
        // beside the image uses it up without changing any pixel.
        doc->CancelTool();
        if (onImage) {
            m_whiteBalanceReference = image;
            m_image->WhiteBalance(image);
            m_image->UpdateLastChanged();
            UpdateDisplay(nullptr);
        }
        setCapture(false);
        return;
    }
    case ToolFreehandROI:
        setCapture(true);
        if (m_roi) {
            m_roi->SetROIType(CMeasurementROI::Freehand);
            Repaint(QRect(), true);
            const QPoint origin = m_geometry.scrollOrigin();
            // The region gets the point in view coordinates together with the zoom and scroll
            // origin, so all three must describe the same moment; SyncGeometry above sees to that.
            m_roi->DoLButtonDown(flags, clamped, m_geometry.zoom(), origin.x(), origin.y(), 0);
        }
        return;
    case ToolCrop:
        setCapture(true);
        if (m_crop) {
            m_crop->SetROIType(CMeasurementROI::Rectangle);
            // The crop frame borrows the anchor of the region drawing. The two cannot collide,
            // since only one tool state is current at a time.
            m_roiAnchor = start;
            m_crop->SetROILimits(start, start);
        }
        return;
    case ToolCameraWhiteBalance: {
        platform::WaitCursor wait;
        doc->CancelTool();
        CVideoInputUnit *device = GetInputDevice();
        if (device && onImage && device->WhiteBalance(image) == 0) {
            platform::Prompts::current().messageBox(IDS_OVEREXPOSED, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Information);
            ShowStatusText(platform::loadString(IDS_WHITE_BALANCE_SET));
        }
        setCapture(false);
        return;
    }
    default:
        if (isPaintTool(current)) {
            paintToolPress(current, flags, client);
            return;
        }
        defaultPress(flags, client, image);
        return;
    }
}

void ImageViewModel::paintToolPress(int tool, unsigned flags, const QPoint &client)
{
    // A press is ignored when there are no planes, or when the current combination has no plane
    // index and so gives no single target to paint on.
    if (!m_bitplanes || CBitplaneBuffer::GetIndexFromBitplaneCombination(m_currentBitplane) < 0)
        return;
    // Painting on a hidden plane shows it first.
    if (!m_bitplanes->AreBitplanesSelected(m_currentBitplane)) {
        m_bitplanes->AddBitplanesToSelection(m_currentBitplane);
        UpdateDisplay(nullptr);
    }
    // Only the select-and-move tool outlives a press: the first press and release pick objects,
    // and the next press has to find that selection to drag it. A change of plane ends this,
    // because the selection belongs to the old plane. Other paint tools are created afresh for
    // each press.
    const bool keep = tool == 59 && m_paintTool && m_paintTool->IsSelectAndMove()
                   && m_paintTool->GetBitplane() == m_currentBitplane;
    // Every road that changes the planes ends with a full display rebuild; only then can the
    // kept tool's blobs be stale.
    if (keep && m_paintToolStale)
        m_paintTool->Refresh(*m_bitplanes);
    else if (!keep) {
        m_paintTool = CreatePaintTool(tool, m_currentBitplane, std::clamp(GetPaintToolSize(tool), 1, 20));
        // A rectangle over many objects takes a while: its progress shows over the view.
        if (auto *select = dynamic_cast<CBinarySelectAndMoveTool *>(m_paintTool.get()))
            select->SetProgressWindow(ViewWidget());
    }
    // The tool is either refreshed or newly built at this point, so it agrees with the planes
    // again.
    m_paintToolStale = false;
    if (!m_paintTool)
        return;
    const QPoint origin = m_geometry.scrollOrigin();
    m_paintTool->OnLButtonDown(flags, client, m_geometry.zoom(), origin.x(), origin.y());
    // The cursor is chosen after the tool has handled the press, because only then is it known
    // whether the press grabbed a selection.
    SetViewCursor(paintCursor(tool, m_paintTool->IsMovingSelection()));
}

void ImageViewModel::dropPaintTool()
{
    // While OnLButtonUp is inside the tool's own release handler, destroying the tool would pull
    // the object out from under running code. It is parked in the list instead and freed when the
    // handler has returned; the reset below then finds an empty pointer.
    if (m_paintToolReleasing && m_paintTool)
        m_droppedPaintTools.push_back(std::move(m_paintTool));
    m_paintTool.reset();
}

QRect ImageViewModel::applyPaintPixels(bool final)
{
    if (!m_paintTool || !m_bitplanes)
        return {};
    const int plane = m_paintTool->GetBitplane();
    // Both lists are fetched before either is applied, so the tool is asked about one and the same
    // step.
    const std::vector<QPoint> cleared = m_paintTool->GetPixelsToClear(final);
    const std::vector<QPoint> set = m_paintTool->GetPixelsToSet(final);
    // The limits start inverted, so the first point sets all four, and left > right afterwards
    // means that no pixel was touched.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const auto apply = [&](const std::vector<QPoint> &points, bool value) {
        for (const QPoint &point : points) {
            m_bitplanes->SetBitplaneValue(point.x(), point.y(), plane, value);
            left = std::min(left, point.x());
            top = std::min(top, point.y());
            right = std::max(right, point.x());
            bottom = std::max(bottom, point.y());
        }
    };
    // Clearing comes before setting, so a pixel in both lists ends up set. This matters when a
    // moved shape overlaps its old place: the other order would punch a hole in it.
    apply(cleared, false);
    apply(set, true);
    if (left > right)
        return {};
    // The touched image pixels: only they are rebuilt.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void ImageViewModel::defaultPress(unsigned flags, const QPoint &client, const QPoint &image)
{
    // Annotations get the press first, at its exact position. Only what they decline goes on to
    // the document, and that point is snapped to the grid.
    if (AnnotationPress(flags, client, image))
        return;
    QPoint snapped = client;
    SnapPointToGrid(snapped);
    ImageViewDocument *doc = document();
    const int used = doc ? doc->OnLButtonDown(flags, snapped, ViewWidget()) : 0;
    // Dragging the image out is the last resort: the document must have left the press unused and
    // no tool may be active. Without a document the press counts as unused.
    if (used == 0 && IsToolIdle()) {
        // Starting the drag can stop the live video. The state is compared before and after, so
        // Freeze(0) resumes video only where the drag stopped it, and an image that was already
        // frozen stays so.
        const bool wasLive = IsLive();
        StartImageDrag();
        if (wasLive && !IsLive())
            Freeze(0);
    }
}

void ImageViewModel::OnMouseMove(unsigned flags, const QPoint &clientPoint)
{
    QPoint client = clientPoint;
    if (CVideoInputUnit *device = GetInputDevice())
        device->AdjustPoint(client);
    SyncGeometry();
    const QPoint image = ClientToImage(client);
    if (m_image)
        SetViewCursor(CursorArrow);
    const int width = m_image ? m_image->GetWidth() : 0;
    const int height = m_image ? m_image->GetHeight() : 0;
    // With no image the width is 0, and width - 1 would give std::clamp an upper limit below its
    // lower one, which is undefined. The inner max keeps the limits at 0..0.
    const QPoint limited(std::clamp(image.x(), 0, std::max(width - 1, 0)),
                         std::clamp(image.y(), 0, std::max(height - 1, 0)));
    const QPoint origin = m_geometry.scrollOrigin();
    const int current = tool();

    // A case that returns keeps the move to itself. A case that breaks falls through to
    // defaultMove, so annotations and the document see the move as well.
    switch (current) {
    case ToolDrawROI:
        SetViewCursor(CursorCrosshair);
        // Without capture no press has set the anchor for this drag, so the move is treated as
        // ordinary hovering.
        if (!m_capture)
            break;
        if (m_roi) {
            m_roi->SetROILimits(m_roiAnchor, limited);
            setBitplaneROI();
        }
        Repaint(QRect(), true);
        return;
    case ToolMoveROI:
        if (m_roi && m_roi->GetROIRect().contains(image))
            SetViewCursor(CursorSizeAll);
        break;
    case ToolMovingROI:
        if (m_capture && m_roi) {
            if (m_roi->GetROIRect().contains(image))
                SetViewCursor(CursorSizeAll);
            QRect moved = m_roi->GetROIRect();
            // The corner follows the unclamped position, so it may leave the image at first; the
            // four checks below bring it back.
            moved.moveTopLeft(image - m_grabOffset);
            // Pushed back inside the image, keeping its size.
            if (moved.left() < 0)
                moved.moveLeft(0);
            if (moved.top() < 0)
                moved.moveTop(0);
            // x() + width() is one past the last column, whereas Qt's right() is the last column
            // itself. In an image 640 wide, a region 100 wide at 600 ends at 700 and is moved back
            // to 540.
            if (moved.x() + moved.width() >= width)
                moved.moveLeft(width - moved.width());
            if (moved.y() + moved.height() >= height)
                moved.moveTop(height - moved.height());
            // SetROIRect clips to the image, so without the push back above a region dragged over
            // the edge would shrink. It also passes the new rectangle on to the bitplanes.
            SetROIRect(moved);
            Repaint(QRect(), true);
        }
        break;
    case ToolPan:
        SetViewCursor(CursorHand);
        if (!m_capture)
            break;
        // The scroll position moves against the mouse, so the image appears to stick to it. From
        // anchor 200 to x 190 the position grows by 10. The anchor then advances, so each move
        // adds only its own step.
        SetScrollPosition(GetScrollX() - client.x() + m_panAnchor.x(), GetScrollY() - client.y() + m_panAnchor.y(), 1);
        m_panAnchor = client;
        return;
    case ToolWhiteBalance:
        whiteBalanceStatus(m_image ? m_image->GetWhiteBalanceValue(image) : 0,
                           QRect(0, 0, width, height).contains(image));
        return;
    case ToolFreehandROI:
        if (m_capture && m_roi) {
            // Clamping here keeps the outline on the image even when the mouse is dragged beyond
            // it.
            m_roi->DoMouseMove(flags, m_geometry.clampToImage(client), m_geometry.zoom(), origin.x(), origin.y());
            Repaint(QRect(), false);
        }
        return;
    case ToolCrop:
        SetViewCursor(CursorCrosshair);
        if (!m_capture)
            break;
        if (m_crop)
            m_crop->SetROILimits(m_roiAnchor, image);
        Repaint(QRect(), true);
        return;
    case ToolCameraWhiteBalance: {
        CVideoInputUnit *device = GetInputDevice();
        whiteBalanceStatus(device ? device->GetWhiteBalanceValue(image) : 0, QRect(0, 0, width, height).contains(image));
        return;
    }
    default:
        if (isPaintTool(current)) {
            if (m_paintTool) {
                // The tool takes the step first, because applyPaintPixels collects the pixels that
                // result from it. False tells the tool that the stroke is still going on.
                m_paintTool->OnMouseMove(flags, client, m_geometry.zoom(), origin.x(), origin.y());
                // Only the part the step touched is rebuilt; the whole view shows the tool's preview.
                const QRect touched = applyPaintPixels(false);
                if (!touched.isEmpty())
                    UpdateDisplayArea(touched);
            }
            Repaint(QRect(), true);
            SetViewCursor(paintCursor(current, m_paintTool && m_paintTool->IsMovingSelection()));
            return;
        }
        break;
    }
    defaultMove(flags, client);
}

void ImageViewModel::whiteBalanceStatus(COLORREF colour, bool inside)
{
    if (inside)
        ShowStatusText(platform::formatString(IDS_CURRENT_RGB, unsigned(GetRValue(colour)),
                                              unsigned(GetGValue(colour)), unsigned(GetBValue(colour))));
    else
        ShowStatusText(platform::loadString(IDS_CURSOR_OUTSIDE));
}

void ImageViewModel::defaultMove(unsigned flags, const QPoint &client)
{
    // The order matches defaultPress: annotations first with the exact point, then the document
    // with the snapped one. Keeping it the same lets whoever took the press also receive the
    // moves.
    if (AnnotationMove(flags, client))
        return;
    QPoint snapped = client;
    SnapPointToGrid(snapped);
    if (ImageViewDocument *doc = document())
        doc->OnMouseMove(flags, snapped, ViewWidget());
    // The magnifier follows the cursor, so each move needs a repaint even if nothing else changed.
    if (m_magnifier)
        Repaint(QRect(), false);
}

void ImageViewModel::OnLButtonUp(unsigned flags, const QPoint &clientPoint)
{
    QPoint client = clientPoint;
    if (CVideoInputUnit *device = GetInputDevice())
        device->AdjustPoint(client);
    SyncGeometry();
    const QPoint image = ClientToImage(client);
    const int width = m_image ? m_image->GetWidth() : 0;
    const int height = m_image ? m_image->GetHeight() : 0;
    const QPoint origin = m_geometry.scrollOrigin();
    ImageViewDocument *doc = document();
    const int current = tool();

    switch (current) {
    case ToolDrawROI:
        SetViewCursor(CursorArrow);
        setCapture(false);
        if (m_roi) {
            const QPoint limited(std::clamp(image.x(), 0, std::max(width - 1, 0)),
                                 std::clamp(image.y(), 0, std::max(height - 1, 0)));
            m_roi->SetROILimits(m_roiAnchor, limited);
            // A region without area is refused: the one before stays.
            if (m_roi->GetROIRect().isEmpty()) {
                m_roi->SetROIType(m_roiTypeBefore);
                // The far corner is given as top left plus size, one past Qt's bottomRight. A
                // former region at (10,10) of 30 by 20 is restored with the limits (10,10) and
                // (40,30).
                m_roi->SetROILimits(m_roiBefore.topLeft(),
                                    m_roiBefore.topLeft() + QPoint(m_roiBefore.width(), m_roiBefore.height()));
            }
            // The bitplanes are told in either case, since they followed the region during the
            // drag and must also follow it back when the old one is restored.
            setBitplaneROI();
        }
        DeleteOverlayGrid();
        // The tool ends before the routine is told, so a step that starts another tool in reply
        // does not have it cancelled on the way out of this case.
        doc->CancelTool();
        Repaint(QRect(), true);
        completeRoutineTool(platform::messages::stepList::EditCompleted, false);
        return;
    // Releasing ends the move whether or not the region was grabbed. The position was already set
    // by OnMouseMove, so nothing is computed here.
    case ToolMoveROI:
    case ToolMovingROI:
        setCapture(false);
        doc->CancelTool();
        Repaint(QRect(), true);
        completeRoutineTool(platform::messages::stepList::CmdCompleted, false);
        return;
    // The tool is not cancelled, so panning stays active and the next press drags again.
    case ToolPan:
        SetViewCursor(CursorArrow);
        setCapture(false);
        return;
    case ToolFreehandROI:
        if (m_capture) {
            if (m_roi)
                m_roi->DoLButtonUp(flags, m_geometry.clampToImage(client), m_geometry.zoom(), origin.x(), origin.y());
            setBitplaneROI();
            doc->CancelTool();
            Repaint(QRect(), true);
            setCapture(false);
        }
        return;
    case ToolCrop:
        SetViewCursor(CursorArrow);
        setCapture(false);
        if (m_crop)
            m_crop->SetROILimits(m_roiAnchor, image);
        cropToFrame();
        return;
    default:
        if (isPaintTool(current)) {
            if (CPaintTool *tool = m_paintTool.get()) {
                // The flag covers just this call. During it dropPaintTool parks the tool instead
                // of destroying it, so the handler can finish on a living object.
                m_paintToolReleasing = true;
                tool->OnLButtonUp(flags, client, m_geometry.zoom(), origin.x(), origin.y());
                m_paintToolReleasing = false;
                // A tool dropped meanwhile worked on planes that are gone: it writes nothing.
                const bool dropped = m_paintTool.get() != tool;
                m_droppedPaintTools.clear();
                if (!dropped) {
                    // True marks the end of the stroke, when the tool hands over its final pixels.
                    const QRect touched = applyPaintPixels(true);
                    if (!touched.isEmpty())
                        UpdateDisplayArea(touched);
                    // A tool that is not finished, such as one holding a selection, stays for the
                    // next press, where paintToolPress decides whether to keep it.
                    if (m_paintTool->IsFinished())
                        m_paintTool.reset();
                }
            }
            Repaint(QRect(), true);
            return;
        }
        defaultRelease(flags, client);
        return;
    }
}

void ImageViewModel::defaultRelease(unsigned flags, const QPoint &client)
{
    if (AnnotationRelease(flags, client))
        return;
    QPoint snapped = client;
    SnapPointToGrid(snapped);
    if (ImageViewDocument *doc = document())
        doc->OnLButtonUp(flags, snapped, ViewWidget());
}

void ImageViewModel::OnLButtonDblClk(unsigned flags, const QPoint &client)
{
    SyncGeometry();
    AnnotationDoubleClick(flags, client, ClientToImage(client));
}

// ---- Right button

void ImageViewModel::HandleRButtonDown(unsigned flags, const QPoint &client)
{
    ImageViewDocument *doc = document();
    // A measurement in progress has first claim on the right button, ahead of the live toggle and
    // the menu.
    if (doc && doc->GetTool() != ToolIdle && doc->IsMeasureInProgress()) {
        doc->OnRButtonDown(flags, client, ViewWidget());
        return;
    }
    if (GetRightMouseButtonAction() != 0) {
        // The right button toggles live video: a live image freezes, a frozen one goes live.
        Freeze(IsLive());
        return;
    }
    ShowContextMenu(BuildContextMenu(client), client);
}

void ImageViewModel::HandleRButtonUp(unsigned flags, const QPoint &client)
{
    if (ImageViewDocument *doc = document())
        doc->OnRButtonUp(flags, client, ViewWidget());
}

void ImageViewModel::HandleRButtonDblClk(unsigned flags, const QPoint &client)
{
    if (ImageViewDocument *doc = document())
        doc->OnRButtonDblClk(flags, client, ViewWidget());
}

std::vector<ContextMenuEntry> ImageViewModel::BuildContextMenu(const QPoint &client)
{
    SyncGeometry();
    std::vector<ContextMenuEntry> menu;
    const auto add = [&](int stringId, int commandId, bool enabled = true) {
        // Entries are only collected here; HandleRButtonDown passes the list on to be shown.
        menu.push_back({stringId, commandId, enabled});
    };
    // An entry with default values stands for a separator.
    const auto separator = [&] { menu.push_back({}); };

    ImageViewDocument *doc = document();
    const int annotations = m_image ? m_image->GetAnnotationCount() : 0;
    const int measurements = doc ? doc->GetMeasureCount() : 0;
    const int shownPlanes = m_bitplanes ? m_bitplanes->GetSelectedBitplanesCount() : 0;
    const bool live = IsLive() != 0;
    const QPoint image = ClientToImage(client);

    if (annotations > 0 && AnnotationAt(image) && HitTestAnnotations(image)) {
        Repaint(QRect(), true);
        add(IDS_POPUP_ANNOTATION_SETTINGS, ID_ANNOTATION_SETTINGS);
        separator();
        add(IDS_POPUP_DELETE_ANNOTATION, ID_DELETE_ANNOTATION);
        add(IDS_POPUP_TO_FRONT, ID_ANNOTATION_TO_FRONT);
        add(IDS_POPUP_TO_BACK, ID_ANNOTATION_TO_BACK);
    }
    // The three branches exclude each other. Each leaves its group open when planes are shown, so
    // that the bitplane entry can join it, and the separator follows there. With 2 annotations, no
    // measurements and 1 plane, both burn-in entries stand together and one line closes them.
    if (annotations > 0 && measurements == 0) {
        add(IDS_POPUP_DELETE_ALL_ANNOTATIONS, ID_DELETE_ALL_ANNOTATIONS);
        separator();
        add(IDS_POPUP_BURN_IN_ANNOTATIONS, ID_BURN_IN_ANNOTATIONS);
        if (shownPlanes == 0)
            separator();
    } else if (annotations == 0 && measurements > 0) {
        add(IDS_POPUP_CLEAR_MEASUREMENTS, ID_CLEAR_MEASUREMENTS);
        add(IDS_POPUP_MEASUREMENT_SETTINGS, ID_MEASUREMENT_SETTINGS);
        separator();
        add(IDS_POPUP_BURN_IN_MEASUREMENTS, ID_BURN_IN_MEASUREMENTS);
        if (shownPlanes == 0)
            separator();
    } else if (annotations > 0 && measurements > 0) {
        add(IDS_POPUP_DELETE_ALL_ANNOTATIONS, ID_DELETE_ALL_ANNOTATIONS);
        add(IDS_POPUP_CLEAR_MEASUREMENTS, ID_CLEAR_MEASUREMENTS);
        add(IDS_POPUP_MEASUREMENT_SETTINGS, ID_MEASUREMENT_SETTINGS);
        add(IDS_POPUP_CLEAR_IMAGE, ID_CLEAR_IMAGE);
        separator();
        add(IDS_POPUP_BURN_IN_ANNOTATIONS, ID_BURN_IN_ANNOTATIONS);
        add(IDS_POPUP_BURN_IN_MEASUREMENTS, ID_BURN_IN_MEASUREMENTS);
    }
    if (shownPlanes > 0) {
        add(IDS_POPUP_BURN_IN_BITPLANES, ID_BURN_IN_BITPLANES);
        if (annotations > 0 && measurements > 0)
            add(IDS_POPUP_BURN_IN_EVERYTHING, ID_BURN_IN_EVERYTHING);
        separator();
    } else if (annotations > 0 && measurements > 0) {
        separator();
    }
    if (CVideoInputUnit *device = GetInputDevice(); device && device->IsAvailable())
        add(live ? IDS_POPUP_FREEZE_IMAGE : IDS_POPUP_SHOW_LIVE_VIDEO, ID_LIVE);
    if (!live) {
        add(IDS_POPUP_SAVE_IMAGE, ID_SAVE_IMAGE);
        if (m_image && m_image->GetWidth() > 0 && m_image->GetHeight() > 0)
            add(IDS_POPUP_COPY, ID_EDIT_COPY);
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        // Paste is greyed out rather than left out when the clipboard holds neither an image nor
        // file references. The clipboard data can be null, so it is tested first.
        add(IDS_POPUP_PASTE, ID_EDIT_PASTE, clipboard && (clipboard->hasImage() || clipboard->hasUrls()));
        add(IDS_POPUP_PRINT_IMAGE, ID_PRINT_IMAGE);
    }
    separator();
    add(IDS_POPUP_ZOOM_IN, ID_ZOOM_IN);
    add(IDS_POPUP_ZOOM_OUT, ID_ZOOM_OUT);
    if (!live) {
        separator();
        add(IDS_POPUP_IMAGE_PROPERTIES, ID_IMAGE_PROPERTIES);
    }
    return menu;
}

// ---- Keyboard

bool ImageViewModel::OnKeyDown(int key, bool autoRepeat)
{
    // In this state whatever key is pressed only ends the magnifier and does nothing else. The
    // false result sets this apart from the normal path, which returns true.
    if (ImageViewDocument *doc = document(); doc && doc->GetTool() == ToolMagnifierKey) {
        doc->CancelTool();
        m_magnifier = 0;
        setCapture(false);
        return false;
    }
    // Holding Shift repeats the key event, but the magnifier is already on by then, so the image
    // is frozen once per hold.
    if (key == Qt::Key_Shift && m_renderingMode == 0 && !m_magnifier) {
        Freeze(1);
        m_magnifier = 1;
        Repaint(QRect(), true);
    }
    // Zooming skips repeats, so a held key changes the zoom by one step.
    if (!autoRepeat) {
        if (key == Qt::Key_F3)
            OnZoomOut();
        else if (key == Qt::Key_F4)
            OnZoomIn();
    }
    return true;
}

bool ImageViewModel::OnKeyUp(int key)
{
    // Only the value 1, set by the Shift press, is cleared. A magnifier switched on with another
    // value stays when Shift is released.
    if (key == Qt::Key_Shift && m_renderingMode == 0 && m_magnifier == 1) {
        m_magnifier = 0;
        Repaint(QRect(), true);
    }
    return true;
}

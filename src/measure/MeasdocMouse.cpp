// Interactive measuring: the mouse road by tool state, the finish road, result text box drags,
// painting, removing measurements, the scale bar and the bitplane measurements.
#include "measure/Measdoc.h"

#include "libs/annotations/AnnoRuler.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/AngleMeasures.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/CircleMeasures.h"
#include "libs/measures/CountMeasure.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/GrainSizeMeasures.h"
#include "libs/measures/HardnessMeasures.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/OutlineMeasures.h"
#include "libs/measures/WeldMeasures.h"
#include "measure/MeasureDocView.h"
#include "measure/PointCountingMeasure.h"
#include "resources/StringIds.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "services/ObjectInformation.h"
#include "services/ProgramServices.h"
#include "settings/LumaxisProperties.h"

#include <opencv2/core.hpp>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QWidget>

#include <cmath>

namespace {

// Turns mouse events and commands on the image into CMeasure objects owned by m_measures, with
// m_nTool as the state that decides whether a click starts, feeds or ends one. m_pCurrentMeasure
// and m_pDraggedMeasure only point into that list, so they must be cleared or replaced when their
// object leaves it. A press creates the object and hands it the click, moves feed it, and the
// release or a right click leads to FinishCurrentMeasure, which passes the result to the results
// window, the spreadsheet and the serial port. Point counts and bitplane measurements skip the
// drawing but join the same list and the same finish.
bool holdsCapture(QWidget *window)
{
    return window && QWidget::mouseGrabber() == window;
}

} // namespace

// ---- Left button

bool CMeasureDoc::OnLButtonDown(unsigned flags, const QPoint &point, QWidget *window)
{
    const double z = zoom();
    const QPoint origin = scrollOrigin();

    // A click right of or below the image sends the current result in export mode 2.
    if (m_nExportToCOM == 2 && m_pCurrentMeasure) {
        const QPoint at = CMeasure::ConvertToImageCoord(point, z, origin.x(), origin.y());
        const CImageInfo *current = image();
        // The comparison is strict: with an image 1000 pixels wide, x = 1000 still goes on to the
        // tool and x = 1001 sends the result. The sending click is used up here, so no tool sees
        // it.
        if (current && (at.x() > current->GetWidth() || at.y() > current->GetHeight())) {
            SendResultRS232(m_pCurrentMeasure);
            return true;
        }
    }

    // Result text boxes take the press before the active tool does, except while the window has
    // the mouse grabbed. OnLButtonUp goes back to m_nPreviousTool when the drag ends.
    if (!holdsCapture(window)) {
        for (const auto &held : m_measures) {
            if (held->HitTextBox(point, origin.x(), origin.y(), z)) {
                StartTextBoxDrag(held.get());
                held->OnLabelLButtonDown(flags, point, z, origin.x(), origin.y());
                SetTool(ToolTextBoxDrag);
                return true;
            }
        }
        // Line handles are tried only after every box has missed, so where a box and a handle
        // overlap the box wins.
        for (const auto &held : m_measures) {
            if (held->HitTextBoxLineStartAdorner(point, origin.x(), origin.y(), z)) {
                StartTextBoxDrag(held.get());
                SetTool(ToolTextBoxLineDrag);
                return true;
            }
        }
    }

    if (m_nTool != ToolIdle)
        freeze();

    const ToolSettings settings = toolSettings();
    CImageInfo *current = image();
    // Most cases only prepare m_pCurrentMeasure. The click itself is handed over once, after the
    // switch, so the press that creates a measure also gives it its first point. Cases that return
    // early skip that step.
    switch (m_nTool) {
    case ToolIdle:
        return false;
    case ToolXYRatioDevice: case ToolMagnification: case ToolXYRatioImage:
    case ToolCalibrateImage: case ToolOpticalZoom: case ToolCalibrationOther:
        calibrationLButtonDown(flags, point, window);
        break;
    case ToolDistance:
        startMeasure(std::make_unique<CDistanceMeasure>(current, settings.mainColor, settings.endBarLength), LabelDistance);
        break;
    // The first press of a new pair closes the measure left over from the last one, then moves to
    // ToolParallel, where further presses feed the same object until it is complete.
    case ToolParallelWaiting:
        FinishCurrentMeasure(true);
        startMeasure(std::make_unique<CRotatingParallelDistanceMeasure>(current, settings.mainColor), LabelParallel);
        SetTool(ToolParallel);
        break;
    case ToolParallel: {
        if (!m_pCurrentMeasure)
            return false;
        auto *parallel = dynamic_cast<CRotatingParallelDistanceMeasure *>(m_pCurrentMeasure);
        if (parallel && parallel->IsMeasurementComplete()) {
            ExcelGoToNextCell();
            startMeasure(std::make_unique<CRotatingParallelDistanceMeasure>(current, settings.mainColor), LabelParallel);
        }
        // The click is handed over here and the function returns, so the common call after the
        // switch cannot give it to the measure a second time.
        m_pCurrentMeasure->DoLButtonDown(flags, point, window, z, origin.x(), origin.y(), 0);
        return false;
    }
    case ToolCurve:
        startMeasure(std::make_unique<CCurveMeasure>(current, settings.mainColor), LabelCurve);
        break;
    case ToolArea:
        startMeasure(std::make_unique<CAreaMeasure>(current, settings.mainColor), LabelArea);
        break;
    case ToolRadius:
        startMeasure(std::make_unique<CCircleMeasure>(current, settings.mainColor), LabelRadius);
        break;
    case ToolCircle: {
        // The cast gives null both without a current measure and with one of another type; a
        // circle is then started without moving on in the spreadsheet. A finished circle moves to
        // the next cell first, an unfinished one is kept.
        auto *circle = dynamic_cast<CCircle2Measure *>(m_pCurrentMeasure);
        if (circle && (!circle->IsReady() || !circle->IsClosed()))
            break; // it takes the click
        if (circle)
            ExcelGoToNextCell();
        startMeasure(std::make_unique<CCircle2Measure>(current, settings.mainColor), LabelRadius);
        break;
    }
    // An angle takes two presses. The first creates it and sets ToolAngleSecondArm, for which
    // OnLButtonUp finishes nothing; the second sets ToolAngle again, so that its release finishes
    // the angle.
    case ToolAngle:
        startMeasure(std::make_unique<CAngleMeasure>(current, settings.mainColor), LabelAngle);
        SetTool(ToolAngleSecondArm);
        break;
    case ToolAngleSecondArm:
        SetTool(ToolAngle);
        break;
    case ToolAngleTwoLines: {
        auto *lines = dynamic_cast<CAngleMeasureTwoLines *>(m_pCurrentMeasure);
        if (lines && (!lines->IsReady() || lines->CanCreateNewMeasure() == 0))
            break;
        if (lines)
            ExcelGoToNextCell();
        startMeasure(std::make_unique<CAngleMeasureTwoLines>(current, settings.mainColor), LabelAngle);
        break;
    }
    case ToolCount:
        if (m_pCountWnd)
            m_pCountWnd->NextFieldIfNeeded(current);
        break;
    // Only the first click creates the polygon and later ones go to the same object. OnRButtonUp
    // finishes it and clears the pointer, which lets the next click start another.
    case ToolPolygon:
        if (!m_pCurrentMeasure)
            startMeasure(std::make_unique<CPolygonMeasure>(current, settings.mainColor), LabelPolygon);
        break;
    // Armed means that no measure exists yet for this run. The state changes at once, so the
    // following clicks feed this measure instead of creating more.
    case ToolLineInterceptsArmed:
        startMeasure(std::make_unique<CASTMMeasure>(current, settings.mainColor), LabelLineIntercepts);
        SetTool(ToolLineIntercepts);
        break;
    case ToolLineIntercepts:
        if (m_pCurrentMeasure)
            showStatus(m_pCurrentMeasure->GetStatusBarString());
        break;
    case ToolCircleIntercepts: {
        // All measures are hidden first, so that just the circle being worked on shows. An
        // unfinished one is made visible again below, and a finished one stays hidden while a new
        // circle replaces it.
        for (const auto &held : m_measures)
            held->MakeInvisible();
        auto *circle = dynamic_cast<CSnyderGraffMeasure *>(m_pCurrentMeasure);
        const auto makeCircle = [&] {
            startMeasure(std::make_unique<CSnyderGraffMeasure>(current, settings.mainColor, GetFirstView(),
                                                               settings.grainRadius, QStringLiteral("um")),
                         LabelCircleIntercepts);
        };
        if (circle && !circle->IsReady()) {
            circle->MakeVisible();
        } else if (circle) {
            ExcelGoToNextCell();
            makeCircle();
            redrawNow();
        } else if (!m_pCurrentMeasure) {
            makeCircle();
        }
        if (m_pCurrentMeasure)
            showStatus(m_pCurrentMeasure->GetStatusBarString());
        break;
    }
    case ToolHardness:
        SetTool(ToolHardnessPlaced);
        break;
    // The remaining tools create nothing on a press; the click goes to whatever measure is already
    // current.
    default:
        break;
    }

    if (!m_pCurrentMeasure)
        return false;
    m_pCurrentMeasure->DoLButtonDown(flags, point, window, z, origin.x(), origin.y(), 0);
    // m_nTool is read again here and may differ from the value the switch started with.
    // ToolObjectAnalysis has to file its result now, because OnLButtonUp does nothing special for
    // that tool.
    if (m_nTool == ToolCount && m_pCountWnd) {
        m_pCountWnd->UpdateCounts();
    } else if (m_nTool == ToolObjectAnalysis) {
        services::ShowObjectInformation(m_pCurrentMeasure);
        FinishCurrentMeasure(false);
    } else if (m_nTool == ToolObjectMeasure) {
        services::ShowObjectInformation(m_pCurrentMeasure);
    }
    return true;
}

// Offers the move to one taker after another: calibration, a text box drag, the current measure,
// then the hover test over text boxes. The first that takes it ends the function with true, so the
// order sets the priority.
bool CMeasureDoc::OnMouseMove(unsigned flags, const QPoint &point, QWidget *window)
{
    const double z = zoom();
    const QPoint origin = scrollOrigin();

    if (calibrationMouseMove(flags, point, window))
        return true;
    if (m_nTool == ToolTextBoxDrag && m_pDraggedMeasure) {
        m_pDraggedMeasure->OnLabelMouseMove(flags, point, z, origin.x(), origin.y());
        redrawNow();
        return true;
    }
    if (m_nTool == ToolTextBoxLineDrag && m_pDraggedMeasure) {
        // The old start is read before the update, because the repaint has to cover the line where
        // it was as well as where it is now.
        const QPoint oldStart = m_pDraggedMeasure->GetTextBoxLineStart();
        m_pDraggedMeasure->UpdateTextBoxLineStart(point, z, origin.x(), origin.y());
        const QPoint corners[3] = {oldStart, m_pDraggedMeasure->GetTextBoxLineStart(),
                                   m_pDraggedMeasure->GetTextBoxLineEnd()};
        QRect area;
        for (const QPoint &corner : corners) {
            const QPoint c = CMeasure::ConvertToClientCoord(corner, z, origin.x(), origin.y());
            // QRect(c, c) is one pixel in size and therefore not null, so just the first corner
            // replaces the rectangle and the others widen it. Corners at (10,10), (14,12) and
            // (40,30) give (10,10) to (40,30), and the one pixel margin makes it (9,9) to (41,31).
            area = area.isNull() ? QRect(c, c) : area.united(QRect(c, c));
        }
        if (m_pView)
            m_pView->RedrawNow(area.adjusted(-1, -1, 1, 1));
        return true;
    }

    // States 7 to 36 are the ones in which a move reaches the current measure. Of these, only the
    // five listed below also redraw for the magnifier here, while the states outside the range all
    // do. New tool values have to be checked against both conditions.
    const bool measuringState = m_nTool >= 7 && m_nTool <= 36;
    if ((!measuringState || m_nTool == 10 || m_nTool == 12 || m_nTool == 17 || m_nTool == 22 || m_nTool == 25)
        && m_pView && m_pView->IsMagnifierOn())
        redrawNow();

    // A nonzero answer means the measure used the move. With zero the move goes on to the hover
    // test, so a finished measure that no longer reacts does not block the text box cursor.
    if (measuringState && m_pCurrentMeasure
        && m_pCurrentMeasure->DoMouseMove(flags, point, window, z, origin.x(), origin.y()) != 0)
        return true;

    // The move cursor is held back while a measure is unfinished or the mouse is grabbed, since
    // the move then belongs to the drawing.
    if ((!m_pCurrentMeasure || m_pCurrentMeasure->IsReady()) && !holdsCapture(window)) {
        for (const auto &held : m_measures) {
            if (held->HitTextBox(point, origin.x(), origin.y(), z)
                || held->HitTextBoxLineStartAdorner(point, origin.x(), origin.y(), z)) {
                if (m_pView)
                    m_pView->SetSizeAllCursor();
                return true;
            }
        }
    }
    return OnMouseMoveIdle(window, point, origin.x(), origin.y(), z);
}

// Takes no move: the false answer passes through OnMouseMove and tells its caller that the move
// was not used.
bool CMeasureDoc::OnMouseMoveIdle(QWidget *, const QPoint &, int, int, double)
{
    return false;
}

bool CMeasureDoc::OnLButtonUp(unsigned flags, const QPoint &point, QWidget *window)
{
    const double z = zoom();
    const QPoint origin = scrollOrigin();

    calibrationLButtonUp(flags, point, window);
    if ((m_nTool == ToolTextBoxDrag || m_nTool == ToolTextBoxLineDrag) && m_pDraggedMeasure) {
        // The measure must get the release before EndTextBoxDrag, which clears m_pDraggedMeasure.
        m_pDraggedMeasure->OnLabelLButtonUp(flags, point, z, origin.x(), origin.y());
        EndTextBoxDrag();
        SetTool(m_nPreviousTool);
    }

    UpdateAllViewsAndDevice();
    if (!m_pCurrentMeasure)
        return false;
    CMeasure *current = m_pCurrentMeasure;
    current->SetTextBoxLineEnd(current->GetTextBoxLineEnd(), z, origin.x(), origin.y());
    current->SetTextBoxLineStart(current->GetTextBoxLineStart(), z, origin.x(), origin.y());
    current->DoLButtonUp(flags, point, window, z, origin.x(), origin.y());

    // The tools of the first group are done with one release and let go of the measure. Those
    // passing false keep it current, so that further clicks can continue or correct it; each such
    // release files the result again. The two weld tools wait until the measure reports itself
    // ready.
    switch (m_nTool) {
    case ToolDistance:
    case ToolCurve:
    case ToolArea:
    case ToolRadius:
    case ToolAngle:
        FinishCurrentMeasure(true);
        break;
    case ToolParallel:
    case ToolHorizontal:
    case ToolVertical:
    case ToolCircle:
    case ToolAngleTwoLines:
    case ToolHardness:
    case ToolHardnessPlaced:
    case ToolWeldS:
        FinishCurrentMeasure(false);
        break;
    case ToolPointCounting:
        UpdatePointCountStatistics();
        FinishCurrentMeasure(false);
        break;
    case ToolWeldA:
    case ToolWeldComplete:
        if (current->IsReady())
            FinishCurrentMeasure(false);
        break;
    default:
        break;
    }

    // Tested a second time, because FinishCurrentMeasure may have let go of the measure.
    if (!m_pCurrentMeasure)
        return false;
    showStatus(m_pCurrentMeasure->GetStatusBarString());
    return true;
}

// ---- Right button

void CMeasureDoc::OnRButtonDown(unsigned flags, const QPoint &point, QWidget *window)
{
    if (!m_pCurrentMeasure)
        return;
    const double z = zoom();
    const QPoint origin = scrollOrigin();
    // Reads m_pCurrentMeasure anew at each call and answers 0 when there is none. The cases below
    // may delete or replace the measure before they call it, so a pointer saved earlier would not
    // do.
    const auto feed = [&]() -> int {
        return m_pCurrentMeasure ? m_pCurrentMeasure->DoRButtonDown(flags, point, window, z, origin.x(), origin.y())
                                 : 0;
    };

    switch (m_nTool) {
    case ToolIdle:
        return;
    case ToolParallelWaiting:
    case ToolParallel:
        // ToolParallelWaiting makes the next left press finish this measure and start a new one.
        SetTool(ToolParallelWaiting);
        feed();
        return;
    case ToolCircle:
    case ToolAngleTwoLines: {
        // A right click throws away a circle or pair of lines that is still unfinished; a finished
        // one stays and just receives the click.
        auto *circle = dynamic_cast<CCircle2Measure *>(m_pCurrentMeasure);
        if (m_nTool == ToolCircle && circle && !circle->IsReady())
            DeleteLastMeasure();
        auto *lines = dynamic_cast<CAngleMeasureTwoLines *>(m_pCurrentMeasure);
        if (lines && !lines->IsReady())
            DeleteLastMeasure();
        feed();
        return;
    }
    case ToolCount:
        feed();
        if (m_pCountWnd)
            m_pCountWnd->UpdateCounts();
        return;
    case ToolLineInterceptsArmed:
        feed();
        return;
    case ToolLineIntercepts:
    case ToolCircleIntercepts:
        feed();
        // The click may close one line or complete the whole measure. Only a complete one is filed
        // and ended; otherwise the status bar asks for the next line and the same measure goes on.
        if (m_pCurrentMeasure && m_pCurrentMeasure->IsReady()) {
            FinishCurrentMeasure(true);
            EndCurrentMeasure();
        } else {
            SetStatusBarText(IDS_ASTM_NEXT_LINE);
        }
        return;
    case ToolHardness:
    case ToolHardnessPlaced: {
        // A right click closes the current hardness measure and puts a new one in its place. The
        // call at the end therefore reaches the new measure, not the one marked ready here.
        m_pCurrentMeasure->SetReady();
        ExcelGoToNextCell();
        std::unique_ptr<CMeasure> hardness = makeHardnessMeasure();
        hardness->SetName(TakeLabel(LabelHardness));
        m_pCurrentMeasure = append(std::move(hardness));
        SetTool(ToolHardnessPlaced);
        redrawNow();
        feed();
        return;
    }
    case ToolWeldS:
    case ToolWeldA:
        feed();
        SetTool(ToolIdle);
        return;
    case ToolPointCounting:
        // A right click ends the count as "Ready" does, so a routine waiting on it goes on.
        feed();
        EndCurrentMeasure();
        return;
    case ToolWeldComplete:
        SetStatusBarText(IDS_WELD_EDGE);
        // A zero answer leaves the tool active, so the measure can take more clicks.
        if (feed() != 0)
            SetTool(ToolIdle);
        return;
    default:
        feed();
        return;
    }
}

// Finishes a polygon on the release, after the press has been handed to it in OnRButtonDown.
// FinishCurrentMeasure lets go of the measure only when the spreadsheet took it, so the pointer is
// cleared here in any case; otherwise the next left click would add to the old polygon.
void CMeasureDoc::OnRButtonUp(unsigned, const QPoint &, QWidget *)
{
    if (m_nTool == ToolPolygon && m_pCurrentMeasure) {
        FinishCurrentMeasure(true);
        m_pCurrentMeasure = nullptr;
    }
}

// ---- Finishing

void CMeasureDoc::FinishCurrentMeasure(bool release)
{
    // Files the result but does not have to end the measure: several tools come here at each
    // release with the same object. The measure stays in m_measures whichever way this goes.
    CMeasure *measure = m_pCurrentMeasure;
    if (!measure)
        return;
    if (services::IImageFrameServices *imageFrame = frame())
        imageFrame->RegisterMeasurement(measure);
    showStatus(measure->GetStatusBarString());
    // Letting go needs both the caller's wish and a successful save to the spreadsheet. Without
    // the save the measure stays current even when release is true, and callers that need it gone
    // must see to that themselves.
    if (SaveMeasureToExcel(measure) && release) {
        measure->SetReady();
        ExcelGoToNextCell();
        m_pCurrentMeasure = nullptr;
    }
    // Export mode 1 sends at each finish, but not for a measure just released to the spreadsheet
    // above, as the pointer is null by then. Mode 2 waits for the click outside the image in
    // OnLButtonDown.
    if (m_nExportToCOM == 1 && m_pCurrentMeasure == measure)
        SendResultRS232(measure);
}

// Ends a text box drag and files the measure again, so that the frame receives it in its state
// after the drag. While another measure is still unfinished it answers false and changes nothing.
bool CMeasureDoc::EndTextBoxDrag()
{
    if ((m_pCurrentMeasure && !m_pCurrentMeasure->IsReady()) || !m_pDraggedMeasure)
        return false;
    if (services::IImageFrameServices *imageFrame = frame())
        imageFrame->RegisterMeasurement(m_pDraggedMeasure);
    m_pDraggedMeasure->ReleaseCurrentTextBoxSubMeasure();
    m_pDraggedMeasure = nullptr;
    redrawNow();
    return true;
}

// Makes the same two tests as the hover part of OnMouseMove without touching the cursor. It
// answers false while a measure is unfinished, as clicks then belong to the drawing.
bool CMeasureDoc::HitTestTextBoxes(const QPoint &point, int scrollX, int scrollY, double zoom) const
{
    if (m_pCurrentMeasure && !m_pCurrentMeasure->IsReady())
        return false;
    for (const auto &held : m_measures)
        if (held->HitTextBox(point, scrollX, scrollY, zoom) || held->HitTextBoxLineStartAdorner(point, scrollX, scrollY, zoom))
            return true;
    return false;
}

// ---- Painting

void CMeasureDoc::DrawMeasures(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom)
{
    const CMeasurementColorAndStyleSettings &settings = colorAndStyle();
    // Measures that live in the display bitmap are left out, since DrawMeasuresIntoImage has put
    // them into the pixels and they would otherwise appear twice. Calibration comes last and so
    // lies on top.
    for (const auto &held : m_measures)
        if (!held->IsMeasurementDrawnInDisplayBitmap())
            held->DoPaint(painter, window, settings, 1, held.get() == m_pCurrentMeasure, scrollX, scrollY, zoom);
    drawCalibration(painter, window, scrollX, scrollY, zoom, false);
}

void CMeasureDoc::DrawMeasuresDD(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom)
{
    const CMeasurementColorAndStyleSettings &settings = colorAndStyle();
    for (const auto &held : m_measures)
        if (!held->IsMeasurementDrawnInDisplayBitmap())
            held->DoPaintDD(painter, window, settings, held.get() == m_pCurrentMeasure, scrollX, scrollY, zoom);
    drawCalibration(painter, window, scrollX, scrollY, zoom, true);
}

// Handles exactly the measures that DrawMeasures and DrawMeasuresDD leave out. The two conditions
// must stay opposites, or a measure is drawn twice or not at all.
void CMeasureDoc::DrawMeasuresIntoImage(CImageInfo *target)
{
    for (const auto &held : m_measures)
        if (held->IsMeasurementDrawnInDisplayBitmap())
            held->DrawMeasurementInDisplayBitmap(target);
}

void CMeasureDoc::DrawMeasuresForBurnIn(CImageInfo *image)
{
    if (!image || image->IsEmpty())
        return;
    // Pixel based measures go in first, so the lines and texts painted below end up on top of
    // them.
    DrawMeasuresIntoImage(image);
    cv::Mat &pixels = image->mat();
    // The canvas uses the memory of the matrix without copying it, so painting changes the image
    // itself. This needs three 8-bit channels in blue, green, red order, and the step gives the
    // true length of a row including padding. The matrix must not be reallocated while the canvas
    // is in use.
    QImage canvas(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    QPainter painter(&canvas);
    const CMeasurementColorAndStyleSettings &settings = colorAndStyle();
    // Offset 0 and zoom 1.0 make painting coordinates equal image pixels, whatever the view shows.
    // No measure is passed as current.
    for (const auto &held : m_measures)
        if (!held->IsMeasurementDrawnInDisplayBitmap())
            held->DoPaintDD(&painter, nullptr, settings, false, 0, 0, 1.0);
}

// ---- Removing

void CMeasureDoc::DeleteLastMeasure()
{
    if (m_measures.empty())
        return;
    // Curve, area, radius, circle and two-line tools go straight to the removal. The others end
    // their current measure first, and ToolParallel also returns to waiting so that the next press
    // starts afresh.
    switch (m_nTool) {
    case ToolParallel:
        EndCurrentMeasure();
        SetTool(ToolParallelWaiting);
        break;
    case ToolCurve:
    case ToolArea:
    case ToolRadius:
    case ToolCircle:
    case ToolAngleTwoLines:
        break;
    default:
        EndCurrentMeasure();
        break;
    }
    // Checked again after EndCurrentMeasure, because back() on an empty list is undefined.
    if (m_measures.empty())
        return;
    CMeasure *last = m_measures.back().get();
    if (services::IImageFrameServices *imageFrame = frame())
        imageFrame->UnregisterMeasurement(last);
    // Taking the measure out of the list keeps the object alive a little longer: the display is
    // rebuilt without it, while the spreadsheet exporter can still be told which one goes.
    std::unique_ptr<CMeasure> taken = takeMeasure(last);
    if (taken->IsMeasurementDrawnInDisplayBitmap() && m_pView)
        m_pView->UpdateDisplay();
    if (m_bInteractiveMode && CMeasure::m_pExcelTemplateExporter)
        CMeasure::m_pExcelTemplateExporter->DeleteMeasurement(*taken);
    // A point count taken back leaves the series with its row.
    const bool count = dynamic_cast<const CPointCountingMeasure *>(taken.get()) != nullptr;
    taken.reset();
    // Runs once the count has left the list, so that the statistics of the remaining fields are
    // worked out without it. The current count's row may be renewed too, as nobody files it
    // afterwards.
    if (count)
        updatePointCountSeries(QString(), true);
    UpdateAllViewsAndDevice();
}

// Removes all measures or, with all false, only those that do not span several frames. The tool's
// unfinished work is settled first, while the pointers and the list still agree.
void CMeasureDoc::RemoveMeasures(bool all)
{
    switch (m_nTool) {
    case ToolParallelWaiting:
    case ToolParallel:
        FinishCurrentMeasure(true);
        SetTool(ToolParallelWaiting);
        break;
    case 10: case 11: case 12: case 13:
    case 32: case 33: case 34: case 35: case 36:
        EndCurrentMeasure();
        break;
    case ToolCircle:
        if (auto *circle = dynamic_cast<CCircle2Measure *>(m_pCurrentMeasure); circle && !circle->IsReady())
            DeleteLastMeasure();
        break;
    case ToolAngleTwoLines:
        if (auto *lines = dynamic_cast<CAngleMeasureTwoLines *>(m_pCurrentMeasure); lines && !lines->IsReady())
            DeleteLastMeasure();
        break;
    default:
        break;
    }
    if (all)
        EndPendingMeasures();

    bool inBitmap = false;
    MeasureList kept;
    for (auto &held : m_measures) {
        held->HideMultiFrameMeasureContent();
        // Kept measures change lists but not addresses, since only the unique_ptr moves.
        // m_pCurrentMeasure and m_pDraggedMeasure therefore stay valid if they point to one of
        // them.
        if (!all && held->IsMultiFrameMeasure()) {
            kept.push_back(std::move(held));
            continue;
        }
        inBitmap = inBitmap || held->IsMeasurementDrawnInDisplayBitmap();
        // The objects not kept are destroyed when the list is replaced below, so pointers to them
        // have to go first.
        if (held.get() == m_pCurrentMeasure)
            m_pCurrentMeasure = nullptr;
        if (held.get() == m_pDraggedMeasure)
            m_pDraggedMeasure = nullptr;
    }
    m_measures = std::move(kept);
    services::ShowObjectInformation(nullptr);
    // The bitmap still contains what the removed measures drew into it and has to be built again;
    // this is skipped if none of them drew there.
    if (inBitmap && m_pView)
        m_pView->UpdateDisplay();
    UpdateAllViewsAndDevice();
}

void CMeasureDoc::UndoLastAction()
{
    if (m_measures.empty())
        return;
    const QPoint origin = scrollOrigin();
    CMeasure *last = m_measures.back().get();
    // Zero means there was nothing to undo, and the views are left as they are. The step is asked
    // of the newest measure in the list, which need not be the current one.
    if (last->UndoLastAction(zoom(), origin.x(), origin.y()) == 0)
        return;
    if (last->IsMeasurementDrawnInDisplayBitmap() && m_pView)
        m_pView->UpdateDisplay();
    UpdateAllViewsAndDevice();
}

// ---- Scale bar

void CMeasureDoc::PlaceScaleBar(int anchor)
{
    CImageInfo *current = image();
    // An image gets at most one scale bar this way: the call does nothing if the view already
    // counts one.
    if (!current || !m_pView || m_pView->CountScaleBars() != 0)
        return;
    CRulerProperties properties;
    properties.LoadProperties(QStringLiteral("Ruler"), current->GetMagnification());
    auto ruler = std::make_unique<CAnnoRuler>(QPoint(0, 0), current->GetPixelWidth(), current->GetPixelHeight(),
                                              current->GetScaleFactor(), current->GetWidth(), current->GetHeight(),
                                              current->GetUnit(), current->GetMagnification(), properties);
    // The bar is created at (0, 0) and measured there, because its size is known only once it
    // exists; the move below then brings it to its place.
    const QRect bounds = ruler->GetBoundsRect(0, 0, 1.0, 1).normalized();
    const int w = bounds.width();
    const int h = bounds.height();
    const int W = current->GetWidth();
    const int H = current->GetHeight();
    int dx = 0;
    int dy = 0;
    // Anchors number a 3 by 3 grid by rows, with a margin of 10 pixels at the edges. Anchor 5 is
    // column 2, row 1: for an image of 1000 by 800 and a bar of 200 by 40, x = 1000 - 200 - 10 =
    // 790 and y = 400 - 20 = 380. Any other value leaves the bar where it was created.
    if (anchor >= 0 && anchor <= 8) {
        const int column = anchor % 3;
        const int row = anchor / 3;
        const int x = column == 0 ? 10 : column == 1 ? W / 2 - w / 2 : W - w - 10;
        const int y = row == 0 ? 10 : row == 1 ? H / 2 - h / 2 : H - h - 10;
        // The bounds need not begin at the bar's own origin, so their offset is taken off to bring
        // the visible edge to x.
        dx = x - bounds.left();
        dy = y - bounds.top();
    }
    ruler->Move(dx, dy);
    ruler->m_nMode = 2;
    m_pView->AddAnnotation(std::move(ruler));
    m_pView->SelectAnnotation(nullptr);
    if (QWidget *window = m_pView->GetWindow())
        window->update();
}

// ---- Point counting

void CMeasureDoc::StartPointCounting(platform::WindowHandle routineWindow)
{
    CancelTool();
    freeze();
    CLumaxisProperties *properties = GetAppProperties();
    const CPointCountingSettings settings = properties ? properties->m_PointCountingSettings : CPointCountingSettings();
    auto count = std::make_unique<CPointCountingMeasure>(image(), m_pView ? m_pView->GetBitplaneBuffer() : nullptr,
                                                         GetFirstView(), routineWindow, settings);
    count->SetDocument(this);
    // The pointer is taken before the ownership moves into the list, as count is empty afterwards.
    m_pCurrentMeasure = count.get();
    count->SetName(TakeLabel(LabelPointCounting));
    append(std::move(count));
    // The statistics are found by walking m_measures, so the count must be in the list by now; and
    // they must be set before the finish files it.
    UpdatePointCountStatistics();
    FinishCurrentMeasure(true);
    redrawNow();
    SetTool(ToolPointCounting);
}

void CMeasureDoc::UpdatePointCountStatistics()
{
    // Passes false because the callers file the current count themselves right afterwards.
    updatePointCountSeries(QString(), false);
}

void CMeasureDoc::PointCountResultDeleted(const CMeasure *measure)
{
    // The results window may still list the row at this point, so its identifier is passed along
    // to leave it out. Results of other kinds do not touch the series.
    if (dynamic_cast<const CPointCountingMeasure *>(measure))
        updatePointCountSeries(measure->GetUUID(), true);
}

namespace {

// Two NaN values count as equal here, although == says they differ. Without this, a row with an
// undefined figure would look changed and be renewed on every update.
bool samePointCountFigure(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool samePointCountStatistics(const PointCountStatistics &a, const PointCountStatistics &b)
{
    return a.fields == b.fields && samePointCountFigure(a.mean, b.mean)
           && samePointCountFigure(a.standardDeviation, b.standardDeviation)
           && samePointCountFigure(a.confidence95, b.confidence95)
           && samePointCountFigure(a.relativeAccuracy, b.relativeAccuracy);
}

} // namespace

// Recalculates the running statistics of all point counts. The count whose identifier equals
// leaving is skipped even if it is still listed, and renewCurrent decides whether the row of the
// current count is renewed here too.
void CMeasureDoc::updatePointCountSeries(const QString &leaving, bool renewCurrent)
{
    // The fields of the series are the counts the results window lists, in its order, then those the
    // document holds that it does not list (none while the frame files every count). Clearing the
    // image's measurements (a threshold, an objective change, a burn-in, an analysis) leaves the
    // window's rows, so the series goes on until its rows are deleted.
    struct Field
    {
        const CPointCountingMeasure *row; // the results window's copy, or null
        CPointCountingMeasure *held;      // the document's count, or null
    };
    std::vector<Field> fields;
    // Finds the document's own count for a row by identifier, or null when the image's
    // measurements were cleared and just the row is left.
    const auto heldCount = [this](const QString &uuid) -> CPointCountingMeasure * {
        for (const auto &held : m_measures)
            if (auto *count = dynamic_cast<CPointCountingMeasure *>(held.get()); count && count->GetUUID() == uuid)
                return count;
        return nullptr;
    };
    services::IImageFrameServices *imageFrame = frame();
    CMeasureDataXTPFrameWnd *results = imageFrame ? imageFrame->GetResultsWindow() : nullptr;
    QSet<QString> listed;
    for (int row = 0; results && row < results->GetResultCount(); ++row) {
        const auto *copy = dynamic_cast<const CPointCountingMeasure *>(results->GetResult(row));
        if (!copy || copy->GetUUID() == leaving)
            continue;
        listed.insert(copy->GetUUID());
        fields.push_back({copy, heldCount(copy->GetUUID())});
    }
    // Adds the counts without a row. The identifiers gathered above keep a count from entering the
    // series twice.
    for (const auto &held : m_measures) {
        auto *count = dynamic_cast<CPointCountingMeasure *>(held.get());
        if (count && !listed.contains(count->GetUUID()) && count->GetUUID() != leaving)
            fields.push_back({nullptr, count});
    }

    // Each field gets the statistics of the series up to it; a row whose figures changed (a field
    // before it went) is renewed. The current count is filed by whoever changed it, unless asked here.
    std::vector<std::unique_ptr<CMeasure>> renewed;
    std::vector<double> fractions;
    // With fractions 0.10, 0.20 and 0.30 the second field is judged on the first two values and
    // the third on all three. If the first field goes, the others are worked out anew from {0.20}
    // and {0.20, 0.30}.
    for (const Field &field : fields) {
        // The document's count comes before the window's copy, which may have been filed before
        // the latest change.
        fractions.push_back(field.held ? field.held->GetAreaFraction() : field.row->GetAreaFraction());
        const PointCountStatistics statistics = PointCountStatistics::of(fractions);
        if (field.held)
            field.held->SetFieldStatistics(statistics);
        if (!field.row || samePointCountStatistics(field.row->GetFieldStatistics(), statistics))
            continue;
        // The caller's FinishCurrentMeasure is about to file this count, so renewing it here as
        // well would file it twice.
        if (field.held && field.held == m_pCurrentMeasure && !renewCurrent)
            continue;
        // The row is const and belongs to the results window, so the new figures go into a clone.
        std::unique_ptr<CMeasure> copy = field.held ? field.held->Clone() : field.row->Clone();
        if (auto *count = dynamic_cast<CPointCountingMeasure *>(copy.get())) {
            count->SetFieldStatistics(statistics);
            renewed.push_back(std::move(copy));
        }
    }
    // Rows are handed over only after the loop, because fields holds plain pointers to the
    // window's rows and adding results may replace them. results cannot be null if there is
    // anything to add, since a renewed field has a row from it.
    for (const auto &copy : renewed)
        results->AddResult(copy.get());
}

// The series is updated first, so that the current count is filed with its new statistics. For a
// count that is not current, the update itself renews the row if its figures changed.
void CMeasureDoc::PointCountChanged(CPointCountingMeasure *count)
{
    UpdatePointCountStatistics();
    if (count && count == m_pCurrentMeasure)
        FinishCurrentMeasure(false);
}

// ---- Bitplane measurements

bool CMeasureDoc::FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *settings, quint16 planes,
                               double *result)
{
    // No reference plane is needed, hence -1. With several planes in the mask, result ends up with
    // the value of the highest one measured.
    return measureBitplanes(BitplaneKind::Field, name, planes, settings, -1, result);
}

bool CMeasureDoc::ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *settings, quint16 planes)
{
    return measureBitplanes(BitplaneKind::Object, name, planes, settings, -1, nullptr);
}

bool CMeasureDoc::RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes)
{
    quint16 mask = 0;
    // Each nonzero entry sets the bit of its index: entries 0 and 3 give 1 + 8 = 9.
    for (int i = 0; i < 16; ++i)
        if (planes[std::size_t(i)])
            mask |= quint16(1u << i);
    return measureBitplanes(BitplaneKind::RelativeArea, name, mask, nullptr, referencePlane, nullptr);
}

// Shared path of the three calls above. The type behind settings must match kind, because it is
// cast without a check; null gives default settings, and RelativeArea does not read it.
bool CMeasureDoc::measureBitplanes(BitplaneKind kind, const QString &name, quint16 planes, const void *settings,
                                   int referencePlane, double *result)
{
    ClearMeasurements();
    if (m_pView)
        m_pView->ResetPresentationFilter();
    CancelTool();
    if (kind == BitplaneKind::Object)
        SetTool(ToolObjectMeasure);
    // Lets waiting paint and system events run before the long work, but holds back mouse and
    // keyboard input so that no click changes the document in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    redrawNow();
    freeze();

    CImageInfo *current = image();
    CBitplaneBuffer *buffer = m_pView ? m_pView->GetBitplaneBuffer() : nullptr;
    const bool haveBitplanes = current && buffer && buffer->GetWidth() == current->GetWidth()
                               && buffer->GetHeight() == current->GetHeight();
    // An empty mask succeeds without doing anything. Otherwise the bitplanes must exist and have
    // the size of the image; this is also what allows the loop to use buffer without testing it
    // for null.
    bool succeeded = haveBitplanes || planes == 0;
    const QRect roi = m_pView ? m_pView->GetROIRect() : QRect();
    const double roiArea = m_pView ? m_pView->GetROIArea() : 0.0;

    for (int plane = 0; succeeded && plane < 16; ++plane) {
        if (!(planes & (1u << plane)))
            continue;
        const COLORREF color = CBitplaneBuffer::GetBitplanesColor(CBitplaneBuffer::GetBitplaneFromIndex(plane));
        std::unique_ptr<CMeasure> measure;
        int answer = 0;
        if (kind == BitplaneKind::Field) {
            auto field = std::make_unique<CBitplaneFieldMeasure>(
                current, color, settings ? *static_cast<const CBitplaneFieldMeasureSettings *>(settings)
                                         : CBitplaneFieldMeasureSettings());
            field->SetBitplaneName(BrevmoorDLL_GetBitplaneName(plane));
            answer = field->DoLabelImage(plane, current, buffer->GetBitplanes(), roi, roiArea);
            measure = std::move(field);
        } else if (kind == BitplaneKind::Object) {
            auto objects = std::make_unique<CBitplaneObjectMeasure>(
                current, color, settings ? *static_cast<const CBitplaneObjectMeasureSettings *>(settings)
                                         : CBitplaneObjectMeasureSettings());
            objects->SetBitplaneName(BrevmoorDLL_GetBitplaneName(plane));
            answer = objects->DoLabelImage(plane, current, buffer->GetBitplanes(), roi, roiArea);
            measure = std::move(objects);
        } else {
            auto relative = std::make_unique<CRelativeBitplaneAreaMeasure>(current, color);
            std::array<int, 16> flags{};
            // Each selected plane gets its own measure against the reference: mask 9 gives two
            // results, for plane 0 and for plane 3.
            flags[std::size_t(plane)] = 1;
            relative->SetPlaneFlags(flags);
            relative->SetReferencePlane(referencePlane);
            answer = relative->Calculate(buffer->GetBitplanes(), buffer->GetWidth(), buffer->GetHeight(), roi, roiArea);
            measure = std::move(relative);
        }
        measure->SetName(name);
        // A failed plane ends the run and its measure is discarded. Planes finished before it stay
        // in the document and in the results.
        if (answer == 0) {
            m_pCurrentMeasure = nullptr;
            succeeded = false;
            break;
        }
        // The measure has to be in the list and current before FinishCurrentMeasure, which works
        // on m_pCurrentMeasure alone.
        m_pCurrentMeasure = append(std::move(measure));
        if (kind == BitplaneKind::Field && result)
            *result = static_cast<CBitplaneFieldMeasure *>(m_pCurrentMeasure)->GetResult();
        FinishCurrentMeasure(false);
    }

    UpdateAllViewsAndDevice();
    if (kind != BitplaneKind::RelativeArea && m_pView)
        m_pView->UpdateDisplay();
    // Reached after failure as well as success, so the tool set for object measuring does not
    // outlast the call.
    CancelTool();
    return succeeded;
}

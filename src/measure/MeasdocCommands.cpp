// The measurement commands of the document: measuring, annotation and bitplane tools, each with its
// update rule.
#include "measure/Measdoc.h"

#include "libs/annotations/RulerProperties.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/CountMeasure.h"
#include "libs/measures/DistanceMeasures.h"
#include "libs/measures/Measure.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/WeldMeasures.h"
#include "libs/util/EventLogger.h"
#include "libs/util/Units.h"
#include "measure/MeasureDocView.h"
#include "measure/BitplaneMeasureSetup.h"
#include "measure/ObjectAnalysisSheet.h"
#include "measure/ThresholdDlg.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "platform/Prompts.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <QCoreApplication>
#include <QDialog>

#include <algorithm>

namespace {

// Cursor resources of the bitplane tools.
constexpr int kCursorLine = 11486;
constexpr int kCursorFill = 11487;
constexpr int kCursorSquare = 11485;

// A bitplane measurement of the menu that could not be made says so as the routine's measure steps do.
void bitplaneMeasurementFailed()
{
    platform::Prompts::current().messageBox(IDS_BITPLANE_MEASUREMENT_FAILED, platform::Prompts::Buttons::Ok,
                                            platform::Prompts::Icon::Warning);
}

// Used by the commands that work only in certain length units; each of them returns right after
// the message without setting its tool.
void unitError(int stringId)
{
    platform::Prompts::current().messageBox(stringId, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
}

} // namespace

// A tool command: the tool's own command again only ends it; another ends the current tool first.
void CMeasureDoc::toggleTool(int state, bool freezeFirst)
{
    // Compared before CancelTool runs, because cancelling may change m_nTool and the command could
    // then no longer tell its own tool from another.
    if (m_nTool == state) {
        CancelTool();
        return;
    }
    CancelTool();
    if (freezeFirst)
        freeze();
    SetTool(state);
}

// A toggling tool command, checked while its state is the tool and enabled unless the composite
// state is on; `start` makes the measurement the tool starts with.
void CMeasureDoc::addToolCommand(int id, int state, bool freezeFirst, std::function<void()> start)
{
    // The handler runs long after this method has returned, so it holds copies of its arguments,
    // including the start function.
    addCommand(id, [this, state, freezeFirst, start] {
        // Remembered before toggleTool changes the state. Without it, the press that ends a tool
        // would start a fresh measurement: with ToolCount active, the command must end the
        // counting and not create another count.
        const bool wasActive = m_nTool == state;
        toggleTool(state, freezeFirst);
        if (!wasActive && start)
            start();
    });
    addUpdate(id, [this, state](platform::CommandUpdate &update) {
        update.checked = m_nTool == state;
        update.enabled = m_nTool != ToolComposite;
    });
}

void CMeasureDoc::registerCommands()
{
    const auto checkStates = [this](int id, std::initializer_list<int> states, bool enableUnlessComposite) {
        // The array behind an initializer_list lives no longer than the call that passes it, so
        // the states are copied into a vector that the update rule can keep.
        const std::vector<int> list(states);
        addUpdate(id, [this, list, enableUnlessComposite](platform::CommandUpdate &update) {
            update.checked = std::find(list.begin(), list.end(), m_nTool) != list.end();
            update.enabled = !enableUnlessComposite || m_nTool != ToolComposite;
        });
    };

    addToolCommand(ID_MEASURE_LENGTH, ToolDistance, false);
    addCommand(ID_MEASURE_PARALLEL, [this] {
        // Both states belong to this one tool, the one before and the one during the measurement,
        // so the command ends it in either. toggleTool compares only a single state and would
        // restart it in the other.
        if (m_nTool == ToolParallelWaiting || m_nTool == ToolParallel) {
            CancelTool();
            return;
        }
        CancelTool();
        SetTool(ToolParallelWaiting);
    });
    checkStates(ID_MEASURE_PARALLEL, {ToolParallelWaiting, ToolParallel}, true);
    addCommand(ID_MEASURE_HORIZONTAL_DISTANCE, [this] { onHorizontalOrVerticalDistance(true); });
    checkStates(ID_MEASURE_HORIZONTAL_DISTANCE, {ToolHorizontalSetup, ToolHorizontal}, true);
    addCommand(ID_MEASURE_VERTICAL_DISTANCE, [this] { onHorizontalOrVerticalDistance(false); });
    checkStates(ID_MEASURE_VERTICAL_DISTANCE, {ToolVerticalSetup, ToolVertical}, true);
    addToolCommand(ID_MEASURE_CURVE, ToolCurve, false);
    addToolCommand(ID_MEASURE_AREA, ToolArea, false);
    addToolCommand(ID_MEASURE_RADIUS, ToolRadius, false);
    addToolCommand(ID_MEASURE_CIRCLE, ToolCircle, false);
    addToolCommand(ID_MEASURE_ANGLE, ToolAngle, false);
    addToolCommand(ID_MEASURE_ADJUSTABLE_ANGLE, ToolAngleTwoLines, false);
    addCommand(ID_MEASURE_POLYGON, [this] { toggleTool(ToolPolygon, false); });
    checkStates(ID_MEASURE_POLYGON, {ToolPolygon, 28}, true);

    addToolCommand(ID_COUNT_OBJECTS, ToolCount, false, [this] {
        // startMeasure takes over the measurement and returns a plain pointer to it, which the
        // count window needs below.
        CMeasure *count = startMeasure(std::make_unique<CCountMeasure>(image(), toolSettings().mainColor), LabelCount);
        // The window is made on first use and kept for later counts. Without a factory there is no
        // window, and the count goes on without one.
        if (!m_pCountWnd && countWindowFactory()) {
            m_pCountWnd = countWindowFactory()(*this, GetFirstView());
            // The window interface need not be a QObject, in which case the cast gives null. The
            // flag records the outcome at creation, so a pointer that is null later can be told
            // from a window that never was a QObject.
            m_countWndObject = dynamic_cast<QObject *>(m_pCountWnd.get());
            m_countWndIsObject = m_countWndObject != nullptr;
        }
        // Done on each start, because a window kept from an earlier count has to be pointed at the
        // new measurement.
        if (m_pCountWnd)
            m_pCountWnd->AttachCountMeasure(static_cast<CCountMeasure *>(count), 0);
    });

    addCommand(ID_ASTM_E112_LINE_INTERCEPT, [this] { onLineIntercepts(); });
    checkStates(ID_ASTM_E112_LINE_INTERCEPT, {ToolLineInterceptsArmed, ToolLineIntercepts}, true);
    addCommand(ID_ASTM_E112_CIRCLE_INTERCEPT, [this] { onCircleIntercepts(); });
    checkStates(ID_ASTM_E112_CIRCLE_INTERCEPT, {ToolCircleIntercepts}, true);
    addCommand(ID_MEASURE_HARDNESS, [this] { onHardness(); });
    checkStates(ID_MEASURE_HARDNESS, {ToolHardness, ToolHardnessPlaced}, true);

    // The weld tools freeze the image before their tool state is set and place their measurement
    // at once, unlike the distance and area tools above, which pass no start function.
    addToolCommand(ID_WELD_S_MEASURE, ToolWeldS, true, [this] {
        startMeasure(std::make_unique<CMeasureWeldS>(image(), toolSettings().mainColor), LabelWeldS);
    });
    addToolCommand(ID_WELD_A_MEASURE, ToolWeldA, true, [this] {
        startMeasure(std::make_unique<CMeasureWeldA>(image(), toolSettings().mainColor), LabelWeldA);
        SetStatusBarText(IDS_WELD_EDGE);
    });
    addToolCommand(ID_WELD_FULL_MEASURE, ToolWeldComplete, true, [this] {
        startMeasure(std::make_unique<CMeasureWeldComplete>(image(), toolSettings().mainColor), LabelWeld);
        SetStatusBarText(IDS_WELD_POLYGON);
    });

    // Not built with addToolCommand, because ending has an extra step: the current measurement is
    // marked ready before the tool is cancelled.
    addCommand(ID_POINT_COUNTING, [this] {
        if (m_nTool != ToolPointCounting) {
            StartPointCounting({});
            return;
        }
        if (m_pCurrentMeasure)
            m_pCurrentMeasure->SetReady();
        CancelTool();
    });
    addUpdate(ID_POINT_COUNTING, [this](platform::CommandUpdate &update) {
        update.checked = m_nTool == ToolPointCounting;
        update.enabled = true;
    });

    addCommand(ID_OBJECT_ANALYSIS, [this] { onObjectAnalysis(); });
    addUpdate(ID_OBJECT_ANALYSIS, [this](platform::CommandUpdate &update) {
        update.checked = m_nTool == ToolObjectAnalysis;
        update.enabled = true;
    });

    addCommand(ID_SHOW_OBJECTS, [this] { onShowObjectSettings(); });
    addCommand(ID_FIELD_MEASURE, [this] { onFieldMeasure(); });
    addUpdate(ID_FIELD_MEASURE, [](platform::CommandUpdate &update) { update.enabled = true; });
    addCommand(ID_OBJECT_MEASURE, [this] { onObjectMeasure(); });
    addUpdate(ID_OBJECT_MEASURE, [this](platform::CommandUpdate &update) {
        update.enabled = true;
        update.checked = m_nTool == ToolObjectMeasure;
    });
    addCommand(ID_RELATIVE_BITPLANE_AREA, [this] { onRelativeAreaMeasure(); });
    addUpdate(ID_RELATIVE_BITPLANE_AREA, [](platform::CommandUpdate &update) { update.enabled = true; });

    addCommand(ID_DELETE_LAST_MEASURE, [this] { DeleteLastMeasure(); });
    // Looks at the list only, so a measurement still held as pending, such as an object analysis
    // whose dialog is open, does not enable the command.
    addUpdate(ID_DELETE_LAST_MEASURE,
              [this](platform::CommandUpdate &update) { update.enabled = !m_measures.empty(); });
    addCommand(ID_CLEAR_MEASUREMENTS, [this] { ClearMeasurements(); });
    addUpdate(ID_CLEAR_MEASUREMENTS, [this](platform::CommandUpdate &update) { update.enabled = !m_measures.empty(); });

    // The composite measurement has no command of its own; its state only disables the others.
    addCommand(ID_MEASURE_COMPOSITE, [] {});
    addUpdate(ID_MEASURE_COMPOSITE,
              [this](platform::CommandUpdate &update) { update.checked = m_nTool == ToolComposite; });

    for (const auto &[id, state] : {std::pair{ID_ADD_LINE_ANNOTATION, 38}, std::pair{ID_ADD_ARROW_ANNOTATION, 40},
                                    std::pair{ID_ADD_TEXT_ANNOTATION, 43}}) {
        // The copy "state = state" is needed because a C++17 lambda cannot capture a name from a
        // structured binding directly.
        addCommand(id, [this, state = state] { toggleTool(state, true); });
        addUpdate(id, [this, state = state](platform::CommandUpdate &update) {
            update.enabled = true;
            update.checked = m_nTool == state;
        });
    }
    addCommand(ID_ADD_SCALE_BAR, [this] { onScaleBarCommand(); });
    addUpdate(ID_ADD_SCALE_BAR, [this](platform::CommandUpdate &update) {
        update.enabled = true;
        update.checked = m_nTool == ToolScaleBar;
    });

    // State and cursor for each bitplane tool. A cursor of 0 means that onBitplaneTool leaves the
    // view's cursor alone.
    const struct
    {
        int id;
        int state;
        int cursor;
    } bitplaneTools[] = {{ID_BITPLANE_PEN, 55, kCursorLine},
                         {ID_BITPLANE_LINE, 56, kCursorLine},
                         {ID_BITPLANE_SQUARE, 57, kCursorSquare},
                         {ID_BITPLANE_FILL, 58, kCursorFill},
                         {ID_BITPLANE_SELECT_AND_MOVE, 59, 0},
                         {ID_BITPLANE_AREA, 60, kCursorLine},
                         {ID_BITPLANE_ERASER, 61, 0}};
    for (const auto &tool : bitplaneTools) {
        // The table is local to this method, so the handler captures its row by value.
        addCommand(tool.id, [this, tool] { onBitplaneTool(tool.state, tool.cursor); });
        checkStates(tool.id, {tool.state}, true);
    }
    // Only stores the chosen command ID. It takes effect when the next bitplane tool starts, in
    // applyActiveBitplane, which turns the ID into a plane.
    addCommandRange(int(ID_ACTIVE_BITPLANE_NONE), int(ID_ACTIVE_BITPLANE_LAST),
                    [this](int id) { m_dActiveBitplane = quint32(id); });
}

// Makes the whole measurement within the command: the setup state holds while it is created,
// FinishCurrentMeasure completes it without waiting for a click, and the final state stays on for
// working with it. Only the setup state counts as a second press, so the command given in the
// final state starts anew.
void CMeasureDoc::onHorizontalOrVerticalDistance(bool horizontal)
{
    if (m_pView)
        m_pView->Freeze(1, horizontal ? 1 : 0);
    const int setupState = horizontal ? ToolHorizontalSetup : ToolVerticalSetup;
    if (m_nTool == setupState) {
        CancelTool();
        return;
    }
    CancelTool();
    // Earlier distances of this kind give way to the new one.
    for (const auto &held : m_measures) {
        const bool sameKind = horizontal ? dynamic_cast<CHorisontalParallelDistanceMeasure *>(held.get()) != nullptr
                                         : dynamic_cast<CVerticalParallelDistanceMeasure *>(held.get()) != nullptr;
        // The older measurements are hidden but stay in m_measures, so the list keeps its length
        // and order while it is being walked.
        if (sameKind)
            held->MakeInvisible();
    }
    if (horizontal)
        UpdateAllViewsAndDevice();
    SetTool(setupState);
    const COLORREF color = toolSettings().mainColor;
    const QRect imageRect = m_pView ? m_pView->GetImageRect() : QRect();
    std::unique_ptr<CMeasure> measure;
    if (horizontal)
        measure = std::make_unique<CHorisontalParallelDistanceMeasure>(image(), color, GetFirstView(), imageRect);
    else
        measure = std::make_unique<CVerticalParallelDistanceMeasure>(image(), color, GetFirstView(), imageRect);
    startMeasure(std::move(measure), horizontal ? LabelHorizontal : LabelVertical);
    FinishCurrentMeasure(false);
    UpdateAllViewsAndDevice();
    SetTool(horizontal ? ToolHorizontal : ToolVertical);
}

// Has two ways to end. In the armed state there is nothing to complete and the tool is just
// cancelled; once intercepts are being measured, the current measurement is finished first.
void CMeasureDoc::onLineIntercepts()
{
    if (m_nTool == ToolLineIntercepts) {
        FinishCurrentMeasure(true);
        CancelTool();
        return;
    }
    if (m_nTool == ToolLineInterceptsArmed) {
        CancelTool();
        return;
    }
    CancelTool();
    freeze();
    // Checked after the previous tool has been cancelled, so a refused unit leaves the document
    // without a running tool and not with the old one.
    if (!imageUnitIsOneOf({Units::Micrometre, Units::Thou, Units::Millimetre})) {
        unitError(IDS_GRAIN_SIZE_UNIT);
        return;
    }
    SetTool(ToolLineInterceptsArmed);
}

// Needs the same units as the line intercepts but has a single state, so a second press simply
// cancels.
void CMeasureDoc::onCircleIntercepts()
{
    if (m_nTool == ToolCircleIntercepts) {
        CancelTool();
        return;
    }
    CancelTool();
    freeze();
    if (!imageUnitIsOneOf({Units::Micrometre, Units::Millimetre, Units::Thou})) {
        unitError(IDS_CIRCLE_INTERCEPT_UNIT);
        return;
    }
    SetTool(ToolCircleIntercepts);
}

void CMeasureDoc::onHardness()
{
    if (m_nTool == ToolHardness || m_nTool == ToolHardnessPlaced) {
        CancelTool();
        return;
    }
    CancelTool();
    freeze();
    // Narrower than the intercept tools: an image in millimetres is refused here although they
    // accept it.
    if (!imageUnitIsOneOf({Units::Micrometre, Units::Thou})) {
        unitError(IDS_HARDNESS_UNIT);
        return;
    }
    SetTool(ToolHardness);
    // The measurement is created together with the tool, after the unit check, so a refusal leaves
    // no half-made measurement behind.
    startMeasure(makeHardnessMeasure(), LabelHardness);
    redrawNow();
}

// Runs the analysis in one go: it creates the measurement as pending, lets the user set the
// threshold on it in a dialog, and only on acceptance moves it into the list, names it and labels
// the image. A second press ends the analysis.
void CMeasureDoc::onObjectAnalysis()
{
    if (m_nTool == ToolObjectAnalysis) {
        EndCurrentMeasure();
        CancelTool();
        return;
    }
    ClearMeasurements();
    if (m_pView)
        m_pView->ResetPresentationFilter();
    CancelTool();
    SetTool(ToolObjectAnalysis);
    // Lets waiting events such as repaints through before the dialog opens. User input is held
    // back, so a click or key press cannot start another command in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    freeze();

    CImageInfo *current = image();
    const double roiArea = m_pView ? m_pView->GetROIArea() : 0.0;
    // m_pendingMeasure owns the measurement until the answer is known. The plain pointer beside it
    // stays good after the later move into the list, because moving a unique_ptr does not move the
    // object.
    m_pendingMeasure = std::make_unique<CLabelMeasure>(current, toolSettings().mainColor, roiArea);
    auto *objects = static_cast<CLabelMeasure *>(m_pendingMeasure.get());
    MakeCurrentMeasure(objects);

    // The threshold dialog: -1 when there is no image or its preview cannot be prepared, else 1 on
    // "Calculate" and 0 on Cancel.
    const QRect roi = m_pView && current ? m_pView->GetROIRect() : QRect();
    int answer = -1;
    if (current) {
        CThresholdDlg dialog(objects, current, current, GetFirstView(), roi);
        if (IMeasureDocView *view = m_pView) {
            // The preview follows the part of the image the view shows.
            dialog.SetViewPlacement([view] {
                CThresholdDlg::ViewPlacement placement;
                if (QWidget *window = view->GetWindow())
                    placement.client = window->size();
                placement.zoom = view->GetZoom();
                int x = 0;
                int y = 0;
                view->GetScrollOrigin(x, y);
                placement.origin = QPoint(x, y);
                return placement;
            });
        }
        // The buffers are released only if the preview was prepared; otherwise the dialog is not
        // shown and the answer stays -1.
        if (dialog.PreparePreview()) {
            answer = platform::Prompts::current().runDialog(dialog) == QDialog::Accepted ? 1 : 0;
            dialog.ReleaseBuffers();
        }
    }
    if (answer <= 0) {
        // Cancelled, or no preview to threshold with: the measurement is dropped and the tool ends,
        // so nothing stays current outside the list.
        if (answer == 0 && m_pView)
            m_pView->UpdateDisplay();
        // Cleared before the pending measurement is destroyed, so that the current pointer never
        // refers to a deleted object.
        m_pCurrentMeasure = nullptr;
        m_pendingMeasure.reset();
        EndCurrentMeasure();
        if (answer == 0)
            redrawNow();
        return;
    }
    append(std::move(m_pendingMeasure));
    // The label is taken only after acceptance, so a cancelled analysis uses up no number.
    objects->SetName(TakeLabel(LabelObjects));
    // With a view, the labelling is limited to its region of interest; without one, it covers the
    // whole image. The image cannot be null here, because a positive answer requires one.
    objects->LabelImage(*current, m_pView ? roi : QRect(0, 0, current->GetWidth(), current->GetHeight()));
    if (m_pView)
        m_pView->UpdateDisplay();
    FinishCurrentMeasure(false);
}

bool CMeasureDoc::EditShowObjectSettings(CLabelMeasureSettings *settings)
{
    // The null test comes first, so missing settings give false without opening the sheet.
    return settings && RunShowObjectSettingsSheet(*settings, GetFirstView());
}

void CMeasureDoc::onShowObjectSettings()
{
    // The cast gives null both without a current measurement and with one of another kind; either
    // way the sheet below opens on default settings.
    if (auto *analysis = dynamic_cast<CLabelMeasure *>(m_pCurrentMeasure)) {
        // The sheet edits a copy, so Cancel leaves the analysis untouched. On OK only the show
        // part is written back, not the other settings in the copy.
        CLabelMeasureSettings settings = analysis->GetSettings();
        if (EditShowObjectSettings(&settings)) {
            analysis->GetCalculationShowSettings() = settings.m_show;
            if (m_pView)
                m_pView->UpdateDisplay();
            redrawNow();
        }
        return;
    }
    CLabelMeasureSettings settings;
    EditShowObjectSettings(&settings);
}

// The result has one bit per plane. Without a view or a buffer it is 0, so the setup pages then
// open with no plane chosen.
quint16 CMeasureDoc::shownBitplanes() const
{
    const CBitplaneBuffer *planes = m_pView ? m_pView->GetBitplaneBuffer() : nullptr;
    return planes ? planes->GetSelectedBitplaneMask() : 0;
}

void CMeasureDoc::onFieldMeasure()
{
    CSetupFieldMeasurementsPage page(GetFirstView());
    // The name is only proposed here. The counter advances after acceptance, so a cancelled dialog
    // offers the same name next time.
    page.m_strName = nextBitplaneName(LabelFieldMeasure);
    page.m_strVariable = QStringLiteral("#FieldResult");
    page.m_nBitplaneMask = shownBitplanes();
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted)
        return;
    IncrementLabelCounter(LabelFieldMeasure);
    double result = 0.0;
    if (!FieldMeasure(page.m_strName, &page.m_settings, page.m_nBitplaneMask, &result))
        bitplaneMeasurementFailed();
}

void CMeasureDoc::onObjectMeasure()
{
    // Runs before the test for a second press, so ending the tool clears the measurements as well.
    ClearMeasurements();
    if (m_pView)
        m_pView->ResetPresentationFilter();
    if (m_nTool == ToolObjectMeasure) {
        CancelTool();
        return;
    }
    freeze();
    CSetupObjectMeasurementsPage page(image(), GetFirstView());
    page.m_strName = nextBitplaneName(LabelObjectMeasure);
    page.m_nBitplaneMask = shownBitplanes();
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted)
        return;
    IncrementLabelCounter(LabelObjectMeasure);
    if (!ObjectMeasure(page.m_strName, &page.m_settings, page.m_nBitplaneMask))
        bitplaneMeasurementFailed();
}

// Follows the same pattern as the field measurement, but the planes come from the page itself: a
// reference plane and the selected ones to compare with it.
void CMeasureDoc::onRelativeAreaMeasure()
{
    CSetupRelativeAreaMeasurePage page(GetFirstView());
    page.m_strName = nextBitplaneName(LabelRelativeArea);
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted)
        return;
    IncrementLabelCounter(LabelRelativeArea);
    if (!RelativeAreaMeasure(page.m_strName, page.m_nReference, page.m_selected))
        bitplaneMeasurementFailed();
}

void CMeasureDoc::onScaleBarCommand()
{
    if (m_nTool == ToolScaleBar) {
        CancelTool();
        return;
    }
    CancelTool();
    freeze();
    CRulerProperties properties;
    // Read at each command, so changed ruler settings apply to the next scale bar without a
    // restart.
    properties.LoadProperties(QStringLiteral("Ruler"), QString());
    // With automatic placement the bar is set at its anchor at once and no tool stays active;
    // otherwise the tool waits for the user to place it.
    if (properties.m_bAutoPlacement) {
        PlaceScaleBar(properties.m_nAnchor);
        SetTool(ToolIdle);
    } else {
        SetTool(ToolScaleBar);
    }
}

// Starts a painting tool only once a plane to paint in is settled. If none can be found, the
// status bar says so and no tool is set.
void CMeasureDoc::onBitplaneTool(int state, int cursorId)
{
    if (m_nTool == state) {
        CancelTool();
        return;
    }
    CancelTool();
    freeze();
    applyActiveBitplane();
    // Reset after it has been applied, so a choice from the popup counts for one tool start and
    // does not return with the next.
    m_dActiveBitplane = ID_ACTIVE_BITPLANE_NONE;
    if (!choosePaintBitplane()) {
        SetStatusBarText(IDS_NO_PAINT_BITPLANE);
        return;
    }
    // A cursor ID of 0 skips this, as for the select and eraser tools in the command table.
    if (cursorId && m_pView)
        m_pView->SetToolCursor(cursorId);
    SetTool(state);
}

// Tries the sources in order of how little they ask of the user: a plane chosen already, then the
// only plane shown, and last a question. False means that there is no buffer or that the question
// brought no plane.
bool CMeasureDoc::choosePaintBitplane()
{
    CBitplaneBuffer *planes = m_pView ? m_pView->GetBitplaneBuffer() : nullptr;
    if (!planes)
        return false;
    // Chosen already: on the tool's toolbar popup, by a routine, or the one plane shown last.
    if (CBitplaneBuffer::GetIndexFromBitplaneCombination(m_pView->GetCurrentBitplane()) >= 0)
        return true;
    // Only a single shown plane is taken without asking, since with several the choice would be
    // arbitrary.
    if (planes->GetSelectedBitplanesCount() == 1) {
        const int plane = planes->GetSingleSelectedBitplane();
        m_pView->AddBitplanesToSelection(plane);
        const int index = CBitplaneBuffer::GetIndexFromBitplaneCombination(plane);
        const CLumaxisProperties *properties = GetAppProperties();
        // The index counts from 0. Without properties to supply a name, the user sees it counted
        // from 1, so index 2 reads "3".
        const QString name = properties ? properties->m_BitplaneSettings.GetDisplayName(index)
                                        : QString::number(index + 1);
        SetStatusBarText(platform::formatString(IDS_PAINT_IN_SHOWN_BITPLANE, qUtf8Printable(name)));
        return true;
    }
    return m_pView->AskPaintBitplane() != 0;
}

void CMeasureDoc::applyActiveBitplane()
{
    // The range check also guards the subtraction and the shift, as an ID below the first would
    // give no usable bit number. The ID three after the first selects 1 << 3, which is mask 8.
    if (m_dActiveBitplane >= ID_ACTIVE_BITPLANE_FIRST && m_dActiveBitplane <= ID_ACTIVE_BITPLANE_LAST && m_pView)
        m_pView->AddBitplanesToSelection(1 << (m_dActiveBitplane - ID_ACTIVE_BITPLANE_FIRST));
    LOG_EVENT(LogTrace, QStringLiteral(" m_dActiveBitplane %1").arg(m_dActiveBitplane),
              QStringLiteral("CMeasureDoc::ApplyActiveBitplane"));
}

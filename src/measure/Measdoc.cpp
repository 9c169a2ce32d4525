/*
 * Keeps the working image's measurements in an owning list and drives the tool state that decides
 * how input is read. A new measurement becomes current, takes a label and joins the list. Ending
 * it closes a running count or intercept tool first, then returns to idle and forgets the current
 * pointer. The current and dragged pointers only observe, so code that removes a measurement must
 * clear them too. Image, zoom and scroll origin come from the attached view, with neutral values
 * when there is none. The interactive spreadsheet settings are read from the profile on
 * construction and written back on destruction.
 */
#include "measure/Measdoc.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/RS232.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/CountMeasure.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/HardnessMeasures.h"
#include "libs/measures/Measure.h"
#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "libs/util/Units.h"
#include "measure/CalibrateDistance.h"
#include "measure/CalibrateXYRatio.h"
#include "measure/MeasureDocView.h"
#include "platform/ProfileStore.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/ObjectInformation.h"
#include "services/ProgramServices.h"
#include "settings/LumaxisProperties.h"

#include <QDir>
#include <QWidget>

namespace {

// The profile section shared by the constructor and the destructor. Its spelling is part of the
// stored key, so changing it would leave settings already saved unread.
const QString kInteractiveSection = QStringLiteral("InteractiveMeasurmentMode");

// String ids of the label prefixes; 0 for the kind with a fixed text.
constexpr int kLabelStringIds[CMeasureDoc::LabelKindCount] = {IDS_LABEL_DISTANCE,
                                                              IDS_LABEL_PARALLEL,
                                                              IDS_LABEL_CURVE,
                                                              IDS_LABEL_AREA,
                                                              IDS_LABEL_RADIUS,
                                                              IDS_LABEL_POLYGON,
                                                              IDS_LABEL_ANGLE,
                                                              IDS_LABEL_COUNT,
                                                              IDS_LABEL_LINE_INTERCEPTS,
                                                              IDS_LABEL_CIRCLE_INTERCEPTS,
                                                              IDS_LABEL_HARDNESS,
                                                              IDS_LABEL_OBJECTS,
                                                              IDS_LABEL_WELD_S,
                                                              IDS_LABEL_WELD_A,
                                                              IDS_LABEL_WELD,
                                                              IDS_LABEL_HORIZONTAL,
                                                              IDS_LABEL_VERTICAL,
                                                              IDS_LABEL_FIELD_MEASURE,
                                                              IDS_LABEL_OBJECT_MEASURE,
                                                              IDS_LABEL_RELATIVE_AREA,
                                                              0};

} // namespace

CMeasureDoc::CountWindowFactory &CMeasureDoc::countWindowFactory()
{
    // A function-local static is built on first use, so a factory can be installed before any
    // document exists. All documents share it, and it stays empty until one is set.
    static CountWindowFactory factory;
    return factory;
}

void CMeasureDoc::SetCountWindowFactory(CountWindowFactory factory)
{
    countWindowFactory() = std::move(factory);
}

CMeasureDoc::CMeasureDoc(QObject *parent)
    : QObject(parent)
{
    // Each key read here is written back by the destructor under the same name, so a new setting
    // needs a line in both places. The last argument is the value used when the profile has no
    // entry.
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    CInteractiveMeasurementConfiguration &config = m_InteractiveConfig;
    config.m_nTemplateType = profile.readInt(kInteractiveSection, QStringLiteral("TemplateType"), 0);
    config.m_strTemplateName = profile.readString(
        kInteractiveSection, QStringLiteral("TemplateName"),
        QDir(GetCommonAppDataFolder()).filePath(QStringLiteral("Excel Interactive Measurement Templates/General.xlsx")));
    config.m_bTileWindows = profile.readInt(kInteractiveSection, QStringLiteral("TileWindows"), 1);
    config.m_nTileDirection = profile.readInt(kInteractiveSection, QStringLiteral("TileDirection"), 0);
    config.m_nWindowSize = profile.readInt(kInteractiveSection, QStringLiteral("WindowSize"), 70);
    config.m_bAutoMove = profile.readInt(kInteractiveSection, QStringLiteral("AutoMove"), 1);
    config.m_nMoveDirection = profile.readInt(kInteractiveSection, QStringLiteral("MoveDirection"), 1);
    LoadExportSettings();
    // The counters start as zeros in the member initialiser; without this call the first label
    // would end in 0 instead of 1. Being virtual, this call and LoadExportSettings run the
    // CMeasureDoc versions during construction, not those of a derived class.
    ResetLabelCounters();
    registerCommands();
    registerExportCommands();
    registerCalibrationCommands();
    registerSettingsCommands();
    LOG_EVENT(LogTrace, QStringLiteral("Constructing the CMeasureDoc object..."), QStringLiteral("CMeasureDoc::CMeasureDoc"));
}

CMeasureDoc::~CMeasureDoc()
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const CInteractiveMeasurementConfiguration &config = m_InteractiveConfig;
    profile.writeInt(kInteractiveSection, QStringLiteral("AutoMove"), config.m_bAutoMove);
    profile.writeInt(kInteractiveSection, QStringLiteral("TileWindows"), config.m_bTileWindows);
    profile.writeInt(kInteractiveSection, QStringLiteral("WindowSize"), config.m_nWindowSize);
    profile.writeInt(kInteractiveSection, QStringLiteral("MoveDirection"), config.m_nMoveDirection);
    profile.writeInt(kInteractiveSection, QStringLiteral("TemplateType"), config.m_nTemplateType);
    profile.writeInt(kInteractiveSection, QStringLiteral("TileDirection"), config.m_nTileDirection);
    profile.writeString(kInteractiveSection, QStringLiteral("TemplateName"), config.m_strTemplateName);
    // The exporter is a static of CMeasure, not a member, so it is reset to null after the delete;
    // ExcelGoToNextCell tests that pointer before using it.
    delete CMeasure::m_pExcelTemplateExporter;
    CMeasure::m_pExcelTemplateExporter = nullptr;
    // The panel is deleted at once here, because a deferred delete would run only when the event
    // loop comes round again, after this document is gone.
    dropCountWindow(true);
    m_pCurrentMeasure = nullptr;
    m_pDraggedMeasure = nullptr;
    m_measures.clear();
}

// ---- Document life

void CMeasureDoc::DeleteContents()
{
    // The observing pointers are cleared before their owners, so that neither points at a
    // destroyed measurement. The tool and the label counters are left alone, so numbering
    // continues afterwards.
    m_pCurrentMeasure = nullptr;
    m_pDraggedMeasure = nullptr;
    m_pendingMeasure.reset();
    m_measures.clear();
}

bool CMeasureDoc::OnNewDocument()
{
    DeleteContents();
    UpdateAllViewsAndDevice();
    m_pCurrentMeasure = nullptr;
    m_pDraggedMeasure = nullptr;
    SetTool(ToolIdle);
    return true;
}

// ---- Helpers

services::IImageFrameServices *CMeasureDoc::frame() const
{
    return services::MainFrameAs<services::IImageFrameServices>();
}

CImageInfo *CMeasureDoc::image() const
{
    return m_pView ? m_pView->GetImage() : nullptr;
}

double CMeasureDoc::zoom() const
{
    return m_pView ? m_pView->GetZoom() : 1.0;
}

QPoint CMeasureDoc::scrollOrigin() const
{
    int x = 0;
    int y = 0;
    if (m_pView)
        m_pView->GetScrollOrigin(x, y);
    return QPoint(x, y);
}

QWidget *CMeasureDoc::GetFirstView() const
{
    return m_pView ? m_pView->GetWindow() : nullptr;
}

void CMeasureDoc::freeze()
{
    if (m_pView)
        m_pView->Freeze(1, 0);
}

void CMeasureDoc::redrawNow()
{
    if (m_pView)
        m_pView->RedrawNow();
}

void CMeasureDoc::showStatus(const QString &text)
{
    SetStatusBarText(text);
}

const CMeasurementColorAndStyleSettings &CMeasureDoc::colorAndStyle() const
{
    // The result is a reference either into the program's properties or to a static default, so
    // callers should use it promptly rather than keep it.
    if (CLumaxisProperties *properties = GetAppProperties())
        return properties->m_MeasurementColorAndStyleSettings;
    static const CMeasurementColorAndStyleSettings fallback;
    return fallback;
}

CMeasureDoc::ToolSettings CMeasureDoc::toolSettings() const
{
    const CMeasurementColorAndStyleSettings &style = colorAndStyle();
    // Colour and end bar length keep these values; the load, method and radius are set by one of
    // the two branches below, from the program's properties or from default-constructed settings.
    ToolSettings settings{style.m_MainColor, style.m_nEndBarLength, 500.0, CHardnessSettings::MethodVickers, 40.0};
    if (CLumaxisProperties *properties = GetAppProperties()) {
        settings.hardnessLoadGrams = properties->m_HardnessSettings.GetTestLoadInGrams();
        settings.hardnessMethod = properties->m_HardnessSettings.m_nTestMethod;
        settings.grainRadius = properties->m_GrainSizeSettings.m_dRadius;
    } else {
        const CHardnessSettings hardness;
        settings.hardnessLoadGrams = hardness.GetTestLoadInGrams();
        settings.hardnessMethod = hardness.m_nTestMethod;
        settings.grainRadius = CGrainSizeSettings().m_dRadius;
    }
    return settings;
}

bool CMeasureDoc::imageUnitIsOneOf(std::initializer_list<int> types) const
{
    const CImageInfo *current = image();
    if (!current)
        return false;
    // The unit's type is compared, not the unit itself, so different units of one type match
    // alike. Without an image no type matches.
    const int type = Units::GetUnitType(current->GetUnit());
    for (int allowed : types)
        if (type == allowed)
            return true;
    return false;
}

CMeasure *CMeasureDoc::append(std::unique_ptr<CMeasure> measure)
{
    m_measures.push_back(std::move(measure));
    return m_measures.back().get();
}

std::unique_ptr<CMeasure> CMeasureDoc::takeMeasure(const CMeasure *measure)
{
    for (auto it = m_measures.begin(); it != m_measures.end(); ++it) {
        if (it->get() != measure)
            continue;
        // Ownership moves out before the erase, so the measurement is still alive while the
        // pointers are compared below. A caller that ignores the returned pointer destroys the
        // measurement at the end of its statement.
        std::unique_ptr<CMeasure> taken = std::move(*it);
        m_measures.erase(it);
        if (m_pCurrentMeasure == measure)
            m_pCurrentMeasure = nullptr;
        if (m_pDraggedMeasure == measure)
            m_pDraggedMeasure = nullptr;
        return taken;
    }
    // A measurement that is not in the list, such as one still pending, gives null and leaves the
    // current and dragged pointers as they were.
    return nullptr;
}

CMeasure *CMeasureDoc::startMeasure(std::unique_ptr<CMeasure> measure, LabelKind kind)
{
    // The raw pointer stays valid after the move into the list, because only ownership moves and
    // the object keeps its address, even when the vector grows later.
    CMeasure *raw = measure.get();
    MakeCurrentMeasure(raw);
    raw->SetName(TakeLabel(kind));
    append(std::move(measure));
    return raw;
}

std::unique_ptr<CMeasure> CMeasureDoc::makeHardnessMeasure()
{
    const ToolSettings settings = toolSettings();
    CImageInfo *current = image();
    std::unique_ptr<CHardnessMeasure> hardness;
    // Knoop is the only method tested for; any other value gives a Vickers measurement.
    if (settings.hardnessMethod == CHardnessSettings::MethodKnoop)
        hardness = std::make_unique<CKnoopHardnessMeasure>(current, settings.mainColor, settings.hardnessLoadGrams);
    else
        hardness = std::make_unique<CVickersHardnessMeasure>(current, settings.mainColor, settings.hardnessLoadGrams);
    // The input device's stage position would centre it; without one it sits in the image's middle.
    if (current)
        hardness->SetCenterPoint(QPoint(current->GetWidth() / 2, current->GetHeight() / 2));
    hardness->SetOriginalImage(current);
    return hardness;
}

void CMeasureDoc::MakeCurrentMeasure(CMeasure *measure)
{
    m_pCurrentMeasure = measure;
    m_pDraggedMeasure = nullptr;
    if (m_pView)
        m_pView->SelectAnnotation(nullptr);
}

void CMeasureDoc::StartTextBoxDrag(CMeasure *measure)
{
    // The current measurement stays current during the drag, whereas MakeCurrentMeasure ends a
    // drag.
    m_pDraggedMeasure = measure;
    if (m_pView)
        m_pView->SelectAnnotation(nullptr);
}

// ---- Labels

QString CMeasureDoc::TakeLabel(LabelKind kind)
{
    const auto index = std::size_t(kind);
    // The number is taken before the counter moves on: after a reset the first call uses 1 and
    // leaves 2 for the next.
    const quint32 number = m_labelCounters[index]++;
    const int id = kLabelStringIds[index];
    // The kind without a string id is point counting, so its labels run PC1, PC2 and so on.
    const QString prefix = id ? platform::loadString(id) : QStringLiteral("PC");
    // The bitplane kinds name a sentence ("Field measure 1"), the others a prefix ("D1").
    if (kind == LabelFieldMeasure || kind == LabelObjectMeasure || kind == LabelRelativeArea)
        return QStringLiteral("%1 %2").arg(prefix).arg(number);
    return prefix + QString::number(number);
}

QString CMeasureDoc::nextBitplaneName(LabelKind kind) const
{
    // Gives the same form as TakeLabel's sentence names but leaves the counter where it is, so it
    // can be shown before the measurement is confirmed. It has no fallback text for an id of 0, so
    // it suits only the bitplane kinds. The text goes in as UTF-8, which asprintf expects for %s,
    // and the cast matches %ld.
    return QString::asprintf("%s %ld", qUtf8Printable(platform::loadString(kLabelStringIds[kind])),
                             long(GetLabelCounter(kind)));
}

void CMeasureDoc::ResetLabelCounters()
{
    m_labelCounters.fill(1);
}

// ---- Operations

CMeasure *CMeasureDoc::FindMeasureByUUID(const CMeasure *measure) const
{
    if (!measure)
        return nullptr;
    const QString uuid = measure->GetUUID();
    // The given object is excluded by address, not by UUID. A copy held elsewhere therefore finds
    // its twin in this list, while a listed measurement finds only another one with the same UUID.
    for (const auto &held : m_measures)
        if (held.get() != measure && held->GetUUID() == uuid)
            return held.get();
    return nullptr;
}

bool CMeasureDoc::AddMeasureCopy(const CMeasure *measure)
{
    // Both a null pointer and a UUID already listed count as not added.
    if (!measure || FindMeasureByUUID(measure))
        return false;
    std::unique_ptr<CMeasure> copy = measure->Clone();
    if (!copy)
        return false;
    CMeasure *added = append(std::move(copy));
    if (added->IsMeasurementDrawnInDisplayBitmap() && m_pView)
        m_pView->UpdateDisplay();
    // A hardness copy is tied to the image of this document's view, which is null when no view is
    // set.
    if (auto *hardness = dynamic_cast<CHardnessMeasure *>(added))
        hardness->SetOriginalImage(image());
    return true;
}

bool CMeasureDoc::RemoveMeasureByUUID(const CMeasure *measure)
{
    CMeasure *held = FindMeasureByUUID(measure);
    if (!held)
        return false;
    // Asked before the removal, because takeMeasure's result is dropped and the measurement is
    // destroyed there.
    const bool inBitmap = held->IsMeasurementDrawnInDisplayBitmap();
    takeMeasure(held);
    if (inBitmap && m_pView)
        m_pView->UpdateDisplay();
    return true;
}

void CMeasureDoc::RemoveMeasuresOfField(const QString &, int field)
{
    bool inBitmap = false;
    // Matches are collected first, since takeMeasure erases from the list and would invalidate the
    // iterator of the loop below.
    std::vector<const CMeasure *> doomed;
    for (const auto &held : m_measures)
        if (held->m_nFieldNumber == field)
            doomed.push_back(held.get());
    for (const CMeasure *measure : doomed) {
        // Once one removed measurement was part of the display bitmap the answer stays true, so
        // the display is rebuilt once after the loop rather than for each removal.
        inBitmap = inBitmap || measure->IsMeasurementDrawnInDisplayBitmap();
        takeMeasure(measure);
    }
    if (inBitmap && m_pView)
        m_pView->UpdateDisplay();
}

void CMeasureDoc::EndCurrentMeasure()
{
    if (m_pCurrentMeasure)
        m_pCurrentMeasure->SetReady();
    services::ShowObjectInformation(nullptr);
    // Must run while the current pointer is still set, since it may file the current measurement
    // through FinishCurrentMeasure.
    EndPendingMeasures();
    SetTool(ToolIdle);
    // Cleared before the pending measurement is released, because the current pointer may refer to
    // that object, which is not in the list.
    m_pCurrentMeasure = nullptr;
    m_pendingMeasure.reset();
}

void CMeasureDoc::EndPendingMeasures()
{
    if (m_pCountWnd) {
        if (m_pCountWnd->HasCountMeasure()) {
            // The count is detached from the panel and filed before the panel goes.
            m_pCountWnd->DetachCountMeasure();
            FinishCurrentMeasure(true);
        }
        dropCountWindow(false);
        SetTool(ToolIdle);
        m_pCurrentMeasure = nullptr;
    }
    // After a count was ended above the tool is already idle, so this branch does not file a
    // second time.
    if (m_nTool == ToolLineIntercepts || m_nTool == ToolCircleIntercepts) {
        FinishCurrentMeasure(true);
        SetTool(ToolIdle);
    }
}

void CMeasureDoc::dropCountWindow(bool now)
{
    // Ownership is released rather than reset, because a panel that is a Qt object may already
    // have been deleted by its parent window. The QPointer is then null and nothing is deleted
    // here; a plain delete of the raw pointer would free it twice.
    ICountObjectsWindow *window = m_pCountWnd.release();
    if (!window)
        return;
    if (!m_countWndIsObject) {
        delete window;
    } else if (QObject *object = m_countWndObject.data()) {
        // The panel's own "Finish" may have ended the count: it goes once its handler returned.
        if (now)
            delete object;
        else
            object->deleteLater();
    }
    m_countWndObject.clear();
    m_countWndIsObject = false;
}

void CMeasureDoc::SetTool(int tool)
{
    // Only one step is remembered: setting idle twice after tool 30 makes the previous tool idle
    // as well.
    m_nPreviousTool = m_nTool;
    m_nTool = tool;
}

void CMeasureDoc::CancelTool()
{
    // The checks below read the tool again after each step. ClearMeasurements can already have set
    // it to idle, in which case they no longer match.
    if (m_nTool == ToolObjectAnalysis)
        ClearMeasurements();
    if (m_nTool == ToolObjectMeasure || m_nTool == ToolPan)
        SetTool(ToolIdle);
    if (m_nTool == ToolComposite && m_pCurrentMeasure)
        m_pCurrentMeasure->Clear();
    // The sheet advances only if a measurement was under way, and this has to come before
    // EndCurrentMeasure, which clears the pointer tested here.
    if (m_pCurrentMeasure)
        ExcelGoToNextCell();
    EndCurrentMeasure();
}

bool CMeasureDoc::IsAnnotationTool() const
{
    return m_nTool >= 38 && m_nTool <= 44;
}

bool CMeasureDoc::IsViewTool() const
{
    return m_nTool >= 45 && m_nTool <= 53;
}

bool CMeasureDoc::IsBitplaneEditTool() const
{
    return m_nTool >= 55 && m_nTool <= 61;
}

bool CMeasureDoc::IsMeasureToolActive() const
{
    // Everything outside the three ranges counts as measuring, including calibrations 1 to 6 and
    // the text box drags: 63 gives true, 44 and 49 give false.
    return m_nTool != ToolIdle && !IsAnnotationTool() && !IsViewTool() && !IsBitplaneEditTool();
}

bool CMeasureDoc::IsMeasureInProgress() const
{
    switch (m_nTool) {
    case 8: case 9: case 11: case 13: case 18: case 19: case 20: case 21:
    case 27: case 28: case 29: case 30: case 31:
        // For these states the answer depends on the current measurement: with tool 9 it is true
        // until that measurement reports ready, and false when there is none.
        return m_pCurrentMeasure && !m_pCurrentMeasure->IsReady();
    case 23: case 32: case 33: case 34: case 35: case 36:
        // These states count as in progress whether or not a current measurement exists.
        return true;
    default:
        return false;
    }
}

void CMeasureDoc::GetMeasuresBoundingRect(double &left, double &top, double &right, double &bottom) const
{
    // The four bounds are passed through every measurement in turn and are not initialised here.
    // The caller must set starting values, which come back unchanged when the list is empty.
    for (const auto &held : m_measures)
        held->GetBoundingRect(left, top, right, bottom);
}

void CMeasureDoc::UpdateAllViewsAndDevice()
{
    if (QWidget *window = GetFirstView())
        window->update();
    if (CExternalMachine *device = GetCurrentInputDevice())
        device->Refresh();
}

void CMeasureDoc::ClearMeasurements()
{
    // The tool is reset in the active document, or in this one when none is active, while the
    // measurements are removed from this one.
    CMeasureDoc *active = GetActiveMeasureDoc();
    if (!active)
        active = this;
    if (active->m_nTool == ToolObjectAnalysis)
        active->SetTool(ToolIdle);
    RemoveMeasures(true);
}

bool CMeasureDoc::SaveMeasureToExcel(CMeasure *measure)
{
    return measure && measure->SaveToExcel() != 0;
}

bool CMeasureDoc::ExcelGoToNextCell()
{
    // Without an exporter the result is false and nothing is moved.
    return CMeasure::m_pExcelTemplateExporter && CMeasure::m_pExcelTemplateExporter->GoToNextCell() != 0;
}

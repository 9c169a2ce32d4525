#pragma once

#include "libs/imaging/ColorRef.h"
#include "libs/measures/InteractiveMeasurementConfiguration.h"
#include "platform/CommandMap.h"
#include "platform/MessageHub.h"
#include "platform/WindowHandle.h"
#include "resources/CommandIds.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

struct CBitplaneFieldMeasureSettings;
struct CBitplaneObjectMeasureSettings;
struct CLabelMeasureSettings;
class CCalibrateDistance;
class CCalibrateXYRatio;
class CImageInfo;
class CLabelMeasure;
class CMeasure;
class CMeasurementColorAndStyleSettings;
class CPointCountingMeasure;
class CRS232;
class ICountObjectsWindow;
class IMeasureDocView;
class QPainter;
class QWidget;
namespace services {
class IImageFrameServices;
}

// The single measurement document: the measurements made on the working image (oldest first, owned),
// the measurement in progress, the active tool, the label counters and the measurement commands. It
// has no file. The image view hands itself over (SetView) and forwards the mouse while a tool is active;
// finished measurements go to the image frame, which files them in the results window.
class CMeasureDoc : public QObject, public platform::CommandMap
{
    Q_OBJECT
public:
    using MeasureList = std::vector<std::unique_ptr<CMeasure>>;

    // Tool states: 0 idle; calibrations 1..6; measuring tools 7..37; annotation tools 38..44; view tools
    // 45..53; bitplane edit tools 55..61; result text box drags 63 and 64.
    enum ToolState : int {
        ToolIdle = 0,
        ToolXYRatioDevice = 1,
        ToolMagnification = 2,
        ToolXYRatioImage = 3,
        ToolCalibrateImage = 4,
        ToolOpticalZoom = 5,
        ToolCalibrationOther = 6,
        ToolDistance = 7,
        ToolParallelWaiting = 8,
        ToolParallel = 9,
        ToolHorizontalSetup = 10,
        ToolHorizontal = 11,
        ToolVerticalSetup = 12,
        ToolVertical = 13,
        ToolCurve = 14,
        ToolArea = 15,
        ToolRadius = 16,
        ToolCircle = 18,
        ToolAngle = 19,
        ToolAngleSecondArm = 20,
        ToolAngleTwoLines = 21,
        ToolCount = 23,
        ToolObjectAnalysis = 24,
        ToolObjectMeasure = 25,
        ToolComposite = 26,
        ToolPolygon = 27,
        ToolLineInterceptsArmed = 29,
        ToolLineIntercepts = 30,
        ToolCircleIntercepts = 31,
        ToolHardness = 32,
        ToolHardnessPlaced = 33,
        ToolWeldS = 34,
        ToolWeldA = 35,
        ToolWeldComplete = 36,
        ToolPointCounting = 37,
        ToolScaleBar = 44,
        ToolPan = 49,
        ToolTextBoxDrag = 63,
        ToolTextBoxLineDrag = 64,
    };

    // The label counters, in their order.
    enum LabelKind : int {
        LabelDistance, LabelParallel, LabelCurve, LabelArea, LabelRadius, LabelPolygon, LabelAngle,
        LabelCount, LabelLineIntercepts, LabelCircleIntercepts, LabelHardness, LabelObjects, LabelWeldS,
        LabelWeldA, LabelWeld, LabelHorizontal, LabelVertical, LabelFieldMeasure, LabelObjectMeasure,
        LabelRelativeArea, LabelPointCounting, LabelKindCount
    };

    // Makes the counting panel of manual object counting (parent: the view's window). Without it the
    // count runs without a panel.
    using CountWindowFactory =
        std::function<std::unique_ptr<ICountObjectsWindow>(CMeasureDoc &document, QWidget *parent)>;
    static void SetCountWindowFactory(CountWindowFactory factory);
    // The desktop's work area for tiling the main window beside the interactive spreadsheet; the
    // main window's screen (available geometry) unless one is installed (tests).
    using WorkAreaSource = std::function<QRect()>;
    static void SetWorkAreaSource(WorkAreaSource source);

    explicit CMeasureDoc(QObject *parent = nullptr);
    ~CMeasureDoc() override;

    // The image view the document works with; not owned. The view sets itself, and null when it goes.
    void SetView(IMeasureDocView *view) { m_pView = view; }
    IMeasureDocView *GetView() const { return m_pView; }

    // ---- Document life
    // Deletes every measurement.
    virtual void DeleteContents();
    virtual bool OnNewDocument();
    virtual bool IsModified() const { return m_bModified != 0; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified ? 1 : 0; }

    // ---- Operations
    // Reads the serial export mode from the configuration file; closes the serial port.
    virtual void LoadExportSettings();
    // The first measurement of the list with the same UUID, the given one itself excepted.
    virtual CMeasure *FindMeasureByUUID(const CMeasure *measure) const;
    // Appends a copy unless the list holds that UUID already; true when added.
    virtual bool AddMeasureCopy(const CMeasure *measure);
    // Removes the first measurement (other than the given one) with its UUID; true when one went.
    virtual bool RemoveMeasureByUUID(const CMeasure *measure);
    // Removes every measurement of a field; the name is not used.
    virtual void RemoveMeasuresOfField(const QString &name, int field);
    const MeasureList &GetMeasureList() const { return m_measures; }
    virtual void EndCurrentMeasure();
    virtual void EndPendingMeasures();
    virtual void SetTool(int tool);
    int GetTool() const { return m_nTool; }
    int GetPreviousTool() const { return m_nPreviousTool; }
    virtual void CancelTool();
    virtual bool IsMeasureToolActive() const;
    virtual bool IsAnnotationTool() const;
    virtual bool IsViewTool() const;
    virtual bool IsBitplaneEditTool() const;
    virtual bool HasCurrentMeasure() const { return m_pCurrentMeasure != nullptr; }
    // Files the current measurement: image frame (results window, case database), status bar,
    // spreadsheet (releasing it when `release` is set and the sheet took it), serial export.
    virtual void FinishCurrentMeasure(bool release);

    // The mouse, forwarded by the view with client points; true when the event was used.
    virtual bool OnLButtonDown(unsigned flags, const QPoint &point, QWidget *window);
    virtual bool OnMouseMove(unsigned flags, const QPoint &point, QWidget *window);
    virtual bool OnLButtonUp(unsigned flags, const QPoint &point, QWidget *window);
    virtual void OnRButtonDown(unsigned flags, const QPoint &point, QWidget *window);
    virtual void OnRButtonUp(unsigned flags, const QPoint &point, QWidget *window);
    virtual void OnRButtonDblClk() {}

    // Paints the measurements that are not part of the display image.
    virtual void DrawMeasures(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom);
    virtual void DrawMeasuresDD(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom);
    virtual void DrawMeasuresIntoImage(CImageInfo *image);
    // Every measurement burnt into the image's pixels as it is drawn on the screen at zoom 1, none as
    // the current one; those kept inside the display copy are drawn there as well.
    virtual void DrawMeasuresForBurnIn(CImageInfo *image);
    virtual bool IsMeasureInProgress() const;
    // Places a scale bar at one of nine anchors (0..8), unless the image carries one already.
    virtual void PlaceScaleBar(int anchor);
    virtual void GetMeasuresBoundingRect(double &left, double &top, double &right, double &bottom) const;
    QWidget *GetFirstView() const;
    virtual void UpdateAllViewsAndDevice();
    virtual void DeleteLastMeasure();
    virtual void ClearMeasurements();
    virtual void ClearAllMeasurements() { ClearMeasurements(); }
    virtual void RemoveMeasures(bool all);
    virtual void UndoLastAction();
    virtual void ResetLabelCounters();
    virtual bool SaveMeasureToExcel(CMeasure *measure);
    virtual bool ExcelGoToNextCell();
    // Measures each selected bitplane of the view's bitplanes inside the region of interest; false at the
    // first plane that cannot be measured (its measurement is dropped, earlier ones stay).
    virtual bool FieldMeasure(const QString &name, const CBitplaneFieldMeasureSettings *settings, quint16 planes,
                              double *result);
    virtual bool ObjectMeasure(const QString &name, const CBitplaneObjectMeasureSettings *settings, quint16 planes);
    virtual bool RelativeAreaMeasure(const QString &name, int referencePlane, const std::array<int, 16> &planes);
    // The object display page alone over the settings' display part; true on OK.
    virtual bool EditShowObjectSettings(CLabelMeasureSettings *settings);
    virtual bool EndTextBoxDrag();
    virtual bool HitTestTextBoxes(const QPoint &point, int scrollX, int scrollY, double zoom) const;
    virtual bool OnMouseMoveIdle(QWidget *window, const QPoint &point, int scrollX, int scrollY, double zoom);
    CMeasure *GetCurrentMeasure() const { return m_pCurrentMeasure; }
    CMeasure *GetDraggedMeasure() const { return m_pDraggedMeasure; }
    void DetachCurrentMeasure() { m_pCurrentMeasure = nullptr; }
    // Sends a measurement's result line on the serial port, opening the port on first use.
    virtual void SendResultRS232(CMeasure *measure);
    // The serial port of the result export; null until a send opened it.
    CRS232 *GetSerialPort() const { return m_pRS232.get(); }
    // Starts a point count on the working image, filed at once; a routine window given is told when
    // the count ends.
    virtual void StartPointCounting(platform::WindowHandle routineWindow);
    // Each point count is a field of view of one series: the counts the results window lists (in its
    // order), then any the document holds that it does not. Every count the document holds gets the
    // statistics over the fields up to and including it. Clearing the image's measurements does not
    // end the series; deleting the counts' rows from the results window does.
    virtual void UpdatePointCountStatistics();
    // A row of the results window is being deleted (its copy still listed): a point count leaves the
    // series, and the counts and rows after it get the statistics of the series without it.
    virtual void PointCountResultDeleted(const CMeasure *measure);
    // A count changed outside the mouse road (its dialog's automatic detection): the statistics are
    // worked out again and the count, while current, is filed again.
    virtual void PointCountChanged(CPointCountingMeasure *count);

    // ---- Calibration (MeasdocCalibration.cpp)
    // The interactive calibrations of the input device: each checks the operator and the image first
    // and tells why it does not start.
    virtual void StartXYRatioCalibration();
    virtual void StartMagnificationCalibration();
    virtual void StartOpticalZoomCalibration();
    // The calibration line's dialog was confirmed or cancelled: the values go into the image (and the
    // device, by tool state), and the line goes.
    virtual void AcceptCalibration();
    virtual void AbortCalibration();
    virtual void AcceptXYRatio();
    virtual void AbortXYRatio();
    CCalibrateDistance *GetCalibrateDistance() const { return m_pCalibrateDistance.get(); }
    CCalibrateXYRatio *GetCalibrateXYRatio() const { return m_pCalibrateXYRatio.get(); }
    // The view's answer to "CalibrationAccepted", "CalibrationAborted", "XYCalibrationAccepted" and
    // "XYCalibrationAborted": the active document's operation runs. False for any other message.
    static bool HandleCalibrationMessage(platform::MessageId id);

    // ---- Labels
    // The label the next measurement of a kind gets ("D1", "D2", ...; "Field measure 1" for the three
    // bitplane kinds); the counter moves on.
    QString TakeLabel(LabelKind kind);
    quint32 GetLabelCounter(LabelKind kind) const { return m_labelCounters[std::size_t(kind)]; }
    // Moves a counter on; the setup pages of the bitplane kinds do so after their OK.
    void IncrementLabelCounter(LabelKind kind) { ++m_labelCounters[std::size_t(kind)]; }

    // ---- State the other windows read
    int m_bInteractiveMode = 0;
    QRect m_rcMainWindow;
    // The main window was maximised when the interactive mode tiled it; it is so again at the end.
    bool m_bMainWindowWasMaximized = false;
    CInteractiveMeasurementConfiguration m_InteractiveConfig;
    int m_nExportToCOM = 0;
    // The active bitplane of the bitplane edit tools: ID_ACTIVE_BITPLANE_NONE, or the command of
    // bitplane 1..16 from ID_ACTIVE_BITPLANE_FIRST on.
    quint32 m_dActiveBitplane = ID_ACTIVE_BITPLANE_NONE;

    ICountObjectsWindow *GetCountWindow() const { return m_pCountWnd.get(); }

protected:
    // Makes a measurement the current one; the dragged one and the view's annotation selection end.
    void MakeCurrentMeasure(CMeasure *measure);
    void StartTextBoxDrag(CMeasure *measure);

private:
    static CountWindowFactory &countWindowFactory();

    struct ToolSettings
    {
        COLORREF mainColor;
        int endBarLength;
        double hardnessLoadGrams;
        int hardnessMethod;
        double grainRadius;
    };
    ToolSettings toolSettings() const;
    const CMeasurementColorAndStyleSettings &colorAndStyle() const;

    services::IImageFrameServices *frame() const;
    CImageInfo *image() const;
    double zoom() const;
    QPoint scrollOrigin() const;
    void freeze();
    void redrawNow();
    void showStatus(const QString &text);

    CMeasure *append(std::unique_ptr<CMeasure> measure);
    // Takes a measurement off the list and hands it back; the current and dragged pointers forget it.
    std::unique_ptr<CMeasure> takeMeasure(const CMeasure *measure);
    CMeasure *startMeasure(std::unique_ptr<CMeasure> measure, LabelKind kind);
    std::unique_ptr<CMeasure> makeHardnessMeasure();
    bool imageUnitIsOneOf(std::initializer_list<int> types) const;

    // Commands.
    void registerCommands();
    void toggleTool(int state, bool freezeFirst);
    void addToolCommand(int id, int state, bool freezeFirst, std::function<void()> start = {});
    void onHorizontalOrVerticalDistance(bool horizontal);
    void onLineIntercepts();
    void onCircleIntercepts();
    void onHardness();
    void onObjectAnalysis();
    void onShowObjectSettings();
    void onFieldMeasure();
    void onObjectMeasure();
    void onRelativeAreaMeasure();
    // The bitplanes the view shows, and the name the next bitplane measurement of a kind gets.
    quint16 shownBitplanes() const;
    QString nextBitplaneName(LabelKind kind) const;
    void onScaleBarCommand();
    void onBitplaneTool(int state, int cursorId);
    void onEditBitplaneToolsSettings();
    void applyActiveBitplane();
    // The plane a paint tool paints in: the one chosen, else the one plane shown, else the operator
    // is asked. False when there is none (no bitplanes, or the operator gave none).
    bool choosePaintBitplane();

    // The point-count series worked out again without the count of UUID leaving; rows whose figures
    // changed are renewed in the results window, the current count's too when renewCurrent is set.
    void updatePointCountSeries(const QString &leaving, bool renewCurrent);

    // Bitplane measurements.
    enum class BitplaneKind { Field, Object, RelativeArea };
    bool measureBitplanes(BitplaneKind kind, const QString &name, quint16 planes, const void *settings,
                          int referencePlane, double *result);

    IMeasureDocView *m_pView = nullptr;
    int m_bModified = 0;
    std::array<quint32, LabelKindCount> m_labelCounters{};
    std::unique_ptr<ICountObjectsWindow> m_pCountWnd;
    // Set when the counting panel is a Qt object: it may be the caller when the count ends, and its
    // parent window may have taken it already.
    QPointer<QObject> m_countWndObject;
    bool m_countWndIsObject = false;
    void dropCountWindow(bool now);
    int m_nTool = ToolIdle;
    int m_nPreviousTool = ToolIdle;
    MeasureList m_measures;
    CMeasure *m_pCurrentMeasure = nullptr; // as a rule also in the list
    CMeasure *m_pDraggedMeasure = nullptr;
    // Result export (MeasdocExport.cpp).
    static WorkAreaSource &workAreaSource();
    void registerExportCommands();
    void onInteractiveMode();
    void onInteractiveModeSetup();
    std::unique_ptr<CRS232> m_pRS232;
    // A port set-up the platform refused has been reported; cleared when the settings are read again.
    bool m_serialSetupReported = false;
    // Measurement settings sheet (MeasdocSettings.cpp).
    void registerSettingsCommands();
    void onMeasurementSettings();
    // A measurement that is current before it is appended (object analysis while its dialog runs).
    std::unique_ptr<CMeasure> m_pendingMeasure;
    // Calibration (MeasdocCalibration.cpp): the tools while a calibration runs (states 1..6).
    void registerCalibrationCommands();
    void startImageCalibration();
    void startImageXYRatio();
    bool calibrationAllowedHere(bool askAccount);
    void makeCalibrateDistance(int toolState, std::unique_ptr<CCalibrateDistance> line);
    void dropCalibrationTools();
    void saveDeviceList();
    void calibrationLButtonDown(unsigned flags, const QPoint &point, QWidget *window);
    bool calibrationMouseMove(unsigned flags, const QPoint &point, QWidget *window);
    void calibrationLButtonUp(unsigned flags, const QPoint &point, QWidget *window);
    void drawCalibration(QPainter *painter, QWidget *window, int scrollX, int scrollY, double zoom, bool accelerated);
    std::unique_ptr<CCalibrateDistance> m_pCalibrateDistance;
    std::unique_ptr<CCalibrateXYRatio> m_pCalibrateXYRatio;
};

#pragma once

#include "libs/imaging/ColorRef.h"
#include "platform/Serializable.h"
#include "platform/Trackable.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CExcelManualInteractiveMode;
class CImageInfo;
class CMeasurementColorAndStyleSettings;
class QPainter;
class QPen;
class QWidget;

namespace platform {
class Archive;
}

// Button and key state that comes with a mouse event.
enum MeasureMouseFlag : unsigned {
    MouseLeftButton = 0x1,
    MouseRightButton = 0x2,
    MouseShift = 0x4,
    MouseControl = 0x8,
};

// Numbers of the values measurements give. A kind gives some of them (GetValueTypes); the numbers
// are shared so that the results window can pool equal quantities of different measurements.
enum MeasureValueType : int {
    ValueArea = 1,
    ValuePerimeter = 2,
    ValueLength = 3,
    ValueMaxDiameter = 4,
    ValueRadius = 5,
    ValueDiameter = 6,
    ValueAngle = 7,
    ValueCount = 8,
    ValueHardness = 9,
    ValueDiagonal1 = 10,
    ValueDiagonal2 = 11,
    ValueMeanDiagonal = 12,
    ValueGrainSize = 13,
    ValueMeanIntercept = 14,
    ValueIntercepts = 15,
    // 16..18 belong to point counting.
    ValuePointTotal = 16,
    ValuePointGrid = 17,
    ValuePointFraction = 18,
    ValueWeldS = 19,
    ValueWeldA = 20,
    ValueWidth = 21,
    ValueDepth = 22,
    ValueTestLength = 23,
    ValueAreaFraction = 24,
    ValueObjectCount = 25,
    ValueFieldResult = 26,
    ValueAdjacentAngle = 27,
    // 28..32: point counting over several fields of view.
    ValuePointFieldMean = 28,
    ValuePointFieldDeviation = 29,
    ValuePointFieldConfidence = 30,
    ValuePointFieldAccuracy = 31,
    ValuePointFields = 32,
};

// Where a painted measurement lies on the screen: the view's zoom and its scroll origin (image
// coordinates of the client's top-left corner).
struct MeasurePaintContext
{
    double zoom = 1.0;
    int scrollX = 0;
    int scrollY = 0;
    bool isCurrent = false;

    QPointF toClient(const QPointF &image) const
    {
        return QPointF((image.x() - scrollX) * zoom, (image.y() - scrollY) * zoom);
    }
    double toClient(double imageLength) const { return imageLength * zoom; }
};

// Base of every measurement: made on an image (whose calibration it keeps) with a colour, fed mouse
// events while it is measured, painted over the image with a text box of its results, stored in
// archives and copied with Clone. Values come in the image's calibrated unit and, for reports, in
// the unit and with the decimals set by BrevmoorDLL_SetUnit.
//
// The mouse handlers take client points with the view's zoom and scroll origin and work in image
// pixels; DoMouseMove answers non-zero when it used the event, DoRButtonDown when the measurement is
// finished by it.
class CMeasure : public platform::Serializable, public platform::Trackable
{
    LUMAXIS_SERIAL(CMeasure)
public:
    // Dynamic creation: no image, uncalibrated, colour 255.
    CMeasure();
    CMeasure(const CImageInfo *image, COLORREF color);
    ~CMeasure() override;

    // Client and image pixels, truncated towards zero as the view converts them.
    static QPoint ConvertToImageCoord(const QPoint &client, double zoom, int scrollX, int scrollY);
    static QPoint ConvertToClientCoord(const QPoint &image, double zoom, int scrollX, int scrollY);
    // Device pixels per logical pixel of the window; 1 without a window.
    static double GetDpiScaleFactor(const QWidget *window);

    // The interactive spreadsheet exporter of the library; owned here, null while the interactive
    // mode is off.
    static CExcelManualInteractiveMode *m_pExcelTemplateExporter;

    // ---- Identity and stamps. The image frame stamps the field, step and routine when the
    // measurement is finished; the case database keeps its key (negative while not stored).
    int m_nFieldNumber = 0;
    int m_nRoutineStep = -1;
    QString m_strRoutine;
    int m_nDatabaseKey = -1;

    QString GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    QString GetUUID() const { return m_uuid; }
    QString GetImageID() const { return m_imageId; }
    void SetImageID(const QString &id) { m_imageId = id; }
    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF color) { m_color = color; }

    // Calibration taken from the image: calibrated units per image pixel in x and y, and the unit.
    double GetPixelWidth() const { return m_pixelWidth; }
    double GetPixelHeight() const { return m_pixelHeight; }
    QString GetUnit() const { return m_unit; }
    // Takes the image's id and calibration.
    void SetImage(const CImageInfo &image);

    // ---- Mouse
    virtual int DoLButtonDown(unsigned flags, const QPoint &client, QWidget *window, double zoom,
                              int scrollX, int scrollY, int subMeasureMode = 0);
    virtual int DoMouseMove(unsigned flags, const QPoint &client, QWidget *window, double zoom,
                            int scrollX, int scrollY);
    virtual int DoLButtonUp(unsigned flags, const QPoint &client, QWidget *window, double zoom,
                            int scrollX, int scrollY);
    virtual int DoRButtonDown(unsigned flags, const QPoint &client, QWidget *window, double zoom,
                              int scrollX, int scrollY);

    bool IsReady() const { return m_bReady; }
    virtual void SetReady();
    // Forgets what was measured; the measurement starts again.
    virtual void Clear();
    // Takes back the last point placed; non-zero when something changed.
    virtual int UndoLastAction(double zoom, int scrollX, int scrollY);

    // ---- Values
    // The values this measurement gives, its main value first.
    virtual QList<int> GetValueTypes() const;
    int GetMainValueType() const;
    // A value in the calibrated unit of the image (NaN for a type the measurement does not give or
    // while it cannot be computed).
    virtual double GetValue(int type) const;
    // The value in the report unit.
    virtual double GetValueInReportUnit(int type) const;
    // The value in the report unit as shown to the operator (user's locale, library decimals).
    virtual QString GetFormatedValue(int type) const;
    // The decimals a value is shown with (the library's, none for counts).
    virtual int GetValueDecimals(int type) const;
    // "µm", "mm²", "°", "HV", ...; empty for plain numbers.
    virtual QString GetReportUnit(int type) const;
    // The name of a value ("Length", "Area", ...).
    virtual QString GetValueName(int type) const;
    // The kind's name ("Distance", "Area", ...).
    virtual QString GetMeasureType() const;
    // A number per kind, for exports.
    virtual int GetMeasureCode() const;
    virtual QString GetStatusBarString() const;
    // The line sent on the serial port: name, main value and unit, numbers in the C locale; empty
    // while the main value cannot be computed. A measurement without values gives its name.
    virtual QString GetRS232Command() const;
    // The object a multi-object measurement has selected; -1 for none.
    virtual int GetCurrentSubMeasure() const { return -1; }
    // Hands the measurement to the interactive spreadsheet; non-zero when the exporter took it.
    virtual int SaveToExcel();

    // ---- Showing
    void MakeInvisible() { m_bVisible = false; }
    void MakeVisible() { m_bVisible = true; }
    bool IsVisible() const { return m_bVisible; }
    virtual bool IsMultiFrameMeasure() const { return false; }
    virtual void HideMultiFrameMeasureContent() {}
    // Measurements of objects are drawn into the display image rather than over the window.
    virtual bool IsMeasurementDrawnInDisplayBitmap() const { return false; }
    virtual void DrawMeasurementInDisplayBitmap(CImageInfo *displayImage) const;

    // Paints the figure and the text box. `flag` is accepted for the callers, which pass 1.
    void DoPaint(QPainter *painter, QWidget *window, const CMeasurementColorAndStyleSettings &settings,
                 int flag, bool isCurrent, int scrollX, int scrollY, double zoom);
    // The accelerated drawing road; it paints through the same painter.
    void DoPaintDD(QPainter *painter, QWidget *window, const CMeasurementColorAndStyleSettings &settings,
                   bool isCurrent, int scrollX, int scrollY, double zoom);

    // Widens the box (left, top, right, bottom in image pixels) to hold the measurement's points.
    virtual void GetBoundingRect(double &left, double &top, double &right, double &bottom) const;

    // ---- Result text box: a box of the result texts joined by a line to a point of the figure.
    // It can be dragged, and so can the start of its line. Hits use the size of the box as last
    // painted; a box never painted is not hit.
    bool HitTextBox(const QPoint &client, int scrollX, int scrollY, double zoom) const;
    bool HitTextBoxLineStartAdorner(const QPoint &client, int scrollX, int scrollY, double zoom) const;
    void OnLabelLButtonDown(unsigned flags, const QPoint &client, double zoom, int scrollX, int scrollY);
    void OnLabelMouseMove(unsigned flags, const QPoint &client, double zoom, int scrollX, int scrollY);
    void OnLabelLButtonUp(unsigned flags, const QPoint &client, double zoom, int scrollX, int scrollY);
    // The line's end at the box and its start on the figure, in image pixels.
    QPoint GetTextBoxLineEnd() const;
    void SetTextBoxLineEnd(const QPoint &image, double zoom, int scrollX, int scrollY);
    QPoint GetTextBoxLineStart() const;
    void SetTextBoxLineStart(const QPoint &image, double zoom, int scrollX, int scrollY);
    // Moves the line start to a client point.
    void UpdateTextBoxLineStart(const QPoint &client, double zoom, int scrollX, int scrollY);
    // Ends a drag of the box or of its line start.
    void ReleaseCurrentTextBoxSubMeasure();
    // The lines shown in the box: the name, then one line per value.
    virtual QStringList GetTextBoxLines() const;

    // ---- Storing and copying
    void serialize(platform::Archive &archive) override;
    // A copy of the same kind with the same identity (UUID) and results.
    std::unique_ptr<CMeasure> Clone() const;

protected:
    // The mouse in image pixels; the answers are those of the public handlers.
    virtual int OnPress(const QPoint &point, unsigned flags);
    virtual int OnMove(const QPoint &point, unsigned flags);
    virtual int OnRelease(const QPoint &point, unsigned flags);
    virtual int OnRightPress(const QPoint &point, unsigned flags);

    // Paints the figure; the pen is the measurement's colour and thickness.
    virtual void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const;
    // The point of the figure where the text box line starts by default.
    virtual QPointF GetAnchorPoint() const;
    // Every point that spans the figure, for the bounding box.
    virtual std::vector<QPointF> GetFigurePoints() const;
    // Whether the text box is shown (figures without a result yet show none).
    virtual bool HasTextBox() const { return m_bVisible; }
    // Copies state that is not stored (links to live objects) into a clone.
    virtual void CopyTransientTo(CMeasure &) const {}

    // Calibrated distance between two image points, and the length and area of point lists.
    double CalibratedDistance(const QPointF &a, const QPointF &b) const;
    double CalibratedPolylineLength(const std::vector<QPoint> &points, bool closed) const;
    double CalibratedPolygonArea(const std::vector<QPoint> &points) const;
    // A calibrated length in millimetres; NaN when the unit is not a known length.
    double ToMillimetres(double calibratedLength) const;
    // The dimension of a value in lengths (1 length, 2 area, 0 none).
    virtual int GetValueDimension(int type) const;
    // The unit of a dimensionless value ("°", "HV"); empty by default.
    virtual QString GetValueUnitText(int type) const;

    // Stored forms of point lists and points.
    static void serializePoints(platform::Archive &archive, std::vector<QPoint> &points);
    static void serializePoint(platform::Archive &archive, QPoint &point);
    // A version word that must be one this class reads.
    static void serializeVersion(platform::Archive &archive, quint16 version);

    // Image pixels within which a click grabs a point: a few client pixels at the last zoom.
    double GrabDistance() const { return 6.0 / m_lastZoom; }

    bool m_bReady = false;
    double m_lastZoom = 1.0; // of the last mouse event

private:
    QRectF textBoxClientRect(int scrollX, int scrollY, double zoom) const;
    QPointF lineStartImage() const;

    QString m_name;
    QString m_uuid;
    QString m_imageId;
    COLORREF m_color = 255;
    bool m_bVisible = true;
    double m_pixelWidth = 1.0;
    double m_pixelHeight = 1.0;
    QString m_unit;

    // Text box: its top-left corner in image pixels once placed by the operator, and its line start.
    bool m_bTextBoxPlaced = false;
    QPointF m_textBoxPos;
    bool m_bLineStartPlaced = false;
    QPointF m_lineStart;
    QSizeF m_textBoxClientSize; // as last painted, client pixels
    enum class LabelDrag { None, Box, LineStart } m_labelDrag = LabelDrag::None;
    QPointF m_dragOffset;
};

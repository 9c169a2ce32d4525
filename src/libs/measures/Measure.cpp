/*
 * Turns mouse positions from client to image pixels and passes them to overridable handlers, turns
 * raw values into text in a report unit, paints a figure with its label, and stores or copies the
 * result. The defaults describe a measurement without values or a figure: a derived class supplies
 * GetValueTypes, GetValue, GetFigurePoints and PaintFigure, and the formatting and painting work
 * from those. Lengths and areas use the calibration copied by SetImage. The label can be grabbed
 * only after DoPaint has measured its text, because the hit tests read the size left in
 * m_textBoxClientSize.
 */
#include "libs/measures/Measure.h"

#include "libs/measures/MeasureGeometry.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "libs/measures/MeasureDetail.h"
#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "libs/util/Units.h"
#include "libs/util/Uuid.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CMeasure, platform::Serializable, 1)

CExcelManualInteractiveMode *CMeasure::m_pExcelTemplateExporter = nullptr;

namespace {

using measuredetail::kNaN;
// The text box sits this far (image pixels) right of and below its line start until it is dragged.
constexpr double kTextBoxOffset = 16.0;
// Client pixels left free on each side of the text, so a text 100 pixels wide gets a box 106 wide.
constexpr double kTextBoxPadding = 3.0;
// A point within this many client pixels of the line start grabs it.
constexpr double kAdornerRadius = 5.0;

// A COLORREF keeps red in its lowest byte, while QColor's integer constructor expects blue there.
// Passing the number straight on would swap the two: 0x0000FF is red here.
QColor toQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

int libraryDecimals()
{
    return BrevmoorDLL_GetDecimals();
}

QFont textBoxFont(const CMeasurementColorAndStyleSettings &settings)
{
    QFont font;
    font.setPointSize(settings.m_nFontSize);
    return font;
}

} // namespace

// The new identifier lasts until a stored record is read into the object, which replaces it. A
// clone therefore ends up with the identifier of its source.
CMeasure::CMeasure()
    : m_uuid(CreateUUID())
{
}

CMeasure::CMeasure(const CImageInfo *image, COLORREF color)
    : m_uuid(CreateUUID())
    , m_color(color)
{
    if (image)
        SetImage(*image);
}

CMeasure::~CMeasure() = default;

// The scroll offsets are in image pixels and zoom is client pixels per image pixel: client x 25 at
// zoom 2 and scroll 100 gives 100 + trunc(12.5) = 112. Truncation goes toward zero, so client x -1
// and 1 give the same image pixel at that zoom.
QPoint CMeasure::ConvertToImageCoord(const QPoint &client, double zoom, int scrollX, int scrollY)
{
    // Written as a negation so that a NaN is replaced too; a plain zoom <= 0.0 would let it
    // through.
    if (!(zoom > 0.0))
        zoom = 1.0;
    return QPoint(scrollX + int(std::trunc(client.x() / zoom)), scrollY + int(std::trunc(client.y() / zoom)));
}

// The inverse of ConvertToImageCoord up to rounding: image x 112 at zoom 2 and scroll 100 gives
// 24, although client 25 maps to the same image pixel.
QPoint CMeasure::ConvertToClientCoord(const QPoint &image, double zoom, int scrollX, int scrollY)
{
    return QPoint(int(std::trunc((image.x() - scrollX) * zoom)), int(std::trunc((image.y() - scrollY) * zoom)));
}

double CMeasure::GetDpiScaleFactor(const QWidget *window)
{
    return window ? window->devicePixelRatioF() : 1.0;
}

// The unit and calibration are copied, so a later change to the image's calibration reaches this
// measurement only through another call.
void CMeasure::SetImage(const CImageInfo &image)
{
    m_imageId = image.GetImageID();
    m_unit = image.GetUnit();
    // The image refuses calibrations of zero or less, so these divisions are safe; guard anyway
    // against a default-made image.
    const double scale = image.GetScaleFactor() > 0.0 ? image.GetScaleFactor() : 1.0;
    // Calibration per pixel shrinks as the scale factor grows: 0.5 per pixel at a factor of 2
    // leaves 0.25.
    const double width = image.GetPixelWidth() / scale;
    const double height = image.GetPixelHeight() / scale;
    // serialize refuses a record with an invalid calibration, so the fallbacks also keep the
    // measurement storable. The width is settled first because an invalid height takes its value,
    // which means square pixels.
    m_pixelWidth = Units::IsValidCalibration(width) ? width : 1.0;
    m_pixelHeight = Units::IsValidCalibration(height) ? height : m_pixelWidth;
}

// ---- Mouse

int CMeasure::DoLButtonDown(unsigned flags, const QPoint &client, QWidget *, double zoom, int scrollX,
                            int scrollY, int)
{
    // OnPress and the other handlers receive image coordinates but no zoom, so it is left in
    // m_lastZoom before the call for a handler that needs it.
    m_lastZoom = zoom > 0.0 ? zoom : 1.0;
    return OnPress(ConvertToImageCoord(client, zoom, scrollX, scrollY), flags);
}

int CMeasure::DoMouseMove(unsigned flags, const QPoint &client, QWidget *, double zoom, int scrollX,
                          int scrollY)
{
    m_lastZoom = zoom > 0.0 ? zoom : 1.0;
    return OnMove(ConvertToImageCoord(client, zoom, scrollX, scrollY), flags);
}

int CMeasure::DoLButtonUp(unsigned flags, const QPoint &client, QWidget *, double zoom, int scrollX,
                          int scrollY)
{
    m_lastZoom = zoom > 0.0 ? zoom : 1.0;
    return OnRelease(ConvertToImageCoord(client, zoom, scrollX, scrollY), flags);
}

int CMeasure::DoRButtonDown(unsigned flags, const QPoint &client, QWidget *, double zoom, int scrollX,
                            int scrollY)
{
    m_lastZoom = zoom > 0.0 ? zoom : 1.0;
    return OnRightPress(ConvertToImageCoord(client, zoom, scrollX, scrollY), flags);
}

int CMeasure::OnPress(const QPoint &, unsigned)
{
    return 0;
}

int CMeasure::OnMove(const QPoint &, unsigned)
{
    return 0;
}

int CMeasure::OnRelease(const QPoint &, unsigned)
{
    return 0;
}

int CMeasure::OnRightPress(const QPoint &, unsigned)
{
    return IsReady() ? 1 : 0;
}

void CMeasure::SetReady()
{
    m_bReady = true;
}

void CMeasure::Clear()
{
    // Only the ready flag is dropped here; the name, identifier, calibration and label placement
    // stay.
    m_bReady = false;
}

int CMeasure::UndoLastAction(double, int, int)
{
    return 0;
}

// ---- Values

QList<int> CMeasure::GetValueTypes() const
{
    return {};
}

int CMeasure::GetMainValueType() const
{
    // The first entry of GetValueTypes is the main value, so the order of that list matters in a
    // derived class. Type 0 means there is no value, and the status bar and RS232 texts then
    // consist of the name alone.
    const QList<int> types = GetValueTypes();
    return types.isEmpty() ? 0 : types.first();
}

double CMeasure::GetValue(int) const
{
    // NaN stands for a value that does not exist: GetFormatedValue turns it into a dash and
    // GetRS232Command into an empty string.
    return kNaN;
}

// The power of the length unit in a value, which decides both its conversion and its unit text. A
// length type left out of this switch would count as dimension 0 and be reported unconverted and,
// by default, without a unit.
int CMeasure::GetValueDimension(int type) const
{
    switch (type) {
    case ValueArea:
        return 2;
    case ValuePerimeter:
    case ValueLength:
    case ValueMaxDiameter:
    case ValueRadius:
    case ValueDiameter:
    case ValueDiagonal1:
    case ValueDiagonal2:
    case ValueMeanDiagonal:
    case ValueMeanIntercept:
    case ValueWeldS:
    case ValueWeldA:
    case ValueWidth:
    case ValueDepth:
    case ValueTestLength:
        return 1;
    default:
        return 0;
    }
}

// GetReportUnit asks here only for values of dimension 0; lengths and areas get their text from
// the unit system or the image's own unit.
QString CMeasure::GetValueUnitText(int type) const
{
    switch (type) {
    case ValueAngle:
    case ValueAdjacentAngle:
        return QStringLiteral("\u00B0");
    case ValueAreaFraction:
    case ValuePointFraction:
    case ValuePointFieldMean:
    case ValuePointFieldDeviation:
    case ValuePointFieldConfidence:
    case ValuePointFieldAccuracy:
        return QStringLiteral("%");
    default:
        return {};
    }
}

int CMeasure::GetValueDecimals(int type) const
{
    switch (type) {
    case ValueCount:
    case ValueIntercepts:
    case ValueObjectCount:
    case ValuePointFields:
        return 0;
    default:
        return libraryDecimals();
    }
}

// The dimension has to go along with the conversion: from micrometres to millimetres a length
// changes by a factor of 1,000, but an area by 1,000,000.
double CMeasure::GetValueInReportUnit(int type) const
{
    const double value = GetValue(type);
    const int dimension = GetValueDimension(type);
    if (dimension == 0)
        return value;
    const int unitType = Units::GetUnitType(m_unit);
    return Units::ConvertValue(value, unitType, Units::GetPrefferedUnit(unitType), dimension);
}

QString CMeasure::GetFormatedValue(int type) const
{
    const double value = GetValueInReportUnit(type);
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // Follows the user's locale, unlike GetRS232Command: 1234.5 with two decimals reads 1.234,50
    // under a German locale.
    return QLocale().toString(value, 'f', GetValueDecimals(type));
}

QString CMeasure::GetReportUnit(int type) const
{
    const int dimension = GetValueDimension(type);
    if (dimension == 0)
        return GetValueUnitText(type);
    // The same unit lookup as in GetValueInReportUnit. The two must agree, or the number would be
    // shown beside the wrong unit.
    const int unitType = Units::GetUnitType(m_unit);
    const int reportType = Units::GetPrefferedUnit(unitType);
    if (reportType != Units::Unknown)
        return Units::GetReportUnit(reportType, dimension);
    // An unknown unit ("pixels") is reported as it is.
    if (dimension == 2)
        return m_unit + QChar(0x00B2);
    return m_unit;
}

// These names are for display and cannot serve as keys: ValuePointFraction and ValueAreaFraction
// share one. A type not listed gives an empty name.
QString CMeasure::GetValueName(int type) const
{
    switch (type) {
    case ValueArea:
        return QStringLiteral("Area");
    case ValuePerimeter:
        return QStringLiteral("Perimeter");
    case ValueLength:
        return QStringLiteral("Length");
    case ValueMaxDiameter:
        return QStringLiteral("Max diameter");
    case ValueRadius:
        return QStringLiteral("Radius");
    case ValueDiameter:
        return QStringLiteral("Diameter");
    case ValueAngle:
        return QStringLiteral("Angle");
    case ValueCount:
        return QStringLiteral("Count");
    case ValueHardness:
        return QStringLiteral("Hardness");
    case ValueDiagonal1:
        return QStringLiteral("Diagonal 1");
    case ValueDiagonal2:
        return QStringLiteral("Diagonal 2");
    case ValueMeanDiagonal:
        return QStringLiteral("Mean diagonal");
    case ValueGrainSize:
        return QStringLiteral("Grain size G");
    case ValueMeanIntercept:
        return QStringLiteral("Mean intercept");
    case ValueIntercepts:
        return QStringLiteral("Intercepts");
    case ValuePointTotal:
        return QStringLiteral("Total count");
    case ValuePointGrid:
        return QStringLiteral("Grid points");
    case ValuePointFraction:
        return QStringLiteral("Area fraction");
    case ValueWeldS:
        return QStringLiteral("S");
    case ValueWeldA:
        return QStringLiteral("a");
    case ValueWidth:
        return QStringLiteral("Width");
    case ValueDepth:
        return QStringLiteral("Depth");
    case ValueTestLength:
        return QStringLiteral("Test length");
    case ValueAreaFraction:
        return QStringLiteral("Area fraction");
    case ValueObjectCount:
        return QStringLiteral("Objects");
    case ValueFieldResult:
        return QStringLiteral("Result");
    case ValueAdjacentAngle:
        return QStringLiteral("Adjacent angle");
    case ValuePointFieldMean:
        return QStringLiteral("Mean area fraction");
    case ValuePointFieldDeviation:
        return QStringLiteral("Standard deviation");
    case ValuePointFieldConfidence:
        return QStringLiteral("95% confidence interval");
    case ValuePointFieldAccuracy:
        return QStringLiteral("Relative accuracy");
    case ValuePointFields:
        return QStringLiteral("Fields");
    default:
        return {};
    }
}

QString CMeasure::GetMeasureType() const
{
    return QStringLiteral("Measurement");
}

int CMeasure::GetMeasureCode() const
{
    return 0;
}

QString CMeasure::GetStatusBarString() const
{
    const int type = GetMainValueType();
    if (type == 0)
        return m_name;
    // A value that cannot be computed yet still appears here, as a dash, while GetRS232Command
    // sends nothing for it.
    QString text = QStringLiteral("%1: %2").arg(m_name, GetFormatedValue(type));
    const QString unit = GetReportUnit(type);
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

QString CMeasure::GetRS232Command() const
{
    const int type = GetMainValueType();
    if (type == 0)
        return m_name;
    // A value that cannot be computed yet (a circle before its third point) sends nothing: the
    // host gets each result once, when it exists, never a placeholder.
    const double value = GetValueInReportUnit(type);
    if (!std::isfinite(value))
        return QString();
    // QString::number writes a decimal point and no group separators whatever the locale, so the
    // receiver gets one format: 1234.5 with two decimals is sent as 1234.50.
    QString text = m_name + QLatin1Char(' ') + QString::number(value, 'f', GetValueDecimals(type));
    const QString unit = GetReportUnit(type);
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

int CMeasure::SaveToExcel()
{
    // The exporter is one static pointer shared by all measurements. While it is null, nothing is
    // taken and the result is 0.
    return m_pExcelTemplateExporter ? m_pExcelTemplateExporter->TakeMeasurement(*this) : 0;
}

// ---- Geometry helpers

double CMeasure::CalibratedDistance(const QPointF &a, const QPointF &b) const
{
    // Each axis is scaled before the distance is taken, because pixels need not be square: 30 by
    // 40 pixels at 0.1 by 0.2 become 3 by 8, a distance of about 8.54.
    const double dx = (b.x() - a.x()) * m_pixelWidth;
    const double dy = (b.y() - a.y()) * m_pixelHeight;
    return std::hypot(dx, dy);
}

double CMeasure::CalibratedPolylineLength(const std::vector<QPoint> &points, bool closed) const
{
    double length = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += CalibratedDistance(points[i - 1], points[i]);
    // The closing side counts from three points on. With two it would run back along the same line
    // and turn a length of 10 into 20. An empty list or a single point gives 0.
    if (closed && points.size() > 2)
        length += CalibratedDistance(points.back(), points.front());
    return length;
}

double CMeasure::CalibratedPolygonArea(const std::vector<QPoint> &points) const
{
    std::vector<QPointF> outline(points.begin(), points.end());
    // The area is taken in pixels and then multiplied by the area of one pixel, which also holds
    // for unequal sides: 200 pixels at 0.5 by 0.25 give 25.
    return measuregeometry::enclosedArea(outline) * m_pixelWidth * m_pixelHeight;
}

double CMeasure::ToMillimetres(double calibratedLength) const
{
    const int type = Units::GetUnitType(m_unit);
    // An unknown unit such as "pixels" has no size in millimetres, so the caller gets NaN and has
    // to expect it.
    if (type == Units::Unknown)
        return kNaN;
    return Units::ConvertValue(calibratedLength, type, Units::Millimetre, 1);
}

// ---- Showing

void CMeasure::DrawMeasurementInDisplayBitmap(CImageInfo *) const
{
}

// Paints the figure first and the label over it, and records the label's size in client pixels for
// the hit tests. An invisible measurement returns early and keeps its old size, which does no harm
// because the hit tests check visibility themselves.
void CMeasure::DoPaint(QPainter *painter, QWidget *, const CMeasurementColorAndStyleSettings &settings, int,
                       bool isCurrent, int scrollX, int scrollY, double zoom)
{
    if (!painter || !m_bVisible)
        return;
    MeasurePaintContext context;
    context.zoom = zoom > 0.0 ? zoom : 1.0;
    context.scrollX = scrollX;
    context.scrollY = scrollY;
    context.isCurrent = isCurrent;

    // PaintFigure may change the pen, brush or transform; the save and restore keep that away from
    // the label and from whatever is painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(toQColor(m_color));
    pen.setWidthF(std::max(1, settings.m_nLineThickness));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    PaintFigure(*painter, context);
    painter->restore();

    if (!settings.m_bShowResultLabels || !HasTextBox()) {
        // An empty size makes both hit tests fail, so a label that is not shown cannot be grabbed
        // where it last stood.
        m_textBoxClientSize = QSizeF();
        return;
    }
    const QStringList lines = GetTextBoxLines();
    if (lines.isEmpty())
        return;
    const QFont font = textBoxFont(settings);
    const QFontMetricsF metrics(font);
    double width = 0.0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Wide enough for the longest line and high enough for the whole list: three lines of height
    // 15 need 45 + 6 = 51 client pixels.
    m_textBoxClientSize = QSizeF(width + 2 * kTextBoxPadding, metrics.height() * lines.size() + 2 * kTextBoxPadding);

    // Has to come after the size is set, since textBoxClientRect reads m_textBoxClientSize.
    const QRectF box = textBoxClientRect(scrollX, scrollY, context.zoom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (settings.m_bShowLabelLine) {
        QPen linePen(toQColor(settings.m_LabelLineColor));
        linePen.setWidthF(std::max(1, settings.m_nLabelLineThickness));
        painter->setPen(linePen);
        const QPointF start = context.toClient(lineStartImage());
        // The line ends at the nearest corner of the box.
        QPointF end = box.topLeft();
        // The comparison is strict, so between equally near corners the earlier one stays,
        // beginning with the top left.
        for (const QPointF &corner : {box.topRight(), box.bottomLeft(), box.bottomRight()})
            if (QLineF(start, corner).length() < QLineF(start, end).length())
                end = corner;
        painter->drawLine(start, end);
        // Marks the handle for dragging the line start. The area that grabs it, kAdornerRadius, is
        // slightly larger than this circle.
        if (isCurrent)
            painter->drawEllipse(start, 3.0, 3.0);
    }
    if (settings.m_nLabelBackground == CMeasurementColorAndStyleSettings::SolidBackground)
        painter->fillRect(box, toQColor(settings.m_BackgroundColor));
    painter->setFont(font);
    painter->setPen(toQColor(settings.m_FontColor));
    // drawText takes the baseline, not the top of the letters, hence the ascent: with the box top
    // at 100 and an ascent of 12, the first line is drawn at 115.
    double y = box.top() + kTextBoxPadding + metrics.ascent();
    for (const QString &line : lines) {
        painter->drawText(QPointF(box.left() + kTextBoxPadding, y), line);
        y += metrics.height();
    }
    painter->restore();
}

void CMeasure::DoPaintDD(QPainter *painter, QWidget *window, const CMeasurementColorAndStyleSettings &settings,
                         bool isCurrent, int scrollX, int scrollY, double zoom)
{
    // The 1 fills a parameter that DoPaint leaves unused, so both ways of painting give the same
    // picture.
    DoPaint(painter, window, settings, 1, isCurrent, scrollX, scrollY, zoom);
}

void CMeasure::PaintFigure(QPainter &, const MeasurePaintContext &) const
{
}

QPointF CMeasure::GetAnchorPoint() const
{
    const std::vector<QPointF> points = GetFigurePoints();
    // The last point of the figure, so an undragged label follows that point as the figure grows.
    // Without points it sits at the image origin.
    return points.empty() ? QPointF() : points.back();
}

std::vector<QPointF> CMeasure::GetFigurePoints() const
{
    return {};
}

// Only widens the rectangle passed in, so one rectangle can be collected over several
// measurements. The caller must set the four values beforehand; a measurement without points
// leaves them as they are.
void CMeasure::GetBoundingRect(double &left, double &top, double &right, double &bottom) const
{
    for (const QPointF &point : GetFigurePoints()) {
        left = std::min(left, point.x());
        top = std::min(top, point.y());
        right = std::max(right, point.x());
        bottom = std::max(bottom, point.y());
    }
}

QStringList CMeasure::GetTextBoxLines() const
{
    // The name comes first, so the list holds one line even when there are no values.
    QStringList lines{m_name};
    for (int type : GetValueTypes()) {
        QString line = QStringLiteral("%1: %2").arg(GetValueName(type), GetFormatedValue(type));
        const QString unit = GetReportUnit(type);
        if (!unit.isEmpty())
            line += QLatin1Char(' ') + unit;
        lines << line;
    }
    return lines;
}

// ---- Text box

QPointF CMeasure::lineStartImage() const
{
    return m_bLineStartPlaced ? m_lineStart : GetAnchorPoint();
}

// The position is kept in image pixels and moves with scrolling and zoom, while the size is in
// client pixels and stays as the text was measured. The result is therefore valid only for the
// scroll and zoom passed in.
QRectF CMeasure::textBoxClientRect(int scrollX, int scrollY, double zoom) const
{
    MeasurePaintContext context;
    context.zoom = zoom > 0.0 ? zoom : 1.0;
    context.scrollX = scrollX;
    context.scrollY = scrollY;
    QPointF topLeft;
    if (m_bTextBoxPlaced)
        topLeft = context.toClient(m_textBoxPos);
    else
        topLeft = context.toClient(lineStartImage() + QPointF(kTextBoxOffset, kTextBoxOffset));
    return QRectF(topLeft, m_textBoxClientSize);
}

bool CMeasure::HitTextBox(const QPoint &client, int scrollX, int scrollY, double zoom) const
{
    // The size is empty before the first painting as well as for a hidden label, so neither can be
    // hit.
    if (!m_bVisible || m_textBoxClientSize.isEmpty())
        return false;
    return textBoxClientRect(scrollX, scrollY, zoom).contains(QPointF(client));
}

bool CMeasure::HitTextBoxLineStartAdorner(const QPoint &client, int scrollX, int scrollY, double zoom) const
{
    if (!m_bVisible || m_textBoxClientSize.isEmpty())
        return false;
    MeasurePaintContext context;
    context.zoom = zoom > 0.0 ? zoom : 1.0;
    context.scrollX = scrollX;
    context.scrollY = scrollY;
    const QPointF start = context.toClient(lineStartImage());
    // Measured in client pixels, so the handle is equally easy to grab at every zoom. A click 3 by
    // 4 pixels away is at distance 5 and still counts; 4 by 4 does not.
    return QLineF(start, QPointF(client)).length() <= kAdornerRadius;
}

void CMeasure::OnLabelLButtonDown(unsigned, const QPoint &client, double zoom, int scrollX, int scrollY)
{
    // The box is tried first, so a line start lying under it cannot be grabbed until the box is
    // moved away.
    if (HitTextBox(client, scrollX, scrollY, zoom)) {
        const QRectF box = textBoxClientRect(scrollX, scrollY, zoom);
        m_labelDrag = LabelDrag::Box;
        // Where inside the box the press fell, in client pixels. Without it the box would jump its
        // corner to the mouse: pressed at 210 with the box at 200, a move to 260 puts the box at
        // 250.
        m_dragOffset = QPointF(client) - box.topLeft();
    } else if (HitTextBoxLineStartAdorner(client, scrollX, scrollY, zoom)) {
        m_labelDrag = LabelDrag::LineStart;
    }
}

void CMeasure::OnLabelMouseMove(unsigned, const QPoint &client, double zoom, int scrollX, int scrollY)
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    if (m_labelDrag == LabelDrag::Box) {
        const QPointF topLeft = QPointF(client) - m_dragOffset;
        // Converted without ConvertToImageCoord, which would truncate: 250 at zoom 4 stays 62.5,
        // so the box does not slip in steps of whole image pixels.
        m_textBoxPos = QPointF(scrollX + topLeft.x() / zoom, scrollY + topLeft.y() / zoom);
        // From here on the box keeps its place in the image and no longer follows the line start.
        m_bTextBoxPlaced = true;
    } else if (m_labelDrag == LabelDrag::LineStart) {
        UpdateTextBoxLineStart(client, zoom, scrollX, scrollY);
    }
}

void CMeasure::OnLabelLButtonUp(unsigned flags, const QPoint &client, double zoom, int scrollX, int scrollY)
{
    // The final position is applied while the drag is still active; with the state cleared first
    // the call would do nothing. It also means that a press and release on the box without a move
    // marks it as placed.
    OnLabelMouseMove(flags, client, zoom, scrollX, scrollY);
    m_labelDrag = LabelDrag::None;
}

// Gives the top left corner of the box in whole image pixels, which need not be the corner where
// DoPaint ends the line.
QPoint CMeasure::GetTextBoxLineEnd() const
{
    if (m_bTextBoxPlaced)
        return m_textBoxPos.toPoint();
    return (lineStartImage() + QPointF(kTextBoxOffset, kTextBoxOffset)).toPoint();
}

void CMeasure::SetTextBoxLineEnd(const QPoint &image, double, int, int)
{
    // Only a box the operator placed keeps its position; a box that follows its figure stays so.
    if (m_bTextBoxPlaced)
        m_textBoxPos = image;
}

QPoint CMeasure::GetTextBoxLineStart() const
{
    return lineStartImage().toPoint();
}

void CMeasure::SetTextBoxLineStart(const QPoint &image, double, int, int)
{
    // The same rule as for the box: a line start that follows the figure is not pinned by this
    // call.
    if (m_bLineStartPlaced)
        m_lineStart = image;
}

void CMeasure::UpdateTextBoxLineStart(const QPoint &client, double zoom, int scrollX, int scrollY)
{
    // Rounded to a whole image pixel by the conversion, unlike the box position, which keeps its
    // fraction.
    m_lineStart = ConvertToImageCoord(client, zoom, scrollX, scrollY);
    m_bLineStartPlaced = true;
}

void CMeasure::ReleaseCurrentTextBoxSubMeasure()
{
    // Ends a drag without a release; the position reached so far stays.
    m_labelDrag = LabelDrag::None;
}

// ---- Storing and copying

void CMeasure::serializeVersion(platform::Archive &archive, quint16 version)
{
    // Starts as the expected version, which is what gets written; reading overwrites it with the
    // recorded one. A different number throws before later fields are read in a layout that does
    // not fit them.
    quint16 stored = version;
    platform::RecordFields(archive).field(stored, [version](quint16 read) {
        if (read != version)
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema,
                                             QStringLiteral("measurement record version %1").arg(read));
    });
}

void CMeasure::serializePoint(platform::Archive &archive, QPoint &point)
{
    // x before y is part of the stored format and must stay so for existing records to be
    // readable.
    measuredetail::serializeCoordinate(archive, point.rx(), "point coordinate");
    measuredetail::serializeCoordinate(archive, point.ry(), "point coordinate");
}

void CMeasure::serializePoints(platform::Archive &archive, std::vector<QPoint> &points)
{
    platform::RecordFields(archive).list(points, [](platform::RecordFields &fields, QPoint &point) {
        serializePoint(fields.archive(), point);
    });
}

// The same calls write and read, so their order and types are the format; changing either calls
// for a new version number. The last zoom, the measured label size and a drag in progress are not
// in the record, so after loading the label has to be painted before it can be hit.
void CMeasure::serialize(platform::Archive &archive)
{
    serializeVersion(archive, 1);
    const auto calibration = [](double value) {
        if (!Units::IsValidCalibration(value))
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("measurement with an invalid calibration"));
    };
    // The text box positions become whole pixels when drawn: finite and within the coordinate range.
    const auto placeable = [](double value) {
        // The finite check is needed besides the range check, because a comparison with NaN is
        // false and would let it pass.
        if (!std::isfinite(value) || std::abs(value) > measuredetail::kMaxStoredCoordinate)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("measurement with an invalid text box"));
    };
    platform::RecordFields fields(archive);
    fields.field(m_name).field(m_uuid).field(m_imageId).field(m_color).field(m_bReady).field(m_bVisible);
    fields.field(m_nFieldNumber).field(m_nRoutineStep).field(m_strRoutine).field(m_nDatabaseKey);
    fields.field(m_pixelWidth, calibration).field(m_pixelHeight, calibration).field(m_unit);
    fields.field(m_bTextBoxPlaced).field(m_textBoxPos.rx(), placeable).field(m_textBoxPos.ry(), placeable);
    fields.field(m_bLineStartPlaced).field(m_lineStart.rx(), placeable).field(m_lineStart.ry(), placeable);
    if (!fields.isStoring())
        m_color &= 0xFFFFFFu; // a colour has no fourth byte
}

// classInfo names the actual class, so a derived measurement is copied as its own type. Null comes
// back when the class cannot be created, is not a CMeasure, or fails to be written or read back;
// callers must check for it.
std::unique_ptr<CMeasure> CMeasure::Clone() const
{
    const platform::ClassInfo &info = classInfo();
    if (!info.create)
        return nullptr;
    std::unique_ptr<platform::Serializable> made = info.create();
    std::unique_ptr<CMeasure> copy(dynamic_cast<CMeasure *>(made.get()));
    if (!copy)
        return nullptr;
    // For a moment both pointers hold the same object, so ownership is given up here, once the
    // cast has succeeded. After a failed cast copy is empty and made still deletes the object.
    made.release();

    // The stored record is the measurement's whole state, so a copy goes through it.
    QByteArray bytes;
    bool ok = platform::writeArchiveBytes(&bytes, [this](platform::Archive &archive) {
        // serialize is not const because it also reads into the object; this archive is for
        // writing, where the fields are only taken from it.
        const_cast<CMeasure *>(this)->serialize(archive);
    });
    // After a failed write the reading is skipped, so an incomplete record does not reach the
    // copy.
    ok = ok && platform::readArchiveBytes(bytes, [&copy](platform::Archive &archive) { copy->serialize(archive); });
    if (!ok)
        return nullptr;
    CopyTransientTo(*copy);
    return copy;
}

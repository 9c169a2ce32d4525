/*
 * Implements the measures that keep their figure as one list of points, m_points: freehand paths
 * and the polygon built corner by corner. The mouse handlers grow that list and SetReady marks the
 * figure finished, while painting, the values and the archive all work from the same points. A
 * handler returns 1 when it takes the event and 0 when it ignores it, and once a figure is ready
 * further presses leave its points alone. A value asked for before there are enough points is NaN
 * rather than an error.
 */
#include "libs/measures/OutlineMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "platform/Archive.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CCurveMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CAreaMeasure, CCurveMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CPolygonMeasure, CMeasure, 1)

using measuredetail::kNaN;

// ---- CPathMeasure

CPathMeasure::CPathMeasure(bool closed)
    : m_bClosed(closed)
{
}

CPathMeasure::CPathMeasure(bool closed, const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
    , m_bClosed(closed)
{
}

void CPathMeasure::Clear()
{
    CMeasure::Clear();
    m_points.clear();
    m_bDrawing = false;
}

// Takes back the whole path at once, since a stroke keeps no record of separate steps; the polygon
// overrides this to drop a single corner. The result is 0 when there was nothing to undo.
int CPathMeasure::UndoLastAction(double, int, int)
{
    if (m_points.empty())
        return 0;
    Clear();
    return 1;
}

bool CPathMeasure::HasTextBox() const
{
    // MinimumPoints is virtual, 2 for the open curve and 3 for the closed kinds, so a stroke that
    // ended too short gets no text box even though it is ready.
    return CMeasure::HasTextBox() && int(m_points.size()) >= MinimumPoints();
}

void CPathMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    QPolygonF polygon;
    for (const QPoint &point : m_points)
        polygon << context.toClient(point);
    // The closing edge appears only once the figure is ready; until then a closed kind is drawn
    // open.
    if (m_bClosed && IsReady())
        painter.drawPolygon(polygon);
    else
        painter.drawPolyline(polygon);
}

std::vector<QPointF> CPathMeasure::GetFigurePoints() const
{
    return std::vector<QPointF>(m_points.begin(), m_points.end());
}

void CPathMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoints(archive, m_points);
    // The drawing state is not archived. Resetting it keeps a later mouse move from adding points
    // to a path that was just loaded.
    if (archive.isLoading())
        m_bDrawing = false;
}

double CPathMeasure::OutlineValue(int type) const
{
    if (m_points.size() < 3)
        return kNaN;
    if (type == ValueArea)
        return EnclosedArea();
    if (type == ValuePerimeter)
        return PathLength();
    return kNaN;
}

// ---- CCurveMeasure

CCurveMeasure::CCurveMeasure()
    : CPathMeasure(false)
{
}

CCurveMeasure::CCurveMeasure(const CImageInfo *image, COLORREF color)
    : CPathMeasure(false, image, color)
{
}

CCurveMeasure::CCurveMeasure(bool closed, const CImageInfo *image, COLORREF color)
    : CPathMeasure(closed, image, color)
{
}

QList<int> CCurveMeasure::GetValueTypes() const
{
    return {ValueLength};
}

double CCurveMeasure::GetValue(int type) const
{
    if (type != ValueLength || m_points.size() < 2)
        return kNaN;
    return PathLength();
}

QString CCurveMeasure::GetMeasureType() const
{
    return QStringLiteral("Curve");
}

int CCurveMeasure::OnPress(const QPoint &point, unsigned)
{
    if (IsReady())
        return 0;
    m_points.assign(1, point);
    m_bDrawing = true;
    return 1;
}

int CCurveMeasure::OnMove(const QPoint &point, unsigned)
{
    if (!m_bDrawing)
        return 0;
    // A move that stays on the same pixel adds nothing, so neighbouring points differ. Calling
    // back() needs a non-empty list, which holds because OnPress stores a point before it sets
    // m_bDrawing and Clear resets both.
    if (m_points.back() != point)
        m_points.push_back(point);
    return 1;
}

int CCurveMeasure::OnRelease(const QPoint &point, unsigned flags)
{
    if (!m_bDrawing)
        return 0;
    // The release point goes through OnMove while m_bDrawing is still set, because OnMove ignores
    // everything afterwards. A click without a drag leaves one point: the figure becomes ready,
    // but its value is NaN.
    OnMove(point, flags);
    m_bDrawing = false;
    SetReady();
    return 1;
}

// ---- CAreaMeasure

CAreaMeasure::CAreaMeasure()
    : CCurveMeasure(true, nullptr, 255)
{
}

CAreaMeasure::CAreaMeasure(const CImageInfo *image, COLORREF color)
    : CCurveMeasure(true, image, color)
{
}

QList<int> CAreaMeasure::GetValueTypes() const
{
    return {ValueArea, ValuePerimeter};
}

double CAreaMeasure::GetValue(int type) const
{
    return OutlineValue(type);
}

QString CAreaMeasure::GetMeasureType() const
{
    return QStringLiteral("Area");
}

// ---- CPolygonMeasure

CPolygonMeasure::CPolygonMeasure()
    : CPathMeasure(true)
{
}

CPolygonMeasure::CPolygonMeasure(const CImageInfo *image, COLORREF color)
    : CPathMeasure(true, image, color)
{
}

QList<int> CPolygonMeasure::GetValueTypes() const
{
    return {ValueArea, ValuePerimeter};
}

double CPolygonMeasure::GetValue(int type) const
{
    return OutlineValue(type);
}

QString CPolygonMeasure::GetMeasureType() const
{
    return QStringLiteral("Polygon");
}

int CPolygonMeasure::UndoLastAction(double, int, int)
{
    if (m_points.empty())
        return 0;
    m_points.pop_back();
    // Removing a corner also reopens a finished polygon, so that OnPress accepts new corners
    // again.
    m_bReady = false;
    return 1;
}

int CPolygonMeasure::OnPress(const QPoint &point, unsigned)
{
    if (IsReady())
        return 0;
    // A second press on the same spot, as in a double click, adds no corner but still counts as
    // handled.
    if (m_points.empty() || m_points.back() != point)
        m_points.push_back(point);
    m_hover = point;
    return 1;
}

int CPolygonMeasure::OnMove(const QPoint &point, unsigned)
{
    if (IsReady() || m_points.empty())
        return 0;
    m_hover = point;
    m_bHover = true;
    return 1;
}

int CPolygonMeasure::OnRightPress(const QPoint &, unsigned)
{
    if (IsReady())
        return 1;
    // With fewer than three corners there is no outline to close, so the press is left unhandled
    // and the polygon stays open.
    if (m_points.size() < 3)
        return 0;
    m_bHover = false;
    SetReady();
    return 1;
}

void CPolygonMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    CPathMeasure::PaintFigure(painter, context);
    // Until the polygon is closed, a line runs from the last corner to the pointer. The m_points
    // test is needed because undo can remove the last corner while m_bHover is still set.
    if (!IsReady() && m_bHover && !m_points.empty())
        painter.drawLine(context.toClient(m_points.back()), context.toClient(m_hover));
}

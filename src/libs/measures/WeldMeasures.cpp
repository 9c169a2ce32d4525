/*
 * Implements three weld measures. The first two are small state machines: m_nPhase tells which
 * points are valid, the mouse handlers move it forward, undo moves it back, and painting, values
 * and text box consult it before using a point. Phases are compared with < and >=, so their
 * numeric order matters. The third reuses the polygon's input and drawing and adds two extents
 * taken relative to its first edge.
 */
#include "libs/measures/WeldMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "libs/measures/MeasureGeometry.h"
#include "platform/Archive.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CMeasureWeldS, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CMeasureWeldA, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CMeasureWeldComplete, CPolygonMeasure, 1)

using measuredetail::kNaN;

// ---- CMeasureWeldS

CMeasureWeldS::CMeasureWeldS() = default;

CMeasureWeldS::CMeasureWeldS(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CMeasureWeldS::GetValueTypes() const
{
    return {ValueWeldS};
}

double CMeasureWeldS::GetValue(int type) const
{
    // A value is available from SurfacePlaced on, before the final click. As m_root follows the
    // pointer in that phase, the distance can be read live while the user looks for the point.
    if (type != ValueWeldS || m_nPhase < SurfacePlaced)
        return kNaN;
    const auto calibrated = [this](const QPoint &p) { return measuredetail::calibrated(*this, p); };
    return measuregeometry::distanceToLine(calibrated(m_root), calibrated(m_surface[0]), calibrated(m_surface[1]));
}

QString CMeasureWeldS::GetMeasureType() const
{
    return QStringLiteral("Weld S");
}

void CMeasureWeldS::Clear()
{
    // The points keep their old coordinates. That does no harm because Empty hides them and the
    // next press overwrites all three.
    CMeasure::Clear();
    m_nPhase = Empty;
}

int CMeasureWeldS::UndoLastAction(double, int, int)
{
    if (m_nPhase == Empty)
        return 0;
    // From Placed only the last click is undone and the surface line stays. From Surface or
    // SurfacePlaced the line itself goes, so two undos empty a finished measure.
    m_nPhase = m_nPhase == Placed ? int(SurfacePlaced) : int(Empty);
    m_bReady = false;
    return 1;
}

int CMeasureWeldS::OnPress(const QPoint &point, unsigned)
{
    if (m_nPhase == Empty) {
        // All three points start at the press position, so GetFigurePoints can return them during
        // the drag without exposing leftovers from an earlier figure.
        m_surface[0] = m_surface[1] = m_root = point;
        m_nPhase = Surface;
        return 1;
    }
    if (m_nPhase == SurfacePlaced) {
        m_root = point;
        m_nPhase = Placed;
        SetReady();
        return 1;
    }
    return 0;
}

int CMeasureWeldS::OnMove(const QPoint &point, unsigned flags)
{
    if (m_nPhase == Surface) {
        m_surface[1] = point;
        return 1;
    }
    // Before the last click the point follows every move; afterwards it moves only while the left
    // button is held, which lets the user adjust a finished measure without a plain hover
    // disturbing it.
    if (m_nPhase == SurfacePlaced || (m_nPhase == Placed && (flags & MouseLeftButton))) {
        m_root = point;
        return 1;
    }
    return 0;
}

int CMeasureWeldS::OnRelease(const QPoint &point, unsigned)
{
    if (m_nPhase == Surface) {
        m_surface[1] = point;
        // The root starts at the end of the line just drawn, so the distance starts from a point
        // on the line until the pointer moves.
        m_root = point;
        m_nPhase = SurfacePlaced;
        return 1;
    }
    if (m_nPhase == Placed) {
        m_root = point;
        return 1;
    }
    return 0;
}

bool CMeasureWeldS::HasTextBox() const
{
    // The text box waits for Placed, although GetValue already answers one phase earlier.
    return CMeasure::HasTextBox() && m_nPhase == Placed;
}

void CMeasureWeldS::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase == Empty)
        return;
    painter.drawLine(context.toClient(m_surface[0]), context.toClient(m_surface[1]));
    if (m_nPhase < SurfacePlaced)
        return;
    // The second line runs from the root to its foot on the surface line. It is drawn from
    // SurfacePlaced on, so it follows the pointer too.
    const QPointF foot = measuregeometry::projectOntoLine(QPointF(m_root), QPointF(m_surface[0]), QPointF(m_surface[1]));
    painter.drawLine(context.toClient(foot), context.toClient(m_root));
}

std::vector<QPointF> CMeasureWeldS::GetFigurePoints() const
{
    if (m_nPhase == Empty)
        return {};
    return {m_surface[0], m_surface[1], m_root};
}

void CMeasureWeldS::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    // The order of these calls is the stored layout: both surface points, the root, then the
    // phase. Changing it would make existing archives read back wrongly.
    for (QPoint &point : m_surface)
        serializePoint(archive, point);
    serializePoint(archive, m_root);
    measuredetail::serializePhase(archive, m_nPhase, Placed, "weld");
}

// ---- CMeasureWeldA

CMeasureWeldA::CMeasureWeldA() = default;

CMeasureWeldA::CMeasureWeldA(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CMeasureWeldA::GetValueTypes() const
{
    return {ValueWeldA};
}

double CMeasureWeldA::GetValue(int type) const
{
    // Unlike the S measure, this one gives no value until the face point has been clicked.
    if (type != ValueWeldA || m_nPhase < Placed)
        return kNaN;
    const auto calibrated = [this](const QPoint &p) { return measuredetail::calibrated(*this, p); };
    const auto root = measuregeometry::lineIntersection(calibrated(m_edges[0]), calibrated(m_edges[1]),
                                                        calibrated(m_edges[2]), calibrated(m_edges[3]));
    // Edges without an intersection, such as parallel ones, have no root to measure from, so the
    // value is NaN even though the measure is complete.
    if (!root)
        return kNaN;
    const QPointF face = calibrated(m_face);
    // The plain distance between the two calibrated points: a root at (1, 2) and a face point at
    // (4, 6) give 5.
    return std::hypot(face.x() - root->x(), face.y() - root->y());
}

QString CMeasureWeldA::GetMeasureType() const
{
    return QStringLiteral("Weld a");
}

void CMeasureWeldA::Clear()
{
    CMeasure::Clear();
    m_nPhase = Empty;
}

int CMeasureWeldA::UndoLastAction(double, int, int)
{
    // Each undo removes one whole element: the face point, then the second edge, then the first.
    // An edge still being dragged is dropped just like a finished one, and FirstEdge and
    // FirstPlaced both reach the default branch.
    switch (m_nPhase) {
    case Empty:
        return 0;
    case Placed:
        m_nPhase = SecondPlaced;
        break;
    case SecondEdge:
    case SecondPlaced:
        m_nPhase = FirstPlaced;
        break;
    default:
        m_nPhase = Empty;
        break;
    }
    m_bReady = false;
    return 1;
}

// Presses count only in the phases that wait for a new element. While an edge is being dragged, or
// once the face point is placed, the press is reported as unhandled.
int CMeasureWeldA::OnPress(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case Empty:
        m_edges[0] = m_edges[1] = point;
        m_nPhase = FirstEdge;
        return 1;
    case FirstPlaced:
        m_edges[2] = m_edges[3] = point;
        m_nPhase = SecondEdge;
        return 1;
    case SecondPlaced:
        m_face = point;
        m_nPhase = Placed;
        SetReady();
        return 1;
    default:
        return 0;
    }
}

int CMeasureWeldA::OnMove(const QPoint &point, unsigned flags)
{
    switch (m_nPhase) {
    case FirstEdge:
        m_edges[1] = point;
        return 1;
    case SecondEdge:
        m_edges[3] = point;
        return 1;
    case SecondPlaced:
        m_face = point;
        return 1;
    case Placed:
        if (!(flags & MouseLeftButton))
            return 0;
        m_face = point;
        return 1;
    default:
        return 0;
    }
}

int CMeasureWeldA::OnRelease(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case FirstEdge:
        m_edges[1] = point;
        m_nPhase = FirstPlaced;
        return 1;
    case SecondEdge:
        m_edges[3] = point;
        // Gives the face point a defined position before the pointer moves, since PaintFigure and
        // GetFigurePoints use it from SecondPlaced on.
        m_face = point;
        m_nPhase = SecondPlaced;
        return 1;
    case Placed:
        m_face = point;
        return 1;
    default:
        return 0;
    }
}

bool CMeasureWeldA::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_nPhase == Placed;
}

void CMeasureWeldA::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase >= FirstEdge)
        painter.drawLine(context.toClient(m_edges[0]), context.toClient(m_edges[1]));
    if (m_nPhase >= SecondEdge)
        painter.drawLine(context.toClient(m_edges[2]), context.toClient(m_edges[3]));
    if (m_nPhase >= SecondPlaced) {
        // The line from the root to the face point is skipped when the edges do not intersect, the
        // same case in which GetValue returns NaN.
        if (const auto root = measuregeometry::lineIntersection(QPointF(m_edges[0]), QPointF(m_edges[1]),
                                                                QPointF(m_edges[2]), QPointF(m_edges[3])))
            painter.drawLine(context.toClient(*root), context.toClient(m_face));
    }
}

std::vector<QPointF> CMeasureWeldA::GetFigurePoints() const
{
    // Only points already set in the current phase are returned: two from FirstEdge, four from
    // SecondEdge and five from SecondPlaced.
    std::vector<QPointF> points;
    if (m_nPhase >= FirstEdge)
        points.insert(points.end(), {QPointF(m_edges[0]), QPointF(m_edges[1])});
    if (m_nPhase >= SecondEdge)
        points.insert(points.end(), {QPointF(m_edges[2]), QPointF(m_edges[3])});
    if (m_nPhase >= SecondPlaced)
        points.emplace_back(m_face);
    return points;
}

void CMeasureWeldA::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    for (QPoint &point : m_edges)
        serializePoint(archive, point);
    serializePoint(archive, m_face);
    measuredetail::serializePhase(archive, m_nPhase, Placed, "weld");
}

// ---- CMeasureWeldComplete

CMeasureWeldComplete::CMeasureWeldComplete() = default;

CMeasureWeldComplete::CMeasureWeldComplete(const CImageInfo *image, COLORREF color)
    : CPolygonMeasure(image, color)
{
}

QList<int> CMeasureWeldComplete::GetValueTypes() const
{
    return {ValueArea, ValuePerimeter, ValueWidth, ValueDepth};
}

// Width and depth are the extents of all corners in axes turned to the first edge. With unit
// pixels and corners (0,0), (4,0), (4,3), (-1,3), the positions along the edge run from -1 to 4
// and those across it from 0 to 3, giving width 5 and depth 3. The order of clicks therefore
// matters: another first edge gives other extents.
double CMeasureWeldComplete::GetValue(int type) const
{
    if (type == ValueArea || type == ValuePerimeter)
        return CPolygonMeasure::GetValue(type);
    if ((type != ValueWidth && type != ValueDepth) || m_points.size() < 3)
        return kNaN;
    // Along and across the first edge, in calibrated space.
    std::vector<QPointF> points;
    // Scaling comes before any projection, because with unequal pixel width and height the
    // directions and right angles differ from those in pixel space.
    for (const QPoint &p : m_points)
        points.emplace_back(p.x() * GetPixelWidth(), p.y() * GetPixelHeight());
    const QPointF origin = points[0];
    QPointF along = points[1] - origin;
    const double length = std::hypot(along.x(), along.y());
    // Without a first edge of some length there is no direction, and the division below would
    // fail.
    if (length == 0.0)
        return kNaN;
    along /= length;
    const QPointF across(-along.y(), along.x());
    // Starting from 0 is correct because the first corner is the origin and projects to 0 on both
    // axes.
    double minAlong = 0, maxAlong = 0, minAcross = 0, maxAcross = 0;
    for (const QPointF &p : points) {
        const QPointF d = p - origin;
        const double a = QPointF::dotProduct(d, along);
        const double c = QPointF::dotProduct(d, across);
        minAlong = std::min(minAlong, a);
        maxAlong = std::max(maxAlong, a);
        minAcross = std::min(minAcross, c);
        maxAcross = std::max(maxAcross, c);
    }
    return type == ValueWidth ? maxAlong - minAlong : maxAcross - minAcross;
}

QString CMeasureWeldComplete::GetMeasureType() const
{
    return QStringLiteral("Weld");
}

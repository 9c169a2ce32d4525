/*
 * Derives grain size from marks placed on test lines or a test circle: the test length divided by
 * the number of marks is the mean intercept, and the grain size follows from that. The base class
 * holds the marks and computes the values, while each derived class supplies TestLength and turns
 * clicks into marks on its own figure. Undo takes marks away before the figure under them and
 * reopens the measurement for input. Each serialize calls its base first, so the order of these
 * calls is part of the stored layout.
 */
#include "libs/measures/GrainSizeMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "libs/util/Units.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QLineF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

LUMAXIS_IMPLEMENT_SERIAL(CASTMMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CSnyderGraffMeasure, CMeasure, 1)

namespace {

using measuredetail::kNaN;

// Expects a point already in client coordinates, so the arms reach 4 units each way whatever scale
// the context applied.
void drawCross(QPainter &painter, const QPointF &c)
{
    painter.drawLine(c - QPointF(4, 4), c + QPointF(4, 4));
    painter.drawLine(c - QPointF(4, -4), c + QPointF(4, -4));
}

} // namespace

// ---- CInterceptMeasure

CInterceptMeasure::CInterceptMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CInterceptMeasure::GetValueTypes() const
{
    return {ValueGrainSize, ValueMeanIntercept, ValueIntercepts, ValueTestLength};
}

// Grain size is a plain number, so it has dimension 0 and takes no part in unit scaling by length.
int CInterceptMeasure::GetValueDimension(int type) const
{
    return type == ValueGrainSize ? 0 : CMeasure::GetValueDimension(type);
}

// Without marks there is no mean intercept, so both values derived from it are NaN instead of a
// division by zero. A test length of 10 with 4 marks gives a mean of 2.5.
double CInterceptMeasure::GetValue(int type) const
{
    const double length = TestLength();
    const double intercepts = double(m_intercepts.size());
    switch (type) {
    case ValueTestLength:
        return length;
    case ValueIntercepts:
        return intercepts;
    case ValueMeanIntercept:
        return intercepts > 0 ? length / intercepts : kNaN;
    case ValueGrainSize:
        // The formula takes millimetres, while the length is in the measurement's unit: a mean of
        // 50 micrometres is passed as 0.05.
        return intercepts > 0 ? measuregeometry::grainSizeFromIntercept(ToMillimetres(length / intercepts)) : kNaN;
    default:
        return kNaN;
    }
}

// Returns 0 when no mark is left, which tells the derived classes to remove their test figure
// instead.
int CInterceptMeasure::UndoLastAction(double, int, int)
{
    if (m_intercepts.empty())
        return 0;
    m_intercepts.pop_back();
    m_bReady = false;
    return 1;
}

void CInterceptMeasure::Clear()
{
    CMeasure::Clear();
    m_intercepts.clear();
}

void CInterceptMeasure::PaintIntercepts(QPainter &painter, const MeasurePaintContext &context) const
{
    for (const QPoint &point : m_intercepts)
        drawCross(painter, context.toClient(point));
}

void CInterceptMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoints(archive, m_intercepts);
}

// ---- CASTMMeasure

CASTMMeasure::CASTMMeasure() = default;

CASTMMeasure::CASTMMeasure(const CImageInfo *image, COLORREF color)
    : CInterceptMeasure(image, color)
{
}

QString CASTMMeasure::GetMeasureType() const
{
    return QStringLiteral("ASTM E112 line intercepts");
}

double CASTMMeasure::TestLength() const
{
    double length = 0.0;
    for (std::size_t i = 0; i + 1 < m_lines.size(); i += 2)
        length += CalibratedDistance(m_lines[i], m_lines[i + 1]);
    return length;
}

// Nothing is stored yet; the release decides whether this was a click, which marks an intercept,
// or a drag, which adds a line.
int CASTMMeasure::OnPress(const QPoint &point, unsigned)
{
    if (IsReady())
        return 0;
    m_bPressed = true;
    m_bDrawingLine = false;
    m_pressPoint = m_dragPoint = point;
    return 1;
}

// Once the pointer has gone further than GrabDistance the gesture stays a line, even if it comes
// back before the release.
int CASTMMeasure::OnMove(const QPoint &point, unsigned)
{
    if (!m_bPressed)
        return 0;
    m_dragPoint = point;
    // A drag longer than a click's jitter draws a line.
    if (QLineF(m_pressPoint, point).length() > GrabDistance())
        m_bDrawingLine = true;
    return 1;
}

int CASTMMeasure::OnRelease(const QPoint &point, unsigned flags)
{
    if (!m_bPressed)
        return 0;
    // Passing the release point through OnMove recognises a drag that had no move event in
    // between. It must come before m_bPressed is cleared, or OnMove would ignore it.
    OnMove(point, flags);
    m_bPressed = false;
    // Any completed left click or drag cancels a pending finish, so two right presses are needed
    // again.
    m_bAwaitingFinish = false;
    if (m_bDrawingLine) {
        m_lines.push_back(m_pressPoint);
        m_lines.push_back(point);
        m_bDrawingLine = false;
        return 1;
    }
    // Without a test line a click has nothing to mark.
    if (m_lines.empty())
        return 0;
    // An intercept goes onto the nearest test line.
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < m_lines.size(); i += 2) {
        const double d = measuregeometry::distanceToLine(QPointF(point), QPointF(m_lines[i]), QPointF(m_lines[i + 1]));
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    const QPointF a(m_lines[nearest]);
    const QPointF b(m_lines[nearest + 1]);
    QPointF foot = measuregeometry::projectOntoLine(QPointF(point), a, b);
    // Keep the mark on the segment.
    const double t = QPointF::dotProduct(foot - a, b - a) / std::max(1e-12, QPointF::dotProduct(b - a, b - a));
    // t is the foot's position along the line, 0 at a and 1 at b. For a = (0,0), b = (100,0) and a
    // foot at (130,0), t is 13000 / 10000 = 1.3, is clamped to 1, and the mark lands on (100,0).
    // The 1e-12 floor avoids dividing by zero when both ends coincide.
    foot = a + (b - a) * std::clamp(t, 0.0, 1.0);
    m_intercepts.push_back(foot.toPoint());
    return 1;
}

// Finishing takes two right presses: the first drops a drag in progress, arms the finish and
// returns 0; the second makes the measurement ready.
int CASTMMeasure::OnRightPress(const QPoint &, unsigned)
{
    if (IsReady())
        return 1;
    if (m_bAwaitingFinish) {
        SetReady();
        return 1;
    }
    m_bPressed = false;
    m_bDrawingLine = false;
    m_bAwaitingFinish = true;
    return 0;
}

// Marks do not record which line they lie on, so lines go only after the last mark has gone;
// otherwise marks could remain without their line.
int CASTMMeasure::UndoLastAction(double zoom, int scrollX, int scrollY)
{
    if (CInterceptMeasure::UndoLastAction(zoom, scrollX, scrollY))
        return 1;
    if (m_lines.size() < 2)
        return 0;
    m_lines.resize(m_lines.size() - 2);
    m_bReady = false;
    return 1;
}

void CASTMMeasure::Clear()
{
    CInterceptMeasure::Clear();
    m_lines.clear();
    m_bPressed = m_bDrawingLine = m_bAwaitingFinish = false;
}

bool CASTMMeasure::HasTextBox() const
{
    return CMeasure::HasTextBox() && !m_lines.empty();
}

void CASTMMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    for (std::size_t i = 0; i + 1 < m_lines.size(); i += 2)
        painter.drawLine(context.toClient(m_lines[i]), context.toClient(m_lines[i + 1]));
    // The line being dragged is not in m_lines until the release, so it is drawn from the press
    // and drag points.
    if (m_bPressed && m_bDrawingLine)
        painter.drawLine(context.toClient(m_pressPoint), context.toClient(m_dragPoint));
    PaintIntercepts(painter, context);
}

std::vector<QPointF> CASTMMeasure::GetFigurePoints() const
{
    return std::vector<QPointF>(m_lines.begin(), m_lines.end());
}

void CASTMMeasure::serialize(platform::Archive &archive)
{
    CInterceptMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoints(archive, m_lines);
    // An odd count would break the pairing that the loops over m_lines rely on, so such a record
    // is refused on loading.
    if (!archive.isStoring() && m_lines.size() % 2 != 0)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("test line without an end"));
    platform::RecordFields(archive).field(m_bAwaitingFinish);
    // A drag does not survive loading, whereas a pending finish is restored from the record.
    if (!archive.isStoring())
        m_bPressed = m_bDrawingLine = false;
}

// ---- CSnyderGraffMeasure

CSnyderGraffMeasure::CSnyderGraffMeasure() = default;

CSnyderGraffMeasure::CSnyderGraffMeasure(const CImageInfo *image, COLORREF color, QWidget *view, double radius,
                                         const QString &radiusUnit)
    : CInterceptMeasure(image, color)
    , m_view(view)
{
    const int from = Units::GetUnitType(radiusUnit);
    const int to = Units::GetUnitType(GetUnit());
    // The radius is kept in the measurement's unit, to match the pixel sizes: 25 mm becomes 25000
    // when that unit is micrometres. A NaN, infinite, zero or negative radius becomes 0, with
    // which OnPress accepts no marks.
    m_radius = std::isfinite(radius) && radius > 0.0 ? Units::ConvertValue(radius, from, to, 1) : 0.0;
}

QString CSnyderGraffMeasure::GetMeasureType() const
{
    return QStringLiteral("ASTM E112 circle intercepts");
}

double CSnyderGraffMeasure::TestLength() const
{
    return m_bCirclePlaced ? 2.0 * M_PI * m_radius : 0.0;
}

int CSnyderGraffMeasure::OnPress(const QPoint &point, unsigned)
{
    if (IsReady())
        return 0;
    // The first click only sets the centre and is not counted as an intercept.
    if (!m_bCirclePlaced) {
        m_center = point;
        m_bCirclePlaced = true;
        return 1;
    }
    // The mark goes onto the circle, in calibrated space, where the click points.
    const QPointF c(m_center.x() * GetPixelWidth(), m_center.y() * GetPixelHeight());
    const QPointF p(point.x() * GetPixelWidth(), point.y() * GetPixelHeight());
    const QPointF d = p - c;
    const double length = std::hypot(d.x(), d.y());
    // A click exactly on the centre gives no direction, and a zero radius gives no circle to mark.
    if (length == 0.0 || m_radius <= 0.0)
        return 0;
    // With pixels 1 wide and 2 high, centre (0,0) and radius 10, a click at (3,2) is (3,4) in
    // calibrated space, 5 from the centre. Scaling by 10 / 5 gives (6,8), which is pixel (6,4).
    const QPointF onCircle = c + d * (m_radius / length);
    m_intercepts.push_back(QPointF(onCircle.x() / GetPixelWidth(), onCircle.y() / GetPixelHeight()).toPoint());
    if (m_view)
        m_view->update();
    return 1;
}

// One right press finishes here, but not before the circle is placed.
int CSnyderGraffMeasure::OnRightPress(const QPoint &, unsigned)
{
    if (!m_bCirclePlaced)
        return 0;
    SetReady();
    return 1;
}

int CSnyderGraffMeasure::UndoLastAction(double zoom, int scrollX, int scrollY)
{
    if (CInterceptMeasure::UndoLastAction(zoom, scrollX, scrollY))
        return 1;
    if (!m_bCirclePlaced)
        return 0;
    m_bCirclePlaced = false;
    m_bReady = false;
    return 1;
}

// The radius is kept, so the next click can place the same circle again.
void CSnyderGraffMeasure::Clear()
{
    CInterceptMeasure::Clear();
    m_bCirclePlaced = false;
}

bool CSnyderGraffMeasure::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_bCirclePlaced;
}

void CSnyderGraffMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (!m_bCirclePlaced)
        return;
    // Dividing the radius by pixel width and height separately draws an ellipse when pixels are
    // not square, matching where OnPress puts the marks.
    painter.drawEllipse(context.toClient(m_center), context.toClient(m_radius / GetPixelWidth()),
                        context.toClient(m_radius / GetPixelHeight()));
    PaintIntercepts(painter, context);
}

std::vector<QPointF> CSnyderGraffMeasure::GetFigurePoints() const
{
    if (!m_bCirclePlaced)
        return {};
    const QPointF c(m_center);
    const double rx = m_radius / GetPixelWidth();
    const double ry = m_radius / GetPixelHeight();
    // These are opposite corners of the circle's bounding box, not points on the circle.
    return {c - QPointF(rx, ry), c + QPointF(rx, ry)};
}

// The view is not part of the serialized record, so a copy receives it here. The cast is
// unchecked: the copy must be of this same class.
void CSnyderGraffMeasure::CopyTransientTo(CMeasure &copy) const
{
    static_cast<CSnyderGraffMeasure &>(copy).m_view = m_view;
}

void CSnyderGraffMeasure::serialize(platform::Archive &archive)
{
    CInterceptMeasure::serialize(archive);
    serializeVersion(archive, 1);
    platform::RecordFields(archive)
        .field(m_radius,
               [](double radius) {
                   // Zero passes, because the constructor itself stores 0 for an unusable radius.
                   if (!std::isfinite(radius) || radius < 0.0)
                       throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                                        QStringLiteral("test circle with an invalid radius"));
               })
        .field(m_bCirclePlaced);
    // The centre is stored even when no circle is placed, which keeps the record's layout the same
    // in both states.
    serializePoint(archive, m_center);
}

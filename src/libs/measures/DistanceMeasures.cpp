/*
 * Measures a distance in three ways: along a dragged line, from a dragged line to a parallel, and
 * between two lines across the image. The first two step through phases on press, move and
 * release, and a handler returns 0 in a phase where it has nothing to do. The lines across the
 * image have no phases; a press grabs the nearer one and the release lets it go. Positions are
 * kept in image pixels and calibrated when a value is asked for.
 */
#include "libs/measures/DistanceMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "libs/measures/MeasureGeometry.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CDistanceMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CRotatingParallelDistanceMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CHorisontalParallelDistanceMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CVerticalParallelDistanceMeasure, CMeasure, 1)

using measuredetail::kNaN;

// ---- CDistanceMeasure

CDistanceMeasure::CDistanceMeasure() = default;

CDistanceMeasure::CDistanceMeasure(const CImageInfo *image, COLORREF color, int endBarLength)
    : CMeasure(image, color)
    , m_nEndBarLength(std::max(0, endBarLength))
{
}

QList<int> CDistanceMeasure::GetValueTypes() const
{
    return {ValueLength};
}

double CDistanceMeasure::GetValue(int type) const
{
    // The value is there as soon as dragging begins, so it can be followed before the line is
    // placed.
    if (type != ValueLength || m_nPhase == Empty)
        return kNaN;
    return CalibratedDistance(m_start, m_end);
}

QString CDistanceMeasure::GetMeasureType() const
{
    return QStringLiteral("Distance");
}

void CDistanceMeasure::Clear()
{
    CMeasure::Clear();
    m_nPhase = Empty;
    m_start = m_end = QPoint();
}

int CDistanceMeasure::UndoLastAction(double, int, int)
{
    if (m_nPhase == Empty)
        return 0;
    // The whole measurement is a single drag, so taking back the last action empties it.
    Clear();
    return 1;
}

int CDistanceMeasure::OnPress(const QPoint &point, unsigned)
{
    // Only a placed line refuses the press. A press that arrives while dragging starts the line
    // again at the new point.
    if (m_nPhase == Placed)
        return 0;
    m_start = m_end = point;
    m_nPhase = Dragging;
    return 1;
}

int CDistanceMeasure::OnMove(const QPoint &point, unsigned)
{
    if (m_nPhase != Dragging)
        return 0;
    m_end = point;
    return 1;
}

int CDistanceMeasure::OnRelease(const QPoint &point, unsigned)
{
    if (m_nPhase != Dragging)
        return 0;
    // The end is taken from the release itself, so it is right even without a move before it. A
    // click without dragging gives a placed line of length zero.
    m_end = point;
    m_nPhase = Placed;
    SetReady();
    return 1;
}

bool CDistanceMeasure::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_nPhase != Empty;
}

void CDistanceMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase == Empty)
        return;
    const QPointF a = context.toClient(m_start);
    const QPointF b = context.toClient(m_end);
    painter.drawLine(a, b);
    const QLineF line(a, b);
    // A line without length has no direction, and the division below would be by zero, so its end
    // bars are left out.
    if (line.length() > 0.0 && m_nEndBarLength > 0) {
        // The normal is half a bar long and is drawn to both sides of each end. For a line from
        // (0,0) to (30,40) and a bar length of 10 it is (-40,30) / 50 * 5 = (-4,3). It is computed
        // in client coordinates, so the bars keep their size at any zoom.
        const QPointF normal = QPointF(-line.dy(), line.dx()) / line.length() * (m_nEndBarLength / 2.0);
        painter.drawLine(a - normal, a + normal);
        painter.drawLine(b - normal, b + normal);
    }
}

std::vector<QPointF> CDistanceMeasure::GetFigurePoints() const
{
    if (m_nPhase == Empty)
        return {};
    return {m_start, m_end};
}

void CDistanceMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoint(archive, m_start);
    serializePoint(archive, m_end);
    measuredetail::serializePhase(archive, m_nPhase, Placed, "measurement");
    platform::RecordFields(archive).field(m_nEndBarLength);
    // A negative length in a record means no end bars, the same rule as in the constructor.
    if (!archive.isStoring() && m_nEndBarLength < 0)
        m_nEndBarLength = 0;
}

// ---- CRotatingParallelDistanceMeasure

CRotatingParallelDistanceMeasure::CRotatingParallelDistanceMeasure() = default;

CRotatingParallelDistanceMeasure::CRotatingParallelDistanceMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CRotatingParallelDistanceMeasure::GetValueTypes() const
{
    return {ValueLength};
}

double CRotatingParallelDistanceMeasure::GetValue(int type) const
{
    // The comparison relies on the phases being numbered in the order they are passed through.
    // There is no value while the parallel merely follows the mouse after the line is placed; it
    // starts with the second press.
    if (type != ValueLength || m_nPhase < PlacingParallel)
        return kNaN;
    const auto calibrated = [this](const QPoint &p) { return measuredetail::calibrated(*this, p); };
    // All three points are calibrated first, because over non-square pixels the shortest way to
    // the line differs from the one in image coordinates.
    return measuregeometry::distanceToLine(calibrated(m_parallelPoint), calibrated(m_lineStart),
                                           calibrated(m_lineEnd));
}

QString CRotatingParallelDistanceMeasure::GetMeasureType() const
{
    return QStringLiteral("Parallel distance");
}

void CRotatingParallelDistanceMeasure::Clear()
{
    CMeasure::Clear();
    // The old points can stay: the next press sets both ends of the line and its release sets the
    // parallel point, before either is used.
    m_nPhase = Empty;
}

int CRotatingParallelDistanceMeasure::UndoLastAction(double, int, int)
{
    // A parallel that is being placed or is complete goes back to the placed line, which then
    // waits for a new parallel. In the earlier phases the line is the only thing there, so
    // everything is cleared.
    switch (m_nPhase) {
    case Empty:
        return 0;
    case PlacingParallel:
    case Complete:
        m_nPhase = LinePlaced;
        m_bReady = false;
        return 1;
    default:
        Clear();
        return 1;
    }
}

int CRotatingParallelDistanceMeasure::OnPress(const QPoint &point, unsigned)
{
    // The first press starts the line and the second starts the parallel. Presses in other phases
    // change nothing.
    switch (m_nPhase) {
    case Empty:
        m_lineStart = m_lineEnd = point;
        m_nPhase = DraggingLine;
        return 1;
    case LinePlaced:
        m_parallelPoint = point;
        m_nPhase = PlacingParallel;
        return 1;
    default:
        return 0;
    }
}

int CRotatingParallelDistanceMeasure::OnMove(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case DraggingLine:
        m_lineEnd = point;
        return 1;
    case LinePlaced:
    case PlacingParallel:
        // The parallel follows the mouse until it is placed.
        m_parallelPoint = point;
        return 1;
    default:
        return 0;
    }
}

int CRotatingParallelDistanceMeasure::OnRelease(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case DraggingLine:
        m_lineEnd = point;
        // The parallel starts at the line's end and so lies on the line itself until the mouse
        // moves.
        m_parallelPoint = point;
        m_nPhase = LinePlaced;
        return 1;
    case PlacingParallel:
        m_parallelPoint = point;
        m_nPhase = Complete;
        SetReady();
        return 1;
    default:
        return 0;
    }
}

bool CRotatingParallelDistanceMeasure::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_nPhase >= PlacingParallel;
}

void CRotatingParallelDistanceMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase == Empty)
        return;
    const QPointF a = context.toClient(m_lineStart);
    const QPointF b = context.toClient(m_lineEnd);
    painter.drawLine(a, b);
    if (m_nPhase < LinePlaced)
        return;
    // The parallel has the first line's length and passes through the parallel point; a
    // perpendicular joins the two at the middle.
    const QPointF middle = (QPointF(m_lineStart) + QPointF(m_lineEnd)) / 2.0;
    // The shift from the foot to the parallel point moves the whole line. For a line from (0,0) to
    // (10,0) and a point at (4,6) the foot is (4,0) and the shift (0,6), so the parallel runs from
    // (0,6) to (10,6) and the dashed join from (5,0) to (5,6).
    const QPointF foot = measuregeometry::projectOntoLine(QPointF(m_parallelPoint), QPointF(m_lineStart),
                                                          QPointF(m_lineEnd));
    const QPointF shift = QPointF(m_parallelPoint) - foot;
    painter.drawLine(context.toClient(QPointF(m_lineStart) + shift), context.toClient(QPointF(m_lineEnd) + shift));
    QPen dashed = painter.pen();
    dashed.setStyle(Qt::DashLine);
    painter.save();
    painter.setPen(dashed);
    painter.drawLine(context.toClient(middle), context.toClient(middle + shift));
    painter.restore();
}

std::vector<QPointF> CRotatingParallelDistanceMeasure::GetFigurePoints() const
{
    if (m_nPhase == Empty)
        return {};
    if (m_nPhase < LinePlaced)
        return {m_lineStart, m_lineEnd};
    return {m_lineStart, m_lineEnd, m_parallelPoint};
}

void CRotatingParallelDistanceMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoint(archive, m_lineStart);
    serializePoint(archive, m_lineEnd);
    serializePoint(archive, m_parallelPoint);
    measuredetail::serializePhase(archive, m_nPhase, Complete, "measurement");
}

// ---- Lines across the image

CParallelLinesAcrossImageMeasure::CParallelLinesAcrossImageMeasure(bool horizontalDistance)
    : m_bHorizontal(horizontalDistance)
{
}

CParallelLinesAcrossImageMeasure::CParallelLinesAcrossImageMeasure(bool horizontalDistance,
                                                                   const CImageInfo *image, COLORREF color,
                                                                   QWidget *view, const QRect &imageRect)
    : CMeasure(image, color)
    , m_bHorizontal(horizontalDistance)
    , m_view(view)
    , m_imageRect(imageRect.normalized())
{
    // The rectangle must be set and normalized by now, since the line positions are taken from its
    // edges and size.
    placeLines();
    // Both lines stand from the start, so the distance is there at once.
    SetReady();
}

void CParallelLinesAcrossImageMeasure::placeLines()
{
    const int start = m_bHorizontal ? m_imageRect.left() : m_imageRect.top();
    const int extent = m_bHorizontal ? m_imageRect.width() : m_imageRect.height();
    // The lines stand at one and two thirds of the image. Multiplying before dividing keeps the
    // second close to its place: an extent of 101 from 0 gives 33 and 67, where twice 33 would be
    // 66.
    m_nFirst = start + extent / 3;
    m_nSecond = start + 2 * extent / 3;
}

QList<int> CParallelLinesAcrossImageMeasure::GetValueTypes() const
{
    return {ValueLength};
}

double CParallelLinesAcrossImageMeasure::GetValue(int type) const
{
    if (type != ValueLength)
        return kNaN;
    // Either line can be dragged past the other, so the difference may be negative. Lines at 600
    // and 300 with pixels 0.5 wide give 150.
    return std::abs(m_nSecond - m_nFirst) * (m_bHorizontal ? GetPixelWidth() : GetPixelHeight());
}

int CParallelLinesAcrossImageMeasure::OnPress(const QPoint &point, unsigned)
{
    const int at = coordinate(point);
    // The nearer line is grabbed, and the first one when both are equally near.
    m_nGrabbed = std::abs(at - m_nFirst) <= std::abs(at - m_nSecond) ? 1 : 2;
    // The grabbed line jumps to the pressed position at once, without waiting for a move.
    return OnMove(point, MouseLeftButton);
}

int CParallelLinesAcrossImageMeasure::OnMove(const QPoint &point, unsigned)
{
    if (m_nGrabbed == 0)
        return 0;
    const int low = m_bHorizontal ? m_imageRect.left() : m_imageRect.top();
    const int high = m_bHorizontal ? m_imageRect.right() : m_imageRect.bottom();
    // An empty QRect has its right edge one less than its left, and std::clamp needs a lower bound
    // that is not above the upper one, so the upper bound is raised to match.
    const int at = std::clamp(coordinate(point), low, std::max(low, high));
    (m_nGrabbed == 1 ? m_nFirst : m_nSecond) = at;
    // A measure can exist without a view, in which case no repaint is requested.
    if (m_view)
        m_view->update();
    return 1;
}

int CParallelLinesAcrossImageMeasure::OnRelease(const QPoint &point, unsigned flags)
{
    if (m_nGrabbed == 0)
        return 0;
    // The last position must be applied before the grab is dropped, because OnMove ignores the
    // mouse when no line is held.
    OnMove(point, flags);
    m_nGrabbed = 0;
    SetReady();
    return 1;
}

void CParallelLinesAcrossImageMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    const QRectF rect(m_imageRect);
    for (int at : {m_nFirst, m_nSecond}) {
        if (m_bHorizontal)
            painter.drawLine(context.toClient(QPointF(at, rect.top())), context.toClient(QPointF(at, rect.bottom())));
        else
            painter.drawLine(context.toClient(QPointF(rect.left(), at)), context.toClient(QPointF(rect.right(), at)));
    }
    // The join between the two lines runs through the middle of the image, at the same points that
    // GetFigurePoints reports.
    const QPointF middle = rect.center();
    const QPointF a = m_bHorizontal ? QPointF(m_nFirst, middle.y()) : QPointF(middle.x(), m_nFirst);
    const QPointF b = m_bHorizontal ? QPointF(m_nSecond, middle.y()) : QPointF(middle.x(), m_nSecond);
    painter.drawLine(context.toClient(a), context.toClient(b));
}

std::vector<QPointF> CParallelLinesAcrossImageMeasure::GetFigurePoints() const
{
    const QPointF middle = QRectF(m_imageRect).center();
    if (m_bHorizontal)
        return {QPointF(m_nFirst, middle.y()), QPointF(m_nSecond, middle.y())};
    return {QPointF(middle.x(), m_nFirst), QPointF(middle.x(), m_nSecond)};
}

void CParallelLinesAcrossImageMeasure::CopyTransientTo(CMeasure &copy) const
{
    // The view is not part of the record, so it is handed to the copy here. The cast is unchecked:
    // the copy must also be a measure of lines across the image.
    static_cast<CParallelLinesAcrossImageMeasure &>(copy).m_view = m_view;
}

void CParallelLinesAcrossImageMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    // The direction is not written. Each derived class passes it in its constructors, so the class
    // of the object that is read decides it.
    serializeVersion(archive, 1);
    measuredetail::serializeRect(archive, m_imageRect, "image rectangle");
    measuredetail::serializeCoordinate(archive, m_nFirst, "line position");
    measuredetail::serializeCoordinate(archive, m_nSecond, "line position");
    if (archive.isStoring())
        return;
    // No line is held after reading, so mouse moves have no effect until the next press.
    m_nGrabbed = 0;
}

// The flag names the direction of the distance, not of the lines: true measures along x between
// two upright lines.
CHorisontalParallelDistanceMeasure::CHorisontalParallelDistanceMeasure()
    : CParallelLinesAcrossImageMeasure(true)
{
}

CHorisontalParallelDistanceMeasure::CHorisontalParallelDistanceMeasure(const CImageInfo *image, COLORREF color,
                                                                       QWidget *view, const QRect &imageRect)
    : CParallelLinesAcrossImageMeasure(true, image, color, view, imageRect)
{
}

QString CHorisontalParallelDistanceMeasure::GetMeasureType() const
{
    return QStringLiteral("Horizontal distance");
}

// With false the distance runs along y, between two level lines, and is scaled by the pixel
// height.
CVerticalParallelDistanceMeasure::CVerticalParallelDistanceMeasure()
    : CParallelLinesAcrossImageMeasure(false)
{
}

CVerticalParallelDistanceMeasure::CVerticalParallelDistanceMeasure(const CImageInfo *image, COLORREF color,
                                                                   QWidget *view, const QRect &imageRect)
    : CParallelLinesAcrossImageMeasure(false, image, color, view, imageRect)
{
}

QString CVerticalParallelDistanceMeasure::GetMeasureType() const
{
    return QStringLiteral("Vertical distance");
}

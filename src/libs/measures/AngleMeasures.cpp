/*
 * Implements two angle figures drawn with the mouse: one with a vertex and two arms, one between
 * two separate lines. Each is a state machine over m_nPhase: presses and releases advance it,
 * moves drag the current end point, and the last release sets Placed and calls SetReady. Values,
 * painting and undo compare phases with < and >=, so the order of the phases matters. Points stay
 * in image pixels and are scaled by the pixel size only when an angle is computed.
 */
#include "libs/measures/AngleMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "libs/measures/MeasureGeometry.h"
#include "platform/Archive.h"

#include <QPainter>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CAngleMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CAngleMeasureTwoLines, CMeasure, 1)

using measuredetail::kNaN;

// ---- CAngleMeasure

CAngleMeasure::CAngleMeasure() = default;

CAngleMeasure::CAngleMeasure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CAngleMeasure::GetValueTypes() const
{
    return {ValueAngle};
}

double CAngleMeasure::GetValue(int type) const
{
    // The second arm exists from SecondArmFree on, so the angle can be read while that arm still
    // follows the pointer.
    if (type != ValueAngle || m_nPhase < SecondArmFree)
        return kNaN;
    // Angles are taken in calibrated space, so pixels that are not square do not bend them.
    const QPointF u((m_first.x() - m_vertex.x()) * GetPixelWidth(), (m_first.y() - m_vertex.y()) * GetPixelHeight());
    const QPointF v((m_second.x() - m_vertex.x()) * GetPixelWidth(), (m_second.y() - m_vertex.y()) * GetPixelHeight());
    // With pixels 1 wide and 2 high, arms of (10, 0) and (10, 10) pixels become (10, 0) and (10,
    // 20), which gives about 63.4 degrees instead of 45.
    return measuregeometry::angleBetween(u, v);
}

QString CAngleMeasure::GetMeasureType() const
{
    return QStringLiteral("Angle");
}

void CAngleMeasure::Clear()
{
    CMeasure::Clear();
    // The old points stay stored, but Empty hides them from painting and values, and the next
    // press overwrites all three.
    m_nPhase = Empty;
}

// Returns 1 when something was undone. A second arm being pressed or already placed becomes free
// again and follows the next move; in the earlier phases, SecondArmFree included, the whole figure
// goes.
int CAngleMeasure::UndoLastAction(double, int, int)
{
    if (m_nPhase == Empty)
        return 0;
    if (m_nPhase >= SecondArm) {
        m_nPhase = SecondArmFree;
        m_bReady = false;
    } else {
        Clear();
    }
    return 1;
}

int CAngleMeasure::OnPress(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case Empty:
        // All points start at the press, so GetFigurePoints has no leftover coordinates while the
        // first arm is drawn.
        m_vertex = m_first = m_second = point;
        m_nPhase = FirstArm;
        return 1;
    case SecondArmFree:
        m_second = point;
        m_nPhase = SecondArm;
        return 1;
    default:
        return 0;
    }
}

// The first arm is dragged with the button down; the second follows the pointer before its press
// as well as during it.
int CAngleMeasure::OnMove(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case FirstArm:
        m_first = point;
        return 1;
    case SecondArmFree:
    case SecondArm:
        m_second = point;
        return 1;
    default:
        return 0;
    }
}

int CAngleMeasure::OnRelease(const QPoint &point, unsigned)
{
    switch (m_nPhase) {
    case FirstArm:
        m_first = point;
        // The second arm starts on top of the first, so it has a defined end before the first free
        // move.
        m_second = point;
        m_nPhase = SecondArmFree;
        return 1;
    case SecondArm:
        m_second = point;
        m_nPhase = Placed;
        SetReady();
        return 1;
    default:
        return 0;
    }
}

bool CAngleMeasure::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_nPhase == Placed;
}

void CAngleMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase == Empty)
        return;
    const QPointF vertex = context.toClient(m_vertex);
    painter.drawLine(vertex, context.toClient(m_first));
    if (m_nPhase >= SecondArmFree)
        painter.drawLine(vertex, context.toClient(m_second));
}

std::vector<QPointF> CAngleMeasure::GetFigurePoints() const
{
    if (m_nPhase == Empty)
        return {};
    return {m_vertex, m_first, m_second};
}

void CAngleMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    // The order of these calls is the stored layout, so changing it would break the reading of
    // existing data.
    serializePoint(archive, m_vertex);
    serializePoint(archive, m_first);
    serializePoint(archive, m_second);
    measuredetail::serializePhase(archive, m_nPhase, Placed, "angle");
}

// ---- CAngleMeasureTwoLines

CAngleMeasureTwoLines::CAngleMeasureTwoLines() = default;

CAngleMeasureTwoLines::CAngleMeasureTwoLines(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

QList<int> CAngleMeasureTwoLines::GetValueTypes() const
{
    return {ValueAngle, ValueAdjacentAngle};
}

double CAngleMeasureTwoLines::GetValue(int type) const
{
    if ((type != ValueAngle && type != ValueAdjacentAngle) || m_nPhase < SecondLine)
        return kNaN;
    const auto direction = [this](const QPoint &a, const QPoint &b) {
        return QPointF((b.x() - a.x()) * GetPixelWidth(), (b.y() - a.y()) * GetPixelHeight());
    };
    // Each line counts as directed from its press to its release. Drawing one of them the other
    // way round turns 30 degrees into 150, and ValueAdjacentAngle then gives the 30.
    const double angle = measuregeometry::angleBetween(direction(m_line[0], m_line[1]), direction(m_line[2], m_line[3]));
    return type == ValueAngle ? angle : 180.0 - angle;
}

QString CAngleMeasureTwoLines::GetMeasureType() const
{
    return QStringLiteral("Angle between lines");
}

void CAngleMeasureTwoLines::Clear()
{
    CMeasure::Clear();
    m_nPhase = Empty;
}

int CAngleMeasureTwoLines::UndoLastAction(double, int, int)
{
    if (m_nPhase == Empty)
        return 0;
    // Undo drops one line at a time: from SecondLine or Placed back to the finished first line,
    // from FirstLine or FirstPlaced to nothing.
    m_nPhase = m_nPhase >= SecondLine ? FirstPlaced : Empty;
    m_bReady = false;
    return 1;
}

int CAngleMeasureTwoLines::OnPress(const QPoint &point, unsigned)
{
    if (m_nPhase == Empty) {
        m_line[0] = m_line[1] = point;
        m_nPhase = FirstLine;
        return 1;
    }
    if (m_nPhase == FirstPlaced) {
        m_line[2] = m_line[3] = point;
        m_nPhase = SecondLine;
        return 1;
    }
    return 0;
}

int CAngleMeasureTwoLines::OnMove(const QPoint &point, unsigned)
{
    if (m_nPhase == FirstLine) {
        m_line[1] = point;
        return 1;
    }
    if (m_nPhase == SecondLine) {
        m_line[3] = point;
        return 1;
    }
    return 0;
}

int CAngleMeasureTwoLines::OnRelease(const QPoint &point, unsigned flags)
{
    // OnMove stores the end point and refuses phases in which no line is being drawn, so only
    // FirstLine and SecondLine get past this check.
    if (OnMove(point, flags) == 0)
        return 0;
    if (m_nPhase == FirstLine) {
        m_nPhase = FirstPlaced;
    } else {
        m_nPhase = Placed;
        SetReady();
    }
    return 1;
}

bool CAngleMeasureTwoLines::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_nPhase == Placed;
}

void CAngleMeasureTwoLines::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_nPhase >= FirstLine)
        painter.drawLine(context.toClient(m_line[0]), context.toClient(m_line[1]));
    if (m_nPhase >= SecondLine)
        painter.drawLine(context.toClient(m_line[2]), context.toClient(m_line[3]));
}

// Only lines already begun are listed, because the second pair may still hold points of an undone
// or cleared line.
std::vector<QPointF> CAngleMeasureTwoLines::GetFigurePoints() const
{
    std::vector<QPointF> points;
    if (m_nPhase >= FirstLine)
        points.insert(points.end(), {QPointF(m_line[0]), QPointF(m_line[1])});
    if (m_nPhase >= SecondLine)
        points.insert(points.end(), {QPointF(m_line[2]), QPointF(m_line[3])});
    return points;
}

void CAngleMeasureTwoLines::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    // All four points are stored in every phase, which keeps the layout fixed; the phase after
    // them tells which lines count.
    for (QPoint &point : m_line)
        serializePoint(archive, point);
    measuredetail::serializePhase(archive, m_nPhase, Placed, "angle");
}

/*
 * Measures the radius and diameter of a circle, either fitted to a dragged path or laid through
 * three clicked points. Both classes calibrate their image points before the circle is worked out,
 * and compute it afresh on each request instead of keeping it. Painting goes the other way, from
 * calibrated units back to pixels, through one shared function.
 */
#include "libs/measures/CircleMeasures.h"

#include "libs/measures/MeasureDetail.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QPainter>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CCircleMeasure, CCurveMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CCircle2Measure, CMeasure, 1)

namespace {

using measuredetail::kNaN;

// Gives NaN without a circle or for a type it does not know. It also answers the area, which
// neither class lists among its value types.
double circleValue(const std::optional<measuregeometry::Circle> &circle, int type)
{
    if (!circle)
        return kNaN;
    switch (type) {
    case ValueRadius:
        return circle->radius;
    case ValueDiameter:
        return 2.0 * circle->radius;
    case ValueArea:
        return M_PI * circle->radius * circle->radius;
    default:
        return kNaN;
    }
}

} // namespace

void paintCalibratedCircle(QPainter &painter, const MeasurePaintContext &context,
                           const measuregeometry::Circle &circle, double pixelWidth, double pixelHeight)
{
    // Dividing by each axis's own pixel size undoes the calibration, so the circle turns into an
    // ellipse where pixels are not square: a radius of 10 with pixels 0.5 wide and 1 high gives
    // half axes of 20 and 10 image pixels. Both sizes must be non-zero.
    const QPointF centre(circle.centre.x() / pixelWidth, circle.centre.y() / pixelHeight);
    painter.drawEllipse(context.toClient(centre), context.toClient(circle.radius / pixelWidth),
                        context.toClient(circle.radius / pixelHeight));
    const QPointF c = context.toClient(centre);
    painter.drawLine(c - QPointF(3, 0), c + QPointF(3, 0));
    painter.drawLine(c - QPointF(0, 3), c + QPointF(0, 3));
}

// ---- CCircleMeasure

CCircleMeasure::CCircleMeasure() = default;

CCircleMeasure::CCircleMeasure(const CImageInfo *image, COLORREF color)
    : CCurveMeasure(image, color)
{
}

std::optional<measuregeometry::Circle> CCircleMeasure::GetCircle() const
{
    std::vector<QPointF> calibrated;
    calibrated.reserve(m_points.size());
    // The points are calibrated before the fit, because over non-square pixels a real circle is an
    // ellipse in image coordinates.
    for (const QPoint &point : m_points)
        calibrated.push_back(measuredetail::calibrated(*this, point));
    return measuregeometry::fitCircle(calibrated);
}

QList<int> CCircleMeasure::GetValueTypes() const
{
    return {ValueRadius, ValueDiameter};
}

double CCircleMeasure::GetValue(int type) const
{
    return circleValue(GetCircle(), type);
}

QString CCircleMeasure::GetMeasureType() const
{
    return QStringLiteral("Radius");
}

void CCircleMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    // Until the measure is ready the dragged path itself is drawn; afterwards the fitted circle
    // takes its place, and nothing is drawn if there is no fit.
    if (!IsReady()) {
        CCurveMeasure::PaintFigure(painter, context);
        return;
    }
    if (const auto circle = GetCircle())
        paintCalibratedCircle(painter, context, *circle, GetPixelWidth(), GetPixelHeight());
}

QPointF CCircleMeasure::GetAnchorPoint() const
{
    return m_points.empty() ? QPointF() : QPointF(m_points.back());
}

// ---- CCircle2Measure

CCircle2Measure::CCircle2Measure() = default;

CCircle2Measure::CCircle2Measure(const CImageInfo *image, COLORREF color)
    : CMeasure(image, color)
{
}

std::optional<measuregeometry::Circle> CCircle2Measure::GetCircle() const
{
    if (m_points.size() < 3)
        return std::nullopt;
    const auto calibrated = [this](const QPoint &p) { return measuredetail::calibrated(*this, p); };
    return measuregeometry::circleThrough(calibrated(m_points[0]), calibrated(m_points[1]), calibrated(m_points[2]));
}

QList<int> CCircle2Measure::GetValueTypes() const
{
    return {ValueRadius, ValueDiameter};
}

double CCircle2Measure::GetValue(int type) const
{
    return circleValue(GetCircle(), type);
}

QString CCircle2Measure::GetMeasureType() const
{
    return QStringLiteral("Circle");
}

void CCircle2Measure::Clear()
{
    CMeasure::Clear();
    m_points.clear();
    m_bClosed = false;
    m_bHover = false;
}

// Takes back one point at a time. Ready and closed are dropped with it, so a finished circle
// returns to two points and accepts a third again.
int CCircle2Measure::UndoLastAction(double, int, int)
{
    if (m_points.empty())
        return 0;
    m_points.pop_back();
    m_bReady = false;
    m_bClosed = false;
    return 1;
}

int CCircle2Measure::OnPress(const QPoint &point, unsigned)
{
    if (m_points.size() >= 3)
        return 0;
    m_points.push_back(point);
    // Ready comes with the press and closed only with the release, so dragging the third point
    // still changes the circle in between.
    if (m_points.size() == 3)
        SetReady();
    return 1;
}

int CCircle2Measure::OnMove(const QPoint &point, unsigned flags)
{
    if (m_bClosed || m_points.empty())
        return 0;
    // While the button is held the point just placed follows the mouse.
    if (flags & MouseLeftButton)
        m_points.back() = point;
    m_hover = point;
    m_bHover = true;
    return 1;
}

int CCircle2Measure::OnRelease(const QPoint &point, unsigned)
{
    if (m_points.empty() || m_bClosed)
        return 0;
    // The point ends where the button is let go, even if no move was reported after the press.
    m_points.back() = point;
    if (m_points.size() == 3) {
        m_bClosed = true;
        m_bHover = false;
    }
    return 1;
}

bool CCircle2Measure::HasTextBox() const
{
    return CMeasure::HasTextBox() && m_points.size() == 3;
}

void CCircle2Measure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    for (const QPoint &point : m_points) {
        const QPointF c = context.toClient(point);
        painter.drawLine(c - QPointF(3, 3), c + QPointF(3, 3));
        painter.drawLine(c - QPointF(3, -3), c + QPointF(3, -3));
    }
    // GetCircle needs three points, so with two of them control passes to the preview.
    if (const auto circle = GetCircle()) {
        paintCalibratedCircle(painter, context, *circle, GetPixelWidth(), GetPixelHeight());
    } else if (m_points.size() == 2 && m_bHover) {
        // A preview through the two points and the mouse.
        const auto calibrated = [this](const QPoint &p) { return measuredetail::calibrated(*this, p); };
        if (const auto preview = measuregeometry::circleThrough(calibrated(m_points[0]), calibrated(m_points[1]),
                                                                calibrated(m_hover)))
            paintCalibratedCircle(painter, context, *preview, GetPixelWidth(), GetPixelHeight());
    }
}

std::vector<QPointF> CCircle2Measure::GetFigurePoints() const
{
    return std::vector<QPointF>(m_points.begin(), m_points.end());
}

void CCircle2Measure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoints(archive, m_points);
    // Pressing never stores a fourth point, and both closing and the text box test for exactly
    // three, so a longer list is refused on reading.
    if (!archive.isStoring() && m_points.size() > 3)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("circle with more than three points"));
    platform::RecordFields(archive).field(m_bClosed);
    // The hover point is not stored, so there is no preview until the mouse moves again.
    if (!archive.isStoring())
        m_bHover = false;
}

/*
 * An indent is held as a centre and two full diagonals in image pixels; calibrated lengths and
 * hardness are worked out from them on each request, so a change to the figure needs no
 * recalculation step. A press chooses what is grabbed, moves apply the pointer to that choice, and
 * the release applies the final position and marks the measure ready. After a diagonal changes,
 * the shared base class calls a hook, through which the Knoop class derives the other diagonal;
 * Vickers leaves the two independent.
 */
#include "libs/measures/HardnessMeasures.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasureDetail.h"
#include "libs/measures/MeasureGeometry.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CVickersHardnessMeasure, CMeasure, 1)
LUMAXIS_IMPLEMENT_SERIAL(CKnoopHardnessMeasure, CMeasure, 1)

namespace {

using measuredetail::kNaN;

// Zero passes, since a collapsed indent is a legal state; NaN and infinity are stopped by the
// finiteness test.
bool isValidLength(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

} // namespace

// ---- CHardnessMeasure

CHardnessMeasure::CHardnessMeasure() = default;

CHardnessMeasure::CHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams)
    : CMeasure(image, color)
    , m_testLoadGrams(testLoadGrams)
{
    // A new indent starts as a quarter of the image in the image's middle.
    if (image && !image->IsEmpty()) {
        m_center = QPoint(image->GetWidth() / 2, image->GetHeight() / 2);
        // Both diagonals start equal: a 1000 x 800 image gives a centre of (500, 400) and
        // diagonals of 200. Without an image they stay zero.
        const double size = std::min(image->GetWidth(), image->GetHeight()) / 4.0;
        m_horizontal = size;
        m_vertical = size;
    }
}

// An invalid length becomes zero instead of being refused. Only the horizontal hook runs, so for
// Knoop the horizontal value wins: SetDiagonals(711.4, 50) ends with a vertical diagonal of 100.
void CHardnessMeasure::SetDiagonals(double horizontal, double vertical)
{
    m_horizontal = isValidLength(horizontal) ? horizontal : 0.0;
    m_vertical = isValidLength(vertical) ? vertical : 0.0;
    OnHorizontalDiagonalChanged();
}

double CHardnessMeasure::TestForceNewton() const
{
    // Written as a negated comparison so that a NaN load takes this branch too, along with zero
    // and negative loads.
    if (!(m_testLoadGrams > 0.0))
        return kNaN;
    return measuregeometry::gramForceToNewton(m_testLoadGrams);
}

QString CHardnessMeasure::GetValueUnitText(int type) const
{
    if (type == ValueHardness)
        return HardnessUnit();
    return CMeasure::GetValueUnitText(type);
}

int CHardnessMeasure::GetValueDimension(int type) const
{
    return type == ValueHardness ? 0 : CMeasure::GetValueDimension(type);
}

int CHardnessMeasure::OnPress(const QPoint &point, unsigned)
{
    const double grab = GrabDistance();
    const QPointF c(m_center);
    const QPointF p(point);
    const double halfH = m_horizontal / 2.0;
    const double halfV = m_vertical / 2.0;
    // Corners are tested before the interior, so an indent small enough to lie within the grab
    // distance can still be resized. Where both kinds of corner are in reach, the horizontal one
    // wins.
    if (QLineF(p, c + QPointF(halfH, 0)).length() <= grab || QLineF(p, c - QPointF(halfH, 0)).length() <= grab) {
        m_nGrab = HorizontalCorner;
    } else if (QLineF(p, c + QPointF(0, halfV)).length() <= grab
               || QLineF(p, c - QPointF(0, halfV)).length() <= grab) {
        m_nGrab = VerticalCorner;
    } else if (halfH > 0 && halfV > 0
               && std::abs(p.x() - c.x()) / halfH + std::abs(p.y() - c.y()) / halfV <= 1.0) {
        // The rhombus is where the offsets, each divided by its half diagonal, add up to at most
        // 1. With halves of 100 and 50, an offset of (40, 25) gives 0.9 and is inside, while (60,
        // 25) gives 1.1 and is outside. The checks for positive halves prevent a division by zero.
        m_nGrab = Whole;
        // Keeps the grabbed spot under the pointer; without it the centre would jump to the
        // pointer on the first move.
        m_grabOffset = point - m_center;
    } else {
        m_nGrab = None;
        return 0;
    }
    return 1;
}

int CHardnessMeasure::OnMove(const QPoint &point, unsigned)
{
    switch (m_nGrab) {
    case HorizontalCorner:
        // The centre stays fixed while a corner is dragged, so the diagonal is twice the pointer's
        // distance: centre 100 and pointer 130 give 60. The absolute value lets the drag cross the
        // centre.
        m_horizontal = 2.0 * std::abs(point.x() - m_center.x());
        OnHorizontalDiagonalChanged();
        return 1;
    case VerticalCorner:
        m_vertical = 2.0 * std::abs(point.y() - m_center.y());
        OnVerticalDiagonalChanged();
        return 1;
    case Whole:
        m_center = point - m_grabOffset;
        return 1;
    default:
        return 0;
    }
}

int CHardnessMeasure::OnRelease(const QPoint &point, unsigned flags)
{
    if (m_nGrab == None)
        return 0;
    // Must run before the grab is cleared, because OnMove does nothing without one.
    OnMove(point, flags);
    m_nGrab = None;
    SetReady();
    return 1;
}

void CHardnessMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    const QPointF c(m_center);
    const QPointF h(m_horizontal / 2.0, 0.0);
    const QPointF v(0.0, m_vertical / 2.0);
    QPolygonF rhombus;
    // Corners go round the outline in order; any other order would draw a crossed figure.
    rhombus << context.toClient(c - h) << context.toClient(c - v) << context.toClient(c + h) << context.toClient(c + v);
    painter.drawPolygon(rhombus);
    QPen thin = painter.pen();
    thin.setStyle(Qt::DotLine);
    painter.save();
    painter.setPen(thin);
    painter.drawLine(context.toClient(c - h), context.toClient(c + h));
    painter.drawLine(context.toClient(c - v), context.toClient(c + v));
    painter.restore();
}

std::vector<QPointF> CHardnessMeasure::GetFigurePoints() const
{
    const QPointF c(m_center);
    const QPointF h(m_horizontal / 2.0, 0.0);
    const QPointF v(0.0, m_vertical / 2.0);
    return {c - h, c - v, c + h, c + v};
}

QPointF CHardnessMeasure::GetAnchorPoint() const
{
    return QPointF(m_center) + QPointF(m_horizontal / 2.0, 0.0);
}

void CHardnessMeasure::CopyTransientTo(CMeasure &copy) const
{
    // The cast is unchecked, so the copy must itself be a hardness measure.
    auto &hardness = static_cast<CHardnessMeasure &>(copy);
    hardness.m_pOriginalImage = m_pOriginalImage;
    hardness.m_bTracking = m_bTracking;
}

void CHardnessMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    serializeVersion(archive, 1);
    serializePoint(archive, m_center);
    const auto refuse = [](bool valid) {
        if (!valid)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("hardness indent with invalid sizes"));
    };
    const auto length = [&refuse](double value) { refuse(isValidLength(value)); };
    // The field order is the stored layout and has to stay the same for reading and writing. The
    // load need only be finite: a zero load is accepted and gives NaN from TestForceNewton.
    platform::RecordFields(archive).field(m_horizontal, length).field(m_vertical, length).field(m_testLoadGrams, [&refuse](double load) {
        refuse(std::isfinite(load));
    });
    if (!archive.isStoring())
        m_nGrab = None;
}

// ---- CVickersHardnessMeasure

CVickersHardnessMeasure::CVickersHardnessMeasure() = default;

CVickersHardnessMeasure::CVickersHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams)
    : CHardnessMeasure(image, color, testLoadGrams)
{
}

QList<int> CVickersHardnessMeasure::GetValueTypes() const
{
    return {ValueHardness, ValueDiagonal1, ValueDiagonal2, ValueMeanDiagonal};
}

double CVickersHardnessMeasure::GetValue(int type) const
{
    switch (type) {
    case ValueDiagonal1:
        return CalibratedHorizontal();
    case ValueDiagonal2:
        return CalibratedVertical();
    case ValueMeanDiagonal:
        // Averages calibrated lengths, not pixels, because pixel width and height may differ: 100
        // px each way at 0.5 and 0.6 give 50 and 60, mean 55.
        return (CalibratedHorizontal() + CalibratedVertical()) / 2.0;
    case ValueHardness:
        return measuregeometry::vickersHardness(TestForceNewton(), ToMillimetres(GetValue(ValueMeanDiagonal)));
    default:
        return kNaN;
    }
}

QString CVickersHardnessMeasure::GetMeasureType() const
{
    return QStringLiteral("Vickers hardness");
}

// ---- CKnoopHardnessMeasure

CKnoopHardnessMeasure::CKnoopHardnessMeasure() = default;

CKnoopHardnessMeasure::CKnoopHardnessMeasure(const CImageInfo *image, COLORREF color, double testLoadGrams)
    : CHardnessMeasure(image, color, testLoadGrams)
{
    // The base constructor made both diagonals equal, and a virtual call made there would not
    // reach this class. The ratio is therefore applied here: 200 px across gives about 28.1 px up.
    OnHorizontalDiagonalChanged();
}

void CKnoopHardnessMeasure::OnHorizontalDiagonalChanged()
{
    m_vertical = m_horizontal / DiagonalRatio;
}

void CKnoopHardnessMeasure::OnVerticalDiagonalChanged()
{
    // Dragging the short diagonal rescales the long one, from which the hardness is computed.
    // Neither hook calls the other, so they cannot loop.
    m_horizontal = m_vertical * DiagonalRatio;
}

QList<int> CKnoopHardnessMeasure::GetValueTypes() const
{
    return {ValueHardness, ValueDiagonal1};
}

double CKnoopHardnessMeasure::GetValue(int type) const
{
    switch (type) {
    case ValueDiagonal1:
        return CalibratedHorizontal();
    case ValueHardness:
        return measuregeometry::knoopHardness(TestForceNewton(), ToMillimetres(CalibratedHorizontal()));
    default:
        return kNaN;
    }
}

QString CKnoopHardnessMeasure::GetMeasureType() const
{
    return QStringLiteral("Knoop hardness");
}

/*
 * Implements the line annotation and the arrow built on it: creation, editing, hit testing,
 * drawing and storage. End points, thickness and head size are kept in image pixels and are scaled
 * only for display. Each kind keeps its last edited look in its own settings section, which the
 * constructors read, so a new object starts with the look last confirmed in the dialog. The arrow
 * reuses the line's loading, saving, storage and shaft drawing, and adds its head to each.
 */
#include "libs/annotations/AnnoLine.h"

#include "libs/annotations/AnnoPropertiesDlg.h"
#include "libs/annotations/AnnoSettingsStore.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RecordFields.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CAnnoLine, CAnnoObject, 1)
LUMAXIS_IMPLEMENT_SERIAL(CAnnoArrow, CAnnoLine, 1)

namespace {

constexpr int kLineRecordVersion = 1;
// How far from the line a point still counts as on it, image pixels beyond half its thickness.
constexpr double kReach = 3.0;

QColor qColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QPointF toClient(const QPointF &image, int scrollX, int scrollY, double zoom)
{
    // The scroll offset is in image pixels, as it is subtracted before scaling: x 130 with scroll
    // 100 and zoom 2 lands at 60.
    return QPointF((image.x() - scrollX) * zoom, (image.y() - scrollY) * zoom);
}

double distanceToSegment(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Both ends coincide when the squared length is zero; t = 0 then measures to that single point
    // and avoids a division by zero.
    double t = length2 > 0.0 ? QPointF::dotProduct(point - a, ab) / length2 : 0.0;
    // Clamping keeps the nearest point on the segment. For (0,0) to (10,0) and the point (13,4), t
    // falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = a + t * ab;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

// The three corners of an arrow head at `tip` pointing away from `from`, client pixels.
QPolygonF headOf(const QPointF &from, const QPointF &tip, double length)
{
    const double dx = tip.x() - from.x();
    const double dy = tip.y() - from.y();
    const double norm = std::hypot(dx, dy);
    // Without a direction there is no head, and the empty polygon draws nothing.
    if (norm <= 0.0)
        return {};
    const QPointF along(dx / norm, dy / norm);
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    const double half = length * 0.4;
    return QPolygonF({tip, base + across * half, base - across * half});
}

} // namespace

// ---- Line

CAnnoLine::CAnnoLine()
{
    CAnnoLine::LoadProperties();
}

CAnnoLine::CAnnoLine(const QPointF &start, const QPointF &end)
    : m_start(start)
    , m_end(end)
{
    // The qualified call makes plain that no override runs here, as a derived part does not exist
    // yet during construction.
    CAnnoLine::LoadProperties();
    MarkCreated();
}

std::unique_ptr<CAnnotation> CAnnoLine::clone() const
{
    return std::make_unique<CAnnoLine>(*this);
}

void CAnnoLine::SetThickness(int thickness)
{
    m_nThickness = std::clamp(thickness, 1, CAnnoPropertiesDlg::MaxThickness);
}

QString CAnnoLine::ProfileSection() const
{
    return QStringLiteral("AnnoLine");
}

QString CAnnoLine::KindName() const
{
    return QStringLiteral("Line");
}

void CAnnoLine::SaveProperties() const
{
    annosettings::writeInt(ProfileSection(), QStringLiteral("Color"), int(m_color));
    annosettings::writeInt(ProfileSection(), QStringLiteral("Thickness"), m_nThickness);
}

void CAnnoLine::LoadProperties()
{
    m_color = COLORREF(annosettings::readInt(ProfileSection(), QStringLiteral("Color"), int(m_color), 0, 0xFFFFFF));
    m_nThickness = annosettings::readInt(ProfileSection(), QStringLiteral("Thickness"), m_nThickness, 1,
                                         CAnnoPropertiesDlg::MaxThickness);
}

bool CAnnoLine::EditProperties(QWidget *parent)
{
    AnnoSettings settings;
    settings.color = m_color;
    settings.thickness = m_nThickness;
    CAnnoPropertiesDlg dialog(KindName(), settings, parent);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    const AnnoSettings edited = dialog.GetSettings();
    // Reached only after OK, so cancelling leaves the object and the stored settings as they were.
    // Values the dialog does not return keep their current setting.
    m_color = edited.color;
    SetThickness(edited.thickness.value_or(m_nThickness));
    SaveProperties();
    return true;
}

int CAnnoLine::BeginCreation(const QPointF &image)
{
    m_start = image;
    m_end = image;
    return 1; // the end follows the mouse
}

QRect CAnnoLine::GetBoundsRect(int scrollX, int scrollY, double zoom, int) const
{
    // Half the thickness lies on either side of the line. It is added in image pixels, before the
    // conversion scales the rectangle, and normalized() copes with an end left of or above the
    // start.
    const double grow = m_nThickness / 2.0;
    const QRectF bounds = QRectF(m_start, m_end).normalized().adjusted(-grow, -grow, grow, grow);
    return ConvertToDisplay(bounds, scrollX, scrollY, zoom);
}

void CAnnoLine::Move(int dx, int dy)
{
    m_start += QPointF(dx, dy);
    m_end += QPointF(dx, dy);
}

bool CAnnoLine::TestObject(const QPoint &image) const
{
    // With a thickness of 4, points up to 2 + 3 = 5 image pixels away count as hits.
    return distanceToSegment(QPointF(image), m_start, m_end) <= m_nThickness / 2.0 + kReach;
}

std::vector<QPointF> CAnnoLine::GetAdornerPoints() const
{
    return {m_start, m_end};
}

void CAnnoLine::MoveAdorner(int adorner, const QPointF &image)
{
    // The index is the position in GetAdornerPoints(), so both must keep the same order; other
    // indexes change nothing.
    if (adorner == 0)
        m_start = image;
    else if (adorner == 1)
        m_end = image;
}

void CAnnoLine::drawShaft(QPainter &painter, const QPointF &from, const QPointF &to, double zoom) const
{
    // The pen never gets thinner than one pixel, so a line of thickness 2 at zoom 0.25 is drawn 1
    // wide instead of 0.5.
    QPen pen(qColor(m_color), std::max(1.0, m_nThickness * zoom));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

void CAnnoLine::Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    // Written as a negation so that a NaN zoom is replaced as well as zero and negative ones.
    if (!(zoom > 0.0))
        zoom = 1.0;
    painter.save();
    drawShaft(painter, toClient(m_start, scrollX, scrollY, zoom), toClient(m_end, scrollX, scrollY, zoom), zoom);
    painter.restore();
}

void CAnnoLine::serialize(platform::Archive &archive)
{
    // The same calls read and write, so their order is the record layout: base part, version,
    // start, end, color, thickness. Changing it makes stored records unreadable.
    CAnnoObject::serialize(archive);
    platform::RecordFields fields(archive);
    fields.version(kLineRecordVersion, checkVersion(kLineRecordVersion, "CAnnoLine"));
    fields.field(m_start.rx(), checkCoordinate).field(m_start.ry(), checkCoordinate);
    fields.field(m_end.rx(), checkCoordinate).field(m_end.ry(), checkCoordinate);
    fields.field(m_color, checkColor).field(m_nThickness, checkBounded(1, CAnnoPropertiesDlg::MaxThickness, "thickness"));
    // An object read from an archive already has both ends, so it counts as created without any
    // mouse input.
    if (!fields.isStoring())
        MarkCreated();
}

// ---- Arrow

CAnnoArrow::CAnnoArrow()
{
    CAnnoArrow::LoadProperties();
}

CAnnoArrow::CAnnoArrow(const QPointF &start, const QPointF &end)
    : CAnnoLine(start, end)
{
    // While the base constructor ran, ProfileSection() still named the line's section. Only this
    // second load reads color and thickness from the arrow's own section, along with the head
    // size.
    CAnnoArrow::LoadProperties();
}

std::unique_ptr<CAnnotation> CAnnoArrow::clone() const
{
    return std::make_unique<CAnnoArrow>(*this);
}

QString CAnnoArrow::ProfileSection() const
{
    return QStringLiteral("AnnoArrow");
}

QString CAnnoArrow::KindName() const
{
    return QStringLiteral("Arrow");
}

void CAnnoArrow::SaveProperties() const
{
    // ProfileSection() resolves to the arrow's section inside the base call too, so the line's
    // stored look is not overwritten.
    CAnnoLine::SaveProperties();
    annosettings::writeInt(ProfileSection(), QStringLiteral("HeadSize"), m_nHeadSize);
}

void CAnnoArrow::LoadProperties()
{
    CAnnoLine::LoadProperties();
    m_nHeadSize = annosettings::readInt(ProfileSection(), QStringLiteral("HeadSize"), m_nHeadSize, 1,
                                        CAnnoPropertiesDlg::MaxHeadSize);
}

bool CAnnoArrow::EditProperties(QWidget *parent)
{
    AnnoSettings settings;
    settings.color = m_color;
    settings.thickness = m_nThickness;
    settings.headSize = m_nHeadSize;
    CAnnoPropertiesDlg dialog(KindName(), settings, parent);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    const AnnoSettings edited = dialog.GetSettings();
    m_color = edited.color;
    SetThickness(edited.thickness.value_or(m_nThickness));
    m_nHeadSize = std::clamp(edited.headSize.value_or(m_nHeadSize), 1, CAnnoPropertiesDlg::MaxHeadSize);
    SaveProperties();
    return true;
}

QRect CAnnoArrow::GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const
{
    // The head reaches 0.4 of its length to each side, so whichever is wider, the head or half the
    // shaft, sets the margin.
    const double grow = std::max(m_nThickness / 2.0, m_nHeadSize * 0.4);
    const QRectF bounds = QRectF(m_start, m_end).normalized().adjusted(-grow, -grow, grow, grow);
    (void)flag;
    return ConvertToDisplay(bounds, scrollX, scrollY, zoom);
}

void CAnnoArrow::Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    const QPointF from = toClient(m_start, scrollX, scrollY, zoom);
    const QPointF tip = toClient(m_end, scrollX, scrollY, zoom);
    const double length = std::hypot(tip.x() - from.x(), tip.y() - from.y());
    // The head is never longer than the arrow. With zoom 1 and head size 20, an arrow 100 long has
    // its head base at 80 and its shaft end at 90; one 12 long gets a head of 12.
    const double head = std::min(m_nHeadSize * zoom, length);
    painter.save();
    if (length > 0.0) {
        // The shaft ends inside the head, so its flat end does not show beside the tip.
        const QPointF shaftEnd = tip - (tip - from) * (head * 0.5 / length);
        drawShaft(painter, from, shaftEnd, zoom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColor(m_color));
        painter.drawPolygon(headOf(from, tip, head));
    }
    painter.restore();
}

void CAnnoArrow::serialize(platform::Archive &archive)
{
    // The line's record comes first, then the arrow's own version and head size, so the two
    // versions can change separately.
    CAnnoLine::serialize(archive);
    platform::RecordFields(archive)
        .version(kLineRecordVersion, checkVersion(kLineRecordVersion, "CAnnoArrow"))
        .field(m_nHeadSize, checkBounded(1, CAnnoPropertiesDlg::MaxHeadSize, "head size"));
}

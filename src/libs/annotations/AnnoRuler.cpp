/*
 * Draws a scale bar with its length written above it, sized from the image's calibration.
 * measure() turns the image width and the calibration into a round length and its width in pixels,
 * and the bounds, hit test, handles and drawing build on these two values. They are derived, not
 * stored, so the constructor and a loading serialize() call measure() once its inputs are in
 * place. The anchor is in image pixels; zoom and scroll enter only in GetBoundsRect() and Draw().
 */
#include "libs/annotations/AnnoRuler.h"

#include "libs/annotations/AnnoPropertiesDlg.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RecordFields.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <cmath>

LUMAXIS_IMPLEMENT_SERIAL(CAnnoRuler, CAnnoObject, 1)

namespace {

// checkVersion() wants an exact match, so raising this number makes records stored under the old
// one fail to load.
constexpr int kRulerRecordVersion = 1;
// Longest unit or magnification text a record may hold.
constexpr int kMaxLabelLength = 64;

// Gap between the text and the bar, image pixels.
constexpr int kTextGap = 2;
// Room left and right of the text inside the bounds, image pixels.
constexpr int kTextMargin = 1;

// The largest of 1, 2 and 5 times a power of ten that is not above the value.
double roundLength(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return 0.0;
    // For 37 the power is 10: 50 is too long, 20 fits and is returned. For 102.4 it is 100, and
    // 100 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= value)
            return step * power;
    return power;
}

} // namespace

CAnnoRuler::CAnnoRuler() = default;

CAnnoRuler::CAnnoRuler(const QPoint &anchor, double pixelWidth, double pixelHeight, double scaleFactor, int imageWidth,
                       int imageHeight, const QString &unit, const QString &magnification,
                       const CRulerProperties &properties)
    : m_anchor(anchor)
    , m_pixelWidth(pixelWidth)
    , m_pixelHeight(pixelHeight)
    , m_scaleFactor(scaleFactor)
    , m_imageWidth(imageWidth)
    , m_imageHeight(imageHeight)
    , m_unit(unit)
    , m_magnification(magnification)
    , m_properties(properties)
{
    measure();
    // Without this the first press would count as creation and put the anchor under the mouse.
    MarkCreated();
}

void CAnnoRuler::measure()
{
    double unitsPerPixel = m_scaleFactor > 0.0 && m_pixelWidth > 0.0 ? m_pixelWidth / m_scaleFactor : 1.0;
    if (!std::isfinite(unitsPerPixel) || unitsPerPixel <= 0.0)
        unitsPerPixel = 1.0;
    const int width = std::max(m_imageWidth, 5);
    // Aims at a fifth of the image width. With 1024 pixels at 0.5 units each that is 102.4 units,
    // rounded down to 100, which is a bar of 200 pixels.
    m_dBarLength = roundLength(width / 5.0 * unitsPerPixel);
    m_nBarPixels = std::max(1, int(std::lround(m_dBarLength / unitsPerPixel)));
}

std::unique_ptr<CAnnoRuler> CAnnoRuler::CreateForImage(const CImageInfo &image, const QPoint &anchor)
{
    CRulerProperties properties;
    properties.LoadProperties(QStringLiteral("Ruler"), image.GetMagnification());
    return std::make_unique<CAnnoRuler>(anchor, image.GetPixelWidth(), image.GetPixelHeight(), image.GetScaleFactor(),
                                        image.GetWidth(), image.GetHeight(), image.GetUnit(),
                                        image.GetMagnification(), properties);
}

std::unique_ptr<CAnnotation> CAnnoRuler::clone() const
{
    return std::make_unique<CAnnoRuler>(*this);
}

QString CAnnoRuler::GetText() const
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(m_dBarLength, 'g', 6), m_unit);
}

int CAnnoRuler::textWidth() const
{
    QFont font;
    font.setPixelSize(m_properties.m_nFontSize);
    // The ink of the first and last letters may reach a little past their advance.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(GetText()))) + 2 * kTextMargin;
}

QRect CAnnoRuler::GetBoundsRect(int scrollX, int scrollY, double zoom, int) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    const int height = m_properties.m_nFontSize + kTextGap + m_properties.m_nThickness;
    // The label is centred over the bar and may be the wider of the two: the bounds hold both, so a
    // bar placed by its bounds (at an edge of the image) keeps its whole label in the image.
    const int text = textWidth();
    // Half the excess, rounded up, is added on the left: a 60 pixel text over a 40 pixel bar gives
    // 10, so the bounds start 10 left of the anchor and are 60 wide.
    const int overhang = text > m_nBarPixels ? (text - m_nBarPixels + 1) / 2 : 0;
    const int left = m_anchor.x() - overhang;
    const int width = std::max(m_nBarPixels, text);
    const auto client = [&](double x, double y) {
        return QPoint(int(std::trunc((x - scrollX) * zoom)), int(std::trunc((y - scrollY) * zoom)));
    };
    // A QRect built from two points includes both, so the right and bottom edges come in by one:
    // from 10 to 70 it would cover 61 columns, not 60.
    return QRect(client(left, m_anchor.y()), client(left + width, m_anchor.y() + height)).adjusted(0, 0, -1, -1);
}

void CAnnoRuler::Move(int dx, int dy)
{
    m_anchor += QPoint(dx, dy);
}

bool CAnnoRuler::TestObject(const QPoint &image) const
{
    // Without scroll and at zoom 1, client and image coordinates are the same. The gap between
    // text and bar counts as a hit too.
    return GetBoundsRect(0, 0, 1.0, 1).contains(image);
}

std::vector<QPointF> CAnnoRuler::GetAdornerPoints() const
{
    // Puts back the pixel the bounds took off, so the handles sit on the outer edges.
    const QRectF box(GetBoundsRect(0, 0, 1.0, 1).adjusted(0, 0, 1, 1));
    return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
}

void CAnnoRuler::MoveAdorner(int adorner, const QPointF &image)
{
    // The bar's length comes from the calibration: pulling a corner moves the whole bar.
    const std::vector<QPointF> corners = GetAdornerPoints();
    if (adorner < 0 || adorner >= int(corners.size()))
        return;
    // Measured from the corner's present place, so rounding does not add up over a drag: corner
    // (70, 10) pulled to (73.4, 9.2) moves the bar by (3, -1).
    const QPointF delta = image - corners[std::size_t(adorner)];
    Move(int(std::lround(delta.x())), int(std::lround(delta.y())));
}

int CAnnoRuler::BeginCreation(const QPointF &image)
{
    // floor() keeps points left of or above the image in the right pixel: -0.5 becomes -1, where a
    // plain cast gives 0.
    m_anchor = QPoint(int(std::floor(image.x())), int(std::floor(image.y())));
    return -1;
}

void CAnnoRuler::SaveProperties() const
{
    m_properties.SaveProperties(QStringLiteral("Ruler"), m_magnification);
}

void CAnnoRuler::LoadProperties()
{
    m_properties = CRulerProperties();
    m_properties.LoadProperties(QStringLiteral("Ruler"), m_magnification);
}

bool CAnnoRuler::EditProperties(QWidget *parent)
{
    AnnoSettings settings;
    settings.color = m_properties.m_Color;
    settings.thickness = m_properties.m_nThickness;
    settings.fontSize = m_properties.m_nFontSize;
    settings.autoPlacement = m_properties.m_bAutoPlacement != 0;
    settings.anchor = m_properties.m_nAnchor;
    CAnnoPropertiesDlg dialog(QStringLiteral("Scale bar"), settings, parent);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return false;
    const AnnoSettings edited = dialog.GetSettings();
    m_properties.m_Color = edited.color;
    m_properties.m_nThickness = std::clamp(edited.thickness.value_or(m_properties.m_nThickness), 1, 100);
    // The dialog allows up to 500, but the check in serialize() is for 6 to 200, so an entry of
    // 300 ends up as 200.
    m_properties.m_nFontSize = std::clamp(edited.fontSize.value_or(m_properties.m_nFontSize), 6, 200);
    m_properties.m_bAutoPlacement = edited.autoPlacement.value_or(false) ? 1 : 0;
    m_properties.m_nAnchor = std::clamp(edited.anchor.value_or(m_properties.m_nAnchor), 0, 8);
    SaveProperties();
    return true;
}

void CAnnoRuler::serialize(platform::Archive &archive)
{
    CAnnoObject::serialize(archive);
    const auto position = checkBounded(-1000000, 1000000, "position");
    // Zero and negative values pass, since measure() falls back to one unit per pixel for them.
    const auto calibration = [](double value) {
        if (!std::isfinite(value))
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("scale bar calibration not a number"));
    };
    const auto label = [](const QString &text) {
        if (text.size() > kMaxLabelLength)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("scale bar text too long"));
    };
    platform::RecordFields fields(archive);
    fields.version(kRulerRecordVersion, checkVersion(kRulerRecordVersion, "CAnnoRuler"));
    fields.field(m_anchor.rx(), position).field(m_anchor.ry(), position);
    fields.field(m_pixelWidth, calibration).field(m_pixelHeight, calibration).field(m_scaleFactor, calibration);
    fields.field(m_imageWidth, checkBounded(0, 1000000, "image width"));
    fields.field(m_imageHeight, checkBounded(0, 1000000, "image height"));
    fields.field(m_unit, label).field(m_magnification, label);
    fields.field(m_properties.m_Color, checkColor).field(m_properties.m_nThickness, checkBounded(1, 100, "thickness"));
    fields.field(m_properties.m_nFontSize, checkBounded(6, 200, "text size")).field(m_nMode, checkBounded(0, 2, "mode"));
    if (fields.isStoring())
        return;
    // The record holds the calibration but not the bar length, so that is worked out after the
    // last field is read.
    measure();
    MarkCreated();
}

void CAnnoRuler::Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    const QColor color(GetRValue(m_properties.m_Color), GetGValue(m_properties.m_Color), GetBValue(m_properties.m_Color));
    // This is the bar's own box, narrower than GetBoundsRect() when the label is the wider;
    // TextDontClip lets the centred label run out on both sides.
    const QRectF bounds(QPointF((m_anchor.x() - scrollX) * zoom, (m_anchor.y() - scrollY) * zoom),
                        QSizeF(m_nBarPixels * zoom,
                               (m_properties.m_nFontSize + kTextGap + m_properties.m_nThickness) * zoom));
    painter.save();
    QFont font;
    // A size of 12 at zoom 0.05 would truncate to 0, which QFont does not take.
    font.setPixelSize(std::max(1, int(m_properties.m_nFontSize * zoom)));
    painter.setFont(font);
    painter.setPen(color);
    const QRectF textRect(bounds.left(), bounds.top(), bounds.width(), m_properties.m_nFontSize * zoom);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextDontClip, GetText());
    painter.fillRect(QRectF(bounds.left(), bounds.bottom() - m_properties.m_nThickness * zoom, bounds.width(),
                            m_properties.m_nThickness * zoom),
                     color);
    painter.restore();
}

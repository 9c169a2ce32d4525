#include "libs/annotations/AnnoRuler.h"

#include <QFont>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// Gap between the text and the bar, image pixels.
constexpr int kTextGap = 2;

// The largest of 1, 2 and 5 times a power of ten that is not above the value.
double roundLength(double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return 0.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= value)
            return step * power;
    return power;
}

} // namespace

CAnnoRuler::CAnnoRuler(const QPoint &anchor, double pixelWidth, double, double scaleFactor, int imageWidth,
                       int, const QString &unit, const QString &magnification, const CRulerProperties &properties)
    : m_anchor(anchor)
    , m_unit(unit)
    , m_magnification(magnification)
    , m_properties(properties)
{
    double unitsPerPixel = scaleFactor > 0.0 && pixelWidth > 0.0 ? pixelWidth / scaleFactor : 1.0;
    if (!std::isfinite(unitsPerPixel) || unitsPerPixel <= 0.0)
        unitsPerPixel = 1.0;
    const int width = std::max(imageWidth, 5);
    m_dBarLength = roundLength(width / 5.0 * unitsPerPixel);
    m_nBarPixels = std::max(1, int(std::lround(m_dBarLength / unitsPerPixel)));
}

std::unique_ptr<CAnnotation> CAnnoRuler::clone() const
{
    return std::make_unique<CAnnoRuler>(*this);
}

QString CAnnoRuler::GetText() const
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(m_dBarLength, 'g', 6), m_unit);
}

QRect CAnnoRuler::GetBoundsRect(int scrollX, int scrollY, double zoom, int) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    const int height = m_properties.m_nFontSize + kTextGap + m_properties.m_nThickness;
    const auto client = [&](double x, double y) {
        return QPoint(int(std::trunc((x - scrollX) * zoom)), int(std::trunc((y - scrollY) * zoom)));
    };
    return QRect(client(m_anchor.x(), m_anchor.y()), client(m_anchor.x() + m_nBarPixels, m_anchor.y() + height))
        .adjusted(0, 0, -1, -1);
}

void CAnnoRuler::Move(int dx, int dy)
{
    m_anchor += QPoint(dx, dy);
}

void CAnnoRuler::Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    const QColor color(GetRValue(m_properties.m_Color), GetGValue(m_properties.m_Color), GetBValue(m_properties.m_Color));
    const QRectF bounds(QPointF((m_anchor.x() - scrollX) * zoom, (m_anchor.y() - scrollY) * zoom),
                        QSizeF(m_nBarPixels * zoom,
                               (m_properties.m_nFontSize + kTextGap + m_properties.m_nThickness) * zoom));
    painter.save();
    QFont font;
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

/*
 * Paints the small images of the step list in code, so no image files are loaded. Both public
 * functions start from the same transparent square, and the state images are put together from
 * shared shape painters. The order of the painter calls decides which shape lies on top. Nothing
 * is cached: each call paints a new pixmap.
 */
#include "routine/editor/StepIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

namespace stepicons {

namespace {

constexpr int kSize = 16;

QPixmap blank()
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined content; without this fill the pixels around the shapes would
    // show garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawArrow(QPainter &painter)
{
    const QPolygonF arrow({QPointF(2, 5), QPointF(8, 5), QPointF(8, 2), QPointF(14, 8), QPointF(8, 14),
                           QPointF(8, 11), QPointF(2, 11)});
    painter.setPen(QPen(QColor(0, 90, 0), 1));
    painter.setBrush(QColor(40, 190, 40));
    painter.drawPolygon(arrow);
}

// The small dot fills only the lower right, from (9, 9) to (15, 15), so that the shape painted
// before it stays recognisable; the large one is centred on (8, 8).
void drawBreakpoint(QPainter &painter, bool small)
{
    painter.setPen(QPen(QColor(120, 0, 0), 1));
    painter.setBrush(QColor(220, 30, 30));
    if (small)
        painter.drawEllipse(QRectF(9, 9, 6, 6));
    else
        painter.drawEllipse(QRectF(3, 3, 10, 10));
}

void drawForm(QPainter &painter, bool small)
{
    // The small form ends at (8, 9), just short of the small breakpoint's box, so the two can
    // share one image.
    const QRectF form = small ? QRectF(1, 1, 7, 8) : QRectF(3, 2, 10, 12);
    painter.setPen(QPen(QColor(40, 40, 120), 1));
    painter.setBrush(QColor(250, 250, 210));
    painter.drawRect(form);
    painter.setPen(QPen(QColor(40, 40, 120), 1));
    for (qreal y = form.top() + 2.5; y < form.bottom() - 1; y += 2.5)
        painter.drawLine(QPointF(form.left() + 2, y), QPointF(form.right() - 2, y));
}

} // namespace

QPixmap CategoryImage(int index)
{
    static const std::array<QColor, 12> colours = {
        QColor(30, 100, 230), QColor(30, 170, 60),  QColor(240, 140, 20), QColor(200, 40, 200),
        QColor(220, 40, 40),  QColor(20, 160, 170), QColor(120, 60, 200), QColor(150, 100, 40),
        QColor(120, 120, 120), QColor(170, 170, 170), QColor(80, 80, 80), QColor(200, 200, 60)};
    QPixmap pixmap = blank();
    // The end row's index 12 has no colour and so comes out here as an empty image.
    if (index < 0 || index >= int(colours.size()))
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colours[std::size_t(index)];
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
    return pixmap;
}

QPixmap StateImage(int index)
{
    QPixmap pixmap = blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 2:
        drawArrow(painter);
        break;
    case 3:
        drawBreakpoint(painter, false);
        break;
    case 4:
        drawArrow(painter);
        drawBreakpoint(painter, true);
        break;
    case 5:
        drawForm(painter, false);
        break;
    case 6:
        drawArrow(painter);
        drawForm(painter, true);
        break;
    case 7:
        drawForm(painter, true);
        drawBreakpoint(painter, true);
        break;
    case 8:
        drawArrow(painter);
        drawForm(painter, true);
        drawBreakpoint(painter, true);
        break;
    case 9:
        painter.setPen(QPen(QColor(130, 130, 130), 2));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    // Indexes 0 and 1, like those outside the range, leave the image fully transparent.
    default:
        break;
    }
    return pixmap;
}

} // namespace stepicons

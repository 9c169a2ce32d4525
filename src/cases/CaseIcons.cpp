/*
 * Paints each kind of icon with QPainter on a transparent pixmap and wraps the result in a QIcon.
 * Nothing is cached, so each Icon() call paints anew, and a QGuiApplication must exist first, as
 * QPixmap needs one.
 */
#include "cases/CaseIcons.h"

#include <QPainter>
#include <QPixmap>

namespace caseicons {

namespace {

void drawDocument(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
    p.setPen(QColor(120, 140, 180));
    for (int y = 5; y <= 11; y += 2)
        p.drawLine(5, y, 11, y);
}

void drawPadlock(QPainter &p)
{
    p.setPen(QColor(120, 90, 0));
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock: 0 to
    // 180 * 16 is the upper half, the shackle. The body is painted after it and covers its ends.
    p.drawArc(QRect(8, 6, 6, 6), 0, 180 * 16);
    p.setBrush(QColor(230, 180, 30));
    // The outline reaches 7 + 8 = 15 and 9 + 6 = 15, the last pixel of the picture; a larger body
    // would be cut off.
    p.drawRect(QRect(7, 9, 8, 6));
}

QPixmap draw(Kind kind)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    switch (kind) {
    case Database:
        p.setPen(QColor(60, 60, 110));
        p.setBrush(QColor(150, 170, 220));
        p.drawRect(QRect(2, 4, 11, 9));
        p.drawEllipse(QRect(2, 1, 11, 5));
        p.drawArc(QRect(2, 10, 11, 5), 180 * 16, 180 * 16);
        break;
    case Department:
        p.setPen(QColor(80, 60, 40));
        p.setBrush(QColor(210, 180, 140));
        p.drawRect(QRect(2, 4, 12, 10));
        p.setBrush(QColor(90, 120, 170));
        for (int x = 4; x <= 10; x += 3)
            p.drawRect(QRect(x, 6, 1, 2));
        p.drawRect(QRect(7, 10, 2, 4));
        break;
    case Folder:
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(250, 210, 90));
        p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(8, 5), QPoint(14, 5), QPoint(14, 13), QPoint(1, 13)}));
        break;
    case Case:
        drawDocument(p);
        break;
    case LockedCase:
        drawDocument(p);
        // Painted second, so that the lock lies over the page's lower right corner.
        drawPadlock(p);
        break;
    }
    return pixmap;
}

} // namespace

QIcon Icon(Kind kind)
{
    return QIcon(draw(kind));
}

} // namespace caseicons

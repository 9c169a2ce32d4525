/*
 * Sets up the base widget of the image view, which accepts keyboard focus by click and Tab, and
 * positions a painter for one print band at a time.
 */
#include "view/MeasureView.h"

#include "view/ViewGeometry.h"

#include <QPainter>
#include <QScreen>

CMeasureView::CMeasureView(QWidget *parent)
    : QWidget(parent)
    , m_pen(Qt::black, 1, Qt::SolidLine)
    , m_brush(Qt::black)
{
    setFocusPolicy(Qt::StrongFocus);
}

CMeasureView::~CMeasureView() = default;

int CMeasureView::GetDisplayBitsPerPixel() const
{
    const QScreen *display = screen();
    return display ? display->depth() : 0;
}

QRect CMeasureView::SetupPrintBand(QPainter &painter, int band)
{
    int top = 0;
    const QRect area = ViewGeometry::printBand(painter.window().size(), band, &top);
    if (area.isNull())
        return area;
    // Resetting first keeps the shifts of successive bands from adding up. The clip follows the
    // translation because its rectangle starts at the band's own (0, 0).
    painter.resetTransform();
    painter.translate(0, top);
    painter.setClipRect(area);
    return area;
}

int CMeasureView::RefreshResultsWindow()
{
    return 1;
}

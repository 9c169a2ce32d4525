/*
 * Keeps one zoom, one pair of scroll offsets and two sizes, and derives the view's conversions
 * from them. The zoom steps, the fit and the restore store the new zoom first and then call
 * setScrollPosition, which checks the offsets against that zoom and the stored sizes. Changing a
 * size or calling setZoom leaves the offsets alone until setScrollPosition runs again. The member
 * conversions start from scrollOrigin, a whole image pixel, so drawing and mouse positions agree.
 */
#include "view/ViewGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Truncation towards zero, saturated to int: a far-away point (a rectangle "covering everything"
// at a small zoom) must not overflow.
int toInt(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

} // namespace

bool ViewGeometry::setZoom(double zoom)
{
    // Tested before the clamp because std::clamp would pass a NaN through. A zoom of 100 is
    // accepted and stored as 64.
    if (!std::isfinite(zoom) || zoom <= 0.0)
        return false;
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    return true;
}

QPoint ViewGeometry::scrollOrigin() const
{
    return QPoint(toInt(m_scrollX / m_zoom), toInt(m_scrollY / m_zoom));
}

void ViewGeometry::setScrollPosition(int x, int y)
{
    const double zoomedWidth = m_zoom * m_image.width();
    const double zoomedHeight = m_zoom * m_image.height();
    const int clientWidth = m_client.width();
    const int clientHeight = m_client.height();

    int sx = std::max(x, 0);
    int sy = std::max(y, 0);
    if (clientWidth > zoomedWidth)
        sx = 0;
    if (clientHeight > zoomedHeight)
        sy = 0;
    // Space would show right of the image: with a zoomed width of 1000, a client width of 400 and
    // x = 700, only 300 pixels remain, so the offset becomes 1000 - 400 = 600. The max keeps a
    // smaller image at 0.
    if (clientWidth > zoomedWidth - sx)
        sx = std::max(toInt(zoomedWidth) - clientWidth, 0);
    if (clientHeight > zoomedHeight - sy)
        sy = std::max(toInt(zoomedHeight) - clientHeight, 0);
    m_scrollX = sx;
    m_scrollY = sy;
}

bool ViewGeometry::zoomIn()
{
    // The limit is tested before the step, so a zoom of exactly 8.0 still goes to 9.6.
    if (m_zoom > MaxZoomToZoomIn)
        return false;
    const double z = m_zoom;
    const double width = m_image.width();
    const double height = m_image.height();
    // Half the growth keeps the middle steady: an image 1000 wide going from zoom 1 to 1.2 grows
    // by 200, so the offset moves by 100.
    const int x = m_scrollX + toInt(0.5 * (width * z * ZoomStep - width * z));
    const int y = m_scrollY + toInt(0.5 * (height * z * ZoomStep - height * z));
    m_zoom = z * ZoomStep;
    setScrollPosition(x, y);
    return true;
}

bool ViewGeometry::zoomOut()
{
    if (m_zoom <= MinZoomToZoomOut)
        return false;
    const double z = m_zoom;
    const double width = m_image.width();
    const double height = m_image.height();
    // The difference is negative here, so the offset shrinks: from zoom 1.2 back to 1, a width of
    // 1000 moves it by -100.
    const int x = m_scrollX + toInt(0.5 * (width * z / ZoomStep - width * z));
    const int y = m_scrollY + toInt(0.5 * (height * z / ZoomStep - height * z));
    m_zoom = z / ZoomStep;
    setScrollPosition(x, y);
    return true;
}

bool ViewGeometry::wheelZoom(int delta, const QPoint &client)
{
    const double z = m_zoom;
    double newZoom = z;
    // A delta of 0 matches neither branch and returns false, like a zoom at its limit.
    if (delta > 0 && !(z > MaxZoomToZoomIn))
        newZoom = z * ZoomStep;
    else if (delta < 0 && !(z < MinZoomToWheelOut))
        newZoom = z / ZoomStep;
    else
        return false;
    // At zoom 1 and scroll 0, client x 300 is image x 300. At zoom 1.2 that pixel lies at 360, so
    // the offset becomes 60. Near the image's edges setScrollPosition may still shift the point.
    const int imageX = toInt((m_scrollX + client.x()) / z);
    const int imageY = toInt((m_scrollY + client.y()) / z);
    m_zoom = newZoom;
    setScrollPosition(toInt(imageX * newZoom - client.x()), toInt(imageY * newZoom - client.y()));
    return true;
}

bool ViewGeometry::zoomToFit()
{
    if (m_client.isEmpty() || m_image.isEmpty())
        return false;
    // The smaller ratio wins so that both sides fit: 1600 x 800 in 800 x 600 gives min(0.5, 0.75)
    // = 0.5.
    m_zoom = std::min(double(m_client.width()) / m_image.width(),
                      double(m_client.height()) / m_image.height());
    setScrollPosition(0, 0);
    return true;
}

void ViewGeometry::restore()
{
    m_zoom = 1.0;
    setScrollPosition(0, 0);
}

QPoint ViewGeometry::clientToImageAt(const QPoint &client, int originX, int originY, double zoom)
{
    return QPoint(originX + toInt(client.x() / zoom), originY + toInt(client.y() / zoom));
}

QPoint ViewGeometry::imageToClientAt(const QPoint &image, int originX, int originY, double zoom)
{
    // The subtraction is done in double because the difference of two far-apart ints could
    // overflow.
    return QPoint(toInt((double(image.x()) - originX) * zoom), toInt((double(image.y()) - originY) * zoom));
}

QPoint ViewGeometry::clientToImage(const QPoint &client) const
{
    const QPoint origin = scrollOrigin();
    return clientToImageAt(client, origin.x(), origin.y(), m_zoom);
}

QPoint ViewGeometry::imageToClient(const QPoint &image) const
{
    const QPoint origin = scrollOrigin();
    return imageToClientAt(image, origin.x(), origin.y(), m_zoom);
}

QRect ViewGeometry::clientRectToImage(const QRect &client) const
{
    const QRect bounds(QPoint(0, 0), m_image);
    if (client.isEmpty() || bounds.isEmpty())
        return {};
    const QPoint origin = scrollOrigin();
    // In doubles: a rectangle "covering everything" must not overflow on its way.
    const double firstX = origin.x() + client.left() / m_zoom;
    const double firstY = origin.y() + client.top() / m_zoom;
    const double lastX = origin.x() + (double(client.left()) + client.width()) / m_zoom;
    const double lastY = origin.y() + (double(client.top()) + client.height()) / m_zoom;
    // One pixel more on every side: truncation may have cut a partly covered pixel.
    const auto clampTo = [](double value, int limit) { return int(std::clamp(value, 0.0, double(limit))); };
    // With origin 10, zoom 2, left 5 and width 10 the edges are 12.5 and 17.5, giving pixels 11 up
    // to but not including 19. A rectangle wholly beside the image clamps both edges to the same
    // value and comes out empty.
    const int x0 = clampTo(std::floor(firstX) - 1.0, bounds.width());
    const int y0 = clampTo(std::floor(firstY) - 1.0, bounds.height());
    const int x1 = clampTo(std::ceil(lastX) + 1.0, bounds.width());
    const int y1 = clampTo(std::ceil(lastY) + 1.0, bounds.height());
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRect ViewGeometry::imageRectToClient(const QRect &image) const
{
    const QPoint first = imageToClient(image.topLeft());
    // Built from x + width because QRect::right() is one less, which would lose the last pixel's
    // zoomed width.
    const QPoint last = imageToClient(QPoint(image.x() + image.width(), image.y() + image.height()));
    return QRect(first, last).normalized().adjusted(-1, -1, 1, 1);
}

QPoint ViewGeometry::clampToImage(const QPoint &client) const
{
    const QPoint origin = scrollOrigin();
    // With a width of 100, origin 20 and zoom 2 the limit is 160. That is the outer edge, which
    // clientToImage turns into 100, one past the last column.
    const double right = (m_image.width() - origin.x()) * m_zoom;
    const double bottom = (m_image.height() - origin.y()) * m_zoom;
    return QPoint(toInt(std::min(right, double(std::max(0, client.x())))),
                  toInt(std::min(bottom, double(std::max(0, client.y())))));
}

QRectF ViewGeometry::imageRectInClient(const QSize &image) const
{
    const QPoint origin = scrollOrigin();
    return QRectF(QPointF(-origin.x() * m_zoom, -origin.y() * m_zoom),
                  QPointF((image.width() - origin.x()) * m_zoom, (image.height() - origin.y()) * m_zoom));
}

int ViewGeometry::magnifierSide(double factor)
{
    // Written as a negation so that NaN also gets the factor 2, hence a side of 100.
    if (!(factor > 0.0))
        factor = 2.0;
    return toInt(200.0 / factor);
}

QRect ViewGeometry::magnifierSource(const QPoint &cursor, double factor)
{
    // At the left or top edge the square is moved, not cut: with side 100 and the cursor at x = 30
    // it starts at 0 and is no longer centred.
    const int side = magnifierSide(factor);
    const int half = toInt(side * 0.5);
    return QRect(std::max(0, cursor.x() - half), std::max(0, cursor.y() - half), side, side);
}

QRect ViewGeometry::magnifierTarget(const QPoint &cursor)
{
    return QRect(std::max(0, cursor.x() - 200), std::max(0, cursor.y() - 200), 400, 400);
}

double ViewGeometry::magnifierFactorAfterWheel(double factor, int delta)
{
    if (delta < 0)
        return std::max(factor / ZoomStep, MinMagnifierFactor);
    return std::min(factor * ZoomStep, MaxMagnifierFactor);
}

QRect ViewGeometry::letterbox(const QSize &client, const QSize &image)
{
    if (client.isEmpty() || image.isEmpty())
        return QRect(QPoint(0, 0), client);
    const double clientRatio = double(client.width()) / client.height();
    const double imageRatio = double(image.width()) / image.height();
    int width = client.width();
    int height = client.height();
    // The side with room to spare is shortened: a square image in 800 x 400 has ratios 2 and 1, so
    // the width becomes 400, placed at x = 200.
    if (clientRatio < imageRatio)
        height = toInt(client.height() * clientRatio / imageRatio);
    else if (clientRatio > imageRatio)
        width = toInt(client.width() * imageRatio / clientRatio);
    return QRect((client.width() - width) / 2, (client.height() - height) / 2, width, height);
}

QPoint ViewGeometry::previewPosition(const QRect &dialog, const QSize &window, int offsetX, int offsetY)
{
    // With offset 10 and a window 300 wide, a dialog at 500 gives x = 189. One at 200 gives -111,
    // so the window goes to the right side.
    int x = dialog.left() - offsetX - window.width() - 1;
    if (x <= 0)
        x = dialog.x() + dialog.width() + offsetX - 1;
    return QPoint(x, dialog.top() + offsetY);
}

QRect ViewGeometry::printBand(const QSize &extent, int band, int *top)
{
    const int height = extent.height();
    // Integer division leaves a remainder that the footer absorbs: for a height of 310, b is 10,
    // the body ends at 280 and the footer gets 30 rows.
    const int b = height / 29;
    int bandTop = 0;
    int bandHeight = 0;
    switch (band) {
    case 1:
        bandHeight = 2 * b;
        break;
    case 2:
        bandTop = 2 * b;
        bandHeight = 26 * b;
        break;
    case 3:
        bandTop = 28 * b;
        bandHeight = height - 28 * b;
        break;
    default:
        // Returns before top is written, so the caller's value stays as it was.
        return {};
    }
    if (top)
        *top = bandTop;
    return QRect(0, 0, extent.width(), bandHeight);
}

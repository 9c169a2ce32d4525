/*
 * Maps annotation geometry from image to client pixels, finds the selection handle under a point
 * and supplies the shared drawing steps. Handle drawing and hit testing both read the virtual
 * GetAdornerPoints, so a kind that returns its points gets both, and a handle's index is its place
 * in that list. Smoothed drawing runs the kind's own Draw under antialiasing hints, and burn-in
 * runs it unscrolled at zoom 1 over the image's pixels.
 */
#include "libs/imaging/Annotation.h"

#include "libs/imaging/ImageInfo.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <cmath>

namespace {

// Half the side of a selection handle, and how near a point must come to grab one, client pixels.
constexpr double kHandleHalf = 3.5;
constexpr double kHandleReach = 5.0;

int toClient(double value)
{
    return int(std::lround(value));
}

void drawHandles(const CAnnotation &annotation, QPainter &painter, int scrollX, int scrollY, double zoom, bool smooth)
{
    // Written as a negation so that NaN, like zero and negative zooms, falls back to 1.
    if (!(zoom > 0.0))
        zoom = 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::white);
    for (const QPointF &point : annotation.GetAdornerPoints()) {
        const QPointF centre((point.x() - scrollX) * zoom, (point.y() - scrollY) * zoom);
        painter.drawRect(QRectF(centre.x() - kHandleHalf, centre.y() - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf));
    }
    painter.restore();
}

} // namespace

QPoint CAnnotation::ConvertToDisplay(const QPointF &image, int scrollX, int scrollY, double zoom)
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    return QPoint(toClient((image.x() - scrollX) * zoom), toClient((image.y() - scrollY) * zoom));
}

QRect CAnnotation::ConvertToDisplay(const QRectF &image, int scrollX, int scrollY, double zoom)
{
    // QRect counts both corners as inside, so a 10 by 10 image rectangle at zoom 1 becomes 11 by
    // 11 client pixels.
    return QRect(ConvertToDisplay(image.topLeft(), scrollX, scrollY, zoom),
                 ConvertToDisplay(image.bottomRight(), scrollX, scrollY, zoom));
}

int CAnnotation::GetAdorner(const QPointF &image, double zoom) const
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    // Dividing by the zoom keeps the grab distance constant on screen: 5 client pixels are 2.5
    // image pixels at zoom 2 and 10 at zoom 0.5.
    const double reach = kHandleReach / zoom;
    const std::vector<QPointF> handles = GetAdornerPoints();
    // The last handle wins where two lie on each other (a line's end is dragged away from its start).
    for (int i = int(handles.size()) - 1; i >= 0; --i) {
        if (std::abs(handles[i].x() - image.x()) <= reach && std::abs(handles[i].y() - image.y()) <= reach)
            return i;
    }
    return -1;
}

int CAnnotation::GetAdornerCursor(int adorner) const
{
    return adorner >= 0 ? int(Qt::CrossCursor) : int(Qt::SizeAllCursor);
}

bool CAnnotation::TestAdorner(const CAnnotation &annotation, const QPoint &image, double zoom)
{
    return annotation.GetAdorner(QPointF(image), zoom) >= 0;
}

void CAnnotation::DrawDD(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Draw(painter, scrollX, scrollY, zoom);
    painter.restore();
}

void CAnnotation::DrawAdorner(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    drawHandles(*this, painter, scrollX, scrollY, zoom, false);
}

void CAnnotation::DrawAdornerDD(QPainter &painter, int scrollX, int scrollY, double zoom) const
{
    drawHandles(*this, painter, scrollX, scrollY, zoom, true);
}

void CAnnotation::DrawAnnotationsToImage(CImageInfo &image)
{
    if (image.IsEmpty() || image.GetAnnotationCount() == 0)
        return;
    cv::Mat &pixels = image.mat();
    // The canvas wraps the matrix's memory without copying, so painting lands in the image itself.
    // This relies on 8-bit, three-channel BGR pixels; step accounts for padded rows.
    QImage canvas(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    for (const auto &annotation : image.GetAnnotations())
        annotation->Draw(painter, 0, 0, 1.0);
}

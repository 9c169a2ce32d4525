/*
 * Holds a region of an image as a type, a rectangle and, for a freehand outline, its points, and
 * derives the area, the hit test, the mask and the drawing from them. The mouse methods work in
 * sequence: a press saves the current region and starts an outline, moves extend it, and the
 * release keeps it or puts the saved region back. Positions are stored in image pixels, so client
 * positions are converted by toImage on the way in and by DoPaint on the way out.
 */
#include "libs/measures/MeasurementROI.h"

#include "libs/measures/MeasureGeometry.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/MeasurementColorAndStyleSettings.h"
#include "libs/util/Units.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

std::vector<cv::Point> toContour(const std::vector<QPoint> &points)
{
    std::vector<cv::Point> contour;
    contour.reserve(points.size());
    for (const QPoint &point : points)
        contour.emplace_back(point.x(), point.y());
    return contour;
}

// Pixels enclosed by the outline, each counted once where it crosses itself.
double polygonArea(const std::vector<QPoint> &points)
{
    return measuregeometry::enclosedArea(std::vector<QPointF>(points.begin(), points.end()));
}

// Points with x from 3 to 7 give a width of 5, since both end columns count. An empty list gives a
// null rectangle, which contains no point.
QRect boundingRect(const std::vector<QPoint> &points)
{
    if (points.empty())
        return {};
    int left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPoint &point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // The outline's last column and row lie inside.
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

CMeasurementROI::CMeasurementROI(const CImageInfo *image)
{
    if (image)
        ResetROI(*image);
}

bool CMeasurementROI::SetROIType(int type)
{
    if (type < WholeImage || type > Freehand)
        return false;
    m_type = type;
    return true;
}

// The larger coordinates are the first column and row outside, so nothing is added to the
// differences: corners (10, 20) and (4, 25) give left 4, top 20, width 6 and height 5.
void CMeasurementROI::SetROILimits(const QPoint &first, const QPoint &second)
{
    const int left = std::min(first.x(), second.x());
    const int top = std::min(first.y(), second.y());
    m_rect = QRect(left, top, std::abs(second.x() - first.x()), std::abs(second.y() - first.y()));
}

void CMeasurementROI::SetROIRect(const QRect &rect)
{
    m_type = Rectangle;
    m_rect = rect.normalized();
    m_points.clear();
}

double CMeasurementROI::GetROIArea() const
{
    if (m_type == Freehand)
        return polygonArea(m_points);
    // Both factors are made double before the product, which could overflow an int for a large
    // image.
    return double(m_rect.width()) * double(m_rect.height());
}

int CMeasurementROI::GetROIPoints(std::vector<QPoint> &points) const
{
    points = m_type == Freehand ? m_points : std::vector<QPoint>();
    return int(points.size());
}

// The rectangle test comes first because it is cheap; only a point within the outline's bounds
// pays for the polygon test.
bool CMeasurementROI::IsInROI(int x, int y) const
{
    if (!m_rect.contains(x, y))
        return false;
    if (m_type != Freehand)
        return true;
    // Without the distance, the test gives 1 inside, 0 on the edge and -1 outside, so a pixel on
    // the outline itself counts as inside.
    return cv::pointPolygonTest(toContour(m_points), cv::Point2f(float(x), float(y)), false) >= 0;
}

bool CMeasurementROI::SetCalibratedROISize(double width, double height, const QString &unit)
{
    // Written as a negated comparison so that NaN, for which every ordering comparison is false,
    // is refused too.
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    m_calibratedWidth = width;
    m_calibratedHeight = height;
    m_calibratedUnit = unit;
    return true;
}

bool CMeasurementROI::ComputeCenterROIRect(const CImageInfo &image)
{
    if (image.IsEmpty() || !(m_calibratedWidth > 0.0) || !(m_calibratedHeight > 0.0))
        return false;
    // Lengths in the image's unit (unchanged when either unit is unknown, e.g. "pixels"), then pixels
    // of the image's calibration; the image library refuses pixel sizes of zero or less.
    const int from = Units::GetUnitType(m_calibratedUnit);
    const int to = Units::GetUnitType(image.GetUnit());
    const double unitsPerPixelX = image.GetPixelWidth() / image.GetScaleFactor();
    const double unitsPerPixelY = image.GetPixelHeight() / image.GetScaleFactor();
    const double pixelsX = Units::ConvertValue(m_calibratedWidth, from, to, 1) / unitsPerPixelX;
    const double pixelsY = Units::ConvertValue(m_calibratedHeight, from, to, 1) / unitsPerPixelY;
    // A size below half a pixel becomes 1 and one larger than the image becomes the image's. The
    // long casts are there because lround gives a long and std::clamp needs one type for its
    // arguments.
    const int width = int(std::clamp(std::lround(pixelsX), 1L, long(image.GetWidth())));
    const int height = int(std::clamp(std::lround(pixelsY), 1L, long(image.GetHeight())));
    // A width of 500 in an image 1000 pixels wide starts at column 250; an odd remainder puts the
    // extra column on the right.
    m_rect = QRect((image.GetWidth() - width) / 2, (image.GetHeight() - height) / 2, width, height);
    m_points.clear();
    return true;
}

void CMeasurementROI::ResetROI(const CImageInfo &image)
{
    m_type = WholeImage;
    m_rect = QRect(0, 0, image.GetWidth(), image.GetHeight());
    m_points.clear();
    m_drawing = false;
}

// Builds a map of the image's size with 255 inside the region, then blackens the pixels where the
// map is still 0. For the whole image it returns early, without touching the pixels or the change
// mark.
bool CMeasurementROI::MaskWithROI(CImageInfo &image) const
{
    if (image.IsEmpty())
        return false;
    if (m_type == WholeImage)
        return true;
    cv::Mat &pixels = image.mat();
    cv::Mat inside(pixels.size(), CV_8U, cv::Scalar(0));
    if (m_type == Freehand && m_points.size() >= 3) {
        const std::vector<std::vector<cv::Point>> contours{toContour(m_points)};
        cv::fillPoly(inside, contours, cv::Scalar(255));
    } else {
        // A cv::Mat refuses a rectangle that reaches outside it, so the region is clipped first.
        // When nothing is left the map stays 0 and the whole image is blackened.
        const QRect area = m_rect.intersected(QRect(0, 0, pixels.cols, pixels.rows));
        if (!area.isEmpty())
            inside(cv::Rect(area.x(), area.y(), area.width(), area.height())).setTo(255);
    }
    pixels.setTo(cv::Scalar::all(0), inside == 0);
    image.UpdateLastChanged();
    return true;
}

// The division is cut to whole pixels: client x 25 at zoom 2 with origin 100 gives 112. A zoom of
// zero or less, or NaN, is taken as 1, which avoids a division by zero.
QPoint CMeasurementROI::toImage(const QPoint &client, double zoom, int originX, int originY)
{
    if (!(zoom > 0.0))
        zoom = 1.0;
    return QPoint(originX + int(client.x() / zoom), originY + int(client.y() / zoom));
}

// When zoomed in, several mouse positions fall on the same image pixel; skipping a repeat of the
// last point keeps such moves from adding edges without length.
void CMeasurementROI::addPoint(const QPoint &point)
{
    if (m_points.empty() || m_points.back() != point)
        m_points.push_back(point);
}

int CMeasurementROI::DoLButtonDown(unsigned, const QPoint &client, double zoom, int originX,
                                   int originY, int)
{
    // A second press while an outline is still open must not save again, or the unfinished outline
    // would replace the region to go back to.
    if (!m_drawing) {
        m_typeBefore = m_type;
        m_rectBefore = m_rect;
        m_pointsBefore = m_points;
    }
    m_type = Freehand;
    m_drawing = true;
    m_points.clear();
    addPoint(toImage(client, zoom, originX, originY));
    m_rect = boundingRect(m_points);
    return 1;
}

int CMeasurementROI::DoMouseMove(unsigned, const QPoint &client, double zoom, int originX,
                                 int originY)
{
    if (!m_drawing)
        return 0;
    addPoint(toImage(client, zoom, originX, originY));
    m_rect = boundingRect(m_points);
    return 1;
}

// Gives 1 only when the outline becomes the region; 0 means either that no outline was open or
// that it was refused.
int CMeasurementROI::DoLButtonUp(unsigned, const QPoint &client, double zoom, int originX,
                                 int originY)
{
    if (!m_drawing)
        return 0;
    addPoint(toImage(client, zoom, originX, originY));
    m_drawing = false;
    // Three points can still lie on one line, so the enclosed area is checked as well as their
    // number.
    if (m_points.size() < 3 || polygonArea(m_points) <= 0.0) {
        m_type = m_typeBefore;
        m_rect = m_rectBefore;
        m_points = m_pointsBefore;
        return 0;
    }
    m_rect = boundingRect(m_points);
    return 1;
}

void CMeasurementROI::DoPaint(QPainter &painter, const CMeasurementColorAndStyleSettings &settings,
                              int originX, int originY, double zoom) const
{
    const auto toClient = [&](int x, int y) {
        return QPoint(int((x - originX) * zoom), int((y - originY) * zoom));
    };
    const COLORREF colour = settings.m_MainColor;
    QPen pen(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    pen.setStyle(Qt::DashLine);
    pen.setCosmetic(true);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (m_type == Freehand) {
        QPolygon outline;
        for (const QPoint &point : m_points)
            outline << toClient(point.x(), point.y());
        // While the mouse is down the outline stays open; the closing edge appears only after the
        // release.
        if (m_drawing)
            painter.drawPolyline(outline);
        else
            painter.drawPolygon(outline);
    } else {
        const QPoint topLeft = toClient(m_rect.left(), m_rect.top());
        // The far corner is taken from x + width because QRect::right() is the last column inside,
        // and 1 is taken off because a QRect made from two corners includes both. Left 10 and
        // width 5 at zoom 2 give corners 20 and 29, ten client pixels.
        const QPoint bottomRight = toClient(m_rect.x() + m_rect.width(), m_rect.y() + m_rect.height());
        painter.drawRect(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
    painter.restore();
}

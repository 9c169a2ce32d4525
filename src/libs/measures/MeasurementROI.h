#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class CImageInfo;
class CMeasurementColorAndStyleSettings;
class QPainter;

// The region of interest of an image: the whole image, a rectangle or a freehand outline, in image
// pixels. It limits bitplane operations, thresholds and measurements to part of the image, and the
// crop tool uses one as its frame.
//
// Rectangles are given as QRect(left, top, right - left, bottom - top): right and bottom are the
// first column and row outside (the system's left/top/right/bottom form). The area is in pixels.
class CMeasurementROI
{
public:
    enum Type { WholeImage = 0, Rectangle = 1, Freehand = 2 };

    // A region covering the whole image (none without an image).
    explicit CMeasurementROI(const CImageInfo *image = nullptr);

    int GetROIType() const { return m_type; }
    // Types other than the three are refused (false).
    bool SetROIType(int type);

    // The rectangle spanned by two corners, the second one following the mouse; the corners need not
    // be ordered. The type is not changed.
    void SetROILimits(const QPoint &first, const QPoint &second);
    // The bounding rectangle (for a freehand outline, of its points).
    QRect GetROIRect() const { return m_rect; }
    // A rectangle region; the rectangle is normalised.
    void SetROIRect(const QRect &rect);
    // Pixels inside the region: the rectangle's, or the outline's enclosed area.
    double GetROIArea() const;
    // The outline's points (image pixels) of a freehand region, else none; gives their number.
    int GetROIPoints(std::vector<QPoint> &points) const;
    bool IsInROI(int x, int y) const;

    // The calibrated size of a fixed-size rectangle; sizes of zero or less (or not finite) are
    // refused (false) and change nothing.
    bool SetCalibratedROISize(double width, double height, const QString &unit);
    double GetCalibratedWidth() const { return m_calibratedWidth; }
    double GetCalibratedHeight() const { return m_calibratedHeight; }
    QString GetCalibratedUnit() const { return m_calibratedUnit; }
    // A rectangle of the calibrated size, converted to pixels with the image's calibration, centred
    // on the image and kept inside it (at least one pixel each way). False for an empty image.
    bool ComputeCenterROIRect(const CImageInfo &image);
    // The whole image.
    void ResetROI(const CImageInfo &image);
    // Blackens every pixel of the image outside the region. False for an empty image.
    bool MaskWithROI(CImageInfo &image) const;

    // Drawing a freehand outline with the mouse: client points, converted with the view's zoom and
    // scroll origin (image pixels). The press starts a new outline, moves add points, the release
    // closes it and makes it the region. An outline without area is refused: the region is then
    // what it was before the press.
    int DoLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY,
                      int subMode);
    int DoMouseMove(unsigned flags, const QPoint &client, double zoom, int originX, int originY);
    int DoLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY);
    bool IsDrawing() const { return m_drawing; }

    // Draws the region's outline over the image, in client pixels.
    void DoPaint(QPainter &painter, const CMeasurementColorAndStyleSettings &settings, int originX,
                 int originY, double zoom) const;

private:
    static QPoint toImage(const QPoint &client, double zoom, int originX, int originY);
    void addPoint(const QPoint &point);

    int m_type = WholeImage;
    QRect m_rect;
    std::vector<QPoint> m_points;
    bool m_drawing = false;

    // The region as it was when a freehand outline was started.
    int m_typeBefore = WholeImage;
    QRect m_rectBefore;
    std::vector<QPoint> m_pointsBefore;

    double m_calibratedWidth = 0.0;
    double m_calibratedHeight = 0.0;
    QString m_calibratedUnit;
};

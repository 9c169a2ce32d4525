#pragma once

#include "libs/measures/MeasureGeometry.h"
#include "libs/measures/OutlineMeasures.h"

#include <optional>

// Radius of a circle or an arc: drag along it; the circle that fits the path best gives the radius.
class CCircleMeasure : public CCurveMeasure
{
    LUMAXIS_SERIAL(CCircleMeasure)
public:
    CCircleMeasure();
    CCircleMeasure(const CImageInfo *image, COLORREF color);

    // The fitted circle in calibrated units; nothing while the path has no curvature.
    std::optional<measuregeometry::Circle> GetCircle() const;

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 5; }

protected:
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    QPointF GetAnchorPoint() const override;
};

// Radius of a circle through three clicked points of its edge. It is ready with the third point and
// closed when that point's button is released.
class CCircle2Measure : public CMeasure
{
    LUMAXIS_SERIAL(CCircle2Measure)
public:
    CCircle2Measure();
    CCircle2Measure(const CImageInfo *image, COLORREF color);

    bool IsClosed() const { return m_bClosed; }
    const std::vector<QPoint> &GetPoints() const { return m_points; }
    std::optional<measuregeometry::Circle> GetCircle() const;

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 20; }
    void Clear() override;
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void serialize(platform::Archive &archive) override;

protected:
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    bool HasTextBox() const override;

private:
    std::vector<QPoint> m_points; // at most three
    bool m_bClosed = false;
    QPoint m_hover;
    bool m_bHover = false;
};

// Paints a circle given in calibrated units over an image whose pixels may not be square.
void paintCalibratedCircle(QPainter &painter, const MeasurePaintContext &context,
                           const measuregeometry::Circle &circle, double pixelWidth, double pixelHeight);

#pragma once

#include "libs/measures/MeasureGeometry.h"
#include "libs/measures/Measure.h"

#include <QPointer>

// Grain size by the intercept method (ASTM E112): test lines or a test circle are laid over the
// image and the grain boundaries they cross are clicked. The mean lineal intercept is the test length
// over the intercepts; G follows from it in millimetres, so the image must be calibrated in a length
// unit.
class CInterceptMeasure : public CMeasure
{
public:
    const std::vector<QPoint> &GetIntercepts() const { return m_intercepts; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void Clear() override;
    void serialize(platform::Archive &archive) override;

protected:
    CInterceptMeasure() = default;
    CInterceptMeasure(const CImageInfo *image, COLORREF color);

    // Test length in the calibrated unit.
    virtual double TestLength() const = 0;
    int GetValueDimension(int type) const override;
    void PaintIntercepts(QPainter &painter, const MeasurePaintContext &context) const;

    std::vector<QPoint> m_intercepts;
};

// Line intercepts: a drag draws a test line, a click marks an intercept on the nearest line. The
// right button ends the line; pressed again straight away it finishes the measurement.
class CASTMMeasure : public CInterceptMeasure
{
    LUMAXIS_SERIAL(CASTMMeasure)
public:
    CASTMMeasure();
    CASTMMeasure(const CImageInfo *image, COLORREF color);

    // Test lines as pairs of end points.
    const std::vector<QPoint> &GetLines() const { return m_lines; }

    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 9; }
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void Clear() override;
    void serialize(platform::Archive &archive) override;

protected:
    double TestLength() const override;
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
    int OnRightPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    bool HasTextBox() const override;

private:
    std::vector<QPoint> m_lines; // two points a line
    bool m_bPressed = false;
    bool m_bDrawingLine = false;
    QPoint m_pressPoint;
    QPoint m_dragPoint;
    bool m_bAwaitingFinish = false; // the right button ended a line; pressed again it finishes
};

// Circle intercepts (Snyder-Graff): the first click places a test circle of the given radius, each
// further click marks an intercept on it; the right button finishes.
class CSnyderGraffMeasure : public CInterceptMeasure
{
    LUMAXIS_SERIAL(CSnyderGraffMeasure)
public:
    CSnyderGraffMeasure();
    // The radius is given in `radiusUnit` ("um" and the other length units) and converted to the
    // image's unit.
    CSnyderGraffMeasure(const CImageInfo *image, COLORREF color, QWidget *view, double radius,
                        const QString &radiusUnit);

    bool HasCircle() const { return m_bCirclePlaced; }
    QPoint GetCircleCenter() const { return m_center; }
    // The test circle's radius in the image's calibrated unit.
    double GetCalibratedRadius() const { return m_radius; }

    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 10; }
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void Clear() override;
    void serialize(platform::Archive &archive) override;

protected:
    double TestLength() const override;
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnRightPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    bool HasTextBox() const override;
    void CopyTransientTo(CMeasure &copy) const override;

private:
    QPointer<QWidget> m_view;
    double m_radius = 0.0; // calibrated unit
    bool m_bCirclePlaced = false;
    QPoint m_center;
};

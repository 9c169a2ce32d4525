#pragma once

#include "libs/measures/Measure.h"

// Measurements of a path of points. The freehand kinds collect the path while the button is held
// (press, drag, release); the polygon takes one corner per click and is closed by the right button.
class CPathMeasure : public CMeasure
{
public:
    const std::vector<QPoint> &GetPoints() const { return m_points; }

    void Clear() override;
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void serialize(platform::Archive &archive) override;

protected:
    CPathMeasure(bool closed);
    CPathMeasure(bool closed, const CImageInfo *image, COLORREF color);

    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    bool HasTextBox() const override;

    double PathLength() const { return CalibratedPolylineLength(m_points, m_bClosed); }
    double EnclosedArea() const { return CalibratedPolygonArea(m_points); }
    // Area or perimeter of the closed outline (the kinds that close their path); NaN below three
    // points and for other value types.
    double OutlineValue(int type) const;

    std::vector<QPoint> m_points;
    bool m_bDrawing = false; // the button is held
    bool m_bClosed;

private:
    virtual int MinimumPoints() const { return 2; }
};

// Length of a freehand curve.
class CCurveMeasure : public CPathMeasure
{
    LUMAXIS_SERIAL(CCurveMeasure)
public:
    CCurveMeasure();
    CCurveMeasure(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 3; }

protected:
    CCurveMeasure(bool closed, const CImageInfo *image, COLORREF color);
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
};

// Area and perimeter of a freehand outline, closed from its last point to its first.
class CAreaMeasure : public CCurveMeasure
{
    LUMAXIS_SERIAL(CAreaMeasure)
public:
    CAreaMeasure();
    CAreaMeasure(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 4; }

private:
    int MinimumPoints() const override { return 3; }
};

// Area and perimeter of a polygon: a click adds a corner, the right button closes it.
class CPolygonMeasure : public CPathMeasure
{
    LUMAXIS_SERIAL(CPolygonMeasure)
public:
    CPolygonMeasure();
    CPolygonMeasure(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 19; }
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;

protected:
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRightPress(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;

private:
    int MinimumPoints() const override { return 3; }

    QPoint m_hover; // where the next corner would go
    bool m_bHover = false;
};

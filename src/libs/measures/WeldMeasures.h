#pragma once

#include "libs/measures/OutlineMeasures.h"

// Weld S value (penetration): a line dragged along the plate surface, then a click at the deepest
// point of the weld; S is that point's distance from the line.
class CMeasureWeldS : public CMeasure
{
    LUMAXIS_SERIAL(CMeasureWeldS)
public:
    CMeasureWeldS();
    CMeasureWeldS(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 14; }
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
    enum Phase { Empty = 0, Surface = 1, SurfacePlaced = 2, Placed = 3 };
    QPoint m_surface[2];
    QPoint m_root;
    int m_nPhase = Empty;
};

// Weld a value (throat) of a fillet weld: a line along each material's edge, then a click on the weld
// face; a is the distance from the root, where the two edges meet, to that point.
class CMeasureWeldA : public CMeasure
{
    LUMAXIS_SERIAL(CMeasureWeldA)
public:
    CMeasureWeldA();
    CMeasureWeldA(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 15; }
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
    enum Phase { Empty = 0, FirstEdge = 1, FirstPlaced = 2, SecondEdge = 3, SecondPlaced = 4, Placed = 5 };
    QPoint m_edges[4];
    QPoint m_face;
    int m_nPhase = Empty;
};

// The whole weld: a polygon along the weld's edges, closed by the right button. Besides its area and
// perimeter it gives the weld's width along its first edge and its depth across that edge.
class CMeasureWeldComplete : public CPolygonMeasure
{
    LUMAXIS_SERIAL(CMeasureWeldComplete)
public:
    CMeasureWeldComplete();
    CMeasureWeldComplete(const CImageInfo *image, COLORREF color);

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 16; }
};

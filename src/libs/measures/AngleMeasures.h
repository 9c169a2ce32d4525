#pragma once

#include "libs/measures/Measure.h"

// An angle at a vertex: press at the vertex and drag the first arm; after the release the second arm
// follows the mouse until a click places it.
class CAngleMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CAngleMeasure)
public:
    CAngleMeasure();
    CAngleMeasure(const CImageInfo *image, COLORREF color);

    QPoint GetVertex() const { return m_vertex; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 6; }
    void Clear() override;
    int UndoLastAction(double zoom, int scrollX, int scrollY) override;
    void serialize(platform::Archive &archive) override;

protected:
    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    QPointF GetAnchorPoint() const override { return m_vertex; }
    bool HasTextBox() const override;

private:
    enum Phase { Empty = 0, FirstArm = 1, SecondArmFree = 2, SecondArm = 3, Placed = 4 };
    QPoint m_vertex;
    QPoint m_first;
    QPoint m_second;
    int m_nPhase = Empty;
};

// The angle between two lines, each dragged on its own, and its adjacent angle (180° less).
class CAngleMeasureTwoLines : public CMeasure
{
    LUMAXIS_SERIAL(CAngleMeasureTwoLines)
public:
    CAngleMeasureTwoLines();
    CAngleMeasureTwoLines(const CImageInfo *image, COLORREF color);

    // Both lines are drawn, so the next click starts another measurement.
    int CanCreateNewMeasure() const { return m_nPhase == Placed ? 1 : 0; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 21; }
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
    enum Phase { Empty = 0, FirstLine = 1, FirstPlaced = 2, SecondLine = 3, Placed = 4 };
    QPoint m_line[4]; // first line's ends, second line's ends
    int m_nPhase = Empty;
};

#pragma once

#include "libs/measures/Measure.h"

#include <QPointer>

// Point-to-point distance: press at one end, drag, release at the other. Drawn with end bars.
class CDistanceMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CDistanceMeasure)
public:
    CDistanceMeasure();
    CDistanceMeasure(const CImageInfo *image, COLORREF color, int endBarLength);

    QPoint GetStart() const { return m_start; }
    QPoint GetEnd() const { return m_end; }
    int GetEndBarLength() const { return m_nEndBarLength; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 1; }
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
    enum Phase { Empty = 0, Dragging = 1, Placed = 2 };
    QPoint m_start;
    QPoint m_end;
    int m_nPhase = Empty;
    int m_nEndBarLength = 10;
};

// Distance between two parallel lines: drag the first line, then click where its parallel lies.
// The measurement is complete once the parallel is placed.
class CRotatingParallelDistanceMeasure : public CMeasure
{
    LUMAXIS_SERIAL(CRotatingParallelDistanceMeasure)
public:
    CRotatingParallelDistanceMeasure();
    CRotatingParallelDistanceMeasure(const CImageInfo *image, COLORREF color);

    // Both lines are placed.
    bool IsMeasurementComplete() const { return m_nPhase == Complete; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 2; }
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
    enum Phase { Empty = 0, DraggingLine = 1, LinePlaced = 2, PlacingParallel = 3, Complete = 4 };
    QPoint m_lineStart;
    QPoint m_lineEnd;
    QPoint m_parallelPoint;
    int m_nPhase = Empty;
};

// Distance across the image between two lines that span the image rectangle: vertical lines for the
// horizontal distance, horizontal lines for the vertical distance. The lines start at a third and
// two thirds of the rectangle; a press grabs the nearer line and a drag moves it.
class CParallelLinesAcrossImageMeasure : public CMeasure
{
public:
    QRect GetImageRect() const { return m_imageRect; }
    int GetFirstLine() const { return m_nFirst; }
    int GetSecondLine() const { return m_nSecond; }

    QList<int> GetValueTypes() const override;
    double GetValue(int type) const override;
    void serialize(platform::Archive &archive) override;

protected:
    CParallelLinesAcrossImageMeasure(bool horizontalDistance);
    CParallelLinesAcrossImageMeasure(bool horizontalDistance, const CImageInfo *image, COLORREF color,
                                     QWidget *view, const QRect &imageRect);

    int OnPress(const QPoint &point, unsigned flags) override;
    int OnMove(const QPoint &point, unsigned flags) override;
    int OnRelease(const QPoint &point, unsigned flags) override;
    void PaintFigure(QPainter &painter, const MeasurePaintContext &context) const override;
    std::vector<QPointF> GetFigurePoints() const override;
    void CopyTransientTo(CMeasure &copy) const override;

private:
    int coordinate(const QPoint &point) const { return m_bHorizontal ? point.x() : point.y(); }
    void placeLines();

    bool m_bHorizontal;
    QPointer<QWidget> m_view; // repainted while a line is dragged
    QRect m_imageRect;
    int m_nFirst = 0;
    int m_nSecond = 0;
    int m_nGrabbed = 0; // 0 none, 1 first, 2 second
};

class CHorisontalParallelDistanceMeasure : public CParallelLinesAcrossImageMeasure
{
    LUMAXIS_SERIAL(CHorisontalParallelDistanceMeasure)
public:
    CHorisontalParallelDistanceMeasure();
    CHorisontalParallelDistanceMeasure(const CImageInfo *image, COLORREF color, QWidget *view,
                                       const QRect &imageRect);
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 17; }
};

class CVerticalParallelDistanceMeasure : public CParallelLinesAcrossImageMeasure
{
    LUMAXIS_SERIAL(CVerticalParallelDistanceMeasure)
public:
    CVerticalParallelDistanceMeasure();
    CVerticalParallelDistanceMeasure(const CImageInfo *image, COLORREF color, QWidget *view,
                                     const QRect &imageRect);
    QString GetMeasureType() const override;
    int GetMeasureCode() const override { return 18; }
};

#pragma once

#include "libs/annotations/AnnoObject.h"

// A straight line between two image points in a colour and a thickness (image pixels). A new one
// starts where the mouse is pressed and ends where it is released.
class CAnnoLine : public CAnnoObject
{
    LUMAXIS_SERIAL(CAnnoLine)
public:
    // A line still to be drawn with the mouse, with the kind's default settings.
    CAnnoLine();
    // A line between two image points, with the kind's default settings.
    CAnnoLine(const QPointF &start, const QPointF &end);

    std::unique_ptr<CAnnotation> clone() const override;
    void serialize(platform::Archive &archive) override;

    void SaveProperties() const override;
    void LoadProperties() override;
    bool EditProperties(QWidget *parent) override;

    QRect GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const override;
    void Move(int dx, int dy) override;
    bool TestObject(const QPoint &image) const override;
    std::vector<QPointF> GetAdornerPoints() const override;
    void MoveAdorner(int adorner, const QPointF &image) override;
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override;

    QPointF GetStart() const { return m_start; }
    QPointF GetEnd() const { return m_end; }
    COLORREF GetColor() const { return m_color; }
    int GetThickness() const { return m_nThickness; }
    void SetColor(COLORREF color) { m_color = color; }
    void SetThickness(int thickness);

protected:
    int BeginCreation(const QPointF &image) override;
    // Where the kind keeps its defaults in the profile, and its name in the dialog's title.
    virtual QString ProfileSection() const;
    virtual QString KindName() const;
    // The line between two client points in the colour and thickness at the zoom.
    void drawShaft(QPainter &painter, const QPointF &from, const QPointF &to, double zoom) const;

    QPointF m_start;
    QPointF m_end;
    // Black: it stands out over the bright plane colours (red, green, yellow, ...) and a grey image,
    // where the red of bitplane 1 would hide a red line.
    COLORREF m_color = RGB(0, 0, 0);
    int m_nThickness = 2;
};

// A line with a filled head at its end; the head is `head size` image pixels long.
class CAnnoArrow : public CAnnoLine
{
    LUMAXIS_SERIAL(CAnnoArrow)
public:
    CAnnoArrow();
    CAnnoArrow(const QPointF &start, const QPointF &end);

    std::unique_ptr<CAnnotation> clone() const override;
    void serialize(platform::Archive &archive) override;

    void SaveProperties() const override;
    void LoadProperties() override;
    bool EditProperties(QWidget *parent) override;
    QRect GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const override;
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override;

    int GetHeadSize() const { return m_nHeadSize; }

protected:
    QString ProfileSection() const override;
    QString KindName() const override;

private:
    int m_nHeadSize = 15;
};

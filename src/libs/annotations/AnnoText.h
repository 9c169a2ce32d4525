#pragma once

#include "libs/annotations/AnnoObject.h"

#include <QRectF>

class QFont;

// A text written at an image point (its top-left corner) in a colour and a height of image pixels;
// several lines are allowed. A new one asks for its words once it is placed.
class CAnnoText : public CAnnoObject
{
    LUMAXIS_SERIAL(CAnnoText)
public:
    CAnnoText();
    CAnnoText(const QPointF &anchor, const QString &text);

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
    bool DoubleClickAfterCreation() const override { return true; }
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override;

    QPointF GetAnchor() const { return m_anchor; }
    QString GetText() const { return m_text; }
    COLORREF GetColor() const { return m_color; }
    int GetFontSize() const { return m_nFontSize; }
    void SetText(const QString &text);
    // The text's box in image pixels.
    QRectF GetImageBounds() const;

protected:
    int BeginCreation(const QPointF &image) override;

private:
    QFont font(double pixelSize) const;

    QPointF m_anchor;
    QString m_text;
    COLORREF m_color = RGB(255, 255, 0);
    int m_nFontSize = 24;
};

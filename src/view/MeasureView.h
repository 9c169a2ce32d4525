#pragma once

#include <QBrush>
#include <QPen>
#include <QWidget>

class QPainter;

// Lowest level of the image view: the widget the frame shows in its centre, with the black pen and
// brush of its drawing and the print bands of a page.
class CMeasureView : public QWidget
{
    Q_OBJECT
public:
    explicit CMeasureView(QWidget *parent = nullptr);
    ~CMeasureView() override;

    const QPen &GetPen() const { return m_pen; }
    const QBrush &GetBrush() const { return m_brush; }
    // Bits per pixel of the screen the view is on.
    int GetDisplayBitsPerPixel() const;
    // Prepares band 1 (header), 2 (body) or 3 (footer) of the painter's window: the painter's origin
    // moves to the band's top and the band's (0, 0, width, height) is given; any other band number
    // gives a null rectangle and changes nothing.
    static QRect SetupPrintBand(QPainter &painter, int band);
    // Repaints the results window at once when there is one; gives 1.
    virtual int RefreshResultsWindow();

private:
    QPen m_pen;
    QBrush m_brush;
};

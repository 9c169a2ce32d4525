#pragma once

#include "view/VideoMeasureView.h"

#include <functional>

class QFontMetrics;
class QPainter;

// The program's image view, the one view of the main frame: it paints the display copy (or the
// live frame) with the information text, the measurements, the region of interest and the crop
// frame, the paint tool's preview and the magnifying glass.
class CLumaxisView : public CVideoMeasureView
{
    Q_OBJECT
public:
    // What the live overlay is drawn with: the painter, the scroll origin, the zoom and the image's
    // width and height.
    using OverlayCallback = std::function<void(QPainter &, int, int, double, int, int)>;

    explicit CLumaxisView(QWidget *parent = nullptr);
    ~CLumaxisView() override;

    // Paints everything into the painter, in client pixels.
    virtual void OnDraw(QPainter &painter);
    // The grid and the annotations over a live frame (and over the frozen image).
    virtual void DrawLiveOverlay(QPainter &painter, int originX, int originY, double zoom, int imageWidth,
                                 int imageHeight);
    // Calls the callable with the arguments; an empty callable throws std::bad_function_call.
    virtual void InvokeOverlayCallback(QPainter &painter, int originX, int originY, double zoom, int imageWidth,
                                       int imageHeight, const OverlayCallback &callback);
    // The overlays as the GDI mode draws them: annotations with the selected one's handles, the
    // grid, measurements and the paint tool's preview.
    virtual void DrawOverlayGDI(QPainter &painter);
    // The view draws through QPainter onto itself; nothing to resize.
    virtual void ResizeRenderTarget(unsigned width, unsigned height);
    // The information text as it fits an area: too long lines end in an ellipsis, and so does the
    // last line that fits when the others do not.
    static QString TrimInformationText(const QString &text, const QFontMetrics &metrics, const QSize &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawImage(QPainter &painter, const QImage &image, const QRectF &target);
    void drawLiveFrame(QPainter &painter);
    void drawInformationText(QPainter &painter);
    void drawMagnifier(QPainter &painter, const QImage &scene);
};

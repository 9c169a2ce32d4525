#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Zoom and scroll of the image view and every conversion between client pixels and image pixels.
// Zoom is client pixels per image pixel; the scroll offsets are client pixels of the zoomed image,
// never negative; conversions truncate towards zero. No widget is needed: the view tells it its
// client size and the size of the image it shows.
class ViewGeometry
{
public:
    // The zoom steps of the commands, the wheel and the magnifier.
    static constexpr double ZoomStep = 1.2;
    static constexpr double MaxZoomToZoomIn = 8.0;      // above it, zoom in does nothing
    static constexpr double MinZoomToZoomOut = 0.2;     // at or below it, the command does nothing
    static constexpr double MinZoomToWheelOut = 0.05;   // below it, the wheel does nothing
    static constexpr double MinMagnifierFactor = 0.2;
    static constexpr double MaxMagnifierFactor = 8.0;
    // Zooms set from outside are held within these (a zoom of zero would divide by zero).
    static constexpr double MinZoom = 0.01;
    static constexpr double MaxZoom = 64.0;

    double zoom() const { return m_zoom; }
    // Refuses a zoom that is not a finite number above 0 (false); holds it within MinZoom..MaxZoom.
    // The scroll offsets stay.
    bool setZoom(double zoom);

    int scrollX() const { return m_scrollX; }
    int scrollY() const { return m_scrollY; }
    // The scroll origin in image pixels: (trunc(sx / z), trunc(sy / z)).
    QPoint scrollOrigin() const;

    QSize clientSize() const { return m_client; }
    void setClientSize(const QSize &size) { m_client = size; }
    QSize imageSize() const { return m_image; }
    void setImageSize(const QSize &size) { m_image = size; }

    // Sets the offsets, negative ones as 0, then keeps them so that no space shows right of or below
    // the image (and at 0 where the zoomed image is smaller than the client area).
    void setScrollPosition(int x, int y);

    // The commands' zoom steps; false when the zoom is at its limit and nothing changed. The offsets
    // move by half the growth of the zoomed image.
    bool zoomIn();
    bool zoomOut();
    // A wheel step at a client point: the image point under it stays under it. False at the limit.
    bool wheelZoom(int delta, const QPoint &client);
    // The whole image in the client area, scrolled to (0, 0). False (nothing changed) for an empty
    // client area or image.
    bool zoomToFit();
    // Zoom 1, scroll (0, 0).
    void restore();

    static QPoint clientToImageAt(const QPoint &client, int originX, int originY, double zoom);
    static QPoint imageToClientAt(const QPoint &image, int originX, int originY, double zoom);
    QPoint clientToImage(const QPoint &client) const;
    QPoint imageToClient(const QPoint &image) const;
    // Image pixels covered by a client rectangle (clipped to the image); empty when none are.
    QRect clientRectToImage(const QRect &client) const;
    // Client pixels covering an image rectangle.
    QRect imageRectToClient(const QRect &image) const;

    // A client point held to the zoomed image, as the press of the region tools takes it:
    // (trunc(min((W - ox) z, max(0, x))), likewise y).
    QPoint clampToImage(const QPoint &client) const;

    // Where an image of the given size is drawn, in client pixels, with the scroll origin: from
    // (-ox z, -oy z) to ((W - ox) z, (H - oy) z).
    QRectF imageRectInClient(const QSize &image) const;

    // The magnifying glass: the n x n client pixels around the cursor it enlarges (n = trunc(200 /
    // factor)), and the 400 x 400 square, centred on the cursor but kept off the left and top edges,
    // it shows them in. The factor after a wheel step (held within 0.2..8).
    static int magnifierSide(double factor);
    static QRect magnifierSource(const QPoint &cursor, double factor);
    static QRect magnifierTarget(const QPoint &cursor);
    static double magnifierFactorAfterWheel(double factor, int delta);

    // The largest rectangle of the image's aspect ratio centred in the client area (full screen).
    static QRect letterbox(const QSize &client, const QSize &image);
    // The top-left corner of the filter preview window beside a dialog: offsetX pixels left of it, or
    // right of it when there is no room on the left; offsetY pixels below its top.
    static QPoint previewPosition(const QRect &dialog, const QSize &window, int offsetX = 10, int offsetY = 30);
    // Print bands of a page extent: 1 header (rows 0..2b), 2 body (2b..28b), 3 footer (28b..h) with
    // b = h / 29. The band's top row and its (0, 0, w, height) rectangle; a null rectangle for any
    // other band number.
    static QRect printBand(const QSize &extent, int band, int *top = nullptr);

private:
    double m_zoom = 1.0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    QSize m_client;
    QSize m_image;
};

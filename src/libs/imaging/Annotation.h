#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <memory>
#include <vector>

class CImageInfo;
class QPainter;
class QWidget;

// Base of the graphic objects that live in an image's annotation list. The image owns them and
// copies them with the image; the annotation library derives the kinds (line, arrow, text, scale
// bar) and adds their drawing and editing.
//
// Points handed to the mouse operations are client pixels of a view scrolled to (ox, oy) image
// pixels at zoom z; the image point under a client point c is (ox + c.x / z, oy + c.y / z). The
// default operations do nothing, so a kind with nothing to edit need not care.
class CAnnotation
{
public:
    CAnnotation() = default;
    virtual ~CAnnotation() = default;

    // A deep copy of the same kind, for copying the image that holds it.
    virtual std::unique_ptr<CAnnotation> clone() const = 0;

    // ---- Settings of the kind: the defaults new annotations of the kind start with
    virtual void SaveProperties() const {}
    virtual void LoadProperties() {}
    // The settings dialog with the parent; true on OK (the new values are then the defaults too).
    virtual bool EditProperties(QWidget *parent)
    {
        (void)parent;
        return false;
    }

    // ---- Geometry, in client pixels of a view scrolled to (scrollX, scrollY) at the zoom; at
    // (0, 0, 1.0) in image pixels. `flag` is accepted for the callers, which pass 1.
    virtual QRect GetBoundsRect(int scrollX, int scrollY, double zoom, int flag) const
    {
        (void)scrollX;
        (void)scrollY;
        (void)zoom;
        (void)flag;
        return {};
    }
    static QPoint ConvertToDisplay(const QPointF &image, int scrollX, int scrollY, double zoom);
    static QRect ConvertToDisplay(const QRectF &image, int scrollX, int scrollY, double zoom);
    // Moves the whole annotation by image pixels.
    virtual void Move(int dx, int dy)
    {
        (void)dx;
        (void)dy;
    }
    // Whether an image point lies on the annotation's body.
    virtual bool TestObject(const QPoint &image) const
    {
        (void)image;
        return false;
    }
    // The selection handles (adorners), image pixels; the index of the handle under an image point
    // (handles are a few client pixels wide whatever the zoom), -1 for none.
    virtual std::vector<QPointF> GetAdornerPoints() const { return {}; }
    int GetAdorner(const QPointF &image, double zoom) const;
    // Drags a handle to an image point.
    virtual void MoveAdorner(int adorner, const QPointF &image)
    {
        (void)adorner;
        (void)image;
    }
    // The cursor over a handle: one of Qt's cursor shapes.
    virtual int GetAdornerCursor(int adorner) const;
    static bool TestAdorner(const CAnnotation &annotation, const QPoint &image, double zoom);

    // ---- Editing with the mouse while selected
    virtual void DoLButtonDown(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom)
    {
        (void)view;
        (void)flags;
        (void)client;
        (void)ox;
        (void)oy;
        (void)zoom;
    }
    // True when the annotation used the move.
    virtual bool DoMouseMove(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom)
    {
        (void)view;
        (void)flags;
        (void)client;
        (void)ox;
        (void)oy;
        (void)zoom;
        return false;
    }
    virtual void DoLButtonUp(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom)
    {
        (void)view;
        (void)flags;
        (void)client;
        (void)ox;
        (void)oy;
        (void)zoom;
    }
    // True when something changed.
    virtual bool DoLButtonDblClk(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom)
    {
        (void)view;
        (void)flags;
        (void)client;
        (void)ox;
        (void)oy;
        (void)zoom;
        return false;
    }
    // Whether creating one ends in its settings dialog, as a double click would (a new text asks for
    // its words).
    virtual bool DoubleClickAfterCreation() const { return false; }
    // Ends a selection; true when the annotation changed while it was selected.
    virtual bool UnSelect() { return false; }

    // ---- Drawing in client pixels of a view scrolled to (scrollX, scrollY) image pixels at the
    // zoom; at (0, 0, 1.0) into the image itself (burn-in). Draw is the plain (GDI) flavour, DrawDD
    // the smoothed (Direct2D) one. A kind with nothing to show draws nothing.
    virtual void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const
    {
        (void)painter;
        (void)scrollX;
        (void)scrollY;
        (void)zoom;
    }
    virtual void DrawDD(QPainter &painter, int scrollX, int scrollY, double zoom) const;
    // The selection handles.
    virtual void DrawAdorner(QPainter &painter, int scrollX, int scrollY, double zoom) const;
    virtual void DrawAdornerDD(QPainter &painter, int scrollX, int scrollY, double zoom) const;

    // Every annotation of the image drawn into its own pixels the plain way, at zoom 1.
    static void DrawAnnotationsToImage(CImageInfo &image);

protected:
    CAnnotation(const CAnnotation &) = default;
    CAnnotation &operator=(const CAnnotation &) = default;
};

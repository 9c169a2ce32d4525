#pragma once

#include <QPoint>

#include <vector>

class CBitplaneBuffer;
class QPainter;

// A bitplane paint tool of the image view (pen, line, square, fill, select and move, area,
// eraser). The view creates one on a press in a paint tool state, feeds it the mouse, and after
// each step applies the pixels the tool asks for to the tool's bitplane: first those to clear,
// then those to set. final is false while the mouse moves and true at the release.
class CPaintTool
{
public:
    virtual ~CPaintTool() = default;

    // The plane (a one-bit mask) the tool paints in.
    virtual int GetBitplane() const = 0;

    virtual void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) = 0;
    virtual void OnMouseMove(unsigned flags, const QPoint &client, double zoom, int originX, int originY) = 0;
    virtual void OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY) = 0;

    // Image points to clear and to set for this step.
    virtual std::vector<QPoint> GetPixelsToClear(bool final) = 0;
    virtual std::vector<QPoint> GetPixelsToSet(bool final) = 0;
    // The tool has done its work; the view deletes it after the release.
    virtual bool IsFinished() const = 0;

    // The select-and-move tool keeps its selection between presses.
    virtual bool IsSelectAndMove() const { return false; }
    // The select-and-move tool is moving its selection, or the pointer is over a selected object.
    virtual bool IsMovingSelection() const { return false; }

    // A tool kept between strokes looks at its plane again before the next press: what it had
    // analysed may have been changed by another command since.
    virtual void Refresh(const CBitplaneBuffer &bitplanes) { (void)bitplanes; }

    // The tool's preview over the image (the line being drawn, the selection), in client pixels.
    virtual void DrawPreview(QPainter &painter, int originX, int originY, double zoom) const = 0;
};

#pragma once

#include "view/PaintTool.h"

#include <QPointer>
#include <QRect>

#include <map>
#include <memory>
#include <vector>

class QWidget;

class CBitplaneBuffer;
class CBlob;
class CBlobAnalyzer;
class CImageInfo;

// The bitplane paint tools. Tools only compute image pixels (the view writes them into the plane and
// ignores those outside the image). Points of the mouse become image pixels as
// (x / zoom + origin x, y / zoom + origin y), summed in double precision and truncated toward zero.

// The base of the tools: the plane they paint into and the mouse capture of one stroke.
class CPaintToolBase : public CPaintTool
{
public:
    explicit CPaintToolBase(int bitplane);

    int GetBitplane() const override { return m_bitplane; }
    bool IsFinished() const override { return true; }
    void DrawPreview(QPainter &, int, int, double) const override {}
    std::vector<QPoint> GetPixelsToClear(bool) override { return {}; }

    static QPoint ToImage(const QPoint &client, double zoom, int originX, int originY);
    static QPoint ToClient(const QPoint &image, double zoom, int originX, int originY);

protected:
    int m_bitplane;
    bool m_capture = false;
};

// Freehand pen: an N x N square at every point of the stroke, joined so the stroke stays
// four-connected.
class CPenPaintTool : public CPaintToolBase
{
public:
    CPenPaintTool(int bitplane, int size);

    void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnMouseMove(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    std::vector<QPoint> GetPixelsToSet(bool final) override;

    // The square of the pen's size at a point: rows y - N/2 .. y + N - N/2 - 1, each its columns.
    void AddPenSquare(int x, int y);
    // The walk from the last point to this one (the last point itself excluded).
    void AddLineTo(const QPoint &point);
    void CommitPixels();
    int GetSize() const { return m_size; }

protected:
    std::vector<QPoint> takeOutput();

    std::vector<QPoint> m_pending;
    std::vector<QPoint> m_output;
    QPoint m_last;
    int m_size;
};

// A closed freehand outline: on the release the stroke is joined back to its start.
class CAreaPaintTool : public CPenPaintTool
{
public:
    CAreaPaintTool(int bitplane, int size);
    void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;

private:
    QPoint m_start;
};

// The eraser clears exactly what the pen of its size would set.
class CErasePaintTool : public CPenPaintTool
{
public:
    CErasePaintTool(int bitplane, int size);
    std::vector<QPoint> GetPixelsToSet(bool final) override;
    std::vector<QPoint> GetPixelsToClear(bool final) override;
};

// A straight line of the tool's thickness, set after the release; previewed meanwhile.
class CLinePaintTool : public CPaintToolBase
{
public:
    CLinePaintTool(int bitplane, int thickness);

    void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnMouseMove(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    std::vector<QPoint> GetPixelsToSet(bool final) override;
    void DrawPreview(QPainter &painter, int originX, int originY, double zoom) const override;

    void AddSquare(std::vector<QPoint> &points, int x, int y) const;
    QPoint GetStart() const { return m_start; }
    QPoint GetEnd() const { return m_end; }

protected:
    QPoint m_start;
    QPoint m_end;
    int m_finished = 0;
    int m_thickness;
};

// A one-pixel rectangle outline between the press and the release.
class CSquarePaintTool : public CLinePaintTool
{
public:
    explicit CSquarePaintTool(int bitplane);
    std::vector<QPoint> GetPixelsToSet(bool final) override;
    void DrawPreview(QPainter &painter, int originX, int originY, double zoom) const override;
};

// Fills the region of unset pixels under the click (regions are eight-connected; the pen's outlines
// are four-connected, so a fill does not leak through them). The region is followed from the click
// in the plane itself: the tool costs the region, not the image.
class CBinaryFillPaintTool : public CPaintToolBase
{
public:
    // The plane of `bitplanes` (not owned; the view keeps it while the tool lives); with analyse,
    // the analysis of its unset regions is made at once.
    CBinaryFillPaintTool(const CBitplaneBuffer &bitplanes, int bitplane, bool analyse);
    ~CBinaryFillPaintTool() override;

    void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnMouseMove(unsigned, const QPoint &, double, int, int) override {}
    void OnLButtonUp(unsigned, const QPoint &, double, int, int) override {}
    std::vector<QPoint> GetPixelsToSet(bool final) override;

    void FillAt(const QPoint &point);

protected:
    // Makes the analysis of the plane: its unset pixels (inverted) or its set pixels. It labels
    // nothing until a blob is asked for.
    void analyse(bool inverted);

    const CBitplaneBuffer *m_bitplanes;
    QPoint m_press;
    std::vector<QPoint> m_result;
    std::unique_ptr<CBlobAnalyzer> m_analyzer;
};

// Selects whole blobs of set pixels by click or rectangle (Shift adds, Ctrl toggles, both remove)
// and moves the selection by dragging it. A click follows the blob under it in the plane and labels
// only its bounding box; a rectangle labels the whole plane once. Blobs are known by the raster
// position of their first pixel (y * width + x), which orders them as a labelling of the whole
// plane numbers them.
class CBinarySelectAndMoveTool : public CBinaryFillPaintTool
{
public:
    class CBlobWithEdge
    {
    public:
        CBlobWithEdge(const CBlob &blob, int planeWidth);
        virtual ~CBlobWithEdge() = default;
        int label;
        int pixelCount;
        std::vector<QPoint> pixels;
        std::vector<QPoint> edge;
        QRect rect; // inclusive: left <= right, top <= bottom
    };

    CBinarySelectAndMoveTool(const CBitplaneBuffer &bitplanes, int bitplane);
    ~CBinarySelectAndMoveTool() override;

    void OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnMouseMove(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    void OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX, int originY) override;
    std::vector<QPoint> GetPixelsToSet(bool final) override;
    std::vector<QPoint> GetPixelsToClear(bool final) override;
    bool IsFinished() const override { return m_moved != 0; }
    bool IsSelectAndMove() const override { return true; }
    bool IsMovingSelection() const override { return m_moving || m_hover; }
    void DrawPreview(QPainter &painter, int originX, int originY, double zoom) const override;
    void Refresh(const CBitplaneBuffer &bitplanes) override;

    // Selects the blobs with a pixel in the rectangle (right and bottom exclusive), by the keys,
    // with a progress window over the window given here (none without one).
    void SelectBlobsInRect(const QRect &rect, unsigned flags);
    void SetProgressWindow(QWidget *window);
    void ClearSelection();
    std::vector<int> GetSelectedLabels() const;
    int GetSelectedPixelTotal() const { return m_total; }

private:
    bool inSelectedRect(const QPoint &point) const;
    void apply(const CBlob &blob, unsigned flags);
    std::vector<QPoint> selectedPixels(const QPoint &offset) const;
    // The whole plane labelled, for a rectangle; false without a plane.
    bool labelWholePlane();

    int m_moved = 0;
    QPoint m_current;
    std::map<int, std::unique_ptr<CBlobWithEdge>> m_selection;
    int m_total = 0;
    int m_moving = 0;
    int m_hover = 0;
    bool m_wholePlaneLabelled = false;
    QPointer<QWidget> m_progressWindow;
};

// The tool of a paint tool state (55 pen, 56 line, 57 square, 58 fill, 59 select and move, 60 area,
// 61 eraser) on a plane of the buffer; size is the pen, line or eraser thickness (held to 1..20).
std::unique_ptr<CPaintTool> MakePaintTool(int tool, int bitplane, int size, const CBitplaneBuffer &bitplanes);

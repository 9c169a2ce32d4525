#pragma once

#include "libs/imaging/ColorRef.h"
#include "platform/Serializable.h"

#include <QByteArray>
#include <QLine>
#include <QPoint>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QWidget;

// Where a grid lies: the size of the image it covers, the calibrated units per image pixel across
// and down (the rectangle net's cells are given in them; they differ where pixels are not square),
// and the conversion of an image pixel to a window point with the view's scroll origin and zoom.
struct GridPlacement
{
    QSize imageSize;
    double unitsPerPixelX = 1.0;
    double unitsPerPixelY = 1.0;
    std::function<QPoint(const QPoint &)> toClient;
};

// Base of the overlay grids of the image view: lines drawn over the image, nodes that measuring
// input can snap to, and a number of fields for the object count. The plain grid draws nothing.
class CGrid : public platform::Serializable
{
    LUMAXIS_SERIAL(CGrid)
public:
    CGrid() = default;

    // The lines of the grid in image pixels, in drawing order.
    virtual std::vector<QLine> GetLines(const GridPlacement &placement);
    // Draws with a pen of `thickness` device pixels whatever the zoom.
    void Draw(QPainter &painter, const GridPlacement &placement, COLORREF color, int thickness);
    // Draws the accelerated way: round caps and joins, half of thickness x zoom wide.
    void DrawDD(QPainter &painter, const GridPlacement &placement, COLORREF color, int thickness, double zoom);
    // Replaces a window point by the window position of the nearest grid node. 1 when done (a grid
    // without nodes leaves the point), 0 when the grid has no usable node spacing.
    virtual int SnapToGrid(QPoint &point, const GridPlacement &placement);
    // The number of fields the grid defines.
    virtual int GetPointCount() const { return 0; }
    // 96 divided by the dots per inch of the program's main window. Painting works in logical
    // pixels already, so the drawing does not scale by it.
    static float GetDpiFactor(const QWidget *mainWindow);

    void serialize(platform::Archive &archive) override;

protected:
    // Moves the point to the nearest of the nodes (image pixels); the first of equal nodes wins.
    static void snapToNearest(QPoint &point, const std::vector<QPoint> &nodes, const GridPlacement &placement);
    static void serializeVersion(platform::Archive &archive);

private:
    void drawLines(QPainter &painter, const GridPlacement &placement);
};

// A centred square divided N times along each side: N - 1 inner lines in each direction.
class CSquareGrid : public CGrid
{
    LUMAXIS_SERIAL(CSquareGrid)
public:
    // The divisions a stored square grid may have; outside them the record is damaged.
    static constexpr int MinDivisions = 1;
    static constexpr int MaxDivisions = 1000;

    CSquareGrid() = default;
    explicit CSquareGrid(int divisions)
        : m_nDivisions(divisions)
    {
    }

    int GetDivisions() const { return m_nDivisions; }
    std::vector<QLine> GetLines(const GridPlacement &placement) override;
    int SnapToGrid(QPoint &point, const GridPlacement &placement) override;
    int GetPointCount() const override;
    // The inner cross points the snap uses, in image pixels (columns outer, rows inner).
    std::vector<QPoint> GetNodes(const QSize &imageSize) const;
    void serialize(platform::Archive &archive) override;

private:
    int m_nDivisions = 10;
};

// 10 x 10 inner cross points.
class C10x10Grid : public CSquareGrid
{
    LUMAXIS_SERIAL(C10x10Grid)
public:
    C10x10Grid()
        : CSquareGrid(11)
    {
    }
};

// 20 x 20 inner cross points.
class C20x20Grid : public CSquareGrid
{
    LUMAXIS_SERIAL(C20x20Grid)
public:
    C20x20Grid()
        : CSquareGrid(21)
    {
    }
};

// A net of rectangles of a calibrated size inside calibrated margins. Cells under two image
// pixels are neither drawn nor snapped to.
class CRectangleGrid : public CGrid
{
    LUMAXIS_SERIAL(CRectangleGrid)
public:
    CRectangleGrid() = default;

    // Cell width and height and the four margins, in the image's calibrated unit. Sizes that are
    // not positive numbers become 10 and margins that are not numbers of 0 or more become 0, as
    // the dialog would make them.
    virtual void SetValues(double width, double height, double left, double top, double right, double bottom);
    double GetCellWidth() const { return m_dWidth; }
    double GetCellHeight() const { return m_dHeight; }
    double GetLeft() const { return m_dLeft; }
    double GetTop() const { return m_dTop; }
    double GetRight() const { return m_dRight; }
    double GetBottom() const { return m_dBottom; }

    // Vertical lines first, then horizontal; the column count becomes the number of vertical lines.
    std::vector<QLine> GetLines(const GridPlacement &placement) override;
    int SnapToGrid(QPoint &point, const GridPlacement &placement) override;
    // The columns of the most recent drawing.
    int GetPointCount() const override { return m_nColumns; }
    void serialize(platform::Archive &archive) override;

private:
    struct Net
    {
        double wp, hp, x0, xe, y0, ye;
    };
    // False when the cells are under two pixels.
    bool net(const GridPlacement &placement, Net &net) const;

    double m_dWidth = 10.0;
    double m_dHeight = 10.0;
    double m_dLeft = 0.0;
    double m_dTop = 0.0;
    double m_dRight = 0.0;
    double m_dBottom = 0.0;
    int m_nColumns = 0;
};

// A cross in the image's centre, arms a third of its smaller side long.
class CCrossHairGrid : public CGrid
{
    LUMAXIS_SERIAL(CCrossHairGrid)
public:
    CCrossHairGrid() = default;
    std::vector<QLine> GetLines(const GridPlacement &placement) override;
};

// The stored form of the view's grid: one object (or the null object) in an archive.
namespace gridstore {
// The bytes of the grid, or of the null object for none.
QByteArray save(const CGrid *grid);
// The grid the bytes hold; null for none, and null (with the reason in error) for bytes that are
// damaged, of another class or of another schema.
std::unique_ptr<CGrid> load(const QByteArray &bytes, QString *error = nullptr);
} // namespace gridstore

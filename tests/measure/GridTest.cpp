// The overlay grids on their own: the lines they draw and the nodes they snap to (hand-worked
// positions), the number of fields, and their stored form with the damaged records it refuses.
#include "measure/Grid.h"

#include "measure/PointCountingMeasure.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Image pixels to window points with a scroll origin and a zoom, as the view converts them.
GridPlacement placementOf(QSize size, double unitsPerPixel = 1.0, QPoint origin = {}, double zoom = 1.0)
{
    GridPlacement placement;
    placement.imageSize = size;
    placement.unitsPerPixelX = unitsPerPixel;
    placement.unitsPerPixelY = unitsPerPixel;
    // The lambda copies origin and zoom, because the placement outlives the parameters. int() cuts
    // toward zero: with zoom 0.5, pixel 3 lies at window point 1.
    placement.toClient = [origin, zoom](const QPoint &p) {
        return QPoint(int((p.x() - origin.x()) * zoom), int((p.y() - origin.y()) * zoom));
    };
    return placement;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The grid is a centred square with the image's shorter side. For 768 x 576 the side is 576 and
// the left offset (768 - 576) / 2 = 96. Ten inner lines need eleven divisions, so the step is 576
// / 11 = 52.36 pixels.
TEST(Grid, TenByTenOnA768By576Image)
{
    C10x10Grid grid;
    const std::vector<QLine> lines = grid.GetLines(placementOf({768, 576}));
    ASSERT_EQ(lines.size(), 20u); // ten horizontal and ten vertical inner lines
    // Lines are drawn one pixel up and left of the nodes: the row at 52 is drawn at 51, from 96 -
    // 1 = 95 to 671, and the column at 96 + 52 = 148 is drawn at 147.
    EXPECT_EQ(lines[0], QLine(95, 51, 671, 51));
    EXPECT_EQ(lines[1], QLine(147, -1, 147, 575));
    EXPECT_EQ(grid.GetNodes({768, 576}).front(), QPoint(148, 52));
    EXPECT_EQ(grid.GetPointCount(), 100);
    EXPECT_EQ(C20x20Grid().GetPointCount(), 400);
    EXPECT_EQ(C20x20Grid().GetLines(placementOf({768, 576})).size(), 40u);
}

TEST(Grid, AnOddlyWiderImageDrawsOnOnePixelMoreThanItSnapsTo)
{
    // 13 x 10, three divisions: S = 10, xo = 1, yo = 0; lines step 11 / 3 across and 10 / 3 down,
    // nodes step 10 / 3 both ways.
    CSquareGrid grid(3);
    // Rows and columns take turns in the list. The columns stand at 1 + 11 / 3 - 1 and 1 + 22 / 3
    // - 1, cut to 3 and 7; the rows at 10 / 3 - 1 and 20 / 3 - 1, cut to 2 and 5.
    const std::vector<QLine> lines = grid.GetLines(placementOf({13, 10}));
    const std::vector<QLine> expected = {QLine(0, 2, 11, 2), QLine(3, -1, 3, 9), QLine(0, 5, 11, 5),
                                         QLine(7, -1, 7, 9)};
    EXPECT_EQ(lines, expected);
    // Nodes run down one column before the next. Their x is 1 + 10 / 3 and 1 + 20 / 3, cut to 4
    // and 7, so the second column of nodes lies one pixel left of where its line would put it.
    const std::vector<QPoint> nodes = {QPoint(4, 3), QPoint(4, 6), QPoint(7, 3), QPoint(7, 6)};
    EXPECT_EQ(grid.GetNodes({13, 10}), nodes);
}

TEST(Grid, SnapTakesTheNearestNodeInWindowPoints)
{
    C10x10Grid grid;
    // Zoom 2, scroll origin (100, 10): node (148, 52) lies at window (96, 84).
    const GridPlacement placement = placementOf({768, 576}, 1.0, {100, 10}, 2.0);
    // SnapToGrid moves the point in place. (90, 90) is 6 points from the node in each direction,
    // while the neighbouring nodes lie about 105 points further on at zoom 2.
    QPoint point(90, 90);
    EXPECT_EQ(grid.SnapToGrid(point, placement), 1);
    EXPECT_EQ(point, QPoint(96, 84));

    // The crosshair and the plain grid leave the point where it was.
    for (CGrid *other : std::initializer_list<CGrid *>{new CCrossHairGrid, new CGrid}) {
        QPoint clicked(123, 45);
        EXPECT_EQ(other->SnapToGrid(clicked, placement), 1);
        EXPECT_EQ(clicked, QPoint(123, 45));
        EXPECT_EQ(other->GetPointCount(), 0);
        delete other;
    }
}

TEST(Grid, CrosshairInTheCentre)
{
    // Both arms are 384 pixels long and cross at the image centre (384, 288), reaching 192 pixels
    // to each side of it.
    const std::vector<QLine> expected = {QLine(384, 96, 384, 480), QLine(192, 288, 576, 288)};
    EXPECT_EQ(CCrossHairGrid().GetLines(placementOf({768, 576})), expected);
}

TEST(Grid, RectangleNetInCalibratedCells)
{
    struct Case
    {
        const char *name;
        double unitsPerPixel;
        double values[6]; // width, height, left, top, right, bottom
        std::vector<int> verticalX;
        std::vector<int> horizontalY;
        int fromX, toX;
    };
    const Case cases[] = {
        // One unit a pixel: a line every 10 pixels from the left margin, the first at left - 1.
        {"left margin", 1.0, {10, 10, 5, 0, 0, 0}, {4, 14, 24, 34, 44, 54, 64, 74, 84, 94}, {-1, 9, 19, 29, 39}, 4, 99},
        // None at or beyond W - right.
        {"right margin", 1.0, {10, 10, 5, 0, 6, 0}, {4, 14, 24, 34, 44, 54, 64, 74, 84}, {-1, 9, 19, 29, 39}, 4, 93},
        // Half a unit a pixel: 10 units are 20 pixels.
        {"calibrated", 0.5, {10, 10, 0, 5, 0, 0}, {-1, 19, 39, 59, 79}, {9, 29}, -1, 99},
        // Margins that together reach the width leave no column; rows are still drawn.
        {"no columns", 1.0, {10, 10, 60, 0, 40, 0}, {}, {-1, 9, 19, 29, 39}, 59, 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CRectangleGrid grid;
        grid.SetValues(c.values[0], c.values[1], c.values[2], c.values[3], c.values[4], c.values[5]);
        const std::vector<QLine> lines = grid.GetLines(placementOf({100, 50}, c.unitsPerPixel));
        std::vector<int> xs;
        std::vector<int> ys;
        for (const QLine &line : lines) {
            // A row can shrink to a single point, as in the last case where it runs from 59 to 59.
            // Its x values are then equal as in a column, so the y values must differ too before a
            // line counts as a column.
            if (line.x1() == line.x2() && line.y1() != line.y2()) {
                xs.push_back(line.x1());
            } else {
                ys.push_back(line.y1());
                EXPECT_EQ(line.x1(), c.fromX);
                EXPECT_EQ(line.x2(), c.toX);
            }
        }
        EXPECT_EQ(xs, c.verticalX);
        EXPECT_EQ(ys, c.horizontalY);
        // The rectangle net counts its columns, not its crossings, and takes the count from the
        // GetLines call above.
        EXPECT_EQ(grid.GetPointCount(), int(c.verticalX.size()));
    }
}

TEST(Grid, RectangleNetOfCellsUnderTwoPixelsNeitherDrawsNorSnaps)
{
    CRectangleGrid grid;
    grid.SetValues(10, 10, 0, 0, 0, 0);
    EXPECT_EQ(grid.GetPointCount(), 0); // before the first drawing
    grid.GetLines(placementOf({100, 50}));
    EXPECT_EQ(grid.GetPointCount(), 10);
    QPoint point(12, 13);
    EXPECT_EQ(grid.SnapToGrid(point, placementOf({100, 50})), 1);
    EXPECT_EQ(point, QPoint(10, 10));

    // At one unit a pixel the cell is 1.5 pixels wide. Being too narrow in one direction is enough
    // to suppress the whole net, though the height is still 10.
    grid.SetValues(1.5, 10, 0, 0, 0, 0);
    EXPECT_TRUE(grid.GetLines(placementOf({100, 50})).empty());
    EXPECT_EQ(grid.GetPointCount(), 10) << "keeps the columns of its last drawing";
    point = QPoint(12, 13);
    EXPECT_EQ(grid.SnapToGrid(point, placementOf({100, 50})), 0);
    EXPECT_EQ(point, QPoint(12, 13));
}

TEST(Grid, RectangleNetTakesOnlyValuesItCanDraw)
{
    CRectangleGrid grid;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value is judged alone: a refused one leaves the 10 of a cell size or the 0 of a margin
    // as it was, and the valid bottom of 4 still gets through.
    grid.SetValues(0, -3, -1e12, nan, std::numeric_limits<double>::infinity(), 4);
    EXPECT_EQ(grid.GetCellWidth(), 10.0);
    EXPECT_EQ(grid.GetCellHeight(), 10.0);
    EXPECT_EQ(grid.GetLeft(), 0.0);
    EXPECT_EQ(grid.GetTop(), 0.0);
    EXPECT_EQ(grid.GetRight(), 0.0);
    EXPECT_EQ(grid.GetBottom(), 4.0);
}

TEST(GridStore, GoldenBytesAndRoundTrip)
{
    struct Case
    {
        const char *name;
        std::unique_ptr<CGrid> grid;
        QByteArray bytes;
    };
    // Width, height and bottom get distinct values, so that swapping them would show in the bytes.
    CRectangleGrid net;
    net.SetValues(10.0, 2.5, 0, 0, 0, 1.0);
    Case cases[] = {
        {"none", nullptr, hex("0000")},
        {"10x10", std::make_unique<C10x10Grid>(), hex("ffff01000a00") + "C10x10Grid" + hex("01000b000000")},
        {"20x20", std::make_unique<C20x20Grid>(), hex("ffff01000a00") + "C20x20Grid" + hex("010015000000")},
        {"square", std::make_unique<CSquareGrid>(), hex("ffff01000b00") + "CSquareGrid" + hex("01000a000000")},
        {"crosshair", std::make_unique<CCrossHairGrid>(), hex("ffff01000e00") + "CCrossHairGrid" + hex("0100")},
        {"plain", std::make_unique<CGrid>(), hex("ffff01000500") + "CGrid" + hex("0100")},
        {"rectangle", std::make_unique<CRectangleGrid>(net),
         hex("ffff01000e00") + "CRectangleGrid" + hex("0100") + hex("0000000000002440") + hex("0000000000000440")
             + hex("0000000000000000") + hex("0000000000000000") + hex("0000000000000000")
             + hex("000000000000f03f")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gridstore::save(c.grid.get()).toHex(), c.bytes.toHex());
        QString error;
        const std::unique_ptr<CGrid> loaded = gridstore::load(c.bytes, &error);
        // A stored null grid also loads as null, so the empty error text is what tells it from a
        // failure.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(loaded == nullptr, c.grid == nullptr);
        if (loaded) {
            // The address of the class record identifies the exact class; a grid of its base class
            // would not pass.
            EXPECT_EQ(&loaded->classInfo(), &c.grid->classInfo());
            EXPECT_EQ(gridstore::save(loaded.get()), c.bytes);
        }
    }
}

TEST(GridStore, DamagedDataIsRefused)
{
    // Both prefixes end where the class's own values begin, so the cases below can add damaged
    // values to a valid header.
    const QByteArray square = hex("ffff01000b00") + "CSquareGrid" + hex("0100");
    const QByteArray rectangle = hex("ffff01000e00") + "CRectangleGrid" + hex("0100");
    const QByteArray one = hex("000000000000f03f");
    const QByteArray minusOne = hex("000000000000f0bf");
    const QByteArray zero = hex("0000000000000000");
    const QByteArray nan = hex("000000000000f87f");
    CPointCountingMeasure count;
    QByteArray otherClass;
    // This record is well formed but of a class that is no grid. It must really be written,
    // because empty bytes load as no grid without an error.
    ASSERT_TRUE(platform::writeArchiveBytes(&otherClass, [&](platform::Archive &a) { a.writeObject(&count); }));

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"unknown class", hex("ffff01000900") + "CFooGrid1" + hex("0100")},
        {"not a grid", otherClass},
        {"schema 2", hex("ffff02000a00") + "C10x10Grid" + hex("01000b000000")},
        {"no divisions", square + hex("00000000")},
        {"negative divisions", square + hex("fbffffff")},
        {"a million divisions", square + hex("40420f00")},
        {"negative margin", rectangle + one + one + minusOne + zero + zero + zero},
        {"cell of zero", rectangle + zero + one + zero + zero + zero + zero},
        {"not a number", rectangle + one + one + zero + nan + zero + zero},
        {"back reference", hex("0100")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(gridstore::load(c.bytes, &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
    }

    // Every cut of a stored record fails cleanly.
    const QByteArray whole = gridstore::save(&*std::make_unique<CRectangleGrid>());
    // Starts at 1 because an empty record is valid, and stops before the full size, which loads.
    for (qsizetype size = 1; size < whole.size(); ++size) {
        QString error;
        EXPECT_EQ(gridstore::load(whole.left(size), &error), nullptr) << size;
        EXPECT_FALSE(error.isEmpty()) << size;
    }
    // No bytes at all: no grid, and nothing wrong.
    QString error;
    EXPECT_EQ(gridstore::load({}, &error), nullptr);
    EXPECT_TRUE(error.isEmpty());
}

} // namespace

/*
 * Works out the lines of the overlay grids, paints them, snaps points to their nodes and stores
 * the grids as bytes. Draw and DrawDD set up the pen and share drawLines, which asks the grid's
 * own GetLines for lines in image pixels and maps them with the placement's toClient if there is
 * one. Snapping maps nodes to client pixels in the same way. Reading checks the stored numbers,
 * because the loops that build lines and nodes run on them.
 */
#include "measure/Grid.h"

#include "platform/Archive.h"
#include "platform/RecordFields.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

LUMAXIS_IMPLEMENT_SERIAL(CGrid, platform::Serializable, 1)
LUMAXIS_IMPLEMENT_SERIAL(CSquareGrid, CGrid, 1)
LUMAXIS_IMPLEMENT_SERIAL(C10x10Grid, CSquareGrid, 1)
LUMAXIS_IMPLEMENT_SERIAL(C20x20Grid, CSquareGrid, 1)
LUMAXIS_IMPLEMENT_SERIAL(CRectangleGrid, CGrid, 1)
LUMAXIS_IMPLEMENT_SERIAL(CCrossHairGrid, CGrid, 1)

namespace {

constexpr quint16 kVersion = 1;

// Far beyond any window, small enough that differences of two such values stay ints.
constexpr double kCoordinateLimit = 1 << 28;

int truncated(double value)
{
    // The negated test also catches NaN, which lands on the lower limit; converting a NaN or an
    // outsized double to int is undefined. In between, the fraction is dropped towards zero: 19.8
    // gives 19 and -0.4 gives 0.
    if (!(value > -kCoordinateLimit))
        return int(-kCoordinateLimit);
    if (!(value < kCoordinateLimit))
        return int(kCoordinateLimit);
    return int(std::trunc(value));
}

double pointDistance(const QPoint &a, const QPoint &b)
{
    const double dx = double(a.x()) - b.x();
    const double dy = double(a.y()) - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

QColor colorOf(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

platform::ArchiveException damaged(const QString &what)
{
    return platform::ArchiveException(platform::ArchiveException::Kind::generic, what);
}

} // namespace

// ---- CGrid

std::vector<QLine> CGrid::GetLines(const GridPlacement &)
{
    return {};
}

void CGrid::drawLines(QPainter &painter, const GridPlacement &placement)
{
    for (const QLine &line : GetLines(placement)) {
        const QPoint from = placement.toClient ? placement.toClient(line.p1()) : line.p1();
        const QPoint to = placement.toClient ? placement.toClient(line.p2()) : line.p2();
        painter.drawLine(from, to);
    }
}

void CGrid::Draw(QPainter &painter, const GridPlacement &placement, COLORREF color, int thickness)
{
    painter.save();
    QPen pen(colorOf(color), std::max(thickness, 1));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawLines(painter, placement);
    painter.restore();
}

void CGrid::DrawDD(QPainter &painter, const GridPlacement &placement, COLORREF color, int thickness, double zoom)
{
    painter.save();
    // Half the zoomed thickness: 2 at zoom 3 gives a pen 3 wide. A thickness of 0 gives Qt's
    // cosmetic pen, still one pixel wide.
    QPen pen(colorOf(color), double(float(thickness * zoom)) * 0.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    drawLines(painter, placement);
    painter.restore();
}

int CGrid::SnapToGrid(QPoint &, const GridPlacement &)
{
    return 1;
}

float CGrid::GetDpiFactor(const QWidget *mainWindow)
{
    // A logical 96 dpi at pixel ratio 1.5 counts as 144 and gives about 0.667; no window counts as
    // 96 and gives 1.
    const double dpi = mainWindow ? mainWindow->logicalDpiX() * mainWindow->devicePixelRatioF() : 96.0;
    return dpi > 0 ? float(96.0 / dpi) : 1.0f;
}

void CGrid::snapToNearest(QPoint &point, const std::vector<QPoint> &nodes, const GridPlacement &placement)
{
    // The point comes and goes in client pixels, so nodes are mapped before measuring. On a tie
    // the first node wins, and with no nodes the point is unchanged.
    double best = std::numeric_limits<double>::max();
    QPoint bestPoint = point;
    for (const QPoint &node : nodes) {
        const QPoint client = placement.toClient ? placement.toClient(node) : node;
        const double d = pointDistance(client, point);
        if (d < best) {
            best = d;
            bestPoint = client;
        }
    }
    point = bestPoint;
}

void CGrid::serializeVersion(platform::Archive &archive)
{
    // Every level writes its version word; a reader takes whatever is stored.
    platform::RecordFields(archive).version(kVersion);
}

void CGrid::serialize(platform::Archive &archive)
{
    serializeVersion(archive);
}

// ---- CSquareGrid

std::vector<QLine> CSquareGrid::GetLines(const GridPlacement &placement)
{
    const int w = placement.imageSize.width();
    const int h = placement.imageSize.height();
    const int n = m_nDivisions;
    if (w <= 0 || h <= 0 || n < 1)
        return {};
    // A centred square of the shorter side carries the grid. For 640 x 480 and 10 divisions s is
    // 480, xo 80, yo 0 and the step 48, so the first lines lie at y = 47 and x = 127. When the
    // sides differ by an odd number, the spare pixel goes into the step: 641 wide gives 481 / 10.
    const int s = std::min(w, h);
    const int xo = (w - s) / 2;
    const int yo = (h - s) / 2;
    const double sx = double(w - 2 * xo) / n;
    const double sy = double(h - 2 * yo) / n;
    std::vector<QLine> lines;
    lines.reserve(std::size_t(2 * (n - 1)));
    for (int i = 1; i < n; ++i) {
        const int y = int(std::trunc(i * sy)) - 1 + yo;
        lines.emplace_back(xo - 1, y, w - xo - 1, y);
        const int x = int(std::trunc(i * sx)) - 1 + xo;
        lines.emplace_back(x, yo - 1, x, h - yo - 1);
    }
    return lines;
}

std::vector<QPoint> CSquareGrid::GetNodes(const QSize &imageSize) const
{
    const int w = imageSize.width();
    const int h = imageSize.height();
    const int n = m_nDivisions;
    if (w <= 0 || h <= 0 || n < 2)
        return {};
    const int s = std::min(w, h);
    const int xo = (w - s) / 2;
    const int yo = (h - s) / 2;
    std::vector<QPoint> nodes;
    nodes.reserve(std::size_t(n - 1) * std::size_t(n - 1));
    // The nodes lie on S / N steps, one pixel beside the drawn lines' minus-one offset.
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j)
            nodes.emplace_back(xo + int(std::trunc(double(i) * s / n)), yo + int(std::trunc(double(j) * s / n)));
    return nodes;
}

int CSquareGrid::SnapToGrid(QPoint &point, const GridPlacement &placement)
{
    snapToNearest(point, GetNodes(placement.imageSize), placement);
    return 1;
}

int CSquareGrid::GetPointCount() const
{
    // Inner crossings, as many as GetNodes makes: 10 divisions give 9 x 9 = 81.
    return m_nDivisions > 1 ? (m_nDivisions - 1) * (m_nDivisions - 1) : 0;
}

void CSquareGrid::serialize(platform::Archive &archive)
{
    // The square grids store no word of the plain grid: their version, then N.
    serializeVersion(archive);
    // N sets how many lines are drawn and nodes searched.
    platform::RecordFields(archive).field(m_nDivisions, [](qint32 divisions) {
        if (divisions < MinDivisions || divisions > MaxDivisions)
            throw damaged(QStringLiteral("square grid of %1 divisions").arg(divisions));
    });
}

// ---- CRectangleGrid

void CRectangleGrid::SetValues(double width, double height, double left, double top, double right, double bottom)
{
    // Sizes must stay above zero because GetLines and SnapToGrid step by them; a bad size becomes
    // 10, a bad margin 0.
    const auto size = [](double value) { return std::isfinite(value) && value > 0 ? value : 10.0; };
    const auto margin = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    m_dWidth = size(width);
    m_dHeight = size(height);
    m_dLeft = margin(left);
    m_dTop = margin(top);
    m_dRight = margin(right);
    m_dBottom = margin(bottom);
}

bool CRectangleGrid::net(const GridPlacement &placement, Net &net) const
{
    // Widths and left and right margins go by the pixels' width, heights and top and bottom
    // margins by their height.
    const double sx = placement.unitsPerPixelX;
    const double sy = placement.unitsPerPixelY;
    if (!std::isfinite(sx) || sx <= 0 || !std::isfinite(sy) || sy <= 0)
        return false;
    // Units become pixels: a width of 50 at 0.5 units per pixel is 100 pixels, and with side
    // margins of 10 on a 640-pixel image the columns run from 20 up to 620.
    net.wp = m_dWidth / sx;
    net.hp = m_dHeight / sy;
    // Cells under 2 pixels are refused, which bounds the number of steps in the loops that use the
    // net; a NaN fails the test too.
    if (!(net.wp >= 2) || !(net.hp >= 2))
        return false;
    net.x0 = m_dLeft / sx;
    net.xe = placement.imageSize.width() - m_dRight / sx;
    net.y0 = m_dTop / sy;
    net.ye = placement.imageSize.height() - m_dBottom / sy;
    return true;
}

std::vector<QLine> CRectangleGrid::GetLines(const GridPlacement &placement)
{
    Net g{};
    if (!net(placement, g))
        return {};
    std::vector<QLine> lines;
    m_nColumns = 0;
    // With x0 = 20, xe = 620 and steps of 100 the columns start at 20 to 520, six in all; xe
    // itself gets no line.
    for (double x = g.x0; x < g.xe; x += g.wp) {
        lines.emplace_back(truncated(x - 1), truncated(g.y0 - 1), truncated(x - 1), truncated(g.ye - 1));
        ++m_nColumns;
    }
    for (double y = g.y0; y < g.ye; y += g.hp)
        lines.emplace_back(truncated(g.x0 - 1), truncated(y - 1), truncated(g.xe - 1), truncated(y - 1));
    return lines;
}

int CRectangleGrid::SnapToGrid(QPoint &point, const GridPlacement &placement)
{
    Net g{};
    if (!net(placement, g))
        return 0;
    std::vector<QPoint> nodes;
    for (double x = g.x0; x < g.xe; x += g.wp)
        for (double y = g.y0; y < g.ye; y += g.hp)
            nodes.emplace_back(truncated(x), truncated(y));
    // Margins that leave no column or row leave no node: the point stays.
    snapToNearest(point, nodes, placement);
    return 1;
}

void CRectangleGrid::serialize(platform::Archive &archive)
{
    serializeVersion(archive);
    // Sizes and margins bound the drawing loops: a negative margin or a cell that is not a
    // positive number would have them run without end. The record is read whole before it is taken.
    std::array<double, 6> values{m_dWidth, m_dHeight, m_dLeft, m_dTop, m_dRight, m_dBottom};
    // The array order is the stored order and must match the assignments at the end.
    platform::RecordFields(archive).field(values);
    if (archive.isStoring())
        return;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The first two values are sizes and must exceed 0; the four margins may be 0.
        const bool size = i < 2;
        if (!std::isfinite(values[i]) || (size ? values[i] <= 0 : values[i] < 0))
            throw damaged(QStringLiteral("rectangle grid value %1").arg(values[i]));
    }
    // Reached only when all six values passed, so a damaged record leaves the sizes and margins as
    // they were.
    m_dWidth = values[0];
    m_dHeight = values[1];
    m_dLeft = values[2];
    m_dTop = values[3];
    m_dRight = values[4];
    m_dBottom = values[5];
}

// ---- CCrossHairGrid

std::vector<QLine> CCrossHairGrid::GetLines(const GridPlacement &placement)
{
    const int w = placement.imageSize.width();
    const int h = placement.imageSize.height();
    if (w <= 0 || h <= 0)
        return {};
    const int cx = w / 2;
    const int cy = h / 2;
    // Arms of a third of the shorter side: 640 x 480 gives a = 160, so the lines run from y = 80
    // to 400 and from x = 160 to 480.
    const int a = std::min(w, h) / 3;
    return {QLine(cx, cy - a, cx, cy + a), QLine(cx - a, cy, cx + a, cy)};
}

// ---- Stored form

namespace gridstore {

QByteArray save(const CGrid *grid)
{
    QByteArray bytes;
    platform::writeArchiveBytes(&bytes, [grid](platform::Archive &archive) { archive.writeObject(grid); });
    return bytes;
}

std::unique_ptr<CGrid> load(const QByteArray &bytes, QString *error)
{
    // Empty bytes give null without touching error, which is passed on only when there is
    // something to read.
    if (bytes.isEmpty())
        return nullptr;
    std::unique_ptr<CGrid> grid;
    // The unique_ptr owns the raw object as soon as it is read, so the object is freed if the read
    // still fails afterwards.
    if (!platform::readArchiveBytes(
            bytes, [&grid](platform::Archive &archive) { grid.reset(archive.readObject<CGrid>()); }, error))
        return nullptr;
    return grid;
}

} // namespace gridstore

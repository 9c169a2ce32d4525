#include "app/frame/ToolbarIcons.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "platform/widgets/CommandRegistry.h"

#include <QAction>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace toolbaricons {

namespace {

constexpr int kFirstBitplaneCommand = 40930;
constexpr int kLastBitplaneCommand = 40945;
constexpr int kBitplaneSet = 11607;

// What is drawn on a tile: a pictogram, or the lettering when the pictogram is Letters.
enum class Glyph {
    Letters, Line, Arrow, Parallel, Curve, Polygon, Radius, Circle, Angle, Count, Blob, Grid, FineGrid,
    Crosshair, Pen, Square, Fill, Eraser, Move, ScaleBar, Magnifier, FullScreen, Folder, Disk, Clock, Play,
    Stop, Plane
};

struct Drawing
{
    Glyph glyph = Glyph::Letters;
    QString letters;
};

Drawing drawingOf(int command)
{
    static const QHash<int, Drawing> drawings = {
        // Main
        {40385, {Glyph::Disk, {}}}, {40386, {Glyph::Folder, {}}}, {40387, {Glyph::Move, {}}},
        {40436, {Glyph::FullScreen, {}}}, {40437, {Glyph::Magnifier, {}}}, {40430, {Glyph::Letters, "A|B"}},
        {40598, {Glyph::Letters, "MF"}}, {40607, {Glyph::Letters, "Mon"}}, {41074, {Glyph::Letters, "Exp"}},
        // Camera
        {40399, {Glyph::Letters, "F/L"}}, {40398, {Glyph::Letters, "Cam"}}, {41045, {Glyph::Letters, "+"}},
        {40820, {Glyph::Letters, "W"}}, {40821, {Glyph::Crosshair, {}}},
        // Case search pane
        {40994, {Glyph::Magnifier, {}}}, {41007, {Glyph::Letters, "Clr"}}, {40992, {Glyph::Letters, "Tree"}},
        {40993, {Glyph::Letters, "List"}},
        // Database
        {40420, {Glyph::Letters, "Dep"}}, {41033, {Glyph::Letters, "+P"}}, {40404, {Glyph::Letters, "+C"}},
        {40348, {Glyph::Magnifier, {}}}, {40402, {Glyph::Letters, "DB"}},
        // Image adjustment
        {40699, {Glyph::Letters, "Gray"}}, {40701, {Glyph::Letters, "Cus"}}, {40700, {Glyph::Letters, "Set"}},
        {40434, {Glyph::Letters, "W"}}, {40435, {Glyph::Letters, "Shp"}}, {40383, {Glyph::Letters, "Hist"}},
        {40384, {Glyph::Letters, "M-M"}}, {40425, {Glyph::Letters, "Rot"}}, {40424, {Glyph::Letters, "Flip"}},
        {40868, {Glyph::Letters, "Bkg"}}, {40608, {Glyph::Letters, "Crop"}},
        // Measure
        {40388, {Glyph::Line, {}}}, {40374, {Glyph::Parallel, {}}}, {40389, {Glyph::Curve, {}}},
        {40390, {Glyph::Polygon, {}}}, {40373, {Glyph::Radius, {}}}, {41032, {Glyph::Circle, {}}},
        {40379, {Glyph::Angle, {}}}, {41014, {Glyph::Angle, "A"}}, {40392, {Glyph::Count, {}}},
        {40356, {Glyph::Blob, {}}}, {40380, {Glyph::Letters, "Del"}}, {40609, {Glyph::Letters, "Clr"}},
        {40926, {Glyph::Letters, "Stat"}}, {40395, {Glyph::Letters, "Res"}}, {40610, {Glyph::Letters, "XLS"}},
        {40487, {Glyph::Grid, {}}}, {40161, {Glyph::FineGrid, {}}}, {40167, {Glyph::Grid, "C"}},
        {40166, {Glyph::Crosshair, {}}},
        // Special measure
        {40371, {Glyph::Letters, "E112"}}, {40372, {Glyph::Letters, "E112"}}, {40376, {Glyph::Letters, "HV"}},
        {40439, {Glyph::Letters, "S"}}, {40440, {Glyph::Letters, "a"}}, {40009, {Glyph::Letters, "Weld"}},
        {41042, {Glyph::Count, {}}},
        // Annotation
        {40585, {Glyph::Line, {}}}, {40586, {Glyph::Arrow, {}}}, {40589, {Glyph::Letters, "T"}},
        {40590, {Glyph::ScaleBar, {}}}, {40593, {Glyph::Letters, "Del"}},
        // Edit bitplanes
        {40723, {Glyph::Pen, {}}}, {40724, {Glyph::Line, {}}}, {40756, {Glyph::Square, {}}},
        {40725, {Glyph::Fill, {}}}, {40726, {Glyph::Polygon, {}}}, {40727, {Glyph::Eraser, {}}},
        {40757, {Glyph::Letters, "Clr"}}, {40758, {Glyph::Letters, "All"}}, {41015, {Glyph::Move, {}}},
        // Montage
        {41049, {Glyph::Move, {}}}, {40601, {Glyph::Letters, "[ ]"}}, {41047, {Glyph::Letters, "Z-"}},
        {41046, {Glyph::Letters, "Z+"}}, {40614, {Glyph::Letters, "Bld"}}, {41055, {Glyph::Letters, "+"}},
        {41056, {Glyph::Clock, {}}}, {41063, {Glyph::Letters, "Auto"}},
        // Multifocus
        {41064, {Glyph::Letters, "+"}}, {41066, {Glyph::Letters, "Del"}}, {41071, {Glyph::Move, {}}},
        {41068, {Glyph::Letters, "Z-"}}, {41069, {Glyph::Letters, "Z+"}}, {41070, {Glyph::Letters, "Auto"}},
        {41073, {Glyph::Letters, "Src"}},
        // Script and routine editor
        {40816, {Glyph::Folder, {}}}, {41036, {Glyph::Play, {}}}, {41037, {Glyph::Stop, {}}},
        {41038, {Glyph::Letters, "Ed"}}, {40825, {Glyph::Letters, "New"}}, {40817, {Glyph::Disk, {}}},
        {40813, {Glyph::Letters, ">|"}}, {40835, {Glyph::Play, {}}}, {40839, {Glyph::Letters, ">>"}},
        {40833, {Glyph::Stop, {}}}, {40834, {Glyph::Letters, "BP"}}, {40831, {Glyph::Letters, "Omit"}},
        {40828, {Glyph::Letters, "Edit"}}, {40829, {Glyph::Letters, "Del"}},
    };
    if (command >= kFirstBitplaneCommand && command <= kLastBitplaneCommand)
        return {Glyph::Plane, QString::number(command - kFirstBitplaneCommand + 1)};
    return drawings.value(command);
}

QColor bitplaneColour(int command)
{
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1 << (command - kFirstBitplaneCommand));
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Black or white, whichever reads better on the tile.
QColor inkOn(const QColor &tile)
{
    const int luminance = (tile.red() * 299 + tile.green() * 587 + tile.blue() * 114) / 1000;
    return luminance > 150 ? QColor(20, 20, 20) : QColor(255, 255, 255);
}

QPolygonF arrowHead(QPointF tip, QPointF from, qreal length)
{
    const QLineF shaft(tip, from);
    QLineF side(tip, from);
    side.setLength(length);
    QLineF left = side;
    left.setAngle(shaft.angle() + 28);
    QLineF right = side;
    right.setAngle(shaft.angle() - 28);
    return QPolygonF({tip, left.p2(), right.p2()});
}

// Draws the glyph in a 64 x 64 design space; the painter is scaled to the real size.
void drawGlyph(QPainter &p, const Drawing &drawing, const QColor &ink)
{
    QPen pen(ink, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto letters = [&](const QString &text, const QRectF &box, qreal size) {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(int(size));
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, text);
    };
    switch (drawing.glyph) {
    case Glyph::Letters: {
        const int length = int(drawing.letters.size());
        letters(drawing.letters, QRectF(2, 2, 60, 60), length <= 1 ? 40 : length == 2 ? 30 : length == 3 ? 22 : 17);
        return;
    }
    case Glyph::Line:
        p.drawLine(QPointF(14, 50), QPointF(50, 14));
        p.drawLine(QPointF(8, 44), QPointF(20, 56));
        p.drawLine(QPointF(44, 8), QPointF(56, 20));
        return;
    case Glyph::Arrow:
        p.drawLine(QPointF(12, 52), QPointF(46, 18));
        p.setBrush(ink);
        p.drawPolygon(arrowHead(QPointF(52, 12), QPointF(12, 52), 18));
        return;
    case Glyph::Parallel:
        p.drawLine(QPointF(10, 18), QPointF(54, 18));
        p.drawLine(QPointF(10, 46), QPointF(54, 46));
        pen.setWidthF(3);
        p.setPen(pen);
        p.drawLine(QPointF(32, 20), QPointF(32, 44));
        return;
    case Glyph::Curve: {
        QPainterPath path(QPointF(10, 48));
        path.cubicTo(QPointF(20, 4), QPointF(40, 60), QPointF(54, 14));
        p.drawPath(path);
        return;
    }
    case Glyph::Polygon:
        p.drawPolygon(QPolygonF({QPointF(12, 20), QPointF(36, 10), QPointF(54, 30), QPointF(40, 54), QPointF(14, 46)}));
        return;
    case Glyph::Radius:
        p.drawEllipse(QPointF(32, 32), 22, 22);
        p.drawLine(QPointF(32, 32), QPointF(48, 16));
        p.setBrush(ink);
        p.drawEllipse(QPointF(32, 32), 2.5, 2.5);
        return;
    case Glyph::Circle:
        p.drawEllipse(QPointF(32, 32), 22, 22);
        return;
    case Glyph::Angle:
        p.drawPolyline(QPolygonF({QPointF(52, 14), QPointF(12, 50), QPointF(54, 50)}));
        pen.setWidthF(3);
        p.setPen(pen);
        p.drawArc(QRectF(-4, 34, 32, 32), 0, 42 * 16);
        if (!drawing.letters.isEmpty())
            letters(drawing.letters, QRectF(34, 18, 28, 28), 22);
        return;
    case Glyph::Count:
        for (const QPointF c : {QPointF(18, 20), QPointF(44, 22), QPointF(28, 44), QPointF(50, 48)}) {
            p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
            p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
        }
        return;
    case Glyph::Blob: {
        QPainterPath path(QPointF(20, 14));
        path.cubicTo(QPointF(44, 2), QPointF(62, 30), QPointF(46, 48));
        path.cubicTo(QPointF(32, 62), QPointF(6, 52), QPointF(12, 32));
        path.closeSubpath();
        p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 110));
        p.drawPath(path);
        return;
    }
    case Glyph::Grid:
    case Glyph::FineGrid: {
        const int lines = drawing.glyph == Glyph::Grid ? 3 : 5;
        pen.setWidthF(drawing.glyph == Glyph::Grid ? 3 : 2);
        p.setPen(pen);
        p.drawRect(QRectF(10, 10, 44, 44));
        for (int i = 1; i <= lines; ++i) {
            const qreal at = 10 + 44.0 * i / (lines + 1);
            p.drawLine(QPointF(at, 10), QPointF(at, 54));
            p.drawLine(QPointF(10, at), QPointF(54, at));
        }
        if (!drawing.letters.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(inkOn(ink));
            p.drawEllipse(QPointF(32, 32), 12, 12);
            p.setPen(ink);
            letters(drawing.letters, QRectF(20, 20, 24, 24), 18);
        }
        return;
    }
    case Glyph::Crosshair:
        p.drawEllipse(QPointF(32, 32), 16, 16);
        p.drawLine(QPointF(32, 6), QPointF(32, 58));
        p.drawLine(QPointF(6, 32), QPointF(58, 32));
        return;
    case Glyph::Pen: {
        QPainterPath stroke(QPointF(8, 50));
        stroke.cubicTo(QPointF(18, 30), QPointF(26, 60), QPointF(36, 40));
        p.drawPath(stroke);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(38, 36), QPointF(54, 12), QPointF(60, 18), QPointF(42, 40)}));
        return;
    }
    case Glyph::Square:
        p.drawRect(QRectF(14, 14, 36, 36));
        return;
    case Glyph::Fill:
        p.drawRect(QRectF(12, 12, 40, 40));
        p.setBrush(ink);
        p.drawRect(QRectF(12, 32, 40, 20));
        return;
    case Glyph::Eraser:
        p.translate(32, 32);
        p.rotate(-35);
        p.drawRect(QRectF(-22, -11, 44, 22));
        p.setBrush(ink);
        p.drawRect(QRectF(-22, -11, 16, 22));
        p.resetTransform();
        return;
    case Glyph::Move:
        p.drawLine(QPointF(32, 14), QPointF(32, 50));
        p.drawLine(QPointF(14, 32), QPointF(50, 32));
        p.setBrush(ink);
        p.drawPolygon(arrowHead(QPointF(32, 6), QPointF(32, 32), 12));
        p.drawPolygon(arrowHead(QPointF(32, 58), QPointF(32, 32), 12));
        p.drawPolygon(arrowHead(QPointF(6, 32), QPointF(32, 32), 12));
        p.drawPolygon(arrowHead(QPointF(58, 32), QPointF(32, 32), 12));
        return;
    case Glyph::ScaleBar:
        p.drawLine(QPointF(8, 40), QPointF(56, 40));
        for (const qreal x : {8.0, 32.0, 56.0})
            p.drawLine(QPointF(x, 30), QPointF(x, 48));
        letters(QStringLiteral("µm"), QRectF(8, 6, 48, 24), 18);
        return;
    case Glyph::Magnifier:
        p.drawEllipse(QPointF(26, 26), 15, 15);
        pen.setWidthF(8);
        p.setPen(pen);
        p.drawLine(QPointF(38, 38), QPointF(54, 54));
        return;
    case Glyph::FullScreen:
        for (const QPointF c : {QPointF(10, 10), QPointF(54, 10), QPointF(54, 54), QPointF(10, 54)}) {
            const qreal dx = c.x() < 32 ? 14 : -14;
            const qreal dy = c.y() < 32 ? 14 : -14;
            p.drawPolyline(QPolygonF({c + QPointF(dx, 0), c, c + QPointF(0, dy)}));
        }
        return;
    case Glyph::Folder:
        p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 90));
        p.drawPolygon(QPolygonF({QPointF(8, 18), QPointF(24, 18), QPointF(28, 24), QPointF(56, 24), QPointF(56, 52),
                                 QPointF(8, 52)}));
        return;
    case Glyph::Disk:
        p.drawPolygon(QPolygonF({QPointF(10, 10), QPointF(48, 10), QPointF(54, 16), QPointF(54, 54), QPointF(10, 54)}));
        p.setBrush(ink);
        p.drawRect(QRectF(20, 10, 22, 14));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(18, 34, 28, 20));
        return;
    case Glyph::Clock:
        p.drawEllipse(QPointF(32, 32), 22, 22);
        p.drawPolyline(QPolygonF({QPointF(32, 18), QPointF(32, 32), QPointF(44, 38)}));
        return;
    case Glyph::Play:
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(18, 12), QPointF(52, 32), QPointF(18, 52)}));
        return;
    case Glyph::Stop:
        p.setBrush(ink);
        p.drawRect(QRectF(16, 16, 32, 32));
        return;
    case Glyph::Plane:
        letters(drawing.letters, QRectF(2, 2, 60, 60), drawing.letters.size() == 1 ? 36 : 30);
        return;
    }
}

// Paints one command's icon at any size and keeps what it painted.
class TileIconEngine : public QIconEngine
{
public:
    explicit TileIconEngine(int command)
        : m_command(command)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor tile = m_command >= kFirstBitplaneCommand && m_command <= kLastBitplaneCommand
                          ? bitplaneColour(m_command)
                          : SetColour(IconSetOf(m_command));
        if (mode == QIcon::Disabled) {
            const int grey = qGray(tile.rgb());
            tile = QColor(grey, grey, grey, 120);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 64.0, rect.height() / 64.0);
        painter->setPen(QPen(tile.darker(150), 2));
        painter->setBrush(tile);
        painter->drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
        QColor ink = inkOn(tile);
        if (mode == QIcon::Disabled)
            ink.setAlpha(140);
        drawGlyph(*painter, drawingOf(m_command), ink);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const quint64 key = (quint64(size.width()) << 32) | (quint64(size.height()) << 8) | quint64(mode);
        if (const auto cached = m_pixmaps.constFind(key); cached != m_pixmaps.cend())
            return cached.value();
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        m_pixmaps.insert(key, drawn);
        return drawn;
    }

    QIconEngine *clone() const override { return new TileIconEngine(m_command); }
    QString key() const override { return QStringLiteral("LumaxisTile"); }

private:
    int m_command;
    QHash<quint64, QPixmap> m_pixmaps;
};

} // namespace

const QList<IconSet> &IconSets()
{
    static const QList<IconSet> sets = {
        {11594, {40585, 40586, 40589, 40590, 40593}},
        {11593, {40385, 40386, 40387, 40436, 40437, 40430, 40598, 40607, 41074}},
        {11596, {40723, 40724, 40756, 40725, 40726, 40727, 40757, 40758, 41015}},
        {11597, {40399, 40398, 41045, 40820, 40821}},
        {11598, {40994, 41007, 40992, 40993}},
        {11599, {40420, 41033, 40404, 40348, 40402}},
        {11600, {40699, 40701, 40700, 40434, 40435, 40383, 40384, 40425, 40424, 40868, 40608}},
        {11601, {40388, 40374, 40389, 40390, 40373, 41032, 40379, 41014, 40392, 40356, 40380, 40609, 40926, 40395,
                 40610, 40487, 40161, 40167, 40166}},
        {11591, {41049, 40601, 41047, 41046, 40614, 41055, 41056, 41063}},
        {11602, {41064, 41066, 41071, 41068, 41069, 41070, 41073}},
        {11603, {40816, 41036, 41037, 41038, 40614}},
        {11604, {40825, 40816, 40817, 40813, 40835, 40839, 40833, 40834, 40831, 40828, 40829}},
        {10005, {40371, 40372, 40376, 40439, 40440, 40009, 41042}},
        {kBitplaneSet, {40930, 40931, 40932, 40933, 40934, 40935, 40936, 40937, 40938, 40939, 40940, 40941, 40942,
                        40943, 40944, 40945}},
    };
    return sets;
}

int IconSetOf(int command)
{
    static const QHash<int, int> owners = [] {
        QHash<int, int> map;
        for (const IconSet &set : IconSets()) {
            for (int id : set.commands)
                map.insert(id, set.resourceId); // a later set replaces an earlier one
        }
        return map;
    }();
    return owners.value(command, 0);
}

QColor SetColour(int resourceId)
{
    switch (resourceId) {
    case 11593: return QColor(46, 94, 160);   // main: steel blue
    case 11597: return QColor(24, 120, 120);  // camera: teal
    case 11601: return QColor(40, 130, 60);   // measure: green
    case 10005: return QColor(110, 120, 30);  // special measure: olive
    case 11599: return QColor(150, 95, 35);   // database: amber brown
    case 11598: return QColor(120, 80, 50);   // case search: brown
    case 11600: return QColor(110, 60, 150);  // image adjustment: purple
    case 11594: return QColor(220, 120, 20);  // annotation: orange
    case 11596: return QColor(175, 35, 55);   // bitplane tools: crimson
    case 11603: return QColor(70, 80, 110);   // script: slate
    case 11604: return QColor(60, 50, 130);   // routine editor: indigo
    case 11591: return QColor(20, 140, 110);  // montage: sea green
    case 11602: return QColor(20, 110, 150);  // multifocus: cerulean
    default: return QColor(128, 128, 128);
    }
}

QIcon Icon(int command)
{
    static QHash<int, QIcon> icons;
    if (IconSetOf(command) == 0)
        return QIcon();
    auto it = icons.find(command);
    if (it == icons.end())
        it = icons.insert(command, QIcon(new TileIconEngine(command))); // the icon owns its engine
    return it.value();
}

void InstallIcons(platform::CommandRegistry &registry)
{
    for (const IconSet &set : IconSets()) {
        for (int id : set.commands)
            registry.action(id)->setIcon(Icon(id));
    }
}

} // namespace toolbaricons

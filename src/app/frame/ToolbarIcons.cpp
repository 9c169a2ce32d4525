/*
 * Draws command icons as vector pictograms on coloured rounded tiles, from the icon data in the
 * command table. Icon() keeps one QIcon per command, backed by a TileIconEngine that paints when a
 * size is asked for and stores the resulting pixmap. The engine picks the tile colour from the
 * bitplane or the icon set, derives a contrasting ink and lets drawGlyph() draw in a 64 x 64
 * space. IconSets() groups the table's commands by set, and InstallIcons() walks these groups to
 * put the icons on the registry's actions.
 */
#include "app/frame/ToolbarIcons.h"

#include "app/frame/CommandTable.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "platform/widgets/CommandRegistry.h"

#include <QAction>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace toolbaricons {

namespace {

using commands::Glyph;

bool isBitplaneCommand(int command)
{
    return command >= ID_VIEW_BITPLANE_FIRST && command <= ID_VIEW_BITPLANE_LAST;
}

// The command must be in the bitplane range, since its offset becomes a bit mask: the third
// command has offset 2 and asks for mask 4. COLORREF holds red in the lowest byte, then green,
// then blue.
QColor bitplaneColour(int command)
{
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1 << (command - ID_VIEW_BITPLANE_FIRST));
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Black or white, whichever reads better on the tile.
QColor inkOn(const QColor &tile)
{
    // The weights add up to 1000, so the result stays within 0 to 255. The orange tile (220, 120,
    // 20) gives 138 and so gets white ink.
    const int luminance = (tile.red() * 299 + tile.green() * 587 + tile.blue() * 114) / 1000;
    return luminance > 150 ? QColor(20, 20, 20) : QColor(255, 255, 255);
}

// Returns a triangle whose two barbs start at the tip and lie 28 degrees to either side of the
// line back to from. Only the direction of from counts, not its distance. For tip (32, 6), from
// (32, 32) and length 12 the barbs end near (26.4, 16.6) and (37.6, 16.6).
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
void drawGlyph(QPainter &p, const commands::Icon &drawing, const QColor &ink)
{
    QPen pen(ink, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The font size is in design units and shrinks with the painter's scale, like the line widths.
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
        // Longer lettering gets a smaller font so that it fits the same box: 40 for one letter, 30
        // for two, 22 for three, 17 beyond that.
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
        // The painter holds its own copy of the pen, so a new width takes effect only after
        // setPen() is called again.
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
        // The brush is filled only now, so the large circle stays hollow and just the centre dot
        // is solid.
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
        // The arc's box is centred on the vertex (12, 50) with radius 16. Qt counts angles in
        // sixteenths of a degree, anticlockwise from three o'clock; the upper leg rises 36 over
        // 40, which is about 42 degrees, so the arc ends on it.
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
        // A translucent fill lets the tile colour show through inside the outline.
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
            // Spaces the inner lines evenly between the edges at 10 and 54: three lines fall at
            // 21, 32 and 43.
            const qreal at = 10 + 44.0 * i / (lines + 1);
            p.drawLine(QPointF(at, 10), QPointF(at, 54));
            p.drawLine(QPointF(10, at), QPointF(54, at));
        }
        if (!drawing.letters.isEmpty()) {
            p.setPen(Qt::NoPen);
            // The middle lines cross at the centre, so a disc covers them before the lettering is
            // drawn there. Its colour contrasts with the ink: white ink gets a dark disc, dark ink
            // a white one.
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
        // Puts the origin at the centre so that the rotation turns the shape about its middle; the
        // rectangles below are given around (0, 0).
        p.translate(32, 32);
        p.rotate(-35);
        p.drawRect(QRectF(-22, -11, 44, 22));
        p.setBrush(ink);
        p.drawRect(QRectF(-22, -11, 16, 22));
        // This drops the scale set by paint() as well, so nothing may be drawn after it; the
        // restore() in paint() brings back the caller's transform.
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
            // The arms point inwards from each corner: (10, 10) gets ends at (24, 10) and (10,
            // 24), while (54, 10) gets (40, 10) and (54, 24).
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
        // The brush is cleared again so that the lower rectangle is only outlined.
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

    // Paints the tile first and the glyph over it. The on/off state is ignored, which is why
    // pixmap() can leave it out of its key.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor tile = isBitplaneCommand(m_command) ? bitplaneColour(m_command) : SetColour(IconSetOf(m_command));
        if (mode == QIcon::Disabled) {
            // The disabled tile is a translucent grey of the same brightness; the ink is chosen
            // from this grey afterwards and made translucent too.
            const int grey = qGray(tile.rgb());
            tile = QColor(grey, grey, grey, 120);
        }
        // The painter may belong to the caller, so its transform, pen, brush and font are put back
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // Maps the design space onto the rectangle: at 32 x 32 the factor is 0.5 and a 4.5 wide
        // stroke becomes 2.25 pixels. A rectangle that is not square stretches the icon.
        painter->scale(rect.width() / 64.0, rect.height() / 64.0);
        painter->setPen(QPen(tile.darker(150), 2));
        painter->setBrush(tile);
        painter->drawRoundedRect(QRectF(1, 1, 62, 62), 10, 10);
        QColor ink = inkOn(tile);
        if (mode == QIcon::Disabled)
            ink.setAlpha(140);
        drawGlyph(*painter, commands::Record(m_command).icon, ink);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Packs width, height and mode into separate bit fields, the mode in the low eight bits. A
        // 32 x 32 icon in normal mode (0) has low bits 0x2000, in disabled mode (1) 0x2001.
        const quint64 key = (quint64(size.width()) << 32) | (quint64(size.height()) << 8) | quint64(mode);
        if (const auto cached = m_pixmaps.constFind(key); cached != m_pixmaps.cend())
            return cached.value();
        QPixmap drawn(size);
        // A new pixmap has undefined content, and the tile leaves the corners uncovered.
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is stored and returned.
            QPainter painter(&drawn);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        m_pixmaps.insert(key, drawn);
        return drawn;
    }

    // The copy starts without stored pixmaps and paints them again when asked.
    QIconEngine *clone() const override { return new TileIconEngine(m_command); }
    QString key() const override { return QStringLiteral("LumaxisTile"); }

private:
    int m_command;
    QHash<quint64, QPixmap> m_pixmaps;
};

} // namespace

const QList<IconSet> &IconSets()
{
    // Built once, on the first call. Sets appear in the order in which the command table first
    // mentions them, and commands keep the table's order within their set.
    static const QList<IconSet> sets = [] {
        QList<IconSet> list;
        for (const commands::CommandRecord &record : commands::Records()) {
            if (record.icon.set == commands::NoIconSet)
                continue;
            auto set = std::find_if(list.begin(), list.end(),
                                    [&](const IconSet &s) { return s.resourceId == record.icon.set; });
            // insert() returns the new element, so set is valid for the append below in either
            // case.
            if (set == list.end())
                set = list.insert(list.end(), IconSet{record.icon.set, {}});
            set->commands.append(record.id);
        }
        return list;
    }();
    return sets;
}

int IconSetOf(int command)
{
    return commands::Record(command).icon.set;
}

QColor SetColour(int resourceId)
{
    // Each colour here has a luminance of at most 150 by the formula in inkOn(), so enabled icons
    // on set tiles get white ink. A lighter colour above that limit would switch its set to dark
    // ink.
    switch (resourceId) {
    case commands::MainSet:
        return QColor(46, 94, 160); // steel blue
    case commands::CameraSet:
        return QColor(24, 120, 120); // teal
    case commands::MeasureSet:
        return QColor(40, 130, 60); // green
    case commands::SpecialMeasureSet:
        return QColor(110, 120, 30); // olive
    case commands::DatabaseSet:
        return QColor(150, 95, 35); // amber brown
    case commands::CaseSearchSet:
        return QColor(120, 80, 50); // brown
    case commands::ImageAdjustmentSet:
        return QColor(110, 60, 150); // purple
    case commands::AnnotationSet:
        return QColor(220, 120, 20); // orange
    case commands::BitplaneToolSet:
        return QColor(175, 35, 55); // crimson
    case commands::ScriptSet:
        return QColor(70, 80, 110); // slate
    case commands::RoutineEditorSet:
        return QColor(60, 50, 130); // indigo
    case commands::MontageSet:
        return QColor(20, 140, 110); // sea green
    case commands::MultifocusSet:
        return QColor(20, 110, 150); // cerulean
    default: return QColor(128, 128, 128);
    }
}

QIcon Icon(int command)
{
    // Shared by all callers and not locked, so calls must come from the GUI thread.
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
        // Setting an icon draws nothing yet; the pixmaps are made when a menu or toolbar asks for
        // them. Actions of commands without a set are left alone.
        for (int id : set.commands)
            registry.action(id)->setIcon(Icon(id));
    }
}

} // namespace toolbaricons

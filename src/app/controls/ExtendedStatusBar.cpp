/*
 * Draws a status bar from a list of pane descriptions and keeps child controls and a scroll timer
 * in step with them. Setters change a pane and request a repaint; paintEvent then draws the panes
 * through paintPane, using the text, picture and colours of the current mode. GetPaneRect is the
 * one source of pane geometry, shared by painting, hit testing and control layout. After the flags
 * or the set of panes change, updateTimer must run, since it creates missing progress bars, starts
 * or stops the timer and lays the controls out. Saved descriptions are keyed by pane index, so
 * replacing the panes drops them.
 */
#include "app/controls/ExtendedStatusBar.h"

#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "platform/RecordFields.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

LUMAXIS_IMPLEMENT_SERIAL(XPaneInfo, platform::Serializable, 1)

namespace {

constexpr int kRecordVersion = 1;
constexpr int kBarHeight = 22;
constexpr int kGripSize = 12;
constexpr int kScrollInterval = 50; // milliseconds per pixel of scrolling
constexpr int kMaxPanes = 256;

QColor menuColour()
{
    return QApplication::palette().color(QPalette::Window);
}

// The alpha byte is dropped here and colourOf puts back 0xFF, so a translucent colour comes back
// opaque after storing and reading.
quint32 rgbOf(const QColor &colour)
{
    return quint32(colour.rgb() & 0xFFFFFF);
}

QColor colourOf(quint32 rgb)
{
    return QColor(QRgb(0xFF000000u | (rgb & 0xFFFFFFu)));
}

// Tries the name as given first, then under the resource prefix. The result is a null pixmap when
// the name is empty or neither loads, which paintPane takes as no picture.
QPixmap pictureOf(const QString &name)
{
    if (name.isEmpty())
        return {};
    QPixmap picture(name);
    if (picture.isNull())
        picture.load(QStringLiteral(":/bitmaps/") + name);
    return picture;
}

} // namespace

// ---- XPaneInfo

XPaneInfo::XPaneInfo()
    : font(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
{
    const QPalette palette = QApplication::palette();
    const QColor menu = menuColour();
    for (int mode = 0; mode < 2; ++mode) {
        textColor[mode] = palette.color(QPalette::WindowText);
        backColor[mode] = menu;
    }
    // The second mode's background: the menu colour with every channel halved.
    backColor[1] = QColor(menu.red() / 2, menu.green() / 2, menu.blue() / 2);
}

// One routine serves both directions, so the sequence of field calls is the record's layout:
// reordering them makes stored records unreadable. Family and point size travel through locals
// because they are parts of the QFont and not members of their own.
void XPaneInfo::serialize(platform::Archive &archive)
{
    QString family = font.family();
    qint32 pointSize = font.pointSize();
    platform::RecordFields fields(archive);
    fields.version(kRecordVersion, [](quint16 stored) {
        if (stored != kRecordVersion)
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema, QStringLiteral("XPaneInfo"));
    });
    fields.field(id).field(width);
    for (int mode = 0; mode < 2; ++mode) {
        fields.field(text[mode]).field(bitmap[mode]);
        fields.as<quint32>(textColor[mode], rgbOf, colourOf).as<quint32>(backColor[mode], rgbOf, colourOf);
    }
    fields.field(family).field(pointSize).field(flags).field(hScroll).field(vScroll);
    // The limits below apply to values that were read; storing leaves the pane untouched.
    if (fields.isStoring())
        return;
    width = std::clamp(width, 0, 10000);
    // What the record leaves unnamed keeps the pane's default font.
    if (!family.isEmpty())
        font.setFamily(family);
    // QFont reports a point size of -1 when its size was set in pixels, so such a record keeps the
    // default size here.
    if (pointSize > 0 && pointSize <= 200)
        font.setPointSize(pointSize);
}

// ---- CExtendedStatusBar

CExtendedStatusBar::CExtendedStatusBar(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CExtendedStatusBar"));
    setFixedHeight(kBarHeight);
    m_timer->setInterval(kScrollInterval);
    connect(m_timer, &QTimer::timeout, this, &CExtendedStatusBar::ScrollTick);
}

CExtendedStatusBar::~CExtendedStatusBar() = default;

bool CExtendedStatusBar::Create(QWidget *parent)
{
    if (!parent) {
        platform::Prompts::current().messageBox(QStringLiteral("Unable to create Statusbar."));
        return false;
    }
    // Reparenting hides a widget in Qt, hence the show() below. The geometry is taken from the
    // parent's present size, for instance y = 578 in a parent 600 pixels high.
    setParent(parent);
    setProperty("controlId", StatusBarId);
    // Remembered only for dialogs: HitTest then expects points in the dialog's coordinates.
    if (qobject_cast<QDialog *>(parent))
        m_dialogParent = parent;
    setGeometry(0, parent->height() - kBarHeight, parent->width(), kBarHeight);
    show();
    return true;
}

// Replaces all panes, or returns false with nothing changed when there are more than 256 ids. That
// is the limit Serialize applies too, so a bar built here stays within what can be read back.
bool CExtendedStatusBar::SetIndicators(const QList<int> &ids)
{
    if (ids.size() > kMaxPanes)
        return false;
    // The controls are children of the bar and the panes merely point at them, so clearing the
    // panes alone would leave them on screen.
    for (auto &pane : m_panes)
        delete pane->control.data();
    m_panes.clear();
    m_saved.clear();
    for (int id : ids) {
        auto pane = std::make_unique<XPaneInfo>();
        pane->id = id;
        m_panes.push_back(std::move(pane));
    }
    updateTimer();
    update();
    return true;
}

// The index must be valid: at() throws std::out_of_range otherwise, and a negative index turns
// into a huge unsigned one. The other methods that take an index check it before coming here.
XPaneInfo &CExtendedStatusBar::GetPane(int index)
{
    return *m_panes.at(std::size_t(index));
}

const XPaneInfo &CExtendedStatusBar::GetPane(int index) const
{
    return *m_panes.at(std::size_t(index));
}

// The first save wins: a second call before RestorePane leaves the earlier description in place,
// so nested temporary changes still return to the original state.
void CExtendedStatusBar::SavePane(int index)
{
    if (index < 0 || index >= GetPaneCount() || m_saved.contains(index))
        return;
    m_saved.insert(index, GetPane(index));
}

bool CExtendedStatusBar::RestorePane(int index)
{
    const auto saved = m_saved.find(index);
    if (saved == m_saved.end() || index >= GetPaneCount())
        return false;
    XPaneInfo &pane = GetPane(index);
    // The live control is held across the assignment, because the saved copy may point at one that
    // has since been replaced or deleted.
    QPointer<QWidget> control = pane.control;
    pane = saved.value();
    pane.control = control;
    // Dropping the copy lets the next SavePane for this index take a new one.
    m_saved.erase(saved);
    updateTimer();
    update();
    return true;
}

void CExtendedStatusBar::SetPaneNumbers(int index, int first, int second)
{
    if (index < 0 || index >= GetPaneCount())
        return;
    GetPane(index).text[0] = QString::asprintf("%d", first);
    GetPane(index).text[1] = QString::asprintf("%d", second);
    update();
}

// Builds a fresh font from the face and size, so weight or italics of the pane's earlier font are
// not carried over.
void CExtendedStatusBar::SetPaneFont(int index, int pointSize, const QString &face)
{
    if (index < 0 || index >= GetPaneCount() || pointSize <= 0)
        return;
    QFont font(face);
    font.setPointSize(pointSize);
    GetPane(index).font = font;
    update();
}

// The bar takes the control as its child and deletes the one it replaces; passing the same control
// again keeps it, and null removes the present one.
void CExtendedStatusBar::SetPaneControl(int index, QWidget *control)
{
    if (index < 0 || index >= GetPaneCount())
        return;
    XPaneInfo &pane = GetPane(index);
    if (pane.control && pane.control != control)
        delete pane.control.data();
    pane.control = control;
    if (control) {
        control->setParent(this);
        control->show();
    }
    layoutControls();
}

void CExtendedStatusBar::SetPaneFlags(int index, quint32 flags)
{
    if (index < 0 || index >= GetPaneCount())
        return;
    GetPane(index).flags = flags;
    updateTimer();
    update();
}

// Any non-zero value becomes 1, which keeps m_mode a valid index into the two-element arrays of a
// pane.
void CExtendedStatusBar::SetMode(int mode)
{
    m_mode = mode ? 1 : 0;
    update();
}

QRect CExtendedStatusBar::GetPaneRect(int index) const
{
    if (index < 0 || index >= GetPaneCount())
        return {};
    // The first pane takes what the others leave; the rest follow at their widths, up to the grip.
    int fixed = 0;
    for (int i = 1; i < GetPaneCount(); ++i)
        fixed += GetPane(i).width;
    // With a bar 400 wide and three panes of 100, the fixed part is 200 and the first pane gets
    // 400 - 12 - 200 = 188. Pane 2 then starts at 188 + 100 = 288 and ends at the grip, at 388. On
    // a bar too narrow for the fixed panes the first shrinks to 0 and the others run past the
    // right edge.
    const int firstWidth = std::max(0, width() - kGripSize - fixed);
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += i == 0 ? firstWidth : GetPane(i).width;
    return QRect(left, 0, index == 0 ? firstWidth : GetPane(index).width, height());
}

int CExtendedStatusBar::HitTest(const QPoint &point) const
{
    const QPoint local = m_dialogParent ? mapFrom(m_dialogParent, point) : point;
    for (int index = 0; index < GetPaneCount(); ++index) {
        if (GetPaneRect(index).contains(local))
            return index;
    }
    return -1;
}

void CExtendedStatusBar::Serialize(platform::Archive &archive)
{
    // Read whole: only then does the bar change. The bar owns each pane once, so a reference to a
    // pane read before (a second owner) is damage, as is an empty entry.
    const bool refusing = archive.refusesBackReferences();
    archive.setRefuseBackReferences(true);
    // The mode is read into a local, like the panes into their own list, so an exception on the
    // way leaves the members as they were.
    qint32 mode = m_mode;
    std::vector<std::unique_ptr<XPaneInfo>> read;
    std::vector<std::unique_ptr<XPaneInfo>> &panes = archive.isStoring() ? m_panes : read;
    platform::RecordFields fields(archive);
    fields.field(mode).list(
        panes,
        [](platform::RecordFields &each, std::unique_ptr<XPaneInfo> &pane) {
            each.object(pane);
            if (!pane)
                throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                                 QStringLiteral("an empty pane entry"));
        },
        [](quint64 count) {
            if (count > quint64(kMaxPanes))
                throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                                 QStringLiteral("too many panes"));
        });
    archive.setRefuseBackReferences(refusing);
    if (fields.isStoring())
        return;
    // Controls are not part of the record. The old ones go with their panes, and updateTimer below
    // makes new progress bars for panes whose flags ask for them.
    for (auto &pane : m_panes)
        delete pane->control.data();
    m_panes = std::move(read);
    m_saved.clear();
    m_mode = mode ? 1 : 0;
    updateTimer();
    update();
}

void CExtendedStatusBar::ScrollTick()
{
    for (auto &pane : m_panes) {
        const QFontMetrics metrics(pane->font);
        const QString text = pane->text[m_mode];
        // The maximum with 1 keeps the modulo from dividing by zero. With a span of 40 the offset
        // runs 0 to 39 and returns to 0. The span is measured on the current mode's text, so after
        // a change to a shorter text the next tick brings the offset back into range.
        if (pane->flags & XPaneInfo::ScrollHorizontally) {
            // The repeated text is followed by two spaces; the offset wraps at the content's size.
            const int span = std::max(1, metrics.horizontalAdvance(text + QStringLiteral("  ")));
            pane->hScroll = (pane->hScroll + 1) % span;
        }
        if (pane->flags & XPaneInfo::ScrollVertically)
            pane->vScroll = (pane->vScroll + 1) % std::max(1, metrics.height());
    }
    update();
}

void CExtendedStatusBar::updateTimer()
{
    const bool scrolling = std::any_of(m_panes.begin(), m_panes.end(), [](const auto &pane) {
        return (pane->flags & (XPaneInfo::ScrollHorizontally | XPaneInfo::ScrollVertically)) != 0;
    });
    for (int index = 0; index < GetPaneCount(); ++index) {
        XPaneInfo &pane = GetPane(index);
        // A pane that already holds a progress bar is skipped, so repeated calls keep the bar and
        // its value; a control of another type is replaced.
        if ((pane.flags & XPaneInfo::HoldsProgress) && !qobject_cast<QProgressBar *>(pane.control.data())) {
            auto *progress = new QProgressBar(this);
            progress->setTextVisible(false);
            if (pane.flags & XPaneInfo::SmoothProgress)
                progress->setProperty("smooth", true);
            SetPaneControl(index, progress);
        }
    }
    // Starting a running timer would begin its interval again, so frequent flag changes could hold
    // the scrolling back.
    if (scrolling && !m_timer->isActive())
        m_timer->start();
    else if (!scrolling)
        m_timer->stop();
    layoutControls();
}

void CExtendedStatusBar::layoutControls()
{
    for (int index = 0; index < GetPaneCount(); ++index) {
        // The control is one pixel larger than the pane on all four sides, so its outer edge falls
        // outside the pane.
        if (QWidget *control = GetPane(index).control)
            control->setGeometry(GetPaneRect(index).adjusted(-1, -1, 1, 1));
    }
}

void CExtendedStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

bool CExtendedStatusBar::event(QEvent *event)
{
    // Middle-button presses pass through to the window below, as they come.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
        // An ignored mouse event is passed on by Qt to the parent widget.
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

void CExtendedStatusBar::paintPane(QPainter &painter, int index)
{
    const XPaneInfo &pane = GetPane(index);
    const QRect area = GetPaneRect(index);
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, pane.backColor[m_mode]);
    const QPixmap picture = pictureOf(pane.bitmap[m_mode]);
    // Finds the top left corner for content of a given size. Centring wins over right or bottom
    // alignment when both flags are set, and the scroll offsets are subtracted last.
    // QRect::right() is the last pixel inside, hence the + 1: content 30 wide in a pane from 188
    // to 287 starts at 258.
    const auto aligned = [&](const QSize &size) {
        int x = area.left();
        int y = area.top();
        if (pane.flags & XPaneInfo::CentreHorizontally)
            x += (area.width() - size.width()) / 2;
        else if (pane.flags & XPaneInfo::AlignRight)
            x = area.right() + 1 - size.width();
        if (pane.flags & XPaneInfo::CentreVertically)
            y += (area.height() - size.height()) / 2;
        else if (pane.flags & XPaneInfo::AlignBottom)
            y = area.bottom() + 1 - size.height();
        return QPoint(x - pane.hScroll, y - pane.vScroll);
    };
    if (!picture.isNull()) {
        // Stretching takes precedence over repeating, and a stretched picture ignores the scroll
        // offsets.
        if (pane.flags & XPaneInfo::StretchBitmap)
            painter.drawPixmap(area, picture);
        else if (pane.flags & XPaneInfo::Repeat)
            painter.drawTiledPixmap(area, picture, QPoint(pane.hScroll, pane.vScroll));
        else
            painter.drawPixmap(aligned(picture.size()), picture);
    }
    const QString text = pane.text[m_mode];
    if (!text.isEmpty()) {
        painter.setFont(pane.font);
        painter.setPen(pane.textColor[m_mode]);
        const QFontMetrics metrics(pane.font);
        if (pane.flags & XPaneInfo::Repeat) {
            const QString unit = text + QStringLiteral("  ");
            const int step = std::max(1, metrics.horizontalAdvance(unit));
            const QPoint start = aligned(QSize(step, metrics.height()));
            // Copies start left of the pane by the scroll offset and go on until its right edge is
            // covered: for a pane from 0 to 99, an offset of 10 and a step of 50, they are at -10,
            // 40 and 90. Only the y of start is used, so horizontal alignment has no effect on
            // repeated text. drawText expects the baseline, hence the added ascent.
            for (int x = area.left() - pane.hScroll; x < area.right() + 1; x += step)
                painter.drawText(QPoint(x, start.y() + metrics.ascent()), unit);
        } else {
            const QPoint at = aligned(QSize(metrics.horizontalAdvance(text), metrics.height()));
            painter.drawText(QPoint(at.x(), at.y() + metrics.ascent()), text);
        }
    }
    painter.restore();
}

void CExtendedStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int index = 0; index < GetPaneCount(); ++index)
        paintPane(painter, index);
    // The size grip: diagonal lines in the light and dark edge colours.
    const QPalette colours = palette();
    const QRect grip(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize);
    // Offsets 3, 7 and 11 give three pairs of lines, the dark one a pixel nearer the corner than
    // the light one.
    for (int offset = 3; offset < kGripSize; offset += 4) {
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(grip.right() - offset, grip.bottom(), grip.right(), grip.bottom() - offset);
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(grip.right() - offset + 1, grip.bottom(), grip.right(), grip.bottom() - offset + 1);
    }
}

#include "app/frame/DockingPanes.h"

#include "platform/ProfileStore.h"
#include "resources/StringTable.h"

#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <functional>

#include <algorithm>
#include <cmath>
#include <utility>

namespace panes {

namespace {

// Calls its action once, after the window it watches was first shown and laid out.
class FirstShowWatcher : public QObject
{
public:
    FirstShowWatcher(QWidget *window, std::function<void()> action)
        : QObject(window)
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_action();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

// A window system shows a window at its normal size and maximises it with one or two further
// changes of size; a restored layout is applied again at most this many times while it waits for the
// size it was saved at.
constexpr int kMaxPendingResizes = 4;

const QString kStateKey = QStringLiteral("State");
const QString kWindowSizeKey = QStringLiteral("WindowSize");
const QString kPaneSizesKey = QStringLiteral("PaneSizes");

QString sizeToText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// "width x height"; an invalid size for anything else.
QSize sizeFromText(const QString &text)
{
    const QStringList extent = text.split(QLatin1Char('x'));
    bool widthOk = false;
    bool heightOk = false;
    const QSize size(extent.value(0).toInt(&widthOk), extent.value(1).toInt(&heightOk));
    return extent.size() == 2 && widthOk && heightOk && size.width() > 0 && size.height() > 0 ? size : QSize();
}

} // namespace

// Notes when the operator drags a splitter between the panes and the view: the window itself gets
// the press (the splitters are the window's, not a child's) and a move with the button held.
class WindowWatcher : public QObject
{
public:
    WindowWatcher(QWidget *window, DockingPanes &panes)
        : QObject(window)
        , m_panes(panes)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseMove:
            if (m_pressed && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
                m_panes.OperatorDraggedSplitter();
            break;
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    DockingPanes &m_panes;
    bool m_pressed = false;
};

const QList<PaneSpec> &Specs()
{
    static const QList<PaneSpec> specs = {
        {CaseSearch, {400, 285}, Qt::LeftDockWidgetArea, 0, {400, 450}, true},
        {CasePreview, {400, 515}, Qt::LeftDockWidgetArea, CaseSearch, {200, 250}, false},
        {Results, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, false},
        {Statistics, {500, 500}, Qt::RightDockWidgetArea, Results, {200, 300}, false},
        {Compare, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, false},
        {RoutineEditor, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, false},
        {Montage, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, false},
        {Multifocus, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, false},
        {ImageExplorer, {500, 500}, Qt::RightDockWidgetArea, 0, {200, 300}, true},
    };
    return specs;
}

QString PaneTitle(int id)
{
    return platform::loadString(id).section(QLatin1Char('\n'), 0, 0);
}

DockingPanes::DockingPanes(QMainWindow *window)
    : m_window(window)
{
    m_window->installEventFilter(new WindowWatcher(m_window, *this));
}

void DockingPanes::Create(const QMap<int, QWidget *> &contents)
{
    QDockWidget *rightGroup = nullptr;
    for (const PaneSpec &spec : Specs()) {
        auto *dock = new QDockWidget(PaneTitle(spec.id), m_window);
        dock->setObjectName(QString::number(spec.id));
        QWidget *content = contents.value(spec.id);
        if (!content) {
            // The pane's own window comes with its part of the program; until then it shows its title.
            auto *placeholder = new QLabel(PaneTitle(spec.id));
            placeholder->setAlignment(Qt::AlignCenter);
            content = placeholder;
        }
        content->setMinimumSize(spec.minimumSize);
        dock->setWidget(content);
        m_window->addDockWidget(spec.area, dock);
        if (spec.below && m_panes.contains(spec.below)) {
            m_window->splitDockWidget(m_panes.value(spec.below), dock, Qt::Vertical);
        } else if (spec.area == Qt::RightDockWidgetArea) {
            // The panes on the right share one place as tabs, each at the full height, so that opening
            // them all never stacks them taller than the screen.
            if (rightGroup)
                m_window->tabifyDockWidget(rightGroup, dock);
            else
                rightGroup = dock;
        }
        m_panes.insert(spec.id, dock);
    }
    for (const PaneSpec &spec : Specs()) {
        if (!spec.openAtFirst)
            m_panes.value(spec.id)->close();
    }
    ApplyFirstWidths();
    // A window resized before it is first laid out shares the change among the panes too, so the
    // widths are given again once the window is shown at its first size; later growth, a maximised
    // window's included, goes to the image.
    m_firstWidthsPending = true;
    m_window->installEventFilter(new FirstShowWatcher(m_window, [this] {
        if (m_firstWidthsPending)
            ApplyFirstWidths();
        m_firstWidthsPending = false;
    }));
}

void DockingPanes::ApplyFirstWidths()
{
    // The panes open at first share at most half of the window's width (never wider than the screen),
    // so the image keeps the other half; within that each takes its initial width as far as there is
    // room.
    QScreen *screen = m_window->screen();
    int available = m_window->width();
    if (screen)
        available = std::min(available, screen->availableGeometry().width());
    QList<PaneSpec> beside;
    for (const PaneSpec &spec : Specs()) {
        if (spec.openAtFirst && !spec.below)
            beside.append(spec);
    }
    const QList<int> widths = FirstWidths(beside, available / 2 - SeparatorAllowance);
    QList<QDockWidget *> docks;
    for (int i = 0; i < beside.size(); ++i) {
        QDockWidget *dock = Pane(beside.at(i).id);
        QWidget *content = dock->widget();
        // On a screen too small for the panes' least widths, those give way, not the image.
        if (content->minimumWidth() > widths.at(i))
            content->setMinimumWidth(widths.at(i));
        docks.append(dock);
        m_sized.insert(beside.at(i).id);
    }
    if (!docks.isEmpty())
        m_window->resizeDocks(docks, widths, Qt::Horizontal);
}

QList<int> DockingPanes::FirstWidths(const QList<PaneSpec> &panes, int room)
{
    QList<int> widths;
    int least = 0;
    int wanted = 0;
    for (const PaneSpec &spec : panes) {
        least += spec.minimumSize.width();
        wanted += spec.initialSize.width();
    }
    if (panes.isEmpty() || wanted <= 0)
        return widths;
    room = std::max(room, 0);
    if (least >= room) {
        // Not even the least widths fit: each pane gets its share of the room by its initial width.
        for (const PaneSpec &spec : panes)
            widths.append(int(qint64(room) * spec.initialSize.width() / wanted));
        return widths;
    }
    // Every pane has its least width; the rest of the room goes to the panes by what each still wants.
    const int spare = std::min(room, wanted) - least;
    const int still = wanted - least;
    for (const PaneSpec &spec : panes) {
        const int more = spec.initialSize.width() - spec.minimumSize.width();
        widths.append(spec.minimumSize.width() + (still > 0 ? int(qint64(spare) * std::max(more, 0) / still) : 0));
    }
    return widths;
}

void DockingPanes::ApplyInitialSize(int id)
{
    QDockWidget *dock = Pane(id);
    if (!dock || m_sized.contains(id))
        return;
    m_sized.insert(id);
    for (const PaneSpec &spec : Specs()) {
        if (spec.id != id)
            continue;
        // A pane under another takes its height there; the others their width beside the view.
        if (spec.below)
            m_window->resizeDocks({dock}, {spec.initialSize.height()}, Qt::Vertical);
        else
            m_window->resizeDocks({dock}, {spec.initialSize.width()}, Qt::Horizontal);
    }
}

void DockingPanes::KeepWithinScreen()
{
    QScreen *screen = m_window->screen();
    if (!screen)
        return;
    const QSize available = screen->availableGeometry().size();
    // On a screen too small for the panes' least sizes, the least sizes give way, not the screen.
    for (int pass = 0; pass < 6; ++pass) {
        const QSize least = m_window->minimumSizeHint();
        const bool tooWide = least.width() > available.width();
        const bool tooHigh = least.height() > available.height();
        if (!tooWide && !tooHigh)
            break;
        for (QDockWidget *dock : std::as_const(m_panes)) {
            QWidget *content = dock->widget();
            if (!content || dock->isHidden())
                continue;
            QSize size = content->minimumSize();
            if (tooWide)
                size.setWidth(std::max(80, size.width() * 3 / 4));
            if (tooHigh)
                size.setHeight(std::max(60, size.height() * 3 / 4));
            content->setMinimumSize(size);
        }
        m_window->layout()->activate();
    }
    if (!m_window->isMaximized() && !m_window->isFullScreen()) {
        const QSize bounded = m_window->size().boundedTo(available);
        if (bounded != m_window->size())
            m_window->resize(bounded);
    }
}

QDockWidget *DockingPanes::Pane(int id) const
{
    return m_panes.value(id);
}

bool DockingPanes::IsOpen(int id) const
{
    QDockWidget *dock = Pane(id);
    return dock && !dock->isHidden();
}

void DockingPanes::Show(int id)
{
    QDockWidget *dock = Pane(id);
    if (!dock || IsOpen(id))
        return;
    // A layout still waiting is applied now, so that it does not close the pane again later.
    ApplyPendingLayout();
    m_pendingLayout.clear();
    dock->show();
    dock->raise();
    ApplyInitialSize(id);
    KeepWithinScreen();
    KeepImageRoom();
}

void DockingPanes::Close(int id)
{
    ApplyPendingLayout();
    m_pendingLayout.clear();
    if (QDockWidget *dock = Pane(id))
        dock->close();
}

void DockingPanes::Toggle(int id)
{
    if (IsOpen(id))
        Close(id);
    else
        Show(id);
}

void DockingPanes::SaveLayout(const QString &section) const
{
    auto &profile = platform::ProfileStore::instance();
    profile.writeBinary(section, kStateKey, m_window->saveState(LayoutVersion));
    profile.writeString(section, kWindowSizeKey, sizeToText(m_window->size()));
    profile.writeString(section, kPaneSizesKey, SizesToText(PaneSizes()));
}

QMap<int, QSize> DockingPanes::PaneSizes() const
{
    QMap<int, QSize> sizes;
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        const QDockWidget *dock = it.value();
        if (!dock->isHidden() && dock->geometry().right() >= 0 && dock->geometry().bottom() >= 0)
            sizes.insert(it.key(), dock->size());
    }
    return sizes;
}

QString DockingPanes::SizesToText(const QMap<int, QSize> &sizes)
{
    QStringList parts;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        parts << QStringLiteral("%1:%2").arg(it.key()).arg(sizeToText(it.value()));
    return parts.join(QLatin1Char(' '));
}

QMap<int, QSize> DockingPanes::SizesFromText(const QString &text)
{
    QMap<int, QSize> sizes;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList idAndSize = part.split(QLatin1Char(':'));
        bool idOk = false;
        const int id = idAndSize.value(0).toInt(&idOk);
        const QSize size = sizeFromText(idAndSize.value(1));
        if (idAndSize.size() == 2 && idOk && size.isValid())
            sizes.insert(id, size);
    }
    return sizes;
}

bool DockingPanes::RestoreLayout(const QString &section)
{
    const auto &profile = platform::ProfileStore::instance();
    const QByteArray layout = profile.readBinary(section, kStateKey);
    m_restoredSizes = SizesFromText(profile.readString(section, kPaneSizesKey));
    if (!ApplyLayout(layout)) {
        m_restoredSizes.clear();
        return false;
    }
    // The layout gave every pane its place and size.
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it)
        m_sized.insert(it.key());
    m_firstWidthsPending = false;
    KeepWithinScreen();
    // Which panes are open holds from now; their sizes only once the window shows with its view.
    m_pendingLayout = layout;
    m_pendingSize = sizeFromText(profile.readString(section, kWindowSizeKey));
    m_pendingResizes = 0;
    ApplyPendingLayout();
    return true;
}

bool DockingPanes::ApplyLayout(const QByteArray &layout)
{
    if (layout.isEmpty())
        return false;
    // The panes' least sizes give way to the sizes the operator left them at.
    for (auto it = m_restoredSizes.cbegin(); it != m_restoredSizes.cend(); ++it) {
        QWidget *content = m_panes.contains(it.key()) ? m_panes.value(it.key())->widget() : nullptr;
        if (content)
            content->setMinimumSize(content->minimumSize().boundedTo(it.value()));
    }
    // Applying the layout may resize the window (to its new least size), and a resize applies the
    // pending layout again: Qt's main window cannot take a restoreState inside another (the outer one's
    // earlier layout items are lost), so the resize is handled once this one has returned.
    m_applyingLayout = true;
    const bool restored = m_window->restoreState(layout, LayoutVersion);
    m_applyingLayout = false;
    if (std::exchange(m_resizedWhileApplying, false))
        WindowResized();
    if (!restored)
        return false;
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it)
        it.value()->setWindowTitle(PaneTitle(it.key()));
    return true;
}

void DockingPanes::ApplyPendingLayout()
{
    if (m_pendingLayout.isEmpty() || !m_window->isVisible() || !m_window->centralWidget())
        return;
    ApplyLayout(m_pendingLayout);
    if (!m_pendingSize.isValid() || m_window->size() == m_pendingSize || ++m_pendingResizes >= kMaxPendingResizes)
        m_pendingLayout.clear();
}

void DockingPanes::WindowShown()
{
    ApplyPendingLayout();
    KeepImageRoom();
}

void DockingPanes::WindowResized()
{
    if (!m_window->isVisible())
        return;
    if (m_applyingLayout) {
        m_resizedWhileApplying = true;
        return;
    }
    ApplyPendingLayout();
    KeepImageRoom();
}

void DockingPanes::OperatorDraggedSplitter()
{
    m_operatorSized = true;
    m_pendingLayout.clear();
}

QList<QDockWidget *> DockingPanes::DockedIn(Qt::DockWidgetArea area) const
{
    QList<QDockWidget *> docks;
    for (QDockWidget *dock : std::as_const(m_panes)) {
        // A pane behind another's tab is kept out of sight, left of and above the window.
        const bool laidOut = dock->geometry().right() >= 0 && dock->geometry().bottom() >= 0;
        if (!dock->isHidden() && !dock->isFloating() && laidOut && m_window->dockWidgetArea(dock) == area)
            docks.append(dock);
    }
    return docks;
}

bool DockingPanes::GiveWay(Qt::DockWidgetArea first, Qt::DockWidgetArea second, Qt::Orientation orientation, int missing)
{
    const auto extent = [orientation](const QList<QDockWidget *> &docks) {
        QRect covered;
        for (const QDockWidget *dock : docks)
            covered = covered.united(dock->geometry());
        return orientation == Qt::Horizontal ? covered.width() : covered.height();
    };
    const QList<QDockWidget *> areas[2] = {DockedIn(first), DockedIn(second)};
    const int sizes[2] = {extent(areas[0]), extent(areas[1])};
    const int total = sizes[0] + sizes[1];
    if (missing <= 0 || total <= 0)
        return false;
    QList<QDockWidget *> docks;
    QList<int> wanted;
    for (int i = 0; i < 2; ++i) {
        if (areas[i].isEmpty() || sizes[i] <= 0)
            continue;
        // Each area gives its share of what is missing, by its present size (rounded up).
        const int share = int((qint64(missing) * sizes[i] + total - 1) / total);
        const int size = std::max(1, sizes[i] - share);
        for (QDockWidget *dock : areas[i]) {
            QWidget *content = dock->widget();
            if (!content)
                continue;
            if (orientation == Qt::Horizontal && content->minimumWidth() > size)
                content->setMinimumWidth(size);
            if (orientation == Qt::Vertical && content->minimumHeight() > size)
                content->setMinimumHeight(size);
        }
        // One pane of an area sizes the whole area: the others share its width (or height).
        docks.append(areas[i].first());
        wanted.append(size);
    }
    if (docks.isEmpty())
        return false;
    m_window->resizeDocks(docks, wanted, orientation);
    m_window->layout()->activate();
    return true;
}

void DockingPanes::KeepImageRoom()
{
    QWidget *image = m_window->centralWidget();
    if (m_operatorSized || !image || !m_window->isVisible())
        return;
    // Panes just shown or sized take their places first.
    m_window->layout()->activate();
    // A few rounds: the splitters and the panes' own least sizes may leave a pixel or two over.
    for (int round = 0; round < 3; ++round) {
        const int width = int(std::ceil(m_window->width() * ImageWidthShare));
        bool changed = image->width() < width
                    && GiveWay(Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::Horizontal, width - image->width());
        // The height the view shares with the panes above and below it.
        QRect shared = image->geometry();
        for (Qt::DockWidgetArea area : {Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea}) {
            for (const QDockWidget *dock : DockedIn(area))
                shared = shared.united(QRect(image->x(), dock->y(), image->width(), dock->height()));
        }
        const int height = int(std::ceil(shared.height() * ImageHeightShare));
        if (image->height() < height)
            changed = GiveWay(Qt::TopDockWidgetArea, Qt::BottomDockWidgetArea, Qt::Vertical, height - image->height())
                   || changed;
        if (!changed)
            break;
    }
}

} // namespace panes

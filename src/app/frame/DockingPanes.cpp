#include "app/frame/DockingPanes.h"

#include "resources/StringTable.h"

#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>

#include <functional>

#include <algorithm>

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

} // namespace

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
    dock->show();
    dock->raise();
    ApplyInitialSize(id);
    KeepWithinScreen();
}

void DockingPanes::Close(int id)
{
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

QByteArray DockingPanes::SaveLayout() const
{
    return m_window->saveState(LayoutVersion);
}

bool DockingPanes::RestoreLayout(const QByteArray &layout)
{
    if (layout.isEmpty() || !m_window->restoreState(layout, LayoutVersion))
        return false;
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it) {
        it.value()->setWindowTitle(PaneTitle(it.key()));
        // The layout gave every pane its place and size.
        m_sized.insert(it.key());
    }
    m_firstWidthsPending = false;
    KeepWithinScreen();
    return true;
}

} // namespace panes

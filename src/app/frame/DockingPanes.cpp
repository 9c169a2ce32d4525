#include "app/frame/DockingPanes.h"

#include "resources/StringTable.h"

#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>

namespace panes {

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
        dock->resize(spec.initialSize);
        if (spec.below && m_panes.contains(spec.below)) {
            m_window->addDockWidget(spec.area, dock);
            m_window->splitDockWidget(m_panes.value(spec.below), dock, Qt::Vertical);
        } else {
            m_window->addDockWidget(spec.area, dock);
        }
        m_panes.insert(spec.id, dock);
    }
    for (const PaneSpec &spec : Specs()) {
        if (!spec.openAtFirst)
            m_panes.value(spec.id)->close();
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
    for (auto it = m_panes.cbegin(); it != m_panes.cend(); ++it)
        it.value()->setWindowTitle(PaneTitle(it.key()));
    return true;
}

} // namespace panes

#pragma once

#include "platform/CommandMap.h"

#include <QHash>

#include <initializer_list>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace acquisition {

// The commands of a frame window with its own menus and tool bar (the montage and multifocus
// windows): a command map, and one action per command whose menu text is kept at 100000 + id.
// Triggering an action runs its command when the map has it enabled; menus bring the enabled and
// ticked states up to date before they open.
class FrameCommands
{
public:
    explicit FrameCommands(QWidget *owner) : m_owner(owner) {}

    platform::CommandMap &map() { return m_map; }

    // The action of each id, with its menu text (the accelerator column left out).
    void createActions(std::initializer_list<int> ids);
    QAction *action(int id) const { return m_actions.value(id); }
    QList<QAction *> actions() const { return m_actions.values(); }

    // Runs a command as its menu item or button does, then updates every action; false when it is
    // not one of the frame's or is disabled.
    bool execute(int id);
    void update();

    // The actions of these ids in order; 0 is a separator.
    void fillMenu(QMenu *menu, std::initializer_list<int> ids);
    void fillToolBar(QToolBar *toolBar, std::initializer_list<int> ids);

private:
    QWidget *m_owner;
    platform::CommandMap m_map;
    QHash<int, QAction *> m_actions;
};

} // namespace acquisition

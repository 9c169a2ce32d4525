/*
 * Turns command ids into menu and tool bar actions and sends each trigger through the command map,
 * whose update handler decides whether the command may run. createActions has to come first, since
 * the fill methods look their actions up by id. States are refreshed after a command has run and
 * when a filled menu is about to open.
 */
#include "acquisition/FrameCommands.h"

#include "resources/StringTable.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace acquisition {

void FrameCommands::createActions(std::initializer_list<int> ids)
{
    for (int id : ids) {
        // A text such as "&Save\tCtrl+S" is cut at the tab and leaves "&Save".
        const QString text = platform::loadString(100000 + id).section(QLatin1Char('\t'), 0, 0);
        auto *action = new QAction(text, m_owner);
        action->setObjectName(QString::number(id));
        QObject::connect(action, &QAction::triggered, m_owner, [this, id] { execute(id); });
        m_actions.insert(id, action);
    }
}

bool FrameCommands::execute(int id)
{
    if (!m_actions.contains(id))
        return false;
    // The map is asked afresh, because a tool bar button may still show the state of the last
    // update().
    platform::CommandUpdate state;
    m_map.onUpdateCommand(id, state);
    if (!state.enabled)
        return false;
    m_map.onCommand(id);
    update();
    return true;
}

void FrameCommands::update()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        platform::CommandUpdate state;
        m_map.onUpdateCommand(it.key(), state);
        it.value()->setEnabled(state.enabled);
        if (it.value()->isCheckable())
            it.value()->setChecked(state.checked);
    }
}

void FrameCommands::fillMenu(QMenu *menu, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(m_actions.value(id));
    }
    QObject::connect(menu, &QMenu::aboutToShow, m_owner, [this] { update(); });
}

void FrameCommands::fillToolBar(QToolBar *toolBar, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (id == 0)
            toolBar->addSeparator();
        else
            toolBar->addAction(m_actions.value(id));
    }
}

} // namespace acquisition

/*
 * Gives certain bitplane tool buttons a popup menu with one entry for each bitplane. Decorating a
 * toolbar looks up each action's command, decides the kind of button and attaches a menu. Each
 * entry carries two ids, its own and that of the tool it was opened from, and choosing it hands
 * both to the executor. Names and states are read again each time a menu is about to open, so the
 * menus need no rebuilding when these change.
 */
#include "app/frame/BitplaneToolPopups.h"

#include "app/frame/ToolbarIcons.h"
#include "platform/CommandRouter.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/CommandIds.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace toolbars {

namespace {
// Holds the entry's own command id; an action without it reads as 0, which marks it as not one of
// these entries.
constexpr char kEntryProperty[] = "bitplaneEntry";

} // namespace

ToolButtonKind BitplaneToolButtonKind(int command)
{
    switch (command) {
    case ID_BITPLANE_PEN:             // pen
    case ID_BITPLANE_LINE:            // line
    case ID_BITPLANE_FILL:            // fill
    case ID_BITPLANE_AREA:            // area
    case ID_BITPLANE_ERASER:          // eraser
    case ID_BITPLANE_SQUARE:          // square
    case ID_BITPLANE_SELECT_AND_MOVE: // select and move
        return ToolButtonKind::SplitPopup;
    case ID_CLEAR_BITPLANE:
        return ToolButtonKind::InstantPopup;
    default:
        return ToolButtonKind::Plain;
    }
}

BitplaneToolPopups::BitplaneToolPopups(platform::CommandRegistry &registry, NamesProvider names, Executor execute,
                                       QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_names(std::move(names))
    , m_execute(std::move(execute))
{
}

int BitplaneToolPopups::decorate(QToolBar *bar)
{
    if (!bar)
        return 0;
    int changed = 0;
    for (QAction *action : bar->actions()) {
        const int command = m_registry.commandId(action);
        const ToolButtonKind kind = BitplaneToolButtonKind(command);
        if (kind == ToolButtonKind::Plain)
            continue;
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        // A button that already has a menu is skipped, so decorating the same toolbar again adds
        // nothing and does not count it.
        if (!button || button->menu())
            continue;
        button->setMenu(createPopup(command, button));
        // A split button keeps its own click and opens the menu from its arrow; an instant one
        // opens the menu on any press and does not trigger its own action.
        button->setPopupMode(kind == ToolButtonKind::SplitPopup ? QToolButton::MenuButtonPopup
                                                                : QToolButton::InstantPopup);
        ++changed;
    }
    return changed;
}

QMenu *BitplaneToolPopups::createPopup(int parentCommand, QWidget *owner)
{
    auto *popup = new QMenu(owner); // owned by the button it opens from
    popup->setObjectName(QStringLiteral("BitplanePopup%1").arg(parentCommand));
    const QStringList names = m_names ? m_names() : QStringList();
    // Both ends of the id range are included. A plane beyond the list of names gets an empty text
    // instead of an out-of-range access.
    for (int i = 0; i <= ID_BITPLANE_ENTRY_LAST - ID_BITPLANE_ENTRY_FIRST; ++i) {
        const QString name = names.value(i);
        // The icon comes from the view commands and the id from the entry commands, so both id
        // ranges must list the planes in the same order.
        QAction *entry = popup->addAction(toolbaricons::Icon(ID_VIEW_BITPLANE_FIRST + i), name);
        entry->setToolTip(name);
        entry->setIconVisibleInMenu(true);
        entry->setData(parentCommand);
        entry->setProperty(kEntryProperty, ID_BITPLANE_ENTRY_FIRST + i);
        const int id = ID_BITPLANE_ENTRY_FIRST + i;
        // With this object as context, the connection ends when it is destroyed, even if the
        // button and its menu live on.
        connect(entry, &QAction::triggered, this, [this, id, parentCommand] {
            if (m_execute)
                m_execute(id, parentCommand);
        });
    }
    connect(popup, &QMenu::aboutToShow, this, [this, popup] { refresh(popup); });
    return popup;
}

void BitplaneToolPopups::refresh(QMenu *popup)
{
    if (!popup)
        return;
    const QStringList names = m_names ? m_names() : QStringList();
    for (QAction *entry : popup->actions()) {
        const int id = entryCommand(entry);
        if (id == 0)
            continue;
        const QString name = names.value(id - ID_BITPLANE_ENTRY_FIRST);
        entry->setText(name);
        entry->setToolTip(name);
        // Clearing does not choose a plane, so its entries show no state.
        if (parentCommand(entry) == ID_CLEAR_BITPLANE)
            continue;
        // The router is asked about the entry's own id, not the tool's. Setting the check mark
        // here also overrides the toggle a checkable action makes by itself when clicked.
        const platform::CommandUpdate state = m_registry.router().update(id);
        entry->setEnabled(state.enabled);
        entry->setCheckable(true);
        entry->setChecked(state.checked);
    }
}

int BitplaneToolPopups::entryCommand(const QAction *entry)
{
    return entry ? entry->property(kEntryProperty).toInt() : 0;
}

int BitplaneToolPopups::parentCommand(const QAction *entry)
{
    // The data is read only when the entry property is present, so another action's data is not
    // taken for a command id.
    return entryCommand(entry) ? entry->data().toInt() : 0;
}

} // namespace toolbars

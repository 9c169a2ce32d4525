#pragma once

#include "resources/CommandIds.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace platform {
class CommandRegistry;
}

namespace toolbars {

// The sixteen entries of a bitplane tool popup are the commands ID_BITPLANE_ENTRY_FIRST + i; the
// popup of the clear-bitplane button (ID_CLEAR_BITPLANE) clears instead of choosing the plane to paint in.

// How a toolbar shows a command's button.
enum class ToolButtonKind {
    Plain,       // the toolbar's usual button
    SplitPopup,  // the button runs the tool; its arrow opens the bitplane popup
    InstantPopup // the button opens the bitplane popup
};
ToolButtonKind BitplaneToolButtonKind(int command);

// Turns the bitplane paint tools' toolbar buttons (pen, line, square, fill, area, eraser, select and
// move) into split buttons and clear bitplane into a button with a popup; each popup lists the
// sixteen bitplanes by name with their icons and remembers the button it belongs to. Choosing an
// entry hands the entry's command and its button's command to the executor.
class BitplaneToolPopups : public QObject
{
    Q_OBJECT
public:
    using NamesProvider = std::function<QStringList()>;
    using Executor = std::function<void(int entry, int parentCommand)>;

    BitplaneToolPopups(platform::CommandRegistry &registry, NamesProvider names, Executor execute,
                       QObject *parent = nullptr);

    // Gives the toolbar's bitplane tool buttons their kind and popup; returns how many it changed.
    // A button that already has its popup is left as it is.
    int decorate(QToolBar *bar);
    // The popup of the button of parentCommand, owned by owner.
    QMenu *createPopup(int parentCommand, QWidget *owner);
    // Sets the popup's captions from the current bitplane names; under a paint tool also the
    // entries' enabled and checked states from the command router.
    void refresh(QMenu *popup);

    // The command of a popup entry, and the command of the button the entry belongs to; 0 for
    // anything else.
    static int entryCommand(const QAction *entry);
    static int parentCommand(const QAction *entry);

private:
    platform::CommandRegistry &m_registry;
    NamesProvider m_names;
    Executor m_execute;
};

} // namespace toolbars

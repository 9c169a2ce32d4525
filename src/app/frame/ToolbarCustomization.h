#pragma once

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QString>

class QMenuBar;

namespace platform {
class CommandRegistry;
}

// A group of commands the customisation offers together: one popup of the menu bar, or all.
struct CommandCategory
{
    QString title;
    QList<int> commands;
};

// What the operator customises in the toolbars and the keyboard, as a copy the customisation dialog
// edits: the frame takes it over on OK and drops it on Cancel.
class ToolbarCustomization
{
public:
    struct Toolbar
    {
        QString title;
        QList<int> controls; // command ids, 0 for a separator
        QList<int> initial;  // the controls it was created with, for a reset
        bool offered = true; // false for a toolbar the operator never sees
    };

    QList<Toolbar> toolbars;
    QMap<int, QList<QKeySequence>> shortcuts;
    bool showHelpText = true;

    // Puts the command on the toolbar before position (at the end when position is out of range).
    // False when the toolbar does not exist, the command is not a command or already on it.
    bool addControl(int toolbar, int command, int position = -1);
    // Takes the control at position off the toolbar; false when there is none.
    bool removeControl(int toolbar, int position);
    // Gives the toolbar back the controls it was created with.
    bool resetToolbar(int toolbar);

    // Gives the command the key; a command that had the key loses it, since a key runs one command.
    // False for an empty key or no command.
    bool assignShortcut(int command, const QKeySequence &key);
    // Takes the key from the command; false when it did not have it.
    bool removeShortcut(int command, const QKeySequence &key);
    // The command the key runs now; 0 for none.
    int commandOfShortcut(const QKeySequence &key) const;

    // Categories for the dialog: one per popup of the menu bar (its title without mnemonic marks)
    // with the commands in it and in its submenus, then "All Commands" with every command of the
    // popups and the toolbars, each command once.
    static QList<CommandCategory> categories(QMenuBar *menuBar, const platform::CommandRegistry &registry,
                                             const QList<Toolbar> &toolbars);
    // How a command is named in the dialog's lists: its menu text without mnemonic marks and
    // accelerator column, else its caption or tooltip, else its number.
    static QString commandName(const platform::CommandRegistry &registry, int command);
};

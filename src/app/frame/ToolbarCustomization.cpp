/*
 * Edits a copy of the toolbar contents and keyboard shortcuts, and builds the command lists to
 * choose from. The editing methods check their arguments and return false without changing
 * anything when these do not fit. categories() walks the menu bar through collectCommands(), adds
 * the toolbars' commands and sorts the combined list by the names commandName() finds. A key
 * belongs to at most one command as long as it is set through assignShortcut().
 */
#include "app/frame/ToolbarCustomization.h"

#include "app/frame/Toolbars.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/StringTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Descends into submenus depth first with the same list, so a command found in several places
// keeps its first position.
void collectCommands(const QMenu *menu, const platform::CommandRegistry &registry, QList<int> &commands)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu()) {
            collectCommands(action->menu(), registry, commands);
            continue;
        }
        const int id = registry.commandId(action);
        if (id > 0 && !commands.contains(id))
            commands.append(id);
    }
}

// A doubled ampersand is a literal one, so it is parked as \x01 while the single marks are
// removed: "Save && &Close" becomes "Save & Close".
QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

bool ToolbarCustomization::addControl(int toolbar, int command, int position)
{
    // Command 0 marks a separator in the controls list, so separators cannot be added here.
    if (toolbar < 0 || toolbar >= toolbars.size() || command <= 0)
        return false;
    QList<int> &controls = toolbars[toolbar].controls;
    // A toolbar shows a command's button once.
    if (controls.contains(command))
        return false;
    // A position equal to the size is valid and appends, as does the default of -1.
    if (position < 0 || position > controls.size())
        position = int(controls.size());
    controls.insert(position, command);
    return true;
}

bool ToolbarCustomization::removeControl(int toolbar, int position)
{
    if (toolbar < 0 || toolbar >= toolbars.size())
        return false;
    QList<int> &controls = toolbars[toolbar].controls;
    if (position < 0 || position >= controls.size())
        return false;
    controls.removeAt(position);
    return true;
}

bool ToolbarCustomization::resetToolbar(int toolbar)
{
    if (toolbar < 0 || toolbar >= toolbars.size())
        return false;
    toolbars[toolbar].controls = toolbars[toolbar].initial;
    return true;
}

bool ToolbarCustomization::assignShortcut(int command, const QKeySequence &key)
{
    if (command <= 0 || key.isEmpty())
        return false;
    // The key is taken from all commands, including this one, so assigning it again moves it to
    // the end instead of doubling it. Commands left without keys are erased, and erase() supplies
    // the next iterator because the old one is invalid.
    for (auto it = shortcuts.begin(); it != shortcuts.end();) {
        it.value().removeAll(key);
        it = it.value().isEmpty() ? shortcuts.erase(it) : std::next(it);
    }
    shortcuts[command].append(key);
    return true;
}

bool ToolbarCustomization::removeShortcut(int command, const QKeySequence &key)
{
    const auto it = shortcuts.find(command);
    if (it == shortcuts.end() || !it.value().removeAll(key))
        return false;
    // Keeps the rule that no command is stored with an empty key list.
    if (it.value().isEmpty())
        shortcuts.erase(it);
    return true;
}

int ToolbarCustomization::commandOfShortcut(const QKeySequence &key) const
{
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        if (it.value().contains(key))
            return it.key();
    }
    return 0;
}

QList<CommandCategory> ToolbarCustomization::categories(QMenuBar *menuBar, const platform::CommandRegistry &registry,
                                                       const QList<Toolbar> &toolbars)
{
    QList<CommandCategory> result;
    CommandCategory all{QStringLiteral("All Commands"), {}};
    if (menuBar) {
        for (QAction *action : menuBar->actions()) {
            if (!action->menu())
                continue;
            CommandCategory category{withoutMnemonics(action->text()).trimmed(), {}};
            collectCommands(action->menu(), registry, category.commands);
            for (int id : category.commands) {
                if (!all.commands.contains(id))
                    all.commands.append(id);
            }
            result.append(category);
        }
    }
    for (const Toolbar &toolbar : toolbars) {
        // Both lists are read so that a command taken off its toolbar is still offered, and one
        // added later is too.
        for (const QList<int> *controls : {&toolbar.initial, &toolbar.controls}) {
            for (int id : *controls) {
                if (id > 0 && !all.commands.contains(id))
                    all.commands.append(id);
            }
        }
    }
    // Sorted by displayed name without regard to case; commands with equal names may come in
    // either order.
    std::sort(all.commands.begin(), all.commands.end(), [&registry](int a, int b) {
        return commandName(registry, a).compare(commandName(registry, b), Qt::CaseInsensitive) < 0;
    });
    result.append(all);
    return result;
}

QString ToolbarCustomization::commandName(const platform::CommandRegistry &registry, int command)
{
    if (const QAction *action = registry.findAction(command)) {
        // The accelerator column follows a tab: "&Open\tCtrl+O" gives "Open".
        const QString text = withoutMnemonics(action->text().section(QLatin1Char('\t'), 0, 0)).trimmed();
        if (!text.isEmpty())
            return text;
        if (!action->iconText().isEmpty())
            return withoutMnemonics(action->iconText());
        if (!action->toolTip().isEmpty())
            return action->toolTip();
    }
    // A command no menu shows: the status text of its string, else its caption on a toolbar.
    const QString status = platform::loadString(command).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!status.isEmpty())
        return status;
    // Before "::" the name toolbars means the namespace, not the member of the same name.
    // ButtonCaption() gets "Case" as case caption and no bitplane names, so bitplane commands get
    // no caption here and fall through to the number.
    for (int toolbar = 0; toolbar < toolbars::ToolbarCount; ++toolbar) {
        const QString caption = toolbars::ButtonCaption(toolbar, command, QStringLiteral("Case"), {});
        if (!caption.isEmpty())
            return withoutMnemonics(caption);
    }
    return QString::number(command);
}

#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace platform {

// The state a command shows in menus and toolbars, filled in by the target that answers the update.
struct CommandUpdate
{
    bool enabled = true;
    bool checked = false;
    QString text;
    bool textSet = false; // text is applied only when a target set it
    bool handled = false; // some target answered the update

    void setText(const QString &newText)
    {
        text = newText;
        textSet = true;
    }
};

// Anything that handles menu and toolbar commands: a pane, the view, the document, a frame, the
// application. A target that handles a command also answers its update, at least by returning true
// (enabled); a command whose update nobody answers is disabled.
class CommandTarget
{
public:
    virtual ~CommandTarget() = default;

    // Runs the command; true when this target handled it.
    virtual bool onCommand(int id) = 0;
    // Fills in the command's state; true when this target answered.
    virtual bool onUpdateCommand(int id, CommandUpdate &update) = 0;
};

// Offers a command, or its update, to an ordered chain of targets; the first that handles it wins.
// The chain is asked for anew on every call, so its owner decides the order and which targets take
// part at that moment.
class CommandRouter
{
public:
    using Chain = QList<CommandTarget *>;
    using ChainProvider = std::function<Chain()>;

    explicit CommandRouter(ChainProvider chain = {});

    void setChain(ChainProvider chain);

    // Runs the command in the first target that handles it; false when none does.
    bool route(int id) const;
    // The command's state from the first target that answers; disabled when none does.
    CommandUpdate update(int id) const;
    // What a menu item, toolbar button or shortcut does: the command runs only while its update
    // enables it, so a stale enabled item cannot run a command that is disabled by now.
    bool execute(int id) const;

private:
    Chain chain() const;

    ChainProvider m_chain;
};

} // namespace platform

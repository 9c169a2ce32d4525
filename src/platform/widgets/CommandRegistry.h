#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;

namespace platform {

class CommandRouter;
struct CommandUpdate;

// The actions of one command space: one QAction per command id, made once and shared by every menu,
// toolbar and shortcut that shows the command. Triggering an action runs its command through the
// router; the actions' enabled, checked and text states follow the router's updates when a watched
// menu opens and on an idle timer. Ids belong to this registry's router only: another router may use
// the same id for another command. The router must outlive the registry.
class CommandRegistry : public QObject
{
public:
    // How often the idle timer refreshes the actions, in milliseconds.
    static constexpr int defaultIdleInterval = 250;

    explicit CommandRegistry(CommandRouter &router, QObject *parent = nullptr);
    ~CommandRegistry() override;

    CommandRouter &router() const { return m_router; }

    // The command's action, made on first use; callers set its text, icon and shortcuts.
    QAction *action(int id);
    // Runs for every action, those made already and each made later (its prompts, for instance), so
    // that an action made by a menu built afterwards is set up as the others are.
    using ActionSetup = std::function<void(int id, QAction *action)>;
    void setActionSetup(ActionSetup setup);
    // The command's action, or null when none was made.
    QAction *findAction(int id) const;
    // The command of one of this registry's actions; -1 for any other action.
    int commandId(const QAction *action) const;
    QList<int> commandIds() const;

    // Brings every action's state up to date with the router.
    void updateActions();
    // Updates the actions whenever the menu is about to show.
    void watchMenu(QMenu *menu);
    // 0 stops the idle updates.
    void setIdleInterval(int msec);
    int idleInterval() const;

private:
    void trigger(int id);
    void apply(QAction *action, const CommandUpdate &update) const;

    CommandRouter &m_router;
    QHash<int, QAction *> m_actions;
    ActionSetup m_setup;
    QTimer m_idleTimer;
};

} // namespace platform

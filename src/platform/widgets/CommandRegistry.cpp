/*
 * Keeps one QAction per command id in a hash and passes information both ways between those
 * actions and a CommandRouter. A triggered action runs the router's execute for its id, and the
 * router's update result is then written back into that action. The same write-back covers the
 * whole hash when the idle timer fires or a watched menu opens.
 */
#include "platform/widgets/CommandRegistry.h"

#include "platform/CommandRouter.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace platform {

CommandRegistry::CommandRegistry(CommandRouter &router, QObject *parent)
    : QObject(parent)
    , m_router(router)
{
    connect(&m_idleTimer, &QTimer::timeout, this, &CommandRegistry::updateActions);
    setIdleInterval(defaultIdleInterval);
}

CommandRegistry::~CommandRegistry() = default;

QAction *CommandRegistry::action(int id)
{
    if (QAction *existing = findAction(id))
        return existing;
    auto *created = new QAction(this); // owned by the registry
    m_actions.insert(id, created);
    connect(created, &QAction::triggered, this, [this, id] { trigger(id); });
    // The action is already in the hash here, so a setup callback that asks for the same id gets
    // this action and not a second one.
    if (m_setup)
        m_setup(id, created);
    return created;
}

void CommandRegistry::setActionSetup(ActionSetup setup)
{
    m_setup = std::move(setup);
    if (!m_setup)
        return;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        m_setup(it.key(), it.value());
}

QAction *CommandRegistry::findAction(int id) const
{
    return m_actions.value(id, nullptr);
}

int CommandRegistry::commandId(const QAction *action) const
{
    // The hash is keyed by id, so the reverse lookup is a linear scan that only compares pointers.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        if (it.value() == action)
            return it.key();
    }
    return -1;
}

QList<int> CommandRegistry::commandIds() const
{
    return m_actions.keys();
}

void CommandRegistry::updateActions()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        apply(it.value(), m_router.update(it.key()));
}

void CommandRegistry::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CommandRegistry::updateActions);
}

void CommandRegistry::setIdleInterval(int msec)
{
    // QTimer takes an interval of 0 as "fire on every pass of the event loop", so zero and
    // negative values stop the timer instead.
    if (msec <= 0) {
        m_idleTimer.stop();
        return;
    }
    m_idleTimer.start(msec);
}

int CommandRegistry::idleInterval() const
{
    return m_idleTimer.isActive() ? m_idleTimer.interval() : 0;
}

void CommandRegistry::trigger(int id)
{
    // The command may close the window that owns this registry.
    const QPointer<CommandRegistry> self(this);
    m_router.execute(id);
    if (!self)
        return;
    // A checkable action has toggled itself; show the state the command really left.
    if (QAction *triggered = findAction(id))
        apply(triggered, m_router.update(id));
}

void CommandRegistry::apply(QAction *action, const CommandUpdate &update) const
{
    action->setEnabled(update.enabled);
    // QAction ignores setChecked() unless it is checkable. The first checked update therefore
    // makes the action checkable, and it stays so when later updates clear the check.
    if (update.checked)
        action->setCheckable(true);
    if (action->isCheckable())
        action->setChecked(update.checked);
    if (update.textSet)
        action->setText(update.text);
}

} // namespace platform

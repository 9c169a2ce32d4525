/*
 * Checks how a command id travels from a Qt action through a router to the first target in a chain
 * that handles it, and how the enabled, checked and text state comes back. A recording fake plays
 * the target, so tests can compare who was asked with who ran the command. The router tests call
 * the router directly, while the registry tests trigger actions or announce a menu and read the
 * outcome off the actions. Several tests change the chain or a target's state between two calls,
 * because an answer kept from an earlier call would be stale.
 */
#include "platform/CommandRouter.h"
#include "platform/CommandMap.h"
#include "platform/widgets/CommandRegistry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// A target that handles the commands it is told to, with a fixed update state, and records what it
// was asked.
class FakeTarget : public CommandTarget
{
public:
    // The log is optional and not owned. Targets given the same vector write their names into it
    // in the order they are asked.
    explicit FakeTarget(QString name, std::vector<QString> *calls = nullptr)
        : m_name(std::move(name))
        , m_calls(calls)
    {
    }

    // A missing id means the target declines. A disabled command therefore still needs an entry,
    // and onCommand accepts it without looking at its enabled flag.
    std::map<int, CommandUpdate> handles; // command id -> the state its update answers
    std::vector<int> commands;

    bool onCommand(int id) override
    {
        // Logged before the lookup, so a target that declines shows up in the log too.
        if (m_calls)
            m_calls->push_back(m_name);
        if (!handles.contains(id))
            return false;
        commands.push_back(id);
        return true;
    }

    bool onUpdateCommand(int id, CommandUpdate &update) override
    {
        // Scribbles on the state even when it declines: the router must not pass that on.
        update.checked = true;
        update.setText(m_name);
        const auto found = handles.find(id);
        if (found == handles.end())
            return false;
        // Replaces the whole state, so the check mark and text written above survive only when the
        // target declines.
        update = found->second;
        return true;
    }

private:
    QString m_name;
    std::vector<QString> *m_calls;
};

CommandUpdate state(bool enabled, bool checked = false, const QString &text = QString())
{
    CommandUpdate update;
    update.enabled = enabled;
    update.checked = checked;
    // A default QString is null and leaves the text unset, while an empty but non-null string
    // would still go through setText.
    if (!text.isNull())
        update.setText(text);
    return update;
}

TEST(CommandRouterTest, OffersTheCommandInChainOrderAndTheFirstHandlerWins)
{
    std::vector<QString> calls;
    FakeTarget pane(QStringLiteral("pane"), &calls);
    FakeTarget view(QStringLiteral("view"), &calls);
    FakeTarget frame(QStringLiteral("frame"), &calls);
    view.handles[100] = state(true);
    frame.handles[100] = state(true);
    frame.handles[200] = state(true);
    // The null entry sits ahead of both handlers, so the router has to step over it to reach view.
    CommandRouter router([&] { return CommandRouter::Chain{&pane, nullptr, &view, &frame}; });

    EXPECT_TRUE(router.route(100));
    // The frame handles 100 as well; its absence from the log shows that asking stops at the first
    // handler.
    EXPECT_EQ(calls, (std::vector<QString>{"pane", "view"}));
    EXPECT_EQ(view.commands, std::vector<int>{100});
    EXPECT_TRUE(frame.commands.empty());

    calls.clear();
    EXPECT_TRUE(router.route(200));
    EXPECT_EQ(frame.commands, std::vector<int>{200});

    calls.clear();
    EXPECT_FALSE(router.route(300));
    EXPECT_EQ(calls, (std::vector<QString>{"pane", "view", "frame"}));

    EXPECT_FALSE(CommandRouter().route(100)) << "no chain handles nothing";
}

TEST(CommandRouterTest, TheChainIsAskedForOnEveryCall)
{
    FakeTarget pane(QStringLiteral("pane"));
    FakeTarget frame(QStringLiteral("frame"));
    // Both targets answer 100 with opposite states, so the enabled flag alone tells which one was
    // asked first.
    pane.handles[100] = state(false);
    frame.handles[100] = state(true);
    bool paneExists = false;
    CommandRouter router([&] {
        CommandRouter::Chain chain;
        if (paneExists)
            chain.append(&pane);
        chain.append(&frame);
        return chain;
    });

    EXPECT_TRUE(router.update(100).enabled);
    router.route(100);
    EXPECT_EQ(frame.commands.size(), 1u);

    paneExists = true;
    EXPECT_FALSE(router.update(100).enabled);
    // Routing does not consult the update state: the pane receives 100 although it has just
    // reported it disabled.
    router.route(100);
    EXPECT_EQ(pane.commands.size(), 1u);
    EXPECT_EQ(frame.commands.size(), 1u);
}

TEST(CommandRouterTest, UpdateComesFromTheFirstTargetThatAnswers)
{
    FakeTarget view(QStringLiteral("view"));
    FakeTarget frame(QStringLiteral("frame"));
    // The view and the frame differ in every field for id 1, so a result mixed from both would
    // fail.
    view.handles[1] = state(false, true);
    frame.handles[1] = state(true, false, QStringLiteral("frame text"));
    frame.handles[2] = state(true, true, QStringLiteral("&Live"));
    // The view declines 3 after setting checked and its own name as text. The expected unchecked,
    // textless result proves that the router dropped both.
    frame.handles[3] = state(true);
    CommandRouter router([&] { return CommandRouter::Chain{&view, &frame}; });

    struct Case
    {
        int id;
        bool enabled;
        bool checked;
        bool textSet;
        QString text;
        // Tells a disabled command from an unanswered one: ids 1 and 4 both come back disabled,
        // but only 1 is handled.
        bool handled;
    };
    const Case cases[] = {
        {1, false, true, false, QString(), true},
        {2, true, true, true, QStringLiteral("&Live"), true},
        {3, true, false, false, QString(), true},
        {4, false, false, false, QString(), false}, // nobody answers: disabled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const CommandUpdate update = router.update(c.id);
        EXPECT_EQ(update.enabled, c.enabled);
        EXPECT_EQ(update.checked, c.checked);
        EXPECT_EQ(update.textSet, c.textSet);
        EXPECT_EQ(update.text, c.text);
        EXPECT_EQ(update.handled, c.handled);
    }
}

TEST(CommandRouterTest, ExecuteRunsOnlyEnabledCommands)
{
    FakeTarget frame(QStringLiteral("frame"));
    frame.handles[1] = state(true);
    // The fake would accept 2 if asked, so only the enabled check in execute keeps it out of the
    // recorded commands.
    frame.handles[2] = state(false);
    CommandRouter router([&] { return CommandRouter::Chain{&frame}; });

    EXPECT_TRUE(router.execute(1));
    EXPECT_FALSE(router.execute(2));
    EXPECT_FALSE(router.execute(3));
    EXPECT_EQ(frame.commands, std::vector<int>{1});
}

TEST(CommandMapTest, HandlersRangesAndTheirUpdates)
{
    CommandMap map;
    std::vector<int> ran;
    bool live = false;
    map.addCommand(40001, [&] { ran.push_back(40001); });
    // Both ends belong to the range, so 40872 to 40875 covers four ids and 40876 is outside.
    map.addCommandRange(40872, 40875, [&](int id) { ran.push_back(id); });
    map.addCommand(40100, [&] { live = !live; });
    map.addUpdate(40100, [&](CommandUpdate &u) { u.checked = live; });
    map.addUpdateRange(45000, 45001, [](int id, CommandUpdate &u) { u.enabled = id == 45000; });

    struct Case
    {
        int id;
        bool runs;
        bool answers;
        // Compared only when answers is true, so the value in the rows for 40876 and 1 has no
        // effect.
        bool enabled;
    };
    const Case cases[] = {
        {40001, true, true, true},   // a handler and no update: available
        {40872, true, true, true},   // range, first id
        {40875, true, true, true},   // range, last id
        {40876, false, false, true}, // just past the range
        {45000, false, true, true},  // an update alone answers
        {45001, false, true, false},
        {1, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ran.clear();
        EXPECT_EQ(map.onCommand(c.id), c.runs);
        EXPECT_EQ(ran.size(), c.runs ? 1u : 0u);
        CommandUpdate update;
        EXPECT_EQ(map.onUpdateCommand(c.id, update), c.answers);
        if (c.answers) {
            EXPECT_EQ(update.enabled, c.enabled);
        }
    }
    // The last case, id 1, runs nothing, so the log is empty here and the next check sees 40873
    // alone.
    ASSERT_EQ(ran.size(), 0u);
    map.onCommand(40873);
    EXPECT_EQ(ran, std::vector<int>{40873}) << "a range handler is told which command ran";

    CommandUpdate toggle;
    // The loop never ran 40100, so this flips live from false to true, and the update handler
    // reads it by reference when asked.
    map.onCommand(40100);
    map.onUpdateCommand(40100, toggle);
    EXPECT_TRUE(toggle.checked);
}

// Member order matters: the registry is built on the router, whose chain points at the frame, and
// destruction runs in reverse.
class CommandRegistryTest : public ::testing::Test
{
protected:
    FakeTarget frame{QStringLiteral("frame")};
    CommandRouter router{[this] { return CommandRouter::Chain{&frame}; }};
    CommandRegistry registry{router};
};

TEST_F(CommandRegistryTest, OneActionPerCommandId)
{
    QAction *open = registry.action(57601);
    EXPECT_EQ(registry.action(57601), open);
    EXPECT_EQ(registry.findAction(57601), open);
    // Looking up an action must not create one, which is why 57602 is also absent from the id list
    // below.
    EXPECT_EQ(registry.findAction(57602), nullptr);
    EXPECT_EQ(registry.commandId(open), 57601);
    QAction foreign;
    EXPECT_EQ(registry.commandId(&foreign), -1);
    EXPECT_EQ(registry.commandIds(), QList<int>{57601});
}

TEST_F(CommandRegistryTest, TriggeringAnActionRoutesItsCommand)
{
    frame.handles[57601] = state(true);
    registry.action(57601)->trigger();
    EXPECT_EQ(frame.commands, std::vector<int>{57601});
}

TEST_F(CommandRegistryTest, AStaleEnabledActionDoesNotRunADisabledCommand)
{
    frame.handles[57601] = state(true);
    QAction *action = registry.action(57601);
    registry.updateActions();
    // No update follows this change, so the QAction is still enabled and Qt lets the trigger
    // through. The refusal has to come from asking the target again.
    frame.handles[57601] = state(false);

    action->trigger();
    EXPECT_TRUE(frame.commands.empty());
    EXPECT_FALSE(action->isEnabled()) << "the refused trigger brings the action up to date";
}

TEST_F(CommandRegistryTest, UpdateActionsAppliesEveryState)
{
    frame.handles[1] = state(false);
    frame.handles[2] = state(true, true, QStringLiteral("Freeze"));
    QAction *disabled = registry.action(1);
    QAction *checked = registry.action(2);
    QAction *unhandled = registry.action(3);
    disabled->setText(QStringLiteral("Kept"));

    registry.updateActions();
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->text(), QStringLiteral("Kept")) << "text changes only when a target sets it";
    EXPECT_TRUE(checked->isEnabled());
    // Qt keeps a check mark only on a checkable action, and the test never makes it checkable, so
    // the registry must.
    EXPECT_TRUE(checked->isChecked());
    EXPECT_EQ(checked->text(), QStringLiteral("Freeze"));
    EXPECT_FALSE(unhandled->isEnabled()) << "a command nobody handles is disabled";

    frame.handles[2] = state(true, false);
    registry.updateActions();
    EXPECT_FALSE(checked->isChecked());
}

TEST_F(CommandRegistryTest, ACheckableActionShowsTheStateTheCommandLeft)
{
    // The command refuses to change anything; Qt's own toggle must not stick.
    frame.handles[5] = state(true, false);
    QAction *action = registry.action(5);
    action->setCheckable(true);
    // Qt flips a checkable action to checked before it emits triggered, so the registry has to put
    // the target's unchecked state back afterwards.
    action->trigger();
    EXPECT_EQ(frame.commands, std::vector<int>{5});
    EXPECT_FALSE(action->isChecked());
}

TEST_F(CommandRegistryTest, AWatchedMenuUpdatesTheActionsBeforeItShows)
{
    frame.handles[7] = state(true);
    QAction *action = registry.action(7);
    // Left out of the menu on purpose: the menu signal refreshes this action as well, and with no
    // target for 8 it ends up disabled.
    QAction *other = registry.action(8);
    QMenu menu;
    menu.addAction(action);
    registry.watchMenu(&menu);
    ASSERT_TRUE(other->isEnabled());

    frame.handles[7] = state(false);
    // Emitting the signal by hand runs the connected update at once, without opening a popup.
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(other->isEnabled());
}

TEST_F(CommandRegistryTest, TheIdleTimerCanBeSetAndStopped)
{
    EXPECT_EQ(registry.idleInterval(), CommandRegistry::defaultIdleInterval);
    registry.setIdleInterval(0);
    EXPECT_EQ(registry.idleInterval(), 0);
    registry.setIdleInterval(100);
    EXPECT_EQ(registry.idleInterval(), 100);
}

TEST(CommandSpacesTest, TheSameIdLivesInEachRouterOnItsOwn)
{
    FakeTarget mainFrame(QStringLiteral("main"));
    FakeTarget editorFrame(QStringLiteral("editor"));
    mainFrame.handles[40811] = state(true);
    editorFrame.handles[40811] = state(false);
    CommandRouter mainRouter([&] { return CommandRouter::Chain{&mainFrame}; });
    CommandRouter editorRouter([&] { return CommandRouter::Chain{&editorFrame}; });
    CommandRegistry mainActions(mainRouter);
    CommandRegistry editorActions(editorRouter);

    QAction *inMain = mainActions.action(40811);
    QAction *inEditor = editorActions.action(40811);
    // Each registry creates its own action for 40811, so enabling it in one leaves the other
    // disabled.
    EXPECT_NE(inMain, inEditor);
    mainActions.updateActions();
    editorActions.updateActions();
    EXPECT_TRUE(inMain->isEnabled());
    EXPECT_FALSE(inEditor->isEnabled());

    inMain->trigger();
    EXPECT_EQ(mainFrame.commands, std::vector<int>{40811});
    EXPECT_TRUE(editorFrame.commands.empty());
}

TEST(CommandRegistryLifetimeTest, ACommandMayDestroyTheRegistryThatRanIt)
{
    CommandMap closer;
    CommandRouter router([&] { return CommandRouter::Chain{&closer}; });
    auto registry = std::make_unique<CommandRegistry>(router);
    // The handler runs inside trigger(), so the registry is gone before that call returns, and
    // whatever follows the routing must not touch its members. The map and the router are declared
    // earlier and outlive it.
    closer.addCommand(1, [&] { registry.reset(); });
    registry->action(1)->trigger();
    EXPECT_EQ(registry, nullptr);
}

} // namespace

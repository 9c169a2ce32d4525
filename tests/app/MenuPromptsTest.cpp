// The menu bar and the toolbars of the running program, as the operator meets them: every item's
// command is answered by some part of the program and has its status-bar prompt, which hovering the
// item shows; "Create report template..." and "Check removable media" (Ctrl+R) do what they say.

#include "SimulatedProgramFixture.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Toolbars.h"
#include "cases/ExplorerFrameWnd.h"
#include "cases/MyShellTreeCtrl.h"
#include "cases/ShellTreeView.h"
#include "libs/util/RemovableMedia.h"
#include "platform/widgets/CommandRegistry.h"
#include "platform/CommandRouter.h"

#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// The command items of a menu and its submenus, with the path of titles that leads to each.
void collectItems(QMenu *menu, const QString &path, QList<QPair<QString, QAction *>> &items)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString where = path + QStringLiteral(" > ") + action->text();
        if (QMenu *sub = action->menu())
            collectItems(sub, where, items);
        else
            items.append({where, action});
    }
}

class MenuPromptsTest : public SimulatedProgramTest
{
protected:
    void TearDown() override
    {
        removablemedia::SetSource({});
        SimulatedProgramTest::TearDown();
    }

    platform::CommandRegistry &registry() const { return frame->GetCommandRegistry(); }
    CLumaxisStatusBar *statusBar() const { return qobject_cast<CLumaxisStatusBar *>(frame->statusBar()); }

    QList<QPair<QString, QAction *>> menuItems() const
    {
        QList<QPair<QString, QAction *>> items;
        for (QAction *top : frame->menuBar()->actions()) {
            if (QMenu *menu = top->menu())
                collectItems(menu, top->text(), items);
        }
        return items;
    }

    // Every item's command has a target that answers it and a prompt for the status bar.
    void expectEveryItemAnsweredAndPrompted(const QList<QPair<QString, QAction *>> &items)
    {
        ASSERT_FALSE(items.isEmpty());
        for (const auto &[where, action] : items) {
            const int id = registry().commandId(action);
            EXPECT_GE(id, 0) << where.toStdString() << ": not one of the frame's commands";
            if (id < 0)
                continue;
            EXPECT_TRUE(frame->GetCommandRouter().update(id).handled)
                << where.toStdString() << " (" << id << "): no part of the program answers it";
            EXPECT_FALSE(action->statusTip().trimmed().isEmpty())
                << where.toStdString() << " (" << id << "): no status-bar prompt";
        }
    }

    QList<QPair<QString, QAction *>> toolbarItems() const
    {
        QList<QPair<QString, QAction *>> items;
        for (QToolBar *bar : frame->findChildren<QToolBar *>()) {
            for (QAction *action : bar->actions()) {
                if (!action->isSeparator() && registry().commandId(action) >= 0)
                    items.append({bar->windowTitle() + QStringLiteral(" > ") + action->text(), action});
            }
        }
        return items;
    }

    // Opens a menu of the bar as the operator does and hovers each of its own items in turn.
    void hoverEveryItem(QAction *top)
    {
        QMenu *menu = top->menu();
        frame->menuBar()->setActiveAction(top);
        QApplication::processEvents();
        ASSERT_TRUE(menu->isVisible()) << top->text().toStdString();
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || action->menu() || !action->isVisible())
                continue;
            const QRect place = menu->actionGeometry(action);
            QTest::mouseMove(menu, place.center());
            QApplication::processEvents();
            EXPECT_FALSE(action->statusTip().isEmpty()) << action->text().toStdString();
            EXPECT_EQ(statusBar()->currentMessage().toStdString(), action->statusTip().toStdString())
                << menu->title().toStdString() << " > " << action->text().toStdString();
        }
        menu->hide();
        frame->menuBar()->setActiveAction(nullptr);
    }
};

} // namespace

TEST_F(MenuPromptsTest, EveryMenuAndToolbarCommandIsAnsweredAndHasItsPrompt)
{
    expectEveryItemAnsweredAndPrompted(menuItems());
    expectEveryItemAnsweredAndPrompted(toolbarItems());

    // Logged on, the Database menu holds the administration and the user's searches too.
    logOnToNewDatabase();
    frame->RebuildMenus();
    expectEveryItemAnsweredAndPrompted(menuItems());
    expectEveryItemAnsweredAndPrompted(toolbarItems());
}

TEST_F(MenuPromptsTest, HoveringAMenuItemOrAToolbarButtonShowsItsPrompt)
{
    frame->show();
    for (QAction *top : frame->menuBar()->actions()) {
        if (top->menu())
            hoverEveryItem(top);
    }

    // The Image menu's "Check removable media" was among the items hovered above; its prompt is its own.
    const QString prompt = registry().action(40490)->statusTip();
    EXPECT_FALSE(prompt.isEmpty());

    // A toolbar button shows its command's prompt when the mouse comes over it.
    QToolBar *main = frame->GetToolbar(toolbars::Main);
    ASSERT_NE(main, nullptr);
    QAction *open = registry().action(40386);
    auto *button = qobject_cast<QToolButton *>(main->widgetForAction(open));
    ASSERT_NE(button, nullptr);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(statusBar()->currentMessage().toStdString(), open->statusTip().toStdString());
    EXPECT_FALSE(open->statusTip().isEmpty());
}

TEST_F(MenuPromptsTest, CreateReportTemplateTellsWhyNoneCanBeMadeHere)
{
    // Without a database the item stays grey.
    registry().updateActions();
    EXPECT_FALSE(registry().action(40416)->isEnabled());

    logOnToNewDatabase();
    frame->RebuildMenus();
    registry().updateActions();
    QAction *item = registry().action(40416);
    ASSERT_TRUE(item->isEnabled());
    prompts.expectMessage(QStringLiteral("word processor")).withIcon(platform::Prompts::Icon::Information);
    item->trigger();
    EXPECT_TRUE(prompts.allConsumed());
}

TEST_F(MenuPromptsTest, CtrlRShowsTheRemovableMediumInTheImageExplorer)
{
    const QString medium = testenv::scratchDir();
    frame->show();
    QApplication::setActiveWindow(frame);
    auto pressCtrlR = [this] { QTest::keyClick(frame, Qt::Key_R, Qt::ControlModifier); };

    // Nothing mounted: the operator is told.
    removablemedia::SetSource([] { return QStringList(); });
    prompts.expectMessage(QStringLiteral("No removable media found.")).withIcon(platform::Prompts::Icon::Information);
    pressCtrlR();
    EXPECT_TRUE(prompts.allConsumed());

    // A card mounted: the image explorer opens on it and the status bar names it.
    frame->GetPanes().Close(panes::ImageExplorer);
    removablemedia::SetSource([medium] { return QStringList{medium}; });
    pressCtrlR();
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::ImageExplorer));
    auto *explorer = dynamic_cast<CExplorerFrameWnd *>(frame->GetPanes().Pane(panes::ImageExplorer)->widget());
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->GetLeftView()->GetTree()->GetSelectedPath(), medium);
    EXPECT_TRUE(statusBar()->GetMessageText().contains(medium)) << statusBar()->GetMessageText().toStdString();
    EXPECT_TRUE(prompts.seen().size() == 1) << "no other prompt";
}

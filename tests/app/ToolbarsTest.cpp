/*
 * Runs the main frame with a document, a view and a test application, and checks its toolbars, the
 * bitplane popups and the customisation dialog by command id. Commands go in through the frame's
 * command router or an action's trigger; the effect is read from the document, the view and the
 * bitplane buffer, in places after the message hub has run posted commands. Layout and shortcuts
 * pass between frames through the profile store: destroying a frame saves them and creating the
 * next one reads them back. The tests at the end check the saved state's byte format and the
 * customisation model without a frame.
 */
#include "app/frame/Mainfrm.h"

#include "app/frame/BitplaneToolPopups.h"
#include "app/frame/CommandBarState.h"
#include "app/frame/CustomizeDialog.h"
#include "app/frame/ToolbarCustomization.h"
#include "app/frame/ToolbarIcons.h"
#include "app/frame/Toolbars.h"
#include "app/start/measapp.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/MachineList.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/widgets/CommandRegistry.h"
#include "settings/LumaxisProperties.h"
#include "view/VideoMeasureView.h"

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

using TestApp = testframe::App;

// The bitplane tool buttons of the Edit bitplanes toolbar and the tool state each one starts.
struct PaintTool
{
    int command;
    int toolState;
};
const PaintTool kPaintTools[] = {{40723, 55}, {40724, 56}, {40756, 57}, {40725, 58},
                                 {41015, 59}, {40726, 60}, {40727, 61}};
// Kept out of kPaintTools because its popup entries clear the chosen plane instead of starting a
// tool.
constexpr int kClear = 40757;
// Command of the entry for bitplane 0. Plane i has this id plus i, up to 40979 for plane 15, and
// the ids are the same under each tool button, so an entry also carries its parent command.
constexpr int kFirstEntry = 40964;

class ToolbarsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before the frame is made, because creating it reads the saved layout.
        forgetLayouts();
        app.SetProperties(std::make_unique<CLumaxisProperties>());
        for (int i = 0; i < 16; ++i)
            app.GetProperties()->m_BitplaneSettings.SetName(i, CBitplaneSettings::GetDefaultName(i));
        makeFrame();
    }
    void TearDown() override
    {
        // The order matters: destroying the frame saves its command bars, so the saved layouts can
        // only be forgotten afterwards. Posted messages are run in between, while application,
        // document and view still exist.
        destroyFrame();
        platform::MessageHub::instance().runUntilIdle(1000);
        forgetLayouts();
    }

    // Each test starts from the toolbars as created, whatever an earlier one saved.
    static void forgetLayouts()
    {
        platform::ProfileStore::instance().removeSection(CommandBarState::ProfileName);
        platform::ProfileStore::instance().removeSection(QStringLiteral("DockingPane2024Layout"));
    }

    void makeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        frame->SetActiveDocument(&document);
        frame->SetActiveView(&view);
        document.SetView(&view);
        frame->show();
    }
    void destroyFrame()
    {
        // Lets TearDown run when a test ended between destroyFrame and makeFrame and there is no
        // frame.
        if (!frame)
            return;
        frame->DestroyWindow();
        frame.reset();
    }

    platform::CommandRegistry &registry() const { return frame->GetCommandRegistry(); }
    platform::CommandUpdate state(int id) const { return frame->GetCommandRouter().update(id); }

    QList<int> controls(int toolbar) const
    {
        QList<int> ids;
        // A separator is listed as 0, the form toolbars::Specs() uses too, so both lists can be
        // compared directly.
        for (QAction *action : frame->GetToolbar(toolbar)->actions())
            ids.append(action->isSeparator() ? 0 : registry().commandId(action));
        return ids;
    }
    QToolButton *toolButton(int command) const
    {
        QToolBar *bar = frame->GetToolbar(toolbars::EditBitplanes);
        // Null when the command is not on the toolbar: widgetForAction finds no widget then and
        // the cast passes the null on. popupOf and entry pass it further, so a removed tool shows
        // as a null popup.
        return qobject_cast<QToolButton *>(bar->widgetForAction(registry().action(command)));
    }
    QMenu *popupOf(int command) const
    {
        QToolButton *button = toolButton(command);
        return button ? button->menu() : nullptr;
    }
    // The popup's entry for bitplane index plane.
    QAction *entry(int command, int plane) const
    {
        QMenu *popup = popupOf(command);
        return popup ? popup->actions().value(plane) : nullptr;
    }
    // Opens the popup the way the button does and closes it again.
    void showPopup(QMenu *popup)
    {
        // popup() returns at once instead of waiting for a choice, and showing the menu is what
        // makes it take over changed bitplane names.
        popup->popup(QPoint(0, 0));
        popup->hide();
    }
    void rename(int plane, const QString &name)
    {
        app.GetProperties()->m_BitplaneSettings.SetName(plane, name);
    }

    // Declaration order counts: the application is built first and destroyed last, so document,
    // view and frame live inside its lifetime.
    TestApp app;
    CMeasureDoc document;
    CVideoMeasureView view;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(ToolbarsTest, EveryIconSetCommandHasItsIcon)
{
    for (const toolbaricons::IconSet &set : toolbaricons::IconSets()) {
        for (int id : set.commands) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(registry().action(id)->icon().isNull());
            // An icon object can be non-null and still have nothing to draw, so a pixmap is asked
            // for too.
            EXPECT_FALSE(registry().action(id)->icon().pixmap(64, 64).isNull());
        }
    }
    // Commands paired with the set expected to give the icon. 0 means that no set has the command,
    // and Icon() is then null, as checked for 40382.
    const struct {
        int command;
        int set;
    } owners[] = {{40723, 11596}, {40585, 11594}, {40385, 11593}, {40930, 11607}, {40945, 11607},
                  {40371, 10005}, {40994, 11598}, {40825, 11604}, {41064, 11602}, {41049, 11591},
                  // In the montage and the script sets: the later set gives the icon.
                  {40614, 11603}, {40816, 11604}, {40382, 0}, {40964, 0}};
    for (const auto &owner : owners)
        EXPECT_EQ(toolbaricons::IconSetOf(owner.command), owner.set) << owner.command;
    EXPECT_TRUE(toolbaricons::Icon(40382).isNull());
}

TEST_F(ToolbarsTest, BitplaneToolButtonsCarryTheirPopups)
{
    for (const PaintTool &tool : kPaintTools) {
        SCOPED_TRACE(tool.command);
        ASSERT_NE(toolButton(tool.command), nullptr);
        // With MenuButtonPopup the button itself still starts the tool and only its arrow opens
        // the list. Clear uses InstantPopup, where a press anywhere opens the list and the
        // button's own action is not run.
        EXPECT_EQ(toolButton(tool.command)->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_EQ(toolbars::BitplaneToolButtonKind(tool.command), toolbars::ToolButtonKind::SplitPopup);
    }
    ASSERT_NE(toolButton(kClear), nullptr);
    EXPECT_EQ(toolButton(kClear)->popupMode(), QToolButton::InstantPopup);
    // Clear all has no popup of its own.
    ASSERT_NE(toolButton(40758), nullptr);
    EXPECT_EQ(toolButton(40758)->menu(), nullptr);
    EXPECT_EQ(toolbars::BitplaneToolButtonKind(40758), toolbars::ToolButtonKind::Plain);
}

TEST_F(ToolbarsTest, EachPopupListsTheSixteenBitplanesAndFollowsARename)
{
    QList<int> withPopups = {kClear};
    for (const PaintTool &tool : kPaintTools)
        withPopups.append(tool.command);
    for (int command : withPopups) {
        SCOPED_TRACE(command);
        QMenu *popup = popupOf(command);
        ASSERT_NE(popup, nullptr);
        const QList<QAction *> entries = popup->actions();
        ASSERT_EQ(entries.size(), 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(entries.at(i)->text(), CBitplaneSettings::GetDefaultName(i));
            EXPECT_EQ(entries.at(i)->toolTip(), CBitplaneSettings::GetDefaultName(i));
            EXPECT_EQ(toolbars::BitplaneToolPopups::entryCommand(entries.at(i)), kFirstEntry + i);
            EXPECT_EQ(toolbars::BitplaneToolPopups::parentCommand(entries.at(i)), command);
            EXPECT_FALSE(entries.at(i)->icon().isNull());
        }
    }

    rename(0, QStringLiteral("Ferrite"));
    rename(15, QStringLiteral("A rather long bitplane name"));
    // The popups refresh one by one: each later popup still shows " 1" at the start of its round,
    // although the ones before it have already been shown.
    for (int command : withPopups) {
        SCOPED_TRACE(command);
        QMenu *popup = popupOf(command);
        // Nothing changes until the popup is about to be shown.
        EXPECT_EQ(popup->actions().at(0)->text(), QStringLiteral(" 1"));
        showPopup(popup);
        EXPECT_EQ(popup->actions().at(0)->text(), QStringLiteral("Ferrite"));
        EXPECT_EQ(popup->actions().at(0)->toolTip(), QStringLiteral("Ferrite"));
        EXPECT_EQ(popup->actions().at(1)->text(), QStringLiteral(" 2"));
        EXPECT_EQ(popup->actions().at(15)->text(), QStringLiteral("A rather long bitplane name"));
    }
}

TEST_F(ToolbarsTest, ChoosingAPlaneUnderAPaintToolSelectsItAndStartsTheTool)
{
    auto &hub = platform::MessageHub::instance();
    int plane = 0;
    for (const PaintTool &tool : kPaintTools) {
        SCOPED_TRACE(tool.command);
        // Steps through 5, 10, 15, 4, 9, 14 and 3, so no plane comes twice and each choice changes
        // the current one.
        plane = (plane + 5) % 16;
        // Another tool is on: choosing a plane leaves it.
        ASSERT_TRUE(frame->GetCommandRouter().execute(40585)); // the line annotation tool
        ASSERT_NE(document.GetTool(), 0);
        QAction *chosen = entry(tool.command, plane);
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        // The view holds the current plane as a bit mask, so plane 5 is 1 << 5 = 32.
        EXPECT_EQ(view.GetCurrentBitplane(), 1 << plane);
        // The trigger sets the plane and leaves the old tool at once, but only posts the command
        // that starts the new tool. Until the hub runs, GetTool gives 0 and the button is
        // unchecked.
        EXPECT_EQ(document.GetTool(), 0) << "the document left its tool";
        EXPECT_FALSE(state(tool.command).checked);

        hub.runUntilIdle(100); // the posted tool command
        EXPECT_EQ(document.GetTool(), tool.toolState);
        EXPECT_TRUE(state(tool.command).checked);
        EXPECT_EQ(view.GetCurrentBitplane(), 1 << plane) << "the tool paints in the chosen plane";
        EXPECT_TRUE(view.GetBitplaneBuffer()->AreBitplanesSelected(1 << plane)) << "the plane is shown";
    }

    // With the pen on, another plane keeps the pen on, now in that plane.
    entry(40723, 2)->trigger();
    hub.runUntilIdle(100);
    ASSERT_EQ(document.GetTool(), 55);
    // The pen is already on here, so a start command that toggled it would turn it off. Since the
    // choice leaves the tool first, the pen ends up on again.
    entry(40723, 9)->trigger();
    hub.runUntilIdle(100);
    EXPECT_EQ(document.GetTool(), 55);
    EXPECT_EQ(view.GetCurrentBitplane(), 1 << 9);
}

TEST_F(ToolbarsTest, ChoosingAPlaneUnderClearClearsExactlyThatPlane)
{
    CBitplaneBuffer *planes = view.GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    ASSERT_GT(planes->GetWidth(), 10);
    // Row 3 gets planes 2 and 4 on the same pixels, row 7 plane 2 alone, and pixel (1, 1) plane
    // 15, so the test can tell clearing one plane from clearing whole pixels.
    for (int x = 0; x < 10; ++x) {
        planes->SetBitplaneValue(x, 3, 1 << 2, true);
        planes->SetBitplaneValue(x, 3, 1 << 4, true);
        planes->SetBitplaneValue(x, 7, 1 << 2, true);
    }
    planes->SetBitplaneValue(1, 1, 1 << 15, true);
    const int toolBefore = document.GetTool();
    const int currentBefore = view.GetCurrentBitplane();

    entry(kClear, 2)->trigger();
    platform::MessageHub::instance().runUntilIdle(100);

    for (int x = 0; x < 10; ++x) {
        // The buffer is stored row by row, pixel (x, y) at y * width + x, with one bit per plane.
        // Row 3 starts at 4 + 16 = 20 and must keep 16; row 7 goes from 4 to 0.
        EXPECT_EQ(planes->GetBitplanes()[3 * planes->GetWidth() + x], 1 << 4) << x;
        EXPECT_EQ(planes->GetBitplanes()[7 * planes->GetWidth() + x], 0) << x;
    }
    EXPECT_EQ(planes->GetBitplanes()[1 * planes->GetWidth() + 1], 1 << 15);
    EXPECT_EQ(document.GetTool(), toolBefore) << "clearing starts no tool";
    EXPECT_EQ(view.GetCurrentBitplane(), currentBefore) << "clearing chooses no plane";

    entry(kClear, 15)->trigger();
    // Read without running the hub: the clearing is done within the trigger itself, not posted.
    EXPECT_EQ(planes->GetBitplanes()[1 * planes->GetWidth() + 1], 0);
}

TEST_F(ToolbarsTest, EntriesAreCheckedByTheViewsCurrentPlane)
{
    view.AddBitplanesToSelection(1 << 4);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(state(kFirstEntry + i).enabled);
        EXPECT_EQ(state(kFirstEntry + i).checked, i == 4);
    }
    // The mark follows the current plane, so it moves from 4 to 11 instead of being added there.
    view.AddBitplanesToSelection(1 << 11);
    EXPECT_FALSE(state(kFirstEntry + 4).checked);
    EXPECT_TRUE(state(kFirstEntry + 11).checked);

    // The popups of the paint tools show it; the entries under clear show no state.
    QMenu *pen = popupOf(40723);
    showPopup(pen);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pen->actions().at(i)->isChecked(), i == 11) << i;
    QMenu *clear = popupOf(kClear);
    showPopup(clear);
    for (QAction *action : clear->actions())
        EXPECT_FALSE(action->isChecked());

    // Without an image view nothing is checked, and choosing does nothing.
    frame->SetActiveView(nullptr);
    EXPECT_TRUE(state(kFirstEntry + 11).enabled);
    EXPECT_FALSE(state(kFirstEntry + 11).checked);
    entry(40723, 3)->trigger();
    // 0 shows that the hub had nothing to run, so the choice did not even post the tool command.
    EXPECT_EQ(platform::MessageHub::instance().runUntilIdle(100), 0);
    EXPECT_EQ(view.GetCurrentBitplane(), 1 << 11);
}

TEST_F(ToolbarsTest, TheToolbarContextMenuOffersCustomisation)
{
    std::unique_ptr<QMenu> menu(frame->createPopupMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(registry().action(35001)));
    // Small measure is not offered for showing.
    bool smallOffered = false;
    for (QAction *action : menu->actions())
        smallOffered |= action == frame->GetToolbar(toolbars::SmallMeasure)->toggleViewAction() && action->isVisible();
    EXPECT_FALSE(smallOffered);
}

namespace {

// Items carry their command id in Qt::UserRole, so they are found by id and not by text. The
// result is null when no row has the id.
QListWidgetItem *itemWithCommand(QListWidget *list, int command)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == command)
            return list->item(row);
    }
    return nullptr;
}

void choose(QComboBox *box, const QString &text)
{
    // findText gives -1 for a missing text. Setting that index would clear the choice without a
    // word, so it is checked first.
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

void click(QDialog &dialog, const char *name)
{
    auto *button = dialog.findChild<QPushButton *>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Puts Print (40382) after Open on the Main toolbar, takes Magnify (40437) off it and gives Print
// the key Ctrl+Shift+P, all through the dialog's own controls.
void customiseMainToolbar(QDialog &dialog)
{
    choose(dialog.findChild<QComboBox *>("toolbar"), QStringLiteral("Main tool bar"));
    choose(dialog.findChild<QComboBox *>("commandCategory"), QStringLiteral("All Commands"));
    auto *commands = dialog.findChild<QListWidget *>("commands");
    auto *bar = dialog.findChild<QListWidget *>("toolbarControls");
    ASSERT_NE(itemWithCommand(commands, 40382), nullptr);
    commands->setCurrentItem(itemWithCommand(commands, 40382));
    // The current row is the insertion point: the new control goes in after Open (40386). Removing
    // takes the current row too, so Magnify is selected before the second click.
    bar->setCurrentItem(itemWithCommand(bar, 40386));
    click(dialog, "addControl");
    bar->setCurrentItem(itemWithCommand(bar, 40437));
    click(dialog, "removeControl");

    choose(dialog.findChild<QComboBox *>("keyCategory"), QStringLiteral("File"));
    auto *keyCommands = dialog.findChild<QListWidget *>("keyCommands");
    ASSERT_NE(itemWithCommand(keyCommands, 40382), nullptr);
    keyCommands->setCurrentItem(itemWithCommand(keyCommands, 40382));
    dialog.findChild<QKeySequenceEdit *>("newKey")->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    click(dialog, "assignKey");
}

} // namespace

TEST_F(ToolbarsTest, CustomisingChangesAToolbarAndAShortcutAndSurvivesARestart)
{
    // Zeros are separators. Print (40382) stands behind Open (40386), and Magnify (40437) is
    // missing.
    const QList<int> expected = {40385, 40386, 40382, 0, 40387, 40436, 0, 40430, 40598, 40607, 41074};
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CustomizeDialog"), QDialog::Accepted, customiseMainToolbar);
        EXPECT_TRUE(frame->GetCommandRouter().route(35001));
    }
    EXPECT_EQ(controls(toolbars::Main), expected);
    auto *print = qobject_cast<QToolButton *>(
        frame->GetToolbar(toolbars::Main)->widgetForAction(registry().action(40382)));
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), QStringLiteral("Print image"));
    EXPECT_TRUE(registry().action(40382)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)));
    EXPECT_TRUE(registry().action(40382)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_P)));
    // Qt fires an action's shortcut only through a widget that holds the action, so it must be
    // among the frame's own actions to work whether or not its toolbar is shown.
    EXPECT_TRUE(frame->actions().contains(registry().action(40382)));
    // The other toolbars are as they were.
    EXPECT_EQ(controls(toolbars::Camera), toolbars::Specs().at(toolbars::Camera).buttons);

    destroyFrame(); // saves the command bars
    makeFrame();
    EXPECT_EQ(controls(toolbars::Main), expected);
    EXPECT_TRUE(registry().action(40382)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)));
    EXPECT_EQ(registry().action(40386)->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_O)});
    EXPECT_EQ(controls(toolbars::EditBitplanes), toolbars::Specs().at(toolbars::EditBitplanes).buttons);
    EXPECT_NE(popupOf(40723), nullptr) << "restored bitplane tools keep their popups";
}

TEST_F(ToolbarsTest, ShownToolbarsComeBackShownFromTheSavedState)
{
    // One bar that starts hidden is shown and one that starts shown is hidden, so restoring is
    // checked in both directions. The pointer ends with the frame; after makeFrame the bars are
    // fetched again.
    QToolBar *special = frame->GetToolbar(toolbars::SpecialMeasure);
    ASSERT_FALSE(special->isVisible());
    frame->GetCommandRouter().route(40431); // View > Special measure toolbar
    frame->GetCommandRouter().route(40432); // View > Camera toolbar, off
    ASSERT_TRUE(special->isVisible());
    destroyFrame();
    // Only the toolbars' own state is left to restore them.
    platform::ProfileStore::instance().removeSection(QStringLiteral("DockingPane2024Layout"));
    makeFrame();
    EXPECT_TRUE(frame->GetToolbar(toolbars::SpecialMeasure)->isVisible());
    EXPECT_FALSE(frame->GetToolbar(toolbars::Camera)->isVisible());
    EXPECT_TRUE(frame->GetToolbar(toolbars::Main)->isVisible());
    EXPECT_FALSE(frame->GetToolbar(toolbars::SmallMeasure)->isVisible()) << "never shown";
}

// Every command the customisation offers, and every control of every toolbar, is listed by its text.
TEST_F(ToolbarsTest, CustomisationListsCommandsByTheirTextsNeverByTheirIds)
{
    QStringList bare;
    int listed = 0;
    const auto look = [&](const QListWidget *list, const QString &where) {
        for (int row = 0; row < list->count(); ++row) {
            const QString text = list->item(row)->text();
            const int id = list->item(row)->data(Qt::UserRole).toInt();
            ++listed;
            // A bitplane's default name is a number of its own (" 1"), never the command's id.
            if (text.trimmed().isEmpty() || text.trimmed() == QString::number(id))
                bare << where + QStringLiteral(": \"") + text + QLatin1Char('"');
        }
    };
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CustomizeDialog"), QDialog::Rejected, [&](QDialog &dialog) {
        auto *categories = dialog.findChild<QComboBox *>("commandCategory");
        for (int i = 0; i < categories->count(); ++i) {
            categories->setCurrentIndex(i);
            look(dialog.findChild<QListWidget *>("commands"), categories->itemText(i));
        }
        auto *bars = dialog.findChild<QComboBox *>("toolbar");
        for (int i = 0; i < bars->count(); ++i) {
            bars->setCurrentIndex(i);
            look(dialog.findChild<QListWidget *>("toolbarControls"), bars->itemText(i));
        }
    });
    frame->GetCommandRouter().route(35001);
    // With no rows listed, bare would be empty as well. The count shows that the dialog was opened
    // and its lists were filled.
    EXPECT_GT(listed, 100);
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QLatin1Char('\n')).toStdString();
}

// At the first start the bars beside Main follow it in their order, wrapped into further rows at the
// screen's width instead of hiding their buttons behind the extension arrow; the Annotation bar sits
// after Database at the top, Image adjustment at the bottom.
TEST_F(ToolbarsTest, FirstStartPlacesTheBarsInRowsThatFitTheScreen)
{
    const QRect available = frame->screen()->availableGeometry();
    frame->setGeometry(available);
    // Handling a layout event can post further ones, so several passes are made before positions
    // are read.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    EXPECT_EQ(frame->toolBarArea(frame->GetToolbar(toolbars::Annotation)), Qt::TopToolBarArea);
    EXPECT_EQ(frame->toolBarArea(frame->GetToolbar(toolbars::ImageAdjustment)), Qt::BottomToolBarArea);
    // Left to right, row after row.
    const QList<int> order = {toolbars::Main, toolbars::Camera, toolbars::Measure, toolbars::Database,
                              toolbars::Annotation, toolbars::Script};
    for (int i = 1; i < order.size(); ++i) {
        const QRect before = frame->GetToolbar(order.at(i - 1))->geometry();
        const QRect after = frame->GetToolbar(order.at(i))->geometry();
        SCOPED_TRACE(order.at(i));
        // A bar is after the one before it when it is on a lower row, or on the same row and
        // starts at or beyond the other's right edge.
        EXPECT_TRUE(after.top() > before.top() || (after.top() == before.top() && after.left() >= before.right()))
            << "after the bar before it";
        EXPECT_LE(after.right(), frame->width()) << "within the window";
    }
    int rows = 0;
    int lastTop = -1;
    for (int index : order) {
        QToolBar *bar = frame->GetToolbar(index);
        if (bar->geometry().top() != lastTop)
            ++rows;
        lastTop = bar->geometry().top();
        // Comes after the row is counted, so a bar that is too wide still takes part in the count.
        // sizeHint gives the width the bar wants, while the geometry of a folded bar is already
        // cut.
        if (bar->sizeHint().width() > available.width())
            continue; // a bar wider than the screen itself has to fold
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            QWidget *button = bar->widgetForAction(action);
            EXPECT_TRUE(button && button->isVisible()) << registry().commandId(action) << " is behind the arrow";
        }
    }
    EXPECT_GT(rows, 1) << "the bars do not fit one row of " << available.width() << " pixels";
}

TEST_F(ToolbarsTest, CancelledCustomisationChangesNothing)
{
    {
        ScriptedPromptsGuard prompts;
        // The same edits as in the accepted case, key included, so only the result of the dialog
        // decides whether they count.
        prompts.expectDialog(QStringLiteral("CustomizeDialog"), QDialog::Rejected, customiseMainToolbar);
        EXPECT_TRUE(frame->GetCommandRouter().route(35001));
    }
    EXPECT_EQ(controls(toolbars::Main), toolbars::Specs().at(toolbars::Main).buttons);
    EXPECT_EQ(registry().action(40382)->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_P)});
}

TEST_F(ToolbarsTest, CustomisedBitplaneToolsAndResetKeepTheirPopups)
{
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("CustomizeDialog"), QDialog::Accepted, [](QDialog &dialog) {
            choose(dialog.findChild<QComboBox *>("toolbar"), QStringLiteral("Edit bitplanes toolbar"));
            choose(dialog.findChild<QComboBox *>("commandCategory"), QStringLiteral("All Commands"));
            auto *bar = dialog.findChild<QListWidget *>("toolbarControls");
            bar->setCurrentItem(itemWithCommand(bar, 40723));
            click(dialog, "removeControl");
            // Taking pen off and the toolbar back to its first controls brings it back.
            click(dialog, "resetToolbar");
            // The reset has put pen back as the first row. Removing row 0 then leaves the
            // toolbar's created controls without the first, which is how the expected list is
            // built below.
            bar->setCurrentRow(0);
            click(dialog, "removeControl");
            // Small measure is never offered.
            EXPECT_LT(dialog.findChild<QComboBox *>("toolbar")->findText(QStringLiteral("Small Measure Toolbar")), 0);
        });
        frame->GetCommandRouter().route(35001);
    }
    QList<int> expected = toolbars::Specs().at(toolbars::EditBitplanes).buttons;
    expected.removeFirst();
    EXPECT_EQ(controls(toolbars::EditBitplanes), expected);
    EXPECT_EQ(popupOf(40723), nullptr);
    ASSERT_NE(popupOf(40724), nullptr);
    // Applying the dialog changes the toolbar's controls, so the popups and modes of the remaining
    // tools are checked again.
    EXPECT_EQ(popupOf(40724)->actions().size(), 16);
    EXPECT_EQ(toolButton(40724)->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(toolButton(kClear)->popupMode(), QToolButton::InstantPopup);
}

TEST_F(ToolbarsTest, OptionsPageSwitchesTheCaptions)
{
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CustomizeDialog"), QDialog::Accepted, [](QDialog &dialog) {
        auto *box = dialog.findChild<QCheckBox *>("showHelpText");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
    });
    frame->GetCommandRouter().route(35001);
    EXPECT_EQ(frame->GetToolbarsShowHelptext(), 0);
    EXPECT_EQ(platform::ProfileStore::instance().readInt("INIT", "ToolbarsShowHelptext", 1), 0);
    EXPECT_EQ(frame->GetToolbar(toolbars::Main)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // forgetLayouts does not cover this setting, so it is put back by hand; otherwise later frames
    // would start without captions.
    platform::ProfileStore::instance().writeInt("INIT", "ToolbarsShowHelptext", 1);
}

TEST_F(ToolbarsTest, NoSavedStateGivesTheToolbarsAsCreated)
{
    // The frame goes first, because destroying it saves the state that the next line removes.
    destroyFrame();
    platform::ProfileStore::instance().removeSection(CommandBarState::ProfileName);
    ScriptedPromptsGuard prompts; // and no prompt about it
    makeFrame();
    for (int i = 0; i < toolbars::ToolbarCount; ++i)
        EXPECT_EQ(controls(i), toolbars::Specs().at(i).buttons) << i;
}

TEST_F(ToolbarsTest, DamagedSavedStateIsIgnored)
{
    // A good state to spoil: Print on the Main toolbar and a key for it.
    CommandBarState good;
    good.controls.insert(QStringLiteral("10002"), {40385, 40382});
    good.shortcuts.insert(40382, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)});
    // Checked first, so that a rejection below comes from the damage and not from the state
    // itself.
    ASSERT_TRUE(CommandBarState::fromBytes(good.toBytes()).has_value());
    QByteArray goodBytes = good.toBytes();

    // Most cases replace one piece of text in valid bytes. "40382]" with the bracket hits the end
    // of the control list, not the shortcut entry, where the id is followed by a quote and a
    // colon.
    const struct {
        const char *what;
        QByteArray bytes;
    } damaged[] = {
        {"not the format", QByteArray("garbage\x01\x02", 9)},
        {"cut short", goodBytes.left(goodBytes.size() / 2)},
        {"other version", QByteArray(goodBytes).replace("\"version\":1", "\"version\":7")},
        {"layout not base64", QByteArray(goodBytes).replace("\"layout\":\"", "\"layout\":\"*%$")},
        {"command not a number", QByteArray(goodBytes).replace("40382]", "\"x\"]")},
        {"command out of range", QByteArray(goodBytes).replace("40382]", "99999999]")},
        {"negative command", QByteArray(goodBytes).replace("40382]", "-4]")},
        {"key of no command", QByteArray(goodBytes).replace("\"40382\":", "\"abc\":")},
        {"key not a key", QByteArray(goodBytes).replace("Ctrl+Shift+P", "Ctrl+Nonsense+Q")},
        {"toolbars not a map", QByteArray(goodBytes).replace("\"toolbars\":{", "\"toolbars\":[{")},
    };
    for (const auto &item : damaged) {
        SCOPED_TRACE(item.what);
        // A replacement whose text is not found changes nothing. This catches a case that would
        // otherwise test the good bytes.
        ASSERT_NE(item.bytes, goodBytes);
        EXPECT_FALSE(CommandBarState::fromBytes(item.bytes).has_value());

        // Destroyed before the bytes are written, since a frame destroyed later would save its own
        // state over them.
        destroyFrame();
        platform::ProfileStore::instance().writeBinary(CommandBarState::ProfileName, "State", item.bytes);
        makeFrame();
        // The state is dropped as a whole: in "key not a key" the toolbar list is still readable,
        // yet Main has its created controls and not just 40385 and 40382.
        EXPECT_EQ(controls(toolbars::Main), toolbars::Specs().at(toolbars::Main).buttons);
        EXPECT_EQ(registry().action(40382)->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_P)});
        EXPECT_FALSE(frame->GetToolbar(toolbars::SpecialMeasure)->isVisible());
        EXPECT_TRUE(frame->GetToolbar(toolbars::Main)->isVisible());
    }
}

TEST(CommandBarStateTest, RoundTripsControlsShortcutsAndLayout)
{
    CommandBarState state;
    // The length is given because the bytes start with a zero, at which a plain C string would
    // end. Zero and 0xff check that the layout is kept as binary data.
    state.layout = QByteArray("\x00\x01layout\xff", 9);
    state.controls.insert(QStringLiteral("10002"), {40385, 0, 40382});
    // An empty list is a toolbar without controls and has to come back as such, not be dropped as
    // missing.
    state.controls.insert(QStringLiteral("11355"), {});
    state.shortcuts.insert(40382, {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_F12)});
    state.shortcuts.insert(40520, {QKeySequence(Qt::ALT | Qt::Key_Plus)});
    const std::optional<CommandBarState> back = CommandBarState::fromBytes(state.toBytes());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->layout, state.layout);
    EXPECT_EQ(back->controls, state.controls);
    EXPECT_EQ(back->shortcuts, state.shortcuts);
    EXPECT_FALSE(CommandBarState::fromBytes(QByteArray()).has_value());
}

TEST(ToolbarCustomizationTest, ControlsAndKeys)
{
    ToolbarCustomization custom;
    // One toolbar whose two lists start out equal. The edits below change its controls, and
    // resetToolbar later brings back {1, 0, 2}.
    custom.toolbars.append({QStringLiteral("A"), {1, 0, 2}, {1, 0, 2}, true});

    // The arguments are toolbar index, command and position, so 7 goes to position 1, between 1
    // and the separator.
    EXPECT_TRUE(custom.addControl(0, 7, 1));
    EXPECT_EQ(custom.toolbars.at(0).controls, (QList<int>{1, 7, 0, 2}));
    EXPECT_TRUE(custom.addControl(0, 8, 99)); // past the end: at the end
    EXPECT_EQ(custom.toolbars.at(0).controls, (QList<int>{1, 7, 0, 2, 8}));
    // Index 1 names no toolbar, as there is just one. The next two calls are refused too: 0 marks
    // a separator and is no command, and 2 is on the toolbar already.
    EXPECT_FALSE(custom.addControl(1, 7));
    EXPECT_FALSE(custom.addControl(0, 0));
    EXPECT_FALSE(custom.addControl(0, 2)) << "already on the toolbar";
    // removeControl takes a position, not a command: 0 removes command 1. Four controls are left,
    // so position 4 is past the end and is refused.
    EXPECT_TRUE(custom.removeControl(0, 0));
    EXPECT_FALSE(custom.removeControl(0, 4));
    EXPECT_EQ(custom.toolbars.at(0).controls, (QList<int>{7, 0, 2, 8}));
    EXPECT_TRUE(custom.resetToolbar(0));
    EXPECT_EQ(custom.toolbars.at(0).controls, (QList<int>{1, 0, 2}));

    const QKeySequence f5(Qt::Key_F5);
    custom.shortcuts.insert(40395, {f5});
    EXPECT_EQ(custom.commandOfShortcut(f5), 40395);
    // A key runs one command: giving it to another takes it from the first.
    EXPECT_TRUE(custom.assignShortcut(40382, f5));
    EXPECT_EQ(custom.commandOfShortcut(f5), 40382);
    // The former owner had this one key, and its entry is gone entirely instead of staying with an
    // empty list.
    EXPECT_FALSE(custom.shortcuts.contains(40395));
    EXPECT_FALSE(custom.assignShortcut(40382, QKeySequence()));
    EXPECT_FALSE(custom.removeShortcut(40395, f5));
    EXPECT_TRUE(custom.removeShortcut(40382, f5));
    EXPECT_EQ(custom.commandOfShortcut(f5), 0);
}

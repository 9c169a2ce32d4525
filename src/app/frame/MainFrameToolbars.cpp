// The main frame's toolbar icons, the bitplane tool popups of the Edit bitplanes toolbar, the
// customisation of toolbars and keyboard, and the saved state of the toolbars.
#include "app/frame/Mainfrm.h"

#include "app/frame/BitplaneToolPopups.h"
#include "app/frame/CommandBarState.h"
#include "app/frame/CustomizeDialog.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/MenuBuilder.h"
#include "app/frame/ToolbarCustomization.h"
#include "app/frame/ToolbarIcons.h"
#include "app/frame/Toolbars.h"
#include "platform/CommandMap.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/CommandIds.h"
#include "view/ImageViewDocument.h"
#include "view/VideoMeasureView.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace {

// Gives null when no view is active or when the active one is of another class, since the cast
// then fails, so callers test the result before using it.
CVideoMeasureView *activeVideoView(const CMainFrame &frame)
{
    return dynamic_cast<CVideoMeasureView *>(frame.GetActiveView());
}

// The popups object is held in no member: it is looked up among the frame's direct children, where
// CreateToolbarParts put it. The result is null until that has run.
toolbars::BitplaneToolPopups *bitplanePopups(const CMainFrame &frame)
{
    return frame.findChild<toolbars::BitplaneToolPopups *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// The order matters. The popups must exist and be a child of the frame before LoadCommandBars
// runs, because restoring a bar goes through SetToolbarControls, which looks them up to decorate
// the rebuilt bar. False means no saved state was applied and the bars keep the controls they were
// created with.
bool CMainFrame::CreateToolbarParts()
{
    platform::CommandRegistry &registry = GetCommandRegistry();
    toolbaricons::InstallIcons(registry);
    registry.action(ID_CUSTOMIZE_TOOLBARS)->setText(tr("&Customize..."));

    // Owned by the frame as its child.
    auto *popups = new toolbars::BitplaneToolPopups(
        registry, [this] { return GetMenuContext().bitplaneNames; },
        [this](int entry, int parentCommand) { OnBitplaneToolPopupCommand(entry, parentCommand); }, this);
    for (int i = 0; i < toolbars::ToolbarCount; ++i)
        popups->decorate(GetToolbar(i));

    // The toolbars' initial controls are those they were created with (toolbars::Specs); what the
    // operator changed since comes back from the saved state.
    return LoadCommandBars();
}

void CMainFrame::SetupToolbarCommands(platform::CommandMap &map)
{
    map.addCommand(ID_CUSTOMIZE_TOOLBARS, [this] { OnCustomize(); });
    map.addUpdateRange(
        ID_BITPLANE_ENTRY_FIRST, ID_BITPLANE_ENTRY_LAST, [this](int id, platform::CommandUpdate &update) {
            update.enabled = true;
            const CVideoMeasureView *view = activeVideoView(*this);
            // The entry's offset from the first id is its bit number: ID_BITPLANE_ENTRY_FIRST + 3
            // tests 1 << 3 = 8. Without a video view the entry stays enabled but unchecked.
            update.checked = view && (view->GetCurrentBitplane() & (1 << (id - ID_BITPLANE_ENTRY_FIRST)));
        });
}

// Ids outside the entry range are dropped first, which keeps the shift below from getting a
// negative or oversized count.
void CMainFrame::OnBitplaneToolPopupCommand(int id, int parentCommand)
{
    if (id < ID_BITPLANE_ENTRY_FIRST || id > ID_BITPLANE_ENTRY_LAST)
        return;
    CVideoMeasureView *view = activeVideoView(*this);
    if (!view)
        return;
    const int mask = 1 << (id - ID_BITPLANE_ENTRY_FIRST);
    // Clearing needs no tool, so it acts on the chosen plane at once and leaves the selection as
    // it is. Other parent commands go on to select the plane and start their tool.
    if (parentCommand == ID_CLEAR_BITPLANE) {
        view->ClearBitplanes(mask);
        return;
    }
    view->AddBitplanesToSelection(mask);
    // With the tool left, the posted command starts it afresh on the plane just made current.
    if (ImageViewDocument *document = view->GetDocument())
        document->CancelTool();
    platform::MessageHub::instance().post(handle(), PostedCommand, parentCommand);
}

QMenu *CMainFrame::createPopupMenu()
{
    QMenu *menu = CVideoMeasureFrameWnd::createPopupMenu();
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addAction(GetCommandRegistry().action(ID_CUSTOMIZE_TOOLBARS));
    return menu;
}

// Works on a snapshot: the dialog edits a copy of the bars' controls and shortcuts, and nothing in
// the frame changes until it is accepted. Cancelling returns 0.
int CMainFrame::OnCustomize()
{
    platform::CommandRegistry &registry = GetCommandRegistry();
    ToolbarCustomization current;
    for (int i = 0; i < toolbars::ToolbarCount; ++i) {
        // An entry is appended even when the bar does not exist, so that positions in the list
        // stay equal to toolbar indexes, which the comparison after the dialog relies on.
        ToolbarCustomization::Toolbar toolbar;
        if (QToolBar *bar = GetToolbar(i)) {
            toolbar.title = bar->windowTitle();
            for (QAction *action : bar->actions())
                toolbar.controls.append(action->isSeparator() ? 0 : registry.commandId(action));
        }
        toolbar.initial = toolbars::Specs().at(i).buttons;
        toolbar.offered = i != toolbars::SmallMeasure;
        current.toolbars.append(toolbar);
    }
    for (int id : registry.commandIds()) {
        const QList<QKeySequence> keys = registry.action(id)->shortcuts();
        if (!keys.isEmpty())
            current.shortcuts.insert(id, keys);
    }
    current.showHelpText = GetToolbarsShowHelptext() == 1;

    CCustomizeDialog dialog(current, ToolbarCustomization::categories(menuBar(), registry, current.toolbars),
                            registry, this);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return 0;

    const ToolbarCustomization &chosen = dialog.result();
    for (int i = 0; i < toolbars::ToolbarCount && i < chosen.toolbars.size(); ++i) {
        // A bar with unchanged controls is not rebuilt.
        if (chosen.toolbars.at(i).controls != current.toolbars.at(i).controls)
            SetToolbarControls(i, chosen.toolbars.at(i).controls);
    }
    SetShortcuts(chosen.shortcuts);
    platform::ProfileStore::instance().writeInt(QStringLiteral("INIT"), QStringLiteral("ToolbarsShowHelptext"),
                                                chosen.showHelpText ? 1 : 0);
    UpdateToolbars();
    registry.updateActions();
    return 1;
}

// Rebuilds a bar from command ids, where 0 stands for a separator: {a, 0, b} gives two buttons
// with a line between them. OnCustomize, SaveCommandBars and LoadCommandBars use the same coding.
void CMainFrame::SetToolbarControls(int index, const QList<int> &controls)
{
    QToolBar *bar = GetToolbar(index);
    if (!bar)
        return;
    platform::CommandRegistry &registry = GetCommandRegistry();
    // The list is taken before clear(), which removes the actions from the bar without deleting
    // them. Without it the old separators could no longer be told apart and would pile up with
    // each rebuild.
    const QList<QAction *> previous = bar->actions();
    bar->clear();
    // The separators are the bar's own; the command actions are shared and stay.
    for (QAction *action : previous) {
        if (action->isSeparator() && action->parent() == bar)
            delete action;
    }
    for (int id : controls) {
        if (id == 0) {
            bar->addSeparator();
            continue;
        }
        QAction *action = registry.action(id);
        // A command without a caption of its own is captioned by its menu text, without the
        // accelerator column.
        const QString caption = action->iconText();
        // For example, "Open\tCtrl+O" becomes "Open".
        if (caption.contains(QLatin1Char('\t')))
            action->setIconText(caption.section(QLatin1Char('\t'), 0, 0));
        bar->addAction(action);
    }
    // The rebuilt bar has new buttons, so the popups must be attached again, after the last action
    // is added.
    if (toolbars::BitplaneToolPopups *popups = bitplanePopups(*this))
        popups->decorate(bar);
}

// The map replaces the whole key assignment: a command missing from it loses its shortcuts, and an
// empty map clears them for all registered commands.
void CMainFrame::SetShortcuts(const QMap<int, QList<QKeySequence>> &shortcuts)
{
    platform::CommandRegistry &registry = GetCommandRegistry();
    for (int id : registry.commandIds()) {
        if (!shortcuts.contains(id))
            registry.action(id)->setShortcuts({});
    }
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        QAction *action = registry.action(it.key());
        action->setShortcuts(it.value());
        // Shortcuts work only for actions that belong to a widget of the window.
        if (!actions().contains(action))
            addAction(action);
    }
}

void CMainFrame::SaveCommandBars()
{
    platform::CommandRegistry &registry = GetCommandRegistry();
    CommandBarState state;
    // LoadCommandBars passes the same version number; Qt refuses a layout saved under a different
    // one.
    state.layout = saveState(panes::DockingPanes::LayoutVersion);
    for (int i = 0; i < toolbars::ToolbarCount; ++i) {
        QToolBar *bar = GetToolbar(i);
        if (!bar)
            continue;
        QList<int> controls;
        for (QAction *action : bar->actions())
            controls.append(action->isSeparator() ? 0 : registry.commandId(action));
        // Keyed by object name rather than index, so the saved controls find their bar even if the
        // toolbar order changes.
        state.controls.insert(bar->objectName(), controls);
    }
    for (int id : registry.commandIds()) {
        const QList<QKeySequence> keys = registry.action(id)->shortcuts();
        if (!keys.isEmpty())
            state.shortcuts.insert(id, keys);
    }
    state.save();
}

bool CMainFrame::LoadCommandBars()
{
    const std::optional<CommandBarState> state = CommandBarState::load();
    // The layout is checked whole before anything is taken from it, so a damaged one changes nothing.
    if (!state || !restoreState(state->layout, panes::DockingPanes::LayoutVersion))
        return false;
    for (int i = 0; i < toolbars::ToolbarCount; ++i) {
        QToolBar *bar = GetToolbar(i);
        // A bar the state does not mention keeps its present controls, while one saved with an
        // empty list is emptied.
        if (bar && state->controls.contains(bar->objectName()))
            SetToolbarControls(i, state->controls.value(bar->objectName()));
    }
    // Commands without keys were left out when saving, so a shortcut the operator removed is
    // cleared again here.
    SetShortcuts(state->shortcuts);
    return true;
}

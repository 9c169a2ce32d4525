/*
 * Builds the main frame's working parts and carries the frame from creation to close.
 * CreateFrameParts makes the command router, toolbars, panes and routine editor, registers the
 * frame's commands and then renders the menus; these objects live together in CMainFrameParts,
 * which the other methods reach through m_parts. Commands travel along a chain put together afresh
 * for each request, while menus and toolbars are drawn from a snapshot of settings, database and
 * devices taken by GetMenuContext, so a change to any of these needs RebuildMenus or
 * UpdateToolbars to show. Closing runs through closeEvent, DoClose and FinishClose, with flags in
 * the parts deciding whether questions are still asked and whether the layout has been saved.
 */
#include "app/frame/Mainfrm.h"
#include "resources/CommandIds.h"

#include "libs/measures/ObjectMeasures.h"
#include "measure/ObjectInfoDlg.h"

#include "acquisition/DeviceCommands.h"
#include "acquisition/InputDeviceSequencer.h"
#include "acquisition/MontageXTPFrameWnd.h"
#include "acquisition/MultifocusXTPFrameWnd.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/MenuBuilder.h"
#include "app/frame/RecoveryFile.h"
#include "app/frame/RoutineStepExecutor.h"
#include "app/frame/Toolbars.h"
#include "app/start/Lumaxis.h"
#include "app/start/MruFileManager.h"
#include "app/start/ShellOpen.h"
#include "cases/CasePanes.h"
#include "cases/ExplorerFrameWnd.h"
#include "cases/MyShellTreeCtrl.h"
#include "cases/ShellTreeView.h"
#include "cases/ImagePreviewWnd.h"
#include "cases/SearchCaseXTPFrameWnd.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "libs/util/RemovableMedia.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/Measdoc.h"
#include "platform/CommandMap.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/CommandRegistry.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StagePatterns.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "settings/SystemSettings.h"
#include "view/BitplanePropertiesDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>

namespace {

// The device's own items for one of its menu commands, as menu entries.
QList<menus::MenuEntry> DeviceMenuEntries(const CExternalMachine &device, int command)
{
    // A std::function held by name lets the lambda call itself for nested items. It captures
    // itself by reference, which holds because it is used only inside this function. An item with
    // children becomes a popup with id 0 and its own id is dropped; an item without children
    // becomes a command with its id.
    const std::function<menus::MenuEntry(const DeviceMenuItem &)> convert = [&convert](const DeviceMenuItem &item) {
        if (item.items.isEmpty())
            return menus::MenuEntry::command(item.id, item.text);
        QList<menus::MenuEntry> children;
        for (const DeviceMenuItem &child : item.items)
            children.append(convert(child));
        return menus::MenuEntry::popup(0, item.text, children);
    };
    QList<DeviceMenuItem> items;
    device.AddMenuItems(command, items);
    QList<menus::MenuEntry> entries;
    for (const DeviceMenuItem &item : std::as_const(items))
        entries.append(convert(item));
    return entries;
}

// The saved layout, toolbar state and window place are stored under these names, so a changed name
// leaves what was saved before unread. ShowInputDeviceSettings writes the toolbar state under the
// same name spelled out as a literal, and the two must stay equal.
const QString kLayoutName = QStringLiteral("DockingPane2024Layout");
const QString kBarsName = QStringLiteral("Lumaxis95Bars");
const QString kPositionName = QStringLiteral("CMainFrame");

// Only these commands show a bitplane's name; the others need no list of the names.
bool showsBitplaneName(int id)
{
    // Both ends belong to the range.
    return id >= ID_VIEW_BITPLANE_FIRST && id <= ID_VIEW_BITPLANE_LAST;
}

} // namespace

// The state behind m_parts. It is defined in this file alone, so other sources reach it through
// the frame's accessors. It does not exist before CreateFrameParts, which is why several accessors
// test m_parts first.
struct CMainFrameParts
{
    explicit CMainFrameParts(CMainFrame *frame)
        : router()
        , registry(router)
        , panes(frame)
    {
    }

    // Must stay declared before the registry, which is constructed from it: members are built in
    // the order of declaration and destroyed in reverse.
    platform::CommandRouter router;
    platform::CommandRegistry registry;
    // The frame's own commands. The router asks this map after the case search, the view and the
    // document, and before the application.
    platform::CommandMap commands;
    panes::DockingPanes panes;
    // Positions match toolbars::Specs(). A toolbar that is deleted leaves a null entry behind, so
    // the positions of the others do not shift.
    QList<QPointer<QToolBar>> toolbars;
    // Neither target is owned here, and a null one is left out of the command chain.
    platform::CommandTarget *caseSearch = nullptr;
    platform::CommandTarget *application = nullptr;
    // Owned by their panes once the panes hold them.
    QPointer<CMontageXTPFrameWnd> montage;
    QPointer<CMultifocusXTPFrameWnd> multifocus;
    QPointer<CRoutineXTPFrameWnd> routineEditor;
    // Modeless, a child window of the frame: it goes with it.
    QPointer<CObjectInfoDlg> objectInfo;
    // 1 shows the help texts, 0 hides them. It is a copy of the profile's ToolbarsShowHelptext,
    // which UpdateToolbars reads again on each call.
    int showHelpText = 1;
    // The window's place before it was first shown: its normal geometry while Qt knows none.
    QRect initialGeometry;
    // "Recent &image files" and "Recent &scripts" of the File menu.
    QList<QPointer<QMenu>> recentMenus;
    // Set once the close may go through: closeEvent then lets the window go without asking again.
    bool closeApproved = false;
    // Keeps SaveFrameLayout to a single save, since both closeEvent and DestroyWindow ask for it.
    bool layoutSaved = false;
    // Makes DoClose skip its questions and FinishClose end the event loop.
    bool closingOnSignal = false;
};

// Null before the frame's parts are made and again once the dialog has been deleted.
CObjectInfoDlg *CMainFrame::GetObjectInfoDialog() const
{
    return m_parts ? m_parts->objectInfo.data() : nullptr;
}

void CMainFrame::ShowObject(CMeasure *analysis)
{
    // A measurement that is not a CObjectsMeasure becomes null in the cast, and the dialog is
    // called with that null.
    if (CObjectInfoDlg *dialog = GetObjectInfoDialog())
        dialog->ShowObject(dynamic_cast<CObjectsMeasure *>(analysis));
}

// The deletion has to stand in this file, where CMainFrameParts is complete. Deleting it where it
// is merely declared would not run the destructors of its members.
void CMainFrame::PartsDeleter::operator()(CMainFrameParts *parts) const
{
    delete parts;
}

// Needs the parts: m_parts is dereferenced without a test, so this may be called only after
// CreateFrameParts. The same holds for GetCommandRegistry and GetPanes.
platform::CommandRouter &CMainFrame::GetCommandRouter() const
{
    return m_parts->router;
}

bool CMainFrame::ExecuteCommand(int id)
{
    return GetCommandRouter().execute(id);
}

platform::CommandRegistry &CMainFrame::GetCommandRegistry() const
{
    return m_parts->registry;
}

CMontageXTPFrameWnd *CMainFrame::GetMontageFrame() const
{
    return m_parts ? m_parts->montage.data() : nullptr;
}

CMultifocusXTPFrameWnd *CMainFrame::GetMultifocusFrame() const
{
    return m_parts ? m_parts->multifocus.data() : nullptr;
}

panes::DockingPanes &CMainFrame::GetPanes() const
{
    return m_parts->panes;
}

// Null for an index outside the list, before the parts exist, and for a toolbar that has been
// deleted, so callers test the result.
QToolBar *CMainFrame::GetToolbar(int index) const
{
    if (!m_parts || index < 0 || index >= m_parts->toolbars.size())
        return nullptr;
    return m_parts->toolbars.at(index).data();
}

// The target is asked before the view, the document and the frame. The plain pointer is used for
// each later command, so the target has to stay alive as long as it is set.
void CMainFrame::SetCaseSearchTarget(platform::CommandTarget *target)
{
    m_parts->caseSearch = target;
}

// The application comes last in the chain and sees the commands that nobody before it has taken.
void CMainFrame::SetApplicationTarget(platform::CommandTarget *target)
{
    m_parts->application = target;
}

void CMainFrame::FitToAvailableScreen()
{
    QScreen *shown = screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    QRect rect = geometry();
    // The size is cut first. After that the rectangle is no larger than the screen, so pulling the
    // right or bottom edge in cannot push the left or top edge out.
    rect.setSize(rect.size().boundedTo(available.size()));
    // For a screen from x 0 to 1919 and a window 800 wide at 1500, the right edge is 2299. It
    // moves to 1919, which puts the left edge at 1120.
    if (rect.right() > available.right())
        rect.moveRight(available.right());
    if (rect.bottom() > available.bottom())
        rect.moveBottom(available.bottom());
    if (rect.left() < available.left())
        rect.moveLeft(available.left());
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    // A window that already fits is left alone, without a needless move.
    if (rect != geometry())
        setGeometry(rect);
}

// Before the parts exist the answer is 1, the same default that UpdateToolbars uses for a missing
// profile value.
int CMainFrame::GetToolbarsShowHelptext() const
{
    return m_parts ? m_parts->showHelpText : 1;
}

// Builds everything in an order the steps depend on: the parts first, then toolbars and pane
// contents, then the docks and their saved layout, then commands, and the menus near the end. The
// return value is 0 at its single exit.
int CMainFrame::CreateFrameParts()
{
    Log_Event(4, QStringLiteral("Executing CMainFrame::OnCreate()..."), QStringLiteral("Mainfrm"), __LINE__,
              QStringLiteral("CMainFrame::OnCreate"));
    // Comes before all else, since the accessors and the lambdas below work on m_parts.
    m_parts.reset(new CMainFrameParts(this));
    CMainFrameParts &parts = *m_parts;

    // The chain is asked for on every command, so panes, views and documents that come and go take
    // part exactly while they exist.
    parts.router.setChain([this] {
        platform::CommandRouter::Chain chain;
        // The order of the appends is the order in which the targets are asked: case search, view,
        // document, frame, application.
        if (m_parts->caseSearch)
            chain.append(m_parts->caseSearch);
        // A view takes part only if its class is also a command target; the cast gives null for
        // others and they are skipped.
        if (auto *view = dynamic_cast<platform::CommandTarget *>(GetActiveView()))
            chain.append(view);
        if (CMeasureDoc *document = GetActiveDocument())
            chain.append(document);
        chain.append(&m_parts->commands);
        if (m_parts->application)
            chain.append(m_parts->application);
        return chain;
    });

    menuBar()->setObjectName(platform::loadString(IDS_MENU_BAR));
    // Every action shows its command's prompt, also those the menus make when they are built.
    parts.registry.setActionSetup([this](int id, QAction *action) { ApplyCommandTexts(id, *action); });
    for (QPointer<QToolBar> bar : toolbars::CreateToolbars(this, parts.registry))
        parts.toolbars.append(bar);
    toolbars::InstallAccelerators(parts.registry, this);
    const bool toolbarsRestored = CreateToolbarParts();

    // Collects the widget for each pane id. A pane whose window could not be made is simply not
    // entered, and parts.panes.Create gets the finished map.
    QMap<int, QWidget *> contents;
    if (CMeasureDataXTPFrameWnd *results = GetResultsWindow()) {
        results->show();
        contents.insert(panes::Results, results);
        // The results window's statistics show in a pane of their own.
        if (QWidget *statistics = results->GetStatatisticsWnd())
            contents.insert(panes::Statistics, statistics);
    }
    contents.insert(panes::Compare, GetComparisonWindow());
    parts.montage = new CMontageXTPFrameWnd(this);
    parts.multifocus = new CMultifocusXTPFrameWnd(this);
    contents.insert(panes::Montage, parts.montage);
    contents.insert(panes::Multifocus, parts.multifocus);
    // The case search pane and the case image preview send their commands to this window, which offers
    // every command to the search pane first.
    auto *caseSearch = new CSearchCaseXTPFrameWnd;
    // Until CreatePane succeeds the widget belongs to nobody, so on failure it is deleted here.
    // The frame then has no case search pane and no case search target in the chain.
    if (caseSearch->CreatePane(this)) {
        caseSearch->SetMainWindow(handle());
        contents.insert(panes::CaseSearch, caseSearch);
        SetCaseSearchPane(caseSearch);
        SetCaseSearchTarget(caseSearch);
    } else {
        delete caseSearch;
    }
    auto *casePreview = new CImagePreviewWnd;
    // Handled like the search pane: registered with the frame on success, deleted on failure.
    if (casePreview->CreatePane(this)) {
        casePreview->SetMainWindow(handle());
        contents.insert(panes::CasePreview, casePreview);
        SetCaseImagePreview(casePreview);
    } else {
        delete casePreview;
    }
    // The image explorer passes the images opened in it to this window as "OpenImage".
    auto *explorer = new CExplorerFrameWnd;
    if (explorer->CreatePane(this))
        contents.insert(panes::ImageExplorer, explorer);
    else
        delete explorer;
    // Steps are executed and edited by this image frame, through the executor it makes on first use.
    SetStepExecutorFactory(MakeRoutineStepExecutor);
    parts.routineEditor = new CRoutineXTPFrameWnd(handle(), this);
    // The recent files belong to CSorbelinApp; under another application class the cast gives null
    // and the path is not recorded.
    parts.routineEditor->addToRecentFiles = [](const QString &path) {
        if (auto *app = dynamic_cast<CSorbelinApp *>(CMeasureApp::instance()))
            app->AddToRecentFileList(path);
    };
    parts.routineEditor->bitplaneNames = [] { return bitplaneNames(); };
    parts.routineEditor->applyBitplaneNames = [this](const QStringList &names) { ApplyBitplaneNames(names); };
    contents.insert(panes::RoutineEditor, parts.routineEditor);
    // Finished measurements carry the field and the step of the run that made them.
    QPointer<CRoutineXTPFrameWnd> editor = parts.routineEditor;
    // The lambdas hold a weak pointer, because the editor can be deleted before the last
    // measurement asks. From then on they report field 0 and step -1.
    SetRoutineProgress([editor] { return editor ? editor->GetStepList().GetFieldCounter() : 0; },
                       [editor] { return editor ? editor->GetCurrentStep() : -1; });
    parts.panes.Create(contents);

    // The docks must have been created before a layout can be restored onto them.
    parts.panes.RestoreLayout(kLayoutName);
    // The routine editor's pane is titled with the routine's name and its unsaved mark.
    if (QDockWidget *editorPane = parts.panes.Pane(panes::RoutineEditor)) {
        // The signal reports later changes only, so the title the editor already has is copied
        // once by hand.
        editorPane->setWindowTitle(parts.routineEditor->windowTitle());
        connect(parts.routineEditor, &QWidget::windowTitleChanged, editorPane, &QDockWidget::setWindowTitle);
    }
    LoadWndPosFromRegistry(this, kPositionName);

    // The libraries name bitplanes in their own texts (object measures, bitplane dialogs).
    Log_Event(4, QStringLiteral("Uppdating bitmap names..."), QStringLiteral("Mainfrm"), __LINE__,
              QStringLiteral("CMainFrame::OnCreate"));
    // The libraries count bitplanes from 0, so the first name goes in as number 0.
    const QStringList names = bitplaneNames();
    for (int i = 0; i < names.size(); ++i) {
        VeldrixDLL_SetBitplaneName(i, names.at(i));
        BrevmoorDLL_SetBitplaneName(i, names.at(i));
    }

    // The commands are registered before RebuildMenus, which finishes by updating the state of the
    // actions from them.
    SetupFrameCommands();
    UpdateToolbars();
    // Without a saved state the toolbars take their first rows, wrapped to the screen's width.
    if (!toolbarsRestored) {
        // Runs after UpdateToolbars, so the rows are measured with the texts the toolbars will
        // really show.
        QList<QToolBar *> bars;
        for (const QPointer<QToolBar> &bar : parts.toolbars)
            bars.append(bar.data());
        toolbars::ArrangeToolbars(this, bars, screen() ? screen()->availableGeometry().width() : width());
    }
    // The window, with its toolbars and panes, fits the screen.
    parts.panes.KeepWithinScreen();
    FitToAvailableScreen();
    // Taken after the window was fitted to the screen. DoClose stores this rectangle when
    // SaveWndPosToRegistry has no place to save.
    parts.initialGeometry = geometry();
    RebuildMenus();
    parts.objectInfo = new CObjectInfoDlg(this);
    // The connection test is off unless the profile holds a value other than 0.
    if (platform::ProfileStore::instance().readInt(QStringLiteral("Database"), QStringLiteral("TestConnection"), 0) != 0) {
        Log_Event(4, QStringLiteral("Initiating Test Connection..."), QStringLiteral("Mainfrm"), __LINE__,
                  QStringLiteral("CMainFrame::OnCreate"));
        StartConnectionTest();
    }
    Log_Event(0, QStringLiteral("Sucessfully created CMainFrame object!"), QStringLiteral("Mainfrm"), __LINE__,
              QStringLiteral("CMainFrame::OnCreate"));
    return 0;
}

void CMainFrame::CheckRemovableMedia()
{
    const QStringList media = removablemedia::MountedFolders();
    if (media.isEmpty()) {
        platform::Prompts::current().messageBox(QStringLiteral("No removable media found."),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information);
        return;
    }
    // The image explorer shows the first medium's pictures; the others are named.
    m_parts->panes.Show(panes::ImageExplorer);
    QDockWidget *pane = m_parts->panes.Pane(panes::ImageExplorer);
    // The pane is missing if the explorer could not be created, and then no folder is selected,
    // but the status bar still names the media.
    if (auto *explorer = pane ? dynamic_cast<CExplorerFrameWnd *>(pane->widget()) : nullptr) {
        if (CShellTreeView *folders = explorer->GetLeftView())
            folders->GetTree()->SelectPath(media.first());
    }
    // Lists the first medium as well: for media mounted as A and B the explorer selects A and the
    // text reads "Removable media: A, B".
    SetStatusBarText(QStringLiteral("Removable media: %1").arg(media.join(QStringLiteral(", "))));
}

// Fills the command map once. The handlers run long after this method has returned: those that
// capture panes by reference refer to the member of m_parts, which lives as long as the map
// itself, while the local helpers and values are captured by copy.
void CMainFrame::SetupFrameCommands()
{
    platform::CommandMap &map = m_parts->commands;
    panes::DockingPanes &panes = m_parts->panes;
    SetupDatabaseFrameCommands(map);
    // The input devices: selection, settings, calibrations, jobs, the Stage menu with its patterns.
    m_deviceCommands->Register(map);
    SetupStagePatterns(map);
    // "Name bitplanes...": the names page alone in a sheet.
    map.addCommand(ID_NAME_BITPLANES, [this] {
        CLumaxisProperties *properties = GetAppProperties();
        if (!properties)
            return;
        // The sheet works on a copy, so leaving it without accepting keeps the settings as they
        // were.
        CBitplaneSettings names = properties->m_BitplaneSettings;
        if (!CBitplanePropertiesDlg::RunSheet(names, this))
            return;
        QStringList list;
        for (int i = 0; i < CBitplaneSettings::kCount; ++i)
            list.append(names.GetName(i));
        ApplyBitplaneNames(list);
    });

    // Registers the toggle and its check mark together, so the mark follows the real state of the
    // pane even when it was closed in another way. The pane number is captured by value because it
    // ends with the call.
    const auto paneToggle = [&](int command, int pane) {
        map.addCommand(command, [&panes, pane] { panes.Toggle(pane); });
        map.addUpdate(command, [&panes, pane](platform::CommandUpdate &update) { update.checked = panes.IsOpen(pane); });
    };
    paneToggle(ID_VIEW_CASE_SEARCH, panes::CaseSearch);
    paneToggle(ID_VIEW_CASE_PREVIEW_PANE, panes::CasePreview);
    // Two commands share this pane, and since both read IsOpen their check marks agree.
    paneToggle(ID_VIEW_CASE_PREVIEW, panes::CasePreview);
    paneToggle(ID_VIEW_RESULTS_WINDOW, panes::Results);
    paneToggle(ID_VIEW_STATISTICS_WINDOW, panes::Statistics);
    paneToggle(ID_COMPARE_IMAGES, panes::Compare);
    paneToggle(ID_VIEW_SCRIPT_EDITOR, panes::RoutineEditor);
    paneToggle(ID_VIEW_MONTAGE, panes::Montage);
    paneToggle(ID_VIEW_MULTIFOCUS, panes::Multifocus);
    paneToggle(ID_VIEW_IMAGE_EXPLORER, panes::ImageExplorer);
    map.addCommand(ID_CHECK_REMOVABLE_MEDIA, [this] { CheckRemovableMedia(); });

    // The case database explorer is offered only while somebody is logged on.
    map.addCommand(ID_DATABASE_EXPLORER, [&panes] { panes.Toggle(panes::CaseSearch); });
    map.addUpdate(ID_DATABASE_EXPLORER, [this, &panes](platform::CommandUpdate &update) {
        // A database object alone is not enough here; somebody must be logged on as well.
        update.enabled = GetDatabase() && GetDatabase()->IsLoggedOn();
        update.checked = panes.IsOpen(panes::CaseSearch);
    });
    map.addCommand(ID_TOGGLE_RESULTS_WINDOW, [this, &panes] {
        panes.Toggle(panes::Results);
        // repaint() draws at once, whereas update() would wait for the event loop.
        repaint();
    });
    map.addUpdate(ID_TOGGLE_RESULTS_WINDOW,
                  [&panes](platform::CommandUpdate &update) { update.checked = panes.IsOpen(panes::Results); });
    map.addCommand(ID_SHOW_RESULTS_WINDOW, [&panes] { panes.Show(panes::Results); });
    map.addCommand(ID_HIDE_RESULTS_WINDOW, [this, &panes] {
        // Closes the pane and also hides the window inside it. The message appears when there is
        // no results window to hide.
        panes.Close(panes::Results);
        if (CMeasureDataXTPFrameWnd *results = GetResultsWindow())
            results->hide();
        else
            platform::Prompts::current().messageBox(IDS_NO_DATA_WINDOW);
    });
    map.addCommand(ID_SHOW_STATISTICS_WINDOW, [&panes] { panes.Show(panes::Statistics); });

    // The routine editor's commands; without an editor they say so.
    const auto toEditor = [this](int command) {
        // The editor is looked up each time a command runs, so one deleted in the meantime leads
        // to the message and not to a dead pointer.
        if (CRoutineXTPFrameWnd *editor = GetRoutineEditor())
            editor->OnCommand(command);
        else
            platform::Prompts::current().messageBox(IDS_NO_SCRIPT_WINDOW);
    };
    map.addCommand(ID_ROUTINE_NEW, [this, &panes] {
        CRoutineXTPFrameWnd *editor = GetRoutineEditor();
        // Tested before the pane is shown, so that a missing editor does not open an empty pane.
        if (!editor) {
            platform::Prompts::current().messageBox(IDS_NO_SCRIPT_WINDOW);
            return;
        }
        editor->OnCommand(ID_ROUTINE_NEW);
        panes.Show(panes::RoutineEditor);
    });
    map.addCommand(ID_ROUTINE_OPEN, [this] { OpenScript(); });
    // The frame's script commands are translated to the editor's own command ids.
    map.addCommand(ID_SCRIPT_RUN, [toEditor] { toEditor(ID_ROUTINE_RUN); });
    map.addCommand(ID_SCRIPT_STOP, [toEditor] { toEditor(ID_ROUTINE_STOP); });

    // The index serves both Specs() and GetToolbar(), so the two lists must keep the same order.
    for (int index = 0; index < toolbars::ToolbarCount; ++index) {
        const int command = toolbars::Specs().at(index).toggleCommand;
        map.addCommand(command, [this, index] {
            if (QToolBar *bar = GetToolbar(index))
                bar->setVisible(bar->isHidden());
        });
        map.addUpdate(command, [this, index](platform::CommandUpdate &update) {
            QToolBar *bar = GetToolbar(index);
            // isHidden() tells whether the toolbar itself was hidden. isVisible() would also be
            // false while the whole window is not shown, and the mark would then be wrong.
            update.checked = bar && !bar->isHidden();
        });
    }
    map.addCommand(ID_SHOW_TOOLBAR_HELP_TEXT, [this] {
        m_parts->showHelpText = m_parts->showHelpText ? 0 : 1;
        auto &profile = platform::ProfileStore::instance();
        profile.writeBinary(kBarsName, QStringLiteral("State"), saveState(panes::DockingPanes::LayoutVersion));
        // Must come before UpdateToolbars, which reads the value back from the profile. Without
        // this write the old value would return and undo the switch.
        profile.writeInt(QStringLiteral("INIT"), QStringLiteral("ToolbarsShowHelptext"), m_parts->showHelpText);
        UpdateToolbars();
    });
    map.addUpdate(ID_SHOW_TOOLBAR_HELP_TEXT,
                  [this](platform::CommandUpdate &update) { update.checked = m_parts->showHelpText == 1; });

    // Freeze and live, the camera's windows and filters, the settings entry points.
    SetupCameraCommands(map);

    map.addCommand(ID_OPEN_IMAGE, [this] { OnOpenImageDialog(); });
    map.addCommand(ID_SAVE_IMAGE, [this] { OnSaveImage(); });
    map.addCommand(ID_PRINT_IMAGE, [this] { PrintImage(); });

    map.addCommand(ID_CASE_APPLY_SEARCH, [] {});
    map.addCommand(ID_CASE_CLEAR_SEARCH, [this] {
        if (m_caseSearchPane)
            m_caseSearchPane->ClearSearchCriteria();
    });
    // Here an existing database object suffices, whether or not anybody is logged on.
    const auto whileDatabase = [this](platform::CommandUpdate &update) { update.enabled = GetDatabase() != nullptr; };
    map.addUpdate(ID_CASE_APPLY_SEARCH, whileDatabase);
    map.addUpdate(ID_CASE_CLEAR_SEARCH, whileDatabase);

    // One handler covers the image and the script entries, since the range runs from the first
    // image id to the last script id. The path found for the id decides how the file is opened.
    map.addCommandRange(ID_RECENT_IMAGE_FIRST, ID_RECENT_SCRIPT_LAST, [this](int id) {
        auto *app = dynamic_cast<CSorbelinApp *>(CMeasureApp::instance());
        CMruFileManager *mru = app ? app->GetMruFileManager() : nullptr;
        if (!mru)
            return;
        const QString path = mru->GetFileName(id);
        if (path.isEmpty())
            return;
        // Stays false for a file of a kind neither branch knows, so such an entry is taken off the
        // list just like one that fails to open.
        bool opened = false;
        if (CImageInfo::SupportsLoadingFileFormat(path))
            opened = OpenImageFile(path) != 0;
        else if (path.endsWith(QStringLiteral(".script"), Qt::CaseInsensitive)
                 || path.endsWith(QStringLiteral(".rou"), Qt::CaseInsensitive)
                 || path.endsWith(QStringLiteral(".rtn"), Qt::CaseInsensitive))
            opened = OpenRoutineFile(path);
        if (!opened)
            mru->RemoveFile(id);
    });
    map.addUpdateRange(ID_RECENT_IMAGE_FIRST, ID_RECENT_SCRIPT_LAST, [](int id, platform::CommandUpdate &update) {
        auto *app = dynamic_cast<CSorbelinApp *>(CMeasureApp::instance());
        if (CMruFileManager *mru = app ? app->GetMruFileManager() : nullptr)
            mru->UpdateMenu(id, update);
    });

    // Goes through closeEvent like the window's own close button, so the same questions are asked
    // before the program ends.
    map.addCommand(ID_APP_EXIT, [this] { close(); });
    // The online manual: its address is a setting of the installation.
    map.addCommand(ID_ONLINE_MANUAL, [] {
        // Trimmed, so an entry of nothing but blanks counts as not set.
        const QString address =
            GetStringFromConfigFile(QStringLiteral("Help"), QStringLiteral("OnlineManual"), QString()).trimmed();
        if (address.isEmpty()) {
            platform::Prompts::current().messageBox(QStringLiteral(
                "No address of the online manual is set: Config.ini, section [Help], key \"OnlineManual\"."));
            return;
        }
        // fromUserInput also accepts an address written without its scheme.
        ShellOpen(QUrl::fromUserInput(address));
    });
    SetupToolbarCommands(map);
}

// Gives 16 names in bitplane order. Without loaded settings they are numbers counted from 1 with a
// blank in front, so index 0 becomes " 1" and index 15 " 16".
QStringList CMainFrame::bitplaneNames()
{
    QStringList names;
    const CLumaxisProperties *properties = GetAppProperties();
    for (int i = 0; i < 16; ++i)
        names.append(properties ? properties->m_BitplaneSettings.GetName(i) : QStringLiteral(" %1").arg(i + 1));
    return names;
}

// Takes a snapshot of what the menus and toolbars depend on. Parts that are missing, such as the
// application, the database or the device list, leave their fields at the defaults.
menus::MenuContext CMainFrame::GetMenuContext() const
{
    menus::MenuContext context;
    if (CVideoMeasureApp *app = CVideoMeasureApp::videoInstance()) {
        const CStartParameters &params = app->GetStartParameters();
        context.startMode = params.startMode;
        context.hideOpenDatabase = params.hideOpenDatabase;
        context.hideChangeDepartment = params.hideChangeDepartment;
        context.hideCreateCase = params.hideCreateCase;
        context.hideCreateFolder = params.hideCreateFolder;
        context.hideSearchCase = params.hideSearchCase;
        context.hideSearchImage = params.hideSearchImage;
        context.changePassword = params.changePasswordAllowed;
    }
    // Rights and searches are filled in only for somebody logged on; a database without a logon
    // looks to the menus like none at all.
    if (CDatabaseUI *database = GetDatabase(); database && database->IsLoggedOn()) {
        context.loggedOn = true;
        context.fullAdministration = database->GrantsFullAdministration();
        context.userAdministration = database->GrantsUserAdministration();
        context.caseMenuName = database->GetCaseMenuName();
        for (const CUserSearch &search : database->GetUserSearches())
            context.userSearches << search.name;
    }
    context.bitplaneNames = bitplaneNames();
    if (CMachineList *machines = GetMachineList()) {
        context.hasInputDevice = GetCurrentInputDevice() != nullptr;
        // The names are added in the order of the machine numbers, so the active machine's number
        // below is also its position in this list.
        for (int i = 0; i < machines->GetNrOfMachines(); ++i)
            context.deviceNames.append(machines->GetMachine(i)->GetName());
        context.activeDevice = machines->GetActiveMachineNr();
    }
    // The current device says which of its commands it offers and supplies their items.
    if (CExternalMachine *device = GetCurrentInputDevice()) {
        // These functions hold the plain device pointer, so a context must be used up while the
        // device exists. The methods here keep it in a local variable and do not store it.
        context.deviceSupports = [device](int command) { return device->SupportsCommand(command) != 0; };
        context.deviceItems = [device](int command) { return DeviceMenuEntries(*device, command); };
    }
    context.programName = platform::loadString(IDS_PRODUCT_NAME);
    return context;
}

// Has to run again whenever something in the context changes: logon, searches, devices or bitplane
// names. The return value is 1 in every case.
int CMainFrame::RebuildMenus()
{
    // The user-defined searches take the menu's command ids in their order.
    if (CDatabaseUI *database = GetDatabase()) {
        // A reference, because the ids are written into the database's own list. The third search
        // has i = 2 and gets FirstUserSearchCommand + 2.
        QList<CUserSearch> &searches = database->GetUserSearches();
        for (int i = 0; i < searches.size(); ++i)
            searches[i].commandId = menus::FirstUserSearchCommand + i;
    }
    const menus::MenuContext context = GetMenuContext();
    const QList<QMenu *> made = menus::RenderMenuBar(menuBar(), menus::BuildMenuBar(context), m_parts->registry);
    // The recent-file submenus list every entry of their lists, anew each time the File menu opens.
    m_parts->recentMenus.clear();
    for (QMenu *menu : made) {
        // Menus are recognised by their object name, which holds the number of their text, so the
        // test does not depend on the displayed language.
        if (menu->objectName() != QString::number(IDS_FILE_MENU))
            continue;
        for (int title : {IDS_RECENT_IMAGE_FILES, IDS_RECENT_SCRIPTS}) {
            if (auto *sub = menu->findChild<QMenu *>(QString::number(title), Qt::FindDirectChildrenOnly))
                m_parts->recentMenus.append(sub);
        }
        // The connection disappears with the menu, so menus made by a later rebuild need
        // connecting again, which happens here.
        connect(menu, &QMenu::aboutToShow, this, [this] { RefreshRecentFileMenus(); });
    }
    // Called at once as well, so the submenus have their entries and their greyed state before the
    // File menu first opens.
    RefreshRecentFileMenus();
    // Bitplane commands show the bitplane's name in the tooltip and status bar, which may have changed.
    const QStringList names = bitplaneNames();
    for (int id = ID_VIEW_BITPLANE_FIRST; id <= ID_VIEW_BITPLANE_LAST; ++id)
        applyCommandTexts(id, *m_parts->registry.action(id), names);
    m_parts->registry.updateActions();
    return 1;
}

// Refills the submenus that RebuildMenus collected. Without an application of the right class or
// its file manager they end up empty and greyed.
void CMainFrame::RefreshRecentFileMenus()
{
    auto *app = dynamic_cast<CSorbelinApp *>(CMeasureApp::instance());
    CMruFileManager *mru = app ? app->GetMruFileManager() : nullptr;
    for (const QPointer<QMenu> &sub : std::as_const(m_parts->recentMenus)) {
        // A submenu deleted since the last rebuild has left a null pointer behind.
        if (!sub)
            continue;
        // The object name tells the two submenus apart, and the first id of the range selects the
        // list to show.
        const int firstId = sub->objectName() == QString::number(IDS_RECENT_IMAGE_FILES) ? ID_RECENT_IMAGE_FIRST
                                                                                         : ID_RECENT_SCRIPT_FIRST;
        const CRecentFileList2 *list = mru ? mru->FindList(firstId) : nullptr;
        const QList<RecentFileList::MenuItem> items = list ? list->GetMenuItems() : QList<RecentFileList::MenuItem>();
        sub->clear();
        for (const RecentFileList::MenuItem &item : items) {
            // The registry's action for the id is used again, with its text replaced, so choosing
            // it runs the recent-file command registered for that id.
            QAction *action = m_parts->registry.action(item.id);
            action->setText(item.text);
            sub->addAction(action);
        }
        // An empty list leaves its submenu greyed, with no blank item in it.
        sub->menuAction()->setEnabled(!items.isEmpty());
    }
}

// Rebuilds all the menus and then reports 1 only if somebody is logged on and has at least one
// search of their own, otherwise 0.
int CMainFrame::BuildUserSearchesMenu()
{
    RebuildMenus();
    const menus::MenuContext context = GetMenuContext();
    return context.loggedOn && !context.userSearches.isEmpty() ? 1 : 0;
}

int CMainFrame::UpdateToolbars()
{
    // The profile decides, not the copy in memory, so whoever changes the setting must write it
    // there before calling this. A missing value counts as 1.
    m_parts->showHelpText = platform::ProfileStore::instance().readInt(QStringLiteral("INIT"),
                                                                       QStringLiteral("ToolbarsShowHelptext"), 1);
    const menus::MenuContext context = GetMenuContext();
    toolbars::DatabaseButtonRules rules;
    rules.startMode = context.startMode;
    rules.hideChangeDepartment = context.hideChangeDepartment;
    rules.hideCreateFolder = context.hideCreateFolder;
    rules.hideCreateCase = context.hideCreateCase;
    rules.hideSearchCase = context.hideSearchCase;
    rules.hideSearchImage = context.hideSearchImage;
    QList<QToolBar *> bars;
    // A deleted toolbar goes in as null, so the positions still match the toolbar numbers.
    for (const QPointer<QToolBar> &bar : m_parts->toolbars)
        bars.append(bar.data());
    toolbars::UpdateToolbars(bars, m_parts->registry, m_parts->showHelpText == 1, context.caseMenuName,
                             context.bitplaneNames, rules);
    return 1;
}

int CMainFrame::GetCommandTexts(int id, QString &tooltip, QString &statusText)
{
    // The names are built for bitplane commands alone; this is asked for many commands, and the
    // others have no use for them.
    const QStringList names = showsBitplaneName(id) ? bitplaneNames() : QStringList();
    return toolbars::GetCommandTexts(id, names, tooltip, statusText) ? 1 : 0;
}

// For a single action: looks up the names itself when the command needs them, then hands over to
// the variant below.
void CMainFrame::ApplyCommandTexts(int id, QAction &action)
{
    applyCommandTexts(id, action, showsBitplaneName(id) ? bitplaneNames() : QStringList());
}

// Writes the texts into the action. A command without texts leaves the action untouched. For
// bitplane commands even an empty tooltip is written, so that an earlier name does not stay
// behind.
void CMainFrame::applyCommandTexts(int id, QAction &action, const QStringList &names)
{
    QString tooltip;
    QString status;
    if (!toolbars::GetCommandTexts(id, names, tooltip, status))
        return;
    action.setStatusTip(status);
    // A command without a tooltip of its own keeps the one Qt makes from its text.
    if (!tooltip.isEmpty() || showsBitplaneName(id))
        action.setToolTip(tooltip);
}

// 1 lets the close go on and 0 stops it. With no database or nothing pending the answer is 1
// without a question; otherwise the database decides, and the flag is passed on to it.
int CMainFrame::QueryCloseDatabase(int flag)
{
    CDatabaseUI *database = GetDatabase();
    if (database && database->GetPendingItemsCount() > 0)
        return database->QueryClose(QString(), flag);
    return 1;
}

void CMainFrame::OpenScript()
{
    CRoutineXTPFrameWnd *editor = GetRoutineEditor();
    if (!editor) {
        platform::Prompts::current().messageBox(IDS_NO_SCRIPT_WINDOW);
        return;
    }
    // The pane is brought up before the editor gets the command, so the editor is in view when it
    // starts opening.
    m_parts->panes.Show(panes::RoutineEditor);
    editor->OnCommand(ID_ROUTINE_OPEN);
}

// The settings are changed first, because UpdateToolbars and RebuildMenus fetch the names back
// from them. The libraries follow, then toolbars and menus, and the routine editor is told last.
void CMainFrame::ApplyBitplaneNames(const QStringList &names)
{
    if (CLumaxisProperties *properties = GetAppProperties()) {
        for (int i = 0; i < names.size(); ++i)
            properties->m_BitplaneSettings.SetName(i, names.at(i));
        // The names apply now either way; the operator learns they will not survive a restart.
        if (!properties->m_BitplaneSettings.Save())
            platform::Prompts::current().messageBox(
                QStringLiteral("The bitplane names could not be saved: %1\n\nThey apply until the program ends.")
                    .arg(platform::ProfileStore::instance().errorString()),
                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
    }
    // Outside the test for the settings, so the libraries get the new names even when no settings
    // object exists.
    for (int i = 0; i < names.size(); ++i) {
        VeldrixDLL_SetBitplaneName(i, names.at(i));
        BrevmoorDLL_SetBitplaneName(i, names.at(i));
    }
    UpdateToolbars();
    RebuildMenus();
    if (CRoutineXTPFrameWnd *editor = GetRoutineEditor())
        platform::MessageHub::instance().send(editor->handle(), CRoutineXTPFrameWnd::MSG_REFRESH_PARAMETER_TEXTS);
}

CRoutineXTPFrameWnd *CMainFrame::GetRoutineEditor() const
{
    return m_parts ? m_parts->routineEditor.data() : nullptr;
}

// False without an editor; otherwise the editor's own answer. The pane is shown before the editor
// is asked, so it is open also when the file is refused.
bool CMainFrame::OpenRoutineFile(const QString &path)
{
    CRoutineXTPFrameWnd *editor = GetRoutineEditor();
    if (!editor)
        return false;
    m_parts->panes.Show(panes::RoutineEditor);
    return editor->OpenRoutineIfIdle(path);
}

void CMainFrame::SaveFrameLayout()
{
    if (!m_parts || m_parts->layoutSaved)
        return;
    // Set before the saving starts, so a second call coming from within it returns at once.
    m_parts->layoutSaved = true;
    SaveCommandBars();
    m_parts->panes.SaveLayout(kLayoutName);
}

void CMainFrame::showEvent(QShowEvent *event)
{
    CVideoMeasureFrameWnd::showEvent(event);
    // Qt can deliver show and resize events before CreateFrameParts has run, hence the test here
    // and in resizeEvent.
    if (m_parts)
        m_parts->panes.WindowShown();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    CVideoMeasureFrameWnd::resizeEvent(event);
    if (m_parts)
        m_parts->panes.WindowResized();
}

void CMainFrame::DoClose()
{
    // Ending on a signal, what was not saved is in the recovery file already and nobody answers.
    const bool asks = !IsClosingOnSignal();
    // Each question can stop the close by returning here. Nothing has been saved or closed by the
    // frame at that point, so it just stays open.
    if (asks && !QueryCloseDatabase(0))
        return;
    if (CRoutineXTPFrameWnd *editor = GetRoutineEditor(); asks && editor && !editor->QuerySaveModified(true))
        return;
    if (asks && !CInteractiveSheetWnd::QueryCloseAll())
        return;
    // Not tied to asks: the logoff also takes place when ending on a signal, and a refusal stops
    // the close there too.
    if (!LogOffBeforeClose())
        return;
    auto &profile = platform::ProfileStore::instance();
    profile.writeBinary(kBarsName, QStringLiteral("State"), saveState(panes::DockingPanes::LayoutVersion));
    // The normal place, and whether the window was maximised, for the next start.
    if (!SaveWndPosToRegistry(this, kPositionName))
        SaveWndRectToRegistry(m_parts->initialGeometry, kPositionName);
    // 2 stands for minimised, 3 for maximised and 1 for normal. Minimised is tested first, since a
    // window minimised from the maximised state can report both, and it is then stored as 2.
    profile.writeInt(kPositionName, QStringLiteral("showCmd"), isMinimized() ? 2 : (isMaximized() ? 3 : 1));
    profile.writeInt(QStringLiteral("INIT"), QStringLiteral("ToolbarsShowHelptext"), GetToolbarsShowHelptext());
    m_stagePatterns->SaveCurrentName();

    // The devices close one after the other before the window goes; without any it goes at once.
    if (!m_sequencer->CloseForExit())
        FinishClose();
}

// Reached directly from DoClose when no device has to close, or later when the devices are done.
void CMainFrame::FinishClose()
{
    // The devices have closed: the close that waited for them goes on.
    m_parts->closeApproved = true;
    // The approval must be set before this call, because closeEvent looks at it to let the window
    // go without starting the sequence again.
    close();
    // Ending on a signal the event loop ends with the frame, whatever other windows are open and
    // also when the close was asked inside a close already running (which Qt does not repeat).
    if (m_parts->closingOnSignal)
        QCoreApplication::quit();
}

void CMainFrame::CloseOnSignal()
{
    // A second signal changes nothing: the first close is already under way.
    if (!m_parts || m_parts->closingOnSignal)
        return;
    // Set before DoClose, which reads it to leave out its questions.
    m_parts->closingOnSignal = true;
    // What the close saves into the profile goes there once, as an operator's close does.
    const platform::ProfileStore::Batch profileBatch;
    // Written before anything is closed, since DoClose will not offer to save the work in this
    // case.
    recovery::WriteUnsavedWork(*this);
    // A close that waits for the devices already ends the loop when they have closed.
    if (GetInputDeviceState() == DeviceStateClosing)
        return;
    DoClose();
}

bool CMainFrame::IsClosingOnSignal() const
{
    return m_parts && m_parts->closingOnSignal;
}

// Leaves no way back: the answer about pending database items is ignored. The close is marked as
// approved and the layout saved before the base class destroys the window.
bool CMainFrame::DestroyWindow()
{
    QueryCloseDatabase(1);
    if (m_parts) {
        m_parts->closeApproved = true;
        SaveFrameLayout();
    }
    return CVideoMeasureFrameWnd::DestroyWindow();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // The layout, the panes and the windows that close with the frame save into the profile once.
    const platform::ProfileStore::Batch profileBatch;
    // Approved, or a frame whose parts were never made: nothing is left to ask. SaveFrameLayout
    // copes with missing parts by itself.
    if (!m_parts || m_parts->closeApproved) {
        SaveFrameLayout();
        CloseDatabaseWithFrame();
        CVideoMeasureFrameWnd::closeEvent(event);
        return;
    }
    // While the devices are closing, another attempt must not start the sequence a second time; it
    // falls through and is ignored below.
    if (GetInputDeviceState() != DeviceStateClosing)
        DoClose();
    // Without devices the close sequence approves at once; a close() it makes while this close is
    // running is ignored by Qt, so this event goes on.
    if (m_parts->closeApproved) {
        // The same steps as above, for the case where DoClose gave its approval while this event
        // was still being handled.
        SaveFrameLayout();
        CloseDatabaseWithFrame();
        CVideoMeasureFrameWnd::closeEvent(event);
        return;
    }
    // The window stays until the vetoes passed and the devices have closed.
    event->ignore();
}

// Answers the messages sent to the main window. A known message sets handled to true even if the
// part it concerns is missing; an unknown one sets it to false, so the caller can pass it on. The
// result is 0 in both cases.
qint64 CMainFrame::HandleMainFrameMessage(const platform::Message &message, bool &handled)
{
    namespace mf = platform::messages::mainFrame;
    // Static, so the names are registered on the first call and later messages are merely compared
    // with the stored ids.
    static const platform::MessageId caseClosed = platform::registeredMessage(mf::CaseClosed);
    static const platform::MessageId caseDeleted = platform::registeredMessage(mf::CaseDeleted);
    static const platform::MessageId sheetSize = platform::registeredMessage(mf::CasePropertySheetSizeChanged);
    static const platform::MessageId sheetCreated = platform::registeredMessage(mf::CasePropertySheetWindowCreated);
    static const platform::MessageId sheetDestroyed = platform::registeredMessage(mf::CasePropertySheetWindowDestroyed);
    static const platform::MessageId showStatistics = platform::registeredMessage(mf::ShowStatisticWindow);
    static const platform::MessageId userSearches = platform::registeredMessage(mf::UserdefinedSearchChanged);
    static const platform::MessageId connectionLost = platform::registeredMessage(mf::DatabaseConnectionLost);

    handled = true;
    const platform::MessageId id = message.id;
    // A command sent as a message carries its id in wParam and runs through the router like one
    // chosen from a menu.
    if (id == PostedCommand) {
        if (m_parts)
            m_parts->router.execute(int(message.wParam.toInteger()));
        return 0;
    }
    if (id == caseClosed) {
        if (m_caseSearchPane)
            m_caseSearchPane->RefreshCase(int(message.wParam.toInteger()));
        return 0;
    }
    if (id == caseDeleted) {
        if (m_caseSearchPane)
            m_caseSearchPane->RemoveCase(int(message.wParam.toInteger()));
        return 0;
    }
    // Taken as handled, though nothing has to be done for them here.
    if (id == sheetSize || id == sheetCreated || id == sheetDestroyed)
        return 0;
    if (id == showStatistics) {
        if (m_parts)
            m_parts->panes.Show(panes::Statistics);
        return 0;
    }
    if (id == userSearches) {
        // The searches are reloaded before the menu is rebuilt, which would otherwise show the old
        // list.
        if (CDatabaseUI *database = GetDatabase())
            database->ReloadUserSearches();
        if (m_parts)
            BuildUserSearchesMenu();
        return 0;
    }
    if (id == connectionLost) {
        OnDatabaseConnectionLost();
        return 0;
    }
    handled = false;
    return 0;
}

/*
 * Forms the routine editor's window, with the step list above, the palette of operations below,
 * and a menu bar and toolbar that share one set of actions. A command runs through the router into
 * the command map, whose handlers call the list, the list window or the file methods here. The
 * list control holds the routine, its file name and its modified mark, and its signals drive the
 * title and the enabled states. The file methods ask about unsaved changes before a routine is
 * replaced, and carry bitplane names from the program to the routine on saving and back on
 * opening.
 */
#include "routine/editor/RoutineXTPFrameWnd.h"

#include "libs/util/ConfigFile.h"
#include "libs/util/widgets/WndPos.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepServices.h"
#include "routine/editor/CommandListWnd.h"
#include "routine/editor/OperationsTree.h"
#include "routine/editor/RoutineFileName.h"
#include "routine/editor/StepDrag.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "settings/BitplaneSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

namespace {

// Used both as the splitter's handle width and in layoutSplit, which takes it off the height
// before sharing out the rest.
constexpr int kSplitHandle = 5;

const QString kRoutineWndSection = QStringLiteral("RoutineWnd");
// This section name serves two stores: the routines folder is read from the configuration file,
// the last used folder from the profile store.
const QString kFolders = QStringLiteral("DefaultFolders");
const QString kRoutinesFolderKey = QStringLiteral("RoutinesDocumentsTemplatesSystemFolder");
const QString kLastUsedKey = QStringLiteral("RoutinesDocumentsTemplatesSystemFolder_LastUsedBrowse");

using Prompts = platform::Prompts;

// One command's label and icon. SP_CustomBase marks a command without an icon and is never looked
// up in the style.
struct CommandText
{
    int id;
    const char *text;
    QStyle::StandardPixmap icon;
};

// createCommands walks this table to dress the actions. A command without a row, such as
// ID_ROUTINE_RUN_MULTIFIELD, can be executed but gets no text, icon or tooltip there.
const CommandText kCommandTexts[] = {
    {ID_ROUTINE_NEW, "New", QStyle::SP_FileIcon},
    {ID_ROUTINE_OPEN, "Open...", QStyle::SP_DialogOpenButton},
    {ID_ROUTINE_SAVE, "Save", QStyle::SP_DialogSaveButton},
    {ID_ROUTINE_SAVE_AS, "Save As...", QStyle::SP_CustomBase},
    {ID_ROUTINE_EDIT_STEP, "Edit step", QStyle::SP_FileDialogDetailedView},
    {ID_ROUTINE_EDIT_COMMENT, "Edit step comment", QStyle::SP_CustomBase},
    {ID_ROUTINE_DELETE_STEPS, "Delete step(s)...", QStyle::SP_TrashIcon},
    {ID_ROUTINE_INSERT_ROUTINE, "Insert script at step...", QStyle::SP_CustomBase},
    {ID_ROUTINE_RUN, "Run script", QStyle::SP_MediaPlay},
    {ID_ROUTINE_STOP, "Stop", QStyle::SP_MediaStop},
    {ID_ROUTINE_STEP_FORWARD, "Step forward", QStyle::SP_MediaSkipForward},
    {ID_ROUTINE_RUN_OVER_FIELDS, "Run over fields", QStyle::SP_MediaSeekForward},
    {ID_ROUTINE_TOGGLE_BREAKPOINT, "Toggle breakpoint", QStyle::SP_DialogNoButton},
    {ID_ROUTINE_OMIT_STEP, "Omit step", QStyle::SP_DialogDiscardButton},
    {ID_ROUTINE_MULTIFIELD_SETUP, "Multifield Setup...", QStyle::SP_CustomBase},
    {ID_ROUTINE_BITPLANE_NAMES, "Bitplanes Names...", QStyle::SP_CustomBase},
};

} // namespace

CRoutineXTPFrameWnd::CRoutineXTPFrameWnd(platform::WindowHandle notify, QWidget *parent)
    : QMainWindow(parent)
    , m_list(std::make_unique<CCommandListCtrl>(platform::WindowHandle(), notify))
    , m_router([this] { return platform::CommandRouter::Chain{&m_commands}; })
    , m_registry(m_router)
{
    setObjectName(QStringLiteral("CRoutineXTPFrameWnd"));
    // QMainWindow makes itself a top-level window by default; these flags let it sit inside its
    // parent, such as a dock pane.
    setWindowFlags(Qt::Widget);
    // The list was built in the initialiser list with an empty parent handle, and gets the frame's
    // here.
    m_list->SetParentWnd(handle());
    auto &profile = platform::ProfileStore::instance();
    m_nListHeightPercent = profile.readInt(kRoutineWndSection, QStringLiteral("RoutineCtrlHeightPercent"), 50);
    m_bEditWhenAdded = profile.readInt(kRoutineWndSection, QStringLiteral("EditCommandsWhenAdded"), 1) != 0;

    // Comes before createBars, which puts the registry's actions into the menus. The handlers that
    // use m_listWnd read it when they run, so it may still be unset at this point.
    createCommands();
    createBars();

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("routineSplit"));
    m_splitter->setHandleWidth(kSplitHandle);
    // Neither pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    m_listWnd = new CCommandListWnd(*m_list, m_splitter);
    m_palette = new COperationsTree(m_splitter);
    m_palette->Create(handle());
    m_splitter->addWidget(m_listWnd);
    m_splitter->addWidget(m_palette);
    setCentralWidget(m_splitter);
    // The position is the handle's distance from the top, which is the list's height. Keeping it
    // as a percentage lets layoutSplit restore the operator's choice at the next resize.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int position) {
        m_nListHeightPercent = SplitPercentFromPoint(QPoint(0, position));
    });
    layoutSplit();
    // The title and the enabled state follow the list at once; the posted notices 2111 and 2112 come
    // again later and change nothing more.
    connect(m_list.get(), &CCommandListCtrl::modifiedChanged, this, &CRoutineXTPFrameWnd::UpdateEditorTitle);
    connect(m_list.get(), &CCommandListCtrl::runStateChanged, this, &CRoutineXTPFrameWnd::followRunState);

    // Makes this list the routine that StepServices hands out; the destructor takes it back.
    StepServices::SetRoutine(m_list.get());
    UpdateEditorTitle();
    m_registry.updateActions();
}

CRoutineXTPFrameWnd::~CRoutineXTPFrameWnd()
{
    releaseHandle();
    SaveWndPosToRegistry(this, kRoutineWndSection);
    platform::ProfileStore::instance().writeInt(kRoutineWndSection, QStringLiteral("EditCommandsWhenAdded"),
                                                m_bEditWhenAdded ? 1 : 0);
    // Withdraws the list only if it is still the registered one, so a routine set by someone else
    // in the meantime stays.
    if (StepServices::Routine() == m_list.get())
        StepServices::SetRoutine(nullptr);
    // The list outlives this body as a member, and a signal it sent from here on would reach a
    // frame already being torn down.
    m_list->disconnect(this);
    // The list window goes before the list it shows.
    delete m_listWnd;
}

// ---- Commands

void CRoutineXTPFrameWnd::createCommands()
{
    // The handlers and the rules for their enabled state go into the map first, then the actions
    // get their texts. The lambdas hold the plain list pointer, which is valid as long as the
    // frame owns the list.
    platform::CommandMap &map = m_commands;
    CCommandListCtrl *list = m_list.get();
    // The four rules below share one condition: nothing that changes or starts a routine is
    // offered while one runs. They are asked anew at each update, so they hold no state of their
    // own.
    const auto idle = [list](platform::CommandUpdate &update) { update.enabled = !list->IsRunning(); };
    const auto idleWithSteps = [list](platform::CommandUpdate &update) {
        update.enabled = !list->IsRunning() && list->GetStepCount() > 0;
    };
    const auto idleWithSelection = [list](platform::CommandUpdate &update) {
        update.enabled = !list->IsRunning() && list->GetSelectedStepCount() > 0;
    };
    // For the two editing commands, which work on a single step; with three steps selected they
    // are disabled, while Delete stays available.
    const auto idleWithOneSelected = [list](platform::CommandUpdate &update) {
        update.enabled = !list->IsRunning() && list->GetSelectedStepCount() == 1;
    };

    map.addCommand(ID_ROUTINE_NEW, [this] { openNewRoutine(); });
    map.addUpdate(ID_ROUTINE_NEW, idle);
    map.addCommand(ID_ROUTINE_OPEN, [this] { openRoutineFile(); });
    map.addUpdate(ID_ROUTINE_OPEN, idle);
    map.addCommand(ID_ROUTINE_SAVE, [this] { SaveRoutineFile(); });
    map.addUpdate(ID_ROUTINE_SAVE, idle);
    map.addCommand(ID_ROUTINE_SAVE_AS, [this] { SaveRoutineAs(); });
    map.addUpdate(ID_ROUTINE_SAVE_AS, idle);
    map.addCommand(ID_ROUTINE_INSERT_ROUTINE, [this] { insertRoutineFile(); });
    map.addUpdate(ID_ROUTINE_INSERT_ROUTINE, idle);
    // Naming bitplanes belongs to the main frame, so the command is passed on under the frame's
    // own id. Without a main frame that offers these services nothing happens.
    map.addCommand(ID_ROUTINE_BITPLANE_NAMES, [] {
        if (auto *frame = services::MainFrameAs<services::IMainFrameServices>())
            frame->ExecuteCommand(ID_NAME_BITPLANES);
    });
    map.addUpdate(ID_ROUTINE_BITPLANE_NAMES, idle);
    map.addCommand(ID_ROUTINE_MULTIFIELD_SETUP, [list] { list->MultifieldSetup(); });
    map.addUpdate(ID_ROUTINE_MULTIFIELD_SETUP, idle);

    for (int id : {ID_ROUTINE_STEP_FORWARD, ID_ROUTINE_RUN, ID_ROUTINE_RUN_OVER_FIELDS}) {
        // id is captured by value, because the loop variable is gone by the time the command runs.
        map.addCommand(id, [list, id] { list->OnCommand(id); });
        map.addUpdate(id, idleWithSteps);
    }
    // A second id for the same action: the list receives ID_ROUTINE_RUN_OVER_FIELDS for both.
    map.addCommand(ID_ROUTINE_RUN_MULTIFIELD, [list] { list->OnCommand(ID_ROUTINE_RUN_OVER_FIELDS); });
    map.addUpdate(ID_ROUTINE_RUN_MULTIFIELD, idleWithSteps);
    map.addCommand(ID_ROUTINE_STOP, [list] { list->OnCommand(ID_ROUTINE_STOP); });
    // Stop asks only for steps. The idle rules used above would disable it during a run, just when
    // it is needed.
    map.addUpdate(ID_ROUTINE_STOP,
                  [list](platform::CommandUpdate &update) { update.enabled = list->GetStepCount() > 0; });

    // From here on the commands go to the list window instead of the list control, since they act
    // on the selected steps.
    map.addCommand(ID_ROUTINE_TOGGLE_BREAKPOINT, [this] { m_listWnd->OnCommand(ID_ROUTINE_TOGGLE_BREAKPOINT); });
    map.addUpdate(ID_ROUTINE_TOGGLE_BREAKPOINT, idleWithSelection);
    map.addCommand(ID_ROUTINE_OMIT_STEP, [this] { m_listWnd->OnCommand(ID_ROUTINE_OMIT_STEP); });
    map.addUpdate(ID_ROUTINE_OMIT_STEP, idleWithSelection);
    // The list window knows this command under another id than the menu does.
    map.addCommand(ID_ROUTINE_DELETE_STEPS, [this] { m_listWnd->OnCommand(ID_ROUTINE_DELETE_SELECTED_STEPS); });
    map.addUpdate(ID_ROUTINE_DELETE_STEPS, idleWithSelection);
    map.addCommand(ID_ROUTINE_EDIT_STEP, [this] { m_listWnd->OnCommand(ID_ROUTINE_EDIT_STEP); });
    map.addUpdate(ID_ROUTINE_EDIT_STEP, idleWithOneSelected);
    map.addCommand(ID_ROUTINE_EDIT_COMMENT, [this] { m_listWnd->OnCommand(ID_ROUTINE_EDIT_COMMENT); });
    map.addUpdate(ID_ROUTINE_EDIT_COMMENT, idleWithOneSelected);

    for (const CommandText &command : kCommandTexts) {
        QAction *action = m_registry.action(command.id);
        action->setText(QString::fromLatin1(command.text));
        // The command's prompt for the status bar, and after a line break its tooltip, where the
        // string table has them.
        if (platform::hasString(command.id)) {
            // "Saves the routine\nSave" would give the status bar "Saves the routine" and the
            // tooltip "Save"; without a line break the tooltip stays as it is.
            const QString prompt = platform::loadString(command.id);
            action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
            if (prompt.contains(QLatin1Char('\n')))
                action->setToolTip(prompt.section(QLatin1Char('\n'), 1));
        }
        action->setObjectName(QString::number(command.id));
        if (command.icon != QStyle::SP_CustomBase)
            action->setIcon(style()->standardIcon(command.icon));
        // A shortcut works only while the focus is in this window or one of its children, so it
        // does not take keys from the rest of the program.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The action must belong to the window itself for that shortcut context to apply; being in
        // a menu alone would tie it to the menu.
        addAction(action);
    }
    m_registry.action(ID_ROUTINE_RUN_OVER_FIELDS)->setText(QStringLiteral("Run over fields"));
}

void CRoutineXTPFrameWnd::createBars()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Routine Menu Bar"));
    // Keeps the menu inside this window on platforms that would otherwise move it to a global menu
    // bar.
    bar->setNativeMenuBar(false);
    // In the id lists of the menus and the toolbar, 0 stands for a separator.
    const auto addMenu = [this, bar](const QString &title, std::initializer_list<int> ids) {
        QMenu *menu = bar->addMenu(title);
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(m_registry.action(id));
        }
        m_registry.watchMenu(menu);
    };
    addMenu(QStringLiteral("&File"), {ID_ROUTINE_NEW, ID_ROUTINE_OPEN, ID_ROUTINE_SAVE, ID_ROUTINE_SAVE_AS});
    addMenu(QStringLiteral("&Edit"),
            {ID_ROUTINE_EDIT_STEP, ID_ROUTINE_EDIT_COMMENT, 0, ID_ROUTINE_DELETE_STEPS, 0, ID_ROUTINE_INSERT_ROUTINE});
    addMenu(QStringLiteral("E&xecution"), {ID_ROUTINE_RUN, ID_ROUTINE_STOP, ID_ROUTINE_STEP_FORWARD, 0,
                                           ID_ROUTINE_TOGGLE_BREAKPOINT, ID_ROUTINE_OMIT_STEP});
    addMenu(QStringLiteral("&Setup"), {ID_ROUTINE_MULTIFIELD_SETUP, ID_ROUTINE_BITPLANE_NAMES});

    m_toolBar = addToolBar(QStringLiteral("Routine Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("Routine Toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(20, 20));
    // These are the same action objects as in the menus, so a text, icon or enabled state changes
    // in both places together.
    for (int id : {ID_ROUTINE_NEW, ID_ROUTINE_OPEN, ID_ROUTINE_SAVE, 0, ID_ROUTINE_STEP_FORWARD, ID_ROUTINE_RUN,
                   ID_ROUTINE_RUN_OVER_FIELDS, 0, ID_ROUTINE_STOP, 0, ID_ROUTINE_TOGGLE_BREAKPOINT, 0,
                   ID_ROUTINE_OMIT_STEP, ID_ROUTINE_EDIT_STEP, ID_ROUTINE_DELETE_STEPS}) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(m_registry.action(id));
    }
}

// Also the entry for commands that arrive as MSG_COMMAND. The states are refreshed after each
// command, because it may have changed the steps, the selection or the run state that the rules
// look at.
bool CRoutineXTPFrameWnd::OnCommand(int id)
{
    const bool ran = m_router.execute(id);
    m_registry.updateActions();
    return ran;
}

platform::CommandUpdate CRoutineXTPFrameWnd::UpdateCommand(int id) const
{
    return m_router.update(id);
}

bool CRoutineXTPFrameWnd::openNewRoutine()
{
    // Stops before anything is touched when the operator cancels or the save does not succeed.
    if (m_list->IsModified() && !QuerySaveModified(true))
        return false;
    // A new routine starts with the bitplane names the program uses now.
    m_list->SetBitplaneNames(programBitplaneNames());
    m_list->ClearRoutine();
    UpdateEditorTitle();
    return true;
}

// Asks about unsaved changes before the file dialog. False also covers a cancelled question or
// dialog, and the present routine is then kept.
bool CRoutineXTPFrameWnd::openRoutineFile()
{
    if (m_list->IsModified() && !QuerySaveModified(true))
        return false;
    const QString path = chooseRoutineToOpen(QStringLiteral("Open"));
    bool opened = false;
    if (!path.isEmpty()) {
        // Stored before loading, so the next dialog opens in this folder even if the file cannot
        // be read.
        storeLastUsedFolder(path);
        opened = OpenRoutine(path);
    }
    UpdateEditorTitle();
    return opened;
}

bool CRoutineXTPFrameWnd::insertRoutineFile()
{
    if (m_list->IsModified() && !QuerySaveModified(true))
        return false;
    const QString path = chooseRoutineToOpen(QStringLiteral("Insert script at step"));
    bool inserted = false;
    if (!path.isEmpty()) {
        storeLastUsedFolder(path);
        // Unlike opening, inserting leaves the program's bitplane names and the recent files
        // alone.
        inserted = InsertRoutineAtStep(path);
    }
    UpdateEditorTitle();
    return inserted;
}

// ---- Files

QString CRoutineXTPFrameWnd::routinesFolder() const
{
    return GetStringFromConfigFile(kFolders, kRoutinesFolderKey, QString());
}

// Until a file has been chosen for the first time, this falls back to the configured routines
// folder, which may be empty.
QString CRoutineXTPFrameWnd::lastUsedFolder() const
{
    return platform::ProfileStore::instance().readString(kFolders, kLastUsedKey, routinesFolder());
}

void CRoutineXTPFrameWnd::storeLastUsedFolder(const QString &chosenPath)
{
    platform::ProfileStore::instance().writeString(kFolders, kLastUsedKey, QFileInfo(chosenPath).absolutePath());
}

QString CRoutineXTPFrameWnd::chooseRoutineToOpen(const QString &caption)
{
    // The filter only helps in choosing; whether a file is loaded or imported is decided later by
    // its extension. The callers treat an empty path as a cancelled dialog.
    return Prompts::current().openFile(caption, lastUsedFolder(),
                                       QStringLiteral("Routines (*.script *.rou *.rtn);;All files (*)"));
}

// Takes the names from the bitplaneNames callback when one is set. Otherwise it reads them from
// the settings, one for each of the kCount bitplanes, with the index as the bitplane's number.
QStringList CRoutineXTPFrameWnd::programBitplaneNames() const
{
    if (bitplaneNames)
        return bitplaneNames();
    const CBitplaneSettings settings;
    QStringList names;
    for (int i = 0; i < CBitplaneSettings::kCount; ++i)
        names << settings.GetName(i);
    return names;
}

bool CRoutineXTPFrameWnd::SaveRoutineFile()
{
    // An imported routine is named after its foreign file; when a routine of that name is there
    // already, the operator chooses where to save (the save dialog asks before replacing it).
    if (m_list->GetFileName().isEmpty()
        || (m_list->IsFileNameFromImport() && QFileInfo::exists(m_list->GetFileName())))
        return SaveRoutineAs();
    // The names are refreshed at each save, so the file carries those in use now and not those it
    // was opened with.
    m_list->SetBitplaneNames(programBitplaneNames());
    const bool saved = m_list->SaveRoutine(m_list->GetFileName());
    UpdateEditorTitle();
    return saved;
}

// Suggests the routine's present file name, or for an unnamed routine the untitled name with
// ".script" in the last used folder. A cancelled dialog changes nothing and returns false.
bool CRoutineXTPFrameWnd::SaveRoutineAs()
{
    QString suggested = m_list->GetFileName();
    if (suggested.isEmpty())
        suggested = QFileInfo(QDir(lastUsedFolder()), platform::loadString(IDS_UNTITLED_SCRIPT) + QStringLiteral(".script"))
                        .filePath();
    const QString path =
        Prompts::current().saveFile(QStringLiteral("Save As"), suggested, QStringLiteral("Routines (*.script)"));
    if (path.isEmpty())
        return false;
    m_list->SetBitplaneNames(programBitplaneNames());
    storeLastUsedFolder(path);
    const bool saved = m_list->SaveRoutine(path);
    UpdateEditorTitle();
    return saved;
}

// Tells the caller whether it may go on: true when nothing is unsaved, when the operator answers
// No, or when Yes led to a successful save. Without cancelAllowed the box offers only Yes and No.
bool CRoutineXTPFrameWnd::QuerySaveModified(bool cancelAllowed)
{
    if (!m_list->IsModified())
        return true;
    const Prompts::Button answer = Prompts::current().messageBox(
        IDS_SAVE_CHANGED, cancelAllowed ? Prompts::Buttons::YesNoCancel : Prompts::Buttons::YesNo,
        Prompts::Icon::Warning);
    if (answer == Prompts::Button::Yes) {
        // The editor may be hidden at this point; it is brought up before a save that can open the
        // Save As dialog.
        show();
        // A save that failed or was cancelled keeps the caller from going on: nothing is lost.
        return SaveRoutineFile();
    }
    // Any answer other than Yes or No, such as Cancel, holds the caller back.
    return answer == Prompts::Button::No;
}

// Joins the editor's title, the file name without its folder and a "*" for unsaved changes, so a
// changed demo.script ends in "demo.script*". An unnamed routine shows the untitled text.
void CRoutineXTPFrameWnd::UpdateEditorTitle()
{
    const QString file = m_list->GetFileName();
    QString title = platform::loadString(IDS_EDITOR_TITLE) + QLatin1Char(' ')
                    + (file.isEmpty() ? platform::loadString(IDS_UNTITLED_SCRIPT) : QFileInfo(file).fileName());
    if (m_list->IsModified())
        title += QLatin1Char('*');
    setWindowTitle(title);
}

// Replaces the routine without asking about unsaved changes, so callers go through
// QuerySaveModified first. When loading fails, the program's names, the modified mark and the
// recent files are not touched here.
bool CRoutineXTPFrameWnd::OpenRoutine(const QString &path)
{
    // Made absolute so that the name handed to the list and the recent files does not depend on
    // the current directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool loaded = IsForeignRoutineFileName(absolute) ? m_list->ImportForeignRoutine(absolute, false)
                                                           : m_list->LoadRoutine(absolute, false);
    if (loaded) {
        // The routine's own bitplane names become the program's; unnamed ones keep the program's.
        QStringList names = programBitplaneNames();
        const QStringList routineNames = m_list->GetBitplaneNames();
        // Only places present in both lists are merged: program names A, B, C with routine names
        // "" and X give A, X, C.
        for (int i = 0; i < std::min<int>(names.size(), routineNames.size()); ++i) {
            if (!routineNames.at(i).isEmpty())
                names[i] = routineNames.at(i);
        }
        if (applyBitplaneNames) {
            applyBitplaneNames(names);
        } else {
            // Without a callback to apply the names, they are saved in the settings here, and the
            // list then rebuilds the parameter texts.
            CBitplaneSettings settings;
            for (int i = 0; i < names.size(); ++i)
                settings.SetName(i, names.at(i));
            settings.Save();
            m_list->RefreshParameterTexts();
        }
        // Comes after the names have been applied, so a routine just opened, loaded or imported,
        // starts without the "*".
        m_list->SetModified(false);
        if (addToRecentFiles)
            addToRecentFiles(absolute);
    }
    UpdateEditorTitle();
    return loaded;
}

// The second argument true asks the list to insert instead of replace. The modified mark is not
// cleared here, as OpenRoutine does, because the routine no longer matches its file.
bool CRoutineXTPFrameWnd::InsertRoutineAtStep(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool loaded = IsForeignRoutineFileName(absolute) ? m_list->ImportForeignRoutine(absolute, true)
                                                           : m_list->LoadRoutine(absolute, true);
    UpdateEditorTitle();
    return loaded;
}

// Checks for a run first, so the operator is not asked about saving when the routine cannot be
// opened anyway.
bool CRoutineXTPFrameWnd::OpenRoutineIfIdle(const QString &path)
{
    if (m_list->IsRunning())
        return false;
    if (m_list->IsModified() && !QuerySaveModified(true))
        return false;
    return OpenRoutine(path);
}

// A list without steps counts as having no routine, so the id it may still hold is not given out.
QString CRoutineXTPFrameWnd::GetRoutineId() const
{
    return m_list->GetStepCount() == 0 ? QString() : m_list->GetRoutineId();
}

// ---- Window

void CRoutineXTPFrameWnd::HideEditor()
{
    // In its pane the pane goes; the routine stays loaded.
    if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
        dock->hide();
    else
        hide();
}

// In a splitter 400 high, y = 100 gives 25, and y = 10 gives 2, which is raised to 10. The height
// is taken as at least 1 to avoid a division by zero.
int CRoutineXTPFrameWnd::SplitPercentFromPoint(const QPoint &point) const
{
    const int clientHeight = std::max(m_splitter ? m_splitter->height() : height(), 1);
    return std::clamp(int(point.y() * 100.0 / clientHeight), 10, 90);
}

// The value is kept as given; layoutSplit limits it to 10 to 90 each time it is used.
void CRoutineXTPFrameWnd::SetListHeightPercent(int percent)
{
    m_nListHeightPercent = percent;
    layoutSplit();
}

void CRoutineXTPFrameWnd::layoutSplit()
{
    // A resize event can arrive before the constructor has made the splitter.
    if (!m_splitter)
        return;
    const int height = std::max(m_splitter->height() - kSplitHandle, 2);
    // With a splitter height of 405 the handle leaves 400, so 25 percent gives the list 100 and
    // the palette 300. The palette takes the remainder, so rounding loses no pixel.
    const int listHeight = int(std::clamp(m_nListHeightPercent, 10, 90) / 100.0 * height);
    m_splitter->setSizes({listHeight, height - listHeight});
    if (m_listWnd)
        m_listWnd->FitCommentsColumn();
}

// Shares the height out again from the stored percentage, so both panes keep their proportion at
// any window size.
void CRoutineXTPFrameWnd::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutSplit();
}

// The event is refused so that Qt does not close the window; the routine, with any unsaved
// changes, stays in the list and no question is asked.
void CRoutineXTPFrameWnd::closeEvent(QCloseEvent *event)
{
    // Closing only hides the editor.
    event->ignore();
    HideEditor();
    UpdateEditorTitle();
}

void CRoutineXTPFrameWnd::keyPressEvent(QKeyEvent *event)
{
    // F9 without modifiers toggles the editor, or the whole pane when it is docked. Repeats are
    // skipped, or a held key would make it flicker.
    if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
            dock->setVisible(!dock->isVisible());
        else
            setVisible(!isVisible());
    }
    QMainWindow::keyPressEvent(event);
}

// Can run twice for one change, from the signal and from the posted notice, so it only sets states
// from IsRunning and counts nothing.
void CRoutineXTPFrameWnd::followRunState()
{
    // While a routine runs neither the palette nor the list can be used.
    const bool idle = !m_list->IsRunning();
    m_palette->setEnabled(idle);
    m_listWnd->setEnabled(idle);
    m_listWnd->viewport()->update();
    // The rules in createCommands ask IsRunning, so the actions have to be refreshed whenever it
    // changes.
    m_registry.updateActions();
}

// Returns 1 for a message it has dealt with and 0 otherwise.
qint64 CRoutineXTPFrameWnd::handleMessage(const platform::Message &message)
{
    if (message.id == COperationsTree::CmdTreeItemSelectedMessage()) {
        // Takes ownership of the step in the message before checking for a run, so a step that is
        // refused is deleted on return and does not leak.
        std::unique_ptr<CCmdObject> step = stepdrag::Take(message.wParam.object<CCmdObject>());
        if (!step || m_list->IsRunning())
            return 0;
        // With -1 the step goes to the end of the list, which the index on the next line relies
        // on.
        m_list->InsertCommand(std::move(step), -1);
        const int last = m_list->GetStepCount() - 1;
        m_list->RenumberSteps();
        m_list->UpdateStateImages();
        emit m_list->ensureVisible(last);
        // The editor opens last, when the new step is already numbered, drawn and scrolled into
        // view.
        if (m_bEditWhenAdded)
            m_list->EditStep(last);
        return 1;
    }
    switch (message.id) {
    case MSG_REFRESH_PARAMETER_TEXTS:
        m_list->RefreshParameterTexts();
        return 1;
    case MSG_COMMAND:
        // The sender learns from the result whether the command was carried out.
        return OnCommand(int(message.wParam.toInteger())) ? 1 : 0;
    case CCommandListCtrl::MSG_MODIFIED_CHANGED:
        UpdateEditorTitle();
        return 1;
    case CCommandListCtrl::MSG_RUN_STATE_CHANGED:
        followRunState();
        return 1;
    default:
        return 0;
    }
}

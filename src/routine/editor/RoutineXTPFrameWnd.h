#pragma once

#include "platform/CommandMap.h"
#include "platform/CommandRouter.h"
#include "platform/MessageHub.h"
#include "platform/widgets/CommandRegistry.h"
#include "routine/editor/CommandListCtrl.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class CCommandListWnd;
class COperationsTree;
class QSplitter;
class QToolBar;

// The routine editor in its pane: its own menu bar and toolbar, the step list above and the command
// palette below, split by a handle the operator drags. Its commands form a command space of their
// own (ids here may mean other things in the main window). It turns the commands into operations of
// the list, chooses routine files, keeps the window title, and offers the main frame the routine's
// identity, the current step, opening a routine and the save question before closing.
class CRoutineXTPFrameWnd : public QMainWindow, public platform::MessageTarget
{
    Q_OBJECT
public:
    // The editor's commands are the ID_ROUTINE_ ids of resources/CommandIds.h, in a command space of
    // their own (ID_ROUTINE_INSERT_ROUTINE shares its number with a main window command). The main
    // window's hot key asks for a run over fields by ID_ROUTINE_RUN_MULTIFIELD; ID_ROUTINE_BITPLANE_NAMES
    // asks the main window for its bitplane names dialog (ID_NAME_BITPLANES).
    // Messages of the main window: refresh the parameter texts (after new bitplane names).
    static constexpr platform::MessageId MSG_REFRESH_PARAMETER_TEXTS = 2104;
    // Run the editor's command in wParam as its menu item does (posted by the main window's hot key).
    static constexpr platform::MessageId MSG_COMMAND = 0x0111;

    // notify: the window that executes and edits steps (the image frame).
    explicit CRoutineXTPFrameWnd(platform::WindowHandle notify, QWidget *parent = nullptr);
    ~CRoutineXTPFrameWnd() override;

    CCommandListCtrl &GetStepList() { return *m_list; }
    CCommandListWnd *GetListWnd() const { return m_listWnd; }
    COperationsTree *GetPalette() const { return m_palette; }
    QToolBar *GetToolBar() const { return m_toolBar; }
    QSplitter *GetSplitter() const { return m_splitter; }
    platform::CommandRegistry &GetCommandRegistry() { return m_registry; }

    // Empty while the routine has no steps, else the routine's identity.
    QString GetRoutineId() const;
    int GetCurrentStep() const { return m_list->GetCurrentStep(); }

    // Opens a routine unless one runs or the operator keeps a modified routine (Cancel).
    bool OpenRoutineIfIdle(const QString &path);
    void HideEditor();
    // Asks whether to save a modified routine: Yes saves (and gives the save's result), No goes on,
    // Cancel (when offered) stops. True when the caller may go on.
    bool QuerySaveModified(bool cancelAllowed);
    bool SaveRoutineFile();
    bool SaveRoutineAs();
    void UpdateEditorTitle();
    // Loads a routine file (".rtn" is the older format, imported); true when it loaded. A loaded
    // routine's bitplane names become the program's and the file a recent file.
    bool OpenRoutine(const QString &path);
    // Inserts the routine file's steps before the first selected step.
    bool InsertRoutineAtStep(const QString &path);
    // The list's share of the height for a point of the split, 10..90 percent.
    int SplitPercentFromPoint(const QPoint &point) const;
    int GetListHeightPercent() const { return m_nListHeightPercent; }
    void SetListHeightPercent(int percent);
    bool GetEditWhenAdded() const { return m_bEditWhenAdded; }

    // Runs one of the editor's commands as its menu item does (only while enabled); false otherwise.
    bool OnCommand(int id);
    platform::CommandUpdate UpdateCommand(int id) const;

    qint64 handleMessage(const platform::Message &message) override;

    // Where an opened routine is recorded as a recent file.
    std::function<void(const QString &)> addToRecentFiles;
    // The program's 16 bitplane names, and applying a routine's names to the program; by default the
    // names of the profile, and the profile takes the new names.
    std::function<QStringList()> bitplaneNames;
    std::function<void(const QStringList &)> applyBitplaneNames;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createCommands();
    void createBars();
    void layoutSplit();
    void followRunState();
    QStringList programBitplaneNames() const;
    // The routine file dialogs; an empty path when cancelled.
    QString chooseRoutineToOpen(const QString &caption);
    QString routinesFolder() const;
    QString lastUsedFolder() const;
    void storeLastUsedFolder(const QString &chosenPath);
    bool openNewRoutine();
    bool openRoutineFile();
    bool insertRoutineFile();

    std::unique_ptr<CCommandListCtrl> m_list;
    platform::CommandMap m_commands;
    platform::CommandRouter m_router;
    platform::CommandRegistry m_registry;
    CCommandListWnd *m_listWnd = nullptr;
    COperationsTree *m_palette = nullptr;
    QSplitter *m_splitter = nullptr;
    QToolBar *m_toolBar = nullptr;
    int m_nListHeightPercent = 50;
    bool m_bEditWhenAdded = true;
};

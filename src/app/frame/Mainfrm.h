#pragma once

#include "acquisition/DeviceSequencerHost.h"
#include "app/frame/VideoMeasureFrameWnd.h"
#include "resources/CommandIds.h"
#include "services/ObjectInformation.h"
#include "services/StagePatternServices.h"

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QPointer>

#include <memory>

class ICaseImagePreview;
class ICaseSearchPane;
class QAction;
class QMenu;
class QTimer;
class QToolBar;
class CDeviceCommands;
class CInputDeviceSequencer;
class CMeasure;
class CMontageXTPFrameWnd;
class CObjectInfoDlg;
class CRoutineXTPFrameWnd;
class CStagePatterns;
class CVideoInputUnit;
class CVideoMeasureView;
struct CMainFrameParts;
namespace menus {
struct MenuContext;
}
namespace panes {
class DockingPanes;
}
namespace platform {
class CommandMap;
class CommandRegistry;
class CommandRouter;
class CommandTarget;
}

// The program's main window: the image view in its centre, panes, menus and toolbars around it.
// It also runs the input devices (the device sequencer of src/acquisition, which reaches the frame
// and its view through IDeviceSequencerHost).
class CMainFrame : public CVideoMeasureFrameWnd,
                   public services::IMainFrameServices,
                   public services::IStagePatternServices,
                   public services::IInputDeviceRestart,
                   public services::IObjectInformation,
                   public IDeviceSequencerHost
{
    Q_OBJECT
public:
    // Sequencer states.
    static constexpr int DeviceStateIdle = 0;
    static constexpr int DeviceStateClosing = 3;
    static constexpr int DeviceStateInitialising = 4;
    // Posted by the frame to itself: run the command in wParam as if it had been chosen.
    static constexpr platform::MessageId PostedCommand = 0x0111;

    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    int OnCreate() override;

    // ---- Case database: log-on, new and upgraded databases, case and project commands
    // (MainFrameDatabase.cpp)

    // The silent logon to the default database, at start and after a hand-over of start arguments
    // (also command ID_LOGON_DEFAULT_DATABASE).
    virtual void LogonDefaultDatabase();
    // Command ID_LOGIN_DATABASE (Alt+L, F10): logs off when logged on, else the log-on dialog until it succeeds
    // or the user gives up; the case search pane's answer to the database it is then given.
    virtual int ToggleDatabaseLogin();
    // Commands ID_CREATE_DATABASE and ID_UPGRADE_DATABASE.
    virtual void CreateDatabase();
    virtual void UpgradeDatabase();
    // Closes and deletes the open database without asking (unsaved case changes are dropped); the
    // case search pane is told.
    void CloseDatabase();
    // Hands the frame's switches to the open database.
    void SetRightsOnDatabase();
    int CreateCaseInProject(int projectKey) override;
    int CreateProjectInDepartment(int departmentKey, int flag) override;
    void RefreshDepartments() override;
    void ShowComparisonPane() override;
    // 1 while the login command is offered: after a failed silent log-on, 0 after a successful one.
    int GetLoginAllowed() const { return m_loginAllowed; }
    // The case panes register here when they are made (null when they go).
    void SetCaseSearchPane(ICaseSearchPane *pane) { m_caseSearchPane = pane; }
    void SetCaseImagePreview(ICaseImagePreview *preview) { m_casePreview = preview; }
    // Timer 62624: (re)armed from "Database"/"TestConnection" and "TestConnectionEvery"; the test
    // itself runs on each tick.
    void StartConnectionTest();
    void OnConnectionTest();
    bool IsConnectionTestRunning() const;
    // "DatabaseConnectionLost": the server went away under the session. Says so with the server's
    // answer, closes the session and offers the log-on again (also after a log-on from the start
    // arguments), so that the operator logs on once the server is back.
    void OnDatabaseConnectionLost();
    // Before the window closes: the session's log-off is written to the audit log; when it cannot
    // be, the operator chooses between closing without it and staying. False to stay.
    bool LogOffBeforeClose();

    // ---- The input devices (Mainfrm.cpp, MainFrameDevices.cpp)

    // Gives the device list its configuration, loads it and starts initialising the devices one
    // after the other; returns 1.
    virtual int InitInputDevices();
    // The next or previous objective of the current device, as a job of the sequencer.
    virtual void IncreaseMagnification();
    virtual void DecreaseMagnification();
    // A device reports that it has closed or is initialised: the run over the devices goes on.
    virtual void OnInputDeviceClosed();
    virtual void OnInputDeviceInitialized();
    // Makes the device at index the current input device and hands its camera to the view; the
    // result of the menu rebuild.
    virtual int SelectInputDevice(int index);
    // Selects the active device again, which restarts it.
    void ReselectInputDevice() override;
    // The object-information window (made with the frame, hidden until an analysis shows an object).
    void ShowObject(CMeasure *analysis) override;
    CObjectInfoDlg *GetObjectInfoDialog() const;
    // The device list's settings page (after every device closed for it).
    void ShowInputDeviceSettings() override;

    CInputDeviceSequencer &GetDeviceSequencer() const { return *m_sequencer; }
    int GetInputDeviceState() const;
    int GetInputDeviceIndex() const;
    // The popup of a status-bar pane (device, optical zoom, objective) while it is open; null else.
    QMenu *GetDevicePopup() const;

    // The position of the current stage pattern that the sequencer has reached.
    int GetPatternPositionCounter() const override;

    qint64 handleMessage(const platform::Message &message) override;

    // ---- Menus, toolbars, panes, command routing and closing (MainFrameParts.cpp)

    // Commands enter here: the case search pane while it exists, the view, the document, this
    // frame, the application.
    platform::CommandRouter &GetCommandRouter() const;
    // A command as a menu item runs it: only while its update enables it.
    bool ExecuteCommand(int id) override;
    // One action per command id, shared by menus, toolbars and shortcuts.
    platform::CommandRegistry &GetCommandRegistry() const;
    panes::DockingPanes &GetPanes() const;
    // The routine editor of pane 4006; null before creation.
    CRoutineXTPFrameWnd *GetRoutineEditor() const;
    // The sixteen bitplane names become the program's: settings, libraries, bars and menus, and the
    // routine editor's parameter texts.
    void ApplyBitplaneNames(const QStringList &names);
    // Opens a routine file in the routine editor and shows it, unless a routine runs; true when opened.
    bool OpenRoutineFile(const QString &path);
    // The machine's stage patterns and the current one; a current pattern that steps one field of
    // view takes the field of view of the calibration in use as its distances first.
    CStagePatterns &GetStagePatterns() const;
    std::optional<services::StagePattern> GetCurrentStagePattern() const override;
    // The field of view of the current device's camera as its calibration gives it (without a camera,
    // of the view's image); none when no calibration gives a length.
    std::optional<services::FieldOfView> GetFieldOfView() const;
    // The montage and multifocus tool windows of panes 4007 and 4008; null before creation.
    CMontageXTPFrameWnd *GetMontageFrame() const;
    CMultifocusXTPFrameWnd *GetMultifocusFrame() const override;
    // Toolbar by toolbars::ToolbarIndex; null before creation.
    QToolBar *GetToolbar(int index) const;
    // The case search pane's own commands and the application's; null takes them out of the chain.
    void SetCaseSearchTarget(platform::CommandTarget *target);
    void SetApplicationTarget(platform::CommandTarget *target);

    // What the menus depend on now (start switches, database, bitplane names, devices).
    virtual menus::MenuContext GetMenuContext() const;
    // Builds the whole menu bar anew; 1.
    virtual int RebuildMenus();
    // Captions under the icons by the help-text flag, Database buttons by the start switches; 1.
    virtual int UpdateToolbars();
    // The File menu's recent-file submenus: every entry of the lists; an empty list greys its submenu.
    void RefreshRecentFileMenus();
    // Rebuilds the menus, which holds the user-defined searches; 1 when the submenu is there.
    virtual int BuildUserSearchesMenu();
    virtual int GetCommandTexts(int id, QString &tooltip, QString &statusText);
    // The command's prompt and tooltip on its action.
    void ApplyCommandTexts(int id, QAction &action);
    int GetToolbarsShowHelptext() const;
    // Keeps the window within the available area of its screen, moved in and made smaller if needed.
    void FitToAvailableScreen();
    // Command ID_CHECK_REMOVABLE_MEDIA (Ctrl+R): the image explorer shows the first removable medium mounted;
    // without one the operator is told.
    void CheckRemovableMedia();

    // 1 lets closing go on; 0 when the open database's pending items made the user stop.
    virtual int QueryCloseDatabase(int flag);
    // The close sequence: vetoes, saved state, live video stopped, devices closed one after the other.
    virtual void DoClose();
    // A termination signal ends the program: what is not saved goes to a recovery file
    // (RecoveryFile.h), nothing asks, the frame closes as the operator's close would once the
    // devices have closed, and then the event loop ends, whatever other windows are open.
    void CloseOnSignal();
    bool IsClosingOnSignal() const;
    virtual void OpenScript();
    bool DestroyWindow() override;

    // The main frame's registered messages and device answers; handled false for others.
    qint64 HandleMainFrameMessage(const platform::Message &message, bool &handled);

    // ---- Hot key, space bar and routine files handed over (MainFrameServices.cpp)

    // The actions of the hot key (F11) and of the space bar, by number.
    static constexpr int ActionFreezeAndSave = 2;
    static constexpr int ActionToggleLive = 3;
    static constexpr int ActionSaveCopyAndGoLive = 4;
    static constexpr int ActionRunOverFields = 7;
    // Runs an action of the hot key or the space bar; other numbers do nothing.
    virtual void RunExternalSwitchAction(int action);
    // The hot key's, the space bar's and the routine-file messages; handled false for others.
    qint64 HandleSwitchMessage(const platform::Message &message, bool &handled);

    // ---- Toolbar icons, bitplane tool popups and customisation (MainFrameToolbars.cpp)

    // Runs an entry (ID_BITPLANE_ENTRY_FIRST..ID_BITPLANE_ENTRY_LAST) of the bitplane popup of the tool button
    // parentCommand.
    virtual void OnBitplaneToolPopupCommand(int id, int parentCommand);
    // The customisation dialog (ID_CUSTOMIZE_TOOLBARS); 1 when the operator took it with OK.
    virtual int OnCustomize();
    // The toolbars' layout, controls and the shortcuts, saved under "Lumaxis2024Toolbars".
    void SaveCommandBars();
    // Takes the saved state back; false, changing nothing, when there is none or it is damaged.
    bool LoadCommandBars();
    // The toolbars' context menu, with the customisation at its end.
    QMenu *createPopupMenu() override;

    // ---- Camera commands and settings entry points (MainFrameCamera.cpp)

    // F6: freezes live video into the working image, or goes back to live; nothing while the device
    // is busy or the view has no input device.
    virtual void ToggleFreeze();
    // The system settings sheet (after the administrator check of command ID_SYSTEM_SETTINGS).
    virtual void ShowSystemSettings();
    // The active view when it is an image view, and its input device; null otherwise.
    CVideoMeasureView *GetActiveVideoView() const;
    CVideoInputUnit *GetActiveViewInputDevice() const;

    // ---- What the device sequencer needs of the frame (MainFrameDevices.cpp)

    platform::WindowHandle GetDeviceListener() const override;
    CMachineList *GetDeviceList() const override;
    void GoLive() override;
    void DiscardOverlays() override;
    void RedrawFrame() override;
    void FreezeAndStopVideo() override;
    void SetViewCamera(CVideoInputUnit *camera) override;
    void SetViewZoomAndScroll(double zoom, int scrollX, int scrollY) override;
    void ResetViewRegion() override;
    CImageInfo *GetWorkingImage() override;
    void SendImageToCompare() override;
    void ShowInformation(const QString &text, int displayTimeMs) override;
    int UpdateToolbarsAndMenus() override;
    bool CheckAdminPassword() override;
    void FinishClose() override;
    void FocusFrame() override;
    void CancelTool() override;
    void DeleteLastMeasure() override;
    bool IsMultifocusPaneOpen() const override;
    void AddFrameToMultifocus() override;
    void RunSpaceBarAction() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The panes' restored layout and the image view's room follow the window's size.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The device keys (stage, focus, objective), then the frame's own.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // A window that loses the keyboard cannot hear a held key let go: key motions stop.
    void changeEvent(QEvent *event) override;

private:
    // The sixteen bitplane names of the program's settings.
    static QStringList bitplaneNames();
    // ApplyCommandTexts with the bitplane names built by the caller, once for many commands.
    void applyCommandTexts(int id, QAction &action, const QStringList &names);
    void SetupDatabaseFrameCommands(platform::CommandMap &map);
    // After a log-on: toolbars, menus, the saved searches, the rights and the new cases' defaults.
    void AfterLogon();
    void HandDatabaseToPane();
    // The case panes let go of the database before it goes.
    void DatabaseChanging() override;

    int m_loginAllowed = 1;
    ICaseSearchPane *m_caseSearchPane = nullptr;
    ICaseImagePreview *m_casePreview = nullptr;
    QTimer *m_connectionTest = nullptr;
    // The device pane's, the optical-zoom pane's or the objective pane's popup, at the pane.
    void ShowDevicePopup(int paneId);
    // The pattern list read at creation and "Edit stage patterns" (ID_EDIT_STAGE_PATTERNS).
    void SetupStagePatterns(platform::CommandMap &map);

    std::unique_ptr<CInputDeviceSequencer> m_sequencer;
    std::unique_ptr<CDeviceCommands> m_deviceCommands;
    QPointer<QMenu> m_devicePopup;
    int CreateFrameParts();
    void SetupFrameCommands();
    void SaveFrameLayout();
    void SetupCameraCommands(platform::CommandMap &map);
    // True when the toolbars came back from the saved state.
    bool CreateToolbarParts();
    void SetupToolbarCommands(platform::CommandMap &map);
    void SetToolbarControls(int index, const QList<int> &controls);
    void SetShortcuts(const QMap<int, QList<QKeySequence>> &shortcuts);
    struct PartsDeleter {
        void operator()(CMainFrameParts *parts) const;
    };
    std::unique_ptr<CMainFrameParts, PartsDeleter> m_parts;
    std::unique_ptr<CStagePatterns> m_stagePatterns;
};

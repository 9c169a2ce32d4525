#pragma once

#include "app/frame/VideoMeasureFrameWnd.h"
#include "services/StagePatternServices.h"

#include <QKeySequence>
#include <QList>
#include <QMap>

#include <memory>

class ICaseImagePreview;
class ICaseSearchPane;
class QMenu;
class QTimer;
class QToolBar;
class CMontageXTPFrameWnd;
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
// It also runs the input devices one after the other (the device sequencer).
class CMainFrame : public CVideoMeasureFrameWnd,
                   public services::IMainFrameServices,
                   public services::IStagePatternServices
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
    // (also command 40548).
    virtual void LogonDefaultDatabase();
    // Command 40400 (Alt+L, F10): logs off when logged on, else the log-on dialog until it succeeds
    // or the user gives up; the case search pane's answer to the database it is then given.
    virtual int ToggleDatabaseLogin();
    // Commands 40121 and 40634.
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

    // Gives the device list its configuration, loads it and starts initialising the devices one
    // after the other; returns 1.
    virtual int InitInputDevices();
    // A device reports that it is initialised: the next one starts, or, after the last, the active
    // device is selected.
    virtual void OnInputDeviceInitialized();
    // Makes the device at index the current input device; non-zero on success.
    virtual int SelectInputDevice(int index);
    // The calibration commands of the input-device menu (45002, 45106, 45007).
    void SetupCalibrationCommands(platform::CommandMap &map);

    int GetInputDeviceState() const { return m_deviceState; }
    int GetInputDeviceIndex() const { return m_deviceIndex; }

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
    // Opens a routine file in the routine editor and shows it, unless a routine runs; true when opened.
    bool OpenRoutineFile(const QString &path);
    // The machine's stage patterns and the current one.
    CStagePatterns &GetStagePatterns() const;
    std::optional<services::StagePattern> GetCurrentStagePattern() const override;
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
    // Rebuilds the menus, which holds the user-defined searches; 1 when the submenu is there.
    virtual int BuildUserSearchesMenu();
    virtual int GetCommandTexts(int id, QString &tooltip, QString &statusText);
    int GetToolbarsShowHelptext() const;

    // 1 lets closing go on; 0 when the open database's pending items made the user stop.
    virtual int QueryCloseDatabase(int flag);
    // The close sequence: vetoes, saved state, live video stopped, devices closed one after the other.
    virtual void DoClose();
    virtual void OpenScript();
    // A device reports that it closed: the next one closes, or after the last the window goes.
    virtual void OnInputDeviceClosed();
    bool DestroyWindow() override;

    // The main frame's registered messages and device answers; handled false for others.
    qint64 HandleMainFrameMessage(const platform::Message &message, bool &handled);

    // ---- Toolbar icons, bitplane tool popups and customisation (MainFrameToolbars.cpp)

    // Runs an entry (40964..40979) of the bitplane popup of the tool button parentCommand.
    virtual void OnBitplaneToolPopupCommand(int id, int parentCommand);
    // The customisation dialog (35001); 1 when the operator took it with OK.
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
    // The system settings sheet (after the administrator check of command 40200).
    virtual void ShowSystemSettings();
    // The active view when it is an image view, and its input device; null otherwise.
    CVideoMeasureView *GetActiveVideoView() const;
    CVideoInputUnit *GetActiveViewInputDevice() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    // While the multifocus pane is open, Space adds the current image to its stack and no other key
    // of the main window acts.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetupDatabaseFrameCommands(platform::CommandMap &map);
    // After a log-on: toolbars, menus, the saved searches, the rights and the new cases' defaults.
    void AfterLogon();
    void HandDatabaseToPane();

    int m_loginAllowed = 1;
    ICaseSearchPane *m_caseSearchPane = nullptr;
    ICaseImagePreview *m_casePreview = nullptr;
    QTimer *m_connectionTest = nullptr;
    int m_deviceState = DeviceStateIdle;
    int m_deviceIndex = 0;
    int CreateFrameParts();
    void SetupFrameCommands();
    void SaveFrameLayout();
    void SetupCameraCommands(platform::CommandMap &map);
    void CreateToolbarParts();
    void SetupToolbarCommands(platform::CommandMap &map);
    void SetToolbarControls(int index, const QList<int> &controls);
    void SetShortcuts(const QMap<int, QList<QKeySequence>> &shortcuts);
    struct PartsDeleter {
        void operator()(CMainFrameParts *parts) const;
    };
    std::unique_ptr<CMainFrameParts, PartsDeleter> m_parts;
    std::unique_ptr<CStagePatterns> m_stagePatterns;
};

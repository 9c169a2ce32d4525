#pragma once

#include "app/start/measapp.h"

#include <QStringList>

#include <memory>
#include <set>

class CInstanceChannel;
class CLumaxisView;
class CMachineList;
class CMainFrame;
class CMeasureDoc;
class CMruFileManager;
class CSplash;
class RecentFileList;

// The application object of the program. It starts the program in two phases (InitInstance, then
// InitializeFrameWork), owns the process-wide objects for the program's lifetime (the input-device
// list, the properties container, the recent-file manager, the splash window, the start parameters,
// the document with its main frame and view), takes the arguments of later starts, answers About and
// Help, and shuts the program down in a fixed order.
class CSorbelinApp : public CVideoMeasureApp
{
public:
    CSorbelinApp();
    ~CSorbelinApp() override;

    // The arguments this start was given, without the program path.
    void SetStartArguments(const QStringList &arguments) { m_arguments = arguments; }

    // Phase one; on success the result of phase two. False ends the start.
    bool InitInstance() override;
    // Phase two: splash, settings, recent files, document, main frame and view, devices, start files.
    bool InitializeFrameWork();
    // Shuts down once; the destructor runs it when the program did not.
    int ExitInstance() override;

    // "14.1 Rev 11 (Build 6016)".
    static QString GetVersionString();
    // How the main window is shown for the stored show command: hidden and minimised become maximised.
    static int MainWindowShowCommand(int storedShowCommand);

    // Applies one start argument; returns 1.
    int ProcessParam(const QString &argument);
    // Gives the main frame the pending case-field defaults, field numbers and field names.
    void ApplyCaseFieldDefaults();
    void ClearPendingDefaults();
    // A later start: the main window comes to the front. Its arguments, when it had any, are parsed
    // and applied, then the database is logged on to again; without arguments nothing else changes.
    void OnHandOver(const QStringList &arguments);

    CMachineList *GetMachineList() const override { return m_machineList.get(); }
    CMeasureDoc *GetDocument() const { return m_document.get(); }
    CMainFrame *GetMainFrame() const { return m_mainFrame.get(); }
    CSplash *GetSplash() const { return m_splash.get(); }
    CMruFileManager *GetMruFileManager() const { return m_mruFileManager.get(); }
    CInstanceChannel *GetInstanceChannel() const { return m_channel.get(); }
    const QString &GetProgramName() const { return m_programName; }
    const QString &GetHelpFilePath() const { return m_helpFilePath; }
    bool IsRunning() const { return m_running; }
    // This start handed its arguments to the running program and ends.
    bool IsSecondInstance() const { return m_secondInstance; }
    const std::set<int> &GetPendingFieldIds() const { return m_pendingFieldIds; }
    const std::set<QString> &GetPendingFieldNames() const { return m_pendingFieldNames; }

    // A path opened or saved: the recent-file manager's lists first, else the standard list.
    void AddToRecentFileList(const QString &path);
    RecentFileList *GetStandardRecentFileList() const { return m_standardRecentFiles.get(); }

    void OnAppAbout();
    void OnHelp();

    // A termination signal while the program runs: it ends within moments whatever windows are
    // open, asking nothing. The open dialogs answer as if closed, every later question as cancelling
    // would, unseen; the frame keeps what is not saved in a recovery file and closes
    // (CMainFrame::CloseOnSignal).
    void EndOnSignal();
    bool IsEndingOnSignal() const { return m_endingOnSignal; }
    // Tells the operator where the last end on a signal kept the work that was not saved; once.
    void TellOfRecoveryFiles();

    QString GetIdentificationText() const override;
    int AddPendingFieldId(int id) override;
    int AddPendingFieldName(const QString &name) override;

protected:
    // The device list the start initialises.
    virtual std::unique_ptr<CMachineList> CreateMachineList();
    bool NewDocument() override;

private:
    bool CheckSingleInstance();
    void ShowMainWindow();
    void OpenStartFiles();
    // After a hand-over: the image or comparison file it named, which is not opened, is reported.
    void ReportFilesNotOpened();
    void DestroyDocument();
    // Removes what saves killed before this start left in the folders the program saves into.
    void RemoveTemporariesOfKilledSaves() const;

    QString m_programName;
    QStringList m_arguments;
    QString m_helpFilePath;
    std::unique_ptr<CMachineList> m_machineList;
    std::unique_ptr<CInstanceChannel> m_channel;
    std::unique_ptr<CSplash> m_splash;
    std::unique_ptr<CMruFileManager> m_mruFileManager;
    std::unique_ptr<RecentFileList> m_standardRecentFiles;
    std::unique_ptr<CMeasureDoc> m_document;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::set<int> m_pendingFieldIds;
    std::set<QString> m_pendingFieldNames;
    bool m_secondInstance = false;
    bool m_running = false;
    bool m_started = false;
    bool m_exited = false;
    qint64 m_startTime = 0; // seconds since the epoch
    bool m_endingOnSignal = false;
};

// Runs the program: hands the arguments to a running instance, or detects a crashed previous run,
// starts, runs until the main window closes or a termination signal asks it to, and shuts down.
int runLumaxis(int argc, char **argv);

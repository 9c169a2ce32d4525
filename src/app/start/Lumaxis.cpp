#include "app/start/Lumaxis.h"

#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/frame/RecoveryFile.h"
#include "app/start/CrashManager.h"
#include "app/start/MruFileManager.h"
#include "app/start/RecentFileList.h"
#include "app/start/SingleInstance.h"
#include "app/start/Splash.h"
#include "app/start/StartParams.h"
#include "app/start/TerminationSignals.h"
#include "app/systemsettings/ConfigBackup.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "measure/CountObjectsWnd.h"
#include "measure/Measdoc.h"
#include "platform/AtomicFile.h"
#include "platform/CommandRouter.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/CommandRegistry.h"
#include "platform/widgets/QtPrompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/RoutineFileName.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QApplication>
#include <QDialog>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <opencv2/core/version.hpp>

#include <ctime>

namespace {

const QString kProgramName = QStringLiteral("Lumaxis");
constexpr int kVersionMajor = 14;
constexpr int kVersionMinor = 1;
constexpr int kRevision = 11;
constexpr int kBuild = 6016;

constexpr int kRecentFileCount = 4;
constexpr int kRecentFileDisplayLength = 30;
// How often the idle processing refreshes the main window's title.
constexpr int kIdleIntervalMs = 250;

constexpr int IDB_SPLASH = 10014;

// The document template's title of the main window until the first idle pass writes its own.
const QString kLoadingTitle = QStringLiteral("Loading application...");

// Show commands of the stored window placement.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_FORCEMINIMIZE = 11;

void logEvent(int level, const QString &text, int line, const char *method)
{
    Log_Event(level, text, QStringLiteral("Lumaxis"), line, QString::fromLatin1(method));
}

#define LOG_APP(level, text, method) logEvent((level), (text), __LINE__, (method))

// Arguments naming files relative to this start's folder, made absolute, so that the running
// instance, which may run in another folder, finds them.
QStringList withAbsoluteFilePaths(const QStringList &arguments)
{
    QStringList result;
    for (const QString &argument : arguments) {
        const QFileInfo file(argument);
        const bool relativeFile = !argument.startsWith(QLatin1Char('/')) && file.isFile();
        result << (relativeFile ? file.absoluteFilePath() : argument);
    }
    return result;
}

// The folders the program saves into that it knows at its start: its data and configuration
// folders, the profile's, where saves put the temporaries their own folder refuses, the routines and
// backup folders, and the folders of the files the operator last chose, saved or opened.
QStringList knownSaveFolders()
{
    QStringList folders{GetCommonAppDataFolder(), QFileInfo(GetConfigFilePath()).absolutePath(),
                        QFileInfo(platform::ProfileStore::instance().filePath()).absolutePath(),
                        platform::AtomicFile::stagingFolder(), GetBackupFolder()};
    if (const CLumaxisProperties *properties = GetAppProperties())
        folders << properties->m_DefaultFoldersSettings.m_strRoutinesFolder;
    const platform::ProfileStore &profile = platform::ProfileStore::instance();
    const auto addFolderOf = [&folders](const QString &path) {
        if (path.isEmpty())
            return;
        const QFileInfo info(path);
        folders << (info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    };
    for (const QString &section : {QStringLiteral("LastUsedFiles"), QStringLiteral("Recent Media Files"),
                                   QStringLiteral("Recent Routine Files"), QStringLiteral("Recent File List")}) {
        for (const QString &key : profile.keys(section))
            addFolderOf(profile.readString(section, key));
    }
    addFolderOf(profile.readString(QStringLiteral("MontageFile"), QStringLiteral("LastUsedFiles")));
    addFolderOf(profile.readString(QStringLiteral("MultifocusFile"), QStringLiteral("LastUsedFiles")));
    addFolderOf(profile.readString(QStringLiteral("DefaultFolders"),
                                   QStringLiteral("RoutinesDocumentsTemplatesSystemFolder_LastUsedBrowse")));
    QStringList existing;
    for (const QString &folder : std::as_const(folders)) {
        const QString clean = QDir::cleanPath(folder);
        if (!clean.isEmpty() && !existing.contains(clean) && QFileInfo(clean).isDir())
            existing << clean;
    }
    return existing;
}

} // namespace

CSorbelinApp::CSorbelinApp()
    : m_programName(kProgramName)
    , m_startTime(std::time(nullptr))
{
    CEventLogger &logger = CEventLogger::GetInstance();
    logger.SetEventSourceName(QStringLiteral("%1 Application").arg(m_programName));
    logger.SetBehaviour(GetIntFromConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), 0),
                        GetLogFilePath());
    LOG_APP(LogMilestone, QStringLiteral("Application started!"), "CSorbelinApp::CSorbelinApp");

    m_commands.addCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    m_commands.addCommand(ID_HELP, [this] { OnHelp(); });
}

CSorbelinApp::~CSorbelinApp()
{
    if (m_started && !m_exited)
        ExitInstance();
    DestroyDocument();
    m_machineList.reset();
    m_mruFileManager.reset();
    m_standardRecentFiles.reset();
    ClearPendingDefaults();
}

QString CSorbelinApp::GetVersionString()
{
    return QString::asprintf("%u.%u", kVersionMajor, kVersionMinor) + QString::asprintf(" Rev %u", kRevision)
        + QString::asprintf(" (Build %u)", kBuild);
}

int CSorbelinApp::MainWindowShowCommand(int storedShowCommand)
{
    switch (storedShowCommand) {
    case SW_HIDE:
    case SW_SHOWMINIMIZED:
    case SW_FORCEMINIMIZE:
        return SW_SHOWMAXIMIZED;
    default:
        return storedShowCommand;
    }
}

std::unique_ptr<CMachineList> CSorbelinApp::CreateMachineList()
{
    return std::make_unique<CMachineList>();
}

bool CSorbelinApp::InitInstance()
{
    const char *method = "CSorbelinApp::InitInstance";
    m_started = true;
    // What the start writes to the profile goes into it with one save, when the start is over.
    const platform::ProfileStore::Batch profileBatch;
    LOG_APP(LogTrace, QStringLiteral("Initiating Application Instance..."), method);
    QCoreApplication::setApplicationName(m_programName);
    m_startParams.ResetStartSwitches();
    LOG_APP(LogTrace, QStringLiteral("Initiating CommonControls..."), method);

    LOG_APP(LogTrace, QStringLiteral("Initiating MachineList..."), method);
    m_machineList = CreateMachineList();
    if (!m_machineList->Init()) {
        const QString failure = QStringLiteral("Failed to initiate machine list!\nClosing down application!");
        platform::Prompts::current().messageBox(failure);
        LOG_APP(LogFailure, failure, method);
        return false;
    }

    LOG_APP(LogTrace, QStringLiteral("Verifying that this is the only instance..."), method);
    if (!CheckSingleInstance())
        return false;

    // Numbers shown to and typed by the operator follow the user's locale.
    QLocale::setDefault(QLocale::system());

    LOG_APP(LogTrace, QStringLiteral("Configuring path..."), method);
    m_helpFilePath = QCoreApplication::applicationDirPath() + QStringLiteral("/Manual.pdf");
    QCoreApplication::setOrganizationName(QStringLiteral("Dravkin"));

    ApplyPendingConfigRestore();

    LOG_APP(LogTrace, QStringLiteral("Initiating DLLs..."), method);
    InitVeldrixDLL();

    const platform::WaitCursor waitCursor;
    return InitializeFrameWork();
}

bool CSorbelinApp::CheckSingleInstance()
{
    const char *method = "CSorbelinApp::CheckSingleInstance";
    m_channel = std::make_unique<CInstanceChannel>();
    switch (m_channel->HandOver(m_arguments)) {
    case CInstanceChannel::HandOverResult::HandedOver:
        m_secondInstance = true;
        if (CCrashManager *crashManager = GetCrashManager())
            crashManager->SetHandOverStart();
        m_channel.reset();
        return false;
    case CInstanceChannel::HandOverResult::Failed:
        LOG_APP(LogFailure, QStringLiteral("Handing the start arguments over failed: %1").arg(m_channel->ErrorString()),
                method);
        m_channel.reset();
        return false;
    case CInstanceChannel::HandOverResult::NoInstance:
        break;
    }
    if (!m_channel->Listen()) {
        // Nothing keeps this start from working; later starts just cannot hand over to it.
        LOG_APP(LogFailure,
                QStringLiteral("The single-instance channel could not be opened (%1); the program runs on its own, "
                               "and later starts cannot hand their arguments over to it.")
                    .arg(m_channel->ErrorString()),
                method);
        m_channel.reset();
        return true;
    }
    QObject::connect(m_channel.get(), &CInstanceChannel::ArgumentsReceived, m_channel.get(),
                     [this](const QStringList &arguments) { OnHandOver(arguments); });
    QObject::connect(m_channel.get(), &CInstanceChannel::ConnectionRejected, m_channel.get(),
                     [](const QString &reason) {
                         logEvent(LogFailure, QStringLiteral("Refused start arguments: %1").arg(reason), __LINE__,
                                  "CSorbelinApp::AppDdeCallback");
                     });
    return true;
}

bool CSorbelinApp::InitializeFrameWork()
{
    const char *method = "CSorbelinApp::InitializeFrameWork";
    LOG_APP(LogTrace, QStringLiteral("Initialize FrameWork..."), method);
    m_splash = std::make_unique<CSplash>(IDB_SPLASH, QStringLiteral("Version :") + GetVersionString());

    LOG_APP(LogTrace, QStringLiteral("Init MIL..."), method);
    SetProperties(std::make_unique<CLumaxisProperties>());

    RemoveTemporariesOfKilledSaves();

    m_standardRecentFiles = std::make_unique<RecentFileList>(ID_FILE_MRU_FILE1, QStringLiteral("Recent File List"),
                                                             QStringLiteral("File%d"), kRecentFileCount);
    m_standardRecentFiles->ReadList();

    LOG_APP(LogTrace, QStringLiteral("Creating MRU Manager..."), method);
    m_mruFileManager = std::make_unique<CMruFileManager>();
    m_mruFileManager->AddList(ID_RECENT_IMAGE_FIRST, QStringLiteral("Recent Media Files"), QStringLiteral("File%d"),
                              &CImageInfo::SupportsLoadingFileFormat, kRecentFileCount, false, kRecentFileDisplayLength,
                              0);
    m_mruFileManager->AddList(ID_RECENT_SCRIPT_FIRST, QStringLiteral("Recent Routine Files"), QStringLiteral("File%d"),
                              &IsRoutineFileName, kRecentFileCount, false, kRecentFileDisplayLength, 0);

    LOG_APP(LogTrace, QStringLiteral("Creating Document template..."), method);
    LOG_APP(LogTrace, QStringLiteral("Parse command line switches..."), method);
    for (const QString &argument : m_arguments)
        ProcessParam(argument);
    LOG_APP(LogTrace, QStringLiteral("Runnig ProcessShellCommand..."), method);
    if (!OnFileNew()) {
        platform::Prompts::current().messageBox(
            QStringLiteral("Something went wrong when processing the start switches!"),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
    }
    if (!m_mainFrame) {
        LOG_APP(LogFailure, QStringLiteral("No main window was created; closing down application."), method);
        return false;
    }

    LOG_APP(LogTrace, QStringLiteral("Initiates the Video Measure App layer..."), method);
    if (!CVideoMeasureApp::InitInstance())
        return false;

    LOG_APP(LogTrace, QStringLiteral("Updating status bars..."), method);
    OnIdle(0);

    LOG_APP(LogTrace, QStringLiteral("Getting Mil Info..."), method);

    LOG_APP(LogTrace, QStringLiteral("Showing Main Window..."), method);
    ShowMainWindow();

    LOG_APP(LogTrace, QStringLiteral("Open default database..."), method);
    ApplyCaseFieldDefaults();
    m_mainFrame->LogonDefaultDatabase();

    LOG_APP(LogTrace, QStringLiteral("Initiate Machine List..."), method);
    m_mainFrame->InitInputDevices();

    OpenStartFiles();

    m_running = true;
    WriteApplicationState(2);
    LOG_APP(LogMilestone, QStringLiteral("Application initiated successfully!"), method);
    // Once the window stands and the loop runs, so that the start itself waits for nobody.
    if (!recovery::PendingFiles().isEmpty())
        QTimer::singleShot(0, m_mainFrame.get(), [this] { TellOfRecoveryFiles(); });
    return true;
}

void CSorbelinApp::RemoveTemporariesOfKilledSaves() const
{
    // A save's own sweep takes only temporaries a minute old, and only in its folder; these are the
    // ones of saves that were killed before this start, however shortly before.
    for (const QString &folder : knownSaveFolders()) {
        if (const int removed = platform::AtomicFile::removeTemporariesOfKilledSaves(folder, m_startTime); removed > 0) {
            LOG_APP(LogTrace,
                    QStringLiteral("Removed %1 temporary file(s) of saves that were interrupted from %2")
                        .arg(removed)
                        .arg(QDir::toNativeSeparators(folder)),
                    "CSorbelinApp::RemoveTemporariesOfKilledSaves");
        }
    }
}

void CSorbelinApp::TellOfRecoveryFiles()
{
    const QStringList files = recovery::PendingFiles();
    if (files.isEmpty() || m_endingOnSignal)
        return;
    LOG_APP(LogMilestone,
            QStringLiteral("Telling the operator of the work kept when the program was last ended by a signal: %1")
                .arg(files.join(QStringLiteral(", "))),
            "CSorbelinApp::TellOfRecoveryFiles");
    platform::Prompts::current().messageBox(platform::formatString(IDS_RECOVERY_TOLD, qUtf8Printable(files.join(QLatin1Char('\n')))),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information,
                                            platform::loadString(IDS_RECOVERY_CAPTION));
    // A signal that closed the box meanwhile leaves them for the next start.
    if (!m_endingOnSignal)
        recovery::ForgetPendingFiles();
}

void CSorbelinApp::EndOnSignal()
{
    if (m_endingOnSignal)
        return;
    m_endingOnSignal = true;
    LOG_APP(LogMilestone, QStringLiteral("A termination signal ends the program."), "CSorbelinApp::EndOnSignal");
    // Nobody is there to answer: from now on every question is answered as cancelling would, unseen.
    platform::Prompts::setDefault(nullptr);
    // The open dialogs answer as if closed, the innermost first, as Qt's own close of all windows
    // does; one that refuses is rejected or hidden, which ends its loop as well.
    for (int guard = 0; guard < 100; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (!modal->close()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            if (modal->isVisible())
                modal->hide();
        }
    }
    if (m_mainFrame)
        m_mainFrame->CloseOnSignal();
    else
        QCoreApplication::quit();
}

bool CSorbelinApp::NewDocument()
{
    if (m_mainFrame)
        return true;
    CMeasureDoc::SetCountWindowFactory([](CMeasureDoc &document, QWidget *parent) {
        return std::make_unique<CCountObjectsWnd>(document, parent);
    });
    auto document = std::make_unique<CMeasureDoc>();
    auto frame = std::make_unique<CMainFrame>();
    frame->setWindowTitle(kLoadingTitle);
    if (frame->OnCreate() != 0)
        return false;
    auto *view = new CLumaxisView(frame.get());
    frame->setCentralWidget(view);
    frame->SetActiveView(view);
    frame->SetActiveDocument(document.get());
    // About, Help (F1) and file-new are the application's: last in the frame's command chain.
    frame->SetApplicationTarget(&m_commands);
    frame->GetCommandRegistry().updateActions();
    SetMainWnd(frame.get());
    m_document = std::move(document);
    m_mainFrame = std::move(frame);
    return true;
}

void CSorbelinApp::ShowMainWindow()
{
    const int stored = platform::ProfileStore::instance().readInt(QStringLiteral("CMainFrame"),
                                                                  QStringLiteral("showCmd"), SW_SHOWMAXIMIZED);
    switch (MainWindowShowCommand(stored)) {
    case SW_SHOWMAXIMIZED:
        m_mainFrame->showMaximized();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        m_mainFrame->showMinimized();
        break;
    default:
        m_mainFrame->showNormal();
        break;
    }
}

void CSorbelinApp::OpenStartFiles()
{
    // A routine, then a comparison, then an image.
    const QString &routineFile = m_startParams.routineFile;
    if (!routineFile.isEmpty())
        m_mainFrame->OpenRoutineFile(routineFile);
    // A comparison file opens the comparison window; the window reads no file of its own.
    if (!m_startParams.comparisonFile.isEmpty() && m_mainFrame->GetComparisonWindow())
        m_mainFrame->GetPanes().Show(panes::Compare);
    const QString imageFile = m_startParams.imageFile;
    if (imageFile.isEmpty())
        return;
    // The devices start in their own time and the first one's live video takes the view: the image
    // asked for is opened, frozen, once they have started.
    CInputDeviceSequencer &sequencer = m_mainFrame->GetDeviceSequencer();
    if (sequencer.GetState() != CInputDeviceSequencer::Initialising) {
        m_mainFrame->OpenImageFile(imageFile);
        return;
    }
    QPointer<CMainFrame> frame = m_mainFrame.get();
    QObject::connect(
        &sequencer, &CInputDeviceSequencer::devicesStarted, frame,
        [frame, imageFile] {
            if (frame)
                frame->OpenImageFile(imageFile);
        },
        Qt::SingleShotConnection);
}

int CSorbelinApp::ProcessParam(const QString &argument)
{
    const char *method = "CSorbelinApp::ProcessParam";
    if (argument.size() > CStartParameters::MaxArgumentLength) {
        LOG_APP(LogFailure,
                QStringLiteral("Start parameter of %1 characters ignored: longer than %2 characters")
                    .arg(argument.size())
                    .arg(CStartParameters::MaxArgumentLength),
                method);
        return 1;
    }
    LOG_APP(LogTrace, QStringLiteral("Processing start parameter '%1").arg(CStartParameters::LoggableArgument(argument)),
            method);
    if (m_startParams.ProcessParam(argument) == CStartParameters::Outcome::Malformed) {
        LOG_APP(LogFailure,
                QStringLiteral("Start parameter '%1' ignored: a case-field switch needs a field name, \"=\" and "
                               "the value, as in /tName=value")
                    .arg(CStartParameters::LoggableArgument(argument)),
                method);
    }
    return 1;
}

void CSorbelinApp::ApplyCaseFieldDefaults()
{
    if (!m_mainFrame)
        return;
    m_mainFrame->ClearCaseFieldDefaults();
    for (const CControlDefaultValue &value : std::as_const(m_startParams.pendingDefaults))
        m_mainFrame->SetCaseFieldDefault(value);
    for (int id : m_pendingFieldIds)
        m_mainFrame->SetCaseFieldNumber(id);
    for (const QString &name : m_pendingFieldNames)
        m_mainFrame->SetCaseFieldName(name);
}

void CSorbelinApp::ClearPendingDefaults()
{
    m_startParams.ClearPendingDefaults();
    m_pendingFieldIds.clear();
    m_pendingFieldNames.clear();
}

void CSorbelinApp::OnHandOver(const QStringList &arguments)
{
    if (m_mainFrame) {
        // Brings the window to the front, as restoring it from the task bar would.
        m_mainFrame->setWindowState(m_mainFrame->windowState() & ~Qt::WindowMinimized);
        m_mainFrame->raise();
        m_mainFrame->activateWindow();
    }
    // A start without arguments is the operator starting the program again (its icon, a menu), not
    // an outside system starting it for a new subject: the frozen image, its measurements and the
    // open database stay as they are.
    if (arguments.isEmpty()) {
        LOG_APP(LogTrace,
                QStringLiteral("A start without arguments brought the running program to the front and changed nothing."),
                "CSorbelinApp::OnHandOver");
        return;
    }
    ClearPendingDefaults();
    // Only the files handed over now count now.
    m_startParams.routineFile.clear();
    m_startParams.comparisonFile.clear();
    m_startParams.imageFile.clear();
    for (const QString &argument : arguments)
        ProcessParam(argument);
    // The subject changes: the database of the last one closes and the view starts blank before
    // the log-on with the new arguments.
    if (m_mainFrame)
        m_mainFrame->CloseDatabase();
    if (CLumaxisView *view = m_mainFrame ? m_mainFrame->GetActiveLumaxisView() : nullptr)
        view->ClearImage();
    ApplyCaseFieldDefaults();
    if (m_mainFrame && !m_startParams.routineFile.isEmpty())
        m_mainFrame->OpenRoutineFile(m_startParams.routineFile);
    if (m_mainFrame)
        m_mainFrame->LogonDefaultDatabase();
    ReportFilesNotOpened();
}

void CSorbelinApp::ReportFilesNotOpened()
{
    // A hand-over starts a new subject with a blank view, so an image or comparison handed over is not
    // opened; the operator and the log are told which and why.
    const struct
    {
        const QString &path;
        const char *kind;
    } files[] = {{m_startParams.imageFile, "Image"}, {m_startParams.comparisonFile, "Comparison"}};
    for (const auto &file : files) {
        if (file.path.isEmpty())
            continue;
        const QString why = QStringLiteral("a hand-over starts a new subject with a blank view");
        LOG_APP(LogFailure,
                QStringLiteral("%1 handed over and not opened: %2 (%3)").arg(QLatin1String(file.kind), file.path, why),
                "CSorbelinApp::OnHandOver");
        ::SetStatusBarText(QStringLiteral("%1 handed over and not opened: %2 (%3)")
                                       .arg(QLatin1String(file.kind), QFileInfo(file.path).fileName(), why)
                                       .left(199));
    }
}

int CSorbelinApp::AddPendingFieldId(int id)
{
    m_pendingFieldIds.insert(id);
    ApplyCaseFieldDefaults();
    return 1;
}

int CSorbelinApp::AddPendingFieldName(const QString &name)
{
    m_pendingFieldNames.insert(name);
    ApplyCaseFieldDefaults();
    return 1;
}

QString CSorbelinApp::GetIdentificationText() const
{
    return platform::loadString(IDS_IDENTIFICATION);
}

void CSorbelinApp::AddToRecentFileList(const QString &path)
{
    if (m_mruFileManager && m_mruFileManager->AddToList(path))
        return;
    if (m_standardRecentFiles)
        m_standardRecentFiles->Add(QFileInfo(path).absoluteFilePath());
}

void CSorbelinApp::OnAppAbout()
{
    const QString product = platform::loadString(IDS_PRODUCT_NAME);
    QDialog sheet(m_mainFrame.get());
    sheet.setObjectName(QStringLiteral("CAboutPage"));
    sheet.setWindowTitle(platform::formatString(IDS_ABOUT_TITLE, qUtf8Printable(product)));
    auto *layout = new QVBoxLayout(&sheet);
    const QStringList texts = {
        product + QStringLiteral(" for %1").arg(QStringLiteral("OpenCV " CV_VERSION)),
        GetVersionString(),
        platform::loadString(IDS_ABOUT_MAKER),
        platform::loadString(IDS_ABOUT_COPYRIGHT),
        platform::loadString(IDS_ABOUT_CONTACT),
    };
    for (const QString &text : texts) {
        auto *label = new QLabel(text, &sheet);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    layout->addWidget(buttons);
    platform::Prompts::current().runDialog(sheet);
}

void CSorbelinApp::OnHelp()
{
    OpenFileWithShell(m_mainFrame.get(), m_helpFilePath);
}

void CSorbelinApp::DestroyDocument()
{
    m_mainFrame.reset();
    m_document.reset();
}

int CSorbelinApp::ExitInstance()
{
    if (m_exited)
        return 0;
    m_exited = true;
    const char *method = "CSorbelinApp::ExitInstance";
    LOG_APP(LogTrace, QStringLiteral("Initiating Application shutdown..."), method);
    // The windows and settings objects that go save what they hold: one save of the profile for all.
    platform::ProfileStore::Batch profileBatch;
    m_channel.reset();
    m_running = false;
    // The frame, its view and the document go first, as closing the main window takes them.
    DestroyDocument();
    const int exitCode = CVideoMeasureApp::ExitInstance();
    if (m_machineList)
        m_machineList->Free();
    if (!profileBatch.end()) {
        LOG_APP(LogFailure,
                QStringLiteral("The settings could not be saved: %1").arg(platform::ProfileStore::instance().errorString()),
                method);
    }
    LOG_APP(LogMilestone, QStringLiteral("Application shutdown OK!"), method);
    return exitCode;
}

int runLumaxis(int argc, char **argv)
{
    // Before anything else reads the arguments: a password on the command line leaves the list of
    // processes at once.
    const CCommandLinePasswords commandLinePasswords = CCommandLinePasswords::Hide(argc, argv);
    QApplication qtApp(argc, argv);
    // The operator's prompts are Qt's dialogs (static: a window closed late may still ask).
    static platform::QtPrompts qtPrompts;
    platform::Prompts::setDefault(&qtPrompts);
    QApplication::setOrganizationName(QStringLiteral("Dravkin"));
    QApplication::setApplicationName(kProgramName);
    // The password may come from standard input or the environment instead of the command line,
    // where every user can read it.
    QFile standardInput;
    standardInput.open(stdin, QIODevice::ReadOnly);
    const QStringList arguments = CStartParameters::WithPrivatePassword(
        withAbsoluteFilePaths(commandLinePasswords.Arguments(argc, argv)), &standardInput);

    // A later start hands its arguments over and ends before it touches the running program's log
    // and state.
    CInstanceChannel probe;
    switch (probe.HandOver(arguments)) {
    case CInstanceChannel::HandOverResult::HandedOver:
        // The running program's log is left alone; the one who started this one reads the advice here.
        if (commandLinePasswords.AnyHidden())
            qWarning().noquote() << CCommandLinePasswords::Advice();
        return 0;
    case CInstanceChannel::HandOverResult::Failed:
        qWarning().noquote() << QStringLiteral("Lumaxis is running, but the start arguments could not be handed to it: %1")
                                    .arg(probe.ErrorString());
        return 1;
    case CInstanceChannel::HandOverResult::NoInstance:
        break;
    }

    CTerminationSignals termination;
    CSorbelinApp *running = nullptr;
    QObject::connect(&termination, &CTerminationSignals::Requested, &qtApp, [&running] {
        // While the program runs it ends at once, whatever is open. During the start an open prompt
        // is closed, and the start ends once it is through.
        if (running)
            running->EndOnSignal();
        else
            QApplication::closeAllWindows();
    });

    CCrashManager crashManager;
    if (crashManager.IsExitRequested())
        return -1;

    int exitCode = 1;
    {
        CSorbelinApp app;
        if (commandLinePasswords.AnyHidden())
            LOG_APP(LogFailure, CCommandLinePasswords::Advice(), "runLumaxis");
        app.SetStartArguments(arguments);
        const bool started = app.InitInstance();
        if (started && !termination.IsRequested()) {
            QTimer idleTimer;
            QObject::connect(&idleTimer, &QTimer::timeout, &qtApp, [&app] { app.OnIdle(0); });
            idleTimer.start(kIdleIntervalMs);
            running = &app;
            QApplication::exec();
            running = nullptr;
        }
        const int shutdownCode = app.ExitInstance();
        if (started)
            exitCode = shutdownCode;
        else if (app.IsSecondInstance())
            exitCode = 0;
    }
    return exitCode;
}

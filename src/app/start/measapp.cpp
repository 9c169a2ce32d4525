/*
 * Implements the two levels of the application object: the base holds the properties container,
 * the main window pointer and the file commands, and the derived level adds live video and the
 * window title. Constructing the object makes it reachable through instance() and the service
 * accessors; SetProperties() and SetMainWnd() then fill it. InitInstance() installs the live-video
 * hook only if the main window was set before it. After that OnIdle() rebuilds the title from the
 * active view and the logon, and ExitInstance() drops the properties while the object is still
 * registered.
 */
#include "app/start/measapp.h"

#include "app/frame/MeasureFrameWnd.h"
#include "app/frame/VideoMeasureFrameWnd.h"
#include "app/start/ShellOpen.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/devices/MachineList.h"
#include "libs/util/EventLogger.h"
#include "libs/util/Uuid.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <QFileInfo>

namespace {

// Not owned: the constructor sets it and the destructor clears it, so instance() is null outside
// the object's lifetime.
CMeasureApp *g_app = nullptr;

constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;

// The file commands stay as they are while an input device is current.
void enableWithoutInputDevice(platform::CommandUpdate &update)
{
    if (!GetCurrentInputDevice())
        update.enabled = true;
}

} // namespace

CMeasureApp::CMeasureApp()
{
    g_app = this;
    // Runs before a derived constructor body, so a virtual call made through the pointer at this
    // moment would reach the base versions.
    services::RegisterApplication(this);
    m_commands.addCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    m_commands.addUpdate(ID_FILE_NEW, enableWithoutInputDevice);
    m_commands.addCommand(ID_FILE_OPEN, [] {});
    m_commands.addUpdate(ID_FILE_OPEN, enableWithoutInputDevice);
}

CMeasureApp::~CMeasureApp()
{
    // Clears the pointer only if it still names this object, so destroying one instance does not
    // hide another that was built later.
    if (g_app == this)
        g_app = nullptr;
    services::UnregisterApplication(this);
}

CMeasureApp *CMeasureApp::instance()
{
    return g_app;
}

CVideoMeasureApp *CVideoMeasureApp::videoInstance()
{
    // The cast gives null both when no application exists and when the running one is only the
    // base level.
    return dynamic_cast<CVideoMeasureApp *>(g_app);
}

bool CMeasureApp::InitInstance()
{
    m_freeText1 = platform::loadString(IDS_UNKNOWN);
    m_freeText2 = platform::loadString(IDS_UNKNOWN);
    return true;
}

int CMeasureApp::ExitInstance()
{
    // reset() empties the pointer before it deletes the container, so GetProperties() already
    // returns null while the settings are being destroyed.
    m_properties.reset();
    return 0;
}

void CMeasureApp::SetMainWnd(CMeasureFrameWnd *frame)
{
    // Held in a QPointer and not owned: it turns null by itself when the window is destroyed, so
    // callers of GetMainWnd() must test it.
    m_pMainWnd = frame;
}

void CMeasureApp::SetProperties(std::unique_ptr<CLumaxisProperties> properties)
{
    // Takes ownership; a container set earlier is deleted here.
    m_properties = std::move(properties);
}

bool CMeasureApp::OnFileNew()
{
    LOG_EVENT(LogTrace, QStringLiteral("Executing CMeasureApp::OnFileNew()... "),
              QStringLiteral("CMeasureApp::OnFileNew"));
    return NewDocument();
}

// The base level has no document to make and reports failure; OnFileNew() reaches a derived
// level's version through the virtual call.
bool CMeasureApp::NewDocument()
{
    return false;
}

QString CMeasureApp::GetIdentificationText() const
{
    return {};
}

QString CMeasureApp::CreateUuidText() const
{
    return CreateUUID();
}

bool CMeasureApp::OpenFileWithShell(QWidget *, const QString &path)
{
    using Prompts = platform::Prompts;
    // A missing or unreadable file is reported before the desktop is asked, so the operator gets a
    // different message from that of a failed launch.
    const QFileInfo file(path);
    if (!file.exists() || !file.isReadable()) {
        Prompts::current().messageBox(platform::formatString(IDS_HELP_FILE_NOT_FOUND, qUtf8Printable(path)),
                                      Prompts::Buttons::Ok, Prompts::Icon::Error);
        return false;
    }
    // The path is made absolute first, because a file URL needs one; a relative path is resolved
    // against the current directory.
    switch (ShellOpenFile(QUrl::fromLocalFile(file.absoluteFilePath()))) {
    case ShellOpenResult::Opened:
        return true;
    case ShellOpenResult::NoProgram:
        Prompts::current().messageBox(IDS_NO_PDF_VIEWER);
        return false;
    // Leaves the switch for the launch-failed message below.
    case ShellOpenResult::Failed:
        break;
    }
    Prompts::current().messageBox(platform::formatString(IDS_HELP_LAUNCH_FAILED, qUtf8Printable(path)),
                                  Prompts::Buttons::Ok, Prompts::Icon::Error);
    return false;
}

int CMeasureApp::AddPendingFieldId(int)
{
    return 0;
}

int CMeasureApp::AddPendingFieldName(const QString &)
{
    return 0;
}

CVideoMeasureApp::CVideoMeasureApp() = default;

CVideoMeasureApp::~CVideoMeasureApp() = default;

bool CVideoMeasureApp::InitInstance()
{
    if (!CMeasureApp::InitInstance())
        return false;
    // A missing main window, or one of another type, gives null here and start-up still succeeds;
    // only a hook that returns 0 makes it fail.
    if (auto *frame = qobject_cast<CVideoMeasureFrameWnd *>(GetMainWnd()))
        return frame->InstallLiveVideoCallback() != 0;
    return true;
}

bool CVideoMeasureApp::OnIdle(int)
{
    CMeasureFrameWnd *frame = GetMainWnd();
    if (!frame || !GetActiveImageView())
        return false;
    // This text stays in the title unless the frame has a database and someone is logged on to it.
    QString databaseText = platform::loadString(IDS_NO_DATABASE_OPENED);
    const auto *imageFrame = dynamic_cast<const CVideoMeasureFrameWnd *>(frame);
    if (const CDatabaseUI *database = imageFrame ? imageFrame->GetDatabase() : nullptr; database && database->IsLoggedOn()) {
        CUser user;
        CDepartmentRole role;
        database->GetDatabase()->GetCurrentUser(user);
        database->GetDatabase()->GetCurrentDepartmentRole(role);
        databaseText = BuildDatabaseTitleText(database->GetDatabaseName(), role.departmentName,
                                              user.GetLoginNameFirstnameLastname(), role.roleName);
    }
    const QString title = BuildWindowTitle(GetActiveImageView()->GetImageCaption(),
                                           platform::loadString(IDS_PRODUCT_NAME), databaseText);
    // OnIdle() can run very often, so the window is touched only when the text differs. The last
    // title starts empty and a built title always contains \" - \", so the first pass writes it.
    if (title != m_lastTitle) {
        frame->setWindowTitle(title);
        m_lastTitle = title;
    }
    return false;
}

QString CVideoMeasureApp::BuildWindowTitle(const QString &caption, const QString &product,
                                           const QString &database)
{
    // Both forms pass all their texts to one arg() call, which replaces in a single pass: a
    // caption that itself contains \"%2\" is shown as it is.
    if (caption.isEmpty())
        return QStringLiteral("%1 - %2").arg(product, database);
    return QStringLiteral("%1 - %2 - %3").arg(caption, product, database);
}

QString CVideoMeasureApp::BuildDatabaseTitleText(const QString &database, const QString &department,
                                                 const QString &user, const QString &role)
{
    // Walks back over trailing white space: \"Lab  \" has size 5, end stops at 3 and \"Lab\" is
    // used. A department of blanks only ends at 0 and gives an empty text; leading blanks are
    // kept.
    qsizetype end = department.size();
    while (end > 0 && department.at(end - 1).isSpace())
        --end;
    return QStringLiteral("%1/%2 - %3 (%4)").arg(database, department.left(end), user, role);
}

/*
 * Stands between the main frame and one open CFennixDatabase: it runs the dialogs, keeps the list
 * of open case windows and turns failed results into messages. Most calls first check for a
 * session, then pass the work to the database and show or return its CRetCode. Case windows are
 * created in OpenCase, found by case key, and taken off the list in caseWindowClosed. The frame
 * hears of closed and deleted cases, and of a lost connection, through the message hub. The
 * database is owned here and must outlive the case windows, which the destructor therefore deletes
 * first.
 */
#include "libs/casedb/DatabaseUI.h"

#include "libs/casedb/AdminDialogs.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseDialogs.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/casedb/Settings.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "libs/util/EventLogger.h"
#include "libs/util/Uuid.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QString kDatabaseUiClass = QStringLiteral("CDatabaseUI");

} // namespace

// Takes ownership of the database. The settings and the connection-lost handler both refer to it
// or to this object from here on, so the destructor has to undo both.
CDatabaseUI::CDatabaseUI(std::unique_ptr<CFennixDatabase> database, platform::WindowHandle frame, QWidget *parent)
    : m_database(std::move(database))
    , m_frame(frame)
    , m_parent(parent)
{
    if (m_database) {
        CSettings::Instance().Attach(m_database.get());
        // Posted: the call that found the server gone is still running on this session.
        m_database->SetConnectionLostHandler([this] {
            // m_frame is read when the loss happens, not when the handler is set, so a frame given
            // later through SetFrame receives the message.
            auto &hub = platform::MessageHub::instance();
            hub.post(m_frame, hub.registerMessage(QString::fromLatin1(platform::messages::mainFrame::DatabaseConnectionLost)));
        });
    }
}

// Leaves m_database null: IsLoggedOn is then false and GetCaseCaptionName falls back to "Case".
CDatabaseUI::CDatabaseUI() = default;

// The order matters: windows first, because they refer to this object; then the handler, so that
// closing cannot report a loss to the frame; then the settings, which must let go of the database
// before it is closed and destroyed.
CDatabaseUI::~CDatabaseUI()
{
    for (const QPointer<CCaseWnd> &window : std::as_const(m_caseWindows)) {
        if (window)
            delete window.data();
    }
    m_caseWindows.clear();
    if (m_database) {
        m_database->SetConnectionLostHandler({});
        CSettings::Instance().Detach(m_database.get());
        m_database->Close();
    }
}

// Does nothing for a success, so callers can pass any result without testing it. A cancel was the
// user's own choice, and a lost connection is announced once by the message the constructor's
// handler posts; showing it here too would repeat it for every call that fails afterwards.
void CDatabaseUI::ShowFailure(const CRetCode &result, const QString &heading)
{
    if (result || result.GetCode() == casedb::kCodeCancelled || result.GetCode() == casedb::kCodeConnectionLost)
        return;
    result.ShowMessage(heading, platform::Prompts::Icon::Warning);
}

bool CDatabaseUI::IsLoggedOn() const
{
    return m_database && m_database->IsUsable();
}

// Ends the session but keeps the database object, which is closed only in the destructor. Without
// a database there is nothing to end, and that counts as success. A refusal is logged and
// returned, not shown.
CRetCode CDatabaseUI::LogOff()
{
    if (!m_database)
        return CRetCode::Success();
    const CRetCode ended = m_database->Logoff();
    if (!ended)
        LOG_EVENT(LogFailure, QStringLiteral("The log-off was refused: %1").arg(ended.GetMessage()), kDatabaseUiClass);
    return ended;
}

bool CDatabaseUI::IsConnectionLost() const
{
    return m_database && m_database->IsConnectionLost();
}

// Without a database the answer is a failure with kCodeNotLoggedOn, so the caller always gets a
// result that explains why there is no connection.
CRetCode CDatabaseUI::GetConnectionLoss() const
{
    return m_database ? m_database->GetConnectionLoss()
                      : CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
}

CRetCode CDatabaseUI::GetDepartmentRole(CDepartmentRole &role) const
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    return m_database->GetCurrentDepartmentRole(role);
}

// Gives -1 without a session, the same value CDepartment uses for a department that has no folder
// project.
int CDatabaseUI::GetDepartmentFolder(int departmentId) const
{
    return hasSession() ? m_database->GetDepartmentFolder(departmentId) : -1;
}

QString CDatabaseUI::GetDatabaseName() const
{
    return m_database ? m_database->GetDatabaseName() : QString();
}

QString CDatabaseUI::GetCaseMenuName() const
{
    return GetCaseCaptionName();
}

QString CDatabaseUI::GetCaseCaptionName() const
{
    return m_database ? m_database->GetDatabaseEngine()->GetCaseExpression() : QStringLiteral("Case");
}

// Needs three things together: a session, the program's own m_administrationAllowed switch, and
// the right in the user's role. The dialogs below that change roles, departments, forms or
// settings ask this before they open.
bool CDatabaseUI::GrantsFullAdministration() const
{
    return hasSession() && m_administrationAllowed && m_database->HasRight(casedb::RightFullAdministration);
}

bool CDatabaseUI::GrantsUserAdministration() const
{
    // Either right is enough. A role with rights 0x20 passes here but not in
    // GrantsFullAdministration; one with 0x40 passes in both.
    return hasSession() && m_administrationAllowed
           && (m_database->HasRight(casedb::RightAdministerUsers) || m_database->HasRight(casedb::RightFullAdministration));
}

bool CDatabaseUI::AllowsDepartmentChange() const
{
    return hasSession() && m_database->CanChangeDepartment();
}

bool CDatabaseUI::ManagesPasswords() const
{
    return m_database && m_database->ManagesPasswords();
}

int CDatabaseUI::TestConnection()
{
    return m_database && m_database->TestConnection() ? 1 : 0;
}

// Later messages and dialogs use the new frame and parent; case windows already open keep the
// parent they were created with.
void CDatabaseUI::SetFrame(platform::WindowHandle frame, QWidget *parent)
{
    m_frame = frame;
    m_parent = parent;
}

void CDatabaseUI::SetAllCaseFieldsReadOnly(bool readOnly)
{
    m_allFieldsReadOnly = readOnly;
}

void CDatabaseUI::sendToFrame(const char *message, int wParam)
{
    auto &hub = platform::MessageHub::instance();
    hub.send(m_frame, hub.registerMessage(QString::fromLatin1(message)), wParam, 0);
}

// A field to focus is chosen by number or by name, never both: each setter clears the other. The
// choice is not used up, so it applies to every case opened afterwards. Passing -1 here leaves no
// field chosen.
void CDatabaseUI::SetCaseFieldNumber(int fieldId)
{
    m_focusFieldId = fieldId;
    m_focusFieldName.clear();
}

void CDatabaseUI::SetCaseFieldName(const QString &name)
{
    m_focusFieldName = name;
    m_focusFieldId = -1;
}

// ---- Open cases ---------------------------------------------------------------------------------

CCaseWnd *CDatabaseUI::GetCaseWindow(int caseKey) const
{
    // Entries are guarded pointers that turn null when a window is destroyed elsewhere, so each
    // one is tested before use.
    for (const QPointer<CCaseWnd> &window : m_caseWindows) {
        if (window && window->GetCaseKey() == caseKey)
            return window.data();
    }
    return nullptr;
}

// Includes cases opened with Show::Hidden, since the list does not depend on visibility. The
// result is a copy, which lets callers close cases while walking through it.
QList<int> CDatabaseUI::GetOpenCases() const
{
    QList<int> keys;
    for (const QPointer<CCaseWnd> &window : m_caseWindows) {
        if (window)
            keys << window->GetCaseKey();
    }
    return keys;
}

CRetCode CDatabaseUI::OpenCase(int caseKey, QWidget *parent, bool show)
{
    return OpenCase(caseKey, parent, show ? Show::Active : Show::Hidden);
}

// A case has at most one window: a second call only brings the existing one forward, without
// reading the case again or moving the focus to the chosen field. A case that cannot be read gets
// no window.
CRetCode CDatabaseUI::OpenCase(int caseKey, QWidget *parent, Show show)
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    if (CCaseWnd *open = GetCaseWindow(caseKey)) {
        if (show != Show::Hidden) {
            open->show();
            open->raise();
            // Show::KeepKeyboard stops short of this, so the window is raised while the keyboard
            // stays where it was.
            if (show == Show::Active)
                open->activateWindow();
        }
        return CRetCode::Success();
    }
    CCaseRecord record;
    const CRetCode read = m_database->GetCase(caseKey, record);
    if (!read)
        return read;
    auto *window = new CCaseWnd(*this, record, parent ? parent : m_parent.data());
    // Placed before it joins the list, so the window does not count itself among the open ones.
    placeCaseWindow(*window);
    m_caseWindows << window;
    // Has to be set before show(), which is when Qt looks at it.
    window->setAttribute(Qt::WA_ShowWithoutActivating, show == Show::KeepKeyboard);
    if (show != Show::Hidden)
        window->show();
    for (const CControl &field : std::as_const(record.caseFields)) {
        // A number of 0 or more decides alone; the name is compared only when no number is set,
        // ignoring case. With neither set no field matches and the focus stays as the window chose
        // it.
        const bool chosen = m_focusFieldId >= 0 ? field.GetFieldId() == m_focusFieldId
                                                : !m_focusFieldName.isEmpty()
                                                      && field.GetName().compare(m_focusFieldName, Qt::CaseInsensitive) == 0;
        if (chosen) {
            if (QWidget *editor = window->GetFieldEditors()->EditorOf(field.GetName()))
                editor->setFocus();
        }
    }
    return CRetCode::Success();
}

// Without an area, or with an empty one, the window is left where it would appear by itself.
void CDatabaseUI::placeCaseWindow(CCaseWnd &window) const
{
    const QRect area = m_caseWindowArea ? m_caseWindowArea() : QRect();
    if (area.isEmpty())
        return;
    // Centred over the area, each further open case a little lower and to the right so that none
    // hides another whole; never beyond the area's top left corner, nor its screen.
    constexpr int kCascade = 24;
    int open = 0;
    // Adds 1 for each window that exists and is visible; hidden ones take no step in the cascade.
    // With two visible, the new window is shifted by 48 pixels down and to the right.
    for (const QPointer<CCaseWnd> &other : m_caseWindows)
        open += other && other->isVisible();
    // Its size as it will show: its layout may need more than the size it was given.
    QRect placed(QPoint(), window.size().expandedTo(window.minimumSizeHint()));
    placed.moveCenter(area.center());
    placed.translate(open * kCascade, open * kCascade);
    // Null when the centre of the area lies on no screen; then only the area's top left corner
    // limits the position.
    if (const QScreen *screen = QGuiApplication::screenAt(area.center())) {
        const QRect room = screen->availableGeometry();
        placed.moveRight(std::min(placed.right(), room.right()));
        placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    }
    // Comes after the right and bottom limits so that the top left corner wins when the window is
    // too large. A window 1000 wide on a screen ending at 799 is first moved to left -200; an area
    // starting at 0 brings it back to 0, with the title bar in reach.
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    window.move(placed.topLeft());
}

// Takes the window off the list before telling the frame, so a frame that asks for the open cases
// in response no longer finds this one. The message goes out even when no entry matched.
void CDatabaseUI::caseWindowClosed(int caseKey)
{
    for (qsizetype i = 0; i < m_caseWindows.size(); ++i) {
        if (m_caseWindows[i] && m_caseWindows[i]->GetCaseKey() == caseKey) {
            m_caseWindows.removeAt(i);
            break;
        }
    }
    sendToFrame(platform::messages::mainFrame::CaseClosed, caseKey);
}

// Asks nothing and drops unsaved changes; call QueryClose first where the user should decide, as
// CloseAllCases does.
CRetCode CDatabaseUI::CloseCase(int caseKey)
{
    CCaseWnd *window = GetCaseWindow(caseKey);
    if (!window)
        return CRetCode::Failure(QStringLiteral("The case is not open."), casedb::kCodeNotFound);
    window->CloseDroppingChanges();
    return CRetCode::Success();
}

// Returns 0 and closes nothing when the user cancels or a save fails. Cases handled before that
// point have already been saved or reloaded.
int CDatabaseUI::CloseAllCases(const QString &text, int flag)
{
    if (!QueryClose(text, flag))
        return 0;
    // Walks a copied list of keys, because caseWindowClosed removes entries from m_caseWindows.
    for (int key : GetOpenCases())
        CloseCase(key);
    return 1;
}

int CDatabaseUI::GetPendingItemsCount() const
{
    int count = 0;
    for (const QPointer<CCaseWnd> &window : m_caseWindows)
        count += window && window->IsModified();
    return count;
}

// Settles unsaved changes window by window without closing any. Returns 1 when all may go and 0 at
// the first Cancel or failed save; the windows after that one are not asked about. The text and
// number passed in are not used.
int CDatabaseUI::QueryClose(const QString &, int)
{
    for (const QPointer<CCaseWnd> &window : std::as_const(m_caseWindows)) {
        if (!window || !window->IsModified())
            continue;
        const auto answer = platform::Prompts::current().messageBox(
            QStringLiteral("%1 has changes that are not saved. Save them?").arg(window->windowTitle().chopped(2)),
            platform::Prompts::Buttons::YesNoCancel, platform::Prompts::Icon::Question);
        if (answer == platform::Prompts::Button::Cancel)
            return 0;
        if (answer == platform::Prompts::Button::Yes) {
            const CRetCode saved = window->Save();
            if (!saved) {
                ShowFailure(saved, QStringLiteral("The case was not saved."));
                return 0;
            }
        } else {
            // Answering No reads the case again, so the window stays open on the stored values
            // should the caller not close it after all.
            window->Reload();
        }
    }
    return 1;
}

int CDatabaseUI::QueryLogOut()
{
    return QueryClose();
}

// Works only on a case that is already open. The image is selected first because OpenSelectedImage
// acts on the selection.
CRetCode CDatabaseUI::ShowImage(int caseKey, const QString &identity)
{
    CCaseWnd *window = GetCaseWindow(caseKey);
    if (!window)
        return CRetCode::Failure(QStringLiteral("The case is not open."), casedb::kCodeNotFound);
    window->SelectImage(identity);
    window->OpenSelectedImage();
    return CRetCode::Success();
}

// ---- Cases and projects -------------------------------------------------------------------------

int CDatabaseUI::CreateCase(QWidget *parent, const QString &externalKey, int flag, const QString &saveText, int projectKey,
                            int departmentId)
{
    // Returns -1 without a message here, unlike a refusal by the database, which is shown below.
    if (!hasSession() || !m_savingAllowed)
        return -1;
    CCaseRecord draft;
    draft.externalKey = externalKey;
    draft.projectId = projectKey;
    // A project given by key takes precedence: the department is then left at -1 instead of being
    // sent along with it.
    draft.departmentId = projectKey >= 0 ? -1 : departmentId;
    // Default values become form fields known only by name, with their values written as text: the
    // integer 5 as "5", true as "1", an invalid date as an empty text.
    for (const CControlDefaultValue &value : std::as_const(m_defaults)) {
        CControl field;
        field.SetName(value.GetFieldName());
        switch (value.GetType()) {
        case CControlDefaultValue::TypeInteger:
            field.SetValueText(QString::number(value.GetInteger()));
            break;
        case CControlDefaultValue::TypeDate:
            field.SetValueText(value.GetDateTime().isValid() ? value.GetDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) : QString());
            break;
        case CControlDefaultValue::TypeBoolean:
            field.SetValueText(value.GetBoolean() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        default:
            field.SetValueText(value.GetText());
            break;
        }
        draft.caseFields.append(field);
    }
    int key = -1;
    const CRetCode created = m_database->CreateCase(draft, key, saveText);
    if (!created) {
        ShowFailure(created, QStringLiteral("No case was created."));
        return -1;
    }
    // Any other flag creates the case without opening it. The case exists by now, so a failure to
    // open it is shown but the key is still returned.
    if (flag == 1 || flag == OpenKeepingKeyboard)
        ShowFailure(OpenCase(key, parent, flag == 1 ? Show::Active : Show::KeepKeyboard),
                    QStringLiteral("The new case could not be opened."));
    return key;
}

CRetCode CDatabaseUI::CreateProject(QWidget *parent, int departmentId, int flag, int &projectKey)
{
    // Set first, so the caller never reads an old key after a failure or a cancel.
    projectKey = -1;
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    CControlList fields;
    m_database->GetProjectFormFields(fields);
    // Only flag 1 lets the user fill in the form; otherwise the project is created with the fields
    // as the database delivered them.
    if (flag == 1) {
        CProjectDlg dialog(fields, parent ? parent : m_parent.data());
        if (platform::Prompts::current().runDialog(dialog, QStringLiteral("ProjectDlg")) != QDialog::Accepted)
            return CRetCode::Failure({}, casedb::kCodeCancelled);
        fields = dialog.GetFields();
    }
    const CRetCode created = m_database->CreateProject(departmentId, fields, projectKey);
    // The failure has been shown by the time it is returned, so callers should not show it again.
    ShowFailure(created, QStringLiteral("No project was created."));
    return created;
}

int CDatabaseUI::CheckCaseDeletion(int caseKey, int flag)
{
    if (!hasSession())
        return 0;
    const CRetCode allowed = m_database->CheckCaseDeletion(caseKey);
    // Flag 1 explains a refusal to the user; any other value makes this a silent test, for
    // instance to enable a command.
    if (!allowed && flag == 1)
        ShowFailure(allowed, QStringLiteral("The case cannot be deleted."));
    return allowed ? 1 : 0;
}

CRetCode CDatabaseUI::DeleteCase(int caseKey)
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    // The window goes first, so it cannot save into a case that no longer exists. Nothing is
    // asked; CheckCaseDeletion tells beforehand, without closing anything, whether the deletion is
    // allowed.
    if (CCaseWnd *window = GetCaseWindow(caseKey))
        window->CloseDroppingChanges();
    const CRetCode deleted = m_database->DeleteCase(caseKey);
    // The frame is told only of a deletion that happened. A failure is returned for the caller to
    // show.
    if (deleted)
        sendToFrame(platform::messages::mainFrame::CaseDeleted, caseKey);
    return deleted;
}

CRetCode CDatabaseUI::DeleteProject(int projectKey)
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    return m_database->DeleteProject(projectKey);
}

// ---- Searches -----------------------------------------------------------------------------------

QList<CUserSearch> &CDatabaseUI::GetUserSearches()
{
    // Read on first use and then kept. The returned reference is to the member itself, so its
    // contents change with the next ReloadUserSearches.
    if (!m_searchesRead)
        ReloadUserSearches();
    return m_searches;
}

void CDatabaseUI::ReloadUserSearches()
{
    m_searches.clear();
    // Set even when there is no session or the read brings nothing, so GetUserSearches does not
    // ask again; call this method to refresh the list.
    m_searchesRead = true;
    if (hasSession())
        m_database->GetUserSearches(m_searches);
}

// What happens depends on the number of hits: none gives a message, one opens its case at once,
// several go to a dialog where the user picks. The results stay filled for the caller in each
// case, and the return value speaks of the search alone, not of whether cases could be opened or
// the dialog was cancelled.
CRetCode CDatabaseUI::RunSearch(const CSearchCriteriaList &criteria, QList<CCaseRecord> &results, QWidget *parent,
                                const QString &name, int, int, int formId, int departmentId)
{
    results.clear();
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    // 200 applies when the setting is absent. Reaching the limit is no failure:
    // kCodeMoreHitsThanLimit is a success code, so the hits are still offered.
    const int limit = CSettings::Instance().GetSettingInt(QStringLiteral("MaxSearchResultsHits"), 200);
    const CRetCode found = m_database->SearchCases(criteria, {}, results, limit, formId, departmentId);
    if (!found) {
        ShowFailure(found, QStringLiteral("The search '%1' failed.").arg(name));
        return found;
    }
    if (results.isEmpty()) {
        platform::Prompts::current().messageBox(name.isEmpty() ? QStringLiteral("No case matched the search.")
                                                               : QStringLiteral("No case matched the search '%1'.").arg(name),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information);
        return found;
    }
    if (results.size() == 1) {
        ShowFailure(OpenCase(results.first().caseKey, parent), QStringLiteral("The case could not be opened."));
        return found;
    }
    CSearchResultDlg dialog(*this, results, name, parent ? parent : m_parent.data());
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("SearchResultDlg")) == QDialog::Accepted) {
        // Each chosen case is opened separately; one that fails is reported and the rest still
        // open.
        for (int key : dialog.GetChosenCases())
            ShowFailure(OpenCase(key, parent), QStringLiteral("The case could not be opened."));
    }
    return found;
}

// ---- Images -------------------------------------------------------------------------------------

int CDatabaseUI::GetImageKey(const QString &identity) const
{
    return hasSession() ? m_database->GetImageKey(identity) : 0;
}

CRetCode CDatabaseUI::LoadImage(int imageKey, CImageInfo &image) const
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    return m_database->LoadImage(imageKey, image);
}

CRetCode CDatabaseUI::SaveImageOverlay(int imageKey, const CImageInfo &image) const
{
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    return m_database->SaveImageOverlay(imageKey, image);
}

// Writes the key only when it returns true. Hidden cases count as open, so one visible and one
// hidden case make two and the answer is false.
bool CDatabaseUI::requireOneOpenCase(int *caseKey) const
{
    const QList<int> open = GetOpenCases();
    if (open.size() != 1)
        return false;
    *caseKey = open.first();
    return true;
}

CRetCode CDatabaseUI::SaveImage(const CImageInfo &image, int)
{
    int caseKey = -1;
    if (!hasSession())
        return CRetCode::Failure(QStringLiteral("Nobody is logged on to the database."), casedb::kCodeNotLoggedOn);
    if (!requireOneOpenCase(&caseKey)) {
        const CRetCode refused = CRetCode::Failure(QStringLiteral("Open exactly one %1 to save the image in.")
                                                       .arg(GetCaseMenuName().toLower()),
                                                   casedb::kCodeInvalid);
        ShowFailure(refused);
        return refused;
    }
    // Saved as a new image of the case, even when the image came from the database.
    CImageInfo copy = image;
    // The new id goes to a copy, so the caller's image keeps its own identity.
    copy.SetImageID(CreateUUID());
    int key = -1;
    const CRetCode stored = m_database->StoreImage(caseKey, copy, copy.GetTitle(), key);
    ShowFailure(stored, QStringLiteral("The image was not saved."));
    if (stored) {
        // The window shows its images from an earlier read, so it has to be told about the new
        // one.
        if (CCaseWnd *window = GetCaseWindow(caseKey))
            window->ReloadImages();
    }
    return stored;
}

// Unlike SaveImage, stores the image under the id it already has, and the measurements after it. A
// missing session or a wrong number of open cases is returned without a message; later failures
// are shown here.
CRetCode CDatabaseUI::SaveImageInCase(const CImageInfo &image, const QList<CMeasure *> &measures)
{
    int caseKey = -1;
    if (!hasSession() || !requireOneOpenCase(&caseKey))
        return CRetCode::Failure(QStringLiteral("Open exactly one case to save the image in."), casedb::kCodeInvalid);
    int key = -1;
    CRetCode stored = m_database->StoreImage(caseKey, image, image.GetTitle(), key);
    if (!stored) {
        ShowFailure(stored, QStringLiteral("The image was not saved in the case."));
    } else if (!measures.isEmpty()) {
        // The image is in the case by now: say so, and that its measurements are not.
        stored = m_database->StoreMeasurements(measures);
        ShowFailure(stored, QStringLiteral("The image was saved in the case, but its measurements were not."));
    }
    if (CCaseWnd *window = GetCaseWindow(caseKey))
        window->ReloadImages();
    return stored;
}

int CDatabaseUI::GetImageKeyOfOpenCase(int index) const
{
    int caseKey = -1;
    if (!hasSession() || !requireOneOpenCase(&caseKey))
        return 0;
    QList<CDatabaseImageInfo> images;
    // Returns 0 for every reason there is no such image: no session, not exactly one open case, a
    // failed read, or an index outside 0 to size - 1.
    if (!m_database->GetCaseImages(caseKey, images) || index < 0 || index >= images.size())
        return 0;
    return images[index].imageKey;
}

int CDatabaseUI::CheckExportPermission(const QStringList &identities, const QString &reason)
{
    if (!hasSession())
        return 1;
    const CRetCode allowed = m_database->CheckExportPermissionByIdentity(identities, reason);
    ShowFailure(allowed, QStringLiteral("The image may not leave the program."));
    return allowed ? 1 : 0;
}

// ---- Measurements -------------------------------------------------------------------------------

void CDatabaseUI::StoreMeasurement(CMeasure &measure)
{
    if (!hasSession())
        return;
    ShowFailure(m_database->StoreMeasurement(measure), QStringLiteral("The measurement was not stored in the database."));
}

void CDatabaseUI::RemoveMeasurement(const CMeasure &measure)
{
    if (!hasSession())
        return;
    const CRetCode removed = m_database->RemoveMeasurement(measure.GetUUID());
    // A measurement that never reached the database has nothing to remove.
    if (!removed && removed.GetCode() != casedb::kCodeNotFound)
        ShowFailure(removed, QStringLiteral("The measurement was not removed from the database."));
}

// Deletes by the record's database key, whereas RemoveMeasurement goes by the measurement's UUID
// and keeps quiet about one that was not found.
int CDatabaseUI::DeleteMeasurementRecord(int databaseKey)
{
    if (!hasSession())
        return 0;
    const CRetCode deleted = m_database->DeleteMeasurement(databaseKey);
    ShowFailure(deleted, QStringLiteral("The measurement was not deleted from the database."));
    return deleted ? 1 : 0;
}

int CDatabaseUI::UpdateMeasurement(const CMeasure &measure)
{
    if (!hasSession())
        return 0;
    const CRetCode updated = m_database->UpdateMeasurement(measure);
    // A measurement the database does not hold is no error worth a message, but the return value
    // is still 0.
    if (!updated && updated.GetCode() != casedb::kCodeNotFound)
        ShowFailure(updated, QStringLiteral("The measurement was not changed in the database."));
    return updated ? 1 : 0;
}

void CDatabaseUI::DeleteFieldResults(const QString &routine, int field)
{
    if (!hasSession())
        return;
    ShowFailure(m_database->DeleteFieldResults(routine, field), QStringLiteral("The field's results were not removed from the database."));
}

// ---- Dialogs ------------------------------------------------------------------------------------

int CDatabaseUI::ChangePasswordDialog(QWidget *parent)
{
    if (!hasSession())
        return 0;
    // The dialog changes the password itself before it accepts, so an accepted dialog means the
    // change is done.
    CChangePasswordDlg dialog(*m_database, parent ? parent : m_parent.data());
    return platform::Prompts::current().runDialog(dialog, QStringLiteral("ChangePasswordDlg")) == QDialog::Accepted ? 1 : 0;
}

int CDatabaseUI::DatabaseSettingsDialog(QWidget *parent)
{
    if (!GrantsFullAdministration())
        return 0;
    CDatabaseSettingsDlg dialog(*m_database, parent ? parent : m_parent.data());
    // Both are needed for 1: OK pressed and something really changed. Callers can use it to decide
    // whether to refresh what depends on the settings.
    return platform::Prompts::current().runDialog(dialog, QStringLiteral("DatabaseSettingsDlg")) == QDialog::Accepted
               && dialog.IsChanged()
               ? 1
               : 0;
}

int CDatabaseUI::ChangeDepartmentDialog(QWidget *parent)
{
    if (!AllowsDepartmentChange())
        return 0;
    CChangeDepartmentDlg dialog(*m_database, parent ? parent : m_parent.data());
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("ChangeDepartmentDlg")) != QDialog::Accepted)
        return 0;
    // The dialog only picks a department; the switch happens here, and the database may still
    // refuse it.
    const CRetCode changed = m_database->ChangeDepartment(dialog.GetDepartmentId());
    ShowFailure(changed, QStringLiteral("The department was not changed."));
    return changed ? 1 : 0;
}

int CDatabaseUI::ImageSearchDialog(QWidget *parent, const QString &externalKey, int, int departmentId)
{
    if (!hasSession())
        return 0;
    CImageSearchDlg dialog(*this, externalKey, departmentId, parent ? parent : m_parent.data());
    return platform::Prompts::current().runDialog(dialog, QStringLiteral("ImageSearchDlg")) == QDialog::Accepted ? 1 : 0;
}

int CDatabaseUI::AdministerUsers(QWidget *parent)
{
    if (!GrantsUserAdministration())
        return 0;
    CUsersDlg dialog(*m_database, parent ? parent : m_parent.data());
    // How the dialog was closed does not matter here or in the other administration dialogs;
    // IsChanged alone tells whether something was altered.
    platform::Prompts::current().runDialog(dialog, QStringLiteral("UsersDlg"));
    return dialog.IsChanged() ? 1 : 0;
}

int CDatabaseUI::AdministerRoles(QWidget *parent)
{
    if (!GrantsFullAdministration())
        return 0;
    CRolesDlg dialog(*m_database, parent ? parent : m_parent.data());
    platform::Prompts::current().runDialog(dialog, QStringLiteral("RolesDlg"));
    return dialog.IsChanged() ? 1 : 0;
}

int CDatabaseUI::AdministerDepartments(QWidget *parent)
{
    if (!GrantsFullAdministration())
        return 0;
    CDepartmentsDlg dialog(*m_database, parent ? parent : m_parent.data());
    platform::Prompts::current().runDialog(dialog, QStringLiteral("DepartmentsDlg"));
    return dialog.IsChanged() ? 1 : 0;
}

int CDatabaseUI::AdministerFormDesign(QWidget *parent)
{
    if (!GrantsFullAdministration())
        return 0;
    // The same dialog serves DesignProjectForm, which passes true here; both run under the same
    // prompt name.
    CFormDesignDlg dialog(*m_database, false, parent ? parent : m_parent.data());
    platform::Prompts::current().runDialog(dialog, QStringLiteral("FormDesignDlg"));
    return dialog.IsChanged() ? 1 : 0;
}

// Shows an explanation and returns 0, the value the other dialogs use for "nothing changed". It
// needs neither a session nor a right.
int CDatabaseUI::DesignReportTemplate(int, QWidget *)
{
    platform::Prompts::current().messageBox(
        QStringLiteral("Report templates are documents of a word processor, which this program does not drive: "
                       "no report template can be designed here."),
        platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information);
    return 0;
}

int CDatabaseUI::DesignProjectForm(QWidget *parent)
{
    if (!GrantsFullAdministration())
        return 0;
    CFormDesignDlg dialog(*m_database, true, parent ? parent : m_parent.data());
    platform::Prompts::current().runDialog(dialog, QStringLiteral("FormDesignDlg"));
    return dialog.IsChanged() ? 1 : 0;
}

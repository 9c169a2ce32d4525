// The image frame and the case database: the database it holds, the defaults of new cases, the
// case search after a log-on from the start arguments, database images in the view and in the
// comparison window, the export permission, and the image frame's database commands.
#include "app/frame/VideoMeasureFrameWnd.h"
#include "resources/CommandIds.h"

#include "app/start/measapp.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/measures/Measure.h"
#include "measure/Measdoc.h"
#include "measure/MeasureDocView.h"
#include "platform/CommandMap.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"

#include <QDate>

namespace {

const QString kDatabaseProfileSection = QStringLiteral("Database");

} // namespace

void CVideoMeasureFrameWnd::SetDatabase(std::unique_ptr<CDatabaseUI> database)
{
    // The assignment below deletes the database held, so DatabaseChanging has to run first, while
    // the old object still exists. With no database held there is nothing to let go of and the
    // call is skipped.
    if (m_pDatabase && m_pDatabase != database)
        DatabaseChanging();
    m_pDatabase = std::move(database);
    // Case windows open over the image, where the operator works, not over the menus and panes.
    if (m_pDatabase)
        m_pDatabase->SetCaseWindowArea([this] {
            // The view is looked up at each call, so the rectangle follows a view that was moved,
            // resized or replaced. It is in screen coordinates, and empty when no view is visible.
            const QWidget *view = GetActiveView();
            return view && view->isVisible() ? QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) : QRect();
        });
}

// The result tells two refusals apart: NoDatabaseObject without a database, 0xE0040207 when there
// is one but nobody is logged on. In both cases the number is dropped, not kept for a later
// log-on.
quint32 CVideoMeasureFrameWnd::SetCaseFieldNumber(int number)
{
    if (!m_pDatabase)
        return NoDatabaseObject;
    if (!m_pDatabase->IsLoggedOn())
        return 0xE0040207;
    m_pDatabase->SetCaseFieldNumber(number);
    return 1;
}

quint32 CVideoMeasureFrameWnd::SetCaseFieldName(const QString &name)
{
    if (!m_pDatabase)
        return NoDatabaseObject;
    if (!m_pDatabase->IsLoggedOn())
        return 0xE0040207;
    m_pDatabase->SetCaseFieldName(name);
    return 1;
}

void CVideoMeasureFrameWnd::PushCaseFieldDefaults()
{
    if (!m_pDatabase)
        return;
    // This is a reference to the database's own list, so clearing and appending change it in
    // place. What it held before is lost, even when this frame has no defaults to put in.
    QList<CControlDefaultValue> &defaults = m_pDatabase->GetCaseFieldDefaults();
    defaults.clear();
    for (const CControlDefaultValue &value : std::as_const(m_caseFieldDefaults))
        defaults.append(value);
}

// A search name from the start arguments takes precedence: the method then ends after the saved
// searches, even if none has that name, and the external key, field defaults and department play
// no part. Otherwise the criteria are collected from the key and the defaults marked for
// searching.
void CVideoMeasureFrameWnd::RunStartupCaseSearch(int flag)
{
    CVideoMeasureApp *app = CVideoMeasureApp::videoInstance();
    if (!m_pDatabase || !m_pDatabase->IsLoggedOn() || !app)
        return;
    const CStartParameters &start = app->GetStartParameters();
    QList<CCaseRecord> found;
    if (!start.searchName.isEmpty()) {
        for (const CUserSearch &search : m_pDatabase->GetUserSearches()) {
            // The loop goes on after a match, so saved searches whose names differ only in case
            // are each run.
            if (search.name.compare(start.searchName, Qt::CaseInsensitive) == 0)
                m_pDatabase->RunSearch(search.criteria, found, this, search.name, 0, 1, -1, -1);
        }
        return;
    }
    CSearchCriteriaList criteria;
    if (start.externalKeyInSearch && !start.externalKey.isEmpty())
        criteria << CSearchCriteria(QStringLiteral("ExternalKey"), start.externalKey, CriteriaTextWhole);
    // Reads the frame's own map, not the database's list, so the result does not depend on
    // PushCaseFieldDefaults having run.
    for (const CControlDefaultValue &value : std::as_const(m_caseFieldDefaults)) {
        if (!value.IsUsedInSearch())
            continue;
        // The type decides how a value is compared: the integer 42 becomes the text "42" and must
        // be equal, while a text may match as a part. A date loses its time of day, and an invalid
        // one adds no criterion. Other types are passed over.
        switch (value.GetType()) {
        case CControlDefaultValue::TypeInteger:
            criteria << CSearchCriteria(value.GetFieldName(), QString::asprintf("%lli", value.GetInteger()), CriteriaEqual);
            break;
        case CControlDefaultValue::TypeText:
            criteria << CSearchCriteria(value.GetFieldName(), value.GetText(), CriteriaTextPart);
            break;
        case CControlDefaultValue::TypeDate:
            if (value.GetDateTime().isValid())
                criteria << CSearchCriteria(value.GetFieldName(), value.GetDateTime().date().toString(QStringLiteral("yyyy-MM-dd")),
                                            CriteriaEqual);
            break;
        default:
            break;
        }
    }
    // Stays -1 when flag is not 0, when no department was given or when no name matches. Unlike
    // the search name above, the department's name must match in case too.
    int departmentId = -1;
    if (flag == 0 && !start.department.isEmpty()) {
        QList<CDepartment> departments;
        m_pDatabase->GetDatabase()->GetDepartments(departments);
        for (const CDepartment &department : std::as_const(departments)) {
            if (department.name == start.department)
                departmentId = department.id;
        }
    }
    // A department alone starts no search; at least one criterion is needed.
    if (!criteria.isEmpty())
        m_pDatabase->RunSearch(criteria, found, this, QString(), 0, 0, -1, departmentId);
}

int CVideoMeasureFrameWnd::CreateCaseInProject(int)
{
    return -1;
}

int CVideoMeasureFrameWnd::CreateProjectInDepartment(int, int)
{
    return -1;
}

void CVideoMeasureFrameWnd::RefreshDepartments()
{
}

// Called after the project form was designed and after a user, role or department dialog that
// returned true. A frame with views to refresh overrides it.
void CVideoMeasureFrameWnd::RefreshDatabaseViews()
{
}

void CVideoMeasureFrameWnd::DesignProjectForm()
{
    // DesignProjectForm's result is not consulted here, so the views are refreshed whatever came
    // of it, unlike in the user, role and department methods below.
    if (m_pDatabase && m_pDatabase->IsLoggedOn()) {
        m_pDatabase->DesignProjectForm(this);
        RefreshDatabaseViews();
    }
}

void CVideoMeasureFrameWnd::AdministerFormDesign()
{
    if (m_pDatabase && m_pDatabase->IsLoggedOn())
        m_pDatabase->AdministerFormDesign(this);
}

void CVideoMeasureFrameWnd::AdministerUsers()
{
    // The order of the conditions matters: the dialog opens only with a logged-on database, and
    // the refresh follows only when the dialog returns true.
    if (m_pDatabase && m_pDatabase->IsLoggedOn() && m_pDatabase->AdministerUsers(this))
        RefreshDatabaseViews();
}

void CVideoMeasureFrameWnd::AdministerRoles()
{
    if (m_pDatabase && m_pDatabase->IsLoggedOn() && m_pDatabase->AdministerRoles(this))
        RefreshDatabaseViews();
}

void CVideoMeasureFrameWnd::AdministerDepartments()
{
    if (m_pDatabase && m_pDatabase->IsLoggedOn() && m_pDatabase->AdministerDepartments(this))
        RefreshDatabaseViews();
}

void CVideoMeasureFrameWnd::CloseDatabaseWithFrame()
{
    // A second call must not get further: the database is gone by then, and m_databaseForNextStart
    // would overwrite the name that the first call stored.
    if (m_databaseClosedWithFrame)
        return;
    m_databaseClosedWithFrame = true;
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(kDatabaseProfileSection, QStringLiteral("DataSource"), QString());
    // The name has to be read before the reset below. If the log-off came earlier, the name handed
    // to KeepDatabaseForNextStart is used instead, and if that is empty too, the stored default is
    // emptied.
    const QString next = m_pDatabase && m_pDatabase->IsLoggedOn() ? m_pDatabase->GetDatabaseName() : m_databaseForNextStart;
    profile.writeString(kDatabaseProfileSection, QStringLiteral("DefaultDatabase"), next);
    // The reset does not pass through SetDatabase, so the windows must be told here to let go.
    if (m_pDatabase)
        DatabaseChanging();
    m_pDatabase.reset();
}

void CVideoMeasureFrameWnd::SetupDatabaseCommands(platform::CommandMap &map)
{
    // The handlers and updates capture this, so the map must not be used once the frame is gone.
    // The updates only set the enabled state; handlers that use m_pDatabase directly test it
    // again.
    const auto loggedOn = [this](platform::CommandUpdate &update) { update.enabled = m_pDatabase && m_pDatabase->IsLoggedOn(); };
    const auto administration = [this](platform::CommandUpdate &update) {
        update.enabled = m_pDatabase && m_pDatabase->GrantsFullAdministration();
    };
    map.addCommand(ID_NEW_CASE, [this] {
        if (m_pDatabase)
            CreateCaseInProject(-1);
    });
    map.addUpdate(ID_NEW_CASE, loggedOn);
    for (int command : {ID_CREATE_PROJECT, ID_NEW_PROJECT}) {
        map.addCommand(command, [this] {
            if (m_pDatabase)
                CreateProjectInDepartment(-1, 1);
        });
        map.addUpdate(command, loggedOn);
    }
    map.addCommand(ID_SEARCH_IMAGES, [this] {
        if (!m_pDatabase)
            return;
        const CVideoMeasureApp *app = CVideoMeasureApp::videoInstance();
        m_pDatabase->ImageSearchDialog(this, app ? app->GetStartParameters().externalKey : QString(), 0, -1);
    });
    map.addUpdate(ID_SEARCH_IMAGES, loggedOn);
    map.addCommand(ID_CHANGE_DEPARTMENT, [this] {
        // The departments are read again only when the dialog returns true.
        if (m_pDatabase && m_pDatabase->ChangeDepartmentDialog(this))
            RefreshDepartments();
    });
    map.addUpdate(ID_CHANGE_DEPARTMENT, [this](platform::CommandUpdate &update) {
        update.enabled = m_pDatabase && m_pDatabase->IsLoggedOn() && m_pDatabase->AllowsDepartmentChange();
    });
    map.addCommand(ID_CREATE_REPORT_TEMPLATE, [this] {
        if (m_pDatabase)
            m_pDatabase->DesignReportTemplate(-1, this);
    });
    // Needs a database object but no log-on, unlike the other database commands here.
    map.addUpdate(ID_CREATE_REPORT_TEMPLATE,
                  [this](platform::CommandUpdate &update) { update.enabled = m_pDatabase != nullptr; });
    // The administration dialogs: besides being logged on, the user's role must allow them (the
    // library refuses them otherwise, whatever road the command took).
    map.addCommand(ID_ADMINISTRATE_PROJECT_FORM, [this] { DesignProjectForm(); });
    map.addUpdate(ID_ADMINISTRATE_PROJECT_FORM, administration);
    map.addCommand(ID_ADMINISTRATE_FORMS, [this] { AdministerFormDesign(); });
    map.addUpdate(ID_ADMINISTRATE_FORMS, administration);
    map.addCommand(ID_ADMINISTRATE_USERS, [this] { AdministerUsers(); });
    map.addUpdate(ID_ADMINISTRATE_USERS, [this](platform::CommandUpdate &update) {
        update.enabled = m_pDatabase && m_pDatabase->GrantsUserAdministration();
    });
    map.addCommand(ID_ADMINISTRATE_ROLES, [this] { AdministerRoles(); });
    map.addUpdate(ID_ADMINISTRATE_ROLES, administration);
    map.addCommand(ID_ADMINISTRATE_DEPARTMENTS, [this] { AdministerDepartments(); });
    map.addUpdate(ID_ADMINISTRATE_DEPARTMENTS, administration);
}

int CVideoMeasureFrameWnd::CheckExportPermission(const QStringList &imageIds, const QString &reason)
{
    // Without a log-on the answer is 1 as well; only a logged-on database is asked.
    if (!m_pDatabase || !m_pDatabase->IsLoggedOn())
        return 1;
    return m_pDatabase->CheckExportPermission(imageIds, reason);
}

void CVideoMeasureFrameWnd::OpenDatabaseImage(int imageKey)
{
    if (!m_pDatabase || !m_pDatabase->IsLoggedOn())
        return;
    platform::WaitCursor wait;
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    // Points at the view's own image, which is overwritten further down. A missing document, view
    // or image ends the method before anything has changed.
    CImageInfo *working = view ? view->GetImage() : nullptr;
    if (!working)
        return;
    // The image is read (with the user's rights checked) before the document lets go of anything,
    // so an image the user may not open leaves the view and the measurements as they were.
    CFennixDatabase *database = m_pDatabase->GetDatabase();
    CImageSecurityInfo security;
    if (!database->GetImageSecurityInfo(imageKey, security))
        return;
    CImageInfo loaded;
    if (!database->LoadImage(imageKey, loaded))
        return;
    // From here on the old state is given up. The measurements go before the image is replaced, so
    // none made on the old image is left lying over the new one.
    document->EndCurrentMeasure();
    document->RemoveMeasures(false);
    view->Freeze(1, 0);
    *working = std::move(loaded);
    view->MarkImageKept();
    // The bitplanes must have the size of the new image. It is taken from working, because loaded
    // has been moved from.
    if (CBitplaneBuffer *bitplanes = view->GetBitplaneBuffer())
        bitplanes->Resize(working->GetWidth(), working->GetHeight());
    view->UpdateDisplay();
    // The vector owns the measurements and frees them when the method returns, so the document
    // gets copies. Those it already finds by UUID are not added twice, and if reading them fails
    // the image is still shown.
    std::vector<std::unique_ptr<CMeasure>> measures;
    if (database->LoadImageMeasurements(working->GetImageID(), measures)) {
        for (const auto &measure : measures) {
            if (!document->FindMeasureByUUID(measure.get()))
                document->AddMeasureCopy(measure.get());
        }
    }
    view->RedrawNow();
    if (CVideoMeasureApp *app = CVideoMeasureApp::videoInstance())
        app->OnIdle(0);
}

// Returns 1 on every path, so the result does not tell whether an image was added.
int CVideoMeasureFrameWnd::CompareCaseImages(int caseKey)
{
    if (!m_pDatabase || !m_pDatabase->IsLoggedOn())
        return 1;
    QList<CDatabaseImageInfo> images;
    if (!m_pDatabase->GetDatabase()->GetCaseImages(caseKey, images))
        return 1;
    // The pane appears once the list has been read, even if the list is empty.
    ShowComparisonPane();
    for (const CDatabaseImageInfo &info : std::as_const(images)) {
        CImageInfo image;
        // An image that fails to load is skipped and the loop goes on, so the comparison may show
        // fewer images than the case lists.
        if (m_pDatabase->LoadImage(info.imageKey, image))
            GetComparisonWindow()->AddImageToEnd(image);
    }
    return 1;
}

void CVideoMeasureFrameWnd::ShowComparisonPane()
{
}

/*
 * Runs a pane that turns a grid of criteria into a case search and shows the hits as a tree or a
 * list. SetDatabase loads departments and forms at log-on and rebuilds the grid; choosing a
 * department refills the forms, and choosing a form rebuilds the case fields. An edit reaches
 * OnGridNotify, which updates the dependent rows and posts the search command;
 * OnApplySearchCriteria then collects the criteria and SearchCases fills both views. CreatePane
 * has to run before the pane can show or search anything. The open categories and the chosen view
 * are kept in the profile.
 */
#include "cases/SearchCaseXTPFrameWnd.h"

#include "cases/CaseListListCtrl.h"
#include "cases/CaseListTreeCtrl.h"
#include "cases/PropertyGrid.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/Settings.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

namespace {

const QString kSearchSection = QStringLiteral("SearchCase");

// Caption colours as the kit's 0x00BBGGRR values give them.
QColor fromBgr(quint32 value)
{
    // The lowest byte is red, so 0xDCF8FF gives red 255, green 248 and blue 220.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

const QColor kGreenBack = fromBgr(0xF0FFF0);
const QColor kGreenText = fromBgr(0x006400);
const QColor kPlainBack = fromBgr(0xDCF8FF);
const QColor kPlainText = fromBgr(0x2B5A8B);

QString projectCaption()
{
    return platform::loadString(IDS_PROJECT);
}

QString advancedCaption()
{
    return platform::loadString(IDS_ADVANCED);
}

void addYesNoChoices(CPropertyGridItemEnumEx *item)
{
    // The blank choice comes first and is selected below. Its empty text makes BuildSearchCriteria
    // skip the item, which sets a question not asked apart from No, whose data is 0.
    item->AddChoice(QString(), -1);
    item->AddChoice(platform::loadString(IDS_YES), 1);
    item->AddChoice(platform::loadString(IDS_NO), 0);
    item->SetCurrentChoice(0);
}

} // namespace

// ---- Max-hits dialog --------------------------------------------------------------------------------

CMaxHitsDlg::CMaxHitsDlg(int hitLimit, QWidget *parent)
    : QDialog(parent)
    , m_hitLimit(hitLimit)
{
    setObjectName(QStringLiteral("MaxHitsDlg"));
    setWindowTitle(QStringLiteral("Max search hits"));
    auto *layout = new QVBoxLayout(this);
    m_text = new QLabel(QStringLiteral("There are more than %1 hits that matches the search query. Only the %1 latest are listed.")
                            .arg(hitLimit),
                        this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Show no of hits:"), this));
    m_edit = new QLineEdit(QString::number(hitLimit), this);
    m_edit->setObjectName(QStringLiteral("hits"));
    // The validator admits up to ten digits, so an empty field and 9999999999 both get as far as
    // accept(), which does the range check.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_edit));
    row->addWidget(m_edit);
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CMaxHitsDlg::GetText() const
{
    return m_text->text();
}

void CMaxHitsDlg::accept()
{
    bool ok = false;
    const qlonglong number = m_edit->text().trimmed().toLongLong(&ok);
    // A search lists at least one case, and no more than a signed 32-bit count.
    if (!ok || number < 1 || number > INT_MAX) {
        platform::Prompts::current().messageBox(QStringLiteral("Please enter a whole number from 1 to %1.").arg(INT_MAX),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // The limit changes only after the check, so a dialog closed in another way still holds the
    // limit it was opened with.
    m_hitLimit = int(number);
    QDialog::accept();
}

// ---- The pane ---------------------------------------------------------------------------------------

CSearchCaseXTPFrameWnd::CSearchCaseXTPFrameWnd() = default;

CSearchCaseXTPFrameWnd::~CSearchCaseXTPFrameWnd()
{
    // The child widgets are destroyed after this body, in the base class destructor, so the grid
    // can still be asked which categories are open.
    saveViewState();
}

void CSearchCaseXTPFrameWnd::saveViewState()
{
    // After log-off the state has been saved already and the categories are hidden, so nothing is
    // written without a session. m_database is tested for null here and not used further.
    if (!m_database || !m_grid)
        return;
    auto &profile = platform::ProfileStore::instance();
    profile.writeInt(kSearchSection, QStringLiteral("ListMode"), IsListView() ? 1 : 0);
    const auto expanded = [](QTreeWidgetItem *category) { return category && category->isExpanded() ? 1 : 0; };
    profile.writeInt(kSearchSection, QStringLiteral("IsProjectPropertiesExpanded"), expanded(m_grid->FindCategory(projectCaption())));
    // Found by id, because SetDatabase replaces this category's caption with the database's own
    // word for a case. The other two keep the captions they were created with.
    profile.writeInt(kSearchSection, QStringLiteral("IsCasePropertiesExpanded"), expanded(m_grid->FindCategoryById(IdCaseCategory)));
    profile.writeInt(kSearchSection, QStringLiteral("IsAdvancedPropertiesExpanded"), expanded(m_grid->FindCategory(advancedCaption())));
}

bool CSearchCaseXTPFrameWnd::CreatePane(QWidget *parent, int id)
{
    if (m_grid)
        return false;
    setParent(parent);
    setObjectName(QString::number(id));
    setFocusPolicy(Qt::StrongFocus);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("searchCaseToolBar"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The command's string holds two parts split by a newline: the first becomes the status tip
    // and the second the button text. The two view buttons are checkable so that they can show
    // which view is current.
    const auto addButton = [this](int command) {
        const QString text = platform::loadString(command);
        QAction *action = m_toolBar->addAction(text.section(QLatin1Char('\n'), 1, 1));
        action->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { postCommand(command); });
        if (command == ID_CASE_TREE_VIEW || command == ID_CASE_LIST_VIEW)
            action->setCheckable(true);
        return action;
    };
    addButton(ID_CASE_APPLY_SEARCH);
    addButton(ID_CASE_CLEAR_SEARCH);
    m_toolBar->addSeparator();
    addButton(ID_CASE_TREE_VIEW);
    addButton(ID_CASE_LIST_VIEW);

    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("10571"));
    // The order of these calls is the order of the categories on screen. The project and advanced
    // categories are later found by caption, so creating and finding them must use the same
    // string.
    m_grid->AddCategory(projectCaption());
    m_grid->AddCategory(platform::loadString(IDS_CASE), IdCaseCategory);
    m_grid->AddCategory(advancedCaption());
    m_grid->SetEditorEventFilter(this);
    connect(m_grid, &CPropertyGrid::itemValueChanged, this, &CSearchCaseXTPFrameWnd::OnGridNotify);

    m_tree = new CCaseListTreeCtrl(this);
    m_tree->setObjectName(QStringLiteral("11534"));
    m_list = new CCaseListListCtrl(this);
    m_list->setObjectName(QStringLiteral("11535"));
    // An event filter sees only the events of the object it is installed on, so both the widgets
    // and their viewports get it.
    for (QWidget *part : {static_cast<QWidget *>(m_grid), m_grid->viewport(), static_cast<QWidget *>(m_tree),
                          m_tree->viewport(), static_cast<QWidget *>(m_list), m_list->viewport()})
        part->installEventFilter(this);

    const bool listMode = platform::ProfileStore::instance().readInt(kSearchSection, QStringLiteral("ListMode"), 1) == 1;
    m_list->setVisible(listMode);
    m_tree->setVisible(!listMode);
    m_currentView = listMode ? static_cast<QWidget *>(m_list) : static_cast<QWidget *>(m_tree);
    // Until somebody logs on there is nothing to search by.
    for (CPropertyGridCategory *category : m_grid->GetCategories())
        category->setHidden(true);
    layoutParts();
    m_grid->setFocus();
    return true;
}

void CSearchCaseXTPFrameWnd::SetMainWindow(platform::WindowHandle window)
{
    m_mainWindow = window;
    if (m_tree)
        m_tree->SetMainWindow(window);
    if (m_list)
        m_list->SetMainWindow(window);
}

// Commands are put off rather than run at once, because the caller may still be inside an editor's
// event, as when OnGridNotify follows a finished edit. With a main window set the command goes
// there, and otherwise to onCommand through a zero timer.
void CSearchCaseXTPFrameWnd::postCommand(int id)
{
    if (!m_mainWindow.isNull()) {
        casepanes::PostCommand(m_mainWindow, id);
        return;
    }
    // Without a main window the pane runs its own commands, after the current event.
    QPointer<CSearchCaseXTPFrameWnd> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            self->onCommand(id);
    });
}

void CSearchCaseXTPFrameWnd::layoutParts()
{
    if (!m_grid)
        return;
    const int cx = width();
    const int cy = height();
    const int h = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, cx, h);
    // The grid and the result views share the height below the tool bar: with cy 630 and a bar of
    // 30, half is 300, the grid starts at 30 and the views at 330. qMax gives 0 instead of a
    // negative height when the pane is lower than the bar.
    const int half = qMax(0, (cy - h) / 2);
    m_grid->setGeometry(0, h, cx, half);
    // Tree and list take the same rectangle, so switching views needs no new layout.
    m_tree->setGeometry(0, h + half, cx, half);
    m_list->setGeometry(0, h + half, cx, half);
}

void CSearchCaseXTPFrameWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

bool CSearchCaseXTPFrameWnd::eventFilter(QObject *watched, QEvent *event)
{
    // F5 searches wherever the focus is in the pane, before the window's own F5.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            // Accepting ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead
            // of triggering a shortcut. The search is posted on the KeyPress alone, so the two
            // events of one key do not start two searches, and returning true keeps the key from
            // the watched widget.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                postCommand(ID_CASE_APPLY_SEARCH);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Covers F5 while the pane itself has the focus, since the event filter is installed on its parts
// and not on the pane.
void CSearchCaseXTPFrameWnd::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        postCommand(ID_CASE_APPLY_SEARCH);
        return;
    }
    QWidget::keyPressEvent(event);
}

CFennixDatabase *CSearchCaseXTPFrameWnd::innerDatabase() const
{
    return m_database ? m_database->GetDatabase() : nullptr;
}

// ---- Log-on and log-off -----------------------------------------------------------------------------

int CSearchCaseXTPFrameWnd::SetDatabase(CDatabaseUI *database)
{
    if (!database || !database->GetDatabase() || !database->IsLoggedOn()) {
        // The view and the open categories are kept for the next session.
        saveViewState();
        // Has to follow saveViewState, which writes nothing once m_database is null.
        m_database = nullptr;
        if (m_grid) {
            for (CPropertyGridCategory *category : m_grid->GetCategories())
                category->setHidden(true);
        }
        if (m_tree)
            m_tree->SetDatabase(nullptr);
        if (m_list)
            m_list->SetDatabase(nullptr);
        return 1;
    }
    m_database = database;
    CFennixDatabase *inner = database->GetDatabase();
    if (m_grid) {
        if (CPropertyGridCategory *cases = m_grid->FindCategoryById(IdCaseCategory))
            cases->SetCaption(inner->GetDatabaseEngine()->GetCaseExpression());
    }
    m_roles.clear();
    m_formDepartments.clear();
    m_forms.clear();
    inner->GetDepartmentRoles(m_roles);
    inner->GetFormDepartments(m_formDepartments, -1, -1);
    inner->GetForms(m_forms);
    // An entry with id -1 stands for all departments. It is prepended after loading, so it sits at
    // index 0, where BuildProjectCategory falls back when the remembered department is gone.
    CDepartmentRole all;
    all.departmentId = -1;
    all.departmentName = platform::loadString(IDS_ALL_DEPARTMENTS);
    m_roles.prepend(all);
    // Forms follow the same scheme: FillFormChoices offers id -1 for any department, and
    // BuildCaseCategory reads it as the fields of all allowed forms together.
    CFormProperties allForms;
    allForms.id = -1;
    allForms.name = QStringLiteral("- %1 -").arg(platform::loadString(IDS_ALL_FORMS));
    m_forms.prepend(allForms);
    // Runs last, because the grid's choices are read from m_roles, m_forms and m_formDepartments.
    RebuildGrid();
    return 1;
}

// ---- The grid ---------------------------------------------------------------------------------------

void CSearchCaseXTPFrameWnd::RebuildGrid()
{
    if (!m_grid)
        return;
    m_grid->setUpdatesEnabled(false);
    for (CPropertyGridCategory *category : m_grid->GetCategories()) {
        // Deleting the items also drops what the operator entered. The categories themselves stay,
        // hidden, and the Build methods show them again when they have rows.
        qDeleteAll(category->takeChildren());
        category->setHidden(true);
    }
    BuildCategories();
    m_grid->setUpdatesEnabled(true);
}

// The advanced category comes first because it creates the form item. BuildProjectCategory selects
// a department, which through OnDepartmentChanged and FillFormChoices looks that item up by
// IdForm. In the reverse order FillFormChoices would return early, leaving the form list empty and
// the case category without fields.
void CSearchCaseXTPFrameWnd::BuildCategories()
{
    BuildAdvancedCategory();
    BuildProjectCategory();
    // The department chain has usually built this category already. BuildCaseCategory starts by
    // deleting its rows, so a second run leaves no duplicates.
    BuildCaseCategory();
}

// Item data is what makes a row take part: without it the delegate opens no editor and
// BuildSearchCriteria skips the row. The category becomes the owner of the item.
CPropertyGridItemEx *CSearchCaseXTPFrameWnd::addItem(QTreeWidgetItem *category, CPropertyGridItemEx *item, int kind,
                                                     const QString &fieldName, int matchFlag, bool green)
{
    item->SetItemData(CPropertyItemData{kind, fieldName, matchFlag});
    item->SetCaptionColors(green ? kGreenBack : kPlainBack, green ? kGreenText : kPlainText);
    category->addChild(item);
    return item;
}

// Field items get no id, so FindItem cannot return them and OnGridNotify does no more for them
// than start a search. The kind stored here decides later how the value is read.
CPropertyGridItemEx *CSearchCaseXTPFrameWnd::addFieldItem(QTreeWidgetItem *category, const CControl &field,
                                                          bool projectCategory)
{
    const int matchFlag = field.GetMatchFlag() ? 1 : 0;
    switch (field.GetType()) {
    case FieldYesNo: {
        if (projectCategory) {
            // In the project category a yes/no field is free text with suggested words, so its
            // criterion carries the word shown. Elsewhere it is a choice list, whose criterion
            // carries 1 or 0.
            auto *item = new CPropertyGridItemEx(field.GetName());
            item->SetDropDownWords({QString(), platform::loadString(IDS_YES), platform::loadString(IDS_NO)});
            return addItem(category, item, CPropertyItemData::KindYesNo, field.GetName(), matchFlag, false);
        }
        auto *item = new CPropertyGridItemEnumEx(field.GetName());
        addYesNoChoices(item);
        return addItem(category, item, CPropertyItemData::KindYesNo, field.GetName(), matchFlag, false);
    }
    case FieldNumber:
        return addItem(category, new CPropertyGridItemEx(field.GetName()), CPropertyItemData::KindNumber, field.GetName(),
                       matchFlag, false);
    case FieldDate:
        return addItem(category, new CPropertyGridItemEx(field.GetName()), CPropertyItemData::KindDate, field.GetName(),
                       matchFlag, false);
    case FieldChoice: {
        auto *item = new CPropertyGridItemEnumEx(field.GetName());
        item->AddChoice(QString(), -1);
        for (const CControlOption &option : field.GetOptions())
            item->AddChoice(option.text, option.id);
        item->SetCurrentChoice(0);
        return addItem(category, item, CPropertyItemData::KindChoice, field.GetName(), matchFlag, false);
    }
    default:
        return addItem(category, new CPropertyGridItemEx(field.GetName()), CPropertyItemData::KindText, field.GetName(),
                       matchFlag, false);
    }
}

// The state comes from the stored profile and not from the category as it stands, so a rebuild
// returns it to what saveViewState last wrote. 0 means closed, anything else open.
void CSearchCaseXTPFrameWnd::setExpandedFromProfile(QTreeWidgetItem *category, const QString &key, int defaultValue)
{
    if (category)
        category->setExpanded(platform::ProfileStore::instance().readInt(kSearchSection, key, defaultValue) != 0);
}

void CSearchCaseXTPFrameWnd::BuildAdvancedCategory()
{
    CPropertyGridCategory *category = m_grid ? m_grid->FindCategory(advancedCaption()) : nullptr;
    if (!category)
        return;
    qDeleteAll(category->takeChildren());
    CFennixDatabase *inner = innerDatabase();

    // The form list starts without choices; FillFormChoices adds them once a department is known.
    auto *form = new CPropertyGridItemEnumEx(platform::loadString(IdForm), IdForm);
    addItem(category, form, CPropertyItemData::KindNumber, QStringLiteral("DocumentTypeID"), 1, true);

    auto *user = new CPropertyGridItemEnumEx(platform::loadString(IdUser), IdUser);
    // Two special ids precede the real users: -1 yields no criterion, and 0 is replaced by the
    // logged-on user's id when the criteria are built.
    user->AddChoice(platform::loadString(IDS_ANY_USER), -1);
    user->AddChoice(platform::loadString(IDS_CURRENT_USER), 0);
    if (inner) {
        QList<CUser> users;
        inner->GetUsers(users);
        std::stable_sort(users.begin(), users.end());
        for (const CUser &person : std::as_const(users))
            user->AddChoice(person.GetDisplayName(), person.m_nId);
    }
    user->SetCurrentChoice(0);
    addItem(category, user, CPropertyItemData::KindNumber, QStringLiteral("UserID"), 1, true);

    addItem(category, new CPropertyGridItemEx(platform::loadString(IdCreationDate), IdCreationDate),
            CPropertyItemData::KindDate, QStringLiteral("CreationDate"), 1, true);
    auto *caseId = addItem(category, new CPropertyGridItemEx(platform::loadString(IdCaseId), IdCaseId),
                           CPropertyItemData::KindNumber, QStringLiteral("CaseKey"), 1, false);
    auto *externalId = addItem(category, new CPropertyGridItemEx(platform::loadString(IdExternalId), IdExternalId),
                               CPropertyItemData::KindText, QStringLiteral("ExternalKey"), 1, false);

    auto *priority = new CPropertyGridItemEnumEx(platform::loadString(IdPriority), IdPriority);
    priority->AddChoice(QString(), -1);
    if (inner) {
        QList<CPriority> priorities;
        inner->GetPriorities(priorities);
        // The search asks for a PriorityID less than or equal to the chosen id, so smaller ids
        // rank higher: choosing id 3 also finds 1 and 2, which the text expresses as ">= name". Id
        // 1 goes without the prefix.
        for (const CPriority &entry : std::as_const(priorities))
            priority->AddChoice(entry.id == 1 ? entry.name : QStringLiteral(">= ") + entry.name, entry.id);
    }
    priority->SetCurrentChoice(0);
    addItem(category, priority, CPropertyItemData::KindNumber, QStringLiteral("PriorityID"), 1, false);

    // These rows may be preset and locked by a field default; form, user and creation date are not
    // among them.
    QList<CPropertyGridItemEx *> withDefaults{caseId, externalId, priority};
    const std::pair<int, const char *> flags[] = {
        {IdPrivate, "Private"}, {IdLocked, "Locked"}, {IdConfidential, "Confidential"}, {IdExported, "Exported"}};
    for (const auto &[id, field] : flags) {
        auto *item = new CPropertyGridItemEnumEx(platform::loadString(id), id);
        addYesNoChoices(item);
        withDefaults << addItem(category, item, CPropertyItemData::KindYesNo, QString::fromLatin1(field), 1, false);
    }
    withDefaults << addItem(category, new CPropertyGridItemEx(platform::loadString(IdCaseUuid), IdCaseUuid),
                            CPropertyItemData::KindText, QStringLiteral("UUID"), 1, false);
    for (CPropertyGridItemEx *item : std::as_const(withDefaults))
        ApplyFieldDefault(item);
    category->setHidden(category->childCount() == 0);
    setExpandedFromProfile(category, QStringLiteral("IsAdvancedPropertiesExpanded"), 0);
}

void CSearchCaseXTPFrameWnd::BuildProjectCategory()
{
    CPropertyGridCategory *category = m_grid ? m_grid->FindCategory(projectCaption()) : nullptr;
    if (!category)
        return;
    qDeleteAll(category->takeChildren());
    auto *department = new CPropertyGridItemEnumEx(platform::loadString(IdDepartment), IdDepartment);
    for (const CDepartmentRole &role : std::as_const(m_roles))
        department->AddChoice(role.departmentName, QVariant::fromValue(role));
    addItem(category, department, CPropertyItemData::KindNumber, QStringLiteral("DepartmentID"), 1, true);

    // The department chosen last, when it still exists; else all departments.
    const QString last = CSettings::Instance().GetSettingString(QStringLiteral("SearchCaseLastDepartment"), QString());
    int current = 0;
    for (int i = 0; i < department->GetChoiceCount(); ++i) {
        if (department->GetChoice(i).text == last)
            current = i;
    }
    department->SetCurrentChoice(current);
    m_grid->setCurrentItem(department);
    // SetCurrentChoice sends no signal, so the handler is called by hand. It stores the
    // department, fills the form list and through that builds the case category.
    OnDepartmentChanged(department);

    if (CFennixDatabase *inner = innerDatabase()) {
        CControlList fields;
        if (inner->GetProjectFormFields(fields)) {
            for (const CControl &field : std::as_const(fields))
                addFieldItem(category, field, true);
        }
    }
    setExpandedFromProfile(category, QStringLiteral("IsProjectPropertiesExpanded"), 0);
    setExpandedFromProfile(m_grid->FindCategoryById(IdCaseCategory), QStringLiteral("IsCasePropertiesExpanded"), 1);
    setExpandedFromProfile(m_grid->FindCategory(advancedCaption()), QStringLiteral("IsAdvancedPropertiesExpanded"), 0);
    category->setHidden(category->childCount() == 0);
}

void CSearchCaseXTPFrameWnd::OnDepartmentChanged(CPropertyGridItemEx *item)
{
    auto *department = dynamic_cast<CPropertyGridItemEnumEx *>(item);
    const CPropertyGridItemEnumEx::Choice *choice = department ? department->CurrentChoice() : nullptr;
    if (!choice)
        return;
    CDepartmentRole role;
    if (choice->data.canConvert<CDepartmentRole>())
        role = choice->data.value<CDepartmentRole>();
    // OnApplySearchCriteria passes this id to the search. The setting keeps the name instead,
    // because BuildProjectCategory looks the remembered department up by its text.
    m_departmentId = role.departmentId;
    CSettings::Instance().SetUserString(QStringLiteral("SearchCaseLastDepartment"), role.departmentName, false);
    FillFormChoices(&role);
}

void CSearchCaseXTPFrameWnd::FillFormChoices(const CDepartmentRole *role)
{
    auto *formItem = m_grid ? dynamic_cast<CPropertyGridItemEnumEx *>(m_grid->FindItem(IdForm)) : nullptr;
    if (!role || !formItem)
        return;
    formItem->RemoveAllChoices();
    for (const CFormProperties &form : std::as_const(m_forms)) {
        // Take the pairs form 7 with department 2 and form 8 with department 3: choosing
        // department 2 lists the all-forms entry and form 7, while choosing all departments lists
        // every form, also one that is in no pair.
        const bool allowed = form.id == -1 || role->departmentId == -1
                             || std::any_of(m_formDepartments.begin(), m_formDepartments.end(), [&](const CFormDepartment &pair) {
                                    return pair.formId == form.id && pair.departmentId == role->departmentId;
                                });
        if (allowed)
            formItem->AddChoice(form.name, QVariant::fromValue(form));
    }
    // The form is remembered by its place among the choices.
    const int last = CSettings::Instance().GetSettingInt(QStringLiteral("SearchCaseLastForm"), 0);
    // With 4 remembered and three choices in the list, the first one is taken, and OnFormChanged
    // then stores 0 as the remembered place.
    if (last != 0 && last > 0 && last < formItem->GetChoiceCount())
        formItem->SetCurrentChoice(last);
    else if (formItem->GetChoiceCount() > 0)
        formItem->SetCurrentChoice(0);
    // Selecting a choice from code sends no signal, so the change is passed on here, which
    // rebuilds the case category for the new form.
    OnFormChanged(formItem);
}

int CSearchCaseXTPFrameWnd::OnFormChanged(CPropertyGridItemEx *item)
{
    auto *formItem = dynamic_cast<CPropertyGridItemEnumEx *>(item);
    const CPropertyGridItemEnumEx::Choice *choice = formItem ? formItem->CurrentChoice() : nullptr;
    // An empty list, or a shown text that is none of the choices, leaves m_form, the setting and
    // the case rows as they are.
    if (!choice)
        return 0;
    m_form = choice->data.canConvert<CFormProperties>() ? choice->data.value<CFormProperties>() : CFormProperties();
    CSettings::Instance().SetUserInt(QStringLiteral("SearchCaseLastForm"), formItem->GetCurrentChoice(), false);
    BuildCaseCategory();
    return 1;
}

void CSearchCaseXTPFrameWnd::OnUserChanged(CPropertyGridItemEx *item)
{
    auto *user = dynamic_cast<CPropertyGridItemEnumEx *>(item);
    const CPropertyGridItemEnumEx::Choice *choice = user ? user->CurrentChoice() : nullptr;
    if (choice)
        CSettings::Instance().SetUserInt(QStringLiteral("SearchCaseLastUserID"), choice->data.toInt(), false);
}

void CSearchCaseXTPFrameWnd::BuildCaseCategory()
{
    CPropertyGridCategory *category = m_grid ? m_grid->FindCategoryById(IdCaseCategory) : nullptr;
    auto *formItem = m_grid ? dynamic_cast<CPropertyGridItemEnumEx *>(m_grid->FindItem(IdForm)) : nullptr;
    if (!category || !formItem)
        return;
    const CPropertyGridItemEnumEx::Choice *choice = formItem->CurrentChoice();
    if (!choice)
        return;
    // The checks above come first, so a grid without a selected form keeps its present rows. Past
    // this point the values entered in the case fields are gone.
    qDeleteAll(category->takeChildren());
    CFennixDatabase *inner = innerDatabase();
    const auto addFields = [&](const CControlList &fields) {
        for (const CControl &field : fields) {
            if (!field.IsDisplayed())
                continue;
            // Must map the types as addFieldItem does, because this kind is compared with the kind
            // stored there.
            const int kind = field.GetType() == FieldYesNo   ? CPropertyItemData::KindYesNo
                             : field.GetType() == FieldNumber ? CPropertyItemData::KindNumber
                             : field.GetType() == FieldDate   ? CPropertyItemData::KindDate
                             : field.GetType() == FieldChoice ? CPropertyItemData::KindChoice
                                                              : CPropertyItemData::KindText;
            // A field of the same name and kind in several forms is one criterion.
            const QList<CPropertyGridItemEx *> existing = CPropertyGrid::Items(category);
            // The first field met supplies the options and the match flag of the shared row. A
            // text field and a number field of one name stay two rows.
            if (std::any_of(existing.begin(), existing.end(), [&](const CPropertyGridItemEx *item) {
                    return item->GetCaption() == field.GetName() && item->GetItemData() && item->GetItemData()->kind == kind;
                }))
                continue;
            ApplyFieldDefault(addFieldItem(category, field, false));
        }
    };
    if (inner && choice->data.canConvert<CFormProperties>()) {
        const CFormProperties form = choice->data.value<CFormProperties>();
        if (form.id == -1) {
            // All forms the chosen department allows, in ascending form id.
            int departmentId = -1;
            if (auto *department = dynamic_cast<CPropertyGridItemEnumEx *>(m_grid->FindItem(IdDepartment))) {
                if (const auto *current = department->CurrentChoice(); current && current->data.canConvert<CDepartmentRole>())
                    departmentId = current->data.value<CDepartmentRole>().departmentId;
            }
            QList<CFormDepartment> pairs;
            inner->GetFormDepartments(pairs, -1, departmentId);
            // The set drops repeated forms and sorts the ids: with pairs for the forms 9, 4 and 9
            // the fields of form 4 come first and form 9 is read once.
            std::set<int> formIds;
            for (const CFormDepartment &pair : std::as_const(pairs))
                formIds.insert(pair.formId);
            for (int formId : formIds) {
                CControlList fields;
                inner->GetFormFields(formId, fields);
                addFields(fields);
            }
        } else {
            CControlList fields;
            if (inner->GetFormFields(form.id, fields))
                addFields(fields);
        }
    }
    category->setHidden(category->childCount() == 0);
    setExpandedFromProfile(category, QStringLiteral("IsCasePropertiesExpanded"), 1);
    m_grid->viewport()->update();
}

void CSearchCaseXTPFrameWnd::ApplyFieldDefault(CPropertyGridItemEx *item)
{
    if (!m_database || !item || !item->GetItemData())
        return;
    const QString fieldName = item->GetItemData()->fieldName;
    // The loop does not stop at the first match, so of two defaults for one field the later one
    // wins.
    for (const CControlDefaultValue &value : m_database->GetCaseFieldDefaults()) {
        if (value.GetFieldName() != fieldName || !value.IsUsedInSearch())
            continue;
        QString text;
        // The default is turned into text first, because item values are texts: the integer 5
        // becomes "5" and true becomes "1", while an invalid date becomes blank.
        switch (value.GetType()) {
        case CControlDefaultValue::TypeInteger:
            text = QString::number(value.GetInteger());
            break;
        case CControlDefaultValue::TypeDate:
            text = value.GetDateTime().isValid() ? value.GetDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
            break;
        case CControlDefaultValue::TypeBoolean:
            text = value.GetBoolean() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        default:
            text = value.GetText();
            break;
        }
        // A choice list shows the choice whose data or text the default names.
        if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item)) {
            for (int i = 0; i < choices->GetChoiceCount(); ++i) {
                const auto &choice = choices->GetChoice(i);
                // For a yes/no list a true default arrives as "1". That is not the text of the Yes
                // choice but equals its data, so Yes is selected. When nothing matches, the choice
                // stays as it was.
                if (choice.text == text || (choice.data.typeId() == QMetaType::Int && !text.isEmpty()
                                            && QString::number(choice.data.toInt()) == text)) {
                    choices->SetCurrentChoice(i);
                    break;
                }
            }
        } else {
            item->SetValue(text);
        }
        // Read-only closes the editor, makes SetValueByUser refuse changes and lets
        // ClearSearchCriteria pass the row over. It is set even when no choice matched the
        // default.
        item->SetReadOnly(true);
    }
}

void CSearchCaseXTPFrameWnd::OnGridNotify(CPropertyGridItemEx *item)
{
    if (!item)
        return;
    // A new department or form first updates the rows that depend on it. The search is posted
    // afterwards, so it reads the rebuilt case category.
    switch (item->GetID()) {
    case IdDepartment:
        OnDepartmentChanged(item);
        break;
    case IdForm:
        OnFormChanged(item);
        break;
    case IdUser:
        OnUserChanged(item);
        break;
    default:
        break;
    }
    postCommand(ID_CASE_APPLY_SEARCH);
}

void CSearchCaseXTPFrameWnd::ClearSearchCriteria()
{
    if (!m_grid)
        return;
    // Every criterion, also those of collapsed categories, so that nothing unseen keeps narrowing the
    // search; values fixed by the start arguments stay.
    for (CPropertyGridCategory *category : m_grid->GetCategories()) {
        for (CPropertyGridItemEx *item : CPropertyGrid::Items(category)) {
            if (item->IsReadOnly())
                continue;
            // Index 0 is the neutral choice in the lists this pane builds: blank, all or any.
            if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item))
            choices->SetCurrentChoice(0);
        else
            item->SetValue(QString());
        }
    }
    // The values above were set without a signal, so the state the search reads is reset by hand.
    // OnFormChanged has to wait until the loops are over, because it deletes the case items they
    // walk through.
    m_form = CFormProperties();
    m_departmentId = -1;
    if (CPropertyGridItemEx *form = m_grid->FindItem(IdForm))
        OnFormChanged(form);
}

// ---- Criteria ---------------------------------------------------------------------------------------

void CSearchCaseXTPFrameWnd::AddSearchCriterion(CSearchCriteriaList &list, const std::optional<CSearchCriteria> &criterion)
{
    if (criterion)
        list.append(*criterion);
}

void CSearchCaseXTPFrameWnd::GetSearchCriteria(CSearchCriteriaList &caseCriteria, CSearchCriteriaList &projectCriteria)
{
    if (!m_grid)
        return;
    // Criteria are appended, so the caller passes empty lists. Collapsed and hidden rows count
    // too, and the advanced rows join the case criteria while the project rows stay apart.
    for (CPropertyGridItemEx *item : CPropertyGrid::Items(m_grid->FindCategory(projectCaption())))
        BuildSearchCriteria(projectCriteria, item);
    for (CPropertyGridItemEx *item : CPropertyGrid::Items(m_grid->FindCategoryById(IdCaseCategory)))
        BuildSearchCriteria(caseCriteria, item);
    for (CPropertyGridItemEx *item : CPropertyGrid::Items(m_grid->FindCategory(advancedCaption())))
        BuildSearchCriteria(caseCriteria, item);
}

// Turns a row's value into the text the search compares: for a choice list it comes from the
// choice's data, for other rows straight from what was typed. A row that narrows nothing, such as
// a blank one or an "all" entry, adds no criterion.
void CSearchCaseXTPFrameWnd::BuildSearchCriteria(CSearchCriteriaList &list, CPropertyGridItemEx *item)
{
    if (!item || item->GetValue().isEmpty() || !item->GetItemData())
        return;
    const CPropertyItemData &data = *item->GetItemData();
    QString text;
    int code = CriteriaTextPart;
    if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item)) {
        const CPropertyGridItemEnumEx::Choice *choice = choices->CurrentChoice();
        // A shown text that is none of the choices names nothing.
        if (!choice)
            return;
        if (data.kind == CPropertyItemData::KindChoice) {
            if (choice->data.toInt() == -1)
                return;
            text = QString::number(choice->data.toUInt());
            code = CriteriaEqual;
        } else if (item->GetID() == IdDepartment) {
            const int id = choice->data.value<CDepartmentRole>().departmentId;
            if (id == -1)
                return;
            text = QString::number(id);
        } else if (item->GetID() == IdForm) {
            const int id = choice->data.value<CFormProperties>().id;
            if (id == -1)
                return;
            text = QString::number(id);
        } else if (item->GetID() == IdUser) {
            const int id = choice->data.toInt();
            if (id == -1)
                return;
            CUser current;
            // With the current-user entry chosen and a logged-on user of id 12, the text becomes
            // "12". If the current user cannot be read, no criterion is added and the search is
            // not narrowed by user.
            if (id == 0 && !(innerDatabase() && innerDatabase()->GetCurrentUser(current)))
                return;
            text = QString::number(id == 0 ? current.m_nId : id);
        } else if (item->GetID() == IdPriority) {
            if (choice->data.toInt() == -1)
                return;
            text = QString::number(choice->data.toInt());
            code = CriteriaLessOrEqual;
        } else {
            // The yes/no lists end up here and give 1 or 0; their blank choice has already been
            // turned away by the empty value.
            if (choice->data.toInt() == -1)
                return;
            text = QString::number(choice->data.toInt());
            code = CriteriaEqual;
        }
    } else {
        text = item->GetValue();
        // The match flag chooses between matching part of the field and matching the whole of it.
        // Number and date rows make no use of this code below.
        code = data.matchFlag ? CriteriaTextPart : CriteriaTextWhole;
    }

    switch (data.kind) {
    case CPropertyItemData::KindText:
    case CPropertyItemData::KindYesNo:
    case CPropertyItemData::KindChoice:
        AddSearchCriterion(list, CSearchCriteria(data.fieldName, text, code));
        break;
    case CPropertyItemData::KindNumber:
        // Priority needs less-or-equal, so it bypasses NumberCriteria, which is given the text
        // without an operator code.
        if (item->GetID() == IdPriority)
            AddSearchCriterion(list, CSearchCriteria(data.fieldName, text, CriteriaLessOrEqual));
        else
            list += casesearch::NumberCriteria(data.fieldName, text);
        break;
    case CPropertyItemData::KindDate:
        list += casesearch::DateCriteria(data.fieldName, text, QDate::currentDate());
        break;
    default:
        break;
    }
}

// ---- Searching --------------------------------------------------------------------------------------

void CSearchCaseXTPFrameWnd::OnApplySearchCriteria()
{
    CSearchCriteriaList caseCriteria;
    CSearchCriteriaList projectCriteria;
    if (m_database && innerDatabase()) {
        GetSearchCriteria(caseCriteria, projectCriteria);
        SearchCases(innerDatabase(), caseCriteria, projectCriteria, m_departmentId, m_form.id);
        repaint();
    } else {
        SearchCases(nullptr, {}, {}, 0, 0);
    }
}

void CSearchCaseXTPFrameWnd::SearchCases(CFennixDatabase *database, const CSearchCriteriaList &caseCriteria,
                                         const CSearchCriteriaList &projectCriteria, int departmentId, int formId)
{
    if (!m_grid)
        return;
    QList<CCaseRecord> results;
    m_tree->SetDatabase(database);
    m_list->SetDatabase(database);
    if (!database) {
        m_tree->SetResults(results);
        m_list->SetCases(results);
        return;
    }
    platform::WaitCursor wait;
    // The limit is read afresh for each search, so a number entered in the dialog serves this
    // search and is not saved here.
    m_hitLimit = CSettings::Instance().GetSettingInt(QStringLiteral("MaxSearchResultsHits"), kDefaultHitLimit);
    bool first = true;
    // Runs at most twice. If the first search reports more hits than the limit and the operator
    // enters another number, say 5000 in place of 1000, the search is repeated with it. The second
    // result is shown as it is, with no further question or message.
    for (;;) {
        const CRetCode result = database->SearchCases(caseCriteria, projectCriteria, results, m_hitLimit, formId, departmentId,
                                                      caseCriteria.isEmpty());
        // Both views get the hits, also the hidden one, so OnTreeView and OnListView can switch
        // without a new search.
        if (result) {
            m_tree->SetResults(results);
            m_list->SetCases(results);
        }
        if (!first)
            break;
        first = false;
        if (result.GetCode() == casedb::kCodeMoreHitsThanLimit) {
            CMaxHitsDlg dialog(m_hitLimit, this);
            if (platform::Prompts::current().runDialog(dialog, QStringLiteral("MaxHitsDlg")) == QDialog::Accepted
                && dialog.GetHitLimit() != m_hitLimit) {
                m_hitLimit = dialog.GetHitLimit();
                continue;
            }
        } else if (!result && result.GetCode() != casedb::kCodeConnectionLost) { // the frame tells of that
            result.ShowMessage(QStringLiteral("Error updating case list"), platform::Prompts::Icon::Information);
        }
        break;
    }
}

// ---- Views and commands -----------------------------------------------------------------------------

bool CSearchCaseXTPFrameWnd::IsListView() const
{
    return m_currentView && m_currentView == m_list;
}

void CSearchCaseXTPFrameWnd::OnTreeView()
{
    if (m_tree && m_currentView != m_tree) {
        m_currentView = m_tree;
        m_list->hide();
        m_tree->show();
        update();
    }
    // Written outside the test above, so the choice is stored even when the tree is already shown.
    platform::ProfileStore::instance().writeInt(kSearchSection, QStringLiteral("ListMode"), 0);
}

void CSearchCaseXTPFrameWnd::OnListView()
{
    if (m_list && m_currentView != m_list) {
        m_currentView = m_list;
        m_tree->hide();
        m_list->show();
        update();
    }
    platform::ProfileStore::instance().writeInt(kSearchSection, QStringLiteral("ListMode"), 1);
}

bool CSearchCaseXTPFrameWnd::onCommand(int id)
{
    switch (id) {
    case ID_CASE_APPLY_SEARCH:
    case ID_CASE_REFRESH: // the tree's Refresh: the same search again
        OnApplySearchCriteria();
        return true;
    case ID_CASE_TREE_VIEW:
        OnTreeView();
        return true;
    case ID_CASE_LIST_VIEW:
        OnListView();
        return true;
    default:
        return false;
    }
}

bool CSearchCaseXTPFrameWnd::onUpdateCommand(int id, platform::CommandUpdate &update)
{
    switch (id) {
    case ID_CASE_APPLY_SEARCH:
    case ID_CASE_REFRESH:
        update.enabled = true;
        return true;
    case ID_CASE_TREE_VIEW:
        update.enabled = true;
        update.checked = m_currentView && m_currentView == m_tree;
        return true;
    case ID_CASE_LIST_VIEW:
        update.enabled = true;
        update.checked = IsListView();
        return true;
    case ID_CASE_DELETE_SELECTED:
        // In the tree a locked case among the selected ones keeps Delete off.
        if (m_currentView && m_currentView == m_tree && !m_tree->CanDeleteSelection()) {
            update.enabled = false;
            return true;
        }
        // Only a refusal is decided in this case; otherwise false leaves the state of Delete to
        // the caller.
        return false;
    default:
        return false;
    }
}

// ---- Selection and single-case updates --------------------------------------------------------------

bool CSearchCaseXTPFrameWnd::GetSelectedCases(QList<CaseListItem> &items, int flag)
{
    if (!m_currentView)
        return false;
    if (m_currentView == m_tree)
        return m_tree->GetSelectedCases(items, flag != 0);
    return m_list->GetSelectedCases(items);
}

int CSearchCaseXTPFrameWnd::GetSelectedCount() const
{
    if (!m_currentView)
        return 0;
    // The tree counts as one selected item whatever is marked in it, even when nothing is, so
    // GetSelectedCases is the one to ask for the actual cases.
    return m_currentView == m_tree ? 1 : m_list->GetSelectedCount();
}

bool CSearchCaseXTPFrameWnd::GetSelectedProject(CaseListItem &item)
{
    // Projects are looked up in the tree alone, so while the list is shown the result is false and
    // item is left untouched.
    return m_currentView && m_currentView == m_tree && m_tree->GetSelectedProject(item);
}

bool CSearchCaseXTPFrameWnd::GetSelectedDepartment(CaseListItem &item)
{
    return m_currentView && m_currentView == m_tree && m_tree->GetSelectedDepartment(item);
}

bool CSearchCaseXTPFrameWnd::AddCase(int caseKey)
{
    if (!m_tree)
        return false;
    m_tree->AddCase(caseKey);
    // The hidden view is updated too, but the result is the list's alone.
    return m_list->AddCase(caseKey, -1);
}

void CSearchCaseXTPFrameWnd::SelectCase(int caseKey)
{
    if (!m_tree)
        return;
    m_tree->SelectCase(caseKey);
    m_list->SelectCase(caseKey);
}

int CSearchCaseXTPFrameWnd::RemoveCase(int caseKey)
{
    if (!m_tree)
        return 0;
    m_tree->RemoveCase(caseKey);
    m_list->RemoveCase(caseKey);
    return 1;
}

void CSearchCaseXTPFrameWnd::RemoveProject(int projectKey)
{
    if (m_currentView && m_currentView == m_tree)
        m_tree->RemoveProject(projectKey);
}

bool CSearchCaseXTPFrameWnd::RefreshCase(int caseKey)
{
    if (!m_tree)
        return false;
    // Both calls are made before the results are combined. Written as a single && expression, a
    // failure in the tree would leave the list without its refresh.
    const bool tree = m_tree->RefreshCase(caseKey);
    const bool list = m_list->RefreshCase(caseKey);
    return tree && list;
}

bool CSearchCaseXTPFrameWnd::RefreshDepartmentNodes()
{
    return m_tree && m_tree->RefreshDepartmentNodes();
}

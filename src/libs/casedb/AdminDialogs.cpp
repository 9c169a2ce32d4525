/*
 * Lets an administrator edit users, roles, departments and form fields of the case database in
 * four dialogs with a common base. Each dialog lists records, shows the current one in its edit
 * boxes and writes a change when its button is pressed; the outcome passes through apply, which
 * reports a failure or notes that something changed. After a successful add, save or delete the
 * list is read again from the database and a matching entry is selected. Changes are written at
 * once, so the Close button, though wired to reject, takes nothing back.
 */
#include "libs/casedb/AdminDialogs.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The parent given here owns the button; the layout only places it.
QPushButton *button(const QString &text, QWidget *parent, QLayout *layout)
{
    auto *push = new QPushButton(text, parent);
    layout->addWidget(push);
    return push;
}

QLineEdit *named(QLineEdit *line, const QString &name)
{
    line->setObjectName(name);
    return line;
}

// Compares with the key stored in the item, not with its visible text, which can carry an addition
// such as "(inactive)". The match is exact and case-sensitive. Without a match the current row
// stays, and of several matches the last one wins, since the loop runs on.
void selectByText(QListWidget *list, const QString &text)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole + 1).toString() == text)
            list->setCurrentRow(row);
    }
}

} // namespace

CAdminDlg::CAdminDlg(CFennixDatabase &database, const QString &name, const QString &title, QWidget *parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(name);
    setWindowTitle(title);
}

// The single gate for the results of database changes: a failure is shown under the heading and
// gives false. A success sets m_changed, which a later failure does not clear, so it means that at
// least one change went through.
bool CAdminDlg::apply(const CRetCode &result, const QString &heading)
{
    if (!result) {
        CDatabaseUI::ShowFailure(result, heading);
        return false;
    }
    m_changed = true;
    return true;
}

// ---- Users --------------------------------------------------------------------------------------

CUsersDlg::CUsersDlg(CFennixDatabase &database, QWidget *parent)
    : CAdminDlg(database, QStringLiteral("UsersDlg"), QStringLiteral("Administrate users"), parent)
    , m_list(new QListWidget(this))
    , m_login(named(new QLineEdit(this), QStringLiteral("Login")))
    , m_first(named(new QLineEdit(this), QStringLiteral("FirstName")))
    , m_last(named(new QLineEdit(this), QStringLiteral("LastName")))
    , m_active(new QCheckBox(QStringLiteral("May log on"), this))
    , m_roleTable(new QTableWidget(0, 2, this))
{
    // Not a member: the button handlers below capture the pointer, which stays valid as long as
    // the dialog, its parent.
    auto *password = named(new QLineEdit(this), QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    m_roleTable->setHorizontalHeaderLabels({QStringLiteral("Department"), QStringLiteral("Role")});
    m_roleTable->horizontalHeader()->setStretchLastSection(true);
    m_roleTable->verticalHeader()->hide();
    // The table's own cells cannot be typed into; roles change only through the combo boxes that
    // showUser places in the second column.
    m_roleTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Login:"), m_login);
    form->addRow(QStringLiteral("&First name:"), m_first);
    form->addRow(QStringLiteral("La&st name:"), m_last);
    form->addRow(QString(), m_active);
    form->addRow(QStringLiteral("&Password:"), password);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = button(QStringLiteral("&New user"), this, buttons);
    QPushButton *save = button(QStringLiteral("&Save user"), this, buttons);
    QPushButton *setPassword = button(QStringLiteral("Set pass&word"), this, buttons);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    right->addWidget(m_roleTable);
    auto *columns = new QHBoxLayout;
    columns->addWidget(m_list, 1);
    columns->addLayout(right, 2);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(close);

    connect(m_list, &QListWidget::currentRowChanged, this, &CUsersDlg::showUser);
    connect(add, &QPushButton::clicked, this, [this, password] {
        // The password is cleared only after success, so after a failure the user can correct the
        // entry without typing it again. The handler for a new password does the same.
        if (AddUser(m_login->text(), password->text()))
            password->clear();
    });
    connect(save, &QPushButton::clicked, this, &CUsersDlg::SaveUser);
    connect(setPassword, &QPushButton::clicked, this, [this, password] {
        if (SetPassword(password->text()))
            password->clear();
    });
    // Departments and roles are read once, while users are read at each refill. Both must be there
    // before fillUsers, because it ends in showUser, which builds the role table from them.
    m_database.GetDepartments(m_departments);
    m_database.GetRoles(m_roles);
    fillUsers();
    resize(720, 460);
}

// Reads the users again and tries to keep the same one selected. The login serves as the key,
// because a row number may point at another user after the refill.
void CUsersDlg::fillUsers()
{
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole + 1).toString() : QString();
    // Clearing and filling would otherwise report row changes and run showUser while the list and
    // m_users do not yet agree.
    m_list->blockSignals(true);
    m_list->clear();
    m_database.GetUsers(m_users);
    for (const CUser &user : std::as_const(m_users)) {
        auto *item = new QListWidgetItem(user.m_bActive ? user.GetLoginNameFirstnameLastname()
                                                        : user.GetLoginNameFirstnameLastname() + QStringLiteral(" (inactive)"),
                                         m_list);
        // The item carries the id for database calls and the login for selectByText; both are
        // independent of the text shown.
        item->setData(Qt::UserRole, user.m_nId);
        item->setData(Qt::UserRole + 1, user.m_strLogin);
    }
    m_list->blockSignals(false);
    selectByText(m_list, current);
    // When the earlier login is gone, or nothing was selected before, the first user is shown.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Called directly as well, because an empty list reports no row change and the edit boxes
    // would keep their old contents.
    showUser();
}

// Gives -1 when no user is selected; showUser then asks for no roles.
int CUsersDlg::selectedUser() const
{
    return m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toInt() : -1;
}

// Fills the edit boxes from the cached users and builds the role table anew, one row for each
// department. Without a selected user the boxes show a default CUser.
void CUsersDlg::showUser()
{
    const int id = selectedUser();
    CUser user;
    for (const CUser &candidate : std::as_const(m_users)) {
        if (candidate.m_nId == id)
            user = candidate;
    }
    m_login->setText(user.m_strLogin);
    m_first->setText(user.m_strFirstName);
    m_last->setText(user.m_strLastName);
    m_active->setChecked(user.m_bActive);
    QList<CDepartmentRole> held;
    if (id >= 0)
        m_database.GetUserRoles(id, held);
    m_roleTable->setRowCount(int(m_departments.size()));
    for (int row = 0; row < m_departments.size(); ++row) {
        const CDepartment &department = m_departments[row];
        m_roleTable->setItem(row, 0, new QTableWidgetItem(department.name));
        auto *roles = new QComboBox(m_roleTable);
        // The value -1 marks "no role"; the handler below turns it into an empty role name.
        roles->addItem(QStringLiteral("(none)"), -1);
        for (const CRole &role : std::as_const(m_roles))
            roles->addItem(role.name, role.id);
        // Only the role held in this row's department is set; a department without one stays on
        // "(none)", the first entry.
        for (const CDepartmentRole &role : std::as_const(held)) {
            if (role.departmentId == department.id)
                roles->setCurrentIndex(roles->findData(role.roleId));
        }
        // The activated signal comes from a choice by the user, not from setCurrentIndex above, so
        // filling the table writes nothing back. The department is captured as a copy and does not
        // depend on the cached list.
        connect(roles, &QComboBox::activated, this, [this, department, roles] {
            SetRole(department.name, roles->currentData().toInt() < 0 ? QString() : roles->currentText());
        });
        m_roleTable->setCellWidget(row, 1, roles);
    }
}

void CUsersDlg::SelectUser(const QString &login)
{
    selectByText(m_list, login);
}

// Login and password come from the arguments, but the first and last name are taken from the edit
// boxes, so a caller from code has to fill those beforehand.
bool CUsersDlg::AddUser(const QString &login, const QString &password)
{
    CUser user;
    user.m_strLogin = login;
    user.m_strFirstName = m_first->text();
    user.m_strLastName = m_last->text();
    // A new user may log on at once, whatever the check box shows; SaveUser can change that
    // afterwards.
    user.m_bActive = true;
    if (!apply(m_database.AddUser(user, password), QStringLiteral("The user was not added.")))
        return false;
    // The list has to be refilled first, since SelectUser can only find a login that is already in
    // it.
    fillUsers();
    SelectUser(user.m_strLogin);
    return true;
}

// Builds a fresh CUser rather than altering the cached one, so a member not set here reaches the
// database with its default value. A new member of CUser that is to survive a save has to be set
// here too. The password is not part of this; SetPassword handles it.
bool CUsersDlg::SaveUser()
{
    CUser user;
    user.m_nId = selectedUser();
    user.m_strLogin = m_login->text();
    user.m_strFirstName = m_first->text();
    user.m_strLastName = m_last->text();
    user.m_bActive = m_active->isChecked();
    if (!apply(m_database.UpdateUser(user), QStringLiteral("The user was not changed.")))
        return false;
    fillUsers();
    return true;
}

bool CUsersDlg::SetPassword(const QString &password)
{
    return apply(m_database.SetUserPassword(selectedUser(), password), QStringLiteral("The password was not set."));
}

// Translates both names into ids through the cached lists. A name that is not found leaves -1, and
// that is how the empty name sent for "(none)" becomes role id -1.
bool CUsersDlg::SetRole(const QString &department, const QString &role)
{
    int departmentId = -1;
    int roleId = -1;
    for (const CDepartment &candidate : std::as_const(m_departments)) {
        if (candidate.name == department)
            departmentId = candidate.id;
    }
    for (const CRole &candidate : std::as_const(m_roles)) {
        if (candidate.name == role)
            roleId = candidate.id;
    }
    const bool ok = apply(m_database.SetUserRole(selectedUser(), departmentId, roleId), QStringLiteral("The role was not changed."));
    // Runs after a failure too, so that the combo box goes back to the role read from the database
    // instead of the refused choice.
    showUser();
    return ok;
}

// ---- Roles --------------------------------------------------------------------------------------

CRolesDlg::CRolesDlg(CFennixDatabase &database, QWidget *parent)
    : CAdminDlg(database, QStringLiteral("RolesDlg"), QStringLiteral("Administrate roles"), parent)
    , m_list(new QListWidget(this))
    , m_name(named(new QLineEdit(this), QStringLiteral("RoleName")))
{
    // The one table of rights and their texts. The check boxes, SetRights and the collecting of
    // ticked rights all work from m_rights, which is filled from it, so a new right needs only an
    // entry here. The order is that of the boxes on screen.
    const QList<std::pair<QString, quint32>> rights{
        {QStringLiteral("See the department's cases"), casedb::RightRead},
        {QStringLiteral("Create and change cases, store images and measurements"), casedb::RightWrite},
        {QStringLiteral("Delete cases and projects"), casedb::RightDelete},
        {QStringLiteral("See confidential cases"), casedb::RightConfidential},
        {QStringLiteral("Let images leave the program (copy, save, print)"), casedb::RightExport},
        {QStringLiteral("Administrate users"), casedb::RightAdministerUsers},
        {QStringLiteral("Administrate the database (forms, roles, departments, settings)"), casedb::RightFullAdministration},
    };
    auto *rightsBox = new QGroupBox(QStringLiteral("Rights in a department"), this);
    auto *rightsLayout = new QVBoxLayout(rightsBox);
    for (const auto &[text, right] : rights) {
        auto *box = new QCheckBox(text, rightsBox);
        rightsLayout->addWidget(box);
        m_rights.append({box, right});
    }
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_name);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = button(QStringLiteral("&New role"), this, buttons);
    QPushButton *save = button(QStringLiteral("&Save role"), this, buttons);
    QPushButton *remove = button(QStringLiteral("&Delete role"), this, buttons);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(rightsBox);
    right->addLayout(buttons);
    auto *columns = new QHBoxLayout;
    columns->addWidget(m_list, 1);
    columns->addLayout(right, 2);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(close);
    connect(m_list, &QListWidget::currentRowChanged, this, &CRolesDlg::showRole);
    connect(add, &QPushButton::clicked, this, [this] {
        quint32 chosen = 0;
        // The ticked boxes are combined bit by bit into one value; a role with nothing ticked is
        // passed on with rights 0.
        for (const auto &[box, right] : m_rights)
            chosen |= box->isChecked() ? right : 0;
        AddRole(m_name->text(), chosen);
    });
    connect(save, &QPushButton::clicked, this, &CRolesDlg::SaveRole);
    connect(remove, &QPushButton::clicked, this, &CRolesDlg::DeleteRole);
    // Comes after the connections and the check boxes, since it ends in showRole, which sets those
    // boxes.
    fill();
}

// Signals are blocked during the refill for the same reason as in the users dialog: showRole
// indexes m_roles by row, and list and cache must agree when it runs.
void CRolesDlg::fill()
{
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole + 1).toString() : QString();
    m_list->blockSignals(true);
    m_list->clear();
    m_database.GetRoles(m_roles);
    // Items are added in the order of m_roles without leaving any out, because showRole, SaveRole
    // and DeleteRole use the list row as an index into it. Sorting or filtering the list would
    // break that.
    for (const CRole &role : std::as_const(m_roles)) {
        auto *item = new QListWidgetItem(role.name, m_list);
        item->setData(Qt::UserRole, role.id);
        item->setData(Qt::UserRole + 1, role.name);
    }
    m_list->blockSignals(false);
    selectByText(m_list, current);
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    showRole();
}

// Without a valid row a default role is shown, so the name box and the rights do not keep the
// contents of a role that is gone.
void CRolesDlg::showRole()
{
    const int row = m_list->currentRow();
    const CRole role = row >= 0 && row < m_roles.size() ? m_roles[row] : CRole();
    m_name->setText(role.name);
    SetRights(role.rights);
}

// Only sets the check boxes; nothing is stored until SaveRole or the button for a new role reads
// them.
void CRolesDlg::SetRights(quint32 rights)
{
    for (const auto &[box, right] : m_rights)
        box->setChecked(rights & right);
}

void CRolesDlg::SelectRole(const QString &name)
{
    selectByText(m_list, name);
}

bool CRolesDlg::AddRole(const QString &name, quint32 rights)
{
    // The id -1 stands for a role that is not stored yet.
    CRole role{-1, name, rights};
    if (!apply(m_database.AddRole(role), QStringLiteral("The role was not added.")))
        return false;
    fill();
    // selectByText needs an exact match, so blanks typed around the name are removed before the
    // new entry is looked up. Without a match, the selection made by fill stays.
    SelectRole(role.name.trimmed());
    return true;
}

bool CRolesDlg::SaveRole()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_roles.size())
        return false;
    // Starts from the cached record, so the id and whatever else it holds go back unchanged; only
    // the name and the rights are replaced.
    CRole role = m_roles[row];
    role.name = m_name->text();
    // Rights are built up from zero, so unticking a box takes its right away. A bit that has no
    // box is not carried over.
    role.rights = 0;
    for (const auto &[box, right] : m_rights)
        role.rights |= box->isChecked() ? right : 0;
    if (!apply(m_database.UpdateRole(role), QStringLiteral("The role was not changed.")))
        return false;
    fill();
    SelectRole(role.name.trimmed());
    return true;
}

bool CRolesDlg::DeleteRole()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_roles.size())
        return false;
    if (!apply(m_database.DeleteRole(m_roles[row].id), QStringLiteral("The role was not deleted.")))
        return false;
    // The deleted name is no longer found in the refilled list, so fill falls back to the first
    // role, or to empty boxes when none is left.
    fill();
    return true;
}

// ---- Departments --------------------------------------------------------------------------------

CDepartmentsDlg::CDepartmentsDlg(CFennixDatabase &database, QWidget *parent)
    : CAdminDlg(database, QStringLiteral("DepartmentsDlg"), QStringLiteral("Administrate departments"), parent)
    , m_list(new QListWidget(this))
    , m_name(named(new QLineEdit(this), QStringLiteral("DepartmentName")))
    , m_folder(new QComboBox(this))
{
    m_folder->setObjectName(QStringLiteral("Folder"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_name);
    form->addRow(QStringLiteral("New cases go to &project:"), m_folder);
    auto *buttons = new QHBoxLayout;
    QPushButton *add = button(QStringLiteral("&New department"), this, buttons);
    QPushButton *save = button(QStringLiteral("&Save department"), this, buttons);
    QPushButton *remove = button(QStringLiteral("&Delete department"), this, buttons);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addWidget(m_list, 1);
    columns->addLayout(right, 2);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(close);
    connect(m_list, &QListWidget::currentRowChanged, this, &CDepartmentsDlg::showDepartment);
    connect(add, &QPushButton::clicked, this, [this] { AddDepartment(m_name->text()); });
    connect(save, &QPushButton::clicked, this, &CDepartmentsDlg::SaveDepartment);
    connect(remove, &QPushButton::clicked, this, &CDepartmentsDlg::DeleteDepartment);
    // Needs the name box and the folder combo box in place, since it shows the first department
    // straight away.
    fill();
}

void CDepartmentsDlg::fill()
{
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole + 1).toString() : QString();
    m_list->blockSignals(true);
    m_list->clear();
    m_database.GetDepartments(m_departments);
    // As in the roles dialog, list rows double as indexes into the cached records, so the order
    // must be kept and no department may be left out.
    for (const CDepartment &department : std::as_const(m_departments)) {
        auto *item = new QListWidgetItem(department.name, m_list);
        item->setData(Qt::UserRole, department.id);
        item->setData(Qt::UserRole + 1, department.name);
    }
    m_list->blockSignals(false);
    selectByText(m_list, current);
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    showDepartment();
}

// The folder box is rebuilt for each department, because it offers only the projects read for that
// department. Without a valid row a default department is shown.
void CDepartmentsDlg::showDepartment()
{
    const int row = m_list->currentRow();
    const CDepartment department = row >= 0 && row < m_departments.size() ? m_departments[row] : CDepartment();
    m_name->setText(department.name);
    m_folder->clear();
    m_folder->addItem(QStringLiteral("(none)"), -1);
    QList<CCaseRecord> projects;
    // Projects are asked for only with a usable id; otherwise "(none)" remains the only entry.
    if (department.id >= 0)
        m_database.GetProjects(department.id, projects);
    for (const CCaseRecord &project : std::as_const(projects)) {
        const QString title = project.projectFields.GetTitle();
        // A project without a title is listed by number: id 12 appears as "Project 12". The id is
        // stored with the entry, so projects of the same title stay distinct.
        m_folder->addItem(title.isEmpty() ? QStringLiteral("Project %1").arg(project.projectId) : title, project.projectId);
    }
    // findData gives -1 when the stored folder is not among the projects, and qMax turns that into
    // 0, the "(none)" entry.
    m_folder->setCurrentIndex(qMax(0, m_folder->findData(department.folderProjectId)));
}

void CDepartmentsDlg::SelectDepartment(const QString &name)
{
    selectByText(m_list, name);
}

bool CDepartmentsDlg::AddDepartment(const QString &name)
{
    // Only the name is given; the folder project keeps its default until SaveDepartment writes
    // one, because a new department has no projects to choose from here yet.
    CDepartment department{-1, name};
    if (!apply(m_database.AddDepartment(department), QStringLiteral("The department was not added.")))
        return false;
    fill();
    SelectDepartment(department.name);
    return true;
}

bool CDepartmentsDlg::SaveDepartment()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_departments.size())
        return false;
    // Taken from the cached record to keep its id, then given the name and the folder from the
    // boxes.
    CDepartment department = m_departments[row];
    department.name = m_name->text();
    // "(none)" carries -1, so choosing it and saving stores -1 as the folder project.
    department.folderProjectId = m_folder->currentData().toInt();
    if (!apply(m_database.UpdateDepartment(department), QStringLiteral("The department was not changed.")))
        return false;
    fill();
    SelectDepartment(department.name.trimmed());
    return true;
}

bool CDepartmentsDlg::DeleteDepartment()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_departments.size())
        return false;
    if (!apply(m_database.DeleteDepartment(m_departments[row].id), QStringLiteral("The department was not deleted.")))
        return false;
    // The list is read again before anything else can use a row, as the rows behind the deleted
    // one have moved up.
    fill();
    return true;
}

// ---- Form design --------------------------------------------------------------------------------

CFormDesignDlg::CFormDesignDlg(CFennixDatabase &database, bool projectForm, QWidget *parent)
    : CAdminDlg(database, QStringLiteral("FormDesignDlg"),
                projectForm ? QStringLiteral("Administrate project form") : QStringLiteral("Administrate case and image forms"), parent)
    , m_projectForm(projectForm)
    , m_formList(new QListWidget(this))
    , m_fieldList(new QListWidget(this))
    , m_fieldName(named(new QLineEdit(this), QStringLiteral("FieldName")))
    , m_fieldType(new QComboBox(this))
    , m_showInForm(new QCheckBox(QStringLiteral("Shown in the form"), this))
    , m_showInSearch(new QCheckBox(QStringLiteral("Shown in the search and the case list"), this))
    , m_matchWhole(new QCheckBox(QStringLiteral("A search matches the whole value"), this))
    , m_inTitle(new QCheckBox(QStringLiteral("Part of the case's name"), this))
    , m_titleFallback(new QCheckBox(QStringLiteral("Names the case when the name is empty"), this))
    , m_choices(new QPlainTextEdit(this))
    , m_departmentList(new QListWidget(this))
{
    m_fieldType->setObjectName(QStringLiteral("FieldType"));
    // Each entry carries its type constant, and the code reads that rather than the position, so
    // entries can be reordered. The first one, however, is also what showField falls back to for
    // an unknown type.
    m_fieldType->addItem(QStringLiteral("Text"), FieldText);
    m_fieldType->addItem(QStringLiteral("Long text"), FieldMultiLineText);
    m_fieldType->addItem(QStringLiteral("Yes/No"), FieldYesNo);
    m_fieldType->addItem(QStringLiteral("Number"), FieldNumber);
    m_fieldType->addItem(QStringLiteral("Date"), FieldDate);
    m_fieldType->addItem(QStringLiteral("Choice list"), FieldChoice);
    m_choices->setObjectName(QStringLiteral("Choices"));
    m_choices->setPlaceholderText(QStringLiteral("The choices of a choice list, one a line"));
    m_choices->setMaximumHeight(90);

    auto *newForm = named(new QLineEdit(this), QStringLiteral("NewFormName"));
    auto *formButtons = new QHBoxLayout;
    formButtons->addWidget(newForm);
    QPushButton *addForm = button(QStringLiteral("New &form"), this, formButtons);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(projectForm ? QStringLiteral("Project form") : QStringLiteral("Forms"), this));
    left->addWidget(m_formList);
    if (!projectForm) {
        left->addLayout(formButtons);
    } else {
        // Both widgets are children of the dialog even when no layout places them, so they have to
        // be hidden or they would show in its top left corner.
        addForm->hide();
        newForm->hide();
    }
    left->addWidget(new QLabel(QStringLiteral("Fields"), this));
    left->addWidget(m_fieldList);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_fieldName);
    form->addRow(QStringLiteral("&Kind:"), m_fieldType);
    for (QCheckBox *box : {m_showInForm, m_showInSearch, m_matchWhole, m_inTitle, m_titleFallback})
        form->addRow(QString(), box);
    form->addRow(QStringLiteral("&Choices:"), m_choices);
    auto *fieldButtons = new QGridLayout;
    auto *addField = new QPushButton(QStringLiteral("&Add field"), this);
    auto *saveField = new QPushButton(QStringLiteral("&Save field"), this);
    auto *deleteField = new QPushButton(QStringLiteral("&Delete field"), this);
    auto *up = new QPushButton(QStringLiteral("&Up"), this);
    auto *down = new QPushButton(QStringLiteral("Do&wn"), this);
    fieldButtons->addWidget(addField, 0, 0);
    fieldButtons->addWidget(saveField, 0, 1);
    fieldButtons->addWidget(deleteField, 0, 2);
    fieldButtons->addWidget(up, 1, 0);
    fieldButtons->addWidget(down, 1, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(fieldButtons);
    auto *saveDepartments = new QPushButton(QStringLiteral("Save &departments"), this);
    if (!projectForm) {
        right->addWidget(new QLabel(QStringLiteral("Departments that use the form"), this));
        right->addWidget(m_departmentList);
        right->addWidget(saveDepartments);
    } else {
        // Hidden for the same reason as the form controls above. fillFields still fills this list,
        // so it must exist in the project form dialog as well.
        m_departmentList->hide();
        saveDepartments->hide();
    }
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 2);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(close);

    // A change passes down a chain: a new form row refills the fields, and a new field row fills
    // the edit boxes.
    connect(m_formList, &QListWidget::currentRowChanged, this, &CFormDesignDlg::fillFields);
    connect(m_fieldList, &QListWidget::currentRowChanged, this, &CFormDesignDlg::showField);
    connect(addForm, &QPushButton::clicked, this, [this, newForm] {
        if (AddForm(newForm->text()))
            newForm->clear();
    });
    connect(addField, &QPushButton::clicked, this, [this] { AddField(m_fieldName->text(), m_fieldType->currentData().toInt()); });
    connect(saveField, &QPushButton::clicked, this, &CFormDesignDlg::SaveField);
    connect(deleteField, &QPushButton::clicked, this, &CFormDesignDlg::DeleteField);
    connect(up, &QPushButton::clicked, this, [this] { MoveField(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveField(1); });
    connect(saveDepartments, &QPushButton::clicked, this, &CFormDesignDlg::SaveDepartments);
    // Starts the chain once everything is connected: fillForms calls fillFields, and that calls
    // showField.
    fillForms();
    resize(820, 560);
}

// Reads the id from the item, not from m_forms by row, because fillForms may skip entries and then
// rows and indexes differ.
int CFormDesignDlg::selectedForm() const
{
    return m_formList->currentItem() ? m_formList->currentItem()->data(Qt::UserRole).toInt() : -1;
}

void CFormDesignDlg::fillForms()
{
    const QString current = m_formList->currentItem() ? m_formList->currentItem()->data(Qt::UserRole + 1).toString() : QString();
    m_formList->blockSignals(true);
    m_formList->clear();
    m_database.GetForms(m_forms, m_projectForm);
    for (const CFormProperties &form : std::as_const(m_forms)) {
        // Checks the kind of each form again, so only forms of the kind this dialog edits reach
        // the list, whatever else m_forms holds.
        if (form.isProjectForm != m_projectForm)
            continue;
        auto *item = new QListWidgetItem(form.name, m_formList);
        item->setData(Qt::UserRole, form.id);
        item->setData(Qt::UserRole + 1, form.name);
    }
    m_formList->blockSignals(false);
    selectByText(m_formList, current);
    if (!m_formList->currentItem() && m_formList->count() > 0)
        m_formList->setCurrentRow(0);
    fillFields();
}

// Refills the fields of the selected form and the departments ticked for it. The current field is
// remembered by name, so a field of the same name stays selected even when another form was
// chosen.
void CFormDesignDlg::fillFields()
{
    const QString current = m_fieldList->currentItem() ? m_fieldList->currentItem()->data(Qt::UserRole + 1).toString() : QString();
    m_fieldList->blockSignals(true);
    m_fieldList->clear();
    // Emptied before the query, so that without a selected form no fields of the previous one
    // remain.
    m_fields.clear();
    const int formId = selectedForm();
    if (formId >= 0)
        m_database.GetFormFields(formId, m_fields);
    // List rows are indexes into m_fields for showField, SaveField, DeleteField and MoveField, so
    // each field gets exactly one item, in order.
    for (const CControl &field : std::as_const(m_fields)) {
        auto *item = new QListWidgetItem(field.GetName(), m_fieldList);
        item->setData(Qt::UserRole, field.GetFieldId());
        item->setData(Qt::UserRole + 1, field.GetName());
    }
    m_fieldList->blockSignals(false);
    selectByText(m_fieldList, current);
    // Unlike the list of forms, this one does not fall back to its first row. With no field
    // selected, this call puts the values of a default CControl in the edit boxes.
    showField();

    // The ticks are read from the database at each refill, so a changed tick lasts only once
    // SaveDepartments has stored it.
    m_departmentList->clear();
    QList<CDepartment> departments;
    QList<CFormDepartment> pairs;
    m_database.GetDepartments(departments);
    m_database.GetFormDepartments(pairs, formId, -1);
    for (const CDepartment &department : std::as_const(departments)) {
        auto *item = new QListWidgetItem(department.name, m_departmentList);
        item->setData(Qt::UserRole, department.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool used = false;
        // A department is ticked as soon as one of the pairs read for this form names it.
        for (const CFormDepartment &pair : std::as_const(pairs))
            used = used || pair.departmentId == department.id;
        item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
    }
}

void CFormDesignDlg::showField()
{
    const int row = m_fieldList->currentRow();
    const CControl field = row >= 0 && row < m_fields.size() ? m_fields[row] : CControl();
    m_fieldName->setText(field.GetName());
    // A type without an entry gives -1, which qMax turns into 0, so the box shows "Text".
    m_fieldType->setCurrentIndex(qMax(0, m_fieldType->findData(field.GetType())));
    m_showInForm->setChecked(field.IsShownInForm());
    m_showInSearch->setChecked(field.IsShownInSearch());
    // The box says the opposite of the flag: the match flag set means a partial match, and a
    // ticked box means the whole value. SaveField inverts it again.
    m_matchWhole->setChecked(!field.GetMatchFlag());
    m_inTitle->setChecked(field.IsInTitle());
    m_titleFallback->setChecked(field.IsTitleFallback());
    QStringList choices;
    // One choice a line, the layout that SaveField splits again.
    for (const CControlOption &option : field.GetOptions())
        choices << option.text;
    m_choices->setPlainText(choices.join(QLatin1Char('\n')));
}

void CFormDesignDlg::SelectForm(const QString &name)
{
    selectByText(m_formList, name);
}

void CFormDesignDlg::SelectField(const QString &name)
{
    selectByText(m_fieldList, name);
}

// Reached from the button only in the dialog for case and image forms, since the project form
// dialog hides that button.
bool CFormDesignDlg::AddForm(const QString &name)
{
    CFormProperties form{-1, name, false};
    if (!apply(m_database.AddForm(form), QStringLiteral("The form was not added.")))
        return false;
    fillForms();
    SelectForm(form.name.trimmed());
    return true;
}

// Adds the field to the selected form with its name and type only. Choices typed into the box are
// not stored here; for a choice list they are written by SaveField.
bool CFormDesignDlg::AddField(const QString &name, int type)
{
    CControl field(-1, name, type);
    // A new field is shown everywhere and matched in part; Save field changes that.
    field.SetDisplayFlags(true, true);
    field.SetMatchFlag(true);
    if (!apply(m_database.AddFormField(selectedForm(), field), QStringLiteral("The field was not added.")))
        return false;
    // fillFields reads the choices and marks back from the database, so the edit boxes then show
    // the field as it is stored.
    fillFields();
    SelectField(field.GetName());
    return true;
}

// Writes the field first and then, for a choice list, its choices in a second call. False can
// therefore also mean that the field was stored and only the choices were refused.
bool CFormDesignDlg::SaveField()
{
    const int row = m_fieldList->currentRow();
    if (row < 0 || row >= m_fields.size())
        return false;
    // The copy of the cached field keeps what the boxes do not show, among it the field id and the
    // position.
    CControl field = m_fields[row];
    field.SetName(m_fieldName->text());
    field.SetType(m_fieldType->currentData().toInt());
    field.SetDisplayFlags(m_showInForm->isChecked(), m_showInSearch->isChecked());
    field.SetMatchFlag(!m_matchWhole->isChecked());
    field.SetTitleMarks(m_inTitle->isChecked(), m_titleFallback->isChecked());
    if (!apply(m_database.UpdateFormField(field), QStringLiteral("The field was not changed.")))
        return false;
    // For other types the text in the choices box is not looked at.
    if (field.GetType() == FieldChoice) {
        // Choices keep their ids by text, so stored values keep pointing at them.
        QList<CControlOption> options;
        for (const QString &text : m_choices->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Example: the field has Red with id 4 and Blue with id 5, and the box holds "Red" and
            // "Green". Red is passed with id 4, Green with -1 as a new choice, and Blue is not
            // passed at all. A reworded choice counts as new, because only the text is compared.
            CControlOption option{-1, text.trimmed()};
            for (const CControlOption &old : field.GetOptions()) {
                if (old.text == option.text)
                    option.id = old.id;
            }
            // A line of blanks gets past SkipEmptyParts and is empty only after trimming, so it is
            // dropped here.
            if (!option.text.isEmpty())
                options << option;
        }
        if (!apply(m_database.SetFieldOptions(field.GetFieldId(), options), QStringLiteral("The choices were not changed.")))
            return false;
    }
    fillFields();
    SelectField(field.GetName().trimmed());
    return true;
}

bool CFormDesignDlg::DeleteField()
{
    const int row = m_fieldList->currentRow();
    if (row < 0 || row >= m_fields.size())
        return false;
    if (!apply(m_database.DeleteFormField(m_fields[row].GetFieldId()), QStringLiteral("The field was not deleted.")))
        return false;
    fillFields();
    return true;
}

// Moves the selected field by exchanging positions with its neighbour; a step of -1 goes up and 1
// goes down. At either end of the list, or without a selection, nothing is written.
bool CFormDesignDlg::MoveField(int step)
{
    const int row = m_fieldList->currentRow();
    const int other = row + step;
    if (row < 0 || other < 0 || other >= m_fields.size())
        return false;
    CControl moved = m_fields[row];
    CControl swapped = m_fields[other];
    const int position = moved.GetPosition();
    // With positions 5 and 7 the two are simply exchanged. If both are 5, an exchange would change
    // nothing, so the moved field gets 6 for a step of 1, or 4 for a step of -1, and the other
    // keeps 5.
    moved.SetPosition(swapped.GetPosition() == position ? position + step : swapped.GetPosition());
    swapped.SetPosition(position);
    // The neighbour is written only if the first update succeeded, so a failure brings up one
    // message, not two.
    if (!apply(m_database.UpdateFormField(moved), QStringLiteral("The field was not moved."))
        || !apply(m_database.UpdateFormField(swapped), QStringLiteral("The field was not moved.")))
        return false;
    fillFields();
    // The field has a new row after the refill and is found again by its name, so Up or Down can
    // be pressed repeatedly.
    SelectField(moved.GetName());
    return true;
}

// Passes the complete set of ticked departments, not the difference from before; with nothing
// ticked the list is empty and is still sent. No refill is needed, as the ticks already show what
// was sent.
bool CFormDesignDlg::SaveDepartments()
{
    QList<int> departments;
    for (int row = 0; row < m_departmentList->count(); ++row) {
        if (m_departmentList->item(row)->checkState() == Qt::Checked)
            departments << m_departmentList->item(row)->data(Qt::UserRole).toInt();
    }
    return apply(m_database.SetFormDepartments(selectedForm(), departments), QStringLiteral("The form's departments were not changed."));
}

/*
 * Builds the dialogs with which an operator logs on to, creates, upgrades and sets up case
 * databases, changes a password or department, and picks cases or images. Constructors lay out the
 * widgets; afterwards the caller reads the choice through getters. Project, search result,
 * department, log-on and upgrade dialogs only collect input, while the password, settings and
 * new-database dialogs do their work in accept() and close only once it has succeeded. The image
 * search queries and opens cases while it is still on screen. The helpers at the top give the
 * dialogs the same buttons, input lines and warnings.
 */
#include "libs/casedb/DatabaseDialogs.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/casedb/Settings.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The buttons are wired to QDialog::accept and reject, which are virtual. OK therefore runs a
// dialog's own accept() where it has one, and that override decides whether the dialog closes: it
// must call QDialog::accept() itself to do so.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The echo mode masks the characters on screen only; text() still returns them in the clear. The
// object name lets findChild() reach the line.
QLineEdit *passwordLine(const QString &name, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setEchoMode(QLineEdit::Password);
    return line;
}

// The text is set in the constructor, before anyone can connect to the line, so a prefilled value
// sends no textChanged to a dialog's slots.
QLineEdit *line(const QString &name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

// A label of a text the database or its configuration holds: shown as it stands, never as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // QLabel's default, AutoText, renders a text that looks like HTML as rich text, so a name such
    // as "<b>Lab</b>" would lose its tags and turn bold. Plain format shows the characters
    // themselves.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Goes through the current Prompts object instead of a QMessageBox of its own, so whatever is
// installed there receives the dialogs' warnings.
void warn(const QString &text)
{
    platform::Prompts::current().messageBox(text, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
}

// Every configured connection and the local database, by name.
QStringList connectionNames(const CDatabaseConnectionsArray &connections)
{
    QStringList names;
    for (const CDatabaseConnection &connection : connections)
        names << connection.m_strName;
    if (!connections.Find(CDatabaseConnection::DefaultLocalName()))
        names << CDatabaseConnection::DefaultLocalName();
    return names;
}

} // namespace

// ---- CProjectDlg --------------------------------------------------------------------------------

CProjectDlg::CProjectDlg(const CControlList &fields, QWidget *parent)
    : QDialog(parent)
    , m_fields(new CFieldEditors(this))
{
    setObjectName(QStringLiteral("ProjectDlg"));
    setWindowTitle(QStringLiteral("New project"));
    m_fields->SetFields(fields, false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fields);
    layout->addWidget(okCancel(this));
}

// Reads the editors at the time of the call, so the dialog must still exist: fetch the fields
// after it was accepted and before it is destroyed.
CControlList CProjectDlg::GetFields() const
{
    return m_fields->GetFields();
}

// ---- CSearchResultDlg ---------------------------------------------------------------------------

CSearchResultDlg::CSearchResultDlg(CDatabaseUI &database, const QList<CCaseRecord> &cases, const QString &searchName,
                                   QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, 4, this))
{
    // Fills the table once from the cases handed in and does not search again. The caption names
    // the search when it has a name and is neutral otherwise.
    setObjectName(QStringLiteral("SearchResultDlg"));
    setWindowTitle(searchName.isEmpty() ? QStringLiteral("Cases found") : QStringLiteral("Cases found by '%1'").arg(searchName));
    const QString caseWord = database.GetCaseCaptionName();
    m_table->setHorizontalHeaderLabels({caseWord, QStringLiteral("Name"), QStringLiteral("Department"), QStringLiteral("Created")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are selected, which is why GetChosenCases needs to look at the first column only.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Records with a negative key are left out. The row number comes from the table and not from
    // the list, so rows stay without gaps: keys 7, -1 and 9 give rows 0 and 1.
    for (const CCaseRecord &record : cases) {
        if (record.caseKey < 0)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto *key = new QTableWidgetItem(QString::number(record.caseKey));
        // The key is kept as a number beside its text. GetChosenCases reads this role, so the
        // visible text can change its format without breaking the choice.
        key->setData(Qt::UserRole, record.caseKey);
        m_table->setItem(row, 0, key);
        m_table->setItem(row, 1, new QTableWidgetItem(record.caseFields.GetTitle()));
        m_table->setItem(row, 2, new QTableWidgetItem(record.departmentName));
        // The creation time is in seconds since 1970 and is shown as a date in this machine's time
        // zone, so a case made near midnight can show another day elsewhere.
        m_table->setItem(row, 3, new QTableWidgetItem(QDateTime::fromSecsSinceEpoch(record.created).toString(QStringLiteral("yyyy-MM-dd"))));
    }
    // Preselects the first case so that OK at once opens something; an empty table has no row to
    // select.
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the cases to open."), this));
    layout->addWidget(m_table);
    layout->addWidget(okCancel(this));
    resize(560, 360);
}

// Returns the keys in table order, whatever order the rows were clicked in. The list is empty when
// nothing is selected, since OK is not held back in that case. Column 0 has an item in each row
// because the constructor puts one there.
QList<int> CSearchResultDlg::GetChosenCases() const
{
    QList<int> keys;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->isSelected())
            keys << m_table->item(row, 0)->data(Qt::UserRole).toInt();
    }
    return keys;
}

// ---- CChangePasswordDlg -------------------------------------------------------------------------

CChangePasswordDlg::CChangePasswordDlg(CFennixDatabase &database, QWidget *parent)
    : QDialog(parent)
    , m_database(database)
    , m_old(passwordLine(QStringLiteral("OldPassword"), this))
    , m_new(passwordLine(QStringLiteral("NewPassword"), this))
    , m_confirm(passwordLine(QStringLiteral("ConfirmPassword"), this))
{
    setObjectName(QStringLiteral("ChangePasswordDlg"));
    setWindowTitle(QStringLiteral("Change password"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Old password:"), m_old);
    form->addRow(QStringLiteral("&New password:"), m_new);
    form->addRow(QStringLiteral("&Confirm new password:"), m_confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// Runs on OK. The two new entries are compared first because a typing slip can be told without the
// database; whether the old password is right is left to ChangeOwnPassword. After either failure
// the dialog stays open with its entries, so the operator can correct one line and try again.
void CChangePasswordDlg::accept()
{
    if (m_new->text() != m_confirm->text()) {
        warn(QStringLiteral("The new password and its confirmation differ."));
        return;
    }
    const CRetCode changed = m_database.ChangeOwnPassword(m_old->text(), m_new->text());
    if (!changed) {
        CDatabaseUI::ShowFailure(changed, QStringLiteral("The password was not changed."));
        return;
    }
    QDialog::accept();
}

// ---- CDatabaseSettingsDlg -----------------------------------------------------------------------

CDatabaseSettingsDlg::CDatabaseSettingsDlg(CFennixDatabase &database, QWidget *parent)
    : QDialog(parent)
    , m_database(database)
    , m_caseWord(line(QStringLiteral("CaseWord"), database.GetDatabaseEngine()->GetCaseExpression(), this))
    , m_maxHits(new QSpinBox(this))
{
    // The database must be open with an engine before this dialog is made: the word for a case is
    // read through GetDatabaseEngine() without a null check, here and again in accept().
    setObjectName(QStringLiteral("DatabaseSettingsDlg"));
    setWindowTitle(QStringLiteral("Database settings"));
    m_maxHits->setObjectName(QStringLiteral("MaxHits"));
    // The range must come before the value. A new QSpinBox goes from 0 to 99 and clamps what it is
    // given, so the usual 200 would turn into 99. A stored value outside 1 to 100000 is likewise
    // shown as the nearest limit.
    m_maxHits->setRange(1, 100000);
    m_maxHits->setValue(CSettings::Instance().GetSettingInt(QStringLiteral("MaxSearchResultsHits"), 200));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Word for a case:"), m_caseWord);
    form->addRow(QStringLiteral("Cases a &search lists:"), m_maxHits);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(QStringLiteral("These settings hold for every user of the database '%1'.").arg(database.GetDatabaseName()), this));
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// Stores the two settings one after the other, not as one step. The word is written only when it
// differs from the engine's present one; the limit is written on each OK, changed or not. The
// first failure ends the run and leaves the dialog open.
void CDatabaseSettingsDlg::accept()
{
    if (m_caseWord->text().trimmed() != m_database.GetDatabaseEngine()->GetCaseExpression()) {
        const CRetCode changed = m_database.SetCaseExpression(m_caseWord->text());
        if (!changed) {
            CDatabaseUI::ShowFailure(changed, QStringLiteral("The settings were not changed."));
            return;
        }
        // Set before the limit is written: if that second write fails and the operator then
        // cancels, the flag still tells that the new word is stored.
        m_changed = true;
    }
    const CRetCode hits = m_database.SetSetting(QStringLiteral("MaxSearchResultsHits"), QString::number(m_maxHits->value()), true);
    if (!hits) {
        CDatabaseUI::ShowFailure(hits, QStringLiteral("The settings were not changed."));
        return;
    }
    m_changed = true;
    QDialog::accept();
}

// ---- CChangeDepartmentDlg -----------------------------------------------------------------------

CChangeDepartmentDlg::CChangeDepartmentDlg(CFennixDatabase &database, QWidget *parent)
    : QDialog(parent)
    , m_departments(new QComboBox(this))
{
    // Offers the roles that the database returns for departments, shown as "department (role)",
    // with the current one chosen. The dialog changes nothing itself; the caller takes
    // GetDepartmentId() after OK.
    setObjectName(QStringLiteral("ChangeDepartmentDlg"));
    setWindowTitle(QStringLiteral("Change department"));
    m_departments->setObjectName(QStringLiteral("Departments"));
    QList<CDepartmentRole> roles;
    database.GetDepartmentRoles(roles);
    CDepartmentRole current;
    database.GetCurrentDepartmentRole(current);
    for (const CDepartmentRole &role : std::as_const(roles)) {
        // The department's id travels with the entry as item data, so GetDepartmentId does not
        // depend on the text, in which names may repeat.
        m_departments->addItem(QStringLiteral("%1 (%2)").arg(role.departmentName, role.roleName), role.departmentId);
        // The entry just added is the last one, hence count() - 1. When no role matches the
        // current department, the combo box stays on its first entry, which Qt selects as it is
        // added.
        if (role.departmentId == current.departmentId)
            m_departments->setCurrentIndex(m_departments->count() - 1);
    }
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Department:"), m_departments);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// Gives 0 when the list is empty, because the data of no entry is an invalid QVariant and converts
// to 0.
int CChangeDepartmentDlg::GetDepartmentId() const
{
    return m_departments->currentData().toInt();
}

// ---- CImageSearchDlg ----------------------------------------------------------------------------

CImageSearchDlg::CImageSearchDlg(CDatabaseUI &database, const QString &externalKey, int departmentId, QWidget *parent)
    : QDialog(parent)
    , m_database(database)
    , m_departmentId(departmentId)
    , m_externalKey(line(QStringLiteral("ExternalKey"), externalKey, this))
    , m_name(line(QStringLiteral("ImageName"), {}, this))
    , m_created(line(QStringLiteral("Created"), {}, this))
    , m_table(new QTableWidget(0, 4, this))
{
    // Builds the form and an empty table; nothing is searched until Search() runs, even when an
    // external key was handed in and stands in its line.
    setObjectName(QStringLiteral("ImageSearchDlg"));
    setWindowTitle(QStringLiteral("Search images"));
    m_created->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    m_table->setHorizontalHeaderLabels({database.GetCaseCaptionName(), QStringLiteral("Image"), QStringLiteral("Size"),
                                        QStringLiteral("Stored")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&External ID:"), m_externalKey);
    form->addRow(QStringLiteral("Image &name contains:"), m_name);
    // The case word is data and may hold an ampersand, which a label with a buddy reads as a
    // shortcut mark. Doubling it keeps it visible: "R&D case" becomes "R&&D case &created on:",
    // shown as "R&D case created on:" with C as the shortcut.
    QLabel *createdLabel = plainLabel(
        QStringLiteral("%1 &created on:").arg(database.GetCaseCaptionName().replace(QLatin1Char('&'), QStringLiteral("&&"))), this);
    createdLabel->setObjectName(QStringLiteral("CreatedLabel"));
    // The form layout sets a buddy only for labels it makes from a string. This one is made by
    // hand, and without a buddy the shortcut would not work and the ampersands would show as
    // typed.
    createdLabel->setBuddy(m_created);
    form->addRow(createdLabel, m_created);
    auto *search = new QPushButton(QStringLiteral("&Search"), this);
    auto *buttons = new QDialogButtonBox(this);
    // A button of the action role sends neither accepted nor rejected, so searching leaves the
    // dialog open and can be repeated.
    buttons->addButton(search, QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    connect(search, &QPushButton::clicked, this, [this] { Search(); });
    // Open and a double click take the same path: the dialog closes only if the case did open,
    // otherwise the results stay for another choice.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OpenSelected())
            QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (OpenSelected())
            QDialog::accept();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(560, 420);
}

// Asks the database for cases by external key and date, then goes through their images and filters
// these by name here. Returns the number of rows listed, and 0 without a database or after a
// failed search.
int CImageSearchDlg::Search()
{
    // Emptied before anything can fail, so results of an earlier search never stand beside newer
    // search terms.
    m_table->setRowCount(0);
    CFennixDatabase *database = m_database.GetDatabase();
    if (!database)
        return 0;
    CSearchCriteriaList criteria;
    // An empty line adds no criterion. With both lines empty the criteria list is empty, and the
    // search is narrowed only by the department and the hit limit.
    if (!m_externalKey->text().isEmpty())
        criteria << CSearchCriteria(QStringLiteral("ExternalKey"), m_externalKey->text(), CriteriaTextWhole);
    if (!m_created->text().isEmpty())
        criteria << CSearchCriteria(QStringLiteral("CreationDate"), m_created->text(), CriteriaEqual);
    QList<CCaseRecord> cases;
    // The limit counts cases, not images: 200 cases with three images each can fill 600 rows. The
    // image name is compared afterwards, so a matching image of a case beyond the limit is not
    // listed.
    const CRetCode found = database->SearchCases(criteria, {}, cases,
                                                 CSettings::Instance().GetSettingInt(QStringLiteral("MaxSearchResultsHits"), 200),
                                                 -1, m_departmentId);
    if (!found) {
        CDatabaseUI::ShowFailure(found, QStringLiteral("The image search failed."));
        return 0;
    }
    const QString part = m_name->text();
    for (const CCaseRecord &record : std::as_const(cases)) {
        // Spares a query for cases that have no images.
        if (record.imageCount == 0)
            continue;
        QList<CDatabaseImageInfo> images;
        // A case whose images cannot be read is passed over, and the remaining cases are still
        // listed.
        if (!database->GetCaseImages(record.caseKey, images))
            continue;
        for (const CDatabaseImageInfo &image : std::as_const(images)) {
            // A part of the name is enough and case does not matter: "front" finds "Front_01.tif".
            // An empty line lets all names through.
            if (!part.isEmpty() && !image.name.contains(part, Qt::CaseInsensitive))
                continue;
            const int row = m_table->rowCount();
            m_table->insertRow(row);
            // A case without a title would leave a blank after its number ("12 "), which trimmed()
            // removes.
            auto *caseItem = new QTableWidgetItem(QStringLiteral("%1 %2").arg(record.caseKey).arg(record.caseFields.GetTitle()).trimmed());
            // The row's first item carries what OpenSelected needs: the case key in UserRole and
            // the image's identity in the role after it. Both places must use the same roles and
            // column.
            caseItem->setData(Qt::UserRole, record.caseKey);
            caseItem->setData(Qt::UserRole + 1, image.identity);
            m_table->setItem(row, 0, caseItem);
            m_table->setItem(row, 1, new QTableWidgetItem(image.name));
            m_table->setItem(row, 2, new QTableWidgetItem(QStringLiteral("%1 x %2").arg(image.width).arg(image.height)));
            m_table->setItem(row, 3, new QTableWidgetItem(QDateTime::fromSecsSinceEpoch(image.stored).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        }
    }
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
    return m_table->rowCount();
}

// Returns true only when the case was opened; the callers close the dialog on that. With no
// current row, as in an empty table, nothing happens and the dialog stays.
bool CImageSearchDlg::OpenSelected()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return false;
    const int caseKey = m_table->item(row, 0)->data(Qt::UserRole).toInt();
    const QString identity = m_table->item(row, 0)->data(Qt::UserRole + 1).toString();
    const CRetCode opened = m_database.OpenCase(caseKey, parentWidget());
    if (!opened) {
        CDatabaseUI::ShowFailure(opened, QStringLiteral("The case could not be opened."));
        return false;
    }
    // Comes after OpenCase has succeeded, as the image to show belongs to the case just opened.
    m_database.ShowImage(caseKey, identity);
    return true;
}

// ---- CLogonDlg ----------------------------------------------------------------------------------

CLogonDlg::CLogonDlg(const CDatabaseConnectionsArray &connections, const QString &database, const QString &user,
                     const QString &password, QWidget *parent)
    : QDialog(parent)
    , m_connections(connections)
    , m_database(new QComboBox(this))
    , m_user(line(QStringLiteral("User"), user, this))
    , m_password(passwordLine(QStringLiteral("Password"), this))
    , m_confirm(passwordLine(QStringLiteral("ConfirmPassword"), this))
    , m_confirmLabel(new QLabel(QStringLiteral("&Confirm password:"), this))
    , m_note(plainLabel(QString(), this))
    , m_department(new QComboBox(this))
    , m_serverPassword(passwordLine(QStringLiteral("ServerPassword"), this))
{
    // Prefills the form with the database, user and password handed in. The dialog does not log on
    // itself: the caller reads the getters after OK.
    setObjectName(QStringLiteral("LogonDlg"));
    setWindowTitle(QStringLiteral("Log on to a database"));
    m_database->setObjectName(QStringLiteral("Database"));
    m_database->addItems(connectionNames(m_connections));
    // MatchFixedString compares without regard to case, as connection names are compared
    // elsewhere, so "local" finds "Local". An unknown or empty name gives -1, and the first entry
    // is chosen instead.
    const int chosen = m_database->findText(database, Qt::MatchFixedString);
    m_database->setCurrentIndex(chosen >= 0 ? chosen : 0);
    m_password->setText(password);
    m_department->setObjectName(QStringLiteral("Department"));
    // Editable, so that a department can be typed; no entries are added here, and an empty line
    // shows the placeholder.
    m_department->setEditable(true);
    m_department->setPlaceholderText(QStringLiteral("(your usual department)"));
    m_note->setWordWrap(true);
    m_serverPassword->setPlaceholderText(QStringLiteral("only when the server asks for one"));
    // The label is an object of its own, not a string for the form, because SetNewDatabase hides
    // and shows it together with its line.
    m_confirmLabel->setBuddy(m_confirm);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Database:"), m_database);
    form->addRow(QStringLiteral("&User:"), m_user);
    form->addRow(QStringLiteral("&Password:"), m_password);
    form->addRow(m_confirmLabel, m_confirm);
    form->addRow(QStringLiteral("Depar&tment:"), m_department);
    form->addRow(QStringLiteral("&Server password:"), m_serverPassword);
    auto *layout = new QVBoxLayout(this);
    // Connections of Config.ini that cannot be used are not offered: the operator learns which and why.
    if (const QString leftOut = m_connections.LeftOutText(); !leftOut.isEmpty()) {
        QLabel *note = plainLabel(leftOut, this);
        note->setObjectName(QStringLiteral("LeftOutNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(form);
    layout->addWidget(m_note);
    layout->addWidget(okCancel(this));
    // Connected after the list was filled and its entry chosen, so those steps trigger no call.
    // The starting state is therefore set by the direct call two lines below.
    connect(m_database, &QComboBox::currentIndexChanged, this, &CLogonDlg::onDatabaseChanged);
    SetNewDatabase(false);
    onDatabaseChanged();
    // With the user known, the password is the next thing to type.
    if (!user.isEmpty())
        m_password->setFocus();
}

// Only a PostgreSQL connection can ask for a server password. For an SQLite file, or a name that
// Find does not know, the line is disabled, which also makes GetServerPassword return nothing.
void CLogonDlg::onDatabaseChanged()
{
    const CDatabaseConnection *configured = m_connections.Find(GetDatabase());
    m_serverPassword->setEnabled(configured && configured->IsPostgreSQL());
}

QString CLogonDlg::GetDatabase() const
{
    return m_database->currentText();
}

// Blanks around the name are dropped, while GetPassword returns its text untouched, since blanks
// can be part of a password.
QString CLogonDlg::GetUser() const
{
    return m_user->text().trimmed();
}

QString CLogonDlg::GetPassword() const
{
    return m_password->text();
}

QString CLogonDlg::GetDepartment() const
{
    return m_department->currentText().trimmed();
}

// A password typed for a server stays in the line when the operator switches to an SQLite
// database. Checking for the enabled state keeps it from being handed out with that other
// database.
QString CLogonDlg::GetServerPassword() const
{
    return m_serverPassword->isEnabled() ? m_serverPassword->text() : QString();
}

// Switches between logging on and making the first user. It shows or hides the second password
// line with its label and note, and sets the flag by which accept() demands a matching pair. The
// note names the database chosen at the time of the call.
void CLogonDlg::SetNewDatabase(bool isNew)
{
    m_isNew = isNew;
    m_confirm->setVisible(isNew);
    m_confirmLabel->setVisible(isNew);
    m_note->setText(isNew ? QStringLiteral("The database '%1' has no users yet: the user you enter becomes its administrator. "
                                           "Type the password twice.")
                                .arg(GetDatabase())
                          : QString());
    m_note->setVisible(isNew);
}

// Checks only what can be told without the database. The password is compared when the user is
// about to be created, where a typing slip would become the real password; for a database that has
// users, even an empty one is passed on to the caller.
void CLogonDlg::accept()
{
    if (GetUser().isEmpty()) {
        warn(QStringLiteral("Enter your user name."));
        return;
    }
    if (m_isNew && (m_password->text().isEmpty() || m_password->text() != m_confirm->text())) {
        warn(QStringLiteral("Type the same, non-empty password in both lines."));
        return;
    }
    QDialog::accept();
}

// ---- CNewDatabaseWizard -------------------------------------------------------------------------

CNewDatabaseWizard::CNewDatabaseWizard(QWidget *parent)
    : QDialog(parent)
    , m_name(line(QStringLiteral("Name"), {}, this))
    , m_configuredNote(new QLabel(this))
    , m_kind(new QComboBox(this))
    , m_file(line(QStringLiteral("File"), {}, this))
    , m_browse(new QPushButton(QStringLiteral("&Browse..."), this))
    , m_host(line(QStringLiteral("Host"), {}, this))
    , m_port(new QSpinBox(this))
    , m_serverDatabase(line(QStringLiteral("ServerDatabase"), {}, this))
    , m_serverUser(line(QStringLiteral("ServerUser"), {}, this))
    , m_serverPassword(passwordLine(QStringLiteral("ServerPassword"), this))
    , m_user(line(QStringLiteral("User"), {}, this))
    , m_password(passwordLine(QStringLiteral("Password"), this))
    , m_confirm(passwordLine(QStringLiteral("ConfirmPassword"), this))
{
    // Lets the operator describe a new database, or name one that Config.ini already lists, and
    // enter its first administrator. accept() then creates it.
    setObjectName(QStringLiteral("NewDatabaseWizard"));
    setWindowTitle(QStringLiteral("Create new database"));
    m_kind->setObjectName(QStringLiteral("Kind"));
    m_kind->addItem(QStringLiteral("A file on this computer (SQLite)"), QString::fromLatin1(CDatabaseConnection::SQLite));
    m_kind->addItem(QStringLiteral("A database on a lab server (PostgreSQL)"), QString::fromLatin1(CDatabaseConnection::PostgreSQL));
    m_port->setObjectName(QStringLiteral("Port"));
    // Set before the value, as a new spin box ends at 99 and would cut 5432 down to that.
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    // Must be loaded before the first onNameChanged, because configured() looks names up in this
    // list.
    m_configured.Load();
    m_configuredNote->setObjectName(QStringLiteral("ConfiguredNote"));
    m_configuredNote->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_name);
    form->addRow(m_configuredNote);
    form->addRow(QStringLiteral("&Kind:"), m_kind);
    auto *fileLabel = new QLabel(QStringLiteral("&File:"), this);
    // The field of this row is a layout holding two widgets, so the form cannot tell which one the
    // label's shortcut should reach; the buddy says it is the line.
    fileLabel->setBuddy(m_file);
    form->addRow(fileLabel, fileRow);
    form->addRow(QStringLiteral("&Server:"), m_host);
    form->addRow(QStringLiteral("P&ort:"), m_port);
    form->addRow(QStringLiteral("Server &database:"), m_serverDatabase);
    form->addRow(QStringLiteral("Server &login:"), m_serverUser);
    form->addRow(QStringLiteral("Server pass&word:"), m_serverPassword);
    form->addRow(new QLabel(QStringLiteral("The database's first administrator:"), this));
    form->addRow(QStringLiteral("&User:"), m_user);
    form->addRow(QStringLiteral("&Password:"), m_password);
    form->addRow(QStringLiteral("&Confirm password:"), m_confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("A PostgreSQL database must exist on the server and be empty. "
                                                "Its password is not stored: keep it in ~/.pgpass."),
                                 this));
    layout->addWidget(okCancel(this));
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CNewDatabaseWizard::onKindChanged);
    connect(m_name, &QLineEdit::textChanged, this, &CNewDatabaseWizard::onNameChanged);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString path = platform::Prompts::current().saveFile(QStringLiteral("New database file"),
                                                                   m_file->text(), QStringLiteral("Databases (*.sqlite)"));
        // A cancelled file dialog gives an empty path, and the file entered before is then kept.
        if (!path.isEmpty())
            m_file->setText(path);
    });
    // Brings the note and the fields into their starting state, as no signal has done so yet.
    onNameChanged();
}

// The configured connection that the typed name stands for, or null when a new one is being
// described. The local database's name is ruled out before the lookup, because Find also answers
// to it when it is not configured. The result belongs to the list and must not be deleted.
const CDatabaseConnection *CNewDatabaseWizard::configured() const
{
    const QString name = GetName();
    if (name.compare(CDatabaseConnection::DefaultLocalName(), Qt::CaseInsensitive) == 0)
        return nullptr; // the machine's own, made at its first log-on
    return m_configured.Find(name);
}

// Runs on each keystroke, so the form can lock and unlock while a name is typed. With "Lab"
// configured, typing "Lab2" passes through "Lab": the fields are filled and locked, then freed at
// the "2" with the filled-in texts still there to edit.
void CNewDatabaseWizard::onNameChanged()
{
    const CDatabaseConnection *connection = configured();
    m_configuredNote->setVisible(connection != nullptr);
    m_kind->setEnabled(connection == nullptr);
    if (!connection) {
        onKindChanged();
        return;
    }
    m_configuredNote->setText(QStringLiteral("'%1' is set up in Config.ini: the case database is made in that database.")
                                  .arg(connection->m_strName));
    // This can send currentIndexChanged and so call onKindChanged, which returns at once for a
    // configured name and leaves the locking to the lines below.
    m_kind->setCurrentIndex(m_kind->findData(connection->m_strDriver));
    m_file->setText(connection->m_strFile);
    m_host->setText(connection->m_strHost);
    m_port->setValue(connection->m_nPort);
    m_serverDatabase->setText(connection->m_strDatabase);
    m_serverUser->setText(connection->m_strUser);
    // The list's type is written out because the pointers are of different classes and no common
    // type could be deduced from the braces.
    for (QWidget *field : std::initializer_list<QWidget *>{m_file, m_browse, m_host, m_port, m_serverDatabase, m_serverUser})
        field->setEnabled(false);
    // The one connection field left open: Config.ini holds no server password, so it may have to
    // be typed even for a configured server.
    m_serverPassword->setEnabled(connection->IsPostgreSQL());
}

// Enables the fields of the chosen kind and disables the others. It does nothing for a configured
// name, whose fields must stay locked.
void CNewDatabaseWizard::onKindChanged()
{
    if (configured())
        return;
    const bool sqlite = m_kind->currentData().toString() == QLatin1String(CDatabaseConnection::SQLite);
    m_file->setEnabled(sqlite);
    m_browse->setEnabled(sqlite);
    for (QWidget *server : std::initializer_list<QWidget *>{m_host, m_port, m_serverDatabase, m_serverUser, m_serverPassword})
        server->setEnabled(!sqlite);
}

// Describes the database to create. A configured connection is returned whole, not rebuilt from
// the fields.
CDatabaseConnection CNewDatabaseWizard::GetConnection() const
{
    // Its options too, which this dialog does not ask for.
    if (const CDatabaseConnection *connection = configured())
        return *connection;
    CDatabaseConnection connection;
    connection.m_strName = m_name->text().trimmed();
    connection.m_strDriver = m_kind->currentData().toString();
    // Only the chosen kind's fields are taken over. A host typed before switching to SQLite is not
    // stored: the host stays empty and the port keeps its default of 5432.
    if (connection.IsSQLite()) {
        connection.m_strFile = m_file->text().trimmed();
    } else {
        connection.m_strHost = m_host->text().trimmed();
        connection.m_nPort = m_port->value();
        connection.m_strDatabase = m_serverDatabase->text().trimmed();
        connection.m_strUser = m_serverUser->text().trimmed();
    }
    return connection;
}

QString CNewDatabaseWizard::GetName() const
{
    return m_name->text().trimmed();
}

QString CNewDatabaseWizard::GetUser() const
{
    return m_user->text().trimmed();
}

QString CNewDatabaseWizard::GetPassword() const
{
    return m_password->text();
}

// Works from cheap to costly: name, connection, file and password are checked before a database is
// touched, then the database is made, and Config.ini comes last. A failure at any step shows a
// message and leaves the dialog open.
void CNewDatabaseWizard::accept()
{
    const CDatabaseConnection connection = GetConnection();
    const bool isConfigured = configured() != nullptr;
    // Read again instead of using the list from the constructor, so that entries written since the
    // dialog opened count in the name check and are kept when the list is saved.
    CDatabaseConnectionsArray connections;
    connections.Load();
    // A new connection must not take a name in use, as Put would replace that entry. A configured
    // name is allowed, since creating the case database in it is the purpose. The local database's
    // name is refused in either case.
    if ((!isConfigured && connections.Find(connection.m_strName))
        || connection.m_strName.compare(CDatabaseConnection::DefaultLocalName(), Qt::CaseInsensitive) == 0) {
        warn(QStringLiteral("A database named '%1' exists already.").arg(connection.m_strName));
        return;
    }
    if (const QString problem = connection.Validate(); !problem.isEmpty()) {
        warn(problem);
        return;
    }
    // A new connection must not take over a file that is already there. For a configured one the
    // file may exist; whether it is in use is decided by its users further down.
    if (!isConfigured && connection.IsSQLite() && QFileInfo::exists(connection.m_strFile)) {
        warn(QStringLiteral("The file %1 exists already; choose a new one.").arg(connection.m_strFile));
        return;
    }
    if (GetUser().isEmpty() || GetPassword().isEmpty() || GetPassword() != m_confirm->text()) {
        warn(QStringLiteral("Enter the administrator's name and the same, non-empty password in both lines."));
        return;
    }
    CFennixDatabase database;
    // From here the result is handed from step to step, and each step runs only if those before it
    // succeeded. The first failure is thus the one reported at the end.
    CRetCode result = database.Open(connection, m_serverPassword->text(), CFennixDatabase::OpenMode::CreateIfEmpty);
    // Users mean that someone works with this database, so no further administrator is added: with
    // 0 users it goes on, with 3 it stops here.
    if (result && database.CountUsers() > 0)
        result = CRetCode::Failure(QStringLiteral("The database '%1' is in use already; log on to it.").arg(connection.m_strName),
                                   casedb::kCodeInvalid);
    if (result)
        result = database.CreateFirstAdministrator(GetUser(), GetPassword());
    // Closed on success and failure alike, before a message box can keep the connection open while
    // it waits.
    database.Close();
    if (!result) {
        // (not ShowFailure: no frame holds this connection to tell of a lost one)
        result.ShowMessage(QStringLiteral("The database was not created."), platform::Prompts::Icon::Warning);
        return;
    }
    // A configured connection stays as its administrator wrote it (Config.ini may be theirs alone).
    if (!isConfigured) {
        // Done only after the database was created, so a failed attempt leaves no entry for it in
        // Config.ini.
        connections.Put(connection);
        if (!connections.Save()) {
            warn(QStringLiteral("The database was created, but the list of databases in Config.ini could not be written."));
            return;
        }
    }
    QDialog::accept();
}

// ---- CUpgradeDatabaseDlg ------------------------------------------------------------------------

CUpgradeDatabaseDlg::CUpgradeDatabaseDlg(const CDatabaseConnectionsArray &connections, QWidget *parent)
    : QDialog(parent)
    , m_database(new QComboBox(this))
    , m_serverPassword(passwordLine(QStringLiteral("ServerPassword"), this))
{
    // Collects which database to upgrade and the server password. Nothing is opened or changed
    // here; that is left to the caller after OK.
    setObjectName(QStringLiteral("UpgradeDatabaseDlg"));
    setWindowTitle(QStringLiteral("Upgrade old database"));
    m_database->setObjectName(QStringLiteral("Database"));
    m_database->addItems(connectionNames(connections));
    m_serverPassword->setPlaceholderText(QStringLiteral("only when the server asks for one"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Database:"), m_database);
    form->addRow(QStringLiteral("&Server password:"), m_serverPassword);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Back the database up before you upgrade it: older versions of the program "
                                                "cannot use it afterwards."),
                                 this));
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

QString CUpgradeDatabaseDlg::GetDatabase() const
{
    return m_database->currentText();
}

// Returned as typed whatever kind of database is chosen: unlike in the log-on dialog, this line is
// not disabled for SQLite files.
QString CUpgradeDatabaseDlg::GetServerPassword() const
{
    return m_serverPassword->text();
}

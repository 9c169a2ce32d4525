/*
 * Edits the list of database connections, with the names on the left and the fields of the
 * selected entry on the right. m_connections holds the entries in the order of the list rows, so a
 * row number indexes both. Selecting a row fills the fields through showEntry. Apply and Remove
 * change m_connections and then call fillList, which has to follow such a change to keep the two
 * in step. The changes reach Config.ini only when OnOK saves them.
 */
#include "libs/casedb/ManageDatabaseConnectionsPage.h"

#include "platform/Prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The object name lets findChild reach the field; returning the widget lets the constructor's
// initialiser list use the call.
QLineEdit *named(const QString &name, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(name);
    return line;
}

} // namespace

CManageDatabaseConnectionsPage::CManageDatabaseConnectionsPage(QWidget *parent)
    : QWidget(parent)
    , m_list(new QListWidget(this))
    , m_name(named(QStringLiteral("Name"), this))
    , m_kind(new QComboBox(this))
    , m_file(named(QStringLiteral("File"), this))
    , m_host(named(QStringLiteral("Host"), this))
    , m_port(new QSpinBox(this))
    , m_database(named(QStringLiteral("Database"), this))
    , m_user(named(QStringLiteral("User"), this))
    , m_options(named(QStringLiteral("Options"), this))
{
    setObjectName(QStringLiteral("CManageDatabaseConnectionsPage"));
    setWindowTitle(QStringLiteral("Databases"));
    m_kind->setObjectName(QStringLiteral("Kind"));
    m_kind->addItem(QStringLiteral("SQLite file"), QString::fromLatin1(CDatabaseConnection::SQLite));
    m_kind->addItem(QStringLiteral("PostgreSQL server"), QString::fromLatin1(CDatabaseConnection::PostgreSQL));
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_options->setPlaceholderText(QStringLiteral("sslmode=verify-full;sslrootcert=/path/ca.pem"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Name:"), m_name);
    form->addRow(QStringLiteral("&Kind:"), m_kind);
    form->addRow(QStringLiteral("&File:"), m_file);
    form->addRow(QStringLiteral("&Server:"), m_host);
    form->addRow(QStringLiteral("P&ort:"), m_port);
    form->addRow(QStringLiteral("&Database:"), m_database);
    form->addRow(QStringLiteral("Server &login:"), m_user);
    form->addRow(QStringLiteral("O&ptions:"), m_options);
    auto *buttons = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("&Apply"), this);
    auto *remove = new QPushButton(QStringLiteral("&Remove"), this);
    buttons->addWidget(apply);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    right->addStretch();
    // Loaded before the note and the list are built, as both read from it.
    m_connections.Load();
    auto *columns = new QHBoxLayout;
    columns->addWidget(m_list, 1);
    columns->addLayout(right, 2);
    auto *layout = new QVBoxLayout(this);
    // Entries of Config.ini that cannot be used are not listed; OK keeps them in the file as they are.
    if (const QString leftOut = m_connections.LeftOutText(); !leftOut.isEmpty()) {
        auto *note = new QLabel(leftOut, this);
        note->setObjectName(QStringLiteral("LeftOutNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(columns);
    connect(m_list, &QListWidget::currentRowChanged, this, &CManageDatabaseConnectionsPage::showEntry);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CManageDatabaseConnectionsPage::onKindChanged);
    connect(apply, &QPushButton::clicked, this, &CManageDatabaseConnectionsPage::ApplyEntry);
    connect(remove, &QPushButton::clicked, this, &CManageDatabaseConnectionsPage::RemoveSelected);
    // Comes last, as it fills the fields through showEntry and so settles which of them are
    // enabled.
    fillList();
}

void CManageDatabaseConnectionsPage::fillList()
{
    // Remembered by name, as row numbers shift when an entry is removed.
    const QString current = m_list->currentItem() ? m_list->currentItem()->text() : QString();
    // Without the block, clear could report a change of row and showEntry would run while the list
    // is half built.
    m_list->blockSignals(true);
    m_list->clear();
    for (const CDatabaseConnection &connection : std::as_const(m_connections))
        m_list->addItem(connection.m_strName);
    m_list->blockSignals(false);
    Select(current);
    if (m_list->currentRow() < 0 && m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Needed although a new selection calls showEntry by signal: when the list is now empty, no
    // row gets selected and the fields would keep the removed entry.
    showEntry();
}

// Compares without regard to case; when no name fits, the selection stays as it is.
void CManageDatabaseConnectionsPage::Select(const QString &name)
{
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->text().compare(name, Qt::CaseInsensitive) == 0)
            m_list->setCurrentRow(row);
    }
}

void CManageDatabaseConnectionsPage::showEntry()
{
    const int row = m_list->currentRow();
    // With no row selected, the fields show the values of a default CDatabaseConnection.
    const CDatabaseConnection connection = row >= 0 && row < m_connections.size() ? m_connections[row] : CDatabaseConnection();
    m_name->setText(connection.m_strName);
    // A driver that is not in the box falls back to index 0, the SQLite entry.
    m_kind->setCurrentIndex(qMax(0, m_kind->findData(connection.m_strDriver)));
    m_file->setText(connection.m_strFile);
    m_host->setText(connection.m_strHost);
    m_port->setValue(connection.m_nPort);
    m_database->setText(connection.m_strDatabase);
    m_user->setText(connection.m_strUser);
    m_options->setText(connection.m_strOptions);
    // setCurrentIndex sends its signal only when the index changes, so the enabled state is set
    // here in either case.
    onKindChanged();
}

void CManageDatabaseConnectionsPage::onKindChanged()
{
    const bool sqlite = m_kind->currentData().toString() == QLatin1String(CDatabaseConnection::SQLite);
    m_file->setEnabled(sqlite);
    for (QWidget *server : std::initializer_list<QWidget *>{m_host, m_port, m_database, m_user, m_options})
        server->setEnabled(!sqlite);
}

CDatabaseConnection CManageDatabaseConnectionsPage::entryFromFields() const
{
    CDatabaseConnection connection;
    connection.m_strName = m_name->text().trimmed();
    connection.m_strDriver = m_kind->currentData().toString();
    // IsSQLite depends on the driver set just above. Only the fields of the chosen kind are taken:
    // the disabled ones may still show text from before the kind was switched, and that must not
    // end up in the entry.
    if (connection.IsSQLite()) {
        connection.m_strFile = m_file->text().trimmed();
    } else {
        connection.m_strHost = m_host->text().trimmed();
        connection.m_nPort = m_port->value();
        connection.m_strDatabase = m_database->text().trimmed();
        connection.m_strUser = m_user->text().trimmed();
        connection.m_strOptions = m_options->text().trimmed();
    }
    return connection;
}

bool CManageDatabaseConnectionsPage::ApplyEntry()
{
    const CDatabaseConnection connection = entryFromFields();
    if (const QString problem = connection.Validate(); !problem.isEmpty()) {
        platform::Prompts::current().messageBox(problem, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        return false;
    }
    const int row = m_list->currentRow();
    // A name that no entry has yet renames the selected one in its place: with "Lab" selected,
    // applying "Lab 2" changes that row. If the name is unchanged but for case, or belongs to
    // another entry, Put takes the connection instead. The row is tested first, so that
    // m_connections is not indexed with -1.
    const bool renamesSelected = row >= 0 && row < m_connections.size()
                                 && m_connections[row].m_strName.compare(connection.m_strName, Qt::CaseInsensitive) != 0
                                 && !m_connections.Find(connection.m_strName);
    if (renamesSelected)
        m_connections[row] = connection;
    else
        m_connections.Put(connection);
    fillList();
    // After a rename, fillList looks for the old name, does not find it and picks the first row;
    // this moves the selection to the applied entry.
    Select(connection.m_strName);
    return true;
}

bool CManageDatabaseConnectionsPage::RemoveSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_connections.size())
        return false;
    m_connections.removeAt(row);
    fillList();
    return true;
}

// Returns false when the file cannot be written; the entries stay in m_connections, so that saving
// can be tried again.
bool CManageDatabaseConnectionsPage::OnOK()
{
    if (m_connections.Save())
        return true;
    platform::Prompts::current().messageBox(QStringLiteral("The list of databases could not be written to Config.ini."),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
    return false;
}

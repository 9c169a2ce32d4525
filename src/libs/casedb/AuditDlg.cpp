/*
 * Shows audit entries from the database in a read-only table, loaded on demand. Setting the case
 * keys only marks the table stale; the next show event or row count request runs the query and
 * rebuilds the rows. Cell text is taken straight from the table, so before the dialog is shown,
 * ask for the row count first.
 */
#include "libs/casedb/AuditDlg.h"

#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

CAuditDlg::CAuditDlg(CFennixDatabase &database, QWidget *parent)
    : QDialog(parent)
    , m_database(database)
    , m_table(new QTableWidget(0, 5, this))
{
    setObjectName(QStringLiteral("AuditDlg"));
    setWindowTitle(QStringLiteral("History"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("When"), QStringLiteral("User"), m_database.GetDatabaseEngine()->GetCaseExpression(),
                                        QStringLiteral("What"), QStringLiteral("Details")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt gives Close the reject role, so the button arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(720, 420);
}

void CAuditDlg::SetSearchCaseOnly(const QList<int> &caseKeys)
{
    m_caseKeys = caseKeys;
    // Rows already on screen stay until the next show event or GetRowCount call.
    m_filled = false;
}

void CAuditDlg::showEvent(QShowEvent *event)
{
    if (!m_filled)
        fill();
    QDialog::showEvent(event);
}

int CAuditDlg::GetRowCount() const
{
    if (!m_filled)
        const_cast<CAuditDlg *>(this)->fill();
    return m_table->rowCount();
}

QString CAuditDlg::GetCellText(int row, int column) const
{
    const QTableWidgetItem *item = m_table->item(row, column);
    return item ? item->text() : QString();
}

void CAuditDlg::fill()
{
    // Set before the read, so a failed read counts as filled too: the table stays empty and the
    // message is not repeated until SetSearchCaseOnly clears the flag.
    m_filled = true;
    m_table->setRowCount(0);
    QList<CAuditEntry> entries;
    const CRetCode read = m_database.GetAudit(m_caseKeys, entries);
    if (!read) {
        CDatabaseUI::ShowFailure(read, QStringLiteral("The history could not be read."));
        return;
    }
    m_table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const CAuditEntry &entry = entries[row];
        // Times appear in local time. A negative case key leaves its cell blank, while 0 shows as
        // "0"; a detail of 800 characters is cut to its first 500.
        const QStringList cells{QDateTime::fromSecsSinceEpoch(entry.at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                entry.userLogin, entry.caseKey < 0 ? QString() : QString::number(entry.caseKey), entry.action,
                                entry.detail.left(500)};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    m_table->resizeColumnsToContents();
}

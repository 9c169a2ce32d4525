#pragma once

#include <QDialog>
#include <QList>

class CFennixDatabase;
class QTableWidget;

// The audit log: who changed what and when, newest first; for the chosen cases only once
// SetSearchCaseOnly was given them, else for every case the user sees.
class CAuditDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAuditDlg(CFennixDatabase &database, QWidget *parent = nullptr);

    void SetSearchCaseOnly(const QList<int> &caseKeys);
    // Rows shown (for tests).
    int GetRowCount() const;
    QString GetCellText(int row, int column) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    CFennixDatabase &m_database;
    QList<int> m_caseKeys;
    QTableWidget *m_table;
    bool m_filled = false;
};

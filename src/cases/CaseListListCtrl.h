#pragma once

#include "cases/CaseListItem.h"
#include "libs/casedb/DatabaseTypes.h"
#include "platform/WindowHandle.h"

#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

class CFennixDatabase;
class QMenu;

// The list view of the case search pane: one row per found case, one column per fixed case property,
// per field of the first found case's form and per field of the project form. A cell of a field sits
// in the column of that field's name, so cases of other forms never put values under a wrong caption.
// The column layout (order, widths, shown columns, sorting) is kept in the profile. A double click
// opens the selected cases and a new selection refreshes the case image preview, through commands to
// the main window.
class CCaseListListCtrl : public QTreeWidget
{
public:
    static constexpr int kKeyColumn = 0;
    static constexpr int kCreatedColumn = 1;
    static constexpr int kCountsColumn = 2;

    explicit CCaseListListCtrl(QWidget *parent = nullptr);
    ~CCaseListListCtrl() override;

    // The window that receives the list's commands (open, delete, history, preview).
    void SetMainWindow(platform::WindowHandle window) { m_mainWindow = window; }

    // Removes every row and every column and keeps the database (null while logged out).
    void SetDatabase(CFennixDatabase *database);
    CFennixDatabase *GetDatabase() const { return m_database; }
    // Rows made per turn of the event loop while the list fills.
    static constexpr qsizetype kFillSlice = 250;

    // Columns for these cases and one row per case, in the given order, then sorted as the header
    // says. The first slice of rows is there on return, the others follow from the event loop.
    void SetCases(const QList<CCaseRecord> &records);
    bool IsFilling() const { return m_pendingNext < m_pending.size(); }
    // Makes the rows still to come at once; the single-case operations below do it first.
    void FinishFill();
    // Reads the case and shows it at the row position (-1: at the end); false when the list has no
    // columns, shows the case already, or the case is not found.
    bool AddCase(int caseKey, int position = -1);
    void RemoveCase(int caseKey);
    // Makes the case's row the only selected one; false when no row shows it.
    bool SelectCase(int caseKey);
    // Reads the case again: its counts, fields and last change; a case not shown is added.
    bool RefreshCase(int caseKey);
    bool RefreshDepartmentNodes() { return true; }
    // The selected rows' cases (their keys only); true when items is not empty afterwards.
    bool GetSelectedCases(QList<CaseListItem> &items) const;
    int GetSelectedCount() const;

    // The row showing the case, or -1.
    int FindRow(int caseKey) const;
    int GetRowKey(int row) const;
    // The text of a row's cell under the column of that caption; empty when there is no such column.
    QString CellText(int row, const QString &caption) const;
    int ColumnOf(const QString &caption) const;
    QStringList ColumnCaptions() const;
    bool IsRowLocked(int row) const;

    // The column chooser (right click on the header) and the row menu (right click on a row).
    QMenu *ShowColumnMenu(const QPoint &globalPoint);
    QMenu *ShowRowMenu(const QPoint &globalPoint);
    // The column at that position is shown or hidden; the layout is saved.
    void ToggleColumn(int column);
    bool IsOfferedInChooser(int column) const;

    void SaveReportState() const;
    void LoadReportState();

    // What a double click on the row does (nothing below the rows: row -1).
    void OnRowDoubleClicked(int row);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The column a saved layout key names, or from older layouts the first column of that caption
    // not taken yet; -1 when none.
    int columnOfSaved(const QString &saved, const QSet<int> &taken) const;
    QTreeWidgetItem *makeCaseRow(const CCaseRecord &record) const;
    void addCaseRow(const CCaseRecord &record, int position);
    void fillRows(qsizetype count);
    void dropPendingRows();
    void fillCaseCells(QTreeWidgetItem *row, const CCaseRecord &record) const;
    bool findOne(int caseKey, int limit, CCaseRecord &record) const;
    void sendCommand(int id) const;

    CFennixDatabase *m_database = nullptr;
    platform::WindowHandle m_mainWindow;
    QStringList m_caseColumnNames;
    QStringList m_projectColumnNames;
    QList<bool> m_offered; // per column: offered in the column chooser
    QStringList m_layoutKeys; // per column: what it shows (a fixed property's string id, a field's name)
    int m_lastChangeColumn = -1;
    bool m_filling = false;
    QList<CCaseRecord> m_pending; // the records of the rows still to come from m_pendingNext on
    qsizetype m_pendingNext = 0;
    QTimer m_fillTimer;
};

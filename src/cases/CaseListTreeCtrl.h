#pragma once

#include "cases/CaseListItem.h"
#include "platform/WindowHandle.h"
#include "resources/CommandIds.h"

#include <QMap>
#include <QTimer>
#include <QTreeWidget>

struct CCaseRecord;
class CFennixDatabase;
class QMenu;

// The tree view of the case search pane: the open database at the root, its departments, their
// projects and the projects' cases, as the last search found them. Every item carries its
// CaseListItem. The tree turns double clicks, Enter, Delete and its context menu into the main
// window's case commands, and a settled change of selection into the preview's refresh (ID_CASE_REFRESH_PREVIEW).
class CCaseListTreeCtrl : public QTreeWidget
{
public:
    static constexpr int kSelectionDelayMs = 200;

    explicit CCaseListTreeCtrl(QWidget *parent = nullptr);

    void SetMainWindow(platform::WindowHandle window) { m_mainWindow = window; }

    // Keeps the database (null while logged out) and removes every item.
    void SetDatabase(CFennixDatabase *database);
    CFennixDatabase *GetDatabase() const { return m_database; }
    // Replaces the tree by the found cases.
    void SetResults(const QList<CCaseRecord> &records);
    // The tree from these items, sorted by their sort keys.
    void FillTree(QList<CaseListItem> items);

    // The selected cases (with withProjects, a selected project's cases too), each once.
    bool GetSelectedCases(QList<CaseListItem> &items, bool withProjects) const;
    bool GetSelectedDepartment(CaseListItem &item) const;
    bool GetSelectedProject(CaseListItem &item) const;
    void RemoveCase(int caseKey);
    void RemoveProject(int projectId);
    // Reads the case again; a case the database no longer finds leaves the tree.
    bool RefreshCase(int caseKey);
    // Adds a case found in the database under its project's item; false when that is not shown.
    bool AddCase(int caseKey);
    bool SelectCase(int caseKey);
    bool RefreshDepartmentNodes();

    const CaseListItem *Record(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *FindCaseItem(int caseKey) const;
    QTreeWidgetItem *FindProjectItem(int projectId) const;
    int RecordCount() const { return int(m_records.size()); }
    // 1 for the root, 2 departments, 3 projects, 4 cases.
    static int Depth(const QTreeWidgetItem *item);

    // The name a field list gives its case or project: the non-empty values of its title fields in
    // form order, joined by ", "; else the first non-empty value of a fallback field.
    static QString BuildFieldTitle(const CControlList &fields);
    QString CaseTitle(const CaseListItem &item) const;
    static QString ProjectTitle(const CaseListItem &item);
    // The text shown when the pointer rests on the item (a project lists its first ten cases).
    QString HoverText(const QTreeWidgetItem *item) const;

    // Delete is allowed while something is selected and no selected case is locked.
    bool CanDeleteSelection() const;
    // Expand All and Collapse All need a selected item with children.
    bool CanExpandSelection() const;
    void ExpandSelection(bool expand);

    // The context menu of the item (by its depth), opened at the global point.
    QMenu *ShowContextMenu(QTreeWidgetItem *item, const QPoint &globalPoint);

    // What the keys and the double click do.
    void OnKey(int key, Qt::KeyboardModifiers modifiers);
    void OnItemDoubleClicked(QTreeWidgetItem *item);

    bool IsSelectionTimerActive() const { return m_selectionTimer.isActive(); }
    // The settled selection: the preview is refreshed.
    void OnSelectionTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    QTreeWidgetItem *insertItem(QTreeWidgetItem *parent, const QString &label, int image, const CaseListItem &record);
    void removeItem(QTreeWidgetItem *item);
    void updateItemLabel(QTreeWidgetItem *item);
    void setCaseImage(QTreeWidgetItem *item, bool locked);
    bool findOne(int caseKey, int limit, CCaseRecord &record, bool &searched) const;
    void sendCommand(int id) const;
    void postCommand(int id) const;
    int handleOf(const QTreeWidgetItem *item) const;
    QString databaseName() const;

    CFennixDatabase *m_database = nullptr;
    platform::WindowHandle m_mainWindow;
    QMap<int, CaseListItem> m_records; // by item handle, in the order the items were made
    QHash<int, QTreeWidgetItem *> m_items;
    int m_nextHandle = 1;
    QTreeWidgetItem *m_rightClickItem = nullptr;
    QTimer m_selectionTimer;
};

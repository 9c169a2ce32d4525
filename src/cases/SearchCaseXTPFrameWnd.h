#pragma once

#include "cases/CasePanes.h"
#include "cases/SearchCriteriaSyntax.h"
#include "libs/casedb/DatabaseTypes.h"
#include "platform/CommandRouter.h"
#include "platform/WindowHandle.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class CCaseListListCtrl;
class CCaseListTreeCtrl;
class CDatabaseUI;
class CFennixDatabase;
class CPropertyGrid;
class CPropertyGridItemEx;
class QLabel;
class QLineEdit;
class QToolBar;
class QTreeWidgetItem;

// Asks how many cases a search may list when more match than the limit.
class CMaxHitsDlg : public QDialog
{
public:
    CMaxHitsDlg(int hitLimit, QWidget *parent = nullptr);

    // The number entered; valid after the dialog was accepted.
    int GetHitLimit() const { return m_hitLimit; }
    QLineEdit *GetEdit() const { return m_edit; }
    QString GetText() const;

    // OK only with a whole number of at least one case.
    void accept() override;

private:
    QLabel *m_text = nullptr;
    QLineEdit *m_edit = nullptr;
    int m_hitLimit;
};

// The case search pane ("Database Explorer"): a toolbar, a grid of search criteria in three
// categories (the project form's fields with the department; the chosen form's fields; the case's own
// properties), and the found cases in the case tree or the case list. Every change of a criterion, the
// Apply button and F5 search again. The main frame hands the pane the open database at every log-on
// and log-off, offers it every command first, and asks it for the selected cases.
class CSearchCaseXTPFrameWnd : public QWidget, public ICaseSearchPane, public platform::CommandTarget
{
    Q_OBJECT

public:
    // Ids of the fixed items (their caption strings) and of the Case category.
    enum ItemId {
        IdDepartment = 59409,
        IdForm = 59410,
        IdUser = 59411,
        IdCreationDate = 59412,
        IdCaseId = 59416,
        IdCaseUuid = 59417,
        IdExternalId = 59418,
        IdPriority = 59419,
        IdPrivate = 59420,
        IdLocked = 59421,
        IdConfidential = 59422,
        IdExported = 59423,
        IdCaseCategory = 59438,
    };
    static constexpr int kDefaultHitLimit = 200;

    CSearchCaseXTPFrameWnd();
    ~CSearchCaseXTPFrameWnd() override;

    // Makes the pane's parts in the parent (the toolbar, the grid, the two views).
    virtual bool CreatePane(QWidget *parent, int id = 4000);
    // The window the pane's commands go to (the main frame), and the messages of its views.
    void SetMainWindow(platform::WindowHandle window);

    // ---- What the main frame asks (ICaseSearchPane)
    int SetDatabase(CDatabaseUI *database) override;
    bool GetSelectedCases(QList<CaseListItem> &items, int flag) override;
    int GetSelectedCount() const override;
    bool GetSelectedProject(CaseListItem &item) override;
    bool GetSelectedDepartment(CaseListItem &item) override;
    bool AddCase(int caseKey) override;
    void SelectCase(int caseKey) override;
    int RemoveCase(int caseKey) override;
    void RemoveProject(int projectKey) override;
    bool RefreshCase(int caseKey) override;
    void ClearSearchCriteria() override;
    bool RefreshDepartmentNodes() override;

    int GetDepartmentId() const { return m_departmentId; }
    CFormProperties GetFormProperties() const { return m_form; }

    // ---- Criteria
    void GetSearchCriteria(CSearchCriteriaList &caseCriteria, CSearchCriteriaList &projectCriteria);
    void BuildSearchCriteria(CSearchCriteriaList &list, CPropertyGridItemEx *item);
    static void AddSearchCriterion(CSearchCriteriaList &list, const std::optional<CSearchCriteria> &criterion);

    // ---- Searching: the criteria, department and form of the grid; then both views are filled.
    void OnApplySearchCriteria();
    void SearchCases(CFennixDatabase *database, const CSearchCriteriaList &caseCriteria,
                     const CSearchCriteriaList &projectCriteria, int departmentId, int formId);

    // ---- The grid
    void RebuildGrid();
    void BuildCategories();
    void BuildCaseCategory();
    void BuildAdvancedCategory();
    void BuildProjectCategory();
    void FillFormChoices(const CDepartmentRole *role);
    void ApplyFieldDefault(CPropertyGridItemEx *item);
    void OnDepartmentChanged(CPropertyGridItemEx *item);
    int OnFormChanged(CPropertyGridItemEx *item);
    void OnUserChanged(CPropertyGridItemEx *item);
    // An operator's change of a value: department, form and user take effect, then a search follows.
    void OnGridNotify(CPropertyGridItemEx *item);

    // ---- Views
    void OnTreeView();
    void OnListView();
    bool IsListView() const;

    bool onCommand(int id) override;
    bool onUpdateCommand(int id, platform::CommandUpdate &update) override;

    CPropertyGrid *GetGrid() const { return m_grid; }
    CCaseListTreeCtrl *GetTree() const { return m_tree; }
    CCaseListListCtrl *GetList() const { return m_list; }
    QToolBar *GetToolBar() const { return m_toolBar; }
    CDatabaseUI *GetDatabase() const { return m_database; }
    // The hit limit of the last search (a number entered in the max-hits dialog included).
    int GetHitLimit() const { return m_hitLimit; }
    const QList<CDepartmentRole> &GetDepartmentRoles() const { return m_roles; }
    const QList<CFormProperties> &GetForms() const { return m_forms; }

    QSize sizeHint() const override { return {400, 450}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CPropertyGridItemEx *addItem(QTreeWidgetItem *category, CPropertyGridItemEx *item, int kind,
                                 const QString &fieldName, int matchFlag, bool green);
    CPropertyGridItemEx *addFieldItem(QTreeWidgetItem *category, const CControl &field, bool projectCategory);
    void postCommand(int id);
    void layoutParts();
    void setExpandedFromProfile(QTreeWidgetItem *category, const QString &key, int defaultValue);
    void saveViewState();
    CFennixDatabase *innerDatabase() const;

    CDatabaseUI *m_database = nullptr;
    platform::WindowHandle m_mainWindow;
    QList<CDepartmentRole> m_roles;
    QList<CFormDepartment> m_formDepartments;
    QList<CFormProperties> m_forms;
    QToolBar *m_toolBar = nullptr;
    CPropertyGrid *m_grid = nullptr;
    CCaseListTreeCtrl *m_tree = nullptr;
    CCaseListListCtrl *m_list = nullptr;
    QWidget *m_currentView = nullptr;
    CFormProperties m_form;
    int m_departmentId = -1;
    int m_hitLimit = kDefaultHitLimit;
};

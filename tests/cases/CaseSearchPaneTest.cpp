// The case search pane over the fixture database of each driver: the grid built from the forms,
// departments, users and priorities; the operator's values searched as he types them (numbers, dates
// with leap days and year ends, choice lists, yes/no); the found cases listed newest first and grouped
// in the tree; remembered settings; the max-hits dialog; log-off.

#include "CaseSearchFixture.h"
#include "ScriptedPromptsGuard.h"
#include "cases/CaseListListCtrl.h"
#include "cases/CaseListTreeCtrl.h"
#include "cases/PropertyGrid.h"
#include "cases/SearchCaseXTPFrameWnd.h"
#include "libs/casedb/Settings.h"
#include "platform/ProfileStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSqlQuery>

namespace {

using Pane = CSearchCaseXTPFrameWnd;

class CaseSearchPaneTest : public CaseSearchFixture
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        CaseSearchFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makePane();
    }

    void TearDown() override
    {
        m_pane.reset();
        CaseSearchFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    void makePane()
    {
        m_pane = std::make_unique<Pane>();
        ASSERT_TRUE(m_pane->CreatePane(nullptr));
        m_pane->resize(400, 700);
        m_pane->SetDatabase(m_ui.get());
    }

    // Runs what the pane posted (the search after a change).
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    CPropertyGridItemEx *item(const QString &caption) const
    {
        // The case's own fields before the project's fields of the same name.
        CPropertyGrid *grid = m_pane->GetGrid();
        for (CPropertyGridCategory *category : {grid->FindCategoryById(Pane::IdCaseCategory), grid->FindCategory(QStringLiteral("Advanced")),
                                                grid->FindCategory(QStringLiteral("Project"))}) {
            for (CPropertyGridItemEx *found : CPropertyGrid::Items(category)) {
                if (found->GetCaption() == caption)
                    return found;
            }
        }
        return nullptr;
    }

    // The operator picks or types a value; the search follows.
    void enter(const QString &caption, const QString &value)
    {
        CPropertyGridItemEx *target = item(caption);
        ASSERT_NE(target, nullptr) << caption.toStdString();
        m_pane->GetGrid()->SetValueByUser(target, value);
        settle();
    }

    // The case keys the list shows, top to bottom.
    QList<int> listed() const
    {
        QList<int> keys;
        for (int row = 0; row < m_pane->GetList()->topLevelItemCount(); ++row)
            keys << m_pane->GetList()->GetRowKey(row);
        return keys;
    }

    // Keys of cases by short name: S42, S43, Brass, S7, S8.
    QList<int> keys(const QStringList &names) const
    {
        const QHash<QString, int> byName{{"S42", m_steel42}, {"S43", m_steel43}, {"Brass", m_brass}, {"S7", m_sample7}, {"S8", m_sample8}};
        QList<int> result;
        for (const QString &name : names)
            result << byName.value(name);
        return result;
    }

    std::unique_ptr<Pane> m_pane;
    // No prompt may appear unless a test expects it.
    std::unique_ptr<ScriptedPromptsGuard> m_prompts = std::make_unique<ScriptedPromptsGuard>();
};

TEST_P(CaseSearchPaneTest, GridHoldsTheDatabasesCategoriesAndChoices)
{
    CPropertyGrid *grid = m_pane->GetGrid();
    ASSERT_NE(grid->FindCategory(QStringLiteral("Project")), nullptr);
    ASSERT_NE(grid->FindCategory(QStringLiteral("Advanced")), nullptr);
    CPropertyGridCategory *cases = grid->FindCategoryById(Pane::IdCaseCategory);
    ASSERT_NE(cases, nullptr);
    EXPECT_EQ(cases->GetCaption(), QStringLiteral("Case")) << "the database's word for a case";
    EXPECT_FALSE(cases->isHidden());
    EXPECT_TRUE(cases->isExpanded());

    QStringList advanced;
    for (CPropertyGridItemEx *entry : CPropertyGrid::Items(grid->FindCategory(QStringLiteral("Advanced"))))
        advanced << entry->GetCaption();
    EXPECT_EQ(advanced, (QStringList{"Form", "User", "Creation Date", "Case ID", "External ID", "Priority", "Private", "Locked",
                                     "Confidential", "Exported", "Case UUID"}));

    auto *department = dynamic_cast<CPropertyGridItemEnumEx *>(item(QStringLiteral("Department")));
    ASSERT_NE(department, nullptr);
    QStringList departments;
    for (int i = 0; i < department->GetChoiceCount(); ++i)
        departments << department->GetChoice(i).text;
    EXPECT_EQ(departments, (QStringList{"- All departments -", "Laboratory", "Metallurgy"}));
    EXPECT_EQ(department->GetValue(), QStringLiteral("- All departments -"));

    auto *form = dynamic_cast<CPropertyGridItemEnumEx *>(item(QStringLiteral("Form")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetValue(), QStringLiteral("- All forms -"));
    EXPECT_EQ(form->GetChoiceCount(), 3);

    // All forms: the fields of both forms, the shared "Hardness" once; a field not shown in searches stays out.
    QStringList fields;
    for (CPropertyGridItemEx *entry : CPropertyGrid::Items(cases))
        fields << entry->GetCaption();
    EXPECT_EQ(fields, (QStringList{"Name", "Description", "Hardness", "Received", "Grade", "Sample", "Load"}));

    auto *user = dynamic_cast<CPropertyGridItemEnumEx *>(item(QStringLiteral("User")));
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->GetChoiceCount(), 3);
    EXPECT_EQ(user->GetChoice(2).text, QStringLiteral("Admin, Ada"));
    auto *priority = dynamic_cast<CPropertyGridItemEnumEx *>(item(QStringLiteral("Priority")));
    ASSERT_NE(priority, nullptr);
    QStringList priorities;
    for (int i = 0; i < priority->GetChoiceCount(); ++i)
        priorities << priority->GetChoice(i).text;
    EXPECT_EQ(priorities, (QStringList{"", "Urgent", ">= High", ">= Normal", ">= Low"}));

    // Colours: the department, form, user and creation date in green, the others in brown on yellow.
    EXPECT_EQ(department->background(0).color(), QColor(0xF0, 0xFF, 0xF0));
    EXPECT_EQ(department->foreground(0).color(), QColor(0x00, 0x64, 0x00));
    EXPECT_EQ(item(QStringLiteral("Case ID"))->background(0).color(), QColor(0xFF, 0xF8, 0xDC));
    EXPECT_EQ(item(QStringLiteral("Case ID"))->foreground(0).color(), QColor(0x8B, 0x5A, 0x2B));
}

TEST_P(CaseSearchPaneTest, ApplyListsEveryCaseNewestFirstAndGroupsThemInTheTree)
{
    m_pane->onCommand(40994);
    EXPECT_EQ(listed(), (QList<int>{m_sample8, m_sample7, m_steel42, m_brass, m_steel43}));

    CCaseListListCtrl *list = m_pane->GetList();
    const int row42 = list->FindRow(m_steel42);
    EXPECT_EQ(list->CellText(row42, QStringLiteral("Creation Date")), QStringLiteral("2024-02-29"));
    EXPECT_EQ(list->CellText(row42, QStringLiteral("Images/Documents")), QStringLiteral("3/0"));
    EXPECT_EQ(list->CellText(row42, QStringLiteral("Department")), QStringLiteral("Laboratory"));
    // The field columns follow the newest case's form; other forms' cells go by field name, so a
    // case of the other form shows its hardness under "Hardness" and nothing under "Sample".
    EXPECT_EQ(list->ColumnCaptions().mid(3, 3), (QStringList{"Sample", "Load", "Hardness"}));
    EXPECT_EQ(list->CellText(row42, QStringLiteral("Hardness")), QStringLiteral("210"));
    EXPECT_EQ(list->CellText(row42, QStringLiteral("Sample")), QString());
    EXPECT_EQ(list->CellText(list->FindRow(m_sample7), QStringLiteral("Sample")), QStringLiteral("Sample 7"));
    EXPECT_EQ(list->CellText(list->FindRow(m_sample7), QStringLiteral("Name")), QStringLiteral("Beta")) << "the project's name";
    EXPECT_TRUE(list->IsRowLocked(list->FindRow(m_steel43)));
    EXPECT_FALSE(list->IsRowLocked(row42));

    // The tree: the database, its departments in name order, the projects and their cases.
    CCaseListTreeCtrl *tree = m_pane->GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Lab database"));
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem *laboratory = root->child(0);
    QTreeWidgetItem *metallurgy = root->child(1);
    EXPECT_EQ(laboratory->text(0), QStringLiteral("Laboratory"));
    EXPECT_EQ(metallurgy->text(0), QStringLiteral("Metallurgy"));
    // The project lists its cases by name; a case without a project hangs under its department, after
    // the projects (its empty project part sorts after the project names).
    ASSERT_EQ(laboratory->childCount(), 2);
    EXPECT_EQ(laboratory->child(0)->text(0), QStringLiteral("Alpha (2)"));
    EXPECT_EQ(laboratory->child(0)->child(0)->text(0), QStringLiteral("Steel 42"));
    EXPECT_EQ(laboratory->child(0)->child(1)->text(0), QStringLiteral("Steel 43"));
    EXPECT_EQ(laboratory->child(1)->text(0), QStringLiteral("Brass"));
    ASSERT_EQ(metallurgy->childCount(), 1);
    EXPECT_EQ(metallurgy->child(0)->text(0), QStringLiteral("Beta (2)"));
    EXPECT_EQ(metallurgy->child(0)->child(0)->text(0), QStringLiteral("Sample 7"));
    EXPECT_EQ(tree->RecordCount(), 1 + 2 + 2 + 5);
}

TEST_P(CaseSearchPaneTest, TypedValuesSearchAsTheSyntaxSays)
{
    const struct
    {
        const char *caption;
        const char *value;
        QStringList expected; // names of the cases, newest first
    } rows[] = {
        {"Hardness", "210", {"S42"}},
        {"Hardness", ">210", {"S8", "S7"}},
        {"Hardness", "180-250", {"S8", "S42", "S43"}},
        {"Hardness", "<180", {"Brass"}},
        {"Hardness", "-=180", {"Brass", "S43"}},
        {"Hardness", "250-", {"S7"}},
        {"Creation Date", "2024-02-29", {"S42"}},
        {"Creation Date", "2024-02-28-2024-02-29", {"S42", "Brass"}},
        {"Creation Date", "2024-12-31", {"S7"}},
        {"Creation Date", "2025-01-01", {"S8"}},
        {"Creation Date", "2024-12-31-", {"S8"}},
        {"Creation Date", ">=2024-12-31", {"S8", "S7"}},
        {"Creation Date", "-2024-02-29", {"Brass", "S43"}},
        {"Creation Date", "<=2024-02-29", {"S42", "Brass", "S43"}},
        {"Creation Date", "2023-12-31", {"S43"}},
        {"Creation Date", "2023-02-29", {"S8", "S7", "S42", "Brass", "S43"}},
        {"Name", "steel", {"S42", "S43"}},
        {"Grade", "B", {"S43"}},
        {"Locked", "Yes", {"S43"}},
        {"Locked", "No", {"S8", "S7", "S42", "Brass"}},
        {"Priority", ">= High", {"S42"}},
        {"Priority", ">= Normal", {"S42", "Brass"}},
        {"User", "- Current user -", {"S8", "S7", "S42", "Brass", "S43"}},
        {"Name", "'; DROP TABLE cases; --", {}},
        {"Name", "%", {}},
        {"External ID", "_", {}},
    };
    for (const auto &row : rows) {
        const QString caption = QString::fromUtf8(row.caption);
        m_pane->ClearSearchCriteria();
        enter(caption, QString::fromUtf8(row.value));
        EXPECT_EQ(listed(), keys(row.expected)) << row.caption << " = " << row.value;
        // Back to no criterion for the next row.
        if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item(caption)))
            choices->SetCurrentChoice(0);
        else
            item(caption)->SetValue(QString());
    }
    // The hostile text left every table in place.
    m_pane->onCommand(40994);
    EXPECT_EQ(listed().size(), 5);
}

TEST_P(CaseSearchPaneTest, ProjectFieldsAndDepartmentNarrowTheSearch)
{
    enter(QStringLiteral("Name"), QString()); // nothing typed yet: no search change
    // The project category's "Name" is the project's field; the case category has one of its own.
    CPropertyGridItemEx *projectName = CPropertyGrid::Items(m_pane->GetGrid()->FindCategory(QStringLiteral("Project"))).value(1);
    ASSERT_NE(projectName, nullptr);
    EXPECT_EQ(projectName->GetCaption(), QStringLiteral("Name"));
    m_pane->GetGrid()->SetValueByUser(projectName, QStringLiteral("alp"));
    settle();
    EXPECT_EQ(listed(), (QList<int>{m_steel42, m_steel43}));
    m_pane->GetGrid()->SetValueByUser(projectName, QString());
    settle();

    // Choosing a department offers only its forms and searches in it.
    enter(QStringLiteral("Department"), QStringLiteral("Metallurgy"));
    EXPECT_EQ(m_pane->GetDepartmentId(), m_metallurgy);
    auto *form = dynamic_cast<CPropertyGridItemEnumEx *>(item(QStringLiteral("Form")));
    ASSERT_EQ(form->GetChoiceCount(), 2);
    EXPECT_EQ(form->GetChoice(1).text, QStringLiteral("Hardness test"));
    EXPECT_EQ(listed(), (QList<int>{m_sample8, m_sample7}));
    QStringList fields;
    for (CPropertyGridItemEx *entry : CPropertyGrid::Items(m_pane->GetGrid()->FindCategoryById(Pane::IdCaseCategory)))
        fields << entry->GetCaption();
    EXPECT_EQ(fields, (QStringList{"Sample", "Load", "Hardness"}));

    enter(QStringLiteral("Department"), QStringLiteral("Laboratory"));
    enter(QStringLiteral("Form"), QStringLiteral("Case"));
    EXPECT_EQ(m_pane->GetFormProperties().id, m_caseForm);
    EXPECT_EQ(listed(), (QList<int>{m_steel42, m_brass, m_steel43}));
}

TEST_P(CaseSearchPaneTest, ChoicesAreRememberedForTheNextSession)
{
    enter(QStringLiteral("Department"), QStringLiteral("Metallurgy"));
    enter(QStringLiteral("Form"), QStringLiteral("Hardness test"));
    enter(QStringLiteral("User"), QStringLiteral("- Current user -"));
    EXPECT_EQ(CSettings::Instance().GetSettingString(QStringLiteral("SearchCaseLastDepartment"), {}), QStringLiteral("Metallurgy"));
    EXPECT_EQ(CSettings::Instance().GetSettingInt(QStringLiteral("SearchCaseLastForm"), -1), 1) << "its place among the choices";
    EXPECT_EQ(CSettings::Instance().GetSettingInt(QStringLiteral("SearchCaseLastUserID"), -1), 0);
    m_pane->OnTreeView();
    m_pane->GetGrid()->FindCategory(QStringLiteral("Advanced"))->setExpanded(true);

    // Log off, and on again in a new pane: the same department, form, view and open categories.
    m_pane->SetDatabase(nullptr);
    m_pane.reset();
    makePane();
    EXPECT_EQ(item(QStringLiteral("Department"))->GetValue(), QStringLiteral("Metallurgy"));
    EXPECT_EQ(item(QStringLiteral("Form"))->GetValue(), QStringLiteral("Hardness test"));
    EXPECT_EQ(m_pane->GetFormProperties().id, m_hardnessForm);
    EXPECT_FALSE(m_pane->IsListView());
    EXPECT_TRUE(m_pane->GetGrid()->FindCategory(QStringLiteral("Advanced"))->isExpanded());

    // A remembered department that went, and a form place beyond the choices, fall back to the first.
    ASSERT_TRUE(CSettings::Instance().SetUserString(QStringLiteral("SearchCaseLastDepartment"), QStringLiteral("Gone"), false));
    ASSERT_TRUE(CSettings::Instance().SetUserInt(QStringLiteral("SearchCaseLastForm"), 7, false));
    m_pane->SetDatabase(m_ui.get());
    EXPECT_EQ(item(QStringLiteral("Department"))->GetValue(), QStringLiteral("- All departments -"));
    EXPECT_EQ(item(QStringLiteral("Form"))->GetValue(), QStringLiteral("- All forms -"));
}

TEST_P(CaseSearchPaneTest, MoreHitsThanTheLimitOffersTheDialogOnce)
{
    ASSERT_TRUE(CSettings::Instance().SetUserInt(QStringLiteral("MaxSearchResultsHits"), 2, false));
    {
        // The number entered searches once more; the setting stays for the next search.
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("MaxHitsDlg"), QDialog::Accepted, [](QDialog &dialog) {
            auto &hits = static_cast<CMaxHitsDlg &>(dialog);
            EXPECT_EQ(hits.GetText(), QStringLiteral("There are more than 2 hits that matches the search query. Only the 2 latest are listed."));
            hits.GetEdit()->setText(QStringLiteral("4"));
        });
        m_pane->onCommand(40994);
    }
    EXPECT_EQ(listed(), (QList<int>{m_sample8, m_sample7, m_steel42, m_brass}));
    EXPECT_EQ(m_pane->GetHitLimit(), 4);
    {
        // Closed without OK: the limited result stays, no second search, no message.
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("MaxHitsDlg"), QDialog::Rejected);
        m_pane->onCommand(40994);
    }
    EXPECT_EQ(listed(), (QList<int>{m_sample8, m_sample7}));
    {
        // Zero, or no number at all, is refused and the dialog stays open for a whole number.
        ScriptedPromptsGuard prompts;
        prompts.expectDialog(QStringLiteral("MaxHitsDlg"), QDialog::Accepted, [](QDialog &dialog) {
            auto &hits = static_cast<CMaxHitsDlg &>(dialog);
            hits.GetEdit()->setText(QStringLiteral("0"));
            hits.accept();
            EXPECT_FALSE(hits.isHidden() && hits.result() == QDialog::Accepted);
            hits.GetEdit()->setText(QStringLiteral("3"));
        });
        prompts.expectMessage(QStringLiteral("whole number"));
        m_pane->onCommand(40994);
    }
    EXPECT_EQ(listed(), (QList<int>{m_sample8, m_sample7, m_steel42}));
}

TEST_P(CaseSearchPaneTest, F5SearchesFromTheGridAndTheViews)
{
    EXPECT_EQ(m_pane->GetList()->topLevelItemCount(), 0);
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(m_pane->GetGrid(), &f5);
    settle();
    EXPECT_EQ(listed().size(), 5);
    m_pane->GetList()->SetDatabase(nullptr);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(m_pane->GetList(), &again);
    settle();
    EXPECT_EQ(listed().size(), 5);
}

TEST_P(CaseSearchPaneTest, ClearResetsEveryListedValue)
{
    enter(QStringLiteral("Hardness"), QStringLiteral("210"));
    enter(QStringLiteral("Locked"), QStringLiteral("No"));
    m_pane->ClearSearchCriteria();
    EXPECT_EQ(item(QStringLiteral("Hardness"))->GetValue(), QString());
    EXPECT_EQ(item(QStringLiteral("Locked"))->GetValue(), QString()) << "the first choice: empty";
    EXPECT_EQ(m_pane->GetDepartmentId(), -1);
    CSearchCriteriaList caseCriteria;
    CSearchCriteriaList projectCriteria;
    m_pane->GetSearchCriteria(caseCriteria, projectCriteria);
    EXPECT_TRUE(caseCriteria.isEmpty());
    EXPECT_TRUE(projectCriteria.isEmpty());
}

TEST_P(CaseSearchPaneTest, DefaultsOfTheStartArgumentsFixTheirCriteria)
{
    CControlDefaultValue external(QStringLiteral("ExternalKey"), QStringLiteral("LIMS-7"));
    m_ui->GetCaseFieldDefaults().append(external);
    CControlDefaultValue locked(QStringLiteral("Locked"));
    locked.SetBoolean(true);
    m_ui->GetCaseFieldDefaults().append(locked);
    m_pane->SetDatabase(m_ui.get());
    EXPECT_EQ(item(QStringLiteral("External ID"))->GetValue(), QStringLiteral("LIMS-7"));
    EXPECT_TRUE(item(QStringLiteral("External ID"))->IsReadOnly());
    EXPECT_EQ(item(QStringLiteral("Locked"))->GetValue(), QStringLiteral("Yes"));
    EXPECT_FALSE(m_pane->GetGrid()->SetValueByUser(item(QStringLiteral("External ID")), QStringLiteral("other")));
    CSearchCriteriaList caseCriteria;
    CSearchCriteriaList projectCriteria;
    m_pane->GetSearchCriteria(caseCriteria, projectCriteria);
    EXPECT_TRUE(caseCriteria.contains(CSearchCriteria(QStringLiteral("ExternalKey"), QStringLiteral("LIMS-7"), CriteriaTextPart)));
    EXPECT_TRUE(caseCriteria.contains(CSearchCriteria(QStringLiteral("Locked"), QStringLiteral("1"), CriteriaEqual)));
}

TEST_P(CaseSearchPaneTest, LogOffEmptiesTheViewsAndASearchShowsTheFixedColumnsOnly)
{
    m_pane->onCommand(40994);
    ASSERT_EQ(listed().size(), 5);
    m_pane->SetDatabase(nullptr);
    for (CPropertyGridCategory *category : m_pane->GetGrid()->GetCategories())
        EXPECT_TRUE(category->isHidden());
    EXPECT_EQ(m_pane->GetTree()->topLevelItemCount(), 0);
    EXPECT_EQ(m_pane->GetList()->columnCount(), 0);
    m_pane->onCommand(40994);
    EXPECT_EQ(m_pane->GetList()->ColumnCaptions(),
              (QStringList{"Case ID", "Creation Date", "Images/Documents", "Department", "Last Changed"}));
    EXPECT_EQ(m_pane->GetList()->topLevelItemCount(), 0);
}

TEST_P(CaseSearchPaneTest, SelectionAndSingleCaseUpdatesReachBothViews)
{
    m_pane->onCommand(40994);
    m_pane->OnListView();
    m_pane->SelectCase(m_brass);
    QList<CaseListItem> selected;
    ASSERT_TRUE(m_pane->GetSelectedCases(selected, 0));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().caseKey, m_brass);
    EXPECT_EQ(m_pane->GetSelectedCount(), 1);
    CaseListItem project;
    EXPECT_FALSE(m_pane->GetSelectedProject(project)) << "no projects in the list";

    // A case another workstation made appears in both views, under its project in the tree.
    CCaseRecord draft;
    draft.projectId = m_alpha;
    CControl name;
    name.SetName(QStringLiteral("Name"));
    name.SetValueText(QStringLiteral("Steel 44"));
    draft.caseFields << name;
    int added = -1;
    ASSERT_TRUE(db().CreateCase(draft, added));
    EXPECT_TRUE(m_pane->AddCase(added));
    EXPECT_GE(m_pane->GetList()->FindRow(added), 0);
    ASSERT_NE(m_pane->GetTree()->FindCaseItem(added), nullptr);
    EXPECT_EQ(m_pane->GetTree()->FindProjectItem(m_alpha)->text(0), QStringLiteral("Alpha (3)"));
    m_pane->RemoveCase(added);
    EXPECT_LT(m_pane->GetList()->FindRow(added), 0);
    EXPECT_EQ(m_pane->GetTree()->FindProjectItem(m_alpha)->text(0), QStringLiteral("Alpha (2)"));

    // In tree view the project node gives its cases (with the flag) and itself.
    m_pane->OnTreeView();
    QTreeWidgetItem *alpha = m_pane->GetTree()->FindProjectItem(m_alpha);
    m_pane->GetTree()->setCurrentItem(alpha, 0, QItemSelectionModel::ClearAndSelect);
    selected.clear();
    ASSERT_TRUE(m_pane->GetSelectedCases(selected, 1));
    EXPECT_EQ(selected.size(), 2);
    ASSERT_TRUE(m_pane->GetSelectedProject(project));
    EXPECT_EQ(project.projectId, m_alpha);
    selected.clear();
    EXPECT_FALSE(m_pane->GetSelectedCases(selected, 0));
}

CASESEARCH_DRIVERS(CaseSearchPaneTest);

} // namespace

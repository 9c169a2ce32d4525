// The case list and the case tree over the fixture database: sorting and grouping of the tree, its
// labels and counts as cases come and go, its keys (Delete honours locked cases) and its delayed
// preview command; the list's single-case updates, its column chooser and the layout it keeps.

#include "CaseSearchFixture.h"
#include "ScriptedPromptsGuard.h"
#include "cases/CaseListListCtrl.h"
#include "cases/CaseListTreeCtrl.h"
#include "cases/CasePanes.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Stands for the main window: the commands the views send it.
class CommandRecorder : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        if (message.id == casepanes::kCommandMessage)
            commands << int(message.wParam.toInteger());
        return 0;
    }
    QList<int> commands;
};

CControlList nameFields(const QString &value)
{
    CControl field;
    field.SetName(QStringLiteral("Name"));
    field.SetValueText(value);
    field.SetTitleMarks(true, false);
    return {field};
}

class CaseListTreeTest : public CaseSearchFixture
{
protected:
    void SetUp() override
    {
        CaseSearchFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        tree.SetMainWindow(recorder.handle());
        list.SetMainWindow(recorder.handle());
        tree.SetDatabase(&db());
        list.SetDatabase(&db());
        QList<CCaseRecord> all;
        ASSERT_TRUE(db().SearchCases({}, {}, all));
        tree.SetResults(all);
        list.SetCases(all);
        recorder.commands.clear();
    }

    void select(const QList<QTreeWidgetItem *> &items)
    {
        tree.clearSelection();
        for (QTreeWidgetItem *item : items)
            item->setSelected(true);
        if (!items.isEmpty())
            tree.setCurrentItem(items.last(), 0, QItemSelectionModel::NoUpdate);
    }

    CommandRecorder recorder;
    CCaseListTreeCtrl tree;
    CCaseListListCtrl list;
    ScriptedPromptsGuard prompts;
};

TEST_P(CaseListTreeTest, TreeSortsByTheWholeKeyAndLabelsProjectsWithTheirCounts)
{
    // "Lab2" before "Lab": the digit sorts before the separator that follows "Lab".
    const QString database = db().GetDatabaseName();
    QList<CaseListItem> items{
        CaseListItem(1, 10, 100, 0, QStringLiteral("Lab"), database, nullptr, nullptr),
        CaseListItem(2, 20, 200, 0, QStringLiteral("Lab2"), database, nullptr, nullptr),
        CaseListItem(2, 21, -1, 0, QStringLiteral("Lab2"), database, nullptr, nullptr), // a project without cases
    };
    const CControlList named = nameFields(QStringLiteral("Weld study"));
    items << CaseListItem(2, 22, 201, 1, QStringLiteral("Lab2"), database, nullptr, &named);
    tree.SetDatabase(&db());
    tree.FillTree(items);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Lab2"));
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Lab"));
    QTreeWidgetItem *lab2 = root->child(0);
    ASSERT_EQ(lab2->childCount(), 3);
    // Within the department by the project's field values: "Weld study" before the projects that have
    // none (their key part is empty, so the separator follows at once); those keep their order.
    EXPECT_EQ(lab2->child(0)->text(0), QStringLiteral("Weld study (1)"));
    EXPECT_EQ(lab2->child(1)->text(0), QStringLiteral("Project 20 (1)"));
    EXPECT_EQ(lab2->child(1)->child(0)->text(0), QStringLiteral("Case 200")) << "no title fields: the case word and key";
    EXPECT_EQ(lab2->child(2)->text(0), QStringLiteral("Project 21 (0)"));

    // A double click on a project without cases asks for its properties; on a case, opens it; on a
    // project with cases, opens or closes it.
    tree.OnItemDoubleClicked(lab2->child(2));
    tree.OnItemDoubleClicked(lab2->child(1)->child(0));
    const bool expanded = lab2->child(1)->isExpanded();
    tree.OnItemDoubleClicked(lab2->child(1));
    EXPECT_NE(lab2->child(1)->isExpanded(), expanded);
    EXPECT_EQ(recorder.commands, (QList<int>{40989, 40990}));

    // An empty result leaves the root alone.
    tree.SetResults({});
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("Lab database"));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(tree.RecordCount(), 1);
}

TEST_P(CaseListTreeTest, TreeFollowsCasesThatComeAndGo)
{
    QTreeWidgetItem *alpha = tree.FindProjectItem(m_alpha);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha (2)"));
    tree.RemoveCase(m_steel42);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha (1)"));
    EXPECT_EQ(tree.FindCaseItem(m_steel42), nullptr);
    EXPECT_TRUE(tree.AddCase(m_steel42));
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha (2)"));
    EXPECT_FALSE(tree.AddCase(m_steel42)) << "shown already";

    // A refreshed case takes its new fields; one the database no longer finds leaves the tree.
    CCaseRecord record;
    ASSERT_TRUE(db().GetCase(m_steel42, record));
    record.caseFields.Find(QStringLiteral("Name"))->SetValueText(QStringLiteral("Steel 42b"));
    ASSERT_TRUE(db().UpdateCase(record));
    EXPECT_TRUE(tree.RefreshCase(m_steel42));
    EXPECT_EQ(tree.FindCaseItem(m_steel42)->text(0), QStringLiteral("Steel 42b"));
    ASSERT_TRUE(db().DeleteCase(m_steel42));
    EXPECT_TRUE(tree.RefreshCase(m_steel42));
    EXPECT_EQ(tree.FindCaseItem(m_steel42), nullptr);
    EXPECT_EQ(alpha->text(0), QStringLiteral("Alpha (1)"));

    const int records = tree.RecordCount();
    tree.RemoveProject(m_beta);
    EXPECT_EQ(tree.FindProjectItem(m_beta), nullptr);
    EXPECT_EQ(tree.RecordCount(), records - 3) << "the project and its two cases";
}

TEST_P(CaseListTreeTest, TreeSelectionKeysAndTheDelayedPreview)
{
    QTreeWidgetItem *alpha = tree.FindProjectItem(m_alpha);
    QTreeWidgetItem *steel42 = tree.FindCaseItem(m_steel42);
    QTreeWidgetItem *steel43 = tree.FindCaseItem(m_steel43);
    // A project and its own case selected: the case comes once.
    select({alpha, steel42});
    QList<CaseListItem> cases;
    ASSERT_TRUE(tree.GetSelectedCases(cases, true));
    ASSERT_EQ(cases.size(), 2);
    EXPECT_EQ(cases.at(0).caseKey, m_steel42);
    EXPECT_EQ(cases.at(1).caseKey, m_steel43);
    cases.clear();
    ASSERT_TRUE(tree.GetSelectedCases(cases, false));
    EXPECT_EQ(cases.size(), 1);

    // Delete reaches the main window only while no selected case is locked; Enter opens.
    recorder.commands.clear();
    select({steel42, steel43});
    EXPECT_FALSE(tree.CanDeleteSelection());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&tree, &del);
    EXPECT_TRUE(recorder.commands.isEmpty());
    select({steel42});
    QApplication::sendEvent(&tree, &del);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&tree, &enter);
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    QApplication::sendEvent(&tree, &altEnter);
    EXPECT_EQ(recorder.commands, (QList<int>{40991, 40990}));

    // A burst of selections gives one preview command, when the selection settled.
    recorder.commands.clear();
    for (QTreeWidgetItem *item : {alpha, steel42, steel43, alpha, steel42})
        tree.setCurrentItem(item);
    EXPECT_TRUE(tree.IsSelectionTimerActive());
    EXPECT_TRUE(recorder.commands.isEmpty());
    tree.OnSelectionTimer();
    EXPECT_EQ(recorder.commands, QList<int>{41004});
    EXPECT_FALSE(tree.IsSelectionTimerActive());

    // Context menus by depth; Delete is off in the menu of a locked case.
    select({steel43});
    QMenu *menu = tree.ShowContextMenu(steel43, QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    QList<int> ids;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            ids << action->data().toInt();
        if (action->data().toInt() == 40991) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    EXPECT_EQ(ids, (QList<int>{40990, 40991, 41003, 41010}));
    menu->close();
}

TEST_P(CaseListTreeTest, RightPressAndReleaseOnDifferentItemsOpenNoMenu)
{
    tree.resize(300, 400);
    tree.show();
    tree.expandAll();
    QTreeWidgetItem *a = tree.FindCaseItem(m_steel42);
    QTreeWidgetItem *b = tree.FindCaseItem(m_brass);
    const QPoint pa = tree.visualItemRect(a).center();
    const QPoint pb = tree.visualItemRect(b).center();
    const auto press = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, tree.viewport()->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &event);
    };
    press(QEvent::MouseButtonPress, pa);
    press(QEvent::MouseButtonRelease, pb);
    EXPECT_EQ(tree.findChild<QMenu *>(QStringLiteral("caseTreeMenu")), nullptr);
    press(QEvent::MouseButtonPress, pa);
    press(QEvent::MouseButtonRelease, pa);
    QMenu *menu = tree.findChild<QMenu *>(QStringLiteral("caseTreeMenu"));
    ASSERT_NE(menu, nullptr);
    menu->close();
}

TEST_P(CaseListTreeTest, ListUpdatesSingleCasesAndKeepsItsLayout)
{
    ASSERT_EQ(list.topLevelItemCount(), 5);
    EXPECT_FALSE(list.AddCase(m_brass)) << "shown already";
    list.RemoveCase(m_brass);
    EXPECT_EQ(list.FindRow(m_brass), -1);
    EXPECT_TRUE(list.RefreshCase(m_brass)) << "a case not shown is added";
    EXPECT_EQ(list.FindRow(m_brass), 4);

    // A refresh takes the new field values and counts; the padlock stays as it was.
    CCaseRecord record;
    ASSERT_TRUE(db().GetCase(m_sample7, record));
    record.caseFields.Find(QStringLiteral("Load"))->SetValueText(QStringLiteral("10"));
    ASSERT_TRUE(db().UpdateCase(record));
    EXPECT_TRUE(list.RefreshCase(m_sample7));
    EXPECT_EQ(list.CellText(list.FindRow(m_sample7), QStringLiteral("Load")), QStringLiteral("10"));
    EXPECT_TRUE(list.IsRowLocked(list.FindRow(m_steel43)));

    // Double clicks: on a row open the cases, below the rows nothing.
    list.OnRowDoubleClicked(-1);
    list.OnRowDoubleClicked(0);
    EXPECT_EQ(recorder.commands, QList<int>{40990});

    // The column chooser hides "Load"; the next list (another session) keeps it hidden and its width.
    const int load = list.ColumnOf(QStringLiteral("Load"));
    ASSERT_TRUE(list.IsOfferedInChooser(load));
    list.ToggleColumn(load);
    EXPECT_TRUE(list.isColumnHidden(load));
    list.header()->resizeSection(list.ColumnOf(QStringLiteral("Sample")), 150);
    list.SaveReportState();
    CCaseListListCtrl next;
    next.SetDatabase(&db());
    QList<CCaseRecord> all;
    ASSERT_TRUE(db().SearchCases({}, {}, all));
    next.SetCases(all);
    EXPECT_TRUE(next.isColumnHidden(next.ColumnOf(QStringLiteral("Load"))));
    EXPECT_EQ(next.header()->sectionSize(next.ColumnOf(QStringLiteral("Sample"))), 150);
    EXPECT_FALSE(next.isColumnHidden(next.ColumnOf(QStringLiteral("Hardness"))));
}

TEST_P(CaseListTreeTest, ListColumnsOfAFormWithAHiddenField)
{
    // Only the Laboratory's cases: the case form comes first, with its field kept out of searches.
    QList<CCaseRecord> laboratory;
    ASSERT_TRUE(db().SearchCases({}, {}, laboratory, 200, m_caseForm));
    list.SetCases(laboratory);
    const int internal = list.ColumnOf(QStringLiteral("Internal note"));
    ASSERT_GE(internal, 0);
    EXPECT_TRUE(list.isColumnHidden(internal));
    EXPECT_FALSE(list.IsOfferedInChooser(internal));
    EXPECT_EQ(list.ColumnCaptions().mid(3, 5), (QStringList{"Name", "Description", "Hardness", "Received", "Grade"}));
    EXPECT_EQ(list.CellText(list.FindRow(m_steel43), QStringLiteral("Grade")), QStringLiteral("B"));
    EXPECT_EQ(list.CellText(list.FindRow(m_brass), QStringLiteral("Grade")), QString());
    EXPECT_EQ(list.CellText(list.FindRow(m_steel42), QStringLiteral("Name")), QStringLiteral("Steel 42"));
}

// The case form and the project form both have a "Name": each column keeps a layout of its own
// across a refill, and a layout saved when both shared one entry still fits each in column order.
TEST_P(CaseListTreeTest, ListKeepsALayoutForEachOfTwoColumnsOfOneCaption)
{
    QList<CCaseRecord> laboratory;
    ASSERT_TRUE(db().SearchCases({}, {}, laboratory, 200, m_caseForm));
    list.SetCases(laboratory);
    const int caseName = int(list.ColumnCaptions().indexOf(QStringLiteral("Name")));
    const int projectName = int(list.ColumnCaptions().lastIndexOf(QStringLiteral("Name")));
    ASSERT_GE(caseName, 0);
    ASSERT_GT(projectName, caseName);
    const int last = list.columnCount() - 1;
    list.header()->resizeSection(caseName, 150);
    list.header()->resizeSection(projectName, 90);
    list.header()->moveSection(list.header()->visualIndex(projectName), last);
    const int caseNameAt = list.header()->visualIndex(caseName);
    list.SetCases(laboratory);
    ASSERT_EQ(list.ColumnCaptions().lastIndexOf(QStringLiteral("Name")), projectName);
    EXPECT_EQ(list.header()->visualIndex(caseName), caseNameAt);
    EXPECT_EQ(list.header()->visualIndex(projectName), last);
    EXPECT_EQ(list.header()->sectionSize(caseName), 150);
    EXPECT_EQ(list.header()->sectionSize(projectName), 90);

    // An older layout, one line per column by caption: the case's Name first, then the project's.
    QStringList lines;
    for (int column = 0; column < list.columnCount(); ++column) {
        const int width = column == caseName ? 140 : column == projectName ? 70 : 100;
        lines << QStringLiteral("%1\t%2\t0\t%3").arg(list.ColumnCaptions().at(column)).arg(width).arg(column);
    }
    auto &profile = platform::ProfileStore::instance();
    profile.writeString(QStringLiteral("CaseListListCtrl"), QStringLiteral("Columns"), lines.join(QLatin1Char('\n')));
    CCaseListListCtrl next;
    next.SetDatabase(&db());
    next.SetCases(laboratory);
    EXPECT_EQ(next.header()->sectionSize(caseName), 140);
    EXPECT_EQ(next.header()->sectionSize(projectName), 70);
    EXPECT_EQ(next.header()->visualIndex(projectName), projectName);
}

// Thousands of hits: when SetCases returns, the list holds one slice of rows and the window is free;
// the other rows follow from the event loop, and the whole list is sorted as the header says. A
// single-case change meanwhile sees every row, no fill step passes for the user's selection, and a
// new search drops the rows the old one still had to come.
TEST_P(CaseListTreeTest, ListFillsManyHitsASliceAtATimeFromTheEventLoop)
{
    QList<CCaseRecord> all;
    ASSERT_TRUE(db().SearchCases({}, {}, all));
    ASSERT_FALSE(all.isEmpty());
    constexpr int kHits = 1000;
    QList<CCaseRecord> many;
    for (int i = 0; i < kHits - all.size(); ++i) {
        CCaseRecord record = all.at(i % all.size());
        record.caseKey = 100000 + kHits - i; // newest first, as a search returns them
        many << record;
    }
    many << all; // the real cases come last
    CommandRecorder listCommands; // the tree's delayed preview command is not the list's
    list.SetMainWindow(listCommands.handle());
    const auto turn = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    const auto keysInOrder = [this] {
        QList<int> keys;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            keys << list.GetRowKey(row);
        return keys;
    };
    const auto ascending = [](QList<int> keys) {
        return std::is_sorted(keys.cbegin(), keys.cend());
    };

    list.header()->setSortIndicator(CCaseListListCtrl::kKeyColumn, Qt::AscendingOrder);
    list.SetCases(many);
    ASSERT_TRUE(list.IsFilling());
    EXPECT_EQ(list.topLevelItemCount(), CCaseListListCtrl::kFillSlice);
    turn();
    EXPECT_GT(list.topLevelItemCount(), CCaseListListCtrl::kFillSlice);
    for (int i = 0; i < kHits && list.IsFilling(); ++i)
        turn();
    EXPECT_FALSE(list.IsFilling());
    EXPECT_EQ(list.topLevelItemCount(), kHits);
    EXPECT_TRUE(ascending(keysInOrder()));
    EXPECT_EQ(listCommands.commands, QList<int>{});

    // A case deleted while the rows still come: its row goes and never comes back.
    list.SetCases(many);
    ASSERT_TRUE(list.IsFilling());
    list.RemoveCase(m_brass);
    EXPECT_FALSE(list.IsFilling());
    EXPECT_EQ(list.topLevelItemCount(), kHits - 1);
    EXPECT_EQ(list.FindRow(m_brass), -1);
    turn();
    EXPECT_EQ(list.FindRow(m_brass), -1);

    // A new search while the rows still come: only its rows.
    list.SetCases(many);
    ASSERT_TRUE(list.IsFilling());
    list.SetCases(all);
    EXPECT_FALSE(list.IsFilling());
    for (int i = 0; i < 4; ++i)
        turn();
    EXPECT_EQ(list.topLevelItemCount(), all.size());
    list.SetMainWindow(recorder.handle());
}

CASESEARCH_DRIVERS(CaseListTreeTest);

} // namespace

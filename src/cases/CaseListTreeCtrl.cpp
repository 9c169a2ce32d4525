/*
 * Builds a tree of database, departments, projects and cases from case records and turns input on
 * it into commands for the main window. Each item stores only an integer handle, which leads to
 * its CaseListItem in one map and to the item itself in another, so adding and removing must
 * change both together. An id of -1 in a record means that level is not set, and this tells root,
 * department, project and case apart. A database has to be set first; then SetResults converts the
 * records, FillTree groups them under their parents, and the single-case methods patch the tree. A
 * change of current item reaches the preview through a short timer.
 */
#include "cases/CaseListTreeCtrl.h"

#include "cases/CaseIcons.h"
#include "cases/CasePanes.h"
#include "libs/casedb/FennixDatabase.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <climits>

namespace {

// Qt leaves the roles from Qt::UserRole up to the application, so the handle cannot clash with an
// item's text or icon.
constexpr int kHandleRole = Qt::UserRole + 1;

// The text's string id is the command id plus 100000: a command 500 would load string 100500. A
// command added to the context menu therefore needs a string at that offset.
QString menuText(int id)
{
    return platform::loadString(100000 + id);
}

} // namespace

CCaseListTreeCtrl::CCaseListTreeCtrl(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setRootIsDecorated(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAllColumnsShowFocus(true);
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    // Starting a running single-shot timer begins its delay again. With 200 ms, changes at 0, 100
    // and 250 ms give one call at 450 ms.
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(kSelectionDelayMs);
    connect(&m_selectionTimer, &QTimer::timeout, this, [this] { OnSelectionTimer(); });
    // A burst of selection changes gives one refresh of the preview, when the selection settled.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        // There is no current item once the tree is emptied, and that change asks for no refresh.
        if (current)
            m_selectionTimer.start();
    });
}

// Without a main window the command is dropped silently, so the tree works before SetMainWindow is
// called; postCommand keeps the same rule.
void CCaseListTreeCtrl::sendCommand(int id) const
{
    if (!m_mainWindow.isNull())
        casepanes::SendCommand(m_mainWindow, id);
}

void CCaseListTreeCtrl::postCommand(int id) const
{
    if (!m_mainWindow.isNull())
        casepanes::PostCommand(m_mainWindow, id);
}

void CCaseListTreeCtrl::OnSelectionTimer()
{
    // The method is public and may be called while the timer still runs; stopping it here keeps a
    // second refresh from following.
    m_selectionTimer.stop();
    // Hidden in its pane, where the list shows the cases (a search selects in both), the tree does not
    // say what the preview shows: its late command would only read the list's pictures again.
    if (parentWidget() && !isVisibleTo(parentWidget()))
        return;
    sendCommand(ID_CASE_REFRESH_PREVIEW);
}

QString CCaseListTreeCtrl::databaseName() const
{
    return m_database ? m_database->GetDatabaseName() : QString();
}

void CCaseListTreeCtrl::SetDatabase(CFennixDatabase *database)
{
    m_database = database;
    setUpdatesEnabled(false);
    // This deletes the items, so both maps must be emptied with it or m_items would keep dangling
    // pointers. m_nextHandle runs on, so a rebuilt tree does not reuse old handles.
    clear();
    m_records.clear();
    m_items.clear();
    setUpdatesEnabled(true);
}

// Gives 0 for a null item. Handles start at 1, so 0 finds no record and callers need no null check
// of their own.
int CCaseListTreeCtrl::handleOf(const QTreeWidgetItem *item) const
{
    return item ? item->data(0, kHandleRole).toInt() : 0;
}

// The pointer leads into m_records, so it must not be kept once the entry is removed or the map is
// cleared. Null means that the item is null or has no record.
const CaseListItem *CCaseListTreeCtrl::Record(const QTreeWidgetItem *item) const
{
    const auto found = m_records.constFind(handleOf(item));
    return found == m_records.constEnd() ? nullptr : &*found;
}

int CCaseListTreeCtrl::Depth(const QTreeWidgetItem *item)
{
    int depth = 0;
    for (; item; item = item->parent())
        ++depth;
    return depth;
}

// The tree owns the new item through its parent, and m_items only borrows the pointer. Items must
// leave through removeItem or a full clear, or that pointer outlives them.
QTreeWidgetItem *CCaseListTreeCtrl::insertItem(QTreeWidgetItem *parent, const QString &label, int image,
                                               const CaseListItem &record)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, label);
    item->setIcon(0, caseicons::Icon(caseicons::Kind(image)));
    const int handle = m_nextHandle++;
    item->setData(0, kHandleRole, handle);
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    m_records.insert(handle, record);
    m_items.insert(handle, item);
    return item;
}

void CCaseListTreeCtrl::removeItem(QTreeWidgetItem *item)
{
    // The records of the item and of everything under it leave with them.
    QList<QTreeWidgetItem *> pending{item};
    // Nothing is deleted during this walk, because the children are still to be read through their
    // parents.
    while (!pending.isEmpty()) {
        QTreeWidgetItem *next = pending.takeLast();
        for (int i = 0; i < next->childCount(); ++i)
            pending << next->child(i);
        const int handle = handleOf(next);
        m_records.remove(handle);
        m_items.remove(handle);
    }
    if (m_rightClickItem == item)
        m_rightClickItem = nullptr;
    // Deleting an item takes it out of the tree and deletes everything under it, so this has to
    // come after the walk above.
    delete item;
}

void CCaseListTreeCtrl::SetResults(const QList<CCaseRecord> &records)
{
    setUpdatesEnabled(false);
    clear();
    m_records.clear();
    m_items.clear();
    m_rightClickItem = nullptr;
    QList<CDepartment> departments;
    // Without a database or its departments the tree stays empty. Updates are switched on again
    // before leaving, or the widget would no longer repaint.
    if (!m_database || !m_database->GetDepartments(departments)) {
        setUpdatesEnabled(true);
        return;
    }
    const QString name = databaseName();
    QList<CaseListItem> items;
    for (const CCaseRecord &record : records)
        items << CaseListItem::FromRecord(record, departments, name);
    // An empty result still leaves the root with the database name, since FillTree makes the root
    // before it looks at the items.
    FillTree(items);
    setUpdatesEnabled(true);
}

// Adds to whatever the tree holds, so the caller empties it first, as SetResults does. The list is
// taken by value, so sorting it leaves the caller's order alone.
void CCaseListTreeCtrl::FillTree(QList<CaseListItem> items)
{
    if (!m_database)
        return;
    // Grouping below only compares an item with the one before it, so cases of the same department
    // and project must be neighbours. Sorted cases 10 and 11 of project 5 and 12 of project 6, all
    // in department 1, give the root, one department, two projects and three cases: seven items.
    std::stable_sort(items.begin(), items.end());
    const QString name = databaseName();
    QTreeWidgetItem *root = insertItem(nullptr, name, caseicons::Database, CaseListItem(-1, -1, -1, 0, {}, name));
    int lastDepartmentId = -1;
    int lastProjectId = -1;
    QTreeWidgetItem *department = nullptr;
    QTreeWidgetItem *project = nullptr;
    bool stopped = false;
    for (const CaseListItem &element : std::as_const(items)) {
        if (element.departmentId != -1 && element.departmentId != lastDepartmentId) {
            const bool first = !department;
            department = insertItem(root, element.departmentName, caseicons::Department,
                                    CaseListItem(element.departmentId, -1, -1, 0, element.departmentName,
                                                 element.databaseName, &element.caseFields, &element.projectFields));
            // Making the first department current also starts the preview timer through
            // currentItemChanged.
            if (first)
                setCurrentItem(department);
            lastDepartmentId = element.departmentId;
        }
        if (element.projectId != -1 && element.projectId != lastProjectId) {
            // A project can only hang under a department, so one that comes before any department
            // ends the build.
            if (!department) {
                platform::Prompts::current().messageBox(QStringLiteral("Failed inserting department item to tree ctrl!"));
                stopped = true;
                break;
            }
            // The label stays empty for now, because it includes the number of cases, which is
            // known only after the loop.
            project = insertItem(department, QString(), caseicons::Folder,
                                 CaseListItem(element.departmentId, element.projectId, -1, 0, element.departmentName,
                                              element.databaseName, &element.caseFields, &element.projectFields));
            department->setExpanded(true);
            lastProjectId = element.projectId;
        }
        if (element.caseKey != -1) {
            // A case outside every project hangs under its department (or the root), as the database
            // keeps such cases; it does not stop the tree.
            QTreeWidgetItem *parent = element.projectId != -1 ? project : (department ? department : root);
            if (!parent) {
                platform::Prompts::current().messageBox(QStringLiteral("Failed inserting folder item to tree ctrl!"));
                stopped = true;
                break;
            }
            insertItem(parent, CaseTitle(element), element.locked ? caseicons::LockedCase : caseicons::Case, element);
            parent->setExpanded(true);
        }
        root->setExpanded(true);
    }
    if (stopped)
        return;
    // With all cases in place the child counts are final, so the project labels can be made. Case
    // items got their text on insertion and are skipped; the root keeps the database name.
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        if (it->caseKey == -1)
            updateItemLabel(m_items.value(it.key()));
    }
}

QString CCaseListTreeCtrl::BuildFieldTitle(const CControlList &fields)
{
    QList<const CControl *> ordered;
    for (const CControl &field : fields)
        ordered << &field;
    // Sorts pointers, so no field is copied, and fields with equal positions keep their order in
    // the list. Title values "Berlin" at position 3, "Smith" at 1 and an empty one at 2 give
    // "Smith, Berlin".
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CControl *a, const CControl *b) { return a->GetPosition() < b->GetPosition(); });
    QStringList parts;
    for (const CControl *field : std::as_const(ordered)) {
        if (field->IsInTitle() && !field->GetValueText().isEmpty())
            parts << field->GetValueText();
    }
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(", "));
    // Reached only when no title field has a value. One fallback value is enough here; if there is
    // none either, the empty result tells the caller to make up a name.
    for (const CControl *field : std::as_const(ordered)) {
        if (field->IsTitleFallback() && !field->GetValueText().isEmpty())
            return field->GetValueText();
    }
    return {};
}

QString CCaseListTreeCtrl::CaseTitle(const CaseListItem &item) const
{
    const QString title = BuildFieldTitle(item.caseFields);
    if (!title.isEmpty())
        return title;
    // A case without a usable field is named by the engine's word for a case and its key: "Case"
    // and 42 give "Case 42". Without a database only the key is left after the space.
    const QString expression = m_database ? m_database->GetDatabaseEngine()->GetCaseExpression() : QString();
    return QStringLiteral("%1 %2").arg(expression).arg(item.caseKey);
}

// Falls back to the project id, so a project 7 without title values is shown as "Project 7".
QString CCaseListTreeCtrl::ProjectTitle(const CaseListItem &item)
{
    const QString title = BuildFieldTitle(item.projectFields);
    return title.isEmpty() ? QStringLiteral("Project %1").arg(item.projectId) : title;
}

void CCaseListTreeCtrl::setCaseImage(QTreeWidgetItem *item, bool locked)
{
    item->setIcon(0, caseicons::Icon(locked ? caseicons::LockedCase : caseicons::Case));
}

// Tests the ids from the deepest level up, because a case's record also carries its project and
// department ids. A project's label counts its direct children, as in "Harbour (3)", so it has to
// be made again after a case is added or removed. The root matches no branch and keeps its text.
void CCaseListTreeCtrl::updateItemLabel(QTreeWidgetItem *item)
{
    const CaseListItem *record = Record(item);
    if (!record)
        return;
    if (record->caseKey != -1) {
        item->setText(0, CaseTitle(*record));
        setCaseImage(item, record->locked != 0);
    } else if (record->projectId != -1) {
        item->setText(0, QStringLiteral("%1 (%2)").arg(ProjectTitle(*record)).arg(item->childCount()));
    } else if (record->departmentId != -1) {
        item->setText(0, record->departmentName);
    }
}

bool CCaseListTreeCtrl::GetSelectedCases(QList<CaseListItem> &items, bool withProjects) const
{
    // The list may arrive with cases in it; their keys are noted first so that none is added
    // twice. The result is true for such earlier entries too, even if nothing is selected.
    QSet<int> keys;
    for (const CaseListItem &item : std::as_const(items))
        keys.insert(item.caseKey);
    // In tree order, so that the cases come as the operator sees them.
    QList<QTreeWidgetItem *> selected;
    // The iterator takes only a non-const widget, hence the cast; nothing in the tree is changed.
    for (QTreeWidgetItemIterator it(const_cast<CCaseListTreeCtrl *>(this), QTreeWidgetItemIterator::Selected); *it; ++it)
        selected << *it;
    for (QTreeWidgetItem *item : std::as_const(selected)) {
        const CaseListItem *record = Record(item);
        if (!record)
            continue;
        if (record->caseKey != -1) {
            if (!keys.contains(record->caseKey)) {
                keys.insert(record->caseKey);
                items << *record;
            }
        } else if (record->projectId != -1 && withProjects) {
            // A selected project stands for its direct cases. If it holds 10 and 11 and case 11 is
            // selected as well, the result is 10 and 11, each once. Selected departments and the
            // root add nothing.
            for (int i = 0; i < item->childCount(); ++i) {
                const CaseListItem *child = Record(item->child(i));
                if (child && child->caseKey != -1 && !keys.contains(child->caseKey)) {
                    keys.insert(child->caseKey);
                    items << *child;
                }
            }
        }
    }
    return !items.isEmpty();
}

// Goes by the current item, not by the whole selection. The output is reset first, so a false
// result leaves no older department in it.
bool CCaseListTreeCtrl::GetSelectedDepartment(CaseListItem &item) const
{
    item = CaseListItem();
    const CaseListItem *record = Record(currentItem());
    if (!record || record->departmentId == -1 || record->projectId != -1 || record->caseKey != -1)
        return false;
    item = *record;
    return true;
}

// Like GetSelectedDepartment, but for a current project item; a current case does not count as its
// project.
bool CCaseListTreeCtrl::GetSelectedProject(CaseListItem &item) const
{
    item = CaseListItem();
    const CaseListItem *record = Record(currentItem());
    if (!record || record->projectId == -1 || record->caseKey != -1)
        return false;
    item = *record;
    return true;
}

QTreeWidgetItem *CCaseListTreeCtrl::FindCaseItem(int caseKey) const
{
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        // Items above the cases carry a case key of -1, so a search for -1 must not match them.
        if (it->caseKey == caseKey && caseKey != -1)
            return m_items.value(it.key());
    }
    return nullptr;
}

QTreeWidgetItem *CCaseListTreeCtrl::FindProjectItem(int projectId) const
{
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        // Cases carry their project's id too; the case key of -1 picks the project's own item
        // among them.
        if (it->projectId == projectId && it->caseKey == -1 && projectId != -1)
            return m_items.value(it.key());
    }
    return nullptr;
}

void CCaseListTreeCtrl::RemoveCase(int caseKey)
{
    if (m_records.isEmpty())
        return;
    QTreeWidgetItem *item = FindCaseItem(caseKey);
    if (!item)
        return;
    setUpdatesEnabled(false);
    // The parent has to be read before the item is deleted. Its label is then made again, so a
    // project goes from "(3)" to "(2)"; an emptied project stays with "(0)".
    QTreeWidgetItem *parent = item->parent();
    removeItem(item);
    if (parent)
        updateItemLabel(parent);
    setUpdatesEnabled(true);
}

void CCaseListTreeCtrl::RemoveProject(int projectId)
{
    QTreeWidgetItem *item = FindProjectItem(projectId);
    if (!item)
        return;
    setUpdatesEnabled(false);
    // The project's cases and their records go with it. A department's label has no count, so
    // nothing else needs a new text.
    removeItem(item);
    setUpdatesEnabled(true);
}

// The searched flag separates a failed search from one that ran but did not give exactly one case;
// RefreshCase treats the two differently. Callers check m_database first, as it is used here
// without a test.
bool CCaseListTreeCtrl::findOne(int caseKey, int limit, CCaseRecord &record, bool &searched) const
{
    QList<CCaseRecord> results;
    const CSearchCriteriaList criteria{CSearchCriteria(QStringLiteral("CaseKey"), QString::number(caseKey), CriteriaEqual)};
    searched = bool(m_database->SearchCases(criteria, {}, results, limit, -1, -1, false));
    if (!searched || results.size() != 1)
        return false;
    record = results.first();
    return true;
}

bool CCaseListTreeCtrl::RefreshCase(int caseKey)
{
    if (!m_database)
        return false;
    QTreeWidgetItem *item = FindCaseItem(caseKey);
    if (!item)
        return AddCase(caseKey);
    CCaseRecord record;
    bool searched = false;
    if (!findOne(caseKey, INT_MAX, record, searched)) {
        // A failed search says nothing about the case, so the tree stays as it is. When the search
        // ran without giving a single match, the item is removed, and that counts as a successful
        // refresh.
        if (!searched)
            return false;
        RemoveCase(caseKey);
        return true;
    }
    // FindCaseItem found this item through m_records, so the handle is present and the lookup adds
    // no entry. The reference changes the stored record in place.
    CaseListItem &stored = m_records[handleOf(item)];
    if (record.caseKey != 0)
        stored.locked = record.locked ? 1 : 0;
    stored.caseFields = record.caseFields;
    stored.projectFields = record.projectFields;
    // The key is made from the fields, so it has to follow their update. The item itself keeps its
    // place in the tree.
    stored.sortKey = CaseListItem::MakeSortKey(stored.databaseName, stored.departmentName, stored.projectFields,
                                               stored.caseFields);
    updateItemLabel(item);
    return true;
}

bool CCaseListTreeCtrl::AddCase(int caseKey)
{
    if (!m_database || FindCaseItem(caseKey))
        return false;
    CCaseRecord record;
    bool searched = false;
    if (!findOne(caseKey, 1, record, searched))
        return false;
    QList<CDepartment> departments;
    if (!m_database->GetDepartments(departments))
        return false;
    // A case is added only below a project that is already shown. A record with project id -1
    // finds no item here, so it is refused as well.
    QTreeWidgetItem *project = FindProjectItem(record.projectId);
    if (!project)
        return false;
    const CaseListItem element = CaseListItem::FromRecord(record, departments, databaseName());
    // The new item goes after the project's other cases, not to the place its sort key would give
    // it.
    insertItem(project, CaseTitle(element), element.locked ? caseicons::LockedCase : caseicons::Case, element);
    updateItemLabel(project);
    return true;
}

bool CCaseListTreeCtrl::SelectCase(int caseKey)
{
    QTreeWidgetItem *item = FindCaseItem(caseKey);
    if (!item)
        return false;
    // Drops any other selection. If the case was not current before, this also starts the preview
    // timer.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item);
    return true;
}

// Changes only item texts, not m_records, so the walk over the map stays valid. True means that at
// least one department item exists.
bool CCaseListTreeCtrl::RefreshDepartmentNodes()
{
    if (!m_database)
        return false;
    bool any = false;
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        if (it->departmentId != -1 && it->projectId == -1 && it->caseKey == -1) {
            updateItemLabel(m_items.value(it.key()));
            any = true;
        }
    }
    return any;
}

QString CCaseListTreeCtrl::HoverText(const QTreeWidgetItem *item) const
{
    if (!item)
        return {};
    const CaseListItem *record = Record(item);
    // A project with 12 cases gives ten lines and "..."; with exactly ten there is no "...". An
    // empty project falls through to its own text.
    if (record && record->projectId != -1 && record->caseKey == -1 && item->childCount() > 0) {
        QStringList lines;
        for (int i = 0; i < item->childCount() && i < 10; ++i)
            lines << QStringLiteral("* ") + item->child(i)->text(0);
        if (item->childCount() > 10)
            lines << QStringLiteral("...");
        return lines.join(QLatin1Char('\n'));
    }
    return item->text(0);
}

bool CCaseListTreeCtrl::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Over empty space itemAt gives null and HoverText an empty text, which takes down a tip
        // still showing.
        const QString text = HoverText(itemAt(help->pos()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text), viewport()); // names as they stand
        // The event counts as handled, so the base class does not show a tip of its own.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

bool CCaseListTreeCtrl::CanDeleteSelection() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    // One locked record, or an item without a record, refuses the whole selection. Items above the
    // cases are made with locked set to 0, so they do not refuse by themselves.
    for (const QTreeWidgetItem *item : selected) {
        const CaseListItem *record = Record(item);
        if (!record || record->locked != 0)
            return false;
    }
    return true;
}

bool CCaseListTreeCtrl::CanExpandSelection() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return std::any_of(selected.begin(), selected.end(), [](const QTreeWidgetItem *item) { return item->childCount() > 0; });
}

void CCaseListTreeCtrl::ExpandSelection(bool expand)
{
    setUpdatesEnabled(false);
    for (QTreeWidgetItem *item : selectedItems()) {
        // The walk begins with the children, so the selected item keeps its own state: Collapse
        // All on an open root closes the departments and projects but leaves the departments in
        // view.
        QList<QTreeWidgetItem *> pending;
        for (int i = 0; i < item->childCount(); ++i)
            pending << item->child(i);
        while (!pending.isEmpty()) {
            QTreeWidgetItem *next = pending.takeFirst();
            next->setExpanded(expand);
            for (int i = 0; i < next->childCount(); ++i)
                pending << next->child(i);
        }
        scrollToItem(item);
    }
    setUpdatesEnabled(true);
}

QMenu *CCaseListTreeCtrl::ShowContextMenu(QTreeWidgetItem *item, const QPoint &globalPoint)
{
    if (!item)
        return nullptr;
    // NoUpdate moves the current item but leaves the selection alone, so a menu opened on several
    // selected cases still applies to all of them.
    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("caseTreeMenu"));
    // The menu deletes itself when it closes, so the returned pointer is good only while it is
    // open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int id) {
        QAction *action = menu->addAction(menuText(id));
        action->setData(id);
        // Expanding and collapsing concern this widget alone and run here; the other entries go to
        // the main window.
        if (id == ID_CASE_EXPAND_ALL || id == ID_CASE_COLLAPSE_ALL) {
            action->setEnabled(CanExpandSelection());
            connect(action, &QAction::triggered, this, [this, id] { ExpandSelection(id == ID_CASE_EXPAND_ALL); });
        } else {
            if (id == ID_CASE_DELETE_SELECTED)
                action->setEnabled(CanDeleteSelection());
            connect(action, &QAction::triggered, this, [this, id] { postCommand(id); });
        }
    };
    switch (Depth(item)) {
    case 1:
        add(ID_CASE_EXPAND_ALL);
        add(ID_CASE_COLLAPSE_ALL);
        menu->addSeparator();
        add(ID_CASE_REFRESH);
        break;
    case 2:
        add(ID_CASE_NEW_PROJECT);
        menu->addSeparator();
        add(ID_CASE_REFRESH);
        break;
    case 3:
        add(ID_CASE_NEW_CASE);
        add(ID_CASE_DELETE_PROJECT);
        add(ID_CASE_PROJECT_PROPERTIES);
        menu->addSeparator();
        add(ID_CASE_REFRESH);
        break;
    default:
        add(ID_CASE_OPEN_SELECTED);
        add(ID_CASE_DELETE_SELECTED);
        menu->addSeparator();
        add(ID_CASE_SHOW_HISTORY);
        menu->addSeparator();
        add(ID_CASE_REFRESH);
        break;
    }
    // Unlike exec, popup returns at once, so the caller receives the menu while it is still open.
    menu->popup(globalPoint);
    return menu;
}

void CCaseListTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem *item = currentItem();
        if (!item)
            return;
        const QRect rect = visualItemRect(item);
        // The menu opens half a row height in from the row's left and top edges: a row at (20, 40)
        // with height 18 gives (29, 49), then mapped to the screen.
        ShowContextMenu(item, viewport()->mapToGlobal(QPoint(rect.left() + rect.height() / 2, rect.top() + rect.height() / 2)));
        return;
    }
    // The mouse's menu opens on the right button's release over the item it was pressed on.
}

void CCaseListTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() == Qt::RightButton) {
        m_rightClickItem = itemAt(event->position().toPoint());
        if (m_rightClickItem)
            setCurrentItem(m_rightClickItem, 0, QItemSelectionModel::NoUpdate);
        // The base class is not called, because its press handling could change the selection that
        // the menu is about to use.
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CCaseListTreeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QTreeWidgetItem *pressed = m_rightClickItem;
        // Forgotten before the menu opens, so a later release without a press on an item opens
        // nothing. Sliding off the pressed item before the release cancels the menu.
        m_rightClickItem = nullptr;
        if (pressed && itemAt(event->position().toPoint()) == pressed)
            ShowContextMenu(pressed, event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CCaseListTreeCtrl::OnItemDoubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The open command works on the selection, so the clicked item is made the only selected one
    // first.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    const CaseListItem *record = Record(item);
    if (record && record->caseKey != -1)
        sendCommand(ID_CASE_OPEN_SELECTED);
    else if (record && record->projectId != -1 && item->childCount() == 0)
        sendCommand(ID_CASE_PROJECT_PROPERTIES);
    else
        item->setExpanded(!item->isExpanded());
}

void CCaseListTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class is left out because it also toggles an item on a double click, which would
    // undo the toggle made here.
    OnItemDoubleClicked(itemAt(event->position().toPoint()));
}

void CCaseListTreeCtrl::OnKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Enter with Alt held sends nothing, though keyPressEvent still accepts the key.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::AltModifier))
        sendCommand(ID_CASE_OPEN_SELECTED);
    // Delete keeps the menu's rule: nothing while a selected case is locked.
    else if (key == Qt::Key_Delete && CanDeleteSelection())
        sendCommand(ID_CASE_DELETE_SELECTED);
}

void CCaseListTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
        OnKey(key, event->modifiers());
        // Accepted even when OnKey sent nothing, such as Delete on a locked case, so the key does
        // not travel on to the parent widget.
        event->accept();
        return;
    }
    // Typed letters do not jump between items (no keyboard search).
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Signs such as "+" and "*" are printable too, so they do not expand items. Arrow keys
        // carry no text and reach the base class, which moves the current item.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

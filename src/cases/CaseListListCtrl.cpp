/*
 * Shows the hits of a case search as the rows of a flat tree widget. SetCases derives the columns
 * from the records and the database's project form, lays the saved layout over them, and starts
 * fillRows, which makes the rows slice by slice from m_pending. Methods that add, remove, select
 * or refresh one case first finish that fill, since they search the rows. No columns means that no
 * search is shown, and those methods then do nothing. m_filling is set while the list is rebuilt,
 * to hold back the preview command.
 */
#include "cases/CaseListListCtrl.h"

#include "cases/CaseIcons.h"
#include "cases/CasePanes.h"
#include "libs/casedb/FennixDatabase.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

const QString kStateName = QStringLiteral("CaseListListCtrl");
// LoadReportState ignores a layout saved under another version, so raise this when the meaning of
// the saved lines changes.
constexpr int kStateVersion = 1;
// Row lookups read the case key from this role, apart from the text shown in the cell.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kLockedRole = Qt::UserRole + 2;

// A line of the saved layout is "kind<TAB>name<TAB>width<TAB>hidden<TAB>position"; the layout key is
// its first two parts. Layouts saved before the key was kept name each column by its caption alone
// (four parts), in column order: such a line fits the first column of that caption that no earlier
// line took.
QString lineText(QString text)
{
    // Tab and newline separate the parts and lines of the saved layout; a caption holding one
    // would split its own line, so "A<TAB>B" becomes "A B".
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString fixedKey(int stringId)
{
    // Built from the string's number, not its text, so the saved layout still fits when the
    // caption is worded differently.
    return QStringLiteral("fixed\t%1").arg(stringId);
}

QString fieldKey(const QString &kind, const QString &name)
{
    // The kind keeps a case field and a project field of the same name apart.
    return kind + QLatin1Char('\t') + lineText(name);
}

QString localDate(qint64 seconds)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    // Year first, so that sorting the cells as text also sorts them by date.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString countsText(const CCaseRecord &record)
{
    // Three images and two documents give "3/2".
    return QStringLiteral("%1/%2").arg(record.imageCount).arg(record.documentCount);
}

// A field's cell: the chosen option's text for a choice list (empty when no option has that id).
QString cellText(const CControl &field)
{
    if (field.GetType() == FieldChoice)
        return field.GetOptionText(field.GetChosenOptionId());
    return field.GetValueText();
}

} // namespace

CCaseListListCtrl::CCaseListListCtrl(QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    // Lets the view take one row's height for all of them instead of measuring each, which matters
    // with thousands of hits.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With an interval of 0 the timer fires when control is back in the event loop. It is
    // single-shot, so fillRows starts it again for as long as records are left.
    m_fillTimer.setSingleShot(true);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] { fillRows(kFillSlice); });
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    setHeaderLabels({});
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // Section -1 stands for no sorting: the rows then stay in the order of the search.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint &point) { ShowColumnMenu(header()->mapToGlobal(point)); });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const Qt::SortOrder order = header()->sortIndicatorSection() == column && header()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sortItems(column, order);
        header()->setSortIndicator(column, order);
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Clearing, filling and sorting can change the selection too; without this test they would
        // ask for a preview in the middle of a rebuild.
        if (!m_filling)
            sendCommand(ID_CASE_REFRESH_PREVIEW);
    });
}

CCaseListListCtrl::~CCaseListListCtrl()
{
    if (columnCount() > 0)
        SaveReportState();
}

void CCaseListListCtrl::sendCommand(int id) const
{
    // Without a main window the command is dropped.
    if (!m_mainWindow.isNull())
        casepanes::SendCommand(m_mainWindow, id);
}

void CCaseListListCtrl::SetDatabase(CFennixDatabase *database)
{
    // Has to come first: a fill still under way would otherwise go on adding the former database's
    // cases to the emptied list.
    dropPendingRows();
    m_filling = true;
    clear();
    // With no columns left, SaveReportState writes nothing and AddCase, SelectCase and RefreshCase
    // return false until the next SetCases.
    setColumnCount(0);
    m_offered.clear();
    m_layoutKeys.clear();
    m_caseColumnNames.clear();
    m_projectColumnNames.clear();
    m_lastChangeColumn = -1;
    m_filling = false;
    m_database = database;
    viewport()->update();
}

void CCaseListListCtrl::SetCases(const QList<CCaseRecord> &records)
{
    // The save writes only the columns there are. After a search that gave no case field columns
    // it would drop those fields' widths and places from the stored layout, so it is left out
    // then.
    if (!m_caseColumnNames.isEmpty())
        SaveReportState();
    m_filling = true;
    m_caseColumnNames.clear();
    m_projectColumnNames.clear();
    clear();

    // The columns are made in one go: one at a time, each would lay out the header anew.
    struct Column
    {
        QString caption;
        QString key; // names what the column shows, so that two columns of one caption keep a layout each
        int width;
        bool shown;
    };
    // The order is a contract with makeCaseRow and fillCaseCells, which compute column numbers
    // from it: three fixed columns, the case fields, the department, the project fields and the
    // last change. With four case fields these stand at 3 to 6, the department at 7 and the
    // project fields from 8.
    QList<Column> columns{{platform::loadString(IDS_CASE_ID), fixedKey(IDS_CASE_ID), 60, true},
                          {platform::loadString(IDS_CREATION_DATE), fixedKey(IDS_CREATION_DATE), 80, true},
                          {platform::loadString(IDS_IMAGES_DOCUMENTS), fixedKey(IDS_IMAGES_DOCUMENTS), 80, true}};
    for (const CCaseRecord &record : records) {
        // A key of -1 marks a record that is no case; makeCaseRow gives it no row either.
        if (record.caseKey == -1)
            continue;
        // The case field columns follow the first found case's form.
        for (const CControl &field : record.caseFields) {
            // A second field of the same name gets no column, as cells are placed by name.
            if (m_caseColumnNames.contains(field.GetName()))
                continue;
            // A field that is not displayed still gets a column, but a hidden one that the chooser
            // does not offer.
            columns.append({field.GetName(), fieldKey(QStringLiteral("case"), field.GetName()), 110, field.IsDisplayed()});
            m_caseColumnNames << field.GetName();
        }
        break;
    }
    columns.append({platform::loadString(IDS_DEPARTMENT), fixedKey(IDS_DEPARTMENT), 80, true});
    if (m_database) {
        CControlList projectFields;
        // When the project form cannot be read, the list simply has no project columns.
        if (m_database->GetProjectFormFields(projectFields)) {
            for (const CControl &field : projectFields) {
                columns.append({field.GetName(), fieldKey(QStringLiteral("project"), field.GetName()), 110, field.IsDisplayed()});
                m_projectColumnNames << field.GetName();
            }
        }
    }
    columns.append({platform::loadString(IDS_LAST_CHANGED), fixedKey(IDS_LAST_CHANGED), 80, true});
    // Kept because the number depends on how many case and project fields there are.
    m_lastChangeColumn = int(columns.size()) - 1;

    // Going down to no columns first throws away the old header sections, with their widths,
    // hidden flags and dragged places; setHeaderLabels below then makes fresh ones.
    setColumnCount(0);
    m_offered.clear();
    m_layoutKeys.clear();
    QStringList captions;
    for (const Column &column : std::as_const(columns)) {
        captions << column.caption;
        m_offered << column.shown;
        m_layoutKeys << column.key;
    }
    setHeaderLabels(captions);
    for (int column = 0; column < columns.size(); ++column) {
        header()->resizeSection(column, columns.at(column).width);
        setColumnHidden(column, !columns.at(column).shown);
    }
    // Must follow the loop above, whose widths and visibility are the defaults for columns without
    // a saved line, and needs m_offered and m_layoutKeys filled.
    LoadReportState();
    m_filling = false;
    m_pending = records;
    m_pendingNext = 0;
    // The first slice is made at once, so rows are there without waiting for the event loop.
    fillRows(kFillSlice);
}

// Thousands of hits would hold up the window while their rows are made: the rows come a slice at a
// time, each turn of the event loop one slice, in the order of the search; sorting them as the
// header says waits for the last slice (sorting the growing list after each would cost more than the
// rows themselves).
void CCaseListListCtrl::fillRows(qsizetype count)
{
    // FinishFill can call while the timer is still running; left alone, it would fire once more
    // after the fill is complete.
    m_fillTimer.stop();
    m_filling = true;
    // The last slice may be short: 250 records taken 100 at a time end at 100, 200 and 250.
    const qsizetype end = std::min(m_pending.size(), m_pendingNext + count);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(end - m_pendingNext);
    for (; m_pendingNext < end; ++m_pendingNext) {
        // Records without a case give no row, so a slice can add fewer rows than it read.
        if (QTreeWidgetItem *row = makeCaseRow(m_pending.at(m_pendingNext)))
            rows << row;
    }
    // Added in one call, so that the view is told once for the slice and not for each row.
    addTopLevelItems(rows);
    if (m_pendingNext < m_pending.size()) {
        m_fillTimer.start();
    } else {
        m_pending.clear();
        m_pendingNext = 0;
        // Section -1 skips the sort. It runs while m_filling is still set, so it sends no preview
        // command.
        if (const int sorted = header()->sortIndicatorSection(); sorted >= 0 && sorted < columnCount())
            sortItems(sorted, header()->sortIndicatorOrder());
    }
    m_filling = false;
    viewport()->update();
}

void CCaseListListCtrl::FinishFill()
{
    if (IsFilling())
        fillRows(m_pending.size());
}

void CCaseListListCtrl::dropPendingRows()
{
    m_fillTimer.stop();
    m_pending.clear();
    m_pendingNext = 0;
}

void CCaseListListCtrl::fillCaseCells(QTreeWidgetItem *row, const CCaseRecord &record) const
{
    // Shared by new rows and RefreshCase. Only the counts, the case fields and the last change are
    // written here, so a refresh leaves the icon, creation date, department and project cells as
    // they were made.
    row->setText(kCountsColumn, countsText(record));
    // Each field in the column of its name; a name the columns do not have is not shown.
    QSet<QString> placed;
    for (const CControl &field : record.caseFields) {
        const int index = m_caseColumnNames.indexOf(field.GetName());
        // Of several fields with one name the first gives the cell.
        if (index < 0 || placed.contains(field.GetName()))
            continue;
        placed.insert(field.GetName());
        // The case fields start right after the counts: with the counts in column 2, the field at
        // index 2 goes to column 5.
        row->setText(kCountsColumn + 1 + index, cellText(field));
    }
    row->setText(m_lastChangeColumn, localDate(record.changed));
}

QTreeWidgetItem *CCaseListListCtrl::makeCaseRow(const CCaseRecord &record) const
{
    // Callers have to expect null here. Otherwise the row belongs to the caller until it is added
    // to the tree.
    if (record.caseKey == -1)
        return nullptr;
    auto *row = new QTreeWidgetItem;
    // Stored as a number, not as text, so that sorting puts 9 before 10.
    row->setData(kKeyColumn, Qt::DisplayRole, record.caseKey);
    row->setData(kKeyColumn, kKeyRole, record.caseKey);
    row->setData(kKeyColumn, kLockedRole, record.locked);
    row->setIcon(kKeyColumn, caseicons::Icon(record.locked ? caseicons::LockedCase : caseicons::Case));
    row->setText(kCreatedColumn, localDate(record.created));
    // Mirrors the column order built in SetCases; a fixed column added there before the department
    // has to be counted here as well.
    const int departmentColumn = kCountsColumn + 1 + int(m_caseColumnNames.size());
    row->setText(departmentColumn, record.departmentName);
    QSet<QString> placed;
    for (const CControl &field : record.projectFields) {
        const int index = m_projectColumnNames.indexOf(field.GetName());
        if (index < 0 || placed.contains(field.GetName()))
            continue;
        placed.insert(field.GetName());
        row->setText(departmentColumn + 1 + index, field.GetValueText());
    }
    fillCaseCells(row, record);
    return row;
}

void CCaseListListCtrl::addCaseRow(const CCaseRecord &record, int position)
{
    QTreeWidgetItem *row = makeCaseRow(record);
    if (!row)
        return;
    // A position outside the present rows appends: with five rows, -1 and 5 both put the new row
    // last. The widget's automatic sorting is not switched on here, so the row stays where it is
    // put.
    if (position >= 0 && position < topLevelItemCount())
        insertTopLevelItem(position, row);
    else
        addTopLevelItem(row);
}

bool CCaseListListCtrl::findOne(int caseKey, int limit, CCaseRecord &record) const
{
    if (!m_database)
        return false;
    QList<CCaseRecord> results;
    const CSearchCriteriaList criteria{CSearchCriteria(QStringLiteral("CaseKey"), QString::number(caseKey), CriteriaEqual)};
    // Exactly one hit counts as found; none or several fail, and record is then left as it was.
    if (!m_database->SearchCases(criteria, {}, results, limit, -1, -1, false) || results.size() != 1)
        return false;
    record = results.first();
    return true;
}

bool CCaseListListCtrl::AddCase(int caseKey, int position)
{
    // Without this, a case still waiting in m_pending would not be found below and would get a
    // second row when its slice came.
    FinishFill();
    if (columnCount() == 0 || FindRow(caseKey) >= 0)
        return false;
    CCaseRecord record;
    QList<CDepartment> departments;
    // findOne fails without a database, so the second call is never reached with a null
    // m_database.
    if (!findOne(caseKey, 1, record) || !m_database->GetDepartments(departments))
        return false;
    addCaseRow(record, position);
    return true;
}

void CCaseListListCtrl::RemoveCase(int caseKey)
{
    // A case still pending would otherwise turn up again after its removal.
    FinishFill();
    if (columnCount() == 0)
        return;
    const int row = FindRow(caseKey);
    if (row >= 0) {
        // takeTopLevelItem gives up ownership of the row, so it has to be deleted here.
        delete takeTopLevelItem(row);
        // Taking out the last row has to bring up the hint that paintEvent draws.
        viewport()->update();
    }
}

bool CCaseListListCtrl::SelectCase(int caseKey)
{
    FinishFill();
    if (columnCount() == 0)
        return false;
    const int row = FindRow(caseKey);
    if (row < 0)
        return false;
    QTreeWidgetItem *item = topLevelItem(row);
    // Replaces the whole selection. m_filling is off by now, so a changed selection also sends the
    // preview command.
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item);
    return true;
}

bool CCaseListListCtrl::RefreshCase(int caseKey)
{
    FinishFill();
    if (columnCount() == 0)
        return false;
    const int row = FindRow(caseKey);
    // A case that is not listed yet is appended, and the result is then that of AddCase.
    if (row < 0)
        return AddCase(caseKey, -1);
    CCaseRecord record;
    // When the search does not give exactly one case, the row keeps its old cells and the call
    // still returns true.
    if (findOne(caseKey, INT_MAX, record))
        fillCaseCells(topLevelItem(row), record);
    return true;
}

bool CCaseListListCtrl::GetSelectedCases(QList<CaseListItem> &items) const
{
    // Items are appended, never cleared, so the result also counts what the caller put in: a list
    // passed with two items returns true even when nothing is selected.
    if (columnCount() == 0)
        return !items.isEmpty();
    for (int row = 0; row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = topLevelItem(row);
        if (!item->isSelected())
            continue;
        const int key = item->data(kKeyColumn, kKeyRole).toInt();
        // Only the key is filled in: department and project stay -1, and locked is 0 whatever the
        // row shows. The items come in row order, not in the order of selection.
        if (key != -1)
            items.append(CaseListItem(-1, -1, key, 0));
    }
    return !items.isEmpty();
}

int CCaseListListCtrl::GetSelectedCount() const
{
    return int(selectedItems().size());
}

int CCaseListListCtrl::FindRow(int caseKey) const
{
    // Sees only the rows made so far, so callers that need certainty call FinishFill first.
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->data(kKeyColumn, kKeyRole).toInt() == caseKey)
            return row;
    }
    return -1;
}

int CCaseListListCtrl::GetRowKey(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    // topLevelItem gives null for a row out of range, which comes back as -1, the same value as
    // for no case.
    return item ? item->data(kKeyColumn, kKeyRole).toInt() : -1;
}

bool CCaseListListCtrl::IsRowLocked(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item && item->data(kKeyColumn, kLockedRole).toBool();
}

int CCaseListListCtrl::ColumnOf(const QString &caption) const
{
    // Columns are counted in the order they were made, not as the user dragged them. A case field
    // and a project field can share a caption; the first one is then found.
    for (int column = 0; column < columnCount(); ++column) {
        if (headerItem()->text(column) == caption)
            return column;
    }
    return -1;
}

QStringList CCaseListListCtrl::ColumnCaptions() const
{
    QStringList captions;
    for (int column = 0; column < columnCount(); ++column)
        captions << headerItem()->text(column);
    return captions;
}

QString CCaseListListCtrl::CellText(int row, const QString &caption) const
{
    const int column = ColumnOf(caption);
    const QTreeWidgetItem *item = topLevelItem(row);
    return column < 0 || !item ? QString() : item->text(column);
}

bool CCaseListListCtrl::IsOfferedInChooser(int column) const
{
    return column >= 0 && column < m_offered.size() && m_offered.at(column);
}

void CCaseListListCtrl::ToggleColumn(int column)
{
    if (!IsOfferedInChooser(column))
        return;
    setColumnHidden(column, !isColumnHidden(column));
    // Saved at once, so the choice is kept before the next search rebuilds the columns.
    SaveReportState();
}

QMenu *CCaseListListCtrl::ShowColumnMenu(const QPoint &globalPoint)
{
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing; the returned pointer is good only until then.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("caseListColumnMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int column = 0; column < columnCount(); ++column) {
        if (!IsOfferedInChooser(column))
            continue;
        QAction *action = menu->addAction(headerItem()->text(column));
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column));
        action->setData(ID_CASE_LIST_COLUMN);
        // Captures the column's own number, which stays right when the header sections are
        // dragged.
        connect(action, &QAction::triggered, this, [this, column] { ToggleColumn(column); });
    }
    menu->popup(globalPoint);
    return menu;
}

QMenu *CCaseListListCtrl::ShowRowMenu(const QPoint &globalPoint)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("caseListRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](int id) {
        // A command's menu text is the string numbered 100000 above the command's id, so a command
        // added below needs such a string.
        QAction *action = menu->addAction(platform::loadString(100000 + id));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { casepanes::PostCommand(m_mainWindow, id); });
    };
    add(ID_CASE_OPEN_SELECTED);
    add(ID_CASE_SHOW_HISTORY);
    menu->addSeparator();
    add(ID_CASE_DELETE_SELECTED);
    menu->popup(globalPoint);
    return menu;
}

void CCaseListListCtrl::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
    // The hint is painted over an empty list only, whether no search has run or the last one found
    // nothing.
    if (topLevelItemCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(5, 10, -5, -5), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     platform::loadString(IDS_SEARCH_FOR_CASES));
}

void CCaseListListCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    ShowRowMenu(event->globalPos());
}

void CCaseListListCtrl::OnRowDoubleClicked(int row)
{
    if (row >= 0 && GetRowKey(row) != -1)
        sendCommand(ID_CASE_OPEN_SELECTED);
}

void CCaseListListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    // A double click beside the rows gives -1, which OnRowDoubleClicked ignores. The base class is
    // not called, so its own double-click handling does not run.
    OnRowDoubleClicked(item ? indexOfTopLevelItem(item) : -1);
}

// The layout by what each column shows, so that it fits again when the form's fields change.
void CCaseListListCtrl::SaveReportState() const
{
    if (columnCount() == 0)
        return;
    QStringList lines;
    for (int column = 0; column < columnCount(); ++column) {
        // The key already holds a tab, so the four values make a line of five parts, such as
        // "case<TAB>Name<TAB>110<TAB>0<TAB>4".
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(m_layoutKeys.value(column))
                     .arg(header()->sectionSize(column) > 0 ? header()->sectionSize(column) : columnWidth(column))
                     .arg(isColumnHidden(column) ? 1 : 0)
                     .arg(header()->visualIndex(column));
    }
    // Each write rewrites the profile file, and a refill saves the layout each time: only what
    // changed is written.
    auto &profile = platform::ProfileStore::instance();
    const auto write = [&profile](const QString &key, const QString &value) {
        // contains() is asked as well because a missing key could read the same as an empty value
        // and would then never be written.
        if (!profile.contains(kStateName, key) || profile.readString(kStateName, key) != value)
            profile.writeString(kStateName, key, value);
    };
    write(QStringLiteral("Version"), QString::number(kStateVersion));
    write(QStringLiteral("Columns"), lines.join(QLatin1Char('\n')));
    const int sorted = header()->sortIndicatorSection();
    // The sort column is stored by its key, since its number shifts when the form gains or loses a
    // field.
    write(QStringLiteral("SortColumn"), sorted >= 0 && sorted < columnCount() ? m_layoutKeys.value(sorted) : QString());
    write(QStringLiteral("SortOrder"), QString::number(int(header()->sortIndicatorOrder())));
}

int CCaseListListCtrl::columnOfSaved(const QString &saved, const QSet<int> &taken) const
{
    // A tab marks a full layout key, which has to match exactly; a column the present form lacks
    // gives -1. taken matters only for captions below, so callers must reject repeated keys
    // themselves.
    if (saved.contains(QLatin1Char('\t')))
        return int(m_layoutKeys.indexOf(saved));
    for (int column = 0; column < columnCount(); ++column) {
        if (!taken.contains(column) && lineText(headerItem()->text(column)) == saved)
            return column;
    }
    return -1;
}

void CCaseListListCtrl::LoadReportState()
{
    auto &profile = platform::ProfileStore::instance();
    // With nothing saved the version reads as 0, and the defaults set by SetCases stand.
    if (profile.readInt(kStateName, QStringLiteral("Version"), 0) != kStateVersion)
        return;
    struct Saved
    {
        int width;
        bool hidden;
        int position;
    };
    QHash<int, Saved> saved; // by column
    QSet<int> taken;
    const QStringList lines = profile.readString(kStateName, QStringLiteral("Columns")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 5)
            parts = QStringList{parts.at(0) + QLatin1Char('\t') + parts.at(1)} + parts.mid(2);
        if (parts.size() != 4)
            continue;
        const int column = columnOfSaved(parts.at(0), taken);
        // Lines for columns that are gone are dropped, and of two lines for one column the first
        // counts.
        if (column < 0 || taken.contains(column))
            continue;
        taken.insert(column);
        saved.insert(column, {parts.at(1).toInt(), parts.at(2) == QLatin1String("1"), parts.at(3).toInt()});
    }
    QList<std::pair<int, int>> order; // saved position, column
    for (int column = 0; column < columnCount(); ++column) {
        const auto found = saved.constFind(column);
        if (found == saved.constEnd()) {
            // Columns without a saved place go behind all saved ones.
            order.append({INT_MAX, column});
            continue;
        }
        // A hidden section reports a width of 0, so a column saved while hidden keeps its default
        // width and does not come back with no width at all.
        if (found->width > 0)
            header()->resizeSection(column, found->width);
        // A field the form does not show stays hidden whatever was saved.
        if (IsOfferedInChooser(column))
            setColumnHidden(column, found->hidden);
        order.append({found->position, column});
    }
    // Stable, so columns without a saved place keep their order among themselves: with C saved at
    // 0, A at 1 and B not saved, A, B, C becomes C, A, B.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Goes from left to right: each move takes a section from its place or further right, so the
    // places already settled are not disturbed.
    for (int visual = 0; visual < order.size(); ++visual)
        header()->moveSection(header()->visualIndex(order.at(visual).second), visual);
    // This only sets the indicator; the rows are sorted by it when fillRows reaches the last
    // slice.
    const int sortColumn = columnOfSaved(profile.readString(kStateName, QStringLiteral("SortColumn")), {});
    if (sortColumn >= 0)
        header()->setSortIndicator(sortColumn, Qt::SortOrder(profile.readInt(kStateName, QStringLiteral("SortOrder"), 0)));
    else
        header()->setSortIndicator(-1, Qt::AscendingOrder);
}

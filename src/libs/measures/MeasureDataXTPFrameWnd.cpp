/*
 * Keeps its own copy of each measurement given to AddResult and shows the copies as a table of
 * results, a table of their objects and a table of statistics. The copies in m_rows are the shared
 * state: row i of the result table shows m_rows[i], so additions and removals change both
 * together. The other two tables are derived from m_rows afterwards, and m_objectColumns has to be
 * current before object rows are added. Removals end in resultsDropped, which also looks after an
 * export window still showing the results. Requests to show or delete a measurement go to the
 * notify window as messages.
 */
#include "libs/measures/MeasureDataXTPFrameWnd.h"
#include "libs/measures/ResultLines.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/InteractiveSheet.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/measures/Measure.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"

#include <QAction>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace platform;

// Registered during static initialisation, so that handleMessage can compare incoming ids with
// plain constants.
const MessageId s_deleteAll = MessageHub::instance().registerMessage(messages::resultsWindow::DeleteAll);
const MessageId s_exportToExcel = MessageHub::instance().registerMessage(messages::resultsWindow::ExportToExcel);

// The order has to match the headers given to makeTable in the constructor and the texts built in
// fillRow.
enum ResultColumn { ColumnName, ColumnType, ColumnResult, ColumnUnit, ColumnField, ResultColumnCount };
// Follows the same order as the statistics headers and the texts in refreshStatistics. The unit
// column has a name of its own because unscoped enumerators share one scope with ColumnUnit above.
enum StatisticsColumn { ColumnKind, ColumnQuantity, ColumnStatUnit, ColumnCount, ColumnMean, ColumnDeviation,
                        ColumnMin, ColumnMax, StatisticsColumnCount };

// Text of a value for the tables, in the user's locale with the library's decimals: with two
// decimals, 2.5 becomes "2.50", or "2,50" where the comma is the decimal sign.
QString number(double value)
{
    // NaN and infinities get a dash, so a statistic that could not be computed does not show up as
    // "nan".
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return QLocale().toString(value, 'f', BrevmoorDLL_GetDecimals());
}

// Runs fn on every object kept (not excluded) of an object measurement, with its number (from 1,
// counting the excluded ones, as the measurement numbers them); nothing for other measurements.
template<typename Fn>
void forEachObjectOf(const CMeasure &measure, Fn fn)
{
    const auto *objects = dynamic_cast<const CObjectsMeasure *>(&measure);
    if (!objects)
        return;
    // Counted before the exclusion is tested, so numbers do not close up: with the second of three
    // objects excluded, fn gets 1 and 3.
    int number = 0;
    for (const MeasuredObject &object : objects->GetObjects()) {
        ++number;
        if (!object.excluded)
            fn(*objects, number, object);
    }
}

// Walks the measurements in row order; the object numbers start again at 1 with each measurement.
template<typename Fn>
void forEachObject(const std::vector<std::unique_ptr<CMeasure>> &rows, Fn fn)
{
    for (const auto &measure : rows)
        forEachObjectOf(*measure, fn);
}

using ResultsObjectColumn = CMeasureDataXTPFrameWnd::ObjectColumn;

// The objects' columns of some measurements: every feature with a value in one of their objects, in
// feature order, its units in the order they first come.
template<typename It>
std::vector<ResultsObjectColumn> objectColumnsOf(It first, It last)
{
    // One list of units per feature. Measurements calibrated in different units give a feature
    // several entries, which later become separate columns, so unlike units are not mixed in one
    // column.
    std::array<QStringList, MeasureObjectFeatureCount> units;
    for (It row = first; row != last; ++row) {
        const auto *objects = dynamic_cast<const CObjectsMeasure *>(row->get());
        if (!objects)
            continue;
        // Gathered over the whole measurement first, since one finite value among its kept objects
        // is enough to need the column, and the unit is the same for all of its objects.
        std::array<bool, MeasureObjectFeatureCount> valued{};
        forEachObjectOf(*objects, [&](const CObjectsMeasure &, int, const MeasuredObject &object) {
            for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature)
                valued[std::size_t(feature)] = valued[std::size_t(feature)] || std::isfinite(object.values[std::size_t(feature)]);
        });
        for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature) {
            if (!valued[std::size_t(feature)])
                continue;
            const QString unit = CObjectsMeasure::FeatureUnit(feature, objects->GetUnit());
            if (!units[std::size_t(feature)].contains(unit))
                units[std::size_t(feature)] << unit;
        }
    }
    // Flattens the lists feature by feature: two units for feature 0 and one for feature 2 give
    // three columns, in that order. An empty unit counts as a unit of its own.
    std::vector<ResultsObjectColumn> columns;
    for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature)
        for (const QString &unit : units[std::size_t(feature)])
            columns.push_back({feature, unit});
    return columns;
}

// The columns of `columns` whose unit is the measurement's own for their feature, by index.
std::vector<std::size_t> columnsOfMeasure(const std::vector<ResultsObjectColumn> &columns, const CObjectsMeasure &measure)
{
    // Holds at most one index per feature when the columns come from objectColumnsOf, because its
    // unit lists contain no duplicates. Values are read through these indexes so that they land
    // under their own unit.
    std::vector<std::size_t> ours;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (CObjectsMeasure::FeatureUnit(columns[c].feature, measure.GetUnit()) == columns[c].unit)
            ours.push_back(c);
    return ours;
}

// The fixed columns in front of the feature columns. addObjectRows uses their number as the offset
// of the first feature column, and both it and FillExportSheet fill them in this order, so a
// change here has to be made there too.
QStringList objectHeaders()
{
    return {QStringLiteral("Name"), QStringLiteral("Field"), QStringLiteral("Step"), QStringLiteral("Object")};
}

// The routine step that made a measurement, counted from 1 as the step list shows it; none outside a
// routine.
QString stepText(const CMeasure &measure)
{
    return measure.m_nRoutineStep >= 0 ? QString::number(measure.m_nRoutineStep + 1) : QString();
}

// The step for the export sheet, as a number rather than text: stored step 0 becomes 1.0, and a
// negative step gives an invalid QVariant for an empty cell.
QVariant stepCell(const CMeasure &measure)
{
    return measure.m_nRoutineStep >= 0 ? QVariant(double(measure.m_nRoutineStep + 1)) : QVariant();
}

// Field 0 is the marker GetFieldStatistics puts on values pooled over the fields; other numbers
// are shown as they are, as in "Steel, field 2".
QString fieldCaption(const QString &name, int field)
{
    return field == 0 ? QStringLiteral("%1, all fields").arg(name) : QStringLiteral("%1, field %2").arg(name).arg(field);
}

// Makes an empty read-only table. Sorting is left off, as Qt has it by default: the result table's
// row numbers are used directly as indexes into m_rows, and sorting would break that match.
QTableWidget *makeTable(const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

} // namespace

// Builds the three tables one above the other, attaches the row actions to the result table and
// starts listening for changes of the report settings.
CMeasureDataXTPFrameWnd::CMeasureDataXTPFrameWnd(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CMeasureDataXTPFrameWnd"));
    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_table = makeTable({QStringLiteral("Name"), QStringLiteral("Measurement"), QStringLiteral("Result"),
                         QStringLiteral("Unit"), QStringLiteral("Field")},
                        splitter);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_objects = makeTable({}, splitter);
    m_objects->setObjectName(QStringLiteral("ObjectsTable"));
    m_statistics = makeTable({QStringLiteral("Measurement"), QStringLiteral("Quantity"), QStringLiteral("Unit"),
                              QStringLiteral("Count"),
                              QStringLiteral("Mean"), QStringLiteral("Std. dev."), QStringLiteral("Min"),
                              QStringLiteral("Max")},
                             splitter);
    m_statistics->setObjectName(QStringLiteral("StatisticsWnd"));
    m_statistics->setSelectionMode(QAbstractItemView::NoSelection);
    splitter->addWidget(m_table);
    splitter->addWidget(m_objects);
    splitter->addWidget(m_statistics);
    m_objects->hide(); // until there are objects
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    auto *deleteAction = new QAction(QStringLiteral("Delete"), m_table);
    deleteAction->setShortcut(QKeySequence::Delete);
    // Limits the shortcut to the moments when the result table itself has the focus, so Delete
    // pressed elsewhere in the window removes no results.
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAction, &QAction::triggered, this, [this] { DeleteSelectedResults(); });
    m_table->addAction(deleteAction);
    auto *showAction = new QAction(QStringLiteral("Show with its image"), m_table);
    connect(showAction, &QAction::triggered, this, [this] { ShowResult(m_table->currentRow()); });
    m_table->addAction(showAction);
    // A double-click or Enter on a row shows it too.
    connect(m_table, &QAbstractItemView::activated, this, [this](const QModelIndex &index) { ShowResult(index.row()); });
    // Makes Qt build the context menu from the actions added to the table above, so a further
    // action needs no menu code.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Shown texts depend on the report unit and decimals, so a change of these has to write them
    // again. The returned handle is kept for the destructor.
    m_reportListener = BrevmoorDLL_AddReportChangeListener([this] { RefreshResults(); });
}

CMeasureDataXTPFrameWnd::~CMeasureDataXTPFrameWnd()
{
    // The listener captures this object, so a report change after its destruction would call into
    // freed memory if it stayed registered.
    BrevmoorDLL_RemoveReportChangeListener(m_reportListener);
    releaseHandle();
}

// Writes the texts again from the stored copies without changing m_rows. Result rows are refilled
// in place, so the selection there survives, while the object rows are rebuilt because their units
// may need other columns.
void CMeasureDataXTPFrameWnd::RefreshResults()
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        fillRow(row);
    refreshStatistics();
    refreshObjects();
}

// Follows each removal of results, once m_rows and the result table agree again.
void CMeasureDataXTPFrameWnd::resultsDropped()
{
    // An export not yet saved now holds results that can no longer be exported from here. Marking
    // it modified makes its window ask before closing and keeps ExportToExcel from filling it
    // again. A saved sheet loses nothing, and one already modified needs no further mark.
    if (CInteractiveSheetWnd *shown = m_exportWindow.data(); shown && !m_exportSaved && !shown->GetSheet().IsModified()) {
        shown->GetSheet().SetModified(true);
        shown->Refresh();
    }
    refreshStatistics();
    refreshObjects();
}

QWidget *CMeasureDataXTPFrameWnd::GetStatatisticsWnd() const
{
    return m_statistics;
}

// Finds a measurement by its identity, which Clone preserves, so an owner's measurement and the
// copy kept here lead to the same row; -1 when there is none.
int CMeasureDataXTPFrameWnd::rowOf(const QString &uuid) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->GetUUID() == uuid)
            return int(i);
    return -1;
}

// The pointer belongs to m_rows and holds until that row is deleted or AddResult replaces its
// copy. A row out of range, including -1, gives null.
const CMeasure *CMeasureDataXTPFrameWnd::GetResult(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].get() : nullptr;
}

// An unknown UUID needs no test of its own: rowOf gives -1, which GetResult turns into null.
const CMeasure *CMeasureDataXTPFrameWnd::FindResult(const QString &uuid) const
{
    return GetResult(rowOf(uuid));
}

// The row has to exist in both m_rows and the result table before this is called.
void CMeasureDataXTPFrameWnd::fillRow(int row)
{
    const CMeasure &measure = *m_rows[std::size_t(row)];
    // Type 0 stands for a measurement without a main value; its result and unit cells are left
    // empty.
    const int type = measure.GetMainValueType();
    const QString texts[ResultColumnCount] = {
        measure.GetName(), measure.GetMeasureType(), type ? measure.GetFormatedValue(type) : QString(),
        type ? measure.GetReportUnit(type) : QString(), QString::number(measure.m_nFieldNumber)};
    for (int column = 0; column < ResultColumnCount; ++column) {
        auto *item = m_table->item(row, column);
        // A newly inserted row has no items yet. Later fills reuse them, so a refresh only changes
        // their text.
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(texts[column]);
    }
}

// Adds a measurement or renews the one with the same UUID. The caller keeps its own object, and
// later changes to it show here only after another call.
void CMeasureDataXTPFrameWnd::AddResult(const CMeasure *measure)
{
    if (!measure)
        return;
    std::unique_ptr<CMeasure> copy = measure->Clone();
    if (!copy)
        return;
    // Looked up before anything is stored: a known UUID means the measurement was changed, and its
    // copy is replaced in the same row instead of being listed twice.
    int row = rowOf(copy->GetUUID());
    const bool appended = row < 0;
    if (appended) {
        row = int(m_rows.size());
        m_rows.push_back(std::move(copy));
        m_table->insertRow(row);
    } else {
        m_rows[std::size_t(row)] = std::move(copy);
    }
    fillRow(row);
    refreshStatistics();
    // A run adds its results one by one: only a renewed row makes the objects' rows anew.
    if (appended)
        appendObjects(*m_rows.back());
    else
        refreshObjects();
}

// Removes the row with the measurement's UUID and returns 1, or 0 if there is none. The argument
// may be the very copy kept in m_rows, so it is not used after the erase, which destroys it.
int CMeasureDataXTPFrameWnd::DeleteResult(const CMeasure *measure)
{
    if (!measure)
        return 0;
    const int row = rowOf(measure->GetUUID());
    if (row < 0)
        return 0;
    m_table->removeRow(row);
    m_rows.erase(m_rows.begin() + row);
    resultsDropped();
    return 1;
}

// Removes the results of one field before, for instance, the field is measured again, and returns
// how many went. An empty routine name on either side matches: a measurement without a routine in
// field 2 goes with routine "A", field 2, but one of routine "B" stays.
int CMeasureDataXTPFrameWnd::DeleteResults(const QString &routine, int field)
{
    int removed = 0;
    // Runs from the last row up, so that a removal shifts only rows already visited.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const CMeasure &measure = *m_rows[std::size_t(row)];
        const bool sameRoutine = routine.isEmpty() || measure.m_strRoutine.isEmpty() || measure.m_strRoutine == routine;
        if (measure.m_nFieldNumber != field || !sameRoutine)
            continue;
        m_table->removeRow(row);
        m_rows.erase(m_rows.begin() + row);
        ++removed;
    }
    // The derived tables are rebuilt once for the whole batch, and not at all if nothing matched.
    if (removed)
        resultsDropped();
    return removed;
}

void CMeasureDataXTPFrameWnd::DeleteAllResults()
{
    const bool had = !m_rows.empty();
    m_rows.clear();
    m_table->setRowCount(0);
    // If the list was already empty, nothing was dropped, so the tables are refreshed without
    // marking an export as modified.
    if (had) {
        resultsDropped();
    } else {
        refreshStatistics();
        refreshObjects();
    }
}

void CMeasureDataXTPFrameWnd::DeleteSelectedResults()
{
    // The set puts the rows in ascending order, whatever order they were selected in.
    std::set<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.insert(index.row());
    // Identities are collected before the first removal, because each removal moves the rows below
    // it up and row numbers taken now would then point to other measurements.
    QStringList uuids;
    for (int row : rows)
        if (const CMeasure *measure = GetResult(row))
            uuids << measure->GetUUID();
    static const MessageId deleteMessage =
        MessageHub::instance().registerMessage(messages::imageFrame::ResultWindowDeleteMeasurement);
    for (const QString &uuid : uuids) {
        const int row = rowOf(uuid);
        // The row may have gone while an earlier one of the selection was being handled.
        if (row < 0)
            continue;
        // The owner removes its own measurement first, while the row's copy still exists.
        const CMeasure *measure = m_rows[std::size_t(row)].get();
        MessageHub::instance().send(m_notifyWindow, deleteMessage, MessageParam(measure));
        DeleteResult(measure);
    }
}

// Asks the notify window to show the measurement. The table's current row is -1 when there is
// none, which GetResult answers with null, so nothing is sent.
void CMeasureDataXTPFrameWnd::ShowResult(int row)
{
    const CMeasure *measure = GetResult(row);
    if (!measure)
        return;
    static const MessageId showMessage =
        MessageHub::instance().registerMessage(messages::imageFrame::ShowMeasurementObject);
    MessageHub::instance().send(m_notifyWindow, showMessage, MessageParam(measure));
}

// Groups the report values by kind, quantity and unit and computes statistics for each group. Two
// distances of 2 and 4 mm form one group with mean 3; a third in µm would start another.
std::vector<CMeasureDataXTPFrameWnd::StatisticsRow> CMeasureDataXTPFrameWnd::GetStatistics() const
{
    // Distances and curves both give a "Length": they are pooled only within their own kind.
    struct Group
    {
        QString kind;
        QString quantity;
        QString unit;
        std::vector<double> values;
    };
    // A list searched in order rather than a map, so the groups appear in the order in which the
    // results first produced them.
    std::vector<Group> groups;
    for (const auto &measure : m_rows) {
        const QString kind = measure->GetMeasureType();
        for (int type : measure->GetValueTypes()) {
            const QString quantity = measure->GetValueName(type);
            const QString unit = measure->GetReportUnit(type);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
                return g.kind == kind && g.quantity == quantity && g.unit == unit;
            });
            // push_back may move the elements and invalidate the iterator, so it is taken again
            // from the end.
            if (group == groups.end()) {
                groups.push_back({kind, quantity, unit, {}});
                group = groups.end() - 1;
            }
            group->values.push_back(measure->GetValueInReportUnit(type));
        }
    }
    std::vector<StatisticsRow> rows;
    rows.reserve(groups.size());
    for (const Group &group : groups)
        rows.push_back({group.kind, group.quantity, group.unit, MeasurementStatistics::of(group.values)});
    return rows;
}

// Lists the groups of measurements first and the objects' statistics per field after them, in the
// same columns. setItem deletes the item it replaces, so rebuilding does not pile up items.
void CMeasureDataXTPFrameWnd::refreshStatistics()
{
    std::vector<StatisticsRow> rows = GetStatistics();
    for (const FieldStatisticsRow &field : GetFieldStatistics())
        rows.push_back({fieldCaption(field.name, field.field), field.quantity, field.unit, field.statistics});
    m_statistics->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const StatisticsRow &stats = rows[std::size_t(row)];
        const QString texts[StatisticsColumnCount] = {
            stats.kind, stats.quantity, stats.unit, QString::number(stats.statistics.count),
            number(stats.statistics.mean),
            number(stats.statistics.standardDeviation), number(stats.statistics.minimum),
            number(stats.statistics.maximum)};
        for (int column = 0; column < StatisticsColumnCount; ++column)
            m_statistics->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
}

// Gives "name (unit)", or the bare name for a feature without a unit. Two columns of one feature
// differ only by this unit.
QString CMeasureDataXTPFrameWnd::ObjectColumn::header() const
{
    const QString name = ObjectFeatureName(feature);
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

std::vector<CMeasureDataXTPFrameWnd::ObjectColumn> CMeasureDataXTPFrameWnd::GetObjectColumns() const
{
    return objectColumnsOf(m_rows.begin(), m_rows.end());
}

// Statistics of the objects' features for each measurement name and field, with a pooled row per
// name where several fields exist. Fields 1 with 2 and 4, and 2 with 6, give means 3 and 6 and a
// pooled mean of 4, computed from the values and not from the two means.
std::vector<CMeasureDataXTPFrameWnd::FieldStatisticsRow> CMeasureDataXTPFrameWnd::GetFieldStatistics() const
{
    const std::vector<ObjectColumn> columns = GetObjectColumns();
    // One pass over the objects: the values of each column per name and field, and pooled per name
    // (in the objects' order, as a pass over them all would gather them).
    struct Name
    {
        QString name;
        std::map<int, std::vector<std::vector<double>>> fields;
        std::vector<std::vector<double>> all;
    };
    std::vector<Name> names;
    for (const auto &row : m_rows) {
        const auto *measure = dynamic_cast<const CObjectsMeasure *>(row.get());
        if (!measure)
            continue;
        // Found once per measurement, since its unit and so its columns are the same for each of
        // its objects.
        const std::vector<std::size_t> ours = columnsOfMeasure(columns, *measure);
        forEachObjectOf(*measure, [&](const CObjectsMeasure &, int, const MeasuredObject &object) {
            // The entry is made by the first kept object, so a measurement whose objects are all
            // excluded adds no name.
            auto found = std::find_if(names.begin(), names.end(), [&](const Name &entry) { return entry.name == measure->GetName(); });
            if (found == names.end()) {
                names.push_back({measure->GetName(), {}, std::vector<std::vector<double>>(columns.size())});
                found = names.end() - 1;
            }
            std::vector<std::vector<double>> &field = found->fields[measure->m_nFieldNumber];
            // Gives a field met for the first time one empty list per column; for a known field
            // the size is already right and its values stay.
            field.resize(columns.size());
            for (std::size_t c : ours) {
                const double value = object.values[std::size_t(columns[c].feature)];
                // A feature without a value is left out, so the count can differ between columns
                // for the same objects.
                if (!std::isfinite(value))
                    continue;
                field[c].push_back(value);
                found->all[c].push_back(value);
            }
        });
    }
    std::vector<FieldStatisticsRow> rows;
    // Columns without values in this field give no row, which covers units that belong to other
    // measurements.
    const auto add = [&](const QString &name, int field, const std::vector<std::vector<double>> &values) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (!values[c].empty())
                rows.push_back({name, field, ObjectFeatureName(columns[c].feature), columns[c].unit,
                                MeasurementStatistics::of(values[c])});
    };
    for (const Name &entry : names) {
        for (const auto &[field, values] : entry.fields)
            add(entry.name, field, values);
        // With a single field the pooled row would repeat that field's row, so it is added from
        // two fields on.
        if (entry.fields.size() > 1)
            add(entry.name, 0, entry.all); // all fields
    }
    return rows;
}

// Rebuilds the objects' table from m_rows. m_objectColumns has to be set first, because
// addObjectRows places the values by it.
void CMeasureDataXTPFrameWnd::refreshObjects()
{
    m_objectColumns = GetObjectColumns();
    QStringList headers = objectHeaders();
    for (const ObjectColumn &column : m_objectColumns)
        headers << column.header();
    // clear() drops items and headers but keeps the table's size, so the column and row counts are
    // set explicitly afterwards.
    m_objects->clear();
    m_objects->setColumnCount(int(headers.size()));
    m_objects->setHorizontalHeaderLabels(headers);
    m_objects->setRowCount(0);
    for (const auto &measure : m_rows)
        addObjectRows(*measure);
    m_objects->setVisible(m_objects->rowCount() > 0);
}

// Adds the objects of the newest measurement without rebuilding the others' rows. The measurement
// has to be the last one in m_rows, because its columns are taken from there.
void CMeasureDataXTPFrameWnd::appendObjects(const CMeasure &measure)
{
    const auto *objects = dynamic_cast<const CObjectsMeasure *>(&measure);
    if (!objects)
        return;
    const auto last = m_rows.end();
    for (const ObjectColumn &column : objectColumnsOf(last - 1, last)) {
        const bool shown = std::any_of(m_objectColumns.begin(), m_objectColumns.end(), [&](const ObjectColumn &known) {
            return known.feature == column.feature && known.unit == column.unit;
        });
        if (!shown) {
            // Rebuilding walks m_rows, which already contains this measurement, so its rows must
            // not be added a second time afterwards.
            refreshObjects(); // a new column: every row gets it
            return;
        }
    }
    addObjectRows(measure);
    m_objects->setVisible(m_objects->rowCount() > 0);
}

void CMeasureDataXTPFrameWnd::addObjectRows(const CMeasure &measure)
{
    const auto *objects = dynamic_cast<const CObjectsMeasure *>(&measure);
    if (!objects)
        return;
    // Indexes into m_objectColumns, so they hold only while that list stays unchanged.
    const std::vector<std::size_t> ours = columnsOfMeasure(m_objectColumns, *objects);
    int row = m_objects->rowCount();
    // The kept objects are counted first so that the table grows in one step instead of once per
    // object.
    int count = 0;
    forEachObjectOf(*objects, [&](const CObjectsMeasure &, int, const MeasuredObject &) { ++count; });
    m_objects->setRowCount(row + count);
    const qsizetype fixed = objectHeaders().size();
    forEachObjectOf(*objects, [&](const CObjectsMeasure &, int objectNumber, const MeasuredObject &object) {
        QStringList texts = {objects->GetName(), QString::number(objects->m_nFieldNumber), stepText(*objects),
                             QString::number(objectNumber)};
        // Feature cells start out empty. With four fixed columns, the value of column 2 goes to
        // cell 6; columns in another measurement's unit and values that are not finite stay blank.
        texts.resize(fixed + qsizetype(m_objectColumns.size()));
        for (std::size_t c : ours) {
            const double value = object.values[std::size_t(m_objectColumns[c].feature)];
            if (std::isfinite(value))
                texts[fixed + qsizetype(c)] = number(value);
        }
        for (int c = 0; c < texts.size(); ++c)
            m_objects->setItem(row, c, new QTableWidgetItem(texts.at(c)));
        ++row;
    });
}

// Non-zero tells the sender that the request was carried out; unknown messages return 0.
qint64 CMeasureDataXTPFrameWnd::handleMessage(const platform::Message &message)
{
    if (message.id == s_deleteAll) {
        DeleteAllResults();
        return 1;
    }
    if (message.id == s_exportToExcel)
        return ExportToExcel() ? 1 : 0;
    return 0;
}

// Writes the results into the sheet from the top, replacing its cells. For a report the
// measurements come first, followed by objects and statistics; for measuring on they move to the
// end.
void CMeasureDataXTPFrameWnd::FillExportSheet(CInteractiveSheet &sheet, SheetUse use) const
{
    sheet.SetName(QStringLiteral("Results"));
    sheet.ClearCells();
    int row = 0;
    // Writes one line of cells and moves on. The lambdas below share the row counter, so the parts
    // follow one another in the order of the calls.
    const auto line = [&](const QVariantList &cells) {
        for (int column = 0; column < cells.size(); ++column)
            sheet.SetCell(row, column, cells.at(column)); // a NaN leaves its cell empty
        ++row;
    };
    const auto title = [&](const QString &text) {
        if (row > 0)
            ++row; // one empty line between the parts
        line({text});
    };

    // For measuring on, the measurements come last, without a title, so that the results to come
    // continue their table; their values as the program shows them.
    const bool measuring = use == SheetUse::Measuring;
    const auto measurements = [&] {
        if (measuring) {
            if (row > 0)
                ++row;
        } else {
            title(QStringLiteral("Measurements"));
        }
        line(resultlines::Header());
        for (const std::unique_ptr<CMeasure> &measure : m_rows) {
            for (const QVariantList &cells : resultlines::Lines(*measure, measuring))
                line(cells);
        }
    };
    if (!measuring)
        measurements();

    const std::vector<ObjectColumn> columns = GetObjectColumns();
    // Without an object value there are no columns, and both the objects and their statistics are
    // left out, titles included.
    if (!columns.empty()) {
        title(QStringLiteral("Objects"));
        QVariantList headers;
        for (const QString &header : objectHeaders())
            headers << header;
        for (const ObjectColumn &column : columns)
            headers << column.header();
        line(headers);
        forEachObject(m_rows, [&](const CObjectsMeasure &measure, int number, const MeasuredObject &object) {
            QVariantList cells = {measure.GetName(), double(measure.m_nFieldNumber), stepCell(measure), double(number)};
            for (const ObjectColumn &column : columns) {
                // A value is written only under the column of its own unit; the others get an
                // empty cell, so numbers in unlike units do not stand in one column.
                const bool ours = CObjectsMeasure::FeatureUnit(column.feature, measure.GetUnit()) == column.unit;
                cells << (ours ? QVariant(object.values[std::size_t(column.feature)]) : QVariant());
            }
            line(cells);
        });

        title(QStringLiteral("Statistics per field"));
        line({QStringLiteral("Name"), QStringLiteral("Field"), QStringLiteral("Quantity"), QStringLiteral("Unit"),
              QStringLiteral("Count"), QStringLiteral("Mean"), QStringLiteral("Std. dev."), QStringLiteral("Min"),
              QStringLiteral("Max")});
        // Counts and field numbers are passed as doubles so that the sheet receives numbers, while
        // the pooled row shows "All" in place of its marker 0.
        for (const FieldStatisticsRow &stats : GetFieldStatistics())
            line({stats.name, stats.field == 0 ? QVariant(QStringLiteral("All")) : QVariant(double(stats.field)),
                  stats.quantity, stats.unit, double(stats.statistics.count), stats.statistics.mean,
                  stats.statistics.standardDeviation, stats.statistics.minimum, stats.statistics.maximum});
    }

    if (measuring)
        measurements();
}

// Fills an export window with the current results, brings it to the front and returns it.
CInteractiveSheetWnd *CMeasureDataXTPFrameWnd::ExportToExcel()
{
    // An earlier export window is filled again only when that loses nothing: it was saved, or it
    // showed these same results and what came since.
    CInteractiveSheetWnd *shown = m_exportWindow.data();
    if (shown && shown->GetSheet().IsModified())
        shown = nullptr;
    if (!shown) {
        shown = new CInteractiveSheetWnd(window(), QStringLiteral("Measurement results"));
        shown->Release(); // it lives on its own and asks about results not saved when it closes
        // An older window can still be saved after a newer export has taken its place, so the
        // signal counts only for the current one. With this object as context, Qt drops the
        // connection when it is destroyed.
        connect(shown, &CInteractiveSheetWnd::saved, this, [this, shown] {
            if (m_exportWindow == shown)
                m_exportSaved = true;
        });
        m_exportWindow = shown;
    }
    FillExportSheet(shown->GetSheet());
    // Puts the cursor on the first row below the exported ones.
    shown->GetSheet().SetCursor(shown->GetSheet().GetUsedRows(), 0);
    // The results stay here: the sheet holds nothing that is not saved until they are dropped.
    shown->GetSheet().SetModified(false);
    // The sheet has just been filled anew, so an earlier save does not cover its contents;
    // resultsDropped relies on this flag.
    m_exportSaved = false;
    shown->Refresh();
    shown->show();
    shown->raise();
    return shown;
}

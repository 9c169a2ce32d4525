#include "libs/measures/MeasureDataXTPFrameWnd.h"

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
#include <cmath>
#include <set>

namespace {

using namespace platform;

const MessageId s_deleteAll = MessageHub::instance().registerMessage(messages::resultsWindow::DeleteAll);
const MessageId s_exportToExcel = MessageHub::instance().registerMessage(messages::resultsWindow::ExportToExcel);

enum ResultColumn { ColumnName, ColumnType, ColumnResult, ColumnUnit, ColumnField, ResultColumnCount };
enum StatisticsColumn { ColumnKind, ColumnQuantity, ColumnStatUnit, ColumnCount, ColumnMean, ColumnDeviation,
                        ColumnMin, ColumnMax, StatisticsColumnCount };

QString number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    return QLocale().toString(value, 'f', BrevmoorDLL_GetDecimals());
}

// Runs fn on every object kept (not excluded) of the object measurements, with its number (from 1,
// counting the excluded ones, as the measurement numbers them).
template<typename Fn>
void forEachObject(const std::vector<std::unique_ptr<CMeasure>> &rows, Fn fn)
{
    for (const auto &measure : rows) {
        const auto *objects = dynamic_cast<const CObjectsMeasure *>(measure.get());
        if (!objects)
            continue;
        int number = 0;
        for (const MeasuredObject &object : objects->GetObjects()) {
            ++number;
            if (!object.excluded)
                fn(*objects, number, object);
        }
    }
}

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

QVariant stepCell(const CMeasure &measure)
{
    return measure.m_nRoutineStep >= 0 ? QVariant(double(measure.m_nRoutineStep + 1)) : QVariant();
}

QString fieldCaption(const QString &name, int field)
{
    return field == 0 ? QStringLiteral("%1, all fields").arg(name) : QStringLiteral("%1, field %2").arg(name).arg(field);
}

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
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAction, &QAction::triggered, this, [this] { DeleteSelectedResults(); });
    m_table->addAction(deleteAction);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_reportListener = BrevmoorDLL_AddReportChangeListener([this] { RefreshResults(); });
}

CMeasureDataXTPFrameWnd::~CMeasureDataXTPFrameWnd()
{
    BrevmoorDLL_RemoveReportChangeListener(m_reportListener);
    releaseHandle();
}

void CMeasureDataXTPFrameWnd::RefreshResults()
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        fillRow(row);
    refreshStatistics();
}

void CMeasureDataXTPFrameWnd::resultsDropped()
{
    ++m_dropCount;
    refreshStatistics();
}

QWidget *CMeasureDataXTPFrameWnd::GetStatatisticsWnd() const
{
    return m_statistics;
}

int CMeasureDataXTPFrameWnd::rowOf(const QString &uuid) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i]->GetUUID() == uuid)
            return int(i);
    return -1;
}

const CMeasure *CMeasureDataXTPFrameWnd::GetResult(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].get() : nullptr;
}

const CMeasure *CMeasureDataXTPFrameWnd::FindResult(const QString &uuid) const
{
    return GetResult(rowOf(uuid));
}

void CMeasureDataXTPFrameWnd::fillRow(int row)
{
    const CMeasure &measure = *m_rows[std::size_t(row)];
    const int type = measure.GetMainValueType();
    const QString texts[ResultColumnCount] = {
        measure.GetName(), measure.GetMeasureType(), type ? measure.GetFormatedValue(type) : QString(),
        type ? measure.GetReportUnit(type) : QString(), QString::number(measure.m_nFieldNumber)};
    for (int column = 0; column < ResultColumnCount; ++column) {
        auto *item = m_table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_table->setItem(row, column, item);
        }
        item->setText(texts[column]);
    }
}

void CMeasureDataXTPFrameWnd::AddResult(const CMeasure *measure)
{
    if (!measure)
        return;
    std::unique_ptr<CMeasure> copy = measure->Clone();
    if (!copy)
        return;
    int row = rowOf(copy->GetUUID());
    if (row < 0) {
        row = int(m_rows.size());
        m_rows.push_back(std::move(copy));
        m_table->insertRow(row);
    } else {
        m_rows[std::size_t(row)] = std::move(copy);
    }
    fillRow(row);
    refreshStatistics();
}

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

int CMeasureDataXTPFrameWnd::DeleteResults(const QString &routine, int field)
{
    int removed = 0;
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const CMeasure &measure = *m_rows[std::size_t(row)];
        const bool sameRoutine = routine.isEmpty() || measure.m_strRoutine.isEmpty() || measure.m_strRoutine == routine;
        if (measure.m_nFieldNumber != field || !sameRoutine)
            continue;
        m_table->removeRow(row);
        m_rows.erase(m_rows.begin() + row);
        ++removed;
    }
    if (removed)
        resultsDropped();
    return removed;
}

void CMeasureDataXTPFrameWnd::DeleteAllResults()
{
    const bool had = !m_rows.empty();
    m_rows.clear();
    m_table->setRowCount(0);
    if (had)
        resultsDropped();
    else
        refreshStatistics();
}

void CMeasureDataXTPFrameWnd::DeleteSelectedResults()
{
    std::set<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.insert(index.row());
    QStringList uuids;
    for (int row : rows)
        if (const CMeasure *measure = GetResult(row))
            uuids << measure->GetUUID();
    static const MessageId deleteMessage =
        MessageHub::instance().registerMessage(messages::imageFrame::ResultWindowDeleteMeasurement);
    for (const QString &uuid : uuids) {
        const int row = rowOf(uuid);
        if (row < 0)
            continue;
        // The owner removes its own measurement first, while the row's copy still exists.
        const CMeasure *measure = m_rows[std::size_t(row)].get();
        MessageHub::instance().send(m_notifyWindow, deleteMessage, MessageParam(measure));
        DeleteResult(measure);
    }
}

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
    std::vector<Group> groups;
    for (const auto &measure : m_rows) {
        const QString kind = measure->GetMeasureType();
        for (int type : measure->GetValueTypes()) {
            const QString quantity = measure->GetValueName(type);
            const QString unit = measure->GetReportUnit(type);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
                return g.kind == kind && g.quantity == quantity && g.unit == unit;
            });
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
    refreshObjects();
}

QString CMeasureDataXTPFrameWnd::ObjectColumn::header() const
{
    const QString name = ObjectFeatureName(feature);
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

std::vector<CMeasureDataXTPFrameWnd::ObjectColumn> CMeasureDataXTPFrameWnd::GetObjectColumns() const
{
    std::vector<ObjectColumn> columns;
    for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature) {
        forEachObject(m_rows, [&](const CObjectsMeasure &measure, int, const MeasuredObject &object) {
            if (!std::isfinite(object.values[std::size_t(feature)]))
                return;
            const QString unit = CObjectsMeasure::FeatureUnit(feature, measure.GetUnit());
            const bool known = std::any_of(columns.begin(), columns.end(), [&](const ObjectColumn &column) {
                return column.feature == feature && column.unit == unit;
            });
            if (!known)
                columns.push_back({feature, unit});
        });
    }
    return columns;
}

std::vector<CMeasureDataXTPFrameWnd::FieldStatisticsRow> CMeasureDataXTPFrameWnd::GetFieldStatistics() const
{
    const std::vector<ObjectColumn> columns = GetObjectColumns();
    // The names in the order they came, each with its fields.
    std::vector<std::pair<QString, std::set<int>>> names;
    forEachObject(m_rows, [&](const CObjectsMeasure &measure, int, const MeasuredObject &) {
        auto found = std::find_if(names.begin(), names.end(), [&](const auto &entry) { return entry.first == measure.GetName(); });
        if (found == names.end()) {
            names.push_back({measure.GetName(), {}});
            found = names.end() - 1;
        }
        found->second.insert(measure.m_nFieldNumber);
    });
    std::vector<FieldStatisticsRow> rows;
    for (const auto &[name, fields] : names) {
        std::vector<int> groups(fields.begin(), fields.end());
        if (groups.size() > 1)
            groups.push_back(0); // all fields
        for (int field : groups) {
            for (const ObjectColumn &column : columns) {
                std::vector<double> values;
                forEachObject(m_rows, [&](const CObjectsMeasure &measure, int, const MeasuredObject &object) {
                    const double value = object.values[std::size_t(column.feature)];
                    if (measure.GetName() == name && (field == 0 || measure.m_nFieldNumber == field)
                        && CObjectsMeasure::FeatureUnit(column.feature, measure.GetUnit()) == column.unit
                        && std::isfinite(value))
                        values.push_back(value);
                });
                if (!values.empty())
                    rows.push_back({name, field, ObjectFeatureName(column.feature), column.unit,
                                    MeasurementStatistics::of(values)});
            }
        }
    }
    return rows;
}

void CMeasureDataXTPFrameWnd::refreshObjects()
{
    const std::vector<ObjectColumn> columns = GetObjectColumns();
    QStringList headers = objectHeaders();
    for (const ObjectColumn &column : columns)
        headers << column.header();
    m_objects->clear();
    m_objects->setColumnCount(int(headers.size()));
    m_objects->setHorizontalHeaderLabels(headers);
    m_objects->setRowCount(0);
    int row = 0;
    forEachObject(m_rows, [&](const CObjectsMeasure &measure, int objectNumber, const MeasuredObject &object) {
        m_objects->insertRow(row);
        QStringList texts = {measure.GetName(), QString::number(measure.m_nFieldNumber), stepText(measure),
                             QString::number(objectNumber)};
        for (const ObjectColumn &column : columns) {
            const double value = object.values[std::size_t(column.feature)];
            const bool ours = CObjectsMeasure::FeatureUnit(column.feature, measure.GetUnit()) == column.unit;
            texts << (ours && std::isfinite(value) ? number(value) : QString());
        }
        for (int c = 0; c < texts.size(); ++c)
            m_objects->setItem(row, c, new QTableWidgetItem(texts.at(c)));
        ++row;
    });
    m_objects->setVisible(row > 0);
}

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

void CMeasureDataXTPFrameWnd::FillExportSheet(CInteractiveSheet &sheet) const
{
    sheet.SetName(QStringLiteral("Results"));
    sheet.ClearCells();
    int row = 0;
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

    title(QStringLiteral("Measurements"));
    line({QStringLiteral("Name"), QStringLiteral("Measurement"), QStringLiteral("Field"), QStringLiteral("Step"),
          QStringLiteral("Quantity"), QStringLiteral("Value"), QStringLiteral("Unit")});
    for (const std::unique_ptr<CMeasure> &measure : m_rows) {
        for (int type : measure->GetValueTypes())
            line({measure->GetName(), measure->GetMeasureType(), double(measure->m_nFieldNumber), stepCell(*measure),
                  measure->GetValueName(type), measure->GetValueInReportUnit(type), measure->GetReportUnit(type)});
    }

    const std::vector<ObjectColumn> columns = GetObjectColumns();
    if (columns.empty())
        return;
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
            const bool ours = CObjectsMeasure::FeatureUnit(column.feature, measure.GetUnit()) == column.unit;
            cells << (ours ? QVariant(object.values[std::size_t(column.feature)]) : QVariant());
        }
        line(cells);
    });

    title(QStringLiteral("Statistics per field"));
    line({QStringLiteral("Name"), QStringLiteral("Field"), QStringLiteral("Quantity"), QStringLiteral("Unit"),
          QStringLiteral("Count"), QStringLiteral("Mean"), QStringLiteral("Std. dev."), QStringLiteral("Min"),
          QStringLiteral("Max")});
    for (const FieldStatisticsRow &stats : GetFieldStatistics())
        line({stats.name, stats.field == 0 ? QVariant(QStringLiteral("All")) : QVariant(double(stats.field)),
              stats.quantity, stats.unit, double(stats.statistics.count), stats.statistics.mean,
              stats.statistics.standardDeviation, stats.statistics.minimum, stats.statistics.maximum});
}

CInteractiveSheetWnd *CMeasureDataXTPFrameWnd::ExportToExcel()
{
    // An earlier export window is filled again only when that loses nothing: it was saved, or it
    // showed these same results and what came since.
    CInteractiveSheetWnd *shown = m_exportWindow.data();
    if (shown && shown->GetSheet().IsModified() && m_exportDropCount != m_dropCount)
        shown = nullptr;
    if (!shown) {
        shown = new CInteractiveSheetWnd(window(), QStringLiteral("Measurement results"));
        shown->Release(); // it lives on its own and asks about results not saved when it closes
        m_exportWindow = shown;
    }
    FillExportSheet(shown->GetSheet());
    shown->GetSheet().SetCursor(shown->GetSheet().GetUsedRows(), 0);
    shown->GetSheet().SetModified(true);
    m_exportDropCount = m_dropCount;
    shown->Refresh();
    shown->show();
    shown->raise();
    return shown;
}

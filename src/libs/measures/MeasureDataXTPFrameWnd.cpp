#include "libs/measures/MeasureDataXTPFrameWnd.h"

#include "libs/measures/BrevmoorDLL.h"
#include "libs/measures/InteractiveSheet.h"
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
    m_statistics = makeTable({QStringLiteral("Measurement"), QStringLiteral("Quantity"), QStringLiteral("Unit"),
                              QStringLiteral("Count"),
                              QStringLiteral("Mean"), QStringLiteral("Std. dev."), QStringLiteral("Min"),
                              QStringLiteral("Max")},
                             splitter);
    m_statistics->setObjectName(QStringLiteral("StatisticsWnd"));
    m_statistics->setSelectionMode(QAbstractItemView::NoSelection);
    splitter->addWidget(m_table);
    splitter->addWidget(m_statistics);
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
    refreshStatistics();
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
        refreshStatistics();
    return removed;
}

void CMeasureDataXTPFrameWnd::DeleteAllResults()
{
    m_rows.clear();
    m_table->setRowCount(0);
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
    const std::vector<StatisticsRow> rows = GetStatistics();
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
    const QStringList headers = {QStringLiteral("Name"), QStringLiteral("Measurement"), QStringLiteral("Field"),
                                 QStringLiteral("Object"), QStringLiteral("Quantity"), QStringLiteral("Value"),
                                 QStringLiteral("Unit")};
    for (int column = 0; column < headers.size(); ++column)
        sheet.SetCell(0, column, headers.at(column));
    int row = 1;
    auto line = [&](const CMeasure &measure, const QVariant &object, const QString &quantity, double value,
                    const QString &unit) {
        sheet.SetCell(row, 0, measure.GetName());
        sheet.SetCell(row, 1, measure.GetMeasureType());
        sheet.SetCell(row, 2, double(measure.m_nFieldNumber));
        sheet.SetCell(row, 3, object);
        sheet.SetCell(row, 4, quantity);
        sheet.SetCell(row, 5, value); // NaN leaves the cell empty
        sheet.SetCell(row, 6, unit);
        ++row;
    };
    for (const std::unique_ptr<CMeasure> &measure : m_rows) {
        for (int type : measure->GetValueTypes())
            line(*measure, QVariant(), measure->GetValueName(type), measure->GetValueInReportUnit(type),
                 measure->GetReportUnit(type));
        const auto *objects = dynamic_cast<const CObjectsMeasure *>(measure.get());
        if (!objects)
            continue;
        int number = 0;
        for (const MeasuredObject &object : objects->GetObjects()) {
            ++number;
            if (object.excluded)
                continue;
            for (int feature = 0; feature < MeasureObjectFeatureCount; ++feature) {
                const double value = object.values[std::size_t(feature)];
                if (std::isfinite(value))
                    line(*measure, double(number), ObjectFeatureName(feature), value,
                         CObjectsMeasure::FeatureUnit(feature, measure->GetUnit()));
            }
        }
    }
}

bool CMeasureDataXTPFrameWnd::ExportToExcel()
{
    platform::Prompts &prompts = platform::Prompts::current();
    const QString path = prompts.saveFile(QStringLiteral("Export to Excel"), QStringLiteral("Results.xlsx"),
                                          QStringLiteral("Excel workbook (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty())
        return false;
    CInteractiveSheet sheet;
    FillExportSheet(sheet);
    QString error;
    if (!sheet.Save(path, &error)) {
        prompts.messageBox(error, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return false;
    }
    return true;
}

#include "routine/editor/RoutineXTPFrameWnd.h"

#include "routine/commands/StepServices.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

CRoutineXTPFrameWnd::CRoutineXTPFrameWnd(platform::WindowHandle notify, QWidget *parent)
    : QWidget(parent)
    , m_list(std::make_unique<CCommandListCtrl>(platform::WindowHandle(), notify))
{
    setObjectName(QStringLiteral("CRoutineXTPFrameWnd"));
    m_table = new QTableWidget(0, CCommandListCtrl::ColumnCount, this);
    m_table->setObjectName(QStringLiteral("stepList"));
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("Command"), QStringLiteral("Parameters"),
                                        QStringLiteral("Comments")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 75);
    m_table->setColumnWidth(1, 120);
    m_table->setColumnWidth(2, 180);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_list.get(), &CCommandListCtrl::rowsChanged, this, &CRoutineXTPFrameWnd::refreshRows);
    connect(m_list.get(), &CCommandListCtrl::rowChanged, this, &CRoutineXTPFrameWnd::refreshRows);
    connect(m_list.get(), &CCommandListCtrl::stateImagesChanged, this, &CRoutineXTPFrameWnd::refreshStates);
    connect(m_list.get(), &CCommandListCtrl::runStateChanged, this, [this](int state) {
        // The list cannot be edited while a routine runs.
        m_table->setEnabled(state == CCommandListCtrl::StateIdle);
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        QList<int> rows;
        for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
            rows.append(index.row());
        m_list->SetSelectedRows(rows);
    });
    StepServices::SetRoutine(m_list.get());
    refreshRows();
}

CRoutineXTPFrameWnd::~CRoutineXTPFrameWnd()
{
    if (StepServices::Routine() == m_list.get())
        StepServices::SetRoutine(nullptr);
    m_list->disconnect(this);
}

bool CRoutineXTPFrameWnd::OpenRoutine(const QString &path)
{
    if (!m_list->LoadRoutine(QFileInfo(path).absoluteFilePath(), false))
        return false;
    if (addToRecentFiles)
        addToRecentFiles(path);
    return true;
}

bool CRoutineXTPFrameWnd::OpenRoutineIfIdle(const QString &path)
{
    return !m_list->IsRunning() && OpenRoutine(path);
}

bool CRoutineXTPFrameWnd::OnCommand(int id)
{
    return m_list->OnCommand(id);
}

void CRoutineXTPFrameWnd::refreshRows()
{
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(m_list->GetRowCount());
    for (int row = 0; row < m_list->GetRowCount(); ++row) {
        for (int column = 0; column < CCommandListCtrl::ColumnCount; ++column) {
            QTableWidgetItem *item = m_table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(row, column, item);
            }
            item->setText(m_list->GetRowText(row, column));
        }
    }
    refreshStates();
}

void CRoutineXTPFrameWnd::refreshStates()
{
    // The current step stands out, an omitted one is greyed.
    for (int row = 0; row < m_table->rowCount() && row < m_list->GetRowCount(); ++row) {
        const int state = m_list->GetRowStateImage(row);
        for (int column = 0; column < CCommandListCtrl::ColumnCount; ++column) {
            QTableWidgetItem *item = m_table->item(row, column);
            if (!item)
                continue;
            QFont font = item->font();
            font.setBold(row == m_list->GetCurrentStep());
            item->setFont(font);
            item->setForeground(state == 9 ? QBrush(Qt::gray) : QBrush());
        }
    }
}

#include "libs/measures/InteractiveSheetWnd.h"

#include "platform/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows and columns shown beyond the used area and the cursor, so there is room to click into.
constexpr int kSpareRows = 20;
constexpr int kSpareColumns = 6;

QString shownText(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QLocale().toString(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

CInteractiveSheetWnd::CInteractiveSheetWnd(QWidget *parent, const QString &purpose)
    : QWidget(parent, Qt::Window)
    , m_table(new QTableWidget(this))
    , m_cursorLabel(new QLabel(this))
    , m_purpose(purpose)
{
    setObjectName(QStringLiteral("CInteractiveSheetWnd"));
    setAttribute(Qt::WA_QuitOnClose, false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click puts the cursor there; the grid grows at the next refresh, not inside its own signal.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (m_bRefreshing || row < 0 || column < 0)
            return;
        m_sheet.SetCursor(row, column);
        updateCursorLabel();
    });

    auto *save = new QPushButton(QStringLiteral("&Save..."), this);
    save->setObjectName(QStringLiteral("save"));
    connect(save, &QPushButton::clicked, this, [this] { SaveAs(); });

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_cursorLabel, 1);
    bar->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_table, 1);
    resize(640, 480);
    Refresh();
}

void CInteractiveSheetWnd::Refresh()
{
    m_bRefreshing = true;
    const int rows = std::max(m_sheet.GetUsedRows(), m_sheet.GetCursorRow() + 1) + kSpareRows;
    const int columns = std::max(m_sheet.GetUsedColumns(), m_sheet.GetCursorColumn() + 1) + kSpareColumns;
    m_table->clearContents();
    m_table->setRowCount(rows);
    m_table->setColumnCount(columns);
    QStringList headers;
    for (int column = 0; column < columns; ++column)
        headers << CInteractiveSheet::ColumnName(column);
    m_table->setHorizontalHeaderLabels(headers);
    // Only the cells that hold something: the used area of a sparse sheet is mostly empty.
    for (const auto &[place, value] : m_sheet.GetCells()) {
        auto *item = new QTableWidgetItem(shownText(value));
        if (value.typeId() == QMetaType::Double)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(place.first, place.second, item);
    }
    // A number is shown with all its digits: the columns are as wide as what they hold.
    m_table->resizeColumnsToContents();
    m_table->setCurrentCell(m_sheet.GetCursorRow(), m_sheet.GetCursorColumn());
    updateCursorLabel();
    updateTitle();
    m_bRefreshing = false;
}

void CInteractiveSheetWnd::updateCursorLabel()
{
    m_cursorLabel->setText(CInteractiveSheet::ColumnName(m_sheet.GetCursorColumn())
                           + QString::number(m_sheet.GetCursorRow() + 1));
}

void CInteractiveSheetWnd::updateTitle()
{
    setWindowTitle(QStringLiteral("%1%2 - %3")
                       .arg(m_sheet.GetName(), m_sheet.IsModified() ? QStringLiteral("*") : QString(), m_purpose));
}

bool CInteractiveSheetWnd::SaveAs()
{
    platform::Prompts &prompts = platform::Prompts::current();
    const QString path = prompts.saveFile(QStringLiteral("Save the worksheet"), m_sheet.GetName() + QStringLiteral(".xlsx"),
                                          QStringLiteral("Excel workbook (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty())
        return false;
    QString error;
    if (!m_sheet.Save(path, &error)) {
        prompts.messageBox(error, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return false;
    }
    updateTitle();
    emit saved();
    return true;
}

void CInteractiveSheetWnd::Release()
{
    m_bReleased = true;
    setAttribute(Qt::WA_DeleteOnClose, true);
}

void CInteractiveSheetWnd::closeEvent(QCloseEvent *event)
{
    if (!m_bReleased) {
        hide(); // the interactive mode still writes into it
        event->ignore();
        return;
    }
    if (!querySave()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool CInteractiveSheetWnd::querySave()
{
    if (!m_sheet.IsModified())
        return true;
    using Button = platform::Prompts::Button;
    const Button answer = platform::Prompts::current().messageBox(
        QStringLiteral("The worksheet holds results that are not saved. Save them?"),
        platform::Prompts::Buttons::YesNoCancel, platform::Prompts::Icon::Question);
    return answer == Button::No || (answer == Button::Yes && SaveAs());
}

bool CInteractiveSheetWnd::QueryCloseAll()
{
    // Top-level windows are destroyed, not closed, when the program ends: without this the results
    // would go without a word.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<CInteractiveSheetWnd *>(widget);
        if (!window || !window->m_sheet.IsModified())
            continue;
        window->show();
        window->raise();
        if (!window->querySave())
            return false;
        window->m_sheet.SetModified(false); // dropped by the operator's choice; not asked again
    }
    return true;
}

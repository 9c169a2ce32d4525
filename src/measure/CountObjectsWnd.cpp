/*
 * Shows a count per category and lets the operator steer it. The panel borrows a CCountMeasure
 * from AttachCountMeasure until DetachCountMeasure and never deletes it. Counts flow from the
 * measure through UpdateCounts into m_nCount and the rows; a row picked by the operator flows back
 * through onSelectionChanged as the current category. A row's index is its category number, so the
 * rows must stay in category order. The count is ended through the document, not by closing the
 * window.
 */
#include "measure/CountObjectsWnd.h"

#include "libs/measures/CountMeasure.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/Grid.h"
#include "measure/Measdoc.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCountWindowName = QStringLiteral("CountObjectsWnd");

QIcon categoryIcon(int category)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(CCountMeasure::GetCategoryColor(category));
    // The outline pen is centred on the ellipse's edge, so the 11-pixel disc at 2.5 covers 2 to 14
    // and leaves 2 clear pixels on each side of the icon.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

QString share(double fraction)
{
    // Takes a fraction, not a percentage: 0.256 becomes "25.6%".
    return QString::asprintf("%.1lf%%", fraction * 100.0);
}

// Grid lines between the cells, as the report view draws them, over cells the style draws itself: a
// style sheet for the lines would take over the cells' painting too, and the selected row (the
// category the clicks go to) came out white on white.
class GridLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class paints first so that the selection background does not cover the lines. A
        // cell draws just its right and bottom edges, so neighbours share one line instead of
        // doubling it.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

CCountObjectsWnd::CCountObjectsWnd(CMeasureDoc &document, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_document(document)
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("CCountObjectsWnd"));
    setWindowTitle(QStringLiteral("count objects"));
    setModal(false);

    m_list->setObjectName(QStringLiteral("List"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::Fixed);
    // setItemDelegate takes no ownership; the list, as parent, deletes the delegate.
    m_list->setItemDelegate(new GridLineDelegate(m_list));
    // The selection shows whether or not the panel has the focus: it is the category of the clicks in
    // the view.
    QPalette palette = m_list->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_list->setPalette(palette);
    // The labels follow the order of the Column enum; each percent column belongs to the count
    // just before it.
    m_list->setHeaderLabels({platform::loadString(IDS_CATEGORY), platform::loadString(IDS_TOTAL),
                             platform::loadString(IDS_PERCENT), platform::loadString(IDS_FOV),
                             platform::loadString(IDS_PERCENT)});
    insertRows();
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CCountObjectsWnd::onSelectionChanged);

    auto *next = new QPushButton(QStringLiteral("Next FoV"), this);
    next->setObjectName(QStringLiteral("NextFoV"));
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then
    // trigger it.
    next->setAutoDefault(false);
    connect(next, &QPushButton::clicked, this, &CCountObjectsWnd::OnNextFieldOfView);
    auto *finish = new QPushButton(QStringLiteral("Finish"), this);
    finish->setObjectName(QStringLiteral("Finish"));
    finish->setAutoDefault(false);
    connect(finish, &QPushButton::clicked, this, &CCountObjectsWnd::FinishCount);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(next);
    buttons->addStretch(1);
    buttons->addWidget(finish);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // No count is attached yet, so this leaves the list empty with its columns hidden; FillList
    // puts the rows in once there is a count.
    FillList();
    LoadWndPosFromRegistry(this, kCountWindowName, WndPosKeepSize);
    hide();
}

CCountObjectsWnd::~CCountObjectsWnd()
{
    SaveWndPosToRegistry(this, kCountWindowName);
}

void CCountObjectsWnd::insertRows()
{
    m_list->clear();
    for (int category = 0; category < CCountMeasure::CategoryCount; ++category) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(ColumnCategory, QStringLiteral("Category %1").arg(category + 1));
        item->setIcon(ColumnCategory, categoryIcon(category));
    }
}

void CCountObjectsWnd::AttachCountMeasure(CCountMeasure *measure, int fieldCount)
{
    if (!measure)
        return;
    m_pMeasure = measure;
    // A grid's point count replaces fieldCount, even when it is 0. It is set before UpdateCounts
    // because the shares are worked out against it.
    if (IMeasureDocView *view = m_document.GetView())
        if (const CGrid *grid = view->GetOverlayGrid())
            fieldCount = grid->GetPointCount();
    m_pMeasure->SetNofFieldsInGrid(fieldCount);
    ShowPanel(true);
    UpdateCounts();
}

void CCountObjectsWnd::NextFieldIfNeeded(const CImageInfo *image)
{
    if (m_pMeasure && m_pMeasure->BeginNextFieldIfNeeded(image))
        m_document.ExcelGoToNextCell();
}

CCountMeasure *CCountObjectsWnd::DetachCountMeasure()
{
    ShowPanel(false);
    // The pointer is handed over, not deleted, and is null when nothing was attached. The rows
    // stay as they were until the next FillList.
    CCountMeasure *measure = m_pMeasure;
    m_pMeasure = nullptr;
    return measure;
}

void CCountObjectsWnd::UpdateCounts()
{
    // Without a measure m_nCount keeps its last values, so GetTotal still answers after a detach.
    // It has four slots, which CategoryCount must not exceed.
    if (m_pMeasure) {
        for (int category = 0; category < CCountMeasure::CategoryCount; ++category)
            m_nCount[std::size_t(category)] = m_pMeasure->GetCount(category);
        OnCurrentCategory(m_pMeasure->GetCurrentCategory());
    }
    FillList();
}

void CCountObjectsWnd::OnCurrentCategory(int category)
{
    // The row of the category the next clicks go to is the selected one; no echo to the count.
    QTreeWidgetItem *item = m_list->topLevelItem(category);
    if (!item || item->isSelected())
        return;
    const QSignalBlocker blocker(m_list);
    m_list->setCurrentItem(item);
    m_list->viewport()->update();
}

void CCountObjectsWnd::FinishCount()
{
    m_document.EndCurrentMeasure();
}

void CCountObjectsWnd::ConfirmFinish()
{
    if (platform::Prompts::current().messageBox(IDS_FINISH_QUESTION, platform::Prompts::Buttons::YesNo,
                                                platform::Prompts::Icon::Question)
        == platform::Prompts::Button::Yes)
        m_document.EndCurrentMeasure();
}

void CCountObjectsWnd::ShowPanel(bool show)
{
    setVisible(show);
}

void CCountObjectsWnd::FillList()
{
    if (!m_pMeasure) {
        m_list->clear();
    } else {
        // Rows are rebuilt only when their number is off, because clearing them would lose the
        // selected row.
        if (m_list->topLevelItemCount() != CCountMeasure::CategoryCount)
            insertRows();
        // Without grid fields there is nothing to relate the counts to: the share cells stay
        // blank, and AutoSizeColumn then hides both columns.
        const bool haveFields = m_pMeasure->GetNofFieldsInGrid() > 0;
        for (int category = 0; category < CCountMeasure::CategoryCount; ++category) {
            QTreeWidgetItem *item = m_list->topLevelItem(category);
            item->setText(ColumnTotal, QString::number(m_pMeasure->GetCount(category)));
            item->setText(ColumnField, QString::number(m_pMeasure->GetCountCurrentFieldOfView(category)));
            item->setText(ColumnTotalShare, haveFields ? share(m_pMeasure->GetCountFractionOfGrid(category)) : QString());
            item->setText(ColumnFieldShare,
                          haveFields ? share(m_pMeasure->GetCountCurrentFieldOfViewFractionOfGrid(category)) : QString());
        }
        m_list->viewport()->update();
    }
    for (int column = 0; column < ColumnCount; ++column)
        AutoSizeColumn(column);
}

void CCountObjectsWnd::AutoSizeColumn(int column)
{
    const QFontMetrics metrics = m_list->fontMetrics();
    int widest = 0;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->topLevelItem(row)->text(column)));
    int width = 0;
    // The header is measured only when some cell has text, so a column of blank cells gets width 0
    // and is hidden. Category text 60 wide under a 50-wide header gives 60 + 41 = 101, the larger
    // margin leaving room for the icon; a count 14 wide under a header of 20 gives 36, raised to
    // 40.
    if (widest > 0) {
        const int header = m_list->header()->fontMetrics().horizontalAdvance(m_list->headerItem()->text(column));
        width = std::max(std::max(widest, header) + (column == ColumnCategory ? 41 : 16), 40);
    }
    m_list->setColumnWidth(column, width);
    m_list->setColumnHidden(column, width == 0);
}

void CCountObjectsWnd::OnNextFieldOfView()
{
    if (!m_pMeasure)
        return;
    // The field's counts are saved before the measure and the spreadsheet move on, so that they go
    // with the field being left.
    m_pMeasure->SaveToExcel();
    IMeasureDocView *view = m_document.GetView();
    if (view)
        view->Freeze(0, 0);
    m_pMeasure->BeginNextFieldOfView();
    m_document.ExcelGoToNextCell();
    m_pMeasure->SetCurrentCategory(0);
    UpdateCounts();
    if (view)
        view->RedrawNow();
}

void CCountObjectsWnd::onSelectionChanged()
{
    // Clearing the list in FillList can bring the signal here with no measure.
    if (!m_pMeasure)
        return;
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        m_pMeasure->SetCurrentCategory(m_list->indexOfTopLevelItem(selected.first()));
}

void CCountObjectsWnd::closeEvent(QCloseEvent *event)
{
    // The event is refused whatever the answer, so closing does not hide the panel by itself;
    // DetachCountMeasure does.
    event->ignore();
    ConfirmFinish();
}

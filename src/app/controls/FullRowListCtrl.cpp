/*
 * Draws a multi-column list itself, so that a selected row can be highlighted over its label, its
 * columns or the whole width of the viewport. drawRow paints the complete row without calling the
 * base class, asking IsHighlighted whether to highlight and HighlightRect where. The highlight
 * depends on the keyboard focus, so both focus handlers repaint the viewport.
 */
#include "app/controls/FullRowListCtrl.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>

namespace {

// Column texts are inset by two space widths.
int inset(const QFontMetrics &metrics)
{
    return 2 * metrics.horizontalAdvance(QLatin1Char(' '));
}

// Takes a column's horizontal alignment from its header item, or left when none is set there, and
// centres the text vertically in either case.
Qt::Alignment alignmentOf(const QTreeWidget &list, int column)
{
    const QVariant value = list.headerItem() ? list.headerItem()->data(column, Qt::TextAlignmentRole) : QVariant();
    const Qt::Alignment horizontal = value.isValid() ? Qt::Alignment(value.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    return horizontal | Qt::AlignVCenter;
}

} // namespace

CFullRowListCtrl::CFullRowListCtrl(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("CFullRowListCtrl"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Columns keep their widths, as a report list's do; the strip right of them is what mode 2 adds.
    header()->setStretchLastSection(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double-clicked item that is not at the top level is reported as row -1.
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { emit rowDoubleClicked(indexOfTopLevelItem(item)); });
}

// Returns the previous mode, so a caller can put it back later. A value out of range changes
// nothing, and the mode in force is returned.
int CFullRowListCtrl::SetHighlightType(int mode)
{
    const int old = m_highlight;
    if (mode < HighlightNormal || mode > HighlightRow)
        return old;
    m_highlight = mode;
    viewport()->update();
    return old;
}

bool CFullRowListCtrl::IsHighlighted(const QTreeWidgetItem *item) const
{
    if (!item || !item->isSelected())
        return false;
    // Selected rows show while the list has the focus, or always when the list is told so.
    return hasFocus() || property("showSelectionAlways").toBool();
}

QRect CFullRowListCtrl::HighlightRect(const QTreeWidgetItem *item) const
{
    if (!item)
        return {};
    const QRect label = visualItemRect(item);
    const QRect first(header()->sectionViewportPosition(0), label.top(), header()->sectionSize(0), label.height());
    switch (m_highlight) {
    case HighlightNormal: {
        // With spaces 4 pixels wide and a label of 60, the highlight is 60 + 8 = 68 wide, cut at
        // the column's own width.
        const int textWidth = fontMetrics().horizontalAdvance(item->text(0)) + inset(fontMetrics());
        return QRect(first.left(), first.top(), std::min(textWidth, first.width()), first.height());
    }
    case HighlightAllColumns: {
        int right = first.left();
        // The largest right edge is searched because columns can be moved, so the last one by
        // number need not be the rightmost.
        for (int column = 0; column < columnCount(); ++column)
            right = std::max(right, header()->sectionViewportPosition(column) + header()->sectionSize(column));
        return QRect(QPoint(first.left(), first.top()), QPoint(right - 1, first.bottom()));
    }
    default:
        return QRect(QPoint(first.left(), first.top()), QPoint(viewport()->width() - 1, first.bottom()));
    }
}

void CFullRowListCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &options, const QModelIndex &index) const
{
    const QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    const bool highlighted = IsHighlighted(item);
    const QPalette &colours = options.palette;
    const QRect row = options.rect;
    painter->save();
    // The background is filled across the viewport first, which clears an earlier, wider
    // highlight.
    painter->fillRect(QRect(row.left(), row.top(), viewport()->width(), row.height()), colours.color(QPalette::Base));
    const QRect highlight = HighlightRect(item);
    if (highlighted)
        painter->fillRect(highlight, colours.color(QPalette::Highlight));
    const QFontMetrics metrics = fontMetrics();
    for (int column = 0; column < columnCount(); ++column) {
        const QRect cell(header()->sectionViewportPosition(column), row.top(), header()->sectionSize(column), row.height());
        // In mode 0 only the label takes the highlight's colours; the other columns keep the normal ones.
        const bool inHighlight = highlighted && (m_highlight != HighlightNormal || column == 0);
        painter->setPen(colours.color(inHighlight ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect = cell.adjusted(column == 0 ? 2 : inset(metrics), 0, -inset(metrics), 0);
        int left = textRect.left();
        if (column == 0) {
            const QIcon icon = item->icon(0);
            if (!icon.isNull()) {
                // The icon is a square two pixels lower than the row: in a row of 20 it is 18
                // wide, and the text starts 18 + 2 = 20 further right.
                const int side = row.height() - 2;
                icon.paint(painter, QRect(left, row.top() + 1, side, side));
                left += side + 2;
            }
        }
        // In a very narrow column the insets exceed the cell, so the width is held at 0 instead of
        // going negative.
        const QRect target(left, textRect.top(), std::max(0, textRect.right() - left + 1), textRect.height());
        painter->drawText(target, int(alignmentOf(*this, column)) | Qt::TextSingleLine,
                          metrics.elidedText(item->text(column), Qt::ElideRight, target.width()));
    }
    if (highlighted && hasFocus() && currentItem() == item) {
        painter->setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so it is
        // shrunk to stay inside the highlight.
        painter->drawRect(highlight.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

void CFullRowListCtrl::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    // Selected rows other than the current one change their look too, so the whole viewport is
    // repainted.
    viewport()->update();
}

void CFullRowListCtrl::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

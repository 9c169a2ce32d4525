#pragma once

#include <QTreeWidget>

// A report list whose selection highlight covers the label only (mode 0), the whole first column's
// item (1), or the whole row to the right edge of the list (2).
class CFullRowListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    enum HighlightMode { HighlightNormal = 0, HighlightAllColumns = 1, HighlightRow = 2 };

    explicit CFullRowListCtrl(QWidget *parent = nullptr);

    // The old mode; a mode above 2 is ignored (the old one stays).
    int SetHighlightType(int mode);
    int GetHighlightType() const { return m_highlight; }
    // The part of a row that is highlighted when it is selected, client pixels of the viewport.
    QRect HighlightRect(const QTreeWidgetItem *item) const;
    // Whether an item is drawn highlighted now.
    bool IsHighlighted(const QTreeWidgetItem *item) const;

    // Sent with the row double-clicked; the message number the parent window would get.
    static constexpr int DoubleClickMessage = 11261;

signals:
    void rowDoubleClicked(int row);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &options, const QModelIndex &index) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_highlight = HighlightNormal;
};

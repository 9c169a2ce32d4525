/*
 * Builds a two-column tree that works as an editable property sheet: categories are the top-level
 * rows, and their child items hold a caption in column 0 and a value text in column 1. A choice
 * list finds its current choice by comparing that text with its choices. An operator's edit runs
 * from the delegate's editor through setModelData to SetValueByUser, which checks it, stores it
 * and emits itemValueChanged. Values set from code through SetValue or SetCurrentChoice skip that
 * path and send no signal.
 */
#include "cases/PropertyGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Edits the value column in place: a drop-down of choices, an editable drop-down of words, or a
// line edit; the value reaches the item through the grid, as the operator's change.
class ValueDelegate : public QStyledItemDelegate
{
public:
    explicit ValueDelegate(CPropertyGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        CPropertyGridItemEx *item = itemAt(index);
        // Returning null keeps the cell closed to editing. That covers category rows, for which
        // itemAt gives null, the caption column, read-only items and items that were not given
        // item data.
        if (!item || index.column() != 1 || item->IsReadOnly() || !item->GetItemData())
            return nullptr;
        QWidget *editor = nullptr;
        if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item)) {
            auto *combo = new QComboBox(parent);
            for (int i = 0; i < choices->GetChoiceCount(); ++i)
                combo->addItem(choices->GetChoice(i).text);
            editor = combo;
        } else if (!item->GetDropDownWords().isEmpty()) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(item->GetDropDownWords());
            editor = combo;
        } else {
            editor = new QLineEdit(parent);
        }
        // An open editor has the keyboard focus and gets the keys before the grid or its viewport,
        // so the filter has to sit on the editor too.
        if (QObject *filter = m_grid->GetEditorEventFilter())
            editor->installEventFilter(filter);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const CPropertyGridItemEx *item = itemAt(index);
        if (!item)
            return;
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // GetCurrentChoice gives -1 when the shown text matches no choice, and the drop-down
            // then opens with nothing selected.
            if (auto *choices = dynamic_cast<const CPropertyGridItemEnumEx *>(item))
                combo->setCurrentIndex(choices->GetCurrentChoice());
            else
                combo->setCurrentText(item->GetValue());
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setText(item->GetValue());
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        CPropertyGridItemEx *item = itemAt(index);
        if (!item)
            return;
        QString value;
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            value = combo->currentText();
        else if (auto *line = qobject_cast<QLineEdit *>(editor))
            value = line->text();
        // The model is not written here: the grid may refuse the text, and it has to send the
        // signal when it accepts it.
        m_grid->SetValueByUser(item, value);
    }

private:
    // Relies on QTreeWidget keeping the QTreeWidgetItem pointer in its indexes. The dynamic_cast
    // turns category rows into null, so callers must check the result.
    CPropertyGridItemEx *itemAt(const QModelIndex &index) const
    {
        // The delegate only sees indexes of its own grid.
        return dynamic_cast<CPropertyGridItemEx *>(static_cast<QTreeWidgetItem *>(index.internalPointer()));
    }

    CPropertyGrid *m_grid;
};

} // namespace

CPropertyGridCategory::CPropertyGridCategory(const QString &caption, int id)
    : m_id(id)
{
    setText(0, caption);
    setFlags(Qt::ItemIsEnabled);
    setFirstColumnSpanned(true);
}

CPropertyGridItemEx::CPropertyGridItemEx(const QString &caption, int id)
    : m_id(id)
{
    setText(0, caption);
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

void CPropertyGridItemEx::SetValue(const QString &value)
{
    setText(1, value);
}

void CPropertyGridItemEx::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setForeground(1, readOnly ? QColor(Qt::gray) : QColor(Qt::black));
}

void CPropertyGridItemEx::SetCaptionColors(const QColor &background, const QColor &textColor)
{
    setBackground(0, background);
    setForeground(0, textColor);
}

void CPropertyGridItemEnumEx::AddChoice(const QString &choiceText, const QVariant &data)
{
    m_choices.append({choiceText, data});
}

void CPropertyGridItemEnumEx::RemoveAllChoices()
{
    // The shown text stays as it was, so until a choice with that text is added again
    // GetCurrentChoice gives -1. Pointers obtained from CurrentChoice are no longer valid.
    m_choices.clear();
}

// No position is stored; the texts act as keys. With the choices A, B, B and the value B the
// result is 1, even after SetCurrentChoice(2).
int CPropertyGridItemEnumEx::GetCurrentChoice() const
{
    const QString value = GetValue();
    for (int i = 0; i < m_choices.size(); ++i) {
        if (m_choices.at(i).text == value)
            return i;
    }
    return -1;
}

const CPropertyGridItemEnumEx::Choice *CPropertyGridItemEnumEx::CurrentChoice() const
{
    const int index = GetCurrentChoice();
    return index < 0 ? nullptr : &m_choices.at(index);
}

// An index outside the list leaves the value alone, so calling this with 0 on an empty list does
// nothing.
void CPropertyGridItemEnumEx::SetCurrentChoice(int index)
{
    if (index >= 0 && index < m_choices.size())
        SetValue(m_choices.at(index).text);
}

CPropertyGrid::CPropertyGrid(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new ValueDelegate(this));
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 150);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
}

CPropertyGridCategory *CPropertyGrid::AddCategory(const QString &caption, int id)
{
    auto *category = new CPropertyGridCategory(caption, id);
    category->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    QFont bold = font();
    bold.setBold(true);
    category->setFont(0, bold);
    addTopLevelItem(category);
    // Spanning is kept by the view, so this call has to come after addTopLevelItem has put the
    // category into the tree.
    category->setFirstColumnSpanned(true);
    return category;
}

QList<CPropertyGridCategory *> CPropertyGrid::GetCategories() const
{
    QList<CPropertyGridCategory *> categories;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (auto *category = dynamic_cast<CPropertyGridCategory *>(topLevelItem(i)))
            categories << category;
    }
    return categories;
}

CPropertyGridCategory *CPropertyGrid::FindCategory(const QString &caption) const
{
    for (CPropertyGridCategory *category : GetCategories()) {
        if (category->GetCaption() == caption)
            return category;
    }
    return nullptr;
}

CPropertyGridCategory *CPropertyGrid::FindCategoryById(int id) const
{
    for (CPropertyGridCategory *category : GetCategories()) {
        if (category->GetID() == id)
            return category;
    }
    return nullptr;
}

QList<CPropertyGridItemEx *> CPropertyGrid::Items(const QTreeWidgetItem *category)
{
    QList<CPropertyGridItemEx *> items;
    if (!category)
        return items;
    for (int i = 0; i < category->childCount(); ++i) {
        if (auto *item = dynamic_cast<CPropertyGridItemEx *>(category->child(i)))
            items << item;
    }
    return items;
}

CPropertyGridItemEx *CPropertyGrid::FindItem(int id) const
{
    // Items made without an id carry 0, so 0 names no particular item.
    if (id == 0)
        return nullptr;
    for (CPropertyGridCategory *category : GetCategories()) {
        for (CPropertyGridItemEx *item : Items(category)) {
            if (item->GetID() == id)
                return item;
        }
    }
    return nullptr;
}

QList<CPropertyGridItemEx *> CPropertyGrid::ListedItems() const
{
    QList<CPropertyGridItemEx *> items;
    for (CPropertyGridCategory *category : GetCategories()) {
        if (!category->isHidden() && category->isExpanded())
            items += Items(category);
    }
    return items;
}

bool CPropertyGrid::SetValueByUser(CPropertyGridItemEx *item, const QString &value)
{
    // Leaving an editor without a change ends here, so no signal is sent and nothing listening to
    // it runs.
    if (!item || item->IsReadOnly() || item->GetValue() == value)
        return false;
    // A choice list accepts only the exact text of a choice, since another text would leave it
    // with no current choice.
    if (auto *choices = dynamic_cast<CPropertyGridItemEnumEx *>(item)) {
        int found = -1;
        for (int i = 0; i < choices->GetChoiceCount() && found < 0; ++i) {
            if (choices->GetChoice(i).text == value)
                found = i;
        }
        if (found < 0)
            return false;
    }
    item->SetValue(value);
    // Sent after the value is stored, so a receiver that reads the item sees the new text.
    emit itemValueChanged(item);
    return true;
}

#pragma once

#include "cases/SearchCriteriaSyntax.h"

#include <QColor>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

#include <optional>

// A group of criterion items under a caption; its id tells it apart when its caption changes.
class CPropertyGridCategory : public QTreeWidgetItem
{
public:
    explicit CPropertyGridCategory(const QString &caption, int id = 0);

    int GetID() const { return m_id; }
    QString GetCaption() const { return text(0); }
    void SetCaption(const QString &caption) { setText(0, caption); }

private:
    int m_id;
};

// A criterion item: a caption and a value text the operator types (or picks from a list of words
// offered in a drop-down). Items of the search pane carry what they stand for (CPropertyItemData).
class CPropertyGridItemEx : public QTreeWidgetItem
{
public:
    explicit CPropertyGridItemEx(const QString &caption, int id = 0);

    int GetID() const { return m_id; }
    QString GetCaption() const { return text(0); }
    QString GetValue() const { return text(1); }
    virtual void SetValue(const QString &value);

    const CPropertyItemData *GetItemData() const { return m_data ? &*m_data : nullptr; }
    void SetItemData(const CPropertyItemData &data) { m_data = data; }

    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Words offered in a drop-down of a free-text item; the operator may still type.
    const QStringList &GetDropDownWords() const { return m_words; }
    void SetDropDownWords(const QStringList &words) { m_words = words; }

    void SetCaptionColors(const QColor &background, const QColor &text);

    virtual bool IsChoiceList() const { return false; }

private:
    int m_id;
    std::optional<CPropertyItemData> m_data;
    bool m_readOnly = false;
    QStringList m_words;
};

// A criterion item whose value is one of a fixed list of choices, each with a text and data.
class CPropertyGridItemEnumEx : public CPropertyGridItemEx
{
public:
    struct Choice
    {
        QString text;
        QVariant data;
    };

    using CPropertyGridItemEx::CPropertyGridItemEx;

    void AddChoice(const QString &text, const QVariant &data);
    void RemoveAllChoices();
    int GetChoiceCount() const { return int(m_choices.size()); }
    const Choice &GetChoice(int index) const { return m_choices.at(index); }
    // The position of the current choice: the first whose text is the shown value; -1 for none.
    int GetCurrentChoice() const;
    const Choice *CurrentChoice() const;
    // Makes the choice at index current and shows its text.
    void SetCurrentChoice(int index);

    bool IsChoiceList() const override { return true; }

private:
    QList<Choice> m_choices;
};

// The search pane's grid of criteria: categories with their items, a caption column and a value
// column the operator edits in place (a line edit, an editable drop-down of words, or a drop-down
// of choices). Every value the operator changes is reported by itemValueChanged.
class CPropertyGrid : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CPropertyGrid(QWidget *parent = nullptr);

    CPropertyGridCategory *AddCategory(const QString &caption, int id = 0);
    QList<CPropertyGridCategory *> GetCategories() const;
    CPropertyGridCategory *FindCategory(const QString &caption) const;
    CPropertyGridCategory *FindCategoryById(int id) const;
    // The first item with this id in any category, or null.
    CPropertyGridItemEx *FindItem(int id) const;
    static QList<CPropertyGridItemEx *> Items(const QTreeWidgetItem *category);
    // The rows the grid lists: the items of expanded, shown categories, in order.
    QList<CPropertyGridItemEx *> ListedItems() const;

    // What an operator's edit does: the item takes the value (a choice list only one of its
    // choices' texts) and, when the value changed, itemValueChanged is sent. False when the item is
    // read-only, the value is refused, or nothing changed.
    bool SetValueByUser(CPropertyGridItemEx *item, const QString &value);

    // Keys that reach an editor of the grid pass through this filter first (the pane's F5).
    void SetEditorEventFilter(QObject *filter) { m_editorFilter = filter; }
    QObject *GetEditorEventFilter() const { return m_editorFilter; }

signals:
    void itemValueChanged(CPropertyGridItemEx *item);

private:
    QObject *m_editorFilter = nullptr;
};

#pragma once

#include <QList>
#include <QString>

// Kinds of form fields.
enum FieldType : int {
    FieldText = 1,
    FieldMultiLineText = 2,
    FieldYesNo = 8,
    FieldNumber = 9,
    FieldDate = 10,   // value text "yyyy-MM-dd"
    FieldChoice = 11, // one of the field's options
};

// One option of a choice-list field.
struct CControlOption
{
    int id = -1;
    QString text;

    friend bool operator==(const CControlOption &, const CControlOption &) = default;
};

// One field of a case or project form, with the value of one case or project. The two display
// flags say whether the field is shown in the case form and in the search pane and case list; the
// match flag picks how a search compares its text (whole value when clear); the title marks say
// which fields name a case in the case tree.
class CControl
{
public:
    CControl() = default;
    CControl(int fieldId, const QString &name, int type);

    int GetFieldId() const { return m_fieldId; }
    void SetFieldId(int id) { m_fieldId = id; }
    int GetFormId() const { return m_formId; }
    void SetFormId(int id) { m_formId = id; }
    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }

    // The value as text: for a choice list the chosen option's text, for yes/no "1" or "0" (empty
    // when not set), for a date "yyyy-MM-dd".
    const QString &GetValueText() const { return m_value; }
    void SetValueText(const QString &value) { m_value = value; }
    // For a choice list: the chosen option's id, -1 for none.
    int GetChosenOptionId() const { return m_chosenOptionId; }
    void SetChosenOptionId(int id) { m_chosenOptionId = id; }
    const QList<CControlOption> &GetOptions() const { return m_options; }
    void SetOptions(const QList<CControlOption> &options) { m_options = options; }
    // The text of the option with this id; empty when there is none.
    QString GetOptionText(int optionId) const;

    bool IsShownInForm() const { return m_showInForm; }
    bool IsShownInSearch() const { return m_showInSearch; }
    // Both display flags set: the field takes part in the search pane and the case list.
    bool IsDisplayed() const { return m_showInForm && m_showInSearch; }
    void SetDisplayFlags(bool inForm, bool inSearch)
    {
        m_showInForm = inForm;
        m_showInSearch = inSearch;
    }
    bool GetMatchFlag() const { return m_matchFlag; }
    void SetMatchFlag(bool flag) { m_matchFlag = flag; }
    bool IsInTitle() const { return m_inTitle; }
    bool IsTitleFallback() const { return m_titleFallback; }
    void SetTitleMarks(bool inTitle, bool fallback)
    {
        m_inTitle = inTitle;
        m_titleFallback = fallback;
    }

    friend bool operator==(const CControl &, const CControl &) = default;

private:
    int m_fieldId = -1;
    int m_formId = -1;
    QString m_name;
    int m_type = FieldText;
    int m_position = 0;
    QString m_value;
    int m_chosenOptionId = -1;
    QList<CControlOption> m_options;
    bool m_showInForm = true;
    bool m_showInSearch = true;
    bool m_matchFlag = true;
    bool m_inTitle = false;
    bool m_titleFallback = false;
};

// The fields of one form in form order; copies are deep (plain values).
class CControlList : public QList<CControl>
{
public:
    using QList<CControl>::QList;

    // The first field with this name (case-sensitive), or null.
    const CControl *Find(const QString &name) const;
    CControl *Find(const QString &name);

    // The case's name in the case tree: the non-empty values of the title fields, joined by a
    // blank; when they are all empty, the first non-empty value of a fallback field.
    QString GetTitle() const;
};

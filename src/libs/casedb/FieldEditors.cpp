/*
 * Builds a form from a list of fields, with one editor widget for each field shown, and reads the
 * edited values back. SetFields keeps a copy of the fields and a parallel list of editors;
 * GetFields and EditorOf walk the two by the same index. Edits go through markChanged, which sets
 * the modified flag and emits changed. The stored copy itself is not altered by editing: GetFields
 * puts the values into a fresh one.
 */
#include "libs/casedb/FieldEditors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

CFieldEditors::CFieldEditors(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QFormLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void CFieldEditors::SetFields(const CControlList &fields, bool readOnly)
{
    // removeRow also deletes the row's label and editor, so the pointers in m_editors are dead
    // from here until the list is cleared.
    while (m_layout->rowCount() > 0)
        m_layout->removeRow(0);
    m_editors.clear();
    m_fields = fields;
    for (const CControl &field : std::as_const(m_fields)) {
        if (!field.IsShownInForm()) {
            // The null holds the field's place, so that m_editors[i] stays the editor of
            // m_fields[i].
            m_editors << nullptr;
            continue;
        }
        QWidget *editor = nullptr;
        switch (field.GetType()) {
        case FieldYesNo: {
            auto *box = new QComboBox(this);
            box->addItem(QString(), QString());
            box->addItem(QStringLiteral("Yes"), QStringLiteral("1"));
            box->addItem(QStringLiteral("No"), QStringLiteral("0"));
            // findData gives -1 for a value that is not in the box, and qMax turns this into the
            // blank first entry. The signal is connected only after the value is set, so that
            // filling the form does not count as an edit.
            box->setCurrentIndex(qMax(0, box->findData(field.GetValueText())));
            box->setEnabled(!readOnly);
            connect(box, &QComboBox::currentIndexChanged, this, &CFieldEditors::markChanged);
            editor = box;
            break;
        }
        case FieldChoice: {
            auto *box = new QComboBox(this);
            // The id -1 means that nothing is chosen; GetFields turns it back into an empty text.
            box->addItem(QString(), -1);
            for (const CControlOption &option : field.GetOptions())
                box->addItem(option.text, option.id);
            box->setCurrentIndex(qMax(0, box->findData(field.GetChosenOptionId())));
            box->setEnabled(!readOnly);
            connect(box, &QComboBox::currentIndexChanged, this, &CFieldEditors::markChanged);
            editor = box;
            break;
        }
        case FieldMultiLineText: {
            auto *text = new QPlainTextEdit(field.GetValueText(), this);
            text->setReadOnly(readOnly);
            text->setMaximumHeight(80);
            connect(text, &QPlainTextEdit::textChanged, this, &CFieldEditors::markChanged);
            editor = text;
            break;
        }
        default: {
            auto *line = new QLineEdit(field.GetValueText(), this);
            line->setReadOnly(readOnly);
            if (field.GetType() == FieldDate)
                line->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
            connect(line, &QLineEdit::textEdited, this, &CFieldEditors::markChanged);
            editor = line;
            break;
        }
        }
        editor->setObjectName(field.GetName());
        // A field's name is the database's text: shown as it stands, never as markup, and with no
        // buddy, which would take an "&" in it for a mnemonic.
        auto *label = new QLabel(field.GetName(), this);
        label->setTextFormat(Qt::PlainText);
        m_layout->addRow(label, editor);
        m_editors << editor;
    }
    m_modified = false;
}

CControlList CFieldEditors::GetFields() const
{
    CControlList fields = m_fields;
    for (int i = 0; i < fields.size(); ++i) {
        QWidget *editor = m_editors.value(i);
        if (!editor)
            continue;
        CControl &field = fields[i];
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            if (field.GetType() == FieldChoice) {
                // The id is set first, as the next line reads it back to choose between the
                // option's text and an empty one.
                field.SetChosenOptionId(box->currentData().toInt());
                field.SetValueText(field.GetChosenOptionId() < 0 ? QString() : box->currentText());
            } else {
                field.SetValueText(box->currentData().toString());
            }
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(editor)) {
            field.SetValueText(text->toPlainText());
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            field.SetValueText(line->text());
        }
    }
    return fields;
}

QWidget *CFieldEditors::EditorOf(const QString &fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].GetName() == fieldName)
            return m_editors.value(i);
    }
    return nullptr;
}

void CFieldEditors::markChanged()
{
    m_modified = true;
    emit changed();
}

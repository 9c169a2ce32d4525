#pragma once

#include "libs/casedb/Control.h"

#include <QList>
#include <QWidget>

class QFormLayout;

// Editors for the fields of a case or project form, one row per field shown in the form: a line for
// texts, numbers and dates, a box for long texts, a choice for yes/no and choice lists. The values
// are checked by the database when they are stored.
class CFieldEditors : public QWidget
{
    Q_OBJECT
public:
    explicit CFieldEditors(QWidget *parent = nullptr);

    void SetFields(const CControlList &fields, bool readOnly);
    // Every field with its value as edited (fields not shown keep theirs).
    CControlList GetFields() const;
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    // The editor of the named field (for tests and focus), or null.
    QWidget *EditorOf(const QString &fieldName) const;

signals:
    void changed();

private:
    void markChanged();

    QFormLayout *m_layout;
    CControlList m_fields;
    QList<QWidget *> m_editors; // per field; null when the field is not shown
    bool m_modified = false;
};

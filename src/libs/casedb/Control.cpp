/*
 * Finds options and fields by walking their lists in order, and builds a case's title from its
 * field values.
 */
#include "libs/casedb/Control.h"

#include <QStringList>

CControl::CControl(int fieldId, const QString &name, int type)
    : m_fieldId(fieldId)
    , m_name(name)
    , m_type(type)
{
}

QString CControl::GetOptionText(int optionId) const
{
    for (const CControlOption &option : m_options) {
        if (option.id == optionId)
            return option.text;
    }
    return {};
}

const CControl *CControlList::Find(const QString &name) const
{
    for (const CControl &control : *this) {
        if (control.GetName() == name)
            return &control;
    }
    return nullptr;
}

CControl *CControlList::Find(const QString &name)
{
    // The pointer leads into the list itself, so it goes stale when fields are added or removed.
    for (CControl &control : *this) {
        if (control.GetName() == name)
            return &control;
    }
    return nullptr;
}

QString CControlList::GetTitle() const
{
    QStringList parts;
    // Title values "A17", "" and "Bolt" give "A17 Bolt". Fallback fields count only when no title
    // field has text, and then just the first filled one is used, without joining.
    for (const CControl &control : *this) {
        if (control.IsInTitle() && !control.GetValueText().isEmpty())
            parts << control.GetValueText();
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    for (const CControl &control : *this) {
        if (control.IsTitleFallback() && !control.GetValueText().isEmpty())
            return control.GetValueText();
    }
    return {};
}

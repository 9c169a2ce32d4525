/*
 * Each setter records the type together with its value, so the last one called decides GetType.
 * Values of other types stay behind and still count in operator==.
 */
#include "libs/comparison/ControlDefaultValue.h"

CControlDefaultValue::CControlDefaultValue(const QString &fieldName, const QString &text)
    : m_fieldName(fieldName)
    , m_text(text)
{
}

void CControlDefaultValue::SetText(const QString &text)
{
    m_type = TypeText;
    m_text = text;
}

void CControlDefaultValue::SetInteger(qint64 value)
{
    m_type = TypeInteger;
    m_integer = value;
    // Beyond 2^53 this copy may be rounded.
    m_real = double(value);
}

void CControlDefaultValue::SetDateTime(const QDateTime &dateTime)
{
    m_type = TypeDate;
    m_dateTime = dateTime;
}

void CControlDefaultValue::SetBoolean(bool value)
{
    m_type = TypeBoolean;
    m_boolean = value;
}

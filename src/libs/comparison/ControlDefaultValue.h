#pragma once

#include <QDateTime>
#include <QString>

// A default value for one case field of new cases, as the start arguments give it: the field's name,
// the value in the member of its type, and whether the operator may change it and whether it is
// used when searching for a case.
class CControlDefaultValue
{
public:
    enum Type : int {
        TypeInteger = 2,
        TypeText = 3,
        TypeDate = 4,
        TypeBoolean = 7,
    };

    // A text default for the field.
    explicit CControlDefaultValue(const QString &fieldName = {}, const QString &text = {});

    const QString &GetFieldName() const { return m_fieldName; }
    int GetType() const { return m_type; }

    const QString &GetText() const { return m_text; }
    void SetText(const QString &text);

    qint64 GetInteger() const { return m_integer; }
    double GetReal() const { return m_real; }
    // Keeps the number as an integer and as a floating-point copy.
    void SetInteger(qint64 value);

    // A null date-time stands for "no date".
    const QDateTime &GetDateTime() const { return m_dateTime; }
    void SetDateTime(const QDateTime &dateTime);

    bool GetBoolean() const { return m_boolean; }
    void SetBoolean(bool value);

    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsUsedInSearch() const { return m_useInSearch; }
    void SetUsedInSearch(bool use) { m_useInSearch = use; }

    friend bool operator==(const CControlDefaultValue &, const CControlDefaultValue &) = default;

private:
    QString m_fieldName;
    int m_type = TypeText;
    QString m_text;
    qint64 m_integer = 0;
    double m_real = 0.0;
    QDateTime m_dateTime;
    bool m_boolean = false;
    bool m_editable = true;
    bool m_useInSearch = true;
};

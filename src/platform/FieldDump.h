#pragma once

#include <QString>
#include <QStringList>

#include <type_traits>

namespace platform {

// A record's labelled field list read as text: one "label=value" line a field, in record order, for
// logs and tests (the routine steps' Dump). The list that stores and loads the fields (RecordFields)
// drives it, so a dump cannot leave out or reorder a field the record holds. A list that reads a
// version word or asks since() sees the current version.
class FieldDump
{
public:
    FieldDump &version(quint16 current)
    {
        (void)current;
        return *this;
    }
    bool since(quint16 first) const
    {
        (void)first;
        return true;
    }

    FieldDump &field(const char *label, const QString &value)
    {
        m_lines << QLatin1String(label) + QLatin1Char('=') + value;
        return *this;
    }
    // A number as QString::arg prints it (a bool as 0 or 1).
    template <class T>
        requires std::is_arithmetic_v<T>
    FieldDump &field(const char *label, T value)
    {
        m_lines << QStringLiteral("%1=%2").arg(QLatin1String(label)).arg(value);
        return *this;
    }

    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// The "label=value" lines of a parameter struct's field list (its `template <class F> void fields(F &)`),
// read from a copy so that a const owner can dump it.
template <class Values>
QStringList DumpFields(Values values)
{
    FieldDump dump;
    values.fields(dump);
    return dump.lines();
}

} // namespace platform

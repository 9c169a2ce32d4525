#pragma once

#include "platform/Archive.h"

#include <QString>

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// A record's fields listed once for both directions. A class's serialize names its fields in record
// order, and the list writes them to a storing archive or reads them back from a loading one:
//
//     platform::RecordFields(archive).version(1).field(m_nCycles).field(m_strCaption);
//
// so the fields written and the fields read cannot drift apart. Each field's C++ type picks its stored
// form (below); a member kept in another type than the one stored names the stored one with as<>. A
// value that must be checked before it is taken gets the check with the field: when loading, the
// value read is passed to it first (it throws to refuse), and only then assigned.
class RecordFields
{
public:
    explicit RecordFields(Archive &archive)
        : m_archive(archive)
    {
    }
    // The same, with every string read cut to at most maxTextLength characters (the rest of the record
    // still reads): a stored text of any length cannot make what shows it slow.
    RecordFields(Archive &archive, qsizetype maxTextLength)
        : m_archive(archive)
        , m_maxTextLength(maxTextLength)
    {
    }

    // The level's version word (WORD): written as given; when loading, what was stored is kept (since())
    // and, when given, in *stored.
    RecordFields &version(quint16 current, quint16 *stored = nullptr);
    // The version word, with a check of the stored one when loading (check(stored) throws to refuse it).
    template <class Check>
    RecordFields &version(quint16 current, Check &&check)
    {
        quint16 stored = current;
        field(stored, std::forward<Check>(check));
        m_version = stored;
        return *this;
    }
    // The level's version stored as a LONG, as some records have it; since() then reads by it.
    RecordFields &longVersion(qint32 current);
    // Whether the record holds the fields that version `first` of its level added: always when
    // storing (the current version is written), when loading as the stored version says.
    bool since(qint32 first) const { return isStoring() || m_version >= first; }

    // A BYTE, a WORD, a LONG, a DWORD, a BOOL (32 bits; any non-zero value reads as true), a 64-bit
    // integer, a float, a double.
    RecordFields &field(quint8 &value);
    RecordFields &field(quint16 &value);
    RecordFields &field(qint32 &value);
    RecordFields &field(quint32 &value);
    RecordFields &field(bool &value);
    RecordFields &field(qint64 &value);
    RecordFields &field(float &value);
    RecordFields &field(double &value);
    // A string, in the archive's 8-bit or 16-bit form.
    RecordFields &field(QString &value);

    // A fixed run of fields of one type, without a count.
    template <class T, std::size_t N>
    RecordFields &field(std::array<T, N> &values)
    {
        for (T &value : values)
            field(value);
        return *this;
    }

    // A field checked when loading: check(value read) throws to refuse it; the member is assigned only
    // after it passed.
    template <class T, class Check>
        requires std::invocable<Check, const T &>
    RecordFields &field(T &value, Check &&check)
    {
        if (isStoring())
            return field(value);
        T read{};
        field(read);
        check(std::as_const(read));
        value = std::move(read);
        return *this;
    }

    // A field with the label its dump shows it by (FieldDump); stored as the field alone. A list of
    // labelled fields (a parameter struct's fields(F &)) drives both the record and the dump.
    template <class T>
    RecordFields &field(const char *label, T &value)
    {
        (void)label;
        return field(value);
    }

    // A member stored in another form: written as Stored(value), read back as T(stored).
    template <class Stored, class T>
    RecordFields &as(T &value)
    {
        Stored stored = isStoring() ? Stored(value) : Stored{};
        field(stored);
        if (!isStoring())
            value = T(stored);
        return *this;
    }

    // The same, checked when loading: check(stored value) throws to refuse it before it is taken.
    template <class Stored, class T, class Check>
    RecordFields &as(T &value, Check &&check)
    {
        Stored stored = isStoring() ? Stored(value) : Stored{};
        field(stored, std::forward<Check>(check));
        if (!isStoring())
            value = T(stored);
        return *this;
    }

    // A member stored through a pair of conversions: written as toStored(value), read back as
    // fromStored(stored).
    template <class Stored, class T, class ToStored, class FromStored>
    RecordFields &as(T &value, ToStored &&toStored, FromStored &&fromStored)
    {
        Stored stored = isStoring() ? Stored(toStored(std::as_const(value))) : Stored{};
        field(stored);
        if (!isStoring())
            value = fromStored(std::as_const(stored));
        return *this;
    }

    // An object the record owns, by class tag (Archive::writeObject, readObject): null stays null.
    template <class T>
    RecordFields &object(std::unique_ptr<T> &value)
    {
        if (isStoring())
            m_archive.writeObject(value.get());
        else
            value.reset(m_archive.readObject<T>());
        return *this;
    }

    // A list: its count, then each element as each(fields, element) lists it. When loading, the
    // elements are read into a new list that replaces the member once whole.
    template <class T, class Each>
    RecordFields &list(std::vector<T> &items, Each &&each)
    {
        return list(items, std::forward<Each>(each), [](quint64) {});
    }
    // The same, with the count checked when loading: checkCount(count read) throws to refuse the
    // list before any element is read.
    template <class T, class Each, class CheckCount>
    RecordFields &list(std::vector<T> &items, Each &&each, CheckCount &&checkCount)
    {
        if (isStoring()) {
            m_archive.writeCount(items.size());
            for (T &item : items)
                each(*this, item);
            return *this;
        }
        const quint64 count = m_archive.readCount();
        checkCount(count);
        std::vector<T> read;
        read.reserve(std::size_t(count));
        for (quint64 i = 0; i < count; ++i) {
            T item{};
            each(*this, item);
            read.push_back(std::move(item));
        }
        items = std::move(read);
        return *this;
    }

    bool isStoring() const { return m_archive.isStoring(); }
    Archive &archive() const { return m_archive; }

private:
    Archive &m_archive;
    qsizetype m_maxTextLength = -1; // none
    qint32 m_version = 0; // as stored, when loading
};

} // namespace platform

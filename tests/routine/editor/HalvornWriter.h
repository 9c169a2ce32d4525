#pragma once

// Writes routine files of the foreign format (".rtn") field by field, as its two layouts give them,
// for the tests and the fuzz harness's seeds.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace halvorntest {

class Writer
{
public:
    explicit Writer(bool oldLayout, int fileVersion = 0)
        : old(oldLayout)
        , version(fileVersion ? fileVersion : (oldLayout ? 1001 : 3001))
    {
    }

    Writer &word(int value) { return put<quint16>(quint16(value)); }
    Writer &longValue(qint32 value) { return put<qint32>(value); }
    Writer &real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put<quint64>(bits);
    }
    Writer &bytes(const QByteArray &raw)
    {
        data += raw;
        return *this;
    }
    Writer &magic() { return put<quint32>(0x55AA55AA); }

    // A field in the layout's width: 16-bit in the old layout, 32-bit in the new.
    Writer &field(int value) { return old ? word(value) : longValue(value); }
    Writer &signedField(int value) { return field(value); }
    // Bitplane `number` (1..16): 0-based in the old layout, 1-based in the new.
    Writer &plane(int number) { return field(old ? number - 1 : number); }
    // The destination "none".
    Writer &none() { return field(old ? 0xFFFF : 0); }
    Writer &nulText(const QByteArray &text) { return bytes(text).bytes(QByteArray(1, '\0')); }
    Writer &counted(const QByteArray &text) { return longValue(qint32(text.size())).bytes(text); }
    // A text field: up to a zero byte in the old layout, counted in the new.
    Writer &text(const QByteArray &text) { return old ? nulText(text) : counted(text); }

    QByteArray data;
    const bool old;
    const int version;

private:
    template <class T>
    Writer &put(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian<T>(value, raw);
        data.append(raw, sizeof(T));
        return *this;
    }
};

using Fields = std::function<void(Writer &)>;

// A step record: its code and its fields (none when null).
struct Record
{
    int code;
    Fields fields;
};

// A feature block of the new layout, in the form of the file's version.
inline void featureBlock(Writer &w)
{
    if (w.version == 4001) {
        w.longValue(1);
        for (int i = 0; i < 5; ++i)
            w.bytes(QByteArray(60, 'f')).longValue(i);
        w.bytes(QByteArray(2 * 48, 'g')).longValue(0).longValue(0).counted("tail");
        return;
    }
    w.bytes(QByteArray(4, 'a')).counted("one").counted("").bytes(QByteArray(8, 'b')).counted("three");
    w.bytes(QByteArray(40, 'c')).counted("four").bytes(QByteArray(24, 'd')).counted("five").bytes(QByteArray(80, 'e'));
}

// The old layout (1001): title, step count (that of the records unless given), the records, and
// unless left out the 32 unused bytes and the 16 names.
inline QByteArray oldFile(const std::vector<Record> &records, const QList<QByteArray> &names = {}, int count = -1,
                          bool withTail = true)
{
    Writer w(true);
    w.word(1001).nulText("Routine title");
    w.word(count < 0 ? int(records.size()) : count);
    for (const Record &record : records) {
        w.word(record.code).longValue(0x12345678);
        if (record.fields)
            record.fields(w);
    }
    if (!withTail)
        return w.data;
    w.bytes(QByteArray(32, '\x11'));
    for (int i = 0; i < 16; ++i)
        w.nulText(i < names.size() ? names.at(i) : QByteArray());
    return w.data;
}

// The new layout (2001 and later; the code page and the trailer from 3001). `rawNames` are written as
// they stand in place of the first names.
inline QByteArray newFile(const std::vector<Record> &records, int version = 3001, const QList<QByteArray> &names = {},
                          std::array<int, 4> roi = {0, 0, 0, 0}, int codePage = 1252,
                          const QList<QByteArray> &rawNames = {})
{
    Writer w(false, version);
    w.word(version);
    if (version >= 3001)
        w.longValue(codePage).magic();
    w.counted("Routine name").counted("What it does");
    w.longValue(qint32(records.size()));
    for (const Record &record : records) {
        w.magic().longValue(record.code).longValue(0x12345678);
        if (record.fields)
            record.fields(w);
    }
    w.magic();
    for (int value : roi)
        w.longValue(value);
    w.magic();
    for (int i = 0; i < 16; ++i) {
        if (i < rawNames.size())
            w.bytes(rawNames.at(i));
        else
            w.counted(i < names.size() ? names.at(i) : QByteArray());
    }
    w.magic();
    if (version >= 3001) {
        for (int i = 0; i < 7; ++i)
            w.longValue(i);
        for (int i = 0; i < 4; ++i)
            w.real(i * 0.5);
        w.magic().longValue(1).real(2.5).longValue(2).longValue(3).counted("trailing text").magic();
    }
    return w.data;
}

} // namespace halvorntest

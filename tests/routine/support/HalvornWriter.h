/*
 * Builds whole files in memory: oldFile and newFile each create a Writer, put the header, let each
 * Record append its own payload to that same Writer through its callback, then put the closing
 * blocks and return the bytes. The callbacks ask the Writer for its layout and version, so one
 * Record from sampleRecord can serve both builders. Bytes are only ever appended, so the order of
 * the calls is the order in the file, and no count is corrected afterwards. everyCodeRecords joins
 * knownCodes and sampleRecord into a step list for either builder.
 */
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
    // A version of 0 selects the layout's default, 1001 or 3001. Another value is taken as given
    // and not checked against the layout; Writer(false, 4001) is what switches featureBlock to its
    // other form.
    explicit Writer(bool oldLayout, int fileVersion = 0)
        : old(oldLayout)
        , version(fileVersion ? fileVersion : (oldLayout ? 1001 : 3001))
    {
    }

    // Keeps the low 16 bits only: -1 becomes FF FF, and 0x12345 becomes 45 23.
    Writer &word(int value) { return put<quint16>(quint16(value)); }
    Writer &longValue(qint32 value) { return put<qint32>(value); }
    Writer &real(double value)
    {
        // The bit pattern is copied, not the number converted: a plain cast to quint64 would turn
        // 2.5 into 2. As an integer it then gets the same byte order as the other values.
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
    // Gives the same bytes as field(), since two's complement holds at both widths: -5 is FB FF in
    // the old layout and FB FF FF FF in the new.
    Writer &signedField(int value) { return field(value); }
    // Bitplane `number` (1..16): 0-based in the old layout, 1-based in the new.
    Writer &plane(int number) { return field(old ? number - 1 : number); }
    // The destination "none".
    Writer &none() { return field(old ? 0xFFFF : 0); }
    // The terminator is made by count and fill because a QByteArray built from the literal "\0"
    // would be empty and append nothing. An empty text is a single zero byte.
    Writer &nulText(const QByteArray &text) { return bytes(text).bytes(QByteArray(1, '\0')); }
    // The count is in bytes and includes no terminator: "one" is 03 00 00 00 followed by three
    // letters, an empty text just four zero bytes.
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
        // Going through a byte buffer fixes the order as little-endian whatever the host's own
        // order is, and needs no alignment inside data.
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
    // Tests for exactly 4001, so a higher version takes the second form. This form is 436 bytes:
    // 4, five times 64, 96, two times 4, and 8 for the counted text.
    if (w.version == 4001) {
        w.longValue(1);
        for (int i = 0; i < 5; ++i)
            w.bytes(QByteArray(60, 'f')).longValue(i);
        w.bytes(QByteArray(2 * 48, 'g')).longValue(0).longValue(0).counted("tail");
        return;
    }
    // 192 bytes in all, with counted texts between the fixed runs. A reader that loses its place
    // by a few bytes takes fill letters for a count, for example 0x63636363 out of the 'c' run.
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
    // Only a negative count falls back to the real number, so 0 can be claimed too. The records
    // written do not change: two records with a count of 5 give a file that announces three steps
    // more than it holds.
    w.word(count < 0 ? int(records.size()) : count);
    for (const Record &record : records) {
        w.word(record.code).longValue(0x12345678);
        if (record.fields)
            record.fields(w);
    }
    if (!withTail)
        return w.data;
    w.bytes(QByteArray(32, '\x11'));
    // Writes 16 entries whatever the list holds: missing names become a lone zero byte, and names
    // after the sixteenth are dropped.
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
    // Pass a nonzero version: the Writer would replace 0 with 3001 for the callbacks, while the
    // header and the tests below use the argument itself.
    Writer w(false, version);
    // The version is a 16-bit word in both layouts, so a reader can take it before it knows the
    // layout: 3001 is B9 0B.
    w.word(version);
    if (version >= 3001)
        w.longValue(codePage).magic();
    w.counted("Routine name").counted("What it does");
    w.longValue(qint32(records.size()));
    for (const Record &record : records) {
        // The mark stands before each record and once more after the last, so a file without
        // records still has one between the step count and the four roi values.
        w.magic().longValue(record.code).longValue(0x12345678);
        if (record.fields)
            record.fields(w);
    }
    w.magic();
    for (int value : roi)
        w.longValue(value);
    w.magic();
    for (int i = 0; i < 16; ++i) {
        // Raw bytes get no count added, so the caller must include one, right or deliberately
        // wrong. Both lists are indexed by slot: with one raw name and the names A and B, the
        // slots hold the raw bytes, then B, and A is not written.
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

// The known codes of the format, in ascending order.
inline std::vector<int> knownCodes()
{
    // Both ends are inclusive, so a single code is given twice. The ranges must stay ascending and
    // disjoint, because the result is neither sorted nor cleared of duplicates; together they give
    // 143 codes.
    static const int ranges[][2] = {{1001, 1020}, {1022, 1025}, {1029, 1030}, {2001, 2001}, {3001, 3006},
                                    {3008, 3012}, {3014, 3014}, {3016, 3020}, {3023, 3034}, {4001, 4005},
                                    {5001, 5001}, {6001, 6012}, {16001, 16018}, {16101, 16127}, {16301, 16324}};
    std::vector<int> codes;
    for (const auto &range : ranges)
        for (int code = range[0]; code <= range[1]; ++code)
            codes.push_back(code);
    return codes;
}

// A valid record of the code with ordinary values, in either layout.
inline Record sampleRecord(int code)
{
    // Writes 17 values of 32 bits, 68 bytes, with a 1 at index `set` and 0 elsewhere.
    const auto flags = [](Writer &w, int set) {
        for (int i = 0; i < 17; ++i)
            w.longValue(i == set ? 1 : 0);
    };
    // Stays null for a code that no branch below names, such as 1001; the record then consists of
    // its code and the 32-bit value after it.
    Fields fields;
    if ((code >= 1009 && code <= 1011) || (code >= 1016 && code <= 1025))
        fields = [](Writer &w) { w.field(2); };
    else if (code == 1029)
        fields = [](Writer &w) {
            // The 9 equals both 3 times 3 and the number of bytes appended after either header, so
            // these must be changed together.
            if (w.old)
                w.word(3).word(3).longValue(9).word(0).word(0).word(0).longValue(0);
            else
                w.longValue(3).longValue(3).longValue(9).longValue(0).longValue(0).longValue(0).longValue(0);
            w.bytes(QByteArray::fromHex("010203fffefd040506"));
        };
    else if (code == 1030)
        fields = [](Writer &w) { w.longValue(0).longValue(2).longValue(1).longValue(2).longValue(3).longValue(4); };
    else if (code == 2001 || code == 6004)
        fields = [](Writer &w) {
            // The old layout needs four words, 8 bytes. The new one has a table of sixteen pairs
            // in which -1 fills every entry but index 2, and two closing zeros, 136 bytes.
            if (w.old) {
                w.word(1).word(2).word(10).word(100);
                return;
            }
            for (int i = 0; i < 16; ++i)
                w.longValue(i == 2 ? 10 : -1).longValue(i == 2 ? 100 : -1);
            w.longValue(0).longValue(0);
        };
    else if (code >= 6006 && code <= 6009)
        fields = [](Writer &w) { w.longValue(1).longValue(10).longValue(20).longValue(30).longValue(40).longValue(50).longValue(60).longValue(0); };
    else if (code == 3001)
        fields = [](Writer &w) { w.plane(1).plane(2).field(1).plane(3); };
    else if (code == 3002 || code == 3020)
        fields = [](Writer &w) { w.plane(1).plane(2).field(3).field(4); };
    else if (code == 3003 || code == 3034)
        fields = [](Writer &w) {
            if (w.old) {
                w.word(1).word(2);
                return;
            }
            for (int i = 0; i < 16; ++i)
                w.longValue(i == 2 ? 1 : 0);
        };
    else if (code == 3004 || code == 3006 || code == 3008 || code == 3029 || code == 3030 || code == 3014
             || code == 3018 || code == 3019)
        fields = [](Writer &w) { w.plane(2).field(1).field(3); };
    else if (code == 3005 || code == 3012)
        fields = [](Writer &w) { w.plane(1).plane(4); };
    else if (code == 3009 || code == 3017 || code == 3031 || code == 3032)
        fields = [](Writer &w) { w.plane(5); };
    else if (code == 3010)
        fields = [](Writer &w) { w.plane(2).field(3).field(4).field(1); };
    else if (code == 3033)
        fields = [](Writer &w) {
            w.plane(1).field(2).field(4);
            if (!w.old)
                w.field(1);
        };
    else if (code == 3011)
        fields = [](Writer &w) { w.plane(1).plane(2).plane(3); };
    else if (code == 3016)
        fields = [](Writer &w) { w.plane(4).field(2); };
    else if (code >= 3023 && code <= 3028)
        fields = [](Writer &w) { w.plane(1).field(1).field(2).plane(2); };
    else if (code == 4005 || (code >= 16301 && code <= 16324))
        fields = [](Writer &w) {
            // The layouts differ in order as well as width, so field() alone could not serve both:
            // plane 3 follows three words in the old layout but comes second in the new, and the
            // doubles are 1.0, 5.0 in the old and 5.0, 1.0 in the new.
            if (w.old)
                w.plane(2).word(1).word(3).word(0).plane(3).real(1.0).real(5.0).word(1).word(0);
            else
                w.plane(2).plane(3).longValue(3).longValue(1).real(5.0).real(1.0).longValue(0);
        };
    else if (code == 4001 || (code >= 16101 && code <= 16127))
        fields = [code](Writer &w) {
            if (w.old) {
                w.plane(1).word(2).word(0).word(3).word(0);
                return;
            }
            // The third value is a code from the 161xx range: 16105 writes itself, while 4001 is
            // below the range and writes 16101. The lambda holds `code` by copy because it runs
            // after sampleRecord has returned.
            w.plane(1).longValue(1).longValue(code >= 16101 ? code : 16101);
            featureBlock(w);
        };
    else if (code == 4002 || (code >= 16001 && code <= 16018))
        fields = [code](Writer &w) {
            if (w.old) {
                w.plane(1).word(1).word(0);
                return;
            }
            w.plane(1).longValue(1).longValue(code >= 16001 ? code : 16001);
            featureBlock(w);
        };
    else if (code == 4003 || code == 4004)
        fields = [code, flags](Writer &w) {
            if (w.old) {
                w.word(1).word(2);
                if (code == 4004)
                    w.word(3);
                return;
            }
            // The old layout's words become whole flag tables here. Code 4004 has a second table,
            // which must precede the feature block.
            flags(w, 2);
            if (code == 4004)
                flags(w, 3);
            featureBlock(w);
        };
    else if (code == 5001 || code == 5002)
        fields = [](Writer &w) { w.signedField(10).signedField(20).signedField(300).signedField(200); };
    else if (code == 6002 || code == 6003)
        fields = [](Writer &w) { w.text("A text"); };
    else if (code == 6005)
        fields = [](Writer &w) {
            w.text("image.tif");
            if (!w.old)
                w.counted("");
        };
    else if (code == 6010)
        fields = [](Writer &w) { w.counted("not used"); };
    return Record{code, fields};
}

// One sample record of every known code.
inline std::vector<Record> everyCodeRecords()
{
    std::vector<Record> records;
    for (int code : knownCodes())
        records.push_back(sampleRecord(code));
    return records;
}

} // namespace halvorntest

/*
 * Reads the cells of a workbook's first worksheet from bytes held in memory. ZipArchive indexes
 * the archive, EntryDevice unpacks one entry as a stream, and QXmlStreamReader pulls the XML
 * straight from it. readFirstWorksheet drives this in order: shared strings first, because cells
 * refer to them by index, then the lookup of the sheet's part, then the cells. Sizes and offsets
 * taken from the archive are checked before use, and the caller's cells are replaced only when
 * everything succeeded.
 */
#include "libs/measures/XlsxReader.h"

#include "libs/measures/InteractiveSheet.h"

#include <QByteArrayView>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace xlsxreader {
namespace {

// Workbooks larger than this, or parts inflating beyond it, are refused.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

// Assembles the value byte by byte, so it depends neither on the host's byte order nor on
// alignment. There is no bounds check here: the caller must know that four bytes exist at this
// offset.
quint32 le32(const QByteArray &data, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &data, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// One entry of a zip archive: its bytes as they are unpacked, never more than the size the archive
// declares for it.
class EntryDevice : public QIODevice
{
public:
    EntryDevice(QByteArrayView packed, bool stored, qint64 size)
        : m_packed(packed)
        , m_stored(stored)
        , m_size(size)
    {
    }
    ~EntryDevice() override
    {
        // Only a stream that inflateInit2 set up may be released; stored entries and failed opens
        // never reach that state.
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    bool open(OpenMode mode) override
    {
        if (!m_stored) {
            m_stream = z_stream{};
            // Negative window bits select raw deflate data, since zip entries carry no zlib header
            // or checksum around it.
            if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
                return false;
            m_inflating = true;
            // The cast is needed because next_in may be declared without const; inflate only reads
            // from it.
            m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_packed.data()));
            m_stream.avail_in = uInt(m_packed.size());
        }
        return QIODevice::open(mode);
    }
    bool isSequential() const override { return true; }
    // Unpacks what the reader left (text behind the document's end) and tells whether the whole
    // entry came out undamaged.
    bool finish()
    {
        // Draining matters because an XML reader can stop before the entry's last byte. A deflated
        // entry must also have reached its end marker, so data cut short is noticed even if the
        // text looked complete.
        char rest[4096];
        while (read(rest, sizeof rest) > 0) {
        }
        return !m_damaged && m_produced == m_size && (m_stored || m_ended);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Caps each read at what is left of the declared size: with 10000 bytes declared and 8192
        // delivered, at most 1808 more come out, however much the packed data would expand to.
        const qint64 wanted = std::min(maxSize, m_size - m_produced);
        if (wanted <= 0 || m_damaged)
            return m_damaged ? -1 : 0;
        if (m_stored) {
            std::memcpy(data, m_packed.data() + m_produced, std::size_t(wanted));
            m_produced += wanted;
            return wanted;
        }
        if (m_ended)
            return 0;
        m_stream.next_out = reinterpret_cast<Bytef *>(data);
        m_stream.avail_out = uInt(wanted);
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        const qint64 got = wanted - qint64(m_stream.avail_out);
        m_produced += got;
        m_ended = result == Z_STREAM_END;
        // No output and no end marker means that inflate is stuck, for instance because its input
        // ran out. Treating this as damage prevents endless empty reads. Bytes obtained before an
        // error are still handed over, and the next call then returns -1.
        if ((result != Z_OK && result != Z_STREAM_END) || (got == 0 && !m_ended)) {
            m_damaged = true;
            return got > 0 ? got : -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // A view, not a copy: the archive that owns these bytes must outlive the device.
    QByteArrayView m_packed;
    bool m_stored;
    qint64 m_size;
    qint64 m_produced = 0;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_ended = false;
    bool m_damaged = false;
};

// The entries of a zip archive held in memory, by name.
class ZipArchive
{
public:
    bool open(const QByteArray &data, QString *error)
    {
        m_data = data;
        const qint64 size = data.size();
        qint64 end = -1;
        // The end record is at least 22 bytes long and may be followed by a comment of up to
        // 65535, so the search runs backwards over that range. Data shorter than 22 bytes skips
        // the loop and is refused. Starting 22 bytes before the end also keeps the field reads
        // below within the data.
        for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
            if (le32(data, at) == 0x06054b50) {
                end = at;
                break;
            }
        }
        if (end < 0)
            return fail(error, QStringLiteral("it is not a zip archive"));
        const quint16 count = le16(data, end + 10);
        const qint64 directorySize = le32(data, end + 12);
        qint64 at = le32(data, end + 16);
        // The sums are made in 64 bits, so large 32-bit fields from the archive cannot wrap around
        // and pass the check.
        if (at + directorySize > end)
            return fail(error, QStringLiteral("its directory is damaged"));
        for (int i = 0; i < count; ++i) {
            if (at + 46 > end || le32(data, at) != 0x02014b50)
                return fail(error, QStringLiteral("its directory is damaged"));
            Entry entry;
            entry.method = le16(data, at + 10);
            entry.compressedSize = le32(data, at + 20);
            entry.size = le32(data, at + 24);
            const quint16 nameLength = le16(data, at + 28);
            // Name, extra field and comment vary in length and follow the 46 fixed bytes; together
            // they give the distance to the next record.
            const qint64 skip = qint64(nameLength) + le16(data, at + 30) + le16(data, at + 32);
            entry.localHeader = le32(data, at + 42);
            if (at + 46 + skip > end)
                return fail(error, QStringLiteral("its directory is damaged"));
            // When a name occurs twice, the later entry replaces the earlier one.
            m_entries.insert(QString::fromUtf8(data.constData() + at + 46, nameLength), entry);
            at += 46 + skip;
        }
        return true;
    }

    bool contains(const QString &name) const { return m_entries.contains(name); }

    // The entry, unpacked as it is read (so that no part is ever held whole), or null with the reason.
    std::unique_ptr<EntryDevice> open(const QString &name, QString *error) const
    {
        const auto found = m_entries.constFind(name);
        if (found == m_entries.constEnd()) {
            fail(error, QStringLiteral("%1 is missing").arg(name));
            return nullptr;
        }
        const Entry &entry = *found;
        const qint64 header = entry.localHeader;
        if (header + 30 > m_data.size() || le32(m_data, header) != 0x04034b50) {
            fail(error, QStringLiteral("%1 is damaged").arg(name));
            return nullptr;
        }
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, so the start of the data must be worked out from them.
        const qint64 start = header + 30 + le16(m_data, header + 26) + le16(m_data, header + 28);
        if (start + entry.compressedSize > m_data.size() || entry.size > kMaxBytes) {
            fail(error, QStringLiteral("%1 is damaged or too large").arg(name));
            return nullptr;
        }
        // Copying stored data relies on both sizes being equal. Method 0 with 100 bytes declared
        // but 80 present is not taken as stored and is refused below.
        const bool stored = entry.method == 0 && entry.size == entry.compressedSize;
        if (!stored && entry.method != 8) {
            fail(error, QStringLiteral("%1 is compressed in a way that cannot be read").arg(name));
            return nullptr;
        }
        auto device = std::make_unique<EntryDevice>(
            QByteArrayView(m_data.constData() + start, entry.compressedSize), stored, entry.size);
        if (!device->open(QIODevice::ReadOnly)) {
            fail(error, QStringLiteral("%1 cannot be unpacked").arg(name));
            return nullptr;
        }
        return device;
    }

private:
    struct Entry
    {
        quint16 method = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localHeader = 0;
    };

    // Always returns false, so that callers can report a reason and fail in one statement; a null
    // error pointer drops the reason.
    static bool fail(QString *error, const QString &reason)
    {
        if (error)
            *error = reason;
        return false;
    }

    // Kept for the archive's lifetime because the opened devices read directly from it.
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

// The text of the element the reader is on, with every <t> inside it joined (rich text runs);
// phonetic guides are left out.
QString collectText(QXmlStreamReader &xml)
{
    QString text;
    // Counts the starting element itself, so the loop ends at its closing tag. Two runs holding
    // "Ab" and "c" give "Abc".
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("t") && !phonetic) {
                text += xml.readElementText();
                // readElementText has already consumed the closing tag, so depth must not change.
                // A t element inside a phonetic guide takes the normal path instead and is counted
                // on both tags.
                continue;
            }
            ++depth;
            phonetic = phonetic || xml.name() == QLatin1String("rPh");
        } else if (xml.isEndElement()) {
            --depth;
            phonetic = phonetic && xml.name() != QLatin1String("rPh");
        }
    }
    return text;
}

// False when the table holds more strings than a template may have cells.
bool readSharedStrings(QIODevice *part, QStringList &strings)
{
    QXmlStreamReader xml(part);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
            if (strings.size() >= CInteractiveSheet::MaxTemplateCells)
                return false;
            // Entries without text are added as empty strings too, because a cell refers to a
            // string by its position in this list.
            strings << collectText(xml);
        }
    }
    return true;
}

// The part name of the workbook's first worksheet.
QString firstWorksheetPart(const ZipArchive &zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QString error;
    const std::unique_ptr<EntryDevice> workbook = zip.open(QStringLiteral("xl/workbook.xml"), &error);
    const std::unique_ptr<EntryDevice> rels = zip.open(QStringLiteral("xl/_rels/workbook.xml.rels"), &error);
    if (!workbook || !rels)
        return fallback;
    QString id;
    for (QXmlStreamReader xml(workbook.get()); !xml.atEnd() && id.isEmpty();) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &attribute : xml.attributes())
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
        }
    }
    for (QXmlStreamReader xml(rels.get()); !xml.atEnd() && !id.isEmpty();) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")
            && xml.attributes().value(QLatin1String("Id")) == id) {
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            // A target with a leading slash is relative to the archive root, others to the xl
            // folder: "/xl/worksheets/a.xml" becomes "xl/worksheets/a.xml", and "worksheets/a.xml"
            // gives the same name.
            return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

} // namespace

// Splits a reference into zero-based indexes: in "AB12" the letters give 1 * 26 + 2 = 28 and the
// digits 12, so column is 27 and row 11. Lower-case letters, "$" signs, a missing part or trailing
// characters are refused, and the outputs are then left untouched.
bool parseCellReference(QStringView reference, int &row, int &column)
{
    qsizetype i = 0;
    qint64 col = 0;
    // Stopping once the limit is passed keeps a long run of letters from overflowing; the range
    // check below then refuses it. The digits are handled the same way.
    while (i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z' && col <= CInteractiveSheet::MaxColumns)
        col = col * 26 + (reference[i++].unicode() - u'A' + 1);
    qint64 r = 0;
    const qsizetype digits = i;
    while (i < reference.size() && reference[i].isDigit() && r <= CInteractiveSheet::MaxRows)
        r = r * 10 + reference[i++].digitValue();
    if (digits == 0 || i == digits || i != reference.size() || col < 1 || col > CInteractiveSheet::MaxColumns || r < 1
        || r > CInteractiveSheet::MaxRows)
        return false;
    row = int(r - 1);
    column = int(col - 1);
    return true;
}

bool readFirstWorksheet(const QByteArray &workbook, Cells &cells, QString *error)
{
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (workbook.size() > kMaxBytes)
        return failWith(QStringLiteral("it is too large"));
    ZipArchive zip;
    QString reason;
    if (!zip.open(workbook, &reason))
        return failWith(reason);

    const QString tooMany = QStringLiteral("it holds more than %1 cells").arg(CInteractiveSheet::MaxTemplateCells);
    // Each part is unpacked as it is read, never held whole.
    QStringList shared;
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const std::unique_ptr<EntryDevice> part = zip.open(QStringLiteral("xl/sharedStrings.xml"), &reason);
        if (!part)
            return failWith(reason);
        if (!readSharedStrings(part.get(), shared))
            return failWith(tooMany);
        // Checked after parsing, because only then has the entry been read to its end.
        if (!part->finish())
            return failWith(QStringLiteral("xl/sharedStrings.xml is damaged"));
    }
    const QString sheetName = firstWorksheetPart(zip);
    const std::unique_ptr<EntryDevice> sheet = zip.open(sheetName, &reason);
    if (!sheet)
        return failWith(reason);

    Cells read;
    QXmlStreamReader xml(sheet.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
            continue;
        int row = 0;
        int column = 0;
        const QXmlStreamAttributes attributes = xml.attributes();
        const bool placed = parseCellReference(attributes.value(QLatin1String("r")), row, column);
        const QString type = attributes.value(QLatin1String("t")).toString();
        QString value;
        bool hasValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            // Only the stored value or inline text is taken; other children, such as a formula,
            // are passed over.
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = collectText(xml);
                hasValue = true;
            }
        }
        if (!placed || !hasValue)
            continue;
        // A cell given twice overwrites the first and does not count against the limit, so only
        // new positions are refused.
        if (read.size() >= std::size_t(CInteractiveSheet::MaxTemplateCells) && read.count({row, column}) == 0)
            return failWith(tooMany);
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            // An index outside the shared table leaves the cell out instead of failing the whole
            // read.
            if (ok && index >= 0 && index < shared.size())
                read[{row, column}] = shared.at(index);
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e")) {
            read[{row, column}] = value;
        } else {
            bool ok = false;
            const double number = value.toDouble(&ok); // C locale, as the format writes numbers
            // Text that is not a number leaves the cell out.
            if (ok)
                read[{row, column}] = number;
        }
    }
    // Damage is tested before XML errors, since a broken entry usually breaks the XML as well and
    // the damage is the more useful reason.
    if (!sheet->finish())
        return failWith(QStringLiteral("%1 is damaged").arg(sheetName));
    if (xml.hasError())
        return failWith(xml.errorString());
    // Reached only after every check, so a failed read leaves the caller's cells as they were.
    cells = std::move(read);
    return true;
}

} // namespace xlsxreader

#include "libs/measures/XlsxReader.h"

#include "libs/measures/InteractiveSheet.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

#include <optional>

namespace xlsxreader {
namespace {

// Workbooks larger than this, or parts inflating beyond it, are refused.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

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

// The entries of a zip archive held in memory, by name.
class ZipArchive
{
public:
    bool open(const QByteArray &data, QString *error)
    {
        m_data = data;
        const qint64 size = data.size();
        qint64 end = -1;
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
            const qint64 skip = qint64(nameLength) + le16(data, at + 30) + le16(data, at + 32);
            entry.localHeader = le32(data, at + 42);
            if (at + 46 + skip > end)
                return fail(error, QStringLiteral("its directory is damaged"));
            m_entries.insert(QString::fromUtf8(data.constData() + at + 46, nameLength), entry);
            at += 46 + skip;
        }
        return true;
    }

    bool contains(const QString &name) const { return m_entries.contains(name); }

    std::optional<QByteArray> read(const QString &name, QString *error) const
    {
        const auto found = m_entries.constFind(name);
        if (found == m_entries.constEnd()) {
            fail(error, QStringLiteral("%1 is missing").arg(name));
            return std::nullopt;
        }
        const Entry &entry = *found;
        const qint64 header = entry.localHeader;
        if (header + 30 > m_data.size() || le32(m_data, header) != 0x04034b50) {
            fail(error, QStringLiteral("%1 is damaged").arg(name));
            return std::nullopt;
        }
        const qint64 start = header + 30 + le16(m_data, header + 26) + le16(m_data, header + 28);
        if (start + entry.compressedSize > m_data.size() || entry.size > kMaxBytes) {
            fail(error, QStringLiteral("%1 is damaged or too large").arg(name));
            return std::nullopt;
        }
        if (entry.method == 0 && entry.size == entry.compressedSize)
            return m_data.mid(start, entry.size);
        if (entry.method != 8) {
            fail(error, QStringLiteral("%1 is compressed in a way that cannot be read").arg(name));
            return std::nullopt;
        }
        QByteArray out(qsizetype(entry.size), Qt::Uninitialized);
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            fail(error, QStringLiteral("%1 cannot be unpacked").arg(name));
            return std::nullopt;
        }
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.constData() + start));
        stream.avail_in = uInt(entry.compressedSize);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(entry.size);
        const int result = inflate(&stream, Z_FINISH);
        const bool complete = result == Z_STREAM_END && qint64(stream.total_out) == entry.size;
        inflateEnd(&stream);
        if (!complete) {
            fail(error, QStringLiteral("%1 is damaged").arg(name));
            return std::nullopt;
        }
        return out;
    }

private:
    struct Entry
    {
        quint16 method = 0;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint64 localHeader = 0;
    };

    static bool fail(QString *error, const QString &reason)
    {
        if (error)
            *error = reason;
        return false;
    }

    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

// The text of the element the reader is on, with every <t> inside it joined (rich text runs);
// phonetic guides are left out.
QString collectText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("t") && !phonetic) {
                text += xml.readElementText();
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

QStringList readSharedStrings(const QByteArray &xmlText)
{
    QStringList strings;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << collectText(xml);
    }
    return strings;
}

// The part name of the workbook's first worksheet.
QString firstWorksheetPart(const ZipArchive &zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QString error;
    const std::optional<QByteArray> workbook = zip.read(QStringLiteral("xl/workbook.xml"), &error);
    const std::optional<QByteArray> rels = zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &error);
    if (!workbook || !rels)
        return fallback;
    QString id;
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && id.isEmpty();) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &attribute : xml.attributes())
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
        }
    }
    for (QXmlStreamReader xml(*rels); !xml.atEnd() && !id.isEmpty();) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")
            && xml.attributes().value(QLatin1String("Id")) == id) {
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

} // namespace

bool parseCellReference(QStringView reference, int &row, int &column)
{
    qsizetype i = 0;
    qint64 col = 0;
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

bool readFirstWorksheet(const QString &path, Cells &cells, QString *error)
{
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("%1 cannot be read: %2").arg(path, reason);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failWith(file.errorString());
    if (file.size() > kMaxBytes)
        return failWith(QStringLiteral("it is too large"));
    ZipArchive zip;
    QString reason;
    if (!zip.open(file.readAll(), &reason))
        return failWith(reason);

    QStringList shared;
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const std::optional<QByteArray> text = zip.read(QStringLiteral("xl/sharedStrings.xml"), &reason);
        if (!text)
            return failWith(reason);
        shared = readSharedStrings(*text);
    }
    const std::optional<QByteArray> sheet = zip.read(firstWorksheetPart(zip), &reason);
    if (!sheet)
        return failWith(reason);

    Cells read;
    QXmlStreamReader xml(*sheet);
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
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (ok && index >= 0 && index < shared.size())
                read[{row, column}] = shared.at(index);
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e")) {
            read[{row, column}] = value;
        } else {
            bool ok = false;
            const double number = value.toDouble(&ok); // C locale, as the format writes numbers
            if (ok)
                read[{row, column}] = number;
        }
    }
    if (xml.hasError())
        return failWith(xml.errorString());
    cells = std::move(read);
    return true;
}

} // namespace xlsxreader

#include "StepGoldenWriter.h"

#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <memory>

namespace stepgolden {

namespace {

// A device that keeps each write the archive makes apart: one write is one stored value (a number, a
// string's length, a string's characters, a class name).
class ChunkRecorder : public QIODevice
{
public:
    ChunkRecorder() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QList<QByteArray> chunks;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        chunks << QByteArray(data, size);
        return size;
    }
};

// The writes of one step's record: its class tag, then each stored value.
QList<QByteArray> recordChunks(const CCmdObject &step)
{
    ChunkRecorder recorder;
    platform::Archive archive(&recorder, platform::Archive::Mode::store);
    archive.writeObject(&step);
    QList<QByteArray> chunks = recorder.chunks;
    // An empty string's characters are a write of nothing.
    chunks.removeIf([](const QByteArray &chunk) { return chunk.isEmpty(); });
    return chunks;
}

bool isPlainText(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c < 0x20 || c > 0x7E || c == '"')
            return false;
    }
    return true;
}

// The chunks as lines of the golden hex notation: a string's length joined to its text when that
// reads as plain ASCII, a long run of equal values written once with its count.
QStringList hexLines(const QList<QByteArray> &chunks)
{
    QStringList lines;
    // The class tag (FFFF, schema, name length, name) on the first line.
    const auto hex = [](const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); };
    lines << QStringLiteral("%1 %2 %3 \"%4\"")
                 .arg(hex(chunks.value(0)), hex(chunks.value(1)), hex(chunks.value(2)),
                      QString::fromLatin1(chunks.value(3)));
    QString previous;
    int repeat = 0;
    const auto flush = [&] {
        // Long runs (a settings record's flags) as one line; a few equal values one a line.
        if (repeat >= 4)
            lines << previous + QStringLiteral("{%1}").arg(repeat);
        else
            for (int j = 0; j < repeat; ++j)
                lines << previous;
        repeat = 0;
    };
    for (qsizetype i = 4; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks.at(i);
        QString line = hex(chunk);
        if (chunk.size() == 1 && i + 1 < chunks.size() && quint8(chunk.at(0)) > 0 && quint8(chunk.at(0)) < 0xFF
            && chunks.at(i + 1).size() == quint8(chunk.at(0)) && isPlainText(chunks.at(i + 1))) {
            line += QStringLiteral(" \"%1\"").arg(QString::fromLatin1(chunks.at(i + 1)));
            ++i;
        }
        if (repeat > 0 && line == previous && !line.contains(QLatin1Char('"'))) {
            ++repeat;
            continue;
        }
        flush();
        previous = line;
        repeat = 1;
    }
    flush();
    return lines;
}

QByteArray joined(const QList<QByteArray> &chunks)
{
    QByteArray bytes;
    for (const QByteArray &chunk : chunks)
        bytes += chunk;
    return bytes;
}

// Whether the bytes read as one step that writes them back unchanged.
bool readsBack(const QByteArray &bytes)
{
    try {
        platform::Archive archive(bytes);
        const std::unique_ptr<CCmdObject> step = ReadStepObject(archive);
        if (!step || !archive.atEnd())
            return false;
        QByteArray again;
        platform::Archive out(&again);
        out.writeObject(step.get());
        return again == bytes;
    } catch (const platform::ArchiveException &) {
        return false;
    }
}

template <class T>
QByteArray littleEndian(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A new step stores its defaults, often all zeros, and a record of zeros would not show two fields that
// traded places. So each number and text after the base record is given a value of its own, 2, 3, ...,
// wherever the class reads that value back and writes it again unchanged (a value it refuses or changes
// keeps its default). Words (versions, counts) stay as they are.
void setValuesApart(QList<QByteArray> &chunks, qsizetype first)
{
    int next = 2;
    // Replaces `span` chunks at `at` by the first candidate that reads back.
    const auto tryValues = [&](qsizetype at, qsizetype span, const QList<QList<QByteArray>> &candidates) {
        for (const QList<QByteArray> &candidate : candidates) {
            QList<QByteArray> trial = chunks.mid(0, at) + candidate + chunks.mid(at + span);
            if (trial != chunks && readsBack(joined(trial))) {
                chunks = trial;
                ++next;
                return qsizetype(candidate.size());
            }
        }
        return span;
    };
    for (qsizetype i = first; i < chunks.size();) {
        const QByteArray chunk = chunks.at(i);
        const QByteArray text = "Text " + QByteArray::number(next);
        const QList<QByteArray> textCandidate{QByteArray(1, char(text.size())), text};
        if (chunk.size() == 4) {
            i += tryValues(
                i, 1, {{littleEndian<qint32>(next)}, {littleEndian<qint32>(next % 5 + 1)}, {littleEndian<qint32>(1)}});
        } else if (chunk.size() == 8) {
            i += tryValues(i, 1, {{littleEndian<double>(next + 0.25)}, {littleEndian<qint64>(next)}});
        } else if (chunk == QByteArray(1, '\0')) {
            i += tryValues(i, 1, {textCandidate}); // an empty string, or a BYTE of 0 that stays
        } else if (chunk.size() == 1 && quint8(chunk.at(0)) < 0xFF && i + 1 < chunks.size()
                   && chunks.at(i + 1).size() == quint8(chunk.at(0)) && isPlainText(chunks.at(i + 1))) {
            i += tryValues(i, 2, {textCandidate});
        } else {
            ++i;
        }
    }
}

// Where the base record ends: its version word, name, comment, two flags, variable name, two flags.
qsizetype baseRecordEnd(const QList<QByteArray> &chunks)
{
    qsizetype at = 4 + 1;
    const auto skipString = [&] { at += chunks.value(at) == QByteArray(1, '\0') ? 1 : 2; };
    skipString();
    skipString();
    at += 2;
    skipString();
    return at + 2;
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

} // namespace

QString caseName(const char *className)
{
    QString name = QString::fromLatin1(className);
    if (name.startsWith(QLatin1String("CCmd")))
        name.remove(0, 4);
    else if (name.startsWith(QLatin1Char('C')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1String("StageCmdObject")) && name.size() > 14)
        name.chop(14);
    return name.toLower();
}

void writeCase(const QString &folder, const platform::ClassInfo &info)
{
    ASSERT_NE(info.create, nullptr) << info.name;
    const std::unique_ptr<platform::Serializable> made = info.create();
    const auto *step = dynamic_cast<const CCmdObject *>(made.get());
    ASSERT_NE(step, nullptr) << info.name;

    QList<QByteArray> chunks = recordChunks(*step);
    setValuesApart(chunks, baseRecordEnd(chunks));
    platform::Archive archive(joined(chunks));
    const std::unique_ptr<CCmdObject> read = ReadStepObject(archive);
    ASSERT_NE(read, nullptr) << info.name;
    QString name = caseName(info.name);
    if (QDir(folder).exists(name))
        name += QStringLiteral("-new");
    const QDir root(folder);
    ASSERT_TRUE(root.mkpath(name)) << name.toStdString();
    const QDir target(root.filePath(name));

    QStringList record;
    record << QStringLiteral(
                  "# A %1 as the program writes it: a new step, its values set apart where it reads them back.")
                  .arg(QLatin1String(info.name));
    record << hexLines(chunks);
    writeFile(target.filePath(QStringLiteral("record.hex")), record.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    QStringList fields = read->Dump();
    fields << QStringLiteral("parameters=") + read->GetParameterText();
    writeFile(target.filePath(QStringLiteral("fields.txt")), fields.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

} // namespace stepgolden

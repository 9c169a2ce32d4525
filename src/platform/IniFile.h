#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Reads the leading integer of a profile value the way the Windows profile functions do: leading
// blanks skipped, an optional sign, then decimal digits up to the first other character ("12abc" is
// 12, "abc" is 0, "0x10" is 0). An empty or blank text gives the default. Values beyond the int range
// are clamped to it.
int parseProfileInt(const QString &text, int defaultValue);

// An INI file with the semantics of the Windows profile files, for files that other programs and older
// installations also read and write ("Config.ini"):
// - section and key names are compared without case; the spelling already in the file is kept;
// - values are raw text: no escaping and no quoting on write; on read, blanks around names and values
//   are trimmed, and one pair of matching quotes (" or ') around a whole value is dropped;
// - a missing file, section or key gives the caller's default; "key=" is present with an empty text;
// - when a section name occurs more than once only its first occurrence counts, and within a
//   section only the first line of a key counts (writing changes that line, removing removes them all);
// - lines starting with ';' are comments, lines without '=' are not keys, and lines before the first
//   section belong to no section; all of them are kept as they are when the file is written;
// - the file is read as UTF-8 (a byte-order mark is skipped and kept); a file that is not valid UTF-8
//   is read as Windows-1252, as older installations wrote it; files are always written as UTF-8;
// - line ends: a file keeps the ending of its first line ("\r\n" or "\n"); a new file gets "\n";
// - files are written atomically: a failed write returns false and leaves the old file as it was.
class IniFile
{
public:
    IniFile() = default;

    // Parses INI text (already decoded).
    static IniFile fromText(const QString &text);
    // Decodes and parses the bytes of a file (UTF-8, else Windows-1252).
    static IniFile fromBytes(const QByteArray &bytes);

    // Reads the file at path. A missing file gives an empty document and true; false only when the
    // file exists but cannot be read (the document is then empty).
    bool load(const QString &path);
    // Writes the document to path atomically, creating missing folders. False when anything fails;
    // the old file is then unchanged.
    bool save(const QString &path) const;

    QString toText() const;
    QByteArray toBytes() const;

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int intValue(const QString &section, const QString &key, int defaultValue) const;

    // Sets a value, adding the section (at the end) and the key (after the section's last key) when
    // they are missing. Refuses (false) an empty section or key name, a key holding '=', a section
    // holding ']', and any text holding a line break: each would change other entries of the file.
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool setIntValue(const QString &section, const QString &key, int value);

    // True when something was removed.
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);

    // Section names in file order, each once, as first spelled.
    QStringList sections() const;
    // Key names of a section in file order, each once, as first spelled.
    QStringList keys(const QString &section) const;

    // One-shot access to a file: each call reads the file afresh, so changes made by others are seen.
    static QString readString(const QString &path, const QString &section, const QString &key,
                              const QString &defaultValue);
    static int readInt(const QString &path, const QString &section, const QString &key, int defaultValue);
    // Read, change and write back atomically; false when the value is refused or the file cannot be
    // read or written.
    static bool writeString(const QString &path, const QString &section, const QString &key,
                            const QString &value);
    static bool writeInt(const QString &path, const QString &section, const QString &key, int value);

private:
    enum class LineKind { Other, Section, Key };
    struct Line
    {
        QString text; // as read, or as last written
        LineKind kind = LineKind::Other;
        QString name; // section or key name, trimmed
        QString value; // key value, trimmed and unquoted
    };

    // Index of the first header line of the section, or -1.
    int findSection(const QString &section) const;
    // One past the last line that belongs to the section starting at sectionLine.
    int sectionEnd(int sectionLine) const;
    // Index of the first line of the key within the section starting at sectionLine, or -1.
    int findKey(int sectionLine, const QString &key) const;

    static Line parseLine(const QString &text);

    // Where each section and each of its keys first stand, by folded name: made when first needed
    // and dropped by every change, so that each lookup in a large file costs the same as in a
    // small one.
    struct Index
    {
        QHash<QString, int> sections;
        QHash<std::pair<int, QString>, int> keys; // (section line, key)
    };
    const Index &index() const;

    std::vector<Line> m_lines;
    mutable std::optional<Index> m_index;
    QString m_lineEnd = QStringLiteral("\n");
    bool m_byteOrderMark = false;
};

} // namespace platform

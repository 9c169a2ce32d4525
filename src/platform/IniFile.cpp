/*
 * Turns INI text into a list of typed lines and answers lookups from a lazily built index of line
 * numbers, while each line's raw text is kept for writing back. Bytes pass through decoding, line
 * splitting and parseLine on the way in; toText joins the raw lines again on the way out. A change
 * to the line list must drop m_index, since its numbers would then point at the wrong lines. The
 * static one-shot functions share one parsed document behind a mutex, matched by path and file
 * stamp, and writeString stores its result there after a successful save.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <ctime>
#include <limits>
#include <utility>

namespace platform {
namespace {

const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned bytes keep their C1 code
// points, as the Windows conversion does.
QString decodeWindows1252(const QByteArray &bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Each byte becomes exactly one UTF-16 unit, so the final length is known and the buffer need
    // not be initialised before the loop fills it.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0x85 could be negative and
        // miss the range test. As unsigned it picks high[5], which is 0x2026.
        const auto byte = static_cast<unsigned char>(c);
        *out++ = (byte >= 0x80 && byte < 0xA0) ? QChar(high[byte - 0x80]) : QChar(byte);
    }
    return text;
}

} // namespace

int parseProfileInt(const QString &text, int defaultValue)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return defaultValue;
    qsizetype i = 0;
    bool negative = false;
    if (trimmed[0] == QLatin1Char('-') || trimmed[0] == QLatin1Char('+')) {
        negative = trimmed[0] == QLatin1Char('-');
        ++i;
    }
    qint64 magnitude = 0;
    // One more than the largest int, so that the magnitude of the smallest int still fits:
    // "-2147483648" reaches 2147483648 and is then negated.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // Only ASCII digits count; QChar::isDigit would also accept digits of other scripts. A
        // lone sign stops with magnitude 0 and gives 0, not the default.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Capping at every step keeps the product far inside 64 bits however many digits follow.
        // "99999999999" stays at 2147483648 and the final clamp makes it 2147483647.
        magnitude = std::min(limit, magnitude * 10 + (c.unicode() - '0'));
    }
    const qint64 value = negative ? -magnitude : magnitude;
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Sorts one line, without its line end, into section, key or other. The untouched text is stored
// first, so a line that fits no pattern is still written back unchanged. The order of the tests
// matters: "[a=b" has no closing bracket and is kept as other text, never as a key, and ";a=1"
// stays a comment.
IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimmed.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (trimmed.startsWith(QLatin1Char(';')))
        return line;
    // The first '=' separates name and value, so "a=b=c" is key "a" with value "b=c". A line that
    // starts with '=' has no name and is left as other text.
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return line;
    const QString name = trimmed.left(equals).trimmed();
    if (name.isEmpty())
        return line;
    QString value = trimmed.mid(equals + 1).trimmed();
    // The length test keeps a single quote character from counting as both ends of a pair. Blanks
    // inside the quotes survive, because trimming came first: a value of " x " in quotes reads
    // with its blanks.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
        value = value.mid(1, value.size() - 2);
    }
    line.kind = LineKind::Key;
    line.name = name;
    line.value = value;
    return line;
}

IniFile IniFile::fromText(const QString &text)
{
    IniFile file;
    if (text.isEmpty())
        return file;
    // Only the first line decides the ending for the whole document, so a file with mixed endings
    // is written back with one kind. The test for firstBreak > 0 guards the look at the character
    // before it.
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    if (firstBreak > 0 && text[firstBreak - 1] == QLatin1Char('\r'))
        file.m_lineEnd = QStringLiteral("\r\n");
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty rest, which is no line of its own. Keeping it
    // would add a blank line on each load and save, since toText ends every line, the last one
    // included.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast(); // the text ended with a line end
    file.m_lines.reserve(lines.size());
    for (QString &lineText : lines) {
        if (lineText.endsWith(QLatin1Char('\r')))
            lineText.chop(1);
        file.m_lines.push_back(parseLine(lineText));
    }
    return file;
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    const bool byteOrderMark = bytes.startsWith(utf8ByteOrderMark);
    // The mark is cut off before decoding, otherwise the first line would start with it and a
    // header there would not be recognised as one.
    const QByteArray body = byteOrderMark ? bytes.mid(utf8ByteOrderMark.size()) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    // One invalid sequence sends the whole body through the fallback, so a text never mixes two
    // decodings.
    if (decoder.hasError())
        text = decodeWindows1252(body);
    IniFile file = fromText(text);
    // Set after parsing because fromText builds a new document with the flag off.
    file.m_byteOrderMark = byteOrderMark;
    return file;
}

bool IniFile::load(const QString &path)
{
    *this = IniFile();
    QFile file(path);
    // Tested before opening, so that a missing file counts as success and a failed open can only
    // mean an unreadable one.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *this = fromBytes(file.readAll());
    // readAll returns no status, so a read error shows only here.
    return file.error() == QFileDevice::NoError;
}

bool IniFile::save(const QString &path) const
{
    const QString folder = QFileInfo(path).absolutePath();
    return QDir().mkpath(folder) && writeFileAtomically(path, toBytes());
}

QString IniFile::toText() const
{
    QString text;
    for (const Line &line : m_lines) {
        text += line.text;
        text += m_lineEnd;
    }
    return text;
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes = m_byteOrderMark ? utf8ByteOrderMark : QByteArray();
    bytes += toText().toUtf8();
    return bytes;
}

// Builds the index on the first lookup after a change and returns a reference that holds until the
// next reset. For the lines "[A]", "x=1", "x=2", "[a]", "y=3" it holds section "a" at 0 and key
// (0, "x") at 1; "y" is left out because its header repeats an earlier one. It fills a mutable
// member, so even const lookups on one document must not run in parallel without a lock.
const IniFile::Index &IniFile::index() const
{
    if (m_index)
        return *m_index;
    Index made;
    int section = -1; // the first header of the section being walked, or -1 in a repeated one
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const Line &line = m_lines[std::size_t(i)];
        if (line.kind == LineKind::Section) {
            const QString name = line.name.toCaseFolded();
            section = made.sections.contains(name) ? -1 : i;
            if (section >= 0)
                made.sections.insert(name, i);
        } else if (line.kind == LineKind::Key && section >= 0) {
            const std::pair<int, QString> key(section, line.name.toCaseFolded());
            // QHash::insert replaces an existing entry, so without this test the last line of a
            // repeated key would win.
            if (!made.keys.contains(key))
                made.keys.insert(key, i);
        }
    }
    m_index = std::move(made);
    return *m_index;
}

int IniFile::findSection(const QString &section) const
{
    return index().sections.value(section.toCaseFolded(), -1);
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < int(m_lines.size()) && m_lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// sectionLine must come from findSection: keys are stored under the first header's line, and any
// other number finds nothing.
int IniFile::findKey(int sectionLine, const QString &key) const
{
    return index().keys.value({sectionLine, key.toCaseFolded()}, -1);
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const int sectionLine = findSection(section);
    return sectionLine >= 0 && findKey(sectionLine, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int sectionLine = findSection(section);
    const int keyLine = sectionLine >= 0 ? findKey(sectionLine, key) : -1;
    return keyLine >= 0 ? m_lines[keyLine].value : defaultValue;
}

// The default serves both a missing key and a blank value, while text without leading digits gives
// 0.
int IniFile::intValue(const QString &section, const QString &key, int defaultValue) const
{
    const int sectionLine = findSection(section);
    const int keyLine = sectionLine >= 0 ? findKey(sectionLine, key) : -1;
    return keyLine >= 0 ? parseProfileInt(m_lines[keyLine].value, defaultValue) : defaultValue;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // These names would be read back as something else: a key "[x" as a header or plain text, ";x"
    // as a comment, "a=b" as key "a". All tests come before the first change, so a refusal leaves
    // the document as it was.
    if (sectionName.isEmpty() || keyName.isEmpty() || keyName.contains(QLatin1Char('='))
        || keyName.startsWith(QLatin1Char('[')) || keyName.startsWith(QLatin1Char(';'))
        || sectionName.contains(QLatin1Char(']')) || hasLineBreak(section) || hasLineBreak(key)
        || hasLineBreak(value)) {
        return false;
    }

    int sectionLine = findSection(sectionName);
    m_index.reset();
    if (sectionLine < 0) {
        // Sets a new section off with one blank line, unless the document is empty or already ends
        // with one.
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(Line());
        // Going through parseLine keeps kind, name and value in step with the text that will be
        // written.
        m_lines.push_back(parseLine(QLatin1Char('[') + sectionName + QLatin1Char(']')));
        sectionLine = int(m_lines.size()) - 1;
    }

    const int keyLine = findKey(sectionLine, keyName);
    // findKey has just rebuilt the index, so it must be dropped again before the line is changed
    // or inserted.
    m_index.reset();
    if (keyLine >= 0) {
        // Uses the name as spelled in the file. The line is rebuilt, so "Width = 5" set to 7
        // becomes "Width=7".
        m_lines[keyLine] = parseLine(m_lines[keyLine].name + QLatin1Char('=') + value);
        return true;
    }
    // Starts right below the header, for a section without keys. With the header at 0, keys at 1
    // and 2 and a blank line at 3, the loop ends with 3, so the new key goes above the blank line
    // that parts the sections.
    int insertAt = sectionLine + 1;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key)
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + insertAt, parseLine(keyName + QLatin1Char('=') + value));
    return true;
}

bool IniFile::setIntValue(const QString &section, const QString &key, int value)
{
    return setValue(section, key, QString::number(value));
}

bool IniFile::removeKey(const QString &section, const QString &key)
{
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return false;
    bool removed = false;
    // The index knows only the first line of a key, so the lines are walked to catch repeats.
    // Going backwards, an erase shifts only lines already visited, and sectionLine stays valid.
    for (int i = sectionEnd(sectionLine) - 1; i > sectionLine; --i) {
        if (m_lines[i].kind == LineKind::Key && sameName(m_lines[i].name, key)) {
            m_lines.erase(m_lines.begin() + i);
            m_index.reset();
            removed = true;
        }
    }
    return removed;
}

bool IniFile::removeSection(const QString &section)
{
    bool removed = false;
    // Removing the first occurrence makes a repeated section the first one, so the search runs
    // again until none is left; otherwise old values would come to light. Comments and blank lines
    // up to the next header go as well. The reset in the loop is what lets findSection see the new
    // line numbers.
    for (int sectionLine = findSection(section); sectionLine >= 0; sectionLine = findSection(section)) {
        m_lines.erase(m_lines.begin() + sectionLine, m_lines.begin() + sectionEnd(sectionLine));
        m_index.reset();
        removed = true;
    }
    return removed;
}

QStringList IniFile::sections() const
{
    QStringList names;
    // The lines are walked because the index has neither file order nor the original spelling.
    QSet<QString> seen;
    for (const Line &line : m_lines) {
        if (line.kind == LineKind::Section && !seen.contains(line.name.toCaseFolded())) {
            seen.insert(line.name.toCaseFolded());
            names.append(line.name);
        }
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    QSet<QString> seen;
    const int sectionLine = findSection(section);
    if (sectionLine < 0)
        return names;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const Line &line = m_lines[std::size_t(i)];
        if (line.kind == LineKind::Key && !seen.contains(line.name.toCaseFolded())) {
            seen.insert(line.name.toCaseFolded());
            names.append(line.name);
        }
    }
    return names;
}

namespace {

// The file last read or written by the one-shot functions, parsed, while the file on the disk stays
// the same. A start reads hundreds of values: parsing the whole file for each one made a large file
// cost its size times the number of values.
struct CachedFile
{
    // Compared as text, so two spellings of one path count as different files.
    QString path;
    FileStamp stamp;
    IniFile file;
};

// File times tick coarsely (a few milliseconds): a file changed in place within one tick of the
// last read could show the same time and size. A file read while that recent is read again next
// time; one older than this, or written here, is known by its stamp.
constexpr qint64 kSettledNanoseconds = qint64(2) * 1000 * 1000 * 1000;

// A file time in the future gives a negative age and so counts as unsettled, which costs a new
// parse but never shows old values.
bool settled(const FileStamp &stamp)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec - stamp.modified > kSettledNanoseconds;
}

QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
}

// The single entry shared by all callers; hold cacheMutex for as long as the reference is used.
// Switching between two paths parses on every switch.
std::optional<CachedFile> &cache()
{
    static std::optional<CachedFile> cached;
    return cached;
}

// Runs `use` on the document of the file as it is now (parsed once while the file stays the same);
// false when the file exists but cannot be read (`use` then gets an empty document).
template <class Use>
bool withCurrentDocument(const QString &path, Use use)
{
    // Taken before the file is read: if it changes in between, the stored stamp is the older one,
    // the next comparison fails and the file is read again. The lock is held while `use` runs and
    // is not recursive, so `use` must not call the one-shot functions.
    const FileStamp stamp = FileStamp::of(path);
    QMutexLocker lock(&cacheMutex());
    std::optional<CachedFile> &cached = cache();
    if (!cached || cached->path != path || !(cached->stamp == stamp)) {
        IniFile document;
        if (!document.load(path)) {
            cached.reset();
            use(IniFile());
            return false;
        }
        cached = CachedFile{path, stamp, std::move(document)};
        use(std::as_const(cached->file));
        // A missing file may stay cached as an empty document, since its creation changes the
        // stamp.
        if (stamp.exists && !settled(stamp))
            cached.reset();
        return true;
    }
    use(std::as_const(cached->file));
    return true;
}

// Call only after a successful save, so that the stamp describes the file holding this document.
void remember(const QString &path, IniFile document)
{
    const FileStamp stamp = FileStamp::of(path);
    QMutexLocker lock(&cacheMutex());
    cache() = CachedFile{path, stamp, std::move(document)};
}

} // namespace

QString IniFile::readString(const QString &path, const QString &section, const QString &key,
                            const QString &defaultValue)
{
    QString value;
    // The result is copied out under the lock. For an unreadable file the lookup runs on an empty
    // document and gives the default.
    withCurrentDocument(path, [&](const IniFile &file) { value = file.value(section, key, defaultValue); });
    return value;
}

int IniFile::readInt(const QString &path, const QString &section, const QString &key, int defaultValue)
{
    int value = defaultValue;
    withCurrentDocument(path, [&](const IniFile &file) { value = file.intValue(section, key, defaultValue); });
    return value;
}

bool IniFile::writeString(const QString &path, const QString &section, const QString &key,
                          const QString &value)
{
    // Filled with a copy only when a write is needed, because the cached document must not change
    // before the save succeeds. The parse test in the comparison matters for values with outer
    // quotes or blanks: they read back shorter than given, so they never count as unchanged.
    IniFile file;
    bool unchanged = false;
    // A file that exists but cannot be read is not replaced: its other entries would be lost.
    const bool readable = withCurrentDocument(path, [&](const IniFile &current) {
        // A value that is there already, as it would read back once written, needs no write:
        // settings save all their values as they go, most of them unchanged.
        unchanged = current.contains(section, key) && current.value(section, key) == value
                    && parseLine(QStringLiteral("k=") + value).value == value;
        if (!unchanged)
            file = current;
    });
    if (!readable)
        return false;
    if (unchanged)
        return true;
    // A refused value stops before the disk is touched, and after a failed save the cache keeps
    // what was read.
    if (!file.setValue(section, key, value) || !file.save(path))
        return false;
    remember(path, std::move(file));
    return true;
}

bool IniFile::writeInt(const QString &path, const QString &section, const QString &key, int value)
{
    // The comparison is by text, so a stored "007" is rewritten as "7".
    return writeString(path, section, key, QString::number(value));
}

} // namespace platform

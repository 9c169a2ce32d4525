/*
 * Keeps named values in memory, in a map sorted by case-folded path, and mirrors them in one INI
 * file. Writes and removals go through change(), which rereads the file if its stamp moved, puts
 * the change into both m_entries and m_pending, and saves unless a batch is open. Saving runs
 * serialize and an atomic file write; loading runs parse and lays the pending changes over the
 * result. appendName pairs with readName and appendValue with readValue, so a change to one side
 * needs its match on the other. The private methods take no lock themselves: on a shared store the
 * caller must already hold m_mutex.
 */
#include "platform/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringList>


namespace platform {
namespace {

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// UTF-8 text as it stands: a U+FEFF at the start of a piece is a character of the value, not a
// byte-order mark to drop.
QString fromUtf8Keeping(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Writes exactly `digits` digits, highest first: 0x1F with 2 digits takes shift 4 for '1', then
// shift 0 for 'F'. Bits above the requested digits are cut off, so callers choose a width that
// fits.
void appendHex(QByteArray &out, uint value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// A section or key name: letters, digits, '_', '-' and '.' as they are, '/' as '\', anything else
// as %XX or %UXXXX.
void appendName(QByteArray &out, const QString &name)
{
    // Works on UTF-16 units: a space becomes %20 and U+20AC becomes %U20AC. A character beyond the
    // first plane comes out as two %U groups, which readName joins again by appending both units.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/') {
            out += '\\';
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                   || u == '-' || u == '.') {
            out += char(u);
        } else if (u <= 0xFF) {
            out += '%';
            appendHex(out, u, 2);
        } else {
            out += "%U";
            appendHex(out, u, 4);
        }
    }
}

// One text value. Control characters are escaped (a hex digit right after a hex escape is escaped
// too, or the reader would take it into the number); `bytes` escapes everything beyond ASCII, as
// the byte-array form needs, else such characters are written as UTF-8. Quoted where the reader
// would otherwise split at a comma, stop at ';' or '=', or drop blanks at either end.
void appendText(QByteArray &out, const QString &text, bool bytes)
{
    // Built apart from `out`, because whether quotes are needed is known only after the whole text
    // has been seen.
    QByteArray value;
    bool quote = false;
    bool afterHexEscape = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == ';' || u == ',' || u == '=')
            quote = true;
        // The flag stays set across this branch, so a whole run of hex digits is escaped: U+0001
        // followed by "ab" becomes \x01\x61\x62. Written plainly as \x01ab, it would be read as
        // one number.
        if (afterHexEscape && isHexDigit(u)) {
            value += "\\x";
            appendHex(value, u, 2);
            continue;
        }
        afterHexEscape = false;
        switch (u) {
        case '\n': value += "\\n"; break;
        case '\r': value += "\\r"; break;
        case '\t': value += "\\t"; break;
        case '"': value += "\\\""; break;
        case '\\': value += "\\\\"; break;
        default:
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() && !bytes) {
                value += text.mid(i, 2).toUtf8(); // a character beyond the first plane, whole
                ++i;
            } else if (u < 0x20 || (bytes && u >= 0x7F) || c.isSurrogate()) {
                // (a half of a pair alone has no UTF-8 form)
                value += "\\x";
                // Four digits are needed for a lone surrogate such as U+D83D; control characters
                // and the Latin-1 range of the byte form fit in two.
                appendHex(value, u, u > 0xFF ? 4 : 2);
                afterHexEscape = true;
            } else if (u < 0x80) {
                value += char(u);
            } else {
                value += QString(c).toUtf8();
            }
        }
    }
    // A tab at either end needs no quotes, since it has already become \t, and the reader does not
    // trim escapes.
    if (quote || value.startsWith(' ') || value.endsWith(' '))
        value = '"' + value + '"';
    out += value;
}

void appendValue(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to the character of the same number, so no byte is lost: the
        // bytes 00 41 become @ByteArray(\x00\x41), the 'A' being escaped because it is a hex digit
        // after a hex escape.
        appendText(out, QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')'),
                   true);
        return;
    // The comma is what marks a list in the file. One item has no comma and reads back as plain
    // text, and an empty list reads back as an empty string; QVariant still turns the single text
    // into a list of one on request.
    case QMetaType::QStringList: {
        const QStringList items = value.toStringList();
        if (items.isEmpty())
            out += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ", ";
            QString item = items.at(i);
            // Doubled per item, because the reader looks for typed forms in each item of a list:
            // "@home" is stored as "@@home".
            if (item.startsWith(QLatin1Char('@')))
                item.prepend(QLatin1Char('@'));
            appendText(out, item, false);
        }
        return;
    }
    default: {
        QString text = value.toString();
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@')); // '@' opens a typed value
        appendText(out, text, false);
    }
    }
}

// The -1 for any other character is what ends the digit loop in readValue.
int hexValue(char c)
{
    return (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// A section or key name as written by appendName (and by QSettings before it).
QString readName(QByteArrayView text)
{
    const QString decoded = fromUtf8Keeping(text);
    QString name;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            name += u'/';
            continue;
        }
        if (c == u'%' && i + 1 < decoded.size()) {
            const bool wide = decoded[i + 1] == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const int digits = wide ? 4 : 2;
            bool ok = false;
            // The length is checked first because mid() would quietly return a shorter piece: a
            // name ending in "%4" would otherwise decode to character 4 instead of keeping its
            // text.
            const uint code = first + digits <= decoded.size() ? decoded.mid(first, digits).toUInt(&ok, 16) : 0;
            if (ok) {
                name += QChar(char16_t(code));
                // Moves to the last digit, and the loop's own step then passes it. For "%20" at
                // index 0, first is 1 and i becomes 2, so reading goes on at index 3.
                i = first + digits - 1;
                continue;
            }
        }
        // A '%' without valid digits after it lands here and stays as it is. The section mark
        // "%General" depends on this.
        name += c;
    }
    return name;
}

// One value as appendValue writes it: escapes, quotes, and commas that make a list; then the typed
// forms "@ByteArray(...)", "@String(...)", "@Invalid()" and a doubled '@'.
QVariant readValue(QByteArrayView text)
{
    QStringList items;
    QString current;
    QByteArray run; // UTF-8 bytes not yet decoded
    bool list = false;
    bool quoted = false;
    bool wasQuoted = false;
    qsizetype escapedUpTo = 0; // blanks written as escapes are the value's own: never trimmed
    // Plain bytes collect in `run` so that a multi-byte UTF-8 character is decoded whole. Escapes
    // go straight into `current`, so the run must be flushed before each one or the characters
    // would change order.
    const auto flush = [&] {
        current += fromUtf8Keeping(run);
        run.clear();
    };
    const auto endItem = [&] {
        flush();
        // Trimming stops at the last escape: for an item written as a\t and two blanks,
        // escapedUpTo is 2, the two blanks go and the tab stays. A quoted item is not trimmed at
        // all.
        if (!wasQuoted) {
            while (current.size() > escapedUpTo && (current.endsWith(u' ') || current.endsWith(u'\t')))
                current.chop(1);
        }
        items << current;
        current.clear();
        wasQuoted = false;
        escapedUpTo = 0;
    };
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        const char c = text[i++];
        // A backslash that is the last byte has nothing to escape and falls through to the plain
        // bytes below.
        if (c == '\\' && i < text.size()) {
            flush();
            const char e = text[i++];
            switch (e) {
            case 'a': current += u'\a'; break;
            case 'b': current += u'\b'; break;
            case 'f': current += u'\f'; break;
            case 'n': current += u'\n'; break;
            case 'r': current += u'\r'; break;
            case 't': current += u'\t'; break;
            case 'v': current += u'\v'; break;
            case '"': case '?': case '\'': case '\\': current += QLatin1Char(e); break;
            case 'x': {
                // Takes as many hex digits as follow, not just two, and keeps the low 16 bits of a
                // longer number. This is why appendText escapes a hex digit that comes after a hex
                // escape.
                char16_t code = 0;
                while (i < text.size() && hexValue(text[i]) >= 0)
                    code = char16_t(code * 16 + hexValue(text[i++]));
                current += QChar(code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    char16_t code = char16_t(e - '0');
                    while (i < text.size() && text[i] >= '0' && text[i] <= '7')
                        code = char16_t(code * 8 + (text[i++] - '0'));
                    current += QChar(code);
                }
                break; // any other escaped character is dropped, as the reader always did
            }
            escapedUpTo = current.size();
        } else if (c == '"') {
            quoted = !quoted;
            wasQuoted = true;
            // Blanks between the closing quote and the next comma are dropped here, since endItem
            // leaves quoted items untrimmed.
            if (!quoted)
                skipBlanks();
        } else if (c == ',' && !quoted) {
            list = true;
            endItem();
            skipBlanks();
        } else {
            run += c;
        }
    }
    // The last item has no comma after it, so it is closed here. This also gives one empty item
    // for an empty value, and a second, empty item for "a,".
    endItem();
    const auto typed = [](const QString &item) -> QVariant {
        if (!item.startsWith(u'@'))
            return item;
        if (item.startsWith(QLatin1String("@@")))
            return item.mid(1);
        if (item.endsWith(u')')) {
            // The prefix has 11 characters and the closing parenthesis 1, hence 11 and size - 12;
            // "@ByteArray()" has size 12 and yields empty bytes. The Latin-1 step undoes the one
            // in appendValue.
            if (item.startsWith(QLatin1String("@ByteArray(")))
                return item.mid(11, item.size() - 12).toLatin1();
            if (item.startsWith(QLatin1String("@String(")))
                return item.mid(8, item.size() - 9);
            if (item == QLatin1String("@Invalid()"))
                return QString();
        }
        return item;
    };
    // Only a value without a top-level comma keeps its type. In a list each item is turned into
    // text, typed forms included.
    if (!list)
        return typed(items.value(0));
    QStringList strings;
    for (const QString &item : items)
        strings << typed(item).toString();
    return strings;
}

} // namespace

ProfileStore::ProfileStore()
{
    // Where QSettings keeps the profile of this company and program, as before.
    m_filePath = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Dravkin"),
                           QStringLiteral("Lumaxis"))
                     .fileName();
    reload();
}

ProfileStore::ProfileStore(const QString &filePath)
    : m_filePath(filePath)
{
    reload();
}

ProfileStore::~ProfileStore()
{
    // Changes a failed write left in memory get one more try; the old file stays if it fails.
    if (!m_pending.empty())
        writeFile();
}

ProfileStore &ProfileStore::instance()
{
    // Made on the first call, which the language keeps to one thread, and destroyed at normal
    // program exit, when the destructor retries pending changes.
    static ProfileStore store;
    return store;
}

QString ProfileStore::filePath() const
{
    // Needs no lock, because the path is set in the constructors and not changed afterwards.
    return m_filePath;
}

QString ProfileStore::folded(const QString &path)
{
    return path.toCaseFolded();
}

QString ProfileStore::joinPath(const QString &section, const QString &key)
{
    // Empty pieces are dropped, so "/Reports//Header/" with key "Font" gives
    // "Reports/Header/Font". With an empty key the result is the section's own path, which keys()
    // and removeSection() use.
    QStringList parts = section.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts << key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

QString ProfileStore::spelledPath(const QString &section, const QString &key) const
{
    const QString path = joinPath(section, key);
    const QString foldedPath = folded(path);
    const auto same = m_entries.find(foldedPath);
    if (same != m_entries.end())
        return same->second.path;
    // Each section level keeps the spelling of a value already stored under it.
    QString spelled = path;
    // Works from the outermost level inwards. With "Reports/Header/Font" stored, a new
    // "reports/header/Size" first takes "Reports", then "Reports/Header", and ends as
    // "Reports/Header/Size". lower_bound is enough to find a neighbour, because paths with a
    // common prefix lie together in the sorted map.
    for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString prefix = foldedPath.left(slash + 1);
        const auto under = m_entries.lower_bound(prefix);
        if (under != m_entries.end() && under->first.startsWith(prefix))
            spelled.replace(0, slash, under->second.path.left(slash));
    }
    return spelled;
}

void ProfileStore::reload()
{
    // Taken before the file is read: if another program writes in between, the stamp is already
    // out of date and the next check reads the file again. Taken afterwards, it would hide that
    // change.
    m_stamp = FileStamp::of(m_filePath);
    m_entries.clear();
    QFile file(m_filePath);
    if (m_stamp.exists && file.open(QIODevice::ReadOnly)) {
        for (const auto &[path, value] : parse(file.readAll())) {
            const QString key = folded(path);
            const auto found = m_entries.find(key);
            if (found == m_entries.end())
                m_entries.emplace(key, Entry{path, value});
            else
                found->second.value = value; // the last of a repeated key counts, as QSettings read it
        }
    }
    // Changes not yet saved win over what the file holds, removals included; without this step a
    // reread would lose them.
    for (const auto &[path, entry] : m_pending) {
        if (entry)
            m_entries[path] = *entry;
        else
            m_entries.erase(path);
    }
}

std::vector<std::pair<QString, QVariant>> ProfileStore::parse(const QByteArray &bytes)
{
    std::vector<std::pair<QString, QVariant>> values;
    QString section;
    for (QByteArray line : bytes.split('\n')) {
        // Also takes off the carriage return of files with CRLF line ends. Blanks that belong to a
        // value survive, because the writer puts such a value in quotes.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.lastIndexOf(']');
            if (close < 0)
                continue;
            // Trimmed before decoding, so a blank written as %20 remains part of the name. For
            // "[Reports]" close is 8 and the slice is the 7 characters from index 1.
            section = readName(line.sliced(1, close - 1).trimmed());
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear(); // values without a section
            else if (section == QLatin1String("%General"))
                section = QStringLiteral("General");
            continue;
        }
        // The first '=' separates name and value, since appendName escapes one inside a name;
        // later ones belong to the value. A line without '=' or without a name before it is
        // skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = readName(line.first(equals).trimmed());
        if (key.isEmpty())
            continue;
        values.emplace_back(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                            readValue(line.sliced(equals + 1)));
    }
    return values;
}

void ProfileStore::reloadIfChanged()
{
    if (FileStamp::of(m_filePath) != m_stamp)
        reload();
}

// Writes the whole map, not just the pending changes. On failure m_pending and m_stamp stay as
// they were, so the changes are tried again later.
bool ProfileStore::writeFile()
{
    std::vector<std::pair<QString, QVariant>> values;
    values.reserve(m_entries.size());
    for (const auto &[path, entry] : m_entries)
        values.emplace_back(entry.path, entry.value);
    const QByteArray bytes = serialize(values);
    QString reason;
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        reason = QStringLiteral("The folder cannot be made.");
    else if (writeFileAtomically(m_filePath, bytes, &reason))
        reason.clear();
    if (!reason.isEmpty()) {
        m_error = reason;
        return false;
    }
    m_error.clear();
    m_pending.clear();
    // The file's new stamp is recorded so that the store's own write is not taken for another
    // program's change.
    m_stamp = FileStamp::of(m_filePath);
    return true;
}

bool ProfileStore::change(const Changes &changes)
{
    // Done before comparing, so that "unchanged" means unchanged against the present file and the
    // save keeps what other writers added.
    reloadIfChanged();
    const bool earlierFailed = !m_pending.empty();
    bool changed = false;
    for (const auto &[path, entry] : changes) {
        // A value stored already as it is (settings save all their values, mostly unchanged) needs
        // no write.
        const auto stored = m_entries.find(path);
        // Spelling and type count as well as content: bytes replacing a text of the same
        // characters are a change, since the file form differs. Removing a value that is not there
        // is no change.
        const bool same = entry ? stored != m_entries.end() && stored->second.path == entry->path
                                      && stored->second.value.typeId() == entry->value.typeId()
                                      && stored->second.value == entry->value
                                : stored == m_entries.end();
        if (same)
            continue;
        changed = true;
        // Keyed by folded path, so a later change to the same value replaces the earlier one. A
        // removal is kept as an empty optional, or a reread would bring the value back.
        m_pending[path] = entry;
        if (entry)
            m_entries[path] = *entry;
        else
            m_entries.erase(path);
    }
    // Even a call that changes nothing goes on to the save when earlier changes are still waiting.
    if (!changed && !earlierFailed)
        return true;
    return m_batches > 0 || writeFile();
}

ProfileStore::Batch::Batch(ProfileStore &store)
    : m_store(&store)
{
    QMutexLocker lock(&m_store->m_mutex);
    ++m_store->m_batches;
}

ProfileStore::Batch::~Batch()
{
    end();
}

bool ProfileStore::Batch::end()
{
    if (!m_store)
        return true;
    ProfileStore &store = *m_store;
    // Cleared before anything else, so the batch is counted down once: an end() followed by the
    // destructor, or a second end(), returns true and does nothing.
    m_store = nullptr;
    QMutexLocker lock(&store.m_mutex);
    // An inner batch leaves the save to the outermost one, and a batch without changes does not
    // touch the file.
    if (--store.m_batches > 0 || store.m_pending.empty())
        return true;
    // Takes in what other programs wrote while the batch was open; the pending changes are put
    // back on top before the save.
    store.reloadIfChanged();
    return store.writeFile();
}

// Like the other readers, looks at memory alone. Another program's change to the file shows after
// the next write, removal or sync, not at once.
int ProfileStore::readInt(const QString &section, const QString &key, int defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(folded(joinPath(section, key)));
    return found != m_entries.end() ? parseProfileInt(found->second.value.toString(), defaultValue) : defaultValue;
}

bool ProfileStore::writeInt(const QString &section, const QString &key, int value)
{
    // The lock is left to writeString: QMutex is not recursive, so locking here as well would
    // deadlock.
    return writeString(section, key, QString::number(value));
}

QString ProfileStore::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(folded(joinPath(section, key)));
    return found != m_entries.end() ? found->second.value.toString() : defaultValue;
}

bool ProfileStore::writeString(const QString &section, const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    const QString path = spelledPath(section, key);
    // The map is keyed by the folded path, while the entry carries the spelling that goes into the
    // file.
    return change({{folded(path), Entry{path, value}}});
}

QByteArray ProfileStore::readBinary(const QString &section, const QString &key,
                                    const QByteArray &defaultValue) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(folded(joinPath(section, key)));
    // A value stored as text comes back as its UTF-8 bytes.
    return found != m_entries.end() ? found->second.value.toByteArray() : defaultValue;
}

bool ProfileStore::writeBinary(const QString &section, const QString &key, const QByteArray &value)
{
    QMutexLocker lock(&m_mutex);
    const QString path = spelledPath(section, key);
    // The byte array goes into the variant as it is, and its type makes appendValue choose the
    // @ByteArray form.
    return change({{folded(path), Entry{path, value}}});
}

bool ProfileStore::contains(const QString &section, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.count(folded(joinPath(section, key))) > 0;
}

QStringList ProfileStore::keys(const QString &section) const
{
    QMutexLocker lock(&m_mutex);
    const QString prefix = folded(joinPath(section, QString())) + QLatin1Char('/');
    QStringList result;
    for (auto it = m_entries.lower_bound(prefix); it != m_entries.end() && it->first.startsWith(prefix); ++it) {
        // A further '/' means the value belongs to a sub-section: for "Reports", the entry
        // "reports/date" is listed and "reports/header/font" is not.
        if (it->first.indexOf(QLatin1Char('/'), prefix.size()) < 0)
            result << it->second.path.mid(prefix.size());
    }
    return result;
}

bool ProfileStore::remove(const QString &section, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    return change({{folded(joinPath(section, key)), std::nullopt}});
}

bool ProfileStore::removeSection(const QString &section)
{
    QMutexLocker lock(&m_mutex);
    const QString prefix = folded(joinPath(section, QString()));
    if (prefix.isEmpty())
        return false; // an empty name would remove the whole profile
    // Must come before the values are collected, or those another program added to the section
    // would be missed.
    reloadIfChanged();
    Changes changes;
    // The slash keeps neighbours apart: removing "Report" must not touch "reports/date".
    const QString under = prefix + QLatin1Char('/');
    for (auto it = m_entries.lower_bound(under); it != m_entries.end() && it->first.startsWith(under); ++it)
        changes.emplace(it->first, std::nullopt);
    if (const auto itself = m_entries.find(prefix); itself != m_entries.end())
        changes.emplace(prefix, std::nullopt); // a value of the section's own name, as QSettings removes it
    return change(changes);
}

bool ProfileStore::sync()
{
    QMutexLocker lock(&m_mutex);
    reloadIfChanged();
    // Saves pending changes even while a batch is open; the batch then finds nothing left to write
    // unless more changes follow.
    return m_pending.empty() || writeFile();
}

QString ProfileStore::errorString() const
{
    // m_error is copied under the lock, because a write on another thread may be replacing it.
    QMutexLocker lock(&m_mutex);
    return m_error;
}

QByteArray ProfileStore::serialize(const std::vector<std::pair<QString, QVariant>> &values)
{
    // Sections in the order given, each once, with its keys; values without a section go first,
    // under [General], where the reader looks for them.
    using Keys = std::vector<std::pair<QString, const QVariant *>>;
    std::vector<std::pair<QString, Keys>> sections;
    QHash<QString, std::size_t> sectionIndex;
    Keys general;
    for (const auto &[path, value] : values) {
        // Only the first level becomes a section header; deeper levels stay in the key.
        // "Reports/Header/Font" goes under [Reports] as Header\Font, which readName turns back
        // into "Header/Font".
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            general.emplace_back(path, &value);
            continue;
        }
        const QString section = path.left(slash);
        auto at = sectionIndex.find(section);
        if (at == sectionIndex.end()) {
            // Stores a position, not a pointer, because the vector may move its elements as
            // sections are added.
            at = sectionIndex.insert(section, sections.size());
            sections.emplace_back(section, Keys{});
        }
        sections[*at].second.emplace_back(path.mid(slash + 1), &value);
    }

    QByteArray out;
    const auto appendSection = [&out](const QByteArray &header, const auto &keys) {
        if (!out.isEmpty())
            out += '\n';
        out += header;
        out += '\n';
        for (const auto &[key, value] : keys) {
            appendName(out, key);
            out += '=';
            appendValue(out, *value);
            out += '\n';
        }
    };
    if (!general.empty())
        appendSection(QByteArrayLiteral("[General]"), general);
    for (const auto &[section, keys] : sections) {
        QByteArray header("[");
        // A section of that name would read as the values without one.
        if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            header += "%General";
        else
            appendName(header, section);
        header += ']';
        appendSection(header, keys);
    }
    return out;
}

} // namespace platform

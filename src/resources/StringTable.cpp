/*
 * Turns the tab-separated string table into a hash from numeric id to text, and answers lookups
 * and printf-style formatting from it. A line passes through the split at the TAB, the id check,
 * unescaping, UTF-8 decoding and the duplicate check; the first of these to fail reports the line
 * and drops it, and parsing goes on with the next. The compiled-in text is parsed on the first
 * call of builtIn(), and the free functions at the end read that one shared table.
 */
#include "resources/StringTable.h"

#include <QStringDecoder>
#include <QtDebug>

namespace platform {
namespace {

// Replaces the escapes of one line's text; returns false for an unknown or unfinished escape.
bool unescape(QByteArrayView raw, QByteArray *out, QString *error)
{
    // An escape shrinks two bytes to one, so the raw size is an upper bound for the result.
    out->reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out->append(c);
            continue;
        }
        if (i + 1 == raw.size()) {
            *error = QStringLiteral("a backslash ends the line");
            return false;
        }
        // The index moves onto the character after the backslash, which is thereby used up: two
        // backslashes followed by n give one backslash and a plain n, not a line break.
        switch (raw[++i]) {
        case 'n': out->append('\n'); break;
        case 't': out->append('\t'); break;
        case '\\': out->append('\\'); break;
        default:
            *error = QStringLiteral("unknown escape \\%1").arg(QLatin1Char(raw[i]));
            return false;
        }
    }
    return true;
}

bool isDigits(QByteArrayView text)
{
    // A line that starts with a TAB has an empty id and is rejected here.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

StringTable StringTable::parse(QByteArrayView utf8, QStringList *problems)
{
    StringTable table;
    const auto report = [problems](int lineNumber, const QString &what) {
        if (problems)
            problems->append(QStringLiteral("line %1: %2").arg(lineNumber).arg(what));
    };

    int lineNumber = 0;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        QByteArrayView line = utf8.sliced(start, end - start);
        // A last line without a line break ends at the size of the text, so start then lies beyond
        // it and the loop stops.
        start = end + 1;
        ++lineNumber;

        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;

        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) {
            report(lineNumber, QStringLiteral("no TAB between id and text"));
            continue;
        }
        const QByteArrayView idText = line.first(tab);
        bool ok = isDigits(idText);
        // The digits alone do not make a valid id: toInt clears ok for a number too large for an
        // int, such as 99999999999.
        const int id = ok ? QByteArray(idText.data(), idText.size()).toInt(&ok) : 0;
        if (!ok) {
            report(lineNumber, QStringLiteral("the id \"%1\" is not a number")
                                   .arg(QString::fromUtf8(idText)));
            continue;
        }

        QByteArray bytes;
        QString error;
        if (!unescape(line.sliced(tab + 1), &bytes, &error)) {
            report(lineNumber, error);
            continue;
        }
        // Decoding follows unescaping because unescape works on bytes; a backslash byte is never
        // part of a multi-byte UTF-8 character.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            report(lineNumber, QStringLiteral("the text is not valid UTF-8"));
            continue;
        }
        if (table.m_texts.contains(id)) {
            report(lineNumber, QStringLiteral("the id %1 is already in the table").arg(id));
            continue;
        }
        table.m_texts.insert(id, text);
    }
    return table;
}

const StringTable &StringTable::builtIn()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const StringTable table = [] {
        QStringList problems;
        StringTable parsed = parse(detail::builtInStringTableText(), &problems);
        for (const QString &problem : std::as_const(problems))
            qWarning().noquote() << "strings.txt," << problem;
        return parsed;
    }();
    return table;
}

bool StringTable::contains(int id) const
{
    return m_texts.contains(id);
}

QString StringTable::text(int id) const
{
    return m_texts.value(id);
}

QString StringTable::format(int id, ...) const
{
    va_list args;
    va_start(args, id);
    QString result = vformat(id, args);
    va_end(args);
    return result;
}

QString StringTable::vformat(int id, va_list args) const
{
    // The UTF-8 copy must be a named local, as vasprintf reads through its pointer. An unknown id
    // gives an empty pattern and so an empty result.
    const QByteArray pattern = text(id).toUtf8();
    return QString::vasprintf(pattern.constData(), args);
}

QString loadString(int id)
{
    return StringTable::builtIn().text(id);
}

bool hasString(int id)
{
    return StringTable::builtIn().contains(id);
}

QString formatString(int id, ...)
{
    va_list args;
    va_start(args, id);
    // Variable arguments cannot be passed on to format(), so they go to vformat as a va_list.
    QString result = StringTable::builtIn().vformat(id, args);
    va_end(args);
    return result;
}

} // namespace platform

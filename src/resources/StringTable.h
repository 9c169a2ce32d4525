#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdarg>

namespace platform {

// Texts by numeric id, in the format of src/resources/strings.txt: "<id><TAB><text>" a line, with
// \n, \t and \\ escapes in the text and # comment lines. The program's own table is builtIn().
class StringTable
{
public:
    // Reads a table from UTF-8 text. A malformed line or a repeated id is left out (the first of a
    // repeated id stays) and described in problems with its line number.
    static StringTable parse(QByteArrayView utf8, QStringList *problems = nullptr);

    // The table compiled into the program; problems in it are logged once as warnings.
    static const StringTable &builtIn();

    bool contains(int id) const;
    // The text of id, or an empty text for an unknown id.
    QString text(int id) const;
    // The text of id used as a printf format; a %s argument is UTF-8 (qUtf8Printable).
    QString format(int id, ...) const;
    QString vformat(int id, va_list args) const;
    int size() const { return int(m_texts.size()); }

private:
    QHash<int, QString> m_texts;
};

// The program's strings, from StringTable::builtIn().
QString loadString(int id);
bool hasString(int id);
QString formatString(int id, ...);

namespace detail {
// The text of strings.txt as compiled in (generated at configure time).
QByteArrayView builtInStringTableText();
} // namespace detail

} // namespace platform

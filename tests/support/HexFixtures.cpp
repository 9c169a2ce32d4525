/*
 * Turns annotated hex text into bytes in one scan from left to right, each pass of the outer loop
 * consuming one blank, comment, quoted text or hex token. hexFixture() feeds it a whole file found
 * through fixture().
 */
#include "HexFixtures.h"

#include "TestEnvironment.h"

#include <QFile>

#include <stdexcept>

namespace testenv {

QByteArray parseHex(const QString &text)
{
    QByteArray bytes;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c.isSpace()) {
            ++pos;
        } else if (c == QLatin1Char('#')) {
            while (pos < text.size() && text.at(pos) != QLatin1Char('\n'))
                ++pos;
        } else if (c == QLatin1Char('"')) {
            // There are no escapes: the text runs to the next quote, even across lines, and a #
            // inside it is data.
            const qsizetype end = text.indexOf(QLatin1Char('"'), pos + 1);
            if (end < 0)
                throw std::runtime_error("unterminated quote in hex");
            bytes += text.mid(pos + 1, end - pos - 1).toLatin1();
            pos = end + 1;
        } else {
            qsizetype end = pos;
            // A # or a quote ends a token as a blank does, so 00"AB" needs no space between its
            // parts.
            while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QLatin1Char('#')
                   && text.at(end) != QLatin1Char('"'))
                ++end;
            QString token = text.mid(pos, end - pos);
            pos = end;
            int repeat = 1;
            const qsizetype brace = token.indexOf(QLatin1Char('{'));
            if (brace >= 0) {
                bool ok = false;
                // For 00{16} the brace is at 2, mid(3) gives "16}" and chopping the last character
                // leaves 16. The chop takes off whatever stands last, hence the separate check for
                // the closing brace.
                repeat = token.mid(brace + 1).chopped(1).toInt(&ok);
                if (!ok || repeat < 0 || !token.endsWith(QLatin1Char('}')))
                    throw std::runtime_error("bad repeat in hex: " + token.toStdString());
                token.truncate(brace);
            }
            const QByteArray chunk = QByteArray::fromHex(token.toLatin1());
            if (token.size() % 2 != 0 || chunk.size() * 2 != token.size())
                throw std::runtime_error("bad hex token: " + token.toStdString());
            bytes += chunk.repeated(repeat);
        }
    }
    return bytes;
}

QByteArray hexFixture(const QString &relativePath)
{
    QFile file(fixture(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + file.fileName().toStdString());
    return parseHex(QString::fromUtf8(file.readAll()));
}

} // namespace testenv

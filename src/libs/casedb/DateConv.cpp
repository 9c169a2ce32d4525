/*
 * Turns typed or stored text into a date and time by trying a list of formats until one fits. The
 * whole text is first read as a date alone; only when that fails is it split into a date and a
 * time part. The stored value changes only on success, so a return of 0 leaves the earlier one in
 * place.
 */
#include "libs/casedb/DateConv.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The locale's format made lenient: single-letter day and month (which also read leading zeros).
QString lenient(QString format)
{
    // The lookarounds spare longer runs, so weekday and month names (ddd, MMMM) survive while
    // dd.MM.yyyy becomes d.M.yyyy.
    format.replace(QRegularExpression(QStringLiteral("(?<!d)d{2}(?!d)")), QStringLiteral("d"));
    format.replace(QRegularExpression(QStringLiteral("(?<!M)M{2}(?!M)")), QStringLiteral("M"));
    return format;
}

// Date formats to try, most specific first, each with whether its year has two digits.
QList<std::pair<QString, bool>> dateFormats(const QLocale &locale)
{
    QList<std::pair<QString, bool>> formats;
    formats.append({QStringLiteral("yyyy-M-d"), false});
    const QString shortFormat = lenient(locale.dateFormat(QLocale::ShortFormat));
    QString fourDigits = shortFormat;
    // Without this check, yyyy would itself be doubled to eight letters.
    if (!fourDigits.contains(QLatin1String("yyyy")))
        fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    formats.append({fourDigits, false});
    if (!shortFormat.contains(QLatin1String("yyyy")))
        formats.append({shortFormat, true});
    return formats;
}

QStringList timeFormats(const QLocale &locale)
{
    return {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"), locale.timeFormat(QLocale::ShortFormat),
            locale.timeFormat(QLocale::LongFormat)};
}

QDate readDate(const QString &text, const QLocale &locale)
{
    for (const auto &[format, twoDigitYear] : dateFormats(locale)) {
        QDate date = locale.toDate(text, format);
        if (!date.isValid())
            continue;
        // Qt places two-digit years in the 1900s, so this makes the range 1930 to 2029: 29 becomes
        // 2029, 30 stays 1930.
        if (twoDigitYear && date.year() < 1930)
            date = date.addYears(100);
        return date;
    }
    return {};
}

QTime readTime(const QString &text, const QLocale &locale)
{
    for (const QString &format : timeFormats(locale)) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

} // namespace

int CDateConv::ParseDateTime(const QString &text, unsigned flags, unsigned localeNumber)
{
    const QLocale locale = localeNumber == UserDefaultLocale ? QLocale() : QLocale::c();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;

    QDate date = readDate(trimmed, locale);
    QTime time(0, 0);
    if (!date.isValid()) {
        // A time after the date: split at the first blank or "T" that leaves a readable date.
        static const QRegularExpression separator(QStringLiteral("[ T]"));
        // Later separators are tried too, because a date format may itself contain blanks. The
        // loop ends at -1, or at once when the text starts with T, which leaves no date part.
        for (qsizetype at = trimmed.indexOf(separator); at > 0; at = trimmed.indexOf(separator, at + 1)) {
            const QDate head = readDate(trimmed.left(at), locale);
            const QTime tail = readTime(trimmed.mid(at + 1).trimmed(), locale);
            if (head.isValid() && tail.isValid()) {
                date = head;
                time = tail;
                break;
            }
        }
    }
    if (!date.isValid())
        return 0;
    // The time is dropped only here, so an unreadable time part still fails the call.
    if (flags & DateValueOnly)
        time = QTime(0, 0);
    m_dateTime = QDateTime(date, time);
    return 1;
}

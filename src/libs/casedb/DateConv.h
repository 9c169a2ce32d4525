#pragma once

#include <QDateTime>
#include <QString>

// Reads the date (and time) an operator typed: "yyyy-MM-dd" always, and the short date of the
// locale, with a two- or four-digit year and with or without leading zeros; a time may follow
// ("HH:mm", "HH:mm:ss" or the locale's short time). Two-digit years 00..29 are 2000..2029, 30..99
// are 1930..1999. The result stays in the object.
class CDateConv
{
public:
    // Flag: keep the date only; a time in the text is read but dropped.
    static constexpr unsigned DateValueOnly = 2;
    // Locale numbers: the user's default locale (QLocale()); any other number reads the C locale.
    static constexpr unsigned UserDefaultLocale = 1024;

    // Non-zero when the text was read; the date is then available below.
    int ParseDateTime(const QString &text, unsigned flags = 0, unsigned locale = UserDefaultLocale);

    // Local date and time of the last successful parse; invalid before one.
    const QDateTime &GetDateTime() const { return m_dateTime; }
    QDate GetDate() const { return m_dateTime.date(); }
    int GetYear() const { return m_dateTime.date().year(); }
    int GetMonth() const { return m_dateTime.date().month(); }
    int GetDay() const { return m_dateTime.date().day(); }

private:
    QDateTime m_dateTime;
};

/*
 * Reads and writes settings as text in two stores, the profile and the config file, and converts
 * between text and numbers. Integer reads pass through one range check that falls back to the
 * default; integer writes become decimal text and go through the string writers, which skip a
 * value already stored. Reals are read and written in the C locale's form.
 */
#include "libs/util/SettingsValues.h"

#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include <QByteArray>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace settingsvalues {
namespace {

// A value out of range is replaced, not clamped: with range 1 to 10 and default 5, "12" gives 5.
// The default itself is not checked against the range.
int checked(const QString &text, int defaultValue, int min, int max)
{
    int value = 0;
    if (!parseWholeNumber(text, &value) || value < min || value > max)
        return defaultValue;
    return value;
}

// strtod in the C locale, whatever LC_NUMERIC the program runs with.
double readCReal(const QByteArray &text, const char **end)
{
    // Created on the first call and kept for the life of the program, so later calls reuse it.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char *stop = nullptr;
    const double value = strtod_l(text.constData(), &stop, cLocale);
    *end = stop;
    return value;
}

} // namespace

// Writes to value only on success; on failure the caller's variable keeps what it held.
bool parseWholeNumber(const QString &text, int *value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    qsizetype i = 0;
    const bool negative = trimmed[0] == QLatin1Char('-');
    if (negative || trimmed[0] == QLatin1Char('+'))
        ++i;
    if (i == trimmed.size())
        return false;
    qint64 magnitude = 0;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // Only ASCII digits may follow the sign, so "12px", "1.5" and "0x10" all fail.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // One more than the largest int passes here so that "-2147483648" can be read; without the
        // minus sign it is refused below. Testing after each digit also keeps a long text from
        // overflowing the 64-bit magnitude.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        return false;
    *value = int(result);
    return true;
}

int profileInt(const QString &section, const QString &key, int defaultValue, int min, int max)
{
    return checked(platform::ProfileStore::instance().readString(section, key), defaultValue, min, max);
}

QString profileString(const QString &section, const QString &key, const QString &defaultValue)
{
    return platform::ProfileStore::instance().readString(section, key, defaultValue);
}

bool writeProfileInt(const QString &section, const QString &key, int value)
{
    return writeProfileString(section, key, QString::number(value));
}

bool writeProfileString(const QString &section, const QString &key, const QString &value)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // Every write replaces the whole file on disk; a value that is already stored needs none.
    if (profile.contains(section, key) && profile.readString(section, key) == value)
        return true;
    return profile.writeString(section, key, value);
}

int configInt(const QString &section, const QString &key, int defaultValue, int min, int max)
{
    return checked(GetStringFromConfigFile(section, key, QString()), defaultValue, min, max);
}

QString configString(const QString &section, const QString &key, const QString &defaultValue)
{
    return GetStringFromConfigFile(section, key, defaultValue);
}

bool writeConfigInt(const QString &section, const QString &key, int value)
{
    return writeConfigString(section, key, QString::number(value));
}

bool writeConfigString(const QString &section, const QString &key, const QString &value)
{
    // Every write replaces the whole file on disk; a value that is already stored needs none.
    const QString stored = GetStringFromConfigFile(section, key, QString());
    // Qt treats a null and an empty string as equal, so without the null test an empty value would
    // count as already stored when null came back.
    if (!stored.isNull() && stored == value)
        return true;
    return WriteStringToConfigFile(section, key, value);
}

double parseReal(const QString &text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char *end = nullptr;
    const double value = readCReal(bytes, &end);
    // "0,5" stops at the comma: an older installation wrote the user's decimal comma.
    if (end && *end == ',' && !bytes.contains('.')) {
        // "0,500000" first reads as 0 and is read again as 0.5. A text that also has a point, such
        // as "1,234.5", does not come here and gives 1.
        QByteArray dotted = bytes;
        dotted.replace(',', '.');
        const double commaValue = readCReal(dotted, &end);
        return std::isfinite(commaValue) ? commaValue : 0.0;
    }
    // "inf" and "nan" are no numbers the program can use.
    return std::isfinite(value) ? value : 0.0;
}

QString formatReal(double value)
{
    // Six decimals are kept, so 0.0000004 is written as "0.000000".
    return QString::number(value, 'f', 6); // "%lf", always with a decimal point
}

} // namespace settingsvalues

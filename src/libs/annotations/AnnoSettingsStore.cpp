/*
 * Gives the annotation kinds single-value access to the shared platform::ProfileStore. Writes pass
 * straight through; reads are checked, so a damaged profile entry falls back to the caller's
 * default.
 */
#include "libs/annotations/AnnoSettingsStore.h"

#include "platform/ProfileStore.h"

namespace annosettings {

int readInt(const QString &section, const QString &key, int defaultValue, int low, int high)
{
    const int value = platform::ProfileStore::instance().readInt(section, key, defaultValue);
    // Replaced, not clamped: with limits 6 to 200 and a default of 24, a stored 500 reads as 24.
    return value < low || value > high ? defaultValue : value;
}

void writeInt(const QString &section, const QString &key, int value)
{
    platform::ProfileStore::instance().writeInt(section, key, value);
}

QString readString(const QString &section, const QString &key, const QString &defaultValue, int maxLength)
{
    const QString value = platform::ProfileStore::instance().readString(section, key, defaultValue);
    return value.size() > maxLength ? defaultValue : value;
}

void writeString(const QString &section, const QString &key, const QString &value)
{
    platform::ProfileStore::instance().writeString(section, key, value);
}

} // namespace annosettings

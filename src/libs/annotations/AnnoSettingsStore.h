#pragma once

#include <QString>

// The profile values the annotation kinds keep their defaults in; unusable values read as the
// default.
namespace annosettings {

int readInt(const QString &section, const QString &key, int defaultValue, int low, int high);
void writeInt(const QString &section, const QString &key, int value);
QString readString(const QString &section, const QString &key, const QString &defaultValue, int maxLength);
void writeString(const QString &section, const QString &key, const QString &value);

} // namespace annosettings

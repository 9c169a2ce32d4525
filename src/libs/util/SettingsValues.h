#pragma once

#include <QString>

#include <climits>

// Reading and writing the values of the settings objects. A value that is missing, damaged (not a
// whole number where one is expected) or outside the range the program can use gives the default,
// so a hand-edited or half-written store never reaches the program as a wrong number.
namespace settingsvalues {

// Profile (per user) values.
int profileInt(const QString &section, const QString &key, int defaultValue, int min = INT_MIN,
               int max = INT_MAX);
QString profileString(const QString &section, const QString &key, const QString &defaultValue);
// False when the profile could not be written (ProfileStore::errorString says why).
bool writeProfileInt(const QString &section, const QString &key, int value);
bool writeProfileString(const QString &section, const QString &key, const QString &value);

// Config.ini (machine-wide) values.
int configInt(const QString &section, const QString &key, int defaultValue, int min = INT_MIN,
              int max = INT_MAX);
QString configString(const QString &section, const QString &key, const QString &defaultValue);
// False when Config.ini could not be written; the file is then as it was.
bool writeConfigInt(const QString &section, const QString &key, int value);
bool writeConfigString(const QString &section, const QString &key, const QString &value);

// A whole number in text (blanks around it allowed); false for anything else or a value beyond int.
bool parseWholeNumber(const QString &text, int *value);

// A real as the C library reads it: the leading number of the text, 0 when there is none. A value
// written with a decimal comma by an older installation ("0,500000") reads as 0.5.
double parseReal(const QString &text);
// A real as "%lf" writes it in the C locale ("500.000000"), whatever the user's locale.
QString formatReal(double value);

} // namespace settingsvalues

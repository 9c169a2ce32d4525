#pragma once

#include <QString>

// The machine-wide configuration file "Config.ini" and the folders around it. The file keeps the
// Windows profile-file rules (see platform::IniFile): names compared without case, raw values, a
// missing file or key gives the default. Every call reads the file afresh; every write is atomic.

// The program's common application-data folder: $LUMAXIS_DATA_DIR when set, else
// ~/.local/share/Lumaxis. Without a trailing separator.
QString GetCommonAppDataFolder();

// <common application-data folder>/Config/Config.ini
QString GetConfigFilePath();

int GetIntFromConfigFile(const QString &section, const QString &key, int defaultValue);
QString GetStringFromConfigFile(const QString &section, const QString &key, const QString &defaultValue);

// False when the file cannot be written (the file is then unchanged) or the value is refused
// (a line break in any text, '=' in a key: it would corrupt other entries).
bool WriteIntToConfigFile(const QString &section, const QString &key, int value);
bool WriteStringToConfigFile(const QString &section, const QString &key, const QString &value);

// True when the file at path can be replaced by an atomic write: an existing file must open for
// writing and its folder must take a new file; a missing file counts as writable when the nearest
// existing folder above it takes a new file (the missing folders are made on the first write).
// The test writes nothing to the file and leaves nothing behind.
bool IsFileWritable(const QString &path);

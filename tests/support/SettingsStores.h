#pragma once

#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Helpers for tests of the settings: empty stores before each test, and raw access to what a store
// holds, as another program (or an older installation) would see it.
namespace settingsstores {

inline const QString kMissing = QStringLiteral("<missing>");

// Empties Config.ini (and anything beside it) and every profile section the settings use.
inline void clear()
{
    QDir(QFileInfo(GetConfigFilePath()).absolutePath()).removeRecursively();
    const QStringList sections = {
        QStringLiteral("HardnessMeasurementSettings"), QStringLiteral("BarCodeSettings"),
        QStringLiteral("HotKey"), QStringLiteral("Units"), QStringLiteral("MeasurementSettings"),
        QStringLiteral("GrainSizeSettings"), QStringLiteral("BitplaneNames"),
        QStringLiteral("EditBitplaneToolsSettings"), QStringLiteral("PointCount"),
        QStringLiteral("MeasurementColorAndStyleSettings"), QStringLiteral("Recent Media Files"),
        QStringLiteral("Recent Routine Files"), QStringLiteral("Recent Test Files"), QStringLiteral("BitplaneMeasure"),
    };
    for (const QString &section : sections)
        platform::ProfileStore::instance().removeSection(section);
}

inline QString profileText(const QString &section, const QString &key)
{
    return platform::ProfileStore::instance().readString(section, key, kMissing);
}

inline QString configText(const QString &section, const QString &key)
{
    return GetStringFromConfigFile(section, key, kMissing);
}

inline QByteArray configBytes()
{
    QFile file(GetConfigFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace settingsstores

#include "libs/util/ConfigFile.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>

namespace {

// Read-change-write of the file must not interleave between threads, or one write would undo another.
QMutex &configMutex()
{
    static QMutex mutex;
    return mutex;
}

bool folderTakesNewFile(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".writable-XXXXXX")));
    return probe.open(); // removed again when probe goes
}

} // namespace

QString GetCommonAppDataFolder()
{
    if (!qEnvironmentVariableIsEmpty("LUMAXIS_DATA_DIR"))
        return QDir::cleanPath(qEnvironmentVariable("LUMAXIS_DATA_DIR"));
    return QDir::homePath() + QStringLiteral("/.local/share/Lumaxis");
}

QString GetConfigFilePath()
{
    return GetCommonAppDataFolder() + QStringLiteral("/Config/Config.ini");
}

int GetIntFromConfigFile(const QString &section, const QString &key, int defaultValue)
{
    QMutexLocker lock(&configMutex());
    return platform::IniFile::readInt(GetConfigFilePath(), section, key, defaultValue);
}

QString GetStringFromConfigFile(const QString &section, const QString &key, const QString &defaultValue)
{
    QMutexLocker lock(&configMutex());
    return platform::IniFile::readString(GetConfigFilePath(), section, key, defaultValue);
}

bool WriteIntToConfigFile(const QString &section, const QString &key, int value)
{
    QMutexLocker lock(&configMutex());
    return platform::IniFile::writeInt(GetConfigFilePath(), section, key, value);
}

bool WriteStringToConfigFile(const QString &section, const QString &key, const QString &value)
{
    QMutexLocker lock(&configMutex());
    return platform::IniFile::writeString(GetConfigFilePath(), section, key, value);
}

bool IsFileWritable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return false;
        QFile file(path);
        // Append mode changes neither the contents nor the modification time. A file this user may
        // write is saved even where its folder takes no new file (in place, see AtomicFile).
        return file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    QString folder = info.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return false;
        folder = parent;
    }
    return QFileInfo(folder).isDir() && folderTakesNewFile(folder);
}

/*
 * Converts between the path a step stores and the full path of its file, and runs the file dialog
 * that picks one. RoutineFolder gives the base that the other conversions join or cut off. The
 * conversions work on the text alone; ChooseStepFile also looks at the disk and the profile.
 */
#include "routine/commands/RoutinePaths.h"

#include "platform/ProfileStore.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace routinepaths {

namespace {

const QString kLastUsedFiles = QStringLiteral("LastUsedFiles");

QString nativeSeparators(QString path)
{
    // Outside Windows, Qt takes a backslash as part of a file name, so QFileInfo would not split
    // such a path.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace

QString RoutineFolder(const QString &routinePath)
{
    if (routinePath.isEmpty())
        return {};
    const QString folder = QFileInfo(nativeSeparators(routinePath)).path();
    // A file directly under the root already gives "/", which must not become "//".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsRelative(const QString &path)
{
    return !nativeSeparators(path).startsWith(QLatin1Char('/'));
}

QString GetAbsolutePath(const QString &routinePath, const QString &text)
{
    const QString path = nativeSeparators(text);
    // Without a routine file the folder is empty, and a relative path stays relative.
    return IsRelative(path) ? RoutineFolder(routinePath) + path : path;
}

QString PathToStore(const QString &routinePath, const QString &chosen)
{
    const QString folder = RoutineFolder(routinePath);
    // The folder's final "/" keeps neighbours apart: for "/data/run/", "/data/run/a.tif" is stored
    // as "a.tif", but "/data/run2/a.tif" stays whole.
    if (!folder.isEmpty() && chosen.startsWith(folder, Qt::CaseSensitive))
        return chosen.mid(folder.size());
    return chosen;
}

QString GetInitialFileLocation(const QString &routinePath, const QString &stored, const QString &routinesFolder)
{
    const QString folder = RoutineFolder(routinePath);
    if (folder.isEmpty())
        return routinesFolder;
    return stored.isEmpty() ? folder : GetAbsolutePath(routinePath, stored);
}

QString ChooseStepFile(bool save, const QString &key, const QString &location, const QString &storedPath,
                       const QString &filter, const QString &defaultExtension)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    QString start = location;
    if (start.isEmpty()) {
        const QString last = profile.readString(kLastUsedFiles, key);
        start = last.isEmpty() ? QString() : QFileInfo(last).path();
    }
    const QString storedName = QFileInfo(nativeSeparators(storedPath)).fileName();
    QString chosen;
    if (save) {
        // A folder gets the stored name appended; a start that already names a file is proposed as
        // it is.
        const QString suggested = start.isEmpty() || QFileInfo(start).isDir() || start.endsWith(QLatin1Char('/'))
                                      ? QDir(start).filePath(storedName)
                                      : start;
        chosen = platform::Prompts::current().saveFile(QStringLiteral("Save As"), suggested, filter);
        // With "tif", "scan" becomes "scan.tif", while "scan.v2" already has a suffix and stays.
        if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += QLatin1Char('.') + defaultExtension;
    } else {
        chosen = platform::Prompts::current().openFile(QStringLiteral("Open"), start, filter);
    }
    if (!chosen.isEmpty())
        profile.writeString(kLastUsedFiles, key, chosen);
    return chosen;
}

} // namespace routinepaths

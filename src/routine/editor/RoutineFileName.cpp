#include "routine/editor/RoutineFileName.h"

#include <QFileInfo>

bool IsRoutineFileName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const char *routineSuffix : {"script", "rtn", "rou"}) {
        if (suffix.compare(QLatin1String(routineSuffix), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsForeignRoutineFileName(const QString &path)
{
    return path.size() >= 5 && path.endsWith(QLatin1String(".rtn"), Qt::CaseInsensitive);
}

QString ImportedRoutineFileName(const QString &path)
{
    // Only the file name's extension goes: a dot in a folder name is part of the folder.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot >= nameStart ? dot : path.size();
    return path.left(end) + QLatin1String(".script");
}

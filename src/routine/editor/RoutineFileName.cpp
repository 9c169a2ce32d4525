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

#pragma once

#include <QString>

// Whether the path names a routine file: the extension ".script", ".rtn" (an older routine format
// that is imported) or ".rou", compared without case.
bool IsRoutineFileName(const QString &path);

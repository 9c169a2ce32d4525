#pragma once

#include <QString>

// Whether the path names a routine file: the extension ".script", ".rtn" (an older routine format
// that is imported) or ".rou", compared without case.
bool IsRoutineFileName(const QString &path);

// Whether the path is a routine of the foreign format, imported rather than loaded: its last four
// characters are ".rtn" in any case, after at least one more.
bool IsForeignRoutineFileName(const QString &path);

// The routine file name an imported foreign routine takes: the path with the extension of its file
// name (from the last ".", when the name has one) replaced by ".script", in the same folder.
QString ImportedRoutineFileName(const QString &path);

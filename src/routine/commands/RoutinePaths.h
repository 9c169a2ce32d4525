#pragma once

#include <QString>

// File paths that steps keep relative to the routine file that holds them, so a routine moved with
// its files keeps working. A path is relative unless it starts with "/" once backslashes (routines
// made on Windows) are read as separators.
namespace routinepaths {

// The folder of the routine file, ending with "/"; empty when the routine has no file yet.
QString RoutineFolder(const QString &routinePath);

bool IsRelative(const QString &path);

// A relative text appended to the routine's folder; any other text unchanged.
QString GetAbsolutePath(const QString &routinePath, const QString &text);

// What a step stores for a file chosen in its dialog: the part after the routine's folder when the
// file lies inside it (compared with case), else the full path.
QString PathToStore(const QString &routinePath, const QString &chosen);

// Where a step's file dialog starts: the stored file, resolved, when the routine has a folder; the
// routines folder otherwise.
QString GetInitialFileLocation(const QString &routinePath, const QString &stored, const QString &routinesFolder);

// The file dialog of a step's path: open or save, starting at location (or, when that is empty, where
// the dialog was last used for key), with the stored name proposed; the chosen path is remembered for
// key in the profile section "LastUsedFiles". A save without an extension gets defaultExtension.
// Empty when the operator cancelled.
QString ChooseStepFile(bool save, const QString &key, const QString &location, const QString &storedPath,
                       const QString &filter, const QString &defaultExtension);

} // namespace routinepaths

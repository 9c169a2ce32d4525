#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class CMainFrame;

// The work the operator has not saved when the program must end without asking (a termination
// signal from a service manager or a logout): the results in worksheet windows, the changes typed
// into case windows and a changed routine. It goes to a recovery file in the data folder
// ("Recovery/Not saved <date> <time>.txt", a changed routine beside it as a routine file of the
// same name), never into the case database or over the operator's own files; the log names the file
// and the next start tells the operator of it.
namespace recovery {

// The folder of the recovery files, in the program's data folder.
QString Folder();

// Writes what is not saved in the frame's windows (atomically) and records the file for the next
// start; the file's path, empty when nothing was unsaved or it could not be written (both logged).
// What was written is no longer counted as unsaved: the worksheets are marked saved and the case
// windows close without asking.
QString WriteUnsavedWork(CMainFrame &frame, const QDateTime &when = QDateTime::currentDateTime());

// The recovery files written that the operator has not been told of yet, and forgetting them once
// told.
QStringList PendingFiles();
void ForgetPendingFiles();

} // namespace recovery

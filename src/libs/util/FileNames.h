#pragma once

#include <QString>

// File and folder names chosen by the operator or by the program, and the file operations that must
// never replace what is already on the disk. Errors are error numbers (errno); 0 is success.

// True when name is a single entry name: not empty, not "." or "..", and without a path separator
// ('/' or '\\') or a NUL. A rename or a new file with such a name stays in its folder.
bool IsSingleEntryName(const QString &name);

// Moves `from` to `to`, failing with EEXIST instead of replacing an entry that exists at `to`
// (rename(2) would replace an empty folder or a file silently).
int RenameWithoutReplacing(const QString &from, const QString &to);

// Creates the empty file `path`, failing with EEXIST when anything exists there already. The file
// reserves the name: a writer may then replace it without the risk of replacing someone else's file.
int CreateNewEmptyFile(const QString &path);

// The next free name for an image in folder: "Image0001.jpg", "Image0002.jpg", ... one above the
// highest number of the entries of that form in the folder (files or not, compared without case),
// so that images dropped one after another sort in the order they came. Empty when the folder
// cannot be read.
QString GetNextImageFileName(const QString &folder, const QString &extension = QStringLiteral("jpg"));

#pragma once

#include <QUrl>

#include <functional>

// What opening a file with the desktop's program came to.
enum class ShellOpenResult {
    Opened,
    // No program is associated with the file's type.
    NoProgram,
    // A program is associated, but it could not be started.
    Failed,
};

// Opens a file or folder with the desktop's program for it, as the shell's "open" does.
ShellOpenResult ShellOpenFile(const QUrl &url);
// True when it was opened.
bool ShellOpen(const QUrl &url);

// Tests replace the desktop with a handler; an empty handler restores it. A handler answering false
// stands for a program that could not be started.
void SetShellOpenHandler(std::function<bool(const QUrl &)> handler);
void SetShellOpenResultHandler(std::function<ShellOpenResult(const QUrl &)> handler);

#pragma once

#include <QUrl>

#include <functional>

// Opens a file or folder with the desktop's program for it, as the shell's "open" does. False when
// nothing could open it.
bool ShellOpen(const QUrl &url);

// Tests replace the desktop with a handler; an empty handler restores it.
void SetShellOpenHandler(std::function<bool(const QUrl &)> handler);

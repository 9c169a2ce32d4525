#pragma once

#include <QStringList>

#include <functional>

// The removable media mounted now (memory cards of cameras, USB sticks, discs): the folders they are
// mounted at, sorted by path.
namespace removablemedia {

// A volume counts as removable when the desktop mounted it under /media or /run/media, or when its
// block device says it is removable.
QStringList MountedFolders();

// Replaces what MountedFolders finds (tests); an empty function restores the system's.
using Source = std::function<QStringList()>;
void SetSource(Source source);

} // namespace removablemedia

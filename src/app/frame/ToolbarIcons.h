#pragma once

#include <QColor>
#include <QIcon>
#include <QList>

namespace platform {
class CommandRegistry;
}

// The toolbar and menu icons. The program ships no bitmaps for them: each icon is a pictogram or a
// short lettering on a rounded tile in its set's colour, drawn when it is first shown and kept.
namespace toolbaricons {

// One icon set: its resource id and the commands it gives icons to.
struct IconSet
{
    int resourceId;
    QList<int> commands;
};

// The icon sets in the order they are registered; a command in two sets takes the later one's icon.
const QList<IconSet> &IconSets();

// The icon set that gives the command its icon; 0 for a command without an icon.
int IconSetOf(int command);

// The tile colour of a set; the bitplane icons take the plane's own display colour instead.
QColor SetColour(int resourceId);

// The command's icon, made once and shared; a null icon for a command of no set.
QIcon Icon(int command);

// Gives every command of every set its icon on the registry's actions.
void InstallIcons(platform::CommandRegistry &registry);

} // namespace toolbaricons

#pragma once

#include <QString>

// Library-wide state of the bitplane library: the 16 plane names shown by its dialogs and pickers.

// Restores the default plane names (" 1" .. " 16").
void InitVeldrixDLL();

// Index 0..15 (plane 1..16); another index is ignored.
void VeldrixDLL_SetBitplaneName(int index, const QString &name);

// The plane's name; an empty text for an index outside 0..15.
QString VeldrixDLL_GetBitplaneName(int index);

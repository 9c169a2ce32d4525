#pragma once

#include <QIcon>
#include <QPixmap>

// The step list's and the palette's small images, 16 x 16: a coloured diamond per step category (0..7
// for the categories, 8..11 further diamonds, 12 empty for the end row), and the state images of a row
// (1 blank, 2 current step, 3 breakpoint, 4 current with breakpoint, 5 always interactive, 6 current
// and interactive, 7 breakpoint and interactive, 8 all three, 9 omitted).
namespace stepicons {

constexpr int CategoryImageCount = 13;
constexpr int StateImageCount = 10;

QPixmap CategoryImage(int index);
QPixmap StateImage(int index);

} // namespace stepicons

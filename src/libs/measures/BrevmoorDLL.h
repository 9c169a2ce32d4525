#pragma once

#include <QString>

// Library-wide state of the measurement library.

// The unit results are reported in (-1 the calibration's own unit, 0 µm, 1 mm, 2 m, 3 thou, 4 inch,
// 5 cm) and the number of decimals they are shown with.
void BrevmoorDLL_SetUnit(int unit, int decimals);
int BrevmoorDLL_GetUnit();
int BrevmoorDLL_GetDecimals();

// The names of the 16 bitplanes (index 0..15) that bitplane measurements carry; another index is
// ignored (set) or gives an empty text (get).
void BrevmoorDLL_SetBitplaneName(int index, const QString &name);
QString BrevmoorDLL_GetBitplaneName(int index);

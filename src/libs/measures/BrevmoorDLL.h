#pragma once

#include <QString>

#include <functional>

// Library-wide state of the measurement library.

// The most decimals a result is shown with: the settings offer 0 to this, and the library holds
// any other number to this range.
constexpr int BrevmoorDLL_MaxDecimals = 10;

// The unit results are reported in (-1 the calibration's own unit, 0 µm, 1 mm, 2 m, 3 thou, 4 inch,
// 5 cm) and the number of decimals they are shown with (held to 0..BrevmoorDLL_MaxDecimals).
void BrevmoorDLL_SetUnit(int unit, int decimals);
int BrevmoorDLL_GetUnit();
int BrevmoorDLL_GetDecimals();

// Called whenever BrevmoorDLL_SetUnit changes the unit or the decimals, so that what shows results
// can format them again. The id removes the listener.
int BrevmoorDLL_AddReportChangeListener(std::function<void()> listener);
void BrevmoorDLL_RemoveReportChangeListener(int id);

// The names of the 16 bitplanes (index 0..15) that bitplane measurements carry; another index is
// ignored (set) or gives an empty text (get).
void BrevmoorDLL_SetBitplaneName(int index, const QString &name);
QString BrevmoorDLL_GetBitplaneName(int index);

#include "libs/measures/BrevmoorDLL.h"

#include "libs/util/Units.h"

namespace {

int g_unit = -1;
int g_decimals = 2;

} // namespace

void BrevmoorDLL_SetUnit(int unit, int decimals)
{
    g_unit = unit;
    g_decimals = decimals;
    // Other libraries ask the utility library which unit results are reported in.
    Units::SetPrefferedUnit(unit);
}

int BrevmoorDLL_GetUnit()
{
    return g_unit;
}

int BrevmoorDLL_GetDecimals()
{
    return g_decimals;
}

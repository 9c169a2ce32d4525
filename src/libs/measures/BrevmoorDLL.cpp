/*
 * Holds the unit and the decimals that results are shown with, and calls the registered listeners
 * when either changes. The new values are stored first, so a listener that reads them back gets
 * the new ones.
 */
#include "libs/measures/BrevmoorDLL.h"

#include "libs/util/Units.h"

#include <algorithm>
#include <map>

namespace {

int g_unit = -1;
int g_decimals = 2;

std::map<int, std::function<void()>> &listeners()
{
    static std::map<int, std::function<void()>> all;
    return all;
}

} // namespace

void BrevmoorDLL_SetUnit(int unit, int decimals)
{
    decimals = std::clamp(decimals, 0, BrevmoorDLL_MaxDecimals);
    const bool changed = unit != g_unit || decimals != g_decimals;
    g_unit = unit;
    g_decimals = decimals;
    // Other libraries ask the utility library which unit results are reported in.
    Units::SetPrefferedUnit(unit);
    if (!changed)
        return;
    // A copy: a listener may add or remove listeners.
    const std::map<int, std::function<void()>> toCall = listeners();
    // The copy may still hold a listener that an earlier one has just removed, so the live map is
    // asked before each call.
    for (const auto &[id, listener] : toCall)
        if (listeners().count(id))
            listener();
}

int BrevmoorDLL_AddReportChangeListener(std::function<void()> listener)
{
    static int nextId = 0;
    listeners()[++nextId] = std::move(listener);
    return nextId;
}

void BrevmoorDLL_RemoveReportChangeListener(int id)
{
    listeners().erase(id);
}

int BrevmoorDLL_GetUnit()
{
    return g_unit;
}

int BrevmoorDLL_GetDecimals()
{
    return g_decimals;
}

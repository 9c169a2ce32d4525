/*
 * Answers command and update calls from four tables: a hash of single ids and a list of ranges for
 * each kind. Both calls try the hash first, then the ranges, and return false when nothing
 * matches, so that a router can ask its next target.
 */
#include "platform/CommandMap.h"

#include <utility>

namespace platform {
namespace {

// Both ends are inclusive and the first match wins: with 10-20 added before 15-30, id 17 goes to
// 10-20 and id 25 to 15-30.
template<class Ranges>
auto findRange(const Ranges &ranges, int id)
{
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        if (it->first <= id && id <= it->last)
            return it;
    }
    return ranges.end();
}

} // namespace

// A second handler for the same id replaces the first, whereas an overlapping range added later
// leaves the earlier one in charge.
void CommandMap::addCommand(int id, Handler handler)
{
    m_commands.insert(id, std::move(handler));
}

void CommandMap::addCommandRange(int first, int last, RangeHandler handler)
{
    m_commandRanges.push_back({first, last, std::move(handler)});
}

void CommandMap::addUpdate(int id, UpdateHandler handler)
{
    m_updates.insert(id, std::move(handler));
}

void CommandMap::addUpdateRange(int first, int last, RangeUpdateHandler handler)
{
    m_updateRanges.push_back({first, last, std::move(handler)});
}

bool CommandMap::hasCommand(int id) const
{
    return m_commands.contains(id) || findRange(m_commandRanges, id) != m_commandRanges.end();
}

bool CommandMap::onCommand(int id)
{
    // Copies: the handler may change this map, or destroy its owner, while it runs.
    if (const auto single = m_commands.constFind(id); single != m_commands.cend()) {
        const Handler handler = single.value();
        handler();
        return true;
    }
    if (const auto range = findRange(m_commandRanges, id); range != m_commandRanges.end()) {
        const RangeHandler handler = range->handler;
        handler(id);
        return true;
    }
    return false;
}

// In the fallback at the end `update` is left untouched, so the caller's initial state is the
// answer.
bool CommandMap::onUpdateCommand(int id, CommandUpdate &update)
{
    if (const auto single = m_updates.constFind(id); single != m_updates.cend()) {
        single.value()(update);
        return true;
    }
    if (const auto range = findRange(m_updateRanges, id); range != m_updateRanges.end()) {
        range->handler(id, update);
        return true;
    }
    // A command with a handler and no update of its own is simply available.
    return hasCommand(id);
}

} // namespace platform

/*
 * Offers a command id to the targets of a chain in order until one accepts it. The chain is
 * fetched anew from the provider for each walk, and null entries are skipped.
 */
#include "platform/CommandRouter.h"

#include <utility>

namespace platform {

CommandRouter::CommandRouter(ChainProvider chain)
    : m_chain(std::move(chain))
{
}

void CommandRouter::setChain(ChainProvider chain)
{
    m_chain = std::move(chain);
}

CommandRouter::Chain CommandRouter::chain() const
{
    return m_chain ? m_chain() : Chain();
}

bool CommandRouter::route(int id) const
{
    for (CommandTarget *target : chain()) {
        if (target && target->onCommand(id))
            return true;
    }
    return false;
}

CommandUpdate CommandRouter::update(int id) const
{
    for (CommandTarget *target : chain()) {
        if (!target)
            continue;
        // Each target starts from a clean state, so one that declines leaves nothing behind.
        CommandUpdate answer;
        if (target->onUpdateCommand(id, answer)) {
            answer.handled = true;
            return answer;
        }
    }
    // An id that no target answers comes back disabled, which also stops execute().
    CommandUpdate unhandled;
    unhandled.enabled = false;
    return unhandled;
}

// The update and the run walk the chain separately; a disabled command is not routed, while
// route() itself makes no such check.
bool CommandRouter::execute(int id) const
{
    return update(id).enabled && route(id);
}

} // namespace platform

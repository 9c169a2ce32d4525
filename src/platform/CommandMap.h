#pragma once

#include "platform/CommandRouter.h"

#include <QHash>

#include <functional>
#include <vector>

namespace platform {

// A command target built from a table of handlers, single ids and id ranges, the way a window lists
// its commands once. A command with a handler but no update handler shows enabled; single ids are
// looked up before ranges, ranges in the order they were added.
class CommandMap : public CommandTarget
{
public:
    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CommandUpdate &update)>;
    using RangeUpdateHandler = std::function<void(int id, CommandUpdate &update)>;

    void addCommand(int id, Handler handler);
    void addCommandRange(int first, int last, RangeHandler handler);
    void addUpdate(int id, UpdateHandler handler);
    void addUpdateRange(int first, int last, RangeUpdateHandler handler);

    bool onCommand(int id) override;
    bool onUpdateCommand(int id, CommandUpdate &update) override;

private:
    template<class F>
    struct Range
    {
        int first;
        int last;
        F handler;
    };

    bool hasCommand(int id) const;

    QHash<int, Handler> m_commands;
    std::vector<Range<RangeHandler>> m_commandRanges;
    QHash<int, UpdateHandler> m_updates;
    std::vector<Range<RangeUpdateHandler>> m_updateRanges;
};

} // namespace platform

#include "routine/editor/StepDrag.h"

#include "routine/commands/CmdObject.h"
#include "routine/commands/CmdObjectDataSource.h"

#include <QGuiApplication>
#include <QRect>

#include <algorithm>
#include <vector>

namespace stepdrag {

namespace {

Runner &runner()
{
    static Runner installed;
    return installed;
}

std::vector<std::unique_ptr<CCmdObject>> &held()
{
    static std::vector<std::unique_ptr<CCmdObject>> steps;
    return steps;
}

} // namespace

Qt::DropAction Run(CCmdObject *step, QWidget *source)
{
    if (runner())
        return runner()(step, source);
    // A drag needs the button still held, as the system's drag and drop has it: with the button up
    // it ends at once without a drop. Started anyway, the window system's drag would take the mouse
    // and swallow the second click of a double click.
    if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
        return Qt::IgnoreAction;
    COleCmdObjectDataSource data(step);
    return data.DoCmdDragDrop(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, QRect(), source);
}

void SetRunner(Runner installed)
{
    runner() = std::move(installed);
}

CCmdObject *Hold(std::unique_ptr<CCmdObject> step)
{
    CCmdObject *raw = step.get();
    if (step)
        held().push_back(std::move(step));
    return raw;
}

std::unique_ptr<CCmdObject> Take(CCmdObject *step)
{
    auto &steps = held();
    const auto it = std::find_if(steps.begin(), steps.end(), [step](const auto &held) { return held.get() == step; });
    if (it == steps.end())
        return nullptr;
    std::unique_ptr<CCmdObject> taken = std::move(*it);
    steps.erase(it);
    return taken;
}

void Discard(CCmdObject *step)
{
    Take(step).reset();
}

} // namespace stepdrag

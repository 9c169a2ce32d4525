/*
 * Adapts the routine editor's command executor to the step interface the frame works with. Each
 * request arrives with its step wrapped in a message parameter, which is unwrapped to a CCmdObject
 * and passed on with the answer window unchanged.
 */
#include "app/frame/RoutineStepExecutor.h"

#include "routine/commands/CmdObject.h"
#include "routine/editor/CmdObjectExecutor.h"

namespace {

// Hands the frame's requests to the executor with the step they name (null once it is gone).
class RoutineStepExecutor final : public IStepExecutor
{
public:
    void ExecuteCommand(const platform::MessageParam &step, platform::WindowHandle answer) override
    {
        m_executor.ExecuteCommand(step.object<CCmdObject>(), answer);
    }
    void EditCommand(const platform::MessageParam &step, platform::WindowHandle answer) override
    {
        m_executor.EditCommand(step.object<CCmdObject>(), answer);
    }
    void Undo(const platform::MessageParam &step, platform::WindowHandle answer) override
    {
        m_executor.Undo(step.object<CCmdObject>(), answer);
    }

    // Held by value, so a pointer from GetRoutineStepExecutor is valid only while the adapter
    // exists.
    CCmdObjectExecutor m_executor;
};

} // namespace

std::unique_ptr<IStepExecutor> MakeRoutineStepExecutor()
{
    return std::make_unique<RoutineStepExecutor>();
}

CCmdObjectExecutor *GetRoutineStepExecutor(IStepExecutor *executor)
{
    // The cast gives null for a null pointer or another implementation of the interface, so
    // callers must check the result.
    auto *routine = dynamic_cast<RoutineStepExecutor *>(executor);
    return routine ? &routine->m_executor : nullptr;
}

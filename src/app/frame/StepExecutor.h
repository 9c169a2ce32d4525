#pragma once

#include "platform/MessageParam.h"
#include "platform/WindowHandle.h"

#include <functional>
#include <memory>

// What the image frame hands routine steps to: it runs, edits or undoes a step and answers the step
// list itself ("CmdCompleted", "CmdCancelled", "EditCompleted", "CmdUndone") by posting to the answer
// window.
class IStepExecutor
{
public:
    virtual ~IStepExecutor() = default;
    virtual void ExecuteCommand(const platform::MessageParam &step, platform::WindowHandle answer) = 0;
    virtual void EditCommand(const platform::MessageParam &step, platform::WindowHandle answer) = 0;
    virtual void Undo(const platform::MessageParam &step, platform::WindowHandle answer) = 0;
};

// Makes the executor the first step message needs; set by the routine subsystem.
using StepExecutorFactory = std::function<std::unique_ptr<IStepExecutor>()>;

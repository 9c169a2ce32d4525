#pragma once

#include "app/frame/StepExecutor.h"

class CCmdObjectExecutor;

// The routine subsystem's step executor as the image frame holds it.
std::unique_ptr<IStepExecutor> MakeRoutineStepExecutor();
// The executor inside one made by MakeRoutineStepExecutor; null for another.
CCmdObjectExecutor *GetRoutineStepExecutor(IStepExecutor *executor);

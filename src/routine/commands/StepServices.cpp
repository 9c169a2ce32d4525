/*
 * Holds the service pointers that steps use and chooses between installed ones and the program's
 * own. The routine stands apart: it comes from SetRoutine() alone, and Install() leaves it as it
 * is. The pointers are not owned here.
 */
#include "routine/commands/StepServices.h"

#include "routine/commands/ProgramStepServices.h"

namespace {

struct Installed
{
    IStepRoutine *routine = nullptr;
    IStepShell *shell = nullptr;
    IStepView *view = nullptr;
    IStepDocument *document = nullptr;
    bool replaced = false;
};

Installed &installed()
{
    static Installed services;
    return services;
}

} // namespace

IStepRoutine *StepServices::Routine()
{
    return installed().routine;
}

IStepShell *StepServices::Shell()
{
    return installed().replaced ? installed().shell : programservices::Shell();
}

IStepView *StepServices::View()
{
    return installed().replaced ? installed().view : programservices::View();
}

IStepDocument *StepServices::Document()
{
    return installed().replaced ? installed().document : programservices::Document();
}

void StepServices::SetRoutine(IStepRoutine *routine)
{
    installed().routine = routine;
}

void StepServices::Install(IStepShell *shell, IStepView *view, IStepDocument *document)
{
    Installed &services = installed();
    // One non-null argument replaces all three: Install(nullptr, view, nullptr) makes Shell() and
    // Document() return null, not the program's own.
    services.replaced = shell || view || document;
    services.shell = shell;
    services.view = view;
    services.document = document;
}

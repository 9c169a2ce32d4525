/*
 * Holds one pointer to the application object, without owning it, and asks that object for the
 * main frame on each call, so no frame pointer is stored here that could go stale.
 */
#include "services/ProgramServices.h"

namespace {

services::IApplicationServices *&registeredApplication()
{
    static services::IApplicationServices *application = nullptr;
    return application;
}

} // namespace

namespace services {

void RegisterApplication(IApplicationServices *application)
{
    registeredApplication() = application;
}

void UnregisterApplication(const IApplicationServices *application)
{
    // An application that goes after another has registered must not take out its successor.
    if (registeredApplication() == application)
        registeredApplication() = nullptr;
}

IApplicationServices *Application()
{
    return registeredApplication();
}

IFrameServices *MainFrame()
{
    IApplicationServices *application = Application();
    return application ? application->GetMainFrameServices() : nullptr;
}

} // namespace services

#pragma once

#include "services/FrameServices.h"

class CLumaxisProperties;
class CMachineList;

namespace services {

// What the application object owns and hands to the rest of the program through the program-wide
// accessors (Accessors.h). The application object registers itself when it is made and takes itself
// out when it goes; its main window registers with it when it becomes the main window.
class IApplicationServices
{
public:
    // The properties container; null before the start-up made it and after exit.
    virtual CLumaxisProperties *GetProperties() const = 0;
    // The input-device list; null when the application has none.
    virtual CMachineList *GetMachineList() const = 0;
    // The main window's services; null without a main window.
    virtual IFrameServices *GetMainFrameServices() const = 0;

protected:
    ~IApplicationServices() = default;
};

// The one application object; a later registration replaces an earlier one.
void RegisterApplication(IApplicationServices *application);
// Takes the application out, when it is the one registered.
void UnregisterApplication(const IApplicationServices *application);
// The registered application object, or null.
IApplicationServices *Application();

// The application's main window, or null without an application object or main window.
IFrameServices *MainFrame();
// The main window's service of the given interface (FrameServices.h), or null while the main window
// does not offer it.
template <class Interface>
Interface *MainFrameAs()
{
    return dynamic_cast<Interface *>(MainFrame());
}

} // namespace services

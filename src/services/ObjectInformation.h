#pragma once

#include "services/ProgramServices.h"

class CMeasure;

namespace services {

// The main window's object-information window: the values of the object last clicked in an object
// analysis. The document reaches it through services::MainFrameAs<IObjectInformation>().
class IObjectInformation
{
public:
    // Shows the current object of an analysis measurement; null, another kind of measurement or one
    // without a current object hides the window.
    virtual void ShowObject(CMeasure *analysis) = 0;

protected:
    ~IObjectInformation() = default;
};

// Shows the analysis's clicked object (null hides the window), when the main window has one.
inline void ShowObjectInformation(CMeasure *analysis)
{
    if (auto *information = MainFrameAs<IObjectInformation>())
        information->ShowObject(analysis);
}

} // namespace services

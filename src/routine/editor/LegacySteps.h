#pragma once

#include <memory>
#include <vector>

class CCmdObject;

// Steps of classes that older versions stored and this version replaces when a routine is read. The
// replacement takes over what the old step carried; the old step is deleted.
namespace legacysteps {

struct Replacement
{
    // The steps that take the old step's place, in order (the old step itself when it stays).
    std::vector<std::unique_ptr<CCmdObject>> steps;
    // A step was added that the file did not hold: the routine is to be marked modified.
    bool addedSteps = false;
};

Replacement Replace(std::unique_ptr<CCmdObject> step);

} // namespace legacysteps

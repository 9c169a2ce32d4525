#pragma once

#include <memory>
#include <vector>

class CCmdObject;
class CCmdSetupROI;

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

// The region step that an older region setup step becomes, by its type (0 the whole image, 1 its
// rectangle, marked configured, 3 its fixed size); null for a type that has none. The foreign import
// makes its regions with it too, so that an imported routine runs as it will once saved and read.
std::unique_ptr<CCmdObject> RegionStepFor(const CCmdSetupROI &old);

} // namespace legacysteps

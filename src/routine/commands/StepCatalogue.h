#pragma once

#include "platform/ClassRegistry.h"

#include <vector>

// The stored classes of the routine steps, by their class information. Naming each class here also
// keeps its registration in the program: a class that only archives create would otherwise be left out
// of the static library by the linker.
namespace stepcatalogue {

// Every step class a routine file may name, the bare base classes and the older classes that the
// routine reader replaces included.
const std::vector<const platform::ClassInfo *> &StepClasses();

// The other stored classes of the routine code: value wrappers and parameter objects.
const std::vector<const platform::ClassInfo *> &ValueClasses();

} // namespace stepcatalogue

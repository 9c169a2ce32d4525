#pragma once

#include "platform/ClassRegistry.h"
#include "platform/Serializable.h"

#include <functional>
#include <memory>
#include <vector>

class CCmdObject;

// The routine's step classes, each registered by its own source file with its palette rank: the
// catalogue of every class a routine file may name and the palette of the routine editor both come
// from these registrations, so a new step class is added in its own files only.
//
// The routine library is linked whole into every program that links it (its CMakeLists.txt), so each
// registration is there even in a program that names no step class.
namespace stepcatalogue {

// The rank of a class that a routine may hold but the palette does not offer: the bare base classes
// and the older classes the routine reader replaces.
constexpr int NotInPalette = 0;

// Registers a step class during static initialisation; LUMAXIS_IMPLEMENT_STEP places one beside each
// class. rank: the class's place in the palette, lowest first (it orders the palette's prototypes and
// so breaks ties between equal names in a folder), or NotInPalette.
class StepRegistrar
{
public:
    StepRegistrar(const platform::ClassInfo &info, int paletteRank);
};

// A step class made from a registration (an image filter's, a bitplane operation's), registered for
// archives and as a step with its palette rank; its class info, made once. Its base in the class tree
// is named: a step base of the program ("CCmdObject", "CMilCmdObject"; "CMilCmdObject" when null), or
// a class made so, before or after it. create makes an object of the class, given its class info.
using MadeStep = std::function<std::unique_ptr<CCmdObject>(const platform::ClassInfo &info)>;
const platform::ClassInfo &MakeStepClass(const char *className, const char *baseName, int paletteRank,
                                         MadeStep create);

// Every step class a routine file may name, by name.
const std::vector<const platform::ClassInfo *> &StepClasses();

// The classes the palette offers, by rank.
const std::vector<const platform::ClassInfo *> &PaletteClasses();

// The rank a class registered with; NotInPalette for a class that did not register as a step.
int PaletteRank(const platform::ClassInfo &info);

// A new step of the class registered under this name; null for a name that is no step class.
std::unique_ptr<CCmdObject> MakeStep(const char *className);

// The other stored classes of the routine code: value wrappers and parameter objects.
const std::vector<const platform::ClassInfo *> &ValueClasses();

} // namespace stepcatalogue

// In a step class's source file, in place of LUMAXIS_IMPLEMENT_SERIAL: registers the class for
// archives and as a step with its palette rank.
#define LUMAXIS_IMPLEMENT_STEP(Class, Base, schemaNumber, paletteRank)                                     \
    LUMAXIS_IMPLEMENT_SERIAL(Class, Base, schemaNumber)                                                    \
    static const ::stepcatalogue::StepRegistrar lumaxisStepRegistrar_##Class(Class::staticClassInfo(),     \
                                                                             paletteRank);

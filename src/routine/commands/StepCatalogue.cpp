/*
 * Collects the classes of routine steps as they register, answers queries about them and makes
 * steps by name. Registration takes two paths: a static StepRegistrar beside a class, or
 * MakeStepClass(), which builds the class info at run time and links it into the class tree; both
 * end in the one list behind stepRegistrations(). StepClasses() and PaletteClasses() each sort
 * that list once, on their first call, and keep the result, so registration has to be finished by
 * then. MakeStep() looks in platform::ClassRegistry instead, and the value classes are a fixed
 * list of their own.
 */
#include "routine/commands/StepCatalogue.h"

#include "routine/commands/CmdObject.h"

#include "routine/commands/ValueWrappers.h"
#include "libs/imaging/FilterParameterObjects.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <deque>

namespace stepcatalogue {
namespace {

struct StepRegistration
{
    // Kept as an address, so the class info has to outlive the list.
    const platform::ClassInfo *info;
    int rank;
};

// Filled during static initialisation, read only after it.
std::vector<StepRegistration> &stepRegistrations()
{
    // Built on the first call, so registrars of different source files can run in any order during
    // static initialisation.
    static std::vector<StepRegistration> all;
    return all;
}

} // namespace

StepRegistrar::StepRegistrar(const platform::ClassInfo &info, int paletteRank)
{
    // Each class registers once, by the one static object LUMAXIS_IMPLEMENT_STEP places beside it.
    std::vector<StepRegistration> &all = stepRegistrations();
    // A shared rank is only reported: the class is still registered, and PaletteClasses() then
    // orders the two by name.
    for (const StepRegistration &known : all) {
        // Two classes of one rank would make the palette's order depend on the link order.
        if (paletteRank != NotInPalette && known.rank == paletteRank)
            qWarning("Step class %s takes palette rank %d of %s", info.name, paletteRank, known.info->name);
    }
    all.push_back({&info, paletteRank});
}

namespace {

// The classes made from registrations, with the base each names; one that names a class not made yet
// derives from CMilCmdObject until that one is made.
struct MadeClass
{
    platform::ClassInfo info;
    const char *baseName = nullptr;
    bool waitsForBase = false;
};

std::deque<MadeClass> &madeClasses()
{
    static std::deque<MadeClass> made; // stable addresses: the registry and the archives keep them
    return made;
}

const platform::ClassInfo *programBase(const char *name)
{
    if (!name || std::strcmp(name, "CMilCmdObject") == 0)
        return &CMilCmdObject::staticClassInfo();
    if (std::strcmp(name, "CCmdObject") == 0)
        return &CCmdObject::staticClassInfo();
    // Null tells MakeStepClass() to look for the base among the made classes.
    return nullptr;
}

} // namespace

const platform::ClassInfo &MakeStepClass(const char *className, const char *baseName, int paletteRank,
                                         MadeStep create)
{
    std::deque<MadeClass> &made = madeClasses();
    MadeClass &entry = made.emplace_back();
    // The pointer is kept, not the text, and later calls compare it, so the string has to stay
    // alive.
    entry.baseName = baseName;
    platform::ClassInfo &info = entry.info;
    info.name = className;
    info.base = programBase(baseName);
    entry.waitsForBase = !info.base;
    // Links both ways, so classes can be made in any order: if B, naming base A, comes first, it
    // waits under CMilCmdObject, and making A later finds B here and moves it under A.
    for (MadeClass &other : made) {
        if (&other == &entry)
            continue;
        if (entry.waitsForBase && std::strcmp(other.info.name, baseName) == 0) {
            info.base = &other.info;
            entry.waitsForBase = false;
        }
        if (other.waitsForBase && std::strcmp(other.baseName, className) == 0) {
            other.info.base = &info;
            other.waitsForBase = false;
        }
    }
    // waitsForBase stays true, so a later call can still replace this base.
    if (entry.waitsForBase)
        info.base = &CMilCmdObject::staticClassInfo();
    // The lambda holds info by reference, which works because emplace_back never moves the
    // elements of a deque.
    info.create = [&info, create = std::move(create)]() -> std::unique_ptr<platform::Serializable> {
        return create(info);
    };
    platform::ClassRegistry::add(info);
    StepRegistrar(info, paletteRank);
    return info;
}

const std::vector<const platform::ClassInfo *> &StepClasses()
{
    static const std::vector<const platform::ClassInfo *> classes = [] {
        std::vector<const platform::ClassInfo *> byName;
        for (const StepRegistration &registration : stepRegistrations())
            byName.push_back(registration.info);
        std::sort(byName.begin(), byName.end(), [](const platform::ClassInfo *a, const platform::ClassInfo *b) {
            return std::strcmp(a->name, b->name) < 0;
        });
        return byName;
    }();
    return classes;
}

const std::vector<const platform::ClassInfo *> &PaletteClasses()
{
    static const std::vector<const platform::ClassInfo *> classes = [] {
        std::vector<StepRegistration> offered;
        for (const StepRegistration &registration : stepRegistrations()) {
            if (registration.rank != NotInPalette)
                offered.push_back(registration);
        }
        std::sort(offered.begin(), offered.end(), [](const StepRegistration &a, const StepRegistration &b) {
            return a.rank != b.rank ? a.rank < b.rank : std::strcmp(a.info->name, b.info->name) < 0;
        });
        std::vector<const platform::ClassInfo *> byRank;
        for (const StepRegistration &registration : offered)
            byRank.push_back(registration.info);
        return byRank;
    }();
    return classes;
}

int PaletteRank(const platform::ClassInfo &info)
{
    for (const StepRegistration &registration : stepRegistrations()) {
        // Compared by address: another info object with the same name does not match.
        if (registration.info == &info)
            return registration.rank;
    }
    return NotInPalette;
}

std::unique_ptr<CCmdObject> MakeStep(const char *className)
{
    const platform::ClassInfo *info = platform::ClassRegistry::find(className);
    // A registered class that has no create function or is outside the CCmdObject tree gives null;
    // this check also makes the static_cast below valid.
    if (!info || !info->create || !info->isDerivedFrom(CCmdObject::staticClassInfo()))
        return nullptr;
    std::unique_ptr<platform::Serializable> made = info->create();
    return std::unique_ptr<CCmdObject>(static_cast<CCmdObject *>(made.release()));
}

const std::vector<const platform::ClassInfo *> &ValueClasses()
{
    // Nothing registers itself here: a new stored value class has to be added by hand.
    static const std::vector<const platform::ClassInfo *> classes = {
        &CObDouble::staticClassInfo(),
        &CObLong::staticClassInfo(),
        &CObString::staticClassInfo(),
        &CSharpenObject::staticClassInfo(),
        &CLUTObject::staticClassInfo(),
        &CEmbossObject::staticClassInfo(),
        &CWatershedObject::staticClassInfo(),
        &CNbrCyclesObject::staticClassInfo(),
        &CRulerObject::staticClassInfo(),
    };
    return classes;
}

} // namespace stepcatalogue

#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Serializable;

// What an archive knows of a stored class: the name it is written and found under, its schema, whether
// other schemas may be read (the class then asks the archive which one it got), its base class for
// is-kind-of tests, and how to make an object of it when a record names it.
struct ClassInfo
{
    const char *name = nullptr;
    quint16 schema = 0;
    bool versionable = false;
    const ClassInfo *base = nullptr;
    // Makes an object of the class; empty for classes that cannot be made by name. A class made from
    // data (a registered image filter's step) makes it with what it was registered with.
    std::function<std::unique_ptr<Serializable>()> create;

    bool isDerivedFrom(const ClassInfo &other) const;
};

// The classes an archive may create by name. Filled once at start-up by the ClassRegistrar objects that
// the registration macro (Serializable.h) places beside each class.
class ClassRegistry
{
public:
    // The archive stores names of at most this many characters.
    static constexpr int maxNameLength = 63;

    // Adds a class. Refuses (with a warning) a name that is empty, longer than maxNameLength, not plain
    // printable ASCII, or already taken by another class. Adding the same class twice is harmless.
    static bool add(const ClassInfo &info);

    // The class registered under exactly this name (case-sensitive), or null.
    static const ClassInfo *find(const char *name, qsizetype length);
    static const ClassInfo *find(const char *name);
    // Every class registered, by name.
    static std::vector<const ClassInfo *> all();
};

// Registers a class during static initialisation. A class whose objects are only ever created from
// archives must still have some symbol of its source file used by the program, or the linker leaves
// that file (and this registration) out of the static library.
class ClassRegistrar
{
public:
    explicit ClassRegistrar(const ClassInfo &info) { ClassRegistry::add(info); }
};

} // namespace platform

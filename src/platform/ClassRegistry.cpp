/*
 * Keeps one process-wide table from class name to ClassInfo, which add() fills and find() and
 * all() read. The keys are views of each info's own name and the values its address, so the info
 * and its name text must stay in place, unchanged, while the table is in use. Classes are told
 * apart by address, not by content.
 */
#include "platform/ClassRegistry.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

// Built on the first call, so static initialisers in other source files can register in whatever
// order they run.
std::unordered_map<std::string_view, const ClassInfo *> &registeredClasses()
{
    static std::unordered_map<std::string_view, const ClassInfo *> classes;
    return classes;
}

bool isValidName(const char *name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length == 0 || length > size_t(ClassRegistry::maxNameLength))
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Accepts '!' (33) to '~' (126), so a space fails; bytes above 127 fail whether char is
        // signed (negative) or not.
        if (name[i] <= ' ' || name[i] > '~')
            return false;
    }
    return true;
}

} // namespace

// A class counts as derived from itself, since the walk starts at this object.
bool ClassInfo::isDerivedFrom(const ClassInfo &other) const
{
    for (const ClassInfo *info = this; info; info = info->base) {
        if (info == &other)
            return true;
    }
    return false;
}

bool ClassRegistry::add(const ClassInfo &info)
{
    if (!isValidName(info.name)) {
        qWarning("ClassRegistry: refused class name \"%s\"", info.name ? info.name : "");
        return false;
    }
    // An existing entry is kept and returned: the same object passes again, another one of equal
    // name is refused.
    auto [it, inserted] = registeredClasses().emplace(std::string_view(info.name), &info);
    if (!inserted && it->second != &info) {
        qWarning("ClassRegistry: class name \"%s\" is taken by another class", info.name);
        return false;
    }
    return true;
}

const ClassInfo *ClassRegistry::find(const char *name, qsizetype length)
{
    if (!name || length <= 0)
        return nullptr;
    const auto &classes = registeredClasses();
    // The view needs no terminating zero.
    const auto it = classes.find(std::string_view(name, size_t(length)));
    return it == classes.end() ? nullptr : it->second;
}

const ClassInfo *ClassRegistry::find(const char *name)
{
    return name ? find(name, qsizetype(std::strlen(name))) : nullptr;
}

std::vector<const ClassInfo *> ClassRegistry::all()
{
    std::vector<const ClassInfo *> classes;
    for (const auto &[name, info] : registeredClasses())
        classes.push_back(info);
    std::sort(classes.begin(), classes.end(),
              [](const ClassInfo *a, const ClassInfo *b) { return std::strcmp(a->name, b->name) < 0; });
    return classes;
}

} // namespace platform

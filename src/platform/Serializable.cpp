/*
 * Supplies the root of the class chain, with neither base nor factory, and a serialize that stores
 * nothing.
 */
#include "platform/Serializable.h"

namespace platform {

Serializable::~Serializable() = default;

const ClassInfo &Serializable::staticClassInfo()
{
    static const ClassInfo info{"Serializable", 0, false, nullptr, nullptr};
    return info;
}

const ClassInfo &Serializable::classInfo() const
{
    return staticClassInfo();
}

void Serializable::serialize(Archive &)
{
}

} // namespace platform

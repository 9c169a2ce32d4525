#pragma once

#include "platform/ClassRegistry.h"

#include <memory>
#include <type_traits>

namespace platform {

class Archive;

// Base of every object that an archive writes with its class tag and creates again by class name.
// A derived class puts LUMAXIS_SERIAL(Class) in its body and LUMAXIS_IMPLEMENT_SERIAL(Class, Base,
// schema) in its source file.
class Serializable
{
public:
    virtual ~Serializable();

    // The root of every class chain; it is never stored itself.
    static const ClassInfo &staticClassInfo();
    virtual const ClassInfo &classInfo() const;

    // Writes or reads the object's record, by the archive's direction; a class writes its base's
    // fields first, then its own.
    virtual void serialize(Archive &archive);

    bool isKindOf(const ClassInfo &info) const { return classInfo().isDerivedFrom(info); }

protected:
    Serializable() = default;
    Serializable(const Serializable &) = default;
    Serializable &operator=(const Serializable &) = default;
};

namespace detail {

template <class T>
std::unique_ptr<Serializable> createSerializable()
{
    return std::make_unique<T>();
}

template <class T>
constexpr auto factoryOf() -> std::unique_ptr<Serializable> (*)()
{
    if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
        return nullptr;
    else
        return &createSerializable<T>;
}

} // namespace detail
} // namespace platform

// In the class body, like Q_OBJECT (it leaves the access at private).
#define LUMAXIS_SERIAL(Class)                                                                            \
public:                                                                                                  \
    static const ::platform::ClassInfo &staticClassInfo();                                               \
    const ::platform::ClassInfo &classInfo() const override;                                             \
                                                                                                         \
private:

#define LUMAXIS_IMPLEMENT_SERIAL_WITH(Class, Base, schemaNumber, isVersionable)                          \
    const ::platform::ClassInfo &Class::staticClassInfo()                                                \
    {                                                                                                    \
        static const ::platform::ClassInfo info{#Class, quint16(schemaNumber), isVersionable,            \
                                                &Base::staticClassInfo(),                                \
                                                ::platform::detail::factoryOf<Class>()};                 \
        return info;                                                                                     \
    }                                                                                                    \
    const ::platform::ClassInfo &Class::classInfo() const { return staticClassInfo(); }                 \
    static const ::platform::ClassRegistrar lumaxisClassRegistrar_##Class(Class::staticClassInfo());

// In the source file, at the namespace of the class: registers the class under its own name with the
// given schema; an archive that holds another schema of it is refused.
#define LUMAXIS_IMPLEMENT_SERIAL(Class, Base, schemaNumber)                                              \
    LUMAXIS_IMPLEMENT_SERIAL_WITH(Class, Base, schemaNumber, false)

// As LUMAXIS_IMPLEMENT_SERIAL, but records of any schema are read; the class asks
// Archive::getObjectSchema() which one it is reading.
#define LUMAXIS_IMPLEMENT_SERIAL_VERSIONABLE(Class, Base, schemaNumber)                                  \
    LUMAXIS_IMPLEMENT_SERIAL_WITH(Class, Base, schemaNumber, true)

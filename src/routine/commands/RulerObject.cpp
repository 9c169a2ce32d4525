/*
 * Copies a scale-bar position and moves it through an archive, reading the fields in the order
 * they were written.
 */
#include "routine/commands/RulerObject.h"

#include "platform/Archive.h"

LUMAXIS_IMPLEMENT_SERIAL(CRulerObject, platform::Serializable, 0)

CRulerObject &CRulerObject::operator=(const CRulerObject &other)
{
    if (this != &other)
        position = other.position;
    return *this;
}

void CRulerObject::serialize(platform::Archive &archive)
{
    if (archive.isStoring()) {
        archive.writeWord(1);
        archive.writeLong(position);
    } else {
        // The version is read only to step past it to the position.
        archive.readWord();
        position = archive.readLong();
    }
}

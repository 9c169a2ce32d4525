/*
 * Copies and stores the filters' parameter objects. Each operator= copies its class's fields one
 * by one, and each serialize wraps the archive in a RecordFields for that one call, with no branch
 * on the archive's direction. The classes with a `fields` template pass the wrapper to it, so
 * their record follows the header's list; CRulerObject spells out its record here.
 */
#include "libs/imaging/FilterParameterObjects.h"

#include "platform/RecordFields.h"

LUMAXIS_IMPLEMENT_SERIAL(CSharpenObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CLUTObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CEmbossObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CWatershedObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CNbrCyclesObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CRulerObject, platform::Serializable, 0)

CSharpenObject &CSharpenObject::operator=(const CSharpenObject &other)
{
    // The copy is by hand: a member added to the class must be added here too, or assignment
    // leaves the target's old value in place.
    amount = other.amount;
    radius = other.radius;
    threshold = other.threshold;
    return *this;
}

void CSharpenObject::serialize(platform::Archive &archive)
{
    // The local `fields` hides the member template of that name, hence the `this->` in the call.
    platform::RecordFields fields(archive);
    this->fields(fields);
}

CLUTObject &CLUTObject::operator=(const CLUTObject &other)
{
    gamma = other.gamma;
    brightness = other.brightness;
    contrast = other.contrast;
    return *this;
}

void CLUTObject::serialize(platform::Archive &archive)
{
    platform::RecordFields fields(archive);
    this->fields(fields);
}

CEmbossObject &CEmbossObject::operator=(const CEmbossObject &other)
{
    direction = other.direction;
    depth = other.depth;
    return *this;
}

void CEmbossObject::serialize(platform::Archive &archive)
{
    platform::RecordFields fields(archive);
    this->fields(fields);
}

CWatershedObject &CWatershedObject::operator=(const CWatershedObject &other)
{
    minVariation = other.minVariation;
    basins = other.basins;
    lines = other.lines;
    straightLines = other.straightLines;
    eightConnected = other.eightConnected;
    darkBackground = other.darkBackground;
    ignoreBackground = other.ignoreBackground;
    return *this;
}

void CWatershedObject::serialize(platform::Archive &archive)
{
    platform::RecordFields fields(archive);
    this->fields(fields);
}

CNbrCyclesObject &CNbrCyclesObject::operator=(const CNbrCyclesObject &other)
{
    cycles = other.cycles;
    caption = other.caption;
    return *this;
}

void CNbrCyclesObject::serialize(platform::Archive &archive)
{
    platform::RecordFields fields(archive);
    this->fields(fields);
}

CRulerObject &CRulerObject::operator=(const CRulerObject &other)
{
    if (this != &other)
        position = other.position;
    return *this;
}

void CRulerObject::serialize(platform::Archive &archive)
{
    // This class has no `fields` list, so a further member has to be chained here, after
    // `position`, to be stored.
    platform::RecordFields(archive).version(1).field(position);
}

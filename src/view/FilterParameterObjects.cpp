/*
 * Parameter objects that copy themselves field by field and store themselves in an archive. A
 * record is a version word of 1 followed by the fields without their names, so the order of the
 * fields is the format, and loading must ask for them exactly as storing wrote them. Objects made
 * of integers alone share one helper; the two that also hold a text write the same kind of record
 * by hand.
 */
#include "view/FilterParameterObjects.h"

#include "platform/Archive.h"

#include <initializer_list>

LUMAXIS_IMPLEMENT_SERIAL(CSharpenObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CLUTObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CEmbossObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CWatershedObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CNbrCyclesObject, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CRulerObject, platform::Serializable, 0)

namespace {

// The version word, then the integers in order.
void serializeIntegers(platform::Archive &archive, std::initializer_list<int *> fields)
{
    // One list serves both directions, so the order of writing and the order of reading cannot
    // drift apart. It holds pointers because loading has to fill the fields.
    if (archive.isStoring()) {
        archive.writeWord(1);
        for (int *field : fields)
            archive.writeLong(*field);
    } else {
        // The version is read and dropped. Without this read the first field would be taken from
        // the version's place and the rest would shift.
        archive.readWord();
        for (int *field : fields)
            *field = archive.readLong();
    }
}

} // namespace

CSharpenObject &CSharpenObject::operator=(const CSharpenObject &other)
{
    amount = other.amount;
    radius = other.radius;
    threshold = other.threshold;
    return *this;
}

void CSharpenObject::serialize(platform::Archive &archive)
{
    serializeIntegers(archive, {&amount, &radius, &threshold});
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
    serializeIntegers(archive, {&gamma, &brightness, &contrast});
}

CEmbossObject &CEmbossObject::operator=(const CEmbossObject &other)
{
    direction = other.direction;
    depth = other.depth;
    return *this;
}

void CEmbossObject::serialize(platform::Archive &archive)
{
    if (archive.isStoring()) {
        archive.writeWord(1);
        // The text goes before the number here, and the loading branch below keeps to that.
        archive.writeString(direction);
        archive.writeLong(depth);
    } else {
        archive.readWord();
        direction = archive.readString();
        depth = archive.readLong();
    }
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
    // Changing the order of this list changes the meaning of records already stored, since nothing
    // in a record tells one integer from another.
    serializeIntegers(archive,
                      {&minVariation, &basins, &lines, &straightLines, &eightConnected, &darkBackground, &ignoreBackground});
}

CNbrCyclesObject &CNbrCyclesObject::operator=(const CNbrCyclesObject &other)
{
    cycles = other.cycles;
    caption = other.caption;
    return *this;
}

void CNbrCyclesObject::serialize(platform::Archive &archive)
{
    if (archive.isStoring()) {
        archive.writeWord(1);
        // The number goes before the text, the reverse of the emboss record.
        archive.writeLong(cycles);
        archive.writeString(caption);
    } else {
        archive.readWord();
        cycles = archive.readLong();
        caption = archive.readString();
    }
}

CRulerObject &CRulerObject::operator=(const CRulerObject &other)
{
    if (this != &other)
        position = other.position;
    return *this;
}

void CRulerObject::serialize(platform::Archive &archive)
{
    serializeIntegers(archive, {&position});
}

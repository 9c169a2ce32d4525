#include "routine/commands/ValueWrappers.h"

#include "platform/Archive.h"

LUMAXIS_IMPLEMENT_SERIAL(CObDouble, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CObLong, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CObString, platform::Serializable, 0)

void CObDouble::serialize(platform::Archive &archive)
{
    if (archive.isStoring())
        archive.writeDouble(m_value);
    else
        m_value = archive.readDouble();
}

void CObLong::serialize(platform::Archive &archive)
{
    if (archive.isStoring())
        archive.writeLong(m_value);
    else
        m_value = archive.readLong();
}

void CObString::serialize(platform::Archive &archive)
{
    if (archive.isStoring())
        archive.writeString(m_value);
    else
        m_value = archive.readString();
}

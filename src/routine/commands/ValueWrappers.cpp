/*
 * Stores and loads the three value wrappers; each record is its bare value, so adding a version
 * word or a second field would break the reading of existing archives.
 */
#include "routine/commands/ValueWrappers.h"

#include "platform/Archive.h"
#include "platform/RecordFields.h"

LUMAXIS_IMPLEMENT_SERIAL(CObDouble, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CObLong, platform::Serializable, 0)
LUMAXIS_IMPLEMENT_SERIAL(CObString, platform::Serializable, 0)

void CObDouble::serialize(platform::Archive &archive)
{
    platform::RecordFields(archive).field(m_value);
}

void CObLong::serialize(platform::Archive &archive)
{
    platform::RecordFields(archive).field(m_value);
}

void CObString::serialize(platform::Archive &archive)
{
    platform::RecordFields(archive).field(m_value);
}

#include "platform/RecordFields.h"

namespace platform {

RecordFields &RecordFields::version(quint16 current, quint16 *stored)
{
    if (m_archive.isStoring()) {
        m_archive.writeWord(current);
    } else {
        const quint16 read = m_archive.readWord();
        if (stored)
            *stored = read;
    }
    return *this;
}

RecordFields &RecordFields::field(qint32 &value)
{
    if (m_archive.isStoring())
        m_archive.writeLong(value);
    else
        value = m_archive.readLong();
    return *this;
}

RecordFields &RecordFields::field(double &value)
{
    if (m_archive.isStoring())
        m_archive.writeDouble(value);
    else
        value = m_archive.readDouble();
    return *this;
}

RecordFields &RecordFields::field(QString &value)
{
    if (m_archive.isStoring())
        m_archive.writeString(value);
    else
        value = m_archive.readString();
    return *this;
}

} // namespace platform

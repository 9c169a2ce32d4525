/*
 * Moves single values between a record and its variables, in the direction the archive is set to.
 * Each field overload picks the pair of archive calls for its type and returns the object, so
 * calls chain in record order. The version calls also keep the number that since() compares, so
 * they must come before any field that depends on it.
 */
#include "platform/RecordFields.h"

namespace platform {

// When storing, *stored is left untouched. When loading a record of version 1 with current 3,
// since(2) becomes false.
RecordFields &RecordFields::version(quint16 current, quint16 *stored)
{
    if (m_archive.isStoring()) {
        m_archive.writeWord(current);
        m_version = current;
    } else {
        const quint16 read = m_archive.readWord();
        m_version = read;
        if (stored)
            *stored = read;
    }
    return *this;
}

RecordFields &RecordFields::longVersion(qint32 current)
{
    // Set first because field() works on the member itself: storing writes current, loading
    // overwrites it with the stored value.
    m_version = current;
    return field(m_version);
}

namespace {

// One field of one of the archive's forms: written by write, read by read.
template <class T, class Write, class Read>
void primitiveField(Archive &archive, T &value, Write write, Read read)
{
    if (archive.isStoring())
        (archive.*write)(value);
    else
        value = (archive.*read)();
}

} // namespace

RecordFields &RecordFields::field(quint8 &value)
{
    primitiveField(m_archive, value, &Archive::writeByte, &Archive::readByte);
    return *this;
}

RecordFields &RecordFields::field(quint16 &value)
{
    primitiveField(m_archive, value, &Archive::writeWord, &Archive::readWord);
    return *this;
}

RecordFields &RecordFields::field(qint32 &value)
{
    primitiveField(m_archive, value, &Archive::writeLong, &Archive::readLong);
    return *this;
}

RecordFields &RecordFields::field(quint32 &value)
{
    primitiveField(m_archive, value, &Archive::writeDword, &Archive::readDword);
    return *this;
}

RecordFields &RecordFields::field(bool &value)
{
    primitiveField(m_archive, value, &Archive::writeBool, &Archive::readBool);
    return *this;
}

RecordFields &RecordFields::field(qint64 &value)
{
    primitiveField(m_archive, value, &Archive::writeLongLong, &Archive::readLongLong);
    return *this;
}

RecordFields &RecordFields::field(float &value)
{
    primitiveField(m_archive, value, &Archive::writeFloat, &Archive::readFloat);
    return *this;
}

RecordFields &RecordFields::field(double &value)
{
    primitiveField(m_archive, value, &Archive::writeDouble, &Archive::readDouble);
    return *this;
}

RecordFields &RecordFields::field(QString &value)
{
    primitiveField(m_archive, value, &Archive::writeString, &Archive::readString);
    // The whole string has been read by now, so cutting it does not shift the fields that follow.
    // With a limit of 5, 8 characters become 5; a negative limit cuts nothing.
    if (!m_archive.isStoring() && m_maxTextLength >= 0 && value.size() > m_maxTextLength)
        value.truncate(m_maxTextLength);
    return *this;
}

} // namespace platform

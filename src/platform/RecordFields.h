#pragma once

#include "platform/Archive.h"

#include <QString>

namespace platform {

// A record's fields listed once for both directions. A class's serialize names its fields in record
// order, and the list writes them to a storing archive or reads them back from a loading one:
//
//     platform::RecordFields(archive).version(1).field(m_nCycles).field(m_strCaption);
//
// so the fields written and the fields read cannot drift apart. A field read that must be checked
// before it is taken stays a separate read in its class.
class RecordFields
{
public:
    explicit RecordFields(Archive &archive)
        : m_archive(archive)
    {
    }

    // The level's version word (WORD): written as given; when loading, what was stored is passed
    // over, or kept in *stored when given.
    RecordFields &version(quint16 current, quint16 *stored = nullptr);
    // A LONG.
    RecordFields &field(qint32 &value);
    // A double.
    RecordFields &field(double &value);
    // A string, in the archive's 8-bit or 16-bit form.
    RecordFields &field(QString &value);

    bool isStoring() const { return m_archive.isStoring(); }

private:
    Archive &m_archive;
};

} // namespace platform

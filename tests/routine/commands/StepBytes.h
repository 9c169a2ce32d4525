#pragma once

#include "platform/Archive.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Hand-made archive bytes for the step tests.
namespace stepbytes {

// The bytes a function writes.
inline QByteArray write(const std::function<void(platform::Archive &)> &writer)
{
    QByteArray bytes;
    platform::Archive archive(&bytes);
    writer(archive);
    return bytes;
}

// The tag of a class on its first use in an archive: FFFF, schema 0, the name's length and the name.
inline void classTag(platform::Archive &archive, const char *name)
{
    archive.writeWord(0xFFFF);
    archive.writeWord(0);
    archive.writeWord(quint16(qstrlen(name)));
    archive.writeBytes(QByteArray(name));
}

// The base record of a step, as an older or the current version wrote it.
struct BaseRecord
{
    quint16 version = 3;
    QString name;
    QString comment;
    qint32 configured = 0;
    qint32 alwaysEdit = 0;
    QString variable;
    qint32 breakpoint = 0;
    qint32 enabled = 1;

    void write(platform::Archive &archive) const
    {
        archive.writeWord(version);
        archive.writeString(name);
        archive.writeString(comment);
        archive.writeLong(configured);
        archive.writeLong(alwaysEdit);
        if (version >= 2)
            archive.writeString(variable);
        if (version >= 3) {
            archive.writeLong(breakpoint);
            archive.writeLong(enabled);
        }
    }
};

} // namespace stepbytes

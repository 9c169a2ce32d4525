#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace platform {

// What tells whether a file changed since it was last read: a replaced file (as every save here
// replaces one) is another file, an edited one has another time or size.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &path)
    {
        FileStamp stamp;
        struct stat info{};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return stamp;
        stamp.exists = true;
        stamp.size = info.st_size;
        stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        stamp.inode = info.st_ino;
        stamp.device = info.st_dev;
        return stamp;
    }
};

} // namespace platform

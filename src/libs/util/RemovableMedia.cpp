/*
 * Lists the mount points of removable volumes, taken from the system or from an installed function
 * that replaces it for the whole process. Either list is sorted and stripped of duplicates, and
 * each call asks its source afresh.
 */
#include "libs/util/RemovableMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace removablemedia {

namespace {

Source &source()
{
    static Source installed;
    return installed;
}

// "1" in the removable flag of the block device behind a device path such as /dev/sdb1 or
// /dev/mmcblk0p1 (a partition's flag sits with its disk).
bool deviceIsRemovable(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // Follows links to the kernel's device name; a device that does not exist gives an empty path
    // and counts as not removable.
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return false;
    QString disk = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    // For sdb1 the resolved path ends in sdb/sdb1 and holds a "partition" file; dropping the last
    // part gives the disk sdb, where the flag is read.
    if (QFile::exists(disk + QStringLiteral("/partition")))
        disk = disk.section(QLatin1Char('/'), 0, -2);
    QFile flag(disk + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(1) == "1";
}

QStringList systemFolders()
{
    QStringList folders;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        if (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))
            || deviceIsRemovable(volume.device()))
            folders.append(root);
    }
    return folders;
}

} // namespace

QStringList MountedFolders()
{
    QStringList folders = source() ? source()() : systemFolders();
    std::sort(folders.begin(), folders.end());
    folders.removeDuplicates();
    return folders;
}

void SetSource(Source installed)
{
    source() = std::move(installed);
}

} // namespace removablemedia

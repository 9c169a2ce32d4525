/*
 * Checks entry names, renames and creates files through system calls, and works out the next image
 * number in a folder. The two file operations return errno values from calls that can refuse an
 * existing target. GetNextImageFileName only proposes a name; it creates nothing.
 */
#include "libs/util/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsSingleEntryName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

int RenameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors lead to the fallback; others, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace flag: look first, then rename.
    struct stat existing;
    // lstat does not follow links, so a symbolic link with a missing target also counts as
    // existing.
    if (lstat(target.constData(), &existing) == 0)
        return EEXIST;
    if (std::rename(source.constData(), target.constData()) == 0)
        return 0;
    return errno;
}

int CreateNewEmptyFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

QString GetNextImageFileName(const QString &folder, const QString &extension)
{
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return {};
    static const QRegularExpression numbered(QStringLiteral("^image(\\d{1,9})\\."),
                                             QRegularExpression::CaseInsensitiveOption);
    // Gaps are not filled and the extension is ignored: image0002.png and Image0007.jpg lead to
    // Image0008. With no match, 0 leads to Image0001.
    qint64 highest = 0;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toLongLong());
    }
    return QStringLiteral("Image%1.%2").arg(highest + 1, 4, 10, QLatin1Char('0')).arg(extension);
}

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Defined by the test programs alone (tests/support); weak, so that a program without it (the product)
// links with its address null.
extern "C" {
extern const int lumaxis_test_without_disk_sync __attribute__((weak));
}

namespace platform {
namespace {

const char kSuffix[] = ".saving";
constexpr int kSuffixLength = sizeof kSuffix - 1;
// A temporary untouched this long, and locked by nobody, belongs to a save that was killed.
constexpr time_t kStaleAfterSeconds = 60;
// ".", the file name, ".XXXXXX" and the suffix.
constexpr int kTemporaryNameOverhead = 1 + 7 + kSuffixLength;

std::atomic<SaveNoticeHandler> noticeHandler{nullptr};

void notice(const QString &text)
{
    if (const SaveNoticeHandler handler = noticeHandler.load())
        handler(text);
    else
        qWarning().noquote() << text;
}

QString shown(const QString &path)
{
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

// The name of a group, or its number when it has none.
QString groupName(gid_t gid)
{
    struct group entry{};
    struct group *found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// The longest name the folder's file system takes.
qsizetype nameLimit(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > kTemporaryNameOverhead ? qsizetype(limit) : 255;
}

// The file name as it stands in a temporary's name: whole, or its first characters when the
// temporary's name would pass the folder's limit (never a character cut in half).
QByteArray nameInTemporary(const QString &fileName, qsizetype limit)
{
    const qsizetype room = std::max<qsizetype>(limit - kTemporaryNameOverhead, 1);
    QString name = fileName;
    QByteArray encoded = QFile::encodeName(name);
    while (encoded.size() > room && !name.isEmpty()) {
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        encoded = QFile::encodeName(name);
    }
    return encoded;
}

// Makes a temporary for `fileName` in `folder`: its descriptor, or -1 with errno set.
int makeTemporary(const QString &folder, const QString &fileName, QString *path)
{
    QByteArray name = QFile::encodeName(folder) + "/." + nameInTemporary(fileName, nameLimit(folder)) + ".XXXXXX"
                      + kSuffix;
    const int fd = mkostemps(name.data(), kSuffixLength, O_CLOEXEC);
    if (fd >= 0) {
        *path = QFile::decodeName(name);
        // Held until the file is closed: a save running elsewhere never takes this one for stale.
        flock(fd, LOCK_EX | LOCK_NB);
    }
    return fd;
}

// Writes all of `bytes` at `offset`; 0, or the error number.
int writeAllAt(int fd, const char *data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
    return 0;
}

const QRegularExpression &temporaryName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.saving$"));
    return pattern;
}

int modeOf(QFileDevice::Permissions permissions)
{
    int mode = 0;
    if (permissions & QFileDevice::ReadOwner)
        mode |= S_IRUSR;
    if (permissions & QFileDevice::WriteOwner)
        mode |= S_IWUSR;
    if (permissions & QFileDevice::ExeOwner)
        mode |= S_IXUSR;
    if (permissions & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (permissions & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (permissions & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (permissions & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (permissions & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (permissions & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    return mode;
}

// The process's file-creation mask. Linux reports it in /proc; elsewhere it is read by setting it
// and putting it back at once.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The file a link leads to, through any chain of links; the path itself when it is no link.
QString resolveLinks(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current; // a loop: opening the temporary beside it still works, the rename reports it
}

// Waits until the folder's entries are on the disk, so that a file renamed into it stays renamed
// after a power cut. 0, or the error number. A file system that cannot sync a folder (it answers
// EINVAL) has nothing to wait for. A folder this user may write but not read cannot be opened for
// the sync at all (only a descriptor for reading can be synced): the rename stands, and a notice
// says that the sync was not possible.
int syncFolder(const QString &folder, const QString &target)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        notice(QStringLiteral("%1 was saved, but its folder could not be synced to the disk (this user may not "
                              "read the folder): a power cut soon after the save could undo it.")
                   .arg(shown(target)));
        return 0;
    }
    if (fd < 0)
        return errno;
    int result = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EINVAL)
            result = errno;
        break;
    }
    ::close(fd);
    return result;
}

} // namespace

SaveNoticeHandler setSaveNoticeHandler(SaveNoticeHandler handler)
{
    return noticeHandler.exchange(handler);
}

QString systemErrorText(int errorNumber)
{
    char buffer[256];
    const char *text = strerror_r(errorNumber, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

bool syncsToDisk()
{
    return !(&lumaxis_test_without_disk_sync && lumaxis_test_without_disk_sync);
}

AtomicFile::AtomicFile(const QString &path)
    : m_path(path)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::setPermissions(QFileDevice::Permissions permissions)
{
    m_mode = modeOf(permissions);
}

bool AtomicFile::fail(const QString &reason)
{
    setError(reason);
    return false;
}

void AtomicFile::setError(const QString &reason)
{
    if (!m_failed)
        m_error = reason;
    m_failed = true;
}

bool AtomicFile::open()
{
    discard();
    m_failed = false;
    m_error.clear();
    m_inPlaceReason.clear();
    m_target = m_followLinks ? resolveLinks(m_path) : QFileInfo(m_path).absoluteFilePath();
    const QFileInfo target(m_target);
    if (target.isDir())
        return fail(systemErrorText(EISDIR));
    const QString folder = target.absolutePath();
    removeStaleTemporaries(folder);

    struct stat existing{};
    const QByteArray targetName = QFile::encodeName(m_target);
    const bool inPlacePossible = m_mode < 0 && m_followLinks && ::stat(targetName.constData(), &existing) == 0
                                 && S_ISREG(existing.st_mode);
    // Replacing a file with other hard links would leave them the old contents.
    if (inPlacePossible && existing.st_nlink > 1 && openTargetInPlace())
        m_inPlaceReason = QStringLiteral("it has other hard links, which a replaced file would lose");

    int fd = makeTemporary(folder, target.fileName(), &m_temporary);
    if (fd < 0 && (errno == EACCES || errno == EPERM) && inPlacePossible) {
        if (m_targetFd < 0 && !openTargetInPlace())
            return fail(systemErrorText(errno));
        if (m_inPlaceReason.isEmpty())
            m_inPlaceReason = QStringLiteral("its folder takes no new file from this user");
        removeStaleTemporaries(stagingFolder());
        fd = makeTemporary(stagingFolder(), target.fileName(), &m_temporary);
    }
    if (fd < 0) {
        const int error = errno;
        discard();
        return fail(systemErrorText(error));
    }
    m_fd = fd;
    return true;
}

bool AtomicFile::openTargetInPlace()
{
    // Non-blocking and checked again: what is there now must still be a plain file.
    const int fd = ::open(QFile::encodeName(m_target).constData(),
                          O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EPERM;
        return false;
    }
    m_targetFd = fd;
    return true;
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return fail(m_failed ? m_error : systemErrorText(EBADF));
    if (m_failed)
        return false;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(systemErrorText(errno));
        if (written == 0)
            return fail(systemErrorText(ENOSPC));
        data += written;
        left -= written;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0 || m_failed) {
        if (!m_failed)
            setError(systemErrorText(EBADF));
        discard();
        return false;
    }
    if (!m_inPlaceReason.isEmpty())
        return commitInPlace(m_inPlaceReason);

    struct stat existing{};
    const QByteArray target = QFile::encodeName(m_target);
    const bool exists = (m_followLinks ? ::stat(target.constData(), &existing)
                                       : ::lstat(target.constData(), &existing)) == 0
                        && S_ISREG(existing.st_mode);
    int mode = m_mode;
    // A new file gets what the user's umask lets a new file have, as any other program's would.
    if (mode < 0)
        mode = exists ? int(existing.st_mode & 07777) : int(0666 & ~currentUmask());
    const auto failAndDiscard = [this](int errorNumber) {
        setError(systemErrorText(errorNumber));
        discard();
        return false;
    };
    // The file's group stays where this user may give it (a shared file of group "lab" stays the
    // lab's); the group first, since a change of group clears the set-id bits of the mode.
    struct stat made{};
    const bool groupChanged = exists && m_mode < 0 && fstat(m_fd, &made) == 0 && made.st_gid != existing.st_gid
                              && fchown(m_fd, uid_t(-1), existing.st_gid) != 0;
    if (fchmod(m_fd, mode_t(mode)) != 0)
        return failAndDiscard(errno);
    const bool sync = syncsToDisk();
    if (sync && fdatasync(m_fd) != 0)
        return failAndDiscard(errno);
    // Closing may report what the writes did not (a network file system flushes here).
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failAndDiscard(errno);
    if (::rename(QFile::encodeName(m_temporary).constData(), target.constData()) != 0) {
        const int refused = errno;
        // A sticky folder lets only the owners of the file and of the folder replace the file.
        if ((refused == EPERM || refused == EACCES) && exists && m_mode < 0 && m_followLinks) {
            const int reopened = ::open(QFile::encodeName(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
            if (reopened >= 0 && openTargetInPlace()) {
                m_fd = reopened;
                return commitInPlace(QStringLiteral("its folder does not let this user replace it"));
            }
            if (reopened >= 0)
                ::close(reopened);
        }
        return failAndDiscard(refused);
    }
    m_temporary.clear();
    if (groupChanged) {
        notice(QStringLiteral("%1 was saved with the group %2: this user may not give it its group %3.")
                   .arg(shown(m_target), groupName(made.st_gid), groupName(existing.st_gid)));
    }
    if (sync) {
        if (const int error = syncFolder(QFileInfo(m_target).absolutePath(), m_target); error != 0)
            return fail(systemErrorText(error));
    }
    return true;
}

bool AtomicFile::commitInPlace(const QString &why)
{
    const auto failAndDiscard = [this](int errorNumber) {
        setError(systemErrorText(errorNumber));
        discard();
        return false;
    };
    struct stat contents{};
    if (fstat(m_fd, &contents) != 0)
        return failAndDiscard(errno);
    const off_t size = contents.st_size;
    // The room the new contents need, reserved before the old ones are touched: a full disk or quota
    // then fails the save with the old file whole. File systems that cannot reserve go on without.
    if (size > 0) {
        int reserved = 0;
        do
            reserved = ::fallocate(m_targetFd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
        while (reserved == EINTR);
        if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG)
            return failAndDiscard(reserved);
    }
    // From here on the old contents are being overwritten.
    const auto damaged = [&](int errorNumber) {
        notice(QStringLiteral("%1 could not be saved in place (%2); the file may now be incomplete.")
                   .arg(shown(m_target), systemErrorText(errorNumber)));
        return failAndDiscard(errorNumber);
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (off_t offset = 0; offset < size;) {
        const ssize_t got = ::pread(m_fd, buffer.data(), std::size_t(std::min<off_t>(buffer.size(), size - offset)), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return damaged(got < 0 ? errno : EIO);
        if (const int error = writeAllAt(m_targetFd, buffer.constData(), std::size_t(got), offset); error != 0)
            return damaged(error);
        offset += got;
    }
    if (::ftruncate(m_targetFd, size) != 0)
        return damaged(errno);
    if (syncsToDisk() && fdatasync(m_targetFd) != 0)
        return damaged(errno);
    const int fd = m_targetFd;
    m_targetFd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return damaged(errno);
    discard();
    notice(QStringLiteral("%1 was saved in place, since %2: had the program or the computer stopped during the "
                          "save, the old file could have been lost.")
               .arg(shown(m_target), why));
    return true;
}

void AtomicFile::cancel()
{
    discard();
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_targetFd >= 0) {
        ::close(m_targetFd);
        m_targetFd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

int AtomicFile::removeStaleTemporaries(const QString &folder)
{
    return removeTemporaries(folder, std::time(nullptr) - kStaleAfterSeconds + 1);
}

int AtomicFile::removeTemporariesOfKilledSaves(const QString &folder, qint64 started)
{
    return removeTemporaries(folder, time_t(started));
}

QString AtomicFile::stagingFolder()
{
    return QDir::tempPath();
}

int AtomicFile::removeTemporaries(const QString &folder, qint64 changedBefore)
{
    const QDir dir(folder);
    const QStringList candidates = dir.entryList({QStringLiteral(".*") + QLatin1String(kSuffix)},
                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QString &name : candidates) {
        if (!temporaryName().match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info{};
        const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
                           && info.st_mtime < changedBefore && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

bool writeFileAtomically(const QString &path, QByteArrayView bytes, QString *error)
{
    AtomicFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace platform

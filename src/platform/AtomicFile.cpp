#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
// EINVAL) has nothing to wait for.
int syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    m_target = m_followLinks ? resolveLinks(m_path) : QFileInfo(m_path).absoluteFilePath();
    const QFileInfo target(m_target);
    if (target.isDir())
        return fail(systemErrorText(EISDIR));
    const QString folder = target.absolutePath();
    removeStaleTemporaries(folder);

    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.") + target.fileName()
                                        + QStringLiteral(".XXXXXX") + QLatin1String(kSuffix));
    const int fd = mkostemps(name.data(), kSuffixLength, O_CLOEXEC);
    if (fd < 0)
        return fail(systemErrorText(errno));
    m_fd = fd;
    m_temporary = QFile::decodeName(name);
    // Held until the file is closed: a save running elsewhere never takes this one for stale.
    flock(m_fd, LOCK_EX | LOCK_NB);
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
    int mode = m_mode;
    if (mode < 0) {
        struct stat existing{};
        const QByteArray target = QFile::encodeName(m_target);
        const bool exists = (m_followLinks ? ::stat(target.constData(), &existing)
                                           : ::lstat(target.constData(), &existing)) == 0;
        // A new file gets what the user's umask lets a new file have, as any other program's would.
        mode = exists && S_ISREG(existing.st_mode) ? int(existing.st_mode & 07777) : int(0666 & ~currentUmask());
    }
    const auto failAndDiscard = [this](int errorNumber) {
        setError(systemErrorText(errorNumber));
        discard();
        return false;
    };
    const bool sync = syncsToDisk();
    if (sync && fdatasync(m_fd) != 0)
        return failAndDiscard(errno);
    if (fchmod(m_fd, mode_t(mode)) != 0)
        return failAndDiscard(errno);
    // Closing may report what the writes did not (a network file system flushes here).
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return failAndDiscard(errno);
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failAndDiscard(errno);
    m_temporary.clear();
    if (sync) {
        if (const int error = syncFolder(QFileInfo(m_target).absolutePath()); error != 0)
            return fail(systemErrorText(error));
    }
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
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

int AtomicFile::removeStaleTemporaries(const QString &folder)
{
    const QDir dir(folder);
    const QStringList candidates = dir.entryList({QStringLiteral(".*") + QLatin1String(kSuffix)},
                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    const time_t now = std::time(nullptr);
    for (const QString &name : candidates) {
        if (!temporaryName().match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info{};
        const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
                           && now - info.st_mtime >= kStaleAfterSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0;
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

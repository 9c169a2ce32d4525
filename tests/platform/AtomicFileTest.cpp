#include "FileBytes.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ProfileStore.h"

#include "FileLimits.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>

using platform::AtomicFile;

namespace {

using testenv::readBytes;
using testenv::writeBytes;

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

int modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void age(const QString &path, int seconds)
{
    const time_t then = std::time(nullptr) - seconds;
    const utimbuf times{then, then};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Sets the process's umask for one test and puts the old one back.
class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    mode_t m_old;
};

} // namespace

// A new file gets what the user's umask allows, whichever writer makes it: the settings file with the
// administrator's password hash must not be readable by everybody under umask 077. A file that is
// there already keeps its own mode under any umask.
TEST(AtomicFile, NewFilesFollowTheUmaskAndOldFilesKeepTheirMode)
{
    struct Case {
        mode_t umask;
        int newMode;
    };
    for (const Case &c : {Case{022, 0644}, Case{077, 0600}, Case{027, 0640}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        const UmaskGuard guard(c.umask);
        const QDir folder(testenv::scratchDir());

        const QString plain = folder.filePath(QStringLiteral("plain.csv"));
        ASSERT_TRUE(platform::writeFileAtomically(plain, "x"));
        EXPECT_EQ(modeOf(plain), c.newMode);

        const QString config = folder.filePath(QStringLiteral("Config.ini"));
        ASSERT_TRUE(platform::IniFile::writeString(config, QStringLiteral("System"), QStringLiteral("Password"),
                                                   QStringLiteral("hash")));
        EXPECT_EQ(modeOf(config), c.newMode);

        const QString profile = folder.filePath(QStringLiteral("profile.ini"));
        {
            platform::ProfileStore store(profile);
            ASSERT_TRUE(store.writeInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), 1));
            ASSERT_TRUE(store.sync());
        }
        EXPECT_EQ(modeOf(profile), c.newMode);

        for (const int kept : {0640, 0604, 0666}) {
            const QString old = folder.filePath(QStringLiteral("old.ini"));
            writeBytes(old, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), mode_t(kept)), 0);
            ASSERT_TRUE(platform::writeFileAtomically(old, "new"));
            EXPECT_EQ(modeOf(old), kept);
        }
    }
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions)
{
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("data.csv"));
    writeBytes(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    QString error;
    ASSERT_TRUE(platform::writeFileAtomically(path, "new contents", &error)) << error.toStdString();
    EXPECT_EQ(readBytes(path), QByteArray("new contents"));
    EXPECT_EQ(modeOf(path), 0640);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("data.csv")});

    AtomicFile secret(QDir(folder).filePath(QStringLiteral("secret.ini")));
    secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(secret.open());
    ASSERT_TRUE(secret.write("hash"));
    ASSERT_TRUE(secret.commit());
    EXPECT_EQ(modeOf(QDir(folder).filePath(QStringLiteral("secret.ini"))), 0600);
}

TEST(AtomicFile, ShortWriteKeepsTheOldFileAndSaysWhy)
{
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("data.csv"));
    writeBytes(path, "old contents");

    bool written = true;
    QString error;
    {
        const testenv::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        written = platform::writeFileAtomically(path, QByteArray(100000, 'x'), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(error, platform::systemErrorText(EFBIG));
    EXPECT_NE(error, QStringLiteral("Unknown error"));
    EXPECT_EQ(readBytes(path), QByteArray("old contents"));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("data.csv")}) << "the temporary is removed";
}

// A real full disk: a small file system of its own in a child process, where the system allows one.
TEST(AtomicFile, FullDiskIsReportedInWords)
{
    const QString folder = testenv::scratchDir();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        const QByteArray mountPoint = QFile::encodeName(folder);
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // This user stays itself inside, or it could create no file.
            const auto put = [](const char *file, const QByteArray &text) {
                QFile map(QString::fromLatin1(file));
                return map.open(QIODevice::WriteOnly) && map.write(text) == text.size();
            };
            if (!put("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                || !put("/proc/self/setgroups", "deny")
                || !put("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
                ::_exit(77);
        } else if (::unshare(CLONE_NEWNS) != 0) {
            ::_exit(77);
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const QString path = folder + QStringLiteral("/data.csv");
        QString error;
        bool ok = platform::writeFileAtomically(path, "old contents", &error);
        const bool written = platform::writeFileAtomically(path, QByteArray(1 << 20, 'x'), &error);
        ok = ok && !written && readBytes(path) == QByteArray("old contents")
             && filesIn(folder) == QStringList{QStringLiteral("data.csv")};
        const QByteArray report = error.toUtf8();
        [[maybe_unused]] const ssize_t sent = ::write(pipeEnds[1], report.constData(), std::size_t(report.size()));
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    char buffer[512] = {};
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer - 1);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private file system can be mounted here; the file-size tests cover short writes";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the old file was not kept, or the temporary stayed";
    EXPECT_EQ(QString::fromUtf8(buffer, int(std::max<ssize_t>(got, 0))), platform::systemErrorText(ENOSPC));
    EXPECT_EQ(platform::systemErrorText(ENOSPC), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

TEST(AtomicFile, StaleTemporariesOfKilledSavesAreRemoved)
{
    const QString folder = testenv::scratchDir();
    const QDir dir(folder);
    const QString stale = dir.filePath(QStringLiteral(".image.png.Ab12Cd.saving"));
    const QString recent = dir.filePath(QStringLiteral(".image.png.Xy34Zw.saving"));
    const QString locked = dir.filePath(QStringLiteral(".sheet.xlsx.Lk56Mn.saving"));
    const QString foreign = dir.filePath(QStringLiteral(".other.csv.Fo78Rg.saving"));
    const QString unlike = dir.filePath(QStringLiteral(".notes.saving"));
    const QString link = dir.filePath(QStringLiteral(".link.csv.Li90Nk.saving"));
    for (const QString &path : {stale, recent, locked, foreign, unlike})
        writeBytes(path, QByteArray(1000, 'p'));
    ASSERT_TRUE(QFile::link(stale, link));
    for (const QString &path : {stale, locked, foreign, unlike})
        age(path, 3600);
    // A save running elsewhere holds its lock.
    const int lockFd = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    // Another user's file is not this program's to remove (only root can make one for the test).
    const bool otherOwner = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    ASSERT_TRUE(platform::writeFileAtomically(dir.filePath(QStringLiteral("data.csv")), "x"));

    QStringList expected{QStringLiteral("data.csv"), QFileInfo(recent).fileName(), QFileInfo(locked).fileName(),
                         QFileInfo(unlike).fileName(), QFileInfo(link).fileName()};
    if (otherOwner)
        expected << QFileInfo(foreign).fileName();
    expected.sort();
    EXPECT_EQ(filesIn(folder), expected);
    ::close(lockFd);
}

TEST(AtomicFile, LinksAreFollowedOrReplacedAsAsked)
{
    const QString folder = testenv::scratchDir();
    const QDir dir(folder);
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    const QString link = dir.filePath(QStringLiteral("link.ini"));
    writeBytes(target, "old");
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(platform::writeFileAtomically(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(target), QByteArray("through the link"));

    AtomicFile file(link);
    file.setFollowLinks(false);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("own file"));
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(link), QByteArray("own file"));
    EXPECT_EQ(readBytes(target), QByteArray("through the link")) << "the link's target must not be written";
}

TEST(AtomicFile, AnUncommittedFileLeavesNothingBehind)
{
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("data.csv"));
    writeBytes(path, "old");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        EXPECT_TRUE(QFileInfo::exists(file.temporaryPath()));
    }
    AtomicFile failed(path);
    ASSERT_TRUE(failed.open());
    failed.setError(QStringLiteral("the encoder gave up"));
    EXPECT_FALSE(failed.commit());
    EXPECT_EQ(failed.errorString(), QStringLiteral("the encoder gave up"));
    EXPECT_EQ(readBytes(path), QByteArray("old"));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("data.csv")});

    AtomicFile missingFolder(QDir(folder).filePath(QStringLiteral("no/such/data.csv")));
    EXPECT_FALSE(missingFolder.open());
    EXPECT_EQ(missingFolder.errorString(), platform::systemErrorText(ENOENT));
}

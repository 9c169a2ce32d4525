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
#include <QMap>

#include <fcntl.h>
#include <grp.h>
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
#include <vector>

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

struct stat statOf(const QString &path)
{
    struct stat info{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

// The notices of the saves a test makes, while it lives.
class NoticeRecorder
{
public:
    NoticeRecorder() : m_previous(platform::setSaveNoticeHandler(&record)) { notices().clear(); }
    ~NoticeRecorder() { platform::setSaveNoticeHandler(m_previous); }
    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    static QStringList &notices()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(const QString &text) { notices() << text; }
    platform::SaveNoticeHandler m_previous;
};

// Who saves in the tests of shared and protected folders, which root would pass whatever their modes:
// the tests' own user when they run as an ordinary one, else made-up ids (the system needs no names
// for them) that a child process takes on before it saves.
struct Saver
{
    bool switchUser = false; // true under root: the saves run as `uid`
    uid_t uid = 0;
    gid_t gid = 0;
    gid_t lab = 0; // a further group of the saver, the group of the shared files
    bool hasLab = false;
    uid_t colleague = 0; // another user, owner of shared folders and files (root only)
    gid_t strangers = 0; // a group the saver is not in (root only)

    static Saver make()
    {
        Saver saver;
        if (::geteuid() == 0) {
            saver.switchUser = true;
            saver.uid = 47101;
            saver.gid = 47101;
            saver.lab = 47102;
            saver.hasLab = true;
            saver.colleague = 47103;
            saver.strangers = 47104;
            return saver;
        }
        saver.uid = ::geteuid();
        saver.gid = ::getegid();
        std::vector<gid_t> groups(std::size_t(std::max(::getgroups(0, nullptr), 0)));
        const int count = ::getgroups(int(groups.size()), groups.data());
        for (int i = 0; i < count; ++i) {
            if (groups[std::size_t(i)] != saver.gid) {
                saver.lab = groups[std::size_t(i)];
                saver.hasLab = true;
                break;
            }
        }
        return saver;
    }

    // Owner and group of a path the test made (root can give them to anyone; an ordinary user only
    // to a group of its own).
    void own(const QString &path, uid_t owner, gid_t group) const
    {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), switchUser ? owner : uid_t(-1), group), 0)
            << path.toStdString() << ": " << std::strerror(errno);
    }
};

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// What the saves of a child process reported.
struct SaveReport
{
    QMap<QString, QString> results; // by path: "saved" or the reason it failed
    QStringList notices;
};

// Saves `contents` into each path as the saver, in a child process; temporaries that cannot go beside
// their file go to `staging`. The folders above the paths must let the saver through.
SaveReport saveAs(const Saver &saver, const QList<std::pair<QString, QByteArray>> &saves, const QString &staging)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (saver.switchUser) {
            const gid_t groups[] = {saver.lab};
            if (::setgroups(1, groups) != 0 || ::setgid(saver.gid) != 0 || ::setuid(saver.uid) != 0)
                ::_exit(3);
        }
        qputenv("TMPDIR", QFile::encodeName(staging));
        const NoticeRecorder recorder;
        QStringList lines;
        for (const auto &[path, contents] : saves) {
            QString error;
            const bool saved = platform::writeFileAtomically(path, contents, &error);
            lines << QStringLiteral("result\t%1\t%2").arg(path, saved ? QStringLiteral("saved") : error);
        }
        for (const QString &text : NoticeRecorder::notices())
            lines << QStringLiteral("notice\t") + text;
        const QByteArray report = lines.join(QLatin1Char('\n')).toUtf8();
        for (qsizetype sent = 0; sent < report.size();) {
            const ssize_t written = ::write(pipeEnds[1], report.constData() + sent, std::size_t(report.size() - sent));
            if (written <= 0)
                ::_exit(4);
            sent += written;
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        report.append(buffer, got);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saving child failed, status " << status;
    SaveReport result;
    for (const QString &line : QString::fromUtf8(report).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.value(0) == QLatin1String("result"))
            result.results.insert(parts.value(1), parts.value(2));
        else
            result.notices << parts.mid(1).join(QLatin1Char('\t'));
    }
    return result;
}

bool anyContains(const QStringList &texts, const QString &path, const QString &what)
{
    for (const QString &text : texts) {
        if (text.contains(path) && text.contains(what))
            return true;
    }
    return false;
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

// A shared file (another user's, of the group "lab", rw-rw-r--) saved by a member of the lab stays the
// lab's, with its mode; a file of a group the saver is not in gets the saver's group, and the log says
// so. The folder has no set-group bit, which would give every new file its group anyway.
TEST(AtomicFile, ASharedFileKeepsItsGroupAndMode)
{
    const Saver saver = Saver::make();
    if (!saver.hasLab)
        GTEST_SKIP() << "this user is in no group besides its own, and only root can make up one";
    const QString root = testenv::scratchDir();
    setMode(root, 0755);
    const QString shared = QDir(root).filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    saver.own(shared, saver.colleague, saver.lab);
    setMode(shared, 0775);

    struct Case
    {
        const char *name;
        gid_t group;
        mode_t mode;
        gid_t groupAfter;
        bool noticed; // the log says that the group could not be kept
    };
    std::vector<Case> cases{{"results.csv", saver.lab, 0664, saver.lab, false},
                            {"private.csv", saver.lab, 0660, saver.lab, false}};
    if (saver.switchUser)
        cases.push_back({"open.csv", saver.strangers, 0666, saver.gid, true});
    QList<std::pair<QString, QByteArray>> saves;
    for (const Case &c : cases) {
        const QString path = QDir(shared).filePath(QLatin1String(c.name));
        writeBytes(path, "old");
        saver.own(path, saver.colleague, c.group);
        setMode(path, c.mode);
        saves.append({path, QByteArray("new ") + c.name});
    }
    const QString staging = QDir(root).filePath(QStringLiteral("staging"));
    ASSERT_TRUE(QDir().mkdir(staging));
    saver.own(staging, saver.uid, saver.gid);

    const SaveReport report = saveAs(saver, saves, staging);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(shared).filePath(QLatin1String(c.name));
        EXPECT_EQ(report.results.value(path), QStringLiteral("saved"));
        EXPECT_EQ(readBytes(path), QByteArray("new ") + c.name);
        const struct stat info = statOf(path);
        EXPECT_EQ(info.st_gid, c.groupAfter);
        EXPECT_EQ(int(info.st_mode & 07777), int(c.mode));
        EXPECT_EQ(anyContains(report.notices, path, QStringLiteral("may not give it its group")), c.noticed)
            << report.notices.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(filesIn(shared).size(), qsizetype(cases.size())) << "no temporary stays";
}

// A file with a second name (a hard link) is saved into the same file, so that both names show the
// new contents; the log says that it was saved in place.
TEST(AtomicFile, HardLinksKeepSharingTheFile)
{
    const NoticeRecorder recorder;
    const QString folder = testenv::scratchDir();
    const QString path = QDir(folder).filePath(QStringLiteral("calibration.ini"));
    const QString other = QDir(folder).filePath(QStringLiteral("calibration-link.ini"));
    writeBytes(path, QByteArray(5000, 'o'));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const ino_t inode = statOf(path).st_ino;

    for (const QByteArray &contents : {QByteArray("shorter"), QByteArray(3 << 20, 'L')}) {
        QString error;
        ASSERT_TRUE(platform::writeFileAtomically(other, contents, &error)) << error.toStdString();
        EXPECT_EQ(readBytes(path), contents);
        EXPECT_EQ(readBytes(other), contents);
        EXPECT_EQ(statOf(path).st_ino, inode);
        EXPECT_EQ(statOf(path).st_nlink, nlink_t(2));
        EXPECT_EQ(modeOf(path), 0640);
    }
    EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("calibration-link.ini"), QStringLiteral("calibration.ini")}));
    ASSERT_EQ(NoticeRecorder::notices().size(), 2);
    EXPECT_TRUE(anyContains(NoticeRecorder::notices(), other, QStringLiteral("saved in place")));
    EXPECT_TRUE(NoticeRecorder::notices().first().contains(QStringLiteral("the old file could have been lost")));

    // A file the caller wants to have its own permissions is never written through another name.
    AtomicFile secret(path);
    secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(secret.open());
    ASSERT_TRUE(secret.write("secret"));
    ASSERT_TRUE(secret.commit());
    EXPECT_EQ(readBytes(path), QByteArray("secret"));
    EXPECT_EQ(readBytes(other), QByteArray(3 << 20, 'L'));
}

// Where the folder takes no new file from the saver, a file the saver may write is saved in place
// (the log says the old file could have been lost on a crash); anything else is refused with the
// system's reason. A sticky shared folder lets the saver make a temporary but not replace another
// user's file with it: that file is saved in place too.
TEST(AtomicFile, FilesInFoldersThatTakeNoNewFileAreSavedInPlaceOrRefusedWithTheReason)
{
    const Saver saver = Saver::make();
    const QString root = testenv::scratchDir();
    setMode(root, 0755);
    const QString staging = QDir(root).filePath(QStringLiteral("staging"));
    ASSERT_TRUE(QDir().mkdir(staging));
    saver.own(staging, saver.uid, saver.gid);
    const QString locked = QDir(root).filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    saver.own(locked, saver.uid, saver.gid);
    const QString sticky = QDir(root).filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir().mkdir(sticky));
    saver.own(sticky, saver.colleague, saver.gid);

    struct Case
    {
        const char *name;
        QString folder;
        bool exists;
        uid_t owner;
        mode_t mode;
        QString result; // "saved", or the reason the save failed
        bool inPlace;
    };
    std::vector<Case> cases{
        {"writable file in a read-only folder", locked, true, saver.uid, 0644, QStringLiteral("saved"), true},
        {"read-only file in a read-only folder", locked, true, saver.uid, 0444, platform::systemErrorText(EACCES), false},
        {"new file in a read-only folder", locked, false, saver.uid, 0, platform::systemErrorText(EACCES), false},
    };
    if (saver.switchUser) {
        cases.push_back({"another user's writable file in a sticky folder", sticky, true, saver.colleague, 0666,
                         QStringLiteral("saved"), true});
        cases.push_back({"another user's read-only file in a sticky folder", sticky, true, saver.colleague, 0644,
                         platform::systemErrorText(EPERM), false});
        cases.push_back({"own file in another user's sticky folder", sticky, true, saver.uid, 0644,
                         QStringLiteral("saved"), false});
    }
    QList<std::pair<QString, QByteArray>> saves;
    std::vector<ino_t> inodes;
    for (const Case &c : cases) {
        const QString path = QDir(c.folder).filePath(QLatin1String(c.name));
        if (c.exists) {
            writeBytes(path, QByteArray(300, 'o'));
            saver.own(path, c.owner, saver.gid);
            setMode(path, c.mode);
        }
        inodes.push_back(c.exists ? statOf(path).st_ino : 0);
        saves.append({path, QByteArray("new contents of the ") + c.name});
    }
    setMode(locked, 0555);
    setMode(sticky, 01777);
    const QStringList lockedBefore = filesIn(locked);
    const QStringList stickyBefore = filesIn(sticky);

    const SaveReport report = saveAs(saver, saves, staging);
    setMode(locked, 0755);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString path = QDir(c.folder).filePath(QLatin1String(c.name));
        EXPECT_EQ(report.results.value(path), c.result);
        const bool saved = c.result == QLatin1String("saved");
        EXPECT_EQ(readBytes(path), saved ? saves[qsizetype(i)].second : c.exists ? QByteArray(300, 'o') : QByteArray());
        if (c.exists)
            EXPECT_EQ(statOf(path).st_ino == inodes[i], !saved || c.inPlace) << "saved in place, or replaced";
        else
            EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(anyContains(report.notices, path, QStringLiteral("the old file could have been lost")), c.inPlace)
            << report.notices.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(filesIn(locked), lockedBefore);
    EXPECT_EQ(filesIn(sticky), stickyBefore) << "no temporary stays";
    EXPECT_EQ(filesIn(staging), QStringList{}) << "no temporary stays";
}

// A temporary's name holds the file's name, shortened where it would pass the file system's limit of
// 255 bytes, never in the middle of a character: names up to the limit are saved, new or replaced.
TEST(AtomicFile, NamesUpToTheLimitAreSaved)
{
    const QString folder = testenv::scratchDir();
    const QString e = QStringLiteral("\u00e9"); // two bytes in UTF-8
    const QString m = QString::fromUtf8("\xF0\x9F\x94\xAC"); // a microscope, four bytes
    const struct
    {
        QString name;
        int bytes;
    } cases[] = {
        {QString(237, QLatin1Char('a')) + QStringLiteral(".tif"), 241},
        {QString(246, QLatin1Char('b')) + QStringLiteral(".tif"), 250},
        {QString(251, QLatin1Char('c')) + QStringLiteral(".tif"), 255},
        {e.repeated(123) + QStringLiteral("dd.script"), 255},
        {m.repeated(61) + QStringLiteral("ssss.script"), 255},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_EQ(QFile::encodeName(c.name).size(), c.bytes);
        const QString path = QDir(folder).filePath(c.name);
        QString error;
        EXPECT_TRUE(platform::writeFileAtomically(path, "first", &error)) << error.toStdString();
        const ino_t first = statOf(path).st_ino;
        EXPECT_TRUE(platform::writeFileAtomically(path, "second", &error)) << error.toStdString();
        EXPECT_EQ(readBytes(path), QByteArray("second"));
        EXPECT_NE(statOf(path).st_ino, first) << "replaced, not written in place";
        EXPECT_EQ(filesIn(folder), QStringList{c.name});
        QFile::remove(path);
    }
    // A name beyond the limit cannot be a file at all.
    QString error;
    EXPECT_FALSE(platform::writeFileAtomically(QDir(folder).filePath(QString(256, QLatin1Char('x'))), "x", &error));
    EXPECT_EQ(error, platform::systemErrorText(ENAMETOOLONG));
}

// At the program's start: a temporary last changed before the start and held by nobody belongs to a
// save that was killed, however recently; one changed since, or held, belongs to a save that runs.
TEST(AtomicFile, TemporariesOfSavesKilledBeforeTheStartAreRemoved)
{
    const QString folder = testenv::scratchDir();
    const QDir dir(folder);
    const time_t started = std::time(nullptr) - 30;
    const QString killed = dir.filePath(QStringLiteral(".grains.script.Ab12Cd.saving"));
    const QString killedLongAgo = dir.filePath(QStringLiteral(".frozen.tif.Ef34Gh.saving"));
    const QString running = dir.filePath(QStringLiteral(".Lumaxis.ini.Ij56Kl.saving"));
    const QString held = dir.filePath(QStringLiteral(".Config.ini.Mn78Op.saving"));
    const QString unlike = dir.filePath(QStringLiteral(".Config.ini.saving"));
    for (const QString &path : {killed, killedLongAgo, running, held, unlike})
        writeBytes(path, "partial");
    age(killed, 40); // 10 seconds before the start: the minute of a save's own sweep has not passed
    age(killedLongAgo, 7200);
    age(held, 7200);
    age(unlike, 7200);
    const int lockFd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);

    EXPECT_EQ(AtomicFile::removeTemporariesOfKilledSaves(folder, started), 2);
    QStringList expected{QFileInfo(running).fileName(), QFileInfo(held).fileName(), QFileInfo(unlike).fileName()};
    expected.sort();
    EXPECT_EQ(filesIn(folder), expected);
    ::close(lockFd);
}

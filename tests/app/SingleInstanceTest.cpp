/*
 * Checks how a second start of the program passes its arguments to the one already running: the
 * byte frame that carries them, the private folder around the socket, and the channel that sends
 * and receives. The frame tests work on bytes alone, while the channel tests use real sockets. In
 * the fixture, the server and its clients share one process, so the server takes in connections
 * while a signal spy's wait runs the event loop. File rights, foreign users and environment
 * variables are set up for real; tests that need another user are skipped unless run as root.
 */
#include "app/start/SingleInstance.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using handover::FrameStatus;

// Generous bounds: the waits end as soon as the awaited signal arrives.
constexpr int kWaitMs = testenv::kHangGuardMs;
// Serves as both user and group id, in chown as well as in setgid and setuid.
constexpr uid_t kNobody = 65534;

// Big-endian whatever the machine's byte order: 1000 becomes the bytes 00 00 03 E8.
QByteArray word(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The prefix counts the payload only, not its own four bytes: "LX" gives 00 00 00 02 followed by
// the two letters, six bytes in all.
QByteArray frameOf(const QByteArray &payload)
{
    return word(quint32(payload.size())) + payload;
}

mode_t modeOf(const QString &path)
{
    // lstat reports on a link itself, not on its target. The structure starts zeroed, so a path
    // that cannot be read gives mode 0.
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Drops the file type but keeps the set-id and sticky bits, so a comparison with 0700 also
    // fails if one of those is set.
    return info.st_mode & 07777;
}

TEST(HandOverFrame, ArgumentsSurviveTheRoundTrip)
{
    // No arguments and one empty argument are different inputs and must stay so after decoding.
    const QList<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("/tName=Ann Lee"), QStringLiteral("/x=secret")},
        {QStringLiteral("/home/anna/my images/a b.png"), QStringLiteral("\"quoted\""), QStringLiteral("åäö ✓")},
        {QString(200000, QLatin1Char('x'))},
    };
    for (const QStringList &arguments : cases) {
        // Cut to 60 characters, or the 200000-character argument would flood a failure message.
        SCOPED_TRACE(arguments.join(QLatin1Char('|')).left(60).toStdString());
        const QByteArray frame = handover::EncodeArguments(arguments);
        ASSERT_FALSE(frame.isEmpty());
        // The old entry shows whether the decoder replaces the list or merely appends to it.
        QStringList decoded = {QStringLiteral("stale")};
        EXPECT_EQ(handover::DecodeFrame(frame, decoded), FrameStatus::Complete);
        EXPECT_EQ(decoded, arguments);

        // Any shorter piece is incomplete, never misread.
        for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(4), frame.size() / 2, frame.size() - 1}) {
            // Cuts 0 and 3 end inside the length prefix, 4 ends right after it, and the other two
            // fall further on.
            QStringList partial;
            EXPECT_EQ(handover::DecodeFrame(frame.left(cut), partial), FrameStatus::Incomplete) << cut;
        }
    }
}

TEST(HandOverFrame, ArgumentsBeyondTheFrameLimitAreNotEncoded)
{
    // The text alone fills the limit, so the tag, count and length around it push the payload
    // over.
    EXPECT_TRUE(handover::EncodeArguments({QString(handover::MaxFrameBytes, QLatin1Char('a'))}).isEmpty());
    // Each argument would fit alone. Dividing by three loses at most two bytes, fewer than the
    // three length words add, so the sum is over the limit.
    EXPECT_TRUE(handover::EncodeArguments(QStringList(3, QString(handover::MaxFrameBytes / 3, QLatin1Char('a'))))
                    .isEmpty());
}

TEST(HandOverFrame, DamagedFramesAreRefusedBeforeAnythingIsTaken)
{
    // A valid payload is this tag, a word with the number of arguments, then for each argument a
    // word with its byte length and its UTF-8 bytes.
    const QByteArray tag("LXA1");
    const QByteArray good = handover::EncodeArguments({QStringLiteral("/u=anna")});
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Invalid must be told from Incomplete, since a reader would go on waiting after the latter.
    // An oversized prefix is therefore refused before its body arrives: "GET " read as a length is
    // 1195725856. In the UTF-8 case, C3 opens a two-byte character that 28 cannot continue. Bytes
    // after a complete frame also make it invalid, even when they form a second good frame.
    const Case cases[] = {
        {"huge length prefix", word(0xFFFFFFFFu) + QByteArray("garbage")},
        {"length just over the limit", word(handover::MaxFrameBytes + 1)},
        {"length too short for a header", frameOf(QByteArray("LX"))},
        {"unknown tag", frameOf(QByteArray("HTTP") + word(0))},
        {"text instead of a frame", QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"count far beyond the bytes", frameOf(tag + word(0x7FFFFFFF))},
        {"argument longer than the frame", frameOf(tag + word(1) + word(1000) + QByteArray("abc"))},
        {"argument length cut off", frameOf(tag + word(2) + word(1) + QByteArray("a") + QByteArray("\0\0", 2))},
        {"not UTF-8", frameOf(tag + word(1) + word(2) + QByteArray("\xC3\x28"))},
        {"bytes after the last argument", frameOf(tag + word(0) + QByteArray("zz"))},
        {"bytes after the frame", good + QByteArray("x")},
        {"two frames at once", good + good},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On an invalid frame the caller's list must stay as it was, with the reason given in the
        // problem text.
        QStringList arguments = {QStringLiteral("untouched")};
        QString problem;
        EXPECT_EQ(handover::DecodeFrame(c.bytes, arguments, &problem), FrameStatus::Invalid);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_EQ(arguments, QStringList{QStringLiteral("untouched")});
    }
}

TEST(PrivateFolder, IsMadeOrNarrowedToTheOwnerAndRefusedOtherwise)
{
    const QDir scratch(testenv::scratchDir());

    const QString made = scratch.filePath(QStringLiteral("made"));
    ASSERT_TRUE(EnsurePrivateFolder(made));
    EXPECT_EQ(modeOf(made), mode_t(0700));

    const QString open = scratch.filePath(QStringLiteral("open"));
    // The rights are set with chmod afterwards, because those of a new folder are reduced by the
    // process's umask.
    ASSERT_TRUE(scratch.mkdir(QStringLiteral("open")));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    ASSERT_TRUE(EnsurePrivateFolder(open));
    EXPECT_EQ(modeOf(open), mode_t(0700)) << "wider rights are narrowed";

    const QString link = scratch.filePath(QStringLiteral("link"));
    // The target is the folder accepted above, so only the link itself can be the reason for the
    // refusal.
    ASSERT_TRUE(QFile::link(made, link));
    QString problem;
    EXPECT_FALSE(EnsurePrivateFolder(link, &problem)) << "a link could lead anywhere";
    EXPECT_TRUE(problem.contains(QStringLiteral("not a folder")));

    const QString file = scratch.filePath(QStringLiteral("file"));
    // The temporary closes at the end of the statement and leaves an empty file under the name.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(EnsurePrivateFolder(file));

    // Two levels of parents are missing here, and the call must fail.
    EXPECT_FALSE(EnsurePrivateFolder(scratch.filePath(QStringLiteral("no/such/parent"))));
}

TEST(PrivateFolder, AnotherUsersFolderIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    const QString folder = QDir(testenv::scratchDir()).filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    QString problem;
    EXPECT_FALSE(EnsurePrivateFolder(folder, &problem));
    // The text shows that ownership caused the refusal, not the folder's rights.
    EXPECT_TRUE(problem.contains(QStringLiteral("another user")));
}

// Starts each test with a listening server and a spy on each of its two outcomes. The spies are
// declared after the server, so they are destroyed before it.
class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is not made here: Listen has to create it, with the rights checked in the
        // first test.
        folder = QDir(testenv::scratchDir()).filePath(QStringLiteral("lumaxis"));
        socketPath = folder + QStringLiteral("/LUMAXIS_APP_SERVER");
        server = std::make_unique<CInstanceChannel>(socketPath);
        ASSERT_TRUE(server->Listen()) << server->ErrorString().toStdString();
        received = std::make_unique<QSignalSpy>(server.get(), &CInstanceChannel::ArgumentsReceived);
        rejected = std::make_unique<QSignalSpy>(server.get(), &CInstanceChannel::ConnectionRejected);
    }

    // Sends raw bytes as a hostile client would, then hangs up.
    void sendRaw(const QByteArray &bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(kWaitMs));
        socket.write(bytes);
        // write only queues the bytes, so they are flushed before hanging up; otherwise a case
        // could lose part of its input.
        while (socket.bytesToWrite() > 0)
            ASSERT_TRUE(socket.waitForBytesWritten(kWaitMs));
        socket.disconnectFromServer();
    }

    void expectHandOverStillWorks()
    {
        CInstanceChannel client(socketPath);
        const int before = int(received->count());
        ASSERT_EQ(client.HandOver({QStringLiteral("/u=after")}), CInstanceChannel::HandOverResult::HandedOver);
        // A spy's wait succeeds only for a signal emitted while it runs, so one that has already
        // arrived is looked for first.
        ASSERT_TRUE(received->count() > before || received->wait(kWaitMs));
        EXPECT_EQ(received->last().at(0).toStringList(), QStringList{QStringLiteral("/u=after")});
    }

    QString folder;
    QString socketPath;
    std::unique_ptr<CInstanceChannel> server;
    std::unique_ptr<QSignalSpy> received;
    std::unique_ptr<QSignalSpy> rejected;
};

TEST_F(InstanceChannelTest, ListensInAFolderOnlyTheUserCanReach)
{
    EXPECT_TRUE(server->IsListening());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    // Masks out the owner's bits: only the rights of group and others must be zero.
    EXPECT_EQ(modeOf(socketPath) & 077, mode_t(0)) << "the socket itself is the user's only";
}

TEST_F(InstanceChannelTest, ALaterStartHandsItsArgumentsOver)
{
    CInstanceChannel client(socketPath);
    // The trailing empty argument must not be dropped on the way.
    const QStringList arguments = {QStringLiteral("/tName=Ann Lee"), QStringLiteral("/x=secret"), QString()};
    EXPECT_EQ(client.HandOver(arguments), CInstanceChannel::HandOverResult::HandedOver);
    ASSERT_TRUE(received->wait(kWaitMs));
    EXPECT_EQ(received->at(0).at(0).toStringList(), arguments);

    EXPECT_EQ(client.HandOver({}), CInstanceChannel::HandOverResult::HandedOver);
    ASSERT_TRUE(received->wait(kWaitMs));
    EXPECT_EQ(received->at(1).at(0).toStringList(), QStringList()) << "a start without arguments still counts";
    EXPECT_EQ(rejected->count(), 0);
}

TEST_F(InstanceChannelTest, WithoutARunningInstanceNothingIsHandedOver)
{
    // After Close a client must report that no instance is there, which is a result of its own and
    // not a failed hand-over.
    server->Close();
    CInstanceChannel client(socketPath);
    EXPECT_EQ(client.HandOver({QStringLiteral("/u=anna")}), CInstanceChannel::HandOverResult::NoInstance);
}

TEST_F(InstanceChannelTest, ASocketLeftBehindIsReplaced)
{
    // A run that was killed leaves its socket file; nobody answers on it.
    server.reset();
    const QByteArray path = QFile::encodeName(socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating null. The path must be shorter than sun_path,
    // which holds 108 bytes on Linux.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind creates the socket file and close does not remove it. With no listener behind it, a
    // connection is refused, just as after a killed run.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath));

    CInstanceChannel next(socketPath);
    // The dead file must not pass for a running instance, nor may it keep Listen from binding the
    // same path.
    EXPECT_EQ(next.HandOver({}), CInstanceChannel::HandOverResult::NoInstance);
    ASSERT_TRUE(next.Listen()) << next.ErrorString().toStdString();
    QSignalSpy nextReceived(&next, &CInstanceChannel::ArgumentsReceived);
    CInstanceChannel client(socketPath);
    EXPECT_EQ(client.HandOver({QStringLiteral("/s")}), CInstanceChannel::HandOverResult::HandedOver);
    EXPECT_TRUE(nextReceived.wait(kWaitMs));
}

TEST_F(InstanceChannelTest, HostileClientsAreDroppedAndTheChannelKeepsServing)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray good = handover::EncodeArguments({QStringLiteral("/u=anna")});
    // The garbage starts with 01 02 03 04, a length of 16909060. The partial frame and the bare
    // length prefix are merely incomplete, and turn into rejections because sendRaw hangs up
    // without sending the rest.
    const Case cases[] = {
        {"garbage", QByteArray("\x01\x02\x03\x04garbage that is no frame at all")},
        {"huge length prefix", word(0xFFFFFFF0u)},
        {"partial frame", good.left(good.size() - 3)},
        {"header only", good.left(4)},
        {"count beyond the bytes", frameOf(QByteArray("LXA1") + word(0x40000000))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(rejected->count());
        sendRaw(c.bytes);
        ASSERT_TRUE(rejected->count() > before || rejected->wait(kWaitMs));
        EXPECT_EQ(received->count(), 0);
    }
    expectHandOverStillWorks();
}

TEST_F(InstanceChannelTest, AFrameArrivingInPiecesIsPutTogether)
{
    const QByteArray frame = handover::EncodeArguments({QStringLiteral("/tName=In Pieces")});
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(kWaitMs));
    // The 16-character argument makes a frame of 32 bytes, sent as six pieces of five bytes and
    // one of two.
    for (qsizetype offset = 0; offset < frame.size(); offset += 5) {
        socket.write(frame.mid(offset, 5));
        ASSERT_TRUE(socket.waitForBytesWritten(kWaitMs));
    }
    ASSERT_TRUE(received->wait(kWaitMs));
    EXPECT_EQ(received->at(0).at(0).toStringList(), QStringList{QStringLiteral("/tName=In Pieces")});
}

TEST_F(InstanceChannelTest, ArgumentsAreNotHandedToASocketInAFolderOthersCanReach)
{
    // Someone else's socket in an open folder could collect a password.
    const QString openFolder = QDir(testenv::scratchDir()).filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(openFolder));
    ::chmod(QFile::encodeName(openFolder).constData(), 0777);
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(openFolder + QStringLiteral("/LUMAXIS_APP_SERVER")));

    CInstanceChannel client(impostor.fullServerName());
    EXPECT_EQ(client.HandOver({QStringLiteral("/x=secret")}), CInstanceChannel::HandOverResult::NoInstance);
    // A zero timeout only polls, which is enough: a connection made during HandOver would already
    // be queued on the listening socket.
    EXPECT_FALSE(impostor.waitForNewConnection(0)) << "not even connected to";
}

// Runs in a child process as another user: connects to the socket and sends a frame. The exit code is
// 0 when the frame was sent, 1 when the connection was refused, 2 when the child could not switch user.
int connectAsAnotherUser(const QByteArray &socketPath, const QByteArray &frame)
{
    // The child leaves through _exit on every path, so it never runs the exit handlers and test
    // teardown copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id has been given up, the process may no longer
        // change its group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(1);
        const ssize_t written = ::write(fd, frame.constData(), size_t(frame.size()));
        ::close(fd);
        ::_exit(written == frame.size() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and gives -1, which matches none of the expected
    // results.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceChannelTest, AnotherUserCannotHandOverArguments)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const QByteArray path = QFile::encodeName(socketPath);
    const QByteArray frame = handover::EncodeArguments({QStringLiteral("/u=intruder")});
    // Everybody may pass through the folders above, so that only the channel's own folder counts.
    ::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0711);

    // This 1 carries weight only together with the 0 below, which proves that the folders further
    // up let the other user through.
    EXPECT_EQ(connectAsAnotherUser(path, frame), 1) << "the private folder keeps other users out";

    // Even when the folder and the socket are opened up, the channel refuses the other user.
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    ::chmod(path.constData(), 0777);
    // The kernel queues the connection and buffers the bytes before the server looks at them, so 0
    // means sent, not accepted. The refusal comes while the wait below runs the event loop.
    ASSERT_EQ(connectAsAnotherUser(path, frame), 0);
    ASSERT_TRUE(rejected->wait(kWaitMs));
    EXPECT_EQ(rejected->at(0).at(0).toString(), QStringLiteral("connection of another user"));
    EXPECT_EQ(received->count(), 0);
}

TEST(InstanceChannel, TheDefaultSocketIsTheUsersAndTheInstallationsOwn)
{
    const QString path = CInstanceChannel::DefaultSocketPath();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_TRUE(path.startsWith(runtime + QStringLiteral("/lumaxis/"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("LUMAXIS_APP_SERVER-")));
    // A Unix socket address has room for 108 bytes on Linux, terminator included, so a longer path
    // could not be bound.
    EXPECT_LE(QFile::encodeName(path).size(), 100);

    const QByteArray previous = qgetenv("LUMAXIS_DATA_DIR");
    qputenv("LUMAXIS_DATA_DIR", QFile::encodeName(testenv::scratchDir()));
    EXPECT_NE(CInstanceChannel::DefaultSocketPath(), path) << "another installation runs its own instance";
    qputenv("LUMAXIS_DATA_DIR", previous);
}

// Without a runtime folder the socket goes under the user's cache folder, which another user cannot
// make first, never under a name in the shared temporary folder.
TEST(InstanceChannel, WithoutARuntimeFolderTheSocketIsInTheUsersCache)
{
    // The environment belongs to the whole process and is put back at the end. The checks in
    // between are all EXPECT, because a failing ASSERT would return early and leave it changed for
    // later tests.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    const QByteArray home = qgetenv("HOME");
    const QString cache = testenv::scratchDir();
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString path = CInstanceChannel::DefaultSocketPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), cache + QStringLiteral("/lumaxis"));
    EXPECT_FALSE(path.contains(QStringLiteral("/lumaxis-"))) << "no name in the shared temporary folder: " << path.toStdString();

    const QString otherHome = testenv::scratchDir();
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(otherHome));
    // With neither variable set, the path falls back to .cache under HOME.
    EXPECT_EQ(QFileInfo(CInstanceChannel::DefaultSocketPath()).absolutePath(), otherHome + QStringLiteral("/.cache/lumaxis"));

    // A channel there works, the missing cache folder made on the way.
    CInstanceChannel channel(CInstanceChannel::DefaultSocketPath());
    EXPECT_TRUE(channel.Listen()) << channel.ErrorString().toStdString();
    EXPECT_EQ(modeOf(otherHome + QStringLiteral("/.cache/lumaxis")), mode_t(0700));
    channel.Close();

    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("HOME", home);
    // The variable was removed above, so if it was unset at the start there is nothing to restore.
    if (!cacheHome.isNull())
        qputenv("XDG_CACHE_HOME", cacheHome);
}

} // namespace

/*
 * Passes the arguments of a later start to the running program over a local socket. The later
 * start calls HandOver, which sends one length-prefixed frame; the running program listens,
 * collects the bytes of each connection in Serve and emits ArgumentsReceived once DecodeFrame
 * finds the frame complete. HandOver has to be tried before Listen, because Listen removes a
 * socket file that is in its way and relies on nobody having answered there. The socket lies in a
 * folder closed to other users, and both ends also compare the peer's user id with their own.
 */
#include "app/start/SingleInstance.h"

#include "libs/util/ConfigFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handover {
namespace {

// A character array without a terminating zero, so sizeof gives exactly the four bytes that go
// into the frame.
constexpr char kTag[4] = {'L', 'X', 'A', '1'};
constexpr qsizetype kWordBytes = 4;

void appendWord(QByteArray &bytes, quint32 value)
{
    char word[kWordBytes];
    qToBigEndian(value, word);
    bytes.append(word, kWordBytes);
}

// Does not check the range: the caller must have made sure that four bytes are present from the
// offset on.
quint32 wordAt(const QByteArray &bytes, qsizetype offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

} // namespace

// A frame is a big-endian length word, then the payload: tag, argument count, and for each
// argument its byte count and UTF-8 text. The length word does not count itself, so the single
// argument "-x" gives a payload of 4 + 4 + 4 + 2 = 14 bytes and a frame of 18.
QByteArray EncodeArguments(const QStringList &arguments)
{
    QByteArray payload(kTag, sizeof kTag);
    appendWord(payload, quint32(arguments.size()));
    for (const QString &argument : arguments) {
        const QByteArray utf8 = argument.toUtf8();
        // Refuses what the receiver would reject by the same limit. The empty result cannot be
        // mistaken for a frame, since even an empty argument list encodes to 12 bytes.
        if (payload.size() + kWordBytes + utf8.size() > qsizetype(MaxFrameBytes))
            return {};
        appendWord(payload, quint32(utf8.size()));
        payload.append(utf8);
    }
    QByteArray frame;
    frame.reserve(kWordBytes + payload.size());
    appendWord(frame, quint32(payload.size()));
    frame.append(payload);
    return frame;
}

// Keeps no state between calls: the caller passes everything received so far and calls again with
// more after Incomplete. The arguments are assigned only on Complete, and problem, which may be
// null, only on Invalid.
FrameStatus DecodeFrame(const QByteArray &received, QStringList &arguments, QString *problem)
{
    auto invalid = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return FrameStatus::Invalid;
    };
    if (received.size() < kWordBytes)
        return FrameStatus::Incomplete;
    const quint32 length = wordAt(received, 0);
    // Checked before waiting for the payload, so that an excessive length is refused after the
    // first four bytes.
    if (length > MaxFrameBytes)
        return invalid(QStringLiteral("frame of %1 bytes exceeds the limit").arg(length));
    if (length < sizeof kTag + kWordBytes)
        return invalid(QStringLiteral("frame of %1 bytes is too short").arg(length));
    if (received.size() < kWordBytes + qsizetype(length))
        return FrameStatus::Incomplete;
    if (received.size() > kWordBytes + qsizetype(length))
        return invalid(QStringLiteral("bytes after the frame"));

    const QByteArray payload = received.mid(kWordBytes, length);
    if (std::memcmp(payload.constData(), kTag, sizeof kTag) != 0)
        return invalid(QStringLiteral("unknown frame tag"));
    qsizetype offset = sizeof kTag;
    const quint32 count = wordAt(payload, offset);
    offset += kWordBytes;
    // Each argument takes at least its size word, which bounds the count before memory is reserved
    // for it. A 14-byte payload has 6 bytes left here, room for one argument, so a count of 2 is
    // refused.
    if (count > quint32((payload.size() - offset) / kWordBytes))
        return invalid(QStringLiteral("argument count %1 exceeds the frame").arg(count));

    QStringList decoded;
    decoded.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        if (payload.size() - offset < kWordBytes)
            return invalid(QStringLiteral("argument %1 is cut off").arg(i + 1));
        const quint32 size = wordAt(payload, offset);
        offset += kWordBytes;
        if (size > quint32(payload.size() - offset))
            return invalid(QStringLiteral("argument %1 is longer than the frame").arg(i + 1));
        // Stateless makes a character cut off at the argument's end an error instead of holding it
        // back for further input. The decoding runs when the result is assigned to the QString, so
        // hasError has to be asked after that.
        QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString argument = toUtf16(QByteArrayView(payload.constData() + offset, size));
        if (toUtf16.hasError())
            return invalid(QStringLiteral("argument %1 is not UTF-8 text").arg(i + 1));
        decoded << argument;
        offset += size;
    }
    if (offset != payload.size())
        return invalid(QStringLiteral("bytes after the last argument"));
    arguments = decoded;
    return FrameStatus::Complete;
}

} // namespace handover

namespace {

// A sender that stops halfway is dropped after this long.
constexpr int kStalledSenderMs = 10000;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 5000;
// Local socket paths must fit into sockaddr_un.
constexpr qsizetype kMaxSocketPathBytes = 100;
const QString kServerName = QStringLiteral("LUMAXIS_APP_SERVER");

// Owned by this user, a real folder (no link) and closed to everybody else.
bool isPrivateFolder(const struct stat &info)
{
    // Expects the result of lstat; with stat a link would look like the folder it points to. Mode
    // 0700 passes, 0750 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Without a runtime folder: a folder under the user's cache folder, which no other user can make
// first (a name in the shared temporary folder could be taken by anyone).
QString privateCacheFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset variable reads as empty and is not absolute, so it takes the home folder's cache
    // just as a relative value does.
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache) + QStringLiteral("/lumaxis");
}

} // namespace

bool EnsurePrivateFolder(const QString &path, QString *problem)
{
    auto refuse = [&](const QString &why) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet; the checks below decide whether it can be used. Parent
    // folders are not created here, which is why Listen makes them first.
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (info.st_uid != geteuid())
        return refuse(QStringLiteral("owned by another user"));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        if (::chmod(native.constData(), S_IRWXU) != 0)
            return refuse(QString::fromLocal8Bit(std::strerror(errno)));
        // Read again because chmod can report success on file systems that do not keep the rights.
        if (::lstat(native.constData(), &info) != 0 || !isPrivateFolder(info))
            return refuse(QStringLiteral("its rights cannot be narrowed"));
    }
    return true;
}

bool IsSameUserPeer(qintptr socketDescriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, so the peer cannot state a user id of its own
    // choosing.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return size == sizeof credentials && credentials.uid == geteuid();
}

QString CInstanceChannel::DefaultSocketPath()
{
    // The hash gives each data folder its own channel, and the same name at every start. Sixteen
    // hex digits keep the name at 35 characters: under "/run/user/1000" the whole path takes 14 +
    // 9 + 35 = 58 bytes, within the limit of 100.
    const QByteArray installation =
        QCryptographicHash::hash(QFile::encodeName(GetCommonAppDataFolder()), QCryptographicHash::Sha256);
    const QString name = kServerName + QLatin1Char('-') + QString::fromLatin1(installation.toHex().left(16));

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime)) {
        const QString path = runtime + QStringLiteral("/lumaxis/") + name;
        if (QFile::encodeName(path).size() <= kMaxSocketPathBytes)
            return path;
    }
    // Too long a path for a socket makes the channel fail to open: the program then runs on its own.
    return privateCacheFolder() + QLatin1Char('/') + name;
}

CInstanceChannel::CInstanceChannel(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

CInstanceChannel::~CInstanceChannel()
{
    Close();
}

// NoInstance means that no connection could be made, so the caller may start as the first
// instance; Failed means that a program answered but the arguments could not be sent, with the
// reason in m_error. HandedOver says that the bytes were written, not that the receiver accepted
// them, as no reply is sent.
CInstanceChannel::HandOverResult CInstanceChannel::HandOver(const QStringList &arguments)
{
    // Only a socket in the user's own folder may receive the arguments: they can hold a password.
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !isPrivateFolder(info))
        return HandOverResult::NoInstance;

    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return HandOverResult::NoInstance;
    if (!IsSameUserPeer(socket.socketDescriptor())) {
        m_error = QStringLiteral("The running program belongs to another user.");
        return HandOverResult::Failed;
    }
    const QByteArray frame = handover::EncodeArguments(arguments);
    if (frame.isEmpty()) {
        m_error = QStringLiteral("The start arguments are too long to be handed over.");
        return HandOverResult::Failed;
    }
    socket.write(frame);
    // One wait may write only part of the frame, so the timeout applies to each step and not to
    // the whole transfer.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs)) {
            m_error = socket.errorString();
            return HandOverResult::Failed;
        }
    }
    socket.disconnectFromServer();
    // The socket may already be unconnected here, and waitForDisconnected must not be called in
    // that state.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return HandOverResult::HandedOver;
}

bool CInstanceChannel::Listen()
{
    Close();
    QString problem;
    // The folder above the channel's is the user's own (the runtime or the cache folder); a new
    // account may not have a cache folder yet.
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (!EnsurePrivateFolder(folder, &problem)) {
        m_error = problem;
        return false;
    }
    // Until release the unique_ptr deletes the server on every early return; afterwards the
    // channel holds it through m_server and as its parent.
    auto server = std::make_unique<QLocalServer>(this);
    // Takes effect only when set before listen, which creates the socket file.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            m_error = server->errorString();
            return false;
        }
        // Left behind by a run that ended without closing it; nobody answered on it.
        QLocalServer::removeServer(m_socketPath);
        if (!server->listen(m_socketPath)) {
            m_error = server->errorString();
            return false;
        }
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceChannel::AcceptConnections);
    return true;
}

bool CInstanceChannel::IsListening() const
{
    return m_server && m_server->isListening();
}

void CInstanceChannel::Close()
{
    if (!m_server)
        return;
    // Accepted sockets are children of the server, so deleting it also ends connections still
    // being served, together with their timers.
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void CInstanceChannel::AcceptConnections()
{
    // One signal can stand for several waiting connections, so the loop runs until none is left.
    // ConnectionRejected is emitted in the middle of it, so a directly connected receiver must not
    // close the channel.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!IsSameUserPeer(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT ConnectionRejected(QStringLiteral("connection of another user"));
            continue;
        }
        Serve(socket);
    }
}

void CInstanceChannel::Serve(QLocalSocket *socket)
{
    // The handlers below run long after this function has returned, so they share the buffer and
    // the flag through copied pointers.
    auto received = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);

    // The flag has to be set before abort, which can emit disconnected and so enter the handler
    // below again; that handler then sees the connection as finished. The socket is deleted later
    // because this runs inside its own signals.
    auto finish = [this, socket, done](const QString &rejection) {
        *done = true;
        socket->abort();
        socket->deleteLater();
        if (!rejection.isEmpty())
            Q_EMIT ConnectionRejected(rejection);
    };
    // Reads what has arrived; true once the connection is finished with.
    auto consume = [this, socket, received, finish] {
        // Never more than one frame and a little: anything beyond it makes the frame invalid.
        const qint64 room = qint64(handover::MaxFrameBytes) + 8 - received->size();
        // The largest valid frame is MaxFrameBytes + 4 bytes with its length word, so the limit
        // leaves four surplus bytes, enough for DecodeFrame to notice data after the frame.
        if (room > 0)
            received->append(socket->read(room));
        QStringList arguments;
        QString problem;
        switch (handover::DecodeFrame(*received, arguments, &problem)) {
        case handover::FrameStatus::Incomplete:
            return false;
        case handover::FrameStatus::Invalid:
            finish(problem);
            return true;
        case handover::FrameStatus::Complete:
            // The connection is ended before the arguments are delivered. The queued call carries
            // its own copy of them and is dropped if the channel is destroyed first.
            finish({});
            // Delivered from the event loop, so that the receiver may close this channel.
            QMetaObject::invokeMethod(
                this, [this, arguments] { Q_EMIT ArgumentsReceived(arguments); }, Qt::QueuedConnection);
            return true;
        }
        return true;
    };

    auto *stallTimer = new QTimer(socket);
    stallTimer->setSingleShot(true);
    connect(stallTimer, &QTimer::timeout, this, [finish, done] {
        if (!*done)
            finish(QStringLiteral("sender stalled"));
    });
    connect(socket, &QLocalSocket::readyRead, this, [done, consume] {
        if (!*done)
            consume();
    });
    // The last bytes can arrive together with the disconnect, so they are decoded once more before
    // the hand-over is called incomplete.
    connect(socket, &QLocalSocket::disconnected, this, [received, done, consume, finish] {
        if (*done || consume())
            return;
        // A start that only looked whether an instance runs sends nothing.
        finish(received->isEmpty() ? QString() : QStringLiteral("incomplete hand-over"));
    });
    // Started once and not restarted by arriving data, so the ten seconds cover the whole
    // transfer, however steadily the sender writes.
    stallTimer->start(kStalledSenderMs);
}

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// The hand-over format: one frame per hand-over, a 32-bit big-endian payload length, then the payload:
// the tag "LXA1", a 32-bit argument count and each argument as a 32-bit length and its UTF-8 bytes.
// Every count and length is checked against the bytes there are before anything is taken.
namespace handover {

inline constexpr quint32 MaxFrameBytes = 1024 * 1024;

// The frame for the arguments; empty when they do not fit into MaxFrameBytes.
QByteArray EncodeArguments(const QStringList &arguments);

enum class FrameStatus { Incomplete, Complete, Invalid };

// Looks at the bytes received so far. Complete: the arguments of the frame at the front. Invalid:
// problem says why; the connection is to be dropped.
FrameStatus DecodeFrame(const QByteArray &received, QStringList &arguments, QString *problem = nullptr);

} // namespace handover

// Makes sure path is a folder that only this user can reach: made with owner-only rights when
// missing, rights narrowed when they are wider; refused when it is a link, not a folder or another
// user's. problem says why it was refused.
bool EnsurePrivateFolder(const QString &path, QString *problem = nullptr);

// Whether the process at the other end of a connected local socket runs as this user.
bool IsSameUserPeer(qintptr socketDescriptor);

// The channel that keeps one instance of the program per user: the first start listens on a local
// socket in a folder only the user can reach; a later start hands its arguments over and ends.
// What arrives is untrusted data: it is length-checked and parsed, never executed.
class CInstanceChannel : public QObject
{
    Q_OBJECT
public:
    enum class HandOverResult { NoInstance, HandedOver, Failed };

    // The user's socket: in $XDG_RUNTIME_DIR/lumaxis, else in the user's cache folder
    // ($XDG_CACHE_HOME/lumaxis, ~/.cache/lumaxis), which no other user can make first; named after
    // the program's data folder, so each installation has its own instance.
    static QString DefaultSocketPath();

    explicit CInstanceChannel(QString socketPath = DefaultSocketPath(), QObject *parent = nullptr);
    ~CInstanceChannel() override;

    QString GetSocketPath() const { return m_socketPath; }

    // Hands the arguments to the running instance. NoInstance when none answers.
    HandOverResult HandOver(const QStringList &arguments);

    // Listens for later starts, replacing a socket left behind by a run that ended without closing
    // it. False, with ErrorString, when the folder is not private or the socket cannot be made.
    bool Listen();
    bool IsListening() const;
    void Close();
    QString ErrorString() const { return m_error; }

Q_SIGNALS:
    // A later start handed over its arguments.
    void ArgumentsReceived(const QStringList &arguments);
    // A connection was dropped: another user, a damaged or incomplete frame, or a stalled sender.
    void ConnectionRejected(const QString &reason);

private:
    void AcceptConnections();
    void Serve(QLocalSocket *socket);

    QString m_socketPath;
    QString m_error;
    QLocalServer *m_server = nullptr;
};

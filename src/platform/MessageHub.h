#pragma once

#include "platform/MessageParam.h"
#include "platform/WindowHandle.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform {

// A message number: one of the fixed numbers, or an id given out by MessageHub::registerMessage.
using MessageId = quint32;

struct Message
{
    MessageId id = 0;
    MessageParam wParam;
    MessageParam lParam;
};

// Base of every window-like object that receives messages. It gets its handle when constructed;
// the handle dies when the object is destroyed.
class MessageTarget
{
public:
    MessageTarget();
    MessageTarget(const MessageTarget &) = delete;
    MessageTarget &operator=(const MessageTarget &) = delete;
    virtual ~MessageTarget();

    WindowHandle handle() const { return m_handle; }

    virtual qint64 handleMessage(const Message &message) = 0;

protected:
    // Kills the handle early. A subclass whose own teardown could send to it calls this first in its
    // destructor, so nothing reaches the object while it is half destroyed.
    void releaseHandle();

private:
    WindowHandle m_handle;
};

// The program's message loop: registered message names, message targets by handle, and the queue of
// posted messages. One per process; used from the UI thread only.
class MessageHub
{
public:
    // A record of one send or post, kept while tracing is on.
    struct TraceEntry
    {
        enum class Kind { Sent, Posted };
        Kind kind = Kind::Sent;
        WindowHandle target;
        MessageId id = 0;
        QString name; // the registered name, empty for fixed numbers
        MessageParam wParam;
        MessageParam lParam;
        bool dropped = false; // the target was null or dead when the message was made

        QString toString() const;
    };

    static MessageHub &instance();

    MessageHub(const MessageHub &) = delete;
    MessageHub &operator=(const MessageHub &) = delete;

    // One id per name, names compared without case; ids start at 0xC000 so they never meet the fixed
    // numbers. An empty name gives 0, which is no message.
    MessageId registerMessage(const QString &name);
    // The name as first registered, or an empty text for an id that was never registered.
    QString messageName(MessageId id) const;

    // Runs the target's handler at once and returns its result; 0 when the target is null or dead.
    qint64 send(WindowHandle target, MessageId id, MessageParam wParam = {}, MessageParam lParam = {});
    // Queues the message behind every message posted before it; the event loop delivers it. Returns
    // false, and queues nothing, when the target is null or dead. A target that dies before delivery
    // does not get the message: its messages leave the queue when it dies.
    bool post(WindowHandle target, MessageId id, MessageParam wParam = {}, MessageParam lParam = {});

    // Delivers queued messages in order, those posted meanwhile included, until the queue is empty or
    // maxMessages have been delivered. Returns how many were delivered. Tests use it to drain the
    // queue without an event loop; a handler may use it to let the waiting messages run first.
    int runUntilIdle(int maxMessages);
    int pendingCount() const;

    bool isAlive(WindowHandle handle) const;
    MessageTarget *target(WindowHandle handle) const;

    void setTraceEnabled(bool enabled);
    bool isTraceEnabled() const;
    QList<TraceEntry> trace() const;
    void clearTrace();

private:
    friend class MessageTarget;

    MessageHub();
    ~MessageHub();

    WindowHandle attach(MessageTarget *target);
    void detach(WindowHandle handle);

    struct Private;
    std::unique_ptr<Private> d;
};

// The id of one of the message names of platform/Messages.h (plain ASCII), registered on first use.
MessageId registeredMessage(const char *name);

} // namespace platform

#include "platform/MessageHub.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <deque>

namespace platform {
namespace {

// Registered ids use the range the system gives registered names, clear of every fixed number.
constexpr MessageId firstRegisteredId = 0xC000;

struct Pending
{
    WindowHandle target;
    Message message;
    quint64 serial = 0; // the order of posting, which marks where a turn of the event loop ends
};

} // namespace

struct MessageHub::Private
{
    QHash<QString, MessageId> idsByFoldedName;
    QHash<MessageId, QString> names;
    MessageId nextId = firstRegisteredId;

    QHash<quint64, MessageTarget *> targets;
    quint64 lastHandle = 0;

    std::deque<Pending> queue;
    quint64 nextSerial = 0;
    // Queued deliveries run in this object's thread, the UI thread.
    QObject deliveryContext;
    bool deliveryScheduled = false;

    bool tracing = false;
    QList<TraceEntry> trace;

    void record(TraceEntry::Kind kind, WindowHandle target, const Message &message, bool dropped)
    {
        if (!tracing)
            return;
        trace.append(TraceEntry{kind, target, message.id, names.value(message.id), message.wParam,
                                message.lParam, dropped});
    }

    // Takes the oldest message off the queue and hands it to its target; false when the target died
    // after the message was posted.
    bool deliverNext()
    {
        Pending next = std::move(queue.front());
        queue.pop_front();
        MessageTarget *receiver = targets.value(next.target.value(), nullptr);
        if (!receiver)
            return false;
        receiver->handleMessage(next.message);
        return true;
    }

    void scheduleDelivery()
    {
        if (deliveryScheduled)
            return;
        deliveryScheduled = true;
        QMetaObject::invokeMethod(&deliveryContext, [this] { deliverBatch(); }, Qt::QueuedConnection);
    }

    // One turn of the event loop delivers what was queued when it began; messages posted meanwhile
    // schedule the next turn, so input and painting still get their share.
    void deliverBatch()
    {
        deliveryScheduled = false;
        const quint64 end = nextSerial;
        while (!queue.empty() && queue.front().serial < end)
            deliverNext();
    }
};

QString MessageHub::TraceEntry::toString() const
{
    return QStringLiteral("%1 %2 %3 %4 %5%6")
        .arg(kind == Kind::Sent ? QStringLiteral("sent") : QStringLiteral("posted"),
             QStringLiteral("window#%1").arg(target.value()),
             name.isEmpty() ? QString::number(id) : name, wParam.toString(), lParam.toString(),
             dropped ? QStringLiteral(" (dropped)") : QString());
}

MessageHub &MessageHub::instance()
{
    static MessageHub hub;
    return hub;
}

MessageHub::MessageHub()
    : d(std::make_unique<Private>())
{
}

MessageHub::~MessageHub() = default;

MessageId MessageHub::registerMessage(const QString &name)
{
    if (name.isEmpty())
        return 0;
    const QString key = name.toCaseFolded();
    const auto found = d->idsByFoldedName.constFind(key);
    if (found != d->idsByFoldedName.cend())
        return found.value();
    const MessageId id = d->nextId++;
    d->idsByFoldedName.insert(key, id);
    d->names.insert(id, name);
    return id;
}

MessageId registeredMessage(const char *name)
{
    return MessageHub::instance().registerMessage(QString::fromLatin1(name));
}

QString MessageHub::messageName(MessageId id) const
{
    return d->names.value(id);
}

qint64 MessageHub::send(WindowHandle target, MessageId id, MessageParam wParam, MessageParam lParam)
{
    const Message message{id, std::move(wParam), std::move(lParam)};
    MessageTarget *receiver = this->target(target);
    d->record(TraceEntry::Kind::Sent, target, message, receiver == nullptr);
    return receiver ? receiver->handleMessage(message) : 0;
}

bool MessageHub::post(WindowHandle target, MessageId id, MessageParam wParam, MessageParam lParam)
{
    Message message{id, std::move(wParam), std::move(lParam)};
    const bool alive = isAlive(target);
    d->record(TraceEntry::Kind::Posted, target, message, !alive);
    if (!alive)
        return false;
    d->queue.push_back(Pending{target, std::move(message), d->nextSerial++});
    d->scheduleDelivery();
    return true;
}

int MessageHub::runUntilIdle(int maxMessages)
{
    int delivered = 0;
    while (delivered < maxMessages && !d->queue.empty()) {
        if (d->deliverNext())
            ++delivered;
    }
    return delivered;
}

int MessageHub::pendingCount() const
{
    return int(d->queue.size());
}

bool MessageHub::isAlive(WindowHandle handle) const
{
    return target(handle) != nullptr;
}

MessageTarget *MessageHub::target(WindowHandle handle) const
{
    if (handle.isNull())
        return nullptr;
    return d->targets.value(handle.value(), nullptr);
}

void MessageHub::setTraceEnabled(bool enabled)
{
    d->tracing = enabled;
}

bool MessageHub::isTraceEnabled() const
{
    return d->tracing;
}

QList<MessageHub::TraceEntry> MessageHub::trace() const
{
    return d->trace;
}

void MessageHub::clearTrace()
{
    d->trace.clear();
}

WindowHandle MessageHub::attach(MessageTarget *target)
{
    const WindowHandle handle(++d->lastHandle);
    d->targets.insert(handle.value(), target);
    return handle;
}

void MessageHub::detach(WindowHandle handle)
{
    d->targets.remove(handle.value());
    // A target that dies takes its posted messages with it: they could never be delivered, and the
    // queue, and so pendingCount, holds only what still can be.
    std::erase_if(d->queue, [handle](const Pending &pending) { return pending.target == handle; });
}

bool WindowHandle::isAlive() const
{
    return MessageHub::instance().isAlive(*this);
}

MessageTarget *WindowHandle::target() const
{
    return MessageHub::instance().target(*this);
}

MessageTarget::MessageTarget()
    : m_handle(MessageHub::instance().attach(this))
{
}

MessageTarget::~MessageTarget()
{
    releaseHandle();
}

void MessageTarget::releaseHandle()
{
    if (m_handle.isNull())
        return;
    MessageHub::instance().detach(m_handle);
    m_handle = WindowHandle();
}

} // namespace platform

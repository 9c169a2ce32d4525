#include "libs/devices/DeviceAnswers.h"

#include "platform/MessageHub.h"

#include <QTimer>

#include <algorithm>

DeviceAnswers::DeviceAnswers() = default;

DeviceAnswers::~DeviceAnswers() = default;

void DeviceAnswers::post(platform::WindowHandle listener, quint32 message, int delayMs, Work work)
{
    if (m_silent)
        return;
    Entry entry{listener, message, std::move(work)};
    if (m_hold) {
        m_waiting.push_back(std::move(entry));
        return;
    }
    // Work that takes no time is done now; its message still waits in the queue of posted messages.
    if (delayMs <= 0) {
        deliver(std::move(entry));
        return;
    }
    schedule(std::move(entry), delayMs);
}

void DeviceAnswers::schedule(Entry entry, int delayMs)
{
    QTimer::singleShot(delayMs, &m_timers, [this, generation = m_generation, entry = std::move(entry)]() mutable {
        if (generation != m_generation || m_silent)
            return;
        // Held meanwhile: the answer waits behind those already waiting.
        if (m_hold) {
            m_waiting.push_back(std::move(entry));
            return;
        }
        deliver(std::move(entry));
    });
}

void DeviceAnswers::deliver(Entry entry)
{
    const qint64 wParam = entry.work ? entry.work() : 0;
    // Posted, not sent: the listener handles it from its queue, after what it is doing now.
    platform::MessageHub::instance().post(entry.listener, entry.message, wParam);
}

void DeviceAnswers::hold(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    while (!m_waiting.empty()) {
        Entry entry = std::move(m_waiting.front());
        m_waiting.pop_front();
        schedule(std::move(entry), 0);
    }
}

QList<quint32> DeviceAnswers::pendingMessages() const
{
    QList<quint32> messages;
    for (const Entry &entry : m_waiting)
        messages << entry.message;
    return messages;
}

bool DeviceAnswers::releaseOne()
{
    if (m_waiting.empty())
        return false;
    Entry entry = std::move(m_waiting.front());
    m_waiting.pop_front();
    deliver(std::move(entry));
    return true;
}

int DeviceAnswers::releaseAll(int maxAnswers)
{
    int released = 0;
    while (released < maxAnswers && releaseOne())
        ++released;
    return released;
}

void DeviceAnswers::setSilent(bool silent)
{
    m_silent = silent;
    if (silent)
        clear();
}

void DeviceAnswers::clear()
{
    m_waiting.clear();
    ++m_generation;
}

#pragma once

#include "platform/WindowHandle.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <deque>
#include <functional>

// How a device delivers the answers to its asynchronous operations: each is a message posted to the
// operation's listener after the time the work takes, through the event loop, never inside the call.
// Tests switch to manual mode (hold), read what waits and release one answer at a time, and make the
// device fall silent (its answers are lost, as with a device that hangs).
class DeviceAnswers
{
public:
    DeviceAnswers();
    ~DeviceAnswers();

    DeviceAnswers(const DeviceAnswers &) = delete;
    DeviceAnswers &operator=(const DeviceAnswers &) = delete;

    // Queues an answer: after delayMs the work is done and message goes to listener with the wParam
    // that work returns (null work: wParam 0). Work of no delay is done at once and its message
    // posted, so the listener still gets it from its queue. While held the answer waits for release;
    // while silent it is dropped, work and all.
    using Work = std::function<qint64()>;
    void post(platform::WindowHandle listener, quint32 message, int delayMs, Work work);

    // Manual mode: answers wait until released, in the order they were made. Leaving it lets the
    // waiting answers go at once, in order.
    void hold(bool hold);
    bool isHeld() const { return m_hold; }
    int pending() const { return int(m_waiting.size()); }
    // The message numbers of the waiting answers, oldest first.
    QList<quint32> pendingMessages() const;
    // Delivers the oldest waiting answer now; false when none waits.
    bool releaseOne();
    // Delivers every waiting answer, those that delivering makes included; the count delivered.
    int releaseAll(int maxAnswers = 1000);
    // A silent device answers nothing more until it speaks again; waiting answers are lost.
    void setSilent(bool silent);
    bool isSilent() const { return m_silent; }
    // Forgets every answer not yet delivered (the device was closed or reset).
    void clear();

private:
    struct Entry
    {
        platform::WindowHandle listener;
        quint32 message = 0;
        Work work;
    };
    void deliver(Entry entry);
    void schedule(Entry entry, int delayMs);

    std::deque<Entry> m_waiting;
    bool m_hold = false;
    bool m_silent = false;
    // Timers of scheduled answers belong to this object: a device that goes away takes them along.
    QObject m_timers;
    // Renewed by clear(), so scheduled answers made before it lapse.
    quint64 m_generation = 0;
};

#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace platform {

class MessageTarget;

// Names one message target. Handles are never reused: once the target is destroyed its handle is
// dead for good, and messages sent or posted to it are dropped.
class WindowHandle
{
public:
    constexpr WindowHandle() = default;

    bool isNull() const { return m_value == 0; }
    bool isAlive() const;
    // The target, or null when the handle is null or dead.
    MessageTarget *target() const;

    quint64 value() const { return m_value; }

    friend bool operator==(WindowHandle a, WindowHandle b) { return a.m_value == b.m_value; }
    friend size_t qHash(WindowHandle handle, size_t seed = 0) { return ::qHash(handle.m_value, seed); }

private:
    friend class MessageHub;
    explicit constexpr WindowHandle(quint64 value)
        : m_value(value)
    {
    }

    quint64 m_value = 0;
};

} // namespace platform

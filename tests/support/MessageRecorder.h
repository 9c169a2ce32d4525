#pragma once

#include "platform/MessageHub.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A window that keeps every message it gets, standing for the window a test listens as (the main
// window, a step list, a dialog): the messages themselves, and each as a line of `received` (the
// registered name, or what the given describe function makes of it). A send gets `answer`.
class MessageRecorder : public platform::MessageTarget
{
public:
    using Describe = std::function<QString(const platform::Message &)>;

    MessageRecorder() = default;
    explicit MessageRecorder(Describe describe)
        : m_describe(std::move(describe))
    {
    }

    qint64 handleMessage(const platform::Message &message) override
    {
        received << (m_describe ? m_describe(message) : platform::MessageHub::instance().messageName(message.id));
        messages << message;
        return answer;
    }

    QStringList received;
    QList<platform::Message> messages;
    qint64 answer = 0;

private:
    Describe m_describe;
};

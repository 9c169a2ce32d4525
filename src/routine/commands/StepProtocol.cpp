/*
 * Supplies the registered message ids of the step protocol and sends or posts its messages through
 * the message hub. Each named id is looked up on first use and then kept in its function's static.
 * A cancellation's reason travels in lParam: PostCmdCancelled() packs it and CancelReason() reads
 * it back.
 */
#include "routine/commands/StepProtocol.h"

#include "platform/RegisteredMessages.h"
#include "routine/commands/StepServices.h"

namespace stepprotocol {

namespace sl = platform::messages::stepList;

platform::MessageId Registered(const char *name)
{
    return platform::registeredMessage(name);
}

void SendCommand(int command)
{
    if (IStepShell *shell = StepServices::Shell())
        platform::MessageHub::instance().send(shell->GetMainWindow(), Command, qint64(command), qint64(0));
}

platform::MessageId CmdCompleted()
{
    static const platform::MessageId id = Registered(sl::CmdCompleted);
    return id;
}

platform::MessageId CmdCancelled()
{
    static const platform::MessageId id = Registered(sl::CmdCancelled);
    return id;
}

platform::MessageId CmdGoto()
{
    // The flow steps' spelling; registered names compare without case, so this is "CmdGoTo".
    static const platform::MessageId id = Registered(sl::CmdGoto);
    return id;
}

platform::MessageId EditCompleted()
{
    static const platform::MessageId id = Registered(sl::EditCompleted);
    return id;
}

platform::MessageId EditCancelled()
{
    static const platform::MessageId id = Registered(sl::EditCancelled);
    return id;
}

void PostCmdCancelled(platform::WindowHandle window, const QString &reason)
{
    // An empty reason goes as the number 0, not as empty text, so the kind of lParam alone shows
    // whether there is one.
    platform::MessageHub::instance().post(window, CmdCancelled(), platform::MessageParam(qint64(0)),
                                          reason.isEmpty() ? platform::MessageParam(qint64(0))
                                                           : platform::MessageParam(reason));
}

QString CancelReason(const platform::Message &message)
{
    // A numeric lParam reads as no reason.
    return message.lParam.kind() == platform::MessageParam::Kind::Text ? message.lParam.toText() : QString();
}

} // namespace stepprotocol

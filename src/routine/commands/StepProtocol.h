#pragma once

#include "platform/MessageHub.h"

// The messages by which a routine step tells its step list that an edit or a run has ended. All of
// them are posted, so they arrive in the order posted (a jump target before its completion) after
// the current handler has returned; only the change notice is sent.
namespace stepprotocol {

// The registered ids, registered on first use.
platform::MessageId CmdCompleted();
platform::MessageId CmdCancelled();
platform::MessageId CmdGoto();
platform::MessageId EditCompleted();
platform::MessageId EditCancelled();
// Posts "CmdCancelled" to window; a reason (lParam, as text) says why the step failed, for the
// operator: without one the operator cancelled, or the step has said why itself.
void PostCmdCancelled(platform::WindowHandle window, const QString &reason = {});
// The reason a "CmdCancelled" carries; empty without one.
QString CancelReason(const platform::Message &message);

// The fixed number of the change notice: wParam the step.
inline constexpr platform::MessageId StepChanged = 2037;

// The registered messages a step posts to the main window and the results window.
platform::MessageId Registered(const char *name);

// WM_COMMAND, sent to the main window with a command id in wParam and 0 in lParam.
inline constexpr platform::MessageId Command = 0x0111;
// Sends Command with `command` to the step shell's main window; nothing without a shell.
void SendCommand(int command);

} // namespace stepprotocol

/*
 * Hands a menu command id to the main window through the message hub, either sent directly or
 * posted.
 */
#include "cases/CasePanes.h"

namespace casepanes {

void SendCommand(platform::WindowHandle mainWindow, int id)
{
    platform::MessageHub::instance().send(mainWindow, kCommandMessage, qint64(id));
}

void PostCommand(platform::WindowHandle mainWindow, int id)
{
    platform::MessageHub::instance().post(mainWindow, kCommandMessage, qint64(id));
}

} // namespace casepanes

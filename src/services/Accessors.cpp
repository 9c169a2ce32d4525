/*
 * Finds the program's shared objects by way of the registered application object and its main
 * frame. A missing link in that chain gives null, so callers must check the result. Only the image
 * view is kept between calls, in one static pointer that ForgetImageView has to clear before the
 * view's memory is gone. Status texts are sent to the frame's window through the message hub.
 */
#include "services/Accessors.h"

#include "libs/devices/MachineList.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/ProgramServices.h"

namespace {

// The status bar's message line takes texts of fewer characters than this.
constexpr qsizetype kStatusTextLimit = 200;

// The image view once found; the view takes itself out when it goes (services::ForgetImageView).
CLumaxisView *&cachedView()
{
    // A plain pointer that owns nothing; it is handed out by reference so that callers can replace
    // it as well as read it.
    static CLumaxisView *view = nullptr;
    return view;
}

void sendStatusText(services::IFrameServices *frame, const QString &text)
{
    // Sent, not posted: the text is on the bar before the caller goes on.
    platform::MessageHub::instance().send(frame->GetFrameHandle(), platform::messages::ShowStatusText,
                                          qint64(0), text);
}

} // namespace

namespace services {

void ForgetImageView(const CLumaxisView *view)
{
    // The comparison keeps the stored view when a different one is destroyed.
    if (cachedView() == view)
        cachedView() = nullptr;
}

} // namespace services

CMeasureDoc *GetActiveMeasureDoc()
{
    services::IFrameServices *frame = services::MainFrame();
    return frame ? frame->GetActiveDocument() : nullptr;
}

CLumaxisView *GetActiveImageView()
{
    // While a view is kept the frame is not asked, so a change of the active view does not alter
    // the answer.
    if (CLumaxisView *view = cachedView())
        return view;
    services::IFrameServices *frame = services::MainFrame();
    if (!frame)
        return nullptr;
    CLumaxisView *view = frame->GetActiveLumaxisView();
    // A search without result stores nothing, and the next call asks the frame again.
    if (view)
        cachedView() = view;
    return view;
}

CLumaxisProperties *GetAppProperties()
{
    services::IApplicationServices *app = services::Application();
    return app ? app->GetProperties() : nullptr;
}

CMachineList *GetMachineList()
{
    services::IApplicationServices *app = services::Application();
    return app ? app->GetMachineList() : nullptr;
}

CExternalMachine *GetCurrentInputDevice()
{
    CMachineList *list = GetMachineList();
    return list ? list->GetActiveMachine() : nullptr;
}

CLumaxisStatusBar *GetMainStatusBar()
{
    services::IFrameServices *frame = services::MainFrame();
    return frame ? frame->GetStatusBar() : nullptr;
}

void SetStatusBarText(int stringId)
{
    services::IFrameServices *frame = services::MainFrame();
    if (!frame)
        return;
    const QString text = platform::loadString(stringId);
    // QString::size() counts UTF-16 units, so a character outside the basic plane counts as two:
    // 199 units are sent, 200 are not.
    if (text.size() < kStatusTextLimit)
        sendStatusText(frame, text);
}

void SetStatusBarText(const QString &text)
{
    // The length is checked before the frame is looked up, so the box appears even without a main
    // window.
    if (text.size() >= kStatusTextLimit) {
        platform::Prompts::current().messageBox(IDS_STATUSBAR_TEXT_TOO_LONG);
        return;
    }
    if (services::IFrameServices *frame = services::MainFrame())
        sendStatusText(frame, text);
}

/*
 * Hands out the application-wide objects, from the active document to the status bar, to callers
 * that hold no reference to them. Lookups go from the application instance through its main window
 * or machine list and give null as soon as a link is missing, so callers must check the result.
 * Only the image view is cached between calls.
 */
#include "app/Accessors.h"

#include "app/MeasureFrameWnd.h"
#include "app/measapp.h"
#include "libs/devices/MachineList.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringTable.h"
#include "view/LumaxisView.h"

#include <QPointer>

namespace {

// The status bar's message line takes texts of fewer characters than this.
constexpr qsizetype kStatusTextLimit = 200;
constexpr int IDS_STATUSBAR_TEXT_TOO_LONG = 10762;

// The QPointer clears itself when the view is destroyed, so the cache can't dangle.
QPointer<CLumaxisView> &cachedView()
{
    static QPointer<CLumaxisView> view;
    return view;
}

CMeasureFrameWnd *mainWindow()
{
    CMeasureApp *app = CMeasureApp::instance();
    return app ? app->GetMainWnd() : nullptr;
}

void sendStatusText(CMeasureFrameWnd *frame, const QString &text)
{
    // Sent, not posted: the text is on the bar before the caller goes on.
    platform::MessageHub::instance().send(frame->handle(), platform::messages::ShowStatusText,
                                          qint64(0), text);
}

} // namespace

CMeasureDoc *GetActiveMeasureDoc()
{
    CMeasureFrameWnd *frame = mainWindow();
    return frame ? frame->GetActiveDocument() : nullptr;
}

CLumaxisView *GetActiveImageView()
{
    // A view found once is returned until it is destroyed, without asking the frame again.
    if (CLumaxisView *view = cachedView().data())
        return view;
    CMeasureFrameWnd *frame = mainWindow();
    if (!frame)
        return nullptr;
    // Null for an active view of another class; that isn't cached, so the next call looks again.
    auto *view = qobject_cast<CLumaxisView *>(frame->GetActiveView());
    if (view)
        cachedView() = view;
    return view;
}

CLumaxisProperties *GetAppProperties()
{
    CMeasureApp *app = CMeasureApp::instance();
    return app ? app->GetProperties() : nullptr;
}

CMachineList *GetMachineList()
{
    CMeasureApp *app = CMeasureApp::instance();
    return app ? app->GetMachineList() : nullptr;
}

CExternalMachine *GetCurrentInputDevice()
{
    CMachineList *list = GetMachineList();
    return list ? list->GetActiveMachine() : nullptr;
}

CLumaxisStatusBar *GetMainStatusBar()
{
    CMeasureFrameWnd *frame = mainWindow();
    return frame ? frame->GetStatusBar() : nullptr;
}

void SetStatusBarText(int stringId)
{
    CMeasureFrameWnd *frame = mainWindow();
    if (!frame)
        return;
    const QString text = platform::loadString(stringId);
    // A longer string is dropped without a prompt, unlike in the QString overload.
    if (text.size() < kStatusTextLimit)
        sendStatusText(frame, text);
}

void SetStatusBarText(const QString &text)
{
    // Tested before the window lookup, so the prompt comes even without a main window; 199
    // characters pass, 200 don't.
    if (text.size() >= kStatusTextLimit) {
        platform::Prompts::current().messageBox(IDS_STATUSBAR_TEXT_TOO_LONG);
        return;
    }
    if (CMeasureFrameWnd *frame = mainWindow())
        sendStatusText(frame, text);
}

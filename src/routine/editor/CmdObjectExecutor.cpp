/*
 * Runs, edits or undoes one step per request and sees that the window given with it gets an
 * answer. Before an edit on the image it copies the view's image and bitplanes into two snapshots
 * it owns, and Undo copies them back. m_bUndoAvailable links the two: it is set only when both
 * snapshots come from the latest such edit.
 */
#include "routine/editor/CmdObjectExecutor.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/EventLogger.h"
#include "platform/RegisteredMessages.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"

namespace {

namespace rm = platform::messages;

void post(platform::WindowHandle window, platform::MessageId id, qint64 wParam = 0, qint64 lParam = 0)
{
    platform::MessageHub::instance().post(window, id, wParam, lParam);
}

} // namespace

namespace executorprotocol {

platform::MessageId ExecuteCommandObject()
{
    // Registered on the first call and kept, so later calls cost no lookup.
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::ExecuteCommandObject);
    return id;
}

platform::MessageId EditCommandObject()
{
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::EditCommandObject);
    return id;
}

platform::MessageId UndoCommand()
{
    static const platform::MessageId id = platform::registeredMessage(rm::imageFrame::UndoCommand);
    return id;
}

platform::MessageId CmdUndone()
{
    static const platform::MessageId id = platform::registeredMessage(rm::noHandler::CmdUndone);
    return id;
}

} // namespace executorprotocol

// The tiny buffer only gives the snapshot an object to assign to; it is never restored, because
// undo is not available until an edit has filled it.
CCmdObjectExecutor::CCmdObjectExecutor()
    : m_pImageSnapshot(std::make_unique<CImageInfo>())
    , m_pBitplaneSnapshot(std::make_unique<CBitplaneBuffer>(2, 2))
{
}

CCmdObjectExecutor::~CCmdObjectExecutor() = default;

// ---- Requests

void CCmdObjectExecutor::ExecuteCommand(CCmdObject *step, platform::WindowHandle notify)
{
    if (!step) {
        // The step went before its request was handled: nothing can run it.
        post(notify, stepprotocol::CmdCancelled());
        return;
    }
    // An omitted step counts as completed, so a run goes on past it instead of stopping.
    if (!step->IsEnabled()) {
        post(notify, stepprotocol::CmdCompleted());
        return;
    }
    LOG_EVENT(4, QStringLiteral("Execute ") + step->GetName(), QStringLiteral("CCmdObjectExecutor::ExecuteCommand"));
    step->Execute(notify);
}

void CCmdObjectExecutor::EditCommand(CCmdObject *step, platform::WindowHandle notify)
{
    if (!step) {
        post(notify, stepprotocol::EditCancelled());
        return;
    }
    if (!step->NeedsInteractiveEdit()) {
        step->Edit(notify);
        return;
    }
    // Cleared first: if no snapshot can be taken now, Undo must not bring back the image of an
    // earlier edit.
    m_bUndoAvailable = false;
    if (IStepView *view = StepServices::View()) {
        CImageInfo *image = view->GetImage();
        CBitplaneBuffer *planes = view->GetBitplaneBuffer();
        if (image && !image->IsEmpty()) {
            if (planes)
                *m_pBitplaneSnapshot = *planes;
            *m_pImageSnapshot = *image;
            // Undo needs both parts, so an image without bitplanes does not make it available.
            m_bUndoAvailable = planes != nullptr;
        }
    }
    step->EditOnImage(notify);
}

void CCmdObjectExecutor::Undo(CCmdObject *, platform::WindowHandle notify)
{
    bool restored = false;
    IStepView *view = StepServices::View();
    if (m_bUndoAvailable && view && view->GetImage() && view->GetBitplaneBuffer()) {
        *view->GetBitplaneBuffer() = *m_pBitplaneSnapshot;
        *view->GetImage() = *m_pImageSnapshot;
        // One undo for each edit; a second request restores nothing.
        m_bUndoAvailable = false;
        view->UpdateDisplay();
        view->RedrawNow();
        restored = true;
    }
    // Answered either way, with 1 when the image was restored and 0 when not.
    post(notify, executorprotocol::CmdUndone(), restored ? 1 : 0);
}

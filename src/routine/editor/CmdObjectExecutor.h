#pragma once

#include "platform/MessageHub.h"
#include "platform/WindowHandle.h"

#include <memory>

class CBitplaneBuffer;
class CCmdObject;
class CImageInfo;

// Carries out one routine step at a time for the step list. The list posts "ExecuteCommandObject" or
// "EditCommandObject" (the step, the window to answer) to the image frame, which hands the request to
// its one executor. The executor asks the step to run itself: every step class does its own work
// through the services it reaches, so the executor knows no step class. A step edited on the image
// (NeedsInteractiveEdit) is edited by its own EditOnImage after a copy of the view's image and
// bitplanes was kept for "UndoCommand"; any other step by its Edit.
//
// Every outcome is posted to the window given with the request ("CmdCompleted", "CmdCancelled",
// "CmdUndone"; an edit ends through CCmdObject::EndEdit), nothing without a window. The view, the
// document and the main frame are those active at each request (StepServices).
class CCmdObjectExecutor
{
public:
    CCmdObjectExecutor();
    virtual ~CCmdObjectExecutor();
    CCmdObjectExecutor(const CCmdObjectExecutor &) = delete;
    CCmdObjectExecutor &operator=(const CCmdObjectExecutor &) = delete;

    virtual void ExecuteCommand(CCmdObject *step, platform::WindowHandle notify);
    virtual void EditCommand(CCmdObject *step, platform::WindowHandle notify);
    virtual void Undo(CCmdObject *step, platform::WindowHandle notify);

    bool IsUndoAvailable() const { return m_bUndoAvailable; }

private:
    bool m_bUndoAvailable = false;
    std::unique_ptr<CImageInfo> m_pImageSnapshot;
    std::unique_ptr<CBitplaneBuffer> m_pBitplaneSnapshot;
};

// The registered messages of the executor's protocol.
namespace executorprotocol {
platform::MessageId ExecuteCommandObject();
platform::MessageId EditCommandObject();
platform::MessageId UndoCommand();
platform::MessageId CmdUndone();
} // namespace executorprotocol

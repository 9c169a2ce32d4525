#pragma once

#include "platform/MessageHub.h"
#include "platform/WindowHandle.h"

#include <memory>

class CBitplaneBuffer;
class CCmdObject;
class CImageInfo;

// Carries out one routine step at a time for the step list. The list posts "ExecuteCommandObject" or
// "EditCommandObject" (the step, the window to answer) to the image frame, which hands the request to
// its one executor. The executor asks the step to run itself; a step that hands its work back runs
// here by its category: threshold (2), bitplane operations on CBitplaneOperators (3), measurements of
// the document (4) and program steps (5). A step edited on the image (NeedsInteractiveEdit) is edited
// by its own EditOnImage after a copy of the view's image and bitplanes was kept for "UndoCommand";
// any other step by its Edit.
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

    // The runners, by category.
    virtual void RunBitplaneOperation(CCmdObject &step, platform::WindowHandle notify);
    virtual void CompleteCommand(CCmdObject &step, platform::WindowHandle notify);
    virtual void RunMeasureCommand(CCmdObject &step, platform::WindowHandle notify);
    virtual void RunMiscCommand(CCmdObject &step, platform::WindowHandle notify);

    bool IsUndoAvailable() const { return m_bUndoAvailable; }

    // Burns a scale bar into the image at a position code 0..8 (8: bottom right, 40 pixels in);
    // another code leaves it where it was made, at the top left corner.
    static void BurnScaleBar(CImageInfo &image, int position);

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

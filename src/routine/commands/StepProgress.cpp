/*
 * Shows a step's name in the status progress from construction to destruction, if the image is
 * large enough and no other progress is shown.
 */
#include "routine/commands/StepProgress.h"

#include "libs/imaging/ImageInfo.h"
#include "routine/commands/CmdObject.h"
#include "services/ProgramServices.h"
#include "services/ProgressServices.h"

StepProgress::StepProgress(const CCmdObject &step, const CImageInfo *image)
{
    // The product is 64-bit, so large sizes do not overflow int; 2000 x 1000 pixels just reaches
    // the minimum.
    if (!image || qint64(image->GetWidth()) * image->GetHeight() < MinimumPixels)
        return;
    auto *frame = services::MainFrameAs<services::IProgressServices>();
    m_progress = frame ? frame->GetStatusProgress() : nullptr;
    if (!m_progress || m_progress->IsProgressShown()) {
        // Null tells the destructor to leave alone a bar this object did not open.
        m_progress = nullptr;
        return;
    }
    m_progress->ShowProgress(true, step.GetName());
    m_progress->SetProgressRange(1);
}

StepProgress::~StepProgress()
{
    if (!m_progress)
        return;
    m_progress->StepProgress();
    m_progress->ShowProgress(false, QString());
}

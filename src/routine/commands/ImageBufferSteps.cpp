/*
 * Runs the steps that store an image in a numbered buffer, bring it back, or empty the buffers.
 * Store and restore share their index, dialog, record and completion through one base class: each
 * Execute makes its view call and hands the outcome to Complete, which posts the result to the
 * notify window. The clearing step has no index and posts its own result. Without a view from
 * StepServices, these steps post a cancel.
 */
#include "routine/commands/ImageBufferSteps.h"

#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"
#include "view/SelectBufferIndexDlg.h"

LUMAXIS_IMPLEMENT_STEP(CCmdImageRetain, CCmdObject, 0, 70)
LUMAXIS_IMPLEMENT_STEP(CCmdImageRestore, CCmdObject, 0, 80)
LUMAXIS_IMPLEMENT_STEP(CCmdClearImageBuffer, CCmdObject, 0, 90)

CImageBufferCmdObject::CImageBufferCmdObject(int nameId)
    : CCmdObject(nameId, QString(), 0)
{
}

void CImageBufferCmdObject::serialize(platform::Archive &archive)
{
    // The base class's part comes first in the record, then the version and the index. Loading
    // goes through the same calls, so changing their order would misread stored routines.
    CCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nBufferIndex);
}

QStringList CImageBufferCmdObject::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("buffer=%1").arg(m_nBufferIndex);
}

bool CImageBufferCmdObject::Edit(platform::WindowHandle notify)
{
    CSelectBufferIndexDlg dialog(m_nBufferIndex);
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        // Cancel leaves the index untouched and returns false, with no change notice.
        PostEditCancelled(notify);
        return false;
    }
    m_nBufferIndex = dialog.m_nIndex;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CImageBufferCmdObject::GetCategory() const
{
    return CategoryImageFilters;
}

int CImageBufferCmdObject::Complete(platform::WindowHandle notify, bool hasView, bool done)
{
    if (!hasView) {
        PostCmdCancelled(notify);
        return 0;
    }
    if (!done)
        platform::Prompts::current().messageBox(IDS_NO_IMAGE);
    PostCmdCompleted(notify);
    return 0;
}

CCmdImageRetain::CCmdImageRetain()
    : CImageBufferCmdObject(IDS_STORE_IMAGE)
{
}

QString CCmdImageRetain::GetParameterText() const
{
    // Index 0 is shown as "Image buffer:1"; the dump and the record keep the 0-based number.
    return QString::asprintf("Image buffer:%d", m_nBufferIndex + 1);
}

int CCmdImageRetain::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    // The view call runs while the arguments are evaluated, so the work is over before Complete
    // starts. The && keeps a null view from being called.
    return Complete(notify, view, view && view->StoreImageInBuffer(m_nBufferIndex));
}

CCmdImageRestore::CCmdImageRestore()
    : CImageBufferCmdObject(IDS_RESTORE_IMAGE)
{
}

QString CCmdImageRestore::GetParameterText() const
{
    return QString::asprintf("Restore from Image buffer %d", m_nBufferIndex + 1);
}

int CCmdImageRestore::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    return Complete(notify, view, view && view->RestoreImageFromBuffer(m_nBufferIndex));
}

CCmdClearImageBuffer::CCmdClearImageBuffer()
    : CCmdObject(IDS_CLEAR_IMAGE_BUFFERS, QString(), 0)
{
}

void CCmdClearImageBuffer::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
}

bool CCmdClearImageBuffer::Edit(platform::WindowHandle notify)
{
    PostEditCompleted(notify);
    return true;
}

int CCmdClearImageBuffer::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->ClearImageBuffers();
    PostCmdCompleted(notify);
    return 0;
}

int CCmdClearImageBuffer::GetCategory() const
{
    return CategoryImageFilters;
}

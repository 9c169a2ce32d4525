/*
 * Runs the routine steps that freeze or release the active view, load an image into it from a path
 * or an open case, and copy its working image to and from one buffer. That buffer belongs to the
 * shell (GetRoutineRestoreImage) and is shared by the steps: the saving and loading steps fill it
 * through keepWorkingImage, and the two restore steps give it back to the view, so a restore
 * depends on what ran before it. Each Execute returns 0 whatever happens; the outcome reaches the
 * routine as the completed or cancelled message posted to notify.
 */
#include "routine/commands/CaptureSteps.h"

#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "routine/commands/RoutineVariables.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/StepSetupDialogs.h"

#include <new>

namespace {

const QString kRestoreFailed = QStringLiteral(
    "The image could not be restored! Possible errors are:\n\t* A capture command has not been executed before "
    "restore.\n\t* The image size has been changed since the capture command was executed.");

// Keeps a copy of the view's working image in the main frame's routine image buffer. False when
// there is nothing to copy or no memory for it (the buffer then keeps what it had).
bool keepWorkingImage(IStepView &view)
{
    // The shell owns the buffer and the view owns the image, so both must be there before anything
    // is copied.
    IStepShell *shell = StepServices::Shell();
    const CImageInfo *image = view.GetImage();
    if (!shell || !image)
        return false;
    // The assignment copies a whole image and may run out of memory; catching that here lets the
    // calling step post its answer instead of letting the exception leave Execute.
    try {
        shell->GetRoutineRestoreImage() = *image;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

} // namespace

// Two classes carry the display name "Freeze image": CCmdFreezeImage2 only freezes the view, while
// CCmdFreezeImage is built on CCmdSaveToImageBuffer, whose run also fills the buffer. Exchanging
// them would change what a later restore brings back.
LUMAXIS_IMPLEMENT_STEP(CCmdFreezeImage2, CCmdObject, 0, 30)
LUMAXIS_IMPLEMENT_STEP(CCmdSaveToImageBuffer, CCmdObject, 0, 50)
LUMAXIS_IMPLEMENT_STEP(CCmdFreezeImage, CCmdSaveToImageBuffer, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdUnfreezeImage, CCmdObject, 0, 40)
LUMAXIS_IMPLEMENT_STEP(CCmdLoadImage, CCmdObject, 0, 10)
LUMAXIS_IMPLEMENT_STEP(CCmdLoadImageFromCase, CCmdObject, 0, 20)
LUMAXIS_IMPLEMENT_STEP(CCmdRestoreImage, CCmdObject, 0, 60)
LUMAXIS_IMPLEMENT_STEP(CCmdRestoreImageClearBitplanes, CCmdObject, 0, stepcatalogue::NotInPalette)

// ---- Freeze, unfreeze, keep

CCmdFreezeImage2::CCmdFreezeImage2()
    : CCmdObject(QStringLiteral("Freeze image"), QString(), 0)
{
}

int CCmdFreezeImage2::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->Freeze(1, 0);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdFreezeImage2::GetCategory() const
{
    return CategoryCapture;
}

CCmdSaveToImageBuffer::CCmdSaveToImageBuffer()
    : CCmdSaveToImageBuffer(QStringLiteral("Save image to image buffer"))
{
}

CCmdSaveToImageBuffer::CCmdSaveToImageBuffer(const QString &name)
    : CCmdObject(name, QString(), 0)
{
}

int CCmdSaveToImageBuffer::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    // Freezing comes before the copy so that the buffer holds the frame the view now stands on;
    // copying first could keep an earlier one. If the copy then fails, the step is cancelled but
    // the view is not released again.
    view->Freeze(1, 0);
    if (keepWorkingImage(*view))
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdSaveToImageBuffer::GetCategory() const
{
    return CategoryCapture;
}

CCmdFreezeImage::CCmdFreezeImage()
    : CCmdSaveToImageBuffer(QStringLiteral("Freeze image"))
{
}

CCmdUnfreezeImage::CCmdUnfreezeImage()
    : CCmdObject(QStringLiteral("Unfreeze image"), QString(), 0)
{
}

int CCmdUnfreezeImage::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->Freeze(0, 0);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdUnfreezeImage::GetCategory() const
{
    return CategoryCapture;
}

// ---- Load image

CCmdLoadImage::CCmdLoadImage()
    : CPathCmdObject(QStringLiteral("Load image"), QString())
{
    m_strPath = QStringLiteral("Image.jpg");
}

void CCmdLoadImage::serialize(platform::Archive &archive)
{
    // The base record comes first and the path level second. Stored steps depend on this order, so
    // a change here makes existing records unreadable.
    CCmdObject::serialize(archive);
    SerializePathLevel(archive, false);
}

bool CCmdLoadImage::Edit(platform::WindowHandle notify)
{
    return EditPath(notify, false, QStringLiteral("ImageFile"), GetInitialFileLocation(),
                    QStringLiteral("Image files (*.bmp *.dib *.png *.jpg *.jpeg *.jpe *.tif *.tiff);;All files (*)"),
                    QStringLiteral("jpg"));
}

int CCmdLoadImage::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    // Variables are replaced at run time, before the path is made absolute, so a variable may
    // supply any part of the path, its folder included.
    const bool loaded = view->LoadImageFile(GetAbsolutePath(ReplaceVariables(m_strPath))) != 0;
    if (!loaded)
        platform::Prompts::current().messageBox(IDS_FILE_NOT_FOUND);
    // The buffer follows the view's image either way, so a later restore gives what the view shows.
    keepWorkingImage(*view);
    // The answer follows the load alone; whether the buffer could be filled does not affect it.
    if (loaded)
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdLoadImage::GetCategory() const
{
    return CategoryCapture;
}

// ---- Load image from case

CCmdLoadImageFromCase::CCmdLoadImageFromCase()
    : CCmdObject(QStringLiteral("Load image from case"), QString(), 0)
{
}

void CCmdLoadImageFromCase::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // The image number is stored as text, not as an integer, because it may hold variables that
    // get their value only when the step runs.
    Fields(archive).version(1).field(m_strImageNumber);
}

QStringList CCmdLoadImageFromCase::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("imageNumber=") + m_strImageNumber;
}

QString CCmdLoadImageFromCase::GetParameterText() const
{
    return QStringLiteral("Image ") + m_strImageNumber;
}

bool CCmdLoadImageFromCase::Edit(platform::WindowHandle notify)
{
    CLoadImageFromCaseDlg dialog;
    // The dialog works on its own copy of the text, so cancelling leaves the step as it was and
    // NotifyChanged is not called.
    dialog.m_strText = m_strImageNumber;
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_strImageNumber = dialog.m_strText;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

// True means that the routine may go on, not that an image was opened: for a number below 1 the
// user may choose to continue, and the view then keeps its image. Every other refusal shows its
// message and gives false.
bool CCmdLoadImageFromCase::loadFromCase()
{
    using platform::Prompts;
    IStepShell *shell = StepServices::Shell();
    Prompts &prompts = Prompts::current();
    if (!shell || !shell->HasDatabase()) {
        prompts.messageBox(QStringLiteral("You need to login into a database and open a case in order to excecute "
                                          "the 'Load Image from case' command"),
                           Prompts::Buttons::Ok, Prompts::Icon::Error);
        return false;
    }
    // Without a login the count is taken as 0, so that case ends in the message asking for an open
    // case.
    const int openCases = shell->IsDatabaseLoggedOn() ? shell->GetOpenCaseCount() : 0;
    if (openCases > 1) {
        prompts.messageBox(
            QStringLiteral("You can not have more than one case open when using the 'Load image from case' function"),
            Prompts::Buttons::Ok, Prompts::Icon::Error);
        return false;
    }
    if (openCases < 1) {
        prompts.messageBox(QStringLiteral("A case needs to be open in order execute the 'Load  image from case' function"),
                           Prompts::Buttons::Ok, Prompts::Icon::Error);
        return false;
    }
    const int number = routinevariables::LeadingInteger(ReplaceVariables(m_strImageNumber));
    if (number < 1) {
        const Prompts::Button choice = prompts.messageBox(
            QString::asprintf("Image number %d does not exist! \nContinue script anyway?", number),
            Prompts::Buttons::YesNo, Prompts::Icon::Error);
        return choice == Prompts::Button::Yes;
    }
    // Image numbers count from 1 and the shell's index from 0: the text "3" gives number 3 and
    // asks for the key at index 2. A key below 1 stands for no image and ends the step without
    // offering to continue.
    const int key = shell->GetOpenCaseImageKey(number - 1);
    if (key < 1) {
        prompts.messageBox(QString::asprintf("Could not open image %d in the case.\nScript aborted!", number));
        return false;
    }
    shell->OpenDatabaseImage(key);
    return true;
}

int CCmdLoadImageFromCase::Execute(platform::WindowHandle notify)
{
    const bool loaded = loadFromCase();
    // The view is fetched after the load, so the copy comes from the view that is active once the
    // image has been opened. It is made after a failed load too, which leaves the buffer matching
    // what is shown.
    IStepView *view = StepServices::View();
    if (view)
        keepWorkingImage(*view);
    if (loaded && view)
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdLoadImageFromCase::GetCategory() const
{
    return CategoryCapture;
}

// ---- Restore

CCmdRestoreImage::CCmdRestoreImage()
    : CCmdObject(QStringLiteral("Restore image from image buffer"), QString(), 0)
{
}

int CCmdRestoreImage::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    IStepShell *shell = StepServices::Shell();
    if (!view || !shell) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The view refuses a buffer it cannot restore, and only this refusal is explained to the user;
    // a missing view or shell cancels without a message.
    if (!view->RestoreImageSameSize(shell->GetRoutineRestoreImage())) {
        platform::Prompts::current().messageBox(kRestoreFailed);
        PostCmdCancelled(notify);
        return 0;
    }
    PostCmdCompleted(notify);
    return 0;
}

int CCmdRestoreImage::GetCategory() const
{
    return CategoryCapture;
}

CCmdRestoreImageClearBitplanes::CCmdRestoreImageClearBitplanes()
    : CCmdObject(QStringLiteral("Restore image and clear bitplanes"), QString(), 0)
{
}

int CCmdRestoreImageClearBitplanes::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    IStepShell *shell = StepServices::Shell();
    // The tests run left to right, so the buffer is touched only when both view and shell exist.
    // Unlike CCmdRestoreImage, a refused restore is cancelled here without a message.
    if (view && shell && view->RestoreImageClearBitplanes(shell->GetRoutineRestoreImage()))
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdRestoreImageClearBitplanes::GetCategory() const
{
    return CategoryCapture;
}

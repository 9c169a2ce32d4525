/*
 * Answers the registered messages sent to the image frame and carries out opening, saving and
 * printing of the image on view. Messages arrive through HandleImageFrameMessage, which claims
 * those it knows and reports the others as unhandled. The image is reached through the active
 * document and its view at the time of each call, so a missing document or view simply ends the
 * operation. Opening and saving share the last path, the current file name and the id of the image
 * that name belongs to; the next proposed name is derived from them. Saving to a file and printing
 * both pass the export permission check first.
 */
#include "app/frame/VideoMeasureFrameWnd.h"

#include "acquisition/MultifocusXTPFrameWnd.h"

#include "app/start/Lumaxis.h"
#include "app/frame/PrintImage.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/BurnInDlg.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "libs/util/RetCode.h"
#include "measure/Measdoc.h"
#include "measure/MeasureDocView.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "view/ImagesBuffer.h"
#include "view/LumaxisView.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <new>

namespace {

namespace im = platform::messages::imageFrame;

StepExecutorFactory &stepExecutorFactory()
{
    // A function-local static is built on first use, so the factory can be set before or after
    // other globals are initialised. While nobody has set it, it tests as false.
    static StepExecutorFactory factory;
    return factory;
}

// "Name(*.a)|*.a|Other|*.b||" as a Qt filter.
QString qtFilter(const QString &windowsFilter)
{
    // Names and patterns alternate in the Windows form; skipping empty parts drops the closing
    // "||" so it cannot be read as another pair.
    const QStringList parts = windowsFilter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    // Steps through complete pairs: a last name without its pattern is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts.at(i);
        // Qt takes the patterns from the parentheses, so a name that has them is used as it is and
        // its separate pattern is ignored. "Other|*.b" has none and becomes "Other (*.b)".
        filters.append(name.contains(QLatin1Char('(')) ? name : name + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString openFilter()
{
    return QStringLiteral("Image files (*.jpg *.jpeg *.tif *.tiff *.bmp *.png);;Jpeg (*.jpg *.jpeg);;"
                          "Tiff (*.tif *.tiff);;Bitmap (*.bmp);;PNG (*.png);;All files (*)");
}

QString sampleImagesFolder()
{
    // The folder name is appended directly, so the configured installation folder has to end with
    // a separator. Without the setting the result is an empty path.
    const QString installation = GetStringFromConfigFile(QStringLiteral("Installation"),
                                                         QStringLiteral("InstallationFolder"), QString());
    return installation.isEmpty() ? QString() : installation + QStringLiteral("Sample Images");
}

} // namespace

// The last number in the text raised by one, its width kept ("img009" -> "img010"); a text without a
// number stays as it is.
QString IncreaseLastNumberInString(const QString &text)
{
    // The lookahead refuses a run of digits when another digit follows further on: in "a1b22" the
    // 1 is passed over and 22 is captured whole.
    static const QRegularExpression lastNumber(QStringLiteral("(\\d+)(?!.*\\d)"));
    const QRegularExpressionMatch match = lastNumber.match(text);
    if (!match.hasMatch())
        return text;
    const QString digits = match.captured(1);
    // Converting to a number loses leading zeros: "009" gives "10", which is padded back to "010".
    // "99" gives "100", already longer than before, so it is left unpadded and the text grows by
    // one character.
    QString raised = QString::number(digits.toULongLong() + 1);
    if (raised.size() < digits.size())
        raised = raised.rightJustified(digits.size(), QLatin1Char('0'));
    QString result = text;
    result.replace(match.capturedStart(1), digits.size(), raised);
    return result;
}

void CVideoMeasureFrameWnd::SetStepExecutorFactory(StepExecutorFactory factory)
{
    // The factory is shared by all frames. A frame that has already built its executor goes on
    // using that one, since HandleImageFrameMessage asks the factory only when it has none.
    stepExecutorFactory() = std::move(factory);
}

// Returns the answer for the sender and sets handled, which handleMessage reads to decide whether
// the base class gets the message. A result of 0 says nothing about that, as many handled messages
// answer 0 too.
qint64 CVideoMeasureFrameWnd::HandleImageFrameMessage(const platform::Message &message, bool &handled)
{
    // The ids are looked up once, on the first call, and compared one after another below.
    static const platform::MessageId executeStep = platform::registeredMessage(im::ExecuteCommandObject);
    static const platform::MessageId editStep = platform::registeredMessage(im::EditCommandObject);
    static const platform::MessageId undoStep = platform::registeredMessage(im::UndoCommand);
    static const platform::MessageId clickedImage = platform::registeredMessage(im::ClickedImage);
    static const platform::MessageId openImage = platform::registeredMessage(im::OpenImage);
    static const platform::MessageId compareCaseImages = platform::registeredMessage(im::CompareCaseImages);
    static const platform::MessageId displayedImage = platform::registeredMessage(im::GetDisplayedImage);
    static const platform::MessageId restoreImage = platform::registeredMessage(im::GetRoutineRestoreImage);
    static const platform::MessageId imageFromUuid = platform::registeredMessage(im::GetImageFromUUID);
    static const platform::MessageId multifocusDblClk = platform::registeredMessage(im::MultifocusImageLButtonDblClk);
    static const platform::MessageId exportPermission = platform::registeredMessage(im::RequestExportPermission);
    static const platform::MessageId statusBarText = platform::registeredMessage(im::StatusBarText);
    static const platform::MessageId undoMultifield = platform::registeredMessage(platform::messages::noHandler::UndoMultifieldMeasurements);
    static const platform::MessageId cmdCancelled = platform::registeredMessage(platform::messages::stepList::CmdCancelled);
    static const platform::MessageId editCancelled = platform::registeredMessage(platform::messages::stepList::EditCancelled);
    static const platform::MessageId cmdUndone = platform::registeredMessage(platform::messages::noHandler::CmdUndone);

    // Set in advance so that each branch can simply return; it is taken back at the very end, when
    // no id has matched.
    handled = true;
    const platform::MessageId id = message.id;
    if (id == executeStep || id == editStep || id == undoStep) {
        // The executor is built when the first step message arrives. The factory may be unset or
        // may return nothing, and both cases end in the branch below.
        if (!m_stepExecutor && stepExecutorFactory())
            m_stepExecutor = stepExecutorFactory()();
        const platform::WindowHandle answer = message.lParam.toWindow();
        if (!m_stepExecutor) {
            // Nothing can run the step: tell the step list at once instead of leaving it waiting.
            auto &hub = platform::MessageHub::instance();
            // Each request has its own refusal. Execute and edit send the step they were given
            // back with it, while undo answers with 0.
            if (id == executeStep)
                hub.post(answer, cmdCancelled, message.wParam);
            else if (id == editStep)
                hub.post(answer, editCancelled, message.wParam);
            else
                hub.post(answer, cmdUndone, qint64(0));
            return 0;
        }
        // The executor receives the window to answer, so the 0 returned here is not the outcome of
        // the step.
        if (id == executeStep)
            m_stepExecutor->ExecuteCommand(message.wParam, answer);
        else if (id == editStep)
            m_stepExecutor->EditCommand(message.wParam, answer);
        else
            m_stepExecutor->Undo(message.wParam, answer);
        return 0;
    }
    if (id == clickedImage) {
        OpenDatabaseImage(int(message.wParam.toInteger()));
        return 0;
    }
    if (id == openImage) {
        OpenImageFile(message.wParam.toText());
        return 0;
    }
    if (id == compareCaseImages)
        return CompareCaseImages(int(message.wParam.toInteger()));
    // The address itself travels as the integer result, with 0 for no image. The receiver has to
    // cast it back and does not become the owner.
    if (id == displayedImage)
        return qint64(reinterpret_cast<quintptr>(GetWorkingImage()));
    if (id == restoreImage)
        return qint64(reinterpret_cast<quintptr>(GetRoutineRestoreImage()));
    if (id == imageFromUuid) {
        // The image to fill travels as an object reference (an image that is also trackable); the
        // identity as text.
        CImageInfo *target = message.wParam.object<CImageInfo>();
        return target ? GetImageFromUUID(*target, message.lParam.toText()) : 0;
    }
    if (id == multifocusDblClk) {
        // A double-clicked source image of the multifocus stack, or its result (-1), goes into the view.
        CMultifocusXTPFrameWnd *multifocus = GetMultifocusFrame();
        CLumaxisView *view = GetActiveLumaxisView();
        if (!multifocus || !view)
            return 0;
        // A live view is frozen before the stored image is put into it, so that live video does
        // not take its place.
        if (view->GetInputDevice() && view->IsLive())
            view->Freeze(1, 0);
        const qint64 index = message.wParam.toInteger();
        // An index without an image leaves the view's picture alone; the frame is still repainted.
        if (const CImageInfo *image = index < 0 ? multifocus->GetResultImage() : multifocus->GetImage(int(index)))
            view->SetImage(image, 1, 1);
        update();
        return 0;
    }
    if (id == exportPermission) {
        // No list means no images named: refused without asking anybody.
        if (message.wParam.kind() != platform::MessageParam::Kind::TextList)
            return 0;
        return CheckExportPermission(message.wParam.toTextList(), message.lParam.toText());
    }
    if (id == statusBarText) {
        SetStatusBarText(message.wParam.toText());
        return 0;
    }
    // Claimed without doing anything, so it does not travel on to the base class.
    if (id == undoMultifield)
        return 0;
    handled = false;
    return 0;
}

CImageInfo *CVideoMeasureFrameWnd::GetRoutineRestoreImage()
{
    // An image object of width 0 counts as no image, so callers need only test for null. The
    // member keeps ownership of what is returned.
    return m_routineRestoreImage && m_routineRestoreImage->GetWidth() > 0 ? m_routineRestoreImage.get() : nullptr;
}

// Null when the document, its view or the view's image is missing; callers have to test it. The
// pointer is fetched anew for each operation because the active document can change.
CImageInfo *CVideoMeasureFrameWnd::GetWorkingImage() const
{
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    return view ? view->GetImage() : nullptr;
}

// Searches from the nearest source to the farthest and stops at the first match. Returns 1 when
// target has been filled and 0 when it has not, an empty id included.
int CVideoMeasureFrameWnd::GetImageFromUUID(CImageInfo &target, const QString &id) const
{
    if (id.isEmpty())
        return 0;
    CImageInfo *image = GetWorkingImage();
    // Copying an image can run out of memory. That is answered with 0, so the exception does not
    // escape into message handling.
    try {
        if (image && image->GetImageID() == id) {
            target = *image;
            return 1;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Then the five image buffers.
    if (CImagesBuffer::GetInstance()->FindImageByID(target, id))
        return 1;
    // Then the case database, with the user's rights.
    if (m_pDatabase && m_pDatabase->IsLoggedOn()) {
        // Only a key above 0 stands for a stored image; with anything else no load is tried.
        const int key = m_pDatabase->GetImageKey(id);
        if (key > 0)
            return m_pDatabase->LoadImage(key, target) ? 1 : 0;
    }
    return 0;
}

CCompareImagesXTPFrameWnd *CVideoMeasureFrameWnd::GetComparisonWindow()
{
    // Created on first request with this frame as its parent, then reused.
    if (!m_compareWindow)
        m_compareWindow = new CCompareImagesXTPFrameWnd(this);
    return m_compareWindow;
}

void CVideoMeasureFrameWnd::SendImageToCompare()
{
    CImageInfo *image = GetWorkingImage();
    // Tests the member and not GetComparisonWindow(), which would create the window: with no
    // comparison window there is nothing to update.
    if (m_compareWindow && image)
        m_compareWindow->SetCurrentCalibrationInfo(*image);
}

void CVideoMeasureFrameWnd::OnOpenImageDialog()
{
    auto &profile = platform::ProfileStore::instance();
    // The stored value is the path of the last file opened; the sample folder stands in until
    // there is one.
    const QString folder = profile.readString(QStringLiteral("LastUsedFiles"), QStringLiteral("ImageFile"),
                                              sampleImagesFolder());
    // Kept even if the dialog is cancelled, so a later save starts from the same place.
    m_lastImagePath = folder;
    int filterIndex = profile.readInt(QStringLiteral("LastUsedFiles"), QStringLiteral("FilterIndex"), 0);
    // The filter index goes in as the preselected filter and comes back as the one chosen, which
    // is then stored for next time.
    const QString path = platform::Prompts::current().openFile(QString(), folder, openFilter(), &filterIndex);
    if (path.isEmpty())
        return;
    m_lastImagePath = path;
    m_currentFileName = QFileInfo(path).fileName();
    profile.writeString(QStringLiteral("LastUsedFiles"), QStringLiteral("ImageFile"), path);
    profile.writeInt(QStringLiteral("LastUsedFiles"), QStringLiteral("FilterIndex"), filterIndex);
    OpenImageFile(path);
    // Ties the file name to this image: while it stays on view, ProposedSaveName offers the name
    // unchanged.
    if (CImageInfo *image = GetWorkingImage())
        m_currentImageId = image->GetImageID();
}

// Serves both the dialog and the open message. Returns 1 when the image is on view and 0 after
// telling the user why it is not. The format is checked before the view is touched.
int CVideoMeasureFrameWnd::OpenImageFile(const QString &path)
{
    auto &prompts = platform::Prompts::current();
    if (!CImageInfo::SupportsLoadingFileFormat(path)) {
        prompts.messageBox(IDS_FORMAT_NOT_SUPPORTED);
        return 0;
    }
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    // The view loads it as it loads every file; a failed load keeps the image and the measurements.
    if (!view || !view->LoadImageFile(path)) {
        prompts.messageBox(IDS_FAILED_TO_LOAD_IMAGE);
        return 0;
    }
    view->RedrawNow();
    // The recent file list belongs to the application class; under another application object the
    // cast gives null and the list is skipped.
    if (auto *app = dynamic_cast<CSorbelinApp *>(CMeasureApp::instance()))
        app->AddToRecentFileList(path);
    return 1;
}

// Offers the current name for the image it belongs to and the next number for a different one:
// after saving "img009.tif", a new image is offered as "img010.tif".
QString CVideoMeasureFrameWnd::ProposedSaveName()
{
    if (m_currentFileName.isEmpty())
        m_currentFileName = platform::loadString(IDS_UNTITLED);
    QString name = m_currentFileName;
    const CImageInfo *image = GetWorkingImage();
    if (image && image->GetImageID() != m_currentImageId)
        name = IncreaseLastNumberInString(name);
    return name;
}

// Freezes the view, lets the user choose what to burn in, asks for a path and writes the file.
// Each early return comes before the image is marked as kept, so KeepUnsavedImage can tell from
// the view whether the save took place.
void CVideoMeasureFrameWnd::OnSaveImage()
{
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    CImageInfo *image = view ? view->GetImage() : nullptr;
    if (!image)
        return;
    view->Freeze(1, 0);

    const int annotations = image->GetAnnotationCount();
    const int measurements = int(document->GetMeasureList().size());
    CBitplaneBuffer *bitplanes = view->GetBitplaneBuffer();
    // A missing bitplane buffer counts as 0 selected planes. The merge below relies on this: it
    // uses the pointer only when the count is above 0.
    const int selectedBitplanes = bitplanes ? bitplanes->GetSelectedBitplanesCount() : 0;

    // Burn-in works on a copy, so Cancel, a refused permission or a failed save leave the image
    // in the view as it was.
    std::unique_ptr<CImageInfo> burnt;
    // With nothing to burn in, the dialog is skipped and burnt stays null, which later selects the
    // direct save.
    if (annotations > 0 || measurements > 0 || selectedBitplanes > 0) {
        CBurnInDlg dialog(annotations, measurements, selectedBitplanes, this);
        if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
            return;
        try {
            burnt = std::make_unique<CImageInfo>(*image);
        } catch (const std::bad_alloc &) {
            return;
        }
        // The planes are merged first, so measurements and annotations are drawn on top of them.
        if (dialog.BurnInBitplanes() && selectedBitplanes > 0)
            bitplanes->MergeImageWithOverlay(*burnt);
        // Every visible measurement and annotation as it is drawn on the screen.
        const bool burnMeasurements = dialog.BurnInMeasurements() && measurements > 0;
        const bool burnAnnotations = dialog.BurnInAnnotations() && annotations > 0;
        // The active image view draws both kinds of overlay; without one, the document draws the
        // measurements itself.
        if (CLumaxisView *imageView = GetActiveLumaxisView())
            imageView->RenderOverlaysInto(*burnt, burnMeasurements, burnAnnotations);
        else if (burnMeasurements)
            document->DrawMeasuresForBurnIn(burnt.get());
    }

    SetStatusBarText(IDS_SAVING_IMAGE);
    // The text goes when the save is over, whether the file was written or not.
    const auto clearStatus = qScopeGuard([] { SetStatusBarText(QString()); });
    const QString name = ProposedSaveName();
    // The remembered path can be a folder, as after the first open dialog, or a file. For
    // "/data/img009.tif" the dialog starts in "/data".
    const QString folder = QFileInfo(m_lastImagePath).isDir() ? m_lastImagePath : QFileInfo(m_lastImagePath).path();
    int filterIndex = 0;
    const QString path = platform::Prompts::current().saveFile(
        QString(), QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(name),
        qtFilter(platform::loadString(IDS_SAVE_FILTER)), &filterIndex);
    if (path.isEmpty())
        return;

    bool saved = false;
    if (burnt) {
        // The burnt copy goes to the file under the working image's identity.
        std::swap(*image, *burnt);
        // SaveImageToFile takes its image from GetWorkingImage, so the burnt contents must sit in
        // the working object during this call. The second swap has to follow at once, before any
        // return, or the view would keep the burnt picture.
        saved = SaveImageToFile(path);
        std::swap(*image, *burnt);
        // The save sets the new title on the contents that now lie in burnt, so it is carried over
        // to the image on view.
        image->SetTitle(burnt->GetTitle());
    } else {
        saved = SaveImageToFile(path);
    }
    if (!saved)
        return;
    view->MarkImageKept();
    // Name and id are updated together, so saving the same image again proposes this name and the
    // next image gets a raised number.
    m_currentFileName = QFileInfo(path).fileName();
    m_currentImageId = image->GetImageID();
    platform::ProfileStore::instance().writeInt(QStringLiteral("LastSavedFile"), QStringLiteral("FilterIndex"), filterIndex);
}

// Checks permission, then format, and only then writes. False means that the image must still be
// treated as unsaved; the caller shows no message of its own.
bool CVideoMeasureFrameWnd::SaveImageToFile(const QString &path)
{
    CImageInfo *image = GetWorkingImage();
    if (!image)
        return false;
    // Set before the checks, so the next save dialog starts in this folder even if this attempt is
    // refused.
    m_lastImagePath = path;
    if (!CheckExportPermission({image->GetImageID()}, path))
        return false;
    auto &prompts = platform::Prompts::current();
    if (!CImageInfo::SupportsSavingFileFormat(path)) {
        // Nothing was written, so the caller must not take it for saved.
        prompts.messageBox(IDS_FORMAT_NOT_SUPPORTED, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return false;
    }
    // The quality is 90 unless the configuration gives another value.
    const int quality = GetIntFromConfigFile(QStringLiteral("JPEG"), QStringLiteral("FILECOMPRESSION"), 90);
    if (const CRetCode saved = image->SaveImage(path, quality, 1); !saved) {
        // The message names the path; the log keeps the system's reason ("Permission denied").
        LOG_EVENT(LogFailure, QStringLiteral("Image '%1' not saved: %2").arg(path, saved.GetMessage()),
                  QStringLiteral("CVideoMeasureFrameWnd::SaveImageToFile"));
        prompts.messageBox(platform::loadString(IDS_FAILED_TO_SAVE_IMAGE) + QLatin1Char('\n') + path,
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return false;
    }
    // The title follows the file name only after a successful write; PrintImageTo uses it as the
    // page header.
    image->SetTitle(QFileInfo(path).fileName());
    return true;
}

void CVideoMeasureFrameWnd::PrintImage()
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog writes the user's choices into the printer object, which is then passed on for
    // the printing itself.
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return;
    PrintImageTo(printer);
}

// Prints on a printer that is already set up, without showing the print dialog. Returns false when
// there is no image, permission is refused or printing fails.
bool CVideoMeasureFrameWnd::PrintImageTo(QPrinter &printer)
{
    CMeasureDoc *document = GetActiveDocument();
    IMeasureDocView *view = document ? document->GetView() : nullptr;
    CImageInfo *image = view ? view->GetImage() : nullptr;
    if (!image)
        return false;
    view->Freeze(1, 0);
    // Printing counts as an export: the same check as for files, with the printer text in place of
    // a path.
    if (!CheckExportPermission({image->GetImageID()}, platform::loadString(IDS_PRINTER)))
        return false;
    QString header = image->GetTitle();
    // Trailing blanks are cut first, so a title made up of spaces ends up empty and gets the
    // device name header below.
    while (!header.isEmpty() && header.back().isSpace())
        header.chop(1);
    if (header.isEmpty())
        header = platform::formatString(IDS_CAPTURED_FROM, qUtf8Printable(image->GetDeviceName()));
    const int margin = platform::ProfileStore::instance().readInt(QStringLiteral("PRINTER"), QStringLiteral("MARGIN"), 5);
    QString error;
    if (!PrintImageOnPrinter(*image, header, margin, printer, &error)) {
        // Printing can fail without an error text; then no message is shown and only the result
        // tells.
        if (!error.isEmpty())
            platform::Prompts::current().messageBox(error, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return false;
    }
    return true;
}

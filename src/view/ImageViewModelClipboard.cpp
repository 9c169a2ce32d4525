// Copy and paste of the working image, and what a drop onto the view brings.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/BurnInDlg.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FennixDatabase.h"
#include "libs/imaging/OleImageDataSource.h"
#include "libs/measures/Measure.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <new>
#include <vector>

namespace {

// Whether the image may leave the program for the reason; yes without a frame to ask.
bool mayLeave(const CImageInfo &image, const QString &reason)
{
    // Any nonzero answer to the request counts as a yes. The message id is registered on the first
    // call that finds a frame and reused afterwards.
    services::IFrameServices *frame = services::MainFrame();
    if (!frame)
        return true;
    static const platform::MessageId exportPermission = platform::MessageHub::instance().registerMessage(
        QString::fromLatin1(platform::messages::imageFrame::RequestExportPermission));
    return platform::MessageHub::instance().send(frame->GetFrameHandle(), exportPermission,
                                                 QStringList{image.GetImageID()}, reason)
           != 0;
}

// This only decides whether Paste is enabled. Any URL counts, even one that is not a local image
// file; OnEditPaste does the sorting out.
bool clipboardHasImage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && (data->hasImage() || data->hasUrls());
}

} // namespace

void ImageViewModel::buildClipboardCommands()
{
    using platform::CommandUpdate;
    m_commands.addCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    m_commands.addUpdate(ID_EDIT_COPY, [this](CommandUpdate &update) {
        update.enabled = m_image && m_image->GetWidth() > 0 && m_image->GetHeight() > 0;
    });
    m_commands.addCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    m_commands.addUpdate(ID_EDIT_PASTE, [](CommandUpdate &update) { update.enabled = clipboardHasImage(); });
}

// Works in steps that can each end the copy: freeze, check for an image, ask for permission, build
// the data, hand it over. The clipboard is not touched until the data is complete, so an early
// exit leaves its former content there.
void ImageViewModel::OnEditCopy()
{
    Freeze(1);
    if (!m_image || m_image->IsEmpty())
        return;
    if (!mayLeave(*m_image, platform::loadString(IDS_CLIPBOARD)))
        return;

    // Overlays are burnt into a copy: copying never changes the image in the view.
    const int annotations = m_image->GetAnnotationCount();
    ImageViewDocument *doc = document();
    const int measurements = doc ? doc->GetMeasureCount() : 0;
    const int planes = m_bitplanes ? m_bitplanes->GetSelectedBitplanesCount() : 0;
    std::unique_ptr<COleImageDataSource> data;
    // Several full images may be held at once here: the working copy, the one kept for the
    // clipboard and the picture made from it. Running out of memory at any of these steps ends in
    // a message instead of an exception leaving the command.
    try {
        CImageInfo copy = *m_image;
        // The dialog appears only when there is something to burn in. Declining it does not cancel
        // the command: the plain image is copied.
        if (annotations > 0 || measurements > 0 || planes > 0) {
            CBurnInDlg dialog(annotations, measurements, planes, ViewWidget());
            if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
                // A plane count above zero also proves that m_bitplanes exists, since it is taken
                // as 0 without a buffer. The planes are merged first, so measurements and
                // annotations are drawn over them.
                if (dialog.BurnInBitplanes() && planes > 0)
                    m_bitplanes->MergeImageWithOverlay(copy);
                RenderOverlaysInto(copy, dialog.BurnInMeasurements() && measurements > 0,
                                   dialog.BurnInAnnotations() && annotations > 0);
            }
        }
        data = std::make_unique<COleImageDataSource>();
        // The local copy ends with this block, so the reference is built on the pointer that Keep
        // returns and not on the copy.
        const CTransferImage *kept = data->Keep(copy);
        const services::IFrameServices *frame = services::MainFrame();
        data->SetReference(imageformats::DibReference(), kept, frame ? frame->GetFrameHandle() : platform::WindowHandle());
        data->setImageData(imageformats::PictureFromImage(copy));
    } catch (const std::bad_alloc &) {
        platform::Prompts::current().messageBox(IDS_CANNOT_OPEN_CLIPBOARD);
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership at the release below, so the plain pointer is kept just for
    // comparing addresses and must not be dereferenced. If the clipboard then holds another object
    // or none, it did not accept the data, and the user is told.
    const QMimeData *offered = data.get();
    clipboard->setMimeData(data.release());
    if (clipboard->mimeData() != offered)
        platform::Prompts::current().messageBox(IDS_CANNOT_OPEN_CLIPBOARD);
}

// A picture takes precedence over URLs: when the clipboard offers both, the files are not looked
// at.
void ImageViewModel::OnEditPaste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    if (data->hasImage()) {
        Freeze(1);
        CImageInfo pasted;
        // A picture that cannot be read, or one larger than any image the program reads, changes nothing.
        if (!imageformats::ImageFromPicture(qvariant_cast<QImage>(data->imageData()), pasted)) {
            platform::Prompts::current().messageBox(IDS_FAILED_TO_LOAD_IMAGE);
            return;
        }
        // The view gets its new image only after the conversion has succeeded, and the zoom is
        // fitted afterwards because it depends on the size of that image.
        SetImage(&pasted, 1, 1);
        OnZoomToFit();
        return;
    }
    if (!data->hasUrls())
        return;
    Freeze(1);
    // Unlike a drop, which takes the first loadable file, a paste goes through the whole list in
    // order. Remote URLs and unsupported formats are skipped silently; a supported file that fails
    // to load brings a message, and the loop goes on.
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!CImageInfo::SupportsLoadingFileFormat(path))
            continue;
        if (!LoadImageFile(path))
            platform::Prompts::current().messageBox(IDS_FAILED_TO_LOAD_IMAGE);
    }
}

// ---- Drop

bool ImageViewModel::DropData(const QMimeData *data)
{
    if (m_selfDrag)
        return false; // the view's own image dropped onto itself
    // Examine has to come before OnDrop, which reads the file names and the image from the drop
    // target and not from the mime data.
    if (!m_dropTarget.Examine(data))
        return false;
    OnDrop();
    return true;
}

// A loadable file wins over a dropped image. Only the first such file is used, and the image is
// considered only when the list holds none.
int ImageViewModel::OnDrop()
{
    if (m_selfDrag)
        return 0;
    ImageViewDocument *doc = document();
    // The measurements of a running object analysis are cleared before its tool is cancelled,
    // whatever the drop then turns out to contain.
    if (doc && doc->GetTool() == ToolObjectAnalysis) {
        doc->ClearMeasurements();
        doc->CancelTool();
    }
    QString imageFile;
    for (const QString &path : m_dropTarget.GetFileNames()) {
        if (CImageInfo::SupportsLoadingFileFormat(path)) {
            imageFile = path;
            break;
        }
    }
    if (!imageFile.isEmpty()) {
        // A file that cannot be loaded changes nothing.
        LoadImageFile(imageFile);
    } else if (CImageInfo *dropped = m_dropTarget.GetImage()) {
        Freeze(1);
        // The measurements were made on the image about to be replaced. The one still being drawn
        // is ended first, so that the removal does not meet an unfinished measurement.
        if (doc) {
            doc->EndCurrentMeasure();
            doc->RemoveMeasures(0);
        }
        SetImage(dropped, 1, 1);
        OnZoomToFit();
        // This must follow SetImage, because the lookup goes by the ID of the image now in the
        // view.
        if (doc)
            AddCaseMeasurements(*doc);
    }
    // The dropped image was obtained from the drop target, so it is let go only after SetImage has
    // used it. Clearing both keeps this drop's content out of the next one.
    m_dropTarget.ResetFileNameListInfo();
    m_dropTarget.ForgetImage();
    return 0;
}

// Does nothing without a database, a logged-on user, an image or a case that holds the image; a
// case key of zero or less counts as no case.
void ImageViewModel::AddCaseMeasurements(ImageViewDocument &doc)
{
    auto *frame = services::MainFrameAs<services::IImageFrameServices>();
    CDatabaseUI *database = frame ? frame->GetDatabase() : nullptr;
    const CImageInfo *image = GetImage();
    if (!database || !database->IsLoggedOn() || !image)
        return;
    CFennixDatabase *cases = database->GetDatabase();
    const int caseKey = cases->GetCaseOfImage(image->GetImageID());
    std::vector<std::unique_ptr<CMeasure>> measures;
    if (caseKey <= 0 || !cases->LoadCaseMeasurements(caseKey, measures))
        return;
    // The case holds the measurements of all its images; only those made on this image belong over
    // it (another image's would be drawn at places that mean nothing here).
    bool added = false;
    for (const auto &measure : measures) {
        // Measurements the document already holds are passed over, so a repeated call adds no
        // duplicates. The add stands to the left of the "or" on purpose: the other way round, the
        // first success would stop later measurements from being added.
        if (measure->GetImageID() == image->GetImageID() && !doc.HoldsMeasure(*measure))
            added = doc.AddMeasureCopy(*measure) || added;
    }
    // One redraw serves the whole batch, and none is made when nothing was added.
    if (added)
        RedrawNow();
}

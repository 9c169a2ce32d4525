// The auto-white pipette and the background correction of the working image.
#include "view/ImageViewModel.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/util/RetCode.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A device or objective name as part of a file name: nothing in it may name another folder.
QString fileNamePart(const QString &name)
{
    // Each character outside the kept set becomes one underscore, dots and slashes included, so
    // "10x/0.25" turns into "10x_0_25" and ".." into "__". The length stays the same, and an empty
    // name stays empty. Two names that differ only in replaced characters give the same part.
    QString part;
    part.reserve(name.size());
    for (const QChar c : name)
        part += c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    return part;
}

} // namespace

// The command is a toggle: with the pipette already active it drops the tool, restores the arrow
// and leaves the display as it is. Otherwise it freezes the view, turns the presentation mode off
// and rebuilds the display before the tool is set.
void ImageViewModel::OnAutoWhite()
{
    ImageViewDocument *doc = document();
    if (doc && doc->GetTool() == ToolWhiteBalance) {
        doc->CancelTool();
        SetViewCursor(CursorArrow);
        return;
    }
    Freeze(1, 0);
    m_presentationMode = DisplayComposer::PresentationNone;
    UpdateDisplay(nullptr);
    if (doc) {
        // The tool in use is cancelled first, so the pipette does not start on top of a
        // half-finished one.
        doc->CancelTool();
        doc->SetTool(ToolWhiteBalance);
    }
    SetViewCursor(CursorPipette);
    setCapture(true);
}

// Saving, applying and the update rule of the correction command all take the path from here, so a
// background is found again only under the device and objective it was saved with. Device "Cam"
// with objective "10x/0.25" gives "LumaxisBackgroundImageCam10x_0_25.tif"; without a device the
// name is just "LumaxisBackgroundImage.tif".
QString ImageViewModel::GetBackgroundImagePath()
{
    // The user's own cache folder rather than the shared temporary folder, where another user could
    // place a file or a link under the name first.
    QString device;
    QString objective;
    if (CExternalMachine *machine = GetCurrentInputDevice()) {
        device = machine->GetName();
        // A failed lookup leaves the objective out of the name, whatever the call may have written
        // into the string.
        if (!machine->GetObjectiveName(objective, machine->GetCurrentObjective()))
            objective.clear();
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset variable reads as an empty string, which is not absolute either, so both that and a
    // relative path fall back to .cache in the home folder.
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = QDir::cleanPath(cache) + QStringLiteral("/lumaxis/Background");
    return QDir(folder).filePath(QStringLiteral("LumaxisBackgroundImage") + fileNamePart(device)
                                 + fileNamePart(objective) + QStringLiteral(".tif"));
}

// Returns 1 only once the file is written; no image, a refused export and a failed save each give
// 0.
int ImageViewModel::SaveAsBackgroundImage()
{
    Freeze(1, 0);
    if (!m_image)
        return 0;
    const QString path = GetBackgroundImagePath();
    if (services::IFrameServices *frame = services::MainFrame()) {
        static const platform::MessageId exportPermission = platform::MessageHub::instance().registerMessage(
            QString::fromLatin1(platform::messages::imageFrame::RequestExportPermission));
        // The answer is needed before anything is written, hence send and not post. Zero means
        // refused. Without a main frame there is nobody to ask and the save goes ahead.
        const qint64 allowed = platform::MessageHub::instance().send(
            frame->GetFrameHandle(), exportPermission, QStringList{m_image->GetImageID()}, path);
        if (!allowed)
            return 0;
    }
    // The folder is the user's alone.
    const QString folder = QFileInfo(path).path();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Saving must not rename the image after its file.
    const QString title = m_image->GetTitle();
    const CRetCode saved = m_image->SaveImage(path, 99, 1);
    // The title is put back before the result is looked at, so a failed save keeps it too.
    m_image->SetTitle(title);
    if (!saved) {
        platform::Prompts::current().messageBox(
            QString::asprintf("%s\n%s", qUtf8Printable(platform::loadString(IDS_FAILED_TO_SAVE_IMAGE)), qUtf8Printable(path)),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return 0;
    }
    ShowStatusText(platform::loadString(IDS_SAVED_AS_BACKGROUND));
    return 1;
}

// Changes the working image in place, using the background stored for the current device and
// objective. The display is rebuilt only after a successful correction; each failure before that
// returns 0.
int ImageViewModel::ApplyBackgroundCorrection()
{
    Freeze(1, 0);
    if (!m_image)
        return 0;
    const QString path = GetBackgroundImagePath();
    CImageInfo background;
    if (!background.LoadImage(path)) {
        platform::Prompts::current().messageBox(
            QString::asprintf("%s:\n%s", qUtf8Printable(platform::loadString(IDS_LOAD_FAILED)), qUtf8Printable(path)),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return 0;
    }
    platform::WaitCursor wait;
    if (!m_image->BackgroundCorrection(background)) {
        platform::Prompts::current().messageBox(IDS_BACKGROUND_SIZE, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return 0;
    }
    UpdateDisplay(nullptr);
    return 1;
}

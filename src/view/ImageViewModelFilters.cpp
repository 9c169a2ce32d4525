// The image filter commands with their parameter dialogs, the geometric and tonal transformations
// (the bitplanes follow the geometry) and the presentation filter commands.
#include "view/ImageViewModel.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/FilterConvolveDlg.h"
#include "libs/casedb/ImageSystemInformationPage.h"
#include "libs/imaging/FilterRegistry.h"
#include "libs/imaging/ImageFileDecoder.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "view/CustomFilterAdjustmentsDlg.h"
#include "view/FilterDialogs.h"
#include "view/ImageViewDocument.h"
#include "view/RescaleImageDlg.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Cancelling or closing a dialog counts as a refusal, so callers can simply return when this is
// false.
bool accepted(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
}

} // namespace

// Only registers handlers and runs none of them. The handlers keep this and the address of a
// registry filter, so both must live as long as the commands can be called.
void ImageViewModel::buildFilterCommands()
{
    for (const filterregistry::Filter *filter : filterregistry::Filters()) {
        // A command number of 0 marks a filter without a menu command, so no handler is registered
        // for it here.
        if (filter->menu.command != 0)
            m_commands.addCommand(filter->menu.command, [this, filter] { runRegisteredFilter(*filter); });
    }
    m_commands.addCommand(ID_FILTER_CONVOLVE, [this] {
        // Works on the image as it is: no freeze.
        if (!m_image || m_image->IsEmpty())
            return;
        CFilterConvolveDlg dialog(ViewWidget());
        if (!accepted(dialog))
            return;
        const CFilterConvolveObj kernel = dialog.GetKernel();
        // Capturing the kernel by reference works because applyFilter runs the operation before it
        // returns, while the local kernel still exists.
        applyFilter(true, true, [&kernel](CImageInfo &image) {
            return image.Convolve(kernel.GetWidth(), kernel.GetHeight(), kernel.GetCoefficients(), kernel.GetDivisor(),
                                  kernel.IsAbsolute());
        });
    });

    m_commands.addCommand(ID_FLIP_HORIZONTAL, [this] { OnFlipHorizontal(); });
    m_commands.addCommand(ID_FLIP_VERTICAL, [this] { OnFlipVertical(); });
    m_commands.addCommand(ID_ROTATE_IMAGE, [this] { OnRotate(); });
    m_commands.addCommand(ID_HISTOGRAM_EQUALIZATION, [this] {
        transformTones(IDS_HISTOGRAM_DONE, [](CImageInfo &image) { return image.HistogramEqualize(); });
    });
    m_commands.addCommand(ID_MIN_MAX_EQUALIZATION, [this] {
        transformTones(IDS_MINMAX_DONE, [](CImageInfo &image) { return image.MinMaxEqualize(); });
    });
    m_commands.addCommand(ID_RESIZE_IMAGE, [this] { OnResize(); });

    using platform::CommandUpdate;
    m_commands.addCommand(ID_NORMAL_PRESENTATION, [this] {
        platform::WaitCursor wait;
        Freeze(1, 1);
        ResetPresentationFilter();
    });
    m_commands.addUpdate(ID_NORMAL_PRESENTATION, [this](CommandUpdate &update) {
        // The update handlers of the three presentation commands compare one shared mode value
        // with their own, so at most one of them is checked at a time.
        update.checked = m_presentationMode == DisplayComposer::PresentationNone;
    });
    m_commands.addCommand(ID_GRAYSCALE_PRESENTATION,
                          [this] { togglePresentation(DisplayComposer::PresentationGrayscale); });
    m_commands.addUpdate(ID_GRAYSCALE_PRESENTATION, [this](CommandUpdate &update) {
        update.checked = m_presentationMode == DisplayComposer::PresentationGrayscale;
    });
    m_commands.addCommand(ID_CUSTOM_PRESENTATION, [this] { togglePresentation(DisplayComposer::PresentationCustom); });
    m_commands.addUpdate(ID_CUSTOM_PRESENTATION, [this](CommandUpdate &update) {
        update.checked = m_presentationMode == DisplayComposer::PresentationCustom;
    });
    m_commands.addCommand(ID_IMAGE_PROPERTIES, [this] { OnImageProperties(); });
    m_commands.addCommand(ID_CUSTOM_PRESENTATION_SETUP, [this] { OnCustomSetup(); });
    m_commands.addUpdate(ID_CUSTOM_PRESENTATION_SETUP, [this](CommandUpdate &update) { updateCustomSetup(update); });
}

void ImageViewModel::applyFilter(bool waitCursor, bool reportZero, const std::function<int(CImageInfo &)> &operation)
{
    // With no working image the operation is not run and no message appears.
    if (!m_image)
        return;
    // Held through a pointer so that the cursor is set only on request, yet lasts until the method
    // ends, after the display has been updated.
    std::unique_ptr<platform::WaitCursor> wait;
    if (waitCursor)
        wait = std::make_unique<platform::WaitCursor>();
    const int result = operation(*m_image);
    // A result of 0 is shown to the user only for filters that ask for it. The change stamp and
    // the display are refreshed whatever the result, which also lets HasUnsavedImage notice the
    // edit.
    if (reportZero && result == 0)
        platform::Prompts::current().messageBox(IDS_FILTER_FAILED, platform::Prompts::Buttons::Ok);
    m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
}

void ImageViewModel::runRegisteredFilter(const filterregistry::Filter &filter)
{
    // The video stops before the dialog opens, so the filter is set up and applied on a still
    // image. Cancelling the dialog does not start the video again.
    Freeze(1, 0);
    filterregistry::Values values = filterregistry::DefaultValues(filter);
    // A filter without parameters skips the dialog and the profile and runs at once with its
    // default values.
    if (!filter.parameters.empty()) {
        platform::ProfileStore &profile = platform::ProfileStore::instance();
        const QString section = QString::fromLatin1(filter.profileSection);
        CFilterParameterDlg dialog(filter, ViewWidget(), handle());
        // The number-of-cycles dialog is titled with the command's caption (the string table's "Median").
        filterregistry::SetCaption(filter, dialog.GetObject(), registration::MenuCaption(filter.menu));
        // values and filter.parameters run in parallel, so one index serves both. A parameter
        // without a profile key keeps its default value.
        for (std::size_t i = 0; i < values.size(); ++i) {
            const filterregistry::Parameter &parameter = filter.parameters[i];
            // The profile is outside data: a value kept there is held to its range as it enters.
            if (parameter.profileKey)
                values[i].number = filterregistry::HeldToRange(
                    parameter, profile.readInt(section, QString::fromLatin1(parameter.profileKey), parameter.profileDefault));
        }
        dialog.SetValues(values);
        if (!accepted(dialog))
            return;
        values = dialog.GetValues();
        // Values are stored only after the dialog was accepted, and before the filter runs, so
        // they are remembered even if the filter then reports a failure.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (const char *key = filter.parameters[i].profileKey)
                profile.writeInt(section, QString::fromLatin1(key), values[i].number);
        }
    }
    applyFilter(filter.waitCursor, filter.reportZero,
                [&filter, &values](CImageInfo &image) { return filter.apply(image, values); });
}

// ---- Transformations

void ImageViewModel::transformBitplanes(const std::function<void(cv::Mat &)> &transform)
{
    if (!m_bitplanes || !m_image)
        return;
    // This matrix is only a view of the plane buffer: one 16-bit word for each pixel and no
    // padding between rows. The clone below gives the transformation memory of its own, so the
    // buffer stays unchanged until the result is complete.
    cv::Mat words(m_bitplanes->GetHeight(), m_bitplanes->GetWidth(), CV_16UC1, m_bitplanes->GetBitplanes());
    cv::Mat moved = words.clone();
    transform(moved);
    // SetBitplaneData receives just a width, a height and a pointer, so the rows must follow one
    // another without gaps. A clone is stored that way.
    if (!moved.isContinuous())
        moved = moved.clone();
    // The size comes from the result and not from the old buffer, because a rotation or a resize
    // changes it.
    m_bitplanes->SetBitplaneData(moved.cols, moved.rows, moved.ptr<std::uint16_t>());
    // Whatever the transformation made of the planes, they cover the image exactly.
    FitBitplanesToImage();
}

void ImageViewModel::transformGeometry(int statusId, const std::function<int(CImageInfo &)> &operation,
                                       const std::function<void(cv::Mat &)> &planes, bool redrawNow)
{
    platform::WaitCursor wait;
    // Freezing may put a new image in the view, so m_image is tested after it and not before.
    Freeze(1, 0);
    if (!m_image)
        return;
    // The planes follow only when the operation returned nonzero. Otherwise they would be turned
    // against an image that had stayed as it was.
    if (operation(*m_image))
        transformBitplanes(planes);
    // Annotations, measurements and the region hold positions in the old geometry, so they are
    // dropped rather than moved along.
    DiscardOverlays();
    ResetROI(1);
    ShowStatusText(platform::loadString(statusId));
    m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
    // Rotation asks for this extra repaint, the two flips do not.
    if (redrawNow)
        Repaint(QRect(), true);
}

// Tonal changes move no pixel, so unlike transformGeometry this keeps the bitplanes, the overlays
// and the region.
void ImageViewModel::transformTones(int statusId, const std::function<int(CImageInfo &)> &operation)
{
    platform::WaitCursor wait;
    Freeze(1, 0);
    if (!m_image)
        return;
    operation(*m_image);
    ShowStatusText(platform::loadString(statusId));
    m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
}

void ImageViewModel::OnFlipHorizontal()
{
    transformGeometry(
        IDS_FLIP_DONE, [](CImageInfo &image) { return image.FlipX(); },
        [](cv::Mat &planes) { cv::flip(planes, planes, 1); }, false);
}

void ImageViewModel::OnFlipVertical()
{
    transformGeometry(
        IDS_FLIP_DONE, [](CImageInfo &image) { return image.FlipY(); },
        [](cv::Mat &planes) { cv::flip(planes, planes, 0); }, false);
}

void ImageViewModel::OnRotate()
{
    // The image and the planes must turn the same way. Planes of 640 by 480 come out as 480 by
    // 640.
    transformGeometry(
        IDS_ROTATION_DONE, [](CImageInfo &image) { return image.Rotate(90); },
        [](cv::Mat &planes) { cv::rotate(planes, planes, cv::ROTATE_90_CLOCKWISE); }, true);
}

void ImageViewModel::OnResize()
{
    if (!m_image)
        return;
    CRescaleImageDlg dialog(m_image->GetWidth(), m_image->GetHeight(), ViewWidget());
    if (!accepted(dialog))
        return;
    const int width = dialog.GetNewWidth();
    const int height = dialog.GetNewHeight();
    // An unchanged size returns before the freeze, so confirming the dialog as it opened leaves
    // running video and overlays alone.
    if (width == m_image->GetWidth() && height == m_image->GetHeight())
        return;
    // A size beyond what the program loads, or one memory cannot hold, changes nothing.
    if (std::uint64_t(CImageInfo::StrideForWidth(width)) * std::uint64_t(height) > imaging::kMaxImageFileBytes) {
        platform::Prompts::current().messageBox(IDS_OUT_OF_MEMORY, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    platform::WaitCursor wait;
    Freeze(1, 0);
    // A failed rescale returns before the planes, the overlays and the region are touched.
    if (!m_image->Rescale(width, height)) {
        platform::Prompts::current().messageBox(IDS_OUT_OF_MEMORY, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return;
    }
    // Nearest neighbour: a plane word is a set of flags, never a blend of two pixels' flags.
    transformBitplanes([width, height](cv::Mat &planes) {
        // The result goes to a second matrix because its size differs. Assigning it to planes
        // hands over the new size, which transformBitplanes then reads.
        cv::Mat scaled;
        cv::resize(planes, scaled, cv::Size(width, height), 0, 0, cv::INTER_NEAREST);
        planes = scaled;
    });
    DiscardOverlays();
    ResetROI(1);
    m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
    Repaint(QRect(), true);
}

// ---- Presentation filters

void ImageViewModel::togglePresentation(int mode)
{
    platform::WaitCursor wait;
    Freeze(1, 1);
    // Choosing the active mode again switches it off: with grayscale active, grayscale gives none,
    // while custom gives custom.
    m_presentationMode = m_presentationMode == mode ? DisplayComposer::PresentationNone : mode;
    UpdateDisplay(nullptr);
    UpdateOverview();
}

void ImageViewModel::OnCustomSetup()
{
    platform::WaitCursor wait;
    Freeze(1, 1);
    // The mode is set before the dialog is dealt with, because updateCustomSetup hides the dialog
    // in any other mode.
    m_presentationMode = DisplayComposer::PresentationCustom;
    UpdateDisplay(nullptr);
    UpdateOverview();
    // The dialog is created on first use and kept from then on. Later calls switch between hiding
    // and showing the same object.
    if (!m_customDialog) {
        m_customDialog = std::make_unique<CCustomFilterAdjustmentsDlg>(*this, ViewWidget());
        return;
    }
    if (m_customDialog->isVisible()) {
        // Hiding is enough here: the next updateCustomSetup finds the dialog hidden and closes the
        // preview it still owns.
        m_customDialog->hide();
        return;
    }
    m_customDialog->show();
    // A preview that is already open, perhaps that of another dialog, is not replaced.
    if (!m_previewOpen)
        m_customDialog->CreatePreviewImage();
}

// Does more than set the check mark: each update also brings the dialog and its preview into line
// with the presentation mode.
void ImageViewModel::updateCustomSetup(platform::CommandUpdate &update)
{
    const bool visible = m_customDialog && m_customDialog->isVisible();
    if (m_presentationMode == DisplayComposer::PresentationCustom) {
        update.checked = visible;
        // Only the window's own preview: a filter dialog opened meanwhile keeps its preview.
        if (m_customDialog && !visible && m_customDialog->GetPreviewSource())
            m_customDialog->ClosePreviewImage();
        return;
    }
    update.checked = false;
    // Another presentation was chosen while the dialog was open. Its settings no longer affect the
    // display, so the dialog and its preview are closed.
    if (visible) {
        m_customDialog->hide();
        m_customDialog->ClosePreviewImage();
    }
}

void ImageViewModel::OnImageProperties()
{
    // While video runs the stored image is not what the user sees, so its properties are not
    // offered.
    if (IsLive() || !m_image)
        return;
    QDialog sheet(ViewWidget());
    sheet.setObjectName(QStringLiteral("ImagePropertiesSheet"));
    sheet.setWindowTitle(platform::loadString(IDS_IMAGE_PROPERTIES));
    // The layout, page and buttons are created with new but belong to the sheet, which deletes
    // them when it goes out of scope.
    auto *layout = new QVBoxLayout(&sheet);
    auto *page = new CImageSystemInformationPage(-1, *m_image, CDatabaseImageInfo(), 1, &sheet);
    page->SetHelpEnabled(false);
    layout->addWidget(page);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    if (!accepted(sheet))
        return;
    // Apply comes first so that the page's image holds the edits when it is read. Only metadata is
    // copied back; the pixels of the working image are not replaced. The page is still alive
    // because the sheet is.
    page->Apply();
    m_image->CopyMetaData(page->GetImage());
    Repaint(QRect(), true);
}

CCustomFilterAdjustmentsDlg *ImageViewModel::GetCustomFilterDialog() const
{
    // The view keeps ownership. The result is null until the dialog has been created.
    return m_customDialog.get();
}

/*
 * Holds the working image and what the view derives from it: the display copy, the bitplanes, the
 * zoom and scroll state and the link to the measurement document. A new image enters through
 * SetImage() or takeImage(), which fit the display buffer and then run the common follow-up steps.
 * Changes to pixels, planes or filter end in UpdateDisplay(), which composes the display copy
 * afresh and asks for a repaint. Client and image sizes are fetched into the geometry just before
 * they are needed, so methods that depend on them synchronise first. The document is looked up at
 * each use, because the active one may change.
 */
#include "view/ImageViewModel.h"

#include "view/CustomFilterAdjustmentsDlg.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/measures/MeasurementROI.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/SettingsValues.h"
#include "measure/Measdoc.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "services/Accessors.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/GridDialogs.h"
#include "view/ImagesBuffer.h"
#include "view/ImageViewDocument.h"
#include "view/MeasureDocLink.h"
#include "view/PaintTool.h"
#include "view/PaintTools.h"
#include "view/ViewSettings.h"

#include <QDir>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <new>

namespace {

const QString kMainWnd = QStringLiteral("MainWnd");
const QString kShowDatabaseImageInfo = QStringLiteral("ShowDatabaseImageInfo");
const QString kShowInfoInBlack = QStringLiteral("ShowInfoInBlack");
const QString kRoiSection = QStringLiteral("ROI");

constexpr COLORREF kStartColour = RGB(10, 10, 10);

// Anything but a complete number gives the fallback: "10.5" is read, "10,5" is not.
double parseDouble(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok); // files hold numbers in the C locale
    return ok ? value : fallback;
}

} // namespace

void FixedSizeRoiSettings::Load()
{
    // A new object supplies the fallbacks, so an unreadable size does not leave the number this
    // object held before.
    const FixedSizeRoiSettings defaults;
    xSize = parseDouble(GetStringFromConfigFile(kRoiSection, QStringLiteral("XSize"), QStringLiteral("10")),
                        defaults.xSize);
    ySize = parseDouble(GetStringFromConfigFile(kRoiSection, QStringLiteral("YSize"), QStringLiteral("10")),
                        defaults.ySize);
    unit = GetStringFromConfigFile(kRoiSection, QStringLiteral("Unit"), defaults.unit);
    type = GetIntFromConfigFile(kRoiSection, QStringLiteral("Type"), defaults.type);
}

bool FixedSizeRoiSettings::Save() const
{
    using settingsvalues::writeConfigString;
    // Every value is tried, so one that fails does not keep the others from the file.
    bool saved = writeConfigString(kRoiSection, QStringLiteral("XSize"), QString::asprintf("%f", xSize));
    // Six decimals are kept, so 0.1234567 is stored as 0.123457, with the decimal point that
    // parseDouble() expects.
    saved &= writeConfigString(kRoiSection, QStringLiteral("YSize"), QString::asprintf("%f", ySize));
    saved &= writeConfigString(kRoiSection, QStringLiteral("Unit"), unit);
    saved &= settingsvalues::writeConfigInt(kRoiSection, QStringLiteral("Type"), type);
    return saved;
}

// The text goes on with "They apply", so what must be a plural, without its article.
void ImageViewModel::warnNotSaved(const QString &what) const
{
    platform::Prompts::current().messageBox(
        QStringLiteral("The %1 could not be saved in \"%2\".\n\nThey apply until the program ends.")
            .arg(what, QDir::toNativeSeparators(GetConfigFilePath())),
        platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
}

ImageViewModel::ImageViewModel()
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    m_showDatabaseImageInfo = profile.readInt(kMainWnd, kShowDatabaseImageInfo, 0);
    m_showInfoInBlack = profile.readInt(kMainWnd, kShowInfoInBlack, 0);
    m_customFilter.Load();
    m_fixedRoi.Load();
    SetRenderingMode(viewsettings::renderingMode());
    buildCommands();
    buildGridCommands();
    createStartImage();
    LoadGridFromProfile();
}

ImageViewModel::~ImageViewModel()
{
    releaseHandle();
    // The document may have been given another view in the meantime, and that one must stay in
    // place.
    if (m_linkedDoc && m_linkedDoc->GetView() == this)
        m_linkedDoc->SetView(nullptr);
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeInt(kMainWnd, kShowDatabaseImageInfo, m_showDatabaseImageInfo);
    profile.writeInt(kMainWnd, kShowInfoInBlack, m_showInfoInBlack);
    m_customFilter.Save();
    SaveGridToProfile();
    // The dialog keeps its values in the profile as it goes.
    m_rectangleNetDialog.reset();
}

void ImageViewModel::createStartImage()
{
    auto image = std::make_unique<CImageInfo>();
    if (!image->InitImage(StartWidth, StartHeight, kStartColour)) {
        platform::Prompts::current().messageBox(
            QStringLiteral("Failed initiating CVideoMeasureView, no memory!\nTerminating application"));
        // Empty objects are put in place so that both pointers can still be followed. m_roi and
        // m_bitplanes stay null on this path, which is why the bitplane methods test for it.
        m_image = std::move(image);
        m_display = std::make_unique<CImageInfo>();
        return;
    }
    // The copy has to be made before the next line moves the image away and leaves the local
    // pointer null.
    m_display = std::make_unique<CImageInfo>(*image);
    m_image = std::move(image);
    // The region keeps working with this address. Later images are assigned into the same
    // CImageInfo and do not replace it, so the pointer stays good.
    m_roi = std::make_unique<CMeasurementROI>(m_image.get());
    m_bitplanes = std::make_unique<CBitplaneBuffer>(m_image->GetWidth(), m_image->GetHeight());
}

// ---- Working image and display

CImageInfo *ImageViewModel::GetImageForProcessing()
{
    // With a presentation filter on, processing gets the filtered picture and not the working
    // image.
    if (m_presentationMode != DisplayComposer::PresentationNone && m_presentation)
        return m_presentation.get();
    if (m_image && m_image->IsEmpty())
        Freeze(1);
    return m_image.get();
}

// Copies the image in and returns 1, or 0 when there is nothing to copy or memory runs out. A 0
// can also mean that the image was taken but has no display buffer.
int ImageViewModel::SetImage(const CImageInfo *image, int resetPresentation, int fitBitplanes)
{
    if (!image || !m_image)
        return 0;
    // A caller may change the working image in place and pass it here: the copy is skipped, but
    // all the follow-up steps still run.
    if (image != m_image.get()) {
        try {
            *m_image = *image;
        } catch (const std::bad_alloc &) {
            platform::Prompts::current().messageBox(QStringLiteral("Failed to copy image!"));
            return 0;
        }
    }
    if (!sizeDisplayBuffer())
        return 0;
    afterNewImage(resetPresentation, fitBitplanes);
    return 1;
}

// The counterpart of SetImage() for an image the caller gives up: its content is moved, so the
// pixels need not exist twice. It does not test m_image, so callers must do that first.
int ImageViewModel::takeImage(CImageInfo &&image, int resetPresentation, int fitBitplanes)
{
    *m_image = std::move(image);
    if (!sizeDisplayBuffer())
        return 0;
    afterNewImage(resetPresentation, fitBitplanes);
    return 1;
}

bool ImageViewModel::sizeDisplayBuffer()
{
    const QSize size(m_image->GetWidth(), m_image->GetHeight());
    // An empty image needs no buffer and counts as success; one of the same size goes on using the
    // present buffer.
    if (size.isEmpty() || QSize(m_display->GetWidth(), m_display->GetHeight()) == size)
        return true;
    if (AllocateDisplayBuffer(*m_display, size))
        return true;
    // The image is taken; without the buffer it cannot be shown, which the user must be told.
    platform::Prompts::current().messageBox(QString::asprintf(
        "Out of memory when trying to allocate a 32 bit display buffer of %.2f Mb!",
        double(size.width()) * size.height() * 4 / (1024.0 * 1024.0)));
    return false;
}

bool ImageViewModel::AllocateDisplayBuffer(CImageInfo &display, const QSize &size)
{
    try {
        // The old copy stays when the new one cannot be had.
        cv::Mat pixels = CImageInfo::CreatePixels(size.width(), size.height());
        // The upload picture points into the old display pixels without owning them, so it must go
        // before they are released.
        m_upload = QImage();
        display = CImageInfo();
        display.SetPixels(std::move(pixels));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void ImageViewModel::afterNewImage(int resetPresentation, int fitBitplanes)
{
    // The filter is dropped before the display is composed below, otherwise the new image would
    // first appear through the old one.
    if (resetPresentation)
        m_presentationMode = DisplayComposer::PresentationNone;
    UpdateOverview();
    if (!m_image->IsEmpty()) {
        // The planes are fitted before UpdateDisplay(), which composes them together with the
        // image. Callers pass 0 to leave their size alone.
        if (fitBitplanes)
            FitBitplanesToImage();
        UpdateDisplay(nullptr);
    }
    m_selectedAnnotation = nullptr;
    if (resetPresentation)
        ResetForNewImage();
    dropPaintTool();
    // A rectangle keeps the configured fixed size on every new image.
    if (m_roi && m_roi->GetROIType() == CMeasurementROI::Rectangle)
        SetFixedSizeROI(m_fixedRoi.xSize, m_fixedRoi.ySize, m_fixedRoi.unit);
}

// Rebuilds the display copy and asks for a repaint. A null area means the whole image; otherwise
// the area is in client pixels.
void ImageViewModel::UpdateDisplay(const QRect *clientArea, int)
{
    if (!m_image || !m_display)
        return;
    SyncGeometry();
    // A paint tool's picture counts as out of date after a full update, but not after one of a
    // limited area.
    if (!clientArea)
        m_paintToolStale = true;
    const QRect whole(0, 0, m_image->GetWidth(), m_image->GetHeight());
    const QRect invalid = clientArea ? *clientArea : m_geometry.imageRectToClient(whole);

    DisplayComposer::Inputs in;
    in.working = m_image.get();
    in.mode = m_presentationMode;
    in.custom = m_customFilter;
    in.bitplanes = m_bitplanes.get();

    // In the GDI mode measurements are drawn into the display copy, so it is rebuilt whole.
    ImageViewDocument *doc = document();
    const bool measuresInImage = m_renderingMode != 0 && doc;
    if (clientArea && !measuresInImage)
        m_composer.composeArea(in, *m_display, m_presentation, m_geometry.clientRectToImage(*clientArea));
    else
        m_composer.compose(in, *m_display, m_presentation);

    // This filter repaints the whole view and returns before the measurements would be drawn into
    // the display copy.
    if (m_presentationMode == DisplayComposer::PresentationGrayscale) {
        Repaint(QRect(), true);
        return;
    }
    // Must follow the composing, which writes the copy anew and would wipe out measurements drawn
    // earlier.
    if (measuresInImage)
        doc->DrawMeasuresIntoImage(*m_display);
    Repaint(invalid, true);
}

void ImageViewModel::UpdateDisplayArea(const QRect &imageArea)
{
    // The conversion on the next line depends on the present client and image sizes.
    SyncGeometry();
    const QRect client = m_geometry.imageRectToClient(imageArea);
    UpdateDisplay(&client);
}

const QImage &ImageViewModel::GetDisplayUpload()
{
    const CImageInfo *display = m_display.get();
    if (!display || display->IsEmpty()) {
        m_upload = QImage();
        return m_upload;
    }
    // A new wrapper for every rebuild: anything that keeps pictures by their key sees the change.
    const cv::Mat &pixels = display->mat();
    // Address and size alone would miss a rebuild into the same memory; the composer's generation
    // number catches it. The picture borrows the display's pixels, so it must not be used after
    // the display buffer is replaced.
    if (m_upload.constBits() != pixels.data || m_upload.width() != pixels.cols || m_upload.height() != pixels.rows
        || m_uploadGeneration != m_composer.generation()) {
        m_upload = QImage(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
        m_uploadGeneration = m_composer.generation();
    }
    return m_upload;
}

int ImageViewModel::RestoreImageSameSize(const CImageInfo *image)
{
    // Since the size must match, neither the display buffer nor the planes have to be fitted
    // afterwards. The presentation filter and the zoom stay as they are.
    if (!image || !m_image || image->GetWidth() != m_image->GetWidth()
        || image->GetHeight() != m_image->GetHeight())
        return 0;
    try {
        if (image != m_image.get())
            *m_image = *image;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    m_selectedAnnotation = nullptr;
    UpdateDisplay(nullptr);
    dropPaintTool();
    return 1;
}

// Unlike RestoreImageSameSize() it accepts an image of another size, so the display buffer and the
// planes are fitted to it.
int ImageViewModel::RestoreImageClearBitplanes(const CImageInfo *image)
{
    if (!image || !m_image)
        return 0;
    try {
        if (image != m_image.get())
            *m_image = *image;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (!sizeDisplayBuffer())
        return 0;
    // Planes drawn for the old image are emptied, and then fitted, before UpdateDisplay() composes
    // them with the new one.
    if (m_bitplanes)
        m_bitplanes->ClearAllBitplanes();
    FitBitplanesToImage();
    m_selectedAnnotation = nullptr;
    dropPaintTool();
    UpdateDisplay(nullptr);
    return 1;
}

void ImageViewModel::ClearImage()
{
    if (!m_image)
        return;
    // The blank image is made on the side, so the present one stays if the memory cannot be had.
    CImageInfo blank;
    if (!blank.InitImage(StartWidth, StartHeight, RGB(0, 0, 0)))
        return;
    takeImage(std::move(blank), 1, 1);
    // The update inside takeImage() asks for the new image's rectangle alone. The old image may
    // have covered more of the view, so all of it is repainted.
    Repaint(QRect(), true);
}

void ImageViewModel::ResetImageAndView()
{
    SetScrollPosition(0, 0, 1);
    SetZoom(1.0);
    ClearImage();
}

void ImageViewModel::SetPresentationFilter(int mode)
{
    // A number outside the known filters is ignored and the present one stays.
    if (mode < DisplayComposer::PresentationNone || mode > DisplayComposer::PresentationCustom)
        return;
    m_presentationMode = mode;
    UpdateDisplay(nullptr);
    UpdateOverview();
}

void ImageViewModel::ResetPresentationFilter()
{
    // Without an active filter there is nothing to undo, so the costly rebuild is spared.
    if (m_presentationMode == DisplayComposer::PresentationNone)
        return;
    m_presentationMode = DisplayComposer::PresentationNone;
    UpdateDisplay(nullptr);
    UpdateOverview();
}

std::unique_ptr<CImageInfo> ImageViewModel::CreateThumbnail(int width)
{
    // The width must be below the image's own, which also keeps the divisor for the height at 1 or
    // more.
    if (!m_image || m_image->IsEmpty() || width <= 0 || width >= m_image->GetWidth())
        return nullptr;
    auto thumbnail = std::make_unique<CImageInfo>(*m_image);
    // Whole-number division throughout: an image of 1000 by 700 at width 300 gives 1000 / 300 = 3
    // and a height of 700 / 3 = 233. A very flat image can come out at 0, which is refused below.
    const int height = m_image->GetHeight() / (m_image->GetWidth() / width);
    if (height <= 0 || !thumbnail->Rescale(width, height))
        return nullptr;
    return thumbnail;
}

std::unique_ptr<CImageInfo> ImageViewModel::ExtractSubImageAt(int width, int height, const QRect &screenRect,
                                                              int offsetX, int offsetY)
{
    if (!m_image || m_image->IsEmpty() || width <= 0 || height <= 0 || width >= m_image->GetWidth())
        return nullptr;
    // The block the preview window covers: the window is placed beside the dialog first, and the
    // block is the image under it, so what the operator compares is what lies beneath.
    const double z = GetZoom();
    // The block's size on the screen: 200 image pixels at zoom 1.5 cover 300 screen pixels.
    const QSize window(int(width * z), int(height * z));
    const QPoint windowTopLeft = ViewGeometry::previewPosition(screenRect, window, offsetX, offsetY);
    const QPoint first = ClientToImage(ScreenToClient(windowTopLeft));
    const int imageWidth = m_image->GetWidth();
    const int imageHeight = m_image->GetHeight();

    // Starts out black, so the parts of the block that lie outside the image stay black.
    auto block = std::make_unique<CImageInfo>();
    if (!block->InitImage(width, height, RGB(0, 0, 0)))
        return nullptr;
    // Only the overlap is copied, moved to its place in the block. A block of 100 by 50 at (-10,
    // 5) in an image of 640 by 480 overlaps it in 90 by 50 pixels from (0, 5), and these land at
    // (10, 0) in the block.
    const cv::Rect wanted(first.x(), first.y(), width, height);
    const cv::Rect inside = wanted & cv::Rect(0, 0, imageWidth, imageHeight);
    if (!inside.empty())
        m_image->mat()(inside).copyTo(block->mat()(inside - wanted.tl()));
    return block;
}

// ---- Bitplanes

void ImageViewModel::FitBitplanesToImage()
{
    if (m_bitplanes && m_image)
        m_bitplanes->Resize(m_image->GetWidth(), m_image->GetHeight());
}

void ImageViewModel::SetSelectedBitplanes(int mask)
{
    if (!m_bitplanes)
        return;
    m_bitplanes->SetSelectedtBitplanes(mask);
    // The current plane follows the selection just when it is a single plane; with none or several
    // selected the former one stays.
    if (m_bitplanes->GetSelectedBitplanesCount() == 1)
        m_currentBitplane = m_bitplanes->GetSingleSelectedBitplane();
    UpdateDisplay(nullptr);
}

void ImageViewModel::AddBitplanesToSelection(int mask)
{
    if (!m_bitplanes)
        return;
    m_bitplanes->AddBitplanesToSelection(mask);
    // The low sixteen bits of the mask are taken as they stand: 0x10004 gives 4.
    m_currentBitplane = mask & 0xFFFF;
    UpdateDisplay(nullptr);
}

void ImageViewModel::ToggleBitplanes(int mask)
{
    if (!m_bitplanes)
        return;
    // The mask is switched as a group: its planes are all removed or all added, not turned over
    // one by one.
    if (m_bitplanes->AreBitplanesSelected(mask))
        m_bitplanes->RemoveBitplanesFromSelection(mask);
    else
        m_bitplanes->AddBitplanesToSelection(mask);
    UpdateDisplay(nullptr);
}

void ImageViewModel::ClearBitplanes(int mask)
{
    if (!m_bitplanes)
        return;
    m_bitplanes->ClearBitplanes(mask);
    UpdateDisplay(nullptr);
    Repaint(QRect(), true);
}

void ImageViewModel::OnClearAllBitplanes()
{
    if (!m_bitplanes)
        return;
    m_bitplanes->ClearAllBitplanes();
    UpdateDisplay(nullptr);
}

void ImageViewModel::RetainBitplanes()
{
    if (!m_bitplanes)
        return;
    m_bitplanes->StoreBitplanesInBitplaneBuffer();
    UpdateDisplay(nullptr);
}

void ImageViewModel::RestoreBitplanes()
{
    if (!m_bitplanes)
        return;
    m_bitplanes->RestoreBitplanesFromBitplaneBuffer();
    UpdateDisplay(nullptr);
}

void ImageViewModel::ClearRetainedBitplanes()
{
    if (!m_bitplanes)
        return;
    m_bitplanes->ClearAllBitplanesInBitplaneCopy();
    UpdateDisplay(nullptr);
}

int ImageViewModel::AskPaintBitplane()
{
    if (!m_bitplanes)
        return 0;
    const int plane = RunSelectPaintBitplaneDialog();
    // An answer that is no known plane gives an index below 0; the selection and the current plane
    // then stay as they were.
    if (CBitplaneBuffer::GetIndexFromBitplaneCombination(plane) < 0)
        return 0;
    m_bitplanes->AddBitplanesToSelection(plane);
    m_currentBitplane = plane;
    return 1;
}

void ImageViewModel::ThresholdIntensity(const IntensityThresholdParams &values)
{
    if (!m_bitplanes || !m_image)
        return;
    // The ranges are worked out once, so the planes that are filled and the planes then selected
    // come from the same mask.
    const IntensityRanges ranges = values.Ranges();
    m_bitplanes->ThresholdBWToMultipleBitplanes(*m_image, ranges);
    // Records which image the planes were made from.
    m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    m_bitplanes->AddBitplanesToSelection(ranges.mask);
    UpdateDisplay(nullptr);
}

void ImageViewModel::ThresholdRGB(const RGBThresholdParams &values)
{
    const int plane = CBitplaneBuffer::GetBitplaneFromIndex(values.bitplane);
    // A plane of 0 means that the index names no plane, so nothing is thresholded.
    if (!m_bitplanes || !m_image || plane == 0)
        return;
    m_bitplanes->ThresholdRGBToSingleBitplane(plane, *m_image, values.Ranges());
    m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    m_bitplanes->AddBitplanesToSelection(plane);
    UpdateDisplay(nullptr);
}

void ImageViewModel::ThresholdHLS(const HLSThresholdParams &values)
{
    // Same steps as ThresholdRGB(), with the ranges taken in HLS.
    const int plane = CBitplaneBuffer::GetBitplaneFromIndex(values.bitplane);
    if (!m_bitplanes || !m_image || plane == 0)
        return;
    m_bitplanes->ThresholdHLSToSingleBitplane(plane, *m_image, values.Ranges());
    m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    m_bitplanes->AddBitplanesToSelection(plane);
    UpdateDisplay(nullptr);
}

// Returns the threshold that was found. The result is also 0 when the planes, the image or the
// index are missing or invalid.
int ImageViewModel::AutoThreshold(int index, int darkObjects)
{
    const int plane = CBitplaneBuffer::GetBitplaneFromIndex(index);
    if (!m_bitplanes || !m_image || plane == 0)
        return 0;
    const int threshold = m_bitplanes->AutoThresholdBWToSingleBitplane(*m_image, plane, darkObjects);
    m_bitplanes->SetThresholdedImageID(m_image->GetImageID());
    m_bitplanes->AddBitplanesToSelection(plane);
    UpdateDisplay(nullptr);
    return threshold;
}

// ---- Image buffers

int ImageViewModel::StoreImageInBuffer(int index)
{
    if (!m_image)
        return 0;
    return CImagesBuffer::GetInstance()->StoreImage(*m_image, index);
}

int ImageViewModel::RestoreImageFromBuffer(int index)
{
    // The stored image is first copied into a local one, so a failed fetch leaves the working
    // image untouched.
    CImageInfo image;
    if (!m_image || !CImagesBuffer::GetInstance()->CopyImageFrom(image, index))
        return 0;
    // The planes stay as they are, of whatever size, until someone fits them.
    return takeImage(std::move(image), 1, 0);
}

void ImageViewModel::ClearImageBuffers()
{
    CImagesBuffer::GetInstance()->ClearAll();
}

// ---- Zoom and scroll

void ImageViewModel::SyncGeometry() const
{
    m_geometry.setClientSize(GetClientSize());
    m_geometry.setImageSize(GetDisplaySize());
}

const ViewGeometry &ImageViewModel::Geometry() const
{
    SyncGeometry();
    return m_geometry;
}

QSize ImageViewModel::GetDisplaySize() const
{
    // While the device runs live, its frame size governs zoom and scroll, even if the working
    // image has another size.
    if (CVideoInputUnit *device = GetInputDevice(); device && device->IsLive())
        return device->GetFrameSize();
    return m_image ? QSize(m_image->GetWidth(), m_image->GetHeight()) : QSize();
}

// Tells the device and the status panes but does not repaint; that is left to the caller.
void ImageViewModel::SetZoom(double zoom)
{
    const double before = m_geometry.zoom();
    if (m_geometry.setZoom(zoom)) {
        // Setting the factor that is already in force does not end the fitted state.
        if (m_geometry.zoom() != before)
            m_fitted = false;
        NotifyZoomChanged();
    }
}

void ImageViewModel::GetScrollOrigin(int &x, int &y) const
{
    const QPoint origin = m_geometry.scrollOrigin();
    x = origin.x();
    y = origin.y();
}

void ImageViewModel::SetScrollPosition(int x, int y, int redraw)
{
    SyncGeometry();
    m_geometry.setScrollPosition(x, y);
    // Without redraw neither the device nor the status panes nor the overview hear of the move, so
    // the caller has to see to that.
    if (redraw)
        zoomChanged();
}

void ImageViewModel::zoomChanged()
{
    NotifyZoomChanged();
    Repaint(QRect(), true);
    UpdateOverview();
}

QPoint ImageViewModel::ClientToImageAt(const QPoint &client, int originX, int originY, double zoom) const
{
    return ViewGeometry::clientToImageAt(client, originX, originY, zoom);
}

QPoint ImageViewModel::ClientToImage(const QPoint &client) const
{
    // Works with the geometry as it was last synchronised; no sizes are fetched here.
    return m_geometry.clientToImage(client);
}

QPoint ImageViewModel::ImageToClientAt(const QPoint &image, int originX, int originY, double zoom) const
{
    return ViewGeometry::imageToClientAt(image, originX, originY, zoom);
}

QPoint ImageViewModel::ImageToClient(const QPoint &image) const
{
    return m_geometry.imageToClient(image);
}

void ImageViewModel::NotifyZoomChanged()
{
    // The device is given the scroll position as well, so this also has to run when the image is
    // merely scrolled.
    if (CVideoInputUnit *device = GetInputDevice())
        device->SetDisplayZoom(m_geometry.zoom(), m_geometry.scrollX(), m_geometry.scrollY());
    // The zoom pane follows at once, not at the status bar's next refresh.
    if (auto *panes = services::MainFrameAs<services::IStatusPanes>())
        panes->RefreshStatusPanes();
}

int ImageViewModel::IsPanToolActive() const
{
    return tool() == ToolPan ? 1 : 0;
}

void ImageViewModel::OnZoomIn()
{
    SyncGeometry();
    // A step the geometry does not take leaves the fitted state alone and causes no repaint.
    if (m_geometry.zoomIn()) {
        m_fitted = false;
        zoomChanged();
    }
}

void ImageViewModel::OnZoomOut()
{
    SyncGeometry();
    if (m_geometry.zoomOut()) {
        m_fitted = false;
        zoomChanged();
    }
}

void ImageViewModel::OnZoomToFit()
{
    SyncGeometry();
    if (m_geometry.zoomToFit()) {
        m_fitted = true;
        // Kept so that ViewSizeChanged() can tell a real change of size from a repeated notice of
        // the same one.
        m_fittedClientSize = m_geometry.clientSize();
        zoomChanged();
    }
}

void ImageViewModel::ViewSizeChanged()
{
    SyncGeometry();
    // A fitted image stays whole in the view whatever size the view takes (the window shown,
    // maximised, tiled, a pane opened beside it).
    if (!m_fitted || m_geometry.clientSize() == m_fittedClientSize || !m_geometry.zoomToFit())
        return;
    // Noted at once, so a further call with the same size ends at the test above.
    m_fittedClientSize = m_geometry.clientSize();
    NotifyZoomChanged();
    Repaint(QRect(), false);
    UpdateOverview();
}

void ImageViewModel::OnRestoreZoom()
{
    m_fitted = false;
    // The zoom is set without any notice; the scroll call after it tells the device and panes and
    // repaints once for both changes.
    m_geometry.setZoom(1.0);
    SetScrollPosition(0, 0, 1);
}

void ImageViewModel::OnPan()
{
    ImageViewDocument *doc = document();
    if (!doc)
        return;
    // Must be read before CancelTool(), which may change the tool. Choosing the command while
    // panning thus ends it, and otherwise starts it.
    const bool active = doc->GetTool() == ToolPan;
    doc->CancelTool();
    if (!active)
        doc->SetTool(ToolPan);
}

void ImageViewModel::OnCameraWhiteBalance()
{
    ImageViewDocument *doc = document();
    if (!doc)
        return;
    // Choosing the command again while its tool is active ends the tool and brings the arrow back.
    if (doc->GetTool() == ToolCameraWhiteBalance) {
        doc->CancelTool();
        SetViewCursor(CursorArrow);
        return;
    }
    // Normal presentation without a refresh: the next frame shows it.
    m_presentationMode = DisplayComposer::PresentationNone;
    doc->CancelTool();
    doc->SetTool(ToolCameraWhiteBalance);
    setCapture(true);
    SetViewCursor(CursorCrosshair);
}

void ImageViewModel::OnMagnifier()
{
    Freeze(1);
    // The magnifier exists in rendering mode 0 alone; in other modes the command just freezes the
    // image.
    if (m_renderingMode != 0)
        return;
    if (m_magnifier) {
        m_magnifier = 0;
        // Switching off repaints the view to remove the magnified part.
        Repaint(QRect(), true);
    } else {
        m_magnifier = 1;
    }
}

void ImageViewModel::OnFullScreen()
{
    Freeze(1);
    if (m_display)
        RunFullScreen(*m_display);
}

void ImageViewModel::OnMouseWheel(int delta, const QPoint &client)
{
    QPoint point = client;
    // The device may shift the point, so it is adjusted before it serves as the centre for the
    // zoom.
    if (CVideoInputUnit *device = GetInputDevice())
        device->AdjustPoint(point);
    // While the magnifier is on, the wheel changes its factor and leaves the zoom of the view
    // alone.
    if (m_magnifier) {
        m_magnifierFactor = ViewGeometry::magnifierFactorAfterWheel(m_magnifierFactor, delta);
        Repaint(QRect(), true);
        return;
    }
    SyncGeometry();
    if (m_geometry.wheelZoom(delta, point)) {
        m_fitted = false;
        zoomChanged();
    }
}

// ---- Hooks and helpers

void ImageViewModel::Repaint(const QRect &, bool)
{
}

void ImageViewModel::ShowStatusText(const QString &text)
{
    SetStatusBarText(text);
}

void ImageViewModel::SetViewCursor(int cursor)
{
    m_cursor = cursor;
    ApplyCursor(cursor);
}

// Returns the document that was set directly, or else a link to the active one, made anew when
// that changes. The link belongs to this object and is replaced with it, so callers should ask
// again and not keep the pointer. Null when no document is active.
ImageViewDocument *ImageViewModel::document() const
{
    if (m_document)
        return m_document;
    CMeasureDoc *active = GetActiveMeasureDoc();
    // The second test makes a link when the document is already noted but has none yet.
    if (active != m_linkedDoc.data() || (active && !m_docLink)) {
        m_linkedDoc = active;
        m_docLink = active ? std::make_unique<MeasureDocLink>(*active) : nullptr;
        // The document reaches the view through this link only.
        if (active)
            active->SetView(const_cast<ImageViewModel *>(this));
    }
    return m_linkedDoc ? m_docLink.get() : nullptr;
}

int ImageViewModel::tool() const
{
    ImageViewDocument *doc = document();
    // Without a document the view behaves as if no tool were chosen.
    return doc ? doc->GetTool() : ToolIdle;
}

int ImageViewModel::IsToolIdle() const
{
    return tool() == ToolIdle ? 1 : 0;
}

std::unique_ptr<CPaintTool> ImageViewModel::CreatePaintTool(int tool, int bitplane, int size)
{
    // Paint tools draw on the planes, so there is none without them and the result is null.
    return m_bitplanes ? MakePaintTool(tool, bitplane, size, *m_bitplanes) : nullptr;
}

int ImageViewModel::GetRightMouseButtonAction() const
{
    return viewsettings::rightMouseButtonAction();
}

int ImageViewModel::GetPaintToolSize(int tool) const
{
    return viewsettings::paintToolSize(tool);
}

QString ImageViewModel::GetInformationText() const
{
    if (!m_image)
        return {};
    // A text set on the image itself replaces the description built below, EXIF data included.
    if (!m_image->GetInfoText().isEmpty())
        return m_image->GetInfoText();
    QString text = m_image->GetImageInfoText();
    const QString exif = m_image->GetEXIF();
    // The line break is put in only between two texts, so EXIF data alone does not begin with an
    // empty line.
    if (!exif.isEmpty())
        text = text.isEmpty() ? exif : text + QLatin1Char('\n') + exif;
    return text;
}

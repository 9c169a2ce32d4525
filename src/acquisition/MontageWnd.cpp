/*
 * Drives the montage window, which collects images, matches them one at a time on a worker thread
 * and paints the result under a zoom and scroll. AddImageAt and AddImageAtStagePosition scale an
 * image and hand it to enqueue; startNextMatch prepares a job and runs it; finishMatch commits it
 * on the window's thread and starts the next. A non-null m_job marks a match in flight, m_queue
 * holds those waiting, and the run counters live until endMatching clears them. RemoveAll and
 * BuildMontageImage first wait for matching, because they need the builder's stack settled. Once
 * the builder has a montage image, it is painted instead of the tiles and drops are refused.
 */
#include "acquisition/MontageWnd.h"

#include "acquisition/AcquisitionSupport.h"
#include "acquisition/MontageSettingsPages.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/util/EventLogger.h"
#include "libs/util/NumberText.h"
#include "libs/util/RetCode.h"
#include "libs/util/widgets/WndPos.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "services/ProgramServices.h"
#include "services/ProgressServices.h"

#include <QCloseEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const QString kSection = QStringLiteral("MontageWnd");
const QString kFileSection = QStringLiteral("MontageFile");

// Rounds toward zero, so 2.7 gives 2 and -2.7 gives -2. The coordinate conversions and the scroll
// offsets all go through it, which keeps their rounding alike.
int truncated(double value)
{
    return int(std::trunc(value));
}

} // namespace

CMontageWnd::CMontageWnd(QWidget *parent)
    : QWidget(parent)
    , m_builder(std::make_unique<CMontageBuilder>())
{
    setObjectName(QStringLiteral("MontageWnd"));
    setAcceptDrops(true);
    // paintEvent fills the whole client area itself, so Qt need not erase the background first.
    // That fill must stay as long as this attribute is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive just while a button is held, which is all that panning
    // and dragging need.
    setMouseTracking(false);
    loadSettings();
    // The signal is handled in the window's thread, so finishMatch can change the builder and the
    // view without a lock.
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &CMontageWnd::finishMatch);
}

CMontageWnd::~CMontageWnd()
{
    // A matching still running is stopped; its worker holds nothing of the window.
    m_queue.clear();
    if (m_cancel)
        m_cancel->store(true);
    // Waits for the worker without calling finishMatch, so a result that was still being computed
    // is dropped and not committed.
    m_watcher.waitForFinished();
    SaveSettings();
}

// ---- Settings

QString CMontageWnd::FormatProfileNumber(double value)
{
    // QString::asprintf formats numbers the same whatever the user's locale.
    return QString::asprintf("%.2g", value);
}

// Text that cannot be read as a number yields the fallback, so a damaged profile entry acts like a
// missing one.
double CMontageWnd::ParseProfileNumber(const QString &text, double fallback)
{
    return numbertext::Read(text, numbertext::Order::CFormOnly).value_or(fallback);
}

void CMontageWnd::loadSettings()
{
    const platform::ProfileStore &profile = platform::ProfileStore::instance();
    // The two factors are stored as text and clamped after parsing: a stored zoom of 3 becomes
    // 2.0, and 0 becomes 0.1. The lower bound matters because ClientToMontage divides by the zoom.
    m_rescaleOnAddFactor = std::clamp(
        ParseProfileNumber(profile.readString(kSection, QStringLiteral("RescaleOnAddFactor"), QStringLiteral("1.0")), 1.0),
        0.1, 1.0);
    m_rescaleMode = profile.readInt(kSection, QStringLiteral("RescaleMode"), 0);
    m_rescalePercent = profile.readInt(kSection, QStringLiteral("RescaleInPercent"), 50);
    m_rescaleMaxPixels = profile.readInt(kSection, QStringLiteral("RescaleToMaxPixels"), 16000);
    m_stitchingMode = profile.readInt(kSection, QStringLiteral("StitchingMode"), 0);
    m_captureInterval = profile.readInt(kSection, QStringLiteral("ElapseTime"), 2000);
    m_maxKeyPoints = profile.readInt(kSection, QStringLiteral("MaxNoOfKeyPoints"), 1000);
    m_showKeyPoints = profile.readInt(kSection, QStringLiteral("ShowKeypoints"), 0);
    m_zoom = std::clamp(
        ParseProfileNumber(profile.readString(kSection, QStringLiteral("PresentationZoom"), QStringLiteral("0.50")), 0.5),
        0.1, 2.0);
    m_imageBorders = profile.readInt(kSection, QStringLiteral("EnableImageBorders"), 1);
    m_autoZoom = profile.readInt(kSection, QStringLiteral("EnableAutoZoom"), 1);
}

void CMontageWnd::SaveSettings() const
{
    // The method is const, but the position helper is handed a non-const window, hence the cast.
    SaveWndPosToRegistry(const_cast<CMontageWnd *>(this), kSection);
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeInt(kSection, QStringLiteral("RescaleMode"), m_rescaleMode);
    profile.writeInt(kSection, QStringLiteral("RescaleInPercent"), m_rescalePercent);
    profile.writeInt(kSection, QStringLiteral("RescaleToMaxPixels"), m_rescaleMaxPixels);
    profile.writeInt(kSection, QStringLiteral("StitchingMode"), m_stitchingMode);
    profile.writeInt(kSection, QStringLiteral("ElapseTime"), m_captureInterval);
    profile.writeInt(kSection, QStringLiteral("MaxNoOfKeyPoints"), m_maxKeyPoints);
    profile.writeInt(kSection, QStringLiteral("ShowKeypoints"), m_showKeyPoints);
    // Two significant digits are kept, so a fitted zoom of 0.4167 is stored as 0.42 and comes back
    // as that.
    profile.writeString(kSection, QStringLiteral("PresentationZoom"), FormatProfileNumber(m_zoom));
    profile.writeString(kSection, QStringLiteral("RescaleOnAddFactor"), FormatProfileNumber(m_rescaleOnAddFactor));
    profile.writeInt(kSection, QStringLiteral("EnableAutoZoom"), m_autoZoom);
    profile.writeInt(kSection, QStringLiteral("EnableImageBorders"), m_imageBorders);
}

// Gathers the values the settings sheet edits. Zoom, image borders and auto zoom are not among
// them; they have setters of their own.
CMontageWnd::Settings CMontageWnd::GetSettings() const
{
    Settings s;
    s.rescaleOnAddFactor = m_rescaleOnAddFactor;
    s.rescaleMode = m_rescaleMode;
    s.rescalePercent = m_rescalePercent;
    s.rescaleMaxPixels = m_rescaleMaxPixels;
    s.stitchingMode = m_stitchingMode;
    s.captureInterval = m_captureInterval;
    s.maxKeyPoints = m_maxKeyPoints;
    s.showKeyPoints = m_showKeyPoints;
    return s;
}

// New values reach images at different moments. The rescale factor is applied when an image is
// added, so images already queued keep their size, while key points and stitching mode are read
// when each match starts and so do affect the waiting ones.
void CMontageWnd::SetSettings(const Settings &s)
{
    m_rescaleOnAddFactor = s.rescaleOnAddFactor;
    m_rescaleMode = s.rescaleMode;
    m_rescalePercent = s.rescalePercent;
    m_rescaleMaxPixels = s.rescaleMaxPixels;
    m_stitchingMode = s.stitchingMode;
    m_captureInterval = s.captureInterval;
    m_maxKeyPoints = s.maxKeyPoints;
    m_showKeyPoints = s.showKeyPoints;
    update();
}

void CMontageWnd::ShowSettings()
{
    // The sheet works on a copy, so the members stay untouched unless it is confirmed.
    Settings settings = GetSettings();
    if (RunMontageSettingsSheet(settings, this))
        SetSettings(settings);
}

// ---- Geometry

QPoint CMontageWnd::ClientToMontage(QPoint client) const
{
    // The scroll offset is in zoomed pixels, so it is added before dividing. With zoom 0.5, scroll
    // 100 and client x 50, the montage x is (100 + 50) / 0.5 = 300; MontageToClient turns 300 back
    // into 50. Truncation can cost a pixel on other values.
    return QPoint(truncated((m_scrollX + client.x()) / m_zoom), truncated((m_scrollY + client.y()) / m_zoom));
}

QPoint CMontageWnd::MontageToClient(QPoint montage) const
{
    return QPoint(truncated(montage.x() * m_zoom - m_scrollX), truncated(montage.y() * m_zoom - m_scrollY));
}

void CMontageWnd::FitZoomToMontage(int fit)
{
    // A zero argument means no fitting. A window without area is left alone too, since the ratios
    // below divide by its width and height.
    if (!fit || width() <= 0 || height() <= 0)
        return;
    const QSize montage = m_builder->GetMontageSize();
    const QSize image = m_builder->GetImageSize();
    const QPoint corner = m_builder->GetMontageRect().topLeft();
    // The side that is tighter decides the zoom, with room for one extra image along it. For an
    // 800x600 window, a 3000x1000 montage and 1000x800 images, 3.75 > 1.67 picks the width, and
    // the zoom is 800 / (1000 + 3000) = 0.2. An empty montage of size 0x0 ends in the other
    // branch, where the sum check avoids dividing by zero and the view stays as it was.
    if (double(montage.width()) / width() > double(montage.height()) / height()) {
        if (image.width() + montage.width() <= 0)
            return;
        m_zoom = double(width()) / (image.width() + montage.width());
    } else {
        if (image.height() + montage.height() <= 0)
            return;
        m_zoom = double(height()) / (image.height() + montage.height());
    }
    // Puts the montage's top left corner half an image in from the window's edges. In the example
    // above, with the corner at 0, the horizontal scroll is -100, so the montage covers client x
    // from 100 to 700.
    m_scrollX = truncated(corner.x() * m_zoom) - truncated(image.width() * 0.5 * m_zoom);
    m_scrollY = truncated(corner.y() * m_zoom) - truncated(image.height() * 0.5 * m_zoom);
}

void CMontageWnd::fitIfAuto()
{
    FitZoomToMontage(m_autoZoom);
}

void CMontageWnd::refresh()
{
    // The repaint covers this window; the signal tells listeners that montage or view has changed.
    // Plain update() is used where just the picture needs redrawing.
    update();
    emit changed();
}

CMontageInputImage *CMontageWnd::HitTest(QPoint montage) const
{
    // Searches from the back because paintEvent draws the stack front to back, so the last tile
    // lies on top where tiles overlap. The pointer returned is still owned by the builder and must
    // be dropped when the tile is removed.
    const auto &stack = m_builder->GetImageStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->GetRect().contains(montage))
            return it->get();
    return nullptr;
}

void CMontageWnd::BringToTop(CMontageInputImage *image)
{
    m_builder->BringToTop(image);
}

void CMontageWnd::SetAutoZoom(int autoZoom)
{
    m_autoZoom = autoZoom;
    if (m_autoZoom)
        fitIfAuto();
    refresh();
}

void CMontageWnd::SetPresentationZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    // A zoom set by hand switches auto zoom off, or the next fitIfAuto would overwrite it.
    m_autoZoom = 0;
    refresh();
}

void CMontageWnd::SetImageBorders(int borders)
{
    m_imageBorders = borders;
    refresh();
}

void CMontageWnd::SetScrollPosition(int x, int y, bool redraw)
{
    m_scrollX = x;
    m_scrollY = y;
    // A caller that will repaint anyway can pass false.
    if (redraw)
        update();
}

// ---- Images

void CMontageWnd::RemoveAll()
{
    // Cancelling empties the queue and sets the flag; waiting then lets finishMatch retire the
    // running job. The builder is emptied after both, so that a late result cannot be committed
    // into the cleared montage.
    CancelMatching();
    WaitForMatching();
    m_builder->RemoveAll();
    m_builder->DeleteMontage();
    fitIfAuto();
    // Both point at tiles the builder has just removed, so they must not outlive this call.
    m_selected = nullptr;
    m_picked = nullptr;
    refresh();
}

void CMontageWnd::RemoveImage()
{
    if (!m_selected)
        return;
    // A picked tile may be the one being deleted; clearing it keeps mouseMoveEvent from moving a
    // tile that is gone.
    if (m_picked == m_selected)
        m_picked = nullptr;
    m_builder->DeleteImage(m_selected);
    fitIfAuto();
    m_selected = nullptr;
    refresh();
}

int CMontageWnd::AddImageAt(const CImageInfo &image, QPoint client)
{
    try {
        auto copy = std::make_unique<CImageInfo>(image);
        if (!copy->Rescale(m_rescaleOnAddFactor))
            return 0;
        // Centres the scaled image on the given point. A 400x300 image with factor 0.5 becomes
        // 200x150, so its corner goes 100 left of and 75 above that point in montage coordinates.
        // The halves must come from the copy, after rescaling.
        const QPoint at = ClientToMontage(client) - QPoint(copy->GetWidth() / 2, copy->GetHeight() / 2);
        // A result of 1 means the image was taken into the queue, not that it was placed; the
        // outcome follows with the imageAdded signal.
        return enqueue({std::move(copy), at, -1});
    } catch (const std::bad_alloc &) {
        platform::Prompts::current().messageBox(IDS_OUT_OF_MEMORY, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return 0;
    }
}

int CMontageWnd::AddImageAtStagePosition(const CImageInfo &image, QPointF stagePixels, int searchRadius)
{
    try {
        auto copy = std::make_unique<CImageInfo>(image);
        if (!copy->Rescale(m_rescaleOnAddFactor))
            return 0;
        // The stage position must shrink by the same factor as the image to stay in montage
        // pixels. Unlike a dropped image, it is passed on as it is, without centring.
        const QPoint at((stagePixels * m_rescaleOnAddFactor).toPoint());
        // Rounded up so that scaling does not narrow the search: a radius of 25 with factor 0.3
        // gives 7.5 and becomes 8.
        const int radius = int(std::ceil(searchRadius * m_rescaleOnAddFactor));
        return enqueue({std::move(copy), at, radius});
    } catch (const std::bad_alloc &) {
        platform::Prompts::current().messageBox(IDS_OUT_OF_MEMORY, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
        return 0;
    }
}

// ---- Matching on a worker thread

int CMontageWnd::enqueue(Pending pending)
{
    // A new run reports only what happens in it, not what an earlier run was last told.
    if (m_runTotal == 0)
        m_report.clear();
    m_queue.push_back(std::move(pending));
    // Counted before the start, because startNextMatch ends a run just when the total is above
    // zero, and the progress is divided by it.
    ++m_runTotal;
    // With a job in flight the image simply waits; finishMatch picks it up later.
    if (!m_job)
        startNextMatch();
    emit changed();
    return 1;
}

void CMontageWnd::startNextMatch()
{
    // Runs until one job has started or the queue is empty. Setting m_job below is what ends the
    // loop, so one match is in flight at a time.
    while (!m_job && !m_queue.empty()) {
        Pending next = std::move(m_queue.front());
        m_queue.pop_front();
        CRetCode refused;
        m_job = m_builder->PreparePlacement(std::move(next.image), next.at, m_maxKeyPoints, m_stitchingMode, next.radius,
                                            refused);
        // A refused image counts as done and is reported as not added, and the loop moves on to
        // the next, so one bad image does not hold up the queue.
        if (!m_job) {
            ++m_runDone;
            refused.ShowMessage({}, platform::Prompts::Icon::Error);
            emit imageAdded(false);
            continue;
        }
        showMatchingProgress(0, 1);
        // Each job gets a fresh flag, shared with its worker, so cancelling one job cannot stop a
        // later one.
        m_cancel = std::make_shared<std::atomic_bool>(false);
        // The worker holds what it needs of the montage (the job) and of the window (nothing but
        // the flag and a queued call for its progress), so the window may change or go meanwhile.
        const std::shared_ptr<CMontagePlacementJob> job = m_job;
        const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
        // If set, this function runs on the worker ahead of the matching. It is copied here so
        // that the worker does not read the member.
        const std::function<void()> gate = m_gate;
        QPointer<CMontageWnd> self(this);
        // The callback reports progress through a queued call, which moves it to the window's
        // thread, and returns false once the flag is set, which is how a cancel reaches the
        // matcher.
        m_watcher.setFuture(QtConcurrent::run([job, cancel, gate, self] {
            if (gate)
                gate();
            CMontageBuilder::MatchPlacement(*job, [cancel, self](int done, int total) {
                if (self)
                    QMetaObject::invokeMethod(self, [self, done, total] {
                        if (self)
                            self->showMatchingProgress(done, total);
                    }, Qt::QueuedConnection);
                return !cancel->load();
            });
        }));
    }
    // Reached with nothing running and nothing waiting, this closes the run. The total check keeps
    // a call outside a run from ending it twice.
    if (!m_job && m_queue.empty() && m_runTotal > 0)
        endMatching(m_report);
}

void CMontageWnd::finishMatch()
{
    // The watcher's signal may come after WaitForMatching finished the job already.
    if (!m_job || !m_watcher.isFinished())
        return;
    // The job is taken out of the member before anything is committed or signalled. A repeated
    // call then returns at the check above, and a listener that adds an image from imageAdded can
    // start its match at once.
    const std::shared_ptr<CMontagePlacementJob> job = std::move(m_job);
    const bool cancelled = m_cancel && m_cancel->load();
    m_job.reset();
    ++m_runDone;
    bool added = false;
    // A cancelled job is not committed, even if its matching had already come to an end, and
    // imageAdded reports false for it below.
    if (!cancelled) {
        const CRetCode committed = m_builder->CommitPlacement(*job);
        if (committed) {
            added = true;
            const CMontageInputImage *tile = CMontageBuilder::GetPlacedImage(*job);
            if (tile && tile->NeedsChecking()) {
                ++m_runFlagged;
                // The stack already contains the new tile here, so its size serves as the image
                // number in the message.
                m_report = QStringLiteral("Montage image %1 %2.")
                               .arg(m_builder->GetImageStack().size())
                               .arg(tile->DescribePlacement());
                LOG_EVENT(LogFailure, m_report, QStringLiteral("CMontageWnd::AddImageAt"));
                SetStatusBarText(m_report.left(199));
            }
        } else {
            committed.ShowMessage({}, platform::Prompts::Icon::Error);
        }
    }
    fitIfAuto();
    refresh();
    emit imageAdded(added);
    // Comes last, after the counters and the view are up to date. It either starts the next queued
    // image or closes the run.
    startNextMatch();
}

void CMontageWnd::CancelMatching()
{
    if (!IsMatching())
        return;
    if (m_cancel)
        m_cancel->store(true);
    // Waiting images are counted as done and each is reported as not added, so listeners get one
    // imageAdded per image. The running image is left to finishMatch, which sees the flag and
    // reports it there.
    m_runDone += int(m_queue.size());
    for (std::size_t i = 0; i < m_queue.size(); ++i)
        emit imageAdded(false);
    m_queue.clear();
    m_report = QStringLiteral("Matching cancelled: the images not yet matched were not added.");
    SetStatusBarText(m_report);
}

void CMontageWnd::WaitForMatching()
{
    // Drains the whole run and not just the current job, because finishMatch starts the next
    // queued image and thereby sets m_job again. To stop early, call CancelMatching first, as
    // RemoveAll does.
    while (m_job) {
        m_watcher.waitForFinished();
        finishMatch();
    }
}

void CMontageWnd::showMatchingProgress(int done, int total)
{
    // Progress calls are queued, so one can arrive after its job has been finished; it is ignored
    // when no job is left.
    if (!m_job)
        return;
    auto *frame = services::MainFrameAs<services::IProgressServices>();
    services::IStatusProgress *bar = frame ? frame->GetStatusProgress() : nullptr;
    if (!bar)
        return;
    const QString caption = QStringLiteral("Matching montage image %1 of %2...").arg(m_runDone + 1).arg(m_runTotal);
    if (!bar->IsProgressShown())
        bar->ShowProgress(true, caption);
    else
        bar->SetProgressCaption(caption);
    // Each image is a step of the bar, divided by how far its own matching has come.
    bar->SetProgressRange(100);
    const double part = total > 0 ? double(done) / total : 0.0;
    // With one of four images done and the second half matched, this is 100 * (1 + 0.5) / 4 =
    // 37.5, shown as 37.
    bar->SetProgressPos(int(100.0 * (m_runDone + part) / std::max(1, m_runTotal)));
}

void CMontageWnd::endMatching(const QString &report)
{
    auto *frame = services::MainFrameAs<services::IProgressServices>();
    if (services::IStatusProgress *bar = frame ? frame->GetStatusProgress() : nullptr; bar && bar->IsProgressShown())
        bar->ShowProgress(false, QString());
    // The last word stays in the status bar: what needs checking, or that it was cancelled.
    if (m_runFlagged > 0 || (m_cancel && m_cancel->load()))
        SetStatusBarText(report.left(199));
    m_runTotal = 0;
    m_runDone = 0;
    m_runFlagged = 0;
    // A run whose images are all refused starts no worker and so sets no flag of its own: it must
    // not find this run's cancel.
    m_cancel.reset();
    emit changed();
}

void CMontageWnd::AddImageFromFile()
{
    const QString folder = acquisition::SampleFolder(QStringLiteral("Sample Images/Montage Images"));
    const QString filter = QStringLiteral("Image files (*.jpg *.jpeg *.jpe *.tif *.tiff *.bmp *.dib *.png)");
    const QString path = platform::Prompts::current().openFile(QString(), folder, filter);
    if (path.isEmpty())
        return;
    // The path is remembered as soon as it is chosen, before it is known whether the file can be
    // loaded.
    platform::ProfileStore::instance().writeString(kFileSection, QStringLiteral("LastUsedFiles"), path);
    if (!CImageInfo::SupportsLoadingFileFormat(path)) {
        platform::Prompts::current().messageBox(IDS_FORMAT_NOT_SUPPORTED);
        return;
    }
    CImageInfo image;
    QString why;
    if (!image.LoadImageA(path, &why)) {
        platform::Prompts::current().messageBox(why, platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    // The spot is a client position, so the place in the montage depends on the current zoom and
    // scroll.
    AddImageAt(image, QPoint(200, 200));
    fitIfAuto();
    m_lastAddedFile = path;
    refresh();
}

void CMontageWnd::SaveMontage()
{
    platform::Prompts &prompts = platform::Prompts::current();
    CImageInfo *montage = m_builder->GetMontageImage();
    if (!montage) {
        prompts.messageBox(IDS_NO_MONTAGE_IMAGE);
        return;
    }
    int filterIndex = 0;
    const QString suggested = m_lastSavedFile.isEmpty() ? QStringLiteral("Montage.jpg") : m_lastSavedFile;
    const QString path = prompts.saveFile(QString(), suggested,
                                          acquisition::QtFilter(platform::loadString(IDS_SAVE_FILTER)), &filterIndex);
    if (path.isEmpty())
        return;
    platform::ProfileStore::instance().writeString(kFileSection, QStringLiteral("LastUsedFiles"), path);
    // A name the writer cannot make would save nothing: the operator is told, and the last saved
    // name stays the file that really holds the montage.
    if (!CImageInfo::SupportsSavingFileFormat(path)) {
        prompts.messageBox(QStringLiteral("%1:\n%2").arg(platform::loadString(IDS_FORMAT_NOT_SUPPORTED), path),
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    platform::WaitCursor wait;
    const CRetCode saved = montage->SaveImage(path, acquisition::JpegQuality(), 1);
    if (!saved) {
        // The %s arguments of QString::asprintf are read as UTF-8, which is why path and messages
        // are converted with qUtf8Printable.
        prompts.messageBox(QString::asprintf("%s:\n%s Error: %s",
                                             qUtf8Printable(platform::loadString(IDS_FAILED_TO_SAVE_IMAGE)),
                                             qUtf8Printable(path), qUtf8Printable(saved.GetMessage())),
                           platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
        return;
    }
    // Reached just after a successful save; the name is the suggestion for the next one.
    m_lastSavedFile = path;
}

int CMontageWnd::BuildMontageImage()
{
    platform::WaitCursor wait;
    // Built from every image asked for.
    WaitForMatching();
    const int total = int(m_builder->GetImageStack().size());
    // The builder asks after every image whether to go on; the dialog's Cancel answers no.
    QProgressDialog progress(platform::loadString(IDS_BUILDING_MONTAGE), QStringLiteral("Cancel"), 0,
                             std::max(1, total), this);
    // For a modal dialog, setValue processes pending events. That is what lets a click on Cancel
    // be noticed while the build keeps this thread busy.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const int built = m_builder->BuildMontage(
        [&](int done, int count) {
            progress.setLabelText(
                QStringLiteral("%1\n%2 of %3").arg(platform::loadString(IDS_BUILDING_MONTAGE)).arg(done).arg(count));
            progress.setValue(done);
            return !progress.wasCanceled();
        },
        m_rescaleMode, m_rescalePercent, m_rescaleMaxPixels);
    progress.reset();
    if (built)
        refresh();
    return built;
}

// ---- Commands

int CMontageWnd::ChooseFromContextMenu(QPoint client)
{
    QMenu menu(this);
    QAction *remove = menu.addAction(platform::loadString(IDS_REMOVE_IMAGE));
    QAction *match = menu.addAction(platform::loadString(IDS_MATCH_AGAIN));
    // Blocks until the menu closes. Dismissing it gives a null action, which matches neither
    // entry, and 0 is returned for no command.
    QAction *chosen = menu.exec(mapToGlobal(client));
    if (chosen == remove)
        return ID_MONTAGE_REMOVE_IMAGE;
    if (chosen == match)
        return IdMatchAgain;
    return 0;
}

void CMontageWnd::OnCommand(int id)
{
    if (id == ID_MONTAGE_REMOVE_IMAGE) {
        if (m_selected)
            RemoveImage();
        else
            platform::Prompts::current().messageBox(IDS_NO_IMAGE_SELECTED, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Error);
    } else if (id == IdMatchAgain && m_selected) {
        // This match runs on the calling thread, not through the queue, so the window is blocked
        // until it returns.
        platform::WaitCursor wait;
        const CRetCode matched = m_builder->StitchImage(m_selected->GetImage(), QPoint(0, 0));
        if (matched) {
            fitIfAuto();
            refresh();
        } else {
            matched.ShowMessage({}, platform::Prompts::Icon::Warning);
        }
    }
}

// ---- Mouse

void CMontageWnd::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (m_builder->GetMontageImage())
            return;
        m_selected = HitTest(ClientToMontage(point));
        update();
        if (m_selected) {
            // The command is posted and runs after this handler has returned, so its message boxes
            // and removals do not happen inside the mouse event.
            if (const int command = ChooseFromContextMenu(point))
                QTimer::singleShot(0, this, [this, command] { OnCommand(command); });
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_mouseMode == MousePanning) {
        // Panning by hand ends auto zoom, which would otherwise pull the view back at the next
        // fit.
        m_autoZoom = 0;
        m_capturing = true;
        m_panStart = point;
        m_panStartScroll = QPoint(m_scrollX, m_scrollY);
        return;
    }
    // With a finished montage there are no tiles to pick up, so a left press drags the whole image
    // out of the window.
    if (CImageInfo *montage = m_builder->GetMontageImage()) {
        DragImageOut(*montage);
        return;
    }
    const QPoint montagePoint = ClientToMontage(point);
    m_picked = HitTest(montagePoint);
    if (!m_picked)
        return;
    // The picked tile becomes the last in the stack, the position that paintEvent draws on top,
    // with a red border and more transparent during the drag.
    BringToTop(m_picked);
    fitIfAuto();
    update();
    m_capturing = true;
    // The offset is in montage coordinates, so it still holds although fitIfAuto may just have
    // changed zoom and scroll. Moves subtract it, which keeps the tile from jumping its corner to
    // the cursor.
    m_dragOffset = montagePoint - m_picked->GetPosition();
    m_mouseMode = MouseDragging;
}

void CMontageWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_mouseMode == MousePanning && m_capturing) {
        // The scroll is worked out from the start of the pan, so rounding does not build up over
        // many moves. Pressing at x 300 with scroll 100 and moving to 260 gives 100 + 300 - 260 =
        // 140.
        SetScrollPosition(m_panStartScroll.x() + m_panStart.x() - point.x(),
                          m_panStartScroll.y() + m_panStart.y() - point.y(), true);
    } else if (m_mouseMode == MouseDragging && m_picked) {
        m_builder->MoveImage(m_picked, ClientToMontage(point) - m_dragOffset);
        update();
    }
}

void CMontageWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_capturing = false;
    // Dragging ends with the button, whereas panning mode stays set for the next press.
    if (m_mouseMode == MouseDragging) {
        m_mouseMode = MouseNone;
        refresh();
    }
}

void CMontageWnd::wheelEvent(QWheelEvent *event)
{
    wheelZoom(event->angleDelta().y(), event->position().toPoint());
    event->accept();
}

void CMontageWnd::wheelZoom(int delta, QPoint cursor)
{
    m_autoZoom = 0;
    const double old = m_zoom;
    double zoom = old;
    // The limits are tested before the step, so a last step can go beyond them: 3.9 is still below
    // 4.0 and becomes 4.68. Further steps that way then leave the zoom as it is.
    if (delta < 0 && old > 0.1)
        zoom = old / 1.2;
    else if (delta > 0 && old < 4.0)
        zoom = old * 1.2;
    if (zoom == old)
        return;
    // The montage point under the cursor stays where it is.
    m_scrollX = truncated(zoom * truncated((m_scrollX + cursor.x()) / old) - cursor.x());
    m_scrollY = truncated(zoom * truncated((m_scrollY + cursor.y()) / old) - cursor.y());
    m_zoom = zoom;
    refresh();
}

void CMontageWnd::DragImageOut(const CImageInfo &image)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(acquisition::MimeDataForImage(image));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

// ---- Drops

void CMontageWnd::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_builder->GetMontageImage()) {
        event->ignore();
        return;
    }
    m_dragPoint = event->position().toPoint();
    // An image in the drag data is kept for the preview that paintEvent draws at the cursor. Files
    // are accepted too, but have no preview and are read when dropped.
    m_dragged = acquisition::ImageFromMimeData(event->mimeData());
    if (!m_dragged && acquisition::FilesFromMimeData(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction((event->modifiers() & Qt::ShiftModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CMontageWnd::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_builder->GetMontageImage()) {
        event->ignore();
        return;
    }
    // Repaints just when there is a preview and the cursor has really moved, since move events can
    // repeat with the same position.
    if (event->position().toPoint() != m_dragPoint && m_dragged) {
        m_dragPoint = event->position().toPoint();
        update();
    }
    event->setDropAction((event->modifiers() & Qt::ShiftModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CMontageWnd::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dragged.reset();
    update();
}

void CMontageWnd::dropEvent(QDropEvent *event)
{
    if (m_builder->GetMontageImage()) {
        event->ignore();
        return;
    }
    platform::WaitCursor wait;
    const QPoint point = event->position().toPoint();
    if (m_dragged) {
        // Taking the image out of the member also ends the preview, as paintEvent draws it while
        // m_dragged is set.
        std::unique_ptr<CImageInfo> image = std::move(m_dragged);
        AddImageAt(*image, point);
        // Fits the view whatever the auto zoom setting is; the argument 1 stands in for
        // m_autoZoom.
        FitZoomToMontage(1);
        refresh();
    } else {
        for (const QString &file : acquisition::FilesFromMimeData(event->mimeData())) {
            CImageInfo image;
            // Files that cannot be loaded are skipped without a message, so one of them does not
            // stop the rest of the drop.
            if (image.LoadImageA(file))
                AddImageAt(image, point);
        }
        refresh();
    }
    event->acceptProposedAction();
}

void CMontageWnd::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; it lives as long as its frame.
    hide();
    event->ignore();
}

// ---- Painting

void CMontageWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QColor blue(0, 0, 255), red(255, 0, 0), yellow(255, 255, 0);
    if (const CImageInfo *montage = m_builder->GetMontageImage()) {
        const QPoint at = MontageToClient(m_builder->GetMontageOrigin());
        const QRectF target(at, QSizeF(montage->GetWidth() * m_zoom, montage->GetHeight() * m_zoom));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setPen(QPen(blue, 1));
        painter.drawRect(target);
        painter.drawImage(target, acquisition::ToQImage(*montage));
    } else {
        const auto &stack = m_builder->GetImageStack();
        for (std::size_t i = 0; i < stack.size(); ++i) {
            const CMontageInputImage &tile = *stack[i];
            const bool last = i + 1 == stack.size();
            // Uses unrounded coordinates, unlike MontageToClient, so neighbouring tiles keep their
            // exact distance at small zooms.
            const QRectF target(tile.GetPosition().x() * m_zoom - m_scrollX, tile.GetPosition().y() * m_zoom - m_scrollY,
                                tile.GetImage()->GetWidth() * m_zoom, tile.GetImage()->GetHeight() * m_zoom);
            // Tiles are see-through so that the overlap can be judged by eye, and the one being
            // dragged is more so. Opacity is set back to 1 before the markings are drawn.
            painter.setOpacity(last && m_mouseMode == MouseDragging ? 0.5 : 0.7);
            painter.drawImage(target, acquisition::ToQImage(*tile.GetImage()));
            painter.setOpacity(1.0);
            if (m_showKeyPoints) {
                painter.setPen(QPen(yellow, m_zoom));
                for (const CMontageKeyPoint &p : tile.GetKeyPoints())
                    painter.drawEllipse(QPointF(target.left() + p.x * m_zoom, target.top() + p.y * m_zoom), 4 * m_zoom,
                                        4 * m_zoom);
                painter.drawText(target.topLeft() + QPointF(2, 15),
                                 QString::asprintf("%zu kps", tile.GetKeyPoints().size()));
            }
            if (m_imageBorders) {
                painter.setPen(QPen(last ? red : blue, 1));
                painter.drawRect(target);
            }
            // A place to check is marked whether borders are shown or not.
            if (tile.NeedsChecking()) {
                const QColor orange(255, 140, 0);
                painter.setPen(QPen(orange, 3, Qt::DashLine));
                painter.drawRect(target.adjusted(2, 2, -2, -2));
                painter.drawText(target.topLeft() + QPointF(8, 36), QStringLiteral("?"));
            }
        }
    }
    if (m_dragged) {
        // Shows the size and place the image will have after the drop, so the rescale factor is
        // included: 400 pixels at zoom 0.5 and factor 0.5 give a half width of 50. Centring on the
        // cursor matches AddImageAt.
        const int halfWidth = int(std::lround(m_dragged->GetWidth() * m_zoom * m_rescaleOnAddFactor * 0.5));
        const int halfHeight = int(std::lround(m_dragged->GetHeight() * m_zoom * m_rescaleOnAddFactor * 0.5));
        const QRect preview(m_dragPoint - QPoint(halfWidth, halfHeight), QSize(2 * halfWidth, 2 * halfHeight));
        painter.drawImage(preview, acquisition::ToQImage(*m_dragged));
        painter.setPen(QPen(blue, 1));
        painter.drawRect(preview);
    }
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(yellow);
    const QSize size = m_builder->GetMontageSize();
    // The size shown is in montage pixels and does not depend on the zoom.
    painter.drawText(QPoint(5, 5 + 15), QString::asprintf("%dx%d", size.width(), size.height()));
}

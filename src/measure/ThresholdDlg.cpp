/*
 * Lets the user pick a grey band and shows it live over the image. PreparePreview must run before
 * the dialog is shown, as it fills the full-size clipped copy and grey levels that later steps
 * read. Bar moves pass through OnHScroll to requestPreview, which limits how often UpdatePreview
 * runs; that samples the visible part when it has changed, marks the band and hands the buffer to
 * the measurement. The measurement's bitmap points into this dialog's memory, so it is withdrawn
 * before that memory moves or goes. Only accept writes the thresholds back.
 */
#include "measure/ThresholdDlg.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/ObjectAnalysisSheet.h"
#include "platform/Prompts.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <QEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace {

const QString kPositionName = QStringLiteral("ThresholdDlg");
// Restore the place only, on the screen the dialog opens on.
constexpr int kPositionFlags = 5;

// One limit shared by every dialog, returned by reference so that SetBufferLimit can write it. It
// starts at the largest size_t, which amounts to no limit.
std::size_t &bufferLimit()
{
    static std::size_t limit = std::size_t(-1);
    return limit;
}

QScrollBar *thresholdBar(int id, QWidget *parent)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::number(id));
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setMinimumWidth(256);
    return bar;
}

} // namespace

CThresholdDlg::CThresholdDlg(CLabelMeasure *measure, CImageInfo *image, CImageInfo *display, QWidget *view,
                             const QRect &roi)
    : QDialog(view)
    , m_pMeasure(measure)
    , m_pImage(image)
    , m_pDisplay(display ? display : image)
    , m_pView(view)
    , m_roi(roi)
{
    setObjectName(QStringLiteral("CThresholdDlg"));
    setWindowTitle(QStringLiteral("Set threshold"));
    // Without a measurement the band keeps its member defaults, 0 to 255.
    if (m_pMeasure) {
        m_nLower = m_pMeasure->GetThresholdSettings().m_nLower;
        m_nUpper = m_pMeasure->GetThresholdSettings().m_nUpper;
    }

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_lowerBar = thresholdBar(IdLowerBar, this);
    m_upperBar = thresholdBar(IdUpperBar, this);
    m_lowerText = new QLabel(this);
    m_lowerText->setObjectName(QString::number(IdLowerText));
    m_upperText = new QLabel(this);
    m_upperText->setObjectName(QString::number(IdUpperText));
    grid->addWidget(new QLabel(QStringLiteral("Lower threshold:"), this), 0, 0);
    grid->addWidget(m_lowerBar, 0, 1);
    grid->addWidget(m_lowerText, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Upper threshold:"), this), 1, 0);
    grid->addWidget(m_upperBar, 1, 1);
    grid->addWidget(m_upperText, 1, 2);
    layout->addLayout(grid);
    m_showThreshold = new QCheckBox(QStringLiteral("&Show threshold"), this);
    m_showThreshold->setObjectName(QString::number(IdShowThreshold));
    // Checked before toggled is connected below, so that no preview is attempted while the dialog
    // is still being built.
    m_showThreshold->setChecked(true);
    layout->addWidget(m_showThreshold);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *calculate = buttons->addButton(QStringLiteral("&Calculate"), QDialogButtonBox::AcceptRole);
    calculate->setObjectName(QStringLiteral("1"));
    calculate->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton *setup = buttons->addButton(QStringLiteral("&Setup >>"), QDialogButtonBox::ActionRole);
    setup->setObjectName(QString::number(IdSetup));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, &CThresholdDlg::OnSetup);
    connect(m_showThreshold, &QCheckBox::toggled, this, [this](bool on) {
        m_bShowThreshold = on ? 1 : 0;
        UpdatePreview();
    });

    // The bar's own step is replaced by the dialog's rules, which then set its position.
    const auto hookBar = [this](QScrollBar *bar, int id) {
        // actionTriggered arrives after the bar has moved its slider position but before its value
        // follows, so the position set at the end of this handler is the one that becomes the
        // value.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, id](int action) {
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: OnHScroll(LineLeft, 0, id); break;
            case QAbstractSlider::SliderSingleStepAdd: OnHScroll(LineRight, 0, id); break;
            case QAbstractSlider::SliderPageStepSub: OnHScroll(PageLeft, 0, id); break;
            case QAbstractSlider::SliderPageStepAdd: OnHScroll(PageRight, 0, id); break;
            case QAbstractSlider::SliderToMinimum: OnHScroll(LeftEnd, 0, id); break;
            case QAbstractSlider::SliderToMaximum: OnHScroll(RightEnd, 0, id); break;
            case QAbstractSlider::SliderMove: OnHScroll(ThumbTrack, bar->sliderPosition(), id); break;
            default: return;
            }
            // Puts back what the rules allowed. From 250 a page step right would take the bar to
            // 255 by itself, but OnHScroll leaves 250 and the slider returns there.
            bar->setSliderPosition(id == IdLowerBar ? m_nLower : m_nUpper);
        });
        // Letting go of the thumb sends the final position, which also ends the tracking state
        // that ThumbTrack set.
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, id] {
            OnHScroll(ThumbPosition, bar->sliderPosition(), id);
        });
    };
    hookBar(m_lowerBar, IdLowerBar);
    hookBar(m_upperBar, IdUpperBar);
    showValues();
}

// The measurement may still show m_preview, so the bitmap has to be withdrawn before the vectors
// are destroyed. The measurement must therefore outlive the dialog.
CThresholdDlg::~CThresholdDlg()
{
    ReleaseBuffers();
}

void CThresholdDlg::SetBufferLimit(std::size_t bytes)
{
    bufferLimit() = bytes;
}

void CThresholdDlg::SetViewPlacement(std::function<ViewPlacement()> placement)
{
    m_placement = std::move(placement);
}

// A negative width counts as 0. A width of 5 gives 20 bytes, with no padding after the pixels;
// samplePreview relies on that when it indexes the copy by pixel.
int CThresholdDlg::ComputeStride(int width)
{
    return std::max(0, width) * 4; // 32-bit pixels fill whole 32-bit words
}

// Bitmaps are drawn in rendering mode 0, which is also assumed when there are no application
// properties.
bool CThresholdDlg::drawsBitmaps() const
{
    const CLumaxisProperties *properties = GetAppProperties();
    const int mode = properties ? properties->m_RenderingSettings.m_nRenderingMode : 0;
    return mode == 0;
}

void CThresholdDlg::withdrawPreview()
{
    // Only a bitmap this dialog handed over is replaced by an empty one; one set by someone else,
    // or the final one from accept, stays.
    if (m_previewHandedOver && m_pMeasure)
        m_pMeasure->SetD2D1Bitmap(QImage());
    m_previewHandedOver = false;
}

void CThresholdDlg::forgetPreview()
{
    withdrawPreview();
    // Empty sample lists make GetPreviewSize 0 x 0, so the next sampling sees a new size and sets
    // up its buffers again.
    m_columns.clear();
    m_rows.clear();
    m_previewArea = QRectF();
    m_markedValid = false;
}

void CThresholdDlg::ReleaseBuffers()
{
    // Comes first because the measurement's bitmap may point into m_preview, which is freed below.
    forgetPreview();
    // Swapping with a temporary gives the memory back, whereas clear would keep the capacity. An
    // empty m_clipped also makes UpdatePreview return early from then on.
    std::vector<std::uint8_t>().swap(m_clipped);
    std::vector<std::uint8_t>().swap(m_intensity);
    std::vector<std::uint8_t>().swap(m_preview);
    std::vector<std::uint32_t>().swap(m_sampledCopy);
    std::vector<std::uint8_t>().swap(m_sampledLevels);
}

int CThresholdDlg::PreparePreview()
{
    // Nothing to prepare counts as success, so the caller can go on and run the dialog without a
    // preview.
    if (!drawsBitmaps() || !m_pImage || m_pImage->IsEmpty())
        return 1;
    const int width = m_pImage->GetWidth();
    const int height = m_pImage->GetHeight();
    m_nStride = ComputeStride(width);
    // Multiplied as size_t, since the byte count of a large image may not fit an int.
    const std::size_t bytes = std::size_t(height) * std::size_t(m_nStride);
    try {
        // Exceeding the limit takes the same path as a real allocation failure: buffers released,
        // operator told, 0 returned.
        if (bytes > bufferLimit())
            throw std::bad_alloc();
        m_clipped.resize(bytes);
        m_intensity.resize(std::size_t(width) * std::size_t(height));
        // Samples taken from earlier contents of the buffers no longer hold.
        m_markedValid = false;
    } catch (const std::bad_alloc &) {
        ReleaseBuffers();
        platform::Prompts::current().messageBox(
            QStringLiteral("Out of memory when trying to allocate 32-bit buffers for the Thresholding function"),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error, QStringLiteral("Out of memory error"));
        return 0;
    }
    const cv::Mat &pixels = m_pImage->mat();
    std::uint8_t *copy = m_clipped.data();
    std::uint8_t *grey = m_intensity.data();
    const int stride = m_nStride;
    // One task per row; each writes its own row only. The image is held top row first, which is the
    // buffers' order.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range &rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            const auto *in = pixels.ptr<std::uint8_t>(r);
            std::uint8_t *out = copy + std::size_t(r) * std::size_t(stride);
            std::uint8_t *level = grey + std::size_t(r) * std::size_t(width);
            for (int j = 0; j < width; ++j) {
                const std::uint8_t blue = in[3 * j], green = in[3 * j + 1], red = in[3 * j + 2];
                // The cap at 200 keeps bright pixels apart from the band's full green of 255: a
                // white pixel turns into 200, 200, 200.
                out[4 * j] = std::min<std::uint8_t>(blue, 200);
                out[4 * j + 1] = std::min<std::uint8_t>(green, 200);
                out[4 * j + 2] = std::min<std::uint8_t>(red, 200);
                out[4 * j + 3] = 0;
                // The bytes are added as int, so the sum, at most 765, does not wrap. Blue 200,
                // green 100 and red 50 give 350 / 3 = 116, rounded down.
                level[j] = std::uint8_t((blue + green + red) / 3);
            }
        }
    }, height);
    return 1;
}

// Works out both axes with the same helper, span, and fails when either of them shows nothing of
// the image.
bool CThresholdDlg::samplePlacement(std::vector<int> &columns, std::vector<int> &rows, QRectF &area) const
{
    // The display image gives the size shown; the samples stay within the working image.
    const int width = std::min(m_pImage->GetWidth(), m_pDisplay ? m_pDisplay->GetWidth() : m_pImage->GetWidth());
    const int height = std::min(m_pImage->GetHeight(), m_pDisplay ? m_pDisplay->GetHeight() : m_pImage->GetHeight());
    if (width <= 0 || height <= 0)
        return false;
    // Asked anew on each call, because the view may have scrolled or zoomed since the last step.
    // Without a callback the default placement has an empty client, which selects the whole image
    // below.
    const ViewPlacement view = m_placement ? m_placement() : ViewPlacement{};
    const double zoom = view.zoom;
    // Written as !(zoom > 0.0) so that NaN is caught along with zero and negative zooms.
    if (view.client.isEmpty() || !(zoom > 0.0) || !std::isfinite(zoom)) {
        // No view to follow: the whole image, pixel for pixel.
        columns.resize(std::size_t(width));
        std::iota(columns.begin(), columns.end(), 0);
        rows.resize(std::size_t(height));
        std::iota(rows.begin(), rows.end(), 0);
        area = QRectF(0, 0, width, height);
        return true;
    }
    // The client pixels the image covers: it is drawn from (-origin * zoom) on.
    const auto span = [&](int client, int origin, int size, std::vector<int> &samples, double &from, double &to) {
        // The covered range is clipped to the client. With size 100, origin -10, zoom 2 and a
        // client of 300, the image is drawn from client pixel 20 up to 220; origin 10 would start
        // at 0 instead of -20.
        const int first = std::max(0, int(std::floor(-origin * zoom)));
        const int last = std::min(client, int(std::ceil((size - origin) * zoom)));
        samples.clear();
        // The image lies wholly outside the client on this axis.
        if (first >= last)
            return false;
        if (zoom >= 1.0) {
            // Zoomed in: one sample per image pixel shown; the view enlarges them.
            const int begin = std::clamp(origin + int(std::floor(first / zoom)), 0, size - 1);
            // Keeps at least one sample and stays inside the image. In the example above begin is
            // -10 + 20 / 2 = 0 and end is -10 + 220 / 2 = 100.
            const int end = std::clamp(origin + int(std::ceil(last / zoom)), begin + 1, size);
            for (int i = begin; i < end; ++i)
                samples.push_back(i);
            from = begin;
            to = end;
        } else {
            // One sample per client pixel: the image pixel under its centre, as the view picks it.
            for (int c = first; c < last; ++c)
                samples.push_back(std::clamp(origin + int(std::floor((c + 0.5) / zoom)), 0, size - 1));
            // The area follows the edges of the client pixels, not the sampled centres. At zoom
            // 0.5 and origin 0, client pixels 0 to 29 sample image pixels 1, 3 and so on to 59,
            // yet cover 0 to 60.
            from = origin + first / zoom;
            to = origin + last / zoom;
        }
        return true;
    };
    double left = 0, right = 0, top = 0, bottom = 0;
    if (!span(view.client.width(), view.origin.x(), width, columns, left, right)
        || !span(view.client.height(), view.origin.y(), height, rows, top, bottom))
        return false;
    area = QRectF(QPointF(left, top), QPointF(right, bottom));
    return true;
}

void CThresholdDlg::UpdatePreview()
{
    // An empty m_clipped means that PreparePreview made no buffers, or that they were released or
    // handed over by accept.
    if (!m_pImage || m_pImage->IsEmpty() || m_pImage->GetBitCount() != 24 || !drawsBitmaps() || m_clipped.empty())
        return;
    std::vector<int> columns;
    std::vector<int> rows;
    QRectF area;
    if (!samplePlacement(columns, rows, area)) {
        // None of the image is visible, so the old bitmap is dropped and the view redrawn without
        // it.
        forgetPreview();
        if (m_pView)
            m_pView->repaint();
        return;
    }
    // Taken now, because the lists are moved from in the call below.
    const QSize size(int(columns.size()), int(rows.size()));
    // A threshold change alone leaves the placement as it was, so the samples are reused and only
    // the marking is redone.
    if (!m_markedValid || area != m_previewArea || columns != m_columns || rows != m_rows)
        samplePreview(std::move(columns), std::move(rows), area);
    // With the band hidden, the inverted pair 1 and 0 makes markBand deliver the plain clipped
    // copy.
    markBand(m_bShowThreshold ? m_nLower : 1, m_bShowThreshold ? m_nUpper : 0);

    if (m_pMeasure) {
        // This QImage constructor wraps the buffer without copying it. The measurement therefore
        // looks straight into m_preview, and later steps of the same size write into the same
        // memory.
        m_pMeasure->SetD2D1Bitmap(QImage(m_preview.data(), size.width(), size.height(), size.width() * 4,
                                         QImage::Format_RGB32),
                                  area);
        m_previewHandedOver = true;
    }
    if (m_pView)
        m_pView->repaint();
}

void CThresholdDlg::samplePreview(std::vector<int> &&columns, std::vector<int> &&rows, const QRectF &area)
{
    const QSize size(int(columns.size()), int(rows.size()));
    const std::size_t count = std::size_t(size.width()) * std::size_t(size.height());
    // GetPreviewSize still reads the old lists here, so this comparison has to come before they
    // are replaced. At an equal size the buffers stay in place and the bitmap need not be
    // withdrawn.
    if (size != GetPreviewSize()) {
        // The measurement must not keep a buffer that is about to move.
        withdrawPreview();
        m_preview.resize(count * 4);
        m_sampledCopy.resize(count);
        m_sampledLevels.resize(count);
    }
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_previewArea = area;

    // The clipped copy and the grey level at each preview pixel, kept until the view shows another
    // part. One task per row, each writing its own row.
    const auto *copy = reinterpret_cast<const std::uint32_t *>(m_clipped.data());
    const std::uint8_t *grey = m_intensity.data();
    const std::size_t imageWidth = std::size_t(m_pImage->GetWidth());
    const int width = size.width();
    cv::parallel_for_(cv::Range(0, size.height()), [&](const cv::Range &range) {
        for (int r = range.start; r < range.end; ++r) {
            // One pixel offset serves both sources, as neither has row padding: in an image 1000
            // pixels wide, row 2 and column 5 give index 2005.
            const std::size_t row = std::size_t(m_rows[std::size_t(r)]) * imageWidth;
            const std::size_t at = std::size_t(r) * std::size_t(width);
            for (int j = 0; j < width; ++j) {
                const std::size_t x = row + std::size_t(m_columns[std::size_t(j)]);
                m_sampledCopy[at + std::size_t(j)] = copy[x];
                m_sampledLevels[at + std::size_t(j)] = grey[x];
            }
        }
    }, size.height());
    // Set only once the samples are complete, so that later steps may skip the sampling.
    m_markedValid = true;
}

void CThresholdDlg::markBand(int lower, int upper)
{
    // Each preview pixel is its clipped copy, in full green (byte 1 of a little-endian BGRA pixel)
    // where its grey level lies in the band.
    auto *preview = reinterpret_cast<std::uint32_t *>(m_preview.data());
    const std::uint32_t *copy = m_sampledCopy.data();
    const std::uint8_t *levels = m_sampledLevels.data();
    const int count = int(m_sampledCopy.size());
    // Catches the hidden band as well as bands wholly outside 0 to 255, which no grey level can
    // match.
    if (lower > upper || lower > 255 || upper < 0) {
        std::memcpy(preview, copy, std::size_t(count) * 4);
        return;
    }
    // Limited before the cast, since a value outside 0 to 255 would wrap in a byte and mark the
    // wrong pixels.
    const auto low = std::uint8_t(std::max(lower, 0));
    const auto high = std::uint8_t(std::min(upper, 255));
    // Rows are split into strips, each written by one task.
    constexpr int Strip = 1 << 16;
    // The strip count is rounded up: 100000 pixels give 2 strips, the first of 65536 pixels and
    // the second of the remaining 34464.
    cv::parallel_for_(cv::Range(0, (count + Strip - 1) / Strip), [&](const cv::Range &strips) {
        for (int strip = strips.start; strip < strips.end; ++strip) {
            int i = strip * Strip;
            const int end = std::min(count, i + Strip);
#if CV_SIMD
            const cv::v_uint8 vlow = cv::vx_setall_u8(low), vhigh = cv::vx_setall_u8(high);
            // One vector of grey levels covers Step pixels, and the matching 32-bit pixels fill
            // four vectors of Quarter each, for example 16 and 4 with 128-bit registers.
            constexpr int Step = cv::v_uint8::nlanes, Quarter = cv::v_uint32::nlanes;
            for (; i + Step <= end; i += Step) {
                const cv::v_uint8 level = cv::vx_load(levels + i);
                // 0xFF bytes in the band, widened to 0xFF00 words, then to 0x0000FF00 pixels.
                cv::v_uint16 wide[2];
                cv::v_expand((level >= vlow) & (level <= vhigh), wide[0], wide[1]);
                for (int half = 0; half < 2; ++half) {
                    cv::v_uint32 mark[2];
                    cv::v_expand(wide[half] << 8, mark[0], mark[1]);
                    for (int quarter = 0; quarter < 2; ++quarter) {
                        // The four pixel vectors follow each other in order: with Quarter 4, half
                        // 1 and quarter 0 start at i + 8.
                        const int at = i + (2 * half + quarter) * Quarter;
                        cv::v_store(preview + at, cv::vx_load(copy + at) | mark[quarter]);
                    }
                }
            }
#endif
            // Finishes the pixels that do not fill a whole vector, or the entire strip when there
            // is no SIMD. The OR raises green to 255 and leaves blue and red as they are in the
            // copy.
            for (; i < end; ++i)
                preview[i] = copy[i] | (levels[i] >= low && levels[i] <= high ? 0x0000FF00u : 0u);
        }
    });
}

// The first request draws immediately and later ones only set a flag until the event loop returns.
// Five quick moves thus cost two steps, the second one with the thresholds of the last move.
void CThresholdDlg::requestPreview()
{
    if (m_stepDrawn) {
        m_stepWaiting = true;
        return;
    }
    UpdatePreview();
    m_stepDrawn = true;
    // Runs once the event loop has dealt with what arrived meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the waiting step is requested, otherwise that request would only set
            // the waiting flag again. The new step then holds back further moves in the same way.
            m_stepDrawn = false;
            if (m_stepWaiting) {
                m_stepWaiting = false;
                requestPreview();
            }
        },
        Qt::QueuedConnection);
}

void CThresholdDlg::OnHScroll(int code, int position, int barId)
{
    if (barId != IdLowerBar && barId != IdUpperBar)
        return;
    // A reference to the member itself, so the limiting further down changes value as well when it
    // touches this bar's threshold.
    int &value = barId == IdLowerBar ? m_nLower : m_nUpper;
    const int before = value;
    switch (code) {
    case LineLeft:
        if (value > 0)
            --value;
        break;
    case LineRight:
        if (value < 255)
            ++value;
        break;
    case PageLeft:
        // A page step that would leave the range is not taken at all: 7 stays 7 instead of going
        // to 0, and on the other side 250 stays 250.
        if (value >= 10)
            value -= 10;
        break;
    case PageRight:
        if (value <= 245)
            value += 10;
        break;
    case ThumbPosition:
    case ThumbTrack:
        value = std::clamp(position, 0, 255);
        break;
    case LeftEnd:
        value = 0;
        break;
    case RightEnd:
        value = 255;
        break;
    default:
        break;
    }
    // The lower threshold is limited to the upper one, then the upper to the lower one: the lower bar
    // moved past the upper stops at it, the upper moved below the lower takes the lower along.
    const int otherBefore = barId == IdLowerBar ? m_nUpper : m_nLower;
    // With a band of 100 to 150, moving the lower bar to 180 leaves 150 to 150, while moving the
    // upper bar to 50 gives 50 to 50. The order matters: the other way round, the lower bar would
    // push the upper one along.
    m_nLower = std::min(m_nLower, m_nUpper);
    m_nUpper = std::max(m_nUpper, m_nLower);
    const int other = barId == IdLowerBar ? m_nUpper : m_nLower;
    // Redraws only on a real change, for instance not when the lower bar is pushed against the
    // upper one again.
    if (value != before || other != otherBefore)
        requestPreview();
    m_tracking = code == ThumbTrack;
    QScrollBar *bar = barId == IdLowerBar ? m_lowerBar : m_upperBar;
    QScrollBar *otherBar = barId == IdLowerBar ? m_upperBar : m_lowerBar;
    // While the thumb is dragged its own bar is left alone here; the handler in the constructor
    // corrects the slider position after this call.
    if (!m_tracking) {
        const QSignalBlocker blocker(bar);
        bar->setValue(value);
    }
    // The other bar moves only when limiting changed its threshold, as when the upper bar takes
    // the lower one along.
    if (other != otherBefore) {
        const QSignalBlocker blocker(otherBar);
        otherBar->setValue(other);
    }
    showValues();
}

void CThresholdDlg::showValues()
{
    m_lowerText->setText(QString::number(m_nLower));
    m_upperText->setText(QString::number(m_nUpper));
}

void CThresholdDlg::OnSetup()
{
    if (!m_pMeasure)
        return;
    // The sheet gets an empty unit when there is no image. The dialog does not read the thresholds
    // again after the sheet closes.
    const QString unit = m_pImage ? m_pImage->GetUnit() : QString();
    RunObjectAnalysisSheet(*m_pMeasure, unit, this);
}

void CThresholdDlg::showEvent(QShowEvent *event)
{
    // The view is watched only while the dialog is visible; hideEvent takes the filter off again.
    if (m_pView)
        m_pView->installEventFilter(this);
    LoadWndPosFromRegistry(this, kPositionName, kPositionFlags);
    {
        // Blocked signals keep these settings from being reported as changes.
        const QSignalBlocker lower(m_lowerBar);
        const QSignalBlocker upper(m_upperBar);
        m_lowerBar->setRange(0, 255);
        m_upperBar->setRange(0, 255);
        m_lowerBar->setValue(m_nLower);
        m_upperBar->setValue(m_nUpper);
    }
    showValues();
    QDialog::showEvent(event);
    // Shows the stored band straight away, provided PreparePreview has filled the buffers.
    UpdatePreview();
}

void CThresholdDlg::hideEvent(QHideEvent *event)
{
    if (m_pView)
        m_pView->removeEventFilter(this);
    SaveWndPosToRegistry(this, kPositionName);
    QDialog::hideEvent(event);
}

bool CThresholdDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A view that changes its size shows another part of the image.
    if (watched == m_pView && event->type() == QEvent::Resize)
        requestPreview();
    // The resize is only observed here, and whether the event goes on to the view is left to the
    // base class.
    return QDialog::eventFilter(watched, event);
}

void CThresholdDlg::accept()
{
    if (m_pMeasure) {
        // The measurement's bitmap takes the copy without the band: the buffer itself moves over.
        if (drawsBitmaps() && !m_clipped.empty() && m_pImage) {
            // Moving the vector to the heap keeps its pixels where they are and needs no second
            // full-size buffer. The QImage's cleanup function deletes it with the last image that
            // shares the data, so the bitmap can outlive the dialog.
            auto *buffer = new std::vector<std::uint8_t>(std::move(m_clipped));
            // From here on the measurement's bitmap is no longer this dialog's buffer. With the
            // flag still set, ReleaseBuffers or the destructor would replace the final bitmap with
            // an empty one.
            m_previewHandedOver = false;
            m_pMeasure->SetD2D1Bitmap(QImage(
                buffer->data(), m_pImage->GetWidth(), m_pImage->GetHeight(), m_nStride, QImage::Format_RGB32,
                [](void *owned) { delete static_cast<std::vector<std::uint8_t> *>(owned); }, buffer));
        }
        // The only place that stores the band in the measurement, so Cancel leaves its earlier
        // thresholds untouched.
        m_pMeasure->GetThresholdSettings().m_nLower = m_nLower;
        m_pMeasure->GetThresholdSettings().m_nUpper = m_nUpper;
    }
    QDialog::accept();
}

#include "libs/devices/SimulatedCamera.h"

#include "libs/devices/SimulatedSample.h"
#include "libs/imaging/ImageInfo.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A white balance is refused where a channel is this close to black or white.
constexpr int kExposureMargin = 8;
// The measured frame rate looks back this far.
constexpr qint64 kRateWindowMs = 1000;

} // namespace

CSimulatedCamera::CSimulatedCamera(const QString &name, QSize frameSize, int specimenSide, unsigned seed,
                                   QObject *parent)
    : CVideoInputUnit(parent)
    , m_name(name)
    , m_frameSize(frameSize.expandedTo(QSize(1, 1)))
    , m_specimenSide(std::max(specimenSide, 16))
    , m_seed(seed)
    , m_objectives{{QStringLiteral("5x"), 5.0},
                   {QStringLiteral("10x"), 10.0},
                   {QStringLiteral("20x"), 20.0},
                   {QStringLiteral("50x"), 50.0},
                   {QStringLiteral("100x"), 100.0}}
{
    // The stage starts over the middle of the specimen.
    const double middle = m_specimenSide * SpecimenPixelSize / 2.0;
    m_stage = QPointF(middle, middle);
}

CSimulatedCamera::~CSimulatedCamera()
{
    // The settings window is the camera's, even while a frame window holds it.
    delete m_settingsWindow.data();
}

QString CSimulatedCamera::GetName() const
{
    return m_name;
}

int CSimulatedCamera::IsAvailable() const
{
    return m_available ? 1 : 0;
}

int CSimulatedCamera::Grab(int mode, CImageInfo *image, int, int)
{
    if (!m_available)
        return 0;
    if (mode == GrabStartLive) {
        if (!m_live) {
            m_live = true;
            m_deliveries.clear();
            PrepareSpecimen();
            requestFrame();
        }
        return 1;
    }

    // Only a live camera has a frame to freeze; a frozen one keeps the working image as it is.
    if (!m_live)
        return 0;
    // While no window shows the frames none were rendered: the frame frozen is the field as it is now.
    if (rendersForFreeze()) {
        m_liveFrameExposure = startExposure();
        m_liveFrame = std::make_unique<CImageInfo>(RenderField());
        m_liveFrameStage = m_stage;
    }
    StopVideo(0, nullptr);
    if (m_failGrab) {
        m_failGrab = false;
        return 0;
    }
    if (!image || !m_liveFrame)
        return 0;
    *image = *m_liveFrame;
    image->CreateUniqueImageID();
    return 1;
}

void CSimulatedCamera::StopVideo(int, CImageInfo *)
{
    m_live = false;
    ++m_generation;
    m_pending = 0;
    m_timerRunning = false;
    m_rendering = false;
    m_deliveries.clear();
    m_deliveredBuffers.clear();
}

bool CSimulatedCamera::GetFrameStagePosition(QPointF &micrometres) const
{
    if (!m_liveFrame)
        return false;
    micrometres = m_liveFrameStage;
    return true;
}

bool CSimulatedCamera::HasFrameExposedAfter(quint64 mark) const
{
    if (!m_available || !m_live)
        return false;
    return rendersForFreeze() || (m_liveFrame && m_liveFrameExposure > mark);
}

bool CSimulatedCamera::rendersForFreeze() const
{
    return !IsShown() && IsSpecimenReady() && !m_failGrab;
}

quint64 CSimulatedCamera::startExposure()
{
    if (m_beforeFrame)
        m_beforeFrame();
    return ++m_exposures;
}

int CSimulatedCamera::IsLive() const
{
    return m_live ? 1 : 0;
}

QSize CSimulatedCamera::GetFrameSize() const
{
    return m_frameSize;
}

const CImageInfo *CSimulatedCamera::GetLiveFrame() const
{
    return m_liveFrame.get();
}

int CSimulatedCamera::GetObjectiveIndex() const
{
    return m_objective;
}

int CSimulatedCamera::GetObjectiveCount() const
{
    return int(m_objectives.size());
}

int CSimulatedCamera::SelectObjective(int index)
{
    if (index < 0 || index >= GetObjectiveCount())
        return 0;
    m_objective = index;
    return 1;
}

QStringList CSimulatedCamera::GetObjectiveNames() const
{
    QStringList names;
    for (const Objective &objective : m_objectives)
        names << objective.name;
    return names;
}

QString CSimulatedCamera::GetObjectiveName(int index) const
{
    if (index < 0 || index >= GetObjectiveCount())
        return {};
    return m_objectives[size_t(index)].name;
}

double CSimulatedCamera::GetObjectiveMagnification(int index) const
{
    if (index < 0 || index >= GetObjectiveCount())
        return 0.0;
    return m_objectives[size_t(index)].magnification;
}

double CSimulatedCamera::GetPixelSize() const
{
    return SensorPixelSize / (m_objectives[size_t(m_objective)].magnification * m_opticalZoom);
}

void CSimulatedCamera::SetOpticalZoom(double factor)
{
    m_opticalZoom = std::isfinite(factor) ? std::max(factor, 0.01) : 1.0;
}

void CSimulatedCamera::SetIllumination(double brightness, bool darkfield)
{
    m_brightness = std::isfinite(brightness) ? std::clamp(brightness, 0.0, 1.0) : 1.0;
    m_darkfield = darkfield;
}

void CSimulatedCamera::DescribeImage(CImageInfo &image) const
{
    image.SetDeviceName(m_name);
    image.SetMagnification(m_objectives[size_t(m_objective)].name);
    image.SetUnit(QStringLiteral("µm"));
    image.SetPixelSize(GetPixelSize());
    image.SetXYRatio(1.0);
    image.SetScaleFactor(1.0);
    if (m_describer)
        m_describer(image);
}

int CSimulatedCamera::WhiteBalance(const QPoint &point)
{
    if (!m_liveFrame)
        return 0;
    const COLORREF colour = m_liveFrame->GetWhiteBalanceValue(point);
    if (point.x() < 0 || point.y() < 0 || point.x() >= m_liveFrame->GetWidth() || point.y() >= m_liveFrame->GetHeight())
        return 0;
    const int values[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int value : values) {
        if (value < kExposureMargin || value > 255 - kExposureMargin)
            return 0;
    }
    // The frame's colour already carries the old gains; the new gains make that point grey.
    const double grey = (values[0] + values[1] + values[2]) / 3.0;
    for (int channel = 0; channel < 3; ++channel)
        m_gains[channel] *= grey / values[channel];
    return 1;
}

COLORREF CSimulatedCamera::GetWhiteBalanceValue(const QPoint &point) const
{
    return m_liveFrame ? m_liveFrame->GetWhiteBalanceValue(point) : 0;
}

void CSimulatedCamera::SetStagePosition(const QPointF &micrometres)
{
    m_stage = micrometres;
}

void CSimulatedCamera::SetFocusError(double micrometres)
{
    m_focusError = std::isfinite(micrometres) ? micrometres : 0.0;
}

void CSimulatedCamera::SetFocusTilt(double micrometresPerMicrometre)
{
    m_focusTilt = std::isfinite(micrometresPerMicrometre) ? micrometresPerMicrometre : 0.0;
}

double CSimulatedCamera::GetFrameRate() const
{
    if (m_deliveries.size() < 2)
        return 0.0;
    const qint64 span = m_deliveries.back() - m_deliveries.front();
    if (span <= 0)
        return 0.0;
    return (m_deliveries.size() - 1) * 1000.0 / span;
}

double CSimulatedCamera::GetNominalFrameRate() const
{
    return 1000.0 / m_frameInterval;
}

QString CSimulatedCamera::GetStatusText() const
{
    return m_specimenRequested && !IsSpecimenReady() ? QStringLiteral("Not ready") : m_deviceStatus;
}

void CSimulatedCamera::SetFrameInterval(int milliseconds)
{
    m_frameInterval = std::max(milliseconds, 1);
}

// ---- The specimen

void CSimulatedCamera::PrepareSpecimen()
{
    if (m_specimen || m_specimenRequested)
        return;
    m_specimenRequested = true;
    auto *watcher = new QFutureWatcher<simulatedsample::Pixels>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (!m_specimen)
            m_specimen = watcher->result();
        watcher->deleteLater();
        emit specimenReady();
        // Frames asked for while the specimen was made go now.
        if (m_live && m_pending && !m_hold && !m_timerRunning)
            startRender();
    });
    watcher->setFuture(simulatedsample::request(m_specimenSide, m_seed));
}

bool CSimulatedCamera::IsSpecimenReady() const
{
    return m_specimen || simulatedsample::isReady(m_specimenSide, m_seed);
}

const simulatedsample::Specimen &CSimulatedCamera::Specimen() const
{
    return *SpecimenPixels();
}

std::shared_ptr<const simulatedsample::Specimen> CSimulatedCamera::SpecimenPixels() const
{
    if (!m_specimen)
        m_specimen = simulatedsample::get(m_specimenSide, m_seed);
    return m_specimen;
}

cv::Mat CSimulatedCamera::MakeSpecimen(int side, unsigned seed)
{
    return simulatedsample::make(side, seed);
}

// ---- Answers

void CSimulatedCamera::HoldAnswers(bool hold)
{
    m_hold = hold;
    scheduleDelivery();
}

bool CSimulatedCamera::ReleaseAnswer()
{
    if (m_pending == 0 || !m_live)
        return false;
    const quint64 exposure = startExposure();
    cv::Mat pixels = spareBuffer();
    RenderPixels(Specimen(), CurrentField(m_frameSize, m_focusError), pixels);
    finishFrame(std::move(pixels), m_stage, exposure);
    return true;
}

void CSimulatedCamera::FailNextAnswers(int count)
{
    m_failAnswers = std::max(count, 0);
}

void CSimulatedCamera::FailNextGrab()
{
    m_failGrab = true;
}

void CSimulatedCamera::SetAvailable(bool available)
{
    m_available = available;
}

void CSimulatedCamera::requestFrame()
{
    m_pending = 1;
    scheduleDelivery();
}

void CSimulatedCamera::scheduleDelivery()
{
    if (m_hold || !m_pending || !m_live || m_timerRunning || m_rendering)
        return;
    m_timerRunning = true;
    QTimer::singleShot(m_frameInterval, this, [this, generation = m_generation] {
        if (generation != m_generation)
            return;
        m_timerRunning = false;
        if (!m_hold)
            startRender();
    });
}

void CSimulatedCamera::ShownChanged()
{
    // Shown again: the frame that is due comes after the frame interval.
    if (IsShown())
        scheduleDelivery();
}

void CSimulatedCamera::startRender()
{
    // Nobody sees the frames: the frame stays due until a window shows them.
    if (!m_pending || !m_live || m_rendering || m_hold || !IsShown())
        return;
    // The specimen's arrival starts the frame.
    if (!IsSpecimenReady()) {
        PrepareSpecimen();
        return;
    }
    const quint64 exposure = startExposure();
    m_rendering = true;
    const FieldParameters field = CurrentField(m_frameSize, m_focusError);
    const std::shared_ptr<const simulatedsample::Specimen> specimen = SpecimenPixels();
    auto *watcher = new QFutureWatcher<cv::Mat>(this);
    // The stage may move on while the worker renders; the frame shows where it stood now.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation = m_generation, stage = m_stage, exposure] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        m_rendering = false;
        // Held meanwhile: the frame stays due until a test releases it.
        if (m_hold || !m_live)
            return;
        // Taken, not copied: the frame adopts the buffer without a copy on this thread.
        QFuture<cv::Mat> future = watcher->future();
        finishFrame(future.takeResult(), stage, exposure);
    });
    watcher->setFuture(QtConcurrent::run([specimen, field, buffer = spareBuffer()]() mutable {
        RenderPixels(*specimen, field, buffer);
        return std::move(buffer);
    }));
}

cv::Mat CSimulatedCamera::spareBuffer()
{
    for (auto it = m_deliveredBuffers.begin(); it != m_deliveredBuffers.end(); ++it)
        if (it->u && it->u->refcount == 1) {
            cv::Mat buffer = std::move(*it);
            m_deliveredBuffers.erase(it);
            return buffer;
        }
    return {};
}

void CSimulatedCamera::finishFrame(cv::Mat &&pixels, QPointF stage, quint64 exposure)
{
    if (m_pending == 0 || !m_live)
        return;
    m_pending = 0;
    if (m_failAnswers > 0) {
        --m_failAnswers;
        emit liveFrameFailed();
    } else {
        m_liveFrame = std::make_unique<CImageInfo>(frameFromPixels(std::move(pixels)));
        // The frame before this one is free again once nothing else holds it.
        m_deliveredBuffers.push_back(m_liveFrame->mat());
        if (m_deliveredBuffers.size() > 2)
            m_deliveredBuffers.erase(m_deliveredBuffers.begin());
        m_liveFrameStage = stage;
        m_liveFrameExposure = exposure;
        const qint64 time = now();
        m_deliveries.push_back(time);
        while (m_deliveries.size() > 2 && time - m_deliveries.front() > kRateWindowMs)
            m_deliveries.pop_front();
        emit liveFrameDelivered();
    }
    // A receiver may have frozen the camera meanwhile.
    if (m_live && m_pending == 0)
        requestFrame();
}

// ---- Rendering

double CSimulatedCamera::BlurForFocusError(double micrometres)
{
    // Further out the field has no structure left to lose; a wider blur would only cost time.
    return std::min(std::abs(micrometres) * BlurPerMicrometre, MaximumBlur);
}

CSimulatedCamera::FieldParameters CSimulatedCamera::CurrentField(QSize size, double focusErrorMicrometres) const
{
    FieldParameters field;
    field.width = std::max(size.width(), 1);
    field.height = std::max(size.height(), 1);
    field.scale = GetPixelSize() / SpecimenPixelSize;
    field.centreX = m_stage.x() / SpecimenPixelSize;
    field.centreY = m_stage.y() / SpecimenPixelSize;
    field.blurSigma = BlurForFocusError(focusErrorMicrometres);
    field.focusError = focusErrorMicrometres;
    field.focusSlope = m_focusTilt * GetPixelSize();
    std::copy(std::begin(m_gains), std::end(m_gains), field.gains);
    field.brightness = m_brightness;
    field.darkfield = m_darkfield;
    return field;
}

namespace {

// A Gaussian blur of sigma pixels. A wide one is made on a copy reduced so that its kernel stays
// small, and enlarged again: the reduction and the enlargement blur too (about a quarter of the
// factor squared, as variance), which the blur of the copy leaves out.
cv::Mat blurWide(const cv::Mat &image, double sigma)
{
    cv::Mat out;
    int factor = 1;
    while (sigma / (factor * 2) >= 2.0 && image.cols / (factor * 2) >= 8 && image.rows / (factor * 2) >= 8)
        factor *= 2;
    if (factor == 1) {
        cv::GaussianBlur(image, out, cv::Size(), sigma, sigma, cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
        return out;
    }
    cv::Mat small;
    cv::resize(image, small, cv::Size((image.cols + factor - 1) / factor, (image.rows + factor - 1) / factor), 0, 0,
               cv::INTER_AREA);
    const double rest = std::sqrt(std::max(sigma * sigma - factor * factor / 4.0, 0.25)) / factor;
    cv::GaussianBlur(small, small, cv::Size(), rest, rest, cv::BORDER_REFLECT);
    cv::resize(small, out, image.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

// A tilted specimen: each column is blurred by the focus error where it lies. The frame is blurred
// at a few levels (doubling from half a pixel) over the columns that need each, and a column mixes
// the two levels around its own blur linearly; one pass per level instead of one per column.
cv::Mat blurAcross(const cv::Mat &sharp, const CSimulatedCamera::FieldParameters &field)
{
    const int width = sharp.cols;
    std::vector<double> sigma(std::size_t(width), 0.0);
    for (int x = 0; x < width; ++x)
        sigma[std::size_t(x)] = CSimulatedCamera::BlurForFocusError(field.focusError + field.focusSlope * (x + 0.5 - width / 2.0));
    std::vector<double> levels{0.0};
    for (double level = 0.5; levels.back() < CSimulatedCamera::MaximumBlur; level *= std::sqrt(2.0))
        levels.push_back(std::min(level, CSimulatedCamera::MaximumBlur));

    // Level k is needed by the columns whose blur lies between levels k - 1 and k + 1.
    // Each level covers its span and the margin, from column offsets[level] on.
    std::vector<cv::Mat> blurred(levels.size());
    std::vector<int> offsets(levels.size(), 0);
    std::vector<std::pair<int, int>> spans(levels.size(), {width, 0});
    const auto below = [&](double s) {
        return int(std::upper_bound(levels.begin(), levels.end(), s) - levels.begin()) - 1;
    };
    for (int x = 0; x < width; ++x) {
        const int k = below(sigma[std::size_t(x)]);
        for (int l : {k, std::min(k + 1, int(levels.size()) - 1)}) {
            spans[std::size_t(l)].first = std::min(spans[std::size_t(l)].first, x);
            spans[std::size_t(l)].second = std::max(spans[std::size_t(l)].second, x + 1);
        }
    }
    for (std::size_t l = 0; l < levels.size(); ++l) {
        const auto [begin, end] = spans[l];
        if (begin >= end)
            continue;
        if (levels[l] == 0.0) {
            blurred[l] = sharp;
            continue;
        }
        // Three sigma beyond the span, so that its edges blur as the whole frame would.
        const int margin = int(std::ceil(3.0 * levels[l])) + 1;
        const int left = std::max(0, begin - margin);
        const cv::Rect read(left, 0, std::min(width, end + margin) - left, sharp.rows);
        blurred[l] = blurWide(sharp(read), levels[l]);
        offsets[l] = left;
    }

    // Per column: the level below its blur and the weight of the one above, in 1/256.
    std::vector<int> lower(static_cast<std::size_t>(width)), weight(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double s = sigma[std::size_t(x)];
        const int k = below(s);
        lower[std::size_t(x)] = k;
        weight[std::size_t(x)] = k + 1 >= int(levels.size())
                                     ? 0
                                     : int(std::lround(256.0 * (s - levels[std::size_t(k)])
                                                       / (levels[std::size_t(k) + 1] - levels[std::size_t(k)])));
    }
    cv::Mat out = CImageInfo::CreatePixels(width, sharp.rows);
    std::vector<const uchar *> rows(levels.size(), nullptr);
    for (int y = 0; y < sharp.rows; ++y) {
        for (std::size_t l = 0; l < levels.size(); ++l)
            rows[l] = blurred[l].empty() ? nullptr : blurred[l].ptr<uchar>(y);
        uchar *target = out.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
            const int k = lower[std::size_t(x)], w = weight[std::size_t(x)];
            const uchar *a = rows[std::size_t(k)] + 3 * (x - offsets[std::size_t(k)]);
            if (w == 0) {
                std::memcpy(target + 3 * x, a, 3);
                continue;
            }
            const uchar *b = rows[std::size_t(k) + 1] + 3 * (x - offsets[std::size_t(k) + 1]);
            for (int c = 0; c < 3; ++c)
                target[3 * x + c] = uchar((a[c] * (256 - w) + b[c] * w + 128) >> 8);
        }
    }
    return out;
}

// Draws the repeating specimen into the frame, frame pixel (u, v) showing specimen point
// (left + scale u, top + scale v), pixel for pixel as cv::warpAffine draws it with INTER_LINEAR,
// WARP_INVERSE_MAP and BORDER_WRAP: the same fixed-point positions (1/1024 pixel, rounded to 1/32)
// and the same interpolation, by cv::remap. Each position is taken within the specimen's first copy,
// though: a frame wider than the specimen lies mostly beyond it, where the warp would wrap each of a
// pixel's four neighbours on its slow road, and here only the pixels along the specimen's edges do.
void drawRepeating(const cv::Mat &specimen, double scale, double left, double top, cv::Mat &frame)
{
    // The warp's fixed point: positions in 1/1024 pixel, rounded to 1/32 (INTER_BITS).
    constexpr int PositionBits = 10;
    constexpr int Shift = PositionBits - cv::INTER_BITS;
    constexpr int Fraction = cv::INTER_TAB_SIZE - 1;
    constexpr double PositionScale = 1 << PositionBits;
    constexpr int RoundDelta = (1 << PositionBits) / cv::INTER_TAB_SIZE / 2;
    const int width = frame.cols, height = frame.rows;
    if (specimen.cols > SHRT_MAX || specimen.rows > SHRT_MAX) {
        // Positions within the first copy would not fit the remap's 16 bits.
        cv::warpAffine(specimen, frame, cv::Matx23d(scale, 0.0, left, 0.0, scale, top), frame.size(),
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);
        return;
    }
    // Without rotation a column's position depends on the column alone, a row's on the row alone.
    const auto modulo = [](int value, int modulus) {
        const int r = value % modulus;
        return r < 0 ? r + modulus : r;
    };
    const auto across = static_cast<std::size_t>(width), down = static_cast<std::size_t>(height);
    std::vector<short> columns(across), rows(down);
    std::vector<ushort> columnFractions(across), rowFractions(down);
    const int x0 = cv::saturate_cast<int>(left * PositionScale) + RoundDelta;
    for (int u = 0; u < width; ++u) {
        const int x = (x0 + cv::saturate_cast<int>(scale * u * PositionScale)) >> Shift;
        columns[std::size_t(u)] = short(modulo(x >> cv::INTER_BITS, specimen.cols));
        columnFractions[std::size_t(u)] = ushort(x & Fraction);
    }
    for (int v = 0; v < height; ++v) {
        const int y = (cv::saturate_cast<int>((scale * v + top) * PositionScale) + RoundDelta) >> Shift;
        rows[std::size_t(v)] = short(modulo(y >> cv::INTER_BITS, specimen.rows));
        rowFractions[std::size_t(v)] = ushort((y & Fraction) * cv::INTER_TAB_SIZE);
    }
    // Blocks of the frame, each with its positions in a buffer that stays in the cache.
    constexpr int BlockRows = 16, BlockColumns = 512;
    cv::parallel_for_(
        cv::Range(0, (height + BlockRows - 1) / BlockRows),
        [&](const cv::Range &blocks) {
            cv::Mat positions(BlockRows, BlockColumns, CV_16SC2), fractions(BlockRows, BlockColumns, CV_16UC1);
            for (int block = blocks.start; block < blocks.end; ++block) {
                const int v0 = block * BlockRows, blockHeight = std::min(BlockRows, height - v0);
                for (int u0 = 0; u0 < width; u0 += BlockColumns) {
                    const int blockWidth = std::min(BlockColumns, width - u0);
                    for (int r = 0; r < blockHeight; ++r) {
                        auto *xy = positions.ptr<short>(r);
                        auto *a = fractions.ptr<ushort>(r);
                        const short y = rows[std::size_t(v0 + r)];
                        const ushort yFraction = rowFractions[std::size_t(v0 + r)];
                        for (int c = 0; c < blockWidth; ++c) {
                            xy[2 * c] = columns[std::size_t(u0 + c)];
                            xy[2 * c + 1] = y;
                            a[c] = ushort(yFraction + columnFractions[std::size_t(u0 + c)]);
                        }
                    }
                    const cv::Rect part(0, 0, blockWidth, blockHeight);
                    cv::Mat target = frame(cv::Rect(u0, v0, blockWidth, blockHeight));
                    cv::remap(specimen, target, positions(part), fractions(part), cv::INTER_LINEAR, cv::BORDER_WRAP);
                }
            }
        },
        double(width) * height / (1 << 16));
}

} // namespace

cv::Mat CSimulatedCamera::RenderPixels(const simulatedsample::Specimen &specimen, const FieldParameters &field)
{
    cv::Mat pixels;
    RenderPixels(specimen, field, pixels);
    return pixels;
}

void CSimulatedCamera::RenderPixels(const simulatedsample::Specimen &specimen, const FieldParameters &field,
                                    cv::Mat &pixels)
{
    // A buffer that another matrix shares would change under its holder.
    const bool reusable = pixels.u && pixels.u->refcount == 1 && pixels.rows == field.height
                          && pixels.cols == field.width && pixels.type() == CV_8UC3
                          && pixels.step[0] == std::size_t(CImageInfo::StrideForWidth(field.width));
    if (!reusable)
        pixels = CImageInfo::CreatePixels(field.width, field.height);

    // Frame pixel (u, v) shows the specimen at the centre plus its offset from the frame's centre.
    // The specimen repeats, so the centre is taken within its first copy: positions stay small.
    const double scale = field.scale;
    const int side = specimen.side();
    const auto wrap = [](double value, int side) { return value - std::floor(value / side) * side; };
    const double left = wrap(field.centreX, side) - scale * field.width / 2.0;
    const double top = wrap(field.centreY, side) - scale * field.height / 2.0;
    // The part the frame reads, with the neighbours it interpolates with; beyond the edges it wraps.
    const int x0 = int(std::floor(left)) - 1, y0 = int(std::floor(top)) - 1;
    const int x1 = int(std::ceil(left + scale * field.width)) + 2;
    const int y1 = int(std::ceil(top + scale * field.height)) + 2;
    drawRepeating(specimen.pixels(cv::Rect(x0, y0, x1 - x0, y1 - y0)), scale, left, top, pixels);

    if (field.focusSlope != 0.0)
        pixels = blurAcross(pixels, field);
    else if (field.blurSigma >= 0.3)
        cv::GaussianBlur(pixels, pixels, cv::Size(), field.blurSigma, field.blurSigma,
                         cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
    // Dark-field shows the boundaries and inclusions bright on a dark ground.
    if (field.darkfield)
        cv::subtract(cv::Scalar::all(255), pixels, pixels);
    const double light = field.brightness * (field.darkfield ? 0.6 : 1.0);
    if (field.gains[0] != 1.0 || field.gains[1] != 1.0 || field.gains[2] != 1.0 || light != 1.0)
        cv::multiply(pixels, cv::Scalar(field.gains[0] * light, field.gains[1] * light, field.gains[2] * light), pixels);
}

CImageInfo CSimulatedCamera::frameFromPixels(cv::Mat &&pixels) const
{
    CImageInfo frame;
    frame.SetPixels(std::move(pixels));
    frame.CreateUniqueImageID();
    DescribeImage(frame);
    frame.UpdateLastChanged();
    return frame;
}

CImageInfo CSimulatedCamera::RenderField() const
{
    return frameFromPixels(RenderPixels(Specimen(), CurrentField(m_frameSize, m_focusError)));
}

#include "libs/devices/SimulatedCamera.h"

#include "libs/imaging/ImageInfo.h"

#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Blur radius, in frame pixels, per micrometre of focus error.
constexpr double kBlurPerMicrometre = 0.8;
// A white balance is refused where a channel is this close to black or white.
constexpr int kExposureMargin = 8;

} // namespace

CSimulatedCamera::CSimulatedCamera(const QString &name, QSize frameSize, int specimenSide,
                                   unsigned seed, QObject *parent)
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
            requestFrame();
        }
        return 1;
    }

    // Only a live camera has a frame to freeze; a frozen one keeps the working image as it is.
    if (!m_live)
        return 0;
    m_live = false;
    ++m_generation;
    m_pending = 0;
    m_scheduled = 0;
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
    if (point.x() < 0 || point.y() < 0 || point.x() >= m_liveFrame->GetWidth()
        || point.y() >= m_liveFrame->GetHeight())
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

double CSimulatedCamera::GetFrameRate() const
{
    return 1000.0 / m_frameInterval;
}

void CSimulatedCamera::SetFrameInterval(int milliseconds)
{
    m_frameInterval = std::max(milliseconds, 1);
}

void CSimulatedCamera::HoldAnswers(bool hold)
{
    m_hold = hold;
    scheduleDelivery();
}

bool CSimulatedCamera::ReleaseAnswer()
{
    if (m_pending == 0 || !m_live)
        return false;
    deliverAnswer();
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
    ++m_pending;
    scheduleDelivery();
}

void CSimulatedCamera::scheduleDelivery()
{
    if (m_hold)
        return;
    while (m_scheduled < m_pending) {
        ++m_scheduled;
        QTimer::singleShot(m_frameInterval, this, [this, generation = m_generation] {
            if (generation != m_generation)
                return;
            --m_scheduled;
            if (!m_hold)
                deliverAnswer();
        });
    }
}

void CSimulatedCamera::deliverAnswer()
{
    if (m_pending == 0 || !m_live)
        return;
    --m_pending;
    if (m_failAnswers > 0) {
        --m_failAnswers;
        emit liveFrameFailed();
    } else {
        m_liveFrame = std::make_unique<CImageInfo>(RenderField());
        emit liveFrameDelivered();
    }
    // A receiver may have frozen the camera meanwhile.
    if (m_live && m_pending == 0)
        requestFrame();
}

CImageInfo CSimulatedCamera::RenderField() const
{
    const cv::Mat &specimen = Specimen();
    const int width = m_frameSize.width();
    const int height = m_frameSize.height();
    cv::Mat pixels = CImageInfo::CreatePixels(width, height);

    // Frame pixel (u, v) shows the specimen at the stage position plus its offset from the centre.
    const double scale = GetPixelSize() / SpecimenPixelSize;
    const double centreX = m_stage.x() / SpecimenPixelSize;
    const double centreY = m_stage.y() / SpecimenPixelSize;
    const cv::Matx23d toSpecimen(scale, 0.0, centreX - scale * width / 2.0,
                                 0.0, scale, centreY - scale * height / 2.0);
    cv::warpAffine(specimen, pixels, toSpecimen, pixels.size(),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_WRAP);

    const double sigma = std::abs(m_focusError) * kBlurPerMicrometre;
    if (sigma >= 0.3)
        cv::GaussianBlur(pixels, pixels, cv::Size(), sigma, sigma,
                         cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
    if (m_gains[0] != 1.0 || m_gains[1] != 1.0 || m_gains[2] != 1.0)
        cv::multiply(pixels, cv::Scalar(m_gains[0], m_gains[1], m_gains[2]), pixels);

    CImageInfo frame;
    frame.SetPixels(std::move(pixels));
    frame.CreateUniqueImageID();
    DescribeImage(frame);
    frame.UpdateLastChanged();
    return frame;
}

const cv::Mat &CSimulatedCamera::Specimen() const
{
    if (!m_specimen)
        m_specimen = std::make_unique<cv::Mat>(MakeSpecimen(m_specimenSide, m_seed));
    return *m_specimen;
}

cv::Mat CSimulatedCamera::MakeSpecimen(int side, unsigned seed)
{
    cv::RNG rng(seed);

    // Grains: the cells of the nearest of randomly scattered seeds, about 60 pixels across.
    const int grainCount = std::max(4, side * side / 3600);
    cv::Mat seeds(side, side, CV_8U, cv::Scalar(255));
    for (int i = 0; i < grainCount; ++i)
        seeds.at<uchar>(rng.uniform(0, side), rng.uniform(0, side)) = 0;
    cv::Mat distances, labels;
    cv::distanceTransform(seeds, distances, labels, cv::DIST_L2, cv::DIST_MASK_5,
                          cv::DIST_LABEL_PIXEL);

    double maxLabel = 0;
    cv::minMaxLoc(labels, nullptr, &maxLabel);
    std::vector<cv::Vec3b> tones(size_t(maxLabel) + 1);
    for (cv::Vec3b &tone : tones) {
        // Light grey with a warm tint, each grain etched a little differently.
        const int grey = rng.uniform(135, 215);
        tone = cv::Vec3b(uchar(grey - rng.uniform(6, 22)), uchar(grey - rng.uniform(0, 8)),
                         uchar(std::min(255, grey + rng.uniform(0, 12))));
    }

    cv::Mat specimen(side, side, CV_8UC3);
    cv::Mat boundaries(side, side, CV_8U, cv::Scalar(0));
    for (int y = 0; y < side; ++y) {
        const int *row = labels.ptr<int>(y);
        const int *below = labels.ptr<int>(std::min(y + 1, side - 1));
        auto *out = specimen.ptr<cv::Vec3b>(y);
        auto *edge = boundaries.ptr<uchar>(y);
        for (int x = 0; x < side; ++x) {
            out[x] = tones[size_t(row[x])];
            if (row[x] != row[std::min(x + 1, side - 1)] || row[x] != below[x])
                edge[x] = 255;
        }
    }
    cv::dilate(boundaries, boundaries, cv::Mat::ones(2, 2, CV_8U));
    specimen.setTo(cv::Scalar(58, 62, 72), boundaries);

    // Dark inclusions.
    const int inclusionCount = std::max(1, side * side / 150000);
    for (int i = 0; i < inclusionCount; ++i) {
        const cv::Point centre(rng.uniform(0, side), rng.uniform(0, side));
        const cv::Size axes(rng.uniform(2, 11), rng.uniform(2, 11));
        cv::ellipse(specimen, centre, axes, rng.uniform(0.0, 180.0), 0.0, 360.0,
                    cv::Scalar(36, 38, 46), cv::FILLED, cv::LINE_AA);
    }

    // A little sensor-like grain so that flat areas are not perfectly flat.
    cv::Mat noise(side, side, CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    cv::Mat withNoise;
    specimen.convertTo(withNoise, CV_16SC3);
    withNoise += noise;
    withNoise.convertTo(specimen, CV_8UC3);
    return specimen;
}

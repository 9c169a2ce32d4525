#include "measure/ThresholdDlg.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/ObjectAnalysisSheet.h"
#include "platform/Prompts.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"

#include <opencv2/core.hpp>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const QString kPositionName = QStringLiteral("ThresholdDlg");
// Restore the place only, on the screen the dialog opens on.
constexpr int kPositionFlags = 5;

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
            bar->setSliderPosition(id == IdLowerBar ? m_nLower : m_nUpper);
        });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, id] {
            OnHScroll(ThumbPosition, bar->sliderPosition(), id);
        });
    };
    hookBar(m_lowerBar, IdLowerBar);
    hookBar(m_upperBar, IdUpperBar);
    showValues();
}

CThresholdDlg::~CThresholdDlg()
{
    ReleaseBuffers();
}

void CThresholdDlg::SetBufferLimit(std::size_t bytes)
{
    bufferLimit() = bytes;
}

int CThresholdDlg::ComputeStride(int width)
{
    return std::max(0, width) * 4; // 32-bit pixels fill whole 32-bit words
}

bool CThresholdDlg::drawsBitmaps() const
{
    const CLumaxisProperties *properties = GetAppProperties();
    const int mode = properties ? properties->m_RenderingSettings.m_nRenderingMode : 0;
    return mode == 0;
}

void CThresholdDlg::ReleaseBuffers()
{
    std::vector<std::uint8_t>().swap(m_clipped);
    std::vector<std::uint8_t>().swap(m_preview);
}

int CThresholdDlg::PreparePreview()
{
    if (!drawsBitmaps() || !m_pImage || m_pImage->IsEmpty())
        return 1;
    const int width = m_pImage->GetWidth();
    const int height = m_pImage->GetHeight();
    m_nStride = ComputeStride(width);
    const std::size_t bytes = std::size_t(height) * std::size_t(m_nStride);
    try {
        if (bytes > bufferLimit())
            throw std::bad_alloc();
        m_clipped.assign(bytes, 0);
        m_preview.assign(bytes, 0);
    } catch (const std::bad_alloc &) {
        ReleaseBuffers();
        platform::Prompts::current().messageBox(
            QStringLiteral("Out of memory when trying to allocate 32-bit buffers for the Thresholding function"),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error, QStringLiteral("Out of memory error"));
        return 0;
    }
    const cv::Mat &pixels = m_pImage->mat();
    std::uint8_t *copy = m_clipped.data();
    const int stride = m_nStride;
    // One task per row; each writes its own row only. The image is held top row first, which is the
    // buffer's order.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range &rows) {
        for (int r = rows.start; r < rows.end; ++r) {
            const auto *in = pixels.ptr<std::uint8_t>(r);
            std::uint8_t *out = copy + std::size_t(r) * std::size_t(stride);
            for (int j = 0; j < width; ++j) {
                out[4 * j] = std::min<std::uint8_t>(in[3 * j], 200);
                out[4 * j + 1] = std::min<std::uint8_t>(in[3 * j + 1], 200);
                out[4 * j + 2] = std::min<std::uint8_t>(in[3 * j + 2], 200);
            }
        }
    }, height);
    return 1;
}

void CThresholdDlg::UpdatePreview()
{
    if (!m_pImage || m_pImage->IsEmpty() || m_pImage->GetBitCount() != 24 || !drawsBitmaps() || m_clipped.empty())
        return;
    // The display image gives the size shown; the loops stay within the working image and the buffers.
    const int width = std::min(m_pImage->GetWidth(), m_pDisplay ? m_pDisplay->GetWidth() : m_pImage->GetWidth());
    const int height = std::min(m_pImage->GetHeight(), m_pDisplay ? m_pDisplay->GetHeight() : m_pImage->GetHeight());
    const std::size_t bytes = std::min(m_clipped.size(), std::size_t(height) * std::size_t(m_nStride));
    std::memcpy(m_preview.data(), m_clipped.data(), bytes);
    if (m_bShowThreshold) {
        const cv::Mat &pixels = m_pImage->mat();
        std::uint8_t *preview = m_preview.data();
        const int stride = m_nStride;
        const int lower = m_nLower;
        const int upper = m_nUpper;
        cv::parallel_for_(cv::Range(0, height), [&](const cv::Range &rows) {
            for (int r = rows.start; r < rows.end; ++r) {
                const auto *in = pixels.ptr<std::uint8_t>(r);
                std::uint8_t *out = preview + std::size_t(r) * std::size_t(stride);
                for (int j = 0; j < width; ++j) {
                    const int mean = (in[3 * j] + in[3 * j + 1] + in[3 * j + 2]) / 3;
                    if (mean >= lower && mean <= upper)
                        out[4 * j + 1] = 255;
                }
            }
        }, height);
    }
    if (m_pMeasure)
        m_pMeasure->SetD2D1Bitmap(QImage(m_preview.data(), m_pImage->GetWidth(), m_pImage->GetHeight(), m_nStride,
                                         QImage::Format_RGB32)
                                      .copy());
    if (m_pView)
        m_pView->repaint();
}

void CThresholdDlg::OnHScroll(int code, int position, int barId)
{
    if (barId != IdLowerBar && barId != IdUpperBar)
        return;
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
    m_nLower = std::min(m_nLower, m_nUpper);
    m_nUpper = std::max(m_nUpper, m_nLower);
    const int other = barId == IdLowerBar ? m_nUpper : m_nLower;
    if (value != before || other != otherBefore)
        UpdatePreview();
    m_tracking = code == ThumbTrack;
    QScrollBar *bar = barId == IdLowerBar ? m_lowerBar : m_upperBar;
    QScrollBar *otherBar = barId == IdLowerBar ? m_upperBar : m_lowerBar;
    if (!m_tracking) {
        const QSignalBlocker blocker(bar);
        bar->setValue(value);
    }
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
    const QString unit = m_pImage ? m_pImage->GetUnit() : QString();
    RunObjectAnalysisSheet(*m_pMeasure, unit, this);
}

void CThresholdDlg::showEvent(QShowEvent *event)
{
    LoadWndPosFromRegistry(this, kPositionName, kPositionFlags);
    {
        const QSignalBlocker lower(m_lowerBar);
        const QSignalBlocker upper(m_upperBar);
        m_lowerBar->setRange(0, 255);
        m_upperBar->setRange(0, 255);
        m_lowerBar->setValue(m_nLower);
        m_upperBar->setValue(m_nUpper);
    }
    showValues();
    QDialog::showEvent(event);
    UpdatePreview();
}

void CThresholdDlg::hideEvent(QHideEvent *event)
{
    SaveWndPosToRegistry(this, kPositionName);
    QDialog::hideEvent(event);
}

void CThresholdDlg::accept()
{
    if (m_pMeasure) {
        // The measurement's bitmap takes the copy without the band.
        if (drawsBitmaps() && !m_clipped.empty() && m_pImage)
            m_pMeasure->SetD2D1Bitmap(
                QImage(m_clipped.data(), m_pImage->GetWidth(), m_pImage->GetHeight(), m_nStride, QImage::Format_RGB32)
                    .copy());
        m_pMeasure->GetThresholdSettings().m_nLower = m_nLower;
        m_pMeasure->GetThresholdSettings().m_nUpper = m_nUpper;
    }
    QDialog::accept();
}

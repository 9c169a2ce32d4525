#include "libs/bitplanes/widgets/ThresholdDlgs.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/DialogButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

QString planeName(int index)
{
    return QString::asprintf("%s(%d)", qUtf8Printable(VeldrixDLL_GetBitplaneName(index)), index + 1);
}

QSpinBox *levelBox(const QString &name)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, 255);
    return box;
}

} // namespace

// ---- Preview

namespace bitplanepreview {

Snapshot::Snapshot(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view)
    : m_image(image && !image->IsEmpty() ? image : nullptr)
    , m_bitplanes(bitplanes)
    , m_view(view)
{
    if (!IsActive())
        return;
    const std::uint16_t *words = bitplanes->GetBitplanes();
    m_words.assign(words, words + std::size_t(bitplanes->GetWidth()) * std::size_t(bitplanes->GetHeight()));
    m_shown = bitplanes->GetSelectedBitplaneMask();
}

void Snapshot::RestorePlanes(int mask)
{
    const auto bits = std::uint16_t(mask & 0xFFFF);
    if (!IsActive() || bits == 0)
        return;
    std::uint16_t *words = m_bitplanes->GetBitplanes();
    const std::size_t count = std::min(m_words.size(),
                                       std::size_t(m_bitplanes->GetWidth()) * std::size_t(m_bitplanes->GetHeight()));
    for (std::size_t i = 0; i < count; ++i)
        words[i] = std::uint16_t((words[i] & ~bits) | (m_words[i] & bits));
}

void Snapshot::RestoreAll()
{
    if (!IsActive())
        return;
    RestorePlanes(0xFFFF);
    m_bitplanes->SetSelectedtBitplanes(m_shown);
}

void Snapshot::NotifyView() const
{
    if (!IsActive())
        return;
    auto *target = dynamic_cast<platform::MessageTarget *>(m_view);
    if (!target)
        return;
    platform::MessageHub &hub = platform::MessageHub::instance();
    static const platform::MessageId changed =
        hub.registerMessage(QString::fromLatin1(platform::messages::imageView::BitplaneBufferChanged));
    hub.send(target->handle(), changed);
}

} // namespace bitplanepreview

// ---- CIntensityThresholdDlg

CIntensityThresholdDlg::CIntensityThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                                               int dialogState, int mask, const int *low, const int *high)
    : QDialog(view)
    , m_snapshot(image, bitplanes, view)
    , m_dialogState(dialogState)
{
    setObjectName(QStringLiteral("CIntensityThresholdDlg"));
    setWindowTitle(QStringLiteral("Threshold intensity"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Low")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("High")), 0, 2);
    for (int i = 0; i < 16; ++i) {
        m_enabledFlags[std::size_t(i)] = (mask >> i) & 1;
        m_low[std::size_t(i)] = low ? low[i] : 0;
        m_high[std::size_t(i)] = high ? high[i] : 255;
        auto *enabled = new QCheckBox(planeName(i));
        enabled->setObjectName(QStringLiteral("Bitplane%1").arg(i + 1));
        enabled->setChecked(m_enabledFlags[std::size_t(i)]);
        QSpinBox *lowBox = levelBox(QStringLiteral("Low%1").arg(i + 1));
        QSpinBox *highBox = levelBox(QStringLiteral("High%1").arg(i + 1));
        // A level from a damaged routine file shows within 0..255.
        lowBox->setValue(m_low[std::size_t(i)]);
        highBox->setValue(m_high[std::size_t(i)]);
        connect(enabled, &QCheckBox::toggled, this, [this, i] {
            m_dialogState = i;
            preview();
        });
        connect(lowBox, &QSpinBox::valueChanged, this, [this, i] {
            markLimits(i);
            preview();
        });
        connect(highBox, &QSpinBox::valueChanged, this, [this, i] {
            markLimits(i);
            preview();
        });
        grid->addWidget(enabled, i + 1, 0);
        grid->addWidget(lowBox, i + 1, 1);
        grid->addWidget(highBox, i + 1, 2);
        m_enabled[std::size_t(i)] = enabled;
        m_lowBoxes[std::size_t(i)] = lowBox;
        m_highBoxes[std::size_t(i)] = highBox;
        markLimits(i);
    }
    layout->addLayout(grid);
    platform::addOkCancel(this, layout);
}

bool CIntensityThresholdDlg::limitsInverted(int index) const
{
    const std::size_t i = std::size_t(index);
    return m_lowBoxes[i] && m_highBoxes[i] && m_lowBoxes[i]->value() > m_highBoxes[i]->value();
}

void CIntensityThresholdDlg::markLimits(int index)
{
    // A low limit above the high one takes no pixel: both boxes show it at once.
    const QString style = limitsInverted(index) ? QStringLiteral("QSpinBox { background: #ffc0c0; }") : QString();
    const std::size_t i = std::size_t(index);
    const QString tip = limitsInverted(index) ? QStringLiteral("The low limit is above the high limit.") : QString();
    for (QSpinBox *box : {m_lowBoxes[i], m_highBoxes[i]}) {
        if (!box)
            continue;
        box->setStyleSheet(style);
        box->setToolTip(tip);
    }
}

void CIntensityThresholdDlg::GetThresholds(int index, int &enabled, int &low, int &high) const
{
    if (index < 0 || index > 15) {
        enabled = 0;
        return;
    }
    enabled = m_enabledFlags[std::size_t(index)];
    low = m_low[std::size_t(index)];
    high = m_high[std::size_t(index)];
}

void CIntensityThresholdDlg::preview()
{
    if (!m_snapshot.IsActive())
        return;
    int enabled = 0;
    int changed = 0;
    std::array<int, 16> low{};
    std::array<int, 16> high{};
    for (std::size_t i = 0; i < 16; ++i) {
        if (!m_enabled[i] || !m_lowBoxes[i] || !m_highBoxes[i])
            return; // still being built
        low[i] = m_lowBoxes[i]->value();
        high[i] = m_highBoxes[i]->value();
        if (!m_enabled[i]->isChecked())
            continue;
        enabled |= 1 << i;
        if (!(m_previewMask & (1 << i)) || low[i] != m_previewLow[i] || high[i] != m_previewHigh[i])
            changed |= 1 << i;
    }
    // A plane no longer chosen gets its own pixels back; only the planes whose levels moved are
    // thresholded again, so a slider step costs one plane.
    const int dropped = m_previewMask & ~enabled;
    m_snapshot.RestorePlanes(dropped);
    CBitplaneBuffer &planes = *m_snapshot.Bitplanes();
    if (changed) {
        // The image's grey levels are made once; each step only compares them.
        if (m_grey.empty())
            cv::cvtColor(m_snapshot.Image()->mat(), m_grey, cv::COLOR_BGR2GRAY);
        planes.ThresholdGreyToMultipleBitplanes(m_grey, changed, low.data(), high.data(), 16);
    }
    planes.RemoveBitplanesFromSelection(dropped);
    planes.AddBitplanesToSelection(enabled);
    m_previewMask = enabled;
    m_previewLow = low;
    m_previewHigh = high;
    if (changed || dropped)
        m_snapshot.NotifyView();
}

void CIntensityThresholdDlg::showEvent(QShowEvent *event)
{
    // The chosen planes show their thresholds as soon as the dialog opens.
    preview();
    QDialog::showEvent(event);
}

void CIntensityThresholdDlg::accept()
{
    for (int i = 0; i < 16; ++i) {
        if (!m_enabled[std::size_t(i)]->isChecked() || !limitsInverted(i))
            continue;
        platform::Prompts::current().messageBox(
            QStringLiteral("Bitplane %1: the low limit (%2) is above the high limit (%3), so no pixel would be taken "
                           "into the bitplane.\nPlease correct the limits.")
                .arg(i + 1)
                .arg(m_lowBoxes[std::size_t(i)]->value())
                .arg(m_highBoxes[std::size_t(i)]->value()),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        m_lowBoxes[std::size_t(i)]->setFocus();
        return;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        m_enabledFlags[i] = m_enabled[i]->isChecked() ? 1 : 0;
        m_low[i] = m_lowBoxes[i]->value();
        m_high[i] = m_highBoxes[i]->value();
    }
    preview();
    QDialog::accept();
}

void CIntensityThresholdDlg::reject()
{
    if (m_previewMask) {
        m_snapshot.RestoreAll();
        m_snapshot.NotifyView();
        m_previewMask = 0;
    }
    QDialog::reject();
}

// ---- CColourThresholdDlg

CColourThresholdDlg::CColourThresholdDlg(const QString &name, const std::array<const char *, 6> &limitNames,
                                         CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view)
    : QDialog(view)
    , m_snapshot(image, bitplanes, view)
{
    setWindowTitle(name);
    auto *layout = new QVBoxLayout(this);
    auto *limits = new QGridLayout;
    for (std::size_t i = 0; i < limitNames.size(); ++i) {
        const QString limitName = QString::fromLatin1(limitNames[i]);
        limits->addWidget(new QLabel(limitName), int(i / 2), int(i % 2) * 2);
        m_limitBoxes[i] = levelBox(QString(limitName).remove(QLatin1Char(' ')));
        limits->addWidget(m_limitBoxes[i], int(i / 2), int(i % 2) * 2 + 1);
        connect(m_limitBoxes[i], &QSpinBox::valueChanged, this, [this] { preview(); });
    }
    layout->addLayout(limits);
    auto *destination = new QGroupBox(QStringLiteral("Destination bit plane:"));
    auto *planes = new QVBoxLayout(destination);
    m_planes = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, destination);
    planes->addWidget(m_planes);
    for (int i = 0; i < 16; ++i)
        connect(m_planes->GetButton(i), &QAbstractButton::toggled, this, [this](bool on) {
            if (on)
                preview();
        });
    layout->addWidget(destination);
    platform::addOkCancel(this, layout);
}

void CColourThresholdDlg::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        // The caller's values show once; the preview starts with them.
        m_shown = true;
        for (std::size_t i = 0; i < m_limits.size(); ++i) {
            const QSignalBlocker quiet(m_limitBoxes[i]);
            m_limitBoxes[i]->setValue(m_limits[i]);
        }
        m_planes->OnButtonPressed(m_nBitplane);
    }
    QDialog::showEvent(event);
}

std::array<int, 6> CColourThresholdDlg::shownLimits() const
{
    std::array<int, 6> limits{};
    for (std::size_t i = 0; i < limits.size(); ++i)
        limits[i] = m_limitBoxes[i]->value();
    return limits;
}

void CColourThresholdDlg::preview()
{
    if (!m_snapshot.IsActive() || !m_shown)
        return;
    const int plane = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_planes->GetSelectedBitplanes());
    if (plane < 0)
        return;
    CBitplaneBuffer &planes = *m_snapshot.Bitplanes();
    if (m_previewPlane >= 0 && m_previewPlane != plane) {
        // The plane left behind gets its own pixels back.
        const int left = CBitplaneBuffer::GetBitplaneFromIndex(m_previewPlane);
        m_snapshot.RestorePlanes(left);
        planes.RemoveBitplanesFromSelection(left);
    }
    Threshold(planes, CBitplaneBuffer::GetBitplaneFromIndex(plane), *m_snapshot.Image(), shownLimits());
    planes.AddBitplanesToSelection(CBitplaneBuffer::GetBitplaneFromIndex(plane));
    m_previewPlane = plane;
    m_snapshot.NotifyView();
}

void CColourThresholdDlg::accept()
{
    m_limits = shownLimits();
    const int plane = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_planes->GetSelectedBitplanes());
    if (plane >= 0)
        m_nBitplane = plane;
    preview();
    QDialog::accept();
}

void CColourThresholdDlg::reject()
{
    if (m_previewPlane >= 0) {
        m_snapshot.RestoreAll();
        m_snapshot.NotifyView();
        m_previewPlane = -1;
    }
    QDialog::reject();
}

CHLSThresholdDlg::CHLSThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                                   const HLSThresholdParams &values)
    : CColourThresholdDlg(QStringLiteral("Threshold HLS"),
                          {"Hue start", "Hue end", "Intensity low", "Intensity high", "Saturation low", "Saturation high"},
                          image, bitplanes, view)
{
    setObjectName(QStringLiteral("CHLSThresholdDlg"));
    m_limits = {values.hueStart,     values.hueEnd,        values.intensityLow,
                values.intensityHigh, values.saturationLow, values.saturationHigh};
    m_nBitplane = values.bitplane;
}

HLSThresholdParams CHLSThresholdDlg::GetValues() const
{
    HLSThresholdParams values;
    values.bitplane = m_nBitplane;
    values.hueStart = m_limits[0];
    values.hueEnd = m_limits[1];
    values.intensityLow = m_limits[2];
    values.intensityHigh = m_limits[3];
    values.saturationLow = m_limits[4];
    values.saturationHigh = m_limits[5];
    return values;
}

void CHLSThresholdDlg::Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                                 const std::array<int, 6> &l) const
{
    const HLSThresholdParams values{.saturationLow = l[4], .saturationHigh = l[5], .hueStart = l[0], .hueEnd = l[1],
                                    .intensityLow = l[2], .intensityHigh = l[3]};
    bitplanes.ThresholdHLSToSingleBitplane(plane, image, values.Ranges());
}

CColorRGBThresholdDlg::CColorRGBThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                                             const RGBThresholdParams &values)
    : CColourThresholdDlg(QStringLiteral("Threshold RGB"),
                          {"Red low", "Red high", "Green low", "Green high", "Blue low", "Blue high"}, image, bitplanes,
                          view)
{
    setObjectName(QStringLiteral("CColorRGBThresholdDlg"));
    m_limits = {values.redLow, values.redHigh, values.greenLow, values.greenHigh, values.blueLow, values.blueHigh};
    m_nBitplane = values.bitplane;
}

RGBThresholdParams CColorRGBThresholdDlg::GetValues() const
{
    RGBThresholdParams values;
    values.bitplane = m_nBitplane;
    values.redLow = m_limits[0];
    values.redHigh = m_limits[1];
    values.greenLow = m_limits[2];
    values.greenHigh = m_limits[3];
    values.blueLow = m_limits[4];
    values.blueHigh = m_limits[5];
    return values;
}

void CColorRGBThresholdDlg::Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                                      const std::array<int, 6> &l) const
{
    // The dialog lists red first; the ranges are in the image's order.
    const RGBThresholdParams values{.blueHigh = l[5], .greenHigh = l[3], .redHigh = l[1], .blueLow = l[4],
                                    .greenLow = l[2], .redLow = l[0]};
    bitplanes.ThresholdRGBToSingleBitplane(plane, image, values.Ranges());
}

/*
 * Applies thresholds to the bitplanes while the user is still editing them, and puts the planes
 * back on Cancel. Snapshot copies the plane words and the shown mask when a dialog is built, and
 * the previews restore planes and notify the view through it. The intensity dialog handles up to
 * sixteen planes and compares with its last preview, so that only the planes that differ are
 * worked on. The colour dialog fills one destination plane, while its HLS and RGB subclasses
 * supply the limit names, the order of the six limits and the threshold call. The box values reach
 * the result members in accept, so GetValues still gives the caller's values after Cancel.
 */
#include "libs/bitplanes/widgets/ThresholdDlgs.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/VeldrixDLL.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "platform/widgets/DialogButtons.h"
#include "platform/widgets/WindowCaption.h"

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

// An empty image is stored as null, which makes IsActive false; nothing is copied then, and the
// restoring and notifying methods return at once.
Snapshot::Snapshot(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view)
    : m_image(image && !image->IsEmpty() ? image : nullptr)
    , m_bitplanes(bitplanes)
    , m_view(view)
{
    if (!IsActive())
        return;
    const std::uint16_t *words = bitplanes->GetBitplanes();
    // One 16-bit word for each pixel, with a bit for each plane, so this single copy holds all
    // sixteen planes.
    m_words.assign(words, words + std::size_t(bitplanes->GetWidth()) * std::size_t(bitplanes->GetHeight()));
    m_shown = bitplanes->GetSelectedBitplaneMask();
}

void Snapshot::RestorePlanes(int mask)
{
    const auto bits = std::uint16_t(mask & 0xFFFF);
    if (!IsActive() || bits == 0)
        return;
    std::uint16_t *words = m_bitplanes->GetBitplanes();
    // The smaller of the saved and the present size bounds the loop, so neither array is overrun
    // if the buffer's dimensions differ from those at the start.
    const std::size_t count = std::min(m_words.size(),
                                       std::size_t(m_bitplanes->GetWidth()) * std::size_t(m_bitplanes->GetHeight()));
    // Only the bits of the mask come from the copy. With a present word of 7, a saved word of 1
    // and bits 2, the result is 5: plane 2 returns to its saved 0, and planes 1 and 3 keep their
    // present value.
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
    // The cast gives null for a missing view and for one that takes no messages; neither is
    // notified.
    auto *target = dynamic_cast<platform::MessageTarget *>(m_view);
    if (!target)
        return;
    platform::MessageHub &hub = platform::MessageHub::instance();
    // Static, so the message name is registered once, at the first notification that gets this
    // far.
    static const platform::MessageId changed =
        hub.registerMessage(QString::fromLatin1(platform::messages::imageView::BitplaneBufferChanged));
    hub.send(target->handle(), changed);
}

} // namespace bitplanepreview

// ---- CIntensityThresholdDlg

CIntensityThresholdDlg::CIntensityThresholdDlg(CImageInfo *image, CBitplaneBuffer *bitplanes, QWidget *view,
                                               int dialogState, const IntensityThresholdParams &values)
    : QDialog(view)
    , m_snapshot(image, bitplanes, view)
    , m_values(values)
    , m_dialogState(dialogState)
{
    setObjectName(QStringLiteral("CIntensityThresholdDlg"));
    setWindowTitle(QStringLiteral("Threshold intensity"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Low")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("High")), 0, 2);
    for (int i = 0; i < 16; ++i) {
        auto *enabled = new QCheckBox(planeName(i));
        enabled->setObjectName(QStringLiteral("Bitplane%1").arg(i + 1));
        enabled->setChecked((m_values.Mask() >> i) & 1);
        QSpinBox *lowBox = levelBox(QStringLiteral("Low%1").arg(i + 1));
        QSpinBox *highBox = levelBox(QStringLiteral("High%1").arg(i + 1));
        // A level from a damaged routine file shows within 0..255.
        lowBox->setValue(m_values.low[std::size_t(i)]);
        highBox->setValue(m_values.high[std::size_t(i)]);
        // The three connections are made after the row's values are set, so filling the boxes
        // starts no preview. The toggled row becomes the dialog state that GetDialogState hands
        // back.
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
        // Must follow the storing of the boxes, because markLimits finds them through the member
        // arrays. It marks limits that already arrive inverted.
        markLimits(i);
    }
    layout->addLayout(grid);
    platform::addOkCancel(this, layout);
    // Its columns are narrower than its caption.
    platform::keepCaptionWhole(*this);
}

// Equal limits are not inverted: low 80 with high 80 still takes level 80. A row whose boxes do
// not exist yet counts as not inverted.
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
    // An empty style and an empty tip clear an earlier mark, so the same loop both sets and
    // removes it.
    for (QSpinBox *box : {m_lowBoxes[i], m_highBoxes[i]}) {
        if (!box)
            continue;
        box->setStyleSheet(style);
        box->setToolTip(tip);
    }
}

// Stops at the first row that is not built yet, leaving the values partly filled, so a caller must
// not use them after false.
bool CIntensityThresholdDlg::shownValues(IntensityThresholdParams &values) const
{
    for (std::size_t i = 0; i < 16; ++i) {
        if (!m_enabled[i] || !m_lowBoxes[i] || !m_highBoxes[i])
            return false;
        values.enabled[i] = m_enabled[i]->isChecked() ? 1 : 0;
        values.low[i] = m_lowBoxes[i]->value();
        values.high[i] = m_highBoxes[i]->value();
    }
    return true;
}

// Compares the shown ranges with those of the last preview and works on the difference: planes no
// longer chosen are restored, and new or altered ones are thresholded. Without an image and
// bitplanes it does nothing.
void CIntensityThresholdDlg::preview()
{
    IntensityThresholdParams shown;
    if (!m_snapshot.IsActive() || !shownValues(shown))
        return;
    const IntensityRanges ranges = shown.Ranges();
    // Example: the last preview had mask 3 (planes 1 and 2) and the boxes now give 6 (planes 2 and
    // 3). Plane 3 is new, so changed gets bit 4; plane 2 joins it only if one of its levels moved;
    // dropped becomes 1, and plane 1 is restored.
    int changed = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const int bit = 1 << i;
        if ((ranges.mask & bit)
            && (!(m_previewed.mask & bit) || ranges.low[i] != m_previewed.low[i]
                || ranges.high[i] != m_previewed.high[i]))
            changed |= bit;
    }
    // A plane no longer chosen gets its own pixels back; only the planes whose levels moved are
    // thresholded again, so a slider step costs one plane.
    const int dropped = m_previewed.mask & ~ranges.mask;
    m_snapshot.RestorePlanes(dropped);
    CBitplaneBuffer &planes = *m_snapshot.Bitplanes();
    if (changed) {
        // The image's grey levels are made once; each step only compares them.
        if (m_grey.empty())
            cv::cvtColor(m_snapshot.Image()->mat(), m_grey, cv::COLOR_BGR2GRAY);
        IntensityRanges moved = ranges;
        // The narrowed mask limits the thresholding to the planes that differ; the levels of all
        // planes are still carried along.
        moved.mask = std::uint16_t(changed);
        planes.ThresholdGreyToMultipleBitplanes(m_grey, moved);
    }
    planes.RemoveBitplanesFromSelection(dropped);
    planes.AddBitplanesToSelection(ranges.mask);
    // Becomes the basis of the next comparison, so it has to be stored after the planes were
    // brought to these ranges.
    m_previewed = ranges;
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
    // Only enabled rows can hold up OK; an unchecked row may keep inverted limits. The first
    // offending row is reported and focused, and the dialog stays open, so a second one comes up
    // at the next OK.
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
    // From here on GetValues gives the shown values. The preview that follows finds nothing to do
    // if the planes already match them.
    shownValues(m_values);
    preview();
    QDialog::accept();
}

void CIntensityThresholdDlg::reject()
{
    if (m_previewed.mask) {
        m_snapshot.RestoreAll();
        m_snapshot.NotifyView();
        // Forgetting the preview makes a later showing threshold the chosen planes afresh, since
        // their pixels were just restored.
        m_previewed = {};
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
        // Two limits share a row, each with a label and a box: limit 3 has its label in row 1,
        // column 2 and its box in column 3.
        limits->addWidget(new QLabel(limitName), int(i / 2), int(i % 2) * 2);
        // The object name is the label without its spaces, so "Red low" gives "Redlow"; renaming a
        // label renames the box too.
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

// The subclasses fill m_limits and m_nBitplane after this base constructor has run, so the boxes
// cannot take the values before the first showing. Later showings keep what the boxes hold.
void CColourThresholdDlg::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        // The caller's values show once; the preview starts with them.
        m_shown = true;
        for (std::size_t i = 0; i < m_limits.size(); ++i) {
            // Blocked, so that six new values do not start six previews with half-filled limits.
            const QSignalBlocker quiet(m_limitBoxes[i]);
            m_limitBoxes[i]->setValue(m_limits[i]);
        }
        // Pressing the button toggles it, and that starts the first preview. An index outside
        // 0..15 presses nothing, and then no preview runs.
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

// Thresholds the chosen plane in full at each change, with no comparison against earlier limits.
// It first gives back the plane used before, so that at most one plane carries the preview.
void CColourThresholdDlg::preview()
{
    if (!m_snapshot.IsActive() || !m_shown)
        return;
    const int plane = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_planes->GetSelectedBitplanes());
    // A negative index means there is no plane to fill, and the planes stay as they are.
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
    // Takes the limits and, if a plane is chosen, its index; otherwise the earlier index stays.
    // The last preview then leaves the planes in line with what GetValues reports.
    m_limits = shownLimits();
    const int plane = CBitplaneBuffer::GetIndexFromBitplaneCombination(m_planes->GetSelectedBitplanes());
    if (plane >= 0)
        m_nBitplane = plane;
    preview();
    QDialog::accept();
}

void CColourThresholdDlg::reject()
{
    // Stays -1 until a preview has run, so a Cancel before that touches neither the planes nor the
    // view.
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
    // This order must match the limit names above, as well as the indexes in GetValues and
    // Threshold; the base class knows the limits only by position.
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

// Works from the limits handed in, not from m_limits, which still holds the caller's values while
// the dialog is open.
void CHLSThresholdDlg::Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                                 const std::array<int, 6> &l) const
{
    // Designated initialisers must follow the order in which the struct declares its members, so
    // saturation comes first although the dialog lists hue first.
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
    // Low and high alternate, channel by channel, in the order of the limit names; GetValues and
    // Threshold index the array the same way.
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

// The bitplane member of the parameters is left at its default, because the destination goes to
// the buffer as a separate argument.
void CColorRGBThresholdDlg::Threshold(CBitplaneBuffer &bitplanes, int plane, const CImageInfo &image,
                                      const std::array<int, 6> &l) const
{
    // The dialog lists red first; the ranges are in the image's order.
    const RGBThresholdParams values{.blueHigh = l[5], .greenHigh = l[3], .redHigh = l[1], .blueLow = l[4],
                                    .greenLow = l[2], .redLow = l[0]};
    bitplanes.ThresholdRGBToSingleBitplane(plane, image, values.Ranges());
}

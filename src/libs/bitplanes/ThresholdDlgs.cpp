/*
 * Builds the dialogs in which threshold levels and target bitplanes are chosen. The intensity
 * dialog takes its values in the constructor, while the colour dialogs load theirs from members
 * when shown, so a caller fills those members before showing them. In both, OK copies the widgets
 * into the members the caller reads, and Cancel skips that copy. The two colour dialogs share one
 * base and differ in their title, object name and the names of their six limits.
 */
#include "libs/bitplanes/ThresholdDlgs.h"

#include "libs/bitplanes/VeldrixDLL.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Numbers planes from 1 for display: the text for index 0 ends in (1).
QString planeName(int index)
{
    return QString::asprintf("%s(%d)", qUtf8Printable(VeldrixDLL_GetBitplaneName(index)), index + 1);
}

// The box is returned without a parent; the dialog takes ownership once the layout holding it is
// installed.
QSpinBox *levelBox(const QString &name)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, 255);
    return box;
}

void addOkCancel(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so OK reaches the dialog's own override.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

// ---- CIntensityThresholdDlg

CIntensityThresholdDlg::CIntensityThresholdDlg(CImageInfo *, CBitplaneBuffer *, QWidget *view, int dialogState,
                                               int mask, const int *low, const int *high)
    : QDialog(view)
    , m_dialogState(dialogState)
{
    setObjectName(QStringLiteral("CIntensityThresholdDlg"));
    setWindowTitle(QStringLiteral("Threshold intensity"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Low")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("High")), 0, 2);
    for (int i = 0; i < 16; ++i) {
        // A mask of 5, binary 101, enables planes 0 and 2.
        m_enabledFlags[std::size_t(i)] = (mask >> i) & 1;
        // Without level arrays a plane starts with the full range, 0 to 255.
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
        // Connected after setChecked() above, so the initial state does not replace the row the
        // caller passed in. Clearing a box counts as choosing its row too, and the choice is kept
        // even after Cancel.
        connect(enabled, &QCheckBox::toggled, this, [this, i] { m_dialogState = i; });
        grid->addWidget(enabled, i + 1, 0);
        grid->addWidget(lowBox, i + 1, 1);
        grid->addWidget(highBox, i + 1, 2);
        m_enabled[std::size_t(i)] = enabled;
        m_lowBoxes[std::size_t(i)] = lowBox;
        m_highBoxes[std::size_t(i)] = highBox;
    }
    layout->addLayout(grid);
    addOkCancel(this, layout);
}

void CIntensityThresholdDlg::GetThresholds(int index, int &enabled, int &low, int &high) const
{
    // Outside 0..15 only enabled is set; low and high keep what the caller had in them.
    if (index < 0 || index > 15) {
        enabled = 0;
        return;
    }
    enabled = m_enabledFlags[std::size_t(index)];
    low = m_low[std::size_t(index)];
    high = m_high[std::size_t(index)];
}

void CIntensityThresholdDlg::accept()
{
    for (std::size_t i = 0; i < 16; ++i) {
        m_enabledFlags[i] = m_enabled[i]->isChecked() ? 1 : 0;
        m_low[i] = m_lowBoxes[i]->value();
        m_high[i] = m_highBoxes[i]->value();
    }
    QDialog::accept();
}

// ---- CColourThresholdDlg

CColourThresholdDlg::CColourThresholdDlg(const QString &name, const std::array<const char *, 6> &limitNames,
                                         QWidget *view)
    : QDialog(view)
{
    setWindowTitle(name);
    auto *layout = new QVBoxLayout(this);
    auto *limits = new QGridLayout;
    for (std::size_t i = 0; i < limitNames.size(); ++i) {
        const QString limitName = QString::fromLatin1(limitNames[i]);
        // Two limits go to a row, each a label and a box: limit 3 lands in row 1, columns 2 and 3.
        limits->addWidget(new QLabel(limitName), int(i / 2), int(i % 2) * 2);
        m_limitBoxes[i] = levelBox(QString(limitName).remove(QLatin1Char(' ')));
        limits->addWidget(m_limitBoxes[i], int(i / 2), int(i % 2) * 2 + 1);
    }
    layout->addLayout(limits);
    auto *destination = new QGroupBox(QStringLiteral("Destination bit plane:"));
    auto *planes = new QGridLayout(destination);
    m_planes = new QButtonGroup(this);
    for (int i = 0; i < 16; ++i) {
        auto *plane = new QRadioButton(planeName(i));
        plane->setObjectName(QStringLiteral("Bitplane%1").arg(i + 1));
        // The button's id is the plane index, which showEvent() and accept() rely on.
        m_planes->addButton(plane, i);
        planes->addWidget(plane, i / 4, i % 4);
    }
    layout->addWidget(destination);
    addOkCancel(this, layout);
}

void CColourThresholdDlg::showEvent(QShowEvent *event)
{
    for (std::size_t i = 0; i < m_limits.size(); ++i)
        m_limitBoxes[i]->setValue(m_limits[i]);
    // button() gives null for an index without a plane, so a first showing then has no plane
    // chosen; accept() sees -1 and leaves m_nBitplane as it was.
    if (QAbstractButton *plane = m_planes->button(m_nBitplane))
        plane->setChecked(true);
    QDialog::showEvent(event);
}

void CColourThresholdDlg::accept()
{
    for (std::size_t i = 0; i < m_limits.size(); ++i)
        m_limits[i] = m_limitBoxes[i]->value();
    if (m_planes->checkedId() >= 0)
        m_nBitplane = m_planes->checkedId();
    QDialog::accept();
}

// The names have to follow the order in which the class's references bind to m_limits; swapping
// two would put a typed limit into the wrong member.
CHLSThresholdDlg::CHLSThresholdDlg(CImageInfo *, CBitplaneBuffer *, QWidget *view)
    : CColourThresholdDlg(QStringLiteral("Threshold HLS"),
                          {"Hue start", "Hue end", "Intensity low", "Intensity high", "Saturation low", "Saturation high"},
                          view)
{
    setObjectName(QStringLiteral("CHLSThresholdDlg"));
}

// Low and high alternate, so each channel fills one row of the grid.
CColorRGBThresholdDlg::CColorRGBThresholdDlg(CImageInfo *, CBitplaneBuffer *, QWidget *view)
    : CColourThresholdDlg(QStringLiteral("Threshold RGB"),
                          {"Red low", "Red high", "Green low", "Green high", "Blue low", "Blue high"}, view)
{
    setObjectName(QStringLiteral("CColorRGBThresholdDlg"));
}

#include "view/ShowBitplanesDlg.h"

#include "libs/bitplanes/VeldrixDLL.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kPlanes = 16;

// The 16 bitplanes as buttons of one group (id = index), four to a row, named as the application names
// them.
QGroupBox *bitplaneButtons(const QString &title, QButtonGroup *group, bool exclusive)
{
    auto *box = new QGroupBox(title);
    auto *grid = new QGridLayout(box);
    group->setExclusive(exclusive);
    for (int index = 0; index < kPlanes; ++index) {
        const QString name = QString::asprintf("%s(%d)", qUtf8Printable(VeldrixDLL_GetBitplaneName(index)), index + 1);
        QAbstractButton *button = exclusive ? static_cast<QAbstractButton *>(new QRadioButton(name)) : new QCheckBox(name);
        button->setObjectName(QStringLiteral("Bitplane%1").arg(index + 1));
        group->addButton(button, index);
        grid->addWidget(button, index / 4, index % 4);
    }
    return box;
}

void addOkCancel(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

CShowBitplanesDlg::CShowBitplanesDlg(const QString &caption, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CShowBitplanesDlg"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Select bitplanes to show") : caption);
    auto *layout = new QVBoxLayout(this);
    if (!text.isEmpty())
        layout->addWidget(new QLabel(text));
    m_planes = new QButtonGroup(this);
    layout->addWidget(bitplaneButtons(QString(), m_planes, false));
    addOkCancel(this, layout);
}

void CShowBitplanesDlg::showEvent(QShowEvent *event)
{
    for (int index = 0; index < kPlanes; ++index)
        m_planes->button(index)->setChecked(m_nMask & (1 << index));
    QDialog::showEvent(event);
}

void CShowBitplanesDlg::accept()
{
    int mask = 0;
    for (int index = 0; index < kPlanes; ++index) {
        if (m_planes->button(index)->isChecked())
            mask |= 1 << index;
    }
    m_nMask = mask;
    QDialog::accept();
}

CAutoThresholdSettingsDlg::CAutoThresholdSettingsDlg(CBitplaneBuffer *, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CAutoThresholdSettingsDlg"));
    setWindowTitle(QStringLiteral("Auto Threshold Settings"));
    auto *layout = new QVBoxLayout(this);
    m_planes = new QButtonGroup(this);
    layout->addWidget(bitplaneButtons(QStringLiteral("Destination bit plane:"), m_planes, true));
    m_polarity = new QButtonGroup(this);
    auto *darker = new QRadioButton(QStringLiteral("Objects are darker than background"));
    darker->setObjectName(QStringLiteral("Darker"));
    auto *brighter = new QRadioButton(QStringLiteral("Objects are brighter than background"));
    brighter->setObjectName(QStringLiteral("Brighter"));
    m_polarity->addButton(darker, 1);
    m_polarity->addButton(brighter, 0);
    layout->addWidget(darker);
    layout->addWidget(brighter);
    layout->addWidget(new QLabel(QStringLiteral("The resulting cut-off threshold value is stored in #Threshold")));
    addOkCancel(this, layout);
}

void CAutoThresholdSettingsDlg::showEvent(QShowEvent *event)
{
    // A plane outside 0..15 (a damaged routine file) shows none chosen.
    if (QAbstractButton *plane = m_planes->button(m_nBitplane))
        plane->setChecked(true);
    m_polarity->button(m_nPolarity != 0 ? 1 : 0)->setChecked(true);
    QDialog::showEvent(event);
}

void CAutoThresholdSettingsDlg::accept()
{
    if (m_planes->checkedId() >= 0)
        m_nBitplane = m_planes->checkedId();
    m_nPolarity = m_polarity->checkedId() == 1 ? 1 : 0;
    QDialog::accept();
}

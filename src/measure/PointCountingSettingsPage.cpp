/*
 * Lets the user edit a private copy of the point counting settings. A picked grid size goes into
 * that copy at once, while the check box and the two bitplane pickers only flag the page as
 * modified and are read back in OnOK. GetSettings therefore holds the complete result only after
 * OnOK has run.
 */
#include "measure/PointCountingSettingsPage.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/SelectBitplaneCtrl.h"
#include "settings/BitplaneSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

CPointCountingSettingsPage::CPointCountingSettingsPage(const CPointCountingSettings &settings,
                                                       const CBitplaneSettings *names, QWidget *parent)
    : CMeasurementSettingsPage(parent)
    , m_settings(settings)
    , m_gridType(new QComboBox(this))
    , m_autoEnable(new QCheckBox(QStringLiteral("Perform automatic point counting on start"), this))
{
    setObjectName(QStringLiteral("CPointCountingSettingsPage"));
    setWindowTitle(QStringLiteral("Point counting"));

    m_gridType->setObjectName(QStringLiteral("GridType"));
    // The item data carries the size itself, so the text stays free to change: 4 is shown as "4x4
    // (16)" and stored as 4.
    for (int size : {4, 5, 6, 8, 10, 15, 20})
        m_gridType->addItem(QStringLiteral("%1x%1 (%2)").arg(size).arg(size * size), size);
    // A stored size that is not in the list gives index -1 and leaves the combo box without a
    // selection.
    m_gridType->setCurrentIndex(m_gridType->findData(m_settings.m_nGridType));
    // activated reports choices of the user only, so setting the index from code does not mark the
    // page as modified.
    connect(m_gridType, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_settings.SetGridType(m_gridType->itemData(index).toInt());
        SetModified();
    });

    m_autoEnable->setObjectName(QStringLiteral("AutoEnable"));
    m_autoEnable->setChecked(m_settings.m_nAutoEnable != 0);
    // clicked, unlike toggled, stays silent when setChecked is called from code.
    connect(m_autoEnable, &QCheckBox::clicked, this, [this] { SetModified(); });

    QWidget *wholeHits =
        makeBitplaneChoice("WholeCountBitplane", m_settings.m_nWholeCountBitplaneIndex, names, &m_wholeHits);
    QWidget *halfHits =
        makeBitplaneChoice("HalfCountBitplane", m_settings.m_nHalfCountBitplaneIndex, names, &m_halfHits);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Grid:"), m_gridType);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_autoEnable);
    layout->addWidget(new QLabel(QStringLiteral("Whole hits:"), this));
    layout->addWidget(wholeHits);
    layout->addWidget(new QLabel(QStringLiteral("Half hits:"), this));
    layout->addWidget(halfHits);
    layout->addStretch(1);
}

QWidget *CPointCountingSettingsPage::makeBitplaneChoice(const char *name, int selected,
                                                        const CBitplaneSettings *names, CSelectBitplaneCtrl **picker)
{
    auto *choice = new CSelectBitplaneCtrl(CSelectBitplaneCtrl::SingleChoice, QRect(), 0, 1, 1, this);
    choice->setObjectName(QString::fromUtf8(name));
    for (int index = 0; index < CBitplaneSettings::kCount; ++index) {
        QToolButton *button = choice->GetButton(index);
        // Object names count from 1: index 0 of "HalfCountBitplane" becomes "HalfCountBitplane1".
        button->setObjectName(QStringLiteral("%1%2").arg(QString::fromUtf8(name)).arg(index + 1));
        if (names)
            button->setToolTip(names->GetDisplayName(index));
    }
    // The stored plane is pressed before the signal is connected, so this preset cannot mark the
    // page as modified.
    choice->OnButtonPressed(selected);
    connect(choice, &CSelectBitplaneCtrl::BitplaneSelectionUpdated, this, [this] { SetModified(); });
    *picker = choice;
    return choice;
}

void CPointCountingSettingsPage::OnOK()
{
    // With no button chosen the settings refuse the index and keep the stored plane.
    m_settings.SetWholeCountBitplane(CBitplaneBuffer::GetIndexFromBitplaneCombination(m_wholeHits->GetSelectedBitplanes()));
    // The picker reports a combination of bitplanes, which has to be turned into a single plane
    // index before the settings take it.
    m_settings.SetHalfCountBitplane(CBitplaneBuffer::GetIndexFromBitplaneCombination(m_halfHits->GetSelectedBitplanes()));
    m_settings.SetAutoEnable(m_autoEnable->isChecked() ? 1 : 0);
}

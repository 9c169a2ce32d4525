/*
 * Edits a test load, its unit and one of two test methods, and writes them back to the page's own
 * copy. The load stays as text until OnOK parses it, while the unit and the method are held as a
 * list index and a button id that are stored directly. Validate covers the load alone, since the
 * other two cannot hold unreadable input.
 */
#include "measure/MeasurementHardnessSettingsPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CMeasurementHardnessSettingsPage::CMeasurementHardnessSettingsPage(const CHardnessSettings &settings,
                                                                   QWidget *parent)
    : CMeasurementSettingsPage(parent)
    , m_settings(settings)
    , m_testLoad(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_method(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("CMeasurementHardnessSettingsPage"));
    setWindowTitle(QStringLiteral("Hardness"));

    m_testLoad->setObjectName(QStringLiteral("TestLoad"));
    m_testLoad->setText(FormatReal(m_settings.m_dTestLoad));
    m_unit->setObjectName(QStringLiteral("TestLoadUnit"));
    m_unit->addItems({QStringLiteral("gf"), QStringLiteral("kgf"), QStringLiteral("N")});
    // The stored unit is the list position itself: 0 is gf, 1 is kgf and 2 is N. Reordering the
    // entries would change what saved settings mean.
    m_unit->setCurrentIndex(m_settings.m_nTestLoadUnit);
    auto *loadRow = new QHBoxLayout;
    loadRow->addWidget(m_testLoad, 1);
    loadRow->addWidget(m_unit);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Test load:"), loadRow);

    auto *vickers = new QRadioButton(QStringLiteral("&Vickers"), this);
    vickers->setObjectName(QStringLiteral("Vickers"));
    auto *knoop = new QRadioButton(QStringLiteral("&Knoop"), this);
    knoop->setObjectName(QStringLiteral("Knoop"));
    m_method->addButton(vickers, CHardnessSettings::MethodVickers);
    m_method->addButton(knoop, CHardnessSettings::MethodKnoop);
    // button() gives null for an id outside the group, so an unknown stored method leaves both
    // radio buttons unchecked.
    if (QAbstractButton *method = m_method->button(m_settings.m_nTestMethod))
        method->setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(vickers);
    layout->addWidget(knoop);
    layout->addStretch(1);

    connect(m_testLoad, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_unit, &QComboBox::activated, this, [this] { SetModified(); });
    connect(m_method, &QButtonGroup::idClicked, this, [this] { SetModified(); });
}

bool CMeasurementHardnessSettingsPage::Validate()
{
    double load = 0.0;
    return ReadReal(m_testLoad, &load);
}

void CMeasurementHardnessSettingsPage::OnOK()
{
    ParseReal(m_testLoad, &m_settings.m_dTestLoad);
    // The index is -1 when nothing is selected; the stored unit is then kept.
    if (m_unit->currentIndex() >= 0)
        m_settings.m_nTestLoadUnit = m_unit->currentIndex();
    // checkedId() is -1 while no button is checked, so an unknown stored method survives OK until
    // the operator picks one.
    if (m_method->checkedId() >= 0)
        m_settings.m_nTestMethod = m_method->checkedId();
}

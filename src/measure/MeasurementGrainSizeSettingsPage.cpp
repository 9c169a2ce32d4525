/*
 * Puts the stored radius into a text field and reads it back into the page's own copy. Between
 * those two steps the text field alone holds what the operator typed, so Validate is meant to pass
 * before OnOK parses it.
 */
#include "measure/MeasurementGrainSizeSettingsPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CMeasurementGrainSizeSettingsPage::CMeasurementGrainSizeSettingsPage(const CGrainSizeSettings &settings,
                                                                     QWidget *parent)
    : CMeasurementSettingsPage(parent)
    , m_settings(settings)
    , m_radius(new QLineEdit(this))
{
    setObjectName(QStringLiteral("CMeasurementGrainSizeSettingsPage"));
    setWindowTitle(QStringLiteral("Grain size"));

    m_radius->setObjectName(QStringLiteral("Radius"));
    m_radius->setText(FormatReal(m_settings.m_dRadius));
    auto *row = new QHBoxLayout;
    row->addWidget(m_radius, 1);
    row->addWidget(new QLabel(QStringLiteral("um"), this));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Radius:"), row);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // textEdited reports typing but not setText, so a value filled in by code never marks the page
    // modified.
    connect(m_radius, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

bool CMeasurementGrainSizeSettingsPage::Validate()
{
    // The number read here is dropped; m_settings stays as it was until OnOK.
    double radius = 0.0;
    return ReadReal(m_radius, &radius);
}

void CMeasurementGrainSizeSettingsPage::OnOK()
{
    ParseReal(m_radius, &m_settings.m_dRadius);
}

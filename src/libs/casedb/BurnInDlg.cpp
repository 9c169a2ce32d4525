/*
 * Turns three overlay counts into tick boxes and gives the user's choices back as booleans. The
 * counts are not kept: the enabled state set in the constructor is the only record that a kind
 * exists, and SetChoices relies on it.
 */
#include "libs/casedb/BurnInDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CBurnInDlg::CBurnInDlg(int annotations, int measurements, int bitplanes, QWidget *parent)
    : QDialog(parent)
    , m_annotations(new QCheckBox(tr("Burn in annotations (%1)").arg(annotations), this))
    , m_measurements(new QCheckBox(tr("Burn in measurements (%1)").arg(measurements), this))
    , m_bitplanes(new QCheckBox(tr("Burn in selected bitplanes (%1)").arg(bitplanes), this))
{
    setObjectName(QStringLiteral("CBurnInDlg"));
    auto *layout = new QVBoxLayout(this);
    // With a count of 0 the box stays visible but greyed and unticked, so its getter returns
    // false.
    const auto offer = [layout](QCheckBox *box, int count) {
        box->setEnabled(count > 0);
        box->setChecked(count > 0);
        layout->addWidget(box);
    };
    offer(m_annotations, annotations);
    offer(m_measurements, measurements);
    offer(m_bitplanes, bitplanes);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CBurnInDlg::BurnInAnnotations() const { return m_annotations->isChecked(); }
bool CBurnInDlg::BurnInMeasurements() const { return m_measurements->isChecked(); }
bool CBurnInDlg::BurnInBitplanes() const { return m_bitplanes->isChecked(); }

void CBurnInDlg::SetChoices(bool annotations, bool measurements, bool bitplanes)
{
    // setChecked also works on a disabled box, so the enabled state is tested too. With no
    // annotations, passing true here still leaves the box unticked.
    m_annotations->setChecked(annotations && m_annotations->isEnabled());
    m_measurements->setChecked(measurements && m_measurements->isEnabled());
    m_bitplanes->setChecked(bitplanes && m_bitplanes->isEnabled());
}

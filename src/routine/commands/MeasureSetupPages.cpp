/*
 * Lets the user set up three kinds of measurement in Qt dialogs built in code. Each page keeps its
 * values in members apart from its widgets: showEvent copies the members into the widgets, and
 * accept copies them back before it closes the dialog. The values therefore have to be in the
 * members before the page is shown, and Cancel leaves them as they were. The helpers at the top
 * build the check box groups, text fields and buttons that the pages share.
 */
#include "routine/commands/MeasureSetupPages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void addOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // QDialog::accept is virtual, so OK reaches the page's own accept, which saves the state of
    // the widgets first. Cancel goes to reject and bypasses that saving.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// A group of check boxes named prefix0, prefix1, ...
template <std::size_t N>
QGroupBox *checkBoxes(const QString &title, const char *prefix, std::array<QCheckBox *, N> &boxes,
                      QString (*label)(int))
{
    // The group has no parent until the caller adds it to a layout. Its grid makes it the parent
    // of the boxes, so the array holds pointers that it does not own.
    auto *group = new QGroupBox(title);
    auto *grid = new QGridLayout(group);
    for (std::size_t i = 0; i < N; ++i) {
        boxes[i] = new QCheckBox(label(int(i)));
        // Object names count from 0 while planeLabel counts from 1: "plane5" is the box labelled
        // 6.
        boxes[i]->setObjectName(QString::fromLatin1(prefix) + QString::number(i));
        // Four boxes to a row: index 5 lands in row 1, column 1.
        grid->addWidget(boxes[i], int(i / 4), int(i % 4));
    }
    return group;
}

QString planeLabel(int index)
{
    return QString::number(index + 1);
}

QLineEdit *lineEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// ---- Field

CSetupFieldMeasurementsPage::CSetupFieldMeasurementsPage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupFieldMeasurementsPage"));
    setWindowTitle(QStringLiteral("Field measurement"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(checkBoxes(QStringLiteral("Bitplanes"), "plane", m_planes, planeLabel));
    layout->addWidget(checkBoxes(QStringLiteral("Features"), "feature", m_features, FieldFeatureName));
    auto *form = new QFormLayout;
    m_name = lineEdit("Name");
    m_variable = lineEdit("Variable");
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    form->addRow(QStringLiteral("Variable:"), m_variable);
    // The form gets its parent here, and with it the dialog becomes the owner of the fields added
    // above.
    layout->addLayout(form);
    addOkCancel(this, layout);
}

void CSetupFieldMeasurementsPage::showEvent(QShowEvent *event)
{
    // Bit i of the mask belongs to box i: a mask of 5 (binary 101) ticks the boxes labelled 1 and
    // 3.
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        m_planes[i]->setChecked(m_nBitplaneMask & (1u << i));
    // The index runs over the boxes, so the settings need at least as many flags as there are
    // feature boxes. Any nonzero flag ticks its box and comes back as 1 after OK.
    for (std::size_t i = 0; i < m_features.size(); ++i)
        m_features[i]->setChecked(m_settings.m_bCalculate[i] != 0);
    m_name->setText(m_strName);
    m_variable->setText(m_strVariable);
    QDialog::showEvent(event);
}

void CSetupFieldMeasurementsPage::accept()
{
    // Rebuilt from zero so that an unticked box clears its bit; a bit without a box is dropped as
    // well.
    m_nBitplaneMask = 0;
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        if (m_planes[i]->isChecked())
            m_nBitplaneMask |= quint16(1u << i);
    for (std::size_t i = 0; i < m_features.size(); ++i)
        m_settings.m_bCalculate[i] = m_features[i]->isChecked() ? 1 : 0;
    m_strName = m_name->text();
    m_strVariable = m_variable->text();
    // Comes last because it closes the dialog, and the members must hold the new values by then.
    QDialog::accept();
}

// ---- Objects

CSetupObjectMeasurementsPage::CSetupObjectMeasurementsPage(CImageInfo *, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupObjectMeasurementsPage"));
    setWindowTitle(QStringLiteral("Object measurement"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(checkBoxes(QStringLiteral("Bitplanes"), "plane", m_planes, planeLabel));
    layout->addWidget(checkBoxes(QStringLiteral("Features"), "feature", m_features, ObjectFeatureName));
    auto *form = new QFormLayout;
    m_name = lineEdit("Name");
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    layout->addLayout(form);
    addOkCancel(this, layout);
}

void CSetupObjectMeasurementsPage::showEvent(QShowEvent *event)
{
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        m_planes[i]->setChecked(m_nBitplaneMask & (1u << i));
    for (std::size_t i = 0; i < m_features.size(); ++i)
        m_features[i]->setChecked(m_settings.m_bCalculate[i] != 0);
    m_name->setText(m_strName);
    QDialog::showEvent(event);
}

void CSetupObjectMeasurementsPage::accept()
{
    m_nBitplaneMask = 0;
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        if (m_planes[i]->isChecked())
            m_nBitplaneMask |= quint16(1u << i);
    for (std::size_t i = 0; i < m_features.size(); ++i)
        m_settings.m_bCalculate[i] = m_features[i]->isChecked() ? 1 : 0;
    m_strName = m_name->text();
    QDialog::accept();
}

// ---- Relative area

CSetupRelativeAreaMeasurePage::CSetupRelativeAreaMeasurePage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetupRelativeAreaMeasurePage"));
    setWindowTitle(QStringLiteral("Relative bitplane area"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(checkBoxes(QStringLiteral("Bitplanes"), "plane", m_planes, planeLabel));
    auto *form = new QFormLayout;
    m_reference = new QSpinBox;
    m_reference->setObjectName(QStringLiteral("Reference"));
    m_reference->setRange(0, 16);
    // The special text replaces the number at the minimum, so 0 reads "ROI area" and 1 to 16 are
    // shown as bitplane numbers.
    m_reference->setSpecialValueText(QStringLiteral("ROI area"));
    form->addRow(QStringLiteral("Relative to bitplane:"), m_reference);
    m_name = lineEdit("Name");
    form->addRow(QStringLiteral("Measurement name:"), m_name);
    layout->addLayout(form);
    addOkCancel(this, layout);
}

void CSetupRelativeAreaMeasurePage::showEvent(QShowEvent *event)
{
    // This page holds one flag per bitplane in place of a bit mask.
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        m_planes[i]->setChecked(m_selected[i] != 0);
    // The box counts bitplanes from 1; 0 stands for the region of interest.
    m_reference->setValue(m_nReference >= 0 && m_nReference < 16 ? m_nReference + 1 : 0);
    m_name->setText(m_strName);
    QDialog::showEvent(event);
}

void CSetupRelativeAreaMeasurePage::accept()
{
    for (std::size_t i = 0; i < m_planes.size(); ++i)
        m_selected[i] = m_planes[i]->isChecked() ? 1 : 0;
    // Undoes the shift made in showEvent: 1 becomes index 0, 16 becomes 15 and "ROI area" becomes
    // -1. A stored value outside 0 to 15 thus turns into -1 after OK if the box is left alone.
    m_nReference = m_reference->value() - 1;
    m_strName = m_name->text();
    QDialog::accept();
}

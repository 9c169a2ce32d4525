/*
 * Shows the bar-code reader settings in three fields and writes them back to the page's own copy.
 * The constructor fills the fields from that copy, and only OnOK() changes it, so GetSettings()
 * returns the values passed in until then.
 */
#include "app/systemsettings/BarCodeScannerPropertiesPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CBarCodeScannerPropertiesPage::CBarCodeScannerPropertiesPage(const CBarCodeSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_use(new QCheckBox(QStringLiteral("Barcode reader connected"), this))
    , m_fieldName(new QLineEdit(this))
    , m_termination(new QComboBox(this))
{
    setObjectName(QStringLiteral("CBarCodeScannerPropertiesPage"));
    setWindowTitle(QStringLiteral("Barcode reader"));

    m_use->setObjectName(QStringLiteral("UseBarCodeScanner"));
    m_fieldName->setObjectName(QStringLiteral("FieldName"));
    m_termination->setObjectName(QStringLiteral("TerminationString"));
    // Any other text is allowed: its first character ends a scan.
    m_termination->setEditable(true);
    // Text typed by the operator is used as the current value but is not added to the list, which
    // keeps its two fixed entries.
    m_termination->setInsertPolicy(QComboBox::NoInsert);
    m_termination->addItems({QStringLiteral("<CR>"), QStringLiteral("<LF>")});

    auto *fieldLabel = new QLabel(QStringLiteral("Copy scanned string to database field (Name):"), this);
    fieldLabel->setBuddy(m_fieldName);
    auto *terminationLabel = new QLabel(QStringLiteral("&Termination character:"), this);
    // The buddy gives the label's Alt+T shortcut a target, the combo box.
    terminationLabel->setBuddy(m_termination);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_use);
    layout->addWidget(fieldLabel);
    layout->addWidget(m_fieldName);
    layout->addWidget(terminationLabel);
    layout->addWidget(m_termination);
    layout->addStretch(1);

    m_use->setChecked(m_settings.m_bUseBarCodeScanner != 0);
    m_fieldName->setText(m_settings.m_strFieldName);
    // Because the box is editable, a stored text that is not in the list is still shown, and
    // OnOK() reads it back unchanged.
    m_termination->setCurrentText(m_settings.m_strTerminationString);
}

void CBarCodeScannerPropertiesPage::OnOK()
{
    // The setting is an integer flag: any nonzero value is shown as checked, but 1 is what gets
    // stored.
    m_settings.m_bUseBarCodeScanner = m_use->isChecked() ? 1 : 0;
    m_settings.m_strFieldName = m_fieldName->text();
    m_settings.m_strTerminationString = m_termination->currentText();
}

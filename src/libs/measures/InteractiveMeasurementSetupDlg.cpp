/*
 * Translates between a configuration and a set of controls. The constructor builds the form,
 * connects it and loads the default configuration; after that, SetConfiguration fills the controls
 * and GetConfiguration reads them back. The configuration last set is kept beside the controls and
 * supplies the value wherever a combo box has nothing selected. Changes to the template type or to
 * either check box rerun updateEnabling, which greys out the settings that depend on them.
 */
#include "libs/measures/InteractiveMeasurementSetupDlg.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Each entry carries its configuration value as item data, so selecting and reading go by value
// and not by position. The parent owns the combo box.
QComboBox *makeCombo(QWidget *parent, const QString &name, std::initializer_list<std::pair<QString, int>> entries)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto &[text, value] : entries)
        combo->addItem(text, value);
    return combo;
}

// Selects the entry of a value; a value without an entry leaves nothing selected.
void selectValue(QComboBox *combo, int value)
{
    combo->setCurrentIndex(combo->findData(value));
}

// With no entry selected, as after selectValue met an unlisted value, the fallback is returned, so
// such a value survives a round trip through the dialog.
int selectedValue(const QComboBox *combo, int fallback)
{
    return combo->currentIndex() >= 0 ? combo->currentData().toInt() : fallback;
}

} // namespace

CInteractiveMeasurementSetupDlg::CInteractiveMeasurementSetupDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CInteractiveMeasurementSetupDlg"));
    setWindowTitle(QStringLiteral("Interactive measurement mode"));

    // The empty worksheet has to stay the first entry, because updateEnabling recognises it by
    // index 0.
    m_templateType = makeCombo(this, QStringLiteral("templateType"),
                               {{QStringLiteral("Empty worksheet"), 0}, {QStringLiteral("Template workbook"), 1}});
    m_templateName = new QLineEdit(this);
    m_templateName->setObjectName(QStringLiteral("templateName"));
    auto *browseButton = new QPushButton(QStringLiteral("&Browse..."), this);
    browseButton->setObjectName(QStringLiteral("browse"));
    m_tileWindows = new QCheckBox(QStringLiteral("&Tile the windows"), this);
    m_tileWindows->setObjectName(QStringLiteral("tileWindows"));
    m_tileDirection = makeCombo(this, QStringLiteral("tileDirection"),
                                {{QStringLiteral("Side by side"), 0}, {QStringLiteral("Above each other"), 1}});
    m_windowSize = new QSpinBox(this);
    m_windowSize->setObjectName(QStringLiteral("windowSize"));
    // setValue clamps to this range, so the size read back lies between 10 and 100.
    m_windowSize->setRange(10, 100);
    m_windowSize->setSuffix(QStringLiteral(" %"));
    m_autoMove = new QCheckBox(QStringLiteral("&Move to the next cell after each result"), this);
    m_autoMove->setObjectName(QStringLiteral("autoMove"));
    m_moveDirection = makeCombo(this, QStringLiteral("moveDirection"),
                                {{QStringLiteral("Right"), 0}, {QStringLiteral("Down"), 1}});

    // Made without a parent; adding it to the form below hands over its ownership.
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(m_templateName, 1);
    templateRow->addWidget(browseButton);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Start from:"), m_templateType);
    form->addRow(QStringLiteral("Template:"), templateRow);
    form->addRow(m_tileWindows);
    form->addRow(QStringLiteral("Tiling:"), m_tileDirection);
    form->addRow(QStringLiteral("Program window size:"), m_windowSize);
    form->addRow(m_autoMove);
    form->addRow(QStringLiteral("Move direction:"), m_moveDirection);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &CInteractiveMeasurementSetupDlg::browse);
    connect(m_templateType, &QComboBox::currentIndexChanged, this, &CInteractiveMeasurementSetupDlg::updateEnabling);
    connect(m_tileWindows, &QCheckBox::toggled, this, &CInteractiveMeasurementSetupDlg::updateEnabling);
    connect(m_autoMove, &QCheckBox::toggled, this, &CInteractiveMeasurementSetupDlg::updateEnabling);
    // Comes last because it writes to all the setting controls and, through updateEnabling, looks
    // up the browse button.
    SetConfiguration(m_config);
}

void CInteractiveMeasurementSetupDlg::SetConfiguration(const CInteractiveMeasurementConfiguration &config)
{
    // Stored first, so that GetConfiguration has the new fallback values for combo boxes that
    // cannot show theirs.
    m_config = config;
    selectValue(m_templateType, config.m_nTemplateType);
    m_templateName->setText(config.m_strTemplateName);
    // Nonzero counts as checked, and a checked box reads back as exactly 1.
    m_tileWindows->setChecked(config.m_bTileWindows != 0);
    selectValue(m_tileDirection, config.m_nTileDirection);
    m_windowSize->setValue(config.m_nWindowSize);
    m_autoMove->setChecked(config.m_bAutoMove != 0);
    selectValue(m_moveDirection, config.m_nMoveDirection);
    // Called explicitly because the controls signal only real changes; a configuration equal to
    // what is shown would otherwise trigger no update.
    updateEnabling();
}

CInteractiveMeasurementConfiguration CInteractiveMeasurementSetupDlg::GetConfiguration() const
{
    // Disabled controls are read as well: a tiling direction or template name is kept while its
    // option is off, and returns when the option is switched on again.
    CInteractiveMeasurementConfiguration config = m_config;
    config.m_nTemplateType = selectedValue(m_templateType, m_config.m_nTemplateType);
    config.m_strTemplateName = m_templateName->text();
    config.m_bTileWindows = m_tileWindows->isChecked() ? 1 : 0;
    config.m_nTileDirection = selectedValue(m_tileDirection, m_config.m_nTileDirection);
    config.m_nWindowSize = m_windowSize->value();
    config.m_bAutoMove = m_autoMove->isChecked() ? 1 : 0;
    config.m_nMoveDirection = selectedValue(m_moveDirection, m_config.m_nMoveDirection);
    return config;
}

void CInteractiveMeasurementSetupDlg::browse()
{
    // Starts in the folder of the present name, with a relative name resolved against the working
    // directory. An empty result means nothing was chosen and leaves the name alone.
    const QString path = platform::Prompts::current().openFile(
        QStringLiteral("Template workbook"), QFileInfo(m_templateName->text()).absolutePath(),
        QStringLiteral("Excel workbook (*.xlsx);;CSV (*.csv)"));
    if (!path.isEmpty())
        m_templateName->setText(path);
}

void CInteractiveMeasurementSetupDlg::updateEnabling()
{
    // An index of -1, from a type with no entry, also counts as using a template, so the name
    // stays editable.
    const bool fromTemplate = m_templateType->currentIndex() != 0;
    m_templateName->setEnabled(fromTemplate);
    // The button has no member and is found by its object name; the string must match the one set
    // in the constructor, or the lookup yields null.
    findChild<QPushButton *>(QStringLiteral("browse"))->setEnabled(fromTemplate);
    m_tileDirection->setEnabled(m_tileWindows->isChecked());
    m_windowSize->setEnabled(m_tileWindows->isChecked());
    m_moveDirection->setEnabled(m_autoMove->isChecked());
}

/*
 * Shows the montage settings in a modal dialog with two tabs and hands them back only when every
 * field holds a valid value. The sheet copies the caller's settings into its pages' members, and
 * each page then writes its members to its controls. On OK the pages check their fields and store
 * them back into those members, the general page first, and the settings are rebuilt from the
 * members once the dialog has been accepted. Numbers are written and read with the same default
 * locale, so the shown text can be read back.
 */
#include "acquisition/MontageSettingsPages.h"

#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Reads a whole number within [low, high]; otherwise tells the operator, as a dialog's field
// validation does, and focuses the field.
bool readInt(QLineEdit *edit, int low, int high, int &value)
{
    bool ok = false;
    const int read = QLocale().toInt(edit->text().trimmed(), &ok);
    // Both limits are allowed values, and an empty field fails because toInt then reports no
    // number. The caller's value stays untouched on failure.
    if (!ok || read < low || read > high) {
        platform::Prompts::current().messageBox(
            QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high),
            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = read;
    return true;
}

// The counterpart of readInt for fractions: it reports a bad entry in the same way and changes
// value only on success.
bool readDouble(QLineEdit *edit, double low, double high, double &value)
{
    bool ok = false;
    const double read = QLocale().toDouble(edit->text().trimmed(), &ok);
    // QLocale can read "nan" as a number, and NaN compares false with both limits, so without the
    // isfinite test it would pass as in range.
    if (!ok || !std::isfinite(read) || read < low || read > high) {
        platform::Prompts::current().messageBox(QStringLiteral("Please enter a number between %1 and %2.")
                                                    .arg(QLocale().toString(low))
                                                    .arg(QLocale().toString(high)),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = read;
    return true;
}

// Makes a narrow field that accepts any text while typing; limits are applied only when a page
// reads its fields on OK.
QLineEdit *numberEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaximumWidth(90);
    return edit;
}

// The button gets no parent here, and the group does not own it; adding it to a group box's layout
// does that. The id is the number stored as the mode, so changing an id changes the meaning of
// saved settings.
QRadioButton *radio(QButtonGroup *group, int id, const QString &text, const QString &name)
{
    auto *button = new QRadioButton(text);
    button->setObjectName(name);
    group->addButton(button, id);
    return button;
}

} // namespace

// Builds the controls only. The number fields stay empty and no radio button is checked until
// ExchangeToControls runs.
CMontageSettingsPropertyPage::CMontageSettingsPropertyPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("General"));
    auto *layout = new QVBoxLayout(this);

    auto *addRow = new QHBoxLayout;
    addRow->addWidget(new QLabel(QStringLiteral("Rescale added images:")));
    m_rescaleOnAddEdit = numberEdit(QStringLiteral("RescaleOnAdd"), this);
    addRow->addWidget(m_rescaleOnAddEdit);
    addRow->addWidget(new QLabel(QStringLiteral("% of the original image size.")));
    addRow->addStretch();
    layout->addLayout(addRow);

    auto *montage = new QGroupBox(this);
    auto *grid = new QGridLayout(montage);
    m_rescaleModeGroup = new QButtonGroup(this);
    m_percentEdit = numberEdit(QStringLiteral("RescalePercent"), montage);
    m_maxPixelsEdit = numberEdit(QStringLiteral("RescaleMaxPixels"), montage);
    grid->addWidget(radio(m_rescaleModeGroup, 0, QStringLiteral("Rescale in percent:"), QStringLiteral("RescaleInPercent")), 0, 0);
    grid->addWidget(m_percentEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(% of orignal size, but max 16000 pix)")), 0, 2);
    grid->addWidget(radio(m_rescaleModeGroup, 1, QStringLiteral("Rescale to size:"), QStringLiteral("RescaleToSize")), 1, 0);
    grid->addWidget(m_maxPixelsEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("(max pixel size in any direction)")), 1, 2);
    layout->addWidget(montage);

    auto *stitching = new QGroupBox(this);
    auto *column = new QVBoxLayout(stitching);
    m_stitchingGroup = new QButtonGroup(this);
    column->addWidget(radio(m_stitchingGroup, 0, QStringLiteral("Only XY-Translation\n(Recommended when using microscope with X/Y stage)"), QStringLiteral("TranslationOnly")));
    column->addWidget(radio(m_stitchingGroup, 1, QStringLiteral("XY, Warping and rotation Translation \n(recommended when used with Stereo microscope) "), QStringLiteral("WarpingAndRotation")));
    layout->addWidget(stitching);

    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(QStringLiteral("Time between lapses:")));
    m_intervalEdit = numberEdit(QStringLiteral("CaptureInterval"), this);
    intervalRow->addWidget(m_intervalEdit);
    intervalRow->addWidget(new QLabel(QStringLiteral("ms")));
    intervalRow->addStretch();
    layout->addLayout(intervalRow);
    layout->addStretch();
}

void CMontageSettingsPropertyPage::ExchangeToControls()
{
    // Six significant digits hide binary rounding: a factor of 0.29 times 100 gives
    // 28.999999999999996 but shows as 29. The shown text is what OK reads back, so finer digits
    // are dropped.
    m_rescaleOnAddEdit->setText(QLocale().toString(m_rescaleOnAddPercent, 'g', 6));
    // A mode without a button of that id leaves the group unchecked instead of dereferencing null.
    if (QAbstractButton *button = m_rescaleModeGroup->button(m_rescaleMode))
        button->setChecked(true);
    m_percentEdit->setText(QLocale().toString(m_rescalePercent));
    // The locale may group digits, 16000 appearing as 16,000 in English; readInt accepts this
    // because it parses with the same locale.
    m_maxPixelsEdit->setText(QLocale().toString(m_rescaleMaxPixels));
    if (QAbstractButton *button = m_stitchingGroup->button(m_stitchingMode))
        button->setChecked(true);
    m_intervalEdit->setText(QLocale().toString(m_captureInterval));
}

// Reads everything into locals first, so a failure leaves the page's members as they were.
bool CMontageSettingsPropertyPage::ExchangeFromControls()
{
    double factor = 0;
    int percent = 0, maxPixels = 0, interval = 0;
    // Reading stops at the first bad field, so the operator gets one message at a time. The
    // percentage and the pixel size are both checked, whichever of the two modes is chosen.
    if (!readDouble(m_rescaleOnAddEdit, 5, 100, factor) || !readInt(m_percentEdit, 5, 100, percent)
        || !readInt(m_maxPixelsEdit, 500, 16000, maxPixels) || !readInt(m_intervalEdit, 50, 10000, interval))
        return false;
    m_rescaleOnAddPercent = factor;
    // checkedId is -1 when no button is checked; that becomes mode 0.
    m_rescaleMode = std::max(0, m_rescaleModeGroup->checkedId());
    m_rescalePercent = percent;
    m_rescaleMaxPixels = maxPixels;
    m_stitchingMode = std::max(0, m_stitchingGroup->checkedId());
    m_captureInterval = interval;
    return true;
}

CAdvancedMontageSettingsPropertyPage::CAdvancedMontageSettingsPropertyPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Advanced"));
    auto *layout = new QFormLayout(this);
    m_keyPointsEdit = numberEdit(QStringLiteral("MaxKeyPoints"), this);
    layout->addRow(QStringLiteral("Max no of Keypoints:"), m_keyPointsEdit);
    m_showKeyPointsBox = new QCheckBox(QStringLiteral("Show Keypoints"), this);
    m_showKeyPointsBox->setObjectName(QStringLiteral("ShowKeyPoints"));
    layout->addRow(m_showKeyPointsBox);
}

void CAdvancedMontageSettingsPropertyPage::ExchangeToControls()
{
    m_keyPointsEdit->setText(QLocale().toString(m_maxKeyPoints));
    m_showKeyPointsBox->setChecked(m_showKeyPoints != 0);
}

bool CAdvancedMontageSettingsPropertyPage::ExchangeFromControls()
{
    int keyPoints = 0;
    if (!readInt(m_keyPointsEdit, 100, 10000, keyPoints))
        return false;
    m_maxKeyPoints = keyPoints;
    // Any non-zero flag shows as checked, but it is stored back as exactly 1.
    m_showKeyPoints = m_showKeyPointsBox->isChecked() ? 1 : 0;
    return true;
}

CMontageSettingsSheet::CMontageSettingsSheet(const CMontageWnd::Settings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MontageSettings"));
    setWindowTitle(platform::loadString(IDS_MONTAGE_SETTINGS));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The pages start without a parent; addTab places them under the tab widget, which then
    // deletes them with the sheet.
    m_general = new CMontageSettingsPropertyPage;
    m_advanced = new CAdvancedMontageSettingsPropertyPage;
    m_tabs->addTab(m_general, QStringLiteral("General"));
    m_tabs->addTab(m_advanced, QStringLiteral("Advanced"));
    layout->addWidget(m_tabs);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches the sheet's own accept and its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The settings hold a fraction and the page a percentage: 0.5 becomes 50. GetSettings divides
    // by 100 again.
    m_general->m_rescaleOnAddPercent = settings.rescaleOnAddFactor * 100;
    m_general->m_rescaleMode = settings.rescaleMode;
    m_general->m_rescalePercent = settings.rescalePercent;
    m_general->m_rescaleMaxPixels = settings.rescaleMaxPixels;
    m_general->m_stitchingMode = settings.stitchingMode;
    m_general->m_captureInterval = settings.captureInterval;
    m_advanced->m_maxKeyPoints = settings.maxKeyPoints;
    m_advanced->m_showKeyPoints = settings.showKeyPoints;
    // Must follow the assignments above, since it copies the members as they are now.
    m_general->ExchangeToControls();
    m_advanced->ExchangeToControls();
}

// Reads the pages' members, not their controls, so edits show up only after accept has stored
// them. It starts from a fresh Settings: a field added there must be copied here and in the
// constructor, or OK would reset it to its default.
CMontageWnd::Settings CMontageSettingsSheet::GetSettings() const
{
    CMontageWnd::Settings s;
    s.rescaleOnAddFactor = m_general->m_rescaleOnAddPercent / 100;
    s.rescaleMode = m_general->m_rescaleMode;
    s.rescalePercent = m_general->m_rescalePercent;
    s.rescaleMaxPixels = m_general->m_rescaleMaxPixels;
    s.stitchingMode = m_general->m_stitchingMode;
    s.captureInterval = m_general->m_captureInterval;
    s.maxKeyPoints = m_advanced->m_maxKeyPoints;
    s.showKeyPoints = m_advanced->m_showKeyPoints;
    return s;
}

void CMontageSettingsSheet::accept()
{
    // A page with a value out of range stays open on that page.
    if (!m_general->ExchangeFromControls()) {
        m_tabs->setCurrentWidget(m_general);
        return;
    }
    // By now the general page has stored its new values. If this page fails and the operator then
    // cancels, they are discarded with the sheet.
    if (!m_advanced->ExchangeFromControls()) {
        m_tabs->setCurrentWidget(m_advanced);
        return;
    }
    QDialog::accept();
}

// Returns true only after OK; on cancel the caller's settings are unchanged.
bool RunMontageSettingsSheet(CMontageWnd::Settings &settings, QWidget *parent)
{
    CMontageSettingsSheet sheet(settings, parent);
    if (platform::Prompts::current().runDialog(sheet) != QDialog::Accepted)
        return false;
    settings = sheet.GetSettings();
    return true;
}

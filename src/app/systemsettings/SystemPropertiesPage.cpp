/*
 * Edits the general system settings: password, JPEG quality, key and mouse actions, and logging.
 * The page works on its own copy, and most controls write to it as soon as the operator changes
 * them, through connections made after the stored values are shown. The password is the exception:
 * it is taken in OnOK(), which compares it with the value kept at construction to choose a
 * message. Showing the page therefore changes no setting by itself.
 */
#include "app/systemsettings/SystemPropertiesPage.h"

#include "platform/Prompts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What the password field shows while the stored password is kept; never compared with anything.
const QString kPasswordStandIn = QStringLiteral("********");

// Each text is paired with the value that is stored, so entries can be reordered or reworded
// without changing what saved settings mean.
QList<QPair<QString, int>> keyActions()
{
    return {
        {QStringLiteral("Toggle between live and frozen image"), CSystemSettings::ActionToggleLive},
        {QStringLiteral("Freeze image and save to case"), CSystemSettings::ActionSaveToCase},
        {QStringLiteral("Freeze image, save to case and unfreeze"), CSystemSettings::ActionSaveToCaseAndUnfreeze},
        {QStringLiteral("Run script"), CSystemSettings::ActionRunRoutine},
    };
}

// A shorter list with its own set of values; these are not interchangeable with the key actions.
QList<QPair<QString, int>> rightButtonActions()
{
    return {
        {QStringLiteral("Toggle between live and frozen image"), CSystemSettings::RightButtonToggleLive},
        {QStringLiteral("Show right mouse button menu"), CSystemSettings::RightButtonMenu},
    };
}

} // namespace

CSystemPropertiesPage::CSystemPropertiesPage(const CSystemSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_strOldPassword(settings.GetStoredPassword())
    , m_password(new QLineEdit(this))
    , m_quality(new QSlider(Qt::Horizontal, this))
    , m_qualityValue(new QLabel(this))
    , m_qualityWord(new QLabel(this))
{
    setObjectName(QStringLiteral("CSystemPropertiesPage"));
    setWindowTitle(QStringLiteral("General settings"));

    // Password protection
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    if (m_settings.HasPassword())
        m_password->setText(kPasswordStandIn);
    auto *passwordBox = new QGroupBox(QStringLiteral("Password protection"), this);
    auto *passwordLayout = new QFormLayout(passwordBox);
    passwordLayout->addRow(QStringLiteral("&Password:"), m_password);

    // JPEG compression
    m_quality->setObjectName(QStringLiteral("JpegQuality"));
    m_qualityValue->setObjectName(QStringLiteral("QualityValue"));
    m_qualityWord->setObjectName(QStringLiteral("QualityWord"));
    m_quality->setRange(1, 100);
    m_quality->setTickInterval(10);
    m_quality->setTickPosition(QSlider::TicksBelow);
    // Brings a stored value into the slider's range for display: 0 is shown as 1 and 250 as 100.
    // The setting itself keeps its value until the slider moves, because the signal is connected
    // further down.
    m_quality->setValue(std::clamp(m_settings.m_nJpegQuality, 1, 100));
    auto *jpegBox = new QGroupBox(QStringLiteral("JPEG compression settings"), this);
    auto *jpegLayout = new QHBoxLayout(jpegBox);
    // The label's mnemonic moves to the slider; without a buddy the "&" would be shown.
    auto *qualityLabel = new QLabel(QStringLiteral("&Quality ="), jpegBox);
    qualityLabel->setObjectName(QStringLiteral("QualityLabel"));
    qualityLabel->setBuddy(m_quality);
    jpegLayout->addWidget(qualityLabel);
    jpegLayout->addWidget(m_qualityValue);
    jpegLayout->addWidget(new QLabel(QStringLiteral("Low"), jpegBox));
    jpegLayout->addWidget(m_quality, 1);
    jpegLayout->addWidget(new QLabel(QStringLiteral("High"), jpegBox));
    jpegLayout->addWidget(m_qualityWord);
    // Both labels are filled by hand because valueChanged is not connected yet; later changes come
    // through OnQualityChanged().
    m_qualityValue->setText(QString::number(m_quality->value()));
    m_qualityWord->setText(QualityWord(m_quality->value()));
    connect(m_quality, &QSlider::valueChanged, this, &CSystemPropertiesPage::OnQualityChanged);

    // Actions
    auto *spaceBar = new QComboBox(this);
    spaceBar->setObjectName(QStringLiteral("SpaceBarAction"));
    auto *hotKey = new QComboBox(this);
    hotKey->setObjectName(QStringLiteral("HotKeyAction"));
    auto *rightButton = new QComboBox(this);
    rightButton->setObjectName(QStringLiteral("RightMouseButtonAction"));
    // Each box gets the address of the member it edits. The addresses stay valid because
    // m_settings lives inside the page, and the page is also the context of the connections.
    FillActions(spaceBar, keyActions(), m_settings.m_nSpaceBarAction, &m_settings.m_nSpaceBarAction);
    FillActions(hotKey, keyActions(), m_settings.m_nHotKeyAction, &m_settings.m_nHotKeyAction);
    FillActions(rightButton, rightButtonActions(), m_settings.m_nRightMouseButtonAction,
                &m_settings.m_nRightMouseButtonAction);
    auto *actions = new QFormLayout;
    actions->addRow(QStringLiteral("Space bar:"), spaceBar);
    actions->addRow(QStringLiteral("F11 button:"), hotKey);
    actions->addRow(QStringLiteral("Right mouse button:"), rightButton);

    // Logging
    const QStringList modeTexts = {
        QStringLiteral("Minimal logging (log errors to the system event log)"),
        QStringLiteral("Extended logging (log all events to system event log)"),
        QStringLiteral("Extended logging to file (log all events to system event log and to file)"),
    };
    auto *modes = new QButtonGroup(this);
    auto *logLayout = new QVBoxLayout;
    // The position in the list is the stored mode, 0 to 2, and also the button's id, so the texts
    // must keep their order.
    for (int mode = 0; mode < modeTexts.size(); ++mode) {
        auto *button = new QRadioButton(modeTexts[mode], this);
        button->setObjectName(QStringLiteral("LogMode%1").arg(mode));
        // A stored mode outside 0 to 2 leaves every button unchecked, and the value is kept until
        // one is chosen.
        button->setChecked(m_settings.m_nLogMode == mode);
        modes->addButton(button, mode);
        logLayout->addWidget(button);
    }
    // A change of mode emits this twice, once for the button going off and once for the one coming
    // on; only the second carries the new mode.
    connect(modes, &QButtonGroup::idToggled, this, [this](int mode, bool checked) {
        if (checked)
            m_settings.m_nLogMode = mode;
    });
    auto *logFile = new QLineEdit(m_settings.m_strLogFile, this);
    logFile->setObjectName(QStringLiteral("LogFile"));
    // Shown for information only: the field cannot be edited and its text is not read back.
    logFile->setEnabled(false);
    auto *logFileRow = new QFormLayout;
    logFileRow->addRow(QStringLiteral("Log folder:"), logFile);
    logLayout->addLayout(logFileRow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(passwordBox);
    layout->addWidget(jpegBox);
    layout->addLayout(actions);
    layout->addLayout(logLayout);
    layout->addStretch(1);
}

// Fills the box, selects the entry for the stored value and links later choices to the setting.
// The setting must outlive the connection, since the lambda writes through the pointer.
void CSystemPropertiesPage::FillActions(QComboBox *box, const QList<QPair<QString, int>> &entries, int value,
                                        int *setting)
{
    box->clear();
    // The first entry is shown when no value matches.
    int selected = 0;
    for (const auto &[text, entryValue] : entries) {
        // The count before an item is added is the index that item will get: if the second entry
        // matches, count() is 1 and index 1 is selected.
        if (entryValue == value)
            selected = box->count();
        box->addItem(text, entryValue);
    }
    box->setCurrentIndex(selected);
    // Connected after the selection is made: a stored value the list does not offer stays stored
    // until the operator chooses another entry.
    connect(box, &QComboBox::currentIndexChanged, this, [box, setting](int index) {
        // The index is -1 when the box has no current entry, and there is then no value to store.
        if (index >= 0)
            *setting = box->itemData(index).toInt();
    });
}

void CSystemPropertiesPage::OnQualityChanged(int position)
{
    // The slider already keeps to 1 to 100; the clamp holds the same range for any other caller.
    // The labels are then set from the stored value, so they agree with it.
    m_settings.m_nJpegQuality = std::clamp(position, 1, 100);
    m_qualityValue->setText(QString::number(m_settings.m_nJpegQuality));
    m_qualityWord->setText(QualityWord(m_settings.m_nJpegQuality));
}

// Each limit belongs to the next word up: 19 is \"Very low\" and 20 is \"Low\", while 99 is still
// \"Very high\" and only 100 and above give \"Lossless\".
QString CSystemPropertiesPage::QualityWord(int quality)
{
    if (quality < 20)
        return QStringLiteral("Very low");
    if (quality < 40)
        return QStringLiteral("Low");
    if (quality < 60)
        return QStringLiteral("Medium");
    if (quality < 80)
        return QStringLiteral("High");
    if (quality < 100)
        return QStringLiteral("Very high");
    return QStringLiteral("Lossless");
}

void CSystemPropertiesPage::OnOK()
{
    if (m_password->isModified())
        m_settings.SetPassword(m_password->text());
    // Compares the stored forms, so the operator sees a message only when the stored password
    // really differs from the one the page opened with.
    if (m_settings.GetStoredPassword() == m_strOldPassword)
        return;
    platform::Prompts::current().messageBox(m_settings.HasPassword() ? QStringLiteral("Password was changed")
                                                                      : QStringLiteral("Password removed!"),
                                            platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Information);
}

/*
 * Shows the reporting unit, the decimals and the serial export choices, and turns them back into
 * the page's two settings copies. The constructor builds the widgets, fills them from the stored
 * values and connects the signals last, so filling does not mark the page modified. A picked unit
 * or export mode goes into the copies at once, while the decimals and the serial port choices wait
 * for OnOK. The export mode also decides whether the serial port controls are enabled.
 */
#include "measure/MeasurementResultSettingsPage.h"

#include "libs/measures/BrevmoorDLL.h"

#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Bounds both the ports offered, COM1 to COM6, and the stored port numbers that are accepted.
constexpr int kPortCount = 6;
constexpr int kDefaultSpeed = 9600;
constexpr int kDefaultDataBits = 8;
constexpr int kMaxDecimals = BrevmoorDLL_MaxDecimals;

// Selects the entry whose value is `value`, else the entry whose value is `fallback`.
void selectValue(QComboBox *box, int value, int fallback)
{
    // findData answers -1 for a value that is not in the list. A stored speed of 14400, for
    // example, is not offered, so the entry for 9600 is selected instead.
    int index = box->findData(value);
    if (index < 0)
        index = box->findData(fallback);
    box->setCurrentIndex(index);
}

// The value of the selected entry, or `current` when nothing is selected.
int selectedValue(const QComboBox *box, int current)
{
    // Without a selection currentData() is invalid and would convert to 0, so the caller's value
    // is returned instead.
    return box->currentIndex() >= 0 ? box->currentData().toInt() : current;
}

} // namespace

CMeasurementResultSettingsPage::CMeasurementResultSettingsPage(const CReportedUnitsSettings &units,
                                                               const CExportToComSettings &export_, QWidget *parent)
    : CMeasurementSettingsPage(parent)
    , m_units(units)
    , m_export(export_)
    , m_unit(makeCombo("PresentationUnit"))
    , m_decimals(new QSpinBox(this))
    , m_exportMode(new QButtonGroup(this))
    , m_rs232Group(new QGroupBox(QStringLiteral("RS232 settings"), this))
    , m_port(makeCombo("ComPort"))
    , m_speed(makeCombo("BitsPerSecond"))
    , m_dataBits(makeCombo("DataBits"))
    , m_parity(makeCombo("Parity"))
    , m_stopBits(makeCombo("StopBits"))
    , m_flowControl(makeCombo("FlowControl"))
{
    setObjectName(QStringLiteral("CMeasurementResultSettingsPage"));
    setWindowTitle(QStringLiteral("Results"));

    // The library formats with at most this many decimals.
    m_decimals->setObjectName(QStringLiteral("NumberOfDecimals"));
    m_decimals->setRange(0, kMaxDecimals);
    auto *unitLayout = new QFormLayout;
    unitLayout->addRow(QStringLiteral("Presentation unit:"), m_unit);
    unitLayout->addRow(QStringLiteral("Number of decimals:"), m_decimals);

    auto *outputGroup = new QGroupBox(QStringLiteral("Output to RS232-port"), this);
    outputGroup->setObjectName(QStringLiteral("OutputGroup"));
    auto *outputLayout = new QVBoxLayout(outputGroup);
    const std::pair<const char *, QString> modes[] = {
        {"ExportDisable", QStringLiteral("Disable")},
        {"ExportWhenFinished", QStringLiteral("Send measurement value to RS232 port when finished measurement")},
        {"ExportOnClickOutside", QStringLiteral("Send measurement value to RS232 port when clicking outside image")},
    };
    // The position in the table becomes the button id, and that id is what m_nExportToCOM stores.
    // Reordering the rows would change the meaning of saved settings.
    for (int mode = 0; mode < 3; ++mode) {
        auto *button = new QRadioButton(modes[mode].second, outputGroup);
        button->setObjectName(QString::fromUtf8(modes[mode].first));
        m_exportMode->addButton(button, mode);
        outputLayout->addWidget(button);
    }

    m_rs232Group->setObjectName(QStringLiteral("RS232Group"));
    auto *rs232Layout = new QGridLayout(m_rs232Group);
    // The group box, the labels and the lists are collected in one place so that
    // EnableRS232Controls can switch them together.
    m_rs232Controls.append(m_rs232Group);
    const std::pair<QString, QComboBox *> rows[] = {
        {QStringLiteral("COM port:"), m_port},         {QStringLiteral("Bits per second:"), m_speed},
        {QStringLiteral("Data bits:"), m_dataBits},    {QStringLiteral("Parity:"), m_parity},
        {QStringLiteral("Stop bits:"), m_stopBits},    {QStringLiteral("Flow control:"), m_flowControl},
    };
    int row = 0;
    for (const auto &[text, box] : rows) {
        auto *label = new QLabel(text, m_rs232Group);
        label->setBuddy(box);
        rs232Layout->addWidget(label, row, 0);
        rs232Layout->addWidget(box, row, 1);
        m_rs232Controls.append({label, box});
        ++row;
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(unitLayout);
    layout->addWidget(outputGroup);
    layout->addWidget(m_rs232Group);
    layout->addStretch(1);

    // The lists have to be filled before the signals are connected, and the stored export mode has
    // to be in place before the controls are enabled from it.
    FillComboBoxes();
    // A stored count outside the range is pulled to the nearest limit, so -1 shows as 0 decimals.
    m_decimals->setValue(std::clamp(m_units.m_nNoOfDecimals, 0, kMaxDecimals));
    // An unknown stored mode has no button; none is checked then, and OnOK keeps the stored
    // number.
    if (QAbstractButton *mode = m_exportMode->button(m_export.m_nExportToCOM))
        mode->setChecked(true);
    EnableRS232Controls();

    // This is the one place where the unit reaches the copy, as OnOK does not read m_unit. A
    // stored unit that the list does not know is therefore kept until the operator picks another.
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_units.m_nPreferredUnit = m_unit->itemData(index).toInt();
        SetModified();
    });
    // The mode must be stored first, because EnableRS232Controls looks at m_export and not at the
    // buttons.
    connect(m_exportMode, &QButtonGroup::idClicked, this, [this](int mode) {
        m_export.m_nExportToCOM = mode;
        EnableRS232Controls();
        SetModified();
    });
    // valueChanged also fires when code sets the value, unlike activated and idClicked, so this
    // connection has to come after the setValue above.
    connect(m_decimals, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    for (QComboBox *box : {m_port, m_speed, m_dataBits, m_parity, m_stopBits, m_flowControl})
        connect(box, &QComboBox::activated, this, [this] { SetModified(); });
}

// Runs from the constructor's initialiser list, when the QWidget base exists but later members do
// not. It may use the page as a parent, but must not touch members declared after the list being
// made.
QComboBox *CMeasurementResultSettingsPage::makeCombo(const char *name)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromUtf8(name));
    // The drop-down lists are as wide as their texts.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

void CMeasurementResultSettingsPage::FillComboBoxes()
{
    // The values rise by one from -1, so the list index is the unit plus one: inch is 4 and sits
    // at index 5. A new unit must keep this sequence, or the index calculation below selects the
    // wrong entry.
    const std::pair<int, int> units[] = {{IDS_UNIT_SAME_AS_CALIBRATION, -1},
                                         {IDS_UNIT_MICRONS, 0},
                                         {IDS_UNIT_MILLIMETRES, 1},
                                         {IDS_UNIT_METRES, 2},
                                         {IDS_UNIT_THOU, 3},
                                         {IDS_UNIT_INCH, 4},
                                         {IDS_UNIT_CENTIMETRES, 5}};
    for (const auto &[stringId, unit] : units)
        m_unit->addItem(platform::loadString(stringId), unit);
    // An unknown unit leaves the list without a selection.
    const int unitIndex = m_units.m_nPreferredUnit + 1;
    m_unit->setCurrentIndex(unitIndex >= 0 && unitIndex < m_unit->count() ? unitIndex : -1);

    // A reference into the page's copy, so the port correction below changes what is later handed
    // back, even if the operator never touches the list.
    RS232_Setup &setup = m_export.m_RS232Setup;
    for (int port = 1; port <= kPortCount; ++port)
        m_port->addItem(QStringLiteral("COM%1").arg(port), port);
    // A port the list does not offer (older installations stored 0 or 9) is shown and kept as COM1.
    if (setup.m_nPort < 1 || setup.m_nPort > kPortCount)
        setup.m_nPort = 1;
    // The port is within 1 to 6 here, so the index is valid: COM4 is at index 3. OnOK adds the one
    // back.
    m_port->setCurrentIndex(setup.m_nPort - 1);

    for (int speed : {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400})
        m_speed->addItem(QString::number(speed), speed);
    selectValue(m_speed, setup.m_nBaudRate, kDefaultSpeed);

    // Only what the serial ports here can do: no 4 data bits and no 1.5 stop bits. A stored value
    // of either shows (and is stored on OK) as the default.
    for (int bits = 5; bits <= 8; ++bits)
        m_dataBits->addItem(QString::number(bits), bits);
    selectValue(m_dataBits, setup.m_nDataBits, kDefaultDataBits);

    const std::pair<int, int> parities[] = {{IDS_PARITY_NONE, RS232_Setup::NoParity},
                                            {IDS_PARITY_ODD, RS232_Setup::OddParity},
                                            {IDS_PARITY_EVEN, RS232_Setup::EvenParity},
                                            {IDS_PARITY_MARK, RS232_Setup::MarkParity},
                                            {IDS_PARITY_SPACE, RS232_Setup::SpaceParity}};
    for (const auto &[stringId, parity] : parities)
        m_parity->addItem(platform::loadString(stringId), parity);
    selectValue(m_parity, setup.m_nParity, RS232_Setup::NoParity);

    // The casts store the enum values as plain ints, the type that selectValue searches for and
    // selectedValue reads back.
    m_stopBits->addItem(QStringLiteral("1"), int(RS232_Setup::OneStopBit));
    m_stopBits->addItem(QStringLiteral("2"), int(RS232_Setup::TwoStopBits));
    selectValue(m_stopBits, setup.m_nStopBits, RS232_Setup::OneStopBit);

    m_flowControl->addItem(platform::loadString(IDS_SOFTWARE), int(RS232_Setup::SoftwareFlowControl));
    m_flowControl->addItem(platform::loadString(IDS_HARDWARE), int(RS232_Setup::HardwareFlowControl));
    selectValue(m_flowControl, setup.m_nFlowControl, RS232_Setup::SoftwareFlowControl);
}

void CMeasurementResultSettingsPage::EnableRS232Controls()
{
    const bool sending = m_export.m_nExportToCOM != CExportToComSettings::ExportOff;
    for (QWidget *control : std::as_const(m_rs232Controls))
        control->setEnabled(sending);
}

void CMeasurementResultSettingsPage::OnOK()
{
    // Settles text that is still being typed, such as an emptied field, so that value() gives a
    // number within the range. This can emit valueChanged and mark the page modified again.
    m_decimals->interpretText();
    m_units.m_nNoOfDecimals = m_decimals->value();
    if (m_exportMode->checkedId() >= 0)
        m_export.m_nExportToCOM = m_exportMode->checkedId();

    RS232_Setup &setup = m_export.m_RS232Setup;
    if (m_port->currentIndex() >= 0)
        setup.m_nPort = m_port->currentIndex() + 1;
    // Each list hands back the value of its selected entry. Where selectValue fell back to a
    // default, that default now replaces the stored value.
    setup.m_nBaudRate = selectedValue(m_speed, setup.m_nBaudRate);
    setup.m_nDataBits = selectedValue(m_dataBits, setup.m_nDataBits);
    setup.m_nParity = selectedValue(m_parity, setup.m_nParity);
    setup.m_nStopBits = selectedValue(m_stopBits, setup.m_nStopBits);
    setup.m_nFlowControl = selectedValue(m_flowControl, setup.m_nFlowControl);
}

/*
 * Lets the operator edit the colours, thicknesses and label switches of measurements on a private
 * copy of the settings. Every control writes into that copy as it is changed, through a pointer or
 * a lambda bound in the constructor, and marks the page modified. The copy in turn drives which
 * controls are enabled, what they show and how the colour swatches are painted. OnOK settles the
 * spin box values into the copy, and OnApply hands the copy to the handler given at construction,
 * which is the one way the edits leave through the code here.
 */
#include "measure/MeasurementColorAndStyleSettingsPage.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A COLORREF keeps red in its lowest byte, so 0x000080FF becomes red 255, green 128, blue 0.
// Passing the number straight to QColor would swap red and blue.
QColor toQColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Inverse of toQColor; an alpha value in the QColor is dropped because the packed form has no
// place for it.
COLORREF toColorRef(const QColor &color)
{
    return RGB(color.red(), color.green(), color.blue());
}

} // namespace

// The settings are copied, so the caller's object stays untouched while the page is edited.
// Buttons and lambdas below keep pointers into m_settings, which stay valid because the copy is a
// member that lives as long as the page.
CMeasurementColorAndStyleSettingsPage::CMeasurementColorAndStyleSettingsPage(
    const CMeasurementColorAndStyleSettings &settings, AppliedHandler applied, QWidget *parent)
    : CMeasurementSettingsPage(parent)
    , m_settings(settings)
    , m_applied(std::move(applied))
{
    setObjectName(QStringLiteral("CMeasurementColorAndStyleSettingsPage"));
    setWindowTitle(QStringLiteral("Color and style"));

    // The swatches and spin boxes are made first, as children of the page, because the layouts
    // below only place them.
    m_mainSwatch = makeSwatch("MainColorSwatch");
    m_fontSwatch = makeSwatch("FontColorSwatch");
    m_backgroundSwatch = makeSwatch("BackgroundColorSwatch");
    m_lineSwatch = makeSwatch("LabelLineColorSwatch");
    m_lineThickness = makeSpin("LineThickness", 1, 20, m_settings.m_nLineThickness);
    m_endBarLength = makeSpin("EndBarLength", 1, 400, m_settings.m_nEndBarLength);
    m_fontSize = makeSpin("FontSize", 6, 48, m_settings.m_nFontSize);
    m_labelLineThickness = makeSpin("LabelLineThickness", 1, 20, m_settings.m_nLabelLineThickness);

    // Measurement lines
    auto *general = new QGridLayout;
    general->addWidget(makeColorButton(QStringLiteral("Main color:"), "MainColor", &m_settings.m_MainColor), 0, 0);
    general->addWidget(m_mainSwatch, 0, 1);
    general->addWidget(new QLabel(QStringLiteral("Thickness:"), this), 1, 0);
    general->addWidget(m_lineThickness, 1, 1);
    general->addWidget(new QLabel(QStringLiteral("Length of end bars:"), this), 2, 0);
    general->addWidget(m_endBarLength, 2, 1);

    m_showLabels = new QCheckBox(QStringLiteral("Show result labels "), this);
    m_showLabels->setObjectName(QStringLiteral("ShowResultLabels"));

    // Label background
    m_backgroundGroup = new QGroupBox(QStringLiteral("Background"), this);
    m_backgroundGroup->setObjectName(QStringLiteral("BackgroundGroup"));
    m_solidBackground = new QRadioButton(QStringLiteral("Show result on a solid background"), m_backgroundGroup);
    m_solidBackground->setObjectName(QStringLiteral("SolidBackground"));
    m_transparentBackground =
        new QRadioButton(QStringLiteral("Show result on a transparent background"), m_backgroundGroup);
    m_transparentBackground->setObjectName(QStringLiteral("TransparentBackground"));
    m_backgroundColorLabel = new QLabel(QStringLiteral("Background color:"), m_backgroundGroup);
    m_backgroundColorButton =
        makeColorButton(QStringLiteral("..."), "BackgroundColor", &m_settings.m_BackgroundColor);
    // A layout installed on the group box makes the widgets added to it children of that group.
    // That moves the colour button and the swatch, both created with the page as parent, into the
    // group, so they follow its enabled state.
    auto *backgroundLayout = new QGridLayout(m_backgroundGroup);
    backgroundLayout->addWidget(m_solidBackground, 0, 0, 1, 3);
    backgroundLayout->addWidget(m_transparentBackground, 1, 0, 1, 3);
    backgroundLayout->addWidget(m_backgroundColorLabel, 2, 0);
    backgroundLayout->addWidget(m_backgroundColorButton, 2, 1);
    backgroundLayout->addWidget(m_backgroundSwatch, 2, 2);

    // Label font
    m_fontGroup = new QGroupBox(QStringLiteral("Font"), this);
    m_fontGroup->setObjectName(QStringLiteral("FontGroup"));
    m_fontColorLabel = new QLabel(QStringLiteral("Font color:"), m_fontGroup);
    m_fontColorButton = makeColorButton(QStringLiteral("..."), "FontColor", &m_settings.m_FontColor);
    m_fontSizeLabel = new QLabel(QStringLiteral("Font size:"), m_fontGroup);
    auto *fontLayout = new QGridLayout(m_fontGroup);
    fontLayout->addWidget(m_fontColorLabel, 0, 0);
    fontLayout->addWidget(m_fontColorButton, 0, 1);
    fontLayout->addWidget(m_fontSwatch, 0, 2);
    fontLayout->addWidget(m_fontSizeLabel, 1, 0);
    fontLayout->addWidget(m_fontSize, 1, 1, 1, 2);

    // Line between measurement and label
    m_lineGroup = new QGroupBox(QStringLiteral("Line between measurement and label"), this);
    m_lineGroup->setObjectName(QStringLiteral("LabelLineGroup"));
    m_showLine = new QCheckBox(QStringLiteral("Show a line between the measurement and the label"), m_lineGroup);
    m_showLine->setObjectName(QStringLiteral("ShowLabelLine"));
    m_lineColorLabel = new QLabel(QStringLiteral("Line color:"), m_lineGroup);
    m_lineColorButton = makeColorButton(QStringLiteral("..."), "LabelLineColor", &m_settings.m_LabelLineColor);
    m_lineThicknessLabel = new QLabel(QStringLiteral("Thickness:"), m_lineGroup);
    auto *lineLayout = new QGridLayout(m_lineGroup);
    lineLayout->addWidget(m_showLine, 0, 0, 1, 3);
    lineLayout->addWidget(m_lineColorLabel, 1, 0);
    lineLayout->addWidget(m_lineColorButton, 1, 1);
    lineLayout->addWidget(m_lineSwatch, 1, 2);
    lineLayout->addWidget(m_lineThicknessLabel, 2, 0);
    lineLayout->addWidget(m_labelLineThickness, 2, 1, 1, 2);
    // The spin boxes live in the groups they belong to.
    m_fontSize->setParent(m_fontGroup);
    m_labelLineThickness->setParent(m_lineGroup);

    // The grid was created without a parent; adding it here gives it an owner and places its
    // widgets on the page.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(general);
    layout->addWidget(m_showLabels);
    layout->addWidget(m_backgroundGroup);
    layout->addWidget(m_fontGroup);
    layout->addWidget(m_lineGroup);
    layout->addStretch(1);

    // These calls reach controls from every section above, so they must stay after the last one
    // has been created.
    UpdateControls();
    EnableControls();
    PaintSwatches();

    // Connected once the controls show the values: only the operator's changes mark the page.
    connect(m_showLabels, &QCheckBox::clicked, this, [this](bool checked) {
        m_settings.m_bShowResultLabels = checked ? 1 : 0;
        OnSwitchChanged();
    });
    connect(m_showLine, &QCheckBox::clicked, this, [this](bool checked) {
        m_settings.m_bShowLabelLine = checked ? 1 : 0;
        OnSwitchChanged();
    });
    connect(m_solidBackground, &QRadioButton::clicked, this, [this] {
        m_settings.m_nLabelBackground = CMeasurementColorAndStyleSettings::SolidBackground;
        OnSwitchChanged();
    });
    connect(m_transparentBackground, &QRadioButton::clicked, this, [this] {
        m_settings.m_nLabelBackground = CMeasurementColorAndStyleSettings::TransparentBackground;
        OnSwitchChanged();
    });
    // The spin boxes keep the copy current, so switching a check box never drops a typed value.
    const std::pair<QSpinBox *, int *> edits[] = {
        {m_lineThickness, &m_settings.m_nLineThickness},
        {m_endBarLength, &m_settings.m_nEndBarLength},
        {m_fontSize, &m_settings.m_nFontSize},
        {m_labelLineThickness, &m_settings.m_nLabelLineThickness},
    };
    // The target pointer is copied into each lambda because the array is local to the constructor;
    // a captured reference to its entry would dangle once the page is in use.
    for (const auto &edit : edits) {
        int *value = edit.second;
        connect(edit.first, &QSpinBox::valueChanged, this, [this, value](int v) {
            *value = v;
            SetModified();
        });
    }
}

// The button stores the address of the colour it edits, so one handler serves all four colours.
// The pointer must outlive the button, which holds for members of m_settings.
QPushButton *CMeasurementColorAndStyleSettingsPage::makeColorButton(const QString &text, const char *name,
                                                                    COLORREF *color)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QString::fromUtf8(name) + QStringLiteral("Button"));
    connect(button, &QPushButton::clicked, this, [this, color] { OnColorButton(color); });
    return button;
}

// The background must be filled automatically, otherwise the palette colour set by PaintSwatches
// would not show.
QFrame *CMeasurementColorAndStyleSettingsPage::makeSwatch(const char *name)
{
    auto *swatch = new QFrame(this);
    swatch->setObjectName(QString::fromUtf8(name));
    swatch->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    swatch->setLineWidth(2);
    swatch->setAutoFillBackground(true);
    swatch->setMinimumSize(32, 18);
    return swatch;
}

// The range is set before the value, since a new spin box stops at 99 and would cut a larger end
// bar length such as 250. A stored value outside the range is shown clamped: font size 60 appears
// as 48.
QSpinBox *CMeasurementColorAndStyleSettingsPage::makeSpin(const char *name, int min, int max, int value)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QString::fromUtf8(name));
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

// Edits the colour behind the pointer through a modal dialog. Cancelling returns before anything
// is written, so the copy, the swatches and the modified state stay as they were.
void CMeasurementColorAndStyleSettingsPage::OnColorButton(COLORREF *color)
{
    QColorDialog dialog(toQColor(*color), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted)
        return;
    *color = toColorRef(dialog.currentColor());
    SetModified();
    PaintSwatches();
}

// Callers must store the new switch value in m_settings first, because both refreshes read the
// copy and not the controls.
void CMeasurementColorAndStyleSettingsPage::OnSwitchChanged()
{
    EnableControls();
    UpdateControls();
    SetModified();
}

// Derives three nested conditions from the copy. With labels on, the line off and a transparent
// background, the groups and the font controls are enabled, but the line and background colour
// controls are not. With labels off all of these are disabled, yet their values stay in the copy
// and return with the labels.
void CMeasurementColorAndStyleSettingsPage::EnableControls()
{
    const bool labels = m_settings.m_bShowResultLabels != 0;
    const bool line = labels && m_settings.m_bShowLabelLine != 0;
    const bool solid = labels && m_settings.m_nLabelBackground == CMeasurementColorAndStyleSettings::SolidBackground;

    using Controls = std::initializer_list<QWidget *>;
    // The line check box depends on the labels alone; tying it to its own state would leave no way
    // to switch the line back on.
    for (QWidget *control : Controls{m_lineGroup, m_showLine, m_backgroundGroup, m_solidBackground,
                                     m_transparentBackground, m_fontGroup, m_fontColorLabel, m_fontColorButton,
                                     m_fontSwatch, m_fontSizeLabel, m_fontSize})
        control->setEnabled(labels);
    for (QWidget *control : Controls{m_lineColorLabel, m_lineSwatch, m_lineColorButton, m_lineThicknessLabel,
                                     m_labelLineThickness})
        control->setEnabled(line);
    for (QWidget *control : Controls{m_backgroundColorLabel, m_backgroundSwatch, m_backgroundColorButton})
        control->setEnabled(solid);
}

// Any background value other than SolidBackground is shown as transparent.
void CMeasurementColorAndStyleSettingsPage::UpdateControls()
{
    m_showLabels->setChecked(m_settings.m_bShowResultLabels != 0);
    m_showLine->setChecked(m_settings.m_bShowLabelLine != 0);
    const bool solid = m_settings.m_nLabelBackground == CMeasurementColorAndStyleSettings::SolidBackground;
    m_solidBackground->setChecked(solid);
    m_transparentBackground->setChecked(!solid);
    // Setting a spin box value emits valueChanged, which would mark the page modified and write a
    // clamped value back into the copy. The check boxes and radio buttons need no blocking,
    // because they are connected to clicked, which setChecked does not emit.
    const QSignalBlocker blockThickness(m_lineThickness), blockBars(m_endBarLength), blockFont(m_fontSize),
        blockLine(m_labelLineThickness);
    m_lineThickness->setValue(m_settings.m_nLineThickness);
    m_endBarLength->setValue(m_settings.m_nEndBarLength);
    m_fontSize->setValue(m_settings.m_nFontSize);
    m_labelLineThickness->setValue(m_settings.m_nLabelLineThickness);
}

// Must be called again after a colour in the copy changes, since the swatches hold their own
// palette.
void CMeasurementColorAndStyleSettingsPage::PaintSwatches()
{
    const std::pair<QFrame *, COLORREF> swatches[] = {
        {m_mainSwatch, m_settings.m_MainColor},
        {m_fontSwatch, m_settings.m_FontColor},
        {m_backgroundSwatch, m_settings.m_BackgroundColor},
        {m_lineSwatch, m_settings.m_LabelLineColor},
    };
    for (const auto &[swatch, color] : swatches) {
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Window, toQColor(color));
        swatch->setPalette(palette);
        swatch->repaint();
    }
}

// Brings the copy up to date without calling the handler. A stored value outside its spin box
// range is replaced here by the clamped one, so a font size of 60 becomes 48 even if the operator
// never touched it.
void CMeasurementColorAndStyleSettingsPage::OnOK()
{
    // A value typed but not yet committed by its spin box counts as well.
    for (QSpinBox *spin : {m_lineThickness, m_endBarLength, m_fontSize, m_labelLineThickness})
        spin->interpretText();
    m_settings.m_nLineThickness = m_lineThickness->value();
    m_settings.m_nEndBarLength = m_endBarLength->value();
    m_settings.m_nFontSize = m_fontSize->value();
    m_settings.m_nLabelLineThickness = m_labelLineThickness->value();
}

// Commits the typed values before the handler receives the copy, so it sees what the controls
// show.
void CMeasurementColorAndStyleSettingsPage::OnApply()
{
    OnOK();
    if (m_applied)
        m_applied(m_settings);
    // The mark is cleared last, because interpreting typed text in OnOK can emit valueChanged and
    // set it again.
    SetModified(false);
}

/*
 * Edits the custom colour filter of an image view through sliders and check boxes. The controls
 * write straight into the settings obtained from the view, so there is no separate copy and
 * closing undoes nothing. A change refreshes the dialog's preview, and redraws the main view only
 * while autoApply is on; Show and Reset redraw it regardless. OnInitDialog and OnReset move the
 * sliders with signals blocked, since those signals would otherwise feed back into the settings.
 */
#include "view/CustomFilterAdjustmentsDlg.h"

#include "view/ImageViewModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

struct TrackbarSpec
{
    const char *name;
    const char *label;
    int minimum;
    int maximum;
};

// Entries must follow the Trackbar order, since the index here is cast to Trackbar and selects the
// field to change. Names become the sliders' object names.
const TrackbarSpec kTrackbars[] = {
    {"red", "Red:", -255, 255},           {"green", "Green:", -255, 255}, {"blue", "Blue:", -255, 255},
    {"brightness", "Brightness:", -510, 510}, {"contrast", "Contrast:", 0, 400}, {"gamma", "Gamma:", 0, 92},
};

// exp(4.6) + 1 is about 100.48, cut to 100, which the readout shows as 1.00.
constexpr int kGammaNeutralPosition = 46;

} // namespace

CCustomFilterAdjustmentsDlg::CCustomFilterAdjustmentsDlg(ImageViewModel &view, QWidget *parent)
    : CDialogPreviewManager(parent, view.handle())
    , m_view(view)
    , m_preview(new QCheckBox(QStringLiteral("Preview"), this))
    , m_grayscale(new QCheckBox(QStringLiteral("Grayscale filter"), this))
{
    setObjectName(QStringLiteral("CCustomFilterAdjustmentsDlg"));
    setWindowTitle(QStringLiteral("Custom filter adjustments"));
    setModal(false);
    SetThumbnail(true);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Active:"), this), 0, 3);
    for (int i = 0; i < TrackbarCount; ++i) {
        const TrackbarSpec &spec = kTrackbars[i];
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::fromLatin1(spec.name));
        slider->setRange(spec.minimum, spec.maximum);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setMinimumWidth(220);
        auto *readout = new QLabel(this);
        readout->setMinimumWidth(48);
        m_sliders[std::size_t(i)] = slider;
        m_readouts[std::size_t(i)] = readout;
        grid->addWidget(new QLabel(QString::fromLatin1(spec.label), this), i + 1, 0);
        grid->addWidget(slider, i + 1, 1);
        grid->addWidget(readout, i + 1, 2);
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int position) { trackbarMoved(Trackbar(i), position); });
    }
    for (int channel = 0; channel < 3; ++channel) {
        auto *box = new QCheckBox(this);
        m_active[std::size_t(channel)] = box;
        grid->addWidget(box, channel + 1, 3);
        // clicked is emitted for clicks, not for setChecked, so setting the box inside the handler
        // cannot loop. The stored flag is what is toggled, and the box then follows it, even if
        // the two had differed.
        connect(box, &QCheckBox::clicked, this, [this, channel] {
            int &flag = channel == 0 ? values().redActive : channel == 1 ? values().greenActive : values().blueActive;
            flag = flag ? 0 : 1;
            m_active[std::size_t(channel)]->setChecked(flag != 0);
            valuesChanged();
        });
    }
    layout->addLayout(grid);
    auto *row = new QHBoxLayout;
    row->addWidget(m_preview);
    row->addWidget(m_grayscale);
    auto *show = new QPushButton(QStringLiteral("Show"), this);
    auto *reset = new QPushButton(QStringLiteral("Reset"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(show);
    row->addWidget(reset);
    row->addWidget(close);
    layout->addLayout(row);
    connect(m_preview, &QCheckBox::clicked, this, [this] {
        values().autoApply = values().autoApply ? 0 : 1;
        m_preview->setChecked(values().autoApply != 0);
        if (values().autoApply)
            m_view.UpdateDisplay(nullptr);
        UpdatePreviewImage();
    });
    connect(m_grayscale, &QCheckBox::clicked, this, [this] {
        values().blackAndWhite = values().blackAndWhite ? 0 : 1;
        m_grayscale->setChecked(values().blackAndWhite != 0);
        valuesChanged();
    });
    connect(show, &QPushButton::clicked, this, [this] { OnShow(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(close, &QPushButton::clicked, this, [this] { hide(); });
    // Push buttons in a QDialog are auto-default, so without this Enter could press one of them.
    show->setAutoDefault(false);
    reset->setAutoDefault(false);
    close->setAutoDefault(false);
    this->show();
}

CCustomFilterAdjustmentsDlg::~CCustomFilterAdjustmentsDlg()
{
    savePosition();
}

CustomFilterSettings &CCustomFilterAdjustmentsDlg::values() const
{
    // A reference to the view's settings, not a copy: the method is const, yet callers change the
    // filter through it.
    return m_view.GetCustomFilterSettings();
}

int CCustomFilterAdjustmentsDlg::GammaFromPosition(int position)
{
    // Exponential, so equal slider steps scale gamma by roughly equal ratios: position 0 gives 2,
    // 46 gives 100 and 92 gives 9898, in hundredths.
    return int(std::exp(position / 10.0) + 1.0);
}

int CCustomFilterAdjustmentsDlg::PositionFromGamma(int gamma)
{
    // Keeps zero and negative values from the logarithm; 1 would give 0 anyway. Above that, 100
    // gives about 46.05, cut to 46.
    if (gamma <= 1)
        return 0;
    return int(std::log(double(gamma)) * 10.0);
}

QString CCustomFilterAdjustmentsDlg::GetReadout(Trackbar which) const
{
    return m_readouts[which]->text();
}

void CCustomFilterAdjustmentsDlg::readoutsFromValues()
{
    const CustomFilterSettings &v = values();
    // Integer arithmetic cuts toward zero: 128 * 100 / 255 gives 50%, and -255 gives -100%.
    // Multiplying first matters, as 128 / 255 alone would be 0.
    m_readouts[Red]->setText(QString::asprintf("%i%%", v.red * 100 / 255));
    m_readouts[Green]->setText(QString::asprintf("%i%%", v.green * 100 / 255));
    m_readouts[Blue]->setText(QString::asprintf("%i%%", v.blue * 100 / 255));
    m_readouts[Brightness]->setText(QString::asprintf("%i%%", v.brightness * 100 / 510));
    m_readouts[Contrast]->setText(QString::asprintf("%.2f", v.contrast / 100.0));
    m_readouts[Gamma]->setText(QString::asprintf("%.2f", v.gamma / 100.0));
}

void CCustomFilterAdjustmentsDlg::OnInitDialog()
{
    CustomFilterSettings &v = values();
    const int positions[TrackbarCount] = {v.red, v.green, v.blue, v.brightness, v.contrast, PositionFromGamma(v.gamma)};
    for (int i = 0; i < TrackbarCount; ++i) {
        // Without the block, setValue could reach trackbarMoved and rewrite the settings from the
        // rounded position: a gamma of 150 maps to 50, which maps back to 149.
        const QSignalBlocker block(m_sliders[std::size_t(i)]);
        m_sliders[std::size_t(i)]->setValue(positions[i]);
    }
    // Blocked sliders do not update the labels, so they are refreshed here.
    readoutsFromValues();
    m_preview->setChecked(v.autoApply != 0);
    m_grayscale->setChecked(v.blackAndWhite != 0);
    m_active[0]->setChecked(v.redActive != 0);
    m_active[1]->setChecked(v.greenActive != 0);
    m_active[2]->setChecked(v.blueActive != 0);
}

void CCustomFilterAdjustmentsDlg::trackbarMoved(Trackbar which, int position)
{
    CustomFilterSettings &v = values();
    switch (which) {
    case Red: v.red = position; break;
    case Green: v.green = position; break;
    case Blue: v.blue = position; break;
    case Brightness: v.brightness = position; break;
    case Contrast: v.contrast = position; break;
    case Gamma: v.gamma = GammaFromPosition(position); break;
    default: return;
    }
    readoutsFromValues();
    valuesChanged();
}

void CCustomFilterAdjustmentsDlg::valuesChanged()
{
    if (values().autoApply)
        m_view.UpdateDisplay(nullptr);
    UpdatePreviewImage();
}

void CCustomFilterAdjustmentsDlg::OnShow()
{
    m_view.UpdateDisplay(nullptr);
    UpdatePreviewImage();
}

void CCustomFilterAdjustmentsDlg::OnReset()
{
    // Contrast 100 and gamma position 46 both read 1.00, and the other four sliders go to 0.
    const int positions[TrackbarCount] = {0, 0, 0, 0, 100, kGammaNeutralPosition};
    for (int i = 0; i < TrackbarCount; ++i) {
        const QSignalBlocker block(m_sliders[std::size_t(i)]);
        m_sliders[std::size_t(i)]->setValue(positions[i]);
    }
    CustomFilterSettings &v = values();
    v.red = m_sliders[Red]->value();
    v.green = m_sliders[Green]->value();
    v.blue = m_sliders[Blue]->value();
    v.brightness = m_sliders[Brightness]->value();
    v.contrast = m_sliders[Contrast]->value();
    v.gamma = GammaFromPosition(kGammaNeutralPosition);
    v.redActive = v.greenActive = v.blueActive = 1;
    for (QCheckBox *box : m_active)
        box->setChecked(true);
    v.blackAndWhite = 0;
    m_grayscale->setChecked(false);
    readoutsFromValues();
    // Redraws even with Preview off; autoApply itself is not reset.
    m_view.UpdateDisplay(nullptr);
    UpdatePreviewImage();
}

void CCustomFilterAdjustmentsDlg::ApplyToPreviewImage(CImageInfo &image)
{
    const CustomFilterSettings &c = values();
    // The image is both source and target, so the change is made in place. Contrast is passed as a
    // factor, 100 becoming 1.0, while gamma stays in hundredths.
    image.ChangeColors(image, c.red, c.green, c.blue, c.contrast / 100.0, c.brightness, c.gamma, c.redActive,
                       c.greenActive, c.blueActive);
    // Runs after the colour change, so the filter works on the adjusted colours.
    if (c.blackAndWhite != 0)
        image.BlackAndWhiteFilter(image, c.redActive, c.greenActive, c.blueActive);
}

void CCustomFilterAdjustmentsDlg::reject()
{
    // Escape reaches reject in a QDialog; hiding keeps the dialog object and the edits already
    // made.
    hide();
}

void CCustomFilterAdjustmentsDlg::accept()
{
    hide();
}

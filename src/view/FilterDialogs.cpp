#include "view/FilterDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const char *const kDirections[] = {"North", "North-East", "East", "South-East",
                                   "South", "South-West", "West", "North-West"};

// OK and Cancel under the dialog's rows.
void addButtons(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

QString decimal(int value)
{
    return QString::number(value);
}

} // namespace

// A labelled trackbar with a tick at every step and a readout of its value.
class CFilterTrackbar : public QObject
{
public:
    using Format = std::function<QString(int)>;

    CFilterTrackbar(const QString &name, const QString &label, int minimum, int maximum, Format format,
                    QGridLayout *grid, int row, QWidget *parent)
        : QObject(parent)
        , m_slider(new QSlider(Qt::Horizontal, parent))
        , m_readout(new QLabel(parent))
        , m_format(std::move(format))
    {
        m_slider->setObjectName(name);
        m_slider->setRange(minimum, maximum);
        m_slider->setTickInterval(1);
        m_slider->setTickPosition(QSlider::TicksBelow);
        m_slider->setMinimumWidth(220);
        m_readout->setObjectName(name + QStringLiteral("Readout"));
        m_readout->setMinimumWidth(48);
        grid->addWidget(new QLabel(label, parent), row, 0);
        grid->addWidget(m_slider, row, 1);
        grid->addWidget(m_readout, row, 2);
        QObject::connect(m_slider, &QSlider::valueChanged, m_readout, [this](int value) {
            m_readout->setText(m_format(value));
        });
    }

    QSlider *slider() const { return m_slider; }
    // Places the trackbar without telling anyone; gives the value it holds (held to the range).
    int set(int value)
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(value);
        m_readout->setText(m_format(m_slider->value()));
        return m_slider->value();
    }
    QString readout() const { return m_readout->text(); }
    // Calls back with every new value the operator chooses.
    void onChange(const std::function<void(int)> &changed)
    {
        QObject::connect(m_slider, &QSlider::valueChanged, m_slider, changed);
    }

private:
    QSlider *m_slider;
    QLabel *m_readout;
    Format m_format;
};

int ApplyNbrCyclesFilter(CImageInfo &image, int kind, int cycles)
{
    switch (kind) {
    case 0: return image.Delineate(cycles);
    case 1: return image.Dilate(cycles);
    case 2: return image.Erode(cycles);
    case 3: return image.Maximum(cycles);
    case 4: return image.Median(cycles);
    case 5: return image.Minimum(cycles);
    case 6: return image.Smooth(cycles);
    case 7: return image.SmoothHorizontal(cycles);
    case 8: return image.SmoothVertical(cycles);
    case 9: return image.Thicken(cycles);
    case 10: return image.Thin(cycles);
    default: return 0;
    }
}

// ---- Number of cycles

CNbrCyclesDlg::CNbrCyclesDlg(int kind, QWidget *parent, platform::WindowHandle view)
    : CDialogPreviewManager(11358, parent, view)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("CNbrCyclesDlg"));
    setWindowTitle(QStringLiteral("Number of cycles"));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    m_cycles = new CFilterTrackbar(QStringLiteral("cycles"), QStringLiteral("Number cycles:"), 0, 30, decimal, grid,
                                   0, settings);
    m_cycles->onChange([this](int value) {
        m_object.cycles = value;
        UpdatePreviewImage();
    });
    layout->addWidget(settings);
    addButtons(this, layout);
}

QSlider *CNbrCyclesDlg::GetCyclesTrackbar() const
{
    return m_cycles->slider();
}

void CNbrCyclesDlg::OnInitDialog()
{
    setWindowTitle(m_object.caption);
    m_object.cycles = m_cycles->set(m_object.cycles);
}

void CNbrCyclesDlg::ApplyToPreviewImage(CImageInfo &image)
{
    ApplyNbrCyclesFilter(image, m_kind, m_object.cycles);
}

// ---- Emboss

CEmbossDlg::CEmbossDlg(QWidget *parent, platform::WindowHandle view)
    : CDialogPreviewManager(11426, parent, view)
    , m_direction(new QComboBox(this))
{
    setObjectName(QStringLiteral("CEmbossDlg"));
    setWindowTitle(QStringLiteral("Emboss"));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    m_direction->setObjectName(QStringLiteral("direction"));
    for (const char *direction : kDirections)
        m_direction->addItem(QString::fromLatin1(direction));
    grid->addWidget(new QLabel(QStringLiteral("Direction:"), settings), 0, 0);
    grid->addWidget(m_direction, 0, 1);
    m_depth = new CFilterTrackbar(QStringLiteral("depth"), QStringLiteral("Depth:"), 1, 1000, decimal, grid, 1,
                                  settings);
    connect(m_direction, &QComboBox::activated, this, [this](int index) {
        m_object.direction = m_direction->itemText(index);
        OnInitDialog();
        UpdatePreviewImage();
    });
    m_depth->onChange([this](int value) {
        m_object.depth = value;
        UpdatePreviewImage();
    });
    layout->addWidget(settings);
    addButtons(this, layout);
}

QSlider *CEmbossDlg::GetDepthTrackbar() const
{
    return m_depth->slider();
}

void CEmbossDlg::OnInitDialog()
{
    const QSignalBlocker block(m_direction);
    m_direction->setCurrentIndex(m_direction->findText(m_object.direction));
    m_object.depth = m_depth->set(m_object.depth);
}

void CEmbossDlg::ApplyToPreviewImage(CImageInfo &image)
{
    image.Emboss(m_object.direction, m_object.depth);
}

// ---- Lookup table

CLUTDlg::CLUTDlg(QWidget *parent, platform::WindowHandle view)
    : CDialogPreviewManager(11396, parent, view)
{
    setObjectName(QStringLiteral("CLUTDlg"));
    setWindowTitle(QStringLiteral("Lookup table"));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    m_gamma = new CFilterTrackbar(
        QStringLiteral("gamma"), QStringLiteral("Gamma:"), 1, 400,
        [](int value) { return QString::asprintf("%.2f", value / 100.0); }, grid, 0, settings);
    m_brightness = new CFilterTrackbar(QStringLiteral("brightness"), QStringLiteral("Brightness:"), -1000, 1000,
                                       decimal, grid, 1, settings);
    m_contrast = new CFilterTrackbar(QStringLiteral("contrast"), QStringLiteral("Contrast:"), -1000, 1000, decimal,
                                     grid, 2, settings);
    m_gamma->onChange([this](int value) {
        m_object.gamma = value;
        UpdatePreviewImage();
    });
    m_brightness->onChange([this](int value) {
        m_object.brightness = value;
        UpdatePreviewImage();
    });
    m_contrast->onChange([this](int value) {
        m_object.contrast = value;
        UpdatePreviewImage();
    });
    layout->addWidget(settings);
    addButtons(this, layout);
}

QSlider *CLUTDlg::GetGammaTrackbar() const { return m_gamma->slider(); }
QSlider *CLUTDlg::GetBrightnessTrackbar() const { return m_brightness->slider(); }
QSlider *CLUTDlg::GetContrastTrackbar() const { return m_contrast->slider(); }
QString CLUTDlg::GetGammaReadout() const { return m_gamma->readout(); }

void CLUTDlg::OnInitDialog()
{
    m_object.gamma = m_gamma->set(m_object.gamma);
    m_object.brightness = m_brightness->set(m_object.brightness);
    m_object.contrast = m_contrast->set(m_object.contrast);
}

void CLUTDlg::ApplyToPreviewImage(CImageInfo &image)
{
    image.LookupTable(m_object.gamma, m_object.brightness, m_object.contrast);
}

// ---- Sharpen

CSharpenDlg::CSharpenDlg(QWidget *parent, platform::WindowHandle view)
    : CDialogPreviewManager(11345, parent, view)
{
    setObjectName(QStringLiteral("CSharpenDlg"));
    setWindowTitle(QStringLiteral("Sharpen"));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    m_amount = new CFilterTrackbar(QStringLiteral("amount"), QStringLiteral("Amount:"), 1, 500, decimal, grid, 0,
                                   settings);
    m_radius = new CFilterTrackbar(QStringLiteral("radius"), QStringLiteral("Radius:"), 1, 250, decimal, grid, 1,
                                   settings);
    m_threshold = new CFilterTrackbar(QStringLiteral("threshold"), QStringLiteral("Threshold:"), 0, 255, decimal,
                                      grid, 2, settings);
    m_amount->onChange([this](int value) {
        m_object.amount = value;
        UpdatePreviewImage();
    });
    m_radius->onChange([this](int value) {
        m_object.radius = value;
        UpdatePreviewImage();
    });
    m_threshold->onChange([this](int value) {
        m_object.threshold = value;
        UpdatePreviewImage();
    });
    layout->addWidget(settings);
    addButtons(this, layout);
}

QSlider *CSharpenDlg::GetAmountTrackbar() const { return m_amount->slider(); }
QSlider *CSharpenDlg::GetRadiusTrackbar() const { return m_radius->slider(); }
QSlider *CSharpenDlg::GetThresholdTrackbar() const { return m_threshold->slider(); }

void CSharpenDlg::OnInitDialog()
{
    m_object.amount = m_amount->set(m_object.amount);
    m_object.radius = m_radius->set(m_object.radius);
    m_object.threshold = m_threshold->set(m_object.threshold);
}

void CSharpenDlg::ApplyToPreviewImage(CImageInfo &image)
{
    image.UnsharpMask(m_object.amount, m_object.radius, m_object.threshold);
}

// ---- Watershed

CWatershedDlg::CWatershedDlg(QWidget *parent, platform::WindowHandle view)
    : CDialogPreviewManager(11425, parent, view)
    , m_basins(new QCheckBox(QStringLiteral("Calculate basins"), this))
    , m_lines(new QCheckBox(QStringLiteral("Calculate lines"), this))
    , m_ignoreBackground(new QCheckBox(QStringLiteral("Ignore background pixels"), this))
    , m_regular(new QRadioButton(QStringLiteral("Regular lines"), this))
    , m_straight(new QRadioButton(QStringLiteral("Straight lines"), this))
    , m_four(new QRadioButton(QStringLiteral("4 neighbours"), this))
    , m_eight(new QRadioButton(QStringLiteral("8 neighbours"), this))
    , m_bright(new QRadioButton(QStringLiteral("from bright background"), this))
    , m_dark(new QRadioButton(QStringLiteral("from dark background"), this))
{
    setObjectName(QStringLiteral("CWatershedDlg"));
    setWindowTitle(QStringLiteral("Watershed"));
    SetThumbnail(false);
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto *grid = new QGridLayout(settings);
    m_variation = new CFilterTrackbar(QStringLiteral("variation"), QStringLiteral("Minimum variation:"), 1, 255,
                                      decimal, grid, 0, settings);
    grid->addWidget(m_basins, 1, 0, 1, 3);
    grid->addWidget(m_lines, 2, 0, 1, 3);
    grid->addWidget(m_ignoreBackground, 3, 0, 1, 3);
    layout->addWidget(settings);

    // Each radio pair is its own exclusive group inside its group box.
    const auto group = [this, layout](const QString &title, QRadioButton *first, QRadioButton *second) {
        auto *box = new QGroupBox(title, this);
        auto *row = new QHBoxLayout(box);
        row->addWidget(first);
        row->addWidget(second);
        layout->addWidget(box);
        connect(first, &QRadioButton::clicked, this, [this] { UpdatePreviewImage(); });
        connect(second, &QRadioButton::clicked, this, [this] { UpdatePreviewImage(); });
    };
    group(QStringLiteral("Lines"), m_regular, m_straight);
    group(QStringLiteral("Connectivity"), m_four, m_eight);
    group(QStringLiteral("Flooding"), m_bright, m_dark);

    m_variation->onChange([this](int value) {
        m_object.minVariation = value;
        UpdatePreviewImage();
    });
    const auto flag = [this](QCheckBox *box, int &value) {
        connect(box, &QCheckBox::clicked, this, [this, box, &value] {
            value = value ? 0 : 1;
            box->setChecked(value != 0);
            if (box == m_lines) {
                m_regular->setEnabled(value != 0);
                m_straight->setEnabled(value != 0);
            }
            UpdatePreviewImage();
        });
    };
    flag(m_basins, m_object.basins);
    flag(m_lines, m_object.lines);
    flag(m_ignoreBackground, m_object.ignoreBackground);
    addButtons(this, layout);
}

QSlider *CWatershedDlg::GetVariationTrackbar() const
{
    return m_variation->slider();
}

void CWatershedDlg::OnInitDialog()
{
    m_object.minVariation = m_variation->set(m_object.minVariation);
    m_basins->setChecked(m_object.basins != 0);
    m_lines->setChecked(m_object.lines != 0);
    m_ignoreBackground->setChecked(m_object.ignoreBackground != 0);
    (m_object.straightLines == 1 ? m_straight : m_regular)->setChecked(true);
    (m_object.eightConnected == 1 ? m_eight : m_four)->setChecked(true);
    (m_object.darkBackground == 1 ? m_dark : m_bright)->setChecked(true);
    m_regular->setEnabled(m_object.lines != 0);
    m_straight->setEnabled(m_object.lines != 0);
}

void CWatershedDlg::takeRadioChoices()
{
    m_object.straightLines = m_straight->isChecked() ? 1 : 0;
    m_object.eightConnected = m_eight->isChecked() ? 1 : 0;
    m_object.darkBackground = m_dark->isChecked() ? 1 : 0;
}

void CWatershedDlg::ApplyToPreviewImage(CImageInfo &image)
{
    // The preview shows the radio choices at once; the values take them at OK.
    CWatershedObject shown = m_object;
    shown.straightLines = m_straight->isChecked() ? 1 : 0;
    shown.eightConnected = m_eight->isChecked() ? 1 : 0;
    shown.darkBackground = m_dark->isChecked() ? 1 : 0;
    image.WatershedFilter(shown.minVariation, shown.basins, shown.lines, shown.straightLines, shown.eightConnected,
                          shown.darkBackground, shown.ignoreBackground);
}

void CWatershedDlg::accept()
{
    takeRadioChoices();
    CDialogPreviewManager::accept();
}

// ---- Scale bar position

CRulerDlg::CRulerDlg(const CRulerObject &object, QWidget *parent)
    : QDialog(parent)
    , m_object(object)
    , m_positions(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("CRulerDlg"));
    setWindowTitle(QStringLiteral("Scale bar settings"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Scale bar position"), this);
    auto *grid = new QGridLayout(box);
    const char *const names[] = {"Top left",    "Top",    "Top right",    "Middle left", "Middle",
                                 "Middle right", "Bottom left", "Bottom", "Bottom right"};
    for (int position = 0; position < 9; ++position) {
        auto *button = new QRadioButton(QString::fromLatin1(names[position]), box);
        m_positions->addButton(button, position);
        grid->addWidget(button, position / 3, position % 3);
    }
    if (QAbstractButton *chosen = m_positions->button(m_object.position))
        chosen->setChecked(true);
    layout->addWidget(box);
    addButtons(this, layout);
}

QRadioButton *CRulerDlg::GetPositionButton(int position) const
{
    return qobject_cast<QRadioButton *>(m_positions->button(position));
}

void CRulerDlg::accept()
{
    if (m_positions->checkedId() >= 0)
        m_object.position = m_positions->checkedId();
    QDialog::accept();
}

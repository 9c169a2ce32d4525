/*
 * Two grid dialogs: one keeps the lengths of a rectangle net and hands them to the view, the other
 * edits a colour and a line thickness. In the first, Normalise() is the hub: it reads the edits,
 * corrects the values against the view's image and writes them back, and Apply() runs it before
 * converting the values to the image's unit for the view. The six lengths travel in one order
 * throughout, in the keys, the edits, the member arrays and the call to the view. A flag set
 * during Apply() keeps the focus and show events it causes from starting the same work again.
 */
#include "view/GridDialogs.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/util/NumberText.h"
#include "libs/util/Units.h"
#include "libs/util/widgets/WndPos.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "view/ImageViewModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kGridSection = QStringLiteral("GRID");
const QString kWindowName = QStringLiteral("GRIDWnd");
// Keys of the six lengths, in the order of the members and the edits.
const std::array<QString, 6> kGridKeys = {
    QStringLiteral("RECTANGLENETWIDTH"),      QStringLiteral("RECTANGLENETHEIGHT"),
    QStringLiteral("RECTANGLENETLEFTOFFSET"), QStringLiteral("RECTANGLENETTOPOFFSET"),
    QStringLiteral("RECTANGLENETRIGHTOFFSET"), QStringLiteral("RECTANGLENETBOTTOMOFFSET"),
};
const QString kLinkKey = QStringLiteral("RECTANGLENETWIDTHHEIGHTLINK");
// Used for a length whose stored text gives no number: cells of 10 by 10 and no margins.
const std::array<double, 6> kDefaults = {10.0, 10.0, 0.0, 0.0, 0.0, 0.0};

// Indexes into m_edits. The order must match kGridKeys and the local member arrays, because loops
// walk them all with the same index.
enum Edit { Width, Height, Left, Top, Right, Bottom };

// A stored length: older versions wrote the user's own form ("1.000" for a thousand under German);
// the C form is written now, in a text that reads the same either way.
double storedLength(const QString &text, double fallback)
{
    return numbertext::Read(text, numbertext::Order::OperatorFormFirst).value_or(fallback);
}

QString shown(double value)
{
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The user's locale is
    // used, as in readEdits(), so a shown decimal comma is read back correctly.
    return QLocale().toString(value, 'g', 12);
}

} // namespace

// ---- CSetRectangleNetGrid

CSetRectangleNetGrid::CSetRectangleNetGrid(ImageViewModel *view, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_view(view)
{
    setObjectName(QStringLiteral("CSetRectangleNetGrid"));
    setWindowTitle(QStringLiteral("Set square net grid"));
    setModal(false);

    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // Pointers to the members in key order, so that one loop can fill them all.
    double *members[] = {&m_dWidth, &m_dHeight, &m_dLeft, &m_dTop, &m_dRight, &m_dBottom};
    for (int i = 0; i < 6; ++i)
        *members[i] = storedLength(profile.readString(kGridSection, kGridKeys[std::size_t(i)]), kDefaults[std::size_t(i)]);
    m_bLink = profile.readInt(kGridSection, kLinkKey, 0) ? 1 : 0;

    auto *layout = new QVBoxLayout(this);
    auto *sizeRow = new QHBoxLayout;
    m_imageWidth = new QLineEdit;
    m_imageWidth->setObjectName(QStringLiteral("ImageWidth"));
    m_imageHeight = new QLineEdit;
    m_imageHeight->setObjectName(QStringLiteral("ImageHeight"));
    sizeRow->addWidget(new QLabel(QStringLiteral("Image size:")));
    sizeRow->addWidget(m_imageWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("X")));
    sizeRow->addWidget(m_imageHeight);
    for (QLineEdit *edit : {m_imageWidth, m_imageHeight})
        edit->setReadOnly(true);
    layout->addLayout(sizeRow);

    const char *names[] = {"CellWidth", "CellHeight", "LeftOffset", "TopOffset", "RightOffset", "BottomOffset"};
    for (int i = 0; i < 6; ++i) {
        m_edits[std::size_t(i)] = new QLineEdit;
        m_edits[std::size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        // Lets eventFilter() see when the focus enters or leaves this edit.
        m_edits[std::size_t(i)]->installEventFilter(this);
    }
    // Four labels serve six edits: one each for width and height, and two in the block of margins.
    for (int i = 0; i < 4; ++i) {
        m_unitLabels[std::size_t(i)] = new QLabel(QStringLiteral("pixel"));
        m_unitLabels[std::size_t(i)]->setObjectName(QStringLiteral("UnitLabel%1").arg(i + 1));
    }
    // A label's "&" marks its edit's key (Alt and the letter); a label without its edit would show it.
    const auto labelOf = [this](const QString &text, Edit edit) {
        auto *label = new QLabel(text);
        label->setBuddy(m_edits[edit]);
        return label;
    };
    auto *cells = new QGridLayout;
    cells->addWidget(labelOf(QStringLiteral("&Width for each grid rectangle:"), Width), 0, 0);
    cells->addWidget(m_edits[Width], 0, 1);
    cells->addWidget(m_unitLabels[0], 0, 2);
    m_heightLabel = labelOf(QStringLiteral("&Height for each grid rectangle"), Height);
    m_heightLabel->setObjectName(QStringLiteral("HeightLabel"));
    cells->addWidget(m_heightLabel, 1, 0);
    cells->addWidget(m_edits[Height], 1, 1);
    cells->addWidget(m_unitLabels[1], 1, 2);
    layout->addLayout(cells);

    auto *margins = new QGridLayout;
    margins->addWidget(labelOf(QStringLiteral("&Top-offset"), Top), 0, 1);
    margins->addWidget(m_edits[Top], 1, 1);
    margins->addWidget(labelOf(QStringLiteral("&Left-offset"), Left), 2, 0);
    margins->addWidget(m_edits[Left], 3, 0);
    margins->addWidget(m_unitLabels[2], 2, 1, Qt::AlignCenter);
    margins->addWidget(labelOf(QStringLiteral("Right-offset"), Right), 2, 2);
    margins->addWidget(m_edits[Right], 3, 2);
    margins->addWidget(labelOf(QStringLiteral("Bottom-offset"), Bottom), 4, 1);
    margins->addWidget(m_edits[Bottom], 5, 1);
    margins->addWidget(m_unitLabels[3], 6, 1, Qt::AlignCenter);
    layout->addLayout(margins);

    m_link = new QCheckBox(QStringLiteral("Link width and height"));
    m_link->setObjectName(QStringLiteral("LinkWidthHeight"));
    layout->addWidget(m_link);
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("Apply"));
    // As the default button it takes Enter, which ends in the same applyAndHide() as accept().
    apply->setDefault(true);
    layout->addWidget(apply, 0, Qt::AlignRight);

    // The signal is clicked and not toggled, because writeEdits() sets the box from code; toggled
    // would then call Apply() during a mere refresh.
    connect(m_link, &QCheckBox::clicked, this, [this] { Apply(); });
    connect(apply, &QPushButton::clicked, this, [this] { applyAndHide(); });

    // The edits are still empty and unmodified, so reading them leaves the six loaded lengths
    // alone; this pass corrects those lengths and fills the edits. It needs all the controls to
    // exist.
    Normalise();
    LoadWndPosFromRegistry(this, kWindowName, WndPosKeepSize);
}

CSetRectangleNetGrid::~CSetRectangleNetGrid()
{
    // Inside a destructor a virtual call stays in this class, so an override of SaveSettings() in
    // a derived class is not reached from here.
    SaveSettings();
}

// Gives Unknown without a view or an image, the same answer as for a unit that is not recognised.
int CSetRectangleNetGrid::imageUnitType() const
{
    const CImageInfo *image = m_view ? m_view->GetImage() : nullptr;
    return image ? Units::GetUnitType(image->GetUnit()) : Units::Unknown;
}

void CSetRectangleNetGrid::workOutDisplayUnit()
{
    const CImageInfo *image = m_view ? m_view->GetImage() : nullptr;
    const QString imageUnit = image ? image->GetUnit() : QString();
    const int type = Units::GetUnitType(imageUnit);
    const int preferred = type == Units::Unknown ? Units::Unknown : Units::GetPrefferedUnit(type);
    // Without a preferred unit the image's own unit text is shown, and the type stays Unknown for
    // the conversions.
    if (type == Units::Unknown || preferred == Units::Unknown) {
        m_nUnitType = Units::Unknown;
        m_strUnit = imageUnit;
    } else {
        m_nUnitType = preferred;
        m_strUnit = Units::GetReportUnit(preferred, 1);
    }
}

// Stops at the first edit that holds no number. Edits before it have already been taken into the
// members; those after it and the link box are not read.
bool CSetRectangleNetGrid::readEdits()
{
    double *members[] = {&m_dWidth, &m_dHeight, &m_dLeft, &m_dTop, &m_dRight, &m_dBottom};
    for (int i = 0; i < 6; ++i) {
        QLineEdit *edit = m_edits[std::size_t(i)];
        // An edit the user has cleared is empty too, but it counts as modified, so it goes on to
        // the conversion, fails there and brings up the message.
        if (edit->text().trimmed().isEmpty() && !edit->isModified())
            continue; // not shown yet
        bool ok = false;
        const double value = QLocale().toDouble(edit->text().trimmed(), &ok);
        // The conversion also accepts texts for infinity and not-a-number, which could not be held
        // inside the image later, so they are refused like any other bad text.
        if (!ok || !std::isfinite(value)) {
            platform::Prompts::current().messageBox(IDS_ENTER_NUMBER, platform::Prompts::Buttons::Ok,
                                                    platform::Prompts::Icon::Warning);
            edit->setText(shown(*members[i]));
            return false;
        }
        *members[i] = value;
    }
    m_bLink = m_link->isChecked() ? 1 : 0;
    return true;
}

void CSetRectangleNetGrid::writeEdits()
{
    const double members[] = {m_dWidth, m_dHeight, m_dLeft, m_dTop, m_dRight, m_dBottom};
    for (int i = 0; i < 6; ++i) {
        m_edits[std::size_t(i)]->setText(shown(members[i]));
        m_edits[std::size_t(i)]->setModified(false);
    }
    m_imageWidth->setText(shown(m_dImageWidth));
    m_imageHeight->setText(shown(m_dImageHeight));
    for (QLabel *label : m_unitLabels)
        label->setText(m_strUnit);
    m_link->setChecked(m_bLink != 0);
    // While the two are linked the height is taken from the width, so its edit, label and unit are
    // greyed out.
    const bool heightEditable = m_bLink == 0;
    m_edits[Height]->setEnabled(heightEditable);
    m_heightLabel->setEnabled(heightEditable);
    m_unitLabels[1]->setEnabled(heightEditable);
}

// A failed read does not end the pass. The members still hold their last usable values, which are
// corrected and shown as usual; the caller learns of the failure from the result.
bool CSetRectangleNetGrid::Normalise()
{
    const bool read = readEdits();
    // Written as a negated test so that not-a-number, for which any comparison is false, is
    // replaced as well.
    if (!(m_dWidth > 0))
        m_dWidth = 10.0;
    if (!(m_dHeight > 0))
        m_dHeight = 10.0;
    // The unit must be settled before the limits below are worked out, since they are converted to
    // it.
    workOutDisplayUnit();
    const CImageInfo *image = m_view ? m_view->GetImage() : nullptr;
    // Without an image there is no size to hold the values against, so they pass as they are.
    if (image && !image->IsEmpty()) {
        const int imageType = imageUnitType();
        // Across by the pixels' width, down by their height.
        const double perPixelX = image->GetPixelWidth() / image->GetScaleFactor();
        const double perPixelY = image->GetPixelHeight() / image->GetScaleFactor();
        const auto toDisplay = [&](double value) { return Units::ConvertValue(value, imageType, m_nUnitType, 1); };
        // With 1000 pixels across, a pixel width of 2 and a scale factor of 4, one pixel is 0.5
        // units and the image is 500 units wide, before conversion to the display unit.
        m_dImageWidth = toDisplay(image->GetWidth() * perPixelX);
        m_dImageHeight = toDisplay(image->GetHeight() * perPixelY);
        // The lower limit is applied last, so two pixels win even in an image narrower than that.
        // With 0.5 units per pixel and a width of 500, an entry of 0.2 becomes 1 and one of 800
        // becomes 500.
        m_dWidth = std::max(std::min(m_dWidth, m_dImageWidth), toDisplay(2 * perPixelX));
        m_dHeight = std::max(std::min(m_dHeight, m_dImageHeight), toDisplay(2 * perPixelY));
        // A margin may be 0 or as large as the whole image, and is held on its own without regard
        // to the opposite one.
        m_dLeft = std::max(std::min(m_dLeft, m_dImageWidth), 0.0);
        m_dRight = std::max(std::min(m_dRight, m_dImageWidth), 0.0);
        m_dTop = std::max(std::min(m_dTop, m_dImageHeight), 0.0);
        m_dBottom = std::max(std::min(m_dBottom, m_dImageHeight), 0.0);
        // Comes after the limits, so the height takes the corrected width and not the typed one.
        if (m_bLink)
            m_dHeight = m_dWidth;
    }
    writeEdits();
    return read;
}

std::array<double, 6> CSetRectangleNetGrid::GetValuesInImageUnit() const
{
    const int imageType = imageUnitType();
    const auto toImage = [&](double value) { return Units::ConvertValue(value, m_nUnitType, imageType, 1); };
    return {toImage(m_dWidth), toImage(m_dHeight), toImage(m_dLeft),
            toImage(m_dTop),   toImage(m_dRight),  toImage(m_dBottom)};
}

void CSetRectangleNetGrid::Apply()
{
    // Normalise() can bring up a message, and the focus changes that follow could lead back here.
    if (m_applying)
        return;
    m_applying = true;
    Normalise();
    const CImageInfo *image = m_view ? m_view->GetImage() : nullptr;
    if (image && !image->IsEmpty()) {
        // Taken after Normalise(), so the view is given corrected values and not raw entries.
        const std::array<double, 6> v = GetValuesInImageUnit();
        m_view->SetRectangleGrid(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    m_applying = false;
}

void CSetRectangleNetGrid::applyAndHide()
{
    Apply();
    hide();
}

// The base method is not called, so no result is set and no accepted signal is sent.
void CSetRectangleNetGrid::accept()
{
    applyAndHide();
}

void CSetRectangleNetGrid::reject()
{
    // Escape keeps the edits: it applies them as Enter does.
    applyAndHide();
}

void CSetRectangleNetGrid::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The view's image may have changed while the dialog was hidden, so limits, unit and image
    // size are worked out anew on showing.
    if (!m_applying)
        Normalise();
}

void CSetRectangleNetGrid::closeEvent(QCloseEvent *event)
{
    SaveSettings();
    // Refusing the event keeps Qt from closing the window itself; hiding it leaves the object
    // ready to be shown again.
    event->ignore();
    hide();
}

bool CSetRectangleNetGrid::eventFilter(QObject *watched, QEvent *event)
{
    const bool isEdit = std::find(m_edits.begin(), m_edits.end(), watched) != m_edits.end();
    // Focus changes during Apply() or while the dialog is hidden must not change the net.
    if (isEdit && !m_applying && isVisible()) {
        if (event->type() == QEvent::FocusIn) {
            Normalise();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving an edit for another control applies the net; the dialog going away does not.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                Apply();
        }
    }
    // The filter merely watches: the event still goes on to the edit, which needs it for its
    // cursor.
    return QDialog::eventFilter(watched, event);
}

void CSetRectangleNetGrid::SaveSettings()
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    // Saves the members, in the display unit, and not text that is still unread in an edit.
    const double members[] = {m_dWidth, m_dHeight, m_dLeft, m_dTop, m_dRight, m_dBottom};
    for (int i = 0; i < 6; ++i)
        profile.writeString(kGridSection, kGridKeys[std::size_t(i)], numbertext::Write(members[i]));
    profile.writeInt(kGridSection, kLinkKey, m_bLink);
    SaveWndPosToRegistry(this, kWindowName);
}

// ---- CGridPropertiesDlg

CGridPropertiesDlg::CGridPropertiesDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CGridPropertiesDlg"));
    setWindowTitle(QStringLiteral("Grid properties"));
    auto *layout = new QVBoxLayout(this);
    auto *colorRow = new QHBoxLayout;
    auto *change = new QPushButton(QStringLiteral("Change color..."));
    change->setObjectName(QStringLiteral("ChangeColor"));
    m_swatch = new QFrame;
    m_swatch->setObjectName(QStringLiteral("ColorSwatch"));
    m_swatch->setFrameShape(QFrame::Panel);
    m_swatch->setFrameShadow(QFrame::Sunken);
    m_swatch->setMinimumSize(40, 20);
    // The colour is shown as the frame's background, which Qt fills only with this switched on.
    m_swatch->setAutoFillBackground(true);
    colorRow->addWidget(change);
    colorRow->addWidget(m_swatch);
    layout->addLayout(colorRow);
    auto *thicknessRow = new QHBoxLayout;
    thicknessRow->addWidget(new QLabel(QStringLiteral("Thickness:")));
    m_thickness = new QSpinBox;
    m_thickness->setObjectName(QStringLiteral("Thickness"));
    // The arrows step within 1..10; a wider width can be typed.
    m_thickness->setRange(1, 100);
    thicknessRow->addWidget(m_thickness);
    layout->addLayout(thicknessRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(change, &QPushButton::clicked, this, &CGridPropertiesDlg::ChangeColor);
    // The pointer names the base method, but the call is virtual, so OK runs this class's accept()
    // and the thickness is taken.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CGridPropertiesDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Filled on showing and not in the constructor, because the caller sets the members in
    // between. The box holds the value within its range, so a thickness of 0 shows as 1.
    m_thickness->setValue(m_nThickness);
    showColor();
}

void CGridPropertiesDlg::showColor()
{
    QPalette palette = m_swatch->palette();
    // A COLORREF keeps red in its lowest byte: the initial 65280 is 255 * 256, which gives red 0,
    // green 255 and blue 0.
    palette.setColor(QPalette::Window, QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
    m_swatch->setPalette(palette);
    m_swatch->update();
}

void CGridPropertiesDlg::ChangeColor()
{
    QColorDialog dialog(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)), this);
    dialog.setObjectName(QStringLiteral("QColorDialog"));
    if (platform::Prompts::current().runDialog(dialog, QStringLiteral("QColorDialog")) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.currentColor();
    // The member changes as soon as the colour dialog is accepted, even if this dialog is
    // cancelled later; the thickness waits for OK.
    m_color = RGB(chosen.red(), chosen.green(), chosen.blue());
    showColor();
}

void CGridPropertiesDlg::accept()
{
    m_nThickness = m_thickness->value();
    QDialog::accept();
}

/*
 * Turns a line stretched over a known distance in an image into a length per pixel.
 * CCalibrateDistance holds the two ends and the unit and reads the typed length back from its
 * modeless dialog, while the dialog reads pixel length and unit from the line, so the two hold
 * pointers to each other. Dragging an end rewrites the length text. OK checks the result and sends
 * a registered message to the view, Cancel sends another, and neither closes the dialog itself.
 * That happens when the line is destroyed: its destructor detaches the dialog, which hides it, and
 * schedules its deletion.
 */
#include "measure/CalibrateDistance.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"
#include "libs/util/widgets/WndPos.h"
#include "measure/MeasureDocView.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString kDialogName = QStringLiteral("CalibrationDlg");
const QString kLatestUnit = QStringLiteral("LatestUnit");

// The angle of a quarter turn as the ticks have always been drawn with.
constexpr double kQuarterTurn = 1.57075;
// Image pixels within which a click grabs an end.
constexpr int kGrabDistance = 10;

// Plain pixel distance for the grab tests; unlike GetPixelLength it leaves the image's X/Y ratio
// out.
double distance(const QPoint &a, const QPoint &b)
{
    return std::hypot(double(a.x() - b.x()), double(a.y() - b.y()));
}

// A typed number, in the operator's locale or the C locale; 0 for text that is no number.
double parseNumber(const QString &text)
{
    // The operator's locale goes first: under a German one "0,25" reads as 0.25, while "0.25"
    // fails there and is read by the C locale below. Text that is valid in the locale keeps that
    // reading, so "1.500" is 1500 there.
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        return value;
    const double plain = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? plain : 0.0;
}

platform::WindowHandle viewHandle(IMeasureDocView *view)
{
    // A cross cast: the view can receive messages only if its concrete class is also a
    // MessageTarget. A null view or another class gives a default handle.
    auto *target = dynamic_cast<platform::MessageTarget *>(view);
    return target ? target->handle() : platform::WindowHandle();
}

} // namespace

// ---- Dialog

const QStringList &CEditCalibratedLengthDlg::Units()
{
    static const QStringList units{QStringLiteral("µm"), QStringLiteral("mm"), QStringLiteral("m"),
                                   QStringLiteral("thou"), QStringLiteral("inch")};
    return units;
}

// Runs inside the line's own constructor, so it may read only what the line has set by then: the
// ends, the unit, the unit choice and the view. A null line is accepted; the pixel length then
// shows 0 and the unit is locked.
CEditCalibratedLengthDlg::CEditCalibratedLengthDlg(CCalibrateDistance *line, const QString &title,
                                                   const QString &magnification, const QString &opticalZoom,
                                                   double viewZoom, platform::WindowHandle view, QWidget *parent)
    : QDialog(parent)
    , m_pLine(line)
    , m_view(view)
    , m_strWarning(platform::loadString(IDS_SHORT_LINE_WARNING))
    , m_strMagnification(magnification)
    , m_strOpticalZoom(opticalZoom)
    , m_strDisplayZoom(QString::asprintf("%.0f%%", viewZoom * 100.0))
    , m_strTitle(title)
{
    setObjectName(QStringLiteral("CEditCalibratedLengthDlg"));
    setWindowTitle(QStringLiteral("Calibrate objective"));
    setModal(false);

    const auto readOnly = [](const QString &name) {
        // Created without a parent; adding the edits to the layout makes the dialog their owner.
        auto *edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setReadOnly(true);
        return edit;
    };
    m_magnification = readOnly(QStringLiteral("Magnification"));
    m_opticalZoom = readOnly(QStringLiteral("OpticalZoom"));
    m_displayZoom = readOnly(QStringLiteral("DisplayZoom"));
    m_pixels = readOnly(QStringLiteral("LengthInPixels"));
    m_warning = new QLabel;
    m_warning->setObjectName(QStringLiteral("Warning"));
    m_length = new QLineEdit;
    m_length->setObjectName(QStringLiteral("Length"));
    m_unit = new QComboBox;
    m_unit->setObjectName(QStringLiteral("Unit"));
    // Editable, so that a unit outside the list, such as "pixels", can be shown and typed.
    m_unit->setEditable(true);
    m_unit->addItems(Units());

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Magnification:"), m_magnification);
    form->addRow(QStringLiteral("Optical zoom:"), m_opticalZoom);
    form->addRow(QStringLiteral("Current display zoom:"), m_displayZoom);
    form->addRow(QStringLiteral("Length in pixels:"), m_pixels);
    form->addRow(QString(), m_warning);
    form->addRow(QStringLiteral("&Length:"), m_length);
    form->addRow(QStringLiteral("Unit:"), m_unit);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditCalibratedLengthDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditCalibratedLengthDlg::reject);
    layout->addWidget(buttons);

    // An uncalibrated image takes the unit last calibrated with, when the operator may choose one.
    const QString unit = line ? line->GetUnit() : QString();
    const bool unitChoice = line && line->GetUnitChoice() != 0;
    if (unitChoice
        && (unit.compare(QStringLiteral("pixels"), Qt::CaseInsensitive) == 0
            || unit.compare(QStringLiteral("pixel"), Qt::CaseInsensitive) == 0)) {
        const QString latest =
            platform::ProfileStore::instance().readString(kDialogName, kLatestUnit, QStringLiteral("pixels"));
        // The unit goes into the line and not into the combo box, because UpdateControls below
        // copies it from the line. With "mm" stored, an image in pixels opens with mm selected;
        // with nothing stored it stays at pixels.
        line->SetUnit(latest);
    }
    m_unit->setEnabled(unitChoice);
    LoadWndPosFromRegistry(this, kDialogName, WndPosKeepSize);
    setWindowTitle(m_strTitle);
    UpdateControls();

    // textEdited and activated fire for the operator's input, not for setText or setCurrentIndex,
    // so UpdateControls cannot trigger itself through these connections.
    connect(m_length, &QLineEdit::textEdited, this, [this] { UpdateControls(); });
    connect(m_unit, &QComboBox::activated, this, [this](int index) {
        if (m_pLine && index >= 0)
            m_pLine->SetUnit(m_unit->itemText(index));
        UpdateControls();
    });
}

CEditCalibratedLengthDlg::~CEditCalibratedLengthDlg()
{
    // After DetachLine the line pointer is null and this stores just the window position. If the
    // parent window destroys the dialog first, the line still exists and its unit is stored as
    // well.
    saveState();
}

QString CEditCalibratedLengthDlg::GetLengthText() const
{
    return m_length->text();
}

void CEditCalibratedLengthDlg::SetLengthText(const QString &text)
{
    m_length->setText(text);
    // setText emits no textEdited, so the refresh has to be called here.
    UpdateControls();
}

void CEditCalibratedLengthDlg::UpdateControls()
{
    const int pixels = m_pLine ? m_pLine->GetPixelLength() : 0;
    m_pixels->setText(QString::number(pixels));
    // 399 pixels show the warning and 400 clear it, the same limit that accept and paintFigure
    // use.
    m_warning->setText(pixels < CCalibrateDistance::RecommendedPixelLength ? m_strWarning : QString());
    m_magnification->setText(m_strMagnification);
    m_opticalZoom->setText(m_strOpticalZoom);
    m_displayZoom->setText(m_strDisplayZoom);
    if (!m_pLine)
        return;
    const QSignalBlocker block(m_unit);
    const QString unit = m_pLine->GetUnit();
    int index = -1;
    // Case is ignored, so "MM" selects "mm". Without a match the index stays -1.
    for (int i = 0; i < m_unit->count(); ++i)
        if (m_unit->itemText(i).compare(unit, Qt::CaseInsensitive) == 0)
            index = i;
    m_unit->setCurrentIndex(index);
    // Has to follow setCurrentIndex, which clears the edit text when given -1.
    if (index < 0)
        m_unit->setEditText(unit);
}

void CEditCalibratedLengthDlg::DetachLine()
{
    // Must run while the pointer is still set, because saveState takes the unit from the line.
    saveState();
    m_pLine = nullptr;
    hide();
}

void CEditCalibratedLengthDlg::saveState()
{
    SaveWndPosToRegistry(this, kDialogName);
    // The constructor offers this unit to the next image that is still measured in pixels.
    if (m_pLine)
        platform::ProfileStore::instance().writeString(kDialogName, kLatestUnit, m_pLine->GetUnit());
}

// The checks run in this order: short line, positive length, possible pixel size, unknown unit.
// The unit is written to the line before the last three, so it stays there even when one of them
// turns the calibration down.
void CEditCalibratedLengthDlg::accept()
{
    if (!m_pLine)
        return;
    platform::Prompts &prompts = platform::Prompts::current();
    using Prompts = platform::Prompts;
    // A question runs its own event loop, in which the calibration may end and take the line (and
    // this dialog) with it; after each one there may be nothing left to accept.
    const QPointer<CEditCalibratedLengthDlg> self(this);
    // The question is asked only for a line under 400 pixels; an answer other than Yes leaves the
    // dialog open for another try.
    if (m_pLine->GetPixelLength() < CCalibrateDistance::RecommendedPixelLength
        && prompts.messageBox(IDS_SHORT_LINE_QUESTION, Prompts::Buttons::YesNo, Prompts::Icon::Question)
               != Prompts::Button::Yes)
        return;
    // self is tested first: once the dialog is gone, reading m_pLine would touch freed memory.
    if (!self || !m_pLine)
        return;
    // A unit that was typed rather than picked may so far exist only in the combo box, and the
    // checks below read it from the line.
    m_pLine->SetUnit(m_unit->currentText());
    UpdateControls();
    // A line without length, or a length that is no positive number, calibrates nothing; nor
    // does a length whose pixel size no image can have (a slip such as "1e300").
    if (!m_pLine->HasValidCalibration()) {
        // No member is used once this box has closed, so the branch needs no test of self.
        prompts.messageBox(IDS_NO_CALIBRATION_LENGTH, Prompts::Buttons::Ok, Prompts::Icon::Warning);
        return;
    }
    if (!Units::IsPhysicalPixelSize(m_pLine->GetUnitsPerPixel(), m_pLine->GetUnit())) {
        // The text is built before the box opens, while the line it quotes surely exists.
        prompts.messageBox(platform::formatString(IDS_CALIBRATION_OUT_OF_RANGE,
                                                  qUtf8Printable(QString::number(m_pLine->GetUnitsPerPixel(), 'g', 3)),
                                                  qUtf8Printable(m_pLine->GetUnit())),
                           Prompts::Buttons::Ok, Prompts::Icon::Warning);
        return;
    }
    if (Units::GetUnitType(m_pLine->GetUnit()) == Units::Unknown
        && prompts.messageBox(IDS_UNKNOWN_UNIT_QUESTION, Prompts::Buttons::YesNo, Prompts::Icon::Question)
               != Prompts::Button::Yes)
        return;
    if (!self || !m_pLine)
        return;
    // Stored ahead of the message, since the line whose unit is read may not survive the answer.
    saveState();
    // Registered at the first OK and kept for the rest of the run.
    static const platform::MessageId accepted = platform::MessageHub::instance().registerMessage(
        QString::fromLatin1(platform::messages::imageView::CalibrationAccepted));
    // The answer may delete the line and this dialog's owner; nothing here is touched afterwards.
    platform::MessageHub::instance().send(m_view, accepted, qint64(0), qint64(0));
}

void CEditCalibratedLengthDlg::reject()
{
    // QDialog also brings the Escape key here. The unit is stored on Cancel too, so one that was
    // picked and then abandoned is still offered next time.
    saveState();
    static const platform::MessageId aborted = platform::MessageHub::instance().registerMessage(
        QString::fromLatin1(platform::messages::imageView::CalibrationAborted));
    platform::MessageHub::instance().send(m_view, aborted, qint64(0), qint64(0));
}

// ---- Calibration line

CCalibrateDistance::CCalibrateDistance(IMeasureDocView *view, const QString &title, const QString &magnification,
                                       const QString &opticalZoom, double pixelSize, double scaleFactor,
                                       double zoomFactor, const QString &unit, int unitChoice)
    : m_strUnit(unit)
    , m_bUnitChoice(unitChoice)
    , m_dDisplayFactor(scaleFactor != 0.0 ? pixelSize / scaleFactor : 0.0)
    , m_dZoomFactor(zoomFactor)
    , m_dScaleFactor(scaleFactor)
    , m_pView(view)
{
    // Read as a COLORREF, 255 fills the low byte alone, which is red.
    SetColor(255);
    // The line starts level at mid-height over the middle 80 percent of the width: an image of
    // 1000 x 800 gives (100, 400) to (900, 400), 800 pixels long. An image 400 wide gives 320,
    // which is short from the start. Without a view both ends are (0, 0).
    const QRect rect = view ? view->GetImageRect() : QRect();
    m_ptFirst = QPoint(int(rect.width() * 0.1), rect.height() / 2);
    m_ptSecond = QPoint(int(rect.width() * 0.9), rect.height() / 2);
    QWidget *window = view ? view->GetWindow() : nullptr;
    // The ends must be set before this, as the dialog's constructor already asks for the pixel
    // length.
    m_pDlg = new CEditCalibratedLengthDlg(this, title, magnification, opticalZoom, view ? view->GetZoom() : 1.0,
                                          viewHandle(view), window);
    m_pDlg->SetLengthText(FormatDisplayLength());
    m_pDlg->show();
}

CCalibrateDistance::~CCalibrateDistance()
{
    // Released first, so that the window does not keep the mouse for a line that no longer exists.
    releaseCapture();
    // Null if the dialog was already destroyed together with its parent window.
    if (CEditCalibratedLengthDlg *dialog = m_pDlg.data()) {
        dialog->DetachLine();
        // The dialog may be the one whose OK or Cancel ended the calibration; it goes once that returns.
        dialog->deleteLater();
    }
}

int CCalibrateDistance::GetPixelLength() const
{
    // With a ratio of 2, ends 300 pixels apart across and 200 down give sqrt(300² + 400²) = 500.
    // Without a view or an image the ratio counts as 1. The cut to int makes 399.9 a short line of
    // 399.
    const CImageInfo *image = m_pView ? m_pView->GetImage() : nullptr;
    const double xy = image ? image->GetXYRatio() : 1.0;
    const double dx = std::abs(double(m_ptSecond.x() - m_ptFirst.x()));
    const double dy = std::abs(double(m_ptSecond.y() - m_ptFirst.y()));
    return int(std::sqrt(dx * dx + (xy * dy) * (xy * dy)));
}

double CCalibrateDistance::GetEnteredLength() const
{
    // Parsed anew at each call, so the result follows the text as it stands; a destroyed dialog
    // counts as length 0.
    return m_pDlg ? parseNumber(m_pDlg->GetLengthText()) : 0.0;
}

double CCalibrateDistance::GetUnitsPerPixel() const
{
    const int pixels = GetPixelLength();
    // Ends less than one pixel apart are cut to 0 and must not reach the division.
    if (pixels == 0)
        return 0.0;
    // For 800 pixels, a typed 100 and a scale factor of 1 the result is 0.125. An untouched length
    // text leads back to the pixel size given to the constructor, apart from the rounding to six
    // decimals.
    return GetEnteredLength() * m_dScaleFactor / pixels;
}

bool CCalibrateDistance::HasValidCalibration() const
{
    const double unitsPerPixel = GetUnitsPerPixel();
    // Only that there is a length: whether an image can have the pixel size it gives is asked apart,
    // so that a slip such as "1e300" gets the message that names it.
    return GetPixelLength() > 0 && GetEnteredLength() > 0.0 && std::isfinite(unitsPerPixel) && unitsPerPixel > 0.0;
}

QString CCalibrateDistance::FormatDisplayLength() const
{
    // Written in the locale that parseNumber tries first, so the text reads back as the same
    // number. 800 pixels at a display factor of 0.25 show 200 with six decimals.
    return QLocale().toString(GetPixelLength() * m_dDisplayFactor, 'f', 6);
}

bool CCalibrateDistance::OnLButtonDown(unsigned, const QPoint &client, QWidget *window, double zoom, int scrollX,
                                       int scrollY)
{
    const QPoint point = ConvertToImageCoord(client, zoom, scrollX, scrollY);
    // The limit itself is outside: an offset of (6, 7) is about 9.2 and grabs, (6, 8) is exactly
    // 10 and does not. Where both ends are in reach the first one wins.
    if (distance(point, m_ptFirst) < kGrabDistance)
        m_nDragHandle = 1;
    else if (distance(point, m_ptSecond) < kGrabDistance)
        m_nDragHandle = 2;
    else
        m_nDragHandle = 0;
    if (m_nDragHandle == 0)
        return false;
    // m_bCapture alone marks the drag. The mouse grab is an addition for a visible window, since
    // Qt lets no hidden widget take it.
    m_bCapture = true;
    m_captureWindow = window;
    if (window && window->isVisible())
        window->grabMouse();
    return true;
}

int CCalibrateDistance::DoMouseMove(unsigned, const QPoint &client, QWidget *window, double zoom, int scrollX,
                                    int scrollY)
{
    const QPoint point = ConvertToImageCoord(client, zoom, scrollX, scrollY);
    if (m_bCapture) {
        // The point is taken as it comes, so an end may be dragged outside the image.
        if (m_nDragHandle == 1)
            m_ptFirst = point;
        else if (m_nDragHandle == 2)
            m_ptSecond = point;
        if (m_pView)
            m_pView->RedrawNow();
        // This replaces a length the operator has typed, so the known length has to be entered
        // after the ends are in place.
        if (m_pDlg)
            m_pDlg->SetLengthText(FormatDisplayLength());
        return 1;
    }
    // Without a drag the move only shows, by cursor and answer, that an end is within reach.
    if (distance(point, m_ptFirst) < kGrabDistance || distance(point, m_ptSecond) < kGrabDistance) {
        if (window)
            window->setCursor(Qt::SizeAllCursor);
        return 1;
    }
    return 0;
}

int CCalibrateDistance::DoLButtonUp(unsigned flags, const QPoint &client, QWidget *window, double zoom,
                                    int scrollX, int scrollY)
{
    // The base class runs while the drag is still in force. m_nDragHandle keeps its value
    // afterwards, which moves nothing once m_bCapture is false.
    const int answer = CMeasure::DoLButtonUp(flags, client, window, zoom, scrollX, scrollY);
    releaseCapture();
    return answer;
}

void CCalibrateDistance::releaseCapture()
{
    // The grab is returned only if this window still holds it, so one taken by another widget is
    // left alone. The QPointer is null if the window was destroyed during the drag. A second call
    // changes nothing.
    if (m_captureWindow && QWidget::mouseGrabber() == m_captureWindow.data())
        m_captureWindow->releaseMouse();
    m_captureWindow = nullptr;
    m_bCapture = false;
}

double CCalibrateDistance::lineAngle() const
{
    // Ends on the same point would give 0 / 0, which is NaN and would spoil the tick coordinates.
    if (GetPixelLength() == 0)
        return kQuarterTurn;
    // A vertical line divides by zero on purpose: atan of an infinity is a quarter turn.
    return std::atan(double(m_ptSecond.y() - m_ptFirst.y()) / double(m_ptSecond.x() - m_ptFirst.x()));
}

QLine CCalibrateDistance::tickAt(const QPoint &end, double half) const
{
    // The tick runs from the end a quarter turn to either side of the line. For a level line the
    // angle is 0, so with a half-length of 120 it reaches about 120 pixels up and down; the casts
    // cut fractions off.
    const double a = lineAngle();
    return QLine(int(end.x() + half * std::cos(a + kQuarterTurn)), int(end.y() + half * std::sin(a + kQuarterTurn)),
                 int(end.x() + half * std::cos(a - kQuarterTurn)), int(end.y() + half * std::sin(a - kQuarterTurn)));
}

std::vector<QLine> CCalibrateDistance::GetFigure() const
{
    const int pixels = GetPixelLength();
    // Ticks grow with the line but not below 10: 800 pixels give 120, 50 pixels give 10. A line
    // without length gets 100, so that it remains visible.
    const double half = pixels == 0 ? 100.0 : std::max(10.0, 0.15 * pixels);
    return {QLine(m_ptFirst, m_ptSecond), tickAt(m_ptFirst, half), tickAt(m_ptSecond, half)};
}

void CCalibrateDistance::paintFigure(QPainter &painter, const std::vector<QLine> &lines) const
{
    const COLORREF color = GetColor();
    QPen pen(QColor(GetRValue(color), GetGValue(color), GetBValue(color)), 1);
    // A cosmetic pen stays one pixel wide under the scaling that Draw applies.
    pen.setCosmetic(true);
    // The length is in image pixels, so zooming does not switch between solid and dashed.
    pen.setStyle(std::abs(GetPixelLength()) > RecommendedPixelLength - 1 ? Qt::SolidLine : Qt::DashLine);
    painter.setPen(pen);
    for (const QLine &line : lines)
        painter.drawLine(line);
}

void CCalibrateDistance::Draw(QPainter *painter, int scrollX, int scrollY, double zoom) const
{
    if (!painter)
        return;
    painter->save();
    // Scale before translate makes the scroll offset count in image pixels: at zoom 2 and scroll
    // 10, image x 60 lands at (60 - 10) * 2 = 100.
    painter->scale(zoom, zoom);
    painter->translate(-scrollX, -scrollY);
    paintFigure(*painter, GetFigure());
    painter->restore();
}

void CCalibrateDistance::DoPaintDD(QPainter *painter, QWidget *, bool, int scrollX, int scrollY, double zoom) const
{
    if (!painter)
        return;
    // The painter works in the window's logical pixels, so the screen's scale needs no handling here.
    const QPoint first = ConvertToClientCoord(m_ptFirst, zoom, scrollX, scrollY);
    const QPoint second = ConvertToClientCoord(m_ptSecond, zoom, scrollX, scrollY);
    // The painter is not scaled here, so the zoom goes into the tick length by hand. tickAt takes
    // just the position from the converted ends; the angle still comes from the image coordinates.
    const double half = 100.0 * zoom;
    painter->save();
    paintFigure(*painter, {QLine(first, second), tickAt(first, half), tickAt(second, half)});
    painter->restore();
}

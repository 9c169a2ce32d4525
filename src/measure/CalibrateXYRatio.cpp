/*
 * Finds the X/Y ratio of an image's pixels from a cross of two lines that the operator lays over
 * spans of equal true length. The tool owns the ends, A and B of the horizontal line and C and D
 * of the vertical one; the dialog holds the ratio and works on those ends directly. Dragging
 * changes the ends and then refreshes the dialog, while typing a distance changes the ends from
 * the dialog, and both ways the ratio is computed anew from the lines. OK and Cancel send
 * registered messages to the view, and the tool's destructor detaches the dialog and schedules its
 * deletion.
 */
#include "measure/CalibrateXYRatio.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/VideoInputUnit.h"
#include "measure/MeasureDocView.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "services/Accessors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Image pixels within which a click grabs an end.
constexpr int kCornerGrabDistance = 10;
// Half the length of an end tick, in image pixels for Draw and in client pixels for DoPaintDD.
constexpr int kTick = 20;
// The longest half line the tool lays out, far beyond any frame: the edits take distances of up to
// ten digits, and the ends must stay integer coordinates in the image and, zoomed, on the screen.
constexpr double kMaxHalfLength = 1000000.0;

// Takes no account of the X/Y ratio, so the grab zone is a circle in raw image pixels.
double distanceBetween(const QPoint &a, const QPoint &b)
{
    return std::hypot(double(a.x() - b.x()), double(a.y() - b.y()));
}

// The X/Y ratio of lines laid over spans of one true length, `x` pixels across and `y` down, cut to
// three decimals as the dialog shows it. Lengths take a pixel's height as its width times the ratio,
// so the ratio that makes both spans measure alike is x / y (a round feature 197 pixels across and
// 99 down gives 1.989).
double ratioOf(double x, double y)
{
    // The cut is no rounding: 200 / 300 gives 0.666. Callers keep y from being 0. A ratio under
    // 0.001 becomes 0, which accept refuses.
    return std::trunc(x / y * 1000.0) / 1000.0;
}

platform::WindowHandle handleOfView(IMeasureDocView *view)
{
    // A view that is null or no MessageTarget gives a default handle.
    auto *target = dynamic_cast<platform::MessageTarget *>(view);
    return target ? target->handle() : platform::WindowHandle();
}

} // namespace

// ---- Dialog

CEditXYRatioDlg::CEditXYRatioDlg(CCalibrateXYRatio *tool, platform::WindowHandle view, QWidget *parent)
    : QDialog(parent)
    , m_pTool(tool)
    , m_view(view)
{
    setObjectName(QStringLiteral("CEditXYRatioDlg"));
    setWindowTitle(QStringLiteral("Calibrate X/Y ratio"));
    setModal(false);

    m_xDistance = new QLineEdit;
    m_xDistance->setObjectName(QStringLiteral("XDistance"));
    m_yDistance = new QLineEdit;
    m_yDistance->setObjectName(QStringLiteral("YDistance"));
    m_ratio = new QLineEdit;
    m_ratio->setObjectName(QStringLiteral("Ratio"));
    m_ratio->setReadOnly(true);
    auto *reset = new QPushButton(QStringLiteral("Reset"));
    reset->setObjectName(QStringLiteral("Reset"));
    // Keeps Enter in one of the edits from pressing Reset.
    reset->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Relative &X-distance:"), m_xDistance);
    form->addRow(QStringLiteral("Relative &Y-distance:"), m_yDistance);
    form->addRow(QStringLiteral("Current X/Y ratio:"), m_ratio);
    layout->addLayout(form);
    layout->addWidget(reset);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditXYRatioDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEditXYRatioDlg::reject);
    layout->addWidget(buttons);

    // textEdited reports typing and not setText, so the values UpdateControls writes do not come
    // back as edits.
    connect(m_xDistance, &QLineEdit::textEdited, this, [this] { onDistanceEdited(); });
    connect(m_yDistance, &QLineEdit::textEdited, this, [this] { onDistanceEdited(); });
    connect(reset, &QPushButton::clicked, this, [this] {
        // Set before ResetLines, which lays the lines out anew and refreshes the controls at its
        // end.
        m_dRatio = 1.0;
        if (m_pTool)
            m_pTool->ResetLines();
    });
}

void CEditXYRatioDlg::UpdateControls()
{
    if (!m_pTool)
        return;
    // The lines are parallel to the axes, so one coordinate gives the length; abs allows for ends
    // dragged past each other.
    const int x = std::abs(m_pTool->m_ptA.x() - m_pTool->m_ptB.x());
    const int y = std::abs(m_pTool->m_ptC.y() - m_pTool->m_ptD.y());
    // Without a vertical distance there is no ratio; the last one stays.
    if (y != 0)
        m_dRatio = ratioOf(x, y);
    // An edit that already reads as its line's length keeps its text, so that a distance being
    // typed is not rewritten under the operator's keys.
    const auto show = [](QLineEdit *edit, int value) {
        // The comparison is by value: "0400" reads as 400 and stays for a line of 400, while
        // unreadable text or another number is replaced.
        bool ok = false;
        const double shown = QLocale().toDouble(edit->text().trimmed(), &ok);
        if (!ok || shown != value) {
            const QSignalBlocker block(edit);
            edit->setText(QString::number(value));
        }
    };
    show(m_xDistance, x);
    show(m_yDistance, y);
    m_ratio->setText(QLocale().toString(m_dRatio, 'f', 3));
}

// Takes the ratio from the typed distances without moving the lines. Unreadable, negative or too
// large input returns false and changes nothing; a vertical distance of 0 returns true but keeps
// the old ratio.
bool CEditXYRatioDlg::ReadControls()
{
    const QLocale locale;
    bool okX = false;
    bool okY = false;
    const double x = locale.toDouble(m_xDistance->text().trimmed(), &okX);
    const double y = locale.toDouble(m_yDistance->text().trimmed(), &okY);
    if (!okX || !okY || x < 0.0 || y < 0.0 || x > MaxDistance || y > MaxDistance)
        return false;
    if (y > 0.0)
        m_dRatio = ratioOf(x, y);
    return true;
}

void CEditXYRatioDlg::onDistanceEdited()
{
    if (!m_pTool)
        return;
    const QLocale locale;
    bool okX = false;
    bool okY = false;
    const double x = locale.toDouble(m_xDistance->text().trimmed(), &okX);
    const double y = locale.toDouble(m_yDistance->text().trimmed(), &okY);
    // Half-typed or unusable text leaves the lines and the ratio as they were until it becomes a
    // number in range. Both edits must be readable, even if only one was changed.
    if (!okX || !okY || x < 0.0 || y < 0.0 || x > MaxDistance || y > MaxDistance)
        return;
    CCalibrateXYRatio &tool = *m_pTool;
    // Each line takes the typed length whole (an odd one too), centred where it was.
    const int lengthX = int(std::min(std::trunc(x), 2 * kMaxHalfLength));
    const int lengthY = int(std::min(std::trunc(y), 2 * kMaxHalfLength));
    // A typed 401 on a line from 184 to 584 keeps the middle at 384: A goes to 384 - 200 = 184 and
    // B to 184 + 401 = 585. Deriving B from A, and not from the middle, keeps the odd pixel.
    const int middleX = (tool.m_ptA.x() + tool.m_ptB.x()) / 2;
    tool.m_ptA.setX(middleX - lengthX / 2);
    tool.m_ptB.setX(tool.m_ptA.x() + lengthX);
    const int middleY = (tool.m_ptC.y() + tool.m_ptD.y()) / 2;
    tool.m_ptC.setY(middleY - lengthY / 2);
    tool.m_ptD.setY(tool.m_ptC.y() + lengthY);
    // The lines now span the typed distances: the ratio is theirs.
    UpdateControls();
    tool.InvalidateView();
}

void CEditXYRatioDlg::accept()
{
    if (!m_pTool)
        return;
    const int x = std::abs(m_pTool->m_ptA.x() - m_pTool->m_ptB.x());
    const int y = std::abs(m_pTool->m_ptC.y() - m_pTool->m_ptD.y());
    // Brings m_dRatio up to date with the lines before it is tested. The lengths were taken above
    // because a vertical length of 0 leaves an older ratio standing, which would otherwise pass.
    UpdateControls();
    // Lines without length give no ratio.
    if (x == 0 || y == 0 || !(m_dRatio > 0.0) || !std::isfinite(m_dRatio)) {
        platform::Prompts::current().messageBox(IDS_NO_XY_DISTANCE, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
        return;
    }
    // The id is looked up once and kept for later calls.
    static const platform::MessageId accepted = platform::MessageHub::instance().registerMessage(
        QString::fromLatin1(platform::messages::imageView::XYCalibrationAccepted));
    // The answer deletes the tool; nothing here is touched afterwards.
    platform::MessageHub::instance().send(m_view, accepted, qint64(1), qint64(0));
}

void CEditXYRatioDlg::reject()
{
    // Unlike accept this makes no use of the tool. The Escape key arrives here as well, through
    // QDialog.
    static const platform::MessageId aborted = platform::MessageHub::instance().registerMessage(
        QString::fromLatin1(platform::messages::imageView::XYCalibrationAborted));
    platform::MessageHub::instance().send(m_view, aborted, qint64(2), qint64(0));
}

// ---- Tool

CCalibrateXYRatio::CCalibrateXYRatio(IMeasureDocView *view)
    : m_pView(view)
{
    SetColor(255);
    m_dlg = new CEditXYRatioDlg(this, handleOfView(view), view ? view->GetWindow() : nullptr);
    const CExternalMachine *device = GetCurrentInputDevice();
    // The device's ratio has to be in place before ResetLines, which refreshes the dialog and
    // computes the ratio again from the lines it has laid out. Without a device the start value is
    // 1.
    m_dlg->m_dRatio = device ? device->GetXYRatio() : 1.0;
    ResetLines();
    m_dlg->show();
}

CCalibrateXYRatio::~CCalibrateXYRatio()
{
    // Gives the mouse back before the tool goes, so that the window is not left grabbing it.
    releaseCapture();
    // Null if the parent window has already destroyed the dialog.
    if (CEditXYRatioDlg *dialog = m_dlg.data()) {
        dialog->DetachTool();
        // The dialog may be the one whose OK or Cancel ended the calibration; it goes once that returns.
        dialog->deleteLater();
    }
}

QString CCalibrateXYRatio::GetDataWndString() const
{
    return QStringLiteral("Stub for GetDataWndString DISTANCE");
}

QString CCalibrateXYRatio::GetStatusBarString() const
{
    return QStringLiteral("Stub for GetStatusBarString");
}

void CCalibrateXYRatio::ResetLines()
{
    // Without a camera this cross stays: both lines are 400 long and meet in their middles at
    // (384, 288), which gives a ratio of 1.000.
    m_ptA = QPoint(184, 288);
    m_ptB = QPoint(584, 288);
    m_ptC = QPoint(384, 88);
    m_ptD = QPoint(384, 488);
    CExternalMachine *device = GetCurrentInputDevice();
    CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr;
    if (camera) {
        const QSize frame = camera->GetFrameSize();
        // Sized by the shorter side of the frame: for 640 x 480, m is 480, b 240 and x 96, so the
        // vertical line runs from 144 to 336.
        const int m = std::min(frame.width(), frame.height());
        const int b = m / 2;
        const double x = 0.2 * m;
        const int lo = int(b - x);
        const int hi = int(b + x);
        // d starts as half the line and ends as the inset of A and B. With 96 and a ratio of 1.5
        // it is 96 - 144 = -48, so A is at 96 and B at 384: 288 pixels across for 192 down.
        int d = (hi - lo) / 2;
        // The horizontal line is the ratio times the vertical one: what a true square spans.
        const double ratio = GetRatio();
        // A ratio that is zero, negative or not finite is skipped, which leaves d at half the line
        // and puts A and B on or next to one point. The limit keeps the cast to int in range.
        if (ratio > 0.0 && std::isfinite(ratio))
            d -= int(std::min(d * ratio, kMaxHalfLength));
        m_ptA = QPoint(lo + d, b);
        m_ptB = QPoint(hi - d, b);
        m_ptC = QPoint(b, lo);
        m_ptD = QPoint(b, hi);
    }
    // Comes after the ends are set, since the dialog reads them.
    if (m_dlg)
        m_dlg->UpdateControls();
    InvalidateView();
}

// Answers the handle under the point: 1 for C, 2 for B, 3 for D, 4 for A, 5 for the crossing and 0
// for none. On short lines the zones overlap and the first test that fits wins, so the crossing
// gives way to the ends.
int CCalibrateXYRatio::hitTest(const QPoint &point) const
{
    if (distanceBetween(point, m_ptA) < kCornerGrabDistance)
        return 4;
    if (distanceBetween(point, m_ptB) < kCornerGrabDistance)
        return 2;
    if (distanceBetween(point, m_ptC) < kCornerGrabDistance)
        return 1;
    if (distanceBetween(point, m_ptD) < kCornerGrabDistance)
        return 3;
    // C and D share their x, and A and B their y, so this is where the two lines or their
    // extensions cross.
    if (distanceBetween(point, QPoint(m_ptD.x(), m_ptB.y())) < kCornerGrabDistance)
        return 5;
    return 0;
}

void CCalibrateXYRatio::setCursorFor(QWidget *window, int handle) const
{
    // The ends of the horizontal line show a sideways cursor and those of the vertical one an
    // upright cursor, though dragging an end also shifts its line crosswise.
    if (!window)
        return;
    switch (handle) {
    case 2:
    case 4:
        window->setCursor(Qt::SizeHorCursor);
        break;
    case 1:
    case 3:
        window->setCursor(Qt::SizeVerCursor);
        break;
    case 5:
        window->setCursor(Qt::SizeAllCursor);
        break;
    default:
        window->setCursor(Qt::ArrowCursor);
        break;
    }
}

void CCalibrateXYRatio::InvalidateView() const
{
    // update() only queues a repaint, so calls in quick succession during a drag can be merged by
    // Qt.
    if (QWidget *window = m_pView ? m_pView->GetWindow() : nullptr)
        window->update();
}

int CCalibrateXYRatio::DoLButtonDown(unsigned, const QPoint &client, QWidget *window, double zoom, int scrollX,
                                     int scrollY, int)
{
    // A press away from the handles stores 0 and answers 0, so no drag begins.
    m_nDragHandle = hitTest(ConvertToImageCoord(client, zoom, scrollX, scrollY));
    if (m_nDragHandle == 0)
        return 0;
    setCursorFor(window, m_nDragHandle);
    // The flag drives the drag; the grab is added for a visible window, as Qt lets no hidden
    // widget take the mouse.
    m_bCapture = true;
    m_captureWindow = window;
    if (window && window->isVisible())
        window->grabMouse();
    return 1;
}

int CCalibrateXYRatio::DoMouseMove(unsigned, const QPoint &client, QWidget *window, double zoom, int scrollX,
                                   int scrollY)
{
    const QPoint point = ConvertToImageCoord(client, zoom, scrollX, scrollY);
    // The cursor follows the point with or without a drag, and the answer is 1 in both cases.
    setCursorFor(window, hitTest(point));
    if (!m_bCapture)
        return 1;
    // Each case sets the shared coordinate at both ends of a line, which keeps the lines parallel
    // to the axes; the length formulas and the crossing test rely on that. The coordinate along
    // the line moves at the dragged end alone, so only this one changes the length.
    switch (m_nDragHandle) {
    case 1:
        m_ptC.setY(point.y());
        m_ptC.setX(point.x());
        m_ptD.setX(point.x());
        break;
    case 3:
        m_ptD.setY(point.y());
        m_ptC.setX(point.x());
        m_ptD.setX(point.x());
        break;
    case 2:
        m_ptB.setX(point.x());
        m_ptA.setY(point.y());
        m_ptB.setY(point.y());
        break;
    case 4:
        m_ptA.setX(point.x());
        m_ptA.setY(point.y());
        m_ptB.setY(point.y());
        break;
    // Moves each line crosswise only. Both lengths stay the same, so the dialog needs no refresh
    // below.
    case 5:
        m_ptA.setY(point.y());
        m_ptB.setY(point.y());
        m_ptC.setX(point.x());
        m_ptD.setX(point.x());
        break;
    default:
        break;
    }
    if (m_dlg && m_nDragHandle >= 1 && m_nDragHandle <= 4) {
        // The ratio read from the edits lasts only if the vertical line has shrunk to nothing;
        // otherwise UpdateControls replaces it with that of the lines.
        if (m_nDragHandle == 1 || m_nDragHandle == 3)
            m_dlg->ReadControls();
        m_dlg->UpdateControls();
    }
    InvalidateView();
    return 1;
}

int CCalibrateXYRatio::DoLButtonUp(unsigned, const QPoint &, QWidget *, double, int, int)
{
    // m_nDragHandle is left as it is; with m_bCapture false, moves no longer change the ends.
    releaseCapture();
    return 0;
}

void CCalibrateXYRatio::releaseCapture()
{
    // A grab that has since passed to another widget is not touched, and a window destroyed
    // meanwhile reads as null here.
    if (m_captureWindow && QWidget::mouseGrabber() == m_captureWindow.data())
        m_captureWindow->releaseMouse();
    m_captureWindow = nullptr;
    m_bCapture = false;
}

std::vector<QLine> CCalibrateXYRatio::Figure(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d,
                                             int tick)
{
    // The horizontal line comes first with an upright tick at each end, then the vertical line
    // with level ticks. The ticks need no angle, since the lines are parallel to the axes.
    return {QLine(a, b),
            QLine(a.x(), a.y() - tick, a.x(), a.y() + tick),
            QLine(b.x(), b.y() - tick, b.x(), b.y() + tick),
            QLine(c, d),
            QLine(c.x() - tick, c.y(), c.x() + tick, c.y()),
            QLine(d.x() - tick, d.y(), d.x() + tick, d.y())};
}

namespace {

void paintLines(QPainter &painter, COLORREF color, const std::vector<QLine> &lines)
{
    QPen pen(QColor(GetRValue(color), GetGValue(color), GetBValue(color)), 1);
    // Keeps the pen one pixel wide when the painter is scaled.
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (const QLine &line : lines)
        painter.drawLine(line);
}

} // namespace

void CCalibrateXYRatio::Draw(QPainter *painter, int scrollX, int scrollY, double zoom) const
{
    if (!painter)
        return;
    painter->save();
    // The painter does the conversion here, so the ticks grow with the image: 20 image pixels on
    // either side are 40 on the screen at zoom 2.
    painter->scale(zoom, zoom);
    painter->translate(-scrollX, -scrollY);
    paintLines(*painter, GetColor(), Figure(m_ptA, m_ptB, m_ptC, m_ptD, kTick));
    painter->restore();
}

void CCalibrateXYRatio::DoPaintDD(QPainter *painter, QWidget *, bool, int scrollX, int scrollY, double zoom) const
{
    if (!painter)
        return;
    // The painter works in the window's logical pixels, so the screen's scale needs no handling here.
    const auto client = [&](const QPoint &image) { return ConvertToClientCoord(image, zoom, scrollX, scrollY); };
    painter->save();
    // The points are converted before the ticks are added, so the ticks reach 20 client pixels at
    // whatever zoom.
    paintLines(*painter, GetColor(), Figure(client(m_ptA), client(m_ptB), client(m_ptC), client(m_ptD), kTick));
    painter->restore();
}

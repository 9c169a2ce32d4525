/*
 * Paints a horizontal slider by hand and keeps a progress value beside the slider's own value. The
 * progress value sets how far the channel is filled, while the inherited value places the thumb;
 * neither moves the other, though both are scaled by the same range. The setters store their value
 * and ask for a repaint, and painting derives all geometry afresh from the widget's size. Mouse
 * events maintain the hot and pressed flags that choose the thumb's colour, and a timer swaps the
 * stored colours while blinking.
 */
#include "app/controls/ProSliderCtrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// The channel's margin at each end, and a selection marker's width.
constexpr int kChannelMargin = 9;
constexpr int kMarkerWidth = 5;
constexpr int kThumbWidth = 10;
// How near the thumb the pointer must come to light it up.
constexpr int kHotReach = 2;
const QColor kBlinkNormal(102, 102, 204);
const QColor kBlinkGrey(204, 204, 204);

// Each channel is capped at 255: raising (255, 102, 0) by 10 gives (255, 112, 10).
QColor lighter(const QColor &color, int by)
{
    return QColor(std::min(color.red() + by, 255), std::min(color.green() + by, 255), std::min(color.blue() + by, 255));
}

// A rounded rectangle with a one-pixel lighter shape inside it.
void roundedShape(QPainter &painter, const QRect &rect, const QColor &color, int raise)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, 3, 3);
    painter.setBrush(lighter(color, raise));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 2, 2);
}

} // namespace

CProSliderCtrl::CProSliderCtrl(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_blinkTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("CProSliderCtrl"));
    // Without tracking, move events come only while a button is held, and the thumb would not
    // light up under a passing pointer.
    setMouseTracking(true);
    setRange(0, 100);
    // Only the interval is set here; the timer stays idle until SetBlink starts it.
    m_blinkTimer->setInterval(BlinkInterval);
    connect(m_blinkTimer, &QTimer::timeout, this, &CProSliderCtrl::Blink);
}

QColor CProSliderCtrl::SetBkColor(const QColor &color)
{
    const QColor old = std::exchange(m_background, color);
    update();
    return old;
}

QColor CProSliderCtrl::SetChannelColor(const QColor &color)
{
    const QColor old = std::exchange(m_channel, color);
    update();
    return old;
}

QColor CProSliderCtrl::SetThumbColor(const QColor &color)
{
    const QColor old = std::exchange(m_thumb, color);
    update();
    return old;
}

int CProSliderCtrl::SetPos(int progress)
{
    // Stored without a range check; painting clamps the filled share, so a value outside the range
    // cannot overfill the channel.
    const int old = std::exchange(m_progress, progress);
    update();
    return old;
}

int CProSliderCtrl::SetStep(int step)
{
    const int old = std::exchange(m_step, step);
    update();
    return old;
}

int CProSliderCtrl::OffsetPos(int offset)
{
    m_progress += offset;
    update();
    return m_progress;
}

int CProSliderCtrl::StepIt()
{
    const int old = m_progress;
    m_progress += m_step;
    // Reaching the maximum exactly does not wrap: with maximum 100 and step 10, 90 goes to 100,
    // and 95 goes to 105 and then to 5. The maximum is subtracted once at most, and a maximum of 0
    // or less turns wrapping off.
    if (maximum() > 0 && m_progress > maximum())
        m_progress -= maximum();
    update();
    return old;
}

void CProSliderCtrl::SetRange(int minimum, int maximum)
{
    setRange(minimum, maximum);
    update();
}

void CProSliderCtrl::SetSelection(int start, int end)
{
    m_selectionStart = start;
    m_selectionEnd = end;
    update();
}

void CProSliderCtrl::SetBlink(bool on)
{
    if (on) {
        m_blinkTimer->start();
    } else {
        m_blinkTimer->stop();
        // Stopping in the grey phase would leave the channel grey, so one more swap brings back
        // the normal phase.
        if (m_blinkGrey)
            Blink();
    }
    update();
}

void CProSliderCtrl::SetDrawBackground(bool on)
{
    m_drawBackground = on;
    update();
}

bool CProSliderCtrl::IsBlinking() const
{
    return m_blinkTimer->isActive();
}

void CProSliderCtrl::Blink()
{
    // Writes the same fields as SetChannelColor and SetThumbColor, so a colour set through those
    // lasts only until the next blink. The hot and selected thumb colours are not touched.
    m_blinkGrey = !m_blinkGrey;
    m_channel = m_blinkGrey ? kBlinkGrey : kBlinkNormal;
    m_thumb = m_blinkGrey ? kBlinkNormal : kBlinkGrey;
    update();
}

QColor CProSliderCtrl::GetCurrentThumbColor() const
{
    // Pressed is tested first because the pointer is usually over the thumb, and so hot as well,
    // while it is dragged.
    if (m_pressed)
        return m_thumbSelected;
    return m_hot ? m_thumbHot : m_thumb;
}

QRect CProSliderCtrl::channelRect() const
{
    // Six pixels high around the middle. The width is kept at 1 or more for a widget narrower than
    // its two margins.
    return QRect(kChannelMargin, height() / 2 - 3, std::max(1, width() - 2 * kChannelMargin), 6);
}

QRect CProSliderCtrl::ThumbRect() const
{
    const QRect channel = channelRect();
    // At least 1, so that a range with equal ends does not divide by zero.
    const int span = std::max(1, maximum() - minimum());
    // In a widget 218 wide the channel starts at 9 and is 200 wide; value 50 of 0 to 100 gives x =
    // 109, and the thumb covers 10 pixels from 104.
    const int x = channel.left() + int(double(value() - minimum()) / span * channel.width());
    return QRect(x - kThumbWidth / 2, 2, kThumbWidth, std::max(1, height() - 4));
}

void CProSliderCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_drawBackground)
        painter.fillRect(rect(), m_background);
    // The sunken channel, filled by the share of the progress value in the maximum.
    const QRect channel = channelRect();
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(channel.adjusted(-1, -1, 0, 0));
    // Measured from zero, not from the minimum: progress 25 with maximum 100 fills 50 pixels of a
    // 200-pixel channel. A maximum of 0 or less leaves it empty.
    const double share = maximum() > 0 ? std::clamp(double(m_progress) / maximum(), 0.0, 1.0) : 0.0;
    if (share > 0.0)
        roundedShape(painter, QRect(channel.left(), channel.top(), int(channel.width() * share), channel.height()),
                     m_channel, 20);
    // The selection markers.
    if (m_selectionStart >= 0 && m_selectionEnd >= m_selectionStart && maximum() > minimum()) {
        const int span = maximum() - minimum();
        for (int at : {m_selectionStart, m_selectionEnd}) {
            // The same mapping as the thumb's, so a marker and a thumb at the same value share a
            // centre. The initial selection of -1 to -1 fails the test above and draws no markers.
            const int x = channel.left() + int(double(at - minimum()) / span * channel.width());
            roundedShape(painter, QRect(x - kMarkerWidth / 2, channel.top() - 4, kMarkerWidth, channel.height() + 8),
                         m_selectionMarker, 10);
        }
    }
    roundedShape(painter, ThumbRect(), GetCurrentThumbColor(), 10);
}

void CProSliderCtrl::mouseMoveEvent(QMouseEvent *event)
{
    // The thumb's rectangle is grown by kHotReach on each side, and a repaint is asked for only
    // when the state changes.
    const bool hot = ThumbRect().adjusted(-kHotReach, -kHotReach, kHotReach, kHotReach).contains(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    // A locked slider still lights its thumb; only the dragging done by the base class is held
    // back.
    if (!m_locked)
        QSlider::mouseMoveEvent(event);
}

void CProSliderCtrl::mousePressEvent(QMouseEvent *event)
{
    if (m_locked && event->button() == Qt::LeftButton)
        return;
    m_pressed = event->button() == Qt::LeftButton;
    QSlider::mousePressEvent(event);
    update();
}

void CProSliderCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_locked && event->button() == Qt::LeftButton)
        return;
    m_pressed = false;
    QSlider::mouseReleaseEvent(event);
    update();
}

void CProSliderCtrl::leaveEvent(QEvent *event)
{
    // No more moves arrive once the pointer is outside, so the highlight has to be dropped here.
    m_hot = false;
    update();
    QSlider::leaveEvent(event);
}

/*
 * Shows a small frameless popup with wrapped text and an optional bitmap, which can close itself
 * after a set time. The constructor does the whole job: it sizes the window from the font, builds
 * the children, starts the timer, then places and shows the popup. The timer and Close() both end
 * in close(), after which Qt deletes the object, so create it with new and drop the pointer then.
 */
#include "app/frame/InfoWnd.h"

#include "app/start/Splash.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

// The popup's layout in dialog units: a quarter of the average character width across, an eighth of
// the character height down.
constexpr QRect kWindowDlu(0, 0, 258, 34);
constexpr QRect kBitmapDlu(4, 1, 32, 32);
constexpr QRect kTextDlu(38, 12, 213, 21);
constexpr int kFontPointSize = 9;

// Scales with the font: at an average character width of 8 and a height of 16 pixels both units
// are 2, so the 258 by 34 window becomes 516 by 68 pixels.
QRect toPixels(const QRect &dlu, const QFontMetrics &metrics)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double xUnit = metrics.horizontalAdvance(alphabet) / double(alphabet.size()) / 4.0;
    const double yUnit = metrics.height() / 8.0;
    return QRect(qRound(dlu.x() * xUnit), qRound(dlu.y() * yUnit), qRound(dlu.width() * xUnit),
                 qRound(dlu.height() * yUnit));
}

} // namespace

CInfoWnd::CInfoWnd(const QString &text, int bitmapId, int displayTimeMs, QWidget *parent, int x, int y)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_parent(parent)
{
    setObjectName(QStringLiteral("CInfoWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);

    QFont font = QGuiApplication::font();
    font.setPointSize(kFontPointSize);
    setFont(font);
    const QFontMetrics metrics(font);
    resize(toPixels(kWindowDlu, metrics).size());

    if (bitmapId != 0) {
        const QImage bitmap = LoadBitmapResource(bitmapId);
        // A null image gets no button; the text keeps its place either way.
        if (!bitmap.isNull()) {
            m_bitmapButton = new QPushButton(this);
            m_bitmapButton->setFlat(true);
            m_bitmapButton->setFocusPolicy(Qt::NoFocus);
            m_bitmapButton->setGeometry(toPixels(kBitmapDlu, metrics));
            m_bitmapButton->setIcon(QPixmap::fromImage(bitmap));
            m_bitmapButton->setIconSize(m_bitmapButton->size());
        }
    }
    m_text = new QLabel(text, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setGeometry(toPixels(kTextDlu, metrics));

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CInfoWnd::OnTimer);
    // With zero no timer runs, and the popup stays until something else closes it.
    if (displayTimeMs != 0)
        m_timer.start(displayTimeMs);

    QRect parentRect;
    if (parent)
        parentRect = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        parentRect = screen->availableGeometry();
    move(Position(parentRect, size(), x, y));
    show();
}

CInfoWnd::~CInfoWnd() = default;

void CInfoWnd::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The parent shows through where the popup was.
    if (m_parent)
        m_parent->update();
}

// Centres only when both x and y are Centred; otherwise both are used as screen coordinates
// unchanged. An 800 by 600 parent at 0,0 and a 200 by 100 popup give 399,299 minus 99,49, so
// 300,250.
QPoint CInfoWnd::Position(const QRect &parentRect, const QSize &size, int x, int y)
{
    if (x == Centred && y == Centred)
        return parentRect.center() - QRect(QPoint(0, 0), size).center();
    return QPoint(x, y);
}

QString CInfoWnd::GetText() const
{
    return m_text->text();
}

bool CInfoWnd::HasBitmap() const
{
    return m_bitmapButton != nullptr;
}

void CInfoWnd::Close()
{
    m_timer.stop();
    close();
}

void CInfoWnd::OnTimer()
{
    m_timer.stop();
    close();
}

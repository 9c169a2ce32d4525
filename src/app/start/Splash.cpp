/*
 * Shows a start picture with a status text drawn over it. The constructor loads the bitmap, sizes
 * and centres the window, shows it and then starts a one-shot timer. When that fires, OnTimer
 * closes the window but does not delete the object.
 */
#include "app/start/Splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

// The status text sits in a band this high at the bottom of the bitmap, this far from its left edge.
constexpr int kTextBandHeight = 20;
constexpr int kTextIndent = 5;
constexpr int kTextPixelSize = 10;

} // namespace

QImage LoadBitmapResource(int bitmapId)
{
    return QImage(QStringLiteral(":/bitmaps/%1.png").arg(bitmapId));
}

CSplash::CSplash(int bitmapId, const QString &text)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_text(text)
    , m_bitmap(LoadBitmapResource(bitmapId))
{
    setObjectName(QStringLiteral("CSplash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the splash is no reason to end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setCursor(Qt::ArrowCursor);

    QScreen *screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    // WindowSize answers in physical pixels while resize() takes device-independent ones, hence
    // the division by scale. The move centres by rect(), so it has to follow the resize.
    const QSize physical = WindowSize(m_bitmap.size(), scale);
    resize(qRound(physical.width() / scale), qRound(physical.height() / scale));
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSplash::OnTimer);
    show();
    m_timer.start(DisplayTimeMs);
}

CSplash::~CSplash() = default;

QSize CSplash::WindowSize(const QSize &bitmapSize, double scale)
{
    int width = bitmapSize.width();
    int height = bitmapSize.height();
    // A 1200 x 800 bitmap at scale 1.5 is wider than 900, so it becomes 600 x 400 and the result
    // is 900 x 600. The height is computed first because it needs the original width.
    if (width > MaxWidth * scale) {
        height = int(qint64(height) * MaxWidth / width);
        width = MaxWidth;
    }
    return QSize(qRound(width * scale), qRound(height * scale));
}

void CSplash::OnTimer()
{
    m_timer.stop();
    close();
}

void CSplash::paintEvent(QPaintEvent *)
{
    // Without a bitmap nothing is drawn, not even the text.
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_bitmap);

    QFont font = QGuiApplication::font();
    font.setPixelSize(kTextPixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRect band(kTextIndent, height() - kTextBandHeight, width() - kTextIndent, kTextBandHeight);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignTop, m_text);
}

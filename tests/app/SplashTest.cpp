/*
 * Checks the splash window's size rule on plain numbers, then a real window's life: shown at once,
 * centred and on top, hidden by its timer while the object lives on. An identifier without a
 * bitmap must give an empty window that can still be repainted.
 */
#include "app/start/Splash.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

TEST(SplashSize, WideBitmapsAreShownAtMostSixHundredWide)
{
    struct Case
    {
        QSize bitmap;
        double scale;
        QSize window;
    };
    // A bitmap up to 600 times the scale wide is enlarged by the scale; a wider one is shrunk to
    // that width in proportion. At 2.0 the bound is 1200: 1200 x 800 doubles, while 1300 x 800
    // becomes 1200 wide and 800 * 1200 / 1300 = 738 high.
    const Case cases[] = {
        {{1200, 800}, 1.0, {600, 400}},
        {{500, 300}, 1.0, {500, 300}},
        {{600, 340}, 1.0, {600, 340}},
        {{1200, 800}, 2.0, {2400, 1600}},
        {{1300, 800}, 2.0, {1200, 738}},
        {{900, 600}, 1.5, {1350, 900}},
        {{901, 600}, 1.5, {900, 599}},
        {{0, 0}, 1.0, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitmap.width() << "x" << c.bitmap.height() << " at " << c.scale);
        EXPECT_EQ(CSplash::WindowSize(c.bitmap, c.scale), c.window);
    }
}

TEST(Splash, ShowsTheProductBitmapCentredAndHidesItselfAfterItsTime)
{
    CSplash splash(10014, QStringLiteral("Version :14.1 Rev 11 (Build 6016)"));
    ASSERT_FALSE(splash.GetBitmap().isNull()) << "the product bitmap is compiled in";
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.size(), splash.GetBitmap().size());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_TRUE(splash.IsTimerActive());

    const QImage shown = splash.grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, 10), splash.GetBitmap().pixelColor(shown.width() / 2, 10));

    // Called directly, so the test need not wait for the timer.
    splash.OnTimer();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.IsTimerActive());
    EXPECT_EQ(splash.GetText(), QStringLiteral("Version :14.1 Rev 11 (Build 6016)")) << "the object stays";
}

TEST(Splash, WithoutABitmapNothingIsDrawn)
{
    CSplash splash(1, QStringLiteral("Version :x"));
    EXPECT_TRUE(splash.GetBitmap().isNull());
    EXPECT_TRUE(splash.size().isEmpty());
    splash.repaint();
}

} // namespace

/*
 * Saves the places of windows under names in the profile store, loads them into other widgets and
 * compares the rectangles. Loading applies a stored place only when it is complete, has a positive
 * size and can be seen on a screen; otherwise it returns false and leaves the widget alone. The
 * saved entries are not removed afterwards, so a new test needs names of its own.
 */
#include "libs/util/widgets/WndPos.h"

#include "platform/ProfileStore.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Gives a rectangle relative to the primary screen's corner, which need not be at 0,0 when there
// are several screens.
QRect onScreen(int dx, int dy, int width, int height)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QRect(screen.left() + dx, screen.top() + dy, width, height);
}

} // namespace

TEST(WndPos, PositionSavedUnderANameIsRestoredUnderIt)
{
    QWidget saved;
    saved.setGeometry(onScreen(40, 30, 320, 200));
    ASSERT_TRUE(SaveWndPosToRegistry(&saved, QStringLiteral("GRIDWnd")));
    QWidget other;
    // A second place is saved before the first is loaded, so a load that ignored the name would
    // restore the wrong one.
    other.setGeometry(onScreen(10, 20, 100, 90));
    ASSERT_TRUE(SaveWndPosToRegistry(&other, QStringLiteral("PointCountDlg")));

    QWidget restored;
    restored.setGeometry(onScreen(0, 0, 50, 50));
    EXPECT_TRUE(LoadWndPosFromRegistry(&restored, QStringLiteral("GRIDWnd")));
    EXPECT_EQ(restored.geometry(), onScreen(40, 30, 320, 200));

    QWidget fixedSize;
    fixedSize.setGeometry(onScreen(0, 0, 60, 45));
    EXPECT_TRUE(LoadWndPosFromRegistry(&fixedSize, QStringLiteral("PointCountDlg"), WndPosKeepSize));
    // Only the position 10,20 is taken over; the widget keeps its own 60 by 45 instead of the
    // saved 100 by 90.
    EXPECT_EQ(fixedSize.geometry(), onScreen(10, 20, 60, 45));
}

TEST(WndPos, NothingAppliedWithoutAUsablePosition)
{
    QWidget offScreen;
    // The virtual geometry spans all screens joined to the primary one, so a point 5000 beyond its
    // corner lies on none of them.
    offScreen.setGeometry(QRect(QGuiApplication::primaryScreen()->virtualGeometry().bottomRight() + QPoint(5000, 5000),
                                QSize(200, 100)));
    // Saving accepts a place off the screens; it is loading that turns it down, as screens may
    // change between the two.
    ASSERT_TRUE(SaveWndPosToRegistry(&offScreen, QStringLiteral("OffScreenWnd")));

    platform::ProfileStore &profile = platform::ProfileStore::instance();
    const struct
    {
        const char *name;
        QString stored; // empty: nothing stored
    } cases[] = {
        {"never saved", QString()},
        {"off every screen", profile.readString(QStringLiteral("WindowPositions"), QStringLiteral("OffScreenWnd"))},
        {"not numbers", QStringLiteral("a,b,c,d")},
        {"too few values", QStringLiteral("10,10,100")},
        {"zero width", QStringLiteral("10,10,0,100")},
        {"negative height", QStringLiteral("10,10,100,-5")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own entry, so "never saved" cannot pick up a text stored by another
        // case.
        const QString name = QStringLiteral("Case") + QString::fromUtf8(c.name);
        if (!c.stored.isEmpty())
            profile.writeString(QStringLiteral("WindowPositions"), name, c.stored);
        QWidget window;
        window.setGeometry(onScreen(1, 2, 30, 40));
        // The return value and the geometry are both checked, as a refused place must not be
        // applied in part either.
        EXPECT_FALSE(LoadWndPosFromRegistry(&window, name));
        EXPECT_EQ(window.geometry(), onScreen(1, 2, 30, 40));
    }
    EXPECT_FALSE(LoadWndPosFromRegistry(nullptr, QStringLiteral("GRIDWnd")));
    EXPECT_FALSE(SaveWndPosToRegistry(nullptr, QStringLiteral("GRIDWnd")));
}

TEST(WndPos, ChildWindowKeepsItsPlaceInItsParent)
{
    QWidget parent;
    parent.setGeometry(onScreen(0, 0, 400, 300));
    QWidget child(&parent);
    // A child's geometry counts from its parent's corner, so the same numbers are expected back in
    // another parent, wherever that one stands.
    child.setGeometry(10, 250, 120, 40);
    ASSERT_TRUE(SaveWndPosToRegistry(&child, QStringLiteral("MontageWnd")));

    QWidget otherParent;
    QWidget restored(&otherParent);
    EXPECT_TRUE(LoadWndPosFromRegistry(&restored, QStringLiteral("MontageWnd")));
    EXPECT_EQ(restored.geometry(), QRect(10, 250, 120, 40));
}

TEST(WndPos, MaximisedWindowSavesItsNormalPlace)
{
    QWidget window;
    window.setGeometry(onScreen(30, 40, 200, 150));
    window.show();
    window.showMaximized();
    ASSERT_TRUE(window.isMaximized());
    // The comparison uses what Qt reports as the normal place, since the window system may have
    // moved the window when it was shown.
    const QRect normal = window.normalGeometry();
    ASSERT_TRUE(normal.isValid());
    ASSERT_TRUE(SaveWndPosToRegistry(&window, QStringLiteral("CMainFrame")));

    QWidget restored;
    EXPECT_TRUE(LoadWndPosFromRegistry(&restored, QStringLiteral("CMainFrame")));
    EXPECT_EQ(restored.geometry(), normal);
}

// A window that was never shown nor placed (made hidden, and closed without ever opening) has no place
// of its own: saving it keeps the place saved before, instead of the screen's corner.
TEST(WndPos, AWindowNeverShownKeepsThePlaceSavedBefore)
{
    // Setting the geometry is enough to have a place; this window is never shown.
    QWidget earlier;
    earlier.setGeometry(onScreen(300, 200, 180, 120));
    ASSERT_TRUE(SaveWndPosToRegistry(&earlier, QStringLiteral("COverviewDlg")));

    QWidget hidden(nullptr, Qt::Tool);
    // Resizing gives a size but no position, so there is still nothing to save. The call must
    // return false and leave the earlier entry as it was, which the load below confirms.
    hidden.resize(250, 187);
    hidden.hide();
    EXPECT_FALSE(SaveWndPosToRegistry(&hidden, QStringLiteral("COverviewDlg")));
    QWidget restored;
    ASSERT_TRUE(LoadWndPosFromRegistry(&restored, QStringLiteral("COverviewDlg")));
    EXPECT_EQ(restored.geometry(), onScreen(300, 200, 180, 120));

    // Shown once (where the window system put it), it has a place to keep.
    QWidget shown(nullptr, Qt::Tool);
    shown.resize(250, 187);
    shown.show();
    shown.hide();
    // Being hidden at the time of saving is no obstacle once the window has been shown.
    EXPECT_TRUE(SaveWndPosToRegistry(&shown, QStringLiteral("COverviewDlg")));
}

/*
 * Checks the popup's placement arithmetic, its content and the ways it goes away: its timer, an
 * explicit close, or the destruction of its parent. The popups are created with new and watched
 * through QPointer, which turns null once the object is destroyed. Closing only schedules the
 * deletion, so those tests flush deferred deletes before they look at the pointer.
 */
#include "app/frame/InfoWnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

void deleteClosedWindows()
{
    // No event loop runs in these tests, so deleteLater requests stay queued until sent here; the
    // null receiver covers every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(InfoWndPosition, OnlyBothCoordinatesAtTheMarkCentreThePopup)
{
    const QRect parent(100, 200, 400, 300);
    const QSize size(200, 50);
    // Centred in the parent: x = 100 + (400 - 200) / 2 = 200, y = 200 + (300 - 50) / 2 = 325.
    EXPECT_EQ(CInfoWnd::Position(parent, size, CInfoWnd::Centred, CInfoWnd::Centred), QPoint(200, 325));
    EXPECT_EQ(CInfoWnd::Position(parent, size, CInfoWnd::Centred, 0), QPoint(-999, 0));
    EXPECT_EQ(CInfoWnd::Position(parent, size, 0, CInfoWnd::Centred), QPoint(0, -999));
    EXPECT_EQ(CInfoWnd::Position(parent, size, 10, 20), QPoint(10, 20));
}

TEST(InfoWnd, ShowsTheTextAndBitmapAndClosesAfterItsTime)
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    QPointer<CInfoWnd> popup =
        new CInfoWnd(QStringLiteral("Lowest magnification already set"), 10015, 1500, &parent, CInfoWnd::Centred,
                     CInfoWnd::Centred);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetText(), QStringLiteral("Lowest magnification already set"));
    EXPECT_TRUE(popup->HasBitmap());
    EXPECT_TRUE(popup->IsTimerActive());
    const QPoint parentCentre = parent.mapToGlobal(parent.rect().center());
    // Integer halving can shift each centre by a pixel, hence the small tolerance.
    EXPECT_LE((popup->geometry().center() - parentCentre).manhattanLength(), 2);

    // Called directly to avoid waiting out the 1500 ms.
    popup->OnTimer();
    deleteClosedWindows();
    EXPECT_TRUE(popup.isNull()) << "the popup deletes itself";
}

TEST(InfoWnd, WithoutDisplayTimeItStaysUntilClosed)
{
    QPointer<CInfoWnd> popup = new CInfoWnd(QStringLiteral("Note"), 0, 0, nullptr, 30, 40);
    EXPECT_FALSE(popup->IsTimerActive());
    EXPECT_FALSE(popup->HasBitmap());
    EXPECT_EQ(popup->pos(), QPoint(30, 40));
    // Flushing first proves that no deletion was already pending.
    deleteClosedWindows();
    ASSERT_FALSE(popup.isNull());
    popup->Close();
    deleteClosedWindows();
    EXPECT_TRUE(popup.isNull());
}

TEST(InfoWnd, SeveralCanBeOpenAndGoWithTheirParent)
{
    auto parent = std::make_unique<QWidget>();
    QPointer<CInfoWnd> first = new CInfoWnd(QStringLiteral("one"), 1, 0, parent.get(), 0, 0);
    QPointer<CInfoWnd> second = new CInfoWnd(QStringLiteral("two"), 10015, 0, parent.get(), 0, 0);
    EXPECT_FALSE(first->HasBitmap()) << "an unknown bitmap shows none";
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    // A QObject parent deletes its children at once, so no flush is needed.
    parent.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

} // namespace

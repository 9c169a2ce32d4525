#include "libs/util/widgets/WndPos.h"

#include "platform/ProfileStore.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

const QString positionSection = QStringLiteral("WindowPositions");

bool onSomeScreen(const QRect &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&rect](const QScreen *screen) { return screen->geometry().intersects(rect); });
}

// "left,top,width,height" in decimal; width and height must be positive.
bool parseRect(const QString &text, QRect *rect)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    *rect = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

} // namespace

bool LoadWndPosFromRegistry(QWidget *wnd, const QString &name, int flags)
{
    if (!wnd)
        return false;
    QRect rect;
    if (!parseRect(platform::ProfileStore::instance().readString(positionSection, name), &rect))
        return false;
    // The size is never below what the window's layout needs: a size stored before the window grew
    // (new rows, longer values) would squeeze its contents.
    if (QLayout *layout = wnd->layout())
        layout->activate();
    if (flags & WndPosKeepSize)
        rect.setSize(wnd->testAttribute(Qt::WA_Resized) ? wnd->size() : wnd->sizeHint());
    rect.setSize(rect.size().expandedTo(wnd->minimumSizeHint()).expandedTo(wnd->minimumSize()));
    if (wnd->isWindow() && !onSomeScreen(rect))
        return false;
    wnd->setGeometry(rect);
    return true;
}

bool SaveWndPosToRegistry(QWidget *wnd, const QString &name)
{
    if (!wnd)
        return false;
    // A window never shown nor placed has no place of its own yet: its (0, 0) would send it to the
    // screen's corner at its next opening.
    if (wnd->isWindow() && !wnd->windowHandle() && !wnd->testAttribute(Qt::WA_Moved))
        return false;
    const bool normal = !(wnd->isMaximized() || wnd->isMinimized() || wnd->isFullScreen());
    const QRect rect = (wnd->isWindow() && !normal) ? wnd->normalGeometry() : wnd->geometry();
    return SaveWndRectToRegistry(rect, name);
}

bool SaveWndRectToRegistry(const QRect &rect, const QString &name)
{
    // The loader refuses an empty rectangle: it is never written.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    const QString text = QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    return platform::ProfileStore::instance().writeString(positionSection, name, text);
}

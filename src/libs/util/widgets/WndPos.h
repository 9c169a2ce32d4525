#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Window positions kept in the user's profile under a window name ("CMainFrame", "GRIDWnd", ...), so
// that windows and dialogs open where the operator last left them.

enum WndPosFlags : int {
    // Restore only the position; the window keeps its own size (dialogs of fixed size).
    WndPosKeepSize = 0x1,
};

// Applies the position saved under name, at no less than the size the window's layout needs (with
// WndPosKeepSize: the window's own size, or its natural size while it has none yet). Nothing is
// applied, and false is returned, when none is saved, the saved value is damaged, or a top-level
// window would lie off every screen. flags is a combination of WndPosFlags; other bits are ignored.
bool LoadWndPosFromRegistry(QWidget *wnd, const QString &name, int flags = 0);

// Saves the window's position and size under name: its normal geometry when it is maximised,
// minimised or full screen. False, writing nothing, when there is no window, the window was never
// shown nor placed (it has no place yet; what was saved before stays), the window knows no normal
// geometry (a window shown maximised before it ever had a size of its own) or the profile cannot be
// written.
bool SaveWndPosToRegistry(QWidget *wnd, const QString &name);
// Saves a rectangle as the position under name; false, writing nothing, for an empty rectangle.
bool SaveWndRectToRegistry(const QRect &rect, const QString &name);

#pragma once

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>

class QMenu;
class QToolButton;

// The bitplane picker of the bitplane library's dialogs: sixteen buttons in the planes' colours,
// named by the plane names, of which one (mode 0) or any (mode 1) can be pressed. A press of a plane
// button emits BitplaneSelectionUpdated, the counterpart of the registered message of that name.
class CSelectBitplaneCtrl : public QWidget
{
    Q_OBJECT
public:
    enum Mode { SingleChoice = 0, MultipleChoice = 1 };

    // Placed over `rect` of the parent (an empty rectangle leaves the placement to a layout). The
    // three numbers after the rectangle are kept for the callers' sake; this picker needs none of
    // them.
    CSelectBitplaneCtrl(int mode, const QRect &rect, int reserved, int showNames, int showColours,
                        QWidget *parent);

    int GetMode() const { return m_mode; }
    // The pressed planes, bit n-1 = bitplane n.
    std::uint16_t GetSelectedBitplanes() const;
    // Presses the button of a plane index 0..15 (in single choice the others come up); another
    // index is ignored. No notification is sent.
    void OnButtonPressed(int index);
    // Releases every button.
    void ClearSelection();
    // Reads the plane names again (after the names were changed).
    void RefreshNames();

    QToolButton *GetButton(int index) const;

    // The popup of bitplanes 9..16: eight checkable items, item i sending commands[i]; checked where
    // the plane is in `shownMask`. The caller owns the menu.
    static QMenu *CreateExtraBitplanesMenu(int shownMask, const std::array<int, 8> &commands, QWidget *parent);
    // Shows that popup at the cursor and gives the command of the item chosen, 0 when none was.
    static int ShowExtraBitplanesMenu(int shownMask, QWidget *view, const std::array<int, 8> &commands);

signals:
    void BitplaneSelectionUpdated();

private:
    int m_mode;
    std::array<QToolButton *, 16> m_buttons{};
};

#pragma once

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

class CExternalMachine;
class CInputDeviceSequencer;
class IDeviceSequencerHost;
namespace platform {
class CommandMap;
}

// The operator's side of the input devices: the commands of the "In&put device" and "&Stage" menus
// and of File > Input devices, their enabling and ticks, the keys that jog the stage, drive the focus
// and change the objective, and the popups of the device, objective and optical-zoom panes of the
// status bar. Most commands start a job of the sequencer; the rest call the device, its units or
// the document.
class CDeviceCommands
{
public:
    CDeviceCommands(CInputDeviceSequencer &sequencer, IDeviceSequencerHost &host);

    // Adds every device command with its update to the frame's command map.
    void Register(platform::CommandMap &map);

    // One item of a pane's popup: a command of the table, its text, its tick and its marks.
    struct PopupItem
    {
        int id = 0;
        QString text;
        bool checked = false;
        QImage image;        // the mark of the plain item; null for none
        QImage checkedImage; // the mark of the ticked item
    };
    // The popup of a status-bar pane; empty when none opens (no device, a busy device, a device
    // without zoom positions for the zoom pane, another pane).
    QList<PopupItem> PanePopup(int paneId) const;

    // The frame's key handling: true when the key ends here, false when it goes on to the frame's
    // own key handling.
    bool OnKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void OnKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

private:
    CExternalMachine *device() const;
    void editUnitSettings(int command);

    CInputDeviceSequencer &m_sequencer;
    IDeviceSequencerHost &m_host;
    QSet<int> m_heldArrows;
};

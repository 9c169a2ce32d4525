#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CExternalMachine;
class QPainter;

// Where the device list keeps its devices: the configuration file's section and key, and the names
// of the devices' data lists. The start-up passes it before loading the list.
struct MachineConfigType
{
    int options = 0;
    int optionsCopy = 0;
    qint64 version = 1;
    QString section;
    QString dataKey;
    QStringList dataLists;
};

// The list of input devices the application holds for its lifetime, with the active one (the
// current input device). Init makes the built-in simulated microscope its only device, so a fresh
// installation has one; Load replaces that with the devices stored in the configuration file. No
// device is current until one is selected, once the devices are initialised.
class CMachineList
{
public:
    // The most devices a list holds: the device menu has one command for each.
    static constexpr int MaxMachines = 21;

    CMachineList();
    virtual ~CMachineList();

    CMachineList(const CMachineList &) = delete;
    CMachineList &operator=(const CMachineList &) = delete;

    // Starts the device library; non-zero on success. Afterwards the list holds the simulated
    // microscope at the active index.
    virtual int Init();
    // Releases every device; the list is empty and uninitialised afterwards.
    virtual void Free();
    bool IsInitialized() const { return m_initialized; }

    void SetConfiguration(const MachineConfigType &config);
    const MachineConfigType &GetConfiguration() const { return m_config; }

    // Reads the stored devices; non-zero on success. Nothing stored keeps the list as it is; a
    // stored list that is damaged (an unknown device, too many devices) fails and changes nothing.
    int Load();
    // Stores the devices with their calibrations; non-zero on success.
    int Save() const;

    // Takes ownership; returns the device, or null when the list is full. The first device of an
    // empty list gets the active index.
    CExternalMachine *Add(std::unique_ptr<CExternalMachine> machine);

    // Removes the device at index; the active index stays on the same device, or goes to the first
    // one when that was removed. False outside the list.
    bool Remove(int index);
    // A new device of the default kind (the simulated microscope).
    static std::unique_ptr<CExternalMachine> CreateDefaultMachine();

    int GetNrOfMachines() const { return static_cast<int>(m_machines.size()); }
    // The device at index, or null outside the list.
    CExternalMachine *GetMachine(int index) const;

    // Makes the device at index the active one; zero when there is no such device. changed tells
    // whether the current input device is now another one than before.
    int SetActiveMachine(int index, bool &changed);
    // The index of the active device, kept while the list is deselected; -1 with an empty list.
    int GetActiveMachineNr() const { return m_activeIndex; }
    // The current input device: null while deselected or with an empty list.
    CExternalMachine *GetActiveMachine() const;
    // No device is current until one is selected again; the active index is kept.
    void Deselect();

    // What is drawn over every live frame (the view's grid and annotations): the painter, the scroll
    // origin in image pixels, the zoom and the frame's width and height.
    using LiveOverlay = std::function<void(QPainter &, int, int, double, int, int)>;
    // The video set-up: the window live frames are shown in, its owner, and the overlay drawn over
    // them. Replaces an earlier set-up.
    void InitVideoInputUnits(QWidget *display, QWidget *owner, LiveOverlay overlay);
    QWidget *GetVideoDisplay() const { return m_videoDisplay; }
    QWidget *GetVideoOwner() const { return m_videoOwner; }
    bool HasLiveOverlay() const { return bool(m_liveOverlay); }
    // Draws the installed overlay over a live frame; nothing before the set-up.
    void DrawLiveOverlay(QPainter &painter, int originX, int originY, double zoom, int width, int height) const;

private:
    static std::unique_ptr<CExternalMachine> CreateMachine(const QString &kind);
    // The key of a device's calibration beside the list's data key.
    QString CalibrationKey(int index) const;

    std::vector<std::unique_ptr<CExternalMachine>> m_machines;
    MachineConfigType m_config;
    int m_activeIndex = -1;
    bool m_selected = false;
    bool m_initialized = false;
    QPointer<QWidget> m_videoDisplay;
    QPointer<QWidget> m_videoOwner;
    LiveOverlay m_liveOverlay;
};

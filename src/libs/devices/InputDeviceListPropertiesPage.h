#pragma once

#include <QDialog>

class CMachineList;
class QListWidget;
class QPushButton;

// The device library's settings of the input-device list: which devices the program drives, in
// which order. Devices are added (of the kinds the library knows: the simulated microscope) and
// removed; OK applies the changes to the list, Cancel leaves it as it was. The list's devices must be
// closed while it is shown.
class CInputDeviceListPropertiesPage : public QDialog
{
    Q_OBJECT
public:
    CInputDeviceListPropertiesPage(CMachineList &list, QWidget *parent = nullptr);

    void accept() override;

private:
    void addDevice();
    void removeDevice();
    void updateButtons();

    CMachineList &m_list;
    QListWidget *m_devices = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    // Per row: the index of the device in the list, or -1 for one added here.
    QList<int> m_sources;
};

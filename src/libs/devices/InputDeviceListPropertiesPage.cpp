/*
 * Lets the user edit a device list through a working copy: each row shows a device name, and a
 * parallel list of integers records where the row came from. Adding and removing touch just the
 * rows and that parallel list, so the two must change together and in the same order. Confirming
 * the dialog compares the parallel list with the device list and applies the difference.
 */
#include "libs/devices/InputDeviceListPropertiesPage.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CInputDeviceListPropertiesPage::CInputDeviceListPropertiesPage(CMachineList &list, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
{
    setObjectName(QStringLiteral("CInputDeviceListPropertiesPage"));
    setWindowTitle(QStringLiteral("Input devices"));
    m_devices = new QListWidget(this);
    m_devices->setObjectName(QStringLiteral("Devices"));
    for (int i = 0; i < list.GetNrOfMachines(); ++i) {
        m_devices->addItem(list.GetMachine(i)->GetName());
        // At the start row and index agree; after a removal they may not, which is why the index
        // is stored.
        m_sources << i;
    }
    m_add = new QPushButton(QStringLiteral("&Add simulated microscope"), this);
    m_add->setObjectName(QStringLiteral("Add"));
    m_remove = new QPushButton(QStringLiteral("&Remove"), this);
    m_remove->setObjectName(QStringLiteral("Remove"));
    connect(m_add, &QPushButton::clicked, this, &CInputDeviceListPropertiesPage::addDevice);
    connect(m_remove, &QPushButton::clicked, this, &CInputDeviceListPropertiesPage::removeDevice);
    connect(m_devices, &QListWidget::currentRowChanged, this, &CInputDeviceListPropertiesPage::updateButtons);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so the signal reaches this class's accept, which applies the
    // changes before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *side = new QVBoxLayout;
    side->addWidget(m_add);
    side->addWidget(m_remove);
    side->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(m_devices);
    row->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    updateButtons();
}

void CInputDeviceListPropertiesPage::addDevice()
{
    if (m_sources.size() >= CMachineList::MaxMachines)
        return;
    // The temporary device only supplies the name; accept creates the one that is kept.
    m_devices->addItem(CMachineList::CreateDefaultMachine()->GetName());
    m_sources << -1;
    m_devices->setCurrentRow(m_devices->count() - 1);
    updateButtons();
}

void CInputDeviceListPropertiesPage::removeDevice()
{
    const int row = m_devices->currentRow();
    if (row < 0 || row >= m_sources.size())
        return;
    // takeItem hands the item over to the caller, hence the delete. The row change it causes can
    // run updateButtons while m_sources still has its old size, so the call at the end is needed.
    delete m_devices->takeItem(row);
    m_sources.removeAt(row);
    updateButtons();
}

void CInputDeviceListPropertiesPage::updateButtons()
{
    m_add->setEnabled(m_sources.size() < CMachineList::MaxMachines);
    m_remove->setEnabled(m_devices->currentRow() >= 0);
}

void CInputDeviceListPropertiesPage::accept()
{
    // Removed devices go last to first, so the indexes of the others hold; then the new ones come.
    for (int index = m_list.GetNrOfMachines() - 1; index >= 0; --index) {
        // With devices 0, 1 and 2, removing row 1 and adding one gives 0, 2, -1: index 1 is
        // removed here, then one new device is appended below.
        if (!m_sources.contains(index))
            m_list.Remove(index);
    }
    for (int source : std::as_const(m_sources)) {
        if (source < 0)
            m_list.Add(CMachineList::CreateDefaultMachine());
    }
    QDialog::accept();
}

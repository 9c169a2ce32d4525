/*
 * Drives the device page as a user would, finding its list and buttons by object name and clicking
 * them, then checks the CMachineList behind it. Edits stay in the page until accept() carries them
 * to the list, while reject() drops them.
 */
#include "libs/devices/InputDeviceListPropertiesPage.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QStringList names(const CMachineList &list)
{
    QStringList result;
    for (int i = 0; i < list.GetNrOfMachines(); ++i)
        result << list.GetMachine(i)->GetName();
    return result;
}

// Three devices, B active: removing A and C and adding one keeps B, now first and still active;
// Cancel changes nothing.
TEST(InputDeviceListPropertiesPage, AddsAndRemovesDevicesOnlyOnOk)
{
    CMachineList list;
    list.Init();
    // Init leaves one device in the list; without it A, B and C get indexes 0, 1 and 2.
    list.Remove(0);
    for (const char *name : {"A", "B", "C"})
        list.Add(std::make_unique<CExternalMachine>(QString::fromLatin1(name)));
    bool changed = false;
    list.SetActiveMachine(1, changed);
    // Kept to check identity later: after OK the list must still hold this very object, not a new
    // one named B.
    CExternalMachine *b = list.GetMachine(1);

    {
        CInputDeviceListPropertiesPage page(list);
        auto *devices = page.findChild<QListWidget *>(QStringLiteral("Devices"));
        devices->setCurrentRow(0);
        page.findChild<QPushButton *>(QStringLiteral("Remove"))->click();
        page.reject();
    }
    EXPECT_EQ(names(list), (QStringList{"A", "B", "C"}));

    CInputDeviceListPropertiesPage page(list);
    auto *devices = page.findChild<QListWidget *>(QStringLiteral("Devices"));
    // Bottom row first: once row 2 (C) is gone, row 0 is still A, and removing it leaves B.
    devices->setCurrentRow(2);
    page.findChild<QPushButton *>(QStringLiteral("Remove"))->click();
    devices->setCurrentRow(0);
    page.findChild<QPushButton *>(QStringLiteral("Remove"))->click();
    page.findChild<QPushButton *>(QStringLiteral("Add"))->click();
    EXPECT_EQ(devices->count(), 2);
    page.accept();
    EXPECT_EQ(names(list), (QStringList{"B", "Simulated microscope"}));
    EXPECT_EQ(list.GetMachine(0), b);
    EXPECT_EQ(list.GetActiveMachine(), b);
}

TEST(InputDeviceListPropertiesPage, HoldsNoMoreDevicesThanTheMenuHasCommands)
{
    CMachineList list;
    list.Init();
    CInputDeviceListPropertiesPage page(list);
    auto *add = page.findChild<QPushButton *>(QStringLiteral("Add"));
    // Init supplied one device, so MaxMachines - 1 clicks fill the page; a click on a disabled
    // button does nothing.
    for (int i = 0; i < 30; ++i)
        add->click();
    EXPECT_FALSE(add->isEnabled());
    page.accept();
    EXPECT_EQ(list.GetNrOfMachines(), CMachineList::MaxMachines);
}

} // namespace

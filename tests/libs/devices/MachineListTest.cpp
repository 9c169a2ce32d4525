/*
 * Checks how a CMachineList is filled, selected from, stored and emptied, and how a device answers
 * its window. Init comes first and gives one simulated microscope; SetConfiguration names the
 * place in the configuration file that Save writes and Load reads. The active index and the
 * current device are separate states: the index can be 0 while GetActiveMachine() is still null,
 * until SetActiveMachine succeeds. Device answers travel through the MessageHub, so a test has to
 * run the hub before it can see them.
 */
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/util/ConfigFile.h"
#include "platform/MessageHub.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// LoadReadsTheStoredDevicesAndRefusesADamagedList writes its strings straight to this section and
// data key, so a change here has to be made there too.
MachineConfigType startConfiguration()
{
    MachineConfigType config;
    config.section = QStringLiteral("Settings");
    config.dataKey = QStringLiteral("Data90");
    config.dataLists = {QStringLiteral("Data")};
    return config;
}

// A window that records the device messages it gets.
class MachineListListener : public platform::MessageTarget
{
public:
    qint64 handleMessage(const platform::Message &message) override
    {
        received << message.id;
        return 0;
    }
    // Ids in order of arrival, never cleared, so a later check sees the earlier answers as well.
    QList<platform::MessageId> received;
};

class MachineListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(list.Init());
        list.SetConfiguration(startConfiguration());
    }

    CMachineList list;
};

TEST_F(MachineListTest, InitGivesTheSimulatedMicroscopeActiveButNotYetSelected)
{
    ASSERT_EQ(list.GetNrOfMachines(), 1);
    EXPECT_TRUE(list.IsInitialized());
    EXPECT_EQ(list.GetMachine(0)->GetKind(), QLatin1String(CSimulatedMicroscope::Kind));
    EXPECT_EQ(list.GetActiveMachineNr(), 0);
    EXPECT_EQ(list.GetActiveMachine(), nullptr) << "no current input device before it is selected";
    EXPECT_EQ(list.GetMachine(1), nullptr);
    EXPECT_EQ(list.GetMachine(-1), nullptr);
}

TEST_F(MachineListTest, SelectingTellsWhetherTheCurrentDeviceChanged)
{
    bool changed = false;
    EXPECT_TRUE(list.SetActiveMachine(0, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(list.GetActiveMachine(), list.GetMachine(0));

    EXPECT_TRUE(list.SetActiveMachine(0, changed));
    EXPECT_FALSE(changed) << "the same device again";

    list.Deselect();
    EXPECT_EQ(list.GetActiveMachine(), nullptr);
    EXPECT_EQ(list.GetActiveMachineNr(), 0) << "deselecting keeps the index for selecting again";
    EXPECT_TRUE(list.SetActiveMachine(list.GetActiveMachineNr(), changed));
    EXPECT_TRUE(changed);

    // With one device, 1 is the first index past the end. A refusal also sets changed to false and
    // keeps the selection.
    EXPECT_FALSE(list.SetActiveMachine(1, changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(list.SetActiveMachine(-1, changed));
    EXPECT_EQ(list.GetActiveMachine(), list.GetMachine(0)) << "a refused index changes nothing";
}

TEST_F(MachineListTest, LoadReadsTheStoredDevicesAndRefusesADamagedList)
{
    struct Case
    {
        const char *stored; // nullptr: nothing stored
        int result;
        int devices;
    };
    // One entry more than a list may hold, joined with the separator of the stored form.
    const QString many = QStringList(CMachineList::MaxMachines + 1, QStringLiteral("SimulatedMicroscope"))
                             .join(QLatin1Char(';'));
    // Holds the bytes that the last case points to, so it has to live as long as the table.
    const QByteArray manyUtf8 = many.toUtf8();
    // Names match in either case, and blanks around them are ignored. An unknown name or one entry
    // too many makes Load return 0 with one device in the list, even where MaxMachines entries
    // were valid.
    const Case cases[] = {
        {nullptr, 1, 1},
        {"SimulatedMicroscope;simulatedmicroscope", 1, 2},
        {" SimulatedMicroscope ; ", 1, 1},
        {"", 1, 0},
        {"SimulatedMicroscope;Unknown", 0, 1},
        {manyUtf8.constData(), 0, 1},
    };
    // The nullptr case has to stay first: later cases write the key and none removes it, so after
    // them something would be stored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing stored)");
        // Puts the list back to one unselected device, whatever the case before left. The
        // configuration from SetUp survives this, as Load still finds its key.
        ASSERT_TRUE(list.Init());
        if (c.stored) {
            ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Settings"), QStringLiteral("Data90"),
                                                QString::fromUtf8(c.stored)));
        }
        EXPECT_EQ(list.Load(), c.result);
        EXPECT_EQ(list.GetNrOfMachines(), c.devices);
        EXPECT_EQ(list.GetActiveMachineNr(), c.devices > 0 ? 0 : -1);
        EXPECT_EQ(list.GetActiveMachine(), nullptr);
    }
}

TEST_F(MachineListTest, SaveAndLoadKeepTheDevices)
{
    // A second device tells a real load from the single device that Init gives anyway.
    list.Add(std::make_unique<CSimulatedMicroscope>());
    ASSERT_TRUE(list.Save());

    CMachineList other;
    ASSERT_TRUE(other.Init());
    other.SetConfiguration(startConfiguration());
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(other.GetNrOfMachines(), 2);
}

TEST(MachineList, LoadNeedsInitAndAConfiguration)
{
    // Both conditions are tried alone: first a configuration without Init, then Init with an empty
    // configuration.
    CMachineList list;
    list.SetConfiguration(startConfiguration());
    EXPECT_FALSE(list.Load()) << "before Init";
    ASSERT_TRUE(list.Init());
    list.SetConfiguration({});
    EXPECT_FALSE(list.Load());
    EXPECT_FALSE(list.Save());
}

TEST_F(MachineListTest, FreeReleasesEveryDevice)
{
    bool changed = false;
    // Selected first, so that Free has a current device to drop. Unlike Deselect, which keeps the
    // index, Free sets it to -1.
    list.SetActiveMachine(0, changed);
    list.Free();
    EXPECT_EQ(list.GetNrOfMachines(), 0);
    EXPECT_FALSE(list.IsInitialized());
    EXPECT_EQ(list.GetActiveMachine(), nullptr);
    EXPECT_EQ(list.GetActiveMachineNr(), -1);
}

TEST_F(MachineListTest, AddStopsAtTheMostDevicesAList)
{
    for (int i = list.GetNrOfMachines(); i < CMachineList::MaxMachines; ++i)
        ASSERT_NE(list.Add(std::make_unique<CSimulatedMicroscope>()), nullptr);
    EXPECT_EQ(list.Add(std::make_unique<CSimulatedMicroscope>()), nullptr);
    EXPECT_EQ(list.Add(nullptr), nullptr);
    EXPECT_EQ(list.GetNrOfMachines(), CMachineList::MaxMachines);
}

TEST(ExternalMachine, AnswersInitialiseAndCloseLaterNotInsideTheCall)
{
    platform::MessageHub &hub = platform::MessageHub::instance();
    MachineListListener listener;
    CSimulatedMicroscope microscope;

    microscope.InitDevice(listener.handle());
    // Checked before the hub runs: the device already counts as initialised, but its answer is
    // still waiting in the queue.
    EXPECT_TRUE(listener.received.isEmpty()) << "answered inside the call";
    EXPECT_TRUE(microscope.IsInitialized());
    hub.runUntilIdle(10);
    EXPECT_EQ(listener.received, QList<platform::MessageId>{devicemessages::DeviceInitialized});

    microscope.CloseDevice(listener.handle());
    hub.runUntilIdle(10);
    EXPECT_EQ(listener.received,
              (QList<platform::MessageId>{devicemessages::DeviceInitialized, devicemessages::DeviceClosed}));
    EXPECT_FALSE(microscope.IsInitialized());
}

} // namespace

/*
 * Drives the device commands the way the program does, through a command map, key events and pane
 * popups, and checks the sequencer's state, the host's recorded calls and the prompts shown. No
 * real device answers: a test starts a job and then hands the sequencer the device's messages one
 * by one, in the order a job needs them. The fixture puts one simulated microscope in the list and
 * makes it active, and the host, which the commands and the sequencer share, points to that list.
 */
#include "acquisition/DeviceCommands.h"

#include "acquisition/InputDeviceSequencer.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"
#include "platform/CommandMap.h"
#include "platform/MessageHub.h"
#include "ScriptedPromptsGuard.h"

#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>

#include <gtest/gtest.h>

namespace {

services::StagePattern patternOf(int columns, int rows, double distanceX, double distanceY)
{
    services::StagePattern pattern;
    pattern.columns = columns;
    pattern.rows = rows;
    pattern.distanceX = distanceX;
    pattern.distanceY = distanceY;
    return pattern;
}

namespace dm = devicemessages;
using Seq = CInputDeviceSequencer;

// The simulated microscope, its busy and ready states set by the test, writing down the calls of
// the sequencer that matter here.
class TestMicroscope : public CSimulatedMicroscope
{
public:
    TestMicroscope()
        : CSimulatedMicroscope(QSize(64, 48), 64)
    {
    }
    // Both states are read from plain fields at each query, so a test can change them between two
    // checks without telling the commands.
    int IsBusy() const override { return busy; }
    int IsReady() const override { return ready; }
    // Counts the claim and sends no answer, so a job stays in its claim state until the test
    // delivers DeviceClaimed itself.
    void ClaimDevice(platform::WindowHandle) override { ++claims; }
    int busy = 0;
    int ready = 1;
    int claims = 0;
};

// Stands in for the main window. The calls the tests care about are appended to one list, the
// others do nothing, and the answers to the questions about list, password, multifocus pane and
// stage pattern come from fields the tests set.
class Host : public IDeviceSequencerHost, public platform::MessageTarget
{
public:
    // Messages sent to the host's handle are dropped; the tests pass theirs straight to
    // HandleMessage.
    qint64 handleMessage(const platform::Message &) override { return 0; }
    platform::WindowHandle GetDeviceListener() const override { return handle(); }
    CMachineList *GetDeviceList() const override { return list; }
    void GoLive() override { calls << QStringLiteral("GoLive"); }
    void DiscardOverlays() override { calls << QStringLiteral("DiscardOverlays"); }
    void RedrawFrame() override {}
    void FreezeAndStopVideo() override {}
    void SetViewCamera(CVideoInputUnit *) override {}
    void SetViewZoomAndScroll(double, int, int) override {}
    void ResetViewRegion() override {}
    CImageInfo *GetWorkingImage() override { return nullptr; }
    void SendImageToCompare() override {}
    void ShowInformation(const QString &, int) override {}
    int UpdateToolbarsAndMenus() override
    {
        calls << QStringLiteral("UpdateToolbarsAndMenus");
        return 1;
    }
    void ShowInputDeviceSettings() override {}
    bool CheckAdminPassword() override { return password; }
    void FinishClose() override {}
    void FocusFrame() override {}
    std::optional<services::StagePattern> GetCurrentStagePattern() const override { return pattern; }
    void CancelTool() override { calls << QStringLiteral("CancelTool"); }
    void DeleteLastMeasure() override { calls << QStringLiteral("DeleteLastMeasure"); }
    bool IsMultifocusPaneOpen() const override { return multifocus; }
    void AddFrameToMultifocus() override { calls << QStringLiteral("AddFrameToMultifocus"); }
    void RunSpaceBarAction() override { calls << QStringLiteral("RunSpaceBarAction"); }

    CMachineList *list = nullptr;
    // Kept in call order, since the tests compare the whole list and not just its members.
    QStringList calls;
    bool password = true;
    bool multifocus = false;
    std::optional<services::StagePattern> pattern;
};

class DeviceCommandsTest : public ::testing::Test
{
protected:
    DeviceCommandsTest()
    {
        list.Init();
        // Takes out the entry that Init leaves at the front, so that the test's microscope becomes
        // index 0, the one selected below and offered as command 40562.
        list.Remove(0);
        MachineConfigType config;
        config.section = QStringLiteral("Settings");
        config.dataKey = QStringLiteral("Data90");
        list.SetConfiguration(config);
        // The list owns the microscope; the raw pointer is for the tests to steer it and is valid
        // while it stays in the list. The cast is sound because the object added is of exactly
        // that type.
        microscope = static_cast<TestMicroscope *>(list.Add(std::make_unique<TestMicroscope>()));
        bool changed = false;
        list.SetActiveMachine(0, changed);
        host.list = &list;
        commands.Register(map);
    }
    platform::CommandUpdate state(int id)
    {
        platform::CommandUpdate update;
        map.onUpdateCommand(id, update);
        return update;
    }
    // The two answers as two characters: "E-" is enabled without a tick, "-T" is disabled but
    // ticked, "--" is neither.
    QString flags(int id)
    {
        const platform::CommandUpdate update = state(id);
        return QStringLiteral("%1%2").arg(update.enabled ? "E" : "-").arg(update.checked ? "T" : "-");
    }

    // The order of these members matters: the sequencer is built from the host, and the commands
    // from both, so each must be declared after what it uses. Destruction then runs the other way
    // round.
    CMachineList list;
    TestMicroscope *microscope = nullptr;
    Host host;
    CInputDeviceSequencer sequencer{host};
    CDeviceCommands commands{sequencer, host};
    platform::CommandMap map;
};

} // namespace

// Enabled (E) and ticked (T) for each command, with a device that is free and ready, busy, not
// ready, and with no device at all.
TEST_F(DeviceCommandsTest, EnablingAndTicks)
{
    // The switch is on so that 45021 shows its tick; the tick stays while the device is busy or
    // not ready and goes when no device is selected.
    microscope->SetSwitch(1);
    struct Row
    {
        int id;
        const char *free, *busy, *notReady, *none;
    };
    // Read across, a row shows what a command depends on. 45000 is blocked by a busy device only,
    // 45003 also by one that is not ready, and 45002 by neither. 40563 works even without a
    // device, and 45022 keeps its tick while it is disabled.
    const Row table[] = {
        {45000, "E-", "--", "E-", "--"}, {45001, "E-", "--", "E-", "--"}, {45002, "E-", "E-", "E-", "--"},
        {45003, "E-", "--", "--", "--"}, {45004, "E-", "--", "--", "--"}, {45007, "E-", "E-", "E-", "--"},
        {45009, "E-", "E-", "E-", "--"}, {45021, "ET", "ET", "ET", "--"}, {45022, "ET", "-T", "-T", "--"},
        {45023, "E-", "--", "--", "--"}, {45043, "E-", "--", "E-", "--"}, {45044, "ET", "-T", "ET", "--"},
        {45064, "--", "--", "--", "--"}, {45085, "ET", "-T", "ET", "--"}, {45086, "E-", "--", "E-", "--"},
        {45106, "E-", "E-", "E-", "--"}, {40562, "ET", "ET", "ET", "E-"}, {40563, "E-", "E-", "E-", "E-"},
        {41035, "E-", "E-", "E-", "E-"}, {41039, "E-", "E-", "E-", "E-"}, {40928, "E-", "E-", "E-", "E-"},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.id);
        microscope->busy = 0;
        microscope->ready = 1;
        EXPECT_EQ(flags(row.id), QString::fromLatin1(row.free));
        microscope->busy = 1;
        EXPECT_EQ(flags(row.id), QString::fromLatin1(row.busy));
        microscope->busy = 0;
        microscope->ready = 0;
        EXPECT_EQ(flags(row.id), QString::fromLatin1(row.notReady));
        // Deselecting leaves the microscope in the list, so it can be made active again at the end
        // of the round for the next row.
        list.Deselect();
        EXPECT_EQ(flags(row.id), QString::fromLatin1(row.none));
        bool changed = false;
        list.SetActiveMachine(0, changed);
    }

    // The ticks of the jobs that run, and 41034 only with a start position and a pattern.
    microscope->ready = 1;
    // The microscope is free and ready again here, which 45004 needs according to its row in the
    // table.
    map.onCommand(45004);
    EXPECT_EQ(flags(45004), QStringLiteral("ET"));
    EXPECT_EQ(flags(40928), QStringLiteral("--")) << "not while a job runs";
    EXPECT_EQ(flags(41034), QStringLiteral("--"));
    // The start position alone is not enough. The pattern is set on the host afterwards, and the
    // next update already sees it, with no further call to the sequencer.
    sequencer.OnSetStartPosition({});
    EXPECT_EQ(flags(41034), QStringLiteral("--"));
    host.pattern = patternOf(2, 2, 1.0, 1.0);
    EXPECT_EQ(flags(41034), QStringLiteral("E-"));
}

TEST_F(DeviceCommandsTest, CommandsStartTheirJobsAndRangesEndAt21Entries)
{
    // The claim is counted once and not answered, so the job stands in ObjectiveClaim while the
    // next command is tried.
    EXPECT_TRUE(map.onCommand(45045));
    EXPECT_EQ(sequencer.GetState(), Seq::ObjectiveClaim);
    EXPECT_EQ(microscope->claims, 1);
    // Choosing a device while a job runs does nothing.
    EXPECT_TRUE(map.onCommand(40562));
    // The map still reports the command as handled; that nothing happened shows in the host's
    // list, where CancelTool is absent.
    EXPECT_FALSE(host.calls.contains(QStringLiteral("CancelTool")));
    // The three answers that end an objective change: the claim is granted, the objective reports
    // its new position, the device is released.
    sequencer.HandleMessage({dm::DeviceClaimed, 0, 0});
    sequencer.HandleMessage({dm::ObjectiveChanged, 1, 0});
    sequencer.HandleMessage({dm::DeviceReleased, 0, 0});
    ASSERT_EQ(sequencer.GetState(), Seq::Idle);
    // Emptied so that the exact comparison below sees nothing left over from the objective job.
    host.calls.clear();
    EXPECT_TRUE(map.onCommand(40562));
    EXPECT_EQ(host.calls, (QStringList{"DiscardOverlays", "CancelTool", "UpdateToolbarsAndMenus"}));

    // The first device has 40562, so 21 entries end at 40582 and 40583 is the first number
    // outside.
    EXPECT_FALSE(map.onCommand(40583)) << "a 22nd device has no command";
    EXPECT_TRUE(map.onCommand(45042)) << "operation 1020 is the last";
    EXPECT_EQ(sequencer.GetState(), Seq::OperationClaim);
    EXPECT_FALSE(map.onCommand(45107)) << "nobody's command";

    // The camera zoom commands do nothing without a camera zoom unit.
    sequencer.HandleMessage({dm::DeviceClaimed, 0, 0});
    // The operation is ended and the device released first, so that the silence of 45064 below
    // cannot come from a job still running.
    sequencer.HandleMessage({dm::OperationEnded, 0, 0});
    sequencer.HandleMessage({dm::DeviceReleased, 0, 0});
    host.calls.clear();
    // True means that the command has a handler, not that it did anything; the empty call list
    // shows the latter.
    EXPECT_TRUE(map.onCommand(45064));
    EXPECT_TRUE(host.calls.isEmpty());

    // The lamp.
    EXPECT_TRUE(map.onCommand(45021));
    // The tick follows the device's switch: with 0 it is gone, while the enabling test sees it
    // with 1.
    EXPECT_EQ(microscope->GetSwitch(), 0);
    EXPECT_EQ(flags(45021), QStringLiteral("E-"));
}

// Unit settings: the configuration check, the password, the dialog; a change is saved and the
// devices start again, saved or not.
TEST_F(DeviceCommandsTest, UnitSettingsAskThenSaveAndRestart)
{
    // Each answer is scripted before the command that needs it, because the prompts come up while
    // onCommand is still running.
    ScriptedPromptsGuard prompts;
    host.password = false;
    prompts.expectMessage(10585).withIcon(platform::Prompts::Icon::Error);
    map.onCommand(45000);
    // A refused password ends the command before any job starts, and no dialog is scripted for
    // this round.
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);

    host.password = true;
    // The callback edits the field in the open dialog; the changed speed is what makes the command
    // save and restart.
    prompts.expectDialog(QStringLiteral("MicroscopeUnitSettings"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("StageSpeed"))->setValue(3.5);
    });
    map.onCommand(45000);
    EXPECT_EQ(sequencer.GetState(), Seq::ClosingForRestart);
    QFile config(GetConfigFilePath());
    // Read while the sequencer is still closing the devices, which shows that the file is written
    // before the restart has finished.
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("speed=3.5"));
    config.close();
    // Lets waiting messages run before the test plays the device's part; closed and then
    // initialized are the two answers that bring the restart back to Idle.
    platform::MessageHub::instance().runUntilIdle(100);
    sequencer.HandleMessage({dm::DeviceClosed, 0, 0});
    sequencer.HandleMessage({dm::DeviceInitialized, 0, 0});
    ASSERT_EQ(sequencer.GetState(), Seq::Idle);

    // Unchanged settings neither save nor restart.
    prompts.expectDialog(QStringLiteral("CameraUnitSettings"), QDialog::Accepted);
    // The dialog is accepted here too, so it is the unchanged values and not the button that keep
    // the devices running.
    map.onCommand(45001);
    EXPECT_EQ(sequencer.GetState(), Seq::Idle);

    // A read-only configuration asks first; No ends the command.
    QFile::remove(GetConfigFilePath());
    // A directory takes the place of the configuration file, so opening it for writing must fail.
    // The file has to be removed first because a path cannot be created over it.
    ASSERT_TRUE(QDir().mkpath(GetConfigFilePath()));
    // No dialog is scripted after the No, since the command should end at the question.
    prompts.expectMessage(60423, platform::Prompts::Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    map.onCommand(45000);
    // Yes goes on; the save fails with its warning and the devices start again all the same.
    prompts.expectMessage(60423, platform::Prompts::Button::Yes);
    // The speed is 4.5 because 3.5 was entered earlier in the test, and an unchanged value would
    // lead to no save at all.
    prompts.expectDialog(QStringLiteral("MicroscopeUnitSettings"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QDoubleSpinBox *>(QStringLiteral("StageSpeed"))->setValue(4.5);
    });
    prompts.expectMessage(10926).withIcon(platform::Prompts::Icon::Warning);
    map.onCommand(45000);
    // The same state as after the save that worked: the failed one does not hold back the restart.
    EXPECT_EQ(sequencer.GetState(), Seq::ClosingForRestart);
}

TEST_F(DeviceCommandsTest, PanePopups)
{
    // Flattens each item to its number, text and a star for the tick, so that a whole popup can be
    // compared with one list.
    const auto texts = [](const QList<CDeviceCommands::PopupItem> &items) {
        QStringList result;
        for (const auto &item : items)
            result << QStringLiteral("%1 %2%3").arg(item.id).arg(item.text).arg(item.checked ? " *" : "");
        return result;
    };
    // Device commands follow the order of the list, so the second device gets 40562 + 1 = 40563.
    list.Add(std::make_unique<CExternalMachine>(QStringLiteral("Second")));
    EXPECT_EQ(texts(commands.PanePopup(40241)),
              (QStringList{"40562 Simulated microscope *", "40563 Second"}));

    // An objective without calibration says so; none is ticked; each has its marks.
    microscope->RestoreCalibration(QStringLiteral("obj=1.29,-1,0.3225,0.129,0.0645"));
    // The five calibration values belong to the five objectives in order; the -1 in second place
    // is what marks 10x as uncalibrated.
    const QList<CDeviceCommands::PopupItem> objectives = commands.PanePopup(40003);
    EXPECT_EQ(texts(objectives), (QStringList{"45043 5x", "45044 10x  (Uncalibrated)", "45045 20x", "45046 50x",
                                              "45047 100x"}));
    EXPECT_FALSE(objectives.at(0).image.isNull());
    EXPECT_FALSE(objectives.at(0).checkedImage.isNull());

    // The default position that is also uncalibrated carries both, the uncalibrated one first; the
    // current position is ticked.
    microscope->RestoreCalibration(QStringLiteral("zoom=-1,1.6,-1;pos=1"));
    // The -1 values mark the first and third zoom positions as uncalibrated, and pos=1, counted
    // from 0, ticks the second, 1.6x.
    EXPECT_EQ(texts(commands.PanePopup(40119)),
              (QStringList{"45085 1.0x (Uncalibrated) (Default)", "45086 1.6x *", "45087 2.5x (Uncalibrated)"}));

    // A busy device opens no popup, and neither does no device.
    microscope->busy = 1;
    EXPECT_TRUE(commands.PanePopup(40241).isEmpty());
    // Freed again before the zoom pane is asked, so that its empty popup cannot be blamed on a
    // busy device.
    microscope->busy = 0;
    EXPECT_TRUE(commands.PanePopup(40296).isEmpty()) << "the zoom pane has none";
    list.Deselect();
    EXPECT_TRUE(commands.PanePopup(40003).isEmpty());
}

// Which key does what, and which keys end in the device handling.
TEST_F(DeviceCommandsTest, KeyRouting)
{
    // The first four fields are the situation: key, modifiers, multifocus pane open, device
    // active. The last three are the outcome: what OnKeyDown returns, what the host was asked, and
    // the sequencer's state.
    struct Row
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool multifocus;
        bool device;
        bool ends;
        QStringList calls;
        int state;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    // With the multifocus pane open Space adds a frame, and the arrow and Delete are taken without
    // effect. Otherwise the device handling ends Space alone, and only with a device; an arrow
    // starts a jog yet returns false. The digits 8 and 9 focus and Plus and Minus change the
    // objective only from the keypad, while Delete needs no device.
    const Row table[] = {
        {Qt::Key_Space, none, true, true, true, {"AddFrameToMultifocus"}, Seq::Idle},
        {Qt::Key_Left, none, true, true, true, {}, Seq::Idle},
        {Qt::Key_Delete, none, true, true, true, {}, Seq::Idle},
        {Qt::Key_Space, none, false, true, true, {"RunSpaceBarAction"}, Seq::Idle},
        {Qt::Key_Space, none, false, false, false, {}, Seq::Idle},
        {Qt::Key_Left, none, false, true, false, {}, Seq::JogClaim},
        {Qt::Key_Down, none, false, true, false, {}, Seq::JogClaim},
        {Qt::Key_Left, none, false, false, false, {}, Seq::Idle},
        {Qt::Key_PageUp, none, false, true, false, {}, Seq::FocusClaim},
        {Qt::Key_PageDown, none, false, true, false, {}, Seq::FocusClaim},
        {Qt::Key_8, pad, false, true, false, {}, Seq::FocusClaim},
        {Qt::Key_9, pad, false, true, false, {}, Seq::FocusClaim},
        {Qt::Key_8, none, false, true, false, {}, Seq::Idle},
        {Qt::Key_Delete, none, false, true, false, {"DeleteLastMeasure"}, Seq::Idle},
        {Qt::Key_Delete, none, false, false, false, {"DeleteLastMeasure"}, Seq::Idle},
        {Qt::Key_Plus, pad, false, true, false, {"GoLive", "DiscardOverlays"}, Seq::ObjectiveClaim},
        {Qt::Key_Minus, pad, false, true, false, {"GoLive", "DiscardOverlays"}, Seq::ObjectiveClaim},
        {Qt::Key_Plus, none, false, true, false, {}, Seq::Idle},
        {Qt::Key_F5, none, false, true, false, {}, Seq::Idle},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(testing::Message() << "key " << row.key << " multifocus " << row.multifocus << " device " << row.device);
        // A new sequencer for each row, because a key that starts a job leaves its sequencer in a
        // claim state, where the next key would meet a running job.
        CInputDeviceSequencer fresh(host);
        CDeviceCommands keys(fresh, host);
        host.multifocus = row.multifocus;
        host.calls.clear();
        bool changed = false;
        if (row.device)
            list.SetActiveMachine(0, changed);
        else
            list.Deselect();
        EXPECT_EQ(keys.OnKeyDown(row.key, row.modifiers, false), row.ends);
        EXPECT_EQ(host.calls, row.calls);
        EXPECT_EQ(fresh.GetState(), row.state);
    }
}

// A held arrow repeats its key-down and, between, key-ups of its own: the jog runs until the key
// is really let go.
TEST_F(DeviceCommandsTest, AHeldArrowJogsUntilItIsLetGo)
{
    // The key-down only starts the claim; the grant and the JogChanged message are needed before
    // the stage counts as jogging.
    commands.OnKeyDown(Qt::Key_Right, Qt::NoModifier, false);
    sequencer.HandleMessage({dm::DeviceClaimed, 0, 0});
    sequencer.HandleMessage({dm::JogChanged, 1, 0});
    ASSERT_EQ(sequencer.GetState(), Seq::Jogging);
    // The last argument marks a repeated event. Each round sends a key-up and key-down so marked,
    // and neither may stop the jog or start a second one.
    for (int i = 0; i < 3; ++i) {
        commands.OnKeyUp(Qt::Key_Right, Qt::NoModifier, true);
        commands.OnKeyDown(Qt::Key_Right, Qt::NoModifier, true);
    }
    EXPECT_EQ(sequencer.GetState(), Seq::Jogging);
    // The same key-up without the repeat mark is the real release. It leads to JogStopping, not
    // Idle, since the device has yet to answer.
    commands.OnKeyUp(Qt::Key_Right, Qt::NoModifier, false);
    EXPECT_EQ(sequencer.GetState(), Seq::JogStopping);
}

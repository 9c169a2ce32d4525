// The main frame's camera commands, its settings entry points and the status panes that follow the
// input device, driven by command id through the frame's router with the simulated microscope.
#include "app/frame/Mainfrm.h"

#include "app/frame/InfoWnd.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/start/measapp.h"
#include "libs/devices/MachineList.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "resources/StringTable.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace {

// The simulated microscope, made busy at will.
class BusyMicroscope : public CSimulatedMicroscope
{
public:
    // The flag is read on every call, so a test can make the device busy or free again between two
    // commands without replacing it.
    int IsBusy() const override { return busy ? 1 : 0; }
    bool busy = false;
};

// A camera with a settings window, a health window, a focus filter and a status of its own.
class WindowedCamera : public CSimulatedCamera
{
public:
    WindowedCamera()
        : CSimulatedCamera(QStringLiteral("Windowed"), QSize(64, 48), 128)
    {
    }
    // The fixed text lets DeviceStatusPaneShowsTheCamerasText compare pane 40302 with exactly what
    // the camera reports.
    QString GetStatusText() const override { return QStringLiteral("Exposure 12 ms"); }
    int IsSettingsWindowVisible() const override { return settingsShown; }
    void ShowSettingsWindow(int show, QWidget *parent) override
    {
        // No window is opened; the request and its parent are only recorded, so a test can check
        // that the frame passed itself as the parent.
        settingsShown = show;
        settingsParent = parent;
    }
    int HasHealthWindow() const override { return hasHealth; }
    int IsHealthWindowVisible() const override { return healthShown; }
    void ShowHealthWindow(int show, QWidget *) override { healthShown = show; }
    int SupportsFocusFilter() const override { return focusSupported; }
    int IsFocusFilterOn() const override { return focusOn; }
    void SetFocusFilter(int on) override { focusOn = on; }

    // These plain members serve in both directions: tests read the Shown and On values to see what
    // a command did, and set hasHealth or focusSupported to 0 midway to withdraw a feature.
    int settingsShown = 0;
    QWidget *settingsParent = nullptr;
    int hasHealth = 1;
    int healthShown = 0;
    int focusSupported = 1;
    int focusOn = 0;
};

// Holds its camera by value, so the pointer given out by GetVideoInputUnit is good for as long as
// the machine itself exists.
class WindowedMachine : public CExternalMachine
{
public:
    WindowedMachine()
        : CExternalMachine(QStringLiteral("Windowed"))
    {
    }
    CVideoInputUnit *GetVideoInputUnit() override { return &camera; }
    WindowedCamera camera;
};

// Starts each test with cleared settings and a new frame but no input device. A test adds its
// device with addMicroscope or addWindowedMachine, because some tests check the commands and panes
// without one.
class FrameCommandsTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        // The stores are cleared before the frame is built, so settings left by an earlier test
        // cannot shape it.
        settingsstores::clear();
        makeFrame();
    }
    void TearDown() override
    {
        destroyFrame();
        // Cleared after the frame is gone, so that whatever was stored up to its destruction is
        // removed as well.
        settingsstores::clear();
    }

    // The simulated microscope as the current input device, its answers held for the test.
    BusyMicroscope *addMicroscope()
    {
        // The machine list takes ownership through the unique_ptr; the pointer kept here is only
        // borrowed, for switching the busy flag.
        auto *machine = static_cast<BusyMicroscope *>(app.machines->Add(std::make_unique<BusyMicroscope>()));
        bool changed = false;
        // Index 0 is the new device only while the list was empty before, so a test should call
        // one of the two add helpers, and only once. camera() relies on the same index.
        app.machines->SetActiveMachine(0, changed);
        // With the answers held, a frame arrives only when the test calls ReleaseAnswer, which
        // keeps the tests independent of real time.
        camera()->HoldAnswers(true);
        // The lambda reads the fixture's clock on each call, so advancing that member is enough to
        // move the camera's time.
        camera()->SetClock([this] { return clock; });
        return machine;
    }
    CSimulatedCamera *camera() const
    {
        // The cast is unchecked and the machine is used directly, so a device with a simulated
        // camera must have been added first.
        return static_cast<CSimulatedCamera *>(app.machines->GetMachine(0)->GetVideoInputUnit());
    }
    WindowedMachine *addWindowedMachine()
    {
        auto *machine = static_cast<WindowedMachine *>(app.machines->Add(std::make_unique<WindowedMachine>()));
        bool changed = false;
        app.machines->SetActiveMachine(0, changed);
        machine->camera.HoldAnswers(true);
        machine->camera.SetClock([this] { return clock; });
        return machine;
    }

    QString pane(int id)
    {
        // The indicators are refreshed first, so the text read belongs to the present state and
        // not to an earlier refresh.
        frame->GetStatusBar()->RefreshIndicators();
        return frame->GetStatusBar()->GetIndicator(id)->text();
    }
    bool paneEnabled(int id)
    {
        frame->GetStatusBar()->RefreshIndicators();
        return frame->GetStatusBar()->GetIndicator(id)->isEnabled();
    }
    // Goes live with the freeze toggle and lets the first frame arrive.
    void goLiveWithAFrame(CSimulatedCamera *liveCamera)
    {
        // Command 40399 is a toggle, so the camera must be frozen on entry; if it were live, this
        // would freeze it and the next check would fail. A failed ASSERT leaves only this helper,
        // and the calling test runs on.
        ASSERT_TRUE(run(40399));
        ASSERT_TRUE(liveCamera->IsLive());
        ASSERT_TRUE(liveCamera->ReleaseAnswer());
    }
    // Three more frames come in, interval milliseconds apart by the camera's clock.
    void deliverFramesEvery(CSimulatedCamera *liveCamera, qint64 interval)
    {
        for (int i = 0; i < 3; ++i) {
            // The clock moves before the frame is released, so each frame is one interval later
            // than the one before. After the first frame from goLiveWithAFrame, three more give
            // three equal gaps: 40 ms apart means 1000 / 40 = 25 frames per second.
            clock += interval;
            ASSERT_TRUE(liveCamera->ReleaseAnswer());
        }
    }

    // In milliseconds. Only deliverFramesEvery advances it, so frames released in other ways all
    // carry the same time.
    qint64 clock = 0;
};

} // namespace

TEST_F(FrameCommandsTest, FreezeToggleGoesLiveAndFreezesAndItsCheckFollows)
{
    addMicroscope();
    // The camera starts frozen, which is why the first toggle goes live and the check mark is set
    // beforehand.
    ASSERT_FALSE(camera()->IsLive());
    EXPECT_TRUE(state(40399).enabled);
    EXPECT_TRUE(state(40399).checked) << "checked while frozen";

    goLiveWithAFrame(camera());
    EXPECT_TRUE(state(40399).enabled);
    EXPECT_FALSE(state(40399).checked);

    ASSERT_TRUE(run(40399));
    EXPECT_FALSE(camera()->IsLive());
    EXPECT_TRUE(state(40399).checked);
    // The grab put the frame into the working image.
    EXPECT_EQ(view->GetImage()->GetWidth(), camera()->GetFrameSize().width());
    EXPECT_EQ(view->GetImage()->GetDeviceName(), camera()->GetName());
}

TEST_F(FrameCommandsTest, GoingLiveEndsTheObjectAnalysisAndTheMagnifier)
{
    addMicroscope();
    // The tool and the magnifier are both switched on first, so that finding them off afterwards
    // can only be the work of going live.
    document.SetTool(24);
    view->SetMagnifier(1);
    ASSERT_TRUE(run(40399));
    EXPECT_TRUE(camera()->IsLive());
    EXPECT_EQ(document.GetTool(), 0);
    EXPECT_FALSE(view->IsMagnifierOn());

    // Freezing keeps the tool.
    camera()->ReleaseAnswer();
    // Going live has just reset the tool to 0, so it is chosen again to see whether freezing
    // leaves it alone.
    document.SetTool(24);
    ASSERT_TRUE(run(40399));
    EXPECT_FALSE(camera()->IsLive());
    EXPECT_EQ(document.GetTool(), 24);
}

TEST_F(FrameCommandsTest, FreezeToggleDoesNothingWhileTheDeviceIsBusy)
{
    BusyMicroscope *microscope = addMicroscope();
    microscope->busy = true;
    document.SetTool(24);
    // The command counts as handled even when the busy device makes it do nothing, so the result
    // of run says nothing about the effect; the camera and the tool have to be checked.
    ASSERT_TRUE(run(40399));
    EXPECT_FALSE(camera()->IsLive());
    // The tool is kept, so the busy check has to come before the step that ends the object
    // analysis on going live.
    EXPECT_EQ(document.GetTool(), 24);

    microscope->busy = false;
    goLiveWithAFrame(camera());
    // The device turns busy only after going live, so this half covers the other direction: a busy
    // device must not be frozen either.
    microscope->busy = true;
    ASSERT_TRUE(run(40399));
    EXPECT_TRUE(camera()->IsLive());
}

TEST_F(FrameCommandsTest, CameraCommandsAreDisabledWithoutADeviceOrAnImageView)
{
    for (int id : {40399, 40398, 41045, 40821}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(state(id).enabled);
        EXPECT_FALSE(state(id).checked);
    }
    // The toggle without a device changes nothing.
    const QString title = view->GetImage()->GetTitle();
    // The result is left unchecked because the command is disabled here; what counts is that the
    // image title stays the same.
    run(40399);
    EXPECT_EQ(view->GetImage()->GetTitle(), title);

    addMicroscope();
    // A device is present now, so the plain widget as active view is the only reason left for the
    // commands to be disabled.
    QWidget other;
    frame->SetActiveView(&other);
    for (int id : {40399, 40398, 41045, 40821}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(state(id).enabled);
    }
}

TEST_F(FrameCommandsTest, TheSimulatedMicroscopeOffersItsSettingsOnly)
{
    addMicroscope();
    EXPECT_TRUE(state(40398).enabled);
    EXPECT_FALSE(state(40398).checked);
    ASSERT_TRUE(run(40398));
    EXPECT_TRUE(state(40398).checked);
    QWidget *settings = camera()->GetSettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->parentWidget(), frame.get());
    auto *rate = settings->findChild<QSpinBox *>(QStringLiteral("FrameRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->value(), 25);
    // The new rate reaches the camera as soon as the value changes; there is no OK to confirm it.
    rate->setValue(10);
    EXPECT_DOUBLE_EQ(camera()->GetNominalFrameRate(), 10.0);
    ASSERT_TRUE(run(40398));
    // The same pointer is used after the second toggle, so the command has to hide the window and
    // not delete it.
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(state(40398).checked);

    EXPECT_FALSE(state(41045).enabled) << "no health window";
    // The focus filter is disabled on frozen video in any case, so the camera must be live for
    // this check to show that the filter itself is missing.
    goLiveWithAFrame(camera());
    EXPECT_FALSE(state(40821).enabled) << "no focus filter";
}

TEST_F(FrameCommandsTest, CameraWindowsAndFocusFilterToggle)
{
    WindowedMachine *machine = addWindowedMachine();
    WindowedCamera &windowed = machine->camera;

    ASSERT_TRUE(run(40398));
    EXPECT_EQ(windowed.settingsShown, 1);
    EXPECT_EQ(windowed.settingsParent, frame.get());
    EXPECT_TRUE(state(40398).checked);
    ASSERT_TRUE(run(40398));
    EXPECT_EQ(windowed.settingsShown, 0);
    EXPECT_FALSE(state(40398).checked);

    EXPECT_TRUE(state(41045).enabled);
    ASSERT_TRUE(run(41045));
    EXPECT_EQ(windowed.healthShown, 1);
    EXPECT_TRUE(state(41045).checked);
    ASSERT_TRUE(run(41045));
    EXPECT_EQ(windowed.healthShown, 0);
    // The camera is asked again each time the state is needed, so withdrawing the window disables
    // the command at once.
    windowed.hasHealth = 0;
    EXPECT_FALSE(state(41045).enabled);
    // Run in spite of being disabled: the command itself must not open the window, even if it is
    // reached by a way that skips the enabled state.
    run(41045);
    EXPECT_EQ(windowed.healthShown, 0);

    // The focus filter works on live video only.
    EXPECT_FALSE(state(40821).enabled);
    goLiveWithAFrame(&windowed);
    EXPECT_TRUE(state(40821).enabled);
    ASSERT_TRUE(run(40821));
    EXPECT_EQ(windowed.focusOn, 1);
    EXPECT_TRUE(state(40821).checked);
    ASSERT_TRUE(run(40821));
    EXPECT_EQ(windowed.focusOn, 0);
    // The camera is still live here, so the missing support alone disables the command, and
    // running it anyway must leave the filter off.
    windowed.focusSupported = 0;
    EXPECT_FALSE(state(40821).enabled);
    run(40821);
    EXPECT_EQ(windowed.focusOn, 0);
}

TEST_F(FrameCommandsTest, CameraWhiteBalanceIsTheViewsPipetteOnLiveVideo)
{
    addMicroscope();
    EXPECT_FALSE(state(40820).enabled) << "frozen";
    goLiveWithAFrame(camera());
    EXPECT_TRUE(state(40820).enabled);
    ASSERT_TRUE(run(40820));
    // The command only selects the view's tool 54, and its check mark follows that tool; running
    // it again puts the tool back to 0.
    EXPECT_EQ(document.GetTool(), 54);
    EXPECT_TRUE(state(40820).checked);
    EXPECT_TRUE(camera()->IsLive()) << "the camera balances its own frames";
    ASSERT_TRUE(run(40820));
    EXPECT_EQ(document.GetTool(), 0);
    EXPECT_FALSE(state(40820).checked);
}

// The view reaches the main window only through the frame's services: its notes go to the frame's
// information popup, its context menu's commands take the frame's command routing.
TEST_F(FrameCommandsTest, AnObjectiveStepPastEitherEndIsNotedInAPopupOverTheView)
{
    addMicroscope();
    struct Case {
        int objective;
        int command;
        int text;
    };
    const Case cases[] = {
        {0, 40521, 10209},                                // previous objective at the lowest
        {camera()->GetObjectiveCount() - 1, 40520, 10210}, // next objective at the highest
    };
    for (const Case &c : cases) {
        // Popups left from the previous case are deleted at once, so the count of one below covers
        // this case's command alone.
        qDeleteAll(view->findChildren<CInfoWnd *>());
        ASSERT_TRUE(camera()->SelectObjective(c.objective));
        ASSERT_TRUE(run(c.command));
        const QList<CInfoWnd *> popups = view->findChildren<CInfoWnd *>();
        ASSERT_EQ(popups.size(), 1) << c.command;
        EXPECT_EQ(popups.front()->GetText(), platform::loadString(c.text));
        EXPECT_TRUE(popups.front()->IsTimerActive()) << "it closes itself";
        // The step is refused and not wrapped round: index 0 stays 0 and the last index stays the
        // last.
        EXPECT_EQ(camera()->GetObjectiveIndex(), c.objective);
    }
}

// "Saving image..." is gone from the status bar when the save is over, saved or cancelled.
TEST_F(FrameCommandsTest, TheSavingTextLeavesTheStatusBarAfterTheSave)
{
    // The view's image is given a size first, so there is something to save.
    view->GetImage()->InitImage(64, 48, 0);
    CLumaxisStatusBar *bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("status.bmp"));
    // An old file of this name is removed, so its presence later proves that this save wrote it.
    QFile::remove(path);
    ScriptedPromptsGuard prompts;
    // The answer is scripted before the command runs, because the file dialog is opened and
    // answered inside run.
    prompts.expectSaveFile(path);
    ASSERT_TRUE(run(40385));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(bar->GetMessageText(), QString());

    prompts.expectSaveFile(QString()); // the operator cancels the file dialog
    ASSERT_TRUE(run(40385));
    EXPECT_EQ(bar->GetMessageText(), QString());
}

TEST_F(FrameCommandsTest, TheViewsContextMenuSavesTheImageThroughTheFrame)
{
    view->GetImage()->InitImage(64, 48, 0);
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("context.bmp"));
    ScriptedPromptsGuard prompts;
    prompts.expectSaveFile(path);

    QTest::mousePress(view, Qt::RightButton, {}, QPoint(5, 5));
    // The menu is looked up as a child of the view straight after the press, so it must be opened
    // without blocking.
    QMenu *menu = view->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QAction *save = nullptr;
    // The entry is found by its text from the string table, so the test does not depend on its
    // place in the menu.
    for (QAction *action : menu->actions())
        if (action->text() == platform::loadString(10531))
            save = action;
    ASSERT_NE(save, nullptr);
    save->trigger(); // the frame's save command: the view has none of its own
    EXPECT_TRUE(QFile::exists(path));
    menu->close();
}

TEST_F(FrameCommandsTest, SystemSettingsRefusedWithAWrongPassword)
{
    app.GetProperties()->m_SystemSettings.SetPassword(QStringLiteral("Lab-Admin"));
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Accepted, [](QDialog &dialog) {
        // Differs from the password set above only in upper and lower case, so the comparison has
        // to be case-sensitive.
        dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QStringLiteral("lab-admin"));
    });
    prompts.expectMessage(10585).withIcon(platform::Prompts::Icon::Error);
    EXPECT_TRUE(state(40200).enabled);
    ASSERT_TRUE(run(40200)); // any sheet opened here would fail the script
}

TEST_F(FrameCommandsTest, SystemSettingsOpenAfterTheRightPassword)
{
    app.GetProperties()->m_SystemSettings.SetPassword(QStringLiteral("Lab-Admin"));
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CAdministerPassword"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QStringLiteral("Lab-Admin"));
    });
    QWidget *parent = nullptr;
    // The sheet exists only while the dialog runs, so its parent is taken inside the callback and
    // compared after the command. Rejecting it leaves the settings untouched by the sheet.
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected,
                         [&parent](QDialog &sheet) { parent = sheet.parentWidget(); });
    ASSERT_TRUE(run(40200));
    EXPECT_EQ(parent, frame.get());
}

TEST_F(FrameCommandsTest, SystemSettingsWithoutAPasswordWarnWhenTheConfigurationIsReadOnly)
{
    // A folder where the configuration file should be cannot be replaced by a file.
    QFile::remove(GetConfigFilePath());
    // The folder can take the configuration file's path only because the file was removed just
    // before.
    ASSERT_TRUE(QDir().mkpath(GetConfigFilePath()));
    ScriptedPromptsGuard prompts;
    // The warning is scripted ahead of the sheet: the operator is told first and can still open
    // the settings.
    prompts.expectMessage(QStringLiteral("The config.ini file is not writable"))
        .withIcon(platform::Prompts::Icon::Warning);
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected);
    ASSERT_TRUE(run(40200));
    // The folder has to go before the second run, which expects the sheet alone, without a
    // warning.
    ASSERT_TRUE(QDir(GetConfigFilePath()).removeRecursively());

    // A writable file opens the sheet at once.
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Rejected);
    ASSERT_TRUE(run(40200));
}

// The log mode chosen on the general page applies as soon as the sheet is taken with OK: extended
// logging to file writes the trace to the log file from then on.
TEST_F(FrameCommandsTest, TheLogModeChosenInTheSystemSettingsAppliesAtOnce)
{
    // The logger is one instance for the whole process, so what is set here would carry over into
    // later tests if it were not put back at the end.
    CEventLogger &logger = CEventLogger::GetInstance();
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("frame-log.txt"));
    QFile::remove(path);
    logger.SetBehaviour(0, path);
    // A file that cannot be opened counts as not holding the text, so the check also works when
    // nothing has been logged and no file exists.
    const auto fileHolds = [&path](const QString &text) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    };
    Log_Event(LogTrace, QStringLiteral("before the sheet"), QStringLiteral("Test"), 1, QStringLiteral("T::T"));
    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CSystemSettingsSheet"), QDialog::Accepted, [](QDialog &sheet) {
        sheet.findChild<QRadioButton *>(QStringLiteral("LogMode2"))->click();
    });
    ASSERT_TRUE(run(40200));
    Log_Event(LogTrace, QStringLiteral("after the sheet"), QStringLiteral("Test"), 1, QStringLiteral("T::T"));
    EXPECT_FALSE(fileHolds(QStringLiteral("before the sheet"))) << "minimal logging keeps the trace out of the file";
    EXPECT_TRUE(fileHolds(QStringLiteral("after the sheet")));
    // The mode must be stored as well as applied; the default of 0 differs from the expected 2, so
    // a missing entry cannot pass.
    EXPECT_EQ(GetIntFromConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), 0), 2);
    logger.SetBehaviour(0, QString());
}

TEST_F(FrameCommandsTest, BackupRestoreSavesTheSettingsAndOpensThePageOverTheFrame)
{
    // Changed in the running program only, so far.
    app.GetProperties()->m_SystemSettings.SetPassword(QStringLiteral("Lab-Admin"));
    // An empty entry and a missing one both count as not stored; without this check, the value
    // found later might have been there all along.
    ASSERT_TRUE(settingsstores::configText(QStringLiteral("General"), QStringLiteral("Password")).isEmpty()
                || settingsstores::configText(QStringLiteral("General"), QStringLiteral("Password"))
                       == settingsstores::kMissing);
    ScriptedPromptsGuard prompts;
    QWidget *parent = nullptr;
    QString storedWhenShown;
    prompts.expectDialog(QStringLiteral("CBackupRestoreSettingsPage"), QDialog::Rejected, [&](QDialog &page) {
        parent = page.parentWidget();
        // Read while the page is open, since a look after the command could not tell whether the
        // settings were saved before or after it was shown.
        storedWhenShown = settingsstores::configText(QStringLiteral("General"), QStringLiteral("Password"));
    });
    ASSERT_TRUE(run(40201));
    EXPECT_EQ(parent, frame.get());
    EXPECT_FALSE(storedWhenShown.isEmpty()) << "the settings were saved before the page opened";
    EXPECT_NE(storedWhenShown, settingsstores::kMissing);
}

TEST_F(FrameCommandsTest, StatusPanesFollowLiveVideo)
{
    addMicroscope();
    goLiveWithAFrame(camera());
    // The rate shown is the one measured, whatever the camera was asked for.
    camera()->SetFrameInterval(10);
    // Frames 40 ms apart must show 25.00 fps; the 10 ms interval the camera was asked for would
    // have given 100.
    deliverFramesEvery(camera(), 40);
    EXPECT_EQ(pane(40297), QStringLiteral("Live (25.00 fps)"));
    EXPECT_EQ(pane(40241), QStringLiteral("Simulated microscope"));
    EXPECT_EQ(pane(40119), QStringLiteral("Z=1.0x (1.00)"));
    EXPECT_TRUE(paneEnabled(40119));
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (0.6450 µm/pix)"));

    CExternalMachine *device = app.machines->GetMachine(0);
    ASSERT_TRUE(device->SelectZoomPosition(1));
    EXPECT_EQ(pane(40119), QStringLiteral("Z=1.6x (1.60)"));
    // The length per pixel shrinks with the zoom: 0.6450 / 1.6 = 0.4031.
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (0.4031 µm/pix)"));

    // 2.5x has no calibration yet.
    ASSERT_TRUE(device->SelectZoomPosition(2));
    // The zoom pane still names the position and shows -1.00 for the missing factor, while the
    // scale pane turns this into a word.
    EXPECT_EQ(pane(40119), QStringLiteral("Z=2.5x (-1.00)"));
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (Uncalibrated)"));

    // The cast holds because addMicroscope put a BusyMicroscope at index 0.
    static_cast<BusyMicroscope *>(device)->busy = true;
    EXPECT_FALSE(paneEnabled(40119));
}

TEST_F(FrameCommandsTest, StatusPanesShowTheFrozenImage)
{
    addMicroscope();
    goLiveWithAFrame(camera());
    ASSERT_TRUE(run(40399));
    EXPECT_EQ(pane(40297), QStringLiteral("Frozen"));
    EXPECT_EQ(pane(40241), QStringLiteral("---")) << "a camera that is not live";
    // Live video adds the calibration factor in brackets; a frozen image shows only the zoom text
    // stored with it.
    EXPECT_EQ(pane(40119), QStringLiteral("Z=1.0x"));
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (0.6450 µm/pix)"));

    // An image grabbed at the uncalibrated position stays uncalibrated when the position changes.
    CExternalMachine *device = app.machines->GetMachine(0);
    // The position is changed before the new grab, so the image is taken at 2.5x. Moving the
    // device back to position 0 after the freeze then shows whether the panes follow the image or
    // the device.
    ASSERT_TRUE(device->SelectZoomPosition(2));
    goLiveWithAFrame(camera());
    ASSERT_TRUE(run(40399));
    ASSERT_TRUE(device->SelectZoomPosition(0));
    EXPECT_EQ(pane(40119), QStringLiteral("Z=2.5x"));
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (Uncalibrated)"));

    // An image without a zoom text leaves the pane empty.
    view->GetImage()->SetZoomText(QString());
    EXPECT_EQ(pane(40119), QString());
}

TEST_F(FrameCommandsTest, DeviceStatusPaneShowsTheCamerasText)
{
    // Without a device the pane is empty, so the text seen next must come from the camera just
    // added.
    EXPECT_EQ(pane(40302), QString());
    WindowedMachine *machine = addWindowedMachine();
    EXPECT_EQ(pane(40302), QStringLiteral("Exposure 12 ms"));
    EXPECT_EQ(pane(40297), QStringLiteral("Frozen"));
    goLiveWithAFrame(&machine->camera);
    // 80 ms between frames gives 1000 / 80 = 12.5 frames per second.
    deliverFramesEvery(&machine->camera, 80);
    EXPECT_EQ(pane(40297), QStringLiteral("Live (12.50 fps)"));
    EXPECT_EQ(pane(40119), QString()) << "a device without zoom positions";
    // Its objectives have no calibration: uncalibrated, not a negative length per pixel.
    EXPECT_EQ(pane(40003), QStringLiteral("M=10x (Uncalibrated)"));
}

TEST_F(FrameCommandsTest, DeviceCalibrationsAskWhenTheConfigurationIsReadOnly)
{
    addMicroscope();
    QFile::remove(GetConfigFilePath());
    ASSERT_TRUE(QDir().mkpath(GetConfigFilePath()));
    ScriptedPromptsGuard prompts;
    for (int id : {45002, 45007}) {
        SCOPED_TRACE(id);
        // No: nothing more is asked and no calibration starts.
        prompts.expectMessage(QStringLiteral("Do you want to continue anyway?"), platform::Prompts::Button::No)
            .withButtons(platform::Prompts::Buttons::YesNo)
            .withIcon(platform::Prompts::Icon::Warning);
        // Only the one question is scripted for this run, so a further prompt after No would fail
        // the test.
        ASSERT_TRUE(run(id));
        EXPECT_EQ(document.GetTool(), 0);
        // Yes: the calibration's own checks follow; the empty view holds no image of this device.
        prompts.expectMessage(QStringLiteral("Do you want to continue anyway?"), platform::Prompts::Button::Yes);
        // This message follows the question in the script, so the calibration's own check may come
        // only after the operator has agreed to go on.
        prompts.expectMessage(11074);
        ASSERT_TRUE(run(id));
        EXPECT_EQ(document.GetTool(), 0);
    }
    // The optical zoom is no device setting of the configuration file and asks nothing about it.
    prompts.expectMessage(11074);
    // The folder still blocks the configuration file at this point, so a question about it would
    // appear here if this command asked one.
    ASSERT_TRUE(run(45106));
    // The folder is removed so that it does not stand in the way of the configuration file in
    // later tests.
    ASSERT_TRUE(QDir(GetConfigFilePath()).removeRecursively());
}

/*
 * Runs the application object through whole program runs and checks what each leaves behind in the
 * log, the configuration file, the window profile, the global accessors and the main window. A
 * typical test writes the stored settings and scripts the prompts it expects, builds a
 * CSorbelinApp, calls InitInstance and then acts on the main frame or on the application itself.
 * The order matters, because stored values and prompts are used during the start. Devices answer
 * through the message hub, so tests that depend on them let the hub run until idle first. Where
 * the recorded end state is checked, a CCrashManager encloses the application and is destroyed
 * after it.
 */
#include "FileBytes.h"
#include "app/start/Lumaxis.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/start/CrashManager.h"
#include "app/start/MruFileManager.h"
#include "app/start/RecentFileList.h"
#include "app/start/ShellOpen.h"
#include "app/start/SingleInstance.h"
#include "app/start/Splash.h"
#include "app/systemsettings/ConfigBackup.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "libs/util/ConfigFile.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/widgets/CommandRegistry.h"
#include "services/Accessors.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using testenv::writeBytes;

using Button = platform::Prompts::Button;
using Icon = platform::Prompts::Icon;

// The upper limit for waiting on another channel's message. Both waits that use it end as soon as
// their condition holds, so a passing test does not spend this time.
constexpr int kWaitMs = testenv::kHangGuardMs;

// A file that cannot be opened gives the same empty text as an empty file. A check that something
// is absent from the log therefore proves little by itself and needs a check beside it that some
// expected line is present.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The texts of the log's lines, in order.
QStringList logTexts()
{
    QStringList texts;
    const QStringList lines = readFile(GetLogFilePath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The text is the third field, so "time | 1 | Failed" gives "Failed". Lines with fewer
        // than three fields are skipped, and a text that itself holds " | " is cut at that
        // separator.
        const QStringList fields = line.split(QStringLiteral(" | "));
        if (fields.size() >= 3)
            texts << fields.at(2);
    }
    return texts;
}

// Whether expected appears in texts in this order, other lines allowed between.
::testing::AssertionResult inOrder(const QStringList &texts, const QStringList &expected)
{
    // The first position the next expected text may have. With the lines A, X, B and the expected
    // texts A, B, A is found at 0, the search goes on from 1 and B is found at 2. A text expected
    // twice needs two lines, because a line once matched is passed over.
    qsizetype at = 0;
    for (const QString &text : expected) {
        // Compares whole texts, not parts of them, so an expected text must be the complete third
        // field of a log line.
        const qsizetype found = texts.indexOf(text, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing or out of order: \"" << text.toStdString()
                                                 << "\"\nlog:\n" << texts.join(QLatin1Char('\n')).toStdString();
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

// A device list whose library does not start.
class FailingMachineList : public CMachineList
{
public:
    // Zero is the failure result, on which InitInstance shows its message and gives up.
    int Init() override { return 0; }
};

// Puts the failing list in through the application's own factory method, so that the rest of the
// start and the shutdown run unchanged.
class AppWithFailingDevices : public CSorbelinApp
{
protected:
    std::unique_ptr<CMachineList> CreateMachineList() override { return std::make_unique<FailingMachineList>(); }
};

// Shared ground for the tests that start the application. SetUp writes the log mode before a test
// body builds its application, so logging is already extended when the start begins.
class LumaxisStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Extended logging, so that every step's line is written.
        ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("Logging"), QStringLiteral("LogMode"), 2));
    }

    // As a member of the fixture it outlives the applications built inside a test body, so prompts
    // shown during their shutdown and destruction are still caught.
    ScriptedPromptsGuard prompts;
};

TEST_F(LumaxisStart, RunsBothPhasesAndTheShutdownInOrder)
{
    {
        // Built before the application and destroyed after it, in the nesting the recorded state
        // relies on. The state is still 2 after ExitInstance and after the application is gone,
        // and turns 0 only when this object ends.
        CCrashManager crashManager([](int) {});
        {
            CSorbelinApp app;
            app.SetStartArguments({QStringLiteral("/u=anna"), QStringLiteral("/x=TopSecret")});
            ASSERT_TRUE(app.InitInstance());
            EXPECT_TRUE(app.IsRunning());
            EXPECT_EQ(ReadApplicationState(), 2) << "running";
            // The password reaches the parsed parameters in full, while the log shows just the
            // switch that carried it.
            EXPECT_EQ(app.GetStartParameters().password, QStringLiteral("TopSecret"));
            EXPECT_EQ(app.ExitInstance(), 0);
            EXPECT_FALSE(app.IsRunning());
        }
        EXPECT_EQ(ReadApplicationState(), 2) << "the clean end is recorded last, by the crash detector";
    }
    EXPECT_EQ(ReadApplicationState(), 0);

    const QStringList texts = logTexts();
    // Since whole texts are compared, the entry ending in '/x also proves that the value after
    // that switch was cut off, whereas '/u=anna is logged with its value. Other lines may stand
    // between these, so a new log line does not break the test, but a changed order or wording
    // does.
    EXPECT_TRUE(inOrder(texts, {
        QStringLiteral("Previous session ended succesfully and the log file was cleared!"),
        QStringLiteral("Application started!"),
        QStringLiteral("Initiating Application Instance..."),
        QStringLiteral("Initiating CommonControls..."),
        QStringLiteral("Initiating MachineList..."),
        QStringLiteral("Verifying that this is the only instance..."),
        QStringLiteral("Configuring path..."),
        QStringLiteral("Initiating DLLs..."),
        QStringLiteral("Initialize FrameWork..."),
        QStringLiteral("Init MIL..."),
        QStringLiteral("Creating MRU Manager..."),
        QStringLiteral("Creating Document template..."),
        QStringLiteral("Parse command line switches..."),
        QStringLiteral("Processing start parameter '/u=anna"),
        QStringLiteral("Processing start parameter '/x"),
        QStringLiteral("Runnig ProcessShellCommand..."),
        QStringLiteral("Executing CMeasureApp::OnFileNew()... "),
        QStringLiteral("Initiates the Video Measure App layer..."),
        QStringLiteral("Updating status bars..."),
        QStringLiteral("Getting Mil Info..."),
        QStringLiteral("Showing Main Window..."),
        QStringLiteral("Open default database..."),
        QStringLiteral("Initiate Machine List..."),
        QStringLiteral("Application initiated successfully!"),
        QStringLiteral("Initiating Application shutdown..."),
        QStringLiteral("Application shutdown OK!"),
    }));
    EXPECT_FALSE(readFile(GetLogFilePath()).contains(QStringLiteral("TopSecret"))) << "passwords are never logged";
    EXPECT_TRUE(prompts.seen().isEmpty());
}

// Checks the state right after InitInstance, before the message hub has run. The global accessors
// must already lead to the same view and document that the application and its frame hold, since
// other code reaches them that way.
TEST_F(LumaxisStart, ShowsTheMainFrameWithTheImageViewTheSplashAndTheFirstTitle)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());

    CMainFrame *frame = app.GetMainFrame();
    // A fatal check, because the lines below use the pointer; the other ASSERT checks on pointers
    // in these tests serve the same end.
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized()) << "maximised unless a placement was stored";
    EXPECT_EQ(app.GetMainWnd(), frame);
    auto *view = qobject_cast<CLumaxisView *>(frame->centralWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetActiveImageView(), view);
    EXPECT_EQ(GetActiveMeasureDoc(), app.GetDocument());
    EXPECT_NE(GetAppProperties(), nullptr);
    EXPECT_NE(GetMachineList(), nullptr);
    EXPECT_NE(GetMainStatusBar(), nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumaxis - No database opened!"));

    ASSERT_NE(app.GetSplash(), nullptr);
    EXPECT_TRUE(app.GetSplash()->isVisible());
    EXPECT_EQ(app.GetSplash()->GetText(), QStringLiteral("Version :14.1 Rev 11 (Build 6016)"));
    EXPECT_EQ(app.GetFreeText1(), QStringLiteral("Unknown"));
    EXPECT_EQ(app.GetFreeText2(), QStringLiteral("Unknown"));
    EXPECT_EQ(app.GetHelpFilePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/Manual.pdf"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Dravkin"));
}

// Covers the ordinary life of the program with a real event loop. The close is queued before exec
// is entered, because exec does not return until the loop ends, and nothing after it could close
// the window.
TEST_F(LumaxisStart, RunsUntilTheMainWindowIsClosedThenEndsCleanly)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    // Close the window from inside the running loop, as the operator would.
    QTimer::singleShot(0, app.GetMainFrame(), [&] { app.GetMainFrame()->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(GetActiveImageView(), nullptr) << "no view outlives the program";
    EXPECT_EQ(GetAppProperties(), nullptr);
    // The list object itself can still be reached after ExitInstance; only its machines are gone.
    // The global accessors, in contrast, already give null at this point.
    EXPECT_EQ(app.GetMachineList()->GetNrOfMachines(), 0) << "the device list is freed";
}

// The start must stop at the device list, before the instance channel and the main window are
// made. ExitInstance is still called afterwards, so the shutdown has to cope with a start that
// ended half way.
TEST_F(LumaxisStart, AFailingDeviceListEndsTheStartWithAMessage)
{
    prompts.expectMessage(QStringLiteral("Failed to initiate machine list!\nClosing down application!"))
        .withButtons(platform::Prompts::Buttons::Ok);
    AppWithFailingDevices app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(app.GetInstanceChannel(), nullptr);
    EXPECT_FALSE(app.IsSecondInstance());
    app.ExitInstance();

    const QStringList texts = logTexts();
    // The doubled backslash stands for a backslash and an n in the log. The message's line break
    // is written as those two characters, which keeps the message on one log line and lets
    // logTexts split the file at real line breaks.
    EXPECT_TRUE(inOrder(texts, {QStringLiteral("Initiating MachineList..."),
                                QStringLiteral("Failed to initiate machine list!\\nClosing down application!"),
                                QStringLiteral("Initiating Application shutdown..."),
                                QStringLiteral("Application shutdown OK!")}));
    // The instance check is the step after the device list in a normal start, so its missing line
    // shows that the start went no further.
    EXPECT_FALSE(texts.contains(QStringLiteral("Verifying that this is the only instance...")));
    EXPECT_TRUE(readFile(GetLogFilePath()).contains(QStringLiteral("| 1 | Failed to initiate machine list!")))
        << "logged as a failure";
}

TEST_F(LumaxisStart, ASecondStartHandsItsArgumentsToTheRunningProgramAndEnds)
{
    // A bare listening channel plays the part of the running program, so no second application
    // object is needed in this process.
    CInstanceChannel running;
    ASSERT_TRUE(running.Listen());
    // The spy is attached before the second start, because it records only signals sent while it
    // exists.
    QSignalSpy received(&running, &CInstanceChannel::ArgumentsReceived);

    {
        CCrashManager crashManager([](int) {});
        // What the running program records while this start goes on.
        WriteApplicationState(2);
        CSorbelinApp app;
        app.SetStartArguments({QStringLiteral("/tName=Ann Lee"), QStringLiteral("/s")});
        EXPECT_FALSE(app.InitInstance());
        // InitInstance also returns false when the device list fails, so this flag is what tells a
        // handed-over start from a failed one.
        EXPECT_TRUE(app.IsSecondInstance());
        EXPECT_EQ(app.GetMainFrame(), nullptr);
        app.ExitInstance();
    }
    // The signal may have come during the block above or may still need the event loop. The count
    // is looked at first because wait() reports only signals that arrive after it is called.
    ASSERT_TRUE(received.count() > 0 || received.wait(kWaitMs));
    EXPECT_EQ(received.at(0).at(0).toStringList(), (QStringList{QStringLiteral("/tName=Ann Lee"), QStringLiteral("/s")}));
    // The crash manager of the second start has ended by now, and here it must not record a clean
    // end: that would overwrite the 2 of the program still running.
    EXPECT_EQ(ReadApplicationState(), 2) << "the running program's state stays";
}

TEST_F(LumaxisStart, TheArgumentsOfALaterStartAreAppliedByTheRunningProgram)
{
    CSorbelinApp app;
    app.SetStartArguments({QStringLiteral("/tName=First")});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    EXPECT_EQ(frame->GetCaseFieldDefaults().value(QStringLiteral("Name")).GetText(), QStringLiteral("First"))
        << "the program's own arguments apply at the start";

    // A channel on the running program's own socket path acts as the later start. The path is
    // taken from the application, so both ends are sure to meet.
    CInstanceChannel later(app.GetInstanceChannel()->GetSocketPath());
    // With /replace_ given, underscores in values become spaces, so Ann_Lee arrives as "Ann Lee".
    // HandedOver tells only that the arguments were passed on; they are applied once the running
    // side handles its events, hence the wait below.
    ASSERT_EQ(later.HandOver({QStringLiteral("/replace_"), QStringLiteral("/tName=Ann_Lee"),
                              QStringLiteral("/iAge=42"), QStringLiteral("/hidesearchcase")}),
              CInstanceChannel::HandOverResult::HandedOver);
    // Waits for Age and not for Name, because Name is already there from the program's own start
    // with the value First, and waiting for it would end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetCaseFieldDefaults().contains(QStringLiteral("Age")); },
                                kWaitMs));
    EXPECT_EQ(frame->GetCaseFieldDefaults().value(QStringLiteral("Name")).GetText(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(app.GetStartParameters().subjectName, QStringLiteral("Ann Lee"));
    EXPECT_TRUE(app.GetStartParameters().hideSearchCase);

    // The next hand-over starts with no pending defaults, but switches stay as they were.
    app.OnHandOver({QStringLiteral("/iCount=3")});
    // Comparing the full key list shows that Name and Age from the previous hand-over are gone,
    // not merely that Count was added.
    EXPECT_EQ(frame->GetCaseFieldDefaults().keys(), QStringList{QStringLiteral("Count")});
    EXPECT_TRUE(app.GetStartParameters().hideSearchCase);
    EXPECT_TRUE(app.GetStartParameters().replaceUnderscores);

    // A start without arguments is the operator's, not an outside system's: the defaults stay.
    app.OnHandOver({});
    EXPECT_EQ(frame->GetCaseFieldDefaults().keys().join(QLatin1Char(',')).toStdString(), "Count");
}

// An image and a comparison file given at the start: the image is opened, the comparison window
// shown. The operator then starts the program again without arguments (its icon): the image stays.
// An outside system's start with arguments is for the next subject: the previous subject's image goes.
TEST_F(LumaxisStart, StartFilesOpenAndOnlyAHandOverWithArgumentsClearsTheImage)
{
    const QDir folder(testenv::scratchDir());
    const QString imagePath = folder.filePath(QStringLiteral("subject.png"));
    QImage picture(120, 90, QImage::Format_RGB888);
    // Three different channel values, so that a mix-up of red and blue on the way from file to
    // view would show in the pixel check.
    picture.fill(QColor(200, 120, 40));
    ASSERT_TRUE(picture.save(imagePath));
    const QString suite = folder.filePath(QStringLiteral("grains.cmp"));
    // The content is only a placeholder; what is tested is that a path with this ending leads to
    // the comparison window and not to the image view.
    writeBytes(suite, "suite\n");

    CSorbelinApp app;
    app.SetStartArguments({suite, imagePath});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    EXPECT_TRUE(frame->GetPanes().IsOpen(panes::Compare)) << "the comparison file opens the comparison window";
    // The image opens once the microscope has started, so that its live video does not replace it.
    platform::MessageHub::instance().runUntilIdle(1000);
    CLumaxisView *view = frame->GetActiveLumaxisView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetImage(), nullptr);
    EXPECT_EQ(view->GetImage()->GetWidth(), 120);
    EXPECT_EQ(view->GetImage()->GetPixelColor(10, 10), RGB(200, 120, 40));

    // The image's ID is kept so that the check after the empty hand-over can tell the same image
    // from a newly made one of equal look.
    const QString shown = view->GetImage()->GetImageID();
    app.OnHandOver({});
    ASSERT_NE(view->GetImage(), nullptr);
    EXPECT_EQ(view->GetImage()->GetImageID().toStdString(), shown.toStdString());
    EXPECT_EQ(view->GetImage()->GetPixelColor(10, 10), RGB(200, 120, 40)) << "a start without arguments keeps the image";

    app.OnHandOver({QStringLiteral("/tName=Next")});
    ASSERT_NE(view->GetImage(), nullptr);
    // The view is not left without an image: it gets a new black one of 768 by 576. The size alone
    // sets it apart from the 120 by 90 picture opened before.
    EXPECT_EQ(view->GetImage()->GetWidth(), 768);
    EXPECT_EQ(view->GetImage()->GetHeight(), 576);
    EXPECT_EQ(view->GetImage()->GetPixelColor(10, 10), RGB(0, 0, 0)) << "a blank start image";
    // This point lies outside the area the old picture covered, so together with the point at 10,
    // 10 it checks both the replaced and the newly added area.
    EXPECT_EQ(view->GetImage()->GetPixelColor(700, 500), RGB(0, 0, 0));
}

// A bad argument must neither stop the start nor leave traces in the parameters. Each one here
// fails differently: too long, no value, an unknown switch and a lone slash.
TEST_F(LumaxisStart, BadArgumentsAreLoggedAndIgnored)
{
    CSorbelinApp app;
    // Three characters of switch and 40000 of value make 40003, the length named in the log and
    // above the limit of 32767. The user therefore stays empty instead of receiving a shortened
    // value.
    const QString overLong = QStringLiteral("/u=") + QString(40000, QLatin1Char('a'));
    app.SetStartArguments({overLong, QStringLiteral("/tNoValue"), QStringLiteral("/nosuchswitch"), QStringLiteral("/")});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.GetStartParameters().user.isEmpty());
    EXPECT_TRUE(app.GetStartParameters().pendingDefaults.isEmpty());

    const QString log = readFile(GetLogFilePath());
    EXPECT_TRUE(log.contains(QStringLiteral("Start parameter of 40003 characters ignored: longer than 32767 characters")));
    // Looks for a run of 100 letters rather than the whole text, so that a partly logged argument
    // would be noticed too.
    EXPECT_FALSE(log.contains(QString(100, QLatin1Char('a')))) << "the over-long text is not logged";
    EXPECT_TRUE(log.contains(QStringLiteral("Start parameter '/tNoValue' ignored: a case-field switch needs a field "
                                            "name, \"=\" and the value, as in /tName=value")));
    EXPECT_TRUE(log.contains(QStringLiteral("Processing start parameter '/nosuchswitch")));
}

// InitInstance returns while the device is still starting. Its answer is handled only when the
// message hub runs, so code that needs the current device directly after the start must expect
// null.
TEST_F(LumaxisStart, TheDevicesStartOneAfterTheOtherAndTheActiveOneBecomesCurrent)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    EXPECT_EQ(frame->GetInputDeviceState(), CMainFrame::DeviceStateInitialising);
    EXPECT_EQ(GetCurrentInputDevice(), nullptr) << "not before the device has answered";

    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(frame->GetInputDeviceState(), CMainFrame::DeviceStateIdle);
    ASSERT_NE(GetCurrentInputDevice(), nullptr);
    EXPECT_EQ(GetCurrentInputDevice(), app.GetMachineList()->GetMachine(0));
    EXPECT_EQ(app.GetMachineList()->GetMachine(0)->GetName(), QStringLiteral("Simulated microscope"));
}

// An unknown name in the stored device list leads to a warning, not to a failed start. The list
// then still has a first machine, which becomes the current device once the hub has run.
TEST_F(LumaxisStart, ADamagedDeviceListIsReportedAndTheStartGoesOn)
{
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Settings"), QStringLiteral("Data90"), QStringLiteral("NoSuchDevice")));
    prompts.expectMessage(11168).withIcon(Icon::Warning);
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    platform::MessageHub::instance().runUntilIdle(100);
    EXPECT_EQ(GetCurrentInputDevice(), app.GetMachineList()->GetMachine(0)) << "the simulated microscope";
}

TEST_F(LumaxisStart, AStoredHiddenOrMinimisedWindowStartsMaximised)
{
    struct Case
    {
        int stored;
        int shown;
    };
    // The stored values 0, 2 and 11 are turned into 3, which is maximised, so that the program
    // does not come up out of sight. The values 1, 3, 5, 6 and 9 are passed on as they are.
    const Case cases[] = {{0, 3}, {2, 3}, {11, 3}, {1, 1}, {3, 3}, {5, 5}, {6, 6}, {9, 9}};
    for (const Case &c : cases)
        EXPECT_EQ(CSorbelinApp::MainWindowShowCommand(c.stored), c.shown) << c.stored;

    // Written before the application is built, because the start reads it. The value 1 is passed
    // on unchanged and gives a normal window, so maximising is seen to depend on the stored value.
    platform::ProfileStore::instance().writeInt(QStringLiteral("CMainFrame"), QStringLiteral("showCmd"), 1);
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.GetMainFrame()->isVisible());
    EXPECT_FALSE(app.GetMainFrame()->isMaximized());
    EXPECT_FALSE(app.GetMainFrame()->isMinimized());
}

// The main window comes back where the operator left it: a maximised start stores a usable normal
// place and the maximised state; a window left at a normal place starts there, not maximised.
TEST_F(LumaxisStart, TheMainWindowStartsWhereAndHowItWasLeft)
{
    auto &profile = platform::ProfileStore::instance();
    // Reads the profile anew at each call, so the same helper shows the values after each of the
    // closings below.
    const auto storedPlace = [&profile] {
        return profile.readString(QStringLiteral("WindowPositions"), QStringLiteral("CMainFrame"), QString());
    };
    const auto storedShow = [&profile] {
        // The fallback of -99 matches neither of the values compared below, so an entry that was
        // never written fails the check instead of passing by chance.
        return profile.readInt(QStringLiteral("CMainFrame"), QStringLiteral("showCmd"), -99);
    };
    // Declared outside the blocks, because the place left by the second run is compared with the
    // place the third run starts at. Each block is one complete program run.
    QRect left;
    {
        CSorbelinApp app;
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(app.GetMainFrame()->isMaximized());
        app.GetMainFrame()->close();
        // Read after close() and before ExitInstance, which shows that closing the window is what
        // stores the place. The four parts are left, top, width and height, as the second run's
        // check spells out.
        const QStringList place = storedPlace().split(QLatin1Char(','));
        ASSERT_EQ(place.size(), 4) << storedPlace().toStdString();
        EXPECT_GT(place.at(2).toInt(), 0) << "a usable normal place, never 0,0,-1,-1";
        EXPECT_GT(place.at(3).toInt(), 0);
        EXPECT_EQ(storedShow(), 3) << "maximised";
        app.ExitInstance();
    }
    {
        CSorbelinApp app;
        ASSERT_TRUE(app.InitInstance());
        CMainFrame *frame = app.GetMainFrame();
        EXPECT_TRUE(frame->isMaximized()) << "as it was left";
        frame->showNormal();
        frame->setGeometry(10, 10, 700, 560);
        // Taken back from the window rather than from the numbers requested, so that the
        // comparison holds for the size the window really got. The last check of the test makes
        // sure the position 10, 10 was kept.
        left = frame->geometry();
        frame->close();
        EXPECT_EQ(storedPlace(),
                  QStringLiteral("%1,%2,%3,%4").arg(left.x()).arg(left.y()).arg(left.width()).arg(left.height()));
        EXPECT_EQ(storedShow(), 1);
        app.ExitInstance();
    }
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), left);
    EXPECT_EQ(left.topLeft(), QPoint(10, 10));
}

TEST_F(LumaxisStart, DamagedConfigurationAndProfileValuesGiveDefaults)
{
    writeBytes(GetConfigFilePath(), QByteArray("\xff\xfe\x00 not a section\n=no key\n[CrashManager]\n"
                                              "ApplicationState=banana\n[Logging]\nLogMode=99999999999999999\n"
                                              "[Settings]\nData90=SimulatedMicroscope;;\n[RenderingSettings\n"
                                              "RenderingMode=\x80\x81\n"));
    // Text where a number belongs. It ends up like a stored 0, which MainWindowShowCommand turns
    // into 3, and so the window starts maximised.
    platform::ProfileStore::instance().writeString(QStringLiteral("CMainFrame"), QStringLiteral("showCmd"),
                                                   QStringLiteral("banana"));
    {
        CCrashManager crashManager([](int) {});
        CSorbelinApp app;
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(app.GetMainFrame()->isMaximized()) << "an unreadable show command is hidden: maximised";
        platform::MessageHub::instance().runUntilIdle(100);
        EXPECT_EQ(app.GetMachineList()->GetNrOfMachines(), 1);
        EXPECT_NE(GetCurrentInputDevice(), nullptr);
        EXPECT_EQ(ReadApplicationState(), 2);
        app.ExitInstance();
    }
    EXPECT_EQ(ReadApplicationState(), 0);
    EXPECT_TRUE(prompts.seen().isEmpty()) << "a state that is no number counts as a clean end";
}

// Adds the operator's answer as a parameter. Only the parameter interface is inherited beside
// LumaxisStart, because that fixture already derives from the test base class.
class LumaxisRestore : public LumaxisStart, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LumaxisRestore, APendingRestoredConfigurationIsOfferedBeforeTheSettingsAreRead)
{
    const bool accept = GetParam();
    ASSERT_TRUE(WriteIntToConfigFile(QStringLiteral("RenderingSettings"), QStringLiteral("RenderingMode"), 0));
    // Starts from a copy of the current configuration, so the pending file differs in the
    // rendering mode alone and keeps the log mode. The mode read later, 0 or 1, then tells which
    // of the two files was used.
    QByteArray restored = readFile(GetConfigFilePath()).toUtf8();
    restored.replace("RenderingMode=0", "RenderingMode=1");
    writeBytes(GetPendingRestoreFilePath(), restored);

    // The answer is scripted before the start because the question comes up inside InitInstance,
    // ahead of the reading of the settings. Yes must lead to mode 1 and No to mode 0.
    prompts.expectMessage(59493, accept ? Button::Yes : Button::No)
        .withButtons(platform::Prompts::Buttons::YesNo)
        .withIcon(Icon::Warning);
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(QFile::exists(GetPendingRestoreFilePath())) << "removed whatever the answer";
    EXPECT_EQ(GetAppProperties()->m_RenderingSettings.m_nRenderingMode, accept ? 1 : 0)
        << "the settings are read from the configuration chosen";
}

// Runs the test twice, with false for No and true for Yes.
INSTANTIATE_TEST_SUITE_P(YesAndNo, LumaxisRestore, ::testing::Bool());

TEST_F(LumaxisStart, RecentFilesGoToTheirKindsListElseToTheStandardList)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    const QDir folder(testenv::scratchDir());
    app.AddToRecentFileList(folder.filePath(QStringLiteral("sample.png")));
    // The upper-case ending shows that the kind of file is recognised without regard to case.
    app.AddToRecentFileList(folder.filePath(QStringLiteral("count.ROU")));
    app.AddToRecentFileList(folder.filePath(QStringLiteral("notes.txt")));

    CMruFileManager *manager = app.GetMruFileManager();
    ASSERT_NE(manager, nullptr);
    // A recent-file list is addressed by command number: 40872 is the first entry of the image
    // list and 40893 the first of the list that takes .ROU files. The text file belongs to neither
    // and must be the only entry of the standard list.
    EXPECT_EQ(manager->GetFileName(40872), folder.filePath(QStringLiteral("sample.png")));
    EXPECT_EQ(manager->GetFileName(40893), folder.filePath(QStringLiteral("count.ROU")));
    EXPECT_EQ(app.GetStandardRecentFileList()->GetEntries(), QStringList{folder.filePath(QStringLiteral("notes.txt"))});
}

// The File menu's recent-file submenus hold every entry of their lists, each one choosable; an empty
// list shows no blank item but a greyed submenu.
TEST_F(LumaxisStart, RecentFileSubmenusListEveryEntryAndOpenTheOneChosen)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    const QDir folder(testenv::scratchDir());
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        // The widths are 40, 50 and 60, so the width of the opened image later tells which of the
        // files was chosen.
        QImage picture(40 + 10 * i, 30, QImage::Format_RGB888);
        picture.fill(Qt::gray);
        paths << folder.filePath(QStringLiteral("recent%1.png").arg(i));
        ASSERT_TRUE(picture.save(paths.last()));
        app.AddToRecentFileList(paths.last());
    }

    QMenu *file = nullptr;
    for (QAction *action : frame->menuBar()->actions())
        if (action->text() == QStringLiteral("&File"))
            file = action->menu();
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0)); // opening the menu brings the submenus up to date
    file->hide();
    QMenu *images = nullptr;
    QMenu *scripts = nullptr;
    for (QAction *action : file->actions()) {
        if (action->text() == QStringLiteral("Recent &image files"))
            images = action->menu();
        if (action->text() == QStringLiteral("Recent &scripts"))
            scripts = action->menu();
    }
    ASSERT_NE(images, nullptr);
    ASSERT_NE(scripts, nullptr);

    platform::CommandRegistry &registry = frame->GetCommandRegistry();
    QStringList texts;
    QList<int> ids;
    for (QAction *action : images->actions()) {
        texts << action->text();
        ids << registry.commandId(action);
    }
    // Entries are numbered on from the list's first command, so three files take 40872 to 40874.
    // The number follows the position in the list and not the file, which is why a chosen file can
    // have another number afterwards.
    EXPECT_EQ(ids, (QList<int>{40872, 40873, 40874}));
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(0).startsWith(QStringLiteral("&1 "))) << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(0).endsWith(QStringLiteral("recent2.png"))) << "the newest first";
    EXPECT_TRUE(texts.at(2).endsWith(QStringLiteral("recent0.png")));
    EXPECT_TRUE(images->menuAction()->isEnabled());
    EXPECT_TRUE(scripts->actions().isEmpty()) << "no blank item";
    EXPECT_FALSE(scripts->menuAction()->isEnabled());

    // The oldest entry, chosen from the menu, opens its image and moves to the top.
    registry.updateActions();
    // The third entry is recent0.png, the first file added. Its width of 40 identifies it in the
    // view, and afterwards 40872 leads to it because opening a file puts it at the head of its
    // list.
    ASSERT_TRUE(images->actions().at(2)->isEnabled());
    images->actions().at(2)->trigger();
    CLumaxisView *view = frame->GetActiveLumaxisView();
    ASSERT_NE(view->GetImage(), nullptr);
    EXPECT_EQ(view->GetImage()->GetWidth(), 40);
    EXPECT_EQ(app.GetMruFileManager()->GetFileName(40872), paths.at(0));
}

// Numbers and names can be added before InitInstance, and the names are still held after it. They
// stay until ClearPendingDefaults, which empties them together with the pending defaults from the
// arguments.
TEST_F(LumaxisStart, CaseFieldNumbersAndNamesWaitUntilTheMainWindowExists)
{
    CSorbelinApp app;
    EXPECT_EQ(app.AddPendingFieldId(17), 1);
    EXPECT_EQ(app.AddPendingFieldName(QStringLiteral("Sample")), 1);
    EXPECT_EQ(app.GetPendingFieldIds(), std::set<int>{17});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.GetPendingFieldNames(), std::set<QString>{QStringLiteral("Sample")});
    app.ClearPendingDefaults();
    EXPECT_TRUE(app.GetPendingFieldIds().empty());
    EXPECT_TRUE(app.GetPendingFieldNames().empty());
    EXPECT_TRUE(app.GetStartParameters().pendingDefaults.isEmpty());
}

TEST_F(LumaxisStart, HelpOpensTheManualBesideTheProgramOrSaysWhyNot)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    QStringList opened;
    ShellOpenResult answer = ShellOpenResult::Opened;
    // The handler stands in for the desktop and refers to the local answer, so changing that
    // variable between commands changes what the next opening reports.
    SetShellOpenResultHandler([&](const QUrl &url) {
        opened << url.toLocalFile();
        return answer;
    });
    const QString manual = app.GetHelpFilePath();
    // Removes a manual left beside the program, since an existing file would skip the case of the
    // missing one.
    QFile::remove(manual);

    prompts.expectMessage(QStringLiteral("The help file '%1' was not found!").arg(manual)).withIcon(Icon::Error);
    app.GetCommandMap().onCommand(57670);
    EXPECT_TRUE(opened.isEmpty());

    writeBytes(manual, "%PDF-1.4\n");
    app.GetCommandMap().onCommand(57670);
    EXPECT_EQ(opened, QStringList{manual});

    // No program for the file's type, and a program that does not start, are told apart.
    answer = ShellOpenResult::NoProgram;
    prompts.expectMessage(QStringLiteral("The help file could not be launched, because no PDF-viewer was installed. "
                                         "Please download and install any PDF-viewer such as Adobe Acrobat or similar."));
    app.GetCommandMap().onCommand(57670);
    answer = ShellOpenResult::Failed;
    prompts.expectMessage(QStringLiteral("An error occurred when launching the help file! Cause: %1").arg(manual))
        .withIcon(Icon::Error);
    app.GetCommandMap().onCommand(57670);
    // Four Help commands but three openings: with the manual missing, the application reports this
    // without trying to open anything. The other three each reached the handler, whatever it
    // answered.
    EXPECT_EQ(opened.size(), 3);
    // The manual lies in the program's folder, not in the scratch folder, so the test has to
    // remove it itself.
    QFile::remove(manual);
    SetShellOpenHandler({});
}

// Help, Online Help and About sit in the Help menu and F1 is Help: the frame's command chain ends
// with the application, which answers them.
TEST_F(LumaxisStart, HelpOnlineHelpAboutAndF1AreEnabledThroughTheMainWindow)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    platform::CommandRegistry &registry = frame->GetCommandRegistry();
    registry.updateActions();
    // Asks the frame's registry and not the application, so a break in the command chain between
    // the two would show as a greyed item.
    for (int id : {57670, 11560, 57664})
        EXPECT_TRUE(registry.action(id)->isEnabled()) << id;

    QStringList opened;
    SetShellOpenHandler([&](const QUrl &url) {
        // Local files are noted as paths and web addresses in full, so one list can hold the
        // manual and the online manual.
        opened << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return true;
    });
    const QString manual = app.GetHelpFilePath();
    writeBytes(manual, "%PDF-1.4\n");
    // A window's key shortcuts work only while that window is active, so the key press below would
    // be lost without this.
    QApplication::setActiveWindow(frame);
    QTest::keyClick(frame, Qt::Key_F1);
    EXPECT_EQ(opened, QStringList{manual}) << "F1 opens the manual";

    // The online manual's address is a setting; without one the operator is told where it goes.
    prompts.expectMessage(QStringLiteral("No address of the online manual is set: Config.ini, section [Help], "
                                         "key \"OnlineManual\"."));
    registry.action(11560)->trigger();
    // Still one, the manual opened by F1: without an address the command shows its message and
    // opens nothing.
    EXPECT_EQ(opened.size(), 1);
    // Stored while the program is running. The command must look the address up each time it is
    // used, since a value kept from the start would still be missing here.
    ASSERT_TRUE(WriteStringToConfigFile(QStringLiteral("Help"), QStringLiteral("OnlineManual"),
                                        QStringLiteral("https://manual.example.org/lumaxis/")));
    registry.action(11560)->trigger();
    // value() gives an empty text when there is no second entry, so a failed opening shows as a
    // failed check and not as a crash.
    EXPECT_EQ(opened.value(1), QStringLiteral("https://manual.example.org/lumaxis/"));

    bool aboutShown = false;
    prompts.expectDialog(QStringLiteral("CAboutPage"), QDialog::Accepted, [&](QDialog &) { aboutShown = true; });
    registry.action(57664)->trigger();
    EXPECT_TRUE(aboutShown);
    QFile::remove(manual);
    // The handler refers to local variables of this test, so it is taken away before they go out
    // of scope.
    SetShellOpenHandler({});
}

TEST_F(LumaxisStart, AboutShowsTheProductTheVersionAndTheMaker)
{
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    QStringList shown;
    QString title;
    // The title and the label texts are copied while the dialog exists, and are compared after the
    // command has returned.
    prompts.expectDialog(QStringLiteral("CAboutPage"), QDialog::Accepted, [&](QDialog &dialog) {
        title = dialog.windowTitle();
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            shown << label->text();
    });
    app.GetCommandMap().onCommand(57664);
    EXPECT_EQ(title, QStringLiteral("About Lumaxis"));
    // The labels are told apart by their order among the dialog's children, so adding or moving
    // one in the dialog changes what the positions below mean. The version stands here without the
    // "Version :" that the splash puts before it.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("Lumaxis for OpenCV ")));
    EXPECT_EQ(shown.at(1), QStringLiteral("14.1 Rev 11 (Build 6016)"));
}

TEST(LumaxisVersion, IsTheProgramsReleaseRevisionAndBuild)
{
    // Needs no application object. The splash and the About dialog show this same text, so a new
    // release means changing the expected text in those tests too.
    EXPECT_EQ(CSorbelinApp::GetVersionString(), QStringLiteral("14.1 Rev 11 (Build 6016)"));
}

TEST(LumaxisIdentification, IsAnEightDigitText)
{
    // This test uses no fixture and so brings its own guard, declared first so that it outlives
    // the application.
    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    // The identification is available without InitInstance. Both ends of the pattern are anchored,
    // so seven or nine digits fail, as does any text around them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(app.GetIdentificationText()).hasMatch());
}

} // namespace

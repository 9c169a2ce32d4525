/*
 * Checks the free accessor functions through which code reaches the status bar, document, image
 * view, properties, input device and machine list without holding pointers to them. The fixture
 * owns an application and a document, but a frame exists only once a test calls makeFrame(), so
 * the answers can be compared with and without a main window. Status texts take the same route
 * through the main window, with a length limit checked on both sides.
 */
#include "services/Accessors.h"

#include "app/frame/LumaxisStatusBar.h"
#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "measure/Measdoc.h"
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestApp = testframe::App;

class AccessorsTest : public ::testing::Test
{
protected:
    void makeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        frame->SetActiveDocument(&document);
    }

    // Destroyed in reverse order: the frame goes first, while the document it was given and the
    // application still exist.
    TestApp app;
    CMeasureDoc document;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(AccessorsTest, NothingIsReachableWithoutAMainWindow)
{
    EXPECT_EQ(GetActiveMeasureDoc(), nullptr);
    EXPECT_EQ(GetActiveImageView(), nullptr);
    EXPECT_EQ(GetMainStatusBar(), nullptr);
    EXPECT_EQ(GetAppProperties(), nullptr);
    EXPECT_EQ(GetCurrentInputDevice(), nullptr);
    // The machine list belongs to the application, so it is reachable without a frame.
    EXPECT_EQ(GetMachineList(), app.machines.get());
}

TEST_F(AccessorsTest, FirstFrameBecomesTheMainWindowDuringItsCreation)
{
    makeFrame();
    EXPECT_EQ(app.GetMainWnd(), frame.get());
    EXPECT_EQ(GetMainStatusBar(), frame->GetStatusBar());
    EXPECT_EQ(GetActiveMeasureDoc(), &document);

    // A second frame does not take the place of the first.
    CMainFrame second;
    ASSERT_EQ(second.OnCreate(), 0);
    EXPECT_EQ(app.GetMainWnd(), frame.get());
}

TEST_F(AccessorsTest, PropertiesAndCurrentDeviceComeFromTheApplication)
{
    app.SetProperties(std::make_unique<CLumaxisProperties>());
    EXPECT_EQ(GetAppProperties(), app.GetProperties());

    // The list takes ownership; the plain pointer is kept only to compare with the accessor's
    // answer.
    CExternalMachine *microscope = app.machines->Add(std::make_unique<CExternalMachine>("Simulated"));
    EXPECT_EQ(GetCurrentInputDevice(), nullptr) << "no device is current before one is selected";
    bool changed = false;
    ASSERT_TRUE(app.machines->SetActiveMachine(0, changed));
    EXPECT_EQ(GetCurrentInputDevice(), microscope);
    app.machines->Deselect();
    EXPECT_EQ(GetCurrentInputDevice(), nullptr);
}

TEST_F(AccessorsTest, ImageViewIsFoundCachedAndForgottenWithTheView)
{
    makeFrame();
    EXPECT_EQ(GetActiveImageView(), nullptr) << "no active view yet";

    // Another kind of view gives null and is not cached.
    QWidget otherView;
    frame->SetActiveView(&otherView);
    EXPECT_EQ(GetActiveImageView(), nullptr);

    // Held on the heap so that the test can destroy the view while the frame lives on.
    auto view = std::make_unique<CLumaxisView>();
    frame->SetActiveView(view.get());
    EXPECT_EQ(GetActiveImageView(), view.get());

    // Cached: a later change of the active view does not change the answer.
    frame->SetActiveView(&otherView);
    EXPECT_EQ(GetActiveImageView(), view.get());

    // The cache never outlives the view.
    view.reset();
    // The active view is still otherView here, so null shows that the cached pointer was dropped
    // and the new lookup found no image view.
    EXPECT_EQ(GetActiveImageView(), nullptr);
}

class StatusBarTextTest : public AccessorsTest
{
};

TEST_F(StatusBarTextTest, TextShorterThan200CharactersIsShownBeforeTheCallReturns)
{
    makeFrame();
    // 199 is the longest text accepted; the next test takes 200, the first length refused.
    const QString text(199, QLatin1Char('x'));
    SetStatusBarText(text);
    EXPECT_EQ(frame->GetStatusBar()->GetMessageText(), text);
    EXPECT_EQ(platform::MessageHub::instance().pendingCount(), 0) << "sent, not posted";
}

TEST_F(StatusBarTextTest, TextOf200CharactersIsRefusedWithAMessage)
{
    makeFrame();
    // A known text first, so that a refusal can be told from clearing or cutting the text.
    SetStatusBarText(QStringLiteral("before"));

    ScriptedPromptsGuard prompts;
    prompts.expectMessage(10762);
    SetStatusBarText(QString(200, QLatin1Char('x')));
    EXPECT_EQ(frame->GetStatusBar()->GetMessageText(), QStringLiteral("before"));
}

TEST_F(StatusBarTextTest, ShortTextWithoutAMainWindowShowsNothing)
{
    ScriptedPromptsGuard prompts; // any prompt here fails the test
    SetStatusBarText(QStringLiteral("nobody listens"));
    SetStatusBarText(10762);
    EXPECT_TRUE(prompts.seen().isEmpty());
}

TEST_F(StatusBarTextTest, StringTableTextIsShownByItsId)
{
    makeFrame();
    // The id of the refusal message serves as sample; its 52 characters are within the limit.
    SetStatusBarText(10762);
    EXPECT_EQ(frame->GetStatusBar()->GetMessageText(),
              QStringLiteral("String too long in to be displayed in the StatusBar."));
}

TEST_F(AccessorsTest, StatusRefreshStopsBeforeTheStatusBarGoes)
{
    makeFrame();
    EXPECT_TRUE(frame->IsStatusTimerActive());
    // The window goes but the frame object stays, owned by the fixture, so its timer can still be
    // queried.
    frame->DestroyWindow();
    EXPECT_FALSE(frame->IsStatusTimerActive());
    EXPECT_EQ(GetMainStatusBar(), nullptr);
}

} // namespace

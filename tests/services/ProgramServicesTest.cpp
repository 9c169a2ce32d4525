/*
 * Checks with small fakes how the free accessors follow a chain of pointers from the registered
 * application to its machine list or frame, and what they answer where a link is null.
 * FakeApplication is registered for as long as it lives, and its `frame` can be exchanged in
 * mid-test to choose the level on offer. The registration is shared by the whole process, so an
 * application object must end with its test, or the null checks that open the first test would
 * fail.
 */
#include "services/Accessors.h"
#include "services/ProgramServices.h"

#include "ScriptedPromptsGuard.h"

#include "libs/devices/ExternalMachine.h"
#include "libs/devices/MachineList.h"
#include "platform/MessageHub.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

// The accessors work for the layers below the application without its frame or application object:
// anything that registers the services answers them.
namespace {

// A frame of the lowest level: it records the status texts sent to it.
class FakeFrame : public platform::MessageTarget, public services::IFrameServices
{
public:
    platform::WindowHandle GetFrameHandle() const override { return handle(); }
    QWidget *GetActiveView() const override { return nullptr; }
    CLumaxisView *GetActiveLumaxisView() const override { return nullptr; }
    CMeasureDoc *GetActiveDocument() const override { return nullptr; }
    CLumaxisStatusBar *GetStatusBar() const override { return nullptr; }
    void ShowInfoWindow(const QString &, int, int, QWidget *, int, int) override {}

    qint64 handleMessage(const platform::Message &message) override
    {
        // Only status texts are recorded, taken from the second parameter; other messages are
        // dropped.
        if (message.id == platform::messages::ShowStatusText)
            texts << message.lParam.toText();
        return 0;
    }

    QStringList texts;
};

// A frame that also offers the main frame's services.
class FakeMainFrame : public FakeFrame, public services::IMainFrameServices
{
public:
    bool ExecuteCommand(int) override { return false; }
};

class FakeApplication : public services::IApplicationServices
{
public:
    // Registration replaces whichever application was there before, while the destructor's call
    // takes out this object only if it is still the registered one.
    FakeApplication() { services::RegisterApplication(this); }
    ~FakeApplication() { services::UnregisterApplication(this); }

    CLumaxisProperties *GetProperties() const override { return nullptr; }
    CMachineList *GetMachineList() const override { return machines.get(); }
    services::IFrameServices *GetMainFrameServices() const override { return frame; }

    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
    // Not owned. Null stands for an application that has no frame yet.
    services::IFrameServices *frame = nullptr;
};

TEST(ProgramServices, TheApplicationIsRegisteredWhileItLives)
{
    EXPECT_EQ(services::Application(), nullptr);
    EXPECT_EQ(GetMachineList(), nullptr);
    {
        FakeApplication app;
        EXPECT_EQ(services::Application(), &app);
        EXPECT_EQ(GetMachineList(), app.machines.get());

        // The list owns the machine; `device` is kept only to compare its address.
        CExternalMachine *device = app.machines->Add(std::make_unique<CExternalMachine>("Simulated"));
        bool changed = false;
        ASSERT_TRUE(app.machines->SetActiveMachine(0, changed));
        EXPECT_EQ(GetCurrentInputDevice(), device);

        // Another application object taking itself out leaves the registered one in place.
        FakeApplication other;
        // The newest registration wins, so `app` has to register again before `other` is taken
        // out. At the end of the block `other` is destroyed first, again without effect, and then
        // `app`, whose removal leaves null.
        EXPECT_EQ(services::Application(), &other);
        services::RegisterApplication(&app);
        services::UnregisterApplication(&other);
        EXPECT_EQ(services::Application(), &app);
    }
    EXPECT_EQ(services::Application(), nullptr);
    EXPECT_EQ(GetCurrentInputDevice(), nullptr);
}

TEST(ProgramServices, FrameServicesAreOfferedByLevel)
{
    FakeApplication app;
    EXPECT_EQ(services::MainFrame(), nullptr);
    EXPECT_EQ(services::MainFrameAs<services::IImageFrameServices>(), nullptr);

    FakeFrame frame;
    app.frame = &frame;
    EXPECT_EQ(services::MainFrame(), &frame);
    EXPECT_EQ(services::MainFrameAs<services::IMainFrameServices>(), nullptr)
        << "the lowest frame level has no main frame services";

    FakeMainFrame mainFrame;
    app.frame = &mainFrame;
    // The frame is stored as IFrameServices, a sibling base of IMainFrameServices, so the answer
    // has to be the address of the other base within the same object.
    EXPECT_EQ(services::MainFrameAs<services::IMainFrameServices>(),
              static_cast<services::IMainFrameServices *>(&mainFrame));
    EXPECT_EQ(services::MainFrameAs<services::IImageFrameServices>(), nullptr);
}

TEST(ProgramServices, StatusTextsReachTheRegisteredFrameBeforeTheCallReturns)
{
    FakeApplication app;
    FakeFrame frame;

    ScriptedPromptsGuard prompts; // no prompt: nothing is shown without a frame
    SetStatusBarText(QStringLiteral("nobody listens"));
    EXPECT_TRUE(frame.texts.isEmpty());

    // The text sent before this line must be lost, not kept for later: the comparison below finds
    // just the two sent afterwards. The number is expected to arrive as a text.
    app.frame = &frame;
    SetStatusBarText(QStringLiteral("ready"));
    SetStatusBarText(10762);
    EXPECT_EQ(frame.texts, QStringList({QStringLiteral("ready"),
                                        QStringLiteral("String too long in to be displayed in the StatusBar.")}));
    // The hub is not run in this test, so the texts could only have reached the frame during the
    // calls themselves.
    EXPECT_EQ(platform::MessageHub::instance().pendingCount(), 0) << "sent, not posted";
}

} // namespace

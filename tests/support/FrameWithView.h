#pragma once

// The main frame with the program's image view and the measurement document, wired as the program
// wires them, over an application without input devices: the ground of the tests that go the
// operator's road (a command id through the frame's router, a key in the view). Header only; a test
// folder that includes it links lumaxis_app.

#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "libs/devices/MachineList.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include <gtest/gtest.h>

#include <memory>

namespace testframe {

// The application object with an empty device list, as after its first start-up phase.
class App : public CVideoMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
};

// A test fixture's part that owns the application, the document and the frame with its view. Call
// makeFrame in SetUp (under ASSERT_NO_FATAL_FAILURE when more follows) and destroyFrame in TearDown.
class FrameWithView
{
protected:
    void makeFrame()
    {
        app.SetProperties(std::make_unique<CLumaxisProperties>());
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        view = new CLumaxisView(frame.get());
        frame->setCentralWidget(view);
        frame->SetActiveView(view);
        frame->SetActiveDocument(&document);
        document.SetView(view);
    }
    void destroyFrame()
    {
        document.SetView(nullptr);
        if (frame)
            frame->DestroyWindow();
        frame.reset();
        view = nullptr;
    }

    // A command as the operator's menu item, toolbar button or shortcut reaches it.
    bool run(int id) { return frame->GetCommandRouter().route(id); }
    platform::CommandUpdate state(int id) { return frame->GetCommandRouter().update(id); }

    App app;
    CMeasureDoc document;
    std::unique_ptr<CMainFrame> frame;
    CLumaxisView *view = nullptr;
};

} // namespace testframe

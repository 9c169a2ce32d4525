#pragma once

// The main frame with the program's image view and document, for the tests of the view's commands
// on the operator's road (command id through the frame's router), and helpers to compare images.

#include "app/frame/Mainfrm.h"
#include "app/start/measapp.h"
#include "libs/devices/MachineList.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/Measdoc.h"
#include "platform/CommandRouter.h"
#include "settings/LumaxisProperties.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace imagecommands {

class TestApp : public CVideoMeasureApp
{
public:
    CMachineList *GetMachineList() const override { return machines.get(); }
    std::unique_ptr<CMachineList> machines = std::make_unique<CMachineList>();
};

// An image of smooth gradients with a bright block and a dark disc, so every filter changes it.
inline CImageInfo sampleImage(int width = 240, int height = 160)
{
    cv::Mat pixels(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y * 3 / 2), uchar((x * y) % 200 + 20));
    cv::rectangle(pixels, cv::Rect(40, 30, 50, 40), cv::Scalar(250, 250, 250), cv::FILLED);
    cv::circle(pixels, cv::Point(160, 90), 25, cv::Scalar(10, 10, 10), cv::FILLED);
    CImageInfo image;
    image.SetPixels(pixels);
    return image;
}

inline bool samePixels(const CImageInfo &a, const CImageInfo &b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight()
           && cv::norm(a.mat(), b.mat(), cv::NORM_INF) == 0;
}

class ImageCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        app.SetProperties(std::make_unique<CLumaxisProperties>());
        frame = std::make_unique<CMainFrame>();
        ASSERT_EQ(frame->OnCreate(), 0);
        view = new CLumaxisView(frame.get());
        frame->setCentralWidget(view);
        frame->SetActiveView(view);
        frame->SetActiveDocument(&document);
        document.SetView(view);
        view->resize(600, 400);
        const CImageInfo image = sampleImage();
        view->SetImage(&image, 1, 1);
    }
    void TearDown() override
    {
        frame->DestroyWindow();
        frame.reset();
        settingsstores::clear();
    }

    bool run(int id) { return frame->GetCommandRouter().route(id); }
    platform::CommandUpdate state(int id) { return frame->GetCommandRouter().update(id); }
    CImageInfo working() const { return *view->GetImage(); }

    ScriptedPromptsGuard prompts;
    TestApp app;
    CMeasureDoc document;
    CLumaxisView *view = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace imagecommands

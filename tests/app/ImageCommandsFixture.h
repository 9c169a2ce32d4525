#pragma once

// The main frame with the program's image view and document, for the tests of the view's commands
// on the operator's road (command id through the frame's router), and helpers to compare images.

#include "libs/imaging/ImageInfo.h"

#include "FrameWithView.h"
#include "ScriptedPromptsGuard.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace imagecommands {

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

class ImageCommandsTest : public ::testing::Test, protected testframe::FrameWithView
{
protected:
    void SetUp() override
    {
        settingsstores::clear();
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        view->resize(600, 400);
        const CImageInfo image = sampleImage();
        view->SetImage(&image, 1, 1);
    }
    void TearDown() override
    {
        destroyFrame();
        settingsstores::clear();
    }

    CImageInfo working() const { return *view->GetImage(); }

    ScriptedPromptsGuard prompts;
};

} // namespace imagecommands

/*
 * Checks two corrections that the view applies to its working image: white balance from a click
 * with the pipette, and background correction from an image file saved earlier. The fixture gives
 * the view a 60 by 40 image and removes the background file before and after a test, because that
 * file outlives the view that wrote it. Expected pixels come from calling the image class directly
 * on a copy, and the view's result must match them exactly.
 */
#include "view/ImageViewModel.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "ViewTestSupport.h"
#include "resources/CommandIds.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using Tool = ImageViewModel::Tool;

namespace {

class BackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A file left by an earlier run would enable the correction command, which the tests need
        // to find disabled or failing at the start.
        QFile::remove(ImageViewModel::GetBackgroundImagePath());
        CImageInfo image = positionImage(60, 40);
        view.SetImage(&image, 1, 1);
    }
    void TearDown() override { QFile::remove(ImageViewModel::GetBackgroundImagePath()); }

    bool commandEnabled(int id)
    {
        // A fresh update object per query keeps flags set by an earlier query out of the answer.
        platform::CommandUpdate update;
        view.onUpdateCommand(id, update);
        return update.enabled;
    }

    ScriptedPromptsGuard prompts;
    TestView view;
};

} // namespace

TEST_F(BackgroundTest, TheAutoWhiteCommandStartsThePipetteAndAgainEndsIt)
{
    view.doc.tool = 12; // a measuring tool is left first
    EXPECT_TRUE(view.onCommand(ID_AUTO_WHITE));
    EXPECT_EQ(view.doc.tool, Tool::ToolWhiteBalance);
    EXPECT_EQ(view.GetViewCursor(), ImageViewModel::CursorPipette);
    platform::CommandUpdate update;
    view.onUpdateCommand(ID_AUTO_WHITE, update);
    EXPECT_TRUE(update.checked);

    view.onCommand(ID_AUTO_WHITE);
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(view.GetWhiteBalanceReference(), QPoint(0, 0)); // no balance without a click

    // A click with the pipette balances the image at the point and keeps it as the reference.
    CImageInfo expected = *view.GetImage();
    // Balancing a copy gives the expected pixels without touching the view's own image.
    expected.WhiteBalance(QPoint(30, 10));
    view.onCommand(ID_AUTO_WHITE);
    // The handler takes client coordinates, so the image point is converted first; the test then
    // holds at whatever zoom and scroll the view has.
    view.OnLButtonDown(ImageViewModel::LeftButton, view.ImageToClient(QPoint(30, 10)));
    EXPECT_EQ(view.doc.tool, 0);
    EXPECT_EQ(view.GetWhiteBalanceReference(), QPoint(30, 10));
    // NORM_INF is the largest difference in a channel, so 0.0 means that the images are identical.
    EXPECT_EQ(cv::norm(view.GetImage()->mat(), expected.mat(), cv::NORM_INF), 0.0);
}

TEST_F(BackgroundTest, SavedBackgroundCorrectsLaterImagesAsTheLibraryDoes)
{
    EXPECT_FALSE(commandEnabled(ID_APPLY_BACKGROUND_CORRECTION));
    CImageInfo background;
    background.InitImage(60, 40, RGB(200, 180, 160));
    // The matrix stores blue, green, red: the left half becomes RGB(140, 120, 100) beside RGB(200,
    // 180, 160), so the correction has to vary across the image.
    background.mat()(cv::Rect(0, 0, 30, 40)).setTo(cv::Scalar(100, 120, 140));
    view.SetImage(&background, 1, 1);
    view.GetImage()->SetTitle(QStringLiteral("Specimen 4"));
    EXPECT_EQ(view.SaveAsBackgroundImage(), 1);
    // Saving as background must not rename the working image.
    EXPECT_EQ(view.GetImage()->GetTitle(), QStringLiteral("Specimen 4"));
    EXPECT_EQ(view.statusTexts.last(), QStringLiteral("The current image has been saved as background image"));
    const QString path = ImageViewModel::GetBackgroundImagePath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/lumaxis/"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(commandEnabled(ID_APPLY_BACKGROUND_CORRECTION));

    CImageInfo specimen = positionImage(60, 40);
    view.SetImage(&specimen, 1, 1);
    CImageInfo expected = specimen;
    CImageInfo stored;
    // The expected result uses the file read back from disk, the same source the view has to work
    // from.
    ASSERT_TRUE(stored.LoadImage(path));
    ASSERT_TRUE(expected.BackgroundCorrection(stored));
    EXPECT_TRUE(view.onCommand(ID_APPLY_BACKGROUND_CORRECTION));
    EXPECT_EQ(cv::norm(view.GetImage()->mat(), expected.mat(), cv::NORM_INF), 0.0);
}

TEST_F(BackgroundTest, AMissingOrMismatchedBackgroundLeavesTheImageAsItWas)
{
    const CImageInfo before = *view.GetImage();
    // SetUp removed the file, so loading fails and the message names its path.
    prompts.expectMessage(QStringLiteral("Failed to load image:\n") + ImageViewModel::GetBackgroundImagePath())
        .withIcon(platform::Prompts::Icon::Error);
    EXPECT_EQ(view.ApplyBackgroundCorrection(), 0);

    CImageInfo small;
    // A 20 by 20 background cannot match the 60 by 40 image that is put back before the second
    // attempt.
    small.InitImage(20, 20, RGB(100, 100, 100));
    view.SetImage(&small, 1, 1);
    ASSERT_EQ(view.SaveAsBackgroundImage(), 1);
    view.SetImage(&before, 1, 1);
    prompts.expectMessage(11261).withIcon(platform::Prompts::Icon::Error);
    EXPECT_EQ(view.ApplyBackgroundCorrection(), 0);
    EXPECT_EQ(cv::norm(view.GetImage()->mat(), before.mat(), cv::NORM_INF), 0.0);
}

#include "app/start/Lumaxis.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "cases/ExplorerFrameWnd.h"
#include "cases/FilePreviewView.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/ThumbnailAndDescriptionWnd.h"
#include "libs/imaging/ThumbnailLoader.h"
#include "platform/ProfileStore.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

void writeImage(const QString &path, int width, int height, cv::Scalar colour)
{
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), cv::Mat(height, width, CV_8UC3, colour)));
}

} // namespace

// The operator's road: the explorer pane of the running program shows the last folder, and a
// thumbnail opened there becomes the image of the view.
TEST(ImageExplorerPane, ImageOpenedInTheExplorerIsShownInTheView)
{
    const QDir folder(testenv::scratchDir());
    writeImage(folder.filePath("Weld 1.jpg"), 320, 200, {200, 40, 40});
    writeImage(folder.filePath("Weld 2.tif"), 90, 70, {20, 20, 220});
    platform::ProfileStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Dravkin/win.ini")
        .writeString("Settings", "LastFolder", folder.path());

    ScriptedPromptsGuard prompts;
    CSorbelinApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame *frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);

    QDockWidget *pane = frame->GetPanes().Pane(4009);
    ASSERT_NE(pane, nullptr);
    auto *explorer = dynamic_cast<CExplorerFrameWnd *>(pane->widget());
    ASSERT_NE(explorer, nullptr);
    EXPECT_TRUE(frame->GetPanes().IsOpen(4009)) << "open from the first start";
    EXPECT_TRUE(frame->ExecuteCommand(41074));
    EXPECT_FALSE(frame->GetPanes().IsOpen(4009));
    EXPECT_TRUE(frame->ExecuteCommand(41074));
    EXPECT_TRUE(frame->GetPanes().IsOpen(4009));

    CFilePreviewView *preview = explorer->GetRightView();
    EXPECT_EQ(preview->GetMainWindow(), frame->handle());
    EXPECT_EQ(preview->GetFolder(), folder.path());
    ASSERT_EQ(preview->GetThumbnails().size(), 2u);
    imaging::ThumbnailLoader::instance().waitForIdle();
    for (const CThumbnailAndDescriptionWnd *thumbnail : preview->GetThumbnails())
        EXPECT_TRUE(thumbnail->HasPicture()) << qPrintable(thumbnail->GetFilePath());

    CLumaxisView *view = GetActiveImageView();
    ASSERT_NE(view, nullptr);
    CThumbnailAndDescriptionWnd *tiff = preview->GetThumbnails()[1];
    ASSERT_EQ(QFileInfo(tiff->GetFilePath()).fileName(), "Weld 2.tif");
    QTest::mouseDClick(tiff, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));

    CImageInfo *image = view->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 90);
    EXPECT_EQ(image->GetHeight(), 70);
    EXPECT_EQ(image->GetTitle(), "Weld 2.tif");
    // Blue, green, red as written.
    EXPECT_EQ(image->mat().at<cv::Vec3b>(35, 45), cv::Vec3b(20, 20, 220));
    EXPECT_TRUE(prompts.seen().isEmpty());
    EXPECT_EQ(app.ExitInstance(), 0);
}

/*
 * Takes the explorer window through one whole session, from a stored last folder to an opened
 * image. A profile entry written beforehand decides which folder the tree starts on; that
 * selection fills the preview, whose pictures arrive from a background loader that has to go idle
 * before they can be checked. A double click then sends the image's path to the main window, and
 * another selection in the tree empties the grid.
 */
#include "cases/ExplorerFrameWnd.h"
#include "cases/FilePreviewView.h"
#include "cases/MyShellTreeCtrl.h"
#include "cases/ShellTreeView.h"

#include "libs/imaging/ThumbnailLoader.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"
#include "platform/ProfileStore.h"

#include "ExplorerTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>

using namespace explorertest;

namespace {

// The main window: a widget that takes messages.
class MainWindow : public QWidget, public MessageRecorder
{
};

} // namespace

TEST(ExplorerFrameWnd, OpensOnTheLastFolderAndPassesOpenedImagesToTheMainWindow)
{
    const QDir root(testenv::scratchDir());
    ASSERT_TRUE(root.mkdir("Weld"));
    for (const char *name : {"w1.jpg", "w2.jpg", "w3.tif"})
        ASSERT_TRUE(writeImage(root.filePath(QStringLiteral("Weld/") + name)));
    // Stored before the explorer is built, since the test never selects Weld itself.
    platform::ProfileStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Dravkin/win.ini")
        .writeString("Settings", "LastFolder", root.filePath("Weld"));

    MainWindow mainWindow;
    mainWindow.resize(900, 500);
    // Not deleted here: once CreatePane has made mainWindow its parent, Qt destroys it together
    // with that widget.
    auto *explorer = new CExplorerFrameWnd;
    ASSERT_TRUE(explorer->CreatePane(&mainWindow));
    EXPECT_FALSE(explorer->CreatePane(&mainWindow)); // once only
    EXPECT_EQ(explorer->parentWidget(), &mainWindow);
    EXPECT_EQ(explorer->objectName(), "ImageExplorerFrameWnd");
    explorer->resize(900, 500);
    mainWindow.show();

    CFilePreviewView *preview = explorer->GetRightView();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetMainWindow(), mainWindow.handle());
    EXPECT_EQ(explorer->GetLeftView()->GetTree()->GetSelectedPath(), root.filePath("Weld"));
    EXPECT_EQ(preview->GetFolder(), root.filePath("Weld"));
    ASSERT_EQ(preview->GetThumbnails().size(), 3u);
    // Tree on the left, preview on the right.
    const auto *splitter = explorer->findChild<QSplitter *>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->widget(0), explorer->GetLeftView());
    EXPECT_EQ(splitter->widget(1), preview);

    imaging::ThumbnailLoader::instance().waitForIdle();
    for (const CThumbnailAndDescriptionWnd *thumbnail : preview->GetThumbnails())
        EXPECT_TRUE(thumbnail->HasPicture());

    // Index 2 is w3.tif, listed after the two JPEG files.
    QTest::mouseDClick(preview->GetThumbnails()[2], Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    ASSERT_EQ(mainWindow.received, QStringList{"OpenImage"});
    EXPECT_EQ(mainWindow.messages[0].wParam.toText(), root.filePath("Weld/w3.tif"));

    // A folder chosen in the tree replaces the thumbnails.
    ASSERT_TRUE(explorer->GetLeftView()->GetTree()->SelectPath(root.path()));
    // The images were written into Weld, not into the root itself, so nothing is left to show.
    EXPECT_TRUE(preview->GetThumbnails().empty());
}

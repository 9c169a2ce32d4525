#include "app/start/Lumaxis.h"

#include "app/frame/DockingPanes.h"
#include "app/frame/Mainfrm.h"
#include "app/frame/Toolbars.h"
#include "cases/ExplorerFrameWnd.h"
#include "cases/FilePreviewView.h"
#include "cases/MyShellTreeCtrl.h"
#include "cases/ShellTreeView.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/imaging/ThumbnailLoader.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"
#include "platform/ProfileStore.h"
#include "platform/widgets/CommandRegistry.h"
#include "services/Accessors.h"
#include "view/LumaxisView.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <opencv2/core.hpp>

namespace {

void writeImage(const QString &path, int width, int height, cv::Scalar colour)
{
    ASSERT_TRUE(opencvcodecs::imwrite(QFile::encodeName(path).toStdString(), cv::Mat(height, width, CV_8UC3, colour)));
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

namespace {

QString systemProfile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Dravkin/win.ini";
}

// The running program with the explorer's last folder set before it starts.
class RunningExplorer
{
public:
    explicit RunningExplorer(const QString &lastFolder)
    {
        platform::ProfileStore(systemProfile()).writeString("Settings", "LastFolder", lastFolder);
        started = app.InitInstance();
        frame = started ? app.GetMainFrame() : nullptr;
        QDockWidget *pane = frame ? frame->GetPanes().Pane(4009) : nullptr;
        explorer = pane ? dynamic_cast<CExplorerFrameWnd *>(pane->widget()) : nullptr;
    }
    ~RunningExplorer()
    {
        imaging::ThumbnailLoader::instance().waitForIdle();
        if (started)
            app.ExitInstance();
    }

    CFilePreviewView *preview() const { return explorer->GetRightView(); }
    CMyShellTreeCtrl *tree() const { return explorer->GetLeftView()->GetTree(); }

    CSorbelinApp app;
    bool started = false;
    CMainFrame *frame = nullptr;
    CExplorerFrameWnd *explorer = nullptr;
};

QStringList thumbnailNames(const CFilePreviewView *preview)
{
    QStringList names;
    for (const CThumbnailAndDescriptionWnd *thumbnail : preview->GetThumbnails())
        names << QFileInfo(thumbnail->GetFilePath()).fileName();
    return names;
}

// Right-clicks the folder's row as the operator does, and returns the context menu that opened.
QMenu *rightClickFolder(CMyShellTreeCtrl *tree, const QString &folder)
{
    const QModelIndex index = tree->GetModel()->index(folder);
    if (!index.isValid())
        return nullptr;
    tree->scrollTo(index);
    QRect row = tree->visualRect(index);
    // A deep folder's row starts right of a narrow tree's edge: the operator scrolls across to it.
    if (row.left() + 20 > tree->viewport()->width()) {
        tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + row.left());
        row = tree->visualRect(index);
    }
    // The pointer on the start of the folder's name.
    const QPoint point(row.left() + std::min(10, row.width() / 2), row.center().y());
    if (!tree->viewport()->rect().contains(point)) {
        ADD_FAILURE() << "the folder's row is outside the tree's " << tree->viewport()->width() << " pixels";
        return nullptr;
    }
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, point);
    // The press selects; the window system then asks for the menu at the same point.
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, tree->viewport()->mapToGlobal(point));
    QApplication::sendEvent(tree->viewport(), &request);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Clicks the menu's entry of that text.
void choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << qPrintable(text);
}

// Types a folder's new name into the open label editor and presses Return; the tree renames once
// the editor has closed.
void typeLabel(CMyShellTreeCtrl *tree, const QString &text)
{
    auto *editor = tree->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr) << "no label editor open";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(tree->itemDelegate(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(tree, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Until a folder is chosen the folder tree fills the pane; the first folder chosen brings the file
// preview beside it.
TEST(ImageExplorerPane, TheFolderTreeFillsThePaneUntilAFolderIsChosen)
{
    ScriptedPromptsGuard prompts;
    RunningExplorer program{QString()}; // a first start: no last folder
    ASSERT_NE(program.explorer, nullptr);
    ASSERT_TRUE(program.frame->GetPanes().IsOpen(4009));
    QApplication::processEvents();
    CExplorerFrameWnd &explorer = *program.explorer;
    CShellTreeView *folders = explorer.GetLeftView();
    ASSERT_GT(explorer.width(), 100);
    EXPECT_FALSE(program.preview()->isVisible()) << "nothing to preview yet";
    EXPECT_GE(folders->width(), explorer.width() - 2) << "tree " << folders->width() << " of " << explorer.width();
    EXPECT_GE(program.tree()->width(), explorer.width() - 2);

    const QDir folder(testenv::scratchDir());
    writeImage(folder.filePath("Etched.jpg"), 64, 48, {90, 90, 90});
    ASSERT_TRUE(program.tree()->SelectPath(folder.path()));
    QApplication::processEvents();
    EXPECT_TRUE(program.preview()->isVisible());
    EXPECT_EQ(program.preview()->GetThumbnails().size(), 1u);
    EXPECT_GT(program.preview()->width(), 0);
    EXPECT_LT(folders->width(), explorer.width() - program.preview()->width() + 1);
}

// The explorer's button on the main toolbar closes and opens the pane, and shows its state.
TEST(ImageExplorerPane, ExplorerButtonOfTheMainToolbarClosesAndOpensThePane)
{
    ScriptedPromptsGuard prompts;
    RunningExplorer program(testenv::scratchDir());
    ASSERT_NE(program.explorer, nullptr);
    QAction *toggle = program.frame->GetCommandRegistry().action(41074);
    ASSERT_NE(toggle, nullptr);
    auto *button = qobject_cast<QToolButton *>(program.frame->GetToolbar(toolbars::Main)->widgetForAction(toggle));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());

    const bool open = program.frame->GetPanes().IsOpen(4009);
    // The window stays within the screen: the room is there when the screen holds the Database
    // Explorer beside the explorer at its initial width (not on the 800-pixel test screen).
    const bool room = program.frame->screen()->availableGeometry().width() >= 400 + 500 + 300;
    if (open && room) {
        // Docked with room for the folder tree and two columns of thumbnails.
        EXPECT_GE(program.preview()->GetColumnCount(), 2);
        EXPECT_GE(program.tree()->width(), 150);
    }
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(program.frame->GetPanes().IsOpen(4009), !open);
    EXPECT_EQ(program.explorer->isVisible(), !open);
    program.frame->GetCommandRegistry().updateActions(); // as the idle update does
    EXPECT_EQ(button->isChecked(), !open);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(program.frame->GetPanes().IsOpen(4009), open);
    program.frame->GetCommandRegistry().updateActions(); // as the idle update does
    EXPECT_EQ(button->isChecked(), open);
    EXPECT_TRUE(prompts.seen().isEmpty());
}

// An image dragged onto the explorer's thumbnails lands in the folder shown, under a name of its
// own beside the files there, and opens in the view like any other.
TEST(ImageExplorerPane, ImageDroppedOnThePaneIsSavedInTheFolderAndOpensInTheView)
{
    const QDir folder(testenv::scratchDir());
    writeImage(folder.filePath("Image0001.jpg"), 64, 48, {10, 10, 10});
    QFile before(folder.filePath("Image0001.jpg"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = before.readAll();

    ScriptedPromptsGuard prompts;
    RunningExplorer program(folder.path());
    ASSERT_NE(program.explorer, nullptr);
    CFilePreviewView *preview = program.preview();
    ASSERT_EQ(thumbnailNames(preview), QStringList{"Image0001.jpg"});
    if (!program.frame->GetPanes().IsOpen(4009))
        program.frame->ExecuteCommand(41074);
    ASSERT_TRUE(preview->isVisible());

    // Dropped on the thumbnail that is there: the window system hands the drag to the window under
    // the pointer, and it passes to the view that takes drops.
    QWidget *under = program.preview()->GetThumbnails().front();
    const QPoint point(30, 30);
    QImage dragged(120, 80, QImage::Format_RGB32);
    dragged.fill(QColor(30, 160, 90));
    QMimeData data;
    data.setImageData(dragged);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &drop);
    EXPECT_TRUE(drop.isAccepted());

    EXPECT_EQ(thumbnailNames(preview), (QStringList{"Image0001.jpg", "Image0002.jpg"}));
    QFile after(folder.filePath("Image0001.jpg"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), firstBytes) << "the file that was there is untouched";
    const cv::Mat saved = opencvcodecs::imread(QFile::encodeName(folder.filePath("Image0002.jpg")).toStdString());
    ASSERT_EQ(saved.cols, 120);
    ASSERT_EQ(saved.rows, 80);

    CThumbnailAndDescriptionWnd *added = preview->GetThumbnails().back();
    ASSERT_TRUE(added->isVisible());
    QTest::mouseDClick(added, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    CImageInfo *image = GetActiveImageView()->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 120);
    EXPECT_EQ(image->GetHeight(), 80);
    EXPECT_EQ(image->GetTitle(), "Image0002.jpg");
    // One flat colour survives JPEG within a few levels: blue, green, red.
    const cv::Scalar mean = cv::mean(image->mat());
    EXPECT_NEAR(mean[0], 90, 4);
    EXPECT_NEAR(mean[1], 160, 4);
    EXPECT_NEAR(mean[2], 30, 4);
    EXPECT_TRUE(prompts.seen().isEmpty());
}

// The folder commands of the running program, from the tree's context menu: each works on the
// folder the operator right-clicked, and the file preview follows the tree.
TEST(ImageExplorerPane, ContextMenuCommandsWorkOnTheFolderUnderThePointer)
{
    const QDir root(testenv::scratchDir());
    ASSERT_TRUE(root.mkdir("Etched"));
    ASSERT_TRUE(root.mkdir("Polished"));
    writeImage(root.filePath("Polished/cross section.jpg"), 64, 48, {0, 0, 200});

    ScriptedPromptsGuard prompts;
    RunningExplorer program(root.path());
    ASSERT_NE(program.explorer, nullptr);
    if (!program.frame->GetPanes().IsOpen(4009))
        program.frame->ExecuteCommand(41074);
    CMyShellTreeCtrl *tree = program.tree();
    ASSERT_EQ(tree->GetSelectedPath(), root.path());
    tree->expand(tree->currentIndex());

    // Right-clicking a folder selects it; the preview shows its images.
    QMenu *menu = rightClickFolder(tree, root.filePath("Polished"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(tree->GetSelectedPath(), root.filePath("Polished"));
    EXPECT_EQ(program.preview()->GetFolder(), root.filePath("Polished"));
    EXPECT_EQ(thumbnailNames(program.preview()), QStringList{"cross section.jpg"});

    // Create folder makes "NewFolder" there and has the operator name it at once.
    choose(menu, "Create folder");
    EXPECT_TRUE(QFileInfo(root.filePath("Polished/NewFolder")).isDir());
    typeLabel(tree, "Section A");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Polished/NewFolder")));
    EXPECT_TRUE(QFileInfo(root.filePath("Polished/Section A")).isDir());
    EXPECT_EQ(tree->GetSelectedPath(), root.filePath("Polished/Section A"));
    EXPECT_EQ(program.preview()->GetFolder(), root.filePath("Polished/Section A"));
    EXPECT_TRUE(program.preview()->GetThumbnails().empty());

    // A name that would leave the folder is refused; the folder keeps its name.
    menu = rightClickFolder(tree, root.filePath("Etched"));
    ASSERT_NE(menu, nullptr);
    choose(menu, "Rename folder");
    prompts.expectMessage("Failed to rename folder.Invalid name.");
    typeLabel(tree, "../Outside");
    EXPECT_TRUE(QFileInfo(root.filePath("Etched")).isDir());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root.path()).dir().filePath("Outside")));

    // Delete asks first, then removes the empty folder and returns to its parent.
    menu = rightClickFolder(tree, root.filePath("Etched"));
    ASSERT_NE(menu, nullptr);
    prompts.expectMessage("Etched", platform::Prompts::Button::Yes).withButtons(platform::Prompts::Buttons::YesNo);
    choose(menu, "Delete folder");
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Etched")));
    EXPECT_EQ(tree->GetSelectedPath(), root.path());
    EXPECT_EQ(program.preview()->GetFolder(), root.path());

    // A folder that still holds something is never deleted with its contents.
    menu = rightClickFolder(tree, root.filePath("Polished"));
    ASSERT_NE(menu, nullptr);
    prompts.expectMessage("Polished", platform::Prompts::Button::Yes);
    prompts.expectMessage("Failed to DELETE folder in location " + root.filePath("Polished"));
    choose(menu, "Delete folder");
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Polished/cross section.jpg")));
    EXPECT_TRUE(QFileInfo(root.filePath("Polished/Section A")).isDir());
}

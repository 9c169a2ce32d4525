/*
 * Checks the thumbnail grid from outside: layout, scrolling, zoom, file listing, background
 * loading, deletion and image drops. Tests show a folder of freshly written files and then read
 * back tiles, scroll bar, disk contents or the messages a recorder received in place of a main
 * window. Loading runs on one shared ThumbnailLoader, so tests that look at pictures wait for it
 * to go idle, and the fixture waits once more after the view is gone. The thumbnail size is also
 * kept in the program's profile, which one test writes and reads directly.
 */
#include "cases/FilePreviewView.h"

#include "libs/imaging/ThumbnailLoader.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"
#include "libs/util/ConfigFile.h"
#include "platform/ProfileStore.h"

#include "ExplorerTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

using namespace explorertest;

namespace {

// Keeps the view's own order, so comparing the result checks the sorting as well as the selection
// of files.
QStringList fileNames(const CFilePreviewView &view)
{
    QStringList names;
    for (const CThumbnailAndDescriptionWnd *thumbnail : view.GetThumbnails())
        names << QFileInfo(thumbnail->GetFilePath()).fileName();
    return names;
}

// A folder of n small JPEG files named 00.jpg, 01.jpg, ...
QString folderOfImages(int n)
{
    // Callers count on a separate directory for each call: the loading test asks for 30 images and
    // then for 4, and expects none of the 30 in the second folder.
    const QString folder = testenv::scratchDir();
    // Padding to two digits keeps name order equal to number order, so index i in the grid is
    // image i: without it 10.jpg could sort before 2.jpg. With n = 0 the folder stays empty.
    for (int i = 0; i < n; ++i)
        writeImage(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
    return folder;
}

// Delivers the event directly with sendEvent, so its effect can be checked on the next line. The
// delta is the vertical angle in eighths of a degree: 120 is one notch of a common wheel, positive
// when turned away from the user.
void sendWheel(QWidget *widget, int delta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton)
{
    QWheelEvent event(QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), buttons,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

class FilePreviewViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<CFilePreviewView>();
        view->SetMainWindow(mainWindow.handle());
    }
    void TearDown() override
    {
        // The view goes first, then the loader is drained, so that loading begun by one test is
        // over before the next one starts.
        view.reset();
        imaging::ThumbnailLoader::instance().waitForIdle();
    }

    // SetUp gives the view this recorder's handle; TearDown destroys the view while the recorder
    // still exists.
    MessageRecorder mainWindow;
    std::unique_ptr<CFilePreviewView> view;
};

} // namespace

// One view goes through the whole table, so each row also checks that nothing of the previous
// layout stays behind, such as a scroll bar that is no longer needed.
TEST_F(FilePreviewViewTest, GridFollowsTheClientSizeAndTheThumbnailSize)
{
    const struct
    {
        int images;
        QSize client;
        // rows is what the images need, at least 1: 10 images in 4 columns make 3. fullyVisible is
        // how many rows of 120 fit the height, but no more than rows and no fewer than 1: 600 /
        // 120 = 5 is cut to 3 when there are only 3 rows.
        int columns, rows, fullyVisible;
        bool scrollBar;
    } cases[] = {
        {9, {700, 250}, 4, 3, 2, true},  // floor(673 / 160) = 4 columns; 2 of 3 rows fit
        {9, {700, 400}, 4, 3, 3, false},
        {0, {700, 250}, 4, 1, 1, false}, // nothing to show: no scroll bar
        {3, {180, 600}, 1, 3, 3, false}, // narrower than two thumbnails: one column
        {3, {100, 50}, 1, 3, 1, true},   // not even one row fits: counted as one
        {1, {700, 250}, 4, 1, 1, false},
        {10, {700, 250}, 4, 3, 2, true},
    };
    for (const auto &c : cases) {
        view->resize(c.client);
        view->ShowFolder(folderOfImages(c.images));
        EXPECT_EQ(view->GetThumbnailWidth(), 160);
        EXPECT_EQ(view->GetThumbnailHeight(), 120);
        EXPECT_EQ(view->GetColumnCount(), c.columns) << c.images << " images, " << c.client.width();
        EXPECT_EQ(view->GetRowCount(), c.rows) << c.images << " images";
        EXPECT_EQ(view->GetFullyVisibleRowCount(), c.fullyVisible) << c.images << " images";
        // Asked relative to the view, because the view itself is not shown here and isVisible()
        // would be false for the scroll bar in every row.
        EXPECT_EQ(view->GetScrollBar()->isVisibleTo(view.get()), c.scrollBar) << c.images << " images";
        // The scroll range counts rows, not pixels: 3 rows of which 2 are fully visible leave a
        // maximum of 1.
        EXPECT_EQ(view->GetScrollBar()->maximum(), c.rows - c.fullyVisible);
    }
}

TEST_F(FilePreviewViewTest, ThumbnailsArePlacedByRowAndScrolledByWholeRows)
{
    // Nine images in 4 columns make rows of 4, 4 and 1. Index 5 is row 1, column 1, at (160, 120);
    // index 8 starts row 2 at y = 240, where a height of 250 leaves 10 pixels of it in sight.
    view->resize(700, 250);
    view->show();
    view->ShowFolder(folderOfImages(9));
    const auto &thumbnails = view->GetThumbnails();
    ASSERT_EQ(thumbnails.size(), 9u);
    EXPECT_EQ(thumbnails[0]->geometry(), QRect(0, 0, 160, 120));
    EXPECT_EQ(thumbnails[5]->geometry(), QRect(160, 120, 160, 120));
    EXPECT_EQ(thumbnails[8]->geometry(), QRect(0, 240, 160, 120));

    // Down one row, and no further than the range.
    view->GetScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // At value 1 the tiles sit one row height higher: index 5 moves from y = 120 to 0 and index 0
    // from 0 to -120.
    EXPECT_EQ(view->GetScrollBar()->value(), 1);
    EXPECT_EQ(thumbnails[5]->geometry(), QRect(160, 0, 160, 120));
    EXPECT_EQ(thumbnails[0]->geometry(), QRect(0, -120, 160, 120));
    // What scrolled out of sight is hidden; the partly visible last row is shown.
    EXPECT_FALSE(thumbnails[0]->isVisible());
    EXPECT_TRUE(thumbnails[5]->isVisible());
    // Index 8 now reaches from y = 120 to 240, within the height of 250.
    EXPECT_TRUE(thumbnails[8]->isVisible());
    view->GetScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->GetScrollBar()->value(), 1);
    view->GetScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(thumbnails[5]->geometry(), QRect(160, 120, 160, 120));

    // The wheel without a key scrolls one row per step.
    sendWheel(view.get(), -120, Qt::NoModifier);
    EXPECT_EQ(view->GetScrollBar()->value(), 1);
    sendWheel(view.get(), -120, Qt::NoModifier);
    // The range ends at 1, so the second step down has no effect.
    EXPECT_EQ(view->GetScrollBar()->value(), 1);
    sendWheel(view.get(), 120, Qt::NoModifier);
    EXPECT_EQ(view->GetScrollBar()->value(), 0);
    // The same wheel without a key leaves the size alone: a step either scrolls or zooms.
    EXPECT_EQ(view->GetThumbnailSize(), 120);
}

TEST_F(FilePreviewViewTest, FolderListsJpegThenTiffFilesWhateverTheirLetterCase)
{
    const QDir dir(testenv::scratchDir());
    for (const char *name : {"b.jpg", "A.JPG", "c.Jpeg", "d.tif", "E.TIFF", "f.png", "g.bmp", ".hidden.jpg"})
        ASSERT_TRUE(writeImage(dir.filePath(name))) << name;
    ASSERT_TRUE(writeBytes(dir.filePath("notes.txt"), "text"));
    ASSERT_TRUE(dir.mkdir("folder.jpg"));

    view->resize(700, 500);
    view->ShowFolder(dir.path());
    // Within each group names sort without regard to case: d.tif precedes E.TIFF, which a
    // case-sensitive order would put first. The PNG and BMP pictures, the hidden file, the text
    // file and the directory named folder.jpg are all left out.
    EXPECT_EQ(fileNames(*view), (QStringList{"A.JPG", "b.jpg", "c.Jpeg", "d.tif", "E.TIFF"}));
    EXPECT_EQ(view->GetFolder(), dir.path());

    // An empty path changes nothing.
    view->ShowFolder(QString());
    EXPECT_EQ(view->GetFolder(), dir.path());
    EXPECT_EQ(view->GetThumbnails().size(), 5u);
}

TEST_F(FilePreviewViewTest, PicturesLoadInTheBackgroundAndANewFolderDropsTheOldLoading)
{
    const QString first = folderOfImages(30);
    const QString second = folderOfImages(4);
    // Listed for its extension although its content cannot be loaded. The zz_ prefix sorts it
    // after 00.jpg to 03.jpg.
    ASSERT_TRUE(writeBytes(second + "/zz_damaged.jpg", "\xFF\xD8\xFF\xE0 not really"));
    view->resize(700, 500);
    view->show();

    view->ShowFolder(first);
    // Nothing is read while the folder is shown: every picture is still to come.
    for (const CThumbnailAndDescriptionWnd *thumbnail : view->GetThumbnails())
        EXPECT_FALSE(thumbnail->HasPicture());
    // The first folder's 30 pictures are still outstanding at this point. Their results must
    // neither reach the new tiles nor keep the loader busy afterwards.
    view->ShowFolder(second);
    imaging::ThumbnailLoader::instance().waitForIdle();

    ASSERT_EQ(view->GetThumbnails().size(), 5u);
    for (const CThumbnailAndDescriptionWnd *thumbnail : view->GetThumbnails()) {
        // Each tile ends in one of two states: it has a picture and no load error, or a load error
        // and no picture.
        const bool damaged = thumbnail->GetFilePath().endsWith("zz_damaged.jpg");
        EXPECT_EQ(thumbnail->HasPicture(), !damaged) << qPrintable(thumbnail->GetFilePath());
        EXPECT_EQ(thumbnail->GetLoadError().isEmpty(), !damaged);
        EXPECT_TRUE(thumbnail->GetFilePath().startsWith(second));
    }
    // Counts the view's child widgets instead of its list, so old tiles that had left the list but
    // stayed alive under the view would push the count above 5.
    int windows = 0;
    for (QObject *child : view->children())
        windows += dynamic_cast<CThumbnailAndDescriptionWnd *>(child) ? 1 : 0;
    EXPECT_EQ(windows, 5);
    EXPECT_EQ(imaging::ThumbnailLoader::instance().pendingCount(), 0);
}

TEST_F(FilePreviewViewTest, WheelWithAKeyOrButtonZoomsWithinItsLimits)
{
    view->resize(700, 500);
    view->ShowFolder(folderOfImages(3));

    sendWheel(view.get(), 120, Qt::ControlModifier);
    EXPECT_EQ(view->GetThumbnailSize(), 140);
    // The size is the tile's height, and the width is 4/3 of it, rounded down: 120 gives 160,
    // while 140 * 4 / 3 = 186.67 gives 186. The second tile therefore starts at x = 186.
    EXPECT_EQ(view->GetThumbnails()[1]->geometry(), QRect(186, 0, 186, 140));
    sendWheel(view.get(), -120, Qt::ShiftModifier);
    EXPECT_EQ(view->GetThumbnailSize(), 120);
    sendWheel(view.get(), -120, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(view->GetThumbnailSize(), 100);

    // Two steps of 20 lead from 100 to 60; the other three run into the limit and must leave the
    // size there.
    for (int i = 0; i < 5; ++i)
        view->OnWheelStep(-120, true);
    EXPECT_EQ(view->GetThumbnailSize(), 60);
    // At the limit a zoom step returns false and the size stays as it is.
    EXPECT_FALSE(view->OnWheelStep(-120, true));
    EXPECT_EQ(view->GetThumbnailSize(), 60);
    // From 60 to 400 takes 17 steps of 20, so the last three of these 20 meet the upper limit.
    for (int i = 0; i < 20; ++i)
        view->OnWheelStep(120, true);
    EXPECT_EQ(view->GetThumbnailSize(), 400);
    EXPECT_FALSE(view->OnWheelStep(120, true));
}

TEST_F(FilePreviewViewTest, StoredThumbnailSizeIsReadAndWrittenBack)
{
    auto &profile = platform::ProfileStore::instance();
    // Stored sizes are brought into the range 40 to 400, whose floor lies below the 60 at which
    // the wheel stops. Negative numbers and text that is no number end at 40, and 100000 at 400.
    const struct
    {
        QString stored;
        int size;
    } cases[] = {{"30", 40}, {"-5", 40}, {"200", 200}, {"nonsense", 40}, {"100000", 400}};
    for (const auto &c : cases) {
        profile.writeString("FilePreview", "ThumbnailSize", c.stored);
        // Each row needs a view of its own: the fixture's view was built in SetUp, before these
        // entries were written.
        CFilePreviewView stored;
        EXPECT_EQ(stored.GetThumbnailSize(), c.size) << qPrintable(c.stored);
    }

    profile.writeInt("FilePreview", "ThumbnailSize", 30);
    {
        CFilePreviewView small;
        EXPECT_EQ(small.GetThumbnailSize(), 40);
        // The first step out from 40 lands on the smallest zoom, 60.
        EXPECT_TRUE(small.OnWheelStep(-120, true));
        EXPECT_EQ(small.GetThumbnailSize(), 60);
        EXPECT_TRUE(small.OnWheelStep(120, true));
    }
    // The entry has gone from 30 to 80: the view raised it to 40 on reading, then stepped to 60
    // and to 80. It is read once that view is gone, straight from the profile and not through
    // another view, which would apply the limits again.
    EXPECT_EQ(profile.readInt("FilePreview", "ThumbnailSize", 0), 80);
}

TEST_F(FilePreviewViewTest, OpenedThumbnailGoesToTheMainWindowAsOpenImage)
{
    const QString folder = folderOfImages(3);
    view->resize(700, 500);
    view->show();
    view->ShowFolder(folder);

    QTest::mouseDClick(view->GetThumbnails()[2], Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_EQ(mainWindow.received, QStringList{"OpenImage"});
    EXPECT_EQ(mainWindow.messages[0].wParam.toText(), folder + "/02.jpg");
    // The path travels as text in wParam; lParam stays 0 for this message.
    EXPECT_EQ(mainWindow.messages[0].lParam.toInteger(), 0);
}

TEST_F(FilePreviewViewTest, DeletedImageLeavesTheGrid)
{
    const QString folder = folderOfImages(5);
    view->resize(700, 500);
    view->show();
    view->ShowFolder(folder);
    // Fetched before the deletion and not used after it, since the view drops this tile and its
    // place in the list goes to 02.jpg.
    CThumbnailAndDescriptionWnd *doomed = view->GetThumbnails()[1];
    {
        ScriptedPromptsGuard prompts;
        // The question has to mention the file and is answered with Yes here, so DeleteFile can
        // finish without a user.
        prompts.expectMessage("01.jpg", platform::Prompts::Button::Yes);
        doomed->DeleteFile();
    }
    EXPECT_FALSE(QFile::exists(folder + "/01.jpg"));
    EXPECT_EQ(fileNames(*view), (QStringList{"00.jpg", "02.jpg", "03.jpg", "04.jpg"}));
    // The rest moved up into the free place.
    EXPECT_EQ(view->GetThumbnails()[1]->geometry(), QRect(160, 0, 160, 120));
    // The deletion is settled between tile and view; the main window hears nothing of it.
    EXPECT_TRUE(mainWindow.received.isEmpty());
}

TEST_F(FilePreviewViewTest, DroppedImageIsSavedUnderANewNameNeverOverAFile)
{
    const QDir dir(testenv::scratchDir());
    ASSERT_TRUE(writeImage(dir.filePath("Image0001.jpg")));
    // Occupies the second number with something that is no picture: a number counts as taken when
    // a file of that name exists, whatever the file holds.
    ASSERT_TRUE(writeBytes(dir.filePath("Image0002.jpg"), "an earlier drop"));
    const QByteArray first = readBytes(dir.filePath("Image0001.jpg"));
    view->resize(700, 500);
    view->show();
    view->ShowFolder(dir.path());
    ASSERT_EQ(view->GetThumbnails().size(), 2u);

    QImage dragged(90, 60, QImage::Format_RGB32);
    dragged.fill(QColor(200, 40, 40));
    // Drag and drop events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setImageData(dragged);
    // As the window system delivers a drag with Shift held: enter, then drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    EXPECT_EQ(readBytes(dir.filePath("Image0001.jpg")), first);
    EXPECT_EQ(readBytes(dir.filePath("Image0002.jpg")), "an earlier drop");
    const QString saved = dir.filePath("Image0003.jpg");
    ASSERT_TRUE(QFile::exists(saved));
    const cv::Mat read = opencvcodecs::imread(QFile::encodeName(saved).toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(read.cols, 90);
    ASSERT_EQ(read.rows, 60);
    const cv::Scalar mean = cv::mean(read);
    // OpenCV orders the channels blue, green, red, so index 2 is red. The margin of 4 allows for
    // JPEG compression, which does not keep colours exactly.
    EXPECT_NEAR(mean[2], 200, 4); // red
    EXPECT_NEAR(mean[1], 40, 4);
    // The new file joins the grid through the drop itself; the test does not call ShowFolder
    // again.
    EXPECT_EQ(fileNames(*view), (QStringList{"Image0001.jpg", "Image0002.jpg", "Image0003.jpg"}));
    // No half-written or reserved file is left beside it.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden).size(), 3);

    imaging::ThumbnailLoader::instance().waitForIdle();
    EXPECT_TRUE(view->GetThumbnails()[2]->HasPicture());
}

TEST_F(FilePreviewViewTest, DropsThatCannotBeSavedChangeNothing)
{
    QImage dragged(20, 20, QImage::Format_RGB32);
    dragged.fill(Qt::white);
    QMimeData image;
    image.setImageData(dragged);

    {
        // No folder yet.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("You need to select a folder first!");
        // Called directly instead of through a drop event, so the return value can be checked:
        // false means that nothing was saved.
        EXPECT_FALSE(view->OnDrop(&image));
    }

    const QString folder = folderOfImages(2);
    view->ShowFolder(folder);
    {
        // Files from a file browser are not copied.
        QMimeData files;
        // The URL names an image that exists in another folder, so the refusal cannot come from a
        // missing file.
        files.setUrls({QUrl::fromLocalFile(folderOfImages(1) + "/00.jpg")});
        // No message is scripted: this drop is turned down silently, unlike the one without a
        // folder.
        ScriptedPromptsGuard prompts;
        EXPECT_FALSE(view->OnDrop(&files));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);

    // The folder went away after it was shown.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("Failed to save '");
        EXPECT_FALSE(view->OnDrop(&image));
    }
    // A failed save does not read the folder again: both tiles stay although their files are gone,
    // and the folder is not created anew to hold the image.
    EXPECT_EQ(view->GetThumbnails().size(), 2u);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(FilePreviewViewTest, DropIsACopyWithShiftElseAMove)
{
    // Shift alone decides. Ctrl changes nothing, neither together with Shift nor by itself,
    // although many file managers use Ctrl for copying.
    EXPECT_EQ(CFilePreviewView::DropEffect(Qt::ShiftModifier), Qt::CopyAction);
    EXPECT_EQ(CFilePreviewView::DropEffect(Qt::ShiftModifier | Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(CFilePreviewView::DropEffect(Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(CFilePreviewView::DropEffect(Qt::ControlModifier), Qt::MoveAction);
}

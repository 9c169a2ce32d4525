/*
 * Tests the path from an image file on disk to a thumbnail on screen, and what a drop target takes
 * from dragged data. Pictures are drawn in memory, written to the scratch directory and read back,
 * first by the plain preview function, then through a loader with callbacks, then by a thumbnail
 * window that reports to its parent through registered messages. Loading is asynchronous: a test
 * that makes a request must wait for the loader to be idle before it looks at the result. The
 * window tests wait on the loader's shared instance, the loader tests on one of their own. Rename
 * and delete ask the user, so their prompts are scripted before the call.
 */
#include "libs/imaging/OleImageDropTarget.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/imaging/PreviewPicture.h"
#include "libs/imaging/ThumbnailLoader.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"

#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// A picture with structure at every scale: a colour gradient with a grid of dark lines.
cv::Mat testPicture(int width, int height)
{
    // cv::Mat takes rows before columns, so the height comes first here, while the function and
    // QSize put the width first.
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        auto *row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x) {
            // Lines are 8 pixels thick and repeat every 128: x / 8 is a multiple of 16 for x =
            // 0..7, 128..135 and so on. A 50 x 40 picture therefore has just the dark strips at
            // its left and top.
            const bool line = (x / 8) % 16 == 0 || (y / 8) % 16 == 0;
            // x stays below width, so 255 * x / width ends at 254 at most and fits a uchar; at
            // width 2592 the last column gives 255 * 2591 / 2592 = 254.
            row[x] = line ? cv::Vec3b(20, 20, 20)
                          : cv::Vec3b(uchar(255 * x / width), uchar(255 * y / height), uchar(128));
        }
    }
    return picture;
}

QString writePicture(const QString &path, const cv::Mat &picture)
{
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. A
    // failed write is reported, but the path is still returned and the test goes on.
    EXPECT_TRUE(opencvcodecs::imwrite(QFile::encodeName(path).toStdString(), picture));
    return path;
}

// The mean absolute difference of two pictures of one size, per channel value.
double meanDifference(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    // The fourth element of the Scalar is left out: the pictures have three channels, so it is 0
    // and would only lower the mean.
    return (mean[0] + mean[1] + mean[2]) / 3;
}

cv::Mat toMat(const QImage &image)
{
    // BGR888 has the byte order of an OpenCV colour picture, so no channels need swapping
    // afterwards.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    // QImage pads its rows to a multiple of 4 bytes, so the stride must be passed: 133 pixels are
    // 399 bytes but take 400. The clone is needed because the Mat only wraps the memory of bgr,
    // which goes when the function returns.
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar *>(bgr.constBits()),
                   std::size_t(bgr.bytesPerLine()))
        .clone();
}

// The parent of thumbnails: a window that records the registered messages it gets.
class ThumbnailParent : public QWidget, public platform::MessageTarget
{
public:
    QStringList received;
    QList<platform::Message> messages;

    // The name and the message are appended together, so the same index in both lists means the
    // same message.
    qint64 handleMessage(const platform::Message &message) override
    {
        received << platform::MessageHub::instance().messageName(message.id);
        messages << message;
        return 0;
    }
};

} // namespace

TEST(PreviewPicture, LargeJpegIsReducedToFitTheBoxLikeAWholeDecodeWould)
{
    const cv::Mat original = testPicture(2592, 1944);
    const QString path = writePicture(testenv::scratchDir() + "/large.jpg", original);

    imaging::PreviewPicture preview;
    QString why;
    ASSERT_TRUE(imaging::loadPreviewPicture(path, QSize(154, 100), preview, &why)) << qPrintable(why);
    // 2592 x 1944 in 154 x 100: the height limits, 100 / 1944 of the width is 133.3.
    EXPECT_EQ(preview.picture.size(), QSize(133, 100));
    // The picture was reduced, so it holds less detail than the file and cannot stand for larger
    // boxes.
    EXPECT_FALSE(preview.whole);
    EXPECT_EQ(preview.box, QSize(154, 100));

    // Against OpenCV's own whole decode, shrunk the same way.
    const cv::Mat whole = opencvcodecs::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
    cv::Mat expected;
    cv::resize(whole, expected, cv::Size(133, 100), 0, 0, cv::INTER_AREA);
    // A mean difference below 4 of 255 levels is accepted rather than equality, as two ways of
    // decoding and shrinking need not round alike. A shifted grid or swapped channels would raise
    // the mean.
    EXPECT_LT(meanDifference(toMat(preview.picture), expected), 4.0);
}

TEST(PreviewPicture, SmallImageIsKeptWholeAndCoversEveryBox)
{
    cv::Mat original = testPicture(50, 40);
    const QString path = writePicture(testenv::scratchDir() + "/small.png", original);

    imaging::PreviewPicture preview;
    ASSERT_TRUE(imaging::loadPreviewPicture(path, QSize(200, 150), preview));
    EXPECT_TRUE(preview.whole);
    ASSERT_EQ(preview.picture.size(), QSize(50, 40));
    // PNG is lossless and the picture is not enlarged to the box, so the pixels must match
    // exactly.
    EXPECT_EQ(meanDifference(toMat(preview.picture), original), 0.0);
    EXPECT_TRUE(preview.covers(QSize(1000, 1000)));
}

TEST(PreviewPicture, CoversOnlyBoxesNoLargerThanItsOwn)
{
    imaging::PreviewPicture preview;
    EXPECT_FALSE(preview.covers(QSize(10, 10))); // no picture
    // The picture is 75 high in a box 80 high, as one that keeps its proportions would be.
    // Covering is judged by the box: compared with the picture's own size, a request for 100 x 80
    // would wrongly be refused.
    preview.picture = QImage(100, 75, QImage::Format_RGB32);
    preview.box = QSize(100, 80);
    EXPECT_TRUE(preview.covers(QSize(100, 80)));
    EXPECT_TRUE(preview.covers(QSize(60, 40)));
    EXPECT_FALSE(preview.covers(QSize(120, 80)));
    // One pixel more in one direction is enough to need a new load.
    EXPECT_FALSE(preview.covers(QSize(100, 81)));
}

TEST(PreviewPicture, UnreadableFilesGiveAReason)
{
    const QDir dir(testenv::scratchDir());
    const cv::Mat original = testPicture(400, 300);
    std::vector<uchar> jpeg;
    opencvcodecs::imencode(".jpg", original, jpeg);
    QFile truncated(dir.filePath("truncated.jpg"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Half of the data keeps the JPEG header intact, so the failure has to be noticed while the
    // pixels are decoded.
    truncated.write(reinterpret_cast<const char *>(jpeg.data()), qint64(jpeg.size() / 2));
    truncated.close();
    QFile text(dir.filePath("notes.tif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();
    // Opening for writing creates the file, and the temporary closes it at once, which leaves it
    // with no bytes.
    QFile(dir.filePath("empty.jpg")).open(QIODevice::WriteOnly);

    for (const char *name : {"truncated.jpg", "notes.tif", "empty.jpg", "missing.jpg"}) {
        imaging::PreviewPicture preview;
        QString why;
        EXPECT_FALSE(imaging::loadPreviewPicture(dir.filePath(name), QSize(160, 120), preview, &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
        EXPECT_TRUE(preview.picture.isNull()) << name;
    }
}

TEST(ThumbnailLoader, AnswersOnceUnlessCancelled)
{
    const QDir dir(testenv::scratchDir());
    for (int i = 0; i < 6; ++i)
        writePicture(dir.filePath(QStringLiteral("%1.jpg").arg(i)), testPicture(320 + i, 240));

    imaging::ThumbnailLoader loader(2);
    // Only the addresses of these two serve, as keys that tell the groups apart; their values are
    // not used.
    int groupA = 0, groupB = 0;
    QMap<QString, QSize> answered;
    QStringList cancelledAnswered;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i));
        // The path is captured by value because the loop's variable is gone when the answer comes.
        // The map is captured by reference and must live until the loader is idle.
        loader.request(path, QSize(80, 60), &groupA, [&answered, path](const imaging::PreviewPicture &p, const QString &) {
            answered[path] = p.picture.size();
        });
    }
    imaging::ThumbnailLoader::Ticket dropped = 0;
    for (int i = 3; i < 6; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(i));
        const auto ticket = loader.request(path, QSize(80, 60), &groupB,
                                           [&cancelledAnswered, path](const imaging::PreviewPicture &, const QString &) {
                                               cancelledAnswered << path;
                                           });
        if (i == 3)
            dropped = ticket;
    }
    // Group B is cancelled straight after its requests, when some may still be waiting and others
    // already started; in either case its callbacks must stay silent.
    loader.cancelGroup(&groupB);
    loader.cancel(dropped); // already dropped with its group: nothing more happens
    loader.waitForIdle();

    EXPECT_EQ(answered.size(), 3);
    // 320..322 x 240 in 80 x 60: the width fills the box.
    for (const QSize &size : answered) {
        // 320 x 240 scales by 1/4 to exactly 80 x 60, but 322 x 240 gives a height of 59.6, so 59
        // and 60 both pass.
        EXPECT_EQ(size.width(), 80);
        EXPECT_GE(size.height(), 59);
        EXPECT_LE(size.height(), 60);
    }
    EXPECT_TRUE(cancelledAnswered.isEmpty()) << qPrintable(cancelledAnswered.join(", "));
    EXPECT_EQ(loader.pendingCount(), 0);
}

TEST(ThumbnailLoader, CachedPictureIsReadAgainWhenTheFileChanges)
{
    const QString path = testenv::scratchDir() + "/changing.png";
    // OpenCV's order is blue, green, red: (0, 0, 255) is the red that QColor writes as (255, 0,
    // 0).
    cv::Mat red(60, 80, CV_8UC3, cv::Scalar(0, 0, 255));
    writePicture(path, red);

    imaging::ThumbnailLoader loader(1);
    QImage first, second, third;
    loader.request(path, QSize(80, 60), nullptr, [&](const imaging::PreviewPicture &p, const QString &) { first = p.picture; });
    loader.waitForIdle();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(10, 10), QColor(255, 0, 0));

    // Same size, new contents and a later time: the cache must not answer with the old picture.
    cv::Mat blue(60, 80, CV_8UC3, cv::Scalar(255, 0, 0));
    writePicture(path, blue);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set 10 seconds ahead because both writes may fall within one tick of the file
    // system's clock. The file must be open for this, and ReadWrite opens it without truncating
    // it.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    file.close();
    loader.request(path, QSize(80, 60), nullptr, [&](const imaging::PreviewPicture &p, const QString &) { second = p.picture; });
    loader.waitForIdle();
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.pixelColor(10, 10), QColor(0, 0, 255));

    // A file removed since is not answered from the cache.
    QFile::remove(path);
    QString error;
    loader.request(path, QSize(80, 60), nullptr, [&](const imaging::PreviewPicture &p, const QString &why) {
        third = p.picture;
        // The picture starts out null, so a null result alone would not show that the callback
        // ran; the reason it stores does.
        error = why;
    });
    loader.waitForIdle();
    EXPECT_TRUE(third.isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ThumbnailWindow, DoubleClickSendsOpenImageToItsParent)
{
    const QString path = writePicture(testenv::scratchDir() + "/specimen.jpg", testPicture(640, 480));
    ThumbnailParent parent;
    parent.resize(400, 300);
    auto *thumbnail = CThumbnailAndDescriptionWnd::Create(path, &parent);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(CThumbnailAndDescriptionWnd::Create(QString(), &parent), nullptr);
    // The size is set before loading starts, since the picture is loaded to fit the window.
    thumbnail->setGeometry(0, 0, 160, 120);
    parent.show();

    thumbnail->StartLoading();
    // The answer must not arrive within StartLoading itself; the window counts as loading until
    // the wait below has delivered it.
    EXPECT_TRUE(thumbnail->IsLoading());
    imaging::ThumbnailLoader::instance().waitForIdle();
    EXPECT_FALSE(thumbnail->IsLoading());
    ASSERT_TRUE(thumbnail->HasPicture());
    const QRect box = thumbnail->PictureRect();
    EXPECT_LE(thumbnail->GetPicture().width(), box.width());
    EXPECT_LE(thumbnail->GetPicture().height(), box.height());
    // Together with the two limits above, this says the picture lies within the box and touches it
    // in at least one direction, as it does when scaled in proportion.
    EXPECT_TRUE(thumbnail->GetPicture().width() == box.width() || thumbnail->GetPicture().height() == box.height());

    QTest::mouseDClick(thumbnail, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // ASSERT, because the next line reads the first message and needs it to exist.
    ASSERT_EQ(parent.received, QStringList{"OpenImage"});
    EXPECT_EQ(parent.messages[0].wParam.toText(), path);
}

TEST(ThumbnailWindow, GrowingWindowLoadsALargerPicture)
{
    const QString path = writePicture(testenv::scratchDir() + "/grow.jpg", testPicture(1600, 1200));
    ThumbnailParent parent;
    auto *thumbnail = CThumbnailAndDescriptionWnd::Create(path, &parent);
    thumbnail->setGeometry(0, 0, 80, 60);
    parent.show();
    thumbnail->StartLoading();
    imaging::ThumbnailLoader::instance().waitForIdle();
    ASSERT_TRUE(thumbnail->HasPicture());
    const int small = thumbnail->GetPicture().height();

    thumbnail->setGeometry(0, 0, 400, 300);
    // No second StartLoading is called: the resize alone must see that the loaded picture is too
    // small and ask for a larger one.
    EXPECT_TRUE(thumbnail->IsLoading());
    imaging::ThumbnailLoader::instance().waitForIdle();
    EXPECT_GT(thumbnail->GetPicture().height(), small);
    EXPECT_EQ(thumbnail->GetPicture().height(), thumbnail->PictureRect().height());
}

TEST(ThumbnailWindow, DamagedFileIsShownAsNotReadable)
{
    const QString path = testenv::scratchDir() + "/broken.jpg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first three bytes are those a JPEG begins with, so the file looks like one by its start
    // and fails only on what follows.
    file.write("\xFF\xD8\xFF garbage");
    file.close();
    ThumbnailParent parent;
    auto *thumbnail = CThumbnailAndDescriptionWnd::Create(path, &parent);
    thumbnail->setGeometry(0, 0, 160, 120);
    thumbnail->StartLoading();
    imaging::ThumbnailLoader::instance().waitForIdle();
    EXPECT_FALSE(thumbnail->HasPicture());
    EXPECT_FALSE(thumbnail->GetLoadError().isEmpty());
}

TEST(ThumbnailWindow, DeleteAsksThenRemovesTheFileAndTellsTheParent)
{
    const QString path = writePicture(testenv::scratchDir() + "/doomed.jpg", testPicture(64, 48));
    ThumbnailParent parent;
    auto *thumbnail = CThumbnailAndDescriptionWnd::Create(path, &parent);

    {
        // Each answer has a guard in a scope of its own, which keeps the script for No apart from
        // the one for Yes.
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("doomed.jpg", platform::Prompts::Button::No)
            .withButtons(platform::Prompts::Buttons::YesNo)
            .withIcon(platform::Prompts::Icon::Question);
        thumbnail->DeleteFile();
    }
    EXPECT_TRUE(QFile::exists(path));
    // After No, the parent must hear nothing, or it would drop a thumbnail whose file still
    // exists.
    EXPECT_TRUE(parent.received.isEmpty());

    {
        ScriptedPromptsGuard prompts;
        prompts.expectMessage("doomed.jpg", platform::Prompts::Button::Yes);
        thumbnail->DeleteFile();
    }
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(parent.received, QStringList{"ImageDeleted"});
    // This message carries the window's handle in lParam, where OpenImage carries the path in
    // wParam.
    EXPECT_EQ(parent.messages[0].lParam.toWindow(), thumbnail->handle());
}

TEST(ThumbnailWindow, RenameKeepsTheFolderAndNeverReplacesAFile)
{
    const QDir dir(testenv::scratchDir());
    const QString path = writePicture(dir.filePath("a.jpg"), testPicture(64, 48));
    writePicture(dir.filePath("b.jpg"), testPicture(32, 32));
    // The two pictures differ in size, 64 x 48 and 32 x 32, so a changed file size would give away
    // that b.jpg was overwritten.
    const qint64 otherSize = QFileInfo(dir.filePath("b.jpg")).size();
    ThumbnailParent parent;
    auto *thumbnail = CThumbnailAndDescriptionWnd::Create(path, &parent);
    // Builds the handler that types a name into the dialog. The name is copied into the inner
    // lambda, which runs after this one has returned; the cast relies on the rename dialog being a
    // QInputDialog.
    const auto answer = [](const QString &name) {
        return [name](QDialog &dialog) { static_cast<QInputDialog &>(dialog).setTextValue(name); };
    };

    // The first name is valid but taken, so the renaming itself fails. The others are refused as
    // names: one leads out of the folder, one is the parent folder, one is empty.
    const struct
    {
        QString name;
        QString message;
    } refused[] = {
        {QStringLiteral("b.jpg"), QStringLiteral("Failed to rename 'a.jpg'.")},
        {QStringLiteral("../a.jpg"), QStringLiteral("Invalid name.")},
        {QStringLiteral(".."), QStringLiteral("Invalid name.")},
        {QString(), QStringLiteral("Invalid name.")},
    };
    for (const auto &c : refused) {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog("RenameImageDlg", QDialog::Accepted, answer(c.name));
        prompts.expectMessage(c.message).withIcon(platform::Prompts::Icon::Error);
        thumbnail->RenameFile();
        EXPECT_EQ(thumbnail->GetFilePath(), path) << qPrintable(c.name);
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(dir.filePath("b.jpg")).size(), otherSize);
    }

    {
        ScriptedPromptsGuard prompts;
        // A cancelled dialog must end quietly, so no message is scripted here.
        prompts.expectDialog("RenameImageDlg", QDialog::Rejected);
        thumbnail->RenameFile();
        EXPECT_EQ(thumbnail->GetFilePath(), path);
    }
    {
        ScriptedPromptsGuard prompts;
        prompts.expectDialog("RenameImageDlg", QDialog::Accepted, answer("Weld 3.jpg"));
        thumbnail->RenameFile();
    }
    EXPECT_EQ(thumbnail->GetFilePath(), dir.filePath("Weld 3.jpg"));
    EXPECT_TRUE(QFile::exists(dir.filePath("Weld 3.jpg")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ImageDropTarget, TakesTheDraggedImageOrTheFileNames)
{
    COleImageDropTarget target;
    EXPECT_FALSE(target.Examine(nullptr));

    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // A single odd pixel in the last column and row shows up a flipped picture, and its unequal
    // colour values show up swapped channels.
    image.setPixelColor(29, 19, QColor(250, 5, 6));
    QMimeData withImage;
    withImage.setImageData(image);
    ASSERT_TRUE(target.Examine(&withImage));
    ASSERT_NE(target.GetImage(), nullptr);
    EXPECT_EQ(target.GetImage()->GetWidth(), 30);
    EXPECT_EQ(target.GetImage()->GetHeight(), 20);
    // Pixels are blue, green, red, top row first.
    const cv::Vec3b corner = target.GetImage()->mat().at<cv::Vec3b>(19, 29);
    EXPECT_EQ(corner, cv::Vec3b(6, 5, 250));
    EXPECT_EQ(target.GetImage()->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(30, 200, 10));
    target.ForgetImage();
    EXPECT_EQ(target.GetImage(), nullptr);

    QMimeData withFiles;
    // The web address between the two local files must be left out, with the order of the others
    // kept.
    withFiles.setUrls({QUrl::fromLocalFile("/data/a.jpg"), QUrl("https://example.org/b.jpg"),
                       QUrl::fromLocalFile("/data/c.tif")});
    ASSERT_TRUE(target.Examine(&withFiles));
    EXPECT_EQ(target.GetImage(), nullptr);
    EXPECT_EQ(target.GetFileNames(), (QStringList{"/data/a.jpg", "/data/c.tif"}));
    target.ResetFileNameListInfo();
    EXPECT_TRUE(target.GetFileNames().isEmpty());

    QMimeData text;
    text.setText("hello");
    // Plain text offers neither an image nor files, so the target must decline it.
    EXPECT_FALSE(target.Examine(&text));
}

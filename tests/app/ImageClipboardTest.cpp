// Copy and paste of the view's image through the system clipboard (offscreen platform), the data a
// drag out of the view carries, and drops onto the view as the window system delivers them.
#include "ImageCommandsFixture.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/BurnInDlg.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/OleImageDataSource.h"
#include "libs/util/RetCode.h"
#include "view/VideoMeasureViewOleImageDataSource.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>

using imagecommands::sampleImage;
using imagecommands::samePixels;

namespace {

// Runs copy, paste, drag and drop against the image view of a real main frame and judges each
// result by exact pixel comparison. Copy is command 40123 and paste 40129, both sent through the
// frame; drops are sent straight to the view as Qt events. The base fixture first puts a 240 by
// 160 sample into the view, and tests bring in images of other sizes so that a command that did
// nothing cannot pass. Dialogs and messages have to be announced to the prompts guard before the
// command that raises them.
class ImageClipboardTest : public imagecommands::ImageCommandsTest
{
protected:
    void SetUp() override
    {
        ImageCommandsTest::SetUp();
        // The clipboard belongs to the whole process and outlives a test, so a picture left by an
        // earlier one would enable paste before anything was copied here.
        QApplication::clipboard()->clear();
    }

    // The clipboard's picture as an image.
    static CImageInfo clipboardPicture()
    {
        CImageInfo image;
        imageformats::ImageFromPicture(QApplication::clipboard()->image(), image);
        return image;
    }

    // Delivers a drop of the data at the middle of the view, as the window system does.
    bool drop(QMimeData *data)
    {
        const QPoint at(view->width() / 2, view->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        // Qt sends a drop only to a widget that accepted the drag, but sendEvent bypasses that
        // rule, so it is kept here. False therefore means refused on entry or refused on the drop.
        // The events don't take ownership of the data, which is why callers can pass objects on
        // their own stack.
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    }

    QString writeImage(const QString &name, const CImageInfo &image)
    {
        const QString path = QDir(testenv::scratchDir()).filePath(name);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(image.SaveImage(path, 100, 1));
        return path;
    }
};

} // namespace

TEST_F(ImageClipboardTest, CopyAndPasteMakeARoundTripThroughTheSystemClipboard)
{
    const CImageInfo original = working();
    EXPECT_TRUE(state(40123).enabled);
    EXPECT_FALSE(state(40129).enabled) << "nothing to paste yet";
    ASSERT_TRUE(run(40123));

    // Other programs see an ordinary picture of the same pixels.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    EXPECT_TRUE(samePixels(clipboardPicture(), original));
    // Windows of this program find the image itself, under its token, never an address.
    const QByteArray reference = data->data(imageformats::DibReference());
    EXPECT_TRUE(reference.startsWith("lumaxis-object:")) << reference.constData();
    const CImageInfo *own = COleImageDataSource::ReferencedImage(data, imageformats::DibReference());
    ASSERT_TRUE(own);
    // Equal pixels could also come from a converted duplicate; the ID ties the reference to the
    // image that was copied.
    EXPECT_EQ(own->GetImageID(), original.GetImageID());

    // Another image in the view, then paste brings the copied pixels back.
    EXPECT_TRUE(state(40129).enabled);
    CImageInfo other;
    // At 50 by 30 this differs in size from the copied image, so the comparison after the paste
    // holds only if the view's image was really replaced.
    ASSERT_TRUE(other.InitImage(50, 30, RGB(1, 2, 3)));
    view->SetImage(&other, 1, 1);
    ASSERT_TRUE(run(40129));
    EXPECT_TRUE(samePixels(working(), original));
    EXPECT_EQ(view->GetBitplaneBuffer()->GetWidth(), original.GetWidth()) << "the planes fit the pasted image";
}

TEST_F(ImageClipboardTest, ShownOverlaysAreBurntIntoTheCopyNotIntoTheViewsImage)
{
    const CImageInfo original = working();
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    // Marks a block of 20 by 10 pixels, x from 10 to 29 and y from 10 to 19, in the plane with
    // mask 0x1. Selecting that plane below is what makes the copy raise the burn-in dialog.
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x)
            planes->SetBitplaneValue(x, y, 0x1, true);
    planes->SetSelectedtBitplanes(0x1);
    prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Accepted);
    ASSERT_TRUE(run(40123));
    CImageInfo expected = original;
    // The merge writes into a copy, so the view's own image stays usable as the reference for the
    // unchanged case.
    planes->MergeImageWithOverlay(expected);
    EXPECT_TRUE(samePixels(clipboardPicture(), expected));
    // Guards the check above: if the merge altered nothing, a copy without the overlay would match
    // too.
    EXPECT_FALSE(samePixels(expected, original));
    EXPECT_TRUE(samePixels(working(), original)) << "copying leaves the image in the view as it was";

    // Cancel burns nothing, and the copy goes on.
    QApplication::clipboard()->clear();
    prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Rejected);
    ASSERT_TRUE(run(40123));
    EXPECT_TRUE(samePixels(clipboardPicture(), original));
}

TEST_F(ImageClipboardTest, PastingFilesLoadsTheReadableOnesAndReportsAFileThatFailsToLoad)
{
    const QString folder = testenv::scratchDir();
    const QString text = QDir(folder).filePath(QStringLiteral("notes.txt"));
    const QString broken = QDir(folder).filePath(QStringLiteral("broken.png"));
    // Both files get the same bytes and differ only in name, yet a message is expected for just
    // one of them.
    for (const QString &path : {text, broken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    CImageInfo specimen = sampleImage(90, 70);
    const QString good = writeImage(QStringLiteral("good.png"), specimen);

    // The clipboard takes ownership in setMimeData, so this object is made with new and not
    // deleted here.
    auto *data = new QMimeData;
    // The good file stands before the broken one, so the test also shows that a later failure
    // doesn't undo an image already loaded.
    data->setUrls({QUrl::fromLocalFile(text), QUrl::fromLocalFile(good), QUrl::fromLocalFile(broken)});
    QApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(state(40129).enabled);
    // The text file is skipped silently; the broken image says so; the good one stays.
    prompts.expectMessage(10892);
    ASSERT_TRUE(run(40129));
    EXPECT_TRUE(samePixels(working(), specimen));
}

TEST_F(ImageClipboardTest, APictureThatCannotBeReadChangesNothing)
{
    const CImageInfo before = working();
    auto *data = new QMimeData;
    // This is the format name under which Qt keeps image data, so hasImage() reports a picture
    // although the bytes can't be turned into one. Paste is thus attempted and fails in the
    // conversion.
    data->setData(QStringLiteral("application/x-qt-image"), QByteArray("garbage"));
    QApplication::clipboard()->setMimeData(data);
    prompts.expectMessage(10892);
    ASSERT_TRUE(run(40129));
    EXPECT_TRUE(samePixels(working(), before));
}

TEST_F(ImageClipboardTest, TheDragDataNamesTheShownAndTheWorkingImageWithTheMeasurements)
{
    // Taken before the local pointer named working hides the fixture's method of that name further
    // down.
    const CImageInfo original = working();
    ASSERT_TRUE(run(40699)); // grayscale presentation: the image for processing is the grey copy
    CVideoMeasureViewOleImageDataSource source(*view);
    std::unique_ptr<COleImageDataSource> data = source.CreateMimeData();
    ASSERT_TRUE(data);
    const CImageInfo *shown = COleImageDataSource::ReferencedImage(data.get(), imageformats::DibReferenceWithMeasures());
    const CImageInfo *working = COleImageDataSource::ReferencedImage(data.get(), imageformats::OriginalDibReference());
    ASSERT_TRUE(shown && working);
    CImageInfo grey = original;
    grey.BlackAndWhiteFilter(grey, 1, 1, 1);
    EXPECT_TRUE(samePixels(*shown, grey));
    EXPECT_TRUE(samePixels(*working, original));
    // The main window is named by its handle.
    const QList<QByteArray> lines = data->data(imageformats::OriginalDibReference()).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QByteArray::number(frame->GetFrameHandle().value()));

    // A token of another running program, or of data that is gone, names nothing.
    QMimeData foreign;
    foreign.setData(imageformats::DibReference(), "lumaxis-object:0123abcd:7\n1");
    EXPECT_FALSE(COleImageDataSource::ReferencedImage(&foreign, imageformats::DibReference()));
    QMimeData stale;
    // The bytes are copied while the source is alive. After the reset the token is still well
    // formed, but the object it named is gone, so the lookup has to give null.
    stale.setData(imageformats::DibReference(), data->data(imageformats::DibReference()));
    data.reset();
    EXPECT_FALSE(COleImageDataSource::ReferencedImage(&stale, imageformats::DibReference()));
}

TEST_F(ImageClipboardTest, DraggingFromTheLiveImageFreezesItForTheData)
{
    app.machines->Add(std::make_unique<CSimulatedMicroscope>());
    bool changed = false;
    app.machines->SetActiveMachine(0, changed);
    auto *camera = static_cast<CSimulatedCamera *>(app.machines->GetMachine(0)->GetVideoInputUnit());
    // With answers held, the live command returns before the camera has replied; ReleaseAnswer
    // lets the reply through, and only then is the camera expected to be live.
    camera->HoldAnswers(true);
    ASSERT_TRUE(run(40399));
    ASSERT_TRUE(camera->ReleaseAnswer());
    ASSERT_TRUE(camera->IsLive());
    CVideoMeasureViewOleImageDataSource source(*view);
    std::unique_ptr<COleImageDataSource> data = source.CreateMimeData();
    // Creating the data is itself what stops the live image; no freeze command is sent.
    EXPECT_FALSE(camera->IsLive());
    ASSERT_TRUE(data);
    const CImageInfo *shown = COleImageDataSource::ReferencedImage(data.get(), imageformats::DibReference());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetWidth(), camera->GetFrameSize().width());
}

TEST_F(ImageClipboardTest, ADroppedImageOfTheProgramComesWithItsCalibration)
{
    CImageInfo calibrated = sampleImage(120, 90);
    calibrated.SetPixelSize(0.25);
    calibrated.SetUnit(QStringLiteral("um"));
    COleImageDataSource dragged;
    const CTransferImage *kept = dragged.Keep(calibrated);
    dragged.SetReference(imageformats::DibReference(), kept, frame->GetFrameHandle());
    // The data now offers a plain picture as well as the reference. The checks on pixel size and
    // image ID below expect the referenced image to be the one taken.
    dragged.setImageData(imageformats::PictureFromImage(calibrated));
    document.SetTool(24); // object analysis ends with the drop
    ASSERT_TRUE(drop(&dragged));
    EXPECT_TRUE(samePixels(working(), calibrated));
    EXPECT_DOUBLE_EQ(view->GetImage()->GetPixelSize(), 0.25);
    EXPECT_EQ(view->GetImage()->GetImageID(), calibrated.GetImageID());
    EXPECT_EQ(document.GetTool(), 0);

    // A picture from another program brings its pixels.
    const CImageInfo outside = sampleImage(64, 48);
    QMimeData picture;
    picture.setImageData(imageformats::PictureFromImage(outside));
    ASSERT_TRUE(drop(&picture));
    EXPECT_TRUE(samePixels(working(), outside));
}

TEST_F(ImageClipboardTest, DroppedFilesOpenTheFirstImageAndAFailedLoadChangesNothing)
{
    const CImageInfo specimen = sampleImage(80, 60);
    const QString good = writeImage(QStringLiteral("specimen.tif"), specimen);
    const QString broken = QDir(testenv::scratchDir()).filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a jpeg");
    }
    const CImageInfo before = working();
    QMimeData bad;
    bad.setUrls({QUrl::fromLocalFile(broken)});
    // The result is ignored on purpose: whether such a drop counts as accepted is left open, and
    // only the view's image matters.
    drop(&bad);
    EXPECT_TRUE(samePixels(working(), before));

    QMimeData files;
    // The image comes second, behind a text file that doesn't exist, so taking simply the first
    // entry would fail.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/nonexistent/readme.txt")), QUrl::fromLocalFile(good)});
    ASSERT_TRUE(drop(&files));
    EXPECT_TRUE(samePixels(working(), specimen));
}

TEST_F(ImageClipboardTest, TheViewsOwnImageDroppedOntoItselfDoesNothing)
{
    const CImageInfo before = working();
    QMimeData picture;
    // A 30 by 20 picture that would normally be accepted, so the refusal can come only from the
    // self-drag flag, and a wrongly accepted drop would show in the size.
    picture.setImageData(imageformats::PictureFromImage(sampleImage(30, 20)));
    view->SetSelfDrag(true);
    EXPECT_FALSE(drop(&picture));
    view->SetSelfDrag(false);
    EXPECT_TRUE(samePixels(working(), before));
}

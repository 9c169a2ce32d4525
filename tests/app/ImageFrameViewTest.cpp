// The image frame and its view on the operator's roads: opening an image after work on another, held
// zoom keys through the main window, saving with burn-in, the frame's image services, and the main
// window drawn offscreen with an image, a bitplane and a measurement.
#include "ImageCommandsFixture.h"
#include "ScaleBarInk.h"
#include "SimulatedProgramFixture.h"
#include "resources/CommandIds.h"

#include "acquisition/InputDeviceSequencer.h"
#include "app/frame/DockingPanes.h"
#include "app/frame/LumaxisStatusBar.h"
#include "app/start/Lumaxis.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/BurnInDlg.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/devices/SimulatedMicroscope.h"
#include "libs/imaging/Annotation.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/measures/MeasurementROI.h"
#include "libs/measures/ObjectMeasures.h"
#include "libs/util/RetCode.h"
#include "measure/ObjectInfoDlg.h"
#include "measure/ThresholdDlg.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "platform/RegisteredMessages.h"
#include "platform/Trackable.h"
#include "platform/widgets/CommandRegistry.h"
#include "services/Accessors.h"
#include "view/DisplayComposer.h"
#include "view/ImagesBuffer.h"

#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTest>

namespace {

using namespace imagecommands;

// A filled square of 16 x 16 image pixels at (150, 20) in pure magenta.
class SquareAnnotation : public CAnnotation
{
public:
    std::unique_ptr<CAnnotation> clone() const override { return std::make_unique<SquareAnnotation>(*this); }
    void Draw(QPainter &painter, int scrollX, int scrollY, double zoom) const override
    {
        painter.fillRect(QRectF((150 - scrollX) * zoom, (20 - scrollY) * zoom, 16 * zoom, 16 * zoom),
                         QColor(255, 0, 255));
    }
};

// An image the frame can fill through a message: an image that is also trackable.
class TrackedImage : public CImageInfo, public platform::Trackable
{
};

QString writeImage(const QString &name, const CImageInfo &image)
{
    const QString path = QDir(testenv::scratchDir()).filePath(name);
    EXPECT_TRUE(image.SaveImage(path, 100, 1)) << qPrintable(path);
    return path;
}

// With LUMAXIS_KEEP_PICTURES naming a folder, a picture the test made is kept there to be looked at.
void keepPicture(const CImageInfo &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("LUMAXIS_KEEP_PICTURES");
    if (!folder.isEmpty())
        image.SaveImage(QDir(folder).filePath(name), 100, 1);
}

void keepPicture(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("LUMAXIS_KEEP_PICTURES");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name));
}

// Pixels of plane `mask` that are set.
int setPixels(const CBitplaneBuffer &planes, int mask)
{
    const std::uint16_t *words = planes.GetBitplanes();
    int count = 0;
    for (int i = 0; i < planes.GetWidth() * planes.GetHeight(); ++i)
        count += (words[i] & mask) ? 1 : 0;
    return count;
}

class ImageFrameViewTest : public ImageCommandsTest
{
protected:
    void sendMouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(point), QPointF(view->mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // A distance measured with the mouse from one client point to another (zoom 1, no scroll).
    void measureDistance(QPoint from, QPoint to)
    {
        ASSERT_TRUE(run(40388));
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Saves through the save command, the burn-in dialog's boxes set as given; the saved image.
    CImageInfo saveWithBurnIn(const QString &name, bool annotations, bool measurements)
    {
        const QString path = QDir(testenv::scratchDir()).filePath(name);
        prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Accepted, [&](QDialog &dialog) {
            static_cast<CBurnInDlg &>(dialog).SetChoices(annotations, measurements, false);
        });
        prompts.expectSaveFile(path);
        EXPECT_TRUE(run(40385));
        CImageInfo saved;
        EXPECT_TRUE(saved.LoadImage(path)) << qPrintable(path);
        return saved;
    }
};

} // namespace

// The pen chosen from the Bitplanes menu without a plane chosen on the Edit bitplanes toolbar paints
// in the one plane shown, or in the plane the operator is asked for; with none given it does not start
// and the status bar says why.
TEST_F(ImageFrameViewTest, APaintToolFromTheBitplanesMenuPaintsInAPlane)
{
    const struct
    {
        const char *road;
        QList<int> shown; // planes shown on the View bitplanes toolbar, 1-based
        int answer;       // the plane picked in the dialog; 0 cancels it; -1 for no dialog
        int painted;      // 1-based; 0 for none
        const char *status;
    } cases[] = {
        {"one plane shown", {3}, -1, 3, "Painting in bitplane  3(3), the one bitplane shown."},
        {"none shown, the operator picks 5", {}, 5, 5, nullptr},
        {"two shown, the operator picks 9", {2, 7}, 9, 9, nullptr},
        {"none shown, the operator cancels", {}, 0, 0, "No bitplane to paint in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        destroyFrame();
        ASSERT_NO_FATAL_FAILURE(makeFrame());
        view->resize(600, 400);
        const CImageInfo image = sampleImage();
        view->SetImage(&image, 1, 1);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
        document.CancelTool(); // the fixture's document outlives the frame: the last case's pen ends
        for (int plane : c.shown)
            ASSERT_TRUE(run(ID_VIEW_BITPLANE_FIRST + plane - 1));
        if (c.answer >= 0) {
            prompts.expectDialog(QStringLiteral("CSelectSingleBitplaneDlg"), QDialog::Rejected, [&](QDialog &dialog) {
                if (c.answer > 0)
                    dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane%1").arg(c.answer))->click();
            });
        }
        ASSERT_TRUE(run(40723)); // Bitplanes > Edit bitplane tools > Pen
        EXPECT_TRUE(prompts.allConsumed());
        EXPECT_EQ(document.GetTool(), c.painted ? 55 : 0);
        if (c.status) {
            EXPECT_TRUE(frame->GetStatusBar()->GetMessageText().startsWith(QString::fromUtf8(c.status)))
                << qPrintable(frame->GetStatusBar()->GetMessageText());
        }

        // A stroke across the image.
        sendMouse(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, {100, 30}, Qt::LeftButton, Qt::NoButton);
        const CBitplaneBuffer &planes = *view->GetBitplaneBuffer();
        for (int plane = 1; plane <= 16; ++plane) {
            if (plane == c.painted)
                EXPECT_GE(setPixels(planes, 1 << (plane - 1)), 80) << "the stroke in plane " << plane;
            else
                EXPECT_EQ(setPixels(planes, 1 << (plane - 1)), 0) << "plane " << plane;
        }
    }
}

// A smaller image opened through the frame after a region, a presentation filter and a zoom on a
// larger one: the zoom fits, the region is the whole new image, the filter is off, and a threshold
// over the whole band sets every pixel of it.
TEST_F(ImageFrameViewTest, OpeningASmallerImageAfterARegionOnALargerOneStartsAfresh)
{
    const CImageInfo large = sampleImage(800, 600);
    view->SetImage(&large, 1, 1);
    view->SetROIRect(QRect(500, 400, 200, 150));
    view->SetPresentationFilter(DisplayComposer::PresentationGrayscale);
    view->SetZoom(3.0);
    document.IncrementLabelCounter(CMeasureDoc::LabelDistance);
    ASSERT_EQ(document.GetLabelCounter(CMeasureDoc::LabelDistance), 2u);
    const QString path = writeImage(QStringLiteral("smaller.png"), sampleImage(200, 160));

    prompts.expectOpenFile(path);
    ASSERT_TRUE(run(40386));
    ASSERT_EQ(view->GetImage()->GetWidth(), 200);
    // The client is 600 x 400: 600 / 200 = 3.0, 400 / 160 = 2.5.
    EXPECT_DOUBLE_EQ(view->GetZoom(), 2.5);
    EXPECT_EQ(view->GetROI()->GetROIType(), 0);
    EXPECT_EQ(view->GetROIRect(), QRect(0, 0, 200, 160));
    EXPECT_EQ(view->GetBitplaneBuffer()->GetROI(), QRect(0, 0, 200, 160));
    EXPECT_EQ(view->GetPresentationFilter(), DisplayComposer::PresentationNone);
    EXPECT_EQ(document.GetLabelCounter(CMeasureDoc::LabelDistance), 1u) << "the next distance is D1 again";
    // The comparison window measures in the new image's calibration.
    ASSERT_NE(frame->GetComparisonWindow()->GetCurrentCalibrationInfo(), nullptr);
    ASSERT_FALSE(view->GetImage()->GetImageID().isEmpty());
    EXPECT_EQ(frame->GetComparisonWindow()->GetCurrentCalibrationInfo()->GetImageID(), view->GetImage()->GetImageID());

    IntensityThresholdParams all;
    all.enabled[0] = 1;
    all.high[0] = 255;
    view->ThresholdIntensity(all);
    EXPECT_EQ(setPixels(*view->GetBitplaneBuffer(), 0x1), 200 * 160);
}

// TIFFs of other programs opened through the frame: 12-bit samples stored bottom row first or turned,
// and signed samples, show as the picture OpenCV shows for them (the PNG beside each file, see
// tests/data/imaging/foreign-tiff/make-fixtures.py); a 12-bit file not stored top row first loaded
// sixteen times too dark, signed samples wrapped to bright. Floating-point samples are refused and
// the image stays.
TEST_F(ImageFrameViewTest, ForeignTiffsOpenAsTheirOrientationAndSampleFormatSay)
{
    const QDir folder(testenv::fixture(QStringLiteral("imaging/foreign-tiff")));
    for (const char *name : {"grey12-orientation4", "grey12-orientation6", "grey12-tiles-orientation7",
                             "rgb12-planes-orientation5", "signed16", "signed8-orientation4"}) {
        SCOPED_TRACE(name);
        prompts.expectOpenFile(folder.filePath(QLatin1String(name) + QStringLiteral(".tif")));
        ASSERT_TRUE(run(40386));
        const cv::Mat expected =
            opencvcodecs::imread(folder.filePath(QLatin1String(name) + QStringLiteral(".png")).toStdString());
        ASSERT_FALSE(expected.empty());
        const CImageInfo &shown = *view->GetImage();
        ASSERT_EQ(shown.GetWidth(), expected.cols);
        ASSERT_EQ(shown.GetHeight(), expected.rows);
        EXPECT_EQ(cv::norm(shown.mat(), expected, cv::NORM_INF), 0.0);
    }

    const QString before = view->GetImage()->GetImageID();
    prompts.expectOpenFile(folder.filePath(QStringLiteral("float32.tif")));
    prompts.expectMessage(10892);
    ASSERT_TRUE(run(40386));
    EXPECT_EQ(view->GetImage()->GetImageID(), before);
}

// F4 and F3 held down through the main window's keys zoom once each; the zoom pane shows the new
// zoom at once.
TEST_F(ImageFrameViewTest, HeldZoomKeysZoomOnceAndThePaneFollowsAtOnce)
{
    frame->show();
    QApplication::setActiveWindow(frame.get());
    view->setFocus();
    view->SetZoom(1.0);
    QLabel *pane = frame->GetStatusBar()->GetIndicator(40296);
    pane->setText(QStringLiteral("stale"));

    const auto hold = [this](Qt::Key key) {
        QTest::simulateEvent(view, true, key, Qt::NoModifier, QString(), false);
        for (int i = 0; i < 8; ++i)
            QTest::simulateEvent(view, true, key, Qt::NoModifier, QString(), true);
        QTest::simulateEvent(view, false, key, Qt::NoModifier, QString(), false);
    };
    hold(Qt::Key_F4);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 1.2);
    EXPECT_EQ(pane->text(), QStringLiteral("120%"));
    hold(Qt::Key_F3);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 1.0);
    EXPECT_EQ(pane->text(), QStringLiteral("100%"));
}

// Saving with burn-in writes the distance into the saved pixels as it is drawn; without it the
// file holds the image; the image in the view never changes. Annotations follow their own box.
TEST_F(ImageFrameViewTest, BurnInOfADistanceAndAnAnnotationChangesTheSavedPixels)
{
    const CImageInfo original = working();
    measureDistance(QPoint(20, 100), QPoint(120, 100));
    ASSERT_EQ(int(document.GetMeasureList().size()), 1);
    view->GetImage()->AddAnnotation(std::make_unique<SquareAnnotation>());

    const CImageInfo plain = saveWithBurnIn(QStringLiteral("plain.png"), false, false);
    EXPECT_TRUE(samePixels(plain, original));

    const CImageInfo measured = saveWithBurnIn(QStringLiteral("measured.png"), false, true);
    // Along the line the pixels changed; far from it (left of the line, where no label goes) they
    // did not.
    int changedOnLine = 0;
    for (int x = 30; x <= 110; ++x)
        changedOnLine += measured.mat().at<cv::Vec3b>(100, x) != original.mat().at<cv::Vec3b>(100, x) ? 1 : 0;
    EXPECT_GT(changedOnLine, 70);
    EXPECT_EQ(measured.mat().at<cv::Vec3b>(150, 5), original.mat().at<cv::Vec3b>(150, 5));
    EXPECT_EQ(measured.mat().at<cv::Vec3b>(5, 5), original.mat().at<cv::Vec3b>(5, 5));
    keepPicture(measured, QStringLiteral("burnt-distance.png"));

    const CImageInfo annotated = saveWithBurnIn(QStringLiteral("annotated.png"), true, false);
    EXPECT_EQ(annotated.mat().at<cv::Vec3b>(28, 158), cv::Vec3b(255, 0, 255));
    EXPECT_NE(measured.mat().at<cv::Vec3b>(28, 158), cv::Vec3b(255, 0, 255)) << "no annotation asked before";
    EXPECT_EQ(annotated.mat().at<cv::Vec3b>(100, 70), original.mat().at<cv::Vec3b>(100, 70)) << "no measurement asked";

    EXPECT_TRUE(samePixels(working(), original)) << "saving leaves the image in the view as it was";
    EXPECT_EQ(int(document.GetMeasureList().size()), 1);
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 1);
}

// "Adds scale bar to the image" with automatic placement at each of the nine anchors, saved with the
// annotations burnt in: on an uncalibrated image 300 pixels wide the bar is 50 pixels (a fifth of the
// width, 60, down to the next 1, 2 or 5 times a power of ten), and its label "50 pixels" in 24-pixel
// letters, about twice as wide as the bar, is whole in the saved file at every anchor: as wide as in
// the middle of the image and centred over the bar.
TEST_F(ImageFrameViewTest, AScaleBarPlacedAtAnyAnchorIsSavedWithItsWholeLabel)
{
    platform::ProfileStore &profile = platform::ProfileStore::instance();
    profile.writeInt(QStringLiteral("Ruler"), QStringLiteral("AutoPlacement"), 1);
    profile.writeInt(QStringLiteral("Ruler"), QStringLiteral("FontSize"), 24);
    const cv::Vec3b ground(90, 90, 90);
    int middleWidth = 0;
    for (int anchor : {4, 0, 1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(testing::Message() << "anchor " << anchor);
        profile.writeInt(QStringLiteral("Ruler"), QStringLiteral("Anchor"), anchor);
        CImageInfo plain;
        ASSERT_TRUE(plain.SetPixels(cv::Mat(200, 300, CV_8UC3, cv::Scalar(ground))));
        view->SetImage(&plain, 1, 1);
        ASSERT_TRUE(run(ID_ADD_SCALE_BAR));
        ASSERT_EQ(view->CountScaleBars(), 1);

        const CImageInfo saved = saveWithBurnIn(QStringLiteral("scalebar%1.png").arg(anchor), true, false);
        const scalebarink::Ink ink = scalebarink::find(saved.mat(), ground);
        EXPECT_EQ(ink.bar.width(), 50);
        ASSERT_FALSE(ink.label.isEmpty());
        EXPECT_GT(ink.label.width(), 80) << "the label is much wider than the bar";
        if (anchor == 4)
            middleWidth = ink.label.width();
        EXPECT_NEAR(ink.label.width(), middleWidth, 1) << "the whole label";
        // Centres compared as twice the centre (left + right), within two pixels.
        EXPECT_NEAR(ink.label.left() + ink.label.right(), ink.bar.left() + ink.bar.right(), 4)
            << "centred over the bar";
        keepPicture(saved, QStringLiteral("scalebar%1.png").arg(anchor));
    }
}

// The title of the main window carries the image's caption.
TEST_F(ImageFrameViewTest, TheWindowTitleShowsTheImagesCaption)
{
    CImageInfo titled = sampleImage();
    titled.SetTitle(QStringLiteral("Weld 12  "));
    view->SetImage(&titled, 1, 1);
    app.OnIdle(0);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Weld 12 - Lumaxis - No database opened!"));
}

// "GetImageFromUUID" finds the view's image, then an image buffer; an unknown identity finds
// nothing.
TEST_F(ImageFrameViewTest, ImagesAreFoundByIdentityInTheViewAndTheBuffers)
{
    // The buffers are the program's; they are emptied again at the end.
    struct EmptiedAtEnd {
        ~EmptiedAtEnd() { CImagesBuffer::GetInstance()->ClearAll(); }
    } buffers;
    CImageInfo stored = sampleImage(64, 48);
    stored.CreateUniqueImageID();
    view->SetImage(&stored, 1, 1);
    ASSERT_EQ(view->StoreImageInBuffer(3), 1);
    const QString storedId = view->GetImage()->GetImageID();
    CImageInfo other = sampleImage(90, 60);
    other.CreateUniqueImageID();
    view->SetImage(&other, 1, 1);

    auto &hub = platform::MessageHub::instance();
    const platform::MessageId message =
        hub.registerMessage(QString::fromLatin1(platform::messages::imageFrame::GetImageFromUUID));
    TrackedImage found;
    EXPECT_EQ(hub.send(frame->GetFrameHandle(), message, &found, storedId), 1);
    EXPECT_EQ(found.GetWidth(), 64);
    EXPECT_TRUE(samePixels(found, stored));
    EXPECT_EQ(hub.send(frame->GetFrameHandle(), message, &found, view->GetImage()->GetImageID()), 1);
    EXPECT_EQ(found.GetWidth(), 90);
    EXPECT_EQ(hub.send(frame->GetFrameHandle(), message, &found, QStringLiteral("{no-such-image}")), 0);
}

// Command 40434, the auto-white pipette, through the router: the tool state becomes 50; given
// again it ends.
TEST_F(ImageFrameViewTest, TheAutoWhitePipetteIsACommandOfTheFrame)
{
    ASSERT_TRUE(frame->GetCommandRegistry().action(40434));
    ASSERT_TRUE(run(40434));
    EXPECT_EQ(document.GetTool(), 50);
    EXPECT_TRUE(state(40434).checked);
    ASSERT_TRUE(run(40434));
    EXPECT_EQ(document.GetTool(), 0);
}

// An object analysis: a click on an object shows its values in the object-information window and
// the status there leaves it out of the totals; a click beside the objects, and the end of the
// analysis, hide the window.
TEST_F(ImageFrameViewTest, TheObjectInformationWindowShowsTheClickedObject)
{
    CImageInfo scene;
    ASSERT_TRUE(scene.InitImage(200, 100, RGB(0, 0, 0)));
    cv::rectangle(scene.mat(), cv::Rect(10, 10, 20, 10), cv::Scalar(255, 255, 255), cv::FILLED);
    cv::rectangle(scene.mat(), cv::Rect(100, 50, 10, 10), cv::Scalar(255, 255, 255), cv::FILLED);
    view->SetImage(&scene, 1, 1);
    view->SetZoom(1.0);
    view->SetScrollPosition(0, 0, 1);

    CObjectInfoDlg *info = frame->GetObjectInfoDialog();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isVisible());
    prompts.expectDialog(QStringLiteral("CThresholdDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto &threshold = static_cast<CThresholdDlg &>(dialog);
        threshold.OnHScroll(CThresholdDlg::ThumbPosition, 128, CThresholdDlg::IdLowerBar);
    });
    ASSERT_TRUE(run(40356));
    ASSERT_EQ(document.GetTool(), CMeasureDoc::ToolObjectAnalysis);
    const auto click = [this](QPoint point) {
        sendMouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    };

    // The 10 x 10 block is the second object found (rows are scanned from the top).
    click(QPoint(105, 55));
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->GetFieldText(CObjectInfoDlg::FieldObjectNumber), QStringLiteral("1"));
    EXPECT_EQ(info->GetFieldText(CObjectInfoDlg::FieldPixels), QStringLiteral("100 pixels"));
    EXPECT_EQ(info->GetFieldText(CObjectInfoDlg::FieldBoundingRectangle), QStringLiteral("(100,50),(110,60)"));
    EXPECT_EQ(info->GetStatus(), 0);
    auto *analysis = dynamic_cast<CLabelMeasure *>(info->GetMeasurement());
    ASSERT_NE(analysis, nullptr);
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueObjectCount), 2.0);

    info->findChild<QRadioButton *>(QStringLiteral("10265"))->click();
    EXPECT_TRUE(info->GetCurrentObject()->excluded);
    EXPECT_DOUBLE_EQ(analysis->GetValue(ValueObjectCount), 1.0) << "left out of the totals";

    click(QPoint(180, 10));
    EXPECT_FALSE(info->isVisible()) << "no object there";
    click(QPoint(15, 15));
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->GetFieldText(CObjectInfoDlg::FieldPixels), QStringLiteral("200 pixels"));
    document.EndCurrentMeasure();
    EXPECT_FALSE(info->isVisible());
}

namespace {

// The program with its simulated microscope, and its image view.
class ProgramViewTest : public SimulatedProgramTest
{
protected:
    void SetUp() override
    {
        SimulatedProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        view = GetActiveImageView();
        ASSERT_NE(view, nullptr);
    }

    CLumaxisView *view = nullptr;
};

} // namespace

// The start-up hands the device list the view's overlay: what the list draws over a live frame is
// the view's grid.
TEST_F(ProgramViewTest, TheDeviceListDrawsTheViewsOverlayOverLiveFrames)
{
    CMachineList *list = app.GetMachineList();
    ASSERT_TRUE(list->HasLiveOverlay());
    EXPECT_EQ(list->GetVideoDisplay(), view);
    ASSERT_TRUE(view->onCommand(ID_GRID_10X10));

    // What the list draws is what the view's own overlay draws, and that is not nothing.
    QImage byList(320, 240, QImage::Format_RGB32);
    byList.fill(Qt::black);
    QImage byView = byList;
    {
        QPainter painter(&byList);
        list->DrawLiveOverlay(painter, 0, 0, 1.0, 320, 240);
    }
    {
        QPainter painter(&byView);
        view->DrawLiveOverlay(painter, 0, 0, 1.0, 320, 240);
    }
    EXPECT_EQ(byList, byView);
    int drawn = 0;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y)
            drawn += byList.pixel(x, y) != qRgb(0, 0, 0) ? 1 : 0;
    EXPECT_GT(drawn, 100) << "grid lines drawn";
    keepPicture(byList, QStringLiteral("live-overlay.png"));
}

// "RestartCurrentMachine" from the device library selects the current device again.
TEST_F(ProgramViewTest, RestartCurrentMachineSelectsTheDeviceAgain)
{
    app.GetMachineList()->Deselect();
    ASSERT_EQ(GetCurrentInputDevice(), nullptr);
    auto &hub = platform::MessageHub::instance();
    hub.send(view->handle(),
             hub.registerMessage(QString::fromLatin1(platform::messages::imageView::RestartCurrentMachine)),
             qint64(0), qint64(0));
    EXPECT_EQ(GetCurrentInputDevice(), microscope);
}

// The main window drawn offscreen with an image, a shown bitplane and a distance: each can be seen
// in the picture at its place.
TEST_F(ProgramViewTest, MainWindowScreenshotShowsImagePlaneAndMeasurement)
{
    // The panes closed, so the view has the room the test screen offers.
    frame->GetPanes().Close(panes::CaseSearch);
    frame->GetPanes().Close(panes::ImageExplorer);
    frame->show();
    QApplication::processEvents();
    ASSERT_GE(view->width(), 400);
    ASSERT_GE(view->height(), 320);
    // A frozen grey image of the view's size, so the picture is at zoom 1.
    if (view->IsLive())
        view->Freeze(1, 0);
    CImageInfo grey;
    ASSERT_TRUE(grey.InitImage(view->width(), view->height(), RGB(128, 128, 128)));
    view->SetImage(&grey, 1, 1);
    view->SetZoom(1.0);
    view->SetScrollPosition(0, 0, 1);
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 120; ++x)
            view->GetBitplaneBuffer()->SetBitplaneValue(x, y, 0x1, true);
    view->SetSelectedBitplanes(0x1);

    ASSERT_TRUE(frame->GetCommandRouter().route(40388));
    const auto mouse = [this](QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(point), QPointF(view->mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    mouse(QEvent::MouseButtonPress, QPoint(60, 200), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(260, 200), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(260, 200), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(int(app.GetDocument()->GetMeasureList().size()), 1);

    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    keepPicture(shot, QStringLiteral("main-window.png"));
    const QPoint origin = view->mapTo(frame, QPoint(0, 0));
    ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(QRect(origin, QSize(320, 320))))
        << shot.width() << "x" << shot.height() << " view at " << origin.x() << "," << origin.y() << " size "
        << view->width() << "x" << view->height();
    const COLORREF plane = CBitplaneBuffer::GetBitplanesColor(0x1);
    EXPECT_EQ(shot.pixel(origin + QPoint(80, 60)), qRgb(GetRValue(plane), GetGValue(plane), GetBValue(plane)));
    EXPECT_EQ(shot.pixel(origin + QPoint(300, 300)), qRgb(128, 128, 128));
    int onLine = 0;
    for (int x = 80; x < 240; ++x)
        onLine += shot.pixel(origin + QPoint(x, 200)) != qRgb(128, 128, 128) ? 1 : 0;
    EXPECT_GT(onLine, 150) << "the distance is drawn";
}

// Closing the program while live freezes the view with the last frame and stops the video before the
// devices are asked to close.
TEST_F(ProgramViewTest, ClosingFreezesLiveVideoBeforeTheDevicesClose)
{
    ASSERT_TRUE(camera->ReleaseAnswer()); // the first live frame
    ASSERT_TRUE(camera->IsLive());
    frame->DoClose();
    EXPECT_FALSE(camera->IsLive());
    EXPECT_EQ(view->GetImage()->GetWidth(), camera->GetFrameSize().width()) << "the last frame stays in the view";
    EXPECT_EQ(frame->GetInputDeviceState(), CMainFrame::DeviceStateClosing);
}

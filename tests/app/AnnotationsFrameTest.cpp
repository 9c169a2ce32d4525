// Annotations on the operator's road: the annotation tools through the frame's router and mouse
// events on the view, selecting, moving and deleting with the mouse and the commands, burning in
// through the commands and on saving, in both rendering modes.
#include "ImageCommandsFixture.h"

#include "libs/annotations/AnnoLine.h"
#include "libs/annotations/AnnoRuler.h"
#include "libs/annotations/AnnoText.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/BurnInDlg.h"
#include "view/DisplayComposer.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

using namespace imagecommands;

// The line tool's default colour: black, as stored pixels (BGR) and as shown.
const cv::Vec3b kLine(0, 0, 0);
const QRgb kShownLine = qRgb(0, 0, 0);

class AnnotationsFrameTest : public ImageCommandsTest
{
protected:
    void SetUp() override
    {
        ImageCommandsTest::SetUp();
        // One image pixel per client pixel, unscrolled: client points are image points.
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
    }
    void sendMouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(point), QPointF(view->mapToGlobal(point)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drag(QPoint from, QPoint to)
    {
        sendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // A line drawn with the line tool from the toolbar's command.
    CAnnoLine *drawLine(QPoint from, QPoint to)
    {
        EXPECT_TRUE(run(40585));
        EXPECT_EQ(document.GetTool(), 38);
        drag(from, to);
        const auto &list = view->GetImage()->GetAnnotations();
        return list.empty() ? nullptr : dynamic_cast<CAnnoLine *>(list.back().get());
    }
    cv::Vec3b imagePixel(int x, int y) const { return view->GetImage()->mat().at<cv::Vec3b>(y, x); }
    QRgb shown(int x, int y) { return view->grab().toImage().pixel(x, y); }
};

} // namespace

// The line tool makes a line with a drag; the view shows it over the image, and burning it in puts
// the same pixels into the image, in the Direct2D and in the GDI rendering mode.
TEST_F(AnnotationsFrameTest, ALineDrawnWithTheToolIsShownAndBurntIntoThePixelsInBothModes)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        view->SetRenderingMode(mode);
        const CImageInfo image = sampleImage();
        view->SetImage(&image, 1, 1);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
        ASSERT_NE(imagePixel(100, 120), kLine);

        CAnnoLine *line = drawLine(QPoint(30, 120), QPoint(200, 120));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetStart(), QPointF(30, 120));
        EXPECT_EQ(line->GetEnd(), QPointF(200, 120));
        EXPECT_EQ(document.GetTool(), 0) << "the tool ends with the release";
        EXPECT_EQ(view->GetSelectedAnnotation(), line);
        EXPECT_EQ(shown(100, 120), kShownLine);
        EXPECT_NE(shown(100, 130), kShownLine);

        ASSERT_TRUE(state(40871).enabled);
        ASSERT_TRUE(run(40871));
        EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 0);
        EXPECT_EQ(view->GetSelectedAnnotation(), nullptr);
        for (int x : {40, 100, 190})
            EXPECT_EQ(imagePixel(x, 120), kLine) << x;
        EXPECT_EQ(imagePixel(100, 130), image.mat().at<cv::Vec3b>(130, 100)) << "nothing beside the line";
        EXPECT_EQ(imagePixel(20, 120), image.mat().at<cv::Vec3b>(120, 20)) << "nothing before its start";
        EXPECT_EQ(shown(100, 120), kShownLine) << "the view shows the burnt pixels";
        EXPECT_FALSE(state(40871).enabled);
    }
}

// Burning annotations into an image shown through a presentation filter writes the filtered pixels
// and switches the filter off.
TEST_F(AnnotationsFrameTest, BurningInUnderAPresentationFilterWritesTheFilteredPixels)
{
    view->SetRenderingMode(0);
    view->SetPresentationFilter(DisplayComposer::PresentationGrayscale);
    drawLine(QPoint(20, 10), QPoint(60, 10));
    ASSERT_TRUE(run(40871));
    EXPECT_EQ(view->GetPresentationFilter(), DisplayComposer::PresentationNone);
    const cv::Vec3b away = imagePixel(150, 140);
    EXPECT_EQ(away[0], away[1]);
    EXPECT_EQ(away[1], away[2]);
    EXPECT_EQ(imagePixel(40, 10), kLine);
}

// Saving with the annotations ticked writes them into the saved file; the image in the view keeps
// its pixels and its annotation. Without the tick the file holds the plain image.
TEST_F(AnnotationsFrameTest, SavingWithBurnInWritesTheLineIntoTheFileOnlyInBothModes)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        view->SetRenderingMode(mode);
        const CImageInfo image = sampleImage();
        view->SetImage(&image, 1, 1);
        view->SetZoom(1.0);
        view->SetScrollPosition(0, 0, 1);
        drawLine(QPoint(30, 100), QPoint(200, 100));

        for (bool ticked : {true, false}) {
            const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("annotated-%1-%2.png").arg(mode).arg(ticked));
            prompts.expectDialog(QStringLiteral("CBurnInDlg"), QDialog::Accepted, [ticked](QDialog &dialog) {
                static_cast<CBurnInDlg &>(dialog).SetChoices(ticked, false, false);
            });
            prompts.expectSaveFile(path);
            ASSERT_TRUE(run(40385));
            CImageInfo saved;
            ASSERT_TRUE(saved.LoadImage(path));
            EXPECT_EQ(saved.mat().at<cv::Vec3b>(100, 120) == kLine, ticked);
            EXPECT_EQ(saved.mat().at<cv::Vec3b>(140, 120), image.mat().at<cv::Vec3b>(140, 120));
        }
        EXPECT_TRUE(samePixels(working(), image)) << "the view's image is untouched";
        EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 1);
    }
}

// An annotation is selected by a press on it, moved by dragging its body, its end pulled by its
// handle, and removed by the delete command; "Delete all" asks first.
TEST_F(AnnotationsFrameTest, SelectMoveEditAndDeleteWithTheMouseAndTheCommands)
{
    CAnnoLine *line = drawLine(QPoint(20, 20), QPoint(80, 20));
    ASSERT_NE(line, nullptr);
    // A second one, then the first one selected again by a press on its body and moved.
    CAnnoLine *second = drawLine(QPoint(20, 60), QPoint(80, 60));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 2);
    drag(QPoint(50, 21), QPoint(55, 31));
    EXPECT_EQ(view->GetSelectedAnnotation(), line);
    EXPECT_EQ(line->GetStart(), QPointF(25, 30));
    EXPECT_EQ(line->GetEnd(), QPointF(85, 30));
    // Its end pulled by its handle.
    drag(QPoint(85, 30), QPoint(120, 50));
    EXPECT_EQ(line->GetStart(), QPointF(25, 30));
    EXPECT_EQ(line->GetEnd(), QPointF(120, 50));

    // Settings of the selected one, through the settings command.
    ASSERT_TRUE(state(40597).enabled);
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(6);
    });
    ASSERT_TRUE(run(40597));
    EXPECT_EQ(line->GetThickness(), 6);

    // Reordering: the selected first line goes to the top, then back to the bottom.
    const auto &list = view->GetImage()->GetAnnotations();
    ASSERT_TRUE(run(40595));
    EXPECT_EQ(list.back().get(), line);
    ASSERT_TRUE(run(40596));
    EXPECT_EQ(list.front().get(), line);
    ASSERT_TRUE(run(40596)) << "already at the bottom: nothing moves";
    EXPECT_EQ(list.front().get(), line);

    ASSERT_TRUE(run(40594));
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 1);
    EXPECT_EQ(list.front().get(), second);
    EXPECT_EQ(view->GetSelectedAnnotation(), nullptr);

    prompts.expectMessage(10886, platform::Prompts::Button::No);
    ASSERT_TRUE(run(40593));
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 1) << "No changes nothing";
    prompts.expectMessage(10886, platform::Prompts::Button::Yes);
    ASSERT_TRUE(run(40593));
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 0);
    EXPECT_FALSE(state(40593).enabled);
}

// The text tool places a text and asks for its words; the scale bar tool places a bar at the press;
// the arrow tool draws an arrow.
TEST_F(AnnotationsFrameTest, TheTextArrowAndScaleBarToolsMakeTheirKinds)
{
    ASSERT_TRUE(run(40589));
    EXPECT_EQ(document.GetTool(), 43);
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("Text"))->setPlainText(QStringLiteral("Bainite"));
    });
    drag(QPoint(40, 40), QPoint(40, 40));
    const auto &list = view->GetImage()->GetAnnotations();
    ASSERT_EQ(list.size(), 1u);
    const auto *text = dynamic_cast<const CAnnoText *>(list.back().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), QStringLiteral("Bainite"));
    EXPECT_EQ(text->GetAnchor(), QPointF(40, 40));

    ASSERT_TRUE(run(40586));
    EXPECT_EQ(document.GetTool(), 40);
    drag(QPoint(150, 20), QPoint(200, 60));
    ASSERT_EQ(list.size(), 2u);
    const auto *arrow = dynamic_cast<const CAnnoArrow *>(list.back().get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->GetEnd(), QPointF(200, 60));

    ASSERT_TRUE(run(40590));
    ASSERT_EQ(document.GetTool(), 44);
    drag(QPoint(20, 120), QPoint(30, 125));
    ASSERT_EQ(list.size(), 3u);
    const auto *bar = dynamic_cast<const CAnnoRuler *>(list.back().get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetAnchor(), QPoint(30, 125)) << "placed at the press, dragged with the mouse";
    EXPECT_EQ(view->CountScaleBars(), 1);
    EXPECT_EQ(document.GetTool(), 0);
}

// The burn-in commands of the menus and the context menu: bitplanes alone, measurements alone, and
// all three together, each enabled only when there is something of its kind.
TEST_F(AnnotationsFrameTest, TheBurnInCommandsWriteBitplanesMeasurementsAndEverythingTogether)
{
    const CImageInfo original = working();
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    EXPECT_FALSE(state(40963).enabled) << "no plane shown";
    EXPECT_FALSE(state(40352).enabled) << "no measurement";
    for (int y = 140; y < 150; ++y)
        for (int x = 10; x < 30; ++x)
            planes->SetBitplaneValue(x, y, 0x1, true);
    view->SetSelectedBitplanes(0x1);
    const cv::Vec3b planeColour = view->GetDisplayImage()->mat().at<cv::Vec3b>(145, 20);
    ASSERT_NE(planeColour, original.mat().at<cv::Vec3b>(145, 20)) << "the plane shows";

    // Measured with the distance tool from (20, 100) to (120, 100).
    ASSERT_TRUE(run(40388));
    drag(QPoint(20, 100), QPoint(120, 100));
    ASSERT_EQ(int(document.GetMeasureList().size()), 1);
    drawLine(QPoint(60, 20), QPoint(200, 20));
    ASSERT_EQ(view->GetImage()->GetAnnotationCount(), 1);
    ASSERT_TRUE(state(40963).enabled);
    ASSERT_TRUE(state(40352).enabled);
    ASSERT_TRUE(state(40861).enabled);

    ASSERT_TRUE(run(40861));
    EXPECT_EQ(imagePixel(20, 145), planeColour) << "the plane's colour";
    EXPECT_EQ(imagePixel(100, 20), kLine) << "the line";
    int changedOnDistance = 0;
    for (int x = 30; x <= 110; ++x)
        changedOnDistance += imagePixel(x, 100) != original.mat().at<cv::Vec3b>(100, x) ? 1 : 0;
    EXPECT_GT(changedOnDistance, 70) << "the distance";
    EXPECT_EQ(imagePixel(220, 60), original.mat().at<cv::Vec3b>(60, 220)) << "nothing elsewhere";
    EXPECT_EQ(view->GetImage()->GetAnnotationCount(), 0);
    EXPECT_TRUE(document.GetMeasureList().empty());
    EXPECT_FALSE(state(40861).enabled);
    EXPECT_FALSE(state(40352).enabled);

    // Measurements alone, then the shown plane alone onto a fresh image.
    const CImageInfo fresh = sampleImage();
    view->SetImage(&fresh, 1, 0);
    view->SetSelectedBitplanes(0);
    view->SetZoom(1.0);
    view->SetScrollPosition(0, 0, 1);
    ASSERT_TRUE(run(40388));
    drag(QPoint(20, 60), QPoint(120, 60));
    ASSERT_TRUE(run(40352));
    EXPECT_TRUE(document.GetMeasureList().empty());
    EXPECT_NE(imagePixel(70, 60), fresh.mat().at<cv::Vec3b>(60, 70));
    EXPECT_EQ(imagePixel(20, 145), fresh.mat().at<cv::Vec3b>(145, 20)) << "a hidden plane is not burnt in";
    view->SetSelectedBitplanes(0x1);
    ASSERT_TRUE(state(40963).enabled);
    ASSERT_TRUE(run(40963));
    EXPECT_EQ(imagePixel(20, 145), planeColour);
}

// The default settings commands edit the defaults new annotations start with.
TEST_F(AnnotationsFrameTest, DefaultSettingsCommandsSetWhatTheNextAnnotationStartsWith)
{
    prompts.expectDialog(QStringLiteral("CAnnoPropertiesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QSpinBox *>(QStringLiteral("Thickness"))->setValue(5);
    });
    ASSERT_TRUE(run(40222));
    CAnnoLine *line = drawLine(QPoint(30, 30), QPoint(90, 30));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetThickness(), 5);
    // Five pixels thick: rows 28 to 32 are the line's, 34 is not.
    EXPECT_EQ(shown(60, 28), kShownLine);
    EXPECT_EQ(shown(60, 31), kShownLine);
    EXPECT_NE(shown(60, 34), kShownLine);
}

// With two annotations under the pointer the later one in the list is selected, by a press and by
// the context menu, which then offers the annotation's own commands.
TEST_F(AnnotationsFrameTest, OfTwoAnnotationsUnderThePointerTheLaterOneIsSelected)
{
    CAnnoLine *across = drawLine(QPoint(20, 50), QPoint(120, 50));
    CAnnoLine *down = drawLine(QPoint(70, 10), QPoint(70, 100));
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    view->SelectAnnotation(nullptr);

    sendMouse(QEvent::MouseButtonPress, QPoint(70, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, QPoint(70, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(view->GetSelectedAnnotation(), down);

    // The first line raised to the top is the later one now; the context menu selects it.
    view->SelectAnnotation(across);
    ASSERT_TRUE(run(40595));
    view->SelectAnnotation(nullptr);
    const std::vector<ContextMenuEntry> menu = view->BuildContextMenu(QPoint(70, 50));
    EXPECT_EQ(view->GetSelectedAnnotation(), across);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front().commandId, 40597);
    // Away from both: no annotation entries.
    const std::vector<ContextMenuEntry> elsewhere = view->BuildContextMenu(QPoint(200, 140));
    EXPECT_TRUE(std::none_of(elsewhere.begin(), elsewhere.end(), [](const ContextMenuEntry &entry) {
        return entry.commandId == 40594;
    }));
}

// A new line stands out over the plane colours: over the red of bitplane 1, where a red line would
// vanish, it shows in a colour of its own.
TEST_F(AnnotationsFrameTest, ANewLineShowsOverARedBitplane)
{
    view->SetRenderingMode(0);
    CBitplaneBuffer *planes = view->GetBitplaneBuffer();
    ASSERT_NE(planes, nullptr);
    for (int y = 80; y < 160; ++y)
        for (int x = 20; x < 220; ++x)
            planes->SetBitplaneValue(x, y, 0x1, true);
    view->SetSelectedBitplanes(0x1);
    const QRgb plane = shown(100, 140);
    ASSERT_EQ(plane, qRgb(255, 0, 0)) << "bitplane 1 shows red";

    CAnnoLine *line = drawLine(QPoint(30, 120), QPoint(200, 120));
    ASSERT_NE(line, nullptr);
    const QRgb onPlane = shown(100, 120);
    const int difference = std::abs(qRed(onPlane) - qRed(plane)) + std::abs(qGreen(onPlane) - qGreen(plane))
                           + std::abs(qBlue(onPlane) - qBlue(plane));
    EXPECT_GE(difference, 200) << "the line is seen over the plane";
}

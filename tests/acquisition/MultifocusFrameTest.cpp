// The multifocus frame and its windows: files from the open dialog (the limit of 30, the order of
// stacking, a file added twice), browsing through the sources with the wheel, the strip's cells and
// scrolling, the options dialog and the camera image.

#include "acquisition/MultifocusXTPFrameWnd.h"

#include "../view/ViewTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "libs/devices/SimulatedCamera.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/RetCode.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Small images of one colour each, saved as PNG files.
QStringList writeFiles(const QTemporaryDir &dir, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        CImageInfo image;
        image.InitImage(32, 24, COLORREF((i * 7) % 256 | ((i * 13) % 256) << 8 | 200 << 16));
        const QString path = QDir(dir.path()).filePath(QStringLiteral("frame%1.png").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_TRUE(image.SaveImage(path, 90, 1).IsSuccess());
        paths << path;
    }
    return paths;
}

COLORREF colourOf(const CImageInfo &image)
{
    return image.GetWhiteBalanceValue(QPoint(5, 5));
}

void turnWheel(QWidget &widget, int delta)
{
    QWheelEvent event(QPointF(10, 10), QPointF(widget.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

TEST(MultifocusFrameTest, ThirtyFilesAreAddedAndTheThirtyFirstIsRefused)
{
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, 31);
    {
        ScriptedPromptsGuard prompts;
        CMultifocusXTPFrameWnd frame;
        prompts.expectOpenFiles(files.mid(0, 30));
        ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
        EXPECT_EQ(frame.GetBuilder().GetStackCount(), 30);
    }
    {
        ScriptedPromptsGuard prompts;
        CMultifocusXTPFrameWnd frame;
        prompts.expectOpenFiles(files);
        prompts.expectMessage(QStringLiteral("MAX_NR_OF_IMAGES")).withIcon(platform::Prompts::Icon::Error);
        ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
        EXPECT_EQ(frame.GetBuilder().GetStackCount(), 30);
        EXPECT_FALSE(frame.IsFileAdded(files.last()));
    }
}

TEST(MultifocusFrameTest, FilesAreStackedLastFirstAndAFileAddedAgainIsAskedFor)
{
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, 3);
    ScriptedPromptsGuard prompts;
    CMultifocusXTPFrameWnd frame;
    prompts.expectOpenFiles(files);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
    ASSERT_EQ(frame.GetBuilder().GetStackCount(), 3);
    CImageInfo first, last;
    first.LoadImageA(files[0]);
    last.LoadImageA(files[2]);
    EXPECT_EQ(colourOf(*frame.GetImage(0)), colourOf(last));
    EXPECT_EQ(colourOf(*frame.GetImage(2)), colourOf(first));
    EXPECT_EQ(frame.GetResultWnd()->GetLabel(), QStringLiteral("M"));
    EXPECT_EQ(frame.GetResultWnd()->GetImage(), frame.GetResultImage());

    prompts.expectOpenFiles({files[1]});
    prompts.expectMessage(11290, platform::Prompts::Button::No).withButtons(platform::Prompts::Buttons::YesNo);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
    EXPECT_EQ(frame.GetBuilder().GetStackCount(), 3);
    prompts.expectOpenFiles({files[1]});
    prompts.expectMessage(11290, platform::Prompts::Button::Yes);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
    EXPECT_EQ(frame.GetBuilder().GetStackCount(), 4);

    // Delete all asks nothing and leaves the result window empty.
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_DELETE_ALL_IMAGES));
    EXPECT_EQ(frame.GetBuilder().GetStackCount(), 0);
    EXPECT_TRUE(frame.GetAddedFiles().isEmpty());
    EXPECT_EQ(frame.GetResultWnd()->GetImage(), nullptr);
    EXPECT_FALSE(frame.GetAction(ID_MULTIFOCUS_DELETE_ALL_IMAGES)->isEnabled());
}

TEST(MultifocusFrameTest, BrowsingStepsThroughTheSourcesWithinTheStack)
{
    QTemporaryDir dir;
    const QStringList files = writeFiles(dir, 3);
    ScriptedPromptsGuard prompts;
    CMultifocusXTPFrameWnd frame;
    frame.resize(700, 400);
    prompts.expectOpenFiles(files);
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
    EXPECT_EQ(frame.GetResultWnd()->GetWheelOff(), 1);

    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_BROWSE_SOURCES));
    EXPECT_TRUE(frame.GetAction(ID_MULTIFOCUS_BROWSE_SOURCES)->isChecked());
    EXPECT_EQ(frame.GetResultWnd()->GetLabel(), QStringLiteral("1"));
    // The wheel over the result window reaches the frame while browsing.
    const int steps[] = {120, 120, 120, -120, -120, -120, -120};
    const char *labels[] = {"2", "3", "3", "2", "1", "1", "1"};
    for (int i = 0; i < 7; ++i) {
        turnWheel(*frame.GetResultWnd(), steps[i]);
        EXPECT_EQ(frame.GetResultWnd()->GetLabel(), QString::fromLatin1(labels[i])) << i;
    }
    EXPECT_EQ(frame.GetResultWnd()->GetImage(), frame.GetImage(0));
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_BROWSE_SOURCES));
    EXPECT_EQ(frame.GetResultWnd()->GetLabel(), QStringLiteral("M"));
    EXPECT_EQ(frame.GetResultWnd()->GetWheelOff(), 0);
}

// The strip with its drags recorded.
class TestStrip : public CMultifocusImageStripWnd
{
public:
    COLORREF dragged = 0xFFFFFFFF;

protected:
    void DragImageOut(const CImageInfo &image) override { dragged = colourOf(image); }
};

TEST(MultifocusFrameTest, TheStripScrolledByTwoDragsOutTheThirdImageFromItsFirstCell)
{
    CMontageBuilder builder;
    for (int i = 0; i < 6; ++i) {
        CImageInfo image;
        image.InitImage(40, 30, COLORREF(i * 40));
        ASSERT_TRUE(builder.StackImage(image, 0));
    }
    TestStrip strip;
    strip.SetBuilder(&builder);
    strip.resize(300, 120);
    strip.UpdateScrollRange();
    strip.SetScrollPosition(2);
    ASSERT_EQ(strip.GetScrollPosition(), 2);
    const QPoint inFirstCell = strip.CellRect(0).center();
    EXPECT_EQ(strip.HitTest(inFirstCell), 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inFirstCell), QPointF(strip.mapToGlobal(inFirstCell)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &press);
    EXPECT_EQ(strip.dragged, colourOf(*builder.GetImage(2)));

    // One step right and one left move by one image, within the range.
    strip.Scroll(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(strip.GetScrollPosition(), 3);
    strip.Scroll(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(strip.GetScrollPosition(), 2);
    strip.Scroll(QAbstractSlider::SliderMove, 99);
    EXPECT_EQ(strip.GetScrollPosition(), strip.GetScrollBar()->maximum());
}

TEST(MultifocusFrameTest, FitRectCentresTheImageInItsCell)
{
    CImageInfo wide;
    wide.InitImage(200, 100, 0);
    EXPECT_EQ(CMultifocusImageStripWnd::FitRect(QRect(10, 20, 133, 100), wide), QRect(10, 37, 133, 66));
    CImageInfo empty;
    EXPECT_TRUE(CMultifocusImageStripWnd::FitRect(QRect(0, 0, 100, 100), empty).isEmpty());
}

TEST(MultifocusFrameTest, TheOptionsGoToTheBuilderAndTheModeToTheProfile)
{
    ScriptedPromptsGuard prompts;
    {
        CMultifocusXTPFrameWnd frame;
        prompts.expectDialog(QStringLiteral("MultifocusOptions"), QDialog::Accepted, [](QDialog &dialog) {
            auto &options = static_cast<CMultifocusOptionsDlg &>(dialog);
            EXPECT_EQ(options.m_thresholdEdit->text(), QStringLiteral("15"));
            options.m_modeGroup->button(1)->setChecked(true);
            options.m_thresholdEdit->setText(QStringLiteral("300"));
            options.accept(); // refused: 1 to 255
            EXPECT_EQ(options.result(), 0);
            options.m_thresholdEdit->setText(QStringLiteral("12"));
        });
        prompts.expectMessage(QStringLiteral("between 1 and 255"));
        ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_SETTINGS));
        EXPECT_EQ(frame.GetBuilder().GetObjectSizeThreshold(), 12);
        EXPECT_EQ(frame.GetStackingMode(), 1);
        // The View menu's zoom items have no handler here.
        EXPECT_FALSE(frame.GetAction(ID_VIEW_ZOOM_IN)->isEnabled());
    }
    EXPECT_EQ(platform::ProfileStore::instance().readInt(QStringLiteral("Multifocus"), QStringLiteral("StackingMode"), 0), 1);
    CMultifocusXTPFrameWnd again;
    EXPECT_EQ(again.GetStackingMode(), 1);
}

TEST(MultifocusFrameTest, AddCurrentImageStacksTheLiveFrameAndGoesLiveAgain)
{
    CSimulatedCamera camera(QStringLiteral("Simulated microscope"), QSize(160, 120), 256);
    camera.HoldAnswers(true);
    TestView view;
    view.SetInputDevice(&camera);
    view.Freeze(0);
    camera.ReleaseAnswer();
    CMultifocusXTPFrameWnd frame;
    frame.SetViewProvider([&view]() -> ImageViewModel * { return &view; });
    ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_CURRENT_IMAGE));
    EXPECT_EQ(frame.GetBuilder().GetStackCount(), 1);
    EXPECT_EQ(view.IsLive(), 1);
    ASSERT_NE(frame.GetResultImage(), nullptr);
    EXPECT_EQ(frame.GetResultImage()->GetWidth(), 160);
}

} // namespace

// The multifocus frame and its windows: files from the open dialog (the limit of 30, the order of
// stacking, a file added twice, a focus series that did not move), browsing through the sources with
// the wheel, the strip's cells and scrolling, the options dialog and the camera image.

#include "acquisition/MultifocusXTPFrameWnd.h"

#include "../view/ViewTestSupport.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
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

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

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

// A focus series of a domed specimen that did not move, made from the sharp specimen as
// tests/data/imaging/multifocus/make-figures.py makes it: height 1 - r^2 / 200^2 (at least 0) at r
// pixels from the middle; frame k of 5 focused at height k / 4, each pixel blurred by 6 pixels of
// sigma per focus step it lies away from that, in half pixels up to 24.
std::vector<cv::Mat> domeSeries(const cv::Mat &truth)
{
    constexpr int frames = 5;
    constexpr double sigmaPerStep = 6.0;
    constexpr double radius = 200.0;
    constexpr int levels = 49;
    std::vector<cv::Mat> blurred(levels);
    for (int l = 0; l < levels; ++l) {
        blurred[l] = truth.clone();
        if (l > 0)
            cv::GaussianBlur(truth, blurred[l], cv::Size(), 0.5 * l, 0.5 * l, cv::BORDER_REFLECT);
    }
    std::vector<cv::Mat> series;
    for (int k = 0; k < frames; ++k) {
        const double focus = double(k) / (frames - 1);
        cv::Mat frame(truth.size(), truth.type());
        for (int y = 0; y < truth.rows; ++y)
            for (int x = 0; x < truth.cols; ++x) {
                const double dx = x - truth.cols / 2.0, dy = y - truth.rows / 2.0;
                const double height = std::clamp(1 - (dx * dx + dy * dy) / (radius * radius), 0.0, 1.0);
                const double level = std::nearbyint(std::abs(height - focus) * (frames - 1) * sigmaPerStep * 2);
                frame.at<cv::Vec3b>(y, x) = blurred[int(std::min(level, levels - 1.0))].at<cv::Vec3b>(y, x);
            }
        series.push_back(frame);
    }
    return series;
}

// Mean absolute difference in grey levels over all channels, 16 pixels in from the edges.
double meanError(const cv::Mat &a, const cv::Mat &b)
{
    const cv::Rect inner(16, 16, a.cols - 32, a.rows - 32);
    cv::Mat difference;
    cv::absdiff(a(inner), b(inner), difference);
    const cv::Scalar m = cv::mean(difference);
    return (m[0] + m[1] + m[2]) / 3;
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

// "Optimize for light microscopy" on a focus series of a domed specimen that did not move, added from
// files in the order taken and in the reverse order: the images are stacked exactly on top of each
// other, so no frame is moved, and the multifocus image comes as close to the sharp specimen as an
// independent stack of the same frames does. make-figures.py beside the specimen works that out
// (per pixel the frame of largest Laplacian energy over 15 x 15 pixels): 9.059 grey levels, the best
// single frame 11.595. A drift search had moved frames by one to several pixels: 15.8 and 10.5.
TEST(MultifocusFrameTest, LightMicroscopyStacksASeriesThatDidNotMoveWithoutMovingAFrame)
{
    constexpr double independentStack = 9.059;
    CImageInfo specimen;
    ASSERT_TRUE(specimen.LoadImageA(testenv::fixture(QStringLiteral("imaging/multifocus/sample.png"))));
    const cv::Mat truth = specimen.mat().clone();
    const std::vector<cv::Mat> series = domeSeries(truth);
    QTemporaryDir dir;
    QStringList files;
    for (std::size_t k = 0; k < series.size(); ++k) {
        CImageInfo frame;
        ASSERT_TRUE(frame.InitImage(truth.cols, truth.rows, 0));
        series[k].copyTo(frame.mat());
        files << QDir(dir.path()).filePath(QStringLiteral("focus%1.png").arg(k));
        ASSERT_TRUE(frame.SaveImage(files.last(), 100, 1).IsSuccess());
    }
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "as taken");
        ScriptedPromptsGuard prompts;
        CMultifocusXTPFrameWnd frame;
        prompts.expectDialog(QStringLiteral("MultifocusOptions"), QDialog::Accepted, [](QDialog &dialog) {
            static_cast<CMultifocusOptionsDlg &>(dialog).m_modeGroup->button(0)->setChecked(true);
        });
        ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_SETTINGS));
        ASSERT_EQ(frame.GetStackingMode(), 0);
        QStringList chosen = files;
        if (reversed)
            std::reverse(chosen.begin(), chosen.end());
        prompts.expectOpenFiles(chosen);
        ASSERT_TRUE(frame.ExecuteCommand(ID_MULTIFOCUS_ADD_IMAGE_FROM_FILE));
        ASSERT_TRUE(prompts.allConsumed());
        ASSERT_EQ(frame.GetBuilder().GetStackCount(), int(series.size()));
        // The files are stacked last first.
        for (int k = 0; k < frame.GetBuilder().GetStackCount(); ++k) {
            const int taken = reversed ? k : int(series.size()) - 1 - k;
            EXPECT_EQ(cv::norm(frame.GetImage(k)->mat(), series[taken], cv::NORM_INF), 0.0)
                << "frame " << taken << " was moved";
        }
        ASSERT_NE(frame.GetResultImage(), nullptr);
        EXPECT_LE(meanError(frame.GetResultImage()->mat(), truth), independentStack + 0.5);
    }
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

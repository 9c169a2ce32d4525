// The bitplane paint tools: the pixels each tool hands over, and the tools driven through the view
// by synthetic mouse events, with the partial display rebuild checked against a full one.
#include "view/PaintTools.h"

#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/util/widgets/ProgressDlg.h"
#include "view/ImageViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<QPoint>;

std::vector<std::pair<int, int>> pairs(const Points &points)
{
    std::vector<std::pair<int, int>> result;
    for (const QPoint &p : points)
        result.emplace_back(p.x(), p.y());
    return result;
}

std::set<std::pair<int, int>> asSet(const Points &points)
{
    const auto list = pairs(points);
    return {list.begin(), list.end()};
}

std::set<std::pair<int, int>> block(int x0, int y0, int x1, int y1)
{
    std::set<std::pair<int, int>> result;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            result.emplace(x, y);
    return result;
}

// The tools at zoom 1 without scrolling: client points are image points.
void press(CPaintTool &tool, int x, int y, unsigned flags = 1) { tool.OnLButtonDown(flags, QPoint(x, y), 1.0, 0, 0); }
void move(CPaintTool &tool, int x, int y, unsigned flags = 1) { tool.OnMouseMove(flags, QPoint(x, y), 1.0, 0, 0); }
void release(CPaintTool &tool, int x, int y, unsigned flags = 0) { tool.OnLButtonUp(flags, QPoint(x, y), 1.0, 0, 0); }

TEST(PaintTools, PenWalksAreFourConnectedStaircasesWithoutTheirStartSquare)
{
    struct Case
    {
        QPoint from, to;
        std::vector<std::pair<int, int>> expected;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {3, 3}, {{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}},
        {{0, 0}, {4, 1}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}}},
        {{3, 3}, {0, 0}, {{2, 3}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}}},
        {{0, 0}, {0, 3}, {{0, 1}, {0, 2}, {0, 3}}},
        {{0, 0}, {1, -1}, {{1, -1}}},
        {{2, 0}, {0, 4}, {{1, 0}, {1, 1}, {1, 2}, {0, 2}, {0, 3}, {0, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y());
        CPenPaintTool pen(1, 1);
        press(pen, c.from.x(), c.from.y());
        EXPECT_EQ(pairs(pen.GetPixelsToSet(false)), (std::vector<std::pair<int, int>>{{c.from.x(), c.from.y()}}));
        move(pen, c.to.x(), c.to.y());
        EXPECT_EQ(pairs(pen.GetPixelsToSet(false)), c.expected);
        // Every point is handed over once; a move to the same point adds nothing.
        move(pen, c.to.x(), c.to.y());
        EXPECT_TRUE(pen.GetPixelsToSet(false).empty());
        EXPECT_TRUE(pen.GetPixelsToClear(false).empty());
    }
}

TEST(PaintTools, PenSquaresReachHalfTheirSizeUpAndLeft)
{
    const std::vector<std::pair<int, std::set<std::pair<int, int>>>> cases = {
        {1, block(5, 5, 5, 5)}, {2, block(4, 4, 5, 5)}, {3, block(4, 4, 6, 6)}, {4, block(3, 3, 6, 6)}, {0, block(5, 5, 5, 5)},
    };
    for (const auto &[size, expected] : cases) {
        CPenPaintTool pen(1, size);
        press(pen, 5, 5);
        release(pen, 5, 5);
        EXPECT_EQ(asSet(pen.GetPixelsToSet(true)), expected) << size;
        EXPECT_TRUE(pen.IsFinished());
    }
}

TEST(PaintTools, LinesAndRectanglesAreSetOnlyAfterTheRelease)
{
    CLinePaintTool line(1, 3);
    press(line, 0, 0);
    move(line, 0, 3);
    EXPECT_TRUE(line.GetPixelsToSet(false).empty());
    release(line, 0, 5);
    EXPECT_EQ(asSet(line.GetPixelsToSet(true)), block(-1, -1, 1, 6));

    CLinePaintTool click(1, 2);
    press(click, 7, 7);
    release(click, 7, 7);
    EXPECT_EQ(asSet(click.GetPixelsToSet(true)), block(6, 6, 7, 7));

    CSquarePaintTool square(1);
    press(square, 5, 1);
    release(square, 2, 3);
    const Points outline = square.GetPixelsToSet(true);
    EXPECT_EQ(outline.size(), 2u * 3 + 2u * 4) << "corners twice";
    std::set<std::pair<int, int>> expected = block(2, 1, 5, 3);
    expected.erase({3, 2});
    expected.erase({4, 2});
    EXPECT_EQ(asSet(outline), expected);
}

TEST(PaintTools, TheEraserClearsExactlyWhatThePenOfItsSizeSets)
{
    CPenPaintTool pen(1, 5);
    CErasePaintTool eraser(1, 5);
    Points set, cleared;
    for (CPaintTool *tool : {static_cast<CPaintTool *>(&pen), static_cast<CPaintTool *>(&eraser)}) {
        Points &out = tool == &pen ? set : cleared;
        press(*tool, 10, 10);
        for (const QPoint &step : {QPoint(14, 12), QPoint(20, 3), QPoint(11, 11)}) {
            move(*tool, step.x(), step.y());
            const Points part = tool == &pen ? tool->GetPixelsToSet(false) : tool->GetPixelsToClear(false);
            out.insert(out.end(), part.begin(), part.end());
        }
        release(*tool, 9, 9);
        const Points last = tool == &pen ? tool->GetPixelsToSet(true) : tool->GetPixelsToClear(true);
        out.insert(out.end(), last.begin(), last.end());
    }
    EXPECT_TRUE(eraser.GetPixelsToSet(true).empty());
    EXPECT_FALSE(set.empty());
    EXPECT_EQ(pairs(cleared), pairs(set));
}

TEST(PaintTools, ClientPointsBecomeImagePointsByDivisionAndTruncationAfterTheOrigin)
{
    EXPECT_EQ(CPaintToolBase::ToImage(QPoint(5, 7), 2.0, 3, 4), QPoint(5, 7));
    EXPECT_EQ(CPaintToolBase::ToImage(QPoint(9, 1), 0.5, 0, 0), QPoint(18, 2));
    // Less than one zoomed pixel left of the window maps to the column before the origin.
    EXPECT_EQ(CPaintToolBase::ToImage(QPoint(-1, -1), 2.0, 1, 1), QPoint(0, 0));
    EXPECT_EQ(CPaintToolBase::ToClient(QPoint(5, 7), 2.0, 3, 4), QPoint(4, 6));
}

// ---- Through the view

// The view with the real tools and no scrolling; the image is 80 x 60, larger on purpose than the
// tool sizes so nothing is clipped by accident.
class PaintView : public TestView
{
protected:
    std::unique_ptr<CPaintTool> CreatePaintTool(int tool, int plane, int size) override
    {
        return ImageViewModel::CreatePaintTool(tool, plane, size);
    }
};

class PaintThroughTheView : public ::testing::Test
{
protected:
    PaintThroughTheView()
    {
        const CImageInfo image = positionImage(80, 60);
        view.SetImage(&image, 1, 1);
        view.SetZoom(1.0);
        view.SetScrollPosition(0, 0, 0);
        view.GetBitplaneBuffer()->SetSelectedtBitplanes(0);
        view.AddBitplanesToSelection(kPlane);
    }

    static constexpr int kPlane = 0b100;

    // The view's own conversion gives the client point of an image point.
    QPoint at(int x, int y) const { return view.ImageToClient(QPoint(x, y)); }
    void press(int x, int y, unsigned flags = ImageViewModel::LeftButton) { view.OnLButtonDown(flags, at(x, y)); }
    void move(int x, int y, unsigned flags = ImageViewModel::LeftButton) { view.OnMouseMove(flags, at(x, y)); }
    void release(int x, int y, unsigned flags = 0) { view.OnLButtonUp(flags, at(x, y)); }
    void useTool(int tool) { view.doc.tool = tool; }

    std::set<std::pair<int, int>> setPixels() const
    {
        std::set<std::pair<int, int>> result;
        const CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
        for (int y = 0; y < planes.GetHeight(); ++y)
            for (int x = 0; x < planes.GetWidth(); ++x)
                if (planes.GetBitplanes()[y * planes.GetWidth() + x] & kPlane)
                    result.emplace(x, y);
        return result;
    }

    void paint(const std::set<std::pair<int, int>> &pixels)
    {
        for (const auto &[x, y] : pixels)
            view.GetBitplaneBuffer()->SetBitplaneValue(x, y, kPlane, true);
    }

    PaintView view;
};

TEST_F(PaintThroughTheView, APenStrokeSetsItsSquaresAndTheEraserClearsItsOwn)
{
    ASSERT_EQ(view.GetZoom(), 1.0);
    useTool(55); // pen, 2 pixels by default
    press(10, 10);
    move(12, 10);
    release(12, 10);
    EXPECT_EQ(setPixels(), block(9, 9, 12, 10));
    EXPECT_EQ(view.GetPaintTool(), nullptr) << "the pen ends with its stroke";

    useTool(61); // eraser, 5 pixels by default
    paint(block(0, 0, 30, 30));
    press(20, 20);
    release(20, 20);
    std::set<std::pair<int, int>> expected = block(0, 0, 30, 30);
    for (const auto &pixel : block(18, 18, 22, 22))
        expected.erase(pixel);
    EXPECT_EQ(setPixels(), expected);
    EXPECT_EQ(view.GetViewCursor(), ImageViewModel::CursorEraser);
    EXPECT_EQ(view.GetEraserCursorSize(), 5);
    view.SetZoom(2.0);
    EXPECT_EQ(view.GetEraserCursorSize(), 10);
}

TEST_F(PaintThroughTheView, AFillInsideAClosedAreaOutlineFillsTheEnclosedPixelsOnly)
{
    useTool(60); // area
    press(10, 10);
    move(40, 12);
    move(38, 40);
    move(12, 36);
    release(12, 36);
    const std::set<std::pair<int, int>> outline = setPixels();
    ASSERT_TRUE(outline.count({10, 10}) && outline.count({11, 23})) << "closed back to its start";

    useTool(58); // fill
    press(40, 12); // on the outline: nothing
    release(40, 12);
    EXPECT_EQ(setPixels(), outline);
    press(25, 25);
    move(26, 25);
    release(26, 25);
    const std::set<std::pair<int, int>> filled = setPixels();
    // Inside: every pixel of each row between the outline's leftmost and rightmost pixel of that row.
    std::set<std::pair<int, int>> expected;
    for (int y = 0; y < 60; ++y) {
        int left = 1000, right = -1;
        for (const auto &[x, yy] : outline)
            if (yy == y) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        for (int x = left; x <= right; ++x)
            expected.emplace(x, y);
    }
    EXPECT_EQ(filled, expected);
    EXPECT_FALSE(filled.count({5, 5}));
}

// An outline drawn with the area tool by a mouse that moves one pixel across and down at a time steps
// diagonally. The clear pixels are 4-connected, so the outline closes what it surrounds: a fill
// inside fills the inside only, and a fill outside the outside only, as OpenCV's floodFill with
// 4-connectivity fills them. The diamond |x - 30| + |y - 30| = 10 holds 1 + 4 (1 + ... + 9) = 181
// pixels (counted by hand); its outline is 40 pixels.
TEST_F(PaintThroughTheView, AFillInsideAnOutlineWithDiagonalStepsStaysInside)
{
    const QPoint corners[] = {{30, 20}, {40, 30}, {30, 40}, {20, 30}, {30, 20}};
    const auto drawDiamond = [&] {
        useTool(60); // area, one pixel wide
        press(30, 20);
        for (int side = 0; side < 4; ++side) {
            const QPoint step((corners[side + 1].x() - corners[side].x()) / 10,
                              (corners[side + 1].y() - corners[side].y()) / 10);
            for (int i = 1; i <= (side == 3 ? 9 : 10); ++i)
                move(corners[side].x() + i * step.x(), corners[side].y() + i * step.y());
        }
        release(29, 21);
    };
    // The plane as an 8-bit mask, and the pixels a 4-connected flood from a seed adds to it.
    const auto mask = [&] {
        cv::Mat m(60, 80, CV_8UC1, cv::Scalar(0));
        for (const auto &[x, y] : setPixels())
            m.at<uchar>(y, x) = 255;
        return m;
    };
    const auto flooded = [](cv::Mat m, cv::Point seed) {
        cv::floodFill(m, seed, cv::Scalar(128), nullptr, cv::Scalar(), cv::Scalar(), 4);
        return m == 128;
    };
    struct Case
    {
        QPoint click;
        int filled;
    };
    for (const Case &c : {Case{{30, 30}, 181}, Case{{5, 5}, 80 * 60 - 181 - 40}}) {
        SCOPED_TRACE(testing::Message() << "click at " << c.click.x() << "," << c.click.y());
        view.GetBitplaneBuffer()->ClearAllBitplanes();
        drawDiamond();
        const cv::Mat outline = mask();
        ASSERT_EQ(cv::countNonZero(outline), 40);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(outline.at<uchar>(y, x) != 0, std::abs(x - 30) + std::abs(y - 30) == 10) << x << "," << y;
        const cv::Mat expected = flooded(outline.clone(), cv::Point(c.click.x(), c.click.y()));
        ASSERT_EQ(cv::countNonZero(expected), c.filled);

        useTool(58); // fill
        press(c.click.x(), c.click.y());
        release(c.click.x(), c.click.y());
        const cv::Mat filled = mask();
        EXPECT_EQ(cv::countNonZero(filled), 40 + c.filled);
        EXPECT_EQ(cv::countNonZero(filled != (outline | expected)), 0);
    }
}

TEST_F(PaintThroughTheView, SelectAndMoveMovesExactlyThePickedObject)
{
    const auto a = block(10, 10, 14, 14);
    const auto b = block(30, 30, 32, 32);
    paint(a);
    paint(b);
    useTool(59);
    press(12, 12);
    release(12, 12);
    auto *tool = dynamic_cast<CBinarySelectAndMoveTool *>(view.GetPaintTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetSelectedPixelTotal(), 25);
    EXPECT_EQ(setPixels().size(), a.size() + b.size()) << "a click moves nothing";

    // A press inside the selected object's box released where it was pressed moves nothing and
    // keeps the selection.
    press(11, 11);
    release(11, 11);
    EXPECT_EQ(setPixels().size(), a.size() + b.size());
    ASSERT_EQ(view.GetPaintTool(), tool);
    EXPECT_EQ(tool->GetSelectedLabels().size(), 1u);
    EXPECT_EQ(tool->GetSelectedPixelTotal(), 25);

    // Dragged by (2, -3): old and new places overlap; the overlap ends up set.
    press(11, 11);
    move(13, 8);
    release(13, 8);
    std::set<std::pair<int, int>> expected = b;
    for (const auto &[x, y] : a)
        expected.emplace(x + 2, y - 3);
    EXPECT_EQ(setPixels(), expected);
    EXPECT_EQ(view.GetPaintTool(), nullptr) << "a completed move ends the tool";
}

TEST_F(PaintThroughTheView, ClicksWithShiftAndControlAddToggleAndRemove)
{
    paint(block(10, 10, 14, 14));         // 25 pixels
    paint(block(30, 30, 32, 32));         // 9
    paint(block(50, 10, 50, 13));         // 4
    useTool(59);
    const auto click = [&](int x, int y, unsigned keys) {
        press(x, y, ImageViewModel::LeftButton | keys);
        release(x, y, keys);
        return dynamic_cast<CBinarySelectAndMoveTool *>(view.GetPaintTool());
    };
    EXPECT_EQ(click(12, 12, 0)->GetSelectedPixelTotal(), 25);
    EXPECT_EQ(click(31, 31, ImageViewModel::Shift)->GetSelectedPixelTotal(), 34);
    EXPECT_EQ(click(31, 31, ImageViewModel::Shift)->GetSelectedPixelTotal(), 34) << "added again, not counted twice";
    EXPECT_EQ(click(12, 12, ImageViewModel::Control)->GetSelectedPixelTotal(), 9);
    EXPECT_EQ(click(50, 11, ImageViewModel::Control)->GetSelectedPixelTotal(), 13);
    EXPECT_EQ(click(31, 31, ImageViewModel::Shift | ImageViewModel::Control)->GetSelectedPixelTotal(), 4);
    EXPECT_EQ(click(31, 31, 0)->GetSelectedPixelTotal(), 9) << "a plain click selects only its object";
    EXPECT_EQ(click(60, 50, 0)->GetSelectedPixelTotal(), 0) << "outside every object";

    // A rectangle from (10, 10) to (31, 31) covers pixels 10..30: the first two objects.
    press(10, 10);
    move(31, 31);
    release(31, 31);
    EXPECT_EQ(dynamic_cast<CBinarySelectAndMoveTool *>(view.GetPaintTool())->GetSelectedPixelTotal(), 34);
    // One short of the second object's corner pixel (30, 30) leaves it out.
    // (Starting outside the selected objects' boxes, so that the press is no move.)
    press(9, 9);
    release(30, 30);
    EXPECT_EQ(dynamic_cast<CBinarySelectAndMoveTool *>(view.GetPaintTool())->GetSelectedPixelTotal(), 25);
}

// The scan of a selection rectangle shows its progress over the view: stepped per pixel when the
// rectangle has fewer pixels than the plane has objects, else per object.
TEST_F(PaintThroughTheView, ASelectionRectangleShowsItsScanInAProgressWindowOverTheView)
{
    QWidget window;
    window.show();
    view.widget = &window;
    CProgressDlg::SetShowDelay(0); // shown at the first step, so a queued call sees it
    const std::shared_ptr<void> restoreDelay(nullptr, [](void *) { CProgressDlg::SetShowDelay(400); });
    for (int i = 0; i < 6; ++i)
        paint(block(5 + 10 * i, 40, 7 + 10 * i, 42)); // six objects of 9 pixels
    useTool(59);

    struct Seen
    {
        bool shown = false;
        QWidget *parent = nullptr;
        int maximum = -1;
        Qt::WindowModality modality = Qt::NonModal;
    };
    const auto selectSeeing = [&](QPoint from, QPoint to) {
        Seen seen;
        // Runs when the shown window next lets events through, that is during the scan.
        QTimer::singleShot(0, &window, [&] {
            if (auto *dialog = window.findChild<QProgressDialog *>()) {
                seen = {dialog->isVisible(), dialog->parentWidget(), dialog->maximum(), dialog->windowModality()};
            }
        });
        press(from.x(), from.y());
        move(to.x(), to.y());
        release(to.x(), to.y());
        QCoreApplication::processEvents();
        return seen;
    };

    // Pixels 5..6 x 40..41: 4 pixels, fewer than the 6 objects.
    Seen seen = selectSeeing({5, 40}, {7, 42});
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.modality, Qt::WindowModal) << "the view takes no input while it scans";
    EXPECT_EQ(seen.maximum, 4);
    auto *tool = dynamic_cast<CBinarySelectAndMoveTool *>(view.GetPaintTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetSelectedPixelTotal(), 9);

    // A rectangle over the first three objects (100 pixels): stepped per object, all six.
    seen = selectSeeing({0, 35}, {30, 45});
    EXPECT_EQ(seen.parent, &window);
    EXPECT_EQ(seen.maximum, 6);
    EXPECT_EQ(tool->GetSelectedPixelTotal(), 27);
    EXPECT_EQ(window.findChild<QProgressDialog *>(), nullptr) << "the window goes with the scan";
}

// The progress window lets events through while it is shown; one of them may put a new image in the
// view in the middle of the scan, which ends the tool: the scan finishes on the tool it began with, and
// the ended tool writes nothing into the new image's planes.
TEST_F(PaintThroughTheView, ANewImageDuringTheScanEndsTheToolWithoutWritingAnything)
{
    QWidget window;
    window.show();
    view.widget = &window;
    CProgressDlg::SetShowDelay(0);
    const std::shared_ptr<void> restoreDelay(nullptr, [](void *) { CProgressDlg::SetShowDelay(400); });
    for (int i = 0; i < 6; ++i)
        paint(block(5 + 10 * i, 40, 7 + 10 * i, 42));
    useTool(59);
    // Select the first object and start dragging it, so a release would move it...
    press(6, 41);
    release(6, 41);
    const auto before = setPixels();
    // ...but this time the release scans a rectangle, and a restore step of a running routine puts
    // the same-sized image back meanwhile.
    const CImageInfo copy = *view.GetImage();
    bool restored = false;
    QTimer::singleShot(0, &window, [&] { restored = view.RestoreImageSameSize(&copy) == 1; });
    press(0, 35);
    move(30, 45);
    release(30, 45);
    QCoreApplication::processEvents();
    ASSERT_TRUE(restored) << "the restore ran during the scan";
    EXPECT_EQ(view.GetPaintTool(), nullptr) << "the new image ended the tool";
    EXPECT_EQ(setPixels(), before);
}

TEST_F(PaintThroughTheView, AKeptSelectionFollowsChangesOfThePlaneMadeMeanwhile)
{
    paint(block(10, 10, 14, 14));
    useTool(59);
    press(12, 12);
    release(12, 12);
    // Another command grows the object by a column while the tool waits, and has the view rebuilt.
    paint(block(15, 10, 15, 14));
    view.UpdateDisplay(nullptr);
    press(12, 12);
    move(12, 30);
    release(12, 30);
    EXPECT_EQ(setPixels(), block(10, 28, 15, 32)) << "the whole grown object moved, nothing left behind";
}

TEST_F(PaintThroughTheView, AStrokeRebuildsOnlyItsRectangleAndThatEqualsAFullRebuild)
{
    view.SetClientSize(QSize(100, 80));
    view.SetZoom(3.0);
    view.SetScrollPosition(30, 21, 0);
    ASSERT_EQ(view.GetZoom(), 3.0);
    ASSERT_NE(view.GetScrollX(), 0) << "the stroke is painted on a scrolled view";
    // A working-image change without a rebuild, far from the stroke, tells a full rebuild from a
    // partial one.
    view.GetImage()->mat().at<cv::Vec3b>(55, 75) = cv::Vec3b(1, 2, 3);
    const cv::Vec3b before = pixelAt(*view.GetDisplayImage(), 75, 55);
    useTool(55);
    press(20, 20);
    move(30, 25);
    move(26, 33);
    release(24, 34);
    useTool(56);
    press(40, 10);
    release(12, 40);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 75, 55), before) << "only the touched rectangles were rebuilt";
    const cv::Mat partial = view.GetDisplayImage()->mat().clone();
    view.UpdateDisplay(nullptr);
    const cv::Mat full = view.GetDisplayImage()->mat();
    cv::Mat difference;
    cv::absdiff(partial, full, difference);
    difference.at<cv::Vec3b>(55, 75) = cv::Vec3b(0, 0, 0);
    EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);
    EXPECT_NE(pixelAt(*view.GetDisplayImage(), 75, 55), before);
}

} // namespace

/*
 * Checks a buffer that holds one 16-bit word per pixel, where each bit is a plane, together with a
 * mask of shown planes, a region and a stored second copy of the words. Plane arguments are int
 * masks, and the tests pin down that bits above the sixteenth do not count or are refused. Word
 * tests compare the whole buffer with an expected vector, so a write to a wrong pixel shows. Merge
 * tests compare the painted image with hand-placed pixels or with a slow reference that paints
 * plane by plane.
 */
#include "libs/bitplanes/BitplaneBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include "BitplaneSupport.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace {

using bitplanetest::imageOf;
using bitplanetest::wordsOf;

// Words lie row by row without padding. The index is not checked, so x and y must be inside the
// buffer.
std::uint16_t wordAt(const CBitplaneBuffer &buffer, int x, int y)
{
    return buffer.GetBitplanes()[y * buffer.GetWidth() + x];
}

// A buffer whose every word differs, so that a stray write anywhere shows.
CBitplaneBuffer patternedBuffer(int width, int height)
{
    // The factor is odd, so its products modulo 65536 do not repeat within 65536 pixels: the first
    // words are 0x9E37 and 0x3C6E. The pattern depends on the index only, so two buffers of equal
    // size hold equal words.
    CBitplaneBuffer buffer(width, height);
    for (int i = 0; i < width * height; ++i)
        buffer.GetBitplanes()[i] = static_cast<std::uint16_t>(0x9E37u * (i + 1));
    return buffer;
}

// A COLORREF is taken apart into blue, green, red, the channel order of the image: RGB(255, 0, 0)
// becomes (0, 0, 255).
cv::Vec3b bgrOf(COLORREF color)
{
    return {GetBValue(color), GetGValue(color), GetRValue(color)};
}

TEST(BitplaneBufferStatics, IndexToPlane)
{
    // Indices outside 0 to 15 must give 0 and not a shifted bit that wraps or is cut off.
    const struct { int index; std::uint16_t plane; } cases[] = {
        {0, 0x0001}, {1, 0x0002}, {7, 0x0080}, {15, 0x8000}, {-1, 0}, {16, 0}, {31, 0}, {1000, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CBitplaneBuffer::GetBitplaneFromIndex(c.index), c.plane) << "index " << c.index;
}

TEST(BitplaneBufferStatics, PlaneToIndexRefusesAnythingButOnePlane)
{
    // 0x18000 and -32768 both have 0x8000 as their low 16 bits, so an implementation that narrows
    // the mask before testing it would wrongly answer 15. The check has to look at the whole int.
    const struct { int mask; int index; } cases[] = {
        {0x0001, 0}, {0x0004, 2}, {0x8000, 15},
        {0, -1}, {0x0003, -1}, {0x8001, -1}, {0x10000, -1}, {0x18000, -1}, {-1, -1}, {-32768, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CBitplaneBuffer::GetIndexFromBitplaneCombination(c.mask), c.index)
            << "mask " << c.mask;
    // For valid indices the two functions undo each other.
    for (int i = 0; i < CBitplaneBuffer::BitplaneCount; ++i)
        EXPECT_EQ(CBitplaneBuffer::GetIndexFromBitplaneCombination(
                      CBitplaneBuffer::GetBitplaneFromIndex(i)), i);
}

TEST(BitplaneBufferStatics, ColoursAreDistinctAndFollowTheMergeWinner)
{
    std::set<COLORREF> colours;
    for (int i = 0; i < CBitplaneBuffer::BitplaneCount; ++i) {
        const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(1 << i);
        // Black is the answer for a mask without planes, so no plane may have it as its colour.
        EXPECT_NE(colour, RGB(0, 0, 0)) << "plane " << i + 1;
        colours.insert(colour);
    }
    // A set drops duplicates, so 16 entries mean that no two planes share a colour.
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_EQ(CBitplaneBuffer::GetBitplanesColor(1), RGB(255, 0, 0));
    // Planes 1 and 3 together give the colour of 3, the highest plane, just as the merge paints
    // them.
    EXPECT_EQ(CBitplaneBuffer::GetBitplanesColor(0x0005), CBitplaneBuffer::GetBitplanesColor(0x0004));
    EXPECT_EQ(CBitplaneBuffer::GetBitplanesColor(0), RGB(0, 0, 0));
    EXPECT_EQ(CBitplaneBuffer::GetBitplanesColor(0x10000), RGB(0, 0, 0));
}

TEST(BitplaneBufferSelection, OperationsTable)
{
    using Step = std::function<void(CBitplaneBuffer &)>;
    // The steps run in order on one buffer, so each expected mask follows from the row before:
    // 0x8005 without plane 1 is 0x8004. The single plane is the lowest one selected, which is why
    // it goes from 0x0001 to 0x0004 there and to 0x0002 once plane 2 is added.
    const struct { const char *what; Step step; std::uint16_t mask; std::uint16_t single; int count; }
        steps[] = {
            {"new buffer", [](CBitplaneBuffer &) {}, 0x0000, 0x0000, 0},
            {"set 1 and 3", [](CBitplaneBuffer &b) { b.SetSelectedtBitplanes(0x0005); }, 0x0005, 0x0001, 2},
            {"add 16", [](CBitplaneBuffer &b) { b.AddBitplanesToSelection(0x8000); }, 0x8005, 0x0001, 3},
            {"add shown 3 again", [](CBitplaneBuffer &b) { b.AddBitplanesToSelection(0x0004); }, 0x8005, 0x0001, 3},
            {"remove 1", [](CBitplaneBuffer &b) { b.RemoveBitplanesFromSelection(0x0001); }, 0x8004, 0x0004, 2},
            {"remove hidden 2", [](CBitplaneBuffer &b) { b.RemoveBitplanesFromSelection(0x0002); }, 0x8004, 0x0004, 2},
            {"add with bits above 16", [](CBitplaneBuffer &b) { b.AddBitplanesToSelection(0x30002); }, 0x8006, 0x0002, 3},
            {"set with bits above 16", [](CBitplaneBuffer &b) { b.SetSelectedtBitplanes(0x7FFFF); }, 0xFFFF, 0x0001, 16},
            {"remove all", [](CBitplaneBuffer &b) { b.RemoveBitplanesFromSelection(-1); }, 0x0000, 0x0000, 0},
        };
    CBitplaneBuffer buffer(4, 4);
    for (const auto &s : steps) {
        s.step(buffer);
        EXPECT_EQ(buffer.GetSelectedBitplaneMask(), s.mask) << s.what;
        EXPECT_EQ(buffer.GetSingleSelectedBitplane(), s.single) << s.what;
        EXPECT_EQ(buffer.GetSelectedBitplanesCount(), s.count) << s.what;
    }
}

TEST(BitplaneBufferSelection, AreSelectedNeedsEveryPlaneOfTheMask)
{
    CBitplaneBuffer buffer(2, 2);
    buffer.SetSelectedtBitplanes(0x0006);
    // With planes 2 and 3 selected, 0x0007 fails for want of plane 1. An empty mask asks for
    // nothing and is therefore true.
    const struct { int mask; bool selected; } cases[] = {
        {0x0002, true}, {0x0006, true}, {0x0007, false}, {0x0001, false}, {0, true},
        {0x10002, true}, // bits above the 16 planes do not count
    };
    for (const auto &c : cases)
        EXPECT_EQ(buffer.AreBitplanesSelected(c.mask), c.selected) << "mask " << c.mask;
}

TEST(BitplaneBufferWords, NewBufferIsClearWithWholeRegion)
{
    CBitplaneBuffer buffer(5, 3);
    EXPECT_EQ(buffer.GetWidth(), 5);
    EXPECT_EQ(buffer.GetHeight(), 3);
    EXPECT_EQ(wordsOf(buffer), std::vector<std::uint16_t>(15, 0));
    EXPECT_EQ(buffer.GetROI(), QRect(0, 0, 5, 3));

    // A negative size is taken as 0, leaving a buffer without words.
    CBitplaneBuffer negative(-4, 2);
    EXPECT_EQ(negative.GetWidth(), 0);
    EXPECT_TRUE(wordsOf(negative).empty());
}

TEST(BitplaneBufferWords, SetValueTouchesOnlyItsPlanesAndIgnoresOutsidePoints)
{
    CBitplaneBuffer buffer = patternedBuffer(4, 3);
    buffer.SetROI(QRect(0, 0, 1, 1)); // painting is not limited by the region
    // Taken after the region is set, so the comparison below covers the two painted points alone.
    const auto before = wordsOf(buffer);

    buffer.SetBitplaneValue(2, 1, 0x0010, true);
    buffer.SetBitplaneValue(3, 2, 0x0003, false);
    auto expected = before;
    expected[1 * 4 + 2] |= 0x0010;
    // The complement is computed as an int, so it is cast back to the 16 bits of a word.
    expected[2 * 4 + 3] &= static_cast<std::uint16_t>(~0x0003);
    EXPECT_EQ(wordsOf(buffer), expected);

    // Point (4, 0) has index 4, which is the first word of row 1, so a check of the index alone
    // would let it overwrite (0, 1). Each coordinate needs its own check.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {100000, 100000}};
    for (const auto &[x, y] : outside)
        buffer.SetBitplaneValue(x, y, 0xFFFF, true);
    EXPECT_EQ(wordsOf(buffer), expected);

    buffer.SetBitplaneValue(0, 0, 0x10000, true); // no plane bit in the mask
    EXPECT_EQ(wordsOf(buffer), expected);
}

TEST(BitplaneBufferWords, ClearingActsOnEveryPixelAndOnlyOnItsPlanes)
{
    CBitplaneBuffer buffer = patternedBuffer(6, 4);
    // The region covers 4 of the 24 pixels, yet the clearing below is expected in all of them.
    buffer.SetROI(QRect(1, 1, 2, 2));
    auto expected = wordsOf(buffer);

    // 0x8001 is planes 1 and 16, so the words keep the bits of 0x7FFE.
    buffer.ClearBitplanes(0x8001);
    for (auto &word : expected)
        word &= 0x7FFE;
    EXPECT_EQ(wordsOf(buffer), expected);

    buffer.ClearBitplanes(0x10000); // no plane bit: nothing to clear
    EXPECT_EQ(wordsOf(buffer), expected);

    buffer.SetSelectedtBitplanes(0x0003);
    buffer.ClearAllBitplanes();
    EXPECT_EQ(wordsOf(buffer), std::vector<std::uint16_t>(24, 0));
    EXPECT_EQ(buffer.GetSelectedBitplaneMask(), 0x0003); // shown planes are not words
}

TEST(BitplaneBufferWords, SetDataTakesSizeAndWords)
{
    CBitplaneBuffer buffer(2, 2);
    const std::vector<std::uint16_t> words = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(buffer.SetBitplaneData(3, 2, words.data()));
    EXPECT_EQ(buffer.GetWidth(), 3);
    EXPECT_EQ(buffer.GetHeight(), 2);
    EXPECT_EQ(wordsOf(buffer), words);

    // Refused calls return false and leave the words as they were.
    EXPECT_FALSE(buffer.SetBitplaneData(3, 2, nullptr));
    EXPECT_FALSE(buffer.SetBitplaneData(-1, 2, words.data()));
    EXPECT_EQ(wordsOf(buffer), words);
}

TEST(BitplaneBufferCopy, StoreRestoreRoundTrip)
{
    CBitplaneBuffer buffer = patternedBuffer(5, 4);
    const auto stored = wordsOf(buffer);
    buffer.StoreBitplanesInBitplaneBuffer();

    buffer.ClearBitplanes(0x00FF);
    buffer.SetBitplaneValue(1, 1, 0x0100, true);
    // Makes sure that the buffer really changed, or the restore would have nothing to prove.
    ASSERT_NE(wordsOf(buffer), stored);
    buffer.RestoreBitplanesFromBitplaneBuffer();
    EXPECT_EQ(wordsOf(buffer), stored);

    // Clears only the stored copy; the live words become 0 through the restore that follows.
    buffer.ClearAllBitplanesInBitplaneCopy();
    buffer.RestoreBitplanesFromBitplaneBuffer();
    EXPECT_EQ(wordsOf(buffer), std::vector<std::uint16_t>(20, 0));
}

TEST(BitplaneBufferCopy, CopyNeverStoredRestoresClearPlanes)
{
    CBitplaneBuffer buffer = patternedBuffer(3, 3);
    // Restoring without a store before it is allowed but overwrites the live words with zeros.
    buffer.RestoreBitplanesFromBitplaneBuffer();
    EXPECT_EQ(wordsOf(buffer), std::vector<std::uint16_t>(9, 0));
}

TEST(BitplaneBufferCopy, AssignmentCopiesEverythingIndependently)
{
    CBitplaneBuffer source = patternedBuffer(4, 2);
    source.SetSelectedtBitplanes(0x0009);
    source.SetROI(QRect(1, 0, 2, 2));
    source.StoreBitplanesInBitplaneBuffer();

    // Starts at another size, so the assignment has to take over the dimensions as well as the
    // words.
    CBitplaneBuffer snapshot(1, 1);
    snapshot = source;
    // Wipes both the live words and the stored copy of the source, so a snapshot sharing either of
    // them would fail below.
    source.ClearAllBitplanes();
    source.StoreBitplanesInBitplaneBuffer();

    EXPECT_EQ(snapshot.GetWidth(), 4);
    EXPECT_EQ(snapshot.GetSelectedBitplaneMask(), 0x0009);
    EXPECT_EQ(snapshot.GetROI(), QRect(1, 0, 2, 2));
    const auto words = wordsOf(patternedBuffer(4, 2));
    EXPECT_EQ(wordsOf(snapshot), words);
    // After this the words can only come back from the snapshot's own stored copy.
    snapshot.ClearAllBitplanes();
    snapshot.RestoreBitplanesFromBitplaneBuffer();
    EXPECT_EQ(wordsOf(snapshot), words);
}

TEST(BitplaneBufferResize, KeepsTheSharedTopLeftPart)
{
    CBitplaneBuffer buffer = patternedBuffer(4, 3);
    // Keeps the words from before the resize for the comparison.
    const CBitplaneBuffer original = buffer;
    buffer.StoreBitplanesInBitplaneBuffer();

    ASSERT_TRUE(buffer.Resize(2, 5));
    EXPECT_EQ(buffer.GetWidth(), 2);
    EXPECT_EQ(buffer.GetHeight(), 5);
    // Pixels keep their position and not their index: (0, 1) was word 4 at width 4 and is word 2
    // at width 2. Rows 3 and 4 are new and must be 0.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(wordAt(buffer, x, y), y < 3 ? wordAt(original, x, y) : 0) << x << "," << y;

    // The stored copy follows the new size.
    buffer.ClearAllBitplanes();
    buffer.RestoreBitplanesFromBitplaneBuffer();
    // Pixel (1, 2) lies in the part both sizes share, while (1, 4) is in a row the old copy never
    // had.
    EXPECT_EQ(wordAt(buffer, 1, 2), wordAt(original, 1, 2));
    EXPECT_EQ(wordAt(buffer, 1, 4), 0);
}

TEST(BitplaneBufferResize, RegionAndRefusals)
{
    CBitplaneBuffer whole(4, 4);
    ASSERT_TRUE(whole.Resize(8, 2));
    EXPECT_EQ(whole.GetROI(), QRect(0, 0, 8, 2)); // the whole image stays the whole image

    CBitplaneBuffer part = patternedBuffer(4, 4);
    part.SetROI(QRect(1, 1, 2, 2));
    ASSERT_TRUE(part.Resize(8, 8));
    // A region smaller than the image is kept as it is, where the whole region above grew with the
    // image.
    EXPECT_EQ(part.GetROI(), QRect(1, 1, 2, 2));

    const auto before = wordsOf(part);
    EXPECT_FALSE(part.Resize(-1, 8));
    EXPECT_FALSE(part.Resize(8, -1));
    // A resize to the present size succeeds without touching the words.
    EXPECT_TRUE(part.Resize(8, 8));
    EXPECT_EQ(wordsOf(part), before);

    // Zero is a valid size, unlike a negative one.
    EXPECT_TRUE(part.Resize(0, 0));
    EXPECT_TRUE(wordsOf(part).empty());
}

TEST(BitplaneBufferMerge, ShownPlanesInTheirColoursHighestWins)
{
    const cv::Vec3b grey(50, 60, 70);
    // cv::Mat takes rows before columns, so this is 3 wide and 2 high like the buffer below.
    CImageInfo image = imageOf(cv::Mat(2, 3, CV_8UC3, cv::Scalar(grey[0], grey[1], grey[2])));

    CBitplaneBuffer buffer(3, 2);
    buffer.SetBitplaneValue(0, 0, 0x0001, true);          // plane 1
    buffer.SetBitplaneValue(1, 0, 0x0001 | 0x0004, true); // planes 1 and 3: 3 wins
    buffer.SetBitplaneValue(2, 0, 0x0002, true);          // plane 2, not shown
    buffer.SetBitplaneValue(0, 1, 0x0002 | 0x0004, true); // 2 hidden, 3 shown
    buffer.SetBitplaneValue(1, 1, 0x8000 | 0x0001, true); // 16 and 1: 16 wins
    // Shows planes 1, 3 and 16. Plane 2 stays hidden, so a pixel with only that plane keeps its
    // grey.
    buffer.SetSelectedtBitplanes(0x8005);
    buffer.MergeImageWithOverlay(image);

    const cv::Mat &pixels = image.mat();
    EXPECT_EQ(pixels.at<cv::Vec3b>(0, 0), bgrOf(CBitplaneBuffer::GetBitplanesColor(0x0001)));
    // Row 0, column 1 is the pixel painted at x 1, y 0.
    EXPECT_EQ(pixels.at<cv::Vec3b>(0, 1), bgrOf(CBitplaneBuffer::GetBitplanesColor(0x0004)));
    EXPECT_EQ(pixels.at<cv::Vec3b>(0, 2), grey);
    EXPECT_EQ(pixels.at<cv::Vec3b>(1, 0), bgrOf(CBitplaneBuffer::GetBitplanesColor(0x0004)));
    EXPECT_EQ(pixels.at<cv::Vec3b>(1, 1), bgrOf(CBitplaneBuffer::GetBitplanesColor(0x8000)));
    EXPECT_EQ(pixels.at<cv::Vec3b>(1, 2), grey);
}

TEST(BitplaneBufferMerge, WideImagesAgreeWithPaintingPlaneByPlane)
{
    // Wide enough for whole vectors of pixels and a rest; sparse planes leave empty blocks too.
    const int width = 53, height = 7;
    cv::Mat original(height, width, CV_8UC3);
    // The fixed seed gives the same image and planes on each run, so a failure can be repeated.
    cv::RNG rng(31);
    rng.fill(original, cv::RNG::UNIFORM, 0, 256);
    CImageInfo image = imageOf(original);

    CBitplaneBuffer buffer(width, height);
    for (int i = 0; i < width * height; ++i) {
        const int x = i % width;
        // Columns 16 to 31 carry no plane in any row and must come out unchanged.
        buffer.GetBitplanes()[i] = x >= 16 && x < 32 ? 0 : static_cast<std::uint16_t>(rng.next());
    }
    const std::uint16_t shown = 0xA5C3;
    buffer.SetSelectedtBitplanes(shown);
    buffer.MergeImageWithOverlay(image);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The reference starts from the untouched original, since the merge has already
            // painted over the image.
            cv::Vec3b expected = original.at<cv::Vec3b>(y, x);
            const std::uint16_t word = wordAt(buffer, x, y);
            for (int plane = 0; plane < 16; ++plane) // later planes paint over earlier ones
                if (word & shown & (1 << plane))
                    expected = bgrOf(CBitplaneBuffer::GetBitplanesColor(1 << plane));
            ASSERT_EQ(image.mat().at<cv::Vec3b>(y, x), expected) << x << "," << y;
        }
}

// The display is made in one pass, the copy of the image and the planes painted in together: the
// same pixels as a copy and then the merge in place, inside the area only, for planes smaller than
// the image too, and with nothing shown.
TEST(BitplaneBufferMerge, CopyingAndPaintingInOnePassEqualsCopyThenMerge)
{
    const int width = 71, height = 13;
    cv::Mat original(height, width, CV_8UC3);
    cv::RNG rng(5);
    rng.fill(original, cv::RNG::UNIFORM, 0, 256);
    const CImageInfo source = imageOf(original);
    // The second size is smaller than the image, so columns from 50 and rows from 9 have no planes
    // and are only copied.
    for (const QSize planes : {QSize(width, height), QSize(50, 9)}) {
        CBitplaneBuffer buffer(planes.width(), planes.height());
        // Empty stretches inside a row and at its end, where whole blocks are copied unpainted.
        for (int i = 0; i < planes.width() * planes.height(); ++i) {
            const int column = i % planes.width();
            // Columns 20 to 39 and those from 44 on are empty; the rest get random words.
            buffer.GetBitplanes()[i] = column / 20 == 1 || column >= 44 ? 0 : static_cast<std::uint16_t>(rng.next());
        }
        for (const std::uint16_t shown : {std::uint16_t(0x3C0F), std::uint16_t(0)}) {
            buffer.SetSelectedtBitplanes(shown);
            // The last area reaches past the image. Clipped to 71 by 13 it is 31 wide and 8 high.
            for (const QRect area : {QRect(0, 0, width, height), QRect(5, 2, 60, 8), QRect(40, 5, 100, 100)}) {
                SCOPED_TRACE(testing::Message() << planes.width() << "x" << planes.height() << " planes, shown "
                                                << shown << ", area " << area.x() << "," << area.y());
                // Both images start in the same flat colour, so a pixel written outside the area
                // differs from it and shows.
                CImageInfo expected = imageOf(cv::Mat(height, width, CV_8UC3, cv::Scalar(1, 2, 3)));
                const QRect part = area.intersected(QRect(0, 0, width, height));
                const cv::Rect r(part.x(), part.y(), part.width(), part.height());
                // The submatrix shares the pixels of the expected image and has the same size and
                // type, so copyTo writes straight into that image.
                original(r).copyTo(expected.mat()(r));
                buffer.MergeImageWithOverlay(expected, part);
                CImageInfo target = imageOf(cv::Mat(height, width, CV_8UC3, cv::Scalar(1, 2, 3)));
                // Gets the area unclipped, while the reference above was given the clipped part,
                // so the merge itself has to cut it to the image.
                buffer.MergeImageWithOverlay(source, target, area);
                const cv::Mat differs = target.mat() != expected.mat();
                // The comparison gives a mask with three channels, and countNonZero takes only
                // one, hence the reshape.
                EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0);
            }
        }
    }
}

TEST(BitplaneBufferMerge, NothingShownLeavesTheImageAndSizesMayDiffer)
{
    CBitplaneBuffer buffer(2, 2);
    buffer.SetBitplaneValue(0, 0, 0x0001, true);
    buffer.SetBitplaneValue(1, 1, 0x0001, true);

    CImageInfo hidden = imageOf(cv::Mat(2, 2, CV_8UC3, cv::Scalar(9, 9, 9)));
    // No plane has been selected yet, so the words that are set must not show.
    buffer.MergeImageWithOverlay(hidden);
    const cv::Mat changed = hidden.mat() != cv::Scalar(9, 9, 9);
    EXPECT_EQ(cv::countNonZero(changed.reshape(1)), 0);

    buffer.SetSelectedtBitplanes(0x0001);
    const cv::Vec3b red = bgrOf(CBitplaneBuffer::GetBitplanesColor(0x0001));

    CImageInfo larger = imageOf(cv::Mat(3, 4, CV_8UC3, cv::Scalar(9, 9, 9)));
    buffer.MergeImageWithOverlay(larger);
    // The planes are laid on the top left corner: only (0, 0) and (1, 1) turn red, and what lies
    // beyond the 2 by 2 planes keeps its grey.
    cv::Mat expected(3, 4, CV_8UC3, cv::Scalar(9, 9, 9));
    expected.at<cv::Vec3b>(0, 0) = red;
    expected.at<cv::Vec3b>(1, 1) = red;
    const cv::Mat differs = larger.mat() != expected;
    EXPECT_EQ(cv::countNonZero(differs.reshape(1)), 0);

    CImageInfo smaller = imageOf(cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 9, 9)));
    // The plane set at (1, 1) has no pixel in this 1 by 1 image and must be skipped.
    buffer.MergeImageWithOverlay(smaller);
    EXPECT_EQ(smaller.mat().at<cv::Vec3b>(0, 0), red);
}

TEST(BitplaneBufferBinaryImage, WhiteWhereThePlaneIsSet)
{
    CBitplaneBuffer buffer(3, 2);
    buffer.SetBitplaneValue(0, 0, 0x0004, true);
    buffer.SetBitplaneValue(2, 1, 0x0004, true);
    buffer.SetBitplaneValue(1, 0, 0x0001, true); // another plane

    const auto image = buffer.GetBinaryImage(0x0004);
    // Asserted because the pointer is used below and is null for a refused mask.
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 3);
    ASSERT_EQ(image->GetHeight(), 2);
    const cv::Vec3b white(255, 255, 255), black(0, 0, 0);
    EXPECT_EQ(image->mat().at<cv::Vec3b>(0, 0), white);
    // Plane 1 is set here, but plane 3 was asked for, so the pixel stays black.
    EXPECT_EQ(image->mat().at<cv::Vec3b>(0, 1), black);
    EXPECT_EQ(image->mat().at<cv::Vec3b>(1, 2), white);
    EXPECT_EQ(image->mat().at<cv::Vec3b>(1, 0), black);

    // Exactly one of the 16 planes has to be named; none, two, one above the sixteenth or all bits
    // at once give null.
    for (int invalid : {0, 0x0006, 0x10000, -1})
        EXPECT_EQ(buffer.GetBinaryImage(invalid), nullptr) << "mask " << invalid;
}

} // namespace

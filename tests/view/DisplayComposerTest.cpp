/*
 * Checks that DisplayComposer turns a working image, a presentation mode and bit planes into the
 * display image, and that rebuilding one area gives the pixels a full rebuild gives. The display
 * and the optional presentation image belong to the test and are handed in on each call. Expected
 * pixels come from the source, the plane colours, CImageInfo's own filters or a fresh composer.
 * The composer remembers its last full rebuild, so the area tests call compose first and then
 * composeArea on the same composer and outputs.
 */
#include "view/DisplayComposer.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

namespace {

CImageInfo noiseImage(int width, int height, unsigned seed)
{
    cv::Mat pixels(height, width, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    CImageInfo image;
    EXPECT_TRUE(image.SetPixels(pixels));
    return image;
}

cv::Vec3b pixel(const CImageInfo &image, int x, int y)
{
    return image.mat().at<cv::Vec3b>(y, x);
}

// The argument is the plane's bit, not its number: plane 2 is 0x2. COLORREF keeps red in its low
// byte while the pixels here are blue first, so the channels are taken out in reverse.
cv::Vec3b colourOf(int plane)
{
    const COLORREF c = CBitplaneBuffer::GetBitplanesColor(plane);
    return cv::Vec3b(GetBValue(c), GetGValue(c), GetRValue(c));
}

bool samePixels(const CImageInfo &a, const CImageInfo &b)
{
    // cv::norm throws on matrices of different size, so the sizes are compared first and a
    // mismatch is an ordinary false.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    return cv::norm(a.mat(), b.mat(), cv::NORM_INF) == 0.0;
}

TEST(DisplayComposer, ShownPlanesArePaintedAndHiddenOnesAreNot)
{
    CImageInfo working = noiseImage(32, 24, 1);
    CBitplaneBuffer planes(32, 24);
    planes.SetBitplaneValue(3, 4, 0x1, true);  // plane 1, shown
    planes.SetBitplaneValue(5, 6, 0x2, true);  // plane 2, hidden
    planes.SetBitplaneValue(7, 8, 0x3, true);  // planes 1 and 2: plane 1 shows
    // A mask of planes, one bit each: 0x1 shows plane 1 alone, so the 0x3 pixel takes plane 1's
    // colour although plane 2 is set there too.
    planes.SetSelectedtBitplanes(0x1);

    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    composer.compose({&working, DisplayComposer::PresentationNone, {}, &planes}, display, presentation);

    EXPECT_EQ(pixel(display, 3, 4), colourOf(0x1));
    EXPECT_EQ(pixel(display, 5, 6), pixel(working, 5, 6));
    EXPECT_EQ(pixel(display, 7, 8), colourOf(0x1));
    EXPECT_EQ(pixel(display, 0, 0), pixel(working, 0, 0));
    EXPECT_EQ(display.GetImageID(), working.GetImageID());
    EXPECT_FALSE(presentation);

    // Showing plane 2 as well: the higher plane wins where both are set.
    planes.SetSelectedtBitplanes(0x3);
    composer.compose({&working, DisplayComposer::PresentationNone, {}, &planes}, display, presentation);
    EXPECT_EQ(pixel(display, 5, 6), colourOf(0x2));
    EXPECT_EQ(pixel(display, 7, 8), colourOf(0x2));
}

TEST(DisplayComposer, GrayscalePresentationShowsNoPlanesUntilSwitchedOff)
{
    CImageInfo working = noiseImage(16, 16, 2);
    CBitplaneBuffer planes(16, 16);
    planes.SetBitplaneValue(2, 2, 0x1, true);
    planes.SetSelectedtBitplanes(0x1);

    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    composer.compose({&working, DisplayComposer::PresentationGrayscale, {}, &planes}, display, presentation);
    CImageInfo grey;
    grey.BlackAndWhiteFilter(working, 1, 1, 1);
    EXPECT_TRUE(samePixels(display, grey));
    ASSERT_TRUE(presentation);
    EXPECT_TRUE(samePixels(*presentation, grey));

    // The same composer and outputs are used again: leaving the mode must bring the plane back and
    // empty the presentation pointer the first call filled.
    composer.compose({&working, DisplayComposer::PresentationNone, {}, &planes}, display, presentation);
    EXPECT_EQ(pixel(display, 2, 2), colourOf(0x1));
    EXPECT_FALSE(presentation);
}

TEST(DisplayComposer, CustomPresentationPassesContrastInHundredths)
{
    CImageInfo working = noiseImage(16, 16, 3);
    CustomFilterSettings custom;
    custom.contrast = 150;
    custom.red = 20;
    custom.gamma = 120;
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    composer.compose({&working, DisplayComposer::PresentationCustom, custom, nullptr}, display, presentation);

    CImageInfo expected;
    // Contrast 150 arrives as 1.5, while red 20 and gamma 120 are passed on unchanged.
    expected.ChangeColors(working, 20, 0, 0, 1.5, 0, 120, 1, 1, 1);
    EXPECT_TRUE(samePixels(display, expected));
    ASSERT_TRUE(presentation);
    EXPECT_TRUE(samePixels(*presentation, expected));

    // Black and white after the colours, with the active channels.
    custom.blackAndWhite = 1;
    custom.blueActive = 0;
    composer.compose({&working, DisplayComposer::PresentationCustom, custom, nullptr}, display, presentation);
    expected.ChangeColors(working, 20, 0, 0, 1.5, 0, 120, 1, 1, 0);
    // The filter reads and writes the same image, so it works on the changed colours. Blue is
    // switched off in both steps.
    expected.BlackAndWhiteFilter(expected, 1, 1, 0);
    EXPECT_TRUE(samePixels(display, expected));
}

// An area rebuild after a change inside the area gives exactly what a full rebuild gives.
struct AreaCase
{
    int mode;
    QRect area;
};

class AreaRebuild : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P(AreaRebuild, EqualsAFullRebuild)
{
    const AreaCase &c = GetParam();
    CImageInfo working = noiseImage(97, 61, 4);
    CBitplaneBuffer planes(97, 61);
    cv::RNG rng(5);
    // ANDing two random 16-bit values sets each bit with a chance of one in four, so pixels carry
    // varied mixes of planes, with overlaps.
    for (int i = 0; i < 97 * 61; ++i)
        planes.GetBitplanes()[i] = std::uint16_t(rng.uniform(0, 65536) & rng.uniform(0, 65536));
    planes.SetSelectedtBitplanes(0xA5C3);
    CustomFilterSettings custom;
    custom.contrast = 130;
    custom.blue = -30;
    custom.blackAndWhite = c.mode == DisplayComposer::PresentationCustom ? 1 : 0;

    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&working, c.mode, custom, &planes};
    composer.compose(in, display, presentation);

    // Change pixels and planes inside the area only.
    const QRect inside = c.area.intersected(QRect(0, 0, 97, 61));
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The area
    // QRect(90, 55, 30, 30) is cut to 7 x 6 pixels, so y runs from 55 to 60 and x from 90 to 96.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            working.mat().at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 7), uchar(y * 3), uchar(x + y));
            // The shift gives 0x0100, 0x0200, 0x0400 or 0x0800. The mask 0xA5C3 shows the first
            // and third and hides the others, so the change touches shown and hidden planes alike.
            planes.SetBitplaneValue(x, y, 0x0100 << ((x + y) % 4), true);
        }
    }
    const std::uint64_t generation = composer.generation();
    const QRect rebuilt = composer.composeArea(in, display, presentation, c.area);
    EXPECT_EQ(rebuilt, inside);
    EXPECT_GT(composer.generation(), generation);

    CImageInfo fullDisplay;
    std::unique_ptr<CImageInfo> fullPresentation;
    DisplayComposer().compose(in, fullDisplay, fullPresentation);
    EXPECT_TRUE(samePixels(display, fullDisplay));
    if (c.mode != DisplayComposer::PresentationNone) {
        ASSERT_TRUE(presentation && fullPresentation);
        EXPECT_TRUE(samePixels(*presentation, *fullPresentation));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndAreas, AreaRebuild,
    ::testing::Values(AreaCase{DisplayComposer::PresentationNone, QRect(10, 5, 20, 9)},
                      AreaCase{DisplayComposer::PresentationNone, QRect(90, 55, 30, 30)}, // beyond the edge
                      AreaCase{DisplayComposer::PresentationNone, QRect(0, 0, 1, 1)},
                      AreaCase{DisplayComposer::PresentationGrayscale, QRect(40, 20, 17, 33)},
                      AreaCase{DisplayComposer::PresentationCustom, QRect(3, 50, 60, 11)}));

TEST(DisplayComposer, AreaRebuildFallsBackToFullWhenTheInputsChanged)
{
    CImageInfo working = noiseImage(40, 30, 6);
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    composer.compose({&working, DisplayComposer::PresentationNone, {}, nullptr}, display, presentation);

    // Another mode than the last full rebuild: everything is rebuilt.
    EXPECT_EQ(composer.composeArea({&working, DisplayComposer::PresentationGrayscale, {}, nullptr}, display,
                                   presentation, QRect(1, 1, 2, 2)),
              QRect(0, 0, 40, 30));
    CImageInfo grey;
    grey.BlackAndWhiteFilter(working, 1, 1, 1);
    EXPECT_TRUE(samePixels(display, grey));

    // Another image size: likewise.
    CImageInfo larger = noiseImage(50, 30, 7);
    // The last full rebuild was the grayscale one of 40 x 30 pixels just above, so only the size
    // differs here.
    EXPECT_EQ(composer.composeArea({&larger, DisplayComposer::PresentationGrayscale, {}, nullptr}, display,
                                   presentation, QRect(1, 1, 2, 2)),
              QRect(0, 0, 50, 30));
}

TEST(DisplayComposer, PlanesOfAnotherSizeAreMergedWhereBothExist)
{
    CImageInfo working = noiseImage(20, 10, 8);
    // Wider but shorter than the image: the two share 20 x 5 pixels, so (19, 4) is the last pixel
    // with planes and row 5 the first without.
    CBitplaneBuffer wider(30, 5);
    for (int i = 0; i < 30 * 5; ++i)
        wider.GetBitplanes()[i] = 0x1;
    wider.SetSelectedtBitplanes(0x1);
    DisplayComposer composer;
    CImageInfo display;
    std::unique_ptr<CImageInfo> presentation;
    const DisplayComposer::Inputs in{&working, DisplayComposer::PresentationNone, {}, &wider};
    composer.compose(in, display, presentation);
    EXPECT_EQ(pixel(display, 19, 4), colourOf(0x1));
    EXPECT_EQ(pixel(display, 19, 5), pixel(working, 19, 5));
    // An area reaching beyond both stays within both.
    EXPECT_EQ(composer.composeArea(in, display, presentation, QRect(15, 0, 100, 100)), QRect(15, 0, 5, 10));
    // The returned area is cut to the image, not to the planes: it is 10 rows high although the
    // planes end after 5. Below them the image must show unchanged.
    EXPECT_EQ(pixel(display, 15, 9), pixel(working, 15, 9));
}

} // namespace

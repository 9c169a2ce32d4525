/*
 * Checks that an ImageViewModel keeps its working image, its bitplane buffer and its display copy
 * in step. A call changes the image or the planes, the view rebuilds the display copy from both,
 * and the tests compare pixels of that copy or of the picture handed to the painting. They also
 * cover refused input, the retained planes, the presentation copy and the image buffers. Those
 * buffers live in a shared instance that outlasts a single view.
 */
#include "view/ImageViewModel.h"

#include "ScriptedPromptsGuard.h"
#include "ViewTestSupport.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/measures/MeasurementROI.h"
#include "view/DisplayComposer.h"
#include "view/ImagesBuffer.h"

#include <gtest/gtest.h>

namespace {

// Takes a plane's bit mask, such as 0x4, not its index. The channels are reversed because OpenCV
// pixels are stored blue first.
cv::Vec3b planeColour(int plane)
{
    const COLORREF c = CBitplaneBuffer::GetBitplanesColor(plane);
    return cv::Vec3b(GetBValue(c), GetGValue(c), GetRValue(c));
}

// A view that cannot have a display buffer wider than 300 pixels.
class StarvedView : public TestView
{
protected:
    // Refuses by width alone and leaves the real allocation to the base class, so a failure can be
    // provoked without using up memory.
    bool AllocateDisplayBuffer(CImageInfo &display, const QSize &size) override
    {
        return size.width() <= 300 && TestView::AllocateDisplayBuffer(display, size);
    }
};

TEST(ImageViewModel, ADisplayBufferThatCannotBeHadIsReported)
{
    ScriptedPromptsGuard prompts;
    StarvedView view;
    const CImageInfo small = positionImage(200, 100);
    // This one succeeds, which gives the display copy a known width of 200 that the check after
    // the failure can recognise.
    EXPECT_EQ(view.SetImage(&small, 1, 1), 1);

    // 400 x 300 pixels of 4 bytes are 480000 bytes, 0.46 Mb.
    prompts.expectMessage(QStringLiteral("Out of memory when trying to allocate a 32 bit display buffer of 0.46 Mb!"));
    // The message has to be announced to the prompts before the SetImage call that raises it.
    const CImageInfo big = positionImage(400, 300);
    EXPECT_EQ(view.SetImage(&big, 1, 1), 0);
    // The image is taken but not shown: the display copy stays the old one.
    EXPECT_EQ(view.GetImage()->GetWidth(), 400);
    // The two widths differ on purpose: after a failed allocation the working image and the
    // display copy no longer match, and the 0 returned is how the caller learns of it.
    EXPECT_EQ(view.GetDisplayImage()->GetWidth(), 200);
    EXPECT_TRUE(prompts.allConsumed());
}

TEST(ImageViewModel, StartsWithTheStartImageAndPlanesOfItsSize)
{
    TestView view;
    const CImageInfo *image = view.GetImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 768);
    EXPECT_EQ(image->GetHeight(), 576);
    EXPECT_EQ(image->GetWhiteBalanceValue(QPoint(400, 300)), RGB(10, 10, 10));
    ASSERT_TRUE(view.GetBitplaneBuffer());
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 768);
    EXPECT_EQ(view.GetBitplaneBuffer()->GetHeight(), 576);
    EXPECT_EQ(view.GetDisplayImage()->GetWidth(), 768);
    // With no region chosen, the whole image serves as the region, so its rectangle follows the
    // image size.
    EXPECT_EQ(view.GetROI()->GetROIType(), CMeasurementROI::WholeImage);
    EXPECT_EQ(view.GetROIRect(), QRect(0, 0, 768, 576));
}

TEST(ImageViewModel, SetImageCopiesAndRebuildsAndTakesTheWorkingImageItselfWithoutACopy)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    ASSERT_EQ(view.SetImage(&image, 1, 1), 1);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 5, 7), pixelAt(image, 5, 7));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 64);
    // Overwrites the caller's image after the call. The old pixel (5, 7, 12) in the view shows
    // that nothing is shared between the two.
    image.ClearToColor(RGB(1, 1, 1)); // the view holds its own copy
    EXPECT_EQ(pixelAt(*view.GetImage(), 5, 7), cv::Vec3b(5, 7, 12));

    // A change to the working image shows after SetImage with the working image itself.
    view.GetImage()->mat().at<cv::Vec3b>(7, 5) = cv::Vec3b(200, 100, 50);
    // The pixel was written straight into the matrix, addressed as row 7, column 5, which does not
    // refresh the display. Passing the view its own image makes it rebuild from what it already
    // holds.
    ASSERT_EQ(view.SetImage(view.GetImage(), 0, 0), 1);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 5, 7), cv::Vec3b(200, 100, 50));
    EXPECT_EQ(view.SetImage(nullptr, 1, 1), 0);
}

// The painting takes the display copy's own pixels, not a 32-bit copy of them: the picture painted
// is the display copy, planes included, and a rebuild hands it over as a new picture (its key
// changes), so that nothing that keeps pictures by key shows a stale one.
TEST(ImageViewModel, ThePaintingTakesTheDisplayCopyItselfAndEveryRebuildAsANewPicture)
{
    TestView view;
    const CImageInfo image = positionImage(64, 48);
    ASSERT_EQ(view.SetImage(&image, 1, 1), 1);
    view.GetBitplaneBuffer()->SetBitplaneValue(10, 20, 0x0004, true);
    view.AddBitplanesToSelection(0x0004);
    // Setting a plane value goes to the buffer directly, so the display is rebuilt here before the
    // picture is fetched.
    view.UpdateDisplay(nullptr);
    const QImage first = view.GetDisplayUpload();
    const cv::Mat &display = view.GetDisplayImage()->mat();
    ASSERT_EQ(first.size(), QSize(64, 48));
    // Compares addresses, not pixels: the picture must point into the memory of the display copy.
    EXPECT_EQ(first.constBits(), display.data) << "no copy beside the display copy";
    const cv::Vec3b plane = planeColour(0x4);
    // qRgb takes red first while the OpenCV pixel holds blue first, hence the indexes 2, 1, 0.
    EXPECT_EQ(first.pixel(10, 20), qRgb(plane[2], plane[1], plane[0]));
    const cv::Vec3b at = pixelAt(image, 5, 7);
    EXPECT_EQ(first.pixel(5, 7), qRgb(at[2], at[1], at[0]));
    const qint64 key = first.cacheKey();
    EXPECT_EQ(view.GetDisplayUpload().cacheKey(), key) << "nothing rebuilt, the same picture";
    // Nothing in image or planes has changed, yet the rebuild alone must give a new key.
    view.UpdateDisplay(nullptr);
    EXPECT_NE(view.GetDisplayUpload().cacheKey(), key);
}

TEST(ImageViewModel, RestoringImagesOfTheSameOrAnotherSize)
{
    TestView view;
    CImageInfo wider;
    wider.InitImage(769, 576, RGB(50, 50, 50));
    // One extra column is enough for a refusal, which leaves the old image in place.
    EXPECT_EQ(view.RestoreImageSameSize(&wider), 0);
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);
    EXPECT_EQ(view.GetImage()->GetWhiteBalanceValue(QPoint(1, 1)), RGB(10, 10, 10));

    CImageInfo same;
    same.InitImage(768, 576, RGB(50, 60, 70));
    EXPECT_EQ(view.RestoreImageSameSize(&same), 1);
    EXPECT_EQ(view.GetDisplayImage()->GetWhiteBalanceValue(QPoint(1, 1)), RGB(50, 60, 70));

    // A mark is set first so that its absence afterwards proves the clearing.
    view.GetBitplaneBuffer()->SetBitplaneValue(3, 3, 0x1, true);
    EXPECT_EQ(view.RestoreImageClearBitplanes(&wider), 1);
    EXPECT_EQ(view.GetImage()->GetWidth(), 769);
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 769);
    // The buffer is stored row by row in the new width, so (3, 3) is now entry 3 * 769 + 3 = 2310.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetBitplanes()[3 * 769 + 3], 0);
}

TEST(ImageViewModel, ClearImageMakesABlackStartSizedImage)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    // A zoom other than 1 is needed here, or the check at the end could not tell a reset from no
    // change.
    view.SetZoom(2.0);
    view.ResetImageAndView();
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);
    // The cleared image is black, unlike the start image of the same size with its grey of (10,
    // 10, 10).
    EXPECT_EQ(view.GetImage()->GetWhiteBalanceValue(QPoint(100, 100)), RGB(0, 0, 0));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 768);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
}

TEST(ImageViewModel, ShownHiddenAndCurrentBitplanes)
{
    TestView view;
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    planes.SetBitplaneValue(10, 10, 0x4, true);
    planes.SetBitplaneValue(20, 20, 0x10, true);
    // Used as the expected colour at (20, 20) as well, which relies on the start image having the
    // same colour at both places.
    const cv::Vec3b background = pixelAt(*view.GetImage(), 10, 10);

    view.SetSelectedBitplanes(0x4);
    // Showing a single plane also makes it the current one.
    EXPECT_EQ(view.GetCurrentBitplane(), 0x4);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 10, 10), planeColour(0x4));
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 20, 20), background);

    view.AddBitplanesToSelection(0x10);
    // Adding a plane makes the added one current, although 0x4 is still shown beside it.
    EXPECT_EQ(view.GetCurrentBitplane(), 0x10);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 20, 20), planeColour(0x10));

    // Two planes shown: the current one stays.
    view.SetSelectedBitplanes(0x14);
    EXPECT_EQ(view.GetCurrentBitplane(), 0x10);

    // Toggling flips only the given bit: 0x14 without 0x10 leaves 0x4, and the second toggle
    // brings back 0x14. The plane's pixels are kept while it is hidden.
    view.ToggleBitplanes(0x10);
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x4);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 20, 20), background);
    view.ToggleBitplanes(0x10);
    EXPECT_EQ(planes.GetSelectedBitplaneMask(), 0x14);

    // Clearing erases the pixels of plane 0x4, whereas toggling only hides a plane. Plane 0x10
    // must not be affected.
    view.ClearBitplanes(0x4);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 10, 10), background);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 20, 20), planeColour(0x10));
}

TEST(ImageViewModel, RetainedBitplanesComeBack)
{
    TestView view;
    CBitplaneBuffer &planes = *view.GetBitplaneBuffer();
    planes.SetBitplaneValue(1, 2, 0x1, true);
    // Has to come before the clearing, since it saves the planes as they are at this moment.
    view.RetainBitplanes();
    view.OnClearAllBitplanes();
    EXPECT_EQ(planes.GetBitplanes()[2 * 768 + 1], 0);
    view.RestoreBitplanes();
    EXPECT_EQ(planes.GetBitplanes()[2 * 768 + 1], 0x1);
    view.ClearRetainedBitplanes();
    // With nothing retained, a restore empties the planes. The 0x1 brought back by the restore
    // before does not stay.
    view.RestoreBitplanes();
    EXPECT_EQ(planes.GetBitplanes()[2 * 768 + 1], 0);
}

TEST(ImageViewModel, ThresholdsShowTheirPlanes)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    // Blue (= x) from 10 to 20, any green and red.
    view.ThresholdRGB({.bitplane = 2, .blueHigh = 20, .greenHigh = 255, .redHigh = 255, .blueLow = 10});
    // Index 2 is bit 1 << 2 = 0x4. Column 15 has blue 15, inside 10 to 20, and gets the plane's
    // colour, while column 25 lies outside and keeps its own.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x4);
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 15, 3), planeColour(0x4));
    EXPECT_EQ(pixelAt(*view.GetDisplayImage(), 25, 3), pixelAt(image, 25, 3));
    // An index outside the planes does nothing.
    view.ThresholdRGB({.bitplane = 16, .blueHigh = 255, .greenHigh = 255, .redHigh = 255});
    // Indexes 16 and -1 lie just beyond the two ends of the range, so neither may change the mask.
    view.ThresholdHLS({.bitplane = -1, .saturationHigh = 255, .hueEnd = 255, .intensityHigh = 255});
    EXPECT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x4);
    // No plane enabled shows no plane.
    IntensityThresholdParams intensity;
    // A range without its enabled flag has no effect, so the mask stays 0x4.
    intensity.high[0] = 255;
    view.ThresholdIntensity(intensity);
    EXPECT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x4);
    intensity.enabled[0] = 1;
    view.ThresholdIntensity(intensity);
    // The enabled plane 0 joins those already shown: 0x4 | 0x1 = 0x5.
    EXPECT_EQ(view.GetBitplaneBuffer()->GetSelectedBitplaneMask(), 0x5);
}

TEST(ImageViewModel, PresentationCopyIsWhatProcessingWorksOn)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    // These checks compare pointers: without a presentation filter, processing gets the working
    // image itself and not an equal copy.
    EXPECT_EQ(view.GetImageForProcessing(), view.GetImage());
    view.SetPresentationFilter(DisplayComposer::PresentationGrayscale);
    ASSERT_TRUE(view.GetPresentationImage());
    EXPECT_EQ(view.GetImageForProcessing(), view.GetPresentationImage());
    const cv::Vec3b grey = pixelAt(*view.GetPresentationImage(), 30, 20);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    // Resetting drops the presentation copy, so a pointer taken from GetPresentationImage before
    // must not be used after this.
    view.ResetPresentationFilter();
    EXPECT_FALSE(view.GetPresentationImage());
    EXPECT_EQ(view.GetImageForProcessing(), view.GetImage());
}

TEST(ImageViewModel, Thumbnails)
{
    TestView view;
    const std::unique_ptr<CImageInfo> thumbnail = view.CreateThumbnail(180);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetWidth(), 180);
    // Exact proportion would give 576 * 180 / 768 = 135. The expected 144 equals 576 / 4, where 4
    // is the whole part of 768 / 180.
    EXPECT_EQ(thumbnail->GetHeight(), 144);
    // A thumbnail must be narrower than the image and wider than nothing. Otherwise the result is
    // null, which callers have to check.
    EXPECT_FALSE(view.CreateThumbnail(768));
    EXPECT_FALSE(view.CreateThumbnail(0));
}

TEST(ImageViewModel, PreviewBlockBesideTheDialog)
{
    TestView view;
    CImageInfo image = positionImage(768, 576);
    view.SetImage(&image, 1, 1);

    // A dialog at the left edge: the block is taken right of it. Columns from (0 + 100 + 10) - 1,
    // rows from the top 576 - trunc(576 - 31) = 31 - 1.
    std::unique_ptr<CImageInfo> block = view.ExtractSubImageAt(180, 120, QRect(0, 0, 100, 50), 10, 30);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetWidth(), 180);
    EXPECT_EQ(block->GetHeight(), 120);
    EXPECT_EQ(pixelAt(*block, 0, 0), pixelAt(image, 109, 30));
    // The far corner shows that the block is taken pixel for pixel, without scaling: 109 + 179 =
    // 288 and 30 + 119 = 149.
    EXPECT_EQ(pixelAt(*block, 179, 119), pixelAt(image, 288, 149));

    // A dialog low down: rows below the image are black.
    block = view.ExtractSubImageAt(180, 120, QRect(600, 500, 100, 50), 10, 30);
    ASSERT_TRUE(block);
    // Left of the dialog: column (600 - 10) - 180 - 1; top row 575 - trunc(576 - 531).
    EXPECT_EQ(pixelAt(*block, 0, 0), pixelAt(image, 409, 530));
    // The top row is 575 - 45 = 530, so block row 45 is image row 575, the last one. Row 46 has no
    // source and is black.
    EXPECT_EQ(pixelAt(*block, 0, 45), pixelAt(image, 409, 575));
    EXPECT_EQ(pixelAt(*block, 0, 46), cv::Vec3b(0, 0, 0));
    // A block as wide as the image is refused even though it is only 10 rows high.
    EXPECT_FALSE(view.ExtractSubImageAt(768, 10, QRect(0, 0, 10, 10), 10, 30));
}

TEST(ImageViewModel, ImageBuffers)
{
    // The buffers are shared by the whole process. Deleting them here and at the end keeps images
    // from passing between tests.
    CImagesBuffer::DeleteInstance();
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    // Slots 5 and -1 are out of range. The 0 returned is the only sign that nothing was stored.
    EXPECT_EQ(view.StoreImageInBuffer(5), 0);
    EXPECT_EQ(view.StoreImageInBuffer(-1), 0);
    ASSERT_EQ(view.StoreImageInBuffer(2), 1);

    // Brings the image back to 768 x 576, so that the restored width of 64 can be told apart. It
    // also leaves the planes 768 wide for the checks below.
    view.ClearImage();
    // Slot 3 was never filled. The failed restore must leave the current image alone.
    EXPECT_EQ(view.RestoreImageFromBuffer(3), 0);
    EXPECT_EQ(view.GetImage()->GetWidth(), 768);

    // Restoring keeps the planes as they are: no fitting to the restored image.
    ASSERT_EQ(view.RestoreImageFromBuffer(2), 1);
    EXPECT_EQ(view.GetImage()->GetWidth(), 64);
    EXPECT_EQ(pixelAt(*view.GetImage(), 9, 8), pixelAt(image, 9, 8));
    EXPECT_EQ(view.GetBitplaneBuffer()->GetWidth(), 768);
    // The planes are larger than the image: the display still has the image's pixels only.
    EXPECT_EQ(view.GetDisplayImage()->GetWidth(), 64);

    view.ClearImageBuffers();
    EXPECT_EQ(view.RestoreImageFromBuffer(2), 0);
    CImagesBuffer::DeleteInstance();
}

TEST(ImageViewModel, DisplayUploadFollowsTheDisplayCopy)
{
    TestView view;
    CImageInfo image = positionImage(64, 48);
    view.SetImage(&image, 1, 1);
    const QImage &upload = view.GetDisplayUpload();
    ASSERT_EQ(upload.size(), QSize(64, 48));
    // At (10, 20) the test image has blue 10, green 20 and red 30, and qRgb names them in the
    // opposite order.
    EXPECT_EQ(upload.pixel(10, 20), qRgb(30, 20, 10));

    view.GetBitplaneBuffer()->SetBitplaneValue(10, 20, 0x1, true);
    view.SetSelectedBitplanes(0x1);
    // The picture is fetched again after the selection has rebuilt the display. Plane 0x1 is drawn
    // in red and covers the image's own colour.
    EXPECT_EQ(view.GetDisplayUpload().pixel(10, 20), qRgb(255, 0, 0));
}

} // namespace

/*
 * Checks CImageInfo, an image whose pixels are an OpenCV matrix of 24-bit blue, green, red rows
 * padded to four bytes, together with its calibration, texts, annotations and packed-bitmap form,
 * and checks the arena allocator from the imaging namespace. Small helpers build packed bitmaps
 * byte by byte, so the importer reads input that the class did not produce itself. Refusal tests
 * start from a filled image, make the bad call and compare the result with a freshly made pattern
 * image. Two pieces of state reach beyond a single test: the static count of living annotations,
 * which the ownership test sets to zero first, and the ASAN_OPTIONS variable, which the memory
 * test puts back.
 */
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/ImagingDetail.h"

#include "ImageSupport.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPoint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <vector>

namespace {

using imagetest::patternImage;

// Sizes are compared first because cv::norm throws on matrices of different size, and two empty
// images count as equal without calling it. NORM_INF is the largest difference in a channel, so 0
// means identical pixels; padding bytes lie outside the columns and are not compared.
bool samePixels(const CImageInfo &a, const CImageInfo &b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight()
           && (a.IsEmpty() || cv::norm(a.mat(), b.mat(), cv::NORM_INF) == 0);
}

// A marker annotation that counts how many of its kind are alive.
class CountedAnnotation : public CAnnotation
{
public:
    explicit CountedAnnotation(int value) : m_value(value) { ++s_alive; }
    // Needs its own increment: a default copy constructor would skip it while the destructor still
    // decrements, and the count would fall below the number of living objects.
    CountedAnnotation(const CountedAnnotation &other) : CAnnotation(other), m_value(other.m_value) { ++s_alive; }
    ~CountedAnnotation() override { --s_alive; }
    // Goes through the copy constructor, so a clone is counted like an annotation made directly.
    std::unique_ptr<CAnnotation> clone() const override { return std::make_unique<CountedAnnotation>(*this); }
    int value() const { return m_value; }
    // Shared by the whole process, so a test that checks absolute counts has to set it to zero
    // first.
    static inline int s_alive = 0;

private:
    int m_value;
};

// ---- Packed bitmaps written by hand, as other programs put them on the clipboard.

void put16(std::vector<std::uint8_t> &out, int v)
{
    // Low byte first, as the bitmap format wants: 24 becomes 24, 0.
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Writes four bytes, lowest first. A negative number cast by the caller keeps its two's complement
// form: -2 becomes FE FF FF FF.
void put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// Builds the 40-byte information header field by field, so the order of the calls is the layout:
// width at byte 4, height at 8, planes at 12, bit count at 14, compression at 16, colours used at
// 32. Palette, masks and rows are appended by the caller.
std::vector<std::uint8_t> dibHeader(int width, int height, int bits, std::uint32_t compression = 0,
                                    std::uint32_t colorsUsed = 0, int planes = 1)
{
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, std::uint32_t(width));
    // A negative height is valid input and marks a bitmap stored from the top row down.
    put32(out, std::uint32_t(height));
    put16(out, planes);
    put16(out, bits);
    put32(out, compression);
    // The image size at byte 20 stays 0, so the reader has to work out the length of the rows from
    // width, height and bit count.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, colorsUsed);
    put32(out, 0);
    return out;
}

void append(std::vector<std::uint8_t> &out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(std::uint8_t(b));
}

} // namespace

TEST(ImageInfo, NewImageIsEmptyAndUncalibrated)
{
    CImageInfo image;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetMagnification(), "N/A");
    EXPECT_EQ(image.GetUnit(), "pixels");
    EXPECT_EQ(image.GetPixelSize(), 1.0);
    EXPECT_EQ(image.GetXYRatio(), 1.0);
    EXPECT_EQ(image.GetScaleFactor(), 1.0);
    EXPECT_FALSE(image.GetImageID().isEmpty());
    // An image without pixels has nothing to deliver, so the call reports failure even with a null
    // buffer of length 0.
    EXPECT_EQ(image.GetD2D1BitmapBuffer(nullptr, 0), 0);
}

TEST(ImageInfo, InitImageFillsWithTheColourAndPadsRowsToFourBytes)
{
    // The stride is three bytes a pixel rounded up to a multiple of four: width 1 gives 3, so 4;
    // width 5 gives 15, so 16; width 4 gives 12 and needs no padding.
    struct Case { int width; int stride; };
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{7, 24}, Case{640, 1920}}) {
        SCOPED_TRACE(c.width);
        CImageInfo image;
        // An assertion, not an expectation, because the loops below read rows that would not exist
        // after a failure.
        ASSERT_NE(image.InitImage(c.width, 3, RGB(10, 20, 30)), 0);
        EXPECT_EQ(image.GetStride(), c.stride);
        // The real step of the matrix has to agree with the reported stride, or code that walks
        // rows by one of them would drift off the pixels.
        EXPECT_EQ(int(image.mat().step[0]), c.stride);
        EXPECT_EQ(image.GetSize(), std::size_t(c.stride) * 3);
        EXPECT_EQ(image.GetBitCount(), 24);
        EXPECT_EQ(image.mat().type(), CV_8UC3);
        for (int y = 0; y < 3; ++y) {
            const uchar *row = image.mat().ptr(y);
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(row[3 * x], 30);     // blue
                EXPECT_EQ(row[3 * x + 1], 20); // green
                EXPECT_EQ(row[3 * x + 2], 10); // red
            }
            // Padding must be zero, not leftover memory. At widths 4 and 640 the rows have no
            // padding and the loop does not run.
            for (int i = c.width * 3; i < c.stride; ++i)
                EXPECT_EQ(row[i], 0) << "padding byte " << i;
        }
        const BitmapInfoHeader header = image.GetBitmapInfoHeader();
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, 3);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biSizeImage, std::uint32_t(c.stride * 3));
    }
}

// The padded rows are a view into a wider buffer; OpenCV must still see the view as the whole
// matrix, or its border handling would read the padding as pixels beyond the right edge.
TEST(ImageInfo, PaddedPixelsLookWholeToOpenCv)
{
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(5, 3, RGB(100, 100, 100)));
    cv::Size whole;
    cv::Point offset;
    // OpenCV works out the size of the parent matrix from the data pointers and the step, so a
    // plain view into wider rows could report more than 5 columns here.
    image.mat().locateROI(whole, offset);
    EXPECT_EQ(whole, cv::Size(5, 3));
    EXPECT_EQ(offset, cv::Point(0, 0));
    // Five pixels take bytes 0 to 14 of a 16-byte row, so byte 15 is the only padding byte.
    for (int y = 0; y < 3; ++y)
        image.mat().ptr(y)[15] = 255; // padding byte
    cv::Mat blurred;
    // At column 4 the 3 x 3 window reaches one column past the edge. Mirrored at the border it
    // sees only 100; if the padding were read as a pixel, blue would be (6 * 100 + 3 * 255) / 9,
    // about 152.
    cv::blur(image.mat(), blurred, cv::Size(3, 3));
    EXPECT_EQ(blurred.at<cv::Vec3b>(1, 4), cv::Vec3b(100, 100, 100));
}

// The pixel matrix carries the allocator of the padded layout, so an OpenCV function that
// re-creates it as its output at another size still gives padded rows.
TEST(ImageInfo, OpenCvOutputIntoThePixelsKeepsThePaddedLayout)
{
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(8, 4, RGB(10, 20, 30)));
    cv::Mat source = image.mat().clone();
    cv::resize(source, image.mat(), cv::Size(7, 3));
    EXPECT_EQ(image.GetWidth(), 7);
    // Seven pixels take 21 bytes. OpenCV's default allocation would give a step of 21, so 24 shows
    // that the padded allocator made the new buffer.
    EXPECT_EQ(int(image.mat().step[0]), 24);
    EXPECT_EQ(image.GetStride(), 24);
    EXPECT_EQ(image.mat().at<cv::Vec3b>(2, 6), cv::Vec3b(30, 20, 10));
    // The resize writes only pixels, so bytes 21 to 23 are zero only if the allocation cleared
    // them.
    for (int y = 0; y < 3; ++y)
        for (int i = 21; i < 24; ++i)
            EXPECT_EQ(image.mat().ptr(y)[i], 0);
}

// Large pixel buffers are rounded up to huge pages; the rows keep their padded layout all the same.
TEST(ImageInfo, LargeImagesKeepThePaddedLayout)
{
    // 1601 pixels take 4803 bytes and get one byte of padding, 2047 take 6141 and get three. With
    // 1200 rows both buffers exceed 5 MB.
    for (const int width : {1601, 2047}) {
        CImageInfo image;
        ASSERT_TRUE(image.InitImage(width, 1200, RGB(10, 20, 30)));
        // Adding 3 and clearing the two lowest bits rounds up to a multiple of four: 4803 becomes
        // 4806, then 4804.
        const int stride = (width * 3 + 3) & ~3;
        EXPECT_EQ(image.GetStride(), stride);
        EXPECT_EQ(image.mat().at<cv::Vec3b>(1199, width - 1), cv::Vec3b(30, 20, 10));
        for (const int y : {0, 600, 1199})
            for (int i = width * 3; i < stride; ++i)
                EXPECT_EQ(image.mat().ptr(y)[i], 0) << width << " row " << y;
    }
}

// Matrices cut from one arena hold their own pixels, a block is cut again once its matrices are
// gone, and a matrix may outlive the arena.
TEST(ImageInfo, BufferArenaMatricesAreDistinctReusedAndMayOutliveIt)
{
    // Declared outside the inner block so that it is still alive when the arena is destroyed.
    cv::Mat survivor;
    {
        imaging::BufferArena arena;
        std::vector<cv::Mat> cut(5);
        for (int i = 0; i < 5; ++i) {
            // The allocator must be set before create(), which is the call that allocates with it.
            cut[i].allocator = arena.allocator();
            cut[i].create(700 + i, 900, i % 2 ? CV_32F : CV_8U);
            cut[i].setTo(i + 1);
        }
        // Checked only after the five matrices are filled, each with its own value, so an overlap
        // would show as a wrong minimum or maximum in the one written earlier.
        for (int i = 0; i < 5; ++i) {
            double low = 0, high = 0;
            cv::minMaxLoc(cut[i], &low, &high);
            EXPECT_EQ(low, i + 1) << i;
            EXPECT_EQ(high, i + 1) << i;
        }
        // Re-created at its size the matrix keeps its buffer; OpenCV output keeps the arena.
        const uchar *first = cut[0].data;
        cv::add(cut[0], cv::Scalar(1), cut[0]);
        EXPECT_EQ(cut[0].data, first);
        EXPECT_EQ(cut[0].u->currAllocator, arena.allocator());
        // The address of the first matrix cut is where a reused block is expected to start again.
        const uchar *block = cut[0].data;
        // Shares the buffer of the fifth matrix by reference count, so clearing the vector frees
        // the other four but not this one.
        survivor = cut[4];
        cut.clear();
        // The block still holds the survivor: a new matrix comes after it, not over it.
        cv::Mat next;
        next.allocator = arena.allocator();
        next.create(10, 10, CV_8U);
        EXPECT_TRUE(next.data < survivor.data || next.data >= survivor.dataend);
        // Both have to go: a single living matrix is enough to keep the block from being cut from
        // its start.
        survivor.release();
        next.release();
        cv::Mat again;
        again.allocator = arena.allocator();
        again.create(10, 10, CV_8U);
        EXPECT_EQ(again.data, block);
        // The locals are destroyed before the arena, which was declared first, so from the closing
        // brace on the survivor alone holds this buffer.
        survivor = again;
        survivor.setTo(7);
    }
    EXPECT_EQ(cv::countNonZero(survivor == 7), 100);

    // The survivor still names the arena's allocator: re-created at another size, and as an OpenCV
    // output, after its last buffer from the arena went (the sanitizers see a use of freed memory).
    survivor.create(30, 20, CV_32F);
    survivor.setTo(2.5);
    EXPECT_EQ(cv::countNonZero(survivor == 2.5), 600);
    const cv::Mat source(40, 50, CV_8U, cv::Scalar(9));
    // The output takes the type of the source, so the survivor changes from float to 8 bits as
    // well as in size and must be allocated anew: 25 * 20 gives the 500 pixels counted below.
    cv::resize(source, survivor, cv::Size(25, 20), 0, 0, cv::INTER_NEAREST);
    EXPECT_EQ(survivor.type(), CV_8U);
    EXPECT_EQ(cv::countNonZero(survivor == 9), 500);
    cv::Mat copy = survivor; // a copy names the allocator too
    survivor.release();
    // After the survivor's release this matrix is the last holder of the buffer, so creating it at
    // a new size frees the old memory and allocates again through the same allocator.
    copy.create(8, 8, CV_16U);
    copy.setTo(3);
    EXPECT_EQ(cv::countNonZero(copy == 3), 64);

    // A new arena works as the first did, beside matrices that outlived an older one.
    imaging::BufferArena arena;
    cv::Mat fresh;
    fresh.allocator = arena.allocator();
    fresh.create(16, 16, CV_8U);
    fresh.setTo(4);
    // Allocates through the older arena's allocator while the new arena is in use. The different
    // values, 4 and 5, would expose shared memory when both are counted.
    copy.create(12, 12, CV_8U);
    copy.setTo(5);
    EXPECT_EQ(cv::countNonZero(fresh == 4), 256);
    EXPECT_EQ(cv::countNonZero(copy == 5), 144);
}

TEST(ImageInfo, InitImageRefusesSizesOfZeroOrLessAndKeepsTheImage)
{
    CImageInfo image = patternImage(5, 4);
    const QString id = image.GetImageID();
    // Only one side is bad in each pair, so width and height must each be checked on their own.
    for (const auto &[w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 4}, std::pair{4, -7}}) {
        EXPECT_EQ(image.InitImage(w, h, RGB(1, 2, 3)), 0);
        EXPECT_TRUE(samePixels(image, patternImage(5, 4)));
        // The ID stays too, which means a refusal must come before anything of the old image is
        // reset.
        EXPECT_EQ(image.GetImageID(), id);
    }
}

TEST(ImageInfo, InitImageGivesANewImageWithDefaultData)
{
    CImageInfo image = patternImage(2, 2);
    image.SetPixelSize(0.5);
    image.SetUnit("mm");
    image.SetTitle("old");
    image.AddAnnotation(std::make_unique<CountedAnnotation>(1));
    const QString oldId = image.GetImageID();
    ASSERT_TRUE(image.InitImage(3, 3, RGB(0, 0, 0)));
    // Initialising makes a different image, not a repainted one: ID, calibration, title and
    // annotations all start afresh.
    EXPECT_NE(image.GetImageID(), oldId);
    EXPECT_EQ(image.GetPixelSize(), 1.0);
    EXPECT_EQ(image.GetUnit(), "pixels");
    EXPECT_TRUE(image.GetTitle().isEmpty());
    EXPECT_EQ(image.GetAnnotationCount(), 0);
}

TEST(ImageInfo, CopyTakesPixelsAndEveryDatumAndStaysIndependent)
{
    CImageInfo source = patternImage(7, 5);
    source.SetTitle("IMG_7");
    source.SetDeviceName("Camera");
    source.SetInfoText("info");
    source.SetMagnification("50x");
    source.SetUnit("µm");
    source.SetPixelSize(0.3225);
    source.SetXYRatio(1.25);
    source.SetScaleFactor(2.0);
    source.SetPictureTaken(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    source.AddAnnotation(std::make_unique<CountedAnnotation>(42));

    CImageInfo copy;
    copy = source;
    EXPECT_TRUE(samePixels(copy, source));
    EXPECT_EQ(copy.GetStride(), source.GetStride());
    EXPECT_EQ(int(copy.mat().step[0]), copy.GetStride());
    // A copy keeps the ID of its source, so an ID alone does not tell two objects apart.
    EXPECT_EQ(copy.GetImageID(), source.GetImageID());
    EXPECT_EQ(copy.GetTitle(), "IMG_7");
    EXPECT_EQ(copy.GetDeviceName(), "Camera");
    EXPECT_EQ(copy.GetInfoText(), "info");
    EXPECT_EQ(copy.GetMagnification(), "50x");
    EXPECT_EQ(copy.GetUnit(), "µm");
    EXPECT_EQ(copy.GetPixelSize(), 0.3225);
    EXPECT_EQ(copy.GetXYRatio(), 1.25);
    EXPECT_EQ(copy.GetScaleFactor(), 2.0);
    EXPECT_EQ(copy.GetPictureTaken(), source.GetPictureTaken());
    ASSERT_EQ(copy.GetAnnotationCount(), 1);
    // Different pointers with the same value: the annotation was cloned. Shared objects would be
    // owned by two images at once.
    EXPECT_NE(copy.GetAnnotations()[0].get(), source.GetAnnotations()[0].get());
    EXPECT_EQ(static_cast<CountedAnnotation *>(copy.GetAnnotations()[0].get())->value(), 42);

    // Changes the copy and then looks at the source, because a shared pixel buffer would pass the
    // comparisons above.
    copy.mat().at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);
    copy.SetTitle("changed");
    EXPECT_NE(source.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(source.GetTitle(), "IMG_7");

    const CImageInfo constructed(source);
    EXPECT_TRUE(samePixels(constructed, source));

    const CImageInfo &itself = copy; // (named apart, or clang warns of the self-assignment)
    // The copy now differs from the source, so the values checked below can only be its own. An
    // assignment that freed its target before reading would lose them.
    copy = itself; // self-assignment keeps everything
    EXPECT_EQ(copy.GetTitle(), "changed");
    EXPECT_EQ(copy.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

TEST(ImageInfo, AnnotationsAreOwnedAndDieWithTheImage)
{
    CountedAnnotation::s_alive = 0;
    {
        CImageInfo image;
        CAnnotation *first = image.AddAnnotation(std::make_unique<CountedAnnotation>(1));
        CAnnotation *second = image.AddAnnotation(std::make_unique<CountedAnnotation>(2));
        // Null is refused and not stored, so the count below stays at 2.
        EXPECT_EQ(image.AddAnnotation(nullptr), nullptr);
        EXPECT_EQ(image.GetAnnotationCount(), 2);
        EXPECT_TRUE(image.HasAnnotation(second));

        // Ownership passes to the caller. The object lives on in this pointer, so the address can
        // still be looked up below and is simply no longer found.
        std::unique_ptr<CAnnotation> taken = image.RemoveAnnotation(first);
        EXPECT_EQ(taken.get(), first);
        EXPECT_FALSE(image.HasAnnotation(first));
        EXPECT_EQ(image.RemoveAnnotation(first), nullptr);
        taken.reset();
        EXPECT_EQ(CountedAnnotation::s_alive, 1);

        // Copying clones the one remaining annotation, which brings the count to 2; clearing the
        // copy must leave the original's annotation alive.
        CImageInfo copy(image);
        EXPECT_EQ(CountedAnnotation::s_alive, 2);
        copy.RemoveAllAnnotations();
        EXPECT_EQ(copy.GetAnnotationCount(), 0);
        EXPECT_EQ(CountedAnnotation::s_alive, 1);
    }
    EXPECT_EQ(CountedAnnotation::s_alive, 0);
}

// Runs in a process of its own: caps the address space just above what is in use, then copies a
// 48 MB image. Exit code 0: std::bad_alloc came and the target kept its pixels and data.
[[noreturn]] void assignUnderMemoryCap()
{
    CImageInfo big;
    // Code 3 tells a failed preparation apart from a failed check. The pixels take 4000 * 3 * 4000
    // bytes, and they are allocated before the cap so that they count as memory in use.
    if (!big.InitImage(4000, 4000, RGB(1, 2, 3)))
        _exit(3);
    CImageInfo target = patternImage(3, 3);
    target.SetTitle("target");
    const cv::Vec3b centre = target.mat().at<cv::Vec3b>(1, 1);
    long pages = 0;
    // The first field of statm is the total size of the address space in pages, which is the
    // quantity RLIMIT_AS limits.
    std::ifstream("/proc/self/statm") >> pages;
    // Leaves 8 MiB of room: enough for small allocations on the way, far too little for the 48 MB
    // copy. With 100000 pages of 4096 bytes the limit is 409600000 + 8388608 bytes.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (8 << 20);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    try {
        target = big;
    } catch (const std::bad_alloc &) {
        const bool kept = target.GetTitle() == "target" && target.GetWidth() == 3
                          && target.mat().at<cv::Vec3b>(1, 1) == centre;
        // Leaves through _exit, so no destructors or exit handlers run under the cap and change
        // the result.
        _exit(kept ? 0 : 2);
    } catch (...) {
        _exit(4);
    }
    _exit(1); // the copy succeeded although memory was capped
}

TEST(ImageInfoDeathTest, AssignmentThrowsBadAllocWhenMemoryRunsOutAndKeepsTheTarget)
{
    // In this style googletest starts the program again for the child instead of only forking, so
    // the child measures its own address space and reads the environment set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef LUMAXIS_UNDER_ASAN
    // AddressSanitizer's allocator ends the process where the system's returns null; the child this
    // test starts (the same program run again) reads its options at start.
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + ":allocator_may_return_null=1");
#endif
    EXPECT_EXIT(assignUnderMemoryCap(), ::testing::ExitedWithCode(0), "");
#ifdef LUMAXIS_UNDER_ASAN
    // Puts the earlier options back, so child processes of later tests do not inherit the change.
    qputenv("ASAN_OPTIONS", options);
#endif
}

TEST(ImageInfo, ImageIdsAreUniqueAndComparedWithoutCase)
{
    CImageInfo a;
    CImageInfo b;
    EXPECT_NE(a.GetImageID(), b.GetImageID());
    a.SetImageID("AbC-123");
    EXPECT_TRUE(a.HasImageID("abc-123"));
    EXPECT_TRUE(a.HasImageID("ABC-123"));
    EXPECT_FALSE(a.HasImageID("abc-124"));
    // A new ID replaces the one set by hand, so the old text must no longer match in any case.
    a.CreateUniqueImageID();
    EXPECT_FALSE(a.HasImageID("abc-123"));
    EXPECT_EQ(a.GetImageID().size(), 36);
}

TEST(ImageInfo, CalibrationOfZeroOrLessIsRefused)
{
    CImageInfo image;
    // Values other than the default of 1.0 are set first, so a refused call that stored its
    // argument or reset the field would show in the final checks.
    ASSERT_TRUE(image.SetPixelSize(0.5));
    ASSERT_TRUE(image.SetXYRatio(2.0));
    ASSERT_TRUE(image.SetScaleFactor(4.0));
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a test for "zero or less" alone would let it through,
    // and infinity is greater than zero; both need a check of their own.
    for (const double bad : {0.0, -1.0, -0.0, std::nan(""), inf}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(image.SetPixelSize(bad));
        EXPECT_FALSE(image.SetXYRatio(bad));
        EXPECT_FALSE(image.SetScaleFactor(bad));
    }
    EXPECT_EQ(image.GetPixelSize(), 0.5);
    EXPECT_EQ(image.GetXYRatio(), 2.0);
    EXPECT_EQ(image.GetScaleFactor(), 4.0);
}

TEST(ImageInfo, CalibrationGivesPixelWidthHeightAndCalibratedSize)
{
    CImageInfo image;
    ASSERT_TRUE(image.InitImage(200, 100, RGB(0, 0, 0)));
    image.SetUnit("µm");
    image.SetPixelSize(0.5);
    image.SetXYRatio(1.5);
    image.SetScaleFactor(2.0);
    EXPECT_EQ(image.GetUnit(), "µm");
    // The pixel width is the plain pixel size, without the scale factor; the height is that size
    // times the ratio, 0.5 * 1.5 = 0.75.
    EXPECT_DOUBLE_EQ(image.GetPixelWidth(), 0.5);
    EXPECT_DOUBLE_EQ(image.GetPixelHeight(), 0.75);
    // The scale factor divides only the calibrated sizes: 200 * 0.5 / 2 = 50 across and 100 * 0.75
    // / 2 = 37.5 down.
    EXPECT_DOUBLE_EQ(image.GetCalibratedWidth(), 200 * 0.5 / 2.0);
    EXPECT_DOUBLE_EQ(image.GetCalibratedHeight(), 100 * 0.75 / 2.0);
}

TEST(ImageInfo, MagnificationReadsNotAvailableWhenEmpty)
{
    CImageInfo image;
    image.SetMagnification("20x");
    EXPECT_EQ(image.GetMagnification(), "20x");
    image.SetMagnification("");
    EXPECT_EQ(image.GetMagnification(), "N/A");
}

TEST(ImageInfo, ImageInfoTextListsTheDataThereAre)
{
    CImageInfo image;
    EXPECT_TRUE(image.GetImageInfoText().isEmpty());
    image.SetTitle("IMG_3");
    image.SetDeviceName("Scope");
    // Defaults are left out: neither the "N/A" magnification nor an uncalibrated pixel size gets a
    // line.
    EXPECT_EQ(image.GetImageInfoText(), "IMG_3\nScope");
    image.SetMagnification("10x");
    image.SetUnit("µm");
    image.SetPixelSize(1.5);
    image.SetScaleFactor(2.0);
    // The last line is the pixel size divided by the scale factor, 1.5 / 2.0, written with four
    // decimals.
    EXPECT_EQ(image.GetImageInfoText(), "IMG_3\nScope\n10x\n0.7500 µm/pix");
}

TEST(ImageInfo, ChangeStampGrowsWithEveryChange)
{
    CImageInfo image;
    const auto first = image.GetLastChanged();
    image.UpdateLastChanged();
    const auto second = image.GetLastChanged();
    // Strictly greater even for two calls in direct succession, so equal stamps from a coarse
    // clock would not do.
    EXPECT_GT(second, first);
    ASSERT_TRUE(image.SetPixels(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3))));
    EXPECT_GT(image.GetLastChanged(), second);
}

TEST(ImageInfo, CopyMetaDataKeepsThePixels)
{
    CImageInfo target = patternImage(4, 4);
    // A different size from the target, so pixels taken over by mistake could not go unnoticed.
    CImageInfo source = patternImage(9, 2);
    source.SetUnit("mm");
    source.SetPixelSize(0.01);
    source.SetTitle("source");
    target.CopyMetaData(source);
    EXPECT_TRUE(samePixels(target, patternImage(4, 4)));
    EXPECT_EQ(target.GetUnit(), "mm");
    EXPECT_EQ(target.GetPixelSize(), 0.01);
    EXPECT_EQ(target.GetTitle(), "source");
    // The ID belongs to the data copied, so afterwards both images carry the same one.
    EXPECT_EQ(target.GetImageID(), source.GetImageID());
}

TEST(ImageInfo, PixelColourCountsRowsFromTheBottomAndIsZeroOutside)
{
    CImageInfo image = patternImage(5, 3);
    const cv::Vec3b top = image.mat().at<cv::Vec3b>(0, 4);
    // Row 0 of the matrix is row 3 - 1 - 0 = 2 counted from the bottom. The matrix stores blue
    // first, hence the reversed channels.
    EXPECT_EQ(image.GetPixelColor(4, 2), RGB(top[2], top[1], top[0]));
    // This method counts rows from the top, so the same pixel is asked for with y = 0.
    EXPECT_EQ(image.GetWhiteBalanceValue(QPoint(4, 0)), RGB(top[2], top[1], top[0]));
    const cv::Vec3b bottom = image.mat().at<cv::Vec3b>(2, 1);
    EXPECT_EQ(image.GetPixelColor(1, 0), RGB(bottom[2], bottom[1], bottom[0]));
    // Each point lies one step outside one edge. The result 0 is also the value of black, so a
    // caller cannot tell the two apart.
    for (const QPoint p : {QPoint(-1, 0), QPoint(5, 0), QPoint(0, 3), QPoint(0, -1)})
        EXPECT_EQ(image.GetWhiteBalanceValue(p), 0u);
}

TEST(ImageInfo, D2D1BufferHasTopRowFirstAndAnOpaqueFourthByte)
{
    CImageInfo image = patternImage(3, 2);
    // Filled with 7, so a fourth byte of 255 must have been written by the call. Three pixels of
    // four bytes in two rows need 24 bytes, and 23 are refused.
    std::vector<std::uint8_t> buffer(3 * 4 * 2, 7);
    EXPECT_EQ(image.GetD2D1BitmapBuffer(buffer.data(), buffer.size() - 1), 0);
    ASSERT_NE(image.GetD2D1BitmapBuffer(buffer.data(), buffer.size()), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const cv::Vec3b p = image.mat().at<cv::Vec3b>(y, x);
            // The output rows have no padding: pixel (2, 1) starts at (1 * 3 + 2) * 4 = 20.
            const std::uint8_t *q = &buffer[std::size_t((y * 3 + x) * 4)];
            EXPECT_EQ(q[0], p[0]);
            EXPECT_EQ(q[1], p[1]);
            EXPECT_EQ(q[2], p[2]);
            EXPECT_EQ(q[3], 255);
        }
}

TEST(ImageInfo, SetPixelsConvertsToThePaddedBgrLayout)
{
    CImageInfo image;
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(90));
    ASSERT_TRUE(image.SetPixels(grey));
    EXPECT_EQ(image.mat().type(), CV_8UC3);
    EXPECT_EQ(int(image.mat().step[0]), 12);
    EXPECT_EQ(image.mat().at<cv::Vec3b>(1, 2), cv::Vec3b(90, 90, 90));

    // 16-bit values are scaled by 1/257: 25700 becomes 100 and 65535 becomes 255. A conversion
    // that only clipped would turn 25700 into 255.
    cv::Mat deep(1, 3, CV_16UC3, cv::Scalar(0, 257 * 100, 65535));
    ASSERT_TRUE(image.SetPixels(deep));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(0, 1), cv::Vec3b(0, 100, 255));

    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    ASSERT_TRUE(image.SetPixels(bgra));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));

    // An empty matrix and a float matrix are refused, and the 1-pixel image from the step before
    // stays in place.
    EXPECT_FALSE(image.SetPixels(cv::Mat()));
    EXPECT_FALSE(image.SetPixels(cv::Mat(2, 2, CV_32FC3)));
    EXPECT_EQ(image.GetWidth(), 1);
}

TEST(ImageInfo, SetPixelsAdoptsAMovedBufferThatAlreadyHasTheLayout)
{
    CImageInfo image;
    cv::Mat padded = CImageInfo::CreatePixels(5, 4);
    padded.setTo(cv::Scalar(9, 8, 7));
    // Remembered before the move, which leaves the source matrix empty. The same address
    // afterwards proves that no pixels were copied.
    const uchar *data = padded.data;
    ASSERT_TRUE(image.SetPixels(std::move(padded)));
    EXPECT_EQ(image.mat().data, data);

    cv::Mat continuous(4, 5, CV_8UC3, cv::Scalar(1, 1, 1)); // 15-byte rows: must be re-laid
    ASSERT_TRUE(image.SetPixels(std::move(continuous)));
    EXPECT_EQ(int(image.mat().step[0]), 16);
    EXPECT_EQ(image.mat().at<cv::Vec3b>(3, 4), cv::Vec3b(1, 1, 1));
}

TEST(ImageInfo, SetPixelsNeverTakesOverABufferAnotherMatrixHolds)
{
    // The left 3 columns of a 4-column image have the step of a padded 3-column image (12 bytes),
    // but their "padding" is the other image's fourth column.
    CImageInfo other;
    ASSERT_TRUE(other.InitImage(4, 2, RGB(9, 9, 9)));
    cv::Mat left = other.mat().colRange(0, 3);
    // Confirms the trap: the step alone looks like the padded layout, so it cannot decide whether
    // a buffer may be taken over.
    ASSERT_EQ(left.step[0], std::size_t(CImageInfo::StrideForWidth(3)));
    CImageInfo image;
    ASSERT_TRUE(image.SetPixels(std::move(left)));
    EXPECT_NE(image.mat().data, other.mat().data);
    // Clearing the supposed padding, bytes 9 to 11 of a row, would have blackened this pixel.
    EXPECT_EQ(other.mat().at<cv::Vec3b>(1, 3), cv::Vec3b(9, 9, 9));
    image.mat().setTo(cv::Scalar(0, 0, 0));
    EXPECT_EQ(other.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
}

TEST(ImageInfo, PackedBitmapCopyReadsRowsBottomUp)
{
    // 3 x 2, 24 bits: rows of 9 bytes padded to 12; the first row stored is the bottom one.
    std::vector<std::uint8_t> dib = dibHeader(3, 2, 24);
    append(dib, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});            // bottom row
    append(dib, {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}); // top row
    CImageInfo image;
    ASSERT_NE(image.Copy(dib.data(), dib.size()), 0);
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.mat().at<cv::Vec3b>(0, 0), cv::Vec3b(11, 12, 13));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(0, 2), cv::Vec3b(17, 18, 19));
    EXPECT_EQ(image.mat().at<cv::Vec3b>(1, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(image.GetPixelColor(0, 0), RGB(3, 2, 1));

    // The packed form the image gives back is the same bitmap, with the size of its rows filled in.
    const QByteArray back = image.GetPackedDIB();
    ASSERT_EQ(std::size_t(back.size()), dib.size());
    // The first 20 bytes run from the header size to the compression. Bytes 20 to 23 are left out
    // of the comparison because the hand-written header has 0 there.
    EXPECT_EQ(std::memcmp(back.constData(), dib.data(), 20), 0);
    EXPECT_EQ(back[20], 24); // biSizeImage: 2 rows of 12 bytes
    EXPECT_EQ(std::memcmp(back.constData() + 24, dib.data() + 24, dib.size() - 24), 0);
}

TEST(ImageInfo, PackedBitmapCopyReadsEveryDirectKind)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> dib;
        cv::Vec3b topLeft;
        cv::Vec3b bottomRight;
    };
    std::vector<Case> cases;
    { // top-down 24 bits (negative height)
        // With a negative height the first row stored is the top one. One pixel takes 3 bytes,
        // padded to 4.
        Case c{"top-down", dibHeader(1, -2, 24), {1, 2, 3}, {4, 5, 6}};
        append(c.dib, {1, 2, 3, 0, 4, 5, 6, 0});
        cases.push_back(c);
    }
    { // 32 bits, fourth byte ignored
        Case c{"32 bits", dibHeader(2, 1, 32), {1, 2, 3}, {5, 6, 7}};
        append(c.dib, {1, 2, 3, 99, 5, 6, 7, 99});
        cases.push_back(c);
    }
    { // 32 bits with the standard colour masks after the header
        Case c{"bit fields", dibHeader(1, 1, 32, 3), {10, 20, 30}, {10, 20, 30}};
        // Three masks of four bytes, red, green, blue, stand between header and pixels; 0, 0,
        // 0xFF, 0 read low byte first is 0x00FF0000.
        append(c.dib, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0});
        append(c.dib, {10, 20, 30, 0});
        cases.push_back(c);
    }
    { // 8 bits with a two-entry palette
        Case c{"8 bits", dibHeader(2, 2, 8, 0, 2), {50, 60, 70}, {50, 60, 70}};
        // Palette entries are blue, green, red and an unused byte. Both corners checked use entry
        // 1.
        append(c.dib, {1, 2, 3, 0, 50, 60, 70, 0});
        append(c.dib, {0, 1, 0, 0}); // bottom row: palette 0, 1
        append(c.dib, {1, 0, 0, 0}); // top row: palette 1, 0
        cases.push_back(c);
    }
    { // 4 bits, full 16-entry palette
        // No colour count in the header means the full palette, 2^4 = 16 entries. Entry i has red
        // i, so the result shows which index was read.
        Case c{"4 bits", dibHeader(3, 1, 4), {0, 0, 15}, {0, 0, 2}};
        for (int i = 0; i < 16; ++i)
            append(c.dib, {0, 0, i, 0});
        // The high half of a byte is the left pixel: 0xF1 gives 15, then 1, and 0x20 gives 2 with
        // its low half unused.
        append(c.dib, {0xF1, 0x20, 0, 0}); // entries 15, 1, 2
        cases.push_back(c);
    }
    { // 1 bit
        // Nine pixels reach into a second byte, and the highest bit is the leftmost pixel, so
        // pixel 8 is the top bit of byte 1.
        Case c{"1 bit", dibHeader(9, 1, 1), {255, 255, 255}, {255, 255, 255}};
        append(c.dib, {0, 0, 0, 0, 255, 255, 255, 0});
        append(c.dib, {0b10000000, 0b10000000, 0, 0}); // pixels 0 and 8 set
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CImageInfo image;
        ASSERT_NE(image.Copy(c.dib.data(), c.dib.size()), 0);
        EXPECT_EQ(image.mat().at<cv::Vec3b>(0, 0), c.topLeft);
        EXPECT_EQ(image.mat().at<cv::Vec3b>(image.GetHeight() - 1, image.GetWidth() - 1), c.bottomRight);
        EXPECT_EQ(int(image.mat().step[0]), image.GetStride());
    }
}

TEST(ImageInfo, MalformedPackedBitmapIsRefusedAndChangesNothing)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> dib;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a header", {40, 0, 0}});
    {
        auto dib = dibHeader(4, 4, 24);
        dib.resize(40 + 20); // rows need 48 bytes
        cases.push_back({"rows truncated", dib});
    }
    cases.push_back({"header size beyond data", [] { auto d = dibHeader(1, 1, 24); d[0] = 200; return d; }()});
    cases.push_back({"zero width", [] { auto d = dibHeader(0, 1, 24); d.resize(44); return d; }()});
    // 52 bytes are the header and a 12-byte row for three pixels, so the data would suffice and
    // only the sign is wrong. Most cases here are padded likewise, to keep them from failing
    // merely for length.
    cases.push_back({"negative width", [] { auto d = dibHeader(-3, 1, 24); d.resize(52); return d; }()});
    cases.push_back({"two planes", [] { auto d = dibHeader(1, 1, 24, 0, 0, 2); d.resize(44); return d; }()});
    cases.push_back({"bit count 7", [] { auto d = dibHeader(1, 1, 7); d.resize(44); return d; }()});
    // Eight bits allow 256 colours. The 2000 bytes would hold 300 entries and the row, 40 + 1200 +
    // 4, so the count itself must be checked.
    cases.push_back({"palette larger than the bit count allows", [] { auto d = dibHeader(1, 1, 8, 0, 300); d.resize(2000); return d; }()});
    // Two entries and one row need 40 + 8 + 4 = 52 bytes, but only 44 are there.
    cases.push_back({"palette missing", [] { auto d = dibHeader(1, 1, 8, 0, 2); d.resize(44); return d; }()});
    // The rows would take 3000000 * 1000000 bytes, which overflows 32-bit arithmetic, so the size
    // has to be computed in a wider type before it is compared.
    cases.push_back({"huge declared size", [] { auto d = dibHeader(1000000, 1000000, 24); d.resize(100); return d; }()});
    cases.push_back({"odd bit fields", [] {
        auto d = dibHeader(1, 1, 32, 3);
        // Red and blue masks are exchanged compared with the accepted layout. Such a bitmap is
        // refused, not read with swapped colours.
        append(d, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0});
        d.resize(d.size() + 4);
        return d;
    }()});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CImageInfo image = patternImage(3, 3);
        const QString id = image.GetImageID();
        EXPECT_EQ(image.Copy(c.dib.data(), c.dib.size()), 0);
        EXPECT_TRUE(samePixels(image, patternImage(3, 3)));
        EXPECT_EQ(image.GetImageID(), id);
    }
    CImageInfo image;
    // A null pointer is refused even though the length claims 100 bytes.
    EXPECT_EQ(image.Copy(nullptr, 100), 0);
}

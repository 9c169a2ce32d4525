/*
 * Writes image files into scratch folders, or takes them from fixtures, loads them through
 * CImageInfo and compares the pixels, calibration or error message with what is known about them.
 * Some files are made by the class under test, others by libtiff through writeTiff or by the codec
 * library, so that an error shared by saving and loading cannot hide. Damage is made by cutting,
 * stretching or patching bytes that a good save produced, and refused loads must say why. Most
 * scratch names lie in one folder kept for the whole process, so a later save under the same name
 * overwrites the earlier file.
 */
#include "FileBytes.h"
#include "ImageSupport.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/OpenCvCodecs.h"
#include "libs/imaging/PngWriter.h"
#include "libs/util/RetCode.h"

#include "FileLimits.h"
#include "TestEnvironment.h"
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/core.hpp>

#include <tiffio.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using imagetest::patternImage;
using testenv::readBytes;
using testenv::writeBytes;

// Smooth enough for JPEG to keep it close.
CImageInfo gradientImage(int width, int height)
{
    CImageInfo image;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns an image.
    EXPECT_TRUE(image.InitImage(width, height, RGB(0, 0, 0)));
    // Both sides must be at least 2, since the ramps divide by width - 1 and height - 1. With a
    // width of 64, blue runs from 0 at x = 0 over 4 at x = 1 to 255 at x = 63.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.mat().at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / (width - 1)), uchar(y * 255 / (height - 1)), 128);
    return image;
}

// Gives the largest difference of a single channel value anywhere in the two images, so 0 means
// that they are identical. Images of different size give 1e9, which fails whatever bound a test
// sets; cv::norm would throw for them.
double maxDifference(const CImageInfo &a, const CImageInfo &b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return 1e9;
    return cv::norm(a.mat(), b.mat(), cv::NORM_INF);
}

// A file in the scratch folder of this test process.
QString scratchFile(const QString &name)
{
    // Made on the first call and kept, so that a path built in one test and the same name used in
    // another mean the same file. A test that lists its folder and expects one file in it has to
    // ask for its own folder instead.
    static const QString folder = testenv::scratchDir();
    return QDir(folder).filePath(name);
}

// Writes a TIFF with libtiff as another program would; `sample(x, y, channel)` gives each value.
// How a foreign TIFF stores its samples.
struct TiffLayout
{
    bool tiled = false;       // 16 x 16 tiles, else strips of two rows
    bool separate = false;    // one plane per sample, else interleaved
    int maxSampleValue = 0;   // written as MaxSampleValue when not 0
};

// Takes samples of 8 or 16 bits; `sample` is asked in the channel order of the file, so channel 0
// of a colour picture is red. An ASSERT that fails in here leaves only this function: the caller
// goes on, and its load then meets a missing or incomplete file.
void writeTiff(const QString &path, int width, int height, int samples, int bits, int photometric,
               const std::function<unsigned(int, int, int)> &sample, TiffLayout layout = {})
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (layout.maxSampleValue)
        TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, uint16_t(layout.maxSampleValue));
    // Two samples are grey and alpha, four are red, green, blue and alpha. The last one has to be
    // declared as an extra sample, because the photometric tag accounts for only one or three of
    // them.
    if (samples == 2 || samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Interleaved rows hold the samples of a pixel side by side, while a separate plane holds one
    // sample per pixel. The buffer sizes and offsets below follow from these two numbers.
    const int bytes = bits / 8;
    const int perPixel = layout.separate ? 1 : samples;
    // Samples of `count` pixels from (x0, y) of one plane (or all, interleaved); beyond the image,
    // where tiles reach past it, a value the reader must not show.
    auto fill = [&](std::vector<uint8_t> &row, int y, int x0, int count, int plane) {
        for (int x = 0; x < count; ++x)
            for (int k = 0; k < perPixel; ++k) {
                const int c = layout.separate ? plane : k;
                // A picture of 45 x 31 shows what the filler is for: the tile at x = 32 covers
                // columns 32 to 47, so columns 45 to 47 lie outside, as does row 31 of the tiles
                // at y = 16. A reader that copied whole tiles would bring 99 or 40000 into view.
                const unsigned v = (x0 + x < width && y < height) ? sample(x0 + x, y, c) : (bits == 16 ? 40000u : 99u);
                // The offset counts bytes, not samples: in interleaved 16-bit colour, sample 1 of
                // pixel 2 lies at (2 * 3 + 1) * 2 = 14. The value is stored in the byte order of
                // the machine, which is what libtiff expects from its caller.
                uint8_t *p = &row[std::size_t((x * perPixel + k) * bytes)];
                if (bytes == 2)
                    *reinterpret_cast<uint16_t *>(p) = uint16_t(v);
                else
                    *p = uint8_t(v);
            }
    };
    // Interleaved samples need one pass with plane 0. Separate planes need one pass per sample,
    // and `fill` then takes the plane number as the channel.
    for (int plane = 0; plane < (layout.separate ? samples : 1); ++plane) {
        if (layout.tiled) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
            // Holds one full tile; partial tiles do not exist in a TIFF, so tiles at the right and
            // bottom edge are written at full size as well.
            std::vector<uint8_t> tile(std::size_t(16 * 16 * perPixel * bytes));
            for (int ty = 0; ty < height; ty += 16)
                for (int tx = 0; tx < width; tx += 16) {
                    std::vector<uint8_t> row(std::size_t(16 * perPixel * bytes));
                    for (int y = 0; y < 16; ++y) {
                        fill(row, ty + y, tx, 16, plane);
                        std::copy(row.begin(), row.end(), tile.begin() + std::ptrdiff_t(y * row.size()));
                    }
                    // The tile is addressed by the pixel position of its corner and not by an
                    // index. The call returns the number of bytes written or -1, hence the
                    // comparison with 0, whereas the scanline call below returns 1 on success.
                    ASSERT_GE(TIFFWriteTile(tiff, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(plane)), 0);
                }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
            std::vector<uint8_t> row(std::size_t(width * perPixel * bytes));
            // Rows go in from top to bottom within a plane, the order in which libtiff can fill
            // strips one after the other. An odd height leaves a last strip of a single row.
            for (int y = 0; y < height; ++y) {
                fill(row, y, 0, width, plane);
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)), 1);
            }
        }
    }
    // Closing writes the buffered strip and the directory; before that the file cannot be read as
    // a TIFF.
    TIFFClose(tiff);
}

} // namespace

TEST(ImageFile, FormatsAreRecognisedByExtensionWithoutCase)
{
    struct Case { const char *path; bool supported; };
    // Only the name is judged, as none of these files exist. The last suffix decides, so k.png.txt
    // is refused; a bare "png" has no suffix at all, and the dot in the folder y.z must not be
    // taken for one.
    for (const Case c : {Case{"a.bmp", true}, Case{"A.BMP", true}, Case{"b.Png", true}, Case{"c.jpg", true},
                         Case{"d.JPEG", true}, Case{"e.jpe", true}, Case{"f.tif", true}, Case{"g.TiFf", true},
                         Case{"h.dib", true}, Case{"/x/y.z/name.Tif", true}, Case{"i.gif", false},
                         Case{"j.rou", false}, Case{"noextension", false}, Case{"png", false},
                         Case{"k.png.txt", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CImageInfo::SupportsLoadingFileFormat(c.path), c.supported);
        EXPECT_EQ(CImageInfo::SupportsSavingFileFormat(c.path), c.supported);
    }
}

TEST(ImageFile, LosslessFormatsRoundTripPixelsExactly)
{
    for (const char *name : {"round.bmp", "round.png", "round.tif", "ROUND.TIFF", "round.dib"}) {
        for (const int width : {1, 6, 7}) { // 7: rows need padding
            SCOPED_TRACE(QStringLiteral("%1, width %2").arg(name).arg(width).toStdString());
            // The three widths give rows of 3, 18 and 21 bytes, padded to 4, 20 and 24 in memory.
            // They share one path per format, so a save that silently did nothing would leave the
            // picture of the previous width, which maxDifference reports as 1e9.
            const CImageInfo original = patternImage(width, 5);
            const QString path = scratchFile(name);
            const CRetCode saved = original.SaveImage(path, 90, 1);
            ASSERT_TRUE(saved.IsSuccess()) << saved.GetMessage().toStdString();

            CImageInfo loaded;
            QString error;
            ASSERT_NE(loaded.LoadImage(path, &error), 0) << error.toStdString();
            EXPECT_EQ(maxDifference(loaded, original), 0.0);
            // The matrix and the stride that callers are told must agree, or code that walks the
            // rows by GetStride would drift sideways.
            EXPECT_EQ(int(loaded.mat().step[0]), loaded.GetStride());
            EXPECT_EQ(loaded.GetTitle(), QFileInfo(path).fileName());
            EXPECT_NE(loaded.GetImageID(), original.GetImageID());
        }
    }
}

// PNG files are deflated in bands of rows that are joined into one stream: the codec library's
// decoder reads them back pixel for pixel, whether the picture makes one band or many (one row
// each for very wide pictures), grey or colour, from rows that are a view into wider ones.
TEST(ImageFile, PngFilesReadBackInAnotherDecoderWhateverTheirBands)
{
    struct Case
    {
        int width;
        int height;
        int type;
        // Whether the file is expected to hold more than one IDAT chunk, which shows that the
        // picture really was split and the joining of bands was exercised.
        bool severalBands;
    };
    for (const Case c : {Case{1, 1, CV_8UC3, false}, Case{5, 4, CV_8UC3, false}, Case{701, 903, CV_8UC3, true},
                         Case{180001, 3, CV_8UC3, true}, Case{3001, 700, CV_8UC1, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << CV_MAT_CN(c.type) << " channels");
        // Three columns more than are saved, so that the rows of the view below are not
        // contiguous. A writer that took the pixels as one block would run into the surplus
        // columns from the second row on.
        cv::Mat wider(c.height, c.width + 3, c.type);
        cv::randu(wider, cv::Scalar::all(0), cv::Scalar::all(256));
        // Smooth rows above, noise below: both long runs and none for the compressor.
        for (int y = 0; y < c.height / 2; ++y)
            for (int x = 0; x < wider.cols * wider.channels(); ++x)
                wider.ptr<uchar>(y)[x] = uchar(x / 7 + y);
        const cv::Mat pixels = wider.colRange(0, c.width);

        const QString path = scratchFile(QStringLiteral("bands.png"));
        platform::AtomicFile file(path);
        // The order matters: the handle exists only once the file is open, and the path is read
        // back only after the commit has put the finished file there.
        ASSERT_TRUE(file.open());
        QString why;
        ASSERT_TRUE(imaging::writePng(pixels, file.handle(), &why)) << why.toStdString();
        ASSERT_TRUE(file.commit());

        const cv::Mat decoded = opencvcodecs::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
        // Type and size are settled first because cv::norm throws when they differ. Reading
        // unchanged keeps grey as one channel; a conversion to colour would hide a wrongly written
        // colour type.
        ASSERT_EQ(decoded.type(), c.type);
        ASSERT_EQ(decoded.size(), pixels.size());
        EXPECT_EQ(cv::norm(decoded, pixels, cv::NORM_INF), 0.0);
        EXPECT_EQ(readBytes(path).count("IDAT") > 1, c.severalBands);
    }

    QString why;
    // The handle -1 is no open file, so getting this very message shows that the pixel type is
    // refused before anything is written.
    EXPECT_FALSE(imaging::writePng(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7)), -1, &why));
    EXPECT_EQ(why, QStringLiteral("Only 8-bit grey or colour pixels can be saved as PNG."));
}

// TIFF strips are compressed on all cores a batch at a time and written in order: a picture of many
// batches of strips (whatever the number of cores), and one whose rows are each a strip, read back
// in the codec library's reader pixel for pixel.
TEST(ImageFile, TiffStripsCompressedAtOnceReadBackInAnotherReader)
{
    for (const cv::Size size : {cv::Size(5, 4), cv::Size(701, 2100), cv::Size(30001, 5)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        CImageInfo image;
        ASSERT_TRUE(image.InitImage(size.width, size.height, RGB(0, 0, 0)));
        // Noise fills the whole picture first and the loop then lays a smooth pattern over the
        // upper half, so the strips compress to very different sizes. The upper bound of randu is
        // exclusive, which gives values from 0 to 255.
        cv::randu(image.mat(), cv::Scalar::all(0), cv::Scalar::all(256));
        for (int y = 0; y < size.height / 2; ++y)
            for (int x = 0; x < size.width; ++x)
                image.mat().at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x / 5), uchar(y), uchar(x + y));
        const QString path = scratchFile(QStringLiteral("strips.tif"));
        const CRetCode saved = image.SaveImage(path, 90, 1);
        ASSERT_TRUE(saved.IsSuccess()) << saved.GetMessage().toStdString();

        const cv::Mat decoded = opencvcodecs::imread(path.toStdString(), cv::IMREAD_COLOR);
        // The size must match before the pixels are compared, and the comparison is exact, because
        // strips written in the wrong order would still decode without any error.
        ASSERT_EQ(decoded.size(), size);
        EXPECT_EQ(cv::norm(decoded, image.mat(), cv::NORM_INF), 0.0);
    }
}

TEST(ImageFile, JpegRoundTripsCloselyAndHonoursTheQuality)
{
    const CImageInfo original = gradientImage(64, 48);
    const QString fine = scratchFile("fine.jpg");
    const QString coarse = scratchFile("coarse.JPEG");
    ASSERT_TRUE(original.SaveImage(fine, 100, 1).IsSuccess());
    ASSERT_TRUE(original.SaveImage(coarse, 5, 1).IsSuccess());
    // A quality that was ignored would give two files of the same size.
    EXPECT_LT(QFileInfo(coarse).size(), QFileInfo(fine).size());

    CImageInfo loaded;
    ASSERT_NE(loaded.LoadImageA(fine), 0);
    EXPECT_LE(maxDifference(loaded, original), 8.0);
    // The sum of absolute differences is divided by the 64 * 48 * 3 = 9216 channel values, so the
    // mean error must stay below 1.5 levels. The bound of 8 above catches a single bad pixel, this
    // one a slight shift of the whole picture.
    EXPECT_LT(cv::norm(loaded.mat(), original.mat(), cv::NORM_L1) / (64 * 48 * 3), 1.5);

    // Qualities outside 1..100 are clamped, not refused.
    EXPECT_TRUE(original.SaveImage(scratchFile("zero.jpg"), 0, 1).IsSuccess());
    EXPECT_TRUE(original.SaveImage(scratchFile("big.jpg"), 1000, 1).IsSuccess());
}

// Each calibration value is set to something other than what an uncalibrated image holds, so a
// value that was not stored or not read shows up. The file is then opened with libtiff alone to
// see what other programs get from it.
TEST(ImageFile, TiffKeepsTheCalibration)
{
    CImageInfo original = patternImage(9, 4);
    original.SetUnit("µm");
    original.SetPixelSize(0.3225);
    original.SetXYRatio(1.25);
    original.SetScaleFactor(2.0);
    original.SetMagnification("50x");
    const QString path = scratchFile("calibrated.tif");
    ASSERT_TRUE(original.SaveImage(path, 90, 1).IsSuccess());

    CImageInfo loaded;
    ASSERT_NE(loaded.LoadImage(path), 0);
    EXPECT_EQ(maxDifference(loaded, original), 0.0);
    EXPECT_EQ(loaded.GetUnit(), "µm");
    EXPECT_EQ(loaded.GetPixelSize(), 0.3225);
    EXPECT_EQ(loaded.GetXYRatio(), 1.25);
    EXPECT_EQ(loaded.GetScaleFactor(), 2.0);
    EXPECT_EQ(loaded.GetMagnification(), "50x");

    // Other programs read the size of a pixel from the resolution tags: pixels per centimetre of
    // the calibrated size (pixel size / scale factor).
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFFGetField writes through untyped variable arguments, so these types must be exactly those
    // of the tags: 16 bits for the unit and float for the resolutions. Another type would compile
    // and corrupt the result.
    uint16_t unit = 0;
    float x = 0, y = 0;
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y));
    TIFFClose(tiff);
    EXPECT_EQ(unit, RESUNIT_CENTIMETER);
    // Across, a pixel is 0.3225 / 2 = 0.16125 µm, or 1.6125e-5 cm, which gives about 62015.5
    // pixels per centimetre. The ratio of 1.25 makes a pixel taller, so down the image there are
    // fewer, about 49612.4.
    EXPECT_NEAR(x, 1.0 / (0.3225 / 2.0 * 1e-4), 1.0);
    EXPECT_NEAR(y, 1.0 / (0.3225 * 1.25 / 2.0 * 1e-4), 1.0);
}

// A calibration tag another program (or a hostile file) wrote: numbers outside the range any
// calibration takes, alone or as the pixel size they give, leave the image uncalibrated; the texts
// are cut to their cap.
TEST(ImageFile, TiffCalibrationOutsideTheRangeIsRefused)
{
    // Saving one TIFF makes libtiff know the calibration tag in this process.
    ASSERT_TRUE(patternImage(2, 2).SaveImage(scratchFile("register.tif"), 90, 1).IsSuccess());
    // Builds the text of the tag line by line. The numbers are passed as text so that cases can
    // hold what a number could not be printed as, such as "nan" or a chosen exponent.
    const auto tag = [](const char *pixel, const char *ratio, const char *scale, const QString &magnification) {
        return QStringLiteral("Lumaxis calibration 1\nUnit=mm\nPixelSize=%1\nXYRatio=%2\nScaleFactor=%3\nMagnification=%4")
            .arg(QLatin1String(pixel), QLatin1String(ratio), QLatin1String(scale), magnification)
            .toUtf8();
    };
    const QString longText(100 * 1024, QLatin1Char('m'));
    const struct
    {
        const char *what;
        QByteArray text;
        // Whether the calibration is taken over. It is decided by the pixel size that results as
        // well as by the numbers themselves: 1e11 / 1e-11 is 1e22 and 1e8 * 1e8 is 1e16, both
        // beyond the accepted 1e12, and 1e300 / 1e-300 overflows a double.
        bool calibrated;
        // What GetPixelSize must give after the load; 1.0 is the value of an uncalibrated image.
        double pixelSize;
    } cases[] = {
        {"ordinary", tag("0.5", "1.25", "2", QStringLiteral("50x")), true, 0.5},
        {"at the range's ends", tag("1e12", "1", "1", QStringLiteral("5x")), true, 1e12},
        {"huge over tiny", tag("1e300", "1", "1e-300", QStringLiteral("50x")), false, 1.0},
        {"each in range, the quotient not", tag("1e11", "1", "1e-11", QStringLiteral("50x")), false, 1.0},
        {"each in range, times the ratio not", tag("1e8", "1e8", "1", QStringLiteral("50x")), false, 1.0},
        {"zero", tag("0", "1", "1", QStringLiteral("50x")), false, 1.0},
        {"not a number", tag("nan", "1", "1", QStringLiteral("50x")), false, 1.0},
        {"long magnification", tag("0.5", "1", "1", longText), true, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = scratchFile(QStringLiteral("tagged.tif"));
        writeTiff(path, 4, 3, 3, 8, PHOTOMETRIC_RGB, [](int x, int y, int ch) { return unsigned(x * 40 + y * 7 + ch); });
        TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r+");
        ASSERT_NE(tiff, nullptr);
        ASSERT_TRUE(TIFFSetField(tiff, ttag_t(65110), c.text.constData()));
        // Setting a field changes only the directory in memory. Rewriting puts the changed
        // directory into the file, while the pixels written before stay where they are.
        ASSERT_TRUE(TIFFRewriteDirectory(tiff));
        TIFFClose(tiff);

        CImageInfo loaded;
        QString error;
        // A refused calibration must not cost the user the picture: the load succeeds in each of
        // these cases.
        ASSERT_EQ(loaded.LoadImage(path, &error), 1) << error.toStdString();
        EXPECT_EQ(loaded.GetPixelSize(), c.pixelSize);
        EXPECT_EQ(loaded.GetUnit(), c.calibrated ? QStringLiteral("mm") : CImageInfo().GetUnit());
        // An infinite or undefined factor that slipped through would show here, since it makes the
        // product infinite or not a number.
        EXPECT_TRUE(std::isfinite(loaded.GetCalibratedWidth() * loaded.GetCalibratedHeight()));
        EXPECT_LE(loaded.GetMagnification().size(), 256);
        if (c.calibrated) {
            // One check serves short and long texts. The ordinary magnifications have fewer than 8
            // characters and pass by their length, while the one that was cut must still be the
            // beginning of the long text.
            EXPECT_TRUE(longText.startsWith(loaded.GetMagnification()) || loaded.GetMagnification().size() < 8);
        }
    }
}

TEST(ImageFile, UncalibratedTiffStaysUncalibratedAndOtherFormatsCarryNoCalibration)
{
    const CImageInfo plain = patternImage(3, 3);
    const QString tif = scratchFile("plain.tif");
    ASSERT_TRUE(plain.SaveImage(tif, 90, 1).IsSuccess());
    TIFF *tiff = TIFFOpen(QFile::encodeName(tif).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    float x = 0;
    // Without a calibration no resolution may be claimed, as other programs would take it for a
    // measured size. TIFFGetField returns 0 for a tag that is absent and leaves x alone.
    EXPECT_FALSE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    TIFFClose(tiff);

    CImageInfo loaded;
    // The target is given a calibration beforehand, so that the values checked after the load can
    // only come from a reset and not from its initial state.
    loaded.SetUnit("mm");
    loaded.SetPixelSize(7.0);
    ASSERT_NE(loaded.LoadImage(tif), 0);
    EXPECT_EQ(loaded.GetUnit(), "pixels");
    EXPECT_EQ(loaded.GetPixelSize(), 1.0);
    EXPECT_EQ(loaded.GetMagnification(), "N/A");

    // A loaded PNG is a new image: the target's old calibration does not stay.
    CImageInfo calibrated = patternImage(3, 3);
    // The image that is saved carries a calibration, so 0.5 mm would appear after the load if a
    // PNG took it along.
    calibrated.SetUnit("mm");
    calibrated.SetPixelSize(0.5);
    const QString png = scratchFile("calibrated.png");
    ASSERT_TRUE(calibrated.SaveImage(png, 90, 1).IsSuccess());
    ASSERT_NE(loaded.LoadImage(png), 0);
    EXPECT_EQ(loaded.GetUnit(), "pixels");
    EXPECT_EQ(loaded.GetPixelSize(), 1.0);
}

TEST(ImageFile, ForeignTiffsOfEveryKindAreReadInto24Bits)
{
    struct Case
    {
        const char *name;
        int samples;
        int bits;
        int photometric;
        TiffLayout layout;
        // Gives the sample at x, y and channel in file order, red first. `expected` below gives
        // the pixel as CImageInfo holds it, blue first, which is why the colour lambdas name their
        // values in reverse.
        std::function<unsigned(int, int, int)> sample;
        std::function<cv::Vec3b(int, int)> expected; // BGR
    };
    // 45 x 31 pixels: 16 x 16 tiles and strips of two rows both end in partial ones.
    constexpr int W = 45;
    constexpr int H = 31;
    const TiffLayout strips;
    // The values stand for tiled, separate and maxSampleValue, in the order in which the struct
    // declares them.
    const TiffLayout tiles{true, false, 0};
    const TiffLayout planes{false, true, 0};
    const TiffLayout tiledPlanes{true, true, 0};
    // The largest value is 44 * 5 + 30 = 250, so the ramp never wraps in a byte. Its 16-bit
    // counterpart reaches 250 * 257 + 100 = 64350 and so needs all 16 bits, which keeps it from
    // being taken for a camera with fewer.
    const auto grey8 = [](int x, int y, int) { return unsigned(x * 5 + y); };
    const auto grey16 = [](int x, int y, int) { return unsigned((x * 5 + y) * 257 + 100); };
    const auto rgb16 = [](int x, int y, int c) { return c == 0 ? 65535u : c == 1 ? unsigned(x) * 257u * 5u : unsigned(y) * 257u; };
    const auto rgb8 = [](int x, int y, int c) { return unsigned(c == 0 ? x : c == 1 ? y : 200); };
    // A 12-bit camera's samples: 0..4050 of 0..4095.
    const auto grey12 = [](int x, int y, int) { return unsigned(x * 90 + y * 3); };
    // The brightest sample of the 12-bit ramp is 44 * 90 + 30 * 3 = 4050, and 4050 * 255 / 4095 =
    // 252.2 becomes 252. Scaled by 65535 the same sample would be 16.
    const auto twelveBits = [](unsigned v) { return uchar(std::lround(v * 255.0 / 4095.0)); };
    const auto expectGrey = [](int x, int y) { return cv::Vec3b::all(uchar(x * 5 + y)); }; // (v * 257 + 100) / 257 rounds to v
    const auto expectRgb8 = [](int x, int y) { return cv::Vec3b(200, uchar(y), uchar(x)); };
    const auto expectRgb16 = [](int x, int y) { return cv::Vec3b(uchar(y), uchar(x * 5), 255); };
    // In the dark case the largest sample is 44 * 20 + 30 = 910. By the declared 4095 it becomes
    // 57; stretched to the 10 bits it needs it would become 227. The alpha values differ between
    // cases (opaque, 0 and 7) because alpha must have no influence on the colour.
    const std::vector<Case> cases = {
        {"8-bit grey", 1, 8, PHOTOMETRIC_MINISBLACK, strips, grey8, expectGrey},
        {"16-bit grey", 1, 16, PHOTOMETRIC_MINISBLACK, strips, grey16, expectGrey},
        {"16-bit colour", 3, 16, PHOTOMETRIC_RGB, strips, rgb16, expectRgb16},
        {"8-bit colour", 3, 8, PHOTOMETRIC_RGB, strips, rgb8, expectRgb8},
        {"8-bit colour with alpha", 4, 8, PHOTOMETRIC_RGB, strips,
         [&](int x, int y, int c) { return c == 3 ? 255u : rgb8(x, y, c); }, expectRgb8},
        {"16-bit grey with alpha", 2, 16, PHOTOMETRIC_MINISBLACK, strips,
         [&](int x, int y, int c) { return c == 1 ? 65535u : grey16(x, y, c); }, expectGrey},
        {"8-bit white is zero", 1, 8, PHOTOMETRIC_MINISWHITE, strips, grey8,
         [](int x, int y) { return cv::Vec3b::all(uchar(255 - (x * 5 + y))); }},
        {"8-bit colour in tiles", 3, 8, PHOTOMETRIC_RGB, tiles, rgb8, expectRgb8},
        {"8-bit grey in tiles", 1, 8, PHOTOMETRIC_MINISBLACK, tiles, grey8, expectGrey},
        {"16-bit grey in tiles", 1, 16, PHOTOMETRIC_MINISBLACK, tiles, grey16, expectGrey},
        {"16-bit colour in tiles", 3, 16, PHOTOMETRIC_RGB, tiles, rgb16, expectRgb16},
        {"16-bit grey with alpha in tiles", 2, 16, PHOTOMETRIC_MINISBLACK, tiles,
         [&](int x, int y, int c) { return c == 1 ? 0u : grey16(x, y, c); }, expectGrey},
        {"16-bit white is zero in tiles", 1, 16, PHOTOMETRIC_MINISWHITE, tiles, grey16,
         [](int x, int y) { return cv::Vec3b::all(uchar(255 - (x * 5 + y))); }},
        {"8-bit colour in separate planes", 3, 8, PHOTOMETRIC_RGB, planes, rgb8, expectRgb8},
        {"16-bit colour in separate planes", 3, 16, PHOTOMETRIC_RGB, planes, rgb16, expectRgb16},
        {"16-bit colour in tiled separate planes", 3, 16, PHOTOMETRIC_RGB, tiledPlanes, rgb16, expectRgb16},
        {"8-bit colour with alpha in tiled separate planes", 4, 8, PHOTOMETRIC_RGB, tiledPlanes,
         [&](int x, int y, int c) { return c == 3 ? 7u : rgb8(x, y, c); }, expectRgb8},
        // 16-bit samples that use 12 bits scale by 255 / 4095, not 255 / 65535 (almost black).
        {"12-bit grey in 16-bit samples", 1, 16, PHOTOMETRIC_MINISBLACK, strips, grey12,
         [&](int x, int y) { return cv::Vec3b::all(twelveBits(grey12(x, y, 0))); }},
        {"12-bit grey in tiles", 1, 16, PHOTOMETRIC_MINISBLACK, tiles, grey12,
         [&](int x, int y) { return cv::Vec3b::all(twelveBits(grey12(x, y, 0))); }},
        // A dark image of a 12-bit camera that says so: still 255 / 4095, not stretched to its
        // own 10 bits.
        {"dark 12-bit grey declaring 4095", 1, 16, PHOTOMETRIC_MINISBLACK, TiffLayout{false, false, 4095},
         [](int x, int y, int) { return unsigned(x * 20 + y); },
         [&](int x, int y) { return cv::Vec3b::all(twelveBits(unsigned(x * 20 + y))); }},
        {"12-bit colour declaring 4095 in tiles", 3, 16, PHOTOMETRIC_RGB, TiffLayout{true, false, 4095},
         [](int x, int y, int c) { return c == 0 ? 4095u : c == 1 ? unsigned(x * 90) : unsigned(y); },
         [&](int x, int y) { return cv::Vec3b(twelveBits(unsigned(y)), twelveBits(unsigned(x * 90)), 255); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchFile("foreign.tif");
        // All cases share one name. With the old file gone, a write that fails cannot leave the
        // picture of the previous case to be loaded in its place.
        QFile::remove(path);
        writeTiff(path, W, H, c.samples, c.bits, c.photometric, c.sample, c.layout);
        CImageInfo image;
        QString error;
        ASSERT_NE(image.LoadImage(path, &error), 0) << error.toStdString();
        ASSERT_EQ(image.GetWidth(), W);
        ASSERT_EQ(image.GetHeight(), H);
        EXPECT_EQ(int(image.mat().step[0]), image.GetStride());
        // Counts all wrong pixels but prints the first three only: the increment stands behind the
        // comparison and so runs for mismatches alone. A wrong scale would otherwise print 1395
        // failures.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (image.mat().at<cv::Vec3b>(y, x) != c.expected(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << image.mat().at<cv::Vec3b>(y, x)
                                  << " instead of " << c.expected(x, y);
        EXPECT_EQ(wrong, 0) << "of " << W * H << " pixels";
    }
}

// TIFFs written by tifffile with every Orientation, 8- and 12-bit-in-16-bit samples, tiles, separate
// planes, a palette and signed samples, each beside the picture OpenCV shows for it
// (tests/data/imaging/foreign-tiff/make-fixtures.py): they load as that picture, pixel for pixel.
// A file without a picture beside it must be refused with a message that says why.
TEST(ImageFile, ForeignTiffsShowAsTheirOrientationAndSampleFormatSay)
{
    const QDir folder(testenv::fixture(QStringLiteral("imaging/foreign-tiff")));
    const QStringList files = folder.entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name);
    // The loop below tests whatever files the folder holds, so a missing fixture would pass
    // unnoticed. This makes sure that the eight orientations are there in both sample depths.
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const char *kind : {"grey8", "grey12"})
            ASSERT_TRUE(files.contains(QStringLiteral("%1-orientation%2.tif").arg(QLatin1String(kind)).arg(orientation)))
                << kind << " " << orientation;
    // Maps a file that must be refused to a phrase its message has to contain.
    const std::map<QString, QString> refused = {{QStringLiteral("float32.tif"), QStringLiteral("floating-point")}};
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        CImageInfo image;
        QString error;
        const int loaded = image.LoadImage(folder.filePath(file), &error);
        const QString picture = folder.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".png"));
        // A missing picture alone does not excuse a failed load. The file must also be listed as
        // refused, so a picture that someone forgot to add makes the test fail.
        if (!QFileInfo::exists(picture)) {
            ASSERT_TRUE(refused.count(file)) << "a fixture without its picture";
            EXPECT_EQ(loaded, 0);
            EXPECT_TRUE(error.contains(refused.at(file))) << error.toStdString();
            continue;
        }
        ASSERT_NE(loaded, 0) << error.toStdString();
        const cv::Mat expected = opencvcodecs::imread(picture.toStdString(), cv::IMREAD_COLOR);
        ASSERT_FALSE(expected.empty());
        // The size is compared with the picture and not with the tags of the TIFF, because
        // orientations 5 to 8 exchange width and height.
        ASSERT_EQ(image.GetWidth(), expected.cols);
        ASSERT_EQ(image.GetHeight(), expected.rows);
        EXPECT_EQ(int(image.mat().step[0]), image.GetStride());
        int wrong = 0;
        for (int y = 0; y < expected.rows; ++y)
            for (int x = 0; x < expected.cols; ++x)
                if (image.mat().at<cv::Vec3b>(y, x) != expected.at<cv::Vec3b>(y, x) && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << image.mat().at<cv::Vec3b>(y, x) << " instead of "
                                  << expected.at<cv::Vec3b>(y, x);
        EXPECT_EQ(wrong, 0) << "of " << expected.total() << " pixels";
    }
}

// Small files written by other programs (tests/data/imaging, see bad/make-fixtures.py): the value
// of sample c at (x, y) in file order is (40 x + 25 y + 70 c) mod 256.
TEST(ImageFile, SmallFilesOfOtherWritersLoadWithKnownPixels)
{
    // For example, sample 2 at (5, 3) is 200 + 75 + 140 = 415, which wraps to 159. The three
    // factors differ, so exchanged axes or channels change the values.
    const auto v = [](int x, int y, int c) { return uchar((x * 40 + y * 25 + c * 70) % 256); };
    struct Case
    {
        const char *file;
        int width;
        int height;
        std::function<cv::Vec3b(int, int)> expected;
    };
    // The PNG and the colour TIFF store red first, so their sample 2 is the blue that comes first
    // in memory. A bitmap stores blue first and keeps its order.
    const Case cases[] = {
        {"tiny.png", 6, 4, [&](int x, int y) { return cv::Vec3b(v(x, y, 2), v(x, y, 1), v(x, y, 0)); }},
        {"tiny.bmp", 5, 3, [&](int x, int y) { return cv::Vec3b(v(x, y, 0), v(x, y, 1), v(x, y, 2)); }},
        {"tiny-rgb8.tif", 5, 3, [&](int x, int y) { return cv::Vec3b(v(x, y, 2), v(x, y, 1), v(x, y, 0)); }},
        {"tiny-grey16.tif", 5, 3, [&](int x, int y) { return cv::Vec3b::all(v(x, y, 0)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        CImageInfo image;
        QString error;
        ASSERT_NE(image.LoadImage(testenv::fixture(QStringLiteral("imaging/") + c.file), &error), 0)
            << error.toStdString();
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(image.mat().at<cv::Vec3b>(y, x), c.expected(x, y)) << "at " << x << ", " << y;
    }

    // A JPEG of 16 x 8 with blue 16 x, green 32 y and red 128, within what JPEG keeps.
    CImageInfo jpeg;
    ASSERT_NE(jpeg.LoadImage(testenv::fixture("imaging/tiny.jpg")), 0);
    ASSERT_EQ(jpeg.GetWidth(), 16);
    ASSERT_EQ(jpeg.GetHeight(), 8);
    // The indices are row 5 and column 10, so blue is 16 * 10 = 160 and green 32 * 5 = 160.
    const cv::Vec3b p = jpeg.mat().at<cv::Vec3b>(5, 10);
    EXPECT_NEAR(p[0], 160, 12);
    EXPECT_NEAR(p[1], 160, 12);
    EXPECT_NEAR(p[2], 128, 12);
}

TEST(ImageFile, SixteenBitAndGreyPngAreConvertedForDisplay)
{
    // Green is 65535 throughout, which makes the samples use the full 16 bits. Blue at x = 4 is 4
    // * 257 * 50 = 51400 and comes down to 200, since 65535 / 255 is 257.
    cv::Mat deep(3, 5, CV_16UC3);
    for (int x = 0; x < 5; ++x)
        deep.col(x).setTo(cv::Scalar(x * 257 * 50, 65535, 0));
    const QString deepPath = scratchFile("deep.png");
    ASSERT_TRUE(opencvcodecs::imwrite(deepPath.toStdString(), deep));
    CImageInfo image;
    ASSERT_NE(image.LoadImage(deepPath), 0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(image.mat().at<cv::Vec3b>(1, x), cv::Vec3b(uchar(x * 50), 255, 0));

    // PNG declares no range of its own: 16-bit samples of a 12-bit camera (up to 4095) scale by
    // 255 / 4095, the fewest bits that hold the image's largest sample.
    cv::Mat twelve(2, 4, CV_16UC1);
    // The 4095 among them settles the range at 12 bits. By 255 / 4095, 1000 becomes 62 and 2048
    // becomes 128, while a scale by 65535 would leave 4 and 8.
    const unsigned twelveValues[] = {0, 1000, 2048, 4095, 17, 300, 3000, 4000};
    for (int i = 0; i < 8; ++i)
        twelve.at<std::uint16_t>(i / 4, i % 4) = std::uint16_t(twelveValues[i]);
    const QString twelvePath = scratchFile("twelve.png");
    ASSERT_TRUE(opencvcodecs::imwrite(twelvePath.toStdString(), twelve));
    ASSERT_NE(image.LoadImage(twelvePath), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image.mat().at<cv::Vec3b>(i / 4, i % 4), cv::Vec3b::all(uchar(std::lround(twelveValues[i] * 255.0 / 4095.0))))
            << twelveValues[i];

    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    const QString greyPath = scratchFile("grey.png");
    ASSERT_TRUE(opencvcodecs::imwrite(greyPath.toStdString(), grey));
    ASSERT_NE(image.LoadImage(greyPath), 0);
    EXPECT_EQ(image.mat().at<cv::Vec3b>(1, 2), cv::Vec3b(77, 77, 77));
    // Three pixels take 9 bytes, and rows are padded to a multiple of 4. A grey source must end up
    // in the same 24-bit layout as a colour one.
    EXPECT_EQ(int(image.mat().step[0]), 12);
}

TEST(ImageFile, ContentDecidesTheDecoderNotTheName)
{
    const CImageInfo original = patternImage(4, 3);
    const QString png = scratchFile("really-a-png.png");
    ASSERT_TRUE(original.SaveImage(png, 90, 1).IsSuccess());
    const QString misnamed = scratchFile("misnamed.jpg");
    // The bytes are those of the PNG, only the suffix says JPEG. A difference of exactly 0 then
    // shows that the content was decoded as what it is.
    writeBytes(misnamed, readBytes(png));
    CImageInfo loaded;
    ASSERT_NE(loaded.LoadImage(misnamed), 0);
    EXPECT_EQ(maxDifference(loaded, original), 0.0);
}

// Damaged and hostile files: each fails with a message that says why, and the image that was
// loaded before stays as it was.
TEST(ImageFile, BadFilesFailClearlyAndLeaveTheImageUntouched)
{
    // The reason is a phrase and not the whole message, so the wording around it may change.
    struct Case { const char *file; const char *reason; };
    const Case cases[] = {
        {"bad/empty.png", "empty"},
        {"bad/text-named-png.png", "not a BMP, PNG, JPEG or TIFF image"},
        {"bad/png-huge-size.png", "too large"},
        {"bad/png-zero-size.png", "invalid size"},
        {"bad/png-truncated.png", "damaged"},
        {"bad/png-corrupt-data.png", "damaged"},
        {"bad/png-no-header-chunk.png", "no valid header chunk"},
        {"bad/bmp-huge-size.bmp", "too large"},
        {"bad/bmp-truncated-rows.bmp", "truncated"},
        {"bad/bmp-offset-outside.bmp", "outside the file"},
        {"bad/bmp-negative-width.bmp", "invalid size"},
        {"bad/bmp-palette-too-large.bmp", "colour table is invalid"},
        {"bad/bmp-bad-bit-count.bmp", "unsupported bit count"},
        {"bad/bmp-header-truncated.bmp", "truncated"},
        {"bad/tiff-huge-size.tif", "too large"},
        {"bad/tiff-truncated-strip.tif", "truncated or damaged"},
        {"bad/tiff-directory-outside.tif", "TIFF file is damaged"},
        {"bad/tiff-header-only.tif", "TIFF file is damaged"},
        {"bad/jpeg-truncated.jpg", "truncated"},
        {"bad/jpeg-no-frame.jpg", "no frame header"},
        {"bad/jpeg-huge-size.jpg", "too large"},
        {"bad/jpeg-bad-segment.jpg", "segment length"},
        {"bad/does-not-exist.png", "does not exist"},
        {"bad", "folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh image per case, with a title, unit and pixel size of its own, so that a loader
        // that resets the target before it knows whether the file is good is caught by at least
        // one of the checks below.
        CImageInfo image = patternImage(6, 4);
        image.SetTitle("before");
        image.SetUnit("mm");
        image.SetPixelSize(0.25);
        const QString id = image.GetImageID();

        QString error;
        const QString path = testenv::fixture(QStringLiteral("imaging/") + c.file);
        EXPECT_EQ(image.LoadImage(path, &error), 0);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // The message must name the file as well, so that a user who opened several knows which
        // one failed.
        EXPECT_TRUE(error.contains(QFileInfo(path).fileName())) << error.toStdString();

        // Compares with a pattern made anew, so patternImage has to give the same pixels for the
        // same size.
        EXPECT_EQ(maxDifference(image, patternImage(6, 4)), 0.0);
        EXPECT_EQ(image.GetImageID(), id);
        EXPECT_EQ(image.GetTitle(), "before");
        EXPECT_EQ(image.GetUnit(), "mm");
        EXPECT_EQ(image.GetPixelSize(), 0.25);
    }
}

// Files cut short anywhere fail and never crash.
TEST(ImageFile, FilesCutShortAnywhereFail)
{
    const CImageInfo original = gradientImage(40, 30);
    for (const char *name : {"cut.bmp", "cut.png", "cut.jpg", "cut.tif"}) {
        const QString path = scratchFile(name);
        ASSERT_TRUE(original.SaveImage(path, 90, 1).IsSuccess());
        const QByteArray whole = readBytes(path);
        // The shares reach from the headers to the very end. The bitmap has 54 + 30 * 120 = 3654
        // bytes: 0.02 leaves 73, just past its header, and 0.99 leaves 3617, so that only 37 bytes
        // of the last stored row are missing.
        for (const double part : {0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99}) {
            SCOPED_TRACE(QStringLiteral("%1 cut at %2").arg(name).arg(part).toStdString());
            const QString cut = scratchFile(QStringLiteral("short-") + name);
            writeBytes(cut, whole.left(qsizetype(whole.size() * part)));
            CImageInfo image;
            QString error;
            EXPECT_EQ(image.LoadImage(cut, &error), 0);
            EXPECT_FALSE(error.isEmpty());
            // Nothing was loaded before, so a picture decoded in part must not show up in the
            // image either.
            EXPECT_TRUE(image.IsEmpty());
        }
    }
}

TEST(ImageFile, SaveFailuresAreReportedAndKeepAnExistingFile)
{
    const CImageInfo image = patternImage(4, 4);
    const CRetCode unknown = image.SaveImage(scratchFile("picture.gif"), 90, 1);
    EXPECT_FALSE(unknown.IsSuccess());
    EXPECT_TRUE(unknown.GetMessage().contains("picture.gif"));

    const CRetCode noFolder = image.SaveImage(scratchFile("missing-folder/picture.png"), 90, 1);
    EXPECT_FALSE(noFolder.IsSuccess());
    EXPECT_TRUE(noFolder.GetMessage().contains("Cannot write"));

    const QString existing = scratchFile("existing.png");
    ASSERT_TRUE(image.SaveImage(existing, 90, 1).IsSuccess());
    const QByteArray before = readBytes(existing);
    // An empty image has nothing to write, and that has to be noticed before the existing file is
    // replaced.
    const CRetCode empty = CImageInfo().SaveImage(existing, 90, 1);
    EXPECT_FALSE(empty.IsSuccess());
    EXPECT_EQ(readBytes(existing), before);

    // A save over an existing file replaces it whole and keeps its permissions.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(existing, permissions));
    ASSERT_TRUE(patternImage(9, 9).SaveImage(existing, 90, 1).IsSuccess());
    CImageInfo loaded;
    ASSERT_NE(loaded.LoadImage(existing), 0);
    EXPECT_EQ(loaded.GetWidth(), 9);
    // Besides owner and group, Qt reports what the current user may do, which depends on who runs
    // the test. These bits are masked out so that only the permissions set above are compared.
    const auto forCurrentUser = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(existing) & ~forCurrentUser, permissions);

    // The new file is written beside the target and renamed over it: a rename that cannot be done
    // (the target is a folder) fails and leaves no temporary file behind.
    const QString folder = scratchFile("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    const CRetCode overFolder = image.SaveImage(folder, 90, 1);
    EXPECT_FALSE(overFolder.IsSuccess());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Looks for names that continue after .png, hidden ones included. The folder is the one shared
    // by the saves above, so leftovers of those would be found as well.
    const QStringList left = QFileInfo(existing).dir().entryList(QStringList() << "*.png.*", QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// A save that runs out of room in the middle (a full disk; here a file-size limit) fails with the
// system's reason and leaves the old file, for every format.
TEST(ImageFile, AShortWriteKeepsTheOldFileForEveryFormat)
{
    const CImageInfo small = patternImage(8, 8);
    CImageInfo large;
    ASSERT_TRUE(large.InitImage(400, 300, RGB(0, 0, 0)));
    // The raw pixels take 400 * 300 * 3 = 360000 bytes, and noise keeps the compressed formats
    // above the limit of 65536 bytes too, so that the write fails for all four.
    cv::randu(large.mat(), cv::Scalar::all(0), cv::Scalar::all(256)); // noise compresses badly
    for (const char *name : {"short.bmp", "short.png", "short.jpg", "short.tif"}) {
        SCOPED_TRACE(name);
        // A folder of its own, because the listing at the end must show this one file and nothing
        // else.
        const QString folder = testenv::scratchDir();
        const QString path = QDir(folder).filePath(QLatin1String(name));
        ASSERT_TRUE(small.SaveImage(path, 90, 1).IsSuccess());
        const QByteArray old = readBytes(path);
        CRetCode saved = CRetCode::Success();
        {
            // The limit holds for the whole process, so it lives in a block that contains only the
            // save; reading the file and reporting failures happen after it.
            const testenv::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.active());
            saved = large.SaveImage(path, 95, 1);
        }
        EXPECT_FALSE(saved.IsSuccess());
        EXPECT_TRUE(saved.GetMessage().contains(platform::systemErrorText(EFBIG))) << saved.GetMessage().toStdString();
        EXPECT_EQ(readBytes(path), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(name)});
    }
}

// Files far larger than their image (sparse here: they take no room on the disk) are refused or
// read only as far as the image goes, never mapped and read whole.
TEST(ImageFile, HugeFilesAreReadOnlyAsFarAsTheirImageGoes)
{
    if (!testenv::resetPeakMemory())
        GTEST_SKIP() << "the system cannot reset the peak memory of a process";
    const CImageInfo image = gradientImage(40, 30);
    // OpenCV's codec library (tens of megabytes of libraries) is loaded once per process, on first
    // use: loaded here, so that what is measured is what a file costs.
    ASSERT_TRUE(image.SaveImage(scratchFile(QStringLiteral("codecs.jpg")), 90, 1).IsSuccess());
    ASSERT_TRUE(opencvcodecs::isLoaded());
    struct Case
    {
        const char *name;
        // The length to which the saved file is stretched. The shift counts in units of 2^20 bytes
        // and needs 64 bits: 2300 of them are 2411724800 bytes, more than an int can hold.
        qint64 size;
        bool loads;
        const char *reason;
    };
    const Case cases[] = {
        {"beyond.png", qint64(2300) << 20, false, "too large"},
        {"tail.png", qint64(1900) << 20, true, ""},
        {"tail.jpg", qint64(1900) << 20, true, ""},
        {"tail.tif", qint64(1900) << 20, true, ""},
        {"tail.bmp", qint64(1900) << 20, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratchFile(QLatin1String(c.name));
        ASSERT_TRUE(image.SaveImage(path, 90, 1).IsSuccess());
        // Lengthening adds zeros behind the complete image, so the picture can still be read by a
        // loader that stops where its data ends.
        ASSERT_TRUE(QFile::resize(path, c.size));
        // The order matters: the peak is reset, the current use is noted as the base, and then the
        // file is loaded. What the save before it took must not count.
        ASSERT_TRUE(testenv::resetPeakMemory());
        const std::int64_t before = testenv::currentMemory();
        CImageInfo loaded;
        QString error;
        EXPECT_EQ(loaded.LoadImage(path, &error), c.loads ? 1 : 0) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        if (c.loads) {
            EXPECT_LT(maxDifference(loaded, image), 16.0); // JPEG is close, the others exact
        }
        // The bound is 32 MB against a file of 1900 MB or more, so reading or touching the whole
        // file fails clearly, while ordinary buffers and the picture of 40 x 30 have ample room.
        const std::int64_t taken = testenv::peakMemory() - before;
        EXPECT_LT(taken, std::int64_t(32) << 20) << "took " << (taken >> 20) << " MB";
        QFile::remove(path);
    }
    // A header that claims a small image in front of nothing but zeros.
    const QString zeros = scratchFile(QStringLiteral("zeros.jpg"));
    ASSERT_TRUE(image.SaveImage(zeros, 90, 1).IsSuccess());
    {
        const QByteArray jpeg = readBytes(zeros);
        // FF DA is the marker that starts the scan. What lies before it holds the size and the
        // tables, so the header stays valid and the decoder gets as far as the pixel data.
        const qsizetype scan = jpeg.indexOf("\xFF\xDA");
        ASSERT_GT(scan, 0);
        QFile file(zeros);
        // The file is emptied, given the kept bytes and stretched. It closes at the end of this
        // block, so the buffered bytes are on the disk before the load.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(jpeg.left(scan + 20)); // the headers and the start of the first scan
        ASSERT_TRUE(file.resize(qint64(1900) << 20));
    }
    ASSERT_TRUE(testenv::resetPeakMemory());
    const std::int64_t before = testenv::currentMemory();
    CImageInfo loaded;
    QString error;
    EXPECT_EQ(loaded.LoadImage(zeros, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("truncated"))) << error.toStdString();
    EXPECT_LT(testenv::peakMemory() - before, std::int64_t(32) << 20);
    QFile::remove(zeros);
}

// Uncompressed 24-bit bitmaps are read straight into the rows: both row orders, and padding bytes
// of the file that are not zero.
TEST(ImageFile, BitmapRowsAreReadInPlaceInBothOrders)
{
    const CImageInfo original = patternImage(5, 3); // 15-byte rows padded to 16
    const QString path = scratchFile("rows.bmp");
    ASSERT_TRUE(original.SaveImage(path, 90, 1).IsSuccess());
    QByteArray bottomUp = readBytes(path);
    // A header of 54 bytes and three rows of 16. The fixed offsets below rest on this layout, so
    // it is checked before the bytes are patched.
    ASSERT_EQ(bottomUp.size(), 54 + 3 * 16);
    // The last byte of a 16-byte row is padding: for row 1 it lies at 54 + 16 + 15 = 85.
    for (int row = 0; row < 3; ++row)
        bottomUp[54 + row * 16 + 15] = char(0xAB); // padding
    QByteArray topDown = bottomUp;
    // A negative height in a bitmap header says that the top row is stored first. The field is 4
    // bytes long and lies at offset 22.
    const qint32 negative = -3;
    std::memcpy(topDown.data() + 22, &negative, 4);
    // Row 0 comes from stored row 2, at 54 + 2 * 16 = 86, and row 1 stays in place. With the sign
    // and the order both turned round, the picture is the same as before.
    for (int row = 0; row < 3; ++row) // store the rows top row first
        std::memcpy(topDown.data() + 54 + row * 16, bottomUp.constData() + 54 + (2 - row) * 16, 16);

    for (const auto &[name, bytes] : {std::pair{"bottom-up.bmp", bottomUp}, std::pair{"top-down.bmp", topDown}}) {
        SCOPED_TRACE(name);
        writeBytes(scratchFile(name), bytes);
        CImageInfo loaded;
        ASSERT_NE(loaded.LoadImage(scratchFile(name)), 0);
        EXPECT_EQ(maxDifference(loaded, original), 0.0);
        // Five pixels fill 15 bytes, so byte 15 of a row in memory is padding too. It must be 0
        // and not the 0xAB from the file, which would come along if the rows were read in at their
        // full stored length and left so.
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(loaded.mat().ptr(y)[15], 0) << "padding of row " << y;
    }
}

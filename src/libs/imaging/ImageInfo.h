#pragma once

#include "libs/imaging/Annotation.h"
#include "libs/imaging/BitmapInfoHeader.h"
#include "libs/imaging/ColorRef.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CRetCode;
class QByteArray;
class QPoint;
namespace cv {
class Mat;
}

// One image: 24-bit pixels (bytes blue, green, red) with the data that travel with them (identity,
// titles, calibration, times, annotations).
//
// The pixels are a cv::Mat of type CV_8UC3 whose rows are stored top row first and padded to four
// bytes, so that the row step equals the stride of a device-independent bitmap (GetStride). Code
// written for bitmap rows, which run bottom-up, turns the row index itself (GetPixelColor does).
// Other libraries work on mat() in place; the matrix carries the allocator of the padded layout,
// so an OpenCV function that re-creates it as output keeps the layout. Whoever makes a new matrix
// elsewhere hands it back with SetPixels. Include <opencv2/core.hpp> to use mat().
class CImageInfo
{
public:
    CImageInfo();
    // Copies pixels and every datum, annotations included. Throws std::bad_alloc when memory runs
    // out; the target is then unchanged.
    CImageInfo(const CImageInfo &other);
    CImageInfo &operator=(const CImageInfo &other);
    CImageInfo(CImageInfo &&other) noexcept;
    CImageInfo &operator=(CImageInfo &&other) noexcept;
    ~CImageInfo();

    // Numbers grabbed images; the view raises it for every grab and titles the image with it.
    static long m_nImageCounter;

    // ---- Pixels and bitmap view

    // A width x height image filled with one colour, with a new image id and default data.
    // Non-zero on success; zero for a size of zero or less or a failed allocation (the image is
    // then unchanged).
    int InitImage(int width, int height, COLORREF fill);
    // Takes a packed device-independent bitmap: BitmapInfoHeader, colour table when there is one,
    // then the rows (bottom-up for a positive height). 1, 4, 8, 24 and 32 bits per pixel,
    // uncompressed or 32-bit bit fields. Every size is checked against `size` before use; non-zero
    // on success, zero (image unchanged) for anything malformed.
    int Copy(const void *packedDib, std::size_t size);
    int Copy(const QByteArray &packedDib);
    // The image as a packed device-independent bitmap (24 bits, rows bottom-up); empty when the
    // image is empty.
    QByteArray GetPackedDIB() const;

    bool IsEmpty() const;
    int GetWidth() const;
    int GetHeight() const;
    // Bytes of pixel rows: GetStride() x GetHeight().
    std::size_t GetSize() const;
    int GetBitCount() const; // always 24
    int GetStride() const;   // bytes per row, padded to four
    static int StrideForWidth(int width);
    BitmapInfoHeader GetBitmapInfoHeader() const;

    cv::Mat &mat();
    const cv::Mat &mat() const;
    // Replaces the pixels; 8-bit grey, BGR or BGRA and 16-bit grey or BGR(A) matrices are
    // converted to the 24-bit padded layout (16-bit samples scaled by 255 / 65535). The move form
    // adopts the buffer when it already has that layout and no other matrix holds it. The image id
    // is kept. False for an empty or unsupported matrix (image unchanged).
    bool SetPixels(cv::Mat &&pixels);
    bool SetPixels(const cv::Mat &pixels);
    // A matrix with the padded layout, for operations that build their result in a new buffer.
    static cv::Mat CreatePixels(int width, int height);

    // The colour of a pixel, row counted from the bottom edge as in a bitmap; 0 outside the image.
    COLORREF GetPixelColor(int x, int yFromBottom) const;
    // The colour at an image point (top-left origin); 0 outside the image.
    COLORREF GetWhiteBalanceValue(const QPoint &point) const;
    // Fills `buffer` with 32-bit rows, top row first, bytes blue, green, red and 255. Non-zero on
    // success; zero when the image is empty or `size` is below width x 4 x height.
    int GetD2D1BitmapBuffer(void *buffer, std::size_t size) const;

    // ---- Identity, texts and times

    QString GetImageID() const;
    void SetImageID(const QString &id);
    // Gives the image a new unique id.
    void CreateUniqueImageID();
    // Ids are compared without case.
    bool HasImageID(const QString &id) const;

    QString GetTitle() const;
    void SetTitle(const QString &title);
    QString GetDeviceName() const;
    void SetDeviceName(const QString &name);
    // The image's own information text (shown over the image when not empty).
    QString GetInfoText() const;
    void SetInfoText(const QString &text);
    // A description composed from the image's data: title, device, magnification, calibration,
    // picture-taken time; lines separated by "\n", lines without data left out.
    QString GetImageInfoText() const;
    // Camera (EXIF) text attached to the image; files are not searched for it, so it is empty
    // unless set.
    QString GetEXIF() const;
    void SetEXIF(const QString &text);

    QDateTime GetPictureTaken() const;
    void SetPictureTaken(const QDateTime &time);
    QDateTime GetPictureDigitilized() const;
    void SetPictureDigitilized(const QDateTime &time);

    // Renews the change stamp; called after every change of pixels. Stamps grow over the process.
    void UpdateLastChanged();
    std::uint64_t GetLastChanged() const;

    // Takes every datum of `source` except the pixels (calibration, texts, times, id, annotations).
    void CopyMetaData(const CImageInfo &source);
    // The library keeps no compressed copy of the pixels (saving always encodes the current
    // pixels), so this only renews the change stamp.
    void ClearCompressedBuffer();

    // ---- Annotations (owned, in drawing order)

    std::vector<std::unique_ptr<CAnnotation>> &GetAnnotations();
    const std::vector<std::unique_ptr<CAnnotation>> &GetAnnotations() const;
    int GetAnnotationCount() const;
    CAnnotation *AddAnnotation(std::unique_ptr<CAnnotation> annotation);
    // Takes the annotation out of the list and hands it back; null when it is not in the list.
    std::unique_ptr<CAnnotation> RemoveAnnotation(const CAnnotation *annotation);
    bool HasAnnotation(const CAnnotation *annotation) const;
    void RemoveAllAnnotations();

    // ---- Calibration
    // Pixel size: units per pixel in x at scale factor 1. X/Y ratio: pixel height over pixel
    // width. Scale factor: the divisor of the pixel size for this image (the calibration divisor);
    // calibrated units per image pixel are pixel size / scale factor. Values of zero or less (or
    // not finite) are refused: the setter answers false and keeps the old value.

    QString GetUnit() const; // "pixels" when uncalibrated
    void SetUnit(const QString &unit);
    QString GetMagnification() const; // "N/A" when the image has none
    void SetMagnification(const QString &magnification);
    // The name of the optical-zoom position the image was taken at; empty when it has none.
    QString GetZoomText() const;
    void SetZoomText(const QString &zoomText);
    double GetPixelSize() const;
    bool SetPixelSize(double unitsPerPixel);
    double GetXYRatio() const;
    bool SetXYRatio(double ratio);
    double GetScaleFactor() const;
    bool SetScaleFactor(double factor);
    double GetPixelWidth() const;  // pixel size
    double GetPixelHeight() const; // pixel size x X/Y ratio
    // Width and height in calibrated units: pixels x pixel width (height) / scale factor.
    double GetCalibratedWidth() const;
    double GetCalibratedHeight() const;

    // ---- Files
    // Formats by extension, compared without case: loading ".bmp", ".dib", ".png", ".jpg", ".jpeg",
    // ".jpe", ".tif", ".tiff"; saving the same. TIFF keeps the calibration (docs/imaging.md).

    // Loads the file into this image: new pixels, a new image id, the title set to the file name,
    // the calibration of the file (TIFF) or none, no annotations. Non-zero on success. On failure the
    // image is unchanged and `error`, when given, says why.
    int LoadImage(const QString &path, QString *error = nullptr);
    int LoadImageA(const QString &path, QString *error = nullptr) { return LoadImage(path, error); }
    // Saves the pixels in the format of the extension; `quality` 1..100 is the JPEG quality (clamped).
    // `flag` is accepted for the callers, which all pass 1; it changes nothing. The file is written
    // whole or not at all (an existing file survives a failed save).
    CRetCode SaveImage(const QString &path, int quality, int flag) const;
    static bool SupportsLoadingFileFormat(const QString &path);
    static bool SupportsSavingFileFormat(const QString &path);

    // ---- Image operations
    // Each changes the pixels in place and renews the change stamp. Non-zero on success; zero, with
    // the image unchanged, for an empty image or a refused argument, and zero when memory runs out.
    // Numeric arguments outside their range are clamped into it. docs/imaging.md names each
    // algorithm and range.

    // Grey and colour. The two that take a source put the result, at the source's size, into this
    // image; when the source is another image this one also gets a new image id.
    int BlackAndWhiteFilter(const CImageInfo &source, int red, int green, int blue);
    int ChangeColors(const CImageInfo &source, int red, int green, int blue, double contrast,
                     int brightness, int gamma, int redActive, int greenActive, int blueActive);
    int GrayScaleAverageFilter();
    int Invert();
    int LookupTable(int gamma, int brightness, int contrast);
    int ClearToColor(COLORREF colour);

    // One-pass 3 x 3 filters.
    int EdgeHorizontal();
    int EdgeVertical();
    int Gradient();
    int Kirsh();
    int Laplacian1();
    int Laplacian2();
    int Prewitt();
    int Sharpening1();
    int Sharpening2();
    int Sobel();

    // Filters repeated `cycles` times (0..30; 0 changes nothing).
    int Delineate(int cycles);
    int Dilate(int cycles);
    int Erode(int cycles);
    int Maximum(int cycles);
    int Median(int cycles);
    int Minimum(int cycles);
    int Smooth(int cycles);
    int SmoothHorizontal(int cycles);
    int SmoothVertical(int cycles);
    int Thicken(int cycles);
    int Thin(int cycles);

    // `direction`: "North", "North-East", ... "North-West" (without case); any other text is refused.
    int Emboss(const QString &direction, int depth);
    int UnsharpMask(int amount, int radius, int threshold);
    // lineType 0 regular, 1 straight; connectivity 0 four, 1 eight neighbours; flooding 0 from a
    // bright, 1 from a dark background; other codes are refused.
    int WatershedFilter(int minVariation, int basins, int lines, int lineType, int connectivity,
                        int flooding, int ignoreBackground);
    // A width x height kernel (1..31 each, else refused) of signed coefficients, rows top first;
    // `coefficients` must hold width x height bytes. The sum is divided by `divisor` (0 refused);
    // `absolute` takes its magnitude, otherwise negative sums become 0.
    int Convolve(long width, long height, const signed char *coefficients, long divisor, int absolute);
    // Any other operation on the pixels in place, as the operations above run theirs: 0 for an empty
    // image, when the operation answers false, or when it cannot get its memory (the pixels are then
    // as the operation left them); otherwise the change stamp is renewed and the answer is 1.
    int ApplyInPlace(const std::function<bool(cv::Mat &pixels)> &operation);

    // Geometry. Rotate turns clockwise by whole degrees (other than quarter turns: bilinear, black
    // corners, the image grows to hold it all). Rescale and quarter turns keep a calibrated image's
    // lengths true by adjusting its pixel size and X/Y ratio. Crop keeps the part of the rectangle
    // that lies inside the image and is refused when none does.
    int FlipX();
    int FlipY();
    int Rotate(int degrees);
    int Rescale(int width, int height);
    // Both sides times factor, rounded (at least one pixel); factor must be positive and finite.
    int Rescale(double factor);
    int Crop(int x, int y, int width, int height);

    // Tonal and colour corrections. WhiteBalance uses the colour GetWhiteBalanceValue gives at the
    // point and is refused outside the image or when a channel of that colour is 0.
    // BackgroundCorrection is refused when the sizes differ.
    int HistogramEqualize();
    int MinMaxEqualize();
    int WhiteBalance(const QPoint &point);
    int BackgroundCorrection(const CImageInfo &background);

private:
    void copyDataFrom(const CImageInfo &other); // everything but the pixels; may throw
    void resetData();                           // defaults for a new image, new id

    std::unique_ptr<cv::Mat> m_pixels; // null only in a moved-from image

    QString m_imageId;
    QString m_title;
    QString m_deviceName;
    QString m_infoText;
    QString m_exif;
    QString m_magnification;
    QString m_zoomText;
    QString m_unit;
    double m_pixelSize = 1.0;
    double m_xyRatio = 1.0;
    double m_scaleFactor = 1.0;
    QDateTime m_pictureTaken;
    QDateTime m_pictureDigitized;
    std::uint64_t m_lastChanged = 0;
    std::vector<std::unique_ptr<CAnnotation>> m_annotations;
};

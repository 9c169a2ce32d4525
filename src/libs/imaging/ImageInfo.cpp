/*
 * Holds one image as padded 24-bit pixels together with its identity, texts, calibration and
 * annotations. Pixels that come from outside are first built in a local matrix and moved into
 * mat() only once that has succeeded, so a refused input leaves the old image standing. InitImage
 * and Copy then call resetData, which starts a new identity, while SetPixels keeps the metadata
 * and only renews the change stamp. Code that writes through mat() directly has to call
 * UpdateLastChanged itself. A move leaves m_pixels null, which is why access goes through IsEmpty
 * or mat().
 */
#include "libs/imaging/ImageInfo.h"

#include "libs/imaging/DibCodec.h"
#include "libs/imaging/ImagingDetail.h"
#include "libs/util/Units.h"
#include "libs/util/Uuid.h"

#include <QByteArray>
#include <QPoint>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstring>
#include <new>

long CImageInfo::m_nImageCounter = 0;

namespace {

// Doubles as the marker for "no calibration": resetData stores it and GetImageInfoText compares
// against it, so both must use the same text.
const QString kUncalibratedUnit = QStringLiteral("pixels");
const QString kNoMagnification = QStringLiteral("N/A");

// One counter serves all images in the process, so two calls never give the same stamp, even from
// different threads. The first stamp is 1, which keeps 0, the member's initial value, distinct
// from it.
std::uint64_t nextChangeStamp()
{
    static std::atomic<std::uint64_t> stamp{0};
    return ++stamp;
}

QString newImageId()
{
    return CreateUUID();
}

// A deep copy of the pixels in the padded layout; the standard out-of-memory exception on failure.
cv::Mat clonePixels(const cv::Mat &pixels)
{
    // An empty source gives an empty copy without asking for a buffer of size zero.
    if (pixels.empty())
        return cv::Mat();
    cv::Mat copy = imaging::createPaddedPixels(pixels.cols, pixels.rows);
    // Rows of source and copy have the same padded step, so one block copy takes them whole.
    if (pixels.step[0] == copy.step[0])
        std::memcpy(copy.data, pixels.data, copy.step[0] * std::size_t(copy.rows));
    else
        pixels.copyTo(copy);
    return copy;
}

} // namespace

CImageInfo::CImageInfo()
    : m_pixels(std::make_unique<cv::Mat>())
{
    resetData();
}

// The pixels are cloned before the body runs. If copying the metadata then throws, the already
// built m_pixels member is released by its unique_ptr.
CImageInfo::CImageInfo(const CImageInfo &other)
    : m_pixels(std::make_unique<cv::Mat>(clonePixels(other.mat())))
{
    copyDataFrom(other);
}

// Builds a complete copy first and then moves it in. The move cannot throw, so a failure while
// copying leaves this image as it was.
CImageInfo &CImageInfo::operator=(const CImageInfo &other)
{
    if (this != &other) {
        CImageInfo copy(other); // everything that can fail happens here
        *this = std::move(copy);
    }
    return *this;
}

// Memberwise move is enough because the unique_ptr and the vector hand over their contents. The
// source is left with a null m_pixels; IsEmpty reports it as empty and the non-const mat() gives
// it a new matrix on demand.
CImageInfo::CImageInfo(CImageInfo &&other) noexcept = default;
CImageInfo &CImageInfo::operator=(CImageInfo &&other) noexcept = default;
CImageInfo::~CImageInfo() = default;

// The id and the change stamp are copied as well, so a copy carries the same identity and stamp as
// its source until something renews them.
void CImageInfo::copyDataFrom(const CImageInfo &other)
{
    // The clones are collected in a local list, because clone() or the allocation may throw. The
    // members are touched only after the whole list exists.
    std::vector<std::unique_ptr<CAnnotation>> annotations;
    annotations.reserve(other.m_annotations.size());
    for (const auto &annotation : other.m_annotations)
        annotations.push_back(annotation->clone());

    m_imageId = other.m_imageId;
    m_title = other.m_title;
    m_deviceName = other.m_deviceName;
    m_infoText = other.m_infoText;
    m_exif = other.m_exif;
    m_magnification = other.m_magnification;
    m_zoomText = other.m_zoomText;
    m_unit = other.m_unit;
    m_pixelSize = other.m_pixelSize;
    m_xyRatio = other.m_xyRatio;
    m_scaleFactor = other.m_scaleFactor;
    m_pictureTaken = other.m_pictureTaken;
    m_pictureDigitized = other.m_pictureDigitized;
    m_lastChanged = other.m_lastChanged;
    m_annotations = std::move(annotations);
}

// Leaves the pixels alone; callers install the new matrix before calling this. Besides clearing
// the metadata it draws both a new id and a new stamp, so the result counts as a different image.
void CImageInfo::resetData()
{
    m_imageId = newImageId();
    m_title.clear();
    m_deviceName.clear();
    m_infoText.clear();
    m_exif.clear();
    m_magnification = kNoMagnification;
    m_zoomText.clear();
    m_unit = kUncalibratedUnit;
    m_pixelSize = 1.0;
    m_xyRatio = 1.0;
    m_scaleFactor = 1.0;
    m_pictureTaken = QDateTime();
    m_pictureDigitized = QDateTime();
    m_lastChanged = nextChangeStamp();
    m_annotations.clear();
}

// ---- Pixels and bitmap view

int CImageInfo::InitImage(int width, int height, COLORREF fill)
{
    if (width <= 0 || height <= 0)
        return 0;
    cv::Mat pixels;
    try {
        pixels = imaging::createPaddedPixels(width, height);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // The matrix stores blue, green, red, so the channels of the COLORREF are passed in that
    // order.
    pixels.setTo(cv::Scalar(GetBValue(fill), GetGValue(fill), GetRValue(fill)));
    mat() = std::move(pixels);
    resetData();
    return 1;
}

int CImageInfo::Copy(const void *packedDib, std::size_t size)
{
    if (!packedDib)
        return 0;
    cv::Mat pixels;
    try {
        // Decoding goes into the local matrix, so malformed data or a failed allocation returns
        // before mat() is touched.
        if (!imaging::decodePackedDib(static_cast<const std::uint8_t *>(packedDib), size, pixels, nullptr))
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    mat() = std::move(pixels);
    resetData();
    return 1;
}

int CImageInfo::Copy(const QByteArray &packedDib)
{
    return Copy(packedDib.constData(), std::size_t(packedDib.size()));
}

QByteArray CImageInfo::GetPackedDIB() const
{
    if (IsEmpty())
        return QByteArray();
    QByteArray packed(qsizetype(imaging::packedDibSize(mat())), Qt::Uninitialized);
    imaging::writePackedDib(mat(), reinterpret_cast<std::uint8_t *>(packed.data()));
    return packed;
}

bool CImageInfo::IsEmpty() const
{
    return !m_pixels || m_pixels->empty();
}

int CImageInfo::GetWidth() const
{
    return IsEmpty() ? 0 : m_pixels->cols;
}

int CImageInfo::GetHeight() const
{
    return IsEmpty() ? 0 : m_pixels->rows;
}

std::size_t CImageInfo::GetSize() const
{
    // Multiplied as std::size_t, so large images do not overflow int. A 5 x 3 image has 15 colour
    // bytes per row, padded to a stride of 16, which gives 48 bytes.
    return std::size_t(GetStride()) * std::size_t(GetHeight());
}

int CImageInfo::GetBitCount() const
{
    return 24;
}

int CImageInfo::GetStride() const
{
    return StrideForWidth(GetWidth());
}

int CImageInfo::StrideForWidth(int width)
{
    return width <= 0 ? 0 : int(imaging::paddedStride(width));
}

BitmapInfoHeader CImageInfo::GetBitmapInfoHeader() const
{
    BitmapInfoHeader header;
    header.biWidth = GetWidth();
    header.biHeight = GetHeight(); // positive: rows bottom-up, as bitmaps are stored
    header.biSizeImage = std::uint32_t(GetSize());
    return header;
}

// Recreates the matrix of a moved-from image, so the reference can be assigned to in every case.
cv::Mat &CImageInfo::mat()
{
    if (!m_pixels)
        m_pixels = std::make_unique<cv::Mat>();
    return *m_pixels;
}

// A const image cannot create its missing matrix, so a moved-from image answers with one shared
// empty matrix instead.
const cv::Mat &CImageInfo::mat() const
{
    static const cv::Mat none;
    return m_pixels ? *m_pixels : none;
}

bool CImageInfo::SetPixels(cv::Mat &&pixels)
{
    cv::Mat result;
    // The last argument allows the conversion to adopt the caller's buffer instead of copying it;
    // the const overload passes false because its source stays in use.
    if (!imaging::toPaddedBgr(pixels, result, true))
        return false;
    mat() = std::move(result);
    UpdateLastChanged();
    return true;
}

bool CImageInfo::SetPixels(const cv::Mat &pixels)
{
    cv::Mat source = pixels; // a header only; the conversion never adopts it
    cv::Mat result;
    if (!imaging::toPaddedBgr(source, result, false))
        return false;
    mat() = std::move(result);
    UpdateLastChanged();
    return true;
}

cv::Mat CImageInfo::CreatePixels(int width, int height)
{
    return imaging::createPaddedPixels(width, height);
}

// Turns the bottom-up row into a top-down one: at height 10, row 0 from the bottom becomes y = 9.
// A row of -1 becomes 10 and a row of 10 becomes -1, and both are refused by the range check in
// GetWhiteBalanceValue.
COLORREF CImageInfo::GetPixelColor(int x, int yFromBottom) const
{
    return GetWhiteBalanceValue(QPoint(x, GetHeight() - 1 - yFromBottom));
}

COLORREF CImageInfo::GetWhiteBalanceValue(const QPoint &point) const
{
    if (IsEmpty() || point.x() < 0 || point.y() < 0 || point.x() >= GetWidth() || point.y() >= GetHeight())
        return 0;
    // OpenCV's at() takes the row first, so y comes before x.
    const cv::Vec3b &bgr = m_pixels->at<cv::Vec3b>(point.y(), point.x());
    return RGB(bgr[2], bgr[1], bgr[0]);
}

int CImageInfo::GetD2D1BitmapBuffer(void *buffer, std::size_t size) const
{
    if (IsEmpty() || !buffer)
        return 0;
    const int width = GetWidth();
    const int height = GetHeight();
    // The target rows are not padded: a 5 x 3 image needs 5 * 4 * 3 = 60 bytes. The product is
    // formed in std::size_t, so it cannot wrap in int.
    if (size < std::size_t(width) * 4 * std::size_t(height))
        return 0;
    // This header only wraps the caller's memory. Its size and type already match what cvtColor
    // produces, so OpenCV writes straight into the buffer instead of allocating another one.
    cv::Mat rows(height, width, CV_8UC4, buffer); // B, G, R, 255; top row first
    cv::cvtColor(*m_pixels, rows, cv::COLOR_BGR2BGRA);
    return 1;
}

// ---- Identity, texts and times

QString CImageInfo::GetImageID() const { return m_imageId; }
void CImageInfo::SetImageID(const QString &id) { m_imageId = id; }
void CImageInfo::CreateUniqueImageID() { m_imageId = newImageId(); }

bool CImageInfo::HasImageID(const QString &id) const
{
    return m_imageId.compare(id, Qt::CaseInsensitive) == 0;
}

QString CImageInfo::GetTitle() const { return m_title; }
void CImageInfo::SetTitle(const QString &title) { m_title = title; }
QString CImageInfo::GetDeviceName() const { return m_deviceName; }
void CImageInfo::SetDeviceName(const QString &name) { m_deviceName = name; }
QString CImageInfo::GetInfoText() const { return m_infoText; }
void CImageInfo::SetInfoText(const QString &text) { m_infoText = text; }
QString CImageInfo::GetEXIF() const { return m_exif; }
void CImageInfo::SetEXIF(const QString &text) { m_exif = text; }

QString CImageInfo::GetImageInfoText() const
{
    QStringList lines;
    if (!m_title.isEmpty())
        lines << m_title;
    if (!m_deviceName.isEmpty())
        lines << m_deviceName;
    // Goes through the getter, which turns an empty text into the "N/A" marker, so both forms of
    // "none" are left out.
    if (GetMagnification() != kNoMagnification)
        lines << GetMagnification();
    // Shows units per image pixel: a pixel size of 0.5 with scale factor 2 is printed as 0.2500.
    if (m_unit != kUncalibratedUnit)
        lines << QString::asprintf("%.4f %s/pix", GetPixelWidth() / m_scaleFactor, qPrintable(m_unit));
    if (m_pictureTaken.isValid())
        lines << m_pictureTaken.toString(Qt::ISODate);
    return lines.join(QLatin1Char('\n'));
}

QDateTime CImageInfo::GetPictureTaken() const { return m_pictureTaken; }
void CImageInfo::SetPictureTaken(const QDateTime &time) { m_pictureTaken = time; }
QDateTime CImageInfo::GetPictureDigitilized() const { return m_pictureDigitized; }
void CImageInfo::SetPictureDigitilized(const QDateTime &time) { m_pictureDigitized = time; }

void CImageInfo::UpdateLastChanged() { m_lastChanged = nextChangeStamp(); }
std::uint64_t CImageInfo::GetLastChanged() const { return m_lastChanged; }

// Takes the source's id and change stamp too, so a caller that wants a separate identity calls
// CreateUniqueImageID afterwards.
void CImageInfo::CopyMetaData(const CImageInfo &source)
{
    if (this != &source)
        copyDataFrom(source);
}

void CImageInfo::ClearCompressedBuffer()
{
    UpdateLastChanged();
}

// ---- Annotations

std::vector<std::unique_ptr<CAnnotation>> &CImageInfo::GetAnnotations() { return m_annotations; }
const std::vector<std::unique_ptr<CAnnotation>> &CImageInfo::GetAnnotations() const { return m_annotations; }
int CImageInfo::GetAnnotationCount() const { return int(m_annotations.size()); }

CAnnotation *CImageInfo::AddAnnotation(std::unique_ptr<CAnnotation> annotation)
{
    if (!annotation)
        return nullptr;
    m_annotations.push_back(std::move(annotation));
    // The list owns the annotation. The returned pointer stays valid when the vector grows,
    // because only the unique_ptrs move, not the object they point to.
    return m_annotations.back().get();
}

std::unique_ptr<CAnnotation> CImageInfo::RemoveAnnotation(const CAnnotation *annotation)
{
    for (auto it = m_annotations.begin(); it != m_annotations.end(); ++it) {
        if (it->get() == annotation) {
            // Ownership is taken before the erase, which would otherwise destroy the annotation.
            // Returning at once also avoids using the iterator that erase has invalidated.
            std::unique_ptr<CAnnotation> taken = std::move(*it);
            m_annotations.erase(it);
            return taken;
        }
    }
    return nullptr;
}

// Compares addresses only and never dereferences the argument.
bool CImageInfo::HasAnnotation(const CAnnotation *annotation) const
{
    if (!annotation)
        return false;
    for (const auto &own : m_annotations)
        if (own.get() == annotation)
            return true;
    return false;
}

void CImageInfo::RemoveAllAnnotations() { m_annotations.clear(); }

// ---- Calibration

QString CImageInfo::GetUnit() const { return m_unit; }
void CImageInfo::SetUnit(const QString &unit) { m_unit = unit; }

QString CImageInfo::GetMagnification() const
{
    return m_magnification.isEmpty() ? kNoMagnification : m_magnification;
}

void CImageInfo::SetMagnification(const QString &magnification) { m_magnification = magnification; }
QString CImageInfo::GetZoomText() const { return m_zoomText; }
void CImageInfo::SetZoomText(const QString &zoomText) { m_zoomText = zoomText; }

double CImageInfo::GetPixelSize() const { return m_pixelSize; }

bool CImageInfo::SetPixelSize(double unitsPerPixel)
{
    if (!Units::IsValidCalibration(unitsPerPixel))
        return false;
    m_pixelSize = unitsPerPixel;
    return true;
}

double CImageInfo::GetXYRatio() const { return m_xyRatio; }

bool CImageInfo::SetXYRatio(double ratio)
{
    if (!Units::IsValidCalibration(ratio))
        return false;
    m_xyRatio = ratio;
    return true;
}

double CImageInfo::GetScaleFactor() const { return m_scaleFactor; }

// Zero is refused here because the calibrated sizes and the information text divide by this
// factor.
bool CImageInfo::SetScaleFactor(double factor)
{
    if (!Units::IsValidCalibration(factor))
        return false;
    m_scaleFactor = factor;
    return true;
}

double CImageInfo::GetPixelWidth() const { return m_pixelSize; }
// The ratio is height over width, so a pixel size of 0.5 with a ratio of 1.2 gives a pixel height
// of 0.6.
double CImageInfo::GetPixelHeight() const { return m_pixelSize * m_xyRatio; }
// 200 pixels at a pixel size of 0.5 and scale factor 2 measure 200 * 0.5 / 2 = 50 units. An empty
// image measures 0.
double CImageInfo::GetCalibratedWidth() const { return GetWidth() * GetPixelWidth() / m_scaleFactor; }
double CImageInfo::GetCalibratedHeight() const { return GetHeight() * GetPixelHeight() / m_scaleFactor; }

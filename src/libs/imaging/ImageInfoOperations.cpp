// The image operations of CImageInfo: each checks its arguments, runs the matching function of
// ImageFilters on the pixels in place, and renews the change stamp.

#include "libs/imaging/ImageFilters.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/ImagingDetail.h"

#include <QPoint>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

namespace {

using imagefilters::CycleFilter;
using imagefilters::Filter3x3;

// Whether a new pixel buffer of that size may be made (the same limits as decoding a file).
bool acceptableSize(cv::Size size)
{
    return imaging::checkDeclaredSize(size.width, size.height, 3, nullptr);
}

// Runs `work`, turning a failed allocation (ours or OpenCV's) into false: a filter that cannot get
// its working memory fails instead of ending the program.
template <typename Work>
bool guarded(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const cv::Exception &) {
        return false;
    }
}

// Runs `op(in place)` on this image's own pixels.
template <typename Op>
int inPlace(CImageInfo &image, Op op)
{
    if (image.IsEmpty() || !guarded([&] { return op(image.mat()); }))
        return 0;
    image.UpdateLastChanged();
    return 1;
}

// Runs `op(source pixels, target pixels)` so that this image ends up with the result in its padded
// layout: in place when the source is this image or has its size, otherwise into a new buffer of
// the source's size that replaces the old one. An image that takes its pixels from another image
// gets a new id, so that anything keyed on the old id (the view's upload of the display copy)
// sees the change.
template <typename Op>
int fromSource(CImageInfo &image, const CImageInfo &source, Op op)
{
    if (source.IsEmpty())
        return 0;
    const cv::Size size = source.mat().size();
    if (&source != &image && image.mat().size() != size) {
        cv::Mat fresh;
        if (!guarded([&] {
                fresh = CImageInfo::CreatePixels(size.width, size.height);
                return op(source.mat(), fresh);
            })
            || !image.SetPixels(std::move(fresh)))
            return 0;
    } else {
        if (!guarded([&] { return op(source.mat(), image.mat()); }))
            return 0;
        image.UpdateLastChanged();
    }
    if (&source != &image)
        image.CreateUniqueImageID();
    return 1;
}

// Replaces the pixels with the result of `op(pixels, new buffer of `size`)`.
template <typename Op>
int intoNewBuffer(CImageInfo &image, cv::Size size, Op op)
{
    if (image.IsEmpty() || !acceptableSize(size))
        return 0;
    cv::Mat fresh;
    if (!guarded([&] {
            fresh = CImageInfo::CreatePixels(size.width, size.height);
            return op(image.mat(), fresh);
        }))
        return 0;
    return image.SetPixels(std::move(fresh)) ? 1 : 0;
}

int filter3x3(CImageInfo &image, Filter3x3 filter)
{
    return inPlace(image, [&](cv::Mat &m) { return imagefilters::applyFilter(m, filter); });
}

int cycles(CImageInfo &image, CycleFilter filter, int count)
{
    return inPlace(image, [&](cv::Mat &m) { return imagefilters::applyCycles(m, filter, count); });
}

} // namespace

// ---- Grey and colour

int CImageInfo::BlackAndWhiteFilter(const CImageInfo &source, int red, int green, int blue)
{
    return fromSource(*this, source, [&](const cv::Mat &in, cv::Mat &out) {
        return imagefilters::grey(in, out, red != 0, green != 0, blue != 0);
    });
}

int CImageInfo::ApplyInPlace(const std::function<bool(cv::Mat &pixels)> &operation)
{
    return inPlace(*this, operation);
}

int CImageInfo::GrayScaleAverageFilter()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::greyAverage(m); });
}

int CImageInfo::Invert()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::invert(m); });
}

int CImageInfo::ChangeColors(const CImageInfo &source, int red, int green, int blue, double contrast,
                             int brightness, int gamma, int redActive, int greenActive, int blueActive)
{
    imagefilters::ColorChange change;
    change.red = red;
    change.green = green;
    change.blue = blue;
    change.contrast = contrast;
    change.brightness = brightness;
    change.gamma = gamma;
    change.redActive = redActive != 0;
    change.greenActive = greenActive != 0;
    change.blueActive = blueActive != 0;
    return fromSource(*this, source, [&](const cv::Mat &in, cv::Mat &out) {
        return imagefilters::changeColors(in, out, change);
    });
}

int CImageInfo::LookupTable(int gamma, int brightness, int contrast)
{
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::lookupTable(m, gamma, brightness, contrast); });
}

int CImageInfo::ClearToColor(COLORREF colour)
{
    const cv::Vec3b bgr(GetBValue(colour), GetGValue(colour), GetRValue(colour));
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::clearToColor(m, bgr); });
}

// ---- One-pass filters

int CImageInfo::EdgeHorizontal() { return filter3x3(*this, Filter3x3::EdgeHorizontal); }
int CImageInfo::EdgeVertical() { return filter3x3(*this, Filter3x3::EdgeVertical); }
int CImageInfo::Gradient() { return filter3x3(*this, Filter3x3::Gradient); }
int CImageInfo::Kirsh() { return filter3x3(*this, Filter3x3::Kirsch); }
int CImageInfo::Laplacian1() { return filter3x3(*this, Filter3x3::Laplacian1); }
int CImageInfo::Laplacian2() { return filter3x3(*this, Filter3x3::Laplacian2); }
int CImageInfo::Prewitt() { return filter3x3(*this, Filter3x3::Prewitt); }
int CImageInfo::Sharpening1() { return filter3x3(*this, Filter3x3::Sharpening1); }
int CImageInfo::Sharpening2() { return filter3x3(*this, Filter3x3::Sharpening2); }
int CImageInfo::Sobel() { return filter3x3(*this, Filter3x3::Sobel); }

// ---- Filters with a number of cycles

int CImageInfo::Delineate(int count) { return cycles(*this, CycleFilter::Delineate, count); }
int CImageInfo::Dilate(int count) { return cycles(*this, CycleFilter::Dilate, count); }
int CImageInfo::Erode(int count) { return cycles(*this, CycleFilter::Erode, count); }
int CImageInfo::Maximum(int count) { return cycles(*this, CycleFilter::Maximum, count); }
int CImageInfo::Median(int count) { return cycles(*this, CycleFilter::Median, count); }
int CImageInfo::Minimum(int count) { return cycles(*this, CycleFilter::Minimum, count); }
int CImageInfo::Smooth(int count) { return cycles(*this, CycleFilter::Smooth, count); }
int CImageInfo::SmoothHorizontal(int count) { return cycles(*this, CycleFilter::SmoothHorizontal, count); }
int CImageInfo::SmoothVertical(int count) { return cycles(*this, CycleFilter::SmoothVertical, count); }
int CImageInfo::Thicken(int count) { return cycles(*this, CycleFilter::Thicken, count); }
int CImageInfo::Thin(int count) { return cycles(*this, CycleFilter::Thin, count); }

// ---- Parameterised filters

int CImageInfo::Emboss(const QString &direction, int depth)
{
    // The texts of the emboss dialog's list, in compass order.
    static const std::array<QLatin1String, 8> names = {
        QLatin1String("North"), QLatin1String("North-East"), QLatin1String("East"),
        QLatin1String("South-East"), QLatin1String("South"), QLatin1String("South-West"),
        QLatin1String("West"), QLatin1String("North-West")};
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (direction.compare(names[i], Qt::CaseInsensitive) == 0) {
            const auto light = imagefilters::Compass(i);
            return inPlace(*this, [&](cv::Mat &m) { return imagefilters::emboss(m, light, depth); });
        }
    }
    return 0;
}

int CImageInfo::UnsharpMask(int amount, int radius, int threshold)
{
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::unsharpMask(m, amount, radius, threshold); });
}

int CImageInfo::WatershedFilter(int minVariation, int basins, int lines, int lineType, int connectivity,
                                int flooding, int ignoreBackground)
{
    // The three choices are codes 0 or 1; anything else names no choice.
    auto isChoice = [](int v) { return v == 0 || v == 1; };
    if (!isChoice(lineType) || !isChoice(connectivity) || !isChoice(flooding))
        return 0;
    imagefilters::WatershedOptions options;
    options.minVariation = minVariation;
    options.basins = basins != 0;
    options.lines = lines != 0;
    options.straightLines = lineType == 1;
    options.eightConnected = connectivity == 1;
    options.darkBackground = flooding == 1;
    options.ignoreBackground = ignoreBackground != 0;
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::watershed(m, options); });
}

int CImageInfo::Convolve(long width, long height, const signed char *coefficients, long divisor, int absolute)
{
    // Sizes are checked before a single coefficient is read.
    if (width < 1 || height < 1 || width > imagefilters::kMaxKernelSide || height > imagefilters::kMaxKernelSide
        || divisor < INT_MIN || divisor > INT_MAX)
        return 0;
    return inPlace(*this, [&](cv::Mat &m) {
        return imagefilters::convolve(m, int(width), int(height),
                                      reinterpret_cast<const std::int8_t *>(coefficients), int(divisor),
                                      absolute != 0);
    });
}

// ---- Geometry

int CImageInfo::FlipX()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::flip(m, true); });
}

int CImageInfo::FlipY()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::flip(m, false); });
}

int CImageInfo::Rotate(int degrees)
{
    if (IsEmpty())
        return 0;
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0) {
        UpdateLastChanged();
        return 1;
    }
    if (turn == 180)
        return inPlace(*this, [](cv::Mat &m) { return imagefilters::rotate(m, m, 180); });
    const cv::Size size = imagefilters::rotatedSize(mat().size(), turn);
    const double pixelWidth = GetPixelWidth();
    const double pixelHeight = GetPixelHeight();
    if (!intoNewBuffer(*this, size, [&](const cv::Mat &in, cv::Mat &out) {
            return imagefilters::rotate(in, out, turn);
        }))
        return 0;
    // A quarter turn swaps the pixel's sides.
    if ((turn == 90 || turn == 270) && pixelWidth != pixelHeight) {
        SetPixelSize(pixelHeight);
        SetXYRatio(pixelWidth / pixelHeight);
    }
    return 1;
}

int CImageInfo::Rescale(int width, int height)
{
    if (IsEmpty() || width < 1 || height < 1)
        return 0;
    const cv::Size old = mat().size();
    if (old == cv::Size(width, height)) {
        UpdateLastChanged();
        return 1;
    }
    const double pixelWidth = GetPixelWidth();
    const double pixelHeight = GetPixelHeight();
    if (!intoNewBuffer(*this, cv::Size(width, height), [&](const cv::Mat &in, cv::Mat &out) {
            return imagefilters::rescale(in, out, out.size());
        }))
        return 0;
    // Calibrated lengths stay true: a pixel now covers more (or less) of the specimen.
    if (imaging::isCalibrated(*this)) {
        const double newWidth = pixelWidth * old.width / width;
        const double newHeight = pixelHeight * old.height / height;
        SetPixelSize(newWidth);
        SetXYRatio(newHeight / newWidth);
    }
    return 1;
}

int CImageInfo::Rescale(double factor)
{
    if (IsEmpty() || !std::isfinite(factor) || factor <= 0)
        return 0;
    const double width = std::max(1.0, std::round(GetWidth() * factor));
    const double height = std::max(1.0, std::round(GetHeight() * factor));
    if (width > 1e6 || height > 1e6)
        return 0;
    return Rescale(int(width), int(height));
}

int CImageInfo::Crop(int x, int y, int width, int height)
{
    if (IsEmpty())
        return 0;
    const cv::Rect part = imagefilters::cropRect(mat().size(), cv::Rect(x, y, width, height));
    if (part.empty())
        return 0;
    if (part.size() == mat().size()) {
        UpdateLastChanged();
        return 1;
    }
    return intoNewBuffer(*this, part.size(), [&](const cv::Mat &in, cv::Mat &out) {
        in(part).copyTo(out);
        return true;
    });
}

// ---- Tonal and colour corrections

int CImageInfo::HistogramEqualize()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::histogramEqualize(m); });
}

int CImageInfo::MinMaxEqualize()
{
    return inPlace(*this, [](cv::Mat &m) { return imagefilters::minMaxEqualize(m); });
}

int CImageInfo::WhiteBalance(const QPoint &point)
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= GetWidth() || point.y() >= GetHeight())
        return 0;
    // The sample is the value the pipette shows, so what the user sees is what gets balanced.
    const COLORREF sample = GetWhiteBalanceValue(point);
    const cv::Vec3b bgr(GetBValue(sample), GetGValue(sample), GetRValue(sample));
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::whiteBalance(m, bgr); });
}

int CImageInfo::BackgroundCorrection(const CImageInfo &background)
{
    return inPlace(*this, [&](cv::Mat &m) { return imagefilters::backgroundCorrection(m, background.mat()); });
}

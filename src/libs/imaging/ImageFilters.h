#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

// The image operations of the image library as functions on 8-bit BGR matrices (CV_8UC3). CImageInfo
// runs them on its own pixels; docs/imaging.md names the algorithm behind each one.
//
// Common rules:
// - A function that takes a source and a target works in place when both are the same matrix, and
//   writes into a target that already has the result's size and type without reallocating it, so a
//   target with padded rows keeps its layout. Otherwise the target is (re)allocated.
// - An empty or non-BGR image, or a refused parameter, gives false and changes nothing.
// - Numeric parameters outside their range are clamped into it; the ranges are the constants below.
// - Neighbourhood filters read beyond the image edge as the edge pixel repeated, so a flat image
//   stays flat.
namespace imagefilters {

inline constexpr int kMaxCycles = 30;          // cycles of the n-cycles filters: 0..30
inline constexpr int kMinEmbossDepth = 1;      // emboss depth in percent: 1..1000
inline constexpr int kMaxEmbossDepth = 1000;
inline constexpr int kMinLutGamma = 1;         // lookup-table gamma in hundredths: 1..400
inline constexpr int kMaxLutGamma = 400;
inline constexpr int kMaxLutLevel = 1000;      // lookup-table brightness and contrast: -1000..1000
inline constexpr int kMaxColorOffset = 255;    // colour change: channel offsets -255..255
inline constexpr int kMaxBrightness = 510;     //   brightness -510..510
inline constexpr double kMaxContrast = 4.0;    //   contrast factor 0..4
inline constexpr int kMaxGamma = 10000;        //   gamma in hundredths 1..10000
inline constexpr int kMinSharpenAmount = 1;    // unsharp mask: amount in percent 1..500,
inline constexpr int kMaxSharpenAmount = 500;
inline constexpr int kMinSharpenRadius = 1;    //   radius in tenths of a pixel 1..250,
inline constexpr int kMaxSharpenRadius = 250;
inline constexpr int kMaxSharpenThreshold = 255; //   threshold 0..255
inline constexpr int kMinWatershedVariation = 1; // watershed minimum variation 1..255
inline constexpr int kMaxWatershedVariation = 255;
inline constexpr int kMaxKernelSide = 31;      // convolution kernels up to 31 x 31 (refused beyond)
inline constexpr int kWhiteBalanceSampleMin = 1; // a white sample channel below this is refused

bool isBgrImage(const cv::Mat &image);

// ---- Grey and colour

// Grey of the source from the chosen channels (BT.601 luma weights renormalised over the chosen
// channels; all three give OpenCV's BGR-to-grey), written to all three channels of the target. No
// channel chosen gives black.
bool grey(const cv::Mat &source, cv::Mat &target, bool red, bool green, bool blue);
// Grey as the plain mean of blue, green and red.
bool greyAverage(cv::Mat &image);
bool invert(cv::Mat &image);
bool clearToColor(cv::Mat &image, const cv::Vec3b &bgr);

// Colour, contrast, brightness and gamma of the presentation filter, applied to the active channels
// only: v = (in + offset - 127.5) * contrast + 127.5 + brightness / 2, clamped to 0..255, then
// 255 * (v / 255) ^ (100 / gamma).
struct ColorChange
{
    int red = 0; // channel offsets
    int green = 0;
    int blue = 0;
    double contrast = 1.0;
    int brightness = 0;
    int gamma = 100; // hundredths
    bool redActive = true;
    bool greenActive = true;
    bool blueActive = true;
};
// False also for a contrast that is not a finite number.
bool changeColors(const cv::Mat &source, cv::Mat &target, const ColorChange &change);

// One tone curve for all channels: v = (in + brightness * 255 / 1000 - 127.5) * s + 127.5 with the
// contrast slope s = tan(pi / 4 * (1 + contrast / 1000)) (1 at 0, flat grey at -1000, a threshold at
// 1000), clamped, then 255 * (v / 255) ^ (100 / gamma).
bool lookupTable(cv::Mat &image, int gamma, int brightness, int contrast);

// ---- Neighbourhood filters of one pass (3 x 3, each channel on its own)

enum class Filter3x3 {
    EdgeHorizontal, // |Sobel y|: responds to horizontal edges
    EdgeVertical,   // |Sobel x|: responds to vertical edges
    Gradient,       // morphological gradient: 3 x 3 maximum minus minimum
    Kirsch,         // largest of the eight Kirsch compass responses
    Laplacian1,     // |4-neighbour Laplacian|
    Laplacian2,     // |8-neighbour Laplacian|
    Prewitt,        // |Prewitt x| + |Prewitt y|
    Sharpening1,    // centre 5, four neighbours -1
    Sharpening2,    // centre 9, eight neighbours -1
    Sobel,          // |Sobel x| + |Sobel y|
};
bool applyFilter(cv::Mat &image, Filter3x3 filter);

// ---- Filters repeated for a number of cycles (0..30; 0 changes nothing). The numbering is that of
// the number-of-cycles dialog's filter kinds.

enum class CycleFilter {
    Delineate = 0,    // each pixel moves to the nearer of its 3 x 3 minimum and maximum
    Dilate = 1,       // grey dilation by the 3 x 3 cross
    Erode = 2,        // grey erosion by the 3 x 3 cross
    Maximum = 3,      // 3 x 3 maximum
    Median = 4,       // 3 x 3 median
    Minimum = 5,      // 3 x 3 minimum
    Smooth = 6,       // binomial [1 2 1] x [1 2 1] / 16
    SmoothHorizontal = 7, // [1 2 1] / 4 along the rows
    SmoothVertical = 8,   // [1 2 1] / 4 along the columns
    Thicken = 9,      // grey thickening by the eight Golay L elements
    Thin = 10,        // grey thinning by the eight Golay L elements
};
inline constexpr int kCycleFilterCount = 11;
bool applyCycles(cv::Mat &image, CycleFilter filter, int cycles);

// ---- Parameterised filters

// Directions of the emboss light, clockwise from north (the top of the image).
enum class Compass { North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest };
// Relief lit from `lightFrom`: 128 + depth / 100 * (in(x - d) - in(x + d)) with d the unit step
// towards the light.
bool emboss(cv::Mat &image, Compass lightFrom, int depth);

// Unsharp mask: where |in - blur| > threshold, in + amount / 100 * (in - blur); blur is a Gaussian
// of sigma radius / 10 pixels.
bool unsharpMask(cv::Mat &image, int amount, int radius, int threshold);

struct WatershedOptions
{
    int minVariation = 20;     // depth a minimum must have to start a basin of its own
    bool basins = true;        // paint each basin in its mean colour
    bool lines = true;         // draw the watershed lines
    bool straightLines = false; // split plateaus by straight bisectors instead of flooding order
    bool eightConnected = false;
    bool darkBackground = false; // objects bright on dark; otherwise dark on bright
    bool ignoreBackground = true; // pixels at the background's extreme level take no part
};
bool watershed(cv::Mat &image, const WatershedOptions &options);

// Convolution by a width x height kernel of signed coefficients (rows top first) divided by
// `divisor`; with `absolute` the magnitude of the result, otherwise negative results become 0.
// Refused: a side outside 1..kMaxKernelSide, no coefficients, a divisor of 0.
bool convolve(cv::Mat &image, int width, int height, const std::int8_t *coefficients, int divisor,
              bool absolute);

// ---- Geometry

// Mirror left-right (`horizontal`) or top-bottom.
bool flip(cv::Mat &image, bool horizontal);
// Size of the image turned by `degrees` clockwise: exact for multiples of 90, otherwise the box
// that holds the whole turned image.
cv::Size rotatedSize(cv::Size size, int degrees);
// Turns clockwise; multiples of 90 move pixels exactly, other angles interpolate bilinearly about the
// centre and fill the corners with black. The target gets rotatedSize().
bool rotate(const cv::Mat &source, cv::Mat &target, int degrees);
// Resamples to `size` (area averaging when shrinking both sides, bilinear otherwise).
bool rescale(const cv::Mat &source, cv::Mat &target, cv::Size size);
// The part of `requested` that lies inside an image of `size`; empty when nothing does.
cv::Rect cropRect(cv::Size size, const cv::Rect &requested);

// ---- Tonal and colour corrections

// Histogram equalisation of the luma (YCrCb); grey images stay grey.
bool histogramEqualize(cv::Mat &image);
// Linear stretch of the darkest sample (any channel) to 0 and the brightest to 255; a flat image is
// left as it is.
bool minMaxEqualize(cv::Mat &image);
// Scales each channel so that the sample colour becomes neutral grey at its brightest channel's
// level. Refused when a sample channel is below kWhiteBalanceSampleMin.
bool whiteBalance(cv::Mat &image, const cv::Vec3b &sampleBgr);
// Flat-field correction: in / background * mean(background); refused when the sizes differ. A
// background sample of 0 gives 0.
bool backgroundCorrection(cv::Mat &image, const cv::Mat &background);

} // namespace imagefilters

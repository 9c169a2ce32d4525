#pragma once

// Objects moved or cleared by a feature between two limits, in every unit the limits can be given
// in, on images of several calibrations (one with pixels twice as high as wide). The menu road and
// the routine road run the same table. Each row's objects were worked out by hand from the
// objects' sizes in pixels; expectedByOpenCv() works them out again from OpenCV's components of
// the same plane, so a slip in the table shows as well.

#include <opencv2/imgproc.hpp>

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace featurelimits {

constexpr int Width = 160;
constexpr int Height = 120;

// The limits' unit codes of the bitplane library.
enum Unit { Pixels = 0, Inch = 1, Thou = 2, Millimetre = 3, Centimetre = 4, Micrometre = 5, Metre = 6 };
// The object features of the rows.
enum Feature { Area = 0, AspectRatio = 1, Feret0 = 9, Feret90 = 11 };

struct Object
{
    char name;
    cv::Rect rect;
};

// A 10 x 10 and a 20 x 20 square, a bar 40 wide and 6 high, and one 6 wide and 40 high:
// 100, 400, 240 and 240 pixels.
inline const std::array<Object, 4> &objects()
{
    static const std::array<Object, 4> all = {{
        {'A', cv::Rect(10, 10, 10, 10)},
        {'B', cv::Rect(40, 10, 20, 20)},
        {'C', cv::Rect(80, 10, 40, 6)},
        {'D', cv::Rect(10, 50, 6, 40)},
    }};
    return all;
}

// The plane the objects are drawn on (255 set).
inline cv::Mat plane()
{
    cv::Mat mask = cv::Mat::zeros(Height, Width, CV_8UC1);
    for (const Object &object : objects())
        cv::rectangle(mask, object.rect, 255, cv::FILLED);
    return mask;
}

struct Calibration
{
    const char *name;
    const char *unit;  // the image's unit
    double pixelWidth; // in that unit
    double xyRatio;    // pixel height over pixel width
    int dialogUnit;    // the unit the feature dialog starts in on this image
    double micrometresPerPixel; // the pixel size the dialog shows (µm), 0 when it has none
};

inline const Calibration Uncalibrated{"uncalibrated", "pixels", 1.0, 1.0, Pixels, 0.0};
inline const Calibration HalfMicron{"0.5 µm", "\u00b5m", 0.5, 1.0, Micrometre, 0.5};
inline const Calibration Microscope{"0.645 µm (the simulated microscope)", "\u00b5m", 0.645, 1.0, Micrometre, 0.645};
inline const Calibration NonSquare{"0.5 x 1.0 µm (X/Y ratio 2)", "um", 0.5, 2.0, Micrometre, 0.5};
inline const Calibration InMillimetres{"0.0005 mm", "mm", 0.0005, 1.0, Millimetre, 0.5};

struct Case
{
    const Calibration *calibration;
    int feature;
    int unit; // the limits'
    double minimum;
    double maximum;
    int limitType; // 0 inside, 1 outside
    bool clear;
    // The objects that leave the source plane; null when the operation must be refused.
    const char *selected;
};

// Areas in pixels: A 100, B 400, C 240, D 240. Widths (Feret 0) in pixels: 10, 20, 40, 6; heights
// (Feret 90): 10, 20, 6, 40. A calibrated value is pixels x pixel width (x pixel height for areas).
inline const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        // Uncalibrated: pixels only; a length unit cannot be converted, a ratio needs none.
        {&Uncalibrated, Area, Pixels, 50, 200, 0, false, "A"},
        {&Uncalibrated, Area, Micrometre, 50, 200, 0, false, nullptr},
        {&Uncalibrated, Feret0, Millimetre, 0.001, 1, 0, false, nullptr},
        {&Uncalibrated, AspectRatio, Micrometre, 2, 10, 0, false, "CD"}, // 1.41, 1.41, 6.74, 6.74
        // 0.5 µm: areas 25, 100, 60, 60 µm²; widths 5, 10, 20, 3 µm.
        {&HalfMicron, Area, Pixels, 50, 200, 0, false, "A"},
        {&HalfMicron, Area, Micrometre, 50, 200, 0, false, "BCD"},
        {&HalfMicron, Area, Millimetre, 0.00005, 0.0002, 0, false, "BCD"},
        {&HalfMicron, Area, Pixels, 50, 200, 0, true, "A"},
        {&HalfMicron, Feret0, Micrometre, 4, 12, 0, false, "AB"},
        {&HalfMicron, Feret0, Pixels, 8, 25, 0, false, "AB"},
        // 0.645 µm: areas 41.6, 166.4, 99.8, 99.8 µm²; heights 6.45, 12.9, 3.87, 25.8 µm.
        {&Microscope, Area, Micrometre, 90, 120, 0, false, "CD"},
        {&Microscope, Area, Pixels, 300, 500, 0, false, "B"},
        {&Microscope, Feret90, Millimetre, 0.01, 0.02, 0, true, "B"},
        // 0.5 x 1.0 µm: areas 50, 200, 120, 120 µm²; widths 5, 10, 20, 3 µm; heights 10, 20, 6, 40 µm.
        {&NonSquare, Area, Micrometre, 60, 150, 0, false, "CD"},
        {&NonSquare, Area, Micrometre, 60, 150, 1, false, "AB"},
        {&NonSquare, Area, Pixels, 50, 200, 0, false, "A"},
        {&NonSquare, Area, Millimetre, 0.00004, 0.00006, 0, false, "A"},
        {&NonSquare, Feret0, Micrometre, 4, 12, 0, false, "AB"},
        {&NonSquare, Feret90, Micrometre, 4, 12, 0, false, "AC"},
        {&NonSquare, Feret90, Pixels, 8, 25, 0, false, "AB"},
        {&NonSquare, Feret90, Millimetre, 0.015, 0.05, 0, true, "BD"},
        // 0.0005 mm: as 0.5 µm, the limits converted the other way.
        {&InMillimetres, Area, Micrometre, 50, 200, 0, false, "BCD"},
        {&InMillimetres, Area, Pixels, 50, 200, 0, false, "A"},
        {&InMillimetres, Feret0, Micrometre, 4, 12, 0, true, "AB"},
    };
    return all;
}

inline QString describe(const Case &c)
{
    static const char *const units[] = {"pixels", "inch", "thou", "mm", "cm", "µm", "m"};
    return QStringLiteral("%1: feature %2 %3 %4..%5 %6%7")
        .arg(QString::fromUtf8(c.calibration->name))
        .arg(c.feature)
        .arg(c.limitType ? QStringLiteral("outside") : QStringLiteral("inside"))
        .arg(c.minimum)
        .arg(c.maximum)
        .arg(QString::fromUtf8(units[c.unit]))
        .arg(c.clear ? QStringLiteral(" (clear)") : QString());
}

// The objects that left the source: gone from it and, when moved, whole in the destination.
// An object half moved shows as '?'.
inline QString selectedObjects(const cv::Mat &sourceAfter, const cv::Mat &destinationAfter, bool clear)
{
    QString names;
    for (const Object &object : objects()) {
        const int area = object.rect.area();
        const int inSource = cv::countNonZero(sourceAfter(object.rect));
        const int inDestination = cv::countNonZero(destinationAfter(object.rect));
        if (inSource == area && inDestination == 0)
            continue;
        names += inSource == 0 && inDestination == (clear ? 0 : area) ? QLatin1Char(object.name) : QLatin1Char('?');
    }
    return names;
}

// The row's objects worked out from OpenCV's 8-connected components of the plane: their pixel
// counts and boxes, scaled by the calibration into the limits' unit.
inline QString expectedByOpenCv(const Case &c)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(plane(), labels, stats, centroids, 8, CV_32S);
    const auto micrometres = [](const char *unit) {
        const QString u = QString::fromUtf8(unit);
        return u == QStringLiteral("mm") ? 1000.0 : u == QStringLiteral("pixels") ? 0.0 : 1.0;
    };
    static const double perUnit[] = {0, 25400, 25.4, 1000, 10000, 1, 1e6}; // µm in one unit
    const double imageUm = micrometres(c.calibration->unit);
    const bool inPixels = c.unit == Pixels;
    // One pixel's width and height in the limits' unit (1 x 1 in pixels).
    const double px = inPixels ? 1.0 : c.calibration->pixelWidth * imageUm / perUnit[c.unit];
    const double py = inPixels ? 1.0 : px * c.calibration->xyRatio;
    QString names;
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        const double w = box.width * (inPixels ? 1.0 : c.calibration->pixelWidth);
        const double h = box.height * (inPixels ? 1.0 : c.calibration->pixelWidth * c.calibration->xyRatio);
        double value = 0;
        switch (c.feature) {
        case Area: value = stats.at<int>(label, cv::CC_STAT_AREA) * px * py; break;
        case Feret0: value = box.width * px; break;
        case Feret90: value = box.height * py; break;
        case AspectRatio: value = std::hypot(w, h) / std::min(w, h); break; // rectangles: diagonal over breadth
        default: return QStringLiteral("feature %1 not worked out").arg(c.feature);
        }
        const bool inside = value >= c.minimum && value <= c.maximum;
        if (c.limitType == 0 ? inside : !inside)
            for (const Object &object : objects())
                if (object.rect == box)
                    names += QLatin1Char(object.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace featurelimits

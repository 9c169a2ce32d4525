#pragma once

#include <functional>

namespace cv {
class Mat;
}

// The focus search of the simulated microscope: a coarse scan of a focus range, then a fine scan
// around the sharpest coarse position, each judged by a focus measure of the field.
namespace simulatedautofocus {

struct Search
{
    double start = 0.0;     // the focus position the search starts from
    double halfRange = 0.0; // how far it looks either way
    double coarseStep = 0.0;
    double fineStep = 0.0;  // the accuracy of the result
};

struct Result
{
    bool found = false;
    double position = 0.0; // the focus position found; the start when nothing was found
    int samples = 0;       // how many fields were judged
};

// measure gives the sharpness of the field with the focus at a position. Nothing is found when the
// range holds no sharper field than the rest (a flat curve: no light, no structure) or when the
// sharpest lies at an end of the range (the focus is beyond it).
Result findFocus(const Search &search, const std::function<double(double position)> &measure);

// The focus measure: the variance of the Laplacian of the image's grey values.
double sharpness(const cv::Mat &bgr);

} // namespace simulatedautofocus

/*
 * Samples a caller's focus measure at evenly spaced positions and keeps the highest. A coarse pass
 * must show a clear peak inside its range before a fine pass runs around it. The search knows no
 * images: it sees only the numbers the callback returns, and keeps no state between calls.
 */
#include "libs/devices/SimulatedAutofocus.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace simulatedautofocus {

namespace {

// A curve whose best is not this much above its worst holds no focus.
constexpr double kMinimumContrast = 1.15;

struct Scan
{
    std::vector<double> positions;
    std::vector<double> values;
    int best = -1;
};

Scan scan(double from, double to, double step, const std::function<double(double)> &measure)
{
    Scan result;
    // Both ends are sampled. The small term absorbs rounding: 0 to 0.3 by 0.1 divides to just
    // under 3, yet must give 4 positions.
    const int count = int(std::floor((to - from) / step + 1e-9)) + 1;
    for (int i = 0; i < count; ++i) {
        const double position = from + i * step;
        const double value = measure(position);
        result.positions.push_back(position);
        // NaN or infinity would upset the comparisons, so it counts as no sharpness.
        result.values.push_back(std::isfinite(value) ? value : 0.0);
        // Strictly greater: among equal values the first position wins.
        if (result.best < 0 || result.values.back() > result.values[std::size_t(result.best)])
            result.best = i;
    }
    return result;
}

} // namespace

Result findFocus(const Search &search, const std::function<double(double position)> &measure)
{
    Result result;
    result.position = search.start;
    // Negated comparisons refuse NaN as well as zero and negatives.
    if (!(search.halfRange > 0.0) || !(search.coarseStep > 0.0) || !(search.fineStep > 0.0) || !measure)
        return result;

    const Scan coarse = scan(search.start - search.halfRange, search.start + search.halfRange, search.coarseStep, measure);
    result.samples = int(coarse.positions.size());
    if (coarse.best < 0)
        return result;
    const double best = coarse.values[std::size_t(coarse.best)];
    const double worst = *std::min_element(coarse.values.begin(), coarse.values.end());
    // A single sample is both first and last, so it is refused too.
    const bool atEnd = coarse.best == 0 || coarse.best == int(coarse.positions.size()) - 1;
    if (best <= 0.0 || best < worst * kMinimumContrast || atEnd)
        return result;

    const double centre = coarse.positions[std::size_t(coarse.best)];
    const Scan fine = scan(centre - search.coarseStep, centre + search.coarseStep, search.fineStep, measure);
    result.samples += int(fine.positions.size());
    result.position = fine.positions[std::size_t(fine.best)];
    result.found = true;
    return result;
}

double sharpness(const cv::Mat &bgr)
{
    if (bgr.empty())
        return 0.0;
    cv::Mat grey;
    if (bgr.channels() == 3)
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    else
        grey = bgr;
    cv::Mat laplacian;
    // Signed doubles keep the negative responses that 8 bits would clip to 0.
    cv::Laplacian(grey, laplacian, CV_64F);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    return deviation[0] * deviation[0];
}

} // namespace simulatedautofocus

/*
 * Takes count, sum and range of the finite values in one pass and the deviation from the finished
 * mean in a second, returning early when there are too few values.
 */
#include "libs/measures/MeasurementStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

MeasurementStatistics MeasurementStatistics::of(const std::vector<double> &values)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    MeasurementStatistics result;
    result.mean = result.standardDeviation = result.minimum = result.maximum = nan;
    double sum = 0.0;
    for (double value : values) {
        if (!std::isfinite(value))
            continue;
        // The first finite value replaces the NaN limits, which std::min and std::max would
        // otherwise keep.
        if (result.count == 0) {
            result.minimum = result.maximum = value;
        } else {
            result.minimum = std::min(result.minimum, value);
            result.maximum = std::max(result.maximum, value);
        }
        ++result.count;
        sum += value;
    }
    if (result.count == 0)
        return result;
    result.mean = sum / result.count;
    if (result.count < 2)
        return result;
    // Two passes keep the deviation exact for values far from zero.
    double squares = 0.0;
    for (double value : values)
        if (std::isfinite(value))
            squares += (value - result.mean) * (value - result.mean);
    // For 2, 4 and 6 the mean is 4 and the squares add up to 8, so the deviation is the root of 8
    // / 2, which is 2.
    result.standardDeviation = std::sqrt(squares / (result.count - 1));
    return result;
}

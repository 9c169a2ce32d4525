/*
 * Works out the mean, spread and confidence of a series of point fractions. The function of()
 * takes the whole series at once and stops early with NaN where there are too few fields, and
 * StudentT95 supplies the factor for the interval.
 */
#include "measure/PointCountStatistics.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// t(0.975; df) for df = 1..30.
constexpr double kStudentT95[] = {
    12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
    2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
    2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042,
};
constexpr int kTabulated = int(std::size(kStudentT95));

} // namespace

double PointCountStatistics::StudentT95(int degreesOfFreedom)
{
    if (degreesOfFreedom < 1)
        return kNaN;
    if (degreesOfFreedom <= kTabulated)
        return kStudentT95[degreesOfFreedom - 1];
    // 31 to 39 degrees take the value for 30, 2.042.
    if (degreesOfFreedom < 40)
        return kStudentT95[kTabulated - 1];
    if (degreesOfFreedom < 60)
        return 2.021;
    if (degreesOfFreedom < 120)
        return 2.000;
    // Past 120 degrees t lies between 1.980 and the normal 1.960; the wider one keeps the interval
    // on the safe side.
    return 1.980;
}

PointCountStatistics PointCountStatistics::of(const std::vector<double> &fractions)
{
    PointCountStatistics result;
    result.fields = int(fractions.size());
    if (fractions.empty()) {
        result.mean = result.standardDeviation = result.confidence95 = result.relativeAccuracy = kNaN;
        return result;
    }
    const double n = double(fractions.size());
    result.mean = std::accumulate(fractions.begin(), fractions.end(), 0.0) / n;
    if (fractions.size() < 2) {
        result.standardDeviation = result.confidence95 = result.relativeAccuracy = kNaN;
        return result;
    }
    double squares = 0.0;
    for (double fraction : fractions)
        squares += (fraction - result.mean) * (fraction - result.mean);
    // Dividing by n - 1 needs at least two fields, which the return above ensures. For 10, 12 and
    // 14 the mean is 12 and the deviation sqrt(8 / 2) = 2; the interval is 4.303 * 2 / sqrt(3) =
    // 4.97, and the relative accuracy 41.4 %.
    result.standardDeviation = std::sqrt(squares / (n - 1.0));
    result.confidence95 = StudentT95(result.fields - 1) * result.standardDeviation / std::sqrt(n);
    result.relativeAccuracy = result.mean > 0.0 ? result.confidence95 / result.mean * 100.0 : kNaN;
    return result;
}

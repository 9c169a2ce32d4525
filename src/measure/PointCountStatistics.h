#pragma once

#include <vector>

// Statistics of a point count over several fields of view (ASTM E562): the mean point fraction, the
// sample standard deviation of the fields' fractions, the half width of the 95 % confidence interval
// (Student's t for n - 1 degrees of freedom times s / sqrt(n)) and the relative accuracy (that half
// width as a percentage of the mean). Fractions are in percent. A value that the fields do not
// define (s and the interval below two fields, the relative accuracy at a mean of 0) is NaN.
struct PointCountStatistics
{
    int fields = 0;
    double mean = 0.0;
    double standardDeviation = 0.0;
    double confidence95 = 0.0;
    double relativeAccuracy = 0.0;

    static PointCountStatistics of(const std::vector<double> &fractions);
    // Two-sided 95 % value of Student's t from the table of the standard: 1 to 30 degrees of freedom,
    // then 40, 60 and 120; between and beyond those the next smaller tabulated degrees (the wider
    // interval). NaN below 1 degree of freedom.
    static double StudentT95(int degreesOfFreedom);
};

#pragma once

#include <QString>

#include <vector>

// Summary of a set of results: count, mean, sample standard deviation (n - 1; NaN below two values),
// minimum and maximum (NaN for an empty set). Values that are not finite are left out.
struct MeasurementStatistics
{
    int count = 0;
    double mean = 0.0;
    double standardDeviation = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;

    static MeasurementStatistics of(const std::vector<double> &values);
};

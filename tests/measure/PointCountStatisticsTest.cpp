// Statistics of point counts over fields of view: the example of the standard worked by hand, the
// table of Student's t against t computed from its density, and the values few fields leave open.

#include "measure/PointCountStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// P(T <= t) of Student's t with df degrees of freedom, by Simpson's rule over its density.
double studentCdf(double t, int df)
{
    const double nu = df;
    const double norm = std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * M_PI);
    const auto density = [&](double x) { return norm * std::pow(1 + x * x / nu, -(nu + 1) / 2); };
    const int steps = 4000;
    const double h = t / steps;
    double sum = density(0) + density(t);
    for (int i = 1; i < steps; ++i)
        sum += density(i * h) * (i % 2 ? 4 : 2);
    return 0.5 + sum * h / 3;
}

// The t that leaves 2.5 % in the upper tail, by bisection.
double studentQuantile975(int df)
{
    double low = 0.0;
    double high = 20.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (studentCdf(mid, df) < 0.975 ? low : high) = mid;
    }
    return (low + high) / 2;
}

TEST(PointCountStatistics, TheStandardsExampleWorkedByHand)
{
    // Hits of 100 points in ten fields.
    const std::vector<double> fractions = {12, 15, 10, 14, 11, 13, 9, 16, 12, 13};
    const PointCountStatistics s = PointCountStatistics::of(fractions);
    // Sum 125 -> mean 12.5. Squared deviations: 0.25 6.25 6.25 2.25 2.25 0.25 12.25 12.25 0.25 0.25
    // = 42.5; s = sqrt(42.5 / 9) = 2.1730675. t(0.975, 9) = 2.262; 2.262 x 2.1730675 / sqrt(10)
    // = 1.5544108; 1.5544108 / 12.5 = 12.435287 %.
    EXPECT_EQ(s.fields, 10);
    EXPECT_DOUBLE_EQ(s.mean, 12.5);
    EXPECT_NEAR(s.standardDeviation, 2.1730675, 1e-7);
    EXPECT_NEAR(s.confidence95, 1.5544108, 1e-7);
    EXPECT_NEAR(s.relativeAccuracy, 12.435287, 1e-6);
}

TEST(PointCountStatistics, TableOfStudentsTAgreesWithItsDensity)
{
    for (int df : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                   28, 29, 30, 40, 60, 120}) {
        SCOPED_TRACE(df);
        EXPECT_NEAR(PointCountStatistics::StudentT95(df), studentQuantile975(df), 6e-4);
    }
    // Between tabulated rows the table errs on the wide side, never by much.
    for (int df : {31, 35, 39, 41, 50, 59, 61, 100, 119, 121, 500}) {
        SCOPED_TRACE(df);
        const double exact = studentQuantile975(df);
        EXPECT_GE(PointCountStatistics::StudentT95(df), exact - 6e-4);
        EXPECT_LT(PointCountStatistics::StudentT95(df), exact + 0.025);
    }
    EXPECT_TRUE(std::isnan(PointCountStatistics::StudentT95(0)));
    EXPECT_TRUE(std::isnan(PointCountStatistics::StudentT95(-3)));
}

TEST(PointCountStatistics, WhatFewFieldsLeaveOpen)
{
    const PointCountStatistics none = PointCountStatistics::of({});
    EXPECT_EQ(none.fields, 0);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_TRUE(std::isnan(none.confidence95));

    const PointCountStatistics one = PointCountStatistics::of({59.375});
    EXPECT_EQ(one.fields, 1);
    EXPECT_DOUBLE_EQ(one.mean, 59.375);
    EXPECT_TRUE(std::isnan(one.standardDeviation));
    EXPECT_TRUE(std::isnan(one.confidence95));
    EXPECT_TRUE(std::isnan(one.relativeAccuracy));

    // Two fields: t(1) = 12.706, s = sqrt(2) x 5 for 10 and 20 -> half width 12.706 x 5 = 63.53.
    const PointCountStatistics two = PointCountStatistics::of({10, 20});
    EXPECT_DOUBLE_EQ(two.mean, 15.0);
    EXPECT_NEAR(two.standardDeviation, 7.0710678, 1e-6);
    EXPECT_NEAR(two.confidence95, 63.53, 1e-9);
    EXPECT_NEAR(two.relativeAccuracy, 423.5333, 1e-4);

    const PointCountStatistics same = PointCountStatistics::of({25, 25, 25});
    EXPECT_DOUBLE_EQ(same.standardDeviation, 0.0);
    EXPECT_DOUBLE_EQ(same.confidence95, 0.0);
    EXPECT_DOUBLE_EQ(same.relativeAccuracy, 0.0);

    // No hits anywhere: no accuracy relative to a mean of 0.
    const PointCountStatistics empty = PointCountStatistics::of({0, 0, 0});
    EXPECT_DOUBLE_EQ(empty.mean, 0.0);
    EXPECT_DOUBLE_EQ(empty.confidence95, 0.0);
    EXPECT_TRUE(std::isnan(empty.relativeAccuracy));
}

} // namespace

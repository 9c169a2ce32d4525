#include "libs/measures/MeasureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace measuregeometry;

namespace {

// The standards' worked examples.
TEST(MeasureGeometry, VickersWorkedExample)
{
    // HV 10: a mean diagonal of 0.430 mm under 98.07 N is 100 HV.
    const double hv = vickersHardness(98.07, 0.430);
    EXPECT_NEAR(hv, 100.3, 0.05);
    EXPECT_EQ(std::lround(hv), 100);
    // 500 gf on a 50 µm indent: 370.9 HV.
    EXPECT_NEAR(vickersHardness(gramForceToNewton(500.0), 0.050), 370.9, 0.1);
    EXPECT_TRUE(std::isnan(vickersHardness(98.07, 0.0)));
}

TEST(MeasureGeometry, KnoopWorkedExample)
{
    // 500 gf on a long diagonal of 100 µm: 711 HK.
    EXPECT_NEAR(knoopHardness(gramForceToNewton(500.0), 0.100), 711.5, 0.2);
    EXPECT_TRUE(std::isnan(knoopHardness(1.0, -1.0)));
}

TEST(MeasureGeometry, GrainSizeWorkedExamples)
{
    const struct
    {
        double meanInterceptMm;
        double g;
    } intercepts[] = {{0.100, 3.36}, {0.0200, 8.0}, {0.2263, 1.0}, {0.5 / 25, 8.0}};
    for (const auto &c : intercepts)
        EXPECT_NEAR(grainSizeFromIntercept(c.meanInterceptMm), c.g, 0.01) << c.meanInterceptMm;
    EXPECT_NEAR(grainSizeFromGrainsPerArea(15.50), 1.0, 0.01);
    EXPECT_NEAR(grainSizeFromGrainsPerArea(1984.0), 8.0, 0.01);
    EXPECT_TRUE(std::isnan(grainSizeFromIntercept(0.0)));
    EXPECT_TRUE(std::isnan(grainSizeFromGrainsPerArea(-1.0)));
}

TEST(MeasureGeometry, LinesAndAngles)
{
    EXPECT_DOUBLE_EQ(distanceToLine({5, 7}, {0, 0}, {10, 0}), 7.0);
    EXPECT_DOUBLE_EQ(distanceToLine({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_EQ(projectOntoLine({5, 7}, {0, 0}, {10, 0}), QPointF(5, 0));
    const auto crossing = lineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0});
    ASSERT_TRUE(crossing);
    EXPECT_NEAR(crossing->x(), 5.0, 1e-12);
    EXPECT_NEAR(crossing->y(), 5.0, 1e-12);
    EXPECT_FALSE(lineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1}));
    EXPECT_DOUBLE_EQ(angleBetween({1, 0}, {0, 1}), 90.0);
    EXPECT_NEAR(angleBetween({1, 0}, {-1, 1}), 135.0, 1e-12);
    EXPECT_TRUE(std::isnan(angleBetween({0, 0}, {0, 1})));
}

TEST(MeasureGeometry, Circles)
{
    const auto circle = circleThrough({10, 0}, {0, 10}, {-10, 0});
    ASSERT_TRUE(circle);
    EXPECT_NEAR(circle->radius, 10.0, 1e-12);
    EXPECT_NEAR(circle->centre.x(), 0.0, 1e-12);
    EXPECT_FALSE(circleThrough({0, 0}, {1, 1}, {2, 2}));

    // An arc of a quarter circle is enough for the fit.
    std::vector<QPointF> arc;
    for (int degree = 0; degree <= 90; degree += 5)
        arc.emplace_back(100 + 40 * std::cos(degree * M_PI / 180), 50 + 40 * std::sin(degree * M_PI / 180));
    const auto fitted = fitCircle(arc);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->radius, 40.0, 1e-9);
    EXPECT_NEAR(fitted->centre.x(), 100.0, 1e-9);
    EXPECT_FALSE(fitCircle({{0, 0}, {1, 1}}));
    EXPECT_FALSE(fitCircle({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

} // namespace

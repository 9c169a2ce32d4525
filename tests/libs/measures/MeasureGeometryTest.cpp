/*
 * Checks the geometry and hardness functions against hand-worked numbers, with NaN expected for
 * impossible hardness and grain size input and an empty result where lines do not cross or no
 * circle exists. Areas of outlines that are awkward to work by hand have their own yardstick here:
 * the test samples a grid, counts the points with a winding number other than 0 and compares that
 * area with a looser tolerance.
 */
#include "libs/measures/MeasureGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace measuregeometry;

namespace {

// The standards' worked examples.
TEST(MeasureGeometry, VickersWorkedExample)
{
    // HV 10: a mean diagonal of 0.430 mm under 98.07 N is 100 HV.
    const double hv = vickersHardness(98.07, 0.430);
    // 0.1891 * 98.07 / 0.430² = 100.3, which rounds to the 100 HV quoted above.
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

// Winding number of a closed outline around a point, by the crossings of the ray to the right.
int windingNumber(const std::vector<QPointF> &outline, QPointF p)
{
    int winding = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const QPointF a = outline[i];
        // The modulo joins the last point back to the first, so an outline need not repeat its
        // start.
        const QPointF b = outline[(i + 1) % outline.size()];
        const double side = (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
        // The y test takes in an edge's lower end but not its upper one, so a corner level with p
        // is not counted twice. The sign of side picks edges to the right: for p = (50, 50) the
        // edge (100, 0) to (100, 100) gives 5000 and adds 1.
        if (a.y() <= p.y() && b.y() > p.y() && side > 0)
            ++winding;
        else if (a.y() > p.y() && b.y() <= p.y() && side < 0)
            --winding;
    }
    return winding;
}

// The area of the points with a winding number other than 0, sampled at the centres of a fine grid.
double sampledEnclosedArea(const std::vector<QPointF> &outline, double step)
{
    // The bounding box starts from the first point, so the outline must not be empty.
    double x0 = outline[0].x(), x1 = x0, y0 = outline[0].y(), y1 = y0;
    for (const QPointF &p : outline) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    int inside = 0;
    for (double y = y0 + step / 2; y < y1; y += step)
        for (double x = x0 + step / 2; x < x1; x += step)
            inside += windingNumber(outline, {x, y}) != 0;
    return inside * step * step;
}

TEST(MeasureGeometry, EnclosedAreaCountsEveryEnclosedPartOnce)
{
    struct Case
    {
        const char *name;
        std::vector<QPointF> outline;
        double area; // worked by hand; < 0: compared with sampled winding numbers instead
    };
    std::vector<QPointF> pentagram;
    for (int i = 0; i < 5; ++i) {
        // A turn of 144 degrees per step joins every second corner of a regular pentagon, which
        // gives the middle a winding number of 2.
        const double a = 3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
        pentagram.emplace_back(100 * std::cos(a), 100 * std::sin(a));
    }
    // In the unequal figure eight, y = x and y = 500 - x cross at (250, 250), leaving triangles of
    // 62500 and 2500. Signed loops would give 60000 there, and 20000 for the square gone round
    // twice.
    const Case cases[] = {
        {"square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 10000},
        {"square the other way round", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 10000},
        {"figure eight", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, 5000},
        {"figure eight of unequal loops", {{0, 0}, {300, 300}, {300, 200}, {0, 500}}, 0.5 * 500 * 250 + 0.5 * 100 * 50},
        {"square gone round twice", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {100, 0}, {100, 100}, {0, 100}}, 10000},
        {"pentagram (middle enclosed twice)", pentagram, -1},
        {"scribble", {{0, 0}, {90, 10}, {20, 80}, {60, -30}, {100, 70}, {-20, 40}, {50, 50}, {10, -20}}, -1},
        {"two points", {{0, 0}, {100, 100}}, 0},
        {"a line gone back along", {{0, 0}, {100, 100}, {50, 50}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double area = enclosedArea(c.outline);
        // The floor of 1e-9 leaves room for rounding when the expected area is 0.
        if (c.area >= 0)
            EXPECT_NEAR(area, c.area, 1e-9 * std::max(1.0, c.area));
        else
            EXPECT_NEAR(area, sampledEnclosedArea(c.outline, 0.25), 0.005 * area);
    }
}

TEST(MeasureGeometry, GrainSizeWorkedExamples)
{
    // One step in grain size divides the intercept by √2: 0.2263 mm to 0.0200 mm is 2^3.5, seven
    // steps from 1 to 8.
    const struct
    {
        double meanInterceptMm;
        double g;
    } intercepts[] = {{0.100, 3.36}, {0.0200, 8.0}, {0.2263, 1.0}, {0.5 / 25, 8.0}};
    for (const auto &c : intercepts)
        EXPECT_NEAR(grainSizeFromIntercept(c.meanInterceptMm), c.g, 0.01) << c.meanInterceptMm;
    EXPECT_NEAR(grainSizeFromGrainsPerArea(15.50), 1.0, 0.01);
    // Grains per mm² double with each step: 15.50 * 2^7 = 1984.
    EXPECT_NEAR(grainSizeFromGrainsPerArea(1984.0), 8.0, 0.01);
    EXPECT_TRUE(std::isnan(grainSizeFromIntercept(0.0)));
    EXPECT_TRUE(std::isnan(grainSizeFromGrainsPerArea(-1.0)));
}

TEST(MeasureGeometry, LinesAndAngles)
{
    EXPECT_DOUBLE_EQ(distanceToLine({5, 7}, {0, 0}, {10, 0}), 7.0);
    // Two equal line points give no direction, so the distance to that point is expected.
    EXPECT_DOUBLE_EQ(distanceToLine({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_EQ(projectOntoLine({5, 7}, {0, 0}, {10, 0}), QPointF(5, 0));
    const auto crossing = lineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0});
    ASSERT_TRUE(crossing);
    EXPECT_NEAR(crossing->x(), 5.0, 1e-12);
    EXPECT_NEAR(crossing->y(), 5.0, 1e-12);
    EXPECT_FALSE(lineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1}));
    EXPECT_DOUBLE_EQ(angleBetween({1, 0}, {0, 1}), 90.0);
    // Angles beyond 90 degrees are not folded back to the acute one.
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
    // Two points are too few for a circle, and points on one line have none.
    EXPECT_FALSE(fitCircle({{0, 0}, {1, 1}}));
    EXPECT_FALSE(fitCircle({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

} // namespace

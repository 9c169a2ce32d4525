#pragma once

#include <QPointF>

#include <optional>
#include <vector>

// Plane geometry and the standards' formulas behind the measurements. Points are in calibrated
// units unless said otherwise.
namespace measuregeometry {

// Distance of a point from the infinite line through a and b; the distance to a when a == b.
double distanceToLine(const QPointF &point, const QPointF &a, const QPointF &b);

// The foot of the perpendicular from a point onto the line through a and b (a when a == b).
QPointF projectOntoLine(const QPointF &point, const QPointF &a, const QPointF &b);

// Where the lines through a1-a2 and b1-b2 meet; nothing for parallel or degenerate lines.
std::optional<QPointF> lineIntersection(const QPointF &a1, const QPointF &a2, const QPointF &b1,
                                        const QPointF &b2);

// Area enclosed by a closed outline (the last point joins the first): the region the outline goes
// around at least once, in either direction (every point whose winding number is not zero), each
// part counted once. For an outline that does not cross itself it is the shoelace area; a figure
// eight gives both loops, an outline that goes round the same region twice gives it once. 0 below
// three points.
double enclosedArea(const std::vector<QPointF> &outline);

// Angle between two directions in degrees, 0..180; NaN when one of them has no length.
double angleBetween(const QPointF &u, const QPointF &v);

struct Circle
{
    QPointF centre;
    double radius = 0.0;
};

// The circle through three points; nothing when they lie on one line.
std::optional<Circle> circleThrough(const QPointF &a, const QPointF &b, const QPointF &c);

// The least-squares circle of a set of points (algebraic fit); nothing for fewer than three points
// or points on one line.
std::optional<Circle> fitCircle(const std::vector<QPointF> &points);

// Vickers hardness HV = 0.1891 F / d^2 with the test force F in newtons and the mean diagonal d in
// millimetres; NaN for d <= 0.
double vickersHardness(double forceNewton, double meanDiagonalMm);

// Knoop hardness HK = 1.451 F / L^2 with F in newtons and the long diagonal L in millimetres.
double knoopHardness(double forceNewton, double longDiagonalMm);

// Standard gravity, m/s²: one gram-force is 9.80665 mN. Every conversion between a load in
// newtons and one in gram-force uses it, both ways.
constexpr double StandardGravity = 9.80665;

// Test force in newtons of a load in gram-force.
double gramForceToNewton(double gramForce);
// Load in gram-force of a test force in newtons.
double newtonToGramForce(double newton);

// ASTM E112 grain size number from the mean lineal intercept in millimetres:
// G = -6.643856 log10(l) - 3.288. NaN for l <= 0.
double grainSizeFromIntercept(double meanInterceptMm);

// ASTM E112 grain size number from the number of grains per square millimetre:
// G = 3.321928 log10(N_A) - 2.954. NaN for N_A <= 0.
double grainSizeFromGrainsPerArea(double grainsPerSquareMm);

} // namespace measuregeometry

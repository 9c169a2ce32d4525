#include "libs/measures/MeasureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace measuregeometry {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStandardGravity = 9.80665;

double cross(const QPointF &u, const QPointF &v)
{
    return u.x() * v.y() - u.y() * v.x();
}

double dot(const QPointF &u, const QPointF &v)
{
    return u.x() * v.x() + u.y() * v.y();
}

double length(const QPointF &u)
{
    return std::hypot(u.x(), u.y());
}

} // namespace

double distanceToLine(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF direction = b - a;
    const double len = length(direction);
    if (len == 0.0)
        return length(point - a);
    return std::abs(cross(direction, point - a)) / len;
}

QPointF projectOntoLine(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF direction = b - a;
    const double squared = dot(direction, direction);
    if (squared == 0.0)
        return a;
    return a + direction * (dot(point - a, direction) / squared);
}

std::optional<QPointF> lineIntersection(const QPointF &a1, const QPointF &a2, const QPointF &b1,
                                        const QPointF &b2)
{
    const QPointF r = a2 - a1;
    const QPointF s = b2 - b1;
    const double denominator = cross(r, s);
    if (std::abs(denominator) < 1e-12 * (length(r) * length(s) + 1e-300))
        return std::nullopt;
    const double t = cross(b1 - a1, s) / denominator;
    return a1 + r * t;
}

double angleBetween(const QPointF &u, const QPointF &v)
{
    if (length(u) == 0.0 || length(v) == 0.0)
        return kNaN;
    return std::atan2(std::abs(cross(u, v)), dot(u, v)) * 180.0 / M_PI;
}

std::optional<Circle> circleThrough(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const double d = 2.0 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    const double scale = std::max({length(b - a), length(c - b), length(a - c)});
    if (scale == 0.0 || std::abs(d) < 1e-12 * scale * scale)
        return std::nullopt;
    const double a2 = dot(a, a);
    const double b2 = dot(b, b);
    const double c2 = dot(c, c);
    const QPointF centre((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                         (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
    return Circle{centre, length(a - centre)};
}

std::optional<Circle> fitCircle(const std::vector<QPointF> &points)
{
    if (points.size() < 3)
        return std::nullopt;
    // Centred coordinates keep the normal equations well conditioned.
    QPointF mean;
    for (const QPointF &p : points)
        mean += p;
    mean /= double(points.size());
    double suu = 0, svv = 0, suv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
    for (const QPointF &p : points) {
        const double u = p.x() - mean.x();
        const double v = p.y() - mean.y();
        suu += u * u;
        svv += v * v;
        suv += u * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    const double det = suu * svv - suv * suv;
    if (std::abs(det) < 1e-12 * (suu * svv + 1e-300))
        return std::nullopt;
    const double rhs1 = 0.5 * (suuu + suvv);
    const double rhs2 = 0.5 * (svvv + svuu);
    const double uc = (rhs1 * svv - rhs2 * suv) / det;
    const double vc = (suu * rhs2 - suv * rhs1) / det;
    const double radius = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(points.size()));
    return Circle{QPointF(uc, vc) + mean, radius};
}

double vickersHardness(double forceNewton, double meanDiagonalMm)
{
    if (!(meanDiagonalMm > 0.0))
        return kNaN;
    return 0.1891 * forceNewton / (meanDiagonalMm * meanDiagonalMm);
}

double knoopHardness(double forceNewton, double longDiagonalMm)
{
    if (!(longDiagonalMm > 0.0))
        return kNaN;
    return 1.451 * forceNewton / (longDiagonalMm * longDiagonalMm);
}

double gramForceToNewton(double gramForce)
{
    return gramForce * kStandardGravity / 1000.0;
}

double grainSizeFromIntercept(double meanInterceptMm)
{
    if (!(meanInterceptMm > 0.0))
        return kNaN;
    return -6.643856 * std::log10(meanInterceptMm) - 3.288;
}

double grainSizeFromGrainsPerArea(double grainsPerSquareMm)
{
    if (!(grainsPerSquareMm > 0.0))
        return kNaN;
    return 3.321928 * std::log10(grainsPerSquareMm) - 2.954;
}

} // namespace measuregeometry

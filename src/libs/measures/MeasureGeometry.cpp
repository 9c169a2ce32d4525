/*
 * Computes the plane geometry behind the measurements (distances, intersections, areas, angles,
 * circles) and turns indentation and grain figures into hardness and grain size numbers. The
 * functions keep no state and build on the small vector helpers cross, dot and length. Degenerate
 * input is answered in the return value: NaN or an empty optional where no result exists, a plain
 * fallback such as the distance to a point where one does.
 */
#include "libs/measures/MeasureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace measuregeometry {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sign tells on which side of u the vector v lies, and the size is the area of the
// parallelogram they span. It is zero for parallel vectors.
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
    // Parallelogram area divided by its base gives the height. For the point (3,4) and the line
    // (0,0) to (10,0) that is 40 / 10 = 4. The line is endless, so a foot beyond a or b counts
    // too.
    return std::abs(cross(direction, point - a)) / len;
}

QPointF projectOntoLine(const QPointF &point, const QPointF &a, const QPointF &b)
{
    const QPointF direction = b - a;
    const double squared = dot(direction, direction);
    if (squared == 0.0)
        return a;
    // The factor is not clamped to 0..1, so the result may lie outside the stretch from a to b.
    return a + direction * (dot(point - a, direction) / squared);
}

std::optional<QPointF> lineIntersection(const QPointF &a1, const QPointF &a2, const QPointF &b1,
                                        const QPointF &b2)
{
    const QPointF r = a2 - a1;
    const QPointF s = b2 - b1;
    const double denominator = cross(r, s);
    // The cross product is both lengths times the sine of the angle, so the test limits the sine
    // and works at any scale. The tiny addend keeps the right side above zero, so a line given by
    // two equal points is refused as well. Coinciding lines also give no point.
    if (std::abs(denominator) < 1e-12 * (length(r) * length(s) + 1e-300))
        return std::nullopt;
    const double t = cross(b1 - a1, s) / denominator;
    return a1 + r * t;
}

// Area of the region the closed outline winds around, by the nonzero rule: a part circled twice
// counts once, and both loops of a figure eight add up instead of cancelling.
double enclosedArea(const std::vector<QPointF> &outline)
{
    const std::size_t n = outline.size();
    if (n < 3)
        return 0.0;
    // The plane is cut into horizontal slabs at every corner's height and, inside a slab, at every
    // height where two edges cross. In such a piece no edges cross, so across it the edges keep
    // their order, the winding number between two neighbouring edges is constant and the covered
    // part is a set of trapezoids.
    struct Edge
    {
        QPointF top;
        QPointF bottom;
        int direction; // +1 downwards, -1 upwards
        double xAt(double y) const
        {
            return top.x() + (bottom.x() - top.x()) * (y - top.y()) / (bottom.y() - top.y());
        }
    };
    std::vector<Edge> edges;
    std::vector<double> heights;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[(i + 1) % n];
        heights.push_back(a.y());
        if (a.y() == b.y())
            continue; // horizontal: winds no point of any slab
        // Top is strictly above bottom here, so xAt never divides by zero.
        edges.push_back(a.y() < b.y() ? Edge{a, b, 1} : Edge{b, a, -1});
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::sort(edges.begin(), edges.end(), [](const Edge &e, const Edge &f) { return e.top.y() < f.top.y(); });

    double area = 0.0;
    std::vector<const Edge *> active;
    std::vector<double> cuts;
    std::vector<std::pair<double, const Edge *>> order;
    std::size_t next = 0;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        const double y0 = heights[h];
        const double y1 = heights[h + 1];
        // Ended edges leave before new ones enter. Since every corner height is a slab border,
        // each edge left in the list spans the whole slab from y0 to y1.
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge *e) { return e->bottom.y() <= y0; }),
                     active.end());
        while (next < edges.size() && edges[next].top.y() <= y0) {
            if (edges[next].bottom.y() > y0)
                active.push_back(&edges[next]);
            ++next;
        }
        if (active.size() < 2)
            continue;
        cuts.assign({y0, y1});
        for (std::size_t i = 0; i < active.size(); ++i)
            for (std::size_t j = i + 1; j < active.size(); ++j) {
                const double d0 = active[i]->xAt(y0) - active[j]->xAt(y0);
                const double d1 = active[i]->xAt(y1) - active[j]->xAt(y1);
                // A change of sign in the horizontal gap means the edges cross inside the slab.
                // Gaps of -2 and 6 put the cut at 2 / 8, a quarter of the way down. Edges that
                // only touch at a border need no cut.
                if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0))
                    cuts.push_back(y0 + (y1 - y0) * d0 / (d0 - d1));
            }
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            const double ya = cuts[c];
            const double yb = cuts[c + 1];
            // Several crossings at one height leave strips without thickness.
            if (!(yb > ya))
                continue;
            // Edges may meet at a strip's ends, where their order is undecided; halfway down it is
            // clear.
            const double middle = 0.5 * (ya + yb);
            order.clear();
            for (const Edge *e : active)
                order.emplace_back(e->xAt(middle), e);
            std::sort(order.begin(), order.end(),
                      [](const auto &p, const auto &q) { return p.first < q.first; });
            int winding = 0;
            for (std::size_t k = 0; k + 1 < order.size(); ++k) {
                // Summing directions from the left gives the winding number between edge k and the
                // next. The outline is closed, so the sum returns to zero after the last edge and
                // nothing beyond it counts.
                winding += order[k].second->direction;
                if (winding == 0)
                    continue;
                const Edge &left = *order[k].second;
                const Edge &right = *order[k + 1].second;
                const double widthA = right.xAt(ya) - left.xAt(ya);
                const double widthB = right.xAt(yb) - left.xAt(yb);
                area += 0.5 * (widthA + widthB) * (yb - ya);
            }
        }
    }
    return area;
}

double angleBetween(const QPointF &u, const QPointF &v)
{
    if (length(u) == 0.0 || length(v) == 0.0)
        return kNaN;
    // The absolute value drops the turning sense, giving 0 to 180 degrees. For (1,0) and (-1,1),
    // atan2(1, -1) gives 135. Unlike an arc cosine, this stays accurate near 0 and 180.
    return std::atan2(std::abs(cross(u, v)), dot(u, v)) * 180.0 / M_PI;
}

std::optional<Circle> circleThrough(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const double d = 2.0 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    const double scale = std::max({length(b - a), length(c - b), length(a - c)});
    // d is four times the signed triangle area, so it is compared with the longest side squared.
    // Points nearly on one line, or all equal, have no usable circle.
    if (scale == 0.0 || std::abs(d) < 1e-12 * scale * scale)
        return std::nullopt;
    const double a2 = dot(a, a);
    const double b2 = dot(b, b);
    const double c2 = dot(c, c);
    const QPointF centre((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                         (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
    return Circle{centre, length(a - centre)};
}

// Least-squares circle that minimizes the error in squared distance, not in distance, which makes
// the problem linear and needs no iteration. After centring, the sums of u and v vanish and two
// equations for the centre remain.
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
    // The determinant vanishes when the points lie on one line or coincide.
    if (std::abs(det) < 1e-12 * (suu * svv + 1e-300))
        return std::nullopt;
    const double rhs1 = 0.5 * (suuu + suvv);
    const double rhs2 = 0.5 * (svvv + svuu);
    const double uc = (rhs1 * svv - rhs2 * suv) / det;
    const double vc = (suu * rhs2 - suv * rhs1) / det;
    // The squared radius is the mean squared distance of the points from the fitted centre; the
    // mixed terms drop out because the coordinates are centred.
    const double radius = std::sqrt(uc * uc + vc * vc + (suu + svv) / double(points.size()));
    return Circle{QPointF(uc, vc) + mean, radius};
}

double vickersHardness(double forceNewton, double meanDiagonalMm)
{
    // Written as a negation so that a NaN diagonal is caught along with zero and negative ones.
    if (!(meanDiagonalMm > 0.0))
        return kNaN;
    // A force of 9.80665 N and a mean diagonal of 0.1 mm give about 185.4.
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
    // Dividing by 1000 takes grams to kilograms; newtonToGramForce is the exact inverse formula.
    return gramForce * StandardGravity / 1000.0;
}

double newtonToGramForce(double newton)
{
    return newton * 1000.0 / StandardGravity;
}

double grainSizeFromIntercept(double meanInterceptMm)
{
    if (!(meanInterceptMm > 0.0))
        return kNaN;
    // Finer grain gives a higher number: halving the intercept adds 2. An intercept of 0.1 mm
    // gives about 3.36.
    return -6.643856 * std::log10(meanInterceptMm) - 3.288;
}

double grainSizeFromGrainsPerArea(double grainsPerSquareMm)
{
    if (!(grainsPerSquareMm > 0.0))
        return kNaN;
    // Doubling the grains per square millimetre adds 1, and 100 of them give about 3.69.
    return 3.321928 * std::log10(grainsPerSquareMm) - 2.954;
}

} // namespace measuregeometry

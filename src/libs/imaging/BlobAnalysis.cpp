#include "libs/imaging/BlobAnalysis.h"

#include "libs/imaging/BinaryOperations.h"
#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Chord counts along the test lines of the Crofton estimate: rows, columns, both diagonals, both
// lines two across and one down, both lines one across and two down.
struct ChordCounts
{
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    std::int64_t diagonals = 0;
    std::int64_t flat = 0;  // steps (2, 1) and (-2, 1)
    std::int64_t steep = 0; // steps (1, 2) and (-1, 2)
};

// Cauchy-Crofton: the perimeter is the integral of the width over the directions. The width across
// the test lines of one direction is their number of chords times their spacing; each direction
// stands for the arc of directions halfway to its neighbours, measured in calibrated space, so that
// pixels that are not square weigh each direction by the angle it really covers.
double croftonPerimeter(const ChordCounts &chords, const BlobCalibration &cal)
{
    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const struct
    {
        int a, b;
        double count; // chords of one of the pair of mirrored directions (a, b) and (-a, b)
    } steps[] = {{1, 0, double(chords.rows)}, {0, 1, double(chords.columns)}, {1, 1, chords.diagonals / 2.0},
                 {2, 1, chords.flat / 2.0}, {1, 2, chords.steep / 2.0}};
    struct Direction
    {
        double angle;
        double width;
    };
    std::vector<Direction> directions;
    for (const auto &step : steps) {
        const double length = std::hypot(step.a * pw, step.b * ph);
        const double width = step.count * pw * ph / length;
        const double angle = std::atan2(step.b * ph, step.a * pw);
        directions.push_back({angle, width});
        if (step.a != 0 && step.b != 0)
            directions.push_back({Pi - angle, width});
    }
    std::sort(directions.begin(), directions.end(), [](const Direction &l, const Direction &r) { return l.angle < r.angle; });
    double perimeter = 0.0;
    const std::size_t n = directions.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double previous = i == 0 ? directions[n - 1].angle - Pi : directions[i - 1].angle;
        const double next = i + 1 == n ? directions[0].angle + Pi : directions[i + 1].angle;
        perimeter += directions[i].width * (next - previous) / 2.0;
    }
    return perimeter;
}

// The perimeter of one pixel as the chord counts see it, a point of the lattice: every test line
// through it has one chord. The perimeter estimate of an object adds the difference between the
// pixel's real outline and this, once for each of its parts and less once for each hole (its Euler
// number): the counts measure the outline through the pixel centres (the object worn down by half
// a pixel), the pixels' squares reach half a pixel further. So a single pixel measures 4 pixel
// sides, a straight line one pixel wide twice its length and width.
double pixelOutlineMissing(const BlobCalibration &cal)
{
    ChordCounts point;
    point.rows = 1;
    point.columns = 1;
    point.diagonals = 2;
    point.flat = 2;
    point.steep = 2;
    return 2.0 * (cal.pixelWidth + cal.pixelHeight) - croftonPerimeter(point, cal);
}

// Runs over columns x0 .. x1 - 1 in blocks of 64: visit(x, mask) with the block's first column and
// the bits of it that lie in the range.
template <typename Visit>
void forColumns(int x0, int x1, Visit visit)
{
    for (int x = x0; x < x1; x += 64) {
        const int n = std::min(64, x1 - x);
        visit(x, n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1);
    }
}

using binaryops::bitCount;

// Test lines of one direction meet a part of an object one pixel thin also between two lattice
// points of theirs, where they cross the link between two touching pixels without passing a pixel
// centre; counting pixel centres alone misses these chords, and so measured lines one pixel wide a
// fifth short. What the lines cross is the object's pixels joined by their links and filled between
// three or four touching pixels. Between its lattice points p and q (both clear) a line of the long
// steps crosses up to three links in a chain of four pixels a-b, b-c, c-d; two neighbouring crossings
// are one chord where the three pixels around them are set. Each argument holds 64 columns.
int isolatedChords(std::uint64_t p, std::uint64_t q, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                   std::uint64_t d, std::uint64_t columns)
{
    // Per column: ab + bc + cd - abc - bcd, which is 1 where b and c are both set, and ab + cd
    // elsewhere.
    const std::uint64_t open = ~p & ~q & columns;
    const std::uint64_t middle = b & c;
    return bitCount(open & (middle | (a & b))) + bitCount(open & ~middle & c & d);
}

// The chords of an object's thin parts that one run adds to the counts, and the run's share of the
// object's Euler number. Each crossing belongs to the run that holds its pixels in the lower row
// (steps (2, 1)) or the middle row (steps (1, 2)); each 2 x 2 block to the run of its lower row.
std::int64_t addThinChords(const BlobLabelling &objects, const BlobLabelling::Run &r, ChordCounts &chords)
{
    const int y = r.y;
    const auto at = [&](int row, int x) { return objects.bits(row, x); };
    // Diagonals: a 2 x 2 block with only one of its diagonals set, whose middle a line along the
    // other diagonal crosses.
    const bool diagonalOnly = objects.isSet(r.x0 - 1, y - 1) && !objects.isSet(r.x0, y - 1);
    const bool antiDiagonalOnly = objects.isSet(r.x1, y - 1) && !objects.isSet(r.x1 - 1, y - 1);
    chords.diagonals += int(diagonalOnly) + int(antiDiagonalOnly);

    // Steps (2, 1) from p = (x, y - 1) to q = (x + 2, y), and (-2, 1) mirrored.
    forColumns(r.x0 - 1, r.x1, [&](int x, std::uint64_t columns) {
        chords.flat += isolatedChords(at(y - 1, x), at(y, x + 2), at(y, x), at(y - 1, x + 1), at(y, x + 1),
                                      at(y - 1, x + 2), columns);
    });
    forColumns(r.x0 - 2, r.x1 - 1, [&](int x, std::uint64_t columns) {
        chords.flat += isolatedChords(at(y - 1, x + 2), at(y, x), at(y, x + 2), at(y - 1, x + 1), at(y, x + 1),
                                      at(y - 1, x), columns);
    });
    // Steps (1, 2) from p = (x, y - 1) to q = (x + 1, y + 1) across this row, and (-1, 2) mirrored.
    forColumns(r.x0 - 1, r.x1, [&](int x, std::uint64_t columns) {
        chords.steep += isolatedChords(at(y - 1, x), at(y + 1, x + 1), at(y - 1, x + 1), at(y, x), at(y, x + 1),
                                       at(y + 1, x), columns);
        chords.steep += isolatedChords(at(y - 1, x + 1), at(y + 1, x), at(y - 1, x), at(y, x + 1), at(y, x),
                                       at(y + 1, x + 1), columns);
    });

    // Euler number of 8-connected objects: pixels, less the links between them, less the blocks
    // with one diagonal alone, plus the blocks of four.
    std::int64_t blocks = 0;
    forColumns(r.x0, r.x1 - 1, [&](int x, std::uint64_t columns) {
        blocks += bitCount(at(y - 1, x) & at(y - 1, x + 1) & columns);
    });
    return 1 - objects.countSet(y - 1, r.x0, r.x1) - int(diagonalOnly) - int(antiDiagonalOnly) + blocks;
}

// ASTM E112 grain size number from grains per square millimetre.
double astmGrainSize(double grainsPerSquareMillimetre)
{
    if (!(grainsPerSquareMillimetre > 0.0) || !std::isfinite(grainsPerSquareMillimetre))
        return NaN;
    return 3.321928 * std::log10(grainsPerSquareMillimetre) - 2.954;
}

// Per-object tallies gathered in one pass over the label image.
struct Tally
{
    ChordCounts chords;
    std::int64_t euler = 0; // parts less holes
    std::int64_t sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0; // area coordinates
    std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
};

bool needsAny(std::uint32_t features, std::initializer_list<ObjectFeature> list)
{
    for (ObjectFeature f : list)
        if (features & featureBit(f))
            return true;
    return false;
}

// Convex hull geometry of one object in calibrated coordinates: the hull of the pixel squares.
struct HullGeometry
{
    double feret[4] = {0, 0, 0, 0}; // 0, 45, 90 and 135 degrees
    double maximum = 0;
    double minimum = 0;
    double width = 0; // across the direction of the maximum
};

double extent(const std::vector<cv::Point2d> &points, double ux, double uy)
{
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const cv::Point2d &p : points) {
        const double d = p.x * ux + p.y * uy;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi - lo;
}

// Drops the corners that are no corner of their hull, keeping the others in their order: the hull of
// the rest is the same, and cv::convexHull gives it the same, vertex for vertex from the same start,
// with a fifth of the points to sort. The corners come a row of pixels at a time, top to bottom, each
// row's four on its two levels (its top and bottom edge), so a corner of the hull is the leftmost or
// rightmost corner of its level; which of these are is found by a monotone chain over the levels.
class HullCorners
{
public:
    void keepCorners(std::vector<cv::Point> &corners)
    {
        if (corners.size() <= 4)
            return;
        const int top = corners.front().y;
        const int levels = corners.back().y - top + 1;
        m_left.assign(std::size_t(levels), std::numeric_limits<int>::max());
        m_right.assign(std::size_t(levels), std::numeric_limits<int>::min());
        for (const cv::Point &p : corners) {
            const std::size_t level = std::size_t(p.y - top);
            m_left[level] = std::min(m_left[level], p.x);
            m_right[level] = std::max(m_right[level], p.x);
        }
        // Candidates in the order of (y, x); each is a level's leftmost (side 0) or rightmost (1).
        m_candidates.clear();
        for (int level = 0; level < levels; ++level) {
            if (m_left[std::size_t(level)] > m_right[std::size_t(level)])
                continue;
            m_candidates.push_back({m_left[std::size_t(level)], top + level, level, 0});
            if (m_right[std::size_t(level)] != m_left[std::size_t(level)])
                m_candidates.push_back({m_right[std::size_t(level)], top + level, level, 1});
        }
        m_corner.assign(std::size_t(levels) * 2, 0);
        chain(false);
        chain(true);
        const auto notCorner = [&](const cv::Point &p) {
            const std::size_t level = std::size_t(p.y - top);
            return !((p.x == m_left[level] && m_corner[2 * level]) || (p.x == m_right[level] && m_corner[2 * level + 1]));
        };
        corners.erase(std::remove_if(corners.begin(), corners.end(), notCorner), corners.end());
    }

private:
    struct Candidate
    {
        int x, y, level, side;
    };

    // One side of the hull: the candidates that turn the same way, collinear ones left out.
    void chain(bool backwards)
    {
        m_stack.clear();
        const auto turn = [](const Candidate &a, const Candidate &b, const Candidate &c) {
            return std::int64_t(b.y - a.y) * (c.x - a.x) - std::int64_t(b.x - a.x) * (c.y - a.y);
        };
        const int count = int(m_candidates.size());
        for (int k = 0; k < count; ++k) {
            const Candidate &c = m_candidates[std::size_t(backwards ? count - 1 - k : k)];
            while (m_stack.size() >= 2 && turn(*m_stack[m_stack.size() - 2], *m_stack.back(), c) <= 0)
                m_stack.pop_back();
            m_stack.push_back(&c);
        }
        for (const Candidate *c : m_stack)
            m_corner[2 * std::size_t(c->level) + std::size_t(c->side)] = 1;
    }

    std::vector<int> m_left, m_right;
    std::vector<Candidate> m_candidates;
    std::vector<const Candidate *> m_stack;
    std::vector<char> m_corner;
};

HullGeometry hullGeometry(const std::vector<cv::Point> &corners, const BlobCalibration &cal)
{
    std::vector<cv::Point> hullIdx;
    cv::convexHull(corners, hullIdx);
    std::vector<cv::Point2d> hull;
    hull.reserve(hullIdx.size());
    for (const cv::Point &p : hullIdx)
        hull.emplace_back(p.x * cal.pixelWidth, p.y * cal.pixelHeight);

    HullGeometry g;
    const double s = std::sqrt(0.5);
    // Image rows run downwards, so 45 degrees (up and right) is the direction (s, -s).
    g.feret[0] = extent(hull, 1, 0);
    g.feret[1] = extent(hull, s, -s);
    g.feret[2] = extent(hull, 0, 1);
    g.feret[3] = extent(hull, s, s);

    double bestDx = 1, bestDy = 0;
    for (std::size_t i = 0; i < hull.size(); ++i)
        for (std::size_t j = i + 1; j < hull.size(); ++j) {
            const double dx = hull[j].x - hull[i].x;
            const double dy = hull[j].y - hull[i].y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > g.maximum) {
                g.maximum = d;
                bestDx = dx / d;
                bestDy = dy / d;
            }
        }
    g.width = extent(hull, -bestDy, bestDx);

    // The least width of a convex polygon is reached across one of its edges.
    g.minimum = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const cv::Point2d &a = hull[i];
        const cv::Point2d &b = hull[(i + 1) % hull.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len <= 0)
            continue;
        g.minimum = std::min(g.minimum, extent(hull, -(b.y - a.y) / len, (b.x - a.x) / len));
    }
    if (g.minimum == std::numeric_limits<double>::max())
        g.minimum = 0;
    return g;
}

} // namespace

int objectFeatureDimension(ObjectFeature feature)
{
    switch (feature) {
    case ObjectFeature::Area: return 2;
    case ObjectFeature::Breadth:
    case ObjectFeature::ConvexPerimeter:
    case ObjectFeature::CircularDiameter:
    case ObjectFeature::SphericalDiameter:
    case ObjectFeature::Feret0:
    case ObjectFeature::Feret45:
    case ObjectFeature::Feret90:
    case ObjectFeature::Feret135:
    case ObjectFeature::AverageFeret:
    case ObjectFeature::MaximumFeret:
    case ObjectFeature::Perimeter:
    case ObjectFeature::StringLength:
    case ObjectFeature::StringWidth:
    case ObjectFeature::Width:
    case ObjectFeature::CenterOfGravityX:
    case ObjectFeature::CenterOfGravityY: return 1;
    default: return 0;
    }
}

double millimetresPerUnit(const QString &unit)
{
    const QString u = unit.trimmed().toLower();
    if (u == QLatin1String("nm"))
        return 1e-6;
    if (u == QLatin1String("um") || u == QString::fromUtf8("µm") || u == QString::fromUtf8("μm")
        || u == QLatin1String("micron") || u == QLatin1String("microns"))
        return 1e-3;
    if (u == QLatin1String("mm"))
        return 1.0;
    if (u == QLatin1String("cm"))
        return 10.0;
    if (u == QLatin1String("m"))
        return 1000.0;
    if (u == QLatin1String("inch") || u == QLatin1String("in"))
        return 25.4;
    if (u == QLatin1String("thou") || u == QLatin1String("mil"))
        return 0.0254;
    return 0.0;
}

// ---- BlobLabelling

namespace {

// First set (or clear) pixel of a packed row at or after x; `width` when there is none. The bits
// past the width are clear.
int nextSet(const std::uint64_t *row, int stride, int width, int x)
{
    int k = x >> 6;
    if (k >= stride)
        return width;
    std::uint64_t w = row[k] & (~std::uint64_t(0) << (x & 63));
    while (!w) {
        if (++k == stride)
            return width;
        w = row[k];
    }
    return std::min(width, k * 64 + __builtin_ctzll(w));
}

int nextClear(const std::uint64_t *row, int stride, int width, int x)
{
    int k = x >> 6;
    if (k >= stride)
        return width;
    std::uint64_t w = ~row[k] & (~std::uint64_t(0) << (x & 63));
    while (!w) {
        if (++k == stride)
            return width;
        w = ~row[k];
    }
    return std::min(width, k * 64 + __builtin_ctzll(w));
}

// Set bits of a packed row among columns x0 .. x1 - 1.
int countBits(const std::uint64_t *row, int x0, int x1)
{
    if (x0 >= x1)
        return 0;
    const int k0 = x0 >> 6;
    const int k1 = (x1 - 1) >> 6;
    const std::uint64_t first = ~std::uint64_t(0) << (x0 & 63);
    const std::uint64_t last = ~std::uint64_t(0) >> (63 - ((x1 - 1) & 63));
    if (k0 == k1)
        return bitCount(row[k0] & first & last);
    int n = bitCount(row[k0] & first) + bitCount(row[k1] & last);
    for (int k = k0 + 1; k < k1; ++k)
        n += bitCount(row[k]);
    return n;
}

// Sum of the integers a .. b - 1, and of their squares.
std::int64_t sumOf(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) * (b - a) / 2;
}

std::int64_t sumOfSquares(std::int64_t a, std::int64_t b)
{
    auto upTo = [](std::int64_t n) { return n * (n + 1) * (2 * n + 1) / 6; }; // 0² + .. + n²
    return upTo(b - 1) - upTo(a - 1);
}

} // namespace

BlobLabelling::BlobLabelling() = default;
BlobLabelling::~BlobLabelling() = default;
BlobLabelling::BlobLabelling(BlobLabelling &&) noexcept = default;
BlobLabelling &BlobLabelling::operator=(BlobLabelling &&) noexcept = default;

const cv::Mat &BlobLabelling::labels() const
{
    if (!m_labels) {
        m_labels = std::make_unique<cv::Mat>();
        if (m_width > 0 && m_height > 0) {
            m_labels->create(m_height, m_width, CV_32S);
            m_labels->setTo(0);
            for (const Run &r : m_runs)
                std::fill(m_labels->ptr<int>(r.y) + r.x0, m_labels->ptr<int>(r.y) + r.x1, r.label);
        }
    }
    return *m_labels;
}

bool BlobLabelling::label(const cv::Mat &mask, int connectivity, QPoint origin)
{
    if ((connectivity != 4 && connectivity != 8) || (!mask.empty() && mask.type() != CV_8UC1))
        return false;
    binaryops::PackedPlane plane = mask.empty() ? binaryops::PackedPlane() : binaryops::packMask(mask);
    m_bits = std::move(plane.bits);
    m_stride = plane.stride;
    m_width = mask.cols;
    m_height = mask.rows;
    m_origin = origin;
    labelRuns(connectivity);
    return true;
}

bool BlobLabelling::labelWords(const std::uint16_t *words, std::size_t stride, int width, int height,
                               std::uint16_t bit, int connectivity, QPoint origin, bool clearPixels)
{
    if ((connectivity != 4 && connectivity != 8) || width < 0 || height < 0
        || (!words && std::int64_t(width) * height > 0))
        return false;
    binaryops::WordRegion region;
    region.words = const_cast<std::uint16_t *>(words);
    region.stride = stride;
    region.width = width;
    region.height = height;
    binaryops::PackedPlane plane = width > 0 && height > 0 ? binaryops::packPlane(region, bit)
                                                           : binaryops::PackedPlane();
    if (clearPixels && width > 0) {
        // The bits past the width stay clear.
        const std::uint64_t last = width % 64 == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (width % 64)) - 1;
        for (int y = 0; y < height; ++y) {
            std::uint64_t *row = plane.row(y);
            for (int k = 0; k < plane.stride; ++k)
                row[k] = ~row[k];
            row[plane.stride - 1] &= last;
        }
    }
    m_bits = std::move(plane.bits);
    m_stride = plane.stride;
    m_width = width > 0 && height > 0 ? width : 0;
    m_height = width > 0 && height > 0 ? height : 0;
    m_origin = origin;
    labelRuns(connectivity);
    return true;
}

void BlobLabelling::labelRuns(int connectivity)
{
    m_connectivity = connectivity;
    m_labels.reset();
    m_runs.clear();
    m_stats.clear();
    m_rowStart.assign(std::size_t(m_height) + 1, 0);
    // The runs are counted first: grown run by run, the vector was copied over and over, into fresh
    // pages each time.
    std::size_t runCount = 0;
    for (int y = 0; y < m_height; ++y) {
        const std::uint64_t *row = m_bits.data() + std::size_t(y) * std::size_t(m_stride);
        std::uint64_t before = 0; // the pixel left of the word's first, in bit 0
        for (int k = 0; k < m_stride; ++k) {
            runCount += std::size_t(bitCount(row[k] & ~((row[k] << 1) | before)));
            before = row[k] >> 63;
        }
    }
    m_runs.reserve(runCount);
    for (int y = 0; y < m_height; ++y) {
        const std::uint64_t *row = m_bits.data() + std::size_t(y) * std::size_t(m_stride);
        for (int x = nextSet(row, m_stride, m_width, 0); x < m_width;) {
            const int end = nextClear(row, m_stride, m_width, x);
            m_runs.push_back({y, x, end, 0});
            x = nextSet(row, m_stride, m_width, end);
        }
        m_rowStart[std::size_t(y) + 1] = int(m_runs.size());
    }

    // Runs of neighbouring rows that touch (at a corner too, for 8-connected objects) belong to one
    // object. The root of a set is its first run, so labels come in raster order of the objects'
    // first pixels, as OpenCV numbers them.
    std::vector<int> parent(m_runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int i) {
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    const int reach = connectivity == 8 ? 1 : 0;
    for (int y = 1; y < m_height; ++y) {
        int a = m_rowStart[std::size_t(y) - 1];
        const int aEnd = m_rowStart[std::size_t(y)];
        int b = aEnd;
        const int bEnd = m_rowStart[std::size_t(y) + 1];
        while (a < aEnd && b < bEnd) {
            const Run &above = m_runs[std::size_t(a)];
            const Run &here = m_runs[std::size_t(b)];
            if (above.x0 < here.x1 + reach && here.x0 < above.x1 + reach) {
                const int ra = find(a);
                const int rb = find(b);
                if (ra < rb)
                    parent[std::size_t(rb)] = ra;
                else if (rb < ra)
                    parent[std::size_t(ra)] = rb;
            }
            if (above.x1 < here.x1)
                ++a;
            else if (here.x1 < above.x1)
                ++b;
            else {
                ++a;
                ++b;
            }
        }
    }

    struct Sums
    {
        std::int64_t count = 0, sumX = 0, sumY = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    std::vector<Sums> sums;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run &r = m_runs[i];
        const int root = find(int(i));
        if (root == int(i)) {
            r.label = int(sums.size()) + 1;
            sums.push_back({0, 0, 0, r.x0, r.y, r.x1 - 1, r.y});
        } else {
            r.label = m_runs[std::size_t(root)].label;
        }
        Sums &t = sums[std::size_t(r.label - 1)];
        t.count += r.x1 - r.x0;
        t.sumX += sumOf(r.x0, r.x1);
        t.sumY += std::int64_t(r.y) * (r.x1 - r.x0);
        t.left = std::min(t.left, r.x0);
        t.right = std::max(t.right, r.x1 - 1);
        t.bottom = r.y;
    }
    m_stats.resize(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const Sums &t = sums[i];
        BlobStats &b = m_stats[i];
        b.label = int(i) + 1;
        b.pixelCount = int(t.count);
        b.boundingRect = QRect(t.left + m_origin.x(), t.top + m_origin.y(), t.right - t.left + 1, t.bottom - t.top + 1);
        b.centroid = QPointF(double(t.sumX) / double(t.count) + m_origin.x(),
                             double(t.sumY) / double(t.count) + m_origin.y());
    }
}

bool BlobLabelling::isSet(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return (m_bits[std::size_t(y) * std::size_t(m_stride) + std::size_t(x >> 6)] >> (x & 63)) & 1;
}

int BlobLabelling::countSet(int y, int x0, int x1) const
{
    if (y < 0 || y >= m_height)
        return 0;
    return countBits(m_bits.data() + std::size_t(y) * std::size_t(m_stride), std::max(0, x0), std::min(m_width, x1));
}

std::uint64_t BlobLabelling::bits(int y, int x) const
{
    if (y < 0 || y >= m_height || x >= m_width || x <= -64)
        return 0;
    const std::uint64_t *row = m_bits.data() + std::size_t(y) * std::size_t(m_stride);
    const auto word = [&](int k) { return k >= 0 && k < m_stride ? row[k] : std::uint64_t(0); };
    const int k = x >= 0 ? x / 64 : -1;
    const int shift = x - k * 64;
    return shift == 0 ? word(k) : (word(k) >> shift) | (word(k + 1) << (64 - shift));
}

int BlobLabelling::countLabelled(int y, int x0, int x1, int label) const
{
    if (y < 0 || y >= m_height)
        return 0;
    // The runs of a row lie left to right without overlap: start at the first that ends after x0.
    const auto first = m_runs.begin() + m_rowStart[std::size_t(y)];
    const auto last = m_runs.begin() + m_rowStart[std::size_t(y) + 1];
    int count = 0;
    for (auto run = std::upper_bound(first, last, x0, [](int x, const Run &r) { return x < r.x1; });
         run != last && run->x0 < x1; ++run)
        if (run->label == label)
            count += std::min(x1, run->x1) - std::max(x0, run->x0);
    return count;
}

int BlobLabelling::labelAt(int x, int y) const
{
    const int lx = x - m_origin.x();
    const int ly = y - m_origin.y();
    if (!isSet(lx, ly))
        return 0;
    const auto first = m_runs.begin() + m_rowStart[std::size_t(ly)];
    const auto last = m_runs.begin() + m_rowStart[std::size_t(ly) + 1];
    const auto run = std::upper_bound(first, last, lx, [](int v, const Run &r) { return v < r.x0; });
    return run == first ? 0 : std::prev(run)->label;
}

namespace {

// The pixels an object search has taken, one bit each, over a box that grows with the object (by
// half again on every side, within the plane): its size is the object's box, not the plane's.
class TakenPixels
{
public:
    TakenPixels(int planeWidth, int planeHeight)
        : m_plane(0, 0, planeWidth, planeHeight)
    {
    }

    bool has(int x, int y) const
    {
        if (!m_box.contains(x, y))
            return false;
        const int bx = x - m_box.x();
        return (m_bits[std::size_t(y - m_box.y()) * m_rowWords + std::size_t(bx >> 6)] >> (bx & 63)) & 1;
    }

    // Columns x0 .. x1 - 1 of row y.
    void take(int y, int x0, int x1)
    {
        cover(QRect(x0, y, x1 - x0, 1));
        std::uint64_t *row = m_bits.data() + std::size_t(y - m_box.y()) * m_rowWords;
        for (int bx = x0 - m_box.x(); bx < x1 - m_box.x(); ++bx)
            row[bx >> 6] |= std::uint64_t(1) << (bx & 63);
    }

private:
    void cover(const QRect &rect)
    {
        if (m_box.contains(rect))
            return;
        QRect box = m_box.isEmpty() ? rect : m_box.united(rect);
        box = box.adjusted(-box.width() / 2, -box.height() / 2, box.width() / 2, box.height() / 2) & m_plane;
        const std::size_t rowWords = (std::size_t(box.width()) + 63) / 64;
        std::vector<std::uint64_t> bits(rowWords * std::size_t(box.height()), 0);
        for (int y = m_box.top(); !m_box.isEmpty() && y <= m_box.bottom(); ++y)
            for (int x = m_box.left(); x <= m_box.right(); ++x)
                if (has(x, y)) {
                    const int bx = x - box.x();
                    bits[std::size_t(y - box.y()) * rowWords + std::size_t(bx >> 6)] |= std::uint64_t(1) << (bx & 63);
                }
        m_box = box;
        m_rowWords = rowWords;
        m_bits = std::move(bits);
    }

    QRect m_plane;
    QRect m_box;
    std::size_t m_rowWords = 0;
    std::vector<std::uint64_t> m_bits;
};

} // namespace

QRect objectBoundingRect(const std::uint16_t *words, std::size_t stride, int width, int height, std::uint16_t bit,
                         bool set, QPoint seed, int connectivity)
{
    const auto isObject = [&](int x, int y) {
        return ((words[std::size_t(y) * stride + std::size_t(x)] & bit) != 0) == set;
    };
    if (!words || seed.x() < 0 || seed.y() < 0 || seed.x() >= width || seed.y() >= height
        || !isObject(seed.x(), seed.y()))
        return {};
    TakenPixels taken(width, height);
    struct Span
    {
        int y, x0, x1;
    };
    std::vector<Span> pending;
    int left = seed.x(), right = seed.x(), top = seed.y(), bottom = seed.y();
    // The whole run through (x, y), marked as taken and queued.
    const auto take = [&](int x, int y) {
        int x0 = x;
        while (x0 > 0 && isObject(x0 - 1, y))
            --x0;
        int x1 = x + 1;
        while (x1 < width && isObject(x1, y))
            ++x1;
        taken.take(y, x0, x1);
        pending.push_back({y, x0, x1});
        left = std::min(left, x0);
        right = std::max(right, x1 - 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        return x1;
    };
    take(seed.x(), seed.y());
    const int reach = connectivity == 8 ? 1 : 0;
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        for (const int y : {span.y - 1, span.y + 1}) {
            if (y < 0 || y >= height)
                continue;
            const int end = std::min(width, span.x1 + reach);
            for (int x = std::max(0, span.x0 - reach); x < end;) {
                if (isObject(x, y) && !taken.has(x, y))
                    x = take(x, y);
                else
                    ++x;
            }
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

std::vector<QPoint> BlobLabelling::outline(int label) const
{
    std::vector<QPoint> points;
    if (m_connectivity != 8 || label < 1 || label > count())
        return points;
    // The object's first pixel in raster order: the start of the first run with its label.
    const QRect &box = m_stats[std::size_t(label - 1)].boundingRect;
    const int top = box.top() - m_origin.y();
    QPoint start(-1, -1);
    for (int i = m_rowStart[std::size_t(top)]; i < m_rowStart[std::size_t(top) + 1]; ++i)
        if (m_runs[std::size_t(i)].label == label) {
            start = QPoint(m_runs[std::size_t(i)].x0, top);
            break;
        }
    // Directions counterclockwise on screen from east: E, NE, N, NW, W, SW, S, SE. The border is
    // followed as Suzuki and Abe's algorithm (and OpenCV) does: from the start, the first set
    // neighbour clockwise from the west; then around each border pixel counterclockwise from the
    // one it was reached from.
    static constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    auto setAt = [&](QPoint p, int s) { return isSet(p.x() + dx[s & 7], p.y() + dy[s & 7]); };
    const QPoint offset = m_origin;
    int s = 4;
    do
        s = (s - 1) & 7;
    while (!setAt(start, s) && s != 4);
    if (s == 4) { // the start's west neighbour is clear: nothing was found
        points.push_back(start + offset); // a single pixel
        return points;
    }
    const QPoint second(start.x() + dx[s], start.y() + dy[s]);
    QPoint current = start;
    int previous = s ^ 4;
    for (;;) {
        const int from = s;
        do
            ++s;
        while (!setAt(current, s) && s < from + 8);
        s &= 7;
        if (s != previous) {
            points.push_back(current + offset);
            previous = s;
        }
        const QPoint next(current.x() + dx[s], current.y() + dy[s]);
        if (next == start && current == second)
            break;
        current = next;
        s = (s + 4) & 7;
    }
    return points;
}

// ---- Measurements

namespace {

// Stripes of a parallel loop over the objects of a labelling: enough to share the objects among the
// threads however unequal their sizes; a labelling of few runs stays in the calling thread.
int objectStripes(const BlobLabelling &objects)
{
    if (objects.runs().size() < 4096)
        return 1;
    return std::min(objects.count(), std::max(1, cv::getNumThreads()) * 8);
}

// What a run adds to the tallies of its object.
struct TallyParts
{
    bool chords = false;
    bool moments = false;
    bool intensity = false; // `image` holds the labelled area at the labelling's origin
};

void tallyRun(const BlobLabelling &objects, const BlobLabelling::Run &r, const TallyParts &want, const cv::Mat *image,
              Tally &t)
{
    const QPoint origin = objects.origin();
    const int length = r.x1 - r.x0;
    if (want.chords) {
        // A chord starts where the previous pixel along the test line is clear: every run starts
        // one along its row; along a column or a diagonal, every pixel whose neighbour above
        // (above and right, above and left) is clear. A set neighbour is the same object's.
        // Two steps away the pixel may be another object's, so the longer steps count the
        // object's own pixels only.
        t.chords.rows += 1;
        t.chords.columns += length - objects.countSet(r.y - 1, r.x0, r.x1);
        t.chords.diagonals += length - objects.countSet(r.y - 1, r.x0 + 1, r.x1 + 1);
        t.chords.diagonals += length - objects.countSet(r.y - 1, r.x0 - 1, r.x1 - 1);
        t.chords.flat += length - objects.countLabelled(r.y - 1, r.x0 - 2, r.x1 - 2, r.label);
        t.chords.flat += length - objects.countLabelled(r.y - 1, r.x0 + 2, r.x1 + 2, r.label);
        t.chords.steep += length - objects.countLabelled(r.y - 2, r.x0 - 1, r.x1 - 1, r.label);
        t.chords.steep += length - objects.countLabelled(r.y - 2, r.x0 + 1, r.x1 + 1, r.label);
        t.euler += addThinChords(objects, r, t.chords);
    }
    if (want.moments) {
        const std::int64_t sx = sumOf(r.x0, r.x1);
        t.sumX += sx;
        t.sumY += std::int64_t(r.y) * length;
        t.sumXX += sumOfSquares(r.x0, r.x1);
        t.sumYY += std::int64_t(r.y) * r.y * length;
        t.sumXY += std::int64_t(r.y) * sx;
    }
    if (want.intensity) {
        const cv::Vec3b *pix = image->ptr<cv::Vec3b>(origin.y() + r.y) + origin.x();
        for (int x = r.x0; x < r.x1; ++x) {
            t.sumBlue += pix[x][0];
            t.sumGreen += pix[x][1];
            t.sumRed += pix[x][2];
        }
    }
}

} // namespace

std::vector<std::vector<QPoint>> BlobLabelling::outlines() const
{
    std::vector<std::vector<QPoint>> all(static_cast<std::size_t>(count()));
    cv::parallel_for_(
        cv::Range(0, count()),
        [&](const cv::Range &range) {
            for (int i = range.start; i < range.end; ++i)
                all[std::size_t(i)] = outline(i + 1);
        },
        objectStripes(*this));
    return all;
}

std::vector<ObjectMeasurement> measureObjects(const BlobLabelling &objects, std::uint32_t features,
                                              const BlobCalibration &cal, const cv::Mat *image)
{
    const int n = objects.count();
    std::vector<ObjectMeasurement> result(static_cast<std::size_t>(n));
    if (n == 0)
        return result;
    const int W = objects.width();
    const int H = objects.height();
    const int ox = objects.origin().x();
    const int oy = objects.origin().y();

    const bool wantIntensity = needsAny(features, {ObjectFeature::Intensity, ObjectFeature::RedIntensity,
                                                   ObjectFeature::GreenIntensity,
                                                   ObjectFeature::BlueIntensity});
    const bool haveImage = image && !image->empty() && image->type() == CV_8UC3
                           && image->cols >= ox + W && image->rows >= oy + H && ox >= 0 && oy >= 0;
    const bool wantHull = needsAny(features, {ObjectFeature::AspectRatio, ObjectFeature::Breadth,
                                              ObjectFeature::ConvexPerimeter, ObjectFeature::Feret0,
                                              ObjectFeature::Feret45, ObjectFeature::Feret90,
                                              ObjectFeature::Feret135, ObjectFeature::AverageFeret,
                                              ObjectFeature::MaximumFeret, ObjectFeature::Roughness,
                                              ObjectFeature::Sphericity, ObjectFeature::Width});
    const bool wantChords = needsAny(features, {ObjectFeature::Perimeter, ObjectFeature::Compactness,
                                                ObjectFeature::Roughness, ObjectFeature::StringLength,
                                                ObjectFeature::StringWidth});
    const bool wantMoments = features & featureBit(ObjectFeature::Orientation);

    // Every object is measured by itself from its own runs, the objects in parallel. Its sums are
    // exact integers, so the values do not depend on how the objects are shared among threads.
    const std::vector<BlobLabelling::Run> &runs = objects.runs();
    std::vector<int> firstRun(std::size_t(n) + 1, 0), order(runs.size());
    for (const BlobLabelling::Run &r : runs)
        ++firstRun[std::size_t(r.label)];
    std::partial_sum(firstRun.begin(), firstRun.end(), firstRun.begin());
    {
        std::vector<int> next(firstRun.begin(), firstRun.end() - 1);
        for (std::size_t i = 0; i < runs.size(); ++i)
            order[std::size_t(next[std::size_t(runs[i].label - 1)]++)] = int(i);
    }
    const TallyParts parts{wantChords, wantMoments, wantIntensity && haveImage};

    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const double mm = millimetresPerUnit(cal.unit);
    const double outlineMissing = pixelOutlineMissing(cal);
    const auto measureRange = [&](const cv::Range &range) {
        std::vector<cv::Point> corners;
        HullCorners hullCorners;
        for (int i = range.start; i < range.end; ++i) {
            const BlobStats &s = objects.stats()[std::size_t(i)];
            Tally t;
            for (int k = firstRun[std::size_t(i)]; k < firstRun[std::size_t(i) + 1]; ++k)
                tallyRun(objects, runs[std::size_t(order[std::size_t(k)])], parts, image, t);
            ObjectMeasurement &m = result[std::size_t(i)];
            m.values.fill(NaN);
            m.label = s.label;
            m.pixelCount = s.pixelCount;
            m.boundingRect = s.boundingRect;
            m.touchesLeft = s.boundingRect.left() == ox;
            m.touchesTop = s.boundingRect.top() == oy;
            m.touchesRight = s.boundingRect.right() == ox + W - 1;
            m.touchesBottom = s.boundingRect.bottom() == oy + H - 1;

            const double count = s.pixelCount;
            const double area = count * pw * ph;
            const double perimeter = croftonPerimeter(t.chords, cal) + double(t.euler) * outlineMissing;
            const double circular = std::sqrt(4.0 * area / Pi);
            auto set = [&](ObjectFeature f, double v) {
                if (features & featureBit(f))
                    m.values[std::size_t(f)] = v;
            };
            set(ObjectFeature::Area, area);
            set(ObjectFeature::Perimeter, perimeter);
            set(ObjectFeature::CircularDiameter, circular);
            set(ObjectFeature::SphericalDiameter, 4.0 / Pi * circular);
            // No shape is more compact than a disc; near-discs can come out a trifle below 1 by the
            // estimate's small errors.
            set(ObjectFeature::Compactness,
                perimeter > 0 ? std::max(1.0, perimeter * perimeter / (4.0 * Pi * area)) : NaN);
            set(ObjectFeature::CenterOfGravityX, (s.centroid.x() + 0.5) * pw);
            set(ObjectFeature::CenterOfGravityY, (s.centroid.y() + 0.5) * ph);
            if (mm > 0)
                set(ObjectFeature::AstmGrainSize, astmGrainSize(1.0 / (area * mm * mm)));
            {
                // A ribbon of length L and width W has perimeter 2 (L + W) and area L W; an object too
                // compact for any ribbon counts as a square.
                const double d = perimeter * perimeter - 16.0 * area;
                const double length = d >= 0 ? (perimeter + std::sqrt(d)) / 4.0 : std::sqrt(area);
                set(ObjectFeature::StringLength, length);
                set(ObjectFeature::StringWidth, length > 0 ? area / length : NaN);
            }
            if (wantMoments) {
                // Principal axis of the calibrated second moments; angles count anticlockwise with the
                // y axis pointing up, as the operator sees the image.
                const double meanX = double(t.sumX) / count;
                const double meanY = double(t.sumY) / count;
                const double mu20 = (double(t.sumXX) / count - meanX * meanX) * pw * pw;
                const double mu02 = (double(t.sumYY) / count - meanY * meanY) * ph * ph;
                const double mu11 = (double(t.sumXY) / count - meanX * meanY) * pw * ph;
                double angle = 0.5 * std::atan2(-2.0 * mu11, mu20 - mu02) * 180.0 / Pi;
                if (angle < 0)
                    angle += 180.0;
                if (angle >= 180.0)
                    angle -= 180.0;
                set(ObjectFeature::Orientation, angle);
            }
            if (wantIntensity && haveImage) {
                const double b = double(t.sumBlue) / count;
                const double g = double(t.sumGreen) / count;
                const double r = double(t.sumRed) / count;
                set(ObjectFeature::Intensity, (b + g + r) / 3.0);
                set(ObjectFeature::RedIntensity, r);
                set(ObjectFeature::GreenIntensity, g);
                set(ObjectFeature::BlueIntensity, b);
            }
            if (wantHull) {
                // The hull of an object's pixel squares is the hull of the outer corners of its leftmost
                // and rightmost pixel in every row.
                corners.clear();
                int row = -1, lo = 0, hi = 0;
                auto flush = [&] {
                    if (row < 0)
                        return;
                    const int y = row + oy;
                    corners.emplace_back(lo + ox, y);
                    corners.emplace_back(hi + ox, y);
                    corners.emplace_back(lo + ox, y + 1);
                    corners.emplace_back(hi + ox, y + 1);
                };
                for (int k = firstRun[std::size_t(i)]; k < firstRun[std::size_t(i) + 1]; ++k) {
                    const BlobLabelling::Run &r = runs[std::size_t(order[std::size_t(k)])];
                    if (r.y != row) {
                        flush();
                        row = r.y;
                        lo = r.x0;
                    }
                    hi = r.x1;
                }
                flush();
                hullCorners.keepCorners(corners);
                const HullGeometry g = hullGeometry(corners, cal);
                const double averageFeret = (g.feret[0] + g.feret[1] + g.feret[2] + g.feret[3]) / 4.0;
                const double convexPerimeter = Pi * averageFeret;
                set(ObjectFeature::Feret0, g.feret[0]);
                set(ObjectFeature::Feret45, g.feret[1]);
                set(ObjectFeature::Feret90, g.feret[2]);
                set(ObjectFeature::Feret135, g.feret[3]);
                set(ObjectFeature::AverageFeret, averageFeret);
                set(ObjectFeature::MaximumFeret, g.maximum);
                set(ObjectFeature::Breadth, g.minimum);
                set(ObjectFeature::Width, g.width);
                set(ObjectFeature::AspectRatio, g.minimum > 0 ? g.maximum / g.minimum : NaN);
                set(ObjectFeature::ConvexPerimeter, convexPerimeter);
                set(ObjectFeature::Roughness, convexPerimeter > 0 ? perimeter / convexPerimeter : NaN);
                set(ObjectFeature::Sphericity, g.maximum > 0 ? circular / g.maximum : NaN);
            }
        }
    };
    cv::parallel_for_(cv::Range(0, n), measureRange, objectStripes(objects));
    return result;
}

FieldMeasurement measureField(const cv::Mat &mask, QPoint origin, const BlobCalibration &cal,
                              const cv::Mat *image)
{
    BlobLabelling objects;
    objects.label(mask, 8, origin);
    return measureField(objects, cal, image);
}

FieldMeasurement measureField(const BlobLabelling &objects, const BlobCalibration &cal, const cv::Mat *image)
{
    FieldMeasurement field;
    field.values.fill(0.0);
    const int W = objects.width();
    const int H = objects.height();
    const QPoint origin = objects.origin();
    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const double regionArea = double(W) * H * pw * ph;
    const bool haveImage = image && !image->empty() && image->type() == CV_8UC3
                           && origin.x() >= 0 && origin.y() >= 0
                           && image->cols >= origin.x() + W && image->rows >= origin.y() + H;

    // Chords along rows are the runs; along columns and diagonals they start at the pixels whose
    // neighbour above (above and right, above and left) is clear. The runs are tallied in stripes in
    // parallel; every tally is an exact integer, so the sums are the same however they are shared.
    struct FieldTally
    {
        std::int64_t set = 0;
        std::int64_t euler = 0;
        ChordCounts chords;
        std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    };
    const std::vector<BlobLabelling::Run> &runs = objects.runs();
    const int stripes = runs.size() < 4096 ? 1 : std::max(1, cv::getNumThreads()) * 4;
    std::vector<FieldTally> tallies(static_cast<std::size_t>(stripes));
    cv::parallel_for_(
        cv::Range(0, stripes),
        [&](const cv::Range &range) {
            for (int stripe = range.start; stripe < range.end; ++stripe) {
                FieldTally &t = tallies[std::size_t(stripe)];
                const std::size_t first = runs.size() * std::size_t(stripe) / std::size_t(stripes);
                const std::size_t last = runs.size() * (std::size_t(stripe) + 1) / std::size_t(stripes);
                for (std::size_t i = first; i < last; ++i) {
                    const BlobLabelling::Run &r = runs[i];
                    const int length = r.x1 - r.x0;
                    t.set += length;
                    t.chords.rows += 1;
                    t.chords.columns += length - objects.countSet(r.y - 1, r.x0, r.x1);
                    t.chords.diagonals += length - objects.countSet(r.y - 1, r.x0 + 1, r.x1 + 1);
                    t.chords.diagonals += length - objects.countSet(r.y - 1, r.x0 - 1, r.x1 - 1);
                    t.chords.flat += length - objects.countSet(r.y - 1, r.x0 - 2, r.x1 - 2);
                    t.chords.flat += length - objects.countSet(r.y - 1, r.x0 + 2, r.x1 + 2);
                    t.chords.steep += length - objects.countSet(r.y - 2, r.x0 - 1, r.x1 - 1);
                    t.chords.steep += length - objects.countSet(r.y - 2, r.x0 + 1, r.x1 + 1);
                    t.euler += addThinChords(objects, r, t.chords);
                    if (haveImage) {
                        const cv::Vec3b *pix = image->ptr<cv::Vec3b>(origin.y() + r.y) + origin.x();
                        for (int x = r.x0; x < r.x1; ++x) {
                            t.sumBlue += pix[x][0];
                            t.sumGreen += pix[x][1];
                            t.sumRed += pix[x][2];
                        }
                    }
                }
            }
        },
        stripes);
    std::int64_t set = 0;
    std::int64_t euler = 0;
    ChordCounts chords;
    std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    for (const FieldTally &t : tallies) {
        set += t.set;
        euler += t.euler;
        chords.rows += t.chords.rows;
        chords.columns += t.chords.columns;
        chords.diagonals += t.chords.diagonals;
        chords.flat += t.chords.flat;
        chords.steep += t.chords.steep;
        sumBlue += t.sumBlue;
        sumGreen += t.sumGreen;
        sumRed += t.sumRed;
    }
    const std::int64_t &rows = chords.rows;
    const std::int64_t &columns = chords.columns;

    const int count = objects.count();
    double sumCircular = 0;
    double weightedCount = 0; // objects cut by the field's edge count one half
    for (const BlobStats &s : objects.stats()) {
        sumCircular += std::sqrt(4.0 * s.pixelCount * pw * ph / Pi);
        const QRect &b = s.boundingRect;
        const bool cut = b.left() == origin.x() || b.top() == origin.y()
                         || b.right() == origin.x() + W - 1 || b.bottom() == origin.y() + H - 1;
        weightedCount += cut ? 0.5 : 1.0;
    }

    auto put = [&](FieldFeature f, double v) { field.values[std::size_t(f)] = v; };
    const double totalArea = double(set) * pw * ph;
    put(FieldFeature::TotalArea, totalArea);
    put(FieldFeature::AreaFraction, W > 0 && H > 0 ? 100.0 * double(set) / (double(W) * H) : 0.0);
    put(FieldFeature::ObjectCount, count);
    put(FieldFeature::AverageArea, count > 0 ? totalArea / count : 0.0);
    put(FieldFeature::MeanHorizontalChord, rows > 0 ? double(set) * pw / double(rows) : 0.0);
    put(FieldFeature::MeanVerticalChord, columns > 0 ? double(set) * ph / double(columns) : 0.0);
    put(FieldFeature::Anisotropy, rows > 0 ? double(columns) * pw / (double(rows) * ph) : NaN);
    put(FieldFeature::TotalPerimeter, croftonPerimeter(chords, cal) + double(euler) * pixelOutlineMissing(cal));
    put(FieldFeature::HorizontalIntercepts, double(rows));
    put(FieldFeature::VerticalIntercepts, double(columns));
    put(FieldFeature::Density, regionArea > 0 ? count / regionArea : 0.0);
    put(FieldFeature::AverageCircularDiameter, count > 0 ? sumCircular / count : 0.0);
    put(FieldFeature::AverageSphericalDiameter, count > 0 ? 4.0 / Pi * sumCircular / count : 0.0);
    const double mm = millimetresPerUnit(cal.unit);
    put(FieldFeature::AverageAstmGrainSize,
        mm > 0 && regionArea > 0 ? astmGrainSize(weightedCount / (regionArea * mm * mm)) : NaN);
    if (haveImage) {
        const double b = set > 0 ? double(sumBlue) / double(set) : 0.0;
        const double g = set > 0 ? double(sumGreen) / double(set) : 0.0;
        const double r = set > 0 ? double(sumRed) / double(set) : 0.0;
        put(FieldFeature::Intensity, (b + g + r) / 3.0);
        put(FieldFeature::RedIntensity, r);
        put(FieldFeature::GreenIntensity, g);
        put(FieldFeature::BlueIntensity, b);
    } else {
        put(FieldFeature::Intensity, NaN);
        put(FieldFeature::RedIntensity, NaN);
        put(FieldFeature::GreenIntensity, NaN);
        put(FieldFeature::BlueIntensity, NaN);
    }
    return field;
}

// ---- CBlob

CBlob::CBlob(const BlobLabelling *labelling, const BlobStats &stats)
    : m_labelling(labelling), m_stats(stats)
{
}

namespace {

// Visits the pixels of one blob in raster order; `edgesOnly` keeps those with a 4-neighbour that is
// not the blob's (the image edge counts as outside).
template <typename Visit>
void forEachBlobPixel(const BlobLabelling &labelling, const BlobStats &stats, bool edgesOnly, Visit visit)
{
    const cv::Mat &labels = labelling.labels();
    const QPoint o = labelling.origin();
    const QRect &b = stats.boundingRect;
    const int L = stats.label;
    for (int y = b.top() - o.y(); y <= b.bottom() - o.y(); ++y) {
        const int *row = labels.ptr<int>(y);
        const int *above = y > 0 ? labels.ptr<int>(y - 1) : nullptr;
        const int *below = y + 1 < labels.rows ? labels.ptr<int>(y + 1) : nullptr;
        for (int x = b.left() - o.x(); x <= b.right() - o.x(); ++x) {
            if (row[x] != L)
                continue;
            if (edgesOnly) {
                const bool inner = x > 0 && row[x - 1] == L && x + 1 < labels.cols && row[x + 1] == L
                                   && above && above[x] == L && below && below[x] == L;
                if (inner)
                    continue;
            }
            visit(x + o.x(), y + o.y());
        }
    }
}

} // namespace

int CBlob::GetEdgePixelCount() const
{
    if (m_edgePixelCount < 0) {
        int n = 0;
        forEachBlobPixel(*m_labelling, m_stats, true, [&](int, int) { ++n; });
        m_edgePixelCount = n;
    }
    return m_edgePixelCount;
}

void CBlob::CopyPixels(std::vector<QPoint> &pixels) const
{
    pixels.clear();
    pixels.reserve(std::size_t(m_stats.pixelCount));
    forEachBlobPixel(*m_labelling, m_stats, false, [&](int x, int y) { pixels.emplace_back(x, y); });
}

void CBlob::CopyEdgePixels(std::vector<QPoint> &pixels) const
{
    pixels.clear();
    forEachBlobPixel(*m_labelling, m_stats, true, [&](int x, int y) { pixels.emplace_back(x, y); });
    m_edgePixelCount = int(pixels.size());
}

// ---- CBlobAnalyzer

CBlobAnalyzer::CBlobAnalyzer(const CImageInfo *image, const QRect *rect)
    : m_image(image), m_hasRect(rect != nullptr)
{
    if (rect)
        m_rect = rect->normalized();
}

CBlobAnalyzer::CBlobAnalyzer(const cv::Mat &mask) : m_mask(std::make_unique<cv::Mat>())
{
    if (mask.type() == CV_8UC1)
        cv::compare(mask, 0, *m_mask, cv::CMP_NE);
}

CBlobAnalyzer::CBlobAnalyzer(const std::uint16_t *words, std::size_t stride, int width, int height,
                             std::uint16_t bit, bool set)
    : m_plane(std::make_unique<Plane>(Plane{words, stride, std::max(width, 0), std::max(height, 0), bit, set}))
{
}

CBlobAnalyzer::~CBlobAnalyzer() = default;

int CBlobAnalyzer::Init()
{
    m_blobs.clear();
    m_labelling = BlobLabelling();
    m_found.reset();
    m_foundLabelling.reset();
    if (m_plane)
        return m_plane->words && m_plane->width > 0 && m_plane->height > 0 && m_plane->bit ? 1 : 0;
    if (!m_image)
        return m_mask && !m_mask->empty() ? 1 : 0;
    const cv::Mat &pixels = m_image->mat();
    if (m_image->IsEmpty() || pixels.type() != CV_8UC3)
        return 0;
    QRect area(0, 0, pixels.cols, pixels.rows);
    if (m_hasRect)
        area &= m_rect;
    if (area.isEmpty())
        return 0;
    const cv::Mat part = pixels(cv::Rect(area.x(), area.y(), area.width(), area.height()));
    // Anything but black is set.
    cv::Mat black;
    cv::inRange(part, cv::Scalar(0, 0, 0), cv::Scalar(0, 0, 0), black);
    m_mask = std::make_unique<cv::Mat>();
    cv::bitwise_not(black, *m_mask);
    m_rect = area;
    return 1;
}

int CBlobAnalyzer::LabelImageAndCreateBlobs(int connectivityType)
{
    if (connectivityType != 0 && connectivityType != 1)
        return -1;
    const int connectivity = connectivityType == 1 ? 8 : 4;
    m_blobs.clear();
    if (m_plane) {
        const Plane &p = *m_plane;
        if (!p.words || !m_labelling.labelWords(p.words, p.stride, p.width, p.height, p.bit, connectivity, {}, !p.set))
            return -1;
    } else {
        if (!m_mask || m_mask->empty())
            return -1;
        const QPoint origin = m_image ? m_rect.topLeft() : QPoint();
        if (!m_labelling.label(*m_mask, connectivity, origin))
            return -1;
    }
    m_blobs.reserve(m_labelling.stats().size());
    for (const BlobStats &s : m_labelling.stats())
        m_blobs.push_back(CBlob(&m_labelling, s));
    return GetBlobCount();
}

const CBlob *CBlobAnalyzer::GetBlob(int index) const
{
    if (index < 0 || index >= GetBlobCount())
        return nullptr;
    return &m_blobs[std::size_t(index)];
}

const CBlob *CBlobAnalyzer::GetBlob(const QPoint &point) const
{
    const int L = m_labelling.labelAt(point.x(), point.y());
    return L > 0 ? GetBlob(L - 1) : nullptr;
}

const CBlob *CBlobAnalyzer::FindBlob(const QPoint &point, int connectivityType)
{
    if (connectivityType != 0 && connectivityType != 1)
        return nullptr;
    if (!m_plane) {
        // A mask is labelled whole in any case.
        if (m_blobs.empty() && LabelImageAndCreateBlobs(connectivityType) < 0)
            return nullptr;
        return GetBlob(point);
    }
    const Plane &p = *m_plane;
    const int connectivity = connectivityType == 1 ? 8 : 4;
    const QRect box = objectBoundingRect(p.words, p.stride, p.width, p.height, p.bit, p.set, point, connectivity);
    if (box.isEmpty())
        return nullptr;
    BlobLabelling labelling;
    const std::uint16_t *corner = p.words + std::size_t(box.y()) * p.stride + std::size_t(box.x());
    if (!labelling.labelWords(corner, p.stride, box.width(), box.height(), p.bit, connectivity, box.topLeft(), !p.set))
        return nullptr;
    const int label = labelling.labelAt(point.x(), point.y());
    if (label < 1)
        return nullptr;
    // Only the last blob found is kept: a tool that clicks all day holds one blob, not all of them.
    m_found.reset();
    m_foundLabelling = std::make_unique<BlobLabelling>(std::move(labelling));
    m_found.reset(new CBlob(m_foundLabelling.get(), m_foundLabelling->stats()[std::size_t(label - 1)])); // its constructor is ours alone
    return m_found.get();
}

#include "libs/imaging/BlobAnalysis.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Mean width over four directions times pi (Cauchy-Crofton): from the number of chords along
// rows, columns and both diagonals and the spacing of those test lines.
double croftonPerimeter(double rows, double columns, double diagonals, const BlobCalibration &cal)
{
    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const double diagonalSpacing = pw * ph / std::sqrt(pw * pw + ph * ph);
    return Pi / 4.0 * (rows * ph + columns * pw + diagonals * diagonalSpacing);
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
    std::int64_t chordsRow = 0;
    std::int64_t chordsColumn = 0;
    std::int64_t chordsDiagonal = 0; // both diagonals
    double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumXY = 0;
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

BlobLabelling::BlobLabelling() : m_labels(std::make_unique<cv::Mat>()) {}
BlobLabelling::~BlobLabelling() = default;
BlobLabelling::BlobLabelling(BlobLabelling &&) noexcept = default;
BlobLabelling &BlobLabelling::operator=(BlobLabelling &&) noexcept = default;

const cv::Mat &BlobLabelling::labels() const
{
    return *m_labels;
}

bool BlobLabelling::label(const cv::Mat &mask, int connectivity, QPoint origin)
{
    if ((connectivity != 4 && connectivity != 8) || (!mask.empty() && mask.type() != CV_8UC1))
        return false;
    m_connectivity = connectivity;
    m_origin = origin;
    m_stats.clear();
    if (mask.empty()) {
        *m_labels = cv::Mat();
        return true;
    }
    cv::Mat stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, *m_labels, stats, centroids, connectivity,
                                                   CV_32S);
    m_stats.resize(std::size_t(std::max(0, n - 1)));
    for (int i = 1; i < n; ++i) {
        const int *s = stats.ptr<int>(i);
        const double *c = centroids.ptr<double>(i);
        BlobStats &b = m_stats[std::size_t(i - 1)];
        b.label = i;
        b.pixelCount = s[cv::CC_STAT_AREA];
        b.boundingRect = QRect(s[cv::CC_STAT_LEFT] + origin.x(), s[cv::CC_STAT_TOP] + origin.y(),
                               s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]);
        b.centroid = QPointF(c[0] + origin.x(), c[1] + origin.y());
    }
    return true;
}

int BlobLabelling::labelAt(int x, int y) const
{
    const int lx = x - m_origin.x();
    const int ly = y - m_origin.y();
    if (m_labels->empty() || lx < 0 || ly < 0 || lx >= m_labels->cols || ly >= m_labels->rows)
        return 0;
    return m_labels->at<int>(ly, lx);
}

// ---- Measurements

std::vector<ObjectMeasurement> measureObjects(const BlobLabelling &objects, std::uint32_t features,
                                              const BlobCalibration &cal, const cv::Mat *image)
{
    const int n = objects.count();
    std::vector<ObjectMeasurement> result(static_cast<std::size_t>(n));
    if (n == 0)
        return result;
    const cv::Mat &labels = objects.labels();
    const int W = labels.cols;
    const int H = labels.rows;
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

    // Row extents per object for the hull: the hull of an object's pixel squares is the hull of
    // the outer corners of its leftmost and rightmost pixel in every row.
    std::vector<std::size_t> rowBase;
    std::vector<int> rowMin, rowMax;
    if (wantHull) {
        rowBase.resize(std::size_t(n));
        std::size_t total = 0;
        for (int i = 0; i < n; ++i) {
            rowBase[std::size_t(i)] = total;
            total += std::size_t(objects.stats()[std::size_t(i)].boundingRect.height());
        }
        rowMin.assign(total, std::numeric_limits<int>::max());
        rowMax.assign(total, std::numeric_limits<int>::min());
    }

    std::vector<Tally> tally(static_cast<std::size_t>(n));
    for (int y = 0; y < H; ++y) {
        const int *row = labels.ptr<int>(y);
        const int *above = y > 0 ? labels.ptr<int>(y - 1) : nullptr;
        const cv::Vec3b *pix = wantIntensity && haveImage ? image->ptr<cv::Vec3b>(oy + y) + ox : nullptr;
        for (int x = 0; x < W; ++x) {
            const int L = row[x];
            if (L == 0)
                continue;
            Tally &t = tally[std::size_t(L - 1)];
            // A chord starts where the previous pixel along the test line is not the object's.
            t.chordsRow += (x == 0 || row[x - 1] != L);
            t.chordsColumn += (!above || above[x] != L);
            t.chordsDiagonal += (!above || x == W - 1 || above[x + 1] != L); // up-right lines end here
            t.chordsDiagonal += (!above || x == 0 || above[x - 1] != L);     // down-right lines start here
            const double gx = x + ox;
            const double gy = y + oy;
            t.sumX += gx;
            t.sumY += gy;
            t.sumXX += gx * gx;
            t.sumYY += gy * gy;
            t.sumXY += gx * gy;
            if (pix) {
                t.sumBlue += pix[x][0];
                t.sumGreen += pix[x][1];
                t.sumRed += pix[x][2];
            }
            if (wantHull) {
                const BlobStats &s = objects.stats()[std::size_t(L - 1)];
                const std::size_t k = rowBase[std::size_t(L - 1)] + std::size_t(y + oy - s.boundingRect.top());
                rowMin[k] = std::min(rowMin[k], x + ox);
                rowMax[k] = std::max(rowMax[k], x + ox);
            }
        }
    }

    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const double mm = millimetresPerUnit(cal.unit);
    std::vector<cv::Point> corners;
    for (int i = 0; i < n; ++i) {
        const BlobStats &s = objects.stats()[std::size_t(i)];
        const Tally &t = tally[std::size_t(i)];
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
        const double perimeter = croftonPerimeter(double(t.chordsRow), double(t.chordsColumn),
                                                  double(t.chordsDiagonal), cal);
        const double meanX = t.sumX / count;
        const double meanY = t.sumY / count;
        const double circular = std::sqrt(4.0 * area / Pi);
        auto set = [&](ObjectFeature f, double v) {
            if (features & featureBit(f))
                m.values[std::size_t(f)] = v;
        };
        set(ObjectFeature::Area, area);
        set(ObjectFeature::Perimeter, perimeter);
        set(ObjectFeature::CircularDiameter, circular);
        set(ObjectFeature::SphericalDiameter, 4.0 / Pi * circular);
        set(ObjectFeature::Compactness, perimeter > 0 ? perimeter * perimeter / (4.0 * Pi * area) : NaN);
        set(ObjectFeature::CenterOfGravityX, (meanX + 0.5) * pw);
        set(ObjectFeature::CenterOfGravityY, (meanY + 0.5) * ph);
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
        {
            // Principal axis of the calibrated second moments; angles count anticlockwise with the
            // y axis pointing up, as the operator sees the image.
            const double mu20 = (t.sumXX / count - meanX * meanX) * pw * pw;
            const double mu02 = (t.sumYY / count - meanY * meanY) * ph * ph;
            const double mu11 = (t.sumXY / count - meanX * meanY) * pw * ph;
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
            corners.clear();
            const std::size_t base = rowBase[std::size_t(i)];
            for (int r = 0; r < s.boundingRect.height(); ++r) {
                const int lo = rowMin[base + std::size_t(r)];
                if (lo == std::numeric_limits<int>::max())
                    continue;
                const int hi = rowMax[base + std::size_t(r)] + 1;
                const int y = s.boundingRect.top() + r;
                corners.emplace_back(lo, y);
                corners.emplace_back(hi, y);
                corners.emplace_back(lo, y + 1);
                corners.emplace_back(hi, y + 1);
            }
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
    return result;
}

FieldMeasurement measureField(const cv::Mat &mask, QPoint origin, const BlobCalibration &cal,
                              const cv::Mat *image)
{
    FieldMeasurement field;
    field.values.fill(0.0);
    const int W = mask.cols;
    const int H = mask.rows;
    const double pw = cal.pixelWidth;
    const double ph = cal.pixelHeight;
    const double regionArea = double(W) * H * pw * ph;
    const bool haveImage = image && !image->empty() && image->type() == CV_8UC3
                           && origin.x() >= 0 && origin.y() >= 0
                           && image->cols >= origin.x() + W && image->rows >= origin.y() + H;

    std::int64_t set = 0, rows = 0, columns = 0, diagonals = 0;
    std::uint64_t sumBlue = 0, sumGreen = 0, sumRed = 0;
    for (int y = 0; y < H; ++y) {
        const uchar *row = mask.ptr<uchar>(y);
        const uchar *above = y > 0 ? mask.ptr<uchar>(y - 1) : nullptr;
        const cv::Vec3b *pix = haveImage ? image->ptr<cv::Vec3b>(origin.y() + y) + origin.x() : nullptr;
        for (int x = 0; x < W; ++x) {
            if (!row[x])
                continue;
            ++set;
            rows += (x == 0 || !row[x - 1]);
            columns += (!above || !above[x]);
            diagonals += (!above || x == W - 1 || !above[x + 1]);
            diagonals += (!above || x == 0 || !above[x - 1]);
            if (pix) {
                sumBlue += pix[x][0];
                sumGreen += pix[x][1];
                sumRed += pix[x][2];
            }
        }
    }

    BlobLabelling objects;
    objects.label(mask, 8, origin);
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
    put(FieldFeature::TotalPerimeter, croftonPerimeter(double(rows), double(columns), double(diagonals), cal));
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

CBlobAnalyzer::~CBlobAnalyzer() = default;

int CBlobAnalyzer::Init()
{
    m_blobs.clear();
    m_labelling = BlobLabelling();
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
    if (!m_mask || m_mask->empty() || (connectivityType != 0 && connectivityType != 1))
        return -1;
    const QPoint origin = m_image ? m_rect.topLeft() : QPoint();
    m_blobs.clear();
    if (!m_labelling.label(*m_mask, connectivityType == 1 ? 8 : 4, origin))
        return -1;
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

#include "libs/imaging/MontageBuilder.h"

#include "libs/imaging/FocusStack.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/ImagingDetail.h"
#include "libs/imaging/MontageDetail.h"
#include "libs/util/RetCode.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <tuple>
#include <unordered_map>

namespace {

// A match of the overlap counts when its normalised correlation reaches this; a guessed position
// asks more, since every shift with enough overlap competes.
constexpr double kMatchNearPosition = 0.5;
constexpr double kMatchAnywhere = 0.6;
// The least part of the smaller image that an overlap must cover to be compared anywhere (where small
// overlaps would let chance likeness compete).
constexpr double kMinOverlapAnywhere = 0.10;
// Peaks of the correlation this close to the best are as good as the best: the specimen repeats.
constexpr double kPeakTolerance = 0.05;
// The reduced copies that the search near a position runs on are about this many pixels along the
// longer side; the search anywhere runs on copies of about a quarter of that.
constexpr int kCoarseSide = 256;
constexpr int kRoughSide = 128;
// Key points of rotation mode are found on copies of about this many pixels a side.
constexpr int kFeatureSide = 1000;
// A turn between two images found from key points must hold this many key points and this part of
// the matches, and keep the scale this close to 1.
constexpr int kMinInliers = 12;
constexpr double kMinInlierRatio = 0.15;
constexpr double kMaxScaleChange = 0.03;
// How firmly an image is held where it came (its stage position or drop point) against its links:
// enough to place images no link reaches, too little to bend the links (a stage 40 pixels off must
// not pull a matched image by a tenth of a pixel; links weigh 0.01 to 1).
constexpr double kPriorWeight = 1e-6;
constexpr double kPinnedWeight = 1e6;
// A link that the adjusted places miss by more than this (pixels) is dropped as a false match.
constexpr double kLinkTolerance = 3.0;

cv::Matx22d turn(double degrees)
{
    const double r = degrees * CV_PI / 180.0;
    return cv::Matx22d(std::cos(r), -std::sin(r), std::sin(r), std::cos(r));
}

cv::Point2d centreOf(const cv::Size &size)
{
    return cv::Point2d(size.width / 2.0, size.height / 2.0);
}

// Where a point of an image (its own pixels, before turning) lies in the montage plane: turned by the
// image's angle about its middle, then moved to its place.
cv::Point2d inPlane(cv::Point2d point, cv::Size size, double angle, cv::Point2d position)
{
    const cv::Point2d c = centreOf(size);
    return position + c + cv::Point2d(turn(angle) * cv::Vec2d(point.x - c.x, point.y - c.y));
}

} // namespace

namespace montage {

// What the matching needs of an image, made once when it is added and never changed afterwards, so
// that a matching on a worker thread can read it while the montage goes on.
struct TileData
{
    cv::Mat original;                   // 8-bit BGR as added (before any turn)
    cv::Mat coarse;                     // CV_32F grey reduced for the search near a position
    cv::Mat rough;                      // CV_32F grey reduced further for the search anywhere
    std::vector<cv::KeyPoint> features; // rotation mode: key points in the original's pixels
    cv::Mat descriptors;
    cv::Size size() const { return original.size(); }
};

} // namespace montage

namespace {

struct Link
{
    quint64 a = 0;
    quint64 b = 0;
    cv::Point2d offset;   // translation: position of b minus position of a
    double angle = 0;     // rotation: turn of b minus turn of a, degrees
    std::vector<std::pair<cv::Point2f, cv::Point2f>> points; // rotation: the same place in a and in b
    double weight = 0;
    double score = 0;
};

// One image of the montage as a matching sees it.
struct TileView
{
    quint64 id = 0;
    cv::Point2d position;
    double angle = 0;
    std::shared_ptr<const montage::TileData> data;
};

} // namespace

class CMontagePlacementJob
{
public:
    // What was asked.
    std::unique_ptr<CImageInfo> image;
    cv::Point2d point;
    int maxKeyPoints = 0;
    int mode = 0;
    int radius = -1;
    int reduction = 1;
    int roughReduction = 1;
    quint64 replaces = 0; // matching an image again: its id
    std::vector<TileView> tiles;

    // What the matching found.
    std::shared_ptr<const montage::TileData> data;
    bool matched = false;
    bool cancelled = false;
    QString failure;
    cv::Point2d position;
    double angle = 0;
    double score = 0;
    CMontageInputImage::Placement placement = CMontageInputImage::Placement::Alone;
    std::vector<Link> links;

    // What the commit made.
    CMontageInputImage *placed = nullptr;
};

namespace {

std::shared_ptr<montage::TileData> makeTileData(const cv::Mat &bgr, int reduction, int roughReduction, int features)
{
    auto data = std::make_shared<montage::TileData>();
    data->original = bgr;
    data->coarse = montage::reducedGrey(bgr, reduction);
    data->rough = montage::reducedGrey(bgr, roughReduction);
    if (features > 0) {
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        const int factor = montage::reductionFor(grey.size(), kFeatureSide);
        if (factor > 1)
            cv::resize(grey, grey, cv::Size(grey.cols / factor, grey.rows / factor), 0, 0, cv::INTER_AREA);
        data->features = montage::keyPoints(grey, std::max(features, 500), &data->descriptors);
        for (cv::KeyPoint &k : data->features)
            k.pt *= float(factor);
    }
    return data;
}

cv::Rect aligned(cv::Rect r, int k, cv::Size bounds)
{
    // Corners on whole reduced pixels, within the image.
    const int x0 = std::max(0, (r.x / k) * k), y0 = std::max(0, (r.y / k) * k);
    const int x1 = std::min(bounds.width, r.x + r.width), y1 = std::min(bounds.height, r.y + r.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return cv::Rect(x0, y0, ((x1 - x0) / k) * k, ((y1 - y0) / k) * k);
}

// A match of the new image against one image of the montage.
struct PairMatch
{
    bool overlaps = false; // the two overlap where they are to be compared
    bool detail = false;   // and the overlap has detail to match
    bool found = false;
    bool ambiguous = false;
    cv::Point2d shift;     // the new image's top-left in the other's pixels
    double score = 0;
    double overlapFraction = 0;
};

// Translation: the overlap strips of the two images at the expected shift (widened by the radius),
// matched on the coarse copies within the radius; of peaks as good as the best, the one nearest the
// expected shift; refined at full size.
PairMatch matchNear(const CMontagePlacementJob &job, const TileView &other, const montage::TileData &mine,
                    cv::Point2d expected, int radius)
{
    PairMatch m;
    const int k = job.reduction;
    const cv::Size size = mine.size(), otherSize = other.data->size();
    const cv::Point e(int(std::lround(expected.x)), int(std::lround(expected.y)));
    const int margin = radius + 2 * k;
    cv::Rect inOther = cv::Rect(cv::Point(0, 0), otherSize) & cv::Rect(e, size);
    cv::Rect inMine = cv::Rect(cv::Point(0, 0), size) & cv::Rect(-e, otherSize);
    if (inOther.empty() || inMine.empty())
        return m;
    inOther = aligned(cv::Rect(inOther.x - margin, inOther.y - margin, inOther.width + 2 * margin,
                               inOther.height + 2 * margin),
                      k, otherSize);
    inMine = aligned(cv::Rect(inMine.x - margin, inMine.y - margin, inMine.width + 2 * margin, inMine.height + 2 * margin),
                     k, size);
    if (inOther.width < 8 * k || inOther.height < 8 * k || inMine.width < 8 * k || inMine.height < 8 * k)
        return m;
    m.overlaps = true;
    const cv::Mat fixed = other.data->coarse(cv::Rect(inOther.x / k, inOther.y / k, inOther.width / k, inOther.height / k));
    const cv::Mat moving = mine.coarse(cv::Rect(inMine.x / k, inMine.y / k, inMine.width / k, inMine.height / k));
    m.detail = montage::hasDetail(fixed) && montage::hasDetail(moving);
    if (!m.detail)
        return m;
    // Where the moving strip's corner lies on the fixed strip at the expected shift.
    const cv::Point2d stripExpected = (expected + cv::Point2d(inMine.tl()) - cv::Point2d(inOther.tl())) / double(k);
    const cv::Point centre(int(std::lround(stripExpected.x)), int(std::lround(stripExpected.y)));
    // The strips are the overlap itself: most of the smaller one must overlap.
    const double minOverlap = 0.3;
    std::vector<montage::Match> peaks = montage::correlatePeaks(fixed, moving, centre, radius / k + 2, minOverlap,
                                                                kPeakTolerance, 2);
    if (peaks.empty() || peaks.front().score < kMatchNearPosition)
        return m;
    // Of the peaks as good as the best, the one nearest where the stage put the image.
    const montage::Match &chosen = montage::nearestPeak(peaks, stripExpected);
    m.ambiguous = peaks.size() > 1;
    const cv::Point whole = chosen.shift * k + inOther.tl() - inMine.tl();
    m.shift = montage::refineShift(other.data->original, mine.original, whole, 1.5 * k + 1);
    m.found = true;
    m.score = chosen.score;
    m.overlapFraction = chosen.overlap * k * k / (double(size.width) * size.height);
    return m;
}

// Translation: the new image anywhere on the other, on the rough copies; refined near the place found.
PairMatch matchAnywhere(const CMontagePlacementJob &job, const TileView &other, const montage::TileData &mine,
                        cv::Point2d guess)
{
    PairMatch m;
    const int k = job.roughReduction;
    m.overlaps = true;
    m.detail = montage::hasDetail(other.data->rough) && montage::hasDetail(mine.rough);
    if (!m.detail)
        return m;
    std::vector<montage::Match> peaks = montage::correlatePeaks(other.data->rough, mine.rough, cv::Point(0, 0), -1,
                                                                kMinOverlapAnywhere, kPeakTolerance, 2);
    if (peaks.empty() || peaks.front().score < kMatchAnywhere)
        return m;
    // Of equal peaks, the one nearest where the image came.
    const montage::Match &chosen = montage::nearestPeak(peaks, (guess - other.position) / double(k));
    // Checked and refined on the coarse copies near the place, then at full size.
    PairMatch near = matchNear(job, other, mine, cv::Point2d(chosen.shift * k), 2 * k);
    if (!near.found)
        return m;
    near.ambiguous = near.ambiguous || peaks.size() > 1;
    return near;
}

// Rotation: the turn and shift that carry the new image onto the other, from matched key points.
struct FeatureMatch
{
    bool found = false;
    double angle = 0; // the new image's turn against the other's
    std::vector<std::pair<cv::Point2f, cv::Point2f>> points; // (in other, in mine)
    double score = 0;
    cv::Matx23d motion; // mine -> other
};

// The key points of an image that lie in `area` (all with an empty one), with their descriptors.
void featuresIn(const montage::TileData &data, const cv::Rect2d &area, std::vector<cv::Point2f> &points,
                cv::Mat &descriptors)
{
    std::vector<int> rows;
    for (std::size_t i = 0; i < data.features.size(); ++i)
        if (area.empty() || area.contains(data.features[i].pt))
            rows.push_back(int(i));
    descriptors.create(int(rows.size()), data.descriptors.cols, data.descriptors.type());
    points.clear();
    for (std::size_t j = 0; j < rows.size(); ++j) {
        data.descriptors.row(rows[j]).copyTo(descriptors.row(int(j)));
        points.push_back(data.features[std::size_t(rows[j])].pt);
    }
}

// expected: where the new image's top-left lies in the other's pixels, when a stage position says
// so; the key points are then taken from the expected overlap (widened by margin) only, and most of
// them must agree. Without it every key point competes, and only their number counts.
FeatureMatch matchFeatures(const TileView &other, const montage::TileData &mine, const cv::Point2d *expected,
                           double margin)
{
    FeatureMatch f;
    const montage::TileData &theirs = *other.data;
    if (mine.descriptors.empty() || theirs.descriptors.empty())
        return f;
    cv::Rect2d inTheirs, inMine;
    if (expected) {
        const cv::Size2d mineSize(mine.size()), theirSize(theirs.size());
        inTheirs = cv::Rect2d(cv::Point2d(0, 0), theirSize)
                 & cv::Rect2d(*expected - cv::Point2d(margin, margin), mineSize + cv::Size2d(2 * margin, 2 * margin));
        inMine = cv::Rect2d(cv::Point2d(0, 0), mineSize)
               & cv::Rect2d(-*expected - cv::Point2d(margin, margin), theirSize + cv::Size2d(2 * margin, 2 * margin));
        if (inTheirs.empty() || inMine.empty())
            return f;
    }
    std::vector<cv::Point2f> minePoints, theirPoints;
    cv::Mat mineDescriptors, theirDescriptors;
    featuresIn(mine, inMine, minePoints, mineDescriptors);
    featuresIn(theirs, inTheirs, theirPoints, theirDescriptors);
    if (minePoints.size() < std::size_t(kMinInliers) || theirPoints.size() < std::size_t(kMinInliers))
        return f;
    cv::BFMatcher matcher(cv::NORM_HAMMING, true);
    std::vector<cv::DMatch> matches;
    matcher.match(mineDescriptors, theirDescriptors, matches);
    if (matches.size() < std::size_t(kMinInliers))
        return f;
    std::vector<cv::Point2f> from, to;
    for (const cv::DMatch &d : matches) {
        from.push_back(minePoints[std::size_t(d.queryIdx)]);
        to.push_back(theirPoints[std::size_t(d.trainIdx)]);
    }
    std::vector<uchar> inliers;
    const cv::Mat motion = cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, 2.0, 4000, 0.999, 20);
    if (motion.empty())
        return f;
    const int count = cv::countNonZero(inliers);
    const double scale = std::hypot(motion.at<double>(0, 0), motion.at<double>(1, 0));
    const int least = expected ? kMinInliers : 2 * kMinInliers;
    if (count < least || (expected && count < kMinInlierRatio * double(matches.size()))
        || std::abs(scale - 1.0) > kMaxScaleChange)
        return f;
    f.found = true;
    f.motion = cv::Matx23d(motion.ptr<double>());
    f.angle = std::atan2(motion.at<double>(1, 0), motion.at<double>(0, 0)) * 180.0 / CV_PI;
    for (std::size_t i = 0; i < from.size(); ++i)
        if (inliers[i])
            f.points.emplace_back(to[i], from[i]);
    // The correlation of the overlap with the new image laid on the other, on the coarse copies: what
    // GetMatchScore tells, and a check that the key points did not agree by chance.
    const double k = double(theirs.original.cols) / theirs.coarse.cols;
    cv::Matx23d small = f.motion;
    small(0, 2) /= k;
    small(1, 2) /= k;
    cv::Mat laid, mask;
    cv::warpAffine(mine.coarse, laid, small, theirs.coarse.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(cv::Mat(mine.coarse.size(), CV_8U, cv::Scalar(255)), mask, small, theirs.coarse.size(),
                   cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    cv::erode(mask, mask, cv::Mat());
    if (cv::countNonZero(mask) < 64) {
        f.found = false;
        return f;
    }
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(laid, ma, sa, mask);
    cv::meanStdDev(theirs.coarse, mb, sb, mask);
    cv::Mat product;
    cv::multiply(laid - ma[0], theirs.coarse - mb[0], product);
    const double covariance = cv::mean(product, mask)[0];
    f.score = sa[0] > 0 && sb[0] > 0 ? covariance / (sa[0] * sb[0]) : 0.0;
    if (f.score < kMatchNearPosition)
        f.found = false;
    return f;
}

// Where the new image lies (its top-left, before rounding) by a link from an image at `position`
// turned by `angle`, with the new image turned by angle + link angle.
cv::Point2d positionByLink(const Link &link, cv::Size otherSize, cv::Point2d otherPosition, double otherAngle,
                           cv::Size size)
{
    cv::Point2d sum(0, 0);
    for (const auto &[inOther, inMine] : link.points) {
        const cv::Point2d there = inPlane(inOther, otherSize, otherAngle, otherPosition);
        const cv::Point2d here = inPlane(inMine, size, otherAngle + link.angle, cv::Point2d(0, 0));
        sum += there - here;
    }
    return link.points.empty() ? otherPosition + link.offset : sum / double(link.points.size());
}

// Of the pairs' points, a handful spread over the overlap: enough to hold the link, few to carry.
void thin(std::vector<std::pair<cv::Point2f, cv::Point2f>> &points, std::size_t keep)
{
    if (points.size() <= keep)
        return;
    std::vector<std::pair<cv::Point2f, cv::Point2f>> kept;
    const double step = double(points.size()) / keep;
    for (std::size_t i = 0; i < keep; ++i)
        kept.push_back(points[std::size_t(i * step)]);
    points.swap(kept);
}

void matchTranslation(CMontagePlacementJob &job, const MontageProgress &progress)
{
    const montage::TileData &mine = *job.data;
    const cv::Size size = mine.size();
    const int total = int(job.tiles.size()) + 1;
    int done = 0;
    auto step = [&] {
        if (progress && !progress(++done, total))
            job.cancelled = true;
        return !job.cancelled;
    };
    auto overlapsAt = [&](const TileView &t, cv::Point2d at, double widen) {
        const cv::Rect2d mineRect(at.x - widen, at.y - widen, size.width + 2 * widen, size.height + 2 * widen);
        const cv::Rect2d theirs(t.position, cv::Size2d(t.data->size()));
        return (mineRect & theirs).area() > 0;
    };
    // Every image overlapping `at` matched near it: a link for each match.
    auto linkNeighbours = [&](cv::Point2d at, int radius, const TileView *skip, bool &anyDetail, bool &ambiguous) {
        for (const TileView &t : job.tiles) {
            if (&t == skip || !overlapsAt(t, at, radius))
                continue;
            const PairMatch m = matchNear(job, t, mine, at - t.position, radius);
            anyDetail = anyDetail || m.detail;
            if (!m.found)
                continue;
            ambiguous = ambiguous || m.ambiguous;
            Link link;
            link.a = t.id;
            link.offset = m.shift;
            link.score = m.score;
            link.weight = std::max(1e-3, m.score * std::min(1.0, m.overlapFraction * 4));
            job.links.push_back(link);
            job.score = std::max(job.score, m.score);
        }
    };
    // The images by id, for the links that name them.
    std::unordered_map<quint64, const TileView *> tileById;
    for (const TileView &t : job.tiles)
        tileById.emplace(t.id, &t);
    auto placeByLinks = [&] {
        cv::Point2d sum(0, 0);
        double weights = 0;
        for (const Link &l : job.links) {
            const auto tile = tileById.find(l.a);
            if (tile == tileById.end())
                continue;
            sum += (tile->second->position + l.offset) * l.weight;
            weights += l.weight;
        }
        job.position = sum / weights;
    };

    bool detail = false, ambiguous = false;
    if (job.radius >= 0) {
        linkNeighbours(job.point, job.radius, nullptr, detail, ambiguous);
        if (!step())
            return;
        if (!job.links.empty()) {
            placeByLinks();
            job.placement = ambiguous ? CMontageInputImage::Placement::Ambiguous : CMontageInputImage::Placement::Matched;
            return;
        }
        job.position = job.point;
        job.placement = CMontageInputImage::Placement::Alone;
        if (!detail)
            return;
        // Nothing where the stage says, though there is detail to match: the stage may be wrong. The
        // images around are searched whole; a single clear match moves the image there.
        job.placement = CMontageInputImage::Placement::Unverified;
    }

    const double around = job.radius >= 0 ? std::max(size.width, size.height) / 2.0 : -1;
    struct Candidate
    {
        const TileView *tile;
        PairMatch match;
    };
    std::vector<Candidate> candidates;
    for (const TileView &t : job.tiles) {
        if (around >= 0 && !overlapsAt(t, job.point, around))
            continue;
        const PairMatch m = matchAnywhere(job, t, mine, job.point);
        if (!step())
            return;
        if (m.found)
            candidates.push_back({&t, m});
    }
    if (candidates.empty()) {
        if (job.radius < 0)
            job.failure = QStringLiteral("The image matches no image of the montage. Add images that overlap the montage.");
        return;
    }
    const Candidate &best = *std::max_element(candidates.begin(), candidates.end(), [](const Candidate &l, const Candidate &r) {
        return l.match.score < r.match.score;
    });
    // Far from the stage position, only a match that cannot be taken for another is believed.
    if (job.radius >= 0 && best.match.ambiguous)
        return;
    const cv::Point2d at = best.tile->position + best.match.shift;
    bool unused = false;
    ambiguous = best.match.ambiguous;
    linkNeighbours(at, 2 * job.reduction, nullptr, unused, ambiguous);
    if (job.links.empty())
        return;
    placeByLinks();
    if (job.radius >= 0)
        job.placement = CMontageInputImage::Placement::Moved;
    else
        job.placement = ambiguous ? CMontageInputImage::Placement::Ambiguous : CMontageInputImage::Placement::Matched;
}

void matchRotation(CMontagePlacementJob &job, const MontageProgress &progress)
{
    const montage::TileData &mine = *job.data;
    const cv::Size size = mine.size();
    const int total = int(job.tiles.size());
    int done = 0;
    // Turned images reach further than their rectangles: a few percent of the side.
    const double slack = 0.05 * std::max(size.width, size.height);
    const double widen = job.radius >= 0 ? job.radius + slack : -1;
    bool detail = false;
    struct Found
    {
        const TileView *tile;
        FeatureMatch match;
        cv::Point2d position;
    };
    std::vector<Found> found;
    for (const TileView &t : job.tiles) {
        if (progress && !progress(++done, total)) {
            job.cancelled = true;
            return;
        }
        if (widen >= 0) {
            const cv::Rect2d mineRect(job.point.x - widen, job.point.y - widen, size.width + 2 * widen,
                                      size.height + 2 * widen);
            if ((mineRect & cv::Rect2d(t.position, cv::Size2d(t.data->size()))).area() <= 0)
                continue;
        }
        detail = detail || (montage::hasDetail(t.data->coarse) && montage::hasDetail(mine.coarse));
        const cv::Point2d expected = job.point - t.position;
        FeatureMatch f = matchFeatures(t, mine, job.radius >= 0 ? &expected : nullptr, widen);
        // Nothing where the stage says: the stage may be wrong; every key point then competes.
        if (!f.found && job.radius >= 0)
            f = matchFeatures(t, mine, nullptr, 0);
        if (!f.found)
            continue;
        Link probe;
        probe.angle = f.angle;
        probe.points = f.points;
        const cv::Point2d at = positionByLink(probe, t.data->size(), t.position, t.angle, size);
        found.push_back({&t, std::move(f), at});
    }
    job.position = job.point;
    job.placement = job.tiles.empty() || !detail ? CMontageInputImage::Placement::Alone
                                                  : CMontageInputImage::Placement::Unverified;
    if (found.empty()) {
        if (job.radius < 0)
            job.failure = QStringLiteral("The image matches no image of the montage. Add images that overlap the montage.");
        return;
    }
    // The best match decides where the image is; matches that put it elsewhere are left out.
    const Found &best = *std::max_element(found.begin(), found.end(),
                                          [](const Found &l, const Found &r) { return l.match.score < r.match.score; });
    const bool nearStage = job.radius < 0 || std::hypot(best.position.x - job.point.x, best.position.y - job.point.y)
                                                 <= job.radius + slack;
    for (Found &f : found) {
        if (std::hypot(f.position.x - best.position.x, f.position.y - best.position.y) > kLinkTolerance * 2)
            continue;
        Link link;
        link.a = f.tile->id;
        link.angle = f.match.angle;
        link.points = std::move(f.match.points);
        thin(link.points, 40);
        link.score = f.match.score;
        link.weight = std::max(1e-3, f.match.score);
        job.links.push_back(std::move(link));
        job.score = std::max(job.score, f.match.score);
    }
    job.angle = best.tile->angle + best.match.angle;
    job.position = best.position;
    job.placement = nearStage ? CMontageInputImage::Placement::Matched : CMontageInputImage::Placement::Moved;
}

// Solves x (one coordinate per image) for weighted links x[b] - x[a] = d and priors x[i] = p[i] with
// their weights, by conjugate gradients on the normal equations (each image has a few links, so the
// system is sparse however many images there are), starting from x.
void solveLinks(std::vector<double> &x, const std::vector<std::tuple<int, int, double, double>> &links,
                const std::vector<double> &prior, const std::vector<double> &priorWeight)
{
    const std::size_t n = x.size();
    std::vector<double> diagonal(priorWeight), rhs(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        rhs[i] = priorWeight[i] * prior[i];
    for (const auto &[a, b, d, w] : links) {
        diagonal[a] += w;
        diagonal[b] += w;
        rhs[a] -= w * d;
        rhs[b] += w * d;
    }
    auto apply = [&](const std::vector<double> &v, std::vector<double> &out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = priorWeight[i] * v[i];
        for (const auto &[a, b, d, w] : links) {
            const double t = w * (v[b] - v[a]);
            out[a] -= t;
            out[b] += t;
        }
    };
    std::vector<double> r(n), z(n), p(n), q(n);
    apply(x, q);
    double rz = 0, norm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = rhs[i] - q[i];
        z[i] = r[i] / diagonal[i];
        p[i] = z[i];
        rz += r[i] * z[i];
        norm += rhs[i] * rhs[i];
    }
    const double stop = 1e-20 * std::max(norm, 1.0);
    for (std::size_t iteration = 0; iteration < 10 * n + 100 && rz > stop; ++iteration) {
        apply(p, q);
        double pq = 0;
        for (std::size_t i = 0; i < n; ++i)
            pq += p[i] * q[i];
        if (pq <= 0)
            break;
        const double alpha = rz / pq;
        double next = 0;
        for (std::size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            z[i] = r[i] / diagonal[i];
            next += r[i] * z[i];
        }
        const double beta = next / rz;
        rz = next;
        for (std::size_t i = 0; i < n; ++i)
            p[i] = z[i] + beta * p[i];
    }
}

} // namespace

// ---- CMontageInputImage

CMontageInputImage::CMontageInputImage(std::unique_ptr<CImageInfo> image, QPoint position, int maxKeyPoints)
    : m_image(std::move(image))
    , m_position(position)
    , m_exact(position)
    , m_maxKeyPoints(std::max(0, maxKeyPoints))
    , m_prior(position)
{
}

CMontageInputImage::~CMontageInputImage() = default;

QRect CMontageInputImage::GetRect() const
{
    return QRect(m_position, QSize(m_image->GetWidth(), m_image->GetHeight()));
}

bool CMontageInputImage::NeedsChecking() const
{
    return m_placement == Placement::Ambiguous || m_placement == Placement::Moved
        || m_placement == Placement::Unverified;
}

QString CMontageInputImage::DescribePlacement() const
{
    switch (m_placement) {
    case Placement::Alone:
        return QStringLiteral("placed where it came; it overlaps nothing to compare it with");
    case Placement::Matched:
        return QStringLiteral("matched with the images it overlaps");
    case Placement::Ambiguous:
        return QStringLiteral("matches equally well at other places (a repeating specimen): the place nearest "
                              "the stage position was taken");
    case Placement::Moved:
        return QStringLiteral("matches nothing near its stage position: it was moved to where it matches");
    case Placement::Unverified:
        return QStringLiteral("matches none of the images it overlaps: it lies where the stage reported it");
    case Placement::ByHand:
        return QStringLiteral("placed by hand");
    }
    return {};
}

const std::vector<CMontageKeyPoint> &CMontageInputImage::GetKeyPoints() const
{
    if (!m_keyPointsFound) {
        m_keyPointsFound = true;
        if (!m_image->IsEmpty() && m_maxKeyPoints > 0) {
            cv::Mat grey;
            cv::cvtColor(m_image->mat(), grey, cv::COLOR_BGR2GRAY);
            for (const cv::KeyPoint &point : montage::keyPoints(grey, m_maxKeyPoints))
                m_keyPoints.push_back({point.pt.x, point.pt.y, point.size, point.response});
        }
    }
    return m_keyPoints;
}

// ---- The montage's own state

struct CMontageBuilder::Montage
{
    std::unique_ptr<CImageInfo> final;
    // Reductions of the coarse and rough copies, set by the first image so that all share them.
    int reduction = 0;
    int roughReduction = 0;
    int mode = TranslationOnly;
    quint64 nextId = 1;
    // Images in the order they were added (the stack changes order when one is brought to the top).
    std::vector<const CMontageInputImage *> added;
    std::vector<Link> links;

    void forget(const CMontageInputImage *tile)
    {
        added.erase(std::remove(added.begin(), added.end(), tile), added.end());
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [&](const Link &l) { return l.a == tile->m_id || l.b == tile->m_id; }),
                    links.end());
    }
};

// ---- CMontageBuilder

CMontageBuilder::CMontageBuilder()
    : m_montage(std::make_unique<Montage>())
    , m_stack(std::make_unique<montage::FocusStack>())
{
}

CMontageBuilder::~CMontageBuilder() = default;

CMontageInputImage *CMontageBuilder::findTile(const CImageInfo *image) const
{
    for (const auto &tile : m_tiles)
        if (tile->GetImage() == image)
            return tile.get();
    return nullptr;
}

CMontageInputImage *CMontageBuilder::findTile(quint64 id) const
{
    for (const auto &tile : m_tiles)
        if (tile->m_id == id)
            return tile.get();
    return nullptr;
}

std::shared_ptr<CMontagePlacementJob> CMontageBuilder::PreparePlacement(std::unique_ptr<CImageInfo> image, QPoint point,
                                                                        int maxKeyPoints, int stitchingMode,
                                                                        int searchRadius, CRetCode &refused)
{
    if (!image || image->IsEmpty()) {
        refused = CRetCode::Failure(QStringLiteral("There is no image to add to the montage."));
        return {};
    }
    if (m_montage->final) {
        refused = CRetCode::Failure(QStringLiteral("The montage has been built; undo it before adding images."));
        return {};
    }
    if (m_tiles.empty() || m_montage->reduction == 0) {
        const cv::Size size(image->GetWidth(), image->GetHeight());
        m_montage->reduction = montage::reductionFor(size, kCoarseSide);
        m_montage->roughReduction = montage::reductionFor(size, kRoughSide);
    }
    auto job = std::make_shared<CMontagePlacementJob>();
    job->image = std::move(image);
    job->point = cv::Point2d(point.x(), point.y());
    job->maxKeyPoints = maxKeyPoints;
    job->mode = stitchingMode == TranslationAndRotation ? TranslationAndRotation : TranslationOnly;
    job->radius = searchRadius;
    job->reduction = m_montage->reduction;
    job->roughReduction = m_montage->roughReduction;
    for (const auto &tile : m_tiles)
        job->tiles.push_back({tile->m_id, cv::Point2d(tile->m_exact.x(), tile->m_exact.y()), tile->m_angle, tile->m_data});
    refused = CRetCode::Success();
    return job;
}

void CMontageBuilder::MatchPlacement(CMontagePlacementJob &job, const MontageProgress &progress)
{
    try {
        if (progress && !progress(0, int(job.tiles.size()) + 1)) {
            job.cancelled = true;
            return;
        }
        if (!job.data) {
            const cv::Mat pixels = job.image ? job.image->mat() : cv::Mat();
            job.data = makeTileData(pixels, job.reduction, job.roughReduction,
                                    job.mode == TranslationAndRotation ? std::max(job.maxKeyPoints, 500) : 0);
        }
        job.position = job.point;
        job.placement = CMontageInputImage::Placement::Alone;
        if (job.tiles.empty())
            return;
        if (job.mode == TranslationAndRotation)
            matchRotation(job, progress);
        else
            matchTranslation(job, progress);
        job.matched = !job.links.empty();
    } catch (const std::bad_alloc &) {
        job.failure = QStringLiteral("Out of memory while stitching the image.");
    } catch (const cv::Exception &e) {
        job.failure = QStringLiteral("The image could not be stitched: %1").arg(QString::fromStdString(e.msg));
    }
}

CMontageInputImage *CMontageBuilder::GetPlacedImage(const CMontagePlacementJob &job)
{
    return job.placed;
}

CRetCode CMontageBuilder::CommitPlacement(CMontagePlacementJob &job)
{
    if (job.cancelled)
        return CRetCode::Failure(QStringLiteral("Matching was cancelled; the image was not added."));
    if (!job.failure.isEmpty())
        return CRetCode::Failure(job.failure);
    if (m_montage->final)
        return CRetCode::Failure(QStringLiteral("The montage has been built; undo it before adding images."));
    if (!job.data)
        return CRetCode::Failure(QStringLiteral("The image has not been matched."));
    try {
        CMontageInputImage *tile = nullptr;
        if (job.replaces) {
            tile = findTile(job.replaces);
            if (!tile)
                return CRetCode::Failure(QStringLiteral("The image is not part of the montage any more."));
            const quint64 id = tile->m_id;
            auto &links = m_montage->links;
            links.erase(std::remove_if(links.begin(), links.end(), [&](const Link &l) { return l.a == id || l.b == id; }),
                        links.end());
        } else {
            if (!job.image)
                return CRetCode::Failure(QStringLiteral("The image has been added already."));
            const QPoint at(int(std::lround(job.position.x)), int(std::lround(job.position.y)));
            auto made = std::make_unique<CMontageInputImage>(std::move(job.image), at, job.maxKeyPoints);
            tile = made.get();
            tile->m_id = m_montage->nextId++;
            tile->m_data = job.data;
            // Where it came holds an image that no link reaches; a stage position is that place.
            tile->m_prior = QPointF(job.radius >= 0 ? job.point.x : job.position.x,
                                    job.radius >= 0 ? job.point.y : job.position.y);
            m_montage->added.push_back(tile);
            m_tiles.push_back(std::move(made));
        }
        tile->m_exact = QPointF(job.position.x, job.position.y);
        tile->m_position = QPoint(int(std::lround(job.position.x)), int(std::lround(job.position.y)));
        tile->m_angle = job.angle;
        tile->m_pinned = false;
        tile->m_placement = job.placement;
        tile->m_matchScore = job.matched ? job.score : 0.0;
        if (job.mode == TranslationAndRotation)
            m_montage->mode = TranslationAndRotation;
        for (Link link : job.links) {
            // An image removed while the new one was matched takes its link along.
            if (!findTile(link.a))
                continue;
            link.b = tile->m_id;
            m_montage->links.push_back(std::move(link));
        }
        job.placed = tile;
        adjust();
        return CRetCode::Success();
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stitching the image."));
    } catch (const cv::Exception &e) {
        return CRetCode::Failure(QStringLiteral("The image could not be stitched: %1").arg(QString::fromStdString(e.msg)));
    }
}

void CMontageBuilder::adjust()
{
    const std::size_t n = m_tiles.size();
    if (n == 0)
        return;
    std::unordered_map<quint64, int> index;
    for (std::size_t i = 0; i < n; ++i)
        index[m_tiles[i]->m_id] = int(i);
    const quint64 firstId = m_montage->added.empty() ? m_tiles.front()->m_id : m_montage->added.front()->m_id;
    const bool rotation = m_montage->mode == TranslationAndRotation;

    // The turns first (they are what the places depend on); the first image keeps its own.
    std::vector<double> angles(n);
    for (std::size_t i = 0; i < n; ++i)
        angles[i] = m_tiles[i]->m_angle;
    if (rotation) {
        std::vector<std::tuple<int, int, double, double>> equations;
        for (const Link &l : m_montage->links)
            equations.emplace_back(index[l.a], index[l.b], l.angle, l.weight);
        std::vector<double> prior(angles), weight(n, kPriorWeight);
        for (std::size_t i = 0; i < n; ++i)
            if (m_tiles[i]->m_id == firstId || m_tiles[i]->m_pinned)
                weight[i] = kPinnedWeight;
        solveLinks(angles, equations, prior, weight);
    }

    // Then the places; a link that the places cannot meet is a false match and goes.
    std::vector<double> xs(n), ys(n), px(n), py(n), weight(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CMontageInputImage &t = *m_tiles[i];
        xs[i] = t.m_exact.x();
        ys[i] = t.m_exact.y();
        px[i] = t.m_pinned ? t.m_exact.x() : t.m_prior.x();
        py[i] = t.m_pinned ? t.m_exact.y() : t.m_prior.y();
        // The first image holds the montage's plane where it was put; the others follow their links.
        weight[i] = t.m_pinned || t.m_id == firstId ? kPinnedWeight : kPriorWeight;
    }
    // The size a link's points refer to: the image's as it was added, before any turn.
    const auto addedSize = [](const CMontageInputImage &t) {
        return t.m_data ? t.m_data->size() : cv::Size(t.m_image->GetWidth(), t.m_image->GetHeight());
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<std::tuple<int, int, double, double>> ex, ey;
        std::vector<cv::Point2d> offsets;
        for (const Link &l : m_montage->links) {
            const int a = index[l.a], b = index[l.b];
            cv::Point2d d = l.offset;
            if (rotation) {
                Link turned = l;
                turned.angle = angles[b] - angles[a];
                d = positionByLink(turned, addedSize(*m_tiles[a]), cv::Point2d(0, 0), angles[a], addedSize(*m_tiles[b]));
            }
            offsets.push_back(d);
            ex.emplace_back(a, b, d.x, l.weight);
            ey.emplace_back(a, b, d.y, l.weight);
        }
        solveLinks(xs, ex, px, weight);
        solveLinks(ys, ey, py, weight);
        // The worst link that the places miss goes, and the places are found again.
        double worst = kLinkTolerance;
        std::size_t worstAt = m_montage->links.size();
        for (std::size_t j = 0; j < m_montage->links.size(); ++j) {
            const int a = index[m_montage->links[j].a], b = index[m_montage->links[j].b];
            const double miss = std::hypot(xs[b] - xs[a] - offsets[j].x, ys[b] - ys[a] - offsets[j].y);
            if (miss > worst) {
                worst = miss;
                worstAt = j;
            }
        }
        if (worstAt == m_montage->links.size())
            break;
        m_montage->links.erase(m_montage->links.begin() + std::ptrdiff_t(worstAt));
    }

    for (std::size_t i = 0; i < n; ++i) {
        CMontageInputImage &t = *m_tiles[i];
        t.m_exact = QPointF(xs[i], ys[i]);
        t.m_position = QPoint(int(std::lround(xs[i])), int(std::lround(ys[i])));
        if (!rotation || !t.m_data)
            continue;
        // Turned again from the original pixels when the turn moves its corners by a tenth of a pixel.
        const double halfDiagonal = 0.5 * std::hypot(t.m_data->original.cols, t.m_data->original.rows);
        const double change = std::abs(angles[i] - t.m_angle) * CV_PI / 180.0 * halfDiagonal;
        const bool fresh = t.m_image->mat().data == t.m_data->original.data;
        t.m_angle = angles[i];
        if (change < 0.1 && !(fresh && std::abs(t.m_angle) > 1e-6))
            continue;
        const cv::Point2d c = centreOf(t.m_data->size());
        const cv::Matx22d r = turn(t.m_angle);
        const cv::Vec2d shift = cv::Vec2d(c.x, c.y) - r * cv::Vec2d(c.x, c.y);
        const cv::Mat forward = (cv::Mat_<double>(2, 3) << r(0, 0), r(0, 1), shift[0], r(1, 0), r(1, 1), shift[1]);
        cv::Mat upright = CImageInfo::CreatePixels(t.m_data->original.cols, t.m_data->original.rows);
        cv::warpAffine(t.m_data->original, upright, forward, upright.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        t.m_image->SetPixels(std::move(upright));
        t.m_keyPointsFound = false;
        t.m_keyPoints.clear();
    }
}

CRetCode CMontageBuilder::AddAndStitchImage(std::unique_ptr<CImageInfo> image, QPoint point, int maxKeyPoints,
                                            int stitchingMode, int searchRadius)
{
    CRetCode refused;
    const std::shared_ptr<CMontagePlacementJob> job =
        PreparePlacement(std::move(image), point, maxKeyPoints, stitchingMode, searchRadius, refused);
    if (!job)
        return refused;
    MatchPlacement(*job);
    return CommitPlacement(*job);
}

CRetCode CMontageBuilder::StitchImage(const CImageInfo *image, QPoint offset)
{
    CMontageInputImage *tile = findTile(image);
    if (!tile)
        return CRetCode::Failure(QStringLiteral("The image is not part of the montage."));
    if (m_montage->final)
        return CRetCode::Failure(QStringLiteral("The montage has been built; undo it before matching images again."));
    if (m_tiles.size() < 2)
        return CRetCode::Failure(QStringLiteral("There is no other image to match the image with."));
    CMontagePlacementJob job;
    job.point = cv::Point2d(tile->m_exact.x() + offset.x(), tile->m_exact.y() + offset.y());
    job.maxKeyPoints = tile->m_maxKeyPoints;
    job.mode = m_montage->mode;
    job.radius = -1;
    job.reduction = m_montage->reduction;
    job.roughReduction = m_montage->roughReduction;
    job.replaces = tile->m_id;
    job.data = tile->m_data;
    for (const auto &other : m_tiles)
        if (other.get() != tile)
            job.tiles.push_back({other->m_id, cv::Point2d(other->m_exact.x(), other->m_exact.y()), other->m_angle,
                                 other->m_data});
    MatchPlacement(job);
    if (!job.failure.isEmpty() || job.links.empty())
        return CRetCode::Failure(QStringLiteral("The image matches no other image of the montage."));
    tile->m_prior = QPointF(job.position.x, job.position.y);
    return CommitPlacement(job);
}

void CMontageBuilder::MoveImage(const CMontageInputImage *image, QPoint position)
{
    CMontageInputImage *tile = const_cast<CMontageInputImage *>(image);
    if (!tile || m_montage->final || std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto &t) {
                                         return t.get() == tile;
                                     }) == m_tiles.end())
        return;
    // The operator's place holds: what its matches said does not.
    m_montage->links.erase(std::remove_if(m_montage->links.begin(), m_montage->links.end(),
                                          [&](const Link &l) { return l.a == tile->m_id || l.b == tile->m_id; }),
                           m_montage->links.end());
    tile->SetPosition(position);
    tile->m_prior = position;
    tile->m_pinned = true;
    tile->m_placement = CMontageInputImage::Placement::ByHand;
}

int CMontageBuilder::BuildMontage(const MontageProgress &progress, int rescaleMode, int rescalePercent,
                                  int rescaleMaxPixels)
{
    const QRect rect = GetMontageRect();
    if (rect.isEmpty())
        return 0;
    const double longer = std::max(rect.width(), rect.height());
    double scale = 1.0;
    if (rescaleMode == RescaleToMaxPixels)
        scale = std::min(1.0, std::clamp(rescaleMaxPixels, 500, MaxMontageSide) / longer);
    else
        scale = std::min(std::clamp(rescalePercent, 5, 100) / 100.0, MaxMontageSide / longer);
    const int width = std::max(1, int(std::lround(rect.width() * scale)));
    const int height = std::max(1, int(std::lround(rect.height() * scale)));
    const int total = int(m_tiles.size());

    // Each image at the montage's scale, where it lies in the montage, and its feathering weights:
    // a pixel weighs as much as its distances from its image's edges, so an image fades out
    // towards its borders and overlaps blend without a seam.
    struct Placed
    {
        cv::Mat pixels;
        cv::Rect rect;
        std::vector<float> columnWeights, rowWeights;
    };
    try {
        if (progress && !progress(0, total))
            return 0;
        std::vector<Placed> placed;
        placed.reserve(m_tiles.size());
        for (const auto &tile : m_tiles) {
            Placed p;
            p.pixels = tile->GetImage()->mat();
            if (scale != 1.0) {
                const cv::Size size(std::max(1, int(std::lround(p.pixels.cols * scale))),
                                    std::max(1, int(std::lround(p.pixels.rows * scale))));
                cv::resize(tile->GetImage()->mat(), p.pixels, size, 0, 0, cv::INTER_AREA);
            }
            p.rect = cv::Rect(int(std::lround((tile->GetPosition().x() - rect.left()) * scale)),
                              int(std::lround((tile->GetPosition().y() - rect.top()) * scale)), p.pixels.cols,
                              p.pixels.rows);
            p.columnWeights.resize(p.pixels.cols);
            p.rowWeights.resize(p.pixels.rows);
            for (int x = 0; x < p.pixels.cols; ++x)
                p.columnWeights[x] = float(std::min(x + 1, p.pixels.cols - x));
            for (int y = 0; y < p.pixels.rows; ++y)
                p.rowWeights[y] = float(std::min(y + 1, p.pixels.rows - y));
            placed.push_back(std::move(p));
        }

        // The montage is blended in bands of rows: the weighted sums of one band are small and
        // reused, so the memory beyond the montage itself does not grow with its size.
        cv::Mat pixels = CImageInfo::CreatePixels(width, height);
        constexpr int bandRows = 64;
        cv::Mat sums(bandRows, width * 3, CV_32F);
        cv::Mat weights(bandRows, width, CV_32F);
        // Progress counts the images whose last row has been blended.
        std::vector<int> bottoms;
        for (const Placed &p : placed)
            bottoms.push_back(p.rect.y + p.rect.height);
        std::sort(bottoms.begin(), bottoms.end());
        int finished = 0;
        for (int band = 0; band < height; band += bandRows) {
            const int rows = std::min(bandRows, height - band);
            sums.setTo(0);
            weights.setTo(0);
            for (const Placed &p : placed) {
                const int y0 = std::max(band, p.rect.y), y1 = std::min(band + rows, p.rect.y + p.rect.height);
                const int x0 = std::max(0, p.rect.x), x1 = std::min(width, p.rect.x + p.rect.width);
                for (int y = y0; y < y1; ++y) {
                    const uchar *in = p.pixels.ptr<uchar>(y - p.rect.y);
                    const float rowWeight = p.rowWeights[y - p.rect.y];
                    float *sum = sums.ptr<float>(y - band);
                    float *weight = weights.ptr<float>(y - band);
                    const float *columnWeights = p.columnWeights.data() - p.rect.x;
                    for (int x = x0; x < x1; ++x) {
                        const float w = rowWeight * columnWeights[x];
                        const uchar *s = in + 3 * (x - p.rect.x);
                        sum[3 * x] += w * s[0];
                        sum[3 * x + 1] += w * s[1];
                        sum[3 * x + 2] += w * s[2];
                        weight[x] += w;
                    }
                }
            }
            for (int y = 0; y < rows; ++y) {
                const float *sum = sums.ptr<float>(y);
                const float *weight = weights.ptr<float>(y);
                uchar *out = pixels.ptr<uchar>(band + y);
                for (int x = 0; x < width; ++x) {
                    // Pixels no image covers stay black.
                    const float inverse = weight[x] > 0 ? 1.0f / weight[x] : 0.0f;
                    out[3 * x] = cv::saturate_cast<uchar>(sum[3 * x] * inverse);
                    out[3 * x + 1] = cv::saturate_cast<uchar>(sum[3 * x + 1] * inverse);
                    out[3 * x + 2] = cv::saturate_cast<uchar>(sum[3 * x + 2] * inverse);
                }
            }
            const int done = int(std::upper_bound(bottoms.begin(), bottoms.end(), band + rows) - bottoms.begin());
            if (done != finished || band + rows >= height) {
                finished = done;
                if (progress && !progress(band + rows >= height ? total : std::min(done, total - 1), total))
                    return 0;
            }
        }

        auto result = std::make_unique<CImageInfo>();
        const CImageInfo &first = *m_tiles.front()->GetImage();
        result->CopyMetaData(first);
        result->RemoveAllAnnotations();
        result->CreateUniqueImageID();
        result->SetTitle(QStringLiteral("Montage"));
        if (!result->SetPixels(std::move(pixels)))
            return 0;
        if (imaging::isCalibrated(first) && scale != 1.0)
            result->SetPixelSize(first.GetPixelSize() / scale);
        m_montage->final = std::move(result);
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    } catch (const cv::Exception &) {
        return 0;
    }
}

CImageInfo *CMontageBuilder::GetMontageImage()
{
    return m_montage->final.get();
}

void CMontageBuilder::DeleteMontage()
{
    m_montage->final.reset();
}

void CMontageBuilder::BringToTop(const CMontageInputImage *image)
{
    auto found = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto &t) { return t.get() == image; });
    if (found == m_tiles.end())
        return;
    std::rotate(found, found + 1, m_tiles.end());
}

bool CMontageBuilder::DeleteImage(const CMontageInputImage *image)
{
    if (m_montage->final)
        return false;
    auto found = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const auto &t) { return t.get() == image; });
    if (found == m_tiles.end())
        return false;
    m_montage->forget(image);
    m_tiles.erase(found);
    return true;
}

void CMontageBuilder::RemoveAll()
{
    m_montage = std::make_unique<Montage>();
    m_tiles.clear();
    m_stack->clear();
}

QRect CMontageBuilder::GetMontageRect() const
{
    QRect rect;
    for (const auto &tile : m_tiles)
        rect |= tile->GetRect();
    return rect;
}

QSize CMontageBuilder::GetMontageSize() const
{
    return GetMontageRect().size();
}

QPoint CMontageBuilder::GetMontageOrigin() const
{
    return GetMontageRect().topLeft();
}

QSize CMontageBuilder::GetImageSize() const
{
    if (m_tiles.empty())
        return {};
    const CImageInfo *first = m_montage->added.empty() ? m_tiles.front()->GetImage()
                                                       : m_montage->added.front()->GetImage();
    return QSize(first->GetWidth(), first->GetHeight());
}

// ---- Focus stacking (the work is FocusStack's)

CRetCode CMontageBuilder::StackImage(const CImageInfo &image, int stackingMode, const MontageProgress &progress)
{
    try {
        CImageInfo copy(image);
        return m_stack->add(std::move(copy), stackingMode, progress);
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stacking the image."));
    }
}

CRetCode CMontageBuilder::StackImage(CImageInfo &&image, int stackingMode, const MontageProgress &progress)
{
    return m_stack->add(std::move(image), stackingMode, progress);
}

int CMontageBuilder::GetStackCount() const
{
    return m_stack->count();
}

CImageInfo *CMontageBuilder::GetImage(int index)
{
    return m_stack->image(index);
}

CImageInfo *CMontageBuilder::GetMultiFocusImage()
{
    return m_stack->result();
}

bool CMontageBuilder::RemoveImage(int index)
{
    return m_stack->remove(index);
}

int CMontageBuilder::GetObjectSizeThreshold() const
{
    return m_stack->objectSize();
}

void CMontageBuilder::SetObjectSizeThreshold(int threshold)
{
    m_stack->setObjectSize(threshold);
}

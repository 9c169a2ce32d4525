/*
 * Works out how a moving image lies on a fixed one, as a whole-pixel shift, a sub-pixel shift or a
 * 3x3 motion. The shift search scores candidate positions by normalised correlation, with cross
 * terms from Fourier transforms and overlap sums from integral images, and yields the best
 * position or a list of peaks. A scratch object can carry buffers and the fixed image's transform
 * from one search to the next. Motions come from matched key points and can then be polished on
 * the grey values. Shifts and motions lead from moving to fixed coordinates.
 */
#include "libs/imaging/MontageDetail.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace montage {

namespace {

cv::Mat toGrey(const cv::Mat &image)
{
    // A single-channel image comes back as a second header on the same pixels, so the result must
    // not be written to.
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

// Sum of a rectangle of an integral image (CV_64F, one larger than the image each way).
inline double rectSum(const cv::Mat &integral, int x0, int y0, int x1, int y1)
{
    // x1 and y1 lie just outside the rectangle, so an empty range gives 0.
    const double *top = integral.ptr<double>(y0);
    const double *bottom = integral.ptr<double>(y1);
    return bottom[x1] - bottom[x0] - top[x1] + top[x0];
}

} // namespace

cv::Mat reducedGrey(const cv::Mat &image, int factor)
{
    cv::Mat reduced, work;
    reducedGrey(image, factor, reduced, work);
    return reduced;
}

// The caller's matrices are reused when their size and type already fit, which spares allocations
// over repeated calls. `work` is left alone when factor is 1 or less.
void reducedGrey(const cv::Mat &image, int factor, cv::Mat &reduced, cv::Mat &work)
{
    const cv::Mat grey = toGrey(image);
    if (factor <= 1) {
        grey.convertTo(reduced, CV_32F);
        return;
    }
    // The division drops remainders (1003 / 4 gives 250), and the lower bound of 1 keeps a thin
    // image from reaching resize with an empty size.
    const cv::Size size(std::max(1, grey.cols / factor), std::max(1, grey.rows / factor));
    cv::resize(grey, work, size, 0, 0, cv::INTER_AREA);
    work.convertTo(reduced, CV_32F);
}

// Affects only allocations made from now on; a buffer that already has memory keeps it until it
// needs another size. The allocator must outlive the buffers it serves.
void CorrelationScratch::useAllocator(cv::MatAllocator *allocator)
{
    for (cv::Mat *m : {&a, &b, &padA, &spectrumA, &spectrumB, &product, &cross, &sumA, &squaresA, &sumB, &squaresB})
        m->allocator = allocator;
}

// The largest power of two that still leaves the longer side at target or above: for target 1000,
// a side of 4000 gives 4 and one of 3000 gives 2, since 3000 / 4 would fall to 750. An image
// already below the target gives 1. The target must be positive.
int reductionFor(cv::Size size, int target)
{
    int factor = 1;
    const int side = std::max(size.width, size.height);
    while (side / (factor * 2) >= target)
        factor *= 2;
    return factor;
}

namespace {

// The normalised correlation of the overlap of `moving` placed at every shift of the search window
// (dxLow.., dyLow..) against `fixed`: CV_32F, one element per shift, -2 where the overlap is too small
// or flat to say anything. origin is the shift of element (0, 0).
struct ScoreMap
{
    cv::Mat scores;
    cv::Mat overlaps; // CV_32F, overlap area of each shift
    cv::Point origin;
};

// Passing sameFixed promises that `fixed` holds the same pixels as in the previous call with this
// scratch; only its size is compared. The map stays empty when an image is under 4 pixels a side
// or the search window misses every usable shift.
ScoreMap scoreMap(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                  double minOverlapFraction, CorrelationScratch *scratch = nullptr, bool sameFixed = false)
{
    ScoreMap map;
    CorrelationScratch own;
    CorrelationScratch &s = scratch ? *scratch : own;
    // Another image of equal size would otherwise pass the size check below and be scored with the
    // old spectrum and sums.
    if (!sameFixed)
        s.fixedSize = s.fixedPeriod = cv::Size();
    const int wB = fixed.cols, hB = fixed.rows, wA = moving.cols, hA = moving.rows;
    if (wA < 4 || hA < 4 || wB < 4 || hB < 4)
        return map;

    // The fraction is of the smaller image: 0.1 with 200x100 and 100x100 asks for 1000 pixels of
    // overlap.
    const double minArea = std::max(16.0, minOverlapFraction * std::min(double(wA) * hA, double(wB) * hB));
    // These limits leave at least 4 columns and 4 rows in common: at dx = -(wA - 4) only the last
    // 4 columns of `moving` lie on `fixed`. A negative radius searches this whole range.
    int dxLow = -(wA - 4), dxHigh = wB - 4, dyLow = -(hA - 4), dyHigh = hB - 4;
    if (radius >= 0) {
        dxLow = std::max(dxLow, expected.x - radius);
        dxHigh = std::min(dxHigh, expected.x + radius);
        dyLow = std::max(dyLow, expected.y - radius);
        dyHigh = std::min(dyHigh, expected.y + radius);
    }
    if (dxLow > dxHigh || dyLow > dyHigh)
        return map;

    // The correlation of the spectra is circular: a period that keeps every product of the searched
    // shifts from wrapping onto the other image is enough, and a narrow search needs far less than
    // the two images side by side.
    const int pw = cv::getOptimalDFTSize(std::max(wB - std::min(0, dxLow), wA + std::max(0, dxHigh)));
    const int ph = cv::getOptimalDFTSize(std::max(hB - std::min(0, dyLow), hA + std::max(0, dyHigh)));
    // Means taken out first keep the single-precision cross terms well conditioned. One zero-padded
    // buffer serves both spectra.
    cv::Mat &pad = s.padA;
    pad.create(ph, pw, CV_32F);
    // The period counts too, because the spectrum is only usable at the padded size it was made
    // for, and that size changes with the search window.
    if (s.fixedSize != fixed.size() || s.fixedPeriod != cv::Size(pw, ph)) {
        // Cleared until all parts are rebuilt, so that an exception halfway cannot leave a partly
        // filled cache that looks valid.
        s.fixedSize = s.fixedPeriod = cv::Size();
        cv::subtract(fixed, cv::mean(fixed), s.b);
        pad.setTo(0.0f);
        s.b.copyTo(pad(cv::Rect(0, 0, wB, hB)));
        // The last argument tells the transform that only the first hB rows hold data, which saves
        // work on the padding.
        cv::dft(pad, s.spectrumB, 0, hB);
        cv::integral(s.b, s.sumB, s.squaresB, CV_64F, CV_64F);
        s.fixedSize = fixed.size();
        s.fixedPeriod = cv::Size(pw, ph);
    }
    cv::Mat &a = s.a;
    cv::subtract(moving, cv::mean(moving), a);
    // The buffer may still hold the fixed image, so it has to be cleared again before the moving
    // one goes in.
    pad.setTo(0.0f);
    a.copyTo(pad(cv::Rect(0, 0, wA, hA)));
    cv::dft(pad, s.spectrumA, 0, hA);
    // cross(t) = sum over x of b(x + t) a(x): the cross term of the moving image placed at t.
    cv::mulSpectrums(s.spectrumB, s.spectrumA, s.product, 0, true);
    cv::idft(s.product, s.cross, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    const cv::Mat &cross = s.cross;

    // Where every searched shift lays the whole moving image on the fixed one, its sums are those
    // of the whole image and need no integral image.
    const bool inside = dxLow >= 0 && dyLow >= 0 && dxHigh + wA <= wB && dyHigh + hA <= hB;
    const cv::Mat &ia = s.sumA, &iaa = s.squaresA, &ib = s.sumB, &ibb = s.squaresB;
    double wholeA = 0, wholeSquaresA = 0;
    if (inside) {
        wholeA = cv::sum(a)[0];
        wholeSquaresA = cv::norm(a, cv::NORM_L2SQR);
    } else {
        cv::integral(a, s.sumA, s.squaresA, CV_64F, CV_64F);
    }

    map.origin = cv::Point(dxLow, dyLow);
    map.scores.create(dyHigh - dyLow + 1, dxHigh - dxLow + 1, CV_32F);
    // A correlation lies between -1 and 1, so -2 cannot be mistaken for a score; the callers test
    // against -1.5 to see whether any shift was scored.
    map.scores.setTo(-2.0f);
    map.overlaps.create(map.scores.size(), CV_32F);
    map.overlaps.setTo(0.0f);
    for (int dy = dyLow; dy <= dyHigh; ++dy) {
        const int y0 = std::max(0, dy), y1 = std::min(hB, dy + hA);
        const int rows = y1 - y0;
        if (rows < 4)
            continue;
        // Negative shifts sit at the far end of the circular result: with ph 120, dy = -10 is row
        // 110. Columns wrap the same way below.
        const float *crossRow = cross.ptr<float>(dy >= 0 ? dy : ph + dy);
        float *out = map.scores.ptr<float>(dy - dyLow);
        float *area = map.overlaps.ptr<float>(dy - dyLow);
        for (int dx = dxLow; dx <= dxHigh; ++dx) {
            const int x0 = std::max(0, dx), x1 = std::min(wB, dx + wA);
            const int cols = x1 - x0;
            if (cols < 4)
                continue;
            const double n = double(rows) * cols;
            if (n < minArea)
                continue;
            const double sb = rectSum(ib, x0, y0, x1, y1);
            const double sbb = rectSum(ibb, x0, y0, x1, y1);
            // Subtracting the shift turns the overlap into coordinates of `moving`: with dx = -10
            // and wA 50, columns 0 to 40 of `fixed` meet columns 10 to 50 of `moving`.
            const double sa = inside ? wholeA : rectSum(ia, x0 - dx, y0 - dy, x1 - dx, y1 - dy);
            const double saa = inside ? wholeSquaresA : rectSum(iaa, x0 - dx, y0 - dy, x1 - dx, y1 - dy);
            // These are sums of squared deviations, n times the variance, so the test below asks
            // for a variance above 0.01 in each overlap. It also keeps the square root away from
            // zero and from small negative rounding errors.
            const double varA = saa - sa * sa / n;
            const double varB = sbb - sb * sb / n;
            // A flat overlap says nothing about the shift.
            if (varA <= n * 1e-2 || varB <= n * 1e-2)
                continue;
            const double crossTerm = crossRow[dx >= 0 ? dx : pw + dx];
            // The means removed earlier were those of the whole images. An overlap has means of
            // its own, and sa * sb / n takes out what they add to the cross term.
            out[dx - dxLow] = float((crossTerm - sa * sb / n) / std::sqrt(varA * varB));
            area[dx - dxLow] = float(n);
        }
    }
    return map;
}

} // namespace

// The result keeps its default state when no shift could be scored.
Match correlate(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                double minOverlapFraction, CorrelationScratch *scratch, bool sameFixed)
{
    Match best;
    const ScoreMap map = scoreMap(fixed, moving, expected, radius, minOverlapFraction, scratch, sameFixed);
    if (map.scores.empty())
        return best;
    double top = 0;
    cv::Point at;
    cv::minMaxLoc(map.scores, nullptr, &top, nullptr, &at);
    if (top <= -1.5)
        return best;
    best.found = true;
    best.score = top;
    // The map starts at element (0, 0), so its origin has to be added to get a real shift.
    best.shift = at + map.origin;
    best.overlap = map.overlaps.at<float>(at);
    return best;
}

// Returns, best first, the local maxima whose score is within `tolerance` of the top one: a top of
// 0.90 and a tolerance of 0.05 keep peaks from 0.85 up. Repeating patterns can give several nearly
// equal peaks, among which nearestPeak can choose by an expected position.
std::vector<Match> correlatePeaks(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                                  double minOverlapFraction, double tolerance, int separation)
{
    std::vector<Match> peaks;
    const ScoreMap map = scoreMap(fixed, moving, expected, radius, minOverlapFraction);
    if (map.scores.empty())
        return peaks;
    double top = 0;
    cv::minMaxLoc(map.scores, nullptr, &top);
    if (top <= -1.5)
        return peaks;
    const float floor = float(top - tolerance);
    // At least the direct neighbours are compared; a separation of s looks at a square of 2s + 1
    // elements a side, cut off at the edges of the map.
    const int s = std::max(1, separation);
    const cv::Mat &m = map.scores;
    for (int y = 0; y < m.rows; ++y) {
        const float *row = m.ptr<float>(y);
        for (int x = 0; x < m.cols; ++x) {
            const float v = row[x];
            if (v < floor)
                continue;
            // A peak is the best of its neighbourhood; of equal ones the first counts.
            bool peak = true;
            for (int yy = std::max(0, y - s); yy <= std::min(m.rows - 1, y + s) && peak; ++yy) {
                const float *other = m.ptr<float>(yy);
                for (int xx = std::max(0, x - s); xx <= std::min(m.cols - 1, x + s); ++xx) {
                    if (other[xx] > v || (other[xx] == v && (yy < y || (yy == y && xx < x)))) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak)
                continue;
            Match match;
            match.found = true;
            match.score = v;
            match.shift = cv::Point(x, y) + map.origin;
            match.overlap = map.overlaps.at<float>(y, x);
            peaks.push_back(match);
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const Match &l, const Match &r) { return l.score > r.score; });
    return peaks;
}

// The list must not be empty, and the reference points into it, so it is good only while the list
// stays unchanged. At equal distance the earlier peak wins, which in a list from correlatePeaks is
// never the lower-scored one.
const Match &nearestPeak(const std::vector<Match> &peaks, cv::Point2d expected)
{
    const Match *chosen = &peaks.front();
    double nearest = 1e18;
    for (const Match &p : peaks) {
        const double d = std::hypot(p.shift.x - expected.x, p.shift.y - expected.y);
        if (d < nearest) {
            nearest = d;
            chosen = &p;
        }
    }
    return *chosen;
}

// Detail means a standard deviation of at least 3 in the first channel, in the units of the
// matrix.
bool hasDetail(const cv::Mat &grey)
{
    if (grey.empty())
        return false;
    cv::Scalar mean, deviation;
    cv::meanStdDev(grey, mean, deviation);
    return deviation[0] >= 3.0;
}

// Measures the remaining offset by phase correlation of the common area. The given shift comes
// back unchanged when that area is too small or the measured correction is not finite or exceeds
// maxCorrection on either axis.
cv::Point2d refineShift(const cv::Mat &fixedBgr, const cv::Mat &movingBgr, cv::Point shift, double maxCorrection)
{
    const cv::Rect fixedRect(0, 0, fixedBgr.cols, fixedBgr.rows);
    cv::Rect overlap = fixedRect & cv::Rect(shift.x, shift.y, movingBgr.cols, movingBgr.rows);
    // A few pixels in from the edges, so that the true overlap still covers the patches when the
    // shift is a little off.
    const int margin = int(std::ceil(maxCorrection));
    overlap.x += margin;
    overlap.y += margin;
    overlap.width -= 2 * margin;
    overlap.height -= 2 * margin;
    if (overlap.width < 32 || overlap.height < 32)
        return shift;
    // The middle of a long overlap is enough, and keeps the transforms small.
    constexpr int maxSide = 512;
    if (overlap.width > maxSide) {
        // Half the surplus is skipped: a width of 800 starts 144 pixels further in and keeps 512.
        overlap.x += (overlap.width - maxSide) / 2;
        overlap.width = maxSide;
    }
    if (overlap.height > maxSide) {
        overlap.y += (overlap.height - maxSide) / 2;
        overlap.height = maxSide;
    }
    const cv::Rect inMoving = overlap - shift;
    cv::Mat fixedPatch, movingPatch;
    toGrey(fixedBgr(overlap)).convertTo(fixedPatch, CV_32F);
    toGrey(movingBgr(inMoving)).convertTo(movingPatch, CV_32F);
    cv::Mat window;
    // Phase correlation treats the patches as periodic; fading them out at the borders keeps the
    // jump from one edge to the opposite one from posing as detail.
    cv::createHanningWindow(window, overlap.size(), CV_32F);
    double response = 0;
    const cv::Point2d moved = cv::phaseCorrelate(fixedPatch, movingPatch, window, &response);
    // The moving patch shows the fixed one moved by `moved`: the moving image lies that much less
    // far along than `shift` says.
    const cv::Point2d refined(shift.x - moved.x, shift.y - moved.y);
    if (!std::isfinite(refined.x) || !std::isfinite(refined.y) || std::abs(moved.x) > maxCorrection
        || std::abs(moved.y) > maxCorrection)
        return shift;
    return refined;
}

std::vector<cv::KeyPoint> keyPoints(const cv::Mat &grey8, int count, cv::Mat *descriptors)
{
    std::vector<cv::KeyPoint> points;
    if (grey8.empty() || count <= 0)
        return points;
    cv::Ptr<cv::ORB> orb = cv::ORB::create(count);
    if (descriptors)
        orb->detectAndCompute(grey8, cv::noArray(), points, *descriptors);
    else
        orb->detect(grey8, points);
    // Row i of the descriptors belongs to point i, so the points may be sorted by strength only
    // when no descriptors were asked for.
    if (!descriptors)
        std::sort(points.begin(), points.end(),
                  [](const cv::KeyPoint &l, const cv::KeyPoint &r) { return l.response > r.response; });
    return points;
}

// Fits a similarity and a homography to the same matches. The match and inlier counts are filled
// in even where a matrix is withheld for having fewer than 8 inliers, so callers must check the
// matrix itself.
Motions estimateMotions(const cv::Mat &fixedGrey8, const cv::Mat &movingGrey8, int maxKeyPoints)
{
    Motions result;
    // Key points are found on copies of about 1000 pixels a side: enough for the motion, and quick.
    const int factor = reductionFor(fixedGrey8.size(), 1000);
    cv::Mat fixedSmall = fixedGrey8, movingSmall = movingGrey8;
    if (factor > 1) {
        cv::resize(fixedGrey8, fixedSmall, cv::Size(fixedGrey8.cols / factor, fixedGrey8.rows / factor), 0, 0,
                   cv::INTER_AREA);
        cv::resize(movingGrey8, movingSmall, cv::Size(movingGrey8.cols / factor, movingGrey8.rows / factor), 0, 0,
                   cv::INTER_AREA);
    }
    cv::Mat fixedDescriptors, movingDescriptors;
    const std::vector<cv::KeyPoint> fixedPoints = keyPoints(fixedSmall, maxKeyPoints, &fixedDescriptors);
    const std::vector<cv::KeyPoint> movingPoints = keyPoints(movingSmall, maxKeyPoints, &movingDescriptors);
    if (fixedPoints.size() < 8 || movingPoints.size() < 8)
        return result;
    // Cross-checking keeps a pair only when each descriptor is the other's best match.
    cv::BFMatcher matcher(cv::NORM_HAMMING, true);
    std::vector<cv::DMatch> matches;
    matcher.match(movingDescriptors, fixedDescriptors, matches);
    result.similarity.matches = result.homography.matches = int(matches.size());
    if (matches.size() < 8)
        return result;
    std::vector<cv::Point2f> from, to;
    for (const cv::DMatch &m : matches) {
        from.push_back(movingPoints[m.queryIdx].pt * float(factor));
        to.push_back(fixedPoints[m.trainIdx].pt * float(factor));
    }
    std::vector<uchar> inliers;
    // The points are at full size, so 3.0 * factor allows an error of 3 pixels on the reduced
    // copies.
    const cv::Mat similarity = cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, 3.0 * factor);
    result.similarity.inliers = similarity.empty() ? 0 : cv::countNonZero(inliers);
    if (result.similarity.inliers >= 8) {
        result.similarity.matrix = cv::Mat::eye(3, 3, CV_64F);
        // The 2x3 result fills the top two rows; the identity supplies the last row, 0 0 1.
        similarity.copyTo(result.similarity.matrix(cv::Rect(0, 0, 3, 2)));
    }
    const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0 * factor, inliers);
    result.homography.inliers = homography.empty() ? 0 : cv::countNonZero(inliers);
    if (result.homography.inliers >= 8)
        homography.convertTo(result.homography.matrix, CV_64F);
    return result;
}

// Improves a 3x3 motion by maximising the correlation of the grey values on reduced copies. The
// images must be of equal size, as both go to the same reduced size. On failure the given motion
// is returned with a coefficient of -1.
cv::Mat refineMotion(const cv::Mat &fixedGrey8, const cv::Mat &movingGrey8, const cv::Mat &motion,
                     double &coefficient)
{
    coefficient = -1.0;
    const int factor = reductionFor(fixedGrey8.size(), 500);
    const cv::Size small(std::max(1, fixedGrey8.cols / factor), std::max(1, fixedGrey8.rows / factor));
    cv::Mat fixed, moving;
    cv::resize(fixedGrey8, fixed, small, 0, 0, cv::INTER_AREA);
    cv::resize(movingGrey8, moving, small, 0, 0, cv::INTER_AREA);
    cv::Mat m;
    motion.convertTo(m, CV_64F);
    // down * motion * up expresses the motion in reduced pixels: with factor 4 a translation of 80
    // becomes 20, while rotation and scale stay as they are.
    const cv::Matx33d down(1.0 / factor, 0, 0, 0, 1.0 / factor, 0, 0, 0, 1), up(factor, 0, 0, 0, factor, 0, 0, 0, 1);
    // A last row starting with two zeros means no perspective, and then only the six affine values
    // are refined.
    const bool homography = std::abs(m.at<double>(2, 0)) > 0 || std::abs(m.at<double>(2, 1)) > 0;
    // The coefficient is found for the warp that carries the template (fixed) onto the input
    // (moving): the inverse of the motion.
    cv::Matx33d inverse = (down * cv::Matx33d(m.ptr<double>()) * up).inv();
    cv::Mat warp = homography ? cv::Mat(inverse, true) : cv::Mat(inverse, true)(cv::Rect(0, 0, 3, 2)).clone();
    warp.convertTo(warp, CV_32F);
    // findTransformECC throws when the iteration does not converge, which is an ordinary outcome
    // for a poor match.
    try {
        coefficient = cv::findTransformECC(fixed, moving, warp, homography ? cv::MOTION_HOMOGRAPHY : cv::MOTION_AFFINE,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-5), cv::noArray(),
                             5);
    } catch (const cv::Exception &) {
        coefficient = -1.0;
        return motion;
    }
    cv::Matx33d refined = cv::Matx33d::eye();
    for (int r = 0; r < warp.rows; ++r)
        for (int c = 0; c < 3; ++c)
            refined(r, c) = warp.at<float>(r, c);
    // Undoes the earlier steps in turn: inverts back to moving-to-fixed, then returns to full-size
    // pixels. A 2x3 warp has its last row from the identity.
    const cv::Matx33d full = up * refined.inv() * down;
    cv::Mat result(full, true);
    result /= result.at<double>(2, 2);
    return result;
}

// A plain translation by (3, 4) gives 5 for any size.
double largestCornerMove(const cv::Mat &homography, cv::Size size)
{
    const std::vector<cv::Point2f> corners{{0, 0}, {float(size.width), 0}, {0, float(size.height)},
                                           {float(size.width), float(size.height)}};
    std::vector<cv::Point2f> moved;
    cv::perspectiveTransform(corners, moved, homography);
    double largest = 0;
    for (std::size_t i = 0; i < corners.size(); ++i)
        largest = std::max(largest, double(cv::norm(moved[i] - corners[i])));
    return largest;
}

// Accepts a motion only if it is well supported and close to a small rigid move. At least 30
// inliers, and a tenth of the matches, must agree: 30 of 300 pass, 30 of 301 do not.
bool isPlausibleWarp(const Motion &motion, cv::Size size)
{
    if (motion.matrix.empty() || motion.matrix.rows != 3 || motion.inliers < 30 || motion.inliers * 10 < motion.matches)
        return false;
    cv::Mat h;
    motion.matrix.convertTo(h, CV_64F);
    if (std::abs(h.at<double>(2, 2)) < 1e-12)
        return false;
    h /= h.at<double>(2, 2);
    cv::Mat singular;
    // The singular values are the strongest and weakest stretch of the linear part, largest first.
    // A rotation leaves both at 1, so only scaling and shear are limited here, to between about
    // 0.87 and 1.15.
    cv::SVD::compute(h(cv::Rect(0, 0, 2, 2)), singular, cv::SVD::NO_UV);
    const double largest = singular.at<double>(0), smallest = singular.at<double>(1);
    if (largest > 1.15 || smallest < 1.0 / 1.15)
        return false;
    // Bounds how far the perspective divisor strays from 1 within the image: 1e-5 across a width
    // of 4000 adds 0.04 and passes.
    if (std::abs(h.at<double>(2, 0)) * size.width + std::abs(h.at<double>(2, 1)) * size.height > 0.05)
        return false;
    // Translation counts here as well: an image of 4000x3000 has a diagonal of 5000, so no corner
    // may move more than 500 pixels.
    return largestCornerMove(h, size) <= 0.1 * std::hypot(size.width, size.height);
}

} // namespace montage

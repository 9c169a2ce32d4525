#include "libs/imaging/MontageDetail.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace montage {

namespace {

cv::Mat toGrey(const cv::Mat &image)
{
    if (image.channels() == 1)
        return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

// Sum of a rectangle of an integral image (CV_64F, one larger than the image each way).
inline double rectSum(const cv::Mat &integral, int x0, int y0, int x1, int y1)
{
    const double *top = integral.ptr<double>(y0);
    const double *bottom = integral.ptr<double>(y1);
    return bottom[x1] - bottom[x0] - top[x1] + top[x0];
}

} // namespace

cv::Mat reducedGrey(const cv::Mat &image, int factor)
{
    const cv::Mat grey = toGrey(image);
    cv::Mat reduced;
    if (factor <= 1) {
        grey.convertTo(reduced, CV_32F);
        return reduced;
    }
    const cv::Size size(std::max(1, grey.cols / factor), std::max(1, grey.rows / factor));
    cv::Mat small;
    cv::resize(grey, small, size, 0, 0, cv::INTER_AREA);
    small.convertTo(reduced, CV_32F);
    return reduced;
}

int reductionFor(cv::Size size, int target)
{
    int factor = 1;
    const int side = std::max(size.width, size.height);
    while (side / (factor * 2) >= target)
        factor *= 2;
    return factor;
}

Match correlate(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                double minOverlapFraction)
{
    Match best;
    const int wB = fixed.cols, hB = fixed.rows, wA = moving.cols, hA = moving.rows;
    if (wA < 4 || hA < 4 || wB < 4 || hB < 4)
        return best;

    // Means taken out first keep the single-precision cross terms well conditioned.
    cv::Mat a, b;
    cv::subtract(moving, cv::mean(moving), a);
    cv::subtract(fixed, cv::mean(fixed), b);

    const int pw = cv::getOptimalDFTSize(wA + wB);
    const int ph = cv::getOptimalDFTSize(hA + hB);
    cv::Mat padA = cv::Mat::zeros(ph, pw, CV_32F);
    cv::Mat padB = cv::Mat::zeros(ph, pw, CV_32F);
    a.copyTo(padA(cv::Rect(0, 0, wA, hA)));
    b.copyTo(padB(cv::Rect(0, 0, wB, hB)));
    cv::Mat fa, fb, product, cross;
    cv::dft(padA, fa, 0, hA);
    cv::dft(padB, fb, 0, hB);
    // cross(t) = sum over x of b(x + t) a(x): the cross term of the moving image placed at t.
    cv::mulSpectrums(fb, fa, product, 0, true);
    cv::idft(product, cross, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);

    cv::Mat ia, iaa, ib, ibb;
    cv::integral(a, ia, iaa, CV_64F, CV_64F);
    cv::integral(b, ib, ibb, CV_64F, CV_64F);

    const double minArea = std::max(16.0, minOverlapFraction * std::min(double(wA) * hA, double(wB) * hB));
    int dxLow = -(wA - 4), dxHigh = wB - 4, dyLow = -(hA - 4), dyHigh = hB - 4;
    if (radius >= 0) {
        dxLow = std::max(dxLow, expected.x - radius);
        dxHigh = std::min(dxHigh, expected.x + radius);
        dyLow = std::max(dyLow, expected.y - radius);
        dyHigh = std::min(dyHigh, expected.y + radius);
    }
    for (int dy = dyLow; dy <= dyHigh; ++dy) {
        const int y0 = std::max(0, dy), y1 = std::min(hB, dy + hA);
        const int rows = y1 - y0;
        if (rows < 4)
            continue;
        const float *crossRow = cross.ptr<float>(dy >= 0 ? dy : ph + dy);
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
            const double sa = rectSum(ia, x0 - dx, y0 - dy, x1 - dx, y1 - dy);
            const double saa = rectSum(iaa, x0 - dx, y0 - dy, x1 - dx, y1 - dy);
            const double varA = saa - sa * sa / n;
            const double varB = sbb - sb * sb / n;
            // A flat overlap says nothing about the shift.
            if (varA <= n * 1e-2 || varB <= n * 1e-2)
                continue;
            const double crossTerm = crossRow[dx >= 0 ? dx : pw + dx];
            const double score = (crossTerm - sa * sb / n) / std::sqrt(varA * varB);
            if (score > best.score) {
                best.found = true;
                best.score = score;
                best.shift = cv::Point(dx, dy);
                best.overlap = n;
            }
        }
    }
    return best;
}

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
    if (!descriptors)
        std::sort(points.begin(), points.end(),
                  [](const cv::KeyPoint &l, const cv::KeyPoint &r) { return l.response > r.response; });
    return points;
}

cv::Mat estimateMotion(const cv::Mat &fixedGrey8, const cv::Mat &movingGrey8, bool homography, int maxKeyPoints)
{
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
        return {};
    cv::BFMatcher matcher(cv::NORM_HAMMING, true);
    std::vector<cv::DMatch> matches;
    matcher.match(movingDescriptors, fixedDescriptors, matches);
    if (matches.size() < 8)
        return {};
    std::vector<cv::Point2f> from, to;
    for (const cv::DMatch &m : matches) {
        from.push_back(movingPoints[m.queryIdx].pt * float(factor));
        to.push_back(fixedPoints[m.trainIdx].pt * float(factor));
    }
    std::vector<uchar> inliers;
    cv::Mat motion = homography ? cv::findHomography(from, to, cv::RANSAC, 3.0 * factor, inliers)
                                : cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, 3.0 * factor);
    if (motion.empty() || cv::countNonZero(inliers) < 8)
        return {};
    return motion;
}

} // namespace montage

#pragma once

#include <opencv2/core.hpp>

#include <vector>

struct CMontageKeyPoint;

// Registration helpers of the montage builder and the focus stacker (MontageMatching.cpp).
namespace montage {

// The focus measure of the stacker (FocusStack.cpp): the mean absolute Laplacian of each cell of
// `cell` x `cell` pixels (1 to 16) of an 8-bit grey image, as CV_32F of cols / cell x rows / cell (pixels
// beyond the last whole cell are left out). The Laplacian is OpenCV's of aperture 3 with the edges
// mirrored (BORDER_REFLECT_101), its magnitude capped at 255 as a conversion to 8 bits would.
cv::Mat laplacianEnergy(const cv::Mat &grey, int cell);
// The same into `measure`, whose buffer is kept when it has the size already.
void laplacianEnergy(const cv::Mat &grey, int cell, cv::Mat &measure);

// A grey CV_32F copy of an 8-bit BGR (or grey) image, reduced by `factor` with area averaging.
cv::Mat reducedGrey(const cv::Mat &image, int factor);
// The same into `reduced`, with `work` for the reduced 8-bit grey; both keep their buffers when they
// have the size already.
void reducedGrey(const cv::Mat &image, int factor, cv::Mat &reduced, cv::Mat &work);

// The largest power of two that keeps the longer side of a `size` image at `target` pixels or more
// once divided.
int reductionFor(cv::Size size, int target);

struct Match
{
    bool found = false;
    cv::Point shift;     // top-left corner of the moving image in the fixed image's coordinates
    double score = -1;   // normalised correlation over the overlap
    double overlap = 0;  // overlap area in pixels
};

// The buffers of a correlation, for a caller that correlates images of the same sizes again and
// again (the focus stack, frame after frame): fresh buffers cost more in page faults than the
// arithmetic on them.
struct CorrelationScratch
{
    cv::Mat a, b, padA, spectrumA, spectrumB, product, cross, sumA, squaresA, sumB, squaresB;
    // The fixed image's side (b, spectrumB, sumB, squaresB) was made for a fixed image of this size
    // and a spectrum of this period; empty when it is not kept.
    cv::Size fixedSize, fixedPeriod;

    // Every buffer is then made by `allocator`.
    void useAllocator(cv::MatAllocator *allocator);
};

// The shift of `moving` against `fixed` (both CV_32F) with the highest normalised correlation of
// their overlap, over every shift whose overlap covers at least minOverlapFraction of the smaller
// image (and 4 pixels each way). With radius >= 0 only shifts within radius of `expected` (each
// axis) count. The cross terms of all shifts come from one product of spectra, the sums of the
// overlaps from integral images. With sameFixed the caller vouches that `fixed` holds the same pixels
// as in the last correlation with this scratch, whose fixed side is then reused where it fits.
Match correlate(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                double minOverlapFraction, CorrelationScratch *scratch = nullptr, bool sameFixed = false);

// The shifts of `moving` against `fixed` whose correlation is a peak of its own (the best within
// `separation` pixels around it) and comes within `tolerance` of the best, best first; the same
// search as `correlate`. More than one means the match is ambiguous: the specimen repeats itself.
std::vector<Match> correlatePeaks(const cv::Mat &fixed, const cv::Mat &moving, cv::Point expected, int radius,
                                  double minOverlapFraction, double tolerance, int separation);

// Of the near-equal peaks `correlatePeaks` found (not empty, best first), the one whose shift lies
// nearest `expected`; of equally near ones the better. On a repeating specimen every period matches
// about as well, and only the expected place tells them apart.
const Match &nearestPeak(const std::vector<Match> &peaks, cv::Point2d expected);

// Whether an 8-bit or float grey image has detail to match: its standard deviation reaches a few
// grey levels.
bool hasDetail(const cv::Mat &grey);

// Refines `shift` (moving's top-left corner in fixed's coordinates, whole pixels) by phase
// correlation of the two images' overlap at full size (8-bit BGR). Answers the refined shift, or
// `shift` itself when the overlap is too small or the correction comes out beyond maxCorrection.
cv::Point2d refineShift(const cv::Mat &fixedBgr, const cv::Mat &movingBgr, cv::Point shift, double maxCorrection);

// Key points of a grey image (ORB corners, strongest first), at most `count`, with their
// descriptors when `descriptors` is given. Coordinates are the image's.
std::vector<cv::KeyPoint> keyPoints(const cv::Mat &grey8, int count, cv::Mat *descriptors = nullptr);

// The motion that carries `moving` onto `fixed` (8-bit grey of one size), estimated from matched
// key points, with how many matches there were and how many of them agree with it. The matrix is
// empty when fewer than 8 agree.
struct Motion
{
    cv::Mat matrix; // 3 x 3, CV_64F
    int matches = 0;
    int inliers = 0;
};
// The same key points give both: a turn with scale and shift (as a 3 x 3 matrix), and a homography.
struct Motions
{
    Motion similarity;
    Motion homography;
};
Motions estimateMotions(const cv::Mat &fixedGrey8, const cv::Mat &movingGrey8, int maxKeyPoints);

// Whether a motion between two frames of a focus series of `size` is one a stereo microscope can
// make: enough of the matches agree (at least 30, and a tenth), the scale stays within 15 %, the
// perspective bends the frame by at most 5 %, and no corner moves further than a tenth of the
// diagonal. Key points of frames that are each blurred elsewhere agree by chance often enough.
bool isPlausibleWarp(const Motion &motion, cv::Size size);

// The farthest any corner of a frame of `size` moves under the 3 x 3 motion, in pixels.
double largestCornerMove(const cv::Mat &motion, cv::Size size);

// Refines a 3 x 3 motion that carries `moving` onto `fixed` (8-bit grey of one size) by maximising
// their correlation (enhanced correlation coefficient) on copies of about 500 pixels a side: key
// points lie where both frames are sharp, the correlation reads the whole field. A homography stays
// one, any other motion is refined as an affine one. Answers the refined motion and the coefficient
// it reaches; the motion unchanged and -1 when the refinement does not converge.
cv::Mat refineMotion(const cv::Mat &fixedGrey8, const cv::Mat &movingGrey8, const cv::Mat &motion,
                     double &coefficient);

} // namespace montage

#pragma once

#include "libs/imaging/ImagingDetail.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/imaging/MontageDetail.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

class CImageInfo;
class CRetCode;

namespace montage {

// The focus stack of a CMontageBuilder: the aligned source images, the per-pixel focus measure of
// the sharpest image so far and which image that is (on a reduced grid), and the fused result.
// Adding an image rates it, updates the decision map and re-composes only the cells whose choice
// changed.
class FocusStack
{
public:
    FocusStack();
    ~FocusStack();

    // aligned: the image already lies on the stack's first image (it was aligned before).
    CRetCode add(CImageInfo &&image, int mode, const MontageProgress &progress, bool aligned = false);
    int count() const { return int(m_images.size()); }
    CImageInfo *image(int index);
    CImageInfo *result();
    bool remove(int index);
    void clear();

    int objectSize() const { return m_objectSize; }
    void setObjectSize(int size);

private:
    // Aligns `image` (and its grey copy) with the first image of the stack: in place not at all, in
    // stereo mode by a plausible warp onto the frame before it, or else by its drift.
    void align(CImageInfo &image, cv::Mat &grey, int mode);
    // The focus measure of a frame into m_measure.
    void rate(const cv::Mat &grey);
    // Copies again the cells whose choice differs between `decision` and m_decision.
    void compose(const cv::Mat &decision);
    void restart();
    // Gives the work buffers a fresh arena.
    void useArena();
    // Keeps what the alignment needs of the first image.
    void keepReference(const cv::Mat &grey);

    // Made before the matrices it gives memory to, so it goes after them.
    std::unique_ptr<imaging::BufferArena> m_arena;
    std::vector<std::unique_ptr<CImageInfo>> m_images;
    int m_objectSize = 15;
    int m_reduction = 1;       // the decision map's cells are this many pixels square
    cv::Mat m_best;            // CV_32F: focus measure of the sharpest image, per cell
    cv::Mat m_choice;          // CV_8U: index of that image
    cv::Mat m_decision;        // CV_8U: the smoothed choice the result is composed from
    std::unique_ptr<CImageInfo> m_result;
    // The first image as the alignment works with it: reduced, and the middle at full size as far
    // as the drift search can reach from it.
    cv::Mat m_referenceCoarse; // CV_32F, reduced
    cv::Mat m_referenceMiddle; // CV_8U, the part m_referenceRect of the first image
    cv::Rect m_referenceRect;
    int m_alignReduction = 1;
    cv::Rect m_fineRect;       // the part of the first image whose side m_fineScratch keeps
    // The last frame as aligned (CV_8U, full size): the focus neighbour of the next in stereo mode.
    cv::Mat m_previousGrey;
    // Buffers of the work on one frame, kept for the next and cut from m_arena: on frames of a few
    // megapixels fresh buffers cost more in page faults than all the arithmetic on them.
    cv::Mat m_grey;
    cv::Mat m_energy;       // CV_32F per cell: the frame's focus measure, then averaged
    cv::Mat m_measure;
    cv::Mat m_nextBest;     // the next m_best, m_choice and m_decision, swapped in when all is done
    cv::Mat m_nextChoice;
    cv::Mat m_nextDecision;
    cv::Mat m_coarse;       // CV_32F: the frame reduced, and its 8-bit step
    cv::Mat m_coarseWork;
    cv::Mat m_fixedPatch;   // CV_32F: the middles compared to find a drift at full size
    cv::Mat m_movingPatch;
    CorrelationScratch m_coarseScratch;
    CorrelationScratch m_fineScratch;
};

} // namespace montage

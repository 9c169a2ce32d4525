#include "libs/imaging/FocusStack.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageDetail.h"
#include "libs/util/RetCode.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace montage {

namespace {

// Decision cells: single pixels for small images, blocks for large ones, so that rating a 20 MP
// frame costs little more than reading it.
int cellSizeFor(cv::Size size)
{
    const double pixels = double(size.width) * size.height;
    if (pixels <= 2e6)
        return 1;
    if (pixels <= 8e6)
        return 2;
    return 4;
}

void greyOf(const cv::Mat &bgr, cv::Mat &grey)
{
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
}

// Moves the pixels so that what lies at (x + shift) comes to x; edges repeat.
void translate(CImageInfo &image, cv::Point shift)
{
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, -shift.x, 0, 1, -shift.y);
    cv::Mat moved = CImageInfo::CreatePixels(image.GetWidth(), image.GetHeight());
    cv::warpAffine(image.mat(), moved, move, moved.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    image.SetPixels(std::move(moved));
}

} // namespace

struct FocusStack::Rated
{
    cv::Mat measure; // CV_32F per cell
};

FocusStack::FocusStack() = default;
FocusStack::~FocusStack() = default;

void FocusStack::setObjectSize(int size)
{
    m_objectSize = std::clamp(size, 1, 255);
}

CImageInfo *FocusStack::image(int index)
{
    return index >= 0 && index < count() ? m_images[index].get() : nullptr;
}

CImageInfo *FocusStack::result()
{
    return m_images.empty() ? nullptr : m_result.get();
}

void FocusStack::clear()
{
    m_images.clear();
    m_best.release();
    m_choice.release();
    m_decision.release();
    m_result.reset();
    m_referenceGrey.release();
    m_referenceCoarse.release();
}

FocusStack::Rated FocusStack::rate(const cv::Mat &grey)
{
    // Local Laplacian energy: in focus, detail gives strong second derivatives; out of focus the
    // same detail is smeared flat. The scratch buffers are kept from frame to frame: a new buffer of
    // a 20 MP frame costs more in fresh pages than the arithmetic on it.
    cv::Laplacian(grey, m_laplacian, CV_16S, 3);
    cv::convertScaleAbs(m_laplacian, m_energy);
    const cv::Mat *cells = &m_energy;
    if (m_reduction > 1) {
        cv::resize(m_energy, m_cells,
                   cv::Size(std::max(1, grey.cols / m_reduction), std::max(1, grey.rows / m_reduction)), 0, 0,
                   cv::INTER_AREA);
        cells = &m_cells;
    }
    Rated rated;
    cells->convertTo(rated.measure, CV_32F);
    // Averaged over the object size, so that a flat patch inside a sharp object follows the object.
    const int side = std::max(3, (m_objectSize / m_reduction) | 1);
    cv::boxFilter(rated.measure, rated.measure, -1, cv::Size(side, side), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
    return rated;
}

void FocusStack::align(CImageInfo &image, cv::Mat &grey, int mode)
{
    if (mode == CMontageBuilder::StackWarped) {
        const cv::Mat motion = estimateMotion(m_referenceGrey, grey, true, 2000);
        if (!motion.empty()) {
            cv::Mat warped = CImageInfo::CreatePixels(image.GetWidth(), image.GetHeight());
            cv::warpPerspective(image.mat(), warped, motion, warped.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            image.SetPixels(std::move(warped));
            greyOf(image.mat(), grey);
            return;
        }
        // Too little agreeing detail for a warp: the drift of the field is still corrected.
    }
    // A drift of the field: found on reduced copies, then at full size on the middle. Frames of a
    // stack differ in their blur, which whitening phase correlation would amplify into noise, so
    // both steps compare by plain normalised correlation, whose peak a symmetric blur does not move.
    const cv::Mat coarse = reducedGrey(grey, m_alignReduction);
    const int coarseRadius = std::max(2, std::max(coarse.cols, coarse.rows) / 10);
    const Match rough = correlate(m_referenceCoarse, coarse, cv::Point(0, 0), coarseRadius, 0.5);
    if (!rough.found || rough.score < 0.3)
        return;
    // correlate gives where the frame's top-left lies on the reference: minus the drift.
    const cv::Point near = -rough.shift * m_alignReduction;

    const int side = std::min({256, grey.cols / 2, grey.rows / 2});
    const int margin = std::max(std::abs(near.x), std::abs(near.y)) + m_alignReduction + 2;
    const cv::Rect middle((grey.cols - side) / 2, (grey.rows - side) / 2, side, side);
    const cv::Rect around(middle.x - margin, middle.y - margin, side + 2 * margin, side + 2 * margin);
    if (side < 32 || (around & cv::Rect(0, 0, grey.cols, grey.rows)) != around)
        return;
    cv::Mat fixedPatch, movingPatch;
    m_referenceGrey(around).convertTo(fixedPatch, CV_32F);
    grey(middle).convertTo(movingPatch, CV_32F);
    const Match fine = correlate(fixedPatch, movingPatch, cv::Point(margin, margin) - near, m_alignReduction + 1, 0.9);
    if (!fine.found || fine.score < 0.3)
        return;
    const cv::Point shift = cv::Point(margin, margin) - fine.shift;
    if (shift == cv::Point(0, 0))
        return;
    translate(image, shift);
    greyOf(image.mat(), grey);
}

CRetCode FocusStack::add(CImageInfo &&image, int mode, const MontageProgress &progress, bool aligned)
{
    if (image.IsEmpty())
        return CRetCode::Failure(QStringLiteral("There is no image to add to the stack."));
    if (count() >= CMontageBuilder::MaxStackImages)
        return CRetCode::Failure(
            QStringLiteral("The stack holds %1 images, as many as it can.").arg(CMontageBuilder::MaxStackImages));
    if (!m_images.empty()
        && (image.GetWidth() != m_images[0]->GetWidth() || image.GetHeight() != m_images[0]->GetHeight()))
        return CRetCode::Failure(QStringLiteral("The image is %1 x %2 pixels; the images of the stack are %3 x %4.")
                                     .arg(image.GetWidth())
                                     .arg(image.GetHeight())
                                     .arg(m_images[0]->GetWidth())
                                     .arg(m_images[0]->GetHeight()));
    const CRetCode cancelled = CRetCode::Failure(QStringLiteral("Stacking was cancelled."));
    constexpr int steps = 3;
    try {
        if (progress && !progress(0, steps))
            return cancelled;
        auto held = std::make_unique<CImageInfo>(std::move(image));
        cv::Mat &grey = m_grey;
        greyOf(held->mat(), grey);
        const bool first = m_images.empty();
        if (first) {
            m_reduction = cellSizeFor(grey.size());
            m_alignReduction = reductionFor(grey.size(), 128);
        } else if (!aligned) {
            align(*held, grey, mode);
        }
        if (progress && !progress(1, steps))
            return cancelled;
        const Rated rated = rate(grey);
        if (progress && !progress(2, steps))
            return cancelled;

        // Everything that can fail is done before the stack changes.
        const int index = count();
        cv::Mat best, choice, decision;
        std::unique_ptr<CImageInfo> firstResult;
        cv::Mat referenceCoarse;
        if (first) {
            best = rated.measure;
            choice = cv::Mat::zeros(rated.measure.size(), CV_8U);
            decision = choice.clone();
            firstResult = std::make_unique<CImageInfo>(*held);
            firstResult->CreateUniqueImageID();
            firstResult->SetTitle(QStringLiteral("Multifocus"));
            referenceCoarse = reducedGrey(grey, m_alignReduction);
        } else {
            const cv::Mat sharper = rated.measure > m_best;
            best = m_best.clone();
            choice = m_choice.clone();
            rated.measure.copyTo(best, sharper);
            choice.setTo(index, sharper);
            // The median keeps the choice from flickering between images pixel by pixel; with the
            // images in focus order it smooths the depth they stand for.
            cv::medianBlur(choice, decision, 5);
        }

        m_images.push_back(std::move(held));
        m_best = best;
        m_choice = choice;
        if (first) {
            m_result = std::move(firstResult);
            m_decision = decision;
            m_referenceGrey = grey.clone();
            m_referenceCoarse = referenceCoarse;
        } else {
            compose(decision);
        }
        if (progress)
            progress(steps, steps);
        return CRetCode::Success();
    } catch (const std::bad_alloc &) {
        return CRetCode::Failure(QStringLiteral("Out of memory while stacking the image."));
    } catch (const cv::Exception &e) {
        return CRetCode::Failure(QStringLiteral("The image could not be stacked: %1").arg(QString::fromStdString(e.msg)));
    }
}

void FocusStack::compose(const cv::Mat &decision)
{
    // Only the cells whose chosen image changed are copied again.
    cv::Mat &out = m_result->mat();
    const int r = m_reduction;
    const int width = out.cols, height = out.rows;
    for (int y = 0; y < height; ++y) {
        const int cy = std::min(y / r, decision.rows - 1);
        const uchar *now = decision.ptr<uchar>(cy);
        const uchar *before = m_decision.ptr<uchar>(cy);
        uchar *target = out.ptr<uchar>(y);
        for (int cx = 0; cx < decision.cols; ++cx) {
            if (now[cx] == before[cx])
                continue;
            const int x0 = cx * r;
            const int x1 = cx == decision.cols - 1 ? width : x0 + r;
            std::memcpy(target + 3 * x0, m_images[now[cx]]->mat().ptr<uchar>(y) + 3 * x0, std::size_t(3) * (x1 - x0));
        }
    }
    m_decision = decision;
    m_result->UpdateLastChanged();
}

bool FocusStack::remove(int index)
{
    if (index < 0 || index >= count())
        return false;
    m_images.erase(m_images.begin() + index);
    restart();
    return true;
}

void FocusStack::restart()
{
    // The images stay as they were aligned; the decision is made again from all of them.
    std::vector<std::unique_ptr<CImageInfo>> images = std::move(m_images);
    const int objectSize = m_objectSize;
    clear();
    m_objectSize = objectSize;
    for (auto &held : images)
        add(std::move(*held), CMontageBuilder::StackInPlace, {}, true);
}

} // namespace montage

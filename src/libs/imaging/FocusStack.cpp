#include "libs/imaging/FocusStack.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageDetail.h"
#include "libs/util/RetCode.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace montage {

namespace {

// Decision cells: single pixels for small images, blocks for larger ones, so that rating a frame
// costs little more than reading it. Cells of 2 from 1 MP on decide as closely as single pixels: the
// choice is smoothed over the object size and a median of 5 cells anyway.
int cellSizeFor(cv::Size size)
{
    const double pixels = double(size.width) * size.height;
    if (pixels <= 1e6)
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

namespace {

// |2 (up[x-1] + up[x+1] + down[x-1] + down[x+1]) - 8 row[x]|, capped at 255, for x in [begin, end).
void energyRow(const uchar *up, const uchar *row, const uchar *down, uchar *energy, int begin, int end)
{
    int x = begin;
#if CV_SIMD128
    for (; x + 16 <= end; x += 16) {
        cv::v_uint16x8 a0, a1, b0, b1, c0, c1, d0, d1, m0, m1;
        cv::v_expand(cv::v_load(up + x - 1), a0, a1);
        cv::v_expand(cv::v_load(up + x + 1), b0, b1);
        cv::v_expand(cv::v_load(down + x - 1), c0, c1);
        cv::v_expand(cv::v_load(down + x + 1), d0, d1);
        cv::v_expand(cv::v_load(row + x), m0, m1);
        // At most 2 x 1020 either way: the difference fits 16 signed bits.
        const cv::v_int16x8 v0 = cv::v_reinterpret_as_s16((a0 + b0 + c0 + d0) << 1) - cv::v_reinterpret_as_s16(m0 << 3);
        const cv::v_int16x8 v1 = cv::v_reinterpret_as_s16((a1 + b1 + c1 + d1) << 1) - cv::v_reinterpret_as_s16(m1 << 3);
        cv::v_store(energy + x, cv::v_pack(cv::v_abs(v0), cv::v_abs(v1)));
    }
#endif
    for (; x < end; ++x) {
        const int value = 2 * (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]) - 8 * row[x];
        energy[x] = uchar(std::min(std::abs(value), 255));
    }
}

// sums[x] += energy[x] for x in [0, count).
void addRow(const uchar *energy, std::uint16_t *sums, int count)
{
    int x = 0;
#if CV_SIMD128
    for (; x + 16 <= count; x += 16) {
        cv::v_uint16x8 e0, e1;
        cv::v_expand(cv::v_load(energy + x), e0, e1);
        cv::v_store(sums + x, cv::v_load(sums + x) + e0);
        cv::v_store(sums + x + 8, cv::v_load(sums + x + 8) + e1);
    }
#endif
    for (; x < count; ++x)
        sums[x] = std::uint16_t(sums[x] + energy[x]);
}

} // namespace

cv::Mat laplacianEnergy(const cv::Mat &grey, int cell)
{
    cv::Mat measure;
    laplacianEnergy(grey, cell, measure);
    return measure;
}

void laplacianEnergy(const cv::Mat &grey, int cell, cv::Mat &measure)
{
    const int cols = grey.cols, rows = grey.rows;
    const cv::Size size(std::max(1, cols / std::max(1, cell)), std::max(1, rows / std::max(1, cell)));
    measure.create(size, CV_32F);
    // The sums of a cell's column run up to cell x 255 per row: 16 bits hold cells of up to 16.
    if (cols < 2 || rows < 2 || cell < 1 || cell > 16 || cols < cell || rows < cell) {
        measure.setTo(0.0f);
        return;
    }
    const int used = std::min(cols, size.width * cell);
    const float scale = 1.0f / float(cell * cell);
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range &range) {
        std::vector<std::uint16_t> sums(static_cast<std::size_t>(cols));
        std::vector<uchar> energy(static_cast<std::size_t>(cols));
        for (int cy = range.start; cy < range.end; ++cy) {
            std::fill(sums.begin(), sums.end(), std::uint16_t(0));
            for (int y = cy * cell; y < std::min(rows, (cy + 1) * cell); ++y) {
                const uchar *up = grey.ptr<uchar>(y == 0 ? 1 : y - 1);
                const uchar *row = grey.ptr<uchar>(y);
                const uchar *down = grey.ptr<uchar>(y == rows - 1 ? rows - 2 : y + 1);
                // The edges mirror without the edge pixel: column -1 is column 1.
                const auto edge = [&](int x, int left, int right) {
                    const int value = 2 * (up[left] + up[right] + down[left] + down[right]) - 8 * row[x];
                    return uchar(std::min(std::abs(value), 255));
                };
                energy[0] = edge(0, 1, 1);
                energyRow(up, row, down, energy.data(), 1, cols - 1);
                energy[std::size_t(cols - 1)] = edge(cols - 1, cols - 2, cols - 2);
                addRow(energy.data(), sums.data(), used);
            }
            float *out = measure.ptr<float>(cy);
            for (int cx = 0; cx < size.width; ++cx) {
                int sum = 0;
                for (int x = cx * cell; x < (cx + 1) * cell; ++x)
                    sum += sums[std::size_t(x)];
                out[cx] = float(sum) * scale;
            }
        }
    });
}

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
    m_previousGrey.release();
    m_grey.release();
    m_energy.release();
    m_measure.release();
    m_sharper.release();
    m_nextBest.release();
    m_nextChoice.release();
    m_nextDecision.release();
    m_fixedPatch.release();
    m_movingPatch.release();
    m_coarseScratch = {};
    m_fineScratch = {};
}

void FocusStack::rate(const cv::Mat &grey)
{
    // Local Laplacian energy: in focus, detail gives strong second derivatives; out of focus the
    // same detail is smeared flat. Per cell, the mean of |Laplacian| (the 3 x 3 aperture
    // [2 0 2; 0 -8 0; 2 0 2], mirrored at the edges, capped at 255) over its pixels, made in one
    // pass over the grey image: no full-size Laplacian or energy image is written and read again,
    // which on a 20 MP frame cost more than the arithmetic.
    laplacianEnergy(grey, m_reduction, m_energy);
    // Averaged over the object size, so that a flat patch inside a sharp object follows the object.
    const int side = std::max(3, (m_objectSize / m_reduction) | 1);
    cv::boxFilter(m_energy, m_measure, -1, cv::Size(side, side), cv::Point(-1, -1), true, cv::BORDER_REFLECT);
}

void FocusStack::align(CImageInfo &image, cv::Mat &grey, int mode)
{
    if (mode == CMontageBuilder::StackWarped) {
        // Against its focus neighbour, the frame before it as aligned: the two are sharp in places
        // near each other, where the first frame may be sharp nowhere the same. A warp that no
        // stereo microscope makes is refused for the drift correction below.
        const cv::Mat &neighbour = m_previousGrey.empty() ? m_referenceGrey : m_previousGrey;
        const Motions motions = estimateMotions(neighbour, grey, 2000);
        // Key points lie only where both frames are sharp, which leaves the rest of a warp to chance:
        // each plausible motion is refined by the correlation of the whole field, and a homography
        // is taken over the affine motion only when it lays the frame plainly better.
        cv::Mat chosen;
        double best = -1.0;
        for (const Motion *candidate : {&motions.similarity, &motions.homography}) {
            if (!isPlausibleWarp(*candidate, grey.size()))
                continue;
            double coefficient = -1.0;
            Motion refined = *candidate;
            refined.matrix = refineMotion(neighbour, grey, candidate->matrix, coefficient);
            const double margin = candidate == &motions.homography ? 0.002 : 0.0;
            if (coefficient > best + margin && isPlausibleWarp(refined, grey.size())) {
                best = coefficient;
                chosen = refined.matrix;
            }
        }
        if (!chosen.empty()) {
            // Less than half a pixel anywhere: the frame did not move, and a warp would only soften it.
            if (largestCornerMove(chosen, grey.size()) < 0.5)
                return;
            cv::Mat warped = CImageInfo::CreatePixels(image.GetWidth(), image.GetHeight());
            cv::warpPerspective(image.mat(), warped, chosen, warped.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            image.SetPixels(std::move(warped));
            greyOf(image.mat(), grey);
            return;
        }
        // Nothing lays it better than the drift correction below (which may find none).
    }
    // A drift of the field: found on reduced copies, then at full size on the middle. Frames of a
    // stack differ in their blur, which whitening phase correlation would amplify into noise, so
    // both steps compare by plain normalised correlation, whose peak a symmetric blur does not move.
    const cv::Mat coarse = reducedGrey(grey, m_alignReduction);
    const int coarseRadius = std::max(2, std::max(coarse.cols, coarse.rows) / 10);
    const Match rough = correlate(m_referenceCoarse, coarse, cv::Point(0, 0), coarseRadius, 0.5, &m_coarseScratch);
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
    m_referenceGrey(around).convertTo(m_fixedPatch, CV_32F);
    grey(middle).convertTo(m_movingPatch, CV_32F);
    const Match fine = correlate(m_fixedPatch, m_movingPatch, cv::Point(margin, margin) - near, m_alignReduction + 1,
                                 0.9, &m_fineScratch);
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
        rate(grey);
        if (progress && !progress(2, steps))
            return cancelled;

        // Everything that can fail is done before the stack changes, into buffers of the next state
        // that the stack swaps in at the end.
        const int index = count();
        std::unique_ptr<CImageInfo> firstResult;
        cv::Mat referenceGrey, referenceCoarse;
        if (first) {
            m_measure.copyTo(m_nextBest);
            m_nextChoice = cv::Mat::zeros(m_measure.size(), CV_8U);
            m_nextDecision = m_nextChoice.clone();
            firstResult = std::make_unique<CImageInfo>(*held);
            firstResult->CreateUniqueImageID();
            firstResult->SetTitle(QStringLiteral("Multifocus"));
            referenceGrey = grey.clone();
            referenceCoarse = reducedGrey(grey, m_alignReduction);
        } else {
            cv::compare(m_measure, m_best, m_sharper, cv::CMP_GT);
            cv::max(m_measure, m_best, m_nextBest);
            m_choice.copyTo(m_nextChoice);
            m_nextChoice.setTo(index, m_sharper);
            // The median keeps the choice from flickering between images pixel by pixel; with the
            // images in focus order it smooths the depth they stand for.
            cv::medianBlur(m_nextChoice, m_nextDecision, 5);
        }
        if (mode == CMontageBuilder::StackWarped)
            grey.copyTo(m_previousGrey);

        m_images.push_back(std::move(held));
        cv::swap(m_best, m_nextBest);
        cv::swap(m_choice, m_nextChoice);
        if (first) {
            m_result = std::move(firstResult);
            m_referenceGrey = referenceGrey;
            m_referenceCoarse = referenceCoarse;
        } else {
            compose(m_nextDecision);
        }
        cv::swap(m_decision, m_nextDecision);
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
    // Only the cells whose chosen image changed are copied again: per row of cells, each run of
    // changed cells that take the same image is one copy per pixel row. The last row and column of
    // cells reach to the image's edges.
    cv::Mat &out = m_result->mat();
    const int r = m_reduction;
    const int width = out.cols, height = out.rows;
    cv::parallel_for_(cv::Range(0, decision.rows), [&](const cv::Range &range) {
        for (int cy = range.start; cy < range.end; ++cy) {
            const uchar *now = decision.ptr<uchar>(cy);
            const uchar *before = m_decision.ptr<uchar>(cy);
            const int y0 = cy * r;
            const int y1 = cy == decision.rows - 1 ? height : std::min(height, y0 + r);
            for (int cx = 0; cx < decision.cols;) {
                if (now[cx] == before[cx]) {
                    ++cx;
                    continue;
                }
                int end = cx + 1;
                while (end < decision.cols && now[end] != before[end] && now[end] == now[cx])
                    ++end;
                const int x0 = cx * r;
                const int x1 = end == decision.cols ? width : end * r;
                const cv::Mat &source = m_images[now[cx]]->mat();
                for (int y = y0; y < y1; ++y)
                    std::memcpy(out.ptr<uchar>(y) + 3 * x0, source.ptr<uchar>(y) + 3 * x0, std::size_t(3) * (x1 - x0));
                cx = end;
            }
        }
    });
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

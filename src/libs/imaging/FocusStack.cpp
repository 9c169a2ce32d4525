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

// Decision cells: single pixels for small images, blocks of 4 for larger ones, so that rating a
// frame costs little more than reading it. Cells of 4 decide as closely as single pixels from 1 MP
// on: the choice is smoothed over the object size and a median of 5 cells anyway.
int cellSizeFor(cv::Size size)
{
    return double(size.width) * size.height <= 1e6 ? 1 : 4;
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

// The drift search: the radius of its rough step in reduced pixels, the middle of a frame its fine
// step compares at full size, and the guard around the rough drift that step searches.
int coarseRadius(cv::Size coarse)
{
    return std::max(2, std::max(coarse.width, coarse.height) / 10);
}

cv::Rect fineMiddle(cv::Size size)
{
    const int side = std::min({256, size.width / 2, size.height / 2});
    return cv::Rect((size.width - side) / 2, (size.height - side) / 2, side, side);
}

int fineGuard(int reduction)
{
    return reduction + 2;
}

// Where `measure` is above `best`, the next best is the measure and the next choice `index`; elsewhere
// both stay as they were. One pass over the cells in place of a comparison, a maximum, a copy and a
// masked fill.
void takeSharper(const cv::Mat &measure, const cv::Mat &best, const cv::Mat &choice, uchar index, cv::Mat &nextBest,
                 cv::Mat &nextChoice)
{
    nextBest.create(measure.size(), CV_32F);
    nextChoice.create(measure.size(), CV_8U);
    const int cols = measure.cols;
    cv::parallel_for_(cv::Range(0, measure.rows), [&](const cv::Range &range) {
        for (int y = range.start; y < range.end; ++y) {
            const float *m = measure.ptr<float>(y);
            const float *b = best.ptr<float>(y);
            const uchar *c = choice.ptr<uchar>(y);
            float *nb = nextBest.ptr<float>(y);
            uchar *nc = nextChoice.ptr<uchar>(y);
            int x = 0;
#if CV_SIMD128
            const cv::v_uint8x16 chosen = cv::v_setall_u8(index);
            for (; x + 16 <= cols; x += 16) {
                cv::v_uint32x4 sharper[4];
                for (int k = 0; k < 4; ++k) {
                    const cv::v_float32x4 mk = cv::v_load(m + x + 4 * k), bk = cv::v_load(b + x + 4 * k);
                    sharper[k] = cv::v_reinterpret_as_u32(mk > bk);
                    cv::v_store(nb + x + 4 * k, cv::v_max(mk, bk));
                }
                const cv::v_uint8x16 mask = cv::v_pack_b(sharper[0], sharper[1], sharper[2], sharper[3]);
                cv::v_store(nc + x, cv::v_select(mask, chosen, cv::v_load(c + x)));
            }
#endif
            for (; x < cols; ++x) {
                const bool sharper = m[x] > b[x];
                nb[x] = sharper ? m[x] : b[x];
                nc[x] = sharper ? index : c[x];
            }
        }
    });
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
    m_referenceCoarse.release();
    m_referenceMiddle.release();
    m_referenceRect = m_fineRect = cv::Rect();
    m_previousGrey.release();
    m_grey.release();
    m_energy.release();
    m_measure.release();
    m_nextBest.release();
    m_nextChoice.release();
    m_nextDecision.release();
    m_coarse.release();
    m_coarseWork.release();
    m_fixedPatch.release();
    m_movingPatch.release();
    m_coarseScratch = {};
    m_fineScratch = {};
    m_arena.reset();
}

void FocusStack::useArena()
{
    m_arena = std::make_unique<imaging::BufferArena>();
    cv::MatAllocator *allocator = m_arena->allocator();
    for (cv::Mat *m : {&m_best, &m_choice, &m_decision, &m_referenceCoarse, &m_referenceMiddle, &m_previousGrey,
                       &m_grey, &m_energy, &m_measure, &m_nextBest, &m_nextChoice, &m_nextDecision, &m_coarse,
                       &m_coarseWork, &m_fixedPatch, &m_movingPatch})
        m->allocator = allocator;
    m_coarseScratch.useAllocator(allocator);
    m_fineScratch.useAllocator(allocator);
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
    // Under a light microscope the frames lie exactly on top of each other. A drift search there only
    // errs: frames blurred in different places (a domed specimen) correlate best a pixel or more
    // off, and a frame moved by that is fused at the wrong place.
    if (mode == CMontageBuilder::StackInPlace)
        return;
    if (mode == CMontageBuilder::StackWarped) {
        // Against its focus neighbour, the frame before it as aligned: the two are sharp in places
        // near each other, where the first frame may be sharp nowhere the same. A warp that no
        // stereo microscope makes is refused for the drift correction below.
        if (m_previousGrey.empty())
            greyOf(m_images.back()->mat(), m_previousGrey);
        const cv::Mat &neighbour = m_previousGrey;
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
    // The first image's side of both correlations is made once and kept.
    reducedGrey(grey, m_alignReduction, m_coarse, m_coarseWork);
    const Match rough = correlate(m_referenceCoarse, m_coarse, cv::Point(0, 0), coarseRadius(m_coarse.size()), 0.5,
                                  &m_coarseScratch, true);
    if (!rough.found || rough.score < 0.3)
        return;
    // correlate gives where the frame's top-left lies on the reference: minus the drift.
    const cv::Point near = -rough.shift * m_alignReduction;

    // The middle of the frame against the part of the first image where the rough drift puts it,
    // with a guard of a reduced pixel and more around it.
    const cv::Rect middle = fineMiddle(grey.size());
    const int guard = fineGuard(m_alignReduction);
    const cv::Rect around(middle.x - near.x - guard, middle.y - near.y - guard, middle.width + 2 * guard,
                          middle.height + 2 * guard);
    if (middle.width < 32 || (around & m_referenceRect) != around)
        return;
    const bool sameFixed = around == m_fineRect;
    if (!sameFixed)
        m_referenceMiddle(around - m_referenceRect.tl()).convertTo(m_fixedPatch, CV_32F);
    m_fineRect = around;
    grey(middle).convertTo(m_movingPatch, CV_32F);
    const Match fine = correlate(m_fixedPatch, m_movingPatch, cv::Point(guard, guard), m_alignReduction + 1, 0.9,
                                 &m_fineScratch, sameFixed);
    if (!fine.found || fine.score < 0.3)
        return;
    const cv::Point shift = near + cv::Point(guard, guard) - fine.shift;
    if (shift == cv::Point(0, 0))
        return;
    translate(image, shift);
    greyOf(image.mat(), grey);
}

void FocusStack::keepReference(const cv::Mat &grey)
{
    reducedGrey(grey, m_alignReduction, m_referenceCoarse, m_coarseWork);
    // As far as the drift search can reach: the rough step's radius and the fine step's guard.
    const int reach = coarseRadius(m_referenceCoarse.size()) * m_alignReduction + fineGuard(m_alignReduction);
    const cv::Rect middle = fineMiddle(grey.size());
    m_referenceRect = cv::Rect(middle.x - reach, middle.y - reach, middle.width + 2 * reach, middle.height + 2 * reach)
                      & cv::Rect(0, 0, grey.cols, grey.rows);
    grey(m_referenceRect).copyTo(m_referenceMiddle);
    m_coarseScratch.fixedSize = m_fineScratch.fixedSize = cv::Size();
    m_fineRect = cv::Rect();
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
        const bool first = m_images.empty();
        if (first)
            useArena();
        cv::Mat &grey = m_grey;
        greyOf(held->mat(), grey);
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
        if (first) {
            m_measure.copyTo(m_nextBest);
            m_nextChoice.create(m_measure.size(), CV_8U);
            m_nextChoice.setTo(0);
            m_nextChoice.copyTo(m_nextDecision);
            firstResult = std::make_unique<CImageInfo>(*held);
            firstResult->CreateUniqueImageID();
            firstResult->SetTitle(QStringLiteral("Multifocus"));
            keepReference(grey);
        } else {
            takeSharper(m_measure, m_best, m_choice, uchar(index), m_nextBest, m_nextChoice);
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

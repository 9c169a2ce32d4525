/*
 * Edits and measures binary planes that share one array of 16-bit words: plane n is bit n-1 of
 * each pixel's word, so one operation must leave the other planes' bits alone. An operation
 * validates its arguments, beginning with holdsData, and then works on the part of the image that
 * region() derives from the ROI, except when clearing outside it. It reaches the pixels through a
 * view of the words, a byte mask or a labelling into objects. The int results are 1 for done,
 * which includes an empty region, and 0 for refused, where m_refusal may hold the reason.
 */
#include "libs/imaging/BitplaneOperators.h"

#include "libs/imaging/BinaryOperations.h"
#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

using binaryops::Kernel;

namespace {

// Planes are numbered from 1, so plane 1 gives 0x0001 and plane 3 gives 0x0004. The argument must
// have passed acceptsPlane: 0, used by the transfers for "no destination", would make the shift
// count negative.
std::uint16_t bitOf(int bitplane)
{
    return std::uint16_t(1u << (bitplane - 1));
}

bool validSize(int width, int height)
{
    // The cast comes before the multiplication so that the product is formed in 64 bits. 50000 x
    // 50000 is 2.5e9, above INT_MAX, and is refused instead of overflowing int.
    return width > 0 && height > 0 && std::int64_t(width) * height <= INT_MAX;
}

bool validPixelSize(double value)
{
    // The isfinite test is needed beside the sign test because positive infinity is also greater
    // than zero.
    return std::isfinite(value) && value > 0.0;
}

// Pixels of an image usable beside planes of the given size, or null.
const cv::Mat *imagePixels(const CImageInfo *image, int width, int height)
{
    if (!image || image->IsEmpty())
        return nullptr;
    const cv::Mat &pixels = image->mat();
    // The pixels have to be three channels of 8 bits and cover the whole image, not just the
    // region, because they are later addressed together with plane positions. An image of another
    // type or size is treated like no image at all.
    if (pixels.type() != CV_8UC3 || pixels.cols != width || pixels.rows != height)
        return nullptr;
    // A borrowed pointer into the caller's image: it must not be kept beyond the operation that
    // asked for it.
    return &pixels;
}

} // namespace

CBitplaneOperatorsInitFailedException::CBitplaneOperatorsInitFailedException(const QString &message)
    : m_message(message), m_utf8(message.toUtf8())
{
}

CBitplaneOperators::CBitplaneOperators() = default;

CBitplaneOperators::CBitplaneOperators(int width, int height, const std::uint16_t *words,
                                       const QRect &roi, double pixelWidth, double pixelHeight,
                                       const QString &unit)
{
    // All arguments are checked before anything is stored, with the same tests the setters use.
    // The setters below therefore cannot refuse, and their results need no check.
    if (!words)
        throw CBitplaneOperatorsInitFailedException(QStringLiteral("No bitplane data was given."));
    if (!validSize(width, height))
        throw CBitplaneOperatorsInitFailedException(
            QStringLiteral("The bitplane size %1 x %2 is not valid.").arg(width).arg(height));
    if (!validPixelSize(pixelWidth) || !validPixelSize(pixelHeight))
        throw CBitplaneOperatorsInitFailedException(
            QStringLiteral("The pixel size %1 x %2 is not valid.").arg(pixelWidth).arg(pixelHeight));
    SetBitplaneData(width, height, words);
    SetROI(roi);
    SetCalibration(pixelWidth, pixelHeight, unit);
}

CBitplaneOperators::~CBitplaneOperators() = default;

// ---- Data in and out

bool CBitplaneOperators::SetBitplaneData(int width, int height, const std::uint16_t *words)
{
    // A refusal leaves the present words and size as they were. On success the words are copied,
    // so the caller keeps its own buffer; any WordRegion taken earlier then points into old
    // storage and must be fetched again.
    if (!words || !validSize(width, height))
        return false;
    m_words.assign(words, words + std::size_t(width) * std::size_t(height));
    m_width = width;
    m_height = height;
    return true;
}

bool CBitplaneOperators::GetBitplaneData(int width, int height, std::uint16_t *words) const
{
    // The size must match exactly because the copy writes the whole image, whatever the ROI, into
    // a buffer that is taken to hold width * height words.
    if (!words || !hasData() || width != m_width || height != m_height)
        return false;
    std::copy(m_words.begin(), m_words.end(), words);
    return true;
}

void CBitplaneOperators::SetROI(const QRect &roi)
{
    // Stored as given, without clipping, so an ROI may be set before the data or outlive a change
    // of image size. region() fits it to the image each time it is needed.
    m_roi = roi;
    m_roiSet = true;
}

QRect CBitplaneOperators::GetROI() const
{
    // Returns the rectangle as it was set, which may reach beyond the image; the operations use
    // region() instead. With no ROI set it is the whole image.
    return m_roiSet ? m_roi : QRect(0, 0, m_width, m_height);
}

bool CBitplaneOperators::SetCalibration(double pixelWidth, double pixelHeight)
{
    // Changes the pixel size and keeps the unit already in force.
    return SetCalibration(pixelWidth, pixelHeight, m_calibration.unit);
}

bool CBitplaneOperators::SetCalibration(double pixelWidth, double pixelHeight, const QString &unit)
{
    // Both sizes are tested before the first assignment, so a refused call never leaves a
    // half-changed calibration.
    if (!validPixelSize(pixelWidth) || !validPixelSize(pixelHeight))
        return false;
    m_calibration.pixelWidth = pixelWidth;
    m_calibration.pixelHeight = pixelHeight;
    m_calibration.unit = unit;
    return true;
}

// ---- Region access

QRect CBitplaneOperators::region() const
{
    const QRect all(0, 0, m_width, m_height);
    // normalized() turns a rectangle given with swapped corners the right way round before it is
    // clipped. An ROI at (-5, -5) of 20 x 20 on a 100 x 100 image becomes (0, 0) of 15 x 15; one
    // that lies wholly outside becomes empty, which callers meet with an early return or with
    // loops that run zero times.
    return m_roiSet ? m_roi.normalized() & all : all;
}

// Builds a view of the region inside m_words without copying. The stride stays the full image
// width, so stepping down one row from any pixel lands in the same image column. The view is
// writable even when a const method asks for it; such callers must only read through it.
binaryops::WordRegion CBitplaneOperators::wordRegion() const
{
    const QRect r = region();
    binaryops::WordRegion w;
    w.words = const_cast<std::uint16_t *>(m_words.data()) + std::size_t(r.y()) * m_width + r.x();
    w.stride = std::size_t(m_width);
    w.width = r.width();
    w.height = r.height();
    // Tells the kernel passes whether the region's first row is an odd or an even row of the
    // image. With an ROI starting at row 3 the parity is 1, so row-dependent work can follow the
    // image's rows and not the region's own count from 0.
    w.parity = r.y() & 1;
    return w;
}

// Gives the region's part of a plane as a separate mask, with coordinates counted from the
// region's corner. Changes to it reach the plane only through storeMask.
cv::Mat CBitplaneOperators::planeMask(int bitplane) const
{
    return binaryops::extractPlane(wordRegion(), bitOf(bitplane));
}

// The mask must have the size of the current region, as one from planeMask has, and the ROI must
// not change between the two calls.
void CBitplaneOperators::storeMask(int bitplane, const cv::Mat &mask)
{
    binaryops::storePlane(wordRegion(), bitOf(bitplane), mask);
}

// Hands fn a pointer to the region's first pixel in a row and the region's width, from the top row
// down; DoBinaryIntersectTransfer relies on that order. For an empty region fn is never called,
// which is why the pure bit operations need no isEmpty test of their own.
template <typename Fn>
void CBitplaneOperators::forEachRegionRow(Fn fn)
{
    const binaryops::WordRegion w = wordRegion();
    for (int y = 0; y < w.height; ++y)
        fn(w.words + std::size_t(y) * w.stride, w.width);
}

bool CBitplaneOperators::labelPlane(int bitplane, BlobLabelling &objects) const
{
    const binaryops::WordRegion w = wordRegion();
    // The region's corner is passed along so that the objects' bounding boxes come out in image
    // coordinates. The runs and the label image, in contrast, are indexed from the region's
    // corner.
    return objects.labelWords(w.words, w.stride, w.width, w.height, bitOf(bitplane), 8, region().topLeft());
}

// Moves the selected objects from the source plane to the destination, or erases them when the
// destination is 0, since nothing is then added. selected is indexed by label - 1 because labels
// begin at 1. Objects that are not selected keep their source pixels, and other pixels of the
// destination stay as they are.
void CBitplaneOperators::transferObjects(int source, int destination, const BlobLabelling &objects,
                                         const std::vector<char> &selected)
{
    const std::uint16_t keep = std::uint16_t(~bitOf(source));
    const std::uint16_t add = destination > 0 ? bitOf(destination) : 0;
    const binaryops::WordRegion w = wordRegion();
    for (const BlobLabelling::Run &r : objects.runs()) {
        if (!selected[std::size_t(r.label - 1)])
            continue;
        std::uint16_t *row = w.words + std::size_t(r.y) * w.stride;
        // The source bit is cleared before the destination bit is set, in this order so that
        // source and destination may be the same plane: the objects then simply stay. Moving from
        // plane 1 to plane 3 turns the word 0x0003 into (0x0003 & 0xFFFE) | 0x0004 = 0x0006.
        for (int x = r.x0; x < r.x1; ++x)
            row[x] = std::uint16_t((row[x] & keep) | add);
    }
}

// Must come before the other accepts... checks in a condition, because it empties m_refusal and
// would wipe out a reason they had just written. It is const and still changes m_refusal, so even
// the const measurements replace the last reason.
bool CBitplaneOperators::holdsData() const
{
    // The first check of every operation: what an earlier one was refused for is no longer said.
    m_refusal.clear();
    if (hasData())
        return true;
    m_refusal = QStringLiteral("The image has no bitplanes.");
    return false;
}

bool CBitplaneOperators::acceptsPlane(int bitplane) const
{
    if (IsValidBitplane(bitplane))
        return true;
    m_refusal = QStringLiteral("Bitplane %1 does not exist: the bitplanes are 1 to %2.").arg(bitplane).arg(BitplaneCount);
    return false;
}

bool CBitplaneOperators::acceptsKernel(int kernel) const
{
    if (IsValidKernel(kernel))
        return true;
    m_refusal = QStringLiteral("Kernel shape %1 does not exist.").arg(kernel);
    return false;
}

// ---- Kernel operations

int CBitplaneOperators::kernelOperation(Step step, int source, int destination, int kernel, int cycles,
                                        bool delta)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination) || !acceptsKernel(kernel)
        || cycles < 0)
        return 0;
    if (region().isEmpty())
        return 1;
    const Kernel k = Kernel(kernel);
    const binaryops::WordRegion words = wordRegion();

    // One erosion or dilation, in place or into another plane: a single pass over the words.
    if (!delta && cycles == 1 && (step == Step::Erode || step == Step::Dilate)) {
        // Source and destination bits lie in the same words, so the pass gets both bit masks and
        // needs no intermediate plane. The delta forms cannot come this way, as they need the
        // original for comparison afterwards.
        binaryops::morphWords(words, bitOf(source), bitOf(destination), k, step == Step::Erode);
        return 1;
    }

    // Otherwise the plane is packed 64 pixels to a word for the kernel passes; only the pixels that
    // changed are written back when the result replaces its own source.
    const binaryops::PackedPlane original = binaryops::packPlane(words, bitOf(source));
    // The passes work on a copy because the original is needed again, for the delta and for
    // finding the changed pixels on writing back.
    binaryops::PackedPlane plane = original;
    // Runs up to cycles passes in one direction on plane. Opening and closing call it twice, so
    // all erosions are finished before the first dilation, or the reverse; each half stops early
    // by itself.
    auto run = [&](bool erode) {
        for (int i = 0; i < cycles; ++i)
            if (!binaryops::morphPacked(plane, k, erode, words.parity))
                break; // stable: further cycles change nothing
    };
    switch (step) {
    case Step::Erode:
        run(true);
        break;
    case Step::Dilate:
        run(false);
        break;
    case Step::Open:
        run(true);
        run(false);
        break;
    case Step::Close:
        run(false);
        run(true);
        break;
    }
    // An erosion only takes pixels away, so its delta is the original without what survived: 1110
    // eroded to 0100 gives 1010. A dilation only adds, so its delta is the result without the
    // original: 0100 grown to 1110 also gives 1010.
    if (delta && step == Step::Erode) {
        binaryops::PackedPlane removed = original;
        binaryops::clearWhereSet(removed, plane);
        plane = std::move(removed);
    } else if (delta) {
        binaryops::clearWhereSet(plane, original);
    }
    // Comparing with the original saves writes only if the destination still holds that original.
    // Another plane has unrelated content, so there the whole result has to be written.
    const bool inPlace = destination == source && !delta;
    binaryops::storePacked(words, bitOf(destination), plane, inPlace ? &original : nullptr);
    return 1;
}

int CBitplaneOperators::DoBinaryErode(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Erode, source, destination, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryDilate(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Dilate, source, destination, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryOpen(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Open, source, destination, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryClose(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Close, source, destination, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryDeltaErode(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Erode, source, destination, kernel, cycles, true);
}

int CBitplaneOperators::DoBinaryDeltaDilate(int source, int destination, int kernel, int cycles)
{
    return kernelOperation(Step::Dilate, source, destination, kernel, cycles, true);
}

// Shared by the convex hull and its delta, which keeps just the pixels the hull added to the
// source.
int CBitplaneOperators::hullOperation(int source, int destination, int kernel, int cycles, bool delta)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination) || !acceptsKernel(kernel)
        || cycles < 0)
        return 0;
    if (region().isEmpty())
        return 1;
    const cv::Mat original = planeMask(source);
    // Copying a cv::Mat shares its pixels, so without clone() the hull would also alter the
    // original and the delta would come out empty.
    cv::Mat mask = original.clone();
    binaryops::convexHull(mask, cycles);
    // The explicit cv::Mat gives both branches of the conditional one type, since mask & ~original
    // by itself is an unevaluated matrix expression.
    storeMask(destination, delta ? cv::Mat(mask & ~original) : mask);
    return 1;
}

int CBitplaneOperators::DoBinaryConvexHull(int bitplane, int kernel, int cycles)
{
    return hullOperation(bitplane, bitplane, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryDeltaConvexHull(int source, int destination, int kernel, int cycles)
{
    return hullOperation(source, destination, kernel, cycles, true);
}

int CBitplaneOperators::DoBinarySeed(int bitplane, int kernel)
{
    if (!holdsData() || !acceptsPlane(bitplane) || !acceptsKernel(kernel))
        return 0;
    if (region().isEmpty())
        return 1;
    // The plane is fully read into a mask before the result is stored, so it can replace its own
    // source.
    storeMask(bitplane, binaryops::ultimateErosion(planeMask(bitplane), Kernel(kernel), wordRegion().parity));
    return 1;
}

// which: 0 thin, 1 thicken, 2 prune
int CBitplaneOperators::topologyOperation(int which, int source, int destination, int kernel, int cycles,
                                          bool delta)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination) || !acceptsKernel(kernel))
        return 0;
    if (region().isEmpty())
        return 1;
    const int parity = wordRegion().parity;
    // As in hullOperation, the original is kept apart from the working mask, which the called
    // operators change in place.
    const cv::Mat original = planeMask(source);
    cv::Mat mask = original.clone();
    // Unlike the erosion family, a negative cycle count is accepted here; every negative value is
    // passed on as -1.
    const int c = cycles < 0 ? -1 : cycles;
    if (which == 0)
        binaryops::thin(mask, Kernel(kernel), c, parity);
    else if (which == 1)
        binaryops::thicken(mask, Kernel(kernel), c, parity);
    else
        binaryops::prune(mask, Kernel(kernel), c, parity);
    // Thickening adds pixels, so its delta is what is new in the mask. Thinning and pruning remove
    // pixels, so theirs is what the original had and the mask lacks. Using one formula for all
    // three would give an empty plane for the others.
    if (delta)
        mask = which == 1 ? cv::Mat(mask & ~original) : cv::Mat(original & ~mask);
    storeMask(destination, mask);
    return 1;
}

int CBitplaneOperators::DoBinaryThin(int bitplane, int kernel, int cycles)
{
    return topologyOperation(0, bitplane, bitplane, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryThicken(int bitplane, int kernel, int cycles)
{
    return topologyOperation(1, bitplane, bitplane, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryPrune(int bitplane, int kernel, int cycles)
{
    return topologyOperation(2, bitplane, bitplane, kernel, cycles, false);
}

int CBitplaneOperators::DoBinaryDeltaThin(int source, int destination, int kernel, int cycles)
{
    return topologyOperation(0, source, destination, kernel, cycles, true);
}

int CBitplaneOperators::DoBinaryDeltaThicken(int source, int destination, int kernel, int cycles)
{
    return topologyOperation(1, source, destination, kernel, cycles, true);
}

int CBitplaneOperators::DoBinaryDeltaPrune(int source, int destination, int kernel, int cycles)
{
    return topologyOperation(2, source, destination, kernel, cycles, true);
}

// ---- Filling, separation, borders

int CBitplaneOperators::DoBinaryFill(int bitplane)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    if (region().isEmpty())
        return 1;
    // Only the region is extracted, so the filling sees the region's edge as the edge of the
    // picture and knows nothing of pixels beyond it.
    cv::Mat mask = planeMask(bitplane);
    binaryops::fillHoles(mask);
    storeMask(bitplane, mask);
    return 1;
}

int CBitplaneOperators::DoBinaryBoundaryFill(int bitplane)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    if (region().isEmpty())
        return 1;
    cv::Mat mask = planeMask(bitplane);
    binaryops::boundaryFill(mask);
    storeMask(bitplane, mask);
    return 1;
}

int CBitplaneOperators::DoBinarySeparate(int bitplane, int cycles)
{
    if (!holdsData() || !acceptsPlane(bitplane) || cycles < 0)
        return 0;
    if (region().isEmpty())
        return 1;
    cv::Mat mask = planeMask(bitplane);
    binaryops::separate(mask, cycles);
    storeMask(bitplane, mask);
    return 1;
}

int CBitplaneOperators::DoBinaryWatershedSeparate(int bitplane, int minimumVariation)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    if (region().isEmpty())
        return 1;
    cv::Mat mask = planeMask(bitplane);
    // Negative variations count as 0 and are not refused.
    binaryops::watershedSeparate(mask, std::max(0, minimumVariation));
    storeMask(bitplane, mask);
    return 1;
}

// Erases the objects that touch the chosen sides of the region; a non-zero argument switches a
// side on. The sides are those of the region, so with an ROI an object is erased at the ROI's edge
// even if it lies far from the image's edge.
int CBitplaneOperators::DoBinaryBorderElimination(int bitplane, int top, int right, int bottom, int left)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    if (region().isEmpty())
        return 1;
    BlobLabelling objects;
    labelPlane(bitplane, objects);
    const QRect r = region();
    std::vector<char> selected(std::size_t(objects.count()), 0);
    for (const BlobStats &s : objects.stats()) {
        const QRect &b = s.boundingRect;
        // Both rectangles are in image coordinates, and QRect's right() and bottom() name the last
        // column and row inside. For a region covering rows 10 to 19, an object touches the top if
        // its box begins at row 10 and the bottom if its box ends at row 19.
        selected[std::size_t(s.label - 1)] = (top && b.top() == r.top()) || (right && b.right() == r.right())
                                             || (bottom && b.bottom() == r.bottom())
                                             || (left && b.left() == r.left());
    }
    // Destination 0 means that the selected objects are erased and moved nowhere.
    transferObjects(bitplane, 0, objects, selected);
    return 1;
}

// ---- Logic and copies

int CBitplaneOperators::DoBinaryBoolean(int first, int second, int operation, int destination)
{
    if (!holdsData() || !acceptsPlane(first) || !acceptsPlane(second) || !acceptsPlane(destination))
        return 0;
    if (operation < 0 || operation > 6) {
        m_refusal = QStringLiteral("Logical operator %1 does not exist.").arg(operation);
        return 0;
    }
    const int sa = first - 1;
    const int sb = second - 1;
    const std::uint16_t d = bitOf(destination);
    const std::uint16_t keep = std::uint16_t(~d);
    forEachRegionRow([&](std::uint16_t *row, int width) {
        for (int x = 0; x < width; ++x) {
            // Both operands are read from the word before it is written, so the destination may be
            // one of them. Shifting each down to bit 0 makes them comparable although they come
            // from different planes.
            const unsigned a = (row[x] >> sa) & 1u;
            const unsigned b = (row[x] >> sb) & 1u;
            unsigned r = 0;
            switch (operation) {
            case 0: r = a | b; break;
            case 1: r = a & b; break;
            case 2: r = a ^ b; break;
            // Inverts by xor with 1 because ~ would set all the higher bits too, and the test r ?
            // d : 0 below would then always find a non-zero value.
            case 3: r = (a | b) ^ 1u; break;
            case 4: r = (a & b) ^ 1u; break;
            case 5: r = (a ^ b) ^ 1u; break;
            default: r = a & (b ^ 1u); break;
            }
            row[x] = std::uint16_t((row[x] & keep) | (r ? d : 0));
        }
    });
    return 1;
}

int CBitplaneOperators::DoBinaryCopy(int source, int destination)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination))
        return 0;
    // The whole word is evaluated before it is assigned, so copying a plane onto itself leaves it
    // unchanged, and inverting a plane in place works in the same way.
    const std::uint16_t s = bitOf(source);
    const std::uint16_t d = bitOf(destination);
    forEachRegionRow([&](std::uint16_t *row, int width) {
        for (int x = 0; x < width; ++x)
            row[x] = std::uint16_t((row[x] & ~d) | ((row[x] & s) ? d : 0));
    });
    return 1;
}

int CBitplaneOperators::DoBinaryInvert(int source, int destination)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination))
        return 0;
    const std::uint16_t s = bitOf(source);
    const std::uint16_t d = bitOf(destination);
    forEachRegionRow([&](std::uint16_t *row, int width) {
        for (int x = 0; x < width; ++x)
            row[x] = std::uint16_t((row[x] & ~d) | ((row[x] & s) ? 0 : d));
    });
    return 1;
}

int CBitplaneOperators::DoBinaryClear(int bitplane)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    // Clears the plane only within the region; its pixels outside the ROI stay.
    const std::uint16_t keep = std::uint16_t(~bitOf(bitplane));
    forEachRegionRow([&](std::uint16_t *row, int width) {
        for (int x = 0; x < width; ++x)
            row[x] &= keep;
    });
    return 1;
}

int CBitplaneOperators::DoBinaryClearOutsideROI(int bitplane, int clearTouching)
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return 0;
    const QRect r = region();
    if (r.isEmpty())
        return 1; // no region: nothing is taken to be outside it
    const std::uint16_t keep = std::uint16_t(~bitOf(bitplane));
    // Walks the whole image straight through m_words, as the usual row helper covers only the
    // region, the very part that must be kept here.
    for (int y = 0; y < m_height; ++y) {
        std::uint16_t *row = m_words.data() + std::size_t(y) * m_width;
        const bool rowInside = y >= r.top() && y <= r.bottom();
        for (int x = 0; x < m_width; ++x)
            if (!rowInside || x < r.left() || x > r.right())
                row[x] &= keep;
    }
    // Afterwards erases the objects that reach any side of the region, including those the
    // clearing has just cut off at its edge. Without an ROI nothing lies outside, and only this
    // step has an effect.
    if (clearTouching)
        DoBinaryBorderElimination(bitplane, 1, 1, 1, 1);
    return 1;
}

// ---- Moving or clearing objects

int CBitplaneOperators::DoBinaryTrap(int source, int destination, int firstSize, int secondSize)
{
    if (!holdsData() || !acceptsPlane(source) || (destination != 0 && !acceptsPlane(destination)))
        return 0;
    if (region().isEmpty())
        return 1;
    // The limits may come in either order: 50 and 10 select objects of 10 to 50 pixels just as 10
    // and 50 do.
    const int lo = std::min(firstSize, secondSize);
    const int hi = std::max(firstSize, secondSize);
    BlobLabelling objects;
    labelPlane(source, objects);
    std::vector<char> selected(std::size_t(objects.count()), 0);
    for (const BlobStats &s : objects.stats())
        selected[std::size_t(s.label - 1)] = s.pixelCount >= lo && s.pixelCount <= hi;
    transferObjects(source, destination, objects, selected);
    return 1;
}

// Selects like DoBinaryTrap, but by an object's longest unbroken row or column of pixels instead
// of its pixel count. A solid object 5 wide and 3 high has size 5. Diagonal runs are not
// considered.
int CBitplaneOperators::DoBinaryChordSize(int source, int destination, int firstSize, int secondSize)
{
    if (!holdsData() || !acceptsPlane(source) || (destination != 0 && !acceptsPlane(destination)))
        return 0;
    if (region().isEmpty())
        return 1;
    const int lo = std::min(firstSize, secondSize);
    const int hi = std::max(firstSize, secondSize);
    BlobLabelling objects;
    labelPlane(source, objects);
    const cv::Mat &labels = objects.labels();
    // Longest run of an object's pixels along a row or a column.
    std::vector<int> longest(std::size_t(objects.count()), 0);
    // One counter for each column, carried from row to row, so that column runs are found in the
    // same top-down scan as row runs.
    std::vector<int> columnRun(std::size_t(labels.cols), 0);
    for (int y = 0; y < labels.rows; ++y) {
        const int *l = labels.ptr<int>(y);
        const int *above = y > 0 ? labels.ptr<int>(y - 1) : nullptr;
        int rowRun = 0;
        for (int x = 0; x < labels.cols; ++x) {
            const int L = l[x];
            if (!L) {
                rowRun = 0;
                columnRun[std::size_t(x)] = 0;
                continue;
            }
            // A run continues only if the neighbour has the same label, otherwise it starts again
            // at 1. Labels 1 1 0 1 in a row give run lengths 1, 2, 0, 1, so that row contributes 2
            // to object 1.
            rowRun = (x > 0 && l[x - 1] == L) ? rowRun + 1 : 1;
            columnRun[std::size_t(x)] = (above && above[x] == L) ? columnRun[std::size_t(x)] + 1 : 1;
            int &best = longest[std::size_t(L - 1)];
            best = std::max({best, rowRun, columnRun[std::size_t(x)]});
        }
    }
    std::vector<char> selected(std::size_t(objects.count()), 0);
    // The labelling gives an entry for each object, so longest and selected share the index label
    // - 1 that transferObjects expects.
    for (std::size_t i = 0; i < longest.size(); ++i)
        selected[i] = longest[i] >= lo && longest[i] <= hi;
    transferObjects(source, destination, objects, selected);
    return 1;
}

// Moves objects by a measured feature, with limits already in the image's own calibration.
// limitType 0 takes the objects inside the limits, both included, and 1 those outside. Destination
// 0 erases them.
int CBitplaneOperators::DoObjectTransferByLimit(int source, int destination, int feature,
                                                const CImageInfo *image, int limitType, double minimum,
                                                double maximum)
{
    if (!holdsData() || !acceptsPlane(source) || (destination != 0 && !acceptsPlane(destination))
        || feature < 0 || feature >= ObjectFeatureCount || (limitType != 0 && limitType != 1))
        return 0;
    const ObjectFeature f = ObjectFeature(feature);
    const bool intensity = f == ObjectFeature::Intensity || f == ObjectFeature::RedIntensity
                           || f == ObjectFeature::GreenIntensity || f == ObjectFeature::BlueIntensity;
    // A missing or unfitting image matters only to the four intensity features. For all others the
    // null pointer is passed on to the measurement.
    const cv::Mat *pixels = imagePixels(image, m_width, m_height);
    if (intensity && !pixels)
        return 0;
    if (f == ObjectFeature::AstmGrainSize && millimetresPerUnit(m_calibration.unit) <= 0) {
        m_refusal = QStringLiteral("The grain size needs an image calibrated in a length unit.");
        return 0;
    }
    if (region().isEmpty())
        return 1;
    BlobLabelling objects;
    labelPlane(source, objects);
    // Asks for just the one feature that is compared. The results are used in label order, entry i
    // standing for label i + 1.
    const std::vector<ObjectMeasurement> measured = measureObjects(objects, featureBit(f), m_calibration, pixels);
    std::vector<char> selected(measured.size(), 0);
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const double v = measured[i].value(f);
        const bool inside = v >= minimum && v <= maximum;
        // A value that is not a number fails both comparisons and so counts as not inside. It must
        // be excluded explicitly for limitType 1, or objects without a valid value would be moved
        // as lying outside.
        selected[i] = limitType == 0 ? inside : (!inside && !std::isnan(v));
    }
    transferObjects(source, destination, objects, selected);
    return 1;
}

// Takes limits in a unit of their own, converts them to the image's unit and leaves the selection
// to the overload without a unit.
int CBitplaneOperators::DoObjectTransferByLimit(int source, int destination, int feature,
                                                const CImageInfo *image, int limitType, double minimum,
                                                double maximum, const QString &limitUnit)
{
    // 0 stands for features without a length dimension, 1 for lengths and 2 for areas. A feature
    // number out of range also becomes 0, so it goes unconverted to the other overload, which
    // refuses it.
    const int dimension =
        feature >= 0 && feature < ObjectFeatureCount ? objectFeatureDimension(ObjectFeature(feature)) : 0;
    const QString unit = limitUnit.trimmed();
    const auto transfer = [&](double factor) {
        return DoObjectTransferByLimit(source, destination, feature, image, limitType, minimum * factor,
                                       maximum * factor);
    };
    if (dimension == 0 || unit.compare(m_calibration.unit.trimmed(), Qt::CaseInsensitive) == 0)
        return transfer(1.0);
    if (unit.compare(QLatin1String("pixels"), Qt::CaseInsensitive) == 0
        || unit.compare(QLatin1String("pixel"), Qt::CaseInsensitive) == 0) {
        // Pixels are counted as they lie: pixels that are not square would make no length in
        // pixels out of a calibrated one.
        const BlobCalibration calibration = m_calibration;
        // Measures with pixels of size 1 x 1, so lengths and areas come out in pixels and the
        // limits apply as given. The calibration belongs to the object, so it has to be put back
        // before returning, whatever transfer returned.
        m_calibration.pixelWidth = 1.0;
        m_calibration.pixelHeight = 1.0;
        const int done = transfer(1.0);
        m_calibration = calibration;
        return done;
    }
    // A result of 0 or less marks a unit that is no length. The limits' unit is judged first, so a
    // bad one is reported even if the image has no length unit either.
    const double from = millimetresPerUnit(unit);
    const double to = millimetresPerUnit(m_calibration.unit);
    const QString shown = dimension == 2 ? unit + QString::fromUtf8("\u00b2") : unit;
    if (from <= 0) {
        m_refusal = QStringLiteral("The limits' unit \"%1\" is no length unit.").arg(shown);
        return 0;
    }
    if (to <= 0) {
        m_refusal = QStringLiteral("Limits in %1 cannot be compared on an image that is not calibrated in a length "
                                   "unit (its unit is \"%2\"): calibrate the image, or give the limits in pixels.")
                        .arg(shown, m_calibration.unit);
        return 0;
    }
    // The factor is raised to the dimension because areas scale with its square. With from = 0.001
    // and to = 1, a length limit of 500 becomes 0.5 and an area limit of 500 becomes 0.0005.
    return transfer(std::pow(from / to, dimension));
}

// Moves each source object that shares at least one pixel with the intersecting plane. The object
// moves whole, not just the shared part.
int CBitplaneOperators::DoBinaryIntersectTransfer(int source, int intersecting, int destination)
{
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(intersecting)
        || (destination != 0 && !acceptsPlane(destination)))
        return 0;
    if (region().isEmpty())
        return 1;
    BlobLabelling objects;
    labelPlane(source, objects);
    const cv::Mat &labels = objects.labels();
    const std::uint16_t hit = bitOf(intersecting);
    std::vector<char> selected(std::size_t(objects.count()), 0);
    // The label image has no position in the words of its own, so y counts along with the rows
    // that forEachRegionRow delivers.
    int y = 0;
    forEachRegionRow([&](std::uint16_t *row, int width) {
        const int *l = labels.ptr<int>(y++);
        for (int x = 0; x < width; ++x)
            if (l[x] && (row[x] & hit))
                selected[std::size_t(l[x] - 1)] = 1;
    });
    // Runs only after the scan is complete. The intersecting plane may also be the destination,
    // and objects moved during the scan would then count as hits.
    transferObjects(source, destination, objects, selected);
    return 1;
}

// Moves source objects into the destination as long as it holds no more than objectCount groups. A
// source object that is near an object already there joins its group and moves in any case; groups
// made up only of source objects are admitted one by one until the count is reached. leftOver
// receives the number of source objects, not groups, that stay behind.
int CBitplaneOperators::DoBinaryCombine(int source, int destination, int xDistance, int yDistance,
                                        int thirdDistance, int objectCount, int &leftOver)
{
    // Set before any return, so the caller finds a defined value even after a refusal.
    leftOver = 0;
    if (!holdsData() || !acceptsPlane(source) || !acceptsPlane(destination) || objectCount < 1)
        return 0;
    if (region().isEmpty() || source == destination)
        return 1;
    BlobLabelling held, incoming;
    labelPlane(destination, held);
    labelPlane(source, incoming);

    // All objects of both planes, the destination's first; a group is a set of objects linked by
    // nearness (box gaps below the x and y distances, or a straight gap below the third).
    struct Item
    {
        QRect box;
        bool held;
        int index;
    };
    std::vector<Item> items;
    // Indices are stored as label - 1 within each plane's own labelling; the held flag tells which
    // of the two an index belongs to.
    for (const BlobStats &s : held.stats())
        items.push_back({s.boundingRect, true, s.label - 1});
    for (const BlobStats &s : incoming.stats())
        items.push_back({s.boundingRect, false, s.label - 1});
    // A union-find forest over the items: each starts as its own root, and objects linked through
    // a chain of near neighbours end up with the same root, even if the first and last are far
    // apart.
    std::vector<int> parent(items.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int i) {
        // Points each visited item at its grandparent on the way up, which keeps later searches
        // short. The root itself does not change.
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    std::vector<int> byLeft(items.size());
    std::iota(byLeft.begin(), byLeft.end(), 0);
    std::sort(byLeft.begin(), byLeft.end(),
              [&](int a, int b) { return items[std::size_t(a)].box.left() < items[std::size_t(b)].box.left(); });
    // The largest column gap at which two boxes can still be near: the first test needs gx below
    // xDistance, and the straight distance is never less than gx. Distances of 0 or less switch
    // off their test, since the comparisons are strict and gaps are never negative.
    const int reach = std::max(xDistance, thirdDistance);
    for (std::size_t i = 0; i < byLeft.size(); ++i) {
        const QRect &a = items[std::size_t(byLeft[i])].box;
        for (std::size_t j = i + 1; j < byLeft.size(); ++j) {
            const QRect &b = items[std::size_t(byLeft[j])].box;
            // Distance between the nearest columns (rows) of the two boxes; 0 when they overlap.
            const int gx = std::max(0, b.left() - a.right());
            if (gx >= reach)
                break; // boxes further right start further away still
            const int gy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
            const bool near = (gx < xDistance && gy < yDistance) || std::hypot(gx, gy) < thirdDistance;
            // Links the two roots, not the items themselves; linking the items would tear them out
            // of groups they had already joined.
            if (near)
                parent[std::size_t(find(byLeft[i]))] = find(byLeft[j]);
        }
    }

    // Marked at the roots after all links are made. If a source object lies near two destination
    // objects that are far from each other, it joins them, and they count as one group instead of
    // two.
    std::vector<char> groupHeld(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].held)
            groupHeld[std::size_t(find(int(i)))] = 1;
    int groups = int(std::count(groupHeld.begin(), groupHeld.end(), 1));

    // New groups in raster order of their first object.
    std::vector<int> firstOf(items.size(), -1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].held)
            continue;
        const int g = find(int(i));
        const int f = firstOf[std::size_t(g)];
        const QRect &b = items[i].box;
        if (f < 0 || std::make_pair(b.top(), b.left()) < std::make_pair(items[std::size_t(f)].box.top(),
                                                                        items[std::size_t(f)].box.left()))
            firstOf[std::size_t(g)] = int(i);
    }
    std::vector<int> newGroups;
    for (std::size_t g = 0; g < items.size(); ++g)
        if (firstOf[g] >= 0 && !groupHeld[g])
            newGroups.push_back(int(g));
    std::sort(newGroups.begin(), newGroups.end(), [&](int a, int b) {
        const QRect &ra = items[std::size_t(firstOf[std::size_t(a)])].box;
        const QRect &rb = items[std::size_t(firstOf[std::size_t(b)])].box;
        return std::make_pair(ra.top(), ra.left()) < std::make_pair(rb.top(), rb.left());
    });
    std::vector<char> moveGroup(items.size(), 0);
    // Groups with an object in the destination are admitted beforehand, even if they alone exceed
    // objectCount. With 2 such groups, an objectCount of 3 and 4 new groups, only the first new
    // group moves.
    for (std::size_t g = 0; g < items.size(); ++g)
        moveGroup[g] = groupHeld[g];
    for (int g : newGroups)
        if (groups < objectCount) {
            moveGroup[std::size_t(g)] = 1;
            ++groups;
        }

    std::vector<char> selected(std::size_t(incoming.count()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].held)
            continue;
        const bool moves = moveGroup[std::size_t(find(int(i)))] != 0;
        selected[std::size_t(items[i].index)] = moves;
        // Counts single objects, so a rejected group of three adds 3.
        leftOver += moves ? 0 : 1;
    }
    transferObjects(source, destination, incoming, selected);
    return 1;
}

// ---- Grids

namespace {

// Sets columns x0..x1 (or rows) of a mask, clipped to it.
void fillColumns(cv::Mat &mask, int x0, int x1)
{
    x0 = std::max(0, x0);
    x1 = std::min(mask.cols - 1, x1);
    if (x0 <= x1)
        mask.colRange(x0, x1 + 1).setTo(255);
}

void fillRows(cv::Mat &mask, int y0, int y1)
{
    y0 = std::max(0, y0);
    y1 = std::min(mask.rows - 1, y1);
    if (y0 <= y1)
        mask.rowRange(y0, y1 + 1).setTo(255);
}

// First and last of `thickness` lines centred on `at` (the extra one of an even count after it).
std::pair<int, int> band(int at, int thickness)
{
    // Around 10, a thickness of 3 gives 9 to 11, of 2 gives 10 to 11 and of 4 gives 9 to 12. The
    // thickness must be at least 1; the ends may lie outside the mask and are clipped on filling.
    const int first = at - (thickness - 1) / 2;
    return {first, first + thickness - 1};
}

} // namespace

int CBitplaneOperators::DrawGrid(int bitplane, int countA, int countB, int withFrame, int thickness)
{
    if (!holdsData() || !acceptsPlane(bitplane) || countA < 0 || countB < 0 || thickness < 1)
        return 0;
    const QRect r = region();
    if (r.isEmpty())
        return 1;
    const int W = r.width();
    const int H = r.height();
    // More lines than pixels would only draw the same lines again.
    countA = std::min(countA, W);
    countB = std::min(countB, H);
    // Starts from the plane's present content, so the grid is added to what is already drawn.
    cv::Mat mask = planeMask(bitplane);
    // Count A vertical and count B horizontal lines divide the region into equal cells; the frame
    // lies along the region's edge, inside it.
    for (int i = 1; i <= countA; ++i) {
        // Positions span the first to the last column, 0 to W - 1: for W = 101 and 3 lines they
        // are 25, 50 and 75. Calculating in double rounds each position separately, so no error
        // adds up from line to line.
        const auto [x0, x1] = band(int(std::lround(double(i) * (W - 1) / (countA + 1))), thickness);
        fillColumns(mask, x0, x1);
    }
    for (int j = 1; j <= countB; ++j) {
        const auto [y0, y1] = band(int(std::lround(double(j) * (H - 1) / (countB + 1))), thickness);
        fillRows(mask, y0, y1);
    }
    if (withFrame) {
        fillColumns(mask, 0, thickness - 1);
        // For a thickness above the region's size the start is negative, and clipping turns the
        // frame into a full area.
        fillColumns(mask, W - thickness, W - 1);
        fillRows(mask, 0, thickness - 1);
        fillRows(mask, H - thickness, H - 1);
    }
    storeMask(bitplane, mask);
    return 1;
}

// Draws concentric circles and lines through the centre into the plane, adding to its content.
// Each pixel is decided by its distance from the ideal curve.
int CBitplaneOperators::DrawRadialGrid(int bitplane, int diagonalLines, int circles, int extendToFrame,
                                       int thickness)
{
    if (!holdsData() || !acceptsPlane(bitplane) || diagonalLines < 0 || circles < 0 || thickness < 1)
        return 0;
    const QRect r = region();
    if (r.isEmpty())
        return 1;
    const int W = r.width();
    const int H = r.height();
    // Centre and outer radius of the grid: the largest circle that fits the region.
    const double cx = (W - 1) / 2.0;
    const double cy = (H - 1) / 2.0;
    const double radius = (std::min(W, H) - 1) / 2.0;
    // The tiny addition keeps pixels that lie exactly half the thickness away from being lost on
    // one side through rounding, which would spoil the symmetry.
    const double halfWidth = thickness / 2.0 + 1e-9;
    // Keeps the circles at least one pixel apart once the radius reaches 1. The lines are capped
    // at 360, half a degree between neighbours.
    circles = std::min(circles, std::max(1, int(radius)));
    diagonalLines = std::min(diagonalLines, 360);
    cv::Mat mask = planeMask(bitplane);

    // Circles: the pixels whose centres lie within half the thickness of a circle's line. Drawn
    // from the geometry rather than by a rasteriser so that the grid is symmetric about its centre.
    if (circles > 0 && radius > 0) {
        const double step = radius / circles;
        const int x0 = std::max(0, int(std::floor(cx - radius - halfWidth)));
        const int x1 = std::min(W - 1, int(std::ceil(cx + radius + halfWidth)));
        const int y0 = std::max(0, int(std::floor(cy - radius - halfWidth)));
        const int y1 = std::min(H - 1, int(std::ceil(cy + radius + halfWidth)));
        for (int y = y0; y <= y1; ++y) {
            uchar *row = mask.ptr<uchar>(y);
            for (int x = x0; x <= x1; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // Only the nearest circle needs testing. With radius 50 and 2 circles the step is
                // 25: a pixel at 24.6 belongs to circle 1, is 0.4 away and is drawn at thickness
                // 1. Near the centre the rounding gives 0, which the lower bound raises to 1;
                // otherwise a dot would appear as a circle of radius 0.
                const int k = std::clamp(int(std::lround(d / step)), 1, circles);
                if (std::abs(d - k * step) <= halfWidth)
                    row[x] = 255;
            }
        }
    }

    // Lines through the centre, the first at 45 degrees (up and to the right), evenly spread over
    // half a turn; they end on the outer circle, or at the region's edge when extended.
    constexpr double Pi = 3.14159265358979323846;
    for (int k = 0; k < diagonalLines; ++k) {
        const double a = Pi / 4 + Pi * k / diagonalLines;
        const double ux = std::cos(a);
        // Negated because rows count downwards, while the angle turns upwards from the right.
        const double uy = -std::sin(a);
        // Projects the pixel onto the line's direction to get its distance from the centre along
        // the line, and compares that with the outer radius. Extended lines skip the test and are
        // bounded by the region alone.
        auto within = [&](double x, double y) {
            return extendToFrame || std::abs((x - cx) * ux + (y - cy) * uy) <= radius + 1e-9;
        };
        // Steps along the axis in which the line advances faster. This leaves no gaps, and the
        // divisor is never below about 0.707, so a vertical line does not lead to a division by
        // zero.
        if (std::abs(ux) >= std::abs(uy)) {
            // Shallow: every column holds the rows within half the thickness of the line.
            const double half = halfWidth / std::abs(ux);
            for (int x = 0; x < W; ++x) {
                const double yc = cy + (x - cx) * uy / ux;
                for (int y = std::max(0, int(std::ceil(yc - half))); y <= std::min(H - 1, int(std::floor(yc + half))); ++y)
                    if (within(x, y))
                        mask.at<uchar>(y, x) = 255;
            }
        } else {
            // Steep: the same with the axes exchanged, so every row holds the columns near the
            // line.
            const double half = halfWidth / std::abs(uy);
            for (int y = 0; y < H; ++y) {
                const double xc = cx + (y - cy) * ux / uy;
                uchar *row = mask.ptr<uchar>(y);
                for (int x = std::max(0, int(std::ceil(xc - half))); x <= std::min(W - 1, int(std::floor(xc + half))); ++x)
                    if (within(x, y))
                        row[x] = 255;
            }
        }
    }
    storeMask(bitplane, mask);
    return 1;
}

// ---- Measurements

bool CBitplaneOperators::MeasureFieldFeatures(int bitplane, const CImageInfo *image,
                                              FieldMeasurement &result) const
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return false;
    const QRect r = region();
    // The mask starts at the region's corner, so that corner is passed along for its place in the
    // image. The image is optional; imagePixels turns an unfitting one into null. When the call is
    // refused, result is not touched.
    result = measureField(planeMask(bitplane), r.topLeft(), m_calibration,
                          imagePixels(image, m_width, m_height));
    return true;
}

bool CBitplaneOperators::MeasureObjectFeatures(int bitplane, std::uint32_t features,
                                               const CImageInfo *image,
                                               std::vector<ObjectMeasurement> &objects) const
{
    if (!holdsData() || !acceptsPlane(bitplane))
        return false;
    BlobLabelling labelled;
    labelPlane(bitplane, labelled);
    // Replaces the previous content of objects. Labelling covers only the region, so an object
    // crossing the ROI's edge is measured by its part inside.
    objects = measureObjects(labelled, features, m_calibration, imagePixels(image, m_width, m_height));
    return true;
}

/*
 * Keeps 16 one-bit planes as one 16-bit word per pixel and paints the shown ones over 24-bit
 * images. Words lie row by row without padding, so row y starts at width * y, and m_words holds
 * exactly m_width * m_height of them. Masks from callers are cut to 16 bits before they touch the
 * words or the shown mask. Merging reads the words and the shown mask but changes neither, so
 * planes can be hidden and shown again without loss. The stored copy is either empty or of the
 * same size as the words.
 */
#include "libs/bitplanes/BitplaneBuffer.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// Masks arrive as ints from dialogs, settings and files; only the 16 plane bits may take effect.
std::uint16_t planeBits(int mask)
{
    return static_cast<std::uint16_t>(mask & 0xFFFF);
}

std::size_t wordCount(int width, int height)
{
    // Widened before multiplying, so that large images do not overflow int. It also serves as the
    // offset of row y when called with (width, y).
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

constexpr std::array<COLORREF, CBitplaneBuffer::BitplaneCount> planeColors = {
    RGB(255, 0, 0),   RGB(0, 255, 0),     RGB(0, 0, 255),   RGB(255, 255, 0),
    RGB(0, 255, 255), RGB(255, 0, 255),   RGB(255, 128, 0), RGB(128, 0, 255),
    RGB(128, 255, 0), RGB(0, 128, 255),   RGB(255, 0, 128), RGB(0, 255, 128),
    RGB(128, 0, 0),   RGB(0, 128, 0),     RGB(0, 0, 128),   RGB(255, 255, 255),
};

// Index of the plane that wins the merge: the highest of the planes; -1 for none.
int topPlane(std::uint16_t planes)
{
    // Planes 0 and 2 give the word 5, whose bit width is 3, hence index 2; an empty word has width
    // 0 and gives -1.
    return std::bit_width(static_cast<unsigned>(planes)) - 1;
}

} // namespace

CBitplaneBuffer::CBitplaneBuffer(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_words(wordCount(m_width, m_height), 0)
    , m_roi(0, 0, m_width, m_height)
{
}

std::vector<std::uint16_t> CBitplaneBuffer::resized(const std::vector<std::uint16_t> &words,
                                                    int oldWidth, int oldHeight, int width,
                                                    int height)
{
    // New words start at zero, so added columns and rows have no planes set. Going from 4 x 3 to 6
    // x 2 keeps 4 words in each of 2 rows; row 1 is read from offset 4 and written at offset 6.
    std::vector<std::uint16_t> result(wordCount(width, height), 0);
    const int keepWidth = std::min(oldWidth, width);
    const int keepHeight = std::min(oldHeight, height);
    for (int y = 0; y < keepHeight; ++y) {
        std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(wordCount(oldWidth, y)), keepWidth,
                    result.begin() + static_cast<std::ptrdiff_t>(wordCount(width, y)));
    }
    return result;
}

bool CBitplaneBuffer::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    if (width == m_width && height == m_height)
        return true;

    // Decided before the size members change. A region covering the whole buffer grows or shrinks
    // with it; a smaller one stays as set and is clipped in workArea. Resizing replaces the
    // storage, so pointers obtained from GetBitplanes no longer hold afterwards.
    const bool roiIsWholeBuffer = m_roi == QRect(0, 0, m_width, m_height);
    m_words = resized(m_words, m_width, m_height, width, height);
    // The stored copy has to follow the size, because restoring assigns it to m_words as a whole.
    if (!m_copy.empty())
        m_copy = resized(m_copy, m_width, m_height, width, height);
    m_width = width;
    m_height = height;
    if (roiIsWholeBuffer)
        m_roi = QRect(0, 0, width, height);
    return true;
}

void CBitplaneBuffer::SetROI(const QRect &roi)
{
    // Kept as given, even if it reaches outside the buffer or is inverted; workArea normalizes and
    // clips it when it is used.
    m_roi = roi;
}

QRect CBitplaneBuffer::workArea(int imageWidth, int imageHeight) const
{
    const QRect shared(0, 0, std::min(m_width, imageWidth), std::min(m_height, imageHeight));
    return m_roi.normalized().intersected(shared);
}

std::uint16_t CBitplaneBuffer::GetSingleSelectedBitplane() const
{
    // Isolates the lowest shown plane: 6 (planes 1 and 2) gives 2. With several planes shown the
    // others are left out, and with none the result is 0.
    return static_cast<std::uint16_t>(m_shown & -m_shown);
}

int CBitplaneBuffer::GetSelectedBitplanesCount() const
{
    return std::popcount(m_shown);
}

bool CBitplaneBuffer::AreBitplanesSelected(int mask) const
{
    const std::uint16_t planes = planeBits(mask);
    // Every plane of the mask must be shown; an empty mask therefore gives true.
    return (m_shown & planes) == planes;
}

void CBitplaneBuffer::SetSelectedtBitplanes(int mask)
{
    m_shown = planeBits(mask);
}

void CBitplaneBuffer::AddBitplanesToSelection(int mask)
{
    m_shown |= planeBits(mask);
}

void CBitplaneBuffer::RemoveBitplanesFromSelection(int mask)
{
    m_shown &= static_cast<std::uint16_t>(~planeBits(mask));
}

void CBitplaneBuffer::SetBitplaneValue(int x, int y, int mask, bool value)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    std::uint16_t &word = m_words[wordCount(m_width, y) + static_cast<std::size_t>(x)];
    const std::uint16_t planes = planeBits(mask);
    word = value ? static_cast<std::uint16_t>(word | planes)
                 : static_cast<std::uint16_t>(word & ~planes);
}

bool CBitplaneBuffer::SetBitplaneData(int width, int height, const std::uint16_t *words)
{
    // Null words are accepted only for a size without pixels. The check also rules out the
    // negative sizes Resize would refuse, so m_words has width * height entries when the copy
    // below relies on it.
    if (width < 0 || height < 0 || (words == nullptr && wordCount(width, height) > 0))
        return false;
    // Called for the allocation and to bring the region and stored copy along; the words it keeps
    // are all overwritten next.
    Resize(width, height);
    std::copy_n(words, m_words.size(), m_words.begin());
    return true;
}

void CBitplaneBuffer::ClearAllBitplanes()
{
    std::fill(m_words.begin(), m_words.end(), 0);
}

void CBitplaneBuffer::ClearBitplanes(int mask)
{
    const auto keep = static_cast<std::uint16_t>(~planeBits(mask));
    for (std::uint16_t &word : m_words)
        word &= keep;
}

std::unique_ptr<CImageInfo> CBitplaneBuffer::GetBinaryImage(int bitplane) const
{
    // Exactly one plane is required: 0 and combinations such as 3 give null.
    if (GetIndexFromBitplaneCombination(bitplane) < 0)
        return nullptr;
    const std::uint16_t plane = planeBits(bitplane);
    auto image = std::make_unique<CImageInfo>();
    // A buffer without pixels, or a failed InitImage, returns the image object without painting
    // it, so a non-null result does not by itself mean there are pixels.
    if (m_width == 0 || m_height == 0 || !image->InitImage(m_width, m_height, 0))
        return image;
    cv::Mat &pixels = image->mat();
    for (int y = 0; y < m_height; ++y) {
        const std::uint16_t *words = m_words.data() + wordCount(m_width, y);
        auto *row = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < m_width; ++x) {
            const std::uint8_t value = (words[x] & plane) ? 255 : 0;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = value;
        }
    }
    return image;
}

void CBitplaneBuffer::MergeImageWithOverlay(CImageInfo &image) const
{
    MergeImageWithOverlay(image, QRect(0, 0, m_width, m_height));
}

void CBitplaneBuffer::MergeImageWithOverlay(CImageInfo &image, const QRect &area) const
{
    MergeImageWithOverlay(image, image, area);
}

void CBitplaneBuffer::MergeImageWithOverlay(const CImageInfo &source, CImageInfo &target, const QRect &area) const
{
    const cv::Mat &in = source.mat();
    cv::Mat &pixels = target.mat();
    // Both images must be 8-bit three-channel and equal in size, since they are addressed by the
    // same row and column offsets; otherwise the target stays untouched.
    if (pixels.empty() || pixels.type() != CV_8UC3 || in.type() != CV_8UC3 || in.size() != pixels.size())
        return;
    // With one shared pixel block the unpainted pixels are already in place, and every copy below
    // is skipped.
    const bool inPlace = in.data == pixels.data;
    const QRect whole(0, 0, pixels.cols, pixels.rows);
    const QRect part = area.normalized().intersected(whole);
    if (part.isEmpty())
        return;
    // Both rectangles are clipped to start at 0 or later, so this one either is empty or shares
    // its top-left corner with part. What remains of part is then a strip below and a strip to the
    // right. For a 10 x 8 image and a 6 x 5 buffer these are columns 0 to 9 of rows 5 to 7, and
    // columns 6 to 9 of rows 0 to 4.
    const QRect planes = part.intersected(QRect(0, 0, m_width, m_height));
    if (!inPlace) {
        // Pixels beyond the planes are copied as they are.
        for (const QRect &rest : {QRect(QPoint(part.left(), planes.isEmpty() ? part.top() : planes.bottom() + 1),
                                        part.bottomRight()),
                                  planes.isEmpty() ? QRect()
                                                   : QRect(QPoint(planes.right() + 1, planes.top()),
                                                           QPoint(part.right(), planes.bottom()))}) {
            if (!rest.isEmpty()) {
                const cv::Rect r(rest.x(), rest.y(), rest.width(), rest.height());
                in(r).copyTo(pixels(r));
            }
        }
    }
    if (planes.isEmpty())
        return;

    const std::uint16_t shown = m_shown; // a local: byte stores into the image cannot alias it
    const int left = planes.x();
    // This is the column just past the right edge, not a count of columns; the loops compare x
    // with it.
    const int width = planes.x() + planes.width();
    const std::size_t rowBytes = std::size_t(planes.width()) * 3;
    for (int y = planes.y(); y < planes.y() + planes.height(); ++y) {
        const std::uint16_t *words = m_words.data() + wordCount(m_width, y);
        const auto *from = in.ptr<std::uint8_t>(y);
        auto *row = pixels.ptr<std::uint8_t>(y);
        if (shown == 0) {
            if (!inPlace)
                std::memcpy(row + 3 * left, from + 3 * left, rowBytes);
            continue;
        }
        int x = left;
#if CV_SIMD
        // A vector of pixels at a time. Only the shown planes present in the block are painted,
        // lowest first, so the highest one wins; blocks without any, the usual case, are copied,
        // a run of them at once.
        constexpr int step = cv::v_uint8::nlanes, half = cv::v_uint16::nlanes;
        // The scan below reads four 16-bit words at a time and would run past the block if its
        // pixel count were not a multiple of four.
        static_assert(step % 4 == 0);
        const cv::v_uint16 vshown = cv::vx_setall_u16(shown), zero = cv::vx_setzero_u16();
        int unpainted = x; // start of the run of blocks not yet copied
        for (; x + step <= width; x += step) {
            // The planes present in the block: its words ORed four at a time, then folded.
            std::uint64_t any = 0;
            for (int i = 0; i < step; i += 4) {
                std::uint64_t four;
                std::memcpy(&four, words + x + i, sizeof four);
                any |= four;
            }
            any |= any >> 32;
            any |= any >> 16;
            unsigned present = unsigned(any) & shown; // the low 16 bits hold every word's planes
            if (present == 0)
                continue;
            // Copies the waiting run before this block is painted. With 16-pixel blocks from
            // column 0, two empty blocks and a painted third, x is 32 here: 32 pixels are copied
            // and the next run starts at 48.
            if (!inPlace && unpainted < x)
                std::memcpy(row + 3 * unpainted, from + 3 * unpainted, 3 * std::size_t(x - unpainted));
            unpainted = x + step;
            const cv::v_uint16 low = cv::vx_load(words + x) & vshown;
            const cv::v_uint16 high = cv::vx_load(words + x + half) & vshown;
            cv::v_uint8 blue, green, red;
            cv::v_load_deinterleave(from + 3 * x, blue, green, red);
            // Clearing the lowest set bit each round visits the planes in rising order, so a
            // higher plane overwrites a lower one, as topPlane decides for single pixels.
            for (; present != 0; present &= present - 1) {
                const int plane = std::countr_zero(present);
                const COLORREF color = planeColors[plane];
                const cv::v_uint16 bit = cv::vx_setall_u16(static_cast<std::uint16_t>(1u << plane));
                // Comparisons give 0xFFFF or 0 per word; packing saturates these to 0xFF or 0 per
                // byte, which makes one select mask for the pixels of both halves.
                const cv::v_uint8 set = cv::v_pack((low & bit) != zero, (high & bit) != zero);
                blue = cv::v_select(set, cv::vx_setall_u8(GetBValue(color)), blue);
                green = cv::v_select(set, cv::vx_setall_u8(GetGValue(color)), green);
                red = cv::v_select(set, cv::vx_setall_u8(GetRValue(color)), red);
            }
            cv::v_store_interleave(row + 3 * x, blue, green, red);
        }
        // Copies the run that reaches the last full block; if that block was painted, unpainted
        // equals x and nothing is left.
        if (!inPlace && unpainted < x)
            std::memcpy(row + 3 * unpainted, from + 3 * unpainted, 3 * std::size_t(x - unpainted));
#endif
        // Handles the pixels left over after the last full block, or the whole row where CV_SIMD
        // is off. Its result must match the vector path, or the colours would change near the
        // right edge.
        for (; x < width; ++x) {
            const int plane = topPlane(words[x] & shown);
            if (plane < 0) {
                if (!inPlace)
                    std::memcpy(row + 3 * x, from + 3 * x, 3);
                continue;
            }
            const COLORREF color = planeColors[plane];
            row[3 * x] = GetBValue(color);
            row[3 * x + 1] = GetGValue(color);
            row[3 * x + 2] = GetRValue(color);
        }
    }
}

void CBitplaneBuffer::StoreBitplanesInBitplaneBuffer()
{
    m_copy = m_words;
}

void CBitplaneBuffer::RestoreBitplanesFromBitplaneBuffer()
{
    // With nothing stored, restoring clears the planes: an empty copy stands for one with no
    // planes set.
    if (m_copy.empty())
        ClearAllBitplanes();
    else
        m_words = m_copy;
}

void CBitplaneBuffer::ClearAllBitplanesInBitplaneCopy()
{
    m_copy.clear();
    // clear alone keeps the capacity; this asks the vector to give back its two bytes per pixel.
    m_copy.shrink_to_fit();
}

std::uint16_t CBitplaneBuffer::GetBitplaneFromIndex(int index)
{
    if (index < 0 || index >= BitplaneCount)
        return 0;
    return static_cast<std::uint16_t>(1u << index);
}

int CBitplaneBuffer::GetIndexFromBitplaneCombination(int mask)
{
    // Bits above the 16 planes make the mask invalid here, whereas planeBits drops them: 0x10001
    // gives -1, not 0. A valid mask of 8 gives index 3.
    if (mask <= 0 || mask > 0xFFFF || !std::has_single_bit(static_cast<unsigned>(mask)))
        return -1;
    return std::countr_zero(static_cast<unsigned>(mask));
}

COLORREF CBitplaneBuffer::GetBitplanesColor(int mask)
{
    const std::uint16_t planes = planeBits(mask);
    // The empty mask is sorted out first because topPlane would give -1 as the index. A mask of 5
    // has plane 2 as its highest and gives blue.
    return planes == 0 ? RGB(0, 0, 0) : planeColors[topPlane(planes)];
}

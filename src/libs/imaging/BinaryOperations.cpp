#include "libs/imaging/BinaryOperations.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace binaryops {

namespace {

// Row bands for the parallel loops: enough to keep every thread busy, never below 16 rows.
int bandCount(int rows)
{
    const int threads = std::max(1, cv::getNumThreads());
    return std::clamp(rows / 16, 1, threads * 4);
}

// ---- Kernel shapes as rows of horizontal spans

struct Span
{
    int dy;
    int x0;
    int x1;
};

int kernelRadiusY(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Octagon:
        return 2;
    case Kernel::Horizontal:
        return 0;
    default:
        return 1;
    }
}

// The kernel's rows for an output row of the given image row parity. The hexagon sits on a lattice
// whose odd rows are shifted half a pixel right: an even row's upper and lower neighbours are the
// pixel straight above (below) and the one to its left, an odd row's the one straight above (below)
// and the one to its right.
int kernelSpans(Kernel kernel, int rowParity, Span *spans)
{
    switch (kernel) {
    case Kernel::Rectangle:
        spans[0] = {-1, -1, 1};
        spans[1] = {0, -1, 1};
        spans[2] = {1, -1, 1};
        return 3;
    case Kernel::Hexagon: {
        const int x0 = rowParity ? 0 : -1;
        spans[0] = {-1, x0, x0 + 1};
        spans[1] = {0, -1, 1};
        spans[2] = {1, x0, x0 + 1};
        return 3;
    }
    case Kernel::Octagon:
        spans[0] = {-2, -1, 1};
        spans[1] = {-1, -2, 2};
        spans[2] = {0, -2, 2};
        spans[3] = {1, -2, 2};
        spans[4] = {2, -1, 1};
        return 5;
    case Kernel::Cross:
        spans[0] = {-1, 0, 0};
        spans[1] = {0, -1, 1};
        spans[2] = {1, 0, 0};
        return 3;
    case Kernel::Horizontal:
        spans[0] = {0, -1, 1};
        return 1;
    case Kernel::Vertical:
        spans[0] = {-1, 0, 0};
        spans[1] = {0, 0, 0};
        spans[2] = {1, 0, 0};
        return 3;
    }
    return 0;
}

// ---- Kernel passes on packed rows
//
// A kernel pass reads padded rows: one extra word on either side and the bits past the width all
// hold the neutral value (set for erosion, clear for dilation), so that the region's edge neither
// erodes nor dilates anything and the inner loop needs no bounds checks.

std::uint64_t lastValidBits(int width)
{
    const int used = width % 64;
    return used == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << used) - 1;
}

// The row seen `s` pixels to the right (pixel x gets pixel x + s), s in -2..2.
inline std::uint64_t shifted(std::uint64_t left, std::uint64_t word, std::uint64_t right, int s)
{
    if (s == 0)
        return word;
    if (s > 0)
        return (word >> s) | (right << (64 - s));
    return (word << -s) | (left >> (64 + s));
}

// Sets the padding of a row whose stride words start at `row`.
void padRow(std::uint64_t *row, int stride, std::uint64_t lastValid, std::uint64_t neutral)
{
    row[-1] = neutral;
    row[stride] = neutral;
    row[stride - 1] = (row[stride - 1] & lastValid) | (neutral & ~lastValid);
}

// The row combined over a span of pixels: out[k] has pixel x set (erosion) when all pixels x + x0
// .. x + x1 of the padded row are set, or (dilation) when any is. The spans kernels use are
// spelled out, so that the shifts are constants.
template <bool Erode, int X0, int X1>
void combineSpanOf(const std::uint64_t *row, int stride, std::uint64_t *out)
{
    for (int k = 0; k < stride; ++k) {
        const std::uint64_t left = row[k - 1];
        const std::uint64_t word = row[k];
        const std::uint64_t right = row[k + 1];
        std::uint64_t acc = shifted(left, word, right, X0);
        for (int s = X0 + 1; s <= X1; ++s) // unrolled: the bounds are constants
            acc = Erode ? (acc & shifted(left, word, right, s)) : (acc | shifted(left, word, right, s));
        out[k] = acc;
    }
}

template <bool Erode>
void combineSpan(const std::uint64_t *row, int x0, int x1, int stride, std::uint64_t *out)
{
    if (x0 == -1 && x1 == 1)
        combineSpanOf<Erode, -1, 1>(row, stride, out);
    else if (x0 == -2 && x1 == 2)
        combineSpanOf<Erode, -2, 2>(row, stride, out);
    else if (x0 == -1 && x1 == 0)
        combineSpanOf<Erode, -1, 0>(row, stride, out);
    else if (x0 == 0 && x1 == 1)
        combineSpanOf<Erode, 0, 1>(row, stride, out);
    else
        combineSpanOf<Erode, 0, 0>(row, stride, out);
}

// A packed input row of a band with the span combinations made of it so far (at most two kinds
// are needed by any kernel besides the row itself).
struct RingRow
{
    std::vector<std::uint64_t> row; // padded
    std::vector<std::uint64_t> combined[2];
    int spanOf[2][2];
    int count = 0;

    const std::uint64_t *span(int x0, int x1, int stride, bool erode)
    {
        if (x0 == 0 && x1 == 0)
            return row.data() + 1;
        for (int i = 0; i < count; ++i)
            if (spanOf[i][0] == x0 && spanOf[i][1] == x1)
                return combined[i].data();
        CV_Assert(count < 2);
        combined[count].resize(std::size_t(stride));
        if (erode)
            combineSpan<true>(row.data() + 1, x0, x1, stride, combined[count].data());
        else
            combineSpan<false>(row.data() + 1, x0, x1, stride, combined[count].data());
        spanOf[count][0] = x0;
        spanOf[count][1] = x1;
        return combined[count++].data();
    }
};

// One kernel pass over a packed plane of width x height, in bands of rows run in parallel.
// `load(y, row)` packs input row y into `row` (stride words); input rows must not change while
// the pass runs, except that `emitRow(y, out, old)`, which gets every output row with the input row
// it replaces, may change row y once it has been emitted: the rows next to each band are packed
// before any band starts. True when any output row differs from its input row.
template <typename Load, typename Emit>
bool kernelPass(int width, int height, Kernel kernel, bool erode, int parity, Load load, Emit emitRow)
{
    if (width <= 0 || height <= 0)
        return false;
    const int ry = kernelRadiusY(kernel);
    const int stride = (width + 63) / 64;
    const int pitch = stride + 2;
    const std::uint64_t lastValid = lastValidBits(width);
    const std::uint64_t neutral = erode ? ~std::uint64_t(0) : 0;
    const int bands = bandCount(height);
    const int bandRows = (height + bands - 1) / bands;
    auto fill = [&](int y, std::vector<std::uint64_t> &row) {
        row.resize(std::size_t(pitch));
        load(y, row.data() + 1);
        padRow(row.data() + 1, stride, lastValid, neutral);
    };

    std::vector<RingRow> edges(std::size_t(bands + 1) * std::size_t(2 * ry));
    auto edge = [&](int band, int j) -> RingRow & { return edges[std::size_t(band) * 2 * ry + j]; };
    for (int b = 1; b < bands; ++b)
        for (int j = 0; j < 2 * ry; ++j) {
            const int y = b * bandRows - ry + j;
            if (y >= 0 && y < height)
                fill(y, edge(b, j).row);
        }

    std::vector<char> changed(std::size_t(bands), 0);
    cv::parallel_for_(
        cv::Range(0, bands),
        [&](const cv::Range &range) {
            const int ringRows = 2 * ry + 1;
            std::vector<RingRow> ring(static_cast<std::size_t>(ringRows));
            std::vector<std::uint64_t> out(static_cast<std::size_t>(stride));
            Span spans[5];
            const std::uint64_t *rows[5];
            for (int b = range.start; b < range.end; ++b) {
                const int y0 = b * bandRows;
                const int y1 = std::min(height, y0 + bandRows);
                if (y0 >= y1)
                    continue;
                // The band's own rows are packed just before they are first needed, which is
                // before they are emitted.
                auto input = [&](int y) -> RingRow * {
                    if (y < 0 || y >= height)
                        return nullptr;
                    if (y < y0)
                        return &edge(b, y - (y0 - ry));
                    if (y >= y1)
                        return &edge(b + 1, ry + (y - y1));
                    return &ring[std::size_t(y % ringRows)];
                };
                auto enter = [&](int y) {
                    RingRow &r = ring[std::size_t(y % ringRows)];
                    fill(y, r.row);
                    r.count = 0;
                };
                for (int y = y0; y < std::min(y1, y0 + ry); ++y)
                    enter(y);
                bool any = false;
                for (int y = y0; y < y1; ++y) {
                    if (y + ry < y1)
                        enter(y + ry);
                    const int n = kernelSpans(kernel, (parity + y) & 1, spans);
                    int used = 0;
                    for (int i = 0; i < n; ++i)
                        if (RingRow *r = input(y + spans[i].dy))
                            rows[used++] = r->span(spans[i].x0, spans[i].x1, stride, erode);
                    const std::uint64_t *old = input(y)->row.data() + 1;
                    std::uint64_t *o = out.data();
                    auto at = [&](int k) {
                        std::uint64_t acc = neutral;
                        for (int i = 0; i < used; ++i)
                            acc = erode ? (acc & rows[i][k]) : (acc | rows[i][k]);
                        return acc;
                    };
                    std::uint64_t diff = 0;
                    for (int k = 0; k < stride - 1; ++k) {
                        o[k] = at(k);
                        diff |= o[k] ^ old[k];
                    }
                    // The bits past the width are neutral in the input and clear in the output.
                    o[stride - 1] = at(stride - 1) & lastValid;
                    diff |= (o[stride - 1] ^ old[stride - 1]) & lastValid;
                    any |= diff != 0;
                    emitRow(y, out.data(), old, diff != 0);
                }
                changed[std::size_t(b)] = any;
            }
        },
        bands);
    return std::any_of(changed.begin(), changed.end(), [](char c) { return c != 0; });
}

// Packs `count` (at most 64) words: bit i is set when word i has `bit`.
inline std::uint64_t packWord(const std::uint16_t *w, int count, std::uint16_t bit)
{
    std::uint64_t acc = 0;
    int x = 0;
#if CV_SIMD128
    // The plane's bit moved to the sign bit survives a saturating pack to bytes, whose sign bits
    // then give 16 pixels at once.
    const int toSign = 15 - __builtin_ctz(bit);
    for (; x + 16 <= count; x += 16) {
        const cv::v_int16x8 a = cv::v_reinterpret_as_s16(cv::v_load(w + x)) << toSign;
        const cv::v_int16x8 b = cv::v_reinterpret_as_s16(cv::v_load(w + x + 8)) << toSign;
        const int m = cv::v_signmask(cv::v_pack(a, b));
        acc |= std::uint64_t(std::uint16_t(m)) << x;
    }
#endif
    for (; x < count; ++x)
        if (w[x] & bit)
            acc |= std::uint64_t(1) << x;
    return acc;
}

// Packs one row of words: bit x % 64 of word x / 64 is pixel x.
void packRow(const std::uint16_t *w, int width, std::uint16_t bit, std::uint64_t *out)
{
    const int stride = (width + 63) / 64;
    for (int k = 0; k < stride; ++k)
        out[k] = packWord(w + k * 64, std::min(64, width - k * 64), bit);
}

// Writes packed pixels into one bit of the words, eight words at a time. For every byte of pixels
// it holds the eight words with that bit as the byte's pixels and every other bit clear (256 x 8
// words, 4 KB), so that eight pixels cost one load from the table rather than spreading the byte
// over the words and comparing.
class BitWriter
{
public:
    explicit BitWriter(std::uint16_t bit)
        : m_bit(bit)
        , m_table(256 * 8)
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                m_table[std::size_t(8 * b + i)] = (b >> i & 1) ? bit : 0;
    }

    // Sets the bit of `width` words to the packed row `bits`, every word written.
    void writeRow(std::uint16_t *w, const std::uint64_t *bits, int width) const
    {
        const std::uint16_t keep = std::uint16_t(~m_bit);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint16x8 vkeep = cv::v_setall_u16(keep);
        auto write8 = [&](int at, std::uint64_t byte) {
            cv::v_store(w + at, (cv::v_load(w + at) & vkeep) | bitsOf(byte));
        };
        for (; x + 64 <= width; x += 64) {
            const std::uint64_t b = bits[x / 64];
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                write8(x + 8 * i, b >> (8 * i) & 0xFF);
        }
        for (; x + 8 <= width; x += 8)
            write8(x, bits[x / 64] >> (x % 64) & 0xFF);
#endif
        for (; x < width; ++x)
            w[x] = std::uint16_t((w[x] & keep) | ((bits[x / 64] >> (x % 64) & 1) ? m_bit : 0));
    }

    // Flips the bit in those of `count` (at most 64) words whose bit of `diff` is set. Without a
    // branch per pixel or per eight words: the changes of a kernel pass lie along the objects'
    // edges, in most blocks of 64 pixels but only a few to a block, where branches cost more in
    // mispredictions than the stores they save.
    void flipBlock(std::uint16_t *w, int count, std::uint64_t diff) const
    {
        int x = 0;
#if CV_SIMD128
        for (; x + 8 <= count; x += 8)
            cv::v_store(w + x, cv::v_load(w + x) ^ bitsOf(diff >> x & 0xFF));
#endif
        for (; x < count; ++x)
            if (diff >> x & 1)
                w[x] ^= m_bit;
    }

    // Flips the bit of a row of `width` words where the packed row `diff` is set.
    void flipRow(std::uint16_t *w, const std::uint64_t *diff, int width) const
    {
        const int stride = (width + 63) / 64;
        for (int k = 0; k < stride; ++k)
            if (diff[k])
                flipBlock(w + k * 64, std::min(64, width - k * 64), diff[k]);
    }

private:
#if CV_SIMD128
    cv::v_uint16x8 bitsOf(std::uint64_t byte) const
    {
        return cv::v_load(m_table.data() + 8 * byte);
    }
#endif

    std::uint16_t m_bit;
    std::vector<std::uint16_t> m_table;
};

// One kernel pass from `src` into `dst` (same size). True when a pixel changed.
bool morphPackedPass(const PackedPlane &src, PackedPlane &dst, Kernel kernel, bool erode, int parity)
{
    return kernelPass(
        src.width, src.height, kernel, erode, parity,
        [&](int y, std::uint64_t *row) { std::copy(src.row(y), src.row(y) + src.stride, row); },
        [&](int y, const std::uint64_t *out, const std::uint64_t *, bool) {
            std::copy(out, out + dst.stride, dst.row(y));
        });
}

// ---- The 8-neighbourhood: bit k of a configuration is neighbour k, anticlockwise from east.

constexpr int NeighbourDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int NeighbourDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// True for the configurations in which the centre pixel is simple for 8-connected objects on a
// 4-connected background: setting or clearing it changes neither the objects nor the holes.
const std::array<bool, 256> &simpleTable()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            int parent[8];
            for (int i = 0; i < 8; ++i)
                parent[i] = i;
            auto find = [&](int i) {
                while (parent[i] != i)
                    i = parent[i];
                return i;
            };
            auto components = [&](bool set, bool fourAdjacent) {
                for (int i = 0; i < 8; ++i)
                    parent[i] = i;
                for (int i = 0; i < 8; ++i)
                    for (int j = i + 1; j < 8; ++j) {
                        if (bool(c >> i & 1) != set || bool(c >> j & 1) != set)
                            continue;
                        const int dx = std::abs(NeighbourDx[i] - NeighbourDx[j]);
                        const int dy = std::abs(NeighbourDy[i] - NeighbourDy[j]);
                        const bool adjacent = fourAdjacent ? dx + dy == 1 : std::max(dx, dy) == 1;
                        if (adjacent)
                            parent[find(i)] = find(j);
                    }
            };
            components(true, false);
            int objects = 0;
            for (int i = 0; i < 8; ++i)
                objects += (c >> i & 1) && find(i) == i;
            components(false, true);
            // Background components count only when they hold a 4-neighbour of the centre.
            bool counted[8] = {};
            int holes = 0;
            for (int i = 0; i < 8; i += 2)
                if (!(c >> i & 1) && !counted[find(i)]) {
                    counted[find(i)] = true;
                    ++holes;
                }
            t[std::size_t(c)] = objects == 1 && holes == 1;
        }
        return t;
    }();
    return table;
}

// A direction on the square or the hexagonal lattice; the hexagonal diagonals depend on the row
// parity (see kernelSpans).
struct Direction
{
    int dxEven;
    int dxOdd;
    int dy;
};

constexpr Direction North{0, 0, -1}, South{0, 0, 1}, East{1, 1, 0}, West{-1, -1, 0};
constexpr Direction NorthEast{1, 1, -1}, SouthWest{-1, -1, 1}, NorthWest{-1, -1, -1}, SouthEast{1, 1, 1};
constexpr Direction HexNorthWest{-1, 0, -1}, HexNorthEast{0, 1, -1}, HexSouthWest{-1, 0, 1},
    HexSouthEast{0, 1, 1};

// The directions a kernel works in: the border sides that thinning and thickening work from in
// turn (opposite sides one after the other), and the neighbours that pruning counts.
std::vector<Direction> kernelDirections(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Rectangle:
    case Kernel::Octagon:
        return {North, South, East, West, NorthEast, SouthWest, NorthWest, SouthEast};
    case Kernel::Hexagon:
        return {West, East, HexNorthWest, HexSouthEast, HexNorthEast, HexSouthWest};
    case Kernel::Cross:
        return {North, South, East, West};
    case Kernel::Horizontal:
        return {West, East};
    case Kernel::Vertical:
        return {North, South};
    }
    return {};
}

// The neighbours pruning counts, in order round the pixel, and whether two that follow each other
// round it touch (so that a line's last pixel may have two neighbours at a corner).
struct NeighbourRing
{
    std::vector<Direction> ring;
    bool adjacentInTurn;
};

// The sides thinning works from, as bits of a neighbour configuration (east 0, north 2, west 4,
// south 6). A pixel whose only clear neighbours are diagonal is never simple, so the kernels that
// reach every side (the hexagon's upper and lower neighbours include the pixel straight above and
// below on every row) work from all four.
int thinningSides(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Horizontal:
        return 1 << 0 | 1 << 4;
    case Kernel::Vertical:
        return 1 << 2 | 1 << 6;
    default:
        return 1 << 0 | 1 << 2 | 1 << 4 | 1 << 6;
    }
}

NeighbourRing pruningRing(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Rectangle:
    case Kernel::Octagon:
        return {{East, NorthEast, North, NorthWest, West, SouthWest, South, SouthEast}, true};
    case Kernel::Hexagon:
        return {{East, HexNorthEast, HexNorthWest, West, HexSouthWest, HexSouthEast}, true};
    case Kernel::Cross:
        return {{East, North, West, South}, false};
    case Kernel::Horizontal:
        return {{East, West}, false};
    case Kernel::Vertical:
        return {{North, South}, false};
    }
    return {{}, false};
}

Direction opposite(const Direction &d)
{
    // On the hexagonal lattice the opposite of a diagonal swaps the parities' offsets.
    return {-d.dxOdd, -d.dxEven, -d.dy};
}

// A region mask with a one-pixel frame of background, values 0 or 1, and a list of the set pixels
// that touch the background.
class Grid
{
public:
    Grid(const cv::Mat &mask, int parity)
        : m_width(mask.cols), m_height(mask.rows), m_pitch(mask.cols + 2), m_parity(parity),
          m_pixels(std::size_t(m_pitch) * std::size_t(mask.rows + 2), 0),
          m_listed(m_pixels.size(), 0)
    {
        for (int y = 0; y < m_height; ++y) {
            const uchar *row = mask.ptr<uchar>(y);
            std::uint8_t *dst = m_pixels.data() + index(0, y);
            for (int x = 0; x < m_width; ++x)
                dst[x] = row[x] ? 1 : 0;
        }
        for (int k = 0; k < 8; ++k)
            m_offset[k] = NeighbourDy[k] * m_pitch + NeighbourDx[k];
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const int i = index(x, y);
                if (m_pixels[std::size_t(i)] && configuration(i) != 0xFF)
                    list(i);
            }
    }

    void store(cv::Mat &mask) const
    {
        for (int y = 0; y < m_height; ++y) {
            uchar *row = mask.ptr<uchar>(y);
            const std::uint8_t *src = m_pixels.data() + index(0, y);
            for (int x = 0; x < m_width; ++x)
                row[x] = src[x] ? 255 : 0;
        }
    }

    int index(int x, int y) const { return (y + 1) * m_pitch + x + 1; }
    bool inside(int i) const
    {
        const int x = i % m_pitch - 1;
        const int y = i / m_pitch - 1;
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    bool isSet(int i) const { return m_pixels[std::size_t(i)] != 0; }
    void set(int i, bool value) { m_pixels[std::size_t(i)] = value ? 1 : 0; }
    int configuration(int i) const
    {
        int c = 0;
        for (int k = 0; k < 8; ++k)
            c |= m_pixels[std::size_t(i + m_offset[k])] << k;
        return c;
    }
    int neighbour(int i, const Direction &d) const
    {
        const int y = i / m_pitch - 1;
        const int dx = ((y + m_parity) & 1) ? d.dxOdd : d.dxEven;
        return i + d.dy * m_pitch + dx;
    }
    int neighbour(int i, int k) const { return i + m_offset[k]; }
    std::size_t size() const { return m_pixels.size(); }
    int pitch() const { return m_pitch; }

    // When the object of pixel i fits in a 2 x 2 square, that square's top-left index; else -1.
    int smallComponentBlock(int i) const
    {
        for (int top : {i - m_pitch - 1, i - m_pitch, i - 1, i}) {
            const int cells[4] = {top, top + 1, top + m_pitch, top + m_pitch + 1};
            auto inBlock = [&](int j) { return j == cells[0] || j == cells[1] || j == cells[2] || j == cells[3]; };
            bool closed = true;
            for (int cell : cells) {
                if (!isSet(cell))
                    continue;
                for (int k = 0; k < 8 && closed; ++k) {
                    const int j = cell + m_offset[k];
                    closed = !isSet(j) || inBlock(j);
                }
            }
            if (closed)
                return top;
        }
        return -1;
    }

    // How much of the object lies around pixel i: its set pixels weighed with the 9 x 9 binomial
    // kernel, none beyond the frame; exact, so mirrored places give equal sums.
    std::int64_t occupancyAt(int i) const
    {
        static constexpr std::int64_t weights[9] = {1, 8, 28, 56, 70, 56, 28, 8, 1};
        const int rows = int(m_pixels.size()) / m_pitch;
        const int x0 = i % m_pitch;
        const int y0 = i / m_pitch;
        std::int64_t sum = 0;
        for (int dy = -4; dy <= 4; ++dy) {
            const int y = y0 + dy;
            if (y < 0 || y >= rows)
                continue;
            std::int64_t row = 0;
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = x0 + dx;
                if (x >= 0 && x < m_pitch)
                    row += weights[dx + 4] * m_pixels[std::size_t(y) * std::size_t(m_pitch) + std::size_t(x)];
            }
            sum += weights[dy + 4] * row;
        }
        return sum;
    }

    // Puts a set pixel on the border list once.
    void list(int i)
    {
        if (!m_listed[std::size_t(i)]) {
            m_listed[std::size_t(i)] = 1;
            m_border.push_back(i);
        }
    }
    // Lists the set 8-neighbours of a pixel that changed.
    void listNeighbours(int i)
    {
        for (int k = 0; k < 8; ++k) {
            const int j = i + m_offset[k];
            if (m_pixels[std::size_t(j)])
                list(j);
        }
    }
    // The border list without pixels that were cleared since.
    const std::vector<int> &border()
    {
        std::size_t n = 0;
        for (int i : m_border) {
            if (m_pixels[std::size_t(i)])
                m_border[n++] = i;
            else
                m_listed[std::size_t(i)] = 0;
        }
        m_border.resize(n);
        return m_border;
    }

private:
    int m_width;
    int m_height;
    int m_pitch;
    int m_parity;
    std::vector<std::uint8_t> m_pixels;
    std::vector<std::uint8_t> m_listed;
    std::vector<int> m_border;
    int m_offset[8];
};

// Labels of the 4-connected background areas of a mask.
int backgroundLabels(const cv::Mat &mask, cv::Mat &labels, cv::Mat &stats)
{
    cv::Mat background = mask == 0;
    cv::Mat centroids;
    return cv::connectedComponentsWithStats(background, labels, stats, centroids, 4, CV_32S);
}

} // namespace

// ---- Planes and words

cv::Mat extractPlane(const WordRegion &region, std::uint16_t bit)
{
    cv::Mat mask;
    extractPlane(region, bit, mask);
    return mask;
}

void extractPlane(const WordRegion &region, std::uint16_t bit, cv::Mat &mask)
{
    mask.create(region.height, region.width, CV_8UC1);
    cv::parallel_for_(
        cv::Range(0, region.height),
        [&](const cv::Range &rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const std::uint16_t *w = region.words + std::size_t(y) * region.stride;
                uchar *m = mask.ptr<uchar>(y);
                int x = 0;
#if CV_SIMD128
                const cv::v_uint16x8 vbit = cv::v_setall_u16(bit);
                const cv::v_uint16x8 zero = cv::v_setzero_u16();
                for (; x + 16 <= region.width; x += 16) {
                    const cv::v_uint16x8 a = cv::v_load(w + x) & vbit;
                    const cv::v_uint16x8 b = cv::v_load(w + x + 8) & vbit;
                    cv::v_store(m + x, cv::v_pack(a != zero, b != zero));
                }
#endif
                for (; x < region.width; ++x)
                    m[x] = (w[x] & bit) ? 255 : 0;
            }
        },
        bandCount(region.height));
}

void storePlane(const WordRegion &region, std::uint16_t bit, const cv::Mat &mask)
{
    const std::uint16_t keep = std::uint16_t(~bit);
    cv::parallel_for_(
        cv::Range(0, region.height),
        [&](const cv::Range &rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                std::uint16_t *w = region.words + std::size_t(y) * region.stride;
                const uchar *m = mask.ptr<uchar>(y);
                int x = 0;
#if CV_SIMD128
                const cv::v_uint16x8 vbit = cv::v_setall_u16(bit);
                const cv::v_uint16x8 vkeep = cv::v_setall_u16(keep);
                const cv::v_uint16x8 zero = cv::v_setzero_u16();
                for (; x + 16 <= region.width; x += 16) {
                    cv::v_uint16x8 lo, hi;
                    cv::v_expand(cv::v_load(m + x), lo, hi);
                    cv::v_store(w + x, (cv::v_load(w + x) & vkeep) | ((lo != zero) & vbit));
                    cv::v_store(w + x + 8, (cv::v_load(w + x + 8) & vkeep) | ((hi != zero) & vbit));
                }
#endif
                for (; x < region.width; ++x)
                    w[x] = std::uint16_t((w[x] & keep) | (m[x] ? bit : 0));
            }
        },
        bandCount(region.height));
}

PackedPlane::PackedPlane(int w, int h)
    : width(w), height(h), stride((w + 63) / 64), bits(std::size_t(stride) * std::size_t(std::max(0, h)), 0)
{
}

PackedPlane packPlane(const WordRegion &region, std::uint16_t bit)
{
    PackedPlane plane(region.width, region.height);
    cv::parallel_for_(
        cv::Range(0, region.height),
        [&](const cv::Range &rows) {
            for (int y = rows.start; y < rows.end; ++y)
                packRow(region.words + std::size_t(y) * region.stride, region.width, bit, plane.row(y));
        },
        bandCount(region.height));
    return plane;
}

PackedPlane packMask(const cv::Mat &mask)
{
    CV_Assert(mask.type() == CV_8UC1);
    PackedPlane plane(mask.cols, mask.rows);
    cv::parallel_for_(
        cv::Range(0, mask.rows),
        [&](const cv::Range &rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const uchar *m = mask.ptr<uchar>(y);
                std::uint64_t *out = plane.row(y);
                int x = 0;
#if CV_SIMD128
                // Sixteen bytes at a time: the sign bits of "byte != 0" are the pixels.
                const cv::v_uint8x16 zero = cv::v_setzero_u8();
                for (; x + 16 <= mask.cols; x += 16) {
                    const int bits = cv::v_signmask(cv::v_reinterpret_as_s8(cv::v_load(m + x) != zero));
                    out[x / 64] |= std::uint64_t(std::uint16_t(bits)) << (x % 64);
                }
#endif
                for (; x < mask.cols; ++x)
                    if (m[x])
                        out[x / 64] |= std::uint64_t(1) << (x % 64);
            }
        },
        bandCount(mask.rows));
    return plane;
}

cv::Mat unpackMask(const PackedPlane &plane)
{
    cv::Mat mask(plane.height, plane.width, CV_8UC1);
    for (int y = 0; y < plane.height; ++y) {
        const std::uint64_t *in = plane.row(y);
        uchar *m = mask.ptr<uchar>(y);
        for (int x = 0; x < plane.width; ++x)
            m[x] = (in[x / 64] >> (x % 64) & 1) ? 255 : 0;
    }
    return mask;
}

void storePacked(const WordRegion &region, std::uint16_t bit, const PackedPlane &plane,
                 const PackedPlane *previous)
{
    const BitWriter writer(bit);
    cv::parallel_for_(
        cv::Range(0, region.height),
        [&](const cv::Range &rows) {
            std::vector<std::uint64_t> diff(static_cast<std::size_t>(plane.stride));
            for (int y = rows.start; y < rows.end; ++y) {
                std::uint16_t *w = region.words + std::size_t(y) * region.stride;
                const std::uint64_t *in = plane.row(y);
                if (!previous) {
                    writer.writeRow(w, in, region.width);
                    continue;
                }
                // Only the pixels that changed: most words are not touched at all.
                const std::uint64_t *before = previous->row(y);
                for (int k = 0; k < plane.stride; ++k)
                    diff[std::size_t(k)] = in[k] ^ before[k];
                writer.flipRow(w, diff.data(), region.width);
            }
        },
        bandCount(region.height));
}

void clearWhereSet(PackedPlane &a, const PackedPlane &b)
{
    for (std::size_t i = 0; i < a.bits.size(); ++i)
        a.bits[i] &= ~b.bits[i];
}

bool morphWords(const WordRegion &region, std::uint16_t bit, Kernel kernel, bool erode)
{
    return morphWords(region, bit, bit, kernel, erode);
}

bool morphWords(const WordRegion &region, std::uint16_t sourceBit, std::uint16_t destinationBit, Kernel kernel,
                bool erode)
{
    // Each row of words is packed just before the pass needs it and gets its result written right
    // after, while it is still in the cache. In place only the pixels that changed are flipped;
    // into another plane every word is merged with the result (what that plane held is not packed
    // first). The source bits are never written there, so rows still to be read stay as they were.
    const int stride = (region.width + 63) / 64;
    const std::uint64_t lastValid = lastValidBits(region.width);
    const bool inPlace = sourceBit == destinationBit;
    auto wordRow = [&](int y) { return region.words + std::size_t(y) * region.stride; };
    const BitWriter writer(destinationBit);
    return kernelPass(
        region.width, region.height, kernel, erode, region.parity,
        [&](int y, std::uint64_t *row) { packRow(wordRow(y), region.width, sourceBit, row); },
        [&](int y, const std::uint64_t *out, const std::uint64_t *old, bool differs) {
            if (inPlace && !differs)
                return;
            std::uint16_t *w = wordRow(y);
            if (!inPlace) {
                writer.writeRow(w, out, region.width);
                return;
            }
            for (int k = 0; k < stride; ++k) {
                const int count = std::min(64, region.width - k * 64);
                std::uint64_t d = out[k] ^ old[k];
                if (k == stride - 1)
                    d &= lastValid;
                if (d)
                    writer.flipBlock(w + k * 64, count, d);
            }
        });
}

bool morphPacked(PackedPlane &plane, Kernel kernel, bool erode, int parity)
{
    PackedPlane result(plane.width, plane.height);
    const bool changed = morphPackedPass(plane, result, kernel, erode, parity);
    plane.bits.swap(result.bits);
    return changed;
}

bool morphMask(cv::Mat &mask, Kernel kernel, bool erode, int parity)
{
    PackedPlane plane = packMask(mask);
    const bool changed = morphPacked(plane, kernel, erode, parity);
    if (changed)
        mask = unpackMask(plane);
    return changed;
}

// ---- Thinning, thickening, pruning

void thin(cv::Mat &mask, Kernel kernel, int cycles, int parity)
{
    if (cycles == 0 || mask.empty())
        return;
    const std::array<bool, 256> &simple = simpleTable();
    const int sides = thinningSides(kernel);
    Grid grid(mask, parity);
    // Per pixel: 1 candidate of this pass, 2 chosen for clearing.
    std::vector<std::uint8_t> mark(grid.size(), 0);
    std::vector<int> candidates, chosen, kept;

    // A pair of 4-adjacent pixels can be cleared together when the second stays simple once the
    // first is gone; checking every such pair (and the objects that fit in a 2 x 2 square) is
    // what lets a whole pass clear its pixels at once without changing the topology.
    auto pairSimple = [&](int i, int k) {
        const int j = grid.neighbour(i, k);
        return simple[std::size_t(grid.configuration(j) & ~(1 << ((k + 4) & 7)))];
    };
    // Of two ridge pixels the one with less of the object around it goes; where both have as much
    // (a ridge on a line of symmetry), the one whose background lies further to the right and down,
    // so that all pairs of a straight ridge two pixels wide, whatever its direction, give up the
    // same side of it; and only then the later one in raster order. All of it is read from the
    // plane as it is, so that n cycles give what n runs of one cycle give.
    auto outwards = [&](int i) {
        int x = 0;
        int y = 0;
        for (int k = 0; k < 8; k += 2)
            if (!grid.isSet(grid.neighbour(i, k))) {
                x += NeighbourDx[k];
                y += NeighbourDy[k];
            }
        return std::pair(x + y, x - y);
    };
    auto loses = [&](int i, int j) {
        const std::int64_t si = grid.occupancyAt(i);
        const std::int64_t sj = grid.occupancyAt(j);
        if (si != sj)
            return si < sj;
        const std::pair<int, int> oi = outwards(i);
        const std::pair<int, int> oj = outwards(j);
        return oi != oj ? oi > oj : i > j;
    };

    for (int cycle = 0; cycles < 0 || cycle < cycles; ++cycle) {
        candidates.clear();
        for (int i : grid.border()) {
            const int c = grid.configuration(i);
            if ((~c & sides) && __builtin_popcount(unsigned(c)) >= 2 && simple[std::size_t(c)]) {
                candidates.push_back(i);
                mark[std::size_t(i)] = 1;
            }
        }
        // Every side at once, decided on the state before the pass: the result does not depend on
        // the image's orientation. Of two 4-adjacent candidates that may not go together (a ridge
        // two pixels wide) one goes in this very pass, the one that loses against every such
        // partner it has; waiting until nothing else could go would let the ridge's ends wear it
        // away pixel by pixel.
        chosen.clear();
        for (int i : candidates) {
            bool wins = false;
            for (int k = 0; k < 8 && !wins; k += 2) {
                const int j = grid.neighbour(i, k);
                if (!mark[std::size_t(j)] || pairSimple(i, k))
                    continue;
                wins = !loses(i, j);
            }
            if (!wins)
                chosen.push_back(i);
        }
        for (int i : chosen)
            mark[std::size_t(i)] = 2;
        // An object that fits in a 2 x 2 square and would go whole keeps its first pixel.
        kept.clear();
        for (int i : chosen) {
            const int block = grid.smallComponentBlock(i);
            if (block < 0)
                continue;
            int first = -1;
            bool whole = true;
            for (int b : {block, block + 1, block + grid.pitch(), block + grid.pitch() + 1})
                if (grid.isSet(b)) {
                    whole = whole && mark[std::size_t(b)] == 2;
                    if (first < 0)
                        first = b;
                }
            if (whole && first == i)
                kept.push_back(i);
        }
        for (int i : kept)
            mark[std::size_t(i)] = 1;
        bool changed = false;
        for (int i : chosen)
            if (mark[std::size_t(i)] == 2) {
                grid.set(i, false);
                changed = true;
            }
        for (int i : candidates)
            mark[std::size_t(i)] = 0;
        if (!changed)
            break;
        for (int i : chosen)
            if (!grid.isSet(i))
                grid.listNeighbours(i);
    }
    grid.store(mask);
}

void thicken(cv::Mat &mask, Kernel kernel, int cycles, int parity)
{
    if (cycles == 0 || mask.empty())
        return;
    const std::array<bool, 256> &simple = simpleTable();
    const std::vector<Direction> directions = kernelDirections(kernel);
    Grid grid(mask, parity);
    std::vector<int> candidates, edge;
    std::vector<std::uint8_t> chosen(std::size_t(mask.cols + 2) * std::size_t(mask.rows + 2), 0);
    for (int cycle = 0; cycles < 0 || cycle < cycles; ++cycle) {
        // One layer a cycle, as thinning takes one: every side grows from the object as it was
        // before the cycle. Grown from the pixels the sides before had added, a cycle of the
        // rectangle laid on three layers.
        edge.clear();
        for (int i : grid.border())
            if (grid.configuration(i) != 0xFF)
                edge.push_back(i);
        bool changed = false;
        for (const Direction &d : directions) {
            // Background pixels whose neighbour on this side is set grow into the object when that
            // neither joins two objects nor closes a hole.
            candidates.clear();
            const Direction back = opposite(d);
            for (int i : edge) {
                const int j = grid.neighbour(i, back);
                if (!grid.isSet(j) && grid.inside(j) && !chosen[std::size_t(j)]) {
                    chosen[std::size_t(j)] = 1;
                    candidates.push_back(j);
                }
            }
            for (int j : candidates) {
                chosen[std::size_t(j)] = 0;
                if (!simple[std::size_t(grid.configuration(j))])
                    continue;
                grid.set(j, true);
                grid.list(j);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    grid.store(mask);
}

void prune(cv::Mat &mask, Kernel kernel, int cycles, int parity)
{
    if (cycles == 0 || mask.empty())
        return;
    const NeighbourRing ring = pruningRing(kernel);
    const int n = int(ring.ring.size());
    Grid grid(mask, parity);
    std::vector<int> ends;
    for (int cycle = 0; cycles < 0 || cycle < cycles; ++cycle) {
        // End points: no neighbour, one, or two that touch each other. All end points of a cycle go
        // at once, so a line shortens from both ends alike.
        ends.clear();
        for (int i : grid.border()) {
            int count = 0;
            int first = -1;
            int last = -1;
            for (int k = 0; k < n; ++k)
                if (grid.isSet(grid.neighbour(i, ring.ring[std::size_t(k)]))) {
                    ++count;
                    if (first < 0)
                        first = k;
                    last = k;
                }
            const bool touching = count == 2 && ring.adjacentInTurn
                                  && (last - first == 1 || (first == 0 && last == n - 1));
            if (count <= 1 || touching)
                ends.push_back(i);
        }
        if (ends.empty())
            break;
        for (int i : ends)
            grid.set(i, false);
        for (int i : ends)
            grid.listNeighbours(i);
    }
    grid.store(mask);
}

// ---- Hull, seeds, separation, fills

void convexHull(cv::Mat &mask, int cycles)
{
    for (int cycle = 0; cycle < cycles; ++cycle) {
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        if (n <= 1)
            return;
        // The hull of an object's pixel centres is the hull of the first and last pixel of each row.
        std::vector<std::size_t> base(static_cast<std::size_t>(n));
        std::size_t total = 0;
        for (int i = 1; i < n; ++i) {
            base[std::size_t(i)] = total;
            total += std::size_t(stats.at<int>(i, cv::CC_STAT_HEIGHT));
        }
        std::vector<int> lo(total, std::numeric_limits<int>::max()), hi(total, -1);
        for (int y = 0; y < labels.rows; ++y) {
            const int *row = labels.ptr<int>(y);
            for (int x = 0; x < labels.cols; ++x) {
                const int L = row[x];
                if (!L)
                    continue;
                const std::size_t k = base[std::size_t(L)] + std::size_t(y - stats.at<int>(L, cv::CC_STAT_TOP));
                lo[k] = std::min(lo[k], x);
                hi[k] = std::max(hi[k], x);
            }
        }
        cv::Mat result = mask.clone();
        std::vector<cv::Point> points, hull;
        for (int L = 1; L < n; ++L) {
            const int top = stats.at<int>(L, cv::CC_STAT_TOP);
            const int height = stats.at<int>(L, cv::CC_STAT_HEIGHT);
            points.clear();
            for (int r = 0; r < height; ++r) {
                const std::size_t k = base[std::size_t(L)] + std::size_t(r);
                if (hi[k] < 0)
                    continue;
                points.emplace_back(lo[k], top + r);
                if (hi[k] != lo[k])
                    points.emplace_back(hi[k], top + r);
            }
            cv::convexHull(points, hull);
            // Every row of the box: the pixels whose centres lie on or between the hull's edges.
            for (int y = top; y < top + height; ++y) {
                double left = std::numeric_limits<double>::max();
                double right = std::numeric_limits<double>::lowest();
                for (std::size_t i = 0; i < hull.size(); ++i) {
                    const cv::Point a = hull[i];
                    const cv::Point b = hull[(i + 1) % hull.size()];
                    if (a.y == b.y) {
                        if (a.y == y) {
                            left = std::min(left, double(std::min(a.x, b.x)));
                            right = std::max(right, double(std::max(a.x, b.x)));
                        }
                        continue;
                    }
                    if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
                        continue;
                    const double x = a.x + double(y - a.y) * (b.x - a.x) / double(b.y - a.y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
                if (left > right)
                    continue;
                const int x0 = std::max(0, int(std::ceil(left - 1e-9)));
                const int x1 = std::min(mask.cols - 1, int(std::floor(right + 1e-9)));
                uchar *row = result.ptr<uchar>(y);
                for (int x = x0; x <= x1; ++x)
                    row[x] = 255;
            }
        }
        if (cv::countNonZero(result != mask) == 0)
            return;
        mask = result;
    }
}

cv::Mat ultimateErosion(const cv::Mat &mask, Kernel kernel, int parity)
{
    cv::Mat result = cv::Mat::zeros(mask.size(), CV_8UC1);
    cv::Mat current = mask.clone();
    cv::Mat labels;
    std::vector<char> survives;
    while (cv::countNonZero(current) > 0) {
        cv::Mat next = current.clone();
        if (!morphMask(next, kernel, true, parity)) {
            // Nothing erodes any more (objects held by the neutral region edge): what is left stays.
            result.setTo(255, current);
            break;
        }
        // An object of this step that holds no pixel of the next step is an ultimate residue.
        const int n = cv::connectedComponents(current, labels, 8, CV_32S);
        survives.assign(std::size_t(n), 0);
        for (int y = 0; y < labels.rows; ++y) {
            const int *l = labels.ptr<int>(y);
            const uchar *m = next.ptr<uchar>(y);
            for (int x = 0; x < labels.cols; ++x)
                if (m[x])
                    survives[std::size_t(l[x])] = 1;
        }
        for (int y = 0; y < labels.rows; ++y) {
            const int *l = labels.ptr<int>(y);
            uchar *r = result.ptr<uchar>(y);
            for (int x = 0; x < labels.cols; ++x)
                if (l[x] && !survives[std::size_t(l[x])])
                    r[x] = 255;
        }
        current = next;
    }
    return result;
}

void separate(cv::Mat &mask, int cycles)
{
    if (mask.empty())
        return;
    cv::Mat markers;
    if (cycles > 0) {
        markers = mask.clone();
        for (int i = 0; i < cycles; ++i)
            if (!morphMask(markers, Kernel::Rectangle, true, 0))
                break;
    } else {
        markers = ultimateErosion(mask, Kernel::Rectangle, 0);
    }
    cv::Mat labels;
    cv::connectedComponents(markers, labels, 8, CV_32S);

    // Breadth-first growth of all markers at once inside their objects. A pixel that would touch
    // two different markers' pixels becomes part of a cutting line, so no two grown objects touch,
    // not even diagonally. Pixels no marker reaches keep their value.
    const int W = mask.cols;
    const int H = mask.rows;
    constexpr int Line = -1;
    std::vector<int> queue;
    queue.reserve(std::size_t(cv::countNonZero(markers)));
    for (int y = 0; y < H; ++y) {
        const int *l = labels.ptr<int>(y);
        for (int x = 0; x < W; ++x)
            if (l[x] > 0)
                queue.push_back(y * W + x);
    }
    int *lab = labels.ptr<int>();
    const uchar *m = mask.ptr<uchar>();
    CV_Assert(labels.isContinuous() && mask.isContinuous());
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int p = queue[head];
        const int L = lab[p];
        const int px = p % W;
        const int py = p / W;
        for (int k = 0; k < 8; ++k) {
            const int qx = px + NeighbourDx[k];
            const int qy = py + NeighbourDy[k];
            if (qx < 0 || qy < 0 || qx >= W || qy >= H)
                continue;
            const int q = qy * W + qx;
            if (!m[q] || lab[q] != 0)
                continue;
            bool conflict = false;
            for (int j = 0; j < 8 && !conflict; ++j) {
                const int rx = qx + NeighbourDx[j];
                const int ry = qy + NeighbourDy[j];
                if (rx < 0 || ry < 0 || rx >= W || ry >= H)
                    continue;
                const int other = lab[ry * W + rx];
                conflict = other > 0 && other != L;
            }
            if (conflict) {
                lab[q] = Line;
            } else {
                lab[q] = L;
                queue.push_back(q);
            }
        }
    }
    mask.setTo(0, labels == Line);
}

namespace {

// Scratch space of one thread of the watershed, reused from object to object.
struct FloodSpace
{
    cv::Mat object;
    cv::Mat distance;
    std::vector<std::uint16_t> level;
    std::vector<int> start;
    std::vector<int> order;
    std::vector<int> basin;
    std::vector<int> parent;
    std::vector<std::uint16_t> peak;
};

// Cuts one object (label `label`, bounding box `box`) along the watershed lines of its distance
// to its own edge, clearing the line pixels in `mask`.
void separateObject(cv::Mat &mask, const cv::Mat &labels, int label, const cv::Rect &box, double minimumVariation,
                    FloodSpace &space)
{
    // The object with a frame of background where the image goes on; at the image's edge there is
    // no frame, so the edge does not count as background.
    const cv::Rect r = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) & cv::Rect(0, 0, mask.cols, mask.rows);
    cv::compare(labels(r), label, space.object, cv::CMP_EQ);
    cv::distanceTransform(space.object, space.distance, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    double maxDistance = 0;
    cv::minMaxLoc(space.distance, nullptr, &maxDistance);
    if (maxDistance <= 0)
        return;
    // Distances in sixteenths of a pixel, coarser only for objects too large for 16 bits.
    const double scale = std::min(16.0, 65000.0 / maxDistance);
    const int levels = int(maxDistance * scale + 0.5) + 1;
    const double h = std::max(0.0, minimumVariation) * scale;

    // Padded local coordinates, so that every pixel has eight neighbours to look at.
    const int W = r.width;
    const int H = r.height;
    const int pitch = W + 2;
    const int offsets[8] = {1, 1 - pitch, -pitch, -pitch - 1, -1, pitch - 1, pitch, pitch + 1};
    constexpr int Unvisited = -1;
    constexpr int Line = -2;
    space.level.assign(std::size_t(pitch) * std::size_t(H + 2), 0);
    space.start.assign(std::size_t(levels) + 1, 0);
    for (int y = 0; y < H; ++y) {
        const uchar *m = space.object.ptr<uchar>(y);
        const float *d = space.distance.ptr<float>(y);
        std::uint16_t *l = space.level.data() + std::size_t(y + 1) * pitch + 1;
        for (int x = 0; x < W; ++x)
            if (m[x]) {
                l[x] = std::uint16_t(d[x] * scale + 0.5f);
                ++space.start[std::size_t(levels - 1 - l[x])];
            }
    }
    // Object pixels from the highest level down, raster order within a level.
    int sum = 0;
    for (int &c : space.start) {
        const int n = c;
        c = sum;
        sum += n;
    }
    space.order.resize(std::size_t(sum));
    for (int y = 0; y < H; ++y) {
        const uchar *m = space.object.ptr<uchar>(y);
        for (int x = 0; x < W; ++x)
            if (m[x]) {
                const int p = (y + 1) * pitch + x + 1;
                space.order[std::size_t(space.start[std::size_t(levels - 1 - space.level[std::size_t(p)])]++)] = p;
            }
    }

    // Flooding from the maxima down. Each maximum starts a basin; where basins meet, the one whose
    // peak stands less than h above the meeting level joins the higher one, and a pixel between two
    // basins that both stand high enough becomes part of a cutting line.
    space.basin.assign(space.level.size(), Unvisited);
    space.parent.clear();
    space.peak.clear();
    std::vector<int> &parent = space.parent;
    auto find = [&](int b) {
        while (parent[std::size_t(b)] != b) {
            parent[std::size_t(b)] = parent[std::size_t(parent[std::size_t(b)])];
            b = parent[std::size_t(b)];
        }
        return b;
    };
    int roots[8];
    bool cut = false;
    for (int p : space.order) {
        const int here = space.level[std::size_t(p)];
        int n = 0;
        for (int offset : offsets) {
            const int b = space.basin[std::size_t(p + offset)];
            if (b < 0)
                continue;
            const int root = find(b);
            if (std::find(roots, roots + n, root) == roots + n)
                roots[n++] = root;
        }
        if (n == 0) {
            space.basin[std::size_t(p)] = int(parent.size());
            parent.push_back(int(parent.size()));
            space.peak.push_back(std::uint16_t(here));
            continue;
        }
        int main = roots[0];
        for (int i = 1; i < n; ++i)
            if (space.peak[std::size_t(roots[i])] > space.peak[std::size_t(main)])
                main = roots[i];
        int standing = 1;
        for (int i = 0; i < n; ++i) {
            const int root = roots[i];
            if (root == main)
                continue;
            if (double(space.peak[std::size_t(root)]) - here < h)
                parent[std::size_t(root)] = main;
            else
                ++standing;
        }
        space.basin[std::size_t(p)] = standing == 1 ? main : Line;
        cut |= standing > 1;
    }
    if (!cut)
        return;
    for (int y = 0; y < H; ++y) {
        const int *b = space.basin.data() + std::size_t(y + 1) * pitch + 1;
        uchar *out = mask.ptr<uchar>(r.y + y) + r.x;
        for (int x = 0; x < W; ++x)
            if (b[x] == Line)
                out[x] = 0;
    }
}

} // namespace

void watershedSeparate(cv::Mat &mask, double minimumVariation)
{
    if (mask.empty())
        return;
    // Objects are cut independently of each other, so they are worked on in parallel; each thread
    // writes only the pixels of its own objects.
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    cv::parallel_for_(
        cv::Range(1, n),
        [&](const cv::Range &range) {
            FloodSpace space;
            for (int label = range.start; label < range.end; ++label) {
                const int *st = stats.ptr<int>(label);
                if (st[cv::CC_STAT_AREA] < 3)
                    continue; // nothing to cut
                const cv::Rect box(st[cv::CC_STAT_LEFT], st[cv::CC_STAT_TOP], st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
                separateObject(mask, labels, label, box, minimumVariation, space);
            }
        },
        std::max(1, std::min(n - 1, cv::getNumThreads() * 16)));
}

void fillHoles(cv::Mat &mask)
{
    if (mask.empty())
        return;
    cv::Mat labels, stats;
    const int n = backgroundLabels(mask, labels, stats);
    std::vector<char> outside(std::size_t(n), 0);
    const int W = mask.cols;
    const int H = mask.rows;
    for (int x = 0; x < W; ++x) {
        outside[std::size_t(labels.at<int>(0, x))] = 1;
        outside[std::size_t(labels.at<int>(H - 1, x))] = 1;
    }
    for (int y = 0; y < H; ++y) {
        outside[std::size_t(labels.at<int>(y, 0))] = 1;
        outside[std::size_t(labels.at<int>(y, W - 1))] = 1;
    }
    for (int y = 0; y < H; ++y) {
        const int *l = labels.ptr<int>(y);
        uchar *row = mask.ptr<uchar>(y);
        for (int x = 0; x < W; ++x)
            if (l[x] && !outside[std::size_t(l[x])])
                row[x] = 255;
    }
}

void boundaryFill(cv::Mat &mask)
{
    if (mask.empty())
        return;
    cv::Mat labels, stats;
    const int n = backgroundLabels(mask, labels, stats);
    if (n <= 2)
        return; // no background, or one area only
    int largest = 1;
    for (int i = 2; i < n; ++i)
        if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    mask.setTo(255, (labels != largest) & (labels != 0));
}

} // namespace binaryops

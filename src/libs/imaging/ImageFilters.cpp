#include "libs/imaging/ImageFilters.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace imagefilters {

namespace {

using Table = std::array<uchar, 256>;

// Beyond the edge, the edge pixel repeated. Isolated, because CImageInfo's rows are a view into a
// wider padded buffer and OpenCV would otherwise read the padding bytes as pixels beyond the edge.
constexpr int kEdge = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;

// v = (in + before - 127.5) * slope + 127.5 + after, clamped, then the gamma curve; gamma in
// hundredths, above 100 brightens.
Table toneTable(double before, double slope, double after, int gamma)
{
    const double exponent = 100.0 / gamma;
    Table table{};
    for (int in = 0; in < 256; ++in) {
        double v = (in + before - 127.5) * slope + 127.5 + after;
        v = std::clamp(v, 0.0, 255.0);
        if (gamma != 100)
            v = 255.0 * std::pow(v / 255.0, exponent);
        table[in] = cv::saturate_cast<uchar>(v);
    }
    return table;
}

Table identityTable()
{
    Table table{};
    for (int i = 0; i < 256; ++i)
        table[i] = uchar(i);
    return table;
}

void applyTables(const cv::Mat &source, cv::Mat &target, const Table &blue, const Table &green,
                 const Table &red)
{
    cv::Mat lut(1, 256, CV_8UC3);
    auto *entry = lut.ptr<cv::Vec3b>();
    for (int i = 0; i < 256; ++i)
        entry[i] = cv::Vec3b(blue[i], green[i], red[i]);
    cv::LUT(source, lut, target);
}

void applyTable(cv::Mat &image, const Table &table)
{
    cv::LUT(image, cv::Mat(1, 256, CV_8U, const_cast<uchar *>(table.data())), image);
}

int clampCycles(int cycles) { return std::clamp(cycles, 0, kMaxCycles); }

// |response| of a kernel, saturated to 8 bits.
void absoluteResponse(const cv::Mat &image, const cv::Mat &kernel, cv::Mat &out)
{
    cv::Mat response;
    cv::filter2D(image, response, CV_16S, kernel, cv::Point(-1, -1), 0, kEdge);
    cv::convertScaleAbs(response, out);
}

// min(255, |x response| + |y response|)
void gradientSum(cv::Mat &image, const cv::Mat &kernelX, const cv::Mat &kernelY)
{
    cv::Mat x;
    cv::Mat y;
    absoluteResponse(image, kernelX, x);
    absoluteResponse(image, kernelY, y);
    cv::add(x, y, image);
}

const cv::Mat &square3() { static const cv::Mat k = cv::Mat::ones(3, 3, CV_8U); return k; }
const cv::Mat &cross3()
{
    static const cv::Mat k = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    return k;
}

void kirsch(cv::Mat &image)
{
    // The eight outer cells of a 3 x 3 kernel clockwise from the top left; the first compass kernel
    // has 5 on the top row and -3 on the other outer cells, each next one is turned by 45 degrees.
    static const int ring[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
    cv::Mat best;
    cv::Mat response;
    for (int turn = 0; turn < 8; ++turn) {
        cv::Mat kernel = cv::Mat::zeros(3, 3, CV_32F);
        for (int i = 0; i < 8; ++i)
            kernel.at<float>(ring[i][0], ring[i][1]) = ((i - turn + 8) % 8) < 3 ? 5.f : -3.f;
        cv::filter2D(image, response, CV_16S, kernel, cv::Point(-1, -1), 0, kEdge);
        if (best.empty())
            best = response.clone();
        else
            cv::max(best, response, best);
    }
    best.convertTo(image, CV_8U); // negatives to 0, large values to 255
}

void delineateOnce(cv::Mat &image)
{
    cv::Mat low;
    cv::Mat high;
    cv::erode(image, low, square3(), cv::Point(-1, -1), 1, kEdge);
    cv::dilate(image, high, square3(), cv::Point(-1, -1), 1, kEdge);
    cv::Mat below;
    cv::Mat above;
    cv::subtract(image, low, below);
    cv::subtract(high, image, above);
    // Ties keep their value: a pixel midway has no side to move to.
    cv::Mat toLow = below < above;
    cv::Mat toHigh = below > above;
    low.copyTo(image, toLow);
    high.copyTo(image, toHigh);
}

// Golay's L elements as foreground (containing the centre) and background kernels, in the order
// straight, diagonal, each turned by 90 degrees four times.
struct HitMiss
{
    cv::Mat foreground;
    cv::Mat background;
};

const std::vector<HitMiss> &golayL()
{
    static const std::vector<HitMiss> elements = [] {
        // 'f' foreground, 'b' background, '.' either.
        const char *straight[3] = {"bbb", ".f.", "fff"};
        const char *diagonal[3] = {".bb", "ffb", ".f."};
        auto make = [](const char *rows[3]) {
            HitMiss e{cv::Mat::zeros(3, 3, CV_8U), cv::Mat::zeros(3, 3, CV_8U)};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    if (rows[r][c] == 'f')
                        e.foreground.at<uchar>(r, c) = 1;
                    else if (rows[r][c] == 'b')
                        e.background.at<uchar>(r, c) = 1;
                }
            }
            return e;
        };
        std::vector<HitMiss> out;
        HitMiss s = make(straight);
        HitMiss d = make(diagonal);
        for (int turn = 0; turn < 4; ++turn) {
            out.push_back({s.foreground.clone(), s.background.clone()});
            out.push_back({d.foreground.clone(), d.background.clone()});
            for (HitMiss *e : {&s, &d}) {
                cv::rotate(e->foreground, e->foreground, cv::ROTATE_90_CLOCKWISE);
                cv::rotate(e->background, e->background, cv::ROTATE_90_CLOCKWISE);
            }
        }
        return out;
    }();
    return elements;
}

// One cycle of grey thinning: for each element in turn, a pixel that is the minimum of its
// foreground cells and lies above every background cell drops to the largest background value.
void thinOnce(cv::Mat &image)
{
    cv::Mat fg;
    cv::Mat bg;
    for (const HitMiss &e : golayL()) {
        cv::erode(image, fg, e.foreground, cv::Point(-1, -1), 1, kEdge);
        cv::dilate(image, bg, e.background, cv::Point(-1, -1), 1, kEdge);
        cv::Mat hit = (bg < image) & (fg == image);
        bg.copyTo(image, hit);
    }
}

// ---- Watershed

constexpr int kLine = -1;
constexpr int kWall = -2;
constexpr int kQueued = -3;

// The image with a one-pixel frame, so that neighbour offsets need no bounds checks.
struct Grid
{
    int width;
    int height;
    int stride;
    std::vector<int> offsets;

    Grid(int w, int h, bool eight) : width(w), height(h), stride(w + 2)
    {
        offsets = {-stride, -1, 1, stride};
        if (eight) {
            for (int o : {-stride - 1, -stride + 1, stride - 1, stride + 1})
                offsets.push_back(o);
        }
    }
    std::size_t cells() const { return std::size_t(stride) * (height + 2); }
    int index(int x, int y) const { return (y + 1) * stride + x + 1; }
};

// Morphological reconstruction by erosion of `marker` (>= mask) over `mask`, in place on `marker`
// (Vincent's hybrid algorithm: two scans, then a FIFO propagation). Frame cells hold 0xFFFF in both.
void reconstructByErosion(const Grid &grid, std::vector<std::uint16_t> &marker,
                          const std::vector<std::uint16_t> &mask)
{
    // Neighbours already visited by a forward raster scan.
    std::vector<int> before;
    std::vector<int> after;
    for (int o : grid.offsets)
        (o < 0 ? before : after).push_back(o);

    for (int y = 0; y < grid.height; ++y) {
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p) {
            std::uint16_t v = marker[p];
            for (int o : before)
                v = std::min(v, marker[p + o]);
            marker[p] = std::max(v, mask[p]);
        }
    }
    std::vector<int> fifo;
    for (int y = grid.height - 1; y >= 0; --y) {
        for (int p = grid.index(grid.width - 1, y), end = p - grid.width; p > end; --p) {
            std::uint16_t v = marker[p];
            for (int o : after)
                v = std::min(v, marker[p + o]);
            v = std::max(v, mask[p]);
            marker[p] = v;
            for (int o : after) {
                const int q = p + o;
                if (marker[q] > v && marker[q] > mask[q]) {
                    fifo.push_back(p);
                    break;
                }
            }
        }
    }
    for (std::size_t head = 0; head < fifo.size(); ++head) {
        const int p = fifo[head];
        for (int o : grid.offsets) {
            const int q = p + o;
            if (marker[q] > marker[p] && marker[q] != mask[q]) {
                marker[q] = std::max(marker[p], mask[q]);
                fifo.push_back(q);
            }
        }
        if (head > (1u << 20) && head * 2 > fifo.size()) {
            fifo.erase(fifo.begin(), fifo.begin() + std::ptrdiff_t(head) + 1);
            head = std::size_t(-1);
        }
    }
}

// Labels 1.. for the connected marker regions; 0 elsewhere, kWall on the frame.
int labelMarkers(const Grid &grid, const std::vector<std::uint8_t> &isMarker, std::vector<int> &labels)
{
    int next = 0;
    std::vector<int> stack;
    for (int y = 0; y < grid.height; ++y) {
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p) {
            if (!isMarker[p] || labels[p] != 0)
                continue;
            labels[p] = ++next;
            stack.push_back(p);
            while (!stack.empty()) {
                const int s = stack.back();
                stack.pop_back();
                for (int o : grid.offsets) {
                    const int q = s + o;
                    if (isMarker[q] && labels[q] == 0) {
                        labels[q] = next;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return next;
}

// The label a pixel takes from its labelled neighbours; kLine when they disagree and lines are drawn.
int joinLabel(const Grid &grid, const std::vector<int> &labels, int p, bool lines)
{
    int label = 0;
    for (int o : grid.offsets) {
        const int l = labels[p + o];
        if (l <= 0)
            continue;
        if (label == 0)
            label = l;
        else if (l != label && lines)
            return kLine;
    }
    return label;
}

// Meyer's flooding with one FIFO per grey level: plateaus are shared by flooding order.
void floodRegular(const Grid &grid, const std::vector<std::uint8_t> &relief, std::vector<int> &labels,
                  bool lines)
{
    std::array<std::vector<int>, 256> queues;
    {
        // Most pixels are queued at their own level: size the queues once instead of growing them.
        std::array<std::size_t, 256> counts{};
        for (int y = 0; y < grid.height; ++y)
            for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p)
                ++counts[relief[p]];
        for (int level = 0; level < 256; ++level)
            queues[level].reserve(counts[level]);
    }
    auto pushNeighbours = [&](int p, int level) {
        for (int o : grid.offsets) {
            const int q = p + o;
            if (labels[q] == 0) {
                labels[q] = kQueued;
                queues[std::max<int>(relief[q], level)].push_back(q);
            }
        }
    };
    for (int y = 0; y < grid.height; ++y) {
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p) {
            if (labels[p] > 0)
                pushNeighbours(p, 0);
        }
    }
    for (int level = 0; level < 256; ++level) {
        auto &queue = queues[level];
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int p = queue[head];
            const int label = joinLabel(grid, labels, p, lines);
            labels[p] = label;
            if (label > 0)
                pushNeighbours(p, level);
        }
        queue = {};
    }
}

// Flooding in which the pixels of one level are taken in order of their distance from the point
// where their basin entered that level, so that basins meeting on a plateau split along straight
// bisectors. Distances are bucketed by whole pixels, which keeps the flood linear in the image size.
void floodStraight(const Grid &grid, const std::vector<std::uint8_t> &relief, std::vector<int> &labels,
                   bool lines)
{
    struct Entry
    {
        int pixel;
        int origin; // where the basin entered this pixel's level
    };
    constexpr int kUnseen = std::numeric_limits<int>::max();
    std::array<std::vector<Entry>, 256> entering; // first reached from a lower level, by level
    std::vector<std::vector<Entry>> bands;         // the current level, by distance from the origin
    std::vector<int> bestBand(labels.size(), kUnseen);
    auto bandOf = [&](int a, int b) {
        const double dx = a % grid.stride - b % grid.stride;
        const double dy = a / grid.stride - b / grid.stride;
        return int(std::sqrt(dx * dx + dy * dy));
    };
    auto pushNeighbours = [&](int p, int origin, int level, int band) {
        for (int o : grid.offsets) {
            const int q = p + o;
            if (labels[q] != 0)
                continue;
            if (relief[q] > level) {
                // A basin that climbs to a new level measures its front from the pixel it climbed from.
                if (bestBand[q] == kUnseen) {
                    bestBand[q] = 1;
                    entering[relief[q]].push_back({q, p});
                }
                continue;
            }
            const int b = std::max(band, bandOf(q, origin));
            if (b < bestBand[q]) {
                bestBand[q] = b;
                if (bands.size() <= std::size_t(b))
                    bands.resize(std::size_t(b) + 1);
                bands[b].push_back({q, origin});
            }
        }
    };
    for (int y = 0; y < grid.height; ++y) {
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p) {
            if (labels[p] > 0)
                pushNeighbours(p, p, 0, 0);
        }
    }
    for (int level = 0; level < 256; ++level) {
        if (bands.size() < 2)
            bands.resize(2);
        // Entering pixels lie next to the pixel they climbed from: band 1.
        bands[1].insert(bands[1].end(), entering[level].begin(), entering[level].end());
        for (std::size_t b = 0; b < bands.size(); ++b) {
            // Indexes, not references: pushes may grow both this band and the list of bands.
            for (std::size_t i = 0; i < bands[b].size(); ++i) {
                const Entry e = bands[b][i];
                if (labels[e.pixel] != 0 || std::size_t(bestBand[e.pixel]) < b)
                    continue; // taken already, or queued again nearer
                const int label = joinLabel(grid, labels, e.pixel, lines);
                labels[e.pixel] = label;
                if (label > 0)
                    pushNeighbours(e.pixel, e.origin, level, int(b));
            }
            bands[b] = {};
        }
        bands.clear();
        entering[level] = {};
    }
}

} // namespace

bool isBgrImage(const cv::Mat &image) { return !image.empty() && image.type() == CV_8UC3; }

// ---- Grey and colour

bool grey(const cv::Mat &source, cv::Mat &target, bool red, bool green, bool blue)
{
    if (!isBgrImage(source))
        return false;
    if (red && green && blue) {
        cv::Mat luma;
        cv::cvtColor(source, luma, cv::COLOR_BGR2GRAY);
        cv::cvtColor(luma, target, cv::COLOR_GRAY2BGR);
        return true;
    }
    const double wb = blue ? 0.114 : 0.0;
    const double wg = green ? 0.587 : 0.0;
    const double wr = red ? 0.299 : 0.0;
    const double sum = wb + wg + wr;
    target.create(source.size(), CV_8UC3);
    if (sum == 0.0) {
        target.setTo(cv::Scalar::all(0));
        return true;
    }
    const cv::Matx13f row(float(wb / sum), float(wg / sum), float(wr / sum));
    cv::Matx33f m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = row(0, c);
    cv::transform(source, target, m);
    return true;
}

bool greyAverage(cv::Mat &image)
{
    if (!isBgrImage(image))
        return false;
    const float third = 1.0f / 3.0f;
    cv::transform(image, image, cv::Matx33f::all(third));
    return true;
}

bool invert(cv::Mat &image)
{
    if (!isBgrImage(image))
        return false;
    cv::bitwise_not(image, image);
    return true;
}

bool clearToColor(cv::Mat &image, const cv::Vec3b &bgr)
{
    if (!isBgrImage(image))
        return false;
    image.setTo(cv::Scalar(bgr[0], bgr[1], bgr[2]));
    return true;
}

bool changeColors(const cv::Mat &source, cv::Mat &target, const ColorChange &change)
{
    if (!isBgrImage(source) || !std::isfinite(change.contrast))
        return false;
    const double contrast = std::clamp(change.contrast, 0.0, kMaxContrast);
    const double shift = std::clamp(change.brightness, -kMaxBrightness, kMaxBrightness) / 2.0;
    const int gamma = std::clamp(change.gamma, 1, kMaxGamma);
    auto channel = [&](bool active, int offset) {
        return active ? toneTable(std::clamp(offset, -kMaxColorOffset, kMaxColorOffset), contrast,
                                  shift, gamma)
                      : identityTable();
    };
    applyTables(source, target, channel(change.blueActive, change.blue),
                channel(change.greenActive, change.green), channel(change.redActive, change.red));
    return true;
}

bool lookupTable(cv::Mat &image, int gamma, int brightness, int contrast)
{
    if (!isBgrImage(image))
        return false;
    gamma = std::clamp(gamma, kMinLutGamma, kMaxLutGamma);
    brightness = std::clamp(brightness, -kMaxLutLevel, kMaxLutLevel);
    contrast = std::clamp(contrast, -kMaxLutLevel, kMaxLutLevel);
    const double slope = std::tan(std::numbers::pi / 4.0 * (1.0 + contrast / double(kMaxLutLevel)));
    applyTable(image, toneTable(brightness * 255.0 / kMaxLutLevel, slope, 0.0, gamma));
    return true;
}

// ---- Neighbourhood filters

bool applyFilter(cv::Mat &image, Filter3x3 filter)
{
    if (!isBgrImage(image))
        return false;
    static const cv::Mat sobelX = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
    static const cv::Mat sobelY = (cv::Mat_<float>(3, 3) << -1, -2, -1, 0, 0, 0, 1, 2, 1);
    static const cv::Mat prewittX = (cv::Mat_<float>(3, 3) << -1, 0, 1, -1, 0, 1, -1, 0, 1);
    static const cv::Mat prewittY = (cv::Mat_<float>(3, 3) << -1, -1, -1, 0, 0, 0, 1, 1, 1);
    static const cv::Mat laplacian4 = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 4, -1, 0, -1, 0);
    static const cv::Mat laplacian8 = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1);
    static const cv::Mat sharpen4 = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
    static const cv::Mat sharpen8 = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 9, -1, -1, -1, -1);

    switch (filter) {
    case Filter3x3::EdgeHorizontal:
        absoluteResponse(image, sobelY, image);
        break;
    case Filter3x3::EdgeVertical:
        absoluteResponse(image, sobelX, image);
        break;
    case Filter3x3::Gradient:
        cv::morphologyEx(image, image, cv::MORPH_GRADIENT, square3(), cv::Point(-1, -1), 1,
                         kEdge);
        break;
    case Filter3x3::Kirsch:
        kirsch(image);
        break;
    case Filter3x3::Laplacian1:
        absoluteResponse(image, laplacian4, image);
        break;
    case Filter3x3::Laplacian2:
        absoluteResponse(image, laplacian8, image);
        break;
    case Filter3x3::Prewitt:
        gradientSum(image, prewittX, prewittY);
        break;
    case Filter3x3::Sharpening1:
        cv::filter2D(image, image, -1, sharpen4, cv::Point(-1, -1), 0, kEdge);
        break;
    case Filter3x3::Sharpening2:
        cv::filter2D(image, image, -1, sharpen8, cv::Point(-1, -1), 0, kEdge);
        break;
    case Filter3x3::Sobel:
        gradientSum(image, sobelX, sobelY);
        break;
    default:
        return false;
    }
    return true;
}

// ---- Cycle filters

bool applyCycles(cv::Mat &image, CycleFilter filter, int cycles)
{
    if (!isBgrImage(image) || int(filter) < 0 || int(filter) >= kCycleFilterCount)
        return false;
    cycles = clampCycles(cycles);
    if (cycles == 0)
        return true;
    const cv::Point centre(-1, -1);
    switch (filter) {
    case CycleFilter::Delineate:
        for (int i = 0; i < cycles; ++i)
            delineateOnce(image);
        break;
    case CycleFilter::Dilate:
        cv::dilate(image, image, cross3(), centre, cycles, kEdge);
        break;
    case CycleFilter::Erode:
        cv::erode(image, image, cross3(), centre, cycles, kEdge);
        break;
    case CycleFilter::Maximum:
        cv::dilate(image, image, square3(), centre, cycles, kEdge);
        break;
    case CycleFilter::Median:
        for (int i = 0; i < cycles; ++i)
            cv::medianBlur(image, image, 3);
        break;
    case CycleFilter::Minimum:
        cv::erode(image, image, square3(), centre, cycles, kEdge);
        break;
    case CycleFilter::Smooth:
        for (int i = 0; i < cycles; ++i)
            cv::GaussianBlur(image, image, cv::Size(3, 3), 0, 0, kEdge);
        break;
    case CycleFilter::SmoothHorizontal:
        for (int i = 0; i < cycles; ++i)
            cv::GaussianBlur(image, image, cv::Size(3, 1), 0, 0, kEdge);
        break;
    case CycleFilter::SmoothVertical:
        for (int i = 0; i < cycles; ++i)
            cv::GaussianBlur(image, image, cv::Size(1, 3), 0, 0, kEdge);
        break;
    case CycleFilter::Thicken:
        // Thickening is thinning of the complement.
        cv::bitwise_not(image, image);
        for (int i = 0; i < cycles; ++i)
            thinOnce(image);
        cv::bitwise_not(image, image);
        break;
    case CycleFilter::Thin:
        for (int i = 0; i < cycles; ++i)
            thinOnce(image);
        break;
    }
    return true;
}

// ---- Parameterised filters

bool emboss(cv::Mat &image, Compass lightFrom, int depth)
{
    static const int steps[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    const int direction = int(lightFrom);
    if (!isBgrImage(image) || direction < 0 || direction >= 8)
        return false;
    const float k = std::clamp(depth, kMinEmbossDepth, kMaxEmbossDepth) / 100.0f;
    const int dx = steps[direction][0];
    const int dy = steps[direction][1];
    cv::Mat kernel = cv::Mat::zeros(3, 3, CV_32F);
    kernel.at<float>(1 - dy, 1 - dx) = k;  // in(x - d)
    kernel.at<float>(1 + dy, 1 + dx) = -k; // in(x + d)
    cv::filter2D(image, image, -1, kernel, cv::Point(-1, -1), 128, kEdge);
    return true;
}

bool unsharpMask(cv::Mat &image, int amount, int radius, int threshold)
{
    if (!isBgrImage(image))
        return false;
    const double weight = std::clamp(amount, kMinSharpenAmount, kMaxSharpenAmount) / 100.0;
    const double sigma = std::clamp(radius, kMinSharpenRadius, kMaxSharpenRadius) / 10.0;
    threshold = std::clamp(threshold, 0, kMaxSharpenThreshold);
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(), sigma, sigma, kEdge);
    if (threshold == 0) {
        // A pixel equal to its blur is unchanged by the formula, so no mask is needed.
        cv::addWeighted(image, 1.0 + weight, blurred, -weight, 0.0, image);
        return true;
    }
    cv::Mat difference;
    cv::absdiff(image, blurred, difference);
    const cv::Mat mask = difference > threshold;
    cv::addWeighted(image, 1.0 + weight, blurred, -weight, 0.0, blurred);
    blurred.copyTo(image, mask);
    return true;
}

bool watershed(cv::Mat &image, const WatershedOptions &options)
{
    if (!isBgrImage(image))
        return false;
    if (!options.basins && !options.lines)
        return true;

    // The relief floods from its minima, which must be the objects: dark objects on a bright
    // background are minima as they are, bright ones on a dark background after inversion. The
    // background then sits at the top level, 255.
    cv::Mat grey8;
    cv::cvtColor(image, grey8, cv::COLOR_BGR2GRAY);
    if (options.darkBackground)
        cv::bitwise_not(grey8, grey8);

    const Grid grid(image.cols, image.rows, options.eightConnected);
    // A minimum of depth d survives the h-minima transform when d > h, so h = minVariation - 1
    // keeps every minimum at least minVariation deep.
    const int h = std::clamp(options.minVariation, kMinWatershedVariation, kMaxWatershedVariation) - 1;
    std::vector<std::uint8_t> relief(grid.cells(), 255);
    std::vector<std::uint16_t> mask(grid.cells(), 0xFFFF);
    std::vector<std::uint16_t> level(grid.cells(), 0xFFFF);
    std::vector<int> labels(grid.cells(), kWall);
    for (int y = 0; y < grid.height; ++y) {
        const uchar *row = grey8.ptr<uchar>(y);
        for (int x = 0; x < grid.width; ++x) {
            const int p = grid.index(x, y);
            relief[p] = row[x];
            mask[p] = row[x];
            level[p] = std::uint16_t(row[x] + h);
            const bool background = options.ignoreBackground && row[x] == 255;
            labels[p] = background ? kWall : 0; // the background is a wall for the flood
        }
    }
    // Minima no deeper than h are filled (h-minima transform); the regional minima left are the
    // markers: pixels that reconstruction of level + 1 over level cannot bring down.
    reconstructByErosion(grid, level, mask);
    std::vector<std::uint16_t> raised(level);
    for (int y = 0; y < grid.height; ++y)
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p)
            ++raised[p];
    reconstructByErosion(grid, raised, level);
    std::vector<std::uint8_t> isMarker(grid.cells(), 0);
    for (int y = 0; y < grid.height; ++y)
        for (int p = grid.index(0, y), end = p + grid.width; p < end; ++p)
            isMarker[p] = raised[p] > level[p] && labels[p] == 0;
    raised = {};
    level = {};
    mask = {};
    const int basinCount = labelMarkers(grid, isMarker, labels);
    isMarker = {};

    if (options.straightLines)
        floodStraight(grid, relief, labels, options.lines);
    else
        floodRegular(grid, relief, labels, options.lines);

    std::vector<cv::Vec3b> colours;
    if (options.basins) {
        std::vector<std::array<std::int64_t, 4>> sums(std::size_t(basinCount) + 1, {0, 0, 0, 0});
        for (int y = 0; y < grid.height; ++y) {
            const cv::Vec3b *row = image.ptr<cv::Vec3b>(y);
            for (int x = 0; x < grid.width; ++x) {
                const int l = labels[grid.index(x, y)];
                if (l > 0) {
                    for (int c = 0; c < 3; ++c)
                        sums[l][c] += row[x][c];
                    ++sums[l][3];
                }
            }
        }
        colours.resize(sums.size());
        for (std::size_t l = 1; l < sums.size(); ++l) {
            const std::int64_t n = std::max<std::int64_t>(sums[l][3], 1);
            for (int c = 0; c < 3; ++c)
                colours[l][c] = uchar((sums[l][c] + n / 2) / n);
        }
    }
    // Lines take the background's level, so that they part the objects as the background does.
    const uchar lineValue = options.darkBackground ? 0 : 255;
    for (int y = 0; y < grid.height; ++y) {
        cv::Vec3b *row = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < grid.width; ++x) {
            const int l = labels[grid.index(x, y)];
            if (l == kLine)
                row[x] = cv::Vec3b(lineValue, lineValue, lineValue);
            else if (l > 0 && options.basins)
                row[x] = colours[l];
        }
    }
    return true;
}

bool convolve(cv::Mat &image, int width, int height, const std::int8_t *coefficients, int divisor,
              bool absolute)
{
    if (!isBgrImage(image) || !coefficients || divisor == 0 || width < 1 || height < 1
        || width > kMaxKernelSide || height > kMaxKernelSide)
        return false;
    cv::Mat kernel(height, width, CV_32F);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            kernel.at<float>(r, c) = coefficients[r * width + c];
    cv::Mat sum;
    cv::filter2D(image, sum, CV_32F, kernel, cv::Point(-1, -1), 0, kEdge);
    if (absolute)
        sum = cv::abs(sum);
    sum.convertTo(image, CV_8U, 1.0 / divisor);
    return true;
}

// ---- Geometry

bool flip(cv::Mat &image, bool horizontal)
{
    if (!isBgrImage(image))
        return false;
    cv::flip(image, image, horizontal ? 1 : 0);
    return true;
}

namespace {
int normalisedDegrees(int degrees) { return ((degrees % 360) + 360) % 360; }
} // namespace

cv::Size rotatedSize(cv::Size size, int degrees)
{
    const int d = normalisedDegrees(degrees);
    if (d == 0 || d == 180)
        return size;
    if (d == 90 || d == 270)
        return {size.height, size.width};
    const double a = d * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(a));
    const double s = std::abs(std::sin(a));
    // A hair below the exact box so that rounding noise never adds a column.
    return {int(std::ceil(size.width * c + size.height * s - 1e-6)),
            int(std::ceil(size.width * s + size.height * c - 1e-6))};
}

bool rotate(const cv::Mat &source, cv::Mat &target, int degrees)
{
    if (!isBgrImage(source))
        return false;
    const int d = normalisedDegrees(degrees);
    const cv::Size size = rotatedSize(source.size(), d);
    // A half turn can be done in place; the others need a separate buffer, so a target that is the
    // source gets a new one.
    const bool inPlace = d == 0 || d == 180;
    cv::Mat out = !inPlace && target.data == source.data ? cv::Mat() : target;
    switch (d) {
    case 0:
        source.copyTo(out);
        break;
    case 90:
        cv::rotate(source, out, cv::ROTATE_90_CLOCKWISE);
        break;
    case 180:
        cv::flip(source, out, -1);
        break;
    case 270:
        cv::rotate(source, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default: {
        // OpenCV's angle turns counter-clockwise; move the centre to the middle of the new box.
        const cv::Point2f centre((source.cols - 1) / 2.0f, (source.rows - 1) / 2.0f);
        cv::Mat m = cv::getRotationMatrix2D(centre, -d, 1.0);
        m.at<double>(0, 2) += (size.width - 1) / 2.0 - centre.x;
        m.at<double>(1, 2) += (size.height - 1) / 2.0 - centre.y;
        cv::warpAffine(source, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        break;
    }
    }
    target = out;
    return true;
}

bool rescale(const cv::Mat &source, cv::Mat &target, cv::Size size)
{
    if (!isBgrImage(source) || size.width < 1 || size.height < 1)
        return false;
    const bool shrink = size.width <= source.cols && size.height <= source.rows;
    cv::Mat out = target.data == source.data ? cv::Mat() : target;
    cv::resize(source, out, size, 0, 0, shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
    target = out;
    return true;
}

cv::Rect cropRect(cv::Size size, const cv::Rect &requested)
{
    if (requested.width <= 0 || requested.height <= 0)
        return {};
    return requested & cv::Rect(cv::Point(0, 0), size);
}

// ---- Tonal and colour corrections

bool histogramEqualize(cv::Mat &image)
{
    if (!isBgrImage(image))
        return false;
    cv::Mat ycrcb;
    cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::Mat planes[3];
    cv::split(ycrcb, planes);
    cv::equalizeHist(planes[0], planes[0]);
    cv::merge(planes, 3, ycrcb);
    cv::cvtColor(ycrcb, image, cv::COLOR_YCrCb2BGR);
    return true;
}

bool minMaxEqualize(cv::Mat &image)
{
    if (!isBgrImage(image))
        return false;
    double low = 0;
    double high = 0;
    // Over all channels together, so that colours keep their balance.
    cv::minMaxLoc(image.reshape(1), &low, &high);
    if (high <= low)
        return true;
    const double scale = 255.0 / (high - low);
    image.convertTo(image, -1, scale, -low * scale);
    return true;
}

bool whiteBalance(cv::Mat &image, const cv::Vec3b &sampleBgr)
{
    if (!isBgrImage(image))
        return false;
    const int target = std::max({sampleBgr[0], sampleBgr[1], sampleBgr[2]});
    std::array<Table, 3> tables{};
    for (int c = 0; c < 3; ++c) {
        if (sampleBgr[c] < kWhiteBalanceSampleMin)
            return false;
        const double gain = double(target) / sampleBgr[c];
        for (int i = 0; i < 256; ++i)
            tables[c][i] = cv::saturate_cast<uchar>(i * gain);
    }
    applyTables(image, image, tables[0], tables[1], tables[2]);
    return true;
}

bool backgroundCorrection(cv::Mat &image, const cv::Mat &background)
{
    if (!isBgrImage(image) || !isBgrImage(background) || image.size() != background.size())
        return false;
    const cv::Scalar means = cv::mean(background);
    const double level = (means[0] + means[1] + means[2]) / 3.0;
    cv::divide(image, background, image, level);
    return true;
}

} // namespace imagefilters

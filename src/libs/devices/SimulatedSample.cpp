#include "libs/devices/SimulatedSample.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace simulatedsample {

namespace {

struct Store
{
    QMutex mutex;
    QMap<QPair<int, unsigned>, QFuture<Pixels>> specimens;
    Maker maker;
};

Store &store()
{
    static Store instance;
    return instance;
}

std::uint32_t mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

std::uint32_t hashOf(unsigned seed, std::uint32_t salt, int a, int b)
{
    return mix(mix(mix(seed ^ salt) ^ std::uint32_t(a)) + std::uint32_t(b) * 0x9e3779b9u);
}

int wrapped(int value, int modulus)
{
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The grains are the cells of the nearest of scattered seeds, about 60 pixels across: one seed in
// each cell of a grid that divides the side evenly, at a place of its own, so that the specimen
// repeats without a seam. A cell is known by its place in the grid modulo its size.
struct Grains
{
    int side;
    unsigned seed;
    int cells;       // across
    double cellSize; // pixels

    Grains(int specimenSide, unsigned specimenSeed)
        : side(specimenSide)
        , seed(specimenSeed)
        , cells(std::max(2, int(std::lround(specimenSide / 60.0))))
        , cellSize(double(specimenSide) / cells)
    {
    }

    // The seed of a cell, given by its place in the grid (any integers: the grid repeats).
    cv::Point2d seedOf(int i, int j) const
    {
        const std::uint32_t h = hashOf(seed, 0x5eed, wrapped(i, cells), wrapped(j, cells));
        return {(i + (h & 0xFFFF) / 65536.0) * cellSize, (j + (h >> 16) / 65536.0) * cellSize};
    }
    int idOf(int i, int j) const { return wrapped(j, cells) * cells + wrapped(i, cells); }

    // The grain of every pixel of an area (pixel coordinates of the repeating plane).
    cv::Mat labels(const cv::Rect &area) const
    {
        // The seeds of the cells around the area, looked up rather than made for every pixel.
        const int fromI = int(std::floor(area.x / cellSize)) - 1;
        const int fromJ = int(std::floor(area.y / cellSize)) - 1;
        const int across = int(std::floor((area.x + area.width) / cellSize)) + 2 - fromI;
        const int down = int(std::floor((area.y + area.height) / cellSize)) + 2 - fromJ;
        std::vector<cv::Point2d> seeds(std::size_t(across) * std::size_t(down));
        std::vector<int> ids(seeds.size());
        for (int j = 0; j < down; ++j)
            for (int i = 0; i < across; ++i) {
                seeds[std::size_t(j) * std::size_t(across) + std::size_t(i)] = seedOf(fromI + i, fromJ + j);
                ids[std::size_t(j) * std::size_t(across) + std::size_t(i)] = idOf(fromI + i, fromJ + j);
            }
        cv::Mat result(area.height, area.width, CV_32S);
        for (int y = 0; y < area.height; ++y) {
            const double py = area.y + y;
            const int cj = int(std::floor(py / cellSize)) - fromJ;
            int *row = result.ptr<int>(y);
            for (int x = 0; x < area.width; ++x) {
                const double px = area.x + x;
                const int ci = int(std::floor(px / cellSize)) - fromI;
                double best = 1e300;
                int label = 0;
                for (int j = cj - 1; j <= cj + 1; ++j)
                    for (int i = ci - 1; i <= ci + 1; ++i) {
                        const std::size_t k = std::size_t(j) * std::size_t(across) + std::size_t(i);
                        const cv::Point2d &s = seeds[k];
                        const double d = (s.x - px) * (s.x - px) + (s.y - py) * (s.y - py);
                        if (d < best) {
                            best = d;
                            label = ids[k];
                        }
                    }
                row[x] = label;
            }
        }
        return result;
    }

    // Light grey with a warm tint, each grain etched a little differently.
    cv::Vec3b toneOf(int label) const
    {
        const std::uint32_t h = hashOf(seed, 0x70e5, label, 0);
        const int grey = 135 + int(h % 80);
        return cv::Vec3b(std::uint8_t(grey - 6 - int((h >> 8) % 16)), std::uint8_t(grey - int((h >> 12) % 8)),
                         std::uint8_t(std::min(255, grey + int((h >> 16) % 12))));
    }
};

} // namespace

Specimen::Specimen(int side, unsigned seed, Maker maker)
    : m_side(std::max(side, 1))
    , m_seed(seed)
    , m_maker(maker ? std::move(maker) : Maker(makeArea))
    , m_tilesAcross((m_side + TileSide - 1) / TileSide)
    , m_pixels(m_side, m_side, CV_8UC3)
    , m_made(std::size_t(m_tilesAcross) * std::size_t(m_tilesAcross), 0)
{
}

const cv::Mat &Specimen::pixels(const cv::Rect &area) const
{
    if (area.width <= 0 || area.height <= 0)
        return m_pixels;
    const auto tileOf = [](int v) { return int(std::floor(double(v) / TileSide)); };
    // An area over the edges covers the tiles on the other side; a larger one covers all of them.
    const int firstColumn = tileOf(area.x), lastColumn = tileOf(area.x + area.width - 1);
    const int firstRow = tileOf(area.y), lastRow = tileOf(area.y + area.height - 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int row = firstRow; row <= std::min(lastRow, firstRow + m_tilesAcross - 1); ++row)
        for (int column = firstColumn; column <= std::min(lastColumn, firstColumn + m_tilesAcross - 1); ++column) {
            const int tx = wrapped(column, m_tilesAcross), ty = wrapped(row, m_tilesAcross);
            char &made = m_made[std::size_t(ty) * std::size_t(m_tilesAcross) + std::size_t(tx)];
            if (made)
                continue;
            const cv::Rect tile = cv::Rect(tx * TileSide, ty * TileSide, TileSide, TileSide) & cv::Rect(0, 0, m_side, m_side);
            m_maker(m_side, m_seed, tile).copyTo(m_pixels(tile));
            made = 1;
        }
    return m_pixels;
}

int Specimen::madeTiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count(m_made.begin(), m_made.end(), 1));
}

QFuture<Pixels> request(int side, unsigned seed)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const QPair<int, unsigned> key(side, seed);
    auto it = s.specimens.find(key);
    if (it == s.specimens.end()) {
        const Maker maker = s.maker;
        it = s.specimens.insert(key, QtConcurrent::run([maker, side, seed] {
            auto specimen = std::make_shared<const Specimen>(side, seed, maker);
            // The middle, where the stage starts.
            const int middle = specimen->side() / 2;
            specimen->pixels(cv::Rect(middle - Specimen::TileSide, middle - Specimen::TileSide, 2 * Specimen::TileSide,
                                      2 * Specimen::TileSide));
            return Pixels(specimen);
        }));
    }
    return it.value();
}

bool isReady(int side, unsigned seed)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const auto it = s.specimens.constFind(QPair<int, unsigned>(side, seed));
    return it != s.specimens.cend() && it.value().isFinished();
}

Pixels get(int side, unsigned seed)
{
    QFuture<Pixels> future = request(side, seed);
    return future.result();
}

Maker setMaker(Maker maker)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    std::swap(s.maker, maker);
    return maker;
}

cv::Mat make(int side, unsigned seed)
{
    return Specimen(side, seed, makeArea).whole().clone();
}

cv::Mat makeArea(int side, unsigned seed, const cv::Rect &area)
{
    const Grains grains(std::max(side, 1), seed);
    // The grain of each pixel and of its neighbours to the right and below, for the boundaries.
    const cv::Mat labels = grains.labels(cv::Rect(area.x - 1, area.y - 1, area.width + 2, area.height + 2));
    // A pixel is on a boundary where the grain changes to the right or below; boundaries are two
    // pixels wide (the pixel, or the one left of, above or above-left of it, is on one).
    cv::Mat edge(area.height + 1, area.width + 1, CV_8U);
    for (int y = 0; y <= area.height; ++y) {
        const int *row = labels.ptr<int>(y);
        const int *below = labels.ptr<int>(y + 1);
        auto *out = edge.ptr<std::uint8_t>(y);
        for (int x = 0; x <= area.width; ++x)
            out[x] = row[x] != row[x + 1] || row[x] != below[x] ? 1 : 0;
    }
    cv::Mat specimen(area.height, area.width, CV_8UC3);
    const cv::Vec3b boundary(58, 62, 72);
    int lastLabel = -1;
    cv::Vec3b lastTone;
    for (int y = 0; y < area.height; ++y) {
        const int *row = labels.ptr<int>(y + 1);
        const std::uint8_t *edgeAbove = edge.ptr<std::uint8_t>(y);
        const std::uint8_t *edgeHere = edge.ptr<std::uint8_t>(y + 1);
        auto *out = specimen.ptr<cv::Vec3b>(y);
        for (int x = 0; x < area.width; ++x) {
            const bool onBoundary = edgeHere[x + 1] || edgeHere[x] || edgeAbove[x + 1] || edgeAbove[x];
            if (onBoundary) {
                out[x] = boundary;
                continue;
            }
            if (row[x + 1] != lastLabel) {
                lastLabel = row[x + 1];
                lastTone = grains.toneOf(lastLabel);
            }
            out[x] = lastTone;
        }
    }

    // Dark inclusions, about one in 150,000 pixels, drawn at a sixteenth of a pixel so that the part
    // in each tile is drawn alike.
    constexpr int reach = 12;
    const double chance = grains.cellSize * grains.cellSize / 150000.0;
    const int fromI = int(std::floor((area.x - reach) / grains.cellSize));
    const int toI = int(std::floor((area.x + area.width + reach) / grains.cellSize));
    const int fromJ = int(std::floor((area.y - reach) / grains.cellSize));
    const int toJ = int(std::floor((area.y + area.height + reach) / grains.cellSize));
    for (int j = fromJ; j <= toJ; ++j)
        for (int i = fromI; i <= toI; ++i) {
            const std::uint32_t h = hashOf(seed, 0x1c1u, wrapped(i, grains.cells), wrapped(j, grains.cells));
            if ((h & 0xFFFF) / 65536.0 >= chance)
                continue;
            const std::uint32_t g = mix(h);
            const double cx = (i + (g & 0xFF) / 256.0) * grains.cellSize - area.x;
            const double cy = (j + ((g >> 8) & 0xFF) / 256.0) * grains.cellSize - area.y;
            const cv::Size axes(2 + int((g >> 16) % 9), 2 + int((g >> 20) % 9));
            cv::ellipse(specimen, cv::Point(int(std::lround(cx * 16)), int(std::lround(cy * 16))),
                        cv::Size(axes.width * 16, axes.height * 16), double((g >> 24) % 180), 0.0, 360.0,
                        cv::Scalar(36, 38, 46), cv::FILLED, cv::LINE_AA, 4);
        }

    // A little sensor-like grain so that flat areas are not perfectly flat: about 3 grey levels, from
    // the pixel's place, so that a pixel is the same in whatever area it is made.
    for (int y = 0; y < area.height; ++y) {
        auto *out = specimen.ptr<cv::Vec3b>(y);
        const int sy = wrapped(area.y + y, grains.side);
        for (int x = 0; x < area.width; ++x) {
            const int sx = wrapped(area.x + x, grains.side);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t h = hashOf(seed, 0xa0 + std::uint32_t(c), sx, sy);
                const int sum = int(h & 0xFF) + int((h >> 8) & 0xFF) + int((h >> 16) & 0xFF) + int(h >> 24);
                const int noise = int(std::lround((sum - 510) * 3.0 / 147.2));
                out[x][c] = cv::saturate_cast<std::uint8_t>(out[x][c] + noise);
            }
        }
    }
    return specimen;
}

} // namespace simulatedsample

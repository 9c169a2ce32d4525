#pragma once

#include <QFuture>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core/mat.hpp>

// The specimen images of the simulated microscope: a polished and etched metal section (grains
// with dark boundaries and inclusions), made procedurally. A specimen is made where it is looked at:
// tile by tile, the first time a frame needs the tile, and kept for the rest of the process; tiles
// never looked at take no memory. Every camera that shows the same side and seed shares it.
namespace simulatedsample {

// Makes the pixels of an area of the specimen of this side and seed (CV_8UC3, the area's size); the
// area may reach beyond the edges, where the specimen repeats.
using Maker = std::function<cv::Mat(int side, unsigned seed, const cv::Rect &area)>;

// One specimen, side pixels square, made tile by tile. Any thread.
class Specimen
{
public:
    static constexpr int TileSide = 256;

    Specimen(int side, unsigned seed, Maker maker);

    int side() const { return m_side; }
    // Makes whatever is not made yet of the area (specimen pixels; beyond the edges the specimen
    // repeats) and gives the specimen image, whose pixels are made at least there.
    const cv::Mat &pixels(const cv::Rect &area) const;
    // The whole image, every tile made.
    const cv::Mat &whole() const { return pixels(cv::Rect(0, 0, m_side, m_side)); }
    // How many tiles are made, of how many.
    int madeTiles() const;
    int tileCount() const { return m_tilesAcross * m_tilesAcross; }

private:
    int m_side;
    unsigned m_seed;
    Maker m_maker;
    int m_tilesAcross;
    mutable std::mutex m_mutex;
    mutable cv::Mat m_pixels; // allocated whole; the pages of tiles never made are never touched
    mutable std::vector<char> m_made;
};

using Pixels = std::shared_ptr<const Specimen>;

// The specimen of this side and seed, with its middle made on a worker thread, unless it is there or
// on its way; its future either way.
QFuture<Pixels> request(int side, unsigned seed);
// Non-zero once the specimen is there.
bool isReady(int side, unsigned seed);
// The specimen, waiting for the worker when it is not there yet.
Pixels get(int side, unsigned seed);

// Makes a whole specimen image: CV_8UC3, side pixels square; the same side and seed give the same
// image, tile by tile or whole.
cv::Mat make(int side, unsigned seed);
// The pixels of an area of the specimen, as the default maker makes them.
cv::Mat makeArea(int side, unsigned seed, const cv::Rect &area);

// How tiles are made: makeArea, unless tests put their own maker in (one that holds the worker until
// the test lets it go); an empty maker restores makeArea. Returns the maker it replaces. Specimens
// made before keep the maker they were made with.
Maker setMaker(Maker maker);

} // namespace simulatedsample

#pragma once

// Building blocks of CBitplaneOperators, kept to the image library: moving one plane between the
// 16-bit words and an 8-bit mask, the kernel passes, and the binary algorithms that work on a mask.
// Masks are CV_8UC1, 0 or 255, and stand for the operator's region; docs/bitplanes.md defines
// every operation.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace binaryops {

enum class Kernel { Rectangle = 0, Hexagon = 1, Octagon = 2, Cross = 3, Horizontal = 4, Vertical = 5 };
constexpr int KernelCount = 6;

// The words of a region: `words` points at the region's top-left word, rows `stride` words apart.
// `parity` is the image row parity of the region's first row (the hexagonal kernel depends on it).
struct WordRegion
{
    std::uint16_t *words = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
    int parity = 0;
};

// The plane of `bit` as a region-sized mask (255 where set); the second form reuses `mask`'s buffer
// when it has the size already.
cv::Mat extractPlane(const WordRegion &region, std::uint16_t bit);
void extractPlane(const WordRegion &region, std::uint16_t bit, cv::Mat &mask);
// Sets `bit` where the mask is non-zero and clears it elsewhere; other bits stay.
void storePlane(const WordRegion &region, std::uint16_t bit, const cv::Mat &mask);

// The set bits of a word. Written out: the baseline processor has no popcount instruction, and the
// compiler's built-in then is a library call at twice the cost.
inline int bitCount(std::uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return int((v * 0x0101010101010101u) >> 56);
}

// A plane packed 64 pixels to a word (bit i of word k of a row is pixel 64 k + i); the bits past
// the width are always clear. The kernel passes run on this form: a 20 MP plane is 2.5 MB.
struct PackedPlane
{
    int width = 0;
    int height = 0;
    int stride = 0; // words per row
    std::vector<std::uint64_t> bits;

    PackedPlane() = default;
    PackedPlane(int w, int h);
    std::uint64_t *row(int y) { return bits.data() + std::size_t(y) * std::size_t(stride); }
    const std::uint64_t *row(int y) const { return bits.data() + std::size_t(y) * std::size_t(stride); }
    bool operator==(const PackedPlane &other) const { return bits == other.bits; }
};

PackedPlane packPlane(const WordRegion &region, std::uint16_t bit);
PackedPlane packMask(const cv::Mat &mask);
cv::Mat unpackMask(const PackedPlane &plane);
// Writes the packed plane into `bit`. With `previous` (what the plane held before), only the
// pixels that differ are written.
void storePacked(const WordRegion &region, std::uint16_t bit, const PackedPlane &plane,
                 const PackedPlane *previous = nullptr);
// a &= ~b
void clearWhereSet(PackedPlane &a, const PackedPlane &b);

// One erosion (or dilation) with the kernel, in place; pixels outside the plane are neutral. True
// when a pixel changed.
bool morphPacked(PackedPlane &plane, Kernel kernel, bool erode, int parity);
// The same on `bit` of the words in one pass: only the blocks of 64 words in which a pixel changes
// are written.
bool morphWords(const WordRegion &region, std::uint16_t bit, Kernel kernel, bool erode);
// One erosion (or dilation) of the source bit written into the destination bit, in one pass; every
// word of the region is written.
bool morphWords(const WordRegion &region, std::uint16_t sourceBit, std::uint16_t destinationBit, Kernel kernel,
                bool erode);
// The same on a mask.
bool morphMask(cv::Mat &mask, Kernel kernel, bool erode, int parity);

// Topology-preserving thinning, thickening and pruning; cycles < 0 repeats until nothing changes.
// Outside the mask counts as background.
void thin(cv::Mat &mask, Kernel kernel, int cycles, int parity);
void thicken(cv::Mat &mask, Kernel kernel, int cycles, int parity);
void prune(cv::Mat &mask, Kernel kernel, int cycles, int parity);

// Replaces every 8-connected object by the pixels whose centres lie in the convex hull of its pixel
// centres; repeated `cycles` times (objects whose hulls meet merge), stopping early when stable.
void convexHull(cv::Mat &mask, int cycles);
// Ultimate erosion with the kernel: for every object, what is left of it just before one more
// erosion would remove it.
cv::Mat ultimateErosion(const cv::Mat &mask, Kernel kernel, int parity);
// Cuts touching objects apart with one-pixel lines: markers grown back into their objects.
// cycles > 0: markers are the objects eroded that often (3x3); 0: ultimate erosion.
void separate(cv::Mat &mask, int cycles);
// Cuts objects along the watershed lines of the distance to the background; maxima whose height
// above the saddle to a higher one is below `minimumVariation` pixels do not start an object.
void watershedSeparate(cv::Mat &mask, double minimumVariation);
// Sets the background areas (4-connected) that do not reach the mask's edge.
void fillHoles(cv::Mat &mask);
// Sets every background area (4-connected) but the largest.
void boundaryFill(cv::Mat &mask);

} // namespace binaryops

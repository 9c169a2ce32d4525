#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class CImageInfo;
struct iovec;

namespace cv {
class Mat;
class MatAllocator;
}

// Helpers the image library keeps to itself: limits on decoded sizes and the padded pixel layout.
namespace imaging {

// Sets `why` (when given) to `reason` and returns false, for the readers' and writers' early returns.
inline bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// Writes every part to the open file `fd` at its current position, resuming after short writes and
// interrupted calls (the parts are used up as they go out); false with errno set when a write fails,
// ENOSPC when the file takes nothing more.
bool writeAllParts(int fd, std::vector<iovec> &parts);

// Whether the image carries a real calibration rather than the one-unit-per-pixel default.
bool isCalibrated(const CImageInfo &image);

// Limits on the pixels that files and packed bitmaps may ask for. Every decoder checks the size the
// data declare against them before it allocates anything.
struct ImageLimits
{
    std::int64_t maxSide = 30000;                  // pixels, width and height each
    std::int64_t maxBytes = std::int64_t(1) << 30; // bytes of any one decoded buffer
};

ImageLimits imageLimits();
// For the fuzz harness, which runs with less memory than the program.
void setImageLimits(const ImageLimits &limits);

// True when a width x height image of `bytesPerPixel` bytes per pixel may be decoded; otherwise
// false with the reason in `why`.
bool checkDeclaredSize(std::int64_t width, std::int64_t height, int bytesPerPixel, QString *why);

// Bytes per row of a 24-bit bitmap row, padded to four.
constexpr std::int64_t paddedStride(std::int64_t width) { return (width * 3 + 3) & ~std::int64_t(3); }

// Memory for pixel buffers, 64-byte aligned. A large buffer is rounded up to whole huge pages
// (2 MiB) and the kernel is asked to back it by them where that wastes at most an eighth: a fresh
// buffer then costs one page fault per 2 MiB instead of one per 4 KiB, and on a virtual machine
// each fault costs tens of microseconds. Throws std::bad_alloc. freeBuffer releases it.
void *allocateBuffer(std::size_t bytes);
void freeBuffer(void *buffer);

// An allocator for the matrices of a piece of work that keeps them from one step to the next (the
// focus stack's per-frame buffers): they are cut from a few blocks of allocateBuffer memory, so a
// new piece of work faults in a few huge pages instead of many small buffers page by page. A block
// is reused once every matrix cut from it is gone. Matrices may outlive the arena; its blocks go
// with their last matrix, and a matrix re-created after its arena went gets an ordinary buffer.
class BufferArena
{
public:
    BufferArena();
    ~BufferArena();
    BufferArena(const BufferArena &) = delete;
    BufferArena &operator=(const BufferArena &) = delete;

    // Set on an empty matrix before it is created; OpenCV keeps it when it re-creates the matrix.
    cv::MatAllocator *allocator() const;

private:
    class Allocator;
    Allocator *m_allocator;
};

// The allocator of the padded layout: a matrix that carries it gets, for CV_8UC3, rows of
// paddedStride(width) bytes with zero padding, also when an OpenCV function re-creates it as output.
cv::MatAllocator *paddedRowsAllocator();

// A CV_8UC3 matrix with the padded layout (and its allocator). Throws std::bad_alloc when the
// memory cannot be had.
cv::Mat createPaddedPixels(int width, int height);

// The largest value 16-bit samples stand for, which becomes 255: `declaredMaximum` when the file
// declares the largest value its samples use (1..65535), else 2^n - 1 for the fewest bits n (at
// least 8) that hold the largest of the image's own samples in its first `colourChannels` channels
// (alpha left out). So a 12-bit camera image (0..4095) scales by 255 / 4095, not 255 / 65535.
int sixteenBitMaximum(const cv::Mat &source, int colourChannels, int declaredMaximum);
// 16-bit samples to 8 bits, 0 to 0 and `maximum` (and above) to 255, rounded.
void sixteenToEightBits(const cv::Mat &source, cv::Mat &target, int maximum);

// Puts `source` (8-bit grey, BGR or BGRA; 16-bit grey, BGR or BGRA) into `target` in the padded
// 24-bit layout; 16-bit samples scale by sixteenBitMaximum. When `adopt` is set, the source already
// has that layout and no other matrix holds its buffer, the buffer is taken over without copying.
// False for an empty or unsupported matrix. Throws std::bad_alloc.
bool toPaddedBgr(cv::Mat &source, cv::Mat &target, bool adopt, int declaredMaximum = 0);

} // namespace imaging

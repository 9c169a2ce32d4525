#include "libs/imaging/ImagingDetail.h"

#include "libs/imaging/ImageInfo.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/mman.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace imaging {

bool writeAllParts(int fd, std::vector<iovec> &parts)
{
    for (std::size_t first = 0; first < parts.size();) {
        const int count = int(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        const ssize_t n = writev(fd, parts.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // Skip what went out; a short write resumes inside a part.
        for (std::size_t left = std::size_t(n); left > 0;) {
            iovec &part = parts[first];
            const std::size_t taken = std::min(left, part.iov_len);
            part.iov_base = static_cast<std::uint8_t *>(part.iov_base) + taken;
            part.iov_len -= taken;
            left -= taken;
            if (part.iov_len == 0)
                ++first;
        }
        while (first < parts.size() && parts[first].iov_len == 0)
            ++first;
    }
    return true;
}

bool isCalibrated(const CImageInfo &image)
{
    const QString unit = image.GetUnit();
    return !unit.isEmpty() && unit.compare(QLatin1String("pixels"), Qt::CaseInsensitive) != 0;
}

namespace {
std::atomic<std::int64_t> g_maxSide{ImageLimits{}.maxSide};
std::atomic<std::int64_t> g_maxBytes{ImageLimits{}.maxBytes};

// OpenCV reports a failed allocation as its own exception; callers expect the standard one.
[[noreturn]] void rethrowAsBadAlloc() { throw std::bad_alloc(); }
} // namespace

ImageLimits imageLimits()
{
    return ImageLimits{g_maxSide.load(), g_maxBytes.load()};
}

void setImageLimits(const ImageLimits &limits)
{
    g_maxSide = limits.maxSide;
    g_maxBytes = limits.maxBytes;
}

bool checkDeclaredSize(std::int64_t width, std::int64_t height, int bytesPerPixel, QString *why)
{
    const ImageLimits limits = imageLimits();
    QString reason;
    if (width <= 0 || height <= 0)
        reason = QStringLiteral("The image declares an invalid size (%1 x %2 pixels).").arg(width).arg(height);
    else if (width > limits.maxSide || height > limits.maxSide)
        reason = QStringLiteral("The image is too large (%1 x %2 pixels; at most %3 pixels a side).")
                     .arg(width).arg(height).arg(limits.maxSide);
    else if (std::max<std::int64_t>(paddedStride(width), width * bytesPerPixel) * height > limits.maxBytes)
        reason = QStringLiteral("The image is too large (%1 x %2 pixels need more than %3 MiB).")
                     .arg(width).arg(height).arg(limits.maxBytes >> 20);
    if (reason.isEmpty())
        return true;
    if (why)
        *why = reason;
    return false;
}

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
} // namespace

void *allocateBuffer(std::size_t bytes)
{
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    const bool huge = rounded > bytes ? rounded - bytes <= bytes / 8 : bytes >= kHugePage;
    void *buffer = nullptr;
    if (posix_memalign(&buffer, huge ? kHugePage : 64, huge ? rounded : std::max<std::size_t>(bytes, 1)) != 0)
        throw std::bad_alloc();
    // Only advice: where the kernel has no huge page at hand it uses small ones.
    if (huge)
        madvise(buffer, rounded, MADV_HUGEPAGE);
    return buffer;
}

void freeBuffer(void *buffer)
{
    std::free(buffer);
}

namespace {

// The bytes and steps of a dense matrix, as OpenCV's own allocator lays it out.
std::size_t denseLayout(int dims, const int *sizes, int type, size_t *step)
{
    std::size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
        if (step)
            step[i] = total;
        total *= std::size_t(sizes[i]);
    }
    return total;
}

} // namespace

// An arena's allocator. A matrix names its allocator for as long as it lives and asks it again
// whenever it is re-created (also as an OpenCV output), so an allocator object is never freed: when
// its arena has gone and its last matrix with it, its blocks are freed and the object waits in a
// pool for the next arena. Meanwhile a matrix that still names it gets ordinary buffers.
class BufferArena::Allocator : public cv::MatAllocator
{
public:
    // An idle allocator of the pool, or a new one; it serves an arena until release().
    static Allocator *acquire()
    {
        std::lock_guard<std::mutex> lock(poolMutex());
        for (Allocator *allocator : pool()) {
            std::lock_guard<std::mutex> own(allocator->m_mutex);
            if (allocator->m_released && allocator->m_live == 0) {
                allocator->m_released = false;
                return allocator;
            }
        }
        pool().push_back(new Allocator);
        return pool().back();
    }

    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (data)
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_released) {
            // A matrix re-created after its arena went.
            lock.unlock();
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        }
        const std::size_t bytes = (denseLayout(dims, sizes, type, step) + 63) & ~std::size_t(63);
        Block *block = nullptr;
        for (Block &candidate : m_blocks)
            if (candidate.size - candidate.used >= bytes) {
                block = &candidate;
                break;
            }
        if (!block) {
            // Blocks of 8 MiB hold a frame's work of a few megapixels; larger buffers get their own.
            const std::size_t size = std::max(bytes, std::size_t(8) << 20);
            m_blocks.push_back(Block{static_cast<uchar *>(allocateBuffer(size)), size, 0, 0});
            block = &m_blocks.back();
        }
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = block->memory + block->used;
        u->size = bytes;
        block->used += bytes;
        ++block->live;
        ++m_live;
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
                if (u->origdata < it->memory || u->origdata >= it->memory + it->size)
                    continue;
                // A block whose matrices are all gone is cut again from its start.
                if (--it->live == 0)
                    it->used = 0;
                break;
            }
            if (--m_live == 0 && m_released)
                freeBlocks();
        }
        delete u;
    }

    // The arena is gone: the blocks go with the last matrix cut from them.
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        if (m_live == 0)
            freeBlocks();
    }

private:
    struct Block
    {
        uchar *memory;
        std::size_t size;
        std::size_t used;
        int live; // matrices cut from the block
    };

    Allocator() = default;

    // (m_mutex held)
    void freeBlocks() const
    {
        for (const Block &block : m_blocks)
            freeBuffer(block.memory);
        m_blocks.clear();
    }

    // Every allocator ever made: as many as there were arenas at once, and arenas whose matrices
    // outlived them.
    static std::mutex &poolMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Allocator *> &pool()
    {
        static auto *allocators = new std::vector<Allocator *>; // never destroyed: matrices may outlive statics
        return *allocators;
    }

    mutable std::mutex m_mutex;
    mutable std::vector<Block> m_blocks;
    mutable long m_live = 0;
    bool m_released = false;
};

BufferArena::BufferArena()
    : m_allocator(Allocator::acquire())
{
}

BufferArena::~BufferArena()
{
    m_allocator->release();
}

cv::MatAllocator *BufferArena::allocator() const
{
    return m_allocator;
}

namespace {

// Gives 2-D 8-bit BGR matrices rows padded to four bytes (padding zero); every other matrix is left
// to OpenCV's standard allocator. A matrix keeps its allocator, so OpenCV functions that re-create
// such a matrix as their output keep the padded layout too. Rows allocated this way look like a
// whole matrix to OpenCV (no wider parent), so border handling never reads the padding.
class PaddedRowsAllocator : public cv::MatAllocator
{
public:
    cv::UMatData *allocate(int dims, const int *sizes, int type, void *data, size_t *step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        if (dims != 2 || type != CV_8UC3 || data || !step)
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        const std::size_t width = std::size_t(sizes[1]);
        const std::size_t stride = std::size_t(paddedStride(sizes[1]));
        const std::size_t bytes = stride * std::size_t(sizes[0]);
        auto *buffer = static_cast<uchar *>(allocateBuffer(bytes));
        if (stride != width * 3)
            for (int y = 0; y < sizes[0]; ++y)
                std::fill(buffer + std::size_t(y) * stride + width * 3, buffer + (std::size_t(y) + 1) * stride, uchar(0));
        step[0] = stride;
        step[1] = 3;
        auto *u = new cv::UMatData(this);
        u->data = u->origdata = buffer;
        u->size = bytes;
        return u;
    }

    bool allocate(cv::UMatData *u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData *u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            freeBuffer(u->origdata);
            u->origdata = nullptr;
        }
        delete u;
    }
};

} // namespace

cv::MatAllocator *paddedRowsAllocator()
{
    // Never destroyed: matrices it allocated may live until the very end of the process.
    static auto *allocator = new PaddedRowsAllocator;
    return allocator;
}

cv::Mat createPaddedPixels(int width, int height)
{
    if (width <= 0 || height <= 0)
        return cv::Mat();
    cv::Mat pixels;
    pixels.allocator = paddedRowsAllocator();
    try {
        pixels.create(height, width, CV_8UC3);
    } catch (const cv::Exception &) {
        rethrowAsBadAlloc();
    }
    return pixels;
}

int sixteenBitMaximum(const cv::Mat &source, int colourChannels, int declaredMaximum)
{
    if (declaredMaximum > 0 && declaredMaximum <= 65535)
        return declaredMaximum;
    const int channels = source.channels();
    const int used = std::clamp(colourChannels, 1, channels);
    std::uint16_t largest = 0;
    for (int y = 0; y < source.rows; ++y) {
        const std::uint16_t *row = source.ptr<std::uint16_t>(y);
        for (int x = 0; x < source.cols; ++x)
            for (int c = 0; c < used; ++c)
                largest = std::max(largest, row[x * channels + c]);
    }
    int bits = 8;
    while (bits < 16 && largest > (1 << bits) - 1)
        ++bits;
    return (1 << bits) - 1;
}

void sixteenToEightBits(const cv::Mat &source, cv::Mat &target, int maximum)
{
    source.convertTo(target, CV_8U, 255.0 / std::max(1, maximum)); // saturated, rounded
}

bool toPaddedBgr(cv::Mat &source, cv::Mat &target, bool adopt, int declaredMaximum)
{
    if (source.empty() || source.dims != 2)
        return false;
    const int depth = source.depth();
    const int channels = source.channels();
    if ((depth != CV_8U && depth != CV_16U) || (channels != 1 && channels != 3 && channels != 4))
        return false;
    const int width = source.cols;
    const int height = source.rows;
    const std::size_t stride = std::size_t(paddedStride(width));

    // Only a buffer nobody else holds is taken over: its padding bytes get cleared, and they could
    // be pixels of another matrix that shares the buffer.
    const bool soleOwner = source.u != nullptr && source.u->refcount == 1;
    if (adopt && soleOwner && source.type() == CV_8UC3 && source.step[0] == stride) {
        target = std::move(source);
        if (stride != std::size_t(width) * 3) {
            for (int y = 0; y < height; ++y) {
                uchar *row = target.ptr(y);
                std::fill(row + width * 3, row + stride, uchar(0));
            }
        }
        return true;
    }

    try {
        cv::Mat result = createPaddedPixels(width, height);
        cv::Mat eight;
        if (depth == CV_16U)
            sixteenToEightBits(source, eight, sixteenBitMaximum(source, std::min(channels, 3), declaredMaximum));
        else
            eight = source;
        switch (eight.channels()) {
        case 1: cv::cvtColor(eight, result, cv::COLOR_GRAY2BGR); break;
        case 4: cv::cvtColor(eight, result, cv::COLOR_BGRA2BGR); break;
        default: eight.copyTo(result); break;
        }
        // cvtColor and copyTo write into the given matrix as long as size and type match, so the
        // padded layout survives; check it rather than trust it.
        CV_Assert(result.step[0] == stride);
        target = std::move(result);
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem)
            rethrowAsBadAlloc();
        throw;
    }
    return true;
}

} // namespace imaging

#include "FileLimits.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMAXIS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMAXIS_TEST_ASAN 1
#endif

#ifdef LUMAXIS_TEST_ASAN
#include <sanitizer/allocator_interface.h>

#include <atomic>
#endif

namespace testenv {
namespace {

#ifdef LUMAXIS_TEST_ASAN
// Under AddressSanitizer the resident memory holds the sanitizer's shadow and the blocks it keeps
// back after they are freed (to catch a use after free), several times what the code takes. What
// the code takes is counted instead: the bytes its allocations hold, followed from the sanitizer's
// allocation hooks (installed before main, as they must be, while there is one thread).
std::atomic<std::int64_t> heapInUse{0};
std::atomic<std::int64_t> heapPeak{0};

void countAllocation(const volatile void *, size_t size)
{
    const std::int64_t now = heapInUse.fetch_add(std::int64_t(size)) + std::int64_t(size);
    std::int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void countRelease(const volatile void *pointer)
{
    heapInUse.fetch_sub(std::int64_t(__sanitizer_get_allocated_size(pointer)));
}

const bool heapCounted = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;
#endif

// A "VmHWM:   1234 kB" line of /proc/self/status.
std::int64_t statusValue(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_saved;
    limited.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
}

bool resetPeakMemory()
{
#ifdef LUMAXIS_TEST_ASAN
    heapPeak.store(heapInUse.load());
    return heapCounted;
#endif
    // Memory freed before stays resident in the heap and would hide what comes next.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

std::int64_t peakMemory()
{
#ifdef LUMAXIS_TEST_ASAN
    return heapPeak.load();
#endif
    return statusValue("VmHWM");
}

std::int64_t currentMemory()
{
#ifdef LUMAXIS_TEST_ASAN
    return heapInUse.load();
#endif
    return statusValue("VmRSS");
}

} // namespace testenv

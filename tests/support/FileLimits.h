#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

// Faults of the machine that tests bring about without a small file system or a small computer.
namespace testenv {

// While it lives, no file of this process grows beyond `bytes`: a write past the limit falls short
// or fails with EFBIG (SIGXFSZ is ignored), as a write does on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

// The peak resident memory of this process, in bytes, since the last resetPeakMemory() (or the
// start). False from resetPeakMemory() when the system cannot reset the peak. Under AddressSanitizer,
// whose shadow and quarantine are most of the resident memory, the bytes held by allocations instead.
bool resetPeakMemory();
std::int64_t peakMemory();
std::int64_t currentMemory();

} // namespace testenv

#pragma once

// The goals of the benches. A goal is a ratio of our figure to a reference measured in the same run:
// a time to the time of a reference doing the same work (OpenCV, or our own slower road), or a
// memory figure to the bytes it is measured against. Times are taken with both sides warmed up and
// run as often as each other, in turns (which side goes first alternates), and the best of each
// stands for it, so that a busy machine slows both alike.
//
// Every goal prints one line that scripts/bench gathers into its table:
//   GOAL | what | ours 3.10 ms | reference (cv::inRange) 4.20 ms | ratio 0.74 | goal <= 1.00 | goal met

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace benchgoal {

// What nowMs counts: the clock on the wall, or (set once, for a machine others share) the processor
// time this process has used.
inline bool &processorTime()
{
    static bool counted = false;
    return counted;
}

// Milliseconds of the clock chosen, from an arbitrary start.
inline double nowMs()
{
    timespec t{};
    clock_gettime(processorTime() ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The time one call takes, in milliseconds.
template <typename Work>
double timeMs(Work &&work)
{
    const double start = nowMs();
    work();
    return nowMs() - start;
}

// Best times of both sides, in milliseconds.
struct Times
{
    double ours = std::numeric_limits<double>::infinity();
    double reference = std::numeric_limits<double>::infinity();
};

// Runs both sides `warmups` times each untimed, then `rounds` times each in turns and keeps the best
// of each. A side is a callable that does the work once; one that returns a double gives its own
// time in milliseconds instead (for work with an untimed set-up).
template <typename Ours, typename Reference>
Times compare(int rounds, Ours &&ours, Reference &&reference, int warmups = 2)
{
    const auto once = [](auto &side) -> double {
        if constexpr (std::is_same_v<decltype(side()), double>) {
            return side();
        } else {
            return timeMs(side);
        }
    };
    for (int i = 0; i < warmups; ++i) {
        once(ours);
        once(reference);
    }
    Times best;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            best.ours = std::min(best.ours, once(ours));
            best.reference = std::min(best.reference, once(reference));
        } else {
            best.reference = std::min(best.reference, once(reference));
            best.ours = std::min(best.ours, once(ours));
        }
    }
    return best;
}

// Prints the goal's line; true when it is met (ours / reference <= goal, and `alsoHolds`, a condition
// of the goal other than the ratio, such as an accuracy).
inline bool report(const std::string &what, double ours, const std::string &reference, double referenceValue,
                   double goal, const char *unit = "ms", bool alsoHolds = true)
{
    const double ratio = referenceValue > 0 ? ours / referenceValue : std::numeric_limits<double>::infinity();
    const bool met = alsoHolds && ratio <= goal;
    std::printf("GOAL | %s | ours %.2f %s | reference (%s) %.2f %s | ratio %.3f | goal <= %.2f | %s\n", what.c_str(),
                ours, unit, reference.c_str(), referenceValue, unit, ratio, goal, met ? "goal met" : "goal missed");
    std::fflush(stdout);
    return met;
}

inline bool report(const std::string &what, const Times &times, const std::string &reference, double goal)
{
    return report(what, times.ours, reference, times.reference, goal);
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline double statusMegabytes(const char *field)
{
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd < 0)
        return 0.0;
    char text[8192];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0.0;
    text[n] = '\0';
    const std::string status(text);
    const std::string key = std::string(field) + ":";
    const std::size_t at = status.find(key);
    if (at == std::string::npos)
        return 0.0;
    return std::strtod(status.c_str() + at + key.size(), nullptr) / 1024.0; // the kernel gives kB
}

inline double residentMegabytes()
{
    return statusMegabytes("VmRSS");
}

} // namespace benchgoal

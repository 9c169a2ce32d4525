#pragma once

#include <QtGlobal>

#include <functional>

// The time the simulated devices work with: milliseconds of a monotonic clock. Tests give a device
// a clock of their own and step it by hand, so nothing they check depends on how fast they run.
using DeviceClock = std::function<qint64()>;

namespace deviceclock {
// Milliseconds since the first call, from the system's monotonic clock.
qint64 now();
// The clock above, as a DeviceClock.
DeviceClock system();
} // namespace deviceclock

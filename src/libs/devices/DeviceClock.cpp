/*
 * Both functions read one shared timer, started by the first call to now(), which returns about 0.
 */
#include "libs/devices/DeviceClock.h"

#include <QElapsedTimer>

namespace deviceclock {

qint64 now()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

DeviceClock system()
{
    return [] { return now(); };
}

} // namespace deviceclock

#include "libs/measures/MeasureDetail.h"

#include "libs/measures/Measure.h"
#include "platform/Archive.h"

namespace measuredetail {

QPointF calibrated(const CMeasure &measure, const QPoint &point)
{
    return QPointF(point.x() * measure.GetPixelWidth(), point.y() * measure.GetPixelHeight());
}

void serializePhase(platform::Archive &archive, int &phase, int last, const char *kind)
{
    if (archive.isStoring()) {
        archive.writeLong(phase);
        return;
    }
    const int stored = archive.readLong();
    if (stored < 0 || stored > last)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("%1 phase %2").arg(QLatin1String(kind)).arg(stored));
    phase = stored;
}

namespace {

[[noreturn]] void throwOutOfRange(const char *what, qint64 value)
{
    throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                     QStringLiteral("%1 %2 out of range").arg(QLatin1String(what)).arg(value));
}

int readWithin(platform::Archive &archive, int low, int high, const char *what)
{
    const int value = archive.readLong();
    if (value < low || value > high)
        throwOutOfRange(what, value);
    return value;
}

} // namespace

void serializeCoordinate(platform::Archive &archive, int &value, const char *what)
{
    if (archive.isStoring())
        archive.writeLong(value);
    else
        value = readWithin(archive, -kMaxStoredCoordinate, kMaxStoredCoordinate, what);
}

void serializeRect(platform::Archive &archive, QRect &rect, const char *what)
{
    if (archive.isStoring()) {
        archive.writeLong(rect.left());
        archive.writeLong(rect.top());
        archive.writeLong(rect.width());
        archive.writeLong(rect.height());
        return;
    }
    const int left = readWithin(archive, -kMaxStoredCoordinate, kMaxStoredCoordinate, what);
    const int top = readWithin(archive, -kMaxStoredCoordinate, kMaxStoredCoordinate, what);
    const int width = readWithin(archive, 0, 2 * kMaxStoredCoordinate, what);
    const int height = readWithin(archive, 0, 2 * kMaxStoredCoordinate, what);
    rect = QRect(left, top, width, height);
}

} // namespace measuredetail

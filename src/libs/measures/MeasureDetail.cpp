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

} // namespace measuredetail

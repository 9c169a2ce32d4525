/*
 * Converts image points to calibrated units and passes stored phases, coordinates and rectangles
 * through an archive with range checks. Each serialize function hands its field a check that
 * throws a generic ArchiveException naming the value, so a damaged record is refused with a
 * readable message.
 */
#include "libs/measures/MeasureDetail.h"

#include "libs/measures/Measure.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"

namespace measuredetail {

QPointF calibrated(const CMeasure &measure, const QPoint &point)
{
    return QPointF(point.x() * measure.GetPixelWidth(), point.y() * measure.GetPixelHeight());
}

void serializePhase(platform::Archive &archive, int &phase, int last, const char *kind)
{
    platform::RecordFields(archive).field(phase, [last, kind](int stored) {
        if (stored < 0 || stored > last)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("%1 phase %2").arg(QLatin1String(kind)).arg(stored));
    });
}

namespace {

// Refuses a stored value outside low..high; `what` names it in the error.
auto storedWithin(int low, int high, const char *what)
{
    // Only the pointer to the name is captured, not its text, so it must stay valid while the
    // check is in use; a string literal does.
    return [low, high, what](int value) {
        if (value < low || value > high)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("%1 %2 out of range").arg(QLatin1String(what)).arg(value));
    };
}

} // namespace

void serializeCoordinate(platform::Archive &archive, int &value, const char *what)
{
    platform::RecordFields(archive).field(value, storedWithin(-kMaxStoredCoordinate, kMaxStoredCoordinate, what));
}

void serializeRect(platform::Archive &archive, QRect &rect, const char *what)
{
    int left = rect.left();
    int top = rect.top();
    int width = rect.width();
    int height = rect.height();
    const auto coordinate = storedWithin(-kMaxStoredCoordinate, kMaxStoredCoordinate, what);
    // A span from -kMaxStoredCoordinate to +kMaxStoredCoordinate is twice the limit wide, hence
    // the larger bound. Negative sizes are refused, so a rectangle must be normalized before it is
    // stored.
    const auto size = storedWithin(0, 2 * kMaxStoredCoordinate, what);
    platform::RecordFields(archive).field(left, coordinate).field(top, coordinate).field(width, size).field(height, size);
    rect = QRect(left, top, width, height);
}

} // namespace measuredetail

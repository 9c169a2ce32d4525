#pragma once

// Small pieces the measurement kinds share; not for use outside this library.

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <limits>

class CMeasure;

namespace platform {
class Archive;
}

namespace measuredetail {

// The value a measurement gives for a type it does not have or before it is placed.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An image point in the measurement's calibrated units, so that pixels that are not square do not
// distort lengths.
QPointF calibrated(const CMeasure &measure, const QPoint &point);

// Stores the drawing phase of a two-step measurement, or reads it back. A stored phase outside
// 0..last marks a damaged record; `kind` names the measurement in the error ("angle phase 7").
void serializePhase(platform::Archive &archive, int &phase, int last, const char *kind);

// The largest coordinate, of either sign and in image pixels, that a stored measurement may hold:
// far beyond any image, and small enough that sums, differences and rectangle edges of such
// coordinates stay within an int. A record beyond it is damaged and refused.
inline constexpr int kMaxStoredCoordinate = 1 << 20;

// Stores one coordinate or reads it back, refusing one beyond the limit; `what` names it in the error.
void serializeCoordinate(platform::Archive &archive, int &value, const char *what);
// The same for a rectangle stored as left, top, width and height (the sizes 0 up to twice the limit).
void serializeRect(platform::Archive &archive, QRect &rect, const char *what);

} // namespace measuredetail
